/*
 * Checks the operations that add, delete, rename, recolour, lock, hide and assign territories,
 * districts and regions. The tests build a small alignment through the fixture, act on it through
 * fCenter and compare the model, the number of recorded steps and the order of logged events.
 * Count() and the log together tell a recorded edit from one that was refused or changed nothing.
 * Undo is expected to bring back the same objects in their old places, so pointers and member
 * lists taken before a change are compared after it. Where set-up itself goes through fCenter, the
 * history is often cleared before the part under test.
 */
#include "AlignmentFixture.h"
#include "model/ColorPalette.h"

namespace {

using TerritoryOperations = TAlignmentFixture;

// The recorder writes the view state as an integer, so these strings depend on the numbering of
// TViewState.
const QString kD = "view:0";   // msDirty
const QString kPD = "view:1";  // msPartiallyDirty

TEST_F(TerritoryOperations, AddTerritoryTakesTheFirstFreeIDAndRecordsBeforeItPerforms)
{
  // Numbers 1 and 3 are taken, so the new territory gets the gap, 2.
  AddTerritory("Territory 1", {{0, 0}});
  AddTerritory("Territory 3", {{0, 1}});
  fEvents.fLog.clear();
  TTerritory* t = fCenter.AddTerritory();
  EXPECT_EQ(t->ID(), "Territory 2");
  EXPECT_EQ(t->Name(), "Territory 2");
  // The free number does not decide the place: "Territory 2" is appended after the other two, at
  // index 2.
  EXPECT_EQ(t->Index(), 2);
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty", "status"}));
  // Redo must bring back the same object with the colour it first had, not pick another.
  const TColor color = t->Color();
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Territory().Find("Territory 2"), nullptr);
  fCenter.Redo();
  EXPECT_EQ(fAlignment.Territory().Find("Territory 2"), t);
  EXPECT_EQ(t->Color(), color);
}

TEST_F(TerritoryOperations, DeleteTerritoryUndoRebuildsItInPlace)
{
  TTerritory* first = AddTerritory("A", {{0, 0}});
  TTerritory* t = AddTerritory("T", {{1, 1}, {1, 2}, {2, 1}});
  AddTerritory("C", {{5, 5}});
  TAccount* account = AddAccount("acc", Cell(1, 1), 7, t);
  TSalesRep* rep = AddRep("Rita");
  // This set-up step goes through the command center and so enters the history, which is why the
  // history is cleared before the deletion.
  fCenter.ChangeRep(t, rep);
  TDistrict* d = AddDistrict("D", {first, t});
  t->SetColor(0x123456);
  const TColor color = t->Color(), text = t->TextColor();
  // Kept to check that the sums are rebuilt once zips and account are back.
  const std::vector<double> totals = Totals(t);
  fCenter.Clear();
  fEvents.fLog.clear();

  fCenter.DeleteTerritory(t);
  // Releasing the person, the district, the account and the zips joins the deletion in one step,
  // so one undo reverses it all.
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fAlignment.Territory().Find("T"), nullptr);
  EXPECT_EQ(Cell(1, 1)->Territory(), nullptr);
  EXPECT_EQ(account->Territory(), nullptr);
  EXPECT_EQ(rep->Territory(), nullptr);
  EXPECT_EQ(d->TerritoryCount(), 1);
  // Person and district release fire the views; the deletion the counts;
  // the step marks the project dirty when it closes.
  EXPECT_EQ(fEvents.fLog, QStringList({kD, kD, "status", "dirty"}));

  fCenter.Undo();
  // The same object returns, not a copy, and the lines below read through it.
  ASSERT_EQ(fAlignment.Territory().Find("T"), t);
  // It goes back between A and C, at index 1, not to the end.
  EXPECT_EQ(t->Index(), 1);
  EXPECT_EQ(fAlignment.Territory().List()[1], t);
  EXPECT_EQ(t->District(), d);
  EXPECT_EQ(t->Rep(), rep);
  EXPECT_EQ(rep->Territory(), t);
  EXPECT_EQ(account->Territory(), t);
  EXPECT_EQ(t->Zipcodes().Count(), 3);
  EXPECT_EQ(Cell(2, 1)->Territory(), t);
  EXPECT_EQ(Totals(t), totals);
  EXPECT_EQ(t->Color(), color);
  EXPECT_EQ(t->TextColor(), text);
}

