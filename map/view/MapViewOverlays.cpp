#include "map/view/MapView.h"

// The selection highlights and tool overlays of the screen map. Until they
// are drawn here the screen map shows the layers and the legend only.

void TMapView::DrawSelectedShape(QImage&, TColor) {}
void TMapView::DrawSelectedPointZips(QImage&, TColor) {}
void TMapView::DrawSelectedAccounts(QImage&, TColor, bool) {}
void TMapView::DrawDistance(QImage&, TMouseData&) {}
void TMapView::DrawZoomRectangle(QImage&, TMouseData&) {}
void TMapView::DrawQueryPolygon(QImage&, TMouseData&) {}
void TMapView::DrawQueryCircle(QImage&, TMouseData&) {}
void TMapView::DrawTerritorySummary(QImage&, TMouseData&) {}
void TMapView::DrawDistrictSummary(QImage&, TMouseData&) {}
void TMapView::DrawRegionSummary(QImage&, TMouseData&) {}
void TMapView::DrawCaption(const QString&, QImage&, const QPoint&, bool) {}
void TMapView::DrawToolOverlay(QImage&, const TMouseData*, TAppMode) {}
double TMapView::SelectedAccountCount(std::int32_t) const { return 0; }
double TMapView::SelectedZipData(std::int32_t) const { return 0; }
double TMapView::SelectedTerritoryAccounts(std::int32_t) const { return 0; }
double TMapView::SelectedTerritoryData(std::int32_t) const { return 0; }
double TMapView::SelectedDistrictAccounts(std::int32_t) const { return 0; }
double TMapView::SelectedDistrictData(std::int32_t) const { return 0; }
