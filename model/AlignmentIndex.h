#pragma once
#include "support/Json.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "model/DataDefinition.h"

class TAlignmentAccounts;
class TAlignmentZipcodes;
class TBinaryReader;
class TBinaryWriter;
class TSegmentList;
class TZipcode;

enum TAlignmentIndexDataType : std::uint8_t { idtFTEs = 0, idtValue = 1 };

// The zip codes of an alignment in list order.
using TIndexZipList = std::vector<std::unique_ptr<TZipcode>>;

// The settings of the workload index, a weighted blend of data columns,
// segments, the account count and geography written into one target column,
// and the statistics of the numeric columns.
class TAlignmentIndex {
public:
  TAlignmentIndex(TDataDefinition* aDataDefinition, TSegmentList* aSegmentList);

  double TeamSize() const { return fTeamSize; }
  void SetTeamSize(double v) { fTeamSize = v; }
  double GeographyWeight() const { return fGeographyWeight; }
  void SetGeographyWeight(double v) { fGeographyWeight = v; }
  double GeographyClipped() const { return fGeographyClipped; }
  void SetGeographyClipped(double v) { fGeographyClipped = v; }
  std::int32_t TargetSeries() const { return fTargetSeries; }
  void SetTargetSeries(std::int32_t v) { fTargetSeries = v; }
  double TotalAccountsWeight() const { return fTotalAccountsWeight; }
  void SetTotalAccountsWeight(double v) { fTotalAccountsWeight = v; }
  double ScaleValue() const { return fScaleValue; }
  void SetScaleValue(double v) { fScaleValue = v; }
  TAlignmentIndexDataType DataType() const { return fIndexDataType; }
  void SetDataType(TAlignmentIndexDataType v) { fIndexDataType = v; }

  // Computes the index into the target column of every zip code and account.
  // A target that is no numeric column, or a team size not set, raises
  // std::invalid_argument and changes nothing.
  void Apply(const TIndexZipList& zipList, TAlignmentAccounts& accountList);
  void Apply(const TAlignmentZipcodes& zipList, TAlignmentAccounts& accountList);
  // Minimum, maximum, mean and median of one column by its scope.
  void CalcStats(TDataDefinitionElement& xData, const TIndexZipList& zipList,
                 const TAlignmentAccounts& accountList) const;
  // Every numeric column, in list order.
  void CalcStats(const TIndexZipList& zipList, const TAlignmentAccounts& accountList) const;
  void CalcStats(const TAlignmentZipcodes& zipList, const TAlignmentAccounts& accountList) const;
  // Keeps the target on its column after the columns were re-ordered.
  void ConfigureData(const TDataDefinitionArray& aDataConfiguration);
  void ResetWeights();
  // All weights add up to 1 within 1e-6.
  bool ValidTotal() const;

  void Put(TBinaryWriter& s) const;
  void Get(TBinaryReader& s);
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

private:
  double fTeamSize = -1;
  TDataDefinition* fDataDefinition;
  TSegmentList* fSegmentList;
  double fGeographyWeight = 0;
  double fGeographyClipped = 1;
  std::int32_t fTargetSeries = -1;
  double fTotalAccountsWeight = 0;
  double fScaleValue = 1000;
  TAlignmentIndexDataType fIndexDataType = idtFTEs;
};
