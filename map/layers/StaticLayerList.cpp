/*
 * Keeps an ordered list of layer pointers plus one chosen filter layer, and loads, reorders, swaps
 * and stores them. A list either owns its layers and deletes them, or borrows them from a master
 * list. Custom layers are stored in full, while library layers are loaded from files and stored in
 * JSON only as attributes under their ID. Reading stored data therefore expects the library layers
 * to be in the list already, so that the IDs can be matched.
 */
#include "map/layers/StaticLayerList.h"

#include <QDir>
#include <algorithm>
#include <stdexcept>

#include "support/JsonHelpers.h"
#include "support/Prompts.h"
#include "support/Streams.h"

TStaticLayerList::TStaticLayerList(const QString& folder, TMapZoom* zoom, const TOnTaskProgress& onLoadProgress)
  : fOwnLayers(true), fZoom(zoom)
{
  if (!folder.isEmpty())
    LoadStaticLayers(folder, onLoadProgress);
}

TStaticLayerList::TStaticLayerList(TMapZoom* zoom, bool ownLayers) : fOwnLayers(ownLayers), fZoom(zoom) {}

// fOwnLayers keeps its default of false, so destroying this list frees no layer. The master has to
// outlive it, because both the layers and fMasterList point into the master.
TStaticLayerList::TStaticLayerList(TStaticLayerList& master) : fZoom(master.fZoom), fMasterList(&master)
{
  for (TStaticLayer* layer : master.fItems)
    if (layer->AutoLoad())
      Add(layer);
}

TStaticLayerList::~TStaticLayerList()
{
  if (fOwnLayers)
    for (TStaticLayer* layer : fItems)
      delete layer;
}

// Must run after the insertion, as it looks at the new count. A layer that is alone in the list
// becomes the filter layer, replacing an earlier choice.
void TStaticLayerList::Added()
{
  if (Count() == 1)
    fFilterLayer = fItems.front();
}

// A list that does not own its layers keeps the pointer, so its filter choice returns when the
// same layer is added again. FilterLayer() yields nullptr in the meantime.
void TStaticLayerList::Removed(TStaticLayer* layer)
{
  if (fOwnLayers && layer == fFilterLayer)
    fFilterLayer = nullptr;
}

int TStaticLayerList::Add(TStaticLayer* layer)
{
  fItems.push_back(layer);
  Added();
  return Count() - 1;
}

// An index equal to Count() is allowed and appends.
void TStaticLayerList::Insert(int index, TStaticLayer* layer)
{
  if (index < 0 || index > Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  fItems.insert(fItems.begin() + index, layer);
  Added();
}

int TStaticLayerList::IndexOf(const TStaticLayer* layer) const
{
  const auto it = std::find(fItems.begin(), fItems.end(), layer);
  return it == fItems.end() ? -1 : int(it - fItems.begin());
}

int TStaticLayerList::Extract(TStaticLayer* layer)
{
  const int index = IndexOf(layer);
  if (index >= 0) {
    fItems.erase(fItems.begin() + index);
    Removed(layer);
  }
  return index;
}

void TStaticLayerList::Delete(int index)
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  TStaticLayer* layer = fItems[std::size_t(index)];
  fItems.erase(fItems.begin() + index);
  Removed(layer);
  if (fOwnLayers)
    delete layer;
}

void TStaticLayerList::LoadStaticLayers(const QString& folder, const TOnTaskProgress& onLoadProgress)
{
  const QDir dir(folder);
  // A layer file that cannot be read is reported and left out.
  for (const QString& name : dir.entryList({"*.sbf"}, QDir::Files, QDir::NoSort)) {
    auto layer = std::make_unique<TStaticLayer>(fZoom);
    if (ReadInstalledFile(dir.filePath(name), [&] { layer->LoadFromFile(dir.filePath(name), onLoadProgress); }))
      Add(layer.release());
  }
  // Sorting waits until all files are loaded, because each ZOrder comes from the file's own
  // settings. The filter layer chosen by Added() stays the same layer wherever the sort moves it.
  if (Count() > 0)
    MiddlePivotSort(fItems, [](TStaticLayer* a, TStaticLayer* b) {
      return a->ZOrder() < b->ZOrder() ? -1 : a->ZOrder() > b->ZOrder() ? 1 : 0;
    });
}

TStaticLayer* TStaticLayerList::Find(const QString& id) const
{
  for (TStaticLayer* layer : fItems)
    if (layer->UniqueID() == id)
      return layer;
  return nullptr;
}

// Only addresses are compared, so nothing is read through a stored pointer whose layer has left
// the list.
TStaticLayer* TStaticLayerList::FilterLayer() const
{
  return IndexOf(fFilterLayer) >= 0 ? fFilterLayer : nullptr;
}

void TStaticLayerList::ReZOrder()
{
  for (int i = 0; i < Count(); ++i)
    fItems[std::size_t(i)]->SetZOrder(i);
}

