/*
 * Checks how TExportFeatureCollector turns territories, districts, regions and accounts into
 * export features. The fixture holds one alignment with changed vocabulary; a test fills it,
 * creates the collector, collects, and compares polygons, colours and properties. Field and
 * segment definitions come before the territories that are constructed with their counts, and
 * before the collector, whose flag vectors have one entry per field and segment. Properties are
 * compared as ordered "name=value" texts, so names, order and omissions are checked together.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ExportShapes.h"
#include "export/FeatureCollector.h"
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

namespace {

// "name=value" of each property, numbers in their shortest form.
std::vector<std::string> PropertyTexts(const TExportFeature& feature)
{
  std::vector<std::string> out;
  // QString::number writes six significant digits by default, which is enough for the small values
  // used here; 1234567 would come out as 1.23457e+06.
  for (const TExportProperty& p : feature.Properties())
    out.push_back((p.Name() + "=" + (p.IsNumeric() ? QString::number(p.ValueNum()) : p.ValueStr())).toStdString());
  return out;
}

class Collector : public ::testing::Test {
protected:
  // Territory vocabulary changed from the defaults so that every word is
  // seen to come from the alignment.
  void SetUp() override
  {
    fAlignment.Territory().SetTerritoryName("Area");
    fAlignment.Territory().SetTerritoryNamePlural("Areas");
    fAlignment.District().SetDistrictName("Zone");
    fAlignment.District().SetDistrictNamePlural("Zones");
    fAlignment.Region().SetRegionName("Division");
    fAlignment.Rep().SetRepsCalled("Agent");
    fAlignment.Account().SetAccountName("Client");
    fAlignment.Account().SetAccountPlural("Clients");
  }

  // The order of calls gives the column index that SetData uses later. Fields are added before
  // AddTerritory, which reads their count when it constructs the territory.
  void AddNumeric(const QString& name, TDataElementScope scope = desBoth)
  {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(name);
    e->SetDataScope(scope);
    fAlignment.DataDefinition().AddNumeric(std::move(e), false);
  }

  TTerritory* AddTerritory(const QString& id, double west)
  {
    auto t = std::make_unique<TTerritory>(id, fAlignment.DataDefinition().NumericCount(),
                                          fAlignment.Account().Segment().Count());
    // Taken before the move, since the alignment owns the territory afterwards and the tests go on
    // changing it through this pointer.
    TTerritory* raw = t.get();
    fAlignment.Territory().Add(std::move(t), false);
    raw->Shape()->Add(Square(west, 35, west + 1, 36));
    return raw;
  }

  TSalesForceAlignment fAlignment;
};

// The lake starts at (-78, 37), which lies in the land alone. The pond starts at (-76, 39), inside
// both the land and the island, and goes to the island because that solid part comes later.
TEST_F(Collector, HoleGoesToTheLastSolidPartHoldingItsFirstPoint)
{
  TTerritory* t = AddTerritory("T1", -90);
  t->Shape()->Clear();
  AddIslandInLake(*t->Shape());
  t->SetColor(RGBColor(200, 100, 50));
  TExportFeatureCollector collector(fAlignment);
  const auto c = collector.CollectTerritories({t});
  ASSERT_EQ(c->Count(), 1);
  const TExportFeature& f = *c->Features()[0];
  EXPECT_EQ(f.EntityType(), eetTerritory);
  EXPECT_EQ(f.GeometryType(), egtMultiPolygon);
  // The outline is four fifths of the fill in each channel: 200, 100, 50 give 160, 80, 40.
  EXPECT_EQ(f.StrokeColor(), RGBColor(160, 80, 40));
  ASSERT_EQ(f.Polygons().size(), 2u);
  // Land with the lake; the island with the pond (not the pond twice).
  ASSERT_EQ(f.Polygons()[0].Holes().size(), 1u);
  ASSERT_EQ(f.Polygons()[1].Holes().size(), 1u);
  EXPECT_DOUBLE_EQ(f.Polygons()[0].Holes()[0].Points()[0].Longitude + f.Polygons()[0].Holes()[0].Points()[2].Longitude,
                   2 * -75.0);
  const auto& pond = f.Polygons()[1].Holes()[0].Points();
  // The pond reaches from south + 4 to south + 6, so its top is at 41. Taking the maximum avoids
  // relying on which corner comes first.
  double maxLat = -90;
  for (const TExportCoord& p : pond)
    maxLat = std::max(maxLat, p.Latitude);
  // True latitude, converted once.
  EXPECT_NEAR(maxLat, 41, 1e-9);
  EXPECT_TRUE(f.Polygons()[1].Holes()[0].IsHole());
  EXPECT_FALSE(f.Polygons()[1].OuterRing().IsHole());
}

TEST_F(Collector, ShapesWithoutSolidPartsGiveNoFeatureAndEarlyHolesAreDropped)
{
  TTerritory* none = AddTerritory("None", -90);
  none->Shape()->Clear();
  TTerritory* holes = AddTerritory("Holes", -88);
  holes->Shape()->Clear();
  holes->Shape()->Add(Square(-88, 35, -87, 36, true));
  TTerritory* early = AddTerritory("Early", -86);
  early->Shape()->Clear();
  // The larger hole stands first in the shape's order.
  early->Shape()->Add(Square(-86, 35, -80, 41, true));
  early->Shape()->Add(Square(-85, 36, -84, 37));
  // Guards the setup: the case tests an early hole just as long as the shape keeps the hole ahead
  // of the solid part.
  ASSERT_TRUE(early->Shape()->Part(0).IsHole());
  TExportFeatureCollector collector(fAlignment);
  const auto c = collector.CollectTerritories({none, holes, early});
  ASSERT_EQ(c->Count(), 1);
  // Territories without polygons leave no gap, so the third input stands at index 0 of the result.
  EXPECT_EQ(c->Features()[0]->ID(), "Early");
  EXPECT_EQ(c->Features()[0]->GeometryType(), egtPolygon);
  ASSERT_EQ(c->Features()[0]->Polygons().size(), 1u);
  EXPECT_TRUE(c->Features()[0]->Polygons()[0].Holes().empty());
}

TEST_F(Collector, TerritoryPropertySets)
{
  AddNumeric("Sales");
  AddNumeric("Calls");
  fAlignment.Account().Segment().Add(std::make_unique<TSegment>("Retail"));
  fAlignment.Account().Segment().Add(std::make_unique<TSegment>("Clinic"));
  // One segment exists from the start at index 0, shown as "Unassigned" in this test; Retail and
  // Clinic follow at 1 and 2.
  ASSERT_EQ(fAlignment.Account().Segment().Count(), 3);
  TTerritory* a = AddTerritory("A1", -90);
  a->SetName("North");
  a->SetData(0, 12.5);
  a->SetData(1, 3);
  a->SetSegmentCount(0, 1);
  a->SetSegmentCount(1, 2);
  a->SetSegmentCount(2, 4);
  TTerritory* b = AddTerritory("B2", -88);
  // Kim stays identified by name, so the expected texts have an Agent Name and no Agent ID; R7
  // below has a separate name and gets both.
  TSalesRep* same = fAlignment.Rep().Add(std::make_unique<TSalesRep>("Kim", nullptr));
  b->SetRep(same);
  TSalesRep* other = fAlignment.Rep().Add(std::make_unique<TSalesRep>("R7", nullptr));
  other->SetNameIsID(false);
  other->SetName("Jo Ray");
  a->SetRep(other);

  struct TCase {
    const char* fName;
    bool fTwoDistricts;
    std::vector<bool> fData, fSegments;
    bool fTotals;
    std::vector<std::string> fA, fB;
  };
  // Total Clients adds up the flagged segments and not the whole territory: 1 + 2 + 4 = 7 with
  // three flags, 2 with Retail alone and 0 with none. Zone properties appear in the case with two
  // districts, where a territory outside them reads "Unassigned" for both. An empty second list
  // leaves feature B unchecked.
  const std::vector<TCase> cases = {
      {"one district, everything flagged", false, {true, true}, {true, true, true}, true,
       {"Area ID=A1", "Area Name=North", "Agent ID=R7", "Agent Name=Jo Ray", "Sales=12.5", "Calls=3",
        "Unassigned=1", "Retail=2", "Clinic=4", "Total Clients=7"},
       {"Area ID=B2", "Area Name=B2", "Agent Name=Kim", "Sales=0", "Calls=0", "Unassigned=0", "Retail=0",
        "Clinic=0", "Total Clients=0"}},
      {"no segment flags, totals on", false, {false, false}, {false, false, false}, true,
       {"Area ID=A1", "Area Name=North", "Agent ID=R7", "Agent Name=Jo Ray", "Total Clients=0"}, {}},
      {"totals off", false, {false, false}, {true, false, false}, false,
       {"Area ID=A1", "Area Name=North", "Agent ID=R7", "Agent Name=Jo Ray", "Unassigned=1"}, {}},
      {"two districts, some flags off", true, {false, true}, {false, true, false}, true,
       {"Area ID=A1", "Area Name=North", "Zone ID=Z1", "Zone Name=Zone One", "Agent ID=R7", "Agent Name=Jo Ray",
        "Calls=3", "Retail=2", "Total Clients=2"},
       {"Area ID=B2", "Area Name=B2", "Zone ID=Unassigned", "Zone Name=Unassigned", "Agent Name=Kim", "Calls=0",
        "Retail=0", "Total Clients=0"}},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.fName);
    // The cases share one alignment and nothing takes the districts out again, so a case with two
    // districts has to follow those without. The count keeps a further such case from adding Z1
    // and Z2 twice.
    if (tc.fTwoDistricts && fAlignment.District().Count() == 0) {
      auto z1 = std::make_unique<TDistrict>("Z1");
      z1->SetName("Zone One");
      TDistrict* raw = z1.get();
      fAlignment.District().Add(std::move(z1), false);
      fAlignment.District().Add(std::make_unique<TDistrict>("Z2"), false);
      a->SetDistrict(raw);
    }
    // A new collector per case starts from its own flags instead of those of the case before. The
    // sizes are checked first because the assignments below replace whole vectors, whose length
    // has to match the fields and segments.
    TExportFeatureCollector collector(fAlignment);
    ASSERT_EQ(collector.ExportData().size(), 2u);
    ASSERT_EQ(collector.ExportSegments().size(), 3u);
    collector.ExportData() = tc.fData;
    collector.ExportSegments() = tc.fSegments;
    collector.SetExportAccountTotals(tc.fTotals);
    const auto c = collector.CollectTerritories({a, b});
    ASSERT_EQ(c->Count(), 2);
    EXPECT_EQ(PropertyTexts(*c->Features()[0]), tc.fA);
    if (!tc.fB.empty()) {
      EXPECT_EQ(PropertyTexts(*c->Features()[1]), tc.fB);
    }
  }
}

TEST_F(Collector, TheOnlySegmentIsNamedByTheAccountPlural)
{
  TTerritory* a = AddTerritory("A1", -90);
  a->SetSegmentCount(0, 5);
  TExportFeatureCollector collector(fAlignment);
  const auto c = collector.CollectTerritories({a});
  EXPECT_EQ(PropertyTexts(*c->Features()[0]),
            (std::vector<std::string>{"Area ID=A1", "Area Name=A1", "Clients=5", "Total Clients=5"}));
  // Numbers are numeric properties, the rest text.
  EXPECT_TRUE(c->Features()[0]->Properties()[2].IsNumeric());
  EXPECT_FALSE(c->Features()[0]->Properties()[0].IsNumeric());
}

TEST_F(Collector, DistrictAndRegionPropertySets)
{
  AddNumeric("Sales");
  fAlignment.Account().Segment().Add(std::make_unique<TSegment>("Retail"));
  TTerritory* a = AddTerritory("A1", -90);
  TTerritory* b = AddTerritory("B2", -89);
  a->SetData(0, 10);
  b->SetData(0, 5);
  a->SetSegmentCount(0, 1);
  // A is counted in the first segment and B in Retail, so the sums show that positions are kept
  // apart: Sales is 10 + 5 = 15, while the segments stay 1 and 2.
  b->SetSegmentCount(1, 2);
  auto district = std::make_unique<TDistrict>("Z1");
  TDistrict* z = district.get();
  fAlignment.District().Add(std::move(district), false);
  a->SetDistrict(z);
  b->SetDistrict(z);
  TSalesRep* boss = fAlignment.Rep().Add(std::make_unique<TSalesRep>("Ann Lee", nullptr));
  z->SetManager(boss);
  auto region = std::make_unique<TRegion>("G1");
  TRegion* g = region.get();
  fAlignment.Region().Add(std::move(region), false);
  z->SetRegion(g);
  fAlignment.District().CreateShapes();
  fAlignment.Region().CreateShapes();

  TExportFeatureCollector collector(fAlignment);
  const auto d = collector.CollectDistricts({z});
  ASSERT_EQ(d->Count(), 1);
  EXPECT_EQ(d->EntityType(), eetDistrict);
  // The first segment, without a name of its own, is named as the reports
  // name it: an attribute always has a name.
  EXPECT_EQ(PropertyTexts(*d->Features()[0]),
            (std::vector<std::string>{"Zone ID=Z1", "Zone Name=Z1", "Zone Manager=Ann Lee", "Assigned Areas=2",
                                  "Sales=15", "No Segment=1", "Retail=2"}));
  const auto r = collector.CollectRegions({g});
  ASSERT_EQ(r->Count(), 1);
  // No manager was set for the region and no such property appears. Neither level has a Total
  // Clients entry, although totals are on by default, as the single-segment test shows.
  EXPECT_EQ(PropertyTexts(*r->Features()[0]),
            (std::vector<std::string>{"Division ID=G1", "Division Name=G1", "Assigned Zones=1", "Assigned Areas=2",
                                  "Sales=15", "No Segment=1", "Retail=2"}));
  // Two adjacent squares dissolve into one polygon.
  EXPECT_EQ(r->Features()[0]->GeometryType(), egtPolygon);
}

TEST_F(Collector, AccountsArePointsInTrueLatitude)
{
  AddNumeric("Sales", desAccount);
  // Acres is defined for zip codes, so it takes a place in the account's values but appears in
  // neither expected list.
  AddNumeric("Acres", desZipcode);
  auto text = std::make_unique<TAccountTextDataDefinitionElement>();
  text->SetName("Notes");
  fAlignment.DataDefinition().AddAccountTextField(std::move(text), false);
  TTerritory* t = AddTerritory("A1", -90);
  t->SetColor(RGBColor(10, 20, 250));
  auto inside = std::make_unique<TAccount>("C1", 2, 1);
  inside->SetName("Corner Shop");
  inside->SetCity("Raleigh");
  inside->SetZipcode("27601");
  inside->SetLongitude(-89.5);
  // The model stores the Mercator y, so the test converts on the way in and expects 35.5 degrees
  // back.
  inside->SetLatitude(LatitudeToMercator(35.5));
  inside->SetData(0, 42);
  inside->SetTextData(0, "Call first");
  TAccount* c1 = fAlignment.Account().Add(std::move(inside));
  t->AssignAccounts(c1);
  auto outside = std::make_unique<TAccount>("C2", 2, 1);
  outside->SetName("Far Farm");
  outside->SetStreetAddress("1 Road");
  outside->SetSegment("Retail");
  TAccount* c2 = fAlignment.Account().Add(std::move(outside));

  TExportFeatureCollector collector(fAlignment);
  const auto c = collector.CollectAccounts({c1, c2});
  ASSERT_EQ(c->Count(), 2);
  const TExportFeature& f1 = *c->Features()[0];
  EXPECT_EQ(f1.GeometryType(), egtPoint);
  EXPECT_TRUE(f1.Polygons().empty());
  EXPECT_DOUBLE_EQ(f1.Longitude(), -89.5);
  EXPECT_NEAR(f1.Latitude(), 35.5, 1e-12);
  EXPECT_EQ(f1.FillColor(), RGBColor(10, 20, 250));
  EXPECT_EQ(f1.StrokeColor(), RGBColor(8, 16, 200));
  // Street Address is empty here and left out. A territory without a rep reads "Open", while an
  // account without a territory reads "Unassigned" for both Area and Agent.
  EXPECT_EQ(PropertyTexts(f1), (std::vector<std::string>{"Client ID=C1", "Client Name=Corner Shop", "City=Raleigh",
                                                     "Zipcode=27601", "Segment=Unassigned", "Area=A1",
                                                     "Agent=Open", "Sales=42", "Notes=Call first"}));
  const TExportFeature& f2 = *c->Features()[1];
  EXPECT_EQ(f2.FillColor(), clWhite);
  EXPECT_EQ(f2.StrokeColor(), clBlack);
  // Empty texts such as City, Zipcode and Notes disappear, but an unset number is written as 0.
  EXPECT_EQ(PropertyTexts(f2),
            (std::vector<std::string>{"Client ID=C2", "Client Name=Far Farm", "Street Address=1 Road",
                                  "Segment=Retail", "Area=Unassigned", "Agent=Unassigned", "Sales=0"}));
}

TEST(CollectorPoints, IsRedundantPointComparesExactly)
{
  // Points a, b, c lie on one meridian and a, e, f on one parallel. Point d is off by 1e-12
  // degrees, some seventy times the spacing of doubles near 80, so the offset survives and a
  // comparison with a tolerance would miss it.
  const TGeoVertex a{-80, 35}, b{-80, 36}, c{-80, 37}, d{-80 + 1e-12, 36}, e{-79, 35}, f{-78, 35};
  struct TCase {
    const TGeoVertex *fPrevious, *fCurrent, *fNext;
    bool fExpected;
  };
  // A null neighbour makes the point not redundant, which keeps the two ends of a ring; the last
  // case turns at b, which makes it a corner.
  const TCase cases[] = {{&a, &b, &c, true},     {&a, &d, &c, false},      {nullptr, &b, &c, false},
                         {&a, &b, nullptr, false}, {&a, &e, &f, true},       {&a, &b, &e, false}};
  for (const TCase& tc : cases)
    EXPECT_EQ(TExportFeatureCollector::IsRedundantPoint(tc.fPrevious, tc.fCurrent, tc.fNext), tc.fExpected);
}

TEST_F(Collector, RemoveRedundantKeepsTheCornersOfARectangle)
{
  TTerritory* t = AddTerritory("A1", -90);
  t->Shape()->Clear();
  // Eight points plus the closing one make nine. The four midpoints of the sides are redundant,
  // which leaves four corners and the closing point.
  t->Shape()->Add(RingOf({{-90, 35}, {-90, 35.5}, {-90, 36}, {-89.5, 36}, {-89, 36}, {-89, 35.5}, {-89, 35},
                          {-89.5, 35}}));
  ASSERT_EQ(t->Shape()->Part(0).PointCount(), 9);
  TExportFeatureCollector collector(fAlignment);
  EXPECT_EQ(collector.CollectTerritories({t})->Features()[0]->Polygons()[0].OuterRing().Points().size(), 9u);
  collector.SetRemoveRedundant(true);
  // Kept in a variable because ring refers into the collection and would dangle once it is
  // destroyed.
  const auto thinned = collector.CollectTerritories({t});
  const auto& ring = thinned->Features()[0]->Polygons()[0].OuterRing().Points();
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_DOUBLE_EQ(ring[1].Longitude, -90);
  EXPECT_NEAR(ring[1].Latitude, 36, 1e-12);
  EXPECT_DOUBLE_EQ(ring[2].Longitude, -89);
  EXPECT_DOUBLE_EQ(ring[4].Longitude, ring[0].Longitude);
}

} // namespace
