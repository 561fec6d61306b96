#include "geometry/GeoShape.h"

#include <QLocale>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <utility>
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry/DissolveSort.h"
#include "geometry/GeometryInternal.h"
#include "geometry/RingReturns.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// One input segment of the dissolve, linked to its ring neighbours by index
// into the record array. Its start point is fPoint in the copied input
// points, its end point the one after; its length is the copied length of
// the same index as the record, read only when it is part of the outline.
struct TEdgeRecord {
  std::int32_t fPoint;
  std::int32_t fNext;
  std::int32_t fPrevious;
};

// Where a walked ring lies in the point and length arrays of the dissolve.
struct TRingSpan {
  std::size_t fPoints;
  std::size_t fCount;
  std::size_t fLengths;
};

// Working arrays of the dissolve, kept per thread between calls so that a
// brush step does not allocate and first-touch megabytes each time.
struct TMergeScratch {
  std::vector<TEdgeRecord> fRecords;
  std::vector<TGeoVertex> fInputPoints;
  std::vector<double> fInputLengths;
  std::vector<TEdgeKey> fKeys;
  std::vector<std::uint8_t> fUsed;
  std::vector<TGeoVertex> fPoints;
  std::vector<double> fLengths;
  std::vector<std::size_t> fRings;
  std::vector<TPackedKey> fPackedA;
  std::vector<TPackedKey> fPackedB;
  std::vector<TRingSpan> fSpans;
  std::vector<std::size_t> fCounts;
  TRingReturns fReturns;
  std::vector<std::uint32_t> fOrder;
  std::vector<std::uint32_t> fOrderSpare;

  // Large arrays of a one-off national dissolve are not kept.
  void Trim()
  {
    constexpr std::size_t kKeep = std::size_t(1) << 21;
    if (fRecords.capacity() > kKeep) {
      fRecords = {};
      fInputPoints = {};
      fInputLengths = {};
      fKeys = {};
      fUsed = {};
      fPackedA = {};
      fPackedB = {};
    }
    if (fPoints.capacity() > kKeep) {
      fPoints = {};
      fLengths = {};
    }
    fReturns.Trim();
  }
};

struct TScratchLease {
  TMergeScratch& fScratch;
  ~TScratchLease() { fScratch.Trim(); }
};

// The midpoint in units of 1e-8, halves to even. The conversion instruction
// rounds so in the default rounding mode, as lrint does, without the library
// call that keeps the floating-point state as nearbyint does.
std::int64_t MidKey(double a, double b)
{
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd((a + b) / 2 * 1e8));
#else
  return std::int64_t(std::llrint((a + b) / 2 * 1e8));
#endif
}

// Whether two midpoint keys lie further apart than the point tolerance once
// turned back into degrees. Equal keys never do, and keys two or more units
// apart always do (the rounding of either quotient is far below a unit at
// any magnitude under 2^50 units); only neighbouring keys need the division.
bool MidpointsApart(std::int64_t a, std::int64_t b)
{
  if (a == b)
    return false;
  constexpr std::int64_t kExact = std::int64_t(1) << 50;
  const bool small = a > -kExact && a < kExact && b > -kExact && b < kExact;
  if (small && (a - b > 1 || b - a > 1))
    return true;
  return std::fabs(double(a) / 1e8 - double(b) / 1e8) > kPointTolerance;
}

// The sorted keys as the cancellation reads them: full keys, or packed keys
// read through their frame (equal midpoints compare as words).
struct TFullOrder {
  const TEdgeKey* fKeys;
  std::uint32_t Index(std::size_t k) const { return fKeys[k].fIndex; }
  bool Apart(std::size_t k, std::size_t j) const
  {
    const TEdgeKey &a = fKeys[k], &b = fKeys[j];
    return MidpointsApart(a.fX, b.fX) || MidpointsApart(a.fY, b.fY);
  }
};
struct TPackedOrder {
  const TPackedKey* fKeys;
  TPackedFrame fFrame;
  std::uint32_t Index(std::size_t k) const { return fKeys[k].fIndex; }
  bool Apart(std::size_t k, std::size_t j) const
  {
    const TPackedKey &a = fKeys[k], &b = fKeys[j];
    if (fFrame.SameMidpoint(a, b))
      return false;
    return MidpointsApart(fFrame.X(a), fFrame.X(b)) || MidpointsApart(fFrame.Y(a), fFrame.Y(b));
  }
};

// Lists this short are read in their order: their shapes stay in the caches
// whatever the order.
constexpr std::size_t kOrderedShapes = 1024;

