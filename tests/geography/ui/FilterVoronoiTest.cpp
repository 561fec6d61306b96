// The filter over the national zip-code cells and 200,000 accounts (the
// GeoNames ZIP points five times, moved a little), by the states the counties
// merge into, against shapely's point-in-polygon in the same stored plane.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include "TestSupport.h"
#include "geography/FilterByStaticLayer.h"
#include "geography/StaticLayerBuild.h"
#include "geometry/Dbf.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/ColorStyle.h"
#include "support/IniFile.h"
#include "support/Random.h"
#include "tests/geography/DataLoadFixture.h"

namespace {

// Per point of the CSV the index of the first element holding it (-1: none).
const char kInsidePython[] = R"(
import sys, json, csv
from shapely.geometry import Polygon, Point
from shapely.strtree import STRtree
rings = json.load(open(sys.argv[1]))
shapes = []
for parts in rings:
    solid = [Polygon(p) for hole, p in parts if not hole]
    holes = [Polygon(p) for hole, p in parts if hole]
    shapes.append((solid, holes))
polys, owner = [], {}
for i, (solid, holes) in enumerate(shapes):
    for s in solid:
        polys.append(s); owner[id(s)] = i
tree = STRtree(polys)
out = []
for row in csv.reader(open(sys.argv[2])):
    pt = Point(float(row[1]), float(row[0]))
    found = -1
    hits = sorted({owner[id(p)] for p in tree.query(pt) if p.contains(pt)})
    for i in hits:
        # Inside an odd number of the element's rings.
        inside = sum(1 for s in shapes[i][0] if s.contains(pt)) - sum(1 for h in shapes[i][1] if h.contains(pt))
        if inside % 2 == 1:
            found = i
            break
    out.append(found)
print(json.dumps(out))
)";

}  // namespace

