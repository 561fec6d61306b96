#include "geometry/DissolveSort.h"

#include <algorithm>
#include <bit>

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

// Keys this few are sorted by insertion.
constexpr std::size_t kInsertion = 24;

// A stable most-significant-digit radix sort of packed keys on their bits
// [0, hi), the bits above being the same for all: one pass over the whole
// array, and the buckets then sorted within the caches. Keys ping-pong
// between two arrays at the same offsets; `outIsIn` says whether the sorted
// keys must end in the array the keys are in now or in the other one.
class TMsdSort {
public:
  // highMask: the key bits of fHigh (the rest is the rank).
  TMsdSort(std::uint32_t highMask, int levels) : fHighMask(highMask)
  {
    // Each level clears the counts it uses.
    thread_local std::vector<std::uint32_t> pool;
    if (pool.size() < std::size_t(levels) * kSlot)
      pool.resize(std::size_t(levels) * kSlot);
    fCounts = pool.data();
    fLevels = levels;
  }

  static int Width(std::size_t n, int hi) { return std::min(hi, std::clamp(Bits(n) - 2, 4, kMaxDigit)); }
  // The cleared counts of a top level of width w, for the caller to fill.
  std::uint32_t* TopCounts(int w)
  {
    std::fill(fCounts, fCounts + (std::size_t(1) << w), 0);
    return fCounts;
  }

  void Sort(TPackedKey* in, TPackedKey* other, bool outIsIn, std::size_t n, int hi, int level)
  {
    if (n <= kInsertion || hi == 0 || level >= fLevels) {
      TPackedKey* out = outIsIn ? in : other;
      if (out != in)
        std::copy(in, in + n, out);
      Insert(out, n);
      return;
    }
    const int w = Width(n, hi);
    std::uint32_t* count = fCounts + std::size_t(level) * kSlot;
    std::fill(count, count + (std::size_t(1) << w), 0);
    const int shift = hi - w;
    const std::uint64_t mask = (std::uint64_t(1) << w) - 1;
    for (std::size_t i = 0; i < n; ++i)
      ++count[Digit(in[i], shift, mask)];
    Level(in, other, outIsIn, n, hi, w, level);
  }

  // One level whose digits [hi - w, hi) are counted in its slot.
  void Level(TPackedKey* in, TPackedKey* other, bool outIsIn, std::size_t n, int hi, int w, int level)
  {
    std::uint32_t* count = fCounts + std::size_t(level) * kSlot;
    const int shift = hi - w;
    const std::uint64_t mask = (std::uint64_t(1) << w) - 1;
    const std::size_t buckets = std::size_t(1) << w;
    // One digit for every key: the order stays, the next digits decide.
    if (count[Digit(in[0], shift, mask)] == n) {
      Sort(in, other, outIsIn, n, shift, level + 1);
      return;
    }
    std::uint32_t sum = 0;
    for (std::size_t d = 0; d < buckets; ++d) {
      const std::uint32_t c = count[d];
      count[d] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i)
      other[count[Digit(in[i], shift, mask)]++] = in[i];
    // count[d] is now the end of bucket d.
    std::size_t from = 0;
    for (std::size_t d = 0; d < buckets; ++d) {
      const std::size_t to = count[d];
      if (to - from == 1) {
        if (outIsIn)
          in[from] = other[from];
      } else if (to > from) {
        Sort(other + from, in + from, !outIsIn, to - from, shift, level + 1);
      }
      from = to;
    }
  }

private:
  static constexpr std::size_t kSlot = (std::size_t(1) << kMaxDigit) + 1;

  bool Less(const TPackedKey& p, const TPackedKey& q) const
  {
    const std::uint32_t hp = p.fHigh & fHighMask, hq = q.fHigh & fHighMask;
    return hp != hq ? hp < hq : p.fLow < q.fLow;
  }
  void Insert(TPackedKey* keys, std::size_t n) const
  {
    for (std::size_t i = 1; i < n; ++i) {
      const TPackedKey k = keys[i];
      std::size_t j = i;
      for (; j > 0 && Less(k, keys[j - 1]); --j)
        keys[j] = keys[j - 1];
      keys[j] = k;
    }
  }

  std::uint32_t fHighMask;
  std::uint32_t* fCounts = nullptr;
  int fLevels = 0;
};

}  // namespace

bool SortEdgeKeysPacked(std::vector<TEdgeKey>& keys, std::vector<TPackedKey>& a, std::vector<TPackedKey>& b,
                        bool ranked, TPackedFrame& frame)
{
  if (keys.size() < 2)
    return false;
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
    return false;
  }
  const std::size_t n = keys.size();
  a.resize(n);
  b.resize(n);
  // The key is (x - x0) above (y - y0): bits [yb, total) and [0, yb); a rank
  // takes the top rankBits of the 96. The top digit is counted while packing.
  const int rankShift = 32 - rankBits;
  const auto highMask = std::uint32_t((std::uint64_t(1) << rankShift) - 1);
  frame = {x0, y0, yb, highMask};
  // Every level below the top takes at least 4 bits.
  TMsdSort sort(highMask, total / 4 + 2);
  const int topWidth = TMsdSort::Width(n, total);
  const int topShift = total - topWidth;
  const std::uint64_t topMask = (std::uint64_t(1) << topWidth) - 1;
  std::uint32_t* topCounts = sort.TopCounts(topWidth);
  for (std::size_t i = 0; i < n; ++i) {
    const TEdgeKey& k = keys[i];
    const std::uint64_t dx = std::uint64_t(k.fX) - std::uint64_t(x0);
    const std::uint64_t dy = std::uint64_t(k.fY) - std::uint64_t(y0);
    const std::uint64_t low = (dx << yb) | dy;
    std::uint32_t high = yb == 0 ? 0 : std::uint32_t(dx >> (64 - yb));
    if (rankBits > 0)
      high |= std::uint32_t(std::uint64_t(k.fRank) << rankShift);
    a[i] = {low, high, k.fIndex};
    ++topCounts[Digit(a[i], topShift, topMask)];
  }
  if (total > 0)
    sort.Level(a.data(), b.data(), true, n, total, topWidth, 0);
  if (rankBits == 0)
    return true;
  // Ranked, each run of equal midpoints then goes by rank (a stable sort:
  // most runs are two keys).
  const auto rankOf = [rankShift](const TPackedKey& p) { return p.fHigh >> rankShift; };
  std::size_t run = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i < n && frame.SameMidpoint(a[i], a[run]))
      continue;
    if (i - run == 2) {
      if (rankOf(a[run + 1]) < rankOf(a[run]))
        std::swap(a[run], a[run + 1]);
    } else if (i - run > 2) {
      std::stable_sort(a.begin() + std::ptrdiff_t(run), a.begin() + std::ptrdiff_t(i),
                       [&](const TPackedKey& p, const TPackedKey& q) { return rankOf(p) < rankOf(q); });
    }
    run = i;
  }
  return true;
}

void SortEdgeKeys(std::vector<TEdgeKey>& keys, std::vector<TPackedKey>& a, std::vector<TPackedKey>& b, bool ranked)
{
  TPackedFrame frame;
  if (!SortEdgeKeysPacked(keys, a, b, ranked, frame))
    return;
  // The rank lies above the key bits.
  const int rankShift = std::popcount(frame.fHighMask);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const TPackedKey& p = a[i];
    keys[i] = {frame.X(p), frame.Y(p), p.fIndex, rankShift == 32 ? 0 : p.fHigh >> rankShift};
  }
}
