/*
 * Runs the command center's staffing and person-record operations on a small alignment, then
 * undoes and often redoes them, comparing the model after each move. Links are read from both
 * ends, person and territory, district or region, because an undo has to restore both. Some tests
 * also compare the event log, which shows what was notified and in what order, and Count(), which
 * shows whether a step was recorded at all. Set-up done directly on the model is followed by
 * clearing the log wherever the log is compared. An ID that is already taken ends in
 * std::invalid_argument, with list and history unchanged.
 */
#include <functional>

#include "AlignmentFixture.h"
#include "commands/PersonnelTasks.h"

namespace {

using PersonnelOperations = TAlignmentFixture;

// Lets a test compare a person's whole role set, so a role left over after an undo fails the check
// as well as a missing one.
TRepRoles Roles(std::initializer_list<TRepRole> roles)
{
  TRepRoles r;
  for (TRepRole role : roles)
    r.Include(role);
  return r;
}

TEST_F(PersonnelOperations, ChangeRepMovesAPersonBetweenTerritories)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TTerritory* u = AddTerritory("U", {{1, 1}});
  TSalesRep* former = AddRep("Ann");
  TSalesRep* person = AddRep("Bob");
  former->SetTerritory(t);
  person->SetTerritory(u);
  fEvents.fLog.clear();

  // Here the project is reported dirty before the views are told; taking a manager off a district
  // further down gives the opposite order.
  fCenter.ChangeRep(t, person);
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty", "view:0"}));
  // One call changes two territories and two people: T gets Bob, U is left empty and the displaced
  // Ann has no territory.
  EXPECT_EQ(t->Rep(), person);
  EXPECT_EQ(u->Rep(), nullptr);
  EXPECT_EQ(person->Territory(), t);
  EXPECT_EQ(former->Territory(), nullptr);

  // A single undo has to put both people back, so the whole exchange must be one step.
  fCenter.Undo();
  EXPECT_EQ(t->Rep(), former);
  EXPECT_EQ(former->Territory(), t);
  EXPECT_EQ(u->Rep(), person);
  EXPECT_EQ(person->Territory(), u);

  // Without a territory the person is taken off its own.
  fCenter.ChangeRep(nullptr, person);
  EXPECT_EQ(u->Rep(), nullptr);
  fCenter.Undo();
  EXPECT_EQ(u->Rep(), person);
}

TEST_F(PersonnelOperations, StaffingUndoGivesBackTheRoles)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TDistrict* d = AddDistrict("D", {t});
  TSalesRep* manager = AddRep("Dee");
  manager->SetRoles(Roles({rrFirstLineManager}));
  // Dee is only a first-line manager, so being given a territory adds the rep role. Undo must take
  // that role away again and not just clear the territory.
  fCenter.ChangeRep(t, manager);
  EXPECT_TRUE(manager->IsRep());
  fCenter.Undo();
  EXPECT_EQ(manager->Roles(), Roles({rrFirstLineManager}));

  TSalesRep* rep = AddRep("Ray");
  // A person made by the fixture starts with the rep role alone, so the manager role seen below
  // can only come from ChangeManager.
  EXPECT_EQ(rep->Roles(), Roles({rrRep}));
  fCenter.ChangeManager(d, rep);
  EXPECT_EQ(d->Manager(), rep);
  EXPECT_TRUE(rep->IsDistrictManager());
  fCenter.Undo();
  EXPECT_EQ(d->Manager(), nullptr);
  EXPECT_EQ(rep->District(), nullptr);
  EXPECT_EQ(rep->Roles(), Roles({rrRep}));
}

