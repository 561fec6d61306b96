/*
 * Runs the dialog that edits the map's layers: a tree of layers on the left and, on the right,
 * settings pages that follow the current node. The constructor builds the widgets, Fill binds them
 * to a project, map view and preferences, and the nodes then carry a kind and a raw pointer that
 * the handlers read back. State clicks, segment drops and the add, delete, rename and move
 * commands act at once, set fChanged and refresh the touched nodes. Node positions double as
 * indexes into the segment, road and static layer lists, so tree and lists must change together.
 */
#include "app/layersdialog/LayersForm.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "widgets/ErrorReport.h"
#include "app/layersdialog/LayerPageControls.h"
#include "views/ui/SymbolList.h"
#include "dialogs/RenameForm.h"
#include "widgets/Icons.h"
#include "widgets/StateTree.h"
#include "commands/AssignmentTasks.h"
#include "export/StaticLayerExport.h"
#include "map/layers/Legend.h"
#include "map/layers/RepLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "map/view/MapView.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Strings.h"
#include "views/ViewList.h"

namespace {

// NewNode writes both roles on column 0, and Kind and Object read them from there; a node made any
// other way would not carry them.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kObjectRole = Qt::UserRole + 2;
constexpr int kDragThreshold = 10;

// Indexed by TLayerPage, like the captions below. The constructor adds tab i for entry i, and
// later code passes enum values such as tsZipcode as tab numbers, so a new page needs an entry at
// its enum position in both arrays.
const char* const kPageNames[kLayerPageCount] = {
    "tsWorld", "tsZipcode", "tsPointZips", "tsSegmentList", "tsSegment", "tsStaticList", "tsStatic",
    "tsRoadsList", "tsRoads", "tsTowns", "tsSalesReps", "tsTerritoryLabels", "tsDistrictLabels", "tsDistricts",
    "tsTerritories", "tsSegmentLabels", "tsLegend", "tsRegionLabels", "tsRegion", "tsTerritoryCenters",
    "tsDistrictCenters", "tsRegionCenters"};

// The doubled ampersand shows as one; a single one would turn the next character into a tab
// shortcut. Fill replaces several of these captions with the alignment's own words.
const char* const kPageCaptions[kLayerPageCount] = {
    "World", "Zip Codes", "Point Zip Codes", "Accounts", "Customer Segments", "Static Layers", "Static Layer",
    "Roads", "Roads", "Towns && Cities", "Reps", "Territory Labels", "District Labels", "Districts", "Territories",
    "Labels", "Legend", "Region Labels", "Regions", "Territory Centers", "District Centers",
    "Region Centers"};

// The order within a result has no effect, since TreeViewChange only tests membership and the tabs
// keep their enum order.
std::vector<TLayerPage> PagesOf(TLayerNodeKind kind, bool pointZips)
{
  switch (kind) {
  case lnReps: return {tsSalesReps};
  case lnTowns: return {tsTowns};
  case lnWorld: return {tsWorld};
  case lnSegmentList: return {tsSegmentList};
  case lnSegment: return {tsSegment, tsSegmentLabels};
  case lnStaticList: return {tsStaticList};
  case lnStatic: return {tsStatic};
  case lnRoadsList: return {tsRoadsList};
  case lnRoad: return {tsRoads};
  case lnTerritories: return {tsTerritoryLabels, tsTerritories, tsTerritoryCenters};
  case lnDistricts: return {tsDistrictLabels, tsDistricts, tsDistrictCenters};
  case lnRegions: return {tsRegionLabels, tsRegion, tsRegionCenters};
  case lnZipcodes:
    // The second tab appears only when the alignment has at least one point zip; TreeViewChange
    // passes that test in.
    if (pointZips)
      return {tsZipcode, tsPointZips};
    return {tsZipcode};
  case lnLegend: return {tsLegend};
  case lnNone: break;
  }
  return {};
}

// Every top node kind has an icon of its own, districts and regions share
// one, and so do all child nodes.
QString NodeIconName(TLayerNodeKind kind)
{
  switch (kind) {
  case lnReps: return "users";
  case lnTowns: return "building";
  case lnSegmentList: return "building-store";
  case lnRoadsList: return "road";
  case lnStaticList: return "stack-2";
  case lnTerritories: return "map";
  case lnDistricts:
  case lnRegions: return "hierarchy";
  case lnZipcodes: return "polygon";
  case lnWorld: return "world";
  case lnLegend: return "list-details";
  default: return "circle";
  }
}

// Gives the state of a child node: 1 when it is not in the view's list, 2 when it is in and the
// group is switched on, 3 when it is in but the group is off. State 3 lets a user see which layers
// would come back with the group.
int ShownState(bool inList, bool shown) { return !inList ? 1 : shown ? 2 : 3; }

// Takes a layer out of a view's list, or puts it back at its master place.
template <class TList, class TLayer> void SwitchMember(TList& viewList, TList& master, TLayer* layer)
{
  // Membership in the view's list is what makes the layer visible, so one call toggles it and a
  // second call undoes the first.
  const int index = viewList.IndexOf(layer);
  if (index >= 0) {
    viewList.Delete(index);
    return;
  }
  // Add alone would not restore the old place. With a master of A, B, C and a view of A, C, adding
  // B gives A, C, B; renewing the z-order from the master and sorting by it gives A, B, C.
  viewList.Add(layer);
  master.ReZOrder();
  viewList.SortByZOrder();
}

}  // namespace

