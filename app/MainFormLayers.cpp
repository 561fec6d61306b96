// The Layers tab: the layer switches of the current map view and the
// colouring toggles.
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapView.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"

namespace {

// How a switch writes its state into the view (after the flip; on is the
// new checked state).
using TWrite = std::function<void(TMapView& view, bool on)>;
// The extra enabling condition of a switch.
using TCondition = std::function<bool(const TMapView& view)>;

// One row of the switch table. The id ties the row to its ribbon button and to its entry in
// SyncLayerButtons, so a renamed id has to change in all three places; captions may repeat, as
// "Accounts" does.
struct TSwitch {
  const char* fId;
  const char* fCaption;
  const char* fIcon;
  // The mark shown until a view is synchronised. It is set without running fWrite, so it changes
  // nothing in a view.
  bool fDesignChecked;
  // Null when the switch needs no more than a program that is not busy, a project and a map view.
  TCondition fCondition;
  TWrite fWrite;
};

// These three conditions tie the item switches to their master: while the view hides all labels,
// centers or people, the items below that master are lacking something and cannot be used.
bool ShowsLabels(const TMapView& view) { return view.ShowLabels(); }
bool ShowsCenters(const TMapView& view) { return view.ShowCenters(); }
bool ShowsPeople(const TMapView& view) { return view.RepLayer() && view.RepLayer()->Visible(); }

}  // namespace

