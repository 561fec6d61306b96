#pragma once
#include <cstdint>

#include "commands/CommandView.h"

class TGeoShape;
class TStaticLayerList;

// The map kinds a touch-align stroke runs on.
enum TStrokeViewKind : std::uint8_t { svTerritoryMap, svDistrictMap, svRegionMap };

// What a touch-align stroke needs of the map view it runs on. The territory,
// district and region map views implement it; the command center's stroke
// operations pick their rules by the view's kind.
class ITouchAlignView : public ICommandView {
public:
  // The level the view maps.
  virtual TStrokeViewKind StrokeViewKind() const = 0;
  // The view's static layer list (its FilterLayer constrains strokes);
  // nullptr when the view has none.
  virtual TStaticLayerList* StaticLayer() const = 0;
  // Copies the shape into the selection's highlight shape (nullptr empties
  // it); the view draws it as the highlight of the growing item.
  virtual void SetSelectedShape(const TGeoShape* shape) = 0;
  // Empties the whole selection.
  virtual void ClearSelection() = 0;
};