// Decides from plain values, without touching the tree, whether a command applies to a node. The
// index is the node's place among its siblings; UpdateActions calls this for each button, and
// MoveNode relies on the answer for its bounds.
bool LayerCommandEnabled(TLayerCommand command, TLayerNodeKind kind, int index, int siblings, bool custom)
{
  const bool hasPrevious = index > 0;
  const bool hasNext = index + 1 < siblings;
  switch (command) {
  case lcAdd: return kind == lnStatic || kind == lnStaticList;
  case lcSave: return kind == lnStatic;
  // The segment at position 0 is fixed: it can't be deleted or renamed, and the move rules below
  // keep it first.
  case lcDelete: return kind == lnStatic || (kind == lnSegment && index > 0);
  case lcRename: return (kind == lnStatic && custom) || (kind == lnSegment && index > 0);
  case lcUp:
    // Position 1 can't move up because it would displace the fixed segment at 0. With four
    // segments, position 1 may only move down, 2 may go both ways and 3 may only move up.
    if (kind == lnSegment)
      return index >= 2;
    return (kind == lnStatic || kind == lnRoad) && hasPrevious;
  case lcDown:
    if (kind == lnSegment)
      return hasNext && index > 0;
    return (kind == lnStatic || kind == lnRoad) && hasNext;
  }
  return false;
}

// Returns the left edges of six buttons of width w, spread evenly around the middle of the panel.
// With a panel of 288, no margins and w = 28 the gap is 14 and the edges are 25, 67, 109, 151, 193
// and 235, which leaves 25 free at both ends.
std::array<int, 6> LayerButtonLefts(int panelWidth, int margins, int w)
{
  const int a = panelWidth - margins;
  // The gap is at most half a button and shrinks when room runs out: 288 - 168 leaves 120, or 24
  // for each of five gaps, capped at 14. Below six button widths it turns negative and the buttons
  // overlap.
  const int g = std::min(w / 2, (a - 6 * w) / 5);
  const int c = panelWidth / 2;
  return {c - (5 * g) / 2 - 3 * w, c - (3 * g) / 2 - 2 * w, c - g / 2 - w,
          c + g / 2,               c + (3 * g) / 2 + w,     c + (5 * g) / 2 + 2 * w};
}

QString SegmentNodeText(const QString& name, int count, bool onlySegment, const QString& accountsPlural)
{
  // A zero count adds no suffix, and the English locale fixes the grouping whatever the system
  // setting: 1234 becomes " (1,234)".
  const QString counted = count > 0 ? " (" + QLocale(QLocale::English).toString(count) + ")" : QString();
  if (!name.isEmpty())
    return name + counted;
  // Only an unnamed segment gets here. When it is the sole segment it stands for all accounts,
  // otherwise for those without a segment.
  if (onlySegment)
    return "All " + accountsPlural + counted;
  return "No Segment" + counted;
}

// Builds all widgets and connections but shows no data; until Fill has set the project and view
// pointers, the handlers that need them return early.
TLayersForm::TLayersForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle("Map Layers");
  resize(900, 600);
  auto* layout = new QVBoxLayout(this);
  fSplitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(fSplitter, 1);

  auto* left = new QWidget(fSplitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  fTree = new TStateTree(left);
  fTree->setObjectName("TreeView");
  fTree->setHeaderHidden(true);
  fTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Mouse events of an item view arrive at its viewport, not at the tree widget, so the drag
  // handling in eventFilter must watch the viewport.
  fTree->viewport()->installEventFilter(this);
  leftLayout->addWidget(fTree, 1);
  fPanel3 = new QWidget(left);
  fPanel3->setObjectName("Panel3");
  fPanel3->setFixedHeight(36);
  fPanel3->installEventFilter(this);
  leftLayout->addWidget(fPanel3);

  // Position i in these arrays is also a TLayerCommand value: bind indexes fActions with the enum
  // and UpdateActions casts i back to it. The arrays must therefore keep the enum's order.
  const char* const actionNames[6] = {"actAdd", "actSaveStaticLayer", "actDelete", "actRename", "actUp", "actDown"};
  const char* const buttonNames[6] = {"btnAdd", "btnSave", "btnDelete", "btnRename", "btnUp", "btnDown"};
  const char* const tips[6] = {"Add", "Save", "Delete", "Rename", "Move Up", "Move Down"};
  const QIcon icons[6] = {TvIcon("plus"),   TvIcon("device-floppy"),
                          TvIcon("trash"),  TvIcon("pencil"),
                          style()->standardIcon(QStyle::SP_ArrowUp), style()->standardIcon(QStyle::SP_ArrowDown)};
  for (int i = 0; i < 6; ++i) {
    fActions[i] = new QAction(icons[i], tips[i], this);
    fActions[i]->setObjectName(actionNames[i]);
    fButtons[i] = new QToolButton(fPanel3);
    fButtons[i]->setObjectName(buttonNames[i]);
    fButtons[i]->setDefaultAction(fActions[i]);
    fButtons[i]->setToolButtonStyle(Qt::ToolButtonIconOnly);
    fButtons[i]->setFixedSize(28, 28);
  }
  // A failure is shown as an error box and goes no further than the button.
  const auto bind = [this](TLayerCommand command, void (TLayersForm::*execute)()) {
    // UpdateActions stands outside the guarded call, so the buttons are brought up to date even
    // after a command that failed halfway.
    connect(fActions[command], &QAction::triggered, this, [this, execute] {
      RunGuarded([this, execute] { (this->*execute)(); });
      UpdateActions();
    });
  };
  bind(lcAdd, &TLayersForm::actAddExecute);
  bind(lcSave, &TLayersForm::actSaveStaticLayerExecute);
  bind(lcDelete, &TLayersForm::actDeleteExecute);
  bind(lcRename, &TLayersForm::actRenameExecute);
  bind(lcUp, &TLayersForm::actUpExecute);
  bind(lcDown, &TLayersForm::actDownExecute);

  fPages = new QTabWidget(fSplitter);
  fPages->setObjectName("PageControl");
  for (int i = 0; i < kLayerPageCount; ++i) {
    fPageWidgets[i] = new QWidget(fPages);
    fPageWidgets[i]->setObjectName(kPageNames[i]);
    fPages->addTab(fPageWidgets[i], kPageCaptions[i]);
  }
  BuildPages();
  BuildCenterPages();
  BuildRepTownWorldPages();
  fSplitter->setStretchFactor(0, 0);
  fSplitter->setStretchFactor(1, 1);
  // The tree gets 32 percent of the width: at 900 that is 288 for the tree and 612 for the pages.
  fSplitter->setSizes({width() * 32 / 100, width() - width() * 32 / 100});
  connect(fSplitter, &QSplitter::splitterMoved, this, [this] { LayoutButtons(); });

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  fOK = new QPushButton("OK", this);
  fOK->setObjectName("btnOK");
  fOK->setDefault(true);
  bottom->addWidget(fOK);
  layout->addLayout(bottom);
  connect(fOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

  fSegmentMenu = new QMenu(this);
  fSegmentMenu->setObjectName("SegmentSelectMenu");
  QAction* selectAll = fSegmentMenu->addAction("Select All");
  selectAll->setObjectName("SelectAll1");
  QAction* selectNone = fSegmentMenu->addAction("Select None");
  selectNone->setObjectName("SelectNone1");
  connect(selectAll, &QAction::triggered, this, [this] { SelectAll1Click(true); });
  connect(selectNone, &QAction::triggered, this, [this] { SelectAll1Click(false); });

  fTree->fOnStateClick = [this](QTreeWidgetItem* node) { RunGuarded([&] { ChangeState(node); }); };
  // Runs whenever the current node changes, including changes made by code. Places that rebuild or
  // reorder nodes block the tree's signals and then make these calls themselves.
  connect(fTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    TreeViewChange(node);
    UpdateActions();
  });
  // The first page.
  fPages->setCurrentIndex(0);
  UpdateActions();
}

