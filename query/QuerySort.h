#pragma once
// The owner comparison of the query windows' sorts.

#include "views/TableViewParts.h"

// Two members by their owners' keys: equal owners (or none) by the
// members' tie-break; a member without an owner comes first (or last).
template <class TOwner, class Name, class Tie>
int CompareOwners(const TOwner* x, const TOwner* y, bool noneFirst, Name name, Tie tie)
{
  if (!x || !y) {
    if (x == y)
      return tie();
    return (x ? 1 : -1) * (noneFirst ? 1 : -1);
  }
  const int c = OrdinalCompare(name(x), name(y));
  return c != 0 ? c : tie();
}
