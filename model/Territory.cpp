/*
 * Moves zip codes and accounts between territories and keeps what depends on them in step. A move
 * subtracts the member's values from the old territory, takes it off that list, adds it here and
 * then resets its back pointer. Sets of zip codes are first split by source territory, so that the
 * outline on both sides can be patched with one merged shape. Totals and segment counts change at
 * once, while the centre, hull and contiguity results are only marked invalid. In update mode the
 * outline is left alone, and CreateShape rebuilds it when the mode ends.
 */
#include "model/Territory.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "model/Account.h"
#include "model/AlignmentZipcodes.h"
#include "model/CustomDistrict.h"
#include "model/CustomRegion.h"
#include "model/ManagementLevel.h"
#include "model/Zipcode.h"

namespace {

[[noreturn]] void DuplicatesNotAllowed() { throw std::invalid_argument("Duplicates not allowed"); }

void CheckSegment(const std::vector<std::int32_t>& counts, std::int32_t index)
{
  if (index < 0 || std::size_t(index) >= counts.size())
    throw std::out_of_range("Argument out of range: segment index " + std::to_string(index) + " of " +
                            std::to_string(counts.size()));
}

// Swaps one member's old contribution for its new one without summing the column again: a total of
// 100 with a change from 10 to 15 becomes 105. A null territory or a column beyond its totals is
// ignored here, because GetData would throw for such a column.
void ApplyDataChange(TTerritory* t, std::int32_t column, double oldValue, double newValue)
{
  if (t && column >= 0 && column < t->DataCount())
    t->SetData(column, t->GetData(column) - oldValue + newValue);
}

// A zip code's or an account's later value changes reach its territory, and
// the zip-code searches ask whether a territory is open.
const bool kTerritoryHooks = [] {
  // The constant exists for its initialiser, which registers these callbacks during static
  // initialisation. Without them, a value edited after assignment would leave the territory's
  // total stale, and a later subtraction would take out a different amount than was added.
  TZipcode::SetTerritoryDataChange(&ApplyDataChange);
  TAccountTerritoryLinks links;
  links.fDataChange = &ApplyDataChange;
  // The segment is range-checked by the getter before anything is written, so a bad index throws
  // and leaves the count as it was.
  links.fSegmentCount = [](TTerritory* t, std::int32_t segment, std::int32_t delta) {
    t->SetSegmentCount(segment, t->GetSegmentCount(segment) + delta);
  };
  links.fContains = [](const TTerritory* t, const TAccount* a) {
    return t->Accounts().Contains(a);
  };
  links.fUnassign = [](TTerritory* t, TAccount* a) { t->UnassignAccounts(a); };
  TAccount::SetTerritoryLinks(links);
  TAlignmentZipcodes::SetTerritoryOpen([](const TTerritory* t) { return !t->Locked() && t->Visible(); });
  return true;
}();

// The accounts hosted by a zip code that belong to the territory.
std::vector<TAccount*> FollowingAccounts(const TZipcode* zip, const TTerritory* territory)
{
  // The result is a separate list, so callers can reassign the accounts while walking it. A null
  // territory matches unassigned accounts, so these follow an unassigned zip code when it is
  // assigned. Accounts held by some third territory stay there.
  std::vector<TAccount*> result;
  for (const TZipAccounts::TEntry& e : zip->Accounts().Entries()) {
    auto* a = dynamic_cast<TAccount*>(e.fAccount);
    if (a && a->Territory() == territory)
      result.push_back(a);
  }
  return result;
}

}  // namespace

namespace {

// True for at most one member, or when every member has the territory of the
// first one (in set order) that has one.
template <class TSet> bool AllSame(const TSet& set)
{
  if (set.Count() <= 1)
    return true;
  TTerritory* first = nullptr;
  for (auto* member : set)
    if (member->Territory()) {
      first = member->Territory();
      break;
    }
  if (!first)
    return true;
  // Starts again from the beginning, so that an unassigned member ahead of the first assigned one
  // is noticed: {none, A} gives false.
  for (auto* member : set)
    if (member->Territory() != first)
      return false;
  return true;
}

}  // namespace

bool TTerritoryZips::AllSameTerritory() const { return AllSame(*this); }

