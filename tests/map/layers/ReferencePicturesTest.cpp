/*
 * Draws labels, centre symbols, personnel and legends with the real layer classes and compares
 * each result with a stored picture. A test builds a small model or style, renders it, and passes
 * the picture to one shared comparison. That comparison lays the picture over a flat colour first,
 * then tolerates small channel differences and a small share of larger ones. With the environment
 * variable set, the same path saves the pictures and compares nothing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "RootAlignment.h"
#include "TestSupport.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/RepLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ThematicLegend.h"
#include "model/DataDefinition.h"

// Rendered labels, symbols and legends against reviewed pictures in
// tests/data/layers. With TERIVANE_WRITE_PICTURES set to a folder, the
// pictures are written there instead, for review.

namespace {

// A channel may differ by this much (antialiasing, rounding of the stored
// form) ...
constexpr int kFuzz = 24;
// ... and this share of the pixels by more.
constexpr double kOutliers = 0.002;

// The picture on a light map colour, as it is reviewed and stored (white
// and black outlines both show on it).
QImage Flattened(const QImage& layer)
{
  // This format has no alpha: transparency is blended into the background here, so comparing red,
  // green and blue is enough.
  QImage flat(layer.size(), QImage::Format_RGB32);
  flat.fill(QColor(190, 210, 230));
  QPainter canvas(&flat);
  canvas.drawImage(0, 0, layer);
  return flat;
}

// An ASSERT that fails in here leaves only this function; the calling test runs on and is still
// reported as failed.
void ExpectLikeReference(const QImage& layer, const QString& name)
{
  const QImage actual = Flattened(layer);
  // Returns before any comparison, so a run in this mode passes once the picture is saved.
  if (const char* folder = std::getenv("TERIVANE_WRITE_PICTURES")) {
    ASSERT_TRUE(actual.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png")));
    return;
  }
  // Converted to the format of the drawn picture, so the stored file may use another one. A file
  // that cannot be loaded gives a null image, caught next.
  const QImage reference = QImage(TestDataPath("layers/" + name + ".png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(reference.isNull()) << name.toStdString();
  // Must stop here on a mismatch, as the loop reads both pictures at the same coordinates.
  ASSERT_EQ(reference.size(), actual.size()) << name.toStdString();
  int outliers = 0;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y), b = reference.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > kFuzz || std::abs(qGreen(a) - qGreen(b)) > kFuzz ||
          std::abs(qBlue(a) - qBlue(b)) > kFuzz)
        ++outliers;
    }
  // A 300 x 160 picture has 48000 pixels, so 96 may be outliers. The product is cut to an int, so
  // a picture under 500 pixels may have none.
  EXPECT_LE(outliers, int(kOutliers * actual.width() * actual.height())) << name.toStdString();
}

// A legend with no rows of its own: the centre block alone.
class TPictureCentersOnlyLegend : public TCustomLegend {
public:
  using TCustomLegend::TCustomLegend;
  void Redraw() override
  {
    SetLegendSize(0, 0);
    fDirty = false;
    RedrawCentersOnly();
  }
};

class ReferencePicturesTest : public ::testing::Test {
protected:
  // 300 x 160 pixels from longitude -100 and stored latitude 40.
  void SetUp() override { SetZoomAt(fZoom, 300, 160, -100, 40, 100); }
  // The zoom and the model are fixture members, so they outlive the layers and legends that a test
  // body points at them.
  TMapZoom fZoom;
  TRootAlignment fA;
};

}  // namespace

TEST_F(ReferencePicturesTest, TerritoryLabels)
{
  TTerritory* north = fA.AddTerritory("T1", 0x00AA00, {fA.AddZip("1", -99.2, 39.4, 0.4)});
  north->SetName("North Coast");
  TTerritory* south = fA.AddTerritory("T2", 0x0000CC, {fA.AddZip("2", -97.8, 39.0, 0.4)});
  south->SetName("Southern Plains");
  TTerritoryLabelLayer layer(&fA.fModel, &fZoom);
  layer.SetVisible(true);
  // Item 0 is there without an Add; the name and district items come after it.
  layer.Items(0)->SetCaption("ID");
  layer.Add(etName)->SetColor(0x000000);
  layer.Add(etDistrict)->SetColor(0x808080);
  {
    // Over a filled background, as on the map.
    QImage picture = NewLayerPicture(300, 160);
    picture.fill(QColor(250, 230, 170));
    QImage labels = layer.GetMap();
    // The temporary painter ends with this statement, so painting is finished before the picture
    // is read.
    QPainter(&picture).drawImage(0, 0, labels);
    ExpectLikeReference(picture, "territory-labels");
  }
  // Changed after a first GetMap, so the setter has to make the layer dirty for the second picture
  // to show it.
  layer.SetTerritoryColor(true);
  ExpectLikeReference(layer.GetMap(), "territory-labels-coloured");
}

TEST_F(ReferencePicturesTest, CentreSymbols)
{
  TTerritory* t1 = fA.AddTerritory("T1", 0x00CC00, {fA.AddZip("1", -99.3, 39.4, 0.3)});
  TTerritory* t2 = fA.AddTerritory("T2", 0xCC0000, {fA.AddZip("2", -98.5, 38.8, 0.3)});
  TTerritory* t3 = fA.AddTerritory("T3", 0x0000CC, {fA.AddZip("3", -97.7, 39.4, 0.3)});
  TDistrict* d = fA.AddDistrict("D1", 0x00CCCC, {t1, t2, t3});
  (void)d;
  TGeoCenterLayer layer(&fA.fModel, &fZoom);
  layer.SetColorType(gctGeo);
  layer.TerritoryCenters().SetShape(csStar);
  // An equal minimum and maximum leave the symbol size no room to vary.
  layer.TerritoryCenters().SetMinSize(14);
  layer.TerritoryCenters().SetMaxSize(14);
  layer.DistrictCenters().SetShape(csDiamond);
  layer.DistrictCenters().SetMinSize(20);
  layer.DistrictCenters().SetMaxSize(20);
  layer.SetVisible({cvTerritories, cvDistricts});
  TMapLayerList list(&fA.fModel);
  list.Add(&layer);
  // Rendered through a list because the list calls Prepare before the layer draws. GetMap below
  // then returns the finished picture.
  list.Render(msDirty, false);
  ExpectLikeReference(layer.GetMap(), "centre-symbols");
}

TEST_F(ReferencePicturesTest, CentresLegend)
{
  // Declared before the legend that receives their addresses, so they are destroyed after it.
  TGeoCenter territories, districts, regions;
  territories.SetLegendText("Territory Centers");
  territories.SetFillColor(RGBColor(204, 0, 0));
  districts.SetLegendText("District Centers");
  districts.SetShape(csCircle);
  districts.SetFillColor(RGBColor(255, 255, 0));
  districts.SetStrokeColor(clBlack);
  regions.SetLegendText("Region Centers");
  regions.SetShape(csSquare);
  regions.SetFillColor(RGBColor(0, 0, 255));
  TPictureCentersOnlyLegend legend(nullptr, {&territories, &districts, &regions});
  legend.SetFontName("Oswald");
  legend.SetFontSize(12);
  legend.CentersLegend().SetCentersVisible({cvTerritories, cvDistricts, cvRegions});
  ExpectLikeReference(legend.Legend(), "centres-legend");
}

TEST_F(ReferencePicturesTest, PersonnelSymbolsAndNames)
{
  // Replaces the fixture's zoom with a closer one, so that two zips 0.25 degrees apart are drawn
  // well clear of each other.
  SetZoomAt(fZoom, 300, 160, -100, 40, 600);
  TZipcode* z1 = fA.AddZip("1", -99.85, 39.9, 0.1);
  TZipcode* z2 = fA.AddZip("2", -99.6, 39.9, 0.1);
  TTerritory* t1 = fA.AddTerritory("T1", 0x808080, {z1});
  TTerritory* t2 = fA.AddTerritory("T2", 0xC0C0C0, {z2});
  // Built before any rep exists. It gets the address of the model's rep list, so the reps added
  // below are drawn as well.
  TRepLayer layer(&fZoom, &fA.fModel.Rep());
  TSalesRep* alice = fA.AddRep("Alice Archer", z1, -99.85, 39.9);
  alice->SetRoles({rrRep});
  alice->SetTerritory(t1);
  alice->SetMale(false);
  // Bob lives outside his territory: a red outline.
  TSalesRep* bob = fA.AddRep("Bob Baker", z1, -99.6, 39.9);
  bob->SetRoles({rrRep});
  // Bob was added with zip z1, while t2 holds only z2; his position is that of z2.
  bob->SetTerritory(t2);
  bob->SetMale(true);
  ExpectLikeReference(layer.GetMap(), "personnel");
}

namespace {
// A numeric column "Sales" in dollars.
TDataDefinition& WithSalesColumn(TSalesForceAlignment& model)
{
  auto sales = std::make_unique<TDataDefinitionElement>();
  sales->SetName("Sales");
  // The move hands ownership to the model and leaves the local pointer empty. As the first column
  // added, it is the one that index 0 refers to in the tests below.
  model.DataDefinition().AddNumeric(std::move(sales), true);
  return model.DataDefinition();
}
}  // namespace

TEST_F(ReferencePicturesTest, ThematicLegend)
{
  TDataDefinition& dd = WithSalesColumn(fA.fModel);
  TThematicStyle style;
  style.SetDataType(zdtData, 0);
  // Set before the loop, so that elements 0 to 4 exist when it fills them.
  style.SetCount(5);
  const TColor colours[] = {0xFFFFCC, 0x99FFCC, 0x66CC33, 0x339900, 0x006600};
  // The five ranges meet without a gap: 0 to 1000, 1000 to 2000, and so on up to 4000 to 5000.
  for (int i = 0; i < 5; ++i) {
    style.GetElement(i).SetColor(colours[i]);
    style.GetElement(i).SetEndValue(1000.0 * (i + 1));
    style.GetElement(i).SetStartValue(1000.0 * i);
  }
  TThematicLegend legend(ltTerritory, &fA.fModel, &style, &dd, {}, {});
  legend.SetFontSize(12);
  legend.SetMaximumLines(4);  // two categories a line, the last alone
  ExpectLikeReference(legend.Legend(), "thematic-legend");
}

TEST_F(ReferencePicturesTest, OverUnderLegend)
{
  TDataDefinition& dd = WithSalesColumn(fA.fModel);
  // This test adds no territories, so the limits and colours come from the arguments.
  TOverUnderLegend legend(&fA.fModel, &dd, tdtData, 0, 850, 1150, 0x2020CC, 0xDC2020, {}, {});
  legend.SetFontSize(12);
  ExpectLikeReference(legend.Legend(), "over-under-legend");
}

TEST_F(ReferencePicturesTest, BivariateLegend)
{
  TDataDefinition& dd = WithSalesColumn(fA.fModel);
  // One zip in T1 and two in T2, so the territories differ in zip count, the first of the legend's
  // two measures.
  fA.AddTerritory("T1", 0, {fA.AddZip("1", -99.2, 39.4, 0.4)});
  fA.AddTerritory("T2", 0, {fA.AddZip("2", -98.2, 39.4, 0.4), fA.AddZip("3", -97.2, 39.4, 0.4)});
  TBivariateLegend legend(&fA.fModel, &dd, tdtZipCount, tdtData, 0, 0, 2, 0, clWhite, 0x7280FB, 0xC5EBCC, 0x404040,
                          {}, {});
  legend.SetFontSize(14);
  ExpectLikeReference(legend.Legend(), "bivariate-legend");
}