TEST_F(PersonnelOperations, ManagerOfADistrictAndOfARegion)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TDistrict* d = AddDistrict("D", {t});
  TRegion* r = AddRegion("R", {d});
  TSalesRep* dm = AddRep("Dee");
  TSalesRep* rm = AddRep("Rex");
  d->SetManager(dm);
  r->SetManager(rm);
  fEvents.fLog.clear();

  // A null person clears the post: the district loses its manager and Dee loses her district.
  fCenter.ChangeManager(d, nullptr);
  EXPECT_EQ(fEvents.fLog, QStringList({"view:0", "dirty"}));
  EXPECT_EQ(d->Manager(), nullptr);
  EXPECT_EQ(dm->District(), nullptr);
  fCenter.Undo();
  EXPECT_EQ(d->Manager(), dm);
  EXPECT_EQ(dm->District(), d);

  // The cast picks the region overload; a bare nullptr would fit the district overload equally
  // well and not compile. With no region given, Rex is taken off the one he manages.
  fCenter.ChangeManager(static_cast<TRegion*>(nullptr), rm);
  EXPECT_EQ(r->Manager(), nullptr);
  fCenter.Undo();
  EXPECT_EQ(r->Manager(), rm);
  EXPECT_EQ(rm->Region(), r);
}

TEST_F(PersonnelOperations, DeletedManagerComesBackAtTheEndOfTheList)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TDistrict* d = AddDistrict("D", {t});
  TSalesRep* dm = AddRep("Dee");
  AddRep("Eve");
  d->SetManager(dm);
  // Copied before the deletion, to be compared with what undo gives back.
  const TRepRoles roles = dm->Roles();

  fCenter.DeleteRep(dm);
  EXPECT_EQ(fAlignment.Rep().Count(), 1);
  EXPECT_EQ(d->Manager(), nullptr);
  // While the step is done the task owns the person, so dm stays a valid pointer although the list
  // no longer holds it.
  EXPECT_TRUE(dynamic_cast<const TDeleteRep*>(fCenter.Action(0)->Task(0))->Owner());
  fCenter.Undo();
  // Stops the test here if the person is not back, since the next line reads position 1.
  ASSERT_EQ(fAlignment.Rep().Count(), 2);
  // Dee was at 0 and Eve at 1. Undo appends, so Dee now stands at 1 behind Eve; her post, district
  // and roles return all the same.
  EXPECT_EQ(fAlignment.Rep().GetSalesRep(1), dm);
  EXPECT_EQ(dm->Index(), 1);
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Dee"), dm);
  EXPECT_EQ(d->Manager(), dm);
  EXPECT_EQ(dm->District(), d);
  EXPECT_EQ(dm->Roles(), roles);
  // Done and dropped: freed with the step.
  fCenter.Redo();
  // Clearing a done deletion destroys the task that owns Dee, so dm must not be used from here on.
  fCenter.Clear();
  EXPECT_EQ(fAlignment.Rep().Count(), 1);
}

TEST_F(PersonnelOperations, AddedPersonIsOwnedWhileUndone)
{
  // The returned pointer stays good across undo and redo, as ownership only passes between the
  // list and the task.
  TSalesRep* rep = fCenter.AddRep(std::make_unique<TSalesRep>("New", nullptr));
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("New"), rep);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Rep().Count(), 0);
  fCenter.Redo();
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("New"), rep);
  // Undone first, so that the task and not the list owns the person when the history is cleared.
  fCenter.Undo();
  fCenter.Clear();  // frees it
  EXPECT_EQ(fAlignment.Rep().Count(), 0);
  // A taken ID is refused before it is recorded.
  AddRep("Ann");
  EXPECT_THROW(fCenter.AddRep(std::make_unique<TSalesRep>("Ann", nullptr)), std::invalid_argument);
  // The history was cleared above, so zero shows that the refused add left no step behind.
  EXPECT_EQ(fCenter.Count(), 0);
  EXPECT_EQ(fAlignment.Rep().Count(), 1);
}

