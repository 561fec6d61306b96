#pragma once
// The personnel table report: one row per person of the report's scope with
// any of 31 column kinds, never a totals row.

#include <optional>

#include "model/Person.h"
#include "reports/Hierarchy.h"
#include "reports/LevelTableReport.h"

namespace reports {

enum TPersonnelReportScope : std::uint8_t { prsAll, prsSalesReps, prsFLMs, prsSLMs };

// Members and their order are stored in project files by name.
enum TPersonnelTableColumnType : std::uint8_t {
  ptcID, ptcName, ptcStreet, ptcStreet2, ptcCity, ptcState, ptcZipcode, ptcLongitide, ptcLatitude,
  ptcGeocodeStatus, ptcJobTitle, ptcLevel, ptcAssignedGeographyID, ptcAssignedGeographyName, ptcEmail, ptcPhone,
  ptcTerritoryID, ptcTerritoryName, ptcDistrictID, ptcDistrictName, ptcRegionID, ptcRegionName, ptcManagerID,
  ptcManagerName, ptcLivesInGeography, ptcDistanceToCenter, ptcDistanceToEdge, ptcPerformanceRating,
  ptcResidesInTerritory, ptcResidesInDistrict, ptcResidesInRegion
};

class TPersonnelTableColumn : public TLevelColumn<TPersonnelTableColumnType> {
public:
  TPersonnelTableColumn(TSalesForceAlignment& aAlignment, TPersonnelTableColumnType aColumnType, std::int32_t aIndex);
  QString FullTitle() const override { return fTitle; }
};

struct TPersonnelLevel {
  using Item = TSalesRep;
  using Kind = TPersonnelTableColumnType;
  using Column = TPersonnelTableColumn;
  static const TKindInfo kKinds[31];
  static const Kind kAvailable[31];
  static constexpr Kind kID = ptcID, kName = ptcName;
  static constexpr bool kNoTotalsRow = true;
};

QString PersonnelColumnTitle(const TSalesForceAlignment& alignment, TPersonnelTableColumnType kind);

class TPersonnelTableReport : public TLevelTableReport<TPersonnelLevel> {
public:
  // Every available column, the standard ones chosen, every person listed,
  // sorted by ID ascending.
  TPersonnelTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  void FillCell(TPersonnelTableColumn& column, TkvFlexCell& cell, TSalesRep* person) override;
  TPersonnelReportScope Scope() const { return fScope; }
  void SetScope(TPersonnelReportScope value) { fScope = value; }
  using TLevelTableReport::AddToReport;
  // The available column of the kind, at the end of the chosen list.
  void AddToReport(TPersonnelTableColumnType xType, std::int32_t aIndex);
  bool Integrity() const { return true; }
  // Each person's TagValue becomes the distance of the kind in the
  // geography's unit; a person without a territory keeps 0.
  void CalculateDistances(const TItemList& people, TPersonnelTableColumnType kind);

protected:
  std::unique_ptr<TPersonnelTableColumn> NewColumn(TPersonnelTableColumnType kind, std::int32_t index) override;
  bool Filtered(TPersonnelTableColumnType kind) const override;
  TItemList AllItems() const override;
  QString SheetPlural() const override { return QStringLiteral("Personnel"); }
  std::optional<QString> WordedTitle(TPersonnelTableColumnType kind) const override;
  double NumericKey(TPersonnelTableColumnType, std::int32_t, TSalesRep*) override { return 0; }
  std::optional<QString> RelatedKey(TPersonnelTableColumnType kind, TSalesRep* person) override;
  std::int32_t DataFieldCount() const override { return 0; }
  void FilterItems(TItemList& items) const override;
  bool SortOwn(TItemList& items, TPersonnelTableColumnType kind, int direction) override;
  void BeforeColumn(const TPersonnelTableColumn& column, const TItemList& items) override;
  void AfterReadColumns() override;

private:
  TPersonnelReportScope fScope = prsAll;
};

}  // namespace reports
