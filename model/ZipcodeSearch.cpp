// The place and code searches of the zip-code set, the selection helpers and
// the point hosts. The spatial searches walk the list sorted by longitude.

#include "model/AlignmentZipcodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "model/RetiredZipcodes.h"

namespace {

double Longitude(const TZipcode* z) { return z->Location().Longitude(); }

}  // namespace

// The last position probed by a binary search for the longitude: at or near
// the first unit whose longitude reaches it. The callers make up for the
// difference.
std::int32_t TAlignmentZipcodes::SearchLongitude(double longitude) const
{
  // For longitudes 10, 20, 30, 40 and a search for 35, the probes are positions 1 and 2, and 2 is
  // returned although the first unit reaching 35 is at 3. An empty list gives 0, which is no valid
  // position, so callers test for emptiness first.
  std::int32_t lo = 0, hi = std::int32_t(fSortedZipList.size()) - 1, mid = std::max(hi, 0) / 2;
  while (lo < hi) {
    mid = (lo + hi) / 2;
    const double x = Longitude(fSortedZipList[std::size_t(mid)]);
    if (x == longitude)
      break;
    if (longitude > x)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return mid;
}

// Tests units outwards from the point's longitude and returns the first that contains it, so where
// units overlap the walk order decides. Longitude only sets the order and never ends the walk: a
// miss costs a test of every unit.
TZipcode* TAlignmentZipcodes::Find(const TGeoPoint& xPoint, double pointZipTolerance) const
{
  const std::int32_t n = std::int32_t(fSortedZipList.size());
  if (n == 0)
    return nullptr;
  const std::int32_t mid = SearchLongitude(xPoint.Longitude());
  const auto test = [&](std::int32_t i) {
    TZipcode* z = fSortedZipList[std::size_t(i)];
    return z->IsPointInZip(xPoint, pointZipTolerance) ? z : nullptr;
  };
  if (TZipcode* z = test(mid))
    return z;
  for (std::int32_t up = mid + 1, down = mid - 1; up < n || down >= 0; ++up, --down) {
    if (up < n)
      if (TZipcode* z = test(up))
        return z;
    if (down >= 0)
      if (TZipcode* z = test(down))
        return z;
  }
  return nullptr;
}

TZipcode* TAlignmentZipcodes::Find(double latitude, double longitude, double pointZipTolerance) const
{
  return Find(TGeoPoint(longitude, latitude), pointZipTolerance);
}

TZipcode* TAlignmentZipcodes::Find(const QString& code, bool includeOldZipcodes)
{
  TZipcode* z = Zipcode(code);
  // A current unit wins over a retired code of the same name.
  if (z || !includeOldZipcodes || !fOldZipcodes)
    return z;
  const TOldZipcode* old = fOldZipcodes->Find(code);
  if (!old)
    return nullptr;
  // The replacement is the unit that now covers the retired code's location.
  z = Find(TGeoPoint(old->Longitude(), old->Latitude()), 0);
  // The first lookup of a retired code records its replacement; later lookups search again but
  // leave that record as it is.
  if (!fRetired.contains(code))
    fRetired.insert(code, z ? z->ID() : QStringLiteral("No Replacement"));
  return z;
}

// Mid, then outwards alternating above and below; the first unit on each side
// is tested whatever its longitude, later ones only within the radius of the
// point's longitude.
void TAlignmentZipcodes::ScanCircle(const TGeoPoint& point, double radius,
                                    const std::function<void(TZipcode*)>& take) const
{
  const std::int32_t n = std::int32_t(fSortedZipList.size());
  if (n == 0)
    return;
  const auto test = [&](TZipcode* z) {
    if (z->InRadius(point, radius))
      take(z);
  };
  const std::int32_t mid = SearchLongitude(point.Longitude());
  test(fSortedZipList[std::size_t(mid)]);
  std::int32_t up = mid + 1, down = mid - 1;
  bool upOn = true, downOn = true;
  // Each side stops on its own. The list is sorted, so once a unit lies too far away in longitude,
  // those beyond it on that side do too. The neighbours of mid are exempt because SearchLongitude
  // can stop one position off.
  while (upOn || downOn) {
    if (upOn) {
      if (up >= n || (up > mid + 1 && std::fabs(Longitude(fSortedZipList[std::size_t(up)]) - point.Longitude()) > radius))
        upOn = false;
      else
        test(fSortedZipList[std::size_t(up++)]);
    }
    if (downOn) {
      if (down < 0 ||
          (down < mid - 1 && std::fabs(Longitude(fSortedZipList[std::size_t(down)]) - point.Longitude()) > radius))
        downOn = false;
      else
        test(fSortedZipList[std::size_t(down--)]);
    }
  }
}

void TAlignmentZipcodes::FindSelected(const TGeoPoint& point, double radius, std::vector<TZipcode*>& result) const
{
  ScanCircle(point, radius, [&](TZipcode* z) { result.push_back(z); });
}

void TAlignmentZipcodes::FindSelected(const TGeoPart& part, std::vector<TZipcode*>& result) const
{
  const std::int32_t n = std::int32_t(fSortedZipList.size());
  if (n == 0 || part.PointCount() < 4)
    return;
  const double east = part.Box().Maximum().Longitude();
  // Starting one position early makes up for a search that stops just past the western edge of the
  // box; the maximum keeps the start inside the list.
  for (std::int32_t i = std::max(SearchLongitude(part.Box().Minimum().Longitude()) - 1, 0); i < n; ++i) {
    TZipcode* z = fSortedZipList[std::size_t(i)];
    if (Longitude(z) > east)
      break;
    if (part.IsPointInPart(z->Location()))
      result.push_back(z);
  }
}

void TAlignmentZipcodes::FindSelected(const TGeoPoint& point, double radius, const TZipcodeSet& exclude,
                                      std::vector<TZipcode*>& result) const
{
  // Only what this call appends is filtered: units the caller already had in the vector stay, even
  // when they are in the excluded set.
  const std::size_t first = result.size();
  FindSelected(point, radius, result);
  result.erase(std::remove_if(result.begin() + std::ptrdiff_t(first), result.end(),
                              [&](const TZipcode* z) { return exclude.Contains(z); }),
               result.end());
}

void TAlignmentZipcodes::FindSelected(const TGeoPoint& point, double radius, TZipcodeSet& result) const
{
  // Adds to what the set already holds; units found again are ignored.
  ScanCircle(point, radius, [&](TZipcode* z) { result.TryAdd(z); });
}

void TAlignmentZipcodes::FindSelected(const TGeoPoint& point, double radius, const TZipcodeSet& exclude,
                                      TZipcodeSet& result) const
{
  ScanCircle(point, radius, [&](TZipcode* z) {
    if (!exclude.Contains(z))
      result.TryAdd(z);
  });
}

// A unit without a territory passes both filters. Without a registered sTerritoryOpen the lock
// filter lets everything through.
bool TAlignmentZipcodes::PassesFilters(const TZipcode* zip, bool onlyUnassigned, bool notLocked)
{
  const TTerritory* t = zip->Territory();
  if (onlyUnassigned && t)
    return false;
  if (notLocked && t && sTerritoryOpen && !sTerritoryOpen(t))
    return false;
  return true;
}

void TAlignmentZipcodes::FindSelected(const TGeoPoint& point, double radius, const TZipcodeSet& scope,
                                      bool onlyUnassigned, bool notLocked, TZipcodeSet& result) const
{
  // The scope must be a different set from the result: clearing would empty it, and an empty scope
  // admits every unit.
  result.Clear();
  const std::int32_t n = std::int32_t(fSortedZipList.size());
  if (n == 0)
    return;
  const auto passes = [&](const TZipcode* z) {
    return PassesFilters(z, onlyUnassigned, notLocked) && (scope.Empty() || scope.Contains(z));
  };
  // The unit under the point joins first, and does so even when InRadius would refuse it, as may
  // happen in a large unit clicked far from its location. It still has to pass the filters and the
  // scope.
  TZipcode* under = Find(point, 0);
  if (under && passes(under))
    result.TryAdd(under);
  const double east = point.Longitude() + radius;
  const std::int32_t start = std::max(SearchLongitude(point.Longitude() - radius) - 1, 0);
  for (std::int32_t i = start; i < n; ++i) {
    TZipcode* z = fSortedZipList[std::size_t(i)];
    // The first two units are not stopped by their longitude, since the start is only approximate;
    // InRadius still decides about them.
    if (i > start + 1 && Longitude(z) > east)
      break;
    if (z != under && passes(z) && z->InRadius(point, radius))
      result.TryAdd(z);
  }
}

void TAlignmentZipcodes::ZipsInShape(const TGeoShape& shape, TZipcodeSet& result) const
{
  result.Clear();
  const std::int32_t n = std::int32_t(fSortedZipList.size());
  if (n == 0)
    return;
  const double east = shape.Box().Maximum().Longitude();
  const std::int32_t start = std::max(SearchLongitude(shape.Box().Minimum().Longitude()) - 1, 0);
  for (std::int32_t i = start; i < n; ++i) {
    TZipcode* z = fSortedZipList[std::size_t(i)];
    if (i > start && Longitude(z) > east)
      break;
    // A unit belongs to the shape when its location does; its own outline plays no part.
    if (shape.IsPointInShape(z->Location()))
      result.TryAdd(z);
  }
}

void TAlignmentZipcodes::KeepHostAndPointTogether(TZipcodeSet& selection)
{
  // Point units follow their host. With host H and its points P and Q, selecting H adds P and Q,
  // while selecting P alone removes P again. Changes are gathered in the two lists and applied
  // after the walk, so that the set does not change while ForEach runs over it. Both lists keep
  // their contents afterwards.
  fAddList.clear();
  fRemoveList.clear();
  QHash<const TZipcode*, bool> adding;
  selection.ForEach([&](TZipcode* z) {
    if (z->IsPoint()) {
      // A point unit without any link has no host and stays as it is.
      if (z->Neighbors().Count() > 0 && !selection.Contains(z->Neighbors()[0]->Zipcode()))
        fRemoveList.push_back(z);
      return;
    }
    // A selected polygon unit brings in the point units it links to; a point linked from several
    // selected units is queued once.
    for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i) {
      TZipcode* p = z->Neighbors()[i]->Zipcode();
      if (p->IsPoint() && !selection.Contains(p) && !adding.contains(p)) {
        adding.insert(p, true);
        fAddList.push_back(p);
      }
    }
  });
  for (TZipcode* z : fRemoveList)
    selection.Remove(z);
  for (TZipcode* z : fAddList)
    selection.TryAdd(z);
}

