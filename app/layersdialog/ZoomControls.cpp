/*
 * Translates between the thresholds in pixels per degree that the layers store and the positions
 * the sliders show, in both directions. Showing a value is kept from reaching the handlers, so
 * filling a page never writes rounded thresholds back.
 */
#include "app/layersdialog/ZoomControls.h"

#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "widgets/RangeSlider.h"
#include "map/zoom/MapZoom.h"

int ThresholdPosition(const TMapZoom& zoom, int ppd)
{
  return std::clamp(zoom.PPD2ZoomLevel(ppd), 0, kTopZoomPosition);
}

int PositionThreshold(const TMapZoom& zoom, int position) { return int(std::lrint(zoom.ZoomLevel2PPD(position))); }

void ShowThresholds(TRangeSlider& slider, const TMapZoom& zoom, int lower, int upper)
{
  std::function<void(int)> left = std::move(slider.fOnLeftChange);
  std::function<void(int)> right = std::move(slider.fOnRightChange);
  slider.fOnLeftChange = nullptr;
  slider.fOnRightChange = nullptr;
  // Opens the full range first, so the new lower position is never set against the previous pair's
  // upper one.
  slider.SetValues(0, kTopZoomPosition);
  slider.SetValues(ThresholdPosition(zoom, lower), slider.Right());
  slider.SetValues(slider.Left(), ThresholdPosition(zoom, upper));
  slider.fOnLeftChange = std::move(left);
  slider.fOnRightChange = std::move(right);
}

void BindThresholds(TRangeSlider& slider, std::function<void(int)> lowerLevel, std::function<void(int)> upperLevel)
{
  // With the right thumb at 7, a left thumb dragged to 7 reports 6, which keeps the stored
  // thresholds a level apart.
  slider.fOnLeftChange = [&slider, lowerLevel](int left) { lowerLevel(std::min(left, slider.Right() - 1)); };
  slider.fOnRightChange = [&slider, upperLevel](int right) { upperLevel(std::max(right, slider.Left() + 1)); };
}

void ShowThreshold(QSlider& bar, const TMapZoom& zoom, int ppd)
{
  const QSignalBlocker blocker(bar);
  bar.setValue(ThresholdPosition(zoom, ppd));
}
