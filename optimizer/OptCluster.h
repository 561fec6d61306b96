#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/ConvexHull.h"
#include "geometry/GeoPart.h"

class TOptConurbation;

// A group of conurbations the natural-boundaries search handles together:
// the territories it is to hold, its running value, a cached convex hull
// and its compactness.
class TOptCluster {
public:
  TOptCluster() = default;
  TOptCluster(const TOptCluster&) = delete;
  TOptCluster& operator=(const TOptCluster&) = delete;

  // Not owned.
  const std::vector<TOptConurbation*>& Conurbations() const { return fList; }
  void Add(TOptConurbation* conurbation);
  // Nothing when it is not in the cluster.
  void Remove(TOptConurbation* conurbation);
  // Empty, FTEs 0, value 0.
  void Clear();

  std::int32_t FTEs() const { return fFTEs; }
  void SetFTEs(std::int32_t v) { fFTEs = v; }
  double Value() const { return fValue; }
  bool inRange() const { return fInRange; }
  void SetinRange(bool v) { fInRange = v; }
  std::int32_t Index() const { return fIndex; }
  // Also the tag of every conurbation of the cluster.
  void SetIndex(std::int32_t value);

  // The hull of the conurbations' hulls, rebuilt after a change.
  const TGeoPart& ConvexHull();
  // 4 pi A / P^2 of the conurbations' areas (square miles) and the hull's
  // perimeter (miles); 1 for a hull without perimeter. Not capped.
  double Compactness();
  // No conurbations, or all of the first one's state.
  bool SameState() const;
  std::int32_t ZipCount() const;

private:
  std::vector<TOptConurbation*> fList;
  std::int32_t fFTEs = 0;
  double fValue = 0;
  bool fInRange = false;
  std::int32_t fIndex = -1;
  bool fValidConvexHull = false;
  std::unique_ptr<TGeoPart> fConvexHull;
  std::vector<const TGeoPart*> fPartList;
  TConvexHull fCalcConvexHull;
};
