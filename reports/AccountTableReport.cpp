/*
 * Supplies the account side of a level table report: the column kinds with their titles and
 * formats, the cell values and the sort orders. A numeric data column carries two positions, its
 * index among the account data fields and its global index among all numeric elements. The global
 * index identifies the element, and SyncDataColumns recomputes the other from it before a report
 * type change, an update or an export. Distances take a detour: CalculateDistances leaves them in
 * the accounts' tag values, where FillCell and the distance sorts read them, so one kind must be
 * computed and read before the other is started. When the numeric elements are rearranged,
 * ConfigureNumericData carries the columns and the sort over to the new positions.
 */
#include "reports/AccountTableReport.h"

#include <algorithm>
#include <optional>
#include "support/Parallel.h"

#include "geometry/GeoPoint.h"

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
#include "model/Zipcode.h"

namespace reports {

namespace {

using internal::kIDSort;
using internal::kNumeric;
using internal::kRel;
using internal::kStd;
// The third section of the format applies to zero, so an account whose distance could not be
// computed, which CalculateDistances leaves at 0, shows a dash instead of 0.0.
constexpr char kAccountDistanceFormat[] = "#,##0.0;-#,##0.00;-";

}  // namespace

// One row per column kind. AfterReadColumns turns the positions 0 to 28 straight into kinds, so a
// new kind needs a row here and the enum values must stay contiguous from 0.
const TKindInfo TAccountLevel::kKinds[29] = {
    {"atcID", kStd | kfIdentity, nullptr, kIDSort},
    {"atcName", kStd | kfIdentity, nullptr, TSortPattern::Name},
    {"atcStreet", kStd, nullptr, TSortPattern::Name},
    {"atcStreet2", kStd, nullptr, TSortPattern::Name},
    {"atcCity", kStd, nullptr, TSortPattern::Name},
    {"atcState", kStd, nullptr, TSortPattern::Name},
    {"atcZipcode", kStd, nullptr, TSortPattern::Name},
    {"atcHostZipcode", kfRight, nullptr, kRel},
    {"atcLongitide", kfRight, kDegreesFormat, kNumeric},
    {"atcLatitude", kfRight, kDegreesFormat, kNumeric},
    {"atcGeocodeStatus", 0, nullptr, kNumeric},
    {"atcOverride", 0, nullptr, kNumeric},
    {"atcSegment", kStd, nullptr, TSortPattern::Name},
    {"atcTerritoryID", kStd, nullptr, kRel},
    {"atcTerritoryName", kStd, nullptr, kRel},
    {"atcDistrictID", 0, nullptr, kRel},
    {"atcDistrictName", 0, nullptr, kRel},
    {"atcRegionID", 0, nullptr, kRel},
    {"atcRegionName", 0, nullptr, kRel},
    {"atcRepID", 0, nullptr, kRel},
    {"atcRepName", 0, nullptr, kRel},
    {"atcDMID", 0, nullptr, kRel},
    {"atcDMName", 0, nullptr, kRel},
    {"atcRMID", 0, nullptr, kRel},
    {"atcRMName", 0, nullptr, kRel},
    {"atcDistanceToCenter", kfRight, kAccountDistanceFormat, kNumeric},
    {"atcDistanceToRep", kfRight, kAccountDistanceFormat, kNumeric},
    {"atcData", kStd | kfSummed | kfRight, nullptr, kNumeric},
    {"atcTextData", kStd | kfRight, nullptr, kIDSort},
};

// The same 29 kinds as in kKinds but in another order: the two distances follow the latitude here,
// while in kKinds they come after the manager columns. A position in this array is therefore not a
// kind's value.
const TAccountTableColumnType TAccountLevel::kAvailable[29] = {
    atcID, atcName, atcStreet, atcStreet2, atcCity, atcState, atcZipcode, atcHostZipcode, atcLongitide,
    atcLatitude, atcDistanceToCenter, atcDistanceToRep, atcGeocodeStatus, atcOverride, atcSegment,
    atcTerritoryID, atcTerritoryName, atcDistrictID, atcDistrictName, atcRegionID, atcRegionName, atcRepID,
    atcRepName, atcDMID, atcDMName, atcRMID, atcRMName, atcData, atcTextData};

// Builds a title from the alignment's own words for accounts, zip codes, territories and people,
// so the same kind can read differently in two alignments. The results for the data and text kinds
// are only fallbacks, since the column constructor puts the field's name in their place.
QString AccountColumnTitle(const TSalesForceAlignment& a, TAccountTableColumnType kind)
{
  const QString& account = a.Account().AccountName();
  const QString& zip = a.Zipcode().ShapeName();
  const QString& territory = a.Territory().TerritoryName();
  const QString& district = a.District().DistrictName();
  const QString& region = a.Region().RegionName();
  const TSalesRepList& people = a.Rep();
  // The unit brings its own closing parenthesis: "Distance to Center (" plus "miles)" gives
  // "Distance to Center (miles)".
  const QString unit = a.Zipcode().Miles() ? QStringLiteral("miles)") : QStringLiteral("km)");
  switch (kind) {
  case atcID: return account + " ID";
  case atcName: return account + " Name";
  case atcStreet: return QStringLiteral("Street");
  case atcStreet2: return QStringLiteral("Street 2");
  case atcCity: return QStringLiteral("City");
  case atcState: return QStringLiteral("State");
  case atcZipcode: return zip;
  case atcHostZipcode: return "Host " + zip;
  case atcLongitide: return QStringLiteral("Longitude");
  case atcLatitude: return QStringLiteral("Latitude");
  case atcGeocodeStatus: return QStringLiteral("Geocoding Status");
  case atcOverride: return QStringLiteral("Overide");
  case atcSegment: return QStringLiteral("Segment");
  case atcTerritoryID: return territory + " ID";
  case atcTerritoryName: return territory + " Name";
  case atcDistrictID: return district + " ID";
  case atcDistrictName: return district + " Name";
  case atcRegionID: return region + " ID";
  case atcRegionName: return region + " Name";
  case atcRepID: return people.RepsCalled() + " ID";
  case atcRepName: return people.RepsCalled() + " Name";
  case atcDMID: return people.DMsCalled() + " ID";
  case atcDMName: return people.DMsCalled() + " Name";
  case atcRMID: return people.RMsCalled() + " ID";
  case atcRMName: return people.RMsCalled() + " Name";
  case atcDistanceToCenter: return "Distance to Center (" + unit;
  case atcDistanceToRep: return "Distance to " + people.RepsCalled() + " (" + unit;
  case atcData: return QStringLiteral("Data");
  case atcTextData: return QString();
  }
  return QString();
}

// For a numeric column aIndex counts account data fields only, and the constructor derives the
// global index from it. With numeric elements Z, A, B of which A and B are account fields in that
// order, index 1 means B and the global index becomes 2. An index out of range keeps the title
// "Data" and leaves the global index at its initial value.
TAccountTableColumn::TAccountTableColumn(TSalesForceAlignment& aAlignment, TAccountTableColumnType aColumnType,
                                         std::int32_t aIndex)
    : TLevelColumn(aAlignment, aColumnType, aIndex)
{
  const TDataDefinition& dd = aAlignment.DataDefinition();
  fTitle = AccountColumnTitle(aAlignment, aColumnType);
  if (aColumnType == atcData && aIndex >= 0 && aIndex < dd.AccountDataCount(false)) {
    const TDataDefinitionElement* element = dd.GetAccountData(aIndex);
    fTitle = element->Name();
    // The element is matched by address, not by name, so two elements with the same name are still
    // told apart.
    for (std::int32_t g = 0; g < dd.NumericCount(); ++g)
      if (dd.GetData(g) == element)
        fGlobalIndex = g;
  } else if (aColumnType == atcTextData) {
    // The text index is used without a range check, so the caller must pass one that
    // ValidColumnIndex accepts. Text fields have a single numbering, hence both indexes are the
    // same.
    fTitle = dd.AccountTextData(aIndex)->Name();
    fGlobalIndex = aIndex;
  }
}

// The plain title of a data or text column is just the field's name; the full title also tells
// which sort of field it is.
QString TAccountTableColumn::FullTitle() const
{
  switch (fColumnType) {
  case atcData: return DataFullTitle(fTitle);
  case atcTextData: return "Text Data: " + fTitle;
  default: return fTitle;
  }
}

TAccountTableReport::TAccountTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : TLevelTableReport(aAlignment, aPreferences)
{
  // Called from this constructor's body because virtual calls reach this class's overrides only
  // once the base part has been built.
  CreateColumns();
}

std::unique_ptr<TAccountTableColumn> TAccountTableReport::NewColumn(TAccountTableColumnType kind,
                                                                    std::int32_t index)
{
  return std::make_unique<TAccountTableColumn>(fAlignment, kind, index);
}

// True for a kind that has nothing of its own to show: district and region kinds when the
// alignment has none, and person ID kinds when a person's name serves as the ID. With districts,
// no regions and names as IDs, atcDMName stays while atcDMID, atcRepID and all region kinds are
// filtered.
bool TAccountTableReport::Filtered(TAccountTableColumnType kind) const
{
  const bool noDistricts = fAlignment.District().Count() == 0, noRegions = fAlignment.Region().Count() == 0;
  const bool nameIsID = fAlignment.Rep().NameIsID();
  switch (kind) {
  case atcDistrictID:
  case atcDistrictName:
  case atcDMName:
    return noDistricts;
  case atcRegionID:
  case atcRegionName:
  case atcRMName:
    return noRegions;
  case atcRepID:
    return nameIsID;
  case atcDMID:
    return noDistricts || nameIsID;
  case atcRMID:
    return noRegions || nameIsID;
  default:
    return false;
  }
}

// The pointers are borrowed from the alignment's account list, so the result must not outlive the
// accounts.
TAccountTableReport::TItemList TAccountTableReport::AllItems() const
{
  TItemList items;
  const auto& list = fAlignment.Account().AccountList();
  items.reserve(list.size());
  for (const auto& account : list)
    items.push_back(account.get());
  return items;
}

QString TAccountTableReport::SheetPlural() const { return fAlignment.Account().AccountPlural(); }

// Gives a fresh title for the listed kinds, whose wording follows the alignment's settings; the
// distances are among them because their title names the unit. The other kinds return no value.
std::optional<QString> TAccountTableReport::WordedTitle(TAccountTableColumnType kind) const
{
  switch (kind) {
  case atcZipcode:
  case atcHostZipcode:
  case atcTerritoryID:
  case atcTerritoryName:
  case atcDistrictID:
  case atcDistrictName:
  case atcRegionID:
  case atcRegionName:
  case atcRepID:
  case atcRepName:
  case atcDMID:
  case atcDMName:
  case atcRMID:
  case atcRMName:
  case atcDistanceToCenter:
  case atcDistanceToRep:
    return AccountColumnTitle(fAlignment, kind);
  default:
    return std::nullopt;
  }
}

std::int32_t TAccountTableReport::TextFieldCount() const { return fAlignment.DataDefinition().AccountTextCount(); }

QString TAccountTableReport::TextTitle(std::int32_t index) const
{
  return fAlignment.DataDefinition().AccountTextData(index)->Name();
}

std::int32_t TAccountTableReport::DataFieldCount() const
{
  return fAlignment.DataDefinition().AccountDataCount(false);
}

// Looks the element up by global index, which is why the bound is the count of all numeric
// elements and not DataFieldCount. Null means the column currently has no element.
const TDataDefinitionElement* TAccountTableReport::DataElement(const TAccountTableColumn& column) const
{
  const TDataDefinition& dd = fAlignment.DataDefinition();
  return column.GlobalIndex() >= 0 && column.GlobalIndex() < dd.NumericCount() ? dd.GetData(column.GlobalIndex())
                                                                              : nullptr;
}

// Checks a column's own index, which for numeric data counts account fields only. Each kind other
// than atcData is treated as a text field.
bool TAccountTableReport::ValidColumnIndex(TAccountTableColumnType kind, std::int32_t index) const
{
  if (kind == atcData)
    return index >= 0 && index < DataFieldCount();
  return index >= 0 && index < TextFieldCount();
}

// A numeric sort is stored by global index, unlike a column's index. With five numeric elements of
// which two have account scope, column indexes run from 0 to 1, while a sort index may lie
// anywhere from 0 to 4 but must map to an account field.
bool TAccountTableReport::ValidSortIndex(TAccountTableColumnType kind, std::int32_t index) const
{
  if (kind == atcData) {
    const TDataDefinition& dd = fAlignment.DataDefinition();
    return index >= 0 && index < dd.NumericCount() && dd.IndexToAccountIndex(index) >= 0;
  }
  return index >= 0 && index < TextFieldCount();
}

// Only numeric columns are checked; text columns do not affect the result.
bool TAccountTableReport::Integrity() const
{
  for (const auto& column : fColumnList)
    if (column->ColumnType() == atcData && !ValidColumnIndex(atcData, column->Index()))
      return false;
  return true;
}

// Recomputes each numeric column's account index from its global index and drops the column when
// the element is gone or has no account scope. The loop runs backwards so that an erase does not
// shift the entries still to be visited.
void TAccountTableReport::SyncDataColumns()
{
  const TDataDefinition& dd = fAlignment.DataDefinition();
  for (std::size_t i = fColumnList.size(); i-- > 0;) {
    TAccountTableColumn& column = *fColumnList[i];
    if (column.ColumnType() != atcData)
      continue;
    const std::int32_t g = column.GlobalIndex();
    const std::int32_t field = g >= 0 && g < dd.NumericCount() ? dd.IndexToAccountIndex(g) : -1;
    if (field < 0) {
      // Must come before the erase, which destroys the column that the report list would otherwise
      // still refer to.
      RemoveFromReport(&column);
      fColumnList.erase(fColumnList.begin() + std::ptrdiff_t(i));
    } else {
      column.SetIndex(field);
    }
  }
}

// The columns are synchronised first, so the base class works only with indexes that match the
// current data definition.
void TAccountTableReport::SetReportType(TCustomReportType value)
{
  SyncDataColumns();
  TLevelTableReport::SetReportType(value);
}

void TAccountTableReport::Update()
{
  SyncDataColumns();
  TLevelTableReport::Update();
}

void TAccountTableReport::BeginExport() { SyncDataColumns(); }

// Moves columns and sort to a new arrangement of the numeric elements; the data definition must
// already be the new one. Entry g of the configuration holds the old position of the element now
// at g, or -1 for a new element. With {2, -1, 0}, old 2 becomes 0, old 0 becomes 2, old 1 is
// dropped and position 1 is new.
void TAccountTableReport::ConfigureNumericData(const std::vector<std::int32_t>& xDataConfiguration)
{
  const TDataDefinition& dd = fAlignment.DataDefinition();
  const auto position = [&](std::int32_t v) { return ConfigPosition(xDataConfiguration, v); };
  // The report list goes first for two reasons: the next loop destroys dropped columns, and it
  // overwrites the old global indexes that this test needs.
  for (std::size_t i = fReportColumnList.size(); i-- > 0;)
    if (fReportColumnList[i]->ColumnType() == atcData && position(fReportColumnList[i]->GlobalIndex()) < 0)
      fReportColumnList.erase(fReportColumnList.begin() + std::ptrdiff_t(i));
  for (std::size_t i = fColumnList.size(); i-- > 0;) {
    TAccountTableColumn& column = *fColumnList[i];
    if (column.ColumnType() != atcData)
      continue;
    const std::int32_t p = position(column.GlobalIndex());
    if (p < 0) {
      fColumnList.erase(fColumnList.begin() + std::ptrdiff_t(i));
    } else {
      column.SetGlobalIndex(p);
      // An element without account scope yields -1 here, and the synchronisation after the loop
      // then removes the column.
      column.SetIndex(p < dd.NumericCount() ? dd.IndexToAccountIndex(p) : -1);
      column.SetTitle(DataTitle(fAlignment, p));
    }
  }
  // A column mapped to an element without account scope is never filled
  // from another element: it leaves both lists.
  SyncDataColumns();
  // New account elements get a column in the list of available columns only; the report itself
  // does not gain one. Here x is the account index that NewColumn expects, while g is the global
  // position looked up in the configuration.
  for (std::int32_t x = 0; x < DataFieldCount(); ++x) {
    const TDataDefinitionElement* element = dd.GetAccountData(x);
    for (std::int32_t g = 0; g < dd.NumericCount() && g < std::int32_t(xDataConfiguration.size()); ++g)
      if (dd.GetData(g) == element && xDataConfiguration[std::size_t(g)] == -1)
        fColumnList.push_back(NewColumn(atcData, x));
  }
  // The sort index is an old global position too and is mapped the same way. Under {2, -1, 0} a
  // sort on old 2 continues on 0, while a sort on old 1 falls back to ID with index -1.
  if (fSortType == atcData) {
    const std::int32_t p = position(fSortIndex);
    if (p < 0 || !ValidSortIndex(atcData, p)) {
      fSortType = atcID;
      fSortIndex = -1;
    } else {
      fSortIndex = p;
    }
  }
}

// Adds the kinds that the columns just read do not contain, so a stored list with fewer kinds is
// completed. Data and text columns are left out because they need a field index, and the segment
// column is not added here either.
void TAccountTableReport::AfterReadColumns()
{
  for (std::size_t k = 0; k < std::size(TAccountLevel::kKinds); ++k) {
    const auto kind = TAccountTableColumnType(k);
    if (kind == atcSegment || kind == atcData || kind == atcTextData)
      continue;
    if (!GetColumn(kind, -1))
      fColumnList.push_back(NewColumn(kind, -1));
  }
}

// Writes each account's distance to its territory's centre or representative into the account's
// tag value. There is one tag per account, so a call for one kind overwrites the results of the
// other.
void TAccountTableReport::CalculateDistances(const TItemList& accounts, TAccountTableColumnType kind)
{
  const bool toCenter = kind == atcDistanceToCenter;
  const bool miles = fAlignment.Zipcode().Miles();
  // Each territory's point in true latitude, settled here once: the centre
  // zip code is searched for on every call, so the workers only read this
  // table.
  const std::vector<TTerritory*>& territories = fAlignment.Territory().List();
  // An entry stays empty when the territory has no centre zip code or no representative; its
  // accounts then get distance 0.
  std::vector<std::optional<TGreatCirclePoint>> points(territories.size());
  for (std::size_t i = 0; i < territories.size(); ++i) {
    TTerritory* t = territories[i];
    if (toCenter) {
      // Stored latitudes are Mercator values and must be converted before any great-circle
      // computation; longitudes are used as they are.
      if (const TZipcode* center = t->Center())
        points[i] = GreatCirclePoint(MercatorToLatitude(center->Location().Latitude()), center->Location().Longitude());
    } else if (const TSalesRep* rep = TerritoryRep(t)) {
      points[i] = GreatCirclePoint(MercatorToLatitude(rep->Latitude()), rep->Longitude());
    }
  }
  // The workers share the points and territories read-only, and each writes only to the accounts
  // of its own range, so no lock is needed as long as no account is listed twice.
  par::parallel_for(par::blocked_range<std::size_t>(0, accounts.size(), 512), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      // The bound is the end of this worker's range, which also keeps the look-ahead inside the
      // list.
      if (i + kPrefetchAhead < range.end())
        PrefetchItem(accounts[i + kPrefetchAhead]);
      TAccount* account = accounts[i];
      double d = 0;
      if (const TTerritory* t = account->Territory()) {
        const std::size_t k = std::size_t(t->Index());
        // The order of the tests matters: the bound protects both lookups, and a negative index
        // fails it because the cast makes it huge. Comparing the pointer then makes sure that the
        // slot really belongs to this territory.
        if (k < points.size() && territories[k] == t && points[k])
          d = GreatCircleDistance(*points[k],
                                  GreatCirclePoint(MercatorToLatitude(account->Latitude()), account->Longitude()));
      }
      // The distance is in miles up to this point. The tag is written even when no distance was
      // found, so a value from an earlier calculation cannot remain.
      account->SetTagValue(miles ? d : MilesToKilometers(d));
    }
  });
}

