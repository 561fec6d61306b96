#include "map/layers/HaloGlyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

// x * a / 255 as the painter's blends round it.
inline quint32 ByteMul(quint32 x, quint32 a)
{
  const quint32 t = x * a;
  return (t + (t >> 8) + 0x80) >> 8;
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
  // (x + 128) * 257 >> 16 is the same rounding.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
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

// Eight pixels over transparent ground from the halo's and the text's
// shares: each channel the two colours by their shares, alpha the sum.
inline void ComposeOverNothing(quint32* pixels, __m128i h, __m128i t, quint32 halo, quint32 text)
{
  auto channel = [&](int shift) {
    const __m128i hc = _mm_set1_epi16(short((halo >> shift) & 255));
    const __m128i tc = _mm_set1_epi16(short((text >> shift) & 255));
    return Div255(_mm_add_epi16(_mm_mullo_epi16(hc, h), _mm_mullo_epi16(tc, t)));
  };
  const __m128i bg = _mm_or_si128(channel(0), _mm_slli_epi16(channel(8), 8));
  const __m128i ra = _mm_or_si128(channel(16), _mm_slli_epi16(_mm_add_epi16(h, t), 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi16(bg, ra));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4), _mm_unpackhi_epi16(bg, ra));
}

// A colour's channels twice, for two pixels.
inline __m128i ColorLanes(quint32 color)
{
  return _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128());
}
#endif

}  // namespace

THaloLineCache::THaloLineCache(std::size_t budget) : fBudget(std::max(budget, 2 * kBlockBytes)), fSets(1) {}

THaloLineCache::~THaloLineCache() = default;

void THaloLineCache::Clear()
{
  fSets.resize(1);
  TSet& set = fSets.front();
  ClearLines(set);
  fSpareBlocks.clear();
  set.fAdvances.clear();
  set.fGlyphs.clear();
  set.fGlyphBytes.clear();
  set.fBytes = 0;
  fShapes.clear();
  fShapeBytes = 0;
}

std::size_t THaloLineCache::SetBytes() const
{
  std::size_t bytes = 0;
  for (const TSet& set : fSets)
    bytes += set.fBytes;
  return bytes;
}

std::size_t THaloLineCache::Bytes() const { return SetBytes() + fSpareBlocks.size() * kBlockBytes; }

void THaloLineCache::Use(const QFont& font, const QImage& picture)
{
  // Font engines belong to the thread that made them: taken again for each
  // drawing.
  fFace = TFace();
  const int dpmX = picture.dotsPerMeterX(), dpmY = picture.dotsPerMeterY();
  auto it = std::find_if(fSets.begin(), fSets.end(), [&](const TSet& set) {
    return set.fFont == font && set.fDotsPerMeterX == dpmX && set.fDotsPerMeterY == dpmY;
  });
  if (it == fSets.begin())
    return;
  const TSet& current = fSets.front();
  if (current.fDotsPerMeterX != dpmX || current.fDotsPerMeterY != dpmY)
    fMask = QImage();  // the mask takes the new resolution
  if (it == fSets.end() && fSets.front().fLines.empty() && fSets.front().fGlyphs.empty()) {
    // A font that drew nothing leaves its place.
    fSets.front() = TSet();
    it = fSets.begin();
  } else if (it == fSets.end()) {
    fSets.insert(fSets.begin(), TSet());
    if (fSets.size() > kFonts)
      DropOldest();
    it = fSets.begin();
  } else {
    std::rotate(fSets.begin(), it, it + 1);
    return;
  }
  it->fFont = font;
  it->fDotsPerMeterX = dpmX;
  it->fDotsPerMeterY = dpmY;
}

std::byte* THaloLineCache::Allocate(TSet& set, std::size_t bytes)
{
  bytes = (bytes + 7) & ~std::size_t(7);
  if (bytes > set.fBlockLeft) {
    // A block of before where there is one: fresh memory costs a page
    // fault for each page first written.
    const std::size_t size = std::max(kBlockBytes, bytes);
    if (size == kBlockBytes && !fSpareBlocks.empty()) {
      set.fBlocks.push_back(std::move(fSpareBlocks.back()));
      fSpareBlocks.pop_back();
    } else {
      set.fBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    }
    set.fBlockSize = size;
    set.fBlockLeft = size;
    set.fBytes += size;
  }
  std::byte* at = set.fBlocks.back().get() + (set.fBlockSize - set.fBlockLeft);
  set.fBlockLeft -= bytes;
  return at;
}

