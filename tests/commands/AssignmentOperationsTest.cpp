/*
 * Runs assignment, deletion, rename and segment commands through a TCommandCenter on a small grid
 * alignment, and checks the model after the command, its undo and at times its redo. A command is
 * stored as an action holding tasks, and Task(0) is cast to its concrete type to see how many
 * elements it really took. Totals are captured before a command so that undo can be held to the
 * former state. In the cells summed here the first value of Cell(r, c) is 6r + c + 1, to which
 * accounts add their own.
 */
#include "AlignmentFixture.h"
#include "commands/AssignmentTasks.h"

namespace {

using AssignmentOperations = TAlignmentFixture;

TEST_F(AssignmentOperations, ZipsFromTwoTerritoriesAndUnassignedGroundGoBackWhereTheyWere)
{
  TTerritory* a = AddTerritory("A", {{0, 0}, {0, 1}});
  TTerritory* b = AddTerritory("B", {{1, 0}, {1, 1}});
  TTerritory* t = AddTerritory("T", {{2, 0}});
  const auto totalsA = Totals(a), totalsB = Totals(b), totalsT = Totals(t);
  const double areaA = a->Shape()->Area(), areaT = t->Shape()->Area();

  // One command takes ground from A, from B and from no territory, so the former owner has to be
  // remembered for each zip.
  fCenter.AssignZips(t, Zips({Cell(0, 1), Cell(1, 1), Cell(3, 3), Cell(2, 0)}));
  ASSERT_EQ(fCenter.Count(), 1);
  const auto* task = dynamic_cast<const TAssignZipList*>(fCenter.Action(0)->Task(0));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Count(), 3);  // 2,0 is in T already
  EXPECT_EQ(Cell(0, 1)->Territory(), t);
  EXPECT_EQ(Cell(3, 3)->Territory(), t);
  EXPECT_EQ(t->Zipcodes().Count(), 4);
  // Cells (2,0), (0,1), (1,1) and (3,3) carry 13, 2, 8 and 22, which makes 45.
  EXPECT_DOUBLE_EQ(t->GetData(0), 13 + 2 + 8 + 22);

  fCenter.Undo();
  EXPECT_EQ(Cell(0, 1)->Territory(), a);
  EXPECT_EQ(Cell(1, 1)->Territory(), b);
  EXPECT_EQ(Cell(3, 3)->Territory(), nullptr);
  EXPECT_EQ(Cell(2, 0)->Territory(), t);
  EXPECT_EQ(Totals(a), totalsA);
  EXPECT_EQ(Totals(b), totalsB);
  EXPECT_EQ(Totals(t), totalsT);
  // Areas get a tolerance; the totals above must return exactly.
  EXPECT_NEAR(a->Shape()->Area(), areaA, 1e-9);
  EXPECT_NEAR(t->Shape()->Area(), areaT, 1e-9);

  fCenter.Redo();
  EXPECT_EQ(t->Zipcodes().Count(), 4);
  EXPECT_EQ(a->Zipcodes().Count(), 1);
  EXPECT_EQ(b->Zipcodes().Count(), 1);
}

TEST_F(AssignmentOperations, EmptyAndNoOpSets)
{
  TTerritory* t = AddTerritory("T", {{0, 0}, {0, 1}});
  // Assigning an empty set leaves no action and no event, whereas the empty unassignment further
  // down is recorded.
  fCenter.AssignZips(t, TTerritoryZips());
  fCenter.AssignAccounts(t, TTerritoryAccounts());
  EXPECT_EQ(fCenter.Count(), 0);
  EXPECT_TRUE(fEvents.fLog.isEmpty());

  // Zips all in the target: one step that changes nothing.
  fCenter.AssignZips(t, Zips({Cell(0, 0), Cell(0, 1)}));
  ASSERT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(dynamic_cast<const TAssignZipList*>(fCenter.Action(0)->Task(0))->Count(), 0);
  // Unassigned zips: an unassignment without elements, recorded too.
  fCenter.UnassignZips(Zips({Cell(4, 4)}));
  fCenter.UnassignAccounts(TTerritoryAccounts());
  ASSERT_EQ(fCenter.Count(), 3);
  EXPECT_EQ(dynamic_cast<const TUnassignZipList*>(fCenter.Action(1)->Task(0))->Count(), 0);
  // None of these operations tells the views or the status bar.
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty", "dirty", "dirty"}));
  // Undoing steps without elements must leave T's two zips alone.
  fCenter.Undo();
  fCenter.Undo();
  fCenter.Undo();
  EXPECT_EQ(t->Zipcodes().Count(), 2);
}

