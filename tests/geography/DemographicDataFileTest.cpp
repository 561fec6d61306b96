// Provider data files: the four text encodings against python's own output
// on the national ZIP cells, and the reading rules case by case on a grid.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DataLoadFixture.h"
#include "TestSupport.h"
#include "geography/DemographicDataFile.h"
#include "model/DataDefinition.h"
#include "model/Zipcode.h"

namespace {

// The grid files are built on the first call and shared until the program ends, so tests must
// leave them as they are. Loaded data doesn't carry over, because each test opens its own project
// on them.
TGridGeography& DemographicGrid()
{
  static TGridGeography grid;
  return grid;
}

// Returns the path so the call can be passed straight to a reader. The local QFile closes and
// flushes on return, so the bytes are on disk before the caller opens the file.
QString Write(const QString& fileName, const QByteArray& bytes)
{
  QFile f(fileName);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return fileName;
}

// Loading the shapefile and running the Python script happen once for the suite, with results kept
// in statics. SetUp then turns a missing input into a skip and a failed preparation into a
// failure.
class ProviderFileEncodings : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    if (!QFileInfo::exists(SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp")))
      return;
    sGeo = std::make_unique<TVoronoiBaseFile>(SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"), 0, 1, 5);
    sDir = std::make_unique<QTemporaryDir>();
    QFile script(TestDataPath("dataload/make_provider_data.py"));
    script.open(QIODevice::ReadOnly);
    const TPeerResult made = RunPeerPython(QString::fromUtf8(script.readAll()),
                                           {SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"), sDir->path()});
    // Holds the geography's own error if the script succeeded, otherwise the script's stderr; an
    // empty string means both steps worked.
    sError = made.fExitCode == 0 ? sGeo->fError : "provider files not written: " + made.fStderr;
  }
  static void TearDownTestSuite()
  {
    sGeo.reset();
    sDir.reset();
  }
  void SetUp() override
  {
    // Has to come before the error check: without the shapefile sError stays empty and sGeo null,
    // so the assertion would pass and the test would dereference null.
    SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
    ASSERT_TRUE(sError.isEmpty()) << sError.toStdString();
  }
  static inline std::unique_ptr<TVoronoiBaseFile> sGeo;
  static inline std::unique_ptr<QTemporaryDir> sDir;
  static inline QString sError;
};

TEST_F(ProviderFileEncodings, EveryEncodingImportsPythonsValues)
{
  QFile refFile(sDir->filePath("reference.json"));
  ASSERT_TRUE(refFile.open(QIODevice::ReadOnly));
  const QJsonObject ref = QJsonDocument::fromJson(refFile.readAll()).object();
  const QJsonArray ids = ref["ids"].toArray(), pops = ref["pops"].toArray(), places = ref["places"].toArray();
  // A reference that fails to parse yields empty arrays, and the loop below would then pass
  // without comparing anything.
  ASSERT_EQ(ids.size(), 400);
  auto project = ProjectOn(sGeo->fFileName);
  TSalesForceAlignment& al = project->Alignment();
  for (const char* enc : {"utf8", "utf8bom", "utf16", "cp1252"}) {
    SCOPED_TRACE(enc);
    TDemographicDataFile pop(sDir->filePath(QString("pop-%1.terivane_data").arg(enc)));
    TDemographicDataFile place(sDir->filePath(QString("place-%1.terivane_data").arg(enc)));
    EXPECT_EQ(pop.Description(), QString::fromUtf8("Population estimée"));
    EXPECT_EQ(pop.DataType(), ddtNumeric);
    EXPECT_EQ(place.DataType(), ddtText);
    ASSERT_EQ(pop.Count(), 1);
    pop.Import(al, pop.GetData(0), {});
    place.Import(al, place.GetData(0), {});
    // Imports append columns and the project is shared by all four encodings, so the column just
    // loaded is the last one, not column 0.
    const int n = al.DataDefinition().NumericCount() - 1, t = al.DataDefinition().ZipcodeTextCount() - 1;
    for (int i = 0; i < ids.size(); ++i) {
      TZipcode* z = al.Zipcode().Find(ids[i].toString(), false);
      ASSERT_NE(z, nullptr) << ids[i].toString().toStdString();
      EXPECT_EQ(z->GetNumbericData(n), pops[i].toDouble());
      EXPECT_EQ(z->GetTextData(t), places[i].toString());
    }
  }
}

// Each test gets a new project and temporary folder; only the grid geography is shared.
class ProviderFile : public ::testing::Test {
protected:
  void SetUp() override { fProject = ProjectOn(DemographicGrid().fFileName); }
  TSalesForceAlignment& Al() { return fProject->Alignment(); }
  // Reusing a name overwrites the earlier file. HeaderRules relies on the default name, which
  // becomes the description when the content isn't a JSON object.
  QString File(const QByteArray& json, const QString& name = "d.terivane_data")
  {
    return Write(fDir.filePath(name), json);
  }
  // Callers dereference the result unchecked, so pass only codes the grid has, "10000" to "10015".
  TZipcode* Z(const char* code) { return Al().Zipcode().Find(QString::fromLatin1(code), false); }
  QTemporaryDir fDir;
  std::unique_ptr<TProject> fProject;
};

// The type must match "Numeric" exactly: "numeric" reads as text. Values of the wrong kind count
// as empty, while a root that isn't an object gives numeric type, the file name and "Not Defined".
TEST_F(ProviderFile, HeaderRules)
{
  const struct {
    const char* json;
    TDemographicDataType type;
    const char* description;
    const char* date;
    int series;
  } cases[] = {
      {R"({"Description":"D","Date":"2020","Data Type":"Numeric","Series":["a",2]})", ddtNumeric, "D", "2020", 2},
      {R"({"Data Type":"numeric","Series":["a"]})", ddtText, "", "", 1},
      {R"({"Series":"a"})", ddtText, "", "", 0},
      {R"({"Description":7,"Date":null})", ddtText, "", "", 0},
      {"not json", ddtNumeric, "d.terivane_data", "Not Defined", 0},
      {"[1,2]", ddtNumeric, "d.terivane_data", "Not Defined", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TDemographicDataFile f(File(c.json));
    EXPECT_EQ(f.DataType(), c.type);
    EXPECT_EQ(f.Description(), QString::fromUtf8(c.description));
    EXPECT_EQ(f.Date(), QString::fromUtf8(c.date));
    EXPECT_EQ(f.Count(), c.series);
  }
  TDemographicDataFile f(File(R"({"Series":["a",2]})"));
  // The number 2 in the series list is read as the text "2"; index 2 is one past the end.
  EXPECT_EQ(f.GetData(1), "2");
  EXPECT_THROW(f.GetData(2), std::out_of_range);
  EXPECT_THROW(TDemographicDataFile(fDir.filePath("missing.terivane_data")), std::runtime_error);
}

// Values pair with Geo IDs by position. "99999" isn't in the grid, yet it uses up the 4, so
// "10003" gets 8; the surplus 9 and 10 are ignored. Null and the quoted "7" both load as 0.
TEST_F(ProviderFile, NumericValues)
{
  TDemographicDataFile f(File(R"({"Data Type":"Numeric","Series":["p","q"],
      "Geo IDs":["10000","10001","10002","99999","10003"],
      "Data":{"p":[1.5,null,"7",4,8,9,10],"q":[2]}})"));
  f.Import(Al(), "p", {});
  f.Import(Al(), "q", {});
  // Importing a series again adds a third column instead of refilling the first, and the ID list
  // is still loaded only once.
  f.Import(Al(), "p", {});
  EXPECT_EQ(f.GeoIDLoads(), 1);
  TDataDefinition& dd = Al().DataDefinition();
  ASSERT_EQ(dd.NumericCount(), 3);
  EXPECT_EQ(dd.GetData(0)->Name(), "p");
  EXPECT_EQ(dd.GetData(2)->Name(), "p");
  for (int c : {0, 2}) {
    EXPECT_EQ(Z("10000")->GetNumbericData(c), 1.5);
    EXPECT_EQ(Z("10001")->GetNumbericData(c), 0.0);
    EXPECT_EQ(Z("10002")->GetNumbericData(c), 0.0);
    EXPECT_EQ(Z("10003")->GetNumbericData(c), 8.0);
    EXPECT_EQ(Z("10004")->GetNumbericData(c), 0.0);  // not named: the default
  }
  EXPECT_EQ(Z("10000")->GetNumbericData(1), 2.0);
}

// "none" has no entry in Data and "bad" holds an object instead of an array; both import without
// throwing and still add a column. The unquoted ID 10005 matches unit "10005", which receives
// "false".
TEST_F(ProviderFile, TextValuesAndMissingSeries)
{
  TDemographicDataFile f(File(R"({"Data Type":"Text","Series":["t","none","bad"],
      "Geo IDs":["10000","10001","10002","10003","10004", 10005],
      "Data":{"t":["x",1001,1.5,null,true,false],"bad":{"a":1}}})"));
  for (const char* s : {"t", "none", "bad"})
    EXPECT_NO_THROW(f.Import(Al(), s, {}));
  ASSERT_EQ(Al().DataDefinition().ZipcodeTextCount(), 3);
  const char* expected[] = {"x", "1001", "1.5", "", "true", "false"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Z(QString::number(10000 + i).toLatin1())->GetTextData(0), expected[i]) << i;
  EXPECT_EQ(Z("10000")->GetTextData(1), "");
}

// Reports fall at indexes 0, 4096 and 8192 of 10000, giving 0.0, 0.4096 and 0.8192 with no closing
// 1.0. IDs "0" to "9999" match no grid unit, so progress counts values read, not values stored.
TEST_F(ProviderFile, ProgressEvery4096Values)
{
  QJsonArray ids, values;
  for (int i = 0; i < 10000; ++i) {
    ids.append(QString::number(i));
    values.append(i);
  }
  QJsonObject root{{"Data Type", "Numeric"}, {"Series", QJsonArray{"s"}}, {"Geo IDs", ids},
                   {"Data", QJsonObject{{"s", values}}}};
  TDemographicDataFile f(File(QJsonDocument(root).toJson()));
  std::vector<double> reports;
  f.Import(Al(), "s", [&](const void*, const QString& task, double p) {
    EXPECT_EQ(task, "s");
    reports.push_back(p);
  });
  EXPECT_EQ(reports, (std::vector<double>{0.0, 0.4096, 0.8192}));
}

// The second argument is a geography file's path, of which only the folder matters: x.gbf is never
// created. Files in subfolders or with another extension are left out, and the first folder's
// files come first.
TEST_F(ProviderFile, ListsOnlyFilesDirectlyInTheFolders)
{
  // The folders must exist beforehand, since opening a file for writing doesn't create them.
  QDir(fDir.path()).mkpath("third/sub");
  QDir(fDir.path()).mkpath("geo");
  File("{}", "third/a.terivane_data");
  File("{}", "third/sub/b.terivane_data");
  File("{}", "geo/c.terivane_data");
  File("{}", "geo/d.txt");
  EXPECT_EQ(ListDemographicDataFiles(fDir.filePath("third"), fDir.filePath("geo/x.gbf")),
            QStringList({fDir.filePath("third/a.terivane_data"), fDir.filePath("geo/c.terivane_data")}));
  // An empty folder name and a folder that doesn't exist both contribute nothing.
  EXPECT_TRUE(ListDemographicDataFiles(QString(), fDir.filePath("none/x.gbf")).isEmpty());
}

}  // namespace
