// The circle and lasso operations on the North Carolina counties, against
// independent answers: random circles against a scan of every zip code and
// account, random lassos against shapely's containment, and the highlight
// of growing and shrinking gestures and of single territories against
// shapely's union of the selected zip codes' shapes.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <set>

#include "commands/CommandCenter.h"
#include "map/view/MapSelection.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Random.h"
#include "tests/model/AlignmentZipcodesFixture.h"
#include "tests/model/TerritoryUnionPeer.h"

namespace {

// For each case [loops, points]: per point 1 when an odd number of the
// loops contain it (shapely's Polygon.contains), 0 when even, 2 when it lies
// within 1e-9 of a loop's outline. The plane is x = longitude, y = stored
// (Mercator) latitude.
const char* kLassoPeer = R"PY(
import json, sys
from shapely.geometry import Polygon, Point, LineString
out = []
for case in json.load(open(sys.argv[1])):
    loops = [Polygon(l) for l in case["loops"]]
    lines = [LineString(l + [l[0]]) for l in case["loops"]]
    res = []
    for x, y in case["points"]:
        p = Point(x, y)
        if any(line.distance(p) < 1e-9 for line in lines):
            res.append(2)
        else:
            res.append(sum(1 for g in loops if g.contains(p)) % 2)
    out.append(res)
json.dump(out, open(sys.argv[2], "w"))
)PY";

// For each case the symmetric difference between the union of the zip
// codes' rings and the highlight's rings, and the union's area.
const QString kHighlightPeer = QString(kTerritoryUnionPeerStart) + R"PY(
out = []
for case in json.load(open(sys.argv[3])):
    expected = unary_union([rings(z) for z in case["zips"]]) if case["zips"] else Polygon()
    got = rings(case["rings"])
    out.append({"sym": ea(expected).symmetric_difference(ea(got)).area, "area": ea(expected).area})
json.dump(out, open(sys.argv[4], "w"))
)PY";

// Shared by the tests of the suite: made once before the first test and deleted after the last. It
// holds the county files, which are written once, and the peer's cases.json and answer.json, which
// each peer run writes anew.
QTemporaryDir* gDir = nullptr;

// The first point is the press point, and the last is both the final click and the current pointer
// position. The list must not be empty, since back() is read. A circle gesture is {centre, rim}.
void SetGesture(TMouseData& mouse, const std::vector<QPoint>& points)
{
  mouse.Clear();
  for (const QPoint& p : points)
    mouse.AddClick(p);
  mouse.SetCurrentClick(points.back());
}

// Compares selections by ID whatever their container or order. A set hides duplicates, so the
// tests check the size of the original container separately where an item taken twice would
// matter.
template <class TItems> std::set<std::string> IdsOf(const TItems& items)
{
  std::set<std::string> out;
  for (const auto* item : items)
    out.insert(item->ID().toStdString());
  return out;
}

QJsonArray Point(double x, double y) { return QJsonArray{x, y}; }

class SelectionCounties : public ::testing::Test {
protected:
  static constexpr int kWidth = 1200, kHeight = 800;

  static void SetUpTestSuite()
  {
    gDir = new QTemporaryDir;
    WriteCountyBaseFile(gDir->path());
  }
  static void TearDownTestSuite()
  {
    delete gDir;
    gDir = nullptr;
  }

