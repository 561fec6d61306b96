/*
 * Keeps a linear undo history in which an index, fLastAction, separates done steps from the redo
 * tail. A task joins the open action if there is one, otherwise it is wrapped in an action of its
 * own and pushed as a step. Undo and Redo run the action next to the index, move the index, and
 * then notify the handlers. RecordPerform and PerformRecord differ in whether a task enters the
 * history before or after it runs, and TActionScope ties BeginAction and EndAction to a C++ scope.
 */
#include "commands/CommandCenter.h"

#include "commands/CommandView.h"
#include "commands/GuiThread.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

TCommandCenter::TCommandCenter(TSalesForceAlignment* alignment, TPreferences* preferences,
                               TOnCommandNotify onUpdateStatusBar)
    : fAlignment(alignment), fPreferences(preferences), fOnUpdateStatusBar(std::move(onUpdateStatusBar))
{
}

TCommandCenter::~TCommandCenter()
{
  // Tasks free what they own; the newest steps go first, as they would be
  // dropped one by one.
  fTempAction.reset();
  Drop(0);
}

void TCommandCenter::SetAlignment(TSalesForceAlignment* value)
{
  if (value == fAlignment)
    return;
  // Recorded tasks can hold pointers to the old alignment, so they are freed before the pointer
  // changes.
  Clear();
  fAlignment = value;
}

void TCommandCenter::SetEvents(ICommandCenterEvents* events)
{
  if (events == nullptr) {
    fOnProjectDirty = nullptr;
    fOnSetViewState = nullptr;
    fOnGetCurrentView = nullptr;
    fOnUpdateStatusBar = nullptr;
    return;
  }
  fOnProjectDirty = [events](TCommandCenter* sender) { events->OnProjectDirty(sender); };
  fOnSetViewState = [events](TCommandCenter* sender, TViewState state) { events->OnSetViewState(sender, state); };
  fOnGetCurrentView = [events](TCommandCenter* sender) { return events->OnGetCurrentView(sender); };
  fOnUpdateStatusBar = [events](TCommandCenter* sender) { events->OnUpdateStatusBar(sender); };
}

void TCommandCenter::Drop(std::int32_t fromIndex)
{
  while (std::int32_t(fList.size()) > fromIndex)
    fList.pop_back();
}

TCustomUndoTask* TCommandCenter::InternalAddTask(std::unique_ptr<TCustomUndoTask> task)
{
  AssertGuiThread("TCommandCenter::InternalAddTask");
  if (fTempAction)
    return fTempAction->Add(std::move(task));
  auto action = std::make_unique<TUndoAction>(fAlignment);
  TCustomUndoTask* added = action->Add(std::move(task));
  PushAction(std::move(action));
  return added;
}

TCustomUndoTask* TCommandCenter::AddTask(std::unique_ptr<TCustomUndoTask> task)
{
  return InternalAddTask(std::move(task));
}

void TCommandCenter::PushAction(std::unique_ptr<TUndoAction> action)
{
  // With five steps and fLastAction at 2, Drop(3) frees steps 4 and 3; the new step then lands at
  // index 3 and fLastAction follows it.
  Drop(fLastAction + 1);
  fList.push_back(std::move(action));
  ++fLastAction;
  DoProjectDirty();
}

bool TCommandCenter::BeginAction()
{
  AssertGuiThread("TCommandCenter::BeginAction");
  if (fTempAction)
    return false;
  fTempAction = std::make_unique<TUndoAction>(fAlignment);
  return true;
}

void TCommandCenter::EndAction(bool undoImmediately)
{
  AssertGuiThread("TCommandCenter::EndAction");
  // Taking the action out first closes it, so handlers called by PushAction already see
  // LiveAction() as false. An empty action returns before PushAction and leaves the redo tail
  // alone.
  std::unique_ptr<TUndoAction> action = std::move(fTempAction);
  if (!action || action->Count() == 0)
    return;
  PushAction(std::move(action));
  if (undoImmediately)
    Undo();
}

void TCommandCenter::EndTerritoryUpdate()
{
  // Territories left in update mode rebuild their shapes once, together.
  if (fAlignment)
    fAlignment->Territory().SetUpdating(false);
}

void TCommandCenter::Undo()
{
  AssertGuiThread("TCommandCenter::Undo");
  if (fLastAction < 0 || fLastAction >= Count())
    return;
  fList[std::size_t(fLastAction)]->Undo();
  // The index moves only after the action's Undo returns; if that throws, the step still counts as
  // done.
  --fLastAction;
  EndTerritoryUpdate();
  DoUpdateStatusBar();
  DoProjectDirty();
  DoSetViewState(msDirty);
}

