/*
 * Groups conurbations it does not own, keeping their summed value up to date on each change and
 * their convex hull on demand. Add, Remove and Clear only mark the hull stale; ConvexHull rebuilds
 * it at the next request, and Compactness goes through it.
 */
#include "optimizer/OptCluster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "optimizer/OptConurbations.h"

void TOptCluster::Add(TOptConurbation* conurbation)
{
  fList.push_back(conurbation);
  fValue += conurbation->Value();
  fValidConvexHull = false;
}

void TOptCluster::Remove(TOptConurbation* conurbation)
{
  const auto at = std::find(fList.begin(), fList.end(), conurbation);
  if (at == fList.end())
    return;
  fList.erase(at);
  fValue -= conurbation->Value();
  fValidConvexHull = false;
}

void TOptCluster::Clear()
{
  fList.clear();
  fFTEs = 0;
  fValue = 0;
  fValidConvexHull = false;
}

void TOptCluster::SetIndex(std::int32_t value)
{
  fIndex = value;
  for (TOptConurbation* c : fList)
    c->SetTag(value);
}

const TGeoPart& TOptCluster::ConvexHull()
{
  if (!fValidConvexHull || !fConvexHull) {
    fPartList.clear();
    // Working from the members' hulls gives the same outline as all their points would, with fewer
    // points to handle.
    for (const TOptConurbation* c : fList)
      if (c->ConvexHull())
        fPartList.push_back(c->ConvexHull());
    fConvexHull = fCalcConvexHull.CreateConvexHull(std::span<const TGeoPart* const>(fPartList));
    fValidConvexHull = true;
  }
  return *fConvexHull;
}

double TOptCluster::Compactness()
{
  double area = 0;
  for (const TOptConurbation* c : fList)
    area += c->Shape().Area();
  const double perimeter = ConvexHull().Perimiter();
  if (std::fabs(perimeter) <= 1e-12)
    return 1;
  // For a single square of side 1 this is 4 pi * 1 / 16, about 0.785; a circle would give 1.
  return 4 * std::numbers::pi * area / (perimeter * perimeter);
}

bool TOptCluster::SameState() const
{
  // An empty cluster does not reach front(), since all_of then makes no call.
  return std::all_of(fList.begin(), fList.end(),
                     [this](const TOptConurbation* c) { return c->State() == fList.front()->State(); });
}

std::int32_t TOptCluster::ZipCount() const
{
  std::int32_t n = 0;
  for (const TOptConurbation* c : fList)
    n += c->ZipCount();
  return n;
}
