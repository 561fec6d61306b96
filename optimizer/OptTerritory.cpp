/*
 * Keeps a territory's totals in step with its zip codes and derives its shape and neighbourhood
 * from them. Changes of membership end in Added or Removed, which adjust the totals by that one
 * zip code and leave the hull to be rebuilt when next asked for. FindNeighbors relies on the
 * AssignedTo marks these two set, and CalculateOverlap fills the entries FindNeighbors made, so it
 * has to run after it.
 */
#include "optimizer/OptTerritory.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "geometry/ConvexHull.h"
#include "optimizer/OptLineFit.h"

namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr double kTerritoryZero = 1e-6;

}  // namespace

TOptTerritory::TOptTerritory() : fConvexHull(std::make_unique<TGeoPart>()) {}

TOptTerritory::~TOptTerritory() { ClearZips(); }

void TOptTerritory::Added(TOptZipcode* z)
{
  z->SetAssignedTo(fIndex);
  // XOR undoes itself and ignores order: hashes 5 and 3 give 6, and removing 5 leaves 3.
  fHash ^= z->Hash();
  fValue += z->Value();
  fArea += z->Area();
  fValidConvexHull = false;
}

void TOptTerritory::Removed(TOptZipcode* z)
{
  z->SetAssignedTo(-1);
  fHash ^= z->Hash();
  fValue -= z->Value();
  fArea -= z->Area();
  fValidConvexHull = false;
}

// Does not look for an earlier holder: a zip code still in another territory would stay in that
// list too and count in both totals, so remove it there first.
void TOptTerritory::AddZip(TOptZipcode* xZip)
{
  fZipcodes.push_back(xZip);
  Added(xZip);
}

bool TOptTerritory::RemoveZip(TOptZipcode* xZip)
{
  const auto it = std::find(fZipcodes.begin(), fZipcodes.end(), xZip);
  if (it == fZipcodes.end())
    return false;
  fZipcodes.erase(it);
  Removed(xZip);
  return true;
}

void TOptTerritory::DeleteZip(std::int32_t index)
{
  // The checked access throws before anything has changed; a negative index becomes a huge one and
  // fails too.
  TOptZipcode* z = fZipcodes.at(std::size_t(index));
  fZipcodes.erase(fZipcodes.begin() + index);
  Removed(z);
}

void TOptTerritory::ClearZips()
{
  while (!fZipcodes.empty()) {
    TOptZipcode* z = fZipcodes.back();
    fZipcodes.pop_back();
    Removed(z);
  }
}

void TOptTerritory::SetIndex(std::int32_t value)
{
  fIndex = value;
  for (TOptZipcode* z : fZipcodes)
    z->SetAssignedTo(value);
}

void TOptTerritory::CalcCenter()
{
  if (fZipcodes.empty())
    throw std::out_of_range("List index out of bounds (0)");
  fCenter = WeightedCenterZip(fZipcodes, kTerritoryZero);
}

const TGeoPart& TOptTerritory::GetConvexHull()
{
  if (fValidConvexHull)
    return *fConvexHull;
  // A fresh part: a cleared one keeps its old area and perimeter.
  fConvexHull = std::make_unique<TGeoPart>();
  if (fZipcodes.size() > 2) {
    std::vector<TGeoVertex> locations;
    locations.reserve(fZipcodes.size());
    for (const TOptZipcode* z : fZipcodes)
      locations.push_back(z->Location());
    AddConvexHull(locations, *fConvexHull);
  }
  fValidConvexHull = true;
  return *fConvexHull;
}

double TOptTerritory::GetCompactness()
{
  const double p = GetConvexHull().Perimiter();
  if (std::fabs(p) <= kTerritoryZero)
    return 0;
  // A 2 by 2 square of area 4 has P = 8 and gives 12.566 x 4 / 64, about 0.785. The area is that
  // of whole zip codes but the hull only spans their locations, so the ratio can pass 1 and is
  // capped.
  return std::min(1.0, kFourPi * fArea / (p * p));
}

TOptTerritoryNeighbor* TOptTerritory::Neighbor(const TOptTerritory* xTerritory)
{
  const std::int32_t* at = fNeighborDict.Find(xTerritory);
  return at ? &fNeighbors[std::size_t(*at)] : nullptr;
}

TOptTerritoryNeighbor& TOptTerritory::AddNeighbor(TOptTerritory* xTerritory)
{
  // The map holds positions because push_back may move the entries; for the same reason a returned
  // reference lasts only until the next call.
  if (!fNeighborDict.Insert(xTerritory, std::int32_t(fNeighbors.size())))
    throw std::invalid_argument("Duplicates not allowed");
  fNeighbors.push_back(TOptTerritoryNeighbor{xTerritory, 0, 0});
  return fNeighbors.back();
}

void TOptTerritory::FindNeighbors(const TOptTerritoryList& xTerritoryList)
{
  fNeighborDict.Clear();
  fNeighbors.clear();
  for (const TOptZipcode* z : fZipcodes)
    for (const TOptNeighbor& link : z->Neighbors()) {
      // Used as a position in the list, so each territory's Index must match its place there.
      const std::int32_t at = link.Zip()->AssignedTo();
      if (at == fIndex || at < 0)
        continue;
      TOptTerritory* other = xTerritoryList[at];
      if (TOptTerritoryNeighbor* entry = Neighbor(other))
        ++entry->fBorderZipCount;
      else
        AddNeighbor(other).fBorderZipCount = 1;
    }
}

void TOptTerritory::CalculateOverlap()
{
  for (TOptTerritoryNeighbor& n : fNeighbors)
    n.fOverlap = 0;
  if (std::fabs(fArea) <= kTerritoryZero)
    return;
  // Neighbour by neighbour: each sum still runs over the zip codes in order.
  for (TOptTerritoryNeighbor& n : fNeighbors) {
    const TGeoPart& hull = n.fTerritory->GetConvexHull();
    // The box test comes first to spare most outside points the test against the hull itself.
    const TGeoBox& box = hull.Box();
    if (hull.PointCount() == 0)
      continue;
    for (const TOptZipcode* z : fZipcodes)
      if (box.PointInBox(z->Longitude(), z->Latitude()) && hull.IsPointInPart(z->Longitude(), z->Latitude()))
        n.fOverlap += z->Area() / fArea;
  }
}
