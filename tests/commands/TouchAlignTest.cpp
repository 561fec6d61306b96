#include <QSet>
#include <QTemporaryDir>

#include "AlignmentFixture.h"
#include "TouchAlignFakes.h"
#include "commands/TouchAlignState.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/zoom/MapZoom.h"
#include "support/Preferences.h"

namespace {

// Cell (r, c) is the unit square west -80 + c, south 35 + r with its
// location at the centre. A radius of 0.6 takes the cell under the point,
// 1.1 its rook neighbours as well.
struct TouchAlign : TAlignmentFixture {
  TTouchAlignState fBrush;
  TFakeStrokeView fView{svTerritoryMap};
  TFakeKeys fKeys;

  TouchAlign()
  {
    // Replaces the key source, so a B key held on the machine running the test can't pause a
    // stroke.
    fCenter.SetKeyState(&fKeys);
    // Makes the stroke's own view also the one the command center finds as current. The erase test
    // puts a second view here to tell the two apart.
    fEvents.fView = &fView;
  }

  // Centre of a column: column 2 gives -77.5, and row 2 gives latitude 37.5.
  static double Lon(int c) { return -80 + c + 0.5; }
  static double Lat(int r) { return 35 + r + 0.5; }

  void Down(TTerritory* under, int r, int c, double radius, bool erase = false, bool forced = false,
            bool constrain = false, bool accounts = false)
  {
    fCenter.TouchAlignDown(fView, fBrush, under, erase, Lat(r), Lon(c), radius, forced, constrain, accounts);
  }
  void Move(int r, int c, double radius, bool constrain = false)
  {
    fCenter.TouchAlignMove(fView, fBrush, Lat(r), Lon(c), radius, constrain);
  }
  void Up() { fCenter.TouchAlignUp(fView, fBrush); }

  // A set, so the expectations don't depend on the order in which the brush picked the zip codes
  // up.
  QSet<QString> ZipsOf(const TTerritory* t) const
  {
    QSet<QString> s;
    for (TZipcode* z : t->Zipcodes())
      s.insert(z->ID());
    return s;
  }
  bool NoViewEvents() const
  {
    for (const QString& e : fEvents.fLog)
      if (e.startsWith("view:"))
        return false;
    return true;
  }
};

TEST_F(TouchAlign, PressOnUnassignedGroundMakesATerritoryThatTakesOnlyUnassignedZips)
{
  TTerritory* other = AddTerritory("Other", {{2, 3}});
  fEvents.fLog.clear();
  Down(nullptr, 2, 2, 1.1);
  TTerritory* made = fBrush.Territory();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, other);
  EXPECT_TRUE(fBrush.InProgress());
  EXPECT_TRUE(fBrush.OnlyUnassigned());
  // Of the five cells in reach, (2,3) is missing because Other holds it: a new territory started
  // on open ground takes nothing from others.
  EXPECT_EQ(ZipsOf(made), (QSet<QString>{"2,2", "1,2", "3,2", "2,1"}));
  EXPECT_EQ(Cell(2, 3)->Territory(), other);
  Move(2, 4, 0.6);
  EXPECT_EQ(Cell(2, 4)->Territory(), made);
  // A live stroke isn't counted as a step until the release.
  EXPECT_EQ(fCenter.Count(), 0);
  // One highlight for each brush step, showing the whole territory so far: four cells after the
  // press, five after the move.
  ASSERT_EQ(fView.fSelectedAreas.size(), 2u);
  EXPECT_LT(fView.fSelectedAreas[0], fView.fSelectedAreas[1]);
  EXPECT_DOUBLE_EQ(fView.fSelectedAreas[1], made->Shape()->Area());
  Up();
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_FALSE(fBrush.InProgress());
  EXPECT_EQ(fBrush.Territory(), nullptr);
  // Within a step the highlight comes before the state. The release clears the highlight before it
  // resets the state.
  EXPECT_EQ(fView.fLog, QStringList({"select", "state:1", "select", "state:1", "clear", "state:0"}));
  // The command center tells no other view during a territory stroke.
  EXPECT_TRUE(NoViewEvents());

