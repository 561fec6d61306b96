/*
 * Mixes Qt's seeded string hash so that both slot and tag bits vary, then instantiates the index.
 */
#include "model/UnitIndexImpl.h"

#include <QHash>

#include "model/Zipcode.h"
#include "model/ZipcodeIndex.h"

std::size_t UnitIndexHash(const QString& id)
{
  std::uint64_t h = std::uint64_t(qHash(id, QHashSeed::globalSeed()));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return std::size_t(h);
}

template class TUnitIndex<TZipcode>;
