// The chart layer's histogram series: equal-width bins from the smallest to
// the largest value, drawn as adjacent bars.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>

#include "views/Chart.h"
#include "views/ChartUtils.h"

TEST(HistogramTest, BinsOfAKnownList)
{
  struct TCase {
    std::vector<double> fValues;
    int fBins;
    std::vector<TChartHistogramBin> fWant;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<TCase> cases = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, 5, {{0, 2, 2}, {2, 4, 2}, {4, 6, 2}, {6, 8, 2}, {8, 10, 2}}},
      // The largest value falls in the last bin.
      {{1, 2, 2, 3}, 2, {{1, 2, 1}, {2, 3, 3}}},
      {{-4, 4, nan}, 1, {{-4, 4, 2}}},
      // Equal values: a range one wide around them.
      {{7, 7, 7}, 2, {{6.5, 7, 0}, {7, 7.5, 3}}},
      {{}, 10, {}},
      {{nan}, 3, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(HistogramBins(c.fValues, c.fBins), c.fWant);
  // A bin count below 1 counts as one bin.
  EXPECT_EQ(HistogramBins({1, 2}, 0).size(), 1u);
}

TEST(HistogramTest, BarsAreDrawnInTheSeriesColourAndAnEmptyListDrawsNone)
{
  TChart chart;
  chart.fBottomAxis.fGridColor = 0xC0C0C0;
  TChartSeries& s = chart.AddSeries(TChartSeriesKind::Histogram);
  s.fColor = 0x0080FF;  // RGB(255, 128, 0)
  s.fOutlineVisible = false;
  s.fBinCount = 4;
  const QSize size(400, 300);
  auto orange = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        n += image.pixel(x, y) == qRgb(255, 128, 0);
    return n;
  };
  EXPECT_EQ(orange(chart.Render(size)), 0);
  s.fHistogramValues = {1, 1, 1, 2, 3, 4};
  const QImage image = chart.Render(size);
  EXPECT_GT(orange(image), 1000);
  // The value axis reaches the tallest bin.
  EXPECT_GE(chart.Layout().fYMax, 3);
  EXPECT_LE(chart.Layout().fXMin, 1);
  EXPECT_GE(chart.Layout().fXMax, 4);
  ClearChartSeries(chart);
  EXPECT_EQ(chart.SeriesCount(), 0);
}