  // Taken before the undo, which removes the territory from the list; from then on it is looked up
  // by ID and not through the old pointer.
  const QString id = made->ID();
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Territory().Find(id), nullptr);
  EXPECT_EQ(Cell(2, 2)->Territory(), nullptr);
  EXPECT_EQ(Cell(2, 3)->Territory(), other);
  fCenter.Redo();
  ASSERT_NE(fAlignment.Territory().Find(id), nullptr);
  EXPECT_EQ(ZipsOf(fAlignment.Territory().Find(id)).size(), 5);
}

TEST_F(TouchAlign, PaintingInsideATerritoryTakesFromOpenNeighboursOnly)
{
  TTerritory* t = AddTerritory("T", {{2, 2}});
  TTerritory* open = AddTerritory("Open", {{1, 2}});
  TTerritory* locked = AddTerritory("Locked", {{3, 2}});
  TTerritory* hidden = AddTerritory("Hidden", {{2, 1}});
  locked->SetLocked(true);
  hidden->SetVisible(false);
  Down(t, 2, 2, 1.1);
  EXPECT_EQ(fBrush.Territory(), t);
  EXPECT_FALSE(fBrush.OnlyUnassigned());
  // The brush reaches four neighbours: (1,2) comes from Open and (2,3) was unassigned, while (3,2)
  // is locked and (2,1) hidden.
  EXPECT_EQ(ZipsOf(t), (QSet<QString>{"2,2", "1,2", "2,3"}));
  EXPECT_EQ(ZipsOf(open).size(), 0);
  EXPECT_EQ(Cell(3, 2)->Territory(), locked);
  EXPECT_EQ(Cell(2, 1)->Territory(), hidden);
  Up();
  fCenter.Undo();
  EXPECT_EQ(Cell(1, 2)->Territory(), open);
  EXPECT_EQ(ZipsOf(t), (QSet<QString>{"2,2"}));
}

TEST_F(TouchAlign, ForceAddPaintsANewTerritoryOverOthers)
{
  TTerritory* t = AddTerritory("T", {{2, 2}, {2, 3}});
  TTerritory* u = AddTerritory("U", {{1, 2}});
  Down(t, 2, 2, 1.1, false, true);
  TTerritory* made = fBrush.Territory();
  ASSERT_NE(made, t);
  EXPECT_FALSE(fBrush.OnlyUnassigned());
  // Force-add starts a new territory although the press lies in T, and takes all five cells in
  // reach, three of them from T and U.
  EXPECT_EQ(ZipsOf(made), (QSet<QString>{"2,2", "2,3", "1,2", "3,2", "2,1"}));
  EXPECT_EQ(t->Zipcodes().Count(), 0);
  EXPECT_EQ(u->Zipcodes().Count(), 0);
  Up();
  const std::int32_t territories = fAlignment.Territory().Count();
  fCenter.Undo();
  // Only the new territory goes. T and U were emptied by the stroke but stayed in the list, so the
  // undo can fill them again.
  EXPECT_EQ(fAlignment.Territory().Count(), territories - 1);
  EXPECT_EQ(ZipsOf(t), (QSet<QString>{"2,2", "2,3"}));
  EXPECT_EQ(ZipsOf(u), (QSet<QString>{"1,2"}));
}

