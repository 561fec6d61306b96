// The centre pages of the layers dialog: how the centres of territories,
// districts and regions are computed and how their markers look.
#include <QComboBox>

#include "app/layersdialog/LayerPageControls.h"
#include "app/layersdialog/LayersForm.h"
#include "app/layersdialog/PageBuilding.h"
#include "views/ui/SymbolList.h"
#include "map/view/MapView.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"

namespace {

// The centre type of each item of the territory calculation list.
constexpr TCenterType kTerritoryCalculations[] = {ctZipCentroids, ctAccountCentroid, ctArea, ctData};

}  // namespace

// Turns a centre type back into its position in kTerritoryCalculations, so the two must change
// together. Types outside that table show as item 1.
int TerritoryCalculationItem(TCenterType type)
{
  switch (type) {
  case ctZipCentroids: return 0;
  case ctArea: return 2;
  case ctData: return 3;
  default: return 1;  // the account centroid, and the types it stands for
  }
}

// Gives the item to select for a stored index. The empty list is handled first because std::clamp
// needs an upper bound no lower than the lower one, and count - 1 would be -1. With three items, 7
// gives 2 and -1 gives 0.
int CenterIndexItem(int centerIndex, int count) { return count == 0 ? -1 : std::clamp(centerIndex, 0, count - 1); }

// Looks the centres up in the project at each call and hands out a reference, so the widget
// handlers that call it write straight into the alignment fProject has at that moment. Levels
// other than 0 and 1 give the region centres.
TGeoCenter& TLayersForm::LevelCenters(int level) const
{
  TSalesForceAlignment& alignment = fProject->Alignment();
  if (level == 0)
    return alignment.Territory().Centers();
  if (level == 1)
    return alignment.District().Centers();
  return alignment.Region().Centers();
}

