#pragma once
// The assignment problem on a sparse cost matrix: the cells not given all
// cost the same missingCost, which must exceed every given cost. Solves it
// by shortest augmenting paths over the given cells only (each row may also
// stay without a column at missingCost), so the least total equals that of
// the full matrix with missingCost in the empty cells; among equal totals the
// choice may differ.

#include <cstdint>
#include <vector>

struct TSparseCell {
  std::int32_t fRow;
  std::int32_t fCol;
  double fCost;
};

// The column of each row, -1 for a row left without a given cell.
std::vector<std::int32_t> SolveSparseAssignment(std::int32_t rows, std::int32_t cols,
                                                const std::vector<TSparseCell>& cells, double missingCost);
