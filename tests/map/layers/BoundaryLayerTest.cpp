#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "LayerAlignment.h"
#include "map/layers/BoundaryLayer.h"
#include "map/zoom/MapZoom.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

int Inked(const QImage& picture, QRect area = QRect())
{
  if (area.isNull())
    area = picture.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      n += qAlpha(picture.pixel(x, y)) != 0;
  return n;
}

}  // namespace

// Width and thinning distance by zoom, with the territory defaults (20, 200,
// 3), the region's (20, 200, 5) and a full-width zoom at or below AppearAt.
TEST(BoundaryLayerRules, PenTable)
{
  struct TRow {
    double fPPD;
    int fAppearAt, fFullAt, fLineWidth, fWidth, fThin;
  } rows[] = {
      {19.6, 20, 200, 3, 1, 1}, {79.9, 20, 200, 3, 1, 1}, {80, 20, 200, 3, 2, 1},   {200, 20, 200, 3, 2, 1},
      {201, 20, 200, 3, 3, 2},  {5000, 20, 200, 3, 3, 2}, {20, 20, 200, 5, 1, 1},   {200, 20, 200, 5, 4, 3},
      {300, 20, 200, 5, 5, 4},  {20, 20, 20, 3, 3, 2},    {500, 20, 20, 3, 3, 2},   {30, 40, 20, 5, 5, 4},
  };
  for (const TRow& r : rows) {
    const TBoundaryPen pen = BoundaryPen(r.fPPD, r.fAppearAt, r.fFullAt, r.fLineWidth);
    EXPECT_EQ(pen.fWidth, r.fWidth) << r.fPPD << " " << r.fAppearAt << " " << r.fFullAt << " " << r.fLineWidth;
    EXPECT_EQ(pen.fThin, r.fThin) << r.fPPD << " " << r.fAppearAt << " " << r.fFullAt << " " << r.fLineWidth;
  }
}

class BoundaryLayerTest : public ::testing::Test {
protected:
  // 10 pixels per degree over -100..-80 by 30..40.
  void SetUp() override { fZoom.SetZoom(200, 100, TGeoPoint(-100, 30), TGeoPoint(-80, 40)); }
  TMapZoom fZoom;
  TLayerAlignment fA;
};

// Drawn from Round(PPD) = AppearAt on; hidden territories only with
// OnlyVisible off; the outline lies on the shape's edge.
TEST_F(BoundaryLayerTest, TerritoryOutlinesByZoomAndVisibility)
{
  TZipcode* z = fA.AddZip("1", {Rect(-98, 32, -92, 38)});
  TTerritory* t = fA.AddTerritory("T", RGBColor(255, 0, 0), {z});
  TTerritoryLayer layer(&fZoom, fA.fLists);
  EXPECT_TRUE(layer.OnlyVisible());
  EXPECT_EQ(layer.Color(), 0x808080u);
  layer.SetAppearAt(11);
  EXPECT_EQ(Inked(layer.GetMap()), 0);
  layer.SetAppearAt(10);
  layer.SetMapState(msDirty);
  const QImage& picture = layer.GetMap();
  EXPECT_EQ(PixelColor(picture, 20, 50), RGBColor(128, 128, 128));
  EXPECT_EQ(PixelColor(picture, 21, 50), clNone);
  EXPECT_EQ(PixelColor(picture, 50, 20), RGBColor(128, 128, 128));
  EXPECT_GT(Inked(picture), 200);
  t->SetVisible(false);
  layer.SetMapState(msDirty);
  EXPECT_EQ(Inked(layer.GetMap()), 0);
  layer.SetOnlyVisible(false);
  EXPECT_EQ(layer.MapState(), msDirty);
  EXPECT_GT(Inked(layer.GetMap()), 200);
}

