/*
 * Turns the territories, districts, regions and accounts of an alignment into feature collections
 * for the writers. Areas go through CollectPolygons, which skips objects without a solid part,
 * converts the shape to longitude and latitude rings, and then adds the properties; accounts
 * become points in CollectAccounts. Both start with ReadNames, because the territory and account
 * property methods take their captions from the shared fNames. The flags in fExportData and
 * fExportSegments decide which data fields and segments become properties.
 */
#include "export/FeatureCollector.h"

#include "export/Antimeridian.h"
#include "export/ExportWriter.h"

#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "support/Colors.h"

namespace {

const QString kUnassigned = QStringLiteral("Unassigned");
// The name of the accounts without a segment, as the reports call them; an
// attribute always has a name.
const QString kNoSegment = QStringLiteral("No Segment");

// The outline is derived from the fill, so the two stay related whatever colour the object has.
void SetColors(TExportFeature& feature, TColor color)
{
  feature.SetFillColor(color);
  feature.SetStrokeColor(DarkenColor(color, 0.8));
}

} // namespace

// All fields and segments start switched on. The flag vectors keep the size they get here, so an
// element added to the alignment later has no flag and is not exported.
TExportFeatureCollector::TExportFeatureCollector(TSalesForceAlignment& alignment)
    : fAlignment(alignment),
      fExportData(std::size_t(alignment.DataDefinition().NumericCount()), true),
      fExportSegments(std::size_t(alignment.Account().Segment().Count()), true)
{
}

// Finds only runs along a meridian or a parallel, by exact comparison: with (5,1), (5,2), (5,3)
// the middle point is redundant, while a point on a slanted straight line is not. A missing
// neighbour means the end of a ring, and that point stays.
bool TExportFeatureCollector::IsRedundantPoint(const TGeoVertex* previous, const TGeoVertex* current,
                                               const TGeoVertex* next)
{
  if (!previous || !current || !next)
    return false;
  if (previous->fLongitude == current->fLongitude && current->fLongitude == next->fLongitude)
    return true;
  return previous->fLatitude == current->fLatitude && current->fLatitude == next->fLatitude;
}

// A shape with holes alone yields no polygon in ShapePolygonParts, so CollectPolygons uses this
// test to leave such an object out.
bool TExportFeatureCollector::HasSolidPart(const TGeoShape& shape)
{
  for (int i = 0; i < shape.Count(); ++i)
    if (!shape.Part(i).IsHole())
      return true;
  return false;
}

// Groups part indexes into polygons, relying on the part order: a hole can only join a solid part
// that comes before it. Solid 0, hole 1 inside it, solid 2, hole 3 inside that give {0, {1}} and
// {2, {3}}. A hole whose first point lies in no earlier solid part is left out.
std::vector<TShapePolygonParts> ShapePolygonParts(const TGeoShape& shape)
{
  const int count = shape.Count();
  std::vector<TShapePolygonParts> polygons;
  for (int i = 0; i < count; ++i) {
    const TGeoPart& part = shape.Part(i);
    if (!part.IsHole()) {
      polygons.push_back({i, {}});
      continue;
    }
    // The test below needs a first vertex, which a part without points does not have.
    if (part.PointCount() == 0)
      continue;
    const TGeoVertex& first = part.Vertex(0);
    // Searched from the latest solid part backwards. If solid 2 is an island inside solid 0, a
    // point in the island lies within both outlines, and this order gives the hole to the island.
    // The decrement within the condition lets the unsigned index stop after 0.
    for (std::size_t k = polygons.size(); k-- > 0;)
      if (shape.Part(polygons[k].fSolid).IsPointInPart(first.fLongitude, first.fLatitude)) {
        polygons[k].fHoles.push_back(i);
        break;
      }
  }
  return polygons;
}

