// Random touch-align strokes on the North Carolina counties through a stand-in
// view: every stroke is one step, undo of all of them gives the start again
// and redo the end; the patched territory outlines match shapely's union of
// the member counties, and the running totals a recomputation.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include "TouchAlignFakes.h"
#include "commands/CommandCenter.h"
#include "commands/TouchAlignState.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Random.h"
#include "tests/model/AlignmentZipcodesFixture.h"
#include "tests/model/TerritoryGrid.h"
#include "tests/model/TerritoryUnionPeer.h"

namespace {

// For each case the area of the symmetric difference between the union of
// the member counties and the territory's rings (holes subtracted), both in
// a cylindrical equal-area transform, and the union's area.
const QString kUnionPeer = QString(kTerritoryUnionPeerStart) + R"PY(
out = []
for case in json.load(open(sys.argv[3])):
    expected = unary_union([geoms[c] for c in case["codes"]]) if case["codes"] else Polygon()
    e, o = ea(expected), ea(rings(case["rings"]))
    out.append({"sym": e.symmetric_difference(o).area, "area": e.area})
json.dump(out, open(sys.argv[4], "w"))
)PY";

// Pairs the IDs of the member counties with the rings of the patched shape, so the peer can build
// the same outline from its own county polygons. An emptied territory gives an empty codes array,
// for which the peer expects an empty polygon.
QJsonObject Case(const TTerritory& t)
{
  QJsonArray codes;
  for (TZipcode* z : t.Zipcodes())
    codes.append(z->ID());
  return QJsonObject{{"id", t.ID()}, {"codes", codes}, {"rings", ShapeRings(t.Shape())}};
}

// Who holds what: zip code and account to territory ID, and the territory
// list in order.
struct TSnapshot {
  // A zip code or account without a territory is kept with a null string rather than left out, so
  // gaining or losing a territory shows in the comparison.
  QMap<QString, QString> fZips;
  QMap<QString, QString> fAccounts;
  QStringList fTerritories;
  bool operator==(const TSnapshot&) const = default;
};

// Stores IDs rather than pointers, so snapshots stay comparable after strokes and undos have added
// and removed territories.
TSnapshot Snapshot(const TSalesForceAlignment& a)
{
  TSnapshot s;
  for (const auto& z : a.Zipcode().ZipcodeList())
    s.fZips.insert(z->ID(), z->Territory() ? z->Territory()->ID() : QString());
  for (std::int32_t i = 0; i < a.Account().Count(); ++i) {
    TAccount* account = a.Account().GetAccount(i);
    s.fAccounts.insert(account->ID(), account->Territory() ? account->Territory()->ID() : QString());
  }
  for (TTerritory* t : a.Territory().List())
    s.fTerritories << t->ID();
  return s;
}