TLayersForm::~TLayersForm()
{
  // The tree is a child widget, which the base class destructor deletes later, so it can still be
  // read here. Without a Fill there are no preferences to write to.
  if (fPreferences && fTree->currentItem())
    fPreferences->SetLastNode(AbsoluteIndex(fTree->currentItem()));
}

// The three objects are kept as pointers and must outlive the dialog, as the destructor still
// writes to the preferences.
void TLayersForm::Execute(TProject& xProject, TMapView& xMapView, TPreferences& preferences)
{
  Fill(xProject, xMapView, preferences);
  exec();
}

// Accepts null and answers lnNone, so callers can pass the result of itemAt or currentItem
// untested.
TLayerNodeKind TLayersForm::Kind(const QTreeWidgetItem* node)
{
  return node ? TLayerNodeKind(node->data(0, kKindRole).toInt()) : lnNone;
}

// The type is lost in the stored pointer, so a caller must check Kind first and cast to the very
// type that was passed to NewNode. Nodes don't own their objects; once an object is deleted, its
// node must go too.
void* TLayersForm::Object(const QTreeWidgetItem* node) const
{
  return node ? reinterpret_cast<void*>(node->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

// Creates a node and inserts it at the index under the parent, or at the top level when the parent
// is null. State and colour are left to the caller, because both can depend on the node's place in
// the tree.
QTreeWidgetItem* TLayersForm::NewNode(QTreeWidgetItem* parent, int index, const QString& text, TLayerNodeKind kind,
                                      void* object)
{
  auto* node = new QTreeWidgetItem(QStringList(text));
  node->setData(0, kKindRole, int(kind));
  node->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  node->setIcon(0, TvIcon(NodeIconName(kind)));
  if (parent)
    parent->insertChild(index, node);
  else
    fTree->insertTopLevelItem(index, node);
  return node;
}

void TLayersForm::AddTopNode(const QString& text, TLayerNodeKind kind, void* object)
{
  QTreeWidgetItem* node = NewNode(nullptr, fTree->topLevelItemCount(), text, kind, object);
  SetNodeState(node);
}

// Rebuilds the tree from the project and view, fills the pages and selects the node remembered
// from the last time. The order of the top nodes matters, because the remembered node is stored as
// a plain position.
void TLayersForm::Fill(TProject& xProject, TMapView& xMapView, TPreferences& preferences)
{
  fProject = &xProject;
  fMapView = &xMapView;
  fPreferences = &preferences;
  TSalesForceAlignment& alignment = xProject.Alignment();
  fIsData = alignment.DataDefinition().NumericCount() > 0;
  {
    // Refilling the list changes its current entry; with the signals blocked this does not run
    // handlers as if a user had picked a shape.
    const QSignalBlocker blocker(fShapeList);
    fShapeList->clear();
    fShapeList->addItems({"Rectangle", "Circle", "Rounded", "Diamond", "Star"});
    fShapeList->setCurrentIndex(0);
  }
  TSegmentList& segments = alignment.Account().Segment();
  const QString accounts = alignment.Account().AccountPlural();

  fTree->setUpdatesEnabled(false);
  {
    // Without this, clearing and filling the tree could run TreeViewChange on a half-built tree.
    const QSignalBlocker blocker(fTree);
    fTree->clear();
    AddTopNode(alignment.Rep().RepsCalledPlural(), lnReps, xMapView.RepLayer());
    fPageWidgets[tsSalesReps]->setProperty("caption", alignment.Rep().RepsCalledPlural());
    fPages->setTabText(tsSalesReps, alignment.Rep().RepsCalledPlural());
    FillSalesReps();
    // This node and the Legend node are optional, so the same saved position can mean another node
    // in a different project.
    if (xMapView.CitiesLayer()) {
      AddTopNode("Cities", lnTowns, xMapView.CitiesLayer());
      FillTowns();
    }

    // Segment nodes are inserted in list order, since a node's position is later used as the index
    // of its segment and its segment layer.
    fSegmentListNode = NewNode(nullptr, fTree->topLevelItemCount(), accounts, lnSegmentList, &segments);
    fPages->setTabText(tsSegmentList, accounts);
    for (int i = 0; i < segments.Count(); ++i) {
      QTreeWidgetItem* node = NewNode(fSegmentListNode, i, QString(), lnSegment, segments[i]);
      SetSegmentNodeText(node);
    }
    SetChildStates(fSegmentListNode);
    SetNodeState(fSegmentListNode);
    fSegmentListNode->setExpanded(true);

    // The roads list may be null. The node is added all the same but then holds a null object, so
    // ChangeState and TreeViewChange ignore it.
    fRoadsNode = NewNode(nullptr, fTree->topLevelItemCount(), "Roads", lnRoadsList, xProject.RoadsLayerList());
    if (TRoadsLayerList* roads = xProject.RoadsLayerList())
      for (int i = 0; i < roads->Count(); ++i)
        NewNode(fRoadsNode, i, roads->Items(i)->RoadType(), lnRoad, roads->Items(i));
    SetChildStates(fRoadsNode);
    SetNodeState(fRoadsNode);
    fRoadsNode->setExpanded(true);

    TStaticLayerList& statics = xProject.StaticLayerList();
    fStaticNode = NewNode(nullptr, fTree->topLevelItemCount(), "Static Layers", lnStaticList, &statics);
    for (int i = 0; i < statics.Count(); ++i)
      NewNode(fStaticNode, i, statics.Items(i)->Name(), lnStatic, statics.Items(i));
    SetChildStates(fStaticNode);
    SetNodeState(fStaticNode);
    fStaticNode->setExpanded(true);

    const QString territory = alignment.Territory().TerritoryName();
    AddTopNode(alignment.Territory().TerritoryNamePlural(), lnTerritories, &alignment.Territory());
    fPages->setTabText(tsTerritoryLabels, territory + " Labels");
    fPages->setTabText(tsTerritories, alignment.Territory().TerritoryNamePlural());
    fPages->setTabText(tsTerritoryCenters, territory + " Centers");
    const QString district = alignment.District().DistrictName();
    AddTopNode(alignment.District().DistrictNamePlural(), lnDistricts, &alignment.District());
    fPages->setTabText(tsDistrictLabels, district + " Labels");
    fPages->setTabText(tsDistricts, alignment.District().DistrictNamePlural());
    fPages->setTabText(tsDistrictCenters, district + " Centers");
    const QString region = alignment.Region().RegionName();
    AddTopNode(alignment.Region().RegionNamePlural(), lnRegions, &alignment.Region());
    fPages->setTabText(tsRegionLabels, region + " Labels");
    fPages->setTabText(tsRegion, alignment.Region().RegionNamePlural());
    fPages->setTabText(tsRegionCenters, region + " Centers");
    const QString shapes = alignment.Zipcode().ShapeNamePlural();
    AddTopNode(shapes, lnZipcodes, &alignment.Zipcode());
    fPages->setTabText(tsZipcode, shapes);
    fPages->setTabText(tsPointZips, "Point " + shapes);
    AddTopNode("World", lnWorld, xProject.World());
    FillWorld();
    FillTerritoryCenters();
    FillDistrictCenters();
    FillRegionCenters();
    // The legend comes from the project's current view, which need not be a map; the cast gives
    // null for another view type and the node is left out.
    if (auto* current = dynamic_cast<TMapView*>(xProject.ViewList().CurrentView()))
      if (current->Legend())
        AddTopNode("Legend", lnLegend, current->Legend());
    // Colours come last because NodeColor depends on a node having a parent and on its position
    // there.
    for (QTreeWidgetItem* node : Nodes())
      SetNodeColor(node);
  }
  fTree->setUpdatesEnabled(true);
  // From here on the tree's signals are live again and the remaining pages are filled before a
  // node is selected.
  FillZipcodes();
  FillLegend();
  FillTerritories();
  FillDistricts();
  FillRegions();

  const std::vector<QTreeWidgetItem*> nodes = Nodes();
  // The saved position may be -1 or belong to a longer tree. With 20 nodes, -1 becomes 0 and 35
  // becomes 19; the list can't be empty, as several top nodes are added unconditionally.
  const int last = std::clamp(preferences.LastNode(), 0, int(nodes.size()) - 1);
  fTree->setCurrentItem(nodes[std::size_t(last)]);
  // Called directly because currentItemChanged fires only when the current item really changes; a
  // second run for the same node does no harm to the selection.
  TreeViewChange(nodes[std::size_t(last)]);
  UpdateActions();
  LayoutButtons();
}

// Lists the nodes in display order, each top node followed by its children; the tree has no deeper
// level. If the second top node has three children, it is number 1, they are 2 to 4 and the next
// top node is 5.
std::vector<QTreeWidgetItem*> TLayersForm::Nodes() const
{
  std::vector<QTreeWidgetItem*> nodes;
  for (int i = 0; i < fTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = fTree->topLevelItem(i);
    nodes.push_back(top);
    for (int j = 0; j < top->childCount(); ++j)
      nodes.push_back(top->child(j));
  }
  return nodes;
}

// The inverse of indexing Nodes; -1 means the node is not in the tree.
int TLayersForm::AbsoluteIndex(const QTreeWidgetItem* node) const
{
  const std::vector<QTreeWidgetItem*> nodes = Nodes();
  const auto it = std::find(nodes.begin(), nodes.end(), node);
  return it == nodes.end() ? -1 : int(it - nodes.begin());
}

// Works out the state icon from the view alone: 0 for no icon state, 1 off, 2 on, 3 partly on. For
// a group, 3 means that some members are off; for a child, that the group is off.
int TLayersForm::StateOf(const QTreeWidgetItem* node) const
{
  if (!fMapView)
    return 0;
  TMapView& view = *fMapView;
  switch (Kind(node)) {
  case lnReps: return view.RepLayer()->Visible() ? 2 : 1;
  case lnTowns: return view.ShowCities() ? 2 : 1;
  case lnWorld: return view.ShowWorld() ? 2 : 1;
  case lnSegment: {
    // The layer is found by the node's position, so segment nodes and segment layers must be in
    // the same order. A missing layer counts as off.
    TSegmentLayer* layer = view.SegmentLayer()->LayerAt(node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node)));
    return ShownState(layer && layer->Visible(), view.ShowAccounts());
  }
  case lnSegmentList:
    return !view.ShowAccounts() ? 1 : view.SegmentLayer()->AllVisible() ? 2 : 3;
  case lnRoad:
    return ShownState(view.RoadsLayer()->IndexOf(static_cast<TRoadsLayer*>(Object(node))) >= 0, view.ShowRoads());
  case lnRoadsList: {
    // The view's list holds just the roads switched on, so a count equal to the project's means
    // that all are shown. A null master counts as zero.
    const int master = fProject->RoadsLayerList() ? fProject->RoadsLayerList()->Count() : 0;
    return !view.ShowRoads() ? 1 : view.RoadsLayer()->Count() == master ? 2 : 3;
  }
  case lnStatic:
    return ShownState(view.StaticLayer()->IndexOf(static_cast<TStaticLayer*>(Object(node))) >= 0, view.ShowStatic());
  case lnStaticList: return !view.ShowStatic() ? 1 : view.StaticLayer()->AllVisible() ? 2 : 3;
  default: return 0;
  }
}

