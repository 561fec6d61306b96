// Proposals of who staffs which territory on the grid alignment (unit-degree
// cells, cell (r, c) spanning longitudes -80 + c .. -79 + c and stored
// latitudes 35 + r .. 36 + r), and their application as undo steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "geometry/Projection.h"
#include "optimizer/AssignPersonnel.h"
#include "support/JsonHelpers.h"
#include "tests/commands/AlignmentFixture.h"
#include "tests/commands/AlignmentJson.h"

namespace {

// Checks which representatives are released from their territories, which are proposed for vacant
// ones, and how both lists are applied. The fixture tests place persons by longitude and latitude
// and configure the one fAssign, whose settings carry over from one calculation to the next. The
// calculations fill lists and leave the alignment as it is; Proposed and Displaced turn the
// results into sets, and DoReassignments applies them through fCenter, where they can be undone.
// The last test needs no alignment and covers how the settings are written to and read from JSON.
class AssignPersonnelTest : public TAlignmentFixture {
protected:
  // Longitude comes before latitude here, the reverse of StoredMiles. The coordinates are set
  // after the home zip code, so the given position is the one that counts. The territory is set
  // directly and not through fCenter, so the set-up leaves no undo step behind.
  TSalesRep* Rep(const QString& id, double lon, double lat, double rating = 0, TZipcode* home = nullptr,
                 TTerritory* territory = nullptr)
  {
    TSalesRep* r = AddRep(id);
    r->SetIsRep(true);
    if (home)
      r->SetHostZip(home);
    r->SetLongitude(lon);
    r->SetLatitude(lat);
    r->SetPerformanceRating(rating);
    if (territory)
      r->SetTerritory(territory);
    return r;
  }

  // A vacant 2 x 2 block with its corner cell at (0, c).
  TTerritory* Block(const QString& id, int c)
  {
    // The block spans longitudes -80 + c to -78 + c and latitudes 35 to 37, with its middle at
    // (-79 + c, 36); for c = 2 that is longitude -77.
    return AddTerritory(id, {{0, c}, {0, c + 1}, {1, c}, {1, c + 1}});
  }

  using TPairs = std::set<std::pair<TSalesRep*, TTerritory*>>;
  // As a set, the result can be compared without fixing the order in which the proposals are made.
  static TPairs Proposed(const TAssignPersonnel& a)
  {
    const auto& v = a.Assignments();
    return {v.begin(), v.end()};
  }
  static std::set<TSalesRep*> Displaced(const TAssignPersonnel& a)
  {
    // The two iterators come from separate calls, so DisplacedReps has to return a reference to
    // one list and not a copy.
    return {a.DisplacedReps().begin(), a.DisplacedReps().end()};
  }

  TAssignPersonnel fAssign;
};

}  // namespace

