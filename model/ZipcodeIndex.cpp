/*
 * Open-addressing hash table from code to unit, probed linearly over two parallel arrays: unit
 * pointers and short tags, a zero tag marking a free slot. Codes are not stored, so lookup,
 * rehashing and removal read them from the units: a unit's ID must not change while it is indexed.
 * Inserting grows the arrays before it probes for a free slot, and removal closes the gap it
 * makes, because a search stops at the first free slot.
 */
#include "model/ZipcodeIndex.h"

#include <QHash>
#include <bit>
#include <utility>

#include "model/Zipcode.h"

TZipcodeIndex::~TZipcodeIndex() = default;

std::size_t TZipcodeIndex::Hash(const QString& code)
{
  // Spread over all bits: the slot takes the low ones, the tag the high.
  std::uint64_t h = std::uint64_t(qHash(code, QHashSeed::globalSeed()));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return std::size_t(h);
}

void TZipcodeIndex::Swap(TZipcodeIndex& o) noexcept
{
  std::swap(fUnits, o.fUnits);
  std::swap(fTags, o.fTags);
  std::swap(fMask, o.fMask);
  std::swap(fCount, o.fCount);
}

std::size_t TZipcodeIndex::Find(const QString& code) const
{
  // Also covers the state without arrays, before the first insert and after clear.
  if (fCount == 0)
    return kNone;
  const std::size_t h = Hash(code);
  const std::uint16_t tag = Tag(h);
  for (std::size_t i = h & fMask;; i = (i + 1) & fMask) {
    if (fTags[i] == 0)
      return kNone;
    if (fTags[i] == tag && fUnits[i]->ID() == code)
      return i;
  }
}

TZipcode* TZipcodeIndex::value(const QString& code, TZipcode* absent) const
{
  const std::size_t i = Find(code);
  return i == kNone ? absent : fUnits[i];
}

void TZipcodeIndex::Rehash(std::size_t slots)
{
  const std::size_t old = fUnits ? fMask + 1 : 0;
  auto units = std::move(fUnits);
  auto tags = std::move(fTags);
  fUnits = std::make_unique<TZipcode*[]>(slots);
  fTags = std::make_unique<std::uint16_t[]>(slots);
  fMask = slots - 1;
  for (std::size_t k = 0; k < old; ++k)
    if (tags[k] != 0) {
      const std::size_t h = Hash(units[k]->ID());
      std::size_t i = h & fMask;
      while (fTags[i] != 0)
        i = (i + 1) & fMask;
      fTags[i] = tags[k];
      fUnits[i] = units[k];
    }
}

void TZipcodeIndex::reserve(std::size_t n)
{
  // At most three quarters full.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, n + n / 3 + 1));
  // Eleven entries fit 16 slots (11 + 3 + 1 = 15); a twelfth asks for 17 and gets 32.
  if (!fUnits || slots > fMask + 1)
    Rehash(slots);
}

void TZipcodeIndex::insert(TZipcode* zip)
{
  const QString& code = zip->ID();
  // An equal code swaps in the new unit and leaves the count alone.
  if (const std::size_t at = Find(code); at != kNone) {
    fUnits[at] = zip;
    return;
  }
  reserve(fCount + 1);
  const std::size_t h = Hash(code);
  std::size_t i = h & fMask;
  while (fTags[i] != 0)
    i = (i + 1) & fMask;
  fTags[i] = Tag(h);
  fUnits[i] = zip;
  ++fCount;
}

bool TZipcodeIndex::remove(const QString& code)
{
  std::size_t hole = Find(code);
  if (hole == kNone)
    return false;
  // Later entries of the probe run move back into the hole when their home
  // slot does not lie between the hole and them.
  for (std::size_t i = (hole + 1) & fMask; fTags[i] != 0; i = (i + 1) & fMask) {
    const std::size_t home = Hash(fUnits[i]->ID()) & fMask;
    // With the hole at 3 and an entry at 5, home slot 4 gives 1 >= 2 and the entry stays; home
    // slot 2 gives 3 >= 2 and it moves.
    if (((i - home) & fMask) >= ((i - hole) & fMask)) {
      fTags[hole] = fTags[i];
      fUnits[hole] = fUnits[i];
      hole = i;
    }
  }
  fTags[hole] = 0;
  fUnits[hole] = nullptr;
  --fCount;
  return true;
}

void TZipcodeIndex::clear()
{
  fUnits.reset();
  fTags.reset();
  fMask = 0;
  fCount = 0;
}
