#pragma once
#include <QCollatorSortKey>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <vector>

// The one text order of files and lists: en_US collation, case-sensitive,
// numeric mode off, whatever the machine's locale, so sorted output is the
// same on every machine. Safe to call from several threads.
int CollateCompare(const QString& a, const QString& b);
inline bool CollateLess(const QString& a, const QString& b)
{
  return CollateCompare(a, b) < 0;
}
// The key whose byte order is that order (same result as CollateCompare).
QCollatorSortKey CollateSortKey(const QString& text);
// Sorts the list in that order (stable).
void CollateSort(QStringList& list);

// Stable sort of [first, last) by the text key(item) in that order. A range
// already in order is left as it is after one pass; otherwise every text's
// sort key is made once, so a large list costs n keys instead of n log n
// collations.
template <class RandomIt, class KeyOf> void CollateStableSort(RandomIt first, RandomIt last, KeyOf key)
{
  const auto less = [&](const auto& a, const auto& b) { return CollateLess(key(a), key(b)); };
  if (std::is_sorted(first, last, less))
    return;
  const std::size_t n = std::size_t(std::distance(first, last));
  std::vector<QCollatorSortKey> keys;
  keys.reserve(n);
  for (RandomIt it = first; it != last; ++it)
    keys.push_back(CollateSortKey(key(*it)));
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
  using Item = typename std::iterator_traits<RandomIt>::value_type;
  std::vector<Item> sorted;
  sorted.reserve(n);
  for (std::size_t i : order)
    sorted.push_back(std::move(*(first + std::ptrdiff_t(i))));
  std::move(sorted.begin(), sorted.end(), first);
}

// Items sorted by their IDs as CollateStableSort sorts texts.
template <class T> void CollateSortByID(std::vector<T*>& list)
{
  CollateStableSort(list.begin(), list.end(), [](const T* item) { return item->ID(); });
}
