/*
 * Replaces self-crossing outlines of a loaded shapefile with simple rings and fits the
 * neighbouring shapes to them. RepairSourcePolygons works on a table of ring copies, one entry per
 * shape: it repairs, then adds the repaired vertices to neighbours' edges, then cuts claimed
 * regions out of other shapes. The shapefile's own shapes are replaced only in the closing loop,
 * so box and inside tests until then see the original outlines. Failures and area changes go to
 * the report as cases.
 */
#include "geography/SourceRepair.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "geometry/PolygonRepair.h"
#include "geometry/Shapefile.h"
#include "geometry/ShapefileRecords.h"

namespace {

// A shape's rings as plain points: point parts and open chains are left
// alone, and kept as they are.
struct TShapeRings {
  std::vector<TRingPoints> fRings;
  // Runs parallel to fRings, so both must grow and shrink together. False keeps a ring out of
  // repair, vertex insertion and cutting.
  std::vector<bool> fClosed;
  // Decides whether the shape is written back; rings copied merely for a test leave it false.
  bool fChanged = false;
};

TShapeRings RingsOf(const TSHPShape& s)
{
  TShapeRings r;
  for (int p = 0; p < s.Count(); ++p) {
    const TSHPPart& part = *s.Part(p);
    r.fRings.push_back(part.Points());
    // A closed ring repeats its first point at the end, so a triangle already has four points and
    // anything shorter encloses no area.
    r.fClosed.push_back(part.PointCount() >= 4 && part.IsClosed());
  }
  return r;
}

double AreaOf(const TSHPShape& s)
{
  double a = 0;
  for (int p = 0; p < s.Count(); ++p)
    a += s.Part(p)->Area();
  return a;
}

bool BoxesMeet(const TSHPBox& a, const TSHPBox& b)
{
  // The slack lets boxes that just touch count as meeting: one ending at 10 meets one starting at
  // 10.0000000005.
  constexpr double e = 1e-9;
  return a.MinX() <= b.MaxX() + e && b.MinX() <= a.MaxX() + e && a.MinY() <= b.MaxY() + e &&
         b.MinY() <= a.MaxY() + e;
}

TSHPBox BoxOf(const std::vector<TSHPPoint>& points)
{
  TSHPBox box;
  // Starting from a real point keeps the box's default corners from being taken in. An empty list
  // returns the default box.
  if (!points.empty())
    box.Assign(points.front());
  for (const TSHPPoint& p : points)
    box.Expand(p);
  return box;
}

// Whether p lies on a ring's outline within the repair's reach.
bool OnOutline(const TShapeRings& rings, const TSHPPoint& p)
{
  for (const TRingPoints& r : rings.fRings) {
    // InsertPointsOnRing changes the ring it is given, so the test runs on a copy. A point that
    // coincides exactly with a vertex is accepted by the comparison below.
    TRingPoints probe = r;
    if (InsertPointsOnRing(probe, {p}) > 0)
      return true;
    for (const TSHPPoint& q : r)
      if (q.fx == p.fx && q.fy == p.fy)
        return true;
  }
  return false;
}

// Only the ID, name, index and value are carried over with the rings; anything else set on the old
// shape has to be copied here to survive.
std::unique_ptr<TSHPShape> Rebuilt(const TSHPShape& s, const TShapeRings& rings)
{
  auto shape = std::make_unique<TSHPShape>();
  shape->SetID(s.ID());
  shape->SetName(s.Name());
  shape->SetIndex(s.Index());
  shape->SetValue(s.Value());
  for (const TRingPoints& r : rings.fRings) {
    auto part = std::make_unique<TSHPPart>();
    for (const TSHPPoint& p : r)
      part->Add(p);
    shape->Add(std::move(part));
  }
  return shape;
}

QString AreaChange(double before, double after)
{
  const double change = after - before;
  // Dividing by the absolute old area keeps the sign of the change: 20 to 19 gives -1 and -0.05.
  // An old area of 0 reports a share of 0.
  return QStringLiteral("area changed by %1 square miles (%2 of it)")
      .arg(change, 0, 'g', 3)
      .arg(before != 0 ? change / std::abs(before) : 0, 0, 'g', 2);
}

}  // namespace