void TLayersForm::SetNodeState(QTreeWidgetItem* node) { TStateTree::SetState(node, StateOf(node)); }

void TLayersForm::SetChildStates(QTreeWidgetItem* parent)
{
  for (int i = 0; i < parent->childCount(); ++i)
    SetNodeState(parent->child(i));
}

// Handles a click on a state icon by flipping the matching switch in the view. A child changes
// only itself but its group is refreshed too, while a group switch refreshes all its children,
// whose state depends on it.
void TLayersForm::ChangeState(QTreeWidgetItem* node)
{
  if (!node || !Object(node) || !fMapView)
    return;
  TMapView& view = *fMapView;
  const TLayerNodeKind kind = Kind(node);
  switch (kind) {
  case lnSegment: {
    TSegmentLayer* layer = view.SegmentLayer()->LayerAt(node->parent()->indexOfChild(node));
    if (!layer)
      return;
    // The parent needs a refresh as well: hiding one of several visible segments turns its state
    // from 2 to 3.
    layer->SetVisible(!layer->Visible());
    SetNodeState(node);
    SetNodeState(fSegmentListNode);
    break;
  }
  case lnSegmentList:
    // Only the group switch flips. The layers keep their own visibility, so switching the accounts
    // on again brings back the same selection.
    view.SetShowAccounts(!view.ShowAccounts());
    SetChildStates(node);
    SetNodeState(node);
    break;
  case lnReps:
    view.RepLayer()->SetVisible(!view.RepLayer()->Visible());
    SetNodeState(node);
    break;
  case lnTowns:
    view.SetShowCities(!view.ShowCities());
    SetNodeState(node);
    break;
  case lnWorld:
    view.SetShowWorld(!view.ShowWorld());
    SetNodeState(node);
    break;
  case lnStatic:
    SwitchMember(*view.StaticLayer(), fProject->StaticLayerList(), static_cast<TStaticLayer*>(Object(node)));
    SetNodeState(node);
    SetNodeState(fStaticNode);
    break;
  case lnRoad:
    // Dereferencing the roads list is sound here because road nodes are created only when that
    // list exists.
    SwitchMember(*view.RoadsLayer(), *fProject->RoadsLayerList(), static_cast<TRoadsLayer*>(Object(node)));
    SetNodeState(node);
    SetNodeState(fRoadsNode);
    break;
  case lnStaticList:
  case lnRoadsList:
    if (kind == lnStaticList)
      view.SetShowStatic(!view.ShowStatic());
    else
      view.SetShowRoads(!view.ShowRoads());
    SetChildStates(node);
    SetNodeState(node);
    break;
  // Kinds without a state leave before fChanged is set, so clicking them does not count as a
  // change.
  default: return;
  }
  fChanged = true;
}