class TouchAlignProperty : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    WriteCountyBaseFile(fDir.path());
    // A fatal failure inside the helper only returns from the helper, so it has to be checked here
    // to stop SetUp.
    ASSERT_FALSE(HasFatalFailure());
    TBaseGeography entry;
    entry.SetFileName(fDir.filePath("nc.gbf"));
    fAlignment.LoadBaseGeography(entry);
    ASSERT_EQ(fAlignment.Zipcode().Count(), 100);
    fAlignment.DataDefinition().Add(2, true);
    // The fixed seed gives the same data and accounts on each run. Draws are taken in sequence, so
    // an extra draw anywhere in SetUp shifts all later ones.
    TRandomSource random(7);
    for (const auto& z : fAlignment.Zipcode().ZipcodeList()) {
      if (z->NumericDataCount() != 2)
        z->SetNumericDataCount(2);
      z->SetNumbericData(0, double(random.NextInt(1000)));
      z->SetNumbericData(1, random.NextDouble());
    }
    fSegments = fAlignment.Account().Segment().Count();
    for (int t = 0; t < 6; ++t)
      fAlignment.Territory().Add(std::make_unique<TTerritory>(QString("T%1").arg(t), 2, fSegments), false);
    // Deals the counties out by index: remainders 0 to 5 go to T0 to T5, while 6 and 7 stay
    // unassigned. County 9 goes to T1 and county 14 to none; of 100 counties, 24 are left as open
    // ground.
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
      if (i % 8 < 6)
        fAlignment.Territory().Territory(i % 8)->AssignZips(fAlignment.Zipcode().Zipcode(i), false, nullptr, true);
    // Locked and hidden only once they hold 12 counties each, so the test has something to show
    // that strokes leave alone.
    fAlignment.Territory().Territory(4)->SetLocked(true);
    fAlignment.Territory().Territory(5)->SetVisible(false);
    for (int k = 0; k < 80; ++k) {
      TZipcode* host = fAlignment.Zipcode().Zipcode(std::int32_t(random.NextInt(100)));
      auto account = std::make_unique<TAccount>(QString("A%1").arg(k, 2, 10, QChar('0')), 2, 0);
      account->SetData(0, double(random.NextInt(50)));
      account->SetData(1, random.NextDouble());
      account->SetSegmentIndex(0);
      account->SetLatitude(host->Location().Latitude());
      account->SetLongitude(host->Location().Longitude());
      TAccount* raw = fAlignment.Account().Add(std::move(account));
      raw->SetHostZip(host);
      // A few overrides: accounts in another territory than their host.
      TTerritory* owner = k % 9 == 0 ? fAlignment.Territory().Territory(k % 4) : host->Territory();
      // The owner is null when the host county is unassigned, and the account then stays
      // unassigned too. Every ninth account goes by k % 4 instead: account 9 to T1, account 18 to
      // T2, wherever their hosts lie.
      if (owner)
        owner->AssignAccounts(raw);
    }
    fCenter.SetKeyState(&fKeys);
  }

  void TearDown() override
  {
    // The recorded steps go first, so none is left describing members that the loop below moves
    // without the command center.
    fCenter.Clear();
    for (TTerritory* t : fAlignment.Territory().List()) {
      t->UnassignAccounts(t->Accounts());
      t->UnassignZips(t->Zipcodes(), false);
    }
  }

  // A press on a random county as the main window makes it (never on a
  // locked or hidden territory), then a short walk of the brush.
  void Stroke(TRandomSource& random)
  {
    TZipcode* z = fAlignment.Zipcode().Zipcode(std::int32_t(random.NextInt(100)));
    TTerritory* under = z->Territory();
    // A press on T4 or T5 uses up one draw and records nothing, so a round need not add a step. A
    // null territory is open ground and goes on.
    if (under && (under->Locked() || !under->Visible()))
      return;
    const bool erase = random.NextInt(4) == 0;
    const bool forced = random.NextInt(10) == 0;
    const bool accounts = random.NextInt(2) == 0;
    const double radius = 0.05 + 0.4 * random.NextDouble();
    double lat = z->Location().Latitude(), lon = z->Location().Longitude();
    fCenter.TouchAlignDown(fView, fBrush, under, erase, lat, lon, radius, forced, false, accounts);
    // Zero to six moves, each at most 0.3 in latitude and in longitude (0.6 times a value within
    // 0.5 of zero). With zero moves the stroke is just a press and a release.
    for (std::int64_t steps = random.NextInt(7); steps > 0; --steps) {
      lat += 0.6 * (random.NextDouble() - 0.5);
      lon += 0.6 * (random.NextDouble() - 0.5);
      // B is down for about one move in ten and let go right after it, so the next press never
      // starts with it held.
      fKeys.fB = random.NextInt(10) == 0;
      fCenter.TouchAlignMove(fView, fBrush, lat, lon, radius, false);
      fKeys.fB = false;
    }
    fCenter.TouchAlignUp(fView, fBrush);
    EXPECT_FALSE(fCenter.LiveAction());
    EXPECT_FALSE(fBrush.InProgress());
  }

  void CheckTotals()
  {
    for (TTerritory* t : fAlignment.Territory().List())
      ExpectTerritoryConsistent(*t, fSegments);
    // Membership is kept on both sides, in the zip code's pointer and in the territory's list. The
    // two counts part when a zip code is left in two lists, or in a list without pointing to a
    // territory.
    std::int32_t assigned = 0, members = 0;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      assigned += z->Territory() != nullptr;
    for (TTerritory* t : fAlignment.Territory().List())
      members += t->Zipcodes().Count();
    EXPECT_EQ(assigned, members);
  }

  QTemporaryDir fDir;
  TSalesForceAlignment fAlignment;
  // Declared after fAlignment, whose address it is given, so it is built later and destroyed
  // earlier.
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TTouchAlignState fBrush;
  TFakeStrokeView fView{svTerritoryMap};
  TFakeKeys fKeys;
  std::int32_t fSegments = 0;
};

