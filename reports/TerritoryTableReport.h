#pragma once
// The territory table report: one row per territory with any of 33 column
// kinds.

#include <memory>
#include <optional>

#include "model/Territory.h"
#include "reports/Hierarchy.h"
#include "reports/LevelTableReport.h"

namespace reports {

// Members and their order are stored in project files by name.
enum TTerritoryTableColumnType : std::uint8_t {
  ttcColor, ttcID, ttcName, ttcCenterZipcode, ttcCenterLongitide, ttcCenterLatitude, ttcDistrictID,
  ttcDistrictName, ttcRegionID, ttcRegionName, ttcRepID, ttcRepName, ttcDMID, ttcDMName, ttcRMID, ttcRMName,
  ttcDistanceToCenter, ttcDistanceToEdge, ttcSegment, ttcTotalAccounts, ttcArea, ttcCompactness,
  ttcContiguous, ttcContiguousParts, ttcAdjacentTerritories, ttcData, ttcOverrideGains, ttcOverrideLoses,
  ttcZipcodeCount, ttcLivesInGeography, ttcRepsInTerritory, ttcDMsInTerritory, ttcRMsInTerritory
};

class TTerritoryTableColumn : public TLevelColumn<TTerritoryTableColumnType> {
public:
  // The title from the alignment's words; an indexed kind whose index names
  // no segment or numeric element raises std::out_of_range.
  TTerritoryTableColumn(TSalesForceAlignment& aAlignment, TTerritoryTableColumnType aColumnType,
                        std::int32_t aIndex);
  QString FullTitle() const override;
  // The adjacency count's dictionary; nullptr for the other kinds.
  TDictTerritoryValue* NeighborDict() const { return fNeighborDict.get(); }

private:
  std::unique_ptr<TDictTerritoryValue> fNeighborDict;
};

struct TTerritoryLevel {
  using Item = TTerritory;
  using Kind = TTerritoryTableColumnType;
  using Column = TTerritoryTableColumn;
  static const TKindInfo kKinds[33];
  static const Kind kAvailable[33];
  static constexpr Kind kID = ttcID, kName = ttcName, kSegment = ttcSegment, kData = ttcData;
};

// The title of a kind from the alignment's current words.
QString TerritoryColumnTitle(const TSalesForceAlignment& alignment, TTerritoryTableColumnType kind,
                             std::int32_t index);

class TTerritoryTableReport : public TLevelTableReport<TTerritoryLevel> {
public:
  // Every available column, the standard ones chosen, sorted by ID ascending.
  TTerritoryTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  void FillCell(TTerritoryTableColumn& column, TkvFlexCell& cell, TTerritory* territory) override;

protected:
  std::unique_ptr<TTerritoryTableColumn> NewColumn(TTerritoryTableColumnType kind, std::int32_t index) override;
  bool Filtered(TTerritoryTableColumnType kind) const override;
  TItemList AllItems() const override;
  QString SheetPlural() const override;
  std::optional<QString> WordedTitle(TTerritoryTableColumnType kind) const override;
  double NumericKey(TTerritoryTableColumnType kind, std::int32_t index, TTerritory* territory) override;
  std::optional<QString> RelatedKey(TTerritoryTableColumnType kind, TTerritory* territory) override;
  void ConditionalFormat(TkvXLSFile& xls, TTerritoryTableColumnType kind, std::int32_t column,
                         std::int32_t lastRow) override;
  void BeginExport() override;
  void EndExport() override;

private:
  std::int32_t HeadCount(TTerritory* territory, TRepRole role);

  std::unique_ptr<THeadCounts> fHeadCounts;
  TDictTerritoryValue fKeyNeighbors;
};

}  // namespace reports