void THaloLineCache::ClearLines(TSet& set)
{
  set.fLines.clear();
  set.fBytes = set.fGlyphBytes.size() + std::size_t(set.fGlyphs.size()) * sizeof(TGlyph);
  // The blocks kept for the lines to come while the budget holds them.
  for (auto& block : set.fBlocks)
    if (SetBytes() + (fSpareBlocks.size() + 1) * kBlockBytes <= fBudget)
      fSpareBlocks.push_back(std::move(block));
  set.fBlocks.clear();
  set.fBlockSize = 0;
  set.fBlockLeft = 0;
}

void THaloLineCache::DropOldest()
{
  ClearLines(fSets.back());
  fSets.pop_back();
}

void THaloLineCache::Shrink(std::size_t incoming)
{
  while (fSets.size() > 1 && SetBytes() + incoming > fBudget)
    DropOldest();
  TSet& set = fSets.front();
  if (SetBytes() + incoming <= fBudget)
    return;
  ClearLines(set);
  if (set.fBytes + incoming <= fBudget)
    return;
  set.fGlyphs.clear();
  set.fGlyphBytes.clear();
  set.fBytes = 0;
}

const THaloLine& THaloLineCache::Line(const QString& text)
{
  {
    QHash<QString, THaloLine>& lines = fSets.front().fLines;
    auto it = lines.find(text);
    if (it != lines.end())
      return *it;
  }
  THaloLine line;
  if (!ComposeFromGlyphs(text, line))
    RasteriseLaidOut(text, line);
  TSet& set = fSets.front();
  return *set.fLines.emplace(text, line);
}

void THaloLineCache::EnsureMask(int w, int h)
{
  if (fMask.isNull() || fMask.width() < w || fMask.height() < h) {
    fMask = QImage(std::max({w, fMask.width(), 64}), std::max({h, fMask.height(), 32}),
                   QImage::Format_ARGB32_Premultiplied);
    fMask.setDotsPerMeterX(fSets.front().fDotsPerMeterX);
    fMask.setDotsPerMeterY(fSets.front().fDotsPerMeterY);
    fMask.fill(Qt::transparent);
  }
}

THaloLineCache::TFace& THaloLineCache::Face()
{
  if (fFace.fReady)
    return fFace;
  fFace.fReady = true;
  // The engine, ascent and units of the font as a line lays them out on the
  // pictures' resolution.
  EnsureMask(1, 1);
  const QFont& font = fSets.front().fFont;
  QTextLayout probe(QStringLiteral("0"), font, &fMask);
  probe.beginLayout();
  QTextLine probeLine = probe.createLine();
  probe.endLayout();
  const QList<QGlyphRun> runs = probe.glyphRuns();
  if (!probeLine.isValid() || runs.size() != 1)
    return fFace;
  fFace.fRaw = runs.front().rawFont();
  fFace.fAscent = probeLine.ascent();
  fFace.fUnitsPerEm = fFace.fRaw.unitsPerEm();
  const qreal pixels = fFace.fRaw.pixelSize();
  if (fFace.fUnitsPerEm < 16 || pixels <= 0)
    return fFace;
  fFace.fScale = (qint64(std::llround(pixels * 64)) << 16) / qint64(fFace.fUnitsPerEm);
  fFace.fAntialiased = !(font.styleStrategy() & QFont::NoAntialias);
  // The painter keeps glyphs up to a size in its glyph cache, placed in
  // quarters of a pixel (antialiased) or whole pixels; larger ones it fills
  // as outlines at their exact place.
  static const int largestCached = [] {
    const int size = qEnvironmentVariableIntValue("QT_MAX_CACHED_GLYPH_SIZE");
    return size > 0 ? size : 64;
  }();
  if (pixels * pixels > qreal(largestCached) * largestCached)
    fFace.fClasses = 64;
  else
    fFace.fClasses = fFace.fAntialiased ? 5 : 1;
  // Shapes are kept for the face at a size where a font unit is at least
  // 1/64 pixel, so that the shaper's additions give back their font units;
  // the font engine keeps the glyphs of such a size.
  const int shapePixels = std::max(64, int(std::ceil(fFace.fUnitsPerEm / 64)));
  QFont shapeFont = font;
  shapeFont.setPixelSize(shapePixels);
  if (!(shapeFont == fShapeFont)) {
    fShapeFont = shapeFont;
    fShapeScale = (qint64(shapePixels) * 64 << 16) / qint64(fFace.fUnitsPerEm);
    fShapes.clear();
    fShapeBytes = 0;
  }
  fFace.fValid = true;
  return fFace;
}

