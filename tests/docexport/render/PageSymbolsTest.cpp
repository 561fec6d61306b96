/*
 * Draws a map page at 300 dots per inch and checks single pixels, runs of colour and pixel counts
 * for its account symbols, legends, people, labels and towns. The fixture builds a new view and
 * page for each test over one alignment shared by the whole process, so tests that change its
 * segments, territories or people put the old values back. A test sets its options, fixes the box
 * with Layout where positions are needed beforehand, then calls Draw and finds its pixels through
 * GeoToPaper. Several tests also rasterize the same page from a PDF and require nearly the same
 * image. Two label tests paint on plain images and need no page.
 */
#include <QFontMetrics>
#include <QPainter>
#include <QTextStream>

#include "../CountyAlignment.h"
#include "PageFixture.h"
#include "TestSupport.h"
#include "docexport/render/GeoLabel.h"
#include "geometry/Projection.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/RepLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/TownLayer.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/PersonnelList.h"
#include "support/BundledFonts.h"

namespace {

// Red and blue are equal here, so the value means the same colour whichever end of the number
// holds red.
constexpr TColor kMagenta = 0xFF00FF;

// The county alignment with unassigned accounts in a second segment.
TCountyAlignment& County()
{
  static TCountyAlignment county;
  // A static initialised by a lambda runs its body once, so later calls of County() do not add the
  // accounts again.
  static const bool spread = [] {
    // Unassigned accounts of the first named segment: the territories keep
    // their counts.
    TAlignmentZipcodes& zips = county.fAlignment.Zipcode();
    const QString name = county.fAlignment.Account().Segment().GetSegment(1)->Name();
    // Takes the zipcodes at positions 0, 7, 14 and so on, which makes the accounts U0, U7, U14,
    // each placed exactly on its zipcode's location.
    for (std::int32_t i = 0; i < zips.Count(); i += 7) {
      auto a = std::make_unique<TAccount>(QString("U%1").arg(i), 0, 0);
      a->SetSegment(name);
      a->SetLatitude(zips.Zipcode(i)->Location().Latitude());
      a->SetLongitude(zips.Zipcode(i)->Location().Longitude());
      county.fAlignment.Account().Add(std::move(a));
    }
    return true;
  }();
  (void)spread;
  return county;
}

// The fixture towns, measured and ranked.
void LoadTowns(TCityList& list)
{
  QFile f(TestDataPath("towns/us_towns_2000.tsv"));
  // ASSERT_TRUE returns from this function only: the calling test goes on with an empty list,
  // though it is marked as failed.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QTextStream in(&f);
  list.BeginUpdate();
  while (!in.atEnd()) {
    const QStringList cells = in.readLine().split('\t');
    // Lines without exactly four tab-separated cells are skipped, among them a blank last line.
    if (cells.size() != 4)
      continue;
    auto town = std::make_unique<TCity>();
    town->Name = cells[0];
    town->Population = cells[1].toInt();
    // Latitudes are kept in Mercator units while longitudes stay in degrees, so a town built by
    // hand must follow the same rule.
    town->Latitude = LatitudeToMercator(cells[2].toDouble());
    town->Longitude = cells[3].toDouble();
    list.Add(std::move(town));
  }
  list.EndUpdate();
  // Runs after EndUpdate, when the list holds the complete set of towns.
  list.CalculateVisibility();
}

// Pages of the county alignment at Letter 300 per inch, landscape, no
// title, with towns, centres and labels available.
class PageSymbols : public ::testing::Test {
protected:
  // Declaration order matters: the master list, the towns, the view and the page are built from
  // pointers or references to members above them, and C++ destroys members in reverse, so the page
  // goes before the view it draws.
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::unique_ptr<TCitiesLayer> fCities;
  std::unique_ptr<TTerritoryMapView> fView;
  std::unique_ptr<THighResExport> fPage;
  QTemporaryDir fDir;

