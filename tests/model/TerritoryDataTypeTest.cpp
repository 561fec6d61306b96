/*
 * Checks the conversion between territory data types and their names, and the number
 * TerritoryValue reads from a territory for each type. The first test needs no data; the second
 * reads two territories of the prebuilt alignment. Both cover bad input, which gives 255, an empty
 * name or 0 rather than an error.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/TerritoryDataType.h"
#include "tests/model/AlignmentFixture.h"

TEST(TerritoryDataType, NamesRoundTripAndUnknownIs255)
{
  const struct {
    TTerritoryDataType type;
    const char* name;
  } cases[] = {{tdtNone, "tdtNone"},
               {tdtData, "tdtData"},
               {tdtZipCount, "tdtZipCount"},
               {tdtAccountCount, "tdtAccountCount"},
               {tdtSegmentCount, "tdtSegmentCount"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TerritoryDataTypeName(c.type), c.name);
    EXPECT_EQ(TerritoryDataTypeFromName(c.name), c.type);
    EXPECT_TRUE(IsTerritoryDataType(c.type));
  }
  // The match is exact: an empty name, another case, another prefix and a trailing blank all fail.
  for (const char* bad : {"", "tdtzipcount", "zdtData", "tdtData "})
    EXPECT_EQ(int(TerritoryDataTypeFromName(bad)), 255) << bad;
  EXPECT_EQ(TerritoryDataTypeName(TTerritoryDataType(255)), "");
  EXPECT_FALSE(IsTerritoryDataType(5));
}

using TerritoryValueTest = TBuiltAlignmentTest;

TEST_F(TerritoryValueTest, EachTypeReadsItsValue)
{
  const TTerritory& north = *fA.Territory().Find("North");
  const TTerritory& west = *fA.Territory().Find("West");
  // Bad columns and types give 0, so a zero here would let the first row pass for the wrong
  // reason.
  ASSERT_GT(north.GetData(0), 0);
  const struct {
    const TTerritory* t;
    TTerritoryDataType type;
    int index;
    double expected;
  } cases[] = {
      {&north, tdtData, 0, north.GetData(0)},
      {&north, tdtData, 9, 0},  // a column beyond the data
      {&north, tdtData, -1, 0},
      {&north, tdtZipCount, 0, 4},
      {&west, tdtZipCount, 0, 2},
      {&north, tdtAccountCount, 0, 3},  // two hosted and one override
      {&west, tdtAccountCount, 0, 0},
      {&north, tdtSegmentCount, 0, double(north.GetSegmentCount(0))},
      {&north, tdtSegmentCount, 40, 0},
      {&north, tdtNone, 0, 0},
      {&north, TTerritoryDataType(255), 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TerritoryValue(*c.t, c.type, c.index), c.expected)
        << TerritoryDataTypeName(c.type).toStdString() << " " << c.index;
  // The segment row above takes its expected value from this same getter, so the number itself is
  // pinned here.
  EXPECT_EQ(north.GetSegmentCount(0), 3);
}
