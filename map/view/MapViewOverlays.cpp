#include <QPainter>
#include <QPolygon>

#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapOverlays.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"

// The selection highlights and tool overlays of the screen map, drawn
// through the overlay routines with this view's zoom, fonts and selection.

namespace {

bool GestureGiven(const TMouseData& mouseData)
{
  return mouseData.OriginalClick() != TMouseData::kUnset;
}

} // namespace

void TMapView::DrawSelectedShape(QImage& bitmap, TColor color)
{
  if (fSelected && fMapZoom)
    ::DrawSelectedShape(bitmap, fSelected->SelectedShape(), *fMapZoom, color, PolygonPoints(0));
}

void TMapView::DrawSelectedPointZips(QImage& bitmap, TColor color)
{
  if (fSelected && fMapZoom)
    ::DrawSelectedPointZips(bitmap, fSelected->SelectedZips(), *fMapZoom, color, fZipcodeLayer->ShowPointZipsAt(),
                            fZipcodeLayer->PointZipSize());
}

void TMapView::DrawSelectedAccounts(QImage& bitmap, TColor color, bool outline)
{
  // The symbol of each segment comes from its account layer.
  if (fSelected && fMapZoom)
    ::DrawSelectedAccounts(bitmap, fSelected->SelectedAccounts(), *fMapZoom, color, outline, {});
}

void TMapView::DrawHighlights(QPainter& painter, int step)
{
  if (!fSelected || !fMapZoom)
    return;
  switch (step) {
  case 0:
    if (fSelected->SelectedShape().Count() > 0)
      ::DrawSelectedShape(painter, fSelected->SelectedShape(), *fMapZoom, fSelected->Color(), PolygonPoints(0));
    if (fSelected->SelectedZips().Count() > 0 && GetShowPointZips())
      ::DrawSelectedPointZips(painter, fSelected->SelectedZips(), *fMapZoom, fSelected->Color(),
                              fZipcodeLayer->ShowPointZipsAt(), fZipcodeLayer->PointZipSize());
    break;
  case 1:
    if (!fSelected->SelectedAccounts().empty())
      ::DrawSelectedAccounts(painter, fSelected->SelectedAccounts(), *fMapZoom, kSelectionRed, true, {});
    break;
  }
}

void TMapView::DrawDistance(QImage& bitmap, TMouseData& mouseData)
{
  if (!GestureGiven(mouseData) || !fMapZoom || !fAlignment)
    return;
  const QPoint o = mouseData.OriginalClick();
  const QPoint c = mouseData.CurrentClick() == TMouseData::kUnset ? o : mouseData.CurrentClick();
  QString id, nameO, nameC, territory;
  ItemAtPoint(o.x(), o.y(), id, nameO, territory, true);
  ItemAtPoint(c.x(), c.y(), id, nameC, territory, true);
  ::DrawDistance(bitmap, o, c, nameO, nameC, *fMapZoom, fAlignment->Zipcode().Miles(), OverlayFont(fFontName, fFontSize));
}

void TMapView::DrawZoomRectangle(QImage& bitmap, TMouseData& mouseData)
{
  if (!GestureGiven(mouseData) || !fMapZoom)
    return;
  const QPoint o = mouseData.OriginalClick();
  const QPoint c = mouseData.CurrentClick() == TMouseData::kUnset ? o : mouseData.CurrentClick();
  ::DrawZoomRectangle(bitmap, o, c, *fMapZoom, fAlignment && fAlignment->Zipcode().Miles(),
                      OverlayFont(fFontName, fFontSize));
}

void TMapView::DrawQueryPolygon(QImage& bitmap, TMouseData& mouseData)
{
  if (!GestureGiven(mouseData) || mouseData.ClickCount() == 0)
    return;
  QPolygon points;
  points.reserve(mouseData.ClickCount());
  for (int i = 0; i < mouseData.ClickCount(); ++i)
    points << mouseData.Click(i).Point();
  ::DrawQueryPolygon(bitmap, points);
}