TEST_F(TouchAlign, ErasingHandsTheOutlineToTheCurrentView)
{
  TTerritory* t = AddTerritory("T", {{2, 2}, {2, 3}});
  TTerritory* locked = AddTerritory("Locked", {{1, 2}});
  locked->SetLocked(true);
  TFakeStrokeView current(svTerritoryMap);
  fEvents.fView = &current;
  // From (2,1) a radius of 1.1 reaches (2,2) but not (2,3), so T loses its two cells in two
  // separate steps.
  Down(nullptr, 2, 1, 1.1, true);
  EXPECT_TRUE(fBrush.Erase());
  EXPECT_EQ(fBrush.Territory(), nullptr);
  Move(2, 2, 1.1);
  EXPECT_EQ(t->Zipcodes().Count(), 0);
  EXPECT_EQ(Cell(1, 2)->Territory(), locked);
  // The first step found (2,2) of T, the second (2,3).
  EXPECT_EQ(current.fLog, QStringList({"unassigned", "unassigned"}));
  // Each area is that of a single cell: a step hands over only what it has just freed, not the sum
  // of the stroke.
  EXPECT_DOUBLE_EQ(current.fUnassignedAreas[0], Cell(2, 2)->Shape()->Area());
  EXPECT_DOUBLE_EQ(current.fUnassignedAreas[1], Cell(2, 3)->Shape()->Area());
  // The stroke's own view shows no growing highlight while erasing.
  EXPECT_EQ(fView.fLog, QStringList({"state:1", "state:1"}));
  Up();
  EXPECT_FALSE(fBrush.Erase());
  EXPECT_EQ(fView.fLog.back(), "state:0");
  fCenter.Undo();
  EXPECT_EQ(ZipsOf(t), (QSet<QString>{"2,2", "2,3"}));

  // An erase over nothing still leaves a step.
  const std::int32_t last = fCenter.LastAction();
  Down(nullptr, 5, 5, 0.6, true);
  Up();
  EXPECT_EQ(fCenter.LastAction(), last + 1);
  // The step isn't empty even so; it holds one task.
  EXPECT_EQ(fCenter.Action(last + 1)->Count(), 1);
}

TEST_F(TouchAlign, AnEraseBegunInATerritoryKeepsThatTerritorysZips)
{
  // The stroke's territory is the one pressed; what already lies there is
  // left alone, as for painting.
  TTerritory* t = AddTerritory("T", {{2, 2}});
  TTerritory* u = AddTerritory("U", {{2, 3}});
  Down(t, 2, 2, 1.1, true);
  EXPECT_EQ(ZipsOf(t), (QSet<QString>{"2,2"}));
  // U's cell at (2,3) is within the radius and is erased, unlike the pressed territory's own cell.
  EXPECT_EQ(u->Zipcodes().Count(), 0);
  Up();
}

TEST_F(TouchAlign, HoldingBPausesTheBrush)
{
  Down(nullptr, 0, 0, 0.6);
  TTerritory* made = fBrush.Territory();
  fKeys.fB = true;
  Move(0, 1, 0.6);
  Move(0, 2, 0.6);
  EXPECT_EQ(made->Zipcodes().Count(), 1);
  EXPECT_TRUE(fBrush.InProgress());
  fKeys.fB = false;
  Move(0, 3, 0.6);
  // Cells passed while B was down are not made up for later; painting goes on from where the brush
  // is, leaving a gap at columns 1 and 2.
  EXPECT_EQ(ZipsOf(made), (QSet<QString>{"0,0", "0,3"}));
  Up();
  EXPECT_EQ(fCenter.Count(), 1);
}

TEST_F(TouchAlign, ReleaseWithoutAPressDoesNothing)
{
  Up();
  // Not even the state is reset, since no stroke was under way; the same holds for the district
  // view below.
  EXPECT_TRUE(fView.fLog.isEmpty());
  EXPECT_EQ(fCenter.Count(), 0);
  TFakeStrokeView districts(svDistrictMap);
  fCenter.TouchAlignUp(districts, fBrush);
  EXPECT_TRUE(districts.fLog.isEmpty());
}

TEST_F(TouchAlign, AnOverloadRefusesAViewOfAnotherKind)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TFakeStrokeView districts(svDistrictMap);
  EXPECT_THROW(fCenter.TouchAlignDown(districts, fBrush, t, false, Lat(0), Lon(0), 0.6, false, false, false),
               std::logic_error);
  // Without the erase argument this call picks the overload that moves territories into districts,
  // which refuses a territory map.
  EXPECT_THROW(fCenter.TouchAlignDown(fView, fBrush, t, Lat(0), Lon(0), 0.6, false), std::logic_error);
  // The refusal comes before anything is opened, so neither an action nor a stroke is left behind.
  EXPECT_FALSE(fCenter.LiveAction());
  EXPECT_FALSE(fBrush.InProgress());
}

