// The settings pages of the layers dialog: boundary, label, zip-code,
// point-zip, static-layer, road, legend and account-label pages, and the
// segment symbol list. Every control writes into the live objects at once;
// loading shows the stored values with the handlers detached.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/layersdialog/LayerPageControls.h"
#include "app/layersdialog/LayersForm.h"
#include "app/layersdialog/SymbolList.h"
#include "app/layersdialog/ZoomControls.h"
#include "app/ui/ColorSelector.h"
#include "app/ui/Icons.h"
#include "app/ui/RangeSlider.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapView.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/ColorPalette.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// A page's controls in a grid of caption and control rows.
class TPageLayout {
public:
  explicit TPageLayout(QWidget* page) : fPage(page), fGrid(new QGridLayout)
  {
    auto* outer = new QVBoxLayout(page);
    outer->addLayout(fGrid);
    outer->addStretch(1);
    fGrid->setColumnStretch(1, 1);
  }
  // A control on a row of its own, spanning both columns.
  template <class T> T* Whole(T* widget)
  {
    widget->setParent(fPage);
    fGrid->addWidget(widget, fRow++, 0, 1, 2);
    return widget;
  }
  // A captioned control; the caption is returned through caption.
  template <class T> T* Row(const QString& text, T* widget, QLabel** caption = nullptr)
  {
    auto* label = new QLabel(text, fPage);
    widget->setParent(fPage);
    fGrid->addWidget(label, fRow, 0);
    fGrid->addWidget(widget, fRow++, 1);
    if (caption)
      *caption = label;
    fLast.push_back(label);
    return widget;
  }
  void AddLayout(QLayout* layout) { fGrid->addLayout(layout, fRow++, 0, 1, 2); }
  std::vector<QWidget*> fLast;

private:
  QWidget* fPage;
  QGridLayout* fGrid;
  int fRow = 0;
};

QCheckBox* NewCheck(const QString& text, const char* name)
{
  auto* box = new QCheckBox(text);
  box->setObjectName(name);
  return box;
}

QSpinBox* NewSpin(const char* name, int minimum, int maximum, const QString& unit)
{
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  spin->setSuffix(" " + unit);
  return spin;
}

TRangeSlider* NewRange(const char* name)
{
  auto* slider = new TRangeSlider;
  slider->setObjectName(name);
  return slider;
}

QSlider* NewTrackBar(const char* name)
{
  auto* bar = new QSlider(Qt::Horizontal);
  bar->setObjectName(name);
  bar->setRange(0, kTopZoomPosition);
  bar->setTickPosition(QSlider::TicksBelow);
  return bar;
}

QFontComboBox* NewFontList(const char* name)
{
  auto* list = new QFontComboBox;
  list->setObjectName(name);
  return list;
}

template <class T> T* Named(T* widget, const char* name)
{
  widget->setObjectName(name);
  return widget;
}

// Shows a font name, also one that is not installed.
void ShowFont(QFontComboBox& list, const QString& name)
{
  const QSignalBlocker blocker(list);
  list.setCurrentFont(QFont(name));
  list.setEditText(name);
}

void ShowColor(TColorSelector& selector, TColor color) { selector.SetColor(ColorToQColor(color)); }

template <class T> void ShowValue(T& control, int value)
{
  const QSignalBlocker blocker(control);
  control.setValue(value);
}

void ShowChecked(QCheckBox& box, bool checked)
{
  const QSignalBlocker blocker(box);
  box.setChecked(checked);
}

void SetEnabled(const std::vector<QWidget*>& widgets, bool enabled)
{
  for (QWidget* widget : widgets)
    widget->setEnabled(enabled);
}

}  // namespace

namespace {

// The line command buttons under a grid.
QHBoxLayout* LineButtons(QWidget* page, TLabelGrid* grid, QCheckBox* visible, const char* const names[8])
{
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  const QIcon icons[4] = {TvIcon("plus"), TvIcon("trash"), page->style()->standardIcon(QStyle::SP_ArrowUp),
                          page->style()->standardIcon(QStyle::SP_ArrowDown)};
  const char* const tips[4] = {"Add", "Delete", "Move Up", "Move Down"};
  QAction* actions[4];
  for (int i = 0; i < 4; ++i) {
    actions[i] = new QAction(icons[i], tips[i], page);
    actions[i]->setObjectName(names[i]);
    auto* button = new QToolButton(page);
    button->setObjectName(names[4 + i]);
    button->setDefaultAction(actions[i]);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    row->addWidget(button);
  }
  grid->SetCommands(actions[0], actions[1], actions[2], actions[3], visible);
  return row;
}

}  // namespace