// The order in which the dissolve reads the list's shapes: by where they lie
// in memory, so that shapes allocated together, as a geography is read, are
// read together whatever the order of the list (a territory's units come in
// the order they were assigned). Empty for a short list, read in its order.
void ReadingOrder(const TGeoShapeList& list, std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& spare)
{
  order.clear();
  const std::size_t count = std::size_t(list.Count());
  if (count < kOrderedShapes)
    return;
  const TGeoShape* const* shapes = &*list.begin();
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  std::size_t descents = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto a = reinterpret_cast<std::uintptr_t>(shapes[i]);
    descents += i > 0 && a < reinterpret_cast<std::uintptr_t>(shapes[i - 1]);
    low = std::min(low, a);
    high = std::max(high, a);
  }
  // A list nearly in memory order already is read as it is.
  if (descents * 8 < count)
    return;
  // A stable radix sort on the offset from the lowest address.
  constexpr int kDigit = 11;
  constexpr std::size_t kBuckets = std::size_t(1) << kDigit;
  const int bits = int(std::bit_width(high - low));
  order.resize(count);
  spare.resize(count + kBuckets + 1);
  for (std::size_t i = 0; i < count; ++i)
    order[i] = std::uint32_t(i);
  std::uint32_t* const counts = spare.data() + count;
  // Shapes lie at least 16 bytes apart: the lowest bits are left out.
  for (int shift = 4; shift < bits; shift += kDigit) {
    const auto digit = [&](std::uint32_t i) {
      return std::size_t(((reinterpret_cast<std::uintptr_t>(shapes[i]) - low) >> shift) & (kBuckets - 1));
    };
    std::fill(counts, counts + kBuckets + 1, 0);
    for (const std::uint32_t i : order)
      ++counts[digit(i) + 1];
    for (std::size_t d = 1; d <= kBuckets; ++d)
      counts[d] += counts[d - 1];
    for (const std::uint32_t i : order)
      spare[counts[digit(i)]++] = i;
    std::copy(spare.begin(), spare.begin() + std::ptrdiff_t(count), order.begin());
  }
}

using geometry_internal::IndexError;

void HoleCheck(std::vector<TGeoPart>& parts)
{
  if (parts.empty())
    return;
  parts[0].SetIsHole(false);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    TGeoPart& p = parts[i];
    if (p.PointCount() < 2)
      continue;
    const TGeoVertex a = p.Vertex(0), b = p.Vertex(1);
    for (std::size_t j = i; j-- > 0;) {
      const TGeoPart& container = parts[j];
      if (container.IsPointInPart(a.fLongitude, a.fLatitude) && container.IsPointInPart(b.fLongitude, b.fLatitude)) {
        p.SetIsHole(!container.IsHole());
        break;
      }
    }
  }
}

// The same bits: a value and its copy, never merely equal numbers (0 and -0).
bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool Same(const TGeoPoint& a, const TGeoPoint& b)
{
  return Same(a.Latitude(), b.Latitude()) && Same(a.Longitude(), b.Longitude());
}

} // namespace

// ---------------------------------------------------------------------------
// TGeoShape

TGeoShape::TGeoShape(double latitude, double longitude)
{
  TMore& m = Expand();
  m.fCenter = TGeoPoint(longitude, latitude);
  m.fBox.Reset();
  m.fBox.Add(m.fCenter);
}

TGeoShape::~TGeoShape() { THandlerTable<TOnCenterAreaChanged>::Remove(this); }

std::size_t TGeoShape::CheckedPart(int index) const
{
  const auto i = std::size_t(index);
  const std::size_t n = std::size_t(Count());
  if (i >= n)
    IndexError(i, n);
  return i;
}

TGeoShape::TMore& TGeoShape::Expand()
{
  if (!fMore) {
    auto more = std::make_unique<TMore>();
    more->fBox.Maximum() = fOne.Box().Maximum();
    more->fBox.Minimum() = fOne.Box().Minimum();
    more->fArea = fOne.Area();
    more->fCenter = fOne.Center();
    more->fPerimiter = fOne.Perimiter();
    if (fOne.PointCount() > 0) {
      more->fParts.reserve(1);
      more->fParts.push_back(std::move(fOne));
    }
    fOne = TGeoPart();
    fMore = std::move(more);
  }
  return *fMore;
}

bool TGeoShape::HasValuesOf(const TMore& m, const TGeoPart& p)
{
  return Same(m.fBox.Maximum(), p.Box().Maximum()) && Same(m.fBox.Minimum(), p.Box().Minimum()) &&
         Same(m.fCenter, p.Center()) && Same(m.fArea, p.Area()) && Same(m.fPerimiter, p.Perimiter());
}