  void SetUp() override
  {
    RegisterBundledFonts();
    // Removed before the page is built, so that a defaults file left by an earlier run is not
    // there to be read.
    QFile::remove(THighResExport::DefaultsFileName());
    fCities = std::make_unique<TCitiesLayer>(&fZoom);
    fView = std::make_unique<TTerritoryMapView>(&County().fAlignment, &fZoom, &fMaster, fCities.get(), nullptr,
                                                nullptr, nullptr);
    fPage = CountyLetterPage(*fView, Contiguous(), QString());
    fPage->SetFontName("Liberation Sans");
    // The backgrounds are switched off through member pointers, which leaves fewer other pixels
    // that could match a colour the tests look for.
    for (auto set : {&THighResExport::SetShowRoads, &THighResExport::SetShowBoundaries, &THighResExport::SetShowWorld,
                     &THighResExport::SetShowStaticLayers})
      (fPage.get()->*set)(false);
    fPage->Prepare();
  }
  static TGeoBox Contiguous() { return CountyContiguousBox(); }
  // The last argument is half the side: 0.2 gives a box 0.4 degrees wide and high.
  static TGeoBox Around(double lon, double lat, double half) { return Box(lon - half, lat - half, lon + half, lat + half); }
  // Only the layer of the given index shows its accounts.
  TSegmentLayer* OnlySegmentLayer(int index)
  {
    TSegmentLayerList& layers = *fView->SegmentLayer();
    // Sets the flag on every layer, so the visibility left by an earlier call does not matter.
    for (int i = 0; i < layers.Count(); ++i)
      layers.Items(i)->SetVisible(i == index);
    return layers.Items(index);
  }
  // The page of fBox (the layout is the same at every drawing).
  TGeoBox fBox = Contiguous();
  void Layout(const TGeoBox& box)
  {
    // Kept for Draw, which sets the same view again; positions computed after Layout therefore
    // still hold on the drawn page.
    fBox = box;
    fPage->SetView(fBox);
    // Lays the page out without drawing the preview, so that PixelsPerDegree, the origin and
    // GeoToPaper can be used to place things before the first Draw.
    fPage->CreatePageBitmap(fBox, false);
  }
  const QImage& Draw()
  {
    fPage->SetView(fBox);
    fPage->DrawPreview();
    return fPage->Preview();
  }
  // The page as a PDF rasterized by pdftoppm against the bitmap.
  double PdfAgreesWithPng(const QString& name)
  {
    const QImage png = Draw().convertToFormat(QImage::Format_RGB32);
    fPage->SetView(fBox);
    // The name serves both the PDF and the rasterized output, so each call within a test needs its
    // own.
    const QString pdf = fDir.filePath(name + ".pdf");
    fPage->DrawView(pdf);
    return PdfAgreement(pdf, 300, png, fDir.filePath(name));
  }
};

// The run of pixels of a colour through p along the row.
int RunWidth(const QImage& image, QPoint p, QColor color)
{
  // A start pixel of another colour gives 0, which tests use to show that no symbol was drawn. The
  // point itself must lie inside the image.
  if (QColor(image.pixel(p)) != color)
    return 0;
  int left = p.x(), right = p.x();
  while (left > 0 && QColor(image.pixel(left - 1, p.y())) == color)
    --left;
  while (right + 1 < image.width() && QColor(image.pixel(right + 1, p.y())) == color)
    ++right;
  // Both ends are inclusive: a run from 10 to 21 is 12 pixels wide.
  return right - left + 1;
}

TEST_F(PageSymbols, AccountSymbolsGrowWithScaleAndMagnification)
{
  int fullest = 0;
  // The strict comparison keeps the first of equally full segments. The index is used again below
  // for the label layers, which stand in the same order as the segment layers.
  for (int i = 0; i < fView->SegmentLayer()->Count(); ++i)
    if (fView->SegmentLayer()->Items(i)->Segment()->Count() > fView->SegmentLayer()->Items(fullest)->Segment()->Count())
      fullest = i;
  TSegmentLayer* layer = OnlySegmentLayer(fullest);
  TSegment& segment = *layer->Segment();
  ASSERT_NE(segment.FirstAccount(), nullptr);
  // The segment belongs to the shared alignment: put back as it was.
  struct TRestore {
    // The reference must stay the first member: the initialisers below read the segment through
    // it, in declaration order, when restore{segment} is built. The destructor also runs when an
    // ASSERT leaves the test early.
    TSegment& fSegment;
    TSegmentShape fShape = fSegment.Shape();
    std::int32_t fSize = fSegment.ShapeSize(), fAppears = fSegment.AppearsAt(), fMax = fSegment.MaxSizeAt();
    TColor fFill = fSegment.FillColor(), fPen = fSegment.PenColor();
    bool fTransparent = fSegment.Transparent();
    ~TRestore()
    {
      fSegment.SetShape(fShape);
      fSegment.SetShapeSize(fSize);
      fSegment.SetAppearsAt(fAppears);
      fSegment.SetMaxSizeAt(fMax);
      fSegment.SetFillColor(fFill);
      fSegment.SetPenColor(fPen);
      fSegment.SetTransparent(fTransparent);
    }
  } restore{segment};
  const TAccount& account = *segment.FirstAccount();
  fPage->SetShowAccounts(true);
  layer->SetAccountRender(arSegment);
  segment.SetShape(ssRectangle);
  segment.SetShapeSize(12);
  segment.SetFillColor(kMagenta);
  // With the outline in the fill colour, RunWidth measures the symbol including its outline.
  segment.SetPenColor(kMagenta);
  segment.SetTransparent(false);
  segment.SetAppearsAt(0);
  Layout(Around(account.Longitude(), account.Latitude(), 0.01)); // the layout gives PPD
  // Must follow Layout, since the threshold is the page's own scale rounded to a whole number; the
  // widths below hold for a page drawn exactly at that threshold.
  segment.SetMaxSizeAt(std::int32_t(std::nearbyint(fPage->PixelsPerDegree())));
  const struct {
    double fMagnification;
    int fWidth;
  } cases[] = {{0, 12}, {1, 38}};
  for (const auto& c : cases) {
    fPage->Magnification().SetAccounts(c.fMagnification);
    const QImage& page = Draw();
    const QPoint at = fPage->GeoToPaper(account.Longitude(), account.Latitude());
    EXPECT_EQ(RunWidth(page, at, ToQ(kMagenta)), c.fWidth) << "magnification " << c.fMagnification;
  }
  EXPECT_GE(PdfAgreesWithPng("accounts"), 0.995);
  // Coloured by territory, or (left open) in the segment's fill colour.
  const QPoint at = fPage->GeoToPaper(account.Longitude(), account.Latitude());
  // An account without a territory takes the view's colour for unassigned ones, so both cases are
  // covered whichever account comes first.
  const TColor territoryFill = account.Territory() ? account.Territory()->Color() : fView->UnassignedColor();
  layer->SetAccountRender(arTerritory);
  EXPECT_EQ(Pixel(Draw(), at), ToQ(territoryFill));
  EXPECT_GE(PdfAgreesWithPng("territory-accounts"), 0.995);
  layer->SetAccountRender(arOther);
  EXPECT_EQ(Pixel(Draw(), at), ToQ(kMagenta));
  layer->SetAccountRender(arSegment);
  // The account's label starts half a symbol below its point.
  TSegmentLabelLayer& labels = *fView->SegmentLabelLayer()->Items(fullest);
  labels.ClearElements();
  // Pure green occurs in none of the symbol colours set here, so the green pixels counted below
  // can be taken as label text.
  labels.Add(std::make_unique<TSegmentLabelElement>(altID, nullptr))->SetColor(RGBColor(0, 255, 0));
  labels.SetVisible(true);
  labels.SetShowLabelsAt(0);
  fPage->SetShowAccountLabels(true);
  fPage->Magnification().SetAccounts(0);
  const QImage& labelled = Draw();
  // If no green is found, top stays at the page height and the position check would pass by
  // itself; the count check is there to catch that.
  int top = labelled.height(), count = 0;
  for (int y = at.y() - 100; y < at.y() + 200; ++y)
    for (int x = at.x() - 300; x < at.x() + 300; ++x)
      if (Pixel(labelled, QPoint(x, y)) == QColor(0, 255, 0)) {
        top = std::min(top, y);
        ++count;
      }
  EXPECT_GT(count, 20);
  EXPECT_GE(top, at.y() + 6 / 2) << "half the 12-pixel symbol below";
  fPage->SetShowAccountLabels(false);
  // Equal thresholds: the full size, no division by zero.
  segment.SetMaxSizeAt(0);
  fPage->Magnification().SetAccounts(0);
  // The shape size is still 12, yet the expected width is 24 and not the 12 measured above with
  // the threshold at the page's scale: the width depends on the thresholds as well as on the shape
  // size.
  EXPECT_EQ(RunWidth(Draw(), fPage->GeoToPaper(account.Longitude(), account.Latitude()), ToQ(kMagenta)), 24);
  // Shapes without a page symbol draw none.
  segment.SetShape(ssCross);
  EXPECT_EQ(RunWidth(Draw(), fPage->GeoToPaper(account.Longitude(), account.Latitude()), ToQ(kMagenta)), 0);
}

// The legends' boxes by the measured font: the segment legend in the top
// right corner and the centres legend half a line below it.
TEST_F(PageSymbols, LegendBoxesFollowTheFontMetrics)
{
  fPage->SetShowAccounts(true);
  fPage->SetShowLegend(true);
  fPage->SetShowCenters(true);
  fView->SetShowTerritoryCenters(true);
  fView->CentersLayer()->TerritoryCenters().SetVisibleAt(100000); // legend only
  TSegmentLayerList& layers = *fView->SegmentLayer();
  for (int i = 0; i < layers.Count(); ++i)
    layers.Items(i)->SetVisible(true);
  const QImage& page = Draw();
  // The page's font is rebuilt from its own name, size and scale, so the expected boxes follow the
  // installed font instead of fixed numbers.
  const QFont font = PageFont(fPage->FontName(), std::nearbyint(fPage->FontSize() * fPage->Scale(0.5)), 300);
  // QFontMetrics takes a non-const paint device, hence the cast; the image is only measured
  // against, not painted.
  const QFontMetrics metrics(font, const_cast<QImage*>(&page));
  const int h = metrics.height(), half = h / 2, quarter = h / 4, r = half;
  int n = 0;
  // The text for accounts without a segment sets the least width, even when the other names are
  // shorter.
  int w = metrics.horizontalAdvance("No Segment");
  // Segments without accounts get no line in the legend, so they count neither for its height nor
  // for its width.
  for (int i = 0; i < layers.Count(); ++i)
    if (layers.Items(i)->Segment()->Count() > 0) {
      ++n;
      w = std::max(w, metrics.horizontalAdvance(layers.Items(i)->Segment()->Name()));
    }
  ASSERT_GT(n, 1);
  const QRect paper = fPage->PaperView();
  // QRect::right() is the last column inside, so one more gives the exclusive edge.
  const int right = paper.right() + 1;
  const int box = w + 2 * r + 3 * half, left = right - box - half, top = paper.top() + half;
  // With h = 40 and two entries the box is 2 * 40 + 3 * 10 = 110 pixels high. A widest text of 200
  // pixels makes it 200 + 40 + 60 = 300 wide, ending 20 pixels short of the right edge.
  const int bottom = top + n * h + (n + 1) * quarter;
  const QColor grey(128, 128, 128);
  EXPECT_EQ(Pixel(page, QPoint(left, top + 1)), grey);
  EXPECT_EQ(Pixel(page, QPoint(left + box - 1, top + 1)), grey);
  EXPECT_EQ(Pixel(page, QPoint(left + 1, bottom - 1)), grey);
  // The bottom is exclusive: the border's last row is bottom - 1, and this row is already outside
  // the box.
  EXPECT_NE(Pixel(page, QPoint(left + 1, bottom)), grey);
  EXPECT_EQ(Pixel(page, QPoint(left + 1, top + 1)), QColor(Qt::white));
  // The centres legend: one entry, two half lines plus the segment legend
  // down.
  const QString text = fView->CentersLayer()->TerritoryCenters().LegendText();
  const int cbox = metrics.horizontalAdvance(text) + 2 * r + 3 * half, cleft = right - cbox - half;
  // In the same example the second box starts 2 * 20 + 110 = 150 pixels below the top: the margin,
  // the first box and a gap of half a line.
  const int ctop = paper.top() + 2 * half + (bottom - top);
  EXPECT_EQ(Pixel(page, QPoint(cleft, ctop + 1)), grey);
  EXPECT_EQ(Pixel(page, QPoint(cleft + 1, ctop + h + 2 * quarter - 1)), grey);
  EXPECT_NE(Pixel(page, QPoint(cleft + 1, ctop - 1)), grey);
  EXPECT_GE(PdfAgreesWithPng("legends"), 0.995);

  // One segment layer: no segment legend, the centres legend two half
  // lines down.
  while (layers.Count() > 1)
    layers.Delete(layers.Count() - 1);
  // The layers belong to this test's own view. With h = 40 the centres legend now starts 40 pixels
  // down, so the gap after the segment legend remains although its box is gone.
  const QImage& single = Draw();
  EXPECT_EQ(Pixel(single, QPoint(cleft, paper.top() + 2 * half + 1)), grey);
  EXPECT_NE(Pixel(single, QPoint(left, top + 1)), grey);
}

TEST_F(PageSymbols, ASetStopFlagEndsTheDrawing)
{
  // The page keeps the address and not the value: clearing the flag is enough to let the same page
  // draw again after the exception.
  std::atomic<bool> stop{true};
  fPage->SetStopFlag(&stop);
  EXPECT_THROW(fPage->DrawPreview(), ERenderStopped);
  stop = false;
  EXPECT_NO_THROW(fPage->DrawPreview());
  // Copies do not share the flag.
  stop = true;
  EXPECT_NO_THROW(THighResExport::Copy(*fPage)->DrawPreview());
  // The flag is a local variable and the page a fixture member that outlives it, so the pointer is
  // taken back before the test ends.
  fPage->SetStopFlag(nullptr);
}

TEST_F(PageSymbols, PeopleFollowTheirAreasVisibilityAndHomes)
{
  TRepLayer& layer = *fView->RepLayer();
  layer.SetVisible(true);
  layer.SetShowRepsAt(0);
  layer.SetTerritoryColor(false);
  layer.SetDefaultIconColor(kMagenta);
  layer.SetNamesVisible(false);
  fPage->SetShowPeople(true);
  fPage->Magnification().SetPeople(1);
  // Lays the page out around the person and counts exact colour matches near the point. The window
  // reaches 300 pixels up but only 50 down, and is clamped to the page.
  auto count = [&](const TSalesRep& rep, QColor color) {
    Layout(Around(rep.Longitude(), rep.Latitude(), 0.2));
    const QImage& page = Draw();
    const QPoint at = fPage->GeoToPaper(rep.Longitude(), rep.Latitude());
    int n = 0;
    for (int y = std::max(0, at.y() - 300); y < std::min(page.height(), at.y() + 50); ++y)
      for (int x = std::max(0, at.x() - 150); x < std::min(page.width(), at.x() + 150); ++x)
        n += QColor(page.pixel(x, y)) == color;
    return n;
  };
  TSalesRep* rep = nullptr;
  TSalesRep* outside = nullptr;
  for (TSalesRep* r : County().fAlignment.Rep().List()) {
    // The role set must be exactly the one role; somebody holding a second role is passed over.
    if (!rep && r->Roles() == TRepRoles{rrRep} && r->Territory())
      rep = r;
    if (!outside && r->District() && !r->LivesInDistrict())
      outside = r;
  }
  ASSERT_TRUE(rep && outside);
  EXPECT_GT(count(*rep, ToQ(kMagenta)), 50);
  rep->Territory()->SetVisible(false);
  EXPECT_EQ(count(*rep, ToQ(kMagenta)), 0) << "a hidden territory hides its person";
  // The territory belongs to the shared alignment. The checks in between are EXPECTs, which do not
  // return, so this line is reached even when one fails.
  rep->Territory()->SetVisible(true);
  // A manager living outside the district: outlined in pure red only with
  // the out-of-territory flag.
  const TRepRoles saved = outside->Roles();
  outside->SetRoles(TRepRoles{rrFirstLineManager});
  layer.SetShowOutOfTerritory(true);
  EXPECT_GT(count(*outside, QColor(255, 0, 0)), 20);
  layer.SetShowOutOfTerritory(false);
  EXPECT_EQ(count(*outside, QColor(255, 0, 0)), 0);
  outside->SetRoles(saved);
}

TEST_F(PageSymbols, LabelLinesLeavingThePaperViewAreDropped)
{
  QImage image(400, 300, QImage::Format_RGB32);
  // As QRect::right() is inclusive, columns 50 to 349 and rows 50 to 249 are inside.
  const QRect paper(50, 50, 300, 200); // right 350 and bottom 250 exclusive
  TGeoLabel label;
  label.SetFontName("Liberation Sans");
  label.SetFontSize(12);
  const TColor colors[] = {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)};
  for (TColor c : colors)
    label.Lines().push_back(std::make_unique<TLabelLine>("MMMM", c));
  label.SetStrokeColor(clBlack);
  const QFontMetrics metrics(PageFont("Liberation Sans", 12, 96), &image);
  const int h = metrics.height();
  // With scale 1 and origin 0 the label's longitude is the pixel column. The latitude is negated
  // because latitudes grow upwards and rows downwards.
  auto draw = [&](int x, int y) {
    image.fill(Qt::white);
    QPainter painter(&image);
    label.SetLongitude(x);
    label.SetLatitude(-y);
    label.DrawLabels(painter, paper, 1, 0, 0, 0);
  };
  auto has = [&](TColor c) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)) == ToQ(c))
          return true;
    return false;
  };
  // The block is centred: its third line ends at y + 3h - 3h/2; placed so
  // that only the third line's box crosses the bottom.
  const int y = 250 - (3 * h - (3 * h) / 2) + 1;
  draw(200, y);
  EXPECT_TRUE(has(colors[0]));
  EXPECT_TRUE(has(colors[1]));
  EXPECT_FALSE(has(colors[2]));
  // The same label in the middle of the paper shows its third line, so its absence above comes
  // from the position.
  draw(200, 150);
  EXPECT_TRUE(has(colors[2]));
  // An anchor just outside the paper view draws nothing.
  draw(350, 150);
  EXPECT_FALSE(has(colors[0]));
  // This anchor is inside by one column, but the line is centred on it and half of its width would
  // lie beyond the edge.
  draw(349, 150);
  EXPECT_FALSE(has(colors[0])) << "the line's box crosses the right edge";
  draw(49, 150);
  EXPECT_FALSE(has(colors[0]));
}

