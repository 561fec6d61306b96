#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "commands/UndoTask.h"

class TSalesForceAlignment;

// One step of undo and redo: the tasks recorded in it, in recording order.
class TUndoAction {
public:
  explicit TUndoAction(TSalesForceAlignment* alignment);
  ~TUndoAction();
  TUndoAction(const TUndoAction&) = delete;
  TUndoAction& operator=(const TUndoAction&) = delete;

  // Takes the task; UpdatingAccounts follows the last task added.
  TCustomUndoTask* Add(std::unique_ptr<TCustomUndoTask> task);
  // Hands the last task back (a task that failed when first performed).
  std::unique_ptr<TCustomUndoTask> ExtractLast();
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // Range-checked.
  TCustomUndoTask* Task(std::int32_t index) const { return fList.at(std::size_t(index)).get(); }
  // The last task added deletes an account: the task loops run with the
  // account list in update mode, which sorts it once at the end.
  bool UpdatingAccounts() const { return fUpdatingAccounts; }

  // Every task's Redo, first to last.
  void Redo();
  // Every task's Undo, last to first.
  void Undo();

private:
  template <class F> void InAccountUpdate(F&& run);

  std::vector<std::unique_ptr<TCustomUndoTask>> fList;
  bool fUpdatingAccounts = false;
  TSalesForceAlignment* fAlignment;
};
