/*
 * Paints a wide line as one capsule per segment, filling a single run of pixels in each picture
 * row. The run joins the spans cut by the two end discs with the span of the straight body, which
 * Clip works out. Pixels are overwritten, not blended, so overlapping joints do not darken a
 * translucent colour.
 */
#include "map/layers/WideLines.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The interval of x where lo <= k * x + m <= hi narrows [a, b].
void Clip(double k, double m, double lo, double hi, double& a, double& b)
{
  // The value is constant here, so either every x fits or none does; [1, 0] marks an empty
  // interval, and later narrowing keeps it empty.
  if (k == 0) {
    if (m < lo || m > hi) {
      a = 1;
      b = 0;
    }
    return;
  }
  double u = (lo - m) / k, v = (hi - m) / k;
  // A negative slope swaps the ends: k = -2, m = 4 and limits 0..8 give 2 and -2, hence [-2, 2].
  if (k < 0)
    std::swap(u, v);
  a = std::max(a, u);
  b = std::min(b, v);
}

} // namespace

void FillWidePolyline(QImage& target, const QPoint* points, int count, int width, const QColor& color)
{
  if (count <= 0 || width <= 0 || target.isNull())
    return;
  if (target.format() != QImage::Format_ARGB32_Premultiplied) {
    QPainter painter(&target);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (count == 1)
      painter.drawPoint(points[0]);
    else
      painter.drawPolyline(points, count);
    return;
  }
  const QRgb value = qPremultiply(color.rgba());
  const int w = target.width(), h = target.height();
  uchar* bits = target.bits();
  const qsizetype stride = target.bytesPerLine();
  const double r = width / 2.0, r2 = r * r;
  // Width 4 at x = 10 spans 7.5 to 11.5, pixels 8 to 11; width 3 spans 8.5 to 11.5, pixels 9 to
  // 11.
  const double shift = width % 2 == 0 ? -0.5 : 0;
  constexpr double kEdge = 1e-9;
  constexpr double kInf = std::numeric_limits<double>::infinity();

  // One segment from p to q (p == q: a dot), row by row.
  auto capsule = [&](double px, double py, double qx, double qy) {
    if (std::max(px, qx) + r < 0 || std::min(px, qx) - r > w - 1)
      return;
    const int y0 = std::max(0, int(std::ceil(std::min(py, qy) - r - kEdge)));
    const int y1 = std::min(h - 1, int(std::floor(std::max(py, qy) + r + kEdge)));
    const double dx = qx - px, dy = qy - py;
    const double len2 = dx * dx + dy * dy, len = std::sqrt(len2);
    for (int y = y0; y <= y1; ++y) {
      double lo = kInf, hi = -kInf;
      for (const auto& [cx, cy] : {std::pair{px, py}, std::pair{qx, qy}}) {
        const double e = y - cy;
        if (e * e <= r2 + kEdge) {
          const double half = std::sqrt(std::max(0.0, r2 - e * e));
          lo = std::min(lo, cx - half);
          hi = std::max(hi, cx + half);
        }
      }
      if (len2 > 0) {
        // Along the segment between its ends, within r across it.
        const double ey = y - py;
        double a = -kInf, b = kInf;
        // Both intervals are offsets from px.
        Clip(dx, ey * dy, 0, len2, a, b);
        Clip(dy, -ey * dx, -r * len, r * len, a, b);
        if (a <= b) {
          lo = std::min(lo, px + a);
          hi = std::max(hi, px + b);
        }
      }
      // Skips rows the capsule misses, before an infinity could be converted to int.
      if (!(lo <= hi))
        continue;
      const int x0 = std::max(0, int(std::ceil(lo - kEdge)));
      const int x1 = std::min(w - 1, int(std::floor(hi + kEdge)));
      if (x0 > x1)
        continue;
      QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
      std::fill(row + x0, row + x1 + 1, value);
    }
  };
  if (count == 1) {
    capsule(points[0].x() + shift, points[0].y() + shift, points[0].x() + shift, points[0].y() + shift);
    return;
  }
  for (int i = 1; i < count; ++i)
    capsule(points[i - 1].x() + shift, points[i - 1].y() + shift, points[i].x() + shift, points[i].y() + shift);
}
