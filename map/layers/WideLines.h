#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>

// Fills every pixel whose centre lies within width / 2 of a polyline (round
// ends and joins, the look of a wide solid pen) in one colour, written
// straight into a premultiplied ARGB picture: far quicker than stroking a
// path for the thousands of short lines of a map layer. Even widths centre
// half a pixel up and left, so a width covers that many rows and columns.
// Points are pixel centres; a single point gives a round dot. Other picture
// formats are drawn through a painter with a round pen.
void FillWidePolyline(QImage& target, const QPoint* points, int count, int width, const QColor& color);
