/*
 * Empties a chart, copies one chart into another and writes a chart's data to a workbook. A copy
 * clears the target, assigns the source while keeping the target's own hook, then resets the left
 * axis. An export lays the series side by side, each as a block with its title in row 1, headings
 * in row 2 and data from row 3.
 */
#include "views/ChartUtils.h"

#include <stdexcept>

#include "support/Workbook.h"
#include "views/Chart.h"

void ClearChartSeries(TChart& chart)
{
  while (!chart.fSeries.empty())
    chart.fSeries.pop_back();
}

void CopyChart(const TChart& source, TChart& target)
{
  // Source and target must be different charts, as this empties the target before the source is
  // read.
  ClearChartSeries(target);
  // The invalidation hook belongs to the widget showing the target.
  auto invalidate = std::move(target.fOnInvalidate);
  // The assignment overwrites the hook too, hence the move out before it and back after it.
  target = source;
  target.fOnInvalidate = std::move(invalidate);
  // The scale follows the copied series at the next drawing; the toggle
  // leaves the flag as the source had it.
  const bool automatic = target.fLeftAxis.Automatic();
  target.fLeftAxis.SetAutomatic(!automatic);
  target.fLeftAxis.SetAutomatic(automatic);
  // With a fixed scale the two limits are taken from the source after the toggle, so that nothing
  // the toggle does to them lasts.
  if (!automatic) {
    target.fLeftAxis.fAutomaticMinimum = source.fLeftAxis.fAutomaticMinimum;
    target.fLeftAxis.fAutomaticMaximum = source.fLeftAxis.fAutomaticMaximum;
  }
}

void SaveChartDataToExcel(const TChart& chart, const QString& fileName)
{
  // Tested before a workbook is built. "data.XLS" is refused, while "data.xlsx" passes because it
  // does not end in ".xls".
  if (fileName.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
    throw std::runtime_error(
        QStringLiteral("Cannot save \"%1\": the Excel 97-2003 format cannot be written; choose an .xlsx name.")
            .arg(fileName)
            .toStdString());
  TkvXLSFile xls(1, true);
  int col = 1;
  auto text = [&](int row, int c, const QString& v) { xls.SetCellValue(row, c, TCellValue(v)); };
  auto number = [&](int row, int c, double v) { xls.SetCellValue(row, c, TCellValue(v)); };
  for (const TChartSeries& s : chart.fSeries) {
    text(1, col, s.fTitle);
    xls.Cell(1, col).SetFontColor(TExcelColor::FromColor(s.fColor));
    const auto& pts = s.fPoints;
    // Columns this series takes up. Each case must set it: left at 0, the next series would
    // overwrite this title.
    int width = 0;
    switch (s.fKind) {
      case TChartSeriesKind::Line:
      case TChartSeriesKind::Area:
        // The area block's header is spelled with a lower-case x.
        text(2, col, s.fKind == TChartSeriesKind::Line ? QStringLiteral("X-Values") : QStringLiteral("x-Values"));
        text(2, col + 1, QStringLiteral("Y-Values"));
        for (std::size_t i = 0; i < pts.size(); ++i) {
          number(int(i) + 3, col, pts[i].fX);
          number(int(i) + 3, col + 1, pts[i].fY);
        }
        width = 2;
        break;
      case TChartSeriesKind::Bar:
        text(2, col, QStringLiteral("X-Values"));
        text(2, col + 1, QStringLiteral("Y-Values"));
        for (std::size_t i = 0; i < pts.size(); ++i) {
          text(int(i) + 3, col, pts[i].fLabel);
          number(int(i) + 3, col + 1, pts[i].fY);
        }
        width = 2;
        break;
      case TChartSeriesKind::HorizBar:
        text(2, col, QStringLiteral("Labels"));
        text(2, col + 1, QStringLiteral("X-Values"));
        for (std::size_t i = 0; i < pts.size(); ++i) {
          text(int(i) + 3, col, pts[i].fLabel);
          number(int(i) + 3, col + 1, pts[i].fX);
        }
        width = 2;
        break;
      case TChartSeriesKind::Point:
        text(2, col, QStringLiteral("Label"));
        text(2, col + 1, QStringLiteral("X-Values"));
        text(2, col + 2, QStringLiteral("Y-Values"));
        for (std::size_t i = 0; i < pts.size(); ++i) {
          text(int(i) + 3, col, pts[i].fLabel);
          number(int(i) + 3, col + 1, pts[i].fX);
          number(int(i) + 3, col + 2, pts[i].fY);
        }
        width = 3;
        break;
      case TChartSeriesKind::Histogram: {
        text(2, col, QStringLiteral("X-Values"));
        text(2, col + 1, QStringLiteral("Y-Values"));
        const std::vector<TChartHistogramBin> bins = s.Bins();
        for (std::size_t i = 0; i < bins.size(); ++i) {
          // A bin is written as its midpoint: one from 10 to 20 gives 15.
          number(int(i) + 3, col, (bins[i].fLow + bins[i].fHigh) / 2);
          number(int(i) + 3, col + 1, bins[i].fCount);
        }
        width = 2;
        break;
      }
    }
    // Blocks follow without a gap: a line series in columns 1 and 2 puts a point series in 3 to 5.
    col += width;
  }
  try {
    xls.Save(fileName);
  } catch (const std::exception& e) {
    // The name is added only where the reason lacks it. The two-argument arg fills both places in
    // one pass, so a "%2" inside the file name stays as it is.
    const QString reason = QString::fromUtf8(e.what());
    if (reason.contains(fileName))
      throw;
    throw std::runtime_error(QStringLiteral("Cannot save \"%1\": %2").arg(fileName, reason).toStdString());
  }
}
