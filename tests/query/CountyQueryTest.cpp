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
#include "query/MapQueryDistrictForm.h"
#include "query/MapQueryRegionForm.h"
#include "query/MapQueryTerritoryForm.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "support/Preferences.h"
#include "support/Random.h"
#include "tests/model/AlignmentZipcodesFixture.h"
#include "tests/model/TerritoryUnionPeer.h"

namespace {

// The shared start supplies geoms, rings and ea. The arguments after "check" are the county
// shapes, the cases and the output path, so the cases are sys.argv[3]. A case without codes is
// compared with an empty polygon, as unchecking everything must leave no highlight.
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
  // A fatal failure inside a helper returns only from that helper, so it has to be looked for here
  // before the files are used.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TPreferences preferences(dir.filePath("Terivane.ini"), dir.filePath("ColorStyles.ini"));
  TProject project(&preferences);
  TSalesForceAlignment& a = project.Alignment();
  TBaseGeography entry;
  entry.SetFileName(dir.filePath("nc.gbf"));
  a.LoadBaseGeography(entry);
  // The i / 5 below relies on this count: 100 counties fill 20 territories with five each, county
  // 99 going to territory 19.
  ASSERT_EQ(a.Zipcode().Count(), 100);
  const int segments = a.Account().Segment().Count();
  for (int t = 0; t < 20; ++t)
    a.Territory().Add(std::make_unique<TTerritory>(QString("T%1").arg(t, 2, 10, QChar('0')), 0, segments), false);
  for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
    a.Territory().Territory(i / 5)->AssignZips(a.Zipcode().Zipcode(i), false, nullptr, true);

  // Both take the address of the alignment inside the project. Being declared after it, they are
  // destroyed before it.
  TCommandCenter center(&a, &preferences, TOnCommandNotify());
  TMapSelection selection(&project.MapZoom(), &a);
  // Every second territory is selected, so the window has ten rows and the counties of the other
  // ten must never turn up in its lists.
  for (int t = 0; t < 20; t += 2)
    selection.SelectedTerritories().Add(a.Territory().Territory(t));
  // Declared before the form because the callback holds a reference to it.
  int refreshes = 0;
  TMapQueryTerritoryForm form;
  form.Prepare(center, project, selection, [&] { ++refreshes; }, preferences, QPoint(0, 0));
  ASSERT_EQ(form.TerritoryList().size(), 10u);

  // The fixed seed repeats the same toggles on each run, so a failing step can be reproduced.
  TRandomSource random(11);
  QJsonArray cases;
  for (int step = 0; step < 16; ++step) {
    // The draw of 0 to 9 gives rows 2 to 11, one for each of the ten territories. A row drawn
    // again is unchecked again, so the highlight shrinks as well as grows.
    const int row = 2 + int(random.NextInt(10));
    ASSERT_TRUE(form.TerritoryGrid().UserToggleCheck(0, row));
    // One toggle must cause exactly one refresh, neither none nor a second.
    EXPECT_EQ(refreshes, step + 1);
    // The expected members are built from the form's own Checked flags. The test thus shows that
    // lists and highlight agree with the flags, not which territory a given row stands for.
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
    // Order matters too: territories as the form lists them, and within each its zip codes in
    // their own order.
    EXPECT_EQ(listed, zips) << "step " << step;
    EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size());
    // No account was added to this alignment, so the list stays empty whatever is checked.
    EXPECT_TRUE(form.AccountList().empty());
    // The outline is taken now because the next toggle changes it. Python then runs just once, for
    // all the steps together.
    cases.append(QJsonObject{{"id", step}, {"codes", codes}, {"rings", ShapeRings(&selection.SelectedShape())}});
  }

  QFile f(dir.filePath("cases.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
  // The file object lives on to the end of the test, so it is closed here to get the buffered
  // bytes to disk before the other process reads them.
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
    // The allowed difference grows with the area: an area of 2 allows 2e-6 plus 1e-9. The fixed
    // part matters when nothing is checked, since the relative part is then zero.
    EXPECT_LE(item["sym"].toDouble(), 1e-6 * item["area"].toDouble() + 1e-9) << "step " << i;
  }
}

