/*
 * Describes regions to the shared level-table templates through a struct of constants and static
 * functions, resolved at compile time without virtual calls. TLevelTableView and TLevelTableColumn
 * take the struct as their template argument, and the view class adds region-named constructors
 * and accessors but no state. Functions that reach into the alignment or the command center have
 * their bodies in the source file, so forward declarations of the region classes are enough here.
 */
#pragma once
// The table of regions: its column kinds, text order (code units), the
// regional-manager drop-down, the region operations; titles that tolerate a
// segment or data index outside the lists; no sort record of its own.

#include <array>

#include "views/LevelTableView.h"

class TCustomRegion;
class TRegion;
class TRegionList;

struct TRegionTableTraits {
  using TItem = TRegion;
  static constexpr TViewType kViewType = vtRegionTable;
  static constexpr bool kOwnRecord = false;
  static constexpr bool kTolerantTitles = true;
  // Valid kind bytes run from 0 to one less than this count; Role turns anything higher into
  // lrUnknown.
  static constexpr int kKindCount = kRegionTableColumnTypeCount;
  static constexpr const char* kRecordName = "region table";
  // Holds roles, not kind numbers, so the list does not depend on the stored ordinals. The size is
  // part of the type: a thirteenth entry without raising it fails to compile, and a shorter list
  // is padded with zero-valued roles.
  static constexpr std::array<TLevelColumnRole, 12> kDefaultRoles = {
      lrChecked, lrColor,  lrID,            lrName,           lrCenter, lrManager,
      lrVisible, lrLocked, lrDistrictCount, lrTerritoryCount, lrArea,   lrCompactness};

  static TLevelColumnRole Role(std::uint8_t kind);
  static std::uint8_t KindOf(TLevelColumnRole role);
  static QString KindName(std::uint8_t kind) { return RegionTableColumnTypeName(kind); }
  static std::optional<std::uint8_t> KindFromName(const QString& name) { return RegionTableColumnTypeOf(name); }
  static const TRegionList& List(const TSalesForceAlignment& alignment);
  static TRegion* Find(const TSalesForceAlignment& alignment, const QString& id);
  static QString LevelWord(const TSalesForceAlignment& alignment);
  static QString LevelPlural(const TSalesForceAlignment& alignment);
  static QString ManagerWord(const TSalesForceAlignment& alignment);
  // Ordinal and case-sensitive.
  static int CompareText(const QString& a, const QString& b);
  static bool IsCandidate(const TSalesRep& person);
  static TRegion* ManagedBy(const TSalesRep& person);
  // A region has no parent region, so the answer is null whatever is passed.
  static TCustomRegion* RegionOf(TRegion*) { return nullptr; }
  static std::int32_t DistrictCount(const TRegion* region);
  static std::int32_t TotalDistricts(const TRegionList& list);
  static void ChangeID(TCommandCenter& cc, TRegion* r, const QString& id);
  static void Rename(TCommandCenter& cc, TRegion* r, const QString& name);
  static void ChangeManager(TCommandCenter& cc, TRegion* r, TSalesRep* person);
  // Does nothing, in step with RegionOf: a region is not placed under another one.
  static void AssignRegion(TCommandCenter&, TRegion*, TRegion*) {}
  static void ChangeVisible(TCommandCenter& cc, TRegion* r, bool visible);
  static void ChangeLock(TCommandCenter& cc, TRegion* r, bool lock);
  static void ChangeAllVisible(TCommandCenter& cc, bool visible);
  static void ChangeAllLock(TCommandCenter& cc, bool lock);
  static void Recolor(TCommandCenter& cc, TRegion* r, TColor color);
};

using TRegionTableColumn = TLevelTableColumn<TRegionTableTraits>;

class TRegionTableView : public TLevelTableView<TRegionTableTraits> {
public:
  explicit TRegionTableView(TCommandCenter* xCommandCenter);
  // On an alignment the command center need not point at yet.
  TRegionTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment);
  const std::vector<TRegion*>& RegionList() const { return ItemList(); }
  int CompareRegions(TRegion* r1, TRegion* r2) const { return CompareItems(r1, r2); }
};
