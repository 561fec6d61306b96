/*
 * Stores a ring as points plus the segment lengths between them, and derives its area, hole flag,
 * perimeter, centre and box. Points arrive through AddPoint, AssignRing or AssignTrueRing in
 * stored coordinates (Mercator latitude); when the last agrees with the first, CloseRing runs
 * Recalculate. The centre search tests points against the box, so the box must be up to date
 * before that. Methods that edit points keep one length fewer than points, and the public
 * deletions then rebuild the box and recalculate. Shared edges between parts are found by
 * comparing segment midpoints.
 */
#include "geometry/GeoPart.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "geometry/GeometryInternal.h"
#include "support/JsonHelpers.h"
#include "support/Random.h"
#include "support/Streams.h"

namespace {

// Segment midpoints sorted by longitude, for the shared-edge tests: the
// matches of a midpoint are the entries within the zero tolerance in both
// coordinates (the same pairs as comparing every segment with every other).
class TMidpointIndex {
public:
  explicit TMidpointIndex(std::span<const TGeoVertex> points)
  {
    // Without a segment the index stays empty and Matches returns 0.
    if (points.size() < 2)
      return;
    // A midpoint does not depend on direction, so an edge matches even when the two rings run it
    // in opposite ways.
    fMids.reserve(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      fMids.push_back(RoundedMiddle(points[i], points[i + 1]));
    std::sort(fMids.begin(), fMids.end(), [](const TGeoVertex& a, const TGeoVertex& b) {
      return a.fLongitude < b.fLongitude || (a.fLongitude == b.fLongitude && a.fLatitude < b.fLatitude);
    });
  }
  int Matches(const TGeoVertex& m, bool firstOnly = false) const
  {
    // The sort allows a binary search on longitude only; latitudes inside the longitude window are
    // not in order across entries, so each one is tested.
    auto it = std::lower_bound(fMids.begin(), fMids.end(), m.fLongitude - kZeroTolerance,
                               [](const TGeoVertex& a, double lon) { return a.fLongitude < lon; });
    int count = 0;
    for (; it != fMids.end() && it->fLongitude <= m.fLongitude + kZeroTolerance; ++it)
      if (std::fabs(it->fLatitude - m.fLatitude) <= kZeroTolerance) {
        ++count;
        if (firstOnly)
          break;
      }
    return count;
  }

private:
  std::vector<TGeoVertex> fMids;
};

using geometry_internal::IndexError;

} // namespace

// ---------------------------------------------------------------------------
// TRingArrays

TRingArrays::~TRingArrays() { std::free(fBlock); }

// Exchanges the block pointer and the counts without copying an element, so it cannot throw.
void TRingArrays::Swap(TRingArrays& o) noexcept
{
  std::swap(fBlock, o.fBlock);
  std::swap(fPoints, o.fPoints);
  std::swap(fLengths, o.fLengths);
  std::swap(fCapacity, o.fCapacity);
}

// Only grows, and to exactly n; spare room is up to the caller.
void TRingArrays::Reserve(std::size_t n)
{
  if (n > fCapacity)
    Resize(n);
}

// Grows or shrinks the block. Pointers into the old arrays are invalid afterwards.
void TRingArrays::Resize(std::size_t n)
{
  // Never below what the contents need: a block for n points has room for n - 1 lengths, so 6
  // lengths need n = 7 even with fewer points.
  n = std::max({n, std::size_t(fPoints), fLengths > 0 ? std::size_t(fLengths) + 1 : 0});
  if (n == fCapacity)
    return;
  if (n > UINT32_MAX / 2)
    throw std::length_error("Too many points in a ring");
  void* block = nullptr;
  if (n > 0) {
    // n points, then n - 1 lengths.
    block = std::malloc(n * sizeof(TGeoVertex) + (n - 1) * sizeof(double));
    if (!block)
      throw std::bad_alloc();
    auto* points = static_cast<TGeoVertex*>(block);
    if (fPoints > 0)
      std::memcpy(points, Points(), fPoints * sizeof(TGeoVertex));
    // The lengths begin after the room for n points, not after the points in use, so they move
    // whenever the capacity changes.
    if (fLengths > 0)
      std::memcpy(reinterpret_cast<double*>(points + n), Lengths(), fLengths * sizeof(double));
  }
  // The old block is released last: a failed allocation has thrown by now and left the ring as it
  // was.
  std::free(fBlock);
  fBlock = block;
  fCapacity = std::uint32_t(n);
}

// Added points are not initialised; the caller must write them before they are read.
void TRingArrays::SetPointCount(std::size_t n)
{
  Reserve(std::max(n, fLengths > 0 ? std::size_t(fLengths) + 1 : 0));
  fPoints = std::uint32_t(n);
}

void TRingArrays::SetLengthCount(std::size_t n)
{
  Reserve(std::max(std::size_t(fPoints), n > 0 ? n + 1 : 0));
  // Unlike new points, new lengths start at 0.
  if (n > fLengths)
    std::fill(Lengths() + fLengths, Lengths() + n, 0.0);
  fLengths = std::uint32_t(n);
}

namespace {
// Removes entries [from, to) of an array of count entries (to clamped).
template <class T>
void EraseRange(T* data, std::uint32_t& count, std::size_t from, std::size_t to)
{
  to = std::min(to, std::size_t(count));
  if (from >= to)
    return;
  // Source and target can overlap, which memmove allows and memcpy does not.
  std::memmove(data + from, data + to, (count - to) * sizeof(T));
  count -= std::uint32_t(to - from);
}
} // namespace

// Erases points alone; the caller must erase or recompute the matching lengths.
void TRingArrays::ErasePoints(std::size_t from, std::size_t to) { EraseRange(Points(), fPoints, from, to); }

void TRingArrays::EraseLengths(std::size_t from, std::size_t to) { EraseRange(Lengths(), fLengths, from, to); }

// The spans must not view this ring's own arrays, because Reserve can free that block before the
// copy.
void TRingArrays::Assign(std::span<const TGeoVertex> points, std::span<const double> lengths)
{
  const std::size_t need = std::max(points.size(), lengths.empty() ? 0 : lengths.size() + 1);
  Clear();
  Reserve(need);
  if (!points.empty())
    std::memcpy(Points(), points.data(), points.size() * sizeof(TGeoVertex));
  if (!lengths.empty())
    std::memcpy(Lengths(), lengths.data(), lengths.size() * sizeof(double));
  fPoints = std::uint32_t(points.size());
  fLengths = std::uint32_t(lengths.size());
}

// ---------------------------------------------------------------------------
// TGeoPart

void TGeoPart::OutOfRange(std::size_t index, std::size_t count) { IndexError(index, count); }

// A closed ring is copied as arrays and its derived values are computed anew; an open one is added
// point by point. fTag is not copied, unlike in the move assignment.
TGeoPart::TGeoPart(const TGeoPart& o)
{
  if (o.Closed()) {
    AssignRing(o.Vertices(), o.Lengths());
  } else {
    fRing.Reserve(std::max(o.NP(), o.NL() + 1));
    for (const TGeoVertex& v : o.Vertices())
      AddPoint(v);
  }
}

TGeoPart& TGeoPart::operator=(TGeoPart&& o) noexcept
{
  if (&o == this)
    return *this;
  fRing = std::move(o.fRing);
  fTag = o.fTag;
  // The source gives up its arrays, so its line indexes must no longer wrap around.
  fLinked = std::exchange(o.fLinked, false);
  fHole = o.fHole;
  fArea = o.fArea;
  fBox.Maximum() = o.fBox.Maximum();
  fBox.Minimum() = o.fBox.Minimum();
  fCenter = o.fCenter;
  fPerimiter = o.fPerimiter;
  return *this;
}

// Returns true when this point closes the ring. The first point has no segment yet, so it adds no
// length.
bool TGeoPart::AddPoint(double longitude, double latitude)
{
  const TGeoVertex v{longitude, latitude};
  if (NP() == 0) {
    fRing.PushPoint(v);
    fBox.Add(longitude, latitude);
    return false;
  }
  // Taken by value: PushPoint may move the block, and a reference into it would dangle.
  const TGeoVertex prev = Pts()[NP() - 1];
  fRing.PushPoint(v);
  fRing.PushLength(StoredMiles(prev.fLatitude, prev.fLongitude, latitude, longitude));
  // Before CloseRing, whose centre search reads the box.
  fBox.Add(longitude, latitude);
  fLinked = false;
  // Agreement within the tolerance is enough, and the point keeps its own coordinates.
  if (v.Agrees(Pts()[0])) {
    CloseRing();
    return true;
  }
  return false;
}

// Replaces the points but only extends the box, so a part that held another ring needs Clear
// first.
void TGeoPart::AssignRing(std::span<const TGeoVertex> points, std::span<const double> lengths)
{
  if (!points.empty() && lengths.size() + 1 != points.size())
    throw std::invalid_argument("A ring needs one segment length fewer than points");
  fRing.Assign(points, lengths);
  RingAssigned();
}

void TGeoPart::RingAssigned()
{
  fLinked = false;
  if (NP() > 0) {
    double x0 = Pts()[0].fLongitude, x1 = x0, y0 = Pts()[0].fLatitude, y1 = y0;
    for (const TGeoVertex& v : Vertices()) {
      x0 = std::min(x0, v.fLongitude);
      x1 = std::max(x1, v.fLongitude);
      y0 = std::min(y0, v.fLatitude);
      y1 = std::max(y1, v.fLatitude);
    }
    // The same box as adding the points one by one (an Empty box takes the
    // first point added; only a point at (0, 0) leaves it Empty).
    if (fBox.Empty() && Pts()[0].Agrees({0, 0}, kZeroTolerance)) {
      // A leading (0, 0) is replaced by the next point, and the box takes it in again only if a
      // later point, such as the closing one, returns there.
      for (const TGeoVertex& v : Vertices())
        fBox.Add(v);
    } else {
      // The first point must go in before the corners. For (2, 3), (0, 0), (4, 1) the low corner
      // is (0, 0); added first it would leave the box Empty, and (4, 3) would then replace it.
      fBox.Add(Pts()[0]);
      fBox.Add(x0, y0);
      fBox.Add(x1, y1);
    }
  }
  if (NP() >= 2 && Pts()[NP() - 1].Agrees(Pts()[0]))
    CloseRing();
}

// Takes pairs of true latitude and longitude, latitude first, and converts the latitudes to stored
// ones. A trailing odd number is ignored.
void TGeoPart::AssignTrueRing(std::span<const double> latLon)
{
  const std::size_t n = latLon.size() / 2;
  auto point = [&](std::size_t k) { return TGeoVertex{latLon[2 * k + 1], LatitudeToMercator(latLon[2 * k])}; };
  if (NP() > 0) {
    // A part that holds points is extended point by point.
    for (std::size_t k = 0; k < n; ++k)
      AddPoint(point(k));
    return;
  }
  // An empty part fills the room it reserved (SetCapacity): rings built on
  // worker threads then allocate nothing.
  fRing.Clear();
  fLinked = false;
  fRing.Reserve(n);
  fRing.SetPointCount(n);
  TGeoVertex* points = Pts();
  for (std::size_t k = 0; k < n; ++k)
    points[k] = point(k);
  // AddPoint closes the ring at the first point that agrees with the first
  // one: such a ring is built point by point.
  bool early = false;
  for (std::size_t k = 1; k + 1 < n && !early; ++k)
    early = points[k].Agrees(points[0]);
  if (early) {
    // The points are copied out first, since AddPoint writes into the same array it would be
    // reading from.
    const std::vector<TGeoVertex> copy(points, points + n);
    fRing.Clear();
    for (const TGeoVertex& v : copy)
      AddPoint(v);
    return;
  }
  // Room for n points includes n - 1 lengths, so this does not reallocate and `points` stays
  // valid.
  fRing.SetLengthCount(n > 0 ? n - 1 : 0);
  StoredSegmentMiles(std::span<const TGeoVertex>(points, n), Lens());
  RingAssigned();
}

// Judged from the points themselves, not from fLinked; two agreeing points are not yet a closed
// ring.
bool TGeoPart::Closed() const { return NP() > 2 && Pts()[NP() - 1].Agrees(Pts()[0]); }

// AddPoint sees the repeated first point and closes the ring, so nothing more is needed here.
void TGeoPart::ClosePolygon()
{
  if (!Closed() && NP() >= 2)
    AddPoint(Pts()[0]);
}

// A ring of 100 points may keep room for 141 (100 + 25 + 16); above that it is trimmed.
void TGeoPart::CloseRing()
{
  fLinked = true;
  Recalculate();
  // Trim spare room, tolerating a little (reused arrays).
  if (fRing.Capacity() > NP() + NP() / 4 + 16)
    fRing.ShrinkToFit();
}

// Takes over the other part's block for its room only; the points in it are dropped. The box and
// the derived values of this part stay.
void TGeoPart::TakeArrays(TGeoPart& other)
{
  if (&other == this)
    return;
  fRing = std::move(other.fRing);
  fRing.Clear();
  fLinked = false;
  other.fLinked = false;
}

// The sign of the area carries the direction: clockwise with north up is positive,
// counterclockwise is a hole.
void TGeoPart::Recalculate()
{
  const double area = CalculateArea();
  fHole = area < 0;
  fArea = std::fabs(area);
  fPerimiter = CalculatePerimiter();
  CalculateCenter();
}

// The hole flag, area and perimeter keep their old values here.
void TGeoPart::Clear()
{
  fRing.Clear();
  fLinked = false;
  fBox.Reset();
  fCenter.Reset();
}

void TGeoPart::SetCapacity(int n)
{
  n = std::max(n, 0);
  fRing.Reserve(std::size_t(n));
}

// Updates only the lengths of the segments that touch the point. The box, area and centre stay,
// and moving point 0 does not move the closing point with it. A negative index turns into a huge
// unsigned one and is caught by the range check.
void TGeoPart::SetPoint(int index, const TGeoPoint& p)
{
  const auto i = std::size_t(index);
  if (i >= NP())
    IndexError(i, NP());
  Pts()[i] = p.Vertex();
  if (i > 0)
    Lens()[i - 1] = SegmentLength(i - 1);
  if (i + 1 < NP())
    Lens()[i] = SegmentLength(i);
}

// Returns -1 for a bad index and at the end of an open part. In a linked ring of 4 lines, 0
// follows 3.
int TGeoPart::NextLineIndex(int index) const
{
  if (index < 0 || index >= LineCount())
    return -1;
  if (index + 1 < LineCount())
    return index + 1;
  return fLinked ? 0 : -1;
}

int TGeoPart::PreviousLineIndex(int index) const
{
  if (index < 0 || index >= LineCount())
    return -1;
  if (index > 0)
    return index - 1;
  return fLinked ? LineCount() - 1 : -1;
}

void TGeoPart::DeletePoint(std::size_t i)
{
  const std::size_t n = NP();
  // An inner point joins its two segments: the length after it goes and the one before it is
  // measured again. The box and area are left to the caller.
  if (i != 0 && i + 1 != n) {
    fRing.ErasePoints(i, i + 1);
    fRing.EraseLengths(i, i + 1);
    Lens()[i - 1] = SegmentLength(i - 1);
    return;
  }
  // The first or the closing point: drop point 0 and keep the ring closed on
  // the new first point.
  DeleteRange(0, 1);
}

// Removes points [from, from + count) and repairs the lengths, but not the box or area. From 0 the
// ring is closed again: A B C D A without its first point becomes B C D A, and the last point is
// then overwritten to give B C D B.
void TGeoPart::DeleteRange(std::size_t from, std::size_t count)
{
  if (count == 0)
    return;
  fRing.ErasePoints(from, from + count);
  // There is one length fewer than points, so the range is clamped to the lengths present.
  const std::size_t segs = std::min(count, NL() - std::min(from, NL()));
  fRing.EraseLengths(std::min(from, NL()), std::min(from, NL()) + segs);
  if (NP() == 0) {
    fRing.SetLengthCount(0);
    return;
  }
  if (NL() + 1 != NP())
    fRing.SetLengthCount(NP() - 1);
  if (from == 0) {
    Pts()[NP() - 1] = Pts()[0];
    if (NL() > 0)
      Lens()[NL() - 1] = SegmentLength(NL() - 1);
    // A single remaining point has no segment to link.
    fLinked = NL() > 0;
  } else {
    Lens()[from - 1] = SegmentLength(from - 1);
  }
}

void TGeoPart::Delete(int index)
{
  const auto i = std::size_t(index);
  if (i >= NP())
    IndexError(i, NP());
  DeletePoint(i);
  // The box comes first, because Recalculate uses it to find the centre.
  RecreateBox();
  if (Closed())
    Recalculate();
}

// Returns true when nothing had to be changed. Each cut can bring another pair of agreeing points
// together, so the search starts over until a pass finds none or fewer than 4 points remain.
bool TGeoPart::Clean()
{
  bool changed = false;
  for (;;) {
    const std::size_t n = NP();
    if (n < 4)
      break;
    if (!Pts()[n - 1].Agrees(Pts()[0])) {
      Pts()[n - 1] = Pts()[0];
      Lens()[n - 2] = SegmentLength(n - 2);
      fLinked = true;
      changed = true;
    }
    // A spike through the closing point: drop the point and its twin.
    if (Pts()[1].Agrees(Pts()[n - 2])) {
      // Both calls drop the front point and close the ring again: A B C D B A becomes B C D B B,
      // then C D B C.
      DeletePoint(n - 1);
      DeletePoint(NP() - 1);
      changed = true;
      continue;
    }
    bool cut = false;
    for (std::size_t i = 2; i < n; ++i)
      if (Pts()[i].Agrees(Pts()[i - 2])) {
        if (i == n - 1) {
          // A, B, A ending on the closing point: drop B and the first A, so
          // the closing point stays and no vertex of the ring's start is lost.
          DeletePoint(i - 1);
          DeletePoint(i - 2);
        } else {
          // The higher index goes first so the lower one stays valid: X A B A Y becomes X A Y.
          DeletePoint(i);
          DeletePoint(i - 1);
        }
        changed = cut = true;
        break;
      }
    if (!cut)
      break;
  }
  if (changed) {
    RecreateBox();
    if (Closed())
      Recalculate();
  }
  return !changed;
}

// Cuts out whatever lies between two visits to the same position, whole loops as well as spikes. A
// B C D B E A finds k = 4 and m = 1, drops points 1 to 3 and leaves A B E A. Every pass removes at
// least one point, so the loop ends.
void TGeoPart::RemoveSpikes()
{
  for (;;) {
    const std::size_t n = NP();
    if (n < 3)
      return;
    // The first later point k (then the first earlier m) that returns to an
    // earlier point, found through a sort instead of comparing all pairs.
    std::vector<std::uint32_t> order(n - 1);
    for (std::uint32_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
      const TGeoVertex &p = Pts()[a], &q = Pts()[b];
      return p.fLongitude < q.fLongitude || (p.fLongitude == q.fLongitude && (p.fLatitude < q.fLatitude || (p.fLatitude == q.fLatitude && a < b)));
    });
    std::size_t bestK = n, bestM = n;
    for (std::size_t p = 0; p < order.size(); ++p)
      for (std::size_t q = p + 1; q < order.size(); ++q) {
        const TGeoVertex &a = Pts()[order[p]], &b = Pts()[order[q]];
        // Sorted by longitude, no later entry can be closer, so the scan stops here.
        if (b.fLongitude - a.fLongitude > kPointTolerance)
          break;
        if (std::fabs(a.fLatitude - b.fLatitude) > kPointTolerance)
          continue;
        const std::size_t k = std::max(order[p], order[q]), m = std::min(order[p], order[q]);
        if (k < bestK || (k == bestK && m < bestM)) {
          bestK = k;
          bestM = m;
        }
      }
    if (bestK == n || bestK < 1)
      return;
    DeleteRange(bestM, bestK - bestM);
    RecreateBox();
    Recalculate();
  }
}

