#pragma once
#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ManagementLevel.h"

// The storage of a level's members (territories, districts, regions): the
// members in display order, each one's Index its position, and the
// dictionary by ID. An owning core frees its members. Every check runs before
// the core changes, so a failed call leaves it as it was.
template <class T> class TLevelList {
public:
  explicit TLevelList(bool owner) : fOwner(owner) {}
  ~TLevelList() { Clear(); }
  TLevelList(const TLevelList&) = delete;
  TLevelList& operator=(const TLevelList&) = delete;

  bool Owner() const { return fOwner; }
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  const std::vector<T*>& List() const { return fList; }
  std::vector<T*>& Storage() { return fList; }
  const QHash<QString, T*>& Lookup() const { return fDictionary; }
  T* Find(const QString& id) const { return fDictionary.value(id, nullptr); }

  // Range-checked.
  T* At(std::int32_t index) const
  {
    CheckIndex(index, Count());
    return fList[std::size_t(index)];
  }

  // Empties the dictionary, then the list, freeing owned members.
  void Clear()
  {
    fDictionary.clear();
    std::vector<T*> old;
    old.swap(fList);
    if (fOwner)
      for (T* item : old)
        delete item;
  }

  // A registered ID raises std::invalid_argument "Duplicates not allowed".
  void CheckID(const QString& id) const
  {
    if (fDictionary.contains(id))
      throw std::invalid_argument("Duplicates not allowed");
  }

  // Position -1 appends; any other must lie within [0, Count].
  void CheckPosition(std::int32_t position) const
  {
    if (position != -1)
      CheckIndex(position, Count() + 1);
  }

  // Inserts (position -1 appends) and registers the ID; checks first.
  void Insert(T* item, std::int32_t position)
  {
    CheckID(item->ID());
    CheckPosition(position);
    if (position < 0)
      fList.push_back(item);
    else
      fList.insert(fList.begin() + position, item);
    fDictionary.insert(item->ID(), item);
  }

  // An owning core inserts a member with an Index of 0 or more at that
  // position and re-indexes; otherwise the member is appended (an owning
  // core gives it its position as Index, another leaves its Index alone).
  void Place(T* item)
  {
    if (fOwner && item->Index() >= 0) {
      Insert(item, item->Index());
      ReIndex();
    } else {
      Insert(item, -1);
      if (fOwner)
        item->SetIndex(Count() - 1);
    }
  }

  void AddID(const QString& id, T* item)
  {
    CheckID(id);
    fDictionary.insert(id, item);
  }
  void ExtractID(const QString& id) { fDictionary.remove(id); }

  // The member's position: its Index when that position holds it, else a
  // search by identity; -1 when it is not in the list.
  std::int32_t PositionOf(const T* item) const
  {
    const std::int32_t i = item ? item->Index() : -1;
    if (i >= 0 && i < Count() && fList[std::size_t(i)] == item)
      return i;
    const auto it = std::find(fList.begin(), fList.end(), item);
    return it == fList.end() ? -1 : std::int32_t(it - fList.begin());
  }

  // Out of the list and the dictionary (the key only when it names this
  // member), not freed; the member keeps its Index. An owning core re-indexes
  // the others (a core that does not own its members leaves their Index to
  // the list that does).
  T* Take(std::int32_t position)
  {
    T* item = At(position);
    const auto it = fDictionary.find(item->ID());
    if (it != fDictionary.end() && it.value() == item)
      fDictionary.erase(it);
    fList.erase(fList.begin() + position);
    if (fOwner)
      ReIndex();
    return item;
  }

  void ReIndex()
  {
    for (std::size_t i = 0; i < fList.size(); ++i)
      fList[i]->SetIndex(std::int32_t(i));
  }

  // By Index, ascending (equal indexes keep their order).
  void Sort()
  {
    std::stable_sort(fList.begin(), fList.end(), [](const T* a, const T* b) { return a->Index() < b->Index(); });
  }

  // word + " " + the smallest number from 1 that no member has as its ID.
  QString NewID(const QString& word) const
  {
    for (std::int32_t n = 1;; ++n) {
      const QString id = word + QLatin1Char(' ') + QString::number(n);
      if (!fDictionary.contains(id))
        return id;
    }
  }

  static void CheckIndex(std::int32_t index, std::int32_t count)
  {
    if (index < 0 || index >= count)
      throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }

private:
  bool fOwner;
  std::vector<T*> fList;
  QHash<QString, T*> fDictionary;
};