// Runs in two stages that must keep their order: first the commands are registered, then the
// ribbon is built from their actions, which are looked up by id.
void TMainForm::RegisterLayerCommands()
{
  // Reads the mark in the registry, not the flag in the view. The two can differ on purpose: a
  // boundary item may stay marked while its master hides it.
  const auto checked = [this](const char* id) { return fCommands->IsChecked(QString::fromLatin1(id)); };
  const auto check = [this](const char* id) { fCommands->SetChecked(QString::fromLatin1(id), true); };
  // The boundary flags are the master and the item together.
  const auto boundary = [checked, check](const char* master, void (TMapView::*setter)(bool),
                                         bool (TMapView::*getter)() const) {
    // Everything is captured by value, because the returned function is kept in a command and runs
    // long after these local helpers are gone.
    return [=](TMapView& view, bool on) {
      // Switching an item on pulls its master on as well, since the item would otherwise stay
      // invisible. Switching it off leaves the master as it was, even if no other item is left.
      if (on) {
        check(master);
        view.SetShowBoundaries(true);
      }
      // An item shows only if it and its master are both on. With Boundaries off and District
      // switched on, the master has just been marked above, so the result is true; the setter is
      // then called only if the view's flag differs.
      const bool shown = on && checked(master);
      if ((view.*getter)() != shown)
        (view.*setter)(shown);
    };
  };
  // A label layer of the view: switched on, it also turns the labels on.
  const auto labelItem = [check](TCustomLabelLayer* (*layer)(TMapView&)) {
    return [=](TMapView& view, bool on) {
      if (on) {
        view.SetShowLabels(true);
        check("actShowLabels");
      }
      // The layer is looked up in the view passed in at each run, so the same command serves
      // whichever map is current. A view without that layer still gets its labels switched on.
      if (TCustomLabelLayer* l = layer(view))
        l->SetVisible(on);
    };
  };
  const auto centerItem = [check](void (TMapView::*setter)(bool)) {
    return [=](TMapView& view, bool on) {
      if (on)
        check("actShowCenters");
      (view.*setter)(on);
      // The setter changes the flag; the layer is marked dirty separately, so that the next paint
      // does not keep centers drawn for the old choice.
      if (view.CentersLayer())
        view.CentersLayer()->SetMapState(msDirty);
    };
  };
  const auto personItem = [check](TRepRole role) {
    return [=](TMapView& view, bool on) {
      TRepLayer* reps = view.RepLayer();
      if (!reps)
        return;
      // The set of roles is copied, changed in one role and written back whole, so the other roles
      // survive. With reps and district managers shown, switching region managers on gives all
      // three.
      TRepRoles roles = reps->ShowRoles();
      roles.Set(role, on);
      reps->SetShowRoles(roles);
      // Only switching on touches the People master. Switching the last role off leaves the layer
      // visible with an empty set of roles.
      if (on) {
        check("actShowPeople");
        reps->SetVisible(true);
      }
      reps->SetMapState(msDirty);
    };
  };

  const TSwitch switches[] = {
      {"actShowAccounts", "Accounts", "building-store", false,
       [this](const TMapView&) { return Alignment() && Alignment()->Account().Count() > 0; },
       [](TMapView& view, bool on) { view.SetShowAccounts(on); }},
      {"actShowAccountLabels", "Accounts", "notes", false,
       [](const TMapView& view) { return view.ShowAccounts() && view.ShowLabels(); },
       [check](TMapView& view, bool on) {
         // Labels are switched on along with the item because account labels depend on the general
         // label flag. Switching the item off does not take the other labels with it.
         if (on) {
           view.SetShowLabels(true);
           check("actShowLabels");
         }
         view.SetShowAccountLabels(on);
         view.SetViewState(msDirty);
       }},
      {"actShowBoundaries", "Boundaries", "shape", false, nullptr,
       [checked](TMapView& view, bool on) {
         view.SetShowBoundaries(on);
         // The master reads the item marks without changing them. With Territory and Region
         // marked, switching the master off clears all three view flags; switching it on again
         // with the same marks brings back those two and leaves District hidden.
         const auto set = [&](bool shown, bool (TMapView::*getter)() const, void (TMapView::*setter)(bool)) {
           if ((view.*getter)() != shown)
             (view.*setter)(shown);
         };
         set(on && checked("actShowTerritoryBoundaries"), &TMapView::ShowTerritoryBoundary,
             &TMapView::SetShowTerritoryBoundary);
         set(on && checked("actShowDistrictBoundaries"), &TMapView::ShowDistricts, &TMapView::SetShowDistricts);
         set(on && checked("actShowRegionBoundaries"), &TMapView::ShowRegions, &TMapView::SetShowRegions);
       }},
      {"actShowTerritoryBoundaries", "Territory", "shape", false, nullptr,
       boundary("actShowBoundaries", &TMapView::SetShowTerritoryBoundary, &TMapView::ShowTerritoryBoundary)},
      {"actShowDistrictBoundaries", "District", "shape", false, nullptr,
       boundary("actShowBoundaries", &TMapView::SetShowDistricts, &TMapView::ShowDistricts)},
      {"actShowRegionBoundaries", "Region", "shape", false, nullptr,
       boundary("actShowBoundaries", &TMapView::SetShowRegions, &TMapView::ShowRegions)},
      {"actShowLabels", "Labels", "notes", false, nullptr, [](TMapView& view, bool on) { view.SetShowLabels(on); }},
      {"actShowTerritoryLabels", "Territories", "notes", false, ShowsLabels,
       labelItem([](TMapView& view) -> TCustomLabelLayer* { return view.TerritoryLabelLayer(); })},
      {"actShowDistrictLabels", "Districts", "notes", false, ShowsLabels,
       labelItem([](TMapView& view) -> TCustomLabelLayer* { return view.DistrictLabelLayer(); })},
      {"actShowRegionLabels", "Regions", "notes", false, ShowsLabels,
       labelItem([](TMapView& view) -> TCustomLabelLayer* { return view.RegionLabelLayer(); })},
      {"actShowCenters", "Centers", "target", false, nullptr,
       [](TMapView& view, bool on) { view.SetShowCenters(on); }},
      {"actShowTerritoryCenters", "Territories", "target", true, ShowsCenters,
       centerItem(&TMapView::SetShowTerritoryCenters)},
      {"actShowDistrictCenters", "Districts", "target", false, ShowsCenters,
       centerItem(&TMapView::SetShowDistrictCenters)},
      {"actShowRegionCenters", "Regions", "target", false, ShowsCenters, centerItem(&TMapView::SetShowRegionCenters)},
      {"actShowPeople", "People", "users", false, nullptr,
       [](TMapView& view, bool on) {
         // A view may have no rep layer; the command then changes just its mark.
         if (view.RepLayer())
           view.RepLayer()->SetVisible(on);
       }},
      {"actShowReps", "Sales Reps", "user", true, ShowsPeople, personItem(rrRep)},
      {"actShowFirstLineManagers", "District Managers", "user", true, ShowsPeople, personItem(rrFirstLineManager)},
      {"actShowSecondLineManagers", "Region Managers", "user", true, ShowsPeople, personItem(rrSecondLineManager)},
      {"actShowPointZips", "Point Zips", "map-pin", false,
       [this](const TMapView&) { return Alignment() && Alignment()->Zipcode().PointZipCount() >= 1; },
       [](TMapView& view, bool on) {
         // Both the zip code layer and the view are marked dirty here, whereas the center and
         // people items mark only their own layer.
         view.ZipcodeLayer()->SetShowPointZips(on);
         view.ZipcodeLayer()->SetMapState(msDirty);
         view.SetViewState(msDirty);
       }},
      {"actShowCities", "Cities", "building", false, nullptr, [](TMapView& view, bool on) { view.SetShowCities(on); }},
      {"actShowRoads", "Roads", "road", false, nullptr, [](TMapView& view, bool on) { view.SetShowRoads(on); }},
      // The static layers are laid into their picture by the main render,
      // which the view's state asks for.
      {"actShowStaticLayers", "Static Layers", "stack-2", false, nullptr,
       [](TMapView& view, bool on) {
         view.SetShowStatic(on);
         view.SetViewState(msDirty);
       }},
      {"actShowWorld", "World", "world", false, nullptr,
       [](TMapView& view, bool on) {
         view.SetShowWorld(on);
         view.SetViewState(msDirty);
       }},
  };
  for (const TSwitch& s : switches) {
    TCommand c;
    c.fId = QString::fromLatin1(s.fId);
    c.fCaption = QString::fromLatin1(s.fCaption);
    c.fIcon = QString::fromLatin1(s.fIcon);
    c.fCheckable = true;
    // Condition and write are copied out of the row, because the table is a local array that is
    // gone when the commands run.
    const TCondition condition = s.fCondition;
    // The condition dereferences the current view, so it may be evaluated only after the need for
    // a map view has been met. An empty text means that nothing is lacking.
    c.fLacking = Needs(ndNotBusy | ndProject | ndMapView, [this, condition] {
      return !condition || condition(*CurrentMapView()) ? QString()
                                                         : QStringLiteral("Not on this map: its layers have nothing to show");
    });
    const QString id = c.fId;
    const TWrite write = s.fWrite;
    c.fExecute = [this, id, write] {
      // The new state comes from the mark, not from the view, so the marks must match the current
      // view before a click; SyncLayerButtons brings them in line. The mark is flipped first
      // because some write functions read or set marks themselves.
      const bool on = !fCommands->IsChecked(id);
      fCommands->SetChecked(id, on);
      if (TMapView* view = CurrentMapView())
        write(*view, on);
      MapPaintBoxPaint();
    };
    fCommands->Register(c);
    // The initial mark needs the command to exist, so it follows the registration.
    fCommands->SetChecked(id, s.fDesignChecked);
  }

  // The colouring toggles; each is checked by its new state.
  const auto toggle = [this](const char* id, const char* caption, const QKeySequence& shortcut,
                             std::function<bool(TMapView&)> flip) {
    TCommand c;
    c.fId = QString::fromLatin1(id);
    c.fCaption = QString::fromLatin1(caption);
    c.fIcon = QStringLiteral("palette");
    c.fShortcut = shortcut;
    c.fCheckable = true;
    c.fLacking = Needs(ndNotBusy | ndProject | ndMapView);
    const QString qid = c.fId;
    c.fExecute = [this, qid, flip] {
      if (TMapView* view = CurrentMapView())
        fCommands->SetChecked(qid, flip(*view));
    };
    return fCommands->Register(c);
  };
  toggle("actTerritoryColor", "Accounts", QKeySequence(Qt::Key_F5), [this](TMapView& view) {
    // Only the two modes named here are exchanged. In any other mode the key refreshes the view,
    // leaves the mode alone and ends unmarked.
    TSegmentLayerList& segments = *view.SegmentLayer();
    if (segments.AccountRender() == arSegment)
      segments.SetAccountRender(arTerritory);
    else if (segments.AccountRender() == arTerritory)
      segments.SetAccountRender(arSegment);
    RefreshView();
    return segments.AccountRender() == arTerritory;
  });
  toggle("actToggleRepColor", "Reps", QKeySequence(Qt::Key_F6), [this](TMapView& view) {
    TRepLayer& reps = *view.RepLayer();
    reps.SetTerritoryColor(!reps.TerritoryColor());
    // The view is marked dirty before the paint, so that the paint renders the reps in their new
    // colours instead of reusing the old picture.
    view.SetViewState(msDirty);
    MapPaintBoxPaint();
    return reps.TerritoryColor();
  });
  toggle("actLabelColors", "Labels", QKeySequence(), [this](TMapView& view) {
    // The territory layer decides for all three, so they end up equal even if they differed
    // before: with territory on and district off, one press turns every label colour off.
    const bool value = !view.TerritoryLabelLayer()->TerritoryColor();
    view.TerritoryLabelLayer()->SetTerritoryColor(value);
    view.DistrictLabelLayer()->SetDistrictColor(value);
    view.RegionLabelLayer()->SetRegionColor(value);
    RefreshView();
    return value;
  });
  toggle("actCenterColors", "Centers", QKeySequence(), [this](TMapView& view) {
    // A color type other than gctGeo turns into gctGeo, and the mark is read back from the view.
    view.SetCenterColorType(view.CenterColorType() == gctGeo ? gctUniform : gctGeo);
    RefreshView();
    return view.CenterColorType() == gctGeo;
  });

  // The tab.
  TRibbonPage* page = fRibbon->Tab(QStringLiteral("rtLayers"));
  TRibbonGroup* layers = page->AddGroup(QStringLiteral("Configure & Show Map Layers "));
  const auto action = [this](const char* id) { return fCommands->Action(QString::fromLatin1(id)); };
  // The menus hold the same action objects as the commands, so a mark set in the registry shows in
  // the menu without extra work. The window owns the menus.
  const auto menuOf = [this, action](std::initializer_list<const char*> ids) {
    auto* menu = new QMenu(this);
    for (const char* id : ids)
      menu->addAction(action(id));
    return menu;
  };
  layers->AddLargeButton(
      RegisterMapCommand(QStringLiteral("actMapLayers"), QStringLiteral("Map Layers"), QStringLiteral("stack-2")));
  // Kept in a member because SyncLayerButtons hides the button when the alignment has no point zip
  // codes.
  fShowPointZipsButton = layers->AddSmallButton(action("actShowPointZips"));
  fShowPointZipsButton->setObjectName(QStringLiteral("lbbShowPointZips"));
  layers->AddSmallButton(action("actShowAccounts"));
  layers->AddSplitButton(action("actShowBoundaries"),
                         menuOf({"actShowTerritoryBoundaries", "actShowDistrictBoundaries", "actShowRegionBoundaries"}),
                         false);
  layers->AddSplitButton(action("actShowPeople"),
                         menuOf({"actShowReps", "actShowFirstLineManagers", "actShowSecondLineManagers"}), false);
  for (const char* id : {"actShowRoads", "actShowCities", "actShowStaticLayers", "actShowWorld"})
    layers->AddSmallButton(action(id));
  layers->AddSplitButton(action("actShowCenters"),
                         menuOf({"actShowTerritoryCenters", "actShowDistrictCenters", "actShowRegionCenters"}), false);
  layers->AddSplitButton(
      action("actShowLabels"),
      menuOf({"actShowAccountLabels", "actShowTerritoryLabels", "actShowDistrictLabels", "actShowRegionLabels"}),
      false);
  TRibbonGroup* colors = page->AddGroup(QStringLiteral("Colors"));
  for (const char* id : {"actTerritoryColor", "actToggleRepColor", "actLabelColors", "actCenterColors"})
    colors->AddSmallButton(action(id));
}

