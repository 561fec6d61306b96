/*
 * Implements the undo tasks for moving, unassigning, deleting and renaming. Each task notes the
 * former state, mostly in its constructor, then Redo applies the change and Undo restores from
 * those notes, so the two are meant to alternate. Zip code lists group their elements by former
 * territory and move each group with one set operation, while account lists run element by element
 * through RunAllOrNone. The deletion tasks also take ownership of the accounts while these are out
 * of the alignment.
 */
#include "commands/AssignmentTasks.h"

#include <QHash>
#include <stdexcept>

#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"

namespace {

// Zip codes grouped by a territory, the groups in the order their
// territories were first met.
class TZipGroups {
public:
  // Finds the territory's group through the index or opens a new one at the end, then adds the zip
  // code. Adding zips for T1, T2, T1 gives two groups, T1 with two zips and T2 with one.
  void Add(TTerritory* territory, TZipcode* zip)
  {
    auto it = fIndex.constFind(territory);
    std::size_t k;
    if (it == fIndex.constEnd()) {
      k = fGroups.size();
      fIndex.insert(territory, k);
      fGroups.push_back({territory, std::make_unique<TTerritoryZips>()});
    } else {
      k = it.value();
    }
    fGroups[k].fZips->TryAdd(zip);
  }
  template <class F> void ForEach(F&& f) const
  {
    for (const auto& g : fGroups)
      f(g.fTerritory, *g.fZips);
  }

private:
  struct TGroup {
    TTerritory* fTerritory;
    // Held by pointer, so the set itself stays where it is when the vector of groups grows.
    std::unique_ptr<TTerritoryZips> fZips;
  };
  std::vector<TGroup> fGroups;
  // Maps a territory to its position in fGroups. Positions stay valid when the vector reallocates,
  // and walking the vector instead of the hash keeps the order repeatable.
  QHash<const TTerritory*, std::size_t> fIndex;
};

// Wraps the zip code in a set of one, so a single move takes the same set operation as the lists
// do.
void AssignOne(TTerritory* territory, TZipcode* zip)
{
  TTerritoryZips single;
  single.TryAdd(zip);
  territory->AssignZips(single, false);
}

void UnassignOne(TTerritory* territory, TZipcode* zip)
{
  TTerritoryZips single;
  single.TryAdd(zip);
  territory->UnassignZips(single, false);
}

}  // namespace

// --- elements ------------------------------------------------------------

TAssignZip::TAssignZip(TZipcode* zip, TTerritory* territory)
    : fZipcode(zip), fNewTerritory(territory), fOldTerritory(zip->Territory())
{
}

void TAssignZip::Redo()
{
  AssignOne(fNewTerritory, fZipcode);
}

// With a former territory the zip code is simply assigned back, relying on that assignment to take
// it from the new one. Only a zip code that had none needs an explicit unassign.
void TAssignZip::Undo()
{
  if (fOldTerritory)
    AssignOne(fOldTerritory, fZipcode);
  else
    UnassignOne(fNewTerritory, fZipcode);
}

TAssignAccount::TAssignAccount(TAccount* account, TTerritory* territory)
    : fAccount(account), fNewTerritory(territory), fOldTerritory(account->Territory())
{
}

void TAssignAccount::Redo()
{
  fNewTerritory->AssignAccounts(fAccount);
}

// Same two cases as for a zip code: back to the former territory, or out of the new one if there
// was none.
void TAssignAccount::Undo()
{
  if (fOldTerritory)
    fOldTerritory->AssignAccounts(fAccount);
  else
    fNewTerritory->UnassignAccounts(fAccount);
}

TUnassignZip::TUnassignZip(TZipcode* zip) : fZipcode(zip), fOldTerritory(zip->Territory()) {}

// If the zip code had no territory when the task was made, both Redo and Undo do nothing.
void TUnassignZip::Redo()
{
  if (fOldTerritory)
    UnassignOne(fOldTerritory, fZipcode);
}

void TUnassignZip::Undo()
{
  if (fOldTerritory)
    AssignOne(fOldTerritory, fZipcode);
}

TUnassignAccount::TUnassignAccount(TAccount* account) : fAccount(account), fOldTerritory(account->Territory()) {}

void TUnassignAccount::Redo()
{
  if (fOldTerritory)
    fOldTerritory->UnassignAccounts(fAccount);
}

void TUnassignAccount::Undo()
{
  if (fOldTerritory)
    fOldTerritory->AssignAccounts(fAccount);
}

// --- lists ---------------------------------------------------------------