  // The order matters: the segments exist before any account names one, the territories own their
  // counties before the accounts look up host->Territory(), and the zoom is set last from the
  // loaded shapes. A failed ASSERT here keeps the test body from running.
  void SetUp() override
  {
    ASSERT_TRUE(QFile::exists(gDir->filePath("nc.gbf")));
    TBaseGeography entry;
    entry.SetFileName(gDir->filePath("nc.gbf"));
    fAlignment.LoadBaseGeography(entry);
    ASSERT_EQ(fAlignment.Zipcode().Count(), 100);
    // Two data columns, matching the 2 that each account below is built with.
    fAlignment.DataDefinition().Add(2, true);
    for (const char* name : {"S0", "S1"})
      fAlignment.Account().Segment().Add(std::make_unique<TSegment>(QString::fromLatin1(name)));

    // Ten territories over 10 of every 12 counties, the ninth locked, the
    // tenth hidden; districts and regions over them.
    for (int t = 0; t < 10; ++t)
      fTerritories.push_back(fCenter.AddTerritory());
    // Counties with i % 12 of 10 or 11 stay without a territory, 16 of the 100. Territories 0 to 3
    // get nine counties each and 4 to 9 get eight, 84 in all.
    std::vector<TTerritoryZips> sets(10);
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
      if (i % 12 < 10)
        sets[std::size_t(i % 12)].TryAdd(fAlignment.Zipcode().Zipcode(i));
    for (int t = 0; t < 10; ++t)
      fCenter.AssignZips(fTerritories[std::size_t(t)], sets[std::size_t(t)]);
    // Territories 8 and 9 keep their counties but are not eligible for gestures. The tests refer
    // to the locked one by its index 8.
    fCenter.ChangeLock(fTerritories[8], true);
    fCenter.ChangeVisible(fTerritories[9], false);
    // Gives the district of each territory, with -1 for none, so territory 7 stays outside the
    // hierarchy. District 0 holds territories 0, 1 and 8, district 1 holds 2, 3 and 9, district 2
    // holds 4 and 5, and district 3 holds 6.
    const int districtOf[] = {0, 0, 1, 1, 2, 2, 3, -1, 0, 1};
    for (int d = 0; d < 4; ++d)
      fDistricts.push_back(fCenter.DistrictAdd());
    for (int t = 0; t < 10; ++t)
      if (districtOf[t] >= 0)
        fCenter.DistrictAssignTerritory(fTerritories[std::size_t(t)], fDistricts[std::size_t(districtOf[t])]);
    fCenter.ChangeDistrictLock(fDistricts[3], true);
    for (int r = 0; r < 2; ++r)
      fRegions.push_back(fCenter.RegionAdd());
    // Districts 0 and 1 go to region 0, districts 2 and 3 to region 1.
    for (int d = 0; d < 4; ++d)
      fCenter.RegionAssignDistrict(fDistricts[std::size_t(d)], fRegions[std::size_t(d / 2)]);

    // Accounts near their host county's location in two segments; every
    // seventh belongs to the locked territory whatever its host.
    TRandomSource random(11);
    // Of the 240 accounts, the 80 with k % 3 == 0 are in S1 and the others in S0. The 35 with k %
    // 7 == 0 go to territory 8 even when their host county belongs to another territory or to
    // none.
    for (int k = 0; k < 240; ++k) {
      TZipcode* host = fAlignment.Zipcode().Zipcode(std::int32_t(random.NextInt(100)));
      auto account = std::make_unique<TAccount>(QString("A%1").arg(k, 3, 10, QChar('0')), 2, 0);
      account->SetSegment(k % 3 == 0 ? "S1" : "S0");
      // Moves the account by up to 0.03 from the county's location on each axis, so a circle can
      // take the county and miss its account, or the reverse.
      account->SetLatitude(host->Location().Latitude() + 0.06 * (random.NextDouble() - 0.5));
      account->SetLongitude(host->Location().Longitude() + 0.06 * (random.NextDouble() - 0.5));
      // The alignment takes ownership here; the raw pointer is what the host and territory links
      // are made with.
      TAccount* raw = fAlignment.Account().Add(std::move(account));
      raw->SetHostZip(host);
      // Null when the host county has no territory. The account then stays unassigned, which still
      // counts as eligible.
      TTerritory* owner = k % 7 == 0 ? fTerritories[8] : host->Territory();
      if (owner)
        fCenter.AssignAccount(raw, owner);
    }

    // The box around all county shapes fills the 1200 by 800 view, so random pixels fall on or
    // near the state.
    TGeoBox box;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      box.Add(z->Shape()->Box());
    fZoom.SetZoom(kWidth, kHeight, box);
    // Entries go by segment index: 0 is the list's unnamed segment, 1 is S0 and 2 is S1. The
    // accounts of S1 are therefore hidden from the account gestures.
    fSelection.SetVisibleSegments(std::vector<bool>{true, true, false});
  }