// FillCell only reads the tag for a distance column, so this has to run before that column's
// cells, and one distance column must be finished before the other is prepared.
void TAccountTableReport::BeforeColumn(const TAccountTableColumn& column, const TItemList& items)
{
  if (column.ColumnType() == atcDistanceToCenter || column.ColumnType() == atcDistanceToRep)
    CalculateDistances(items, column.ColumnType());
}

// Writes one account's value into one cell. When the territory, host zip code, district, region or
// person is missing, nothing is written and the cell stays as it was passed in.
void TAccountTableReport::FillCell(TAccountTableColumn& column, TkvFlexCell& cell, TAccount* a)
{
  const auto text = [&](const QString& s) { WriteTextCell(cell, s); };
  const auto number = [&](double v) { WriteNumberCell(cell, v); };
  TTerritory* t = a->Territory();
  switch (column.ColumnType()) {
  case atcID: text(a->ID()); break;
  case atcName: text(a->Name()); break;
  case atcStreet: text(a->StreetAddress()); break;
  case atcStreet2: text(a->StreetAddress2()); break;
  case atcCity: text(a->City()); break;
  case atcState: text(a->State()); break;
  case atcZipcode:
  case atcHostZipcode: if (TZipcode* z = a->HostZip()) text(z->ID()); break;
  case atcLongitide: number(a->Longitude()); break;
  // Shown as true latitude in degrees, since the account stores the Mercator value.
  case atcLatitude: number(MercatorToLatitude(a->Latitude())); break;
  case atcGeocodeStatus:
    text(GeocodeStatusText(fAlignment, a->GeocodeStatus()));
    break;
  case atcOverride: number(a->IsOverride() ? 1 : 0); break;
  // The word is for display only; the segment sort compares the stored text, so accounts without a
  // segment sort as empty text and not under U.
  case atcSegment: text(a->Segment().isEmpty() ? QStringLiteral("Unassigned") : a->Segment()); break;
  case atcTerritoryID: if (t) text(t->ID()); break;
  case atcTerritoryName: if (t) text(t->Name()); break;
  case atcDistrictID: if (auto* d = AccountDistrict(a)) text(d->ID()); break;
  case atcDistrictName: if (auto* d = AccountDistrict(a)) text(d->Name()); break;
  case atcRegionID: if (auto* r = AccountRegion(a)) text(r->ID()); break;
  case atcRegionName: if (auto* r = AccountRegion(a)) text(r->Name()); break;
  case atcRepID: if (auto* p = AccountRep(a)) text(p->ID()); break;
  case atcRepName: if (auto* p = AccountRep(a)) text(p->Name()); break;
  case atcDMID: if (auto* p = AccountDistrictManager(a)) text(p->ID()); break;
  case atcDMName: if (auto* p = AccountDistrictManager(a)) text(p->Name()); break;
  case atcRMID: if (auto* p = AccountRegionManager(a)) text(p->ID()); break;
  case atcRMName: if (auto* p = AccountRegionManager(a)) text(p->Name()); break;
  case atcDistanceToCenter:
  case atcDistanceToRep: number(a->TagValue()); break;
  // Numeric values are fetched by global index, text values by the column's own index.
  case atcData: number(a->GetData(column.GlobalIndex())); break;
  case atcTextData: text(a->TextData().value(column.Index())); break;
  }
}

