#pragma once
#include <memory>

#include "commands/TouchAlignView.h"
#include "map/view/MapView.h"

class TGeoShape;

// What the territory, district and region maps share: the segment legend,
// shown exactly when the accounts are, and the surface a touch-align stroke
// works on.
class TLevelMapView : public TMapView, public ITouchAlignView {
public:
  TLevelMapView(TStrokeViewKind kind, TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer, TRoadsLayerList* roadLayersList,
                TWorldLayer* worldLayer, TCountryLayer* countryLayer);

  // The map view's setter; the segment legend follows.
  void SetShowAccounts(bool value) override;

  // The stroke surface.
  TStrokeViewKind StrokeViewKind() const override { return fStrokeViewKind; }
  TStaticLayerList* StaticLayer() const override { return TMapView::StaticLayer(); }
  void SetSelectedShape(const TGeoShape* shape) override;
  void ClearSelection() override;
  void SetViewState(TViewState state) override { TMapView::SetViewState(state); }
  void SetNewUnassignedShape(std::unique_ptr<TGeoShape> shape) override
  {
    TMapView::SetNewUnassignedShape(std::move(shape));
  }

protected:
  // "Segment Legend": the legend's object; read only when present.
  void WriteSegmentLegend(TJsonWriter& writer) const;
  void ReadSegmentLegend(const TJsonValue& node);
  // The district and region maps' own unassigned colour: "Unassigned Color"
  // as a plain number, read only when present.
  void WriteOwnUnassignedColor(TJsonWriter& writer, TColor color) const;
  static bool ReadOwnUnassignedColor(const TJsonValue& node, TColor& color);

private:
  TStrokeViewKind fStrokeViewKind;
};
