// The territory value chart: statistics, bounds, the built chart, its grid,
// data changes and persistence.

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "TableFixture.h"
#include "TestSupport.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Json.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"
#include "views/Chart.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/TableGrid.h"

namespace {

// The chart and grid belong to the fixture while each test holds its view as a local, so the view,
// which is handed their addresses, is destroyed before them. Keep that order when adding members
// or views.
class ValueChartTest : public TableFixture {
protected:
  // The measure and both controls go in before SetupView, since the tests read the finished series
  // straight after this call. The index picks the segment or data column; measures without such a
  // list leave it at 0.
  std::unique_ptr<TSimpleTerritoryChartView> NewChart(TTerritoryDataType type = tdtZipCount, int index = 0)
  {
    auto view = std::make_unique<TSimpleTerritoryChartView>(fAlignment.get());
    view->SetChartType(type, index);
    view->SetChart(&fChart);
    view->SetGrid(&fStatGrid);
    view->SetupView();
    return view;
  }
  TChart fChart;
  TTableGrid fStatGrid;
};

// No bound is set here, so the view's initial 15% on either side of the average applies. For 40,
// 10, 30, 20 the average is 25 and the bounds are 21.25 and 28.75: two values lie above, two
// below, and the overage is 11.25 + 1.25 = 12.5. For 1 to 10 the bounds are 4.675 and 6.325, which
// leaves only 5 and 6 in range.
TEST(ValueChartStatistics, CountsSharesPercentilesAndDeviation)
{
  struct TCase {
    std::vector<double> values;
    int above, inRange, below;
    double overage, under, median, p10, p90;
  };
  const TCase cases[] = {
      {{40, 10, 30, 20}, 2, 0, 2, 12.5, 12.5, 25, 10, 40},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, 2, 4, 0, 0, 5.5, 1.5, 9.5},
  };
  for (const TCase& c : cases) {
    TSimpleTerritoryChartView view(nullptr);
    view.SetValuesForTest(c.values);
    EXPECT_EQ(view.UpperBoundCount(), c.above);
    EXPECT_EQ(view.InRange(), c.inRange);
    EXPECT_EQ(view.LowerBoundCount(), c.below);
    // Bounds, overage and under capacity are compared for the four-value row alone; the zeros in
    // the ten-value row are not read.
    if (c.values.size() == 4) {
      EXPECT_DOUBLE_EQ(view.UpperBoundValue(), 28.75);
      EXPECT_DOUBLE_EQ(view.LowerBoundValue(), 21.25);
      EXPECT_DOUBLE_EQ(view.Overage(), c.overage);
      EXPECT_DOUBLE_EQ(view.UnderCapacity(), c.under);
    }
    // Where count times fraction is whole, two neighbours are averaged, otherwise the position
    // rounds up. Ten values at 0.1 give position 1, so (1 + 2) / 2 = 1.5; four values at 0.9 give
    // 3.6, so the fourth value, 40.
    EXPECT_DOUBLE_EQ(view.Percentile(0.5), c.median);
    EXPECT_DOUBLE_EQ(view.Percentile(0.1), c.p10);
    EXPECT_DOUBLE_EQ(view.Percentile(0.9), c.p90);
  }
  // This is the population deviation: the squared distances from 5 add up to 32, and 32 / 8 = 4
  // has the root 2. Dividing by 7 instead would give about 2.14 and fail.
  TSimpleTerritoryChartView view(nullptr);
  view.SetValuesForTest({2, 4, 4, 4, 5, 5, 7, 9});
  EXPECT_DOUBLE_EQ(view.Average(), 5);
  EXPECT_DOUBLE_EQ(view.StandardDeviation(), 2);
  // An empty list must answer 0 for its statistics without dividing by its count, while asking for
  // a record by position still throws.
  view.SetValuesForTest({});
  EXPECT_EQ(view.Percentile(0.5), 0);
  EXPECT_EQ(view.StandardDeviation(), 0);
  EXPECT_THROW(view.GetValue(0), std::out_of_range);
}

