#pragma once
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRgb>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A line of text rasterised once: its advance and, for each row of pixels
// that its halo or text touches, the span of those pixels with the coverage
// of the halo (the four diagonal copies together) and of the text in each
// pixel, 0 to 255.
struct THaloLine {
  struct TSpan {
    int fY, fX, fLength;  // relative to the line's top-left corner
    std::size_t fFirst;   // the halo coverages in fCoverage, the text coverages after them
  };
  int fWidth = 0;
  // Held by the cache that made the line, while it keeps the line.
  std::span<const TSpan> fSpans;
  std::span<const quint8> fCoverage;

  std::size_t Bytes() const { return fCoverage.size() + fSpans.size() * sizeof(TSpan); }
};

// The lines of texts in a font on pictures of a resolution, each made the
// first time it is asked for. A line is composed from the pictures of its
// glyphs: each glyph is rasterised once per font and place within a pixel,
// as the painter places it, and a text is shaped once for all sizes of a
// face (its glyphs and kerning in font units, scaled as the shaper scales
// them). A text the face cannot shape alone (a fallback font, control
// characters) is laid out and rasterised whole.
//
// The lines and glyphs of the last few fonts are kept (a zoom back to a size
// drawn before finds them); past its budget the cache drops the fonts used
// longest ago, then the lines and glyphs of the font in use. One cache serves
// one thread at a time: each label layer has its own, and the font engines it
// rasterises with are taken afresh on the thread of each Use.
class THaloLineCache {
public:
  // Bytes of lines and glyphs kept at most.
  explicit THaloLineCache(std::size_t budget = kBudget);
  ~THaloLineCache();
  THaloLineCache(const THaloLineCache&) = delete;
  THaloLineCache& operator=(const THaloLineCache&) = delete;

  // The font and resolution of the lines asked for from now on.
  void Use(const QFont& font, const QImage& picture);
  // The line of a text; it holds until the next Line, Use or Clear.
  const THaloLine& Line(const QString& text);
  // Lines and glyph pictures kept of the font in use.
  int Count() const { return int(fSets.front().fLines.size()); }
  int GlyphCount() const { return int(fSets.front().fGlyphs.size()); }
  // Texts shaped for the face in use.
  int ShapeCount() const { return int(fShapes.size()); }
  // Bytes held for lines and glyphs (with blocks kept for lines to come),
  // and for shapes.
  std::size_t Bytes() const;
  std::size_t ShapeBytes() const { return fShapeBytes; }
  void Clear();

  std::size_t Budget() const { return fBudget; }

  // Bytes of lines and glyphs kept at most by default, bytes of shapes, and
  // fonts.
  static constexpr std::size_t kBudget = std::size_t(24) << 20;
  static constexpr std::size_t kShapeBudget = std::size_t(4) << 20;
  static constexpr std::size_t kFonts = 3;
  static constexpr std::size_t kBlockBytes = std::size_t(256) << 10;

private:
  // A glyph's coverage at one place within a pixel: fWidth x fHeight bytes
  // at fFirst of the set's glyph bytes, placed at (fLeft, fTop) from the
  // pixel that holds the glyph's origin on the line's top.
  struct TGlyph {
    int fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
    std::size_t fFirst = 0;
  };
  // One font at one resolution.
  struct TSet {
    TSet() = default;
    TSet(TSet&&) noexcept = default;
    TSet& operator=(TSet&&) noexcept = default;

    QFont fFont;
    int fDotsPerMeterX = 0, fDotsPerMeterY = 0;
    QHash<QString, THaloLine> fLines;
    // The lines' spans and coverages, in blocks that never move.
    std::vector<std::unique_ptr<std::byte[]>> fBlocks;
    std::size_t fBlockSize = 0, fBlockLeft = 0;  // of the last block
    QHash<quint32, qint32> fAdvances;  // 1/64 pixel
    QHash<quint64, TGlyph> fGlyphs;    // by glyph and place class
    std::vector<quint8> fGlyphBytes;
    std::size_t fBytes = 0;  // lines and glyphs
  };
  // A text's glyphs and what the shaper adds to their advances, in font
  // units: before the first glyph, then after each.
  struct TShape {
    bool fAlone = false;  // shaped by the face alone, in whole font units
    std::vector<quint32> fGlyphs;
    std::vector<qint32> fKerning;
  };

  // What one Use on its thread works with, made when first needed.
  struct TFace {
    bool fReady = false;
    bool fValid = false;
    QRawFont fRaw;
    qreal fAscent = 0;
    qreal fUnitsPerEm = 0;
    qint64 fScale = 0;     // the shaper's scale of font units: (pixels * 64 << 16) / units per em
    int fClasses = 1;      // places within a pixel told apart: 1, 5 (quarters) or 64
    bool fAntialiased = true;
  };

  bool ComposeFromGlyphs(const QString& text, THaloLine& line);
  void RasteriseLaidOut(const QString& text, THaloLine& line);
  // The halo and text coverages of fCoverage (w x h with its pads) as the
  // spans of the line being made; (left, top) is the area's corner on the
  // line.
  void StoreSpans(int left, int top, int w, int h, THaloLine& line);
  const TShape& Shape(const QString& text);
  TFace& Face();
  int PlaceClass(int fraction) const;
  void RenderGlyphs();
  void Shrink(std::size_t incoming);
  std::size_t SetBytes() const;
  // Room for bytes in the set's blocks, aligned for spans.
  std::byte* Allocate(TSet& set, std::size_t bytes);
  // The set's lines dropped, their blocks kept for others within the budget.
  void ClearLines(TSet& set);
  void DropOldest();
  // A mask of at least w x h pixels, cleared.
  void EnsureMask(int w, int h);

  std::size_t fBudget;
  // The font in use first, then those used before it.
  std::vector<TSet> fSets;
  std::vector<std::unique_ptr<std::byte[]>> fSpareBlocks;  // of kBlockBytes
  TFace fFace;
  // Shapes of the face in use, laid out at the size of fShapeFont.
  QFont fShapeFont;
  qint64 fShapeScale = 0;  // the shaper's scale of font units at that size
  QHash<QString, TShape> fShapes;
  std::size_t fShapeBytes = 0;
  QImage fMask;
  // Room for the line being made.
  std::vector<qint64> fPlaces;
  std::vector<quint64> fKeys;
  std::vector<std::pair<quint64, int>> fMissing;  // glyph key, fraction
  std::vector<quint8> fCoverage, fHaloRow;
  std::vector<THaloLine::TSpan> fSpans;
};

// Which of a line's coverages WriteHaloLine writes: the halo under the text
// (both), or one of them.
enum class THaloPart { hpBoth, hpHalo, hpText };

// Writes a line with a one-pixel halo onto a premultiplied ARGB picture:
// the four halo copies at (x - 1, y - 1), (x + 1, y - 1), (x - 1, y + 1),
// (x + 1, y + 1) and then the text at (x, y), blended from the line's
// coverage, as writing its glyphs five times does. Colours are opaque.
void WriteHaloLine(QImage& target, const THaloLine& line, int x, int y, QRgb haloColor, QRgb textColor,
                   THaloPart part = THaloPart::hpBoth);
// Whether WriteHaloLine takes the processor's wider instructions where it has
// them (the default); the pixels are the same. Returns whether it does now.
bool SetHaloLineWideInstructions(bool use);
// The pictures WriteHaloLine composes onto; others take the glyphs directly.
bool HaloLineSupports(const QImage& target);
// The four halo copies of a text whose baseline starts at (x, y), written
// with the painter's pen.
void WriteHaloCopies(QPainter& canvas, const QString& text, int x, int y);
