/*
 * Supplies the territory level of the table reports: its column kinds, titles, cell values, sort
 * keys and one conditional format. Titles and keys are chosen by kind in parallel switches, so a
 * kind has to be handled consistently in the title, the cell and its numeric or related key.
 * District, region, rep and manager are looked up from the territory and may be absent; cells then
 * stay blank, while keys take a fallback value. Head counts go through HeadCount, which uses the
 * tallies made by BeginExport until EndExport drops them.
 */
#include "reports/TerritoryTableReport.h"

#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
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

// One row per kind with the name written to JSON, the flags, the number format and the sort
// pattern. Rows flagged kNum need a case in NumericKey, and rows with kRel or CenterZip need one
// in RelatedKey. Compactness, distances, adjacent territories and head counts are not summed,
// whereas accounts, area, parts, overrides, zipcodes and data are.
const TKindInfo TTerritoryLevel::kKinds[33] = {
    {"ttcColor", kStd | kfIdentity | kfCentred, nullptr, TSortPattern::Color},
    {"ttcID", kStd | kfIdentity, nullptr, TSortPattern::ID},
    {"ttcName", kStd | kfIdentity, nullptr, TSortPattern::Name},
    {"ttcCenterZipcode", kfRight, nullptr, TSortPattern::CenterZip},
    {"ttcCenterLongitide", kfRight | kNum, kDegreesFormat, kNumeric},
    {"ttcCenterLatitude", kfRight | kNum, kDegreesFormat, kNumeric},
    {"ttcDistrictID", kStd, nullptr, kRel},
    {"ttcDistrictName", kStd, nullptr, kRel},
    {"ttcRegionID", kStd, nullptr, kRel},
    {"ttcRegionName", kStd, nullptr, kRel},
    {"ttcRepID", kStd, nullptr, kRel},
    {"ttcRepName", kStd, nullptr, kRel},
    {"ttcDMID", kStd, nullptr, kRel},
    {"ttcDMName", kStd, nullptr, kRel},
    {"ttcRMID", kStd, nullptr, kRel},
    {"ttcRMName", kStd, nullptr, kRel},
    {"ttcDistanceToCenter", kNum, kDistanceFormat, kNumeric},
    {"ttcDistanceToEdge", kNum, kDistanceFormat, kNumeric},
    {"ttcSegment", kStd | kfSummed | kfRight | kfNoAutofit | kNum, kCountFormat, kNumeric},
    {"ttcTotalAccounts", kStd | kfSummed | kfRight | kfNoAutofit | kNum, kCountFormat, kNumeric},
    {"ttcArea", kfSummed | kfRight | kNum, kDistanceFormat, kNumeric},
    {"ttcCompactness", kNum, kPercentFormat, kNumeric},
    {"ttcContiguous", kNum, kYesNoFormat, kNumeric},
    {"ttcContiguousParts", kfSummed | kfRight | kNum, kCountFormat, kNumeric},
    {"ttcAdjacentTerritories", kNum, kCountFormat, kNumeric},
    {"ttcData", kStd | kfSummed | kfRight | kNum, nullptr, kNumeric},
    {"ttcOverrideGains", kfSummed | kfRight | kNum, kCountFormat, kNumeric},
    {"ttcOverrideLoses", kfSummed | kfRight | kNum, kCountFormat, kNumeric},
    {"ttcZipcodeCount", kfSummed | kfRight | kNum, kCountFormat, kNumeric},
    {"ttcLivesInGeography", kNum, kYesNoFormat, kNumeric},
    {"ttcRepsInTerritory", kNum, kCountFormat, kNumeric},
    {"ttcDMsInTerritory", kNum, kCountFormat, kNumeric},
    {"ttcRMsInTerritory", kNum, kCountFormat, kNumeric},
};

// The order in which the kinds are offered, grouped by subject and not in the order of the table
// above. Each of the 33 kinds stands here once; one left out would not be on offer.
const TTerritoryTableColumnType TTerritoryLevel::kAvailable[33] = {
    ttcColor, ttcID, ttcName, ttcCenterZipcode, ttcCenterLongitide, ttcCenterLatitude, ttcDistrictID,
    ttcDistrictName, ttcRegionID, ttcRegionName, ttcRepID, ttcRepName, ttcLivesInGeography, ttcRepsInTerritory,
    ttcDMsInTerritory, ttcRMsInTerritory, ttcDistanceToCenter, ttcDistanceToEdge, ttcDMID, ttcDMName, ttcRMID,
    ttcRMName, ttcArea, ttcCompactness, ttcContiguous, ttcContiguousParts, ttcAdjacentTerritories,
    ttcZipcodeCount, ttcSegment, ttcTotalAccounts, ttcOverrideGains, ttcOverrideLoses, ttcData};