// Reversing both arrays keeps each length with its segment.
void TGeoPart::ReverseArrays()
{
  std::reverse(Pts(), Pts() + NP());
  std::reverse(Lens(), Lens() + NL());
  if (LineCount() > 1)
    fLinked = true;
}

// Turning the direction only flips the sign of the area; its size, the perimeter and the box stay
// valid, so nothing is recalculated.
void TGeoPart::ReversePoints()
{
  ReverseArrays();
  fHole = !fHole;
}

void TGeoPart::SetIsHole(bool hole)
{
  if (hole == fHole)
    return;
  fHole = hole;
  const double area = CalculateArea();
  // The points are turned to match the flag, so that a later Recalculate, which reads the flag
  // from the direction, comes to the same answer.
  if ((area > 0 && hole) || (area < 0 && !hole))
    ReverseArrays();
  fArea = std::fabs(fArea);
}

void TGeoPart::RecreateBox()
{
  fBox.Reset();
  if (NP() < 2)
    return;
  // The last point is skipped because in a closed ring it repeats the first.
  for (std::size_t i = 0; i + 1 < NP(); ++i)
    fBox.Add(Pts()[i]);
}

// Removes the points strictly between i1 and i2, going forward from i1. Nothing happens unless at
// least 4 points remain, a triangle with its closing point; equal indexes also change nothing.
void TGeoPart::DeleteSegment(int i1, int i2)
{
  const int n = PointCount();
  if (i1 < 0 || i2 < 0 || i1 >= n || i2 >= n)
    IndexError(std::size_t(std::max(i1, i2)), std::size_t(n));
  if (i2 > i1) {
    const int count = i2 - i1 - 1;
    if (count > 0 && n - count > 3) {
      DeleteRange(std::size_t(i1 + 1), std::size_t(count));
      RecreateBox();
      if (Closed())
        Recalculate();
    }
  } else if (i2 < i1) {
    // Wrapping through the closing point: the points after i1 (the closing
    // point is point 0 again) and those before i2.
    const int tail = std::max(0, n - 2 - i1);
    const int count = tail + i2;
    if (count > 0 && n - count > 3) {
      if (tail > 0)
        DeleteRange(std::size_t(i1 + 1), std::size_t(tail));
      if (i2 > 0)
        DeleteRange(0, std::size_t(i2));
      RecreateBox();
      if (Closed())
        Recalculate();
    }
  }
}

