#pragma once
#include <cstdint>

#include "model/Territory.h"
#include "model/ZipcodeSet.h"

class TDistrict;
class TRegion;

// The state of the touch-align brush: its size and the targets and items of
// the stroke under way. The command center reads and fills it during a
// stroke; the brush object of the map views builds on it (and keeps the
// pixel radius across runs). The sets hold the alignment's items, never own
// them.
class TTouchAlignState {
public:
  TTouchAlignState() = default;
  virtual ~TTouchAlignState() = default;
  TTouchAlignState(const TTouchAlignState&) = delete;
  TTouchAlignState& operator=(const TTouchAlignState&) = delete;

  // The stroke's territory on a territory map (target of the paint; for an
  // erase the territory under the press point, or none).
  TTerritory* Territory() const { return fTerritory; }
  void SetTerritory(TTerritory* value) { fTerritory = value; }
  // Target district on a district map; the pressed territory's district on a
  // region map.
  TDistrict* District() const { return fDistrict; }
  void SetDistrict(TDistrict* value) { fDistrict = value; }
  // Target region on a region map.
  TRegion* Region() const { return fRegion; }
  void SetRegion(TRegion* value) { fRegion = value; }

  // The zip codes a constrained stroke may take; empty: no constraint.
  TZipcodeSet& ZipsInScope() { return fInScope; }
  const TZipcodeSet& ZipsInScope() const { return fInScope; }
  // The zip codes under the brush at the current step.
  TTerritoryZips& SelectedZips() { return fSelectedZips; }
  const TTerritoryZips& SelectedZips() const { return fSelectedZips; }
  // The accounts moved at the current step.
  TTerritoryAccounts& SelectedAccounts() { return fSelectedAccounts; }
  const TTerritoryAccounts& SelectedAccounts() const { return fSelectedAccounts; }
  // Territories taken by a stroke on a district map.
  TSimpleTerritoryList& SelectedTerritories() { return fSelectedTerritories; }
  const TSimpleTerritoryList& SelectedTerritories() const { return fSelectedTerritories; }

  // Brush size: pixels (the map's setting; a brush that keeps it across
  // runs overrides the setter) and degrees (from the scale).
  std::int32_t PixelRadius() const { return fPixelRadius; }
  virtual void SetPixelRadius(std::int32_t value) { fPixelRadius = value; }
  double DegreeRadius() const { return fDegreeRadius; }
  void SetDegreeRadius(double value) { fDegreeRadius = value; }

  // The stroke takes only unassigned items.
  bool OnlyUnassigned() const { return fOnlyUnassigned; }
  void SetOnlyUnassigned(bool value) { fOnlyUnassigned = value; }
  // Accounts move with their zip codes.
  bool IncludeAccount() const { return fIncludeAccounts; }
  void SetIncludeAccount(bool value) { fIncludeAccounts = value; }
  // The stroke unassigns instead of assigning (right button).
  bool Erase() const { return fErase; }
  void SetErase(bool value) { fErase = value; }
  // A stroke is under way.
  bool InProgress() const { return fInProgress; }
  void SetInProgress(bool value) { fInProgress = value; }

private:
  TTerritory* fTerritory = nullptr;
  TZipcodeSet fInScope;
  TTerritoryZips fSelectedZips;
  double fDegreeRadius = 0;
  std::int32_t fPixelRadius = 50;
  bool fOnlyUnassigned = false;
  bool fIncludeAccounts = true;
  TTerritoryAccounts fSelectedAccounts;
  bool fErase = false;
  bool fInProgress = false;
  TDistrict* fDistrict = nullptr;
  TSimpleTerritoryList fSelectedTerritories;
  TRegion* fRegion = nullptr;
};
