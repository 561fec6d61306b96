// The map's mouse and touch input: the frame shared by every tool, the
// navigation tools (pan, zoom in and out, distance, touch gestures) and the
// query tools' gestures with the query windows they open.
#include <QCursor>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "app/MapPaintBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/MainStatusBar.h"
#include "commands/CommandCenter.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "reports/Hierarchy.h"

namespace {

// In these modes a click acts on the element under it. They override the pan tool at the press,
// limit a move to the status text and skip the tool's work at the release.
constexpr TAppMode kClickModifiers{amLockToggle, amHideToggle, amTempRecolor};

}  // namespace

// The window's own fOnPaint must be in place before this runs, because it is wrapped here; a
// painter set afterwards would replace the wrapper and lose the drag pictures and the ring.
void TMainForm::AttachMapInteraction()
{
  if (!fInteraction)
    return;
  fPaintBox->fOnMouseDown = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MapPaintBoxMouseDown(e->button(), e->modifiers(), p.x(), p.y());
  };
  fPaintBox->fOnMouseMove = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MapPaintBoxMouseMove(e->modifiers(), p.x(), p.y());
  };
  fPaintBox->fOnMouseUp = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MapPaintBoxMouseUp(e->button(), e->modifiers(), p.x(), p.y());
  };
  // The second press of a double-click arrives as the double-click: the
  // double-click's work first, then the press, which its query ignores.
  fPaintBox->fOnDblClick = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // Guarded, so that a failure in the query window is reported and the press below still runs.
    if (e->button() == Qt::LeftButton)
      RunGuarded([&] { MapPaintBoxDblClick(p); });
    // If the double-click opened a window, amDoubleClick is still set and the press returns at
    // once. If it hit nothing, the flag is not set and this starts an ordinary gesture.
    MapPaintBoxMouseDown(e->button(), e->modifiers(), p.x(), p.y());
  };
  // The map painting of the window, with the pictures of a drag and the
  // brush ring laid over it.
  auto paintMap = std::move(fPaintBox->fOnPaint);
  // The old painter is captured by value, since the wrapper outlives this function. Without an old
  // painter nothing is installed.
  if (paintMap)
    fPaintBox->fOnPaint = [this, paintMap](QPainter& painter, const QRect& clip) {
      PaintMapInteraction(painter, clip, paintMap);
    };
}

// Chooses one of three sources for the clip: the picture of a running drag, the composed map when
// just the ring moved, or a normal map paint. The first two avoid rendering the map while the
// pointer moves.
void TMainForm::PaintMapInteraction(QPainter& painter, const QRect& clip,
                                    const std::function<void(QPainter&, const QRect&)>& paintMap)
{
  TMapInteraction& s = *fInteraction;
  const QImage& composed = CurrentMapPicture();
  // The size has to match because a picture from before a resize would leave part of the box
  // unpainted: an 800 by 600 picture in a box 1000 wide misses a strip of 200 pixels.
  if (!s.fDrawnMap.isNull() && s.fDrawnMap.size() == fPaintBox->size()) {
    painter.drawImage(clip, s.fDrawnMap, clip);
  } else if (clip != fPaintBox->rect() && !composed.isNull() && composed.size() == fPaintBox->size() &&
             s.fRingOnlyUpdate) {
    // Only the brush ring moved: the composed map is still current.
    painter.drawImage(clip, composed, clip);
  } else {
    paintMap(painter, clip);
  }
  // The flag is good for one paint. Left set, it would let a later partial paint reuse a picture
  // that may be out of date.
  s.fRingOnlyUpdate = false;
  // The ring is painted last, so that it lies over whichever map was drawn, and it never becomes
  // part of the stored pictures.
  s.fRing.Paint(painter, clip);
}

// The picture stays in front of the normal map painting until fDrawnMap is reset, so whoever ends
// a drag has to clear it and paint again.
void TMainForm::DrawMap(const QImage& picture)
{
  fInteraction->fDrawnMap = picture;
  fPaintBox->update();
}

void TMainForm::ClearGesture()
{
  (*fMouseData).Clear();
}

void TMainForm::MapPaintBoxMouseLeave()
{
  fStatus->SetPanelText(0, QString());
  fStatus->SetPanelText(1, QString());
  // Hide returns the area to repaint; it is empty when there is nothing to erase. Only that area
  // is updated, with the flag that lets the paint reuse the composed map.
  const QRect dirty = fInteraction->fRing.Hide();
  if (!dirty.isEmpty()) {
    fInteraction->fRingOnlyUpdate = true;
    fPaintBox->update(dirty);
  }
}