// Signed area on the sphere: each vertex adds the longitude span between its neighbours times the
// sine of its true latitude.
double TGeoPart::CalculateArea() const
{
  const std::size_t n = NP();
  if (n < 3)
    return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A repeated closing point does no harm: it and point 0 share one latitude, and their two
    // spans add up to the span of a single vertex.
    const TGeoVertex& prev = Pts()[i == 0 ? n - 1 : i - 1];
    const TGeoVertex& next = Pts()[i + 1 == n ? 0 : i + 1];
    sum += (next.fLongitude - prev.fLongitude) * kDegToRad * SinOfMercator(Pts()[i].fLatitude);
  }
  return sum * kAreaRadiusSquared / 2;
}

double TGeoPart::CalculatePerimiter() const
{
  double sum = 0;
  for (double l : Lengths())
    sum += l;
  return sum;
}

// The planar centroid in stored coordinates, moved if it falls outside the ring. Fewer than 4
// points give (0, 0).
void TGeoPart::CalculateCenter()
{
  const std::size_t n = NP();
  if (n < 4) {
    fCenter.SetLongitude(0);
    fCenter.SetLatitude(0);
    return;
  }
  double s = 0, sx = 0, sy = 0;
  std::size_t a = n - 1;
  for (std::size_t j = 0; j < n; a = j++) {
    const TGeoVertex &pa = Pts()[a], &pj = Pts()[j];
    // The sum s of these cross products is twice the signed area, hence the division by 3 * s
    // below.
    const double c = pa.fLongitude * pj.fLatitude - pa.fLatitude * pj.fLongitude;
    s += c;
    sx += (pa.fLongitude + pj.fLongitude) * c;
    sy += (pa.fLatitude + pj.fLatitude) * c;
  }
  double x, y;
  // Without a usable area the points are averaged, leaving out the closing one.
  if (std::fabs(s) <= 1e-6) {
    x = y = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      x += Pts()[i].fLongitude;
      y += Pts()[i].fLatitude;
    }
    x /= double(n - 1);
    y /= double(n - 1);
  } else {
    x = sx / (3 * s);
    y = sy / (3 * s);
  }
  auto set = [this](double lon, double lat) {
    fCenter.SetLongitude(lon);
    fCenter.SetLatitude(lat);
  };
  if (IsPointInPart(x, y))
    return set(x, y);
  // The tries draw from a source seeded by the ring itself: the same ring
  // gets the same centre on every run and on any thread (rings are closed
  // inside parallel loops, where a shared generator would race).
  std::uint64_t seed = TRandomSource::kDefaultSeed ^ n;
  for (const double v : {Pts()[0].fLongitude, Pts()[0].fLatitude, x, y}) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    seed = (seed ^ bits) * 0x100000001B3ULL;
  }
  TRandomSource random(seed);
  const double h = fBox.Height(), w = fBox.Width();
  // Each try shifts the centroid along one axis at a time, scaled by the box size. If all 100
  // fail, the ring's second point becomes the centre.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const double r1 = random.NextDouble(), r2 = random.NextDouble();
    const double dy = h * (r1 - r2);
    if (IsPointInPart(x, y + dy))
      return set(x, y + dy);
    const double r3 = random.NextDouble(), r4 = random.NextDouble();
    const double dx = w * (r3 - r4);
    if (IsPointInPart(x + dx, y))
      return set(x + dx, y);
  }
  set(Pts()[1].fLongitude, Pts()[1].fLatitude);
}

