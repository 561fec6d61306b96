/*
 * Times the table reports: sorting, filling workbooks, saving them, computing distances and a JSON
 * round trip. The benchmarks draw on two alignments, a small one with 2,000 territories and a
 * national one with 200,000 accounts, each built at its first use and then shared for the rest of
 * the run. A benchmark fetches its alignment, returns if that is not ready, and sets up its report
 * before the timed loop, so the cost of building the data stays out of the figures.
 */
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "bench/model/CompactTerritories.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "reports/AccountTableReport.h"
#include "reports/DistrictTableReport.h"
#include "reports/PersonnelTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/ColorStyle.h"
#include "support/JsonHelpers.h"
#include "support/Random.h"
#include "support/Workbook.h"

using namespace reports;

namespace {

// The counts must divide evenly, since the hierarchy is assigned by integer division: 2,000 / 200
// gives ten territories a district, 200 / 20 ten districts a region. With 2,050 territories the
// quotient would still be 10, and territory 2049 would ask for district 204 where the last is 199.
constexpr int kSmallTerritories = 2000, kSmallDistricts = 200, kSmallRegions = 20;
constexpr int kSmallPeople = 2000, kSmallSeries = 20;
constexpr int kSmallAccounts = 20000;

// Every zip code of the cells in 2,000 compact territories, 200 districts of
// ten, 20 regions of ten districts, 20 data series, five segments of
// accounts and 2,000 people living in random cells.
struct TReportAlignment : TVoronoiAlignment {
  // The order of the steps matters: series come before the values stored under their index,
  // accounts before the territories sized by the segment count, and zip codes are assigned before
  // accounts look up their territory through the host zip code.
  TReportAlignment()
  {
    // When the cells failed to load, the alignment stays unfilled and the benchmarks stop at their
    // Ready check.
    if (!fError.isEmpty())
      return;
    TSalesForceAlignment& a = fAlignment;
    TAlignmentZipcodes& zips = a.Zipcode();
    for (int s = 0; s < kSmallSeries; ++s) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(QString("Series %1").arg(s));
      a.DataDefinition().AddNumeric(std::move(e), true);
    }
    // Values run from 0 to 100 and repeat in a different order for each series: zip code 50 in
    // series 1 gets 50 * 4 % 101 = 99. They depend only on the two indexes, so every run sorts and
    // prints the same numbers.
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      for (int s = 0; s < kSmallSeries; ++s)
        zips.Zipcode(i)->SetNumbericData(s, double((i * (s + 3)) % 101));
    // One seeded source serves the account hosts here and the homes of the people further down.
    // Another draw in between, or another number of accounts, moves every person.
    TRandomSource rnd(11);
    std::vector<TAccount*> accounts;
    a.Account().SetUpdating(true);
    for (int i = 0; i < kSmallAccounts; ++i) {
      TZipcode* host = zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())));
      // The list takes ownership; the raw pointer is kept for the assignment to territories after
      // the zip codes have theirs.
      TAccount* acc = a.Account().Add(std::make_unique<TAccount>(QString("A%1").arg(i), kSmallSeries, 0));
      acc->SetLatitude(host->Location().Latitude());
      acc->SetLongitude(host->Location().Longitude());
      acc->SetHostZip(host);
      // Every fifth account (0, 5, 10 and so on) is given no segment; the others go to Segment 1
      // to Segment 4 in turn.
      if (i % 5)
        acc->SetSegment(QString("Segment %1").arg(i % 5));
      accounts.push_back(acc);
    }
    a.Account().SetUpdating(false);

    std::vector<TZipcode*> all;
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      all.push_back(zips.Zipcode(i));
    std::vector<std::vector<TZipcode*>> leaves;
    SplitAtMedian(std::move(all), kSmallTerritories, true, leaves);
    TTerritoryList& list = a.Territory();
    list.SetUpdating(true);
    for (std::size_t t = 0; t < leaves.size(); ++t) {
      // Leaf t becomes territory t, which relies on the list keeping the order of adding. The
      // number is padded to four digits (T0007), so sorting by name agrees with sorting by number.
      // The segment count is read here, after the accounts have brought in their segments.
      list.Add(std::make_unique<TTerritory>(QString("T%1").arg(t, 4, 10, QChar('0')), kSmallSeries,
                                            a.Account().Segment().Count()),
               false);
      for (TZipcode* z : leaves[t])
        list.Territory(std::int32_t(t))->AssignZips(z, false, nullptr, false);
    }
    list.SetUpdating(false);
    ColorTerritories(list);
    // An account follows its host zip code; one whose host has no territory stays unassigned.
    for (TAccount* acc : accounts)
      if (acc->HostZip()->Territory())
        acc->HostZip()->Territory()->AssignAccounts(acc);
    for (int r = 0; r < kSmallRegions; ++r)
      a.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), false);
    for (int d = 0; d < kSmallDistricts; ++d) {
      a.District().Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), false);
      a.District().District(d)->SetRegion(a.Region().Region(d / (kSmallDistricts / kSmallRegions)));
    }
    // Territory 1234 goes to district 123, which the loop above put in region 12.
    for (int t = 0; t < list.Count(); ++t)
      list.Territory(t)->SetDistrict(a.District().District(t / (kSmallTerritories / kSmallDistricts)));
    for (int p = 0; p < kSmallPeople; ++p) {
      TZipcode* home = zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())));
      TSalesRep* person = a.Rep().Add(std::make_unique<TSalesRep>(QString("P%1").arg(p), home));
      // Person p sits in territory p, every tenth also leads district p / 10 and every hundredth
      // region p / 100. Person 300 thus has territory 300, district 30 and region 3, the same
      // branch of the hierarchy, since territory 300 belongs to that district and region.
      if (p % 10 == 0)
        person->SetRoles({rrRep, rrFirstLineManager});
      if (p < list.Count())
        person->SetTerritory(list.Territory(p));
      if (p % 10 == 0 && p / 10 < kSmallDistricts)
        person->SetDistrict(a.District().District(p / 10));
      if (p % 100 == 0 && p / 100 < kSmallRegions) {
        // The full list of roles is passed again, with the second-line role added to the two set
        // above.
        person->SetRoles({rrRep, rrFirstLineManager, rrSecondLineManager});
        person->SetRegion(a.Region().Region(p / 100));
      }
    }
    // The centres, shapes and contiguity caches, as a project open leaves them.
    list.CalculateCenters();
    for (TTerritory* t : list.List())
      t->PartsCount();
  }
};