// ---------------------------------------------------------------------------
// Press

void TMainForm::MapPaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
  // Remembers the button and the origin, then hands the press to the first mode that matches. The
  // order of the tests below is therefore the priority of the modes.
  TMapInteraction& s = *fInteraction;
  if (fAppMode.Contains(amDoubleClick) || !fProject || CurrentViewIndex() < 0 || CurrentViewIndex() >= ViewCount())
    return;
  // With the left button held, a right press shares no bit with fButtonsDown and is ignored, so
  // the running gesture keeps its button and origin.
  if (s.fButtonsDown != Qt::NoButton && !(s.fButtonsDown & button))
    return;  // a second button during a gesture
  if (!HasCurrentMapView() || !MapZoom())
    return;
  s.fButtonsDown = button;
  (*fMouseData).SetOriginalClick(QPoint(x, y));
  (*fMouseData).SetCurrentClick(QPoint(x, y));
  // Only the left button pans. With one of the click modifiers active the press goes on to its
  // click handling instead of returning below.
  s.fPanning = fAppMode.Intersects(kPanModes) && button == Qt::LeftButton;
  if (s.fPanning && !fAppMode.Intersects(kClickModifiers))
    return;  // the drag pans

  const double latitude = MapZoom()->CalcLatitude(y);
  const double longitude = MapZoom()->CalcLongitude(x);
  // Searched with no tolerance, unlike the double-click, which allows for the size of a point
  // symbol. The result may be null, and the handlers below use it.
  s.fPressZip = Alignment()->Zipcode().Find(latitude, longitude, 0);
  // Cleared on each press so that the targets of an earlier radial menu do not linger; the release
  // asks RadialTerritory whether a menu was involved.
  s.fRadialTerritory.Clear();
  s.fRadialDistrict.Clear();
  s.fRadialRegion.Clear();

  // The radial menu comes before every tool, but only over a zip code that belongs to a territory.
  // Elsewhere a right press falls through to the mode's own meaning.
  if (button == Qt::RightButton && s.fPressZip && s.fPressZip->Territory()) {
    OpenRadialMenu(shift, x, y);
    return;
  }
  if (fAppMode.Intersects(kRecolorModes)) {
    RecolorClick(shift);
  } else if (fAppMode.Contains(amLockToggle)) {
    ToggleClick(true);
  } else if (fAppMode.Contains(amHideToggle)) {
    ToggleClick(false);
  } else if (fAppMode.Contains(amZoomIn)) {
    // The left button does nothing yet: its zoom waits for the release, when the rectangle is
    // known. The right button zooms the other way at once, and unsetting the origin keeps later
    // moves from drawing a rectangle.
    if (button == Qt::RightButton) {
      MapZoomAbout(x, y, false);
      (*fMouseData).SetOriginalClick(TMouseData::kUnset);
      MapPaintBoxPaint();
      UpdateZoomLevel();
    }
  } else if (fAppMode.Contains(amZoomOut)) {
    // Here the right button reverses the tool's direction, and the middle button is ignored.
    if (button != Qt::MiddleButton) {
      MapZoomAbout(x, y, button == Qt::RightButton);
      MapPaintBoxPaint();
      UpdateZoomLevel();
    }
  } else if (fAppMode.Intersects(kQueryTools)) {
    QueryPress(shift, x, y);
  } else if (fAppMode.Contains(amTouchAlign)) {
    TouchAlignPress(button, shift, latitude, longitude);
  } else if (fAppMode.Contains(amTouchOptimize)) {
    TouchOptimizePress(latitude, longitude);
  }
  // The pressed zip code is meant for the handlers of this press; dropping it keeps later code
  // from using an outdated pointer.
  s.fPressZip = nullptr;
}

// ---------------------------------------------------------------------------
// Move

