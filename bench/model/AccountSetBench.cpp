#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QTemporaryDir>

#include "model/AccountSet.h"
#include "support/DataRoot.h"
#include "support/Random.h"

namespace {

constexpr int kAccounts = 200000;

// Accounts spread over the lower 48 states, in a few segments.
std::vector<std::unique_ptr<TAccount>> MakeAccounts(int n, int columns)
{
  static const QString kSegments[] = {QString(), QStringLiteral("Key"), QStringLiteral("Growth"),
                                      QStringLiteral("Retail")};
  TRandomSource rnd(7);
  std::vector<std::unique_ptr<TAccount>> out;
  out.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    auto a = std::make_unique<TAccount>(QStringLiteral("ACC%1").arg(i, 7, 10, QLatin1Char('0')), columns, 0);
    a->SetLongitude(-124 + rnd.NextDouble() * 57);
    a->SetLatitude(28 + rnd.NextDouble() * 25);
    a->SegmentNameChange(kSegments[i % 4]);
    for (int c = 0; c < columns; ++c)
      a->SetData(c, rnd.NextDouble() * 100);
    out.push_back(std::move(a));
  }
  return out;
}

// The segment list's palettes are read from a temporary data root, not the
// user's folders.
struct TBenchRoot {
  QTemporaryDir fDir;
  TBenchRoot() { SetDataRoot(fDir.filePath("root")); }
  ~TBenchRoot() { SetDataRoot(QString()); }
};

void FillSet(TAlignmentAccounts& set, std::vector<std::unique_ptr<TAccount>>& accounts)
{
  set.SetUpdating(true);
  set.SetCapacity(std::int32_t(accounts.size()));
  for (auto& a : accounts)
    set.Add(std::move(a));
  set.SetUpdating(false);
}

}  // namespace

// Target: under 0.5 s for 200,000 accounts, the sorted list built once.
static void BM_AccountSetBulkAdd(benchmark::State& state)
{
  TBenchRoot root;
  for (auto _ : state) {
    state.PauseTiming();
    auto accounts = MakeAccounts(kAccounts, 4);
    auto set = std::make_unique<TAlignmentAccounts>();
    state.ResumeTiming();
    FillSet(*set, accounts);
    benchmark::DoNotOptimize(set->Count());
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AccountSetBulkAdd)->Unit(benchmark::kMillisecond)->Iterations(3);

// Target: under 5 microseconds a search among 200,000 accounts.
static void BM_AccountSetFindClosest(benchmark::State& state)
{
  TBenchRoot root;
  auto accounts = MakeAccounts(kAccounts, 0);
  TAlignmentAccounts set;
  FillSet(set, accounts);
  TRandomSource rnd(11);
  std::vector<std::pair<double, double>> points(4096);
  for (auto& p : points)
    p = {28 + rnd.NextDouble() * 25, -124 + rnd.NextDouble() * 57};
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& p = points[k++ & 4095];
    benchmark::DoNotOptimize(set.FindClosest(p.first, p.second, 0.5));
  }
}
BENCHMARK(BM_AccountSetFindClosest)->Unit(benchmark::kMicrosecond);

// Target: under 200 ms to re-shape 30 data columns of 200,000 accounts.
static void BM_AccountSetConfigureColumns(benchmark::State& state)
{
  TBenchRoot root;
  auto accounts = MakeAccounts(kAccounts, 30);
  TAlignmentAccounts set;
  FillSet(set, accounts);
  // Column 3 removed, a new column at the end, two columns swapped.
  TDataDefinitionArray order;
  for (int c = 0; c < 30; ++c)
    if (c != 3)
      order.push_back(c);
  std::swap(order[0], order[1]);
  order.push_back(-1);
  TDataDefinitionArray back;  // and back to 30 columns
  for (int c = 0; c < 29; ++c)
    back.push_back(c);
  back.push_back(29);
  for (auto _ : state) {
    set.ConfigureNumericData(order);
    state.PauseTiming();
    set.ConfigureNumericData(back);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AccountSetConfigureColumns)->Unit(benchmark::kMillisecond);
