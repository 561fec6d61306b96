#pragma once
#include "map/view/LevelMapView.h"

// The map of districts: territories in their district's colour.
class TDistrictMapView : public TLevelMapView {
public:
  TDistrictMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom, TStaticLayerList* masterStaticLayerList,
                   TCitiesLayer* citiesLayer, TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                   TCountryLayer* countryLayer);

  // The map view's record, then version 1.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One object: the map view's members, "Unassigned Color" and "Segment Legend".
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;

  TColor GetZipcodeColor(TZipcode* zipcode) override;
  TColor GetZipcodeTextColor(TZipcode* zipcode) override;
  TColor GetDistrictColor(TCustomDistrict* district) override;
  TColor GetTerritoryColor(TTerritory* territory) override;
  TColor GetLockColor(TTerritory* territory) override;

  // The view's own unassigned colour, stored with the view; it hides the map
  // view's property of that name, whose colour keeps serving the layers.
  TColor UnassignedColor() const { return fUnassignedColor; }
  // Redraws the view, also when unchanged.
  void SetUnassignedColor(TColor value);

private:
  TColor fUnassignedColor = RGBColor(130, 104, 67);
};
