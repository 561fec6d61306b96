/*
 * Draws whole pages of a small map and checks single pixels of them against the colours they must
 * have. MakePage sets up a THighResExport, a test changes what it looks at and draws, and At turns
 * a map position into the pixel to read; the tests use it after a drawing, which fixes the layout.
 * They cover zip codes and territory shapes, district lists, static layers, roads, labels, the
 * view chosen for a list, and the agreement of the PDF with the bitmap. Prepare has to run before
 * a drawing.
 */
#include <QRegularExpression>
#include <climits>

#include "PageFixture.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"

namespace {

class PageContent : public PageFixture {
protected:
  // A Letter landscape page of the grid at 150 per inch, without a title:
  // 214 pixels per degree.
  template <class TView> std::unique_ptr<THighResExport> MakePage(TView& view)
  {
    // The 11 inches give 1650 pixels; margins of half an inch leave 1500 for the grid's 7 degrees.
    // That is less per degree than the height allows (1125 / 4), so the width sets the scale.
    auto hiRes = std::make_unique<THighResExport>(&view, GridBox());
    hiRes->SetResolution(150);
    hiRes->SetPaperSize(psLetter);
    hiRes->SetOrientation(poLandscape);
    hiRes->SetTitle(QString());
    hiRes->SetView(GridBox());
    hiRes->SetOpenAfterSave(false);
    // Brings the shapes up to date; without it a drawing can throw in debug builds.
    hiRes->Prepare();
    return hiRes;
  }
  static QPoint At(const THighResExport& page, double lon, double lat) { return page.GeoToPaper(lon, lat); }
};

TEST_F(PageContent, ZipModeDrawsEachZipCodeAndTheUnassignedOnes)
{
  auto view = MakeView<TTerritoryMapView>();
  auto page = MakePage(*view);
  ASSERT_GE(page->PixelsPerDegree(), 0); // layout follows
  page->DrawPreview();
  const QImage& zipMode = page->Preview();
  // Checked after the drawing, which lays the page out: the pixels below hold only if the scale is
  // past the one from which zip codes show.
  ASSERT_GT(page->PixelsPerDegree(), view->ZipcodeLayer()->ShowZipsAt());
  const TColor red = fTerritories[0]->Color();
  // The inside of a zip code, the line between two zip codes of one
  // territory, and the unassigned column.
  const QPoint inside = At(*page, kLon0 + 0.5, kLat0 + 0.5);
  const QPoint between = At(*page, kLon0 + 0.5, kLat0 + 1);
  const QPoint unassigned = At(*page, kLon0 + 6.5, kLat0 + 1.5);
  EXPECT_EQ(Pixel(zipMode, inside), ToQ(red));
  EXPECT_EQ(Pixel(zipMode, between), ToQ(DarkenColor(red, 0.8)));
  EXPECT_EQ(Pixel(zipMode, unassigned), ToQ(view->UnassignedColor()));

  page->SetShowZipBoundaries(false);
  page->DrawPreview();
  const QImage& shapes = page->Preview();
  EXPECT_EQ(Pixel(shapes, inside), ToQ(red));
  EXPECT_EQ(Pixel(shapes, between), ToQ(red)) << "territory shapes have no inner lines";
  EXPECT_EQ(Pixel(shapes, unassigned), QColor(Qt::white));
  // The margins stay white; the outline of a territory is its darkened colour.
  EXPECT_EQ(Pixel(shapes, QPoint(10, 10)), QColor(Qt::white));
  EXPECT_EQ(Pixel(shapes, At(*page, kLon0, kLat0 + 2)), ToQ(DarkenColor(red, 0.8)));
}

TEST_F(PageContent, ADistrictListFillsItsDistrictsAndOutlinesAllVisibleOnes)
{
  std::vector<TDistrict*> districts;
  const TColor colors[] = {RGBColor(240, 130, 0), RGBColor(120, 0, 160)};
  for (int i = 0; i < 2; ++i) {
    auto d = std::make_unique<TDistrict>(QString("D%1").arg(i));
    d->SetColor(colors[i]);
    districts.push_back(d.get());
    fAlignment.District().Add(std::move(d), false);
  }
  // D0 gets columns 0 and 1, D1 columns 2 to 5, so their east edges lie at kLon0 + 2 and kLon0 +
  // 6.
  fTerritories[0]->SetDistrict(districts[0]);
  fTerritories[1]->SetDistrict(districts[1]);
  fTerritories[2]->SetDistrict(districts[1]);
  auto view = MakeView<TDistrictMapView>();
  view->SetShowDistricts(true);
  view->DistrictLayer()->SetColor(RGBColor(0, 0, 0));
  view->DistrictLayer()->SetAppearAt(0);
  view->DistrictLayer()->SetLineWidth(3);
  view->DistrictLayer()->SetShowFullWidthAt(0); // full width at once
  auto page = MakePage(*view);
  const TDistrictPtrList list{districts[0], districts[0]}; // a repeat is taken once
  QImage png;
  page->DrawDistricts(png, &list, true);
  EXPECT_EQ(page->DistrictSet().size(), 1u);
  EXPECT_EQ(page->TerritorySet().size(), 1u);
  EXPECT_EQ(Pixel(png, At(*page, kLon0 + 1, kLat0 + 1.5)), ToQ(colors[0]));
  // Column 3 belongs to D1, which is not in the list, so it has the unassigned colour. The page
  // uses the one of the base class, hence the qualified call.
  EXPECT_EQ(Pixel(png, At(*page, kLon0 + 3.5, kLat0 + 1.5)), ToQ(view->TMapView::UnassignedColor()));
  // Both districts' outlines, 3 pixels wide.
  for (double lon : {kLon0 + 2, kLon0 + 6}) {
    const QPoint edge = At(*page, lon, kLat0 + 1.5);
    EXPECT_EQ(Pixel(png, edge), QColor(Qt::black)) << lon;
    EXPECT_EQ(Pixel(png, edge + QPoint(1, 0)), QColor(Qt::black)) << lon;
    // A line of 3 pixels covers the edge and one pixel to each side, so 3 pixels away is clear of
    // it.
    EXPECT_NE(Pixel(png, edge + QPoint(3, 0)), QColor(Qt::black)) << lon;
  }
}

TEST_F(PageContent, StaticLayersStopAtTheFirstThatDoesNotShowYet)
{
  const TColor colors[] = {RGBColor(255, 0, 255), RGBColor(0, 255, 255), RGBColor(255, 255, 0)};
  // At about 214 pixels per degree the second layer does not show yet. The third would, by its own
  // limit, but drawing stops at the second.
  const int appearAt[] = {0, 100000, 0};
  auto view = MakeView<TTerritoryMapView>();
  for (int i = 0; i < 3; ++i) {
    auto* layer = new TStaticLayer(&fZoom);
    layer->SetColor(colors[i]);
    layer->SetAppearAt(appearAt[i]);
    layer->SetLineWidth(2);
    auto element = std::make_unique<TStaticElement>();
    element->Shape().Add(SquareRing(kLon0 + 0.25 + i, kLat0 + 0.25, 0.5));
    layer->Add(std::move(element));
    fMaster.Add(layer);
    view->StaticLayer()->Add(layer);
  }
  auto page = MakePage(*view);
  page->SetShowStaticLayers(true);
  page->DrawPreview();
  for (int i = 0; i < 3; ++i) {
    // The west side of the square, a quarter of a degree above its south end; it crosses the
    // inside of a zip code there, so no zip-code line lies on the pixel.
    const QColor edge = Pixel(page->Preview(), At(*page, kLon0 + 0.25 + i, kLat0 + 0.5));
    EXPECT_EQ(edge == ToQ(colors[i]), i == 0) << i;
  }
}

TEST_F(PageContent, WideRoadsHaveALightCentreAndClippedRoadsStayOnePolyline)
{
  // Declared before the view and the page, so it outlives them; the view gets its address.
  TRoadsLayerList master(&fZoom);
  auto wide = std::make_unique<TRoadsLayer>("Wide", &fZoom);
  wide->SetColor(RGBColor(100, 0, 0));
  wide->SetMaxWidth(6);
  wide->SetAppearAt(0);
  wide->SetMaxWidthAt(0); // full width
  auto thin = std::make_unique<TRoadsLayer>("Thin", &fZoom);
  thin->SetColor(RGBColor(0, 0, 100));
  thin->SetMaxWidth(3);
  thin->SetAppearAt(0);
  thin->SetMaxWidthAt(0);
  auto road = [](double lon0, double lon1, double lat) {
    auto r = std::make_unique<TRoad>("r");
    r->Add(TGeoVertex{lon0, lat});
    r->Add(TGeoVertex{lon1, lat});
    return r;
  };
  wide->Add(road(kLon0 + 0.2, kLon0 + 3.7, kLat0 + 1.5));
  thin->Add(road(kLon0 + 0.2, kLon0 + 3.7, kLat0 + 2.5));
  master.Add(std::move(wide));
  master.Add(std::move(thin));
  auto view = std::make_unique<TTerritoryMapView>(&fAlignment, &fZoom, &fMaster, nullptr, &master, nullptr, nullptr);
  ASSERT_EQ(view->RoadsLayer()->Count(), 2);
  auto page = MakePage(*view);
  page->SetShowRoads(true);
  page->DrawPreview();
  auto column = [&](double lat, TColor color) {
    const QPoint c = At(*page, kLon0 + 1.5, lat);
    int n = 0;
    // A column of 17 pixels across the road. Width 6 shows as 4 light pixels and 2 dark edge
    // pixels; width 3 is dark throughout and has no light centre.
    for (int dy = -8; dy <= 8; ++dy)
      n += Pixel(page->Preview(), c + QPoint(0, dy)) == ToQ(color);
    return n;
  };
  EXPECT_EQ(column(kLat0 + 1.5, RGBColor(100, 0, 0)), 2);
  EXPECT_EQ(column(kLat0 + 1.5, LightenColor(RGBColor(100, 0, 0), 0.5)), 4);
  EXPECT_EQ(column(kLat0 + 2.5, RGBColor(0, 0, 100)), 3);
  EXPECT_EQ(column(kLat0 + 2.5, LightenColor(RGBColor(0, 0, 100), 0.5)), 0);

  // Out through the top edge and back in: one polyline through both
  // crossing points.
  const QRect pv = page->PaperView();
  const double ppd = page->PixelsPerDegree();
  const double top = page->View().Maximum().Latitude();
  const std::vector<TGeoVertex> points = {{kLon0 + 1, top - 0.5}, {kLon0 + 2, top + 1},
                                          {kLon0 + 3, top + 1}, {kLon0 + 4, top - 0.5}};
  // From top - 0.5 to top + 1 the edge is met after 0.5 / 1.5 = 1/3 of the segment, which spans
  // one degree of longitude, so the crossings are 1/3 degree from the first and the last point.
  // They replace the two points above the edge, which leaves four.
  const std::vector<QPoint> line = page->RoadPolyline(points);
  ASSERT_EQ(line.size(), 4u);
  EXPECT_EQ(line[0], page->GeoToPaper(kLon0 + 1, top - 0.5));
  EXPECT_EQ(line[1].y(), pv.top());
  EXPECT_NEAR(line[1].x(), page->GeoToPaper(kLon0 + 1 + 1 / 3.0, top).x(), 1);
  EXPECT_EQ(line[2].y(), pv.top());
  EXPECT_NEAR(line[2].x(), page->GeoToPaper(kLon0 + 4 - 1 / 3.0, top).x(), 1);
  EXPECT_EQ(line[3], page->GeoToPaper(kLon0 + 4, top - 0.5));
  (void)ppd;
}

TEST_F(PageContent, ThePdfPageShowsWhatThePngPageShows)
{
  auto view = MakeView<TTerritoryMapView>();
  view->SetShowTerritoryBoundary(true);
  auto page = MakePage(*view);
  page->SetTitle("Territories of the grid");
  page->SetShowBoundaries(true);
  page->SetView(Box(kLon0 - 0.4, kLat0 - 0.3, kLon0 + 6.2, kLat0 + 3.5)); // cuts zip codes at the edges
  // Kept from before the first drawing and set again before the PDF, so both pages start from the
  // same view even where the layout changes it.
  const TGeoBox view0 = page->View();
  page->DrawPreview();
  const QImage png = page->Preview().convertToFormat(QImage::Format_RGB32);
  page->SetView(view0);
  const QString pdf = Path("page.pdf");
  page->DrawView(pdf);
  // The resolution must be that of the page: another one gives a raster of another size, for which
  // PdfAgreement returns -1. On 1650 x 1275 pixels, 0.995 lets about 10,500 differ.
  EXPECT_GE(PdfAgreement(pdf, 150, png, Path("ref")), 0.995);
}

} // namespace

