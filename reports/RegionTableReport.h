/*
 * Declares the region level's column, its report and the traits that bind them to the shared level
 * templates. TRegionLevel hands the template its item, kind and column types together with the
 * kind tables, and the report overrides supply what differs for regions. The template drives the
 * work and calls back into these overrides for columns, items, keys and cells.
 */
#pragma once
// The region table report: one row per region with any of 17 column kinds.

#include <memory>
#include <optional>

#include "model/Region.h"
#include "reports/Hierarchy.h"
#include "reports/LevelTableReport.h"

namespace reports {

// Members and their order are stored in project files by name.
enum TRegionTableColumnType : std::uint8_t {
  // The rows of TRegionLevel::kKinds stand in this same order: rtcSegment has the value 8 and its
  // row has index 8. A new member needs its row at the matching place and a larger size for both
  // tables.
  rtcColor, rtcID, rtcName, rtcCenterZipcode, rtcCenterLongitide, rtcCenterLatitude, rtcRMID, rtcRMName,
  rtcSegment, rtcTotalAccounts, rtcArea, rtcData, rtcDistrictCount, rtcLivesInGeography, rtcRepsInRegion,
  rtcDMsInRegion, rtcRMsInRegion
};

class TRegionTableColumn : public TLevelColumn<TRegionTableColumnType> {
public:
  // An indexed kind whose index names nothing raises std::out_of_range.
  TRegionTableColumn(TSalesForceAlignment& aAlignment, TRegionTableColumnType aColumnType, std::int32_t aIndex);
  QString FullTitle() const override;
};

// The compile-time description of the level. The four named kinds let shared code pick out the ID,
// name, segment and data columns without knowing this enumeration.
struct TRegionLevel {
  using Item = TRegion;
  using Kind = TRegionTableColumnType;
  using Column = TRegionTableColumn;
  static const TKindInfo kKinds[17];
  static const Kind kAvailable[17];
  static constexpr Kind kID = rtcID, kName = rtcName, kSegment = rtcSegment, kData = rtcData;
};

QString RegionColumnTitle(const TSalesForceAlignment& alignment, TRegionTableColumnType kind, std::int32_t index);

class TRegionTableReport : public TLevelTableReport<TRegionLevel> {
public:
  TRegionTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  void FillCell(TRegionTableColumn& column, TkvFlexCell& cell, TRegion* region) override;
  // The preferences are not read.
  void ReadProperties(const TJsonValue& xNode, const TPreferences* /*aPreferences*/ = nullptr)
  {
    TLevelTableReport::ReadProperties(xNode);
  }

protected:
  std::unique_ptr<TRegionTableColumn> NewColumn(TRegionTableColumnType kind, std::int32_t index) override;
  bool Filtered(TRegionTableColumnType kind) const override;
  TItemList AllItems() const override;
  QString SheetPlural() const override;
  std::optional<QString> WordedTitle(TRegionTableColumnType kind) const override;
  double NumericKey(TRegionTableColumnType kind, std::int32_t index, TRegion* region) override;
  std::optional<QString> RelatedKey(TRegionTableColumnType kind, TRegion* region) override;
  void BeginExport() override;
  void EndExport() override;

private:
  std::int32_t HeadCount(TRegion* region, TRepRole role);
  // Set between BeginExport and EndExport, otherwise null; HeadCount chooses its source by that.
  std::unique_ptr<THeadCounts> fHeadCounts;
};

}  // namespace reports
