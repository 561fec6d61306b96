#pragma once
#include <QPoint>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "geometry/GeoBox.h"
#include "geometry/GeoPoint.h"
#include "geometry/GeoShape.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "model/ZipcodeSet.h"
#include "support/Colors.h"
#include "support/IdentitySet.h"

class TCustomDistrict;
class TCustomRegion;
class TDistrict;
class TMapZoom;
class TMouseData;
class TRegion;
class TTerritory;

// A set of model objects by identity, in joining order; adding a member
// twice raises std::invalid_argument. Owns nothing.
template <class T> class TSelectionSet : public TIdentitySet<T> {
public:
  void Add(T* item)
  {
    if (!this->TryAdd(item))
      throw std::invalid_argument("Duplicate member in the selection set");
  }
};
using TSelectedTerritories = TSelectionSet<TTerritory>;
using TSelectedDistricts = TSelectionSet<TDistrict>;
using TSelectedRegions = TSelectionSet<TRegion>;
using TSelectedAccountList = std::vector<TAccount*>;
using TScopeAccounts = TSelectionSet<TAccount>;

// The selection of one map view: the zip codes, accounts, territories,
// districts and regions a query gesture chose, the merged outline of what is
// selected (the highlight the view draws in Color), and an optional scope of
// the zip codes and accounts inside one static-layer element to which a
// gesture can be limited. It only reads the alignment. Main thread only.
class TMapSelection {
public:
  static constexpr TColor kDefaultColor = RGBColor(204, 0, 0);

  TMapSelection(TMapZoom* xZoom, TSalesForceAlignment* xAlignment);
  ~TMapSelection();
  TMapSelection(const TMapSelection&) = delete;
  TMapSelection& operator=(const TMapSelection&) = delete;

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  TMapZoom* Zoom() const { return fZoom; }

  TTerritory* ClickTerritory() const { return fClickTerritory; }
  void SetClickTerritory(TTerritory* v) { fClickTerritory = v; }
  TZipcodeSet& NewSelectedZips() { return fNewSelectedZips; }
  const TZipcodeSet& NewSelectedZips() const { return fNewSelectedZips; }
  TZipcodeSet& SelectedZips() { return fSelectedZips; }
  const TZipcodeSet& SelectedZips() const { return fSelectedZips; }
  TSelectedAccountList& SelectedAccounts() { return fSelectedAccounts; }
  const TSelectedAccountList& SelectedAccounts() const { return fSelectedAccounts; }
  TSelectedTerritories& SelectedTerritories() { return fSelectedTerritories; }
  const TSelectedTerritories& SelectedTerritories() const { return fSelectedTerritories; }
  TSelectedDistricts& SelectedDistricts() { return fSelectedDistricts; }
  const TSelectedDistricts& SelectedDistricts() const { return fSelectedDistricts; }
  TSelectedRegions& SelectedRegions() { return fSelectedRegions; }
  const TSelectedRegions& SelectedRegions() const { return fSelectedRegions; }
  TZipcodeSet& ZipsInScope() { return fZipsInScope; }
  const TZipcodeSet& ZipsInScope() const { return fZipsInScope; }
  TColor Color() const { return fColor; }
  void SetColor(TColor v) { fColor = v; }
  // The highlight. A level operation replaces the object: keep no reference
  // across a gesture step.
  TGeoShape& SelectedShape() { return *fSelectedShape; }
  const TGeoShape& SelectedShape() const { return *fSelectedShape; }

  // Both empty the five selection containers, the zip deltas and the parts
  // of the highlight; gesture points, scopes, visible segments,
  // ClickTerritory and Color stay.
  void BeginSelection();
  void Clear();

  // Entry i: whether the layer of segment i is visible.
  // (Any list with Count() and Items(i)->Visible(): the segment layer list.)
  template <class TLayerList> void SetVisibleSegments(const TLayerList& xSegmentLayerList)
  {
    std::vector<bool> visible;
    visible.reserve(std::size_t(xSegmentLayerList.Count()));
    for (int i = 0; i < int(xSegmentLayerList.Count()); ++i)
      visible.push_back(xSegmentLayerList.Items(i)->Visible());
    SetVisibleSegments(visible);
  }
  void SetVisibleSegments(const std::vector<bool>& visible);
  const std::vector<bool>& VisibleSegments() const { return fVisibleSegment; }

  // The zip codes (accounts) whose location lies in the shape.
  void FillZipsInScope(const TGeoShape& xShape);
  void FillAccountsInScope(const TGeoShape& xShape);
  const TScopeAccounts& AccountsInScope() const { return fAccountsInScope; }
  // Empties both scopes.
  void ClearScope()
  {
    fZipsInScope.Clear();
    fAccountsInScope.Clear();
  }

