#pragma once
// The grid alignment of the selection and overlay tests, with two account
// segments, point zip codes, and a zoom of 100 pixels per degree over the
// grid.

#include <gtest/gtest.h>

#include <memory>

#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/Segment.h"
#include "tests/model/GridAlignment.h"

class TSelectionModel : public TGridAlignment {
public:
  explicit TSelectionModel(int side = kSide) : TGridAlignment(side), fSide(side)
  {
    // Segments S0 (index 1) and S1 (index 2) after the list's unnamed segment 0,
    // made before any territory counts them.
    for (const char* name : {"S0", "S1"})
      fAlignment.Account().Segment().Add(std::make_unique<TSegment>(QString::fromLatin1(name)));
    // 100 pixels per degree, top-left corner at (-80, 35 + side).
    fZoom.SetZoom(side * 100, side * 100, 35, -80, 35 + side, -80 + side);
  }

  TZipcode* AddPoint(const QString& code, double lon, double lat)
  {
    auto z = std::make_unique<TZipcode>(code, kColumns, 0);
    z->EnsureShape();
    z->Location().SetLongitude(lon);
    z->Location().SetLatitude(lat);
    TZipcode* raw = fAlignment.Zipcode().Add(std::move(z), false);
    fAlignment.Zipcode().Sort();
    return raw;
  }

  TTerritory* AddTerritory(const QString& id, std::initializer_list<TZipcode*> zips)
  {
    TTerritoryZips set;
    for (TZipcode* z : zips)
      set.TryAdd(z);
    return AddTerritoryOf(id, set);
  }

  // An account at its host's location in the named segment (values v0, 1).
  TAccount* AddAccount(const QString& id, TZipcode* host, const QString& segment, double v0 = 1,
                       TTerritory* territory = nullptr)
  {
    auto a = NewAccount(id);
    a->SetSegment(segment);
    return AddAccountAt(std::move(a), host, v0, territory);
  }

  // The pixel of a stored point at the fixture's zoom.
  QPoint Pixel(double lon, double lat) const { return QPoint(fZoom.LongitudeToX(lon), fZoom.LatitudeToY(lat)); }

  int fSide;
  TMapZoom fZoom;
};
