/*
 * Repairs the rings of one feature on an integer grid by looking for segment pairs that conflict
 * and dropping corners. MendGridRings turns the rings into open walks, which TGridMender holds by
 * reference; the mender names corners to drop, the walks are rebuilt without them, and the search
 * runs again. Products are taken in 128 bits, so orientation tests need no tolerance. The walks
 * must come from GridWalks, because the neighbour tests count on at least three corners and on no
 * segment of zero length.
 */
#include "export/GridRings.h"

#include <algorithm>
#include <cstdint>

namespace {

using TPoint = TTopoJSONWriter::TQuantizedPoint;
using TGridWide = __int128;

// The sign of the cross product of ab and ac: 1 when c lies to the left of the way from a to b (Y
// pointing up), -1 to the right, 0 on the line. For (0,0), (4,0), (2,3) it is 4*3 - 0*2 = 12,
// hence 1.
int GridOrient(const TPoint& a, const TPoint& b, const TPoint& c)
{
  const TGridWide v = TGridWide(b.X - a.X) * (c.Y - a.Y) - TGridWide(b.Y - a.Y) * (c.X - a.X);
  return (v > 0) - (v < 0);
}

// Dropping corner b from between a and c changes the ring's area by half of this. It stays doubled
// to remain an integer, which is enough for comparing corners.
TGridWide GridTwiceArea(const TPoint& a, const TPoint& b, const TPoint& c)
{
  const TGridWide v = TGridWide(b.X - a.X) * (c.Y - a.Y) - TGridWide(b.Y - a.Y) * (c.X - a.X);
  return v < 0 ? -v : v;
}

// p, collinear with a and b, lies on the segment between them.
bool GridWithin(const TPoint& a, const TPoint& b, const TPoint& p)
{
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// The bounding box of the segment that starts at corner fIndex of walk fRing and ends at the next
// corner, the last segment running back to corner 0.
struct TGridSegment {
  std::int64_t fMinX, fMaxX, fMinY, fMaxY;
  std::uint32_t fRing, fIndex;
};

struct TGridCorner {
  std::uint32_t fRing, fIndex;
};

// The rings as walks: no closing repeat, no repeated consecutive point.
std::vector<std::vector<TPoint>> GridWalks(const TGridRings& rings)
{
  std::vector<std::vector<TPoint>> walks(rings.size());
  for (std::size_t r = 0; r < rings.size(); ++r) {
    std::vector<TPoint>& w = walks[r];
    for (const TPoint& p : rings[r])
      if (w.empty() || !(w.back() == p))
        w.push_back(p);
    // Open and closed rings end up alike: A, B, C, A becomes A, B, C.
    while (w.size() >= 2 && w.front() == w.back())
      w.pop_back();
    // Fewer than three corners enclose nothing. The emptied walk keeps its place, so that walk r
    // still belongs to ring r.
    if (w.size() < 3)
      w.clear();
  }
  return walks;
}

// Keeps a reference to the caller's walks, whose contents may change between calls: Conflicts
// rebuilds its segments each time. Corners it returned earlier are then out of date.
class TGridMender {
public:
  explicit TGridMender(std::vector<std::vector<TPoint>>& walks) : fWalks(walks) {}

  // The pairs of segments that make the feature invalid, one corner of each
  // pair chosen to be dropped.
  std::vector<TGridCorner> Conflicts()
  {
    fSegments.clear();
    for (std::uint32_t r = 0; r < fWalks.size(); ++r) {
      const std::vector<TPoint>& w = fWalks[r];
      for (std::uint32_t i = 0; i < w.size(); ++i) {
        const TPoint& a = w[i];
        const TPoint& b = w[(i + 1) % w.size()];
        fSegments.push_back({std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y), r, i});
      }
    }
    // Sorted by left edge, the inner loop can stop at the first segment that starts to the right
    // of s, since the later ones start no further left.
    std::sort(fSegments.begin(), fSegments.end(),
              [](const TGridSegment& x, const TGridSegment& y) { return x.fMinX < y.fMinX; });
    std::vector<TGridCorner> drops;
    for (std::size_t i = 0; i < fSegments.size(); ++i) {
      const TGridSegment& s = fSegments[i];
      for (std::size_t j = i + 1; j < fSegments.size() && fSegments[j].fMinX <= s.fMaxX; ++j) {
        const TGridSegment& t = fSegments[j];
        if (t.fMinY > s.fMaxY || t.fMaxY < s.fMinY)
          continue;
        if (Conflict(s, t)) {
          drops.push_back(Cheapest(s, t));
          // One drop per segment s is enough for a round; whatever conflicts remain are found
          // again on the rebuilt walks. Different pairs may still name the same corner.
          break;
        }
      }
    }
    return drops;
  }

private:
  // The index wraps around, so size means corner 0. For the corner before, callers add size - 1
  // instead of subtracting 1, which keeps the unsigned index from going below zero.
  const TPoint& At(std::uint32_t ring, std::size_t index) const
  {
    const std::vector<TPoint>& w = fWalks[ring];
    return w[index % w.size()];
  }

  bool Conflict(const TGridSegment& s, const TGridSegment& t) const
  {
    const TPoint& a = At(s.fRing, s.fIndex);
    const TPoint& b = At(s.fRing, s.fIndex + 1);
    const TPoint& c = At(t.fRing, t.fIndex);
    const TPoint& d = At(t.fRing, t.fIndex + 1);
    // o1 and o2 are the sides of ab on which c and d lie, o3 and o4 the sides of cd for a and b.
    // Opposite signs in both pairs mean a true crossing; a zero means an end on the other line.
    const int o1 = GridOrient(a, b, c), o2 = GridOrient(a, b, d), o3 = GridOrient(c, d, a), o4 = GridOrient(c, d, b);
    const bool proper = o1 * o2 < 0 && o3 * o4 < 0;
    if (s.fRing == t.fRing) {
      const std::size_t m = fWalks[s.fRing].size();
      // Neighbours share a corner: only running back along each other is
      // wrong there.
      const auto folds = [](const TPoint& from, const TPoint& corner, const TPoint& to) {
        // Both arms leave the corner in the same direction when the dot product is positive. From
        // (0,0) over (4,0) to (2,0) it is (-4)*(-2) = 8, a fold; on to (6,0) it is (-4)*2 = -8,
        // straight ahead.
        return GridOrient(from, corner, to) == 0 &&
               TGridWide(from.X - corner.X) * (to.X - corner.X) + TGridWide(from.Y - corner.Y) * (to.Y - corner.Y) > 0;
      };
      if ((s.fIndex + 1) % m == t.fIndex)
        return folds(a, b, d);
      if ((t.fIndex + 1) % m == s.fIndex)
        return folds(c, d, b);
      // Segments of one ring that are not neighbours may not even touch, so an end lying on the
      // other segment counts as much as a crossing.
      return proper || (o1 == 0 && GridWithin(a, b, c)) || (o2 == 0 && GridWithin(a, b, d)) ||
             (o3 == 0 && GridWithin(c, d, a)) || (o4 == 0 && GridWithin(c, d, b));
    }
    if (proper)
      return true;
    if (o1 == 0 && o2 == 0) {
      // Collinear: overlapping along a stretch is wrong, meeting at a point
      // is not.
      const bool alongX = std::abs(b.X - a.X) + std::abs(d.X - c.X) >= std::abs(b.Y - a.Y) + std::abs(d.Y - c.Y);
      const auto lo = [alongX](const TPoint& p, const TPoint& q) { return alongX ? std::min(p.X, q.X) : std::min(p.Y, q.Y); };
      const auto hi = [alongX](const TPoint& p, const TPoint& q) { return alongX ? std::max(p.X, q.X) : std::max(p.Y, q.Y); };
      return std::max(lo(a, b), lo(c, d)) < std::min(hi(a, b), hi(c, d));
    }
    // A ring passing through a corner of the other that lies inside a
    // segment, from one side to the other.
    const auto passes = [this](const TPoint& p, const TPoint& q, std::uint32_t ring, std::uint32_t index, int next) {
      const TPoint& corner = At(ring, index);
      const TPoint& previous = At(ring, index + fWalks[ring].size() - 1);
      return !(corner == p) && !(corner == q) && GridOrient(p, q, previous) * next < 0;
    };
    // Testing start corners is enough, because the end of one segment is the start of the next and
    // is tested there.
    if (o1 == 0 && GridWithin(a, b, c) && passes(a, b, t.fRing, t.fIndex, o2))
      return true;
    if (o3 == 0 && GridWithin(c, d, a) && passes(c, d, s.fRing, s.fIndex, o4))
      return true;
    return false;
  }

  // Of the four corners of the pair, the one whose loss changes its ring's
  // area least.
  TGridCorner Cheapest(const TGridSegment& s, const TGridSegment& t) const
  {
    TGridCorner best{s.fRing, s.fIndex};
    // Areas are not negative, so -1 marks that no corner has been taken yet. On a tie the corner
    // met first stays.
    TGridWide bestArea = -1;
    for (const TGridSegment* g : {&s, &t})
      for (std::uint32_t k = 0; k < 2; ++k) {
        const std::size_t m = fWalks[g->fRing].size();
        const std::size_t index = (g->fIndex + k) % m;
        const TGridWide area = GridTwiceArea(At(g->fRing, index + m - 1), At(g->fRing, index), At(g->fRing, index + 1));
        if (bestArea < 0 || area < bestArea) {
          bestArea = area;
          best = {g->fRing, std::uint32_t(index)};
        }
      }
    return best;
  }

  std::vector<std::vector<TPoint>>& fWalks;
  std::vector<TGridSegment> fSegments;
};

} // namespace

