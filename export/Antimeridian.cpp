#include "export/Antimeridian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kTurn = 360;
constexpr double kHalfTurn = 180;

using TCoords = std::vector<TExportCoord>;

bool SamePoint(const TExportCoord& a, const TExportCoord& b)
{
  return a.Longitude == b.Longitude && a.Latitude == b.Latitude;
}

// The ring's distinct walk: without the closing point that repeats the first.
std::size_t WalkLength(const TCoords& points)
{
  std::size_t m = points.size();
  if (m >= 2 && SamePoint(points.front(), points.back()))
    --m;
  return m;
}

// Twice the signed area, positive for a clockwise ring.
double ClockwiseArea(const TCoords& points)
{
  double sum = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    sum += points[i + 1].Longitude * points[i].Latitude - points[i].Longitude * points[i + 1].Latitude;
  if (!points.empty() && !SamePoint(points.front(), points.back()))
    sum += points.front().Longitude * points.back().Latitude - points.back().Longitude * points.front().Latitude;
  return sum;
}

// Even-odd test.
bool Inside(const TCoords& ring, const TExportCoord& p)
{
  bool in = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const TExportCoord &a = ring[i], &b = ring[j];
    if ((a.Latitude > p.Latitude) != (b.Latitude > p.Latitude) &&
        p.Longitude < (b.Longitude - a.Longitude) * (p.Latitude - a.Latitude) / (b.Latitude - a.Latitude) + a.Longitude)
      in = !in;
  }
  return in;
}

TExportRing MakeRing(const TCoords& points, bool hole, double shift = 0)
{
  TExportRing ring(hole);
  ring.Reserve(points.size());
  for (const TExportCoord& p : points)
    ring.AddPoint(p.Longitude + shift, p.Latitude);
  return ring;
}

TCoords Directed(const TExportRing& ring, bool clockwise)
{
  TCoords points = ring.Points();
  if ((ClockwiseArea(points) > 0) != clockwise)
    std::reverse(points.begin(), points.end());
  return points;
}

// One side of the meridian x = c: east keeps x >= c, else x <= c. Points on
// the meridian belong to both sides.
struct THalfPlane {
  double fC;
  bool fEast;
  bool Keeps(const TExportCoord& p) const { return fEast ? p.Longitude >= fC : p.Longitude <= fC; }
  bool On(const TExportCoord& p) const { return p.Longitude == fC; }
  // Where the segment crosses the meridian, worked out from its western end
  // so that an edge two rings share gives one point either way round.
  TExportCoord Crossing(const TExportCoord& a, const TExportCoord& b) const
  {
    const TExportCoord& w = a.Longitude < b.Longitude ? a : b;
    const TExportCoord& e = a.Longitude < b.Longitude ? b : a;
    const double t = (fC - w.Longitude) / (e.Longitude - w.Longitude);
    return {fC, w.Latitude + t * (e.Latitude - w.Latitude)};
  }
};

// The ring's runs within the half-plane, each from where it enters to where
// it leaves (both on the meridian); a ring wholly within goes to whole. Runs
// that lie on the meridian alone enclose nothing and are left out.
void Runs(const TCoords& points, const THalfPlane& side, std::vector<TCoords>& whole, std::vector<TCoords>& runs)
{
  const std::size_t m = WalkLength(points);
  if (m < 3)
    return;
  std::size_t start = 0;
  while (start < m && side.Keeps(points[start]))
    ++start;
  if (start == m) {
    whole.push_back(points);
    return;
  }
  TCoords run;
  for (std::size_t k = 0; k < m; ++k) {
    const TExportCoord& a = points[(start + k) % m];
    const TExportCoord& b = points[(start + k + 1) % m];
    const bool ka = side.Keeps(a), kb = side.Keeps(b);
    if (!ka && kb) {
      run.clear();
      if (!side.On(b))
        run.push_back(side.Crossing(a, b));
      run.push_back(b);
    } else if (ka && kb) {
      run.push_back(b);
    } else if (ka && !kb) {
      if (!side.On(a))
        run.push_back(side.Crossing(a, b));
      if (std::any_of(run.begin(), run.end(), [&](const TExportCoord& p) { return !side.On(p); }))
        runs.push_back(std::move(run));
      run.clear();
    }
  }
}

