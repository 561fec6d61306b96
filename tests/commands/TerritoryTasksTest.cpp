/*
 * Drives the history tasks directly, without the command center operations that normally create
 * them. Do performs a task and hands it to fCenter, and the tests then move it back and forth with
 * Undo and Redo while comparing the model. Tasks that take something out of a list, or whose
 * adding is undone, own that object, so its lifetime hangs on the step in the history. Do does not
 * call CheckRedo, so the refusals are tested by calling it on tasks that are never recorded.
 */
#include "AlignmentFixture.h"
#include "commands/TerritoryTasks.h"
#include "model/ColorPalette.h"

namespace {

// The tasks of the territory, district and region operations, recorded
// through AddTask after their first Redo as those operations do.
struct TerritoryTasks : TAlignmentFixture {
  // Performs the task before recording it, so one that throws in Redo is freed here and never
  // enters the history. The pointer returned is valid only as long as the history keeps the step.
  template <class T, class... A> T* Do(A&&... args)
  {
    auto task = std::make_unique<T>(std::forward<A>(args)...);
    // Taken before the move, after which the unique_ptr is empty.
    T* raw = task.get();
    task->Redo();
    fCenter.AddTask(std::move(task));
    return raw;
  }
};

TEST_F(TerritoryTasks, AddedTerritoryKeepsItsFirstColoursWhenRedone)
{
  TTerritoryList& list = fAlignment.Territory();
  auto* task = Do<TAddTerritory>(&fAlignment, std::make_unique<TTerritory>("", kColumns, 1));
  TTerritory* t = task->Territory();
  EXPECT_EQ(list.Find(t->ID()), t);
  // Ownership swaps with each move: the list has the territory while the step is done, the task
  // while it is undone.
  EXPECT_FALSE(task->Owner());
  const TColor color = t->Color(), text = t->TextColor();
  fCenter.Undo();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(task->Owner());
  fCenter.Redo();
  EXPECT_EQ(t->Color(), color);
  EXPECT_EQ(t->TextColor(), text);
  // Undone and then dropped by a new step: freed, in no list.
  fCenter.Undo();
  // The new step drops the undone one and frees its task and territory, so neither task nor t may
  // be used after this.
  Do<TAddTerritory>(&fAlignment, std::make_unique<TTerritory>("Other", kColumns, 1));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Find("Other")->Index(), 0);
}

TEST_F(TerritoryTasks, DeletedTerritoryReturnsToItsPosition)
{
  std::vector<TTerritory*> ts;
  for (int i = 0; i < 5; ++i)
    ts.push_back(AddTerritory(QString("T%1").arg(i), {}));
  Do<TDeleteTerritory>(&fAlignment, ts[2]);
  EXPECT_EQ(fAlignment.Territory().Count(), 4);
  // Taking out T2 moves T3 from index 3 to 2; undo has to renumber everything behind the gap.
  EXPECT_EQ(ts[3]->Index(), 2);
  fCenter.Undo();
  ASSERT_EQ(fAlignment.Territory().Count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(fAlignment.Territory().Territory(i), ts[std::size_t(i)]);
    EXPECT_EQ(ts[std::size_t(i)]->Index(), i);
  }
  // Deleting a territory that is not in the list is refused.
  Do<TDeleteTerritory>(&fAlignment, ts[4]);
  // The territory is still alive, held by the first deletion. This second task is never recorded,
  // so it does not become another owner.
  auto again = std::make_unique<TDeleteTerritory>(&fAlignment, ts[4]);
  EXPECT_THROW(again->CheckRedo(), std::invalid_argument);
}

TEST_F(TerritoryTasks, RecolourUndoGivesBackBothColours)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  t->SetColor(0x00FF00);
  t->SetTextColor(0x123456);  // set by hand, not derived
  // Recolouring replaces the text colour set by hand. Undo cannot work that value out from the
  // fill colour, so the task must have kept it.
  Do<TRecolorTerritory>(t, TColor(0x000080));
  EXPECT_EQ(t->Color(), TColor(0x000080));
  EXPECT_NE(t->TextColor(), TColor(0x123456));
  fCenter.Undo();
  EXPECT_EQ(t->Color(), TColor(0x00FF00));
  EXPECT_EQ(t->TextColor(), TColor(0x123456));
  Do<TRecolorTerritoryText>(t, TColor(0x0000FF));
  EXPECT_EQ(t->TextColor(), TColor(0x0000FF));
  fCenter.Undo();
  EXPECT_EQ(t->TextColor(), TColor(0x123456));
}

TEST_F(TerritoryTasks, LockingEveryTerritoryUndoesToEachOnesState)
{
  TTerritory* a = AddTerritory("A", {});
  TTerritory* b = AddTerritory("B", {});
  TTerritory* c = AddTerritory("C", {});
  b->SetLocked(true);
  c->SetVisible(false);
  fCenter.BeginAction();
  for (TTerritory* t : {a, b, c}) {
    // Only territories not yet in the wanted state get a task. B gets none, so the undo leaves it
    // locked, while A and C are unlocked again.
    if (!t->Locked())
      Do<TLockTerritory>(t, true);
    if (!t->Visible())
      Do<TTerritoryVisible>(t, true);
  }
  fCenter.EndAction();
  EXPECT_TRUE(a->Locked() && b->Locked() && c->Locked());
  EXPECT_TRUE(c->Visible());
  fCenter.Undo();
  EXPECT_FALSE(a->Locked());
  EXPECT_TRUE(b->Locked());
  EXPECT_FALSE(c->Locked());
  EXPECT_FALSE(c->Visible());
  EXPECT_TRUE(a->Visible());
}

