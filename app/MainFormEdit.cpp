// Editing clicks on the level maps: radial menus, recolouring, lock and hide
// toggles and the touch-align brush stroke; the radial commands that belong
// to the map; the support routines of the window that are not built yet.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <optional>

#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/Icons.h"
#include "widgets/RadialMenu.h"
#include "widgets/RibbonBar.h"
#include "commands/CommandCenter.h"
#include "commands/TouchAlignView.h"
#include "geometry/GeoBox.h"
#include "geometry/GeoShape.h"
#include "map/layers/BoundaryLayer.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/view/TouchAlign.h"
#include "map/zoom/MapZoom.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "reports/Hierarchy.h"
#include "support/Prompts.h"
#include "dialogs/ColorPaletteForm.h"
#include "dialogs/DataDefinitionForm.h"
#include "dialogs/PropertyForms.h"
#include "dialogs/RepEditForm.h"
#include "dialogs/RoadAnalysisForm.h"
#include "dialogs/RoadEditForm.h"
#include "dialogs/SegmentForm.h"

using reports::TerritoryDistrict;
using reports::TerritoryRegion;

namespace {

// Put on the map selection when a stroke starts in TouchAlignPress and again in TouchAlignRelease,
// so both ends of a stroke use the same red.
constexpr TColor kTouchAlignColor = RGBColor(204, 0, 0);

// The palette's colour after (or with back, before) xColor.
TColor StepColor(TColorPalette* palette, TColor xColor, bool back)
{
  // The palette decides what follows its last colour or an xColor it does not hold; no range check
  // happens here.
  return back ? palette->GetPrevious(xColor) : palette->GetNext(xColor);
}

// The colour dialog of one item: it starts on the item's colour and offers
// the level's current palette, in palette order.
std::optional<TColor> ChooseItemColor(TColor color, const TColorPalette* palette)
{
  TColorRequest request;
  request.fTitle = QStringLiteral("Color");
  request.fColor = ColorToRGB24(ResolveColor(color));
  // Without a palette the request keeps its default custom colours, so the dialog can still open
  // for a level that has no current palette.
  if (palette)
    request.fCustomColors = palette->Colors();
  return Prompts().ChooseColor(request);
}

// An item's colour and its level's current palette.
struct TItemColor {
  TColor fColor = 0;
  const TColorPalette* fPalette = nullptr;
};

template <class T> TItemColor LevelColor(const T* item, const TColorPaletteList& palettes)
{
  // A null item gives colour 0 instead of failing, so the dialog can open even when the target has
  // gone. The caller looks the item up again afterwards before it recolours anything.
  return {item ? item->Color() : TColor(0), palettes.Current()};
}

template <class T> void Point(TRadialTarget& target, const TSalesForceAlignment* alignment, const T* item)
{
  // Cleared before the null test, so pointing at nothing leaves an unset target rather than the
  // previous pick.
  target.Clear();
  if (!item)
    return;
  target.fAlignment = alignment;
  // The ID is stored, not the pointer. RadialTerritory, RadialDistrict and RadialRegion look the
  // item up anew on each call, so a target can outlive the object it was taken from.
  target.fID = item->ID();
  target.fSet = true;
}

// True for "lock" (or "show") when none or some are locked (shown).
bool SetAll(TManagementLevelToggleState state)
{
  // A mixed state counts as not yet set. With 2 of 5 territories locked the state is mltSome, so
  // the first toggle locks all 5; the state is then mltAll and the next toggle unlocks them.
  return state == mltNone || state == mltSome;
}

// Locks (or shows) every territory of a district or region unless all of them
// are locked (shown) already, which unlocks (hides) them all. True when the
// item's state has become all locked (shown).
bool ToggleLevel(TCommandCenter& center, TDistrict* district, TRegion* region, bool lock)
{
  // The district is tested first, so a region passed along with a district would be ignored.
  // Callers pass one of the two and null for the other.
  if (district && lock) {
    center.ChangeDistrictLock(district, SetAll(district->Locked()));
    // The state is read back after the change instead of being assumed, so the result reflects
    // what the command center really did.
    return district->Locked() == mltAll;
  }
  if (district) {
    center.ChangeDistrictVisible(district, SetAll(district->Visible()));
    return district->Visible() == mltAll;
  }
  if (region && lock) {
    center.ChangeRegionLock(region, SetAll(region->Locked()));
    return region->Locked() == mltAll;
  }
  if (region) {
    center.ChangeRegionVisible(region, SetAll(region->Visible()));
    return region->Visible() == mltAll;
  }
  // Reached when both pointers are null, for instance when the radial target could no longer be
  // resolved. Nothing is changed then, and the caller unchecks its menu item.
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Radial targets

TTerritory* TMainForm::RadialTerritory() const
{
  const TRadialTarget& t = fInteraction->fRadialTerritory;
  // The project is tested before Alignment() is used. A target taken on another alignment is
  // refused, because the same ID could belong to a different territory there.
  if (!t.fSet || !fProject || t.fAlignment != Alignment())
    return nullptr;
  return Alignment()->Territory().Find(t.fID);
}

TDistrict* TMainForm::RadialDistrict() const
{
  const TRadialTarget& t = fInteraction->fRadialDistrict;
  // Same rule as for the territory: unset, no project, or picked on another alignment all mean
  // that there is no district.
  if (!t.fSet || !fProject || t.fAlignment != Alignment())
    return nullptr;
  return Alignment()->District().Find(t.fID);
}

TRegion* TMainForm::RadialRegion() const
{
  const TRadialTarget& t = fInteraction->fRadialRegion;
  // The region target follows the same three tests, so callers of any of the three lookups must be
  // ready for null.
  if (!t.fSet || !fProject || t.fAlignment != Alignment())
    return nullptr;
  return Alignment()->Region().Find(t.fID);
}

TRadialMenu* TMainForm::TerritoryRadialMenu() const { return fInteraction->fTerritoryRadialMenu; }
TRadialMenu* TMainForm::DistrictRadialMenu() const { return fInteraction->fDistrictRadialMenu; }
TRadialMenu* TMainForm::RegionRadialMenu() const { return fInteraction->fRegionRadialMenu; }
TKeyTracker& TMainForm::KeyTracker() const { return fInteraction->fKeys; }

// ---------------------------------------------------------------------------
// Radial menus and their commands

void TMainForm::CreateRadialMenus()
{
  // Fills a TCommand from its parts and returns the registered action, which the caller then makes
  // checkable or puts in a menu. The texts are read as Latin-1, so ids, captions and icon names
  // must stay within that set.
  const auto registerCommand = [this](const char* id, const char* caption, const char* icon,
                                      std::function<QString()> lacking, std::function<void()> execute) {
    TCommand c;
    c.fId = QString::fromLatin1(id);
    c.fCaption = QString::fromLatin1(caption);
    c.fIcon = QString::fromLatin1(icon);
    c.fLacking = std::move(lacking);
    c.fExecute = std::move(execute);
    return fCommands->Register(c);
  };
  // The item a radial menu was opened on.
  const auto picked = [this](int level) {
    // Builds the precondition of a radial command for level 0 (territory), 1 (district) or 2
    // (region). An empty string means nothing is lacking; other text is the reason shown. The
    // lookup runs at each check, so the answer follows the current target and alignment.
    return Needs(ndNotBusy, [this, level] {
      if (level == 0 ? RadialTerritory() != nullptr : level == 1 ? RadialDistrict() != nullptr : RadialRegion() != nullptr)
        return QString();
      // The words come from the project's vocabulary. With a territory name of "Territory" the
      // reason reads "Needs a territory: right-click one on the map".
      const TVocabulary w = Words();
      const QString& word = level == 0 ? w.fTerritoryName : level == 1 ? w.fDistrictName : w.fRegionName;
      return QStringLiteral("Needs a ") + word.toLower() + QStringLiteral(": right-click one on the map");
    });
  };
  const auto onTerritory = picked(0);
  // An empty box (an item without zip-code outlines) leaves the zoom.
  const auto zoomTo = [this](const TGeoBox& box, bool widen = true) { ZoomToBox(box, widen); };

  // The territory menu.
  QAction* properties = registerCommand(
      "actTerritoryProperties", "Properties", "edit", onTerritory,
      [this] { RunPropertyDialog(0); });
  QAction* lock = registerCommand(
      "actLockUnlock", "Lock", "lock", onTerritory,
      [this] {
        // Used without a null test: the command relies on onTerritory having found a target just
        // before it runs.
        TTerritory* t = RadialTerritory();
        fCommandCenter->ChangeLock(t, !t->Locked());
        // Triggering a checkable action flips its check mark by itself, so the mark is set again
        // from the territory's real state.
        fCommands->Action(QStringLiteral("actLockUnlock"))->setChecked(t->Locked());
        if (IsTerritoryMap())
          if (TMapView* view = CurrentMapView())
            view->Selected()->Clear();
        // Dropping the target makes the other territory commands report that they need a
        // right-click again, until OpenRadialMenu sets a new one.
        fInteraction->fRadialTerritory.Clear();
        MapPaintBoxPaint();
      });
  lock->setCheckable(true);
  QAction* visible = registerCommand(
      "actVisible", "Hide", "eye", onTerritory,
      [this] {
        TTerritory* t = RadialTerritory();
        fCommandCenter->ChangeVisible(t, !t->Visible());
        fCommands->Action(QStringLiteral("actVisible"))->setChecked(t->Visible());
        // Hiding or showing changes what is counted, so the count is refreshed here; the lock
        // command above has no need of that.
        UpdateGeographyCount();
      });
  visible->setCheckable(true);
  // A territory that is hidden or locked is neither recoloured nor deleted.
  const auto editable = Needs(ndNotBusy, [this, onTerritory] {
    const TTerritory* t = RadialTerritory();
    // Without a target the reason is the same one the other territory commands give. Otherwise the
    // lock is tested before visibility, so a territory that is both locked and hidden asks to be
    // unlocked first.
    if (!t)
      return onTerritory();
    const QString word = Words().fTerritoryName.toLower();
    if (t->Locked())
      return QStringLiteral("Unlock the ") + word + QStringLiteral(" first");
    return t->Visible() ? QString() : QStringLiteral("Show the ") + word + QStringLiteral(" first");
  });
  QAction* color = registerCommand("actSelectTerritoryColor", "Color", "palette", editable, [this] {
    TTerritory* t = RadialTerritory();
    // The dialog runs between two lookups of the territory. The pointer from before it is not
    // trusted afterwards.
    const std::optional<TColor> chosen =
        ChooseItemColor(t->Color(), Alignment()->Territory().ColorPalettes().Current());
    // The lookup must come before the Clear below, since RadialTerritory reads that very target.
    // It returns null if the item or its alignment has changed meanwhile.
    t = RadialTerritory();
    fInteraction->fRadialTerritory.Clear();
    // Both colours are brought to the RGB24 form before they are compared, so picking the colour
    // the item already has sends no recolour command.
    if (t && chosen && ColorToRGB24(*chosen) != ColorToRGB24(t->Color())) {
      fCommandCenter->Recolor(t, ColorToRGB24(*chosen));
      RefreshView();
    }
  });
  // Needs no target to be enabled, unlike its neighbours, so the command tests for a null
  // territory itself.
  QAction* smallest = registerCommand(
      "actZoomSmallestShape", "Smallest Cluster", "focus-centered", Needs(ndNotBusy),
      [this, zoomTo] {
        if (TTerritory* t = RadialTerritory()) {
          // The contiguity test gives the box with its margin already.
          TGeoBox box;
          // Called for the box it fills in; the yes or no answer is not used. The box is passed on
          // with widening off so that the margin is not added twice.
          t->IsContiguous(&box);
          zoomTo(box, false);
        }
      });
  QAction* zoom = registerCommand(
      "actZoomTerritory", "Territory", "zoom-in", onTerritory,
      [this, zoomTo] {
        TTerritory* t = RadialTerritory();
        // A territory may have no shape, in which case the zoom stays as it is.
        if (t->Shape())
          zoomTo(t->Shape()->Box());
      });
  QAction* remove = registerCommand("actDeleteTerritory", "Delete Territory", "trash", editable, [this] {
    fCommandCenter->DeleteTerritory(RadialTerritory());
    RefreshView();
  });
  auto* exportMenu = new QMenu(QStringLiteral("Export"), this);
  exportMenu->addAction(RegisterTerritoryExcelCommand());
  exportMenu->addAction(RegisterKMLTerritoryCommand());
  exportMenu->addAction(RegisterGeoJSONTerritoryCommand());
  // A submenu joins the radial menu as one ordinary item through its menu action, which is also
  // where its icon has to be set.
  QAction* exportItem = exportMenu->menuAction();
  exportItem->setIcon(TvIcon(QStringLiteral("file-export")));

  TMapInteraction& s = *fInteraction;
  s.fTerritoryRadialMenu = new TRadialMenu(this);
  s.fTerritoryRadialMenu->setObjectName(QStringLiteral("TerritoryRadialMenu"));
  s.fTerritoryRadialMenu->SetActions({properties, lock, visible, color, smallest, zoom, remove, exportItem});

  // The district and region menus.
  const auto levelMenu = [&](const char* prefix, bool district) {
    // The prefix makes the ids: "actDistrict" gives actDistrictProperties, actDistrictLock,
    // actDistrictVisible and so on. OpenRadialMenu and RunPropertyDialog's callers spell those ids
    // out, so a changed suffix must be changed there too.
    const QString p = QString::fromLatin1(prefix);
    // One TCommand is refilled for item after item. Whatever is not assigned again carries over,
    // which is how all six commands share the precondition set next; a field added for one item
    // must be reset for the following ones.
    TCommand c;
    c.fLacking = picked(district ? 1 : 2);
    c.fId = p + QStringLiteral("Properties");
    c.fCaption = QStringLiteral("Properties");
    c.fIcon = QStringLiteral("edit");
    c.fExecute = [this, district] { RunPropertyDialog(district ? 1 : 2); };
    QAction* props = fCommands->Register(c);
    c.fId = p + QStringLiteral("Lock");
    c.fCaption = QStringLiteral("Lock");
    c.fIcon = QStringLiteral("lock");
    c.fExecute = [this, district, p] {
      // Exactly one of the two lookups runs, chosen by the menu's level, and the other argument is
      // null. The true at the end means lock; the visibility command below passes false.
      const bool all =
          ToggleLevel(*fCommandCenter, district ? RadialDistrict() : nullptr, district ? nullptr : RadialRegion(), true);
      // The mark is set only when all territories of the item are locked, so a partly locked one
      // appears unchecked.
      fCommands->Action(p + QStringLiteral("Lock"))->setChecked(all);
      MapPaintBoxPaint();
    };
    QAction* lockItem = fCommands->Register(c);
    lockItem->setCheckable(true);
    c.fId = p + QStringLiteral("Visible");
    c.fCaption = QStringLiteral("Hide");
    c.fIcon = QStringLiteral("eye");
    c.fExecute = [this, district, p] {
      const bool all = ToggleLevel(*fCommandCenter, district ? RadialDistrict() : nullptr,
                                   district ? nullptr : RadialRegion(), false);
      fCommands->Action(p + QStringLiteral("Visible"))->setChecked(all);
      UpdateGeographyCount();
      MapPaintBoxPaint();
    };
    QAction* visibleItem = fCommands->Register(c);
    visibleItem->setCheckable(true);
    c.fId = p + QStringLiteral("Color");
    c.fCaption = QStringLiteral("Color");
    c.fIcon = QStringLiteral("palette");
    c.fExecute = [this, district] {
      // Taken before the dialog opens, because the dialog needs a starting colour and a palette
      // for the right level.
      TItemColor level = district ? LevelColor(RadialDistrict(), Alignment()->District().ColorPalettes())
                                            : LevelColor(RadialRegion(), Alignment()->Region().ColorPalettes());
      const std::optional<TColor> chosen = ChooseItemColor(level.fColor, level.fPalette);
      TRadialTarget& target = district ? fInteraction->fRadialDistrict : fInteraction->fRadialRegion;
      // Looked up again after the dialog and before the target is cleared, for the same reason as
      // in the territory's colour command.
      TDistrict* d = district ? RadialDistrict() : nullptr;
      TRegion* r = district ? nullptr : RadialRegion();
      target.Clear();
      // A cancelled dialog or a vanished item ends here, with the target already cleared.
      if (!chosen || (!d && !r))
        return;
      const TColor color = ColorToRGB24(*chosen);
      // The three branches make sure that a refresh follows a real change; picking the present
      // colour returns without one.
      if (d && color != ColorToRGB24(d->Color()))
        fCommandCenter->RecolorDistrict(d, color);
      else if (r && color != ColorToRGB24(r->Color()))
        fCommandCenter->RecolorRegion(r, color);
      else
        return;
      RefreshView();
    };
    QAction* colorItem = fCommands->Register(c);
    c.fId = p + QStringLiteral("Zoom");
    c.fCaption = QStringLiteral("Zoom");
    c.fIcon = QStringLiteral("zoom-in");
    c.fExecute = [this, district, zoomTo] {
      // The item is used without a null test, relying on the shared precondition; its shape may
      // still be null and is tested below.
      TGeoShape* shape = district ? RadialDistrict()->Shape() : RadialRegion()->Shape();
      if (shape)
        zoomTo(shape->Box());
    };
    QAction* zoomItem = fCommands->Register(c);
    // The command center's view-state notice redraws.
    c.fId = p + QStringLiteral("Delete");
    c.fCaption = QStringLiteral("Delete");
    c.fIcon = QStringLiteral("trash");
    c.fExecute = [this, district] {
      if (district)
        fCommandCenter->DeleteDistrict(RadialDistrict());
      else
        fCommandCenter->DeleteRegion(RadialRegion());
    };
    QAction* deleteItem = fCommands->Register(c);
    auto* menu = new TRadialMenu(this);
    menu->SetActions({props, lockItem, visibleItem, colorItem, zoomItem, deleteItem});
    return menu;
  };
  s.fDistrictRadialMenu = levelMenu("actDistrict", true);
  s.fDistrictRadialMenu->setObjectName(QStringLiteral("DistrictRadialMenu"));
  s.fRegionRadialMenu = levelMenu("actRegion", false);
  s.fRegionRadialMenu->setObjectName(QStringLiteral("RegionRadialMenu"));
  // All three menus share one close handler. RunPropertyDialog takes it off its menu for as long
  // as the dialog is open.
  for (TRadialMenu* menu : {s.fTerritoryRadialMenu, s.fDistrictRadialMenu, s.fRegionRadialMenu})
    menu->fOnCloseUp = [this] { RadialMenuCloseUp(); };
}

void TMainForm::OpenRadialMenu(Qt::KeyboardModifiers shift, int x, int y)
{
  TMapInteraction& s = *fInteraction;
  // The zip code found at the mouse press decides the pick, not a new hit test at x and y.
  TZipcode* zip = s.fPressZip;
  TMapView* view = CurrentMapView();
  // Null when the current view does not take part in touch-align; the menu then opens without
  // highlighting a shape.
  auto* stroke = dynamic_cast<ITouchAlignView*>(view);
  (*fMouseData).SetRadialClick(QPoint(x, y));
  TTerritory* territory = zip ? zip->Territory() : nullptr;
  TRadialMenu* menu = nullptr;
  // The lock and visibility items of a pick, captioned by the item's state.
  const auto caption = [this](const char* lockId, const char* visibleId, bool locked, bool visible,
                              const TGeoShape* shape, ITouchAlignView* surface) {
    fCommands->SetCaption(QString::fromLatin1(lockId), locked ? QStringLiteral("Unlock") : QStringLiteral("Lock"));
    fCommands->Action(QString::fromLatin1(lockId))
        ->setIcon(TvIcon(locked ? QStringLiteral("lock-open") : QStringLiteral("lock")));
    fCommands->SetCaption(QString::fromLatin1(visibleId), visible ? QStringLiteral("Hide") : QStringLiteral("Show"));
    if (surface)
      surface->SetSelectedShape(shape);
  };
  if (territory && IsTerritoryMap()) {
    // The target must be set before UpdateAll below, because the commands' preconditions read it.
    Point(s.fRadialTerritory, Alignment(), territory);
    const QString word = Alignment()->Territory().TerritoryName();
    fCommands->SetCaption(QStringLiteral("actZoomTerritory"), word);
    fCommands->SetCaption(QStringLiteral("actDeleteTerritory"), QStringLiteral("Delete ") + word);
    caption("actLockUnlock", "actVisible", territory->Locked(), territory->Visible(), territory->Shape(), stroke);
    menu = s.fTerritoryRadialMenu;
  } else if (territory && IsLevelMap() && ViewKindAt(CurrentViewIndex()) == vkDistrictMap) {
    // The press lands on a territory, and the district is found through it. A territory without a
    // district opens no menu.
    auto* district = TerritoryDistrict(territory);
    if (!district)
      return;
    Point(s.fRadialDistrict, Alignment(), district);
    // Partly locked or partly shown counts as not locked and not shown, so the captions read
    // "Lock" and "Show". This agrees with SetAll, which makes the next toggle lock or show the
    // rest.
    caption("actDistrictLock", "actDistrictVisible", district->Locked() == mltAll, district->Visible() == mltAll,
            district->Shape(), stroke);
    menu = s.fDistrictRadialMenu;
  } else if (territory && IsLevelMap() && ViewKindAt(CurrentViewIndex()) == vkRegionMap) {
    // As on the district map, the region is reached through the pressed territory, and one without
    // a region opens no menu.
    auto* region = TerritoryRegion(territory);
    if (!region)
      return;
    Point(s.fRadialRegion, Alignment(), region);
    caption("actRegionLock", "actRegionVisible", region->Locked() == mltAll, region->Visible() == mltAll,
            region->Shape(), stroke);
    menu = s.fRegionRadialMenu;
  } else {
    return;
  }
  RefreshView();
  // With Ctrl the level's properties run instead of the menu.
  fCommands->UpdateAll();
  if (!shift.testFlag(Qt::ControlModifier)) {
    menu->Popup(fPaintBox->mapToGlobal(QPoint(x, y)));
    // The release is handled here by hand, so the press that opened the menu is closed in the
    // window's own mouse state.
    MapPaintBoxMouseUp(Qt::RightButton, shift, x, y);
    return;
  }
  // Comes before the command, so the press is finished by the time the properties dialog takes
  // over.
  MapPaintBoxMouseUp(Qt::RightButton, shift, x, y);
  // The menu is used as the record of which level was picked; at this point it is one of the three
  // menus, since the other paths have returned.
  fCommands->Execute(menu == s.fTerritoryRadialMenu ? QStringLiteral("actTerritoryProperties")
                     : menu == s.fDistrictRadialMenu ? QStringLiteral("actDistrictProperties")
                                                     : QStringLiteral("actRegionProperties"));
}

void TMainForm::RunPropertyDialog(int level)
{
  TMapInteraction& s = *fInteraction;
  // At most one of the three pointers is set, according to level. The choices further down depend
  // on that, ending in the region when the first two are null.
  TTerritory* territory = level == 0 ? RadialTerritory() : nullptr;
  TDistrict* district = level == 1 ? RadialDistrict() : nullptr;
  TRegion* region = level == 2 ? RadialRegion() : nullptr;
  if (!territory && !district && !region)
    return;
  TRadialMenu* menu = level == 0 ? s.fTerritoryRadialMenu : level == 1 ? s.fDistrictRadialMenu : s.fRegionRadialMenu;
  // The close-up handler would clear the highlight while the dialog is open.
  auto closeUp = std::move(menu->fOnCloseUp);
  // A moved-from std::function is left in an unspecified state, so it is emptied explicitly to
  // make sure that no handler runs.
  menu->fOnCloseUp = nullptr;
  const QPoint click = fMouseData->RadialClick();
  const QPoint screen = fPaintBox->mapToGlobal(click);
  TGeoPoint geo;
  // Pixels become degrees through the current zoom, x giving longitude and y latitude. Without a
  // zoom the form receives a default point.
  if (MapZoom())
    geo = TGeoPoint(MapZoom()->CalcLongitude(click.x()), MapZoom()->CalcLatitude(click.y()));
  TMapView* view = CurrentMapView();
  if (auto* surface = dynamic_cast<ITouchAlignView*>(view))
    surface->SetSelectedShape(territory ? territory->Shape() : district ? district->Shape() : region->Shape());
  // The view is marked before the paint so that the highlight set above is drawn behind the
  // dialog.
  if (view)
    view->SetViewState(msPartiallyDirty);
  MapPaintBoxPaint();
  // Handed to the form so that it can redraw the map while it is still open.
  const auto refresh = [this] { RefreshView(); };
  if (territory) {
    TTerritoryPropertiesForm form(this);
    form.Execute(territory, *Alignment(), &Preferences(), *fCommandCenter, refresh, screen, geo);
  } else if (district) {
    TDistrictPropertyForm form(this);
    form.Execute(district, *Alignment(), &Preferences(), *fCommandCenter, refresh, screen, geo);
  } else {
    TRegionPropertyForm form(this);
    form.Execute(region, *Alignment(), &Preferences(), *fCommandCenter, refresh, screen, geo);
  }
  // Goes back on before the clean-up, so the menu behaves normally the next time it closes.
  menu->fOnCloseUp = std::move(closeUp);
  fMouseData->Clear();
  // The current view is fetched again, because the dialog and its refreshes have run since the
  // pointer was taken.
  if (view = CurrentMapView(); view && view->Selected())
    view->Selected()->Clear();
  // All three targets are dropped, whatever the level, so no radial command can act on an old pick
  // after the dialog.
  s.fRadialTerritory.Clear();
  s.fRadialDistrict.Clear();
  s.fRadialRegion.Clear();
  if (view)
    view->SetViewState(msDirty);
  RefreshView();
}

void TMainForm::RunPersonnelEditor()
{
  // The map stays frozen while the form exists. The inner block destroys the form before the thaw,
  // and the refresh comes last, on a map that can draw again.
  FreezeMap();
  {
    TRepEditForm2 form(this);
    form.Execute(*fCommandCenter);
  }
  ThawMap();
  RefreshView();
}

void TMainForm::RunDataDefinition()
{
  // The wheel zooms no map behind the dialog.
  QObject* wheel = fInteraction ? fInteraction->fFilter.get() : nullptr;
  // The filter is null when there is no interaction object; removal and reinstallation then both
  // do nothing.
  if (wheel)
    qApp->removeEventFilter(wheel);
  {
    // Put back after the map thaws, on an exception too.
    const auto restore = qScopeGuard([wheel] {
      if (wheel)
        qApp->installEventFilter(wheel);
    });
    // Locals are destroyed in reverse order: first the form, then this object, which thaws the
    // map, and last the guard, which reinstalls the wheel filter. Moving this declaration above
    // the guard would break that order.
    const TMapFrozen frozen(*this);
    TDataDefinitionForm form(this);
    form.Execute(*fProject, *fPreferences, fCommandCenter.get());
  }
  // The view and its ribbon choices are set up again on the changed fields.
  if (HasCurrentMapView()) {
    const int active = CurrentViewIndex();
    // The same index is passed as old and new tab, which runs the tab-change work again without
    // leaving the tab.
    ChromeTabsActiveTabChanging(active, active);
  }
  RefreshView();
}

void TMainForm::RadialMenuCloseUp()
{
  TMapView* view = CurrentMapView();
  if (!view || !view->Selected())
    return;
  TMapSelection& selection = *view->Selected();
  // Clears and repaints only if zip codes, accounts or a shape are selected, so closing a menu
  // over an empty selection costs no redraw.
  if (!selection.SelectedZips().Empty() || !selection.SelectedAccounts().empty() ||
      selection.SelectedShape().Count() > 0) {
    selection.Clear();
    MapPaintBoxPaint();
  }
}

// ---------------------------------------------------------------------------
// Recolour, lock and hide clicks

void TMainForm::RecolorClick(Qt::KeyboardModifiers shift)
{
  TMapInteraction& s = *fInteraction;
  TTerritory* territory = s.fPressZip ? s.fPressZip->Territory() : nullptr;
  const bool back = shift.testFlag(Qt::ControlModifier);
  // Ends a click that cannot be carried out: with the buttons and the gesture reset, the press
  // leaves no half-begun action behind.
  const auto refuse = [&] {
    s.fButtonsDown = Qt::NoButton;
    ClearGesture();
  };
  if (!territory || !IsLevelMap())
    return refuse();
  const TViewKind kind = ViewKindAt(CurrentViewIndex());
  if (kind == vkRegionMap) {
    auto* region = TerritoryRegion(territory);
    // Stricter than a toggle: the whole region must be shown and none of it locked. A single
    // locked territory gives mltSome and refuses the click.
    if (!region || region->Visible() != mltAll || region->Locked() != mltNone)
      return refuse();
    TColorPalette* palette = Alignment()->Region().ColorPalettes().Current();
    // A plain click takes the next palette colour and a Ctrl click the previous one, starting from
    // the region's present colour.
    fCommandCenter->RecolorRegion(region, StepColor(palette, region->Color(), back));
  } else if (kind == vkDistrictMap) {
    auto* district = TerritoryDistrict(territory);
    // The district follows the region's rule: all of it visible, none of it locked.
    if (!district || district->Visible() != mltAll || district->Locked() != mltNone)
      return refuse();
    TColorPalette* palette = Alignment()->District().ColorPalettes().Current();
    fCommandCenter->RecolorDistrict(district, StepColor(palette, district->Color(), back));
  } else {
    // Any level map other than the region and district maps is handled as a territory map, where
    // the territory's own two flags decide.
    if (territory->Locked() || !territory->Visible())
      return refuse();
    TColorPalette* palette = Alignment()->Territory().ColorPalettes().Current();
    fCommandCenter->Recolor(territory, StepColor(palette, territory->Color(), back));
  }
  RefreshView();
}

void TMainForm::ToggleClick(bool lock)
{
  TMapInteraction& s = *fInteraction;
  TTerritory* territory = s.fPressZip ? s.fPressZip->Territory() : nullptr;
  const auto refuse = [&] {
    s.fButtonsDown = Qt::NoButton;
    ClearGesture();
  };
  if (!territory || !IsLevelMap())
    return refuse();
  const TViewKind kind = ViewKindAt(CurrentViewIndex());
  if (kind == vkRegionMap) {
    auto* region = TerritoryRegion(territory);
    if (!region)
      return refuse();
    // The result is not needed here, since no menu item has a check mark to update.
    ToggleLevel(*fCommandCenter, nullptr, region, lock);
  } else if (kind == vkDistrictMap) {
    auto* district = TerritoryDistrict(territory);
    if (!district)
      return refuse();
    ToggleLevel(*fCommandCenter, district, nullptr, lock);
  } else if (lock) {
    // A single territory has just two states, so it is simply inverted, without the some-or-all
    // rule of the higher levels.
    fCommandCenter->ChangeLock(territory, !territory->Locked());
  } else {
    fCommandCenter->ChangeVisible(territory, !territory->Visible());
  }
  // The lock layer has to be marked dirty before the paint below, so that it is drawn anew with
  // the changed state. Views without such a layer are skipped.
  if (TMapView* view = CurrentMapView())
    if (view->LockLayer())
      view->LockLayer()->SetMapState(msDirty);
  // Locking leaves the set of visible territories alone, so the count is renewed for hide and show
  // only.
  if (!lock)
    UpdateGeographyCount();
  MapPaintBoxPaint();
}

// ---------------------------------------------------------------------------
// The touch-align stroke

void TMainForm::TouchAlignPress(Qt::MouseButton button, Qt::KeyboardModifiers shift, double latitude,
                                double longitude)
{
  TMapInteraction& s = *fInteraction;
  auto* view = dynamic_cast<ITouchAlignView*>(CurrentMapView());
  TTouchAlign* brush = TouchAlignBrush();
  TZipcode* zip = s.fPressZip;
  // The view must support touch-align and a brush must exist. Otherwise the press is dropped as in
  // the other click handlers, and no stroke starts.
  if (!IsLevelMap() || !view || !brush) {
    s.fButtonsDown = Qt::NoButton;
    ClearGesture();
    return;
  }
  TMapView* map = CurrentMapView();
  const double radius = BrushDegreeRadius();
  const bool forceAdd = fAppMode.Contains(amForceAdd);
  TTerritory* territory = zip ? zip->Territory() : nullptr;
  const auto startStroke = [&] {
    map->Selected()->SetColor(kTouchAlignColor);
    // The cursor number follows the brush size in steps of 10 pixels, held to 1 to 20 and moved up
    // by 20. A radius of 55 gives 5 and cursor 25; a radius of 4 gives 1 and cursor 21; anything
    // from 200 up gives cursor 40.
    ApplyMapCursor(qMax(1, qMin(20, brush->PixelRadius() / 10)) + 20);
  };
  switch (ViewKindAt(CurrentViewIndex())) {
  case vkTerritoryMap:
    if (!zip)
      return;
    // On this map the colour and cursor change before the lock test, so pressing on a locked or
    // hidden territory shows the brush but moves nothing. TouchAlignRelease restores the cursor.
    startStroke();
    if (territory && (territory->Locked() || !territory->Visible()))
      return;
    // The territory can be null here, for a zip code that belongs to none; the other two maps
    // refuse such a press. The right button and Ctrl are passed on as flags on this map alone.
    fCommandCenter->TouchAlignDown(*view, *brush, territory, button == Qt::RightButton, latitude, longitude, radius,
                                   forceAdd, shift.testFlag(Qt::ControlModifier),
                                   fCommandCenter->AlignmentScope() == asZipsAccounts);
    break;
  case vkDistrictMap:
    // On the district map the brush starts from the pressed territory, so one must exist, be
    // unlocked and be visible before the cursor changes.
    if (!territory || territory->Locked() || !territory->Visible())
      return;
    startStroke();
    fCommandCenter->TouchAlignDown(*view, *brush, territory, latitude, longitude, radius, forceAdd);
    break;
  case vkRegionMap: {
    // On the region map the stroke starts from a district, one level below the map, just as the
    // district map starts from a territory. The argument's type selects the matching
    // TouchAlignDown.
    auto* district = territory ? TerritoryDistrict(territory) : nullptr;
    if (!territory || territory->Locked() || !district || district->Visible() != mltAll)
      return;
    startStroke();
    fCommandCenter->TouchAlignDown(*view, *brush, district, latitude, longitude, radius, forceAdd);
    break;
  }
  default:
    return;
  }
  MapPaintBoxPaint();
}

void TMainForm::TouchAlignStep(Qt::KeyboardModifiers shift, int x, int y)
{
  auto* view = dynamic_cast<ITouchAlignView*>(CurrentMapView());
  TTouchAlign* brush = TouchAlignBrush();
  // A mouse move counts only during a stroke that TouchAlignPress really began; after a refused
  // press InProgress is expected to be false and the move is ignored.
  if (!view || !brush || !brush->InProgress() || !IsLevelMap() || !MapZoom())
    return;
  const TViewKind kind = ViewKindAt(CurrentViewIndex());
  // The brush must hold something to paint with, at the level of the map. Erasing is the exception
  // on the territory map, as it needs no territory.
  const bool target = kind == vkTerritoryMap ? (brush->Territory() || brush->Erase())
                      : kind == vkDistrictMap ? brush->District() != nullptr
                                              : brush->Region() != nullptr;
  if (!target)
    return;
  // Latitude comes from y and longitude from x, in that order. The radius is asked for at each
  // step, so it follows a zoom or brush change, and Ctrl counts on the territory map alone.
  fCommandCenter->TouchAlignMove(*view, *brush, MapZoom()->CalcLatitude(y), MapZoom()->CalcLongitude(x),
                                 BrushDegreeRadius(), kind == vkTerritoryMap && shift.testFlag(Qt::ControlModifier));
  MapPaintBoxPaint();
}

void TMainForm::TouchAlignRelease()
{
  TMapView* map = CurrentMapView();
  auto* view = dynamic_cast<ITouchAlignView*>(map);
  TTouchAlign* brush = TouchAlignBrush();
  if (map)
    map->Selected()->SetColor(kTouchAlignColor);
  // The stroke is completed only if one is running and the view can take it.
  if (view && brush && brush->InProgress())
    fCommandCenter->TouchAlignUp(*view, *brush);
  // Reset even when TouchAlignUp was skipped, for instance because the view no longer supports
  // touch-align, so later mouse moves cannot continue the stroke.
  if (brush)
    brush->SetInProgress(false);
  // Takes back the brush cursor, also after a press that changed the cursor and was then refused.
  UpdateMapCursor();
  MapPaintBoxPaint();
}

// ---------------------------------------------------------------------------
// Editors and table commands

void TMainForm::RegisterEditorCommands()
{
  // Finds a ribbon group by caption or creates it, so the calls for "Tools" on the home tab below
  // fill one group instead of making two. The tab itself must exist already.
  const auto group = [this](const char* tab, const char* caption) {
    TRibbonPage* page = fRibbon->Tab(QString::fromLatin1(tab));
    TRibbonGroup* g = page->Group(QString::fromLatin1(caption));
    return g ? g : page->AddGroup(QString::fromLatin1(caption));
  };
  // The position in this array is the level number given to LevelTableView and EditTableColumns,
  // so the order territory, district, region must stay.
  const std::pair<const char*, const char*> columns[] = {{"actTerritoryColumnsEdit", "rtTerritoryTable"},
                                                         {"actDistrictColumnEdit", "rtDistrictTable"},
                                                         {"actRegionColumnsEdit", "rtRegionTable"}};
  for (int level = 0; level < 3; ++level) {
    TCommand c;
    c.fId = QString::fromLatin1(columns[level].first);
    c.fCaption = QStringLiteral("Edit Columns");
    c.fIcon = QStringLiteral("list-details");
    c.fLacking = Needs(ndNotBusy | ndProject, [this, level] {
      return LevelTableView(level) ? QString() : QStringLiteral("Needs its table: switch to the table's tab");
    });
    c.fExecute = [this, level] { EditTableColumns(level); };
    group(columns[level].second, "Actions")->AddSmallButton(fCommands->Register(c));
  }
  // The lambda is called on the spot: it registers the command and hands the action straight to
  // the button, keeping the TCommand local.
  group("rtTerritoryMap", "Map Color Scheme")->AddSmallButton([this] {
    TCommand c;
    c.fId = QStringLiteral("actEditColorPalette");
    c.fCaption = QStringLiteral("Edit Color Palettes");
    c.fIcon = QStringLiteral("color-swatch");
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P);
    c.fLacking = Needs(ndLevelMap);
    c.fExecute = [this] { EditColorPalettes(); };
    return fCommands->Register(c);
  }());
  {
    TCommand c;
    c.fId = QStringLiteral("actSegments");
    c.fCaption = QStringLiteral("Customer Segments");
    c.fIcon = QStringLiteral("chart-pie");
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_G);
    c.fLacking = Needs(ndNotBusy | ndMapView);
    c.fExecute = [this] {
      {
        // The inner block ends the freeze before RefreshView runs, also if the form throws.
        const TMapFrozen frozen(*this);
        TSegmentForm form(this);
        form.Execute(*fProject, *fCommandCenter);
      }
      RefreshView();
    };
    // The returned action is not used, as this function adds no button for the command; the same
    // goes for the road analysis below.
    fCommands->Register(c);
  }
  QAction* definition = [this] {
    TCommand c;
    c.fId = QStringLiteral("actDataDefinition");
    c.fCaption = QStringLiteral("Data Definition");
    c.fIcon = QStringLiteral("database");
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_D);
    c.fLacking = Needs(ndNotBusy | ndProject, [this] {
      const TDataDefinition& d = Alignment()->DataDefinition();
      // One field of any of the three kinds is enough: numeric, account text or zip-code text.
      return d.NumericCount() > 0 || d.AccountTextCount() > 0 || d.ZipcodeTextCount() > 0
                 ? QString()
                 : QStringLiteral("Needs a data field: import your data first");
    });
    c.fExecute = [this] { RunDataDefinition(); };
    return fCommands->Register(c);
  }();
  // Both tabs get the same action, so enabling it or changing its caption shows in both places.
  group("rtTools", "Data")->AddSmallButton(definition);
  group("rtHome", "Tools")->AddSmallButton(definition);
  group("rtHome", "Tools")->AddSmallButton([this] {
    TCommand c;
    c.fId = QStringLiteral("actEditReps");
    c.fCaption = QStringLiteral("Edit Personnel");
    c.fIcon = QStringLiteral("users");
    c.fLacking = Needs(ndNotBusy | ndProject);
    c.fExecute = [this] { RunPersonnelEditor(); };
    return fCommands->Register(c);
  }());
  // The road editor and the road analysis work on their own copies of the
  // roads: no refresh.
  QAction* roads = [this] {
    TCommand c;
    c.fId = QStringLiteral("actEditRoads");
    c.fCaption = QStringLiteral("Edit Roads");
    c.fIcon = QStringLiteral("road");
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_R);
    // Without road files the editor says so itself, naming what it looked for.
    c.fLacking = Needs(ndNotBusy | ndProject);
    c.fExecute = [this] {
      TRoadEditForm form(this);
      form.Execute(*Alignment());
    };
    return fCommands->Register(c);
  }();
  {
    TCommand c;
    c.fId = QStringLiteral("actRoadAnalysis");
    c.fCaption = QStringLiteral("Road Analysis");
    c.fIcon = QStringLiteral("route");
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q);
    c.fLacking = Needs(ndNotBusy | ndProject);
    c.fExecute = [this] {
      TRoadAnalysisForm form(this);
      form.Execute(*Project());
    };
    fCommands->Register(c);
  }

  // "Admin Tools" runs nothing itself: its button drops its tools down.
  TCommand admin;
  admin.fId = QStringLiteral("actAdministrator");
  admin.fCaption = QStringLiteral("Admin Tools");
  admin.fIcon = QStringLiteral("tools");
  // An empty function rather than none, so that executing the command is harmless.
  admin.fExecute = [] {};
  QAction* adminAction = fCommands->Register(admin);
  fAdminToolsMenu = new QMenu(this);
  fAdminToolsMenu->setObjectName(QStringLiteral("AdminToolsMenu"));
  fAdminToolsMenu->setToolTipsVisible(true);
  fAdminToolsMenu->addAction(roads);
  fAdminToolsMenu->addAction(RegisterGeographyCommand(QStringLiteral("actCreate")));
  RegisterGeoExportCommands();
  // The menu is filled before it is attached, and the action registered above serves as the face
  // of the button.
  group("rtInfo", "Administrator Tools")->AddDropDownButton(adminAction, fAdminToolsMenu, true);
}

