#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "bench/model/VoronoiGeography.h"
#include "geometry/ConvexHull.h"
#include "optimizer/OptParallel.h"
#include "optimizer/OptTerritory.h"
#include "support/PriorityQueue.h"
#include "support/Random.h"

namespace {

// A fixed sequence of mixed operations on a dictionary that holds about a
// thousand items: enqueue, dequeue, new keys, removals and new root keys.
struct TOperations {
  enum TKind : std::uint8_t { kEnqueue, kDequeue, kSetValue, kRemove, kSetRoot };
  struct TOp {
    TKind fKind;
    std::uint32_t fItem;
    double fValue;
  };
  std::vector<TOp> fOps;
  std::vector<int> fItems;

  // Drawn against a dictionary that runs them as they are drawn, so that
  // every key change and removal names an item that is there.
  explicit TOperations(std::size_t count) : fItems(4096)
  {
    TRandomSource random(6);
    TkvPriorityDictionary<const int*> d(qpMaximum, 100);
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < fItems.size(); ++i)
      out.push_back(i);
    fOps.reserve(count);
    while (fOps.size() < count) {
      const std::int64_t r = random.NextInt(100);
      const double value = random.NextDouble() * 1000;
      const auto member = [&]() {
        const int* item = d.Items()[std::size_t(random.NextInt(d.Count()))].Item;
        return std::uint32_t(item - fItems.data());
      };
      TOp op{kEnqueue, 0, value};
      if (d.IsEmpty() || (r < (d.Count() < 1000 ? 55 : 40) && !out.empty())) {
        const std::size_t k = std::size_t(random.NextInt(std::int64_t(out.size())));
        op.fItem = out[k];
        out[k] = out.back();
        out.pop_back();
      } else if (r < 60) {
        op.fKind = kDequeue;
      } else if (r < 80) {
        op = {kSetValue, member(), value};
      } else if (r < 92) {
        op = {kRemove, member(), 0};
      } else {
        op.fKind = kSetRoot;
      }
      if (op.fKind == kDequeue)
        out.push_back(std::uint32_t(d.Peek() - fItems.data()));
      if (op.fKind == kRemove)
        out.push_back(op.fItem);
      fOps.push_back(op);
      Apply(d, op);
    }
  }

  void Apply(TkvPriorityDictionary<const int*>& d, const TOp& op) const
  {
    const int* item = &fItems[op.fItem];
    switch (op.fKind) {
    case kEnqueue:
      d.Enqueue(item, op.fValue);
      break;
    case kDequeue:
      d.Dequeue();
      break;
    case kSetValue:
      d.SetValue(item, op.fValue);
      break;
    case kRemove:
      d.Remove(item);
      break;
    case kSetRoot:
      d.SetRootValue(op.fValue);
      break;
    }
  }

  void Run(TkvPriorityDictionary<const int*>& d) const
  {
    for (const TOp& op : fOps)
      Apply(d, op);
  }
};

void BM_PriorityDictionaryMixed(benchmark::State& state)
{
  static const TOperations ops(1000000);
  for (auto _ : state) {
    TkvPriorityDictionary<const int*> d(qpMaximum, 100);
    ops.Run(d);
    benchmark::DoNotOptimize(d.Count());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(ops.fOps.size()));
}
BENCHMARK(BM_PriorityDictionaryMixed)->Unit(benchmark::kMillisecond);

void BM_PriorityQueueEnqueueDequeue(benchmark::State& state)
{
  TRandomSource random(2);
  std::vector<double> keys(1000000);
  for (double& k : keys)
    k = random.NextDouble();
  TkvPriorityQueue<std::int32_t> q(qpMinimum, 100);
  for (auto _ : state) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      q.Enqueue(std::int32_t(i), keys[i]);
      if (i % 2 == 1)
        q.Dequeue();
    }
    q.Clear();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(keys.size() * 3 / 2));
}
// No budget limit: no limit was set for the plain queue; the dictionary's mixed operations have one.
BENCHMARK(BM_PriorityQueueEnqueueDequeue)->Unit(benchmark::kMillisecond);

