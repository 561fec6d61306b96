// Random filter changes in the zip-code query window on the North Carolina
// counties with accounts: the selection holds exactly the displayed items,
// the highlight is shapely's union of the displayed counties, and the data
// totals are python's sums over the displayed accounts in the alignment's
// saved JSON.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "commands/CommandCenter.h"
#include "map/view/MapSelection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "query/MapQueryZipForm.h"
#include "support/Preferences.h"
#include "support/Random.h"
#include "tests/commands/AlignmentJson.h"
#include "tests/model/AlignmentZipcodesFixture.h"
#include "tests/model/TerritoryUnionPeer.h"

namespace {

// The walk takes each JSON object with both "Host Zip Code" and "ID" as an account, however deep
// it is nested, so it does not depend on the layout of the saved alignment. Sales is the first
// value in "Data". The alignment comes as one more argument after the output path, sys.argv[5].
const QString kFilterPeer = QString(kTerritoryUnionPeerStart) + R"PY(
accounts = {}
def walk(o):
    if isinstance(o, dict):
        if "Host Zip Code" in o and "ID" in o:
            accounts[o["ID"]] = o.get("Data", [])
        for v in o.values():
            walk(v)
    elif isinstance(o, list):
        for v in o:
            walk(v)
walk(json.load(open(sys.argv[5])))
out = []
for case in json.load(open(sys.argv[3])):
    expected = unary_union([geoms[c] for c in case["codes"]]) if case["codes"] else Polygon()
    e, o = ea(expected), ea(rings(case["rings"]))
    sales = sum(float(accounts[a][0]) for a in case["accounts"])
    out.append({"sym": e.symmetric_difference(o).area, "area": e.area, "sales": sales})
json.dump(out, open(sys.argv[4], "w"))
)PY";

// Comparing IDs instead of pointers makes a failure readable, and list order still counts. Works
// for zip codes and accounts alike.
template <class T> QStringList CountyIds(const std::vector<T*>& list)
{
  QStringList ids;
  for (const T* x : list)
    ids << x->ID();
  return ids;
}

