#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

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

namespace {

// The alpha of a text laid out whole and written by the painter in white on
// a transparent picture, its top-left corner at (x, y).
QImage LaidOutAlpha(const QString& text, const QFont& font, QSize size, int x, int y)
{
  QImage picture = NewLayerPicture(size.width(), size.height());
  QTextLayout layout(text, font, &picture);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QPainter canvas(&picture);
  canvas.setPen(Qt::white);
  for (const QGlyphRun& run : layout.glyphRuns())
    canvas.drawGlyphRun(QPointF(x, y), run);
  return picture;
}

// The text coverage of a line placed at (x, y), as the alpha of a picture.
QImage LineAlpha(const THaloLine& line, QSize size, int x, int y)
{
  QImage picture = NewLayerPicture(size.width(), size.height());
  for (const THaloLine::TSpan& span : line.fSpans)
    for (int i = 0; i < span.fLength; ++i) {
      const int px = x + span.fX + i, py = y + span.fY;
      if (picture.rect().contains(px, py))
        reinterpret_cast<QRgb*>(picture.scanLine(py))[px] =
            qRgba(0, 0, 0, line.fCoverage[span.fFirst + std::size_t(span.fLength) + std::size_t(i)]);
    }
  return picture;
}

struct TAlphaDifference {
  int fLargest = 0;
  int fBeyond = 0;  // pixels more than a fuzz apart
};

TAlphaDifference AlphaDifference(const QImage& a, const QImage& b, int fuzz)
{
  TAlphaDifference d;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int step = std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]));
      d.fLargest = std::max(d.fLargest, step);
      d.fBeyond += step > fuzz ? 1 : 0;
    }
  }
  return d;
}

// A line's width, spans and coverage, kept apart from the cache.
struct TLineCopy {
  int fWidth = 0;
  std::vector<std::array<std::size_t, 4>> fSpans;
  std::vector<quint8> fCoverage;

  explicit TLineCopy(const THaloLine& line)
    : fWidth(line.fWidth), fCoverage(line.fCoverage.begin(), line.fCoverage.end())
  {
    for (const THaloLine::TSpan& span : line.fSpans)
      fSpans.push_back({std::size_t(span.fX), std::size_t(span.fY), std::size_t(span.fLength), span.fFirst});
  }
  bool operator==(const TLineCopy&) const = default;
};

bool SameLines(const THaloLine& a, const THaloLine& b) { return TLineCopy(a) == TLineCopy(b); }

const char* const kTexts[] = {" Territory 00017", "AVATar Wally's \"Te\" fi ffi", " 1,234.5%", "Région Ünïcode",
                              " Not Assigned", "71717 LTAV yTy", "Ελλάδα Жук"};

}  // namespace

// Lines composed from glyphs rasterised one by one are the text as the
// painter writes it laid out whole: the same places and widths, the same
// coverage while the painter keeps its glyphs (up to 64 pixels), within a
// fuzz beyond that (outlines filled glyph by glyph).
TEST(HaloGlyphsTest, LinesComposedFromGlyphsAreTheLaidOutText)
{
  RegisterBundledFonts();
  const QSize size(900, 160);
  for (const char* family : {"Oswald", "DejaVu Sans", "Liberation Serif"})
    for (const bool bold : {false, true})
      for (const bool antialiased : {true, false})
        for (const int points : {6, 9, 12, 13, 17, 24, 36, 48, 49, 60}) {
          QFont font = LayerFont(family, points);
          font.setBold(bold);
          if (!antialiased)
            font.setStyleStrategy(QFont::NoAntialias);
          QImage picture = NewLayerPicture(4, 4);
          THaloLineCache lines;
          lines.Use(font, picture);
          for (const char* text : kTexts) {
            SCOPED_TRACE(::testing::Message() << family << " bold " << bold << " antialiased " << antialiased << " "
                                              << points << " pt: " << text);
            const QString line = QString::fromUtf8(text);
            QTextLayout layout(line, font, &picture);
            layout.beginLayout();
            QTextLine laidOut = layout.createLine();
            layout.endLayout();
            const THaloLine& composed = lines.Line(line);
            EXPECT_EQ(composed.fWidth, qRound(laidOut.horizontalAdvance()));
            const TAlphaDifference d =
                AlphaDifference(LaidOutAlpha(line, font, size, 20, 30), LineAlpha(composed, size, 20, 30), 24);
            if (points * 4 <= 64 * 3) {
              EXPECT_EQ(d.fLargest, 0);
            } else {
              EXPECT_LE(d.fBeyond, 20);
            }
          }
        }
}