TEST_F(TouchAlignProperty, StrokesUndoAndRedoKeepShapesAndTotals)
{
  const TSnapshot start = Snapshot(fAlignment);
  // keys() returns the IDs in ascending order, so these lists can be compared later whatever order
  // the territories hold their zip codes in.
  const QStringList lockedZips = Snapshot(fAlignment).fZips.keys(QString("T4"));
  const QStringList hiddenZips = Snapshot(fAlignment).fZips.keys(QString("T5"));
  TRandomSource random(2026);
  QJsonArray cases;
  for (int round = 0; round < 60; ++round) {
    Stroke(random);
    // About 10 rounds in 100 undo and 5 redo. With nothing to undo, a value below 10 falls through
    // to the redo branch. A stroke after an undo then has to cut off the undone steps.
    const std::int64_t r = random.NextInt(100);
    if (r < 10 && fCenter.CanUndo())
      fCenter.Undo();
    else if (r < 15 && fCenter.CanRedo())
      fCenter.Redo();
    CheckTotals();
    // EXPECT failures don't stop a test, so this ends it at the first round that breaks the totals
    // instead of repeating the failure up to 60 times.
    if (HasFailure())
      return;
  }
  EXPECT_EQ(Snapshot(fAlignment).fZips.keys(QString("T4")), lockedZips);
  EXPECT_EQ(Snapshot(fAlignment).fZips.keys(QString("T5")), hiddenZips);
  // The index of the last step starts at 0, so this asks for at least 22 steps; with fewer, the
  // undo and redo below would prove little.
  ASSERT_GT(fCenter.LastAction(), 20);
  EXPECT_GT(fAlignment.Territory().Count(), 6);
  for (TTerritory* t : fAlignment.Territory().List())
    cases.append(Case(*t));

  const TSnapshot end = Snapshot(fAlignment);
  EXPECT_NE(end, start);
  const std::int32_t last = fCenter.LastAction();
  while (fCenter.CanUndo())
    fCenter.Undo();
  EXPECT_EQ(Snapshot(fAlignment), start);
  CheckTotals();
  // The outlines are collected three times, at the end state, after undoing everything and after
  // redoing everything, so the peer also checks shapes patched by undo and redo.
  for (TTerritory* t : fAlignment.Territory().List())
    cases.append(Case(*t));
  while (fCenter.LastAction() < last)
    fCenter.Redo();
  EXPECT_EQ(Snapshot(fAlignment), end);
  CheckTotals();
  for (TTerritory* t : fAlignment.Territory().List())
    cases.append(Case(*t));

  QFile f(fDir.filePath("cases.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
  // Closed before the peer starts, so that the whole JSON is on disk when it reads the file.
  f.close();
  const TPeerResult r = RunPeerPython(kUnionPeer, {"check", fDir.filePath("nc.geojson"), fDir.filePath("cases.json"),
                                                   fDir.filePath("out.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile o(fDir.filePath("out.json"));
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  const QJsonArray out = QJsonDocument::fromJson(o.readAll()).array();
  // Results are matched to cases by position alone, so a missing one would shift all that follow.
  ASSERT_EQ(out.size(), cases.size());
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QJsonObject item = out[i].toObject();
    const double area = item["area"].toDouble();
    // The tolerance is relative to the union's area, with a small fixed part for a territory
    // without counties: its area is 0, and the limit is then 1e-9 instead of 0.
    EXPECT_LE(item["sym"].toDouble(), 1e-6 * area + 1e-9)
        << "case " << i << " " << cases[i].toObject()["id"].toString().toStdString();
  }
}

}  // namespace
