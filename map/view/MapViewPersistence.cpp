#include "map/view/MapView.h"

// The map view's legacy record and JSON members. Until its own members are
// stored here a map view stores what every view stores.

void TMapView::Put(TBinaryWriter& stream) const
{
  TCustomView::Put(stream);
}

void TMapView::Get(TBinaryReader& stream)
{
  TCustomView::Get(stream);
}

void TMapView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TCustomView::WriteProperties(writer);
  writer.EndObject();
}

void TMapView::ReadProperties(const TJsonValue& node)
{
  TCustomView::ReadProperties(node);
}