int THaloLineCache::PlaceClass(int fraction) const
{
  // The painter's place of a cached glyph within its pixel: a quarter, taken
  // from the place 1/64 pixel further on (the last 1/64 rounds up to the next
  // pixel).
  switch (fFace.fClasses) {
  case 1:
    return 0;
  case 5:
    return (fraction + 1) >> 4;
  default:
    return fraction;
  }
}

const THaloLineCache::TShape& THaloLineCache::Shape(const QString& text)
{
  auto it = fShapes.find(text);
  if (it != fShapes.end())
    return *it;
  if (fShapeBytes > kShapeBudget) {
    fShapes.clear();
    fShapeBytes = 0;
  }
  TShape shape;
  const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
  });
  if (plain) {
    QTextLayout layout(text, fShapeFont, &fMask);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (textLine.isValid() && runs.size() <= 1) {
      // Without glyphs nothing is drawn and nothing advances.
      shape.fAlone = runs.size() == 1 || textLine.horizontalAdvance() == 0;
      shape.fKerning.assign(1, 0);
      if (runs.size() == 1) {
        const QGlyphRun& run = runs.front();
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        shape.fAlone = raw.familyName() == fFace.fRaw.familyName() && raw.styleName() == fFace.fRaw.styleName() &&
                       positions.size() == glyphs.size();
        if (shape.fAlone) {
          const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
          const qsizetype n = glyphs.size();
          shape.fGlyphs.assign(glyphs.begin(), glyphs.end());
          shape.fKerning.resize(std::size_t(n) + 1);
          // The layout's places less the advances are what the shaper added,
          // font units it scaled and rounded: the units it took.
          auto units = [&](qreal v, qint32& out) {
            const qint64 x64 = std::llround(v * 64);
            const qint64 guess = qint64(std::llround(double(x64) * 65536.0 / double(fShapeScale)));
            for (qint64 u = guess - 1; u <= guess + 1; ++u)
              if (((u * fShapeScale + 32768) >> 16) == x64) {
                out = qint32(u);
                return true;
              }
            return false;
          };
          qreal at = 0;
          for (qsizetype i = 0; i <= n && shape.fAlone; ++i) {
            const qreal next = i < n ? positions[i].x() : textLine.horizontalAdvance();
            shape.fAlone = units(next - at, shape.fKerning[std::size_t(i)]) &&
                           (i == n || positions[i].y() == positions.front().y());
            if (i < n)
              at = next + advances[i].x();
          }
        }
      }
    }
  }
  if (!shape.fAlone) {
    shape.fGlyphs.clear();
    shape.fKerning.clear();
  }
  fShapeBytes += std::size_t(text.size()) * 2 + shape.fGlyphs.size() * 8 + 64;
  return *fShapes.emplace(text, std::move(shape));
}

