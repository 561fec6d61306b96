// Random check toggles in the territory query window on the North Carolina
// counties: the member lists follow the checked territories and the
// highlight matches shapely's union of their counties.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "commands/CommandCenter.h"
#include "map/view/MapSelection.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "query/MapQueryTerritoryForm.h"
#include "support/Preferences.h"
#include "support/Random.h"
#include "tests/model/AlignmentZipcodesFixture.h"
#include "tests/model/TerritoryUnionPeer.h"

namespace {

const QString kUnionPeer = QString(kTerritoryUnionPeerStart) + R"PY(
out = []
for case in json.load(open(sys.argv[3])):
    expected = unary_union([geoms[c] for c in case["codes"]]) if case["codes"] else Polygon()
    e, o = ea(expected), ea(rings(case["rings"]))
    out.append({"sym": e.symmetric_difference(o).area, "area": e.area})
json.dump(out, open(sys.argv[4], "w"))
)PY";

TEST(CountyQuery, RandomTogglesKeepMembersAndHighlightInStep)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteCountyBaseFile(dir.path());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TPreferences preferences(dir.filePath("Terivane.ini"), dir.filePath("ColorStyles.ini"));
  TProject project(&preferences);
  TSalesForceAlignment& a = project.Alignment();
  TBaseGeography entry;
  entry.SetFileName(dir.filePath("nc.gbf"));
  a.LoadBaseGeography(entry);
  ASSERT_EQ(a.Zipcode().Count(), 100);
  const int segments = a.Account().Segment().Count();
  for (int t = 0; t < 20; ++t)
    a.Territory().Add(std::make_unique<TTerritory>(QString("T%1").arg(t, 2, 10, QChar('0')), 0, segments), false);
  for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
    a.Territory().Territory(i / 5)->AssignZips(a.Zipcode().Zipcode(i), false, nullptr, true);

  TCommandCenter center(&a, &preferences, TOnCommandNotify());
  TMapSelection selection(&project.MapZoom(), &a);
  for (int t = 0; t < 20; t += 2)
    selection.SelectedTerritories().Add(a.Territory().Territory(t));
  int refreshes = 0;
  TMapQueryTerritoryForm form;
  form.Prepare(center, project, selection, [&] { ++refreshes; }, preferences, QPoint(0, 0));
  ASSERT_EQ(form.TerritoryList().size(), 10u);

  TRandomSource random(11);
  QJsonArray cases;
  for (int step = 0; step < 16; ++step) {
    const int row = 2 + int(random.NextInt(10));
    ASSERT_TRUE(form.TerritoryGrid().UserToggleCheck(0, row));
    EXPECT_EQ(refreshes, step + 1);
    QStringList zips, accounts;
    QJsonArray codes;
    for (const auto& c : form.TerritoryList())
      if (c->Checked)
        for (TZipcode* z : c->Territory->Zipcodes()) {
          zips << z->ID();
          codes.append(z->ID());
        }
    QStringList listed;
    for (const TZipcode* z : form.ZipList())
      listed << z->ID();
    EXPECT_EQ(listed, zips) << "step " << step;
    EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size());
    EXPECT_TRUE(form.AccountList().empty());
    cases.append(QJsonObject{{"id", step}, {"codes", codes}, {"rings", ShapeRings(&selection.SelectedShape())}});
  }

  QFile f(dir.filePath("cases.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
  f.close();
  const TPeerResult r =
      RunPeerPython(kUnionPeer, {"check", dir.filePath("nc.geojson"), dir.filePath("cases.json"), dir.filePath("out.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile o(dir.filePath("out.json"));
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  const QJsonArray out = QJsonDocument::fromJson(o.readAll()).array();
  ASSERT_EQ(out.size(), cases.size());
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QJsonObject item = out[i].toObject();
    EXPECT_LE(item["sym"].toDouble(), 1e-6 * item["area"].toDouble() + 1e-9) << "step " << i;
  }
}

}  // namespace
