/*
 * Checks the territory, district and region map views against a small in-memory alignment: their
 * defaults, the colours they give the layers, how hot-spot settings follow column and segment
 * changes, and how settings survive JSON and binary storage. The fixture owns the accounts,
 * alignment, zoom and master layer list, and the views made in a test share them. Round-trip tests
 * set up one view, write it, read the result into a fresh view and compare the two. For fresh
 * hot-spot colours the order is: choose the measure, mark the territories dirty, prepare, then ask
 * for colours.
 */
#include <gtest/gtest.h>

#include <memory>

#include "geometry/GeoShape.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// Lock colour expected from the district and region views when a territory has no parent at their
// level: no district for the first, no district or a district without a region for the second.
constexpr TColor kGrayText = 0xFF000011;
// Fallback expected as the territory view's lock colour for a null territory, and as the district
// view's fill for a territory without a district.
constexpr TColor kGrey = RGBColor(128, 128, 128);

// An alignment of point zip codes in territories, with accounts hosted by
// the zip codes (not in the alignment's account list) and one numeric column.
class LevelViews : public ::testing::Test {
protected:
  // Declared first: the zip codes refer to them to the end.
  std::vector<std::unique_ptr<TAccount>> fAccounts;
  TSalesForceAlignment fAlignment;
  // Must stay above fMaster, which is given its address. Members are built in this order and
  // destroyed in reverse, so the zoom exists for the whole life of the list.
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};

  // Views made in one test work on the same master list, so the view that reads stored layer names
  // finds the very layers the writing view used. The views are locals of the test body and go
  // before the fixture members they point to.
  template <class TView> std::unique_ptr<TView> Make()
  {
    return std::make_unique<TView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
  }
  TTerritory* AddTerritory(const QString& id, TColor color)
  {
    // The raw pointer is taken before the move, since the move leaves owned empty. What the caller
    // gets is borrowed: from here on the territory belongs to the alignment's list.
    auto owned = std::make_unique<TTerritory>(id, 1, 0);
    owned->SetColor(color);
    TTerritory* t = owned.get();
    fAlignment.Territory().Add(std::move(owned), false);
    return t;
  }
  // A zip code with a value in column 0 and accounts of the given segments.
  TZipcode* AddZip(const QString& id, TTerritory* t, double value, const std::vector<int>& segments)
  {
    auto owned = std::make_unique<TZipcode>(id, 1, 0);
    owned->EnsureShape();
    owned->SetNumbericData(0, value);
    TZipcode* z = fAlignment.Zipcode().Add(std::move(owned), false);
    for (int s : segments) {
      // The running size of fAccounts keeps account ids distinct across the zip codes of a test.
      // If the first zip code is "10" with ten accounts, they become "10-0" to "10-9", and the
      // next zip code "5" starts at "5-10".
      auto a = std::make_unique<TAccount>(QString("%1-%2").arg(id).arg(fAccounts.size()), 0, 0);
      a->SetSegmentIndex(s);
      // The zip code gets the bare pointer and fAccounts takes ownership on the next line. Moving
      // a unique_ptr leaves the account where it is, so the pointer stays good, also when the
      // vector grows and relocates its elements.
      z->Accounts().Add(a->ID(), a.get(), nullptr);
      fAccounts.push_back(std::move(a));
    }
    // A null territory is allowed and leaves the zip code unassigned, which is how the tests reach
    // the unassigned colour.
    if (t)
      t->AssignZips(z, false, nullptr, false);
    return z;
  }
  // Takes the base class so that it serves the three kinds of view. Tests use the text as a
  // fingerprint: equal text means equal stored settings, including those that no single getter
  // check names.
  static QByteArray Json(const TCustomView& view)
  {
    TJsonWriter writer(false);
    view.WriteProperties(writer);
    return writer.Text();
  }
};

} // namespace