std::vector<TColor> TLayersForm::PaletteColors() const
{
  std::vector<TColor> colors;
  if (!fProject)
    return colors;
  const TColorPalette* palette = fProject->Alignment().Account().Segment().ColorPalette().Current();
  for (int i = 0; palette && i < palette->Count(); ++i)
    colors.push_back(palette->Color(i));
  return colors;
}

TColor TLayersForm::PickColor(TColor color)
{
  TColorRequest request;
  request.fColor = color;
  return Prompts().ChooseColor(request).value_or(color);
}

void TLayersForm::BuildPages()
{
  fControls = std::make_unique<TPageControls>();
  TPageControls& c = *fControls;
  const auto zoom = [this]() -> const TMapZoom& { return fProject->MapZoom(); };

  // Boundary pages.
  const TLayerPage boundaryPages[3] = {tsTerritories, tsDistricts, tsRegion};
  const char* const boundaryNames[3][4] = {
      {"cbxTerritoryBoundariesVisible", "rsTerritoryBoundary", "csTerritoryBorder", "seMaximumTerritoryWidth"},
      {"cbxDistrictBoundariesVisible", "rsDistrictBoundary", "csDistrictBorder", "seMaximumDistrictWidth"},
      {"cbxRegionalBoundariesVisible", "rsRegionBoudaries", "csRegionBoundaries", "seRegionBoundaryWidth"}};
  for (int level = 0; level < 3; ++level) {
    TBoundaryPage& b = c.fBoundary[level];
    TPageLayout page(fPageWidgets[boundaryPages[level]]);
    b.fVisible = page.Whole(NewCheck("Boundaries Visible", boundaryNames[level][0]));
    b.fSlider = page.Row("Appear At:", NewRange(boundaryNames[level][1]));
    b.fColor = page.Row("Color:", Named(new TColorSelector, boundaryNames[level][2]));
    b.fWidth = page.Row("Maximum Width:", NewSpin(boundaryNames[level][3], 1, 10, "px"));
    if (level == 0)
      b.fOnlyVisible = page.Row("Show Only Visible:", NewCheck(QString(), "cbxOnlyVisible"));
    b.fControls = page.fLast;
    for (QWidget* w : std::initializer_list<QWidget*>{b.fSlider, b.fColor, b.fWidth, b.fOnlyVisible})
      if (w)
        b.fControls.push_back(w);
    const auto layer = [this, level]() -> TBoundaryLayer* {
      if (level == 0)
        return fMapView->TerritoryLayer();
      if (level == 1)
        return fMapView->DistrictLayer();
      return fMapView->RegionLayer();
    };
    connect(b.fVisible, &QCheckBox::toggled, this, [this, level, &b](bool checked) {
      if (level == 0)
        fMapView->SetShowTerritoryBoundary(checked);
      else if (level == 1)
        fMapView->SetShowDistricts(checked);
      else
        fMapView->SetShowRegions(checked);
      SetEnabled(b.fControls, checked);
      Edited();
    });
    BindThresholds(
        *b.fSlider,
        [this, layer, zoom](int level) {
          layer()->SetAppearAt(PositionThreshold(zoom(), level));
          Edited();
        },
        [this, layer, zoom](int level) {
          layer()->SetShowFullWidthAt(PositionThreshold(zoom(), level));
          Edited();
        });
    b.fColor->fOnChange = [this, layer](const QColor& color) {
      layer()->SetColor(QColorToColor(color));
      Edited();
    };
    connect(b.fWidth, &QSpinBox::valueChanged, this, [this, layer](int value) {
      layer()->SetLineWidth(value);
      Edited();
    });
    if (b.fOnlyVisible)
      connect(b.fOnlyVisible, &QCheckBox::toggled, this, [this](bool checked) {
        fMapView->TerritoryLayer()->SetOnlyVisible(checked);
        Edited();
      });
  }

  // Label pages.
  const TLayerPage labelPages[3] = {tsTerritoryLabels, tsDistrictLabels, tsRegionLabels};
  const char* const gridNames[4] = {"TerritoryLabelGrid", "asgDistrictLabelGrid", "asgRegionLabelsGrid",
                                    "asgSegmentLabelGrid"};
  const char* const labelNames[3][6] = {
      {"cbxTerritoryLabelVisible", "TerritoryLabelSlider", "seMinTerritoryFont", "seMaxTerritoryFont",
       "cxFontNameComboBox", "TerritoryLabelColorSelector"},
      {"cbxDistrictLabelsVisible", "rsDistrictLabels", "seMinDistrictLabelFontSize", "seMaxDistrictLabelFontSize",
       "cxFontNameComboBox1", "csDistrictLabelColor"},
      {"cbxRegionLabelsVisible", "rsRegionLabels", "seMinRegionLabelFontSize", "seMaxRegionLabelFontSize",
       "cxFontNameComboBox3", "csRegionLabelColor"}};
  const char* const commandNames[4][8] = {
      {"actAddLabel", "atDeleteLabel", "actUpLabel", "actDownLabel", "btnAddLabel", "btnDeleteLabel", "btnUpLabel",
       "btnDownLabel"},
      {"actAddDistrictLabel", "actDeleteDistrictLabel", "actUpDistrictLabel", "actDownDistrictLabel",
       "btAddDistrictLabel", "btDeleteDistrictLabel", "btUpDistrictLabel", "btDownDistrictLabel"},
      {"actAddRegionLabel", "actDeleteRegionLabel", "actUpRegionLabel", "actDownRegionLabel", "btnAddRegionLabel",
       "btnDeleteRegionLabel", "btnUpRegionLabel", "btnDownRegionLabel"},
      {"actAddSegmentLabel", "actDeleteSegmentLabel", "actSegmentUpLabel", "actSegmentDownLabel",
       "btnAddSegmentLabel", "btnDeleteSegmentLabel", "btnUpSegmentLabel", "btnDownSegmentLabel"}};
  for (int kind = 0; kind < 4; ++kind)
    fLabelGrids[kind] = Named(new TLabelGrid(TLabelGridKind(kind)), gridNames[kind]);
  for (int level = 0; level < 3; ++level) {
    TLabelPage& l = c.fLabels[level];
    QWidget* pageWidget = fPageWidgets[labelPages[level]];
    TPageLayout page(pageWidget);
    l.fVisible = page.Whole(NewCheck("Visible", labelNames[level][0]));
    page.Whole(fLabelGrids[level]);
    page.AddLayout(LineButtons(pageWidget, fLabelGrids[level], l.fVisible, commandNames[level]));
    l.fSlider = page.Row("Appears At:", NewRange(labelNames[level][1]));
    l.fMinimum = page.Row("Minimum:", NewSpin(labelNames[level][2], 8, 144, "pt"));
    l.fMaximum = page.Row("Maximum:", NewSpin(labelNames[level][3], 8, 144, "pt"));
    l.fFont = page.Row("Font:", NewFontList(labelNames[level][4]));
    l.fColor = page.Row("Default Color:", Named(new TColorSelector, labelNames[level][5]));
    l.fControls = page.fLast;
    for (QWidget* w : std::initializer_list<QWidget*>{fLabelGrids[level], l.fSlider, l.fMinimum, l.fMaximum,
                                                      l.fFont, l.fColor})
      l.fControls.push_back(w);
    if (level == 0) {
      // Not governed by the Visible box.
      l.fShowLocks = page.Whole(NewCheck("Show Locks", "cbxShowLocks"));
      connect(l.fShowLocks, &QCheckBox::toggled, this, [this](bool checked) {
        fMapView->SetShowLocked(checked);
        Edited();
      });
    }
    const auto layer = [this, level]() -> TCustomLabelLayer* {
      if (level == 0)
        return fMapView->TerritoryLabelLayer();
      if (level == 1)
        return fMapView->DistrictLabelLayer();
      return fMapView->RegionLabelLayer();
    };
    connect(l.fVisible, &QCheckBox::toggled, this, [this, layer, &l](bool checked) {
      layer()->SetVisible(checked);
      SetEnabled(l.fControls, checked);
      Edited();
    });
    BindThresholds(
        *l.fSlider,
        [this, layer, zoom](int level) {
          layer()->SetShowLabelsAt(PositionThreshold(zoom(), level));
          Edited();
        },
        [this, layer, zoom](int level) {
          layer()->SetMaxLabelAt(PositionThreshold(zoom(), level));
          Edited();
        });
    connect(l.fMinimum, &QSpinBox::valueChanged, this, [this, layer](int value) {
      layer()->SetMinSizeOfLabel(value);
      Edited();
    });
    connect(l.fMaximum, &QSpinBox::valueChanged, this, [this, layer](int value) {
      layer()->SetMaxSizeOfLabel(value);
      Edited();
    });
    connect(l.fFont, &QFontComboBox::currentFontChanged, this, [this, layer](const QFont& font) {
      layer()->SetFontName(font.family());
      Edited();
    });
    l.fColor->fOnChange = [this, layer](const QColor& color) {
      layer()->SetFontColor(QColorToColor(color));
      Edited();
    };
  }
  for (TLabelGrid* grid : fLabelGrids)
    grid->fOnEdited = [this] { Edited(); };

  // Account labels of the selected segment.
  {
    QWidget* pageWidget = fPageWidgets[tsSegmentLabels];
    TPageLayout page(pageWidget);
    c.fSegmentLabelsVisible = page.Whole(NewCheck("Visible", "cbxSegmentLabelsVisible"));
    page.Whole(fLabelGrids[lgAccount]);
    QHBoxLayout* buttons =
        LineButtons(pageWidget, fLabelGrids[lgAccount], c.fSegmentLabelsVisible, commandNames[lgAccount]);
    c.fPaste = new QToolButton(pageWidget);
    c.fPaste->setObjectName("btnPaste");
    c.fPaste->setIcon(TvIcon("copy"));
    c.fPaste->setToolTip("Copy the font settings to all other segments");
    buttons->insertWidget(0, c.fPaste);
    page.AddLayout(buttons);
    c.fSegmentLabelControls = {fLabelGrids[lgAccount], c.fPaste};
    connect(c.fPaste, &QToolButton::clicked, this, [this] { btnPasteClick(); });
    connect(c.fSegmentLabelsVisible, &QCheckBox::toggled, this, [this](bool checked) {
      if (TSegmentLabelLayer* layer = fMapView->SegmentLabelLayer()->LayerAt(fSegmentIndex))
        layer->SetVisible(checked);
      SetEnabled(fControls->fSegmentLabelControls, checked);
      Edited();
    });
    fLabelGrids[lgAccount]->fOnLineAdded = [this] { fMapView->SetShowAccountLabels(true); };
  }

  // The segment symbol list.
  {
    TPageLayout page(fPageWidgets[tsSegment]);
    fShapeList = page.Row("Shape:", Named(new TSymbolList, "cbxShape"));
    fShapeList->fOnDrawItem = [this](int index, QSize size) {
      TSymbolStyle style;
      if (fSegment)
        style = SegmentSymbolStyle(*fSegment);
      return SegmentSymbolItem(fSegment ? index : -1, size, style);
    };
    connect(fShapeList, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (fSegment && index >= 0) {
        fSegment->SetShape(TSegmentShape(index));
        Edited();
      }
    });
  }

  // Zip codes.
  {
    TPageLayout page(fPageWidgets[tsZipcode]);
    c.fZipcodeTrackBar = page.Row("Show Boundaries At:", NewTrackBar("ZipcodeTrackBar"));
    c.fZipLabelsTrackBar = page.Row("Labels Appear At:", NewTrackBar("ZipLabelsTrackBar"));
    c.fZipLabelType = page.Row("Label Type:", Named(new QComboBox, "cbZipLabelType"));
    c.fZipLabelFont = page.Row("Font:", NewFontList("ZipLabelFont"));
    c.fZipFontSize = page.Row("Font Size:", NewSpin("seZipFontSize", 6, 144, "pt"));
    c.fMinHoleSize = page.Row("Minimum Hole Size:", NewSpin("seMinHoleSize", 0, 100, "px"));
    c.fHideNonFocusLabels = page.Row("Hide Non-Focus Labels:", NewCheck(QString(), "cbxHideNonFocusLabels"));
    const auto layer = [this] { return fMapView->ZipcodeLayer(); };
    connect(c.fZipcodeTrackBar, &QSlider::valueChanged, this, [this, layer, zoom](int position) {
      layer()->SetShowZipsAt(PositionThreshold(zoom(), position));
      Edited();
    });
    connect(c.fZipLabelsTrackBar, &QSlider::valueChanged, this, [this, layer, zoom](int position) {
      layer()->SetShowLabelAt(PositionThreshold(zoom(), position));
      Edited();
    });
    connect(c.fZipLabelType, &QComboBox::currentIndexChanged, this, [this, layer](int index) {
      if (index >= 0)
        layer()->SetLabelType(TZipcodeLabels(index));
      Edited();
    });
    connect(c.fZipLabelFont, &QFontComboBox::currentFontChanged, this, [this, layer](const QFont& font) {
      layer()->SetLabelFont(font.family());
      Edited();
    });
    connect(c.fZipFontSize, &QSpinBox::valueChanged, this, [this, layer](int value) {
      layer()->SetLabelSize(value);
      Edited();
    });
    connect(c.fMinHoleSize, &QSpinBox::valueChanged, this, [this, layer](int value) {
      layer()->SetMinimumHoleSize(value);
      Edited();
    });
    connect(c.fHideNonFocusLabels, &QCheckBox::toggled, this, [this, layer](bool checked) {
      layer()->SetHideNonFocusZipLabels(checked);
      Edited();
    });
  }
  {
    TPageLayout page(fPageWidgets[tsPointZips]);
    c.fPointZipsVisible = page.Whole(NewCheck("Visible", "cbxPointZipsVisible"));
    c.fPointZipRange = page.Row("Appears At:", NewRange("PointZipRangeSlider"));
    c.fMaxPointZipSize = page.Row("Maximum Size:", NewSpin("seMaxPointZipSize", 2, 50, "px"));
    c.fPointZipControls = page.fLast;
    c.fPointZipControls.push_back(c.fPointZipRange);
    c.fPointZipControls.push_back(c.fMaxPointZipSize);
    const auto layer = [this] { return fMapView->ZipcodeLayer(); };
    connect(c.fPointZipsVisible, &QCheckBox::toggled, this, [this, layer](bool checked) {
      layer()->SetShowPointZips(checked);
      SetEnabled(fControls->fPointZipControls, checked);
      Edited();
    });
    BindThresholds(
        *c.fPointZipRange,
        [this, layer, zoom](int level) {
          layer()->SetShowPointZipsAt(PositionThreshold(zoom(), level));
          Edited();
        },
        [this, layer, zoom](int level) {
          layer()->SetMaxPointZipsAt(PositionThreshold(zoom(), level));
          Edited();
        });
    connect(c.fMaxPointZipSize, &QSpinBox::valueChanged, this, [this, layer](int value) {
      layer()->SetMaxPointZipSize(value);
      Edited();
    });
  }

  // Static layer.
  {
    TPageLayout page(fPageWidgets[tsStatic]);
    c.fStaticColor = page.Row("Color:", Named(new TColorSwatch, "shStaticLayer"));
    c.fStaticRange = page.Row("Appear At:", NewRange("rsStaticLayer"));
    c.fStaticWidth = page.Row("Maximum Width:", NewSpin("seMaxStaticWidth", 1, 10, "px"));
    c.fFilterLayer = page.Whole(NewCheck("Filter Layer", "cbFilterLayer"));
    c.fStaticColor->fOnChange = [this](const QColor& color) {
      if (fStaticLayer)
        fStaticLayer->SetColor(QColorToColor(color));
      Edited();
    };
    BindThresholds(
        *c.fStaticRange,
        [this, zoom](int level) {
          if (fStaticLayer)
            fStaticLayer->SetAppearAt(PositionThreshold(zoom(), level));
          Edited();
        },
        [this, zoom](int level) {
          if (fStaticLayer)
            fStaticLayer->SetShowFullWidthAt(PositionThreshold(zoom(), level));
          Edited();
        });
    connect(c.fStaticWidth, &QSpinBox::valueChanged, this, [this](int value) {
      if (fStaticLayer)
        fStaticLayer->SetLineWidth(value);
      Edited();
    });
    connect(c.fFilterLayer, &QCheckBox::toggled, this, [this](bool checked) {
      fMapView->StaticLayer()->SetFilterLayer(checked ? fStaticLayer : nullptr);
      Edited();
    });
  }

  // Road class: every change is written to the class's settings at once.
  {
    TPageLayout page(fPageWidgets[tsRoads]);
    c.fRoadRange = page.Row("Visible At:", NewRange("rsRoad"));
    c.fRoadWidth = page.Row("Maximum Width:", NewSpin("seMaxRoadWidth", 1, 10, "px"));
    c.fRoadColor = page.Row("Color:", Named(new TColorSelector, "ocsRoadColor"));
    BindThresholds(
        *c.fRoadRange,
        [this, zoom](int level) {
          if (fRoad)
            fRoad->SetAppearAt(PositionThreshold(zoom(), level));
          SaveRoad();
        },
        [this, zoom](int level) {
          if (fRoad)
            fRoad->SetMaxWidthAt(PositionThreshold(zoom(), level));
          SaveRoad();
        });
    connect(c.fRoadWidth, &QSpinBox::valueChanged, this, [this](int value) {
      if (fRoad)
        fRoad->SetMaxWidth(value);
      SaveRoad();
    });
    c.fRoadColor->fOnChange = [this](const QColor& color) {
      if (fRoad)
        fRoad->SetColor(QColorToColor(color));
      SaveRoad();
    };
  }

  // Legend of the project's current map view.
  {
    TPageLayout page(fPageWidgets[tsLegend]);
    c.fLegendVisible = page.Whole(NewCheck("Visible", "cbLegendVisible"));
    c.fCentersLegendVisible = page.Whole(NewCheck("Centers' Legend Visible", "cbCentersLegendVisible"));
    c.fLegendFont = page.Row("Font:", NewFontList("fnLegendFont"));
    c.fLegendFontSize = page.Row("Normal Font Size:", NewSpin("seLegendFontSize", 4, 200, "pt"));
    c.fAutoFitLegend = page.Row("Auto Fit:", NewCheck(QString(), "cbAutoFitLegend"));
    c.fMinLegendFontSize =
        page.Row("Minimum Font Size:", NewSpin("seMinLegendFontSize", 4, 200, "pt"), &c.fMinLegendCaption);
    c.fLegendControls = page.fLast;
    for (QWidget* w : std::initializer_list<QWidget*>{c.fLegendFont, c.fLegendFontSize, c.fAutoFitLegend,
                                                      c.fMinLegendFontSize})
      c.fLegendControls.push_back(w);
    const auto legend = [this]() -> TCustomLegend* {
      auto* current = dynamic_cast<TMapView*>(fProject->ViewList().CurrentView());
      return current ? current->Legend() : nullptr;
    };
    connect(c.fLegendVisible, &QCheckBox::toggled, this, [this, legend](bool checked) {
      if (TCustomLegend* l = legend())
        l->SetVisible(checked);
      SetEnabled(fControls->fLegendControls, checked);
      Edited();
    });
    connect(c.fCentersLegendVisible, &QCheckBox::toggled, this, [this, legend](bool checked) {
      if (TCustomLegend* l = legend())
        l->CentersLegend().SetVisible(checked);
      Edited();
    });
    connect(c.fLegendFont, &QFontComboBox::currentFontChanged, this, [this, legend](const QFont& font) {
      if (TCustomLegend* l = legend())
        l->SetFontName(font.family());
      Edited();
    });
    connect(c.fLegendFontSize, &QSpinBox::valueChanged, this, [this, legend](int value) {
      if (TCustomLegend* l = legend())
        l->SetFontSize(value);
      Edited();
    });
    connect(c.fAutoFitLegend, &QCheckBox::toggled, this, [this, legend](bool checked) {
      if (TCustomLegend* l = legend())
        l->SetAutoSize(checked);
      fControls->fMinLegendFontSize->setVisible(checked);
      fControls->fMinLegendCaption->setVisible(checked);
      Edited();
    });
    connect(c.fMinLegendFontSize, &QSpinBox::valueChanged, this, [this, legend](int value) {
      if (TCustomLegend* l = legend())
        l->SetMinimumFontSize(value);
      Edited();
    });
  }
}

