#include "commands/UndoAction.h"

#include <stdexcept>

#include "commands/AssignmentTasks.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"

TUndoAction::TUndoAction(TSalesForceAlignment* alignment) : fAlignment(alignment) {}

TUndoAction::~TUndoAction() = default;

TCustomUndoTask* TUndoAction::Add(std::unique_ptr<TCustomUndoTask> task)
{
  if (!task)
    throw std::invalid_argument("TUndoAction::Add: no task");
  fUpdatingAccounts = dynamic_cast<const TDeleteAccount*>(task.get()) != nullptr;
  fList.push_back(std::move(task));
  return fList.back().get();
}

std::unique_ptr<TCustomUndoTask> TUndoAction::ExtractLast()
{
  if (fList.empty())
    return nullptr;
  std::unique_ptr<TCustomUndoTask> task = std::move(fList.back());
  fList.pop_back();
  fUpdatingAccounts = !fList.empty() && dynamic_cast<const TDeleteAccount*>(fList.back().get()) != nullptr;
  return task;
}

template <class F> void TUndoAction::InAccountUpdate(F&& run)
{
  if (!fUpdatingAccounts || !fAlignment) {
    run();
    return;
  }
  // The account list leaves update mode (sorting once) however the loop
  // ends.
  TAlignmentAccounts& accounts = fAlignment->Account();
  accounts.SetUpdating(true);
  try {
    run();
  } catch (...) {
    accounts.SetUpdating(false);
    throw;
  }
  accounts.SetUpdating(false);
}

void TUndoAction::Redo()
{
  InAccountUpdate([this] {
    RunAllOrNone(
        fList.size(), [this](std::size_t i) { fList[i]->Redo(); }, [this](std::size_t i) { fList[i]->Undo(); });
  });
}

void TUndoAction::Undo()
{
  InAccountUpdate([this] {
    const std::size_t n = fList.size();
    RunAllOrNone(
        n, [this, n](std::size_t i) { fList[n - 1 - i]->Undo(); }, [this, n](std::size_t i) { fList[n - 1 - i]->Redo(); });
  });
}