// 10,000 points uniform in a box (arg 0) or in a disk (arg 1: many more
// hull vertices).
void BM_ConvexHull10000(benchmark::State& state)
{
  TRandomSource random(3);
  std::vector<TGeoVertex> points;
  for (int i = 0; i < 10000; ++i) {
    if (state.range(0) == 0) {
      points.push_back({-120 + 50 * random.NextDouble(), 25 + 25 * random.NextDouble()});
    } else {
      const double a = random.NextDouble() * 6.283185307179586, r = std::sqrt(random.NextDouble());
      points.push_back({-95 + 20 * r * std::cos(a), 40 + 20 * r * std::sin(a)});
    }
  }
  std::size_t vertices = 0;
  for (auto _ : state) {
    TGeoPart hull;
    AddConvexHull(points, hull);
    vertices = std::size_t(hull.PointCount());
    benchmark::DoNotOptimize(hull.Area());
  }
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_ConvexHull10000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The national zip codes as optimizer zip codes with their neighbour links.
void BM_CopyZipcodes(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TAlignmentZipcodes& set = LoadedVoronoi();
  std::size_t links = 0;
  for (auto _ : state) {
    auto list = std::make_unique<TOptZipcodeList>(1);
    list->Reserve(set.Count());
    for (const auto& z : set.ZipcodeList())
      list->Add(*z);
    list->LinkNeighbors();
    state.PauseTiming();
    links = 0;
    for (const auto& z : *list)
      links += z->Neighbors().size();
    list.reset();
    state.ResumeTiming();
  }
  state.counters["zips"] = double(set.Count());
  state.counters["links"] = double(links);
}
BENCHMARK(BM_CopyZipcodes)->Unit(benchmark::kMillisecond);

// 300 territories grown over all national zip codes from spread seeds, one
// zip code at a time round the territories along the links.
struct TNationalTerritories {
  std::unique_ptr<TOptZipcodeList> fZips;
  TOptTerritoryList fList;

  TNationalTerritories()
  {
    TAlignmentZipcodes& set = LoadedVoronoi();
    fZips = std::make_unique<TOptZipcodeList>(4);
    fZips->Reserve(set.Count());
    for (const auto& z : set.ZipcodeList())
      fZips->Add(*z);
    fZips->LinkNeighbors();
    TRandomSource random(5);
    std::vector<std::deque<TOptZipcode*>> fronts(300);
    for (std::int32_t t = 0; t < 300; ++t) {
      fList.Add()->SetIndex(t);
      fronts[std::size_t(t)].push_back((*fZips)[std::int32_t(random.NextInt(fZips->Count()))]);
    }
    for (bool more = true; more;) {
      more = false;
      for (std::int32_t t = 0; t < 300; ++t) {
        auto& front = fronts[std::size_t(t)];
        while (!front.empty() && front.front()->AssignedTo() >= 0)
          front.pop_front();
        if (front.empty())
          continue;
        more = true;
        TOptZipcode* z = front.front();
        front.pop_front();
        fList[t]->AddZip(z);
        for (const TOptNeighbor& n : z->Neighbors())
          if (n.Zip()->AssignedTo() < 0)
            front.push_back(n.Zip());
      }
    }
  }
  ~TNationalTerritories() { fList.Clear(); }
};

TNationalTerritories& National()
{
  static TNationalTerritories territories;
  return territories;
}

// Neighbours and overlaps of every territory, the hulls current (arg 0) or
// rebuilt first (arg 1: every territory changed).
void BM_NeighborsAndOverlap(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalTerritories& n = National();
  TOptCriteria criteria;
  TOptTerritoryList& list = n.fList;
  OptParallelFor(criteria, list.Count(), [&](std::int32_t i) { list[i]->GetConvexHull(); });
  for (auto _ : state) {
    if (state.range(0) == 1) {
      state.PauseTiming();
      for (const auto& t : list)
        if (t->ZipCount() > 0) {
          TOptZipcode* z = t->Zipcodes().back();
          t->RemoveZip(z);
          t->AddZip(z);
        }
      state.ResumeTiming();
      OptParallelFor(criteria, list.Count(), [&](std::int32_t i) { list[i]->GetConvexHull(); });
    }
    OptParallelFor(criteria, list.Count(), [&](std::int32_t i) {
      list[i]->FindNeighbors(list);
      list[i]->CalculateOverlap();
    });
  }
  std::size_t neighbors = 0;
  for (const auto& t : list)
    neighbors += t->Neighbors().size();
  state.counters["territories"] = double(list.Count());
  state.counters["neighbours"] = double(neighbors);
  state.counters["cores"] = double(criteria.CoreCount());
}
BENCHMARK(BM_NeighborsAndOverlap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
