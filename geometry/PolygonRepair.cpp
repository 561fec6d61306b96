#include "geometry/PolygonRepair.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

// The helpers live in a namespace of their own: sources are compiled in
// batches, where file-local names would meet.
namespace ringrepair {

// Points closer than this to a segment lie on it.
constexpr double kOnSegment = 1e-10;

using TVertexKey = std::pair<double, double>;
TVertexKey Key(const TSHPPoint& p) { return {p.fx, p.fy}; }
bool Same(const TSHPPoint& a, const TSHPPoint& b) { return a.fx == b.fx && a.fy == b.fy; }

double Cross(const TSHPPoint& a, const TSHPPoint& b, const TSHPPoint& c)
{
  return (b.fx - a.fx) * (c.fy - a.fy) - (b.fy - a.fy) * (c.fx - a.fx);
}

// Where p falls along a-b (0 at a, 1 at b) and its distance from the segment.
double Along(const TSHPPoint& p, const TSHPPoint& a, const TSHPPoint& b)
{
  const double dx = b.fx - a.fx, dy = b.fy - a.fy, l2 = dx * dx + dy * dy;
  return l2 == 0 ? 0 : ((p.fx - a.fx) * dx + (p.fy - a.fy) * dy) / l2;
}
double DistanceToSegment(const TSHPPoint& p, const TSHPPoint& a, const TSHPPoint& b)
{
  const double t = std::clamp(Along(p, a, b), 0.0, 1.0);
  return std::hypot(a.fx + t * (b.fx - a.fx) - p.fx, a.fy + t * (b.fy - a.fy) - p.fy);
}

// Whether p lies on a-b away from its ends.
bool Inside(const TSHPPoint& p, const TSHPPoint& a, const TSHPPoint& b)
{
  return !p.Equal(a) && !p.Equal(b) && DistanceToSegment(p, a, b) <= kOnSegment;
}

bool BoxesApart(const TSHPPoint& a, const TSHPPoint& b, const TSHPPoint& c, const TSHPPoint& d)
{
  return std::max(a.fx, b.fx) + kOnSegment < std::min(c.fx, d.fx) ||
         std::max(c.fx, d.fx) + kOnSegment < std::min(a.fx, b.fx) ||
         std::max(a.fy, b.fy) + kOnSegment < std::min(c.fy, d.fy) ||
         std::max(c.fy, d.fy) + kOnSegment < std::min(a.fy, b.fy);
}

// Whether a-b and c-d cross at a point inside both.
bool Crosses(const TSHPPoint& a, const TSHPPoint& b, const TSHPPoint& c, const TSHPPoint& d)
{
  const double o1 = Cross(a, b, c), o2 = Cross(a, b, d), o3 = Cross(c, d, a), o4 = Cross(c, d, b);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// Whether segments i and j of a ring of n segments follow one another, and
// which point they share (the end of the first).
bool Neighbours(std::size_t i, std::size_t j, std::size_t n) { return j == i + 1 || (i == 0 && j + 1 == n); }

// Whether segments i < j of the ring meet anywhere but at the point two
// neighbours share.
bool Meet(const TRingPoints& r, std::size_t i, std::size_t j, std::size_t n)
{
  const TSHPPoint &a = r[i], &b = r[i + 1], &c = r[j], &d = r[j + 1];
  if (BoxesApart(a, b, c, d))
    return false;
  if (Neighbours(i, j, n)) {
    // Only a spike: the far end of one lies on the other.
    const bool wrap = j != i + 1;
    const TSHPPoint& shared = wrap ? a : b;
    const TSHPPoint& farI = wrap ? b : a;
    const TSHPPoint& farJ = wrap ? c : d;
    return farI.Equal(farJ) || (!farJ.Equal(shared) && DistanceToSegment(farJ, a, b) <= kOnSegment) ||
           (!farI.Equal(shared) && DistanceToSegment(farI, c, d) <= kOnSegment);
  }
  return DistanceToSegment(a, c, d) <= kOnSegment || DistanceToSegment(b, c, d) <= kOnSegment ||
         DistanceToSegment(c, a, b) <= kOnSegment || DistanceToSegment(d, a, b) <= kOnSegment ||
         Crosses(a, b, c, d);
}

// The order of the segments by their least x.
std::vector<std::size_t> ByLeastX(const TRingPoints& r, std::size_t n)
{
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
    return std::min(r[p].fx, r[p + 1].fx) < std::min(r[q].fx, r[q + 1].fx);
  });
  return order;
}

