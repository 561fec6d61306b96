#pragma once

// An object told by the map zoom after it zoomed, panned or resized: map
// layers, road-layer lists and map views. The notice only marks the listener
// for redrawing; nothing may be drawn inside it.
class IZoomListener {
public:
  virtual ~IZoomListener() = default;
  virtual void OnZoomChange() = 0;
};