TEST_F(AssignmentOperations, RecordedBeforePerformed)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  // Starts as t so that nullptr proves two things: the handler ran, and it ran while the cell was
  // still unassigned.
  TTerritory* seen = t;
  fCenter.SetOnProjectDirty([&](TCommandCenter*) { seen = Cell(1, 1)->Territory(); });
  fCenter.AssignZips(t, Zips({Cell(1, 1)}));
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(Cell(1, 1)->Territory(), t);
  // Deletion and renaming perform first.
  TAccount* account = AddAccount("A1", Cell(0, 0), 5, t);
  QString name;
  fCenter.SetOnProjectDirty([&](TCommandCenter*) { name = account->Name(); });
  fCenter.RenameAccount(account, "Acme");
  EXPECT_EQ(name, "Acme");
}

TEST_F(AssignmentOperations, UnassignZipsOfSeveralTerritories)
{
  TTerritory* a = AddTerritory("A", {{0, 0}, {0, 1}});
  TTerritory* b = AddTerritory("B", {{1, 0}});
  // Cell(5, 5) has no territory and must be passed over, both here and by the undo.
  fCenter.UnassignZips(Zips({Cell(0, 1), Cell(1, 0), Cell(5, 5)}));
  EXPECT_EQ(a->Zipcodes().Count(), 1);
  EXPECT_EQ(b->Zipcodes().Count(), 0);
  // B stays in place with its only zip gone, and its total falls from 7 to 0.
  EXPECT_DOUBLE_EQ(b->GetData(0), 0);
  fCenter.Undo();
  EXPECT_EQ(Cell(0, 1)->Territory(), a);
  EXPECT_EQ(Cell(1, 0)->Territory(), b);
  EXPECT_DOUBLE_EQ(b->GetData(0), 7);
  EXPECT_EQ(Cell(5, 5)->Territory(), nullptr);
}

TEST_F(AssignmentOperations, ZipsMovedAloneLeaveOverridesThatResetOverrideMoves)
{
  TTerritory* a = AddTerritory("A", {{0, 0}, {0, 1}});
  TTerritory* b = AddTerritory("B", {{1, 0}});
  TAccount* account = AddAccount("A1", Cell(0, 1), 10, a);
  TAccount* other = AddAccount("A2", Cell(0, 0), 20, a);
  fCenter.AssignZips(b, Zips({Cell(0, 1)}));
  EXPECT_EQ(account->Territory(), a);
  // An override is an account whose territory differs from its host's: the host moved to B, A1
  // stayed in A.
  EXPECT_TRUE(account->IsOverride());

  fCenter.ResetOverride(other);  // not an override
  EXPECT_EQ(fCenter.Count(), 1);
  fCenter.ResetOverride(account);
  EXPECT_EQ(fCenter.Count(), 2);
  EXPECT_EQ(account->Territory(), b);
  EXPECT_FALSE(account->IsOverride());
  // B's cells give 7 and 2, the account 10.
  EXPECT_DOUBLE_EQ(b->GetData(0), 7 + 2 + 10);
  fCenter.Undo();
  EXPECT_EQ(account->Territory(), a);

  // A host without a territory: nothing.
  fCenter.UnassignZips(Zips({Cell(0, 1)}));
  fCenter.ResetOverride(account);
  // The unassignment replaced the undone reset, so the count is 1 + 1 = 2; recording another reset
  // would make it 3.
  EXPECT_EQ(fCenter.Count(), 2);
}