// Calls f(i, j) with i < j for every two segments whose x ranges overlap.
template <typename F>
void ForOverlapping(const TRingPoints& r, std::size_t n, F&& f)
{
  const std::vector<std::size_t> order = ByLeastX(r, n);
  std::vector<std::size_t> active;
  for (const std::size_t s : order) {
    const double lo = std::min(r[s].fx, r[s + 1].fx);
    std::erase_if(active, [&](std::size_t a) { return std::max(r[a].fx, r[a + 1].fx) + kOnSegment < lo; });
    for (const std::size_t a : active)
      if (f(std::min(a, s), std::max(a, s)))
        return;
    active.push_back(s);
  }
}

// How often the ring winds clockwise round p.
int ClockwiseWinding(const TRingPoints& r, const TSHPPoint& p)
{
  int w = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    const TSHPPoint &a = r[i], &b = r[i + 1];
    if (a.fy <= p.fy) {
      if (b.fy > p.fy && Cross(a, b, p) > 0)
        --w;
    } else if (b.fy <= p.fy && Cross(a, b, p) < 0) {
      ++w;
    }
  }
  return w;
}

double Area(const TRingPoints& ring);

struct TEdge {
  TSHPPoint fFrom, fTo;
};

// The anticlockwise turn from direction (bx, by) to (dx, dy), in (0, 2 pi].
double Turn(double bx, double by, double dx, double dy)
{
  double a = std::atan2(bx * dy - by * dx, bx * dx + by * dy);
  if (a <= 0)
    a += 2 * std::numbers::pi;
  return a;
}

// Directed edges into closed rings, the region on their right kept: at a
// point several edges leave, a ring takes the one turning least to the left
// of the way back, so that regions meeting at a point get rings of their own.
// Each ring lists which edges it took, in order.
std::vector<TRingPoints> WalkEdges(const std::vector<TEdge>& edges, std::vector<std::vector<std::size_t>>* taken)
{
  std::multimap<TVertexKey, std::size_t> leaving;
  for (std::size_t e = 0; e < edges.size(); ++e)
    leaving.emplace(Key(edges[e].fFrom), e);
  std::vector<bool> used(edges.size(), false);
  std::vector<TRingPoints> rings;
  for (std::size_t first = 0; first < edges.size(); ++first) {
    if (used[first])
      continue;
    used[first] = true;
    TRingPoints ring{edges[first].fFrom, edges[first].fTo};
    std::vector<std::size_t> path{first};
    std::size_t cur = first;
    bool closed = false;
    for (std::size_t steps = 0; steps < edges.size(); ++steps) {
      const TSHPPoint& at = edges[cur].fTo;
      const double bx = edges[cur].fFrom.fx - at.fx, by = edges[cur].fFrom.fy - at.fy;
      std::size_t best = edges.size();
      double bestTurn = 10;
      const auto [lo, hi] = leaving.equal_range(Key(at));
      for (auto it = lo; it != hi; ++it) {
        const std::size_t e = it->second;
        if (used[e] && e != first)
          continue;
        const double t = Turn(bx, by, edges[e].fTo.fx - at.fx, edges[e].fTo.fy - at.fy);
        if (t < bestTurn) {
          bestTurn = t;
          best = e;
        }
      }
      if (best == edges.size())
        break;
      if (best == first) {
        closed = true;
        break;
      }
      used[best] = true;
      ring.push_back(edges[best].fTo);
      path.push_back(best);
      cur = best;
    }
    if (!closed)
      continue;
    // A ring that passes a point twice bounds a region whose hole touches
    // its outline there: each loop becomes a ring of its own.
    std::vector<std::pair<TRingPoints, std::size_t>> loops;
    std::map<TVertexKey, std::size_t> at;
    TRingPoints open;
    std::vector<std::size_t> openEdges;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
      const auto it = at.find(Key(ring[k]));
      if (it != at.end()) {
        TRingPoints loop(open.begin() + std::ptrdiff_t(it->second), open.end());
        loop.push_back(ring[k]);
        loops.emplace_back(std::move(loop), openEdges[it->second]);
        for (std::size_t q = it->second + 1; q < open.size(); ++q)
          at.erase(Key(open[q]));
        open.resize(it->second + 1);
        openEdges.resize(it->second + 1);
        openEdges.back() = path[k];
      } else {
        at.emplace(Key(ring[k]), open.size());
        open.push_back(ring[k]);
        openEdges.push_back(path[k]);
      }
    }
    open.push_back(ring.front());
    loops.emplace_back(std::move(open), openEdges.front());
    for (auto& [loop, edge] : loops)
      if (loop.size() >= 4 && Area(loop) != 0) {
        rings.push_back(std::move(loop));
        if (taken)
          taken->push_back({edge});
      }
  }
  return rings;
}

