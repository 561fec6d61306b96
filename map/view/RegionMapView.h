#pragma once
#include "map/view/LevelMapView.h"

// The map of regions: districts in their region's colour.
class TRegionMapView : public TLevelMapView {
public:
  TRegionMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom, TStaticLayerList* masterStaticLayerList,
                 TCitiesLayer* citiesLayer, TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                 TCountryLayer* countryLayer);

  // One object: the map view's members, "Unassigned Color" and "Segment Legend".
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;

  TColor GetDistrictColor(TCustomDistrict* district) override;
  TColor GetLockColor(TTerritory* territory) override;

  // The view's own unassigned colour, for districts without a region; it
  // hides the map view's property of that name, whose colour keeps serving
  // the layers.
  TColor UnassignedColor() const { return fUnassignedColor; }
  // Redraws the view, also when unchanged.
  void SetUnassignedColor(TColor value);

private:
  TColor fUnassignedColor = RGBColor(130, 104, 67);
};