bool TTerritoryAccounts::AllSameTerritory() const { return AllSame(*this); }

double TDictTerritoryValue::Value(const TTerritory* t) const
{
  const auto it = fIndex.constFind(t);
  return it == fIndex.constEnd() ? 0 : fList[it.value()].second;
}

void TDictTerritoryValue::Add(TTerritory* t, double amount)
{
  const auto it = fIndex.constFind(t);
  if (it == fIndex.constEnd()) {
    // The size is read before the append, so it is the position the new entry is about to take.
    // Positions stay valid because entries are never removed singly; Clear empties the list and
    // the index together.
    fIndex.insert(t, fList.size());
    fList.emplace_back(t, amount);
  } else {
    fList[it.value()].second += amount;
  }
}

void TDictTerritoryValue::SetValue(TTerritory* t, double value)
{
  const auto it = fIndex.constFind(t);
  if (it == fIndex.constEnd()) {
    fIndex.insert(t, fList.size());
    fList.emplace_back(t, value);
  } else {
    fList[it.value()].second = value;
  }
}

void TDictTerritoryValue::Clear()
{
  fList.clear();
  fIndex.clear();
}

TTerritory::TTerritory(const QString& xID, std::int32_t xDataCount, std::int32_t segmentCount)
    : fName(xID),
      fData(std::size_t(std::max(0, xDataCount)), 0.0),
      fID(xID),
      fShape(std::make_unique<TGeoShape>()),
      fSegmentCount(std::size_t(std::max(0, segmentCount)), 0),
      fConvexHull(std::make_unique<TGeoPart>())
{
}

TTerritory::~TTerritory() = default;

void TTerritory::SetColor(TColor value)
{
  if (value == fColor)
    return;
  fColor = value;
  // This replaces a text colour set through SetTextColor. Setting the same fill colour again
  // returns earlier and keeps it.
  fTextColor = TextColorForFill(value);
  SetDirty(true);
}

void TTerritory::SetDistrict(TCustomDistrict* value)
{
  if (value == fDistrict)
    return;
  // The pointer changes before either district is told, so District() already gives the new value
  // during both calls.
  TCustomDistrict* old = fDistrict;
  fDistrict = value;
  if (old)
    old->TerritoryLeft(*this);
  if (value)
    value->TerritoryJoined(*this);
}

void TTerritory::SetUpdating(bool value)
{
  if (value == fUpdating)
    return;
  fUpdating = value;
  if (value) {
    // Being dirty from the start makes the exit below rebuild the shape even if no zip code moved,
    // unless the flag is cleared in between.
    SetDirty(true);
    return;
  }
  if (Dirty()) {
    CreateShape();
    if (fDistrict)
      fDistrict->SetDirtyShape(true);
  }
}

void TTerritory::SetVisible(bool value)
{
  fVisible = value;
  SetDirty(true);
}

void TTerritory::SetDataCount(std::int32_t n) { fData.resize(std::size_t(std::max(0, n)), 0.0); }

double TTerritory::GetData(std::int32_t xIndex) const
{
  if (xIndex < 0 || std::size_t(xIndex) >= fData.size())
    throw std::out_of_range("Argument out of range: data column " + std::to_string(xIndex) + " of " +
                            std::to_string(fData.size()));
  return fData[std::size_t(xIndex)];
}

void TTerritory::SetData(std::int32_t xIndex, double value)
{
  // GetData also serves as the range check for the write.
  if (GetData(xIndex) != value)
    fData[std::size_t(xIndex)] = value;
}

void TTerritory::SetSegmentCountLength(std::int32_t n) { fSegmentCount.resize(std::size_t(std::max(0, n)), 0); }

std::int32_t TTerritory::GetSegmentCount(std::int32_t xIndex) const
{
  CheckSegment(fSegmentCount, xIndex);
  return fSegmentCount[std::size_t(xIndex)];
}

void TTerritory::SetSegmentCount(std::int32_t xIndex, std::int32_t value)
{
  CheckSegment(fSegmentCount, xIndex);
  fSegmentCount[std::size_t(xIndex)] = value;
}