TAssignZipList::TAssignZipList(const TTerritoryZips& zips, TTerritory* territory) : fTerritory(territory)
{
  if (!territory)
    throw std::invalid_argument("Zip codes are assigned to a territory, not to none");
  fList.reserve(std::size_t(zips.Count()));
  // Zip codes already in the territory get no element, so Undo leaves them alone. Of ten zips with
  // three already there, seven are recorded.
  for (TZipcode* zip : zips)
    if (zip->Territory() != territory)
      fList.push_back(std::make_unique<TAssignZip>(zip, territory));
}

TAssignZipList::~TAssignZipList() = default;

void TAssignZipList::Redo()
{
  if (fList.empty())
    return;
  TTerritoryZips zips;
  zips.Reserve(std::int32_t(fList.size()));
  for (const auto& e : fList)
    zips.TryAdd(e->Zipcode());
  fTerritory->AssignZips(zips, false);
}

// Splits the zip codes by where they came from. If a and c came from T1 and b had no territory, b
// is unassigned from fTerritory and then T1 takes a and c back in one call.
void TAssignZipList::Undo()
{
  if (fList.empty())
    return;
  TTerritoryZips unassigned;
  TZipGroups former;
  for (const auto& e : fList) {
    if (e->OldTerritory())
      former.Add(e->OldTerritory(), e->Zipcode());
    else
      unassigned.TryAdd(e->Zipcode());
  }
  if (!unassigned.Empty())
    fTerritory->UnassignZips(unassigned, false);
  former.ForEach([](TTerritory* t, const TTerritoryZips& zips) { t->AssignZips(zips, false); });
}

TAssignAccountList::TAssignAccountList(const TTerritoryAccounts& accounts, TTerritory* territory)
    : fTerritory(territory)
{
  if (!territory)
    throw std::invalid_argument("Accounts are assigned to a territory, not to none");
  fList.reserve(std::size_t(accounts.Count()));
  for (TAccount* account : accounts)
    fList.push_back(std::make_unique<TAssignAccount>(account, territory));
}

TAssignAccountList::~TAssignAccountList() = default;

void TAssignAccountList::Redo()
{
  // Each step is passed along with its inverse for the same index, so the two lambdas must stay
  // exact opposites.
  RunAllOrNone(
      fList.size(), [this](std::size_t i) { fList[i]->Redo(); }, [this](std::size_t i) { fList[i]->Undo(); });
}

void TAssignAccountList::Undo()
{
  RunAllOrNone(
      fList.size(), [this](std::size_t i) { fList[i]->Undo(); }, [this](std::size_t i) { fList[i]->Redo(); });
}

TUnassignZipList::TUnassignZipList(const TTerritoryZips& zips)
{
  fList.reserve(std::size_t(zips.Count()));
  // Leaving out unassigned zip codes means every element has a former territory, which Redo and
  // Undo rely on when they group without a null check.
  for (TZipcode* zip : zips)
    if (zip->Territory())
      fList.push_back(std::make_unique<TUnassignZip>(zip));
}

TUnassignZipList::~TUnassignZipList() = default;

void TUnassignZipList::Redo()
{
  TZipGroups former;
  for (const auto& e : fList)
    former.Add(e->OldTerritory(), e->Zipcode());
  former.ForEach([](TTerritory* t, const TTerritoryZips& zips) { t->UnassignZips(zips, false); });
}

// Groups by the recorded territories, since after Redo the zip codes themselves no longer know
// where they were.
void TUnassignZipList::Undo()
{
  TZipGroups former;
  for (const auto& e : fList)
    former.Add(e->OldTerritory(), e->Zipcode());
  former.ForEach([](TTerritory* t, const TTerritoryZips& zips) { t->AssignZips(zips, false); });
}

TUnassignAccountList::TUnassignAccountList(const TTerritoryAccounts& accounts)
{
  fList.reserve(std::size_t(accounts.Count()));
  for (TAccount* account : accounts)
    if (account->Territory())
      fList.push_back(std::make_unique<TUnassignAccount>(account));
}

TUnassignAccountList::~TUnassignAccountList() = default;

void TUnassignAccountList::Redo()
{
  RunAllOrNone(
      fList.size(), [this](std::size_t i) { fList[i]->Redo(); }, [this](std::size_t i) { fList[i]->Undo(); });
}

void TUnassignAccountList::Undo()
{
  RunAllOrNone(
      fList.size(), [this](std::size_t i) { fList[i]->Undo(); }, [this](std::size_t i) { fList[i]->Redo(); });
}

// --- accounts ------------------------------------------------------------

TDeleteAccount::TDeleteAccount(TSalesForceAlignment* alignment, TAccount* account)
    : fAccount(account), fAlignment(alignment), fTerritory(account->Territory()), fHostZip(account->HostZip())
{
}

