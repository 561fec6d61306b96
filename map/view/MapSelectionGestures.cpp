// The gesture operations of the map selection: circles, lassos and single
// objects. They only read the model.

#include <algorithm>
#include <cmath>

#include "map/view/MapSelection.h"
#include "map/view/MouseData.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

// Precision of the test whether a lasso already ends on its first point.
constexpr double kLassoClosePrecision = 1e-8;
// The most latitude bands of the lasso's edge index.
constexpr std::size_t kLassoBandsMost = 512;

// The shape's centre passes inside; an object without a shape never does.
template <class Inside> bool CenterInside(const TGeoShape* shape, Inside& inside)
{
  return shape && inside(shape->Center());
}

// Each account located in the zip code, in its order.
template <class Visit> void ForEachAccountIn(const TZipcode& zip, Visit&& visit)
{
  // Entries point to a base type of the accounts; a null pointer or an object of another kind
  // fails the cast and is passed over.
  for (const TZipAccounts::TEntry& entry : zip.Accounts().Entries())
    if (auto* account = dynamic_cast<TAccount*>(entry.fAccount))
      visit(account);
}

// The eligible objects of the list whose shape centre passes inside join
// chosen, in list order; the highlight becomes the merge of their shapes.
template <class T, class Eligible, class Inside>
void ChooseLevel(TMapSelection& selection, const std::vector<T*>& list, TSelectionSet<T>& chosen,
                 Eligible eligible, Inside& inside)
{
  // The shapes stay owned by their objects; only pointers are gathered, so that the merge runs
  // once over the whole choice.
  std::vector<const TGeoShape*> shapes;
  for (T* item : list)
    if (eligible(*item) && CenterInside(item->Shape(), inside)) {
      chosen.Add(item);
      shapes.push_back(item->Shape());
    }
  // Also called with an empty list, so a gesture that chooses nothing does not keep the highlight
  // of the one before.
  selection.SetLevelHighlight(shapes);
}

} // namespace

// --- shared steps --------------------------------------------------------

void TMapSelection::RefillZipAccounts(bool SelectAccounts, bool OnlyVisibleAccounts)
{
  // Emptied before the test, so a caller that wants no accounts ends with an empty list instead of
  // the accounts of the former zip codes.
  fSelectedAccounts.clear();
  if (!SelectAccounts)
    return;
  for (TZipcode* zip : fSelectedZips)
    ForEachAccountIn(*zip, [&](TAccount* account) {
      if (!OnlyVisibleAccounts || IsSegmentVisible(*account))
        fSelectedAccounts.push_back(account);
    });
}

// Turns the clicks into a closed ring and an index of its edges by latitude band, which
// IsPointInLasso reads. The caller must have emptied fMousePoints. Returns false when the closed
// ring has fewer than four points, that is, fewer than three corners.
bool TMapSelection::BuildLasso(const TMouseData& xMouseData)
{
  fBox.Reset();
  for (int i = 0; i < xMouseData.ClickCount(); ++i)
    AddMousePoint(xMouseData.Click(i).Point());
  // Three clicks on a triangle become four points. If the last click already lies on the first,
  // nothing is added, so three such clicks stay three points and give no lasso.
  if (!fMousePoints.empty() && !fMousePoints.back().Equal(fMousePoints.front(), kLassoClosePrecision))
    fMousePoints.push_back(TGeoPoint::Clone(fMousePoints.front()));
  const std::size_t n = fMousePoints.size();
  // Emptied before the early return: without bands IsPointInLasso answers false, so an earlier
  // lasso cannot answer for a failed one.
  fLassoBands.clear();
  if (n < 4)
    return false;
  // About two points for each band: 4 points give 2 bands, 300 give 150, and 2000 would give 1000
  // but stop at 512.
  const std::size_t bands = std::clamp<std::size_t>(n / 2, 1, kLassoBandsMost);
  fLassoSouth = fBox.Minimum().Latitude();
  fLassoBandHeight = fBox.Height() / double(bands);
  // A ring without height gets a single band, for which LassoBand never divides by the height. The
  // size must be set before the loop, because LassoBand reads it.
  fLassoBands.resize(fLassoBandHeight > 0 ? bands : 1);
  // An edge is known by the index of its end point i and starts at the point before it; the edge
  // of point 0 starts at the last point.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double yi = fMousePoints[i].Latitude(), yj = fMousePoints[j].Latitude();
    // The edge goes into every band its latitudes touch. With the south at 10 and bands 2 high, an
    // edge from 11 to 15 is listed in bands 0, 1 and 2.
    for (std::size_t b = LassoBand(std::min(yi, yj)), last = LassoBand(std::max(yi, yj)); b <= last; ++b)
      fLassoBands[b].push_back(std::uint32_t(i));
  }
  return true;
}

