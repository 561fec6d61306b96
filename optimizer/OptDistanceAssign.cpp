/*
 * Pairs existing and new territories that are still unmatched by solving an assignment problem
 * over squared great-circle distances. The constructor filters both sides and creates the solver
 * only when neither is empty, so Execute does nothing otherwise. Execute then fixes one point per
 * existing territory (row) and one per new territory (column), fills the cost matrix and writes
 * the solved pairs back into the new territories.
 */
#include "optimizer/OptDistanceAssign.h"

#include <stdexcept>
#include <unordered_set>

#include "geometry/Projection.h"
#include "model/Person.h"
#include "model/Zipcode.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptParallel.h"
#include "optimizer/OptScope.h"
#include "optimizer/OptTerritory.h"

TOptDistanceAssign::TOptDistanceAssign(TOptScope& xScope, const TOptCriteria& xCriteria,
                                       TOptTerritoryList& xOptTerritoryList)
    : fCriteria(xCriteria)
{
  // Existing territories that a new territory already names; the set detects duplicates here and
  // keeps these territories out of the rows below.
  std::unordered_set<const TTerritory*> taken;
  for (const auto& t : xOptTerritoryList)
    if (t->Territory()) {
      if (!taken.insert(t->Territory()).second)
        throw std::invalid_argument("Duplicates not allowed");
    } else if (t->ZipCount() > 0)
      fOptTerritoryList.push_back(t.get());
  for (TTerritory* t : xScope.Territories())
    if (!taken.count(t))
      fTerritoryList.push_back(t);
  // One entry per row; an entry still null after FindCenters makes Execute use the account centre.
  fCenters.assign(fTerritoryList.size(), nullptr);
  if (!fTerritoryList.empty() && !fOptTerritoryList.empty())
    fMunkres = std::make_unique<TMunkres>(std::int32_t(fTerritoryList.size()),
                                          std::int32_t(fOptTerritoryList.size()));
}

void TOptDistanceAssign::FindCenters()
{
  const bool byRep = fCriteria.LocationAffinity() == laRepLocation ||
                     fCriteria.LocationAffinity() == laDisruptionRepLocation;
  // A territory computes and caches its centre on first use: never from a
  // pool task.
  for (std::size_t i = 0; i < fTerritoryList.size(); ++i) {
    TTerritory* t = fTerritoryList[i];
    // A representative that is no TSalesRep gives null here, and the territory's own centre is
    // used.
    const auto* rep = byRep ? dynamic_cast<const TSalesRep*>(t->Rep()) : nullptr;
    fCenters[i] = rep && rep->HostZip() ? rep->HostZip() : t->Center();
  }
  OptParallelFor(fCriteria, std::int32_t(fOptTerritoryList.size()),
                 [this](std::int32_t j) { fOptTerritoryList[std::size_t(j)]->CalcCenter(); });
}

void TOptDistanceAssign::Execute()
{
  if (!fMunkres)
    return;
  const std::int32_t r = fMunkres->RowCount(), c = fMunkres->ColCount();
  // A single pair has only one possible match, so no centre or distance is computed.
  if (r == 1 && c == 1) {
    fOptTerritoryList[0]->SetTerritory(fTerritoryList[0]);
    return;
  }
  FindCenters();
  // True latitudes and their sines and cosines once per point; the miles as
  // TGeoPoint::Miles gives them.
  std::vector<TGreatCirclePoint> centers(static_cast<std::size_t>(c));
  for (std::int32_t j = 0; j < c; ++j) {
    const TOptZipcode* center = fOptTerritoryList[std::size_t(j)]->Center();
    centers[std::size_t(j)] = GreatCirclePoint(MercatorToLatitude(center->Latitude()), center->Longitude());
  }
  std::vector<TGeoPoint> from(static_cast<std::size_t>(r));
  for (std::int32_t i = 0; i < r; ++i)
    if (const TZipcode* anchor = fCenters[std::size_t(i)])
      from[std::size_t(i)] = anchor->Location();
    else {
      double longitude = 0, latitude = 0;
      fTerritoryList[std::size_t(i)]->FindAccountCenter(fCriteria.DataIndex(), longitude, latitude);
      from[std::size_t(i)] = TGeoPoint(longitude, latitude);
    }
  // Each row writes only its own cells.
  OptParallelFor(fCriteria, r, [&](std::int32_t i) {
    const TGreatCirclePoint anchor =
        GreatCirclePoint(MercatorToLatitude(from[std::size_t(i)].Latitude()), from[std::size_t(i)].Longitude());
    for (std::int32_t j = 0; j < c; ++j) {
      // Squaring favours even matches: distances of 1 and 9 miles cost 82, while 5 and 5 cost 50,
      // though both add up to 10.
      const double d = GreatCircleDistance(anchor, centers[std::size_t(j)], true);
      fMunkres->SetCost(i, j, d * d);
    }
  });
  fMunkres->Execute(acMinimize);
  for (std::int32_t i = 0; i < r; ++i) {
    // A negative column marks a row without a partner, as when existing territories outnumber the
    // new ones.
    const std::int32_t j = fMunkres->GetWorkerAssignment(i);
    if (j >= 0)
      fOptTerritoryList[std::size_t(j)]->SetTerritory(fTerritoryList[std::size_t(i)]);
  }
}