// Creates the widgets of the three pages and connects their handlers; the current values come
// later from FillCenters. The handlers keep references to the entries of fControls->fCenters, so
// those entries must stay in place as long as the widgets can signal.
void TLayersForm::BuildCenterPages()
{
  const TLayerPage pages[3] = {tsTerritoryCenters, tsDistrictCenters, tsRegionCenters};
  // The columns are read by position below: visible, calculation, shapes, fill, stroke, slider,
  // minimum and maximum size. The ninth element of each row stays null and is not read.
  const char* const names[3][9] = {
      {"cbxTerritoryCenters", "cbCenterCalculation", "cbTerritoryCentersShapes", "spTerritoryCentersColor",
       "ceTerritoryCentersStroke", "rsTerritoryCentersVisibleSlider", "seTerritoryCenterMinSize",
       "seTerritoryCentersMaxSize"},
      {"cbxDistrictCenters", "cbDistrictCenterCalc", "cbDistrictCentersShapes", "spDistrictCentersColor",
       "ceDistrictCentersStroke", "rsDistrictCentersVisibleSlider", "seDistrictCentersMinSize",
       "seDistrictCentersMaxSize"},
      {"cbxRegionCenters", "cbRegionCenterCalc", "cbRegionsCentersShapes", "spRegionCentersColor",
       "ceRegionsCentersStroke", "rsRegionCentersVisibleSlider", "seRegionCentersMinSize", "seRegionCentersMaxSize"}};
  // Reads the zoom when a slider moves, not when the page is built. The slider handlers copy this
  // lambda, since the local variable is gone by the time they run.
  const auto zoom = [this]() -> const TMapZoom& { return fProject->MapZoom(); };
  for (int level = 0; level < 3; ++level) {
    TCenterPage& p = fControls->fCenters[level];
    TPageLayout page(fPageWidgets[pages[level]]);
    p.fVisible = page.Whole(NewCheck("Visible", names[level][0]));
    p.fCalculation = page.Row("Calculation:", Named(new QComboBox, names[level][1]));
    // The data field list and the contiguity box belong to the territory page alone, which is why
    // the loop over the controls below tests for null.
    if (level == 0) {
      p.fIndex = page.Whole(Named(new QComboBox, "cbCenterIndex"));
      p.fContiguous = page.Whole(NewCheck("Limit To Largest Contiguous Area", "cbxLargestContiguous"));
    }
    p.fShapes = page.Row("Shape:", Named(new TSymbolList, names[level][2]));
    p.fFill = page.Row("Color:", Named(new TColorSwatch, names[level][3]));
    p.fStroke = page.Row("Border Color:", Named(new TColorSelector, names[level][4]));
    p.fSlider = page.Row("Appear At:", NewRange(names[level][5]));
    p.fMinSize = page.Row("Minimum Size:", NewSpin(names[level][6], 3, 200, "px"));
    p.fMaxSize = page.Row("Maximum Size:", NewSpin(names[level][7], 3, 200, "px"));
    p.fControls = page.fLast;
    // The Visible box is left out of this list: if it were disabled with the others, the user
    // could not switch the centres back on.
    for (QWidget* w : std::initializer_list<QWidget*>{p.fCalculation, p.fIndex, p.fContiguous, p.fShapes, p.fFill,
                                                      p.fStroke, p.fSlider, p.fMinSize, p.fMaxSize})
      if (w)
        p.fControls.push_back(w);
    // The items stand in the order of the TCenterShape values, since the handler casts the
    // position straight to that type. They are added before the handler is connected, because a
    // combo box selects its first item when filled and would otherwise overwrite the stored shape.
    p.fShapes->addItems({"Star", "Circle", "Square", "Diamond"});
    // The style is read from the centres at each drawing, so the colour handlers below need no
    // more than an update of the list to show a new colour.
    p.fShapes->fOnDrawItem = [this, level](int index, QSize size) {
      return CenterSymbolItem(index, size, CenterSymbolStyle(LevelCenters(level)));
    };

    connect(p.fVisible, &QCheckBox::toggled, this, [this, level, &p](bool checked) {
      if (level == 0)
        fMapView->SetShowTerritoryCenters(checked);
      else if (level == 1)
        fMapView->SetShowDistrictCenters(checked);
      else
        fMapView->SetShowRegionCenters(checked);
      SetEnabled(p.fControls, checked);
      Edited();
    });
    connect(p.fCalculation, &QComboBox::currentIndexChanged, this, [this, level, &p](int item) {
      // A cleared combo box reports -1, which stands for no calculation.
      if (item < 0)
        return;
      TGeoCenter& centers = LevelCenters(level);
      if (level == 0) {
        // The item is held to the last of the four table entries before it is used as a subscript.
        const TCenterType type = kTerritoryCalculations[std::min(item, 3)];
        centers.SetCenterType(type);
        p.fIndex->setVisible(type == ctData);
        p.fContiguous->setEnabled(type != ctAccountCentroid);
      } else {
        // Item 1 is the people's locations on both pages. Item 0 is the level below: territories
        // for a district, districts for a region.
        centers.SetCenterType(item == 1 ? ctPeople : level == 1 ? ctTerritories : ctDistricts);
      }
      Edited();
    });
    if (level == 0) {
      // The position in this list is the number of the numeric data field itself, as FillCenters
      // adds the fields in order.
      connect(p.fIndex, &QComboBox::currentIndexChanged, this, [this](int item) {
        LevelCenters(0).SetCenterIndex(item);
        Edited();
      });
      connect(p.fContiguous, &QCheckBox::toggled, this, [this](bool checked) {
        LevelCenters(0).SetLargestContiguousArea(checked);
        Edited();
      });
    }
    connect(p.fShapes, &QComboBox::currentIndexChanged, this, [this, level](int item) {
      if (item < 0)
        return;
      LevelCenters(level).SetShape(TCenterShape(item));
      Edited();
    });
    p.fFill->fOnChange = [this, level, &p](const QColor& color) {
      LevelCenters(level).SetFillColor(QColorToColor(color));
      p.fShapes->update();
      Edited();
    };
    p.fStroke->fOnChange = [this, level, &p](const QColor& color) {
      LevelCenters(level).SetStrokeColor(QColorToColor(color));
      p.fShapes->update();
      Edited();
    };
    // The first callback stores where the centres begin to show, the second where they stop. Both
    // turn the slider position into a threshold with the zoom of the moment.
    BindThresholds(
        *p.fSlider,
        [this, level, zoom](int position) {
          LevelCenters(level).SetVisibleAt(PositionThreshold(zoom(), position));
          Edited();
        },
        [this, level, zoom](int position) {
          LevelCenters(level).SetMaxAt(PositionThreshold(zoom(), position));
          Edited();
        });
    connect(p.fMinSize, &QSpinBox::valueChanged, this, [this, level](int v) {
      LevelCenters(level).SetMinSize(v);
      Edited();
    });
    connect(p.fMaxSize, &QSpinBox::valueChanged, this, [this, level](int v) {
      LevelCenters(level).SetMaxSize(v);
      Edited();
    });
  }
}