namespace {

// Pixels of a zip code's inside (a margin of 3 pixels left out) that are
// neither its fill nor its outline.
int TextPixels(const QImage& page, const THighResExport& hiRes, int col, int row, TColor fill)
{
  // The north-west and the south-east corner: y grows downwards on the paper, so the higher
  // latitude gives the smaller y.
  const QPoint a = hiRes.GeoToPaper(-100 + col, 30 + row + 1), b = hiRes.GeoToPaper(-100 + col + 1, 30 + row);
  int n = 0;
  for (int y = a.y() + 3; y < b.y() - 3; ++y)
    for (int x = a.x() + 3; x < b.x() - 3; ++x)
      n += page.pixel(x, y) != ToQ(fill).rgb();
  return n;
}

TEST_F(PageContent, ZipModeWritesZipCodeLabelsThatFit)
{
  auto view = MakeView<TTerritoryMapView>();
  view->ZipcodeLayer()->SetShowLabelAt(0);
  view->ZipcodeLayer()->SetLabelType(zlID);
  auto page = MakePage(*view);
  page->DrawPreview();
  const TColor red = fTerritories[0]->Color();
  EXPECT_GT(TextPixels(page->Preview(), *page, 0, 0, red), 20);
  // Territory shapes: no zip-code labels.
  page->SetShowZipBoundaries(false);
  page->DrawPreview();
  EXPECT_EQ(TextPixels(page->Preview(), *page, 0, 0, red), 0);
  EXPECT_EQ(TextPixels(page->Preview(), *page, 6, 0, RGBColor(255, 255, 255)), 0);
  // Labels of unassigned zip codes only when asked.
  page->SetShowZipBoundaries(true);
  page->DrawPreview();
  EXPECT_EQ(TextPixels(page->Preview(), *page, 6, 0, view->UnassignedColor()), 0);
  page->SetDrawUnassignedZipLables(true);
  page->DrawPreview();
  EXPECT_GT(TextPixels(page->Preview(), *page, 6, 0, view->UnassignedColor()), 20);
}

} // namespace

