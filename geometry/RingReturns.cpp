/*
 * Detects rings that come back through one of their own points and cuts them into loops. Points
 * are compared by the bit patterns of their coordinates, in the detection as in the cutting, so
 * the two agree on what a repeat is. The detector reuses one stamped hash table from call to call,
 * while the cutting builds its own maps for each ring.
 */
#include "geometry/RingReturns.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <unordered_set>

namespace {

struct TVertexBits {
  std::uint64_t fX;
  std::uint64_t fY;
  bool operator==(const TVertexBits&) const = default;
};

TVertexBits RingBits(const TGeoVertex& v)
{
  // Bit comparison makes 0.0 and -0.0 different points, and keeps equality in step with the hash.
  return {std::bit_cast<std::uint64_t>(v.fLongitude), std::bit_cast<std::uint64_t>(v.fLatitude)};
}

std::uint64_t Hash(const TVertexBits& b)
{
  std::uint64_t h = b.fX * 0x9E3779B97F4A7C15ull;
  h ^= (b.fY + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

struct THashBits {
  std::size_t operator()(const TVertexBits& b) const { return std::size_t(Hash(b)); }
};

// Rings this short are compared point by point.
constexpr std::size_t kShortWalk = 16;

} // namespace

bool TRingReturns::PassesTwice(std::span<const TGeoVertex> walk)
{
  const std::size_t n = walk.size();
  if (n < kShortWalk) {
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (RingBits(walk[i]) == RingBits(walk[j]))
          return true;
    return false;
  }
  // The table gets a power of two of at least 2n slots: 16 points give bit_width(31) = 5, so 32
  // slots. At most half are filled, so a probe reaches a free slot.
  const int bits = std::bit_width(2 * n - 1);
  const std::size_t size = std::size_t(1) << bits;
  if (fSeen.size() < size) {
    fSeen.assign(size, 0);
    fStamp = 0;
  }
  // A new stamp empties the table without touching it. When the counter wraps to 0, old entries
  // could match again, so the slots are wiped and counting restarts at 1.
  if (++fStamp == 0) {
    std::fill(fSeen.begin(), fSeen.end(), 0);
    fStamp = 1;
  }
  const std::uint64_t stamp = std::uint64_t(fStamp) << 32;
  const std::uint64_t mask = size - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const TVertexBits b = RingBits(walk[i]);
    for (std::uint64_t slot = Hash(b) >> (64 - bits);; slot = (slot + 1) & mask) {
      const std::uint64_t entry = fSeen[slot];
      // A slot with another stamp is left from an earlier walk and counts as free.
      if ((entry & ~0xFFFFFFFFull) != stamp) {
        fSeen[slot] = stamp | i;
        break;
      }
      if (RingBits(walk[std::size_t(entry & 0xFFFFFFFFull)]) == b)
        return true;
    }
  }
  return false;
}

void TRingReturns::Trim()
{
  if (fSeen.size() > (std::size_t(1) << 20)) {
    fSeen = {};
    fStamp = 0;
  }
}

void SplitAtReturns(std::span<const TGeoVertex> ring, std::span<const double> lengths,
                    std::vector<TGeoVertex>& points, std::vector<double>& outLengths,
                    std::vector<std::size_t>& counts)
{
  if (ring.size() < 2 || lengths.size() + 1 != ring.size())
    return;
  const std::size_t m = ring.size() - 1;
  // The way so far: ring indices, the length of the segment into each, and
  // where each point lies on it.
  std::vector<std::size_t> way;
  std::vector<double> into;
  std::unordered_map<TVertexBits, std::size_t, THashBits> at;
  std::unordered_set<TVertexBits, THashBits> returns;
  struct TLoop {
    std::vector<TGeoVertex> fPoints;
    std::vector<double> fLengths;
  };
  std::vector<TLoop> loops;
  // For A B C B D A the second B closes B C B and leaves A B on the way; D follows, and the
  // closing A ends A B D A.
  for (std::size_t i = 0; i <= m; ++i) {
    const TVertexBits b = RingBits(ring[i]);
    std::size_t j;
    if (i == m) {
      j = 0;  // the closing point ends the last loop
    } else if (const auto found = at.find(b); found != at.end()) {
      j = found->second;
      returns.insert(b);
    } else {
      at.emplace(b, way.size());
      way.push_back(i);
      into.push_back(i > 0 ? lengths[i - 1] : 0);
      continue;
    }
    TLoop& loop = loops.emplace_back();
    for (std::size_t k = j; k < way.size(); ++k) {
      loop.fPoints.push_back(ring[way[k]]);
      if (k > j)
        loop.fLengths.push_back(into[k]);
    }
    loop.fPoints.push_back(ring[way[j]]);
    loop.fLengths.push_back(lengths[i - 1]);
    // The loop's inner points leave the map, so passing one later is not taken for a return; the
    // point at j stays, as the way goes on from it.
    for (std::size_t k = j + 1; k < way.size(); ++k)
      at.erase(RingBits(ring[way[k]]));
    way.resize(j + 1);
    into.resize(j + 1);
  }
  for (TLoop& loop : loops) {
    const std::size_t n = loop.fLengths.size();
    std::size_t first = 0;
    while (first < n && returns.count(RingBits(loop.fPoints[first])))
      ++first;
    if (first == n)
      first = 0;
    // The modulo repeats the rotated first point as the closing one: B C B started at C becomes C
    // B C.
    for (std::size_t k = 0; k <= n; ++k)
      points.push_back(loop.fPoints[(first + k) % n]);
    for (std::size_t k = 0; k < n; ++k)
      outLengths.push_back(loop.fLengths[(first + k) % n]);
    counts.push_back(n + 1);
  }
}
