/*
 * Draws short words through the stroked, prepared-path and halo text functions and checks the
 * result in one of two ways. On bitmaps the text and the outline have two distinct colours and the
 * test fonts are not antialiased, so InkBox can find each part by exact colour comparison and the
 * tests compare the boxes. On a device whose engine offers no painter paths there are no pixels,
 * so the recording engine keeps each text write with its baseline and pen colour. A path is built
 * once for a painter and may then be drawn at several places.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <cmath>
#include <cstdlib>

#include "map/layers/StrokedText.h"

namespace {

constexpr TColor kText = RGBColor(200, 0, 0);
constexpr TColor kOutline = RGBColor(255, 255, 255);
// The same two colours in the form QImage::pixel() returns. They must be changed together with
// kText and kOutline, because the drawing uses the one pair and the comparison the other.
const QRgb kTextRgb = qRgb(200, 0, 0);
const QRgb kOutlineRgb = qRgb(255, 255, 255);

QImage NewImage()
{
  QImage image(220, 60, QImage::Format_ARGB32_Premultiplied);
  // 3780 dots per metre are 3780 * 0.0254 = 96.01 dots per inch, so the bitmap behaves as a 96-dpi
  // device.
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.fill(Qt::transparent);
  return image;
}

QFont TestFont()
{
  QFont font(QStringLiteral("DejaVu Sans"));
  // A pixel size does not depend on the resolution of the device, so these glyphs have the same
  // size on the bitmap and on the recording device.
  font.setPixelSize(20);
  // Without antialiasing the glyph pixels have exactly the pen colour. Blended edge pixels would
  // match neither colour and InkBox would report a box that is too small.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// The box of the pixels of one colour (any opaque pixel when rgb is 0).
QRect InkBox(const QImage& image, QRgb rgb = 0)
{
  // A default QRect is null, and uniting a null rectangle with another gives the other. The first
  // match therefore sets the box, and an image without a match returns a null box, which the
  // callers test with isNull().
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // The colours made by qRgb have alpha 255, so a search by colour matches fully opaque pixels
      // only. With rgb 0 a partly transparent pixel counts too.
      if (rgb ? p == rgb : qAlpha(p) != 0)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

// A device without paths that records what the painter writes.
class TRecordingEngine : public QPaintEngine {
public:
  struct TItem {
    QPointF fBaseline;
    QRgb fColor;
    QString fText;
  };
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // The painter reports a changed state before the next write, so fPen is the pen in force when
  // drawTextItem runs.
  void updateState(const QPaintEngineState& state) override
  {
    if (state.state() & DirtyPen)
      fPen = state.pen();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override
  {
    // The point is the left end of the baseline, not the top of the text cell. The expected
    // positions therefore have the font's ascent added.
    fItems.push_back({p, fPen.color().rgb(), item.text()});
  }
  Type type() const override { return User; }
  std::vector<TItem> fItems;
  QPen fPen;
};

class TRecordingDevice : public QPaintDevice {
public:
  // paintEngine() is const but must return an engine that can be changed, which is why fEngine is
  // mutable.
  QPaintEngine* paintEngine() const override { return &fEngine; }
  int metric(PaintDeviceMetric m) const override
  {
    switch (m) {
      // The metrics have to agree with each other: 200 pixels at 96 dpi are 200 / 96 * 25.4 =
      // 52.9, so 53 millimetres.
      case PdmWidth: case PdmHeight: return 200;
      case PdmWidthMM: case PdmHeightMM: return 53;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 32;
    }
  }
  mutable TRecordingEngine fEngine;
};

}  // namespace

TEST(StrokedText, EmptyTextDrawsNothing)
{
  QImage image = NewImage();
  QPainter canvas(&image);
  canvas.setFont(TestFont());
  TStrokedTextPath path;
  BuildTextPath(canvas, path, QString());
  EXPECT_EQ(path.Count, 0);
  DrawTextPath(canvas, path, 10, 10, 4, kText, kOutline);
  DrawStrokedText(canvas, QString(), 10, 10, 4, kText, kOutline);
  DrawHaloText(canvas, QString(), 10, 10, kText, kOutline);
  canvas.end();
  EXPECT_TRUE(InkBox(image).isNull());
}

TEST(StrokedText, PathRouteOutlinesTheTextAtItsTopLeft)
{
  // The plain text written with its cell's top at (20, 15).
  QImage plain = NewImage();
  {
    QPainter canvas(&plain);
    canvas.setFont(TestFont());
    canvas.setPen(QColor(kTextRgb));
    // drawText takes the baseline, so adding the ascent puts the top of the text cell at y = 15,
    // the place DrawStrokedText is given below.
    canvas.drawText(QPoint(20, 15 + canvas.fontMetrics().ascent()), "Smith");
  }
  const QRect textBox = InkBox(plain, kTextRgb);
  ASSERT_FALSE(textBox.isNull());

  QImage image = NewImage();
  QPainter canvas(&image);
  canvas.setFont(TestFont());
  // Black differs from the text colour, so the check after the call can tell that DrawStrokedText
  // changed the pen.
  canvas.setPen(Qt::black);
  DrawStrokedText(canvas, "Smith", 20, 15, 5, kText, kOutline);
  EXPECT_EQ(canvas.pen().color().rgb(), kTextRgb);  // left at the text colour
  canvas.end();
  // The text is written exactly as plain text, the outline reaches past it.
  EXPECT_EQ(InkBox(image, kTextRgb), textBox);
  const QRect outlineBox = InkBox(image, kOutlineRgb);
  // A pen of width 5 is centred on the glyph edge, so about 2.5 pixels lie outside it. With the
  // text starting at x = 21, the left checks together accept an outline that starts from 17 to 19.
  EXPECT_LE(outlineBox.left(), textBox.left() - 1);
  EXPECT_GE(outlineBox.right(), textBox.right() + 1);
  EXPECT_LE(outlineBox.top(), textBox.top() - 1);
  // About half of the pen width beyond the glyphs.
  EXPECT_LE(outlineBox.left(), textBox.left() - 2);
  EXPECT_GE(outlineBox.left(), textBox.left() - 4);
}

TEST(StrokedText, PreparedPathDrawsTheSameAtEveryPlace)
{
  QImage image = NewImage();
  QPainter canvas(&image);
  canvas.setFont(TestFont());
  // An unusual colour that nothing here draws with, so an equal pen afterwards means it was put
  // back. DrawStrokedText, in contrast, leaves the pen at the text colour.
  const QPen before(QColor(1, 2, 3));
  canvas.setPen(before);
  TStrokedTextPath path;
  BuildTextPath(canvas, path, "Ann");
  EXPECT_GT(path.Count, 0);
  EXPECT_EQ(path.Text, "Ann");
  // The two places are (110, 20) apart, and so are the corners of the two copies taken below. Any
  // difference between the copies would therefore come from the drawing and not from the cropping.
  DrawTextPath(canvas, path, 5, 5, 3, kText, kOutline);
  DrawTextPath(canvas, path, 115, 25, 3, kText, kOutline);
  EXPECT_EQ(canvas.pen(), before);
  canvas.end();
  const QImage left = image.copy(0, 0, 110, 40);
  const QImage right = image.copy(110, 20, 110, 40);
  EXPECT_EQ(left, right);
  // Filled in the text colour over the outline, near the plain text's box.
  const QRect fill = InkBox(left, kTextRgb);
  ASSERT_FALSE(fill.isNull());
  const QRect outline = InkBox(left, kOutlineRgb);
  // The outline has to reach at least one pixel past the fill on all four sides.
  EXPECT_TRUE(outline.contains(fill.adjusted(-1, -1, 1, 1)));
}

TEST(StrokedText, HaloOnDevicesWithoutPaths)
{
  TRecordingDevice device;
  QPainter canvas(&device);
  QFont font = TestFont();
  canvas.setFont(font);
  const QColor penColor(10, 20, 30);
  canvas.setPen(penColor);
  const int ascent = canvas.fontMetrics().ascent();

  TStrokedTextPath path;
  BuildTextPath(canvas, path, "Lee");
  // The engine declares no painter paths, so no path is built. The text is still kept, because
  // DrawTextPath needs it to write a halo instead.
  EXPECT_EQ(path.Count, 0);
  EXPECT_EQ(path.Text, "Lee");

  DrawHaloText(canvas, "Lee", 50, 40, kText, kOutline);
  EXPECT_EQ(canvas.pen().color(), penColor);  // restored
  // Both functions fall back to the same halo as DrawHaloText. The width 4 has no effect here: the
  // expected offsets stay at one pixel.
  DrawTextPath(canvas, path, 50, 40, 4, kText, kOutline);
  DrawStrokedText(canvas, "Lee", 50, 40, 4, kText, kOutline);
  canvas.end();

  // The eight neighbours row by row from the top left, without the centre. The text itself comes
  // as the ninth write, so it lies over the outline copies.
  const int order[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  ASSERT_EQ(device.fEngine.fItems.size(), 27u);  // three halos of nine writes
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 9; ++i) {
      // The items of the three calls follow each other, so write 3 of round 1 is item 12. Its
      // offset is (-1, 0), hence x = 49 on the unshifted baseline.
      const auto& item = device.fEngine.fItems[round * 9 + i];
      const QPointF expected = i < 8 ? QPointF(50 + order[i][0], 40 + ascent + order[i][1])
                                     : QPointF(50, 40 + ascent);
      EXPECT_EQ(item.fBaseline, expected) << round << " " << i;
      EXPECT_EQ(item.fColor, i < 8 ? kOutlineRgb : kTextRgb) << round << " " << i;
      EXPECT_EQ(item.fText, "Lee");
    }
  }
}

TEST(StrokedText, PathFollowsTheDeviceResolution)
{
  // A point-size font on a 144-dpi bitmap: the outline path has the size of
  // the text the painter writes there, not of a 96-dpi one.
  for (const int dpi : {96, 144}) {
    QImage written(300, 90, QImage::Format_ARGB32_Premultiplied);
    // Rounded to the nearest whole number: 96 dpi gives 3780 dots per metre and 144 dpi gives
    // 5669.
    written.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    written.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    written.fill(Qt::transparent);
    // Copied before anything is painted, so both images start transparent and have the same
    // resolution.
    QImage filled = written;
    // A point size depends on the resolution: 14 points are 18.7 pixels at 96 dpi but 28 at 144. A
    // path built for 96 dpi would be a third too small on the second bitmap, far outside the
    // tolerance.
    QFont font(QStringLiteral("DejaVu Sans"), 14);
    font.setStyleStrategy(QFont::NoAntialias);
    {
      QPainter canvas(&written);
      canvas.setFont(font);
      canvas.setPen(QColor(kTextRgb));
      canvas.drawText(QPoint(10, 10 + canvas.fontMetrics().ascent()), "Regional");
    }
    {
      QPainter canvas(&filled);
      canvas.setFont(font);
      TStrokedTextPath path;
      BuildTextPath(canvas, path, "Regional");
      FillTextPath(canvas, path, 10, 10, kText);
    }
    const QRect a = InkBox(written, kTextRgb);
    const QRect b = InkBox(filled, kTextRgb);
    ASSERT_FALSE(a.isNull());
    // Two pixels are allowed because filling a path and writing glyphs may round the edges
    // differently.
    EXPECT_LE(std::abs(a.width() - b.width()), 2) << dpi;
    EXPECT_LE(std::abs(a.height() - b.height()), 2) << dpi;
    EXPECT_LE((a.topLeft() - b.topLeft()).manhattanLength(), 2) << dpi;
  }
}