void RepairSourcePolygons(TSHP& shp, TBuildReport& report)
{
  const int n = shp.Count();
  // An entry without rings has not been copied yet; later steps fill it on demand with RingsOf.
  // The table is never resized, so references into it stay valid.
  std::vector<TShapeRings> rings(static_cast<std::size_t>(n));
  std::vector<bool> repaired(static_cast<std::size_t>(n), false);
  struct TClaim {
    int fOwner;
    TRepairedRing fRing;
  };
  std::vector<TClaim> claims;
  std::vector<int> fixed;
  for (int i = 0; i < n; ++i) {
    const TSHPShape& s = *shp.Shape(i);
    bool simple = true;
    for (int p = 0; p < s.Count() && simple; ++p) {
      const TSHPPart& part = *s.Part(p);
      simple = part.PointCount() < 4 || !part.IsClosed() || IsSimpleRing(part.Points());
    }
    if (simple)
      continue;
    TShapeRings& r = rings[std::size_t(i)] = RingsOf(s);
    TShapeRings out;
    for (std::size_t k = 0; k < r.fRings.size(); ++k) {
      if (!r.fClosed[k] || IsSimpleRing(r.fRings[k])) {
        out.fRings.push_back(r.fRings[k]);
        out.fClosed.push_back(r.fClosed[k]);
        continue;
      }
      std::vector<TRepairedRing> repairedRings = RepairRing(r.fRings[k]);
      // All or nothing for each ring: if one resulting ring still crosses itself, the original
      // goes back in and a case is reported.
      if (!std::all_of(repairedRings.begin(), repairedRings.end(),
                       [](const TRepairedRing& rr) { return IsSimpleRing(rr.fPoints); })) {
        // Coordinates too close for the repair to tell the sides apart.
        report.fCases.append(s.ID() + QStringLiteral(": an outline that crosses itself could not be repaired"));
        out.fRings.push_back(r.fRings[k]);
        out.fClosed.push_back(true);
        continue;
      }
      for (TRepairedRing& rr : repairedRings) {
        // The claim copies the ring, so it must be taken before the points are moved out below.
        if (rr.fClaimed)
          claims.push_back({i, rr});
        out.fRings.push_back(std::move(rr.fPoints));
        out.fClosed.push_back(true);
      }
    }
    out.fChanged = true;
    r = std::move(out);
    repaired[std::size_t(i)] = true;
    fixed.push_back(i);
  }
  if (fixed.empty())
    return;

  // The neighbours' edges gain the vertices the repairs made on them.
  for (const int i : fixed) {
    // All vertices of the repaired shape are offered, not just new ones. A neighbour that was
    // itself repaired already has its entry, so the points go into its repaired rings.
    std::vector<TSHPPoint> points;
    for (const TRingPoints& r : rings[std::size_t(i)].fRings)
      points.insert(points.end(), r.begin(), r.end());
    const TSHPBox box = BoxOf(points);
    for (int j = 0; j < n; ++j) {
      if (j == i || !BoxesMeet(box, shp.Shape(j)->Box()))
        continue;
      TShapeRings& other = rings[std::size_t(j)];
      if (other.fRings.empty())
        other = RingsOf(*shp.Shape(j));
      for (std::size_t k = 0; k < other.fRings.size(); ++k)
        if (other.fClosed[k] && InsertPointsOnRing(other.fRings[k], points) > 0)
          other.fChanged = true;
    }
  }

  // A region a repaired ring claims leaves the shapes that hold it too.
  QHash<int, QStringList> givenTo;
  for (const TClaim& c : claims) {
    const TSHPBox box = BoxOf(c.fRing.fPoints);
    const QString owner = shp.Shape(c.fOwner)->ID();
    for (int j = 0; j < n; ++j) {
      const TSHPShape& s = *shp.Shape(j);
      if (j == c.fOwner || s.IsPoint() || !BoxesMeet(box, s.Box()) || !s.IsPointInside(c.fRing.fInside))
        continue;
      TShapeRings& other = rings[std::size_t(j)];
      if (other.fRings.empty())
        other = RingsOf(s);
      // The claim is cut only where the whole region lies in this shape: each vertex must be
      // inside the original outline or on the working one.
      bool within = true;
      for (const TSHPPoint& p : c.fRing.fPoints)
        within = within && (s.IsPointInside(p) || OnOutline(other, p));
      std::vector<TRingPoints> closed, open;
      // Only closed rings can be cut. Open chains and point parts are set aside and appended
      // afterwards, so they may change their place in the part order.
      for (std::size_t k = 0; k < other.fRings.size(); ++k)
        (other.fClosed[k] ? closed : open).push_back(other.fRings[k]);
      std::vector<TRingPoints> cut = within ? CutRegion(closed, c.fRing.fPoints) : std::vector<TRingPoints>{};
      // An empty result covers both a region not wholly within and a cut that leaves no ring; in
      // either case the working rings stay as they were.
      bool simple = !cut.empty();
      for (const TRingPoints& r : cut)
        simple = simple && IsSimpleRing(r);
      if (!simple) {
        report.fCases.append(s.ID() + QStringLiteral(": overlaps the repaired ") + owner +
                             QStringLiteral(", left as it is"));
        continue;
      }
      other.fRings = std::move(cut);
      other.fClosed.assign(other.fRings.size(), true);
      for (TRingPoints& r : open) {
        other.fRings.push_back(std::move(r));
        other.fClosed.push_back(false);
      }
      other.fChanged = true;
      // One shape can give way to several owners, which are joined with commas in its case.
      givenTo[j].append(owner);
    }
  }

  for (int i = 0; i < n; ++i) {
    const TShapeRings& r = rings[std::size_t(i)];
    if (!r.fChanged)
      continue;
    const TSHPShape& old = *shp.Shape(i);
    std::unique_ptr<TSHPShape> shape = Rebuilt(old, r);
    // Both areas and the report text are taken before SetShape replaces the shape that old refers
    // to.
    const double before = AreaOf(old), after = AreaOf(*shape);
    // A shape both repaired and cut gets the repair line alone, with the total change. One that
    // merely gained vertices is written back without a case.
    if (repaired[std::size_t(i)])
      report.fCases.append(old.ID() + QStringLiteral(": an outline that crossed or touched itself repaired; ") +
                           AreaChange(before, after));
    else if (givenTo.contains(i))
      report.fCases.append(old.ID() + QStringLiteral(": the area it shared with the repaired ") +
                           givenTo.value(i).join(QStringLiteral(", ")) + QStringLiteral(" left to it; ") +
                           AreaChange(before, after));
    shp.SetShape(i, std::move(shape));
  }
}