// 19.6 pixels per degree rounds to AppearAt 20 and is drawn with width 1.
TEST_F(BoundaryLayerTest, ZoomRoundingToAppearAtDraws)
{
  fZoom.SetZoom(196, 98, TGeoPoint(-100, 30), TGeoPoint(-90, 35));
  ASSERT_NEAR(fZoom.PixelsPerDegree(), 19.6, 1e-9);
  TZipcode* z = fA.AddZip("1", {Rect(-98, 31, -92, 34)});
  fA.AddTerritory("T", RGBColor(255, 0, 0), {z});
  TTerritoryLayer layer(&fZoom, fA.fLists);
  const QImage& picture = layer.GetMap();
  const int x = GeoToPixel(-98 - fZoom.Minimum().Longitude(), 19.6);
  const int y = GeoToPixel(fZoom.Maximum().Latitude() - 32.5, 19.6);
  EXPECT_NE(PixelColor(picture, x, y), clNone);
  EXPECT_EQ(PixelColor(picture, x + 1, y), clNone);
  EXPECT_EQ(PixelColor(picture, x - 1, y), clNone);
}

// A triangle of four points (closing one included) is drawn; thinned to three
// pixels it is not.
TEST_F(BoundaryLayerTest, TriangleRule)
{
  TZipcode* z = fA.AddZip("1", {{{-98, 32}, {-95, 38}, {-92, 32}}});
  fA.AddTerritory("T", RGBColor(255, 0, 0), {z});
  TZipcode* tiny = fA.AddZip("2", {{{-85, 35}, {-84.9, 35.1}, {-84.8, 35}}});
  fA.AddTerritory("U", RGBColor(255, 0, 0), {tiny});
  TTerritoryLayer layer(&fZoom, fA.fLists);
  layer.SetAppearAt(10);
  const QImage& picture = layer.GetMap();
  EXPECT_GT(Inked(picture, QRect(0, 0, 100, 100)), 100);
  EXPECT_EQ(Inked(picture, QRect(100, 0, 100, 100)), 0);
}

// District outlines are closed and drawn for hidden districts too; region
// outlines cover their districts. The prepare step makes the shapes valid.
TEST_F(BoundaryLayerTest, DistrictAndRegionOutlines)
{
  TZipcode* a = fA.AddZip("1", {Rect(-98, 32, -94, 38)});
  TZipcode* b = fA.AddZip("2", {Rect(-94, 32, -90, 38)});
  TTerritory* ta = fA.AddTerritory("A", RGBColor(255, 0, 0), {a});
  TTerritory* tb = fA.AddTerritory("B", RGBColor(0, 255, 0), {b});
  TDistrict* da = fA.AddDistrict("D1", RGBColor(9, 9, 9), {ta});
  TDistrict* db = fA.AddDistrict("D2", RGBColor(9, 9, 9), {tb});
  fA.AddRegion("R", {da, db});
  tb->SetVisible(false);
  TDistrictLayer districts(&fZoom, fA.fLists);
  TRegionLayer regions(&fZoom, fA.fLists);
  districts.SetAppearAt(10);
  regions.SetAppearAt(10);
  EXPECT_EQ(districts.Color(), 0xFF0000u);
  EXPECT_EQ(regions.Color(), 0x0080FFu);
  EXPECT_EQ(regions.LineWidth(), 5);
  TMapLayerList list;
  list.Add(&districts);
  list.Add(&regions);
  EXPECT_TRUE(da->DirtyShape());
  list.Render(msDirty, true);
  EXPECT_FALSE(da->DirtyShape());
  const QImage& d = districts.GetMap();
  EXPECT_EQ(PixelColor(d, 60, 50), RGBColor(0, 0, 255));  // the shared edge, from both
  EXPECT_EQ(PixelColor(d, 100, 50), RGBColor(0, 0, 255)); // the hidden district's east edge
  EXPECT_EQ(PixelColor(d, 80, 50), clNone);
  const QImage& r = regions.GetMap();
  EXPECT_EQ(PixelColor(r, 20, 50), RGBColor(255, 128, 0));
  EXPECT_EQ(PixelColor(r, 100, 50), RGBColor(255, 128, 0));
  EXPECT_EQ(PixelColor(r, 60, 50), clNone);  // no inner edge in the merged region
  // A partial redraw draws them in full again.
  districts.SetMapState(msPartiallyDirty);
  EXPECT_TRUE(districts.WillRender());
}

