/*
 * Binds the generic level table to regions by routing its reads and edits to the alignment and the
 * command center. Reads go to the alignment's region list, its wording and the region objects,
 * while edits go through the command center instead of touching the region directly. One array
 * ties the stored column kinds to the roles the shared code works with, and Role and KindOf
 * translate over it in opposite directions. The template instantiations at the end produce the
 * table and column code for this set of traits.
 */
#include "views/RegionTableView.h"

#include "views/LevelTableViewImpl.h"

namespace {

// Stored kinds in ordinal order.
constexpr TLevelColumnRole kRegionRoles[kRegionTableColumnTypeCount] = {
    lrNone,          lrColor,   lrChecked,       lrID,           lrName, lrManager, lrVisible,     lrLocked, lrDistrictCount,
    lrTerritoryCount, lrSegment, lrTotalAccounts, lrTotalVisible, lrData, lrArea,    lrCompactness, lrCenter};

}  // namespace

// The kind is the array index, so 3 gives lrID. A kind past the end gives lrUnknown instead of
// reading outside the array.
TLevelColumnRole TRegionTableTraits::Role(std::uint8_t kind)
{
  return kind < kRegionTableColumnTypeCount ? kRegionRoles[kind] : lrUnknown;
}

// Inverse of Role by linear search, so lrManager gives 5. A role without a region column gives
// kUnknownColumnType, which callers must be ready for.
std::uint8_t TRegionTableTraits::KindOf(TLevelColumnRole role)
{
  for (std::uint8_t k = 0; k < kRegionTableColumnTypeCount; ++k)
    if (kRegionRoles[k] == role)
      return k;
  return kUnknownColumnType;
}

const TRegionList& TRegionTableTraits::List(const TSalesForceAlignment& alignment)
{
  return alignment.Region();
}

TRegion* TRegionTableTraits::Find(const TSalesForceAlignment& alignment, const QString& id)
{
  return alignment.Region().Find(id);
}

QString TRegionTableTraits::LevelWord(const TSalesForceAlignment& alignment)
{
  return alignment.Region().RegionName();
}

QString TRegionTableTraits::LevelPlural(const TSalesForceAlignment& alignment)
{
  return alignment.Region().RegionNamePlural();
}

QString TRegionTableTraits::ManagerWord(const TSalesForceAlignment& alignment)
{
  return alignment.Rep().RMsCalled();
}

int TRegionTableTraits::CompareText(const QString& a, const QString& b)
{
  return OrdinalCompare(a, b);
}

bool TRegionTableTraits::IsCandidate(const TSalesRep& person)
{
  return person.IsRegionalManager();
}

TRegion* TRegionTableTraits::ManagedBy(const TSalesRep& person)
{
  return person.Region();
}

std::int32_t TRegionTableTraits::DistrictCount(const TRegion* region)
{
  return region->DistrictCount();
}

std::int32_t TRegionTableTraits::TotalDistricts(const TRegionList& list)
{
  return list.TotalDistricts();
}

void TRegionTableTraits::ChangeID(TCommandCenter& cc, TRegion* r, const QString& id)
{
  cc.ChangeRegionID(r, id);
}

void TRegionTableTraits::Rename(TCommandCenter& cc, TRegion* r, const QString& name)
{
  cc.ChangeRegionName(r, name);
}

void TRegionTableTraits::ChangeManager(TCommandCenter& cc, TRegion* r, TSalesRep* person)
{
  cc.ChangeManager(r, person);
}

void TRegionTableTraits::ChangeVisible(TCommandCenter& cc, TRegion* r, bool visible)
{
  cc.ChangeRegionVisible(r, visible);
}

void TRegionTableTraits::ChangeLock(TCommandCenter& cc, TRegion* r, bool lock)
{
  cc.ChangeRegionLock(r, lock);
}

void TRegionTableTraits::ChangeAllVisible(TCommandCenter& cc, bool visible)
{
  cc.ChangeAllRegionVisible(visible);
}

void TRegionTableTraits::ChangeAllLock(TCommandCenter& cc, bool lock)
{
  cc.ChangeAllRegionLock(lock);
}

void TRegionTableTraits::Recolor(TCommandCenter& cc, TRegion* r, TColor color)
{
  cc.RecolorRegion(r, color);
}

// Explicit instantiation needs the templates' member definitions in view, hence the Impl include
// at the top.
template class TLevelTableColumn<TRegionTableTraits>;
template class TLevelTableView<TRegionTableTraits>;

// A null command center yields a null alignment here instead of being dereferenced.
TRegionTableView::TRegionTableView(TCommandCenter* xCommandCenter)
    : TRegionTableView(xCommandCenter, xCommandCenter ? xCommandCenter->Alignment() : nullptr)
{
}

TRegionTableView::TRegionTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment)
    : TLevelTableView<TRegionTableTraits>(xCommandCenter, xAlignment)
{
}
