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
// The most times the edges of a ring are filed in bands or cells, on average.
constexpr std::size_t kFiledPerEdge = 8;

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

// The ring's edges filed by latitude bands for the point test and in a grid
// of cells for the box test, so that a test looks only at the edges near
// it. Each edge is judged by the very expressions of TGeoPart::IsPointInPart
// and IsBoxInPart, so the answers are theirs.
class TBandedRing {
public:
  explicit TBandedRing(const TGeoPart& part) : fPart(part), fV(part.Vertices()) {
    const std::size_t n = fV.size();
    if (n == 0) return;
    fBottom = part.Box().Minimum().Latitude();
    const double height = part.Box().Maximum().Latitude() - fBottom;
    // Edge i joins vertex i to vertex i - 1; edge 0 closes the ring.
    const auto each = [&](const auto& body) {
      for (std::size_t i = 0; i < n; ++i) {
        const TGeoVertex &a = fV[i], &b = fV[i == 0 ? n - 1 : i - 1];
        const int from = Band(std::min(a.fLatitude, b.fLatitude)), to = Band(std::max(a.fLatitude, b.fLatitude));
        for (int k = from; k <= to; ++k) body(k, a, b);
      }
    };
    // Four bands a vertex, fewer where long edges would be filed too often.
    for (std::size_t bands = std::clamp<std::size_t>(4 * n, 1, 1 << 18);; bands /= 2) {
      fBands = int(bands);
      fPerBand = height > 0 ? fBands / height : 1;
      std::size_t filed = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const TGeoVertex &a = fV[i], &b = fV[i == 0 ? n - 1 : i - 1];
        filed += std::size_t(Band(std::max(a.fLatitude, b.fLatitude)) - Band(std::min(a.fLatitude, b.fLatitude)) + 1);
      }
      if (filed <= kFiledPerEdge * n || bands == 1) break;
    }
    fStart.assign(std::size_t(fBands) + 1, 0);
    each([&](int k, const TGeoVertex&, const TGeoVertex&) { ++fStart[std::size_t(k) + 1]; });
    for (std::size_t k = 1; k < fStart.size(); ++k) fStart[k] += fStart[k - 1];
    fEdges.resize(fStart.back());
    std::vector<std::uint32_t> next(fStart.begin(), fStart.end() - 1);
    each([&](int k, const TGeoVertex& a, const TGeoVertex& b) {
      fEdges[next[std::size_t(k)]++] = {a.fLongitude, a.fLatitude, b.fLatitude, b.fLongitude - a.fLongitude,
                                        b.fLatitude - a.fLatitude};
    });
    FileCells();
  }

  bool IsPointInPart(double x, double y) const {
    if (!fPart.Box().PointInBox(x, y)) return false;
    bool inside = false, unused = false;
    Crossings(x, x, y, inside, unused);
    return inside;
  }

  // The answers of IsPointInPart for (x0, y) and (x1, y) from one pass over
  // the band.
  void Crossings(double x0, double x1, double y, bool& inside0, bool& inside1) const {
    const int k = Band(y);
    bool in0 = false, in1 = false;
    for (std::uint32_t e = fStart[std::size_t(k)]; e < fStart[std::size_t(k) + 1]; ++e) {
      const TBandEdge& edge = fEdges[e];
      if ((edge.fY <= y && y < edge.fOtherY) || (edge.fOtherY <= y && y < edge.fY)) {
        const double at = edge.fDx * (y - edge.fY) / edge.fDy + edge.fX;
        in0 ^= x0 < at;
        in1 ^= x1 < at;
      }
    }
    inside0 = in0;
    inside1 = in1;
  }

  // The box of the given centre and size, as CentredBox makes it.
  bool IsCentredBoxInPart(double x, double y, double width, double height) {
    return IsBoxInPart(x - width / 2, y - height / 2, x + width / 2, y + height / 2);
  }

  bool IsBoxInPart(double x0, double y0, double x1, double y1) {
    const TGeoBox& bounds = fPart.Box();
    if (!bounds.PointInBox(x0, y0) || !bounds.PointInBox(x0, y1) || !bounds.PointInBox(x1, y1) ||
        !bounds.PointInBox(x1, y0))
      return false;
    bool in0 = false, in1 = false;
    Crossings(x0, x1, y0, in0, in1);
    if (!in0 || !in1) return false;
    Crossings(x0, x1, y1, in0, in1);
    if (!in0 || !in1) return false;
    const TGeoVertex sides[4][2] = {{{x0, y1}, {x1, y1}}, {{x1, y1}, {x1, y0}}, {{x1, y0}, {x0, y0}}, {{x0, y0}, {x0, y1}}};
    // Only an edge at the box can cross a side; the margin is far above the
    // rounding of the crossing test.
    const double margin = 1e-7 * (1 + std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)}));
    const double left = x0 - margin, right = x1 + margin, bottom = y0 - margin, top = y1 + margin;
    // Each edge once a test, however many cells hold it.
    if (++fStamp == 0) {
      std::fill(fSeen.begin(), fSeen.end(), 0);
      fStamp = 1;
    }
    // An edge with both ends strictly on the inner side of a side's line
    // never crosses that side: in the crossing test's own arithmetic both
    // ends then turn the same way (its two products share a factor).
    const auto crosses = [&](std::uint32_t i) {
      if (fSeen[i] == fStamp) return false;
      fSeen[i] = fStamp;
      const TGeoVertex &s = fV[i - 1], &t = fV[i];
      if (std::max(s.fLongitude, t.fLongitude) < left || std::min(s.fLongitude, t.fLongitude) > right ||
          std::max(s.fLatitude, t.fLatitude) < bottom || std::min(s.fLatitude, t.fLatitude) > top)
        return false;
      return (!(s.fLatitude < y1 && t.fLatitude < y1) && SegmentsCross(s, t, sides[0][0], sides[0][1])) ||
             (!(s.fLongitude < x1 && t.fLongitude < x1) && SegmentsCross(s, t, sides[1][0], sides[1][1])) ||
             (!(s.fLatitude > y0 && t.fLatitude > y0) && SegmentsCross(s, t, sides[2][0], sides[2][1])) ||
             (!(s.fLongitude > x0 && t.fLongitude > x0) && SegmentsCross(s, t, sides[3][0], sides[3][1]));
    };
    // So an edge with both ends strictly inside the box never crosses, and
    // only the cells along the sides, which take in every edge that reaches
    // within the margin of a side, are looked at. The cells of a row (a
    // column) lie together in the filing by rows (by columns): a strip along
    // a side is one run of edges per row (column).
    const auto across = [&](double xa, double ya, double xb, double yb) {
      const std::size_t c0 = std::size_t(Column(xa)), c1 = std::size_t(Column(xb));
      for (std::size_t r = std::size_t(Row(ya)), last = std::size_t(Row(yb)); r <= last; ++r) {
        const std::size_t row = r * std::size_t(fColumns);
        for (std::uint32_t e = fByRow.fStart[row + c0], end = fByRow.fStart[row + c1 + 1]; e < end; ++e)
          if (crosses(fByRow.fEdges[e])) return true;
      }
      return false;
    };
    const auto down = [&](double xa, double ya, double xb, double yb) {
      const std::size_t r0 = std::size_t(Row(ya)), r1 = std::size_t(Row(yb));
      for (std::size_t c = std::size_t(Column(xa)), last = std::size_t(Column(xb)); c <= last; ++c) {
        const std::size_t column = c * std::size_t(fRows);
        for (std::uint32_t e = fByColumn.fStart[column + r0], end = fByColumn.fStart[column + r1 + 1]; e < end; ++e)
          if (crosses(fByColumn.fEdges[e])) return true;
      }
      return false;
    };
    for (const std::uint32_t i : fUnfiled)
      if (crosses(i)) return false;
    return !across(left, y1 - margin, right, top) && !across(left, bottom, right, y0 + margin) &&
           !down(left, bottom, x0 + margin, top) && !down(x1 - margin, bottom, right, top);
  }

