#pragma once
#include <QHash>
#include <cstdint>
#include <vector>

class TZipcode;

// A set of zip codes (the map selection, a territory's units) that keeps the
// order in which units joined, so that walks over it give the same result on
// every run. Owns nothing.
class TZipcodeSet {
public:
  std::int32_t Count() const { return std::int32_t(fIndex.size()); }
  bool Empty() const { return fIndex.isEmpty(); }
  bool Contains(const TZipcode* zip) const { return fIndex.contains(zip); }
  // A unit already in the set raises std::invalid_argument.
  void Add(TZipcode* zip);
  // False when the unit is already there.
  bool TryAdd(TZipcode* zip);
  // False when the unit was not there.
  bool Remove(const TZipcode* zip);
  void Clear();
  // The members in the order they joined.
  std::vector<TZipcode*> Items() const;

  template <class F> void ForEach(F&& f) const
  {
    for (TZipcode* z : fList)
      if (z)
        f(z);
  }

private:
  void Pack();

  std::vector<TZipcode*> fList;  // removed members leave a nullptr until packed
  QHash<const TZipcode*, std::size_t> fIndex;
};
