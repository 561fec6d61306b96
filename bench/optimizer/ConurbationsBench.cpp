// Natural boundaries on the national zip-code cells: tagging the cells with
// 2,000 conurbations, the learning search over the conurbations of a
// 1,000-territory first pass, and a national run with the states as
// conurbations.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "bench/optimizer/OptNational.h"
#include "bench/optimizer/OptQuality.h"
#include "commands/CommandCenter.h"
#include "geometry/Dbf.h"
#include "model/AccountSet.h"
#include "model/TerritoryList.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCluster.h"
#include "optimizer/OptConurbations.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptFirstPass.h"
#include "optimizer/OptScope.h"
#include "optimizer/Optimizer.h"
#include "support/Random.h"

namespace {

constexpr std::uint64_t kSeed = 2026;

// Zip-code ID -> group, written as a conurbations file of one conurbation
// per group on an alignment of its own (territories of the groups).
QString GenerateFile(const std::map<QString, QString>& groupOf, const QString& fileName)
{
  TVoronoiAlignment data;
  if (!data.fError.isEmpty())
    return QString();
  TSalesForceAlignment& a = data.fAlignment;
  std::map<QString, TTerritoryZips> zips;
  for (const auto& z : a.Zipcode().ZipcodeList()) {
    const auto at = groupOf.find(z->ID());
    if (at != groupOf.end())
      zips[at->second].TryAdd(z.get());
  }
  a.Territory().SetUpdating(true);
  for (auto& [id, set] : zips) {
    auto t = std::make_unique<TTerritory>(id, a.DataDefinition().NumericCount(), a.Account().Segment().Count());
    TTerritory* raw = t.get();
    a.Territory().Add(std::move(t), false);
    raw->AssignZips(set, true);
  }
  a.Territory().SetUpdating(false);
  TOptConurbations::Generate(a.Territory(), fileName);
  return fileName;
}

// The first pass's territories of the national cells as groups.
std::map<QString, QString> FirstPassGroups(int territories)
{
  TNational& n = National();
  std::map<QString, QString> out;
  TOptZipcodeList zips(kSeed);
  TOptTerritoryList list;
  for (const TZipcode* z : n.fScope)
    zips.Add(*z)->SetValue(n.Value(z));
  zips.LinkNeighbors();
  for (int i = 0; i < territories; ++i)
    list.Add();
  TOptCriteria criteria;
  criteria.SetCoreCount(8);
  TIslandList islands;
  TOptFirstPass pass(zips, list, islands, criteria);
  pass.Execute();
  for (int t = 0; t < list.Count(); ++t)
    for (const TOptZipcode* z : list[t]->Zipcodes())
      out[z->ID()] = QString("T%1").arg(t, 4, 10, QLatin1Char('0'));
  list.Clear();
  return out;
}

std::map<QString, QString> StateGroups()
{
  std::map<QString, QString> out;
  TDBFReader dbf(SharedData("us-zip-voronoi/us_zip_voronoi.dbf"));
  const int code = dbf.GetFieldIndex("ZIP"), state = dbf.GetFieldIndex("STATEFP");
  if (!dbf.Active() || code < 0 || state < 0)
    return out;
  for (dbf.First(); dbf.Next();)
    out[dbf.GetString(code)] = dbf.GetString(state);
  return out;
}

struct TFiles {
  QTemporaryDir fDir;
  QString fTwoThousand, fThousand, fStates;
  TFiles()
  {
    if (!National().fError.isEmpty())
      return;
    fTwoThousand = GenerateFile(FirstPassGroups(2000), fDir.filePath("t2000.conurbations"));
    fThousand = GenerateFile(FirstPassGroups(1000), fDir.filePath("t1000.conurbations"));
    fStates = GenerateFile(StateGroups(), fDir.filePath("states.conurbations"));
  }
};

TFiles& Files()
{
  static TFiles files;
  return files;
}

std::vector<TZipcode*> Cells()
{
  std::vector<TZipcode*> out;
  for (const TZipcode* z : National().fScope)
    out.push_back(const_cast<TZipcode*>(z));
  return out;
}

void Untag(const std::vector<TZipcode*>& cells)
{
  for (TZipcode* z : cells)
    z->SetConurbationIndex(-1);
}

void BM_SetIndexNational(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state) || Files().fTwoThousand.isEmpty())
    return;
  TOptConurbations con(Files().fTwoThousand);
  const std::vector<TZipcode*> cells = Cells();
  std::int32_t untagged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Untag(cells);
    state.ResumeTiming();
    con.SetIndex(cells);
    state.PauseTiming();
    untagged = 0;
    for (const TZipcode* z : cells)
      untagged += z->ConurbationIndex() < 0;
    state.ResumeTiming();
  }
  state.counters["conurbations"] = double(con.ConurbationList().size());
  state.counters["zips"] = double(cells.size());
  state.counters["untagged"] = untagged;
  Untag(cells);
}
BENCHMARK(BM_SetIndexNational)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search at Enhanced depth (population 150, at most 1,500 generations)
// for 300 territories, on 8 cores and on one.
void BM_NaturalBoundariesSearch(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state) || Files().fThousand.isEmpty())
    return;
  TOptConurbations source(Files().fThousand);
  const std::vector<TZipcode*> cells = Cells();
  source.SetIndex(cells);
  TOptCriteria criteria;
  criteria.SetDepthOfOptimization(dooExhancedShapeAndBalance);
  criteria.SetPopulation(150);
  criteria.SetLowerTolerance(-0.1);
  criteria.SetUpperTolerance(0.1);
  criteria.SetCoreCount(std::int32_t(state.range(0)));
  TOptScope scope;
  scope.SetTerritoryCount(300);
  TIslandList islands;
  std::int32_t generations = 0, clusters = 0, inRange = 0;
  std::int64_t fitness = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto con = TOptConurbations::Clone(source, true);
    TOptZipcodeList zips(kSeed);
    for (const TZipcode* z : cells)
      zips.Add(*z)->SetValue(n.Value(z));
    zips.LinkNeighbors();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    con->Optimize(zips, criteria, scope, islands);
    seconds = double(clock.nsecsElapsed()) / 1e9;
    generations = con->Generations();
    fitness = con->BestFitness();
    clusters = std::int32_t(con->ClusterList().size());
    inRange = 0;
    for (const TOptCluster* c : con->ClusterList())
      inRange += c->inRange();
  }
  state.counters["conurbations"] = double(source.ConurbationList().size());
  state.counters["links"] = double(source.LinkList().size());
  state.counters["generations"] = generations;
  state.counters["us_per_eval"] = seconds * 1e6 / (double(generations) * criteria.Population());
  state.counters["fitness"] = double(fitness);
  state.counters["clusters"] = clusters;
  state.counters["clusters_in_range"] = inRange;
  Untag(cells);
}
BENCHMARK(BM_NaturalBoundariesSearch)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A clean sheet of 300 territories with natural boundaries on the states and
// the settings of the main window's optimizer test.
void BM_OptimizerRunNationalNaturalBoundaries(benchmark::State& state)
{
  TNational& n = National();
  if (!n.Ready(state) || Files().fStates.isEmpty())
    return;
  TOptConurbations states(Files().fStates);
  const std::vector<TZipcode*> cells = Cells();
  states.SetIndex(cells);
  TSalesForceAlignment& alignment = n.fData.fAlignment;
  TCommandCenter center(&alignment, nullptr, {});
  TOptCriteria criteria;
  criteria.SetOptimizerTestValues();
  criteria.SetDataIndex(n.fPopulation);
  criteria.SetCoreCount(8);
  TIslandList islands;
  double seconds = 0;
  bool leftOut = true;
  std::int32_t clusters = 0, generations = 0;
  double convergence = 0;
  for (auto _ : state) {
    TOptScope scope;
    for (TZipcode* z : cells)
      scope.Zipcodes().push_back(z);
    scope.SetTerritoryCount(300);
    ModelRandom().Seed(kSeed);
    TOptimizer run(center, islands, &states, criteria, scope);
    QElapsedTimer clock;
    clock.start();
    run.Execute();
    seconds = double(clock.nsecsElapsed()) / 1e9;
    leftOut = run.Result().NaturalBoundariesLeftOut;
    clusters = std::int32_t(run.Conurbations()->ClusterList().size());
    generations = run.Conurbations()->Generations();
    // The mean convergence of the links where the search ended: below the
    // depth's mark (0.995 at Enhanced) the generation cap ended it.
    convergence = 0;
    for (const auto& link : run.Conurbations()->LinkList())
      convergence += link->Convergence();
    if (!run.Conurbations()->LinkList().empty())
      convergence /= double(run.Conurbations()->LinkList().size());
  }
  state.counters["run_s"] = seconds;
  state.counters["nb_left_out"] = leftOut;
  state.counters["clusters"] = clusters;
  state.counters["generations"] = generations;
  state.counters["convergence"] = convergence;
  std::vector<std::vector<const TZipcode*>> model;
  for (std::int32_t i = 0; i < alignment.Territory().Count(); ++i) {
    model.emplace_back();
    for (const TZipcode* z : alignment.Territory().Territory(i)->Zipcodes())
      model.back().push_back(z);
  }
  const TPartitionQuality q = MeasurePartition(model, [&](const TZipcode* z) { return n.Value(z); }, 0.1);
  state.counters["within"] = q.fWithinTolerance;
  state.counters["contig"] = q.fContiguous;
  state.counters["pp"] = q.fPolsbyPopper;
  state.counters["worst"] = q.fWorstDeviation;
  state.counters["partition_hash"] = PartitionFingerprint(n.fScope);
  center.Undo();
  center.Clear();
  Untag(cells);
}
BENCHMARK(BM_OptimizerRunNationalNaturalBoundaries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