// Cells are addressed column first: column 2 holds the figures and column 3 the shares in percent.
// The rows stay the same fifteen whatever the number of values; only the text changes to a dash.
TEST(ValueChartStatistics, GridShowsDashesWhereValuesAreMissing)
{
  struct TCase {
    std::vector<double> values;
    QString max, p90, median, p10, min, ratio;
  };
  std::vector<double> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<double> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The ratio comes from the unrounded percentiles: 9.5 / 1.5 = 6.33, whereas the displayed 10 and
  // 2 would give 5. Ten values are enough for the outer percentiles and their ratio, nine are not,
  // and a single value still has a maximum and a minimum.
  const TCase cases[] = {
      {ten, "10", "10", "6", "2", "1", "6.33"},  // shown in "#,##0": 9.5 and 1.5 round to even
      {nine, "9", "-", "5", "-", "1", "-"},
      {{7}, "7", "-", "-", "-", "7", "-"},
      {{}, "-", "-", "-", "-", "-", "-"},
  };
  for (const TCase& c : cases) {
    TSimpleTerritoryChartView view(nullptr);
    TTableGrid grid;
    view.SetGrid(&grid);
    view.SetValuesForTest(c.values);
    view.SetupGrid();
    ASSERT_EQ(grid.ColCount(), 4);
    ASSERT_EQ(grid.RowCount(), 15);
    EXPECT_EQ(grid.Cell(2, 0), c.max);
    EXPECT_EQ(grid.Cell(2, 1), c.p90);
    EXPECT_EQ(grid.Cell(2, 2), c.median);
    EXPECT_EQ(grid.Cell(2, 3), c.p10);
    EXPECT_EQ(grid.Cell(2, 4), c.min);
    EXPECT_EQ(grid.Cell(2, 11), c.ratio);
    EXPECT_EQ(grid.Cell(2, 5), QString::number(c.values.size()));
    EXPECT_EQ(grid.Cell(3, 8), c.values.empty() ? QString("-") : grid.Cell(3, 8));
    EXPECT_EQ(grid.Cell(0, 0), "Percentiles");
    EXPECT_EQ(grid.Cell(0, 5), "Statistics");
    EXPECT_EQ(grid.Cell(0, 8), "Quality Scores");
    ASSERT_EQ(grid.Spans().size(), 3u);
  }
  TSimpleTerritoryChartView view(nullptr);
  TTableGrid grid;
  view.SetGrid(&grid);
  // The average is 25 and the bounds are 21.25 and 28.75, so 30 and 40 are above, which is 50%,
  // and nothing is in range.
  view.SetValuesForTest({10, 20, 30, 40});
  view.SetupGrid();
  EXPECT_EQ(grid.Cell(3, 8), "50%");
  EXPECT_EQ(grid.Cell(3, 9), "0%");
  EXPECT_EQ(grid.Cell(2, 14), "25");
  // Moving a bound refreshes the quality scores only.
  view.SetSyncBounds(false);
  // With the bounds unsynchronised only the upper one moves. At 35 just the value 40 exceeds it:
  // one of four is 25%, and the overage is 40 - 35 = 5.
  view.SetUpperBoundValue(35);
  // Planted after the setter and before the refresh, this text would be replaced by the ratio if
  // UpdateQualityScores rewrote the whole grid.
  grid.SetCell(2, 11, "kept");
  view.UpdateQualityScores();
  EXPECT_EQ(grid.Cell(2, 8), "1");
  EXPECT_EQ(grid.Cell(3, 8), "25%");
  EXPECT_EQ(grid.Cell(2, 12), "5");
  EXPECT_EQ(grid.Cell(2, 11), "kept");
}