void TStaticLayerList::SortByZOrder()
{
  MiddlePivotSort(fItems, [](const TStaticLayer* a, const TStaticLayer* b) {
    // Yields -1, 0 or 1 without subtracting the values themselves, which could overflow: 2 against
    // 5 gives 0 - 1 = -1.
    return (a->ZOrder() > b->ZOrder()) - (a->ZOrder() < b->ZOrder());
  });
}

// The layers keep their ZOrder values, so a later SortByZOrder can undo the swap unless ReZOrder
// runs first.
void TStaticLayerList::Exchange(int index1, int index2)
{
  std::swap(fItems.at(std::size_t(index1)), fItems.at(std::size_t(index2)));
}

void TStaticLayerList::Update(TStaticLayerList& newList)
{
  // The filter has to be looked up first, since the loop below may delete the old filter layer and
  // takes the matches out of newList. Without a match the filter is cleared; a custom filter layer
  // stays.
  TStaticLayer* filter = FilterLayer();
  if (filter && !filter->CustomLayer())
    fFilterLayer = newList.Find(filter->UniqueID());
  // Going backwards keeps the lower positions valid whether a layer is replaced or dropped for
  // lack of a match.
  for (int i = Count() - 1; i >= 0; --i) {
    TStaticLayer* layer = fItems[std::size_t(i)];
    if (layer->CustomLayer())
      continue;
    // A copy is needed because UniqueID() returns a reference into the layer, which may be deleted
    // before the search.
    const QString id = layer->UniqueID();
    fItems.erase(fItems.begin() + i);
    if (fOwnLayers)
      delete layer;
    if (TStaticLayer* replacement = newList.Find(id)) {
      // Extracting the layer stops newList from deleting it as well when that list owns its
      // layers.
      newList.Extract(replacement);
      fItems.insert(fItems.begin() + i, replacement);
    }
  }
}

void TStaticLayerList::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  int custom = 0;
  for (TStaticLayer* layer : fItems)
    custom += layer->CustomLayer() ? 1 : 0;
  stream.WriteInt32(custom);
  for (TStaticLayer* layer : fItems)
    if (layer->CustomLayer())
      layer->Put(stream);
  TStaticLayer* filter = FilterLayer();
  StreamWriteString(stream, filter ? filter->UniqueID() : QString());
}

// Custom layers go in front of those already listed: A and B read into X, Y give A, B, X, Y. The
// filter is resolved last, which also overrides a choice made by Added() during the insertions.
void TStaticLayerList::Get(TBinaryReader& stream)
{
  stream.ReadInt32("static layers version");
  const int count = stream.ReadCount("custom static layer count", 4);
  for (int i = 0; i < count; ++i) {
    auto layer = std::make_unique<TStaticLayer>(fZoom);
    layer->Get(stream);
    layer->SetCustomLayer(true);
    Insert(std::min(i, Count()), layer.release());
  }
  fFilterLayer = Find(StreamReadString(stream));
}

void TStaticLayerList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  writer.Key("Custom Static Layers");
  writer.StartArray();
  for (TStaticLayer* layer : fItems)
    if (layer->CustomLayer())
      layer->WriteProperties(writer);
  writer.EndArray();
  writer.Key("Properties of Static Layers");
  writer.StartObject();
  for (TStaticLayer* layer : fItems)
    if (!layer->CustomLayer()) {
      writer.Key(layer->UniqueID());
      layer->WriteAttributes(writer);
    }
  writer.EndObject();
  if (TStaticLayer* filter = FilterLayer())
    JsonWriteString(writer, filter->UniqueID(), "Filter Layer");
  writer.EndObject();
}

void TStaticLayerList::ReadProperties(const TJsonValue& obj)
{
  if (const TJsonValue* custom = JsonReadArray(obj, "Custom Static Layers")) {
    int index = 0;
    for (const TJsonValue& entry : custom->GetArray()) {
      if (entry.IsObject()) {
        auto layer = std::make_unique<TStaticLayer>(fZoom);
        layer->ReadProperties(entry);
        layer->SetCustomLayer(true);
        // The index also counts entries that were skipped, so it can exceed the list's size: a bad
        // entry followed by a good one gives index 1 in an empty list, and the minimum brings it
        // back to 0.
        Insert(std::min(index, Count()), layer.release());
      }
      ++index;
    }
  }
  if (const TJsonValue* props = JsonReadObject(obj, "Properties of Static Layers"))
    for (auto it = props->MemberBegin(); it != props->MemberEnd(); ++it)
      if (it->value.IsObject())
        if (TStaticLayer* layer = Find(QString::fromUtf8(it->name.GetString(), int(it->name.GetStringLength()))))
          layer->ReadAttributes(it->value);
  QString filter;
  JsonReadString(obj, filter, "Filter Layer", QString());
  // Set after the insertions, so the stored choice replaces the one Added() may have made.
  fFilterLayer = filter.isEmpty() ? nullptr : Find(filter);
}
