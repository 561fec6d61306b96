// The optimizer's passes on the national zip-code cells balanced on
// EST_POP: the first pass, the island marking and a clean sheet of 300
// territories (first pass and pair search), scored with the partition
// measures beside METIS's partition of the same graph; undo and redo of a
// committed result.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "bench/optimizer/OptNational.h"
#include "bench/optimizer/OptQuality.h"
#include "commands/CommandCenter.h"
#include "model/TerritoryList.h"
#include "optimizer/Islands.h"
#include "optimizer/Munkres.h"
#include "optimizer/OptDistanceAssign.h"
#include "optimizer/OptOverlapAssign.h"
#include "optimizer/OptScope.h"
#include "optimizer/Optimizer.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptFirstPass.h"
#include "optimizer/OptSearch.h"
#include "support/Random.h"

namespace {

constexpr std::uint64_t kSeed = 2026;

// One run's zip codes and territories; the territories go first.
struct TRunData {
  TOptZipcodeList fZips{kSeed};
  TOptTerritoryList fTerritories;

  TRunData(const TNational& n, int territories)
  {
    fZips.Reserve(std::int32_t(n.fScope.size()));
    for (const TZipcode* z : n.fScope)
      fZips.Add(*z)->SetValue(n.Value(z));
    fZips.LinkNeighbors();
    for (int i = 0; i < territories; ++i)
      fTerritories.Add();
  }
  ~TRunData() { fTerritories.Clear(); }

  // Territory per zip code, in scope order.
  std::vector<int> Assignment() const
  {
    std::unordered_map<const TOptZipcode*, int> at;
    for (int i = 0; i < fTerritories.Count(); ++i)
      for (const TOptZipcode* z : fTerritories[i]->Zipcodes())
        at[z] = i;
    std::vector<int> out;
    for (const TOptZipcode* z : fZips)
      out.push_back(at.count(z) ? at[z] : -1);
    return out;
  }
  std::vector<std::vector<const TZipcode*>> Partition(const TNational& n) const
  {
    std::vector<std::vector<const TZipcode*>> out(std::size_t(fTerritories.Count()));
    const std::vector<int> a = Assignment();
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] >= 0)
        out[std::size_t(a[i])].push_back(n.fScope[i]);
    return out;
  }
};

TOptCriteria Criteria(std::int32_t cores, double compactness = -1, double overlap = -1)
{
  TOptCriteria c;
  c.SetDepthOfOptimization(dooExhancedShapeAndBalance);
  c.SetNaturalBoundaries(false);
  c.SetLowerTolerance(-0.1);
  c.SetUpperTolerance(0.1);
  c.SetCoreCount(cores);
  if (compactness >= 0)
    c.SetCompactnessTarget(compactness);
  if (overlap >= 0)
    c.SetOverlapThreshold(overlap);
  return c;
}

// Resident memory above what was resident when the peak was reset (MB).
struct TPeakMemory {
  static long Field(const char* name)
  {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(name, 0) == 0)
        return std::stol(line.substr(std::strlen(name)));
    return 0;
  }
  long fStart;
  TPeakMemory()
  {
    std::ofstream("/proc/self/clear_refs") << "5";
    fStart = Field("VmRSS:");
  }
  double ExtraMB() const { return double(Field("VmHWM:") - fStart) / 1024; }
};

void Report(benchmark::State& state, const char* prefix, const TPartitionQuality& q)
{
  const std::string p(prefix);
  state.counters[p + "_within"] = q.fWithinTolerance;
  state.counters[p + "_contig"] = q.fContiguous;
  state.counters[p + "_pp"] = q.fPolsbyPopper;
  state.counters[p + "_worst"] = q.fWorstDeviation;
}