// Even-odd test: x is longitude, y stored latitude. An edge counts when it crosses latitude y to
// the east of x.
bool TGeoPart::IsPointInPart(double x, double y) const
{
  if (!fBox.PointInBox(x, y))
    return false;
  bool inside = false;
  const std::size_t n = NP();
  if (n == 0)
    return false;
  std::size_t j = n - 1;
  for (std::size_t i = 0; i < n; j = i++) {
    const TGeoVertex &pi = Pts()[i], &pj = Pts()[j];
    // One end is inclusive and the other exclusive, so a vertex at y counts once: at y = 5 the
    // edge 0 to 5 is skipped and 5 to 9 counts. Level edges fail both tests, so the division never
    // sees zero.
    if (((pi.fLatitude <= y && y < pj.fLatitude) || (pj.fLatitude <= y && y < pi.fLatitude)) &&
        x < (pj.fLongitude - pi.fLongitude) * (y - pi.fLatitude) / (pj.fLatitude - pi.fLatitude) + pi.fLongitude)
      inside = !inside;
  }
  return inside;
}

bool TGeoPart::IsBoxInPart(const TGeoBox& box) const
{
  const double x0 = box.Minimum().Longitude(), y0 = box.Minimum().Latitude();
  const double x1 = box.Maximum().Longitude(), y1 = box.Maximum().Latitude();
  if (!IsPointInPart(x0, y0) || !IsPointInPart(x0, y1) || !IsPointInPart(x1, y1) || !IsPointInPart(x1, y0))
    return false;
  const TGeoVertex sides[4][2] = {{{x0, y1}, {x1, y1}}, {{x1, y1}, {x1, y0}}, {{x1, y0}, {x0, y0}}, {{x0, y0}, {x0, y1}}};
  // Four corners inside are not enough, since the border can still cut in between them.
  for (std::size_t i = 0; i + 1 < NP(); ++i)
    for (const auto& side : sides)
      if (SegmentsCross(Pts()[i], Pts()[i + 1], side[0], side[1]))
        return false;
  return true;
}

