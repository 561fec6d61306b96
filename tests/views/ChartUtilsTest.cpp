// The chart utilities: clearing, copying and writing a chart's data into a
// workbook that an independent reader checks.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "views/Chart.h"
#include "views/ChartUtils.h"

namespace {

// Builds small charts in memory and checks what the chart utilities make of them. SampleChart
// supplies the source chart. The workbook tests save it and have this script, run as a separate
// Python process, print the cells as JSON for ReadCells; the other tests copy charts or map
// between values and pixels. Pixel positions are only read after Render, which works out the
// layout.
const char* kCellsPeer = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            cells[c.coordinate] = c.value
color = ws["A1"].font.color.rgb if ws["A1"].font and ws["A1"].font.color else None
print(json.dumps({"sheets": len(wb.worksheets), "cells": cells,
                  "a1color": color if isinstance(color, str) else None}))
)PY";

QJsonObject ReadCells(const QString& file)
{
  // A failed script is reported with its error text but does not stop the test here, as the fatal
  // assertions of GoogleTest cannot be used in a function that returns a value.
  const TPeerResult r = RunPeerPython(kCellsPeer, {file});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

TChart SampleChart()
{
  TChart chart;
  chart.fTitle = "Sample";
  TChartSeries& line = chart.AddSeries(TChartSeriesKind::Line);
  line.fTitle = "Line";
  // The red part is the lowest byte of a colour, so this is red; the workbook shows it as FF0000.
  line.fColor = 0x0000FF;
  line.Add(1, 10);
  line.Add(2, 30);
  TChartSeries& points = chart.AddSeries(TChartSeriesKind::Point);
  points.fTitle = "Points";
  points.Add(1, 5, "A");
  points.Add(3, 7, "B", 0x00FF00);
  points.fColorEachPoint = true;
  TChartSeries& area = chart.AddSeries(TChartSeriesKind::Area);
  area.fTitle = "Area";
  area.Add(1, 2);
  // A null point keeps its X value, which the workbook test finds in F4.
  area.AddNull(2, 4);
  area.Add(3, 6);
  area.fUseOrigin = true;
  area.fOrigin = 3;
  return chart;
}

TEST(ChartUtils, WorkbookBlocksPerSeriesKind)
{
  QTemporaryDir dir;
  TChart chart = SampleChart();
  TChartSeries& bars = chart.AddSeries(TChartSeriesKind::Bar);
  bars.fTitle = "Bars";
  bars.Add(1, 8);
  bars.Add(2, 9);
  TChartSeries& hbars = chart.AddSeries(TChartSeriesKind::HorizBar);
  hbars.fTitle = "Across";
  hbars.Add(4, 1, "L1");
  const QString file = dir.filePath("chart.xlsx");
  SaveChartDataToExcel(chart, file);
  const QJsonObject out = ReadCells(file);
  const QJsonObject c = out["cells"].toObject();
  EXPECT_EQ(out["sheets"].toInt(), 1);
  // Row 1 holds the series titles, row 2 the headings, and the points start in row 3. Line, area
  // and bar series take two columns, labelled points and horizontal bars one more for the labels
  // or in place of the Y-values. The line's second point (2, 30) thus puts 30 in B4, and point B
  // at (3, 7) fills D4 and E4.
  const struct {
    const char* cell;
    QJsonValue value;
  } expected[] = {
      {"A1", "Line"},     {"A2", "X-Values"}, {"B2", "Y-Values"}, {"A3", 1},         {"B4", 30},
      {"C1", "Points"},   {"C2", "Label"},    {"D2", "X-Values"}, {"E2", "Y-Values"}, {"C3", "A"},
      {"D4", 3},          {"E4", 7},          {"F1", "Area"},     {"F2", "x-Values"}, {"G2", "Y-Values"},
      {"F4", 2},          {"G5", 6},          {"H1", "Bars"},     {"H2", "X-Values"}, {"I4", 9},
      {"J1", "Across"},   {"J2", "Labels"},   {"K2", "X-Values"}, {"J3", "L1"},       {"K3", 4},
  };
  for (const auto& e : expected)
    EXPECT_EQ(c[e.cell], e.value) << e.cell;
  // Unlabelled bars leave their X cells empty.
  EXPECT_FALSE(c.contains("H3"));
  // Only the end is compared, because openpyxl may put an alpha part in front of the colour.
  EXPECT_TRUE(out["a1color"].toString().endsWith("FF0000")) << out["a1color"].toString().toStdString();

  TChart empty;
  // A chart without series still gives a readable workbook with one blank sheet.
  SaveChartDataToExcel(empty, dir.filePath("empty.xlsx"));
  const QJsonObject none = ReadCells(dir.filePath("empty.xlsx"));
  EXPECT_EQ(none["sheets"].toInt(), 1);
  EXPECT_TRUE(none["cells"].toObject().isEmpty());
}

TEST(ChartUtils, RefusesLegacyNamesAndReportsSaveErrors)
{
  QTemporaryDir dir;
  // The upper-case ending shows that the legacy format is recognised whatever the case.
  const QString legacy = dir.filePath("chart.XLS");
  try {
    SaveChartDataToExcel(SampleChart(), legacy);
    // Reached only when nothing was thrown.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString(e.what()).contains(legacy));
  }
  EXPECT_FALSE(QFile::exists(legacy));
  const QString missing = dir.filePath("no/such/folder/chart.xlsx");
  try {
    SaveChartDataToExcel(SampleChart(), missing);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString(e.what()).contains("chart.xlsx")) << e.what();
  }
}

