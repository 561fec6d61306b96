#pragma once
// Grids of optimizer zip codes linked to their four neighbours, and the
// checks every optimizer pass must leave true.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "OptTestSupport.h"
#include "optimizer/OptTerritory.h"
#include "optimizer/OptZipcode.h"

// columns x rows cells of `step` degrees from (west, south), stored
// latitudes as given; value(column, row).
struct TOptGrid {
  std::vector<std::unique_ptr<TZipcode>> fSource;
  TOptZipcodeList fList{11};
  int fColumns, fRows;

  TOptGrid(int columns, int rows, double west = -100, double south = 30, double step = 0.1,
           const std::function<double(int, int)>& value = [](int, int) { return 1.0; })
      : fColumns(columns), fRows(rows)
  {
    fSource.reserve(std::size_t(columns * rows));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        fSource.push_back(MakeZip(QString::number(r * columns + c), west + step * c, south + step * r, step));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        if (c + 1 < columns)
          Link(*At(c, r), *At(c + 1, r), 1);
        if (r + 1 < rows)
          Link(*At(c, r), *At(c, r + 1), 1);
      }
    fList.Reserve(columns * rows);
    for (const auto& z : fSource)
      fList.Add(*z);
    fList.LinkNeighbors();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        fList[r * columns + c]->SetValue(value(c, r));
  }
  TZipcode* At(int c, int r) const { return fSource[std::size_t(r * fColumns + c)].get(); }
  TOptZipcode* Opt(int c, int r) const { return fList[r * fColumns + c]; }
  double Total() const
  {
    double sum = 0;
    for (const TOptZipcode* z : fList)
      sum += z->Value();
    return sum;
  }
};

// Connected groups of the zip codes over the run's links.
inline int Groups(const std::vector<TOptZipcode*>& members)
{
  std::set<const TOptZipcode*> in(members.begin(), members.end()), seen;
  int groups = 0;
  for (const TOptZipcode* start : members) {
    if (seen.count(start))
      continue;
    ++groups;
    std::vector<const TOptZipcode*> stack{start};
    seen.insert(start);
    while (!stack.empty()) {
      const TOptZipcode* z = stack.back();
      stack.pop_back();
      for (const TOptNeighbor& n : z->Neighbors())
        if (in.count(n.Zip()) && seen.insert(n.Zip()).second)
          stack.push_back(n.Zip());
    }
  }
  return groups;
}

// Every zip code in exactly one territory (and marked with its index),
// values summing to the total, the running values equal to a recount.
inline void ExpectPartition(const TOptZipcodeList& zips, const TOptTerritoryList& territories)
{
  std::set<const TOptZipcode*> held;
  double sum = 0, total = 0;
  for (const auto& t : territories) {
    double value = 0;
    for (const TOptZipcode* z : t->Zipcodes()) {
      ASSERT_TRUE(held.insert(z).second) << "zip " << z->ID().toStdString() << " in two territories";
      ASSERT_EQ(z->AssignedTo(), t->Index());
      value += z->Value();
    }
    ASSERT_NEAR(t->Value(), value, 1e-6 * (1 + std::fabs(value)));
    sum += value;
  }
  for (const TOptZipcode* z : zips)
    total += z->Value();
  ASSERT_EQ(held.size(), std::size_t(zips.Count()));
  ASSERT_NEAR(sum, total, 1e-6 * (1 + std::fabs(total)));
}

// The assignment as territory positions per zip code.
inline std::vector<int> Assignment(const TOptZipcodeList& zips, const TOptTerritoryList& territories)
{
  std::vector<int> out(std::size_t(zips.Count()), -1);
  std::map<const TOptZipcode*, int> at;
  for (int i = 0; i < zips.Count(); ++i)
    at[zips[i]] = i;
  for (int t = 0; t < territories.Count(); ++t)
    for (const TOptZipcode* z : territories[t]->Zipcodes())
      out[std::size_t(at[z])] = t;
  return out;
}
