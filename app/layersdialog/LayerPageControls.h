/*
 * Holds the widget pointers of the dialog's settings pages, grouped so that the form can reach a
 * control by page and role without searching the widget tree. Three small structs describe page
 * types that occur once for each of three levels, and the nested struct of the form gathers them
 * with the controls of the other pages. The pointers start null and carry no ownership, so code
 * must assign them while building a page before any fill or change code follows them.
 */
#pragma once
// The controls of the layers dialog's settings pages.
#include <vector>

#include "app/layersdialog/LayersForm.h"

// Forward declarations are enough here because the structs store pointers only; a source that
// calls one of these widgets has to include its header itself.
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TColorSelector;
class TColorSwatch;
class TRangeSlider;
class TSymbolList;

// The boundary page of a level.
struct TBoundaryPage {
  QCheckBox* fVisible = nullptr;
  TRangeSlider* fSlider = nullptr;
  TColorSelector* fColor = nullptr;
  QSpinBox* fWidth = nullptr;
  QCheckBox* fOnlyVisible = nullptr;
  // The vector holds plain pointers and deletes nothing when it goes away, so an entry may be used
  // only as long as the widget itself lives.
  std::vector<QWidget*> fControls;
};

// The controls of a label page besides its grid.
struct TLabelPage {
  QCheckBox* fVisible = nullptr;
  TRangeSlider* fSlider = nullptr;
  // Nothing in the struct ties the two size boxes together; keeping the minimum at or below the
  // maximum has to be done by code using them.
  QSpinBox* fMinimum = nullptr;
  QSpinBox* fMaximum = nullptr;
  QFontComboBox* fFont = nullptr;
  TColorSelector* fColor = nullptr;
  QCheckBox* fShowLocks = nullptr;
  std::vector<QWidget*> fControls;
};

// A centre page of a level; the data column list and the contiguity box
// are the territory page's.
struct TCenterPage {
  QCheckBox* fVisible = nullptr;
  QComboBox* fCalculation = nullptr;
  QComboBox* fIndex = nullptr;
  // Stays null on a page without this box, so a loop over the centre pages must test it before
  // use.
  QCheckBox* fContiguous = nullptr;
  TSymbolList* fShapes = nullptr;
  TColorSwatch* fFill = nullptr;
  TColorSelector* fStroke = nullptr;
  TRangeSlider* fSlider = nullptr;
  QSpinBox* fMinSize = nullptr;
  QSpinBox* fMaxSize = nullptr;
  std::vector<QWidget*> fControls;
};

// Defining the nested struct outside the class body means that a changed or added field recompiles
// only the sources including this header.
struct TLayersForm::TPageControls {
  // The three arrays are indexed by level, 0 to 2, and must use the same level order so that one
  // index reaches matching pages.
  TCenterPage fCenters[3];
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
  // Segment list.
  QRadioButton* fIndividualSizes = nullptr;
  // Qt unchecks a radio button when another under the same parent is checked, so this pair needs a
  // common parent or button group to act as one choice.
  QRadioButton* fSameSizes = nullptr;
  TRangeSlider* fAllSegments = nullptr;
  QSpinBox* fAllMaxSize = nullptr;
  std::vector<QWidget*> fCommonSizeControls;
  // The selected segment.
  TColorSwatch* fSegmentColor = nullptr;
  QLabel* fSegmentColorCaption = nullptr;
  TColorSwatch* fBorderColor = nullptr;
  TRangeSlider* fSegmentRange = nullptr;
  QSpinBox* fMaxSegmentSize = nullptr;
  QCheckBox* fTransparent = nullptr;
  // Account labels of a segment.
  QCheckBox* fSegmentLabelsVisible = nullptr;
  TRangeSlider* fSegmentLabelRange = nullptr;
  QSpinBox* fMinSegmentLabelSize = nullptr;
  QSpinBox* fMaxSegmentLabelSize = nullptr;
  QFontComboBox* fSegmentLabelFont = nullptr;
  TColorSelector* fSegmentLabelColor = nullptr;
  QComboBox* fFontQuality = nullptr;
  QCheckBox* fShowSegmentStroke = nullptr;
  TColorSwatch* fSegmentStrokeColor = nullptr;
  QToolButton* fPaste = nullptr;
  std::vector<QWidget*> fSegmentLabelControls;
  // Reps.
  TRangeSlider* fRepRange = nullptr;
  QSpinBox* fMinRepSize = nullptr;
  QSpinBox* fMaxRepSize = nullptr;
  QCheckBox* fRepColor = nullptr;
  QSpinBox* fDarker = nullptr;
  QLabel* fDarkerCaption = nullptr;
  QCheckBox* fShowOutOfTerritory = nullptr;
  QCheckBox* fIgnoreGender = nullptr;
  QComboBox* fMaleIcon = nullptr;
  QComboBox* fFemaleIcon = nullptr;
  TColorSwatch* fDefaultIconColor = nullptr;
  QCheckBox* fRepNameVisible = nullptr;
  QSlider* fShowRepNames = nullptr;
  QLabel* fNamesZoomedOut = nullptr;
  QLabel* fNamesZoomedIn = nullptr;
  QFontComboBox* fRepNameFont = nullptr;
  TColorSwatch* fRepLabelColor = nullptr;
  QSpinBox* fMinRepLabelSize = nullptr;
  QSpinBox* fMaxRepLabelSize = nullptr;
  std::vector<QWidget*> fRepNameControls;
  // Towns.
  QSpinBox* fTownDensity = nullptr;
  QFontComboBox* fTownFont = nullptr;
  QSpinBox* fTownFontSize = nullptr;
  TColorSwatch* fTownFontColor = nullptr;
  QCheckBox* fTownShowStroke = nullptr;
  TColorSwatch* fTownStrokeColor = nullptr;
  // World: earth, sea and border colours.
  TColorSwatch* fWorldSwatches[3] = {};
  QCheckBox* fCountryLabels = nullptr;
  QCheckBox* fHighRes = nullptr;
};