bool TLayersForm::PageShown(TLayerPage page) const { return fPages->isTabVisible(page); }

// Shows the tabs that belong to the node, fills the pages tied to one layer or segment, and then
// picks the tab. A node without an object leaves the pages as they were.
void TLayersForm::TreeViewChange(QTreeWidgetItem* node)
{
  if (!node || !Object(node) || !fProject)
    return;
  // Read before any tab is hidden, because Qt moves to another tab by itself when the current one
  // disappears.
  const int before = fPages->currentIndex();
  const std::vector<TLayerPage> shown = PagesOf(Kind(node), fProject->Alignment().Zipcode().PointZipCount() > 0);
  for (int i = 0; i < kLayerPageCount; ++i)
    fPages->setTabVisible(i, std::find(shown.begin(), shown.end(), TLayerPage(i)) != shown.end());
  // Just the pages shared by several nodes are refilled on selection; the other pages are filled
  // once by Fill.
  switch (Kind(node)) {
  case lnStatic: FillStaticLayer(static_cast<TStaticLayer*>(Object(node))); break;
  case lnRoad: FillRoad(static_cast<TRoadsLayer*>(Object(node))); break;
  case lnSegment: FillCustomerSegment(node->parent()->indexOfChild(node)); break;
  case lnSegmentList: FillSegmentList(); break;
  default: break;
  }
  // Going from one segment to the next keeps the tab in use, such as the labels tab.
  if (before >= 0 && fPages->isTabVisible(before)) {
    fPages->setCurrentIndex(before);
    return;
  }
  // The first shown page in page order; the territories node shows its
  // labels page first anyway.
  for (int i = 0; i < kLayerPageCount; ++i)
    if (fPages->isTabVisible(i)) {
      fPages->setCurrentIndex(i);
      break;
    }
}

// Sets the group switch and every segment layer to the same value, so the nodes end at state 2 or
// 1 and none at 3. A click on the group's own icon, by contrast, leaves the layers alone.
void TLayersForm::SelectAll1Click(bool select)
{
  if (!fMapView)
    return;
  fMapView->SetShowAccounts(select);
  TSegmentLayerList& layers = *fMapView->SegmentLayer();
  for (int i = 0; i < layers.Count(); ++i)
    layers.Items(i)->SetVisible(select);
  SetChildStates(fSegmentListNode);
  SetNodeState(fSegmentListNode);
  fChanged = true;
}

// Gives an unnamed segment a readable name for prompts and node texts; the segment itself keeps
// its empty name.
QString TLayersForm::SegmentName(const QTreeWidgetItem* node) const
{
  const auto* segment = static_cast<const TSegment*>(Object(node));
  return segment->Name().isEmpty() ? QStringLiteral("No Segment") : segment->Name();
}

