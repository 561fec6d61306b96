#include "geometry/DissolveSort.h"

#include <algorithm>

namespace {

constexpr int kMaxDigit = 11;

int Bits(std::uint64_t range) { return range == 0 ? 0 : 64 - __builtin_clzll(range); }

// The digit of the packed key that starts at bit `shift`, under `mask`.
inline std::uint32_t Digit(const TPackedKey& p, int shift, std::uint64_t mask)
{
  std::uint64_t v;
  if (shift == 0)
    v = p.fLow;
  else if (shift < 64)
    v = (p.fLow >> shift) | (std::uint64_t(p.fHigh) << (64 - shift));
  else
    v = std::uint64_t(p.fHigh) >> (shift - 64);
  return std::uint32_t(v & mask);
}

// Orders keys of one midpoint by (rank, index).
void OrderTies(TEdgeKey* first, TEdgeKey* last, const std::uint32_t* ranks)
{
  const auto before = [ranks](const TEdgeKey& p, const TEdgeKey& q) {
    return ranks[p.fIndex] != ranks[q.fIndex] ? ranks[p.fIndex] < ranks[q.fIndex] : p.fIndex < q.fIndex;
  };
  if (last - first == 2) {
    if (before(first[1], first[0]))
      std::swap(first[0], first[1]);
  } else {
    std::sort(first, last, before);
  }
}

}  // namespace

void SortEdgeKeys(std::vector<TEdgeKey>& keys, std::vector<TPackedKey>& a, std::vector<TPackedKey>& b,
                  const std::uint32_t* ranks)
{
  if (keys.size() < 2)
    return;
  std::int64_t x0 = keys[0].fX, x1 = x0, y0 = keys[0].fY, y1 = y0;
  for (const TEdgeKey& k : keys) {
    x0 = std::min(x0, k.fX);
    x1 = std::max(x1, k.fX);
    y0 = std::min(y0, k.fY);
    y1 = std::max(y1, k.fY);
  }
  // The ranges, exact in unsigned arithmetic; one of 64 bits goes to the
  // comparison sort.
  const int xb = Bits(std::uint64_t(x1) - std::uint64_t(x0)), yb = Bits(std::uint64_t(y1) - std::uint64_t(y0));
  const int total = xb + yb;
  if (xb > 63 || yb > 63 || total > 96 || keys.size() < 256) {
    if (ranks)
      std::sort(keys.begin(), keys.end(), [ranks](const TEdgeKey& p, const TEdgeKey& q) {
        if (p.fX != q.fX || p.fY != q.fY)
          return p < q;
        return ranks[p.fIndex] != ranks[q.fIndex] ? ranks[p.fIndex] < ranks[q.fIndex] : p.fIndex < q.fIndex;
      });
    else
      std::stable_sort(keys.begin(), keys.end());
    return;
  }
  const std::size_t n = keys.size();
  a.resize(n);
  b.resize(n);
  // Passes of equal width, at most kMaxDigit bits each; the counts of every
  // pass are taken while packing. The key is (x - x0) above (y - y0): bits
  // [yb, total) and [0, yb).
  const int passes = (total + kMaxDigit - 1) / kMaxDigit;
  const int width = passes > 0 ? (total + passes - 1) / passes : 0;
  const std::uint64_t mask = (std::uint64_t(1) << width) - 1;
  const std::size_t buckets = std::size_t(1) << width;
  std::vector<std::uint32_t> counts(std::size_t(passes) * buckets, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t dx = std::uint64_t(keys[i].fX) - std::uint64_t(x0);
    const std::uint64_t dy = std::uint64_t(keys[i].fY) - std::uint64_t(y0);
    const std::uint64_t low = (dx << yb) | dy;
    const std::uint64_t high = yb == 0 ? 0 : dx >> (64 - yb);
    a[i] = {low, std::uint32_t(high), keys[i].fIndex};
    for (int pass = 0; pass < passes; ++pass)
      ++counts[std::size_t(pass) * buckets + Digit(a[i], pass * width, mask)];
  }
  for (int pass = 0; pass < passes; ++pass) {
    std::uint32_t* count = counts.data() + std::size_t(pass) * buckets;
    const int shift = pass * width;
    // A digit that is the same for every key leaves the order as it is.
    if (count[Digit(a[0], shift, mask)] == n)
      continue;
    std::uint32_t sum = 0;
    for (std::size_t d = 0; d < buckets; ++d) {
      const std::uint32_t c = count[d];
      count[d] = sum;
      sum += c;
    }
    for (const TPackedKey& p : a)
      b[count[Digit(p, shift, mask)]++] = p;
    a.swap(b);
  }
  // The full keys in sorted order from the packed words, each run of equal
  // midpoints ordered by rank when ranks are given.
  const std::uint64_t ymask = (std::uint64_t(1) << yb) - 1;
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TPackedKey& p = a[i];
    const std::uint64_t dy = p.fLow & ymask;
    const std::uint64_t dx = yb == 0 ? p.fLow : (p.fLow >> yb) | (std::uint64_t(p.fHigh) << (64 - yb));
    keys[i] = {std::int64_t(std::uint64_t(x0) + dx), std::int64_t(std::uint64_t(y0) + dy), p.fIndex};
    if (ranks && i > 0 && (p.fLow != a[i - 1].fLow || p.fHigh != a[i - 1].fHigh)) {
      if (i - run > 1)
        OrderTies(&keys[run], &keys[i], ranks);
      run = i;
    }
  }
  if (ranks && n - run > 1)
    OrderTies(&keys[run], &keys[n], ranks);
}
