#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"
#include "optimizer/OptZipcode.h"
#include "support/PriorityQueue.h"

class TOptTerritory;
class TOptTerritoryList;
class TTerritory;

// One neighbouring territory: how many neighbour links cross into it and
// the share of this territory's area whose zip-code locations lie in its
// convex hull.
struct TOptTerritoryNeighbor {
  TOptTerritory* Territory() const { return fTerritory; }
  std::int32_t BorderZipCount() const { return fBorderZipCount; }
  double Overlap() const { return fOverlap; }

  TOptTerritory* fTerritory = nullptr;
  std::int32_t fBorderZipCount = 0;
  double fOverlap = 0;
};

// A territory as the optimizer builds it: its optimizer zip codes with the
// running value, area and hash (XOR of the members' hashes), a centre zip
// code, a growth queue, a cached convex hull of the locations with its
// compactness, and its neighbouring territories. Adding a zip code sets its
// AssignedTo to this territory's Index, removing it sets -1; every change of
// the zip codes marks the hull stale.
class TOptTerritory {
public:
  TOptTerritory();
  // Releases its zip codes (AssignedTo -1), which must still exist.
  ~TOptTerritory();
  TOptTerritory(const TOptTerritory&) = delete;
  TOptTerritory& operator=(const TOptTerritory&) = delete;

  std::uint64_t Hash() const { return fHash; }
  const std::vector<TOptZipcode*>& Zipcodes() const { return fZipcodes; }
  std::int32_t ZipCount() const { return std::int32_t(fZipcodes.size()); }
  void AddZip(TOptZipcode* xZip);
  // False when the zip code is not in the territory.
  bool RemoveZip(TOptZipcode* xZip);
  // Range-checked.
  void DeleteZip(std::int32_t index);
  void ClearZips();

  double Value() const { return fValue; }
  // Square miles.
  double Area() const { return fArea; }
  TOptZipcode* Center() const { return fCenter; }
  void SetCenter(TOptZipcode* v) { fCenter = v; }
  TkvPriorityDictionary<TOptZipcode*>& Queue() { return fQueue; }
  std::int32_t Index() const { return fIndex; }
  // Stores the index and marks every zip code of the territory with it.
  void SetIndex(std::int32_t value);
  TTerritory* Territory() const { return fTerritory; }
  void SetTerritory(TTerritory* v) { fTerritory = v; }

  // The zip code nearest to the value-weighted mean location (the first
  // among equals); the first zip code when the values sum to zero. An empty
  // territory raises std::out_of_range.
  void CalcCenter();
  // The hull of the locations, cached until the zip codes change; empty
  // for two zip codes or fewer.
  const TGeoPart& GetConvexHull();
  // min(1, 4 pi Area / P^2) with the hull's perimeter P in miles; 0 without
  // perimeter.
  double GetCompactness();

  const std::vector<TOptTerritoryNeighbor>& Neighbors() const { return fNeighbors; }
  // The entry of that territory, or nullptr.
  TOptTerritoryNeighbor* Neighbor(const TOptTerritory* xTerritory);
  // A new entry; a territory entered twice raises std::invalid_argument
  // "Duplicates not allowed".
  TOptTerritoryNeighbor& AddNeighbor(TOptTerritory* xTerritory);
  // Rebuilds Neighbors from the links of the zip codes into other
  // territories of the list, counting the links; a neighbour zip code that
  // no territory holds is passed over.
  void FindNeighbors(const TOptTerritoryList& xTerritoryList);
  // Each neighbour's Overlap. Reads the neighbours' hulls: in a parallel
  // loop every hull must be current before (GetConvexHull on each).
  void CalculateOverlap();

private:
  void Added(TOptZipcode* z);
  void Removed(TOptZipcode* z);

  std::uint64_t fHash = 0;
  std::vector<TOptZipcode*> fZipcodes;
  double fValue = 0;
  TOptZipcode* fCenter = nullptr;
  TkvPriorityDictionary<TOptZipcode*> fQueue{qpMaximum, 100};
  std::int32_t fIndex = -1;
  bool fValidConvexHull = false;
  std::unique_ptr<TGeoPart> fConvexHull;
  double fArea = 0;
  std::vector<TOptTerritoryNeighbor> fNeighbors;
  TkvPositionMap<const TOptTerritory*> fNeighborDict;  // entry positions in fNeighbors
  TTerritory* fTerritory = nullptr;
};

// The optimizer territories of a run, owned, in order.
class TOptTerritoryList {
public:
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // Range-checked.
  TOptTerritory* operator[](std::int32_t i) const { return fList.at(std::size_t(i)).get(); }
  auto begin() const { return fList.begin(); }
  auto end() const { return fList.end(); }
  TOptTerritory* Add(std::unique_ptr<TOptTerritory> territory)
  {
    fList.push_back(std::move(territory));
    return fList.back().get();
  }
  TOptTerritory* Add() { return Add(std::make_unique<TOptTerritory>()); }
  void Clear() { fList.clear(); }

private:
  std::vector<std::unique_ptr<TOptTerritory>> fList;
};