TEST(CountyZipQuery, RandomFiltersKeepSelectionHighlightAndTotalsInStep)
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
  auto sales = std::make_unique<TDataDefinitionElement>();
  sales->SetName("Sales");
  a.DataDefinition().AddNumeric(std::move(sales), false);
  // Read after Sales is added, because accounts and territories are created with this number of
  // fields.
  const int fields = a.DataDefinition().NumericCount();
  TRandomSource random(5);
  const char* segments[] = {"", "Retail", "Office"};
  // Two accounts in each county, C000-0 and C000-1 up to C099-1, make 200 in all.
  for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i) {
    TZipcode* z = a.Zipcode().Zipcode(i);
    for (int k = 0; k < 2; ++k) {
      TAccount* x = a.Account().Add(std::make_unique<TAccount>(QString("C%1-%2").arg(i, 3, 10, QChar('0')).arg(k), fields, 0));
      x->SetLatitude(z->Location().Latitude());
      x->SetLongitude(z->Location().Longitude());
      x->SetHostZip(z);
      // Eighths are exact in binary floating point, so values from 0 to 124.875 add up without
      // rounding error in whatever order they are summed.
      x->SetData(0, double(random.NextInt(1000)) / 8);
      x->SetSegment(segments[random.NextInt(3)]);
    }
  }
  // Read once the accounts have their segments, as the territories below are created with this
  // count.
  const int segmentCount = a.Account().Segment().Count();
  for (int t = 0; t < 20; ++t)
    a.Territory().Add(
        std::make_unique<TTerritory>(QString("T%1").arg(t, 2, 10, QChar('0')), fields, segmentCount), false);
  // Counties 75 to 99 stay unassigned.
  for (std::int32_t i = 0; i < 75; ++i) {
    TZipcode* z = a.Zipcode().Zipcode(i);
    TTerritory* home = a.Territory().Territory(i / 5);
    home->AssignZips(z, false, nullptr, true);
    // The accounts go to the same territory as their county, so a territory filter must keep or
    // drop both together.
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries())
      home->AssignAccounts(static_cast<TAccount*>(e.fAccount));
  }

  TCommandCenter center(&a, &preferences, TOnCommandNotify());
  TMapSelection selection(&project.MapZoom(), &a);
  // Counties 30 to 74 have a territory and 75 to 89 have none, so the selection of 60 counties and
  // 120 accounts covers both kinds.
  for (std::int32_t i = 30; i < 90; ++i) {
    TZipcode* z = a.Zipcode().Zipcode(i);
    selection.SelectedZips().TryAdd(z);
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries())
      selection.SelectedAccounts().push_back(static_cast<TAccount*>(e.fAccount));
  }
  // Copies, taken before the form exists: filtering changes the selection itself, and each step's
  // expectation must start from the full set.
  const std::vector<TZipcode*> selectedZips = selection.SelectedZips().Items();
  const std::vector<TAccount*> selectedAccounts = selection.SelectedAccounts();
  TMapQueryZipForm form;
  int refreshes = 0;
  form.Prepare(center, project, selection, TAppMode(), [&] { ++refreshes; }, preferences, QPoint(0, 0));
  ASSERT_EQ(form.cbxTerritoryFilter()->count(), 2 + 9);  // T06..T14 hold counties 30..74
  ASSERT_EQ(form.cbxSegmentFilter()->count(), 1 + 3);

  QJsonArray cases;
  for (int step = 0; step < 16; ++step) {
    const int t = int(random.NextInt(form.cbxTerritoryFilter()->count()));
    const int s = int(random.NextInt(form.cbxSegmentFilter()->count()));
    // The boxes are set one after the other, so between these two calls the new territory filter
    // is combined with the old segment filter. Results are read only after both.
    form.cbxTerritoryFilter()->setCurrentIndex(t);
    form.cbxSegmentFilter()->setCurrentIndex(s);
    const TTerritory* territory = TMapQueryZipForm::TerritoryOfItem(form.cbxTerritoryFilter(), t);
    // Entry 0 stands for no segment filter, so its item data is not read. The others carry the
    // segment as an untyped pointer.
    const auto* segment = s > 0 ? static_cast<const TSegment*>(
                                      form.cbxSegmentFilter()->itemData(s).value<void*>())
                                : nullptr;
    // Entry 0 is recognised by its index, not by a null territory, because a null territory would
    // match just the items without an owner.
    const auto passes = [&](const TTerritory* owner) { return t == 0 || owner == territory; };
    std::vector<TZipcode*> zips;
    // Only the territory filter applies to zip codes. The segment filter narrows the accounts
    // alone, so a county can stay displayed with none of its accounts.
    for (TZipcode* z : selectedZips)
      if (passes(z->Territory()))
        zips.push_back(z);
    std::vector<TAccount*> accounts;
    for (TAccount* x : selectedAccounts)
      if (passes(x->Territory()) && (!segment || x->SegmentIndex() == segment->Index()))
        accounts.push_back(x);
    EXPECT_EQ(CountyIds(form.DisplayZips()), CountyIds(zips)) << "step " << step;
    EXPECT_EQ(CountyIds(form.DisplayAccounts()), CountyIds(accounts)) << "step " << step;
    // The selection must hold the same items as the window. Since a later step may widen the
    // filter again, the form cannot work from the narrowed selection.
    EXPECT_EQ(CountyIds(selection.SelectedZips().Items()), CountyIds(zips)) << "step " << step;
    EXPECT_EQ(CountyIds(selection.SelectedAccounts()), CountyIds(accounts)) << "step " << step;
    QJsonArray codes, ids;
    for (const TZipcode* z : zips)
      codes.append(z->ID());
    for (const TAccount* x : accounts)
      ids.append(x->ID());
    // Outline and total are stored while this step's filters are in force. The step number is the
    // position in the array.
    cases.append(QJsonObject{{"codes", codes},
                             {"accounts", ids},
                             {"rings", ShapeRings(&selection.SelectedShape())},
                             {"total", form.DisplayData().at(0)}});
  }
  // Only a lower bound: a step sets two boxes, and Qt emits no change signal when a box is set to
  // the index it already has, so the number per step varies.
  EXPECT_GE(refreshes, 16);

  // The file closes when the lambda returns, so its bytes are on disk before python starts. A
  // failed assertion leaves only the lambda, not the test.
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write("cases.json", QJsonDocument(cases).toJson(QJsonDocument::Compact));
  write("alignment.json", AlignmentJson(a));
  const TPeerResult r = RunPeerPython(kFilterPeer, {"check", dir.filePath("nc.geojson"), dir.filePath("cases.json"),
                                                    dir.filePath("out.json"), dir.filePath("alignment.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile o(dir.filePath("out.json"));
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  const QJsonArray out = QJsonDocument::fromJson(o.readAll()).array();
  ASSERT_EQ(out.size(), cases.size());
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QJsonObject item = out[i].toObject();
    EXPECT_LE(item["sym"].toDouble(), 1e-6 * item["area"].toDouble() + 1e-9) << "step " << i;
    // The window's total is compared with a sum that python makes from the saved accounts, so a
    // mistake in the form's own adding cannot hide in the expected value.
    EXPECT_NEAR(item["sales"].toDouble(), cases[i].toObject()["total"].toDouble(), 1e-6) << "step " << i;
  }
}

}  // namespace
