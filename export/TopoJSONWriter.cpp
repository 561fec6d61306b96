/*
 * Writes a collection as quantized TopoJSON: coordinates become integers on a grid over the
 * collection's bounds, and a border common to several rings is stored once as an arc. DocumentText
 * sets the order. CalculateBounds comes first because Quantize scales by the bounds,
 * BuildGeometries then fills fArcs and returns the arc references of each feature, and
 * WriteTopology prints both. The bounds and fArcs are members that carry results between these
 * steps and are reset for each document.
 */
#include "support/Json.h"

#include "export/TopoJSONWriter.h"

#include "export/GridRings.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

const std::vector<QString> kTopoStyleMembers = {"fill", "fill-opacity", "stroke"};

using TTopoPoint = TTopoJSONWriter::TQuantizedPoint;

// The sharing key of a grid point.
std::uint64_t PointKey(const TTopoPoint& p)
{
  // X goes into the upper 32 bits and Y into the lower: (1, 2) gives 0x100000002. The key is exact
  // as long as both values fit 32 bits. Pass 2 of BuildGeometries counts by key alone, without
  // comparing the points.
  return (std::uint64_t(p.X) << 32) | (std::uint64_t(p.Y) & 0xFFFFFFFFu);
}

// Each step depends on the hash so far, so the order of the points counts and a run normally
// hashes differently from its reverse.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v)
{
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

// Points of the walk of a grid-point list: all but a closing repeat of the
// first point.
std::size_t WalkLength(const std::vector<TTopoPoint>& points)
{
  // A closed square is stored with 5 points and walked with 4, so that its first corner is not met
  // twice. The n >= 2 keeps a lone point from passing as its own repeat.
  const std::size_t n = points.size();
  return n >= 2 && points.front() == points.back() ? n - 1 : n;
}

// At least three distinct grid points among the walk's.
bool HasThreeDistinctPoints(const std::vector<TTopoPoint>& points, std::size_t m)
{
  // second == m means that no point different from the first was found yet. A, B, A, C sets second
  // to 1 and returns true at C; A, B, A, B returns false, as such a ring is folded flat onto a
  // line.
  std::size_t second = m;
  for (std::size_t i = 1; i < m; ++i) {
    if (second == m) {
      if (!(points[i] == points[0]))
        second = i;
    } else if (!(points[i] == points[0]) && !(points[i] == points[second])) {
      return true;
    }
  }
  return false;
}

} // namespace

// Arcs found by their point sequence: a hash over the grid points, with a
// full comparison of the points on a hit.
class TTopoJSONWriter::TArcRegistry {
public:
  // Keeps a reference to the caller's vector and appends new arcs there. Positions in it are the
  // arc numbers, so nothing may be removed or reordered while the registry is in use.
  explicit TArcRegistry(std::vector<TArc>& arcs) : fArcs(arcs) {}

  // Returns the arc for a run and adds it only if it is stored in neither direction. Neighbouring
  // rings normally walk their common border in opposite directions, so the reverse is tried too:
  // with arc 0 = A B C, adding C B A returns {0, true}.
  TRingArcRef Add(const std::vector<TTopoPoint>& run)
  {
    // The backward hash of a run equals the forward hash of its reverse, so the index needs only
    // the forward hash of each arc.
    std::uint64_t forward = 0, backward = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      forward = Mix(forward, PointKey(run[i]));
      backward = Mix(backward, PointKey(run[run.size() - 1 - i]));
    }
    if (const std::int32_t found = Find(forward, run, false); found >= 0)
      return {found, false};
    if (const std::int32_t found = Find(backward, run, true); found >= 0)
      return {found, true};
    const auto index = std::int32_t(fArcs.size());
    fArcs.push_back({run});
    fIndex.emplace(forward, index);
    return {index, false};
  }

private:
  std::int32_t Find(std::uint64_t hash, const std::vector<TTopoPoint>& run, bool reversed) const
  {
    const auto [from, to] = fIndex.equal_range(hash);
    for (auto it = from; it != to; ++it) {
      const std::vector<TTopoPoint>& points = fArcs[std::size_t(it->second)].Points;
      // The size test must precede std::equal, which gets no end for the run and would read past a
      // shorter one.
      if (points.size() != run.size())
        continue;
      const bool same = reversed ? std::equal(points.begin(), points.end(), run.rbegin())
                                 : std::equal(points.begin(), points.end(), run.begin());
      if (same)
        return it->second;
    }
    // Valid arc numbers start at 0, so Add can test for >= 0.
    return -1;
  }

  std::vector<TArc>& fArcs;
  std::unordered_multimap<std::uint64_t, std::int32_t> fIndex;
};

TTopoJSONWriter::TTopoJSONWriter(std::unique_ptr<TExportWriterOptions> options) : TExportWriter(std::move(options))
{
}

