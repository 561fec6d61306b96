// The sparse assignment against the full matrix solved by the Munkres solver:
// the same least total on random matrices of every shape and density.
#include <gtest/gtest.h>

#include <set>

#include "optimizer/Munkres.h"
#include "optimizer/SparseAssignment.h"
#include "support/Random.h"

TEST(SparseAssignment, SameTotalAsTheFullMatrix)
{
  constexpr double kMissing = 100000;
  TRandomSource random(5);
  for (int round = 0; round < 300; ++round) {
    const auto rows = std::int32_t(1 + random.NextInt(12));
    const auto cols = std::int32_t(1 + random.NextInt(12));
    const double density = 0.1 + 0.8 * random.NextDouble();
    std::vector<TSparseCell> cells;
    TMunkres full(rows, cols);
    for (std::int32_t i = 0; i < rows; ++i)
      for (std::int32_t j = 0; j < cols; ++j) {
        double cost = kMissing;
        if (random.NextDouble() < density) {
          // Whole numbers bring ties; some cells negative.
          cost = round % 2 ? double(random.NextInt(20)) - 5 : random.NextDouble() * 300 - 50;
          cells.push_back({i, j, cost});
        }
        full.SetCost(i, j, cost);
      }
    full.Execute(acMinimize);
    const std::vector<std::int32_t> sparse = SolveSparseAssignment(rows, cols, cells, kMissing);
    ASSERT_EQ(sparse.size(), std::size_t(rows));
    double total = 0;
    std::int32_t matched = 0;
    std::set<std::int32_t> used;
    for (std::int32_t i = 0; i < rows; ++i) {
      const std::int32_t j = sparse[std::size_t(i)];
      if (j < 0)
        continue;
      ASSERT_LT(j, cols);
      ASSERT_TRUE(used.insert(j).second) << "column twice, round " << round;
      total += full.GetCost(i, j);
      ++matched;
    }
    // The full matrix fills every place it can, the empty cells at the
    // missing cost.
    total += kMissing * (std::min(rows, cols) - matched);
    EXPECT_NEAR(total, full.SolutionCost(), 1e-6) << "round " << round << ": " << rows << " x " << cols;
  }
  EXPECT_THROW(SolveSparseAssignment(2, 2, {{0, 2, 1}}, kMissing), std::out_of_range);
  EXPECT_EQ(SolveSparseAssignment(0, 3, {}, kMissing), std::vector<std::int32_t>{});
}
