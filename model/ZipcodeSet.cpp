#include "model/ZipcodeSet.h"

#include <stdexcept>
#include <string>

#include "model/Zipcode.h"

void TZipcodeSet::Add(TZipcode* zip)
{
  if (!TryAdd(zip))
    throw std::invalid_argument("Duplicate zip code \"" + zip->ID().toStdString() + "\" in the set");
}

bool TZipcodeSet::TryAdd(TZipcode* zip)
{
  if (!zip || fIndex.contains(zip))
    return false;
  fIndex.insert(zip, fList.size());
  fList.push_back(zip);
  return true;
}

bool TZipcodeSet::Remove(const TZipcode* zip)
{
  const auto it = fIndex.constFind(zip);
  if (it == fIndex.constEnd())
    return false;
  fList[it.value()] = nullptr;
  fIndex.erase(it);
  if (fList.size() > 32 && fList.size() > 2 * std::size_t(fIndex.size()))
    Pack();
  return true;
}

void TZipcodeSet::Clear()
{
  fList.clear();
  fIndex.clear();
}

std::vector<TZipcode*> TZipcodeSet::Items() const
{
  std::vector<TZipcode*> items;
  items.reserve(std::size_t(fIndex.size()));
  ForEach([&](TZipcode* z) { items.push_back(z); });
  return items;
}

void TZipcodeSet::Pack()
{
  std::size_t k = 0;
  for (TZipcode* z : fList)
    if (z) {
      fIndex[z] = k;
      fList[k++] = z;
    }
  fList.resize(k);
}
