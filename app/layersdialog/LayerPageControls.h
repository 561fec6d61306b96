#pragma once
// The controls of the layers dialog's settings pages.
#include <vector>

#include "app/layersdialog/LayersForm.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;
class TColorSelector;
class TColorSwatch;
class TRangeSlider;

// The boundary page of a level.
struct TBoundaryPage {
  QCheckBox* fVisible = nullptr;
  TRangeSlider* fSlider = nullptr;
  TColorSelector* fColor = nullptr;
  QSpinBox* fWidth = nullptr;
  QCheckBox* fOnlyVisible = nullptr;
  std::vector<QWidget*> fControls;
};

// The controls of a label page besides its grid.
struct TLabelPage {
  QCheckBox* fVisible = nullptr;
  TRangeSlider* fSlider = nullptr;
  QSpinBox* fMinimum = nullptr;
  QSpinBox* fMaximum = nullptr;
  QFontComboBox* fFont = nullptr;
  TColorSelector* fColor = nullptr;
  QCheckBox* fShowLocks = nullptr;
  std::vector<QWidget*> fControls;
};

struct TLayersForm::TPageControls {
  TBoundaryPage fBoundary[3];
  TLabelPage fLabels[3];
  // Zip codes and point zips.
  QSlider* fZipcodeTrackBar = nullptr;
  QSlider* fZipLabelsTrackBar = nullptr;
  QComboBox* fZipLabelType = nullptr;
  QFontComboBox* fZipLabelFont = nullptr;
  QSpinBox* fZipFontSize = nullptr;
  QSpinBox* fMinHoleSize = nullptr;
  QCheckBox* fHideNonFocusLabels = nullptr;
  QCheckBox* fPointZipsVisible = nullptr;
  TRangeSlider* fPointZipRange = nullptr;
  QSpinBox* fMaxPointZipSize = nullptr;
  std::vector<QWidget*> fPointZipControls;
  // Static layer.
  TColorSwatch* fStaticColor = nullptr;
  TRangeSlider* fStaticRange = nullptr;
  QSpinBox* fStaticWidth = nullptr;
  QCheckBox* fFilterLayer = nullptr;
  // Road class.
  TRangeSlider* fRoadRange = nullptr;
  QSpinBox* fRoadWidth = nullptr;
  TColorSelector* fRoadColor = nullptr;
  // Legend.
  QCheckBox* fLegendVisible = nullptr;
  QCheckBox* fCentersLegendVisible = nullptr;
  QFontComboBox* fLegendFont = nullptr;
  QSpinBox* fLegendFontSize = nullptr;
  QCheckBox* fAutoFitLegend = nullptr;
  QSpinBox* fMinLegendFontSize = nullptr;
  QLabel* fMinLegendCaption = nullptr;
  std::vector<QWidget*> fLegendControls;
  // Account labels of a segment.
  QCheckBox* fSegmentLabelsVisible = nullptr;
  QToolButton* fPaste = nullptr;
  std::vector<QWidget*> fSegmentLabelControls;
};