// Only the hole's first point is tested, so the answer relies on the two rings not crossing.
bool TGeoPart::IsHoleInPart(const TGeoPart& other) const
{
  return other.IsHole() && other.PointCount() > 0 && IsPointInPart(other.Pts()[0].fLongitude, other.Pts()[0].fLatitude);
}

// Two parts are neighbours when they share a segment midpoint. A common border that is split at
// different points does not match.
bool TGeoPart::IsNeighbor(const TGeoPart& other) const
{
  if (!fBox.Intersect(other.fBox) || LineCount() == 0 || other.LineCount() == 0)
    return false;
  const TMidpointIndex index(other.Vertices());
  for (std::size_t i = 0; i + 1 < NP(); ++i)
    if (index.Matches(RoundedMiddle(Pts()[i], Pts()[i + 1]), true))
      return true;
  return false;
}

double TGeoPart::CommonBorder(const TGeoPart& other) const
{
  if (LineCount() == 0 || other.LineCount() == 0)
    return 0;
  const TMidpointIndex index(other.Vertices());
  double sum = 0;
  for (std::size_t i = 0; i + 1 < NP(); ++i)
    if (const int m = index.Matches(RoundedMiddle(Pts()[i], Pts()[i + 1])))
      sum += Lens()[i] * m;
  return sum;
}