void TMainForm::MapPaintBoxMouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
  TMapInteraction& s = *fInteraction;
  if (!fProject || CurrentViewIndex() < 0 || CurrentViewIndex() >= ViewCount() || fAppMode.Contains(amDoubleClick))
    return;
  (*fMouseData).SetCurrentClick(QPoint(x, y));
  if (!HasCurrentMapView())
    return;
  // The ring follows each move, with or without a button held, so this comes before the tests that
  // return early.
  MoveBrushRing(QPoint(x, y));
  // A set origin is what marks a gesture in progress; press handlers that finish their work at
  // once unset it.
  const bool gesture = (*fMouseData).OriginalClick() != TMouseData::kUnset;
  if (!fAppMode.Intersects(kBrushTools) && !gesture) {
    UpdateLatLongStatus(x, y);
    return;
  }
  if (fAppMode.Intersects(kClickModifiers)) {
    UpdateLatLongStatus(x, y);
    return;
  }
  TMapView* view = CurrentMapView();
  if (fAppMode.Intersects(kPanModes) && s.fPanning) {
    if (view) {
      // The preview shifts the existing picture by the whole distance from the press. Pressed at
      // (100, 80) with the pointer at (130, 70), the shift is 30 and -10; the release passes the
      // same kind of difference to Pan.
      const QPoint o = (*fMouseData).OriginalClick();
      DrawMap(view->GetAdjustedMap(x - o.x(), y - o.y()));
    }
    return;
  }
  if (fAppMode.Intersects(kQueryTools)) {
    QueryStep(shift, x, y);
    UpdateLatLongStatus(x, y);
    return;
  }
  // Distance and zoom in fall through to the paint below. The touch tools handle their own step,
  // and the remaining modes just update the position text.
  if (!fAppMode.Contains(amDistance) && !fAppMode.Contains(amZoomIn)) {
    if (fAppMode.Contains(amTouchAlign)) {
      TouchAlignStep(shift, x, y);
      UpdateLatLongStatus(x, y);
      UpdateGeographyCount();
    } else if (fAppMode.Contains(amTouchOptimize)) {
      TouchOptimizeStep(x, y);
      UpdateLatLongStatus(x, y);
    } else {
      UpdateLatLongStatus(x, y);
    }
    return;
  }
  // The map composes the measuring line or the zoom rectangle of the gesture.
  if (view && gesture)
    MapPaintBoxPaint();
  UpdateLatLongStatus(x, y);
}

// ---------------------------------------------------------------------------
// Release

void TMainForm::MapPaintBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
  // Finishes the tool's work, then resets the shared gesture state at the end, also for buttons
  // and modes that did no work here.
  TMapInteraction& s = *fInteraction;
  if (fAppMode.Contains(amDoubleClick))
    return;
  if (s.fButtonsDown != Qt::NoButton && !(s.fButtonsDown & button))
    return;
  (*fMouseData).SetCurrentClick(QPoint(x, y));
  const QPoint o = (*fMouseData).OriginalClick();
  // A right release does no tool work, because its action took place at the press. Touch align is
  // the exception, as long as no radial menu has chosen a territory.
  if (!fAppMode.Intersects(kClickModifiers) &&
      (button != Qt::RightButton || (fAppMode.Contains(amTouchAlign) && !RadialTerritory()))) {
    if (fAppMode.Intersects(kPanModes) && s.fPanning) {
      s.fPanning = false;
      // The zoom itself moves only now, by the full offset; until here the drag was just a shifted
      // picture. Clearing that picture lets the real map show.
      if (MapZoom() && o != TMouseData::kUnset)
        MapZoom()->Pan(x - o.x(), y - o.y());
      ClearGesture();
      s.fDrawnMap = QImage();
      MapPaintBoxPaint();
    } else if (fAppMode.Contains(amDistance)) {
      ClearGesture();
      s.fDrawnMap = QImage();
      MapPaintBoxPaint();
    } else if (fAppMode.Contains(amZoomIn)) {
      if (o != TMouseData::kUnset && MapZoom()) {
        // A rectangle without width or height counts as a click. Pressed at (200, 150) and
        // released at (200, 300), it has no width, so the map zooms about the release point
        // instead of fitting an empty area.
        if (o.x() == x || o.y() == y)
          MapZoomAbout(x, y, true);
        else
          MapZoom()->ZoomToPixelRect(fPaintBox->width(), fPaintBox->height(), o.x(), o.y(), x, y);
      }
      ClearGesture();
      s.fDrawnMap = QImage();
      MapPaintBoxPaint();
      UpdateZoomLevel();
    } else if (!IsLevelMap()) {
      // The query and touch tools below work on level maps only, so on another map the gesture is
      // simply dropped.
      ClearGesture();
      s.fButtonsDown = Qt::NoButton;
      s.fDrawnMap = QImage();
      return;
    } else if (fAppMode.Intersects(kQueryTools)) {
      // A window's failure is shown; the release still ends the gesture.
      RunGuarded([&] { QueryRelease(shift); });
    } else if (fAppMode.Contains(amTouchAlign)) {
      TouchAlignRelease();
    } else if (fAppMode.Contains(amTouchOptimize)) {
      TouchOptimizeRelease();
    }
  }
  // A query gesture that ended without a window (Esc, the right button)
  // leaves no highlight behind.
  if (fAppMode.Contains(amActiveQuery))
    DropQuerySelection();
  (*fMouseData).SetOriginalClick(TMouseData::kUnset);
  s.fButtonsDown = Qt::NoButton;
  ClearGesture();
  // Catches a drag picture that none of the branches above removed. The others have already
  // painted, so there is no second paint for them.
  if (!s.fDrawnMap.isNull()) {
    s.fDrawnMap = QImage();
    MapPaintBoxPaint();
  }
}