TEST(ValueChartBounds, SettersKeepTheBoundsAroundTheAverage)
{
  TSimpleTerritoryChartView view(nullptr);
  view.SetValuesForTest({50, 100, 150});  // average 100
  // While the bounds are synchronised, setting one mirrors it on the other side: 0.2 around an
  // average of 100 gives 80 and 120.
  view.SetUpperBoundPercentage(0.2);
  EXPECT_DOUBLE_EQ(view.LowerBoundPercentage(), -0.2);
  EXPECT_DOUBLE_EQ(view.LowerBoundValue(), 80);
  EXPECT_DOUBLE_EQ(view.UpperBoundValue(), 120);
  // A bound beyond the average clamps, and its percentage follows the clamp.
  view.SetUpperBoundValue(60);
  // The requested 60 is under the average of 100, so the upper bound stops at 100 with 0%, and the
  // mirrored lower bound lands on 100 as well.
  EXPECT_DOUBLE_EQ(view.UpperBoundValue(), 100);
  EXPECT_DOUBLE_EQ(view.UpperBoundPercentage(), 0);
  EXPECT_DOUBLE_EQ(view.LowerBoundValue(), 100);
  view.SetLowerBoundValue(130);
  EXPECT_DOUBLE_EQ(view.LowerBoundValue(), 100);
  EXPECT_DOUBLE_EQ(view.LowerBoundPercentage(), 0);
  view.SetLowerBoundValue(70);
  // A lower bound of 70 is 30% under the average, so the upper one becomes 130. Its percentage is
  // worked out in floating point, hence the tolerance below.
  EXPECT_DOUBLE_EQ(view.UpperBoundValue(), 130);
  EXPECT_NEAR(view.UpperBoundPercentage(), 0.3, 1e-12);
  // Unsynchronised bounds move alone.
  view.SetSyncBounds(false);
  view.SetUpperBoundValue(140);
  // Mirroring would have put the lower bound at 60.
  EXPECT_DOUBLE_EQ(view.LowerBoundValue(), 70);

  TSimpleTerritoryChartView empty(nullptr);
  // Two zeros make the average 0. A percentage of it cannot be computed, so it must read 0 and not
  // infinity or NaN.
  empty.SetValuesForTest({0, 0});
  empty.SetUpperBoundValue(5);
  EXPECT_EQ(empty.UpperBoundPercentage(), 0);
  empty.SetLowerBoundValue(-5);
  EXPECT_EQ(empty.LowerBoundPercentage(), 0);
}

// The series are used by position: 0 is the overage area, 1 the under capacity area, 2 the
// average, 3 the lower bound, 4 the upper bound and 5 the values. Changing the order in the view
// breaks the tests that index them.
TEST_F(ValueChartTest, BuildsTheSixSeriesWithCrossingsNullsAndColours)
{
  auto view = NewChart(tdtZipCount);
  ASSERT_EQ(fChart.SeriesCount(), 6);
  const TTerritoryList& list = fAlignment->Territory();
  ASSERT_EQ(view->Count(), list.Count());
  const TChartSeries& values = fChart.Series(5);
  for (int i = 0; i < view->Count(); ++i) {
    const TTerritoryRecord r = view->GetValue(i);
    EXPECT_EQ(r.Value, list.GetTerritory(r.Name)->Zipcodes().Count());
    // Records come in ascending order of value, with ties allowed. The crossing points of the
    // areas depend on this order.
    if (i > 0) {
      EXPECT_LE(view->GetValue(i - 1).Value, r.Value);
    }
    const TChartPoint& p = values.fPoints[std::size_t(i)];
    EXPECT_EQ(p.fX, i + 1);
    EXPECT_EQ(p.fLabel, r.Name);
    // Both comparisons are strict, so a value equal to a bound takes the in-range colour.
    const TColor expected = r.Value > view->UpperBoundValue()   ? TColor(204)
                            : r.Value < view->LowerBoundValue() ? TColor(0xFF0000)
                                                                : TColor(0x008000);
    EXPECT_EQ(p.fColor, expected) << i;
  }
  EXPECT_EQ(values.fPenWidth, 2);
  EXPECT_TRUE(values.fShowMarkers);
  // Average and bounds: two points each.
  for (int s : {2, 3, 4}) {
    ASSERT_EQ(fChart.Series(s).fPoints.size(), 2u);
    EXPECT_EQ(fChart.Series(s).fPoints[1].fX, view->Count());
  }
  EXPECT_DOUBLE_EQ(fChart.Series(2).fPoints[0].fY, view->Average());
  EXPECT_EQ(fChart.Series(3).fPenStyle, TChartPenStyle::Dash);
  EXPECT_EQ(fChart.Series(4).fPenWidth, 3);
  // The overage: a null point at or below the bound, the value above it,
  // after a crossing point where the line rises through the bound.
  const double upper = view->UpperBoundValue();
  const TChartSeries& over = fChart.Series(0);
  // A separate index walks the overage points because each crossing adds a point that has no
  // territory of its own.
  std::size_t k = 0;
  for (int i = 0; i < view->Count(); ++i) {
    const double v = view->GetValue(i).Value;
    if (v > upper) {
      if (i > 0 && view->GetValue(i - 1).Value < upper) {
        const double prev = view->GetValue(i - 1).Value;
        // The previous value sits at x = i and this one at i + 1, so the crossing is interpolated
        // between them. With 10 at x = 3, 30 at x = 4 and a bound of 15, it lies at 3 + 5 / 20 =
        // 3.25. A previous value exactly on the bound gets no extra point.
        EXPECT_DOUBLE_EQ(over.fPoints[k].fX, i + (upper - prev) / (v - prev));
        EXPECT_DOUBLE_EQ(over.fPoints[k].fY, upper);
        ++k;
      }
      EXPECT_FALSE(over.fPoints[k].fNull);
    } else {
      EXPECT_TRUE(over.fPoints[k].fNull);
    }
    EXPECT_EQ(over.fPoints[k++].fX, i + 1);
  }
  // Catches surplus points behind the last territory, which the loop would not see.
  EXPECT_EQ(k, over.fPoints.size());
  EXPECT_DOUBLE_EQ(over.fOrigin, upper);
  EXPECT_DOUBLE_EQ(fChart.Series(1).fOrigin, view->LowerBoundValue());
  EXPECT_EQ(fChart.fTitle, fAlignment->Zipcode().ShapeName() + " Count by Territory");
  EXPECT_FALSE(fChart.fLeftAxis.fAutomaticMinimum);
}