// Vertices carry Mercator values in fLatitude, so each is converted on its way into a ring, while
// the longitude is taken over unchanged. An empty keep function means that every point is kept.
std::vector<TExportPolygon> ShapePolygons(const TGeoShape& shape, const TKeepRingPoint& keep)
{
  const auto fill = [&keep](TExportRing& ring, const TGeoPart& part) {
    const std::span<const TGeoVertex> points = part.Vertices();
    ring.Reserve(points.size());
    if (!keep) {
      for (const TGeoVertex& v : points)
        ring.AddPoint(v.fLongitude, MercatorToLatitude(v.fLatitude));
      return;
    }
    // The last point kept, not the last one seen. For longitude 5 with latitudes 1, 2, 3, 4 and
    // then (6,4), IsRedundantPoint drops 2 and 3, both measured against 1, and keeps 4 as the
    // corner. Comparing with dropped points would judge a point by a neighbour that is not in the
    // ring.
    const TGeoVertex* previous = nullptr;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Null at the last point. The ring is not treated as circular here, so IsRedundantPoint
      // keeps its first and last points.
      const TGeoVertex* next = i + 1 < points.size() ? &points[i + 1] : nullptr;
      if (!keep(previous, points[i], next))
        continue;
      ring.AddPoint(points[i].fLongitude, MercatorToLatitude(points[i].fLatitude));
      previous = &points[i];
    }
  };
  std::vector<TExportPolygon> polygons;
  for (const TShapePolygonParts& parts : ShapePolygonParts(shape)) {
    TExportPolygon& polygon = polygons.emplace_back();
    fill(polygon.OuterRing(), shape.Part(parts.fSolid));
    for (int h : parts.fHoles)
      fill(polygon.AddHole(), shape.Part(h));
  }
  // Wrapping comes after thinning and conversion, so it works on the final points in degrees.
  return WrapPolygons(std::move(polygons));
}

void TExportFeatureCollector::AddShape(TExportFeature& feature, const TGeoShape& shape) const
{
  TKeepRingPoint keep;
  // Left empty when thinning is off, which sends ShapePolygons through its shorter loop without a
  // call per point.
  if (fRemoveRedundant)
    keep = [](const TGeoVertex* previous, const TGeoVertex& current, const TGeoVertex* next) {
      return !IsRedundantPoint(previous, &current, next);
    };
  std::vector<TExportPolygon> polygons = ShapePolygons(shape, keep);
  // Decided by the polygons that ShapePolygons returns, not by the number of parts: one solid part
  // with two holes is still a single polygon. With one polygon or none the feature keeps the
  // geometry type it was made with.
  if (polygons.size() > 1)
    feature.SetGeometryType(egtMultiPolygon);
  for (TExportPolygon& polygon : polygons)
    feature.AddPolygon() = std::move(polygon);
}

template <typename TGet>
void TExportFeatureCollector::AddDataProperties(TExportFeature& feature, TGet value, bool accountScope) const
{
  const TDataDefinition& definition = fAlignment.DataDefinition();
  // The smaller count guards both sides: with 3 flags and 4 defined fields only indexes 0 to 2 are
  // visited, and with fewer fields than flags GetData is not asked beyond the end.
  const std::int32_t n = std::min<std::int32_t>(definition.NumericCount(), std::int32_t(fExportData.size()));
  for (std::int32_t i = 0; i < n; ++i) {
    if (!fExportData[std::size_t(i)])
      continue;
    const TDataDefinitionElement* element = definition.GetData(i);
    // Account features leave out fields of zipcode scope, even when their flag is on.
    if (accountScope && element->DataScope() == desZipcode)
      continue;
    feature.AddProperty(element->Name(), value(i));
  }
}

// Adds one property per segment switched on and returns the sum of just those: counts 5, 3 and 2
// with the second switched off give 7. A firstName replaces the name of segment 0 only; without
// it, an empty name falls back to "No Segment".
template <typename TGet>
double TExportFeatureCollector::AddSegmentProperties(TExportFeature& feature, TGet count,
                                                     const QString* firstName) const
{
  const TSegmentList& segments = fAlignment.Account().Segment();
  const std::int32_t n = std::min<std::int32_t>(segments.Count(), std::int32_t(fExportSegments.size()));
  double total = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (!fExportSegments[std::size_t(i)])
      continue;
    const double value = count(i);
    const QString& name = i == 0 && firstName ? *firstName : segments[i]->Name();
    feature.AddProperty(name.isEmpty() ? kNoSegment : name, value);
    total += value;
  }
  return total;
}

void TExportFeatureCollector::AddTerritoryProperties(TExportFeature& feature, const TTerritory& territory) const
{
  feature.AddProperty(fNames.fTerritoryID, territory.ID());
  feature.AddProperty(fNames.fTerritoryName, territory.Name());
  // With a single district these columns would be the same for all territories, so they are left
  // out. Otherwise both are always written, with "Unassigned" for a territory that has no
  // district.
  if (fAlignment.District().Count() > 1) {
    const TCustomDistrict* district = territory.District();
    feature.AddProperty(fNames.fDistrictID, district ? district->ID() : kUnassigned);
    feature.AddProperty(fNames.fDistrictName, district ? district->Name() : kUnassigned);
  }
  // Unlike the district, a missing or nameless rep adds no property at all. The ID is written only
  // when it differs from the name, so the same text does not appear twice.
  if (const TCustomRep* rep = territory.Rep(); rep && !rep->Name().isEmpty()) {
    if (rep->ID() != rep->Name())
      feature.AddProperty(fNames.fRepID, rep->ID());
    feature.AddProperty(fNames.fRepName, rep->Name());
  }
  AddDataProperties(feature, [&](std::int32_t i) { return territory.GetData(i); });

  // The first segment is named by the account plural when it is the only
  // one, else "Unassigned".
  const QString& first = fAlignment.Account().Segment().Count() == 1 ? fNames.fPlural : kUnassigned;
  const double total =
      AddSegmentProperties(feature, [&](std::int32_t i) { return territory.GetSegmentCount(i); }, &first);
  // The total covers the segments switched on, not necessarily all accounts of the territory.
  if (fExportAccountTotals)
    feature.AddProperty(fNames.fTotal, total);
}

