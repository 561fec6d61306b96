#pragma once
// A small alignment for the selection and overlay tests: a grid of
// unit-degree zip codes in the alignment root (cell (r, c) spans longitudes
// -80 + c .. -79 + c and latitudes 35 + r .. 36 + r), with territories,
// districts, regions and accounts added through the model's own lists, and a
// zoom of 100 pixels per degree over the grid.

#include <gtest/gtest.h>

#include <memory>

#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/Segment.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "tests/model/TerritoryGrid.h"

class TSelectionModel {
public:
  static constexpr int kColumns = TTerritoryGrid::kColumns;
  static constexpr int kSide = 6;

  explicit TSelectionModel(int side = kSide) : fSide(side)
  {
    TTerritoryGrid grid(side, side);
    for (auto& z : grid.fZips)
      fAlignment.Zipcode().Add(std::move(z), false);
    fAlignment.Zipcode().Sort();
    // Segments S0 (index 1) and S1 (index 2) after the list's unnamed segment 0,
    // made before any territory counts them.
    for (const char* name : {"S0", "S1"})
      fAlignment.Account().Segment().Add(std::make_unique<TSegment>(QString::fromLatin1(name)));
    // 100 pixels per degree, top-left corner at (-80, 35 + side).
    fZoom.SetZoom(side * 100, side * 100, 35, -80, 35 + side, -80 + side);
  }

  TZipcode* Cell(int r, int c) const { return fAlignment.Zipcode().Zipcode(QString("%1,%2").arg(r).arg(c)); }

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
    auto t = std::make_unique<TTerritory>(id, kColumns, fAlignment.Account().Segment().Count());
    TTerritory* raw = t.get();
    fAlignment.Territory().Add(std::move(t), false);
    TTerritoryZips set;
    for (TZipcode* z : zips)
      set.TryAdd(z);
    raw->AssignZips(set, false);
    return raw;
  }

  // An account at its host's location in the named segment (values v0, 1).
  TAccount* AddAccount(const QString& id, TZipcode* host, const QString& segment, double v0 = 1,
                       TTerritory* territory = nullptr)
  {
    auto a = std::make_unique<TAccount>(id, kColumns, 0);
    a->SetData(0, v0);
    a->SetData(1, 1);
    a->SetSegment(segment);
    a->SetLatitude(host->Location().Latitude());
    a->SetLongitude(host->Location().Longitude());
    TAccount* raw = fAlignment.Account().Add(std::move(a));
    raw->SetHostZip(host);
    if (territory)
      territory->AssignAccounts(raw);
    return raw;
  }

  TDistrict* AddDistrict(const QString& id, std::initializer_list<TTerritory*> territories)
  {
    auto d = std::make_unique<TDistrict>(id);
    TDistrict* raw = d.get();
    fAlignment.District().Add(std::move(d), false);
    for (TTerritory* t : territories)
      t->SetDistrict(raw);
    return raw;
  }

  TRegion* AddRegion(const QString& id, std::initializer_list<TDistrict*> districts)
  {
    auto r = std::make_unique<TRegion>(id);
    TRegion* raw = r.get();
    fAlignment.Region().Add(std::move(r), false);
    for (TDistrict* d : districts)
      d->SetRegion(raw);
    return raw;
  }

  // The pixel of a stored point at the fixture's zoom.
  QPoint Pixel(double lon, double lat) const { return QPoint(fZoom.LongitudeToX(lon), fZoom.LatitudeToY(lat)); }

  int fSide;
  TSalesForceAlignment fAlignment;
  TMapZoom fZoom;
};
