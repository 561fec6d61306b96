#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "model/Territory.h"
#include "model/ZipcodeSet.h"

class TDistrict;
class TRegion;

// The state of the touch-align brush: its radius in pixels (kept in the
// program's settings file) and in degrees, the target territory, district or
// region of the stroke in progress, the zip codes a constrained stroke may
// take and the items the stroke has taken. The containers are the brush's;
// what they hold belongs to the alignment.
class TTouchAlign {
public:
  // Reads [Touch Align] "Radius" of Terivane.ini in the program's data
  // folder (default 50).
  TTouchAlign();
  // The same with a given settings file (tests, tools).
  explicit TTouchAlign(const QString& settingsFileName);
  ~TTouchAlign();
  TTouchAlign(const TTouchAlign&) = delete;
  TTouchAlign& operator=(const TTouchAlign&) = delete;

  const QString& SettingsFileName() const { return fSettingsFileName; }

  TZipcodeSet& ZipsInScope() { return *fInScope; }
  const TZipcodeSet& ZipsInScope() const { return *fInScope; }
  TTerritoryZips& SelectedZips() { return *fSelectedZips; }
  const TTerritoryZips& SelectedZips() const { return *fSelectedZips; }
  TSimpleTerritoryList& SelectedTerritories() { return *fSelectedTerritories; }
  const TSimpleTerritoryList& SelectedTerritories() const { return *fSelectedTerritories; }
  TTerritoryAccounts& SelectedAccounts() { return *fSelectedAccounts; }
  const TTerritoryAccounts& SelectedAccounts() const { return *fSelectedAccounts; }

  TTerritory* Territory() const { return fTerritory; }
  void SetTerritory(TTerritory* territory) { fTerritory = territory; }
  TDistrict* District() const { return fDistrict; }
  void SetDistrict(TDistrict* district) { fDistrict = district; }
  TRegion* Region() const { return fRegion; }
  void SetRegion(TRegion* region) { fRegion = region; }

  std::int32_t PixelRadius() const { return fPixelRadius; }
  // A changed radius is stored and written back to the settings file at
  // once (the file is re-read first, so other keys survive); a failed write
  // is ignored and the new radius stays in effect.
  void SetPixelRadius(std::int32_t radius);
  double DegreeRadius() const { return fDegreeRadius; }
  void SetDegreeRadius(double radius) { fDegreeRadius = radius; }
  bool OnlyUnassigned() const { return fOnlyUnassigned; }
  void SetOnlyUnassigned(bool value) { fOnlyUnassigned = value; }
  bool IncludeAccount() const { return fIncludeAccounts; }
  void SetIncludeAccount(bool value) { fIncludeAccounts = value; }
  bool Erase() const { return fErase; }
  void SetErase(bool value) { fErase = value; }
  bool InProgress() const { return fInProgress; }
  void SetInProgress(bool value) { fInProgress = value; }

  static constexpr std::int32_t kDefaultPixelRadius = 50;

private:
  TTerritory* fTerritory = nullptr;
  std::unique_ptr<TZipcodeSet> fInScope;
  std::unique_ptr<TTerritoryZips> fSelectedZips;
  double fDegreeRadius = 0;
  std::int32_t fPixelRadius = kDefaultPixelRadius;
  bool fOnlyUnassigned = false;
  bool fIncludeAccounts = true;
  std::unique_ptr<TTerritoryAccounts> fSelectedAccounts;
  bool fErase = false;
  bool fInProgress = false;
  TDistrict* fDistrict = nullptr;
  std::unique_ptr<TSimpleTerritoryList> fSelectedTerritories;
  TRegion* fRegion = nullptr;
  QString fSettingsFileName;
};