// Call this after a change of the segment's name or account count, since both text and colour
// derive from them.
void TLayersForm::SetSegmentNodeText(QTreeWidgetItem* node)
{
  const auto* segment = static_cast<const TSegment*>(Object(node));
  const TSalesForceAlignment& alignment = fProject->Alignment();
  node->setText(0, SegmentNodeText(segment->Name(), segment->Count(), alignment.Account().Segment().Count() == 1,
                                   alignment.Account().AccountPlural()));
  SetNodeColor(node);
}

// Top nodes return an invalid colour, meaning the tree's default. An empty segment is black even
// at position 0; otherwise position 0 is red and the rest are blue.
QColor TLayersForm::NodeColor(const QTreeWidgetItem* node) const
{
  if (!node || !node->parent())
    return QColor();
  if (Kind(node) == lnSegment) {
    const auto* segment = static_cast<const TSegment*>(Object(node));
    if (segment->Count() == 0)
      return QColor(Qt::black);
    return node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node)) == 0 ? QColor(Qt::red) : QColor(Qt::blue);
  }
  return QColor(Qt::blue);
}

void TLayersForm::SetNodeColor(QTreeWidgetItem* node)
{
  // An invalid colour clears the stored role rather than setting it, so the node falls back to the
  // palette.
  const QColor color = NodeColor(node);
  if (color.isValid())
    node->setForeground(0, color);
  else
    node->setData(0, Qt::ForegroundRole, QVariant());
}

// Tests the target only, since drags start solely on segment nodes; the drop checks the kind of
// the source again. The source is the current item, not fDragNode.
bool TLayersForm::TreeViewDragOver(const QTreeWidgetItem* target) const
{
  const QTreeWidgetItem* source = fTree->currentItem();
  return source && target && Kind(target) == lnSegment && target != source;
}

// Merges the current segment into the target. Ctrl skips the question, and Shift also removes the
// emptied source, unless it is the fixed segment at position 0.
void TLayersForm::TreeViewDragDrop(QTreeWidgetItem* target, Qt::KeyboardModifiers modifiers)
{
  QTreeWidgetItem* source = fTree->currentItem();
  if (!target || target == source || !source || Kind(source) != lnSegment || Kind(target) != lnSegment)
    return;
  // Both names are read before the merge, and the source's is used again afterwards for its node
  // text.
  const QString sourceName = SegmentName(source);
  const QString targetName = SegmentName(target);
  if (!(modifiers & Qt::ControlModifier) &&
      !Prompts().YesNo(TPromptKind::pkConfirmation, "Merge Segments",
                       "Merge " + sourceName + " into " + targetName + " segment?"))
    return;
  auto* sourceSegment = static_cast<TSegment*>(Object(source));
  auto* targetSegment = static_cast<TSegment*>(Object(target));
  targetSegment->Merge(*sourceSegment);
  fChanged = true;
  const int sourceIndex = fSegmentListNode->indexOfChild(source);
  if ((modifiers & Qt::ShiftModifier) && sourceIndex != 0) {
    // The selection moves off the source first, so that the pages are filled from the target
    // before the segment is deleted. The node goes last, since its pointer is dead by then.
    fTree->setCurrentItem(target);
    fProject->Alignment().Account().Segment().Delete(sourceSegment);
    delete source;
    // The deletion dropped the label lines counting the segment.
    ReloadLevelLabels();
  } else {
    // The source stays in the tree with its bare name, without a count.
    source->setText(0, sourceName);
    SetNodeColor(source);
  }
  SetSegmentNodeText(target);
  SetChildStates(fSegmentListNode);
  SetNodeState(fSegmentListNode);
}

// Lays out the buttons when their panel resizes and turns mouse events on the tree into segment
// drags. Returning true keeps an event from the tree; returning false lets the tree handle it as
// usual.
bool TLayersForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == fPanel3 && event->type() == QEvent::Resize) {
    LayoutButtons();
    return false;
  }
  if (watched != fTree->viewport())
    return QDialog::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    QTreeWidgetItem* node = fTree->itemAt(pos);
    // A new press drops whatever an earlier drag left behind, for example when its release never
    // arrived.
    fDragNode = nullptr;
    fDragging = false;
    if (mouse->button() == Qt::RightButton && node && node == fSegmentListNode) {
      fSegmentMenu->popup(fTree->viewport()->mapToGlobal(pos));
      return true;
    }
    // A press on the state icon is left to the tree as a toggle. Elsewhere the press is only noted
    // and passed on, so the tree makes the node current, which the drop relies on.
    if (mouse->button() == Qt::LeftButton && Kind(node) == lnSegment && !fTree->StateRect(node).contains(pos)) {
      fDragNode = node;
      fDragStart = pos;
    }
    return false;
  }
  case QEvent::MouseMove: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (fDragNode && (mouse->buttons() & Qt::LeftButton)) {
      const QPoint delta = mouse->position().toPoint() - fDragStart;
      // The larger of the two offsets counts: 6 across and 9 down is still a click, 10 down starts
      // a drag. The flag then stays set even if the pointer comes back near its start.
      if (std::max(std::abs(delta.x()), std::abs(delta.y())) >= kDragThreshold)
        fDragging = true;
      if (fDragging)
        fTree->viewport()->setCursor(TreeViewDragOver(fTree->itemAt(mouse->position().toPoint()))
                                         ? Qt::DragMoveCursor
                                         : Qt::ForbiddenCursor);
      // The pressed segment stays selected: it is the source of the drag.
      return true;
    }
    return false;
  }
  case QEvent::MouseButtonRelease: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Worked out before the flags are cleared. They must be cleared before the drop, because its
    // question runs an event loop of its own in which more mouse events can arrive.
    const bool dropping = fDragging && fDragNode && mouse->button() == Qt::LeftButton;
    fDragNode = nullptr;
    fDragging = false;
    if (!dropping)
      return false;
    fTree->viewport()->unsetCursor();
    // May be null when released over empty space; TreeViewDragOver then refuses it and the drag
    // ends without effect.
    QTreeWidgetItem* target = fTree->itemAt(mouse->position().toPoint());
    if (TreeViewDragOver(target))
      RunGuarded([&] { TreeViewDragDrop(target, mouse->modifiers()); });
    return true;
  }
  default: return false;
  }
}

