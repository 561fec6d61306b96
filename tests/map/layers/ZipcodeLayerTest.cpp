#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "LayerAlignment.h"
#include "TestSupport.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/zoom/MapZoom.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// 200 x 100 pixels over longitudes -100..-80 and stored latitudes 30..40: 10
// pixels per degree, so a tenth of a degree is one pixel.
class ZipcodeLayerTest : public ::testing::Test {
protected:
  void SetUp() override { fZoom.SetZoom(200, 100, TGeoPoint(-100, 30), TGeoPoint(-80, 40)); }
  double Left() const { return fZoom.Minimum().Longitude(); }
  double Top() const { return fZoom.Maximum().Latitude(); }
  TMapZoom fZoom;
  TLayerAlignment fA;
};

// gdal_rasterize of the rings with a burn value per feature, read back as
// one byte per pixel (0 where nothing is burnt).
std::vector<std::uint8_t> Rasterize(const QString& geojson, double left, double bottom, double right, double top,
                                    int width, int height)
{
  QTemporaryDir dir;
  const QString in = dir.filePath("in.geojson"), out = dir.filePath("out.bin");
  QFile f(in);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(geojson.toUtf8());
  f.close();
  QProcess p;
  p.start("gdal_rasterize", {"-q", "-a", "val", "-ot", "Byte", "-of", "ENVI", "-init", "0", "-te",
                             QString::number(left, 'g', 17), QString::number(bottom, 'g', 17),
                             QString::number(right, 'g', 17), QString::number(top, 'g', 17), "-ts",
                             QString::number(width), QString::number(height), in, out});
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QFile r(out);
  EXPECT_TRUE(r.open(QIODevice::ReadOnly)) << "gdal_rasterize wrote nothing";
  const QByteArray bytes = r.readAll();
  EXPECT_EQ(bytes.size(), width * height);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QString RingJson(const TRing& ring)
{
  QStringList pts;
  for (const auto& [x, y] : ring)
    pts << QString("[%1,%2]").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
  if (ring.front() != ring.back())
    pts << QString("[%1,%2]").arg(ring.front().first, 0, 'g', 17).arg(ring.front().second, 0, 'g', 17);
  return "[" + pts.join(",") + "]";
}

struct TFeature {
  TRing fOuter;
  std::vector<TRing> fHoles;
  TColor fColor;
};

QString FeaturesJson(const std::vector<TFeature>& features)
{
  QStringList out;
  for (std::size_t i = 0; i < features.size(); ++i) {
    QStringList rings{RingJson(features[i].fOuter)};
    for (const TRing& h : features[i].fHoles)
      rings << RingJson(h);
    out << QString(R"({"type":"Feature","properties":{"val":%1},"geometry":{"type":"Polygon","coordinates":[%2]}})")
               .arg(i + 1)
               .arg(rings.join(","));
  }
  return R"({"type":"FeatureCollection","features":[)" + out.join(",") + "]}";
}

// A zip code (3) sits inside the hole of another (2) and is listed first:
// the hole is cut out, so it keeps its colour.
std::vector<TFeature> GdalFeatures()
{
  return {
      {{{-99, 31}, {-99.5, 36}, {-97, 39}, {-96, 35.3}, {-97.5, 31.2}}, {}, RGBColor(200, 30, 30)},
      {Rect(-94, 34, -92, 36), {}, RGBColor(30, 200, 30)},
      {Rect(-95.5, 31, -88, 39), {Rect(-95, 33, -91, 37)}, RGBColor(30, 30, 200)},
      {{{-87, 31}, {-81.3, 32.7}, {-84, 38.6}}, {}, RGBColor(250, 200, 0)},
  };
}

}  // namespace

class ZipcodeLayerGdal : public ZipcodeLayerTest, public ::testing::WithParamInterface<bool> {};