void THaloLineCache::RenderGlyphs()
{
  TSet& set = fSets.front();
  const QRawFont& raw = fFace.fRaw;
  // Each glyph's box with a margin, on a mask large enough for all.
  constexpr int kMargin = 4;
  struct TBox {
    int fX, fY, fWidth, fHeight;  // the glyph's origin on the mask, the area read back
  };
  std::vector<TBox> boxes(fMissing.size(), TBox{0, 0, 0, 0});
  int wMax = 1, hMax = 1;
  for (std::size_t k = 0; k < fMissing.size(); ++k) {
    const QRectF box = raw.boundingRect(quint32(fMissing[k].first >> 8));
    if (box.isEmpty())
      continue;
    boxes[k] = {kMargin - int(std::floor(box.left())), kMargin - int(std::floor(fFace.fAscent + box.top())),
                int(std::ceil(box.width())) + 2 * kMargin + 2, int(std::ceil(box.height())) + 2 * kMargin + 2};
    wMax = std::max(wMax, boxes[k].fWidth);
    hMax = std::max(hMax, boxes[k].fHeight);
  }
  EnsureMask(wMax, hMax);
  QPainter painter(&fMask);
  painter.setPen(QColor(255, 255, 255));
  painter.setBrush(Qt::NoBrush);
  auto* mask = reinterpret_cast<quint32*>(const_cast<uchar*>(fMask.constBits()));
  const qsizetype stride = fMask.bytesPerLine() / 4;
  // Each glyph on the cleared mask at its place within the pixel, its ink
  // read back and cleared.
  for (std::size_t k = 0; k < fMissing.size(); ++k) {
    const auto [key, fraction] = fMissing[k];
    if (set.fGlyphs.contains(key))
      continue;
    const TBox& b = boxes[k];
    TGlyph out;
    if (b.fWidth > 0) {
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes({quint32(key >> 8)});
      run.setPositions({QPointF(fraction / 64.0, fFace.fAscent)});
      painter.setClipRect(QRect(0, 0, b.fWidth, b.fHeight));
      painter.drawGlyphRun(QPointF(b.fX, b.fY), run);
      int x0 = b.fWidth, x1 = -1, y0 = b.fHeight, y1 = -1;
      for (int r = 0; r < b.fHeight; ++r) {
        const quint32* row = mask + r * stride;
        for (int c = 0; c < b.fWidth; ++c)
          if (row[c] >> 24) {
            x0 = std::min(x0, c);
            x1 = std::max(x1, c);
            y0 = std::min(y0, r);
            y1 = std::max(y1, r);
          }
      }
      if (x1 >= 0) {
        // Rows of whole groups of eight, the rest empty.
        out = {x0 - b.fX, y0 - b.fY, x1 - x0 + 1, y1 - y0 + 1, set.fGlyphBytes.size()};
        const int rowBytes = (out.fWidth + 7) & ~7;
        for (int r = y0; r <= y1; ++r) {
          const quint32* row = mask + r * stride;
          for (int c = x0; c < x0 + rowBytes; ++c)
            set.fGlyphBytes.push_back(c <= x1 ? quint8(row[c] >> 24) : 0);
        }
      }
      for (int r = 0; r < b.fHeight; ++r)
        std::memset(mask + r * stride, 0, std::size_t(b.fWidth) * 4);
    }
    set.fGlyphs.insert(key, out);
    set.fBytes += std::size_t((out.fWidth + 7) & ~7) * std::size_t(out.fHeight) + sizeof(TGlyph);
  }
}

bool THaloLineCache::ComposeFromGlyphs(const QString& text, THaloLine& line)
{
  TFace& face = Face();
  if (!face.fValid)
    return false;
  const TShape& shape = Shape(text);
  if (!shape.fAlone)
    return false;
  TSet& set = fSets.front();
  const std::size_t n = shape.fGlyphs.size();
  // Advances not known yet at this size, asked for together.
  QList<quint32> unknown;
  for (quint32 glyph : shape.fGlyphs)
    if (!set.fAdvances.contains(glyph) && !unknown.contains(glyph))
      unknown.push_back(glyph);
  if (!unknown.isEmpty()) {
    const QList<QPointF> advances = face.fRaw.advancesForGlyphIndexes(unknown);
    for (qsizetype i = 0; i < unknown.size() && i < advances.size(); ++i)
      set.fAdvances.insert(unknown[i], qint32(std::llround(advances[i].x() * 64)));
  }
  // The glyphs' places in 1/64 pixel: the advances at this size and the
  // shaper's additions scaled from font units as the shaper rounds them.
  auto scaled = [&](qint32 units) { return (qint64(units) * face.fScale + 32768) >> 16; };
  fPlaces.resize(n);
  fKeys.resize(n);
  fMissing.clear();
  qint64 x = scaled(shape.fKerning[0]);
  for (std::size_t i = 0; i < n; ++i) {
    fPlaces[i] = x;
    const quint32 glyph = shape.fGlyphs[i];
    fKeys[i] = (quint64(glyph) << 8) | quint64(PlaceClass(int(x & 63)));
    if (!set.fGlyphs.contains(fKeys[i]))
      fMissing.emplace_back(fKeys[i], int(x & 63));
    x += set.fAdvances.value(glyph) + scaled(shape.fKerning[i + 1]);
  }
  line.fWidth = qRound(x / 64.0);
  if (!fMissing.empty())
    RenderGlyphs();
  // The ink's box on the line, then the border.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (std::size_t i = 0; i < n; ++i) {
    const TGlyph& g = set.fGlyphs[fKeys[i]];
    if (g.fWidth == 0)
      continue;
    const int gx = int(fPlaces[i] >> 6) + g.fLeft;
    left = std::min(left, gx);
    right = std::max(right, gx + g.fWidth);
    top = std::min(top, g.fTop);
    bottom = std::max(bottom, g.fTop + g.fHeight);
  }
  if (left > right)
    return true;
  left -= kBorder;
  top -= kBorder;
  const int w = right - left + kBorder, h = bottom - top + kBorder;
  // The glyphs blended one after another as the painter blends them.
  const int stride = w + 16;
  fCoverage.assign(std::size_t(stride) * std::size_t(h), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const TGlyph& g = set.fGlyphs[fKeys[i]];
    if (g.fWidth == 0)
      continue;
    const int gx = int(fPlaces[i] >> 6) + g.fLeft - left, gy = g.fTop - top;
    const quint8* in = set.fGlyphBytes.data() + g.fFirst;
    const int rowBytes = (g.fWidth + 7) & ~7;
    for (int r = 0; r < g.fHeight; ++r, in += rowBytes) {
      quint8* out = fCoverage.data() + std::size_t(gy + r) * std::size_t(stride) + 8 + gx;
      int c = 0;
#if defined(__SSE2__)
      // The empty end of the glyph's row leaves the pad as it is.
      for (; c < rowBytes; c += 8) {
        const __m128i glyph = Coverage8(in + c), under = Coverage8(out + c);
        const __m128i t = _mm_mullo_epi16(under, _mm_sub_epi16(_mm_set1_epi16(255), glyph));
        const __m128i kept =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(128)), 8);
        const __m128i sum = _mm_add_epi16(glyph, kept);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(sum, sum));
      }