void TGeoShape::Compact()
{
  if (!fMore)
    return;
  std::vector<TGeoPart>& parts = fMore->fParts;
  if (parts.empty()) {
    if (HasValuesOf(*fMore, TGeoPart()))
      fMore.reset();
  } else if (parts.size() == 1 && parts[0].PointCount() > 0 && HasValuesOf(*fMore, parts[0])) {
    fOne = std::move(parts[0]);
    fMore.reset();
  }
}

void TGeoShape::SetPart(int index, std::unique_ptr<TGeoPart> part)
{
  const std::size_t i = CheckedPart(index);
  if (!part)
    throw std::invalid_argument("No part given");
  Expand().fParts[i] = std::move(*part);
}

std::unique_ptr<TGeoShape> TGeoShape::Merge(const TGeoShapeList& list, bool holeCheck)
{
  return Dissolve(list, holeCheck, nullptr);
}

std::unique_ptr<TGeoShape> TGeoShape::Dissolve(const TGeoShapeList& list, bool holeCheck,
                                               std::vector<TGeoPart>* reuse)
{
  // 1-2. Every segment of every part, each part a circular list of records.
  thread_local TMergeScratch scratch;
  const TScratchLease lease{scratch};
  std::vector<TEdgeRecord>& records = scratch.fRecords;
  std::vector<TEdgeKey>& keys = scratch.fKeys;
  // The input's points and lengths are copied as they are read: the
  // cancellation below visits them at random, and the inputs lie scattered
  // over the heap.
  std::vector<TGeoVertex>& inPoints = scratch.fInputPoints;
  std::vector<double>& inLengths = scratch.fInputLengths;
  records.clear();
  inPoints.clear();
  inLengths.clear();
  keys.clear();
  const std::size_t count = std::size_t(list.Count());
  const TGeoShape* const* shapes = count ? &*list.begin() : nullptr;
  std::vector<std::uint32_t>& order = scratch.fOrder;
  ReadingOrder(list, order, scratch.fOrderSpare);
  const bool reordered = !order.empty();
  const auto shapeAt = [&](std::size_t i) { return reordered ? order[i] : std::uint32_t(i); };
  // The shapes, their parts and their points lie scattered over the heap:
  // each is fetched some shapes ahead of its use, one level of the chain at
  // a time (a shape of one part holds it).
  auto fetch = [&](std::size_t i) {
    if (i + 24 < count && shapes[shapeAt(i + 24)]) {
      __builtin_prefetch(shapes[shapeAt(i + 24)]);
      __builtin_prefetch(reinterpret_cast<const char*>(shapes[shapeAt(i + 24)]) + 64);
    }
    if (i + 16 < count && shapes[shapeAt(i + 16)] && shapes[shapeAt(i + 16)]->fMore)
      __builtin_prefetch(shapes[shapeAt(i + 16)]->fMore->fParts.data());
    if (i + 8 < count && shapes[shapeAt(i + 8)])
      for (const TGeoPart& part : shapes[shapeAt(i + 8)]->Parts())
        __builtin_prefetch(part.Vertices().data());
  };
  for (std::size_t at = 0; at < count; ++at) {
    fetch(at);
    const std::uint32_t owner = shapeAt(at);
    const TGeoShape* shape = shapes[owner];
    if (!shape)
      continue;
    for (const TGeoPart& part : shape->Parts()) {
      const int m = part.LineCount();
      if (m == 0)
        continue;
      if (inPoints.size() + std::size_t(m) + 1 > std::size_t(INT32_MAX))
        throw std::length_error("Too many segments to merge");
      const auto base = std::int32_t(records.size());
      const auto pointBase = std::int32_t(inPoints.size());
      const std::span<const TGeoVertex> pts = part.Vertices();
      const std::span<const double> lengths = part.Lengths();
      inPoints.insert(inPoints.end(), pts.begin(), pts.begin() + m + 1);
      inLengths.insert(inLengths.end(), lengths.begin(), lengths.begin() + m);
      for (int i = 0; i < m; ++i) {
        const TGeoVertex &s = pts[std::size_t(i)], &e = pts[std::size_t(i) + 1];
        records.push_back({pointBase + i, base + i + 1, base + i - 1});
        keys.push_back({MidKey(s.fLongitude, e.fLongitude), MidKey(s.fLatitude, e.fLatitude),
                        std::uint32_t(base + i), owner});
      }
      records[std::size_t(base)].fPrevious = base + m - 1;
      records.back().fNext = base;
    }
  }
  const std::size_t total = records.size();

  // 3. Sort by midpoint (longitude, then latitude). Equal midpoints go in
  // the order of the list whatever the reading order: by their shape's
  // place in the list, and in a shape by their place in it.
  TPackedFrame frame;
  const bool packed = SortEdgeKeysPacked(keys, scratch.fPackedA, scratch.fPackedB, reordered, frame);

  std::vector<std::uint8_t>& used = scratch.fUsed;
  used.assign(total, 0);
  std::vector<TGeoVertex>& points = scratch.fPoints;
  std::vector<double>& lengths = scratch.fLengths;
  std::vector<std::size_t>& rings = scratch.fRings;
  points.clear();
  lengths.clear();
  rings.clear();
  const auto cancelAndWalk = [&](const auto& order) {
    // 4. Cancel neighbours in the order that are the same edge traversed in
    // opposite directions, and splice their rings together. The records,
    // and then their start and end points, are fetched ahead: the sorted
    // order visits them at random. Plain pointers: the flags' byte stores
    // would otherwise reload the arrays' addresses at every step.
    TEdgeRecord* const rec = records.data();
    const TGeoVertex* const pts = inPoints.data();
    std::uint8_t* const done = used.data();
    constexpr std::size_t kAhead = 32;
    for (std::size_t k = total; k-- > 1;) {
      if (k >= 2 * kAhead) {
        __builtin_prefetch(&rec[order.Index(k - 2 * kAhead)]);
        const TGeoVertex* p = &pts[std::size_t(rec[order.Index(k - kAhead)].fPoint)];
        __builtin_prefetch(p);
        __builtin_prefetch(reinterpret_cast<const char*>(p + 2) - 1);
      }
      if (order.Apart(k, k - 1))
        continue;
      const std::uint32_t ia = order.Index(k), ib = order.Index(k - 1);
      TEdgeRecord &a = rec[ia], &b = rec[ib];
      if (!pts[std::size_t(a.fPoint)].Agrees(pts[std::size_t(b.fPoint) + 1]))
        continue;
      const std::int32_t pa = a.fPrevious, na = a.fNext, pb = b.fPrevious, nb = b.fNext;
      rec[std::size_t(pa)].fNext = nb;
      rec[std::size_t(na)].fPrevious = pb;
      rec[std::size_t(pb)].fNext = na;
      rec[std::size_t(nb)].fPrevious = pa;
      done[ia] = done[ib] = 1;
      --k;
    }

    // 5. Walk what is left into rings, from the last sorted entry down; the
    // rings are gathered first, as the inputs must stay intact until the end.
    for (std::size_t pos = total; pos-- > 0;) {
      const std::uint32_t first = order.Index(pos);
      if (used[first])
        continue;
      rings.push_back(points.size());
      points.push_back(inPoints[std::size_t(records[first].fPoint)]);
      std::uint32_t cur = first;
      // A consistent ring returns to its first record; the step bound guards
      // against links that never do.
      for (std::size_t steps = 0; steps < total; ++steps) {
        const TEdgeRecord& r = records[cur];
        points.push_back(inPoints[std::size_t(r.fPoint) + 1]);
        lengths.push_back(inLengths[cur]);
        used[cur] = 1;
        cur = std::uint32_t(r.fNext);
        if (cur == first || used[cur])
          break;
      }
    }
  };
  if (packed)
    cancelAndWalk(TPackedOrder{scratch.fPackedA.data(), frame});
  else
    cancelAndWalk(TFullOrder{keys.data()});
  rings.push_back(points.size());

  // A ring that passes a point twice touches itself there (pieces meeting at
  // a corner, a lake reaching the shore at one point): it is cut into loops
  // that pass their points once, in its place.
  std::vector<TRingSpan>& spans = scratch.fSpans;
  spans.clear();
  const std::size_t walked = rings.size() - 1;
  for (std::size_t r = 0; r < walked; ++r) {
    const std::size_t from = rings[r], n = rings[r + 1] - from, lfrom = from - r;
    if (n < 2 || !points[from + n - 1].Agrees(points[from]) ||
        !scratch.fReturns.PassesTwice(std::span(points).subspan(from, n - 1))) {
      spans.push_back({from, n, lfrom});
      continue;
    }
    std::vector<std::size_t>& counts = scratch.fCounts;
    counts.clear();
    std::size_t at = points.size(), lat = lengths.size();
    // The loops go to arrays of their own and are appended once the ring is read.
    std::vector<TGeoVertex> loopPoints;
    std::vector<double> loopLengths;
    SplitAtReturns(std::span(points).subspan(from, n), std::span(lengths).subspan(lfrom, n - 1), loopPoints,
                   loopLengths, counts);
    points.insert(points.end(), loopPoints.begin(), loopPoints.end());
    lengths.insert(lengths.end(), loopLengths.begin(), loopLengths.end());
    for (const std::size_t c : counts) {
      spans.push_back({at, c, lat});
      at += c;
      lat += c - 1;
    }
  }

  // 6. Each ring into a part of the result, in arrays of exact size or in
  // the smallest arrays of a part in reuse with room enough. The parts are
  // then ordered by area, largest first, once.
  // Their capacities are kept apart: a taken part's arrays are gone.
  std::vector<std::pair<std::size_t, TGeoPart*>> spare;
  if (reuse) {
    for (TGeoPart& part : *reuse)
      spare.emplace_back(std::size_t(part.Capacity()), &part);
    std::stable_sort(spare.begin(), spare.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // The next spare not yet taken at or after an index (path halving).
  std::vector<std::uint32_t> untaken(spare.size() + 1);
  for (std::size_t i = 0; i < untaken.size(); ++i)
    untaken[i] = std::uint32_t(i);
  const auto nextUntaken = [&untaken](std::uint32_t i) {
    while (untaken[i] != i) {
      untaken[i] = untaken[untaken[i]];
      i = untaken[i];
    }
    return i;
  };
  std::vector<TGeoPart> parts;
  parts.reserve(spans.size());
  for (const TRingSpan& span : spans) {
    const std::size_t from = span.fPoints, n = span.fCount, lfrom = span.fLengths;
    const auto fit = std::lower_bound(spare.begin(), spare.end(), n,
                                      [](const auto& s, std::size_t need) { return s.first < need; });
    const std::uint32_t k = nextUntaken(std::uint32_t(fit - spare.begin()));
    TGeoPart part;
    if (k < spare.size() && spare[k].first <= n + n / 4 + 16) {
      part.TakeArrays(*spare[k].second);
      untaken[k] = k + 1;
    }
    part.AssignRing(std::span(points).subspan(from, n), std::span(lengths).subspan(lfrom, n - 1));
    part.Clean();
    if (part.PointCount() > 3)
      parts.push_back(std::move(part));
  }
  // Parts of distinct areas are sorted at once; equal areas (or one not a
  // number) keep the order that adding them one by one gives.
  auto result = std::make_unique<TGeoShape>();
  TMore& m = result->Expand();
  std::vector<double> areas;
  areas.reserve(parts.size());
  bool unordered = false;  // an area that is not a number sorts nowhere
  for (const TGeoPart& part : parts) {
    areas.push_back(part.Area());
    unordered = unordered || std::isnan(areas.back());
  }
  if (!unordered)
    std::sort(areas.begin(), areas.end());
  if (unordered || std::adjacent_find(areas.begin(), areas.end()) != areas.end()) {
    for (TGeoPart& part : parts)
      result->AddPart(std::move(part));
  } else {
    for (const TGeoPart& part : parts) {
      m.fPerimiter += part.Perimiter();
      m.fArea += part.IsHole() ? -part.Area() : part.Area();
      m.fBox.Add(part.Box());
    }
    std::sort(parts.begin(), parts.end(), [](const TGeoPart& a, const TGeoPart& b) { return a.Area() > b.Area(); });
    if (!parts.empty())
      m.fCenter.Copy(parts.front().Center());
    m.fParts = std::move(parts);
  }

  // 7.
  if (holeCheck)
    HoleCheck(result->fMore->fParts);
  result->Compact();
  return result;
}

void TGeoShape::Add(std::unique_ptr<TGeoPart> part)
{
  if (part)
    Add(std::move(*part));
}

void TGeoShape::Add(TGeoPart&& part)
{
  if (Count() == 0 && !THandlerTable<TOnCenterAreaChanged>::Has(this))
    return AddFirst(std::move(part), nullptr);
  Expand();
  AddPart(std::move(part));
  Compact();
}

void TGeoShape::AddAt(const TGeoPoint& start, TGeoPart&& part)
{
  if (Count() == 0 && !THandlerTable<TOnCenterAreaChanged>::Has(this))
    return AddFirst(std::move(part), &start);
  EditCenter() = start;
  EditBox().Add(start.Longitude(), start.Latitude());
  Add(std::move(part));
}

void TGeoShape::AddFirst(TGeoPart&& part, const TGeoPoint* start)
{
  // The shape's values are worked out beside the part as AddPart does; the
  // part moves into the shape without the second block when they are its
  // own.
  TMore values;
  TMore& m = fMore ? *fMore : values;
  if (!fMore) {
    m.fBox.Maximum() = fOne.Box().Maximum();
    m.fBox.Minimum() = fOne.Box().Minimum();
    m.fArea = fOne.Area();
    m.fCenter = fOne.Center();
    m.fPerimiter = fOne.Perimiter();
  }
  if (start) {
    m.fCenter = *start;
    m.fBox.Add(start->Longitude(), start->Latitude());
  }
  part.Clean();
  const bool taken = part.PointCount() > 3;
  if (taken) {
    m.fPerimiter += part.Perimiter();
    m.fArea += part.IsHole() ? -part.Area() : part.Area();
    m.fBox.Add(part.Box());
    m.fCenter.Copy(part.Center());
    if (HasValuesOf(m, part)) {
      fOne = std::move(part);
      fMore.reset();
      return;
    }
  }
  if (!fMore)
    fMore = std::make_unique<TMore>(std::move(values));
  if (taken)
    fMore->fParts.push_back(std::move(part));
  Compact();
}

void TGeoShape::AddPart(TGeoPart&& part)
{
  part.Clean();
  if (part.PointCount() <= 3)
    return;
  TMore& m = *fMore;
  std::vector<TGeoPart>& parts = m.fParts;
  const double area = part.Area();
  std::size_t at;
  if (parts.empty()) {
    at = 0;
  } else if (parts.size() == 1) {
    at = area > parts[0].Area() ? 0 : 1;
  } else {
    std::ptrdiff_t lo = 0, hi = std::ptrdiff_t(parts.size()) - 1;
    at = std::size_t(-1);
    while (lo <= hi) {
      const std::ptrdiff_t mid = (lo + hi) / 2;
      const double a = parts[std::size_t(mid)].Area();
      if (area < a) {
        lo = mid + 1;
      } else if (area > a) {
        hi = mid - 1;
      } else {
        at = std::size_t(mid);
        break;
      }
    }
    if (at == std::size_t(-1))
      at = std::size_t(lo);
  }
  m.fPerimiter += part.Perimiter();
  m.fArea += part.IsHole() ? -area : area;
  const TGeoPart& p = *parts.insert(parts.begin() + std::ptrdiff_t(at), std::move(part));
  if (at == 0)
    THandlerTable<TOnCenterAreaChanged>::Call(this, *this, m.fCenter, m.fArea);
  m.fBox.Add(p.Box());
  if (at == 0)
    m.fCenter.Copy(p.Center());
}

void TGeoShape::Delete(int index)
{
  const auto i = std::size_t(index);
  if (i >= std::size_t(Count()))
    IndexError(i, std::size_t(Count()));
  Expand();
  DeleteAt(i);
  Compact();
}

void TGeoShape::DeleteAt(std::size_t i)
{
  TMore& m = *fMore;
  const TGeoPart& p = m.fParts[i];
  m.fArea += p.IsHole() ? p.Area() : -p.Area();
  m.fPerimiter -= p.Perimiter();
  m.fParts.erase(m.fParts.begin() + std::ptrdiff_t(i));
  m.fBox.Reset();
  m.fBox.Add(m.fCenter);
  for (const TGeoPart& part : m.fParts)
    m.fBox.Add(part.Box());
}

void TGeoShape::Delete(const TGeoPart* part)
{
  const std::span<const TGeoPart> parts = Parts();
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (&parts[i] == part)
      return Delete(int(i));
}

void TGeoShape::Clear()
{
  Expand();
  ClearParts();
}

void TGeoShape::ClearParts()
{
  TMore& m = *fMore;
  m.fParts.clear();
  m.fArea = 0;
  m.fPerimiter = 0;
  m.fBox.Reset();
}

void TGeoShape::Copy(const TGeoShape& other)
{
  if (&other == this)
    return;
  Expand();
  ClearParts();
  for (const TGeoPart& part : other.Parts())
    AddPart(TGeoPart(part));
  Compact();
}

void TGeoShape::TakeParts(TGeoShape& from)
{
  Expand();
  ClearParts();
  std::vector<TGeoPart> parts = std::move(from.Expand().fParts);
  for (TGeoPart& part : parts)
    AddPart(std::move(part));
  Compact();
}

void TGeoShape::MergeShapeList(const TGeoShapeList& list)
{
  TGeoShapeList all = list;
  all.Add(this);
  auto merged = Dissolve(all, false, &Expand().fParts);
  TakeParts(*merged);
}

void TGeoShape::MergeShape(const TGeoShape& shape) { MergeShapeList(TGeoShapeList{&shape}); }

void TGeoShape::MergePart(const TGeoPart& part, const TGeoPart* hole)
{
  TGeoShape piece;
  piece.Add(TGeoPart(part));
  if (hole)
    piece.Add(TGeoPart(*hole));
  MergeShape(piece);
}

void TGeoShape::DeMerge(const TGeoShapeList& list)
{
  auto removed = Merge(list, false);
  removed->Reverse();
  auto rest = Dissolve(TGeoShapeList{removed.get(), this}, false, &Expand().fParts);
  TakeParts(*rest);
}

void TGeoShape::DeMerge(const TGeoShape& shape) { DeMerge(TGeoShapeList{&shape}); }

void TGeoShape::Reverse()
{
  std::vector<TGeoPart>& parts = Expand().fParts;
  for (std::size_t i = parts.size(); i-- > 0;)
    parts[i].ReversePoints();
  Compact();
}

void TGeoShape::RemoveArtifacts()
{
  TMore& m = Expand();
  for (TGeoPart& part : m.fParts)
    part.RemoveSpikes();
  if (m.fParts.size() > 1)
    for (std::size_t i = m.fParts.size(); i-- > 0;)
      if (m.fParts[i].Area() < 0.01)
        DeleteAt(i);
  m.fBox.Reset();
  m.fArea = 0;
  m.fPerimiter = 0;
  for (const TGeoPart& part : m.fParts) {
    m.fBox.Add(part.Box());
    m.fArea += part.IsHole() ? -part.Area() : part.Area();
    m.fPerimiter += part.Perimiter();
  }
  Compact();
}

void TGeoShape::Sort()
{
  if (!fMore)
    return;
  std::stable_sort(fMore->fParts.begin(), fMore->fParts.end(),
                   [](const TGeoPart& a, const TGeoPart& b) { return a.Area() > b.Area(); });
  Compact();
}

void TGeoShape::TransferPart(TGeoShape& other, int index)
{
  const auto i = std::size_t(index);
  if (i >= std::size_t(other.Count()))
    IndexError(i, std::size_t(other.Count()));
  std::vector<TGeoPart>& from = other.Expand().fParts;
  TGeoPart part = std::move(from[i]);
  from.erase(from.begin() + std::ptrdiff_t(i));
  other.Compact();
  Add(std::move(part));
}

bool TGeoShape::GetPartWithHole(const TGeoPart*& part, const TGeoPart*& hole) const
{
  const std::span<const TGeoPart> parts = Parts();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].IsHole())
      continue;
    for (std::size_t j = i + 1; j < parts.size(); ++j)
      if (parts[j].IsHole() && parts[i].IsPointInPart(parts[j].Center())) {
        part = &parts[i];
        hole = &parts[j];
        return true;
      }
  }
  return false;
}

