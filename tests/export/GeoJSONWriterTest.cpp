/*
 * Checks the export model and the GeoJSON writer by writing small collections to a temporary
 * directory and reading them back. Helpers build features directly in degrees; the edge cases pair
 * a builder with a check that gets both the raw bytes, for formatting, and the parsed document,
 * for structure. WriteCollection reports through its return value, where an empty string stands
 * for success as well as for a skipped or empty export. Later tests cover failed writes, a target
 * in use and collected shapes handed to RunExportPeer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "ExportPeer.h"
#include "ExportShapes.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/Prompts.h"

namespace {

// A feature with one polygon: the ring of (longitude, latitude) points, closed.
std::unique_ptr<TExportFeature> PolygonFeature(const QString& name,
                                               std::initializer_list<std::pair<double, double>> ring,
                                               TExportEntityType type = eetTerritory)
{
  auto f = std::make_unique<TExportFeature>(type);
  f->SetID(name);
  f->SetName(name);
  TExportRing& outer = f->AddPolygon().OuterRing();
  for (const auto& [lon, lat] : ring)
    outer.AddPoint(lon, lat);
  // Closes the ring with its first point, so the list has to hold at least one. The degrees go in
  // unconverted, unlike in RingOf, which stores Mercator values.
  outer.AddPoint(ring.begin()->first, ring.begin()->second);
  return f;
}

// A clockwise square, as the model keeps solid rings.
std::unique_ptr<TExportFeature> SquareFeature(const QString& name, double west, double south, double side = 1)
{
  return PolygonFeature(name, {{west, south}, {west, south + side}, {west + side, south + side}, {west + side, south}});
}

// The writer takes the options over, so each writer gets a new object.
std::unique_ptr<TExportWriterOptions> Options(bool indent = true)
{
  auto o = std::make_unique<TExportWriterOptions>();
  o->SetIndent(indent);
  return o;
}

QByteArray ReadAll(const QString& fileName)
{
  // A file that cannot be opened reads as empty text, which the comparisons below then reject.
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ExportModel, FreshFeatureDuplicateNamesAndSharingCollections)
{
  TExportFeature f(eetDistrict);
  EXPECT_EQ(f.GeometryType(), egtPolygon);
  EXPECT_TRUE(f.Polygons().empty());
  EXPECT_EQ(f.FillColor(), clWhite);
  EXPECT_EQ(f.StrokeColor(), clBlack);
  EXPECT_TRUE(f.Properties().empty());
  // The model keeps both entries of the same name; the GeoJSON writer is what tells them apart
  // later, as the edge cases show. The unused side of a property is neutral: an empty text for a
  // number, 0 for a text.
  f.AddProperty("Sales", 2.5);
  f.AddProperty("Sales", "high");
  ASSERT_EQ(f.Properties().size(), 2u);
  EXPECT_TRUE(f.Properties()[0].IsNumeric());
  EXPECT_EQ(f.Properties()[0].ValueNum(), 2.5);
  EXPECT_TRUE(f.Properties()[0].ValueStr().isEmpty());
  EXPECT_FALSE(f.Properties()[1].IsNumeric());
  EXPECT_EQ(f.Properties()[1].ValueStr(), "high");
  EXPECT_EQ(f.Properties()[1].ValueNum(), 0);

  TExportFeatureCollection owner(eetTerritory);
  TExportFeature& kept = owner.Add(SquareFeature("A", 0, 0));
  {
    // A collection made with false borrows its features: it lists kept by address and leaves it
    // alive when it goes. The two modes do not mix, so Add on a borrowing one and Share on an
    // owning one throw.
    TExportFeatureCollection sharing(eetTerritory, false);
    sharing.Share(kept);
    EXPECT_EQ(sharing.Features().front(), &kept);
    EXPECT_THROW(sharing.Add(SquareFeature("B", 0, 0)), std::logic_error);
  }
  // Still alive after the sharing collection went.
  EXPECT_EQ(owner.Features().front()->Name(), "A");
  EXPECT_THROW(owner.Share(kept), std::logic_error);
  EXPECT_TRUE(owner.FieldNames().isEmpty());
}

TEST(GeoJSONWriter, ClassLevelNames)
{
  EXPECT_EQ(TGeoJSONWriter::FormatName(), "GeoJSON");
  EXPECT_EQ(TGeoJSONWriter::FileExtension(), ".geojson");
  EXPECT_EQ(TGeoJSONWriter::FileFilter(), "GeoJSON Files (*.geojson)|*.geojson");
}

TEST(GeoJSONWriter, EmptyCollectionCreatesNoFileAndProgressPrecedesEachFeature)
{
  QTemporaryDir dir;
  TGeoJSONWriter writer(Options());
  std::vector<std::tuple<const void*, QString, double>> reports;
  writer.SetOnProgress([&](const void* sender, const QString& caption, double fraction) {
    reports.emplace_back(sender, caption, fraction);
  });
  // No features means no file and no progress call, yet the result is the empty string of a
  // success.
  TExportFeatureCollection empty(eetTerritory);
  EXPECT_TRUE(writer.WriteCollection(dir.filePath("none.geojson"), empty).isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_TRUE(reports.empty());

  TExportFeatureCollection c(eetTerritory);
  c.Add(SquareFeature("North", 0, 0));
  c.Add(SquareFeature("South", 0, -1));
  EXPECT_TRUE(writer.WriteCollection(dir.filePath("two.geojson"), c).isEmpty());
  ASSERT_EQ(reports.size(), 2u);
  // The fraction is the feature's index over the count, 0/2 and then 1/2, so it tells how much is
  // finished; these calls do not reach 1.
  EXPECT_EQ(reports[0], std::make_tuple(nullptr, QString("Exporting North"), 0.0));
  EXPECT_EQ(reports[1], std::make_tuple(nullptr, QString("Exporting South"), 0.5));
}

TEST(GeoJSONWriter, EdgeCases)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("edge.geojson");
  struct TCase {
    const char* fName;
    std::function<void(TExportFeatureCollection&)> fBuild;
    bool fIndent;
    std::function<void(const QByteArray& text, const QJsonObject& doc)> fCheck;
  };
  const std::vector<TCase> cases = {
      {"coordinates rounded to six decimals, integral values without a fraction",
       [](TExportFeatureCollection& c) {
         // -87.12345678 rounds to -87.123457 and 35.0000004 to 35.000000, which is written as 35.
         c.Add(PolygonFeature("R", {{-87.12345678, 35.0000004}, {-87.12345678, 36}, {-86, 36}, {-86, 35.0000004}}));
       },
       false,
       [](const QByteArray& text, const QJsonObject&) {
         EXPECT_TRUE(text.contains("[-87.123457,35]")) << text.toStdString();
         EXPECT_TRUE(text.contains("[-86,36]")) << text.toStdString();
         EXPECT_FALSE(text.contains("-87.1234568"));
         EXPECT_TRUE(text.contains("\"fill-opacity\":0.4,"));
       }},
      {"rings written counter-clockwise, the closing point kept",
       [](TExportFeatureCollection& c) { c.Add(SquareFeature("S", 0, 0)); }, false,
       [](const QByteArray& text, const QJsonObject&) {
         // The square is stored as (0,0), (0,1), (1,1), (1,0), (0,0). Reversing the closed list
         // turns it counter-clockwise and leaves the same point at both ends.
         EXPECT_TRUE(text.contains("\"coordinates\":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]")) << text.toStdString();
       }},
      {"a hole makes a Polygon of two rings; two solids a MultiPolygon",
       [](TExportFeatureCollection& c) {
         auto f = SquareFeature("Holed", 0, 0, 4);
         TExportRing& hole = const_cast<TExportPolygon&>(f->Polygons()[0]).AddHole();
         for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}})
           hole.AddPoint(x, y);
         c.Add(std::move(f));
         auto m = SquareFeature("Two", 10, 0);
         TExportRing& second = m->AddPolygon().OuterRing();
         for (auto [x, y] : {std::pair{12, 0}, {12, 1}, {13, 1}, {13, 0}, {12, 0}})
           second.AddPoint(x, y);
         m->SetGeometryType(egtMultiPolygon);
         c.Add(std::move(m));
       },
       true,
       [](const QByteArray&, const QJsonObject& doc) {
         const QJsonArray features = doc["features"].toArray();
         const QJsonObject g0 = features[0].toObject()["geometry"].toObject();
         EXPECT_EQ(g0["type"].toString(), "Polygon");
         // Two rings here, the outer one and the hole; in the MultiPolygon below the same count
         // means two polygons, as its coordinates are nested one level deeper.
         EXPECT_EQ(g0["coordinates"].toArray().size(), 2);
         // The hole, stored counter-clockwise, is written clockwise.
         EXPECT_EQ(g0["coordinates"].toArray()[1].toArray()[1].toArray(), (QJsonArray{1, 2}));
         const QJsonObject g1 = features[1].toObject()["geometry"].toObject();
         EXPECT_EQ(g1["type"].toString(), "MultiPolygon");
         EXPECT_EQ(g1["coordinates"].toArray().size(), 2);
       }},
      {"an account without territory is a white Point with a black outline",
       [](TExportFeatureCollection& c) {
         auto f = std::make_unique<TExportFeature>(eetAccount);
         f->SetGeometryType(egtPoint);
         f->SetLongitude(-80.5);
         f->SetLatitude(35.25);
         f->AddProperty("Client ID", "C1");
         c.Add(std::move(f));
       },
       true,
       [](const QByteArray&, const QJsonObject& doc) {
         const QJsonObject f = doc["features"].toArray()[0].toObject();
         EXPECT_EQ(f["geometry"].toObject()["type"].toString(), "Point");
         // A point is a bare pair, longitude first. Both values are exact in binary, so they can
         // be compared without a tolerance.
         EXPECT_EQ(f["geometry"].toObject()["coordinates"].toArray(), (QJsonArray{-80.5, 35.25}));
         const QJsonObject p = f["properties"].toObject();
         EXPECT_EQ(p["fill"].toString(), "#FFFFFF");
         EXPECT_EQ(p["stroke"].toString(), "#000000");
       }},
      {"colour text is upper-case #RRGGBB",
       [](TExportFeatureCollection& c) {
         auto f = SquareFeature("C", 0, 0);
         f->SetFillColor(RGBColor(0xAB, 0x0C, 0xEF));
         f->SetStrokeColor(RGBColor(1, 2, 3));
         c.Add(std::move(f));
       },
       false,
       [](const QByteArray& text, const QJsonObject&) {
         EXPECT_TRUE(text.contains("\"fill\":\"#AB0CEF\"")) << text.toStdString();
         EXPECT_TRUE(text.contains("\"stroke\":\"#010203\""));
         // The closing brace in the expected text fixes these members as the end of the
         // properties.
         EXPECT_TRUE(text.contains("\"stroke-width\":2,\"stroke-opacity\":1,"
                                   "\"Source\":\"https://velnar.example/terivane\"}"));
       }},
      {"a data field named like a style member takes a number",
       [](TExportFeatureCollection& c) {
         auto f = SquareFeature("F", 0, 0);
         f->AddProperty("fill", "data");
         f->AddProperty("Sales", 1);
         f->AddProperty("Sales", 2);
         f->AddProperty("fill (2)", "taken");
         c.Add(std::move(f));
       },
       false,
       [](const QByteArray& text, const QJsonObject&) {
         // Data fields give way to the style member. The field fill becomes fill (2); the later
         // field really called fill (2) finds that name used and becomes fill (2) (2), while plain
         // fill keeps the colour. The second Sales is numbered the same way, so no key occurs
         // twice in the object.
         EXPECT_TRUE(text.contains("\"properties\":{\"fill (2)\":\"data\",\"Sales\":1,\"Sales (2)\":2,"
                                   "\"fill (2) (2)\":\"taken\",\"fill\":\"#FFFFFF\""))
             << text.toStdString();
       }},
      {"compact output is one line",
       [](TExportFeatureCollection& c) {
         c.Add(SquareFeature("A", 0, 0));
         c.Add(SquareFeature("B", 1, 0));
       },
       false,
       [](const QByteArray& text, const QJsonObject& doc) {
         EXPECT_FALSE(text.contains('\n'));
         EXPECT_EQ(doc["features"].toArray().size(), 2);
       }},
      {"indented output puts every element on its own line, four blanks a level",
       [](TExportFeatureCollection& c) { c.Add(SquareFeature("A", 0, 0)); }, true,
       [](const QByteArray& text, const QJsonObject&) {
         EXPECT_TRUE(text.startsWith("{\n    \"type\": \"FeatureCollection\",\n    \"features\": [\n        {\n"))
             << text.left(120).toStdString();
         // The numbers of a point stand seven levels deep, 7 x 4 = 28 blanks: document, features,
         // feature, geometry, coordinates, ring and point.
         EXPECT_TRUE(text.contains("\n                            0,\n                            0\n")) << text.toStdString();
       }},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.fName);
    TExportFeatureCollection c(eetTerritory);
    tc.fBuild(c);
    TGeoJSONWriter writer(Options(tc.fIndent));
    ASSERT_TRUE(writer.WriteCollection(file, c).isEmpty());
    const QByteArray text = ReadAll(file);
    // UTF-8 without a byte-order mark.
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    // Parsing runs for the text-only cases too, so a case whose checks look at the bytes still has
    // to give valid JSON.
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(text, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    tc.fCheck(text, doc);
  }
}

TEST(GeoJSONWriter, FailedWritesReturnTheErrorAndKeepTheOldFile)
{
  QTemporaryDir dir;
  // A path through a regular file fails for every user, root included.
  QFile blocker(dir.filePath("plain"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TExportFeatureCollection c(eetTerritory);
  c.Add(SquareFeature("A", 0, 0));
  // Records prompts while the scope lives, so the empty list below shows that the failure is
  // returned and not shown to the user.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TGeoJSONWriter writer(Options());
  const QString blocked = dir.filePath("plain/map.geojson");
  EXPECT_EQ(writer.WriteCollection(blocked, c), "Error saving " + blocked);
  EXPECT_TRUE(prompts.fRecords.empty());

  // A text that cannot be written leaves the previous file as it was.
  const QString old = dir.filePath("old.geojson");
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("previous");
  f.close();
  // The feature A is valid and comes first, yet a NaN in the second one fails the whole write. The
  // old contents have to survive, so nothing of the new text may replace them before the error is
  // known.
  c.Add(SquareFeature("Bad", std::numeric_limits<double>::quiet_NaN(), 0));
  const QString error = writer.WriteCollection(old, c);
  EXPECT_TRUE(error.startsWith("Error saving " + old + ": the feature \"Bad\"")) << error.toStdString();
  EXPECT_EQ(ReadAll(old), "previous");
  // The two are plain and old.geojson: neither failure leaves another file in the listing.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(GeoJSONWriter, SkippingAFileInUseWritesNothingAndSaysNothing)
{
  QTemporaryDir dir;
  const QString target = dir.filePath("map.geojson");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("open elsewhere");
  old.close();
  // The lock file's name is made from the target's, and its presence is what marks the target as
  // open; it has no content.
  QFile lock(dir.filePath(".~lock.map.geojson#"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  TScriptedPrompts prompts;
  // The answer to the one question the writer is expected to ask. It is queued before writing, and
  // false makes the writer skip the file.
  prompts.QueueAnswer(false);
  TPromptsScope scope(&prompts);
  TExportFeatureCollection c(eetTerritory);
  c.Add(SquareFeature("A", 0, 0));
  TGeoJSONWriter writer(Options());
  // A skip returns the same empty text as a write, so the file's contents are what tells them
  // apart.
  EXPECT_TRUE(writer.WriteCollection(target, c).isEmpty());
  EXPECT_EQ(ReadAll(target), "open elsewhere");
  // Only the question to close the file.
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_TRUE(prompts.fRecords[0].fText.startsWith("Please Close File (map.geojson)"));
}

TEST(GeoJSONWriter, IslandInALakeIsValidForGdal)
{
  QTemporaryDir dir;
  TSalesForceAlignment alignment;
  auto t = std::make_unique<TTerritory>("Lakes", 0, 1);
  TTerritory* raw = t.get();
  alignment.Territory().Add(std::move(t), false);
  // The collector makes two polygons of these four squares, land with lake and island with pond,
  // so the result is a MultiPolygon whose second part lies in a hole of the first.
  AddIslandInLake(*raw->Shape());
  auto isolated = std::make_unique<TTerritory>("Alone", 0, 1);
  TTerritory* alone = isolated.get();
  alignment.Territory().Add(std::move(isolated), false);
  alone->Shape()->Add(Square(-60, 10, -59, 11));
  TExportFeatureCollector collector(alignment);
  const auto c = collector.CollectTerritories({raw, alone});
  ASSERT_EQ(c->Count(), 2);
  TGeoJSONWriter writer(Options());
  const QString file = dir.filePath("lakes.geojson");
  ASSERT_TRUE(writer.WriteCollection(file, *c).isEmpty());
  // The expectation is built from the collection that was written, so it does not depend on the
  // writer's text.
  const TPeerVerdict v = RunExportPeer(dir.path(), ExpectedCollection(*c, 0.4, 2), file, QString());
  EXPECT_TRUE(v.fErrors.isEmpty()) << v.fErrors.join("\n").toStdString();
  // The default of -1 makes a missing count fail; without it, toInt would give 0 and look like a
  // pass.
  EXPECT_EQ(v.fStats["geojson_invalid"].toInt(-1), 0);
}

} // namespace