// The runs joined into rings: from where a run leaves, the outline goes
// along the meridian to the nearest entry of a run, north on the east side
// and south on the west side, so that the inside stays on the right.
std::vector<TCoords> JoinRuns(std::vector<TCoords>& runs, const THalfPlane& side)
{
  std::vector<TCoords> rings;
  std::vector<bool> used(runs.size(), false);
  for (std::size_t s = 0; s < runs.size(); ++s) {
    if (used[s])
      continue;
    used[s] = true;
    TCoords ring = runs[s];
    std::size_t current = s;
    for (std::size_t steps = 0; steps <= runs.size(); ++steps) {
      const double y = runs[current].back().Latitude;
      std::size_t next = runs.size();
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t r = 0; r < runs.size(); ++r) {
        if (used[r] && r != s)
          continue;
        const double d = side.fEast ? runs[r].front().Latitude - y : y - runs[r].front().Latitude;
        if (d >= 0 && d < best) {
          best = d;
          next = r;
        }
      }
      if (next == runs.size() || next == s)
        break;
      used[next] = true;
      const TCoords& add = runs[next];
      ring.insert(ring.end(), add.begin() + (SamePoint(add.front(), ring.back()) ? 1 : 0), add.end());
      current = next;
    }
    if (!SamePoint(ring.front(), ring.back()))
      ring.push_back(ring.front());
    if (ring.size() >= 4)
      rings.push_back(std::move(ring));
  }
  return rings;
}

// The polygon's pieces within the half-plane.
std::vector<TExportPolygon> Clip(const TExportPolygon& polygon, const THalfPlane& side)
{
  std::vector<TCoords> whole, runs;
  Runs(Directed(polygon.OuterRing(), true), side, whole, runs);
  if (!whole.empty())
    return {polygon};
  std::vector<TCoords> holes;
  for (const TExportRing& hole : polygon.Holes())
    Runs(Directed(hole, false), side, holes, runs);
  std::vector<TCoords> solids;
  for (TCoords& ring : JoinRuns(runs, side))
    (ClockwiseArea(ring) > 0 ? solids : holes).push_back(std::move(ring));
  std::vector<TExportPolygon> pieces(solids.size());
  for (std::size_t i = 0; i < solids.size(); ++i)
    pieces[i].OuterRing() = MakeRing(solids[i], false);
  for (const TCoords& hole : holes) {
    // A point of the hole off the meridian decides the piece that holds it.
    const auto probe = std::find_if(hole.begin(), hole.end(), [&](const TExportCoord& p) { return !side.On(p); });
    if (probe == hole.end())
      continue;
    for (std::size_t i = 0; i < solids.size(); ++i)
      if (Inside(solids[i], *probe)) {
        pieces[i].AddHole() = MakeRing(hole, true);
        break;
      }
  }
  return pieces;
}

TExportPolygon Shifted(const TExportPolygon& polygon, double shift)
{
  if (shift == 0)
    return polygon;
  TExportPolygon moved;
  moved.OuterRing() = MakeRing(polygon.OuterRing().Points(), polygon.OuterRing().IsHole(), shift);
  for (const TExportRing& hole : polygon.Holes())
    moved.AddHole() = MakeRing(hole.Points(), hole.IsHole(), shift);
  return moved;
}

} // namespace

double WrapLongitude(double longitude)
{
  if (longitude >= -kHalfTurn && longitude <= kHalfTurn)
    return longitude;
  return std::isfinite(longitude) ? std::remainder(longitude, kTurn) : longitude;
}

std::vector<TExportPolygon> WrapPolygons(std::vector<TExportPolygon> polygons)
{
  std::vector<TExportPolygon> result;
  result.reserve(polygons.size());
  for (TExportPolygon& polygon : polygons) {
    const TCoords& outer = polygon.OuterRing().Points();
    double lo = kHalfTurn, hi = -kHalfTurn;
    for (const TExportCoord& p : outer) {
      lo = std::min(lo, p.Longitude);
      hi = std::max(hi, p.Longitude);
    }
    if ((lo >= -kHalfTurn && hi <= kHalfTurn) || !std::isfinite(lo) || !std::isfinite(hi)) {
      result.push_back(std::move(polygon));
      continue;
    }
    // The strips [-180, 180] + 360 k that the polygon reaches into.
    const double kLo = std::floor((lo + kHalfTurn) / kTurn), kHi = std::ceil((hi - kHalfTurn) / kTurn);
    for (double k = kLo; k <= kHi; ++k) {
      std::vector<TExportPolygon> pieces{polygon};
      if (k > kLo) {
        std::vector<TExportPolygon> east;
        for (const TExportPolygon& piece : pieces)
          for (TExportPolygon& p : Clip(piece, {kTurn * k - kHalfTurn, true}))
            east.push_back(std::move(p));
        pieces = std::move(east);
      }
      if (k < kHi) {
        std::vector<TExportPolygon> west;
        for (const TExportPolygon& piece : pieces)
          for (TExportPolygon& p : Clip(piece, {kTurn * k + kHalfTurn, false}))
            west.push_back(std::move(p));
        pieces = std::move(west);
      }
      for (const TExportPolygon& piece : pieces)
        result.push_back(Shifted(piece, -kTurn * k));
    }
  }
  return result;
}
