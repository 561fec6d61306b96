/*
 * Fills the region level's tables and answers the questions the shared level report asks about a
 * region. The kind table gives the flags, number format and sort pattern of a column kind, and the
 * switches below give its title, cell value and sort key. A kind marked for numeric sort gets its
 * key from NumericKey, while the center zipcode and the manager columns get theirs from
 * RelatedKey. FillCell and NumericKey share HeadCount, which uses the tallies that live between
 * BeginExport and EndExport. A new kind therefore needs a row in both tables and a case in the
 * title, the cell and the matching key switch.
 */
#include "reports/RegionTableReport.h"

#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Zipcode.h"
#include "reports/ReportsInternal.h"

namespace reports {

using internal::kNum;
using internal::kNumeric;
using internal::kRel;
using internal::kStd;

// The head counts keep the workbook's default format here.
const TKindInfo TRegionLevel::kKinds[17] = {
    {"rtcColor", kStd | kfIdentity | kfCentred, nullptr, TSortPattern::Color},
    {"rtcID", kStd | kfIdentity, nullptr, TSortPattern::ID},
    {"rtcName", kStd | kfIdentity, nullptr, TSortPattern::Name},
    {"rtcCenterZipcode", kfRight, nullptr, TSortPattern::CenterZip},
    {"rtcCenterLongitide", kfRight | kNum, kDegreesFormat, kNumeric},
    {"rtcCenterLatitude", kfRight | kNum, kDegreesFormat, kNumeric},
    {"rtcRMID", kStd, nullptr, kRel},
    {"rtcRMName", kStd, nullptr, kRel},
    {"rtcSegment", kStd | kfSummed | kfRight | kfNoAutofit | kNum, kCountFormat, kNumeric},
    {"rtcTotalAccounts", kStd | kfSummed | kfRight | kfNoAutofit | kNum, kCountFormat, kNumeric},
    {"rtcArea", kfSummed | kfRight | kNum, kDistanceFormat, kNumeric},
    {"rtcData", kStd | kfSummed | kfRight | kNum, nullptr, kNumeric},
    {"rtcDistrictCount", kStd | kfSummed | kfRight | kNum, kCountFormat, kNumeric},
    {"rtcLivesInGeography", kNum, kYesNoFormat, kNumeric},
    {"rtcRepsInRegion", kNum, nullptr, kNumeric},
    {"rtcDMsInRegion", kNum, nullptr, kNumeric},
    {"rtcRMsInRegion", kNum, nullptr, kNumeric},
};

// The order in which the kinds are offered, which differs from the enumeration: the head counts
// come before the manager columns here, and the data columns close the list. Each of the 17 kinds
// appears exactly once.
const TRegionTableColumnType TRegionLevel::kAvailable[17] = {
    rtcColor, rtcID, rtcName, rtcCenterZipcode, rtcCenterLongitide, rtcCenterLatitude, rtcLivesInGeography,
    rtcRepsInRegion, rtcDMsInRegion, rtcRMsInRegion, rtcRMID, rtcRMName, rtcArea, rtcDistrictCount, rtcSegment,
    rtcTotalAccounts, rtcData};

// Builds the title from the words the alignment uses for regions, people, accounts and districts.
// The index matters for rtcSegment and rtcData alone, where it must name an existing element;
// other kinds ignore it, so -1 will do. A value outside the enumeration gives an empty title.
QString RegionColumnTitle(const TSalesForceAlignment& a, TRegionTableColumnType kind, std::int32_t index)
{
  const QString& region = a.Region().RegionName();
  const TSalesRepList& people = a.Rep();
  switch (kind) {
  case rtcColor: return QStringLiteral("Color");
  case rtcID: return region + " ID";
  case rtcName: return region + " Name";
  case rtcCenterZipcode: return QStringLiteral("Center");
  case rtcCenterLongitide: return QStringLiteral("Center Longitude");
  case rtcCenterLatitude: return QStringLiteral("Center Latitude");
  case rtcRMID: return people.RMsCalled() + " ID";
  case rtcRMName: return people.RMsCalled() + " Name";
  case rtcSegment: return SegmentTitle(a, index);
  case rtcTotalAccounts: return "Total " + a.Account().AccountPlural();
  case rtcArea: return AreaTitle(a);
  case rtcData: return DataTitle(a, index);
  case rtcDistrictCount: return a.District().DistrictName() + " Count";
  case rtcLivesInGeography: return people.RMsCalled() + " Lives in " + region;
  case rtcRepsInRegion: return people.RepsCalledPlural() + " in " + region;
  case rtcDMsInRegion: return people.DMsCalledPlural() + " in " + region;
  case rtcRMsInRegion: return people.RMsCalledPlural() + " in " + region;
  }
  return QString();
}

// The title is worked out once, from the names in force now. A later renaming in the alignment
// does not reach fTitle by itself; WordedTitle gives the fresh wording.
TRegionTableColumn::TRegionTableColumn(TSalesForceAlignment& aAlignment, TRegionTableColumnType aColumnType,
                                       std::int32_t aIndex)
    : TLevelColumn(aAlignment, aColumnType, aIndex)
{
  fTitle = RegionColumnTitle(aAlignment, aColumnType, aIndex);
}

// Data and segment titles are bare element names, so they get a prefix that tells them apart from
// the fixed columns. It is built on fTitle and so follows a title changed with SetTitle.
QString TRegionTableColumn::FullTitle() const
{
  if (fColumnType == rtcData)
    return DataFullTitle(fTitle);
  if (fColumnType == rtcSegment)
    return SegmentFullTitle(fAlignment, fTitle);
  return fTitle;
}

TRegionTableReport::TRegionTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : TLevelTableReport(aAlignment, aPreferences)
{
  // Called in this constructor because a virtual call made while the base is being constructed
  // would not reach NewColumn and the other overrides of this class.
  CreateColumns();
}

std::unique_ptr<TRegionTableColumn> TRegionTableReport::NewColumn(TRegionTableColumnType kind, std::int32_t index)
{
  return std::make_unique<TRegionTableColumn>(fAlignment, kind, index);
}

// Where names serve as IDs, the manager's ID column would repeat the name column, so the ID column
// is the one given up.
bool TRegionTableReport::Filtered(TRegionTableColumnType kind) const
{
  return kind == rtcRMID && fAlignment.Rep().NameIsID();
}

TRegionTableReport::TItemList TRegionTableReport::AllItems() const { return fAlignment.Region().List(); }

QString TRegionTableReport::SheetPlural() const { return fAlignment.Region().RegionNamePlural(); }

// The title made anew from the alignment's words, or nothing for a kind that has none to follow.
// Segment and data titles need a real index, and the area title depends on the unit, so they also
// give nothing. That keeps the -1 below away from the kinds that would look it up.
std::optional<QString> TRegionTableReport::WordedTitle(TRegionTableColumnType kind) const
{
  switch (kind) {
  case rtcColor:
  case rtcCenterZipcode:
  case rtcCenterLongitide:
  case rtcCenterLatitude:
  case rtcSegment:
  case rtcArea:
  case rtcData:
    return std::nullopt;
  default:
    return RegionColumnTitle(fAlignment, kind, -1);
  }
}

// From here until EndExport, HeadCount asks this object instead of going to the statistics for one
// region at a time.
void TRegionTableReport::BeginExport() { fHeadCounts = std::make_unique<THeadCounts>(fAlignment); }

void TRegionTableReport::EndExport() { fHeadCounts.reset(); }

// Works inside and outside an export: without the export's tallies it asks the statistics
// directly. Sorting and filling both come through here, so they count people in the same way.
std::int32_t TRegionTableReport::HeadCount(TRegion* region, TRepRole role)
{
  return fHeadCounts ? fHeadCounts->InRegion(region, role)
                     : TAlignmentStatistics::PeopleInRegion(fAlignment, region, role);
}

// Writes one region's value for one column. A region without a manager leaves its manager cells
// untouched, so they stay blank instead of showing an empty string, a zero or a "No".
void TRegionTableReport::FillCell(TRegionTableColumn& column, TkvFlexCell& cell, TRegion* r)
{
  const auto text = [&](const QString& s) { WriteTextCell(cell, s); };
  const auto number = [&](double v) { WriteNumberCell(cell, v); };
  switch (column.ColumnType()) {
  case rtcColor: WriteColorCell(cell, r->Color()); break;
  case rtcID: text(r->ID()); break;
  case rtcName: text(r->Name()); break;
  case rtcCenterZipcode: text(r->Center() ? r->Center()->ID() : QString()); break;
  case rtcCenterLongitide: number(r->CenterLongitude()); break;
  // The center latitude is held as a Mercator value and must be converted to degrees for display;
  // the longitude is written as it stands.
  case rtcCenterLatitude: number(MercatorToLatitude(r->CenterLatitude())); break;
  case rtcRMID: if (auto* p = RegionManager(r)) text(p->ID()); break;
  case rtcRMName: if (auto* p = RegionManager(r)) text(p->Name()); break;
  case rtcSegment: number(r->GetSegmentCount(column.Index())); break;
  case rtcTotalAccounts: number(r->TotalAccounts()); break;
  case rtcArea: number(AreaInUnits(fAlignment, r->Area())); break;
  case rtcData: number(r->GetData(column.Index())); break;
  case rtcDistrictCount: number(r->DistrictCount()); break;
  case rtcLivesInGeography: if (auto* p = RegionManager(r)) number(p->LivesInRegion() ? 1 : 0); break;
  case rtcRepsInRegion: number(HeadCount(r, rrRep)); break;
  case rtcDMsInRegion: number(HeadCount(r, rrFirstLineManager)); break;
  case rtcRMsInRegion: number(HeadCount(r, rrSecondLineManager)); break;
  }
}

// Keys are the stored values, not the displayed ones. Leaving out the conversions does not change
// the order, since Mercator values rise with latitude and square kilometers are a constant
// multiple of square miles.
double TRegionTableReport::NumericKey(TRegionTableColumnType kind, std::int32_t index, TRegion* r)
{
  switch (kind) {
  case rtcCenterLongitide: return r->CenterLongitude();
  case rtcCenterLatitude: return r->CenterLatitude();
  case rtcSegment: return r->GetSegmentCount(index);
  case rtcTotalAccounts: return r->TotalAccounts();
  case rtcArea: return r->Area();
  case rtcData: return r->GetData(index);
  case rtcDistrictCount: return r->DistrictCount();
  case rtcLivesInGeography: {
    const TSalesRep* p = RegionManager(r);
    // The condition groups as (no manager or lives in region), so a region without a manager sorts
    // with the Yes rows although its cell is blank.
    return !p || p->LivesInRegion() ? 1 : 0;
  }
  case rtcRepsInRegion: return HeadCount(r, rrRep);
  case rtcDMsInRegion: return HeadCount(r, rrFirstLineManager);
  case rtcRMsInRegion: return HeadCount(r, rrSecondLineManager);
  default: return 0;
  }
}

// An empty optional means there is no center or manager at all, which keeps that case apart from
// one whose ID or name is an empty string.
std::optional<QString> TRegionTableReport::RelatedKey(TRegionTableColumnType kind, TRegion* r)
{
  switch (kind) {
  case rtcCenterZipcode: return r->Center() ? std::optional<QString>(r->Center()->ID()) : std::nullopt;
  case rtcRMID: return RegionManager(r) ? std::optional<QString>(RegionManager(r)->ID()) : std::nullopt;
  case rtcRMName: return RegionManager(r) ? std::optional<QString>(RegionManager(r)->Name()) : std::nullopt;
  default: return std::nullopt;
  }
}

}  // namespace reports