void BM_FirstPassNational(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state))
    return;
  const int territories = int(state.range(0));
  const TOptCriteria criteria = Criteria(8);
  TIslandList islands;
  double extra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<TRunData>(n, territories);
    const TPeakMemory memory;
    state.ResumeTiming();
    TOptFirstPass pass(run->fZips, run->fTerritories, islands, criteria);
    pass.Execute();
    state.PauseTiming();
    extra = std::max(extra, memory.ExtraMB());
    run.reset();
    state.ResumeTiming();
  }
  state.counters["extra_peak_MB"] = extra;
}
BENCHMARK(BM_FirstPassNational)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkIslandsNational(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state))
    return;
  TRandomSource random(kSeed);
  std::string text = "{\"Islands\": [";
  for (int i = 0; i < 50; ++i) {
    const double lon = -125 + 58 * random.NextDouble(), lat = 20 + 45 * random.NextDouble();
    std::ostringstream box;
    box.precision(17);
    box << (i ? "," : "") << "{\"Name\": \"I" << i << "\", \"Box\": {\"Minimum\": [" << lon << ", " << lat
        << "], \"Maximum\": [" << lon + 2 * random.NextDouble() << ", " << lat + 2 * random.NextDouble() << "]}}";
    text += box.str();
  }
  text += "]}";
  TIslandList islands;
  islands.ReadProperties(JsonParse(QByteArray::fromStdString(text)));
  std::vector<TZipcode*> zips;
  for (const auto& z : n.fData.fAlignment.Zipcode().ZipcodeList())
    zips.push_back(z.get());
  for (auto _ : state)
    islands.MarkZipcodes(zips);
  int marked = 0;
  for (const TZipcode* z : zips)
    marked += z->IslandIndex() >= 0;
  islands.Clear();
  for (TZipcode* z : zips)
    z->SetIslandIndex(-1);
  state.counters["marked"] = marked;
}
BENCHMARK(BM_MarkIslandsNational)->Unit(benchmark::kMillisecond)->UseRealTime();

// METIS's partition of the same graph, EST_POP as vertex weights; its
// territories, or empty with the reason in error.
std::vector<std::vector<const TZipcode*>> MetisPartition(const TNational& n, int parts, double& seconds,
                                                         QString& error)
{
  QTemporaryDir dir;
  const QString graph = dir.filePath("national.graph");
  std::unordered_map<const TZipcode*, int> at;
  for (std::size_t i = 0; i < n.fScope.size(); ++i)
    at[n.fScope[i]] = int(i);
  std::int64_t links = 0;
  std::string body;
  for (const TZipcode* z : n.fScope) {
    body += std::to_string(std::llround(n.Value(z)));
    for (std::int32_t k = 0; k < z->Neighbors().Count(); ++k) {
      body += ' ' + std::to_string(at.at(z->Neighbors()[k]->Zipcode()) + 1);
      ++links;
    }
    body += '\n';
  }
  std::ofstream(graph.toStdString()) << n.fScope.size() << ' ' << links / 2 << " 010\n" << body;
  QProcess metis;
  QElapsedTimer clock;
  clock.start();
  metis.start("gpmetis", {graph, QString::number(parts), "-contig", "-ufactor=100"});
  if (!metis.waitForFinished(120000) || metis.exitCode() != 0) {
    error = "gpmetis failed: " + metis.errorString() + " " + QString::fromLocal8Bit(metis.readAll());
    return {};
  }
  seconds = double(clock.elapsed()) / 1000;
  QFile f(graph + ".part." + QString::number(parts));
  if (!f.open(QIODevice::ReadOnly)) {
    error = "no partition file";
    return {};
  }
  std::vector<std::vector<const TZipcode*>> out{std::size_t(parts)};
  QTextStream in(&f);
  for (const TZipcode* z : n.fScope) {
    const int p = in.readLine().toInt();
    if (p >= 0 && p < parts)
      out[std::size_t(p)].push_back(z);
  }
  return out;
}

