/*
 * Keeps the state of one map selection and the steps that the gesture operations share. A zip step
 * runs from BeginZipStep through filling fNewSelectedZips to CommitZips, which compares that set
 * with fSelectedZips and updates the highlight by the difference. Level operations instead rebuild
 * the highlight through SetLevelHighlight and let the cascades add members downwards, from region
 * to district to territory to zip codes and accounts. Gesture points are held in degrees, and the
 * scan starts rely on both indexes being sorted by longitude.
 */
#include "map/view/MapSelection.h"

#include <algorithm>
#include <string>

#include "map/zoom/MapZoom.h"
#include "model/CustomDistrict.h"
#include "model/CustomRegion.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/Territory.h"

// The shape exists from the start because SelectedShape() and BeginSelection dereference it
// unchecked. A null alignment just makes the scans find nothing, but adding a pixel point needs
// the zoom.
TMapSelection::TMapSelection(TMapZoom* xZoom, TSalesForceAlignment* xAlignment)
    : fSelectedShape(std::make_unique<TGeoShape>()), fAlignment(xAlignment), fZoom(xZoom)
{
}

TMapSelection::~TMapSelection() = default;

void TMapSelection::BeginSelection()
{
  fSelectedZips.Clear();
  fSelectedAccounts.clear();
  fSelectedTerritories.Clear();
  fSelectedDistricts.Clear();
  fSelectedRegions.Clear();
  fNewSelectedZips.Clear();
  fNewUnselectedZips.clear();
  fSelectedShape->Clear();
  fNewSelectedShapes.Clear();
  fNewUnselectedShapes.Clear();
}

void TMapSelection::Clear() { BeginSelection(); }

void TMapSelection::SetVisibleSegments(const std::vector<bool>& visible) { fVisibleSegment = visible; }

void TMapSelection::FillZipsInScope(const TGeoShape& xShape)
{
  // Emptied before the early return, so no old scope survives. An empty scope limits nothing:
  // InZipScope then accepts every zip code.
  fZipsInScope.Clear();
  const TAlignmentZipcodes* zips = Zipcodes();
  if (!zips || zips->Count() == 0)
    return;
  const double east = xShape.Box().Maximum().Longitude();
  // The scan only narrows by longitude and may visit an item west of the box, so the point test
  // alone decides membership.
  ScanZips(
      xShape.Box().Minimum().Longitude(), [east](double longitude) { return longitude <= east; },
      [&](TZipcode* zip) {
        if (xShape.IsPointInShape(zip->Location()))
          fZipsInScope.Add(zip);
      });
}

void TMapSelection::FillAccountsInScope(const TGeoShape& xShape)
{
  fAccountsInScope.Clear();
  const TAlignmentAccounts* accounts = Accounts();
  if (!accounts || accounts->Count() == 0)
    return;
  const double east = xShape.Box().Maximum().Longitude();
  ScanAccounts(
      xShape.Box().Minimum().Longitude(), [east](double longitude) { return longitude <= east; },
      [&](TAccount* account) {
        if (xShape.IsPointInShape(account->Latitude(), account->Longitude()))
          fAccountsInScope.Add(account);
      });
}

bool TMapSelection::IsEligibleZip(const TZipcode& zip)
{
  const TTerritory* territory = zip.Territory();
  return !territory || (!territory->Locked() && territory->Visible());
}

bool TMapSelection::IsEligibleAccount(const TAccount& account) const
{
  const TTerritory* territory = account.Territory();
  if (territory && (territory->Locked() || !territory->Visible()))
    return false;
  // Tested last: an account its territory already rules out never reaches the index check that can
  // throw.
  return IsSegmentVisible(account);
}

bool TMapSelection::IsSegmentVisible(const TAccount& account) const
{
  const std::int32_t segment = account.SegmentIndex();
  // Until SetVisibleSegments has run the list is empty, so every index raises.
  if (segment < 0 || std::size_t(segment) >= fVisibleSegment.size())
    throw std::out_of_range("Segment index " + std::to_string(segment) + " out of range (" +
                            std::to_string(fVisibleSegment.size()) + " visible-segment entries)");
  return fVisibleSegment[std::size_t(segment)];
}

bool TMapSelection::IsEligibleTerritory(const TTerritory& territory)
{
  return territory.Visible() && !territory.Locked();
}

bool TMapSelection::IsEligibleDistrict(const TCustomDistrict& district)
{
  return district.Visible() != mltNone && district.Locked() != mltAll;
}

bool TMapSelection::IsEligibleRegion(const TCustomRegion& region)
{
  return region.Visible() != mltNone && region.Locked() != mltAll;
}

// Points and box are emptied together, since the box must bound just the current points.
void TMapSelection::ClearMousePoints()
{
  fMousePoints.clear();
  fBox.Reset();
}

void TMapSelection::AddMousePoint(const TGeoPoint& point)
{
  fMousePoints.push_back(point);
  fBox.Add(point);
}

void TMapSelection::AddMousePoint(const QPoint& pixel)
{
  AddMousePoint(TGeoPoint(fZoom->CalcLongitude(pixel.x()), fZoom->CalcLatitude(pixel.y())));
}

void TMapSelection::SetCirclePoints(const QPoint& press, const QPoint& current)
{
  ClearMousePoints();
  AddMousePoint(press);
  AddMousePoint(current);
}