TEST_F(ValueChartTest, ShowSettersAndSeriesActivation)
{
  auto view = NewChart(tdtAccountCount);
  view->SetShowUnderCapacity(false);
  // Building the chart again must respect a flag that was cleared before, while the setters
  // further down take effect without another render.
  view->RenderChart();
  EXPECT_FALSE(fChart.Series(1).fActive);
  view->SetShowOverage(false);
  EXPECT_FALSE(fChart.Series(0).fActive);
  EXPECT_FALSE(fChart.Series(1).fActive);
  view->SetShowUnderCapacity(true);
  EXPECT_TRUE(fChart.Series(1).fActive);
  view->SetShowAverage(false);
  view->SetShowLowerBound(false);
  view->SetShowUpperBound(false);
  EXPECT_FALSE(fChart.Series(2).fActive || fChart.Series(3).fActive || fChart.Series(4).fActive);
  view->SetShowPoints(false);
  EXPECT_FALSE(fChart.Series(5).fShowMarkers);
  // With one colour for the whole line, points above, within and below the bounds look alike: 204
  // until SetColor replaces it.
  view->SetMultiColored(false);
  for (const TChartPoint& p : fChart.Series(5).fPoints)
    EXPECT_EQ(p.fColor, TColor(204));
  view->SetColor(0x00FF00);
  EXPECT_EQ(fChart.Series(5).PointColor(0), TColor(0x00FF00));
  // A bound moved on the built chart moves its line and refills its area.
  view->SetSyncBounds(false);
  view->SetUpperBoundValue(view->Average() * 2);
  EXPECT_DOUBLE_EQ(fChart.Series(4).fPoints[0].fY, view->Average() * 2);
  EXPECT_DOUBLE_EQ(fChart.Series(0).fOrigin, view->Average() * 2);
  EXPECT_EQ(fChart.fTitle, "Number of Accounts by Territory");
}