TEST_F(TerritoryOperations, DeletionsJoinAnOpenActionAndCheckedOnesAreOneStep)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* b = AddTerritory("B", {{0, 1}});
  TTerritory* c = AddTerritory("C", {{0, 2}});
  // With an action already open, the deletion joins it instead of closing a step of its own, so
  // Count() stays 0 until EndAction.
  fCenter.BeginAction();
  fCenter.DeleteTerritory(a);
  EXPECT_TRUE(fCenter.LiveAction());
  EXPECT_EQ(fCenter.Count(), 0);
  fCenter.EndAction();
  EXPECT_EQ(fCenter.Count(), 1);

  b->SetChecked(true);
  c->SetChecked(true);
  fEvents.fLog.clear();
  fCenter.DeleteCheckedTerritories();
  // Two territories go, but the views, the status bar and the project are each told once.
  EXPECT_EQ(fEvents.fLog, QStringList({kD, "status", "dirty"}));
  EXPECT_EQ(fCenter.Count(), 2);
  EXPECT_EQ(fAlignment.Territory().Count(), 0);
  // Only B and C return, in their old order; A was deleted by the earlier step, which stays done.
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Territory().Count(), 2);
  EXPECT_EQ(fAlignment.Territory().List()[0], b);
  EXPECT_EQ(fAlignment.Territory().List()[1], c);
}

TEST_F(TerritoryOperations, IDChangesAreRefusedWhenTaken)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  AddTerritory("B", {{0, 1}});
  fEvents.fLog.clear();
  // A taken territory ID is turned down silently: no exception, no step and no event.
  fCenter.ChangeTerritoryID(a, "B");
  EXPECT_EQ(fCenter.Count(), 0);
  EXPECT_TRUE(fEvents.fLog.isEmpty());
  // A territory's own ID does not count as taken, and setting it again is still recorded as a
  // step.
  fCenter.ChangeTerritoryID(a, "A");
  EXPECT_EQ(fCenter.Count(), 1);
  // Territory IDs keep their spaces, unlike the district and region IDs below, which are trimmed.
  fCenter.ChangeTerritoryID(a, " Z ");
  EXPECT_EQ(fAlignment.Territory().Find(" Z "), a);
  EXPECT_EQ(fEvents.fLog, QStringList({kPD, "dirty", kPD, "dirty"}));

  TDistrict* d = AddDistrict("D1", {});
  AddDistrict("D2", {});
  fEvents.fLog.clear();
  fCenter.ChangeDistrictID(d, "  D3 ");
  EXPECT_EQ(d->ID(), "D3");
  EXPECT_EQ(fAlignment.District().Find("D3"), d);
  const int steps = fCenter.Count();
  // Trimmed, " D2" is taken and "D3 " is the district's present ID. Neither is recorded, yet both
  // calls still tell the views.
  fCenter.ChangeDistrictID(d, " D2");
  fCenter.ChangeDistrictID(d, "D3 ");
  EXPECT_EQ(fCenter.Count(), steps);
  EXPECT_EQ(d->ID(), "D3");
  // The first pair belongs to the change to D3; the last two entries come from the two calls that
  // recorded nothing.
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty", kD, kD, kD}));
  // Goes straight from D3 to D1, since the calls in between left no step.
  fCenter.Undo();
  EXPECT_EQ(fAlignment.District().Find("D1"), d);

  TRegion* r = AddRegion("R1", {});
  fCenter.ChangeRegionID(r, " R2 ");
  EXPECT_EQ(fAlignment.Region().Find("R2"), r);
}