// First pass and pair search, 300 territories at +/-10 %; arg 1: a
// compactness target of 0.7 and an overlap threshold of 0.05.
void BM_CleanSheetNational(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state))
    return;
  const int territories = 300;
  const bool tight = state.range(0) == 1;
  const TOptCriteria criteria = tight ? Criteria(8, 0.7, 0.05) : Criteria(8);
  TIslandList islands;
  std::int32_t iterations = 0;
  std::int64_t splits = 0;
  std::vector<int> first;
  std::unique_ptr<TRunData> last;
  TPartitionQuality start;
  for (auto _ : state) {
    state.PauseTiming();
    last.reset();
    last = std::make_unique<TRunData>(n, territories);
    state.ResumeTiming();
    TOptFirstPass pass(last->fZips, last->fTerritories, islands, criteria);
    pass.Execute();
    state.PauseTiming();
    if (first.empty())
      start = MeasurePartition(last->Partition(n), [&](const TZipcode* z) { return n.Value(z); }, 0.1);
    state.ResumeTiming();
    TOptSearch search(last->fTerritories, criteria);
    search.Execute();
    state.PauseTiming();
    iterations = search.Iterations();
    splits = search.Splits();
    if (first.empty())
      first = last->Assignment();
    state.ResumeTiming();
  }
  const auto value = [&](const TZipcode* z) { return n.Value(z); };
  state.counters["iterations"] = iterations;
  state.counters["splits"] = double(splits);
  Report(state, "pass", start);
  Report(state, "search", MeasurePartition(last->Partition(n), value, 0.1));
  state.counters["same_runs"] = last->Assignment() == first;
  state.counters["search_hash"] = Fingerprint(last->Assignment());
  {
    const TOptCriteria single = tight ? Criteria(1, 0.7, 0.05) : Criteria(1);
    TRunData one(n, territories);
    TOptFirstPass pass(one.fZips, one.fTerritories, islands, single);
    pass.Execute();
    TOptSearch search(one.fTerritories, single);
    search.Execute();
    state.counters["same_1_8_cores"] = one.Assignment() == first;
  }
  if (!tight) {
    double seconds = 0;
    QString error;
    const auto metis = MetisPartition(n, territories, seconds, error);
    if (metis.empty()) {
      state.SkipWithError(error.toStdString().c_str());
    } else {
      Report(state, "metis", MeasurePartition(metis, value, 0.1));
      state.counters["metis_s"] = seconds;
    }
  }
}
BENCHMARK(BM_CleanSheetNational)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A dense random n x n matrix, minimised.
void BM_MunkresDense(benchmark::State& state)
{
  const std::int32_t n = std::int32_t(state.range(0));
  TRandomSource random(kSeed);
  std::vector<double> cost(std::size_t(n) * std::size_t(n));
  for (double& c : cost)
    c = 1e6 * random.NextDouble();
  for (auto _ : state) {
    TMunkres m(n, n);
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t j = 0; j < n; ++j)
        m.SetCost(i, j, cost[std::size_t(i) * std::size_t(n) + std::size_t(j)]);
    m.Execute(acMinimize);
    benchmark::DoNotOptimize(m.SolutionCost());
    state.PauseTiming();
    std::vector<int> solution;
    for (std::int32_t i = 0; i < n; ++i)
      solution.push_back(m.GetWorkerAssignment(i));
    state.counters["solution_hash"] = Fingerprint(solution);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MunkresDense)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 new territories (first pass on one seed) and 300 existing ones (first
// pass on another seed, as alignment territories) over the national cells.
struct TMappingData {
  TRunData fNew;
  std::vector<std::unique_ptr<TTerritory>> fExisting;
  TOptScope fScope;

  explicit TMappingData(TNational& n) : fNew(n, 300)
  {
    TIslandList islands;
    const TOptCriteria criteria = Criteria(8);
    TOptFirstPass(fNew.fZips, fNew.fTerritories, islands, criteria).Execute();
    TOptZipcodeList reseeded(kSeed + 1);
    TOptTerritoryList otherTerritories;
    for (const TZipcode* z : n.fScope)
      reseeded.Add(*z)->SetValue(n.Value(z));
    reseeded.LinkNeighbors();
    for (int i = 0; i < 300; ++i)
      otherTerritories.Add();
    TOptFirstPass(reseeded, otherTerritories, islands, criteria).Execute();
    for (const auto& t : otherTerritories) {
      fExisting.push_back(std::make_unique<TTerritory>(QString("E%1").arg(fExisting.size()), 1, 1));
      TTerritoryZips zips;
      for (const TOptZipcode* z : t->Zipcodes())
        zips.TryAdd(n.fData.fAlignment.Zipcode().Zipcode(z->ID()));
      fExisting.back()->AssignZips(zips, false);
      fScope.AddTerritoryAndZips(fExisting.back().get());
      fExisting.back()->Center();
    }
    otherTerritories.Clear();
  }
  ~TMappingData()
  {
    for (auto& t : fExisting)
      t->UnassignZips(t->Zipcodes(), false);
  }
  void Unmap()
  {
    for (const auto& t : fNew.fTerritories)
      t->SetTerritory(nullptr);
  }
};

// Arg 0: by overlap (solver included), 1: by distance.
void BM_MappingNational(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state))
    return;
  TMappingData data(n);
  const TOptCriteria criteria = Criteria(8);
  const bool overlap = state.range(0) == 0;
  int mapped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    data.Unmap();
    state.ResumeTiming();
    if (overlap) {
      TOptOverlapAssign assign(data.fScope, criteria, data.fNew.fTerritories);
      assign.Execute();
    } else {
      TOptDistanceAssign assign(data.fScope, criteria, data.fNew.fTerritories);
      assign.Execute();
    }
    state.PauseTiming();
    mapped = 0;
    for (const auto& t : data.fNew.fTerritories)
      mapped += t->Territory() != nullptr;
    state.ResumeTiming();
  }
  state.counters["mapped"] = mapped;
  std::unordered_map<const TTerritory*, int> existing;
  for (const auto& t : data.fExisting)
    existing[t.get()] = int(existing.size());
  std::vector<int> mapping;
  for (const auto& t : data.fNew.fTerritories)
    mapping.push_back(t->Territory() ? existing.at(t->Territory()) : -1);
  state.counters["mapping_hash"] = Fingerprint(mapping);
}
BENCHMARK(BM_MappingNational)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Zip-code ID -> territory ID over the alignment.
std::unordered_map<const TZipcode*, QString> Placement(const TNational& n)
{
  std::unordered_map<const TZipcode*, QString> out;
  for (const TZipcode* z : n.fScope)
    out[z] = z->Territory() ? z->Territory()->ID() : QString();
  return out;
}

