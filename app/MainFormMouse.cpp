// The map's mouse and touch input: the frame shared by every tool and the
// navigation tools (pan, zoom in and out, distance, touch gestures).
#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "app/MapPaintBox.h"
#include "app/ui/MainStatusBar.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"

namespace {

constexpr TAppMode kClickModifiers{amLockToggle, amHideToggle, amTempRecolor};

}  // namespace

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
  // The map painting of the window, with the pictures of a drag and the
  // brush ring laid over it.
  auto paintMap = std::move(fPaintBox->fOnPaint);
  if (paintMap)
    fPaintBox->fOnPaint = [this, paintMap](QPainter& painter, const QRect& clip) {
      PaintMapInteraction(painter, clip, paintMap);
    };
}

void TMainForm::PaintMapInteraction(QPainter& painter, const QRect& clip,
                                    const std::function<void(QPainter&, const QRect&)>& paintMap)
{
  TMapInteraction& s = *fInteraction;
  const QImage& composed = CurrentMapPicture();
  if (!s.fDrawnMap.isNull() && s.fDrawnMap.size() == fPaintBox->size()) {
    painter.drawImage(clip, s.fDrawnMap, clip);
  } else if (clip != fPaintBox->rect() && !composed.isNull() && composed.size() == fPaintBox->size() &&
             s.fRingOnlyUpdate) {
    // Only the brush ring moved: the composed map is still current.
    painter.drawImage(clip, composed, clip);
  } else {
    paintMap(painter, clip);
  }
  s.fRingOnlyUpdate = false;
  s.fRing.Paint(painter, clip);
}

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
  TMapInteraction& s = *fInteraction;
  if (fAppMode.Contains(amDoubleClick) || !fProject || CurrentViewIndex() < 0 || CurrentViewIndex() >= ViewCount())
    return;
  if (s.fButtonsDown != Qt::NoButton && !(s.fButtonsDown & button))
    return;  // a second button during a gesture
  if (!HasCurrentMapView() || !MapZoom())
    return;
  s.fButtonsDown = button;
  (*fMouseData).SetOriginalClick(QPoint(x, y));
  (*fMouseData).SetCurrentClick(QPoint(x, y));
  s.fPanning = fAppMode.Intersects(kPanModes) && button == Qt::LeftButton;
  if (s.fPanning && !fAppMode.Intersects(kClickModifiers))
    return;  // the drag pans

  const double latitude = MapZoom()->CalcLatitude(y);
  const double longitude = MapZoom()->CalcLongitude(x);
  s.fPressZip = Alignment()->Zipcode().Find(latitude, longitude, 0);
  s.fRadialTerritory.Clear();
  s.fRadialDistrict.Clear();
  s.fRadialRegion.Clear();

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
    if (button == Qt::RightButton) {
      MapZoomAbout(x, y, false);
      (*fMouseData).SetOriginalClick(TMouseData::kUnset);
      MapPaintBoxPaint();
      UpdateZoomLevel();
    }
  } else if (fAppMode.Contains(amZoomOut)) {
    if (button != Qt::MiddleButton) {
      MapZoomAbout(x, y, button == Qt::RightButton);
      MapPaintBoxPaint();
      UpdateZoomLevel();
    }
  } else if (fAppMode.Contains(amTouchAlign)) {
    TouchAlignPress(button, shift, latitude, longitude);
  } else if (fAppMode.Contains(amTouchOptimize)) {
    TouchOptimizePress(latitude, longitude);
  }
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
  MoveBrushRing(QPoint(x, y));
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
      const QPoint o = (*fMouseData).OriginalClick();
      DrawMap(view->GetAdjustedMap(x - o.x(), y - o.y()));
    }
    return;
  }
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
  (void)shift;
  TMapInteraction& s = *fInteraction;
  if (fAppMode.Contains(amDoubleClick))
    return;
  if (s.fButtonsDown != Qt::NoButton && !(s.fButtonsDown & button))
    return;
  (*fMouseData).SetCurrentClick(QPoint(x, y));
  const QPoint o = (*fMouseData).OriginalClick();
  if (!fAppMode.Intersects(kClickModifiers) &&
      (button != Qt::RightButton || (fAppMode.Contains(amTouchAlign) && !RadialTerritory()))) {
    if (fAppMode.Intersects(kPanModes) && s.fPanning) {
      s.fPanning = false;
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
      ClearGesture();
      s.fButtonsDown = Qt::NoButton;
      s.fDrawnMap = QImage();
      return;
    } else if (fAppMode.Contains(amTouchAlign)) {
      TouchAlignRelease();
    } else if (fAppMode.Contains(amTouchOptimize)) {
      TouchOptimizeRelease();
    }
  }
  (*fMouseData).SetOriginalClick(TMouseData::kUnset);
  s.fButtonsDown = Qt::NoButton;
  ClearGesture();
  if (!s.fDrawnMap.isNull()) {
    s.fDrawnMap = QImage();
    MapPaintBoxPaint();
  }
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
    const double ratio = pinch->totalScaleFactor();
    if (pinch->state() == Qt::GestureStarted) {
      s.fGestureOrigin = fPaintBox->mapFromGlobal(pinch->centerPoint().toPoint());
      s.fGestureStartDistance = 1;
    } else if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
      // A gesture that never spread its fingers changes nothing.
      if (s.fGestureStartDistance > 0 && ratio > 0 && pinch->state() == Qt::GestureFinished)
        MapZoom()->ZoomAtPixel(s.fGestureOrigin.x(), s.fGestureOrigin.y(), ratio);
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
      if (zip && zip->Territory() && IsTerritoryMap()) {
        s.fPressZip = zip;
        OpenRadialMenu(Qt::NoModifier, p.x(), p.y());
        s.fPressZip = nullptr;
      }
    }
    event->accept(hold);
  }
}