// The peer's verdict on each case: the highlight against the union.
void ExpectUnions(const QTemporaryDir& dir, const QJsonArray& cases)
{
  // The directory must still exist and already hold nc.geojson. A failed assertion here leaves
  // only this function, so the caller has nothing left to do after it.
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

// Random check toggles in the district window (five districts of four
// territories) and the region window (four regions over them): the member
// lists follow the checked items and the highlight is the union of their
// counties.
TEST(CountyQuery, LevelWindowsKeepMembersAndHighlightInStep)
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
  const int segments = a.Account().Segment().Count();
  for (int t = 0; t < 20; ++t)
    a.Territory().Add(std::make_unique<TTerritory>(QString("T%1").arg(t, 2, 10, QChar('0')), 0, segments), false);
  for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
    a.Territory().Territory(i / 5)->AssignZips(a.Zipcode().Zipcode(i), false, nullptr, true);
  for (int d = 0; d < 5; ++d)
    a.District().Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), false);
  for (int r = 0; r < 4; ++r)
    a.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), false);
  // Four in a row share a district: T00 to T03 go to D0, and T16 to T19 to D4.
  for (int t = 0; t < 20; ++t)
    a.Territory().Territory(t)->SetDistrict(a.District().District(t / 4));
  // D0, D1 and D2 go to the region of the same number, D3 to R2 and D4 to R3. R2 therefore has two
  // districts, which tests a region with more than one.
  for (int d = 0; d < 5; ++d)
    a.District().District(d)->SetRegion(a.Region().Region(d < 3 ? d : d - 1));

  TCommandCenter center(&a, &preferences, TOnCommandNotify());
  TMapSelection selection(&project.MapZoom(), &a);
  for (TDistrict* d : a.District().List())
    selection.SelectedDistricts().Add(d);
  for (TRegion* r : a.Region().List())
    selection.SelectedRegions().Add(r);
  TRandomSource random(7);
  QJsonArray cases;
  int refreshes = 0;
  // Shared by both windows: compares the listed territories and zip codes with the expected ones,
  // order included, and stores the current highlight for the peer.
  const auto record = [&](const TMapQueryForm& form, const TSimpleTerritoryList& expected,
                          const TSimpleTerritoryList& listed, int step) {
    QStringList zips;
    QJsonArray codes;
    for (const TTerritory* t : expected)
      for (const TZipcode* z : t->Zipcodes()) {
        zips << z->ID();
        codes.append(z->ID());
      }
    EXPECT_EQ(listed, expected) << "step " << step;
    QStringList members;
    for (const TZipcode* z : form.ZipList())
      members << z->ID();
    EXPECT_EQ(members, zips) << "step " << step;
    // Steps run from 0 to 19 across both windows, so a case's position in the array is also its
    // step number in the messages of ExpectUnions.
    cases.append(QJsonObject{{"id", step}, {"codes", codes}, {"rings", ShapeRings(&selection.SelectedShape())}});
  };
  {
    // The block ends this form before the region form is prepared on the same selection.
    TMapQueryDistrictForm form;
    form.Prepare(center, project, selection, [&] { ++refreshes; }, preferences, QPoint(0, 0));
    for (int step = 0; step < 10; ++step) {
      ASSERT_TRUE(form.DistrictGrid().UserToggleCheck(0, 2 + int(random.NextInt(5))));
      EXPECT_EQ(refreshes, step + 1);
      // Built by walking the checked districts in list order and appending the territories of
      // each.
      TSimpleTerritoryList expected;
      for (const auto& c : form.DistrictList())
        if (c->Checked)
          expected.insert(expected.end(), c->District->Territory().begin(), c->District->Territory().end());
      record(form, expected, form.TerritoryList(), step);
    }
  }
  {
    TMapQueryRegionForm form;
    form.Prepare(center, project, selection, [&] { ++refreshes; }, preferences, QPoint(0, 0));
    // Counting goes on at 10 to keep step and array position equal.
    for (int step = 10; step < 20; ++step) {
      ASSERT_TRUE(form.RegionGrid().UserToggleCheck(0, 2 + int(random.NextInt(4))));
      TSimpleTerritoryList expected;
      // The region window lists districts as well as territories, so both levels are gathered in
      // one walk and compared separately.
      std::vector<TDistrict*> districts;
      for (const auto& c : form.RegionList())
        if (c->Checked)
          for (TDistrict* d : c->Region->Districts()) {
            districts.push_back(d);
            expected.insert(expected.end(), d->Territory().begin(), d->Territory().end());
          }
      EXPECT_EQ(form.DistrictList(), districts) << "step " << step;
      record(form, expected, form.TerritoryList(), step);
    }
  }
  ExpectUnions(dir, cases);
}

}  // namespace
