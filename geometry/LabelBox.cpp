#include "geometry/LabelBox.h"

#include "support/Random.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <vector>

namespace {

// Draws before a search gives up on finding a point inside the ring.
constexpr int kMaxDraws = 10000;
constexpr int kCandidates = 200;
constexpr int kUnproductivePasses = 10;
constexpr double kGrowth = 1.1;
constexpr double kSmallestCell = 0.01;

void SetCorners(TGeoBox& box, double x0, double y0, double x1, double y1) {
  box.Minimum().SetLongitude(x0);
  box.Minimum().SetLatitude(y0);
  box.Maximum().SetLongitude(x1);
  box.Maximum().SetLatitude(y1);
}

void CentredBox(TGeoBox& box, double x, double y, double width, double height) {
  SetCorners(box, x - width / 2, y - height / 2, x + width / 2, y + height / 2);
}

double PointToSegment(double px, double py, const TGeoVertex& a, const TGeoVertex& b) {
  const double dx = b.fLongitude - a.fLongitude;
  const double dy = b.fLatitude - a.fLatitude;
  double qx = a.fLongitude, qy = a.fLatitude;
  if (std::abs(dx) > kZeroTolerance || std::abs(dy) > kZeroTolerance) {
    const double t = ((px - a.fLongitude) * dx + (py - a.fLatitude) * dy) / (dx * dx + dy * dy);
    if (t > 1) {
      qx = b.fLongitude;
      qy = b.fLatitude;
    } else if (t > 0) {
      qx = a.fLongitude + t * dx;
      qy = a.fLatitude + t * dy;
    }
  }
  return std::hypot(px - qx, py - qy);
}

void Evaluate(const TGeoPart& part, TBoxValue& box, double& priority) {
  const TGeoPoint c = box.Center();
  box.SetValue(DistanceToPoint(part, c));
  const double w = box.Width(), h = box.Height();
  priority = box.Value() + std::sqrt(w * w / 4 + h * h / 4);
}

}  // namespace

double DistanceToPoint(const TGeoPart& part, const TGeoPoint& point) {
  const auto v = part.Vertices();
  const double px = point.Longitude(), py = point.Latitude();
  double best = 1e40;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) best = std::min(best, PointToSegment(px, py, v[i], v[i + 1]));
  return part.IsPointInPart(px, py) ? best : -best;
}

void FindLargestInternalBox(const TGeoPart& part, TGeoBox& box, double ratio) {
  FindLargestInternalBox(part, box, ratio, ModelRandom());
}

void FindLargestInternalBox(const TGeoPart& part, TGeoBox& box, double ratio, TRandomSource& random) {
  const TGeoPoint centre = part.Center();
  const auto noBox = [&] { SetCorners(box, centre.Longitude(), centre.Latitude(), centre.Longitude(), centre.Latitude()); };
  if (part.PointCount() < 2 || !(ratio > 0)) {
    noBox();
    return;
  }
  const TGeoBox& bounds = part.Box();
  const double x0 = bounds.Minimum().Longitude(), y0 = bounds.Minimum().Latitude();
  const double width = bounds.Width(), height = bounds.Height();

  double x = 0, y = 0;
  bool found = false;
  for (int draw = 0; draw < kMaxDraws && !found; ++draw) {
    const double rx = random.NextDouble();
    const double ry = random.NextDouble();
    x = x0 + rx * width;
    y = y0 + ry * height;
    found = part.IsPointInPart(x, y);
  }
  if (!found) {
    noBox();
    return;
  }

  double best = 0;
  double dx = width, dy = height, spread = std::max(dx, dy);
  const double shrink = std::pow(0.001, 1.0 / 10);
  int unproductive = 0;
  TGeoBox candidate;
  while (unproductive < kUnproductivePasses) {
    // Candidates spread around the pass's starting point and size.
    bool productive = false;
    const double passSize = best;
    double bestX = x, bestY = y;
    for (int c = 0; c < kCandidates; ++c) {
      double cx = 0, cy = 0;
      bool inside = false;
      for (int draw = 0; draw < kMaxDraws && !inside; ++draw) {
        const double r1 = random.NextDouble(), r2 = random.NextDouble();
        const double r3 = random.NextDouble(), r4 = random.NextDouble();
        cx = x + r1 * dx / ratio - r2 * dx / ratio;
        cy = y + r3 * dy - r4 * dy;
        inside = part.IsPointInPart(cx, cy);
      }
      if (!inside) continue;
      double w = 0;
      for (int draw = 0; draw < kMaxDraws && !(w > 0); ++draw) {
        const double r5 = random.NextDouble(), r6 = random.NextDouble();
        w = passSize + (r5 - r6) * spread;
      }
      if (!(w > 0)) continue;
      CentredBox(candidate, cx, cy, w, w / ratio);
      if (!part.IsBoxInPart(candidate)) continue;
      // Grow by 10 % while the box still fits, then take back the last step.
      for (int step = 0; step < 1000; ++step) {
        CentredBox(candidate, cx, cy, w * kGrowth, w * kGrowth / ratio);
        if (!part.IsBoxInPart(candidate)) break;
        w *= kGrowth;
      }
      if (w > best) {
        best = w;
        bestX = cx;
        bestY = cy;
        productive = true;
      }
    }
    x = bestX;
    y = bestY;
    if (!productive) {
      dx *= shrink;
      dy *= shrink;
      spread *= shrink;
      ++unproductive;
    }
  }
  CentredBox(box, x, y, best, best / ratio);
}