void TLayersForm::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  LayoutButtons();
}

// Places the six buttons by hand, so it has to run after each change of the panel's width; the
// dialog and panel resizes, the splitter and Fill all call it.
void TLayersForm::LayoutButtons()
{
  const int w = fButtons[0]->width();
  // Adds up the space left and right of the tree. QRect::right is left + width - 1, hence the
  // extra 1: a tree from 0 to 287 in a panel of 288 gives 0.
  const int margins = fTree->geometry().left() + (fPanel3->width() - fTree->geometry().right() - 1);
  const std::array<int, 6> lefts = LayerButtonLefts(fPanel3->width(), std::max(0, margins), w);
  const int top = (fPanel3->height() - fButtons[0]->height()) / 2;
  for (int i = 0; i < 6; ++i)
    fButtons[i]->move(lefts[i], top);
}

// Must run after any change of the selection or of sibling positions, because the up and down
// commands trust the enabled state as their bounds check.
void TLayersForm::UpdateActions()
{
  QTreeWidgetItem* node = fTree->currentItem();
  const TLayerNodeKind kind = Kind(node);
  // A top node counts as an only child, which rules out both moves.
  int index = 0;
  int siblings = 1;
  if (node && node->parent()) {
    index = node->parent()->indexOfChild(node);
    siblings = node->parent()->childCount();
  }
  // The kind test comes first since the cast is valid only for static layer nodes.
  const bool custom = kind == lnStatic && static_cast<TStaticLayer*>(Object(node))->CustomLayer();
  for (int i = 0; i < 6; ++i)
    fActions[i]->setEnabled(LayerCommandEnabled(TLayerCommand(i), kind, index, siblings, custom));
}

// Loads a boundary file as a new static layer, puts it first in the project and the tree, and
// switches it on in the view.
void TLayersForm::actAddExecute()
{
  QTreeWidgetItem* node = fTree->currentItem();
  if (!fProject || (Kind(node) != lnStatic && Kind(node) != lnStaticList))
    return;
  TFileDialogSetup setup;
  setup.fTitle = "Add Static Boundary Layer to Project";
  setup.fTypes = {{"Terivane Static Boundary File", "*.sbf"}};
  setup.fDefaultExtension = ".sbf";
  const QString fileName = Prompts().OpenFile(setup);
  if (fileName.isEmpty())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<TStaticLayer> layer;
  // The wait cursor is a stack in Qt and must be popped on failure too. The exception then goes on
  // to the guarded call, which shows it, while the unique_ptr frees the layer.
  try {
    layer = std::make_unique<TStaticLayer>(&fProject->MapZoom());
    layer->LoadFromFile(fileName);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  // Set before the node is selected: UpdateActions reads this flag, and Rename is enabled only for
  // custom layers.
  layer->SetCustomLayer(true);
  layer->SetUniqueID(RandomHexChars(24));
  TStaticLayer* raw = layer.release();
  // List and tree both insert at 0, which keeps node positions equal to list positions as MoveNode
  // needs.
  fProject->StaticLayerList().Insert(0, raw);
  QTreeWidgetItem* added = NewNode(fStaticNode, 0, raw->Name(), lnStatic, raw);
  TStateTree::SetState(added, 2);
  SetNodeColor(added);
  // A toggle: the new layer is not yet in the view's list, so this adds it, sorts it into place
  // and refreshes the group's state.
  ChangeState(added);
  fTree->setCurrentItem(added);
  QApplication::restoreOverrideCursor();
  fProject->ViewList().SetViewState(msDirty);
  fChanged = true;
}

void TLayersForm::actSaveStaticLayerExecute()
{
  QTreeWidgetItem* node = fTree->currentItem();
  if (Kind(node) != lnStatic)
    return;
  auto* layer = static_cast<TStaticLayer*>(Object(node));
  static const char* const kExtensions[] = {".sbf", ".kml", ".kmz"};
  TFileDialogSetup setup;
  setup.fTitle = "Save Static Boudary Layer to Disk";
  setup.fTypes = {{"Terivane Static Boundary File", "*.sbf"}, {"Google KML", "*.kml"}, {"Google KMZ", "*.kmz"}};
  // The type index counts from 1, so the callback subtracts 1 after clamping: 2 selects ".kml",
  // and a value of 0 is treated as 1 and selects ".sbf".
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = kExtensions[0];
  setup.fFileName = MakeValidFileName(layer->Name()) + ".sbf";
  setup.fOverwritePrompt = true;
  setup.fOnTypeChange = [](TFileDialogSetup& s) {
    s.fDefaultExtension = kExtensions[std::clamp(s.fTypeIndex, 1, 3) - 1];
  };
  // An empty result means that no file was chosen, and nothing is written.
  const QString fileName = ApplyDefaultExtension(Prompts().SaveFile(setup), setup);
  if (fileName.isEmpty() || !fProject)
    return;
  // The typed extension decides the form, whatever type is selected.
  SaveStaticLayer(*fProject, fileName, *layer);
}

// Deletes the current segment or static layer after a question. In both cases the selection, node
// and model object are released in an order that keeps the page code from reading a deleted
// object.
void TLayersForm::actDeleteExecute()
{
  QTreeWidgetItem* node = fTree->currentItem();
  if (!fProject || !node)
    return;
  if (Kind(node) == lnSegment) {
    const int index = fSegmentListNode->indexOfChild(node);
    // Position 0 is the fixed segment; this also guarantees that the neighbour at index - 1
    // selected below exists.
    if (index <= 0)
      return;
    TSalesForceAlignment& alignment = fProject->Alignment();
    TTaskDialogSetup setup;
    setup.fTitle = "Delete Segment";
    setup.fText = "Would you like to also delete the " + alignment.Account().AccountPlural() +
                  " assigned to this segment (Note: this cannot be undone)?";
    setup.fIcon = TPromptKind::pkWarning;
    setup.fButtons = {{kTaskFirst, "Yes"}, {kTaskWithout, "No"}, {kTaskCancel, "Cancel"}};
    setup.fDefault = kTaskWithout;
    setup.fCancel = kTaskCancel;
    const int answer = Prompts().TaskDialog(setup);
    if (answer != kTaskFirst && answer != kTaskWithout)
      return;
    auto* segment = static_cast<TSegment*>(Object(node));
    // Set before the work starts, so that a failure partway through the accounts still counts as a
    // change.
    fChanged = true;
    if (answer == kTaskFirst) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // Asks for the first account again on each pass, as the list shrinks under the loop; the
      // loop ends because each task takes one account out. The tasks are local and dropped at
      // once, which is why this can't be undone.
      while (TAccount* account = segment->FirstAccount()) {
        TDeleteAccount task(&alignment, account);
        task.Redo();
      }
      QApplication::restoreOverrideCursor();
    }
    // Selecting the previous segment first refills the pages from an object that stays alive.
    fTree->setCurrentItem(fSegmentListNode->child(index - 1));
    alignment.Account().Segment().Delete(segment);
    delete node;
    ReloadLevelLabels();
    // The first segment's text is rebuilt because its count may have changed and because, once
    // alone, it reads "All" with the accounts' plural name instead of "No Segment".
    SetSegmentNodeText(fSegmentListNode->child(0));
    SetChildStates(fSegmentListNode);
    SetNodeState(fSegmentListNode);
    UpdateActions();
    return;
  }
  if (Kind(node) == lnStatic) {
    auto* layer = static_cast<TStaticLayer*>(Object(node));
    if (!Prompts().YesNo(TPromptKind::pkConfirmation, "Delete Static Layer",
                         "Are you sure you'd like to delete " + layer->Name()))
      return;
    // Deleting the item takes it out of the tree and may select another one, whose pages are
    // filled while the layer still exists.
    delete node;
    // The views let go of the layer before the project's list deletes it, so no view is left with
    // a pointer to it.
    fProject->ViewList().DeleteStaticLayer(layer);
    TStaticLayerList& master = fProject->StaticLayerList();
    master.Delete(master.IndexOf(layer));
    SetNodeState(fStaticNode);
    fProject->ViewList().SetViewState(msDirty);
    fChanged = true;
    UpdateActions();
  }
}

