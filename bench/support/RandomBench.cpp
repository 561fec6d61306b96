#include <benchmark/benchmark.h>

#include "support/Random.h"

static void BM_ModelRandomDouble(benchmark::State& state)
{
  TRandomSource source;
  for (auto _ : state)
    benchmark::DoNotOptimize(source.NextDouble());
}
BENCHMARK(BM_ModelRandomDouble);