namespace {

// The height in rows of what is not the fill inside a zip code.
int TextHeight(const QImage& page, const THighResExport& hiRes, TColor fill)
{
  const QPoint a = hiRes.GeoToPaper(-100, 31), b = hiRes.GeoToPaper(-99, 30);
  // With nothing but fill these start values give a large negative height, which fails the check
  // on the first height.
  int top = INT_MAX, bottom = -1;
  for (int y = a.y() + 3; y < b.y() - 3; ++y)
    for (int x = a.x() + 3; x < b.x() - 3; ++x)
      if (page.pixel(x, y) != ToQ(fill).rgb()) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return bottom - top + 1;
}

TEST_F(PageContent, TextKeepsItsPixelSizeAtEveryResolution)
{
  auto view = MakeView<TTerritoryMapView>();
  view->ZipcodeLayer()->SetShowLabelAt(0);
  auto page = MakePage(*view);
  page->Magnification().SetZipcodeLabels(0); // nominal size in page pixels
  std::vector<int> heights;
  for (int resolution : {150, 300, 600}) {
    page->SetResolution(resolution);
    page->SetView(GridBox());
    page->DrawPreview();
    heights.push_back(TextHeight(page->Preview(), *page, fTerritories[0]->Color()));
  }
  // Rules out empty cells, whose heights would agree as well.
  EXPECT_GT(heights[0], 5);
  EXPECT_NEAR(heights[1], heights[0], 1);
  EXPECT_NEAR(heights[2], heights[0], 1);
}

} // namespace