std::size_t TMapSelection::LassoBand(double latitude) const
{
  if (fLassoBands.size() <= 1)
    return 0;
  // Monotone in the latitude: an edge whose span holds a latitude is listed
  // in that latitude's band.
  const double band = std::floor((latitude - fLassoSouth) / fLassoBandHeight);
  // The ends are clamped. With four bands from 10 to 18, latitude 13 gives 1.5 and so band 1,
  // while the north edge gives 4 and is moved back to band 3. Values below the south are caught
  // before the conversion to an unsigned number.
  return band <= 0 ? 0 : std::min(fLassoBands.size() - 1, std::size_t(band));
}

// Begins a lasso gesture. Two clicks or fewer count as deselecting: the zip codes, accounts, shape
// and the levels passed in are emptied. With more clicks the selection is left alone here, and the
// result tells whether the ring can be used.
template <class... TSets> bool TMapSelection::StartLasso(const TMouseData& xMouseData, TSets&... levels)
{
  fMousePoints.clear();
  if (xMouseData.ClickCount() <= 2) {
    (levels.Clear(), ...);
    fSelectedAccounts.clear();
    fSelectedZips.Clear();
    fSelectedShape->Clear();
    return false;
  }
  return BuildLasso(xMouseData);
}

// Even-odd test: counts the edges that cross the point's latitude east of it, and an odd count
// means inside. In a square from 0 to 10, the point 5, 5 has the edge at 10 to its east but not
// the one at 0, so one crossing puts it inside.
bool TMapSelection::IsPointInLasso(const TGeoPoint& point) const
{
  if (fLassoBands.empty() || !fBox.PointInBox(point))
    return false;
  const double px = point.Longitude(), py = point.Latitude();
  bool inside = false;
  const std::size_t n = fMousePoints.size();
  // The band of the point's latitude lists every edge that can cross it, so the other edges need
  // no look.
  for (const std::uint32_t i : fLassoBands[LassoBand(py)]) {
    const TGeoPoint& vi = fMousePoints[i];
    const TGeoPoint& vj = fMousePoints[i == 0 ? n - 1 : i - 1];
    const double yi = vi.Latitude(), yj = vj.Latitude();
    // Half-open spans count a corner shared by two rising edges once. A level edge passes neither
    // half, which also keeps the division below from a zero divisor.
    if ((yi <= py && py < yj) || (yj <= py && py < yi)) {
      const double x = (vj.Longitude() - vi.Longitude()) * (py - yi) / (yj - yi) + vi.Longitude();
      if (x > px)
        inside = !inside;
    }
  }
  return inside;
}

// The longitudes of the lasso's box bound the scan. Latitude and outline are not tested here, so
// the visitor must still ask IsPointInLasso.
template <class Visit> void TMapSelection::ScanLassoZips(Visit&& visit) const
{
  const double east = fBox.Maximum().Longitude();
  ScanZips(
      fBox.Minimum().Longitude(), [east](double longitude) { return longitude <= east; }, visit);
}

template <class Visit> void TMapSelection::ScanLassoAccounts(Visit&& visit) const
{
  const double east = fBox.Maximum().Longitude();
  ScanAccounts(
      fBox.Minimum().Longitude(), [east](double longitude) { return longitude <= east; }, visit);
}

// Replaces the chosen territories by those whose shape centre passes, then fills the lower levels
// from them. The zip codes and accounts are emptied before the cascade, or those of the former
// selection would remain among the new ones.
template <class Inside> void TMapSelection::ChooseTerritories(Inside&& inside)
{
  fSelectedTerritories.Clear();
  ChooseLevel(*this, fAlignment->Territory().List(), fSelectedTerritories, &IsEligibleTerritory, inside);
  fSelectedZips.Clear();
  fSelectedAccounts.clear();
  for (TTerritory* territory : fSelectedTerritories)
    CascadeTerritory(*territory);
}

template <class Inside> void TMapSelection::ChooseDistricts(Inside&& inside)
{
  fSelectedDistricts.Clear();
  ChooseLevel(*this, fAlignment->District().List(), fSelectedDistricts, &IsEligibleDistrict, inside);
  fSelectedZips.Clear();
  fSelectedAccounts.clear();
  // The territories follow from the chosen districts, so the former ones must go before the
  // cascade starts.
  fSelectedTerritories.Clear();
  for (TDistrict* district : fSelectedDistricts)
    CascadeDistrict(*district);
}

// Unlike the two levels above, this empties no set itself: both callers run Clear first.
template <class Inside> void TMapSelection::ChooseRegions(Inside&& inside)
{
  ChooseLevel(*this, fAlignment->Region().List(), fSelectedRegions, &IsEligibleRegion, inside);
  for (TRegion* region : fSelectedRegions)
    CascadeRegion(*region);
}