TEST_F(TerritoryTasks, TerritoryIDAndNameReKeyTheList)
{
  TTerritory* t = AddTerritory("T", {});
  AddTerritory("U", {});
  Do<TTerritoryIDName>(&fAlignment, t, "T9", "Ninth");
  EXPECT_EQ(fAlignment.Territory().Find("T9"), t);
  EXPECT_EQ(fAlignment.Territory().Find("T"), nullptr);
  EXPECT_EQ(t->Name(), "Ninth");
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Territory().Find("T"), t);
  EXPECT_EQ(t->Name(), "T");
  // Kept outside the history on purpose. Redo refuses the taken ID as well as CheckRedo, and must
  // do so before the list or the territory changes.
  TTerritoryIDName taken(&fAlignment, t, "U", "x");
  EXPECT_THROW(taken.CheckRedo(), std::invalid_argument);
  EXPECT_THROW(taken.Redo(), std::invalid_argument);
  EXPECT_EQ(fAlignment.Territory().Find("T"), t);
  EXPECT_EQ(t->ID(), "T");
}

TEST_F(TerritoryTasks, DistrictsAndRegions)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TDistrict* d1 = AddDistrict("D1", {t});
  TDistrict* d2 = AddDistrict("D2", {});
  TRegion* r = AddRegion("R", {d1});
  d1->SetColor(0x0000FF);
  const TColor color = d1->Color(), text = d1->TextColor();

  Do<TTerritoryChangeDistrict>(t, d2);
  EXPECT_EQ(t->District(), d2);
  EXPECT_EQ(d2->TerritoryCount(), 1);
  fCenter.Undo();
  EXPECT_EQ(t->District(), d1);
  EXPECT_EQ(d1->TerritoryCount(), 1);
  EXPECT_EQ(d2->TerritoryCount(), 0);

  Do<TDistrictChangeRegion>(d2, r);
  EXPECT_EQ(d2->Region(), r);
  fCenter.Undo();
  EXPECT_EQ(d2->Region(), nullptr);

  // A district deleted and brought back has its colours and position.
  t->SetDistrict(nullptr);
  // With its links cleared beforehand, the deletion task is tested on the district alone.
  d1->SetRegion(nullptr);
  Do<TDeleteDistrict>(&fAlignment, d1);
  EXPECT_EQ(fAlignment.District().Count(), 1);
  EXPECT_EQ(d2->Index(), 0);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.District().District(0), d1);
  EXPECT_EQ(d1->Color(), color);
  EXPECT_EQ(d1->TextColor(), text);

  // IDs are stored trimmed; a taken one is refused.
  Do<TDistrictChangeID>(&fAlignment, d1, "  D7 ");
  EXPECT_EQ(d1->ID(), "D7");
  EXPECT_EQ(fAlignment.District().Find("D7"), d1);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.District().Find("D1"), d1);
  // The check trims as well, so "D2 " clashes with D2.
  EXPECT_THROW(TDistrictChangeID(&fAlignment, d1, "D2 ").CheckRedo(), std::invalid_argument);
  Do<TRegionChangeID>(&fAlignment, r, " R2");
  EXPECT_EQ(fAlignment.Region().Find("R2"), r);
  fCenter.Undo();
  EXPECT_EQ(r->ID(), "R");

  Do<TDistrictChangeName>(d1, "North");
  Do<TRegionChangeName>(r, "East");
  Do<TRecolorRegion>(r, TColor(0x00FF00));
  Do<TRecolorDistrictText>(d1, TColor(0x111111));
  // No action is open, so the four tasks above are four steps and need four undos.
  fCenter.Undo();
  fCenter.Undo();
  fCenter.Undo();
  fCenter.Undo();
  EXPECT_EQ(d1->Name(), "D1");
  EXPECT_EQ(r->Name(), "R");
  EXPECT_EQ(d1->TextColor(), text);
}

TEST_F(TerritoryTasks, AddedDistrictWithATakenIDIsRefusedBeforeItIsRecorded)
{
  AddDistrict("D1", {});
  // Never performed or recorded, so the task and its new district are freed when the test ends.
  auto task = std::make_unique<TAddDistrict>(&fAlignment, std::make_unique<TDistrict>("D1"));
  EXPECT_THROW(task->CheckRedo(), std::invalid_argument);
  auto fresh = Do<TAddDistrict>(&fAlignment, std::make_unique<TDistrict>("D2"));
  EXPECT_EQ(fAlignment.District().Find("D2"), fresh->District());
  fCenter.Undo();
  // The undone step stays in the history for redo, so the task can still be asked.
  EXPECT_TRUE(fresh->Owned());
  EXPECT_EQ(fAlignment.District().Count(), 1);
  // Recording this step drops the undone district step, so fresh must not be used after it.
  auto region = Do<TAddRegion>(&fAlignment, std::make_unique<TRegion>("R1"));
  fCenter.Undo();
  EXPECT_TRUE(region->Owned());
  fCenter.Redo();
  EXPECT_EQ(fAlignment.Region().Find("R1"), region->Region());
  // Ownership passes from the list to the deletion task, while the earlier adding task no longer
  // owns the region, so it is freed once.
  Do<TDeleteRegion>(&fAlignment, region->Region());
  EXPECT_EQ(fAlignment.Region().Count(), 0);
  fCenter.Clear();  // the deleted region goes with the step
}

}  // namespace
