/*
 * Checks the assignment solver against answers found in three other ways: worked by hand, by
 * trying every pairing of small matrices, and by scipy for large ones. Solve loads a matrix cell
 * by cell, runs the solver and reads back the column of each row, -1 for a row left over. Costs
 * have to be set before Execute, and assignments and total mean something only after it. The
 * random tests compare totals and the validity of the pairing, not the pairing itself, because
 * several pairings can share the best total.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "optimizer/Munkres.h"
#include "tests/common/TestSupport.h"

namespace {

using TMatrix = std::vector<std::vector<double>>;

// The matrix needs at least one row, and all its rows the length of the first, because the column
// count is taken from cost[0]. The total is handed out only when the caller passes a pointer.
std::vector<std::int32_t> Solve(const TMatrix& cost, TAssignmentCriteria criteria, double* total = nullptr)
{
  TMunkres m(std::int32_t(cost.size()), std::int32_t(cost[0].size()));
  for (std::size_t i = 0; i < cost.size(); ++i)
    for (std::size_t j = 0; j < cost[i].size(); ++j)
      m.SetCost(std::int32_t(i), std::int32_t(j), cost[i][j]);
  m.Execute(criteria);
  std::vector<std::int32_t> rows;
  for (std::int32_t i = 0; i < m.RowCount(); ++i)
    rows.push_back(m.GetWorkerAssignment(i));
  if (total)
    *total = m.SolutionCost();
  return rows;
}

// Each column at most once and min(rows, columns) pairs.
void ExpectValidAssignment(const std::vector<std::int32_t>& rows, std::size_t cols)
{
  std::vector<int> seen(cols, 0);
  std::size_t pairs = 0;
  for (std::int32_t j : rows)
    if (j >= 0) {
      // Must stop here on a bad column, since the next line uses it as an index into seen.
      ASSERT_LT(std::size_t(j), cols);
      EXPECT_EQ(++seen[std::size_t(j)], 1) << "column " << j << " assigned twice";
      ++pairs;
    } else
      EXPECT_EQ(j, -1);
  EXPECT_EQ(pairs, std::min(rows.size(), cols));
}

// The best total over every one-to-one pairing of min(n, m) rows and columns.
double BruteForce(const TMatrix& cost, TAssignmentCriteria criteria)
{
  const std::size_t n = cost.size(), m = cost[0].size();
  const bool t = n > m;
  // The shorter side is walked in order and the longer one permuted, so the first a entries of
  // perm name the partners. For 3 rows and 2 columns, t is true and perm[0] is the row given to
  // column 0.
  const std::size_t a = t ? m : n, b = t ? n : m;  // a <= b
  std::vector<std::size_t> perm(b);
  std::iota(perm.begin(), perm.end(), 0);
  double best = criteria == acMinimize ? std::numeric_limits<double>::infinity()
                                       : -std::numeric_limits<double>::infinity();
  // next_permutation reaches every order only from the sorted start that iota gives. With a < b
  // the same pairing comes up several times, which costs time but does not change the best. At
  // most 7! = 5040 orders are tried for the sizes used here.
  do {
    double s = 0;
    for (std::size_t i = 0; i < a; ++i)
      s += t ? cost[perm[i]][i] : cost[i][perm[i]];
    best = criteria == acMinimize ? std::min(best, s) : std::max(best, s);
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

// The range is inclusive and applies to whole numbers only; real costs run from -50 to 1000
// whatever range is passed.
TMatrix RandomMatrix(std::mt19937_64& gen, std::size_t n, std::size_t m, bool integer, int range)
{
  std::uniform_int_distribution<int> whole(0, range);
  std::uniform_real_distribution<double> real(-50.0, 1000.0);
  TMatrix c(n, std::vector<double>(m));
  for (auto& row : c)
    for (double& x : row)
      x = integer ? whole(gen) : real(gen);
  return c;
}

}  // namespace

struct TMunkresCase {
  const char* name;
  TMatrix cost;
  TAssignmentCriteria criteria;
  std::vector<std::int32_t> rows;
  double total;
};

TEST(Munkres, EdgeCases)
{
  // The expected rows also fix which pairing is returned on a tie: with all costs 3 both pairings
  // total 6, yet the identity is required. In "minimise crosses", 1 + 2 = 3 beats 4 + 3 = 7. In
  // the last case the diagonal costs 2.000001 and the crossing 2, so the crossing must win.
  const std::vector<TMunkresCase> cases = {
      {"1x1 whatever the cost", {{-7.5}}, acMinimize, {0}, -7.5},
      {"1x1 maximised", {{12}}, acMaximize, {0}, 12},
      {"2x2 all equal is the identity", {{3, 3}, {3, 3}}, acMinimize, {0, 1}, 6},
      {"2x2 all equal maximised", {{3, 3}, {3, 3}}, acMaximize, {0, 1}, 6},
      {"minimise crosses", {{4, 1}, {2, 3}}, acMinimize, {1, 0}, 3},
      {"maximise keeps the diagonal", {{4, 1}, {2, 3}}, acMaximize, {0, 1}, 7},
      {"more rows than columns: the cheaper row", {{5}, {3}}, acMinimize, {-1, 0}, 3},
      {"more rows than columns maximised", {{5}, {3}}, acMaximize, {0, -1}, 5},
      {"fewer rows than columns", {{9, 2, 7}}, acMinimize, {1}, 2},
      {"3x2 each column once", {{1, 10}, {10, 1}, {5, 5}}, acMinimize, {0, 1, -1}, 2},
      {"huge costs", {{1e10, 2e10}, {3e10, 1.5e10}}, acMinimize, {0, 1}, 2.5e10},
      {"huge costs maximised", {{1e10, 2e10}, {3e10, 1.5e10}}, acMaximize, {1, 0}, 5e10},
      {"a difference below the zero tolerance still decides", {{1.000001, 1}, {1, 1}}, acMinimize, {1, 0}, 2},
  };
  for (const TMunkresCase& c : cases) {
    SCOPED_TRACE(c.name);
    double total = 0;
    EXPECT_EQ(Solve(c.cost, c.criteria, &total), c.rows);
    EXPECT_DOUBLE_EQ(total, c.total);
  }
}

TEST(Munkres, CostsReadAsSetAndNoAssignmentBeforeExecute)
{
  TMunkres m(3, 2);
  EXPECT_EQ(m.GetCost(2, 1), 0.0);  // unset cells cost 0
  m.SetCost(0, 0, 4);
  m.SetCost(2, 1, 8);
  for (std::int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(m.GetWorkerAssignment(i), -1);
  EXPECT_EQ(m.SolutionCost(), 0.0);
  m.Execute(acMaximize);
  // Maximising must leave the costs readable as they were set. The total is 4 + 8, from row 0 with
  // column 0 and row 2 with column 1.
  EXPECT_EQ(m.GetCost(0, 0), 4.0);
  EXPECT_EQ(m.GetCost(2, 1), 8.0);
  EXPECT_EQ(m.SolutionCost(), 12.0);
}

TEST(Munkres, NonFiniteCostRefused)
{
  TMunkres m(2, 2);
  // SetCost has to accept the value, as it stands outside the try block; the refusal comes from
  // Execute.
  m.SetCost(1, 0, std::numeric_limits<double>::quiet_NaN());
  try {
    m.Execute(acMinimize);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Assignment cost at row 1, column 0 is not a finite number");
  }
}

TEST(Munkres, RandomSmallMatricesAgainstBruteForce)
{
  std::mt19937_64 gen(46);
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t n = 1 + gen() % 7, m = 1 + gen() % 7;
    const bool integer = trial % 2 == 0;
    // Trials divisible by 4 are also even, so the narrow range always goes with whole numbers.
    const TMatrix cost = RandomMatrix(gen, n, m, integer, trial % 4 == 0 ? 3 : 99);  // range 3: many ties
    for (TAssignmentCriteria criteria : {acMinimize, acMaximize}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " " << n << "x" << m << " crit " << criteria);
      double total = 0;
      const std::vector<std::int32_t> rows = Solve(cost, criteria, &total);
      ExpectValidAssignment(rows, m);
      // The added 1 keeps the tolerance above zero when the total is near 0.
      EXPECT_NEAR(total, BruteForce(cost, criteria), 1e-9 * (1 + std::abs(total)));
    }
  }
}

TEST(Munkres, LargeMatricesAgainstScipy)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct TLarge {
    std::size_t n, m;
    bool integer;
    TAssignmentCriteria criteria;
  };
  std::mt19937_64 gen(4646);
  int k = 0;
  for (const TLarge& l : {TLarge{300, 200, true, acMinimize}, TLarge{200, 300, true, acMaximize},
                          TLarge{300, 200, false, acMaximize}, TLarge{1000, 1000, false, acMinimize}}) {
    SCOPED_TRACE(testing::Message() << l.n << "x" << l.m);
    const TMatrix cost = RandomMatrix(gen, l.n, l.m, l.integer, 999);
    const QString file = dir.filePath(QString("m%1.txt").arg(k++));
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      QTextStream out(&f);
      // Seventeen significant digits bring a double back unchanged, so scipy solves the same
      // matrix. The stream and the file close at the end of this block, before python reads the
      // file.
      out.setRealNumberPrecision(17);
      for (const auto& row : cost) {
        for (double x : row)
          out << x << ' ';
        out << '\n';
      }
    }
    double total = 0;
    const std::vector<std::int32_t> rows = Solve(cost, l.criteria, &total);
    ExpectValidAssignment(rows, l.m);
    const TPeerResult r = RunPeerPython(R"PY(
import sys
import numpy as np
from scipy.optimize import linear_sum_assignment
c = np.loadtxt(sys.argv[1], ndmin=2)
r, k = linear_sum_assignment(c, maximize=sys.argv[2] == "max")
print(repr(float(c[r, k].sum())))
)PY",
                                        {file, l.criteria == acMaximize ? "max" : "min"});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    const double peer = r.fStdout.trimmed().toDouble();
    EXPECT_NEAR(total, peer, 1e-9 * std::abs(peer));
  }
}