void FindLargestInternalBox1(const TGeoPart& part, TGeoBox& box, double ratio) {
  const auto v = part.Vertices();
  double best = 0;
  double bx = 0, by = 0;
  if (ratio > 0)
    for (const TGeoVertex& corner : v)
      for (const TGeoVertex& other : v) {
        if (!(other.fLongitude > corner.fLongitude && other.fLatitude < corner.fLatitude)) continue;
        const double w = std::min(other.fLongitude - corner.fLongitude, (corner.fLatitude - other.fLatitude) * ratio);
        if (w > best && part.IsPointInPart(corner.fLongitude + w, corner.fLatitude - w / ratio)) {
          best = w;
          bx = corner.fLongitude;
          by = corner.fLatitude;
        }
      }
  if (best > 0)
    SetCorners(box, bx, by - best / ratio, bx + best, by);
  else
    box.Reset();
}

void AdvCalculateCenter(TGeoPart& part) {
  part.Center().SetLongitude(0);
  part.Center().SetLatitude(0);
  if (part.PointCount() < 4) return;

  struct TQueued {
    double fPriority;
    TBoxValue fBox;
    bool operator<(const TQueued& o) const { return fPriority < o.fPriority; }
  };
  std::priority_queue<TQueued> queue;
  TQueued seed{0, {}};
  seed.fBox.Assign(part.Box());
  Evaluate(part, seed.fBox, seed.fPriority);
  queue.push(seed);
  double best = -1e50;
  while (!queue.empty()) {
    const TQueued top = queue.top();
    queue.pop();
    if (best > top.fPriority) break;
    if (top.fBox.Value() > best) {
      const TGeoPoint c = top.fBox.Center();
      part.Center().SetLongitude(c.Longitude());
      part.Center().SetLatitude(c.Latitude());
      best = top.fBox.Value();
    }
    const double w = top.fBox.Width(), h = top.fBox.Height();
    if (w < kSmallestCell && h < kSmallestCell) continue;
    const double x0 = top.fBox.Minimum().Longitude(), y0 = top.fBox.Minimum().Latitude();
    const double xm = x0 + w / 2, ym = y0 + h / 2;
    const double quadrants[4][4] = {{x0, y0, xm, ym}, {xm, y0, x0 + w, ym}, {xm, ym, x0 + w, y0 + h}, {x0, ym, xm, y0 + h}};
    for (const auto& q : quadrants) {
      TQueued next{0, {}};
      SetCorners(next.fBox, q[0], q[1], q[2], q[3]);
      Evaluate(part, next.fBox, next.fPriority);
      if (best < next.fPriority) queue.push(next);
    }
  }
}
