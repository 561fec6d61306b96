#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "map/layers/ThematicStyle.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// The grid alignment of the model tests: 36 cells with "Sales" 10 + k, the
// point unit 28001, accounts hosted by cells 0, 7, 35, 30 and 20, and the
// territories North, South and West.
class ThematicItemStyle : public TBuiltAlignmentTest {
protected:
  static void SetColors(TThematicStyle& style, int count)
  {
    style.SetCount(count);
    for (int i = 0; i < count; ++i)
      style.GetElement(i).SetColor(TColor(i));
  }
};

}  // namespace

TEST_F(ThematicItemStyle, ZipValuesAndPointZips)
{
  TThematicZipStyle style(&fA);
  EXPECT_EQ(style.Alignment(), &fA);
  SetColors(style, 4);
  style.SetDataType(zdtData, 0);
  EXPECT_EQ(style.Distribution(), tdEqualCount);
  // Own value plus the accounts' total: cell 0 holds 10 + 100.
  EXPECT_EQ(style.ZipcodeValue(*fA.Zipcode().Zipcode(Code(0))), 110);
  EXPECT_EQ(style.ZipcodeValue(*fA.Zipcode().Zipcode(Code(7))), 17 + 70);
  EXPECT_EQ(style.Minimum(), 11);
  EXPECT_EQ(style.Maximum(), 110);
  // 36 cells in four categories of nine (11..16, 18..20 first: cells 0 and
  // 7 host accounts); data ranges meet at midpoints.
  EXPECT_EQ(style.GetElement(0).EndValue(), (20 + 21) / 2.0);
  EXPECT_EQ(style.GetElement(1).StartValue(), style.GetElement(0).EndValue());
  EXPECT_EQ(style.GetElement(3).EndValue(), 110);
  EXPECT_EQ(style.GetColor(110), TColor(3));

  // The point unit (no own value, no accounts) joins the items.
  style.SetIncludePointZips(true);
  EXPECT_EQ(style.Minimum(), 0);
  style.SetDistribution(tdEqualRange);
  EXPECT_EQ(style.GetElement(0).EndValue(), 110 / 4.0);

  // Account counts: five cells host one account each; every zero stays in
  // the first category, the ones fill the second.
  style.SetDataType(zdtSegmentCount, -1);
  EXPECT_EQ(style.Minimum(), 0);
  EXPECT_EQ(style.Maximum(), 1);
  EXPECT_EQ(style.GetElement(0).EndValue(), 0);
  EXPECT_EQ(style.GetElement(1).StartValue(), 1);
  EXPECT_EQ(style.GetElement(1).EndValue(), 1);
  EXPECT_EQ(style.GetColor(0), TColor(0));
  EXPECT_EQ(style.GetColor(1), TColor(1));
}

TEST_F(ThematicItemStyle, TerritoryValuesAndThinnedCategories)
{
  TThematicTerritoryStyle style(&fA);
  SetColors(style, 5);
  style.SetDistribution(tdEqualCount);
  // Three territories: categories 0, 2 and 3 remain.
  ASSERT_EQ(style.Count(), 3);
  EXPECT_EQ(style.GetElement(1).Color(), TColor(2));
  EXPECT_EQ(style.GetElement(2).Color(), TColor(3));
  const TTerritory& north = *fA.Territory().Find("North");
  EXPECT_EQ(style.TerritoryValue(north), 3);
  EXPECT_EQ(style.TerritoryValue(*fA.Territory().Find("West")), 0);
  EXPECT_EQ(style.Minimum(), 0);
  EXPECT_EQ(style.Maximum(), 3);

  style.SetDataType(zdtData, 0);
  EXPECT_EQ(style.TerritoryValue(north), north.GetData(0));
  EXPECT_EQ(style.Maximum(), std::max({north.GetData(0), fA.Territory().Find("South")->GetData(0),
                                       fA.Territory().Find("West")->GetData(0)}));
  // A column or segment a stored project names beyond the data reads 0.
  style.SetDataIndex(9);
  EXPECT_EQ(style.TerritoryValue(north), 0);
  style.SetDataType(zdtSegmentCount, 40);
  EXPECT_EQ(style.Maximum(), 0);
}

TEST(ThematicItemStyleEmpty, NoItemsColourNothing)
{
  TSalesForceAlignment a;
  TThematicTerritoryStyle territories(&a);
  territories.SetCount(3);
  territories.SetDistribution(tdEqualCount);
  EXPECT_EQ(territories.Count(), 3);
  EXPECT_EQ(territories.Minimum(), 0);
  EXPECT_EQ(territories.Maximum(), 0);
  TThematicZipStyle zips(&a);
  zips.SetCount(3);
  zips.SetDistribution(tdEqualCount);
  EXPECT_EQ(zips.GetColor(0), clWhite);
  zips.SetDistribution(tdEqualRange);
  EXPECT_EQ(zips.GetColor(0), clWhite);
}