// Compares midpoints only, so direction and length play no part.
bool TGeoPart::ContainsLine(const TGeoLine& line) const
{
  for (std::size_t i = 0; i + 1 < NP(); ++i)
    if (RoundedMiddle(Pts()[i], Pts()[i + 1]).Agrees(line.MiddleVertex(), kZeroTolerance))
      return true;
  return false;
}

// Equal segment counts and a match for each midpoint; the rings may start at different points or
// run in opposite directions.
bool TGeoPart::SameAs(const TGeoPart& other) const
{
  if (LineCount() != other.LineCount())
    return false;
  const TMidpointIndex index(other.Vertices());
  for (std::size_t i = 0; i + 1 < NP(); ++i)
    if (!index.Matches(RoundedMiddle(Pts()[i], Pts()[i + 1]), true))
      return false;
  return true;
}

double TGeoPart::MilesToBorder(double latitude, double longitude) const
{
  double best = 1e40;
  for (std::size_t i = 0; i + 1 < NP(); ++i) {
    const double d = MilesToSegment(Pts()[i], Pts()[i + 1], latitude, longitude);
    // Segments without length report -1 and are skipped; if no segment remains, the result is
    // 1e40.
    if (d >= 0 && d < best)
      best = d;
  }
  return best;
}

double TGeoPart::Compactness() const
{
  if (NP() <= 2)
    return 0;
  double a = 0, p = 0;
  for (std::size_t i = 0; i + 1 < NP(); ++i) {
    const TGeoVertex &u = Pts()[i], &v = Pts()[i + 1];
    a += u.fLongitude * v.fLatitude - v.fLongitude * u.fLatitude;
    p += std::hypot(v.fLongitude - u.fLongitude, v.fLatitude - u.fLatitude);
  }
  if (p <= kZeroTolerance)
    return 0;
  // A circle would give 1; a square of side 1 has perimeter 4 and gives 4π / 16, about 0.785.
  return 4 * M_PI * (std::fabs(a) / 2) / (p * p);
}

