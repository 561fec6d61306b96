#pragma once
#include <QHash>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

// A set of objects by identity that keeps the order in which members joined,
// so that walks over it give the same result on every run. Owns nothing.
// Removing during a walk over the same set is not allowed.
template <class T> class TIdentitySet {
public:
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    const_iterator() = default;
    const_iterator(typename std::vector<T*>::const_iterator it, typename std::vector<T*>::const_iterator end)
        : fIt(it), fEnd(end)
    {
      Skip();
    }
    T* operator*() const { return *fIt; }
    const_iterator& operator++()
    {
      ++fIt;
      Skip();
      return *this;
    }
    const_iterator operator++(int)
    {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return fIt == o.fIt; }
    bool operator!=(const const_iterator& o) const { return fIt != o.fIt; }

  private:
    void Skip()
    {
      while (fIt != fEnd && !*fIt)
        ++fIt;
    }
    typename std::vector<T*>::const_iterator fIt, fEnd;
  };

  std::int32_t Count() const { return std::int32_t(fIndex.size()); }
  bool Empty() const { return fIndex.isEmpty(); }
  bool Contains(const T* item) const { return fIndex.contains(item); }
  // False when the member is already there (or is nullptr).
  bool TryAdd(T* item)
  {
    if (!item || fIndex.contains(item))
      return false;
    fIndex.insert(item, fList.size());
    fList.push_back(item);
    return true;
  }
  // False when the member was not there.
  bool Remove(const T* item)
  {
    const auto it = fIndex.constFind(item);
    if (it == fIndex.constEnd())
      return false;
    fList[it.value()] = nullptr;
    fIndex.erase(it);
    if (fIndex.isEmpty())
      fList.clear();
    else if (fList.size() > 32 && fList.size() > 2 * std::size_t(fIndex.size()))
      Pack();
    return true;
  }
  void Clear()
  {
    fList.clear();
    fIndex.clear();
  }
  void Reserve(std::int32_t n)
  {
    fList.reserve(std::size_t(n));
    fIndex.reserve(n);
  }
  // The first member in joining order; nullptr when empty.
  T* First() const
  {
    for (T* item : fList)
      if (item)
        return item;
    return nullptr;
  }
  // The members in the order they joined.
  std::vector<T*> Items() const
  {
    std::vector<T*> items;
    items.reserve(std::size_t(fIndex.size()));
    for (T* item : fList)
      if (item)
        items.push_back(item);
    return items;
  }
  template <class F> void ForEach(F&& f) const
  {
    for (T* item : fList)
      if (item)
        f(item);
  }
  const_iterator begin() const { return const_iterator(fList.begin(), fList.end()); }
  const_iterator end() const { return const_iterator(fList.end(), fList.end()); }

private:
  void Pack()
  {
    std::size_t k = 0;
    for (T* item : fList)
      if (item) {
        fIndex[item] = k;
        fList[k++] = item;
      }
    fList.resize(k);
  }

  std::vector<T*> fList;  // removed members leave a nullptr until packed
  QHash<const T*, std::size_t> fIndex;
};
