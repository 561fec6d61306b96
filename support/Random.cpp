/*
 * Bounded draws by rejection and one shared generator, built on first use.
 */
#include "support/Random.h"

std::int64_t TRandomSource::NextInt(std::int64_t n)
{
  return UniformBelow(n, [this] { return fEngine(); });
}

TRandomSource& ModelRandom()
{
  static TRandomSource source;
  return source;
}
