/*
 * Describes districts to the shared table template at compile time. Constants and static functions
 * turn stored column kinds into roles, reach the members and pass changes to the command center,
 * so no object of the traits is needed. The view class adds only constructors and district-named
 * access to the list and comparison it inherits.
 */
#pragma once
// The table of districts: its column kinds, text order (the house
// collation), district-manager drop-down, region drop-down, district
// operations and its own sort record.

#include <array>

#include "views/LevelTableView.h"

class TCustomRegion;
class TDistrict;
class TDistrictList;
class TRegion;

struct TDistrictTableTraits {
  using TItem = TDistrict;
  static constexpr TViewType kViewType = vtDistrictTable;
  static constexpr bool kOwnRecord = true;
  static constexpr bool kTolerantTitles = false;
  static constexpr int kKindCount = kDistrictTableColumnTypeCount;
  static constexpr const char* kRecordName = "district table";
  // Listed as roles, not as stored kinds; segment, total and data columns are left out. The size
  // must match the list: too few entries would be padded with lrNone, and a column without a kind
  // raises when its text is read.
  static constexpr std::array<TLevelColumnRole, 12> kDefaultRoles = {
      lrChecked, lrColor,   lrID,     lrName,           lrCenter, lrManager,
      lrRegion,  lrVisible, lrLocked, lrTerritoryCount, lrArea,   lrCompactness};

  static TLevelColumnRole Role(std::uint8_t kind);
  static std::uint8_t KindOf(TLevelColumnRole role);
  static QString KindName(std::uint8_t kind) { return DistrictTableColumnTypeName(kind); }
  static std::optional<std::uint8_t> KindFromName(const QString& name) { return DistrictTableColumnTypeOf(name); }
  static const TDistrictList& List(const TSalesForceAlignment& alignment);
  static TDistrict* Find(const TSalesForceAlignment& alignment, const QString& id);
  static QString LevelWord(const TSalesForceAlignment& alignment);
  static QString LevelPlural(const TSalesForceAlignment& alignment);
  static QString ManagerWord(const TSalesForceAlignment& alignment);
  // Locale-aware and case-sensitive, the same on every machine.
  static int CompareText(const QString& a, const QString& b);
  static bool IsCandidate(const TSalesRep& person);
  static TDistrict* ManagedBy(const TSalesRep& person);
  static TCustomRegion* RegionOf(TDistrict* district);
  // No district kind maps to lrDistrictCount, so this count and the total below are constant 0.
  static std::int32_t DistrictCount(const TDistrict*) { return 0; }
  static std::int32_t TotalDistricts(const TDistrictList&) { return 0; }
  static void ChangeID(TCommandCenter& cc, TDistrict* d, const QString& id);
  static void Rename(TCommandCenter& cc, TDistrict* d, const QString& name);
  static void ChangeManager(TCommandCenter& cc, TDistrict* d, TSalesRep* person);
  static void AssignRegion(TCommandCenter& cc, TDistrict* d, TRegion* region);
  static void ChangeVisible(TCommandCenter& cc, TDistrict* d, bool visible);
  static void ChangeLock(TCommandCenter& cc, TDistrict* d, bool lock);
  static void ChangeAllVisible(TCommandCenter& cc, bool visible);
  static void ChangeAllLock(TCommandCenter& cc, bool lock);
  static void Recolor(TCommandCenter& cc, TDistrict* d, TColor color);
};

using TDistrictTableColumn = TLevelTableColumn<TDistrictTableTraits>;

class TDistrictTableView : public TLevelTableView<TDistrictTableTraits> {
public:
  explicit TDistrictTableView(TCommandCenter* xCommandCenter);
  // On an alignment the command center need not point at yet.
  TDistrictTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment);
  // Refers to the view's own row list, which SortData refills; copy it to keep an order across a
  // sort.
  const std::vector<TDistrict*>& DistrictList() const { return ItemList(); }
  // Follows the view's current sort kind and direction, so the same pair can compare differently
  // after either changes.
  int CompareDistricts(TDistrict* d1, TDistrict* d2) const { return CompareItems(d1, d2); }
};