// Returns the sort key of a related object. No value means that the object is missing, which the
// sort keeps apart from an object whose ID or name is empty.
std::optional<QString> TAccountTableReport::RelatedKey(TAccountTableColumnType kind, TAccount* a)
{
  const auto id = [](const auto* o) { return o ? std::optional<QString>(o->ID()) : std::nullopt; };
  const auto name = [](const auto* o) { return o ? std::optional<QString>(o->Name()) : std::nullopt; };
  switch (kind) {
  case atcHostZipcode: return id(a->HostZip());
  case atcTerritoryID: return id(a->Territory());
  case atcTerritoryName: return name(a->Territory());
  case atcDistrictID: return id(AccountDistrict(a));
  case atcDistrictName: return name(AccountDistrict(a));
  case atcRegionID: return id(AccountRegion(a));
  case atcRegionName: return name(AccountRegion(a));
  case atcRepID: return id(AccountRep(a));
  case atcRepName: return name(AccountRep(a));
  case atcDMID: return id(AccountDistrictManager(a));
  case atcDMName: return name(AccountDistrictManager(a));
  case atcRMID: return id(AccountRegionManager(a));
  case atcRMName: return name(AccountRegionManager(a));
  default: return std::nullopt;
  }
}

// Sorts the items in place by one kind. The comparison result is multiplied by the direction, so 1
// sorts ascending and -1 descending, and each path reports the sort as handled.
bool TAccountTableReport::SortOwn(TItemList& items, TAccountTableColumnType kind, int direction)
{
  // An invalid data or text sort has fallen back to ID; the report keeps it.
  if (kind != fSortType)
    fSortType = kind;
  // For atcData this is a global numeric index, for atcTextData the text field's index.
  const std::int32_t index = fSortIndex;
  TItemSort<TAccount> sort(items, direction);
  const auto tie = [](const TAccount* a, const TAccount* b) { return FoldedCompare(a->ID(), b->ID()); };
  switch (kind) {
  case atcID: sort.ByID(); return true;
  case atcName: sort.ByText([](const TAccount* a) -> const QString& { return a->Name(); }); return true;
  case atcStreet: sort.ByText([](const TAccount* a) -> const QString& { return a->StreetAddress(); }); return true;
  case atcStreet2: sort.ByText([](const TAccount* a) -> const QString& { return a->StreetAddress2(); }); return true;
  case atcCity: sort.ByText([](const TAccount* a) -> const QString& { return a->City(); }); return true;
  case atcState: sort.ByText([](const TAccount* a) -> const QString& { return a->State(); }); return true;
  case atcSegment: sort.ByText([](const TAccount* a) -> const QString& { return a->Segment(); }); return true;
  case atcZipcode: sort.ByText([](const TAccount* a) -> const QString& { return a->Zipcode(); }); return true;
  case atcLongitide: sort.ByNumber([](const TAccount* a) { return a->Longitude(); }, true); return true;
  // The Mercator value can be compared without conversion because it grows steadily with the true
  // latitude, so the order is the same.
  case atcLatitude: sort.ByNumber([](const TAccount* a) { return a->Latitude(); }, true); return true;
  case atcGeocodeStatus: sort.ByNumber([](const TAccount* a) { return double(a->GeocodeStatus()); }, true); return true;
  // The override state is read once per account and kept beside the pointer, so the comparisons do
  // not have to ask for it again.
  case atcOverride: {
    std::vector<std::pair<TAccount*, bool>> keyed;
    keyed.reserve(items.size());
    for (TAccount* a : items)
      keyed.emplace_back(a, a->IsOverride());
    // Ascending puts accounts without an override first: if only a has one, c is 1 and 1 * 1 < 0
    // is false, so b goes ahead; with direction -1 the product is -1 and a does. The ID tie-break
    // turns with the direction as well. Equal IDs give 0 and so false both ways, as std::sort
    // requires.
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      const int c = a.second != b.second ? (a.second ? 1 : -1) : tie(a.first, b.first);
      return direction * c < 0;
    });
    for (std::size_t i = 0; i < items.size(); ++i)
      items[i] = keyed[i].first;
    return true;
  }
  case atcDistanceToCenter:
  case atcDistanceToRep:
    // Recalculated right before sorting, because the tags may still hold the other distance kind
    // or values from a different use.
    CalculateDistances(items, kind);
    sort.ByNumber([](const TAccount* a) { return a->TagValue(); }, false);
    return true;
  case atcData: sort.ByNumber([&](const TAccount* a) { return a->GetData(index); }, false); return true;
  case atcTextData:
    sort.By([&](const TAccount* a, const TAccount* b) {
      return OrdinalCompare(a->TextData().value(index), b->TextData().value(index));
    });
    return true;
  default: break;
  }
  // The host, territory and related kinds: the missing first, two missing
  // by ID.
  const bool folded = kind == atcHostZipcode || kind == atcTerritoryID || kind == atcTerritoryName;
  // Only the host zip code and the two territory kinds ask for folded comparison; the district,
  // region and person kinds do not.
  SortByOptionalKey(items, [&](TAccount* item) { return RelatedKey(kind, item); }, folded, kind != atcHostZipcode,
                    direction);
  return true;
}

}  // namespace reports
