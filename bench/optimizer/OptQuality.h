#pragma once
// The quality of a partition of zip codes into k territories, as the
// optimizer benchmarks report it beside a comparator's: balance within a
// tolerance, contiguity where the graph allows, Polsby-Popper of the
// dissolved shapes and the worst deviation from the average.

#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/GeoShape.h"
#include "model/Zipcode.h"

struct TPartitionQuality {
  int fTerritories = 0;
  // (1 - t) A <= value <= (1 + t) A with A = total / k.
  int fWithinTolerance = 0;
  // As many connected groups over the geography's own links as components
  // of the whole graph among its zip codes.
  int fContiguous = 0;
  // Mean over the territories of 4 pi area / perimeter^2 of the dissolve.
  double fPolsbyPopper = 0;
  // max |value - A| / A.
  double fWorstDeviation = 0;
};

// Component of every zip code of the scope over the geography's own links
// inside the scope.
inline std::unordered_map<const TZipcode*, int> GraphComponents(const std::vector<const TZipcode*>& scope,
                                                                int* count = nullptr)
{
  std::unordered_map<const TZipcode*, int> component;
  for (const TZipcode* z : scope)
    component[z] = -1;
  int next = 0;
  std::vector<const TZipcode*> stack;
  for (const TZipcode* start : scope) {
    if (component[start] >= 0)
      continue;
    component[start] = next;
    stack.assign(1, start);
    while (!stack.empty()) {
      const TZipcode* z = stack.back();
      stack.pop_back();
      for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i) {
        const TZipcode* n = z->Neighbors()[i]->Zipcode();
        const auto at = component.find(n);
        if (at != component.end() && at->second < 0) {
          at->second = next;
          stack.push_back(n);
        }
      }
    }
    ++next;
  }
  if (count)
    *count = next;
  return component;
}

// Connected groups of the members over the geography's own links.
inline int LinkGroups(const std::vector<const TZipcode*>& members)
{
  int groups = 0;
  GraphComponents(members, &groups);
  return groups;
}

inline TPartitionQuality MeasurePartition(const std::vector<std::vector<const TZipcode*>>& territories,
                                          const std::function<double(const TZipcode*)>& value, double tolerance,
                                          bool withShapes = true)
{
  TPartitionQuality q;
  q.fTerritories = int(territories.size());
  std::vector<const TZipcode*> scope;
  double total = 0;
  for (const auto& t : territories)
    for (const TZipcode* z : t) {
      scope.push_back(z);
      total += value(z);
    }
  const auto component = GraphComponents(scope);
  const double average = q.fTerritories > 0 ? total / q.fTerritories : 0;
  double pp = 0;
  for (const auto& t : territories) {
    double v = 0;
    std::vector<char> touched;
    int components = 0;
    for (const TZipcode* z : t) {
      v += value(z);
      const int c = component.at(z);
      if (std::size_t(c) >= touched.size())
        touched.resize(std::size_t(c) + 1, 0);
      components += !touched[std::size_t(c)];
      touched[std::size_t(c)] = 1;
    }
    q.fWithinTolerance += v >= (1 - tolerance) * average && v <= (1 + tolerance) * average;
    q.fContiguous += LinkGroups(t) == components;
    if (average > 0)
      q.fWorstDeviation = std::max(q.fWorstDeviation, std::fabs(v - average) / average);
    if (withShapes) {
      TGeoShapeList shapes;
      for (const TZipcode* z : t)
        if (z->Shape())
          shapes.Add(z->Shape());
      const std::unique_ptr<TGeoShape> merged = TGeoShape::Merge(shapes);
      const double p = merged ? merged->Perimiter() : 0;
      if (p > 0)
        pp += 4 * M_PI * merged->Area() / (p * p);
    }
  }
  if (q.fTerritories > 0)
    q.fPolsbyPopper = pp / q.fTerritories;
  return q;
}

// A fingerprint of a list of indexes, exact in a counter (below 2^50), to
// compare results across builds.
inline double Fingerprint(const std::vector<int>& list)
{
  std::uint64_t h = 1469598103934665603ULL;
  for (const int v : list) {
    h ^= std::uint64_t(std::uint32_t(v));
    h *= 1099511628211ULL;
  }
  return double(h >> 14);
}

// The fingerprint of the zip codes' territories in scope order, each
// territory numbered by its first zip code (-1 for none).
inline double PartitionFingerprint(const std::vector<const TZipcode*>& scope)
{
  std::unordered_map<const void*, int> number;
  std::vector<int> list;
  list.reserve(scope.size());
  for (const TZipcode* z : scope) {
    const void* t = z->Territory();
    list.push_back(t ? number.emplace(t, int(number.size())).first->second : -1);
  }
  return Fingerprint(list);
}
