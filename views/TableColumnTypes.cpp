/*
 * Translates column kinds and sort directions to and from their stored names, and finds runs of
 * neighbouring columns that share a caption group. One name table for each enumeration serves both
 * directions: an ordinal indexes it, and a name is searched for in it. TerritoryColumnGroup gives
 * the group of a single column kind, and GroupRuns works on a list of such groups.
 */
#include "views/TableColumnTypes.h"

#include <array>
#include <span>

namespace {

// The position is the ordinal, so the order must be that of the enumeration: tsName is 2 and
// stands at index 2. A kind inserted in one place has to be inserted in the other.
constexpr std::array<const char*, kTerritoryTableColumnTypeCount> kTerritoryNames = {
    "tsNone",      "tsID",          "tsName",     "tsRep",           "tsVisible",      "tsLocked",
    "tsContiguous", "tsZipCount",   "tsDistrict", "tsOverrides",     "tsNegativeOverride", "tsSegment",
    "tsData",      "tsArea",        "tsCompactness", "tsColor",      "tsTotalAccounts", "tsTotalVisible",
    "tsChecked",   "tsTextData",    "tsCenter",   "tsPartsCount"};

constexpr std::array<const char*, kDistrictTableColumnTypeCount> kDistrictNames = {
    "dsNone",     "dsColor",        "dsChecked",       "dsID",        "dsName",        "dsManager",
    "dsRegion",   "dsVisible",      "dsLocked",        "dsTerritoryCount", "dsSegment", "dsTotalAccounts",
    "dsTotalVisible", "dsData",     "dsArea",          "dsCompactness", "dsCenter"};

constexpr std::array<const char*, kRegionTableColumnTypeCount> kRegionNames = {
    "rsNone",    "rsColor",          "rsChecked",      "rsID",        "rsName",        "rsManager",
    "rsVisible", "rsLocked",         "rsDistrictCount", "rsTerritoryCount", "rsSegment", "rsTotalAccounts",
    "rsTotalVisible", "rsData",      "rsArea",         "rsCompactness", "rsCenter"};

constexpr std::array<const char*, 2> kDirectionNames = {"sdAscending", "sdDescending"};

// An ordinal past the table, such as kUnknownColumnType (255), gives an empty text instead of a
// read beyond the end.
QString NameOf(std::span<const char* const> names, std::size_t ordinal)
{
  return ordinal < names.size() ? QString::fromLatin1(names[ordinal]) : QString();
}

// Linear and case-sensitive; the index of the match is the ordinal. It fits in a byte, as the
// longest table has 22 names.
std::optional<std::uint8_t> OrdinalOf(std::span<const char* const> names, const QString& name)
{
  for (std::size_t i = 0; i < names.size(); ++i)
    if (name == QLatin1String(names[i]))
      return std::uint8_t(i);
  return std::nullopt;
}

}  // namespace

QString TerritoryTableColumnTypeName(std::uint8_t type) { return NameOf(kTerritoryNames, type); }
QString DistrictTableColumnTypeName(std::uint8_t type) { return NameOf(kDistrictNames, type); }
QString RegionTableColumnTypeName(std::uint8_t type) { return NameOf(kRegionNames, type); }
// A negative ordinal turns into a huge size_t and so gives an empty text too.
QString SortDirectionName(TSortDirection direction) { return NameOf(kDirectionNames, std::size_t(direction)); }

std::optional<std::uint8_t> TerritoryTableColumnTypeOf(const QString& name) { return OrdinalOf(kTerritoryNames, name); }
std::optional<std::uint8_t> DistrictTableColumnTypeOf(const QString& name) { return OrdinalOf(kDistrictNames, name); }
std::optional<std::uint8_t> RegionTableColumnTypeOf(const QString& name) { return OrdinalOf(kRegionNames, name); }

std::optional<TSortDirection> SortDirectionOf(const QString& name)
{
  if (const auto ordinal = OrdinalOf(kDirectionNames, name))
    return TSortDirection(*ordinal);
  return std::nullopt;
}

// The groups cgNone, cgAccounts, cgAccounts, cgData give two runs: first 1, count 2, cgAccounts,
// and first 3, count 1, cgData.
std::vector<TColumnRun> GroupRuns(const std::vector<TColumnGroup>& groups)
{
  std::vector<TColumnRun> runs;
  for (int c = 0; c < int(groups.size());) {
    const TColumnGroup group = groups[std::size_t(c)];
    int end = c + 1;
    if (group != cgNone) {
      while (end < int(groups.size()) && groups[std::size_t(end)] == group)
        ++end;
      runs.push_back({c, end - c, group});
    }
    // end is at least c + 1, so the loop advances even over a cgNone column.
    c = end;
  }
  return runs;
}

// Kinds not listed, an unknown byte among them, fall to cgNone and so get no run.
TColumnGroup TerritoryColumnGroup(std::uint8_t type)
{
  switch (type) {
  case tsOverrides:
  case tsNegativeOverride: return cgOverrides;
  case tsSegment:
  case tsTotalAccounts:
  case tsTotalVisible: return cgAccounts;
  case tsData: return cgData;
  default: return cgNone;
  }
}
