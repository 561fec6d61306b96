#pragma once
// A small alignment in memory for the operation tests: a grid of unit-degree
// zip codes (two data columns, rook neighbours) in the alignment root, with
// territories, districts, regions, people and accounts added through the
// model's own lists, and a command center on it that records its events.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "FakeTasks.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "tests/model/TerritoryGrid.h"

struct TAlignmentFixture : ::testing::Test {
  static constexpr int kColumns = TTerritoryGrid::kColumns;
  static constexpr int kSide = 6;

  TSalesForceAlignment fAlignment;
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TEventRecorder fEvents;

  TAlignmentFixture()
  {
    // Cell (r, c) is zip "r,c" with values (1 + index, 2), rook neighbours.
    TTerritoryGrid grid(kSide, kSide);
    TAlignmentZipcodes& zips = fAlignment.Zipcode();
    for (auto& z : grid.fZips)
      zips.Add(std::move(z), false);
    zips.Sort();
    fCenter.SetEvents(&fEvents);
  }

  TZipcode* Cell(int r, int c) const { return fAlignment.Zipcode().Zipcode(QString("%1,%2").arg(r).arg(c)); }

  // A territory of the list holding the cells (by row and column).
  TTerritory* AddTerritory(const QString& id, std::initializer_list<std::pair<int, int>> cells)
  {
    auto t = std::make_unique<TTerritory>(id, kColumns, fAlignment.Account().Segment().Count());
    TTerritory* raw = t.get();
    fAlignment.Territory().Add(std::move(t), false);
    TTerritoryZips zips;
    for (auto [r, c] : cells)
      zips.TryAdd(Cell(r, c));
    raw->AssignZips(zips, false);
    return raw;
  }

  // An account at its host's location with values (v0, 1), in the
  // territory when one is given.
  TAccount* AddAccount(const QString& id, TZipcode* host, double v0, TTerritory* territory = nullptr)
  {
    auto a = std::make_unique<TAccount>(id, kColumns, 0);
    a->SetData(0, v0);
    a->SetData(1, 1);
    a->SetSegmentIndex(0);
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

  TSalesRep* AddRep(const QString& id)
  {
    return fAlignment.Rep().Add(std::make_unique<TSalesRep>(id, nullptr));
  }

  static TTerritoryZips Zips(std::initializer_list<TZipcode*> zips)
  {
    TTerritoryZips s;
    for (TZipcode* z : zips)
      s.TryAdd(z);
    return s;
  }
  static TTerritoryAccounts Accounts(std::initializer_list<TAccount*> accounts)
  {
    TTerritoryAccounts s;
    for (TAccount* a : accounts)
      s.TryAdd(a);
    return s;
  }
  static std::vector<double> Totals(const TTerritory* t) { return {t->GetData(0), t->GetData(1)}; }
};
