#pragma once
#include <QDialog>
#include <QPoint>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "app/layersdialog/LabelGrid.h"
#include "support/Colors.h"

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;
class QWidget;
class TMapView;
class TRoadsLayer;
class TSegment;
class TStaticLayer;
class TSymbolList;
class TGeoCenter;
enum TCenterType : std::uint8_t;
class TPreferences;
class TProject;
class TStateTree;

// The kind of a node of the layer tree, after the object it stands for.
enum TLayerNodeKind {
  lnNone, lnReps, lnTowns, lnSegmentList, lnSegment, lnRoadsList, lnRoad, lnStaticList, lnStatic,
  lnTerritories, lnDistricts, lnRegions, lnZipcodes, lnWorld, lnLegend
};

// The settings pages, in their order in the page control.
enum TLayerPage {
  tsWorld, tsZipcode, tsPointZips, tsSegmentList, tsSegment, tsStaticList, tsStatic, tsRoadsList, tsRoads,
  tsTowns, tsSalesReps, tsTerritoryLabels, tsDistrictLabels, tsDistricts, tsTerritories, tsSegmentLabels,
  tsLegend, tsRegionLabels, tsRegion, tsTerritoryCenters, tsDistrictCenters, tsRegionCenters, kLayerPageCount
};

// The tree commands.
enum TLayerCommand { lcAdd, lcSave, lcDelete, lcRename, lcUp, lcDown };

// Whether a tree command is enabled on a node: its kind, its index among its
// siblings, the number of its siblings and, for static layers, whether it is
// a custom layer.
bool LayerCommandEnabled(TLayerCommand command, TLayerNodeKind kind, int index, int siblings, bool custom);

// The left edges of the six tree buttons (Add, Save, Delete, Rename, Up,
// Down) under a tree pane: panel width, the tree's left and right margins
// together, the common button width.
std::array<int, 6> LayerButtonLefts(int panelWidth, int margins, int buttonWidth);

// The text of a segment node: name, "All <accounts>" or "No Segment", with
// the account count when above 0.
QString SegmentNodeText(const QString& name, int count, bool onlySegment, const QString& accountsPlural);

// The territory calculation item of a centre type: the account centroid
// item stands for the types the list lacks.
int TerritoryCalculationItem(TCenterType type);
// The data column item of a centre index, held to a list of count items
// (-1 for an empty list).
int CenterIndexItem(int centerIndex, int count);
// The icon-font code points offered for rep symbols: the preferred ones, then
// F100..F4F7, without those the font has no glyph for (all of them when the
// font is not available).
std::vector<int> RepIconCodes(const QString& iconFont);
// The custom colours of a world swatch (0 earth, 1 sea, 2 borders): the
// default colour, then the current one when it differs.
std::vector<TColor> WorldCustomColors(int which, TColor current);

// The layers dialog "Map Layers": the layer tree with its commands on the
// left, the settings pages of the selected node's kind on the right. It
// works on the live objects of the project and the map view. Fill and the
// handlers run without the modal loop, so the dialog can be driven in place.
class TLayersForm : public QDialog {
  Q_OBJECT
public:
  explicit TLayersForm(QWidget* parent = nullptr);
  // Writes the selected node's absolute index as the preferences' LastNode.
  ~TLayersForm() override;

  // Fills the dialog and shows it modally; returns when it has closed.
  void Execute(TProject& xProject, TMapView& xMapView, TPreferences& preferences);
  // What Execute does before the modal loop.
  void Fill(TProject& xProject, TMapView& xMapView, TPreferences& preferences);

  // Whether anything of the project or the view was changed.
  bool Changed() const { return fChanged; }

  // --- tree ---
  TStateTree* TreeView() const { return fTree; }
  static TLayerNodeKind Kind(const QTreeWidgetItem* node);
  void* Object(const QTreeWidgetItem* node) const;
  QTreeWidgetItem* SegementListNode() const { return fSegmentListNode; }
  QTreeWidgetItem* RoadsNode() const { return fRoadsNode; }
  QTreeWidgetItem* StaticLayersNode() const { return fStaticNode; }
  // Every node from the top, children included.
  std::vector<QTreeWidgetItem*> Nodes() const;
  int AbsoluteIndex(const QTreeWidgetItem* node) const;
  // The check state of a node by the current objects (0 for none).
  int StateOf(const QTreeWidgetItem* node) const;
  // Switches what the node stands for and sets the affected check states.
  void ChangeState(QTreeWidgetItem* node);
  // Shows the pages of the node's kind and loads those loaded on selection.
  void TreeViewChange(QTreeWidgetItem* node);
  // "Select All" (true) and "Select None" (false) of the segment menu.
  void SelectAll1Click(bool select);
  QMenu* SegmentSelectMenu() const { return fSegmentMenu; }
  // Whether a dragged segment may be dropped on the node.
  bool TreeViewDragOver(const QTreeWidgetItem* target) const;
  // Merges the selected segment into the target's (Ctrl: without asking;
  // Shift: deleting the source unless it is the unassigned segment).
  void TreeViewDragDrop(QTreeWidgetItem* target, Qt::KeyboardModifiers modifiers);
  // The text colour of a node; invalid for the tree's own.
  QColor NodeColor(const QTreeWidgetItem* node) const;