void TMainForm::EditColorPalettes()
{
  FreezeMap();
  std::unique_ptr<TColorPaletteList> edited;
  try {
    TColorPaletteForm form(this);
    edited = form.Execute();
  } catch (...) {
    // The thaw has to happen on this path too, or the map would stay frozen after a failed dialog;
    // the exception then travels on.
    ThawMap();
    throw;
  }
  // A null result means there is nothing to apply. New palettes go in while the map is still
  // frozen, so it is drawn once, with the final colours.
  if (edited && Alignment())
    ApplyColorPalettes(*edited);
  ThawMap();
  RefreshView();
}

void TMainForm::ApplyColorPalettes(const TColorPaletteList& palettes)
{
  for (TColorPaletteList* level : {&Alignment()->Territory().ColorPalettes(), &Alignment()->District().ColorPalettes(),
                                   &Alignment()->Region().ColorPalettes()}) {
    // The name is copied before Copy replaces the level's palettes. Each level can have a
    // different current palette, and selecting by name afterwards keeps that choice although all
    // three receive the same list.
    const QString current = level->Current()->Name();
    level->Copy(palettes);
    level->SetCurrentByName(current);
  }
  // The gallery is filled once, after all three levels have their new palettes and current
  // choices.
  FillPaletteGallery();
}

// ---------------------------------------------------------------------------
// Support routines of later versions