bool TGeoShape::IsPointInShape(double latitude, double longitude) const
{
  if (!Box().PointInBox(longitude, latitude))
    return false;
  bool inside = false;
  for (const TGeoPart& part : Parts())
    if (part.IsPointInPart(longitude, latitude))
      inside = !inside;
  return inside;
}

double TGeoShape::MilesToShape(double latitude, double longitude) const
{
  if (IsPointInShape(latitude, longitude))
    return 0;
  double best = 1e40;
  for (const TGeoPart& part : Parts())
    best = std::min(best, part.MilesToBorder(latitude, longitude));
  return best;
}

bool TGeoShape::IsNeighbor(const TGeoShape& other) const
{
  if (!Box().Intersect(other.Box()))
    return false;
  for (const TGeoPart& part : Parts())
    if (other.IsNeighbor(part))
      return true;
  return false;
}

bool TGeoShape::IsNeighbor(const TGeoPart& part) const
{
  if (!Box().Intersect(part.Box()))
    return false;
  for (const TGeoPart& p : Parts())
    if (p.IsNeighbor(part))
      return true;
  return false;
}

double TGeoShape::CommonBorder(const TGeoPart& part) const
{
  double sum = 0;
  for (const TGeoPart& p : Parts())
    sum += p.CommonBorder(part);
  return sum;
}