void TLayersForm::FillLabelPage(TLabelGridKind kind)
{
  TLabelPage& l = fControls->fLabels[kind];
  TCustomLabelLayer* layer = kind == lgTerritory  ? static_cast<TCustomLabelLayer*>(fMapView->TerritoryLabelLayer())
                             : kind == lgDistrict ? static_cast<TCustomLabelLayer*>(fMapView->DistrictLabelLayer())
                                                  : static_cast<TCustomLabelLayer*>(fMapView->RegionLabelLayer());
  ShowChecked(*l.fVisible, layer->Visible());
  ShowThresholds(*l.fSlider, fProject->MapZoom(), layer->ShowLabelsAt(), layer->MaxLabelAt());
  ShowValue(*l.fMinimum, layer->MinSizeOfLabel());
  ShowValue(*l.fMaximum, layer->MaxSizeOfLabel());
  ShowFont(*l.fFont, layer->FontName());
  ShowColor(*l.fColor, layer->FontColor());
  const TColor pastel = fPreferences->GridPastleColor();
  TSalesForceAlignment* alignment = &fProject->Alignment();
  if (kind == lgTerritory)
    fLabelGrids[kind]->Load(LabelLinesOf(fMapView->TerritoryLabelLayer()), alignment, fIsData, pastel);
  else if (kind == lgDistrict)
    fLabelGrids[kind]->Load(LabelLinesOf(fMapView->DistrictLabelLayer()), alignment, fIsData, pastel);
  else
    fLabelGrids[kind]->Load(LabelLinesOf(fMapView->RegionLabelLayer()), alignment, fIsData, pastel);
  // The Visible handler sets the page's enabled state.
  layer->SetVisible(l.fVisible->isChecked());
  SetEnabled(l.fControls, l.fVisible->isChecked());
  fLabelGrids[kind]->UpdateCommands();
}

