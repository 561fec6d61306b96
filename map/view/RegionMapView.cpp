/*
 * Draws districts in the colour of the region they belong to, with a colour of the view's own for
 * districts that have no region. The constructor hands the layers callbacks for district fill and
 * lock colour and selects drawing by district. The colour methods then walk from territory or
 * district up to the region at drawing time, so nothing is cached here. The same unassigned colour
 * is written to and read from the properties.
 */
#include "map/view/RegionMapView.h"

#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/ZipcodeLayer.h"
#include "model/CustomDistrict.h"
#include "model/CustomRegion.h"
#include "model/Territory.h"
#include "support/JsonHelpers.h"

namespace {
// Lock colour used when no region can be reached from a territory.
constexpr TColor kRegionGrayText = 0xFF000011;
} // namespace

TRegionMapView::TRegionMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                               TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                               TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer, TCountryLayer* countryLayer)
    : TLevelMapView(svRegionMap, alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer, countryLayer)
{
  fViewType = vtRegionMap;
  ZipcodeLayer()->SetOnGetDistrictColor([this](TCustomDistrict* d) { return GetDistrictColor(d); });
  ZipcodeLayer()->SetDrawMode(zdmDistricts);
  LockLayer()->SetOnGetLockColor([this](TTerritory* t) { return GetLockColor(t); });
  SetShowAccounts(false);
  SetShowDistricts(false);
  SetShowRegions(false);
  SetShowTerritoryBoundary(false);
  // The label layer accessors can return null, so each result is tested before use. District
  // labels go off and region labels on, to match the level being coloured.
  if (auto* labels = DistrictLabelLayer())
    labels->SetVisible(false);
  if (auto* labels = RegionLabelLayer())
    labels->SetVisible(true);
  SetUnassignedColor(RGBColor(130, 104, 67));
  SetShowRegionCenters(true);
}

void TRegionMapView::SetUnassignedColor(TColor value)
{
  fUnassignedColor = value;
  SetViewState(msDirty);
}

TColor TRegionMapView::GetDistrictColor(TCustomDistrict* district)
{
  // A missing district and a district without a region are treated alike.
  if (district && district->Region())
    return district->Region()->Color();
  return fUnassignedColor;
}

TColor TRegionMapView::GetLockColor(TTerritory* territory)
{
  // Each link from territory to district to region may be null, and the tests run in that order so
  // that none is followed before it is checked.
  if (territory && territory->District() && territory->District()->Region())
    return territory->District()->Region()->TextColor();
  return kRegionGrayText;
}

void TRegionMapView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TMapView::WriteProperties(writer);
  WriteOwnUnassignedColor(writer, fUnassignedColor);
  WriteSegmentLegend(writer);
  writer.EndObject();
}

void TRegionMapView::ReadProperties(const TJsonValue& node)
{
  TMapView::ReadProperties(node);
  // Starts from the present colour and calls the setter only when a colour was read, which also
  // marks the view dirty.
  TColor color = fUnassignedColor;
  if (ReadOwnUnassignedColor(node, color))
    SetUnassignedColor(color);
  ReadSegmentLegend(node);
}