double TGeoShape::Compactness() const
{
  const double perimeter = Perimiter();
  if (std::fabs(perimeter) <= kZeroTolerance)
    return 0;
  return std::min(1.0, 4 * M_PI * Area() / (perimeter * perimeter));
}

bool TGeoShape::ContainsBigHole(double threshold) const
{
  const std::span<const TGeoPart> parts = Parts();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const TGeoPart& p = parts[i];
    if (p.IsHole() && (p.Box().Width() >= threshold || p.Box().Height() >= threshold))
      return true;
  }
  return false;
}

bool TGeoShape::IsPoint() const
{
  for (const TGeoPart& part : Parts())
    if (part.PointCount() >= 2)
      return false;
  return true;
}

int TGeoShape::SolidCount() const
{
  const std::span<const TGeoPart> parts = Parts();
  return int(std::count_if(parts.begin(), parts.end(), [](const TGeoPart& p) { return !p.IsHole(); }));
}

void TGeoShape::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

namespace {
void WriteText(const QString& fileName, const QString& text)
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw std::runtime_error("Cannot write file " + fileName.toStdString());
}
QString Fixed8(double v) { return QString::number(v, 'f', 8); }
} // namespace

void TGeoShape::ExportCSV(const QString& fileName) const
{
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  auto num = [&locale](double v) { return locale.toString(v, 'g', 15); };
  QString text = "\"Latitude\",\"Longitude\",\"Area\",\"Points\",\"Hole\"\n";
  for (const TGeoPart& part : Parts()) {
    text += num(part.Center().Latitude()) + ',' + num(part.Center().Longitude()) + ',' + num(part.Area()) + ',' +
            QString::number(part.PointCount()) + ',' + (part.IsHole() ? '1' : '0');
    if (part.PointCount() < 10)
      for (const TGeoVertex& v : part.Vertices())
        text += ',' + num(v.fLatitude) + ',' + num(v.fLongitude);
    text += '\n';
  }
  WriteText(fileName, text);
}

