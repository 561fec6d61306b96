/*
 * Keeps a view as a JSON copy and writes its members back in stored order, with the current index
 * in place of the stored one.
 */
#include "views/StoredView.h"

#include "support/JsonHelpers.h"

TStoredView::TStoredView(TSalesForceAlignment* alignment, TViewType viewType) : TCustomView(alignment)
{
  fViewType = viewType;
  // A new document holds null; as an empty object it can be searched and iterated before any read.
  fObject.SetObject();
}

void TStoredView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  if (!fObject.HasMember("View Index"))
    JsonWriteInteger(writer, ViewIndex(), "View Index");
  for (const auto& member : fObject.GetObject()) {
    const QString name = QString::fromUtf8(member.name.GetString(), qsizetype(member.name.GetStringLength()));
    writer.Key(name);
    if (name == QLatin1String("View Index"))
      writer.Int(ViewIndex());
    else
      JsonWriteValue(writer, member.value);
  }
  writer.EndObject();
}

void TStoredView::ReadProperties(const TJsonValue& node)
{
  TCustomView::ReadProperties(node);
  // Drops the former content, so a node that is no object leaves an empty one.
  fObject.SetObject();
  // Copied with fObject's own allocator, so the copy outlives the node.
  if (node.IsObject())
    fObject.CopyFrom(node, fObject.GetAllocator());
}