// The ring cut at every point where it meets itself: crossings become
// vertices of both segments, and the points of one segment lying on another
// are inserted there.
TRingPoints Noded(const TRingPoints& r)
{
  const std::size_t n = r.size() - 1;
  std::vector<std::vector<TSHPPoint>> cuts(n);
  const auto cut = [&](std::size_t s, const TSHPPoint& p) {
    if (!p.Equal(r[s]) && !p.Equal(r[s + 1]))
      cuts[s].push_back(p);
  };
  ForOverlapping(r, n, [&](std::size_t i, std::size_t j) {
    const TSHPPoint &a = r[i], &b = r[i + 1], &c = r[j], &d = r[j + 1];
    if (BoxesApart(a, b, c, d))
      return false;
    bool touched = false;
    for (const TSHPPoint* p : {&c, &d})
      if (Inside(*p, a, b)) {
        cut(i, *p);
        touched = true;
      }
    for (const TSHPPoint* p : {&a, &b})
      if (Inside(*p, c, d)) {
        cut(j, *p);
        touched = true;
      }
    if (!touched && !Neighbours(i, j, n) && Crosses(a, b, c, d)) {
      const double den = (b.fx - a.fx) * (d.fy - c.fy) - (b.fy - a.fy) * (d.fx - c.fx);
      const double t = ((c.fx - a.fx) * (d.fy - c.fy) - (c.fy - a.fy) * (d.fx - c.fx)) / den;
      TSHPPoint x(a.fx + t * (b.fx - a.fx), a.fy + t * (b.fy - a.fy));
      // A crossing next to an end is that end: the ring keeps no vertex
      // closer than the reader's tolerance to another.
      for (const TSHPPoint* p : {&a, &b, &c, &d})
        if (x.Equal(*p))
          x = *p;
      cut(i, x);
      cut(j, x);
    }
    return false;
  });
  TRingPoints out;
  out.reserve(r.size() + 8);
  const auto add = [&out](const TSHPPoint& p) {
    if (out.empty() || !Same(out.back(), p))
      out.push_back(p);
  };
  for (std::size_t s = 0; s < n; ++s) {
    add(r[s]);
    std::vector<TSHPPoint>& c = cuts[s];
    std::sort(c.begin(), c.end(), [&](const TSHPPoint& p, const TSHPPoint& q) {
      return Along(p, r[s], r[s + 1]) < Along(q, r[s], r[s + 1]);
    });
    for (const TSHPPoint& p : c)
      add(p);
  }
  add(r.front());
  return out;
}

double Area(const TRingPoints& ring)
{
  double s = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    s += (ring[i].fx - ring[i + 1].fx) * (ring[i].fy + ring[i + 1].fy);
  return -s / 2;
}

bool Simple(const TRingPoints& ring)
{
  if (ring.size() < 4)
    return true;
  const std::size_t n = ring.size() - 1;
  bool simple = true;
  ForOverlapping(ring, n, [&](std::size_t i, std::size_t j) {
    simple = !Meet(ring, i, j, n);
    return !simple;
  });
  return simple;
}

std::vector<TRepairedRing> Repair(const TRingPoints& source)
{
  if (source.size() < 4)
    return {};
  TRingPoints ring = source;
  ring.back() = ring.front();
  const bool hole = Area(ring) < 0;
  const TRingPoints noded = Noded(ring);
  // Each edge once, whichever way the ring runs it.
  std::map<std::pair<TVertexKey, TVertexKey>, std::pair<TSHPPoint, TSHPPoint>> unique;
  for (std::size_t i = 0; i + 1 < noded.size(); ++i) {
    TSHPPoint a = noded[i], b = noded[i + 1];
    if (Key(b) < Key(a))
      std::swap(a, b);
    unique.emplace(std::make_pair(Key(a), Key(b)), std::make_pair(a, b));
  }
  // An edge bounds what is kept where the windings on its two sides differ
  // in parity; it then runs with the kept side on its right.
  std::vector<TEdge> edges;
  std::vector<int> keptWinding;
  std::vector<TSHPPoint> keptPoint;
  for (const auto& [key, ab] : unique) {
    const auto& [a, b] = ab;
    const double dx = b.fx - a.fx, dy = b.fy - a.fy, len = std::hypot(dx, dy);
    const double delta = std::max(len * 1e-6, 1e-11);
    const TSHPPoint mid((a.fx + b.fx) / 2, (a.fy + b.fy) / 2);
    const TSHPPoint right(mid.fx + delta * dy / len, mid.fy - delta * dx / len);
    const TSHPPoint left(mid.fx - delta * dy / len, mid.fy + delta * dx / len);
    const int wr = ClockwiseWinding(noded, right), wl = ClockwiseWinding(noded, left);
    const bool kr = wr % 2 != 0, kl = wl % 2 != 0;
    if (kr == kl)
      continue;
    edges.push_back(kr ? TEdge{a, b} : TEdge{b, a});
    keptWinding.push_back(kr ? wr : wl);
    keptPoint.push_back(kr ? right : left);
  }
  std::vector<std::vector<std::size_t>> taken;
  std::vector<TRingPoints> rings = WalkEdges(edges, &taken);
  std::vector<TRepairedRing> out;
  for (std::size_t k = 0; k < rings.size(); ++k) {
    TRepairedRing r;
    r.fPoints = std::move(rings[k]);
    const std::size_t e = taken[k].front();
    r.fInside = keptPoint[e];
    const bool outer = Area(r.fPoints) > 0;
    if (hole)
      std::reverse(r.fPoints.begin(), r.fPoints.end());
    else
      r.fClaimed = outer && keptWinding[e] < 0;
    out.push_back(std::move(r));
  }
  return out;
}