// Carries state from the view to the marks, the opposite direction of the switch commands. It has
// to run when another view becomes current or a view changes by other means, or the next click
// would flip a stale mark.
void TMainForm::SyncLayerButtons()
{
  // These two marks come from the preferences, so they are set even when no map view is open.
  fCommands->SetChecked(QStringLiteral("actLockOverrides"), fPreferences->LockOverrides());
  fCommands->SetChecked(QStringLiteral("actKeepPointZipsWithHost"), fPreferences->PointZipFollowsHost());
  // The project is tested first, since the alignment is dereferenced right after. Without a
  // project the button is hidden.
  if (fShowPointZipsButton)
    fShowPointZipsButton->setVisible(fProject && Alignment()->Zipcode().PointZipCount() >= 1);
  const TMapView* view = CurrentMapView();
  // Without a view the layer marks keep their last state.
  if (!view)
    return;
  const TRepLayer* reps = view->RepLayer();
  // A missing rep layer counts as an empty set of roles, which clears the people marks.
  const TRepRoles roles = reps ? reps->ShowRoles() : TRepRoles();
  // Every state is read while this table is built, before the loop sets the first mark, so setting
  // a mark cannot influence a later reading.
  const std::pair<const char*, bool> states[] = {
      {"actShowReps", roles.Contains(rrRep)},
      {"actShowFirstLineManagers", roles.Contains(rrFirstLineManager)},
      {"actShowSecondLineManagers", roles.Contains(rrSecondLineManager)},
      {"actShowPeople", reps && reps->Visible()},
      {"actShowAccounts", view->ShowAccounts()},
      {"actShowCities", view->ShowCities()},
      {"actShowWorld", view->ShowWorld()},
      {"actShowRoads", view->ShowRoads()},
      {"actShowStaticLayers", view->ShowStatic()},
      {"actShowPointZips", view->ZipcodeLayer()->ShowPointZips()},
      {"actShowBoundaries", view->ShowBoundaries()},
      {"actShowDistrictBoundaries", view->ShowDistricts()},
      {"actShowRegionBoundaries", view->ShowRegions()},
      {"actShowTerritoryBoundaries", view->ShowTerritoryBoundary()},
      {"actShowCenters", view->ShowCenters()},
      {"actShowTerritoryCenters", view->ShowTerritoryCenters()},
      {"actShowDistrictCenters", view->ShowDistrictCenters()},
      {"actShowRegionCenters", view->ShowRegionCenters()},
      {"actShowTerritoryLabels", view->TerritoryLabelLayer()->Visible()},
      {"actShowDistrictLabels", view->DistrictLabelLayer()->Visible()},
      {"actShowRegionLabels", view->RegionLabelLayer()->Visible()},
      {"actShowAccountLabels", view->ShowAccountLabels()},
      {"actShowLabels", view->ShowLabels()},
      {"actToggleRepColor", reps && reps->TerritoryColor()},
      {"actTerritoryColor", view->SegmentLayer()->AccountRender() == arTerritory},
      {"actCenterColors", view->CenterColorType() == gctGeo},
      {"actLabelColors", view->TerritoryLabelLayer()->TerritoryColor()},
  };
  for (const auto& [id, state] : states)
    fCommands->SetChecked(QString::fromLatin1(id), state);
}
