#pragma once
// The members of TUnitIndex, for the files that instantiate it.
#include "model/UnitIndex.h"

#include "support/Parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

template <class T>
TUnitIndex<T>::~TUnitIndex() = default;

template <class T>
void TUnitIndex<T>::Swap(TUnitIndex& o) noexcept
{
  std::swap(fUnits, o.fUnits);
  std::swap(fTags, o.fTags);
  std::swap(fMask, o.fMask);
  std::swap(fCount, o.fCount);
}

template <class T>
std::size_t TUnitIndex<T>::Find(const QString& id) const
{
  if (fCount == 0)
    return kNone;
  const std::size_t h = UnitIndexHash(id);
  const std::uint16_t tag = Tag(h);
  for (std::size_t i = h & fMask;; i = (i + 1) & fMask) {
    if (fTags[i] == 0)
      return kNone;
    if (fTags[i] == tag && fUnits[i]->ID() == id)
      return i;
  }
}

template <class T>
T* TUnitIndex<T>::value(const QString& id, T* absent) const
{
  const std::size_t i = Find(id);
  return i == kNone ? absent : fUnits[i];
}

template <class T>
void TUnitIndex<T>::values(const QString* ids, std::size_t n, T** out) const
{
  constexpr std::size_t kBatch = 16;
  std::size_t hashes[kBatch], slots[kBatch];
  for (std::size_t from = 0; from < n; from += kBatch) {
    const std::size_t m = std::min(kBatch, n - from);
    if (fCount == 0) {
      std::fill(out + from, out + from + m, nullptr);
      continue;
    }
    // The home slots, then the first slot of each probe that may hold the
    // ID, then that object's ID: each stage asks for the memory the next
    // one reads.
    for (std::size_t k = 0; k < m; ++k) {
      hashes[k] = UnitIndexHash(ids[from + k]);
      __builtin_prefetch(&fTags[hashes[k] & fMask]);
      __builtin_prefetch(&fUnits[hashes[k] & fMask]);
    }
    for (std::size_t k = 0; k < m; ++k) {
      const std::uint16_t tag = Tag(hashes[k]);
      std::size_t i = hashes[k] & fMask;
      while (fTags[i] != 0 && fTags[i] != tag)
        i = (i + 1) & fMask;
      slots[k] = fTags[i] == 0 ? kNone : i;
      if (slots[k] != kNone)
        __builtin_prefetch(fUnits[i]);
    }
    for (std::size_t k = 0; k < m; ++k)
      if (slots[k] != kNone)
        __builtin_prefetch(fUnits[slots[k]]->ID().constData());
    // The probes as Find walks them, from the first candidate on.
    for (std::size_t k = 0; k < m; ++k) {
      T* found = nullptr;
      if (slots[k] != kNone) {
        const QString& id = ids[from + k];
        const std::uint16_t tag = Tag(hashes[k]);
        for (std::size_t i = slots[k]; fTags[i] != 0; i = (i + 1) & fMask)
          if (fTags[i] == tag && fUnits[i]->ID() == id) {
            found = fUnits[i];
            break;
          }
      }
      out[from + k] = found;
    }
  }
}

template <class T>
void TUnitIndex<T>::Rehash(std::size_t slots)
{
  const std::size_t old = fUnits ? fMask + 1 : 0;
  auto units = std::move(fUnits);
  auto tags = std::move(fTags);
  fUnits = std::make_unique<T*[]>(slots);
  fTags = std::make_unique<std::uint16_t[]>(slots);
  fMask = slots - 1;
  for (std::size_t k = 0; k < old; ++k)
    if (tags[k] != 0) {
      const std::size_t h = UnitIndexHash(units[k]->ID());
      std::size_t i = h & fMask;
      while (fTags[i] != 0)
        i = (i + 1) & fMask;
      fTags[i] = tags[k];
      fUnits[i] = units[k];
    }
}

template <class T>
void TUnitIndex<T>::reserve(std::size_t n)
{
  // At most three quarters full.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, n + n / 3 + 1));
  if (!fUnits || slots > fMask + 1)
    Rehash(slots);
}

template <class T>
void TUnitIndex<T>::insert(T* unit)
{
  if (const std::size_t at = Find(unit->ID()); at != kNone) {
    fUnits[at] = unit;
    return;
  }
  insertNew(unit);
}

template <class T>
bool TUnitIndex<T>::insertNew(T* unit)
{
  const QString& id = unit->ID();
  if (Find(id) != kNone)
    return false;
  reserve(fCount + 1);
  const std::size_t h = UnitIndexHash(id);
  std::size_t i = h & fMask;
  while (fTags[i] != 0)
    i = (i + 1) & fMask;
  fTags[i] = Tag(h);
  fUnits[i] = unit;
  ++fCount;
  return true;
}

template <class T>
std::vector<char> TUnitIndex<T>::insertFirsts(const std::vector<T*>& units)
{
  if (fCount != 0)
    throw std::logic_error("Objects placed in parallel into an index not empty");
  const std::size_t n = units.size();
  if (n >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("Too many objects for an index");
  std::vector<char> taken(n, 0);
  if (n == 0)
    return taken;
  reserve(n);
  // A slot claims the position + 1 of an object (0: free). A claimed slot
  // keeps its ID, only a smaller position of the same ID replaces it, so the
  // probe runs stay valid while threads place objects side by side.
  const std::size_t slots = fMask + 1;
  const auto claims = std::make_unique<std::atomic<std::uint32_t>[]>(slots);
  std::vector<std::size_t> hashes(n);
  par::parallel_for(par::blocked_range<std::size_t>(0, n, 1024), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      if (!units[i])
        continue;
      const QString& id = units[i]->ID();
      const std::size_t h = UnitIndexHash(id);
      hashes[i] = h;
      const auto mine = std::uint32_t(i + 1);
      for (std::size_t k = h & fMask;; k = (k + 1) & fMask) {
        std::uint32_t held = claims[k].load(std::memory_order_acquire);
        if (held == 0 && claims[k].compare_exchange_strong(held, mine, std::memory_order_acq_rel))
          break;
        // Claimed (now or just before): the holder's hash was written before.
        const std::size_t other = held - 1;
        if (hashes[other] == h && units[other]->ID() == id) {
          while (held > mine && !claims[k].compare_exchange_weak(held, mine, std::memory_order_acq_rel))
            ;
          break;
        }
      }
    }
  });
  par::parallel_for(par::blocked_range<std::size_t>(0, slots, 4096), [&](const auto& range) {
    for (std::size_t k = range.begin(); k != range.end(); ++k)
      if (const std::uint32_t held = claims[k].load(std::memory_order_relaxed)) {
        fUnits[k] = units[held - 1];
        fTags[k] = Tag(hashes[held - 1]);
        taken[held - 1] = 1;
      }
  });
  fCount = std::size_t(std::count(taken.begin(), taken.end(), char(1)));
  return taken;
}

template <class T>
bool TUnitIndex<T>::remove(const QString& id)
{
  std::size_t hole = Find(id);
  if (hole == kNone)
    return false;
  // Later entries of the probe run move back into the hole when their home
  // slot does not lie between the hole and them.
  for (std::size_t i = (hole + 1) & fMask; fTags[i] != 0; i = (i + 1) & fMask) {
    const std::size_t home = UnitIndexHash(fUnits[i]->ID()) & fMask;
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

template <class T>
void TUnitIndex<T>::clear()
{
  fUnits.reset();
  fTags.reset();
  fMask = 0;
  fCount = 0;
}
