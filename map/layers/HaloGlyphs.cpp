#include "map/layers/HaloGlyphs.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The coverage's empty border around the ink: one pixel for each halo shift
// and one for the pixels the composed area reaches past the ink.
constexpr int kBorder = 2;

// x / 255 rounded to nearest, exact for 0 <= x <= 65535.
inline quint32 Div255(quint32 x)
{
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// The four halo writes with coverages c1..c4 cover a pixel with
// 1 - (1 - c1)(1 - c2)(1 - c3)(1 - c4).
inline quint32 HaloCoverage(quint32 c1, quint32 c2, quint32 c3, quint32 c4)
{
  return 255 - Div255(Div255((255 - c1) * (255 - c2)) * Div255((255 - c3) * (255 - c4)));
}

// The pixel with the halo and the text written over it, given the share of
// each in the result (the halo's is what the text leaves of it): the rest
// keeps the pixel.
inline quint32 Compose(quint32 pixel, quint32 halo, quint32 text, quint32 haloShare, quint32 textShare)
{
  const quint32 keep = 255 - haloShare - textShare;
  quint32 result = 0;
  for (int shift = 0; shift < 32; shift += 8)
    result |= Div255(((pixel >> shift) & 255) * keep + ((halo >> shift) & 255) * haloShare +
                     ((text >> shift) & 255) * textShare)
              << shift;
  return result;
}

#if defined(__SSE2__)
// The same in eight 16-bit lanes: eight coverages, or the channels of two
// pixels.
inline __m128i Div255(__m128i x)
{
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

inline __m128i Coverage8(const quint8* p)
{
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// The halo's coverage of eight pixels from the rows above and below.
inline __m128i HaloCoverage(const quint8* above, const quint8* below)
{
  const __m128i full = _mm_set1_epi16(255);
  const __m128i a = _mm_mullo_epi16(_mm_sub_epi16(full, Coverage8(below + 1)), _mm_sub_epi16(full, Coverage8(below - 1)));
  const __m128i b = _mm_mullo_epi16(_mm_sub_epi16(full, Coverage8(above + 1)), _mm_sub_epi16(full, Coverage8(above - 1)));
  return _mm_sub_epi16(full, Div255(_mm_mullo_epi16(Div255(a), Div255(b))));
}

inline __m128i Compose(__m128i pixels, __m128i halo, __m128i text, __m128i haloShare, __m128i textShare)
{
  const __m128i keep = _mm_sub_epi16(_mm_sub_epi16(_mm_set1_epi16(255), haloShare), textShare);
  return Div255(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pixels, keep), _mm_mullo_epi16(halo, haloShare)),
                              _mm_mullo_epi16(text, textShare)));
}

// Four pixels with the shares of lanes 0..3 of h and t.
inline void Compose4(quint32* pixels, __m128i h, __m128i t, __m128i halo, __m128i text)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i h2 = _mm_unpacklo_epi16(h, h), t2 = _mm_unpacklo_epi16(t, t);
  const __m128i low =
      Compose(_mm_unpacklo_epi8(in, zero), halo, text, _mm_unpacklo_epi32(h2, h2), _mm_unpacklo_epi32(t2, t2));
  const __m128i high =
      Compose(_mm_unpackhi_epi8(in, zero), halo, text, _mm_unpackhi_epi32(h2, h2), _mm_unpackhi_epi32(t2, t2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(low, high));
}

// A colour's channels twice, for two pixels.
inline __m128i ColorLanes(quint32 color)
{
  return _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128());
}
#endif

}  // namespace

THaloLineCache::THaloLineCache() : fSets(1) {}

THaloLineCache::~THaloLineCache()
{
  if (fMaskPainter.isActive())
    fMaskPainter.end();
}

void THaloLineCache::Clear()
{
  fSets.resize(1);
  fSets.front().fLines.clear();
  fSets.front().fBytes = 0;
}

std::size_t THaloLineCache::Bytes() const
{
  std::size_t bytes = 0;
  for (const TSet& set : fSets)
    bytes += set.fBytes;
  return bytes;
}

