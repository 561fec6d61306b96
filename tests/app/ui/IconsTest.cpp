/*
 * Checks that bundled icons can be looked up by name and tinted, and that map cursors resolve by
 * number or name with a standard shape as fallback.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/Icons.h"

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
      // Edge pixels may be partly transparent, so only opaque ones must match the colour; the
      // count stops a blank image from passing.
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
  // 69 lies just below the bitmap range of 70 to 78.
  EXPECT_EQ(MapCursor(69).shape(), Qt::ArrowCursor);
  EXPECT_EQ(NamedMapCursor("PAN").hotSpot(), MapCursor(71).hotSpot());
  EXPECT_EQ(NamedMapCursor("NOPE").shape(), Qt::ArrowCursor);
}