TEST_F(AssignPersonnelTest, UnassignCriteria)
{
  // Each of the six is one cell between longitudes -80 and -79, stacked northwards, so anyone east
  // of -79 is outside.
  std::vector<TTerritory*> t;
  for (int r = 0; r < 6; ++r)
    t.push_back(AddTerritory(QString("T%1").arg(r), {{r, 0}}));
  TTerritory* t6 = AddTerritory("T6", {{0, 3}});
  // Lives at home in its territory; far outside; outside but 0.05 degrees
  // (about 3 miles) from its edge; rated 2.9; rated exactly 3; without a
  // home far away, rated 2.9; far outside and rated 1.
  TSalesRep* in = Rep("in", -79.5, 35.5, 5, Cell(0, 0), t[0]);
  // 4.5 degrees east of the edge at -79. The rating of 5 means that distance alone must release
  // this person.
  TSalesRep* out = Rep("out", -74.5, 36.5, 5, Cell(1, 5), t[1]);
  TSalesRep* near = Rep("near", -78.95, 37.5, 5, Cell(2, 1), t[2]);
  TSalesRep* low = Rep("low", -79.5, 38.5, 2.9, Cell(3, 0), t[3]);
  TSalesRep* equal = Rep("equal", -79.5, 39.5, 3, Cell(4, 0), t[4]);
  // Four degrees east of the territory, yet expected under neither of the two outside criteria:
  // without a home zip code a person does not count as living outside. The rating of 2.9 still
  // counts.
  TSalesRep* homeless = Rep("homeless", -75, 40.5, 2.9, nullptr, t[5]);
  TSalesRep* lowOut = Rep("lowOut", -74.5, 40.5, 1, Cell(5, 5), t6);
  // Rated 0 but in none of the expected lists, because there is no territory to be released from.
  TSalesRep* free = Rep("free", -76.5, 38.5, 0);
  TSalesRep* manager = AddRep("manager");  // no representative role
  manager->SetIsRep(false);
  // Being outside is not enough for a release: the distance to the edge must exceed the limit too.
  // These checks make sure that near and out fall on either side of it.
  ASSERT_FALSE(near->LivesInTerritory());
  ASSERT_LT(near->ToEdgeOfGeography(), 30);
  ASSERT_GT(out->ToEdgeOfGeography(), 30);
  struct TCase {
    TUnassignCriteria criteria;
    std::vector<TSalesRep*> expected;
  };
  const std::vector<TCase> cases = {
      {ucAll, {in, out, near, low, equal, homeless, lowOut}},
      {ucOutsideTerritory, {out, lowOut}},
      {ucLowPerformance, {low, homeless, lowOut}},
      {ucLowPerformanceOutsideTerritory, {lowOut}},
  };
  // The rating limit is strict: 2.9 is released and 3 stays.
  fAssign.SetPerformanceRating(3);
  fAssign.SetDistanceToEdge(30);
  for (const TCase& c : cases) {
    fAssign.SetUnassignCriteria(c.criteria);
    fAssign.CalculateUnassignments(fAlignment);
    // Compared as vectors, so the persons must also come in the order in which they were added
    // above.
    EXPECT_EQ(fAssign.Unassignments(), c.expected) << UnassignCriteriaName(c.criteria).toStdString();
    EXPECT_EQ(fAssign.UnassignedCount(), std::int32_t(c.expected.size()));
    EXPECT_EQ(fAssign.AssignedReps(), fAlignment.Rep().List());
  }
  EXPECT_EQ(free->Territory(), nullptr);
  EXPECT_EQ(in->Territory(), t[0]);  // nothing changed
}

TEST_F(AssignPersonnelTest, ResidentsFirst)
{
  struct TCase {
    const char* what;
    TTiebreakCriteria tiebreak;
    double ratingA, ratingB;
    bool neighbour;  // a vacant block beside, within reach of b only
    bool aWins;
  };
  // The middle of V is at (-79, 36): a is 0.1 degrees from it on each axis and b 0.8, so a wins
  // unless the ratings decide. In the third case b's 4 beats a's 3 despite the distance; in the
  // fourth, 4 against 4 is a tie and the position decides again.
  const std::vector<TCase> cases = {
      {"edge: both inside, the nearer the centre wins; the other takes the next", tcEdge, 0, 0, true, true},
      {"centre", tcCenter, 0, 0, false, true},
      {"performance first", tcPerformanceCenter, 3, 4, false, false},
      {"performance, then the edge", tcPerformanceEdge, 4, 4, false, true},
  };
  for (const TCase& c : cases) {
    TTerritory* v = Block("V", 0);
    TTerritory* w = c.neighbour ? Block("W", 2) : nullptr;
    // a near the centre of V, b inside V 0.2 degrees from W.
    TSalesRep* a = Rep("a", -79.1, 36.1, c.ratingA);
    TSalesRep* b = Rep("b", -78.2, 35.2, c.ratingB);
    fAssign.SetTiebreakCriteria(c.tiebreak);
    fAssign.SetLiveInTerritoryPriority(true);
    fAssign.SetCloseByCriteria(cbEdge);
    fAssign.SetDistanceToEdge(30);
    fAssign.CalculateAssignments(fAlignment);
    TSalesRep* winner = c.aWins ? a : b;
    TSalesRep* loser = c.aWins ? b : a;
    TPairs expected{{winner, v}};
    if (w)
      expected.insert({loser, w});
    EXPECT_EQ(Proposed(fAssign), expected) << c.what;
    // Displaced means left without a proposal: the loser counts although it held no territory
    // before.
    EXPECT_EQ(Displaced(fAssign), w ? std::set<TSalesRep*>{} : std::set<TSalesRep*>{loser}) << c.what;
    // b lives in V, so its proposal for W is the one that places a person outside the home
    // territory.
    EXPECT_EQ(fAssign.GetLiveOutsideTerritory(), w ? 1 : 0) << c.what;
    // The next case builds its blocks on the same cells, so these are given back before the
    // territories are cleared. w is null in the cases without a neighbour.
    for (TTerritory* t : {v, w})
      if (t)
        t->UnassignZips(t->Zipcodes(), false);
    fAlignment.Rep().Clear();
    fAlignment.Territory().Clear();
  }
}

