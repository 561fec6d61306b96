/*
 * Fills, titles, sorts and filters a table with one row per person of a sales force alignment. The
 * base class works through the overrides here: people come from the alignment's list, are narrowed
 * by scope, ordered by one column kind and written cell by cell. Cell text and sort keys are
 * chosen by separate switches over the same kind, so a change to one kind usually touches several
 * of them. Distances take a detour: they are first stored in each person's TagValue and read back
 * from there, so they must be calculated before a distance column is sorted or filled.
 */
#include "reports/PersonnelTableReport.h"

#include <algorithm>
#include "support/Parallel.h"

#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/ReportsInternal.h"

namespace reports {

namespace {

using internal::kNumeric;
using internal::kRel;
using internal::kStd;
using internal::kText;
// The three sections format positive, negative and zero values, so a distance or rating of 0
// appears as a dash.
constexpr char kPersonDistanceFormat[] = "#,##0.0;-#,##0.00;-";
// FillCell writes 1 or 0 for this format: 1 takes the positive section and shows Yes, 0 takes the
// third and shows a red No.
constexpr char kLivesFormat[] = "\"Yes\";\"Error\";[RED]\"No\"";

}  // namespace

// Entries stand in the order of the enumerators, and AfterReadColumns turns positions in this
// table into kinds by a cast. A new kind therefore needs its entry at the matching position, and
// the array size in the header must grow with it.
const TKindInfo TPersonnelLevel::kKinds[31] = {
    {"ptcID", kStd | kfIdentity, nullptr, TSortPattern::ID},
    {"ptcName", kStd | kfIdentity, nullptr, kText},
    {"ptcStreet", kStd, nullptr, kText},
    {"ptcStreet2", kStd, nullptr, kText},
    {"ptcCity", kStd, nullptr, kText},
    {"ptcState", kStd, nullptr, kText},
    {"ptcZipcode", kStd, nullptr, kText},
    {"ptcLongitide", kfRight, kDegreesFormat, kNumeric},
    {"ptcLatitude", kfRight, kDegreesFormat, kNumeric},
    {"ptcGeocodeStatus", 0, nullptr, kNumeric},
    {"ptcJobTitle", kStd, nullptr, kText},
    {"ptcLevel", kStd, nullptr, kNumeric},
    {"ptcAssignedGeographyID", kStd, nullptr, kText},
    {"ptcAssignedGeographyName", kStd, nullptr, kText},
    {"ptcEmail", 0, nullptr, kText},
    {"ptcPhone", 0, nullptr, kText},
    {"ptcTerritoryID", 0, nullptr, kRel},
    {"ptcTerritoryName", 0, nullptr, kRel},
    {"ptcDistrictID", 0, nullptr, kRel},
    {"ptcDistrictName", 0, nullptr, kRel},
    {"ptcRegionID", 0, nullptr, kRel},
    {"ptcRegionName", 0, nullptr, kRel},
    {"ptcManagerID", kStd, nullptr, kText},
    {"ptcManagerName", kStd, nullptr, kText},
    {"ptcLivesInGeography", 0, kLivesFormat, kNumeric},
    {"ptcDistanceToCenter", kfRight, kPersonDistanceFormat, kNumeric},
    {"ptcDistanceToEdge", kfRight, kPersonDistanceFormat, kNumeric},
    {"ptcPerformanceRating", kfRight, kPersonDistanceFormat, kNumeric},
    {"ptcResidesInTerritory", 0, nullptr, kRel},
    {"ptcResidesInDistrict", 0, nullptr, kRel},
    {"ptcResidesInRegion", 0, nullptr, kRel},
};

// Holds the same kinds as kKinds, each once, but in an order of its own: ptcEmail, for example,
// follows ptcZipcode here, while its enumerator comes after the assigned geography kinds. A
// position in this array is therefore not a kind's value.
const TPersonnelTableColumnType TPersonnelLevel::kAvailable[31] = {
    ptcID, ptcName, ptcStreet, ptcStreet2, ptcCity, ptcState, ptcZipcode, ptcEmail, ptcPhone, ptcLongitide,
    ptcLatitude, ptcGeocodeStatus, ptcJobTitle, ptcPerformanceRating, ptcLevel, ptcAssignedGeographyID,
    ptcAssignedGeographyName, ptcLivesInGeography, ptcResidesInTerritory, ptcResidesInDistrict, ptcResidesInRegion,
    ptcDistanceToCenter, ptcDistanceToEdge, ptcManagerID, ptcManagerName, ptcTerritoryID, ptcTerritoryName,
    ptcDistrictID, ptcDistrictName, ptcRegionID, ptcRegionName};

// Builds the title from fixed words and, for some kinds, from the alignment's own names for its
// levels. With levels named Territory, District and Region, ptcAssignedGeographyID gives "Assigned
// Territory/District/Region ID". Kinds that use such names or the distance unit must also be
// listed in WordedTitle.
QString PersonnelColumnTitle(const TSalesForceAlignment& a, TPersonnelTableColumnType kind)
{
  const QString& territory = a.Territory().TerritoryName();
  const QString& district = a.District().DistrictName();
  const QString& region = a.Region().RegionName();
  // The closing bracket belongs to the unit, because the distance titles below end with an open
  // one: "Distance to Edge (" plus "km)".
  const QString unit = a.Zipcode().Miles() ? QStringLiteral("miles)") : QStringLiteral("km)");
  const QString levels = territory + "/" + district + "/" + region;
  switch (kind) {
  case ptcID: return QStringLiteral("Personnel ID");
  case ptcName: return QStringLiteral("Name");
  case ptcStreet: return QStringLiteral("Street");
  case ptcStreet2: return QStringLiteral("Street 2");
  case ptcCity: return QStringLiteral("City");
  case ptcState: return QStringLiteral("State");
  case ptcZipcode: return a.Zipcode().ShapeName();
  case ptcLongitide: return QStringLiteral("Longitude");
  case ptcLatitude: return QStringLiteral("Latitude");
  case ptcGeocodeStatus: return QStringLiteral("Geocoding Status");
  case ptcJobTitle: return QStringLiteral("Job Title");
  case ptcLevel: return QStringLiteral("Level in Organization");
  case ptcAssignedGeographyID: return "Assigned " + levels + " ID";
  case ptcAssignedGeographyName: return "Assigned " + levels + " Name";
  case ptcEmail: return QStringLiteral("Email");
  case ptcPhone: return QStringLiteral("Phone Number");
  case ptcTerritoryID: return territory + " ID";
  case ptcTerritoryName: return territory + " Name";
  case ptcDistrictID: return district + " ID";
  case ptcDistrictName: return district + " Name";
  case ptcRegionID: return region + " ID";
  case ptcRegionName: return region + " Name";
  case ptcManagerID: return QStringLiteral("Manager's ID");
  case ptcManagerName: return QStringLiteral("Manager's Name");
  case ptcLivesInGeography: return QStringLiteral("Lives in Geography");
  case ptcDistanceToCenter: return "Distance to Center (" + unit;
  case ptcDistanceToEdge: return "Distance to Edge (" + unit;
  case ptcPerformanceRating: return QStringLiteral("Performance Rating");
  case ptcResidesInTerritory: return "Resides in " + territory;
  case ptcResidesInDistrict: return "Resides in " + district;
  case ptcResidesInRegion: return "Resides in " + region;
  }
  // Reached only by a value outside the enumeration, as each enumerator has its case above.
  return QString();
}

// The index is ignored and the base gets -1, since a kind has no numbered variants in this report;
// lookups with GetColumn pass -1 to match. The title is worded once, here, so a later change of a
// level name or unit does not reach fTitle by itself.
TPersonnelTableColumn::TPersonnelTableColumn(TSalesForceAlignment& aAlignment,
                                             TPersonnelTableColumnType aColumnType, std::int32_t /*aIndex*/)
    : TLevelColumn(aAlignment, aColumnType, -1)
{
  fTitle = PersonnelColumnTitle(aAlignment, aColumnType);
}

TPersonnelTableReport::TPersonnelTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : TLevelTableReport(aAlignment, aPreferences)
{
  // Called from this constructor's body because virtual calls made in the base constructor would
  // not yet reach this class's overrides, such as NewColumn and Filtered.
  CreateColumns();
}

std::unique_ptr<TPersonnelTableColumn> TPersonnelTableReport::NewColumn(TPersonnelTableColumnType kind,
                                                                        std::int32_t index)
{
  return std::make_unique<TPersonnelTableColumn>(fAlignment, kind, index);
}

// Answers true for kinds that would add nothing: district and region columns when the alignment
// has no districts or regions, and the two personnel ID columns when names serve as IDs. The kinds
// telling where a person resides are not tested here.
bool TPersonnelTableReport::Filtered(TPersonnelTableColumnType kind) const
{
  switch (kind) {
  case ptcDistrictID:
  case ptcDistrictName:
    return fAlignment.District().Count() == 0;
  case ptcRegionID:
  case ptcRegionName:
    return fAlignment.Region().Count() == 0;
  case ptcID:
  case ptcManagerID:
    return fAlignment.Rep().NameIsID();
  default:
    return false;
  }
}

// The list is returned by value, so erasing or sorting entries leaves the alignment's own list as
// it was. The people themselves are shared, and a tag set through one list is seen through the
// other.
TPersonnelTableReport::TItemList TPersonnelTableReport::AllItems() const { return fAlignment.Rep().List(); }

// Gives a fresh title for exactly those kinds whose wording depends on the alignment, and nothing
// for kinds with a fixed title.
std::optional<QString> TPersonnelTableReport::WordedTitle(TPersonnelTableColumnType kind) const
{
  switch (kind) {
  case ptcZipcode:
  case ptcAssignedGeographyID:
  case ptcAssignedGeographyName:
  case ptcTerritoryID:
  case ptcTerritoryName:
  case ptcDistrictID:
  case ptcDistrictName:
  case ptcRegionID:
  case ptcRegionName:
  case ptcDistanceToCenter:
  case ptcDistanceToEdge:
  case ptcResidesInTerritory:
  case ptcResidesInDistrict:
  case ptcResidesInRegion:
    return PersonnelColumnTitle(fAlignment, kind);
  default:
    return std::nullopt;
  }
}

void TPersonnelTableReport::AddToReport(TPersonnelTableColumnType xType, std::int32_t /*aIndex*/)
{
  // A kind without an available column is passed over silently.
  if (TPersonnelTableColumn* column = GetColumn(xType, -1))
    TLevelTableReport::AddToReport(column, -1);
}

// Adds a column for each kind the read left out, so that every kind can be found afterwards. Added
// columns go to the end in enumerator order, and the lookup before each one prevents a second
// column of the same kind.
void TPersonnelTableReport::AfterReadColumns()
{
  for (std::size_t k = 0; k < std::size(TPersonnelLevel::kKinds); ++k)
    if (!GetColumn(TPersonnelTableColumnType(k), -1))
      fColumnList.push_back(NewColumn(TPersonnelTableColumnType(k), -1));
}

void TPersonnelTableReport::FilterItems(TItemList& items) const
{
  if (fScope == prsAll)
    return;
  // The test is for membership among a person's roles, so somebody holding two roles is listed
  // under both scopes. Any scope other than the three tested before counts as second line manager.
  const TRepRole role = fScope == prsSalesReps ? rrRep : (fScope == prsFLMs ? rrFirstLineManager : rrSecondLineManager);
  std::erase_if(items, [&](const TSalesRep* p) { return !p->Roles().Contains(role); });
}

// Distances arise in miles and are converted last, so 10 miles is stored as about 16.1 when the
// unit is kilometers. There is one tag per person, so calculating one distance kind overwrites the
// other.
void TPersonnelTableReport::CalculateDistances(const TItemList& people, TPersonnelTableColumnType kind)
{
  const bool toCenter = kind == ptcDistanceToCenter;
  const bool miles = fAlignment.Zipcode().Miles();
  // Centres are computed on first use: settle them here, not in the workers.
  for (TTerritory* t : fAlignment.Territory().List())
    t->CenterLatitude();
  for (TDistrict* d : fAlignment.District().List())
    d->CenterLatitude();
  for (TRegion* r : fAlignment.Region().List())
    r->CenterLatitude();
  // Each pass writes only the tag of its own person, which keeps the passes independent as long as
  // nobody is in the list twice.
  par::parallel_for(std::size_t(0), people.size(), [&](std::size_t i) {
    TSalesRep* p = people[i];
    double d = 0;
    // The edge distance is 0 for someone living inside the geography; the center distance is
    // measured in either case.
    if (p->Territory())
      d = toCenter ? p->ToCenterOfGeography() : (p->LivesInGeography() ? 0 : p->ToEdgeOfGeography());
    p->SetTagValue(miles ? d : MilesToKilometers(d));
  });
}

// Both distance columns read the same tag in FillCell, so the cells of one must be written before
// this runs for the other.
void TPersonnelTableReport::BeforeColumn(const TPersonnelTableColumn& column, const TItemList& items)
{
  if (column.ColumnType() == ptcDistanceToCenter || column.ColumnType() == ptcDistanceToEdge)
    CalculateDistances(items, column.ColumnType());
}

namespace {

// Tests run from the highest level down, so a person who meets several is named by the highest.
// Someone who meets none gets an empty text.
QString LevelText(const TSalesForceAlignment& a, const TSalesRep* p)
{
  if (p->IsRegionalManager())
    return a.Rep().RMsCalled();
  if (p->IsDistrictManager())
    return a.Rep().DMsCalled();
  if (p->IsRep())
    return a.Rep().RepsCalled();
  return QString();
}

// The territory of the zip code the person is located in, which can differ from the person's own
// Territory(). Null when there is no host zip code.
TTerritory* HomeTerritory(const TSalesRep* p) { return p->HostZip() ? p->HostZip()->Territory() : nullptr; }

}  // namespace

// Where a territory, district, region or host zip code is missing, nothing is written to the cell.
// The distance cases only read TagValue and rely on BeforeColumn having set it for this very kind.
void TPersonnelTableReport::FillCell(TPersonnelTableColumn& column, TkvFlexCell& cell, TSalesRep* p)
{
  const auto text = [&](const QString& s) { WriteTextCell(cell, s); };
  const auto number = [&](double v) { WriteNumberCell(cell, v); };
  switch (column.ColumnType()) {
  case ptcID: text(p->ID()); break;
  case ptcName: text(p->Name()); break;
  case ptcStreet: text(p->StreetAddress()); break;
  case ptcStreet2: text(p->StreetAddress2()); break;
  case ptcCity: text(p->City()); break;
  case ptcState: text(p->State()); break;
  case ptcZipcode: if (TZipcode* z = p->HostZip()) text(z->ID()); break;
  case ptcLongitide: number(p->Longitude()); break;
  // The latitude is held as a Mercator ordinate and becomes degrees only here; the longitude above
  // needs no such step.
  case ptcLatitude: number(MercatorToLatitude(p->Latitude())); break;
  case ptcGeocodeStatus: text(GeocodeStatusText(fAlignment, p->GeocodeStatus())); break;
  case ptcJobTitle: text(p->JobTitle()); break;
  case ptcLevel: text(LevelText(fAlignment, p)); break;
  case ptcAssignedGeographyID: text(p->AssignedGeographyID()); break;
  case ptcAssignedGeographyName: text(p->AssignedGeographyName()); break;
  case ptcEmail: text(p->Email()); break;
  case ptcPhone: text(p->PhoneNumber()); break;
  case ptcTerritoryID: if (TTerritory* t = p->Territory()) text(t->ID()); break;
  case ptcTerritoryName: if (TTerritory* t = p->Territory()) text(t->Name()); break;
  case ptcDistrictID: if (auto* d = RepDistrict(p)) text(d->ID()); break;
  case ptcDistrictName: if (auto* d = RepDistrict(p)) text(d->Name()); break;
  case ptcRegionID: if (auto* r = RepRegion(p)) text(r->ID()); break;
  case ptcRegionName: if (auto* r = RepRegion(p)) text(r->Name()); break;
  case ptcManagerID: text(p->ManagersID()); break;
  case ptcManagerName: text(p->ManagersName()); break;
  case ptcLivesInGeography: number(p->LivesInGeography() ? 1 : 0); break;
  case ptcDistanceToCenter:
  case ptcDistanceToEdge: number(p->TagValue()); break;
  case ptcPerformanceRating: number(p->PerformanceRating()); break;
  case ptcResidesInTerritory: if (TTerritory* t = HomeTerritory(p)) text(t->ID()); break;
  case ptcResidesInDistrict: if (p->HostZip()) if (auto* d = ZipcodeDistrict(p->HostZip())) text(d->ID()); break;
  case ptcResidesInRegion: if (p->HostZip()) if (auto* r = ZipcodeRegion(p->HostZip())) text(r->ID()); break;
  }
}

// Supplies the sort key for columns showing a related territory, district or region, taking the
// same ID or name that FillCell writes. An empty result marks a person without that relation,
// which keeps it apart from an empty name.
std::optional<QString> TPersonnelTableReport::RelatedKey(TPersonnelTableColumnType kind, TSalesRep* p)
{
  const auto id = [](const auto* o) { return o ? std::optional<QString>(o->ID()) : std::nullopt; };
  const auto name = [](const auto* o) { return o ? std::optional<QString>(o->Name()) : std::nullopt; };
  TZipcode* home = p->HostZip();
  switch (kind) {
  case ptcTerritoryID: return id(p->Territory());
  case ptcTerritoryName: return name(p->Territory());
  case ptcDistrictID: return id(RepDistrict(p));
  case ptcDistrictName: return name(RepDistrict(p));
  case ptcRegionID: return id(RepRegion(p));
  case ptcRegionName: return name(RepRegion(p));
  case ptcResidesInTerritory: return id(HomeTerritory(p));
  case ptcResidesInDistrict: return home ? id(ZipcodeDistrict(home)) : std::nullopt;
  case ptcResidesInRegion: return home ? id(ZipcodeRegion(home)) : std::nullopt;
  default: return std::nullopt;
  }
}

bool TPersonnelTableReport::SortOwn(TItemList& items, TPersonnelTableColumnType kind, int direction)
{
  TItemSort<TSalesRep> sort(items, direction);
  switch (kind) {
  case ptcID: sort.ByID(); return true;
  // The stated reference type spares a copy of the string, which a deduced return type would make.
  // It requires an accessor that itself returns a reference; the assigned geography kinds below
  // return by value.
  case ptcName: sort.ByText([](const TSalesRep* p) -> const QString& { return p->Name(); }); return true;
  case ptcStreet: sort.ByText([](const TSalesRep* p) -> const QString& { return p->StreetAddress(); }); return true;
  case ptcStreet2: sort.ByText([](const TSalesRep* p) -> const QString& { return p->StreetAddress2(); }); return true;
  case ptcCity: sort.ByText([](const TSalesRep* p) -> const QString& { return p->City(); }); return true;
  case ptcState: sort.ByText([](const TSalesRep* p) -> const QString& { return p->State(); }); return true;
  case ptcEmail: sort.ByText([](const TSalesRep* p) -> const QString& { return p->Email(); }); return true;
  case ptcPhone: sort.ByText([](const TSalesRep* p) -> const QString& { return p->PhoneNumber(); }); return true;
  case ptcJobTitle: sort.ByText([](const TSalesRep* p) -> const QString& { return p->JobTitle(); }); return true;
  case ptcZipcode: sort.ByText([](const TSalesRep* p) -> const QString& { return p->Zipcode(); }); return true;
  case ptcAssignedGeographyID: sort.ByText([](const TSalesRep* p) { return p->AssignedGeographyID(); }); return true;
  case ptcAssignedGeographyName: sort.ByText([](const TSalesRep* p) { return p->AssignedGeographyName(); }); return true;
  case ptcLongitide: sort.ByNumber([](const TSalesRep* p) { return p->Longitude(); }, true); return true;
  // Compares the stored Mercator values without converting them: the projection rises steadily
  // with latitude, so the order is the same as in degrees.
  case ptcLatitude: sort.ByNumber([](const TSalesRep* p) { return p->Latitude(); }, true); return true;
  case ptcGeocodeStatus: sort.ByNumber([](const TSalesRep* p) { return double(p->GeocodeStatus()); }, true); return true;
  // Orders by the numeric level and not by the wording shown in the cell.
  case ptcLevel: sort.ByNumber([](const TSalesRep* p) { return double(p->Level()); }, true); return true;
  case ptcPerformanceRating: sort.ByNumber([](const TSalesRep* p) { return p->PerformanceRating(); }, true); return true;
  case ptcDistanceToCenter:
  case ptcDistanceToEdge:
    // Recalculated for each sort, because the tags may still hold the other distance kind.
    CalculateDistances(items, kind);
    sort.ByNumber([](const TSalesRep* p) { return p->TagValue(); }, false);
    return true;
  case ptcManagerID:
  case ptcManagerName:
  case ptcLivesInGeography:
    // Not sorted: the list's order stays.
    return true;
  default: break;
  }
  const bool folded = kind == ptcTerritoryID || kind == ptcTerritoryName || kind == ptcRegionID ||
                      kind == ptcResidesInTerritory || kind == ptcResidesInRegion;
  // Only the kinds answered by RelatedKey get this far, since all others have returned above. A
  // new kind without a case there would have no key for anyone.
  SortByOptionalKey(items, [&](TSalesRep* item) { return RelatedKey(kind, item); }, folded, true, direction);
  return true;
}

}  // namespace reports
