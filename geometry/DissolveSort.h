#pragma once
// The midpoint sort of the dissolve (TGeoShape::Merge).

#include <cstdint>
#include <vector>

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
void SortEdgeKeys(std::vector<TEdgeKey>& keys, std::vector<TPackedKey>& a, std::vector<TPackedKey>& b,
                  bool ranked = false);