TEST_F(AssignPersonnelTest, EdgeDistanceDecides)
{
  TTerritory* v = Block("V", 0);
  TSalesRep* r = Rep("r", -77.5, 36, 0);
  // Measured on the territory itself, so that both limits below can be set in proportion to it.
  const double edge = v->EdgeToPoint(r->Longitude(), r->Latitude());
  // Also rules out 0 and the -1 of a territory without polygons, with which the scaled limits
  // would prove nothing.
  ASSERT_GT(edge, 10);
  fAssign.SetLiveInTerritoryPriority(false);
  fAssign.SetCloseByCriteria(cbEdge);
  // 25 against a limit of 30 is in reach, 31 is not.
  fAssign.SetDistanceToEdge(edge * 30 / 25);
  fAssign.CalculateAssignments(fAlignment);
  EXPECT_EQ(Proposed(fAssign), (TPairs{{r, v}}));
  // The limit is now about 0.97 of the distance, just short of it. The proposal of the first run
  // must be gone as well.
  fAssign.SetDistanceToEdge(edge * 30 / 31);
  fAssign.CalculateAssignments(fAlignment);
  EXPECT_EQ(fAssign.AssignedCount(), 0);
  EXPECT_EQ(Displaced(fAssign), std::set<TSalesRep*>{r});
}

TEST_F(AssignPersonnelTest, UniqueMatchWithoutTheSolver)
{
  TTerritory* v = Block("V", 0);
  TTerritory* far = Block("F", 4);
  // 0.1 degrees from the edge of V at -78 but 1.9 from that of F at -76, so under the default edge
  // limit of 30 only V is a candidate and there is nothing to optimise.
  TSalesRep* r = Rep("r", -77.9, 36, 0);
  // Arbitrary marks: they would be overwritten if the pair were numbered for the solver.
  r->SetTag(77);
  v->SetTag(55);
  fAssign.SetLiveInTerritoryPriority(false);
  fAssign.CalculateAssignments(fAlignment);
  EXPECT_EQ(Proposed(fAssign), (TPairs{{r, v}}));
  EXPECT_EQ(r->Tag(), 77);  // never numbered for a solver
  EXPECT_EQ(v->Tag(), 55);
  EXPECT_EQ(far->Rep(), nullptr);
}

TEST_F(AssignPersonnelTest, CentreCandidatesWithTheEdgeTiebreakPreferTheNearerCentre)
{
  TTerritory* v = Block("V", 0);
  // The farther one comes first in the personnel list.
  TSalesRep* first = Rep("first", -75.5, 36, 0);
  // 2.5 degrees from the middle of V against 3.5 for first. The limit of 1000 admits both, so the
  // tiebreak has to choose, not the list order.
  TSalesRep* nearer = Rep("nearer", -76.5, 36, 0);
  fAssign.SetLiveInTerritoryPriority(false);
  fAssign.SetCloseByCriteria(cbCenter);
  fAssign.SetDistanceToCenter(1000);
  fAssign.SetTiebreakCriteria(tcEdge);
  fAssign.CalculateAssignments(fAlignment);
  EXPECT_EQ(Proposed(fAssign), (TPairs{{nearer, v}}));
  EXPECT_EQ(Displaced(fAssign), std::set<TSalesRep*>{first});
}

