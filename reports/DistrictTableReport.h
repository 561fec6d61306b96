/*
 * Declares the district level's column, its traits and the report built on them. TLevelTableReport
 * is instantiated with TDistrictLevel, which names the item, kind and column types and the two
 * kind tables; the report class then overrides the hooks that depend on districts.
 */
#pragma once
// The district table report: one row per district with any of 21 column
// kinds.

#include <memory>
#include <optional>

#include "model/District.h"
#include "reports/Hierarchy.h"
#include "reports/LevelTableReport.h"

namespace reports {

// Members and their order are stored in project files by name.
enum TDistrictTableColumnType : std::uint8_t {
  // The order here is also the row order of kKinds, from dtcColor at 0 to dtcRMsInDistrict at 20.
  dtcColor, dtcID, dtcName, dtcCenterZipcode, dtcCenterLongitide, dtcCenterLatitude, dtcRegionID,
  dtcRegionName, dtcDMID, dtcDMName, dtcRMID, dtcRMName, dtcSegment, dtcTotalAccounts, dtcArea, dtcData,
  dtcTerritoryCount, dtcLivesInGeography, dtcRepsInDistrict, dtcDMsInDistrict, dtcRMsInDistrict
};

class TDistrictTableColumn : public TLevelColumn<TDistrictTableColumnType> {
public:
  // An indexed kind whose index names nothing raises std::out_of_range.
  TDistrictTableColumn(TSalesForceAlignment& aAlignment, TDistrictTableColumnType aColumnType, std::int32_t aIndex);
  QString FullTitle() const override;
};

struct TDistrictLevel {
  using Item = TDistrict;
  using Kind = TDistrictTableColumnType;
  using Column = TDistrictTableColumn;
  // Both bounds equal the number of enum members and have to grow with it, here and at the
  // definitions.
  static const TKindInfo kKinds[21];
  static const Kind kAvailable[21];
  static constexpr Kind kID = dtcID, kName = dtcName, kSegment = dtcSegment, kData = dtcData;
};

QString DistrictColumnTitle(const TSalesForceAlignment& alignment, TDistrictTableColumnType kind, std::int32_t index);

class TDistrictTableReport : public TLevelTableReport<TDistrictLevel> {
public:
  TDistrictTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  void FillCell(TDistrictTableColumn& column, TkvFlexCell& cell, TDistrict* district) override;
  // The preferences are not read.
  void ReadProperties(const TJsonValue& xNode, const TPreferences* /*aPreferences*/ = nullptr)
  {
    // The base class must be named: an unqualified call would pick this method again through its
    // default argument and recurse without end.
    TLevelTableReport::ReadProperties(xNode);
  }

protected:
  // The caller owns the new column.
  std::unique_ptr<TDistrictTableColumn> NewColumn(TDistrictTableColumnType kind, std::int32_t index) override;
  bool Filtered(TDistrictTableColumnType kind) const override;
  TItemList AllItems() const override;
  QString SheetPlural() const override;
  std::optional<QString> WordedTitle(TDistrictTableColumnType kind) const override;
  double NumericKey(TDistrictTableColumnType kind, std::int32_t index, TDistrict* district) override;
  std::optional<QString> RelatedKey(TDistrictTableColumnType kind, TDistrict* district) override;
  void BeginExport() override;
  void EndExport() override;

private:
  std::int32_t HeadCount(TDistrict* district, TRepRole role);
  // Null except between BeginExport and EndExport; HeadCount tests it to choose its source.
  std::unique_ptr<THeadCounts> fHeadCounts;
};

}  // namespace reports