TTopoJSONWriter::~TTopoJSONWriter() = default;

QString TTopoJSONWriter::WriteCollection(const QString& fileName, const TExportFeatureCollection& collection)
{
  return SaveJsonDocument(fileName, collection, [&] { return DocumentText(collection); });
}

QByteArray TTopoJSONWriter::DocumentText(const TExportFeatureCollection& collection)
{
  CalculateBounds(collection);
  const std::vector<TFeatureGeometry> geometries = BuildGeometries(collection);
  TJsonWriter writer(Options().Indent(), 4);
  WriteTopology(writer, collection, geometries);
  return writer.Text();
}

void TTopoJSONWriter::CalculateBounds(const TExportFeatureCollection& collection)
{
  fMinX = fMinY = std::numeric_limits<double>::max();
  fMaxX = fMaxY = -std::numeric_limits<double>::max();
  auto widen = [this](double x, double y) {
    fMinX = std::min(fMinX, x);
    fMaxX = std::max(fMaxX, x);
    fMinY = std::min(fMinY, y);
    fMaxY = std::max(fMaxY, y);
  };
  for (const TExportFeature* f : collection.Features()) {
    if (f->GeometryType() == egtPoint) {
      widen(f->Longitude(), f->Latitude());
      continue;
    }
    // Holes are not read: one inside its outer ring cannot widen the box.
    for (const TExportPolygon& polygon : f->Polygons())
      for (const TExportCoord& p : polygon.OuterRing().Points())
        widen(p.Longitude, p.Latitude);
  }
}

double TTopoJSONWriter::SpanX() const
{
  // A collection without extent in this direction gets a span of 1, which spares Quantize a
  // division by zero. A single point then lands on grid value 0 and decodes through "translate" to
  // its own longitude.
  const double span = fMaxX - fMinX;
  return span < 1e-10 ? 1 : span;
}

double TTopoJSONWriter::SpanY() const
{
  const double span = fMaxY - fMinY;
  return span < 1e-10 ? 1 : span;
}

TTopoJSONWriter::TQuantizedPoint TTopoJSONWriter::Quantize(double longitude, double latitude) const
{
  // The grid values run from 0 to fQuantizeFactor - 1, hence the minus one. With a factor of 10001
  // and longitudes from 10 to 20, 12.5 becomes 0.25 * 10000 = 2500.
  const double steps = double(fQuantizeFactor - 1);
  const double x = std::nearbyint((longitude - fMinX) / SpanX() * steps);
  const double y = std::nearbyint((latitude - fMinY) / SpanY() * steps);
  // Beyond this the grid value would not fit (a NaN fails too).
  constexpr double kLimit = 4e18;
  // Tested before the conversion below, because converting a double outside the range of
  // std::int64_t is undefined.
  if (!(std::fabs(x) < kLimit) || !(std::fabs(y) < kLimit))
    throw EJsonError("Cannot write JSON number: a coordinate outside the grid");
  return {std::int64_t(x), std::int64_t(y)};
}