TEST_F(TerritoryOperations, AddingATakenDistrictOrRegionIDIsRefusedBeforeTheHistory)
{
  AddDistrict("District 1", {});
  AddDistrict("District 3", {});
  TDistrict* d = fCenter.DistrictAdd();
  EXPECT_EQ(d->ID(), "District 2");
  EXPECT_EQ(d->Name(), "District 2");
  fEvents.fLog.clear();
  const int steps = fCenter.Count();
  // The ID is trimmed before the check, so the spaces do not hide the clash. Unlike changing an ID
  // to a taken one, adding throws.
  EXPECT_THROW(fCenter.DistrictAdd(" District 3 ", "x"), std::invalid_argument);
  EXPECT_EQ(fCenter.Count(), steps);
  EXPECT_TRUE(fEvents.fLog.isEmpty());
  EXPECT_EQ(fAlignment.District().Count(), 3);
  // This undoes the adding of District 2, which shows that the refused add put nothing on top of
  // it.
  fCenter.Undo();
  EXPECT_EQ(fAlignment.District().Find("District 2"), nullptr);
  EXPECT_EQ(fAlignment.District().Count(), 2);

  fEvents.fLog.clear();
  TDistrict* e = fCenter.DistrictAdd(" East ", "Eastern");
  EXPECT_EQ(e->ID(), "East");
  EXPECT_EQ(e->Name(), "Eastern");
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty", "status", kD}));

  fCenter.RegionAdd("North", "N");
  const int regionSteps = fCenter.Count();
  EXPECT_THROW(fCenter.RegionAdd("North ", "again"), std::invalid_argument);
  EXPECT_EQ(fCenter.Count(), regionSteps);
  // "North" uses up no number, so the first default ID is still free.
  EXPECT_EQ(fCenter.RegionAdd()->ID(), "Region 1");
}

TEST_F(TerritoryOperations, DeleteCheckedDistrictsWithNothingCheckedStillTellsTheViews)
{
  AddDistrict("D", {});
  fEvents.fLog.clear();
  // With nothing checked there is no step and no "dirty", but the views and the status bar are
  // still told.
  fCenter.DeleteCheckedDistricts();
  EXPECT_EQ(fCenter.Count(), 0);
  EXPECT_EQ(fEvents.fLog, QStringList({kD, "status"}));
}

TEST_F(TerritoryOperations, DeleteDistrictAndRegionUndoRestoreTheirLinks)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* b = AddTerritory("B", {{0, 1}});
  TDistrict* d = AddDistrict("D", {a, b});
  TDistrict* other = AddDistrict("E", {});
  TRegion* r = AddRegion("R", {d, other});
  TSalesRep* manager = AddRep("Max");
  fCenter.ChangeManager(d, manager);
  TSalesRep* boss = AddRep("Bea");
  fCenter.ChangeManager(r, boss);
  fCenter.Clear();
  fEvents.fLog.clear();

  fCenter.DeleteDistrict(d);
  // The views are told once, although the territories, the manager and the region are all
  // released.
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty", "status", kD}));
  EXPECT_EQ(fAlignment.District().Count(), 1);
  EXPECT_EQ(other->Index(), 0);
  EXPECT_EQ(a->District(), nullptr);
  EXPECT_EQ(manager->District(), nullptr);
  EXPECT_EQ(r->DistrictCount(), 1);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.District().List()[0], d);
  // The members must return in their former order, which this list comparison checks.
  EXPECT_EQ(d->Territory(), (TSimpleTerritoryList{a, b}));
  EXPECT_EQ(d->Region(), r);
  EXPECT_EQ(d->Manager(), manager);

  // A copy, because the deletion empties the region's own list.
  const std::vector<TDistrict*> members = r->Districts();
  fCenter.DeleteRegion(r);
  EXPECT_EQ(fAlignment.Region().Count(), 0);
  EXPECT_EQ(d->Region(), nullptr);
  EXPECT_EQ(boss->Region(), nullptr);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Region().Find("R"), r);
  EXPECT_EQ(r->Districts(), members);
  EXPECT_EQ(r->Manager(), boss);
}

TEST_F(TerritoryOperations, RecolorRecordsOnlyAChangeAndUndoRestoresBothColours)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  // Setting the colour also sets a text colour to suit it, which is read back below for the undo
  // check.
  t->SetColor(0x00FFFF);
  const TColor text = t->TextColor();
  fEvents.fLog.clear();
  fCenter.Recolor(t, 0x00FFFF);
  EXPECT_EQ(fCenter.Count(), 0);
  // Going from a light colour to a dark one makes the text colour change too, so undo has two
  // values to restore.
  fCenter.Recolor(t, 0x200000);
  EXPECT_EQ(fEvents.fLog, QStringList({kPD, "dirty"}));
  EXPECT_NE(t->TextColor(), text);
  fCenter.Undo();
  EXPECT_EQ(t->Color(), TColor(0x00FFFF));
  EXPECT_EQ(t->TextColor(), text);
}

// The order matters: the tests expect the first colour listed to be handed out first.
TColorPalette Palette(std::initializer_list<TColor> colors)
{
  TColorPalette p;
  for (TColor c : colors)
    p.Add(c);
  return p;
}