// The territories' zip codes as the model holds them.
std::vector<std::vector<const TZipcode*>> ModelPartition(const TSalesForceAlignment& a)
{
  std::vector<std::vector<const TZipcode*>> out;
  for (std::int32_t i = 0; i < a.Territory().Count(); ++i) {
    out.emplace_back();
    for (const TZipcode* z : a.Territory().Territory(i)->Zipcodes())
      out.back().push_back(z);
  }
  return out;
}

// The sorted zip-code ID sets of a partition.
std::vector<std::vector<QString>> Canonical(const std::vector<std::vector<const TZipcode*>>& partition)
{
  std::vector<std::vector<QString>> out;
  for (const auto& t : partition) {
    out.emplace_back();
    for (const TZipcode* z : t)
      out.back().push_back(z->ID());
    std::sort(out.back().begin(), out.back().end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every territory of the alignment with its zip codes, then the zip codes
// of none.
void EveryTerritoryAndZip(TSalesForceAlignment& alignment, TOptScope& scope)
{
  for (std::int32_t i = 0; i < alignment.Territory().Count(); ++i)
    scope.AddTerritoryAndZips(alignment.Territory().Territory(i));
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    if (!z->Territory())
      scope.Zipcodes().push_back(z.get());
}

// Every cell in scope, 300 territories to make.
void CleanSheet(const TNational& n, TOptScope& scope)
{
  for (const TZipcode* z : n.fScope)
    scope.Zipcodes().push_back(const_cast<TZipcode*>(z));
  scope.SetTerritoryCount(300);
}

// Runs on the national cells through a command center, balanced on the
// population at +/-10 %, without islands.
struct TNationalRuns {
  TSalesForceAlignment& fAlignment;
  TCommandCenter fCenter;
  TOptCriteria fCriteria = Criteria(8);
  TIslandList fIslands;

  explicit TNationalRuns(TNational& n) : fAlignment(n.fData.fAlignment), fCenter(&fAlignment, nullptr, {})
  {
    fCriteria.SetDataIndex(n.fPopulation);
  }
  // One run over the scope with the model's draws seeded.
  void Run(TOptScope& scope, std::uint64_t seed)
  {
    ModelRandom().Seed(seed);
    TOptimizer(fCenter, fIslands, fCriteria, scope).Execute();
  }
};

// A clean sheet of 300 territories through the run and the command center,
// Prepare to the end of the commit; then the same seed again, and a run over
// the result with every zip code and territory in scope.
void BM_OptimizerRunNational(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state))
    return;
  TNationalRuns runs(n);
  TSalesForceAlignment& alignment = runs.fAlignment;
  TCommandCenter& center = runs.fCenter;
  const TOptCriteria& criteria = runs.fCriteria;
  TIslandList& islands = runs.fIslands;
  double prepare = 0, passes = 0, commit = 0;
  std::vector<std::vector<QString>> runOwn;
  for (auto _ : state) {
    TOptScope scope;
    CleanSheet(n, scope);
    ModelRandom().Seed(kSeed);
    TOptimizer run(center, islands, criteria, scope);
    QElapsedTimer clock;
    clock.start();
    run.Check();
    run.Prepare();
    prepare = double(clock.nsecsElapsed()) / 1e6;
    run.RunPasses();
    passes = double(clock.nsecsElapsed()) / 1e6 - prepare;
    run.Commit();
    commit = double(clock.nsecsElapsed()) / 1e6 - prepare - passes;
    state.PauseTiming();
    std::vector<std::vector<const TZipcode*>> own;
    for (const auto& t : run.TerritoryList()) {
      own.emplace_back();
      for (const TOptZipcode* z : t->Zipcodes())
        own.back().push_back(alignment.Zipcode().Zipcode(z->ID()));
    }
    runOwn = Canonical(own);
    state.ResumeTiming();
  }
  state.counters["prepare_ms"] = prepare;
  state.counters["passes_ms"] = passes;
  state.counters["commit_ms"] = commit;
  const auto value = [&](const TZipcode* z) { return n.Value(z); };
  const auto model = ModelPartition(alignment);
  Report(state, "model", MeasurePartition(model, value, 0.1));
  state.counters["model_is_run"] = Canonical(model) == runOwn;
  state.counters["partition_hash"] = PartitionFingerprint(n.fScope);
  const auto first = Canonical(model);

  // The same seed again.
  center.Undo();
  {
    TOptScope scope;
    CleanSheet(n, scope);
    runs.Run(scope, kSeed);
  }
  state.counters["same_seed"] = Canonical(ModelPartition(alignment)) == first;

  // Everything in scope: the value that keeps its territory.
  const auto before = Placement(n);
  {
    TOptScope scope;
    EveryTerritoryAndZip(alignment, scope);
    runs.Run(scope, kSeed + 7);
  }
  const auto after = Placement(n);
  double kept = 0, total = 0;
  for (const TZipcode* z : n.fScope) {
    total += n.Value(z);
    if (!before.at(z).isEmpty() && before.at(z) == after.at(z))
      kept += n.Value(z);
  }
  state.counters["kept_share"] = total > 0 ? kept / total : 0;
  center.Undo();
  center.Undo();
  center.Clear();
}
BENCHMARK(BM_OptimizerRunNational)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The last step undone and redone, the iteration time one undo plus one
// redo, both given apart (their means), and whether the result came back.
void TimeUndoRedo(benchmark::State& state, TSalesForceAlignment& alignment, TCommandCenter& center)
{
  std::vector<const TZipcode*> zips;
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    zips.push_back(z.get());
  const auto result = Canonical(ModelPartition(alignment));
  double undoMs = 0, redoMs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    center.Undo();
    const auto t1 = std::chrono::steady_clock::now();
    center.Redo();
    const auto t2 = std::chrono::steady_clock::now();
    undoMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    redoMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["undo_ms"] = undoMs / n;
  state.counters["redo_ms"] = redoMs / n;
  state.counters["zips"] = double(zips.size());
  state.counters["territories"] = alignment.Territory().Count();
  state.counters["result_restored"] = Canonical(ModelPartition(alignment)) == result;
  state.counters["partition_hash"] = PartitionFingerprint(zips);
  while (center.CanUndo())
    center.Undo();
  center.Clear();
}

// Undo and redo of a committed result on the national cells: a clean sheet
// of 300 territories (arg 0), and a second run with every territory in
// scope on top of it (arg 1).
void BM_OptimizerResultUndoRedoNational(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state))
    return;
  TNationalRuns runs(n);
  {
    TOptScope scope;
    CleanSheet(n, scope);
    runs.Run(scope, kSeed);
  }
  if (state.range(0) == 1) {
    TOptScope scope;
    EveryTerritoryAndZip(runs.fAlignment, scope);
    scope.SetTerritoryCount(300);
    runs.Run(scope, kSeed + 7);
  }
  TimeUndoRedo(state, runs.fAlignment, runs.fCenter);
}
BENCHMARK(BM_OptimizerResultUndoRedoNational)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same on the national alignment (500 territories with districts and
// people, 200,000 accounts): a run of 300 territories over every zip code
// and territory on Sales.
void BM_OptimizerResultUndoRedoNationalAccounts(benchmark::State& state)
{
  static TVoronoiAlignment data;
  if (!data.Ready(state))
    return;
  TSalesForceAlignment& alignment = data.fAlignment;
  if (alignment.Territory().Count() == 0)
    FillNationalAlignment(alignment);
  TCommandCenter center(&alignment, nullptr, {});
  TOptCriteria criteria = Criteria(8);
  criteria.SetDataIndex(0);
  TIslandList islands;
  {
    TOptScope scope;
    EveryTerritoryAndZip(alignment, scope);
    scope.SetTerritoryCount(300);
    ModelRandom().Seed(kSeed);
    TOptimizer(center, islands, criteria, scope).Execute();
  }
  TimeUndoRedo(state, alignment, center);
}
BENCHMARK(BM_OptimizerResultUndoRedoNationalAccounts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
