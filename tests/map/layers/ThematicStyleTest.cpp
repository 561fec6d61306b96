/*
 * Checks the category style without a map: how a value finds its colour, how the range is split
 * into equal parts or equal numbers of items, and how a changed boundary moves its neighbours.
 * Style files, project JSON and the older binary record are written and read back, the files also
 * through Python. The base style has no items of its own, so the tests of the equal-count split
 * derive TValueStyle, which feeds it a plain list. Order matters when building a style: the limits
 * and categories must be there before SetDistribution, because that call calculates the ranges.
 * Python also repeats the calculations on its own, and those results are compared exactly.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "TestSupport.h"
#include "map/layers/ThematicStyle.h"
#include "support/JsonHelpers.h"
#include "support/Random.h"
#include "support/Streams.h"

namespace {

// A style of n categories with the colours 1..n and equal ranges over [min, max].
std::unique_ptr<TThematicStyle> RangeStyle(int n, double min, double max)
{
  auto style = std::make_unique<TThematicStyle>();
  style->SetMinimum(min);
  style->SetMaximum(max);
  for (int i = 0; i < n; ++i) {
    auto e = std::make_unique<TThematicStyleElement>();
    e->SetColor(TColor(i + 1));
    style->Add(std::move(e));
  }
  // Comes last because it calculates the ranges from the limits and the number of categories
  // present at that moment.
  style->SetDistribution(tdEqualRange);
  return style;
}

// Sets the ranges by hand (Updating on, so the neighbour rule stays quiet).
void SetStyleRanges(TThematicStyle& style, const std::vector<std::pair<double, double>>& ranges)
{
  // With the rule active, a value set for one category could move a neighbour that was already
  // filled in. Switching Updating off again makes it work for the changes the tests make later.
  style.SetUpdating(true);
  style.SetCount(int(ranges.size()));
  for (int i = 0; i < int(ranges.size()); ++i) {
    style.GetElement(i).SetStartValue(ranges[std::size_t(i)].first);
    style.GetElement(i).SetEndValue(ranges[std::size_t(i)].second);
  }
  style.SetUpdating(false);
}

std::vector<std::pair<double, double>> Ranges(const TThematicStyle& style)
{
  std::vector<std::pair<double, double>> r;
  for (int i = 0; i < style.Count(); ++i)
    r.emplace_back(style.GetElement(i).StartValue(), style.GetElement(i).EndValue());
  return r;
}

std::vector<TColor> Colors(const TThematicStyle& style)
{
  std::vector<TColor> r;
  for (int i = 0; i < style.Count(); ++i)
    r.push_back(style.GetElement(i).Color());
  return r;
}

}  // namespace

TEST(ThematicStyle, DefaultsOfStyleAndCategory)
{
  TThematicStyle style;
  EXPECT_EQ(style.Count(), 0);
  EXPECT_EQ(style.DataType(), zdtSegmentCount);
  // Index -1 stands for all segments together, so a new style counts all accounts.
  EXPECT_EQ(style.DataIndex(), -1);
  EXPECT_EQ(style.Distribution(), tdEqualCount);
  EXPECT_FALSE(style.Reversed());
  EXPECT_FALSE(style.Updating());
  EXPECT_EQ(style.Alignment(), nullptr);
  TThematicStyleElement e;
  EXPECT_EQ(e.Color(), TColor(0x00FFFF));
  EXPECT_EQ(e.StartValue(), 0);
  EXPECT_EQ(e.EndValue(), 0);
  // An index outside the list throws. Delete, tested further down, ignores such an index.
  EXPECT_THROW(style.GetElement(0), std::out_of_range);
}

TEST(ThematicStyle, GetColorOfFiveEqualRanges)
{
  const auto style = RangeStyle(5, 0, 10);
  EXPECT_EQ(Ranges(*style), (std::vector<std::pair<double, double>>{{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}}));
  // A shared boundary belongs to the lower category: 2 has colour 1 and 2.01 colour 2. Both limits
  // are inside. A value beyond them or one that is no number is white, the colour for no category.
  const struct {
    double value;
    TColor color;
  } cases[] = {{2, 1}, {2.01, 2}, {0, 1}, {10, 5}, {4, 2}, {7.5, 4}, {10.5, clWhite}, {-1, clWhite},
               {std::numeric_limits<double>::quiet_NaN(), clWhite}};
  for (const auto& c : cases)
    EXPECT_EQ(style->GetColor(c.value), c.color) << c.value;
}

TEST(ThematicStyle, GetColorFallsToTheUpperCategoryInACountGap)
{
  TThematicStyle style;
  style.SetMinimum(0);
  style.SetMaximum(10);
  SetStyleRanges(style, {{0, 3}, {4, 6}, {7, 10}});
  for (int i = 0; i < 3; ++i)
    style.GetElement(i).SetColor(TColor(i + 1));
  // A count style leaves a gap between 3 and 4. The first category whose end is not below the
  // value takes it, so 3.5 goes to the second although that one starts at 4.
  EXPECT_EQ(style.GetColor(3.5), TColor(2));
  EXPECT_EQ(style.GetColor(6.5), TColor(3));
  EXPECT_EQ(style.GetColor(3), TColor(1));
}

TEST(ThematicStyle, NoCategoriesDrawNothingAndDivideByNothing)
{
  TThematicStyle style;
  style.SetMaximum(10);
  EXPECT_EQ(style.GetColor(5), clWhite);
  // The width of a category is the range divided by their number, so a split must be left out when
  // there are none.
  style.SetDistribution(tdEqualRange);
  style.SetDistribution(tdCustom);
  style.SetReversed(true);
  EXPECT_EQ(style.Count(), 0);
  // Growing from nothing: the new categories take the default colour.
  style.SetCount(2);
  EXPECT_EQ(Colors(style), (std::vector<TColor>{0x00FFFF, 0x00FFFF}));
  style.SetCount(0);
  EXPECT_EQ(style.GetColor(5), clWhite);
  // Indexes outside the list are ignored, even when it is empty.
  style.Delete(3);
  style.Delete(-1);
}

TEST(ThematicStyle, SetCountRepeatsTheLastColourAndSplitsEvenly)
{
  auto style = RangeStyle(2, 0, 8);
  // Set to another distribution first, so the check below shows that SetCount itself changes to
  // equal ranges.
  style->SetDistribution(tdEqualCount);
  style->SetCount(4);
  EXPECT_EQ(style->Distribution(), tdEqualRange);
  EXPECT_EQ(Colors(*style), (std::vector<TColor>{1, 2, 2, 2}));
  EXPECT_EQ(Ranges(*style), (std::vector<std::pair<double, double>>{{0, 2}, {2, 4}, {4, 6}, {6, 8}}));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(style->GetElement(i).Index(), i);
  style->SetCount(1);
  // Shrinking removes categories from the end, and the one that is left takes the whole range from
  // 0 to 8.
  EXPECT_EQ(Ranges(*style), (std::vector<std::pair<double, double>>{{0, 8}}));
}

TEST(ThematicStyle, NeighbourRuleRunsAlongTheList)
{
  // A count style: the next start is one above the whole part of an end.
  TThematicStyle counts;
  counts.SetMaximum(10);
  SetStyleRanges(counts, {{0, 3}, {4, 6}, {7, 10}});
  // Counts are whole, so 7.4 does not stay: the category ends at 7 and the next begins at 8.
  // Moving a boundary by hand also makes the distribution custom.
  counts.GetElement(1).SetEndValue(7.4);
  EXPECT_EQ(Ranges(counts), (std::vector<std::pair<double, double>>{{0, 3}, {4, 7}, {8, 10}}));
  EXPECT_EQ(counts.Distribution(), tdCustom);
  // The even split does not use the rule for counts. Its boundaries keep their fractions, and each
  // start equals the end before it.
  counts.SetDistribution(tdEqualRange);
  EXPECT_EQ(counts.GetElement(0).EndValue(), 10.0 / 3);
  EXPECT_EQ(counts.GetElement(2).StartValue(), 2 * (10.0 / 3));

  // A data style: the chain ends when nothing changes any more.
  TThematicStyle data;
  data.SetDataType(zdtData, 0);
  SetStyleRanges(data, {{0, 1}, {1, 3}, {3, 5}});
  // The start moves down through the list, but not below the start of the first category. The two
  // lower categories shrink to {0, 0} and the last one becomes {0, 5} instead of starting at -5.
  data.GetElement(2).SetStartValue(-5);
  EXPECT_EQ(Ranges(data), (std::vector<std::pair<double, double>>{{0, 0}, {0, 0}, {0, 5}}));
  EXPECT_EQ(data.Distribution(), tdCustom);

  // A new end below the start pulls the start down with it.
  SetStyleRanges(data, {{0, 2}, {2, 4}, {4, 6}});
  // The second category becomes {1, 1}. Its neighbours meet it there, with the first ending at 1
  // and the last starting at 1, while the outer limits 0 and 6 stay.
  data.GetElement(1).SetEndValue(1);
  EXPECT_EQ(Ranges(data), (std::vector<std::pair<double, double>>{{0, 1}, {1, 1}, {1, 6}}));
}

TEST(ThematicStyle, DataTypeChangesResetTheDistribution)
{
  auto style = RangeStyle(2, 0, 4);
  style->SetDistribution(tdCustom);
  style->SetDataType(zdtSegmentCount, -1);  // unchanged: nothing
  EXPECT_EQ(style->Distribution(), tdCustom);
  style->SetDataType(zdtSegmentCount, 2);  // index only: keeps the distribution
  EXPECT_EQ(style->Distribution(), tdCustom);
  style->SetDataType(zdtData, 2);
  EXPECT_EQ(style->Distribution(), tdEqualCount);
  EXPECT_EQ(style->DataIndex(), 2);
  // Moved away from equal count again, so that the next change of type has something to reset.
  style->SetDistribution(tdEqualRange);
  style->SetDataType(zdtNone);
  EXPECT_EQ(style->Distribution(), tdEqualCount);
  style->SetDataIndex(5);
  EXPECT_EQ(style->DataIndex(), 5);
}

TEST(ThematicStyle, ReverseCopyAndApply)
{
  auto style = RangeStyle(5, 0, 10);
  style->SetName("Mine");
  // Reversing exchanges the colours only. Setting it back restores the first order, so the call
  // must act on a change of the flag and not each time the colours are read.
  style->SetReversed(true);
  EXPECT_EQ(Colors(*style), (std::vector<TColor>{5, 4, 3, 2, 1}));
  EXPECT_EQ(style->GetElement(0).EndValue(), 2);  // ranges stay
  style->SetReversed(false);
  EXPECT_EQ(Colors(*style), (std::vector<TColor>{1, 2, 3, 4, 5}));

  // Same count on a reversed style: the colours from the other's end, the name stays.
  auto gallery = RangeStyle(5, 0, 1);
  for (int i = 0; i < 5; ++i)
    gallery->GetElement(i).SetColor(TColor(10 + i));
  gallery->SetName("Blues");
  gallery->SetCategory("Sequential");
  style->SetReversed(true);
  style->Apply(*gallery);
  // The gallery style is not reversed, so its colours 10 to 14 are laid on from the other end.
  EXPECT_EQ(Colors(*style), (std::vector<TColor>{14, 13, 12, 11, 10}));
  EXPECT_EQ(style->Name(), "Mine");
  // The limits stay those of the style: the last category ends at 10 and not at the gallery's 1.
  EXPECT_EQ(style->GetElement(4).EndValue(), 10);

  // Another count: the categories are taken (last first when reversed) with name and category.
  auto three = RangeStyle(3, 0, 1);
  three->SetName("Three");
  style->Apply(*three);
  EXPECT_EQ(Colors(*style), (std::vector<TColor>{3, 2, 1}));
  EXPECT_EQ(style->Name(), "Three");
  EXPECT_TRUE(style->Reversed());

  // Copy takes Reversed, keeps the own distribution and re-splits.
  TThematicStyle copy;
  // The copy gets its own distribution and maximum first, to show that Copy keeps both. The range
  // from 0 to 6 is divided by the three copied categories, although the source ends at 10.
  copy.SetDistribution(tdEqualRange);
  copy.SetMaximum(6);
  copy.Copy(*style);
  EXPECT_TRUE(copy.Reversed());
  EXPECT_EQ(copy.Name(), "Three");
  EXPECT_EQ(copy.Distribution(), tdEqualRange);
  EXPECT_EQ(Ranges(copy), (std::vector<std::pair<double, double>>{{0, 2}, {2, 4}, {4, 6}}));
  // The colours are taken in the order they have in the source. Reversing them again because the
  // flag is copied too would give 1, 2, 3.
  EXPECT_EQ(Colors(copy), (std::vector<TColor>{3, 2, 1}));
}

TEST(ThematicStyle, EqualRangesMatchAPythonComputation)
{
  // The cases include a negative start, a range of width zero and limits of very different size,
  // where a changed order of calculation would show in the last digits.
  const struct {
    double min, max;
    int n;
  } cases[] = {{0, 10, 5}, {-3.7, 12345.678, 7}, {0.1, 0.3, 9}, {5, 5, 3}, {1e-9, 1e9, 11}};
  QString args;
  for (const auto& c : cases) {
    auto style = RangeStyle(c.n, c.min, c.max);
    // Seventeen digits carry a double to Python without loss, and %r prints one that reads back
    // the same. Python also calculates lo + i * w in the same way, so the ranges can be compared
    // exactly. Adding the width step by step would collect rounding errors and fail.
    const TPeerResult r = RunPeerPython(R"PY(
import sys
lo, hi, n = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
w = (hi - lo) / n
print(' '.join('%r %r' % (lo + i * w, lo + (i + 1) * w) for i in range(n)))
)PY",
                                        {QString::number(c.min, 'g', 17), QString::number(c.max, 'g', 17),
                                         QString::number(c.n)});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    const QStringList v = r.fStdout.trimmed().split(' ');
    // Two numbers per category, a start and an end. Checked first because the loop below indexes
    // the list.
    ASSERT_EQ(v.size(), 2 * c.n);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(style->GetElement(i).StartValue(), v[2 * i].toDouble()) << i;
      EXPECT_EQ(style->GetElement(i).EndValue(), v[2 * i + 1].toDouble()) << i;
    }
  }
}

// --- style files ---------------------------------------------------------------

TEST(ThematicStyle, StyleFileWrittenAndReadThroughPython)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("Sequential.tsf");
  // Python writes two sections in UTF-16, one without colour keys.
  const TPeerResult w = RunPeerPython(R"PY(
import sys
text = '[Other]\r\nCount=1\r\nR0=1\r\nG0=2\r\nB0=3\r\n[Greens]\r\nCount=3\r\nR0=229\r\nG0=245\r\nB0=224\r\nR1=161\r\nG1=217\r\nB1=155\r\nR2=300\r\nG2=109\r\nB2=44\r\n[Black]\r\nCount=3\r\n'
open(sys.argv[1], 'w', encoding='utf-16', newline='').write(text)
)PY",
                                      {fn});
  ASSERT_EQ(w.fExitCode, 0) << w.fStderr.toStdString();

  TThematicStyle style;
  // Set beforehand, so the check below shows that loading resets it.
  style.SetReversed(true);
  style.LoadFromFile(fn, "Greens");
  EXPECT_EQ(style.Name(), "Greens");
  // The category is not in the file text: it is the file name without its extension.
  EXPECT_EQ(style.Category(), "Sequential");
  EXPECT_FALSE(style.Reversed());
  // A colour part above 255 keeps its low byte, so 300 becomes 44.
  EXPECT_EQ(Colors(style), (std::vector<TColor>{RGBColor(229, 245, 224), RGBColor(161, 217, 155),
                                                RGBColor(300 & 0xFF, 109, 44)}));
  TThematicStyle black;
  black.LoadFromFile(fn, "Black");
  // Colour keys that are missing read as 0, so the three categories are black but still exist.
  EXPECT_EQ(Colors(black), (std::vector<TColor>{0, 0, 0}));
  TThematicStyle missing;
  missing.LoadFromFile(fn, "Nowhere");
  EXPECT_EQ(missing.Count(), 0);

  // Saving replaces only its own section; python reads the result.
  style.SetName("Greens");
  // Fewer categories than the file holds. The keys R2, G2 and B2 of the old section must therefore
  // be gone after saving, which simply overwriting the keys would not achieve.
  style.SetCount(2);
  style.GetElement(1).SetColor(RGBColor(0, 109, 44));
  ASSERT_TRUE(style.SaveToFile(fn));
  TThematicStyle fresh;
  fresh.SetName("New One");
  fresh.SetCount(1);
  fresh.GetElement(0).SetColor(RGBColor(8, 48, 107));
  ASSERT_TRUE(fresh.SaveToFile(fn));
  // Checks the byte order mark of little-endian UTF-16 and then lists the sections in file order.
  // Setting optionxform to str keeps the case of the keys, which configparser would otherwise make
  // lower case.
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, sys
raw = open(sys.argv[1], 'rb').read()
assert raw[:2] == b'\xff\xfe', raw[:2]
cp = configparser.ConfigParser(); cp.optionxform = str
cp.read(sys.argv[1], encoding='utf-16')
for s in cp.sections():
    print(s + ':' + ','.join(k + '=' + v for k, v in cp.items(s)))
)PY",
                                      {fn});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // A saved section is removed and written again at the end, so Greens now follows Black. The
  // other sections keep their place and content.
  EXPECT_EQ(r.fStdout.trimmed().split('\n'),
            (QStringList{"Other:Count=1,R0=1,G0=2,B0=3", "Black:Count=3",
                         "Greens:Count=2,R0=229,G0=245,B0=224,R1=0,G1=109,B1=44",
                         "New One:Count=1,R0=8,G0=48,B0=107"}));
}

TEST(ThematicStyle, StyleFileErrors)
{
  QTemporaryDir dir;
  // A save into a folder that cannot be made is swallowed.
  QFile blocker(dir.filePath("file"));
  // A plain file now has the name that the save needs as a folder, so the folder cannot be made.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto style = RangeStyle(2, 0, 1);
  style->SetName("X");
  EXPECT_FALSE(style->SaveToFile(dir.filePath("file/sub/x.tsf")));
  // A damaged count is reported, not allocated.
  const QString fn = dir.filePath("bad.tsf");
  {
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given in bytes: 23 characters of two bytes each are 46. It has to be counted
    // again whenever the text changes.
    f.write(QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(u"[X]\r\nCount=2000000000\r\n"), 46));
  }
  EXPECT_THROW(style->LoadFromFile(fn, "X"), std::runtime_error);
  // So is a negative count, or one that is no number.
  TThematicStyle neg;
  {
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(u"[X]\r\nCount=-4\r\n"), 30));
  }
  EXPECT_THROW(neg.LoadFromFile(fn, "X"), std::runtime_error);
  // The failed load has added no categories, so the same style can be used for the next damaged
  // file.
  EXPECT_EQ(neg.Count(), 0);
  {
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(u"[X]\r\nCount=two\r\n"), 32));
  }
  EXPECT_THROW(neg.LoadFromFile(fn, "X"), std::runtime_error);
  // A style the file does not hold gives no categories.
  neg.LoadFromFile(fn, "Y");
  EXPECT_EQ(neg.Count(), 0);
}

// --- project JSON and legacy form ------------------------------------------------

TEST(ThematicStyle, JsonMembersInOrderAndBack)
{
  auto style = RangeStyle(2, 0, 4);
  style->SetName("Blues");
  style->SetCategory("Sequential");
  style->SetDataType(zdtData, 3);
  // Changing the data type has put the distribution back to equal count, so the even split is
  // chosen again to give the ranges 0 to 2 and 2 to 4.
  style->SetDistribution(tdEqualRange);
  TJsonWriter writer(false);
  style->WriteProperties(writer);
  // Compared as text, so the order of the members, the form 0.0 and the spelling of the names are
  // all fixed. The distribution is not among the members.
  EXPECT_EQ(writer.Text().toStdString(),
            R"({"Name":"Blues","Category":"Sequential","Data Type":"zdtData","Data Index":3,"Updating":false,)"
            R"("Reversed":false,"Minimum":0.0,"Maximum":4.0,"Thematic Elements":[{"Start Value":0.0,)"
            R"("End Value":2.0,"Color":1,"Index":0},{"Start Value":2.0,"End Value":4.0,"Color":2,"Index":1}]})");

  TThematicStyle read;
  read.SetDistribution(tdCustom);
  const TJsonDocument doc = JsonParse(writer.Text());
  read.ReadProperties(doc);
  EXPECT_EQ(read.Name(), "Blues");
  EXPECT_EQ(read.DataType(), zdtData);
  EXPECT_EQ(read.DataIndex(), 3);
  EXPECT_EQ(read.Distribution(), tdCustom);  // not stored, not re-split
  EXPECT_EQ(Ranges(read), Ranges(*style));
  EXPECT_EQ(Colors(read), Colors(*style));
}

TEST(ThematicStyle, JsonReadDefaults)
{
  auto style = RangeStyle(3, 1, 4);
  style->SetName("Keep");
  style->SetDataType(zdtData, 7);
  // The indexes of the first and the last category are exchanged while their positions stay, so
  // sorting by index turns the colours 1, 2, 3 into 3, 2, 1.
  style->GetElement(0).SetIndex(2);
  style->GetElement(2).SetIndex(0);
  // No elements: the categories stay and are sorted by Index; numbers stay,
  // strings and Booleans take their defaults, an unknown type is 255.
  const TJsonDocument doc = JsonParse(R"({"Data Type":"zdtSomething","Reversed":1})");
  style->ReadProperties(doc);
  EXPECT_EQ(style->Name(), "");
  EXPECT_EQ(style->Category(), "");
  EXPECT_EQ(int(style->DataType()), 255);
  // A missing number keeps its old value, while the missing name above became empty. Reversed is
  // false because the number 1 is not accepted as a Boolean.
  EXPECT_EQ(style->DataIndex(), 7);
  EXPECT_FALSE(style->Reversed());
  EXPECT_EQ(style->Minimum(), 1);
  EXPECT_EQ(style->Maximum(), 4);
  EXPECT_EQ(Colors(*style), (std::vector<TColor>{3, 2, 1}));

  // Elements that are no objects are skipped; missing keys keep a new category's defaults.
  const TJsonDocument doc2 = JsonParse(
      R"({"Data Type":"zdtNone","Thematic Elements":[{"Index":5,"Color":255},7,{"Start Value":1.5,"Index":1}]})");
  style->ReadProperties(doc2);
  EXPECT_EQ(style->DataType(), zdtNone);
  // The number 7 in the list is left out. The other two are sorted by index, so the one with index
  // 1 comes before the one with index 5, although the text has them the other way round.
  ASSERT_EQ(style->Count(), 2);
  EXPECT_EQ(style->GetElement(0).StartValue(), 1.5);
  EXPECT_EQ(style->GetElement(0).Color(), TColor(0x00FFFF));
  EXPECT_EQ(style->GetElement(1).Color(), TColor(255));
  EXPECT_EQ(style->GetElement(1).Index(), 5);
  // The categories are hooked to the neighbour rule once read.
  style->GetElement(0).SetEndValue(3);
  // With the type none the next start equals the end, 3. The step of one to the next whole number
  // belongs to count styles.
  EXPECT_EQ(style->GetElement(1).StartValue(), 3);
}

TEST(ThematicStyle, LegacyRecordRoundTrip)
{
  auto style = RangeStyle(3, -1, 2);
  style->SetName("Legacy");
  style->SetCategory("Files");
  style->SetDataType(zdtData, 4);
  style->SetReversed(true);
  // An index that does not match the position, to show below that the record does not bring it
  // back.
  style->GetElement(1).SetIndex(9);
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  style->Put(writer);
  // The two strings take 8 bytes and then 2 per character: 12 for "Legacy" and 10 for "Files".
  // With 28 bytes for each of the three categories the record has 160 bytes. The fixed sum reveals
  // any change of the layout, even one that writing and reading share.
  EXPECT_EQ(bytes.size(), 4 + (8 + 12) + (8 + 10) + 4 + 4 + 4 + 1 + 1 + 8 + 8 + 4 + 3 * 28);

  TThematicStyle read;
  TBinaryReader reader(bytes);
  read.Get(reader);
  // Nothing may be left over, because whatever follows in a stream would then be read from the
  // wrong place.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(read.Name(), "Legacy");
  EXPECT_EQ(read.Category(), "Files");
  EXPECT_EQ(read.DataType(), zdtData);
  EXPECT_EQ(read.DataIndex(), 4);
  EXPECT_EQ(read.Distribution(), tdEqualCount);  // stored by the data-type change
  EXPECT_TRUE(read.Reversed());
  EXPECT_EQ(read.Minimum(), -1);
  EXPECT_EQ(read.Maximum(), 2);
  EXPECT_EQ(Ranges(read), Ranges(*style));
  EXPECT_EQ(Colors(read), Colors(*style));
  EXPECT_EQ(read.GetElement(1).Index(), 1);  // numbered by position

  // A truncated record is a clear error.
  TBinaryReader shortReader(bytes.left(bytes.size() - 5));
  TThematicStyle damaged;
  EXPECT_THROW(damaged.Get(shortReader), EStreamError);
}

// --- equal-count split -----------------------------------------------------------

namespace {

// A style over a plain list of item values, as the zip-code and territory
// styles collect them from an alignment.
class TValueStyle : public TThematicStyle {
public:
  TValueStyle(std::vector<double> values, bool thin) : fValues(std::move(values)), fThin(thin) {}
  void SetEqualCount() override
  {
    // The split gets a copy, so whatever it does to the list, a later split or range calculation
    // still starts from the full list of items.
    std::vector<double> values = fValues;
    SplitEqualCount(values, fThin);
  }
  // Supplies the minimum and maximum from the items. The base style has no items, which is why the
  // tests above set its limits by hand.
  void CalculateRange() override { SetRangeOf(fValues); }

private:
  std::vector<double> fValues;
  bool fThin;
};

std::unique_ptr<TValueStyle> ValueStyle(std::vector<double> values, int categories, TThematicDataType type,
                                        bool thin = false)
{
  // The order of the calls matters. Changing the type resets the distribution and SetCount changes
  // it to equal ranges, so equal count is chosen last. The colours are set before that and equal
  // the first positions, so after thinning a colour tells which category was kept.
  auto style = std::make_unique<TValueStyle>(std::move(values), thin);
  style->SetDataType(type, 0);
  style->SetCount(categories);
  for (int i = 0; i < categories; ++i)
    style->GetElement(i).SetColor(TColor(i));
  style->SetDistribution(tdEqualCount);
  return style;
}

}  // namespace

TEST(ThematicStyle, RangeOfTheItemValues)
{
  auto style = ValueStyle({0, 5, 3}, 2, zdtData);
  style->SetDistribution(tdEqualRange);
  EXPECT_EQ(style->Minimum(), 0);
  EXPECT_EQ(style->Maximum(), 5);
  EXPECT_EQ(Ranges(*style), (std::vector<std::pair<double, double>>{{0, 2.5}, {2.5, 5}}));
  // Without items nothing is coloured.
  auto empty = ValueStyle({}, 3, zdtData);
  EXPECT_EQ(empty->Count(), 3);
  EXPECT_EQ(empty->GetColor(0), clWhite);
  empty->SetDistribution(tdEqualRange);
  // With no items the search for the minimum keeps its starting value of 1e20. The value 0 lies
  // below it and stays white.
  EXPECT_EQ(empty->Minimum(), 1e20);
  EXPECT_EQ(empty->GetColor(0), clWhite);
}

TEST(ThematicStyle, EqualCountExamples)
{
  auto data = ValueStyle({7, 1, 10, 2, 4, 3, 9, 5, 6, 8}, 5, zdtData);
  // Ten items give two per category. In a data style neighbours meet halfway between the last item
  // of one and the first of the next: (2 + 3) / 2 = 2.5.
  EXPECT_EQ(Ranges(*data),
            (std::vector<std::pair<double, double>>{{1, 2.5}, {2.5, 4.5}, {4.5, 6.5}, {6.5, 8.5}, {8.5, 10}}));
  EXPECT_EQ(data->Distribution(), tdEqualCount);
  EXPECT_FALSE(data->Updating());

  // All six zeros stay in the first category.
  auto counts = ValueStyle({0, 0, 1, 0, 0, 2, 0, 3, 0, 4}, 3, zdtSegmentCount);
  // The first share is 10 / 3 = 3 items, but all items equal to the start are added, which makes
  // six. The four left give two to each remaining category. A count category ends at its last
  // item, and the next starts one higher.
  EXPECT_EQ(Ranges(*counts), (std::vector<std::pair<double, double>>{{0, 0}, {1, 2}, {3, 4}}));

  // More count categories than items: the categories past the maximum hold
  // one count each instead of ending below their start.
  auto few = ValueStyle({1, 2}, 4, zdtSegmentCount);
  // The share is 2 / 4 = 0, so the first category takes everything up to the maximum, 2. Each
  // later one starts one higher and ends there. A data style repeats the maximum instead, as the
  // next check shows.
  EXPECT_EQ(Ranges(*few), (std::vector<std::pair<double, double>>{{1, 2}, {3, 3}, {4, 4}, {5, 5}}));
  auto fewData = ValueStyle({1, 2}, 4, zdtData);
  EXPECT_EQ(Ranges(*fewData), (std::vector<std::pair<double, double>>{{1, 2}, {2, 2}, {2, 2}, {2, 2}}));
  for (const auto* style : {few.get(), fewData.get()})
    for (int i = 0; i < style->Count(); ++i)
      EXPECT_LE(style->GetElement(i).StartValue(), style->GetElement(i).EndValue());
}

TEST(ThematicStyle, TerritoryCategoriesThinnedToTheItems)
{
  // The kept positions are multiples of categories / items, rounded. For 5 and 3 the step is 1.67,
  // which gives 0, 1.67 and 3.33 and so 0, 2 and 3. Halves go to the even number: with 10 and 4
  // the step is 2.5, so 2.5 becomes 2 and 7.5 becomes 8. With more items than categories nothing
  // is removed.
  const struct {
    int categories;
    std::vector<double> values;
    std::vector<TColor> kept;
  } cases[] = {{5, {3, 1, 2}, {0, 2, 3}}, {10, {4, 3, 2, 1}, {0, 2, 5, 8}}, {3, {1, 2, 3, 4}, {0, 1, 2}}};
  for (const auto& c : cases) {
    auto style = ValueStyle(c.values, c.categories, zdtData, true);
    EXPECT_EQ(Colors(*style), c.kept) << c.categories;
  }
}

// The script gives each category the items left divided by the categories left, then adds items
// within 1e-6 of the category's start. A data category ends halfway to the next item and a count
// category at its last item. The last category, one with no share and one that finds at most one
// item left take everything up to the maximum. Any change to the split has to be made here as
// well.
TEST(ThematicStyle, EqualCountMatchesAPythonComputation)
{
  // The item values and the categories go to python as text; it splits them
  // its own way and prints the ranges with repr.
  const char* peer = R"PY(
import sys
def split(values, count, data, thin):
    v = sorted(values); n = len(v)
    lo, hi = v[0], v[-1]
    cats = list(range(count))
    if thin and n < count:
        step = count / n
        cats = [cats[round(d * step)] for d in range(n)]
    count = len(cats); out = []; p = 0
    for i in range(count):
        share = (n - p) // (count - i)
        start = lo if i == 0 else (out[-1][1] if data else out[-1][1] + 1)
        if share == 0 or i == count - 1 or p >= n - 1:
            out.append((start, hi if data else max(hi, start))); continue
        p += share
        while p < n and abs(v[p] - start) <= 1e-6: p += 1
        if 0 < p < n - 1:
            end = (v[p - 1] + v[p]) / 2 if data else max(start, v[p - 1])
        else:
            end = hi if data else max(hi, start)
        out.append((start, end))
    return cats, out
for line in sys.stdin.read().strip().split('\n'):
    head, values = line.split(':')
    count, data, thin = map(int, head.split())
    cats, out = split([float(x) for x in values.split()], count, data == 1, thin == 1)
    print(' '.join(map(str, cats)) + ':' + ' '.join('%r %r' % r for r in out))
)PY";
  TRandomSource random;
  struct TCase {
    int count;
    bool data;
    bool thin;
    std::vector<double> values;
  };
  std::vector<TCase> cases;
  for (int k = 0; k < 40; ++k) {
    TCase c;
    c.count = 1 + int(random.NextBits() % 12);
    c.data = k % 2 == 0;
    // Together with the line before, all four combinations of data or count and thinned or not
    // occur within any six cases.
    c.thin = k % 3 == 0;
    // The first twenty cases have at most 15 items for up to 12 categories, so there are often
    // fewer items than categories and thinning has work to do. The later ones have up to 400.
    const int n = 1 + int(random.NextBits() % (k < 20 ? 15 : 400));
    for (int i = 0; i < n; ++i) {
      if (c.data) {
        // Repeats and near-repeats within the tolerance.
        const double base = double(random.NextBits() % 50) / 4;
        // One value in five is shifted by half the tolerance, so a base of 0 gives 5e-7, which
        // must count as equal to 0. The factor 1.37 makes values whose midpoints need rounding.
        c.values.push_back(random.NextBits() % 5 == 0 ? base + 5e-7 : base * 1.37);
      } else
        c.values.push_back(double(random.NextBits() % (k % 4 == 1 ? 3 : 40)));
    }
    cases.push_back(std::move(c));
  }
  QString input;
  for (const TCase& c : cases) {
    QStringList values;
    for (double v : c.values)
      values << QString::number(v, 'g', 17);
    // One line per case: number of categories, data flag and thinning flag, then a colon and the
    // values.
    input += QString("%1 %2 %3:%4\n").arg(c.count).arg(int(c.data)).arg(int(c.thin)).arg(values.join(' '));
  }
  QTemporaryDir dir;
  const QString inputFile = dir.filePath("cases.txt");
  {
    QFile f(inputFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(input.toUtf8());
  }
  // The script reads its cases from standard input, so a line put in front of it opens the file
  // under that name.
  const TPeerResult r =
      RunPeerPython(QString("import sys\nsys.stdin = open(sys.argv[1])\n") + peer, {inputFile});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList lines = r.fStdout.trimmed().split('\n');
  ASSERT_EQ(lines.size(), int(cases.size()));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const TCase& c = cases[k];
    auto style = ValueStyle(c.values, c.count, c.data ? zdtData : zdtSegmentCount, c.thin);
    // Before the colon are the first positions of the kept categories, after it a start and an end
    // for each of them.
    const QStringList parts = lines[int(k)].split(':');
    const QStringList kept = parts[0].split(' ');
    const QStringList ends = parts[1].split(' ');
    // Stops here on a difference, because the loop below uses the number of categories to index
    // both lists.
    ASSERT_EQ(style->Count(), kept.size()) << k;
    for (int i = 0; i < style->Count(); ++i) {
      EXPECT_EQ(style->GetElement(i).Color(), TColor(kept[i].toInt())) << k << " " << i;
      // Compared without a tolerance: both sides choose the same items and calculate the same
      // midpoints, and the text form keeps each double exactly.
      EXPECT_EQ(style->GetElement(i).StartValue(), ends[2 * i].toDouble()) << k << " " << i;
      EXPECT_EQ(style->GetElement(i).EndValue(), ends[2 * i + 1].toDouble()) << k << " " << i;
    }
  }
}
