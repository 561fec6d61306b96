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

// How packed keys read back: the midpoint's offsets from (fX0, fY0), x in
// the bits above fYBits, and the key bits of fHigh under fHighMask (a rank
// rides above them).
struct TPackedFrame {
  std::int64_t fX0 = 0;
  std::int64_t fY0 = 0;
  int fYBits = 0;
  std::uint32_t fHighMask = 0;

  std::int64_t X(const TPackedKey& p) const
  {
    const std::uint64_t high = p.fHigh & fHighMask;
    const std::uint64_t dx = fYBits == 0 ? p.fLow : (p.fLow >> fYBits) | (high << (64 - fYBits));
    return std::int64_t(std::uint64_t(fX0) + dx);
  }
  std::int64_t Y(const TPackedKey& p) const
  {
    const std::uint64_t mask = (std::uint64_t(1) << fYBits) - 1;
    return std::int64_t(std::uint64_t(fY0) + (p.fLow & mask));
  }
  bool SameMidpoint(const TPackedKey& p, const TPackedKey& q) const
  {
    return p.fLow == q.fLow && ((p.fHigh ^ q.fHigh) & fHighMask) == 0;
  }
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

// The same sort, its result left where it is made: true when `a` holds the
// sorted keys packed (read them through `frame`; keys is left as it was),
// false when keys holds them.
bool SortEdgeKeysPacked(std::vector<TEdgeKey>& keys, std::vector<TPackedKey>& a, std::vector<TPackedKey>& b,
                        bool ranked, TPackedFrame& frame);