  // The command centre is emptied first. Each territory then gives up its accounts and zip codes
  // while all of these objects still exist, ahead of the destruction of the members.
  void TearDown() override
  {
    fCenter.Clear();
    for (TTerritory* t : fAlignment.Territory().List()) {
      t->UnassignAccounts(t->Accounts());
      t->UnassignZips(t->Zipcodes(), false);
    }
  }

  // Turns a whole pixel into stored coordinates through the same zoom that the selection uses, so
  // the expected circle and the lasso loops start from the same points as the gesture.
  TGeoPoint Degrees(const QPoint& p) const { return TGeoPoint(fZoom.CalcLongitude(p.x()), fZoom.CalcLatitude(p.y())); }
  QPoint RandomPixel(TRandomSource& random) const
  {
    return QPoint(int(random.NextInt(kWidth)), int(random.NextInt(kHeight)));
  }
  // A null territory, meaning an unassigned zip code or account, is eligible; a locked or hidden
  // one is not.
  static bool EligibleTerritory(const TTerritory* t) { return !t || (!t->Locked() && t->Visible()); }
  // Goes by the account's own territory, not by that of its host county. The at() call throws for
  // a segment index without an entry, so the visible list must cover all three segments.
  bool EligibleAccount(const TAccount* a) const
  {
    return EligibleTerritory(a->Territory()) && fSelection.VisibleSegments().at(std::size_t(a->SegmentIndex()));
  }
  // Keeps the list's index order, which the lasso test relies on to match the peer's answers to
  // accounts.
  std::vector<TAccount*> AllAccounts() const
  {
    std::vector<TAccount*> out;
    for (std::int32_t i = 0; i < fAlignment.Account().Count(); ++i)
      out.push_back(fAlignment.Account().GetAccount(i));
    return out;
  }
  // Takes a snapshot of the current selection: the rings of the selected zip codes and the rings
  // of the highlight. Later gestures can then change the selection before the peer compares the
  // two. Point zip codes have no outline to add and are left out.
  QJsonObject HighlightCase() const
  {
    QJsonArray zips;
    for (const TZipcode* z : fSelection.SelectedZips())
      if (!z->IsPoint())
        zips.append(ShapeRings(z->Shape()));
    return QJsonObject{{"zips", zips}, {"rings", ShapeRings(&fSelection.SelectedShape())}};
  }
  // Runs a peer over the cases; its answer, one entry per case.
  QJsonArray RunPeer(const QString& script, const QJsonArray& cases, bool withCounties)
  {
    const QString in = gDir->filePath("cases.json"), out = gDir->filePath("answer.json");
    QFile f(in);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    // Closing writes out the buffered data before the peer process opens the file.
    f.close();
    // The union script is given a command and the county file first and reads cases and answer
    // from argv[3] and argv[4]; the lasso script reads them from argv[1] and argv[2].
    const QStringList args = withCounties ? QStringList{"check", gDir->filePath("nc.geojson"), in, out}
                                          : QStringList{in, out};
    const TPeerResult r = RunPeerPython(script, args);
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    QFile o(out);
    // An answer file that cannot be opened gives an empty array, which the callers' size
    // assertions report as a failure.
    if (!o.open(QIODevice::ReadOnly))
      return {};
    return QJsonDocument::fromJson(o.readAll()).array();
  }
  // The symmetric difference may be at most 1e-9 of the union's area, so an area of 1000 allows
  // 0.000001. For an empty selection the bound is zero, and the highlight must have no area at
  // all.
  void ExpectHighlights(const QJsonArray& cases)
  {
    const QJsonArray answer = RunPeer(kHighlightPeer, cases, true);
    ASSERT_EQ(answer.size(), cases.size());
    for (qsizetype i = 0; i < answer.size(); ++i) {
      const QJsonObject item = answer[i].toObject();
      EXPECT_LE(item["sym"].toDouble(), 1e-9 * item["area"].toDouble()) << "case " << i;
    }
  }