TEST_F(PersonnelOperations, RolesChangesReleaseWhatTheyServed)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TDistrict* d = AddDistrict("D", {t});
  TRegion* r = AddRegion("R", {d});
  TSalesRep* p = AddRep("Pat");
  p->SetTerritory(t);
  d->SetManager(p);
  r->SetManager(p);
  // Being given a territory, a district and a region has built up all three roles, and the
  // assertion makes sure of it before they are taken away.
  const TRepRoles all = p->Roles();
  ASSERT_EQ(all, Roles({rrRep, rrFirstLineManager, rrSecondLineManager}));

  // Setting the roles a person already has records no step.
  fCenter.ChangeRepRoles(p, all);
  EXPECT_EQ(fCenter.Count(), 0);
  // Dropping the rep and second-line roles gives up the territory and the region; the district
  // stays because its role is kept.
  fCenter.ChangeRepRoles(p, Roles({rrFirstLineManager}));
  EXPECT_EQ(t->Rep(), nullptr);
  EXPECT_EQ(r->Manager(), nullptr);
  EXPECT_EQ(d->Manager(), p);
  // One undo brings back the roles and both lost posts, so the releases belong to the same step as
  // the role change.
  fCenter.Undo();
  EXPECT_EQ(p->Roles(), all);
  EXPECT_EQ(t->Rep(), p);
  EXPECT_EQ(d->Manager(), p);
  EXPECT_EQ(r->Manager(), p);
  EXPECT_EQ(p->Territory(), t);
}

TEST_F(PersonnelOperations, IDChangesReKeyTheList)
{
  TSalesRep* ann = AddRep("Ann");
  AddRep("Bob");
  // With the name no longer serving as ID, the two can differ, and the ID change must leave "Ann
  // Smith" alone.
  ann->SetNameIsID(false);
  ann->SetName("Ann Smith");
  fEvents.fLog.clear();
  fCenter.ChangeRepID(ann, "A1");
  EXPECT_EQ(fEvents.fLog, QStringList({"view:0", "dirty"}));
  // Lookup has to follow the new key at once, and the old key must find nobody.
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("A1"), ann);
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Ann"), nullptr);
  EXPECT_EQ(ann->Name(), "Ann Smith");
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Ann"), ann);
  EXPECT_EQ(ann->ID(), "Ann");
  // Taken: refused before anything changes or is recorded.
  const std::int32_t steps = fCenter.Count();
  EXPECT_THROW(fCenter.ChangeRepID(ann, "Bob"), std::invalid_argument);
  EXPECT_EQ(fCenter.Count(), steps);
  EXPECT_EQ(ann->ID(), "Ann");
}

TEST_F(PersonnelOperations, NameAsIDRenameKeepsEveryPersonFindable)
{
  TSalesRep* ann = AddRep("Ann");
  TSalesRep* bob = AddRep("Bob");
  AddRep("Cy");
  // The rest depends on this: only while the name is the ID does a rename also re-key the list.
  ASSERT_TRUE(ann->NameIsID());
  fCenter.ChangeRepName(ann, "Anna");
  EXPECT_EQ(ann->ID(), "Anna");
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Anna"), ann);
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Ann"), nullptr);
  fCenter.Undo();
  ASSERT_EQ(fAlignment.Rep().Count(), 3);
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Ann"), ann);
  EXPECT_EQ(ann->Name(), "Ann");
  // Ann began at 0, before Bob and Cy. Undo puts her back at the end, so she is at 2 and Bob has
  // moved from 1 to 0.
  EXPECT_EQ(fAlignment.Rep().GetSalesRep(2), ann);  // back at the end
  EXPECT_EQ(bob->Index(), 0);
  fCenter.Redo();
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Anna"), ann);
  // A name another person holds as ID is refused.
  EXPECT_THROW(fCenter.ChangeRepName(ann, "Bob"), std::invalid_argument);
  // The refused rename leaves the name that the redo had set.
  EXPECT_EQ(ann->Name(), "Anna");
}

TEST_F(PersonnelOperations, HomeZipUndoRestoresTheLocation)
{
  TSalesRep* p = AddRep("Pat");
  p->SetHostZip(Cell(0, 0));
  // Compared exactly later on, so undo must give back the very same doubles.
  const double lat = p->Latitude(), lon = p->Longitude();
  fCenter.ChangeRepZipcode(p, Cell(4, 4));
  EXPECT_EQ(p->HostZip(), Cell(4, 4));
  EXPECT_EQ(p->Zipcode(), "4,4");
  const double newLat = p->Latitude(), newLon = p->Longitude();
  fCenter.Undo();
  EXPECT_EQ(p->HostZip(), Cell(0, 0));
  EXPECT_EQ(p->Zipcode(), "0,0");
  EXPECT_EQ(p->Latitude(), lat);
  EXPECT_EQ(p->Longitude(), lon);
  fCenter.Redo();
  EXPECT_EQ(p->Latitude(), newLat);
  EXPECT_EQ(p->Longitude(), newLon);
  // A null cell empties the zipcode text; undo then returns to cell 4,4 from the step before, not
  // to 0,0.
  fCenter.ChangeRepZipcode(p, nullptr);
  EXPECT_EQ(p->Zipcode(), "");
  fCenter.Undo();
  EXPECT_EQ(p->HostZip(), Cell(4, 4));
}

