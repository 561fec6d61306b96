/*
 * Joins the general map view to the touch-align stroke interface and adds a segment legend that
 * follows the visibility of the accounts. Derived maps call the protected helpers from their own
 * property methods, inside the JSON object they have opened.
 */
#include "map/view/LevelMapView.h"

#include "geometry/GeoShape.h"
#include "map/layers/SegmentLegend.h"
#include "map/view/MapSelection.h"
#include "support/JsonHelpers.h"

TLevelMapView::TLevelMapView(TStrokeViewKind kind, TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                             TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                             TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer, TCountryLayer* countryLayer)
    : TMapView(alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer, countryLayer),
      fStrokeViewKind(kind)
{
  // The height callback captures this, so the legend must not use it after the view is gone.
  SetLegend(std::make_unique<TSegmentLegend>(
      SegmentLayer(), [this](TCustomLegend* sender) { return GetMapHeight(sender); }, GeoCentersList()));
}

void TLevelMapView::SetShowAccounts(bool value)
{
  TMapView::SetShowAccounts(value);
  Legend()->SetVisible(value);
}

void TLevelMapView::SetSelectedShape(const TGeoShape* shape)
{
  // The selection's own shape object is filled from the argument; null empties it.
  if (shape)
    Selected()->SelectedShape().Copy(*shape);
  else
    Selected()->SelectedShape().Clear();
}

void TLevelMapView::ClearSelection()
{
  Selected()->Clear();
}

void TLevelMapView::WriteSegmentLegend(TJsonWriter& writer) const
{
  writer.Key("Segment Legend");
  Legend()->WriteProperties(writer);
}

void TLevelMapView::ReadSegmentLegend(const TJsonValue& node)
{
  if (const TJsonValue* legend = JsonReadObject(node, "Segment Legend"))
    Legend()->ReadProperties(*legend);
}

void TLevelMapView::WriteOwnUnassignedColor(TJsonWriter& writer, TColor color) const
{
  JsonWriteInteger(writer, std::int32_t(color), "Unassigned Color");
}

bool TLevelMapView::ReadOwnUnassignedColor(const TJsonValue& node, TColor& color)
{
  // False tells the caller that the key is absent and its colour unchanged, so it can skip its
  // setter and the redraw that brings.
  if (!JsonMember(node, "Unassigned Color"))
    return false;
  JsonReadColor(node, color, "Unassigned Color");
  return true;
}
