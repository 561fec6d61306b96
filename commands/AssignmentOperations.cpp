/*
 * Turns the user-level edits of accounts, zip codes and segments into changes of the alignment.
 * Assignments, deletions and renames are wrapped in undo tasks, which note the old state when they
 * are constructed, so a task has to be built before its change is made. Segment edits go straight
 * to the model on the GUI thread and are followed by Clear().
 */
#include <stdexcept>

#include "commands/AssignmentTasks.h"
#include "commands/CommandCenter.h"
#include "commands/GuiThread.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"

void TCommandCenter::AssignZips(TTerritory* territory, const TTerritoryZips& zips)
{
  // An empty set records nothing, so it leaves no step that would undo nothing. It also returns
  // before the task checks the territory for null.
  if (zips.Empty())
    return;
  RecordPerform(std::make_unique<TAssignZipList>(zips, territory));
}

void TCommandCenter::UnassignZips(const TTerritoryZips& zips)
{
  RecordPerform(std::make_unique<TUnassignZipList>(zips));
}

void TCommandCenter::AssignAccounts(TTerritory* territory, const TTerritoryAccounts& accounts)
{
  if (accounts.Empty())
    return;
  RecordPerform(std::make_unique<TAssignAccountList>(accounts, territory));
}

void TCommandCenter::UnassignAccounts(const TTerritoryAccounts& accounts)
{
  RecordPerform(std::make_unique<TUnassignAccountList>(accounts));
}

void TCommandCenter::AssignAccount(TAccount* account, TTerritory* territory)
{
  if (!territory)
    throw std::invalid_argument("An account is assigned to a territory, not to none");
  RecordPerform(std::make_unique<TAssignAccount>(account, territory));
}

// An override goes back to the territory of its host zip code through an ordinary account
// assignment, so it can be undone like one. Without a host, or with a host that has no territory,
// there is nowhere to return to and the account stays put.
void TCommandCenter::ResetOverride(TAccount* account)
{
  if (!account->IsOverride())
    return;
  TZipcode* host = account->HostZip();
  if (!host || !host->Territory())
    return;
  RecordPerform(std::make_unique<TAssignAccount>(account, host->Territory()));
}

void TCommandCenter::DeleteAccount(TAccount* account)
{
  PerformRecord(std::make_unique<TDeleteAccount>(fAlignment, account));
}

void TCommandCenter::DeleteAccounts(std::vector<TAccount*> accounts)
{
  if (!accounts.empty())
    PerformRecord(std::make_unique<TDeleteAccounts>(fAlignment, std::move(accounts)));
}

void TCommandCenter::RenameAccount(TAccount* account, const QString& newName)
{
  PerformRecord(std::make_unique<TChangeAccountName>(account, newName));
}

// No undo task is made for a segment change. Clear() comes after the change has succeeded, so it
// is not reached when Add throws.
TSegment* TCommandCenter::AddSegment(const QString& segmentName)
{
  AssertGuiThread("TCommandCenter::AddSegment");
  TSegment* segment = fAlignment->Account().Segment().Add(std::make_unique<TSegment>(segmentName));
  Clear();
  return segment;
}

void TCommandCenter::DeleteSegment(TSegment* segment)
{
  AssertGuiThread("TCommandCenter::DeleteSegment");
  fAlignment->Account().Segment().Delete(segment);
  Clear();
}

void TCommandCenter::ExchangeSegments(std::int32_t index1, std::int32_t index2)
{
  AssertGuiThread("TCommandCenter::ExchangeSegments");
  fAlignment->Account().Segment().Exchange(index1, index2);
  Clear();
}