TEST(ChartUtils, CopyDrawsLikeTheSourceWithItsHooks)
{
  TChart source = SampleChart();
  int afterDraws = 0;
  // The counter is captured by reference, so the copied hook adds to the same number as the
  // source's.
  source.fOnAfterDraw = [&](TChart&, QPainter& p) {
    ++afterDraws;
    p.fillRect(QRect(0, 0, 5, 5), Qt::magenta);
  };
  source.Series(0).fOnGetMarkText = [](const TChartSeries&, int i) { return QString("mark %1").arg(i); };
  TChart target;
  // The target starts with four series against the source's three, so a copy that only added or
  // overwrote series would leave a wrong count.
  target.AddSeries(TChartSeriesKind::Bar);
  target.AddSeries(TChartSeriesKind::Bar);
  target.AddSeries(TChartSeriesKind::Bar);
  target.AddSeries(TChartSeriesKind::Bar);
  CopyChart(source, target);
  ASSERT_EQ(target.SeriesCount(), source.SeriesCount());
  for (int i = 0; i < source.SeriesCount(); ++i)
    EXPECT_TRUE(target.Series(i).SameData(source.Series(i))) << i;
  EXPECT_EQ(target.fLeftAxis, source.fLeftAxis);
  EXPECT_EQ(target.Series(0).MarkText(1), "mark 1");
  const QImage a = source.Render(QSize(400, 300));
  const QImage b = target.Render(QSize(400, 300));
  // One drawing of each chart, so the hook ran for the copy too.
  EXPECT_EQ(afterDraws, 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.pixelColor(2, 2), QColor(Qt::magenta));
  // The copy stands alone.
  source.Series(0).fPoints.clear();
  EXPECT_EQ(target.Series(0).fPoints.size(), 2u);

  // Clearing takes away the series but leaves the title.
  ClearChartSeries(target);
  EXPECT_EQ(target.SeriesCount(), 0);
  EXPECT_EQ(target.fTitle, "Sample");
}

TEST(ChartUtils, PixelsAndValuesMapBothWays)
{
  TChart chart = SampleChart();
  chart.fLeftAxis.fAutomaticMinimum = false;
  chart.fLeftAxis.fMinimum = 0;
  // The layout read below, and with it the mapping, comes from this drawing.
  chart.Render(QSize(800, 500));
  const TChartLayout& l = chart.Layout();
  ASSERT_TRUE(l.fValid);
  EXPECT_EQ(l.fYMin, 0);
  EXPECT_GE(l.fYMax, 30);
  // A pixel stands for a small range of values, so the way back may miss by one pixel's worth: a
  // range of 30 over 400 pixels allows 0.075.
  for (double v : {0.0, 7.5, 30.0})
    EXPECT_NEAR(chart.LeftAxisValueAt(chart.PixelOfY(v)), v, (l.fYMax - l.fYMin) / l.fPlot.height());
  const auto hit = chart.HitTest(QPoint(chart.PixelOfX(3), chart.PixelOfY(7)));
  ASSERT_TRUE(hit.has_value());
  // Series 1 is the point series, and its point 1 is the one at (3, 7).
  EXPECT_EQ(*hit, std::make_pair(1, 1));
  EXPECT_FALSE(chart.HitTest(QPoint(l.fPlot.left() + 1, l.fPlot.top() + 1)).has_value());
  // An inactive series is neither hit nor scaled.
  chart.Series(1).fActive = false;
  EXPECT_FALSE(chart.HitTest(QPoint(chart.PixelOfX(3), chart.PixelOfY(7))).has_value());
}

}  // namespace
