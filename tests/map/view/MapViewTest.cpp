/*
 * Drives a map view through rendering, panning, zooming, hit testing and layer upkeep, and reads
 * the results from pixels, layer states and lists. TFixture holds the alignment, zoom and shared
 * layers that a view borrows; test layers paint known colours or nothing, so that a pixel tells
 * which layer was laid last. GetMap brings the screen picture up to date and Render then adds the
 * larger panning picture, with the view state recording how far that has come. The last tests step
 * two equal grid maps side by side to compare partial repaints with fuller ones.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/view/MouseData.h"
#include "map/view/AppMode.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Json.h"

namespace {

// The zoom in TFixture spans 20 by 10 degrees, so this size gives 10 pixels per degree: longitude
// 5 is x = 50, and latitude 5 is y = 50 counted from the top.
constexpr int kW = 200;
constexpr int kH = 100;

// A layer that fills the columns from x = 10 * rank on with one opaque
// colour, on the screen picture and (shifted by one window) on the panning
// picture; rank 0 fills the whole panning picture.
template <class TBase> class TBandLayer : public TBase {
public:
  // The trailing arguments go to the base constructor unchanged, since the layer classes take
  // theirs in different orders, such as the zoom first or the lists first.
  template <class... TArgs>
  TBandLayer(int rank, QRgb color, TArgs&&... args) : TBase(std::forward<TArgs>(args)...), fRank(rank), fColor(color)
  {
  }
  void Draw(QImage& target, double, double) override
  {
    ++fDraws;
    // A target wider than the window is the panning picture, three windows wide with the screen in
    // its middle third. Rank 3 therefore starts at x = 30 on the screen picture and at 200 + 30 =
    // 230 on the panning one.
    const int offset = target.width() > kW && fRank > 0 ? kW : 0;
    QPainter painter(&target);
    painter.fillRect(QRect(offset + 10 * fRank, 0, target.width(), target.height()), QColor::fromRgb(fColor));
  }
  int fRank;
  QRgb fColor;
  int fDraws = 0;
};

// A layer that draws nothing.
template <class TBase> class TBlankLayer : public TBase {
public:
  using TBase::TBase;
  // Counts the call but leaves the picture untouched, which lets tests check how the view treats a
  // layer that was drawn and has no content.
  void Draw(QImage&, double, double) override { ++fDraws; }
  int fDraws = 0;
};

// A solid blue box of a chosen size, so that its edges can be found by pixel. fRedraws counts the
// rebuilds.
class TBoxLegend : public TCustomLegend {
public:
  TBoxLegend(int width, int height) : TCustomLegend({}, {}), fWidthPx(width), fHeightPx(height) {}
  void Redraw() override
  {
    SetLegendSize(fWidthPx, fHeightPx);
    fLegend.fill(QColor(0, 0, 255));
    fDirty = false;
    ++fRedraws;
  }
  int fWidthPx, fHeightPx;
  int fRedraws = 0;
};

// A view of the base class (no concrete map view is needed here).
class TTestView : public TMapView {
public:
  using TMapView::TMapView;
  // The base handler must still run: the count is added on top of it, and the tests rely on the
  // view turning dirty.
  void OnZoomChange() override
  {
    ++fZoomNotices;
    TMapView::OnZoomChange();
  }
  int fZoomNotices = 0;
};

// Builds a zip code whose area is an axis-parallel rectangle. The location starts at (0, 0) and is
// set to the centre of the box once the part is in place, for example (5, 5) for corners (2, 2)
// and (8, 8).
std::unique_ptr<TZipcode> Square(const QString& code, double x0, double y0, double x1, double y1)
{
  auto zip = std::make_unique<TZipcode>(code, 0, 0);
  auto part = std::make_unique<TGeoPart>();
  part->AddPoint(x0, y0);
  part->AddPoint(x0, y1);
  part->AddPoint(x1, y1);
  part->AddPoint(x1, y0);
  part->AddPoint(x0, y0);
  zip->EnsureShape().Add(std::move(part));
  zip->Location() = zip->EnsureShape().Part(0).Box().Center();
  return zip;
}

// A project's shared parts and one view on them; the zoom shows longitudes
// 0..20 and latitudes 0..10 at 10 pixels per degree.
struct TFixture {
  TFixture()
  {
    zoom.SetZoom(kW, kH, 0, 0, 10, 20);
    master = std::make_unique<TStaticLayerList>(&zoom, true);
    roads = std::make_unique<TRoadsLayerList>(&zoom);
  }
  // Takes cities, world and country as they are at this moment, so a test that wants such a layer
  // must set the pointer first. The view borrows all that is passed here and must be destroyed
  // before the fixture.
  std::unique_ptr<TTestView> MakeView()
  {
    auto view = std::make_unique<TTestView>(&alignment, &zoom, master.get(), cities, roads.get(), world, country);
    view->SetBackgroundColor(RGBColor(255, 255, 255));
    return view;
  }

  TSalesForceAlignment alignment;
  TMapZoom zoom;
  std::unique_ptr<TStaticLayerList> master;
  std::unique_ptr<TRoadsLayerList> roads;
  // Null unless a test points them at layers of its own, which must then live longer than the
  // view.
  TCitiesLayer* cities = nullptr;
  TWorldLayer* world = nullptr;
  TCountryLayer* country = nullptr;
};

TAccount* AddAccount(TSalesForceAlignment& alignment, const QString& id, const QString& segment, double longitude,
                     double latitude)
{
  auto account = std::make_unique<TAccount>(id, alignment.DataDefinition().NumericCount(),
                                            alignment.DataDefinition().AccountTextCount());
  // Tests name a segment such as "S" without adding it first and later find it in the alignment's
  // segment list.
  account->SetSegment(segment);
  account->SetLongitude(longitude);
  account->SetLatitude(latitude);
  account->SetName("Name " + id);
  return alignment.Account().Add(std::move(account));
}

// Covers the columns from x = 10 * rank on of a rendered layer picture.
void PaintBand(QImage& picture, int rank, QRgb color)
{
  QPainter painter(&picture);
  painter.fillRect(QRect(10 * rank, 0, picture.width(), picture.height()), QColor::fromRgb(color));
}

// Boundaries, labels of every kind, account labels and territory centres.
void ShowEveryLayer(TMapView& view)
{
  // The three label layers have a visibility of their own, apart from the view's ShowLabels flag,
  // and both have to be on. ShowLabels is on from the start in a new view, so it is not set here.
  view.SetShowAccountLabels(true);
  view.SetShowTerritoryBoundary(true);
  view.SetShowDistricts(true);
  view.SetShowRegions(true);
  view.SetShowTerritoryCenters(true);
  view.TerritoryLabelLayer()->SetVisible(true);
  view.DistrictLabelLayer()->SetVisible(true);
  view.RegionLabelLayer()->SetVisible(true);
}

std::vector<TMapLayer*> Listed(TMapView& view)
{
  std::vector<TMapLayer*> layers;
  for (int i = 0; i < view.MapLayers().Count(); ++i)
    layers.push_back(view.MapLayers()[i]);
  return layers;
}

} // namespace

TEST(MapView, Construction)
{
  TFixture f;
  auto view = f.MakeView();
  EXPECT_EQ(view->ViewState(), msDirty);
  EXPECT_EQ(view->ViewIndex(), -1);
  EXPECT_EQ(view->FontName(), "Oswald");
  EXPECT_EQ(view->FontSize(), 14);
  EXPECT_TRUE(view->MultiCoreRender());
  EXPECT_FALSE(view->LowResourceMode());
  EXPECT_TRUE(view->ShowWorld() && view->ShowRoads() && view->ShowCities() && view->ShowLocked());
  EXPECT_TRUE(view->ShowAccounts() && view->ShowStatic() && view->ShowLabels() && view->ShowBoundaries());
  EXPECT_TRUE(view->ShowCenters());
  EXPECT_FALSE(view->ShowDistricts() || view->ShowRegions() || view->ShowTerritoryBoundary());
  EXPECT_FALSE(view->ShowAccountLabels() || view->ShowTerritoryCenters() || view->ShowDistrictCenters() ||
               view->ShowRegionCenters());
  EXPECT_EQ(view->CenterColorType(), gctUniform);
  EXPECT_EQ(view->GeoCentersList().size(), 3u);
  EXPECT_EQ(view->GetZipcodeColor(nullptr), clNone);
  EXPECT_EQ(view->GetLockColor(nullptr), clNone);
  EXPECT_EQ(view->GetAccountColor(nullptr), clNone);
}

TEST(MapView, ToldOfAZoomOnceBeforeItsLayers)
{
  TFixture f;
  auto view = f.MakeView();
  view->GetMap();
  // These asserts make sure that the view and its layer were up to date, or the dirty states after
  // the zoom would prove nothing.
  ASSERT_EQ(view->ViewState(), msMainRendered);
  ASSERT_EQ(view->ZipcodeLayer()->MapState(), msMainRendered);
  f.zoom.ZoomAtPixel(100, 50, 2);
  EXPECT_EQ(view->fZoomNotices, 1);
  EXPECT_EQ(view->ViewState(), msDirty);
  EXPECT_EQ(view->ZipcodeLayer()->MapState(), msDirty);
  // The same window and bounds as now: nothing changes, so no second notice is sent.
  f.zoom.SetZoom(kW, kH, f.zoom.Minimum(), f.zoom.Maximum());
  EXPECT_EQ(view->fZoomNotices, 1);
}

TEST(MapView, RenderListForEachFlagCombination)
{
  TFixture f;
  // Declared after the fixture and before the views, so these layers outlive the views that point
  // to them.
  TWorldLayer world(&f.zoom);
  TCountryLayer country(&f.zoom);
  TCitiesLayer cities(&f.zoom);
  f.world = &world;
  f.country = &country;
  f.cities = &cities;
  auto* auto1 = new TBlankLayer<TStaticLayer>(&f.zoom);
  auto* manual = new TBlankLayer<TStaticLayer>(&f.zoom);
  auto* auto2 = new TBlankLayer<TStaticLayer>(&f.zoom);
  // auto1 and auto2 are set to load by themselves and manual is not, which is why manual is absent
  // from the expected lists below.
  auto1->SetAutoLoad(true);
  auto2->SetAutoLoad(true);
  f.master->Add(auto1);
  f.master->Add(manual);
  f.master->Add(auto2);
  auto road1 = std::make_unique<TRoadsLayer>("A", &f.zoom);
  auto road2 = std::make_unique<TRoadsLayer>("B", &f.zoom);
  // r2 has the higher Z order and comes first in the expected lists, although it was added second.
  road1->SetZOrder(0);
  road2->SetZOrder(1);
  TRoadsLayer* r1 = road1.get();
  TRoadsLayer* r2 = road2.get();
  f.roads->Add(std::move(road1));
  f.roads->Add(std::move(road2));
  using TLayers = std::vector<TMapLayer*>;
  // fExpected is a function because each row gets a view of its own, and the layers that view owns
  // have addresses not known beforehand.
  struct TRow {
    const char* fName;
    std::function<void(TMapView&)> fSet;
    std::function<TLayers(TMapView&)> fExpected;
  };
  // Two segments: the unassigned one and "B".
  f.alignment.Account().Segment().Add(std::make_unique<TSegment>("B"));
  auto seg = [](TMapView& v, int i) -> TMapLayer* { return v.SegmentLayer()->Items(i); };
  auto label = [](TMapView& v, int i) -> TMapLayer* { return v.SegmentLabelLayer()->Items(i); };
  auto allLabels = [](TMapView& v) {
    v.TerritoryLabelLayer()->SetVisible(true);
    v.DistrictLabelLayer()->SetVisible(true);
    v.RegionLabelLayer()->SetVisible(true);
  };
  // A new view: no boundary, level label, account label or centre layer.
  const auto standard = [&](TMapView& v) -> TLayers {
    return {v.ZipcodeLayer(), &world,   auto1,        auto2,         r2,        r1,
            &cities,          &country, v.RepLayer(), v.LockLayer(), seg(v, 0), seg(v, 1)};
  };
  const std::vector<TRow> table{
      {"new view", [](TMapView&) {},
       standard},
      {"boundaries",
       [](TMapView& v) {
         v.SetShowTerritoryBoundary(true);
         v.SetShowDistricts(true);
         v.SetShowRegions(true);
       },
       [&](TMapView& v) -> TLayers {
         return {v.ZipcodeLayer(), v.TerritoryLayer(), v.DistrictLayer(), v.RegionLayer(), &world,
                 auto1,            auto2,              r2,                r1,                &cities,
                 &country,         v.RepLayer(),       v.LockLayer(),     seg(v, 0),         seg(v, 1)};
       }},
      {"nothing optional",
       [](TMapView& v) {
         // What remains with all of these off is the zip-code layer and the country layer. Account
         // labels are switched on here on purpose: without ShowAccounts they must not be listed.
         v.SetShowWorld(false);
         v.SetShowStatic(false);
         v.SetShowRoads(false);
         v.SetShowCities(false);
         v.SetShowLocked(false);
         v.SetShowAccounts(false);
         v.SetShowAccountLabels(true);
         // The representatives are hidden on their own layer, not by a flag of the view.
         v.RepLayer()->SetVisible(false);
       },
       [&](TMapView& v) -> TLayers { return {v.ZipcodeLayer(), &country}; }},
      {"account labels without labels",
       [&](TMapView& v) {
         allLabels(v);
         v.SetShowAccountLabels(true);
         // ShowLabels overrides both the account labels and the visibility of the three level
         // label layers, which gives the list of a new view.
         v.SetShowLabels(false);
       },
       standard},
      {"every layer",
       [&](TMapView& v) {
         allLabels(v);
         v.SetShowAccountLabels(true);
         v.SetShowDistricts(true);
         v.SetShowRegions(true);
         v.SetShowTerritoryBoundary(true);
         // One of the three centre flags is enough to bring in the single centres layer, at the
         // very end of the list.
         v.SetShowRegionCenters(true);
       },
       [&](TMapView& v) -> TLayers {
         // This is not the order of composition: the account labels stand before the static layers
         // here, yet their pictures are laid after the static ones, as
         // CompositionOrderWithEveryLayer checks.
         return {v.ZipcodeLayer(),  v.TerritoryLayer(),      v.DistrictLayer(),       v.RegionLayer(),
                 &world,            label(v, 0),             label(v, 1),             auto1,
                 auto2,             r2,                      r1,                      &cities,
                 &country,          v.TerritoryLabelLayer(), v.DistrictLabelLayer(),  v.RegionLabelLayer(),
                 v.RepLayer(),      v.LockLayer(),           seg(v, 0),               seg(v, 1),
                 v.CentersLayer()};
       }},
      {"level labels without their boundaries, hidden segment and label",
       [&](TMapView& v) {
         allLabels(v);
         v.SetShowAccountLabels(true);
         // Symbols and labels of a segment are hidden separately: segment 0 keeps its labels and
         // segment 1 its symbols.
         v.SegmentLayer()->Items(0)->SetVisible(false);
         v.SegmentLabelLayer()->Items(1)->SetVisible(false);
       },
       [&](TMapView& v) -> TLayers {
         // All three level label layers are visible, yet just the territory labels are listed. For
         // the list, the district and region labels also need ShowDistricts and ShowRegions, while
         // the territory labels do without ShowTerritoryBoundary.
         return {v.ZipcodeLayer(), &world,   label(v, 0),  auto1,         auto2,    r2, r1, &cities,
                 &country,         v.TerritoryLabelLayer(), v.RepLayer(), v.LockLayer(), seg(v, 1)};
       }},
      {"centres switched on while not shown",
       [](TMapView& v) {
         // ShowCenters gates the level flags: with it off, two flags that are on bring no centres
         // layer into the list.
         v.SetShowCenters(false);
         v.SetShowTerritoryCenters(true);
         v.SetShowDistrictCenters(true);
       },
       standard},
      {"centres shown",
       [](TMapView& v) { v.SetShowTerritoryCenters(true); },
       [&](TMapView& v) -> TLayers {
         return {v.ZipcodeLayer(), &world,       auto1,         auto2,     r2,        r1,       &cities,
                 &country,         v.RepLayer(), v.LockLayer(), seg(v, 0), seg(v, 1), v.CentersLayer()};
       }},
  };
  for (const TRow& row : table) {
    // A fresh view for each row keeps the flags of one row out of the next; the world, country,
    // city, static and road layers are common to all rows.
    auto v = f.MakeView();
    row.fSet(*v);
    v->FillMapLayersList();
    EXPECT_EQ(Listed(*v), row.fExpected(*v)) << row.fName;
  }
}

TEST(MapView, LowResourceModeHandedToListedLayers)
{
  TFixture f;
  auto view = f.MakeView();
  view->SetLowResourceMode(true);
  // The flag reaches the layers at once, without waiting for the next render.
  EXPECT_TRUE(view->ZipcodeLayer()->LowResourceMode());
  EXPECT_TRUE(view->LockLayer()->LowResourceMode());
  view->SetLowResourceMode(false);
  EXPECT_FALSE(view->ZipcodeLayer()->LowResourceMode());
}

TEST(MapView, CompositionOrder)
{
  TFixture f;
  // Ranks in the order the composition lays the pictures; each band shows
  // the last picture laid over it.
  TBandLayer<TWorldLayer> world(0, qRgb(10, 0, 0), &f.zoom);
  TBandLayer<TCountryLayer> country(1, qRgb(20, 0, 0), &f.zoom);
  // The first static layer of the list is laid last, on top of the second.
  auto* staticFirst = new TBandLayer<TStaticLayer>(3, qRgb(40, 0, 0), &f.zoom);
  auto* staticSecond = new TBandLayer<TStaticLayer>(2, qRgb(30, 0, 0), &f.zoom);
  staticFirst->SetAutoLoad(true);
  staticSecond->SetAutoLoad(true);
  f.master->Add(staticFirst);
  f.master->Add(staticSecond);
  auto road = std::make_unique<TBandLayer<TRoadsLayer>>(6, qRgb(70, 0, 0), "A", &f.zoom);
  f.roads->Add(std::move(road));
  TBandLayer<TCitiesLayer> cities(7, qRgb(80, 0, 0), &f.zoom);
  f.world = &world;
  f.country = &country;
  f.cities = &cities;
  auto view = f.MakeView();
  TAlignmentLists lists;
  // The view owns these two layers, so band layers are put in their place before the first render.
  // The territory layer must also be switched on below, as a new view does not list it.
  view->SetTerritoryLayer(std::make_unique<TBandLayer<TTerritoryLayer>>(4, qRgb(50, 0, 0), &f.zoom, lists));
  view->SetLockLayer(std::make_unique<TBandLayer<TLockLayer>>(5, qRgb(60, 0, 0), lists, &f.zoom));
  view->SetShowTerritoryBoundary(true);

  const QImage& map = view->GetMap();
  ASSERT_EQ(map.size(), QSize(kW, kH));
  // Column 10n + 5 is covered by ranks 0 to n. Red 10(n + 1) there means that rank n was laid last
  // of them: at x = 65 the road's 70 wins over the lock layer's 60.
  for (int band = 0; band <= 7; ++band)
    EXPECT_EQ(qRed(map.pixel(10 * band + 5, 50)), 10 * (band + 1)) << band;

  // The world is copied opaque: its band 0 replaces the background.
  EXPECT_EQ(qAlpha(map.pixel(1, 1)), 255);
}

TEST(MapView, FirstStaticLayerOfTheListOnTop)
{
  TFixture f;
  auto* first = new TBandLayer<TStaticLayer>(3, qRgb(200, 0, 0), &f.zoom);
  auto* second = new TBandLayer<TStaticLayer>(2, qRgb(100, 0, 0), &f.zoom);
  first->SetAutoLoad(true);
  second->SetAutoLoad(true);
  f.master->Add(first);
  f.master->Add(second);
  auto view = f.MakeView();
  const QImage& map = view->GetMap();
  // At x = 25 there is just the second layer, which starts at 20. At x = 35 both are present and
  // the first one shows.
  EXPECT_EQ(qRed(map.pixel(25, 50)), 100);
  EXPECT_EQ(qRed(map.pixel(35, 50)), 200);
}

TEST(MapView, LayersThatDrewNothingAreSkippedAndHoldNoPanningPicture)
{
  TFixture f;
  auto* blank = new TBlankLayer<TStaticLayer>(&f.zoom);
  blank->SetAutoLoad(true);
  f.master->Add(blank);
  auto view = f.MakeView();
  view->GetMap();
  // Having drawn no pixel, the static layer leaves the view without a static picture, and
  // composition has one picture less to lay.
  EXPECT_TRUE(view->StaticMap().isNull());
  view->Render();
  ASSERT_EQ(view->ViewState(), msRendered);
  EXPECT_TRUE(view->ExtendedStaticMap().isNull());
  // The empty alignment draws nothing: its layers keep one pixel at most.
  EXPECT_LE(view->ZipcodeLayer()->PanningPicture().width(), 1);
  EXPECT_LE(view->LockLayer()->PanningPicture().width(), 1);
  EXPECT_LE(blank->PanningPicture().width(), 1);
  // The base map is made in full all the same, three windows each way.
  EXPECT_EQ(view->ExtendedBaseMap().size(), QSize(3 * kW, 3 * kH));
}

TEST(MapView, RenderStates)
{
  TFixture f;
  auto zip = Square("A", 2, 2, 8, 8);
  f.alignment.Zipcode().Add(std::move(zip), true);
  auto view = f.MakeView();
  auto territory = std::make_unique<TTerritory>("T1", 0, 0);
  TTerritory* t = territory.get();
  f.alignment.Territory().Add(std::move(territory), false);

  // Each call moves one stage: the first brings a dirty view to msMainRendered, the second adds
  // the panning pictures.
  view->Render();
  EXPECT_EQ(view->ViewState(), msMainRendered);
  // The mark is set between the two calls, so it is the panning stage that has to clear it.
  t->SetDirty(true);
  view->Render();
  EXPECT_EQ(view->ViewState(), msRendered);
  EXPECT_FALSE(t->Dirty());
  EXPECT_EQ(view->ExtendedDisplayMap().size(), QSize(3 * kW, 3 * kH));
  // Nothing to do in msRendered.
  view->Render();
  EXPECT_EQ(view->ViewState(), msRendered);

  // An edit elsewhere: the view and its alignment layers are dirty.
  view->OnAlignmentChanged();
  EXPECT_EQ(view->ViewState(), msDirty);
  EXPECT_EQ(view->ZipcodeLayer()->MapState(), msDirty);

  // Partial: the event fires, the state ends partially rendered.
  view->Render();
  int partials = 0;
  view->SetOnPartialRedraw([&](TMapView*) { ++partials; });
  // Marking the view is enough: GetMap does the partial repaint and calls the handler, and the
  // state it ends in is kept apart from msMainRendered.
  view->SetViewState(msPartiallyDirty);
  view->GetMap();
  EXPECT_EQ(partials, 1);
  EXPECT_EQ(view->ViewState(), msPartiallyRendered);

  // Low-resource mode: no panning render, the change marks stay.
  view->SetLowResourceMode(true);
  t->SetDirty(true);
  view->Render();
  EXPECT_EQ(view->ViewState(), msPartiallyRendered);
  EXPECT_TRUE(t->Dirty());
  // Both pictures existed after the earlier panning render, so this mode has to free them and not
  // merely stop making new ones.
  EXPECT_TRUE(view->ExtendedBaseMap().isNull());
  EXPECT_TRUE(view->ExtendedDisplayMap().isNull());

  // msDirty set on the view marks every territory.
  t->SetDirty(false);
  view->SetViewState(msDirty);
  EXPECT_TRUE(t->Dirty());
  EXPECT_EQ(view->LockLayer()->MapState(), msDirty);
}

TEST(MapView, GetMapInRenderedStateRendersNothing)
{
  TFixture f;
  auto* layer = new TBandLayer<TStaticLayer>(0, qRgb(1, 2, 3), &f.zoom);
  layer->SetAutoLoad(true);
  f.master->Add(layer);
  auto view = f.MakeView();
  view->GetMap();
  view->Render();
  // The count is taken after the screen and the panning render, so a further draw could come from
  // the last GetMap alone.
  const int draws = layer->fDraws;
  view->GetMap();
  EXPECT_EQ(layer->fDraws, draws);
}

TEST(MapView, PanningPictureRectangles)
{
  // The source starts at (width - dx, height - dy), as the screen is the middle one of nine
  // windows: dx = 30 and dy = -20 give 200 - 30 = 170 and 100 + 20 = 120. An offset of 500 is cut
  // to 200, which gives 0.
  EXPECT_EQ(TMapView::AdjustedSourceRect(200, 100, 0, 0), QRect(200, 100, 200, 100));
  EXPECT_EQ(TMapView::AdjustedSourceRect(200, 100, 30, -20), QRect(170, 120, 200, 100));
  // Beyond one window of margin the offset is clamped.
  EXPECT_EQ(TMapView::AdjustedSourceRect(200, 100, 500, -300), QRect(0, 200, 200, 100));

  // The given point stays in place under the scale: the source is the window divided by the scale,
  // starting at x - x / scale. For (100, 50) at scale 4 that is 100 - 25 = 75 and 50 - 12.5 =
  // 37.5, rounded to 38. At 0.5 the source is larger than the window and starts at 100 - 200 =
  // -100.
  EXPECT_EQ(TMapView::ZoomedSourceRect(200, 100, 0, 0, 2), QRect(0, 0, 100, 50));
  EXPECT_EQ(TMapView::ZoomedSourceRect(200, 100, 200, 100, 2), QRect(100, 50, 100, 50));
  EXPECT_EQ(TMapView::ZoomedSourceRect(200, 100, 100, 50, 4), QRect(75, 38, 50, 25));
  EXPECT_EQ(TMapView::ZoomedSourceRect(200, 100, 100, 50, 0.5), QRect(-100, -50, 400, 200));
}

TEST(MapView, PanningPictureByState)
{
  TFixture f;
  auto* layer = new TBandLayer<TStaticLayer>(0, qRgb(0, 128, 0), &f.zoom);
  layer->SetAutoLoad(true);
  f.master->Add(layer);
  auto view = f.MakeView();

  // Dirty: white.
  EXPECT_EQ(view->GetAdjustedMap(10, 0).pixel(50, 50), qRgb(255, 255, 255));

  view->GetMap();
  // There is no panning picture yet in this state, so the shifted picture has the screen map alone
  // to draw from.
  ASSERT_EQ(view->ViewState(), msMainRendered);
  // The window shifted right by 10: the strip on the left stays white.
  const QImage& shifted = view->GetAdjustedMap(10, 0);
  EXPECT_EQ(shifted.pixel(5, 50), qRgb(255, 255, 255));
  EXPECT_EQ(shifted.pixel(50, 50), qRgb(0, 128, 0));

  // Partially rendered works as main-rendered (never a blank picture).
  view->SetViewState(msPartiallyDirty);
  view->GetMap();
  ASSERT_EQ(view->ViewState(), msPartiallyRendered);
  EXPECT_EQ(view->GetAdjustedMap(10, 0).pixel(50, 50), qRgb(0, 128, 0));
  // The zoom picture is made from the base map in this state. The static layer is not part of that
  // map, so the pixel is white although the screen map is green there.
  EXPECT_EQ(view->GetZoomedMap(0, 0, 2).pixel(50, 50), qRgb(255, 255, 255)) << "base map only";

  // Rendered: the margin of the panning map fills the strip.
  view->Render();
  ASSERT_EQ(view->ViewState(), msRendered);
  const QImage& panned = view->GetAdjustedMap(10, 0);
  // A shift of 10 moves the source to x = 190, so pixel 5 reads x = 195 of the panning map, in the
  // margin left of the screen.
  EXPECT_EQ(panned.pixel(5, 50), qRgb(0, 128, 0));
  // Far beyond the margin: still a picture of the panning map.
  const QImage& far = view->GetAdjustedMap(5000, 5000);
  // The offset is clamped to one window, so the picture keeps the window's size and comes from
  // inside the panning map.
  EXPECT_EQ(far.size(), QSize(kW, kH));
}

TEST(MapView, ZoomPicture)
{
  TFixture f;
  // The zip code fills the whole window, so sea colour in the zoomed picture at the end would mean
  // that the map was not drawn.
  f.alignment.Zipcode().Add(Square("A", 0, 0, 20, 10), true);
  auto view = f.MakeView();
  view->SetSeaColor(RGBColor(0, 0, 200));
  auto legend = std::make_unique<TBoxLegend>(20, 10);
  view->SetLegend(std::move(legend));
  // Scale 0: plain sea colour, no legend.
  const QImage& sea = view->GetZoomedMap(0, 0, 0);
  // By the placement checked in LegendPlacement, a legend 20 wide and 10 high in a 200 pixel
  // window would cover x = 165 to 184 and y = 15 to 24. This pixel lies in that area, and the
  // legend's blue is 255, so 200 means plain sea.
  EXPECT_EQ(sea.pixel(kW - 20, 20), qRgb(0, 0, 200));
  view->GetMap();
  view->Render();
  const QImage& zoomed = view->GetZoomedMap(0, 0, 2);
  EXPECT_NE(zoomed.pixel(50, 50), qRgb(0, 0, 200));
}

TEST(MapView, LegendPlacement)
{
  TFixture f;
  f.zoom.SetZoom(800, 400, 0, 0, 20, 40);
  auto view = f.MakeView();
  view->SetLegend(std::make_unique<TBoxLegend>(100, 40));
  const QImage& map = view->GetMap();
  ASSERT_EQ(map.width(), 800);
  // From x = 685 to 784, from y = 15 down.
  EXPECT_EQ(map.pixel(685, 15), qRgb(0, 0, 255));
  // The last pixels are 685 + 100 - 1 = 784 and 15 + 40 - 1 = 54, which leaves 15 pixels to the
  // right edge at 800. The next four checks look one pixel outside each side.
  EXPECT_EQ(map.pixel(784, 54), qRgb(0, 0, 255));
  EXPECT_NE(map.pixel(684, 15), qRgb(0, 0, 255));
  EXPECT_NE(map.pixel(785, 15), qRgb(0, 0, 255));
  EXPECT_NE(map.pixel(700, 14), qRgb(0, 0, 255));
  EXPECT_NE(map.pixel(700, 55), qRgb(0, 0, 255));
  EXPECT_EQ(view->GetMapHeight(nullptr), 370);
  // Rebuilt on every composition.
  auto* legend = static_cast<TBoxLegend*>(view->Legend());
  const int redraws = legend->fRedraws;
  view->GetMap();
  EXPECT_EQ(legend->fRedraws, redraws + 1);
}

TEST(MapView, GrowingTheWindowLeavesNoUnfilledStrip)
{
  TFixture f;
  auto view = f.MakeView();
  view->SetBackgroundColor(RGBColor(0, 200, 0));
  view->GetMap();
  // The first render was made at 200 x 100, so pictures of the old size exist at this point and
  // have to be replaced at the new size.
  f.zoom.Resize(300, 150);
  const QImage& map = view->GetMap();
  ASSERT_EQ(map.size(), QSize(300, 150));
  EXPECT_EQ(map.pixel(299, 149), qRgb(0, 200, 0));
  // The point (250, 120) lies beyond the old window in both directions.
  EXPECT_EQ(view->BaseMap().pixel(250, 120), qRgb(0, 200, 0));
}

TEST(MapView, AccountSymbolSizes)
{
  // The expected sizes fit a line from 2 pixels at fAppears to half of fShape at fMax, going on up
  // to the full fShape. For 475 that is 2 + 375 / 1000 x 8 = 5, at 1100 it is 10, and at 2300 the
  // 19.6 rounds to 20. Below fAppears the size stays 2. The last row has equal limits, where the
  // slope would divide by zero, and expects the full shape size.
  const struct {
    double fPPD;
    int fAppears, fMax, fShape, fExpected;
  } table[] = {
      {100, 100, 1100, 20, 2},  {475, 100, 1100, 20, 5},  {1100, 100, 1100, 20, 10},
      {2300, 100, 1100, 20, 20}, {5000, 100, 1100, 20, 20}, {50, 100, 1100, 20, 2},
      {500, 300, 300, 16, 16},
  };
  for (const auto& row : table)
    EXPECT_EQ(TMapView::AccountPixelsAt(row.fPPD, row.fAppears, row.fMax, row.fShape), row.fExpected) << row.fPPD;
}

TEST(MapView, ItemAtPoint)
{
  TFixture f;
  f.alignment.Zipcode().Add(Square("12345", 2, 2, 8, 8), true);
  TWorldLayer world(&f.zoom);
  // The neighbour covers longitudes 10 to 20 and leaves a gap from 8 to 10 beside the zip code.
  auto country = std::make_unique<TCountryShape>("Neighbour");
  auto part = std::make_unique<TGeoPart>();
  for (auto [x, y] : std::vector<std::pair<double, double>>{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}})
    part->AddPoint(x, y);
  country->Shape().Add(std::move(part));
  world.Add(std::move(country));
  world.EndUpdate();
  f.world = &world;
  auto view = f.MakeView();
  QString id, name, territory;
  // Pixel (50, 50) is longitude 5, latitude 5.
  EXPECT_TRUE(view->ItemAtPoint(50, 50, id, name, territory, false));
  EXPECT_EQ(id, "12345");
  EXPECT_EQ(territory, "");
  // Over the neighbouring country.
  EXPECT_TRUE(view->ItemAtPoint(150, 50, id, name, territory, false));
  EXPECT_EQ(id, "");
  EXPECT_EQ(name, "Neighbour");
  // The last argument limits the search to the base layer, which leaves the country out. The name
  // from the call before must be emptied on a miss, or the caller would show a stale one. Pixel
  // (95, 5) below is longitude 9.5, in the gap between the two shapes.
  EXPECT_FALSE(view->ItemAtPoint(150, 50, id, name, territory, true));
  EXPECT_EQ(name, "");
  // Outside everything.
  EXPECT_FALSE(view->ItemAtPoint(95, 5, id, name, territory, false));
}

TEST(MapView, UpdateStaticLayerListKeepsCustomLayers)
{
  TFixture f;
  auto* a = new TBlankLayer<TStaticLayer>(&f.zoom);
  auto* b = new TBlankLayer<TStaticLayer>(&f.zoom);
  auto* c = new TBlankLayer<TStaticLayer>(&f.zoom);
  for (auto* l : {a, b, c})
    l->SetAutoLoad(true);
  a->SetUniqueID("A");
  b->SetUniqueID("B");
  c->SetUniqueID("C");
  // This mark is what keeps the layer through the update, although the new list does not contain
  // it.
  c->SetCustomLayer(true);
  f.master->Add(a);
  f.master->Add(b);
  f.master->Add(c);
  auto view = f.MakeView();

  TStaticLayerList next(&f.zoom, true);
  auto* a2 = new TBlankLayer<TStaticLayer>(&f.zoom);
  a2->SetUniqueID("A");
  next.Add(a2);
  view->UpdateStaticLayerList(&next);
  // A is replaced by the new object with the same ID, B is dropped because the new list lacks it,
  // and the custom C follows behind. a2 was not set to auto-load and is taken all the same.
  ASSERT_EQ(view->StaticLayer()->Count(), 2);
  EXPECT_EQ(view->StaticLayer()->Items(0), a2);
  EXPECT_EQ(view->StaticLayer()->Items(1), c);
}

TEST(MapView, SeaAndUnassignedColoursReachTheLayers)
{
  TFixture f;
  TWorldLayer world(&f.zoom);
  TCountryLayer country(&f.zoom);
  f.world = &world;
  f.country = &country;
  auto view = f.MakeView();
  view->SetSeaColor(RGBColor(1, 2, 3));
  view->SetUnassignedColor(RGBColor(4, 5, 6));
  EXPECT_EQ(world.SeaColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(country.SeaColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(view->ZipcodeLayer()->SeaColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(world.UnassignedColor(), RGBColor(4, 5, 6));
  EXPECT_EQ(country.UnassignedColor(), RGBColor(4, 5, 6));
  EXPECT_EQ(view->ZipcodeLayer()->UnassignedColor(), RGBColor(4, 5, 6));
}

TEST(MapView, CentresLegendFollowsTheFlags)
{
  TFixture f;
  auto view = f.MakeView();
  // The legend has to exist before the flags change, as the test reads what each setter passes on
  // to it.
  view->SetLegend(std::make_unique<TBoxLegend>(10, 10));
  view->SetShowCenters(false);
  // With the centres off, each flag still gives the legend's block the set the
  // three flags make.
  view->SetShowDistrictCenters(true);
  EXPECT_EQ(view->Legend()->CentersLegend().CentersVisible(), TCentersVisibleSet({cvDistricts}));
  view->SetShowRegionCenters(true);
  EXPECT_EQ(view->Legend()->CentersLegend().CentersVisible(), TCentersVisibleSet({cvDistricts, cvRegions}));
  view->SetShowTerritoryCenters(true);
  EXPECT_EQ(view->Legend()->CentersLegend().CentersVisible(),
            TCentersVisibleSet({cvTerritories, cvDistricts, cvRegions}));
  view->SetShowDistrictCenters(false);
  EXPECT_EQ(view->Legend()->CentersLegend().CentersVisible(), TCentersVisibleSet({cvTerritories, cvRegions}));
  // ShowCenters itself shows the set when on and empties the block when off.
  view->SetShowCenters(true);
  EXPECT_EQ(view->Legend()->CentersLegend().CentersVisible(), TCentersVisibleSet({cvTerritories, cvRegions}));
  view->SetShowCenters(false);
  EXPECT_EQ(view->Legend()->CentersLegend().CentersVisible(), TCentersVisibleSet());
}

TEST(MapView, SelectionHighlightAndToolOverlayOnTheScreenMapOnly)
{
  TFixture f;
  auto view = f.MakeView();
  auto part = std::make_unique<TGeoPart>();
  for (auto [x, y] : std::vector<std::pair<double, double>>{{2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}})
    part->AddPoint(x, y);
  // Added straight to the outline, without a selected zip code: the highlight is painted from the
  // shape, not from the sets.
  view->Selected()->SelectedShape().Add(std::move(part));

  TMouseData gesture;
  gesture.Clear();
  // The zoom rectangle, x 110 to 160 and y 10 to 40, lies clear of the highlight at x 20 to 80, so
  // neither can affect the pixels checked for the other.
  gesture.AddClick(110, 10);
  gesture.SetCurrentClick(QPoint(160, 40));
  const QImage& map = view->GetMap(&gesture, TAppMode{amZoomIn});
  // The outline in the selection's red along x = 20 (longitude 2).
  EXPECT_EQ(map.pixel(20, 50), qRgb(204, 0, 0));
  // The zoom rectangle's outline and its translucent inside.
  EXPECT_NE(map.pixel(110, 25), qRgb(255, 255, 255));
  EXPECT_NE(map.pixel(130, 25), qRgb(255, 255, 255));
  // Below the rectangle and right of the highlight, so the background must show.
  EXPECT_EQ(map.pixel(130, 80), qRgb(255, 255, 255));

  view->Render();
  ASSERT_EQ(view->ViewState(), msRendered);
  // The screen's pixel (20, 50) sits at (220, 150) on the panning map, one window in from the left
  // and the top. The outline is red on the screen and absent here.
  EXPECT_EQ(view->ExtendedDisplayMap().pixel(kW + 20, kH + 50), qRgb(255, 255, 255));
  // Without a gesture no overlay.
  const QImage& plain = view->GetMap(nullptr, TAppMode{amZoomIn});
  EXPECT_EQ(plain.pixel(130, 25), qRgb(255, 255, 255));
}

TEST(MapView, PanningPicturesFreedOutsideTheListAndInLowResourceMode)
{
  TFixture f;
  f.alignment.Zipcode().Add(Square("A", 2, 2, 8, 8), true);
  auto* layer = new TBandLayer<TStaticLayer>(0, qRgb(0, 128, 0), &f.zoom);
  layer->SetAutoLoad(true);
  f.master->Add(layer);
  auto view = f.MakeView();
  view->GetMap();
  view->Render();
  ASSERT_EQ(layer->PanningPicture().size(), QSize(3 * kW, 3 * kH));
  // Taken while the panning pictures exist, as the measure for the low-resource total below.
  const std::int64_t full = view->PictureBytes();

  // The static layers leave the render list: the layer frees its panning
  // picture.
  view->SetShowStatic(false);
  view->SetViewState(msDirty);
  view->GetMap();
  EXPECT_LE(layer->PanningPicture().width(), 1);

  // Low-resource mode: no panning picture anywhere, the view's own included.
  view->SetShowStatic(true);
  view->SetLowResourceMode(true);
  view->SetViewState(msDirty);
  view->GetMap();
  view->Render();
  view->GetAdjustedMap(5, 5);
  EXPECT_LE(layer->PanningPicture().width(), 1);
  EXPECT_LE(view->ZipcodeLayer()->PanningPicture().width(), 1);
  EXPECT_TRUE(view->ExtendedBaseMap().isNull());
  // A panning picture has nine times the pixels of a screen picture. A layer that held both keeps
  // about a tenth, so a third is a loose limit.
  EXPECT_LT(view->PictureBytes(), full / 3);
  // The pan picture still shifts the screen map.
  EXPECT_EQ(view->GetAdjustedMap(10, 0).pixel(50, 50), qRgb(0, 128, 0));
}

TEST(MapView, CompositionOrderWithEveryLayer)
{
  TFixture f;
  // Rank n gets red 10(n + 1), which stays within a byte up to rank 17 at 180.
  auto color = [](int rank) { return qRgb(10 * (rank + 1), 0, 0); };
  TBandLayer<TWorldLayer> world(0, color(0), &f.zoom);
  TBandLayer<TCountryLayer> country(1, color(1), &f.zoom);
  auto* statics = new TBandLayer<TStaticLayer>(2, color(2), &f.zoom);
  statics->SetAutoLoad(true);
  f.master->Add(statics);
  f.roads->Add(std::make_unique<TBandLayer<TRoadsLayer>>(7, color(7), "A", &f.zoom));
  TBandLayer<TCitiesLayer> cities(12, color(12), &f.zoom);
  f.world = &world;
  f.country = &country;
  f.cities = &cities;
  TSegmentList& segments = f.alignment.Account().Segment();
  segments.Add(std::make_unique<TSegment>("B"));
  auto view = f.MakeView();

  // The accounts picture: the last segment's symbols and labels under the
  // first segment's.
  TSegmentLayerList& symbols = *view->SegmentLayer();
  TSegmentLabelLayerList& labels = *view->SegmentLabelLayer();
  for (int i : {0, 1}) {
    // Segment 1 gets rank 8 for symbols and 9 for labels, segment 0 gets 10 and 11: the first
    // segment ends up on top, and within a segment the labels lie over the symbols.
    const int rank = i == 1 ? 8 : 10;
    // Each layer is taken out and its replacement put at the same index, because the lists run
    // parallel to the segments.
    symbols.Extract(i);
    symbols.Insert(i, std::make_unique<TBandLayer<TSegmentLayer>>(rank, color(rank), &f.alignment,
                                                                  segments.GetSegment(i), &f.zoom));
    labels.Extract(i);
    labels.Insert(i, std::make_unique<TBandLayer<TSegmentLabelLayer>>(rank + 1, color(rank + 1), &f.alignment,
                                                                      segments.GetSegment(i), &f.zoom));
  }
  ShowEveryLayer(*view);
  // This first GetMap renders the layers, so that there are pictures to paint on.
  view->GetMap();

  // The layers the view owns draw nothing on this alignment: their rendered
  // pictures get a band each, and the next composition lays them.
  const std::vector<std::pair<TMapLayer*, int>> painted{
      {view->TerritoryLayer(), 3},      {view->DistrictLayer(), 4},       {view->RegionLayer(), 5},
      {view->LockLayer(), 6},           {view->CentersLayer(), 13},       {view->RepLayer(), 14},
      {view->TerritoryLabelLayer(), 15}, {view->DistrictLabelLayer(), 16}, {view->RegionLabelLayer(), 17}};
  for (auto [layer, rank] : painted) {
    // If a layer were still dirty, the next GetMap would draw it again and wipe out the band.
    ASSERT_EQ(layer->MapState(), msMainRendered) << rank;
    PaintBand(layer->Map(), rank, color(rank));
  }
  const QImage& map = view->GetMap();
  ASSERT_EQ(map.size(), QSize(kW, kH));
  for (int band = 0; band <= 17; ++band)
    EXPECT_EQ(qRed(map.pixel(10 * band + 5, 50)), 10 * (band + 1)) << band;

  // The district and region labels follow their own visibility, not the
  // boundary flags; without ShowLabels no label layer is laid.
  view->SetShowDistricts(false);
  view->SetShowRegions(false);
  view->SetShowLabels(false);
  view->SetShowAccountLabels(false);
  const QImage& plain = view->GetMap();
  // With the labels of ranks 15 to 17 gone, the representatives at rank 14 are the topmost picture
  // at x = 175, which gives red 150.
  EXPECT_EQ(qRed(plain.pixel(10 * 17 + 5, 50)), 10 * (14 + 1)) << "the representatives on top";
}

TEST(MapView, LayersTakeTheViewsStateAndChanges)
{
  TFixture f;
  f.alignment.Account().Segment().Add(std::make_unique<TSegment>("B"));
  auto view = f.MakeView();
  view->GetMap();
  std::vector<TMapLayer*> alignmentLayers{view->TerritoryLabelLayer(), view->DistrictLabelLayer(),
                                          view->RegionLabelLayer(), view->CentersLayer(),
                                          view->SegmentLayer()->Items(0), view->SegmentLayer()->Items(1)};
  // The layers are put to msRendered by hand, so that another state found later must have been
  // handed down by the view.
  for (TMapLayer* layer : alignmentLayers)
    layer->SetMapState(msRendered);
  view->RepLayer()->SetMapState(msRendered);
  view->SetViewState(msPartiallyDirty);
  for (TMapLayer* layer : alignmentLayers)
    EXPECT_EQ(layer->MapState(), msPartiallyDirty);
  EXPECT_EQ(view->RepLayer()->MapState(), msRendered) << "only msDirty reaches the representatives";
  view->SetViewState(msDirty);
  EXPECT_EQ(view->RepLayer()->MapState(), msDirty);

  view->SetCenterColorType(gctGeo);
  EXPECT_EQ(view->CentersLayer()->ColorType(), gctGeo);
  view->SetShowRegionCenters(true);
  EXPECT_EQ(view->CentersLayer()->Visible(), TCentersVisibleSet({cvRegions}));
  view->SetUnassignedColor(RGBColor(1, 2, 3));
  // The second segment's layer is checked, so passing the colour to the first one alone would not
  // do.
  EXPECT_EQ(view->SegmentLayer()->Items(1)->UnassignedColor(), RGBColor(1, 2, 3));

  view->SegmentLabelLayer()->Items(0)->SetMapState(msRendered);
  view->TerritoryLabelLayer()->SetMapState(msRendered);
  // Switching the labels off changes what has to be drawn, so the label layers of accounts and of
  // levels must both turn dirty.
  view->SetShowLabels(false);
  EXPECT_EQ(view->SegmentLabelLayer()->Items(0)->MapState(), msDirty);
  EXPECT_EQ(view->TerritoryLabelLayer()->MapState(), msDirty);

  // An edit elsewhere reaches every alignment layer and the representatives.
  for (TMapLayer* layer : alignmentLayers)
    layer->SetMapState(msRendered);
  view->RepLayer()->SetMapState(msRendered);
  view->OnAlignmentChanged();
  for (TMapLayer* layer : alignmentLayers)
    EXPECT_EQ(layer->MapState(), msDirty);
  EXPECT_EQ(view->RepLayer()->MapState(), msDirty);
}

TEST(MapView, SegmentMaintenanceKeepsTheLayerListsInSegmentOrder)
{
  TFixture f;
  TSegmentList& segments = f.alignment.Account().Segment();
  // With the unassigned segment at index 0, B is 1 and C will be 2.
  segments.Add(std::make_unique<TSegment>("B"));
  auto view = f.MakeView();
  ASSERT_EQ(view->SegmentLayer()->Count(), 2);
  ASSERT_EQ(view->SegmentLabelLayer()->Count(), 2);
  // The segment goes into the alignment first and is then announced to the view, which adds one
  // layer to each of its two lists.
  TSegment* c = segments.Add(std::make_unique<TSegment>("C"));
  view->AddSegment(c);
  ASSERT_EQ(view->SegmentLayer()->Count(), 3);
  EXPECT_EQ(view->SegmentLayer()->Items(2)->Segment(), c);
  EXPECT_EQ(view->SegmentLabelLayer()->Items(2)->Segment(), c);
  // The new layer gets its symbol size at once from the current zoom and the segment's own limits,
  // without waiting for a zoom change.
  EXPECT_EQ(view->SegmentLayer()->Items(2)->AccountPixels(),
            TMapView::AccountPixelsAt(f.zoom.PixelsPerDegree(), c->AppearsAt(), c->MaxSizeAt(), c->ShapeSize()));

  // Account lines of the label layers follow the segments.
  auto* line = view->TerritoryLabelLayer()->Add(etAccounts);
  // The line counts the accounts of segment 2, which is C. Whatever happens to the order, it has
  // to go on meaning C.
  line->SetIndex(2);
  // The addresses are kept to show that the layers themselves change places and are not built
  // anew.
  std::vector<TSegmentLayer*> before;
  std::vector<TSegmentLabelLayer*> beforeLabels;
  for (int i = 0; i < 3; ++i) {
    before.push_back(view->SegmentLayer()->Items(i));
    beforeLabels.push_back(view->SegmentLabelLayer()->Items(i));
  }
  // C moves from 2 to 1, and the line's index follows it. The second exchange undoes the first in
  // both lists and in the line.
  view->ExchangeSegments(1, 2);
  EXPECT_EQ(view->SegmentLayer()->Items(1), before[2]);
  EXPECT_EQ(view->SegmentLabelLayer()->Items(2), beforeLabels[1]);
  EXPECT_EQ(line->Index(), 1);
  view->ExchangeSegments(1, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view->SegmentLayer()->Items(i), before[std::size_t(i)]);
    EXPECT_EQ(view->SegmentLabelLayer()->Items(i), beforeLabels[std::size_t(i)]);
  }
  EXPECT_EQ(line->Index(), 2);

  // B leaves index 1, so C's layers and the line that refers to C shift down from 2 to 1. The
  // segment is passed while it is still in the alignment's list.
  view->DeleteSegment(segments.GetSegment(1));
  ASSERT_EQ(view->SegmentLayer()->Count(), 2);
  EXPECT_EQ(view->SegmentLayer()->Items(1), before[2]);
  EXPECT_EQ(view->SegmentLabelLayer()->Items(1), beforeLabels[2]);
  EXPECT_EQ(line->Index(), 1);
}

TEST(MapView, AccountSymbolSizesFollowTheZoom)
{
  TFixture f;
  TSegment* segment = f.alignment.Account().Segment().GetSegment(0);
  segment->SetShapeSize(20);
  segment->SetAppearsAt(100);
  segment->SetMaxSizeAt(1100);
  auto view = f.MakeView();
  // The zoom's limit is raised before the table asks for up to 2400; the assert in the loop makes
  // sure that the scale was really reached.
  f.zoom.SetMaxPixelsPerDegree(5000);
  for (auto [ppd, pixels] : std::vector<std::pair<double, int>>{{475, 5}, {1100, 10}, {2400, 20}}) {
    // The bounds are derived from the scale: at 475 the window spans 100 / 475 degrees of latitude
    // and 200 / 475 of longitude.
    f.zoom.SetZoom(kW, kH, 0, 0, kH / ppd, kW / ppd);
    ASSERT_NEAR(f.zoom.PixelsPerDegree(), ppd, 1e-6);
    EXPECT_EQ(view->SegmentLayer()->Items(0)->AccountPixels(), pixels) << ppd;
    // The size in degrees comes from the whole pixel size divided by the scale, for example 5 /
    // 475, so the two measures agree.
    EXPECT_DOUBLE_EQ(view->SegmentLayer()->Items(0)->AccountSize(), pixels / ppd) << ppd;
    EXPECT_EQ(view->SegmentLabelLayer()->Items(0)->AccountPixels(), pixels) << ppd;
  }
}

TEST(MapView, ItemAtPointFindsAccountsOfShownSegmentsFirst)
{
  TFixture f;
  f.alignment.Zipcode().Add(Square("12345", 2, 2, 8, 8), true);
  TAccount* account = AddAccount(f.alignment, "A1", "S", 5, 5);
  auto owned = std::make_unique<TTerritory>("T1", 0, 2);
  // The account gets the address before ownership passes to the alignment; moving the unique_ptr
  // does not move the territory.
  account->SetTerritory(owned.get());
  f.alignment.Territory().Add(std::move(owned), false);
  auto view = f.MakeView();
  QString id, name, territoryText;
  // The account and the zip code both lie under pixel (50, 50), and the account wins. Its id and
  // territory come back as prefixed display text, while a zip code gives its bare code.
  ASSERT_TRUE(view->ItemAtPoint(50, 50, id, name, territoryText, false));
  EXPECT_EQ(id, "Account A1");
  EXPECT_EQ(name, "Name A1");
  EXPECT_EQ(territoryText, "Territory: T1");
  // The base layer only: the zip code beneath.
  ASSERT_TRUE(view->ItemAtPoint(50, 50, id, name, territoryText, true));
  EXPECT_EQ(id, "12345");
  // Beside the symbol: the zip code.
  ASSERT_TRUE(view->ItemAtPoint(40, 40, id, name, territoryText, false));
  // Pixel (40, 40) is ten pixels off the account each way and still inside the square, at
  // longitude 4 and latitude 6.
  EXPECT_EQ(id, "12345");
  // A hidden segment's account is passed over.
  view->SegmentLayer()->Items(account->SegmentIndex())->SetVisible(false);
  ASSERT_TRUE(view->ItemAtPoint(50, 50, id, name, territoryText, false));
  EXPECT_EQ(id, "12345");
}

TEST(MapView, SelectedAccountsHighlightedWithTheirSegmentsSymbol)
{
  TFixture f;
  TAccount* account = AddAccount(f.alignment, "A1", "S", 5, 5);
  TSegment* segment = f.alignment.Account().Segment().GetSegment("S");
  // The fixture shows 10 pixels per degree, so a threshold of 5 lets the symbols appear at this
  // zoom.
  segment->SetAppearsAt(5);
  segment->SetShape(ssRectangle);
  segment->SetFillColor(RGBColor(0, 0, 255));
  auto view = f.MakeView();
  const QImage& plain = view->GetMap();
  EXPECT_EQ(plain.pixel(50, 50), qRgb(0, 0, 255)) << "the account's own symbol";
  // The account joins the selection without a change of the view's state; the next GetMap lays the
  // highlight over the symbol in the selection's colour.
  view->Selected()->SelectedAccounts().push_back(account);
  EXPECT_EQ(view->GetMap().pixel(50, 50), qRgb(204, 0, 0));
  // Hidden segment: neither the symbol nor the highlight.
  view->SegmentLayer()->Items(account->SegmentIndex())->SetVisible(false);
  // The visibility was changed directly on the layer, so the view is marked dirty by hand before
  // the next picture.
  view->SetViewState(msDirty);
  EXPECT_EQ(view->GetMap().pixel(50, 50), qRgb(255, 255, 255));
}

TEST(MapView, SelectionSummariesWithTheLevelsLabelLayer)
{
  TFixture f;
  TAccount* a1 = AddAccount(f.alignment, "A1", "S", 5, 5);
  TAccount* a2 = AddAccount(f.alignment, "A2", "S", 6, 5);
  auto view = f.MakeView();
  TMouseData gesture;
  gesture.Clear();
  // The four corners make a lasso whose box, 160 by 80 pixels, has room for the summary.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{20, 10}, {180, 10}, {180, 90}, {20, 90}})
    gesture.AddClick(x, y);
  view->Selected()->SelectedAccounts().push_back(a1);
  view->Selected()->SelectedAccounts().push_back(a2);

  // The territory labels are hidden: no summary.
  view->GetMap(&gesture, TAppMode{amQueryLasso});
  EXPECT_TRUE(view->LabelText().isEmpty());

  TTerritoryLabelLayer& labels = *view->TerritoryLabelLayer();
  labels.SetVisible(true);
  // Existing lines are cleared first, so that the text expected below depends on the two lines
  // added here alone.
  labels.Clear();
  labels.Add(etName)->SetCaption("Name");
  labels.Add(etAccounts)->SetCaption("Accounts");
  const QImage& map = view->GetMap(&gesture, TAppMode{amQueryLasso});
  // The name line adds no text to a summary of a selection, so the accounts line alone remains.
  EXPECT_EQ(view->LabelText(), QStringList{"Accounts 2"});
  int red = 0;
  for (int y = 10; y < 90; ++y)
    for (int x = 20; x < 180; ++x)
      red += map.pixel(x, y) == qRgb(204, 0, 0);
  EXPECT_GT(red, 10) << "the summary is drawn in the gesture's box";

  // A district of the selected territories: "-" for no territory.
  TDistrictLabelLayer& districtLabels = *view->DistrictLabelLayer();
  districtLabels.SetVisible(true);
  districtLabels.Clear();
  districtLabels.Add(detTerritoryCount)->SetCaption("Territories");
  districtLabels.Add(detAccounts)->SetCaption("Accounts");
  auto district = std::make_unique<TDistrict>("D1");
  view->Selected()->SelectedDistricts().Add(district.get());
  view->GetMap(&gesture, TAppMode{amQueryPolygonTerritory});
  // This mode takes the lines of the district label layer. The district has no territories, which
  // gives a dash for their number and 0 for the accounts, although A1 and A2 are still in the
  // selection.
  EXPECT_EQ(view->LabelText(), (QStringList{"Territories -", "Accounts 0"}));
}

TEST(MapView, OwnedLayersKeepNoPanningPictureWithoutContentOrInLowResourceMode)
{
  TFixture f;
  auto view = f.MakeView();
  ShowEveryLayer(*view);
  const std::vector<TMapLayer*> owned{view->TerritoryLabelLayer(),    view->DistrictLabelLayer(),
                                      view->RegionLabelLayer(),       view->CentersLayer(),
                                      view->RepLayer(),               view->SegmentLayer()->Items(0),
                                      view->SegmentLabelLayer()->Items(0)};
  // Both stages are run, so a layer with content would hold a panning picture by now.
  view->GetMap();
  view->Render();
  ASSERT_EQ(view->ViewState(), msRendered);
  // Nothing to draw on this alignment: no panning pictures, no accounts
  // picture.
  for (TMapLayer* layer : owned)
    EXPECT_LE(layer->PanningPicture().width(), 1);
  EXPECT_TRUE(view->ExtendedAccountsMap().isNull());

  view->SetLowResourceMode(true);
  for (TMapLayer* layer : owned)
    EXPECT_TRUE(layer->LowResourceMode());
}

TEST(MapView, CentresLayerFollowsFlagsReadFromTheProject)
{
  TFixture f;
  auto view = f.MakeView();
  // The flags come from stored properties and not through the setters, so this checks that reading
  // them also updates the set, colour type and state of the centres layer.
  view->ReadProperties(
      JsonParse(R"({"Show Centers": true, "Show District Centers": true, "Center Color Type": "gctGeo"})"));
  view->FillMapLayersList();
  EXPECT_EQ(Listed(*view).back(), view->CentersLayer());
  EXPECT_EQ(view->CentersLayer()->Visible(), TCentersVisibleSet({cvDistricts}));
  EXPECT_EQ(view->CentersLayer()->ColorType(), gctGeo);
  EXPECT_EQ(view->CentersLayer()->MapState(), msDirty);
}

namespace {

// A 20 x 10 grid of zip codes on jittered corners (their shared edges run
// slanted), at 40 pixels per degree: the rows from assignedRows up unassigned
// (by default the top row), the rest in four territories of five columns
// each. One zip code of the third territory has
// a big hole filled by an unassigned island; two zip codes are below three
// pixels, one unassigned and one in the first territory.
struct TGridMap : TFixture {
  // A corner is computed from its grid indexes alone, so neighbouring cells get the very same
  // points along a shared edge and leave no gap. The jitter is at most 0.3 degrees each way, too
  // little for corners to change places.
  static TGeoPoint Corner(int c, int r)
  {
    // Corners on the outer border do not move across it, so the grid fills exactly 20 x 10
    // degrees.
    const double dx = c == 0 || c == 20 ? 0 : 0.3 * std::sin(1.7 * c + 2.3 * r);
    const double dy = r == 0 || r == 10 ? 0 : 0.3 * std::cos(2.1 * c - 1.3 * r);
    return TGeoPoint(c + dx, r + dy);
  }
  // Closes the ring itself, so callers give each corner once. The list must not be empty, as its
  // first point is read again.
  static TGeoPart Ring(std::initializer_list<TGeoPoint> points, bool hole = false)
  {
    TGeoPart part;
    for (const TGeoPoint& p : points)
      part.AddPoint(p);
    part.AddPoint(*points.begin());
    if (hole)
      part.SetIsHole(true);
    return part;
  }
  static TGeoPart Box(double x0, double y0, double x1, double y1, bool hole = false)
  {
    return Ring({TGeoPoint(x0, y0), TGeoPoint(x0, y1), TGeoPoint(x1, y1), TGeoPoint(x1, y0)}, hole);
  }
  // The first part must be the outer outline, since the location is taken from its box. The parts
  // are copied because an initializer list gives const access to its elements.
  TZipcode* AddZip(const QString& code, std::initializer_list<TGeoPart> parts)
  {
    auto zip = std::make_unique<TZipcode>(code, 0, 0);
    for (const TGeoPart& part : parts)
      zip->EnsureShape().Add(TGeoPart(part));
    zip->Location() = zip->EnsureShape().Part(0).Box().Center();
    return alignment.Zipcode().Add(std::move(zip), true);
  }

  explicit TGridMap(bool borders, int assignedRows = 9)
  {
    zoom.SetZoom(800, 400, 0, 0, 10, 20);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 20; ++c) {
        const TGeoPart cell = Ring({Corner(c, r), Corner(c, r + 1), Corner(c + 1, r + 1), Corner(c + 1, r)});
        // Column 12 belongs to the third territory, columns 10 to 14. The jittered corners reach
        // at most 12.3 from the left and 12.7 from the right, so the hole from 12.35 to 12.65
        // stays inside the cell.
        if (r == 4 && c == 12)
          cells[r][c] = AddZip("hole", {cell, Box(12.35, 4.35, 12.65, 4.65, true)});
        else
          cells[r][c] = AddZip(QString("%1-%2").arg(r).arg(c), {cell});
      }
    AddZip("island", {Box(12.35, 4.35, 12.65, 4.65)});
    // A side of 0.01 degrees is 0.4 pixels at 40 pixels per degree. This one lies over the top row
    // and stays unassigned; the next one lies over column 2 and goes to the first territory.
    AddZip("speck", {Box(3.5, 9.5, 3.51, 9.51)});
    TZipcode* assignedSpeck = AddZip("speck2", {Box(2.5, 5.5, 2.51, 5.51)});
    const TColor colours[4] = {RGBColor(200, 40, 40), RGBColor(40, 200, 40), RGBColor(40, 40, 200),
                               RGBColor(200, 200, 40)};
    for (int k = 0; k < 4; ++k) {
      auto owned = std::make_unique<TTerritory>(QString("T%1").arg(k), 0, 0);
      owned->SetColor(colours[k]);
      t[k] = owned.get();
      alignment.Territory().Add(std::move(owned), false);
      // Territory k takes columns 5k to 5k + 4 in the rows below assignedRows, so the second one
      // has columns 5 to 9. Latitude grows upwards, which makes the highest rows the top ones on
      // the map.
      TTerritoryZips zips;
      for (int r = 0; r < assignedRows; ++r)
        for (int c = 5 * k; c < 5 * k + 5; ++c)
          zips.Add(cells[r][c]);
      if (k == 0)
        zips.Add(assignedSpeck);
      t[k]->AssignZips(zips, false);
    }
    view = std::make_unique<TTerritoryMapView>(&alignment, &zoom, master.get(), cities, roads.get(), world, country);
    view->SetBackgroundColor(RGBColor(255, 255, 255));
    view->ZipcodeLayer()->SetDrawMode(zdmZips);
    // At 40 pixels per degree a threshold of 1 shows the zip-code borders and one of 1000 hides
    // them.
    view->ZipcodeLayer()->SetShowZipsAt(borders ? 1 : 1000);
    // The first full picture is made here, so the first Step starts from a rendered view and can
    // repaint partially.
    view->GetMap();
  }
  // Moves the zip codes of rows r0..r1 and columns c0..c1 to territory k
  // (none when k < 0) as a brush step does, and repaints partially. With
  // everywhere, the repaint paints every unassigned zip code again, all over
  // the map: the new unassigned shape gets two specks outside the map, one
  // beyond each corner, so that its box holds the whole map.
  void Step(int k, int r0, int r1, int c0, int c1, bool everywhere)
  {
    TTerritoryZips zips;
    auto shape = std::make_unique<TGeoShape>();
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        zips.Add(cells[r][c]);
        // Outlines are gathered when the cells lose their territory. Holes are left out, so the
        // cell around the island gives its outer ring alone and the shape covers the island too.
        if (k < 0)
          for (int i = 0; i < cells[r][c]->Shape()->Count(); ++i)
            if (!cells[r][c]->Shape()->Part(i).IsHole())
              shape->Add(TGeoPart(cells[r][c]->Shape()->Part(i)));
      }
    // When cells go to a territory the shape is still empty here, so the specks also make sure
    // that a shape is handed over at all.
    if (everywhere) {
      shape->Add(Box(-5, -5, -4.9, -4.9));
      shape->Add(Box(25, 15, 25.1, 15.1));
    }
    // The cells of one range can belong to different territories, so unassigning is asked of all
    // four.
    if (k >= 0) {
      t[k]->AssignZips(zips, false);
    } else {
      for (TTerritory* each : t)
        each->UnassignZips(zips, false);
    }
    if (shape->Count() > 0)
      view->SetNewUnassignedShape(std::move(shape));
    // The assignments and the new shape have to be in place before the view is marked and
    // repainted, as the repaint draws from them.
    view->SetViewState(msPartiallyDirty);
    view->GetMap();
  }
  TZipcode* cells[10][20];
  TTerritory* t[4];
  // Being a member of the derived struct, the view is destroyed before the alignment, zoom and
  // layer lists in the base that it points to.
  std::unique_ptr<TTerritoryMapView> view;
};

// Steps a stroke through the same moves as a reference that gets idle time
// after each: their screen maps must agree after every step. Without borders
// each step is also compared with a full repaint of the reference.
void StrokeAgainstReference(TGridMap& stroke, TGridMap& reference, bool borders)
{
  // The constructor has made the screen picture; this adds the panning one, so the reference
  // enters the first step fully rendered while the stroke does not.
  reference.view->Render();
  struct TStep {
    int k, r0, r1, c0, c1;
  };
  // The steps move cells between territories, take them away and fill unassigned ground, in single
  // columns, blocks and one whole row. {-1, 4, 4, 11, 13} frees the cell with the hole, and {1, 4,
  // 5, 12, 12} later gives it to the second territory.
  const TStep steps[] = {{0, 2, 4, 5, 6},   {0, 2, 5, 7, 7},   {1, 0, 1, 10, 11}, {-1, 6, 8, 15, 16},
                         {3, 9, 9, 12, 18}, {2, 3, 3, 0, 19},  {-1, 4, 4, 11, 13}, {0, 9, 9, 2, 4},
                         {-1, 5, 6, 1, 3},  {1, 4, 5, 12, 12}, {2, 6, 7, 4, 4},    {3, 8, 8, 0, 1}};
  for (const TStep& s : steps) {
    stroke.Step(s.k, s.r0, s.r1, s.c0, s.c1, false);
    // Without this check the comparison could pass because the stroke had fallen back to a full
    // repaint.
    ASSERT_EQ(stroke.view->ViewState(), msPartiallyRendered);
    reference.Step(s.k, s.r0, s.r1, s.c0, s.c1, true);
    reference.view->Render();  // the panning render of idle time
    ASSERT_EQ(reference.view->ViewState(), msRendered);
    // QImage compares by content, so one differing pixel fails the step. Being an ASSERT, it
    // leaves the helper at the first bad step.
    ASSERT_EQ(stroke.view->DisplayMap(), reference.view->DisplayMap()) << "after the step to territory " << s.k;
    if (!borders) {
      // A full repaint replaces the reference's partial picture. The Render after the comparison
      // restores msRendered, the state from which the reference is to start its next step.
      reference.view->SetViewState(msDirty);
      ASSERT_EQ(reference.view->GetMap(), stroke.view->DisplayMap()) << "full, after the step to territory " << s.k;
      reference.view->Render();
    }
  }
  if (!borders) {
    // Held by value, so that the full repaint below cannot alter what it is compared with.
    const QImage partial = stroke.view->DisplayMap();
    stroke.view->SetViewState(msDirty);
    EXPECT_EQ(stroke.view->GetMap(), partial);
  }
}

} // namespace

// A brush stroke repaints partially, one step after another, with no idle
// time between them: each repaint paints what changed since the one before.
// The screen map is the same pixel for pixel as where idle time came between
// the steps (its panning render redraws everything) and every repaint painted
// all unassigned zip codes again, with zip-code borders and without; without
// borders a partial repaint also equals a full one.
TEST(MapView, PartialRepaintsOfAStrokeWithoutIdleTimeDrawWhatRepaintsWithIdleTimeDraw)
{
  for (const bool borders : {true, false}) {
    SCOPED_TRACE(borders ? "borders" : "no borders");
    // Both maps are built the same way and have their own alignment, zoom and view, so they start
    // out equal and one cannot influence the other.
    TGridMap stroke(borders), reference(borders);
    StrokeAgainstReference(stroke, reference, borders);
  }
}

// The same over unassigned ground: seven of the ten rows unassigned, so each
// repaint lays most of the map's zip codes again.
TEST(MapView, PartialRepaintsOfAStrokeOverUnassignedGroundDrawWhatRepaintsWithIdleTimeDraw)
{
  for (const bool borders : {true, false}) {
    SCOPED_TRACE(borders ? "borders" : "no borders");
    // Rows 0 to 2 are assigned here and rows 3 to 9 are not. The step on row 3 then fills open
    // ground instead of moving cells between territories.
    TGridMap stroke(borders, 3), reference(borders, 3);
    StrokeAgainstReference(stroke, reference, borders);
  }
}