std::size_t MendGridRings(TGridRings& rings)
{
  std::vector<std::vector<TPoint>> walks = GridWalks(rings);
  TGridMender mender(walks);
  std::vector<TGridCorner> drops = mender.Conflicts();
  // The rings have not been written to up to here, so a feature without conflicts keeps even its
  // repeated points.
  if (drops.empty())
    return 0;
  constexpr int kRounds = 200;
  // A round with drops removes at least one corner, so the walks shrink from round to round;
  // kRounds bounds the work.
  for (int round = 0; round < kRounds && !drops.empty(); ++round) {
    // Corners are marked first and removed together, since the indexes in drops refer to the walks
    // as they were tested. Marking also absorbs a corner named twice.
    std::vector<std::vector<bool>> dropped(walks.size());
    for (std::size_t r = 0; r < walks.size(); ++r)
      dropped[r].assign(walks[r].size(), false);
    for (const TGridCorner& c : drops)
      dropped[c.fRing][c.fIndex] = true;
    for (std::size_t r = 0; r < walks.size(); ++r) {
      std::vector<TPoint> kept;
      kept.reserve(walks[r].size());
      for (std::size_t i = 0; i < walks[r].size(); ++i)
        if (!dropped[r][i])
          kept.push_back(walks[r][i]);
      walks[r] = std::move(kept);
    }
    TGridRings again(walks.begin(), walks.end());
    // A drop can bring equal points together: A, B, A, C without B is A, A, C, then A, C, which is
    // too short and is emptied. Assigning to the same vector keeps the mender's reference valid.
    walks = GridWalks(again);
    drops = mender.Conflicts();
  }
  std::size_t before = 0, after = 0;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    before += rings[r].size();
    // Has to be read before the ring is overwritten. The closing repeat returns where there was
    // one, and both counts include it: a closed triangle that is emptied counts as 4 points.
    const bool closed = rings[r].size() >= 2 && rings[r].front() == rings[r].back();
    rings[r] = walks[r];
    if (closed && !rings[r].empty())
      rings[r].push_back(rings[r].front());
    after += rings[r].size();
  }
  return before - after;
}
