#pragma once
#include <vector>

#include "map/zoom/ZoomListener.h"

// The objects told of one kind of zoom change, in registration order. The
// list never owns them: a listener removes itself before it is destroyed.
class TNotifyList {
public:
  TNotifyList() = default;
  TNotifyList(const TNotifyList&) = delete;
  TNotifyList& operator=(const TNotifyList&) = delete;

  void Add(IZoomListener* listener);
  // Removes the entry at a position; std::out_of_range outside 0..Count()-1.
  void Delete(int index);
  // Removes the first entry holding the listener; nothing when it is absent.
  void Delete(IZoomListener* listener);
  void Clear() { fList.clear(); }
  int Count() const { return static_cast<int>(fList.size()); }
  bool Contains(const IZoomListener* listener) const;

  IZoomListener* NotifyObject(int index) const;
  void SetNotifyObject(int index, IZoomListener* listener);

  // Tells every listener registered when the run starts, first to last. A
  // listener removed meanwhile (by an earlier one) is not told; one added
  // meanwhile waits for the next run.
  void Execute();

private:
  void CheckIndex(int index) const;

  std::vector<IZoomListener*> fList;
};
