/*
 * Splits a territory into connected groups of zip codes and gathers figures for each group. The
 * list's Execute has the territory flood-fill itself, which leaves a group number in each zip
 * code's Tag, then hands every numbered zip code to the Add of its part, sorts the parts by area
 * and numbers them. Names, captions and centres are worked out later from what Add collected.
 * Parts keep plain pointers to zip codes and territories and own neither.
 */
#include "views/TerritoryParts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/DataDefinition.h"
#include "model/Zipcode.h"

namespace {

// A summed area up to this size counts as no area when Center divides by it.
constexpr double kNearZero = 1e-6;
// Up to this many adjacent territories a part searches its list; beyond, a set.
constexpr std::size_t kListedAdjacents = 16;

}  // namespace

TTerritoryPart::TTerritoryPart(TTerritory* territory, const QString& shapeName, const QString& shapePlural,
                               bool useMiles, bool namePart)
    : fUseMiles(useMiles), fShapeName(shapeName), fShapePlural(shapePlural), fNamePart(namePart),
      fTerritory(territory)
{
}

void TTerritoryPart::Add(TZipcode* zip)
{
  // Every added zip code can move the mean, so the cached centre is dropped.
  fCenterValid = false;
  fZipcodes.push_back(zip);
  if (fNamePart) {
    const QString name = zip->Name().trimmed();
    if (!name.isEmpty()) {
      const auto it = fDictIndex.constFind(name);
      if (it == fDictIndex.constEnd()) {
        // The size is read before the append, so it is the position the new entry is about to
        // take.
        fDictIndex.insert(name, fDict.size());
        fDict.emplace_back(name, 1);
      } else {
        ++fDict[it.value()].second;
      }
    }
  }
  fArea += zip->Area();
  ++fZipCount;
  // A zip code without a shape, or one that is only a point, widens the box by its location alone.
  if (zip->Shape() && !zip->IsPoint())
    fBox.Add(zip->Shape()->Box());
  else
    fBox.Add(zip->Location());
  const TNeighborList& links = zip->Neighbors();
  for (std::int32_t i = 0; i < links.Count(); ++i) {
    const TZipcode* n = links.GetNeighbor(i)->Zipcode();
    TTerritory* other = n ? n->Territory() : nullptr;
    if (other && other != fTerritory)
      NoteAdjacent(other);
  }
}

// The list keeps the order of discovery and the set only speeds up the search. With 16 territories
// listed, the next call copies them into the set; from then on the set is not empty, so it is
// filled once and grows together with the list.
void TTerritoryPart::NoteAdjacent(TTerritory* other)
{
  if (fAdjacents.size() < kListedAdjacents) {
    if (std::find(fAdjacents.begin(), fAdjacents.end(), other) != fAdjacents.end())
      return;
  } else {
    if (fAdjacentDict.isEmpty())
      for (const TTerritory* t : fAdjacents)
        fAdjacentDict.insert(t);
    if (fAdjacentDict.contains(other))
      return;
    fAdjacentDict.insert(other);
  }
  fAdjacents.push_back(other);
}

QString TTerritoryPart::Name() const
{
  QString result = QString::number(fIndex + 1);
  if (!fNamePart)
    return result;
  // Only a higher count replaces the best, so on a tie the name met first wins. Blank names were
  // never counted, so a part with no others keeps its number.
  std::int32_t best = 0;
  for (const auto& [name, count] : fDict)
    if (count > best) {
      best = count;
      result = name;
    }
  return result;
}

QString TTerritoryPart::MenuCaption() const
{
  const double area = fUseMiles ? fArea : SquareMilesToSquareKilometers(fArea);
  return Name() + QStringLiteral(": (") + fShapePlural + QStringLiteral(": ") + FormatNumber(fZipCount, 0, true) +
         QStringLiteral(", Area: ") + FormatNumber(area, 1, true) +
         (fUseMiles ? QStringLiteral(" miles²)") : QStringLiteral(" km²)"));
}

const TGeoPoint& TTerritoryPart::Center()
{
  if (fCenterValid)
    return fCenter;
  double latitude = 0, longitude = 0, divisor = 0;
  for (const TZipcode* z : fZipcodes) {
    // Larger zip codes pull the centre: areas 3 and 1 at latitudes 40 and 44 give (120 + 44) / 4 =
    // 41.
    const double a = z->Area();
    latitude += a * z->Location().Latitude();
    longitude += a * z->Location().Longitude();
    divisor += a;
  }
  // Without area to weigh by, the sums restart with a weight of 1 for each zip code.
  if (std::fabs(divisor) <= kNearZero) {
    latitude = longitude = divisor = 0;
    for (const TZipcode* z : fZipcodes) {
      latitude += z->Location().Latitude();
      longitude += z->Location().Longitude();
      divisor += 1;
    }
  }
  if (std::fabs(divisor) <= kNearZero)
    fCenter = TGeoPoint(0, 0);
  else
    fCenter = TGeoPoint(longitude / divisor, latitude / divisor);
  fCenterValid = true;
  return fCenter;
}

void TTerritoryPartsList::Execute(TTerritory* territory, const QString& shapeName, const QString& shapePlural,
                                  bool useMiles, bool namePart)
{
  fItems.clear();
  if (!territory)
    return;
  const std::int32_t count = territory->FloodFill(0, 1, fStack);
  fItems.reserve(std::size_t(count));
  // Slot 0 collects tags outside 1 to count, so the part at n finds its size at n + 1.
  std::vector<std::int32_t> sizes(std::size_t(count) + 1, 0);
  for (const TZipcode* z : territory->Zipcodes()) {
    const std::int32_t tag = z->Tag();
    ++sizes[tag >= 1 && tag <= count ? std::size_t(tag) : 0];
  }
  for (std::int32_t n = 0; n < count; ++n) {
    fItems.push_back(std::make_unique<TTerritoryPart>(territory, shapeName, shapePlural, useMiles, namePart));
    fItems.back()->Reserve(sizes[std::size_t(n) + 1]);
  }
  // Each zip code joins the part of its discovery number.
  for (TZipcode* z : territory->Zipcodes()) {
    const std::int32_t tag = z->Tag();
    if (tag >= 1 && tag <= count)
      fItems[std::size_t(tag - 1)]->Add(z);
  }
  // Sorting must follow the filling, because until then tag - 1 is the part's position. Areas 5,
  // 20, 5 found as 1, 2, 3 end in the order 2, 1, 3 with indexes 0, 1, 2, while the tags stay as
  // they were.
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const auto& a, const auto& b) { return a->Area() > b->Area(); });
  for (std::size_t i = 0; i < fItems.size(); ++i)
    fItems[i]->SetIndex(std::int32_t(i));
}

TTerritoryPart* TTerritoryPartsList::GetPart(std::int32_t index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Argument out of range");
  return fItems[std::size_t(index)].get();
}