TEST_F(AssignmentOperations, AccountAssignmentsUndoToTheirFormerTerritories)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* t = AddTerritory("T", {{1, 1}});
  TAccount* inA = AddAccount("A1", Cell(0, 0), 10, a);
  TAccount* loose = AddAccount("A2", Cell(3, 3), 20);
  TAccount* inT = AddAccount("A3", Cell(1, 1), 40, t);
  const auto totalsA = Totals(a), totalsT = Totals(t);

  fCenter.AssignAccounts(t, Accounts({inA, loose, inT}));
  // Unlike zips, accounts already in the target count as elements, so inT makes this 3.
  EXPECT_EQ(dynamic_cast<const TAssignAccountList*>(fCenter.Action(0)->Task(0))->Count(), 3);
  EXPECT_EQ(t->Accounts().Count(), 3);
  EXPECT_EQ(t->GetSegmentCount(0), 3);
  // The cell gives 8 and the accounts 10, 20 and 40, together 78.
  EXPECT_DOUBLE_EQ(t->GetData(0), 8 + 10 + 20 + 40);
  fCenter.Undo();
  EXPECT_EQ(inA->Territory(), a);
  EXPECT_EQ(loose->Territory(), nullptr);
  EXPECT_EQ(inT->Territory(), t);
  EXPECT_EQ(Totals(a), totalsA);
  EXPECT_EQ(Totals(t), totalsT);
  EXPECT_EQ(a->GetSegmentCount(0), 1);

  fCenter.AssignAccount(loose, t);
  EXPECT_EQ(loose->Territory(), t);
  fCenter.Undo();
  EXPECT_EQ(loose->Territory(), nullptr);
  EXPECT_EQ(Totals(t), totalsT);

  fCenter.UnassignAccounts(Accounts({inA, loose}));
  // loose has no territory and is skipped. Index 0 holds this command because the undone ones
  // before it were discarded.
  EXPECT_EQ(dynamic_cast<const TUnassignAccountList*>(fCenter.Action(0)->Task(0))->Count(), 1);
  EXPECT_EQ(inA->Territory(), nullptr);
  fCenter.Undo();
  EXPECT_EQ(inA->Territory(), a);
  EXPECT_EQ(Totals(a), totalsA);
}

TEST_F(AssignmentOperations, AccountListThatFailsPartwayChangesNothing)
{
  TTerritory* a = AddTerritory("A", {{0, 0}});
  TTerritory* t = AddTerritory("T", {{1, 1}});
  TAccount* first = AddAccount("A1", Cell(0, 0), 10, a);
  TAccount* broken = AddAccount("A2", Cell(3, 3), 20);
  broken->SetSegmentIndex(7);  // no such segment: its assignment raises
  const auto totalsA = Totals(a), totalsT = Totals(t);

  // Whatever was moved before the throw has to be rolled back, totals and segment counts included,
  // and the failed command may not stay in the history.
  EXPECT_THROW(fCenter.AssignAccounts(t, Accounts({first, broken})), std::out_of_range);
  EXPECT_EQ(first->Territory(), a);
  EXPECT_EQ(broken->Territory(), nullptr);
  EXPECT_EQ(Totals(a), totalsA);
  EXPECT_EQ(Totals(t), totalsT);
  EXPECT_EQ(a->GetSegmentCount(0), 1);
  EXPECT_EQ(t->GetSegmentCount(0), 0);
  EXPECT_EQ(fCenter.Count(), 0);
}