void TGeoPart::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

void TGeoPart::SaveToFile(const QString& fileName) const
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    throw std::runtime_error("Cannot write file " + fileName.toStdString());
  QTextStream out(&file);
  out << "\"#\",\"Latitude\",\"Longitude\",\"Point Type\"\n";
  for (std::size_t i = 0; i < NP(); ++i)
    out << i << ',' << QString::number(Pts()[i].fLatitude, 'g', 15) << ','
        << QString::number(Pts()[i].fLongitude, 'g', 15) << '\n';
  // The stream holds text in its own buffer, which must reach the file before the commit. Until
  // then an existing file of this name stays untouched.
  out.flush();
  if (!file.commit())
    throw std::runtime_error("Cannot write file " + fileName.toStdString());
}

void TGeoPart::Write(const QString& fileName) const
{
  QString text;
  QTextStream lines(&text);
  for (const TGeoVertex& v : Vertices())
    lines << QString::number(v.fLatitude, 'g', 15) << ',' << QString::number(v.fLongitude, 'g', 15) << '\n';
  lines.flush();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw std::runtime_error("Cannot write file " + fileName.toStdString());
  // The clipboard exists only in a program with a window system.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::clipboard()->setText(text);
}

// A fixed 61 bytes (flag 1, area 8, box 32, centre 16, count 4), then the points. Lengths and
// perimeter are not stored, since AddPoint rebuilds them on reading.
void TGeoPart::Put(TBinaryWriter& stream) const
{
  stream.WriteUInt8(fHole ? 1 : 0);
  stream.WriteDouble(fArea);
  fBox.Put(stream);
  fCenter.Put(stream);
  stream.WriteInt32(std::int32_t(NP()));
  for (const TGeoVertex& v : Vertices())
    PutVertex(stream, v);
}