// A square filter element over rows 0..2 and columns 0..2.
struct TouchAlignFilter : TouchAlign {
  // Declared before fLayers, which is given its address.
  TMapZoom fZoom;
  TStaticLayerList fLayers{&fZoom, true};
  TStaticLayer* fFilter;
  TouchAlignFilter()
  {
    auto layer = std::make_unique<TStaticLayer>(&fZoom);
    auto element = std::make_unique<TStaticElement>();
    auto part = std::make_unique<TGeoPart>();
    // Longitude comes first, and the ring is closed by repeating the first point. The square runs
    // from -80 to -77 and from 35 to 38, which is nine whole cells.
    part->AddPoint(-80, 35);
    part->AddPoint(-80, 38);
    part->AddPoint(-77, 38);
    part->AddPoint(-77, 35);
    part->AddPoint(-80, 35);
    element->Shape().Add(std::move(part));
    layer->Add(std::move(element));
    // Read before release() empties the smart pointer. It is a plain pointer for the tests to
    // select the layer with.
    fFilter = layer.get();
    fLayers.Add(layer.release());
    // Each test starts without a filter and sets fFilter itself when it wants one.
    fLayers.SetFilterLayer(nullptr);
    fView.fStatic = &fLayers;
  }
};

TEST_F(TouchAlignFilter, ConstrainKeepsTheBrushInsideTheFilterElement)
{
  // Without a filter layer Ctrl changes nothing.
  Down(nullptr, 2, 2, 1.1, false, false, true);
  EXPECT_EQ(fBrush.Territory()->Zipcodes().Count(), 5);
  Up();
  // Needed before the next press, which starts on open ground and so takes unassigned cells only;
  // without the undo the cells would still belong to the first territory.
  fCenter.Undo();

  fLayers.SetFilterLayer(fFilter);
  Down(nullptr, 2, 2, 1.1, false, false, true);
  // The neighbours (3,2) and (2,3) lie outside the square and stay out.
  EXPECT_EQ(ZipsOf(fBrush.Territory()), (QSet<QString>{"2,2", "1,2", "2,1"}));
  // The scope is all that lies in the filter element, 3 by 3 cells, not just the cells painted so
  // far.
  EXPECT_EQ(fBrush.ZipsInScope().Count(), 9);
  Move(2, 3, 1.1, true);
  EXPECT_EQ(Cell(2, 3)->Territory(), nullptr);
  // A step without Ctrl drops the constraint.
  Move(2, 3, 0.6, false);
  EXPECT_TRUE(fBrush.ZipsInScope().Empty());
  EXPECT_NE(Cell(2, 3)->Territory(), nullptr);
  Up();
}

TEST_F(TouchAlignFilter, AStrokeBegunOutsideTakesTheFirstElementItEnters)
{
  fLayers.SetFilterLayer(fFilter);
  Down(nullptr, 4, 4, 0.6, false, false, true);
  // An empty scope means no limit, not that nothing may be painted: the cell at (4,4) is taken all
  // the same.
  EXPECT_TRUE(fBrush.ZipsInScope().Empty());
  EXPECT_EQ(fBrush.Territory()->Zipcodes().Count(), 1);
  Move(2, 2, 1.1, true);
  EXPECT_EQ(fBrush.ZipsInScope().Count(), 9);
  EXPECT_EQ(Cell(2, 3)->Territory(), nullptr);
  // One cell from the press plus (2,2), (1,2) and (2,1). From here on the element limits the
  // stroke, so (2,3) is refused.
  EXPECT_EQ(fBrush.Territory()->Zipcodes().Count(), 4);
  Up();
}

