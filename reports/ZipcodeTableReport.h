#pragma once
// The zip-code table report: one row per zip code with any of 23 column
// kinds, the zip text fields among them.

#include <optional>

#include "model/Zipcode.h"
#include "reports/Hierarchy.h"
#include "reports/LevelTableReport.h"

namespace reports {

// Members and their order are stored in project files by name.
enum TZipcodeTableColumnType : std::uint8_t {
  ztcID, ztcName, ztcTextData, ztcLongitide, ztcLatitude, ztcArea, ztcPolygonZipcode, ztcHostZipcode,
  ztcTerritoryID, ztcTerritoryName, ztcDistrictID, ztcDistrictName, ztcRegionID, ztcRegionName, ztcRepID,
  ztcRepName, ztcDMID, ztcDMName, ztcRMID, ztcRMName, ztcSegment, ztcTotalAccounts, ztcData
};

class TZipcodeTableColumn : public TLevelColumn<TZipcodeTableColumnType> {
public:
  // The title from the alignment's words; an indexed kind whose index names
  // no zip text field, segment or numeric element raises std::out_of_range.
  TZipcodeTableColumn(TSalesForceAlignment& aAlignment, TZipcodeTableColumnType aColumnType, std::int32_t aIndex);
  QString FullTitle() const override;
};

struct TZipcodeLevel {
  using Item = TZipcode;
  using Kind = TZipcodeTableColumnType;
  using Column = TZipcodeTableColumn;
  static const TKindInfo kKinds[23];
  static const Kind kAvailable[23];
  static constexpr Kind kID = ztcID, kName = ztcName, kSegment = ztcSegment, kData = ztcData,
                        kText = ztcTextData;
};

QString ZipcodeColumnTitle(const TSalesForceAlignment& alignment, TZipcodeTableColumnType kind, std::int32_t index);

class TZipcodeTableReport : public TLevelTableReport<TZipcodeLevel> {
public:
  // Every available column, the standard ones chosen, sorted by ID ascending.
  TZipcodeTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  void FillCell(TZipcodeTableColumn& column, TkvFlexCell& cell, TZipcode* zipcode) override;
  bool Integrity() const { return true; }

protected:
  std::unique_ptr<TZipcodeTableColumn> NewColumn(TZipcodeTableColumnType kind, std::int32_t index) override;
  bool Filtered(TZipcodeTableColumnType kind) const override;
  TItemList AllItems() const override;
  QString SheetPlural() const override;
  std::optional<QString> WordedTitle(TZipcodeTableColumnType kind) const override;
  double NumericKey(TZipcodeTableColumnType, std::int32_t, TZipcode*) override { return 0; }
  std::optional<QString> RelatedKey(TZipcodeTableColumnType kind, TZipcode* zipcode) override;
  std::int32_t TextFieldCount() const override;
  QString TextTitle(std::int32_t index) const override;
  bool SortOwn(TItemList& items, TZipcodeTableColumnType kind, int direction) override;
};

}  // namespace reports