TEST_F(LevelViews, NewViewsHaveTheirLevelsDefaults)
{
  auto t = Make<TTerritoryMapView>();
  EXPECT_EQ(t->ViewType(), vtTerritoryMap);
  EXPECT_FALSE(t->ShowHotspot());
  EXPECT_EQ(t->HotspotVariable(), hvAccounts);
  EXPECT_EQ(t->HotspotIndex(), 0);
  EXPECT_DOUBLE_EQ(t->HotspotContrast(), 0.65);
  EXPECT_FALSE(t->ShowCenters());
  EXPECT_TRUE(t->ShowTerritoryCenters());
  // The legend's set is empty although the territory centre flag is on, because the general
  // centres switch is off. A level appears in this block when both are on.
  EXPECT_TRUE(t->Legend()->CentersLegend().CentersVisible().Empty());
  EXPECT_TRUE(t->ShowAccounts());
  EXPECT_TRUE(t->Legend()->Visible());
  EXPECT_EQ(t->ZipcodeLayer()->DrawMode(), zdmBoth);

  auto d = Make<TDistrictMapView>();
  EXPECT_EQ(d->ViewType(), vtDistrictMap);
  EXPECT_FALSE(d->ShowAccounts());
  // Accounts and legend start hidden together here, while the territory view above starts with
  // both shown.
  EXPECT_FALSE(d->Legend()->Visible());
  EXPECT_TRUE(d->ShowDistrictCenters());
  EXPECT_EQ(d->UnassignedColor(), RGBColor(130, 104, 67));
  EXPECT_EQ(d->ZipcodeLayer()->DrawMode(), zdmTerritories);

  auto r = Make<TRegionMapView>();
  EXPECT_EQ(r->ViewType(), vtRegionMap);
  EXPECT_FALSE(r->ShowAccounts());
  EXPECT_FALSE(r->ShowRegions());
  EXPECT_TRUE(r->ShowRegionCenters());
  EXPECT_EQ(r->UnassignedColor(), RGBColor(130, 104, 67));
  EXPECT_EQ(r->ZipcodeLayer()->DrawMode(), zdmDistricts);
}