// Adds a territory with all below it and appends its zip code shapes to the caller's list, so that
// several territories can share one highlight. Zip codes that are points or have no shape add
// nothing to the outline.
void TMapSelection::TakeWholeTerritory(TTerritory& territory, std::vector<const TGeoShape*>& shapes)
{
  fSelectedTerritories.Add(&territory);
  CascadeTerritory(territory);
  for (TZipcode* zip : territory.Zipcodes())
    if (zip->Shape() && !zip->IsPoint())
      shapes.push_back(zip->Shape());
}

// --- circles -------------------------------------------------------------

namespace {

// The circle of the selection's gesture points: centre and squared radius.
struct TCircle {
  TGeoPoint fCenter;
  // Kept squared beside the plain radius: the distance test needs no square root per point, while
  // the longitude bounds need the radius itself.
  double fRadius2 = 0;
  double fRadius = 0;

  bool Inside(const TGeoPoint& p) const { return p.Distance2(fCenter) <= fRadius2; }
  double West() const { return fCenter.Longitude() - fRadius; }
  bool EastOk(double longitude) const { return longitude - fCenter.Longitude() < fRadius; }
};

// The circle of the points the gesture left in the selection.
TCircle CircleOf(const TMapSelection& selection)
{
  // SetCirclePoints must have run before this, since the centre is the first gesture point.
  const double r2 = selection.CircleRadius2();
  return TCircle{selection.MousePoints().at(0), r2, std::sqrt(r2)};
}

} // namespace

void TMapSelection::CircleSelectedZips(const TMouseData& xMouseData, bool Filter, bool SelectAccounts,
                                       bool OnlyVisibleAccounts)
{
  // The zip codes found are collected in fNewSelectedZips and taken over by CommitZips. The
  // accounts are refilled after that, because RefillZipAccounts walks the committed zip codes.
  BeginZipStep();
  SetCirclePoints(xMouseData.OriginalClick(), xMouseData.CurrentClick());
  const TCircle circle = CircleOf(*this);
  ScanZips(
      circle.West(), [&circle](double longitude) { return circle.EastOk(longitude); },
      [&](TZipcode* zip) {
        if (IsEligibleZip(*zip) && circle.Inside(zip->Location()) && InZipScope(zip, Filter))
          fNewSelectedZips.Add(zip);
      });
  CommitZips();
  RefillZipAccounts(SelectAccounts, OnlyVisibleAccounts);
}

void TMapSelection::CircleSelectedAccounts(const TMouseData& xMouseData, bool Filter)
{
  fMousePoints.clear();
  // Emptied before the check for accounts, so the gesture also clears the list when the alignment
  // has none.
  fSelectedAccounts.clear();
  if (!Accounts() || Accounts()->Count() == 0)
    return;
  SetCirclePoints(xMouseData.OriginalClick(), xMouseData.CurrentClick());
  const TCircle circle = CircleOf(*this);
  ScanAccounts(
      circle.West(), [&circle](double longitude) { return circle.EastOk(longitude); },
      [&](TAccount* account) {
        if (IsEligibleAccount(*account) && circle.Inside(TGeoPoint(account->Longitude(), account->Latitude())) &&
            InAccountScope(account, Filter))
          fSelectedAccounts.push_back(account);
      });
}

void TMapSelection::CircleSelectTerritories(const TMouseData& xMouseData)
{
  SetCirclePoints(xMouseData.OriginalClick(), xMouseData.CurrentClick());
  const TCircle circle = CircleOf(*this);
  ChooseTerritories([&circle](const TGeoPoint& p) { return circle.Inside(p); });
}

void TMapSelection::CircleSelectDistricts(const TMouseData& xMouseData)
{
  SetCirclePoints(xMouseData.OriginalClick(), xMouseData.CurrentClick());
  const TCircle circle = CircleOf(*this);
  ChooseDistricts([&circle](const TGeoPoint& p) { return circle.Inside(p); });
}

void TMapSelection::CircleSelectRegions(const TMouseData& xMouseData)
{
  // Empties all levels up front, because ChooseRegions does not.
  Clear();
  SetCirclePoints(xMouseData.OriginalClick(), xMouseData.CurrentClick());
  const TCircle circle = CircleOf(*this);
  ChooseRegions([&circle](const TGeoPoint& p) { return circle.Inside(p); });
}

// --- lassos --------------------------------------------------------------

void TMapSelection::PolygonSelectedZips(const TMouseData& xMouseData, bool Filter, bool SelectAccounts,
                                        bool OnlyVisibleAccounts)
{
  BeginZipStep();
  // A lasso that cannot be used ends the step before CommitZips, so no zip codes are committed.
  if (!StartLasso(xMouseData))
    return;
  ScanLassoZips([&](TZipcode* zip) {
    if (IsEligibleZip(*zip) && IsPointInLasso(zip->Location()) && InZipScope(zip, Filter))
      fNewSelectedZips.Add(zip);
  });
  CommitZips();
  RefillZipAccounts(SelectAccounts, OnlyVisibleAccounts);
}