// Each field edit: the value changes, undo restores it, redo sets it again;
// only the rating tells the views.
TEST_F(PersonnelOperations, FieldEdits)
{
  TSalesRep* p = AddRep("Pat");
  // The two functions run later, inside the loop, and reach p and the fixture by reference. Values
  // are compared as text, so the sex flag false reads "0" and the rating 4.5 reads "4.5".
  struct TCase {
    const char* fName;
    std::function<void()> fEdit;
    std::function<QString()> fValue;
    QString fNew;
    bool fViewState;
  };
  const std::vector<TCase> cases = {
      {"job title", [&] { fCenter.ChangeRepJobTitle(p, "Lead"); }, [&] { return p->JobTitle(); }, "Lead", false},
      {"street 1", [&] { fCenter.ChangeRepStreet1(p, "1 Main"); }, [&] { return p->StreetAddress(); }, "1 Main", false},
      {"street 2", [&] { fCenter.ChangeRepStreet2(p, "Apt 2"); }, [&] { return p->StreetAddress2(); }, "Apt 2", false},
      {"city", [&] { fCenter.ChangeRepCity(p, "Raleigh"); }, [&] { return p->City(); }, "Raleigh", false},
      {"state", [&] { fCenter.ChangeRepState(p, "NC"); }, [&] { return p->State(); }, "NC", false},
      {"e-mail", [&] { fCenter.ChangeRepEmail(p, "p@x.org"); }, [&] { return p->Email(); }, "p@x.org", false},
      {"phone", [&] { fCenter.ChangeRepPhoneNumber(p, "555"); }, [&] { return p->PhoneNumber(); }, "555", false},
      {"sex", [&] { fCenter.ChangeRepSex(p, false); }, [&] { return QString::number(p->Male()); }, "0", false},
      {"rating", [&] { fCenter.ChangeRepPerformanceRating(p, 4.5); },
       [&] { return QString::number(p->PerformanceRating()); }, "4.5", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // Read before the edit, so undo is checked against the real former value and not an assumed
    // empty one.
    const QString old = c.fValue();
    fEvents.fLog.clear();
    c.fEdit();
    EXPECT_EQ(c.fValue(), c.fNew);
    EXPECT_EQ(fEvents.fLog.contains("view:0"), c.fViewState);
    fCenter.Undo();
    EXPECT_EQ(c.fValue(), old);
    fCenter.Redo();
    EXPECT_EQ(c.fValue(), c.fNew);
  }
}

TEST_F(PersonnelOperations, CancelledEditorUndoesItsEdits)
{
  TSalesRep* p = AddRep("Pat");
  fCenter.ChangeRepCity(p, "Before");
  // The bookmark is set after the "Before" edit, so going back to it undoes the three later edits
  // and keeps that one.
  fCenter.SetBookmark();
  fCenter.ChangeRepCity(p, "A");
  fCenter.ChangeRepEmail(p, "B");
  fCenter.ChangeRepJobTitle(p, "C");
  fCenter.UndoToBookmark();
  // Undoing alone would leave the three edits open to redo; this drops them, as a cancelled editor
  // needs.
  fCenter.ClearForward();
  EXPECT_EQ(p->City(), "Before");
  EXPECT_EQ(p->Email(), "");
  EXPECT_EQ(p->JobTitle(), "");
  EXPECT_FALSE(fCenter.CanRedo());
  // Going back has used up the bookmark, and -1 means that none is set.
  EXPECT_EQ(fCenter.Bookmark(), -1);
  EXPECT_TRUE(fCenter.CanUndo());
}

}  // namespace
