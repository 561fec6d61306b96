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
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/layersdialog/LayerPageControls.h"
#include "app/layersdialog/LayersForm.h"
#include "app/layersdialog/PageBuilding.h"
#include "views/ui/SymbolList.h"
#include "app/layersdialog/ZoomControls.h"
#include "widgets/ColorSelector.h"
#include "widgets/Icons.h"
#include "widgets/RangeSlider.h"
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

// The line command buttons under a grid.
QHBoxLayout* LineButtons(QWidget* page, TLabelGrid* grid, QCheckBox* visible, const char* const names[8])
{
  // The eight names come in two halves: names[0] to names[3] are the object names of the Add,
  // Delete, Up and Down actions, names[4] to names[7] those of the matching buttons, so button i
  // is named by names[4 + i]. Actions and buttons are children of the page, while the row itself
  // is returned without a parent for the caller to place. The stretch added first pushes the
  // buttons to the right edge.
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
    // The default action gives the button its icon, tool tip and enabled state, so the grid has
    // just the action to switch and the button follows.
    button->setDefaultAction(actions[i]);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    row->addWidget(button);
  }
  // The grid gets the Visible box along with the four actions, in the fixed order add, delete, up,
  // down. UpdateCommands on the grid is called by the page loaders once the rows and that box show
  // the current state.
  grid->SetCommands(actions[0], actions[1], actions[2], actions[3], visible);
  return row;
}

}  // namespace

// Reads the palette afresh at each call, so a swatch loaded later gets the palette that is current
// by then. Without a project or a current palette the list is empty, which callers pass on as it
// is.
std::vector<TColor> TLayersForm::PaletteColors() const
{
  if (!fProject)
    return {};
  const TColorPalette* palette = fProject->Alignment().Account().Segment().ColorPalette().Current();
  return palette ? palette->Colors() : std::vector<TColor>();
}

// A cancelled request gives back the starting colour, so a caller cannot tell cancelling from
// choosing the same colour again. Compare the result with the argument before treating it as an
// edit.
TColor TLayersForm::PickColor(TColor color)
{
  TColorRequest request;
  request.fColor = color;
  return Prompts().ChooseColor(request).value_or(color);
}

