/*
 * Converts territory data types to and from their stored names and reads the matching value from a
 * territory.
 */
#include "model/TerritoryDataType.h"

#include <array>

#include "model/Territory.h"

namespace {
// The position of a name is its enumeration value, so the order must match TTerritoryDataType.
constexpr std::array<const char*, 5> kNames = {"tdtNone", "tdtData", "tdtZipCount", "tdtAccountCount",
                                               "tdtSegmentCount"};
}

QString TerritoryDataTypeName(TTerritoryDataType type)
{
  // The range check comes first because the value indexes the array.
  return IsTerritoryDataType(type) ? QString::fromLatin1(kNames[type]) : QString();
}

TTerritoryDataType TerritoryDataTypeFromName(const QString& name)
{
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (name == QLatin1String(kNames[i]))
      return TTerritoryDataType(i);
  return TTerritoryDataType(TerritoryDataTypeInvalid);
}

bool IsTerritoryDataType(int value) { return value >= 0 && value < int(kNames.size()); }

double TerritoryValue(const TTerritory& territory, TTerritoryDataType type, int index)
{
  switch (type) {
    case tdtData:
      // For data and segments the index is checked against that territory's own length; the count
      // types ignore it.
      return index >= 0 && index < territory.DataCount() ? territory.Data()[std::size_t(index)] : 0;
    case tdtZipCount:
      return territory.Zipcodes().Count();
    case tdtAccountCount:
      return territory.Accounts().Count();
    case tdtSegmentCount:
      return index >= 0 && index < territory.SegmentCountLength() ? territory.SegmentCounts()[std::size_t(index)]
                                                                  : 0;
    default:
      return 0;
  }
}