#endif
      for (; c < g.fWidth; ++c)
        if (in[c])
          out[c] = quint8(in[c] + ByteMul(out[c], 255 - in[c]));
    }
  }
  StoreSpans(left, top, w, h, line);
  return true;
}

void THaloLineCache::RasteriseLaidOut(const QString& text, THaloLine& line)
{
  // Laid out on the mask, which has the pictures' resolution, so that the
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
  {
    QPainter painter(&fMask);
    painter.setPen(QColor(255, 255, 255));
    painter.setBrush(Qt::NoBrush);
    painter.setClipRect(QRect(0, 0, w, h));
    for (const QGlyphRun& run : runs)
      painter.drawGlyphRun(QPointF(-area.left(), -area.top()), run);
  }
  // The coverage is the mask's alpha, copied into rows with a pad of eight
  // empty bytes on each side; the mask is cleared for the next line.
  const int stride = w + 16;
  fCoverage.assign(std::size_t(stride) * std::size_t(h), 0);
  auto* mask = reinterpret_cast<quint32*>(fMask.bits());
  const qsizetype maskStride = fMask.bytesPerLine() / 4;
  for (int r = 0; r < h; ++r) {
    quint32* in = mask + r * maskStride;
    quint8* out = fCoverage.data() + std::size_t(r) * std::size_t(stride) + 8;
    for (int c = 0; c < w; ++c)
      out[c] = quint8(in[c] >> 24);
    std::memset(in, 0, std::size_t(w) * 4);
  }
  StoreSpans(area.left(), area.top(), w, h, line);
}

