#pragma once
#include "support/Json.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "model/DataDefinition.h"
#include "support/TaskProgress.h"

class TAccount;
class TAlignmentAccounts;
class TAlignmentIndex;
class TAlignmentZipcodes;
class TBaseGeography;
class TBinaryReader;
class TBinaryWriter;
class TDistrictList;
class TRegionList;
class TSalesRepList;
class TTerritory;
class TTerritoryList;
class TZipcode;

// A geography move refused before anything changed.
class EGeographyUpdateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The alignment: the root of the data model of one open project. It owns the
// zip codes, accounts, data definition, territory, people, district and
// region lists and the workload-index settings, wires their events to each
// other and offers the model-wide operations.
class TSalesForceAlignment {
public:
  TSalesForceAlignment();
  ~TSalesForceAlignment();
  TSalesForceAlignment(const TSalesForceAlignment&) = delete;
  TSalesForceAlignment& operator=(const TSalesForceAlignment&) = delete;

  TAlignmentZipcodes& Zipcode() const { return *fZipcodes; }
  TAlignmentAccounts& Account() const { return *fAccounts; }
  TDataDefinition& DataDefinition() const { return *fDataDefinition; }
  TTerritoryList& Territory() const { return *fTerritoryList; }
  TSalesRepList& Rep() const { return *fRepList; }
  TDistrictList& District() const { return *fDistrictList; }
  TRegionList& Region() const { return *fRegionList; }
  TAlignmentIndex& AlignmentIndex() const { return *fIndex; }

  std::int32_t DaysOnTerritory() const { return fDaysOnTerritory; }
  void SetDaysOnTerritory(std::int32_t v) { fDaysOnTerritory = v; }
  double CallsPerDay() const { return fCallsPerDay; }
  void SetCallsPerDay(double v) { fCallsPerDay = v; }
  bool IgnoreGender() const { return fIgnoreGender; }
  // Also the people list's.
  void SetIgnoreGender(bool value);

  // Passed on after the model has re-shaped its data for a column change.
  const TOnConfigureDataDefinition& OnConfigureNumericData() const { return fOnConfigureNumericData; }
  void SetOnConfigureNumericData(TOnConfigureDataDefinition v) { fOnConfigureNumericData = std::move(v); }
  const TOnConfigureDataDefinition& OnConfigureAccountTextData() const { return fOnConfigureTextData; }
  void SetOnConfigureAccountTextData(TOnConfigureDataDefinition v) { fOnConfigureTextData = std::move(v); }
  const TOnConfigureDataDefinition& OnConfigureZipcodeTextData() const { return fOnConfigureZipcodeTextData; }
  void SetOnConfigureZipcodeTextData(TOnConfigureDataDefinition v) { fOnConfigureZipcodeTextData = std::move(v); }

  // Empties accounts, territories, people, zip codes, data definition,
  // districts and regions; the index settings, CallsPerDay, DaysOnTerritory
  // and IgnoreGender keep their values.
  void Clear();
  // Clear, then the base file with its shapes; its currency settings go to
  // the data definition.
  void LoadBaseGeography(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress = {});
  // Moves the model onto another version of its geography: the new version
  // is loaded first, and one of another shape-type ID is refused with
  // EGeographyUpdateError; either failure leaves the model as it was.
  void UpdateGeography(const TBaseGeography& newBaseGeography, const TOnTaskProgress& onLoadProgress = {});

  // One JSON object: "Data Definition", "Index", "Base Geography",
  // "Accounts", "Territories", "Districts", "Regions", "People",
  // "Ignore Gender". The account list is left sorted by ID.
  void WriteProperties(TJsonWriter& writer) const;
  // Replaces the model with the object read. Without "Base Geography" the
  // base file itself is loaded.
  void ReadProperties(const TJsonValue& xNode, bool includeShapes, const TBaseGeography& baseGeography,
                      const TOnTaskProgress& onLoadProgress = {});
  // The same, with the zip codes read ahead from the base file
  // (TAlignmentZipcodes::ReadBaseFile) standing in for that file's load.
  void ReadProperties(const TJsonValue& xNode, bool includeShapes, const TBaseGeography& baseGeography,
                      const TOnTaskProgress& onLoadProgress, std::unique_ptr<TAlignmentZipcodes> zipcodes);
  // The indented JSON text of the model, also put on the clipboard when
  // there is one.
  QString CopyJSON() const;

  // The legacy binary model record (version 3 written).
  void Put(TBinaryWriter& s) const;
  // Replaces the model with the record read; a damaged record raises
  // EStreamError (or the list errors of its content).
  void Get(TBinaryReader& s, bool includeShapes, const TBaseGeography& baseGeography,
           const TOnTaskProgress& onLoadProgress = {});
  // The stand-alone model file: the legacy header, then the record, written
  // through a temporary file. False (after telling the user) when the user
  // cancelled, the folder is not writable or the write failed.
  bool SaveToFile(const QString& aFileName) const;

  // Takes the account out of its territory, its host and the account set,
  // then frees it.
  void Delete(TAccount* xAccount);
  // No accounts, territories, people or numeric columns.
  bool IsEmpty() const;
  // Territories without a district.
  std::int32_t UnassignedTerritoryCount() const;
  // Districts without a region.
  std::int32_t UnassigedDistrictCount() const;
  // Always raises "Sales Force Alignment: Integrity Check in Release Code".
  [[noreturn]] void Integrity() const;

private:
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& order);
  void ConfigureAccountTextData(TDataDefinition* sender, const TDataDefinitionArray& order);
  void ConfigureZipcodeTextData(TDataDefinition* sender, const TDataDefinitionArray& order);
  void ResetIndexData(TDataDefinitionElement* element);
  void DeleteTerritory(TTerritory* territory);
  TZipcode* GetClosestZipcode(double longitude, double latitude) const;
  void RemoveGeography();
  void ApplyNewGeography(TSalesForceAlignment& newModel);
  // Every person leaves its territory, district and region.
  void DetachPeople();

  std::unique_ptr<TAlignmentZipcodes> fZipcodes;
  std::unique_ptr<TAlignmentAccounts> fAccounts;
  std::unique_ptr<TDataDefinition> fDataDefinition;
  std::unique_ptr<TTerritoryList> fTerritoryList;
  std::unique_ptr<TSalesRepList> fRepList;
  std::unique_ptr<TDistrictList> fDistrictList;
  TOnConfigureDataDefinition fOnConfigureNumericData;
  TOnConfigureDataDefinition fOnConfigureTextData;
  std::int32_t fDaysOnTerritory = 190;
  double fCallsPerDay = 5.0;
  std::unique_ptr<TAlignmentIndex> fIndex;
  std::unique_ptr<TRegionList> fRegionList;
  bool fIgnoreGender = false;
  TOnConfigureDataDefinition fOnConfigureZipcodeTextData;
};