TEST_F(AssignPersonnelTest, TwoRepresentativesForTwoTerritoriesByLeastTotalDistance)
{
  TTerritory* v1 = AddTerritory("V1", {{0, 0}});  // centre -79.5
  TTerritory* v2 = AddTerritory("V2", {{0, 2}});  // centre -77.5
  // In list order a greedy choice would give v1 to r1 (0.8 against 1.2
  // degrees) and v2 to r2 (2.8): 4.0 in all, against 2.0 the other way.
  TSalesRep* r1 = Rep("r1", -78.7, 35.5, 0);
  // All positions share latitude 35.5, so longitude alone counts. r1 is 0.8 from v1 and 1.2 from
  // v2, r2 is 0.8 and 2.8: the crosswise pairing sums to 2.0, the straight one to 3.6.
  TSalesRep* r2 = Rep("r2", -80.3, 35.5, 0);
  fAssign.SetLiveInTerritoryPriority(false);
  fAssign.SetCloseByCriteria(cbCenter);
  fAssign.SetDistanceToCenter(1000);
  fAssign.SetTiebreakCriteria(tcCenter);
  fAssign.CalculateAssignments(fAlignment);
  EXPECT_EQ(Proposed(fAssign), (TPairs{{r1, v2}, {r2, v1}}));
  EXPECT_EQ(fAssign.DisplacedCount(), 0);
}

TEST_F(AssignPersonnelTest, PerformanceTiersServeTheBetterRatedFirst)
{
  TTerritory* v1 = AddTerritory("V1", {{0, 0}});  // centre -79.5
  TTerritory* v2 = AddTerritory("V2", {{0, 2}});  // centre -77.5
  TTerritory* v3 = AddTerritory("V3", {{0, 4}});  // centre -75.5
  TSalesRep* q = Rep("q", -77.45, 35.5, 4);  // nearest v2, but a lower tier
  TSalesRep* p = Rep("p", -79.4, 35.5, 4);
  TSalesRep* top = Rep("top", -77.8, 35.5, 5);
  TSalesRep* last = Rep("last", -77.5, 35.5, 1);  // nothing left for it
  fAssign.SetLiveInTerritoryPriority(false);
  fAssign.SetCloseByCriteria(cbCenter);
  fAssign.SetDistanceToCenter(1000);
  fAssign.SetTiebreakCriteria(tcPerformanceCenter);
  // The tier rated 5 goes first and top takes v2, although q is nearer to it (0.05 against 0.3).
  // Then p and q share v1 and v3: p to v1 and q to v3 sum to 0.1 + 1.95, the other way to 3.9 +
  // 2.05.
  fAssign.CalculateAssignments(fAlignment);
  EXPECT_EQ(Proposed(fAssign), (TPairs{{top, v2}, {p, v1}, {q, v3}}));
  EXPECT_EQ(Displaced(fAssign), std::set<TSalesRep*>{last});
}