namespace {

template <class TLayer> void FillBoundary(TBoundaryPage& b, const TMapZoom& zoom, bool visible, TLayer* layer)
{
  ShowChecked(*b.fVisible, visible);
  ShowThresholds(*b.fSlider, zoom, layer->AppearAt(), layer->ShowFullWidthAt());
  ShowColor(*b.fColor, layer->Color());
  ShowValue(*b.fWidth, layer->LineWidth());
  SetEnabled(b.fControls, visible);
}

}  // namespace

void TLayersForm::FillTerritories()
{
  TBoundaryPage& b = fControls->fBoundary[0];
  b.fVisible->setText(fProject->Alignment().Territory().TerritoryName() + " Boundaries Visible");
  FillBoundary(b, fProject->MapZoom(), fMapView->ShowTerritoryBoundary(), fMapView->TerritoryLayer());
  ShowChecked(*b.fOnlyVisible, fMapView->TerritoryLayer()->OnlyVisible());
  ShowChecked(*fControls->fLabels[0].fShowLocks, fMapView->ShowLocked());
  FillLabelPage(lgTerritory);
}

void TLayersForm::FillDistricts()
{
  TBoundaryPage& b = fControls->fBoundary[1];
  b.fVisible->setText(fProject->Alignment().District().DistrictName() + " Boundaries Visible");
  FillBoundary(b, fProject->MapZoom(), fMapView->ShowDistricts(), fMapView->DistrictLayer());
  FillLabelPage(lgDistrict);
}

