/*
 * Times the equal-count split of a thematic style into ten elements over 40,000 random values,
 * once for continuous data and once for small whole counts, where ties are many.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "map/layers/ThematicStyle.h"
#include "support/Random.h"

namespace {

// The equal-count split over the values of 40,000 zip codes.
class TBenchStyle : public TThematicStyle {
public:
  explicit TBenchStyle(std::vector<double> values) : fValues(std::move(values)) {}
  void SetEqualCount() override
  {
    // The split works on a local copy, so each pass starts from the same values in the same order;
    // the copying is part of the measured time.
    std::vector<double> values = fValues;
    SplitEqualCount(values, false);
  }

private:
  std::vector<double> fValues;
};

std::vector<double> ZipValues(bool counts)
{
  TRandomSource random;
  std::vector<double> values(40000);
  for (double& v : values)
    v = counts ? double(random.NextInt(60)) : random.NextDouble() * 250000;
  return values;
}

void EqualCount(benchmark::State& state, bool counts)
{
  TBenchStyle style(ZipValues(counts));
  style.SetDataType(counts ? zdtSegmentCount : zdtData, 0);
  style.SetCount(10);
  for (auto _ : state) {
    style.SetDistribution(tdEqualCount);
    benchmark::DoNotOptimize(style.GetElement(9).StartValue());
  }
}

}  // namespace

BENCHMARK_CAPTURE(EqualCount, DataValues, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EqualCount, AccountCounts, true)->Unit(benchmark::kMillisecond);
