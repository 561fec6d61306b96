#pragma once
// The North Carolina counties as an alignment for the clean-up tests: four
// territories in longitude bands (W, C1, C2, E), three customer segments (the first unnamed),
// one account per county in its county's territory, and a command center.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "tests/model/AlignmentZipcodesFixture.h"
#include "tests/model/GridAlignment.h"

class TCleanCounties : public ::testing::Test {
protected:
  static constexpr double kBands[] = {-81.5, -79.5, -77.5};

  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    WriteCountyBaseFile(fDir.path());
    if (HasFatalFailure())
      return;
    TBaseGeography entry;
    entry.SetFileName(fDir.filePath("nc.gbf"));
    fAlignment.LoadBaseGeography(entry);
    ASSERT_EQ(fAlignment.Zipcode().Count(), 100);
    // Segment 0 is the unnamed one of every alignment.
    for (int s = 1; s < 3; ++s)
      fAlignment.Account().Segment().Add(std::make_unique<TSegment>(QString("Segment %1").arg(s)));
    for (const char* id : {"W", "C1", "C2", "E"})
      fTerritories.push_back(AddTerritory(id));
    for (std::int32_t i = 0; i < Zips().Count(); ++i) {
      TZipcode* z = Zips().Zipcode(i);
      std::size_t band = 0;
      while (band < 3 && z->Location().Longitude() >= kBands[band])
        ++band;
      fTerritories[band]->AssignZips(z, false, nullptr, false);
    }
    for (std::int32_t i = 0; i < Zips().Count(); ++i) {
      TZipcode* z = Zips().Zipcode(i);
      AddAccount("A" + z->ID(), z, i % 3, z->Territory());
    }
  }

  TAlignmentZipcodes& Zips() { return fAlignment.Zipcode(); }
  TTerritory* W() const { return fTerritories[0]; }
  TTerritory* C1() const { return fTerritories[1]; }
  TTerritory* C2() const { return fTerritories[2]; }
  TTerritory* E() const { return fTerritories[3]; }

  TTerritory* AddTerritory(const QString& id)
  {
    auto t = std::make_unique<TTerritory>(id, 0, 3);
    TTerritory* raw = t.get();
    fAlignment.Territory().Add(std::move(t), false);
    return raw;
  }

  TAccount* AddAccount(const QString& id, TZipcode* host, std::int32_t segment, TTerritory* territory)
  {
    auto a = std::make_unique<TAccount>(id, 0, 0);
    a->SetSegment(segment == 0 ? QString() : QString("Segment %1").arg(segment));
    return AddAccountTo(fAlignment, std::move(a), host, territory);
  }

  // Moves or unassigns a zip code directly (set-up, not through the
  // command center); its accounts stay where they are.
  static void Move(TZipcode* z, TTerritory* to)
  {
    if (to)
      to->AssignZips(z, false, nullptr, false);
    else if (z->Territory())
      z->Territory()->UnassignZip(z, false);
  }

  // A county of the territory all of whose neighbours are in it too, other
  // than the excluded ones.
  TZipcode* InteriorCounty(TTerritory* t, const std::set<TZipcode*>& excluded = {}) const
  {
    for (TZipcode* z : t->Zipcodes()) {
      if (excluded.count(z))
        continue;
      bool inside = z->Neighbors().Count() > 0;
      for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i) {
        TZipcode* n = z->Neighbors()[i]->Zipcode();
        inside = inside && n->Territory() == t && !excluded.count(n);
      }
      if (inside)
        return z;
    }
    return nullptr;
  }

  // Moves an interior county of C1 into E and unassigns its neighbours: a
  // part of E with no adjacent territory. Null when C1 has none.
  TZipcode* MakeIslandPartOfE()
  {
    TZipcode* z = InteriorCounty(C1());
    if (!z)
      return nullptr;
    Move(z, E());
    for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i)
      Move(z->Neighbors()[i]->Zipcode(), nullptr);
    return z;
  }

  std::vector<TAccount*> AccountsOf(const TZipcode* z) const
  {
    std::vector<TAccount*> v;
    for (const auto& e : z->Accounts().Entries())
      v.push_back(static_cast<TAccount*>(e.fAccount));
    return v;
  }

  std::vector<TZipcode*> AllZips()
  {
    std::vector<TZipcode*> v;
    for (std::int32_t i = 0; i < Zips().Count(); ++i)
      v.push_back(Zips().Zipcode(i));
    return v;
  }
  std::vector<TAccount*> UnassignedAccounts() const
  {
    std::vector<TAccount*> v;
    for (const auto& a : fAlignment.Account().AccountList())
      if (!a->Territory())
        v.push_back(a.get());
    return v;
  }

  QTemporaryDir fDir;
  TSalesForceAlignment fAlignment;
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  std::vector<TTerritory*> fTerritories;
};
