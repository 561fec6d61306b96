#pragma once
#include <QPolygon>
#include <QRect>

#include "model/GeoCenter.h"

class QPainter;

// The marker symbols shared by the legends, the account layers and the
// centre layer. Offsets are taken to the nearest integer, halves to even.

// The five-pointed star of radius r at (cx, cy): eleven points, the last
// closing the outline at the top.
QPolygon StarPolygon(int cx, int cy, double r);
// The diamond of radius r: top, right, bottom, left and the top again.
QPolygon DiamondPolygon(int cx, int cy, int r);

// A box given by its corners with the right and bottom edges excluded, as
// the rectangle and ellipse of a pen of one pixel cover it.
inline QRect ExclusiveBox(int left, int top, int right, int bottom)
{
  return QRect(left, top, right - left - 1, bottom - top - 1);
}
// The ellipse and the rectangle filling the box with the painter's brush and
// outlining it with its pen.
void DrawBoxEllipse(QPainter& canvas, int left, int top, int right, int bottom);
void DrawBoxRectangle(QPainter& canvas, int left, int top, int right, int bottom);
// A closed polygon filled (alternate rule) and outlined.
void DrawSymbolPolygon(QPainter& canvas, const QPolygon& polygon);

// A centre marker of radius s at (cx, cy): circle and square in the box
// (cx - s, cy - s, cx + s, cy + s), the diamond and the star of radius s.
void DrawCenterSymbol(QPainter& canvas, TCenterShape shape, int cx, int cy, int s);