  // --- pages ---
  QTabWidget* PageControl() const { return fPages; }
  QWidget* Page(TLayerPage page) const { return fPageWidgets[page]; }
  bool PageShown(TLayerPage page) const;
  QSplitter* Splitter() const { return fSplitter; }
  QWidget* Panel3() const { return fPanel3; }
  QToolButton* Button(TLayerCommand command) const { return fButtons[command]; }
  QAction* Action(TLayerCommand command) const { return fActions[command]; }
  void LayoutButtons();

  // --- commands ---
  void UpdateActions();
  void actAddExecute();
  void actSaveStaticLayerExecute();
  void actDeleteExecute();
  // A segment (checked against the other segments) or a custom static
  // layer takes the name the rename dialog returns.
  void actRenameExecute();
  void actUpExecute();
  void actDownExecute();
  void btnOKClick();

  // --- settings pages ---
  // Loaders of the pages filled when the dialog opens.
  void FillTerritories();
  void FillDistricts();
  void FillRegions();
  void FillZipcodes();
  void FillLegend();
  void FillSalesReps();
  void FillTowns();
  void FillWorld();
  void FillTerritoryCenters();
  void FillDistrictCenters();
  void FillRegionCenters();
  // The rep icon list, kept in Icons.
  void LoadRepIcons();
  const std::vector<int>& Icons() const { return fIcons; }
  // The two steps of "OK": the town label font, then the world resolution.
  void ApplyTownFont();
  void SetWorldResolution();
  // Loaders of the pages filled when a node is selected.
  void FillStaticLayer(TStaticLayer* layer);
  void FillRoad(TRoadsLayer* layer);
  void FillSegmentList();
  void FillCustomerSegment(int index);
  // The border colour's custom colours: the palette over the slots, then
  // black and white in slots 13 and 14.
  std::vector<TColor> BorderCustomColors() const;
  // Slots of the colour request's custom colours.
  static constexpr int kColorSlots = 16;
  TLabelGrid* LabelGrid(TLabelGridKind kind) const { return fLabelGrids[kind]; }
  // The segment symbol list and the segment it draws.
  TSymbolList* ShapeList() const { return fShapeList; }
  TSegment* SelectedSegment() const { return fSegment; }
  // Asks for a colour starting at the given one; that one when cancelled.
  TColor PickColor(TColor color);
  // Copies the selected segment's account label font to every segment,
  // after asking.
  void btnPasteClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void AddTopNode(const QString& text, TLayerNodeKind kind, void* object);
  QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, int index, const QString& text, TLayerNodeKind kind, void* object);
  void SetNodeState(QTreeWidgetItem* node);
  void SetChildStates(QTreeWidgetItem* parent);
  void SetNodeColor(QTreeWidgetItem* node);
  void SetSegmentNodeText(QTreeWidgetItem* node);
  QString SegmentName(const QTreeWidgetItem* node) const;
  void MoveNode(int step);
  void BuildPages();
  void FillLabelPage(TLabelGridKind kind);
  void BuildCenterPages();
  void BuildRepTownWorldPages();
  void FillCenters(int level);
  TGeoCenter& LevelCenters(int level) const;
  void EnableRepNames(bool enabled);
  void ReloadLevelLabels();
  void SaveRoad();
  std::vector<TColor> PaletteColors() const;
  void Edited() { fChanged = true; }

  TProject* fProject = nullptr;
  TMapView* fMapView = nullptr;
  TPreferences* fPreferences = nullptr;
  bool fIsData = false;
  bool fChanged = false;

  TStateTree* fTree = nullptr;
  QSplitter* fSplitter = nullptr;
  QWidget* fPanel3 = nullptr;
  QTabWidget* fPages = nullptr;
  std::array<QWidget*, kLayerPageCount> fPageWidgets{};
  std::array<QToolButton*, 6> fButtons{};
  std::array<QAction*, 6> fActions{};
  QPushButton* fOK = nullptr;
  QMenu* fSegmentMenu = nullptr;
  QTreeWidgetItem* fSegmentListNode = nullptr;
  QTreeWidgetItem* fRoadsNode = nullptr;
  QTreeWidgetItem* fStaticNode = nullptr;

  // The controls of the settings pages.
  struct TPageControls;
  std::unique_ptr<TPageControls> fControls;
  std::array<TLabelGrid*, 4> fLabelGrids{};
  TSymbolList* fShapeList = nullptr;
  // The objects of the pages loaded on selection.
  TStaticLayer* fStaticLayer = nullptr;
  TRoadsLayer* fRoad = nullptr;
  TSegment* fSegment = nullptr;
  int fSegmentIndex = -1;
  bool fRoadSaveReported = false;
  std::vector<int> fIcons;

  // The segment drag: the pressed node and point, and whether the mouse has
  // moved far enough.
  QTreeWidgetItem* fDragNode = nullptr;
  QPoint fDragStart;
  bool fDragging = false;
};