  // fCenter and fSelection hold pointers to fAlignment, and fSelection also to fZoom, so those two
  // are declared ahead of their users. Members are then built in that order and destroyed in
  // reverse.
  TSalesForceAlignment fAlignment;
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TMapZoom fZoom;
  TMapSelection fSelection{&fZoom, &fAlignment};
  TMouseData fMouse;
  // Pointers to objects that the command centre created, kept in order of creation so that tests
  // can pick them by index.
  std::vector<TTerritory*> fTerritories;
  std::vector<TDistrict*> fDistricts;
  std::vector<TRegion*> fRegions;
};

// Works out each circle's expected result by testing every county and account directly, then
// compares the IDs with what the selection finds. The fixed seed repeats the same 80 circles on
// each run.
TEST_F(SelectionCounties, RandomCirclesEqualAScanOfEverything)
{
  TRandomSource random(5);
  int zipsSeen = 0, overridesSeen = 0;
  for (int k = 0; k < 80; ++k) {
    const QPoint centre = RandomPixel(random);
    const double angle = 2 * M_PI * random.NextDouble(), radius = 5 + 300 * random.NextDouble();
    const QPoint rim = centre + QPoint(int(radius * std::cos(angle)), int(radius * std::sin(angle)));
    SetGesture(fMouse, {centre, rim});
    const TGeoPoint p0 = Degrees(centre), p1 = Degrees(rim);
    // The radius is measured between the two turned pixels, not taken from the random value,
    // because int() has already cut the rim to whole pixels.
    const double r2 = p0.Distance2(p1), r = std::sqrt(r2);
    // A point at exactly the radius counts, except due east of the centre. With the centre at (0,
    // 0) and r = 5, (0, 5) is in but (5, 0) is out, since 5 < 5 fails.
    const auto inCircle = [&](double lon, double lat) {
      return TGeoPoint(lon, lat).Distance2(p0) <= r2 && lon - p0.Longitude() < r;
    };
    // zipAccounts come with their county, whatever their own territory or segment; accounts are
    // tested one by one at their own location and eligibility. The two sets may differ in both
    // directions.
    std::set<std::string> zips, zipAccounts, accounts;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      if (EligibleTerritory(z->Territory()) && inCircle(z->Location().Longitude(), z->Location().Latitude())) {
        zips.insert(z->ID().toStdString());
        for (const TZipAccounts::TEntry& e : z->Accounts().Entries())
          zipAccounts.insert(e.fID.toStdString());
      }
    for (const TAccount* a : AllAccounts())
      if (EligibleAccount(a) && inCircle(a->Longitude(), a->Latitude()))
        accounts.insert(a->ID().toStdString());
    SCOPED_TRACE("circle " + std::to_string(k));

    // No scope has been filled in this test, so the filter must make no difference: an empty scope
    // does not limit a gesture.
    for (const bool filter : {false, true}) {
      fSelection.CircleSelectedZips(fMouse, filter, true, false);
      EXPECT_EQ(IdsOf(fSelection.SelectedZips()), zips);
      EXPECT_EQ(IdsOf(fSelection.SelectedAccounts()), zipAccounts);
      // The ID sets hide repeats, so equal sizes show that no account was taken twice.
      EXPECT_EQ(fSelection.SelectedAccounts().size(), zipAccounts.size());
      fSelection.CircleSelectedAccounts(fMouse, filter);
      EXPECT_EQ(IdsOf(fSelection.SelectedAccounts()), accounts);
    }
    zipsSeen += int(zips.size());
    for (const std::string& id : zipAccounts)
      if (fAlignment.Account().Find(QString::fromStdString(id))->Territory() == fTerritories[8] &&
          !accounts.count(id)) {
        // Finds the host county through the counties' own account lists. Only an account of
        // territory 8 that sits in a county of another territory, or of none, is counted.
        TZipcode* host = nullptr;
        for (const auto& z : fAlignment.Zipcode().ZipcodeList())
          if (z->Accounts().Contains(QString::fromStdString(id)))
            host = z.get();
        if (host && host->Territory() != fTerritories[8])
          ++overridesSeen;
      }
  }
  // Keeps the comparisons from passing merely because the circles were empty.
  EXPECT_GT(zipsSeen, 200);
  // Accounts of the locked territory in open counties: taken with their
  // county, never by the account circle.
  EXPECT_GT(overridesSeen, 0);
}