namespace {

// The street file as one road class of width 6: the centre line of every
// street is the light colour, drawn after every street's dark edges.
TEST_F(PageContent, StreetsOfAShapefileHaveLightCentres)
{
  TSHP shp;
  shp.LoadFromFile(TestDataPath("roads/streets_wgs84.shp"), -1, -1);
  ASSERT_GT(shp.Count(), 100);
  TRoadsLayerList master(&fZoom);
  auto layer = std::make_unique<TRoadsLayer>("Streets", &fZoom);
  const TColor color = RGBColor(120, 60, 0);
  layer->SetColor(color);
  layer->SetMaxWidth(6);
  layer->SetAppearAt(0);
  layer->SetMaxWidthAt(0);
  TGeoBox box;
  for (int i = 0; i < shp.Count(); ++i)
    for (int p = 0; p < shp.Shape(i)->Count(); ++p) {
      // Each part becomes a road of its own, so no line joins separate pieces of a street.
      auto road = std::make_unique<TRoad>("street");
      for (const TSHPPoint& pt : shp.Shape(i)->Part(p)->Points()) {
        road->Add(TGeoVertex{pt.x(), LatitudeToMercator(pt.y())});
        box.Add(pt.x(), LatitudeToMercator(pt.y()));
      }
      layer->Add(std::move(road));
    }
  const TRoadsLayer* streets = layer.get();
  master.Add(std::move(layer));
  auto view = std::make_unique<TTerritoryMapView>(&fAlignment, &fZoom, &fMaster, nullptr, &master, nullptr, nullptr);
  auto page = std::make_unique<THighResExport>(view.get(), box);
  page->SetResolution(150);
  page->SetShowRoads(true);
  page->SetView(box);
  page->Prepare();
  page->DrawPreview();
  const QImage& image = page->Preview();
  int probed = 0, light = 0;
  for (int r = 0; r < streets->Count(); ++r) {
    const auto points = streets->GetRoad(r).Points();
    const QPoint a = page->GeoToPaper(points[0].fLongitude, points[0].fLatitude);
    const QPoint b = page->GeoToPaper(points[1].fLongitude, points[1].fLatitude);
    // The length is |dx| + |dy|: (5, 2) gives 7 and is passed over, (5, 3) gives 8 and is probed.
    if ((a - b).manhattanLength() < 8)
      continue;
    const QPoint mid = (a + b) / 2;
    ++probed;
    light += Pixel(image, mid) == ToQ(LightenColor(color, 0.5));
  }
  // Keeps the share below from resting on a handful of streets. With 51 probed, 51 * 95 / 100 is
  // 48 in whole numbers.
  EXPECT_GT(probed, 50);
  EXPECT_GE(light, probed * 95 / 100) << probed; // a rounding step may put a midpoint on the edge
}

} // namespace