int Insert(TRingPoints& ring, const std::vector<TSHPPoint>& points)
{
  if (ring.size() < 2 || points.empty())
    return 0;
  std::vector<TSHPPoint> sorted = points;
  std::sort(sorted.begin(), sorted.end(), [](const TSHPPoint& p, const TSHPPoint& q) { return p.fx < q.fx; });
  TRingPoints out;
  int inserted = 0;
  std::vector<TSHPPoint> on;
  for (std::size_t s = 0; s + 1 < ring.size(); ++s) {
    const TSHPPoint &a = ring[s], &b = ring[s + 1];
    out.push_back(a);
    on.clear();
    const auto lo = std::lower_bound(sorted.begin(), sorted.end(), std::min(a.fx, b.fx) - kOnSegment,
                                     [](const TSHPPoint& p, double x) { return p.fx < x; });
    for (auto it = lo; it != sorted.end() && it->fx <= std::max(a.fx, b.fx) + kOnSegment; ++it)
      if (Inside(*it, a, b) && std::none_of(on.begin(), on.end(), [&](const TSHPPoint& q) { return Same(q, *it); }))
        on.push_back(*it);
    std::sort(on.begin(), on.end(),
              [&](const TSHPPoint& p, const TSHPPoint& q) { return Along(p, a, b) < Along(q, a, b); });
    out.insert(out.end(), on.begin(), on.end());
    inserted += int(on.size());
  }
  out.push_back(ring.back());
  if (inserted)
    ring = std::move(out);
  return inserted;
}

std::vector<TRingPoints> Cut(const std::vector<TRingPoints>& rings, const TRingPoints& region)
{
  std::vector<TEdge> all;
  for (const TRingPoints& r : rings)
    for (std::size_t i = 0; i + 1 < r.size(); ++i)
      all.push_back({r[i], r[i + 1]});
  const std::size_t own = all.size();
  for (std::size_t i = region.size(); i-- > 1;)
    all.push_back({region[i], region[i - 1]});
  // An edge of the region cancels the same edge of the rings run the other way.
  std::multimap<std::pair<TVertexKey, TVertexKey>, std::size_t> open;
  for (std::size_t e = 0; e < own; ++e)
    open.emplace(std::make_pair(Key(all[e].fFrom), Key(all[e].fTo)), e);
  std::vector<bool> gone(all.size(), false);
  for (std::size_t e = own; e < all.size(); ++e) {
    const auto it = open.find(std::make_pair(Key(all[e].fTo), Key(all[e].fFrom)));
    if (it == open.end())
      continue;
    gone[it->second] = gone[e] = true;
    open.erase(it);
  }
  std::vector<TEdge> left;
  for (std::size_t e = 0; e < all.size(); ++e)
    if (!gone[e])
      left.push_back(all[e]);
  return WalkEdges(left, nullptr);
}

}  // namespace ringrepair

double RingArea(const TRingPoints& ring) { return ringrepair::Area(ring); }
bool IsSimpleRing(const TRingPoints& ring) { return ringrepair::Simple(ring); }
std::vector<TRepairedRing> RepairRing(const TRingPoints& ring) { return ringrepair::Repair(ring); }
int InsertPointsOnRing(TRingPoints& ring, const std::vector<TSHPPoint>& points)
{
  return ringrepair::Insert(ring, points);
}
std::vector<TRingPoints> CutRegion(const std::vector<TRingPoints>& rings, const TRingPoints& region)
{
  return ringrepair::Cut(rings, region);
}
