#include "optimizer/Munkres.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

TMunkres::TMunkres(std::int32_t nWorkers, std::int32_t mJobs)
    : fRows(nWorkers < 0 ? 0 : nWorkers), fCols(mJobs < 0 ? 0 : mJobs),
      fOriginalCost(std::size_t(fRows) * std::size_t(fCols), 0.0), fSolution(std::size_t(fRows), -1)
{
}

void TMunkres::Execute(TAssignmentCriteria xCriteria)
{
  fSolution.assign(std::size_t(fRows), -1);
  if (fRows == 0 || fCols == 0)
    return;
  for (std::int32_t i = 0; i < fRows; ++i)
    for (std::int32_t j = 0; j < fCols; ++j)
      if (!std::isfinite(GetCost(i, j)))
        throw std::invalid_argument("Assignment cost at row " + std::to_string(i) + ", column " +
                                    std::to_string(j) + " is not a finite number");

  // Working matrix of n rows <= m columns, minimised: transposed when the
  // matrix has more rows than columns, negated when maximising.
  const bool transposed = fRows > fCols;
  const std::int32_t n = transposed ? fCols : fRows;
  const std::int32_t m = transposed ? fRows : fCols;
  const double sign = xCriteria == acMaximize ? -1.0 : 1.0;
  std::vector<double> a(std::size_t(n) * std::size_t(m));
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < m; ++j)
      a[std::size_t(i) * std::size_t(m) + std::size_t(j)] = sign * (transposed ? GetCost(j, i) : GetCost(i, j));

  // Columns 1..m, column 0 the virtual start; rows 1..n.
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<double> u(std::size_t(n) + 1, 0.0), v(std::size_t(m) + 1, 0.0), minv(std::size_t(m) + 1);
  std::vector<std::int32_t> p(std::size_t(m) + 1, 0), way(std::size_t(m) + 1, 0);
  std::vector<char> used(std::size_t(m) + 1);
  std::vector<std::int32_t> usedList;
  usedList.reserve(std::size_t(m) + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    p[0] = i;
    std::int32_t j0 = 0;
    std::fill(minv.begin(), minv.end(), inf);
    std::fill(used.begin(), used.end(), 0);
    usedList.clear();
    // Each step lowers the slack of the columns still free by its delta; a
    // free column takes the lowering when the next step reaches it (a used
    // column's slack is never read again), so that one pass over the
    // columns serves both.
    double lowering = 0;
    do {
      used[std::size_t(j0)] = 1;
      usedList.push_back(j0);
      const std::int32_t i0 = p[std::size_t(j0)];
      const double* row = &a[std::size_t(i0 - 1) * std::size_t(m)];
      const double ui0 = u[std::size_t(i0)];
      double delta = inf;
      std::int32_t j1 = -1;
      const bool lower = usedList.size() > 1;
      for (std::int32_t j = 1; j <= m; ++j) {
        if (used[std::size_t(j)])
          continue;
        double& slack = minv[std::size_t(j)];
        if (lower)
          slack -= lowering;
        const double cur = row[j - 1] - ui0 - v[std::size_t(j)];
        if (cur < slack) {
          slack = cur;
          way[std::size_t(j)] = j0;
        }
        if (j1 < 0 || slack < delta) {
          delta = slack;
          j1 = j;
        }
      }
      for (const std::int32_t j : usedList) {
        u[std::size_t(p[std::size_t(j)])] += delta;
        v[std::size_t(j)] -= delta;
      }
      lowering = delta;
      j0 = j1;
    } while (p[std::size_t(j0)] != 0);
    do {
      const std::int32_t j1 = way[std::size_t(j0)];
      p[std::size_t(j0)] = p[std::size_t(j1)];
      j0 = j1;
    } while (j0 != 0);
  }
  for (std::int32_t j = 1; j <= m; ++j) {
    const std::int32_t i = p[std::size_t(j)];
    if (i == 0)
      continue;
    if (transposed)
      fSolution[std::size_t(j - 1)] = i - 1;
    else
      fSolution[std::size_t(i - 1)] = j - 1;
  }
}

double TMunkres::SolutionCost() const
{
  double sum = 0;
  for (std::int32_t i = 0; i < fRows; ++i)
    if (fSolution[std::size_t(i)] >= 0)
      sum += GetCost(i, fSolution[std::size_t(i)]);
  return sum;
}