void THaloLineCache::StoreSpans(int left, int top, int w, int h, THaloLine& line)
{
  // The coverages go straight to the set's blocks: room for the most they
  // can take, the rest given back.
  const std::size_t most = std::size_t(h) * std::size_t(w + 8) * 2;
  Shrink(most + std::size_t(h) * sizeof(THaloLine::TSpan) + kBlockBytes);
  TSet& set = fSets.front();
  quint8* const first = reinterpret_cast<quint8*>(Allocate(set, most));
  quint8* out = first;
  // A pixel at s takes the halo written at (dx, dy) with the coverage at
  // s - (dx, dy); the outer ring of the area only gives.
  const int stride = w + 16;
  fHaloRow.assign(std::size_t(w) + 8, 0);
  fSpans.clear();
  for (int r = 1; r + 1 < h; ++r) {
    const quint8* above = fCoverage.data() + std::size_t(r - 1) * std::size_t(stride) + 8;
    const quint8* row = above + stride;
    const quint8* below = row + stride;
    quint8* halo = fHaloRow.data();
    int c = 1;
#if defined(__SSE2__)
    for (; c + 8 <= w - 1; c += 8) {
      const __m128i cover = HaloCoverage(above + c, below + c);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(halo + c), _mm_packus_epi16(cover, cover));
    }
#endif
    for (; c + 1 < w; ++c)
      halo[c] = quint8(HaloCoverage(below[c + 1], below[c - 1], above[c + 1], above[c - 1]));
    int from = 1, last = w - 2;
    while (from <= last && (halo[from] | row[from]) == 0)
      ++from;
    while (last >= from && (halo[last] | row[last]) == 0)
      --last;
    if (from > last)
      continue;
    // Whole groups of eight, the last filled with empty pixels from the
    // pads.
    const int length = (last - from + 8) & ~7;
    fSpans.push_back({top + r, left + from, length, std::size_t(out - first)});
    std::memcpy(out, halo + from, std::size_t(length));
    std::memcpy(out + length, row + from, std::size_t(length));
    out += 2 * length;
  }
  const std::size_t used = std::size_t(out - first);
  set.fBlockLeft += most - ((used + 7) & ~std::size_t(7));
  if (fSpans.empty())
    return;
  auto* spans = reinterpret_cast<THaloLine::TSpan*>(Allocate(set, fSpans.size() * sizeof(THaloLine::TSpan)));
  std::copy(fSpans.begin(), fSpans.end(), spans);
  line.fSpans = std::span<const THaloLine::TSpan>(spans, fSpans.size());
  line.fCoverage = std::span<const quint8>(first, used);
}

void WriteHaloCopies(QPainter& canvas, const QString& text, int x, int y)
{
  canvas.drawText(QPoint(x - 1, y - 1), text);
  canvas.drawText(QPoint(x + 1, y - 1), text);
  canvas.drawText(QPoint(x - 1, y + 1), text);
  canvas.drawText(QPoint(x + 1, y + 1), text);
}

bool HaloLineSupports(const QImage& target)
{
  return target.format() == QImage::Format_ARGB32_Premultiplied;
}

namespace {

// What a span is written with.
struct TSpanInk {
  quint32 fHalo, fText;
  bool fWithHalo, fWithText;
};

#if defined(__SSE2__)
// Pixels i .. of a span in groups of eight while they last; the index of
// the first pixel left.
int WriteGroups(quint32* out, const quint8* h, const quint8* t, int i, int i1, const TSpanInk& ink)
{
  const __m128i haloLanes = ColorLanes(ink.fHalo), textLanes = ColorLanes(ink.fText);
  const __m128i full = _mm_set1_epi16(255), zero = _mm_setzero_si128();
  const __m128i haloMask = ink.fWithHalo ? full : zero, textMask = ink.fWithText ? full : zero;
  for (; i + 8 <= i1; i += 8) {
    __m128i h8 = _mm_and_si128(Coverage8(h + i), haloMask);
    const __m128i t8 = _mm_and_si128(Coverage8(t + i), textMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(h8, t8), zero)) == 0xFFFF)
      continue;
    h8 = Div255(_mm_mullo_epi16(h8, _mm_sub_epi16(full, t8)));
    const __m128i ground = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i + 4)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(ground, zero)) == 0xFFFF) {
      ComposeOverNothing(out + i, h8, t8, ink.fHalo, ink.fText);
      continue;
    }
    Compose4(out + i, h8, t8, haloLanes, textLanes);
    Compose4(out + i + 4, _mm_unpackhi_epi64(h8, h8), _mm_unpackhi_epi64(t8, t8), haloLanes, textLanes);
  }
  return i;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TV_HALO_WIDE 1
#define TV_WIDE __attribute__((target("avx2")))

TV_WIDE inline __m256i Div255Wide(__m256i x)
{
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Eight shares as the channels of the pixels the unpacked halves of eight
// pixels hold: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
TV_WIDE inline void Spread(__m128i shares, __m256i& low, __m256i& high)
{
  __m256i wide = _mm256_cvtepu16_epi32(shares);
  wide = _mm256_or_si256(wide, _mm256_slli_epi32(wide, 16));
  low = _mm256_unpacklo_epi32(wide, wide);
  high = _mm256_unpackhi_epi32(wide, wide);
}

TV_WIDE inline __m256i ComposeWide(__m256i pixels, __m256i halo, __m256i text, __m256i hs, __m256i ts)
{
  const __m256i keep = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), hs), ts);
  return Div255Wide(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(pixels, keep), _mm256_mullo_epi16(halo, hs)),
                                     _mm256_mullo_epi16(text, ts)));
}

