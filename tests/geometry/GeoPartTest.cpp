/*
 * Checks a single ring of vertices: its measures, point tests, clean-up edits, comparison with
 * other rings, and its binary, JSON and text forms. Vertices are given as longitude and latitude,
 * the latitude as a Mercator value, so expected areas and distances are converted before they are
 * compared. Clockwise rings are solids and counterclockwise ones holes. After an edit the tests
 * look at the measures as well as the points, since both must change together.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>

#include "GeometryTestSupport.h"
#include "support/JsonHelpers.h"
#include "support/Random.h"
#include "support/Streams.h"

namespace {
// Spherical area of an axis-aligned cell in stored coordinates.
double CellArea(double lon0, double lon1, double y0, double y1)
{
  // A cell on the sphere covers R squared times its longitude span in radians times the difference
  // of the sines of its latitudes; SinOfMercator gets that sine straight from the stored value.
  return kAreaRadiusSquared * (lon1 - lon0) * kDegToRad * (SinOfMercator(y1) - SinOfMercator(y0));
}
} // namespace

TEST(GeoPart, ClosingMeasuresAndDirection)
{
  auto cw = Square(0, 0, 1);
  EXPECT_EQ(cw->PointCount(), 5);
  EXPECT_EQ(cw->LineCount(), 4);
  EXPECT_TRUE(cw->Closed());
  EXPECT_FALSE(cw->IsHole());
  EXPECT_NEAR(cw->Area(), CellArea(0, 1, 0, 1), 1e-9);
  // A true 1-degree square at the equator.
  const double top = LatitudeToMercator(1);
  EXPECT_NEAR(Ring({{0, 0}, {0, top}, {1, top}, {1, 0}})->Area(), kAreaRadiusSquared * kDegToRad * std::sin(kDegToRad), 1e-6);
  double perimeter = 0;
  for (int i = 0; i < 4; ++i)
    perimeter += cw->Line(i).Length();
  EXPECT_NEAR(cw->Perimiter(), perimeter, 1e-9);
  // Line indices wrap around a closed ring, from 3 to 0 and back, while the open ring below has no
  // line after its last and answers -1.
  EXPECT_EQ(cw->NextLineIndex(3), 0);
  EXPECT_EQ(cw->PreviousLineIndex(0), 3);
  EXPECT_NEAR(cw->Center().Longitude(), 0.5, 1e-12);
  EXPECT_NEAR(cw->Center().Latitude(), 0.5, 1e-12);

  auto ccw = Square(0, 0, 1, false);
  EXPECT_TRUE(ccw->IsHole());
  EXPECT_NEAR(ccw->Area(), cw->Area(), 1e-9);

  auto open = Ring({{0, 0}, {0, 1}, {1, 1}}, false);
  EXPECT_FALSE(open->Closed());
  EXPECT_EQ(open->Area(), 0);
  EXPECT_EQ(open->Perimiter(), 0);
  EXPECT_EQ(open->Center().Longitude(), 0);
  EXPECT_EQ(open->NextLineIndex(1), -1);

  TGeoPart twice;
  twice.AddPoint(3, 3);
  // A point only 1e-9 away is still stored as a second vertex, which makes one line but no area.
  EXPECT_TRUE(twice.AddPoint(3 + 1e-9, 3));
  EXPECT_EQ(twice.LineCount(), 1);
  EXPECT_EQ(twice.Area(), 0);
}

TEST(GeoPart, CentreOfAConcaveRingLiesInside)
{
  // A thin C whose centroid falls in the opening: the random tries find an
  // inside point, the same one every time whatever the shared generator did.
  auto c = Ring({{0, 0}, {0, 3}, {3, 3}, {3, 2.9}, {0.1, 2.9}, {0.1, 0.1}, {3, 0.1}, {3, 0}});
  EXPECT_TRUE(c->IsPointInPart(c->Center()));
  ModelRandom().NextDouble();
  TGeoPart again(*c);
  EXPECT_EQ(again.Center().Longitude(), c->Center().Longitude());
  EXPECT_EQ(again.Center().Latitude(), c->Center().Latitude());
}

TEST(GeoPart, HalfOpenPointTest)
{
  // The left and bottom edges belong to the square and the right and top ones do not, so a point
  // on an edge shared by two squares falls in just one: (2, 1) is outside here but inside a square
  // that starts at longitude 2.
  auto sq = Square(0, 0, 2);
  struct Case {
    double lon, lat;
    bool inside;
  } cases[] = {
      {1, 1, true}, {0, 1, true}, {1, 0, true}, {2, 1, false}, {1, 2, false}, {3, 1, false}, {-1e-9, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sq->IsPointInPart(c.lon, c.lat), c.inside) << c.lon << "," << c.lat;

  TGeoBox inner;
  inner.Assign(0.5, 0.5);
  inner.Add(1.5, 1.5);
  EXPECT_TRUE(sq->IsBoxInPart(inner));
  // An L-shaped ring whose notch cuts the box: corners inside, sides crossed.
  auto l = Ring({{0, 0}, {0, 4}, {4, 4}, {4, 0}, {2.5, 0}, {2.5, 2}, {1.5, 2}, {1.5, 0}});
  // All four corners, from (1, 1) to (3, 3), lie inside the ring, but the notch between 1.5 and
  // 2.5 reaches up to 2 and cuts the box's lower side at 1, so testing corners alone would wrongly
  // accept it.
  TGeoBox across;
  across.Assign(1, 1);
  across.Add(3.0, 3.0);
  EXPECT_FALSE(l->IsBoxInPart(across));
  // Direction counts as well as position: the same small square is accepted counterclockwise and
  // refused clockwise.
  auto hole = Square(0.5, 0.5, 0.5, false);
  EXPECT_TRUE(sq->IsHoleInPart(*hole));
  EXPECT_FALSE(sq->IsHoleInPart(*Square(0.5, 0.5, 0.5)));
}

TEST(GeoPart, CleanRemovesSpikesAndClosesOpenRings)
{
  // A, B, C, B, D, A: the spike to C and the repeated B go.
  auto spiky = Ring({{0, 0}, {0, 2}, {1, 3}, {0, 2}, {2, 2}, {2, 0}});
  EXPECT_EQ(spiky->PointCount(), 7);
  // Clean answers false when it had to change the ring and true when it left it alone, as for the
  // plain square and the two-point line below.
  EXPECT_FALSE(spiky->Clean());
  EXPECT_EQ(spiky->PointCount(), 5);
  EXPECT_TRUE(spiky->Closed());
  EXPECT_NEAR(spiky->Area(), CellArea(0, 2, 0, 2), 1e-9);
  double perimeter = 0;
  for (int i = 0; i < spiky->LineCount(); ++i)
    perimeter += spiky->Line(i).Length();
  EXPECT_NEAR(spiky->Perimiter(), perimeter, 1e-9); // recomputed after the cut

  auto sq = Square(0, 0, 1);
  EXPECT_TRUE(sq->Clean());
  EXPECT_EQ(sq->PointCount(), 5);
  auto tiny = Ring({{0, 0}, {1, 1}}, false);
  EXPECT_TRUE(tiny->Clean());

  // An open ring from outside data: closed, and its measures computed.
  auto open = Ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.5, 0}}, false);
  EXPECT_FALSE(open->Clean());
  EXPECT_TRUE(open->Closed());
  EXPECT_GT(open->Area(), 0);

  // A spike through the closing point: ..., B, A, B, ...
  auto closing = Ring({{1, 3}, {0, 2}, {2, 2}, {2, 0}, {0, 0}, {0, 2}});
  // The spike's tip is the first and last vertex here, so the cut must choose a new start and
  // close the ring on it: 7 points become 5.
  EXPECT_FALSE(closing->Clean());
  EXPECT_EQ(closing->PointCount(), 5);
  EXPECT_NEAR(closing->Area(), CellArea(0, 2, 0, 2), 1e-9);

  // A spike that ends on the closing point: ..., D, A, B, A. The ring's other
  // vertices all stay.
  auto ending = Ring({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}, {-1, -1}, {0, 0}}, false);
  EXPECT_FALSE(ending->Clean());
  EXPECT_EQ(ending->PointCount(), 5);
  EXPECT_TRUE(ending->Closed());
  EXPECT_NEAR(ending->Area(), CellArea(0, 2, 0, 2), 1e-9);
}

TEST(GeoPart, RemoveSpikesCutsLoops)
{
  // The ring passes twice through (1, 1) with a loop out to (3, 3).
  auto loop = Ring({{0, 0}, {0, 2}, {1, 1}, {3, 3}, {3, 1}, {1, 1}, {2, 0}});
  loop->RemoveSpikes();
  // Cutting (3, 3), (3, 1) and the second (1, 1) leaves four corners and the closing point.
  EXPECT_EQ(loop->PointCount(), 5);
  EXPECT_TRUE(loop->Closed());
  EXPECT_NEAR(loop->Area(), std::fabs(loop->CalculateArea()), 1e-9);
  EXPECT_TRUE(loop->IsPointInPart(loop->Center()));
}

TEST(GeoPart, ReverseHoleSetterAndDelete)
{
  auto sq = Square(0, 0, 1);
  const double area = sq->Area();
  sq->ReversePoints();
  EXPECT_TRUE(sq->IsHole());
  // CalculateArea carries the direction in its sign, negative for a hole, while Area is the same
  // positive number either way.
  EXPECT_LT(sq->CalculateArea(), 0);
  sq->ReversePoints();
  sq->SetIsHole(true);
  EXPECT_TRUE(sq->IsHole());
  EXPECT_LT(sq->CalculateArea(), 0);
  EXPECT_NEAR(sq->Area(), area, 1e-9);
  // Setting the value the ring already has must not reverse it a second time.
  sq->SetIsHole(true);
  EXPECT_LT(sq->CalculateArea(), 0);

  auto pent = Ring({{0, 0}, {0, 1}, {0.5, 1.5}, {1, 1}, {1, 0}});
  pent->Delete(2);
  EXPECT_EQ(pent->PointCount(), 5);
  EXPECT_TRUE(pent->Closed());
  EXPECT_NEAR(pent->Line(1).Length(), StoredMiles(1, 0, 1, 1), 1e-9);
  // Vertex 0 is also the closing vertex, so removing it must move the closing point to the new
  // first vertex, (0, 1).
  pent->Delete(0);
  EXPECT_TRUE(pent->Closed());
  EXPECT_EQ(pent->Vertex(0).fLatitude, 1);
  EXPECT_THROW(pent->Delete(10), std::out_of_range);
}

TEST(GeoPart, SharedEdgesAndDistances)
{
  auto a = Square(0, 0, 1);
  auto b = Square(1, 0, 1);
  auto corner = Square(1, 1, 1);
  EXPECT_TRUE(a->IsNeighbor(*b));
  EXPECT_NEAR(a->CommonBorder(*b), StoredMiles(0, 1, 1, 1), 1e-9);
  EXPECT_FALSE(a->IsNeighbor(*corner));
  EXPECT_EQ(a->CommonBorder(*corner), 0);
  // A segment that matches two counts twice.
  auto doubled = Ring({{1, 0}, {1, 1}, {1.5, 1.5}, {1, 1}, {1, 0}, {2, 0}}, true);
  EXPECT_NEAR(a->CommonBorder(*doubled), 2 * StoredMiles(0, 1, 1, 1), 1e-9);
  // The shared edge runs upwards in b and downwards in a, so the match must ignore direction, as
  // SameAs does below.
  EXPECT_TRUE(a->ContainsLine(b->Line(0)));
  EXPECT_TRUE(a->SameAs(*Square(0, 0, 1, false)));
  EXPECT_FALSE(a->SameAs(*b));

  // The nearest border point lies due west on the edge at longitude 1, at the same latitude.
  EXPECT_NEAR(a->MilesToBorder(0.5, 3), GreatCircleDistance(MercatorToLatitude(0.5), 1, MercatorToLatitude(0.5), 3), 1e-6);
  auto degenerate = Ring({{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}}, true);
  // The repeated first point makes an edge of zero length; the comparison also fails on NaN, which
  // a division by that length would give.
  EXPECT_GE(degenerate->MilesToBorder(0.5, 3), 0);
  EXPECT_EQ(TGeoPart().MilesToBorder(0, 0), 1e40);
  // This is 4 pi A / P squared for a unit square: 4 pi / 16.
  EXPECT_NEAR(a->Compactness(), M_PI / 4, 1e-12);
  EXPECT_THROW(a->Integrity(), std::runtime_error);
}

TEST(GeoPart, BinaryRecordRoundTripAndDamage)
{
  auto part = Ring({{-80, 40}, {-80, 41}, {-79, 41.5}, {-79, 40}});
  QByteArray buf;
  TBinaryWriter w(buf);
  part->Put(w);
  // The record is 61 bytes followed by 16 for each vertex, here 141 in all. The point count sits
  // at offset 57, and the vertices follow in true degrees of latitude, not in the stored Mercator
  // value.
  ASSERT_EQ(buf.size(), 61 + 16 * part->PointCount());
  EXPECT_EQ(buf[0], '\0');
  std::int32_t n;
  std::memcpy(&n, buf.constData() + 57, 4);
  EXPECT_EQ(n, 5);
  double lat0;
  std::memcpy(&lat0, buf.constData() + 61, 8);
  EXPECT_NEAR(lat0, MercatorToLatitude(40), 1e-12);

  TGeoPart back;
  TBinaryReader r(buf);
  back.Get(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.PointCount(), part->PointCount());
  EXPECT_NEAR(back.Area(), part->Area(), 1e-6);
  EXPECT_EQ(back.IsHole(), part->IsHole());
  EXPECT_NEAR(back.Center().Latitude(), part->Center().Latitude(), 1e-9);

  // The count still says 5 points, or 80 bytes, but only 75 are left, and the error must name the
  // count.
  QByteArray cut = buf.left(buf.size() - 5);
  TBinaryReader rc(cut);
  try {
    back.Get(rc);
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("part point count"), std::string::npos) << e.what();
  }
  // At 16 bytes a point this count asks for far more than the buffer holds, and the product
  // overflows 32 bits.
  QByteArray huge = buf;
  const std::int32_t big = 0x7FFFFFFF;
  std::memcpy(huge.data() + 57, &big, 4);
  TBinaryReader rh(huge);
  EXPECT_THROW(back.Get(rh), EStreamError);
}

TEST(GeoPart, JsonForm)
{
  auto part = Square(-80, LatitudeToMercator(35), 0.5);
  TJsonWriter w(false);
  part->WriteProperties(w);
  const QByteArray text = w.Text();
  EXPECT_TRUE(text.startsWith("{\"Latitudes\":[35")) << text.toStdString();
  EXPECT_TRUE(text.contains("],\"Longitudes\":[-80.0,-80.0,-79.5,-79.5,-80.0]}")) << text.toStdString();
  TGeoPart back;
  back.ReadProperties(JsonParse(text));
  EXPECT_EQ(back.PointCount(), 5);
  EXPECT_NEAR(back.Area(), part->Area(), 1e-6);
  // Five latitudes against four longitudes can't be paired, so the part ends up empty and the
  // points it held before are gone.
  back.ReadProperties(JsonParse(R"({"Latitudes":[1,2,3,4,1],"Longitudes":[1,2,3,1]})"));
  EXPECT_EQ(back.PointCount(), 0);
  // An entry that is not a number reads as 0 and keeps its place, so the later pairs stay aligned.
  back.ReadProperties(JsonParse(R"({"Latitudes":[0,"x",1,0],"Longitudes":[0,1,1,0]})"));
  EXPECT_EQ(back.PointCount(), 4);
  EXPECT_EQ(back.Vertex(1).fLatitude, 0);
}

TEST(GeoPart, CopyAndTextDump)
{
  auto part = Square(2, 3, 1);
  part->SetTag(9);
  TGeoPart copy(*part);
  // The tag stays behind when a part is copied; the points and measures come along.
  EXPECT_EQ(copy.Tag(), 0);
  EXPECT_EQ(copy.PointCount(), 5);
  EXPECT_EQ(copy.Area(), part->Area());
  QTemporaryDir dir;
  part->SaveToFile(dir.filePath("p.csv"));
  QFile f(dir.filePath("p.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  EXPECT_EQ(lines[0], "\"#\",\"Latitude\",\"Longitude\",\"Point Type\"");
  // The dump gives the latitude as stored, 3, where the JSON form converts it to degrees.
  EXPECT_EQ(lines[1], "0,3,2");

  part->Write(dir.filePath("w.txt"));
  QFile w(dir.filePath("w.txt"));
  ASSERT_TRUE(w.open(QIODevice::ReadOnly));
  const QByteArray written = w.readAll();
  EXPECT_TRUE(written.startsWith("3,2\n4,2\n")) << written.toStdString();
  EXPECT_EQ(written.count('\n'), 5);
  // Write also puts the same text on the clipboard.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), written);
}
