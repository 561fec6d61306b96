/*
 * Draws a page of US counties coloured by territory and compares its pixels with references made
 * in other ways. SetUp builds a view and a page over an alignment that the tests share, and calls
 * Prepare before anything is drawn. For the area test the page's size, scale and origin go to a
 * GDAL script as JSON, and the script returns a raster of state labels in a raw file. The other
 * tests compare the PDF with the preview and check the level counts of the alignment itself.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include "../CountyAlignment.h"
#include "PageFixture.h"
#include "TestSupport.h"
#include "geometry/Projection.h"

namespace {

// The county alignment on a territory map, one page of the contiguous
// states at Letter 300 per inch, landscape.
class CountyPage : public ::testing::Test {
protected:
  // The alignment is built at the first call and then shared by all tests in the process, so a
  // change made to it by one test would reach the next.
  static TCountyAlignment& County()
  {
    static TCountyAlignment county;
    return county;
  }
  // The order of these members matters. The layer list and the view keep to the zoom declared
  // above them, and members are destroyed in reverse, so the page goes before the view and the
  // view before the zoom.
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::unique_ptr<TTerritoryMapView> fView;
  std::unique_ptr<THighResExport> fPage;
  QTemporaryDir fDir;

  void SetUp() override
  {
    fView = std::make_unique<TTerritoryMapView>(&County().fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr,
                                                nullptr);
    fPage = CountyLetterPage(*fView, Contiguous(), "Counties by state");
    fPage->Prepare();
  }
  static TGeoBox Contiguous() { return CountyContiguousBox(); }
};

// Our page against GDAL's rasterizing of the county polygons moved into the
// stored plane and onto the page: every pixel at least 2 pixels inside a
// county has its state's territory colour.
TEST_F(CountyPage, AreasMatchRasterizedCounties)
{
  fPage->DrawPreview();
  // In this format pixel() returns opaque values, so the comparison below depends on the colour
  // alone.
  const QImage page = fPage->Preview().convertToFormat(QImage::Format_RGB32);
  QJsonObject labels;
  // Label 0 means "no county", so entry 0 is only a filler and the first state gets label 1. A
  // label is then directly the index of its colour.
  std::vector<TColor> colors{0};
  for (const auto& [code, territory] : County().fStates) {
    colors.push_back(fView->GetTerritoryColor(territory));
    labels[code] = int(colors.size()) - 1;
  }
  QJsonObject setup{{"shapefile", DefaultSourceDataFolder() + "/us-counties-2017/us_counties.shp"},
                    {"labels", labels},
                    {"width", page.width()},
                    {"height", page.height()},
                    {"ppd", fPage->PixelsPerDegree()},
                    {"lon0", fPage->OriginLongitude()},
                    {"lat0", fPage->OriginLatitude()},
                    {"out", fDir.filePath("labels.raw")}};
  // Latitudes are projected to Mercator degrees, held at 89 degrees near the poles. Page y is
  // stored negative and the raster's row step is -1: at 100 pixels per degree, a point 1 projected
  // degree below the origin gets y -100 and falls on row 100. A pixel keeps its label only when
  // its whole 5 by 5 surroundings share it, and the zero padding drops the raster's edge. Labels
  // belong to states, so a line between two counties of one state is not an edge here.
  const char* script = R"PY(
import json, math, sys
import numpy as np
from osgeo import gdal, ogr, osr
gdal.UseExceptions()
s = json.loads(sys.argv[1])
ppd, lon0, lat0 = s["ppd"], s["lon0"], s["lat0"]
def merc(lat):
    if lat < -90 or lat > 90: return lat
    phi = -1.553343 if lat < -89 else 1.553343 if lat > 89 else lat * 0.017453292519943295
    return math.log(abs(math.tan(phi) + 1 / math.cos(phi))) * 57.29577951308232
source = ogr.Open(s["shapefile"])  # kept: its layer lives only as long
src = source.GetLayer()
mem = ogr.GetDriverByName("Memory").CreateDataSource("m")
layer = mem.CreateLayer("c", geom_type=ogr.wkbMultiPolygon)
layer.CreateField(ogr.FieldDefn("label", ogr.OFTInteger))
def move(g):  # in place, ring by ring
    if g.GetGeometryCount() == 0:
        for i in range(g.GetPointCount()):
            x, y = g.GetX(i), g.GetY(i)
            g.SetPoint_2D(i, (x - lon0) * ppd, -(lat0 - merc(y)) * ppd)  # north up: page y down
    for i in range(g.GetGeometryCount()):
        move(g.GetGeometryRef(i))
    return g
for f in src:
    g = f.GetGeometryRef()
    label = s["labels"].get(f.GetField("GEOID")[:2], 0)
    if g is None or label == 0: continue
    nf = ogr.Feature(layer.GetLayerDefn())
    nf.SetField("label", label)
    nf.SetGeometry(move(g.Clone()))
    layer.CreateFeature(nf)
w, h = s["width"], s["height"]
ds = gdal.GetDriverByName("MEM").Create("", w, h, 1, gdal.GDT_UInt16)
ds.SetGeoTransform([0, 1, 0, 0, 0, -1])
gdal.RasterizeLayer(ds, [1], layer, options=["ATTRIBUTE=label"])
L = ds.GetRasterBand(1).ReadAsArray().astype(np.uint16)
inner = L > 0
P = np.pad(L, 2, constant_values=0)
for dy in range(-2, 3):
    for dx in range(-2, 3):
        inner &= P[2 + dy:2 + dy + h, 2 + dx:2 + dx + w] == L
(L * inner).astype('<u2').tofile(s["out"])
print(int(inner.sum()))
)PY";
  const TPeerResult r =
      RunPeerPython(script, {QString::fromUtf8(QJsonDocument(setup).toJson(QJsonDocument::Compact))}, 600000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString() << r.fStdout.toStdString();
  QFile raw(fDir.filePath("labels.raw"));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray bytes = raw.readAll();
  // Two bytes per pixel. The loop below walks a bare pointer over width times height labels, so
  // the size must be right before it starts.
  ASSERT_EQ(bytes.size(), qint64(page.width()) * page.height() * 2);
  const auto* label = reinterpret_cast<const std::uint16_t*>(bytes.constData());
  qint64 checked = 0, wrong = 0;
  const QRect map = fPage->PaperView().adjusted(2, 2, -2, -2); // the page ends the map there
  // The label pointer advances in the loop header, for skipped pixels too, which keeps it in step
  // with x and y.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x, ++label)
      if (*label && map.contains(x, y)) {
        ++checked;
        wrong += page.pixel(x, y) != ToQ(colors.at(*label)).rgb();
      }
  // Without a minimum, a raster with no labels would pass with 0 wrong of 0.
  EXPECT_GT(checked, 2000000) << "most of the paper view; " << r.fStdout.toStdString() << r.fStderr.toStdString();
  EXPECT_EQ(wrong, 0) << "of " << checked;
}

TEST_F(CountyPage, PdfRasterEqualsThePng)
{
  fPage->DrawPreview();
  const QImage png = fPage->Preview().convertToFormat(QImage::Format_RGB32);
  fPage->SetView(Contiguous());
  const QString pdf = fDir.filePath("page.pdf");
  fPage->DrawView(pdf);
  // A share of 0.995 is enough, so the two rasters need not agree in every pixel.
  EXPECT_GE(PdfAgreement(pdf, 300, png, fDir.filePath("ref")), 0.995);
}

TEST_F(CountyPage, TheFixtureHasItsLevels)
{
  const TSalesForceAlignment& a = County().fAlignment;
  const int states = int(County().fStates.size());
  EXPECT_EQ(a.Territory().Count(), states);
  // Adding 4 before dividing by 5 rounds up. With 49 states, 47 are grouped by fives: 51 / 5 gives
  // 10 districts. The next line does the same by threes: 9 districts, 11 / 3, give 3 regions.
  EXPECT_EQ(a.District().Count(), (states - 2 + 4) / 5);
  EXPECT_EQ(a.Region().Count(), (a.District().Count() - 1 + 2) / 3);
  EXPECT_EQ(a.Account().Count(), 3 * a.Zipcode().Count());
  EXPECT_EQ(a.Rep().Count(), 60);
}

} // namespace
