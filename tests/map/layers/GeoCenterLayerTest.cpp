/*
 * Checks how TGeoCenterLayer draws the centres of territories, districts and regions: their size
 * by zoom, colours, visibility and stacking. The drawing tests build a small alignment in the
 * fixture, render the layer and read single pixels back. At 100 pixels per degree, a centre one
 * degree east and south of the picture's corner falls on (100, 100). After a change to a drawn
 * layer the tests mark it dirty, so that the next picture is made anew.
 */
#include <gtest/gtest.h>

#include "RootAlignment.h"
#include "map/layers/GeoCenterLayer.h"

namespace {

class GeoCenterLayerTest : public ::testing::Test {
protected:
  // 400 x 200 pixels from longitude -100 and stored latitude 40.
  void SetUp() override { SetZoomAt(fZoom, 400, 200, -100, 40, 100); }
  TMapZoom fZoom;
  TRootAlignment fA;
};

TEST_F(GeoCenterLayerTest, HalfSizeTable)
{
  TGeoCenter c;  // 16 at 10, 128 from 1500
  const struct {
    double fPPD;
    int fHalf;
  } table[] = {{10, 8}, {1500, 64}, {3000, 64}, {755, 36}};
  for (const auto& row : table)
    EXPECT_EQ(TGeoCenterLayer::HalfSize(c, row.fPPD), row.fHalf) << row.fPPD;
  // (745 / 1490 * 112 + 16) / 2 = 36: exactly; 9 / 2 = 4.5 goes to 4.
  c.SetMinSize(9);
  EXPECT_EQ(TGeoCenterLayer::HalfSize(c, 10), 4);
  // Both ends of the zoom range are now 10, which leaves nothing to interpolate over: the maximum
  // size is expected, 25 / 2 = 12.5 going to 12.
  c.SetMaxAt(10);
  c.SetMaxSize(25);
  EXPECT_EQ(TGeoCenterLayer::HalfSize(c, 10), 12);
  // With MaxAt below the lower end, a zoom of 6 is already past it and still gets the maximum
  // size.
  c.SetMaxAt(5);
  EXPECT_EQ(TGeoCenterLayer::HalfSize(c, 6), 12);
}

TEST_F(GeoCenterLayerTest, SquaresByLevelAndColour)
{
  TTerritory* t1 = fA.AddTerritory("T1", 0x00FF00, {fA.AddZip("1", -99, 39, 0.5)});
  TTerritory* t2 = fA.AddTerritory("T2", 0xFF0000, {fA.AddZip("2", -97, 39, 0.5)});
  // Without ZIP codes the territory has no centre.
  TTerritory* none = fA.AddTerritory("T3", 0xFF0000, {});
  (void)none;
  TGeoCenterLayer layer(&fA.fModel, &fZoom);
  // The layer works on the model's own settings, not on a copy, so the changes through c below
  // reach the model too.
  EXPECT_EQ(&layer.TerritoryCenters(), &fA.fModel.Territory().Centers());
  EXPECT_EQ(layer.ColorType(), gctUniform);
  EXPECT_TRUE(layer.PartialRenderRedraw());
  TGeoCenter& c = layer.TerritoryCenters();
  c.SetShape(csSquare);
  // Equal sizes make the square 10 pixels wide at any zoom.
  c.SetMinSize(10);
  c.SetMaxSize(10);
  c.SetFillColor(0x0000FF);
  c.SetStrokeColor(0xFFFFFF);
  layer.SetVisible({cvTerritories});
  TMapLayerList list(&fA.fModel);
  list.Add(&layer);
  list.Render(msDirty, false);
  // p is a reference, and the checks after the next render read the new picture through it.
  const QImage& p = layer.GetMap();
  // h = 5 around (100, 100): the outline from 95 to 104 (the right and
  // bottom edges excluded), the fill inside.
  EXPECT_EQ(PixelColor(p, 100, 100), 0x0000FFu);
  EXPECT_EQ(PixelColor(p, 95, 100), 0xFFFFFFu);
  EXPECT_EQ(PixelColor(p, 104, 100), 0xFFFFFFu);
  EXPECT_EQ(PixelColor(p, 105, 100), clNone);
  EXPECT_EQ(PixelColor(p, 100, 95), 0xFFFFFFu);
  EXPECT_EQ(PixelColor(p, 100, 105), clNone);
  EXPECT_EQ(PixelColor(p, 300, 100), 0x0000FFu);
  // The territory without a centre draws nothing: exactly two squares.
  EXPECT_EQ(CountDrawn(p, p.rect()), 2 * 100);

  // Each object's own colour; the outline stays.
  layer.SetColorType(gctGeo);
  // Hiding T2 is what empties (300, 100) below.
  t2->SetVisible(false);
  layer.SetMapState(msDirty);
  list.Render(msDirty, false);
  EXPECT_EQ(PixelColor(p, 100, 100), 0x00FF00u);
  EXPECT_EQ(PixelColor(p, 95, 100), 0xFFFFFFu);
  EXPECT_EQ(PixelColor(p, 300, 100), clNone);
  // Below VisibleAt nothing; not a visible level nothing.
  c.SetVisibleAt(101);
  layer.SetMapState(msDirty);
  // No list is needed here: GetMap itself redraws a dirty layer.
  EXPECT_EQ(CountDrawn(layer.GetMap(), p.rect()), 0);
  // VisibleAt no longer lies above the zoom of 100, so the next empty picture is down to the level
  // alone.
  c.SetVisibleAt(100);
  layer.SetVisible({cvDistricts});
  layer.SetMapState(msDirty);
  EXPECT_EQ(CountDrawn(layer.GetMap(), p.rect()), 0);
  (void)t1;
}

TEST_F(GeoCenterLayerTest, RegionsOverDistrictsOverTerritories)
{
  TTerritory* t = fA.AddTerritory("T1", 0x00FF00, {fA.AddZip("1", -99, 39, 0.5)});
  TDistrict* d = fA.AddDistrict("D1", 0x0000FF, {t});
  fA.AddRegion("R1", 0xFF0000, {d});
  TGeoCenterLayer layer(&fA.fModel, &fZoom);
  // The sizes shrink from the lowest level to the highest, so that each shape leaves part of the
  // one below uncovered. Fill and stroke are the same, so a pixel's colour tells its level
  // wherever it is hit.
  const struct {
    TGeoCenter* fCenters;
    TCenterShape fShape;
    int fSize;
    TColor fFill;
  } levels[] = {{&layer.TerritoryCenters(), csSquare, 40, 0x000001},
                {&layer.DistrictCenters(), csDiamond, 24, 0x000002},
                {&layer.RegionCenters(), csStar, 12, 0x000003}};
  for (const auto& l : levels) {
    l.fCenters->SetShape(l.fShape);
    l.fCenters->SetMinSize(l.fSize);
    l.fCenters->SetMaxSize(l.fSize);
    l.fCenters->SetFillColor(l.fFill);
    l.fCenters->SetStrokeColor(l.fFill);
  }
  // Districts and regions centre on their territories' and districts'
  // centres here.
  d->SetCenterType(ctTerritories);
  fA.fModel.Region().List()[0]->SetCenterType(ctDistricts);
  layer.SetVisible({cvTerritories, cvDistricts, cvRegions});
  TMapLayerList list(&fA.fModel);
  list.Add(&layer);
  list.Render(msDirty, true);
  const QImage& p = layer.GetMap();
  EXPECT_EQ(PixelColor(p, 100, 100), 0x000003u);  // the star's centre
  // 11 pixels below the centre is inside the diamond's half size of 12 and outside the star's 6.
  EXPECT_EQ(PixelColor(p, 100, 111), 0x000002u);  // the diamond below the star
  // 18 pixels off both ways is inside the square's half size of 20, but 18 + 18 = 36 is far
  // outside the diamond's 12.
  EXPECT_EQ(PixelColor(p, 82, 82), 0x000001u);    // a square corner
}

}  // namespace