TEST_F(SelectionCounties, RandomLassosAgreeWithShapely)
{
  // The gesture is what the mouse draws. The loops are simple polygons describing the same outline
  // for the peer, which takes a point as inside when an odd number of them contain it.
  struct TCase {
    std::vector<QPoint> gesture;
    std::vector<std::vector<QPoint>> loops;
  };
  std::vector<TCase> cases;
  TRandomSource random(9);
  for (int k = 0; k < 40; ++k) {
    // A star polygon: vertices at rising angles round a centre.
    const QPoint centre(200 + int(random.NextInt(kWidth - 400)), 150 + int(random.NextInt(kHeight - 300)));
    // Between 5 and 24 vertices.
    const int n = 5 + int(random.NextInt(20));
    std::vector<QPoint> star;
    for (int i = 0; i < n; ++i) {
      // The random part stays below one step, so the angles keep rising and the outline does not
      // fold back. With n = 5 a step is 72 degrees: vertex 0 lies between 0 and 57.6 degrees,
      // vertex 1 between 72 and 129.6.
      const double angle = 2 * M_PI * (i + 0.8 * random.NextDouble()) / n, radius = 80 + 200 * random.NextDouble();
      star.push_back(centre + QPoint(int(radius * std::cos(angle)), int(radius * std::sin(angle))));
    }
    cases.push_back({star, {star}});
  }
  // Wavy rings of many points, as a hand draws them.
  for (int k = 0; k < 2; ++k) {
    const QPoint centre(kWidth / 2 + 150 * (2 * k - 1), kHeight / 2);
    std::vector<QPoint> ring;
    for (int i = 0; i < 400; ++i) {
      // The radius swings between 270 and 330 pixels, with 7 waves for the first ring and 11 for
      // the second. Neighbouring points are about 5 pixels apart.
      const double angle = 2 * M_PI * i / 400, radius = 300 * (1 + 0.1 * std::sin((7 + 4 * k) * angle));
      ring.push_back(centre + QPoint(int(radius * std::cos(angle)), int(radius * std::sin(angle))));
    }
    cases.push_back({ring, {ring}});
  }
  // A figure-eight (a bow tie crossing itself at the centre) and a pentagon
  // wound twice.
  const QPoint c(kWidth / 2, kHeight / 2);
  const QPoint a(c.x() - 300, c.y() - 200), b(c.x() - 300, c.y() + 200), d(c.x() + 300, c.y() - 200),
      e(c.x() + 300, c.y() + 200);
  // The stroke goes down the left side, across the centre to the upper right, down the right side
  // and back across the centre. Its two triangles meet at c, so each can be given to the peer as a
  // simple polygon.
  cases.push_back({{a, b, d, e}, {{a, b, c}, {d, e, c}}});
  std::vector<QPoint> pentagon, twice;
  for (int i = 0; i < 5; ++i)
    pentagon.push_back(c + QPoint(int(350 * std::cos(2 * M_PI * i / 5)), int(350 * std::sin(2 * M_PI * i / 5))));
  // Each point inside the pentagon is enclosed twice, an even number, so both the peer's count and
  // the lasso must leave it out.
  twice = pentagon;
  twice.insert(twice.end(), pentagon.begin(), pentagon.end());
  cases.push_back({twice, {pentagon, pentagon}});

  const auto& zips = fAlignment.Zipcode().ZipcodeList();
  const std::vector<TAccount*> accounts = AllAccounts();
  QJsonArray peerCases;
  std::vector<std::pair<std::set<std::string>, std::set<std::string>>> chosen;
  for (const TCase& lasso : cases) {
    QJsonArray loops, points;
    for (const auto& loop : lasso.loops) {
      QJsonArray pts;
      for (const QPoint& p : loop)
        pts.append(Point(Degrees(p).Longitude(), Degrees(p).Latitude()));
      loops.append(pts);
    }
    // Counties come first and accounts after them. The checks below read the answers in this
    // order, with account i at zips.size() + i.
    for (const auto& z : zips)
      points.append(Point(z->Location().Longitude(), z->Location().Latitude()));
    for (const TAccount* acc : accounts)
      points.append(Point(acc->Longitude(), acc->Latitude()));
    peerCases.append(QJsonArray{loops, points});
    SetGesture(fMouse, lasso.gesture);
    fSelection.PolygonSelectedZips(fMouse, false, false, false);
    // Copied at once, because the next lasso replaces the selection while the peer answers only
    // after all the lassos are drawn.
    std::set<std::string> z = IdsOf(fSelection.SelectedZips());
    fSelection.PolygonSelectedAccounts(fMouse, false);
    chosen.emplace_back(z, IdsOf(fSelection.SelectedAccounts()));
  }
  QJsonArray input;
  for (const auto& pc : peerCases)
    input.append(QJsonObject{{"loops", pc.toArray()[0]}, {"points", pc.toArray()[1]}});
  const QJsonArray answer = RunPeer(kLassoPeer, input, false);
  ASSERT_EQ(answer.size(), qsizetype(cases.size()));
  int inside = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("lasso " + std::to_string(k));
    const QJsonArray res = answer[qsizetype(k)].toArray();
    ASSERT_EQ(res.size(), qsizetype(zips.size() + accounts.size()));
    for (std::size_t i = 0; i < zips.size(); ++i) {
      // A verdict of 2 means the point is so close to the outline that rounding decides the side,
      // so it is not compared.
      const int verdict = res[qsizetype(i)].toInt();
      if (verdict == 2)
        continue;
      // The peer knows only geometry, so locked and hidden territories are ruled out here.
      const bool expected = verdict == 1 && EligibleTerritory(zips[i]->Territory());
      EXPECT_EQ(chosen[k].first.count(zips[i]->ID().toStdString()) == 1, expected) << zips[i]->ID().toStdString();
      inside += expected;
    }
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      const int verdict = res[qsizetype(zips.size() + i)].toInt();
      if (verdict == 2)
        continue;
      const bool expected = verdict == 1 && EligibleAccount(accounts[i]);
      EXPECT_EQ(chosen[k].second.count(accounts[i]->ID().toStdString()) == 1, expected) << accounts[i]->ID().toStdString();
    }
  }
  EXPECT_GT(inside, 100);
  // The twice-wound outline takes nothing; the figure-eight both loops.
  EXPECT_TRUE(chosen.back().first.empty());
  // Relies on the order of the cases: the twice-wound pentagon was added last and the figure-eight
  // just before it.
  EXPECT_FALSE(chosen[chosen.size() - 2].first.empty());
}