// A zip code's shade comes from its share of the largest value in its territory: the territory
// colour is lightened by contrast * (1 - value / maximum), here with the default contrast of 0.65.
// The zip codes 10, 5 and 0 have the shares 1, 0.5 and 0 under the three measures, so one set of
// expected colours serves them.
TEST_F(LevelViews, HotSpotColours)
{
  TTerritory* t = AddTerritory("T", RGBColor(0, 0, 200));
  TTerritory* empty = AddTerritory("E", RGBColor(100, 0, 0));
  // Accounts 10 / 5 / 0; segment-1 accounts 4 / 2 / 0; data (own plus
  // accounts) 10 / 5 / 0.
  TZipcode* z10 = AddZip("10", t, 10, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  TZipcode* z5 = AddZip("5", t, 5, {1, 1, 0, 0, 0});
  TZipcode* z0 = AddZip("0", t, 0, {});
  // The only zip code of its territory, with no value and no accounts, so the maximum is 0 and a
  // plain division would be 0 / 0. The expected result is a share of 0.
  TZipcode* e1 = AddZip("e1", empty, 0, {});
  // Has both a value and an account, yet no territory. Its colour must therefore come from the
  // view's unassigned colour and not from its data.
  TZipcode* lone = AddZip("u", nullptr, 3, {0});
  auto view = Make<TTerritoryMapView>();
  view->SetUnassignedColor(RGBColor(10, 20, 30));
  EXPECT_EQ(view->GetZipcodeColor(z5), RGBColor(0, 0, 200));  // hot spot off
  view->SetShowHotspot(true);
  EXPECT_EQ(view->ZipcodeLayer()->DrawMode(), zdmZips);

  const std::pair<THotSpotVariable, int> measures[] = {{hvAccounts, 0}, {hvSegment, 1}, {hvData, 0}};
  for (const auto& [variable, index] : measures) {
    view->SetHotspot(variable, index);
    // PrepareHotspot skips clean territories, so a change of measure needs this. Without it the
    // segment round would still use the account maximum of 10, and z10 would get the share 4 / 10
    // instead of 4 / 4.
    for (TTerritory* each : fAlignment.Territory().List())
      each->SetDirty(true);
    view->PrepareHotspot();
    EXPECT_EQ(view->GetZipcodeColor(z10), RGBColor(0, 0, 200)) << variable;
    // Share 5 / 10, so the colour is lightened by 0.65 * 0.5 = 0.325. Red and green go from 0 to
    // 255 * 0.325 = 82.9, rounded to 83; blue goes from 200 to 200 + 55 * 0.325 = 217.9, rounded
    // to 218.
    EXPECT_EQ(view->GetZipcodeColor(z5), RGBColor(83, 83, 218)) << variable;
    EXPECT_EQ(view->GetZipcodeColor(z0), RGBColor(166, 166, 236)) << variable;
    // Every zip code at 0: lightened by the full contrast.
    EXPECT_EQ(view->GetZipcodeColor(e1), LightenColor(RGBColor(100, 0, 0), 0.65)) << variable;
    EXPECT_EQ(view->GetZipcodeColor(lone), RGBColor(10, 20, 30));
  }
  // A clean territory keeps the value of its last preparation.
  view->SetHotspot(hvAccounts, 0);
  t->SetDirty(false);
  // No zip code here reaches 20, so a recalculation would show at once by putting 10 back. With 20
  // kept, z10 has the share 10 / 20 and is lightened by half the contrast, although it is the
  // largest of its territory.
  t->SetTagValue(20);
  view->PrepareHotspot();
  EXPECT_DOUBLE_EQ(t->TagValue(), 20);
  EXPECT_EQ(view->GetZipcodeColor(z10), LightenColor(RGBColor(0, 0, 200), 0.65 * 0.5));

  EXPECT_EQ(view->GetZipcodeTextColor(lone), DarkenColor(RGBColor(10, 20, 30), 0.7));
  // One text colour serves two answers: the text of the territory's zip codes and the territory's
  // lock colour. Without a territory they differ, as the text is a darkened unassigned colour and
  // the lock a fixed grey.
  t->SetTextColor(RGBColor(1, 2, 3));
  EXPECT_EQ(view->GetZipcodeTextColor(z5), RGBColor(1, 2, 3));
  EXPECT_EQ(view->GetLockColor(t), RGBColor(1, 2, 3));
  EXPECT_EQ(view->GetLockColor(nullptr), kGrey);
  EXPECT_EQ(view->GetTerritoryColor(t), RGBColor(0, 0, 200));
  EXPECT_EQ(view->GetTerritoryColor(nullptr), RGBColor(10, 20, 30));

  view->SetShowHotspot(false);
  EXPECT_EQ(view->ZipcodeLayer()->DrawMode(), zdmBoth);
}

TEST_F(LevelViews, HotSpotSettingsFollowColumnsAndSegments)
{
  auto view = Make<TTerritoryMapView>();
  // The contrast is held in the range 0 to 1: too large a value becomes 1, a negative one becomes
  // 0, and one inside the range is stored unchanged.
  for (const auto& [value, held] : {std::pair{1.5, 1.0}, {-0.2, 0.0}, {0.3, 0.3}}) {
    view->SetHotspotContrast(value);
    EXPECT_DOUBLE_EQ(view->HotspotContrast(), held);
  }

  view->SetHotspot(hvData, 2);
  view->SetShowHotspot(true);
  // The list names the old columns that stay, in their new order, and the hot-spot index moves to
  // the position of its old number. Column 2 stands at position 1 of {0, 2, 3}, so the index
  // becomes 1.
  view->ConfigureNumericData(nullptr, {0, 2, 3});  // column 1 removed
  EXPECT_EQ(view->HotspotIndex(), 1);
  EXPECT_TRUE(view->ShowHotspot());
  // The numbers now refer to the columns after the previous call, so the hot-spot column is 1,
  // which {0, 2} lacks. Losing the column switches the hot spot off and puts the measure back to
  // accounts, so that no index to a missing column remains in use.
  view->ConfigureNumericData(nullptr, {0, 2});  // the hot-spot column removed
  EXPECT_FALSE(view->ShowHotspot());
  EXPECT_EQ(view->HotspotVariable(), hvAccounts);

  view->SetHotspot(hvSegment, 5);
  view->SetShowHotspot(true);
  // An exchange swaps two segment numbers, and the index follows whichever side it is on: 5
  // becomes 1 through (5, 1), then 1 becomes 3 through (3, 1). The pair (0, 2) does not contain 3
  // and changes nothing.
  view->ExchangeSegments(5, 1);
  EXPECT_EQ(view->HotspotIndex(), 1);
  view->ExchangeSegments(3, 1);
  EXPECT_EQ(view->HotspotIndex(), 3);
  view->ExchangeSegments(0, 2);
  EXPECT_EQ(view->HotspotIndex(), 3);
}

TEST_F(LevelViews, DistrictAndRegionColourHooks)
{
  TTerritory t("T", 0, 0);
  TTerritory lone("L", 0, 0);
  TDistrict d("D");
  d.SetColor(RGBColor(1, 2, 3));
  d.SetTextColor(RGBColor(4, 5, 6));
  TDistrict orphan("O");
  orphan.SetColor(RGBColor(9, 9, 9));
  TRegion r("R");
  r.SetColor(RGBColor(7, 8, 9));
  r.SetTextColor(RGBColor(10, 11, 12));
  // Builds the full chain t, d, r beside two broken ones: lone has no district, and
  // orphanTerritory has a district without a region. The region view must give a fallback for both
  // breaks.
  t.SetDistrict(&d);
  d.SetRegion(&r);
  TTerritory orphanTerritory("OT", 0, 0);
  orphanTerritory.SetDistrict(&orphan);

  auto district = Make<TDistrictMapView>();
  EXPECT_EQ(district->GetZipcodeColor(nullptr), clWhite);
  EXPECT_EQ(district->GetZipcodeTextColor(nullptr), clWhite);
  EXPECT_EQ(district->GetTerritoryColor(&t), RGBColor(1, 2, 3));
  EXPECT_EQ(district->GetTerritoryColor(&lone), kGrey);
  EXPECT_EQ(district->GetDistrictColor(&d), RGBColor(1, 2, 3));
  EXPECT_EQ(district->GetLockColor(&t), RGBColor(4, 5, 6));
  EXPECT_EQ(district->GetLockColor(&lone), kGrayText);

  auto region = Make<TRegionMapView>();
  // Set after the view was built. The colours below, including the one asked through the layer's
  // callback, must use this current value and not one captured at construction.
  region->SetUnassignedColor(RGBColor(50, 60, 70));
  EXPECT_EQ(region->GetDistrictColor(&d), RGBColor(7, 8, 9));
  // The orphan's own colour (9, 9, 9) must not appear: this view colours a district by its region,
  // and without a region it falls back to the unassigned colour.
  EXPECT_EQ(region->GetDistrictColor(&orphan), RGBColor(50, 60, 70));
  EXPECT_EQ(region->GetLockColor(&t), RGBColor(10, 11, 12));
  EXPECT_EQ(region->GetLockColor(&orphanTerritory), kGrayText);
  EXPECT_EQ(region->GetLockColor(&lone), kGrayText);
  // The map view's own colour is not the region view's.
  EXPECT_NE(static_cast<TMapView&>(*region).UnassignedColor(), RGBColor(50, 60, 70));

  // The hooks reach the layers.
  EXPECT_EQ(region->ZipcodeLayer()->OnGetDistrictColor()(&orphan), RGBColor(50, 60, 70));
  EXPECT_EQ(district->ZipcodeLayer()->OnGetTerritoryColor()(&lone), kGrey);
  // Locals are destroyed in reverse order, so r would go before d, and d before t. Cutting the
  // links first means that no object is left pointing to one that is already gone.
  t.SetDistrict(nullptr);
  orphanTerritory.SetDistrict(nullptr);
  d.SetRegion(nullptr);
}

TEST_F(LevelViews, SegmentLegendFollowsTheAccounts)
{
  auto district = Make<TDistrictMapView>();
  // A district view starts with accounts and legend off, so the flag is turned on first; otherwise
  // the second half of the test would pass without any change taking place.
  district->SetShowAccounts(true);
  EXPECT_TRUE(district->Legend()->Visible());
  district->SetShowAccounts(false);
  EXPECT_FALSE(district->Legend()->Visible());
}

TEST_F(LevelViews, MissingShowMembersReadAsFalse)
{
  auto view = Make<TTerritoryMapView>();
  // Reading does not keep a flag whose member is absent: accounts and territory centres are on in
  // a new territory view and end off here. "Show Roads" is present but holds the number 1, which
  // does not count as true.
  view->ReadProperties(JsonParse(R"({"Show Roads": 1, "Show Labels": true})"));
  EXPECT_FALSE(view->ShowWorld());
  EXPECT_FALSE(view->ShowRoads());
  EXPECT_FALSE(view->ShowAccounts());
  EXPECT_FALSE(view->ShowBoundaries());
  EXPECT_FALSE(view->ShowCities());
  EXPECT_FALSE(view->ShowLocked());
  EXPECT_FALSE(view->ShowStatic());
  EXPECT_FALSE(view->ShowTerritoryCenters());
  EXPECT_TRUE(view->ShowLabels());
  EXPECT_EQ(view->FontName(), QString());
  EXPECT_EQ(view->FontSize(), 14);
  EXPECT_EQ(view->CenterColorType(), gctUniform);
}

TEST_F(LevelViews, JsonRoundTripOfEveryMember)
{
  auto addLayer = [this](const QString& id) {
    auto* layer = new TStaticLayer(&fZoom);
    layer->SetUniqueID(id);
    fMaster.Add(layer);
    return layer;
  };
  TStaticLayer* a = addLayer("A");
  TStaticLayer* b = addLayer("B");
  // Registered in the master list but not added to the source view. Reading must restore the two
  // stored layers and leave this one out, which the count of 2 checks.
  addLayer("C");

  auto source = Make<TTerritoryMapView>();
  source->SetShowAccounts(false);
  source->SetShowAccountLabels(true);
  source->SetShowBoundaries(false);
  source->SetShowTerritoryBoundary(true);
  source->SetShowDistricts(true);
  source->SetShowRegions(true);
  source->SetShowLocked(false);
  source->SetShowWorld(false);
  source->SetShowStatic(false);
  source->SetShowRoads(false);
  source->SetShowCities(false);
  source->SetShowLabels(false);
  source->SetShowCenters(true);
  source->SetShowTerritoryCenters(false);
  source->SetShowDistrictCenters(true);
  source->SetShowRegionCenters(true);
  source->SetCenterColorType(gctGeo);
  source->SetFontName("Serif");
  source->SetFontSize(22);
  source->ZipcodeLayer()->SetShowZipsAt(321);
  source->SetHotspot(hvSegment, 4);
  source->SetHotspotContrast(0.25);
  source->SetShowHotspot(true);
  // Added as B, then A, against the order of the master list, so the checks on Items(0) and
  // Items(1) prove that the view's own order is stored.
  source->StaticLayer()->Add(b);
  source->StaticLayer()->Add(a);
  source->SetViewIndex(6);
  source->Legend()->SetFontSize(19);
  source->Legend()->SetAutoSize(false);
  const QByteArray first = Json(*source);

  auto read = Make<TTerritoryMapView>();
  read->ReadProperties(JsonParse(first));
  EXPECT_EQ(Json(*read), first);
  // Guards the comparison above: if the defaults gave the same text, a reader that ignored its
  // input would pass as well.
  EXPECT_NE(Json(*Make<TTerritoryMapView>()), first);
  EXPECT_EQ(read->ViewIndex(), 6);
  EXPECT_TRUE(read->ShowAccountLabels());
  EXPECT_FALSE(read->ShowAccounts());
  EXPECT_TRUE(read->ShowRegionCenters());
  EXPECT_EQ(read->CenterColorType(), gctGeo);
  EXPECT_EQ(read->FontName(), "Serif");
  EXPECT_EQ(read->ZipcodeLayer()->ShowZipsAt(), 321);
  EXPECT_TRUE(read->ShowHotspot());
  EXPECT_EQ(read->ZipcodeLayer()->DrawMode(), zdmZips);
  EXPECT_EQ(read->HotspotVariable(), hvSegment);
  EXPECT_EQ(read->HotspotIndex(), 4);
  EXPECT_DOUBLE_EQ(read->HotspotContrast(), 0.25);
  EXPECT_EQ(read->Legend()->FontSize(), 19);
  EXPECT_FALSE(read->Legend()->AutoSize());
  ASSERT_EQ(read->StaticLayer()->Count(), 2);
  EXPECT_EQ(read->StaticLayer()->Items(0), b);
  EXPECT_EQ(read->StaticLayer()->Items(1), a);

  // The district and region views add their own unassigned colour.
  for (bool district : {true, false}) {
    // Held through the base class so that the shared checks below run once for both kinds. The
    // setters for the unassigned colour need the derived type, so they are called before the move.
    std::unique_ptr<TMapView> one, two;
    if (district) {
      auto d = Make<TDistrictMapView>();
      d->SetUnassignedColor(RGBColor(1, 2, 3));
      d->SetShowAccounts(true);
      d->Legend()->SetFontSize(17);
      one = std::move(d);
      two = Make<TDistrictMapView>();
    } else {
      auto r = Make<TRegionMapView>();
      r->SetUnassignedColor(RGBColor(1, 2, 3));
      r->SetShowAccounts(true);
      one = std::move(r);
      two = Make<TRegionMapView>();
    }
    one->SetShowWorld(false);
    const QByteArray text = Json(*one);
    EXPECT_EQ(JsonParse(text)["Unassigned Color"].GetInt(), int(RGBColor(1, 2, 3)));
    two->ReadProperties(JsonParse(text));
    EXPECT_EQ(Json(*two), text);
    // The district round stored 17. The region round never touches the legend's font size, so 16
    // is the value a new legend has and it must come back unchanged.
    EXPECT_EQ(two->Legend()->FontSize(), district ? 17 : 16) << text.toStdString();
  }
}

TEST_F(LevelViews, StaticLayersReadOnceAndOnlyWhenKnown)
{
  auto* a = new TStaticLayer(&fZoom);
  a->SetUniqueID("A");
  fMaster.Add(a);
  auto view = Make<TTerritoryMapView>();
  // Of the four entries one layer remains: 3 is not a string, "missing" is not in the master list,
  // and the second "A" is already taken. The colour type name is not accepted either and gives
  // gctUniform.
  view->ReadProperties(JsonParse(R"({"Static Layers": ["A", 3, "missing", "A"], "Center Color Type": "gctNone"})"));
  ASSERT_EQ(view->StaticLayer()->Count(), 1);
  EXPECT_EQ(view->StaticLayer()->Items(0), a);
  EXPECT_EQ(view->CenterColorType(), gctUniform);
  // Without the member the list stays.
  view->ReadProperties(JsonParse(R"({})"));
  EXPECT_EQ(view->StaticLayer()->Count(), 1);
}

TEST_F(LevelViews, BinaryRecordsRoundTripAndEndWhereTheyShould)
{
  auto* a = new TStaticLayer(&fZoom);
  a->SetUniqueID("A");
  fMaster.Add(a);
  auto source = Make<TTerritoryMapView>();
  source->SetHotspot(hvData, 7);
  source->SetHotspotContrast(0.4);
  source->SetShowHotspot(true);
  source->SetShowWorld(false);
  source->SetShowAccountLabels(true);
  source->SetFontName("Serif");
  source->StaticLayer()->Add(a);
  source->Legend()->SetFontSize(21);
  auto district = Make<TDistrictMapView>();
  auto region = Make<TRegionMapView>();
  region->SetShowLocked(false);

  QByteArray bytes;
  TBinaryWriter writer(bytes);
  for (TCustomView* view : std::initializer_list<TCustomView*>{source.get(), district.get(), region.get()})
    view->Put(writer);
  // A marker behind the three records. If a Get took too few or too many bytes, a later type byte
  // or this marker would be misread, so the fault shows even when the settings themselves look
  // right.
  writer.WriteInt32(0x5A5A5A5A);

  TBinaryReader reader(bytes);
  // Put writes the view type as the first byte, but Get does not read it. The caller has to
  // consume it first, which also lets it choose the class of view to create.
  EXPECT_EQ(reader.ReadUInt8("type"), vtTerritoryMap);
  auto read = Make<TTerritoryMapView>();
  read->Get(reader);
  EXPECT_EQ(reader.ReadUInt8("type"), vtDistrictMap);
  // The view is thrown away at once; it serves to move the reader over exactly one district
  // record.
  Make<TDistrictMapView>()->Get(reader);
  EXPECT_EQ(reader.ReadUInt8("type"), vtRegionMap);
  auto readRegion = Make<TRegionMapView>();
  readRegion->Get(reader);
  EXPECT_EQ(reader.ReadInt32("end"), 0x5A5A5A5A);
  EXPECT_TRUE(reader.AtEnd());

  EXPECT_TRUE(read->ShowHotspot());
  EXPECT_EQ(read->ZipcodeLayer()->DrawMode(), zdmZips);
  EXPECT_EQ(read->HotspotVariable(), hvData);
  EXPECT_EQ(read->HotspotIndex(), 7);
  EXPECT_DOUBLE_EQ(read->HotspotContrast(), 0.4);
  EXPECT_FALSE(read->ShowWorld());
  EXPECT_TRUE(read->ShowAccountLabels());
  EXPECT_EQ(read->FontName(), "Serif");
  EXPECT_EQ(read->Legend()->FontSize(), 21);
  ASSERT_EQ(read->StaticLayer()->Count(), 1);
  EXPECT_FALSE(readRegion->ShowLocked());
}

// The layer parts are made by the map view; the checks below need them.
#define REQUIRE_LAYER_PARTS(view)                                                                          \
  ASSERT_TRUE((view)->TerritoryLabelLayer() && (view)->RepLayer() && (view)->SegmentLayer())

TEST_F(LevelViews, LabelLayersShownByLevel)
{
  auto t = Make<TTerritoryMapView>();
  // This check is a macro because a failed ASSERT returns from the function it stands in. From a
  // helper function the test would go on and use the null layer.
  REQUIRE_LAYER_PARTS(t);
  EXPECT_TRUE(t->TerritoryLabelLayer()->Visible());
  EXPECT_FALSE(t->DistrictLabelLayer()->Visible());
  auto d = Make<TDistrictMapView>();
  EXPECT_TRUE(d->DistrictLabelLayer()->Visible());
  auto r = Make<TRegionMapView>();
  EXPECT_FALSE(r->DistrictLabelLayer()->Visible());
  EXPECT_TRUE(r->RegionLabelLayer()->Visible());
}

TEST_F(LevelViews, LayerObjectsRoundTripInBothForms)
{
  auto source = Make<TTerritoryMapView>();
  REQUIRE_LAYER_PARTS(source);
  source->TerritoryLabelLayer()->SetShowLabelsAt(77);
  source->DistrictLabelLayer()->SetMaxSizeOfLabel(31);
  source->RegionLabelLayer()->SetFontName("Serif");
  source->RepLayer()->SetShowRepsAt(55);
  source->RepLayer()->SetVisible(true);
  source->SegmentLayer()->SetAccountRender(arTerritory);
  // The legacy record keeps no region labels.
  auto check = [](TTerritoryMapView& read, bool regions) {
    EXPECT_EQ(read.TerritoryLabelLayer()->ShowLabelsAt(), 77);
    EXPECT_EQ(read.DistrictLabelLayer()->MaxSizeOfLabel(), 31);
    // Compares two truth values: the font must be "Serif" when region labels are expected, and
    // must not be when they are not. The same lambda can thus check both the JSON and the binary
    // result.
    EXPECT_EQ(read.RegionLabelLayer()->FontName() == "Serif", regions);
    EXPECT_EQ(read.RepLayer()->ShowRepsAt(), 55);
    EXPECT_TRUE(read.RepLayer()->Visible());
    EXPECT_EQ(read.SegmentLayer()->AccountRender(), arTerritory);
  };

  const QByteArray text = Json(*source);
  const TJsonDocument document = JsonParse(text);
  for (const char* member : {"Segment Layers", "Segment Labels", "Territory Labels", "District Labels",
                             "Region Labels", "Sales Rep Layer"})
    EXPECT_TRUE(document[member].IsObject()) << member;
  auto read = Make<TTerritoryMapView>();
  read->ReadProperties(document);
  check(*read, true);
  EXPECT_EQ(Json(*read), text);
  // Objects that are missing leave their layers as they are.
  read->ReadProperties(JsonParse("{}"));
  // The layer objects differ here from the show flags, which turn false when their members are
  // absent.
  check(*read, true);

  QByteArray bytes;
  TBinaryWriter writer(bytes);
  source->Put(writer);
  writer.WriteInt32(0x5A5A5A5A);
  TBinaryReader reader(bytes);
  reader.ReadUInt8("type");
  auto binary = Make<TTerritoryMapView>();
  binary->Get(reader);
  EXPECT_EQ(reader.ReadInt32("end"), 0x5A5A5A5A);
  check(*binary, false);
}

TEST_F(LevelViews, CentresLayerTakesTheStoredFlagsAndColourType)
{
  auto view = Make<TDistrictMapView>();
  ASSERT_NE(view->CentersLayer(), nullptr);
  // "Show District Centers" is absent and so reads as false, although a new district view has it
  // on. That leaves territories and regions in the set. The legend ends visible through its own
  // stored flag, without an accounts member.
  view->ReadProperties(JsonParse(R"({"Show Centers": true, "Show Territory Centers": true,
                                     "Show Region Centers": true, "Center Color Type": "gctGeo",
                                     "Segment Legend": {"Visible": true}})"));
  const TCentersVisibleSet expected{cvTerritories, cvRegions};
  EXPECT_EQ(view->CentersLayer()->Visible(), expected);
  EXPECT_EQ(view->CentersLayer()->ColorType(), gctGeo);
  EXPECT_EQ(view->Legend()->CentersLegend().CentersVisible(), expected);
  EXPECT_TRUE(view->Legend()->Visible());

  // Without a colour type it stays; the centre flags always rebuild the set,
  // and hidden centres leave the legend's block empty.
  view->ReadProperties(JsonParse(R"({"Show District Centers": true})"));
  // District centres are the one flag present, so territories and regions from the first read are
  // dropped. The general switch is absent too, yet the layer still gets its set; the switch
  // affects the legend's block.
  EXPECT_EQ(view->CentersLayer()->Visible(), TCentersVisibleSet{cvDistricts});
  EXPECT_EQ(view->CentersLayer()->ColorType(), gctGeo);
  EXPECT_TRUE(view->Legend()->CentersLegend().CentersVisible().Empty());
  // An unknown name is not the same as an absent one: absent kept gctGeo above, while a name that
  // is not recognised resets the type to gctUniform.
  view->ReadProperties(JsonParse(R"({"Center Color Type": "gctSomething"})"));
  EXPECT_EQ(view->CentersLayer()->ColorType(), gctUniform);
}

#undef REQUIRE_LAYER_PARTS