// The view stores its segment or data column as an index, so it has to follow deletions and
// reorderings, and fall back to the zip count when the charted entry itself goes.
TEST_F(ValueChartTest, SegmentAndDataChangesKeepTheMeasureValid)
{
  auto view = NewChart(tdtSegmentCount, 2);
  TSegmentList& segments = fAlignment->Account().Segment();
  // Removing segment 1, which precedes the charted 2, shifts the index down to 1; the exchange
  // then carries it back to 2.
  view->DeleteSegment(segments.GetSegment(1));
  EXPECT_EQ(view->ChartSeries(), tdtSegmentCount);
  EXPECT_EQ(view->DataIndex(), 1);
  view->ExchangeSegments(1, 2);
  EXPECT_EQ(view->DataIndex(), 2);
  view->DeleteSegment(segments.GetSegment(2));
  EXPECT_EQ(view->ChartSeries(), tdtZipCount);

  view->SetChartType(tdtData, 1);
  // The list names the old column for each new position. In {1, 0} old column 1 comes first, so
  // the index turns from 1 to 0. In {1} old column 0 is absent, so the measure is lost.
  view->ConfigureNumericData(nullptr, {1, 0});
  EXPECT_EQ(view->DataIndex(), 0);
  view->ConfigureNumericData(nullptr, {1});
  EXPECT_EQ(view->ChartSeries(), tdtZipCount);
  EXPECT_EQ(view->DataIndex(), 0);

  // Indexes a file brought that lie outside the lists read as the zip count.
  for (auto [type, index] : {std::pair{tdtData, 7}, {tdtSegmentCount, 9}, {tdtData, -1}}) {
    // The index is not usable, yet the view must still draw: EffectiveSeries, title and number
    // mask all use the zip count in its place.
    TSimpleTerritoryChartView odd(fAlignment.get());
    const QByteArray json = QStringLiteral(R"({"Chart Series": "%1", "Data Index": %2})")
                                .arg(TerritoryDataTypeName(type))
                                .arg(index)
                                .toUtf8();
    odd.ReadProperties(JsonParse(json));
    odd.SetChart(&fChart);
    EXPECT_NO_THROW(odd.RenderChart());
    EXPECT_EQ(odd.EffectiveSeries(), tdtZipCount);
    EXPECT_EQ(fChart.fTitle, fAlignment->Zipcode().ShapeName() + " Count by Territory");
    EXPECT_EQ(odd.Mask(), "#,##0");
  }
  // An unknown series name makes the view invalid, but rendering it before it is removed must not
  // throw.
  TSimpleTerritoryChartView unknown(fAlignment.get());
  unknown.ReadProperties(JsonParse(R"({"Chart Series": "tdtSomething"})"));
  EXPECT_FALSE(unknown.IsValid());
  EXPECT_NO_THROW({
    unknown.SetChart(&fChart);
    unknown.RenderChart();
  });
}

TEST_F(ValueChartTest, JsonRoundTripInMemberOrder)
{
  auto view = NewChart(tdtData, 1);
  view->SetSyncBounds(false);
  // Synchronisation is off by now; otherwise setting -0.1 next would pull this bound from 0.3 to
  // 0.1.
  view->SetUpperBoundPercentage(0.3);
  view->SetLowerBoundPercentage(-0.1);
  view->SetShowUnderCapacity(false);
  view->SetColor(0x123456);
  view->SetFontName("Arial");
  view->SetViewIndex(3);
  TJsonWriter writer(false);
  view->WriteProperties(writer);
  const TJsonDocument doc = JsonParse(writer.Text());
  const char* order[] = {"View Index", "Data Index", "Chart Series", "Show Upper Bound", "Upper Bound Value",
                         "Upper Bound Percentage", "Show Upper Bound Count", "Show Lower Bound",
                         "Lower Bound Value", "Lower Bound Percentage", "Show Lower Bound Count", "Show Average",
                         "Average", "Sync Bounds", "Zero Minimum", "Color", "Show In-Range Count", "Multi Colored",
                         "Show Overage", "Show Under Capacity", "Show Points", "Font", "Font Size"};
  // Members are compared by position, so a new one written by the view needs its place in the list
  // above and a new count below.
  int i = 0;
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it, ++i)
    EXPECT_STREQ(it->name.GetString(), order[i]);
  EXPECT_EQ(i, 23);
  TSimpleTerritoryChartView back(fAlignment.get());
  back.ReadProperties(doc);
  EXPECT_EQ(back.ChartSeries(), tdtData);
  EXPECT_EQ(back.DataIndex(), 1);
  EXPECT_FALSE(back.SyncBounds());
  EXPECT_DOUBLE_EQ(back.UpperBoundPercentage(), 0.3);
  EXPECT_DOUBLE_EQ(back.LowerBoundPercentage(), -0.1);
  EXPECT_FALSE(back.ShowUnderCapacity());
  EXPECT_EQ(back.Color(), 0x123456u);
  EXPECT_EQ(back.FontName(), "Arial");
  EXPECT_EQ(back.ViewIndex(), 3);
}

