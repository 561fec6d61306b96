#pragma once
#include "map/layers/MapLayer.h"
#include "model/GeoCenter.h"

class TSalesForceAlignment;

// Symbols filled with the level's fill colour, or each with its object's.
enum TGeoCenterColorType : std::uint8_t { gctUniform, gctGeo };

// Marks the centres of territories, districts and regions with the symbol of
// each level's marker settings (kept by the model's lists), growing with the
// zoom. Region symbols lie over district symbols, those over territory ones.
class TGeoCenterLayer : public TMapLayer {
public:
  TGeoCenterLayer(TSalesForceAlignment* alignment, TMapZoom* zoom);

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  // Plain properties: the map view marks the layer dirty itself.
  TCentersVisibleSet Visible() const { return fVisible; }
  void SetVisible(TCentersVisibleSet v) { fVisible = v; }
  TGeoCenterColorType ColorType() const { return fColorType; }
  void SetColorType(TGeoCenterColorType v) { fColorType = v; }
  TGeoCenter& TerritoryCenters() const { return *fTerritoryCenters; }
  TGeoCenter& DistrictCenters() const { return *fDistrictCenters; }
  TGeoCenter& RegionCenters() const { return *fRegionCenters; }

  // Half the symbol size of a level at a zoom.
  static int HalfSize(const TGeoCenter& centers, double ppd);

  void Draw(QImage& target, double left, double top) override;
  // The centres of the levels drawn are computed here.
  void Prepare(TViewState state) override;

private:
  TCentersVisibleSet fVisible;
  TGeoCenterColorType fColorType = gctUniform;
  TSalesForceAlignment* fAlignment;
  TGeoCenter* fTerritoryCenters;
  TGeoCenter* fDistrictCenters;
  TGeoCenter* fRegionCenters;
};
