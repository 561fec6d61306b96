#include "support/Json.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "VoronoiGeography.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/DataRoot.h"
#include "support/Random.h"

namespace {

constexpr int kAccounts = 200000;
constexpr int kTerritories = 500;
constexpr int kDistricts = 50;
constexpr int kRegions = 10;

TBaseGeography VoronoiEntry()
{
  TBaseGeography entry;
  entry.SetFileName(Voronoi().fFileName);
  return entry;
}

// The national zip-code cells in 500 compact territories (each zip code to
// the nearest of 500 random seeds), 50 districts, 10 regions, 200,000
// accounts hosted by random zip codes and a person per territory, district
// and region.
struct TNationalModel {
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;
  QByteArray fJson;

  TNationalModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    fA.LoadBaseGeography(VoronoiEntry());
    for (const char* name : {"Sales", "Calls"}) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(name);
      fA.DataDefinition().AddNumeric(std::move(e), true);
    }
    TAlignmentZipcodes& zips = fA.Zipcode();
    TRandomSource rnd(5);
    std::vector<TGeoPoint> seeds;
    for (int t = 0; t < kTerritories; ++t)
      seeds.push_back(zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())))->Location());
    TTerritoryList& territories = fA.Territory();
    territories.SetUpdating(true);
    for (int t = 0; t < kTerritories; ++t)
      territories.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), 2, fA.Account().Segment().Count()), false);
    for (std::int32_t i = 0; i < zips.Count(); ++i) {
      TZipcode* z = zips.Zipcode(i);
      z->SetNumbericData(0, double(i % 97));
      std::size_t best = 0;
      double bestD = 1e300;
      for (std::size_t s = 0; s < seeds.size(); ++s)
        if (const double d = z->Location().Distance2(seeds[s]); d < bestD) {
          bestD = d;
          best = s;
        }
      territories.Territory(std::int32_t(best))->AssignZips(z, false, nullptr, false);
    }
    fA.Account().SetUpdating(true);
    fA.Account().SetCapacity(kAccounts);
    for (int i = 0; i < kAccounts; ++i) {
      auto a = std::make_unique<TAccount>(QStringLiteral("ACC%1").arg(i, 7, 10, QLatin1Char('0')), 2, 0);
      TZipcode* host = zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())));
      a->SetName(QStringLiteral("Account %1").arg(i));
      a->SetLatitude(host->Location().Latitude());
      a->SetLongitude(host->Location().Longitude());
      TAccount* raw = fA.Account().Add(std::move(a));
      raw->SetHostZip(host);
      raw->SetData(0, rnd.NextDouble() * 1000);
      if (host->Territory())
        host->Territory()->AssignAccounts(raw);
    }
    fA.Account().SetUpdating(false);
    for (int d = 0; d < kDistricts; ++d)
      fA.District().Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), false);
    for (int r = 0; r < kRegions; ++r)
      fA.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), false);
    for (int t = 0; t < kTerritories; ++t)
      territories.Territory(t)->SetDistrict(fA.District().District(t % kDistricts));
    for (int d = 0; d < kDistricts; ++d)
      fA.District().District(d)->SetRegion(fA.Region().Region(d % kRegions));
    for (int t = 0; t < kTerritories; ++t) {
      TTerritory* territory = territories.Territory(t);
      TZipcode* home = zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())));
      fA.Rep().Add(std::make_unique<TSalesRep>(QString("Rep %1").arg(t), home))->SetTerritory(territory);
    }
    for (int d = 0; d < kDistricts; ++d)
      fA.Rep().Add(std::make_unique<TSalesRep>(QString("DM %1").arg(d), zips.Zipcode(d)))->SetDistrict(
          fA.District().District(d));
    for (int r = 0; r < kRegions; ++r)
      fA.Rep().Add(std::make_unique<TSalesRep>(QString("RM %1").arg(r), zips.Zipcode(r)))->SetRegion(
          fA.Region().Region(r));
    territories.SetUpdating(false);
    TJsonWriter w(false);
    fA.WriteProperties(w);
    fJson = w.Text();
  }
};

TNationalModel& National()
{
  static TNationalModel model;
  return model;
}

}  // namespace

// Target: under 0.5 s.
static void BM_AlignmentWriteJson(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalModel& m = National();
  std::size_t bytes = 0;
  for (auto _ : state) {
    TJsonWriter w(false);
    m.fA.WriteProperties(w);
    bytes = std::size_t(w.Text().size());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_AlignmentWriteJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 1 s on 8 cores, the text parsed and the territory, district
// and region shapes rebuilt.
static void BM_AlignmentReadJson(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalModel& m = National();
  const TBaseGeography entry = VoronoiEntry();
  for (auto _ : state) {
    auto b = std::make_unique<TSalesForceAlignment>();
    const TJsonDocument doc = JsonParse(m.fJson);
    b->ReadProperties(doc, true, entry);
    b->District().CreateShapes();
    b->Region().CreateShapes();
    benchmark::DoNotOptimize(b->Territory().Count());
    state.PauseTiming();
    if (b->Account().Count() != kAccounts || b->Territory().Count() != kTerritories)
      state.SkipWithError("the model read back is incomplete");
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AlignmentReadJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