// Reads the record without the program's own reader. The leading "<" means little-endian without
// padding, which makes the fixed part 64 bytes. A name follows as a character count, then, only if
// that is above 0, a second integer and UTF-16 text, and last the font size. "Oswald" gives 64 + 4
// + 4 + 12 + 4 = 88 bytes.
const char* kLegacyPeer = R"PY(
import struct, sys
d = open(sys.argv[1], "rb").read()
head = struct.unpack_from("<BiBi8sBBddBBddBBBiBBB", d, 0)
off = struct.calcsize("<BiBi8sBBddBBddBBBiBBB")
n, = struct.unpack_from("<i", d, off); off += 4
name = ""
if n > 0:
    size, = struct.unpack_from("<i", d, off); off += 4
    name = d[off:off + 2 * n].decode("utf-16-le"); off += 2 * n
size, = struct.unpack_from("<i", d, off); off += 4
print(head[0], head[1], head[2], head[3], head[4].hex(), head[5], head[6], repr(head[7]), repr(head[8]),
      head[9], head[10], repr(head[11]), repr(head[12]), head[13], head[14], head[15], head[16], head[17], head[18],
      head[19], name, size, off == len(d))
)PY";

// A mistake made alike in Put and Get would survive a plain round trip, so the bytes are first
// checked by a separate script and then read back.
TEST_F(ValueChartTest, LegacyRecordReadsBackAndMatchesAnIndependentReader)
{
  auto view = NewChart(tdtAccountCount);
  view->SetShowAverage(true);
  view->SetShowUpperBoundCount(false);
  view->SetColor(0x0A0B0C);
  view->SetFontName("Oswald");
  view->SetFontSize(11);
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  view->Put(writer);
  QTemporaryDir dir;
  QFile file(dir.filePath("chart.bin"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // Closing flushes the bytes to disk before the other process opens the file.
  file.close();
  const TPeerResult r = RunPeerPython(kLegacyPeer, {file.fileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Splitting at spaces yields 23 fields only because the font name has none.
  const QStringList f = r.fStdout.trimmed().split(' ');
  ASSERT_EQ(f.size(), 23) << r.fStdout.toStdString();
  EXPECT_EQ(f[0], "5");
  EXPECT_EQ(f[1], "1");
  // The series is stored as its enum number, so reordering the enum changes what existing records
  // mean.
  EXPECT_EQ(f[2], QString::number(tdtAccountCount));
  EXPECT_EQ(f[4], "0100000000000000");
  EXPECT_EQ(f[5], "1");
  EXPECT_EQ(f[6], "0");
  EXPECT_DOUBLE_EQ(f[7].toDouble(), view->UpperBoundValue());
  EXPECT_EQ(f[16], QString::number(0x0A0B0C));
  EXPECT_EQ(f[20], "Oswald");
  EXPECT_EQ(f[21], "11");
  EXPECT_EQ(f[22], "True");

  TBinaryReader reader(bytes);
  // Put writes the type byte but Get expects it to be consumed already, as the caller needs it to
  // choose the class.
  EXPECT_EQ(reader.ReadUInt8("type"), vtTerritoryChart);
  TSimpleTerritoryChartView back(fAlignment.get());
  // Set beforehand to show that Get leaves alone a flag the record does not carry.
  back.SetShowUnderCapacity(false);
  back.Get(reader);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(back.ChartSeries(), tdtAccountCount);
  EXPECT_FALSE(back.ShowUpperBoundCount());
  EXPECT_EQ(back.Color(), 0x0A0B0Cu);
  EXPECT_EQ(back.FontSize(), 11);
  EXPECT_FALSE(back.ShowUnderCapacity());  // not in the record
  EXPECT_DOUBLE_EQ(back.Average(), view->Average());
}

}  // namespace