// Fills against GDAL's rasterizer of the same polygons: interior pixels agree;
// the pixels that differ all lie on a polygon's edge.
TEST_P(ZipcodeLayerGdal, FillsMatchRasterizedPolygons)
{
  const bool borders = GetParam();
  const std::vector<TFeature> features = GdalFeatures();
  for (std::size_t i = 0; i < features.size(); ++i) {
    TZipcode* z = fA.AddZip(QString::number(i + 1), {features[i].fOuter}, features[i].fHoles);
    fA.fZipColor[z] = features[i].fColor;
  }
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(zdmZips);
  layer.SetShowZipsAt(borders ? 5 : 1000);
  const QImage& picture = layer.GetMap();
  ASSERT_EQ(picture.size(), QSize(200, 100));
  const std::vector<std::uint8_t> gdal = Rasterize(FeaturesJson(features), Left(), Top() - 10, Left() + 20, Top(), 200, 100);
  ASSERT_EQ(gdal.size(), 200u * 100u);
  auto value = [&](int x, int y) { return gdal[std::size_t(y * 200 + x)]; };
  int interior = 0, edgeDiffs = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const std::uint8_t v = value(x, y);
      const TColor expected = v ? features[v - 1].fColor : clNone;
      bool uniform = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = std::clamp(x + dx, 0, 199), ny = std::clamp(y + dy, 0, 99);
          uniform = uniform && value(nx, ny) == v;
        }
      const TColor ours = PixelColor(picture, x, y);
      if (uniform && !(x == 0 && y == 0)) {
        ++interior;
        ASSERT_EQ(ours, expected) << "interior pixel " << x << "," << y;
      } else if (ours != expected) {
        ++edgeDiffs;
        if (borders && v) {
          // An outline pixel is the darkened colour of a neighbouring fill.
          EXPECT_TRUE(ours != clNone) << x << "," << y;
        }
      }
    }
  EXPECT_GT(interior, 7000);
  if (!borders) {
    EXPECT_LT(edgeDiffs, 120);
  }
  // With borders the outline of the holed zip code lies on its hole's edge.
  if (borders) {
    EXPECT_EQ(PixelColor(picture, GeoToPixel(-95 - Left(), 10) , GeoToPixel(Top() - 35, 10)),
              DarkenColor(features[2].fColor, 0.8));
  }
}

INSTANTIATE_TEST_SUITE_P(Borders, ZipcodeLayerGdal, ::testing::Bool());

// Shapes with big holes drawn one after another: a later shape's hole shows
// what lies beneath it on the map, never what an earlier shape left on the
// hole picture.
TEST_F(ZipcodeLayerTest, LaterHoleShowsNoStalePixels)
{
  TZipcode* a = fA.AddZip("A", {Rect(-98, 32, -92, 38)}, {Rect(-97, 33, -93, 37)});
  TZipcode* c = fA.AddZip("C", {Rect(-98, 32, -96, 38)});
  TZipcode* b = fA.AddZip("B", {Rect(-99.5, 30.5, -85, 39.5)}, {Rect(-99, 31, -91, 39)});
  fA.fZipColor[a] = RGBColor(255, 0, 0);
  fA.fZipColor[c] = RGBColor(0, 255, 0);
  fA.fZipColor[b] = RGBColor(0, 0, 255);
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(zdmZips);
  layer.SetShowZipsAt(1000);
  const QImage& picture = layer.GetMap();
  // C covers A's left side and lies inside B's hole.
  EXPECT_EQ(PixelColor(picture, 25, 50), RGBColor(0, 255, 0));
  EXPECT_EQ(PixelColor(picture, 75, 50), RGBColor(255, 0, 0));
  EXPECT_EQ(PixelColor(picture, 45, 50), clNone);
  EXPECT_EQ(PixelColor(picture, 120, 50), RGBColor(0, 0, 255));
}

// A small hole is not cut out: the shape around it covers a zip code inside
// it unless that one is drawn later.
TEST_F(ZipcodeLayerTest, SmallHoleIsNotCutOut)
{
  TZipcode* inner = fA.AddZip("I", {Rect(-94.3, 34.7, -93.7, 35.3)});
  TZipcode* outer = fA.AddZip("O", {Rect(-96, 33, -92, 37)}, {Rect(-94.4, 34.6, -93.6, 35.4)});
  fA.fZipColor[inner] = RGBColor(255, 0, 0);
  fA.fZipColor[outer] = RGBColor(0, 0, 255);
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(zdmZips);
  layer.SetShowZipsAt(1000);
  EXPECT_EQ(PixelColor(layer.GetMap(), 60, 50), RGBColor(0, 0, 255));
  layer.SetMinimumHoleSize(8);
  layer.SetMapState(msDirty);
  EXPECT_EQ(PixelColor(layer.GetMap(), 60, 50), RGBColor(255, 0, 0));
}

