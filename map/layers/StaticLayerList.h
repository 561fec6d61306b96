#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "map/layers/StaticLayer.h"

// The static layers of a project (the master list, owning them) or of one
// map view (a subset of the master, in its order, not owning them), with the
// view's filter layer.
class TStaticLayerList {
public:
  // An owning list on the zoom with every layer file of the folder.
  TStaticLayerList(const QString& folder, TMapZoom* zoom, const TOnTaskProgress& onLoadProgress = {});
  TStaticLayerList(TMapZoom* zoom, bool ownLayers);
  // A view's list: the master's layers marked AutoLoad, in the master's order.
  explicit TStaticLayerList(TStaticLayerList& master);
  ~TStaticLayerList();
  TStaticLayerList(const TStaticLayerList&) = delete;
  TStaticLayerList& operator=(const TStaticLayerList&) = delete;

  int Count() const { return int(fItems.size()); }
  TStaticLayer* Items(int index) const { return fItems.at(std::size_t(index)); }
  bool OwnsLayers() const { return fOwnLayers; }
  TMapZoom* MapZoom() const { return fZoom; }
  TStaticLayerList* MasterList() const { return fMasterList; }

  // Takes the layer when the list owns its layers.
  int Add(TStaticLayer* layer);
  void Insert(int index, TStaticLayer* layer);
  // Takes the layer out without freeing it; -1 when absent.
  int Extract(TStaticLayer* layer);
  // Takes the layer out and frees it when the list owns its layers.
  void Delete(int index);
  int IndexOf(const TStaticLayer* layer) const;

  // Appends every "*.sbf" directly in the folder, then sorts by ZOrder.
  void LoadStaticLayers(const QString& folder, const TOnTaskProgress& onLoadProgress = {});
  // The first layer with exactly this ID, or nullptr.
  TStaticLayer* Find(const QString& id) const;
  // The stored filter layer while it is still listed.
  TStaticLayer* FilterLayer() const;
  void SetFilterLayer(TStaticLayer* layer) { fFilterLayer = layer; }
  bool AllVisible() const { return !fMasterList || Count() == fMasterList->Count(); }
  bool SomeVisible() const { return Count() > 0; }
  // Each layer's ZOrder becomes its position.
  void ReZOrder();
  // Sorts by ascending ZOrder (middle-pivot quicksort, as the road lists).
  void SortByZOrder();
  // Swaps the layers at two positions; std::out_of_range outside the list.
  void Exchange(int index1, int index2);
  // Swaps the library layers for those of a list loaded from another base
  // geography (matched by ID); custom layers stay. Matched layers leave the
  // new list.
  void Update(TStaticLayerList& newList);

  // {"Custom Static Layers", "Properties of Static Layers" by ID, and
  // "Filter Layer" when one is set}; unknown IDs are skipped on reading.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

  // Legacy project stream: version 1, the custom layers, the filter layer's ID.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);

private:
  void Removed(TStaticLayer* layer);
  void Added();

  std::vector<TStaticLayer*> fItems;
  bool fOwnLayers = false;
  TMapZoom* fZoom = nullptr;
  TStaticLayer* fFilterLayer = nullptr;
  TStaticLayerList* fMasterList = nullptr;
};