TEST_F(PageSymbols, LabelPixelsAreTheTextDrawnWithItsHalo)
{
  // A label's lines are its text drawn at the eight one-pixel shifts in the
  // halo colour, then once in its own colour.
  const int dpi = 300;
  // QImage holds its resolution in dots per metre: 300 / 0.0254 is 11811.02, rounded to 11811.
  // Both images need the same value, or the text would be measured differently.
  const int dpm = int(std::lrint(dpi / 0.0254));
  auto page = [&] {
    QImage image(900, 500, QImage::Format_RGB32);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // The background is not white, so that the white line can be told from the page.
    image.fill(QColor(240, 230, 200));
    return image;
  };
  const QRect paper(10, 10, 880, 480);
  for (const char* family : {"Liberation Sans", "Oswald"}) {
    TGeoLabel label;
    label.SetFontName(family);
    label.SetFontSize(11);
    label.SetStrokeColor(RGBColor(30, 40, 50));
    // The lines mix plain text, accents, Japanese and a line that joins right-to-left and
    // left-to-right text, so shaping and direction are compared as well.
    const QString texts[] = {"Territory 1234", QString::fromUtf8("Zürich–Nord (ÅÉ) fi"), "1,234 Accounts",
                             QString::fromUtf8("東京 56.7%"), QString::fromUtf8("שלום abc")};
    const TColor colors[] = {RGBColor(200, 0, 0), clWhite, RGBColor(0, 90, 0), RGBColor(0, 0, 160),
                             RGBColor(120, 0, 120)};
    for (int i = 0; i < 5; ++i)
      label.Lines().push_back(std::make_unique<TLabelLine>(texts[i], colors[i]));
    QImage drawn = page();
    {
      // The inner scope ends the painter before the image is compared.
      QPainter painter(&drawn);
      for (int k = 0; k < 3; ++k) {
        label.SetLongitude(300 + 150 * k);
        label.SetLatitude(-(200 + 40 * k));
        label.DrawLabels(painter, paper, 1, 0, 0, 0);
      }
    }
    QImage expected = page();
    {
      QPainter painter(&expected);
      const QFont font = PageFont(family, 11, dpi);
      painter.setFont(font);
      const QFontMetrics metrics(font, &expected);
      const int h = metrics.height();
      for (int k = 0; k < 3; ++k) {
        const int x = 300 + 150 * k;
        // Multiply before halving: with h = 51 the offset is 255 / 2 = 127, whereas 5 * (51 / 2)
        // would give 125 and shift the whole block.
        const int y = 200 + 40 * k - 5 * h / 2;
        for (int i = 0; i < 5; ++i) {
          const int w = metrics.horizontalAdvance(texts[i]);
          // drawText takes the baseline, so the ascent is added to the line's top.
          const int baseline = y + i * h + metrics.ascent();
          // White text gets a black halo in place of the label's stroke colour; the second line
          // covers this case.
          painter.setPen(LayerColor(colors[i] == clWhite ? clBlack : RGBColor(30, 40, 50)));
          // The loops also pass the unshifted position, so the halo colour lies under the text too
          // and its smoothed edges blend with the halo, not with the page.
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              painter.drawText(x - w / 2 + dx, baseline + dy, texts[i]);
          painter.setPen(LayerColor(colors[i]));
          painter.drawText(x - w / 2, baseline, texts[i]);
        }
      }
    }
    // Guards the comparison below: two untouched pages would be equal as well.
    EXPECT_NE(drawn, page()) << family;
    EXPECT_EQ(drawn, expected) << family;
  }
}