void TTerritory::SetCenterType(TCenterType value)
{
  if (value == fCenterType)
    return;
  fCenterType = value;
  InvalidateCenter();
}

void TTerritory::SetCenterIndex(std::int32_t value)
{
  if (value == fCenterIndex)
    return;
  fCenterIndex = value;
  InvalidateCenter();
}

void TTerritory::SetCenterLargestArea(bool value)
{
  if (value == fCenterLargestArea)
    return;
  fCenterLargestArea = value;
  InvalidateCenter();
}

// --- set maintenance ---------------------------------------------------------

void TTerritory::ZipcodesNotify()
{
  // These results depend on which zip codes belong here, so a change of membership drops them all.
  // The district's centre goes too, but its shape is marked separately by the assign and unassign
  // methods.
  fContiguousCalculated = false;
  fConvexHullValid = false;
  fPartsCount = -1;
  InvalidateCenter();
  if (fDistrict)
    fDistrict->InvalidateCenter();
}

// Accounts have no part in contiguity, hull or parts, so those caches survive. The centre does
// not, since it can be computed from account locations.
void TTerritory::AccountsNotify() { InvalidateCenter(); }

void TTerritory::AddZip(TZipcode* zip)
{
  if (!fZipcodeList.TryAdd(zip))
    DuplicatesNotAllowed();
  ZipcodesNotify();
}

void TTerritory::RemoveZip(TZipcode* zip)
{
  if (fZipcodeList.Remove(zip))
    ZipcodesNotify();
}

// The sign is +1 on joining and -1 on leaving. Leaving subtracts the zip code's current values,
// which matches the total because edits made in between arrive through ApplyDataChange.
void TTerritory::AddZipValues(const TZipcode* zip, double sign)
{
  for (std::size_t i = 0; i < fData.size(); ++i) {
    const double v = zip->GetNumbericData(std::int32_t(i));
    if (v != 0)
      fData[i] += sign * v;
  }
}

void TTerritory::AddAccountValues(const TAccount* account, double sign)
{
  for (std::size_t i = 0; i < fData.size(); ++i) {
    const double v = account->GetData(std::int32_t(i));
    if (v != 0)
      fData[i] += sign * v;
  }
}

void TTerritory::DistrictMarks(TTerritory* oldTerritory)
{
  TCustomDistrict* from = oldTerritory->fDistrict;
  TCustomDistrict* to = fDistrict;
  // A move inside one district leaves that district's outline as it was, so nothing is marked.
  if (from == to)
    return;
  if (from)
    from->SetDirtyShape(true);
  if (to)
    to->SetDirtyShape(true);
  // The region's outline does not change when a zip code passes between two of its districts.
  // Clearing its mark comes last, so that it holds even if marking a district also marks the
  // region.
  if (from && to && from->Region() && from->Region() == to->Region())
    from->Region()->SetDirtyShape(false);
}

// --- assignments -------------------------------------------------------------

void TTerritory::AssignZips(const TTerritoryZips& xZips, bool includeAccounts)
{
  if (xZips.Empty())
    return;
  if (!xZips.AllSameTerritory()) {
    TTerritory* first = nullptr;
    for (TZipcode* z : xZips)
      if (z->Territory()) {
        first = z->Territory();
        break;
      }
    // AssignFrom handles one source only, so the set is split and each half goes through this
    // method again. With z1 and z4 from A, z2 from B and z3 unassigned, the first half is {z1, z4}
    // and the rest {z2, z3}, which splits once more. The recursion ends because the rest no longer
    // holds the first source. Zip codes already here are dropped, and an empty half returns at
    // once.
    TTerritoryZips ofFirst, others;
    for (TZipcode* z : xZips) {
      if (z->Territory() == this)
        continue;
      (z->Territory() == first ? ofFirst : others).TryAdd(z);
    }
    AssignZips(ofFirst, includeAccounts);
    AssignZips(others, includeAccounts);
    return;
  }
  AssignFrom(xZips, includeAccounts);
}

