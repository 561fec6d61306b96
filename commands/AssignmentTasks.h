#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "commands/UndoTask.h"

class TAccount;
class TSalesForceAlignment;
class TTerritory;
class TTerritoryAccounts;
class TTerritoryZips;
class TZipcode;

// One zip code moved to a territory, with the territory it had (none when
// unassigned). An element of TAssignZipList; by itself it moves its one zip
// code.
class TAssignZip : public TCustomUndoTask {
public:
  TAssignZip(TZipcode* zip, TTerritory* territory);
  void Redo() override;
  void Undo() override;
  TZipcode* Zipcode() const { return fZipcode; }
  TTerritory* NewTerritory() const { return fNewTerritory; }
  TTerritory* OldTerritory() const { return fOldTerritory; }

private:
  TZipcode* fZipcode;
  TTerritory* fNewTerritory;
  TTerritory* fOldTerritory;
};

// One account moved to a territory, with the territory it had. Recorded by
// itself for single-account assignments and as an element of
// TAssignAccountList.
class TAssignAccount : public TCustomUndoTask {
public:
  TAssignAccount(TAccount* account, TTerritory* territory);
  void Redo() override;
  void Undo() override;
  TAccount* Account() const { return fAccount; }
  TTerritory* NewTerritory() const { return fNewTerritory; }
  TTerritory* OldTerritory() const { return fOldTerritory; }

private:
  TAccount* fAccount;
  TTerritory* fNewTerritory;
  TTerritory* fOldTerritory;
};

// One zip code taken out of its territory. An element of TUnassignZipList.
class TUnassignZip : public TCustomUndoTask {
public:
  explicit TUnassignZip(TZipcode* zip);
  void Redo() override;
  void Undo() override;
  TZipcode* Zipcode() const { return fZipcode; }
  TTerritory* OldTerritory() const { return fOldTerritory; }

private:
  TZipcode* fZipcode;
  TTerritory* fOldTerritory;
};

// One account taken out of its territory. An element of
// TUnassignAccountList.
class TUnassignAccount : public TCustomUndoTask {
public:
  explicit TUnassignAccount(TAccount* account);
  void Redo() override;
  void Undo() override;
  TAccount* Account() const { return fAccount; }
  TTerritory* OldTerritory() const { return fOldTerritory; }

private:
  TAccount* fAccount;
  TTerritory* fOldTerritory;
};

// Zip codes moved to a territory. Only those not already in it are
// recorded; the moves go through the territories' set operations in one
// batch per pair of territories, so each shape is patched once per batch.
class TAssignZipList : public TCustomUndoTask {
public:
  TAssignZipList(const TTerritoryZips& zips, TTerritory* territory);
  ~TAssignZipList() override;
  void Redo() override;
  void Undo() override;
  TTerritory* Territory() const { return fTerritory; }
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  const TAssignZip& Element(std::int32_t i) const { return *fList.at(std::size_t(i)); }

private:
  TTerritory* fTerritory;
  std::vector<std::unique_ptr<TAssignZip>> fList;
};

// Accounts moved to a territory, those already in it included.
class TAssignAccountList : public TCustomUndoTask {
public:
  TAssignAccountList(const TTerritoryAccounts& accounts, TTerritory* territory);
  ~TAssignAccountList() override;
  void Redo() override;
  void Undo() override;
  TTerritory* Territory() const { return fTerritory; }
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  const TAssignAccount& Element(std::int32_t i) const { return *fList.at(std::size_t(i)); }

private:
  TTerritory* fTerritory;
  std::vector<std::unique_ptr<TAssignAccount>> fList;
};

// Zip codes taken out of their territories; unassigned ones are skipped.
class TUnassignZipList : public TCustomUndoTask {
public:
  explicit TUnassignZipList(const TTerritoryZips& zips);
  ~TUnassignZipList() override;
  void Redo() override;
  void Undo() override;
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  const TUnassignZip& Element(std::int32_t i) const { return *fList.at(std::size_t(i)); }

private:
  std::vector<std::unique_ptr<TUnassignZip>> fList;
};

// Accounts taken out of their territories; unassigned ones are skipped.
class TUnassignAccountList : public TCustomUndoTask {
public:
  explicit TUnassignAccountList(const TTerritoryAccounts& accounts);
  ~TUnassignAccountList() override;
  void Redo() override;
  void Undo() override;
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  const TUnassignAccount& Element(std::int32_t i) const { return *fList.at(std::size_t(i)); }

private:
  std::vector<std::unique_ptr<TUnassignAccount>> fList;
};

// An account deleted: out of its territory, its host zip code and the
// alignment's accounts. The task owns the account while the deletion is
// done and frees it when dropped then.
class TDeleteAccount : public TCustomUndoTask {
public:
  TDeleteAccount(TSalesForceAlignment* alignment, TAccount* account);
  ~TDeleteAccount() override;
  void Redo() override;
  void Undo() override;
  // The account must be in the alignment's accounts.
  void CheckRedo() const override;
  TAccount* Account() const { return fAccount; }
  // Whether the task holds the account (the deletion is done).
  bool Owner() const { return fOwned != nullptr; }

private:
  TAccount* fAccount;
  TSalesForceAlignment* fAlignment;
  TTerritory* fTerritory;
  TZipcode* fHostZip;
  std::unique_ptr<TAccount> fOwned;
};

// DeleteAccount for many accounts in one pass: the set takes them out with
// one compaction, and Undo puts them back in update mode (one sort).
class TDeleteAccounts : public TCustomUndoTask {
public:
  TDeleteAccounts(TSalesForceAlignment* alignment, std::vector<TAccount*> accounts);
  ~TDeleteAccounts() override;
  void Redo() override;
  void Undo() override;
  // Every account must be in the alignment's accounts.
  void CheckRedo() const override;
  bool Owner() const { return !fOwned.empty(); }

private:
  struct TPlace {
    TTerritory* fTerritory;
    TZipcode* fHostZip;
  };
  TSalesForceAlignment* fAlignment;
  std::vector<TAccount*> fAccounts;
  std::vector<TPlace> fPlaces;
  std::vector<std::unique_ptr<TAccount>> fOwned;
};

class TChangeAccountName : public TCustomUndoTask {
public:
  TChangeAccountName(TAccount* account, const QString& newName);
  void Redo() override;
  void Undo() override;

private:
  TAccount* fAccount;
  QString fOldName;
  QString fNewName;
};
