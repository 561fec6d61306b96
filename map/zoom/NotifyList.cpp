/*
 * Holds the plain listener pointers of one notice in registration order and calls them from a
 * copy, so that a callback may register or unregister listeners during a run.
 */
#include "map/zoom/NotifyList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

void TNotifyList::Add(IZoomListener* listener)
{
  // A listener added twice is told twice in a run.
  fList.push_back(listener);
}

void TNotifyList::CheckIndex(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

void TNotifyList::Delete(int index)
{
  CheckIndex(index);
  fList.erase(fList.begin() + index);
}

void TNotifyList::Delete(IZoomListener* listener)
{
  const auto it = std::find(fList.begin(), fList.end(), listener);
  if (it != fList.end())
    fList.erase(it);
}

bool TNotifyList::Contains(const IZoomListener* listener) const
{
  return std::find(fList.begin(), fList.end(), listener) != fList.end();
}

IZoomListener* TNotifyList::NotifyObject(int index) const
{
  CheckIndex(index);
  return fList[static_cast<size_t>(index)];
}

void TNotifyList::SetNotifyObject(int index, IZoomListener* listener)
{
  CheckIndex(index);
  fList[static_cast<size_t>(index)] = listener;
}

void TNotifyList::Execute()
{
  // SetNotifyObject can store null, hence the first test; Contains asks the live list, since a
  // listener removed during the run may already be destroyed.
  const std::vector<IZoomListener*> snapshot = fList;
  for (IZoomListener* listener : snapshot)
    if (listener && Contains(listener))
      listener->OnZoomChange();
}
