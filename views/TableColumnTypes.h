#pragma once
// The column kinds of the territory, district and region tables. The
// ordinals are stored (one byte in the legacy view records) and the member
// names are stored in the project JSON: both are part of the file formats.
// The reports have enumerations of the same names in their own namespace.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

enum TTerritoryTableColumnType : std::uint8_t {
  tsNone,
  tsID,
  tsName,
  tsRep,
  tsVisible,
  tsLocked,
  tsContiguous,
  tsZipCount,
  tsDistrict,
  tsOverrides,
  tsNegativeOverride,
  tsSegment,
  tsData,
  tsArea,
  tsCompactness,
  tsColor,
  tsTotalAccounts,
  tsTotalVisible,
  tsChecked,
  tsTextData,
  tsCenter,
  tsPartsCount
};
constexpr int kTerritoryTableColumnTypeCount = 22;

enum TDistrictTableColumnType : std::uint8_t {
  dsNone,
  dsColor,
  dsChecked,
  dsID,
  dsName,
  dsManager,
  dsRegion,
  dsVisible,
  dsLocked,
  dsTerritoryCount,
  dsSegment,
  dsTotalAccounts,
  dsTotalVisible,
  dsData,
  dsArea,
  dsCompactness,
  dsCenter
};
constexpr int kDistrictTableColumnTypeCount = 17;

enum TRegionTableColumnType : std::uint8_t {
  rsNone,
  rsColor,
  rsChecked,
  rsID,
  rsName,
  rsManager,
  rsVisible,
  rsLocked,
  rsDistrictCount,
  rsTerritoryCount,
  rsSegment,
  rsTotalAccounts,
  rsTotalVisible,
  rsData,
  rsArea,
  rsCompactness,
  rsCenter
};
constexpr int kRegionTableColumnTypeCount = 17;

// The byte that marks a column whose stored kind name was unknown.
constexpr std::uint8_t kUnknownColumnType = 255;

// The sort direction of a table: the ordinal is stored.
enum TSortDirection : std::int32_t { sdAscending, sdDescending };

// Member names, as stored; an empty text for an ordinal outside the kind.
QString TerritoryTableColumnTypeName(std::uint8_t type);
QString DistrictTableColumnTypeName(std::uint8_t type);
QString RegionTableColumnTypeName(std::uint8_t type);
QString SortDirectionName(TSortDirection direction);
// The member of a stored name (exact spelling); none for an unknown name.
std::optional<std::uint8_t> TerritoryTableColumnTypeOf(const QString& name);
std::optional<std::uint8_t> DistrictTableColumnTypeOf(const QString& name);
std::optional<std::uint8_t> RegionTableColumnTypeOf(const QString& name);
std::optional<TSortDirection> SortDirectionOf(const QString& name);

// The caption groups of a table's columns.
enum TColumnGroup : std::uint8_t { cgNone, cgOverrides, cgAccounts, cgData };

// A maximal run of adjacent columns of one group (positions from 0).
struct TColumnRun {
  int fFirst = 0;
  int fCount = 0;
  TColumnGroup fGroup = cgNone;
  bool operator==(const TColumnRun&) const = default;
};

// The runs of adjacent columns of one group, cgNone columns passed singly.
std::vector<TColumnRun> GroupRuns(const std::vector<TColumnGroup>& groups);
// Gains and losses; segment, total and total-visible accounts; data.
TColumnGroup TerritoryColumnGroup(std::uint8_t type);

// A table column's width in pixels: set (by the user, a file or a width
// remembered for its segment or field), or sized by the view to the content,
// which then widens at each build as its texts grow. Below 1 the view sizes
// it at the next build.
class TTableColumnWidth {
public:
  std::int32_t ColumnWidth() const { return fColumnWidth; }
  void SetColumnWidth(std::int32_t v)
  {
    fColumnWidth = v;
    fWidthFitted = false;
  }
  bool WidthFitted() const { return fWidthFitted; }
  void SetFittedWidth(std::int32_t v)
  {
    fColumnWidth = v;
    fWidthFitted = true;
  }

protected:
  std::int32_t fColumnWidth = -1;
  bool fWidthFitted = false;
};
