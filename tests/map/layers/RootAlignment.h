#pragma once
// An alignment root for the label, centre and personnel layer tests: square
// zip codes, territories over them, districts, regions and people, at a
// zoom of a chosen scale.

#include <QImage>
#include <memory>
#include <vector>

#include "LayerAlignment.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"

class TRootAlignment {
public:
  // A square zip code of side size around (lon, lat).
  TZipcode* AddZip(const QString& code, double lon, double lat, double size)
  {
    auto z = std::make_unique<TZipcode>(code, 0, 0);
    TGeoShape& shape = z->EnsureShape();
    shape.Add(MakeRing(Rect(lon - size / 2, lat - size / 2, lon + size / 2, lat + size / 2), false));
    z->Location() = TGeoPoint(lon, lat);
    return fModel.Zipcode().Add(std::move(z), false);
  }
  // A territory with one data column and two segments.
  TTerritory* AddTerritory(const QString& id, TColor color, const std::vector<TZipcode*>& zips)
  {
    auto owned = std::make_unique<TTerritory>(id, 1, 2);
    TTerritory* t = owned.get();
    fModel.Territory().Add(std::move(owned), false);
    t->SetColor(color);
    TTerritoryZips set;
    for (TZipcode* z : zips)
      set.Add(z);
    if (!zips.empty())
      t->AssignZips(set, false);
    return t;
  }
  TDistrict* AddDistrict(const QString& id, TColor color, const std::vector<TTerritory*>& territories)
  {
    auto owned = std::make_unique<TDistrict>(id);
    TDistrict* d = owned.get();
    fModel.District().Add(std::move(owned), false);
    d->SetColor(color);
    for (TTerritory* t : territories)
      t->SetDistrict(d);
    return d;
  }
  TRegion* AddRegion(const QString& id, TColor color, const std::vector<TDistrict*>& districts)
  {
    auto owned = std::make_unique<TRegion>(id);
    TRegion* r = owned.get();
    fModel.Region().Add(std::move(owned), false);
    r->SetColor(color);
    for (TDistrict* d : districts)
      d->SetRegion(r);
    return r;
  }
  TSalesRep* AddRep(const QString& id, TZipcode* home, double lon, double lat)
  {
    auto owned = std::make_unique<TSalesRep>(id, home);
    owned->SetName(id);
    owned->SetLongitude(lon);
    owned->SetLatitude(lat);
    return fModel.Rep().Add(std::move(owned));
  }

  TSalesForceAlignment fModel;
};

// A zoom of width x height pixels at ppd pixels per degree with its top-left
// corner at (left, top).
inline void SetZoomAt(TMapZoom& zoom, int width, int height, double left, double top, double ppd)
{
  zoom.SetMaxPixelsPerDegree(std::max(zoom.MaxPixelsPerDegree(), ppd * 2));
  zoom.SetZoom(width, height, TGeoPoint(left, top - height / ppd), TGeoPoint(left + width / ppd, top));
}

// Pixels of a colour in a rectangle of a picture.
inline int CountPixels(const QImage& image, const QRect& rect, TColor color)
{
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && PixelColor(image, x, y) == color)
        ++n;
  return n;
}
// Pixels that are not transparent.
inline int CountDrawn(const QImage& image, const QRect& rect)
{
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) != 0)
        ++n;
  return n;
}