void THaloLineCache::Use(const QFont& font, const QImage& picture)
{
  const int dpmX = picture.dotsPerMeterX(), dpmY = picture.dotsPerMeterY();
  auto it = std::find_if(fSets.begin(), fSets.end(), [&](const TSet& set) {
    return set.fFont == font && set.fDotsPerMeterX == dpmX && set.fDotsPerMeterY == dpmY;
  });
  if (it == fSets.begin())
    return;
  const TSet& current = fSets.front();
  if (current.fDotsPerMeterX != dpmX || current.fDotsPerMeterY != dpmY) {
    // The mask takes the new resolution.
    if (fMaskPainter.isActive())
      fMaskPainter.end();
    fMask = QImage();
  }
  if (it == fSets.end() && fSets.front().fLines.empty()) {
    // A font that drew nothing leaves its place.
    fSets.front().fFont = font;
    fSets.front().fDotsPerMeterX = dpmX;
    fSets.front().fDotsPerMeterY = dpmY;
  } else if (it == fSets.end()) {
    TSet set;
    set.fFont = font;
    set.fDotsPerMeterX = dpmX;
    set.fDotsPerMeterY = dpmY;
    fSets.insert(fSets.begin(), std::move(set));
    if (fSets.size() > kFonts)
      fSets.pop_back();
  } else {
    std::rotate(fSets.begin(), it, it + 1);
  }
}

const THaloLine& THaloLineCache::Line(const QString& text)
{
  QHash<QString, THaloLine>& lines = fSets.front().fLines;
  auto it = lines.find(text);
  if (it != lines.end())
    return *it;
  THaloLine line;
  Rasterise(text, line);
  while (fSets.size() > 1 && Bytes() + line.Bytes() > kBudget)
    fSets.pop_back();
  if (Bytes() + line.Bytes() > kBudget) {
    lines.clear();
    fSets.front().fBytes = 0;
  }
  fSets.front().fBytes += line.Bytes();
  it = lines.emplace(text, std::move(line));
  return *it;
}

void THaloLineCache::EnsureMask(int w, int h)
{
  if (!fMask.isNull() && fMask.width() >= w && fMask.height() >= h)
    return;
  if (fMaskPainter.isActive())
    fMaskPainter.end();
  fMask = QImage(std::max({w, fMask.width(), 64}), std::max({h, fMask.height(), 32}),
                 QImage::Format_ARGB32_Premultiplied);
  fMask.setDotsPerMeterX(fSets.front().fDotsPerMeterX);
  fMask.setDotsPerMeterY(fSets.front().fDotsPerMeterY);
  fMask.fill(Qt::transparent);
  fMaskPainter.begin(&fMask);
  fMaskPainter.setPen(QColor(255, 255, 255));
  fMaskPainter.setBrush(Qt::NoBrush);
}