// ---------------------------------------------------------------------------
// Query gestures

void TMainForm::QueryPress(Qt::KeyboardModifiers shift, int x, int y)
{
  TMapInteraction& s = *fInteraction;
  TMapView* view = CurrentMapView();
  // Without a selection to fill, the press is undone completely, so that the following moves do
  // not count as a gesture.
  if (!IsLevelMap() || !view || !view->Selected()) {
    s.fButtonsDown = Qt::NoButton;
    ClearGesture();
    return;
  }
  TMapSelection& selection = *view->Selected();
  selection.SetClickTerritory(s.fPressZip ? s.fPressZip->Territory() : nullptr);
  selection.SetColor(TMapSelection::kDefaultColor);
  // Set from the press until the query window starts or the selection is dropped. If it is still
  // set at the end of the release, no window was opened and the highlight has to go.
  fAppMode.Include(amActiveQuery);
  // The scope belongs to this gesture: filled from the element under the
  // press with Ctrl, else empty, so an earlier element never limits it.
  selection.ClearScope();
  const TStaticLayer* filter = view->StaticLayer() ? view->StaticLayer()->FilterLayer() : nullptr;
  // Ctrl limits the query to the static element under the press, but just for the lower-level
  // tools on a territory map, whose selection steps accept a filter.
  if (filter && IsTerritoryMap() && fAppMode.Intersects(kLowerLevelQueries) && shift.testFlag(Qt::ControlModifier)) {
    if (const TStaticElement* element =
            filter->ItemAtPoint(MapZoom()->CalcLatitude(y), MapZoom()->CalcLongitude(x))) {
      selection.FillZipsInScope(element->Shape());
      selection.FillAccountsInScope(element->Shape());
    }
  }
  if (view->SegmentLayer())
    selection.SetVisibleSegments(*view->SegmentLayer());
  selection.BeginSelection();
  // Clearing also wipes the origin set by the press handler, so it is set again here. The added
  // click makes the press point the first corner of a lasso.
  ClearGesture();
  TMouseData& gesture = *fMouseData;
  gesture.SetOriginalClick(QPoint(x, y));
  gesture.SetCurrentClick(QPoint(x, y));
  gesture.AddClick(x, y);
}

namespace {

// The selection step of each query tool on a level map, as far as it takes
// no scope: the own-level tools on a territory map, every tool on a
// district or region map.
using TLevelStep = void (TMapSelection::*)(const TMouseData&);
// Lasso and circle each have an entry for the level below the map's own and one for its own level.
// A null entry marks a tool that needs the scope, which QueryStep handles before it consults these
// tables.
struct TLevelSteps {
  TLevelStep fLasso, fOwnLasso, fCircle, fOwnCircle;
};
constexpr TLevelSteps kTerritoryMapSteps{nullptr, &TMapSelection::PolygonSelectedTerritories, nullptr,
                                         &TMapSelection::CircleSelectTerritories};
constexpr TLevelSteps kDistrictMapSteps{&TMapSelection::PolygonSelectTerritories, &TMapSelection::PolygonSelectDistricts,
                                        &TMapSelection::CircleSelectTerritories, &TMapSelection::CircleSelectDistricts};
constexpr TLevelSteps kRegionMapSteps{&TMapSelection::PolygonSelectDistricts, &TMapSelection::PolygonSelectRegions,
                                      &TMapSelection::CircleSelectDistricts, &TMapSelection::CircleSelectRegions};

}  // namespace

