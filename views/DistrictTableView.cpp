/*
 * Binds the shared level table to districts. The template asks these traits for column roles,
 * members, wording and text order, and sends edits through them to the command center; nothing
 * here alters a district directly. The explicit instantiations near the end generate the table's
 * code for the district traits.
 */
#include "views/DistrictTableView.h"

#include "support/Collation.h"
#include "views/LevelTableViewImpl.h"

namespace {

// Stored kinds in ordinal order.
constexpr TLevelColumnRole kDistrictRoles[kDistrictTableColumnTypeCount] = {
    lrNone,    lrColor,          lrChecked, lrID,           lrName, lrManager, lrRegion,      lrVisible, lrLocked,
    lrTerritoryCount, lrSegment, lrTotalAccounts, lrTotalVisible, lrData, lrArea, lrCompactness, lrCenter};

}  // namespace

// The kind is the index into the table: 3 gives lrID. Kinds past the end give lrUnknown instead of
// reading beyond the table.
TLevelColumnRole TDistrictTableTraits::Role(std::uint8_t kind)
{
  return kind < kDistrictTableColumnTypeCount ? kDistrictRoles[kind] : lrUnknown;
}

// Inverse of Role, found by searching the same table, so the two cannot disagree: lrID gives 3. A
// role districts lack, such as lrDistrictCount, gives kUnknownColumnType.
std::uint8_t TDistrictTableTraits::KindOf(TLevelColumnRole role)
{
  for (std::uint8_t k = 0; k < kDistrictTableColumnTypeCount; ++k)
    if (kDistrictRoles[k] == role)
      return k;
  return kUnknownColumnType;
}

const TDistrictList& TDistrictTableTraits::List(const TSalesForceAlignment& alignment)
{
  return alignment.District();
}

TDistrict* TDistrictTableTraits::Find(const TSalesForceAlignment& alignment, const QString& id)
{
  return alignment.District().Find(id);
}

QString TDistrictTableTraits::LevelWord(const TSalesForceAlignment& alignment)
{
  return alignment.District().DistrictName();
}

QString TDistrictTableTraits::LevelPlural(const TSalesForceAlignment& alignment)
{
  return alignment.District().DistrictNamePlural();
}

// Comes from the alignment's Rep(), not from District() like the two level words.
QString TDistrictTableTraits::ManagerWord(const TSalesForceAlignment& alignment)
{
  return alignment.Rep().DMsCalled();
}

int TDistrictTableTraits::CompareText(const QString& a, const QString& b)
{
  const int c = CollateCompare(a, b);
  // Reduces the collation result to its sign, so callers see exactly -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool TDistrictTableTraits::IsCandidate(const TSalesRep& person)
{
  return person.IsDistrictManager();
}

TDistrict* TDistrictTableTraits::ManagedBy(const TSalesRep& person)
{
  return person.District();
}

// The district must not be null.
TCustomRegion* TDistrictTableTraits::RegionOf(TDistrict* district)
{
  return district->Region();
}

void TDistrictTableTraits::ChangeID(TCommandCenter& cc, TDistrict* d, const QString& id)
{
  cc.ChangeDistrictID(d, id);
}

void TDistrictTableTraits::Rename(TCommandCenter& cc, TDistrict* d, const QString& name)
{
  cc.RenameDistrict(d, name);
}

void TDistrictTableTraits::ChangeManager(TCommandCenter& cc, TDistrict* d, TSalesRep* person)
{
  cc.ChangeManager(d, person);
}

void TDistrictTableTraits::AssignRegion(TCommandCenter& cc, TDistrict* d, TRegion* region)
{
  cc.RegionAssignDistrict(d, region);
}

void TDistrictTableTraits::ChangeVisible(TCommandCenter& cc, TDistrict* d, bool visible)
{
  cc.ChangeDistrictVisible(d, visible);
}

void TDistrictTableTraits::ChangeLock(TCommandCenter& cc, TDistrict* d, bool lock)
{
  cc.ChangeDistrictLock(d, lock);
}

void TDistrictTableTraits::ChangeAllVisible(TCommandCenter& cc, bool visible)
{
  cc.ChangeAllDistrictVisible(visible);
}

void TDistrictTableTraits::ChangeAllLock(TCommandCenter& cc, bool lock)
{
  cc.ChangeAllDistrictLock(lock);
}

void TDistrictTableTraits::Recolor(TCommandCenter& cc, TDistrict* d, TColor color)
{
  cc.RecolorDistrict(d, color);
}

// These two lines need the member definitions from LevelTableViewImpl.h; other files can then use
// the district table through the plain header.
template class TLevelTableColumn<TDistrictTableTraits>;
template class TLevelTableView<TDistrictTableTraits>;

// Without a command center the view starts with a null alignment.
TDistrictTableView::TDistrictTableView(TCommandCenter* xCommandCenter)
    : TDistrictTableView(xCommandCenter, xCommandCenter ? xCommandCenter->Alignment() : nullptr)
{
}

TDistrictTableView::TDistrictTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment)
    : TLevelTableView<TDistrictTableTraits>(xCommandCenter, xAlignment)
{
}
