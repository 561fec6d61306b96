#pragma once
#include <cstdint>

#include "map/view/LevelMapView.h"

// The measure of a zip code that the territory map's hot spot shades by.
enum THotSpotVariable : std::uint8_t {
  hvAccounts,  // the number of its accounts
  hvSegment,   // the number of its accounts of one segment
  hvData,      // its value in one numeric data column, with its accounts' total
};

QString HotSpotVariableName(THotSpotVariable value);

// The map of territories: zip codes in their territory's colour, optionally
// lightened by how far each one's measure falls below the largest of its
// territory (the hot spot).
class TTerritoryMapView : public TLevelMapView {
public:
  TTerritoryMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom, TStaticLayerList* masterStaticLayerList,
                    TCitiesLayer* citiesLayer, TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                    TCountryLayer* countryLayer);

  // The map view's record, then version 1, ShowHotspot, HotspotIndex,
  // HotspotContrast and HotspotVariable.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One object: the map view's members, the hot-spot members and "Segment
  // Legend".
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;

  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void DeleteSegment(TSegment* segment) override;
  void ExchangeSegments(std::int32_t a, std::int32_t b) override;

  TColor GetZipcodeColor(TZipcode* zipcode) override;
  TColor GetZipcodeTextColor(TZipcode* zipcode) override;
  TColor GetTerritoryColor(TTerritory* territory) override;
  TColor GetLockColor(TTerritory* territory) override;

  bool ShowHotspot() const { return fShowHotspot; }
  // A change redraws the view; while on, zip codes are drawn one by one at
  // every scale.
  void SetShowHotspot(bool value);
  THotSpotVariable HotspotVariable() const { return fHotspotVariable; }
  void SetHotspotVariable(THotSpotVariable value) { fHotspotVariable = value; }
  std::int32_t HotspotIndex() const { return fHotspotIndex; }
  void SetHotspotIndex(std::int32_t value) { fHotspotIndex = value; }
  void SetHotspot(THotSpotVariable variable, std::int32_t index);
  double HotspotContrast() const { return fHotspotContrast; }
  // Held to 0..1.
  void SetHotspotContrast(double value);

  // The zip code's hot-spot measure.
  double HotspotValue(const TZipcode* zipcode) const;
  // Before the zip codes are drawn: each dirty territory keeps the largest
  // measure of its zip codes in its TagValue (in parallel, one territory per
  // iteration). Nothing while the hot spot is off.
  void PrepareHotspot();

private:
  std::int32_t fHotspotIndex = 0;
  bool fShowHotspot = false;
  THotSpotVariable fHotspotVariable = hvAccounts;
  double fHotspotContrast = 0.65;
};