// Built at the first call and never deleted, so no destructor runs at exit. The benchmarks share
// this one object: a change that one of them made to it would carry over into the next.
TReportAlignment& Alignment()
{
  static TReportAlignment* alignment = new TReportAlignment;
  return *alignment;
}

const TColorStyle& Style()
{
  static const TColorStyle style(RGBColor(31, 78, 121));
  return style;
}

// Only the saving is timed: the workbook is filled once before the loop, and each iteration writes
// it again to the same path.
void BM_TerritoryReportSave(benchmark::State& state)
{
  TReportAlignment& a = Alignment();
  if (!a.Ready(state))
    return;
  TTerritoryTableReport report(a.fAlignment, nullptr);
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  TkvXLSFile xls(1, true);
  report.DoExport(xls, Style(), nullptr);
  QTemporaryDir dir;
  for (auto _ : state)
    xls.Save(dir.filePath("territories.xlsx"));
}
BENCHMARK(BM_TerritoryReportSave)->Unit(benchmark::kMillisecond)->Iterations(5);

// One run per column kind, the benchmark's argument being the enum value. Indexed kinds need a
// sort index and get 1, the others -1. The alignment must hold at least one territory, as front()
// is taken from the result.
void BM_TerritorySort(benchmark::State& state)
{
  TReportAlignment& a = Alignment();
  if (!a.Ready(state))
    return;
  const auto kind = TTerritoryTableColumnType(state.range(0));
  TTerritoryTableReport report(a.fAlignment, nullptr);
  report.SetSortType(kind);
  report.SetSortIndex(TTerritoryTableReport::IsIndexed(kind) ? 1 : -1);
  report.SortedItems(nullptr);  // fills the shape caches once
  for (auto _ : state)
    benchmark::DoNotOptimize(report.SortedItems(nullptr).front());
  state.SetLabel(TTerritoryTableReport::Info(kind).fName);
}
// Both ends are included, which makes 33 runs. A column kind with a value above 32 is not measured
// until the range is raised.
BENCHMARK(BM_TerritorySort)
    ->DenseRange(0, 32)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A whole report of every kind with totals, filled into a fresh workbook.
