#include "commands/UndoAction.h"

#include <stdexcept>
#include <unordered_set>

#include "commands/AssignmentTasks.h"
#include "commands/TerritoryTasks.h"
#include "model/AccountSet.h"
#include "model/ParallelLoop.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

// The territories of an action that moves at least half as many zip codes as
// they hold between them (an optimizer result, a large paste): they stay in
// update mode while its tasks run, so that their shapes are rebuilt once at
// the end, together, instead of patched move by move. None when the
// territory list is itself in update mode.
class TShapeBatch {
public:
  TShapeBatch(TSalesForceAlignment* alignment, const std::vector<std::unique_ptr<TCustomUndoTask>>& tasks)
  {
    if (!alignment || alignment->Territory().Updating())
      return;
    std::int64_t moves = 0;
    for (const auto& task : tasks) {
      if (const auto* assign = dynamic_cast<const TAssignZipList*>(task.get())) {
        Touch(assign->Territory());
        for (std::int32_t i = 0; i < assign->Count(); ++i)
          Touch(assign->Element(i).OldTerritory());
        moves += assign->Count();
      } else if (const auto* unassign = dynamic_cast<const TUnassignZipList*>(task.get())) {
        for (std::int32_t i = 0; i < unassign->Count(); ++i)
          Touch(unassign->Element(i).OldTerritory());
        moves += unassign->Count();
      }
    }
    std::int64_t held = 0;
    for (const TTerritory* t : fTerritories)
      held += t->Zipcodes().Count();
    if (moves == 0 || 2 * moves < held) {
      fTerritories.clear();
      fSet.clear();
    }
  }

  // The shapes are rebuilt however run ends.
  template <class F> void Run(F&& run)
  {
    for (TTerritory* t : fTerritories)
      t->SetUpdating(true);
    try {
      run();
    } catch (...) {
      Rebuild();
      throw;
    }
    Rebuild();
  }

  // A territory put back in the list takes the list's mode: one of the
  // batch goes back into update mode.
  void Resume(const TCustomUndoTask& task) const
  {
    TTerritory* t = nullptr;
    if (const auto* add = dynamic_cast<const TAddTerritory*>(&task))
      t = add->Territory();
    else if (const auto* del = dynamic_cast<const TDeleteTerritory*>(&task))
      t = del->Territory();
    if (t && !t->Updating() && fSet.count(t))
      t->SetUpdating(true);
  }

private:
  void Touch(TTerritory* t)
  {
    if (t && !t->Updating() && fSet.insert(t).second)
      fTerritories.push_back(t);
  }
  void Rebuild() const
  {
    ParallelForEachLongestFirst(
        std::int32_t(fTerritories.size()),
        [&](std::int32_t i) { return fTerritories[std::size_t(i)]->Zipcodes().Count(); },
        [&](std::int32_t i) { fTerritories[std::size_t(i)]->SetUpdating(false); });
  }

  std::vector<TTerritory*> fTerritories;
  std::unordered_set<const TTerritory*> fSet;
};

}  // namespace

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
  TShapeBatch batch(fAlignment, fList);
  batch.Run([&] {
    InAccountUpdate([&] {
      RunAllOrNone(
          fList.size(),
          [&](std::size_t i) {
            fList[i]->Redo();
            batch.Resume(*fList[i]);
          },
          [&](std::size_t i) {
            fList[i]->Undo();
            batch.Resume(*fList[i]);
          });
    });
  });
}

void TUndoAction::Undo()
{
  TShapeBatch batch(fAlignment, fList);
  batch.Run([&] {
    InAccountUpdate([&] {
      const std::size_t n = fList.size();
      RunAllOrNone(
          n,
          [&](std::size_t i) {
            fList[n - 1 - i]->Undo();
            batch.Resume(*fList[n - 1 - i]);
          },
          [&](std::size_t i) {
            fList[n - 1 - i]->Redo();
            batch.Resume(*fList[n - 1 - i]);
          });
    });
  });
}