// Both sides see the same numbers: the layer's rings and the stored positions of units and
// accounts are written to files for the script, while the filter works on the objects themselves.
// An element is identified by its index in the layer, so the layer must not be sorted again after
// the rings are written.
TEST(FilterVoronoi, UnitsAndAccountsFallInTheStatesShapelyFinds)
{
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi");
  SKIP_WITHOUT_SHARED_DATA("us-counties-2017");
  SKIP_WITHOUT_SHARED_DATA("us-zip-centroids-geonames");
  TVoronoiBaseFile base(SharedDataPath(QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp")), 0, 1, 5);
  ASSERT_TRUE(base.fError.isEmpty()) << base.fError.toStdString();
  auto project = ProjectOn(base.fFileName);
  TStaticLayerSettings s;
  s.fShapefile = SharedDataPath(QStringLiteral("us-counties-2017/us_counties.shp"));
  // chopped(4) takes off .shp, so the field is looked up in the .dbf beside the shapefile.
  // Counties with equal STATEFP values merge into one element.
  s.fMergeField = TDBFReader(s.fShapefile.chopped(4) + QStringLiteral(".dbf")).GetFieldIndex(QStringLiteral("STATEFP"));
  s.fDescription = QStringLiteral("States");
  s.fRemoveHoles = false;
  std::unique_ptr<TStaticLayer> built = BuildStaticLayer(s);
  built->SortElements();
  TStaticLayer* layer = built.get();
  project->StaticLayerList().Add(built.release());

  QFile us(SharedDataPath(QStringLiteral("us-zip-centroids-geonames/US.txt")));
  ASSERT_TRUE(us.open(QIODevice::ReadOnly));
  std::vector<std::pair<double, double>> places;
  for (const QByteArray& line : us.readAll().split('\n')) {
    const QList<QByteArray> p = line.split('\t');
    // Reading field 10 needs at least 11 fields; the test also drops the empty piece that split
    // leaves after a final line break.
    if (p.size() >= 11 && !p[9].isEmpty())
      places.push_back({p[9].toDouble(), p[10].toDouble()});
  }
  // A fixed seed gives the same positions on each run, so a difference can be reproduced.
  TRandomSource rnd(7);
  TAlignmentAccounts& accounts = project->Alignment().Account();
  accounts.SetUpdating(true);
  for (int i = 0; i < 200000; ++i) {
    const auto [lat, lon] = places[std::size_t(i) % places.size()];
    auto a = std::make_unique<TAccount>(QString::number(i), 0, 0);
    // The shift is made in degrees and the latitude projected afterwards, because stored latitudes
    // are Mercator values while longitudes stay in degrees. A random value of 0.75 moves the point
    // by 0.25 * 0.02 = 0.005 degrees.
    a->SetLatitude(LatitudeToMercator(lat + (rnd.NextDouble() - 0.5) * 0.02));
    a->SetLongitude(lon + (rnd.NextDouble() - 0.5) * 0.02);
    a->SetSegmentIndex(0);
    accounts.Add(std::move(a));
  }
  accounts.SetUpdating(false);

  QTemporaryDir dir;
  QJsonArray rings;
  for (int i = 0; i < layer->Count(); ++i) {
    QJsonArray parts;
    const TGeoShape& shape = layer->GetElement(i).Shape();
    for (int p = 0; p < shape.Count(); ++p) {
      QJsonArray points;
      // Longitude comes first here, as x; the CSV below has latitude first, and the script swaps
      // the two when it builds its points.
      for (const TGeoVertex& v : shape.Part(p).Vertices())
        points.append(QJsonArray{v.fLongitude, v.fLatitude});
      parts.append(QJsonArray{shape.Part(p).IsHole(), points});
    }
    rings.append(parts);
  }
  QFile json(dir.filePath(QStringLiteral("rings.json")));
  ASSERT_TRUE(json.open(QIODevice::WriteOnly));
  json.write(QJsonDocument(rings).toJson(QJsonDocument::Compact));
  json.close();
  const TAlignmentZipcodes& zips = project->Alignment().Zipcode();
  QFile points(dir.filePath(QStringLiteral("points.csv")));
  ASSERT_TRUE(points.open(QIODevice::WriteOnly | QIODevice::Text));
  {
    // The inner block destroys the stream, and so flushes it, before the file is closed.
    QTextStream out(&points);
    // Seventeen significant digits bring a double back unchanged, so a point near a border cannot
    // change sides through rounding.
    out.setRealNumberPrecision(17);
    // Units come first, then accounts, and the comparison relies on it: with 100 units, answer 99
    // is the last unit and answer 102 is account 2.
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      out << zips.Zipcode(i)->Location().Latitude() << ',' << zips.Zipcode(i)->Location().Longitude() << '\n';
    for (std::int32_t i = 0; i < accounts.Count(); ++i)
      out << accounts[i]->Latitude() << ',' << accounts[i]->Longitude() << '\n';
  }
  points.close();

  QTemporaryDir styleDir;
  TColorStyleList styles(TIniFile(styleDir.filePath(QStringLiteral("ColorStyles.ini"))));
  TFilterByStaticLayer filter(*project, *layer, styles.Current());
  filter.CalcMapping();

  // The script counts the outer rings that hold a point minus the holes that do, and takes the
  // first element where the result is odd. In a hole that is 1 - 1 = 0, outside; on an island
  // within the hole it is 2 - 1 = 1, inside.
  const TPeerResult r = RunPeerPython(QLatin1String(kInsidePython), {json.fileName(), points.fileName()}, 600000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray theirs = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  ASSERT_EQ(theirs.size(), zips.Count() + accounts.Count());
  QHash<const TStaticElement*, int> index;
  for (int i = 0; i < layer->Count(); ++i)
    index.insert(&layer->GetElement(i), i);
  std::vector<int> counts(std::size_t(layer->Count()), 0);
  int differ = 0;
  for (qsizetype k = 0; k < theirs.size(); ++k) {
    const bool unit = k < zips.Count();
    const TStaticElement* ours =
        unit ? filter.ZipList()[std::size_t(k)] : filter.AccountList()[std::size_t(k - zips.Count())];
    // Null becomes -1, the script's value for a point in no element.
    const int mine = ours ? index.value(ours) : -1;
    if (mine != theirs[k].toInt())
      ++differ;
    // Totals are counted from the script's answers, not the filter's, so the check below does not
    // compare the filter with itself.
    if (!unit && theirs[k].toInt() >= 0)
      ++counts[std::size_t(theirs[k].toInt())];
  }
  EXPECT_EQ(differ, 0);
  // The totals: accounts per state, each state's row found by its name.
  for (const auto& totals : filter.StaticList()) {
    int i = 0;
    while (i < layer->Count() && layer->GetElement(i).Name() != totals->Name())
      ++i;
    // Ends the test when a name is not in the layer, before i is used as an index into counts.
    ASSERT_LT(i, layer->Count());
    EXPECT_EQ(totals->GetSegmentCount(0), counts[std::size_t(i)]) << totals->Name().toStdString();
  }
}
