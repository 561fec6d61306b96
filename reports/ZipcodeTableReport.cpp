/*
 * Gives the shared level report its zip-code content: column titles, which kinds apply, the rows,
 * the cell values and the sort keys. The constructor starts column creation, and the overrides
 * read the inherited alignment whenever they are called, keeping no copy of their own. FillCell
 * and SortOwn take data sums from one helper and related objects through the same lookups, so the
 * order agrees with what the cells show. A related object may be missing: its cell is then left
 * unwritten and its sort key is empty. Sorting also uses the inherited fSortType and fSortIndex.
 */
#include "reports/ZipcodeTableReport.h"

#include <algorithm>

#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "reports/ReportsInternal.h"

namespace reports {

namespace {

using internal::kIDSort;
using internal::kNumeric;
using internal::kRel;
using internal::kStd;

}  // namespace

// Rows stand in the order of the enum's members, so a new kind needs its row at the matching
// place. The three parts of the area format serve positive, negative and zero values: 1234.5 shows
// as 1,234.5 and 0 as a dash.
const TKindInfo TZipcodeLevel::kKinds[23] = {
    {"ztcID", kStd | kfIdentity, nullptr, kIDSort},
    {"ztcName", kStd | kfIdentity, nullptr, TSortPattern::Name},
    {"ztcTextData", kStd | kfRight, nullptr, kIDSort},
    {"ztcLongitide", kfRight, kDegreesFormat, kNumeric},
    {"ztcLatitude", kfRight, kDegreesFormat, kNumeric},
    {"ztcArea", kfSummed | kfRight, "#,##0.0;-#,##0.0;-", kNumeric},
    {"ztcPolygonZipcode", kfRight, nullptr, kNumeric},
    {"ztcHostZipcode", kfRight, nullptr, kRel},
    {"ztcTerritoryID", kStd, nullptr, kRel},
    {"ztcTerritoryName", kStd, nullptr, kRel},
    {"ztcDistrictID", kStd, nullptr, kRel},
    {"ztcDistrictName", kStd, nullptr, kRel},
    {"ztcRegionID", kStd, nullptr, kRel},
    {"ztcRegionName", kStd, nullptr, kRel},
    {"ztcRepID", kStd, nullptr, kRel},
    {"ztcRepName", kStd, nullptr, kRel},
    {"ztcDMID", kStd, nullptr, kRel},
    {"ztcDMName", kStd, nullptr, kRel},
    {"ztcRMID", kStd, nullptr, kRel},
    {"ztcRMName", kStd, nullptr, kRel},
    {"ztcSegment", kStd | kfSummed | kfRight | kfNoAutofit, kCountFormat, kNumeric},
    {"ztcTotalAccounts", kfSummed | kfRight | kfNoAutofit, kCountFormat, kNumeric},
    {"ztcData", kStd | kfSummed | kfRight, nullptr, kNumeric},
};

// Holds the same 23 kinds as the enum in a different order: the account total, segment, data and
// text columns come last.
const TZipcodeTableColumnType TZipcodeLevel::kAvailable[23] = {
    ztcID, ztcName, ztcLongitide, ztcLatitude, ztcArea, ztcPolygonZipcode, ztcHostZipcode, ztcTerritoryID,
    ztcTerritoryName, ztcDistrictID, ztcDistrictName, ztcRegionID, ztcRegionName, ztcRepID, ztcRepName, ztcDMID,
    ztcDMName, ztcRMID, ztcRMName, ztcTotalAccounts, ztcSegment, ztcData, ztcTextData};

// Only the text, segment and data kinds read index; the others ignore it, which lets WordedTitle
// pass -1.
QString ZipcodeColumnTitle(const TSalesForceAlignment& a, TZipcodeTableColumnType kind, std::int32_t index)
{
  const QString& zip = a.Zipcode().ShapeName();
  const QString& territory = a.Territory().TerritoryName();
  const QString& district = a.District().DistrictName();
  const QString& region = a.Region().RegionName();
  const TSalesRepList& people = a.Rep();
  switch (kind) {
  case ztcID: return zip + " ID";
  case ztcName: return zip + " Name";
  case ztcTextData: return a.DataDefinition().ZipcodeTextData(index)->Name();
  case ztcLongitide: return QStringLiteral("Longitude");
  case ztcLatitude: return QStringLiteral("Latitude");
  case ztcArea: return AreaTitle(a);
  case ztcPolygonZipcode: return QStringLiteral("Polygon");
  case ztcHostZipcode: return "Host " + zip;
  case ztcTerritoryID: return territory + " ID";
  case ztcTerritoryName: return territory + " Name";
  case ztcDistrictID: return district + " ID";
  case ztcDistrictName: return district + " Name";
  case ztcRegionID: return region + " ID";
  case ztcRegionName: return region + " Name";
  case ztcRepID: return people.RepsCalled() + " ID";
  case ztcRepName: return people.RepsCalled() + " Name";
  case ztcDMID: return people.DMsCalled() + " ID";
  case ztcDMName: return people.DMsCalled() + " Name";
  case ztcRMID: return people.RMsCalled() + " ID";
  case ztcRMName: return people.RMsCalled() + " Name";
  case ztcSegment: {
    // SegmentTitle runs for every index, even when its result is then dropped, so an exception it
    // raises comes before GetSegment(0) is touched. Only segment 0 with an empty name gets the
    // fixed wording; an unnamed segment 2 keeps what SegmentTitle returned.
    const QString title = SegmentTitle(a, index);
    return index == 0 && a.Account().Segment().GetSegment(0)->Name().isEmpty() ? QStringLiteral("No Segment Assigned")
                                                                              : title;
  }
  case ztcTotalAccounts: return "Total " + a.Account().AccountPlural();
  case ztcData: return DataTitle(a, index);
  }
  // Reached only by a value outside the enum, since the switch covers each member. Having no
  // default lets the compiler warn when a new kind is left out.
  return QString();
}

TZipcodeTableColumn::TZipcodeTableColumn(TSalesForceAlignment& aAlignment, TZipcodeTableColumnType aColumnType,
                                         std::int32_t aIndex)
    : TLevelColumn(aAlignment, aColumnType, aIndex)
{
  // The title is built once, at construction. If the lookup throws for a bad index, no column
  // object comes into being.
  fTitle = ZipcodeColumnTitle(aAlignment, aColumnType, aIndex);
}

// Adds a prefix for the indexed kinds, whose bare title is just a field or segment name: a text
// field called Notes becomes "Text Data: Notes".
QString TZipcodeTableColumn::FullTitle() const
{
  switch (fColumnType) {
  case ztcData: return DataFullTitle(fTitle);
  case ztcTextData: return "Text Data: " + fTitle;
  case ztcSegment: return SegmentFullTitle(fAlignment, fTitle);
  default: return fTitle;
  }
}

TZipcodeTableReport::TZipcodeTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : TLevelTableReport(aAlignment, aPreferences)
{
  // Called here and not left to the base constructor, because virtual calls made while the base is
  // being built would not reach this class's NewColumn and Filtered.
  CreateColumns();
}

std::unique_ptr<TZipcodeTableColumn> TZipcodeTableReport::NewColumn(TZipcodeTableColumnType kind,
                                                                    std::int32_t index)
{
  return std::make_unique<TZipcodeTableColumn>(fAlignment, kind, index);
}

// True drops the kind. Districts and regions are tested separately, so an alignment with 5
// districts and no regions loses only the four region and region manager kinds. Territory and rep
// kinds stay even when nothing is assigned.
bool TZipcodeTableReport::Filtered(TZipcodeTableColumnType kind) const
{
  switch (kind) {
  case ztcDistrictID:
  case ztcDistrictName:
  case ztcDMID:
  case ztcDMName:
    return fAlignment.District().Count() == 0;
  case ztcRegionID:
  case ztcRegionName:
  case ztcRMID:
  case ztcRMName:
    return fAlignment.Region().Count() == 0;
  default:
    return false;
  }
}

// The pointers are borrowed from the alignment's list, so they hold only as long as it keeps those
// zip codes.
TZipcodeTableReport::TItemList TZipcodeTableReport::AllItems() const
{
  TItemList items;
  const auto& list = fAlignment.Zipcode().ZipcodeList();
  items.reserve(list.size());
  for (const auto& zip : list)
    items.push_back(zip.get());
  return items;
}

QString TZipcodeTableReport::SheetPlural() const { return fAlignment.Zipcode().ShapeNamePlural(); }

// Rebuilds a title from the alignment's current words. Kinds listed here return no title, and the
// indexed ones must be among them: they would otherwise look up index -1.
std::optional<QString> TZipcodeTableReport::WordedTitle(TZipcodeTableColumnType kind) const
{
  switch (kind) {
  case ztcTextData:
  case ztcLongitide:
  case ztcLatitude:
  case ztcArea:
  case ztcPolygonZipcode:
  case ztcSegment:
  case ztcData:
    return std::nullopt;
  default:
    return ZipcodeColumnTitle(fAlignment, kind, -1);
  }
}

std::int32_t TZipcodeTableReport::TextFieldCount() const { return fAlignment.DataDefinition().ZipcodeTextCount(); }

// The index goes to the data definition unchecked; it is the same lookup that titles a ztcTextData
// column.
QString TZipcodeTableReport::TextTitle(std::int32_t index) const
{
  return fAlignment.DataDefinition().ZipcodeTextData(index)->Name();
}

namespace {

// Adds the zip's own figure to that of its accounts: 120 and 30 give 150. Cells and sorting both
// call this, so change them together here.
double ZipValue(const TZipcode* z, std::int32_t index) { return z->GetNumbericData(index) + z->GetAccountData(index); }

}  // namespace

// Where a related object is null, nothing is written to the cell, not even an empty text.
void TZipcodeTableReport::FillCell(TZipcodeTableColumn& column, TkvFlexCell& cell, TZipcode* z)
{
  const auto text = [&](const QString& s) { WriteTextCell(cell, s); };
  const auto number = [&](double v) { WriteNumberCell(cell, v); };
  TTerritory* t = z->Territory();
  switch (column.ColumnType()) {
  case ztcID: text(z->ID()); break;
  case ztcName: text(z->Name()); break;
  case ztcTextData: text(z->GetTextData(column.Index())); break;
  case ztcLongitide: number(z->Location().Longitude()); break;
  // The stored latitude is a Mercator coordinate and must be converted back to degrees, while the
  // longitude is written as stored.
  case ztcLatitude: number(MercatorToLatitude(z->Location().Latitude())); break;
  case ztcArea: number(AreaInUnits(fAlignment, z->Area())); break;
  case ztcPolygonZipcode: cell.SetValue(TCellValue(!z->IsPoint())); break;
  // A polygon zip is its own host and shows its own ID. A point shows the zip that hosts it, or
  // nothing when it has none.
  case ztcHostZipcode: if (TZipcode* h = z->IsPoint() ? z->HostZipcode() : z) text(h->ID()); break;
  case ztcTerritoryID: if (t) text(t->ID()); break;
  case ztcTerritoryName: if (t) text(t->Name()); break;
  case ztcDistrictID: if (auto* d = ZipcodeDistrict(z)) text(d->ID()); break;
  case ztcDistrictName: if (auto* d = ZipcodeDistrict(z)) text(d->Name()); break;
  case ztcRegionID: if (auto* r = ZipcodeRegion(z)) text(r->ID()); break;
  case ztcRegionName: if (auto* r = ZipcodeRegion(z)) text(r->Name()); break;
  case ztcRepID: if (auto* p = ZipcodeRep(z)) text(p->ID()); break;
  case ztcRepName: if (auto* p = ZipcodeRep(z)) text(p->Name()); break;
  case ztcDMID: if (auto* p = ZipcodeDistrictManager(z)) text(p->ID()); break;
  case ztcDMName: if (auto* p = ZipcodeDistrictManager(z)) text(p->Name()); break;
  case ztcRMID: if (auto* p = ZipcodeRegionManager(z)) text(p->ID()); break;
  case ztcRMName: if (auto* p = ZipcodeRegionManager(z)) text(p->Name()); break;
  case ztcSegment: number(z->SegmentCount(column.Index())); break;
  case ztcTotalAccounts: number(z->Accounts().Count()); break;
  case ztcData: number(ZipValue(z, column.Index())); break;
  }
}

// Follows the same lookups as FillCell, so keys and cells agree. A null object becomes nullopt,
// which stays distinct from an object whose ID or name is empty.
std::optional<QString> TZipcodeTableReport::RelatedKey(TZipcodeTableColumnType kind, TZipcode* z)
{
  const auto id = [](const auto* o) { return o ? std::optional<QString>(o->ID()) : std::nullopt; };
  const auto name = [](const auto* o) { return o ? std::optional<QString>(o->Name()) : std::nullopt; };
  switch (kind) {
  case ztcHostZipcode: return id(z->IsPoint() ? z->HostZipcode() : z);
  case ztcTerritoryID: return id(z->Territory());
  case ztcTerritoryName: return name(z->Territory());
  case ztcDistrictID: return id(ZipcodeDistrict(z));
  case ztcDistrictName: return name(ZipcodeDistrict(z));
  case ztcRegionID: return id(ZipcodeRegion(z));
  case ztcRegionName: return name(ZipcodeRegion(z));
  case ztcRepID: return id(ZipcodeRep(z));
  case ztcRepName: return name(ZipcodeRep(z));
  case ztcDMID: return id(ZipcodeDistrictManager(z));
  case ztcDMName: return name(ZipcodeDistrictManager(z));
  case ztcRMID: return id(ZipcodeRegionManager(z));
  case ztcRMName: return name(ZipcodeRegionManager(z));
  default: return std::nullopt;
  }
}

bool TZipcodeTableReport::SortOwn(TItemList& items, TZipcodeTableColumnType kind, int direction)
{
  // An indexed sort whose index names nothing has fallen back to ID, and
  // the report keeps that.
  if (kind != fSortType)
    fSortType = kind;
  // Read after fSortType is settled; the segment, data and text comparisons below use it.
  const std::int32_t index = fSortIndex;
  TItemSort<TZipcode> sort(items, direction);
  switch (kind) {
  case ztcName:
    // Two zips both named Salem compare as 0 by name, so their IDs decide the order.
    sort.By([](const TZipcode* a, const TZipcode* b) {
      const int c = FoldedCompare(a->Name(), b->Name());
      return c != 0 ? c : FoldedCompare(a->ID(), b->ID());
    });
    return true;
  case ztcLongitide: sort.ByNumber([](const TZipcode* z) { return z->Location().Longitude(); }, true); return true;
  // Sorts on the unconverted Mercator value. Latitude rises with it, so the order is the same as
  // by degrees and the conversion is saved.
  case ztcLatitude: sort.ByNumber([](const TZipcode* z) { return z->Location().Latitude(); }, true); return true;
  case ztcArea: sort.ByNumber([](const TZipcode* z) { return z->Area(); }, true); return true;
  // The key runs opposite to the cell: a polygon shows true but has key 0, and a point shows false
  // but has key 1.
  case ztcPolygonZipcode: sort.ByNumber([](const TZipcode* z) { return z->IsPoint() ? 1.0 : 0.0; }, true); return true;
  case ztcSegment:
    sort.ByNumber([&](const TZipcode* z) { return double(z->SegmentCount(index)); }, false);
    return true;
  case ztcTotalAccounts: sort.ByNumber([](const TZipcode* z) { return double(z->Accounts().Count()); }, false); return true;
  case ztcData: sort.ByNumber([&](const TZipcode* z) { return ZipValue(z, index); }, false); return true;
  case ztcTextData:
    // Equal texts compare as 0, with no fallback to the ID as there is for names.
    sort.By([&](const TZipcode* a, const TZipcode* b) {
      return OrdinalCompare(a->GetTextData(index), b->GetTextData(index));
    });
    return true;
  case ztcID: sort.ByID(); return true;
  default: break;
  }
  // The host, territory and related kinds: the missing first, two missing
  // by ID; the host key has no tie-break, the others the folded zip ID.
  const bool folded = kind == ztcHostZipcode || kind == ztcTerritoryID || kind == ztcTerritoryName;
  // The two flags vary by kind: a territory name passes true and true, the host ID true and false,
  // a region name false and true. A kind unknown to RelatedKey would arrive here with every key
  // missing.
  SortByOptionalKey(items, [&](TZipcode* item) { return RelatedKey(kind, item); }, folded, kind != ztcHostZipcode,
                    direction);
  return true;
}

}  // namespace reports