// Measured in plain degrees, with no correction for latitude: points at 40, -90 and 43, -86 give 9
// + 16 = 25. Compare it with squared distances.
double TMapSelection::CircleRadius2() const
{
  if (fMousePoints.size() < 2)
    return 0;
  const TGeoPoint& p0 = fMousePoints[0];
  const TGeoPoint& p1 = fMousePoints[1];
  const double dy = p0.Latitude() - p1.Latitude(), dx = p0.Longitude() - p1.Longitude();
  return dy * dy + dx * dx;
}

std::int32_t TMapSelection::ZipScanStart(double west) const
{
  const TAlignmentZipcodes* zips = Zipcodes();
  if (!zips)
    return 0;
  // The first item at or east of the west edge, then one before it: a run of
  // equal longitudes is never skipped.
  const std::vector<TZipcode*>& sorted = zips->SortedZipList();
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), west, [](const TZipcode* z, double w) {
    return z->Location().Longitude() < w;
  });
  // With longitudes -90, -88, -88, -85 and west -88 the search finds index 1 and the scan starts
  // at 0. If all lie west, it starts at the last item, so the index is valid for any non-empty
  // list, as ScanZips needs for its unchecked first visit.
  return std::max<std::int32_t>(std::int32_t(it - sorted.begin()) - 1, 0);
}

std::int32_t TMapSelection::AccountScanStart(double west) const
{
  TAlignmentAccounts* accounts = Accounts();
  if (!accounts)
    return 0;
  std::int32_t lo = 0, hi = accounts->Count();
  // Items below lo lie west of the edge, items from hi on do not; the loop ends where the two
  // meet.
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (accounts->GetSortedAccount(mid)->Longitude() < west)
      lo = mid + 1;
    else
      hi = mid;
  }
  return std::max<std::int32_t>(lo - 1, 0);
}

// Leaves fSelectedZips alone, because CommitZips needs it as the previous state.
void TMapSelection::BeginZipStep()
{
  fNewSelectedZips.Clear();
  fNewUnselectedZips.clear();
  fNewSelectedShapes.Clear();
  fNewUnselectedShapes.Clear();
}

// With A and B selected and B and C chosen, A is taken out of the highlight, C is merged in and
// B's shape is not touched. The highlight must therefore match fSelectedZips beforehand, and the
// deltas must start empty or old shapes would be applied again.
void TMapSelection::CommitZips()
{
  for (TZipcode* zip : fSelectedZips)
    if (!fNewSelectedZips.Contains(zip)) {
      // Point zip codes are recorded as leavers too, though they have no part in the highlight to
      // remove.
      fNewUnselectedZips.push_back(zip);
      if (zip->Shape() && !zip->IsPoint())
        fNewUnselectedShapes.Add(zip->Shape());
    }
  for (TZipcode* zip : fNewSelectedZips)
    if (zip->Shape() && !zip->IsPoint() && !fSelectedZips.Contains(zip))
      fNewSelectedShapes.Add(zip->Shape());
  if (fNewUnselectedShapes.Count() > 0) {
    const std::unique_ptr<TGeoShape> leavers = TGeoShape::Merge(fNewUnselectedShapes, false);
    fSelectedShape->DeMerge(*leavers);
  }
  if (fNewSelectedShapes.Count() > 0) {
    const std::unique_ptr<TGeoShape> newcomers = TGeoShape::Merge(fNewSelectedShapes, false);
    fSelectedShape->MergeShape(*newcomers);
  }
  // Replaced only now, as both loops above compare against the old members.
  fSelectedZips.Clear();
  fSelectedZips.Reserve(fNewSelectedZips.Count());
  for (TZipcode* zip : fNewSelectedZips)
    fSelectedZips.Add(zip);
}

void TMapSelection::SetLevelHighlight(const std::vector<const TGeoShape*>& shapes)
{
  fSelectedShape.reset();
  fShapeList.Clear();
  for (const TGeoShape* shape : shapes)
    if (shape && shape->Count() > 0)
      fShapeList.Add(shape);
  // Falls back to an empty shape so that the pointer is never left null here.
  fSelectedShape = fShapeList.Count() > 0 ? TGeoShape::Merge(fShapeList, false) : std::make_unique<TGeoShape>();
}

// Adds the districts but not the region itself, and ignores locks. A district already selected
// makes Add raise std::invalid_argument, so cascade into emptied sets.
void TMapSelection::CascadeRegion(TRegion& region)
{
  for (TDistrict* district : region.Districts())
    if (district->Visible() != mltNone) {
      fSelectedDistricts.Add(district);
      CascadeDistrict(*district);
    }
}

void TMapSelection::CascadeDistrict(TDistrict& district)
{
  for (TTerritory* territory : district.Territory())
    if (territory->Visible()) {
      fSelectedTerritories.Add(territory);
      CascadeTerritory(*territory);
    }
}

void TMapSelection::CascadeTerritory(TTerritory& territory)
{
  for (TZipcode* zip : territory.Zipcodes())
    fSelectedZips.Add(zip);
  // This list is a plain vector with no duplicate check, so a territory should be cascaded only
  // once per selection.
  for (TAccount* account : territory.Accounts())
    fSelectedAccounts.push_back(account);
}
