#pragma once
// The column model of the query windows' account grid, the sort kinds of
// their zip-code grid, and the check object of a selected item.

#include <cstdint>
#include <functional>

#include "support/DisplayEvents.h"

class TTerritory;

// Ordinals are stored in the preferences (255 means no sort).
enum TMapQueryAccountColumnType : std::uint8_t {
  ctNone = 0,
  ctID = 1,
  ctName = 2,
  ctAddress1 = 3,
  ctAddress2 = 4,
  ctCity = 5,
  ctState = 6,
  ctZipcode = 7,
  ctLatitude = 8,
  ctLongitude = 9,
  ctSegment = 10,
  ctTerritory = 11,
  ctOverride = 12,
  ctNumericData = 13,
  ctTextData = 14,
};
inline constexpr int kNoAccountSort = 255;

// The address group, numeric and text data carry their caption in the
// second header row under a group caption.
inline bool IsGroupedColumn(TMapQueryAccountColumnType t)
{
  return (t >= ctAddress1 && t <= ctZipcode) || t == ctNumericData || t == ctTextData;
}

struct TColumnRecord {
  TMapQueryAccountColumnType ColumnType = ctNone;
  std::int32_t Index = 0;  // the data or text field for ctNumericData, ctTextData
};

// A selected territory and whether it takes part in the member lists, the
// highlight, the copies and the action.
class TTerritoryCheck {
public:
  explicit TTerritoryCheck(TTerritory* xTerritory) : Territory(xTerritory) {}
  TTerritory* Territory;
  bool Checked = true;
};

// The grid images of the sort arrow: the ascending picture (image 16) and
// the descending one (image 15).
inline constexpr int kImage16 = 0;
inline constexpr int kImage15 = 1;

