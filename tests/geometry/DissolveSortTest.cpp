#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "geometry/DissolveSort.h"

namespace {

// Keys over [x0, x0 + xRange] x [y0, y0 + yRange], a third of them repeating
// an earlier midpoint so that ties are decided by the order of arrival, their
// indices in shuffled order.
std::vector<TEdgeKey> RandomKeys(std::size_t n, std::int64_t x0, std::uint64_t xRange, std::int64_t y0,
                                 std::uint64_t yRange, std::uint32_t seed)
{
  std::mt19937_64 random(seed);
  std::vector<TEdgeKey> keys;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && random() % 3 == 0) {
      const TEdgeKey& earlier = keys[random() % i];
      keys.push_back({earlier.fX, earlier.fY, std::uint32_t(i)});
      continue;
    }
    const std::uint64_t dx = xRange == 0 ? 0 : random() % xRange, dy = yRange == 0 ? 0 : random() % yRange;
    keys.push_back({std::int64_t(std::uint64_t(x0) + dx), std::int64_t(std::uint64_t(y0) + dy), std::uint32_t(i)});
  }
  // Both ends of each range are there.
  keys[n / 2].fX = std::int64_t(std::uint64_t(x0) + xRange);
  keys[n / 3].fY = std::int64_t(std::uint64_t(y0) + yRange);
  keys[n / 4].fX = x0;
  keys[n / 5].fY = y0;
  for (std::size_t i = n; i > 1; --i)
    std::swap(keys[i - 1].fIndex, keys[std::size_t(random() % i)].fIndex);
  return keys;
}

}  // namespace

TEST(DissolveSort, SameOrderAsTheStableComparisonSortOnEveryExtent)
{
  // Midpoints are multiples of 1e-8 degrees: a county spans about 2^27 of
  // them, the nation 2^36 by 2^33 and the globe 2^36 by 2^35.
  struct Case {
    const char* name;
    std::int64_t x0;
    std::uint64_t xRange;
    std::int64_t y0;
    std::uint64_t yRange;
  };
  const Case cases[] = {
      {"county", -8'400'000'000, 1ULL << 27, 4'000'000'000, 1ULL << 26},
      {"one word", -12'500'000'000, (1ULL << 40) - 3, 1'800'000'000, (1ULL << 23) + 5},
      {"nation", -17'900'000'000, 35'900'000'000, 1'800'000'000, 8'300'000'000},
      {"globe", -18'000'000'000, 36'000'000'000, -34'000'000'000, 68'000'000'000},
      {"one line of longitude", 5'000'000'000, 0, -3'000'000'000, 9'000'000'000},
      {"one line of latitude", -5'000'000'000, 9'000'000'000, 3'000'000'000, 0},
      {"96 bits", -(1LL << 47), (1ULL << 48) - 1, -(1LL << 46), (1ULL << 48) - 1},
      {"beyond 96 bits", -(1LL << 60), 1ULL << 61, -(1LL << 59), 1ULL << 60},
      {"beyond 64 bits in one range", INT64_MIN / 2 - 7, std::uint64_t(INT64_MAX), 0, 1000},
  };
  std::vector<TPackedKey> a, b;
  for (const Case& c : cases)
    for (const std::size_t n : {std::size_t(300), std::size_t(20'000)})
      for (const bool ranked : {false, true}) {
        std::vector<TEdgeKey> keys = RandomKeys(n, c.x0, c.xRange, c.y0, c.yRange, std::uint32_t(n));
        // Ranked, equal midpoints go by rank and then by arrival: a few
        // ranks, as the shapes that own the segments, small or taking 25
        // bits (with the globe's 71, all of the 96); the same ranks are
        // ignored unranked.
        std::mt19937 random(std::uint32_t(n) + 1);
        const std::uint32_t scale = n > 300 ? 600'000 : 1;
        for (TEdgeKey& k : keys)
          k.fRank = random() % 40 * scale;
        std::vector<TEdgeKey> expected = keys;
        if (ranked)
          std::stable_sort(expected.begin(), expected.end(), [](const TEdgeKey& p, const TEdgeKey& q) {
            return p.fX != q.fX || p.fY != q.fY ? p < q : p.fRank < q.fRank;
          });
        else
          std::stable_sort(expected.begin(), expected.end());
        SortEdgeKeys(keys, a, b, ranked);
        ASSERT_EQ(keys.size(), expected.size()) << c.name;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i)
          same = keys[i].fX == expected[i].fX && keys[i].fY == expected[i].fY && keys[i].fIndex == expected[i].fIndex &&
                 (!ranked || keys[i].fRank == expected[i].fRank);
        EXPECT_TRUE(same) << c.name << ", " << n << " keys" << (ranked ? ", ranked" : "");
      }
}
