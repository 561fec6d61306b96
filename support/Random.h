#pragma once
#include <cstdint>
#include <random>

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