// Needs a non-empty set whose members share one territory or are all unassigned, because the
// source is read from the front member alone.
void TTerritory::AssignFrom(const TTerritoryZips& xZips, bool includeAccounts)
{
  InvalidateCenter();
  // A snapshot: the set may be the old territory's or this one's own.
  const std::vector<TZipcode*> zips = xZips.Items();
  TTerritory* old = zips.front()->Territory();
  // Each side is patched only if it is not in update mode. Shapes are collected when at least one
  // side needs them.
  const bool oldShapes = old && !old->fUpdating;
  const bool newShapes = !fUpdating;
  TGeoShapeList shapes;
  bool first = true;
  for (TZipcode* z : zips) {
    if (first) {
      first = false;
      if (old)
        DistrictMarks(old);
      else if (fDistrict)
        fDistrict->SetDirtyShape(true);
    }
    // Leaving comes before joining. When the source is this same territory, AddZip would otherwise
    // find the zip code still listed and throw.
    if (old) {
      old->AddZipValues(z, -1);
      old->RemoveZip(z);
      old->SetDirty(true);
    }
    AddZipValues(z, +1);
    AddZip(z);
    z->SetTerritory(this);
    SetDirty(true);
    if (!z->IsPoint() && z->Shape() && (oldShapes || newShapes))
      shapes.Add(z->Shape());
    // The old territory is passed because the zip code itself already points here, while its
    // accounts still point to the old one.
    if (includeAccounts)
      for (TAccount* a : FollowingAccounts(z, old))
        AssignAccounts(a);
  }
  if (shapes.Count() == 0)
    return;
  // The moved shapes are merged once, and the result is cut from the old outline and joined to the
  // new one, instead of patching both for each zip code.
  const std::unique_ptr<TGeoShape> merged = TGeoShape::Merge(shapes);
  if (oldShapes)
    old->fShape->DeMerge(*merged);
  if (newShapes)
    fShape->MergeShape(*merged);
}

void TTerritory::AssignZips(TZipcode* xZip, bool includeAccounts, TTerritoryZips* xZipList, bool updateShape)
{
  if (!xZip)
    return;
  if (updateShape) {
    if (xZipList) {
      if (!xZipList->TryAdd(xZip))
        DuplicatesNotAllowed();
      // The whole list is passed on, including members moved by earlier calls. When the new zip
      // code comes from elsewhere the set is mixed, and the split skips those already here.
      AssignZips(*xZipList, includeAccounts);
    } else {
      TTerritoryZips single;
      single.TryAdd(xZip);
      AssignZips(single, includeAccounts);
    }
    InvalidateCenter();
    return;
  }
  // In this branch includeAccounts has no effect and neither outline is patched, so the shape has
  // to come from a later CreateShape, as when update mode ends.
  if (TTerritory* old = xZip->Territory()) {
    DistrictMarks(old);
    old->AddZipValues(xZip, -1);
    old->RemoveZip(xZip);
    old->SetDirty(true);
  }
  AddZipValues(xZip, +1);
  AddZip(xZip);
  xZip->SetTerritory(this);
  SetDirty(true);
  InvalidateCenter();
}

void TTerritory::UnassignZips(const TTerritoryZips& xZips, bool includeAccounts)
{
  if (xZips.Empty())
    return;
  // Copied because the caller may pass this territory's own list, which RemoveZip shrinks during
  // the loop.
  const std::vector<TZipcode*> zips = xZips.Items();
  TGeoShapeList shapes;
  for (TZipcode* z : zips) {
    // A zip code of another territory is left alone.
    if (z->Territory() != this || !fZipcodeList.Contains(z))
      continue;
    AddZipValues(z, -1);
    RemoveZip(z);
    z->SetTerritory(nullptr);
    SetDirty(true);
    if (!z->IsPoint() && z->Shape() && !fUpdating)
      shapes.Add(z->Shape());
    if (includeAccounts)
      for (TAccount* a : FollowingAccounts(z, this))
        UnassignAccounts(a);
  }
  SetDirty(true);
  // Outside update mode the district is marked only if some outline was removed; point zip codes
  // alone leave its shape as it was.
  if ((fUpdating || shapes.Count() > 0) && fDistrict)
    fDistrict->SetDirtyShape(true);
  if (fUpdating || shapes.Count() == 0)
    return;
  fShape->DeMerge(*TGeoShape::Merge(shapes));
}