TEST_F(PageSymbols, EntityColouredLabelsHaveABlackHalo)
{
  TTerritory* territory = County().fStates.begin()->second;
  ASSERT_TRUE(territory->Shape());
  // Centres on the part of the shape that carries the label, which matters for a territory made of
  // several parts.
  const TGeoPoint c = territory->Shape()->Part(territory->LabelInPart()).Center();
  Layout(Around(c.Longitude(), c.Latitude(), 0.5));
  fPage->SetShowLabels(true);
  TTerritoryLabelLayer& layer = *fView->TerritoryLabelLayer();
  layer.SetVisible(true);
  layer.SetShowLabelsAt(0);
  layer.SetMaxLabelAt(0); // equal thresholds: the full size
  layer.SetMaxSizeOfLabel(20);
  ASSERT_GE(layer.Count(), 1);
  // Grey items add neither pure black nor pure white, so the counts below reflect the halo and not
  // the text.
  for (int i = 0; i < layer.Count(); ++i)
    layer.Items(i)->SetColor(0x808080);
  auto count = [&](QColor color) {
    const QImage& page = Draw();
    const QPoint at = fPage->GeoToPaper(c.Longitude(), c.Latitude());
    int n = 0;
    for (int y = at.y() - 200; y < at.y() + 200; ++y)
      for (int x = at.x() - 400; x < at.x() + 400; ++x)
        n += QColor(page.pixel(x, y)) == color;
    return n;
  };
  layer.SetTerritoryColor(true);
  EXPECT_GT(count(Qt::black), 100);
  EXPECT_GE(PdfAgreesWithPng("labels"), 0.995);
  layer.SetTerritoryColor(false);
  // A few stray black pixels are tolerated, whereas the halo in the first case must give more than
  // 100.
  EXPECT_LT(count(Qt::black), 10);
  EXPECT_GT(count(Qt::white), 100);
}