// Creates the controls of these pages and connects their handlers; the values come later from the
// Fill methods. The handlers reach fProject, fMapView and the selected objects when they run, so
// building needs none of them yet. Several lambdas keep references into *fControls, so fControls
// must stay the same object as long as the connections exist: building a second time would destroy
// what they refer to.
void TLayersForm::BuildPages()
{
  fControls = std::make_unique<TPageControls>();
  TPageControls& c = *fControls;
  // Looks the zoom up through fProject at the moment of the edit. Taking the reference here
  // instead would need a project while the pages are being built and would tie the handlers to
  // that one.
  const auto zoom = [this]() -> const TMapZoom& { return fProject->MapZoom(); };

  // Boundary pages.
  const TLayerPage boundaryPages[3] = {tsTerritories, tsDistricts, tsRegion};
  // Object names by level, in the column order visible box, range slider, colour, width. The rows
  // follow the order of boundaryPages, and the same index picks the TBoundaryPage that
  // FillTerritories (0), FillDistricts (1) and FillRegions (2) load.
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
    // The copy of page.fLast is taken after the rows have been added, and the input widgets are
    // appended to it. The result is the list that the Visible box enables and disables as one; the
    // box itself stays out, or it could not be switched on again.
    b.fControls = page.fLast;
    // The "Show Only Visible" box is created for level 0 alone. For levels 1 and 2 the pointer
    // stays null and the test below skips it, so SetEnabled never gets a null widget from here.
    for (QWidget* w : std::initializer_list<QWidget*>{b.fSlider, b.fColor, b.fWidth, b.fOnlyVisible})
      if (w)
        b.fControls.push_back(w);
    // The lambda captures level by value because the loop variable is gone when a handler runs. It
    // asks the map view for the layer at each call, so one set of handlers serves whichever map
    // view the dialog was filled with.
    const auto layer = [this, level]() -> TBoundaryLayer* {
      if (level == 0)
        return fMapView->TerritoryLayer();
      if (level == 1)
        return fMapView->DistrictLayer();
      return fMapView->RegionLayer();
    };
    // Boundary visibility is a switch of the map view, not of the layer, hence the three setters
    // here while colour, width and thresholds go through layer(). The reference b points into
    // fControls and so outlives the loop pass.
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
    // The level parameter of these callbacks is a slider position and hides the loop's level,
    // which layer has already captured. On the district page (loop level 1), moving the first
    // handle to position 5 calls layer(), which returns the district layer, and stores
    // PositionThreshold(zoom(), 5) there. The first callback serves the point of appearing, the
    // second that of full width.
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
  // Names for LineButtons, four actions and then four buttons per row. The rows are indexed by
  // TLabelGridKind like gridNames and fLabelGrids, so a new or moved grid kind means changing
  // these tables together.
  const char* const commandNames[4][8] = {
      {"actAddLabel", "atDeleteLabel", "actUpLabel", "actDownLabel", "btnAddLabel", "btnDeleteLabel", "btnUpLabel",
       "btnDownLabel"},
      {"actAddDistrictLabel", "actDeleteDistrictLabel", "actUpDistrictLabel", "actDownDistrictLabel",
       "btAddDistrictLabel", "btDeleteDistrictLabel", "btUpDistrictLabel", "btDownDistrictLabel"},
      {"actAddRegionLabel", "actDeleteRegionLabel", "actUpRegionLabel", "actDownRegionLabel", "btnAddRegionLabel",
       "btnDeleteRegionLabel", "btnUpRegionLabel", "btnDownRegionLabel"},
      {"actAddSegmentLabel", "actDeleteSegmentLabel", "actSegmentUpLabel", "actSegmentDownLabel",
       "btnAddSegmentLabel", "btnDeleteSegmentLabel", "btnUpSegmentLabel", "btnDownSegmentLabel"}};
  // All four grids are made before any page, with the kind as their index. The first three go onto
  // the level pages in the loop below; the account grid is placed on the segment label page
  // further down.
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
    // The box is created after l.fControls has been filled, and that order keeps it usable while
    // the labels are hidden. Its state belongs to the map view, so the handler does not go through
    // the label layer.
    if (level == 0) {
      // Not governed by the Visible box.
      l.fShowLocks = page.Whole(NewCheck("Show Locks", "cbxShowLocks"));
      connect(l.fShowLocks, &QCheckBox::toggled, this, [this](bool checked) {
        fMapView->SetShowLocked(checked);
        Edited();
      });
    }
    // The common base class is enough for the handlers, as they use just the settings the three
    // label layers share. Loading the grid needs the concrete layer, which is why FillLabelPage
    // branches by kind instead.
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
    // The first handle sets where labels start to show, the second where they reach their maximum
    // size. As on the boundary pages, level inside the callbacks is the slider position, not the
    // page's level.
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
    // Just the family is taken from the font. Sizes come from the two spin boxes and the colour
    // from the selector, so other attributes of the chosen QFont have no effect.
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
    // The row is kept in a variable because the paste button has to be put into it before it goes
    // onto the page. Inserted at position 0 it stands left of the stretch, so it sits at the left
    // edge while the four line buttons stay at the right.
    QHBoxLayout* buttons =
        LineButtons(pageWidget, fLabelGrids[lgAccount], c.fSegmentLabelsVisible, commandNames[lgAccount]);
    c.fPaste = new QToolButton(pageWidget);
    c.fPaste->setObjectName("btnPaste");
    c.fPaste->setIcon(TvIcon("copy"));
    c.fPaste->setToolTip("Copy the font settings to all other segments");
    buttons->insertWidget(0, c.fPaste);
    page.AddLayout(buttons);
    c.fSegmentLabelRange = page.Row("Appears At:", NewRange("rsSegmentLabels"));
    c.fMinSegmentLabelSize = page.Row("Minimum:", NewSpin("seMinSegmentLabelFontSize", 8, 144, "pt"));
    c.fMaxSegmentLabelSize = page.Row("Maximum:", NewSpin("seMaxSegmentLabelFontSize", 8, 144, "pt"));
    c.fSegmentLabelFont = page.Row("Font:", NewFontList("cxFontNameComboBox2"));
    c.fSegmentLabelColor = page.Row("Default Color:", Named(new TColorSelector, "csSegmentLabelColor"));
    c.fFontQuality = page.Row("Font Quality:", Named(new QComboBox, "cbSegmentFontQuality"));
    c.fShowSegmentStroke = page.Whole(NewCheck("Show Stroke", "cbxShowSegmentStroke"));
    c.fSegmentStrokeColor = page.Row("Stroke Color:", Named(new TColorSwatch, "shSegmentStrokeColor"));
    // The paste button and the stroke controls are part of this list, so hiding the segment's
    // labels disables them as well. The Visible box is again left out.
    c.fSegmentLabelControls = page.fLast;
    for (QWidget* w : std::initializer_list<QWidget*>{
             fLabelGrids[lgAccount], c.fPaste, c.fSegmentLabelRange, c.fMinSegmentLabelSize, c.fMaxSegmentLabelSize,
             c.fSegmentLabelFont, c.fSegmentLabelColor, c.fFontQuality, c.fShowSegmentStroke, c.fSegmentStrokeColor})
      c.fSegmentLabelControls.push_back(w);
    connect(c.fPaste, &QToolButton::clicked, this, [this] { btnPasteClick(); });
    // The layer is looked up by fSegmentIndex at the time of each edit. FillCustomerSegment sets
    // that index, so selecting another segment redirects these handlers without connecting them
    // anew.
    const auto layer = [this] { return fMapView->SegmentLabelLayer()->LayerAt(fSegmentIndex); };
    // Every write goes through the layer's setter, without a layer nothing.
    const auto write = [this, layer](auto apply) {
      // The change counts as an edit only when there is a layer to take it. The passed lambdas may
      // capture their arguments by reference because apply runs before write returns; storing it
      // for later would leave those references dangling.
      if (TSegmentLabelLayer* l = layer()) {
        apply(*l);
        Edited();
      }
    };
    // The enabled state follows the box even when there is no layer and write has stored nothing,
    // so box and controls agree on screen.
    connect(c.fSegmentLabelsVisible, &QCheckBox::toggled, this, [this, write](bool checked) {
      write([checked](TSegmentLabelLayer& l) { l.SetVisible(checked); });
      SetEnabled(fControls->fSegmentLabelControls, checked);
    });
    BindThresholds(
        *c.fSegmentLabelRange,
        [this, write, zoom](int level) {
          write([&](TSegmentLabelLayer& l) { l.SetShowLabelsAt(PositionThreshold(zoom(), level)); });
        },
        [this, write, zoom](int level) {
          write([&](TSegmentLabelLayer& l) { l.SetMaxLabelAt(PositionThreshold(zoom(), level)); });
        });
    connect(c.fMinSegmentLabelSize, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](TSegmentLabelLayer& l) { l.SetMinSizeOfLabel(v); }); });
    connect(c.fMaxSegmentLabelSize, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](TSegmentLabelLayer& l) { l.SetMaxSizeOfLabel(v); }); });
    connect(c.fSegmentLabelFont, &QFontComboBox::currentFontChanged, this,
            [write](const QFont& f) { write([&f](TSegmentLabelLayer& l) { l.SetFontName(f.family()); }); });
    c.fSegmentLabelColor->fOnChange = [write](const QColor& color) {
      write([&color](TSegmentLabelLayer& l) { l.SetFontColor(QColorToColor(color)); });
    };
    // The seven qualities, each item drawn with its smoothing.
    for (int q = fqDefault; q <= fqClearTypeNatural; ++q) {
      // The position in this table, the item index and the value of TFontQuality are one number:
      // the handler below casts the index straight back. The enumeration must therefore start at
      // 0, have no gaps and keep the order of these texts.
      static const char* const kQualities[] = {"Default",     "Draft",     "Proof",           "Non Antialiased",
                                               "Antialiased", "ClearType", "ClearType Natural"};
      c.fFontQuality->addItem(kQualities[q]);
      QFont font = c.fFontQuality->font();
      font.setStyleStrategy(FontQualityStrategy(TFontQuality(q)));
      c.fFontQuality->setItemData(q, font, Qt::FontRole);
    }
    // Connected after the items are in, because adding the first item to an empty QComboBox moves
    // its index from -1 to 0 and emits this signal. Connected earlier, the handler would look for
    // a label layer while the page is still being built. An index of -1 means no selection and
    // stores nothing.
    connect(c.fFontQuality, &QComboBox::currentIndexChanged, this, [write](int q) {
      if (q >= 0)
        write([q](TSegmentLabelLayer& l) { l.SetFontQuality(TFontQuality(q)); });
    });
    connect(c.fShowSegmentStroke, &QCheckBox::toggled, this,
            [write](bool v) { write([v](TSegmentLabelLayer& l) { l.SetFontShowStroke(v); }); });
    // The plain colour dialog: no custom colours.
    c.fSegmentStrokeColor->fOnChange = [write](const QColor& color) {
      write([&color](TSegmentLabelLayer& l) { l.SetFontStrokeColor(QColorToColor(color)); });
    };
    // A line added to the segment's grid also turns on the map view's account labels as a whole,
    // in addition to the layer's own visibility.
    fLabelGrids[lgAccount]->fOnLineAdded = [this] { fMapView->SetShowAccountLabels(true); };
  }

  // The selected segment's symbol.
  {
    TPageLayout page(fPageWidgets[tsSegment]);
    // The caption is kept as well because a transparent segment has its colour row disabled, and
    // label and swatch must change together.
    c.fSegmentColor = page.Row("Color:", Named(new TColorSwatch, "SegmentColor"), &c.fSegmentColorCaption);
    c.fBorderColor = page.Row("Border Color:", Named(new TColorSwatch, "ceBorderColor"));
    fShapeList = page.Row("Shape:", Named(new TSymbolList, "cbxShape"));
    c.fSegmentRange = page.Row("Appear At:", NewRange("SegmentRangeSlider"));
    c.fMaxSegmentSize = page.Row("Maximum Size:", NewSpin("seMaxSegmentSize", 3, 200, "px"));
    c.fTransparent = page.Row("Transparent:", NewCheck(QString(), "cbTransparent"));
    page.Whole(new QLabel("To merge segment drag and drop using the tree on the left"));
    // The list draws its symbols from the selected segment, so each item shows that segment's
    // style in another shape. Without a segment the style stays at its defaults and the index is
    // passed as -1.
    fShapeList->fOnDrawItem = [this](int index, QSize size) {
      TSymbolStyle style;
      if (fSegment)
        style = SegmentSymbolStyle(*fSegment);
      return SegmentSymbolItem(fSegment ? index : -1, size, style);
    };
    // The item index is the number of the shape in TSegmentShape, so the list must keep the order
    // of that enumeration. FillCustomerSegment sets the index with signals blocked; otherwise
    // showing a segment would count as editing it.
    connect(fShapeList, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (fSegment && index >= 0) {
        fSegment->SetShape(TSegmentShape(index));
        Edited();
      }
    });
    // Edits of the symbol repaint the list; edits of the size or thresholds
    // leave the common sizing.
    const auto edit = [this](auto apply, bool individual) {
      // Every setting on this page except the shape goes through this lambda, which does nothing
      // while no segment is selected.
      if (!fSegment)
        return;
      apply(*fSegment);
      // A size or threshold of one segment makes sense only when segments have their own sizes, so
      // such an edit switches the whole list to individual sizing. With sstAllSame set, changing
      // the maximum size here turns it into sstIndividual; changing the fill colour leaves it at
      // sstAllSame. FillSegmentList then shows the new choice when the list node is next loaded.
      if (individual)
        fProject->Alignment().Account().Segment().SegmentSize().SetSizeType(sstIndividual);
      fShapeList->update();
      Edited();
    };
    c.fSegmentColor->fOnChange = [edit](const QColor& color) {
      edit([&color](TSegment& s) { s.SetFillColor(QColorToColor(color)); }, false);
    };
    c.fBorderColor->fOnChange = [edit](const QColor& color) {
      edit([&color](TSegment& s) { s.SetPenColor(QColorToColor(color)); }, false);
    };
    BindThresholds(
        *c.fSegmentRange,
        [edit, zoom](int level) { edit([&](TSegment& s) { s.SetAppearsAt(PositionThreshold(zoom(), level)); }, true); },
        [edit, zoom](int level) {
          edit([&](TSegment& s) { s.SetMaxSizeAt(PositionThreshold(zoom(), level)); }, true);
        });
    connect(c.fMaxSegmentSize, &QSpinBox::valueChanged, this,
            [edit](int v) { edit([v](TSegment& s) { s.SetShapeSize(v); }, true); });
    // The fill colour means nothing while the segment is transparent, so its row is disabled.
    // FillCustomerSegment repeats these two calls, since it shows the stored value with this
    // handler detached.
    connect(c.fTransparent, &QCheckBox::toggled, this, [this, edit](bool checked) {
      edit([checked](TSegment& s) { s.SetTransparent(checked); }, false);
      fControls->fSegmentColor->setEnabled(!checked);
      fControls->fSegmentColorCaption->setEnabled(!checked);
    });
  }

  // Segment list: one size for all segments, or each its own.
  {
    TPageLayout page(fPageWidgets[tsSegmentList]);
    c.fIndividualSizes =
        page.Whole(Named(new QRadioButton("Individual Segment Sizes and Appearance Levels"), "rbIndividualSegmentSizes"));
    c.fSameSizes =
        page.Whole(Named(new QRadioButton("All Segment the Same Size and Appearance Levels"), "rbSameSegmentSizes"));
    c.fAllSegments = page.Row("Appear At:", NewRange("rsAllSegments"));
    c.fAllMaxSize = page.Row("Maximum Size:", NewSpin("seAllMaxSize", 3, 200, "px"));
    page.Whole(new QLabel("To merge segment drag and drop using the tree on the left"));
    c.fCommonSizeControls = page.fLast;
    c.fCommonSizeControls.push_back(c.fAllSegments);
    c.fCommonSizeControls.push_back(c.fAllMaxSize);
    const auto size = [this]() -> TSegmentSize& { return fProject->Alignment().Account().Segment().SegmentSize(); };
    // The signal is clicked rather than toggled: it comes from the user's click, not from
    // setChecked, and not from the button that loses its mark. Choosing the common size takes
    // effect at once, whereas the switch to individual sizes is made by the edit lambda of the
    // segment page.
    connect(c.fSameSizes, &QRadioButton::clicked, this, [this, size] {
      SetVisible(fControls->fCommonSizeControls, true);
      size().SetSizeType(sstAllSame);
      Edited();
    });
    // Individual sizes change nothing until one segment is edited.
    connect(c.fIndividualSizes, &QRadioButton::clicked, this,
            [this] { SetVisible(fControls->fCommonSizeControls, false); });
    BindThresholds(
        *c.fAllSegments,
        [this, size, zoom](int level) {
          size().SetAppearsAt(PositionThreshold(zoom(), level));
          Edited();
        },
        [this, size, zoom](int level) {
          size().SetMaxSizeAt(PositionThreshold(zoom(), level));
          Edited();
        });
    connect(c.fAllMaxSize, &QSpinBox::valueChanged, this, [this, size](int v) {
      size().SetShapeSize(v);
      Edited();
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
    // These sliders have one handle and one threshold, so they are connected directly instead of
    // through BindThresholds. The position is turned into a zoom threshold in the same way.
    connect(c.fZipcodeTrackBar, &QSlider::valueChanged, this, [this, layer, zoom](int position) {
      layer()->SetShowZipsAt(PositionThreshold(zoom(), position));
      Edited();
    });
    connect(c.fZipLabelsTrackBar, &QSlider::valueChanged, this, [this, layer, zoom](int position) {
      layer()->SetShowLabelAt(PositionThreshold(zoom(), position));
      Edited();
    });
    // The index is cast to TZipcodeLabels, so the items have to follow that enumeration. They are
    // added in FillZipcodes, because one of them shows an example from the project, which is not
    // needed to build the page. An index of -1 leaves the stored type alone.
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
    // A page of its own, but its settings live in the same zip-code layer as the page before, and
    // FillZipcodes loads both.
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
    // The handlers of this page write to the layer last given to FillStaticLayer. Without one they
    // store nothing in a layer, though the dialog still counts as changed.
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
    // The filter is one pointer of the static layer list, not a flag of each layer. Checking the
    // box for a second layer therefore replaces the first, whose box is shown unchecked when it is
    // next selected. Unchecking sets the pointer to null, which leaves no filter layer.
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
    // The road handlers end in SaveRoad, which marks the change itself, so they do not call
    // Edited. A new control on this page has to do the same or its value will not reach the saved
    // settings.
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
    // The caption is kept because this row is hidden, not just disabled, when Auto Fit is off; the
    // label would otherwise remain alone on the page.
    c.fMinLegendFontSize =
        page.Row("Minimum Font Size:", NewSpin("seMinLegendFontSize", 4, 200, "pt"), &c.fMinLegendCaption);
    c.fLegendControls = page.fLast;
    // The box for the centres' legend is left out on purpose of the list governed by Visible: it
    // switches a legend with its own visibility and stays usable while the main one is hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{c.fLegendFont, c.fLegendFontSize, c.fAutoFitLegend,
                                                      c.fMinLegendFontSize})
      c.fLegendControls.push_back(w);
    // The legend is taken from the project's current view at each edit, which need not be
    // fMapView. The cast yields null when that view is not a map view, and the handlers then skip
    // the write.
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
    // Auto Fit decides whether the minimum size row is shown, Visible whether it is enabled, and
    // the two are independent. With the legend hidden and Auto Fit on, the row is there but
    // disabled.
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

// Loads one of the three level pages; kind serves as the index into both fLabels and fLabelGrids.
// It is not meant for lgAccount, which would take the region branch below; the account grid is
// loaded by FillCustomerSegment.
void TLayersForm::FillLabelPage(TLabelGridKind kind)
{
  TLabelPage& l = fControls->fLabels[kind];
  // The casts give the three branches one type, which the conditional operator needs for pointers
  // to different classes. The grid is loaded further down from the concrete layers, as
  // LabelLinesOf is given those and not this base pointer.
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
  // Needed because the box was set with its handler detached: the controls would otherwise keep
  // the enabled state of the previous load.
  SetEnabled(l.fControls, l.fVisible->isChecked());
  // Comes last, when the grid has its new rows and the Visible box it was given in SetCommands
  // shows the new state.
  fLabelGrids[kind]->UpdateCommands();
}

namespace {

// Visibility is passed in because the map view holds it, while the other values are read from the
// layer. The layer is used without a test, so it must not be null. The "Show Only Visible" box
// exists for territories alone and is loaded by FillTerritories.
template <class TLayer> void FillBoundary(TBoundaryPage& b, const TMapZoom& zoom, bool visible, TLayer* layer)
{
  ShowChecked(*b.fVisible, visible);
  ShowThresholds(*b.fSlider, zoom, layer->AppearAt(), layer->ShowFullWidthAt());
  ShowColor(*b.fColor, layer->Color());
  ShowValue(*b.fWidth, layer->LineWidth());
  SetEnabled(b.fControls, visible);
}

}  // namespace

// Loads both territory pages, the boundary page first and then the labels. The caption uses the
// project's own word for the level: with a TerritoryName of "Area" the box reads "Area Boundaries
// Visible".
void TLayersForm::FillTerritories()
{
  TBoundaryPage& b = fControls->fBoundary[0];
  b.fVisible->setText(fProject->Alignment().Territory().TerritoryName() + " Boundaries Visible");
  FillBoundary(b, fProject->MapZoom(), fMapView->ShowTerritoryBoundary(), fMapView->TerritoryLayer());
  ShowChecked(*b.fOnlyVisible, fMapView->TerritoryLayer()->OnlyVisible());
  // Show Locks stands on the label page but is loaded here, because FillLabelPage is shared by
  // three levels and the other two have no such box.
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
    // Without the blocker the stored label type would be lost. clear() sets the index to -1,
    // addItems() then moves it to 0, and the handler would write type 0 into the layer before
    // LabelType() is read below, so the list would end up at "None" whatever was stored.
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
  // The range and size controls follow the box by hand here, as its handler did not run.
  SetEnabled(c.fPointZipControls, c.fPointZipsVisible->isChecked());
}

void TLayersForm::FillLegend()
{
  // The same lookup as in the handlers of this page, so what is shown and what is edited belong to
  // the same legend. If the current view has none, the controls keep what they showed before.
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
  // The pointer is stored before the null test so that null also takes effect: the handlers then
  // no longer write into the layer selected before.
  fStaticLayer = layer;
  if (!layer)
    return;
  TPageControls& c = *fControls;
  c.fStaticColor->SetColor(ColorToQColor(layer->Color()));
  // The palette is read at each load, so the colours on offer follow a change of the current
  // palette.
  c.fStaticColor->SetCustomColors(PaletteColors());
  ShowThresholds(*c.fStaticRange, fProject->MapZoom(), layer->AppearAt(), layer->ShowFullWidthAt());
  ShowValue(*c.fStaticWidth, layer->LineWidth());
  // The box is checked when this very layer is the filter, which is a comparison of pointers.
  ShowChecked(*c.fFilterLayer, fMapView->StaticLayer()->FilterLayer() == layer);
}

void TLayersForm::FillRoad(TRoadsLayer* layer)
{
  // Stored before the test for the same reason as in FillStaticLayer: with null, SaveRoad must not
  // save the road class selected earlier.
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
  // The change is marked before anything can fail, so Changed() is true even if no road is
  // selected or the settings could not be written.
  Edited();
  if (!fRoad)
    return;
  QString error;
  // Saving comes first in the condition and so is tried at every change, also after a failure has
  // been reported. A drag over ten positions with a target that cannot be written makes ten
  // attempts and shows one message.
  if (fRoad->TrySaveParameters(QString(), &error) || fRoadSaveReported)
    return;
  // Once per dialog: a slider drag would repeat it at every step.
  fRoadSaveReported = true;
  Prompts().Message(TPromptKind::pkWarning, "Roads", "The road settings could not be saved to " + error);
}

void TLayersForm::FillSegmentList()
{
  TPageControls& c = *fControls;
  const TSegmentSize& size = fProject->Alignment().Account().Segment().SegmentSize();
  ShowValue(*c.fAllMaxSize, size.ShapeSize());
  ShowThresholds(*c.fAllSegments, fProject->MapZoom(), size.AppearsAt(), size.MaxSizeAt());
  // The stored type decides which button is marked. Choosing individual sizes without editing a
  // segment leaves sstAllSame in place, so the next load marks the common size again.
  const bool same = size.SizeType() == sstAllSame;
  {
    // Marking one button unmarks the other, so both are blocked. The exclusive behaviour itself
    // does not depend on signals and still works.
    const QSignalBlocker a(c.fSameSizes), b(c.fIndividualSizes);
    (same ? c.fSameSizes : c.fIndividualSizes)->setChecked(true);
  }
  SetVisible(c.fCommonSizeControls, same);
}

std::vector<TColor> TLayersForm::BorderCustomColors() const
{
  return CustomColorSet(PaletteColors());
}

void TLayersForm::FillCustomerSegment(int index)
{
  TSegmentList& segments = fProject->Alignment().Account().Segment();
  // The index is kept as given, even when it is out of range, while fSegment becomes null in that
  // case. The symbol page works through fSegment and the account label page through fSegmentIndex,
  // so both have to be set together here.
  fSegmentIndex = index;
  // With four segments, indexes 0 to 3 give a segment; -1 and 4 give null.
  fSegment = index >= 0 && index < segments.Count() ? segments[index] : nullptr;
  TPageControls& c = *fControls;
  {
    const QSignalBlocker blocker(fShapeList);
    // A shape number beyond the items of the list shows as no selection and leaves the segment's
    // shape as it is, since the signal is blocked.
    fShapeList->setCurrentIndex(fSegment && fSegment->Shape() < fShapeList->count() ? int(fSegment->Shape()) : -1);
  }
  // Repaints even when the index has not changed: two segments may share a shape and still differ
  // in colour, and the items are drawn from the selected segment.
  fShapeList->update();
  // Without a segment the controls keep their last values. Touching them changes nothing, because
  // edit returns early when fSegment is null.
  if (fSegment) {
    ShowChecked(*c.fTransparent, fSegment->Transparent());
    c.fSegmentColor->SetColor(ColorToQColor(fSegment->FillColor()));
    c.fSegmentColor->SetCustomColors(PaletteColors());
    c.fSegmentColor->setEnabled(!fSegment->Transparent());
    c.fSegmentColorCaption->setEnabled(!fSegment->Transparent());
    c.fBorderColor->SetColor(ColorToQColor(fSegment->PenColor()));
    // The border swatch gets the palette with black and white added, the fill swatch above the
    // plain palette.
    c.fBorderColor->SetCustomColors(BorderCustomColors());
    ShowValue(*c.fMaxSegmentSize, fSegment->ShapeSize());
    ShowThresholds(*c.fSegmentRange, fProject->MapZoom(), fSegment->AppearsAt(), fSegment->MaxSizeAt());
  }
  TSegmentLabelLayer* layer = fMapView->SegmentLabelLayer()->LayerAt(index);
  if (!layer) {
    // Removes the rows of the segment shown before, so that its label lines do not appear to
    // belong to this one. The remaining controls keep their values, and their handlers store
    // nothing without a layer.
    fLabelGrids[lgAccount]->setRowCount(0);
    return;
  }
  ShowChecked(*c.fSegmentLabelsVisible, layer->Visible());
  fLabelGrids[lgAccount]->Load(LabelLinesOf(layer), &fProject->Alignment(), fIsData,
                               fPreferences->GridPastleColor());
  ShowFont(*c.fSegmentLabelFont, layer->FontName());
  ShowColor(*c.fSegmentLabelColor, layer->FontColor());
  ShowThresholds(*c.fSegmentLabelRange, fProject->MapZoom(), layer->ShowLabelsAt(), layer->MaxLabelAt());
  ShowValue(*c.fMinSegmentLabelSize, layer->MinSizeOfLabel());
  ShowValue(*c.fMaxSegmentLabelSize, layer->MaxSizeOfLabel());
  {
    // Showing the stored quality would otherwise run the handler, which writes the value back and
    // marks the dialog as changed.
    const QSignalBlocker blocker(c.fFontQuality);
    c.fFontQuality->setCurrentIndex(int(layer->FontQuality()));
  }
  ShowChecked(*c.fShowSegmentStroke, layer->FontShowStroke());
  c.fSegmentStrokeColor->SetColor(ColorToQColor(layer->FontStrokeColor()));
  // The Visible handler once, storing nothing new.
  SetEnabled(c.fSegmentLabelControls, layer->Visible());
  fLabelGrids[lgAccount]->UpdateCommands();
}

void TLayersForm::btnPasteClick()
{
  // The source is the layer of the selected segment as stored in the map view, not the values on
  // screen; the two agree because each control writes at once. Without a map view or a layer
  // nothing is asked.
  TSegmentLabelLayer* layer = fMapView ? fMapView->SegmentLabelLayer()->LayerAt(fSegmentIndex) : nullptr;
  if (!layer)
    return;
  TTaskDialogSetup setup;
  setup.fTitle = "Copy Font Settings";
  setup.fText = "Would you like to copy the font settings to all other segments?";
  setup.fButtons = {{kTaskFirst, "Yes"}, {kTaskCancel, "Cancel"}};
  setup.fDefault = kTaskFirst;
  setup.fCancel = kTaskCancel;
  // Any answer but Yes leaves the other segments untouched and does not count as a change. Yes is
  // the default button, so confirming the dialog straight away copies the settings.
  if (Prompts().TaskDialog(setup) != kTaskFirst)
    return;
  fMapView->SegmentLabelLayer()->CopyFontSettings(*layer);
  Edited();
}