// Builds the title from the alignment's own words for its levels, people, accounts and zipcodes.
// The index is looked up for ttcSegment and ttcData and must be valid there; for the other kinds
// it is ignored. A value outside the enumeration gives an empty string.
QString TerritoryColumnTitle(const TSalesForceAlignment& a, TTerritoryTableColumnType kind, std::int32_t index)
{
  const QString& territory = a.Territory().TerritoryName();
  const QString& district = a.District().DistrictName();
  const QString& region = a.Region().RegionName();
  const TSalesRepList& people = a.Rep();
  switch (kind) {
  case ttcColor: return QStringLiteral("Color");
  case ttcID: return territory + " ID";
  case ttcName: return territory + " Name";
  case ttcCenterZipcode: return QStringLiteral("Center");
  case ttcCenterLongitide: return QStringLiteral("Center Longitude");
  case ttcCenterLatitude: return QStringLiteral("Center Latitude");
  case ttcDistrictID: return district + " ID";
  case ttcDistrictName: return district + " Name";
  case ttcRegionID: return region + " ID";
  case ttcRegionName: return region + " Name";
  case ttcRepID: return people.RepsCalled() + " ID";
  case ttcRepName: return people.RepsCalled() + " Name";
  case ttcDMID: return people.DMsCalled() + " ID";
  case ttcDMName: return people.DMsCalled() + " Name";
  case ttcRMID: return people.RMsCalled() + " ID";
  case ttcRMName: return people.RMsCalled() + " Name";
  case ttcDistanceToCenter: return QStringLiteral("Distance to Center");
  case ttcDistanceToEdge: return QStringLiteral("Distance to Edge");
  case ttcSegment: return SegmentTitle(a, index);
  case ttcTotalAccounts: return "Total " + a.Account().AccountPlural();
  case ttcArea: return AreaTitle(a);
  case ttcCompactness: return QStringLiteral("Compactness");
  case ttcContiguous: return QStringLiteral("Contiguous");
  case ttcContiguousParts: return QStringLiteral("Contiguous Parts");
  case ttcAdjacentTerritories: return "Adjacent " + a.Territory().TerritoryNamePlural();
  case ttcData: return DataTitle(a, index);
  case ttcOverrideGains: return a.Account().AccountName() + " Overide Gain";
  case ttcOverrideLoses: return a.Account().AccountName() + " Overide Loses";
  case ttcZipcodeCount: return a.Zipcode().ShapeName() + " Count";
  case ttcLivesInGeography: return people.RepsCalled() + " Lives in " + territory;
  case ttcRepsInTerritory: return people.RepsCalledPlural() + " in " + territory;
  case ttcDMsInTerritory: return people.DMsCalledPlural() + " in " + territory;
  case ttcRMsInTerritory: return people.RMsCalledPlural() + " in " + territory;
  }
  return QString();
}

// Fixes the title from the names in force at this moment, then prepares what the kind needs for
// filling cells.
TTerritoryTableColumn::TTerritoryTableColumn(TSalesForceAlignment& aAlignment,
                                             TTerritoryTableColumnType aColumnType, std::int32_t aIndex)
    : TLevelColumn(aAlignment, aColumnType, aIndex)
{
  fTitle = TerritoryColumnTitle(aAlignment, aColumnType, aIndex);
  // The dictionary is kept with the column so that filling many rows can reuse it. For the other
  // kinds it stays null, so NeighborDict may be used for this kind alone.
  if (aColumnType == ttcAdjacentTerritories)
    fNeighborDict = std::make_unique<TDictTerritoryValue>();
}

// Adds the prefix to data and segment columns, whose own title is no more than an element's name,
// and returns the other titles unchanged.
QString TTerritoryTableColumn::FullTitle() const
{
  if (fColumnType == ttcData)
    return DataFullTitle(fTitle);
  if (fColumnType == ttcSegment)
    return SegmentFullTitle(fAlignment, fTitle);
  return fTitle;
}

