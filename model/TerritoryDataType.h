#pragma once
#include <QString>
#include <cstdint>

class TTerritory;

// Which value of a territory a map or chart shows. A name that is no member
// reads as the out-of-range value 255; each reader decides what that means.
enum TTerritoryDataType : std::uint8_t {
  tdtNone,          // nothing (0)
  tdtData,          // the running total of a numeric data column
  tdtZipCount,      // the territory's zip codes
  tdtAccountCount,  // the territory's accounts
  tdtSegmentCount,  // the territory's accounts in one segment
};

constexpr std::uint8_t TerritoryDataTypeInvalid = 255;

// The member name as files store it; empty for a value that is no member.
QString TerritoryDataTypeName(TTerritoryDataType type);
// The member of a name; 255 for any other text.
TTerritoryDataType TerritoryDataTypeFromName(const QString& name);
// True for a member of the enumeration.
bool IsTerritoryDataType(int value);

// The value of a territory for a data type and its column or segment index;
// 0 for tdtNone, any other value, and an index outside the territory's data.
double TerritoryValue(const TTerritory& territory, TTerritoryDataType type, int index);