void TMainForm::QueryStep(Qt::KeyboardModifiers shift, int x, int y)
{
  TMapView* view = CurrentMapView();
  if (!IsLevelMap() || !view || !view->Selected())
    return;
  TMapSelection& selection = *view->Selected();
  TMouseData& gesture = *fMouseData;
  // The first tool in the order lasso, own-level lasso, circle, own-level
  // circle; the lassos take the pointer as a point, the circles run from the
  // press to the pointer.
  const bool lasso = fAppMode.Contains(amQueryLasso) || fAppMode.Contains(amQueryPolygonTerritory);
  // Lassos win over circles when several modes are set. With only amQueryCircle active, lasso is
  // false and lower is true; with only the own-level circle, both are false.
  const bool lower = fAppMode.Contains(amQueryLasso) || (!lasso && fAppMode.Contains(amQueryCircle));
  if (lasso)
    gesture.AddClick(x, y);
  const TViewKind kind = ViewKindAt(CurrentViewIndex());
  if (kind == vkTerritoryMap && lower) {
    const bool filter = shift.testFlag(Qt::ControlModifier);
    // The alignment scope decides what is caught: accounts alone for asAccounts, otherwise zip
    // codes, together with their accounts when it is asZipsAccounts.
    const TAlignmentScope scope = fCommandCenter->AlignmentScope();
    if (scope == asAccounts)
      (selection.*(lasso ? &TMapSelection::PolygonSelectedAccounts : &TMapSelection::CircleSelectedAccounts))(gesture,
                                                                                                             filter);
    else
      (selection.*(lasso ? &TMapSelection::PolygonSelectedZips : &TMapSelection::CircleSelectedZips))(
          gesture, filter, scope == asZipsAccounts, false);
  } else {
    const TLevelSteps& steps = kind == vkTerritoryMap ? kTerritoryMapSteps
                               : kind == vkDistrictMap ? kDistrictMapSteps
                                                       : kRegionMapSteps;
    // An own-level circle on a district map has lasso and lower both false, so it takes
    // fOwnCircle, which is CircleSelectDistricts. The null entries are not reached, since lower
    // tools on a territory map took the branch above.
    const TLevelStep step = lasso ? (lower ? steps.fLasso : steps.fOwnLasso) : (lower ? steps.fCircle : steps.fOwnCircle);
    (selection.*step)(gesture);
  }
  // The paint composes the map with the gesture overlay and the highlight.
  MapPaintBoxPaint();
}

namespace {

// The window a selection opens, regions first; false for none.
bool QueryWindowOf(const TMapSelection& selection, TQueryWindowKind& kind)
{
  // The highest level with a selection wins, so a selection holding both districts and zip codes
  // opens the district window. When nothing is selected, kind keeps the caller's value.
  if (selection.SelectedRegions().Count() > 0)
    kind = TQueryWindowKind::qwRegions;
  else if (selection.SelectedDistricts().Count() > 0)
    kind = TQueryWindowKind::qwDistricts;
  else if (selection.SelectedTerritories().Count() > 0)
    kind = TQueryWindowKind::qwTerritories;
  else if (selection.SelectedZips().Count() > 0 || !selection.SelectedAccounts().empty())
    kind = TQueryWindowKind::qwZipcodes;
  else
    return false;
  return true;
}

}  // namespace

void TMainForm::QueryRelease(Qt::KeyboardModifiers shift)
{
  TMapView* view = CurrentMapView();
  if (!view || !view->Selected() || (*fMouseData).OriginalClick() == TMouseData::kUnset)
    return;
  TMapSelection& selection = *view->Selected();
  selection.SetColor(TMapSelection::kDefaultColor);
  TQueryWindowKind kind = TQueryWindowKind::qwZipcodes;
  // Holding Shift at the release discards the selection without a window, as does an empty
  // selection.
  if (shift.testFlag(Qt::ShiftModifier) || !QueryWindowOf(selection, kind)) {
    DropQuerySelection();
    return;
  }
  if (kind == TQueryWindowKind::qwZipcodes) {
    // The zip code window is placed at the point of the release, converted from the paint box to
    // the screen; the other windows use the cursor's current position.
    const QPoint screen = fPaintBox->mapToGlobal((*fMouseData).CurrentClick());
    RunQueryWindow(kind, selection, screen, [&selection] { selection.ZipsInScope().Clear(); });
  } else {
    RunQueryWindow(kind, selection, QCursor::pos(), [this] { ClearGesture(); });
  }
}

