// Missing values in the geographic files: JSON has no NaN, so a property
// that is not a finite number is written as null and read so by GDAL, while
// a coordinate that is not finite refuses the file, naming the feature.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>

#include "TestSupport.h"
#include "export/GeoJSONWriter.h"
#include "export/KMLWriter.h"
#include "export/ShapefileWriter.h"
#include "export/TopoJSONWriter.h"

namespace {

// NaN is unequal even to itself, so the checks below ask std::isnan instead of comparing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Makes a closed unit square at the equator with one text and two numeric properties. The name is
// derived from the ID, so "Bad" becomes "Bad Name", the pair the refusal messages must quote.
std::unique_ptr<TExportFeature> MissingSquare(const QString& id, double west, double sales, double calls)
{
  auto f = std::make_unique<TExportFeature>(eetTerritory);
  f->SetID(id);
  f->SetName(id + " Name");
  TExportRing& ring = f->AddPolygon().OuterRing();
  for (const auto& [x, y] : {std::pair{west, 0.0}, {west, 1.0}, {west + 1, 1.0}, {west + 1, 0.0}, {west, 0.0}})
    ring.AddPoint(x, y);
  f->AddProperty("Territory ID", id);
  f->AddProperty("Sales", sales);
  f->AddProperty("Calls", calls);
  return f;
}

// Carries a factory rather than a writer, so that every round starts with a fresh writer and its
// own options. The extension includes its dot and is appended straight to a file stem.
struct TWriterCase {
  const char* fName;
  const char* fExtension;
  std::function<std::unique_ptr<TExportWriter>()> fMake;
};

const TWriterCase kWriters[] = {
    {"GeoJSON", ".geojson", [] { return std::make_unique<TGeoJSONWriter>(std::make_unique<TExportWriterOptions>()); }},
    {"TopoJSON", ".topojson",
     [] { return std::make_unique<TTopoJSONWriter>(std::make_unique<TExportWriterOptions>()); }},
};

// Every geographic writer, with the start of its failure text (the file
// name follows where the writer names it).
struct TRefusingCase {
  // The writer under test, with its label and extension. The flag beside the failure text only
  // says whether the test also demands the file path directly after that text.
  TWriterCase fWriter;
  const char* fErrorStart;
  bool fNamesFile;
};

// Copies the first two entries of kWriters, so that array has to stay above this one: objects in
// one source file are initialised in the order they are defined.
const TRefusingCase kAllWriters[] = {
    {kWriters[0], "Error saving ", true},
    {kWriters[1], "Error saving ", true},
    {{"KML", ".kml", [] { return std::make_unique<TKMLWriter>(std::make_unique<TExportWriterOptions>()); }},
     "Error Saving File: ", false},
    {{"Shapefile", ".shp",
      [] { return std::make_unique<TShapefileWriter>(std::make_unique<TExportWriterOptions>()); }},
     "Error saving shapefile: ", false},
};

// Every feature's fields as GDAL reads them (null for a null field).
const char* kReadPython = R"PY(
import json, sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
layer = ds.GetLayer(0)
out = []
for f in layer:
    row = {}
    for i in range(f.GetFieldCount()):
        name = f.GetFieldDefnRef(i).GetName()
        row[name] = None if not f.IsFieldSetAndNotNull(i) else f.GetField(i)
    row["area"] = f.GetGeometryRef().GetArea()
    out.append(row)
print(json.dumps({"count": layer.GetFeatureCount(), "features": out}))
)PY";

} // namespace