private:
  // Monotonic in the latitude, so an edge is filed in every band of its span.
  int Band(double latitude) const {
    const double at = (latitude - fBottom) * fPerBand;
    return at > 0 ? int(std::min(at, double(fBands - 1))) : 0;
  }

  int Row(double latitude) const {
    const double at = (latitude - fBottom) * fPerRow;
    return at > 0 ? int(std::min(at, double(fRows - 1))) : 0;
  }
  int Column(double longitude) const {
    const double at = (longitude - fLeft) * fPerColumn;
    return at > 0 ? int(std::min(at, double(fColumns - 1))) : 0;
  }

  static bool Finite(const TGeoVertex& a, const TGeoVertex& b) {
    return std::isfinite(a.fLongitude) && std::isfinite(a.fLatitude) && std::isfinite(b.fLongitude) &&
           std::isfinite(b.fLatitude);
  }

  // Files every edge but the closing one in each cell its box meets; an
  // edge with a coordinate that is not finite is kept aside and looked at
  // by every box test.
  void FileCells() {
    const std::size_t n = fV.size();
    const TGeoBox& bounds = fPart.Box();
    fLeft = bounds.Minimum().Longitude();
    const double width = bounds.Maximum().Longitude() - fLeft, height = bounds.Maximum().Latitude() - fBottom;
    // Eight cells a vertex, close to square; fewer where long edges would be
    // filed too often.
    const double aspect = width > 0 && height > 0 ? width / height : 1;
    for (std::size_t cells = std::clamp<std::size_t>(8 * n, 1, 1 << 20);; cells /= 2) {
      fColumns = int(std::clamp(std::ceil(std::sqrt(double(cells) * aspect)), 1.0, 1024.0));
      fRows = int(std::clamp(std::ceil(double(cells) / fColumns), 1.0, 1024.0));
      fPerColumn = width > 0 ? fColumns / width : 1;
      fPerRow = height > 0 ? fRows / height : 1;
      std::size_t filed = 0;
      for (std::size_t i = 1; i < n; ++i) {
        const TGeoVertex &a = fV[i - 1], &b = fV[i];
        if (Finite(a, b))
          filed += std::size_t(Row(std::max(a.fLatitude, b.fLatitude)) - Row(std::min(a.fLatitude, b.fLatitude)) + 1) *
                   std::size_t(Column(std::max(a.fLongitude, b.fLongitude)) - Column(std::min(a.fLongitude, b.fLongitude)) + 1);
      }
      if (filed <= kFiledPerEdge * n || cells == 1) break;
    }
    const std::size_t rows = std::size_t(fRows), columns = std::size_t(fColumns);
    File(fByRow, [&](std::size_t r, std::size_t c) { return r * columns + c; });
    File(fByColumn, [&](std::size_t r, std::size_t c) { return c * rows + r; });
    fSeen.assign(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
      const TGeoVertex &a = fV[i - 1], &b = fV[i];
      if (!Finite(a, b)) fUnfiled.push_back(std::uint32_t(i));
    }
  }

  // The edges of each cell, the cells in the order that index gives them.
  struct TFiling {
    std::vector<std::uint32_t> fStart{0, 0};
    std::vector<std::uint32_t> fEdges;
  };
  template <class F>
  void File(TFiling& filing, const F& index) {
    const std::size_t n = fV.size();
    const auto each = [&](const auto& body) {
      for (std::size_t i = 1; i < n; ++i) {
        const TGeoVertex &a = fV[i - 1], &b = fV[i];
        if (!Finite(a, b)) continue;
        const int r0 = Row(std::min(a.fLatitude, b.fLatitude)), r1 = Row(std::max(a.fLatitude, b.fLatitude));
        const int c0 = Column(std::min(a.fLongitude, b.fLongitude)), c1 = Column(std::max(a.fLongitude, b.fLongitude));
        for (int r = r0; r <= r1; ++r)
          for (int c = c0; c <= c1; ++c) body(index(std::size_t(r), std::size_t(c)), std::uint32_t(i));
      }
    };
    filing.fStart.assign(std::size_t(fRows) * std::size_t(fColumns) + 1, 0);
    each([&](std::size_t cell, std::uint32_t) { ++filing.fStart[cell + 1]; });
    for (std::size_t k = 1; k < filing.fStart.size(); ++k) filing.fStart[k] += filing.fStart[k - 1];
    filing.fEdges.resize(filing.fStart.back());
    std::vector<std::uint32_t> next(filing.fStart.begin(), filing.fStart.end() - 1);
    each([&](std::size_t cell, std::uint32_t i) { filing.fEdges[next[cell]++] = i; });
  }

  const TGeoPart& fPart;
  std::span<const TGeoVertex> fV;
  double fBottom = 0, fPerBand = 1;
  int fBands = 1;
  // An edge from (fX, fY) to a vertex fDx, fDy away at latitude fOtherY,
  // the differences taken as the ring test takes them.
  struct TBandEdge {
    double fX, fY, fOtherY, fDx, fDy;
  };
  std::vector<std::uint32_t> fStart{0, 0};
  std::vector<TBandEdge> fEdges;
  // The grid of the box test.
  double fLeft = 0, fPerColumn = 1, fPerRow = 1;
  int fColumns = 1, fRows = 1;
  TFiling fByRow, fByColumn;
  std::vector<std::uint32_t> fUnfiled;
  std::vector<std::uint32_t> fSeen;
  std::uint32_t fStamp = 0;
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
  TBandedRing ring(part);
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
      if (!ring.IsCentredBoxInPart(cx, cy, w, w / ratio)) continue;
      // Grow by 10 % while the box still fits, then take back the last step.
      for (int step = 0; step < 1000; ++step) {
        if (!ring.IsCentredBoxInPart(cx, cy, w * kGrowth, w * kGrowth / ratio)) break;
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