void TMainForm::RunQueryWindow(TQueryWindowKind kind, TMapSelection& selection, const QPoint& screen,
                               const std::function<void()>& prepare)
{
  // Whatever the window did, once it has closed the gesture and the
  // highlight go.
  struct TAfterWindow {
    // Declared before the freeze, so it is destroyed after it: the map is released first and then
    // painted. The destructor runs on an exception too, and it fetches the view again because the
    // window may have changed which one is current.
    TMainForm& fForm;
    ~TAfterWindow()
    {
      fForm.ClearGesture();
      if (TMapView* view = fForm.CurrentMapView()) {
        if (view->Selected())
          view->Selected()->Clear();
        view->SetViewState(msDirty);
      }
      fForm.MapPaintBoxPaint();
    }
  } after{*this};
  const TMapFrozen frozen(*this);
  prepare();
  // Taken out before the window runs, so that the release handler does not drop the selection a
  // second time afterwards.
  fAppMode.Exclude(amActiveQuery);
  // The frozen map shows the highlight without the gesture while the window
  // runs.
  RenderIntoSnapshot();
  MapPaintBoxPaint();
  // The window works directly on the view's selection, which therefore must not be cleared until
  // this call returns. The callback lets it refresh the map meanwhile.
  ModalWindows().Query(kind, *fCommandCenter, *fProject, selection, fAppMode, [this] { RefreshView(); },
                       *fPreferences, screen);
}

// Ends a query without a window. The view is marked only partially dirty here, whereas a closed
// query window marks it fully dirty.
void TMainForm::DropQuerySelection()
{
  fAppMode.Exclude(amActiveQuery);
  ClearGesture();
  if (TMapView* view = CurrentMapView(); view && view->Selected()) {
    view->Selected()->Clear();
    view->SetViewState(msPartiallyDirty);
  }
  MapPaintBoxPaint();
}

void TMainForm::MapPaintBoxDblClick(const QPoint& point)
{
  TMapView* view = CurrentMapView();
  if (!fAppMode.Intersects(kQueryTools) || !fProject || !view || !view->Selected() || !MapZoom())
    return;
  const TMapZoom& zoom = *MapZoom();
  // A point zip code is hit on its symbol.
  const double ppd = zoom.PixelsPerDegree();
  // Turns the symbol size from pixels into degrees: 8 pixels at 400 pixels per degree give 0.02
  // degrees. A zero scale gives no tolerance instead of a division by zero.
  const double tolerance = ppd > 0 && view->ZipcodeLayer() ? double(view->ZipcodeLayer()->PointZipSize()) / ppd : 0;
  TZipcode* zip = Alignment()->Zipcode().Find(zoom.CalcLatitude(point.y()), zoom.CalcLongitude(point.x()), tolerance);
  TTerritory* territory = zip ? zip->Territory() : nullptr;
  TDistrict* district = territory ? reports::TerritoryDistrict(territory) : nullptr;
  TRegion* region = territory ? reports::TerritoryRegion(territory) : nullptr;
  const int level = DoubleClickLevel(ViewKindOf(*view), fAppMode);
  // The levels run from 0 for a zip code to 3 for a region. If the element of the wanted level is
  // missing, as with level 2 over a zip code without a territory, the method returns before any
  // state has changed.
  if ((level == 0 && !zip) || (level == 1 && !territory) || (level == 2 && !district) || (level == 3 && !region))
    return;

  fAppMode.Include(amDoubleClick);
  TMouseData& gesture = *fMouseData;
  ClearGesture();
  gesture.SetOriginalClick(point);
  gesture.SetCurrentClick(point);
  gesture.AddClick(point);
  TMapSelection& selection = *view->Selected();
  selection.SetColor(TMapSelection::kDefaultColor);
  // The mouse counts again only once the events queued behind the
  // double-click (its release) have gone by, whatever the window did.
  struct TEndLater {
    // The form is also the context of the queued call, so Qt drops the call if the form is
    // destroyed first.
    TMainForm* fForm;
    ~TEndLater() { QMetaObject::invokeMethod(fForm, &TMainForm::DoubleClickEndMessage, Qt::QueuedConnection); }
  } endLater{this};
  // Indexed by the level, so the order has to stay zip code, territory, district, region.
  const TQueryWindowKind kinds[] = {TQueryWindowKind::qwZipcodes, TQueryWindowKind::qwTerritories,
                                    TQueryWindowKind::qwDistricts, TQueryWindowKind::qwRegions};
  // The selection is filled in the prepare step, which RunQueryWindow runs after freezing the map
  // and before taking the snapshot, so the snapshot already shows the highlight.
  RunQueryWindow(kinds[level], selection, QCursor::pos(), [&] {
    switch (level) {
    case 0:
      if (view->SegmentLayer())
        selection.SetVisibleSegments(*view->SegmentLayer());
      // Accounts are included unless the alignment works on zip codes alone.
      selection.SelectSingleZip(zip, fCommandCenter->AlignmentScope() != asZips);
      break;
    case 1:
      selection.SelectSingleTerritory(territory);
      break;
    case 2:
      selection.SelectSingleDistrict(district);
      break;
    default:
      selection.SelectSingleRegion(region);
      break;
    }
    ClearGesture();
  });
}