TEST_F(AssignmentOperations, DeletedAccountComesBackEverywhere)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TAccount* account = AddAccount("A1", Cell(0, 0), 10, t);
  const auto totals = Totals(t);
  const double hostTotal = Cell(0, 0)->GetAccountData(0);

  fCenter.DeleteAccount(account);
  EXPECT_EQ(fAlignment.Account().Count(), 0);
  EXPECT_FALSE(Cell(0, 0)->Accounts().Contains("A1"));
  EXPECT_EQ(t->Accounts().Count(), 0);
  EXPECT_TRUE(fCenter.Action(0)->UpdatingAccounts());
  // The task owns the removed account while the deletion stands, which lets undo return the same
  // object.
  EXPECT_TRUE(dynamic_cast<const TDeleteAccount*>(fCenter.Action(0)->Task(0))->Owner());

  fCenter.Undo();
  EXPECT_EQ(fAlignment.Account().Find("A1"), account);
  EXPECT_TRUE(Cell(0, 0)->Accounts().Contains("A1"));
  EXPECT_EQ(account->HostZip(), Cell(0, 0));
  EXPECT_EQ(account->Territory(), t);
  EXPECT_EQ(Totals(t), totals);
  EXPECT_DOUBLE_EQ(Cell(0, 0)->GetAccountData(0), hostTotal);
  // The update bracket around the account list must be closed again once the undo is over.
  EXPECT_FALSE(fAlignment.Account().Updating());

  // Undone, then dropped: the account stays in the model.
  fCenter.Clear();
  EXPECT_EQ(fAlignment.Account().Find("A1"), account);
  // Done, then dropped: the task frees it (the sanitizer build checks).
  fCenter.DeleteAccount(account);
  fCenter.Clear();
  EXPECT_EQ(fAlignment.Account().Count(), 0);
  EXPECT_FALSE(Cell(0, 0)->Accounts().Contains("A1"));
}

TEST_F(AssignmentOperations, DeletingAnAccountOfAnotherAlignmentIsRefused)
{
  TSalesForceAlignment other;
  auto a = std::make_unique<TAccount>("X", kColumns, 0);
  TAccount* stranger = other.Account().Add(std::move(a));
  // The refusal leaves nothing recorded or removed, so the stranger stays in its own alignment.
  EXPECT_THROW(fCenter.DeleteAccount(stranger), std::invalid_argument);
  EXPECT_EQ(fCenter.Count(), 0);
  EXPECT_EQ(other.Account().Find("X"), stranger);
}

TEST_F(AssignmentOperations, ActionsWithoutADeletionLastDoNotBracketTheAccounts)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  TAccount* a1 = AddAccount("A1", Cell(0, 0), 10, t);
  TAccount* a2 = AddAccount("A2", Cell(0, 0), 10, t);
  // Both commands form one action, so a single undo reverts them. A deletion on its own reports
  // UpdatingAccounts, as the earlier deletion test shows; with the rename last the action does
  // not.
  fCenter.BeginAction();
  fCenter.DeleteAccount(a1);
  fCenter.RenameAccount(a2, "B");
  fCenter.EndAction();
  EXPECT_FALSE(fCenter.Action(0)->UpdatingAccounts());
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Account().Count(), 2);
  EXPECT_EQ(a2->Name(), "");
  fCenter.Redo();
  EXPECT_EQ(fAlignment.Account().Count(), 1);
}

TEST_F(AssignmentOperations, SegmentEditsClearTheHistory)
{
  TTerritory* t = AddTerritory("T", {{0, 0}});
  fCenter.AssignZips(t, Zips({Cell(1, 1)}));
  fCenter.AssignZips(t, Zips({Cell(2, 2)}));
  // One step undone and one left, so there is both an undo and a redo to lose.
  fCenter.Undo();
  ASSERT_TRUE(fCenter.CanUndo() && fCenter.CanRedo());
  TSegment* segment = fCenter.AddSegment("Key");
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->Name(), "Key");
  EXPECT_FALSE(fCenter.CanUndo());
  EXPECT_FALSE(fCenter.CanRedo());
  fCenter.AddSegment("Other");
  // Gives the exchange a history to clear; the assignment before the segment deletion does the
  // same.
  fCenter.AssignZips(t, Zips({Cell(2, 2)}));
  // Key sits at 1 and Other at 2, so the exchange puts Key at 2.
  fCenter.ExchangeSegments(1, 2);
  EXPECT_EQ(fAlignment.Account().Segment().GetSegment(2)->Name(), "Key");
  EXPECT_EQ(fCenter.Count(), 0);
  fCenter.AssignZips(t, Zips({Cell(3, 3)}));
  fCenter.DeleteSegment(fAlignment.Account().Segment().GetSegment("Key"));
  EXPECT_EQ(fCenter.Count(), 0);
}

}  // namespace
