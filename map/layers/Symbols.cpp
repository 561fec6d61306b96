/*
 * Computes marker outlines in whole pixels and paints them with whatever pen and brush the painter
 * holds. DrawCenterSymbol picks the shape and hands it to the box or polygon helpers, so callers
 * set the colours first.
 */
#include "map/layers/Symbols.h"

#include <QPainter>
#include <cmath>

namespace {

int Offset(double value) { return int(std::lrint(value)); }

}  // namespace

QPolygon StarPolygon(int cx, int cy, double r)
{
  // (x, y) offsets in sevenths of the radius.
  static const double kPoints[11][2] = {{0, -7},   {2, -2},     {7, -1.5}, {3.5, 2},  {5, 7},  {0, 4.5},
                                        {-5, 7},   {-3.5, 2},   {-7, -1.5}, {-2, -2}, {0, -7}};
  // Offsets are rounded before the centre is added, so a star of a given radius looks the same at
  // any position. With r = 10 the point (2, -2) becomes 2.857 and -2.857, rounded to 3 and -3.
  QPolygon polygon(11);
  for (int i = 0; i < 11; ++i)
    polygon.setPoint(i, cx + Offset(kPoints[i][0] * r / 7), cy + Offset(kPoints[i][1] * r / 7));
  return polygon;
}

QPolygon DiamondPolygon(int cx, int cy, int r)
{
  QPolygon polygon;
  polygon << QPoint(cx, cy - r) << QPoint(cx + r, cy) << QPoint(cx, cy + r) << QPoint(cx - r, cy)
          << QPoint(cx, cy - r);
  return polygon;
}

void DrawBoxEllipse(QPainter& canvas, int left, int top, int right, int bottom)
{
  // A box of one pixel or less in either direction is skipped, because ExclusiveBox would give it
  // no width or height.
  if (right - left > 1 && bottom - top > 1)
    canvas.drawEllipse(ExclusiveBox(left, top, right, bottom));
}

void DrawBoxRectangle(QPainter& canvas, int left, int top, int right, int bottom)
{
  if (right - left > 1 && bottom - top > 1)
    canvas.drawRect(ExclusiveBox(left, top, right, bottom));
}

void DrawSymbolPolygon(QPainter& canvas, const QPolygon& polygon)
{
  canvas.drawPolygon(polygon, Qt::OddEvenFill);
}

void DrawCenterSymbol(QPainter& canvas, TCenterShape shape, int cx, int cy, int s)
{
  // With s = 5 at (20, 20) the box runs from 15 to 25 with 25 excluded, while the diamond has
  // corners at 15 and 25. A shape outside these four draws nothing.
  switch (shape) {
  case csCircle:
    DrawBoxEllipse(canvas, cx - s, cy - s, cx + s, cy + s);
    break;
  case csSquare:
    DrawBoxRectangle(canvas, cx - s, cy - s, cx + s, cy + s);
    break;
  case csDiamond:
    DrawSymbolPolygon(canvas, DiamondPolygon(cx, cy, s));
    break;
  case csStar:
    DrawSymbolPolygon(canvas, StarPolygon(cx, cy, s));
    break;
  }
}
