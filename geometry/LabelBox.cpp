#include "geometry/LabelBox.h"

#include "geometry/GeoLine.h"
#include "support/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <span>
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

// The ring's edges filed by latitude bands, so that a test looks only at the
// edges of its bands. Each edge is judged by the very expressions of
// TGeoPart::IsPointInPart and IsBoxInPart, so the answers are theirs.
class TBandedRing {
public:
  explicit TBandedRing(const TGeoPart& part) : fPart(part), fV(part.Vertices()) {
    const std::size_t n = fV.size();
    if (n == 0) return;
    fBottom = part.Box().Minimum().Latitude();
    const double height = part.Box().Maximum().Latitude() - fBottom;
    fBands = int(std::clamp<std::size_t>(n / 4, 1, 4096));
    fBandHeight = height > 0 ? height / fBands : 1;
    // Edge i joins vertex i to vertex i - 1; edge 0 closes the ring.
    fStart.assign(std::size_t(fBands) + 1, 0);
    const auto each = [&](const auto& body) {
      for (std::size_t i = 0; i < n; ++i) {
        const TGeoVertex &a = fV[i], &b = fV[i == 0 ? n - 1 : i - 1];
        const int from = Band(std::min(a.fLatitude, b.fLatitude)), to = Band(std::max(a.fLatitude, b.fLatitude));
        for (int k = from; k <= to; ++k) body(k, std::uint32_t(i));
      }
    };
    each([&](int k, std::uint32_t) { ++fStart[std::size_t(k) + 1]; });
    for (std::size_t k = 1; k < fStart.size(); ++k) fStart[k] += fStart[k - 1];
    fEdges.resize(fStart.back());
    std::vector<std::uint32_t> next(fStart.begin(), fStart.end() - 1);
    each([&](int k, std::uint32_t i) { fEdges[next[std::size_t(k)]++] = i; });
  }

  bool IsPointInPart(double x, double y) const {
    if (!fPart.Box().PointInBox(x, y)) return false;
    const std::size_t n = fV.size();
    if (n == 0) return false;
    const int k = Band(y);
    bool inside = false;
    for (std::uint32_t e = fStart[std::size_t(k)]; e < fStart[std::size_t(k) + 1]; ++e) {
      const std::size_t i = fEdges[e];
      const TGeoVertex &pi = fV[i], &pj = fV[i == 0 ? n - 1 : i - 1];
      if (((pi.fLatitude <= y && y < pj.fLatitude) || (pj.fLatitude <= y && y < pi.fLatitude)) &&
          x < (pj.fLongitude - pi.fLongitude) * (y - pi.fLatitude) / (pj.fLatitude - pi.fLatitude) + pi.fLongitude)
        inside = !inside;
    }
    return inside;
  }

  bool IsBoxInPart(const TGeoBox& box) const {
    const double x0 = box.Minimum().Longitude(), y0 = box.Minimum().Latitude();
    const double x1 = box.Maximum().Longitude(), y1 = box.Maximum().Latitude();
    if (!IsPointInPart(x0, y0) || !IsPointInPart(x0, y1) || !IsPointInPart(x1, y1) || !IsPointInPart(x1, y0))
      return false;
    const TGeoVertex sides[4][2] = {{{x0, y1}, {x1, y1}}, {{x1, y1}, {x1, y0}}, {{x1, y0}, {x0, y0}}, {{x0, y0}, {x0, y1}}};
    // Only an edge at the box can cross a side; the margin is far above the
    // rounding of the crossing test.
    const double margin = 1e-7 * (1 + std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)}));
    const double left = x0 - margin, right = x1 + margin, bottom = y0 - margin, top = y1 + margin;
    for (int k = Band(bottom), last = Band(top); k <= last; ++k)
      for (std::uint32_t e = fStart[std::size_t(k)]; e < fStart[std::size_t(k) + 1]; ++e) {
        const std::size_t i = fEdges[e];
        if (i == 0) continue;  // the box test leaves out the closing edge
        const TGeoVertex &s = fV[i - 1], &t = fV[i];
        if (std::max(s.fLongitude, t.fLongitude) < left || std::min(s.fLongitude, t.fLongitude) > right ||
            std::max(s.fLatitude, t.fLatitude) < bottom || std::min(s.fLatitude, t.fLatitude) > top)
          continue;
        for (const auto& side : sides)
          if (SegmentsCross(s, t, side[0], side[1])) return false;
      }
    return true;
  }

private:
  // Monotonic in the latitude, so an edge is filed in every band of its span.
  int Band(double latitude) const {
    const double at = (latitude - fBottom) / fBandHeight;
    return at > 0 ? int(std::min(at, double(fBands - 1))) : 0;
  }

  const TGeoPart& fPart;
  std::span<const TGeoVertex> fV;
  double fBottom = 0, fBandHeight = 1;
  int fBands = 1;
  std::vector<std::uint32_t> fStart{0, 0};
  std::vector<std::uint32_t> fEdges;
};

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
  const TBandedRing ring(part);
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
    found = ring.IsPointInPart(x, y);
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
        inside = ring.IsPointInPart(cx, cy);
      }
      if (!inside) continue;
      double w = 0;
      for (int draw = 0; draw < kMaxDraws && !(w > 0); ++draw) {
        const double r5 = random.NextDouble(), r6 = random.NextDouble();
        w = passSize + (r5 - r6) * spread;
      }
      if (!(w > 0)) continue;
      CentredBox(candidate, cx, cy, w, w / ratio);
      if (!ring.IsBoxInPart(candidate)) continue;
      // Grow by 10 % while the box still fits, then take back the last step.
      for (int step = 0; step < 1000; ++step) {
        CentredBox(candidate, cx, cy, w * kGrowth, w * kGrowth / ratio);
        if (!ring.IsBoxInPart(candidate)) break;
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
