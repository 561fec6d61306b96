/*
 * Supplies the district-specific part of a level table report: which column kinds exist, how they
 * are titled, what a cell shows and what key a district yields for sorting. The kind ties the code
 * together: its kKinds row gives flags, format and sort pattern, DistrictColumnTitle words it,
 * FillCell writes it, and NumericKey or RelatedKey gives its key. Region and manager values are
 * reached from the district through helpers whose result may be null. BeginExport and EndExport
 * bracket a period in which people counts come from one shared THeadCounts object.
 */
#include "reports/DistrictTableReport.h"

#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/ReportsInternal.h"

namespace reports {

using internal::kNum;
using internal::kNumeric;
using internal::kRel;
using internal::kStd;

// Rows stand in the enum's order, so row number and enum value agree: dtcArea is value 14 and row
// 14, counting from 0. A new kind has to go in at the same place in both. NumericKey has a case
// for each row marked kNumeric, and RelatedKey one for each row marked kRel.
const TKindInfo TDistrictLevel::kKinds[21] = {
    {"dtcColor", kStd | kfIdentity | kfCentred, nullptr, TSortPattern::Color},
    {"dtcID", kStd | kfIdentity, nullptr, TSortPattern::ID},
    {"dtcName", kStd | kfIdentity, nullptr, TSortPattern::Name},
    {"dtcCenterZipcode", kfRight, nullptr, TSortPattern::CenterZip},
    {"dtcCenterLongitide", kfRight | kNum, kDegreesFormat, kNumeric},
    {"dtcCenterLatitude", kfRight | kNum, kDegreesFormat, kNumeric},
    {"dtcRegionID", kStd, nullptr, kRel},
    {"dtcRegionName", kStd, nullptr, kRel},
    {"dtcDMID", kStd, nullptr, kRel},
    {"dtcDMName", kStd, nullptr, kRel},
    {"dtcRMID", kStd, nullptr, kRel},
    {"dtcRMName", kStd, nullptr, kRel},
    {"dtcSegment", kStd | kfSummed | kfRight | kfNoAutofit | kNum, kCountFormat, kNumeric},
    {"dtcTotalAccounts", kStd | kfSummed | kfRight | kfNoAutofit | kNum, kCountFormat, kNumeric},
    {"dtcArea", kfSummed | kfRight | kNum, kDistanceFormat, kNumeric},
    {"dtcData", kStd | kfSummed | kfRight | kNum, nullptr, kNumeric},
    {"dtcTerritoryCount", kStd | kfSummed | kfRight | kNum, kCountFormat, kNumeric},
    {"dtcLivesInGeography", kNum, kYesNoFormat, kNumeric},
    {"dtcRepsInDistrict", kNum, kCountFormat, kNumeric},
    {"dtcDMsInDistrict", kNum, kCountFormat, kNumeric},
    {"dtcRMsInDistrict", kNum, kCountFormat, kNumeric},
};

// Holds each kind once but not in enum order: dtcLivesInGeography and the three people counts
// follow the region columns here and come last in the enum. A position in this list is therefore
// not an enum value.
const TDistrictTableColumnType TDistrictLevel::kAvailable[21] = {
    dtcColor, dtcID, dtcName, dtcCenterZipcode, dtcCenterLongitide, dtcCenterLatitude, dtcRegionID,
    dtcRegionName, dtcLivesInGeography, dtcRepsInDistrict, dtcDMsInDistrict, dtcRMsInDistrict, dtcDMID,
    dtcDMName, dtcRMID, dtcRMName, dtcArea, dtcTerritoryCount, dtcSegment, dtcTotalAccounts, dtcData};

// Wording is built from the names the alignment uses at the time of the call, so a district name
// of "Zone" turns dtcID into "Zone ID". Only dtcSegment and dtcData pass the index on; the other
// kinds ignore it.
QString DistrictColumnTitle(const TSalesForceAlignment& a, TDistrictTableColumnType kind, std::int32_t index)
{
  const QString& district = a.District().DistrictName();
  const QString& region = a.Region().RegionName();
  const TSalesRepList& people = a.Rep();
  switch (kind) {
  case dtcColor: return QStringLiteral("Color");
  case dtcID: return district + " ID";
  case dtcName: return district + " Name";
  case dtcCenterZipcode: return QStringLiteral("Center");
  case dtcCenterLongitide: return QStringLiteral("Center Longitude");
  case dtcCenterLatitude: return QStringLiteral("Center Latitude");
  case dtcRegionID: return region + " ID";
  case dtcRegionName: return region + " Name";
  case dtcDMID: return people.DMsCalled() + " ID";
  case dtcDMName: return people.DMsCalled() + " Name";
  case dtcRMID: return people.RMsCalled() + " ID";
  case dtcRMName: return people.RMsCalled() + " Name";
  case dtcSegment: return SegmentTitle(a, index);
  case dtcTotalAccounts: return "Total " + a.Account().AccountPlural();
  case dtcArea: return AreaTitle(a);
  case dtcData: return DataTitle(a, index);
  case dtcTerritoryCount: return a.Territory().TerritoryName() + " Count";
  case dtcLivesInGeography: return people.DMsCalled() + " Lives in " + district;
  case dtcRepsInDistrict: return people.RepsCalledPlural() + " in " + district;
  case dtcDMsInDistrict: return people.DMsCalledPlural() + " in " + district;
  case dtcRMsInDistrict: return people.RMsCalledPlural() + " in " + district;
  }
  // Reached only by a value outside the enum. Leaving out a default label lets compilers warn when
  // a new kind has no title.
  return QString();
}

TDistrictTableColumn::TDistrictTableColumn(TSalesForceAlignment& aAlignment, TDistrictTableColumnType aColumnType,
                                           std::int32_t aIndex)
    : TLevelColumn(aAlignment, aColumnType, aIndex)
{
  fTitle = DistrictColumnTitle(aAlignment, aColumnType, aIndex);
}

// Segment and data titles are extended by their helpers from the stored short title; for the other
// kinds the short title is already the full one.
QString TDistrictTableColumn::FullTitle() const
{
  if (fColumnType == dtcData)
    return DataFullTitle(fTitle);
  if (fColumnType == dtcSegment)
    return SegmentFullTitle(fAlignment, fTitle);
  return fTitle;
}

TDistrictTableReport::TDistrictTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : TLevelTableReport(aAlignment, aPreferences)
{
  // Called here rather than left to the base constructor, because the NewColumn and Filtered
  // overrides of this class take effect only once the base part is built.
  CreateColumns();
}

std::unique_ptr<TDistrictTableColumn> TDistrictTableReport::NewColumn(TDistrictTableColumnType kind,
                                                                      std::int32_t index)
{
  return std::make_unique<TDistrictTableColumn>(fAlignment, kind, index);
}

// True for kinds that have nothing to add in this alignment. Without regions the region and
// second-line manager columns go; where a person's name is also the ID, both manager ID columns go
// and the name columns stay. With no regions and NameIsID() true, that makes five kinds, and
// dtcDMName is still kept.
bool TDistrictTableReport::Filtered(TDistrictTableColumnType kind) const
{
  switch (kind) {
  case dtcRegionID:
  case dtcRegionName:
  case dtcRMName:
    return fAlignment.Region().Count() == 0;
  case dtcRMID:
    return fAlignment.Region().Count() == 0 || fAlignment.Rep().NameIsID();
  case dtcDMID:
    return fAlignment.Rep().NameIsID();
  default:
    return false;
  }
}

TDistrictTableReport::TItemList TDistrictTableReport::AllItems() const { return fAlignment.District().List(); }

QString TDistrictTableReport::SheetPlural() const { return fAlignment.District().DistrictNamePlural(); }

// Gives the title as the alignment's current names word it, or nullopt for the kinds listed.
// Segment and data must stay in that list, since the -1 passed below would otherwise reach their
// title helpers as an index.
std::optional<QString> TDistrictTableReport::WordedTitle(TDistrictTableColumnType kind) const
{
  switch (kind) {
  case dtcColor:
  case dtcCenterZipcode:
  case dtcCenterLongitide:
  case dtcCenterLatitude:
  case dtcSegment:
  case dtcArea:
  case dtcData:
    return std::nullopt;
  default:
    return DistrictColumnTitle(fAlignment, kind, -1);
  }
}

void TDistrictTableReport::BeginExport() { fHeadCounts = std::make_unique<THeadCounts>(fAlignment); }

void TDistrictTableReport::EndExport() { fHeadCounts.reset(); }

// Between BeginExport and EndExport the count is read from fHeadCounts; outside that period the
// pointer is null and each call works the count out from the alignment.
std::int32_t TDistrictTableReport::HeadCount(TDistrict* district, TRepRole role)
{
  return fHeadCounts ? fHeadCounts->InDistrict(district, role)
                     : TAlignmentStatistics::PeopleInDistrict(fAlignment, district, role);
}

// Writes one cell. Where the region or manager is missing, nothing is written to the cell, whereas
// a missing centre writes an empty text.
void TDistrictTableReport::FillCell(TDistrictTableColumn& column, TkvFlexCell& cell, TDistrict* d)
{
  const auto text = [&](const QString& s) { WriteTextCell(cell, s); };
  const auto number = [&](double v) { WriteNumberCell(cell, v); };
  switch (column.ColumnType()) {
  case dtcColor: WriteColorCell(cell, d->Color()); break;
  case dtcID: text(d->ID()); break;
  case dtcName: text(d->Name()); break;
  case dtcCenterZipcode: text(d->Center() ? d->Center()->ID() : QString()); break;
  case dtcCenterLongitide: number(d->CenterLongitude()); break;
  // The centre's latitude is held as a Mercator ordinate and has to be turned into degrees for
  // display; the longitude needs no such step.
  case dtcCenterLatitude: number(MercatorToLatitude(d->CenterLatitude())); break;
  case dtcRegionID: if (auto* r = DistrictRegion(d)) text(r->ID()); break;
  case dtcRegionName: if (auto* r = DistrictRegion(d)) text(r->Name()); break;
  case dtcDMID: if (auto* p = DistrictManager(d)) text(p->ID()); break;
  case dtcDMName: if (auto* p = DistrictManager(d)) text(p->Name()); break;
  case dtcRMID: if (auto* p = DistrictRegionManager(d)) text(p->ID()); break;
  case dtcRMName: if (auto* p = DistrictRegionManager(d)) text(p->Name()); break;
  case dtcSegment: number(d->GetSegmentCount(column.Index())); break;
  case dtcTotalAccounts: number(d->TotalAccounts()); break;
  case dtcArea: number(AreaInUnits(fAlignment, d->Area())); break;
  case dtcData: number(d->GetData(column.Index())); break;
  case dtcTerritoryCount: number(d->TerritoryCount()); break;
  case dtcLivesInGeography: if (auto* p = DistrictManager(d)) number(p->LivesInDistrict() ? 1 : 0); break;
  case dtcRepsInDistrict: number(HeadCount(d, rrRep)); break;
  case dtcDMsInDistrict: number(HeadCount(d, rrFirstLineManager)); break;
  case dtcRMsInDistrict: number(HeadCount(d, rrSecondLineManager)); break;
  }
}

// Keys are the model's raw values, not the displayed ones, so area is left without the unit
// conversion FillCell applies. Kinds without a number yield 0.
double TDistrictTableReport::NumericKey(TDistrictTableColumnType kind, std::int32_t index, TDistrict* d)
{
  switch (kind) {
  case dtcCenterLongitide: return d->CenterLongitude();
  // The Mercator ordinate can stay unconverted because it rises with latitude, so the order is the
  // same as in degrees.
  case dtcCenterLatitude: return d->CenterLatitude();
  case dtcSegment: return d->GetSegmentCount(index);
  case dtcTotalAccounts: return d->TotalAccounts();
  case dtcArea: return d->Area();
  case dtcData: return d->GetData(index);
  case dtcTerritoryCount: return d->TerritoryCount();
  case dtcLivesInGeography: {
    const TSalesRep* p = DistrictManager(d);
    // The condition groups as (!p || LivesInDistrict()), so a district without a manager gets 1,
    // the same key as one whose manager lives there, although its cell is left unwritten.
    return !p || p->LivesInDistrict() ? 1 : 0;
  }
  case dtcRepsInDistrict: return HeadCount(d, rrRep);
  case dtcDMsInDistrict: return HeadCount(d, rrFirstLineManager);
  case dtcRMsInDistrict: return HeadCount(d, rrSecondLineManager);
  default: return 0;
  }
}

// An empty optional means there is no related object, which keeps that case distinct from an
// object whose ID or name is an empty string.
std::optional<QString> TDistrictTableReport::RelatedKey(TDistrictTableColumnType kind, TDistrict* d)
{
  const auto id = [](const auto* o) { return o ? std::optional<QString>(o->ID()) : std::nullopt; };
  const auto name = [](const auto* o) { return o ? std::optional<QString>(o->Name()) : std::nullopt; };
  switch (kind) {
  case dtcCenterZipcode: return id(d->Center());
  case dtcRegionID: return id(DistrictRegion(d));
  case dtcRegionName: return name(DistrictRegion(d));
  case dtcDMID: return id(DistrictManager(d));
  case dtcDMName: return name(DistrictManager(d));
  case dtcRMID: return id(DistrictRegionManager(d));
  case dtcRMName: return name(DistrictRegionManager(d));
  default: return std::nullopt;
  }
}

}  // namespace reports
