#include "geometry/DissolveSort.h"

#include <algorithm>
#include <cstdlib>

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

}  // namespace

template <class TKeys, class TPacked>
void SortEdgeKeys(TKeys& keys, TPacked& a, TPacked& b, bool ranked)
{
  if (keys.size() < 2)
    return;
  std::int64_t x0 = keys[0].fX, x1 = x0, y0 = keys[0].fY, y1 = y0;
  std::uint32_t maxRank = 0;
  for (const TEdgeKey& k : keys) {
    x0 = std::min(x0, k.fX);
    x1 = std::max(x1, k.fX);
    y0 = std::min(y0, k.fY);
    y1 = std::max(y1, k.fY);
    maxRank = std::max(maxRank, k.fRank);
  }
  // The ranges, exact in unsigned arithmetic; one of 64 bits goes to the
  // comparison sort. Ranks ride above the key in the packed words.
  const int xb = Bits(std::uint64_t(x1) - std::uint64_t(x0)), yb = Bits(std::uint64_t(y1) - std::uint64_t(y0));
  const int total = xb + yb;
  const int rankBits = ranked ? Bits(maxRank) : 0;
  if (xb > 63 || yb > 63 || total + rankBits > 96 || keys.size() < 256) {
    if (ranked)
      std::stable_sort(keys.begin(), keys.end(), [](const TEdgeKey& p, const TEdgeKey& q) {
        return p.fX != q.fX || p.fY != q.fY ? p < q : p.fRank < q.fRank;
      });
    else
      std::stable_sort(keys.begin(), keys.end());
    return;
  }
  const std::size_t n = keys.size();
  a.resize(n);
  b.resize(n);
  // Passes of equal width, at most maxDigit bits each, the last one ending
  // at the key's top bit; the counts of every pass are taken while packing.
  // The key is (x - x0) above (y - y0): bits [yb, total) and [0, yb); a rank
  // takes the top rankBits of the 96.
  // Few keys take narrower digits: the counts of a pass cost as much as
  // its keys once there are more buckets than half the keys.
  const int maxDigit = std::clamp(Bits(n / 2) - 1, 6, kMaxDigit);
  const int passes = (total + maxDigit - 1) / maxDigit;
  const int width = passes > 0 ? (total + passes - 1) / passes : 0;
  const std::size_t buckets = std::size_t(1) << width;
  const std::uint64_t mask = (std::uint64_t(1) << width) - 1;
  const int last = passes - 1;
  const std::uint64_t lastMask = passes > 0 ? (std::uint64_t(1) << (total - last * width)) - 1 : 0;
  const int rankShift = 32 - rankBits;
  const auto highMask = std::uint32_t((std::uint64_t(1) << rankShift) - 1);
  thread_local std::vector<std::uint32_t> counts;
  counts.assign(std::size_t(passes) * buckets, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const TEdgeKey& k = keys[i];
    const std::uint64_t dx = std::uint64_t(k.fX) - std::uint64_t(x0);
    const std::uint64_t dy = std::uint64_t(k.fY) - std::uint64_t(y0);
    const std::uint64_t low = (dx << yb) | dy;
    std::uint32_t high = yb == 0 ? 0 : std::uint32_t(dx >> (64 - yb));
    if (rankBits > 0)
      high |= std::uint32_t(std::uint64_t(k.fRank) << rankShift);
    a[i] = {low, high, k.fIndex};
    for (int pass = 0; pass < last; ++pass)
      ++counts[std::size_t(pass) * buckets + Digit(a[i], pass * width, mask)];
    if (passes > 0)
      ++counts[std::size_t(last) * buckets + Digit(a[i], last * width, lastMask)];
  }
  for (int pass = 0; pass < passes; ++pass) {
    std::uint32_t* count = counts.data() + std::size_t(pass) * buckets;
    const int shift = pass * width;
    const std::uint64_t digitMask = pass == last ? lastMask : mask;
    // A digit that is the same for every key leaves the order as it is.
    if (count[Digit(a[0], shift, digitMask)] == n)
      continue;
    std::uint32_t sum = 0;
    for (std::size_t d = 0; d < buckets; ++d) {
      const std::uint32_t c = count[d];
      count[d] = sum;
      sum += c;
    }
    for (const TPackedKey& p : a)
      b[count[Digit(p, shift, digitMask)]++] = p;
    a.swap(b);
  }
  // The full keys in sorted order from the packed words; ranked, each run of
  // equal midpoints then goes by rank (a stable sort: most runs are two
  // keys).
  const std::uint64_t ymask = (std::uint64_t(1) << yb) - 1;
  const auto unpack = [&](const TPackedKey& p, std::uint32_t high) {
    const std::uint64_t dy = p.fLow & ymask;
    const std::uint64_t dx = yb == 0 ? p.fLow : (p.fLow >> yb) | (std::uint64_t(high) << (64 - yb));
    return TEdgeKey{std::int64_t(std::uint64_t(x0) + dx), std::int64_t(std::uint64_t(y0) + dy), p.fIndex, 0};
  };
  if (rankBits == 0) {
    for (std::size_t i = 0; i < n; ++i)
      keys[i] = unpack(a[i], a[i].fHigh);
    return;
  }
  // Runs of equal midpoints: [run, i).
  const auto orderRun = [&keys](std::size_t from, std::size_t to) {
    if (to - from == 2) {
      if (keys[from + 1].fRank < keys[from].fRank)
        std::swap(keys[from], keys[from + 1]);
    } else {
      std::stable_sort(keys.begin() + std::ptrdiff_t(from), keys.begin() + std::ptrdiff_t(to),
                       [](const TEdgeKey& p, const TEdgeKey& q) { return p.fRank < q.fRank; });
    }
  };
  std::size_t run = 0;
  std::uint64_t runLow = a[0].fLow;
  std::uint32_t runHigh = a[0].fHigh & highMask;
  for (std::size_t i = 0; i < n; ++i) {
    const TPackedKey& p = a[i];
    const std::uint32_t high = p.fHigh & highMask;
    keys[i] = unpack(p, high);
    keys[i].fRank = p.fHigh >> rankShift;
    if (p.fLow != runLow || high != runHigh) {
      if (i - run > 1)
        orderRun(run, i);
      run = i;
      runLow = p.fLow;
      runHigh = high;
    }
  }
  if (n - run > 1)
    orderRun(run, n);
}

template void SortEdgeKeys(std::vector<TEdgeKey>&, std::vector<TPackedKey>&, std::vector<TPackedKey>&, bool);
