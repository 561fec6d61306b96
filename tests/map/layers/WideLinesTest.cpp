#include <gtest/gtest.h>

#include <QImage>

#include "map/layers/MapLayer.h"
#include "map/layers/WideLines.h"

namespace {

int Rows(const QImage& image, int x)
{
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    n += qAlpha(image.pixel(x, y)) != 0;
  return n;
}

int Columns(const QImage& image, int y)
{
  int n = 0;
  for (int x = 0; x < image.width(); ++x)
    n += qAlpha(image.pixel(x, y)) != 0;
  return n;
}

} // namespace

TEST(WideLines, WidthRoundEndsAndClipping)
{
  for (int width = 1; width <= 9; ++width) {
    QImage image = NewLayerPicture(60, 40);
    const QPoint line[] = {{10, 20}, {50, 20}};
    FillWidePolyline(image, line, 2, width, QColor(10, 20, 30));
    EXPECT_EQ(Rows(image, 30), width) << width;                    // across the line
    EXPECT_EQ(image.pixelColor(30, 20), QColor(10, 20, 30)) << width;
    // Round ends: the line runs on past its ends by half the width.
    EXPECT_EQ(Columns(image, 20), 40 + width) << width;
  }
  // A dot is a disc: the corners of its square stay empty.
  QImage dot = NewLayerPicture(20, 20);
  const QPoint centre[] = {{10, 10}};
  FillWidePolyline(dot, centre, 1, 7, Qt::black);
  EXPECT_EQ(Rows(dot, 10), 7);
  EXPECT_EQ(qAlpha(dot.pixel(7, 7)), 0);
  EXPECT_NE(qAlpha(dot.pixel(8, 8)), 0);
  // Joins are round: a right angle keeps its outer corner rounded.
  QImage corner = NewLayerPicture(40, 40);
  const QPoint bend[] = {{5, 20}, {20, 20}, {20, 5}};
  FillWidePolyline(corner, bend, 3, 9, Qt::black);
  EXPECT_EQ(qAlpha(corner.pixel(24, 24)), 0);
  EXPECT_NE(qAlpha(corner.pixel(23, 22)), 0);
  // Lines beyond the picture are clipped, not written out of bounds.
  QImage small = NewLayerPicture(10, 10);
  const QPoint outside[] = {{-100, -95}, {200, 205}};
  FillWidePolyline(small, outside, 2, 15, Qt::black);
  EXPECT_NE(qAlpha(small.pixel(5, 5)), 0);
  // Another format goes through a painter.
  QImage rgb(30, 30, QImage::Format_RGB32);
  rgb.fill(Qt::white);
  const QPoint across[] = {{2, 15}, {28, 15}};
  FillWidePolyline(rgb, across, 2, 5, Qt::black);
  EXPECT_EQ(rgb.pixelColor(15, 15), QColor(Qt::black));
  EXPECT_EQ(rgb.pixelColor(15, 5), QColor(Qt::white));
}
