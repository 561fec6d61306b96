#pragma once
#include <memory>

#include "map/layers/MapLayer.h"

class TGeoShape;

// What the command center needs of the view on screen. The map views
// implement it; the command center never sees window code.
class ICommandView {
public:
  virtual ~ICommandView() = default;
  // The view's own render state (only this view redraws).
  virtual void SetViewState(TViewState state) = 0;
  // Hands the outline of newly unassigned zip codes to the view's zip-code
  // layer, which draws it at the next partial repaint and then frees it.
  virtual void SetNewUnassignedShape(std::unique_ptr<TGeoShape> shape) = 0;
};