TEST_F(TouchAlign, AccountsFollowTheirZipsExceptOverrides)
{
  TTerritory* t = AddTerritory("T", {{2, 2}});
  TTerritory* u = AddTerritory("U", {{2, 3}});
  TAccount* plain = AddAccount("plain", Cell(2, 3), 1, u);
  TAccount* over = AddAccount("over", Cell(2, 3), 2, t);  // in T, host in U
  TAccount* free = AddAccount("free", Cell(1, 2), 3);
  // The stroke takes (2,3) from U and the unassigned (1,2), so the accounts hosted there are the
  // ones to watch.
  Down(t, 2, 2, 1.1, false, false, false, true);
  EXPECT_TRUE(fBrush.IncludeAccount());
  EXPECT_EQ(plain->Territory(), t);
  EXPECT_EQ(free->Territory(), t);
  EXPECT_EQ(over->Territory(), t);
  // The final territory alone can't tell whether the override was moved, as it was in T from the
  // start. The selection shows that the brush passed it over.
  EXPECT_FALSE(fBrush.SelectedAccounts().Contains(over));
  ExpectTerritoryConsistent(*t, fAlignment.Account().Segment().Count());
  ExpectTerritoryConsistent(*u, fAlignment.Account().Segment().Count());
  Up();

  // Erasing with accounts: the zip codes and accounts leave; the override
  // stays where it is.
  TTerritory* w = AddTerritory("W", {{4, 4}});
  TAccount* wOver = AddAccount("wOver", Cell(4, 4), 1, u);
  TAccount* wPlain = AddAccount("wPlain", Cell(4, 4), 1, w);
  Down(nullptr, 4, 4, 0.6, true, false, false, true);
  Up();
  EXPECT_EQ(wPlain->Territory(), nullptr);
  EXPECT_EQ(wOver->Territory(), u);
  // The first undo takes back the erase, the second the painting stroke before it. The territories
  // and accounts added by the fixture are no steps of their own.
  fCenter.Undo();
  EXPECT_EQ(wPlain->Territory(), w);
  fCenter.Undo();
  EXPECT_EQ(plain->Territory(), u);
  EXPECT_EQ(free->Territory(), nullptr);
  ExpectTerritoryConsistent(*t, fAlignment.Account().Segment().Count());
}

TEST_F(TouchAlign, WithoutTheOverrideLockOverridesMoveToo)
{
  QTemporaryDir dir;
  TPreferences preferences(dir.filePath("Terivane.ini"), dir.filePath("ColorStyles.ini"));
  // The test above runs without preferences and keeps overrides in place; here that lock is
  // switched off.
  preferences.SetLockOverrides(false);
  fCenter.SetPreferences(&preferences);
  TTerritory* t = AddTerritory("T", {{2, 2}});
  TTerritory* u = AddTerritory("U", {{2, 3}});
  TAccount* over = AddAccount("over", Cell(2, 3), 2, t);
  TAccount* plain = AddAccount("plain", Cell(2, 3), 2, u);
  Down(nullptr, 2, 3, 0.6, true, false, false, true);
  Up();
  // Its host was erased from U while the account belonged to T, yet it loses its territory like
  // the plain one.
  EXPECT_EQ(over->Territory(), nullptr);
  EXPECT_EQ(plain->Territory(), nullptr);
  // The preferences are local to this test and are destroyed before the fixture's command center,
  // which must not keep the pointer.
  fCenter.SetPreferences(nullptr);
}

TEST_F(TouchAlign, AStepThatRaisesEndsTheStroke)
{
  // The view raises while the press highlights its first cell, after the territory has been made
  // and the cell assigned.
  fView.fOnSelect = [] { throw std::runtime_error("view failed"); };
  EXPECT_THROW(Down(nullptr, 1, 1, 0.6), std::runtime_error);
  EXPECT_FALSE(fCenter.LiveAction());
  EXPECT_FALSE(fBrush.InProgress());
  EXPECT_EQ(fBrush.Territory(), nullptr);
  // What was recorded is one step that undoes cleanly.
  ASSERT_EQ(fCenter.Count(), 1);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Territory().Count(), 0);
  EXPECT_EQ(Cell(1, 1)->Territory(), nullptr);
  fView.fOnSelect = nullptr;
  // The command center has to accept new work after the failure. The new step takes the place of
  // the undone one, so the count is 1 again.
  fCenter.AssignZips(AddTerritory("Later", {}), Zips({Cell(0, 0)}));
  EXPECT_EQ(fCenter.Count(), 1);
}