// Builds its captions from the alignment's current names rather than from fNames. The manager is
// added only when one with a name exists, so features of one collection can differ in their
// properties.
void TExportFeatureCollector::AddDistrictProperties(TExportFeature& feature, TDistrict& district) const
{
  const QString& d = fAlignment.District().DistrictName();
  feature.AddProperty(d + " ID", district.ID());
  feature.AddProperty(d + " Name", district.Name());
  if (const TCustomRep* manager = district.Manager(); manager && !manager->Name().isEmpty())
    feature.AddProperty(d + " Manager", manager->Name());
  // Counts are passed as double to be stored as numeric properties, which the JSON writers write
  // as numbers rather than strings.
  feature.AddProperty("Assigned " + fAlignment.Territory().TerritoryNamePlural(), double(district.TerritoryCount()));
  AddDataProperties(feature, [&](std::int32_t i) { return district.GetData(i); });
  AddSegmentProperties(feature, [&](std::int32_t i) { return district.GetSegmentCount(i); });
}

// Follows the pattern of AddDistrictProperties one level higher, with a count of districts ahead
// of the count of territories. No first name is passed for the segments, so segment 0 appears
// under its own name or as "No Segment".
void TExportFeatureCollector::AddRegionProperties(TExportFeature& feature, TRegion& region) const
{
  const QString& rg = fAlignment.Region().RegionName();
  feature.AddProperty(rg + " ID", region.ID());
  feature.AddProperty(rg + " Name", region.Name());
  if (const TCustomRep* manager = region.Manager(); manager && !manager->Name().isEmpty())
    feature.AddProperty(rg + " Manager", manager->Name());
  feature.AddProperty("Assigned " + fAlignment.District().DistrictNamePlural(), double(region.DistrictCount()));
  feature.AddProperty("Assigned " + fAlignment.Territory().TerritoryNamePlural(), double(region.TerritoryCount()));
  AddDataProperties(feature, [&](std::int32_t i) { return region.GetData(i); });
  AddSegmentProperties(feature, [&](std::int32_t i) { return region.GetSegmentCount(i); });
}

void TExportFeatureCollector::AddAccountProperties(TExportFeature& feature, const TAccount& account) const
{
  feature.AddProperty(fNames.fAccountID, account.ID());
  feature.AddProperty(fNames.fAccountName, account.Name());
  const std::pair<const char*, const QString*> address[] = {{"Street Address", &account.StreetAddress()},
                                                            {"City", &account.City()},
                                                            {"State", &account.State()},
                                                            {"Zipcode", &account.Zipcode()}};
  // Only address fields with content become properties, so an account without a street simply has
  // no "Street Address".
  for (const auto& [name, value] : address)
    if (!value->isEmpty())
      feature.AddProperty(QString::fromLatin1(name), *value);
  feature.AddProperty("Segment", account.Segment().isEmpty() ? kUnassigned : account.Segment());
  // District and rep are reached through the territory, so an account without one gets
  // "Unassigned" for each of them. The territory is shown by its ID, but the district by its name.
  const TTerritory* territory = account.Territory();
  feature.AddProperty(fAlignment.Territory().TerritoryName(), territory ? territory->ID() : kUnassigned);
  if (fAlignment.District().Count() > 1) {
    const TCustomDistrict* district = territory ? territory->District() : nullptr;
    feature.AddProperty(fAlignment.District().DistrictName(), district ? district->Name() : kUnassigned);
  }
  const QString repName = territory ? territory->RepName() : QString();
  feature.AddProperty(fAlignment.Rep().RepsCalled(), repName.isEmpty() ? kUnassigned : repName);
  AddDataProperties(feature, [&](std::int32_t i) { return account.GetData(i); }, true);
  const TDataDefinition& definition = fAlignment.DataDefinition();
  const QStringList& texts = account.TextData();
  // Texts are matched to their definitions by index. An account may hold fewer texts than are
  // defined: with three definitions and two texts, index 2 is skipped, as is an empty text.
  for (std::int32_t i = 0; i < definition.AccountTextCount(); ++i)
    if (i < texts.size() && !texts[i].isEmpty())
      feature.AddProperty(definition.AccountTextData(i)->Name(), texts[i]);
}