  // --- rules shared by the gesture operations ---------------------------

  // Unassigned, or of a visible territory that is not locked.
  static bool IsEligibleZip(const TZipcode& zip);
  // As a zip code, and its segment visible (an index outside the visible
  // segments raises std::out_of_range).
  bool IsEligibleAccount(const TAccount& account) const;
  static bool IsEligibleTerritory(const TTerritory& territory);
  // Not wholly hidden and not wholly locked.
  static bool IsEligibleDistrict(const TCustomDistrict& district);
  static bool IsEligibleRegion(const TCustomRegion& region);
  // With filter and a non-empty scope of the kind: a member of it.
  bool InZipScope(const TZipcode* zip, bool filter) const
  {
    return !filter || fZipsInScope.Empty() || fZipsInScope.Contains(zip);
  }
  bool InAccountScope(const TAccount* account, bool filter) const
  {
    return !filter || fAccountsInScope.Empty() || fAccountsInScope.Contains(account);
  }

  // The gesture in map degrees: for a circle the press point, then the
  // current point; for a lasso its points closed by a copy of the first.
  const std::vector<TGeoPoint>& MousePoints() const { return fMousePoints; }
  const TGeoBox& Box() const { return fBox; }
  void ClearMousePoints();
  // A pixel of the map turned into degrees and appended to the points and
  // the box.
  void AddMousePoint(const QPoint& pixel);
  void AddMousePoint(const TGeoPoint& point);
  // The circle of a gesture: press point (the centre) and current point.
  void SetCirclePoints(const QPoint& press, const QPoint& current);
  // Squared radius of the circle points in map degrees; 0 without both.
  double CircleRadius2() const;

  // The longitude window scan over the zip index sorted by longitude: from
  // just west of the west longitude, the first item always, each next one
  // while east(longitude) holds. Visits nothing without zip codes.
  template <class East, class Visit> void ScanZips(double west, East&& east, Visit&& visit) const;
  // The same over the account index sorted by longitude.
  template <class East, class Visit> void ScanAccounts(double west, East&& east, Visit&& visit) const;
  std::int32_t ZipScanStart(double west) const;
  std::int32_t AccountScanStart(double west) const;

  // Zip commit: a zip-level step begins by emptying the deltas, gathers its
  // choice in NewSelectedZips and then commits it: the leavers' shapes are
  // taken out of the highlight, the newcomers' merged in, and SelectedZips
  // takes the members of NewSelectedZips. Point zip codes add no shape.
  void BeginZipStep();
  void CommitZips();
  const std::vector<TZipcode*>& NewUnselectedZips() const { return fNewUnselectedZips; }

  // Level highlight: the highlight becomes the merge of the shapes with at
  // least one part (an empty shape when none has).
  void SetLevelHighlight(const std::vector<const TGeoShape*>& shapes);
  // The members of a chosen object join the selection: a region's districts
  // that are not wholly hidden, a district's visible territories, and every
  // zip code and account of a territory.
  void CascadeRegion(TRegion& region);
  void CascadeDistrict(TDistrict& district);
  void CascadeTerritory(TTerritory& territory);

  // --- circle gestures: the press point is the centre, the current point
  // lies on the rim; the boundary counts. Filter limits a step to the scope
  // of its kind when that scope is not empty.
  void CircleSelectedZips(const TMouseData& xMouseData, bool Filter, bool SelectAccounts, bool OnlyVisibleAccounts);
  void CircleSelectedAccounts(const TMouseData& xMouseData, bool Filter);
  void CircleSelectTerritories(const TMouseData& xMouseData);
  void CircleSelectDistricts(const TMouseData& xMouseData);
  void CircleSelectRegions(const TMouseData& xMouseData);

  // --- lasso gestures: the gesture's points closed back to the first, the
  // even-odd rule inside. A gesture of two points or fewer empties what its
  // level selects; an outline of fewer than four points keeps the rest.
  void PolygonSelectedZips(const TMouseData& xMouseData, bool Filter, bool SelectAccounts, bool OnlyVisibleAccounts);
  void PolygonSelectedAccounts(const TMouseData& xMouseData, bool Filter);
  // Every eligible territory with a zip code inside, with all its zip codes.
  void PolygonSelectedTerritories(const TMouseData& xMouseData);
  void PolygonSelectTerritories(const TMouseData& xMouseData);
  void PolygonSelectDistricts(const TMouseData& xMouseData);
  void PolygonSelectRegions(const TMouseData& xMouseData);