TEST_F(AssignPersonnelTest, ATerritoryWithoutPolygonsIsReachedByItsCentreOnly)
{
  TTerritoryGrid points(0, 0);
  TTerritory* p = AddTerritoryOf("P", ZipSet({points.AddPoint("P1", -77, 40, 0), points.AddPoint("P2", -76.8, 40, 0)}));
  // -1 stands for no edge. Read as a distance it would pass every limit, which the cbEdge case
  // below would reveal.
  ASSERT_EQ(p->EdgeToPoint(-77, 40.1), -1);
  TSalesRep* r = Rep("r", -76.9, 40.1, 0);
  const double dc = StoredMiles(r->Latitude(), r->Longitude(), p->CenterLatitude(), p->CenterLongitude());
  ASSERT_LT(dc, 20);
  struct TCase {
    TCloseByCriteria closeBy;
    bool candidate;
  };
  fAssign.SetLiveInTerritoryPriority(false);
  fAssign.SetDistanceToEdge(30);
  fAssign.SetDistanceToCenter(50);
  fAssign.SetTiebreakCriteria(tcEdge);
  // The missing edge fails the edge condition, so a criterion that needs it rejects the territory,
  // while cbEdgeOrCenter can still accept it by the centre.
  for (const TCase& c : {TCase{cbEdge, false}, TCase{cbEdgeAndCenter, false}, TCase{cbEdgeOrCenter, true},
                         TCase{cbCenter, true}}) {
    fAssign.SetCloseByCriteria(c.closeBy);
    fAssign.CalculateAssignments(fAlignment);
    const TPairs expected = c.candidate ? TPairs{{r, p}} : TPairs{};
    EXPECT_EQ(Proposed(fAssign), expected) << CloseByCriteriaName(c.closeBy).toStdString();
  }
  // The point units come from the local grid, so the territory gives them up before that grid goes
  // out of scope.
  p->UnassignZips(p->Zipcodes(), false);
}

TEST_F(AssignPersonnelTest, TwoUndoStepsUnassignmentsFirst)
{
  TTerritory* home = AddTerritory("H", {{5, 5}});
  TTerritory* v = Block("V", 0);
  TSalesRep* x = Rep("x", -74.5, 40.5, 0, nullptr, home);
  TSalesRep* y = Rep("y", -79.5, 35.5, 0);
  const QByteArray before = AlignmentJson(fAlignment);
  fAssign.SetUnassignCriteria(ucAll);
  fAssign.CalculateUnassignments(fAlignment);
  // x still holds H at this point, since the release is only proposed, and gets no new proposal.
  fAssign.CalculateAssignments(fAlignment);
  EXPECT_EQ(Proposed(fAssign), (TPairs{{y, v}}));
  // Releases and assignments are recorded as separate steps, releases first. The first undo
  // therefore takes back only y's assignment, and x returns to H with the second.
  fAssign.DoReassignments(fCenter);
  EXPECT_EQ(x->Territory(), nullptr);
  EXPECT_EQ(y->Territory(), v);
  fCenter.Undo();
  EXPECT_EQ(y->Territory(), nullptr);
  EXPECT_EQ(x->Territory(), nullptr);
  fCenter.Undo();
  EXPECT_EQ(x->Territory(), home);
  EXPECT_FALSE(fCenter.CanUndo());
  EXPECT_EQ(Split(AlignmentJson(fAlignment)).fRest, Split(before).fRest);
  // Applied again after a reset: nothing.
  fAssign.ResetTasks();
  EXPECT_EQ(fAssign.AssignedCount() + fAssign.UnassignedCount() + fAssign.DisplacedCount(), 0);
  // With empty lists no step may be recorded, not even an empty one.
  fAssign.DoReassignments(fCenter);
  EXPECT_FALSE(fCenter.CanUndo());
}

