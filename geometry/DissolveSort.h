#pragma once
// The midpoint sort of the dissolve (TGeoShape::Merge).

#include <cstdint>
#include <vector>

// The sort key of one input segment: its rounded midpoint as integer
// multiples of 1e-8 (the same order as the rounded doubles, and strict), and
// the segment's record.
struct TEdgeKey {
  std::int64_t fX;
  std::int64_t fY;
  std::uint32_t fIndex;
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
// in, so that equal midpoints end up adjacent in a fixed order; with ranks
// (one per index), keys of equal midpoints go by (rank, index) instead. When both
// coordinate ranges fit 96 bits together (the whole globe at 1e-8 takes 66), a
// stable radix sort on the packed key does it; otherwise, and for small
// counts, a stable comparison sort. a and b are working arrays kept by the
// caller.
void SortEdgeKeys(std::vector<TEdgeKey>& keys, std::vector<TPackedKey>& a, std::vector<TPackedKey>& b,
                  const std::uint32_t* ranks = nullptr);