  // --- one object and all its members, whatever their lock, visibility or
  // scope; the highlight is the merge of the member zip codes' shapes.
  // A single zip code brings its accounts of visible segments when asked,
  // and leaves the highlight without parts.
  void SelectSingleZip(TZipcode* xZip, bool SelectAccounts);
  void SelectSingleTerritory(TTerritory* xTerritory);
  void SelectSingleDistrict(TDistrict* xDistrict);
  void SelectSingleRegion(TRegion* xRegion);

private:
  // Whether the account's segment is visible (std::out_of_range outside the
  // visible segments).
  bool IsSegmentVisible(const TAccount& account) const;
  // The selected zip codes' accounts, of visible segments only when asked.
  void RefillZipAccounts(bool SelectAccounts, bool OnlyVisibleAccounts);
  // The gesture's points into degrees, closed by a copy of the first point
  // unless the last equals it; false when the outline has fewer than four.
  bool BuildLasso(const TMouseData& xMouseData);
  // A lasso step's start: the points emptied; a short gesture empties the
  // zip codes, the accounts, the highlight's parts and the given level sets
  // and stops the step, as does an outline of fewer than four points.
  template <class... TSets> bool StartLasso(const TMouseData& xMouseData, TSets&... levels);
  // Even-odd test against the closed outline; the box first.
  bool IsPointInLasso(const TGeoPoint& point) const;
  // The band of the outline's box that holds a latitude.
  std::size_t LassoBand(double latitude) const;
  // The zip codes (accounts) of the outline's box, its east edge included.
  template <class Visit> void ScanLassoZips(Visit&& visit) const;
  template <class Visit> void ScanLassoAccounts(Visit&& visit) const;
  // The eligible territories (districts, regions) whose shape centre passes
  // inside, in list order, with the level highlight and the cascade.
  template <class Inside> void ChooseTerritories(Inside&& inside);
  template <class Inside> void ChooseDistricts(Inside&& inside);
  template <class Inside> void ChooseRegions(Inside&& inside);
  // A territory with all its zip codes and accounts; its zip codes' shapes
  // (point zip codes have none) join shapes.
  void TakeWholeTerritory(TTerritory& territory, std::vector<const TGeoShape*>& shapes);

  TAlignmentZipcodes* Zipcodes() const { return fAlignment ? &fAlignment->Zipcode() : nullptr; }
  TAlignmentAccounts* Accounts() const { return fAlignment ? &fAlignment->Account() : nullptr; }

  std::vector<TGeoPoint> fMousePoints;
  TSelectedAccountList fSelectedAccounts;
  TZipcodeSet fSelectedZips;
  TSelectedTerritories fSelectedTerritories;
  TSelectedDistricts fSelectedDistricts;
  TSelectedRegions fSelectedRegions;
  std::unique_ptr<TGeoShape> fSelectedShape;
  TGeoShapeList fNewSelectedShapes;
  TGeoShapeList fNewUnselectedShapes;
  TZipcodeSet fNewSelectedZips;
  std::vector<TZipcode*> fNewUnselectedZips;
  TGeoShapeList fShapeList;
  TSalesForceAlignment* fAlignment = nullptr;
  TMapZoom* fZoom = nullptr;
  TGeoBox fBox;
  TZipcodeSet fZipsInScope;
  TScopeAccounts fAccountsInScope;
  std::vector<bool> fVisibleSegment;
  TTerritory* fClickTerritory = nullptr;
  TColor fColor = kDefaultColor;
  // The closed outline's edges by latitude band of its box: edge i (from
  // point i - 1, the first from the last) is listed in every band its
  // latitude span meets, so the lasso test looks only at the edges that can
  // cross a point's latitude.
  std::vector<std::vector<std::uint32_t>> fLassoBands;
  double fLassoSouth = 0;
  double fLassoBandHeight = 0;
};

template <class East, class Visit> void TMapSelection::ScanZips(double west, East&& east, Visit&& visit) const
{
  const TAlignmentZipcodes* zips = Zipcodes();
  if (!zips)
    return;
  const std::vector<TZipcode*>& sorted = zips->SortedZipList();
  const std::size_t count = sorted.size();
  if (count == 0)
    return;
  for (std::size_t i = std::size_t(ZipScanStart(west));;) {
    visit(sorted[i]);
    if (++i >= count || !east(sorted[i]->Location().Longitude()))
      break;
  }
}

template <class East, class Visit> void TMapSelection::ScanAccounts(double west, East&& east, Visit&& visit) const
{
  TAlignmentAccounts* accounts = Accounts();
  if (!accounts)
    return;
  const std::int32_t count = accounts->Count();
  if (count == 0)
    return;
  for (std::int32_t i = AccountScanStart(west);;) {
    visit(accounts->GetSortedAccount(i));
    if (++i >= count || !east(accounts->GetSortedAccount(i)->Longitude()))
      break;
  }
}
