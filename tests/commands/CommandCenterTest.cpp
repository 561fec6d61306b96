/*
 * Exercises the undo history: recording, undo and redo, compound actions, the bookmark, event
 * order and the state left by a failure. The tests feed fake tasks to a command center; performing
 * one adds its delta to fValue, undoing it takes the delta off, and both are logged with a plus or
 * minus. A step is a single edit or the work between BeginAction and EndAction. Recording a new
 * step discards the undone ones after it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FakeTasks.h"
#include "commands/GuiThread.h"

namespace {

// The tasks made here share fValue, fLog and fFreed. The sum tells which steps are in force, the
// log in which order they ran, and fFreed how many tasks have been destroyed.
struct CommandCenterTest : ::testing::Test {
  TTestCommandCenter fCenter;
  TEventRecorder fEvents;
  QStringList fLog;
  int fValue = 0;
  int fFreed = 0;

  CommandCenterTest() { fCenter.SetEvents(&fEvents); }
  std::unique_ptr<TFakeTask> Task(const QString& name, int delta = 1)
  {
    return std::make_unique<TFakeTask>(name, fValue, delta, fLog, &fFreed);
  }
  // One step through the perform-then-record order.
  void Edit(const QString& name, int delta = 1) { fCenter.PerformRecord(Task(name, delta)); }
};

TEST_F(CommandCenterTest, EmptyHistoryCanNeitherUndoNorRedo)
{
  EXPECT_FALSE(fCenter.CanUndo());
  EXPECT_FALSE(fCenter.CanRedo());
  // Steps are indexed from 0, so -1 stands for no step done and, below, for no bookmark.
  EXPECT_EQ(fCenter.LastAction(), -1);
  EXPECT_EQ(fCenter.Bookmark(), -1);
  EXPECT_FALSE(fCenter.LiveAction());
  EXPECT_EQ(fCenter.AlignmentScope(), asZipsAccounts);
  EXPECT_TRUE(fCenter.CanEditTable());
}

TEST_F(CommandCenterTest, NewStepAfterUndoDropsTheRedoTail)
{
  // Each delta fills its own decimal digit, so the value names the steps in force: 1001 means A
  // and D.
  Edit("A", 1);
  Edit("B", 10);
  Edit("C", 100);
  fCenter.Undo();
  fCenter.Undo();
  EXPECT_EQ(fValue, 1);
  EXPECT_TRUE(fCenter.CanRedo());
  // Undone steps stay owned by the history in case of a redo. They are freed once D is recorded.
  EXPECT_EQ(fFreed, 0);
  Edit("D", 1000);
  EXPECT_EQ(fFreed, 2);  // B and C
  EXPECT_EQ(fCenter.Count(), 2);
  EXPECT_EQ(fCenter.LastAction(), 1);
  EXPECT_FALSE(fCenter.CanRedo());
  EXPECT_EQ(fValue, 1001);
  fCenter.Undo();
  fCenter.Undo();
  EXPECT_EQ(fValue, 0);
  EXPECT_EQ(fLog, QStringList({"+A", "+B", "+C", "-C", "-B", "+D", "-D", "-A"}));
}

TEST_F(CommandCenterTest, EventsFireInTheirOrder)
{
  Edit("A");
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty"}));
  fEvents.fLog.clear();
  fCenter.Undo();
  // Undo reports status, dirty, view; redo reports the same three in reverse. A plain edit reports
  // dirty alone.
  EXPECT_EQ(fEvents.fLog, QStringList({"status", "dirty", "view:0"}));
  fEvents.fLog.clear();
  fCenter.Redo();
  EXPECT_EQ(fEvents.fLog, QStringList({"view:0", "dirty", "status"}));
  fEvents.fLog.clear();
  fCenter.DoUpdateStatusBar();
  EXPECT_EQ(fEvents.fLog, QStringList({"status"}));
}

TEST_F(CommandCenterTest, RecordThenPerformFiresDirtyBeforeTheChange)
{
  int valueSeen = -1;
  fCenter.SetOnProjectDirty([&](TCommandCenter*) { valueSeen = fValue; });
  fCenter.RecordPerform(Task("A", 5));
  // Recording raises the dirty event. RecordPerform records first, so the handler still sees 0;
  // PerformRecord changes the value first, so it sees 5 + 5 = 10.
  EXPECT_EQ(valueSeen, 0);
  EXPECT_EQ(fValue, 5);
  fCenter.PerformRecord(Task("B", 5));
  EXPECT_EQ(valueSeen, 10);
}

TEST_F(CommandCenterTest, UnassignedEventsAreSkipped)
{
  fCenter.SetEvents(nullptr);
  Edit("A");
  fCenter.Undo();
  fCenter.Redo();
  fCenter.DoUpdateStatusBar();
  EXPECT_TRUE(fEvents.fLog.isEmpty());
  EXPECT_EQ(fValue, 1);
}

TEST_F(CommandCenterTest, EmptyActionLeavesNoStep)
{
  Edit("A");
  fEvents.fLog.clear();
  ASSERT_TRUE(fCenter.BeginAction());
  EXPECT_TRUE(fCenter.LiveAction());
  fCenter.EndAction();
  EXPECT_FALSE(fCenter.LiveAction());
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fCenter.LastAction(), 0);
  EXPECT_TRUE(fEvents.fLog.isEmpty());
}

TEST_F(CommandCenterTest, CompoundActionIsOneStepAndUndoesLastToFirst)
{
  ASSERT_TRUE(fCenter.BeginAction());
  Edit("A", 1);
  EXPECT_FALSE(fCenter.BeginAction());  // no nesting: the inner work joins
  Edit("B", 2);
  Edit("C", 4);
  EXPECT_EQ(fCenter.Count(), 0);
  EXPECT_TRUE(fEvents.fLog.isEmpty());
  // One EndAction is enough although BeginAction was called twice, because the refused call opened
  // nothing. The events were held back until this close, which raises a single dirty event for the
  // three edits.
  fCenter.EndAction();
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fCenter.Action(0)->Count(), 3);
  EXPECT_EQ(fEvents.fLog, QStringList({"dirty"}));
  fCenter.Undo();
  EXPECT_EQ(fValue, 0);
  fCenter.Redo();
  EXPECT_EQ(fValue, 7);
  EXPECT_EQ(fLog, QStringList({"+A", "+B", "+C", "-C", "-B", "-A", "+A", "+B", "+C"}));
}

TEST_F(CommandCenterTest, StepWhoseRedoFailsPartwayIsTakenBackAndStaysRedoable)
{
  ASSERT_TRUE(fCenter.BeginAction());
  Edit("A", 1);
  auto b = Task("B", 2);
  // The raw pointer lets the test switch the failure on and off after the history has taken
  // ownership.
  TFakeTask* failing = b.get();
  fCenter.PerformRecord(std::move(b));
  Edit("C", 4);
  fCenter.EndAction();
  fCenter.Undo();
  ASSERT_EQ(fValue, 0);
  fLog.clear();

  failing->fFailRedo = true;
  // A is redone, B throws, and A is undone again before the error goes out; C is not reached. The
  // position stays in front of the step, so a later redo runs it in full.
  EXPECT_THROW(fCenter.Redo(), std::invalid_argument);
  EXPECT_EQ(fValue, 0);
  EXPECT_EQ(fLog, QStringList({"+A", "-A"}));
  EXPECT_TRUE(fCenter.CanRedo());
  EXPECT_FALSE(fCenter.CanUndo());

  failing->fFailRedo = false;
  fCenter.Redo();
  EXPECT_EQ(fValue, 7);
  EXPECT_TRUE(fCenter.CanUndo());
}

TEST_F(CommandCenterTest, UndoImmediatelyLeavesARedoableStep)
{
  Edit("A", 1);
  fCenter.BeginAction();
  Edit("B", 2);
  Edit("C", 4);
  // The argument true undoes the action as it closes. It is still recorded, so there are two steps
  // with the position at 0, and a redo adds 2 + 4 again.
  fCenter.EndAction(true);
  EXPECT_EQ(fValue, 1);
  EXPECT_EQ(fCenter.Count(), 2);
  EXPECT_EQ(fCenter.LastAction(), 0);
  EXPECT_TRUE(fCenter.CanRedo());
  fCenter.Redo();
  EXPECT_EQ(fValue, 7);
}

TEST_F(CommandCenterTest, BookmarkStopsUndoAtIt)
{
  for (int i = 0; i < 4; ++i)
    Edit(QString("S%1").arg(i));
  // The bookmark takes the index of the last step done, 3 after four edits. Undo is refused while
  // LastAction equals it.
  fCenter.SetBookmark();
  EXPECT_EQ(fCenter.Bookmark(), 3);
  EXPECT_FALSE(fCenter.CanUndo());
  Edit("S4");
  Edit("S5");
  EXPECT_TRUE(fCenter.CanUndo());
  fCenter.Undo();
  EXPECT_TRUE(fCenter.CanUndo());
  fCenter.Undo();
  EXPECT_EQ(fCenter.LastAction(), 3);
  EXPECT_FALSE(fCenter.CanUndo());
  fCenter.ClearBookmark();
  EXPECT_TRUE(fCenter.CanUndo());
}

TEST_F(CommandCenterTest, UndoToBookmarkUndoesTheStepsSinceIt)
{
  for (int i = 0; i < 4; ++i)
    Edit(QString("S%1").arg(i));
  fCenter.SetBookmark();
  Edit("S4");
  Edit("S5");
  fLog.clear();
  // Undoes steps 5 and 4, stops at index 3 and clears the bookmark. The second call therefore has
  // no lower limit.
  fCenter.UndoToBookmark();
  EXPECT_EQ(fLog, QStringList({"-S5", "-S4"}));
  EXPECT_EQ(fCenter.Bookmark(), -1);
  EXPECT_EQ(fCenter.LastAction(), 3);
  fLog.clear();
  fCenter.UndoToBookmark();  // no bookmark: everything
  EXPECT_EQ(fLog, QStringList({"-S3", "-S2", "-S1", "-S0"}));
  EXPECT_EQ(fValue, 0);
}

TEST_F(CommandCenterTest, CancelledEditorTransactionCannotBeRedone)
{
  Edit("before");
  fCenter.SetBookmark();
  Edit("E1");
  Edit("E2");
  Edit("E3");
  fCenter.UndoToBookmark();
  // UndoToBookmark leaves E1 to E3 redoable. ClearForward frees them, which makes the cancel
  // final.
  fCenter.ClearForward();
  EXPECT_EQ(fValue, 1);
  EXPECT_FALSE(fCenter.CanRedo());
  EXPECT_EQ(fCenter.Bookmark(), -1);
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fFreed, 3);
}

TEST_F(CommandCenterTest, ClearFreesEveryStepAndTheOpenAction)
{
  Edit("A");
  Edit("B");
  fCenter.SetBookmark();
  fCenter.BeginAction();
  Edit("C");
  // C sits in the action that is still open, so it is freed in addition to the two recorded steps.
  // The action ends here too and needs no EndAction.
  fCenter.Clear();
  EXPECT_EQ(fFreed, 3);
  EXPECT_EQ(fCenter.Count(), 0);
  EXPECT_EQ(fCenter.LastAction(), -1);
  EXPECT_EQ(fCenter.Bookmark(), -1);
  EXPECT_FALSE(fCenter.LiveAction());
}

TEST_F(CommandCenterTest, OwningTasksFreeWhatTheyHoldExactlyOnce)
{
  // Done and dropped: the task frees the object; undone and dropped: the
  // object is back in its slot.
  std::unique_ptr<int> a = std::make_unique<int>(1), b = std::make_unique<int>(2);
  fCenter.PerformRecord(std::make_unique<TFakeOwningTask>(a));
  fCenter.PerformRecord(std::make_unique<TFakeOwningTask>(b));
  EXPECT_FALSE(a);
  fCenter.Undo();
  ASSERT_TRUE(b);
  fCenter.Clear();
  EXPECT_FALSE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, 2);
  {
    TTestCommandCenter other;
    std::unique_ptr<int> c = std::make_unique<int>(3);
    other.PerformRecord(std::make_unique<TFakeOwningTask>(c));
    other.Undo();
    other.Redo();
  }  // destroyed with the task holding c
}

TEST_F(CommandCenterTest, RefusedTaskIsNotRecorded)
{
  Edit("A");
  fEvents.fLog.clear();
  auto refused = Task("B");
  refused->fFailCheck = true;
  EXPECT_THROW(fCenter.RecordPerform(std::move(refused)), std::invalid_argument);
  EXPECT_TRUE(fEvents.fLog.isEmpty());  // refused before it was recorded
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fFreed, 1);

  // This failure comes when RecordPerform has already recorded the task, so the record must be
  // taken out again for the count to stay at 1.
  auto failing = Task("C");
  failing->fFailRedo = true;
  EXPECT_THROW(fCenter.RecordPerform(std::move(failing)), std::invalid_argument);
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fCenter.LastAction(), 0);

  failing = Task("D");
  failing->fFailRedo = true;
  EXPECT_THROW(fCenter.PerformRecord(std::move(failing)), std::invalid_argument);
  EXPECT_EQ(fCenter.Count(), 1);

  // Inside an open action the failed task alone is dropped. E stays, and the action closes as a
  // step with one task.
  fCenter.BeginAction();
  Edit("E");
  failing = Task("F");
  failing->fFailRedo = true;
  EXPECT_THROW(fCenter.RecordPerform(std::move(failing)), std::invalid_argument);
  fCenter.EndAction();
  ASSERT_EQ(fCenter.Count(), 2);
  EXPECT_EQ(fCenter.Action(1)->Count(), 1);
  fCenter.Undo();
  fCenter.Undo();
  EXPECT_EQ(fValue, 0);
}

TEST_F(CommandCenterTest, ActionThatThrowsIsClosedWithWhatWasRecorded)
{
  bool reset = false;
  auto stroke = [&] {
    // C's exception leaves the scope before End, which runs the callback and closes the action. A
    // and B are already carried out, so they are kept as a step; without it undo could not reach
    // their 1 + 2.
    TActionScope scope(fCenter, [&] { reset = true; });
    EXPECT_TRUE(scope.Opened());
    Edit("A", 1);
    Edit("B", 2);
    auto failing = Task("C");
    failing->fFailRedo = true;
    fCenter.PerformRecord(std::move(failing));
    scope.End();
  };
  EXPECT_THROW(stroke(), std::invalid_argument);
  EXPECT_TRUE(reset);
  EXPECT_FALSE(fCenter.LiveAction());
  ASSERT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fCenter.Action(0)->Count(), 2);
  // Later edits make steps of their own.
  Edit("D", 4);
  EXPECT_EQ(fCenter.Count(), 2);
  fCenter.Undo();
  fCenter.Undo();
  EXPECT_EQ(fValue, 0);
}

TEST_F(CommandCenterTest, ScopeInsideACallersActionJoinsIt)
{
  ASSERT_TRUE(fCenter.BeginAction());
  {
    // The scope opened nothing here, so its End leaves the caller's action live and B still lands
    // in the same step.
    TActionScope scope(fCenter);
    EXPECT_FALSE(scope.Opened());
    Edit("A");
    scope.End();
  }
  EXPECT_TRUE(fCenter.LiveAction());
  Edit("B");
  fCenter.EndAction();
  ASSERT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(fCenter.Action(0)->Count(), 2);
}

TEST_F(CommandCenterTest, ScopeWithUndoImmediately)
{
  {
    TActionScope scope(fCenter);
    Edit("A", 3);
    scope.End(true);
  }
  EXPECT_EQ(fValue, 0);
  EXPECT_TRUE(fCenter.CanRedo());
}

TEST_F(CommandCenterTest, EventHandlerThatThrowsAfterPerformStillRecords)
{
  // The second argument runs after the task is performed. The change is already made when it
  // throws, so the step has to be recorded before the exception goes on, or the edit could not be
  // undone.
  EXPECT_THROW(fCenter.PerformRecord(Task("A"), [] { throw std::runtime_error("view"); }), std::runtime_error);
  ASSERT_EQ(fCenter.Count(), 1);
  fCenter.Undo();
  EXPECT_EQ(fValue, 0);
}

TEST_F(CommandCenterTest, SettersAndCurrentView)
{
  fCenter.SetAlignmentScope(asAccounts);
  EXPECT_EQ(fCenter.AlignmentScope(), asAccounts);
  fCenter.SetCanEditTable(false);
  EXPECT_FALSE(fCenter.CanEditTable());
  fCenter.SetAlignment(nullptr);  // the same alignment keeps the history
  Edit("A");
  fCenter.SetAlignment(nullptr);
  EXPECT_EQ(fCenter.Count(), 1);
}

using CommandCenterDeathTest = CommandCenterTest;

// GoogleTest runs suites whose name ends in DeathTest ahead of the others; the alias gives this
// test that place with the same fixture.
TEST_F(CommandCenterDeathTest, ChangesOffTheGuiThreadStopInDebugBuilds)
{
#ifdef QT_NO_DEBUG
  GTEST_SKIP() << "the check is compiled in debug builds only";
#else
  // The threadsafe style runs the test program anew for the death check instead of only forking,
  // which matters for a statement that starts a thread. The test's own thread counts as the GUI
  // thread, so the call has to come from a worker.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_TRUE(OnGuiThread());
  EXPECT_DEATH(
      {
        std::thread worker([this] { fCenter.BeginAction(); });
        worker.join();
      },
      "GUI thread");
#endif
}

}  // namespace