// Checks the action's enabled state rather than repeating the rules, so a segment at position 0
// and a static layer that is not custom are turned away here.
void TLayersForm::actRenameExecute()
{
  QTreeWidgetItem* node = fTree->currentItem();
  if (!fProject || !fActions[lcRename]->isEnabled())
    return;
  if (Kind(node) == lnSegment) {
    auto* segment = static_cast<TSegment*>(Object(node));
    QString name = segment->Name();
    {
      // The form edits the name through the reference, and the block destroys it before the name
      // is used.
      TRenameForm form(this);
      form.Execute(name, &fProject->Alignment().Account().Segment());
    }
    // An empty or unchanged name leaves the segment alone and does not set fChanged.
    if (name.isEmpty() || name == segment->Name())
      return;
    segment->SetName(name);
    SetSegmentNodeText(node);
    fChanged = true;
    return;
  }
  if (Kind(node) == lnStatic) {
    auto* layer = static_cast<TStaticLayer*>(Object(node));
    QString name = layer->Name();
    {
      TRenameForm form(this);
      form.Execute(name, nullptr);
    }
    if (name.isEmpty() || name == layer->Name())
      return;
    layer->SetName(name);
    node->setText(0, name);
    fChanged = true;
  }
}

// Swaps the current node with a neighbour, step being -1 or 1, in both the model list and the
// tree. It checks no bounds: callers must have found the matching action enabled.
void TLayersForm::MoveNode(int step)
{
  QTreeWidgetItem* node = fTree->currentItem();
  if (!node || !node->parent())
    return;
  QTreeWidgetItem* parent = node->parent();
  const int i = parent->indexOfChild(node);
  const int j = i + step;
  switch (Kind(node)) {
  case lnSegment: fProject->Alignment().Account().Segment().Exchange(i, j); break;
  case lnStatic:
    fProject->StaticLayerList().Exchange(i, j);
    // The project's list sets the order, so its z-order is renewed first and the view's shorter
    // list is then sorted by it.
    fProject->StaticLayerList().ReZOrder();
    fMapView->StaticLayer()->SortByZOrder();
    break;
  case lnRoad:
    fProject->RoadsLayerList()->Exchange(i, j);
    fProject->RoadsLayerList()->ReZOrder();
    fMapView->RoadsLayer()->SortByZOrder();
    break;
  default: return;
  }
  {
    // Taking the node out would make another one current and refill the pages; with the signals
    // blocked, the pages stay as they are while the node is put back and selected again.
    const QSignalBlocker blocker(fTree);
    parent->takeChild(i);
    // Removing at i and inserting at j matches the exchange in the list. For A, B, C, D with i = 1
    // and j = 2, taking B out gives A, C, D and inserting at 2 gives A, C, B, D.
    parent->insertChild(j, node);
    fTree->setCurrentItem(node);
  }
  for (int k = 0; k < parent->childCount(); ++k)
    SetNodeColor(parent->child(k));
  fChanged = true;
  // Needed here because the blocked signal would otherwise have done it, and the new position
  // changes which moves are allowed.
  UpdateActions();
}

void TLayersForm::actUpExecute()
{
  if (fActions[lcUp]->isEnabled())
    MoveNode(-1);
}

void TLayersForm::actDownExecute()
{
  if (fActions[lcDown]->isEnabled())
    MoveNode(1);
}

// Refills the pages of all three levels after a segment was deleted, since their label lines can
// refer to segments.
void TLayersForm::ReloadLevelLabels()
{
  FillTerritories();
  FillDistricts();
  FillRegions();
}

// Applies the town font and world resolution, which wait for OK, unlike the tree's changes, which
// took effect at once.
void TLayersForm::btnOKClick()
{
  hide();
  // A failure is shown; the dialog closes all the same.
  RunGuarded([this] {
    // If the first step fails, the second is skipped, as both share one guarded call.
    ApplyTownFont();
    SetWorldResolution();
  });
  close();
}