// Reads in the order of Put. If the points close a ring, AddPoint recalculates the flag, area and
// centre and replaces the stored ones; an open part keeps what was read.
void TGeoPart::Get(TBinaryReader& stream)
{
  Clear();
  fHole = stream.ReadUInt8("part hole flag") != 0;
  fArea = ReadFiniteDouble(stream, "part area");
  fBox.Get(stream);
  fCenter.Get(stream);
  const std::int32_t n = stream.ReadCount("part point count", 16);
  SetCapacity(n);
  for (std::int32_t i = 0; i < n; ++i)
    AddPoint(GetVertex(stream, "part point"));
}

// Writes two parallel arrays, with latitudes converted back to true degrees.
void TGeoPart::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  writer.Key("Latitudes");
  writer.StartArray();
  for (const TGeoVertex& v : Vertices())
    writer.Double(MercatorToLatitude(v.fLatitude));
  writer.EndArray();
  writer.Key("Longitudes");
  writer.StartArray();
  for (const TGeoVertex& v : Vertices())
    writer.Double(v.fLongitude);
  writer.EndArray();
  writer.EndObject();
}

void TGeoPart::ReadProperties(const TJsonValue& obj)
{
  Clear();
  const TJsonValue* lats = JsonReadArray(obj, "Latitudes");
  const TJsonValue* lons = JsonReadArray(obj, "Longitudes");
  // Missing arrays or arrays of different lengths leave the part cleared.
  if (!lats || !lons || lats->Size() != lons->Size())
    return;
  SetCapacity(int(lats->Size()));
  for (rapidjson::SizeType i = 0; i < lats->Size(); ++i)
    AddPoint(JsonValueAsFloat((*lons)[i]), LatitudeToMercator(JsonValueAsFloat((*lats)[i])));
}
