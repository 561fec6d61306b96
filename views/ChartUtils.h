#pragma once
#include <QString>

class TChart;

// Frees every series of the chart.
void ClearChartSeries(TChart& chart);
// Makes the target a copy of the source with all its series, mark texts and
// after-draw painting, so that it draws like the source on its own; the
// target's left axis scale is recomputed for the copied series.
void CopyChart(const TChart& source, TChart& target);
// Writes the data of every series into a new one-sheet workbook saved under
// the file name (temporary file, then rename). A name ending in ".xls" is
// refused: there is no writer of that format. Failures raise naming the file.
void SaveChartDataToExcel(const TChart& chart, const QString& fileName);
