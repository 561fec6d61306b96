#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "commands/UndoTask.h"

class TCityList;
class TDistrict;
class TRegion;
class TSalesForceAlignment;
class TTerritory;

// The compass order in which a level is numbered.
enum TRenameDirection : std::uint8_t { rdEastWest, rdWestEast, rdNorthSouth, rdSouthNorth };
// How new territory names are made.
enum TNamingApproach : std::uint8_t { naZipCodeNames, naBiggestCity };
// What a batch renames.
enum TRenameScope : std::uint8_t { rsTerritoryID, rsTerritoryName, rsDistrictID, rsRegionID };

// A set of TRenameScope, one bit per member (bit 0 territory IDs).
class TRenameScopeSet {
public:
  constexpr TRenameScopeSet() = default;
  constexpr TRenameScopeSet(std::initializer_list<TRenameScope> members)
  {
    for (TRenameScope m : members)
      fBits = std::uint8_t(fBits | (1u << m));
  }
  constexpr bool Contains(TRenameScope m) const { return (fBits >> m) & 1u; }
  void Include(TRenameScope m) { fBits = std::uint8_t(fBits | (1u << m)); }
  void Exclude(TRenameScope m) { fBits = std::uint8_t(fBits & ~(1u << m)); }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr std::uint8_t Bits() const { return fBits; }
  bool operator==(const TRenameScopeSet&) const = default;

private:
  std::uint8_t fBits = 0;
};

// One rename of one item of a batch. It is made with the item's current ID
// and name as both old and new values, so an item whose ID or name the
// batch does not change keeps it.
class TRenameAction {
public:
  virtual ~TRenameAction() = default;
  TRenameAction(const TRenameAction&) = delete;
  TRenameAction& operator=(const TRenameAction&) = delete;

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  // The level's prefix when the batch was computed.
  const QString& Prefix() const { return fPrefix; }
  void SetPrefix(const QString& value) { fPrefix = value; }
  // The item's centre, latitude in the stored form.
  double Latitude() const { return fLatitude; }
  double Longitude() const { return fLongitude; }
  const QString& OldID() const { return fOldID; }
  const QString& NewID() const { return fNewID; }
  void SetNewID(const QString& value) { fNewID = value; }
  const QString& OldName() const { return fOldName; }
  const QString& NewName() const { return fNewName; }
  void SetNewName(const QString& value) { fNewName = value; }

  // The item's current ID leaves its list's ID dictionary.
  virtual void Remove() = 0;
  // The new (old) ID and name.
  virtual void Redo() = 0;
  virtual void Undo() = 0;
  // The item's current ID enters its list's ID dictionary again.
  virtual void Add() = 0;

protected:
  TRenameAction(TSalesForceAlignment* alignment, const QString& id, const QString& name, double latitude,
                double longitude);

  TSalesForceAlignment* fAlignment;
  QString fPrefix;
  double fLatitude;
  double fLongitude;
  QString fOldID;
  QString fNewName;
  QString fOldName;
  QString fNewID;
};

class TTerritoryRenameAction : public TRenameAction {
public:
  TTerritoryRenameAction(TSalesForceAlignment* alignment, TTerritory* territory);
  TTerritory* Territory() const { return fTerritory; }
  // The text parts of the new ID.
  const QString& RegionID() const { return fRegionID; }
  const QString& DistrictID() const { return fDistrictID; }
  const QString& TerritoryID() const { return fTerritoryID; }
  void SetParts(const QString& regionID, const QString& districtID, const QString& territoryID);

  void Remove() override;
  void Redo() override;
  void Undo() override;
  void Add() override;

private:
  TTerritory* fTerritory;
  QString fRegionID;
  QString fDistrictID;
  QString fTerritoryID;
};

class TDistrictRenameAction : public TRenameAction {
public:
  TDistrictRenameAction(TSalesForceAlignment* alignment, TDistrict* district);
  TDistrict* District() const { return fDistrict; }
  const QString& RegionID() const { return fRegionID; }
  const QString& DistrictID() const { return fDistrictID; }
  void SetParts(const QString& regionID, const QString& districtID);

  void Remove() override;
  void Redo() override;
  void Undo() override;
  void Add() override;

private:
  QString fRegionID;
  QString fDistrictID;
  TDistrict* fDistrict;
};

