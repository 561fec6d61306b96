#pragma once
// The midpoint sort of the dissolve (TGeoShape::Merge).

#include <cstdint>
#include <vector>

// The sort key of one input segment: its rounded midpoint as integer
// multiples of 1e-8 (the same order as the rounded doubles, and strict), the
// segment's index breaking ties so that equal midpoints end up adjacent in a
// fixed order.
struct TEdgeKey {
  std::int64_t fX;
  std::int64_t fY;
  std::uint32_t fIndex;
  bool operator<(const TEdgeKey& o) const
  {
    if (fX != o.fX)
      return fX < o.fX;
    if (fY != o.fY)
      return fY < o.fY;
    return fIndex < o.fIndex;
  }
};

// A key packed into at most 96 bits (fLow and fHigh) for the radix sort.
struct TPackedKey {
  std::uint64_t fLow;
  std::uint32_t fHigh;
  std::uint32_t fIndex;
};

// Sorts keys that arrive in increasing index order by (x, y, index). When both
// coordinate ranges fit 96 bits together (the whole globe at 1e-8 takes 66), a
// stable radix sort on the packed key does it; otherwise, and for small
// counts, a comparison sort. a and b are working arrays kept by the caller.
void SortEdgeKeys(std::vector<TEdgeKey>& keys, std::vector<TPackedKey>& a, std::vector<TPackedKey>& b);