TTerritoryTableReport::TTerritoryTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : TLevelTableReport(aAlignment, aPreferences)
{
  // Has to run here: virtual calls from the base constructor would not yet arrive at this class's
  // NewColumn and Filtered.
  CreateColumns();
}

std::unique_ptr<TTerritoryTableColumn> TTerritoryTableReport::NewColumn(TTerritoryTableColumnType kind,
                                                                        std::int32_t index)
{
  return std::make_unique<TTerritoryTableColumn>(fAlignment, kind, index);
}

// Tells which kinds have nothing to show in this alignment. Without districts, the district's ID
// and name and its manager's columns go; the same holds for regions. Where names serve as IDs, the
// people's ID columns go too, as they would repeat the names. With districts but no regions and
// separate IDs, for instance, ttcDMID stays and ttcRMID goes.
bool TTerritoryTableReport::Filtered(TTerritoryTableColumnType kind) const
{
  switch (kind) {
  case ttcDistrictID:
  case ttcDistrictName:
  case ttcDMName:
    return fAlignment.District().Count() == 0;
  case ttcRegionID:
  case ttcRegionName:
  case ttcRMName:
    return fAlignment.Region().Count() == 0;
  case ttcRepID:
    return fAlignment.Rep().NameIsID();
  case ttcDMID:
    return fAlignment.District().Count() == 0 || fAlignment.Rep().NameIsID();
  case ttcRMID:
    return fAlignment.Region().Count() == 0 || fAlignment.Rep().NameIsID();
  default:
    return false;
  }
}

TTerritoryTableReport::TItemList TTerritoryTableReport::AllItems() const { return fAlignment.Territory().List(); }

QString TTerritoryTableReport::SheetPlural() const { return fAlignment.Territory().TerritoryNamePlural(); }

// Gives the current wording for titles that contain one of the alignment's names. Titles with
// fixed words give nothing, and neither do the area title, which follows the unit, nor segment and
// data titles, which cannot be built without an index. A new indexed kind must join the list, or
// the -1 below would be used to look up an element.
std::optional<QString> TTerritoryTableReport::WordedTitle(TTerritoryTableColumnType kind) const
{
  switch (kind) {
  case ttcColor:
  case ttcCenterZipcode:
  case ttcCenterLongitide:
  case ttcCenterLatitude:
  case ttcDistanceToCenter:
  case ttcDistanceToEdge:
  case ttcSegment:
  case ttcArea:
  case ttcCompactness:
  case ttcContiguous:
  case ttcContiguousParts:
  case ttcData:
    return std::nullopt;
  default:
    return TerritoryColumnTitle(fAlignment, kind, -1);
  }
}

// Makes the tallies that HeadCount uses for the length of an export. A second call without
// EndExport replaces the earlier object.
void TTerritoryTableReport::BeginExport() { fHeadCounts = std::make_unique<THeadCounts>(fAlignment); }

// Drops the tallies, so that later calls of HeadCount ask the statistics about the alignment as it
// is by then.
void TTerritoryTableReport::EndExport() { fHeadCounts.reset(); }

// The one source of head counts for cells and sort keys alike. It answers from the export's
// tallies when they exist and otherwise from the statistics, so it can also be called outside an
// export.
std::int32_t TTerritoryTableReport::HeadCount(TTerritory* territory, TRepRole role)
{
  return fHeadCounts ? fHeadCounts->InTerritory(territory, role)
                     : TAlignmentStatistics::PeopleInTerritory(fAlignment, territory, role);
}

namespace {

// Needs a rep, so callers test for one first. The result is in miles; FillCell converts it to the
// unit shown, while NumericKey uses it as it is.
double RepCenterMiles(const TSalesRep* rep, TTerritory* territory)
{
  return TGeoPoint(rep->Longitude(), rep->Latitude())
      .Miles(territory->CenterLatitude(), territory->CenterLongitude());
}

}  // namespace