class TRegionRenameAction : public TRenameAction {
public:
  TRegionRenameAction(TSalesForceAlignment* alignment, TRegion* region);
  TRegion* Region() const { return fRegion; }
  const QString& RegionID() const { return fRegionID; }
  void SetRegionID(const QString& value) { fRegionID = value; }

  void Remove() override;
  void Redo() override;
  void Undo() override;
  void Add() override;

private:
  QString fRegionID;
  TRegion* fRegion;
};

// Batch renaming of territory, district and region IDs and of territory
// names. A project keeps one as its stored settings; a working copy
// computes one batch (DoRename, touching no model item) and then applies
// and reverts it as a whole (Redo, Undo) through its undo task.
//
// The batch is the regions, districts and territories whose Tag is 1.
// Each level is numbered in the chosen direction from its start number with
// at least its digit count, each number the first free one: never an ID of
// an item outside the batch, never one given before in the batch.
class TAutoRename {
public:
  // Defaults; the prefixes are the first letters of the level words now
  // ("T", "D", "R" for empty words).
  explicit TAutoRename(TSalesForceAlignment* alignment);
  ~TAutoRename();
  TAutoRename(const TAutoRename&) = delete;
  TAutoRename& operator=(const TAutoRename&) = delete;

  // The persistent settings only (through their JSON form).
  void Copy(const TAutoRename& other);
  // Missing prefixes become empty, missing switches false, missing digits
  // and start numbers stay; unknown enumeration names give the first member.
  void ReadProperties(const TJsonValue& node);
  // The settings object (start, pairs, end).
  void WriteProperties(TJsonWriter& writer) const;

  // Computes the batch; may raise the digit counts. Two items of a level in
  // the batch with one ID raise "Duplicates not allowed".
  void DoRename();
  // Applies (reverts) the computed batch: every affected ID leaves its
  // dictionary, then IDs and names change, then every ID enters again.
  void Redo();
  void Undo();

  // The lowest digit counts the settings allow.
  std::int32_t MinimumTerritoryDigits() const;
  std::int32_t MinimumDistrictDigits() const;
  std::int32_t MinimumRegionDigits() const;
  // The ID without the level's prefix when it begins with it.
  QString RemoveRegionPrefix(const QString& id) const;
  QString RemoveDistrictPrefix(const QString& id) const;
  // The region part of an item without a region ("" without regions).
  QString UnassignedRegionID() const;
  // The region and district parts of a territory without a district.
  QString UnassignedDistrictID() const;
  // The number with at least the digit count, zero-padded.
  static QString FormatNumber(std::int32_t number, std::int32_t digits);
  // Int(Ln(max(1, m)) / Ln(10) + 1).
  static std::int32_t DigitsFor(std::int32_t m);

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  // Towns of the biggest-town naming; not owned.
  const TCityList* Cities() const { return fCities; }
  void SetCities(const TCityList* value) { fCities = value; }

  const QString& TerritoryPrefix() const { return fTerritoryPrefix; }
  void SetTerritoryPrefix(const QString& value) { fTerritoryPrefix = value; }
  TRenameDirection Direction() const { return fDirection; }
  void SetDirection(TRenameDirection value) { fDirection = value; }
  TRenameScopeSet RenameScope() const { return fRenameScope; }
  void SetRenameScope(TRenameScopeSet value) { fRenameScope = value; }
  TNamingApproach NamingApproach() const { return fNamingApproach; }
  void SetNamingApproach(TNamingApproach value) { fNamingApproach = value; }
  const QString& RegionPrefix() const { return fRegionPrefix; }
  void SetRegionPrefix(const QString& value) { fRegionPrefix = value; }
  const QString& DistrictPrefix() const { return fDistrictPrefix; }
  void SetDistrictPrefix(const QString& value) { fDistrictPrefix = value; }
  std::int32_t RegionDigits() const { return fRegionDigits; }
  void SetRegionDigits(std::int32_t value) { fRegionDigits = value; }
  std::int32_t DistrictDigits() const { return fDistrictDigits; }
  void SetDistrictDigits(std::int32_t value) { fDistrictDigits = value; }
  std::int32_t TerritoryDigits() const { return fTerritoryDigits; }
  void SetTerritoryDigits(std::int32_t value) { fTerritoryDigits = value; }
  bool DistrictResetCount() const { return fDistrictResetCount; }
  void SetDistrictResetCount(bool value) { fDistrictResetCount = value; }
  bool TerritoryResetCount() const { return fTerritoryResetCount; }
  void SetTerritoryResetCount(bool value) { fTerritoryResetCount = value; }
  bool TerritoryIncDistricts() const { return fTerritoryIncDistricts; }
  void SetTerritoryIncDistricts(bool value) { fTerritoryIncDistricts = value; }
  bool DistrictsIncRegions() const { return fDistrictsIncRegions; }
  void SetDistrictsIncRegions(bool value) { fDistrictsIncRegions = value; }
  std::int32_t RegionStartNumber() const { return fRegionStartNumber; }
  void SetRegionStartNumber(std::int32_t value) { fRegionStartNumber = value; }
  std::int32_t DistrictStartNumber() const { return fDistrictStartNumber; }
  void SetDistrictStartNumber(std::int32_t value) { fDistrictStartNumber = value; }
  std::int32_t TerritoryStartNumber() const { return fTerritoryStartNumber; }
  void SetTerritoryStartNumber(std::int32_t value) { fTerritoryStartNumber = value; }

