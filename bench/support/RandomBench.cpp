#include <benchmark/benchmark.h>

#include "support/Random.h"

static void BM_ModelRandomDouble(benchmark::State& state)
{
  TRandomSource source;
  for (auto _ : state)
    benchmark::DoNotOptimize(source.NextDouble());
}
// No budget limit: a figure of the model's generator, no limit was set.
BENCHMARK(BM_ModelRandomDouble);