// Read again at the start of each collection, so renamed terms take effect without a new
// collector. It changes fNames although it is const, so one collector must not run two collections
// at the same time.
void TExportFeatureCollector::ReadNames() const
{
  const QString& t = fAlignment.Territory().TerritoryName();
  const QString& d = fAlignment.District().DistrictName();
  const QString& p = fAlignment.Rep().RepsCalled();
  const TAlignmentAccounts& accounts = fAlignment.Account();
  // Matched to the fields of fNames by position. All values are strings, so a changed order still
  // compiles but puts captions on the wrong properties.
  fNames = {t + " ID",
            t + " Name",
            d + " ID",
            d + " Name",
            p + " ID",
            p + " Name",
            accounts.AccountPlural(),
            "Total " + accounts.AccountPlural(),
            accounts.AccountName() + " ID",
            accounts.AccountName() + " Name"};
}

// Common path of the three area kinds; the object type needs Shape, ID, Name and Color, and
// addProperties supplies what differs.
template <typename TObject, typename TAddProperties>
std::unique_ptr<TExportFeatureCollection>
TExportFeatureCollector::CollectPolygons(TExportEntityType type, const std::vector<TObject*>& objects,
                                         TAddProperties addProperties) const
{
  // Must come before the loop: AddTerritoryProperties, called through addProperties, reads fNames.
  ReadNames();
  auto collection = std::make_unique<TExportFeatureCollection>(type);
  for (TObject* object : objects) {
    // Objects without a usable shape are skipped silently, so the collection can hold fewer
    // features than there were objects. Features do not line up with objects by index.
    const TGeoShape* shape = object->Shape();
    if (!shape || !HasSolidPart(*shape))
      continue;
    auto feature = std::make_unique<TExportFeature>(type);
    feature->SetID(object->ID());
    feature->SetName(object->Name());
    SetColors(*feature, object->Color());
    AddShape(*feature, *shape);
    addProperties(*feature, *object);
    collection->Add(std::move(feature));
  }
  return collection;
}

std::unique_ptr<TExportFeatureCollection>
TExportFeatureCollector::CollectTerritories(const TSimpleTerritoryList& territories) const
{
  return CollectPolygons(eetTerritory, territories,
                         [this](TExportFeature& f, TTerritory& t) { AddTerritoryProperties(f, t); });
}

std::unique_ptr<TExportFeatureCollection>
TExportFeatureCollector::CollectDistricts(const std::vector<TDistrict*>& districts) const
{
  return CollectPolygons(eetDistrict, districts,
                         [this](TExportFeature& f, TDistrict& d) { AddDistrictProperties(f, d); });
}

std::unique_ptr<TExportFeatureCollection>
TExportFeatureCollector::CollectRegions(const std::vector<TRegion*>& regions) const
{
  return CollectPolygons(eetRegion, regions, [this](TExportFeature& f, TRegion& r) { AddRegionProperties(f, r); });
}

// Every account gives a feature, even one without a territory; nothing is filtered here.
std::unique_ptr<TExportFeatureCollection>
TExportFeatureCollector::CollectAccounts(const std::vector<TAccount*>& accounts) const
{
  ReadNames();
  auto collection = std::make_unique<TExportFeatureCollection>(eetAccount);
  for (const TAccount* account : accounts) {
    auto feature = std::make_unique<TExportFeature>(eetAccount);
    // The type must be set for a point: NonFiniteCoordinateReason looks at longitude and latitude
    // only for this type.
    feature->SetGeometryType(egtPoint);
    feature->SetID(account->ID());
    feature->SetName(account->Name());
    // A single point needs no splitting, so its longitude is wrapped directly, while area rings go
    // through WrapPolygons. The latitude is converted from Mercator as for ring points.
    feature->SetLongitude(WrapLongitude(account->Longitude()));
    feature->SetLatitude(MercatorToLatitude(account->Latitude()));
    // Accounts take the colour of their territory; without one the feature keeps the colours it
    // was made with.
    if (const TTerritory* territory = account->Territory())
      SetColors(*feature, territory->Color());
    AddAccountProperties(*feature, *account);
    collection->Add(std::move(feature));
  }
  return collection;
}