// Padlocks on locked visible territories only; the picture is kept through a
// partial redraw.
TEST_F(BoundaryLayerTest, LockLayerPadlocks)
{
  TZipcode* a = fA.AddZip("1", {Rect(-98, 32, -90, 38)});
  TZipcode* b = fA.AddZip("2", {Rect(-88, 32, -82, 38)});
  TTerritory* ta = fA.AddTerritory("A", RGBColor(255, 0, 0), {a});
  TTerritory* tb = fA.AddTerritory("B", RGBColor(0, 255, 0), {b});
  ta->SetLocked(true);
  tb->SetLocked(true);
  tb->SetVisible(false);
  TLockLayer layer(fA.fLists, &fZoom);
  // The icon font is bundled and holds the padlock.
  QFont icons("Ionicons");
  icons.setPixelSize(40);
  EXPECT_EQ(QFontInfo(icons).family(), "Ionicons");
  EXPECT_TRUE(QFontMetrics(icons).inFont(QChar(kPadlockGlyph)));
  layer.SetOnGetLockColor([](TTerritory*) { return RGBColor(0, 0, 0); });
  EXPECT_FALSE(layer.PartialRenderRedraw());
  const QImage& picture = layer.GetMap();
  const int inA = Inked(picture, QRect(20, 20, 80, 60));
  EXPECT_GT(inA, 30);
  EXPECT_LT(inA, 20 * 15 * 2);
  EXPECT_EQ(Inked(picture, QRect(120, 20, 60, 60)), 0);
  // Hard edges: no partly covered pixels.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int alpha = qAlpha(picture.pixel(x, y));
      ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
    }
  tb->SetVisible(true);
  layer.SetMapState(msPartiallyDirty);
  EXPECT_EQ(Inked(layer.GetMap(), QRect(120, 20, 60, 60)), 0);
  layer.SetMapState(msDirty);
  EXPECT_GT(Inked(layer.GetMap(), QRect(120, 20, 60, 60)), 30);
}

// The stored forms: legacy blocks byte for byte, JSON keys in order.
TEST(BoundaryLayerRules, StoredForms)
{
  TAlignmentLists none;
  TTerritoryLayer t(nullptr, none);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  t.Put(w);
  EXPECT_EQ(bytes.toHex(), QByteArray("01000000" "80808000" "03000000" "14000000" "c8000000" "01"));
  TTerritoryLayer back(nullptr, none);
  back.SetOnlyVisible(false);
  back.SetColor(1);
  TBinaryReader r(bytes);
  back.Get(r);
  EXPECT_TRUE(back.OnlyVisible());
  EXPECT_EQ(back.Color(), 0x808080u);

  TDistrictLayer d(nullptr, none);
  QByteArray dbytes;
  TBinaryWriter dw(dbytes);
  d.Put(dw);
  EXPECT_EQ(dbytes.toHex(), QByteArray("01000000" "14000000" "03000000" "0000ff00" "c8000000"));
  TRegionLayer g(nullptr, none);
  QByteArray rbytes;
  TBinaryWriter rw(rbytes);
  g.Put(rw);
  EXPECT_TRUE(rbytes.isEmpty());

  TJsonWriter tj(false);
  t.WriteProperties(tj);
  EXPECT_EQ(tj.Text(), QByteArray(R"({"Color":8421504,"Line Width":3,"Appears At":20,"Full Width At":200,"Only Visible":true})"));
  TJsonWriter gj(false);
  g.WriteProperties(gj);
  EXPECT_EQ(gj.Text(), QByteArray(R"({"Appears At":20,"Line Width":5,"Full Width At":200,"Color":33023})"));

  // Absent values stay, an absent "Only Visible" reads as false; no redraw.
  TTerritoryLayer read(nullptr, none);
  read.SetMapState(msRendered);
  read.ReadProperties(JsonParse(R"({"Line Width":"x","Appears At":40})"));
  EXPECT_EQ(read.LineWidth(), 3);
  EXPECT_EQ(read.AppearAt(), 40);
  EXPECT_FALSE(read.OnlyVisible());
  EXPECT_EQ(read.MapState(), msRendered);
  TRegionLayer region(nullptr, none);
  region.ReadProperties(JsonParse(R"({"Color":255,"Full Width At":300})"));
  EXPECT_EQ(region.Color(), 255u);
  EXPECT_EQ(region.ShowFullWidthAt(), 300);
  EXPECT_EQ(region.LineWidth(), 5);
}
