#pragma once
#include <cstdint>
#include <vector>

enum TAssignmentCriteria { acMinimize, acMaximize };

// The assignment problem on a rectangular cost matrix: each row (worker)
// gets at most one column (job) and each column at most one row, so that
// the total cost is least, or greatest when maximising; every row gets a
// column when there are at least as many columns as rows, else every column
// a row. Cells never set cost 0. SetCost and GetCost on different rows may
// run on different threads; Execute runs once.
class TMunkres {
public:
  TMunkres(std::int32_t nWorkers, std::int32_t mJobs);

  std::int32_t RowCount() const { return fRows; }
  std::int32_t ColCount() const { return fCols; }
  void SetCost(std::int32_t iWorker, std::int32_t iJob, double value)
  {
    fOriginalCost[std::size_t(iWorker) * std::size_t(fCols) + std::size_t(iJob)] = value;
  }
  // The cost as set.
  double GetCost(std::int32_t iWorker, std::int32_t iJob) const
  {
    return fOriginalCost[std::size_t(iWorker) * std::size_t(fCols) + std::size_t(iJob)];
  }
  // Solves by shortest augmenting paths with potentials, exact comparisons,
  // the rows in order and the lowest column among equals. A matrix with
  // more rows than columns is solved on its transpose. A cost that is not
  // finite raises std::invalid_argument naming the cell.
  void Execute(TAssignmentCriteria xCriteria);
  // The row's column, -1 for none (and for every row before Execute).
  std::int32_t GetWorkerAssignment(std::int32_t iWorker) const { return fSolution.at(std::size_t(iWorker)); }
  // The sum of the costs as set over the rows that have a column.
  double SolutionCost() const;

private:
  std::int32_t fRows;
  std::int32_t fCols;
  std::vector<double> fOriginalCost;
  std::vector<std::int32_t> fSolution;
};
