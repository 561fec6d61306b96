#pragma once
// Shapes shared by the undo tasks of territories, districts, regions and
// people. The level templates are built for TTerritory, TDistrict and TRegion
// in TerritoryTasks.cpp.
#include <QString>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "commands/UndoTask.h"
#include "model/Person.h"
#include "support/Colors.h"

class TSalesForceAlignment;
class TSalesRep;

// A task that adds an item to its list or takes it out: it owns the item
// exactly while the item is out of the list.
template <class TItem>
class TOwningTask : public TCustomUndoTask {
protected:
  // An item in its list.
  TOwningTask(TSalesForceAlignment* alignment, TItem* item) : fItem(item), fAlignment(alignment) {}
  // A new item, owned until it joins the list.
  TOwningTask(TSalesForceAlignment* alignment, std::unique_ptr<TItem> owned)
      : fItem(owned.get()), fAlignment(alignment), fOwned(std::move(owned))
  {
  }

  TItem* fItem;
  TSalesForceAlignment* fAlignment;
  std::unique_ptr<TItem> fOwned;
};

// A plain field of an item: old and new value, stored through the item's
// accessor.
template <class TItem, auto Get, auto Set>
class TChangeField : public TCustomUndoTask {
public:
  using TValue = std::remove_cvref_t<decltype((std::declval<const TItem&>().*Get)())>;

  TChangeField(TItem* item, const TValue& newValue) : fItem(item), fOldValue((item->*Get)()), fNewValue(newValue) {}
  void Redo() override { (fItem->*Set)(fNewValue); }
  void Undo() override { (fItem->*Set)(fOldValue); }

private:
  TItem* fItem;
  TValue fOldValue;
  TValue fNewValue;
};

// --- level tasks (territories, districts, regions) ---------------------------

// A new district or region added to its list with the palette's colour for
// its position. Owns it while the addition is undone (and before the first
// Redo).
template <class TItem>
class TAddLevel : public TOwningTask<TItem> {
public:
  TAddLevel(TSalesForceAlignment* alignment, std::unique_ptr<TItem> item);
  ~TAddLevel() override;
  void Redo() override;
  void Undo() override;
  // The ID must be free.
  void CheckRedo() const override;
};

// An item taken out of its list (it keeps its Index, so undo puts it back in
// place). Owns it while the deletion is done.
template <class TItem>
class TDeleteLevel : public TOwningTask<TItem> {
public:
  TDeleteLevel(TSalesForceAlignment* alignment, TItem* item);
  ~TDeleteLevel() override;
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;
};

// A new fill colour (the text colour may follow it; undo gives back both
// former colours), or with kText a new text colour.
template <class TItem, bool kText>
class TRecolorLevel : public TCustomUndoTask {
public:
  TRecolorLevel(TItem* item, TColor newColor);
  void Redo() override;
  void Undo() override;

private:
  TItem* fItem;
  TColor fOldColor;
  TColor fNewColor;
  TColor fOldTextColor;
};

template <class TItem>
class TChangeLevelName : public TCustomUndoTask {
public:
  TChangeLevelName(TItem* item, const QString& newName);
  void Redo() override;
  void Undo() override;

private:
  TItem* fItem;
  QString fOldName;
  QString fNewName;
};

// A new ID for an item, re-keyed in its list's dictionary: Redo and Undo
// apply the change one way and the other.
template <class TItem>
class TChangeIDTask : public TCustomUndoTask {
public:
  void Redo() override { Apply(fOldID, fNewID); }
  void Undo() override { Apply(fNewID, fOldID); }

protected:
  TChangeIDTask(TSalesForceAlignment* alignment, TItem* item, const QString& oldID, const QString& newID)
      : fAlignment(alignment), fItem(item), fOldID(oldID), fNewID(newID)
  {
  }
  virtual void Apply(const QString& fromID, const QString& toID) = 0;

  TSalesForceAlignment* fAlignment;
  TItem* fItem;
  QString fOldID;
  QString fNewID;
};

// The ID is stored trimmed of leading and trailing blanks; the list's
// dictionary follows it.
template <class TItem>
class TChangeLevelID : public TChangeIDTask<TItem> {
public:
  TChangeLevelID(TSalesForceAlignment* alignment, TItem* item, const QString& newID);
  void CheckRedo() const override;

private:
  void Apply(const QString& fromID, const QString& toID) override;
};

// The level above: a territory's district, a district's region.
template <class TItem, class TParent>
class TChangeLevelParent : public TCustomUndoTask {
public:
  TChangeLevelParent(TItem* item, TParent* newParent);
  void Redo() override;
  void Undo() override;

private:
  TItem* fItem;
  TParent* fNewParent;
  TParent* fOldParent;
  std::size_t fOldPosition = 0;
};

// A district's or region's manager; without one the person leaves its
// district or region. Undo gives both persons back the roles they had.
template <class TItem>
class TChangeLevelManager : public TCustomUndoTask {
public:
  TChangeLevelManager(TItem* item, TSalesRep* newManager);
  void Redo() override;
  void Undo() override;

private:
  TItem* fItem;
  TSalesRep* fNewManager;
  TSalesRep* fOldManager;
  TItem* fOldLevel;
  TRepRoles fNewManagerRoles;
  TRepRoles fOldManagerRoles;
};