// A cache that went through other sizes, and back, gives the lines a fresh
// one makes.
TEST(HaloGlyphsTest, LinesAfterSizeChangesAreTheLinesOfAFreshCache)
{
  RegisterBundledFonts();
  QImage picture = NewLayerPicture(4, 4);
  THaloLineCache kept;
  for (const int points : {12, 20, 13, 12, 36, 20, 14, 15, 16, 12, 49, 12}) {
    THaloLineCache fresh;
    const QFont font = LayerFont("Oswald", points);
    kept.Use(font, picture);
    fresh.Use(font, picture);
    for (const char* text : kTexts) {
      SCOPED_TRACE(::testing::Message() << points << " pt: " << text);
      const QString line = QString::fromUtf8(text);
      EXPECT_TRUE(SameLines(kept.Line(line), fresh.Line(line)));
    }
  }
  // Shapes serve every size of the face; glyphs are kept per size.
  EXPECT_LE(kept.ShapeCount(), int(std::size(kTexts)));
  EXPECT_GT(kept.GlyphCount(), 0);
}

// Lines, glyphs and shapes stay within their budgets however many texts
// are asked for.
TEST(HaloGlyphsTest, KeptBytesStayWithinTheBudgets)
{
  RegisterBundledFonts();
  QImage picture = NewLayerPicture(4, 4);
  THaloLineCache lines;
  lines.Use(LayerFont("Oswald", 40), picture);
  std::size_t largest = 0;
  for (int i = 0; i < 1200; ++i) {
    lines.Line(QString("Territory number %1 of many").arg(i));
    largest = std::max(largest, lines.Bytes());
  }
  EXPECT_LE(largest, THaloLineCache::kBudget);
  EXPECT_GT(largest, THaloLineCache::kBudget / 2);
  // A line asked for after the budget was reached is still right.
  THaloLineCache fresh;
  fresh.Use(LayerFont("Oswald", 40), picture);
  EXPECT_TRUE(SameLines(lines.Line("Territory number 3 of many"), fresh.Line("Territory number 3 of many")));

  lines.Use(LayerFont("Oswald", 6), picture);
  std::size_t largestShapes = 0;
  for (int i = 0; i < 20000; ++i) {
    lines.Line(QString("T%1 shaped once for all sizes").arg(i));
    largestShapes = std::max(largestShapes, lines.ShapeBytes());
  }
  EXPECT_LE(largestShapes, THaloLineCache::kShapeBudget + 1024);
  EXPECT_GT(largestShapes, THaloLineCache::kShapeBudget / 2);
  EXPECT_LE(lines.Bytes(), THaloLineCache::kBudget);

  // A cache of a smaller budget keeps to it.
  THaloLineCache small(THaloLineCache::kBudget / 8);
  small.Use(LayerFont("Oswald", 40), picture);
  for (int i = 0; i < 300; ++i) {
    small.Line(QString("Account number %1 of many").arg(i));
    EXPECT_LE(small.Bytes(), small.Budget());
  }
  EXPECT_GT(small.Bytes(), small.Budget() / 2);
}

// Caches on render threads of their own make the lines of the main thread.
TEST(HaloGlyphsTest, CachesOnOtherThreadsMakeTheSameLines)
{
  RegisterBundledFonts();
  QImage picture = NewLayerPicture(4, 4);
  const QFont font = LayerFont("Oswald", 17);
  THaloLineCache here;
  here.Use(font, picture);
  std::vector<TLineCopy> expected;
  for (const char* text : kTexts)
    expected.emplace_back(here.Line(QString::fromUtf8(text)));
  std::atomic<int> mismatches = 0;
  auto work = [&] {
    THaloLineCache there;
    for (int round = 0; round < 3; ++round) {
      there.Use(LayerFont("Oswald", 12 + round), picture);
      there.Line("Another size first");
      there.Use(font, picture);
      for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (TLineCopy(there.Line(QString::fromUtf8(kTexts[i]))) != expected[i])
          ++mismatches;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// The wider instructions, where the processor has them, write the pixels
// of the narrower ones: over transparent, opaque and translucent ground,
// lines over lines, clipped at the edges, each part alone.
TEST(HaloGlyphsTest, WideInstructionsWriteThePixelsOfTheNarrowOnes)
{
  RegisterBundledFonts();
  auto draw = [](bool wide) {
    SetHaloLineWideInstructions(wide);
    QImage picture = Background();
    THaloLineCache lines;
    lines.Use(LayerFont("Oswald", 15), picture);
    for (int i = 0; i < 60; ++i) {
      const THaloLine& line = lines.Line(QString::fromUtf8(kTexts[i % std::size(kTexts)]));
      const THaloPart part = THaloPart(i % 3);
      WriteHaloLine(picture, line, (i * 37) % 200 - 40, (i * 13) % 80 - 15, i % 2 ? 0x000000 : 0xFFFFFF,
                    0x0000FF + 0x1020 * i, part);
    }
    return picture;
  };
  const bool hasWide = SetHaloLineWideInstructions(true);
  const QImage wide = draw(true);
  const QImage narrow = draw(false);
  SetHaloLineWideInstructions(true);
  EXPECT_EQ(LargestDifference(wide, narrow), 0);
  EXPECT_NE(narrow, Background());
  if (!hasWide)
    GTEST_SKIP() << "the processor has no wider instructions";
}