void TLayersForm::FillRegions()
{
  TBoundaryPage& b = fControls->fBoundary[2];
  b.fVisible->setText(fProject->Alignment().Region().RegionName() + " Boundaries Visible");
  FillBoundary(b, fProject->MapZoom(), fMapView->ShowRegions(), fMapView->RegionLayer());
  FillLabelPage(lgRegion);
}

void TLayersForm::FillZipcodes()
{
  TPageControls& c = *fControls;
  TZipcodeLayer* layer = fMapView->ZipcodeLayer();
  const TMapZoom& zoom = fProject->MapZoom();
  ShowThreshold(*c.fZipcodeTrackBar, zoom, layer->ShowZipsAt());
  ShowThreshold(*c.fZipLabelsTrackBar, zoom, layer->ShowLabelAt());
  {
    const QSignalBlocker blocker(c.fZipLabelType);
    c.fZipLabelType->clear();
    c.fZipLabelType->addItems({"None", "ID e.g. " + fProject->Alignment().Zipcode().Example(), "Name"});
    c.fZipLabelType->setCurrentIndex(int(layer->LabelType()));
  }
  ShowFont(*c.fZipLabelFont, layer->LabelFont());
  ShowValue(*c.fZipFontSize, layer->LabelSize());
  ShowValue(*c.fMinHoleSize, layer->MinimumHoleSize());
  ShowChecked(*c.fHideNonFocusLabels, layer->HideNonFocusZipLabels());
  ShowChecked(*c.fPointZipsVisible, layer->ShowPointZips());
  ShowThresholds(*c.fPointZipRange, zoom, layer->ShowPointZipsAt(), layer->MaxPointZipsAt());
  ShowValue(*c.fMaxPointZipSize, layer->MaxPointZipSize());
  SetEnabled(c.fPointZipControls, c.fPointZipsVisible->isChecked());
}

