#pragma once
#include <QColor>
#include <QImage>
#include <vector>

#include "model/Segment.h"

class QPainter;

// Whether the account layers draw a shape (the later shapes draw nothing).
inline bool SegmentShapeDrawn(TSegmentShape shape) { return shape <= ssStar; }

// An account symbol of half-side r at (cx, cy) in the painter's pen and
// brush: ssRectangle and ssCircle fill the box (cx - r, cy - r, cx + r,
// cy + r), ssRoundedRectangle rounds its corners with a 5 x 5 ellipse,
// ssDiamond and ssStar have radius r; later shapes draw nothing.
void DrawSegmentSymbol(QPainter& canvas, TSegmentShape shape, int cx, int cy, int r);

// One account symbol drawn once, without antialiasing, and copied pixel for
// pixel wherever it is needed: the same pixels as drawing it there.
class TSymbolStamp {
public:
  // An invalid fill colour leaves the symbol unfilled (outline only).
  TSymbolStamp(TSegmentShape shape, int r, const QColor& pen, const QColor& fill);

  // Copies the symbol's pixels centred at (x, y) into a premultiplied ARGB
  // picture, clipped to it.
  void StampAt(QImage& target, int x, int y) const;

private:
  struct TRun {
    int fDy, fDx, fLength, fFirst;
  };
  int fOrigin = 0;
  std::vector<TRun> fRuns;
  std::vector<QRgb> fPixels;
};