void TTerritory::UnassignZip(TZipcode* xZip, bool includeAccounts)
{
  TTerritoryZips single;
  single.TryAdd(xZip);
  UnassignZips(single, includeAccounts);
}

void TTerritory::AssignAccounts(TAccount* xAccount)
{
  if (!xAccount)
    return;
  const std::int32_t segment = xAccount->SegmentIndex();
  TTerritory* old = xAccount->Territory();
  // Both counts are checked before anything changes.
  if (old)
    CheckSegment(old->fSegmentCount, segment);
  // With both indexes known to be good, the unchecked count changes below cannot run out of range,
  // and a bad segment leaves the two territories untouched.
  CheckSegment(fSegmentCount, segment);
  if (old) {
    old->AddAccountValues(xAccount, -1);
    if (old->fAccountList.Remove(xAccount))
      old->AccountsNotify();
    --old->fSegmentCount[std::size_t(segment)];
  }
  AddAccountValues(xAccount, +1);
  // An account that was already here has just been removed above, so this fails only if it is
  // listed here while its own pointer names another territory or none.
  if (!fAccountList.TryAdd(xAccount))
    DuplicatesNotAllowed();
  AccountsNotify();
  ++fSegmentCount[std::size_t(segment)];
  xAccount->SetTerritory(this);
}

void TTerritory::AssignAccounts(const TTerritoryAccounts& xAccounts)
{
  for (TAccount* a : xAccounts.Items())
    AssignAccounts(a);
}

void TTerritory::UnassignAccounts(TAccount* xAccount)
{
  // An account of another territory is left alone.
  if (!xAccount || xAccount->Territory() != this || !fAccountList.Contains(xAccount))
    return;
  const std::int32_t segment = xAccount->SegmentIndex();
  // Checked before the totals change, so a bad segment index leaves the account fully assigned.
  CheckSegment(fSegmentCount, segment);
  AddAccountValues(xAccount, -1);
  fAccountList.Remove(xAccount);
  AccountsNotify();
  --fSegmentCount[std::size_t(segment)];
  xAccount->SetTerritory(nullptr);
}

void TTerritory::UnassignAccounts(const TTerritoryAccounts& xAccounts)
{
  for (TAccount* a : xAccounts.Items())
    UnassignAccounts(a);
}

void TTerritory::ConfigureData(const TDataDefinitionArray& xDataConfiguration)
{
  // The whole mapping is checked first, so a bad entry throws with the totals intact. -1 is the
  // only negative value accepted.
  for (const std::int32_t old : xDataConfiguration)
    if (old < -1 || (old >= 0 && std::size_t(old) >= fData.size()))
      throw std::out_of_range("Argument out of range: old data column " + std::to_string(old) + " of " +
                              std::to_string(fData.size()));
  // The old totals are copied because columns can move in either direction. Totals {10, 20, 30}
  // with the mapping {2, -1, 0} become {30, 0, 10}; an old column that is not listed is dropped.
  const TDataArray previous = fData;
  fData.assign(xDataConfiguration.size(), 0.0);
  for (std::size_t i = 0; i < xDataConfiguration.size(); ++i)
    if (xDataConfiguration[i] >= 0)
      fData[i] = previous[std::size_t(xDataConfiguration[i])];
}

void TTerritory::AddSegment() { fSegmentCount.push_back(0); }

void TTerritory::DeleteSegment(std::int32_t iSegment)
{
  CheckSegment(fSegmentCount, iSegment);
  // Later segments move down by one: deleting index 1 from {4, 7, 2} leaves {4, 2}. The accounts'
  // SegmentIndex values are not touched here and must be shifted to match, or later moves will
  // change the wrong count.
  fSegmentCount.erase(fSegmentCount.begin() + iSegment);
}

void TTerritory::ExchangeSegments(std::int32_t i1, std::int32_t i2)
{
  CheckSegment(fSegmentCount, i1);
  CheckSegment(fSegmentCount, i2);
  // Only the counts trade places, so the accounts of both segments need their indexes exchanged as
  // well.
  std::swap(fSegmentCount[std::size_t(i1)], fSegmentCount[std::size_t(i2)]);
}
