#pragma once
#include <climits>
#include <cstdint>
#include <random>

// Uniform in [0, n) from uniform 64-bit draws, by rejection; 0 when n <= 0.
template <class TBits> std::int64_t UniformBelow(std::int64_t n, TBits&& nextBits)
{
  if (n <= 0)
    return 0;
  const auto range = static_cast<std::uint64_t>(n);
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;
  std::uint64_t v;
  do {
    v = nextBits();
  } while (v >= limit);
  return static_cast<std::int64_t>(v % range);
}

// The source of the model's random draws (ring-centre fallbacks, random
// points, colours, the optimizer). Seeded with a fixed value so the same
// input gives the same result on every run. Unique identifiers never use it.
class TRandomSource {
public:
  static constexpr std::uint64_t kDefaultSeed = 0x7E51A4E5EEDULL;

  explicit TRandomSource(std::uint64_t seed = kDefaultSeed) : fEngine(seed) {}

  void Seed(std::uint64_t seed) { fEngine.seed(seed); }
  // Uniform in [0, 1), the same sequence on every platform.
  double NextDouble() { return double(fEngine() >> 11) * 0x1.0p-53; }
  // Uniform in [0, n); 0 when n <= 0.
  std::int64_t NextInt(std::int64_t n);
  std::uint64_t NextBits() { return fEngine(); }

private:
  std::mt19937_64 fEngine;
};

// The process-wide model source (GUI thread). Tests reseed it.
TRandomSource& ModelRandom();
