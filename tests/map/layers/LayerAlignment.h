#pragma once
// A small alignment for the alignment-layer tests: zip codes built from
// rings in stored coordinates, territories over them, and the colour hooks a
// map view would give.

#include <QHash>
#include <QImage>
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/AlignmentLists.h"
#include "map/layers/ZipcodeLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

using TRing = std::vector<std::pair<double, double>>;  // (longitude, latitude)

inline std::unique_ptr<TGeoPart> MakeRing(const TRing& ring, bool hole)
{
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [x, y] : ring)
    part->AddPoint(x, y);
  if (ring.front() != ring.back())
    part->AddPoint(ring.front().first, ring.front().second);
  part->SetIsHole(hole);
  return part;
}

inline TRing Rect(double x0, double y0, double x1, double y1)
{
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

class TLayerAlignment {
public:
  TLayerAlignment()
  {
    fLists.fZipcodes = &fZips;
    fLists.fTerritoryList = &fTerritoryList;
    fLists.fDistrictList = &fDistrictList;
    fLists.fRegionList = &fRegionList;
  }

  // A zip code of outer rings and holes, labelled at its first ring's centre.
  TZipcode* AddZip(const QString& code, const std::vector<TRing>& rings, const std::vector<TRing>& holes = {})
  {
    auto z = std::make_unique<TZipcode>(code, 0, 0);
    TGeoShape& shape = z->EnsureShape();
    for (const TRing& r : rings)
      shape.Add(MakeRing(r, false));
    for (const TRing& r : holes)
      shape.Add(MakeRing(r, true));
    if (shape.Count())
      z->Location() = shape.Part(0).Box().Center();
    return fZips.Add(std::move(z), false);
  }
  // A point zip code.
  TZipcode* AddPoint(const QString& code, double lon, double lat)
  {
    auto z = std::make_unique<TZipcode>(code, 0, 0);
    z->EnsureShape();
    z->Location() = TGeoPoint(lon, lat);
    return fZips.Add(std::move(z), false);
  }
  TTerritory* AddTerritory(const QString& id, TColor color, const std::vector<TZipcode*>& zips)
  {
    auto owned = std::make_unique<TTerritory>(id, 0, 0);
    TTerritory* t = owned.get();
    fTerritoryList.Add(std::move(owned), false);
    fTerritoryColor[t] = color;
    TTerritoryZips set;
    for (TZipcode* z : zips)
      set.Add(z);
    t->AssignZips(set, false);
    return t;
  }

  // The hooks: a zip code takes its territory's colour, an unassigned one its own.
  void Hook(TZipcodeLayer& layer)
  {
    layer.SetOnGetZipcodeColor([this](TZipcode* z) {
      if (fZipColor.contains(z))
        return fZipColor.value(z);
      return z->Territory() ? fTerritoryColor.value(z->Territory()) : fUnassigned;
    });
    layer.SetOnGetZipcodeTextColor([this](TZipcode*) { return fTextColor; });
    layer.SetOnGetTerritoryColor([this](TTerritory* t) { return fTerritoryColor.value(t); });
  }

  // A district over territories; a region over districts.
  TDistrict* AddDistrict(const QString& id, TColor color, const std::vector<TTerritory*>& territories)
  {
    auto owned = std::make_unique<TDistrict>(id);
    TDistrict* d = owned.get();
    fDistrictList.Add(std::move(owned), false);
    d->SetColor(color);
    for (TTerritory* t : territories)
      t->SetDistrict(d);
    return d;
  }
  TRegion* AddRegion(const QString& id, const std::vector<TDistrict*>& districts)
  {
    auto owned = std::make_unique<TRegion>(id);
    TRegion* r = owned.get();
    fRegionList.Add(std::move(owned), false);
    for (TDistrict* d : districts)
      d->SetRegion(r);
    return r;
  }
  const std::vector<TTerritory*>& Territories() const { return fTerritoryList.List(); }

  // Declared before the lists: the territories hold the zip codes.
  TAlignmentZipcodes fZips;
  TRegionList fRegionList;
  TDistrictList fDistrictList;
  TTerritoryList fTerritoryList;
  TAlignmentLists fLists;
  QHash<const TTerritory*, TColor> fTerritoryColor;
  QHash<const TZipcode*, TColor> fZipColor;
  TColor fUnassigned = RGBColor(200, 200, 200);
  TColor fTextColor = RGBColor(0, 0, 0);
};

// The stored colour of a picture pixel; transparent reads as clNone.
inline TColor PixelColor(const QImage& image, int x, int y)
{
  const QRgb p = image.pixel(x, y);
  if (qAlpha(p) == 0)
    return clNone;
  return RGBColor(qRed(p), qGreen(p), qBlue(p));
}
