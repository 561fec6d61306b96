// Writing and reading back a report-sized workbook: 100,000 rows of 20 cells,
// half numbers with a number format, half text.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "support/Workbook.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 20;

void Fill(TkvXLSFile& xls) {
  auto& cell = xls.Cell();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      cell.GetCell(r, c);
      if (c % 2) cell.SetValue(r * 1.25 + c);
      else cell.SetValue(QStringLiteral("T%1-%2").arg(r % 5000).arg(c));
    }
  xls.Range(1, 1, kRows, kCols).SetNumberFormat(QStringLiteral("#,##0.00"));
  xls.Range(1, 1, 1, kCols).SetFontStyle({TFlxFontStyle::Bold});
}

// The directory is static because a local one would delete the workbook on return. Only the first
// call fills and saves it, ahead of the timed loop of the read benchmark.
const QString& SavedFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("bench.xlsx"));
    TkvXLSFile xls(1, true);
    Fill(xls);
    xls.Save(p);
    return p;
  }();
  return path;
}

void BM_WorkbookWrite(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.xlsx"));
  for (auto _ : state) {
    TkvXLSFile xls(1, true);
    Fill(xls);
    xls.Save(path);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WorkbookWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WorkbookRead(benchmark::State& state) {
  const QString path = SavedFile();
  double sum = 0;
  for (auto _ : state) {
    TkvXLSFile xls(path);
    auto& cell = xls.Cell();
    for (int r = 1; r <= xls.RowCount(); ++r) {
      // Column 1 holds a number and column 2 text, so both kinds of access are timed.
      sum += cell.GetCell(r, 1).AsNumber();
      benchmark::DoNotOptimize(cell.GetCell(r, 2).AsString());
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WorkbookRead)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