void TMapView::DrawQueryCircle(QImage& bitmap, TMouseData& mouseData)
{
  if (!GestureGiven(mouseData) || mouseData.ClickCount() == 0 || !fMapZoom)
    return;
  const QPoint o = mouseData.OriginalClick();
  const QPoint c = mouseData.CurrentClick() == TMouseData::kUnset ? o : mouseData.CurrentClick();
  const TPixelBox box = ::DrawQueryCircle(bitmap, o, c, *fMapZoom, fAlignment && fAlignment->Zipcode().Miles(),
                                          OverlayFont(fFontName, fFontSize));
  // The summary is centred in the circle.
  mouseData.Minimum() = TMousePoint(box.fMinimum.x(), box.fMinimum.y());
  mouseData.Maximum() = TMousePoint(box.fMaximum.x(), box.fMaximum.y());
}

// The summaries read the fonts and lines of the level's label layer; a view
// without one draws none.
void TMapView::DrawTerritorySummary(QImage&, TMouseData&) {}
void TMapView::DrawDistrictSummary(QImage&, TMouseData&) {}
void TMapView::DrawRegionSummary(QImage&, TMouseData&) {}

void TMapView::DrawCaption(const QString& text, QImage& bitmap, const QPoint& point, bool above)
{
  ::DrawCaption(text, bitmap, point, above, OverlayFont(fFontName, fFontSize));
}

void TMapView::DrawToolOverlay(QImage& bitmap, const TMouseData* mouseData, TAppMode appMode)
{
  if (!mouseData)
    return;
  // The circle overlay sets the gesture's bounds to its box.
  TMouseData& gesture = const_cast<TMouseData&>(*mouseData);
  if (appMode.Contains(amDistance)) {
    DrawDistance(bitmap, gesture);
    return;
  }
  if (appMode.Contains(amZoomIn)) {
    DrawZoomRectangle(bitmap, gesture);
    return;
  }
  if (appMode.Contains(amDoubleClick))
    return;
  if (appMode.Contains(amQueryLasso) || appMode.Contains(amQueryPolygonTerritory))
    DrawQueryPolygon(bitmap, gesture);
  else if (appMode.Contains(amQueryCircle) || appMode.Contains(amQueryCircleTerritory))
    DrawQueryCircle(bitmap, gesture);
  if (!fSelected)
    return;
  const bool items = fSelected->SelectedZips().Count() + std::int32_t(fSelected->SelectedAccounts().size()) > 0;
  if (appMode.Contains(amQueryLasso) || appMode.Contains(amQueryCircle)) {
    if (fSelected->SelectedDistricts().Count() > 0)
      DrawRegionSummary(bitmap, gesture);
    else if (fSelected->SelectedTerritories().Count() > 0)
      DrawDistrictSummary(bitmap, gesture);
    else if (items)
      DrawTerritorySummary(bitmap, gesture);
  } else if (appMode.Contains(amQueryPolygonTerritory) || appMode.Contains(amQueryCircleTerritory)) {
    if (fSelected->SelectedRegions().Count() > 0)
      DrawRegionSummary(bitmap, gesture);
    else if (fSelected->SelectedDistricts().Count() > 0)
      DrawDistrictSummary(bitmap, gesture);
    else if (fSelected->SelectedTerritories().Count() > 0 || items)
      DrawTerritorySummary(bitmap, gesture);
  }
}

double TMapView::SelectedAccountCount(std::int32_t index) const
{
  return fSelected ? ::SelectedAccountCount(*fSelected, index) : 0;
}
double TMapView::SelectedZipData(std::int32_t column) const
{
  return fSelected ? ::SelectedZipData(*fSelected, column) : 0;
}
double TMapView::SelectedTerritoryAccounts(std::int32_t index) const
{
  return fSelected ? ::SelectedTerritoryAccounts(*fSelected, index) : 0;
}
double TMapView::SelectedTerritoryData(std::int32_t column) const
{
  return fSelected ? ::SelectedTerritoryData(*fSelected, column) : 0;
}
double TMapView::SelectedDistrictAccounts(std::int32_t index) const
{
  return fSelected ? ::SelectedDistrictAccounts(*fSelected, index) : 0;
}
double TMapView::SelectedDistrictData(std::int32_t column) const
{
  return fSelected ? ::SelectedDistrictData(*fSelected, column) : 0;
}
