/*
 * Checks the three map legends: the thematic one with its lines of grouped categories, the
 * over-and-under one and the bivariate one with its four cells. Most thematic tests give a style
 * fixed ranges, hand it to a legend by address and let the legend build its lines or its picture
 * from it. The alignment of the fixture supplies the column names and the territories. The other
 * tests write a legend as JSON or as a binary record and read it into one constructed with other
 * values, so that equality shows the fields were really read. The bivariate pictures are measured
 * by searching for the pixels of one cell's colour.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "map/layers/ThematicLegend.h"
#include "model/DataDefinition.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// A style of the given ranges and colours, built without an alignment.
void SetRanges(TThematicStyle& style, const std::vector<std::pair<double, double>>& ranges)
{
  style.SetCount(int(ranges.size()));
  for (int i = 0; i < int(ranges.size()); ++i) {
    TThematicStyleElement& e = style.GetElement(i);
    // Each category gets a different colour, so a blend of the first and the last of a group
    // differs from either of them.
    e.SetColor(TColor(0x000010 * (i + 1)));
    // The end goes in before the start, so a start is not set above an end that still has its old
    // value.
    e.SetEndValue(ranges[std::size_t(i)].second);
    e.SetStartValue(ranges[std::size_t(i)].first);
  }
}

std::vector<std::string> MemberNames(const QByteArray& json)
{
  const TJsonDocument doc = JsonParse(json);
  std::vector<std::string> names;
  // The members come in the order they were written, which lets the tests check the order as well
  // as the names. They are copied to strings because GetString() points into the document, which
  // ends with this function.
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
    names.emplace_back(it->name.GetString());
  return names;
}

template <class TLegend> QByteArray JsonOf(const TLegend& legend)
{
  TJsonWriter writer;
  legend.WriteProperties(writer);
  return writer.Text();
}

// The members each legend writes first, before its own. The tests compare whole lists, so a new
// base member or a changed order has to be entered here.
const std::vector<std::string> kBaseKeys = {"Visible",           "Font",      "Font Size",
                                            "Minimum Font Size", "Auto Size", "Centers Legend Visible"};

std::vector<std::string> WithBase(std::vector<std::string> own)
{
  std::vector<std::string> all = kBaseKeys;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

using ThematicLegendTest = TBuiltAlignmentTest;

}  // namespace

TEST_F(ThematicLegendTest, GroupsCategoriesIntoLines)
{
  // The group size is the smallest one for which categories divided by size, without the
  // remainder, is not above the maximum. For 25 categories and 10 lines, 25 / 2 = 12 is too many
  // and 25 / 3 = 8 fits, so there are eight lines of three and one for the remaining category. The
  // remainder can take a line above the maximum: 7 categories with 2 lines give groups of 3, 3 and
  // 1.
  const struct {
    int categories, maxLines, lines, perLine;
  } cases[] = {{10, 10, 10, 1}, {11, 10, 6, 2}, {25, 10, 9, 3}, {3, 2, 2, 2}, {7, 2, 3, 3}};
  for (const auto& c : cases) {
    TThematicStyle style;
    style.SetDataType(zdtSegmentCount, -1);
    std::vector<std::pair<double, double>> ranges;
    for (int i = 0; i < c.categories; ++i)
      ranges.emplace_back(i * 10, i * 10 + 9);
    SetRanges(style, ranges);
    TThematicLegend legend(ltTerritory, &fA, &style, &fA.DataDefinition(), {}, {});
    legend.SetMaximumLines(c.maxLines);
    legend.BuildLines();
    ASSERT_EQ(int(legend.Lines().size()), c.lines) << c.categories;
    const TThematicLegendLine& first = *legend.Lines().front();
    EXPECT_EQ(first.fFromIndex, 0);
    EXPECT_EQ(first.fToIndex, c.perLine - 1);
    EXPECT_EQ(first.fFromValue, 0);
    // A line spans from the start of its first category to the end of its last. With three per
    // line that is 0 to 2 * 10 + 9 = 29.
    EXPECT_EQ(first.fToValue, (c.perLine - 1) * 10 + 9);
    // The last line may hold fewer categories than the others, but it has to end at the last
    // category so that none is lost.
    EXPECT_EQ(legend.Lines().back()->fToIndex, c.categories - 1);
    // One category keeps its colour, more blend the first and the last.
    const TColor expected = c.perLine == 1 ? style.GetElement(0).Color()
                                           : BlendColors(style.GetElement(0).Color(),
                                                         style.GetElement(c.perLine - 1).Color(), 0.5);
    EXPECT_EQ(first.fColor, expected);
  }
}

TEST_F(ThematicLegendTest, ChoosesTheNumberMask)
{
  TDataDefinitionElement& sales = *fA.DataDefinition().GetData(0);
  // Whole bounds are written without decimals. Otherwise the column chooses a mask from the width
  // of the range, 1999.98 - 1000 = 999.98 or 0.75 - 0.5 = 0.25, and both ends use that mask. A
  // range with equal ends is written as one number.
  const struct {
    TThematicDataType type;
    double from, to;
    QString text;
  } cases[] = {
      {zdtData, 1000, 2000, "1,000 to 2,000"},
      {zdtData, 1000, 1999.98, FormatInMask(1000, sales.RangeMask(999.98)) + " to " +
                                   FormatInMask(1999.98, sales.RangeMask(999.98))},
      {zdtData, 0.5, 0.75, FormatInMask(0.5, sales.RangeMask(0.25)) + " to " +
                               FormatInMask(0.75, sales.RangeMask(0.25))},
      {zdtSegmentCount, 4, 4, "4"},
  };
  // The expected texts above are made with the same RangeMask call, so the mask itself is checked
  // once as a literal.
  EXPECT_EQ(sales.RangeMask(0.25), "#,##0.0");
  for (const auto& c : cases) {
    TThematicStyle style;
    style.SetDataType(c.type, 0);
    SetRanges(style, {{c.from, c.to}});
    TThematicLegend legend(ltZipcode, &fA, &style, &fA.DataDefinition(), {}, {});
    legend.BuildLines();
    ASSERT_EQ(legend.Lines().size(), 1u);
    EXPECT_EQ(legend.Lines()[0]->fText, c.text) << c.from << " " << c.to;
  }
  // One decimal rounds 0.75 up to 0.8, so the printed range looks a little wider than the real
  // one.
  EXPECT_EQ(FormatInMask(0.5, "#,##0.0") + " to " + FormatInMask(0.75, "#,##0.0"), "0.5 to 0.8");
}

TEST(FormatInMask, PercentIsALiteralAndAnEmptyFractionHasNoPoint)
{
  // A percent sign is written as it stands and does not multiply the value by 100. A "#" after the
  // point writes a digit only if there is one, and the point goes when no digit follows, so 3 in
  // "###0.#" is "3" while "0.00" forces "3.00". Text in quotes and a character after a backslash
  // are copied unchanged.
  const struct {
    double value;
    const char* mask;
    const char* text;
  } cases[] = {
      {-15, "#,##0%", "-15%"},
      {1234.4, "#,##0%", "1,234%"},
      {12.25, "###0.###", "12.25"},
      {-0.125, "###0.###", "-0.125"},
      {-15, "###0.###", "-15"},
      {2.5, "###0.#\" pts.\"", "2.5 pts."},
      {3, "###0.#\" pts.\"", "3 pts."},
      {3, "#,##0.00", "3.00"},
      {1500, "\"$\"#,##0.00\" k\"", "$1,500.00 k"},
      {7, "#,##0\" %\"", "7 %"},
      {7, "#,##0\\%", "7%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatInMask(c.value, c.mask), c.text) << c.mask;
}

TEST_F(ThematicLegendTest, TitlesAndSeries)
{
  TThematicTerritoryStyle style(&fA);
  TThematicLegend legend(ltTerritory, &fA, &style, &fA.DataDefinition(), {}, {});
  EXPECT_EQ(legend.Title(), "Thematic Territory Analysis");
  // Index -1 stands for the accounts of all segments and 0 for those without a segment. A column
  // index beyond the data gives an empty text instead of an error, and so does the type none.
  const struct {
    TThematicDataType type;
    int index;
    QString text;
  } cases[] = {{zdtSegmentCount, -1, "Total Accounts"},
               {zdtSegmentCount, 0, "No Segment Count"},
               {zdtData, 1, "Calls"},
               {zdtData, 7, ""},
               {zdtNone, 0, ""}};
  for (const auto& c : cases) {
    // The style is changed after the legend was made. The legend asks it again on each call, so no
    // rebuild is needed before SeriesText().
    style.SetDataType(c.type, c.index);
    EXPECT_EQ(legend.SeriesText(), c.text);
  }
}

TEST_F(ThematicLegendTest, MaximumLinesNeverBelowTwo)
{
  TThematicStyle style;
  TThematicLegend legend(ltZipcode, &fA, &style, &fA.DataDefinition(), {}, {});
  EXPECT_EQ(legend.MaximumLines(), 10);
  legend.SetMaximumLines(1);
  EXPECT_EQ(legend.MaximumLines(), 2);
  // The lower limit holds for values that are read as well as for those that are set, so a stored
  // 0 becomes 2.
  const TJsonDocument doc = JsonParse(R"({"Maximum Number of Lines": 0, "Type": "ltTerritory"})");
  legend.ReadProperties(doc);
  EXPECT_EQ(legend.MaximumLines(), 2);
  EXPECT_EQ(legend.Type(), ltTerritory);
  // An unknown type name is not taken.
  legend.ReadProperties(JsonParse(R"({"Type": "ltRegion"})"));
  EXPECT_EQ(legend.Type(), ltTerritory);
  // No categories: no lines, and the picture still has its title rows.
  legend.Redraw();
  EXPECT_TRUE(legend.Lines().empty());
  EXPECT_GT(legend.Legend().height(), 0);
}

TEST_F(ThematicLegendTest, ShrinksToTheMapHeight)
{
  TThematicStyle style;
  style.SetDataType(zdtSegmentCount, -1);
  std::vector<std::pair<double, double>> ranges;
  for (int i = 0; i < 10; ++i)
    ranges.emplace_back(i, i);
  SetRanges(style, ranges);
  // The legend asks for the map height through the callback, which captures this variable by
  // reference. Changing the variable therefore changes the map the legend sees, but a measured
  // height is kept until SetDirty(true) asks for a new one.
  int mapHeight = 100000;
  TThematicLegend legend(ltZipcode, &fA, &style, &fA.DataDefinition(), [&](TCustomLegend*) { return mapHeight; }, {});
  const int full = legend.Height();
  // One pixel less than the full height is enough to force a smaller font.
  mapHeight = full - 1;
  legend.SetDirty(true);
  const int shrunk = legend.Height();
  EXPECT_LT(shrunk, full);
  // A map too small for any size stops at the minimum font size.
  mapHeight = 1;
  // No font size fits a height of 1, so the minimum alone decides where the shrinking ends.
  // Lowering it from 8 to 7 must therefore make the legend smaller still.
  legend.SetMinimumFontSize(8);
  legend.SetDirty(true);
  const int smallest = legend.Height();
  legend.SetMinimumFontSize(7);
  legend.SetDirty(true);
  EXPECT_LT(legend.Height(), smallest);
  legend.SetAutoSize(false);
  legend.SetDirty(true);
  // The full height comes back although the map height is still 1, so shrinking has not
  // overwritten the chosen font size.
  EXPECT_EQ(legend.Height(), full);
}

TEST_F(ThematicLegendTest, JsonMembersInOrderAndRoundTrip)
{
  TThematicStyle style;
  TThematicLegend legend(ltTerritory, &fA, &style, &fA.DataDefinition(), {}, {});
  legend.SetMaximumLines(7);
  legend.SetFontSize(11);
  const QByteArray json = JsonOf(legend);
  EXPECT_EQ(MemberNames(json), WithBase({"Type", "Maximum Number of Lines"}));
  // Constructed with the other type and the default line count and font size, so equal JSON shows
  // that each of them was taken from the text.
  TThematicLegend back(ltZipcode, &fA, &style, &fA.DataDefinition(), {}, {});
  back.ReadProperties(JsonParse(json));
  EXPECT_EQ(JsonOf(back), json);

  TOverUnderLegend ou(&fA, &fA.DataDefinition(), tdtData, 1, 85, 115, 0x0000FF, 0xFF0000, {}, {});
  const QByteArray ouJson = JsonOf(ou);
  EXPECT_EQ(MemberNames(ouJson),
            WithBase({"Data Type", "Data Index", "Lower Bound", "Upper Bound", "Under Color", "Over Color"}));
  TOverUnderLegend ouBack(&fA, &fA.DataDefinition(), tdtNone, 0, 0, 0, 0, 0, {}, {});
  ouBack.ReadProperties(JsonParse(ouJson));
  EXPECT_EQ(JsonOf(ouBack), ouJson);
  // An unknown data type name becomes tdtZipCount. This differs from the legend type above, where
  // an unknown name leaves the old value.
  ouBack.ReadProperties(JsonParse(R"({"Data Type": "tdtPotential"})"));
  EXPECT_EQ(ouBack.DataType(), tdtZipCount);

  TBivariateLegend bi(&fA, &fA.DataDefinition(), tdtData, tdtAccountCount, 1, 0, 2.5, 3, 1, 2, 3, 4, {}, {});
  const QByteArray biJson = JsonOf(bi);
  EXPECT_EQ(MemberNames(biJson),
            WithBase({"X Data Series", "X Data Index", "Y Data Series", "Y Data Index", "X Break Point",
                      "Y Break Point", "Color High-High", "Color High-Low", "Color Low-High", "Color Low-Low"}));
  TBivariateLegend biBack(&fA, &fA.DataDefinition(), tdtNone, tdtNone, 0, 0, 0, 0, 0, 0, 0, 0, {}, {});
  biBack.ReadProperties(JsonParse(biJson));
  EXPECT_EQ(JsonOf(biBack), biJson);
  // A string that names no series and a value that is no string at all have the same result.
  biBack.ReadProperties(JsonParse(R"({"X Data Series": "x", "Y Data Series": 3})"));
  EXPECT_EQ(biBack.XSeries(), tdtZipCount);
  EXPECT_EQ(biBack.YSeries(), tdtZipCount);
}

TEST_F(ThematicLegendTest, LegacyRecordsRoundTripAndTruncationFails)
{
  TThematicStyle style;
  TThematicLegend legend(ltTerritory, &fA, &style, &fA.DataDefinition(), {}, {});
  legend.SetMaximumLines(5);
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  legend.Put(writer);
  // version, base record, type byte, lines.
  EXPECT_EQ(bytes.left(4), QByteArray("\x01\x00\x00\x00", 4));
  // The last five bytes are the type in one byte and the number of lines as a little-endian 32-bit
  // integer.
  EXPECT_EQ(bytes.right(5), QByteArray("\x01\x05\x00\x00\x00", 5));
  TThematicLegend back(ltZipcode, &fA, &style, &fA.DataDefinition(), {}, {});
  TBinaryReader reader(bytes);
  back.Get(reader);
  EXPECT_EQ(back.Type(), ltTerritory);
  EXPECT_EQ(back.MaximumLines(), 5);
  // One byte short, so the number of lines cannot be read completely and Get must throw instead of
  // keeping part of it.
  TBinaryReader cut(bytes.left(bytes.size() - 1));
  EXPECT_ANY_THROW(back.Get(cut));

  TOverUnderLegend ou(&fA, &fA.DataDefinition(), tdtSegmentCount, 1, 85, 115, 0x0000FF, 0xFF0000, {}, {});
  QByteArray ouBytes;
  TBinaryWriter ouWriter(ouBytes);
  ou.Put(ouWriter);
  // A data type written with high bytes set reads its low byte.
  QByteArray patched = ouBytes;
  // Counted from the end, because the base record in front varies in length. The fields from the
  // type on are type 4, index 4, the two bounds 8 each and the two colours 4 each, so the type
  // starts 32 bytes before the end.
  const qsizetype typeAt = ouBytes.size() - 4 - 4 - 8 - 8 - 4 - 4;
  // The number is little-endian, so the byte after the first is a high byte. The type must still
  // read as tdtSegmentCount.
  patched[typeAt + 1] = 0x7F;
  TOverUnderLegend ouBack(&fA, &fA.DataDefinition(), tdtNone, 0, 0, 0, 0, 0, {}, {});
  TBinaryReader ouReader(patched);
  ouBack.Get(ouReader);
  EXPECT_EQ(ouBack.DataType(), tdtSegmentCount);
  EXPECT_EQ(ouBack.DataIndex(), 1);
  EXPECT_EQ(ouBack.LowerBound(), 85);
  EXPECT_EQ(ouBack.UpperBound(), 115);
  // The constructor takes the over colour before the under colour, while the JSON members name the
  // under colour first.
  EXPECT_EQ(ouBack.OverColor(), 0x0000FFu);
  EXPECT_EQ(ouBack.UnderColor(), 0xFF0000u);
  TBinaryReader ouCut(ouBytes.left(ouBytes.size() - 2));
  EXPECT_ANY_THROW(ouBack.Get(ouCut));
}

TEST_F(ThematicLegendTest, OverUnderTextsAndValidity)
{
  // The bounds have fractions to show the rounding: 85.4 is written as 85 and 1115.5 as 1,116,
  // with a thousands separator. The lines run from over to under, as the legend shows them.
  TOverUnderLegend legend(&fA, &fA.DataDefinition(), tdtZipCount, 0, 85.4, 1115.5, 0x2020CC, 0xDC2020, {}, {});
  EXPECT_EQ(legend.Title(), "Over & Under Territories");
  const auto lines = legend.LineTexts();
  EXPECT_EQ(lines[0], "> 1,116");
  EXPECT_EQ(lines[1], "In Range");
  EXPECT_EQ(lines[2], "< 85");
  EXPECT_TRUE(legend.IsValid());
  // 255 is no data type of the program, so the legend must report itself invalid.
  legend.SetDataType(TTerritoryDataType(255));
  EXPECT_FALSE(legend.IsValid());
  legend.SetDataType(tdtSegmentCount);
  legend.SetDataIndex(0);
  // Segment index 0 has another text here than in the thematic legend, which calls it "No Segment
  // Count".
  EXPECT_EQ(legend.SeriesText(), "Unassigned Segment Count");
  legend.SetDataType(tdtAccountCount);
  EXPECT_EQ(legend.SeriesText(), "Total Accounts");
}

TEST_F(ThematicLegendTest, BivariateCellsAndCounts)
{
  // The values come first, then the break points. A value equal to its break point is high, and
  // the first word of a cell name belongs to X: (3, 2.9) against (3, 3) is high-low.
  EXPECT_EQ(BivariateCellOf(3, 3, 3, 3), bcHighHigh);
  EXPECT_EQ(BivariateCellOf(3, 2.9, 3, 3), bcHighLow);
  EXPECT_EQ(BivariateCellOf(2.9, 3, 3, 3), bcLowHigh);
  EXPECT_EQ(BivariateCellOf(2.9, 2.9, 3, 3), bcLowLow);
  // North has 4 zip codes and 3 accounts, South 4 and 3, West 2 and 0.
  TBivariateLegend legend(&fA, &fA.DataDefinition(), tdtZipCount, tdtAccountCount, 0, 0, 4, 3, 0x0000FF, 0x00FF00,
                          0xFF0000, 0x00FFFF, {}, {});
  legend.CountQuadrants();
  EXPECT_EQ(legend.BucketCount(), (std::array<std::int32_t, 4>{1, 0, 0, 2}));
  // Either series none leaves the counters as they are.
  legend.SetXDataType(tdtNone, 0);
  // With a Y break point of 100 no territory is high in Y any more, so a new count would change
  // the numbers. Their staying the same shows that the count was skipped.
  legend.SetYDivide(100);
  legend.CountQuadrants();
  EXPECT_EQ(legend.BucketCount(), (std::array<std::int32_t, 4>{1, 0, 0, 2}));
  legend.SetXDataType(TTerritoryDataType(255), 0);
  EXPECT_FALSE(legend.IsValid());
}

TEST_F(ThematicLegendTest, BivariateCellsAreSeventyPixelsAtEveryFontSize)
{
  // (The width rule ignores the grid, so at small sizes the cells reach past
  // the picture's edges.)
  for (int size : {12, 16, 24}) {
    // No territory reaches the break points of 100, so all of them are in the low-low cell and the
    // low-high cell stays one plain area that can be measured.
    TBivariateLegend legend(&fA, &fA.DataDefinition(), tdtZipCount, tdtAccountCount, 0, 0, 100, 100, 0x0000FF,
                            0x00FF00, 0xFF0000, 0x00FFFF, {}, {});
    legend.SetFontSize(size);
    const QImage& picture = legend.Legend();
    // Every territory is low-low (no number drawn in empty cells): find the
    // low-high cell's run of its colour along a row through its middle.
    const QRgb loHi = QColor(0, 0, 255).rgba();  // $FF0000 is blue
    int top = -1;
    for (int y = 0; y < picture.height() && top < 0; ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, y) == loHi) {
          top = y;
          break;
        }
    ASSERT_GE(top, 0) << size;
    int run = 0, best = 0;
    // The row 35 pixels below the top is the middle of a 70-pixel cell. The longest unbroken run
    // is taken, so the same colour elsewhere in the row would not add to the width.
    for (int x = 0; x < picture.width(); ++x) {
      run = picture.pixel(x, top + 35) == loHi ? run + 1 : 0;
      best = std::max(best, run);
    }
    EXPECT_EQ(best, 70) << size;
    int column = 0;
    // Low X is to the left, so a column 40 pixels left of the centre passes through the low-high
    // cell. Counting stops at the first other colour.
    for (int y = top; y < picture.height() && picture.pixel(picture.width() / 2 - 40, y) == loHi; ++y)
      ++column;
    EXPECT_EQ(column, 70) << size;
  }
}

TEST_F(ThematicLegendTest, LongYTitlePushesTheGridDown)
{
  // Returns the first row with a pixel of the colour, or -1 if there is none. The low-high cell is
  // in the upper row of the grid, so its first row shows where the grid begins.
  auto gridTop = [](const QImage& picture, QRgb colour) {
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, y) == colour)
          return y;
    return -1;
  };
  const QRgb loHi = QColor(0, 0, 255).rgba();
  // The two legends differ only in the index of the Y column, 0 here and 1 below, so the name of
  // column 1 is the only reason for a different layout.
  TBivariateLegend shortTitle(&fA, &fA.DataDefinition(), tdtZipCount, tdtData, 0, 0, 100, 100, 0x0000FF, 0x00FF00,
                              0xFF0000, 0x00FFFF, {}, {});
  TBivariateLegend longTitle(&fA, &fA.DataDefinition(), tdtZipCount, tdtData, 0, 1, 100, 100, 0x0000FF, 0x00FF00,
                             0xFF0000, 0x00FFFF, {}, {});
  // Renamed before either picture is asked for, so the long title is already there when the layout
  // is measured.
  fA.DataDefinition().GetData(1)->SetName("A very long column name for the vertical series title");
  const int shortTop = gridTop(shortTitle.Legend(), loHi);
  const int longTop = gridTop(longTitle.Legend(), loHi);
  EXPECT_GT(longTop, shortTop);
  EXPECT_GT(longTitle.Legend().height(), shortTitle.Legend().height());
}