TEST_F(PageSymbols, TownsAreDrawnOnlyWhenTheirBoxStaysOnThePaper)
{
  TCityList& list = fCities->CityList();
  list.Clear();
  fPage->SetShowCities(true);
  fPage->Magnification().SetCities(0);
  Layout(Contiguous());
  const double ppd = fPage->PixelsPerDegree();
  const QRect paper = fPage->PaperView();
  const int right = paper.right() + 1;
  auto town = [&](int x, int y) {
    auto t = std::make_unique<TCity>();
    t->Name = "E"; // clear of the marker
    // Half the box's extent, set by hand so that the box does not depend on a font: it reaches 20
    // pixels to either side of the town.
    t->Width2 = 20;
    t->Height2 = 8;
    t->AppearsAt = 0;
    // Inverts the page's mapping so that the town falls on pixel (x, y); the origin and scale are
    // valid because Layout ran before.
    t->Longitude = fPage->OriginLongitude() + x / ppd;
    t->Latitude = fPage->OriginLatitude() - y / ppd;
    list.Add(std::move(t));
  };
  const int y1 = paper.center().y(), y2 = y1 + 200;
  town(right - 20, y1); // box right edge on the paper view's edge
  town(right - 19, y2); // one pixel over
  const QImage& page = Draw();
  // The marker sits on the town's own point, which is on the paper in both cases; the second is
  // missing because its box ends at right + 1.
  EXPECT_EQ(Pixel(page, QPoint(right - 20, y1)), QColor(Qt::black));
  EXPECT_NE(Pixel(page, QPoint(right - 19, y2)), QColor(Qt::black));
  EXPECT_GE(PdfAgreesWithPng("towns"), 0.995);
}