std::vector<TTopoJSONWriter::TFeatureGeometry>
TTopoJSONWriter::BuildGeometries(const TExportFeatureCollection& collection)
{
  // Pass 1: the skeleton and the grid points of every ring kept. A ring
  // whose walk has fewer than three distinct grid points is dropped (it
  // would decode to an empty or degenerate ring), and a polygon goes with
  // its outer ring.
  fArcs.clear();
  // One entry per feature in collection order. Point features keep an entry without polygons, so
  // that WriteTopology can look up by feature index.
  std::vector<TFeatureGeometry> geometries(collection.Features().size());
  // A kept ring between the passes: its grid points, the number of them to walk, and its place in
  // geometries. The place is held as indexes because Polygons still grows during pass 1 and may
  // move its elements.
  struct TRingWork {
    std::vector<TTopoPoint> fPoints;
    std::size_t fWalk;
    std::size_t fFeature, fPolygon, fRing;
  };
  std::vector<TRingWork> rings;
  auto quantize = [this](const TExportRing& ring) {
    std::vector<TTopoPoint> points;
    points.reserve(ring.Points().size());
    for (const TExportCoord& p : ring.Points())
      points.push_back(Quantize(p.Longitude, p.Latitude));
    return points;
  };
  fMendedPoints = 0;
  TGridRings grid;
  for (std::size_t k = 0; k < collection.Features().size(); ++k) {
    const TExportFeature& f = *collection.Features()[k];
    if (f.GeometryType() == egtPoint)
      continue;
    // The feature's rings on the grid, mended where rounding made them
    // cross.
    grid.clear();
    // grid is flat: each outer ring followed directly by its holes, polygon after polygon. The
    // loop after the mending finds the rings again by that order alone.
    for (const TExportPolygon& polygon : f.Polygons()) {
      grid.push_back(quantize(polygon.OuterRing()));
      for (const TExportRing& hole : polygon.Holes())
        grid.push_back(quantize(hole));
    }
    // The rings of a feature are mended together and in place. What follows relies on grid still
    // having one entry per source ring, in the same order.
    fMendedPoints += MendGridRings(grid);
    std::size_t next = 0;
    TFeatureGeometry& geometry = geometries[k];
    // Taken from the source polygons before any is dropped, so a feature of two polygons that
    // loses one is still written as a MultiPolygon.
    geometry.IsMulti = f.Polygons().size() > 1;
    for (const TExportPolygon& polygon : f.Polygons()) {
      const std::size_t start = rings.size();
      auto keep = [&](std::vector<TTopoPoint>& points) {
        if (points.size() <= 1)
          return false;
        const std::size_t m = WalkLength(points);
        if (!HasThreeDistinctPoints(points, m))
          return false;
        // The polygon is appended only after its rings, so the current size of Polygons is the
        // index it will get. The ring index 0 is provisional and set below.
        rings.push_back({std::move(points), m, k, geometry.Polygons.size(), 0});
        return true;
      };
      const std::size_t outer = next;
      // Moved on before the outer ring is tested, so that dropping it also skips its holes and the
      // next polygon starts at its own outer ring.
      next += 1 + polygon.Holes().size();
      if (!keep(grid[outer]))
        continue;
      for (std::size_t h = outer + 1; h < next; ++h)
        keep(grid[h]);
      TFeaturePolygon& kept = geometry.Polygons.emplace_back();
      kept.Rings.resize(rings.size() - start);
      // Numbered by what was kept: if the first of two holes is dropped, the outer ring is 0 and
      // the second hole is 1.
      for (std::size_t r = start; r < rings.size(); ++r)
        rings[r].fRing = r - start;
    }
  }

  // Pass 2: on how many rings each grid point lies.
  struct TUse {
    std::int32_t fCount = 0;
    // Remembers the last ring counted, so that a ring passing twice through a point counts once.
    // The start value -1 matches no ring index.
    std::int32_t fLastRing = -1;
  };
  std::unordered_map<std::uint64_t, TUse> uses;
  std::size_t total = 0;
  for (const TRingWork& r : rings)
    total += r.fWalk;
  // The sum of the walks is an upper bound for the number of distinct points, so the table need
  // not rehash while it fills.
  uses.reserve(total);
  for (std::size_t r = 0; r < rings.size(); ++r)
    for (std::size_t i = 0; i < rings[r].fWalk; ++i) {
      TUse& use = uses[PointKey(rings[r].fPoints[i])];
      if (use.fLastRing != std::int32_t(r)) {
        use.fLastRing = std::int32_t(r);
        ++use.fCount;
      }
    }
  // The result of find is used unchecked: only points of kept rings are asked for, and the loop
  // above entered all of those.
  auto shared = [&uses](const TTopoPoint& p) { return uses.find(PointKey(p))->second.fCount >= 2; };

  // Pass 3: each ring, rotated to start at its first shared point, is cut
  // at every shared point; a ring sharing none is one arc.
  TArcRegistry registry(fArcs);
  std::vector<TTopoPoint> run;
  for (const TRingWork& r : rings) {
    TFeatureRing& ring = geometries[r.fFeature].Polygons[r.fPolygon].Rings[r.fRing];
    const std::vector<TTopoPoint>& p = r.fPoints;
    const std::size_t m = r.fWalk;
    std::size_t s = 0;
    while (s < m && !shared(p[s]))
      ++s;
    if (s == m) {
      // The stored list goes in whole, with a closing repeat if it has one. Another ring can match
      // this arc only with the same sequence of points.
      ring.ArcRefs.push_back(registry.Add(p));
      continue;
    }
    // Example: ring A B C D with B and C shared starts at s = 1 and gives the arcs B C and C D A
    // B. Starting at a shared point keeps the stretch D A B in one piece, wherever the stored ring
    // began.
    run.assign(1, p[s]);
    // k runs up to m inclusive, which leads back to the starting point and closes the last run.
    // Each cut point ends one run and begins the next, so consecutive arcs join.
    for (std::size_t k = 1; k <= m; ++k) {
      const TTopoPoint& w = p[(s + k) % m];
      run.push_back(w);
      if (k == m || shared(w)) {
        if (run.size() >= 2)
          ring.ArcRefs.push_back(registry.Add(run));
        run.assign(1, w);
      }
    }
  }
  return geometries;
}

void TTopoJSONWriter::WriteRing(TJsonWriter& writer, const TFeatureRing& ring)
{
  // TopoJSON marks a reversed arc by the ones' complement of its number: arc 3 becomes -4 and arc
  // 0 becomes -1, which a plain minus sign could not express.
  writer.StartArray();
  for (const TRingArcRef& ref : ring.ArcRefs)
    writer.Int(ref.Reversed ? ~ref.ArcIndex : ref.ArcIndex);
  writer.EndArray();
}

