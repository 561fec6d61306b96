#include "optimizer/SparseAssignment.h"

#include <functional>
#include <limits>
#include <queue>
#include <stdexcept>
#include <utility>

namespace {

std::vector<std::int32_t> Solve(std::int32_t rows, std::int32_t cols, const std::vector<TSparseCell>& cells,
                                double missingCost)
{
  // Columns 0 .. cols - 1 are the real ones; column cols + r is row r's own
  // "no column" at missingCost.
  const std::size_t nRows = std::size_t(rows), nCols = std::size_t(cols) + nRows;
  std::vector<std::vector<std::pair<std::int32_t, double>>> edges(nRows);
  for (const TSparseCell& c : cells) {
    if (c.fRow < 0 || c.fRow >= rows || c.fCol < 0 || c.fCol >= cols)
      throw std::out_of_range("Sparse assignment: cell outside the matrix");
    edges[std::size_t(c.fRow)].emplace_back(c.fCol, c.fCost);
  }
  for (std::size_t r = 0; r < nRows; ++r)
    edges[r].emplace_back(std::int32_t(std::size_t(cols) + r), missingCost);

  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> u(nRows, 0), v(nCols, 0), dist(nCols, kInf);
  std::vector<std::int32_t> rowOfCol(nCols, -1), colOfRow(nRows, -1), previous(nCols, -1);
  std::vector<double> reachedBy(nCols, 0);  // the cost of the cell a column was reached through
  std::vector<char> done(nCols, 0);
  std::vector<std::int32_t> touched;
  using TEntry = std::pair<double, std::int32_t>;
  for (std::size_t start = 0; start < nRows; ++start) {
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> heap;
    touched.clear();
    // From the new row its cells' costs are the first labels (its own
    // potential is 0); every later step has a non-negative reduced cost.
    const auto relax = [&](std::size_t r, double base, std::int32_t from) {
      for (const auto& [j, cost] : edges[r]) {
        if (done[std::size_t(j)])
          continue;
        const double d = base + cost - u[r] - v[std::size_t(j)];
        if (d < dist[std::size_t(j)]) {
          if (dist[std::size_t(j)] == kInf)
            touched.push_back(j);
          dist[std::size_t(j)] = d;
          previous[std::size_t(j)] = from;
          reachedBy[std::size_t(j)] = cost;
          heap.emplace(d, j);
        }
      }
    };
    u[start] = 0;
    relax(start, 0, -1);
    std::int32_t free = -1;
    std::vector<std::int32_t> finished;
    double reach = 0;
    while (!heap.empty()) {
      const auto [d, j] = heap.top();
      heap.pop();
      if (done[std::size_t(j)] || d > dist[std::size_t(j)])
        continue;
      done[std::size_t(j)] = 1;
      finished.push_back(j);
      if (rowOfCol[std::size_t(j)] < 0) {
        free = j;
        reach = d;
        break;
      }
      // Through the column's row, whose own cell is tight.
      relax(std::size_t(rowOfCol[std::size_t(j)]), d, j);
    }
    if (free < 0)
      throw std::logic_error("Sparse assignment: no augmenting path");
    // New potentials: matched cells stay tight, every reduced cost stays
    // non-negative.
    for (std::int32_t j : finished) {
      const double delta = dist[std::size_t(j)] - reach;
      v[std::size_t(j)] += delta;
      if (const std::int32_t r = rowOfCol[std::size_t(j)]; r >= 0)
        u[std::size_t(r)] -= delta;
    }
    // Augment along the path back to the new row.
    for (std::int32_t j = free; j >= 0;) {
      const std::int32_t from = previous[std::size_t(j)];
      const std::int32_t r = from < 0 ? std::int32_t(start) : rowOfCol[std::size_t(from)];
      rowOfCol[std::size_t(j)] = r;
      colOfRow[std::size_t(r)] = j;
      if (from < 0)
        u[start] = reachedBy[std::size_t(j)] - v[std::size_t(j)];
      j = from;
    }
    for (std::int32_t j : touched) {
      dist[std::size_t(j)] = kInf;
      done[std::size_t(j)] = 0;
      previous[std::size_t(j)] = -1;
    }
  }
  std::vector<std::int32_t> result(nRows, -1);
  for (std::size_t r = 0; r < nRows; ++r)
    if (colOfRow[r] >= 0 && colOfRow[r] < cols)
      result[r] = colOfRow[r];
  return result;
}

}  // namespace

std::vector<std::int32_t> SolveSparseAssignment(std::int32_t rows, std::int32_t cols,
                                                const std::vector<TSparseCell>& cells, double missingCost)
{
  if (rows <= cols)
    return Solve(rows, cols, cells, missingCost);
  // More rows than columns: each column's search for a free row ends soon,
  // where a row's search would cross every taken column.
  std::vector<TSparseCell> transposed;
  transposed.reserve(cells.size());
  for (const TSparseCell& c : cells)
    transposed.push_back({c.fCol, c.fRow, c.fCost});
  const std::vector<std::int32_t> rowOfCol = Solve(cols, rows, transposed, missingCost);
  std::vector<std::int32_t> result(std::size_t(rows), -1);
  for (std::size_t j = 0; j < rowOfCol.size(); ++j)
    if (rowOfCol[j] >= 0)
      result[std::size_t(rowOfCol[j])] = std::int32_t(j);
  return result;
}