// Writes one territory's value for one column. Where a district, region or person is missing,
// nothing is written and the cell stays blank, which differs from the 0 or 1 that NumericKey
// returns for sorting.
void TTerritoryTableReport::FillCell(TTerritoryTableColumn& column, TkvFlexCell& cell, TTerritory* t)
{
  const auto text = [&](const QString& s) { WriteTextCell(cell, s); };
  const auto number = [&](double v) { WriteNumberCell(cell, v); };
  switch (column.ColumnType()) {
  case ttcColor: WriteColorCell(cell, t->Color()); break;
  case ttcID: text(t->ID()); break;
  case ttcName: text(t->Name()); break;
  // A territory without a center gets an empty string, unlike the missing people and levels below,
  // whose cells are not written.
  case ttcCenterZipcode: text(t->Center() ? t->Center()->ID() : QString()); break;
  case ttcCenterLongitide: number(t->CenterLongitude()); break;
  // Converts the stored Mercator value to degrees; the longitude above needs no conversion.
  case ttcCenterLatitude: number(MercatorToLatitude(t->CenterLatitude())); break;
  case ttcDistrictID: if (auto* d = TerritoryDistrict(t)) text(d->ID()); break;
  case ttcDistrictName: if (auto* d = TerritoryDistrict(t)) text(d->Name()); break;
  case ttcRegionID: if (auto* r = TerritoryRegion(t)) text(r->ID()); break;
  case ttcRegionName: if (auto* r = TerritoryRegion(t)) text(r->Name()); break;
  case ttcRepID: if (auto* p = TerritoryRep(t)) text(p->ID()); break;
  case ttcRepName: if (auto* p = TerritoryRep(t)) text(p->Name()); break;
  case ttcDMID: if (auto* p = TerritoryDistrictManager(t)) text(p->ID()); break;
  case ttcDMName: if (auto* p = TerritoryDistrictManager(t)) text(p->Name()); break;
  case ttcRMID: if (auto* p = TerritoryRegionManager(t)) text(p->ID()); break;
  case ttcRMName: if (auto* p = TerritoryRegionManager(t)) text(p->Name()); break;
  case ttcDistanceToCenter:
    if (auto* p = TerritoryRep(t)) number(DistanceInUnits(fAlignment, RepCenterMiles(p, t)));
    break;
  case ttcDistanceToEdge:
    // A rep who lives inside the territory has no distance to its edge, so the cell stays blank
    // just as it does without a rep.
    if (auto* p = TerritoryRep(t); p && !p->LivesInTerritory())
      number(DistanceInUnits(fAlignment, p->ToEdgeOfGeography()));
    break;
  case ttcSegment: number(t->GetSegmentCount(column.Index())); break;
  case ttcTotalAccounts: number(t->Accounts().Count()); break;
  case ttcArea: number(AreaInUnits(fAlignment, t->Area())); break;
  case ttcCompactness: number(t->Compactness()); break;
  case ttcContiguous: number(t->IsContiguous() ? 1 : 0); break;
  case ttcContiguousParts: number(t->PartsCount()); break;
  case ttcAdjacentTerritories:
    // The dictionary still holds the neighbors of the row filled before. Without clearing it, the
    // count would include them: 4 neighbors followed by 3 different ones would show 7.
    column.NeighborDict()->Clear();
    t->FindNeighbors(*column.NeighborDict());
    number(column.NeighborDict()->Count());
    break;
  case ttcData: number(t->GetData(column.Index())); break;
  case ttcOverrideGains: number(t->Overrides()); break;
  case ttcOverrideLoses: number(t->LostOverrides()); break;
  case ttcZipcodeCount: number(t->Zipcodes().Count()); break;
  // Three outcomes: 1 shows Yes, 0 shows No, and a territory without a rep stays blank.
  case ttcLivesInGeography: if (auto* p = TerritoryRep(t)) number(p->LivesInTerritory() ? 1 : 0); break;
  case ttcRepsInTerritory: number(HeadCount(t, rrRep)); break;
  case ttcDMsInTerritory: number(HeadCount(t, rrFirstLineManager)); break;
  case ttcRMsInTerritory: number(HeadCount(t, rrSecondLineManager)); break;
  }
}

