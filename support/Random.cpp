#include "support/Random.h"

std::int64_t TRandomSource::NextInt(std::int64_t n)
{
  if (n <= 0)
    return 0;
  const auto range = static_cast<std::uint64_t>(n);
  // Rejection keeps the draw uniform.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;
  std::uint64_t v;
  do {
    v = fEngine();
  } while (v >= limit);
  return static_cast<std::int64_t>(v % range);
}

TRandomSource& ModelRandom()
{
  static TRandomSource source;
  return source;
}
