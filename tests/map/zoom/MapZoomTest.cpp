/*
 * Exercises TMapZoom, which maps a window of pixels onto a box of degrees at one scale in pixels
 * per degree (PPD). A fit takes the smaller of the width and height scales, clamps it to the
 * limits, by default 10 and 15000, and spreads the window around the centre of the box. Many tests
 * make such a fit, clear the counters, perform one operation and then compare scale, corners and
 * notifications. Registered listeners and the single OnChange callback are counted separately
 * because operations differ in which of them they raise. Default boxes come from an ini file, with
 * latitudes kept in projected form.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cmath>
#include <stdexcept>

#include "TestSupport.h"
#include "geometry/Projection.h"
#include "map/zoom/MapZoom.h"

namespace {

struct TCounter : IZoomListener {
  int fCount = 0;
  void OnZoomChange() override { ++fCount; }
};

// A zoom with a counting listener and a counted OnChange.
struct TWatchedZoom {
  // Declared before fListener and so destroyed after it. The destructor has to unregister the
  // listener first, or the zoom would be left holding a pointer to a destroyed counter.
  TMapZoom fZoom;
  TCounter fListener;
  int fChanges = 0;
  TWatchedZoom()
  {
    fZoom.AddNotify(&fListener);
    // The lambda captures this, so the object must stay where it was constructed for the count to
    // reach the right fChanges.
    fZoom.SetOnChange([this](TMapZoom&) { ++fChanges; });
  }
  ~TWatchedZoom() { fZoom.DeleteNotify(&fListener); }
  // Takes longitude before latitude, as MakeBox and ExpectCorners do, and swaps the pairs for
  // SetZoom, which wants latitude first. Tests that call SetZoom with plain numbers must use the
  // latitude-first order.
  void Fit(int w, int h, double minLon, double minLat, double maxLon, double maxLat)
  {
    fZoom.SetZoom(w, h, minLat, minLon, maxLat, maxLon);
  }
  // The initial fit raises both signals itself, so tests clear the counts after their setup to
  // measure just the operation that follows.
  void ResetCounts()
  {
    fListener.fCount = 0;
    fChanges = 0;
  }
};

TGeoBox MakeBox(double minLon, double minLat, double maxLon, double maxLat)
{
  TGeoBox box;
  box.Minimum().SetLongitude(minLon);
  box.Minimum().SetLatitude(minLat);
  box.Maximum().SetLongitude(maxLon);
  box.Maximum().SetLatitude(maxLat);
  return box;
}

// Checks the derived Box and Center along with the corners, so an operation that moves the corners
// but leaves either of the others behind fails. The default tolerance absorbs rounding from
// dividing pixels by the scale.
void ExpectCorners(const TMapZoom& z, double minLon, double minLat, double maxLon, double maxLat,
                   double tolerance = 1e-9)
{
  EXPECT_NEAR(z.Minimum().Longitude(), minLon, tolerance);
  EXPECT_NEAR(z.Minimum().Latitude(), minLat, tolerance);
  EXPECT_NEAR(z.Maximum().Longitude(), maxLon, tolerance);
  EXPECT_NEAR(z.Maximum().Latitude(), maxLat, tolerance);
  EXPECT_NEAR(z.Box().Minimum().Longitude(), minLon, tolerance);
  EXPECT_NEAR(z.Box().Maximum().Latitude(), maxLat, tolerance);
  EXPECT_NEAR(z.Center().Longitude(), (minLon + maxLon) / 2, tolerance);
  EXPECT_NEAR(z.Center().Latitude(), (minLat + maxLat) / 2, tolerance);
}

// Writes a UTF-16LE ini file with a byte-order mark.
void WriteUtf16(const QString& path, const QString& text)
{
  QFile file(path);
  // A failed ASSERT leaves just this helper, not the calling test. WriteOnly also truncates, so
  // one path can be rewritten for each table row, and the file is closed on return, before
  // LoadDefault opens it.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
  file.write(encoder.encode(text));
}

// Kept as a literal so that checks of the built-in default box do not depend on the projection
// function they would otherwise share.
const double kStoredLat80 = 139.58661673332; // LatitudeToMercator(80)

} // namespace

TEST(MapZoom, CreatedUnfitted)
{
  TMapZoom z;
  EXPECT_EQ(z.Width(), 0);
  EXPECT_EQ(z.Height(), 0);
  // A scale of 0 marks a zoom that has not been fitted. It lies below the minimum of 10, so no
  // clamped fit can produce it.
  EXPECT_EQ(z.PixelsPerDegree(), 0);
  EXPECT_EQ(z.MinPixelsPerDegree(), 10);
  EXPECT_EQ(z.MaxPixelsPerDegree(), 15000);
  EXPECT_EQ(z.ZoomLevelCount(), 20);
  EXPECT_EQ(z.ZoomLevel(), 0);
  EXPECT_FALSE(z.IsDefaultValid());
}

TEST(MapZoom, Transform)
{
  TMapZoom z;
  z.SetZoom(160, 160, 0.0, 0.0, 10.0, 10.0); // PPD 16, corners (0,0)-(10,10)
  ASSERT_DOUBLE_EQ(z.PixelsPerDegree(), 16);
  // X grows eastwards from the left edge, 0 + 40 / 16 = 2.5, while Y grows downwards from the top
  // edge, 10 - 40 / 16 = 7.5.
  EXPECT_DOUBLE_EQ(z.CalcLongitude(40), 2.5);
  EXPECT_DOUBLE_EQ(z.CalcLatitude(40), 7.5);
  EXPECT_DOUBLE_EQ(z.CalcLatitude(0), 10);
  // The offsets are exact binary fractions, so the products with 16 are exact halves: 0.5 gives 0,
  // 1.5 gives 2 and 2.5 gives 2. Adding 1/64 makes 2.75, which gives 3. Rounding halves upwards
  // would fail the first and third of these.
  struct {
    double offset;
    int pixel;
  } cases[] = {
      {0, 0}, {10, 160}, {2.5, 40}, {-1, -16},
      {0.03125, 0}, // half pixels round to even
      {0.09375, 2},
      {0.15625, 2},
      {0.15625 + 1 / 64.0, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(z.LongitudeToX(c.offset), c.pixel) << c.offset;
    // Measures the same offset down from the top latitude, 10, so both axes must round alike.
    EXPECT_EQ(z.LatitudeToY(10 - c.offset), c.pixel) << c.offset;
  }
  EXPECT_EQ(TMapZoom::DegreesToPixels(0.45, 10), 4);
  // Ties go to even for negative values too: -2.5 becomes -2, just as 4.5 becomes 4 above.
  EXPECT_EQ(TMapZoom::DegreesToPixels(-0.25, 10), -2);
}

TEST(MapZoom, FitTable)
{
  // In the last row the width would allow 500 / 2 = 250 PPD but the height just 300 / 3 = 100, so
  // latitude binds. The window then spans 5 degrees of longitude around -79, from -81.5 to -76.5.
  // The format gains decimals with the scale: one at 10 and 20 PPD, two at 100 and four at 15000.
  struct {
    const char* name;
    int w, h;
    double minLon, minLat, maxLon, maxLat;
    double ppd;
    double eMinLon, eMinLat, eMaxLon, eMaxLat;
    const char* format;
  } cases[] = {
      // 10 x 5 degrees in 100 x 100 pixels: longitude binds, 10 degrees both ways.
      {"wide box", 100, 100, 0, 0, 10, 5, 10, 0, -2.5, 10, 7.5, "###0.0"},
      {"tall box", 200, 100, 0, 0, 10, 5, 20, 0, 0, 10, 5, "###0.0"},
      // needs 1 PPD: clamped to 10, the window shows more than the box
      {"clamped low", 100, 100, 0, 0, 100, 100, 10, 45, 45, 55, 55, "###0.0"},
      // needs 100000 PPD: clamped to 15000
      {"clamped high", 150, 150, 0, 0, 0.001, 0.001, 15000, 0.0005 - 0.005, 0.0005 - 0.005,
       0.0005 + 0.005, 0.0005 + 0.005, "###0.0000"},
      {"hundreds", 500, 300, -80, 30, -78, 33, 100, -81.5, 30, -76.5, 33, "###0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWatchedZoom w;
    w.Fit(c.w, c.h, c.minLon, c.minLat, c.maxLon, c.maxLat);
    EXPECT_NEAR(w.fZoom.PixelsPerDegree(), c.ppd, 1e-9);
    EXPECT_EQ(w.fZoom.Width(), c.w);
    EXPECT_EQ(w.fZoom.Height(), c.h);
    ExpectCorners(w.fZoom, c.eMinLon, c.eMinLat, c.eMaxLon, c.eMaxLat);
    EXPECT_EQ(w.fZoom.LatLongFormat(), QString::fromLatin1(c.format));
    EXPECT_EQ(w.fListener.fCount, 1);
    // A fit may run OnChange more than once, so just a lower bound is checked, whereas listeners
    // must hear of it exactly once.
    EXPECT_GE(w.fChanges, 1);
  }
}

TEST(MapZoom, RefitUnchangedRunsNothing)
{
  TWatchedZoom w;
  w.Fit(100, 100, 0, 0, 10, 10);
  ASSERT_EQ(w.fListener.fCount, 1);
  w.ResetCounts();
  w.Fit(100, 100, 0, 0, 10, 10);
  // The box is compared with a tolerance, so a corner that differs by 1e-9 degrees counts as the
  // same view and nobody is asked to redraw.
  w.Fit(100, 100, 0, 0, 10 + 1e-9, 10);
  EXPECT_EQ(w.fListener.fCount, 0);
  EXPECT_EQ(w.fChanges, 0);
  // The scale stays at min(101 / 10, 100 / 10) = 10, so a comparison of scales alone would miss
  // this change.
  w.Fit(101, 100, 0, 0, 10, 10); // the size counts too
  EXPECT_EQ(w.fListener.fCount, 1);
}

TEST(MapZoom, ZeroAreaGivesUnfittedZoom)
{
  TMapZoom z;
  z.SetZoom(100, 100, 5.0, 0.0, 5.0, 10.0); // no latitude span
  EXPECT_EQ(z.PixelsPerDegree(), 0);
  // Follows a fit that also gave scale 0, so each degenerate input, a flat box or an empty window,
  // is shown to end in the unfitted state.
  z.SetZoom(0, 100, 0.0, 0.0, 10.0, 10.0); // no width
  EXPECT_EQ(z.PixelsPerDegree(), 0);
  EXPECT_EQ(z.ZoomLevel(), 0);
  // unfitted: factor, level and centring zooms, resizes and pans do nothing
  TCounter listener;
  z.AddNotify(&listener);
  z.ZoomAtPoint(5, 5, 2);
  z.ZoomAtPixel(10, 10, 2);
  z.SetZoomLevel(5);
  z.CenterAtLevel(5, 5, 5);
  z.Resize(200, 200);
  z.Pan(10, 10);
  // These operations multiply or divide by the current scale, which is 0 here. They have to return
  // before doing so and before notifying, leaving the corners at zero.
  EXPECT_EQ(listener.fCount, 0);
  EXPECT_EQ(z.PixelsPerDegree(), 0);
  EXPECT_EQ(z.Minimum().Longitude(), 0);
  // The listener was declared after the zoom and is destroyed first, so it is unregistered while
  // both still exist.
  z.DeleteNotify(&listener);
}

TEST(MapZoom, BoxOverloads)
{
  TWatchedZoom w;
  // before the first fit a single point does nothing
  const TGeoBox point = MakeBox(-80, 40, -80, 40);
  ASSERT_TRUE(point.IsPoint());
  // A point has no extent to derive a scale from, so it is treated as centring at a level, and
  // that needs an already fitted zoom.
  w.fZoom.SetZoom(101, 61, point);
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 0);
  EXPECT_EQ(w.fListener.fCount, 0);

  w.fZoom.SetZoom(100, 100, MakeBox(0, 0, 10, 5));
  EXPECT_DOUBLE_EQ(w.fZoom.PixelsPerDegree(), 10);

  // the box at the current size
  w.fZoom.SetZoom(MakeBox(0, 0, 5, 5));
  EXPECT_DOUBLE_EQ(w.fZoom.PixelsPerDegree(), 20);
  EXPECT_EQ(w.fZoom.Width(), 100);

  // a single point: centred at level 19, window size kept, halves in whole pixels
  w.fZoom.Resize(101, 61);
  w.ResetCounts();
  w.fZoom.SetZoom(101, 61, point);
  const double ppd19 = w.fZoom.ZoomLevel2PPD(19);
  EXPECT_NEAR(ppd19, 10406.0689, 1e-3);
  EXPECT_DOUBLE_EQ(w.fZoom.PixelsPerDegree(), ppd19);
  EXPECT_EQ(w.fZoom.ZoomLevel(), 19);
  // The odd sizes expose the integer halves: 101 / 2 is 50 and 61 / 2 is 30. The corners thus lie
  // 50 and 30 pixels from the point, not 50.5 and 30.5.
  ExpectCorners(w.fZoom, -80 - 50 / ppd19, 40 - 30 / ppd19, -80 + 50 / ppd19, 40 + 30 / ppd19);
  EXPECT_EQ(w.fListener.fCount, 1);
}

TEST(MapZoom, PixelRectangle)
{
  TMapZoom z;
  z.SetZoom(100, 100, 0.0, 0.0, 10.0, 10.0); // PPD 10
  // corners in any order: pixel (60, 20) and (20, 40) span lon 2..6, lat 6..8
  z.ZoomToPixelRect(100, 100, 60, 20, 20, 40);
  EXPECT_DOUBLE_EQ(z.PixelsPerDegree(), 25);
  ExpectCorners(z, 2, 5, 6, 9);
}

TEST(MapZoom, Levels)
{
  TMapZoom z;
  // Levels are spaced geometrically between the limits: PPD = min * (max / min)^(level / 20). With
  // 10 and 15000 one level multiplies the scale by about 1.4415, and level 10 is the geometric
  // mean, sqrt(10 * 15000) = 387.298.
  EXPECT_EQ(z.PPD2ZoomLevel(10), 0);
  EXPECT_EQ(z.PPD2ZoomLevel(15000), 20);
  EXPECT_EQ(z.ZoomLevel2PPD(0), 10);
  EXPECT_EQ(z.ZoomLevel2PPD(20), 15000);
  EXPECT_NEAR(z.ZoomLevel2PPD(5), 62.2333, 1e-4);
  EXPECT_NEAR(z.ZoomLevel2PPD(10), 387.2983, 1e-4);
  EXPECT_NEAR(z.ZoomLevel2PPD(15), 2410.2853, 1e-4);
  // a real power: beyond the limits outside 0..20
  EXPECT_NEAR(z.ZoomLevel2PPD(-1), 10 / 1.4414665, 1e-5);
  EXPECT_GT(z.ZoomLevel2PPD(21), 15000);
  for (int level = 0; level <= 20; ++level)
    EXPECT_EQ(z.PPD2ZoomLevel(z.ZoomLevel2PPD(level)), level);
  // nearest level
  EXPECT_EQ(z.PPD2ZoomLevel(z.ZoomLevel2PPD(7) * 1.15), 7);
  EXPECT_EQ(z.PPD2ZoomLevel(z.ZoomLevel2PPD(7) * 1.3), 8);
  // Zero has no logarithm, so it needs its own answer. Level 0 agrees with what an unfitted zoom
  // reports.
  EXPECT_EQ(z.PPD2ZoomLevel(0), 0);

  // the levels follow the limits
  z.SetMinPixelsPerDegree(1);
  z.SetMaxPixelsPerDegree(1e5);
  // The midpoint moves with the limits to sqrt(1 * 100000) = 316.2278, so a level number kept
  // across a limit change stands for a different scale.
  EXPECT_NEAR(z.ZoomLevel2PPD(10), 316.2278, 1e-4);
  EXPECT_EQ(z.PPD2ZoomLevel(1e5), 20);
}

TEST(MapZoom, ZoomByLevel)
{
  TWatchedZoom w;
  w.Fit(200, 100, -10, -5, 10, 5); // PPD 10, centre (0, 0)
  w.ResetCounts();
  // Changes the scale about the centre and keeps the window at 200 pixels, so the visible
  // longitude span shrinks from 20 degrees to about 0.516.
  w.fZoom.SetZoomLevel(10);
  EXPECT_NEAR(w.fZoom.PixelsPerDegree(), 387.2983, 1e-4);
  EXPECT_EQ(w.fZoom.ZoomLevel(), 10);
  EXPECT_NEAR(w.fZoom.Center().Longitude(), 0, 1e-12);
  EXPECT_NEAR(w.fZoom.Center().Latitude(), 0, 1e-12);
  EXPECT_NEAR(w.fZoom.Maximum().Longitude() - w.fZoom.Minimum().Longitude(), 200 / 387.2983346, 1e-6);
  EXPECT_EQ(w.fListener.fCount, 1);

  // centring on a point at a level (clamped to the limits)
  w.fZoom.CenterAtLevel(-78.5, 35.25, 25);
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 15000);
  ExpectCorners(w.fZoom, -78.5 - 100 / 15000.0, 35.25 - 50 / 15000.0, -78.5 + 100 / 15000.0,
                35.25 + 50 / 15000.0);
  EXPECT_EQ(w.fZoom.LatLongFormat(), "###0.0000");

  // a box at the scale of a level, the window taking the box's size
  w.fZoom.ZoomBoxAtLevel(MakeBox(-80, 35, -79.9, 35.05), 20);
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 15000);
  EXPECT_EQ(w.fZoom.Width(), 1500);
  EXPECT_EQ(w.fZoom.Height(), 750);
}

TEST(MapZoom, FactorZoomKeepsAnchorPixel)
{
  // Covers free zooming in and out and both clamps: 10000 * 2 stops at 15000 and 100 * 1e-6 stops
  // at 10. The last row starts at the maximum, so its scale cannot grow, yet one notification is
  // still expected.
  struct {
    double startPPD, factor, endPPD;
  } cases[] = {
      {10000, 2, 15000}, {100, 2, 200}, {100, 0.5, 50}, {100, 1e-6, 10}, {15000, 3, 15000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startPPD * c.factor);
    TWatchedZoom w;
    // Choosing the span as 100 / startPPD makes the initial fit land on the wanted scale without
    // clamping.
    const double span = 100 / c.startPPD;
    w.Fit(100, 100, -78, 35, -78 + span, 35 + span);
    ASSERT_NEAR(w.fZoom.PixelsPerDegree(), c.startPPD, c.startPPD * 1e-9);
    // An anchor away from the centre, at 30 pixels from the left and 20 from the top. Zooming
    // about the centre by mistake would shift it, which an anchor in the middle could not reveal.
    const double lon = -78 + span * 0.3, lat = 35 + span * 0.8;
    const double x = (lon - w.fZoom.Minimum().Longitude()) * w.fZoom.PixelsPerDegree();
    const double y = (w.fZoom.Maximum().Latitude() - lat) * w.fZoom.PixelsPerDegree();
    w.ResetCounts();
    w.fZoom.ZoomAtPoint(lon, lat, c.factor);
    EXPECT_NEAR(w.fZoom.PixelsPerDegree(), c.endPPD, c.endPPD * 1e-9);
    // The pixel position is recomputed from the new corners and the new scale. It must hold for
    // clamped factors as well, so the corners have to be derived from the scale actually reached,
    // not from the requested factor.
    EXPECT_NEAR((lon - w.fZoom.Minimum().Longitude()) * w.fZoom.PixelsPerDegree(), x, 1e-6);
    EXPECT_NEAR((w.fZoom.Maximum().Latitude() - lat) * w.fZoom.PixelsPerDegree(), y, 1e-6);
    // the window keeps its pixel size
    EXPECT_NEAR((w.fZoom.Maximum().Longitude() - w.fZoom.Minimum().Longitude()) * w.fZoom.PixelsPerDegree(),
                100, 1e-6);
    EXPECT_NEAR(w.fZoom.Box().Maximum().Longitude(), w.fZoom.Maximum().Longitude(), 1e-12);
    EXPECT_EQ(w.fListener.fCount, 1);
    EXPECT_EQ(w.fChanges, 1);
  }
}

TEST(MapZoom, FactorZoomAboutPixel)
{
  TMapZoom z;
  z.SetZoom(100, 100, 0.0, 0.0, 10.0, 10.0);
  // Records the position under the pixel, (3, 3), before zooming, because both conversions use the
  // current corners and scale.
  const double lon = z.CalcLongitude(30), lat = z.CalcLatitude(70);
  z.ZoomAtPixel(30, 70, 4);
  EXPECT_DOUBLE_EQ(z.PixelsPerDegree(), 40);
  EXPECT_NEAR(z.CalcLongitude(30), lon, 1e-12);
  EXPECT_NEAR(z.CalcLatitude(70), lat, 1e-12);
}

TEST(MapZoom, BoxAtScale)
{
  TWatchedZoom w;
  const TGeoBox box = MakeBox(-80, 35, -70, 40);
  w.fZoom.ZoomBoxAtPPD(box, 20.5); // works before any fit
  EXPECT_EQ(w.fZoom.Width(), 205);
  EXPECT_EQ(w.fZoom.Height(), 102); // 102.5 halves to even
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 20.5);
  // The corners are those of the box itself, not recomputed from the rounded window: 102 pixels at
  // 20.5 PPD would cover just 4.976 degrees of latitude instead of 5.
  ExpectCorners(w.fZoom, -80, 35, -70, 40);
  EXPECT_EQ(w.fListener.fCount, 1);
  w.ResetCounts();
  // A scale outside the limits is refused, not clamped as with levels, and the earlier view stays
  // without a notification.
  w.fZoom.ZoomBoxAtPPD(box, 9.99);
  w.fZoom.ZoomBoxAtPPD(box, 15001);
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 20.5);
  EXPECT_EQ(w.fListener.fCount, 0);
}

TEST(MapZoom, ResizeKeepsTopLeftAndScale)
{
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    TWatchedZoom w;
    w.Fit(100, 100, 0, 0, 10, 10);
    w.ResetCounts();
    // The outcome is the same with either value of the flag. The top-left corner (0, 10) stays, so
    // the 300 x 50 window at 10 PPD reaches 30 degrees east and 5 degrees south of it.
    w.fZoom.Resize(300, 50, fixed);
    EXPECT_EQ(w.fZoom.Width(), 300);
    EXPECT_EQ(w.fZoom.Height(), 50);
    EXPECT_NEAR(w.fZoom.PixelsPerDegree(), 10, 1e-9);
    ExpectCorners(w.fZoom, 0, 5, 30, 10);
    EXPECT_EQ(w.fListener.fCount, 1);
    EXPECT_GE(w.fChanges, 1);
    w.ResetCounts();
    w.fZoom.Resize(300, 50, fixed);
    EXPECT_EQ(w.fListener.fCount, 0);
    EXPECT_EQ(w.fChanges, 0);
  }
}

TEST(MapZoom, PanByWholePixels)
{
  // The map follows the movement: dragging right by 10 pixels at 10 PPD moves the window 1 degree
  // west, and dragging down by 10 moves it 1 degree north. The last row reverses both signs.
  struct {
    int dx, dy;
    double minLon, minLat;
  } cases[] = {{10, 0, -1, 0}, {0, 10, 0, 1}, {-25, -5, 2.5, -0.5}};
  for (const auto& c : cases) {
    TWatchedZoom w;
    w.Fit(100, 100, 0, 0, 10, 10);
    w.ResetCounts();
    w.fZoom.Pan(c.dx, c.dy);
    ExpectCorners(w.fZoom, c.minLon, c.minLat, c.minLon + 10, c.minLat + 10, 1e-12);
    EXPECT_EQ(w.fZoom.PixelsPerDegree(), 10);
    EXPECT_EQ(w.fListener.fCount, 1);
    EXPECT_EQ(w.fChanges, 1);
  }
}

TEST(MapZoom, SizeAndLimitSetters)
{
  TWatchedZoom w;
  w.Fit(100, 100, 0, 0, 10, 10);
  w.ResetCounts();
  w.fZoom.SetWidth(50); // refits to the unchanged corners: 5 PPD, clamped to 10
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 10);
  // Width 50 still binds after this call, so the scale stays clamped at 10. Just the following
  // SetWidth lets it rise to 400 / 10 = 40.
  w.fZoom.SetHeight(400);
  w.fZoom.SetWidth(400);
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 40);
  ExpectCorners(w.fZoom, 0, 0, 10, 10);
  // The size setters change the scale without telling listeners. Moving a limit past the current
  // scale, as below, does notify them.
  EXPECT_EQ(w.fListener.fCount, 0);

  w.fZoom.SetMaxPixelsPerDegree(30);
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 30);
  EXPECT_EQ(w.fListener.fCount, 1);
  // Raising the maximum does not bring back the 40 PPD cut off earlier. It also has to come before
  // the next setter, which would otherwise put the minimum of 50 above the maximum of 30.
  w.fZoom.SetMaxPixelsPerDegree(1000); // above the scale: nothing moves
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 30);
  w.fZoom.SetMinPixelsPerDegree(50);
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), 50);
  EXPECT_EQ(w.fListener.fCount, 2);
  // Clamping to a limit changes just the scale. The stored corners stay at 0 to 10, although 400
  // pixels at 50 PPD cover 8 degrees.
  ExpectCorners(w.fZoom, 0, 0, 10, 10);
}

TEST(MapZoom, Intersect)
{
  TMapZoom z;
  z.SetZoom(100, 100, 0.0, 0.0, 10.0, 10.0);
  // Edges are inclusive: a shared corner at (10, 10) or a shared edge at longitude 0 counts as
  // meeting, while a gap of 0.01 degrees does not. The false rows miss the view on each of its
  // four sides in turn.
  struct {
    double minLon, minLat, maxLon, maxLat;
    bool meets;
  } cases[] = {
      {2, 2, 3, 3, true},     {-5, -5, 15, 15, true},  {10, 10, 12, 12, true}, // touching corner
      {-3, 4, 0, 5, true},    {10.01, 0, 12, 5, false}, {0, -3, 5, -0.01, false},
      {-3, 0, -0.01, 5, false}, {0, 10.5, 5, 11, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(z.Intersect(MakeBox(c.minLon, c.minLat, c.maxLon, c.maxLat)), c.meets)
        << c.minLon << "," << c.minLat;

  // a view whose top-right corner is (0, 0) keeps its whole box
  z.SetZoom(100, 100, -10.0, -10.0, 0.0, 0.0);
  // A zero coordinate is an ordinary position here and must not be taken for a corner that was
  // never set.
  EXPECT_EQ(z.Box().Maximum().Longitude(), 0);
  EXPECT_EQ(z.Box().Minimum().Latitude(), -10);
  EXPECT_TRUE(z.Intersect(MakeBox(-5, -5, -4, -4)));
}

TEST(MapZoom, StoreAndRestore)
{
  TWatchedZoom w;
  w.Fit(640, 480, -84, 33, -75, 37);
  // Moves the view off the corners of the fit, so a restore that merely repeated the original fit
  // would be noticed.
  w.fZoom.Pan(3, 7);
  w.fZoom.StoreZoom();
  const double ppd = w.fZoom.PixelsPerDegree();
  const double minLon = w.fZoom.Minimum().Longitude(), minLat = w.fZoom.Minimum().Latitude();
  const double maxLon = w.fZoom.Maximum().Longitude(), maxLat = w.fZoom.Maximum().Latitude();
  const double cLon = w.fZoom.Center().Longitude(), cLat = w.fZoom.Center().Latitude();
  const QString format = w.fZoom.LatLongFormat();

  // an export shows another box at another scale, then puts the view back
  w.fZoom.ZoomBoxAtPPD(MakeBox(-120, 30, -100, 45), 200);
  w.ResetCounts();
  w.fZoom.RestoreZoom();
  EXPECT_EQ(w.fZoom.Width(), 640);
  EXPECT_EQ(w.fZoom.Height(), 480);
  // Exact comparison is intended from here on: the saved values have to be copied back, since
  // recomputing them from other fields could differ in the last bits.
  EXPECT_EQ(w.fZoom.PixelsPerDegree(), ppd);
  EXPECT_EQ(w.fZoom.Minimum().Longitude(), minLon);
  EXPECT_EQ(w.fZoom.Minimum().Latitude(), minLat);
  EXPECT_EQ(w.fZoom.Maximum().Longitude(), maxLon);
  EXPECT_EQ(w.fZoom.Maximum().Latitude(), maxLat);
  EXPECT_EQ(w.fZoom.Center().Longitude(), cLon);
  EXPECT_EQ(w.fZoom.Center().Latitude(), cLat);
  EXPECT_EQ(w.fZoom.LatLongFormat(), format);
  // Restoring runs OnChange once but leaves listeners uninformed, so they do not learn from this
  // call that the view is back.
  EXPECT_EQ(w.fListener.fCount, 0);
  EXPECT_EQ(w.fChanges, 1);
  // the box follows the restored corners
  EXPECT_FALSE(w.fZoom.Intersect(MakeBox(-110, 40, -105, 44)));
  EXPECT_TRUE(w.fZoom.Intersect(MakeBox(-80, 35, -79, 36)));

  // a corner moved by less than the point tolerance still comes back exactly
  w.fZoom.StoreZoom();
  // Writes through the accessor, bypassing any change detection. A restore that skipped corners it
  // considered equal would leave the 1e-10 offset in place.
  w.fZoom.Minimum().SetLongitude(minLon + 1e-10);
  w.fZoom.RestoreZoom();
  EXPECT_EQ(w.fZoom.Minimum().Longitude(), minLon);
}

TEST(MapZoom, LoadDefaultWithoutFile)
{
  TMapZoom z;
  z.LoadDefault(QDir::temp().filePath("no-such-folder-xyz/Zoom.ini"), QSize(1920, 1080));
  EXPECT_NEAR(z.DefaultZoom().Maximum().Latitude(), kStoredLat80, 1e-9);
  EXPECT_NEAR(z.DefaultZoom().Minimum().Latitude(), -kStoredLat80, 1e-9);
  EXPECT_EQ(z.DefaultZoom().Maximum().Longitude(), 175);
  EXPECT_EQ(z.DefaultZoom().Minimum().Longitude(), -175);
  // With no file the built-in box is used but the limit stays at 10, although this desktop would
  // lower it to about 3.37 if the file existed.
  EXPECT_EQ(z.MinPixelsPerDegree(), 10);
  EXPECT_TRUE(z.IsDefaultValid());
}

TEST(MapZoom, LoadDefaultTable)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("Zoom.ini");
  // The expected limit is the smaller of (desktop height - 140) / projected latitude span and
  // desktop width / longitude span, and is applied just when it lies below 10. For the first row
  // that is min(940 / 279.17, 1920 / 350) = 3.367. The fourth row also shows that section and key
  // names ignore case and that a comma is accepted as decimal separator.
  struct {
    const char* name;
    QString body;
    QSize desktop;
    double maxLat, minLat, maxLon, minLon; // true latitudes
    double minPPD;
  } cases[] = {
      {"defaults", "[Other]\r\nA=1\r\n", QSize(1920, 1080), 80, -80, 175, -175, (1080 - 140) / (2 * kStoredLat80)},
      {"wide desktop binds on height", "[DefaultZoom]\r\nMaxLatitude=80\r\n", QSize(3840, 1080), 80, -80, 175,
       -175, (1080 - 140) / (2 * kStoredLat80)},
      {"narrow desktop binds on width", "[DefaultZoom]\r\n", QSize(1000, 2000), 80, -80, 175, -175, 1000 / 350.0},
      {"conterminous, decimal commas", "[defaultzoom]\r\nmaxlatitude=49,5\r\nMinLatitude=24.5\r\nMaxLongitude=-66\r\n"
                                      "MinLongitude=-125,25\r\n",
       QSize(1920, 1080), 49.5, 24.5, -66, -125.25, 10},
      {"small box lowers nothing", "[DefaultZoom]\r\nMaxLatitude=36\r\nMinLatitude=35\r\nMaxLongitude=-78\r\n"
                                   "MinLongitude=-79\r\n",
       QSize(1920, 1080), 36, 35, -78, -79, 10},
      // a desktop without room for the box must not make the limit zero or negative
      {"tiny desktop", "[DefaultZoom]\r\n", QSize(100, 100), 80, -80, 175, -175, 10},
      {"inverted box", "[DefaultZoom]\r\nMaxLatitude=-10\r\nMinLatitude=10\r\n", QSize(1920, 1080), -10, 10, 175,
       -175, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUtf16(path, c.body);
    // A new zoom for each row, because a lowered limit would otherwise carry over into the rows
    // that expect 10.
    TMapZoom z;
    z.LoadDefault(path, c.desktop);
    EXPECT_NEAR(z.DefaultZoom().Maximum().Latitude(), LatitudeToMercator(c.maxLat), 1e-9);
    EXPECT_NEAR(z.DefaultZoom().Minimum().Latitude(), LatitudeToMercator(c.minLat), 1e-9);
    EXPECT_EQ(z.DefaultZoom().Maximum().Longitude(), c.maxLon);
    EXPECT_EQ(z.DefaultZoom().Minimum().Longitude(), c.minLon);
    EXPECT_NEAR(z.MinPixelsPerDegree(), c.minPPD, 1e-9);
  }
  // the limit only goes down
  WriteUtf16(path, "[DefaultZoom]\r\n");
  TMapZoom z;
  z.LoadDefault(path, QSize(1920, 1080));
  EXPECT_NEAR(z.MinPixelsPerDegree(), 3.36708, 1e-5);
  WriteUtf16(path, "[DefaultZoom]\r\nMaxLatitude=36\r\nMinLatitude=35\r\n");
  // On its own the second box would allow min(940 / its small latitude span, 1920 / 350), about
  // 5.49. That is above the 3.367 already reached, so the earlier limit stands.
  z.LoadDefault(path, QSize(1920, 1080));
  EXPECT_NEAR(z.MinPixelsPerDegree(), 3.36708, 1e-5);
}

TEST(MapZoom, LoadDefaultRejectsText)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("Zoom.ini");
  WriteUtf16(path, "[DefaultZoom]\r\nMaxLatitude=north\r\n");
  TMapZoom z;
  // Catches by hand because the message matters too: it must name the file, section, key and
  // offending text so that a user can find the entry.
  try {
    z.LoadDefault(path, QSize(1920, 1080));
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              path + ": [DefaultZoom] MaxLatitude: 'north' is not a valid floating point value");
  }
}

// The file as another program writes it: Python's UTF-16 codec and configparser.
TEST(MapZoom, LoadDefaultReadsPeerWrittenFile)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("Zoom.ini");
  // The optionxform line stops configparser from lowercasing the keys, and the utf-16 codec adds a
  // byte-order mark. The unrelated Levels section has to be skipped by the reader.
  const QString script = QStringLiteral(
      "import configparser, sys\n"
      "c = configparser.ConfigParser()\n"
      "c.optionxform = str\n"
      "c['Levels'] = {'Show Border At': '160'}\n"
      "c['DefaultZoom'] = {'MaxLatitude': '71.5', 'MinLatitude': '18,9',\n"
      "                    'MaxLongitude': '-66.9', 'MinLongitude': '-179.2'}\n"
      "with open(sys.argv[1], 'w', encoding='utf-16', newline='\\r\\n') as f:\n"
      "    c.write(f, space_around_delimiters=False)\n");
  const TPeerResult result = RunPeerPython(script, {path});
  ASSERT_EQ(result.fExitCode, 0) << result.fStderr.toStdString();
  TMapZoom z;
  z.LoadDefault(path, QSize(1280, 800));
  EXPECT_NEAR(z.DefaultZoom().Maximum().Latitude(), LatitudeToMercator(71.5), 1e-9);
  EXPECT_NEAR(z.DefaultZoom().Minimum().Latitude(), LatitudeToMercator(18.9), 1e-9);
  EXPECT_EQ(z.DefaultZoom().Maximum().Longitude(), -66.9);
  EXPECT_EQ(z.DefaultZoom().Minimum().Longitude(), -179.2);
  const double latSpan = LatitudeToMercator(71.5) - LatitudeToMercator(18.9);
  // Here 660 is 800 - 140 and 112.3 is the longitude span from -179.2 to -66.9. The height gives
  // about 7.8 and the width about 11.4, so height binds and the limit falls below 10.
  EXPECT_NEAR(z.MinPixelsPerDegree(), std::min(660 / latSpan, 1280 / 112.3), 1e-9);
  EXPECT_LT(z.MinPixelsPerDegree(), 10);
}

TEST(MapZoom, ZoomToDefaultAndIsDefault)
{
  // within the limits: the binding edges match the default box
  {
    TWatchedZoom w;
    w.fZoom.LoadDefault(QString(), QSize()); // no file: -80..80, -175..175
    // Needed because loading without a file leaves the minimum at 10, whereas showing the whole
    // default box takes 500 / 279.17, about 1.79 PPD.
    w.fZoom.SetMinPixelsPerDegree(1);
    w.Fit(1000, 500, 0, 0, 1, 1);
    w.fZoom.SetWidth(1200);
    w.ResetCounts();
    // The argument is taken off the width, 1200 - 200 = 1000, and that becomes the new window
    // width. The later call without an argument keeps 1000.
    w.fZoom.ZoomToDefault(200); // fits into 1000 x 500
    EXPECT_EQ(w.fZoom.Width(), 1000);
    EXPECT_NEAR(w.fZoom.PixelsPerDegree(), 500 / (2 * kStoredLat80), 1e-9);
    EXPECT_NEAR(w.fZoom.Maximum().Latitude(), kStoredLat80, 1e-9);
    // Just the binding latitude edges can match: at 1.79 PPD the 1000 pixels cover about 558
    // degrees of longitude, far more than the 350 of the box.
    EXPECT_TRUE(w.fZoom.IsDefault());
    EXPECT_EQ(w.fListener.fCount, 1);
    w.fZoom.Pan(0, 1);
    EXPECT_FALSE(w.fZoom.IsDefault());
    w.fZoom.ZoomToDefault();
    EXPECT_EQ(w.fZoom.Width(), 1000);
    EXPECT_TRUE(w.fZoom.IsDefault());
  }
  // clamped to the smallest scale: the window shows less than the box
  {
    TMapZoom z;
    z.LoadDefault(QString(), QSize());
    z.SetZoom(1000, 500, 0.0, 0.0, 1.0, 1.0);
    z.ZoomToDefault();
    // The box needs about 1.79 PPD but the limit holds at 10, so just 50 units of latitude are
    // visible and no edge coincides with the default.
    EXPECT_EQ(z.PixelsPerDegree(), 10);
    EXPECT_FALSE(z.IsDefault());
  }
  // an invalid default box zooms nowhere
  {
    TWatchedZoom w;
    // LoadDefault is not called here, so the default box is still invalid while the view itself is
    // fitted.
    w.Fit(100, 100, 0, 0, 10, 10);
    w.ResetCounts();
    w.fZoom.ZoomToDefault();
    EXPECT_EQ(w.fListener.fCount, 0);
  }
}

TEST(MapZoom, RegistrationAndSetToDirty)
{
  TMapZoom z;
  TCounter a, b;
  z.AddNotify(&a);
  z.AddNotify(&b);
  // Notifies even before the first fit, unlike the zoom and pan operations, so each counter
  // reaches 3 through this call, the fit and the pan.
  z.SetToDirty();
  z.SetZoom(100, 100, 0.0, 0.0, 10.0, 10.0);
  z.Pan(1, 1);
  EXPECT_EQ(a.fCount, 3);
  EXPECT_EQ(b.fCount, 3);
  z.DeleteNotify(&a);
  z.Pan(1, 1);
  z.SetToDirty();
  // The removed listener stays at 3 while the other goes on to 5, so removal affects just the
  // given pointer and not its neighbour.
  EXPECT_EQ(a.fCount, 3);
  EXPECT_EQ(b.fCount, 5);
  z.DeleteNotify(&b);
}
