// The territory parts, the alignment clean-up and the personnel assignment
// on the national zip-code cells.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "bench/model/CompactTerritories.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "optimizer/AssignPersonnel.h"
#include "optimizer/CleanAlignment.h"
#include "support/DataRoot.h"
#include "views/TerritoryParts.h"

namespace {

// The national alignment with its 500 territories, and a further territory
// of 5,000 zip codes in about a thousand separate groups of five taken from
// the others.
struct TPartsModel {
  // Declared before the alignment, so the directory is removed only after the alignment is
  // destroyed.
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;
  TTerritory* fScattered = nullptr;

  TPartsModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    LoadVoronoiAlignment(fA);
    // No accounts are made; the columns stay at the default of two, which the further territory
    // below repeats.
    FillNationalAlignment(fA, 0);
    auto t = std::make_unique<TTerritory>(QStringLiteral("Scattered"), 2, fA.Account().Segment().Count());
    // Taken before the move, which leaves the local pointer empty; the list owns the territory
    // from then on.
    fScattered = t.get();
    fA.Territory().Add(std::move(t), false);
    TRandomSource random(12);
    TAlignmentZipcodes& zips = fA.Zipcode();
    // A zip code found here can neither start nor join a later group, which keeps the groups from
    // touching one another.
    std::set<const TZipcode*> near;  // taken zip codes and their neighbours
    int groups = 0;
    // The second limit ends the search when free zip codes run out, so there may be fewer than
    // 1,000 groups.
    for (int tries = 0; groups < 1000 && tries < 100000; ++tries) {
      TZipcode* seed = zips.Zipcode(std::int32_t(random.NextInt(zips.Count())));
      if (near.count(seed))
        continue;
      std::vector<TZipcode*> group{seed};
      // A breadth-first walk: the group is its own queue and grows while it is read. A seed with
      // three free neighbours makes four members, and the fifth comes from the neighbours of the
      // first one added. With no free neighbours left the group stays smaller than five.
      for (std::size_t i = 0; i < group.size() && group.size() < 5; ++i)
        for (std::int32_t k = 0; k < group[i]->Neighbors().Count() && group.size() < 5; ++k) {
          TZipcode* n = group[i]->Neighbors()[k]->Zipcode();
          // A neighbour may be shared by several members, so the group itself is searched too;
          // near learns of the group only once it is complete.
          if (n && !near.count(n) && std::find(group.begin(), group.end(), n) == group.end())
            group.push_back(n);
        }
      for (TZipcode* z : group) {
        near.insert(z);
        for (std::int32_t k = 0; k < z->Neighbors().Count(); ++k)
          near.insert(z->Neighbors()[k]->Zipcode());
        fScattered->AssignZips(z, false, nullptr, false);
      }
      ++groups;
    }
  }
};

// The cells in 300 compact territories with 200,000 accounts in their hosts'
// territories; then a tenth of the zip codes unassigned and 2,000 accounts
// moved to another territory.
struct TCleanUpModel {
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;
  // Holds a pointer to the alignment, so it is declared after it and destroyed before it.
  std::unique_ptr<TCommandCenter> fCenter;

  TCleanUpModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    LoadVoronoiAlignment(fA);
    AssignCompactTerritories(fA, 300);
    TAlignmentZipcodes& zips = fA.Zipcode();
    TRandomSource random(31);
    fA.Account().SetUpdating(true);
    for (int i = 0; i < kAccounts; ++i) {
      auto a = std::make_unique<TAccount>(QStringLiteral("ACC%1").arg(i, 7, 10, QLatin1Char('0')), 0, 0);
      TZipcode* host = zips.Zipcode(std::int32_t(random.NextInt(zips.Count())));
      a->SetLatitude(host->Location().Latitude());
      a->SetLongitude(host->Location().Longitude());
      TAccount* raw = fA.Account().Add(std::move(a));
      raw->SetHostZip(host);
      // Needs the territories assigned above; an account whose host has none stays without a
      // territory.
      if (host->Territory())
        host->Territory()->AssignAccounts(raw);
    }
    fA.Account().SetUpdating(false);
    TTerritoryList& territories = fA.Territory();
    territories.SetUpdating(true);
    // The draw comes before the territory test, so one number is used per zip code whatever its
    // state. About one in ten is taken out.
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      if (random.NextInt(10) == 0 && zips.Zipcode(i)->Territory())
        zips.Zipcode(i)->Territory()->UnassignZip(zips.Zipcode(i), false);
    territories.SetUpdating(false);
    // The draws are independent: an account can come up twice or draw the territory it is already
    // in, so 2,000 is the upper limit of moved accounts.
    for (int i = 0; i < 2000; ++i) {
      TAccount* a = fA.Account().GetAccount(std::int32_t(random.NextInt(fA.Account().Count())));
      territories.Territory(std::int32_t(random.NextInt(territories.Count())))->AssignAccounts(a);
    }
    // Created after the setup, so the undo in the benchmark takes back the clean-up and not the
    // preparation.
    fCenter = std::make_unique<TCommandCenter>(&fA, nullptr, TOnCommandNotify());
  }
};

// The cells in 2,000 vacant compact territories and 5,000 representatives
// without a territory at random zip-code locations.
struct TPersonnelModel {
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;

  TPersonnelModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    LoadVoronoiAlignment(fA);
    AssignCompactTerritories(fA, 2000);
    TRandomSource random(47);
    TAlignmentZipcodes& zips = fA.Zipcode();
    for (int i = 0; i < 5000; ++i) {
      const TZipcode* home = zips.Zipcode(std::int32_t(random.NextInt(zips.Count())));
      // The person gets no home zip code, only the coordinates of the one drawn, set below.
      TSalesRep* r = fA.Rep().Add(std::make_unique<TSalesRep>(QStringLiteral("Rep %1").arg(i), nullptr));
      r->SetIsRep(true);
      r->SetLatitude(home->Location().Latitude());
      r->SetLongitude(home->Location().Longitude());
      // Only five ratings, 0 to 4, are spread over 5,000 people, so many share the same one.
      r->SetPerformanceRating(double(random.NextInt(5)));
    }
    // The result is dropped: the centers are asked for here so that working them out does not fall
    // into the timed loop.
    for (std::int32_t i = 0; i < fA.Territory().Count(); ++i)
      fA.Territory().Territory(i)->Center();
  }
};

}  // namespace

// Target: under 5 ms.
static void BM_TerritoryPartsOfAScatteredTerritory(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  // Static, so the costly model is built once even when the library calls this function several
  // times to settle the iteration count. It comes after the readiness check because it needs the
  // base file.
  static TPartsModel m;
  // One list serves all iterations, so from the second on Execute starts with a list already
  // filled.
  TTerritoryPartsList parts;
  for (auto _ : state) {
    parts.Execute(m.fScattered, QString(), QString(), true, false);
    benchmark::DoNotOptimize(parts.Count());
  }
  state.counters["zips"] = m.fScattered->Zipcodes().Count();
  state.counters["parts"] = parts.Count();
}
// Wall-clock time also covers work done on other threads, which the main thread's CPU time would
// miss.
BENCHMARK(BM_TerritoryPartsOfAScatteredTerritory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Target: under 1 s, every pass in one action (undone after each run).
static void BM_CleanAlignmentAllPasses(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  static TCleanUpModel m;
  // The scope is gathered once, since undoing a run leaves the same territories in place.
  TSimpleTerritoryList scope;
  for (std::int32_t i = 0; i < m.fA.Territory().Count(); ++i)
    scope.push_back(m.fA.Territory().Territory(i));
  std::int32_t unassigned = 0;
  for (auto _ : state) {
    // The inputs are gathered anew for each run but outside the measured time.
    state.PauseTiming();
    std::vector<TZipcode*> zips;
    for (TTerritory* t : scope)
      for (TZipcode* z : t->Zipcodes())
        zips.push_back(z);
    // Reset per run, so the counter reports one run's number and not the sum of three.
    unassigned = 0;
    for (std::int32_t i = 0; i < m.fA.Zipcode().Count(); ++i)
      if (!m.fA.Zipcode().Zipcode(i)->Territory()) {
        zips.push_back(m.fA.Zipcode().Zipcode(i));
        ++unassigned;
      }
    // Only accounts without a territory are passed in; the ones moved to a foreign territory are
    // not listed here.
    std::vector<TAccount*> accounts;
    for (const auto& a : m.fA.Account().AccountList())
      if (!a->Territory())
        accounts.push_back(a.get());
    TCleanAlignment clean(*m.fCenter);
    clean.SetMode({cmZipSegment, cmClosestTerritory, cmPointZips, cmAccounts, cmOverrideGain, cmOverrideLoss,
                   cmIncontiguous});
    clean.SetArea(50);
    state.ResumeTiming();
    {
      // The inner block ends the action before the clock stops, so closing it is timed, and before
      // Undo, which needs the action complete.
      TActionScope action(*m.fCenter);
      clean.Execute(scope, zips, accounts);
    }
    state.PauseTiming();
    // Without this the second run would find an alignment already cleaned and measure far less
    // work.
    m.fCenter->Undo();
    m.fCenter->Clear();
    state.ResumeTiming();
  }
  state.counters["unassigned"] = unassigned;
}
// The count is fixed at three, as the untimed preparation and undo would otherwise be repeated for
// as many runs as the library chose.
BENCHMARK(BM_CleanAlignmentAllPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 1 s. Arguments: the tiebreak, residents first (1) or not.
static void BM_CalculateAssignments(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  // Shared by the three argument sets, which therefore work on the same people and territories.
  static TPersonnelModel m;
  TAssignPersonnel assign;
  assign.SetLiveInTerritoryPriority(state.range(1) != 0);
  // The library passes arguments as integers, so the enumerator given in Args is cast back here.
  assign.SetTiebreakCriteria(static_cast<TTiebreakCriteria>(state.range(0)));
  for (auto _ : state) {
    assign.CalculateAssignments(m.fA);
    benchmark::DoNotOptimize(assign.AssignedCount());
  }
  // Read after the loop, so both counters describe the last run.
  state.counters["assigned"] = assign.AssignedCount();
  state.counters["displaced"] = assign.DisplacedCount();
}
// The first two sets differ only in the tiebreak; the third also turns the priority of residents
// off.
BENCHMARK(BM_CalculateAssignments)
    ->Args({tcEdge, 1})
    ->Args({tcPerformanceCenter, 1})
    ->Args({tcCenter, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
