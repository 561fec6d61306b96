#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "DissolvePeer.h"
#include "TestSupport.h"
#include "geography/GeographyBuild.h"
#include "geography/SourceRepair.h"
#include "geometry/GeoShape.h"
#include "geometry/PolygonRepair.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "model/AlignmentZipcodes.h"
#include "model/Zipcode.h"

namespace {

using TPoints = std::vector<TSHPPoint>;

std::unique_ptr<TSHPShape> Cell(const QString& id, const TPoints& ring)
{
  auto shape = std::make_unique<TSHPShape>();
  shape->SetID(id);
  shape->SetName(id);
  auto part = std::make_unique<TSHPPart>();
  for (const TSHPPoint& p : ring)
    part->Add(p);
  shape->Add(std::move(part));
  return shape;
}

// Four cells around a point where two borders of A cross: A's border with B
// (11-12) and its border with C (13-14) cross at X, so that A's ring winds
// the triangle X-12-13 the other way round while B and C both hold it; D's
// ring doubles back along 12-13 (a spike). Every shared edge matches. E, a
// valid neighbour of A and B, is left alone.
const TSHPPoint k11(8, 5), k12(10, 0), k13(10, 1), k14(0, 1.2);
std::vector<std::pair<QString, TPoints>> Fixture()
{
  return {
      {"A", {k14, {0, 6}, {8, 6}, k11, k12, k13, k14}},
      {"B", {{8, 6}, {14, 6}, {14, 3}, k12, k11, {8, 6}}},
      {"C", {k14, k13, {10, -3}, {0, -3}, k14}},
      {"D", {{10, -3}, k13, k12, {14, 3}, {14, -3}, {10, -3}}},
      {"E", {{0, 6}, {0, 9}, {14, 9}, {14, 6}, {8, 6}, {0, 6}}},
  };
}

void AddFixture(TSHP& shp)
{
  for (const auto& [id, ring] : Fixture())
    shp.Add(Cell(id, ring));
}

bool SamePoints(const TPoints& a, const TPoints& b)
{
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TSHPPoint& p, const TSHPPoint& q) { return p.x() == q.x() && p.y() == q.y(); });
}

QJsonArray SourceRings(const TPoints& ring)
{
  QJsonArray r;
  for (const TSHPPoint& p : ring)
    r.append(QJsonArray{p.x(), LatitudeToMercator(p.y())});
  return QJsonArray{r};
}

}  // namespace

TEST(SourceRepair, FixtureCellsRepairedAndTheirNeighboursKeepMatchingEdges)
{
  TSHP shp;
  AddFixture(shp);
  TBuildReport report;
  TBaseGeographySettings settings;
  settings.fCountry = QStringLiteral("US");
  const std::unique_ptr<TAlignmentZipcodes> set = CreateBaseGeography(shp, settings, report);

  // A and D repaired, B and C give up the triangle A keeps; E untouched.
  ASSERT_EQ(report.fCases.size(), 4) << report.fCases.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(report.fCases[0].startsWith(QStringLiteral("A: an outline that crossed or touched itself repaired; "
                                                         "area changed by ")));
  EXPECT_TRUE(report.fCases[1].startsWith(QStringLiteral("B: the area it shared with the repaired A left to it; ")));
  EXPECT_TRUE(report.fCases[2].startsWith(QStringLiteral("C: the area it shared with the repaired A left to it; ")));
  EXPECT_TRUE(report.fCases[3].startsWith(QStringLiteral("D: an outline that crossed or touched itself repaired; "
                                                         "area changed by 0 square miles")));
  for (int i = 0; i < shp.Count(); ++i)
    for (int p = 0; p < shp.Shape(i)->Count(); ++p)
      EXPECT_TRUE(IsSimpleRing(shp.Shape(i)->Part(p)->Points())) << shp.Shape(i)->ID().toStdString();
  EXPECT_EQ(shp.Shape(shp.GetIndex(QStringLiteral("A")))->Count(), 2);
  EXPECT_TRUE(SamePoints(shp.Shape(shp.GetIndex(QStringLiteral("E")))->Part(0)->Points(), Fixture()[4].second));

  // The neighbours found on the repaired cells: A and D met only along D's
  // spike, and B and C meet at points only.
  const auto linked = [&](const char* a, const char* b) {
    return set->Zipcode(QString::fromLatin1(a))->Neighbors().Contains(set->Zipcode(QString::fromLatin1(b)));
  };
  EXPECT_TRUE(linked("A", "B") && linked("A", "C") && linked("C", "D") && linked("B", "D"));
  EXPECT_FALSE(linked("A", "D") || linked("B", "C"));

  QMap<QString, QJsonArray> cells, source;
  for (const auto& [id, ring] : Fixture()) {
    cells[id] = RingsJson(*set->Zipcode(id)->Shape());
    source[id] = SourceRings(ring);
  }
  const QStringList groups[] = {{"A"}, {"B"}, {"C"}, {"D"}, {"A", "B"}, {"A", "C"}, {"A", "D"}, {"B", "C"},
                                {"C", "D"}, {"A", "B", "C"}, {"B", "C", "D"}, {"A", "B", "C", "D"},
                                {"A", "B", "C", "D", "E"}};
  std::vector<TDissolveGroup> dissolved;
  for (const QStringList& g : groups) {
    TGeoShapeList list;
    for (const QString& id : g)
      list.Add(set->Zipcode(id)->Shape());
    dissolved.push_back({g.join(QLatin1Char('+')), g, RingsJson(*TGeoShape::Merge(list))});
    if (g.size() >= 4)
      EXPECT_EQ(TGeoShape::Merge(list)->Count(), 1) << g.join(QLatin1Char('+')).toStdString();
  }
  QTemporaryDir dir;
  // The triangle, about 0.008 of B, goes from B and C to A.
  const TPeerResult peer = CheckDissolveWithShapely(cells, dissolved, dir.path(), source, 1e-2);
  EXPECT_EQ(peer.fExitCode, 0) << peer.fStdout.toStdString() << peer.fStderr.toStdString();
}

TEST(SourceRepair, ValidSourceStaysAsItIs)
{
  TSHP shp;
  shp.Add(Cell(QStringLiteral("P"), {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}));
  shp.Add(Cell(QStringLiteral("Q"), {{1, 0}, {1, 1}, {2, 1}, {2, 0}, {1, 0}}));
  const TSHPShape* before = shp.Shape(0);
  TBuildReport report;
  RepairSourcePolygons(shp, report);
  EXPECT_TRUE(report.fCases.isEmpty());
  EXPECT_EQ(shp.Shape(0), before);
}
