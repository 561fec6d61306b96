#pragma once
// The account table report: one row per account with any of 29 column
// kinds, the distances to the territory's centre and rep among them.

#include <optional>

#include "model/Account.h"
#include "reports/Hierarchy.h"
#include "reports/LevelTableReport.h"

namespace reports {

// Members and their order are stored in project files by name.
enum TAccountTableColumnType : std::uint8_t {
  atcID, atcName, atcStreet, atcStreet2, atcCity, atcState, atcZipcode, atcHostZipcode, atcLongitide,
  atcLatitude, atcGeocodeStatus, atcOverride, atcSegment, atcTerritoryID, atcTerritoryName, atcDistrictID,
  atcDistrictName, atcRegionID, atcRegionName, atcRepID, atcRepName, atcDMID, atcDMName, atcRMID, atcRMName,
  atcDistanceToCenter, atcDistanceToRep, atcData, atcTextData
};

class TAccountTableColumn : public TLevelColumn<TAccountTableColumnType> {
public:
  // A data column names account data field aIndex and takes its element's
  // position as the global index (-1 and the title "Data" for a field that
  // does not exist); a text column of a missing field raises
  // std::out_of_range.
  TAccountTableColumn(TSalesForceAlignment& aAlignment, TAccountTableColumnType aColumnType, std::int32_t aIndex);
  QString FullTitle() const override;
  // The element's position in the numeric list for a data column, the
  // field's for a text column, -1 otherwise.
  std::int32_t GlobalIndex() const { return fGlobalIndex; }
  void SetGlobalIndex(std::int32_t value) { fGlobalIndex = value; }

private:
  std::int32_t fGlobalIndex = -1;
};

struct TAccountLevel {
  using Item = TAccount;
  using Kind = TAccountTableColumnType;
  using Column = TAccountTableColumn;
  static const TKindInfo kKinds[29];
  static const Kind kAvailable[29];
  static constexpr Kind kID = atcID, kName = atcName, kData = atcData, kText = atcTextData;
};

QString AccountColumnTitle(const TSalesForceAlignment& alignment, TAccountTableColumnType kind);

class TAccountTableReport : public TLevelTableReport<TAccountLevel> {
public:
  // Every available column, the standard ones chosen, sorted by ID ascending.
  TAccountTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  void FillCell(TAccountTableColumn& column, TkvFlexCell& cell, TAccount* account) override;
  void SetReportType(TCustomReportType value) override;
  // True when every data column names an account data field.
  bool Integrity() const;
  // Data columns follow their elements by position in the numeric list.
  void ConfigureNumericData(const std::vector<std::int32_t>& xDataConfiguration);
  void Update();
  // Each account's TagValue becomes its distance of the kind, in the
  // geography's unit; an account without a territory keeps 0.
  void CalculateDistances(const TItemList& accounts, TAccountTableColumnType kind);

protected:
  std::unique_ptr<TAccountTableColumn> NewColumn(TAccountTableColumnType kind, std::int32_t index) override;
  bool Filtered(TAccountTableColumnType kind) const override;
  TItemList AllItems() const override;
  QString SheetPlural() const override;
  std::optional<QString> WordedTitle(TAccountTableColumnType kind) const override;
  double NumericKey(TAccountTableColumnType, std::int32_t, TAccount*) override { return 0; }
  std::optional<QString> RelatedKey(TAccountTableColumnType kind, TAccount* account) override;
  std::int32_t TextFieldCount() const override;
  QString TextTitle(std::int32_t index) const override;
  std::int32_t DataFieldCount() const override;
  const TDataDefinitionElement* DataElement(const TAccountTableColumn& column) const override;
  bool ValidColumnIndex(TAccountTableColumnType kind, std::int32_t index) const override;
  bool ValidSortIndex(TAccountTableColumnType kind, std::int32_t index) const override;
  bool SortOwn(TItemList& items, TAccountTableColumnType kind, int direction) override;
  void BeforeColumn(const TAccountTableColumn& column, const TItemList& items) override;
  // The cells read the account and the objects it links to, nothing else.
  bool ParallelFill() const override { return true; }
  void AfterReadColumns() override;
  void BeginExport() override;

private:
  // Data columns whose element lost its account scope leave both lists; the
  // others take the field number their element now has.
  void SyncDataColumns();
};

}  // namespace reports