void TLayersForm::FillLegend()
{
  auto* current = dynamic_cast<TMapView*>(fProject->ViewList().CurrentView());
  TCustomLegend* legend = current ? current->Legend() : nullptr;
  if (!legend)
    return;
  TPageControls& c = *fControls;
  ShowChecked(*c.fLegendVisible, legend->Visible());
  ShowChecked(*c.fCentersLegendVisible, legend->CentersLegend().Visible());
  ShowFont(*c.fLegendFont, legend->FontName());
  ShowValue(*c.fLegendFontSize, legend->FontSize());
  ShowChecked(*c.fAutoFitLegend, legend->AutoSize());
  ShowValue(*c.fMinLegendFontSize, legend->MinimumFontSize());
  // The two handlers once, without storing anything new.
  SetEnabled(c.fLegendControls, legend->Visible());
  c.fMinLegendFontSize->setVisible(legend->AutoSize());
  c.fMinLegendCaption->setVisible(legend->AutoSize());
}

void TLayersForm::FillStaticLayer(TStaticLayer* layer)
{
  fStaticLayer = layer;
  if (!layer)
    return;
  TPageControls& c = *fControls;
  c.fStaticColor->SetColor(ColorToQColor(layer->Color()));
  c.fStaticColor->SetCustomColors(PaletteColors());
  ShowThresholds(*c.fStaticRange, fProject->MapZoom(), layer->AppearAt(), layer->ShowFullWidthAt());
  ShowValue(*c.fStaticWidth, layer->LineWidth());
  ShowChecked(*c.fFilterLayer, fMapView->StaticLayer()->FilterLayer() == layer);
}

