#pragma once
// The midpoint sort of the dissolve (TGeoShape::Merge).

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Blocks for the dissolve's working arrays: large ones on huge pages where
// the system gives them, as the dissolve reads and the radix sort writes
// them at random, and a 4 KiB page per entry of the translation cache covers
// a few megabytes at most.
void* AllocateScratch(std::size_t bytes);
void FreeScratch(void* block, std::size_t bytes) noexcept;

template <class T>
struct TScratchAllocator {
  using value_type = T;
  TScratchAllocator() = default;
  template <class U>
  TScratchAllocator(const TScratchAllocator<U>&) noexcept
  {
  }
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateScratch(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeScratch(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TScratchAllocator<U>&) const noexcept
  {
    return true;
  }
};

template <class T>
using TScratchVector = std::vector<T, TScratchAllocator<T>>;

// The sort key of one input segment: its rounded midpoint as integer
// multiples of 1e-8 (the same order as the rounded doubles, and strict), the
// segment's record and, for a ranked sort, the rank that orders equal
// midpoints.
struct TEdgeKey {
  std::int64_t fX;
  std::int64_t fY;
  std::uint32_t fIndex;
  std::uint32_t fRank = 0;
  // The midpoint order.
  bool operator<(const TEdgeKey& o) const { return fX != o.fX ? fX < o.fX : fY < o.fY; }
};

// A key packed into at most 96 bits (fLow and fHigh) for the radix sort.
struct TPackedKey {
  std::uint64_t fLow;
  std::uint32_t fHigh;
  std::uint32_t fIndex;
};

// Sorts keys by (x, y), keys of equal midpoints keeping the order they arrive
// in, so that equal midpoints end up adjacent in a fixed order; ranked, keys
// of equal midpoints go by rank first, then in the order they arrive. When
// both coordinate ranges and the ranks fit 96 bits together (the whole globe
// at 1e-8 takes 66), a stable radix sort on the packed key does it; otherwise,
// and for small counts, a stable comparison sort. a and b are working arrays
// kept by the caller.
template <class TKeys, class TPacked>
void SortEdgeKeys(TKeys& keys, TPacked& a, TPacked& b, bool ranked = false);