void TMapSelection::PolygonSelectedAccounts(const TMouseData& xMouseData, bool Filter)
{
  fSelectedAccounts.clear();
  fMousePoints.clear();
  if (xMouseData.ClickCount() <= 2 || !Accounts() || Accounts()->Count() == 0)
    return;
  if (!BuildLasso(xMouseData))
    return;
  ScanLassoAccounts([&](TAccount* account) {
    if (IsEligibleAccount(*account) && IsPointInLasso(TGeoPoint(account->Longitude(), account->Latitude())) &&
        InAccountScope(account, Filter))
      fSelectedAccounts.push_back(account);
  });
}

// Takes a territory as soon as one of its zip codes lies in the lasso, whereas
// PolygonSelectTerritories goes by the centre of the territory's shape.
void TMapSelection::PolygonSelectedTerritories(const TMouseData& xMouseData)
{
  BeginZipStep();
  if (!StartLasso(xMouseData))
    return;
  fSelectedTerritories.Clear();
  ScanLassoZips([&](TZipcode* zip) {
    TTerritory* territory = zip->Territory();
    // The set is asked before the lasso, so further zip codes of a territory already taken skip
    // the geometry.
    if (territory && IsEligibleTerritory(*territory) && !fSelectedTerritories.Contains(territory) &&
        IsPointInLasso(zip->Location()))
      fSelectedTerritories.Add(territory);
  });
  // All zip codes of a taken territory join, also those outside the lasso.
  for (TTerritory* territory : fSelectedTerritories)
    for (TZipcode* zip : territory->Zipcodes())
      fNewSelectedZips.Add(zip);
  CommitZips();
  // The accounts of these zip codes come along whether or not their segment is visible.
  RefillZipAccounts(true, false);
}

void TMapSelection::PolygonSelectTerritories(const TMouseData& xMouseData)
{
  if (StartLasso(xMouseData, fSelectedTerritories))
    ChooseTerritories([this](const TGeoPoint& p) { return IsPointInLasso(p); });
}

void TMapSelection::PolygonSelectDistricts(const TMouseData& xMouseData)
{
  // The territories are named too, since a deselecting click must also empty the level below the
  // districts.
  if (StartLasso(xMouseData, fSelectedTerritories, fSelectedDistricts))
    ChooseDistricts([this](const TGeoPoint& p) { return IsPointInLasso(p); });
}

void TMapSelection::PolygonSelectRegions(const TMouseData& xMouseData)
{
  Clear();
  if (StartLasso(xMouseData))
    ChooseRegions([this](const TGeoPoint& p) { return IsPointInLasso(p); });
}

// --- single objects ------------------------------------------------------

void TMapSelection::SelectSingleZip(TZipcode* xZip, bool SelectAccounts)
{
  // Cleared before the null test, so passing null deselects everything.
  Clear();
  if (!xZip)
    return;
  fSelectedZips.Add(xZip);
  if (SelectAccounts)
    ForEachAccountIn(*xZip, [&](TAccount* account) {
      // No parameter governs visibility here: accounts of hidden segments are left out in every
      // case.
      if (IsSegmentVisible(*account))
        fSelectedAccounts.push_back(account);
    });
}

void TMapSelection::SelectSingleTerritory(TTerritory* xTerritory)
{
  Clear();
  std::vector<const TGeoShape*> shapes;
  if (xTerritory)
    TakeWholeTerritory(*xTerritory, shapes);
  // Runs for a null territory as well, with an empty list, so no outline of the former selection
  // remains.
  SetLevelHighlight(shapes);
}

void TMapSelection::SelectSingleDistrict(TDistrict* xDistrict)
{
  Clear();
  // One list for all territories of the district, so the highlight is merged once at the end.
  std::vector<const TGeoShape*> shapes;
  if (xDistrict) {
    fSelectedDistricts.Add(xDistrict);
    for (TTerritory* territory : xDistrict->Territory())
      TakeWholeTerritory(*territory, shapes);
  }
  SetLevelHighlight(shapes);
}

void TMapSelection::SelectSingleRegion(TRegion* xRegion)
{
  Clear();
  std::vector<const TGeoShape*> shapes;
  if (xRegion) {
    fSelectedRegions.Add(xRegion);
    for (TDistrict* district : xRegion->Districts()) {
      // The districts are added here because TakeWholeTerritory works from the territory level
      // down.
      fSelectedDistricts.Add(district);
      for (TTerritory* territory : district->Territory())
        TakeWholeTerritory(*territory, shapes);
    }
  }
  SetLevelHighlight(shapes);
}
