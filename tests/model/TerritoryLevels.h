/*
 * Gives the abstract district and region classes just enough body to be created in tests. The
 * figures are fixed at zero and the states at mltNone, and setting a state does nothing. Only the
 * district keeps a record: which territories have joined and how often its centre was invalidated.
 */
#pragma once
// A district and a region for the territory tests: they record what the
// territories tell them.

#include <vector>

#include "model/CustomDistrict.h"
#include "model/CustomRegion.h"
#include "model/Territory.h"

class TTestRegion : public TCustomRegion {
public:
  using TCustomRegion::TCustomRegion;
  double GetData(std::int32_t) const override { return 0; }
  std::int32_t GetSegmentCount(std::int32_t) const override { return 0; }
  std::int32_t TotalAccounts() const override { return 0; }
  void CreateShape() override {}

protected:
  TManagementLevelToggleState GetLocked() const override { return mltNone; }
  TGeoShape* GetShape() override { return ShapeField(); }
  TManagementLevelToggleState GetVisible() const override { return mltNone; }
  void DoSetLocked(TManagementLevelToggleState) override {}
  void DoSetVisible(TManagementLevelToggleState) override {}
};

class TTestDistrict : public TCustomDistrict {
public:
  using TCustomDistrict::TCustomDistrict;
  double GetData(std::int32_t) const override { return 0; }
  std::int32_t GetSegmentCount(std::int32_t) const override { return 0; }
  std::int32_t TotalAccounts() const override { return 0; }
  // A territory that joins twice is listed once, so a single TerritoryLeft removes it again. The
  // pointers are not owned.
  void TerritoryJoined(TTerritory& t) override
  {
    for (TTerritory* x : fTerritories)
      if (x == &t)
        return;
    fTerritories.push_back(&t);
  }
  void TerritoryLeft(TTerritory& t) override { std::erase(fTerritories, &t); }
  void InvalidateCenter() override { ++fCenterInvalidations; }

  std::vector<TTerritory*> fTerritories;
  // Only counts up, so a test compares it with the value before the step it checks.
  int fCenterInvalidations = 0;

protected:
  TManagementLevelToggleState GetLocked() const override { return mltNone; }
  void DoSetLocked(TManagementLevelToggleState) override {}
  void DoSetVisible(TManagementLevelToggleState) override {}
  TManagementLevelToggleState GetVisible() const override { return mltNone; }
  TGeoShape* GetShape() override { return ShapeField(); }
};