void TAlignmentZipcodes::CalculatePointHosts()
{
  for (std::size_t k = fZipList.size(); k-- > 0;) {
    TZipcode* p = fZipList[k].get();
    if (!p->IsPoint())
      continue;
    // A point unit with exactly two links loses them on both sides and gets a new host below. The
    // far ends go first, while the point's own list still names them.
    if (p->Neighbors().Count() == 2) {
      for (std::int32_t i = 0; i < 2; ++i)
        p->Neighbors()[i]->Zipcode()->DeleteNeighbor(p);
      p->Neighbors().Clear();
    }
    // Linked point units keep their host.
    if (p->Neighbors().Count() > 0)
      continue;
    TZipcode* host = Find(p->Location(), 0);
    // No unit covers the point: the nearest unit with a polygon becomes its host. The backward
    // walk with a strict comparison picks, among equally near units, the one latest in the list.
    if (!host) {
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t j = fZipList.size(); j-- > 0;) {
        TZipcode* z = fZipList[j].get();
        if (!z->Shape() || z->IsPoint())
          continue;
        const double d = z->Location().Distance2(p->Location());
        if (d < best) {
          best = d;
          host = z;
        }
      }
      if (!host)
        continue;
      // The point moves to a random place in its new host, and the centre of its shape moves along
      // so that the two agree.
      double latitude = 0, longitude = 0;
      host->RandomPoint(latitude, longitude);
      p->Location() = TGeoPoint(longitude, latitude);
      if (p->Shape())
        p->Shape()->EditCenter() = p->Location();
    }
    // The link is made in both directions: KeepHostAndPointTogether reads the host from the
    // point's first link and the points from the host's links.
    p->Neighbors().Add(host, 0, 0);
    if (!host->Neighbors().Contains(p))
      host->Neighbors().Add(p, 0, 0);
    // Drops the cached host, so that the next HostZipcode call asks again.
    p->SetHostZipcode(nullptr);
  }
}

void TAlignmentZipcodes::DeletePointZips()
{
  // Links go first, while the units they lead to still exist. Walking backwards keeps the
  // remaining indexes valid after each Delete.
  for (const auto& z : fZipList)
    for (std::int32_t i = z->Neighbors().Count() - 1; i >= 0; --i)
      if (z->Neighbors()[i]->Zipcode()->IsPoint())
        z->Neighbors().Delete(i);
  for (std::size_t i = fSortedZipList.size(); i-- > 0;)
    if (fSortedZipList[i]->IsPoint())
      fDictionary.remove(fSortedZipList[i]->ID());
  // These lists and the dictionary only borrow units. They must be purged before fZipList, which
  // owns the units and destroys them on erasing; otherwise IsPoint would be called on freed units.
  std::erase_if(fSortedZipList, [](const TZipcode* z) { return z->IsPoint(); });
  std::erase_if(fAddList, [](const TZipcode* z) { return z->IsPoint(); });
  std::erase_if(fRemoveList, [](const TZipcode* z) { return z->IsPoint(); });
  std::erase_if(fZipList, [](const std::unique_ptr<TZipcode>& z) { return z->IsPoint(); });
  // Comes last, when the lists have their final members.
  ReIndex();
}