// Sums and counts over a level's members.
template <class T, class F> auto SumOver(const std::vector<T*>& list, F value) -> decltype(value(list.front()))
{
  decltype(value(list.front())) sum{};
  for (T* item : list)
    sum += value(item);
  return sum;
}

template <class T, class F> std::int32_t CountOver(const std::vector<T*>& list, F test)
{
  return std::int32_t(std::count_if(list.begin(), list.end(), test));
}

// A level's lock or visibility state from its members' states, counting only
// the members that have territories.
template <class T, class HasTerritories, class State>
TManagementLevelToggleState CombinedState(const std::vector<T*>& list, HasTerritories hasTerritories, State state)
{
  std::int32_t counted = 0, all = 0, some = 0;
  for (T* item : list) {
    if (!hasTerritories(item))
      continue;
    ++counted;
    const TManagementLevelToggleState s = state(item);
    all += s == mltAll;
    some += s == mltSome;
  }
  return CombineToggleStates(counted, all, some);
}

// The totals and states a district or region list answers over its members,
// in list order (Derived gives List()).
template <class Derived, class T> class TLevelTotals {
public:
  std::int32_t TotalAccounts() const
  {
    return SumOver(Members(), [](T* m) { return m->TotalAccounts(); });
  }
  // Square miles, through each member's shape (rebuilt first when dirty).
  double TotalArea() const
  {
    return SumOver(Members(), [](T* m) { return m->Shape()->Area(); });
  }
  // 0 for an empty list.
  double AverageCompactness() const
  {
    if (Members().empty())
      return 0;
    return SumOver(Members(), [](T* m) { return m->Shape()->Compactness(); }) / double(Members().size());
  }
  double TotalData(std::int32_t index) const
  {
    return SumOver(Members(), [index](T* m) { return m->GetData(index); });
  }
  std::int32_t TotalSegmentCount(std::int32_t index) const
  {
    return SumOver(Members(), [index](T* m) { return m->GetSegmentCount(index); });
  }
  // A repeated index counts again.
  std::int32_t TotalVisibleAccounts(const std::vector<std::int32_t>& visibleSet) const
  {
    std::int32_t sum = 0;
    for (std::int32_t s : visibleSet)
      sum += TotalSegmentCount(s);
    return sum;
  }
  std::int32_t TotalLocked() const
  {
    return CountOver(Members(), [](T* m) { return m->Locked() == mltAll; });
  }
  std::int32_t TotalVisible() const
  {
    return CountOver(Members(), [](T* m) { return m->Visible() == mltAll; });
  }
  bool AllChecked() const { return CheckedCount() == std::int32_t(Members().size()); }
  bool NoneChecked() const { return CheckedCount() == 0; }
  bool SomeChecked() const { return CheckedCount() > 0; }
  // Over the members with territories.
  TManagementLevelToggleState Locked() const
  {
    return CombinedState(Members(), HasTerritories, [](T* m) { return m->Locked(); });
  }
  TManagementLevelToggleState Visible() const
  {
    return CombinedState(Members(), HasTerritories, [](T* m) { return m->Visible(); });
  }

private:
  const std::vector<T*>& Members() const { return static_cast<const Derived&>(*this).List(); }
  std::int32_t CheckedCount() const
  {
    return CountOver(Members(), [](T* m) { return m->Checked(); });
  }
  static bool HasTerritories(T* m) { return m->TerritoryCount() > 0; }
};