void TMainForm::DoubleClickEndMessage()
{
  // Until this message arrives, presses, moves and releases return early, which swallows the
  // release that belongs to the double-click.
  fAppMode.Exclude(amDoubleClick);
}

// ---------------------------------------------------------------------------
// Touch gestures

void TMainForm::MapPaintBoxGesture(QGestureEvent* event)
{
  TMapInteraction& s = *fInteraction;
  TMapView* view = CurrentMapView();
  if (!view || !MapZoom())
    return;
  if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
    // The factor is counted from the start of the pinch, not from the last event. The zoom stays
    // unchanged until the end, so a final 1.5 is applied once and the preview steps do not add up.
    const double ratio = pinch->totalScaleFactor();
    if (pinch->state() == Qt::GestureStarted) {
      // The center is fixed at the start, so the preview and the final zoom share one anchor even
      // if the fingers drift.
      s.fGestureOrigin = fPaintBox->mapFromGlobal(pinch->centerPoint().toPoint());
      s.fGestureStartDistance = 1;
    } else if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
      // A gesture that never spread its fingers changes nothing.
      if (s.fGestureStartDistance > 0 && ratio > 0 && pinch->state() == Qt::GestureFinished)
        MapZoom()->ZoomAtPixel(s.fGestureOrigin.x(), s.fGestureOrigin.y(), ratio);
      // Finished and cancelled both remove the preview; after a cancel the map returns to its old
      // zoom, because ZoomAtPixel was not called.
      s.fDrawnMap = QImage();
      MapPaintBoxPaint();
      UpdateZoomLevel();
    } else if (ratio > 0) {
      DrawMap(view->GetZoomedMap(s.fGestureOrigin.x(), s.fGestureOrigin.y(), ratio));
    }
    event->accept(pinch);
  }
  if (auto* pan = static_cast<QPanGesture*>(event->gesture(Qt::PanGesture))) {
    const QPointF offset = pan->offset();
    if (pan->state() == Qt::GestureStarted) {
      s.fPanning = true;
    } else if (pan->state() == Qt::GestureFinished || pan->state() == Qt::GestureCanceled) {
      s.fPanning = false;
      // A cancelled pan drops the preview without moving the map; a finished one applies the total
      // offset once.
      if (pan->state() == Qt::GestureFinished)
        MapZoom()->Pan(qRound(offset.x()), qRound(offset.y()));
      s.fDrawnMap = QImage();
      MapPaintBoxPaint();
    } else {
      DrawMap(view->GetAdjustedMap(qRound(offset.x()), qRound(offset.y())));
    }
    event->accept(pan);
  }
  if (auto* hold = static_cast<QTapAndHoldGesture*>(event->gesture(Qt::TapAndHoldGesture))) {
    if (hold->state() == Qt::GestureFinished) {
      const QPoint p = fPaintBox->mapFromGlobal(hold->position().toPoint());
      TZipcode* zip = Alignment()->Zipcode().Find(MapZoom()->CalcLatitude(p.y()), MapZoom()->CalcLongitude(p.x()), 0);
      // A long touch stands in for the right press and opens the same menu, here on a territory
      // map only. The pressed zip code is lent to the menu and taken back afterwards.
      if (zip && zip->Territory() && IsTerritoryMap()) {
        s.fPressZip = zip;
        OpenRadialMenu(Qt::NoModifier, p.x(), p.y());
        s.fPressZip = nullptr;
      }
    }
    event->accept(hold);
  }
}
