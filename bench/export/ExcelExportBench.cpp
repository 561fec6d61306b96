/*
 * Times the Excel export of the national alignment, once as a combined workbook and once as
 * separate files. Both benchmarks go through Run(), which differs between them in a single flag.
 * The model with its reports and export lists is built once by National() and shared, so neither
 * benchmark pays for it in its timed part. File names are answered from a scripted queue that has
 * to be filled before each export and emptied after it.
 */
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "export/ExcelExport.h"
#include "export/ExportLists.h"
#include "reports/AccountTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/ZipcodeTableReport.h"
#include "support/ColorStyle.h"
#include "support/Prompts.h"

using namespace reports;

namespace {

// The national alignment with ten data series, its reports with 25 zip-code
// and 15 account columns chosen, and every object in the export lists.
struct TNationalExport : TVoronoiAlignment {
  TNationalExport()
  {
    // On a failed geography the reports stay null; Run() checks Ready() before it dereferences
    // them.
    if (!fError.isEmpty())
      return;
    FillNationalAlignment(fAlignment, kAccounts, 10);
    fReports = std::make_unique<TProjectReports>(fAlignment, nullptr);
    Choose(fReports->ZipcodeReport(), 25);
    Choose(fReports->AccountsReport(), 15);
    fLists.FillAll(fAlignment);
  }
  // Brings a report to exactly count columns: it starts from the full set, switches to a custom
  // report and drops columns from the back. With 40 columns and a count of 25, the last 15 go. The
  // loop can't add columns, so a report that starts too small ends in fError.
  template <class TReport> void Choose(TReport& report, std::size_t count)
  {
    report.Update();
    report.SetReportType(rtEverything);
    report.SetReportType(rtCustom);
    while (report.Report().size() > count)
      report.RemoveFromReport(report.Report().back());
    if (report.Report().size() != count)
      fError = "too few columns";
  }
  std::unique_ptr<TProjectReports> fReports;
  TExportLists fLists;
};

TNationalExport& National()
{
  static TNationalExport* model = new TNationalExport;
  return *model;
}

void Run(benchmark::State& state, bool separate)
{
  TNationalExport& model = National();
  if (!model.Ready(state))
    return;
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  const TColorStyle style(TColor(0xFF0000));
  TExcelExportChoice choice;
  choice.fLevels = {true, true, true, true, true, true};
  choice.fSeparateFiles = separate;
  choice.fTotals = 1;
  // Comes after the model is built, so that building it does not set the peak reported below.
  ResetPeakRss();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    // One answer is queued per export level, each a different file in this iteration's folder.
    for (int k = 0; k < kExportLevelCount; ++k)
      prompts.QueueFile(dir.filePath(QString("level%1.xlsx").arg(k)));
    state.ResumeTiming();
    RunExcelExport(*model.fReports, model.fAlignment, model.fLists, style, choice);
    state.PauseTiming();
    // Answers the export did not use would otherwise stay at the head of the queue and point the
    // next iteration into a removed folder.
    prompts.fFileAnswers.clear();
    // Removed by hand while the clock is paused; left to the destructor, the deletion would run
    // after ResumeTiming() and be counted.
    dir.remove();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(model.fLists.ZipList().size()) + " zip codes x 25, " +
                 std::to_string(model.fLists.AccountList().size()) + " accounts x 15");
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_NationalCombinedWorkbook(benchmark::State& state) { Run(state, false); }
// UseRealTime() makes wall-clock time the reported measure instead of the CPU time of the main
// thread.
BENCHMARK(BM_NationalCombinedWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NationalSeparateWorkbooks(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_NationalSeparateWorkbooks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
