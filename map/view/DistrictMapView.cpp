/*
 * Colours a map by district and stores the few settings that differ from the general map view. The
 * constructor hooks the view's colour methods into the zip-code and lock layers, which then ask it
 * for colours while they draw. Saving and loading call TMapView first and then handle the district
 * map's own values, so both directions must keep the same order.
 */
#include "map/view/DistrictMapView.h"

#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/ZipcodeLayer.h"
#include "model/CustomDistrict.h"
#include "model/Territory.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {
constexpr TColor kGrey = RGBColor(128, 128, 128);
constexpr TColor kGrayText = 0xFF000011;
} // namespace

TDistrictMapView::TDistrictMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                                   TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                                   TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                                   TCountryLayer* countryLayer)
    : TLevelMapView(svDistrictMap, alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer, countryLayer)
{
  fViewType = vtDistrictMap;
  // The callbacks capture this, so the layers must not call them once the view is gone.
  ZipcodeLayer()->SetOnGetTerritoryColor([this](TTerritory* t) { return GetTerritoryColor(t); });
  ZipcodeLayer()->SetOnGetZipcodeColor([this](TZipcode* z) { return GetZipcodeColor(z); });
  ZipcodeLayer()->SetOnGetZipcodeTextColor([this](TZipcode* z) { return GetZipcodeTextColor(z); });
  ZipcodeLayer()->SetDrawMode(zdmTerritories);
  LockLayer()->SetOnGetLockColor([this](TTerritory* t) { return GetLockColor(t); });
  // Runs the level map's setter, which hides the segment legend too; that legend was already made
  // by the base constructor.
  SetShowAccounts(false);
  SetShowDistricts(false);
  SetShowTerritoryBoundary(false);
  if (auto* labels = DistrictLabelLayer())
    labels->SetVisible(true);
  SetUnassignedColor(RGBColor(130, 104, 67));
  SetShowDistrictCenters(true);
}

void TDistrictMapView::SetUnassignedColor(TColor value)
{
  fUnassignedColor = value;
  SetViewState(msDirty);
}

TColor TDistrictMapView::GetZipcodeColor(TZipcode*) { return clWhite; }
TColor TDistrictMapView::GetZipcodeTextColor(TZipcode*) { return clWhite; }

TColor TDistrictMapView::GetTerritoryColor(TTerritory* territory)
{
  // A null territory and one without a district both end up grey.
  if (territory && territory->District())
    return territory->District()->Color();
  return kGrey;
}

TColor TDistrictMapView::GetDistrictColor(TCustomDistrict* district)
{
  return district ? district->Color() : kGrey;
}

TColor TDistrictMapView::GetLockColor(TTerritory* territory)
{
  if (territory && territory->District())
    return territory->District()->TextColor();
  return kGrayText;
}

void TDistrictMapView::Put(TBinaryWriter& stream) const
{
  TMapView::Put(stream);
  stream.WriteInt32(1);
}

void TDistrictMapView::Get(TBinaryReader& stream)
{
  TMapView::Get(stream);
  // The number is read to move the stream past it and its value is dropped; without this the next
  // record would start four bytes early.
  stream.ReadInt32("district map version");
}

void TDistrictMapView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TMapView::WriteProperties(writer);
  WriteOwnUnassignedColor(writer, fUnassignedColor);
  WriteSegmentLegend(writer);
  writer.EndObject();
}

void TDistrictMapView::ReadProperties(const TJsonValue& node)
{
  TMapView::ReadProperties(node);
  TColor color = fUnassignedColor;
  // Starting from the current colour and calling the setter on success marks the view dirty; a
  // missing key leaves both colour and state alone.
  if (ReadOwnUnassignedColor(node, color))
    SetUnassignedColor(color);
  ReadSegmentLegend(node);
}