TEST_F(AssignPersonnelTest, AStaleProposalIsSkipped)
{
  TTerritory* home = AddTerritory("H", {{5, 5}});
  TTerritory* other = AddTerritory("O", {{5, 3}});
  TTerritory* v = Block("V", 0);
  TTerritory* w = Block("W", 3);
  TSalesRep* x = Rep("x", -74.5, 40.5, 0, nullptr, home);
  TSalesRep* y = Rep("y", -79.5, 35.5, 0);
  TSalesRep* z = Rep("z", -76.5, 35.5, 0);
  // Gets no proposal; it serves to occupy w after the proposals are made.
  TSalesRep* s = AddRep("s");
  fAssign.SetUnassignCriteria(ucAll);
  fAssign.CalculateUnassignments(fAlignment);
  fAssign.CalculateAssignments(fAlignment);
  ASSERT_EQ(Proposed(fAssign), (TPairs{{y, v}, {z, w}}));
  // Since the proposal: v was deleted, w got a person, x moved elsewhere.
  fCenter.DeleteTerritory(v);
  fCenter.ChangeRep(w, s);
  fCenter.ChangeRep(other, x);
  ASSERT_EQ(x->Territory(), other);
  // True already because of the three commands above, so the flag alone cannot show that no step
  // was added. The undo at the end does: it must take back the move of x.
  const bool undoable = fCenter.CanUndo();
  fAssign.DoReassignments(fCenter);
  EXPECT_EQ(x->Territory(), other);
  EXPECT_EQ(y->Territory(), nullptr);
  EXPECT_EQ(z->Territory(), nullptr);
  EXPECT_EQ(w->Rep(), s);
  EXPECT_EQ(fCenter.CanUndo(), undoable);
  fCenter.Undo();  // the last step is still the move of x
  EXPECT_EQ(x->Territory(), home);
}

TEST(AssignPersonnelSettings, ReadAndWrite)
{
  TAssignPersonnel a;
  TJsonWriter w(false);
  a.WriteProperties(w);
  // The text is compared whole, so the order of the members and the .0 on whole numbers belong to
  // the format.
  EXPECT_EQ(w.Text(), R"({"Distance To Center":100.0,"Unassign Criteria":"ucOutsideTerritory","Distance To Edge":30.0,)"
                      R"("Performance Rating":0.0,"Priority To Living In Territory":true,"Close By Criteria":"cbEdge",)"
                      R"("Tiebreak Criteria":"tcCenter"})");
  struct TCase {
    const char* what;
    const char* json;
    TUnassignCriteria unassign;
    TCloseByCriteria closeBy;
    TTiebreakCriteria tiebreak;
    double toCenter;
    bool live;
  };
  const std::vector<TCase> cases = {
      {"every member", R"({"Distance To Center":7,"Unassign Criteria":"ucAll","Priority To Living In Territory":true,)"
                       R"("Close By Criteria":"cbEdgeAndCenter","Tiebreak Criteria":"tcPerformanceEdge"})",
       ucAll, cbEdgeAndCenter, tcPerformanceEdge, 7, true},
      {"unknown names fall back", R"({"Unassign Criteria":"x","Close By Criteria":"y","Tiebreak Criteria":"z"})",
       ucOutsideTerritory, cbEdge, tcCenter, 50, false},
      {"wrong kinds and empty names leave the settings", R"({"Distance To Center":"7","Unassign Criteria":3,)"
                                                          R"("Close By Criteria":"","Tiebreak Criteria":null,)"
                                                          R"("Priority To Living In Territory":1})",
       ucLowPerformance, cbCenter, tcEdge, 50, false},
  };
  for (const TCase& c : cases) {
    TAssignPersonnel s;
    // These values differ from the defaults, so a setting left alone can be told from one that
    // fell back: an unknown name gives cbEdge, a null or a number leaves what was set here.
    s.SetUnassignCriteria(ucLowPerformance);
    s.SetCloseByCriteria(cbCenter);
    s.SetTiebreakCriteria(tcEdge);
    s.SetDistanceToCenter(50);
    const TJsonDocument doc = JsonParse(QByteArray(c.json));
    s.ReadProperties(doc);
    EXPECT_EQ(s.UnassignCriteria(), c.unassign) << c.what;
    EXPECT_EQ(s.CloseByCriteria(), c.closeBy) << c.what;
    EXPECT_EQ(s.TiebreakCriteria(), c.tiebreak) << c.what;
    EXPECT_EQ(s.DistanceToCenter(), c.toCenter) << c.what;
    // Unlike the other settings, this one does not keep its value: it is true in a new object, but
    // a missing member or the number 1 turns it off.
    EXPECT_EQ(s.LiveInTerritoryPriority(), c.live) << c.what;
  }
}
