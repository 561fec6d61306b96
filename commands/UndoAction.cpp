#include "commands/UndoAction.h"

#include <stdexcept>

TUndoAction::TUndoAction(TSalesForceAlignment* alignment) : fAlignment(alignment) {}

TUndoAction::~TUndoAction() = default;

TCustomUndoTask* TUndoAction::Add(std::unique_ptr<TCustomUndoTask> task)
{
  if (!task)
    throw std::invalid_argument("TUndoAction::Add: no task");
  fUpdatingAccounts = false;
  fList.push_back(std::move(task));
  return fList.back().get();
}

std::unique_ptr<TCustomUndoTask> TUndoAction::ExtractLast()
{
  if (fList.empty())
    return nullptr;
  std::unique_ptr<TCustomUndoTask> task = std::move(fList.back());
  fList.pop_back();
  fUpdatingAccounts = false;
  return task;
}

template <class F> void TUndoAction::InAccountUpdate(F&& run)
{
  run();
}

void TUndoAction::Redo()
{
  InAccountUpdate([this] {
    for (auto& task : fList)
      task->Redo();
  });
}

void TUndoAction::Undo()
{
  InAccountUpdate([this] {
    for (auto it = fList.rbegin(); it != fList.rend(); ++it)
      (*it)->Undo();
  });
}