void THaloLineCache::Rasterise(const QString& text, THaloLine& line)
{
  // Shaped for the mask, which has the pictures' resolution, so that the
  // glyphs rasterise as they would there.
  EnsureMask(1, 1);
  QTextLayout layout(text, fSets.front().fFont, &fMask);
  layout.beginLayout();
  QTextLine textLine = layout.createLine();
  layout.endLayout();
  if (!textLine.isValid())
    return;
  // The runs place the baseline an ascent below the line's top.
  const QList<QGlyphRun> runs = layout.glyphRuns();
  line.fWidth = qRound(textLine.horizontalAdvance());
  QRectF ink;
  for (const QGlyphRun& run : runs) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      const QRectF box = raw.boundingRect(glyphs[i]);
      if (!box.isEmpty())
        ink |= box.translated(positions[i]);
    }
  }
  if (ink.isEmpty())
    return;
  // A pixel of the ink's box to spare for antialiasing, then the border.
  const QRect area = ink.toAlignedRect().adjusted(-1 - kBorder, -1 - kBorder, 1 + kBorder, 1 + kBorder);
  const int w = area.width(), h = area.height();
  EnsureMask(w, h);
  fMaskPainter.setClipRect(QRect(0, 0, w, h));
  for (const QGlyphRun& run : runs)
    fMaskPainter.drawGlyphRun(QPointF(-area.left(), -area.top()), run);
  // The coverage is the mask's alpha, copied into rows with a pad of eight
  // empty bytes on each side; the mask is cleared for the next line.
  const int stride = w + 16;
  fCoverage.assign(std::size_t(stride) * std::size_t(h), 0);
  auto* mask = reinterpret_cast<quint32*>(const_cast<uchar*>(fMask.constBits()));
  const qsizetype maskStride = fMask.bytesPerLine() / 4;
  for (int r = 0; r < h; ++r) {
    quint32* in = mask + r * maskStride;
    quint8* out = fCoverage.data() + std::size_t(r) * std::size_t(stride) + 8;
    for (int c = 0; c < w; ++c)
      out[c] = quint8(in[c] >> 24);
    std::memset(in, 0, std::size_t(w) * 4);
  }
  // A pixel at s takes the halo written at (dx, dy) with the coverage at
  // s - (dx, dy); the outer ring of the area only gives. The halo's share is
  // its coverage less what the text covers of it.
  fHaloRow.assign(std::size_t(w) + 8, 0);
  fSpans.clear();
  fShares.clear();
  for (int r = 1; r + 1 < h; ++r) {
    const quint8* above = fCoverage.data() + std::size_t(r - 1) * std::size_t(stride) + 8;
    const quint8* row = above + stride;
    const quint8* below = row + stride;
    quint8* halo = fHaloRow.data();
    int c = 1;
#if defined(__SSE2__)
    for (; c + 8 <= w - 1; c += 8) {
      const __m128i full = _mm_set1_epi16(255);
      const __m128i t = Coverage8(row + c);
      const __m128i share = Div255(_mm_mullo_epi16(HaloCoverage(above + c, below + c), _mm_sub_epi16(full, t)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(halo + c), _mm_packus_epi16(share, share));
    }
#endif
    for (; c + 1 < w; ++c)
      halo[c] = quint8(Div255(HaloCoverage(below[c + 1], below[c - 1], above[c + 1], above[c - 1]) * (255 - row[c])));
    int first = 1, last = w - 2;
    while (first <= last && (halo[first] | row[first]) == 0)
      ++first;
    while (last >= first && (halo[last] | row[last]) == 0)
      --last;
    if (first > last)
      continue;
    fSpans.push_back({area.top() + r, area.left() + first, last - first + 1, fShares.size()});
    fShares.insert(fShares.end(), halo + first, halo + last + 1);
    fShares.insert(fShares.end(), row + first, row + last + 1);
  }
  line.fSpans.assign(fSpans.begin(), fSpans.end());
  line.fShares.assign(fShares.begin(), fShares.end());
}

bool HaloLineSupports(const QImage& target)
{
  return target.format() == QImage::Format_ARGB32_Premultiplied;
}

void WriteHaloLine(QImage& target, const THaloLine& line, int x, int y, QRgb haloColor, QRgb textColor)
{
  auto* pixels = reinterpret_cast<quint32*>(target.bits());
  const qsizetype stride = target.bytesPerLine() / 4;
  const int width = target.width(), height = target.height();
  const quint32 halo = haloColor | 0xff000000u, text = textColor | 0xff000000u;
#if defined(__SSE2__)
  const __m128i haloLanes = ColorLanes(halo), textLanes = ColorLanes(text);
#endif
  for (const THaloLine::TSpan& span : line.fSpans) {
    const int ty = y + span.fY;
    if (ty < 0 || ty >= height)
      continue;
    // The span's pixels on the picture: columns i0 .. i1 - 1 of the span.
    const int tx = x + span.fX;
    const int i0 = std::max(0, -tx), i1 = std::min(span.fLength, width - tx);
    const quint8* h = line.fShares.data() + span.fFirst;
    const quint8* t = h + span.fLength;
    quint32* out = pixels + ty * stride + tx;
    int i = i0;
#if defined(__SSE2__)
    for (; i + 8 <= i1; i += 8) {
      const __m128i h8 = Coverage8(h + i), t8 = Coverage8(t + i);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(h8, t8), _mm_setzero_si128())) == 0xFFFF)
        continue;
      Compose4(out + i, h8, t8, haloLanes, textLanes);
      Compose4(out + i + 4, _mm_unpackhi_epi64(h8, h8), _mm_unpackhi_epi64(t8, t8), haloLanes, textLanes);
    }
#endif
    for (; i < i1; ++i)
      if (h[i] | t[i])
        out[i] = Compose(out[i], halo, text, h[i], t[i]);
  }
}