// Copies the stored centre settings of one level into its page. Signals are held back where the
// lists are rebuilt, so that showing a value does not count as an edit. The centres themselves
// change in two cases: a data centre without numeric fields, and a field index outside the list.
void TLayersForm::FillCenters(int level)
{
  TCenterPage& p = fControls->fCenters[level];
  TGeoCenter& centers = LevelCenters(level);
  TSalesForceAlignment& alignment = fProject->Alignment();
  const TDataDefinition& definition = alignment.DataDefinition();
  // Blocks until the function returns. Clearing and refilling the list moves its current item to
  // -1 and then 0, and the handler would store item 0 as the user's choice.
  const QSignalBlocker calculation(p.fCalculation);
  p.fCalculation->clear();
  if (level == 0) {
    // Same order as kTerritoryCalculations. The data entry comes last, so leaving it out does not
    // shift the others.
    p.fCalculation->addItems({alignment.Zipcode().ShapeName() + " Centroids",
                              alignment.Account().AccountName() + " Centroids", "Area"});
    if (definition.NumericCount() > 0)
      p.fCalculation->addItem("Data");
    // A data centre without numeric data cannot be computed.
    if (centers.CenterType() == ctData && definition.NumericCount() == 0)
      centers.SetCenterType(ctZipCentroids);
    p.fCalculation->setCurrentIndex(TerritoryCalculationItem(centers.CenterType()));
    {
      const QSignalBlocker index(p.fIndex);
      p.fIndex->clear();
      for (int i = 0; i < definition.NumericCount(); ++i)
        p.fIndex->addItem(definition.GetData(i)->Name());
      // With two fields a stored index of 5 becomes 1; with none it becomes -1.
      const int item = CenterIndexItem(centers.CenterIndex(), p.fIndex->count());
      p.fIndex->setCurrentIndex(item);
      // An index outside the list is held to it and stored.
      centers.SetCenterIndex(item);
    }
    // The calculation handler, which normally does this, is blocked here. Item 3 is the data
    // entry.
    p.fIndex->setVisible(p.fCalculation->currentIndex() == 3);
    ShowChecked(*p.fContiguous, centers.LargestContiguousArea());
  } else {
    p.fCalculation->addItems({alignment.Territory().TerritoryName() + " Centroids",
                              alignment.Rep().DMsCalledPlural() + " Locations"});
    // Any type other than ctPeople shows as the first item.
    p.fCalculation->setCurrentIndex(centers.CenterType() == ctPeople ? 1 : 0);
  }
  {
    const QSignalBlocker shapes(p.fShapes);
    // A shape value past the end of the list shows as no selection, and the stored shape is kept.
    p.fShapes->setCurrentIndex(int(centers.Shape()) < p.fShapes->count() ? int(centers.Shape()) : -1);
  }
  p.fFill->SetColor(ColorToQColor(centers.FillColor()));
  p.fFill->SetCustomColors(PaletteColors());
  ShowColor(*p.fStroke, centers.StrokeColor());
  ShowValue(*p.fMaxSize, centers.MaxSize());
  ShowValue(*p.fMinSize, centers.MinSize());
  ShowThresholds(*p.fSlider, fProject->MapZoom(), centers.VisibleAt(), centers.MaxAt());
  const bool visible = level == 0   ? fMapView->ShowTerritoryCenters()
                       : level == 1 ? fMapView->ShowDistrictCenters()
                                    : fMapView->ShowRegionCenters();
  ShowChecked(*p.fVisible, visible);
  // The Visible handler once: the contiguity box too follows the box alone.
  SetEnabled(p.fControls, visible);
}

void TLayersForm::FillTerritoryCenters() { FillCenters(0); }
void TLayersForm::FillDistrictCenters() { FillCenters(1); }
void TLayersForm::FillRegionCenters() { FillCenters(2); }
