/*
 * Draws small marker shapes around a centre point and keeps ready-made copies that can be pasted
 * many times. The TSymbolStamp constructor paints a shape once into a scratch picture through
 * DrawSegmentSymbol, then keeps its non-transparent pixels as horizontal runs. StampAt later
 * shifts those runs to the wanted centre, clips them and copies them row by row without a painter.
 */
#include "map/layers/SegmentSymbols.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "map/layers/MapLayer.h"
#include "map/layers/Symbols.h"

void DrawSegmentSymbol(QPainter& canvas, TSegmentShape shape, int cx, int cy, int r)
{
  switch (shape) {
  case ssRectangle:
    DrawBoxRectangle(canvas, cx - r, cy - r, cx + r, cy + r);
    break;
  case ssCircle:
    DrawBoxEllipse(canvas, cx - r, cy - r, cx + r, cy + r);
    break;
  case ssRoundedRectangle:
    if (r > 0)
      canvas.drawRoundedRect(ExclusiveBox(cx - r, cy - r, cx + r, cy + r), 2.5, 2.5, Qt::AbsoluteSize);
    break;
  case ssDiamond:
    DrawSymbolPolygon(canvas, DiamondPolygon(cx, cy, r));
    break;
  case ssStar:
    DrawSymbolPolygon(canvas, StarPolygon(cx, cy, r));
    break;
  default:
    break;
  }
}

TSymbolStamp::TSymbolStamp(TSegmentShape shape, int r, const QColor& pen, const QColor& fill)
{
  // A margin of two pixels around the symbol's radius holds every pixel the
  // outline may touch.
  fOrigin = std::max(r, 0) + 2;
  // The odd side gives the symbol a true centre pixel: r = 4 makes fOrigin 6 and the side 13, with
  // six pixels on either side of the centre.
  const int side = 2 * fOrigin + 1;
  QImage sprite = NewLayerPicture(side, side);
  {
    QPainter canvas(&sprite);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(pen, 1, Qt::SolidLine));
    canvas.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    DrawSegmentSymbol(canvas, shape, fOrigin, fOrigin, r);
  }
  for (int y = 0; y < side; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(sprite.constScanLine(y));
    int x = 0;
    while (x < side) {
      while (x < side && qAlpha(line[x]) == 0)
        ++x;
      const int start = x;
      while (x < side && qAlpha(line[x]) != 0)
        ++x;
      if (x > start) {
        // fFirst must be taken before the pixels are appended, since it is the index where this
        // run begins in fPixels.
        fRuns.push_back({y - fOrigin, start - fOrigin, x - start, int(fPixels.size())});
        fPixels.insert(fPixels.end(), line + start, line + x);
      }
    }
  }
}

void TSymbolStamp::StampAt(QImage& target, int x, int y) const
{
  const int width = target.width(), height = target.height();
  for (const TRun& run : fRuns) {
    const int row = y + run.fDy;
    if (row < 0 || row >= height)
      continue;
    int from = x + run.fDx, to = from + run.fLength;
    // Pixels cut off at the left edge must be skipped in the source too: x = 2, fDx = -4 and
    // length 9 give from = -2 and to = 7, so seven pixels are copied, starting with the run's
    // third.
    const int skip = from < 0 ? -from : 0;
    from = std::max(from, 0);
    to = std::min(to, width);
    if (to <= from)
      continue;
    QRgb* line = reinterpret_cast<QRgb*>(target.scanLine(row));
    std::memcpy(line + from, fPixels.data() + run.fFirst + skip, std::size_t(to - from) * sizeof(QRgb));
  }
}