TEST_F(SelectionCounties, GrowingAndShrinkingGesturesKeepTheHighlightTheUnionOfTheSelection)
{
  QJsonArray cases;
  TRandomSource random(3);
  // Checks one step against the one before it. NewUnselectedZips must hold exactly the zip codes
  // that dropped out, without repeats, while NewSelectedZips must hold the whole current selection
  // and not just the additions. The highlight is saved for the peer before the next step changes
  // it.
  const auto step = [&](std::set<std::string>& previous) {
    const std::set<std::string> now = IdsOf(fSelection.SelectedZips());
    std::set<std::string> left;
    for (const std::string& id : previous)
      if (!now.count(id))
        left.insert(id);
    EXPECT_EQ(IdsOf(fSelection.NewUnselectedZips()), left);
    EXPECT_EQ(fSelection.NewUnselectedZips().size(), left.size());
    EXPECT_EQ(IdsOf(fSelection.NewSelectedZips()), now);
    cases.append(HighlightCase());
    previous = now;
  };
  // Carried over from one circle series to the next without a reset, so the jump to a new centre
  // is checked as a step too.
  std::set<std::string> previous;
  for (int k = 0; k < 3; ++k) {
    const QPoint centre(300 + int(random.NextInt(kWidth - 600)), 200 + int(random.NextInt(kHeight - 400)));
    std::vector<std::set<std::string>> history;
    // The radii read the same in both directions, so steps i and 8 - i draw the same circle and
    // must select the same counties. Step 4 is the largest.
    const int radii[] = {20, 70, 140, 220, 300, 220, 140, 70, 20};
    for (int r : radii) {
      SetGesture(fMouse, {centre, centre + QPoint(r, r / 3)});
      fSelection.CircleSelectedZips(fMouse, false, false, false);
      step(previous);
      history.push_back(previous);
    }
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(history[i], history[8 - i]) << "circle " << k << " step " << i;
    EXPECT_GT(history[4].size(), history[0].size());
  }
  // A lasso growing point by point along a spiral, then closing in.
  std::vector<QPoint> spiral;
  const QPoint c(kWidth / 2, kHeight / 2);
  for (int i = 0; i < 40; ++i) {
    // The radius grows from 10 at the first point to 300 at i = 29, stays at 300 for i = 30 and
    // falls to 75 at i = 39, over almost three turns. The outline crosses itself on the way.
    const double angle = 0.45 * i, radius = i < 30 ? 10 + 10 * i : 300 - 25 * (i - 30);
    spiral.push_back(c + QPoint(int(radius * std::cos(angle)), int(radius * std::sin(angle))));
    // Each round draws the whole spiral so far as a new gesture, as a pointer move would.
    SetGesture(fMouse, spiral);
    fSelection.PolygonSelectedZips(fMouse, false, true, false);
    if (spiral.size() > 2)
      step(previous);
    else
      previous.clear();  // a short gesture empties the selection
  }
  ExpectHighlights(cases);
}

// Covers the locked and the hidden territory as well: picking one object directly does not apply
// the eligibility rules of the gestures.
TEST_F(SelectionCounties, SingleTerritoryHighlightIsTheUnionOfItsCounties)
{
  QJsonArray cases;
  for (TTerritory* t : fTerritories) {
    fSelection.SelectSingleTerritory(t);
    EXPECT_EQ(IdsOf(fSelection.SelectedZips()), IdsOf(t->Zipcodes()));
    EXPECT_EQ(IdsOf(fSelection.SelectedAccounts()), IdsOf(t->Accounts()));
    cases.append(HighlightCase());
  }
  for (TDistrict* d : fDistricts) {
    fSelection.SelectSingleDistrict(d);
    // District 1 contains the hidden territory 9, which must be counted too.
    EXPECT_EQ(fSelection.SelectedTerritories().Count(), std::int32_t(d->Territory().size()));
    cases.append(HighlightCase());
  }
  fSelection.SelectSingleRegion(fRegions[0]);
  // Districts 0 and 1 bring territories 0, 1 and 8, and 2, 3 and 9.
  EXPECT_EQ(fSelection.SelectedTerritories().Count(), 6);
  cases.append(HighlightCase());
  ExpectHighlights(cases);
}

} // namespace
