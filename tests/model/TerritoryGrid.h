#pragma once
// A small synthetic geography for the territory tests: a grid of unit-degree
// squares (clockwise rings, rook neighbours both ways), optional point units
// and accounts, each with numeric values.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "model/Account.h"
#include "model/Territory.h"
#include "model/Zipcode.h"

class TTerritoryGrid {
public:
  static constexpr int kColumns = 2;  // data columns

  // rows x cols squares; cell (r, c) has code "r,c" and values (1 + index, 2).
  TTerritoryGrid(int rows, int cols, double west = -80, double south = 35) : fRows(rows), fCols(cols)
  {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        auto z = std::make_unique<TZipcode>(QString("%1,%2").arg(r).arg(c), kColumns, 0);
        const double x = west + c, y = south + r;
        auto part = std::make_unique<TGeoPart>();
        part->AddPoint(x, y);
        part->AddPoint(x, y + 1);
        part->AddPoint(x + 1, y + 1);
        part->AddPoint(x + 1, y);
        part->AddPoint(x, y);
        z->EnsureShape().Add(std::move(part));
        z->Location().SetLongitude(x + 0.5);
        z->Location().SetLatitude(y + 0.5);
        z->SetNumbericData(0, 1 + r * cols + c);
        z->SetNumbericData(1, 2);
        fZips.push_back(std::move(z));
      }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        TZipcode* z = Cell(r, c);
        if (r > 0)
          z->Neighbors().Add(Cell(r - 1, c), 5);
        if (c > 0)
          z->Neighbors().Add(Cell(r, c - 1), 5);
        if (c + 1 < cols)
          z->Neighbors().Add(Cell(r, c + 1), 5);
        if (r + 1 < rows)
          z->Neighbors().Add(Cell(r + 1, c), 5);
      }
  }

  TZipcode* Cell(int r, int c) const { return fZips[std::size_t(r * fCols + c)].get(); }
  std::vector<TZipcode*> All() const
  {
    std::vector<TZipcode*> v;
    for (const auto& z : fZips)
      v.push_back(z.get());
    return v;
  }

  // A point unit at the location (an empty shape), values (v, 0).
  TZipcode* AddPoint(const QString& code, double lon, double lat, double v)
  {
    auto z = std::make_unique<TZipcode>(code, kColumns, 0);
    z->EnsureShape();
    z->Location().SetLongitude(lon);
    z->Location().SetLatitude(lat);
    z->SetNumbericData(0, v);
    fZips.push_back(std::move(z));
    return fZips.back().get();
  }

  // An account hosted by the zip code at its location, in the segment.
  TAccount* AddAccount(const QString& id, TZipcode* host, std::int32_t segment, double v0, double v1 = 0)
  {
    auto a = std::make_unique<TAccount>(id, kColumns, 0);
    a->SetData(0, v0);
    a->SetData(1, v1);
    a->SetSegmentIndex(segment);
    if (host) {
      a->SetLatitude(host->Location().Latitude());
      a->SetLongitude(host->Location().Longitude());
      a->SetHostZip(host);
    }
    fAccounts.push_back(std::move(a));
    return fAccounts.back().get();
  }

  int fRows, fCols;
  std::vector<std::unique_ptr<TZipcode>> fZips;
  std::vector<std::unique_ptr<TAccount>> fAccounts;
};

inline TTerritoryZips ZipSet(std::initializer_list<TZipcode*> zips)
{
  TTerritoryZips s;
  for (TZipcode* z : zips)
    s.Add(z);
  return s;
}

// Totals, counts and membership recomputed from scratch.
inline void ExpectTerritoryConsistent(const TTerritory& t, std::int32_t segments)
{
  std::vector<double> data(std::size_t(t.DataCount()), 0.0);
  for (TZipcode* z : t.Zipcodes()) {
    EXPECT_EQ(z->Territory(), &t) << z->ID().toStdString();
    for (std::int32_t i = 0; i < t.DataCount(); ++i)
      data[std::size_t(i)] += z->GetNumbericData(i);
  }
  std::vector<std::int32_t> counts(std::size_t(segments), 0);
  for (TAccount* a : t.Accounts()) {
    EXPECT_EQ(a->Territory(), &t) << a->ID().toStdString();
    for (std::int32_t i = 0; i < t.DataCount(); ++i)
      data[std::size_t(i)] += a->GetData(i);
    ++counts[std::size_t(a->SegmentIndex())];
  }
  for (std::int32_t i = 0; i < t.DataCount(); ++i)
    EXPECT_NEAR(t.GetData(i), data[std::size_t(i)], 1e-9 * (1 + std::fabs(data[std::size_t(i)]))) << "column " << i;
  EXPECT_EQ(t.SegmentCounts(), counts);
}