void TCommandCenter::Redo()
{
  AssertGuiThread("TCommandCenter::Redo");
  if (fLastAction + 1 >= Count())
    return;
  // The step counts as redone only when its tasks all were.
  fList[std::size_t(fLastAction + 1)]->Redo();
  ++fLastAction;
  EndTerritoryUpdate();
  DoSetViewState(msDirty);
  DoProjectDirty();
  DoUpdateStatusBar();
}

bool TCommandCenter::CanUndo() const
{
  // With the bookmark at 1, this is true while fLastAction is 2 and false once it reaches 1.
  // Without a bookmark the limit is -1, so one done step is enough.
  return !fList.empty() && fBookmark < fLastAction;
}

bool TCommandCenter::CanRedo() const
{
  return !fList.empty() && fLastAction < Count() - 1;
}

void TCommandCenter::Clear()
{
  fTempAction.reset();
  Drop(0);
  fLastAction = -1;
  fBookmark = -1;
}

void TCommandCenter::ClearForward()
{
  Drop(fLastAction + 1);
}

void TCommandCenter::UndoToBookmark()
{
  // The undone steps stay in the list as the redo tail, and each pass fires the events of a single
  // Undo.
  while (fLastAction >= 0 && fLastAction != fBookmark)
    Undo();
  fBookmark = -1;
}

void TCommandCenter::DoUpdateStatusBar()
{
  if (fOnUpdateStatusBar)
    fOnUpdateStatusBar(this);
}

void TCommandCenter::DoProjectDirty()
{
  if (fOnProjectDirty)
    fOnProjectDirty(this);
}

void TCommandCenter::DoSetViewState(TViewState state)
{
  if (fOnSetViewState)
    fOnSetViewState(this, state);
}

ICommandView* TCommandCenter::DoGetCurrentView()
{
  return fOnGetCurrentView ? fOnGetCurrentView(nullptr) : nullptr;
}

void TCommandCenter::TakeBackLastTask()
{
  if (fTempAction) {
    // Only the failed task leaves; the action stays open with its earlier tasks.
    fTempAction->ExtractLast();
    return;
  }
  // The task made a step of its own, now the last one.
  if (fLastAction >= 0 && fLastAction == Count() - 1) {
    fList.pop_back();
    --fLastAction;
    // A bookmark on the removed step moves back with the index, for example from 3 to 2.
    if (fBookmark > fLastAction)
      fBookmark = fLastAction;
  }
}

TCustomUndoTask* TCommandCenter::RecordPerform(std::unique_ptr<TCustomUndoTask> task)
{
  AssertGuiThread("TCommandCenter::RecordPerform");
  // Checked before recording because a new step drops the redo tail; a task refused here leaves
  // the history untouched.
  task->CheckRedo();
  TCustomUndoTask* recorded = InternalAddTask(std::move(task));
  try {
    recorded->Redo();
  } catch (...) {
    TakeBackLastTask();
    throw;
  }
  return recorded;
}

TCustomUndoTask* TCommandCenter::PerformRecord(std::unique_ptr<TCustomUndoTask> task,
                                               const std::function<void()>& afterPerform)
{
  AssertGuiThread("TCommandCenter::PerformRecord");
  task->CheckRedo();
  // If this throws, nothing has been recorded and the task is freed with the parameter.
  task->Redo();
  if (!afterPerform)
    return InternalAddTask(std::move(task));
  try {
    afterPerform();
  } catch (...) {
    // The model has already changed, so the task is recorded even now; otherwise that change could
    // not be undone.
    InternalAddTask(std::move(task));
    throw;
  }
  return InternalAddTask(std::move(task));
}

TActionScope::TActionScope(TCommandCenter& commandCenter, std::function<void()> onExit)
    : fCommandCenter(commandCenter), fOnExit(std::move(onExit)), fOpened(commandCenter.BeginAction())
{
}

void TActionScope::End(bool undoImmediately)
{
  if (!fOpened)
    return;
  // Cleared before the call so that the destructor's End() does nothing after an explicit one.
  fOpened = false;
  fCommandCenter.EndAction(undoImmediately);
}

TActionScope::~TActionScope()
{
  // On the way out of an exception the step keeps what was recorded; an
  // event handler that raises now must not end the program.
  try {
    End();
  } catch (...) {
  }
  // Runs even when this scope joined a caller's action and opened none.
  if (fOnExit) {
    try {
      fOnExit();
    } catch (...) {
    }
  }
}