void TTopoJSONWriter::WriteArc(TJsonWriter& writer, const TArc& arc)
{
  writer.StartArray();
  TTopoPoint previous;
  // Points are written as steps from the one before, so (5, 5) followed by (7, 4) gives [2, -1]
  // for the second. previous is local to the call, so each arc can be decoded without the others.
  for (const TTopoPoint& p : arc.Points) {
    writer.StartArray();
    writer.Int64(p.X - previous.X);
    writer.Int64(p.Y - previous.Y);
    writer.EndArray();
    previous = p;
  }
  writer.EndArray();
}

void TTopoJSONWriter::WriteFeatureProperties(TJsonWriter& writer, const TExportFeature& feature) const
{
  writer.Key("properties");
  writer.StartObject();
  WriteJsonStyledProperties(writer, feature, kTopoStyleMembers, Options().Opacity());
  writer.EndObject();
}

void TTopoJSONWriter::WriteTopology(TJsonWriter& writer, const TExportFeatureCollection& collection,
                                    const std::vector<TFeatureGeometry>& geometries) const
{
  static const char* kObjectNames[] = {"territories", "districts", "regions", "accounts"};
  const double steps = double(fQuantizeFactor - 1);
  writer.StartObject();
  writer.Key("type");
  writer.String(QStringLiteral("Topology"));
  writer.Key("bbox");
  writer.StartArray();
  for (double v : {fMinX, fMinY, fMaxX, fMaxY})
    WriteJsonNumber(writer, v);
  writer.EndArray();
  writer.Key("transform");
  writer.StartObject();
  writer.Key("scale");
  writer.StartArray();
  // The inverse of Quantize: longitude = X * scale + translate. Both must use the same span and
  // step count. For longitudes 10 to 20 and a factor of 10001 the scale is 0.001, and 2500 decodes
  // to 12.5.
  WriteJsonNumber(writer, SpanX() / steps);
  WriteJsonNumber(writer, SpanY() / steps);
  writer.EndArray();
  writer.Key("translate");
  writer.StartArray();
  WriteJsonNumber(writer, fMinX);
  WriteJsonNumber(writer, fMinY);
  writer.EndArray();
  writer.EndObject();

  writer.Key("objects");
  writer.StartObject();
  const int type = int(collection.EntityType());
  // The entity type's numeric value indexes the names, so their order must follow that
  // enumeration; values outside the table fall back to "features".
  writer.Key(type >= 0 && type < 4 ? kObjectNames[type] : "features");
  writer.StartObject();
  writer.Key("type");
  writer.String(QStringLiteral("GeometryCollection"));
  writer.Key("geometries");
  writer.StartArray();
  ForEachFeature(collection, QStringLiteral("Writing "), [&](const TExportFeature& f, std::size_t i) {
    // Relies on i being the feature's position in the collection, the index BuildGeometries stored
    // it under.
    const TFeatureGeometry& g = geometries[i];
    writer.StartObject();
    writer.Key("type");
    if (f.GeometryType() == egtPoint) {
      writer.String(QStringLiteral("Point"));
      writer.Key("coordinates");
      // A point is no arc: it carries its absolute grid position, subject to the same transform.
      const TTopoPoint p = Quantize(f.Longitude(), f.Latitude());
      writer.StartArray();
      writer.Int64(p.X);
      writer.Int64(p.Y);
      writer.EndArray();
    } else if (g.IsMulti && !g.Polygons.empty()) {
      writer.String(QStringLiteral("MultiPolygon"));
      writer.Key("arcs");
      writer.StartArray();
      for (const TFeaturePolygon& polygon : g.Polygons) {
        writer.StartArray();
        for (const TFeatureRing& ring : polygon.Rings)
          WriteRing(writer, ring);
        writer.EndArray();
      }
      writer.EndArray();
    } else {
      // Also taken by a feature that lost all its polygons, whatever IsMulti says. It keeps its
      // properties and gets an empty arcs array.
      writer.String(QStringLiteral("Polygon"));
      writer.Key("arcs");
      writer.StartArray();
      if (!g.Polygons.empty())
        for (const TFeatureRing& ring : g.Polygons.front().Rings)
          WriteRing(writer, ring);
      writer.EndArray();
    }
    WriteFeatureProperties(writer, f);
    writer.EndObject();
  });
  writer.EndArray();
  writer.EndObject();
  writer.EndObject();

  writer.Key("arcs");
  writer.StartArray();
  // Written in stored order, since the references in the objects above are positions in this list.
  for (const TArc& arc : fArcs)
    WriteArc(writer, arc);
  writer.EndArray();
  writer.EndObject();
}
