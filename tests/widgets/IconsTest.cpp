/*
 * Checks the drawn images themselves: icons rendered from names in a given colour, cursors looked
 * up by number or name, and ring images that serve as brush cursors. Pixels are sampled for colour
 * and transparency, and the icons from TvIcon are compared with reference icons whose pixmaps were
 * all rendered beforehand. Unknown names give null icons or the arrow cursor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "widgets/Icons.h"

TEST(Icons, BundledIconsRenderInTheRequestedColour)
{
  ASSERT_TRUE(HasTvIcon("lock"));
  EXPECT_FALSE(HasTvIcon("no-such-icon"));
  EXPECT_TRUE(TvIcon("no-such-icon").isNull());
  EXPECT_GT(TvIconNames().size(), 50);
  const QImage image = TvPixmap("lock", 24, QColor(200, 0, 0)).toImage();
  ASSERT_EQ(image.size(), QSize(24, 24));
  int painted = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const QColor c = image.pixelColor(x, y);
      // Only fully opaque pixels are compared, since those on smoothed edges are partly
      // transparent. The count afterwards makes sure that the loop did not pass on an empty image.
      if (c.alpha() == 255) {
        ++painted;
        EXPECT_EQ(c, QColor(200, 0, 0));
      }
    }
  EXPECT_GT(painted, 20);
  EXPECT_FALSE(TvIcon("lock").isNull());
}

TEST(Icons, MapCursorsByNumber)
{
  for (int n = 70; n <= 78; ++n) {
    const QCursor cursor = MapCursor(n);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << n;
    EXPECT_FALSE(cursor.pixmap().isNull()) << n;
  }
  EXPECT_EQ(MapCursor(-20).shape(), Qt::WhatsThisCursor);
  EXPECT_EQ(MapCursor(69).shape(), Qt::ArrowCursor);
  EXPECT_EQ(NamedMapCursor("PAN").hotSpot(), MapCursor(71).hotSpot());
  EXPECT_EQ(NamedMapCursor("NOPE").shape(), Qt::ArrowCursor);
}

TEST(Icons, BrushRings)
{
  struct TCase {
    int fNumber, fRadius;
    QColor fRing;
    bool fCross;
  };
  // The cases follow three runs of twenty numbers, black, red and blue, each with radii from 10 to
  // 200 in steps of 10. Number 43 is the third of the blue run: (43 - 1) % 20 + 1 = 3, so its
  // radius is 30.
  const std::vector<TCase> cases = {
      {1, 10, Qt::black, false},  {2, 20, Qt::black, false}, {3, 30, Qt::black, true},
      {20, 200, Qt::black, true}, {21, 10, Qt::red, false},  {22, 20, Qt::red, false},
      {43, 30, Qt::blue, true},   {60, 200, Qt::blue, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fNumber);
    EXPECT_EQ(BrushRingRadius(c.fNumber), c.fRadius);
    const QImage image = BrushRingImage(c.fNumber).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(2 * c.fRadius, 2 * c.fRadius));
    const int r = c.fRadius;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // corner: transparent
    // The image is 2r wide and high, so (r, r) is its middle and also the cursor's hot spot.
    const QRgb centre = image.pixel(r, r);
    if (c.fCross)
      EXPECT_EQ(QColor::fromRgba(centre), QColor(c.fRing));
    else
      EXPECT_EQ(qAlpha(centre), 85);  // the grey disc shows the map through it
    // Across the ring on the middle row: the ring colour with a white halo.
    bool ring = false, halo = false;
    for (int x = 0; x < r; ++x) {
      const QColor px = QColor::fromRgba(image.pixel(x, r));
      ring |= px == QColor(c.fRing);
      halo |= px == QColor(Qt::white);
    }
    EXPECT_TRUE(ring);
    EXPECT_TRUE(halo);
    const QCursor cursor = MapCursor(c.fNumber);
    EXPECT_EQ(cursor.hotSpot(), QPoint(r, r));
  }
  // The numbers just outside 1 to 60 give a null image.
  EXPECT_TRUE(BrushRingImage(0).isNull());
  EXPECT_TRUE(BrushRingImage(61).isNull());
}

TEST(Icons, IconsDrawTheirPixmapsAtEverySizeAndMode)
{
  // The pixmaps an icon is drawn with, rendered up front.
  const QPalette palette = QApplication::palette();
  for (const char* name : {"lock", "zoom-in", "hand-move"}) {
    SCOPED_TRACE(name);
    // The reference icon, holding five sizes in two modes.
    QIcon eager;
    for (int size : {16, 20, 24, 32, 48}) {
      eager.addPixmap(TvPixmap(name, size, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal);
      eager.addPixmap(TvPixmap(name, size, palette.color(QPalette::Disabled, QPalette::WindowText)),
                      QIcon::Disabled);
    }
    const QIcon icon = TvIcon(name);
    EXPECT_EQ(icon.availableSizes(), eager.availableSizes());
    // Some sizes, such as 18 or 64, and the Active and Selected modes have no pixmap of their own
    // in the reference. The icon must therefore make the same substitutions as QIcon, not just
    // draw the same pictures.
    for (int size : {12, 16, 18, 20, 24, 28, 32, 40, 48, 64})
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        EXPECT_EQ(icon.actualSize(QSize(size, size), mode), eager.actualSize(QSize(size, size), mode)) << size;
        EXPECT_EQ(icon.pixmap(size, mode).toImage(), eager.pixmap(size, mode).toImage()) << size << " " << mode;
      }
    // Painted into a box the way buttons draw it.
    QImage a(40, 30, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::white);
    b.fill(Qt::white);
    {
      // The painters end with this inner block, so both images are finished before they are
      // compared.
      QPainter pa(&a), pb(&b);
      icon.paint(&pa, QRect(3, 2, 30, 24), Qt::AlignCenter, QIcon::Disabled);
      eager.paint(&pb, QRect(3, 2, 30, 24), Qt::AlignCenter, QIcon::Disabled);
    }
    EXPECT_EQ(a, b);
  }
}
