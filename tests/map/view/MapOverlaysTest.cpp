/*
 * Checks the overlays drawn on top of a map by painting them on a picture of one plain colour and
 * looking at the pixels. Places given in degrees are turned into pixels by the model's zoom, a
 * drawing function is called, and single pixels are read or counted in an area. No overlay uses
 * the background colour, so a pixel that differs from it was drawn. The distance, font size and
 * selection sum functions need no picture and are compared with worked numbers.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "SelectionFixture.h"
#include "geometry/GeoPart.h"
#include "map/view/MapOverlays.h"

namespace {

constexpr QRgb kBackground = 0xFF3070B0;  // an opaque colour no overlay draws

// The fill is needed because a new QImage of a given size has undefined contents, and the pixel
// counts rely on a known start.
QImage Picture(int w = 600, int h = 600)
{
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(kBackground);
  return image;
}

QRgb Rgb(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

// The background blended with the overlay grey at alpha 80, channel by channel.
int Blended(int background) { return int(std::lrint(128 * 80 / 255.0 + background * (255 - 80) / 255.0)); }

// Worked through Blended, the background channels 48, 112 and 176 become 73, 117 and 161. A
// difference of 2 per channel is accepted, since painting may round in several steps.
bool IsBlended(QRgb p)
{
  return std::abs(qRed(p) - Blended(qRed(kBackground))) <= 2 && std::abs(qGreen(p) - Blended(qGreen(kBackground))) <= 2 &&
         std::abs(qBlue(p) - Blended(qBlue(kBackground))) <= 2;
}

// The area is cut to the picture, so an area over the edge does not read outside it. QRect's right
// and bottom are the last pixels inside, hence the <= in both loops. Alpha is forced to opaque on
// both sides, so colour alone decides.
int CountPixels(const QImage& image, const QRect& area, QRgb colour)
{
  int n = 0;
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
      if ((image.pixel(x, y) | 0xFF000000) == (colour | 0xFF000000))
        ++n;
  return n;
}

// The area must lie inside the picture: CountPixels leaves out what is beyond the edge, while
// width * height includes it, so those pixels would count as changed.
int CountChanged(const QImage& image, const QRect& area) { return area.width() * area.height() - CountPixels(image, area, kBackground); }

struct MapOverlaysTest : ::testing::Test {
  TSelectionModel fModel;
  // Holds the addresses of the model's zoom and alignment, so it must stay below fModel to be
  // built after it and destroyed before it.
  TMapSelection fSelection{&fModel.fZoom, &fModel.fAlignment};
  QFont fFont = OverlayFont(QStringLiteral("Oswald"), 14);
  std::vector<QPoint> fBuffer;
};

TEST_F(MapOverlaysTest, SelectedShapeOutlineWithWhiteHalo)
{
  fSelection.SelectedShape().MergeShape(*fModel.Cell(2, 2)->Shape());
  QImage image = Picture();
  DrawSelectedShape(image, fSelection.SelectedShape(), fModel.fZoom, fSelection.Color(), fBuffer);
  // Cell (2, 2): pixels 200..300 both ways; its west edge at x = 200.
  // Cell (2, 2): pixels 200..300 across, 300..400 down; its west edge at x = 200.
  const QPoint edge = fModel.Pixel(-78, 37.5);
  ASSERT_EQ(edge, QPoint(200, 350));
  // The strip covers x = 198..202 over 20 rows. More than 20 red pixels means that the line is
  // wider than one pixel on average; the next check finds the white halo in a strip two pixels
  // wider on both sides.
  EXPECT_GT(CountPixels(image, QRect(198, 340, 5, 20), Rgb(kSelectionRed)), 20);
  EXPECT_GT(CountPixels(image, QRect(196, 340, 9, 20), qRgb(255, 255, 255)), 10);
  // The inside and the outside away from the edge stay as they were.
  EXPECT_EQ(image.pixel(250, 350), kBackground);
  EXPECT_EQ(image.pixel(100, 350), kBackground);
  // The buffer is the caller's and is left filled after the call. A square cell gives at least
  // five points, the four corners and the closing one.
  EXPECT_GE(fBuffer.size(), 5u);
}

TEST_F(MapOverlaysTest, LongOutlinesLookAsTheirStrokesDo)
{
  // Wavy rings of many points: inside the picture, across its edges, and one
  // overlapping another; drawn on the picture and through a clipped painter
  // (which strokes every ring) they give the same pixels.
  TGeoShape shape;
  // Places points on a wavy circle given in pixels and converts them back to degrees, so the rings
  // can be planned in picture coordinates. With i % n the last point repeats the first exactly and
  // the ring is closed.
  const auto ring = [&](double cx, double cy, double r, int n, double wave) {
    auto part = std::make_unique<TGeoPart>();
    for (int i = 0; i <= n; ++i) {
      const double a = 2 * M_PI * (i % n) / n;
      const double rr = r * (1 + wave * std::sin(9 * a) + 0.03 * std::sin(31 * a));
      part->AddPoint(fModel.fZoom.CalcLongitude(int(std::lrint(cx + rr * std::cos(a)))),
                     fModel.fZoom.CalcLatitude(int(std::lrint(cy + rr * std::sin(a)))));
    }
    shape.Add(std::move(part));
  };
  // The waves add at most 0.1 + 0.03 of the radius, so this ring reaches 200 * 1.13 = 226 pixels
  // from its centre and stays within 74..526.
  ring(300, 300, 200, 600, 0.1);
  ring(20, 500, 150, 400, 0.2);   // over the west and south edges
  ring(420, 250, 120, 300, 0.05); // overlapping the first
  ring(100, 100, 30, 40, 0.1);    // few points
  ASSERT_EQ(shape.Count(), 4);
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
    QImage plain = Picture().convertToFormat(format);
    // Copied before drawing, so both ways of drawing start from the same pixels in the same
    // format.
    QImage stroked = plain.copy();
    DrawSelectedShape(plain, shape, fModel.fZoom, kSelectionRed, fBuffer);
    {
      // The inner block ends the painter before the picture is read. The clip covers the whole
      // picture and so cuts nothing off; it is there to make this a clipped painter.
      QPainter painter(&stroked);
      painter.setClipRect(stroked.rect());
      DrawSelectedShape(painter, shape, fModel.fZoom, kSelectionRed, fBuffer);
    }
    // These two counts guard the comparison below, because two pictures with nothing drawn on them
    // would also be equal.
    EXPECT_GT(CountPixels(plain, plain.rect(), Rgb(kSelectionRed)), 2000) << format;
    EXPECT_GT(CountPixels(plain, plain.rect(), qRgb(255, 255, 255)), 2000) << format;
    int differ = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        differ += plain.pixel(x, y) != stroked.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0) << format;
  }
}

TEST_F(MapOverlaysTest, TinyRingIsNotOutlined)
{
  TGeoShape shape;
  auto part = std::make_unique<TGeoPart>();
  // A 0.02-degree square: every point within 3 pixels of the first.
  part->AddPoint(-78, 37);
  // The model's zoom has 100 pixels to a degree, so 0.02 degrees is a step of 2 pixels. A ring
  // this small leaves no mark at all, not even a dot.
  part->AddPoint(-78, 37.02);
  part->AddPoint(-77.98, 37.02);
  part->AddPoint(-77.98, 37);
  part->AddPoint(-78, 37);
  shape.Add(std::move(part));
  ASSERT_EQ(shape.Count(), 1);
  QImage image = Picture();
  DrawSelectedShape(image, shape, fModel.fZoom, kSelectionRed, fBuffer);
  EXPECT_EQ(CountChanged(image, image.rect()), 0);
}

TEST_F(MapOverlaysTest, SelectedPointZipFrames)
{
  TZipcode* point = fModel.AddPoint("pt", -77.5, 37.5);
  fSelection.SelectedZips().Add(point);
  fSelection.SelectedZips().Add(fModel.Cell(0, 0));  // not a point: no frame
  const QPoint p = fModel.Pixel(-77.5, 37.5);

  QImage below = Picture();
  // The limit 101 lies just above the current zoom and suppresses the frames, while 100 further
  // down lets them appear, so the limit itself is included. The second case has a passing limit
  // but size 0, which draws nothing either.
  DrawSelectedPointZips(below, fSelection.SelectedZips(), fModel.fZoom, kSelectionRed, 101, 4);
  EXPECT_EQ(CountChanged(below, below.rect()), 0);
  QImage none = Picture();
  DrawSelectedPointZips(none, fSelection.SelectedZips(), fModel.fZoom, kSelectionRed, 100, 0);
  EXPECT_EQ(CountChanged(none, none.rect()), 0);

  QImage image = Picture();
  DrawSelectedPointZips(image, fSelection.SelectedZips(), fModel.fZoom, kSelectionRed, 100, 4);
  // The frame (x - 4, y - 4)..(x + 3, y + 3) in the colour, white around it,
  // the centre untouched.
  EXPECT_EQ(image.pixel(p.x() - 4, p.y()), Rgb(kSelectionRed));
  EXPECT_EQ(image.pixel(p.x() + 3, p.y()), Rgb(kSelectionRed));
  EXPECT_EQ(image.pixel(p.x(), p.y() - 4), Rgb(kSelectionRed));
  EXPECT_EQ(image.pixel(p.x() - 5, p.y()), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(p.x() - 3, p.y()), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(p.x(), p.y()), kBackground);
  // Equal counts for the small box and the whole picture mean that nothing was drawn elsewhere,
  // and so that the selected cell, which is not a point, got no frame.
  EXPECT_EQ(CountChanged(image, QRect(p.x() - 10, p.y() - 10, 21, 21)), CountChanged(image, image.rect()));
}

TEST_F(MapOverlaysTest, SelectedAccountsBySegmentShape)
{
  // The symbol's values are, in order, whether the segment is shown, the half-size in pixels, the
  // zoom from which the full shape appears, and the shape. The drawn flag says whether a mark is
  // expected.
  struct Row {
    const char* what;
    TSelectedAccountSymbol symbol;
    bool drawn;
  };
  const Row rows[] = {
      {"rectangle", {true, 5, 50, ssRectangle}, true}, {"circle", {true, 5, 50, ssCircle}, true},
      {"rounded", {true, 5, 50, ssRoundedRectangle}, true}, {"diamond", {true, 5, 50, ssDiamond}, true},
      {"star", {true, 5, 50, ssStar}, true},           {"cross", {true, 5, 50, ssCross}, false},
      {"h", {true, 5, 50, ssH}, false},                 {"triangle", {true, 5, 50, ssUpTriangle}, false},
      {"hidden segment", {false, 5, 50, ssRectangle}, false}, {"size 0", {true, 0, 50, ssRectangle}, false},
  };
  TAccount* account = fModel.AddAccount("a", fModel.Cell(2, 2), "S0");
  const QPoint p = fModel.Pixel(account->Longitude(), account->Latitude());
  for (const Row& row : rows) {
    QImage image = Picture();
    // The symbol list is indexed by segment, and S0 has index 1, so an empty entry has to fill
    // place 0.
    DrawSelectedAccounts(image, {account}, fModel.fZoom, kSelectionRed, true, {{}, row.symbol});
    EXPECT_EQ(image.pixel(p) == Rgb(kSelectionRed), row.drawn) << row.what;
    EXPECT_EQ(CountChanged(image, image.rect()) > 0, row.drawn) << row.what;
    // The box reaches 6 pixels from the centre: half-size 5 plus one for the outline. Equal counts
    // show that the mark does not spread further, and for the undrawn rows both are 0.
    EXPECT_EQ(CountChanged(image, QRect(p.x() - 6, p.y() - 6, 13, 13)), CountChanged(image, image.rect())) << row.what;
  }
  // The white outline of a rectangle of half-size 5.
  QImage outlined = Picture();
  DrawSelectedAccounts(outlined, {account}, fModel.fZoom, kSelectionRed, true, {{}, {true, 5, 50, ssRectangle}});
  EXPECT_EQ(outlined.pixel(p.x() - 5, p.y()), qRgb(255, 255, 255));
  QImage plain = Picture();
  // With the outline switched off, the pixel that was white at x - 5 belongs to the filled shape.
  DrawSelectedAccounts(plain, {account}, fModel.fZoom, kSelectionRed, false, {{}, {true, 5, 50, ssRectangle}});
  EXPECT_EQ(plain.pixel(p.x() - 5, p.y()), Rgb(kSelectionRed));
  // Below AppearsAt: the one pixel.
  QImage dot = Picture();
  // The symbol's limit of 150 is above the current zoom. The account does not vanish as a hidden
  // segment does, but shrinks to a single pixel.
  DrawSelectedAccounts(dot, {account}, fModel.fZoom, kSelectionRed, true, {{}, {true, 5, 150, ssRectangle}});
  EXPECT_EQ(dot.pixel(p), Rgb(kSelectionRed));
  EXPECT_EQ(CountChanged(dot, dot.rect()), 1);
  // A segment without an entry draws nothing.
  TAccount* other = fModel.AddAccount("b", fModel.Cell(1, 1), "S1");
  // S1 has index 2 and the list ends at 1, so the lookup must cope with an index past the end.
  QImage missing = Picture();
  DrawSelectedAccounts(missing, {other}, fModel.fZoom, kSelectionRed, true, {{}, {true, 5, 50, ssRectangle}});
  EXPECT_EQ(CountChanged(missing, missing.rect()), 0);
}

TEST_F(MapOverlaysTest, DistanceLineWithDotsAndCaptions)
{
  const QPoint o(100, 400), c(400, 100);  // the line goes upward
  QImage image = Picture();
  DrawDistance(image, o, c, QStringLiteral("Start"), QStringLiteral("End"), fModel.fZoom, true, fFont);
  // The middle between (100, 400) and (400, 100), far from both dots and captions, so the plain
  // line colour shows.
  EXPECT_EQ(image.pixel(250, 250), Rgb(kSelectionRed));
  EXPECT_EQ(image.pixel(o), Rgb(kDarkRed));
  EXPECT_EQ(image.pixel(c), Rgb(kDarkRed));
  const int h = QFontMetrics(fFont, &image).height();
  // The start caption below O (the line goes up), the end caption above C.
  EXPECT_GT(CountPixels(image, QRect(60, o.y() + h / 2, 80, h), qRgb(0, 0, 0)), 0);
  // The strip above the start point ends at row o.y() - 8, clear of the dot. No black there means
  // that the caption is on the lower side alone; the end point is checked the other way round.
  EXPECT_EQ(CountPixels(image, QRect(60, o.y() - 2 * h, 80, 2 * h - 7), qRgb(0, 0, 0)), 0);
  EXPECT_GT(CountPixels(image, QRect(360, c.y() - 3 * h / 2, 80, h), qRgb(0, 0, 0)), 0);
  EXPECT_EQ(CountPixels(image, QRect(360, c.y() + 7, 80, 2 * h), qRgb(0, 0, 0)), 0);
}

TEST_F(MapOverlaysTest, DistanceText)
{
  // Three degrees of longitude on the parallel of the pixel row.
  const QPoint a(0, 300), b(300, 300);
  // The zoom gives the Mercator value of row 300, while the great-circle formula needs a true
  // latitude, hence the conversion. Columns 0 and 300 are the longitudes -80 and -77.
  const double lat = MercatorToLatitude(fModel.fZoom.CalcLatitude(300));
  EXPECT_NEAR(PixelDistance(fModel.fZoom, a, b, true), GreatCircleDistance(lat, -80, lat, -77, true), 1e-9);
  EXPECT_NEAR(PixelDistance(fModel.fZoom, a, b, false), PixelDistance(fModel.fZoom, a, b, true) * 1.609344, 1e-6);
  // The text is rounded to a whole number with a comma for thousands: 1234.4 gives 1,234, and 0.3
  // gives 0 rather than an empty text or a fraction.
  EXPECT_EQ(DistanceText(1234.4, true), QStringLiteral("1,234 miles"));
  EXPECT_EQ(DistanceText(0.3, false), QStringLiteral("0 km"));
}

TEST_F(MapOverlaysTest, QueryCircleArrowAndDotFromRadiusEleven)
{
  const QPoint o(300, 300);
  QImage small = Picture();
  // The second point is 6 across and 8 down from the centre, so the radius is 10 and the returned
  // box runs from 290 to 310 both ways.
  const TPixelBox box = DrawQueryCircle(small, o, QPoint(306, 308), fModel.fZoom, true, fFont);
  EXPECT_EQ(box.fMinimum, QPoint(290, 290));
  EXPECT_EQ(box.fMaximum, QPoint(310, 310));
  // No centre dot at radius 10: just above the centre the fill shows.
  EXPECT_TRUE(IsBlended(small.pixel(300, 297)));

  QImage large = Picture();
  // One pixel more than before, radius 11, is where the centre dot and the arrow head start to be
  // drawn. The same two pixels are read in both pictures to show the change.
  const TPixelBox box11 = DrawQueryCircle(large, o, QPoint(311, 300), fModel.fZoom, true, fFont);
  EXPECT_EQ(box11.fMaximum, QPoint(311, 311));
  EXPECT_EQ(large.pixel(300, 297), Rgb(kOverlayGrey));
  // The arrow head's upper stroke.
  EXPECT_EQ(large.pixel(305, 297), Rgb(kOverlayGrey));
  EXPECT_FALSE(small.pixel(305, 297) == Rgb(kOverlayGrey));

  // A wide circle: blended inside, untouched outside, grey on the rim.
  QImage wide = Picture();
  DrawQueryCircle(wide, o, QPoint(400, 300), fModel.fZoom, true, fFont);
  // Radius 100, checked straight below the centre and so away from the arrow to the right: 80
  // pixels down is inside, 120 is outside. The rim may fall on row 399 or 400 depending on how the
  // circle is rasterised, so either is accepted.
  EXPECT_TRUE(IsBlended(wide.pixel(300, 380)));
  EXPECT_EQ(wide.pixel(300, 420), kBackground);
  EXPECT_EQ(wide.pixel(300, 400) == Rgb(kOverlayGrey) || wide.pixel(300, 399) == Rgb(kOverlayGrey), true);
}

TEST_F(MapOverlaysTest, LassoFillAndOutline)
{
  QImage image = Picture();
  DrawQueryPolygon(image, QPolygon({QPoint(100, 100), QPoint(500, 100), QPoint(300, 500)}));
  EXPECT_TRUE(IsBlended(image.pixel(300, 200)));
  EXPECT_EQ(image.pixel(50, 50), kBackground);
  EXPECT_EQ(image.pixel(300, 100) == Rgb(kOverlayGrey) || image.pixel(300, 99) == Rgb(kOverlayGrey), true);
  // A one-point lasso draws a degenerate ring without error.
  QImage single = Picture();
  DrawQueryPolygon(single, QPolygon({QPoint(200, 200)}));
  // Nine pixels is a block of 3 by 3, the most that the outline of a single point may cover.
  EXPECT_LE(CountChanged(single, single.rect()), 9);
  QImage empty = Picture();
  DrawQueryPolygon(empty, QPolygon());
  EXPECT_EQ(CountChanged(empty, empty.rect()), 0);
}

TEST_F(MapOverlaysTest, ZoomRectangleBlendsOnlyItsArea)
{
  QImage image = Picture();
  // The drag runs from the lower right to the upper left, so the function has to order the corners
  // itself. The area is x = 200..400 and y = 300..400; the two unchanged pixels lie to its left
  // and below it.
  DrawZoomRectangle(image, QPoint(400, 400), QPoint(200, 300), fModel.fZoom, true, fFont);
  EXPECT_TRUE(IsBlended(image.pixel(300, 350)));
  EXPECT_EQ(image.pixel(150, 350), kBackground);
  EXPECT_EQ(image.pixel(300, 450), kBackground);
  // The width caption above the middle of O's row; the height caption above
  // the middle of O's column.
  const int h = QFontMetrics(fFont, &image).height();
  // The strip is centred on x = 300 and runs from one and a half to half a line height above row
  // 400. The height caption is looked for in the same way around (400, 350).
  EXPECT_GT(CountPixels(image, QRect(250, 400 - 3 * h / 2, 100, h), qRgb(0, 0, 0)), 0);
  EXPECT_GT(CountPixels(image, QRect(350, 350 - 3 * h / 2, 100, h), qRgb(0, 0, 0)), 0);
}

TEST_F(MapOverlaysTest, SummaryShrinksToTheBoxAndStopsBelowEightPoints)
{
  const TSummaryLabel label{QStringLiteral("Oswald"), 0, 0, 24, 24};
  EXPECT_EQ(SummaryLabelSize(label, 100), 24);
  QFont font(QStringLiteral("Oswald"));
  font.setPointSize(24);
  const QString line = QStringLiteral("Zips 1,234");
  QImage image = Picture();
  // The width is taken from a line of as many eights as the text has characters, here ten. Fitting
  // by length rather than by the actual glyphs keeps the size steady when digits change.
  const int w = QFontMetrics(font, &image).horizontalAdvance(QString(line.size(), QLatin1Char('8')));
  // A quarter of the width: 24 * 0.25 = 6, below 8.
  EXPECT_EQ(DrawSelectionSummary(image, {line}, label, 100, w / 4, 500, QPoint(300, 300)), 0);
  EXPECT_EQ(CountChanged(image, image.rect()), 0);
  // Half the width: drawn at 12.
  EXPECT_EQ(DrawSelectionSummary(image, {line}, label, 100, (w + 1) / 2, 500, QPoint(300, 300)), 12);
  EXPECT_GT(CountPixels(image, QRect(200, 250, 200, 100), Rgb(kSelectionRed)), 0);
  // A box too low for two lines shrinks them too.
  QImage low = Picture();
  EXPECT_LT(DrawSelectionSummary(low, {line, line}, label, 100, 1000, 40, QPoint(300, 300)), 24);
  // Wide enough: full size.
  QImage full = Picture();
  EXPECT_EQ(DrawSelectionSummary(full, {line}, label, 100, 1000, 1000, QPoint(300, 300)), 24);
}

TEST_F(MapOverlaysTest, SummaryLabelSizeFollowsTheZoomCurve)
{
  const TSummaryLabel label{QStringLiteral("Oswald"), 100, 300, 8, 24};
  EXPECT_EQ(SummaryLabelSize(label, 100), 8);
  // Between the two zooms the size grows in a straight line: 8 + (24 - 8) * (200 - 100) / (300 -
  // 100) = 16. Past the upper zoom it stays at 24.
  EXPECT_EQ(SummaryLabelSize(label, 200), 16);
  EXPECT_EQ(SummaryLabelSize(label, 300), 24);
  EXPECT_EQ(SummaryLabelSize(label, 1000), 24);
  // Both zooms are equal, so the slope would divide by zero. The larger size applies instead, even
  // at zoom 10, below both.
  const TSummaryLabel flat{QStringLiteral("Oswald"), 300, 300, 8, 24};
  EXPECT_EQ(SummaryLabelSize(flat, 10), 24);
}

TEST_F(MapOverlaysTest, SummarySums)
{
  TTerritory* t1 = fModel.AddTerritory("t1", {fModel.Cell(0, 0), fModel.Cell(0, 1)});
  TTerritory* t2 = fModel.AddTerritory("t2", {fModel.Cell(1, 0)});
  TAccount* a1 = fModel.AddAccount("a1", fModel.Cell(0, 0), "S0", 10, t1);
  // Left out of the selected accounts below, but part of t1. It therefore counts in the territory
  // and district sums and not in the account ones.
  TAccount* a2 = fModel.AddAccount("a2", fModel.Cell(0, 1), "S1", 20, t1);
  TAccount* a3 = fModel.AddAccount("a3", fModel.Cell(1, 0), "S1", 30, t2);
  TDistrict* d = fModel.AddDistrict("d", {t1, t2});

  fSelection.SelectedZips().Add(fModel.Cell(0, 0));  // own value 1
  fSelection.SelectedZips().Add(fModel.Cell(1, 0));  // own value 7
  fSelection.SelectedAccounts() = {a1, a3};
  // A segment of -1 means no filter. S0 and S1 have the indexes 1 and 2, and index 0 matches none
  // of the accounts.
  EXPECT_EQ(SelectedAccountCount(fSelection, -1), 2);
  EXPECT_EQ(SelectedAccountCount(fSelection, 1), 1);  // S0
  EXPECT_EQ(SelectedAccountCount(fSelection, 2), 1);  // S1
  EXPECT_EQ(SelectedAccountCount(fSelection, 0), 0);
  // Own values of the selected zip codes plus those of their accounts: 1 + 7 + 10 + 30 = 48.
  EXPECT_DOUBLE_EQ(SelectedZipData(fSelection, 0), 1 + 7 + 10 + 30);

  fSelection.SelectedTerritories().Add(t1);
  fSelection.SelectedTerritories().Add(t2);
  EXPECT_EQ(SelectedTerritoryAccounts(fSelection, -1), 3);
  EXPECT_EQ(SelectedTerritoryAccounts(fSelection, 2), 2);
  EXPECT_DOUBLE_EQ(SelectedTerritoryData(fSelection, 0), t1->GetData(0) + t2->GetData(0));

  fSelection.SelectedDistricts().Add(d);
  EXPECT_EQ(SelectedDistrictAccounts(fSelection, -1), 3);
  EXPECT_EQ(SelectedDistrictAccounts(fSelection, 1), 1);
  EXPECT_DOUBLE_EQ(SelectedDistrictData(fSelection, 0), d->GetData(0));
  (void)a2;
}

}  // namespace

namespace {

TEST_F(MapOverlaysTest, HighlightsDrawThroughAnOpenPainterAndKeepItsState)
{
  fSelection.SelectedShape().MergeShape(*fModel.Cell(2, 2)->Shape());
  TAccount* account = fModel.AddAccount("a", fModel.Cell(0, 0), "S0");
  fSelection.SelectedAccounts().push_back(account);
  QImage image = Picture();
  {
    QPainter painter(&image);
    // Opacity and pen are set to unusual values so that a drawing function which fails to restore
    // them is noticed by the two checks before the painter closes.
    painter.setOpacity(0.5);
    painter.setPen(QPen(Qt::green, 7));
    DrawSelectedShape(painter, fSelection.SelectedShape(), fModel.fZoom, kSelectionRed, fBuffer);
    DrawSelectedAccounts(painter, fSelection.SelectedAccounts(), fModel.fZoom, kSelectionRed, true,
                         {{}, {true, 5, 50, ssRectangle}});
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.5);
    EXPECT_EQ(painter.pen().width(), 7);
  }
  // Full selection red is expected here and at the account, although the painter was at half
  // opacity. The highlights must thus set their own opacity and not blend with the caller's.
  EXPECT_GT(CountPixels(image, QRect(198, 340, 5, 20), Rgb(kSelectionRed)), 20);
  EXPECT_EQ(image.pixel(fModel.Pixel(account->Longitude(), account->Latitude())), Rgb(kSelectionRed));
}

}  // namespace
