#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Segment.h"

class TMapZoom;
class TSalesForceAlignment;

// The segments of the alignment's accounts in segment order; none without an
// alignment.
std::vector<TSegment*> AlignmentSegments(TSalesForceAlignment* alignment);

// A list that owns one layer (TLayer, made from alignment, segment and zoom)
// per segment of the accounts, the layer of a segment at the segment's Index.
// Positions out of range raise std::out_of_range.
template <class TLayer> class TSegmentLayerItems {
public:
  TSegmentLayerItems(TSalesForceAlignment* alignment, TMapZoom* zoom) : fAlignment(alignment), fZoom(zoom) {}
  virtual ~TSegmentLayerItems() = default;
  TSegmentLayerItems(const TSegmentLayerItems&) = delete;
  TSegmentLayerItems& operator=(const TSegmentLayerItems&) = delete;

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  TMapZoom* Zoom() const { return fZoom; }

  int Count() const { return int(fItems.size()); }
  TLayer* Items(int index) const
  {
    CheckIndex(index, Count() - 1);
    return fItems[std::size_t(index)].get();
  }
  TLayer* operator[](int index) const { return Items(index); }
  // nullptr for an index outside the list.
  TLayer* LayerAt(int index) const
  {
    return index >= 0 && index < Count() ? fItems[std::size_t(index)].get() : nullptr;
  }
  int IndexOf(const TLayer* layer) const
  {
    for (int i = 0; i < Count(); ++i)
      if (fItems[std::size_t(i)].get() == layer)
        return i;
    return -1;
  }
  TLayer* Add(std::unique_ptr<TLayer> layer) { return Insert(Count(), std::move(layer)); }
  TLayer* Insert(int index, std::unique_ptr<TLayer> layer)
  {
    CheckIndex(index, Count());
    TLayer* added = layer.get();
    fItems.insert(fItems.begin() + index, std::move(layer));
    Added(added);
    return added;
  }
  // A new layer for a new segment, appended.
  TLayer* AddSegment(TSegment* segment) { return Add(std::make_unique<TLayer>(fAlignment, segment, fZoom)); }
  void Delete(int index) { Extract(index); }
  std::unique_ptr<TLayer> Extract(int index)
  {
    Items(index);
    std::unique_ptr<TLayer> layer = std::move(fItems[std::size_t(index)]);
    fItems.erase(fItems.begin() + index);
    return layer;
  }
  void Exchange(int index1, int index2)
  {
    Items(index1);
    Items(index2);
    std::swap(fItems[std::size_t(index1)], fItems[std::size_t(index2)]);
  }
  void Clear() { fItems.clear(); }
  // Removes and frees the layer at the segment's Index.
  void DeleteSegment(TSegment* segment)
  {
    if (segment)
      Delete(segment->Index());
  }

protected:
  // One layer for each segment, called by the constructor of the list.
  void AddSegments()
  {
    for (TSegment* segment : AlignmentSegments(fAlignment))
      AddSegment(segment);
  }
  // What a list does with a layer it takes.
  virtual void Added(TLayer*) {}

  std::vector<std::unique_ptr<TLayer>> fItems;
  TSalesForceAlignment* fAlignment = nullptr;
  TMapZoom* fZoom = nullptr;

private:
  static void CheckIndex(int index, int last)
  {
    if (index < 0 || index > last)
      throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
};
