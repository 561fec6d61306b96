/*
 * Checks the search for the largest box of a given width to height ratio inside a ring, and the
 * search for a ring's innermost point. Small hand-made rings have answers that can be worked out
 * on paper. County outlines go through the search, and the boxes are judged by a Python script and
 * by a hash of their bits. Country outlines go through both the search and a slower reference kept
 * here. The search draws random numbers, so the hash and the reference hold only while the seeds,
 * the order of the rings and the order of the draws stay the same.
 */
#include "geometry/LabelBox.h"

#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "support/Random.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The first point is added again at the end to close the ring, so the list must not be empty and
// must not repeat that point itself.
std::unique_ptr<TGeoPart> MakeRing(std::initializer_list<std::pair<double, double>> points) {
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [x, y] : points) part->AddPoint(x, y);
  part->AddPoint(points.begin()->first, points.begin()->second);
  return part;
}

// Clockwise square of side 2 with its south-west corner at (x, y).
std::unique_ptr<TGeoPart> LabelSquare(double x, double y, double side = 2) {
  return MakeRing({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
}

}  // namespace

TEST(LabelBox, PointPartGivesABoxOfNoSizeAtTheCentre) {
  TGeoPart point;
  point.AddPoint(3, 4);
  TGeoBox box;
  FindLargestInternalBox(point, box, 2.0);
  EXPECT_EQ(box.Minimum().Longitude(), point.Center().Longitude());
  EXPECT_EQ(box.Maximum().Latitude(), point.Center().Latitude());
  EXPECT_EQ(box.Width(), 0);
}

TEST(LabelBox, SquareHoldsItsBox) {
  auto square = LabelSquare(10, 10, 2);
  for (double ratio : {1.0, 3.0, 0.5}) {
    // A new source for each ratio, so no result depends on the ratios tried before it.
    TRandomSource random(7);
    TGeoBox box;
    FindLargestInternalBox(*square, box, ratio, random);
    EXPECT_TRUE(square->IsBoxInPart(box)) << ratio;
    EXPECT_NEAR(box.Width() / box.Height(), ratio, 1e-9);
    // At ratio 3 the largest box is 2 by 2/3, at ratio 0.5 it is 1 by 2. The longer side is what
    // reaches 2, so the last check takes the larger of the two quotients.
    EXPECT_LE(box.Width(), 2.0);
    EXPECT_LE(box.Height(), 2.0);
    // Not a toy: the box fills most of what the square allows.
    EXPECT_GT(std::max(box.Width() / 2.0, box.Height() / 2.0), 0.6) << ratio;
  }
}

TEST(LabelBox, RingWithoutInteriorDoesNotHang) {
  // All points lie on latitude 0, so no drawn point can be inside and the search has to give up.
  // It then answers with a box of no size at the part's centre.
  auto flat = MakeRing({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  TGeoBox box;
  const auto start = std::chrono::steady_clock::now();
  FindLargestInternalBox(*flat, box, 1.0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(box.Width(), 0);
  EXPECT_EQ(box.Minimum().Longitude(), flat->Center().Longitude());
}

TEST(LabelBox, SignedDistance) {
  auto square = LabelSquare(0, 0, 2);
  EXPECT_NEAR(DistanceToPoint(*square, TGeoPoint(1, 1)), 1, 1e-12);
  EXPECT_NEAR(DistanceToPoint(*square, TGeoPoint(3, 1)), -1, 1e-12);
  // The distance is positive inside and negative outside. From (-3, -4) to the corner (0, 0) it is
  // the root of 9 + 16, thus -5.
  EXPECT_NEAR(DistanceToPoint(*square, TGeoPoint(-3, -4)), -5, 1e-12);  // nearest is a corner
}

TEST(LabelBox, PoleOfInaccessibility) {
  auto triangle = std::make_unique<TGeoPart>();
  triangle->AddPoint(0, 0);
  triangle->AddPoint(1, 1);
  triangle->AddPoint(2, 0);
  AdvCalculateCenter(*triangle);
  // Three points, not closed on the first, get no inner point: the centre is expected on the
  // corner (0, 0).
  EXPECT_EQ(triangle->Center().Longitude(), 0);
  EXPECT_EQ(triangle->Center().Latitude(), 0);

  auto square = LabelSquare(0, 0, 2);
  AdvCalculateCenter(*square);
  EXPECT_NEAR(square->Center().Longitude(), 1, 0.01);
  EXPECT_NEAR(square->Center().Latitude(), 1, 0.01);

  // A C shape: the pole lies in the thick back, far from the notch.
  auto c = MakeRing({{0, 0}, {0, 3}, {3, 3}, {3, 2}, {1, 2}, {1, 1}, {3, 1}, {3, 0}});
  AdvCalculateCenter(*c);
  EXPECT_TRUE(c->IsPointInPart(c->Center()));
  // The back is 1 wide, so (0.5, 1.5) is 0.5 from the border on both sides. The middle of the
  // bounding box, (1.5, 1.5), lies in the notch and would give a negative distance.
  EXPECT_GT(DistanceToPoint(*c, c->Center()), 0.45);
}

TEST(LabelBox, OlderVariantKeepsItsCornerInside) {
  auto pentagon = MakeRing({{0, 0}, {0, 2}, {2, 2}, {3, 1}, {2, 0}});
  TGeoBox box;
  FindLargestInternalBox1(*pentagon, box, 1.0);
  EXPECT_NEAR(box.Width(), 1, 1e-12);
  EXPECT_EQ(box.Minimum().Longitude(), 0);
  EXPECT_EQ(box.Maximum().Latitude(), 2);
  // The box hangs from the ring's north-west corner (0, 2), so the opposite corner is the one that
  // could leave the ring.
  EXPECT_TRUE(pentagon->IsPointInPart(box.Maximum().Longitude(), box.Minimum().Latitude()));
  auto flat = MakeRing({{0, 0}, {1, 0}, {2, 0}});
  FindLargestInternalBox1(*flat, box, 1.0);
  // The box comes in with the pentagon's values, so this also shows that a failed search clears
  // them.
  EXPECT_TRUE(box.Empty());
}

// Label boxes of real county outlines lie inside their rings by shapely.
TEST(LabelBox, CountyBoxesLieWithinTheirRings) {
  TSHP counties;
  counties.LoadFromFile(TestDataPath("shapes/nc.shp"), 5, 4);
  ASSERT_EQ(counties.Count(), 100);
  QJsonArray cases;
  // One source serves the whole loop, so each county's draws start where the last one's ended.
  TRandomSource random(11);
  for (int i = 0; i < counties.Count(); i += 3) {
    const TSHPPart* ring = counties.Shape(i)->Part(0);
    TGeoPart part;
    for (const TSHPPoint& p : ring->Points()) part.AddPoint(p.x(), p.y());
    TGeoBox box;
    FindLargestInternalBox(part, box, 2.5, random);
    // Width 0 is the answer when no inside point was found.
    ASSERT_GT(box.Width(), 0) << counties.Shape(i)->Name().toStdString();
    QJsonArray xs, ys;
    for (const TGeoVertex& v : part.Vertices()) {
      xs.append(v.fLongitude);
      ys.append(v.fLatitude);
    }
    // The box is written as west, south, east, north, the order in which shapely's box() takes its
    // arguments.
    cases.append(QJsonObject{{"x", xs},
                             {"y", ys},
                             {"box", QJsonArray{box.Minimum().Longitude(), box.Minimum().Latitude(),
                                                box.Maximum().Longitude(), box.Maximum().Latitude()}}});
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("boxes.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(cases).toJson());
  // Closed before the script runs, so that all buffered text is in the file when Python opens it.
  file.close();
  const char* script = R"PY(
import json, sys
from shapely.geometry import Polygon, box
bad = 0
fill = []
for c in json.load(open(sys.argv[1])):
    ring = Polygon(list(zip(c["x"], c["y"])))
    b = box(*c["box"])
    if not b.within(ring):
        bad += 1
    fill.append(b.area / ring.area)
print(bad, min(fill))
)PY";
  const TPeerResult peer = RunPeerPython(script, {path});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  // Python prints the two values with one space between and a line end after them, hence the trim
  // of the second word below.
  const QStringList words = peer.fStdout.split(' ');
  ASSERT_EQ(words.size(), 2) << peer.fStdout.toStdString();
  EXPECT_EQ(words[0], "0") << "boxes outside their ring";
  EXPECT_GT(words[1].trimmed().toDouble(), 0.02) << "a box much too small for its ring";
}

// The searches' boxes over the county rings and a jagged star left open (its
// closing edge counts for the point tests only), bit for bit as they were.
TEST(LabelBox, SearchGivesTheSameBoxesBitForBit) {
  TSHP counties;
  counties.LoadFromFile(TestDataPath("shapes/nc.shp"), 5, 4);
  ASSERT_EQ(counties.Count(), 100);
  std::vector<std::unique_ptr<TGeoPart>> parts;
  for (int i = 0; i < counties.Count(); ++i) {
    auto& part = parts.emplace_back(std::make_unique<TGeoPart>());
    for (const TSHPPoint& p : counties.Shape(i)->Part(0)->Points()) part->AddPoint(p.x(), p.y());
  }
  // The reference stays valid because nothing is added to the vector after the star; another
  // emplace_back could move the elements.
  auto& star = parts.emplace_back(std::make_unique<TGeoPart>());
  for (int k = 0; k < 3000; ++k) {
    // Odd points lie at radius 5, even ones between 3 and 4.5: k = 2 gives 3.5, k = 8 gives 3.25.
    const double angle = k * 2 * M_PI / 3000, radius = k % 2 ? 5.0 : 3.0 + (k % 7) * 0.25;
    star->AddPoint(-80 + radius * std::cos(angle), 35 + radius * std::sin(angle));
  }
  QByteArray boxes;
  // Shared by all the searches: one draw more or less in any of them shifts the numbers for all
  // that follow.
  TRandomSource random(23);
  for (const auto& part : parts)
    for (double ratio : {2.5, 0.7}) {
      TGeoBox box;
      FindLargestInternalBox(*part, box, ratio, random);
      for (double v : {box.Minimum().Longitude(), box.Minimum().Latitude(), box.Maximum().Longitude(),
                       box.Maximum().Latitude()})
        boxes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  // The hash covers the raw bytes of the doubles, so a change in the last bit of one corner fails
  // it, without telling which box changed.
  EXPECT_EQ(QCryptographicHash::hash(boxes, QCryptographicHash::Sha1).toHex().toStdString(), "68bfcc4bd93b7fa4de436a4cce4473b9924784e0");
}

namespace {

// The label box search as first written, every test over the whole ring
// (TGeoPart::IsPointInPart and IsBoxInPart): the reference for the filed
// edges of the search.
void WholeRingSearch(const TGeoPart& part, TGeoBox& box, double ratio, TRandomSource& random) {
  // First a random point inside the ring is found, then passes of 200 candidates look around the
  // best centre so far. The draws must come in the same number and order as in the search under
  // test, since both start from the same seed.
  const TGeoPoint centre = part.Center();
  const auto centred = [](TGeoBox& b, double x, double y, double w, double h) {
    b.Minimum().SetLongitude(x - w / 2);
    b.Minimum().SetLatitude(y - h / 2);
    b.Maximum().SetLongitude(x + w / 2);
    b.Maximum().SetLatitude(y + h / 2);
  };
  // Written as a negation so that a ratio that is not a number is refused along with zero and
  // negative ones.
  if (part.PointCount() < 2 || !(ratio > 0)) {
    centred(box, centre.Longitude(), centre.Latitude(), 0, 0);
    return;
  }
  const TGeoBox& bounds = part.Box();
  const double x0 = bounds.Minimum().Longitude(), y0 = bounds.Minimum().Latitude();
  double x = 0, y = 0;
  bool found = false;
  for (int draw = 0; draw < 10000 && !found; ++draw) {
    // Separate statements fix which draw is x and which is y; within one call's arguments the
    // order would be open.
    const double rx = random.NextDouble();
    const double ry = random.NextDouble();
    x = x0 + rx * bounds.Width();
    y = y0 + ry * bounds.Height();
    found = part.IsPointInPart(x, y);
  }
  if (!found) {
    centred(box, centre.Longitude(), centre.Latitude(), 0, 0);
    return;
  }
  double best = 0, dx = bounds.Width(), dy = bounds.Height(), spread = std::max(dx, dy);
  // About 0.501, so ten unproductive passes bring the ranges down to a thousandth of their start.
  const double shrink = std::pow(0.001, 1.0 / 10);
  TGeoBox candidate;
  for (int unproductive = 0; unproductive < 10;) {
    bool productive = false;
    // Sizes are drawn around the best of the earlier passes, and the centre moves only after the
    // pass, so candidates within a pass do not steer each other's draws.
    const double passSize = best;
    double bestX = x, bestY = y;
    for (int c = 0; c < 200; ++c) {
      double cx = 0, cy = 0;
      bool inside = false;
      for (int draw = 0; draw < 10000 && !inside; ++draw) {
        const double r1 = random.NextDouble(), r2 = random.NextDouble();
        const double r3 = random.NextDouble(), r4 = random.NextDouble();
        cx = x + r1 * dx / ratio - r2 * dx / ratio;
        cy = y + r3 * dy - r4 * dy;
        inside = part.IsPointInPart(cx, cy);
      }
      if (!inside) continue;
      double w = 0;
      for (int draw = 0; draw < 10000 && !(w > 0); ++draw) {
        const double r5 = random.NextDouble(), r6 = random.NextDouble();
        // In the first pass passSize is 0 and about half the draws are negative, hence the repeat
        // until w is positive.
        w = passSize + (r5 - r6) * spread;
      }
      if (!(w > 0)) continue;
      centred(candidate, cx, cy, w, w / ratio);
      if (!part.IsBoxInPart(candidate)) continue;
      // Grows by tenths while the box fits: from 1, if 1.1 fits and 1.21 does not, w stays 1.1.
      // The candidate is then left at the size that failed, so only w is used afterwards.
      for (int step = 0; step < 1000; ++step) {
        centred(candidate, cx, cy, w * 1.1, w * 1.1 / ratio);
        if (!part.IsBoxInPart(candidate)) break;
        w *= 1.1;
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
    // The count is never set back: a productive pass keeps the ranges and merely adds another
    // pass.
    if (!productive) {
      dx *= shrink;
      dy *= shrink;
      spread *= shrink;
      ++unproductive;
    }
  }
  // If no candidate fitted, best is still 0 and the box has no size at the starting point.
  centred(box, x, y, best, best / ratio);
}

}  // namespace

// Countries' rings as the world build makes them (stored latitudes), from a
// few points to a few thousand: the search finds the very boxes of the
// whole-ring reference, for wide and tall labels.
TEST(LabelBox, WorldRingsGiveTheBoxesOfTheWholeRingSearch) {
  const QString relative = QStringLiteral("world-countries-natural-earth/countries_50m.shp");
  SKIP_WITHOUT_SHARED_DATA(relative);
  TSHP world;
  world.LoadFromFile(SharedDataPath(relative), 0, 0);
  ASSERT_GT(world.Count(), 200);
  int compared = 0;
  for (int i = 0; i < world.Count(); i += 12) {
    const TSHPPart* ring = world.Shape(i)->Part(0);
    if (ring->Points().size() > 2500) continue;
    TGeoPart part;
    for (const TSHPPoint& p : ring->Points()) part.AddPoint(p.x(), LatitudeToMercator(p.y()));
    for (double ratio : {4.0, 0.8}) {
      // Two sources with the same seed give both searches the same numbers, and a seed per country
      // keeps one country's draws from affecting the next.
      TRandomSource random(i + 1), reference(i + 1);
      TGeoBox box, expected;
      FindLargestInternalBox(part, box, ratio, random);
      WholeRingSearch(part, expected, ratio, reference);
      const std::string what = world.Shape(i)->Name().toStdString() + " at ratio " + std::to_string(ratio);
      EXPECT_EQ(box.Minimum().Longitude(), expected.Minimum().Longitude()) << what;
      EXPECT_EQ(box.Minimum().Latitude(), expected.Minimum().Latitude()) << what;
      EXPECT_EQ(box.Maximum().Longitude(), expected.Maximum().Longitude()) << what;
      EXPECT_EQ(box.Maximum().Latitude(), expected.Maximum().Latitude()) << what;
      // Without this, two searches that both found nothing would count as agreeing.
      EXPECT_GT(box.Width(), 0) << what;
      ++compared;
    }
  }
  // Guards against the size limit above leaving too few rings compared; each ring counts twice,
  // once per ratio.
  EXPECT_GT(compared, 30);
}
