// The partition measures of the optimizer benchmarks against shapely on a
// county partition: contiguity exact, Polsby-Popper of the unary union in a
// local equal-area projection within 1 %.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "OptCounties.h"
#include "bench/optimizer/OptQuality.h"
#include "tests/common/TestSupport.h"

namespace {

// <nc.geojson> <assignment.json> <tolerance>: within, contiguous, mean
// Polsby-Popper and worst deviation of the partition, on BIR74.
const char* const kPartitionPeer = R"PY(
import json, math, sys
from shapely.geometry import shape
from shapely.ops import transform, unary_union
feats = json.load(open(sys.argv[1]))["features"]
assign = json.load(open(sys.argv[2]))
tol = float(sys.argv[3])
geoms = {str(f["properties"]["FIPS"]): shape(f["geometry"]) for f in feats}
value = {str(f["properties"]["FIPS"]): float(f["properties"]["BIR74"]) for f in feats}
codes = list(geoms)
links = {c: [d for d in codes if d != c and geoms[c].touches(geoms[d]) and geoms[c].intersection(geoms[d]).length > 0]
         for c in codes}
def groups(members):
    members, seen, n = set(members), set(), 0
    for m in members:
        if m in seen: continue
        n += 1; stack = [m]; seen.add(m)
        while stack:
            for d in links[stack.pop()]:
                if d in members and d not in seen:
                    seen.add(d); stack.append(d)
    return n
def laea(lon0, lat0):
    p1, l0 = math.radians(lat0), math.radians(lon0)
    def f(x, y, z=None):
        p, l = math.radians(y), math.radians(x)
        k = math.sqrt(2 / (1 + math.sin(p1) * math.sin(p) + math.cos(p1) * math.cos(p) * math.cos(l - l0)))
        return (k * math.cos(p) * math.sin(l - l0),
                k * (math.cos(p1) * math.sin(p) - math.sin(p1) * math.cos(p) * math.cos(l - l0)))
    return lambda g: transform(lambda xs, ys, zs=None: tuple(zip(*[f(x, y) for x, y in zip(xs, ys)])), g)
whole = groups(codes)
comp = {}
for c in codes:
    if c in comp: continue
    stack = [c]; comp[c] = c
    while stack:
        for d in links[stack.pop()]:
            if d not in comp:
                comp[d] = c; stack.append(d)
terr = {}
for c, t in assign.items():
    terr.setdefault(t, []).append(c)
total = sum(value.values()); avg = total / len(terr)
within = contig = 0; pp = 0.0; worst = 0.0
for t, members in terr.items():
    v = sum(value[m] for m in members)
    within += (1 - tol) * avg <= v <= (1 + tol) * avg
    contig += groups(members) == len({comp[m] for m in members})
    worst = max(worst, abs(v - avg) / avg)
    u = unary_union([geoms[m] for m in members])
    c = u.centroid
    g = laea(c.x, c.y)(u)
    pp += 4 * math.pi * g.area / g.length ** 2
print(json.dumps({"within": within, "contig": contig, "pp": pp / len(terr), "worst": worst}))
)PY";

}  // namespace

// Both sides get the same partition: MeasurePartition as lists of zip code pointers, the peer as a
// JSON map from ID to band. The peer looks up geometry and births by the FIPS text, so a zip code
// ID has to equal that text or the script ends with a nonzero exit code.
TEST(OptQuality, CountyPartitionMatchesShapely)
{
  TCountyBirths counties;
  ASSERT_NO_FATAL_FAILURE(counties.Load());
  const QTemporaryDir& dir = counties.fDir;
  // Eight bands west to east; every 13th county moved four bands on, so a
  // few territories are in pieces.
  std::vector<std::vector<const TZipcode*>> territories(8);
  QJsonObject assignment;
  for (const auto& z : counties.fSet.ZipcodeList()) {
    // Bands are 1.15 degrees wide from -84.4: longitude -80 gives 4.4 / 1.15 = 3.83, so band 3.
    // The clamp keeps the index in the vector at both ends; -75.2 works out as 8 and becomes 7.
    int band = std::clamp(int((z->Location().Longitude() + 84.4) / 1.15), 0, 7);
    // ID 37011 is 13 x 2847, so it moves; from band 6 it goes to (6 + 4) % 8 = 2.
    if (z->ID().toInt() % 13 == 0)
      band = (band + 4) % 8;
    territories[std::size_t(band)].push_back(z.get());
    assignment[z->ID()] = band;
  }
  // The peer learns of territories only from the assigned bands. An empty band would lower its
  // count and raise its average, so the two sides would measure different partitions.
  for (const auto& t : territories)
    ASSERT_FALSE(t.empty());
  QFile out(dir.filePath("assignment.json"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QJsonDocument(assignment).toJson());
  // Closing flushes the buffered JSON, which must be on disk before the peer process opens it.
  out.close();
  // The tolerance travels as text and must stay equal to the 0.3 given to MeasurePartition: both
  // count totals from 0.7 to 1.3 times the average.
  const TPeerResult r = RunPeerPython(kPartitionPeer, {dir.filePath("nc.geojson"), out.fileName(), "0.3"});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject peer = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  const TPartitionQuality q = MeasurePartition(territories, [&](const TZipcode* z) { return counties.fBirths.at(z->ID()); }, 0.3);
  EXPECT_EQ(q.fTerritories, 8);
  EXPECT_EQ(q.fWithinTolerance, peer["within"].toInt());
  EXPECT_EQ(q.fContiguous, peer["contig"].toInt());
  // Keeps the comparison above meaningful: without a broken territory, a measure that reported
  // everything as contiguous would pass too.
  EXPECT_LT(q.fContiguous, 8);
  // The margin is relative to the peer, so a mean of 0.2 allows 0.002. The worst deviation depends
  // on sums of births and no projection, hence its much tighter bound.
  EXPECT_NEAR(q.fPolsbyPopper, peer["pp"].toDouble(), 0.01 * peer["pp"].toDouble());
  EXPECT_NEAR(q.fWorstDeviation, peer["worst"].toDouble(), 1e-9);
}