// The same eight pixels at a time in 256-bit registers.
TV_WIDE int WriteGroupsWide(quint32* out, const quint8* h, const quint8* t, int i, int i1, const TSpanInk& ink)
{
  const __m256i haloLanes = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(ink.fHalo)), _mm256_setzero_si256());
  const __m256i textLanes = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(ink.fText)), _mm256_setzero_si256());
  const __m128i full = _mm_set1_epi16(255), zero = _mm_setzero_si128();
  const __m128i haloMask = ink.fWithHalo ? full : zero, textMask = ink.fWithText ? full : zero;
  for (; i + 8 <= i1; i += 8) {
    __m128i h8 = _mm_and_si128(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(h + i))), haloMask);
    const __m128i t8 =
        _mm_and_si128(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + i))), textMask);
    if (_mm_testz_si128(_mm_or_si128(h8, t8), _mm_or_si128(h8, t8)))
      continue;
    h8 = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(h8, _mm_sub_epi16(full, t8)), _mm_set1_epi16(128)),
                         _mm_set1_epi16(257));
    __m256i hLow, hHigh, tLow, tHigh;
    Spread(h8, hLow, hHigh);
    Spread(t8, tLow, tHigh);
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
    const __m256i low = ComposeWide(_mm256_unpacklo_epi8(in, _mm256_setzero_si256()), haloLanes, textLanes, hLow, tLow);
    const __m256i high =
        ComposeWide(_mm256_unpackhi_epi8(in, _mm256_setzero_si256()), haloLanes, textLanes, hHigh, tHigh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
  }
  return i;
}

std::atomic<bool>& UseWideInstructions()
{
  static std::atomic<bool> use = __builtin_cpu_supports("avx2");
  return use;
}
#endif

}  // namespace

bool SetHaloLineWideInstructions(bool use)
{
#if defined(TV_HALO_WIDE)
  UseWideInstructions().store(use && __builtin_cpu_supports("avx2"), std::memory_order_relaxed);
  return UseWideInstructions().load(std::memory_order_relaxed);
#else
  (void)use;
  return false;
#endif
}

void WriteHaloLine(QImage& target, const THaloLine& line, int x, int y, QRgb haloColor, QRgb textColor,
                   THaloPart part)
{
  auto* pixels = reinterpret_cast<quint32*>(target.bits());
  const qsizetype stride = target.bytesPerLine() / 4;
  const int width = target.width(), height = target.height();
  // The halo's share of a pixel is its coverage less what the text covers
  // of it; a part written alone has its own coverage.
  const TSpanInk ink{haloColor | 0xff000000u, textColor | 0xff000000u, part != THaloPart::hpText,
                     part != THaloPart::hpHalo};
#if defined(TV_HALO_WIDE)
  const bool wide = UseWideInstructions().load(std::memory_order_relaxed);
#endif
  for (const THaloLine::TSpan& span : line.fSpans) {
    const int ty = y + span.fY;
    if (ty < 0 || ty >= height)
      continue;
    // The span's pixels on the picture: columns i0 .. i1 - 1 of the span.
    const int tx = x + span.fX;
    const int i0 = std::max(0, -tx), i1 = std::min(span.fLength, width - tx);
    const quint8* h = line.fCoverage.data() + span.fFirst;
    const quint8* t = h + span.fLength;
    quint32* out = pixels + ty * stride + tx;
    int i = i0;
#if defined(TV_HALO_WIDE)
    if (wide)
      i = WriteGroupsWide(out, h, t, i, i1, ink);
#endif
#if defined(__SSE2__)
    i = WriteGroups(out, h, t, i, i1, ink);
#endif
    for (; i < i1; ++i) {
      const quint32 hc = ink.fWithHalo ? h[i] : 0, tc = ink.fWithText ? t[i] : 0;
      if (hc | tc)
        out[i] = Compose(out[i], ink.fHalo, ink.fText, Div255(hc * (255 - tc)), tc);
    }
  }
}

#undef TV_WIDE
#undef TV_HALO_WIDE
