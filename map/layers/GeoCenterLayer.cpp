/*
 * Draws a symbol at the centre of each visible territory, district and region whose level is
 * switched on and whose zoom threshold is reached. Prepare first asks for the centres those levels
 * need, then Draw clears the picture, sets the map box and passes each level to DrawLevel. Both
 * apply the same level and visibility tests, so a change to one belongs in the other too. Marker
 * settings are read through pointers into the alignment's lists, so the alignment must outlive the
 * layer.
 */
#include "map/layers/GeoCenterLayer.h"

#include <QPainter>
#include <cmath>

#include "map/layers/Symbols.h"
#include "map/zoom/MapZoom.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {

// The symbols of one level's visible objects with a centre in the box.
template <class TObject, class TVisible>
void DrawLevel(QPainter& canvas, const TGeoCenter& centers, std::span<TObject* const> objects, TVisible visible,
               bool ownColor, const TGeoBox& box, double left, double top, double ppd)
{
  // Pen and brush are set anew for each level, since the painter is shared and may still hold the
  // last object's colour from the level before.
  canvas.setPen(QPen(LayerColor(centers.StrokeColor()), 1, Qt::SolidLine));
  const QBrush fill(LayerColor(centers.FillColor()));
  canvas.setBrush(fill);
  const int h = TGeoCenterLayer::HalfSize(centers, ppd);
  // The star's offsets, once for the level.
  const QPolygon star = centers.Shape() == csStar ? StarPolygon(0, 0, h) : QPolygon();
  for (TObject* object : objects) {
    if (!visible(object))
      continue;
    const double latitude = object->CenterLatitude();
    const double longitude = object->CenterLongitude();
    // The box test takes longitude first. A latitude-longitude product within 1e-6 of zero also
    // skips the object, so a centre at 0, 0 draws nothing even inside the box.
    if (!box.PointInBox(longitude, latitude) || std::abs(latitude * longitude) <= 1e-6)
      continue;
    if (ownColor)
      canvas.setBrush(QBrush(LayerColor(object->Color())));
    const int x = GeoToPixel(longitude - left, ppd);
    // Latitude grows upwards but picture rows grow downwards, hence the distance from the top
    // edge.
    const int y = GeoToPixel(top - latitude, ppd);
    if (centers.Shape() == csStar)
      DrawSymbolPolygon(canvas, star.translated(x, y));
    else
      DrawCenterSymbol(canvas, centers.Shape(), x, y, h);
  }
}

}  // namespace

// The alignment must not be null, as its lists are dereferenced here.
TGeoCenterLayer::TGeoCenterLayer(TSalesForceAlignment* alignment, TMapZoom* zoom)
  : TMapLayer(zoom, true), fAlignment(alignment), fTerritoryCenters(&alignment->Territory().Centers()),
    fDistrictCenters(&alignment->District().Centers()), fRegionCenters(&alignment->Region().Centers())
{
}

int TGeoCenterLayer::HalfSize(const TGeoCenter& centers, double ppd)
{
  // An empty or reversed zoom range also takes the full size, which keeps the division below from
  // a zero or negative divisor.
  if (ppd >= centers.MaxAt() || centers.MaxAt() <= centers.VisibleAt())
    return centers.MaxSize() / 2;
  // Interpolates the size linearly, then halves and rounds it. With VisibleAt 20, MaxAt 120,
  // MinSize 4 and MaxSize 12, a zoom of 70 is halfway: 0.5 * 8 + 4 = 8, so the half size is 4.
  return int(std::lrint(((ppd - centers.VisibleAt()) / double(centers.MaxAt() - centers.VisibleAt()) *
                             (centers.MaxSize() - centers.MinSize()) +
                         centers.MinSize()) /
                        2));
}

void TGeoCenterLayer::Prepare(TViewState)
{
  if (!Zoom())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  if (fVisible.Contains(cvTerritories) && ppd >= fTerritoryCenters->VisibleAt())
    for (TTerritory* t : fAlignment->Territory().List())
      if (t->Visible())
        t->CenterLatitude();
  if (fVisible.Contains(cvDistricts) && ppd >= fDistrictCenters->VisibleAt())
    for (TDistrict* d : fAlignment->District().List())
      if (d->Visible() != mltNone)
        d->CenterLatitude();
  if (fVisible.Contains(cvRegions) && ppd >= fRegionCenters->VisibleAt())
    for (TRegion* r : fAlignment->Region().List())
      if (r->Visible() != mltNone)
        r->CenterLatitude();
}

void TGeoCenterLayer::Draw(QImage& target, double left, double top)
{
  // Clearing comes before the early return, so a layer without a zoom does not keep its old
  // symbols.
  ClearLayerPicture(target);
  if (!Zoom() || target.isNull())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  SetMapBox(target, left, top, ppd);
  const TGeoBox& box = MapBox();
  QPainter canvas(&target);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const bool ownColor = fColorType == gctGeo;
  if (fVisible.Contains(cvTerritories) && ppd >= fTerritoryCenters->VisibleAt())
    DrawLevel(canvas, *fTerritoryCenters, std::span<TTerritory* const>(fAlignment->Territory().List()),
              [](TTerritory* t) { return t->Visible(); }, ownColor, box, left, top, ppd);
  if (fVisible.Contains(cvDistricts) && ppd >= fDistrictCenters->VisibleAt())
    DrawLevel(canvas, *fDistrictCenters, std::span<TDistrict* const>(fAlignment->District().List()),
              [](TDistrict* d) { return d->Visible() != mltNone; }, ownColor, box, left, top, ppd);
  if (fVisible.Contains(cvRegions) && ppd >= fRegionCenters->VisibleAt())
    DrawLevel(canvas, *fRegionCenters, std::span<TRegion* const>(fAlignment->Region().List()),
              [](TRegion* r) { return r->Visible() != mltNone; }, ownColor, box, left, top, ppd);
}