// Defined here because the header only forward-declares TAccount, and destroying fOwned needs the
// complete type. A task dropped while the deletion is done frees the account.
TDeleteAccount::~TDeleteAccount() = default;

void TDeleteAccount::CheckRedo() const
{
  // Comparing pointers, not just IDs, also rejects the case where a different account now carries
  // the same ID.
  if (fOwned || fAlignment->Account().Find(fAccount->ID()) != fAccount)
    throw std::invalid_argument("Account \"" + fAccount->ID().toStdString() + "\" is not in the alignment");
}

void TDeleteAccount::Redo()
{
  CheckRedo();
  if (fTerritory)
    fTerritory->UnassignAccounts(fAccount);
  // The host takes the account's values out of its totals; Undo puts them
  // back with the account.
  fHostZip = fAccount->HostZip();
  // The host is detached while the account is still in the alignment, and fHostZip has just been
  // read again because the getter would no longer return it afterwards.
  if (fHostZip)
    fAccount->SetHostZip(nullptr);
  // Ownership moves to the task, while fAccount keeps pointing at the same object for Undo.
  fOwned = fAlignment->Account().Extract(fAccount);
}

// Goes through Redo's steps in reverse: first back into the alignment's accounts, then to the host
// zip code, then to the territory. Does nothing unless the deletion is done.
void TDeleteAccount::Undo()
{
  if (!fOwned)
    return;
  if (!fAlignment->Account().Add(std::move(fOwned)))
    throw std::invalid_argument("Duplicates not allowed: account \"" + fAccount->ID().toStdString() + "\"");
  if (fHostZip)
    fAccount->SetHostZip(fHostZip);
  if (fTerritory)
    fTerritory->AssignAccounts(fAccount);
}

TDeleteAccounts::TDeleteAccounts(TSalesForceAlignment* alignment, std::vector<TAccount*> accounts)
    : fAlignment(alignment), fAccounts(std::move(accounts))
{
}

TDeleteAccounts::~TDeleteAccounts() = default;

// Checks all the accounts before Redo touches the first one, so a missing account stops the
// deletion with nothing changed.
void TDeleteAccounts::CheckRedo() const
{
  if (!fOwned.empty())
    throw std::invalid_argument("The accounts are deleted already");
  for (const TAccount* a : fAccounts)
    if (fAlignment->Account().Find(a->ID()) != a)
      throw std::invalid_argument("Account \"" + a->ID().toStdString() + "\" is not in the alignment");
}

void TDeleteAccounts::Redo()
{
  CheckRedo();
  fPlaces.clear();
  fPlaces.reserve(fAccounts.size());
  for (TAccount* a : fAccounts) {
    // The place is noted before the account is detached, because both getters lose their value in
    // the next steps. Entry i of fPlaces belongs to entry i of fAccounts.
    fPlaces.push_back({a->Territory(), a->HostZip()});
    if (a->Territory())
      a->Territory()->UnassignAccounts(a);
    if (a->HostZip())
      a->SetHostZip(nullptr);
  }
  // Undo pairs fOwned[i] with fAccounts[i] and fPlaces[i], so it counts on the accounts coming
  // back in the order given.
  fOwned = fAlignment->Account().Extract(fAccounts);
}

void TDeleteAccounts::Undo()
{
  if (fOwned.empty())
    return;
  TAlignmentAccounts& set = fAlignment->Account();
  // Remembers whether the caller already had the set in update mode, so that Undo ends only a mode
  // it started itself.
  const bool updating = set.Updating();
  set.SetUpdating(true);
  for (std::size_t i = 0; i < fOwned.size(); ++i) {
    TAccount* a = fAccounts[i];
    if (!set.Add(std::move(fOwned[i])))
      throw std::invalid_argument("Duplicates not allowed: account \"" + a->ID().toStdString() + "\"");
    if (fPlaces[i].fHostZip)
      a->SetHostZip(fPlaces[i].fHostZip);
    if (fPlaces[i].fTerritory)
      fPlaces[i].fTerritory->AssignAccounts(a);
  }
  // The moves leave null pointers behind but not a shorter vector. Clearing it makes Owner() false
  // and lets CheckRedo pass for the next Redo.
  fOwned.clear();
  if (!updating)
    set.SetUpdating(false);
}

// The old name is copied here, so the task has to be created before the account is renamed.
TChangeAccountName::TChangeAccountName(TAccount* account, const QString& newName)
    : fAccount(account), fOldName(account->Name()), fNewName(newName)
{
}

void TChangeAccountName::Redo()
{
  fAccount->SetName(fNewName);
}

void TChangeAccountName::Undo()
{
  fAccount->SetName(fOldName);
}
