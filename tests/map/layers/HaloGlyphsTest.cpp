#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>

#include "map/layers/HaloGlyphs.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/MapLayer.h"
#include "support/BundledFonts.h"

namespace {

// The four halo writes are composed as one coverage, which rounds apart from
// four blends by a step or two.
constexpr int kTolerance = 2;

// The text written as its glyphs five times: the halo at the four diagonal
// places, then the text.
void WriteFiveTimes(QImage& picture, const QString& line, const QFont& font, int x, int y, QRgb halo, QRgb text)
{
  QTextLayout layout(line, font, &picture);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  QPainter canvas(&picture);
  auto write = [&](int atX, int atY) {
    for (const QGlyphRun& run : runs)
      canvas.drawGlyphRun(QPointF(atX, atY), run);
  };
  canvas.setPen(QColor(halo));
  write(x - 1, y - 1);
  write(x + 1, y - 1);
  write(x - 1, y + 1);
  write(x + 1, y + 1);
  canvas.setPen(QColor(text));
  write(x, y);
}

// A picture with something on it already: a transparent half, an opaque
// band and a translucent band.
QImage Background()
{
  QImage picture = NewLayerPicture(160, 60);
  QPainter canvas(&picture);
  canvas.fillRect(QRect(0, 20, 160, 15), QColor(30, 140, 60));
  canvas.fillRect(QRect(80, 0, 40, 60), QColor(200, 40, 40, 120));
  return picture;
}

// The largest difference of one channel over the two pictures.
int LargestDifference(const QImage& a, const QImage& b)
{
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
      const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return largest;
}

}  // namespace

TEST(HaloGlyphsTest, ComposedHaloEqualsWritingTheGlyphsFiveTimes)
{
  RegisterBundledFonts();
  struct TCase {
    const char* fText;
    const char* fFont;
    int fSize;
    int fX, fY;  // partly outside the picture for some
    QRgb fHalo, fText2;
  };
  const TCase cases[] = {
      {"Territory 00017", "Oswald", 12, 10, 5, 0xFFFFFF, 0x0000FF},
      {" Not Assigned", "Oswald", 20, 30, 15, 0x000000, 0x00AA00},
      {"Wyjg|Q", "DejaVu Sans", 18, 85, 20, 0xFFFFFF, 0xCC0000},
      {"Left edge", "Oswald", 14, -12, 30, 0xFFFFFF, 0x202020},
      {"Right edge", "Oswald", 14, 120, -6, 0x000000, 0xFF8000},
      {"Bottom", "DejaVu Sans", 24, 40, 45, 0xFFFFFF, 0x0080FF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fText);
    QImage expected = Background();
    QImage composed = Background();
    THaloLineCache lines;
    const QFont font = LayerFont(c.fFont, c.fSize);
    lines.Use(font, composed);
    const THaloLine& line = lines.Line(QString::fromUtf8(c.fText));
    ASSERT_FALSE(line.fSpans.empty());
    WriteFiveTimes(expected, QString::fromUtf8(c.fText), font, c.fX, c.fY, c.fHalo, c.fText2);
    WriteHaloLine(composed, line, c.fX, c.fY, c.fHalo, c.fText2);
    EXPECT_LE(LargestDifference(expected, composed), kTolerance);
    EXPECT_NE(expected, Background());
  }
}

TEST(HaloGlyphsTest, LinesOneAfterAnotherKeepNothingOfTheLast)
{
  RegisterBundledFonts();
  QImage expected = NewLayerPicture(200, 80);
  QImage composed = NewLayerPicture(200, 80);
  const QString texts[] = {"A long first line of text", "mm", "Overlapping", "", "   ", "mm"};
  const QPoint places[] = {{5, 5}, {40, 30}, {20, 12}, {0, 0}, {10, 10}, {150, 60}};
  THaloLineCache lines;
  const QFont font = LayerFont("Oswald", 16);
  lines.Use(font, composed);
  for (int i = 0; i < 6; ++i) {
    const THaloLine& line = lines.Line(texts[i]);
    WriteFiveTimes(expected, texts[i], font, places[i].x(), places[i].y(), 0xFFFFFF, 0x0000FF);
    WriteHaloLine(composed, line, places[i].x(), places[i].y(), 0xFFFFFF, 0x0000FF);
  }
  EXPECT_LE(LargestDifference(expected, composed), kTolerance);
  // Blank texts draw nothing; a text asked for again is the line made first.
  EXPECT_TRUE(lines.Line("").fSpans.empty());
  EXPECT_TRUE(lines.Line("   ").fSpans.empty());
  EXPECT_EQ(lines.Count(), 5);
  EXPECT_EQ(&lines.Line("mm"), &lines.Line("mm"));
}

TEST(HaloGlyphsTest, LinesAreKeptByFontAndResolution)
{
  RegisterBundledFonts();
  QImage picture = NewLayerPicture(10, 10);
  THaloLineCache lines;
  lines.Use(LayerFont("Oswald", 12), picture);
  const int width12 = lines.Line("Territory").fWidth;
  lines.Use(LayerFont("Oswald", 12), picture);
  EXPECT_EQ(lines.Count(), 1);
  // Another size, another resolution: the lines are made again.
  lines.Use(LayerFont("Oswald", 24), picture);
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_GT(lines.Line("Territory").fWidth, width12);
  QImage print = NewLayerPicture(10, 10);
  print.setDotsPerMeterX(2 * print.dotsPerMeterX());
  print.setDotsPerMeterY(2 * print.dotsPerMeterY());
  lines.Use(LayerFont("Oswald", 24), print);
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_GT(lines.Line("Territory").fWidth, 2 * width12);
  // Back to a font of before: its lines are still there, as they were.
  lines.Use(LayerFont("Oswald", 12), picture);
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines.Line("Territory").fWidth, width12);
  // Only the last few fonts are kept.
  for (int size = 13; size < 13 + int(THaloLineCache::kFonts); ++size) {
    lines.Use(LayerFont("Oswald", size), picture);
    lines.Line("Territory");
  }
  lines.Use(LayerFont("Oswald", 12), picture);
  EXPECT_EQ(lines.Count(), 0);
}

TEST(HaloGlyphsTest, OnlyPremultipliedPicturesAreComposed)
{
  EXPECT_TRUE(HaloLineSupports(NewLayerPicture(4, 4)));
  EXPECT_FALSE(HaloLineSupports(QImage(4, 4, QImage::Format_RGB888)));
  EXPECT_FALSE(HaloLineSupports(QImage(4, 4, QImage::Format_ARGB32)));
}