void TGeoShape::SaveToFile(const QString& fileName, const TGeoPoint* point) const
{
  const std::span<const TGeoPart> parts = Parts();
  QString text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (const TGeoVertex& v : parts[i].Vertices())
      text += Fixed8(v.fLongitude) + QString(int(i) + 1, ',') + Fixed8(v.fLatitude) + '\n';
  if (point)
    text += Fixed8(point->Longitude()) + QString(int(parts.size()) + 1, ',') + Fixed8(point->Latitude()) + '\n';
  WriteText(fileName, text);
}

void TGeoShape::Put(TBinaryWriter& stream) const
{
  Center().Put(stream);
  stream.WriteDouble(Area());
  Box().Put(stream);
  stream.WriteInt32(std::int32_t(Count()));
  for (const TGeoPart& part : Parts())
    part.Put(stream);
}

void TGeoShape::Get(TBinaryReader& stream)
{
  TMore& m = Expand();
  ClearParts();
  m.fCenter.Get(stream);
  stream.ReadDouble("shape area");
  m.fBox.Get(stream);
  // A part record takes at least 61 bytes.
  const std::int32_t n = stream.ReadCount("shape part count", 61);
  m.fParts.reserve(std::size_t(n));
  for (std::int32_t i = 0; i < n; ++i) {
    TGeoPart part;
    part.Get(stream);
    AddPart(std::move(part));
  }
  Compact();
}

void TGeoShape::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  writer.Key("Parts");
  writer.StartArray();
  for (const TGeoPart& part : Parts())
    part.WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TGeoShape::ReadProperties(const TJsonValue& obj)
{
  Expand();
  ClearParts();
  if (const TJsonValue* parts = JsonReadArray(obj, "Parts"))
    for (const TJsonValue& element : parts->GetArray()) {
      if (!element.IsObject())
        continue;
      TGeoPart part;
      part.ReadProperties(element);
      AddPart(std::move(part));
    }
  Compact();
}

void TGeoShapeList::Add(const TGeoShape* shape)
{
  fList.push_back(shape);
  if (fList.size() == fList.capacity())
    fList.reserve(fList.capacity() * 2);
}

void TGeoShapeList::SaveToFile(const QString& fileName) const
{
  QString text;
  for (const TGeoShape* shape : fList)
    for (int p = 0; shape && p < shape->Count(); ++p)
      for (const TGeoVertex& v : shape->Part(p).Vertices())
        text += Fixed8(v.fLongitude) + ',' + Fixed8(v.fLatitude) + '\n';
  WriteText(fileName, text);
}

bool TGeoShapeList::Integrity(bool) const
{
  if (fList.empty())
    return true;
  fList.back()->Integrity();
}