namespace {

// Four rows of two squares: territories A, B, C on rows 0..2, row 3 unassigned.
struct TGrid {
  explicit TGrid(TLayerAlignment& a)
  {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 2; ++c)
        fCells[r][c] = a.AddZip(QString("%1%2").arg(r).arg(c), {Rect(-98 + 4 * c, 31 + 2 * r, -94 + 4 * c, 33 + 2 * r)});
    fT[0] = a.AddTerritory("A", RGBColor(255, 0, 0), {fCells[0][0], fCells[0][1]});
    fT[1] = a.AddTerritory("B", RGBColor(0, 255, 0), {fCells[1][0], fCells[1][1]});
    fT[2] = a.AddTerritory("C", RGBColor(0, 0, 255), {fCells[2][0], fCells[2][1]});
  }
  TZipcode* fCells[4][2];
  TTerritory* fT[3];
};

}  // namespace

class ZipcodeLayerPartial : public ZipcodeLayerTest, public ::testing::WithParamInterface<TZipcodeDrawMode> {};

// A partial redraw paints the dirty territories (and in zip mode every
// unassigned zip code) over the previous picture and nothing else.
TEST_P(ZipcodeLayerPartial, RepaintsOnlyWhatTheModeLists)
{
  const TZipcodeDrawMode mode = GetParam();
  TGrid g(fA);
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(mode);
  auto colour = [&](int r) {
    const QPoint p(60, 100 - (20 + 20 * r));
    return PixelColor(layer.Map(), p.x(), p.y());
  };
  layer.Render();
  EXPECT_EQ(colour(0), RGBColor(255, 0, 0));
  EXPECT_EQ(colour(1), RGBColor(0, 255, 0));
  EXPECT_EQ(colour(3), mode == zdmZips ? fA.fUnassigned : clNone);

  for (TTerritory* t : fA.Territories())
    t->SetDirty(false);
  fA.fTerritoryColor[g.fT[0]] = RGBColor(255, 255, 0);
  fA.fTerritoryColor[g.fT[1]] = RGBColor(0, 255, 255);
  fA.fUnassigned = RGBColor(90, 90, 90);
  g.fT[0]->SetDirty(true);
  layer.SetMapState(msPartiallyDirty);
  layer.Render();
  EXPECT_EQ(layer.MapState(), msMainRendered);
  EXPECT_EQ(colour(0), RGBColor(255, 255, 0));
  EXPECT_EQ(colour(1), RGBColor(0, 255, 0));
  EXPECT_EQ(colour(2), RGBColor(0, 0, 255));
  EXPECT_EQ(colour(3), mode == zdmZips ? RGBColor(90, 90, 90) : clNone);

  // A full redraw paints everything again.
  layer.SetMapState(msDirty);
  layer.Render();
  EXPECT_EQ(colour(1), RGBColor(0, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Modes, ZipcodeLayerPartial, ::testing::Values(zdmZips, zdmTerritories));

// The shape of zip codes just taken out of their territory is painted once in
// the unassigned colour, then freed.
TEST_F(ZipcodeLayerTest, NewUnassignedShapePaintedOnce)
{
  TGrid g(fA);
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(zdmTerritories);
  layer.SetUnassignedColor(RGBColor(1, 2, 3));
  layer.Render();
  for (TTerritory* t : fA.Territories())
    t->SetDirty(false);
  auto shape = std::make_unique<TGeoShape>();
  shape->Add(MakeRing(Rect(-98, 33, -94, 35), false));
  layer.SetNewUnassignedShape(std::move(shape));
  layer.SetMapState(msPartiallyDirty);
  layer.Render();
  EXPECT_EQ(layer.NewUnassignedShape(), nullptr);
  EXPECT_EQ(PixelColor(layer.Map(), 20, 60), RGBColor(1, 2, 3));
  EXPECT_EQ(PixelColor(layer.Map(), 60, 60), RGBColor(0, 255, 0));
}

// The render list's prepare step marks every territory dirty before a full
// draw and leaves the marks of a partial one.
TEST_F(ZipcodeLayerTest, PrepareMarksTerritoriesForAFullDraw)
{
  TGrid g(fA);
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  TMapLayerList list;
  list.Add(&layer);
  for (TTerritory* t : fA.Territories())
    t->SetDirty(false);
  layer.SetMapState(msPartiallyDirty);
  list.Render(msPartiallyDirty, false);
  EXPECT_FALSE(g.fT[0]->Dirty());
  layer.SetMapState(msDirty);
  list.Render(msDirty, false);
  for (TTerritory* t : fA.Territories())
    EXPECT_TRUE(t->Dirty());
}

// Mode and borders at the border zoom: exactly ShowZipsAt fills territory
// shapes without outlines; above it zip codes with outlines.
TEST_F(ZipcodeLayerTest, BorderZoomSwitchesBetweenTerritoriesAndZips)
{
  TGrid g(fA);
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  std::vector<TZipcode*> drawn;
  layer.SetOnGetZipcodeColor([&](TZipcode* z) {
    drawn.push_back(z);
    return RGBColor(255, 0, 0);
  });
  layer.SetShowZipsAt(10);
  layer.Render();
  EXPECT_TRUE(drawn.empty());
  // Row 0 is territory A; no outline on the shared edge of its two cells.
  EXPECT_EQ(PixelColor(layer.Map(), 60, 80), RGBColor(255, 0, 0));
  layer.SetShowZipsAt(9);
  layer.SetMapState(msDirty);
  layer.Render();
  EXPECT_EQ(drawn.size(), 8u);
  EXPECT_EQ(PixelColor(layer.Map(), 60, 80), DarkenColor(RGBColor(255, 0, 0), 0.8));
  EXPECT_EQ(PixelColor(layer.Map(), 50, 80), RGBColor(255, 0, 0));
}

// A hidden territory: unassigned colour, and no point squares.
TEST_F(ZipcodeLayerTest, HiddenTerritoryInUnassignedColour)
{
  TGrid g(fA);
  TZipcode* point = fA.AddPoint("P", -97.5, 31.5);
  fA.fZipColor[point] = RGBColor(0, 0, 0);
  TTerritoryZips set;
  set.Add(point);
  g.fT[0]->AssignZips(set, false);
  g.fT[0]->SetVisible(false);
  fZoom.SetZoom(200, 100, TGeoPoint(-99, 31), TGeoPoint(-97, 32));  // 100 pixels per degree
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(zdmZips);
  layer.SetShowPointZipsAt(50);
  layer.SetMaxPointZipsAt(68);
  layer.SetMaxPointZipSize(10);
  layer.OnZoomChange();
  EXPECT_EQ(layer.PointZipSize(), 10);
  const QImage& picture = layer.GetMap();
  EXPECT_EQ(PixelColor(picture, 150, 80), layer.UnassignedColor());
  EXPECT_EQ(PixelColor(picture, 150, 50), layer.UnassignedColor());
  g.fT[0]->SetVisible(true);
  layer.SetMapState(msDirty);
  const QImage& shown = layer.GetMap();
  EXPECT_EQ(PixelColor(shown, 145, 50), RGBColor(0, 0, 0));
  EXPECT_EQ(PixelColor(shown, 150, 80), RGBColor(255, 0, 0));
}

// The half side of a point square at a zoom.
TEST(ZipcodeLayerRules, PointZipSizeTable)
{
  TAlignmentLists none;
  TZipcodeLayer layer(nullptr, none);
  struct TRow {
    double fPPD;
    int fShowAt, fMaxAt, fMax, fSize;
  } rows[] = {
      {159.9, 160, 15000, 18, 0}, {160, 160, 15000, 18, 0},   {15000, 160, 15000, 18, 18},
      {7580, 160, 15000, 18, 9},  {30000, 160, 15000, 18, 18}, {500, 500, 500, 18, 18},
      {499, 500, 400, 18, 0},     {600, 500, 400, 18, 18},     {1000, 160, 15000, 0, 0},
  };
  for (const TRow& r : rows) {
    layer.SetShowPointZipsAt(r.fShowAt);
    layer.SetMaxPointZipsAt(r.fMaxAt);
    layer.SetMaxPointZipSize(r.fMax);
    EXPECT_EQ(layer.PointZipSizeAt(r.fPPD), r.fSize) << r.fPPD << " " << r.fShowAt << " " << r.fMaxAt;
  }
}

// Point squares: x - s .. x + s - 1 with an outline; without one a pixel
// less to the right and below. Nothing below ShowPointZipsAt.
TEST_F(ZipcodeLayerTest, PointSquarePixels)
{
  TZipcode* p = fA.AddPoint("P", -90, 35);
  fA.fZipColor[p] = RGBColor(255, 0, 0);
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(zdmZips);
  layer.SetShowPointZipsAt(20);
  layer.OnZoomChange();
  EXPECT_EQ(layer.PointZipSize(), 0);
  layer.SetPointZipSize(3);
  for (bool borders : {true, false}) {
    layer.SetShowZipsAt(borders ? 5 : 1000);
    layer.SetMapState(msDirty);
    const QImage& picture = layer.GetMap();
    const int last = borders ? 2 : 1;
    const TColor edge = borders ? DarkenColor(RGBColor(255, 0, 0), 0.8) : RGBColor(255, 0, 0);
    EXPECT_EQ(PixelColor(picture, 100 - 3, 50 - 3), edge) << borders;
    EXPECT_EQ(PixelColor(picture, 100 + last, 50 + last), edge) << borders;
    EXPECT_EQ(PixelColor(picture, 100 + last + 1, 50), clNone) << borders;
    EXPECT_EQ(PixelColor(picture, 100 - 4, 50), clNone) << borders;
    EXPECT_EQ(PixelColor(picture, 100, 50), RGBColor(255, 0, 0)) << borders;
  }
}

// Labels from ShowLabelAt on, only where the first part is big enough.
TEST_F(ZipcodeLayerTest, LabelsWhereTheyFit)
{
  fZoom.SetZoom(400, 400, TGeoPoint(-90.5, 34.5), TGeoPoint(-89.5, 35.5));  // 400 pixels per degree
  TZipcode* big = fA.AddZip("11111", {Rect(-90.4, 34.6, -90.0, 35.4)});
  TZipcode* small = fA.AddZip("22222", {Rect(-89.9, 34.98, -89.6, 35.02)});
  fA.fZipColor[big] = RGBColor(255, 255, 255);
  fA.fZipColor[small] = RGBColor(255, 255, 255);
  fA.fZips.SetExample("00000");
  TZipcodeLayer layer(&fZoom, fA.fLists);
  fA.Hook(layer);
  layer.SetDrawMode(zdmZips);
  layer.SetShowLabelAt(400);
  // The label face is bundled.
  EXPECT_EQ(QFontInfo(QFont(layer.LabelFont())).family(), "Oswald");
  auto inked = [&](const QImage& picture, const TGeoBox& box) {
    int n = 0;
    for (int y = fZoom.LatitudeToY(box.Maximum().Latitude()) + 2; y < fZoom.LatitudeToY(box.Minimum().Latitude()) - 1; ++y)
      for (int x = fZoom.LongitudeToX(box.Minimum().Longitude()) + 2; x < fZoom.LongitudeToX(box.Maximum().Longitude()) - 1; ++x)
        n += PixelColor(picture, x, y) != RGBColor(255, 255, 255);
    return n;
  };
  const QImage& picture = layer.GetMap();
  EXPECT_GT(inked(picture, big->Shape()->Box()), 20);
  EXPECT_EQ(inked(picture, small->Shape()->Box()), 0);
  layer.SetShowLabelAt(401);
  layer.SetMapState(msDirty);
  EXPECT_EQ(inked(layer.GetMap(), big->Shape()->Box()), 0);
}

// Zoom.ini beside the geography gives the two thresholds.
TEST(ZipcodeLayerRules, ZoomLevelsFromTheGeographyFolder)
{
  QTemporaryDir dir;
  TLayerAlignment a;
  a.fZips.SetFileName(dir.filePath("zip.gbf"));
  {
    TZipcodeLayer layer(nullptr, a.fLists);
    EXPECT_EQ(layer.ShowZipsAt(), 160);
    EXPECT_EQ(layer.ShowLabelAt(), 700);
  }
  QFile f(dir.filePath("Zoom.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QString text = QString(QChar(0xFEFF)) + "[Levels]\r\nShow Border At=250\r\nShow Labels At=900\r\n";
  f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  f.close();
  TZipcodeLayer layer(nullptr, a.fLists);
  EXPECT_EQ(layer.ShowZipsAt(), 250);
  EXPECT_EQ(layer.ShowLabelAt(), 900);
}

// The stored forms: legacy block byte for byte, JSON keys in order with their
// reading rules.
TEST(ZipcodeLayerRules, StoredForms)
{
  TAlignmentLists none;
  TZipcodeLayer layer(nullptr, none);
  layer.SetSeaColor(0x112233);
  layer.SetUnassignedColor(0x445566);
  layer.SetLabelFont("Oswald");
  layer.SetLabelType(zlName);
  layer.SetHideNonFocusZipLabels(true);
  layer.SetPointZipSize(4);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  layer.Put(w);
  // 1 + 3 int32, byte, 5 int32, string "Oswald" (4 + 4 + 12), int32, byte, int32, byte.
  EXPECT_EQ(bytes.size(), 16 + 1 + 20 + 20 + 4 + 1 + 4 + 1);
  EXPECT_EQ(bytes.mid(0, 12), QByteArray::fromHex("0100000033221100665544"
                                                 "00"));
  TZipcodeLayer back(nullptr, none);
  TBinaryReader r(bytes);
  back.SetMapState(msRendered);
  back.Get(r);
  EXPECT_EQ(back.MapState(), msDirty);
  EXPECT_EQ(back.SeaColor(), 0x112233u);
  EXPECT_EQ(back.LabelType(), zlName);
  EXPECT_TRUE(back.HideNonFocusZipLabels());
  EXPECT_EQ(back.PointZipSize(), 4);
  EXPECT_EQ(back.LabelFont(), "Oswald");
  // A label ordinal out of range reads as the ID label.
  bytes[16 + 1 + 20 + 20 + 4] = char(7);
  TBinaryReader r2(bytes);
  back.Get(r2);
  EXPECT_EQ(back.LabelType(), zlID);

  TJsonWriter jw(false);
  layer.WriteProperties(jw);
  EXPECT_EQ(QString::fromUtf8(jw.Text()),
            R"({"Show Zips At":160,"Show Zip Labels At":700,"Minimum Hole Size":10,"Show Point Zip Codes":true,)"
            R"("Point Zip Size":4,"Show Zip Codes At":160,"Maximum Point Zip Size":18,"Maximum Point Zips At":15000,)"
            R"("Zip Code Label Font":"Oswald","Zip Code Label Size":12,"Hide Non-Focus Zip Code Labels":true,)"
            R"("Zip Code Labels":"zlName"})");
  struct TCase {
    const char* fJson;
    TZipcodeLabels fLabels;
    bool fPoints;
    int fShowZipsAt;
  } cases[] = {
      {R"({"Zip Code Labels":"zlNone","Show Zips At":300})", zlNone, false, 300},
      {R"({"Zip Code Labels":"bogus","Show Zips At":"x","Show Point Zip Codes":true})", zlID, true, 160},
      {R"({"Zip Code Labels":""})", zlName, false, 160},
  };
  for (const TCase& c : cases) {
    TZipcodeLayer read(nullptr, none);
    read.SetLabelType(zlName);
    read.SetMapState(msRendered);
    const TJsonDocument doc = JsonParse(c.fJson);
    read.ReadProperties(doc);
    EXPECT_EQ(read.LabelType(), c.fLabels) << c.fJson;
    EXPECT_EQ(read.ShowPointZips(), c.fPoints) << c.fJson;
    EXPECT_EQ(read.ShowZipsAt(), c.fShowZipsAt) << c.fJson;
    EXPECT_EQ(read.LabelFont(), "") << c.fJson;
    EXPECT_EQ(read.MapState(), msDirty);
  }
}

namespace {

// A 22 x 12 grid of zip codes on jittered corners (their shared edges run
// slanted) over the 200 x 100 picture and a little beyond its edges: the top
// six rows unassigned, the rest in three territories. One unassigned zip code
// has a big hole filled by an unassigned island; two specks are below three
// pixels; three point zip codes, two of them unassigned.
struct TJitteredGrid {
  static constexpr int kColumns = 22, kRows = 12;
  static std::pair<double, double> Corner(int c, int r)
  {
    const double dx = c == 0 || c == kColumns ? 0 : 0.35 * std::sin(1.7 * c + 2.3 * r);
    const double dy = r == 0 || r == kRows ? 0 : 0.35 * std::cos(2.1 * c - 1.3 * r);
    return {-101 + c + dx, 29 + r + dy};
  }
  explicit TJitteredGrid(TLayerAlignment& a)
  {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const TRing cell{Corner(c, r), Corner(c, r + 1), Corner(c + 1, r + 1), Corner(c + 1, r)};
        const QString code = QString("%1-%2").arg(r).arg(c);
        fCells[r][c] = r == 8 && c == 9 ? a.AddZip(code, {cell}, {Rect(-91.8, 37.2, -91.2, 37.8)}) : a.AddZip(code, {cell});
      }
    a.AddZip("island", {Rect(-91.7, 37.3, -91.3, 37.7)});
    a.AddZip("speck", {Rect(-95.5, 39.5, -95.49, 39.51)});
    fPoints[0] = a.AddPoint("p0", -88.5, 38.5);
    fPoints[1] = a.AddPoint("p1", -93.5, 31.5);
    fPoints[2] = a.AddPoint("p2", -84.5, 36.5);
    TZipcode* assignedSpeck = a.AddZip("speck2", {Rect(-97.5, 32.5, -97.49, 32.51)});
    const TColor colours[3] = {RGBColor(200, 40, 40), RGBColor(40, 200, 40), RGBColor(40, 40, 200)};
    for (int k = 0; k < 3; ++k) {
      std::vector<TZipcode*> zips;
      for (int r = 0; r < 6; ++r)
        for (int c = 8 * k; c < std::min(kColumns, 8 * k + 8); ++c)
          zips.push_back(fCells[r][c]);
      if (k == 0)
        zips.push_back(assignedSpeck);
      if (k == 1)
        zips.push_back(fPoints[1]);
      fT[k] = a.AddTerritory(QString("T%1").arg(k), colours[k], zips);
    }
  }
  // The outer rings of rows r0..r1, columns c0..c1.
  std::unique_ptr<TGeoShape> Outline(int r0, int r1, int c0, int c1) const
  {
    auto shape = std::make_unique<TGeoShape>();
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        for (int i = 0; i < fCells[r][c]->Shape()->Count(); ++i)
          if (!fCells[r][c]->Shape()->Part(i).IsHole())
            shape->Add(std::make_unique<TGeoPart>(fCells[r][c]->Shape()->Part(i)));
    return shape;
  }
  TZipcode* fCells[kRows][kColumns];
  TZipcode* fPoints[3];
  TTerritory* fT[3];
};

}  // namespace

// Brush strokes over unassigned ground and in territories, each step a
// partial redraw of the screen picture: every picture is the one painting
// the dirty territories and then every unassigned zip code one after another
// over the previous picture gives (the same draw into a picture of its own),
// with zip-code borders and without, through colour changes, a draw with
// labels and a pan between them.
TEST_F(ZipcodeLayerTest, PartialRedrawsOfTheScreenPaintWhatDrawingEveryUnassignedZipCodePaints)
{
  enum TOp { opMove, opColour, opUnassignedColour, opLabels, opPan };
  struct TStep {
    TOp fOp;
    int fK, fR0, fR1, fC0, fC1;
  };
  const TStep steps[] = {
      {opMove, 0, 7, 8, 2, 3},    {opMove, 0, 8, 9, 3, 4},      {opMove, 1, 6, 6, 0, 21},
      {opMove, -1, 6, 6, 5, 9},   {opColour, 0, 9, 9, 10, 10},  {opMove, 2, 8, 8, 8, 10},
      {opMove, -1, 2, 3, 10, 12}, {opUnassignedColour, 0, 0, 0, 0, 0}, {opMove, 2, 10, 11, 18, 21},
      {opLabels, 0, 0, 0, 0, 0},  {opMove, 1, 7, 7, 12, 14},    {opMove, -1, 8, 8, 9, 9},
      {opPan, 0, 0, 0, 0, 0},     {opMove, 0, 11, 11, 0, 21},   {opMove, -1, 0, 5, 0, 0},
      {opColour, 0, 10, 10, 4, 4}, {opMove, 1, 9, 10, 3, 6},
  };
  for (const bool borders : {true, false}) {
    SCOPED_TRACE(borders ? "borders" : "no borders");
    TLayerAlignment a;
    TJitteredGrid g(a);
    TMapZoom zoom;
    zoom.SetZoom(200, 100, TGeoPoint(-100, 30), TGeoPoint(-80, 40));
    TZipcodeLayer layer(&zoom, a.fLists);
    a.Hook(layer);
    a.fTextColor = RGBColor(10, 10, 10);
    layer.SetDrawMode(zdmZips);
    layer.SetShowZipsAt(borders ? 5 : 1000);
    layer.SetMinimumHoleSize(4);
    layer.SetShowPointZipsAt(1);
    layer.SetMaxPointZipsAt(20);
    layer.SetMaxPointZipSize(2);
    layer.SetShowLabelAt(100000);
    layer.OnZoomChange();
    ASSERT_GT(layer.PointZipSize(), 0);

    QImage reference = NewLayerPicture(200, 100);
    auto left = [&] { return zoom.Minimum().Longitude(); };
    auto top = [&] { return zoom.Maximum().Latitude(); };
    // The same draw once into the reference picture, once into the screen picture.
    auto drawBoth = [&](TViewState state, const std::function<std::unique_ptr<TGeoShape>()>& unassigned) {
      layer.SetMapState(state);
      if (unassigned)
        layer.SetNewUnassignedShape(unassigned());
      layer.Draw(reference, left(), top());
      reference.setPixel(0, 0, 0);
      if (unassigned)
        layer.SetNewUnassignedShape(unassigned());
      layer.SetMapState(state);
      layer.Render();
      for (TTerritory* t : a.Territories())
        t->SetDirty(false);
    };
    drawBoth(msDirty, {});
    ASSERT_EQ(layer.ScreenPicture(), reference) << "full draw";
    int unassignedPixels = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        unassignedPixels += PixelColor(reference, x, y) == a.fUnassigned ? 1 : 0;
    EXPECT_GT(unassignedPixels, 5000);

    int n = 0;
    for (const TStep& s : steps) {
      SCOPED_TRACE(::testing::Message() << "step " << n++);
      std::function<std::unique_ptr<TGeoShape>()> unassigned;
      TViewState state = msPartiallyDirty;
      switch (s.fOp) {
      case opMove: {
        TTerritoryZips zips;
        for (int r = s.fR0; r <= s.fR1; ++r)
          for (int c = s.fC0; c <= s.fC1; ++c)
            zips.Add(g.fCells[r][c]);
        if (s.fK >= 0) {
          g.fT[s.fK]->AssignZips(zips, false);
        } else {
          for (TTerritory* t : g.fT)
            t->UnassignZips(zips, false);
          unassigned = [&] { return g.Outline(s.fR0, s.fR1, s.fC0, s.fC1); };
        }
        break;
      }
      case opColour:
        a.fZipColor[g.fCells[s.fR0][s.fC0]] = RGBColor(250, 250, 0);
        break;
      case opUnassignedColour:
        a.fUnassigned = RGBColor(150, 160, 170);
        break;
      case opLabels:
        layer.SetShowLabelAt(5);
        layer.SetLabelSize(1);
        break;
      case opPan:
        zoom.SetZoom(200, 100, TGeoPoint(-99.3, 30.4), TGeoPoint(-79.3, 40.4));
        state = msDirty;
        break;
      }
      drawBoth(state, unassigned);
      ASSERT_EQ(layer.ScreenPicture(), reference);
      if (s.fOp == opLabels)
        layer.SetShowLabelAt(100000);
    }
  }
}
