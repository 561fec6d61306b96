#pragma once
#include <functional>

class QSlider;
class TMapZoom;
class TRangeSlider;

// The zoom-level positions 0..19 of the dialog's sliders and track bars.
constexpr int kTopZoomPosition = 19;

// The position of a threshold in pixels per degree: its zoom level, held
// to 0..19.
int ThresholdPosition(const TMapZoom& zoom, int ppd);
// The threshold of a position: its level's pixels per degree, rounded
// halves to even.
int PositionThreshold(const TMapZoom& zoom, int position);

// Shows a threshold pair: both handlers detached, the thumbs first at 0 and
// 19, then at the pair's positions, the handlers attached again.
void ShowThresholds(TRangeSlider& slider, const TMapZoom& zoom, int lower, int upper);
// Moving the left thumb reports level min(left, right - 1) for the lower
// threshold, the right thumb level max(right, left + 1) for the upper one;
// the thumbs stay where they were put.
void BindThresholds(TRangeSlider& slider, std::function<void(int)> lowerLevel, std::function<void(int)> upperLevel);

// A track bar shows its threshold's position with its signals blocked, so
// that showing never stores.
void ShowThreshold(QSlider& bar, const TMapZoom& zoom, int ppd);