  // The computed batch: every action in the order of creation (regions,
  // districts, territories), and each level's actions in numbering order.
  const std::vector<TRenameAction*>& RenameList() const { return fRenameList; }
  const std::vector<std::unique_ptr<TTerritoryRenameAction>>& TerritoryRename() const { return fTerritoryRename; }
  const std::vector<std::unique_ptr<TDistrictRenameAction>>& DistrictRename() const { return fDistrictRename; }
  const std::vector<std::unique_ptr<TRegionRenameAction>>& RegionRename() const { return fRegionRename; }

private:
  void BuildActions();
  void NumberRegions();
  void NumberDistricts();
  void NumberTerritories();
  QString TerritoryName(TTerritory* territory) const;
  QString BiggestCityName(TTerritory* territory) const;
  std::int32_t MostTerritoriesPerDistrict() const;
  std::int32_t MostDistrictsPerRegion() const;

  std::vector<TRenameAction*> fRenameList;
  std::vector<std::unique_ptr<TTerritoryRenameAction>> fTerritoryRename;
  std::vector<std::unique_ptr<TDistrictRenameAction>> fDistrictRename;
  std::vector<std::unique_ptr<TRegionRenameAction>> fRegionRename;
  QHash<const TRegion*, TRegionRenameAction*> fRegionRenameLookup;
  QHash<const TDistrict*, TDistrictRenameAction*> fDistrictRenameLookup;
  QHash<QString, TRegion*> fRegionDictInScope, fRegionDictOutScope, fRegionNamed;
  QHash<QString, TDistrict*> fDistrictDictInScope, fDistrictDictOutScope, fDistrictsNamed;
  QHash<QString, TTerritory*> fTerritoryDictInScope, fTerritoryDictOutScope, fTerritoryNamed;

  const TCityList* fCities = nullptr;
  TSalesForceAlignment* fAlignment;
  QString fTerritoryPrefix;
  TRenameDirection fDirection = rdEastWest;
  TRenameScopeSet fRenameScope;
  TNamingApproach fNamingApproach = naZipCodeNames;
  QString fRegionPrefix;
  QString fDistrictPrefix;
  std::int32_t fRegionDigits = 2;
  std::int32_t fDistrictDigits = 2;
  std::int32_t fTerritoryDigits = 2;
  bool fDistrictResetCount = true;
  bool fTerritoryResetCount = true;
  bool fTerritoryIncDistricts = true;
  bool fDistrictsIncRegions = true;
  std::int32_t fRegionStartNumber = 1;
  std::int32_t fDistrictStartNumber = 1;
  std::int32_t fTerritoryStartNumber = 1;
};

// The undo task of one batch: it owns the working copy on which DoRename
// has computed the batch.
class TBatchRenameTask : public TCustomUndoTask {
public:
  explicit TBatchRenameTask(std::unique_ptr<TAutoRename> autoRename);
  ~TBatchRenameTask() override;
  void Redo() override;
  void Undo() override;
  TAutoRename* AutoRename() const { return fAutoRename.get(); }

private:
  std::unique_ptr<TAutoRename> fAutoRename;
};