TEST_F(TouchAlign, DistrictBrushMovesTerritoriesIntoADistrict)
{
  TFakeStrokeView view(svDistrictMap);
  TTerritory* pressed = AddTerritory("P", {{2, 2}});
  TTerritory* near = AddTerritory("N", {{2, 3}});
  TTerritory* inOther = AddTerritory("O", {{1, 2}});
  TTerritory* locked = AddTerritory("L", {{3, 2}});
  TTerritory* far = AddTerritory("F", {{5, 5}});
  locked->SetLocked(true);
  TDistrict* other = AddDistrict("Other", {inOther});
  fEvents.fLog.clear();

  // A territory without a district starts a new one; the brush then takes
  // only territories without a district.
  fCenter.TouchAlignDown(view, fBrush, pressed, Lat(2), Lon(2), 1.1, false);
  TDistrict* made = fBrush.District();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, other);
  EXPECT_TRUE(fBrush.OnlyUnassigned());
  // All four territories are in reach. O is left out because it already has a district and L
  // because it is locked.
  EXPECT_EQ(made->Territory(), (TSimpleTerritoryList{pressed, near}));
  EXPECT_EQ(inOther->District(), other);
  EXPECT_EQ(locked->District(), nullptr);
  fCenter.TouchAlignMove(view, fBrush, Lat(5), Lon(5), 0.6);
  EXPECT_EQ(far->District(), made);
  fCenter.TouchAlignUp(view, fBrush);
  EXPECT_EQ(fBrush.District(), nullptr);
  EXPECT_EQ(view.fLog.back(), "state:0");
  EXPECT_EQ(fCenter.Count(), 1);

  // Pressing inside a district paints into it, over other districts.
  fCenter.TouchAlignDown(view, fBrush, inOther, Lat(1), Lon(2), 1.1, false);
  EXPECT_EQ(fBrush.District(), other);
  EXPECT_FALSE(fBrush.OnlyUnassigned());
  // P lies one row from (1,2) and comes over from the district made above: with a district under
  // the press, the brush also takes from others.
  EXPECT_EQ(pressed->District(), other);
  fCenter.TouchAlignUp(view, fBrush);
  fCenter.Undo();
  // This undo gives P back to the first new district. The next removes that district, leaving only
  // Other.
  EXPECT_EQ(pressed->District(), made);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.District().Count(), 1);
  EXPECT_EQ(pressed->District(), nullptr);
}

TEST_F(TouchAlign, RegionBrushMovesDistrictsIntoARegion)
{
  TFakeStrokeView view(svRegionMap);
  TDistrict* pressed = AddDistrict("P", {AddTerritory("p", {{2, 2}})});
  TDistrict* near = AddDistrict("N", {AddTerritory("n", {{2, 3}})});
  TTerritory* lockedTerritory = AddTerritory("l", {{1, 2}});
  TDistrict* locked = AddDistrict("L", {lockedTerritory});
  // Lock and visibility are set on the territories, and the brush then leaves the districts that
  // hold them alone.
  lockedTerritory->SetLocked(true);
  TTerritory* hiddenTerritory = AddTerritory("h", {{3, 2}});
  TDistrict* hidden = AddDistrict("H", {hiddenTerritory});
  hiddenTerritory->SetVisible(false);

  fCenter.TouchAlignDown(view, fBrush, pressed, Lat(2), Lon(2), 1.1, false);
  TRegion* made = fBrush.Region();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(pressed->Region(), made);
  EXPECT_EQ(near->Region(), made);
  EXPECT_EQ(locked->Region(), nullptr);
  EXPECT_EQ(hidden->Region(), nullptr);
  fCenter.TouchAlignUp(view, fBrush);
  EXPECT_EQ(view.fLog.back(), "state:0");
  EXPECT_EQ(fBrush.Region(), nullptr);

  // Force-add makes a second region even on a district that has one.
  fCenter.TouchAlignDown(view, fBrush, pressed, Lat(2), Lon(2), 0.6, true);
  EXPECT_NE(fBrush.Region(), made);
  // With a radius of 0.6 only P is in reach, so it changes region while N keeps the first one.
  EXPECT_EQ(pressed->Region(), fBrush.Region());
  EXPECT_EQ(near->Region(), made);
  fCenter.TouchAlignUp(view, fBrush);
  EXPECT_EQ(fAlignment.Region().Count(), 2);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Region().Count(), 1);
  EXPECT_EQ(pressed->Region(), made);
}

}  // namespace