TEST_F(TerritoryOperations, PaletteRecolouringAdvancesForLockedTerritoriesToo)
{
  // Five territories that touch no other.
  std::vector<TTerritory*> t{AddTerritory("1", {{0, 0}}), AddTerritory("2", {{0, 2}}), AddTerritory("3", {{0, 4}}),
                             AddTerritory("4", {{2, 0}}), AddTerritory("5", {{2, 2}})};
  // The locked third territory keeps its colour but still uses up the third palette entry. The
  // fourth therefore starts over at 0x0000AA; had the lock not counted, it would have got
  // 0xAA0000.
  t[2]->SetLocked(true);
  const TColor locked = t[2]->Color();
  TColorPalette palette = Palette({0x0000AA, 0x00AA00, 0xAA0000});
  fCenter.RecolorTerritories(palette);
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(t[0]->Color(), TColor(0x0000AA));
  EXPECT_EQ(t[1]->Color(), TColor(0x00AA00));
  EXPECT_EQ(t[2]->Color(), locked);
  EXPECT_EQ(t[3]->Color(), TColor(0x0000AA));
  EXPECT_EQ(t[4]->Color(), TColor(0x00AA00));
  fCenter.Undo();
  // White is the colour the territory had before the recolouring.
  EXPECT_EQ(t[3]->Color(), clWhite);
}

TEST_F(TerritoryOperations, PaletteRecolouringResolvesClashesWithNeighbours)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* b = AddTerritory("B", {{4, 4}});
  // C lies next to A while B touches neither, so A and C are the only pair that can clash.
  TTerritory* c = AddTerritory("C", {{0, 1}});
  TColorPalette palette = Palette({0x0000AA, 0x00AA00});
  fEvents.fLog.clear();
  fCenter.RecolorTerritories(palette);
  // Pass one gives A and C the first colour; A then takes the next one.
  EXPECT_EQ(a->Color(), TColor(0x00AA00));
  EXPECT_EQ(b->Color(), TColor(0x00AA00));
  EXPECT_EQ(c->Color(), TColor(0x0000AA));
  EXPECT_EQ(fEvents.fLog, QStringList({kD, "dirty"}));
  // The palette is not reset between the runs, so only the rule that neighbours differ is checked,
  // not which colours they get.
  fCenter.RecolorTerritories(palette);
  EXPECT_NE(a->Color(), c->Color());

  // An empty palette with an empty alignment must pass through without recording a step.
  TColorPalette empty;
  TSalesForceAlignment bare;
  TCommandCenter center(&bare, nullptr, {});
  center.RecolorTerritories(empty);
  EXPECT_EQ(center.Count(), 0);
}

TEST_F(TerritoryOperations, DistrictAndRegionRecolouringSkipClosedItems)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* b = AddTerritory("B", {{3, 3}});
  TTerritory* c = AddTerritory("C", {{5, 5}});
  TDistrict* open = AddDistrict("Open", {a});
  TDistrict* locked = AddDistrict("Locked", {b});
  TDistrict* hidden = AddDistrict("Hidden", {c});
  // One locked or hidden territory is enough to close its district to recolouring.
  b->SetLocked(true);
  c->SetVisible(false);
  const TColor lockedColor = locked->Color(), hiddenColor = hidden->Color();
  TColorPalette palette = Palette({0x0000AA, 0x00AA00, 0xAA0000});
  fCenter.RecolorDistricts(palette);
  EXPECT_EQ(open->Color(), TColor(0x0000AA));
  EXPECT_EQ(locked->Color(), lockedColor);
  EXPECT_EQ(hidden->Color(), hiddenColor);
  EXPECT_EQ(fCenter.Count(), 1);

  TRegion* r1 = AddRegion("R1", {open});
  TRegion* r2 = AddRegion("R2", {locked});
  const TColor r2Color = r2->Color();
  // Starts the palette over, so R1 can be expected to get the first colour whatever the district
  // run used up.
  palette.Reset();
  fCenter.RecolorRegions(palette);
  EXPECT_EQ(r1->Color(), TColor(0x0000AA));
  EXPECT_EQ(r2->Color(), r2Color);
  // Two undos, as the regions and the districts were recoloured in separate steps; the second
  // gives the open district its first colour back.
  fCenter.Undo();
  fCenter.Undo();
  EXPECT_EQ(open->Color(), TColor(clBlack));
}