template <class TReport> void BM_LevelReportFill(benchmark::State& state)
{
  // The report is set up once, but the workbook is created inside the loop, so its construction
  // counts and no iteration writes over the cells of the one before.
  TReportAlignment& a = Alignment();
  if (!a.Ready(state))
    return;
  TReport report(a.fAlignment, nullptr);
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  for (auto _ : state) {
    TkvXLSFile xls(1, true);
    report.DoExport(xls, Style(), nullptr);
    benchmark::DoNotOptimize(xls.RowCount());
  }
}
BENCHMARK_TEMPLATE(BM_LevelReportFill, TTerritoryTableReport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_LevelReportFill, TDistrictTableReport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_LevelReportFill, TRegionTableReport)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every zip code with 30 columns, filled into a fresh workbook.
void BM_ZipcodeReportFill(benchmark::State& state)
{
  TReportAlignment& a = Alignment();
  if (!a.Ready(state))
    return;
  TZipcodeTableReport report(a.fAlignment, nullptr);
  report.SetReportType(rtEverything);
  // Columns are dropped from the end until 30 are left; a report with fewer would keep them all.
  while (report.Report().size() > 30)
    report.RemoveFromReport(report.Report().back());
  for (auto _ : state) {
    TkvXLSFile xls(1, true);
    report.DoExport(xls, Style(), nullptr);
    benchmark::DoNotOptimize(xls.RowCount());
  }
  state.SetLabel(std::to_string(a.fAlignment.Zipcode().Count()) + " zip codes");
}
BENCHMARK(BM_ZipcodeReportFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// The six reports written to JSON and read back.
void BM_ProjectReportsJson(benchmark::State& state)
{
  TReportAlignment& a = Alignment();
  if (!a.Ready(state))
    return;
  TProjectReports set(a.fAlignment, nullptr);
  // The same set is written and read each time, so from the second iteration on it writes what it
  // has just read back. The writer is new each time, which keeps the text from growing.
  for (auto _ : state) {
    TJsonWriter writer(false);
    set.WriteProperties(writer);
    const TJsonDocument doc = JsonParse(writer.Text());
    set.ReadProperties(doc);
  }
}
BENCHMARK(BM_ProjectReportsJson)->Unit(benchmark::kMillisecond)->Iterations(20);

constexpr int kNationalColumns = 5, kNationalPeople = 1000;

// The national alignment with five data series and 1,000 people: the
// fixture's person per territory, district and region, the rest living in
// random cells without a place in the hierarchy.
struct TNationalReports : TVoronoiAlignment {
  TNationalReports()
  {
    if (!fError.isEmpty())
      return;
    TSalesForceAlignment& a = fAlignment;
    FillNationalAlignment(a, kAccounts, kNationalColumns);
    TAlignmentZipcodes& zips = a.Zipcode();
    TRandomSource rnd(23);
    // Numbering goes on from the people already there, so the total comes to 1,000: after 560 of
    // them (500 territories, 50 districts and 10 regions) the loop adds 440. With 1,000 or more it
    // adds none.
    for (int p = a.Rep().Count(); p < kNationalPeople; ++p)
      a.Rep().Add(std::make_unique<TSalesRep>(QString("Person %1").arg(p),
                                              zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())))));
    a.Territory().CalculateCenters();
  }
};

// Kept apart from Alignment() so that a run filtered to the small benchmarks does not pay for the
// national data. Once both are built, both stay in memory until the end.
TNationalReports& National()
{
  static TNationalReports* alignment = new TNationalReports;
  return *alignment;
}

// Both distance columns of the 200,000 accounts, in the parallel loop.
void BM_NationalAccountDistances(benchmark::State& state)
{
  TNationalReports& a = National();
  if (!a.Ready(state))
    return;
  TAccountTableReport report(a.fAlignment, nullptr);
  std::vector<TAccount*> accounts;
  for (const auto& acc : a.fAlignment.Account().AccountList())
    accounts.push_back(acc.get());
  for (auto _ : state) {
    report.CalculateDistances(accounts, atcDistanceToCenter);
    report.CalculateDistances(accounts, atcDistanceToRep);
  }
  // An account counts once per iteration although two distances are computed for it: 20 iterations
  // over 200,000 accounts give 4,000,000 items.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(accounts.size()));
  state.SetLabel(std::to_string(accounts.size()) + " accounts, both columns");
}
// Wall time is used because the work is spread over threads, and the CPU time of the main thread
// alone would leave out the others.
BENCHMARK(BM_NationalAccountDistances)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The standard account sheet with five data columns and both distances,
// filled and saved.
void BM_NationalAccountReportSave(benchmark::State& state)
{
  TNationalReports& a = National();
  if (!a.Ready(state))
    return;
  TAccountTableReport report(a.fAlignment, nullptr);
  report.SetReportType(rtCustom);
  report.AddToReport(report.GetColumn(atcDistanceToCenter, -1), -1);
  report.AddToReport(report.GetColumn(atcDistanceToRep, -1), -1);
  QTemporaryDir dir;
  // This export takes a path instead of a workbook, so filling and writing the file are timed
  // together, unlike in BM_TerritoryReportSave.
  for (auto _ : state)
    report.DoExport(dir.filePath("accounts.xlsx"), Style(), nullptr, 0);
  state.SetLabel(std::to_string(a.fAlignment.Account().AccountList().size()) + " accounts");
}
BENCHMARK(BM_NationalAccountReportSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The 1,000 people with both distance columns, filled into a fresh workbook.
void BM_NationalPersonnelReportFill(benchmark::State& state)
{
  TNationalReports& a = National();
  if (!a.Ready(state))
    return;
  TPersonnelTableReport report(a.fAlignment, nullptr);
  report.AddToReport(ptcDistanceToCenter, -1);
  report.AddToReport(ptcDistanceToEdge, -1);
  for (auto _ : state) {
    TkvXLSFile xls(1, true);
    report.DoExport(xls, Style(), nullptr, 0);
    benchmark::DoNotOptimize(xls.RowCount());
  }
  state.SetLabel(std::to_string(a.fAlignment.Rep().Count()) + " people");
}
BENCHMARK(BM_NationalPersonnelReportFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