TEST(MissingValues, PropertiesThatAreNotFiniteReadAsNullAndEveryFeatureStays)
{
  QTemporaryDir dir;
  TExportFeatureCollection c(eetTerritory);
  // The squares start at 0, 2, 4 and 6, leaving a degree between neighbours, so no two share an
  // edge. Among them the features cover a finite pair, NaN in either field and both infinities.
  c.Add(MissingSquare("T1", 0, 10.5, 3));
  c.Add(MissingSquare("T2", 2, kNaN, 4));
  c.Add(MissingSquare("T3", 4, kInf, -kInf));
  c.Add(MissingSquare("T4", 6, -2, kNaN));
  for (const TWriterCase& w : kWriters) {
    SCOPED_TRACE(w.fName);
    const QString file = dir.filePath(QStringLiteral("missing") + w.fExtension);
    ASSERT_EQ(w.fMake()->WriteCollection(file, c), QString());
    const TPeerResult r = RunPeerPython(kReadPython, {file});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
    // A feature with a missing value must not be dropped, so all four have to come back.
    ASSERT_EQ(read["count"].toInt(), 4);
    const QJsonArray features = read["features"].toArray();
    ASSERT_EQ(features.size(), 4);
    // NaN in this table stands for "must be null", which is why T3, given plus and minus infinity,
    // is listed with NaN twice.
    const struct {
      const char* fID;
      double fSales, fCalls;  // NaN: null
    } expected[] = {{"T1", 10.5, 3}, {"T2", kNaN, 4}, {"T3", kNaN, kNaN}, {"T4", -2, kNaN}};
    for (int i = 0; i < 4; ++i) {
      const QJsonObject f = features[i].toObject();
      EXPECT_EQ(f["Territory ID"].toString(), expected[i].fID);
      for (const auto& [key, want] : {std::pair{"Sales", expected[i].fSales}, std::pair{"Calls", expected[i].fCalls}}) {
        // A key that is absent gives an undefined value, for which isNull is false. A property
        // left out of the file therefore fails here instead of passing as null.
        if (std::isnan(want))
          EXPECT_TRUE(f[key].isNull()) << expected[i].fID << " " << key;
        else
          EXPECT_DOUBLE_EQ(f[key].toDouble(), want) << expected[i].fID << " " << key;
      }
      // The area of a unit square in square degrees shows that the geometry survived too. The
      // tolerance leaves room for rounded coordinates.
      EXPECT_NEAR(f["area"].toDouble(), 1, 1e-5) << expected[i].fID;
    }
  }
}

TEST(MissingValues, CoordinatesThatAreNotFiniteRefuseTheFileNamingTheFeature)
{
  QTemporaryDir dir;
  // A label for the trace and a function that adds one feature named Bad to the collection.
  struct TCoordinateCase {
    const char* fWhat;
    std::function<void(TExportFeatureCollection&)> fAdd;
  };
  const TCoordinateCase cases[] = {
      {"a polygon vertex",
       [](TExportFeatureCollection& c) {
         // The square itself is sound and the NaN sits in a second polygon, so looking at the
         // first polygon alone would miss it.
         auto f = MissingSquare("Bad", 0, 1, 1);
         f->AddPolygon().OuterRing().AddPoint(kNaN, 1);
         c.Add(std::move(f));
       }},
      {"a hole vertex",
       [](TExportFeatureCollection& c) {
         // Here the bad value is an infinite latitude in a hole, while no outer ring holds a bad
         // vertex.
         auto f = MissingSquare("Bad", 0, 1, 1);
         TExportRing& hole = f->AddPolygon().AddHole();
         hole.AddPoint(0.5, kInf);
         c.Add(std::move(f));
       }},
      {"an account location",
       [](TExportFeatureCollection& c) {
         // Only the latitude is bad, so testing the longitude alone would not be enough.
         auto f = std::make_unique<TExportFeature>(eetAccount);
         f->SetGeometryType(egtPoint);
         f->SetID("Bad");
         f->SetName("Bad Name");
         f->SetLongitude(-80);
         f->SetLatitude(kNaN);
         c.Add(std::move(f));
       }},
  };
  for (const TRefusingCase& r : kAllWriters)
    for (const TCoordinateCase& k : cases) {
      const TWriterCase& w = r.fWriter;
      SCOPED_TRACE(std::string(w.fName) + ", " + k.fWhat);
      // Each round first puts a file with known content at the target path, to show that a refused
      // export leaves an earlier one as it was.
      const QString file = dir.filePath(QStringLiteral("old") + w.fExtension);
      QFile old(file);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("previous");
      old.close();
      TExportFeatureCollection c(eetTerritory);
      // The sound feature comes first, so a writer that wrote while still checking would already
      // have produced output when it met the bad one.
      c.Add(MissingSquare("Good", 5, 1, 1));
      k.fAdd(c);
      // Taken anew each round and after the old file is made, since files of earlier writers stay
      // in the folder. Comparing the whole listing also catches companion files such as those of a
      // shapefile.
      const QStringList before = QDir(dir.path()).entryList(QDir::Files);
      const QString error = w.fMake()->WriteCollection(file, c);
      const QString start = QString::fromUtf8(r.fErrorStart);
      // For the GeoJSON and TopoJSON writers the text must go on with the full path, as in "Error
      // saving " followed by the file.
      EXPECT_TRUE(error.startsWith(r.fNamesFile ? start + file : start)) << error.toStdString();
      EXPECT_TRUE(error.contains(QStringLiteral("\"Bad\" (Bad Name)"))) << error.toStdString();
      EXPECT_TRUE(error.contains(QStringLiteral("not a finite number"))) << error.toStdString();
      ASSERT_TRUE(old.open(QIODevice::ReadOnly));
      EXPECT_EQ(old.readAll(), "previous");
      old.close();
      // Nothing of the set was written beside it.
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    }
}
