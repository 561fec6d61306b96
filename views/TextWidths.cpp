#include "views/TextWidths.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>
#include <limits>

namespace {

// The glyphs the font draws the text with: fewer than its characters where
// it joins them into a ligature.
qsizetype GlyphCount(const QString& text, const QFont& font)
{
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  qsizetype n = 0;
  for (const QGlyphRun& run : layout.glyphRuns())
    n += run.glyphIndexes().size();
  return n;
}

}  // namespace

TTextWidths::TTextWidths(const QFont& font)
    : fFont(font),
      fMetrics(font),
      fKernings(std::size_t(kCount) * kCount, std::numeric_limits<float>::quiet_NaN())
{
  fAdvances.fill(-1);
}

qreal TTextWidths::Advance(int c)
{
  qreal& advance = fAdvances[std::size_t(c)];
  if (advance < 0)
    advance = fMetrics.horizontalAdvance(QChar(char16_t(kFirst + c)));
  return advance;
}

qreal TTextWidths::Kerning(int left, int right)
{
  float& kerning = fKernings[std::size_t(left) * kCount + std::size_t(right)];
  if (std::isnan(kerning)) {
    const QChar pair[2] = {QChar(char16_t(kFirst + left)), QChar(char16_t(kFirst + right))};
    const QString text(pair, 2);
    // A pair the font joins (and any longer ligature starts with one) makes
    // its texts shaped whole.
    kerning = GlyphCount(text, fFont) == 2 ? float(fMetrics.horizontalAdvance(text) - Advance(left) - Advance(right))
                                           : std::numeric_limits<float>::infinity();
  }
  return kerning;
}

qreal TTextWidths::Width(const QString& text)
{
  const QChar* p = text.constData();
  const qsizetype n = text.size();
  qreal width = 0;
  int previous = -1;
  for (qsizetype i = 0; i < n; ++i) {
    const int c = int(p[i].unicode()) - kFirst;
    if (c < 0 || c >= kCount)
      return ShapedWidth(text);
    width += Advance(c);
    if (previous >= 0) {
      const qreal kerning = Kerning(previous, c);
      if (std::isinf(kerning))
        return ShapedWidth(text);
      width += kerning;
    }
    previous = c;
  }
  return width;
}