TEST_F(TerritoryOperations, LockAndVisibilityByLevel)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* b = AddTerritory("B", {{0, 1}});
  TTerritory* loose = AddTerritory("L", {{0, 2}});
  TTerritory* noRegion = AddTerritory("N", {{0, 3}});
  TDistrict* d = AddDistrict("D", {a, b});
  AddDistrict("E", {noRegion});
  TRegion* r = AddRegion("R", {d});

  // Region level reaches only territories whose district is in a region. L has no district and N's
  // district has no region, so both stay visible.
  fCenter.ChangeAllRegionVisible(false);
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(b->Visible());
  EXPECT_TRUE(loose->Visible());
  EXPECT_TRUE(noRegion->Visible());
  EXPECT_EQ(fCenter.Count(), 1);

  // Locked beforehand, so that undoing the region lock must leave A locked and free only B.
  a->SetLocked(true);
  fCenter.ChangeRegionLock(r, true);
  EXPECT_TRUE(b->Locked());
  fCenter.Undo();
  EXPECT_TRUE(a->Locked());
  EXPECT_FALSE(b->Locked());

  // District level does reach L, which has no district, unlike the region level above.
  fCenter.ChangeAllDistrictLock(true);
  EXPECT_TRUE(loose->Locked());
  fCenter.Undo();
  EXPECT_FALSE(loose->Locked());
  EXPECT_TRUE(a->Locked());

  fEvents.fLog.clear();
  // A is already locked and L already visible, so neither call logs an event.
  fCenter.ChangeLock(a, true);
  fCenter.ChangeVisible(loose, true);
  EXPECT_TRUE(fEvents.fLog.isEmpty());
}

TEST_F(TerritoryOperations, AssigningTerritoriesAndDistrictsTellsTheViews)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TDistrict* d = AddDistrict("D", {});
  TRegion* r = AddRegion("R", {});
  fEvents.fLog.clear();
  fCenter.DistrictAssignTerritory(a, d);
  fCenter.RegionAssignDistrict(d, r);
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty", kD, "dirty", kD}));
  fCenter.Undo();
  EXPECT_EQ(d->Region(), nullptr);
  fCenter.Undo();
  EXPECT_EQ(a->District(), nullptr);

  fCenter.RenameDistrict(d, "Dee");
  fCenter.ChangeRegionName(r, "R");
  // The rename is the only step: it replaced the two undone assignments, and giving the region the
  // name it already has was not recorded.
  EXPECT_EQ(fCenter.Count(), 1);
  fCenter.ChangeRegionName(r, "Arr");
  fCenter.Undo();
  EXPECT_EQ(r->Name(), "R");
}

}  // namespace

TEST_F(TerritoryOperations, UndoingParentChangesPutsMembersBackInTheirPlaces)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* b = AddTerritory("B", {{0, 1}});
  TTerritory* c = AddTerritory("C", {{0, 2}});
  TDistrict* d = AddDistrict("D", {a, b, c});
  TDistrict* e = AddDistrict("E", {});
  TDistrict* f = AddDistrict("F", {});
  TRegion* r = AddRegion("R", {d, e, f});
  fCenter.Clear();

  // Members leave first to last, some to another parent, some to none.
  fCenter.BeginAction();
  // A and then B leave, so C is left alone in D. If undo merely appended them, D would end up as
  // C, B, A; each must go back to its old place.
  fCenter.DistrictAssignTerritory(a, nullptr);
  fCenter.DistrictAssignTerritory(b, e);
  fCenter.RegionAssignDistrict(d, nullptr);
  fCenter.RegionAssignDistrict(e, nullptr);
  fCenter.EndAction(false);
  EXPECT_EQ(d->Territory(), (TSimpleTerritoryList{c}));
  EXPECT_EQ(r->Districts(), (std::vector<TDistrict*>{f}));
  fCenter.Undo();
  EXPECT_EQ(d->Territory(), (TSimpleTerritoryList{a, b, c}));
  EXPECT_EQ(e->Territory(), TSimpleTerritoryList());
  // The same holds for the region: appending would give F, E, D.
  EXPECT_EQ(r->Districts(), (std::vector<TDistrict*>{d, e, f}));
  fCenter.Redo();
  EXPECT_EQ(d->Territory(), (TSimpleTerritoryList{c}));
  EXPECT_EQ(e->Territory(), (TSimpleTerritoryList{b}));
}
