/*
 * Builds a starting alignment by dividing zip codes into clusters, dealing territories out to them
 * and growing each territory from a centre zip code. The TOptFirstPass constructor does the
 * dividing and dealing; Execute then lets each cluster place and grow its own territories. The
 * steps communicate through working fields on the zip codes themselves: the cluster index bounds a
 * cluster, Tag labels connected groups, Index addresses the column sums and AssignedTo marks what
 * is taken.
 */
#include "optimizer/OptFirstPass.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptLineFit.h"
#include "optimizer/OptParallel.h"

namespace {

// Distances and totals up to kZero count as zero; kNear is the finite pull used where 1 / d would
// divide by zero or explode.
constexpr double kZero = 1e-12;
constexpr double kNear = 2147483647.0;

// Squared distance in the plane of the stored coordinates; comparing squares gives the same order
// as comparing distances and saves the root.
double Distance2(double ax, double ay, double bx, double by)
{
  const double dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

double Distance2(const TOptZipcode* z, const TGeoVertex& v)
{
  return Distance2(z->Longitude(), z->Latitude(), v.fLongitude, v.fLatitude);
}

// The inverse distance from the zip code to the centre.
double Pull(const TOptZipcode& z, const TOptZipcode& center)
{
  const double d = std::sqrt(Distance2(z.Longitude(), z.Latitude(), center.Longitude(), center.Latitude()));
  return d <= kZero ? kNear : 1 / d;
}

// Drops whatever the territory held before; a null zip code leaves it empty and without a centre.
void SetOnlyZip(TOptTerritory& t, TOptZipcode* z)
{
  t.ClearZips();
  t.SetCenter(z);
  if (z)
    t.AddZip(z);
}

}  // namespace

void TOptFirstPassCluster::AddZip(TOptZipcode* z)
{
  fZipList.push_back(z);
  fTotalValue += z->Value();
  // The last zip code added decides the island, so the zip codes of one cluster are expected to
  // share it.
  fIslandIndex = z->IslandIndex();
}

void TOptFirstPassCluster::MoveZipsTo(TOptFirstPassCluster& other)
{
  for (TOptZipcode* z : fZipList) {
    // Inside compares this index, so without the update neither linking nor growth in the other
    // cluster would reach the moved zip codes. The other cluster keeps its own island index.
    z->SetClusterIndex(other.fClusterIndex);
    other.fZipList.push_back(z);
    other.fTotalValue += z->Value();
  }
  fZipList.clear();
  fTotalValue = 0;
}

TGeoVertex TOptFirstPassCluster::Centroid() const
{
  double longitude = 0, latitude = 0;
  for (const TOptZipcode* z : fZipList) {
    longitude += z->Longitude();
    latitude += z->Latitude();
  }
  // The divisor is at least 1, so an empty cluster gives (0, 0) instead of dividing by zero.
  const double n = double(std::max<std::size_t>(1, fZipList.size()));
  return {longitude / n, latitude / n};
}

void TOptFirstPassCluster::FindCenters()
{
  if (fTerritoryList.empty())
    return;
  // The order matters: growth follows neighbour links only and needs a connected graph, the column
  // sums need the centres that SplitCluster sets, and growth ranks its candidates by those sums.
  ConnectZipGroups();
  SplitCluster(fZipList, fTerritoryList, fTotalValue);
  CalculateProbabilities();
  GrowTerritories();
}

// Works in rounds: label the connected groups by flood fill, bridge groups to their nearest by
// centroid, then label again, until one group is left.
void TOptFirstPassCluster::ConnectZipGroups()
{
  std::vector<TOptZipcode*> stack;
  for (;;) {
    for (TOptZipcode* z : fZipList)
      z->SetTag(-1);
    std::int32_t groups = 0;
    for (TOptZipcode* start : fZipList) {
      if (start->Tag() != -1)
        continue;
      start->SetTag(groups);
      stack.assign(1, start);
      while (!stack.empty()) {
        TOptZipcode* z = stack.back();
        stack.pop_back();
        for (const TOptNeighbor& link : z->Neighbors())
          if (Inside(link.Zip()) && link.Zip()->Tag() == -1) {
            // Tagging when pushing, not when popping, keeps a zip code from entering the stack
            // twice.
            link.Zip()->SetTag(groups);
            stack.push_back(link.Zip());
          }
      }
      ++groups;
    }
    if (groups <= 1)
      return;
    std::vector<TGeoVertex> centroid(std::size_t(groups), TGeoVertex{0, 0});
    std::vector<std::int32_t> count(std::size_t(groups), 0);
    for (const TOptZipcode* z : fZipList) {
      TGeoVertex& c = centroid[std::size_t(z->Tag())];
      c.fLongitude += z->Longitude();
      c.fLatitude += z->Latitude();
      ++count[std::size_t(z->Tag())];
    }
    for (std::size_t g = 0; g < centroid.size(); ++g) {
      centroid[g].fLongitude /= count[g];
      centroid[g].fLatitude /= count[g];
    }
    // The zip code of group g nearest to a point, first in list order.
    const auto nearest = [&](std::int32_t g, const TGeoVertex& to) {
      TOptZipcode* best = nullptr;
      double bestDistance = 1e30;
      for (TOptZipcode* z : fZipList)
        if (z->Tag() == g)
          if (const double d = Distance2(z, to); d < bestDistance) {
            best = z;
            bestDistance = d;
          }
      return best;
    };
    // Each group not yet joined in this round is joined to its nearest
    // group, joined or not: passing over the joined ones would bridge a
    // small group whose neighbour was taken to a far one. Among equals the
    // higher group wins.
    std::vector<bool> linked(std::size_t(groups), false);
    // Group 0 is not given a turn of its own. If groups 2 and 1 join each other, it stays apart
    // for this round, and the next round, with two groups left, bridges it.
    for (std::int32_t g = groups - 1; g >= 1; --g) {
      if (linked[std::size_t(g)])
        continue;
      std::int32_t partner = -1;
      double partnerDistance = 0;
      for (std::int32_t h = groups - 1; h >= 0; --h) {
        if (h == g)
          continue;
        const TGeoVertex& a = centroid[std::size_t(g)];
        const TGeoVertex& b = centroid[std::size_t(h)];
        const double d = Distance2(a.fLongitude, a.fLatitude, b.fLongitude, b.fLatitude);
        if (partner < 0 || d < partnerDistance) {
          partner = h;
          partnerDistance = d;
        }
      }
      if (partner < 0)
        continue;
      TOptZipcode* from = nearest(g, centroid[std::size_t(partner)]);
      TOptZipcode* to = nearest(partner, centroid[std::size_t(g)]);
      if (from && to) {
        // The bridge is entered on both sides so that flood fill and growth can cross it in either
        // direction. Nothing here removes it afterwards.
        from->Neighbors().emplace_back(to, 0);
        to->Neighbors().emplace_back(from, 0);
      }
      linked[std::size_t(g)] = linked[std::size_t(partner)] = true;
    }
  }
}

// Cuts the zip codes into two parts whose values match their numbers of territories and recurses
// until one territory is left per part. The list is taken by value because each call reorders and
// shortens its own copy; value must be the sum of the list's values, since the cut is aimed by it.
void TOptFirstPassCluster::SplitCluster(std::vector<TOptZipcode*> zips, const std::vector<TOptTerritory*>& territories,
                                        double value)
{
  const std::size_t n = zips.size(), count = territories.size();
  if (count == 0)
    return;
  if (count == 1) {
    SetOnlyZip(*territories.front(), WeightedCenterZip(zips));
    return;
  }
  if (n <= count) {
    // At most one territory per zip code: distinct centres; the surplus
    // territories stay empty.
    for (std::size_t i = 0; i < count; ++i)
      SetOnlyZip(*territories[i], i < n ? zips[i] : nullptr);
    return;
  }
  // Without a total there is nothing to balance, so centres are spread by list position: 10 zip
  // codes and 3 territories give step 3 and positions 0, 3 and 6. They are distinct because n
  // exceeds count here.
  if (std::fabs(value) <= kZero) {
    const std::size_t step = std::max<std::size_t>(1, n / count);
    for (std::size_t i = 0; i < count; ++i)
      SetOnlyZip(*territories[i], zips[std::min(step * i, n - 1)]);
    return;
  }
  std::vector<TOptZipcode*> byLatitude = zips;
  const double a = OrderByLongitudeFit(zips);
  const double b = OrderByLatitudeFit(byLatitude);
  // The ordering whose fit returned the smaller number is cut; a tie takes the latitude one.
  std::vector<TOptZipcode*>& ordered = a < b ? zips : byLatitude;
  // The first part gets k territories and between k and m zip codes, so each part has at least one
  // zip code per territory. With n = 10 and count = 5, k is 2 and m is 7, which leaves at least 3
  // zip codes for the other 3 territories.
  const std::size_t k = count / 2, m = n - (count - k);
  const double target = value * double(k) / double(count);
  double s = 0;
  std::size_t i = 0;
  for (; i < n; ++i) {
    const double v = ordered[i]->Value();
    // Past the first k, a zip code joins while the sum stays below the target, or if overshooting
    // lands closer than stopping. With target 40 and s = 35, a value of 8 joins (off by 3 instead
    // of 5), but 12 does not (off by 7).
    const bool joins = i < k || (i < m && (target > s + v || std::fabs(target - s) > std::fabs(s + v - target)));
    if (!joins)
      break;
    s += v;
  }
  std::vector<TOptZipcode*> second(ordered.begin() + std::ptrdiff_t(i), ordered.end());
  ordered.resize(i);
  const std::vector<TOptTerritory*> firstTerritories(territories.begin(), territories.begin() + std::ptrdiff_t(k));
  const std::vector<TOptTerritory*> secondTerritories(territories.begin() + std::ptrdiff_t(k), territories.end());
  SplitCluster(std::move(ordered), firstTerritories, s);
  SplitCluster(std::move(second), secondTerritories, value - s);
}

void TOptFirstPassCluster::CalculateProbabilities()
{
  // Index is the position in fColumnSum, which Probability reads back through the zip code.
  for (std::size_t j = 0; j < fZipList.size(); ++j)
    fZipList[j]->SetIndex(std::int32_t(j));
  fColumnSum.assign(fZipList.size(), 0);
  const auto column = [&](std::int32_t j) {
    double sum = 0;
    for (const TOptTerritory* t : fTerritoryList)
      if (t->Center())
        sum += Pull(*fZipList[std::size_t(j)], *t->Center());
    // Each call writes only its own element, so the columns can be computed in parallel.
    fColumnSum[std::size_t(j)] = sum;
  };
  if (fCriteria)
    OptParallelFor(*fCriteria, std::int32_t(fZipList.size()), column);
  else
    for (std::int32_t j = 0; j < std::int32_t(fZipList.size()); ++j)
      column(j);
}

double TOptFirstPassCluster::Probability(const TOptTerritory& t, const TOptZipcode& z) const
{
  // Needs a territory with a centre and current column sums. Centres at distances 1 and 3 pull
  // with 1 and 1/3, a sum of 4/3, so their shares are 0.75 and 0.25.
  return Pull(z, *t.Center()) / fColumnSum[std::size_t(z.Index())];
}

void TOptFirstPassCluster::GrowTerritories()
{
  for (std::size_t j = 0; j < fZipList.size(); ++j) {
    fZipList[j]->SetAssignedTo(-1);
    fZipList[j]->SetIndex(std::int32_t(j));
  }
  for (std::size_t i = 0; i < fTerritoryList.size(); ++i)
    fTerritoryList[i]->SetIndex(std::int32_t(i));
  // Unassigned neighbours of the zip code in this cluster join the
  // territory's queue.
  const auto enqueueNeighbors = [&](TOptTerritory& t, const TOptZipcode& z) {
    for (const TOptNeighbor& link : z.Neighbors()) {
      TOptZipcode* n = link.Zip();
      if (Inside(n) && n->AssignedTo() == -1 && !t.Queue().Contains(n))
        t.Queue().Enqueue(n, Probability(t, *n));
    }
  };
  // Keyed by territory value with the smallest first, so the lightest territory picks next and the
  // totals grow evenly.
  TkvPriorityQueue<TOptTerritory*> territories(qpMinimum, 100);
  for (TOptTerritory* t : fTerritoryList) {
    t->Queue().Clear();
    if (!t->Center())
      continue;
    enqueueNeighbors(*t, *t->Center());
    territories.Enqueue(t, t->Value());
  }
  while (!territories.IsEmpty()) {
    TOptTerritory* t = territories.Dequeue();
    TOptZipcode* next = nullptr;
    while (!t->Queue().IsEmpty()) {
      TOptZipcode* z = t->Queue().Dequeue();
      // A zip code may wait in the queues of several territories; entries that were assigned in
      // the meantime are discarded here.
      if (z->AssignedTo() == -1) {
        next = z;
        break;
      }
    }
    // A territory with no candidate left drops out for good, since its queue is refilled only when
    // it takes a zip code.
    if (!next)
      continue;
    t->AddZip(next);
    enqueueNeighbors(*t, *next);
    // Re-entered with its new value, as the key it was dequeued with no longer holds.
    if (!t->Queue().IsEmpty())
      territories.Enqueue(t, t->Value());
  }
  for (TOptTerritory* t : fTerritoryList)
    t->Queue().Clear();
}

TOptFirstPass::TOptFirstPass(TOptZipcodeList& xZipList, TOptTerritoryList& xTerritoryList, const TIslandList& xIslands,
                             const TOptCriteria& xCriteria, const QString& territoryPlural)
    : fZipList(xZipList), fTerritoryList(xTerritoryList), fIslands(xIslands), fCriteria(xCriteria)
{
  CreateZipClusters(territoryPlural);
}

void TOptFirstPass::CreateZipClusters(const QString& territoryPlural)
{
  // Maps the cluster indexes to 0, 1, 2 ... in order of first appearance, so 7, 3, 7, 5 becomes 0,
  // 1, 0, 2 and can subscript fClusterList below.
  std::unordered_map<std::int32_t, std::int32_t> renumber;
  for (TOptZipcode* z : fZipList) {
    const auto [at, added] = renumber.emplace(z->ClusterIndex(), std::int32_t(renumber.size()));
    z->SetClusterIndex(at->second);
  }
  if (renumber.empty())
    return;
  // A single cluster takes all territories, without looking at island counts.
  if (renumber.size() == 1) {
    auto cluster = std::make_unique<TOptFirstPassCluster>(0, &fCriteria);
    for (TOptZipcode* z : fZipList)
      cluster->AddZip(z);
    for (const auto& t : fTerritoryList)
      cluster->AddTerritory(t.get());
    fClusterList.push_back(std::move(cluster));
    return;
  }
  for (std::int32_t c = 0; c < std::int32_t(renumber.size()); ++c)
    fClusterList.push_back(std::make_unique<TOptFirstPassCluster>(c, &fCriteria));
  double remaining = 0;
  for (TOptZipcode* z : fZipList) {
    fClusterList[std::size_t(z->ClusterIndex())]->AddZip(z);
    remaining += z->Value();
  }
  // Islands come before clusters with index -1, so dedicated counts are served before the rest is
  // shared by value. From here on, a cluster's position in the list need not equal its cluster
  // index.
  std::stable_sort(fClusterList.begin(), fClusterList.end(),
                   [](const auto& a, const auto& b) { return a->IslandIndex() > b->IslandIndex(); });
  fTerritoryStack.clear();
  for (const auto& t : fTerritoryList)
    fTerritoryStack.push_back(t.get());
  for (const auto& cluster : fClusterList) {
    const std::int32_t available = std::int32_t(fTerritoryStack.size());
    std::int32_t take = 0;
    if (cluster->IslandIndex() >= 0) {
      take = fIslands[cluster->IslandIndex()]->FTEs();
      if (take > available)
        throw std::runtime_error("Too many dedicated island " + territoryPlural.toStdString());
    } else if (std::fabs(remaining) > kZero) {
      // The share is taken from what is left, so rounding errors do not pile up: 10 territories
      // for values 50, 30 and 20 give 5, then 5 * 30 / 50 = 3, then the last 2.
      take = std::int32_t(std::nearbyint(double(available) * cluster->TotalValue() / remaining));
    }
    // Negative values could push a share below zero or above the stock.
    take = std::clamp(take, 0, available);
    for (std::int32_t i = 0; i < take; ++i) {
      cluster->AddTerritory(fTerritoryStack.back());
      fTerritoryStack.pop_back();
    }
    remaining -= cluster->TotalValue();
  }
  JoinEmptyClusters();
}

void TOptFirstPass::JoinEmptyClusters()
{
  for (const auto& cluster : fClusterList) {
    // A small cluster's share can round to 0, for example 3 territories at a tenth of the value;
    // clusters without zip codes need no partner.
    if (cluster->FTEs() > 0 || cluster->ZipList().empty())
      continue;
    const TGeoVertex from = cluster->Centroid();
    TOptFirstPassCluster* best = nullptr;
    double bestDistance = 0;
    for (const auto& other : fClusterList) {
      if (other->FTEs() == 0)
        continue;
      const TGeoVertex to = other->Centroid();
      const double d = Distance2(from.fLongitude, from.fLatitude, to.fLongitude, to.fLatitude);
      if (!best || d < bestDistance) {
        best = other.get();
        bestDistance = d;
      }
    }
    // The growth of the joined cluster links the groups.
    if (best)
      cluster->MoveZipsTo(*best);
  }
}

void TOptFirstPass::Execute()
{
  // Clusters can run side by side because each zip code and each territory belongs to one cluster,
  // and Inside keeps linking and growth within it.
  OptParallelFor(fCriteria, std::int32_t(fClusterList.size()),
                 [&](std::int32_t i) { fClusterList[std::size_t(i)]->FindCenters(); });
}