namespace {

TEST_F(PageContent, AListWithoutShapesOrAccountsPrintsTheDefaultView)
{
  auto view = MakeView<TTerritoryMapView>();
  // Without zip codes it has no shape to frame, so the page must fall back to the grid.
  auto empty = std::make_unique<TTerritory>("Empty", 1, 0);
  const TSimpleTerritoryList list{empty.get()};
  auto page = MakePage(*view);
  QImage png;
  page->DrawTerritories(png, &list, false);
  EXPECT_NEAR(page->View().Center().Longitude(), GridBox().Center().Longitude(), 1e-9);
  EXPECT_NEAR(page->View().Center().Latitude(), GridBox().Center().Latitude(), 1e-9);
  // A list with a shape frames that shape, 2% wider on each side.
  const TSimpleTerritoryList first{fTerritories[0]};
  page->DrawTerritories(png, &first, false);
  EXPECT_NEAR(page->View().Center().Longitude(), kLon0 + 1, 1e-9);
  // The territory is 4 degrees high; 2% above and below makes 4.16. The view may be larger, as it
  // is fitted to the paper.
  EXPECT_GE(page->View().Height(), 4 * 1.04 - 1e-9);
}

#ifndef NDEBUG
TEST_F(PageContent, DrawingBeforePreparingFailsInDebugBuilds)
{
  auto d = std::make_unique<TDistrict>("D");
  TDistrict* district = d.get();
  fAlignment.District().Add(std::move(d), false);
  auto view = MakeView<TDistrictMapView>();
  // MakePage prepares the page, so the assignment has to come after it; made earlier, the shape
  // would be brought up to date by Prepare and nothing would throw.
  auto page = MakePage(*view);
  fTerritories[0]->SetDistrict(district); // the district's shape is dirty again
  EXPECT_THROW(page->DrawPreview(), std::logic_error);
  page->Prepare();
  EXPECT_NO_THROW(page->DrawPreview());
}
#endif

} // namespace
