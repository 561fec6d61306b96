#pragma once
// The grid alignment of the operation tests, with people, and a command
// center on it that records its events.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "FakeTasks.h"
#include "commands/CommandCenter.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "tests/model/GridAlignment.h"

struct TAlignmentFixture : ::testing::Test, TGridAlignment {
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TEventRecorder fEvents;

  TAlignmentFixture() { fCenter.SetEvents(&fEvents); }

  // A territory of the list holding the cells (by row and column).
  TTerritory* AddTerritory(const QString& id, std::initializer_list<std::pair<int, int>> cells)
  {
    TTerritoryZips zips;
    for (auto [r, c] : cells)
      zips.TryAdd(Cell(r, c));
    return AddTerritoryOf(id, zips);
  }

  // An account at its host's location in segment 0 with values (v0, 1), in
  // the territory when one is given.
  TAccount* AddAccount(const QString& id, TZipcode* host, double v0, TTerritory* territory = nullptr)
  {
    auto a = NewAccount(id);
    a->SetSegmentIndex(0);
    return AddAccountAt(std::move(a), host, v0, territory);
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
