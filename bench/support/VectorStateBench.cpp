#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A run of maths-library calls of the kind the geography builder makes per
// point, in milliseconds.
double MathsLoopMs()
{
  const auto start = std::chrono::steady_clock::now();
  double sum = 0;
  for (int i = 0; i < 400000; ++i) {
    const double x = i * 1e-6;
    sum += std::sinh(x) + std::atan(x) + std::tanh(x) + std::expm1(x);
  }
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The loop in a thread of its own, after it filled a hash of string keys of
// several lengths when fillHash.
double MathsLoopInNewThreadMs(bool fillHash)
{
  double ms = 0;
  std::thread worker([&] {
    if (fillHash) {
      QHash<QString, int> table;
      for (int i = 0; i < 5000; ++i)
        table.insert(QStringLiteral("unit %1 of the hashed table").arg(i).left(4 + i % 40), i);
      benchmark::DoNotOptimize(table.size());
    }
    ms = MathsLoopMs();
  });
  worker.join();
  return ms;
}

} // namespace

// A maths loop after its thread filled a string hash, over the same loop in a
// fresh thread: where the hash leaves the upper vector state dirty and
// nothing clears it, every SSE instruction of the maths library waits on it
// and the ratio is several times 1.
static void BM_MathsLoopAfterStringHash(benchmark::State& state)
{
  std::vector<double> ratios;
  for (auto _ : state) {
    double fresh = 1e300, afterHash = 1e300;
    for (int k = 0; k < 3; ++k) {
      fresh = std::min(fresh, MathsLoopInNewThreadMs(false));
      afterHash = std::min(afterHash, MathsLoopInNewThreadMs(true));
    }
    ratios.push_back(afterHash / fresh);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_MathsLoopAfterStringHash)->Iterations(5)->Unit(benchmark::kMillisecond);
