#pragma once
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRgb>
#include <QString>
#include <cstddef>
#include <vector>

// A line of text shaped and rasterised once: its advance and, for each row
// of pixels that its halo or text touches, the span of those pixels with the
// share of the halo (the four copies together, less what the text covers of
// them) and of the text in each pixel, 0 to 255.
struct THaloLine {
  struct TSpan {
    int fY, fX, fLength;  // relative to the line's top-left corner
    std::size_t fFirst;   // the halo shares in fShares, the text shares after them
  };
  int fWidth = 0;
  std::vector<TSpan> fSpans;
  std::vector<quint8> fShares;

  std::size_t Bytes() const { return fShares.size() + fSpans.size() * sizeof(TSpan); }
};

// The lines of texts in a font on pictures of a resolution, each shaped and
// rasterised the first time it is asked for. The lines of the last few fonts
// are kept (a zoom back to a size drawn before finds them); past its budget
// the cache drops the lines of the fonts used longest ago, then those of the
// font in use.
class THaloLineCache {
public:
  THaloLineCache();
  ~THaloLineCache();
  THaloLineCache(const THaloLineCache&) = delete;
  THaloLineCache& operator=(const THaloLineCache&) = delete;

  // The font and resolution of the lines asked for from now on.
  void Use(const QFont& font, const QImage& picture);
  const THaloLine& Line(const QString& text);
  // Lines kept of the font in use.
  int Count() const { return int(fSets.front().fLines.size()); }
  void Clear();

  // Bytes of coverage kept at most, and fonts.
  static constexpr std::size_t kBudget = std::size_t(24) << 20;
  static constexpr std::size_t kFonts = 3;

private:
  struct TSet {
    QFont fFont;
    int fDotsPerMeterX = 0, fDotsPerMeterY = 0;
    QHash<QString, THaloLine> fLines;
    std::size_t fBytes = 0;
  };

  void Rasterise(const QString& text, THaloLine& line);
  // A mask of at least w x h pixels, cleared, its painter open.
  void EnsureMask(int w, int h);
  std::size_t Bytes() const;

  // The font in use first, then those used before it.
  std::vector<TSet> fSets;
  QImage fMask;
  QPainter fMaskPainter;
  // Room for the line being made.
  std::vector<quint8> fCoverage, fHaloRow, fShares;
  std::vector<THaloLine::TSpan> fSpans;
};

// Writes a line with a one-pixel halo onto a premultiplied ARGB picture:
// the four halo copies at (x - 1, y - 1), (x + 1, y - 1), (x - 1, y + 1),
// (x + 1, y + 1) and then the text at (x, y), blended from the line's
// coverage, as writing its glyphs five times does. Colours are opaque.
void WriteHaloLine(QImage& target, const THaloLine& line, int x, int y, QRgb haloColor, QRgb textColor);
// The pictures WriteHaloLine composes onto; others take the glyphs directly.
bool HaloLineSupports(const QImage& target);