// Returns the number a column is sorted by, for the kinds flagged kNum in the table. Values are
// left in their stored units, because converting miles to kilometers or Mercator values to degrees
// would not change their order. What a cell leaves blank still needs a number here, so absent reps
// get a fixed key.
double TTerritoryTableReport::NumericKey(TTerritoryTableColumnType kind, std::int32_t index, TTerritory* t)
{
  switch (kind) {
  case ttcCenterLongitide: return t->CenterLongitude();
  case ttcCenterLatitude: return t->CenterLatitude();
  case ttcDistanceToCenter: {
    const TSalesRep* p = TerritoryRep(t);
    if (!p || std::fabs(t->CenterLatitude() * t->CenterLongitude()) <= 1e-6)
      return 0;
    return RepCenterMiles(p, t);
  }
  case ttcDistanceToEdge: {
    const TSalesRep* p = TerritoryRep(t);
    // Blank cells sort as distance 0, that is, together whether the rep lives inside or there is
    // no rep.
    return p && !p->LivesInTerritory() ? p->ToEdgeOfGeography() : 0;
  }
  case ttcSegment: return t->GetSegmentCount(index);
  case ttcTotalAccounts: return t->Accounts().Count();
  case ttcArea: return t->Area();
  case ttcCompactness: return t->Compactness();
  case ttcContiguous: return t->IsContiguous() ? 1 : 0;
  case ttcContiguousParts: return t->PartsCount();
  case ttcAdjacentTerritories:
    // No column is at hand here, so the report keeps a dictionary of its own for keys. It is
    // reused from one territory to the next and must be emptied first. Because it is shared, this
    // method cannot run for two territories at once on the same report.
    fKeyNeighbors.Clear();
    t->FindNeighbors(fKeyNeighbors);
    return fKeyNeighbors.Count();
  case ttcData: return t->GetData(index);
  case ttcOverrideGains: return t->Overrides();
  case ttcOverrideLoses: return t->LostOverrides();
  case ttcZipcodeCount: return t->Zipcodes().Count();
  case ttcLivesInGeography: {
    const TSalesRep* p = TerritoryRep(t);
    // Reads as (no rep or lives in the territory), so vacant territories sort with the Yes rows
    // although their cells are blank.
    return !p || p->LivesInTerritory() ? 1 : 0;
  }
  case ttcRepsInTerritory: return HeadCount(t, rrRep);
  case ttcDMsInTerritory: return HeadCount(t, rrFirstLineManager);
  case ttcRMsInTerritory: return HeadCount(t, rrSecondLineManager);
  default: return 0;
  }
}

// Returns the text of the related object that a column is sorted by. An empty optional stands for
// a missing object and stays distinct from an object whose ID or name is empty. Kinds sorted in
// another way also give an empty optional.
std::optional<QString> TTerritoryTableReport::RelatedKey(TTerritoryTableColumnType kind, TTerritory* t)
{
  // Generic lambdas, since the pointers are of unrelated types: zipcode, district, region and
  // person. They share the null test and the one accessor called.
  const auto id = [](const auto* o) { return o ? std::optional<QString>(o->ID()) : std::nullopt; };
  const auto name = [](const auto* o) { return o ? std::optional<QString>(o->Name()) : std::nullopt; };
  switch (kind) {
  case ttcCenterZipcode: return id(t->Center());
  case ttcDistrictID: return id(TerritoryDistrict(t));
  case ttcDistrictName: return name(TerritoryDistrict(t));
  case ttcRegionID: return id(TerritoryRegion(t));
  case ttcRegionName: return name(TerritoryRegion(t));
  case ttcRepID: return id(TerritoryRep(t));
  case ttcRepName: return name(TerritoryRep(t));
  case ttcDMID: return id(TerritoryDistrictManager(t));
  case ttcDMName: return name(TerritoryDistrictManager(t));
  case ttcRMID: return id(TerritoryRegionManager(t));
  case ttcRMName: return name(TerritoryRegionManager(t));
  default: return std::nullopt;
  }
}

// Marks territories that are split into more than one part. With a threshold of 1, a territory in
// 3 parts is shown in red and one in a single piece is not. Other kinds get no conditional format.
void TTerritoryTableReport::ConditionalFormat(TkvXLSFile& xls, TTerritoryTableColumnType kind, std::int32_t column,
                                              std::int32_t lastRow)
{
  // Row 1 is the header, so lastRow below 2 means there is no row to format and the range would
  // run backwards.
  if (kind == ttcContiguousParts && lastRow >= 2)
    xls.Range(2, column, lastRow, column).ConditionalFormat(TConditionType::GreaterThan, RGBColor(255, 0, 0),
                                                             QStringLiteral("=1"));
}

}  // namespace reports
