// The optimizer's passes on the national zip-code cells balanced on
// EST_POP: the first pass, the island marking and a clean sheet of 300
// territories (first pass and pair search), scored with the partition
// measures beside METIS's partition of the same graph.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/model/VoronoiGeography.h"
#include "bench/optimizer/OptQuality.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptFirstPass.h"
#include "optimizer/OptSearch.h"
#include "support/Random.h"

namespace {

constexpr std::uint64_t kSeed = 2026;

// The cells with their population, the graph checked before any timing.
struct TNational {
  TVoronoiAlignment fData;
  QString fError;
  int fPopulation = -1;
  std::vector<const TZipcode*> fScope;

  TNational()
  {
    fError = fData.fError;
    if (!fError.isEmpty())
      return;
    fPopulation = fData.fAlignment.DataDefinition().NumericCount();
    fError = AddPopulationColumn(fData.fAlignment);
    if (!fError.isEmpty())
      return;
    for (const auto& z : fData.fAlignment.Zipcode().ZipcodeList())
      fScope.push_back(z.get());
    std::int64_t links = 0;
    for (const TZipcode* z : fScope)
      links += z->Neighbors().Count();
    int count = 0;
    const auto component = GraphComponents(fScope, &count);
    std::vector<int> sizes(std::size_t(count), 0);
    for (const auto& [z, c] : component)
      ++sizes[std::size_t(c)];
    std::sort(sizes.rbegin(), sizes.rend());
    const std::string got = std::to_string(fScope.size()) + " units, " + std::to_string(links / 2) + " pairs, " +
                            std::to_string(count) + " components (" + std::to_string(sizes.empty() ? 0 : sizes[0]) +
                            ", " + std::to_string(sizes.size() > 1 ? sizes[1] : 0) + ")";
    if (got != "37396 units, 109675 pairs, 23 components (37002, 249)")
      fError = QString::fromStdString("unexpected national graph: " + got);
  }
  bool Ready(benchmark::State& state) const
  {
    if (fError.isEmpty())
      return true;
    state.SkipWithError(fError.toStdString().c_str());
    return false;
  }
  double Value(const TZipcode* z) const { return z->GetNumbericData(fPopulation); }
};

TNational& National()
{
  static TNational n;
  return n;
}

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

}  // namespace