// The page with every symbol step on, as a PDF rasterized by pdftoppm,
// against the bitmap; the fonts are embedded.
TEST_F(PageSymbols, PdfWithSymbolsEqualsThePng)
{
  LoadTowns(fCities->CityList());
  fCities->CityList().SetFont("Oswald", 10);
  fPage->SetShowAccounts(true);
  fPage->SetShowCities(true);
  fPage->SetShowPeople(true);
  fPage->SetShowCenters(true);
  fPage->SetShowLabels(true);
  fPage->SetShowLegend(true);
  fPage->SetTitle("Symbols");
  fView->SetShowTerritoryCenters(true);
  fView->TerritoryLabelLayer()->SetVisible(true);
  fView->TerritoryLabelLayer()->SetShowLabelsAt(0);
  TRepLayer& reps = *fView->RepLayer();
  reps.SetVisible(true);
  reps.SetShowRepsAt(0);
  reps.SetShowNamesAt(0);
  // Equal smallest and largest sizes make icons and names independent of the page's scale.
  reps.SetMinSizeOfReps(16);
  reps.SetMaxSizeOfReps(16);
  reps.SetMinFontSize(8);
  reps.SetMaxFontSize(8);
  // Square symbols: a PDF reader draws curved one-pixel outlines two pixels
  // wide where they leave the pixel grid.
  std::vector<std::pair<std::int32_t, TSegmentShape>> saved;
  for (int i = 0; i < fView->SegmentLayer()->Count(); ++i) {
    TSegment* segment = fView->SegmentLayer()->Items(i)->Segment();
    // Saved by layer position and put back by the same position at the end, so the layers must not
    // be added, removed or reordered in between.
    saved.push_back({segment->AppearsAt(), segment->Shape()});
    segment->SetAppearsAt(0);
    segment->SetShape(ssRectangle);
  }
  // A person of the middle state.
  const TTerritory* middle = std::next(County().fStates.begin(), int(County().fStates.size()) / 2)->second;
  Layout(Contiguous());
  static TSalesRep* person = nullptr; // once per process: the alignment is shared
  if (!person) {
    // The list takes ownership and hands back a pointer that stays in the static variable, so a
    // repeated run finds the person already there.
    person = County().fAlignment.Rep().Add(std::make_unique<TSalesRep>("Middle", *middle->Zipcodes().begin()));
    person->SetTerritory(const_cast<TTerritory*>(middle));
  }
  // The areas alone agree on 99.6 % of the pixels (the reader widens their
  // one-pixel outlines along the coasts); the large centre stars' slanted
  // one-pixel outlines and the text edges take about 0.2 % more.
  EXPECT_GE(PdfAgreesWithPng("symbols"), 0.994);
  // The file that the comparison just above wrote under this name, so the two calls must stay in
  // this order.
  const QString pdf = fDir.filePath("symbols.pdf");
  const QString fonts = RunTool("pdffonts", {pdf});
  for (const char* family : {"LiberationSans", "Oswald", "Ionicons"})
    EXPECT_TRUE(fonts.contains(family)) << family << "\n" << fonts.toStdString();
  // The first two lines that pdffonts prints are the column titles and a rule; the fonts follow.
  for (const QString& line : fonts.split('\n').mid(2))
    if (!line.trimmed().isEmpty()) {
      EXPECT_TRUE(line.contains(" yes ")) << "not embedded: " << line.toStdString();
    }
  for (int i = 0; i < fView->SegmentLayer()->Count(); ++i) {
    fView->SegmentLayer()->Items(i)->Segment()->SetAppearsAt(saved[std::size_t(i)].first);
    fView->SegmentLayer()->Items(i)->Segment()->SetShape(saved[std::size_t(i)].second);
  }
}

} // namespace