void TLayersForm::FillRoad(TRoadsLayer* layer)
{
  fRoad = layer;
  if (!layer)
    return;
  TPageControls& c = *fControls;
  ShowThresholds(*c.fRoadRange, fProject->MapZoom(), layer->AppearAt(), layer->MaxWidthAt());
  ShowValue(*c.fRoadWidth, layer->MaxWidth());
  ShowColor(*c.fRoadColor, layer->Color());
}

void TLayersForm::SaveRoad()
{
  Edited();
  if (!fRoad)
    return;
  QString error;
  if (fRoad->TrySaveParameters(QString(), &error) || fRoadSaveReported)
    return;
  // Once per dialog: a slider drag would repeat it at every step.
  fRoadSaveReported = true;
  Prompts().Message(TPromptKind::pkWarning, "Roads", "The road settings could not be saved to " + error);
}

void TLayersForm::FillCustomerSegment(int index)
{
  TSegmentList& segments = fProject->Alignment().Account().Segment();
  fSegmentIndex = index;
  fSegment = index >= 0 && index < segments.Count() ? segments[index] : nullptr;
  {
    const QSignalBlocker blocker(fShapeList);
    fShapeList->setCurrentIndex(fSegment && fSegment->Shape() < fShapeList->count() ? int(fSegment->Shape()) : -1);
  }
  fShapeList->update();
  TSegmentLabelLayer* layer = fMapView->SegmentLabelLayer()->LayerAt(index);
  TPageControls& c = *fControls;
  if (!layer) {
    fLabelGrids[lgAccount]->setRowCount(0);
    return;
  }
  ShowChecked(*c.fSegmentLabelsVisible, layer->Visible());
  fLabelGrids[lgAccount]->Load(LabelLinesOf(layer), &fProject->Alignment(), fIsData,
                               fPreferences->GridPastleColor());
  SetEnabled(c.fSegmentLabelControls, layer->Visible());
  fLabelGrids[lgAccount]->UpdateCommands();
}

void TLayersForm::btnPasteClick()
{
  TSegmentLabelLayer* layer = fMapView ? fMapView->SegmentLabelLayer()->LayerAt(fSegmentIndex) : nullptr;
  if (!layer)
    return;
  TTaskDialogSetup setup;
  setup.fTitle = "Copy Font Settings";
  setup.fText = "Would you like to copy the font settings to all other segments?";
  setup.fButtons = {{kTaskFirst, "Yes"}, {kTaskCancel, "Cancel"}};
  setup.fDefault = kTaskFirst;
  setup.fCancel = kTaskCancel;
  if (Prompts().TaskDialog(setup) != kTaskFirst)
    return;
  fMapView->SegmentLabelLayer()->CopyFontSettings(*layer);
  Edited();
}
