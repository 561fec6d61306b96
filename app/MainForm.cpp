/*
 * Builds and runs the main window around one project: ribbon, view tabs, map, tables, charts and
 * status bar. FormCreate makes the controls, then the shared services, then a project, which
 * AdoptProject wires to the window and the command centre. A tab switch picks the current view,
 * its page and its ribbon tabs. Painting renders the current map on demand and leaves the panning
 * pictures to an idle timer; FreezeMap and ThawMap swap painting for a stored picture. View tabs
 * and view list must keep the same order, since a tab's index serves as the view's index.
 */
#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QSplitter>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ChartGridLook.h"
#include "app/MapInteraction.h"
#include "app/MapPaintBox.h"
#include "app/SplashForm.h"
#include "widgets/ColorScheme.h"
#include "widgets/CommandRegistry.h"
#include "widgets/Icons.h"
#include "widgets/MainStatusBar.h"
#include "widgets/PageSelector.h"
#include "widgets/RibbonBar.h"
#include "views/ui/TableGridWidget.h"
#include "views/ui/ChartWidget.h"
#include "widgets/ViewTabBar.h"
#include "widgets/WidgetPlacement.h"
#include "commands/CommandCenter.h"
#include "commands/UndoAction.h"
#include "commands/UndoTask.h"
#include "geometry/Projection.h"
#include "dialogs/FileVersionWarningForm.h"
#include "dialogs/NewForm.h"
#include "dialogs/WelcomeForm.h"
#include "map/layers/RepLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/MapSelection.h"
#include "map/view/MouseData.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/view/ThematicMapView.h"
#include "optimizer/ui/TouchOptimize.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/ColorPalette.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "project/MRU.h"
#include "project/PortableFormat.h"
#include "project/Repository.h"
#include "project/Project.h"
#include "project/TerivaneFileInfo.h"
#include "support/Colors.h"
#include "support/DetailedError.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/StoredView.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"
#include "views/ViewList.h"

namespace {

// The small buttons of the ribbon's groups, in their order: id, caption,
// icon, ribbon tab, group. A command whose work is not built yet is
// registered unavailable, so that captions, shortcuts and the relabelling
// find it.
struct TPlannedCommand {
  const char* fId;
  const char* fCaption;
  const char* fIcon;
  const char* fTab;
  const char* fGroup;
};

// The double ampersand shows as one, because a single one marks a shortcut letter in Qt captions.
// CreateRibbon adds a group when a row is the first to name it, so a new group name here is enough
// to create the group, while the tab must exist already.
constexpr TPlannedCommand kPlannedCommands[] = {
    {"actLassoSelect", "Lasso Zip Codes", "lasso", "rtHome", "Tools"},
    {"actCircleSelect", "Circle Zip Codes", "circle", "rtHome", "Tools"},
    {"actTerritorySelect", "Lasso Territories", "polygon", "rtHome", "Tools"},
    {"actTerritoryCircleSelect", "Circle Territories", "circle-dashed", "rtHome", "Tools"},
    {"actTouchAlign", "Touch Align", "brush", "rtHome", "Tools"},
    {"actRecolor", "Recolor", "bucket-droplet", "rtHome", "Tools"},
    {"actPan", "Pan", "hand-move", "rtHome", "Tools"},
    {"actDistance", "Distance", "ruler-measure", "rtHome", "Tools"},
    {"actZoomIn", "Zoom In", "zoom-in", "rtHome", "Tools"},
    {"actZoomOut", "Zoom Out", "zoom-out", "rtHome", "Tools"},
    {"actTouchOptimize", "Touch Optimize", "wand", "rtHome", "Tools"},
    {"actZipAccounts", "Zip Codes && Accounts", "stack-2", "rtHome", "Scope"},
    {"actOnlyZips", "Only Zip Codes", "map-2", "rtHome", "Scope"},
    {"actOnlyAccounts", "Only Accounts", "building-store", "rtHome", "Scope"},
    {"actUndo", "Undo", "arrow-back-up", "rtHome", "Misc"},
    {"actRedo", "Redo", "arrow-forward-up", "rtHome", "Misc"},
    {"actSimpleSearch", "Find Zip Code", "search", "rtHome", "Misc"},
    {"actPaste", "Paste From Clipboard", "clipboard", "rtHome", "Misc"},
    {"actTaskList", "Task List", "checklist", "rtHome", "Misc"},
    {"actShortcuts", "Terivane Shortcuts", "help", "rtHome", "Misc"},
    {"actNeighboringZipcodes", "Edit Zip Code Links", "arrows-join", "rtTools", "Geography"},
    {"actCopyMapToClipboard", "Copy Map", "copy", "rtTools", "Export"},
    {"actSaveMap", "Save Map", "photo", "rtTools", "Export"},
    {"actExportViewAsPDF", "High Resolution Export", "file-type-pdf", "rtTools", "Export"},
    {"actExportTerritoryTable", "Export Table", "file-export", "rtTerritoryTable", "Actions"},
    {"actSaveTerritoryTables", "Save To Excel", "file-spreadsheet", "rtTerritoryTable", "Actions"},
    {"actCopyTerritoryTable", "Copy Table", "copy", "rtTerritoryTable", "Actions"},
    {"actDeleteTableTerritory", "Delete Territory", "trash", "rtTerritoryTable", "Actions"},
    {"actExportDistrictTable", "Export Table", "file-export", "rtDistrictTable", "Actions"},
    {"actSaveDistrictTable", "Save To Excel", "file-spreadsheet", "rtDistrictTable", "Actions"},
    {"actCopyDistrictTable", "Copy Table", "copy", "rtDistrictTable", "Actions"},
    {"actDeleteDistricts", "Delete Districts", "trash", "rtDistrictTable", "Actions"},
    {"actExportRegionTable", "Export Table", "file-export", "rtRegionTable", "Actions"},
    {"actSaveRegionTable", "Save To Excel", "file-spreadsheet", "rtRegionTable", "Actions"},
    {"actCopyRegionTable", "Copy Table", "copy", "rtRegionTable", "Actions"},
    {"actDeleteCheckedRegions", "Delete Regions", "trash", "rtRegionTable", "Actions"},
    {"actLockOverrides", "Lock Overrides", "lock", "rtTouchAlign", "Options"},
    {"actKeepPointZipsWithHost", "Keep Points with Host", "map-pin", "rtTouchAlign", "Options"},
};

// The add-view commands: id, caption, sub-menu, kind, card description, card title.
struct TAddViewCommand {
  const char* fId;
  const char* fCaption;
  const char* fMenu;
  TViewKind fKind;
  const char* fDescription;
  const char* fTitle;
};

// The sub-menu name must equal an entry of kNewViewPages exactly: CreateRibbon finds the menu by
// it, and CreateNewViewPage searches the pages until the name matches.
constexpr TAddViewCommand kAddViewCommands[] = {
    {"actAddDistrictMap", "District Map", "Maps", vkDistrictMap, "Map showing districts", "District"},
    {"actAddRegionMap", "Region Map", "Maps", vkRegionMap, "Map Showing Regions", "Region"},
    {"actAddHiLoMap", "Over && Under Map", "Thematics", vkOverUnderMap,
     "Thematic map showing the territories which are under or over a metric", ""},
    {"actAddZipThematic", "Thematic Zip Code Map", "Thematics", vkThematicZipMap, "Thematic zip code map", ""},
    {"actAddTerritoryTheratic", "Thematic Territory Map", "Thematics", vkThematicTerritoryMap,
     "Thematic territory map", ""},
    {"actAddBivariateMap", "Bivariate Territory Map", "Thematics", vkBivariateMap,
     "Bivariate territory map, where the territory color is based on two variables", ""},
    {"actAddTerritoryTable", "Territory Table", "Tables", vkTerritoryTable,
     "Table showing the territories and their attributes", "Territory"},
    {"actAddDistrictTable", "District Table", "Tables", vkDistrictTable,
     "Table showing the territories and their attributes", "District"},
    {"actAddRegionTable", "Region Table", "Tables", vkRegionTable,
     "Table showing the territories and their attributes", "Region"},
    {"actAddTerritoryChart", "Territory Chart", "Charts", vkTerritoryChart,
     "Simple chart showing the different variables by territory", ""},
    {"actAddCenterAnalysisChart", "Center Analysis Chart", "Charts", vkCenterChart, "Analysis of territory centers",
     ""},
};

// These name both the sub-menus of Add View and the pages of the new-view page; the position here
// is the page index.
const char* const kNewViewPages[] = {"Maps", "Thematics", "Tables", "Charts"};

// Kinds this version can create.
bool CanCreateKind(TViewKind kind)
{
  // A kind added here also needs a branch in AddMapOfLevel, which otherwise returns without adding
  // a view. Kinds that give false get a disabled menu entry and a disabled card.
  switch (kind) {
  case vkDistrictMap:
  case vkRegionMap:
  case vkOverUnderMap:
  case vkThematicZipMap:
  case vkThematicTerritoryMap:
  case vkBivariateMap:
  case vkTerritoryTable:
  case vkDistrictTable:
  case vkRegionTable:
  case vkTerritoryChart:
  case vkCenterChart:
    return true;
  default:
    return false;
  }
}

// What a tab refers to.
QVariant ViewReference(const TCustomView* view)
{
  // The address serves as an identity only: TabOfView and ChromeTabsTabDragEnd compare it and do
  // not dereference it. The "New View" tab carries an empty QVariant, which reads back as null.
  return QVariant::fromValue(quintptr(view));
}

const TCustomView* ReferencedView(const QVariant& data)
{
  return reinterpret_cast<const TCustomView*>(data.value<quintptr>());
}

QString Lower(const QString& text)
{
  return text.toLower();
}

}  // namespace

TMainForm::TMainForm(const QStringList& parameters, QWidget* parent) : QMainWindow(parent), fParameters(parameters)
{
  FormCreate();
}

TMainForm::~TMainForm()
{
  FormDestroy();
}

// ---------------------------------------------------------------------------
// Creation

void TMainForm::FormCreate()
{
  setObjectName(QStringLiteral("MainForm"));
  SyncCaption(true);
  setAcceptDrops(true);
  // A single-shot timer with interval 0 fires once the waiting events are handled, so the panning
  // pictures are rendered between user actions. ArmIdle starts it again after a paint or a thaw.
  fIdleTimer.setSingleShot(true);
  fIdleTimer.setInterval(0);
  connect(&fIdleTimer, &QTimer::timeout, this, &TMainForm::ApplicationEventsIdle);
  fTimer.setInterval(1000);
  connect(&fTimer, &QTimer::timeout, this, &TMainForm::TimerTimer);

  fMouseData = std::make_unique<TMouseData>();
  fCommands = new TCommandRegistry(this);
  // The controls come before FreezeMap, which replaces handlers on fPaintBox. The snapshot taken
  // there is null, because no project and so no map view exists yet.
  CreateControls();
  FreezeMap();  // nothing paints the map while the first project is built

  fPreferences = std::make_unique<TPreferences>();
  setPalette(RibbonColorSchemePalette(fPreferences->ColorScheme(), fPreferences->ColorAccent()));

  CreateRibbon();
  fRibbon->ActivateTab(fRibbon->Tab(QStringLiteral("rtHome")));
  fRibbon->SetRememberedTab(fRibbon->Tab(QStringLiteral("rtHome")));
  fRibbon->HideAllContexts();
  // Set first, so that a restored placement overrides it.
  resize(1280, 800);
  RestoreWidgetPlacement(*this, QStringLiteral("Terivane"), true, GetFormSizeFileName(QStringLiteral("Terivane")));
  fStatus->SetPanelText(0, QString());
  fStatus->SetPanelText(1, QString());
  fStatus->SetCountText(QString());
  SetStatusLabelFontColor();

  fBaseGeographyList = std::make_unique<TBaseGeographyList>(false);
  if (HasSwitch(fParameters, QStringLiteral("/SHP")))
    actCreateExecute();
  fCommandCenter = std::make_unique<TCommandCenter>(nullptr, fPreferences.get(),
                                                    [this](TCommandCenter*) { UpdateGeographyCount(); });
  fCommandCenter->SetOnProjectDirty([this](TCommandCenter*) { SetProjectDirty(true); });
  fCommandCenter->SetOnSetViewState([this](TCommandCenter*, TViewState state) {
    if (TViewList* views = ViewList())
      views->SetViewState(state);
  });
  // The cast gives null both for a view without the command interface and when there is no current
  // view.
  fCommandCenter->SetOnGetCurrentView([this](TCommandCenter*) -> ICommandView* {
    return dynamic_cast<ICommandView*>(CurrentView());
  });
  fTouchOptimize = std::make_unique<TTouchOptimize>(*fCommandCenter, [this]() -> QWidget* { return this; });
  fMRU = std::make_unique<TMRU>(QStringLiteral("Terivane"), 20);
  CreateMapInteraction();

  // The first file of the command line.
  const QString p = fParameters.value(0);
  const QFileInfo info(p);
  bool loaded = false;
  // An existing file is loaded. Otherwise an argument is reported as missing only when it is
  // longer than 10 characters and not one of the two switches: "abc.ptv" has 7 characters and is
  // passed over without a message. Either way start-up goes on with a default project.
  if (!p.isEmpty() && info.isFile()) {
    loaded = LoadCommandLineFile(info.absoluteFilePath());
  } else if (!p.trimmed().isEmpty() && p.size() > 10 && !HasSwitch({p}, QStringLiteral("/S")) &&
             !HasSwitch({p}, QStringLiteral("/SHP"))) {
    Prompts().Message(TPromptKind::pkWarning, QStringLiteral("Terivane"),
                      QStringLiteral("File doesn't exist: \"") + p + QLatin1Char('"'));
  }

  // A loaded file has adopted its project already. After this step a project exists in both cases,
  // which the MapZoom calls below rely on, as they do not test for null.
  if (!loaded)
    NewDefaultProject();
  // The size is kept at 1 or more for a box that has no extent yet, and it is set before
  // ZoomToDefault, which fits the map to it. FormShow fits again when the window is shown.
  MapZoom()->SetWidth(qMax(1, fPaintBox->width()));
  MapZoom()->SetHeight(qMax(1, fPaintBox->height()));
  MapZoom()->ZoomToDefault(0);
  RelabelCaptions();
  FillPaletteGallery();
  FillThematicGallery();
  // The map is still frozen here, so the tab switch this causes can paint only the snapshot.
  RebuildViewTabs();
  UpdateGeographyCount();
  fMRU->SetOnAddRecentFiles([this](TMRU*, const std::vector<TMRUEntry>& entries) { FillRecentFiles(entries); });
  // Pairs with the FreezeMap near the top; it attaches the real paint and mouse handlers for the
  // first time.
  ThawMap();
  SetDefaultMode();
  // A successful load has closed the splash itself. Without one the timer closes it, unless
  // FormShow stops the timer first.
  if (!loaded)
    fTimer.start();
}

namespace {

// The splash's progress callback while it shows; none otherwise.
TOnTaskProgress SplashProgress()
{
  TSplashForm* splash = SplashForm();
  if (!splash || !splash->isVisible())
    return {};
  // The splash is captured as a plain pointer, so the callback must not be kept beyond the load it
  // is passed to.
  return [splash](const void* sender, const QString& caption, double fraction) {
    splash->UpDateProgress(sender, caption, fraction);
  };
}

}  // namespace

// Opens the file named on the command line and tells whether its project was adopted. The
// extension picks the reader and is compared in lower case, so "Plan.PTV" counts as "ptv". The new
// project is built in a local variable and moved into fProject only after the load succeeded; on
// false fProject is unchanged and FormCreate makes a default project.
bool TMainForm::LoadCommandLineFile(const QString& fileName)
{
  const QString extension = QFileInfo(fileName).suffix().toLower();
  if (extension != QLatin1String("terivane") && extension != QLatin1String("ptv") &&
      extension != QLatin1String("tvb")) {
    // Other files are not opened at start-up; those File > Open takes are
    // named, so that the user is not left wondering where the file went.
    if (extension == QLatin1String("json") || IsSpreadsheetExtension(extension)) {
      // The splash steps aside so that it cannot cover the message, and returns because start-up
      // goes on. The failure paths further down close it for good.
      HideSplashForm();
      Prompts().Message(TPromptKind::pkInformation, QStringLiteral("Terivane"),
                        QStringLiteral(u"This file is not opened from the command line; open it from File \u203A Open.\n\n") +
                            fileName);
      ShowSplashForm();
    }
    return false;
  }
  // The splash shows the progress of the load, so the timer must not close it meanwhile; each path
  // below closes it itself.
  fTimer.stop();
  const bool legacy = extension == QLatin1String("tvb"), portable = extension == QLatin1String("ptv");
  bool mayLoad = true;
  try {
    // Only two formats are tested up front: a .tvb file by the geography list and a .ptv file by
    // TPortableFormat. For a .terivane file !portable is already true, so CanLoadFile is not
    // called.
    mayLoad = legacy ? fBaseGeographyList->CanReadFile(fileName)
                     : !portable || TPortableFormat::CanLoadFile(fileName);
  } catch (const std::exception& e) {
    // A workbook that cannot be opened is reported; start-up goes on.
    CloseSplashForm();
    Prompts().MessageDetail(TPromptKind::pkError, QStringLiteral("Cannot Open File"),
                            QString::fromUtf8(e.what()) + QLatin1Char(' ') + fileName, ErrorDetail(e));
    return false;
  }
  // A plain false ends the attempt without a message from here; only an exception is reported
  // above.
  if (!mayLoad) {
    CloseSplashForm();
    return false;
  }
  std::unique_ptr<TProject> project;
  try {
    if (legacy) {
      std::int32_t created = 0, installed = -1;
      TBaseGeography* geography = fBaseGeographyList->FileBaseGeography(fileName, created, installed);
      if (!geography)
        throw std::runtime_error("its geography is not installed");
      // A version difference only warns: the result of Execute is not used, and the file is loaded
      // either way.
      if (created != installed) {
        HideSplashForm();
        TFileVersionWarningForm warning(this);
        warning.Execute(TBaseGeographyList::FileDescription(fileName), created, installed);
        ShowSplashForm();
      }
      project = std::make_unique<TProject>(fPreferences.get());
      project->LoadFromFile(fileName, *geography, SplashProgress());
      // Cleared so that closing the window straight after opening the file does not ask about
      // unsaved changes.
      project->SetDirty(false);
    } else if (portable) {
      project = TPortableFormat().LoadFromFile(fileName, fPreferences.get(), SplashProgress());
      project->SetDirty(false);
    } else {
      project = TProject::OpenFile(fileName, *fBaseGeographyList, fPreferences.get(), SplashProgress());
    }
  } catch (const std::exception& e) {
    CloseSplashForm();
    // A project whose geography is not installed gets the notice that names
    // it, as File > Open gives; the header is read again only on this path.
    if (!legacy && !portable) {
      // Reading the header may fail as well. That second error is swallowed, because the first one
      // in e explains the failure better and is shown below.
      try {
        const TTerivaneFileInfo info(fileName, *fBaseGeographyList);
        if (info.IsTerivaneFile() && info.MissingGeography()) {
          ShowInvalidGeography(fileName, info.Country(), info.Geography(), info.CreatedVersion());
          return false;
        }
      } catch (const std::exception&) {
        // The load's own error is told below.
      }
    }
    // A text that already starts with the standard words is shown as it is, so that the file is
    // not named twice. Another text such as "bad header" becomes the file name, a colon and "bad
    // header".
    const QString text = QString::fromUtf8(e.what());
    Prompts().MessageDetail(TPromptKind::pkError, QStringLiteral("Cannot Load File"),
                            text.startsWith(QLatin1String("Cannot Load File ")) ? text
                                                                                  : fileName + QStringLiteral(": ") + text,
                            ErrorDetail(e));
    return false;
  }
  CloseSplashForm();
  // fProject must be set before AdoptProject, which wires whatever fProject holds. The table views
  // and the notes below need that wired project, so they come last.
  fProject = std::move(project);
  fMRU->AddRecent(fileName);
  AdoptProject();
  SetDocumentName(fileName);
  if (portable)
    AddWorkbookTableViews();
  // Zip codes the open left out or moved to another territory are told once.
  if (const QString notes = Alignment()->Territory().ReadNotesText(Words().fShapeNamePlural); !notes.isEmpty())
    Prompts().Message(TPromptKind::pkInformation, QCoreApplication::applicationName(), notes);
  return true;
}

void TMainForm::NewDefaultProject()
{
  fProject = MakeDefaultProject(SplashProgress());
  AdoptProject();
}

// The views get their grid, charts and callbacks first, then the command centre is pointed at the
// new alignment and zoom. Every replacement of fProject needs both halves; without the second,
// commands would go on working on the former project.
void TMainForm::AdoptProject()
{
  SetProjectGUI(*fProject);
  PointCommandCenter();
}

// Lends the window's widgets, preferences and command centre to the project's views. They are
// passed as plain pointers, so the project must be gone before these objects are; FormDestroy
// keeps that order.
void TMainForm::SetProjectGUI(TProject& project)
{
  TViewList& views = project.ViewList();
  views.SetChartFontSize(fPreferences->GridFontSize());
  views.SetChartFontName(fPreferences->ChartFont());
  views.SetPreferences(fPreferences.get());
  views.SetCommandCenter(fCommandCenter.get());
  views.SetTableGrid(fTableGrid->Model());
  fPreferences->SetChartPreferences(fChart->Chart());
  fPreferences->SetChartPreferences(fSimpleChart->Chart());
  views.SetChart(&fChart->Chart());
  views.SetChartGrid(fChartGrid->Model());
  views.SetSimpleChart(&fSimpleChart->Chart());
  views.SetTableIcon(fTableIcon.get());
  views.SetTablePopup(fTablePopup.get());
  views.SetOnMapShow([this](TCustomView* sender) { ShowMapForTable(sender); });
  views.SetOnStopMouseZoom([this](TCustomView*) { StopMouseZoom(); });
  views.SetOnStartMouseZoom([this](TCustomView*) { StartMouseZoom(); });
  views.SetOnUpdateGeographyCount([this](TCustomView*) { UpdateGeographyCount(); });
  // Every zoom, from any window or command, shows in the status bar.
  project.MapZoom().SetOnChange([this](TMapZoom& zoom) {
    // The handler stays on the zoom of a project that is not yet or no longer the current one, and
    // such a zoom must not change the status bar.
    if (&zoom == MapZoom())
      UpdateZoomLevel();
  });
  views.SetOnClickSimpleChartSeries(
      [this](TChart& chart, int seriesIndex, int pointIndex) { SimpleChartClickSeries(chart, seriesIndex, pointIndex); });
}

// Does the work of AdoptProject for the project passed in, without reading fProject, so it can
// also run for a project that is not stored there yet.
void TMainForm::OnProjectHookGUI(void* sender, TProject& project)
{
  (void)sender;
  SetProjectGUI(project);
  fCommandCenter->SetAlignment(&project.Alignment());
  fCommandCenter->SetMapZoom(&project.MapZoom());
}

// Without a project both getters return null, which detaches the command centre.
void TMainForm::PointCommandCenter()
{
  fCommandCenter->SetAlignment(Alignment());
  fCommandCenter->SetMapZoom(MapZoom());
}

void TMainForm::CreateControls()
{
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  fRibbon = new TRibbonBar(central);
  fRibbon->setObjectName(QStringLiteral("dxRibbon"));
  layout->addWidget(fRibbon);

  fTabs = new TViewTabBar(central);
  fTabs->setObjectName(QStringLiteral("ChromeTabs"));
  fTabs->fOnActiveTabChanging = [this](int oldIndex, int newIndex) { ChromeTabsActiveTabChanging(oldIndex, newIndex); };
  fTabs->fOnActiveTabChanged = [this] { ChromeTabsActiveTabChanged(); };
  fTabs->fOnAddClick = [this](bool& handled) { ChromeTabsButtonAddClick(handled); };
  fTabs->fOnCloseTabClick = [this](int index, bool& close) { ChromeTabsButtonCloseTabClick(index, close); };
  fTabs->fOnTabDragStart = [this](int index, bool& allow) { ChromeTabsTabDragStart(index, allow); };
  fTabs->fOnTabDragEnd = [this] { ChromeTabsTabDragEnd(); };
  layout->addWidget(fTabs);

  // The pages must be added in the order of TViewPage: ShowPage and CurrentPage cast between that
  // type and the stack index, so a page inserted in the middle shifts all later ones.
  fViewControl = new QStackedWidget(central);
  fViewControl->setObjectName(QStringLiteral("ViewControl"));
  fPaintBox = new TMapPaintBox(fViewControl);
  fViewControl->addWidget(fPaintBox);  // vpMap
  fTableGrid = new TTableGridWidget(fViewControl);
  fTableGrid->setObjectName(QStringLiteral("TableGrid"));
  fViewControl->addWidget(fTableGrid);  // vpTable
  fTableIcon = std::make_unique<TTableIcon>();
  fTablePopup = std::make_unique<TTablePopupMenu>(fTableGrid);
  // The value chart beside its statistics grid, and the centre chart.
  auto* chartPage = new QSplitter(Qt::Horizontal, fViewControl);
  chartPage->setObjectName(QStringLiteral("tsChart"));
  fChart = new TChartWidget(chartPage);
  fChart->setObjectName(QStringLiteral("Chart"));
  fChartGrid = new TTableGridWidget(chartPage);
  fChartGrid->setObjectName(QStringLiteral("ChartGrid"));
  chartPage->addWidget(fChart);
  chartPage->addWidget(fChartGrid);
  // Extra width is shared 4 to 1: of 500 added pixels the chart takes about 400 and the grid about
  // 100.
  chartPage->setStretchFactor(0, 4);
  chartPage->setStretchFactor(1, 1);
  fViewControl->addWidget(chartPage);  // vpChart
  fSimpleChart = new TChartWidget(fViewControl);
  fSimpleChart->setObjectName(QStringLiteral("tsSimpleChart"));
  fViewControl->addWidget(fSimpleChart);  // vpSimpleChart
  fNewView = new TPageSelector(fViewControl);
  fNewView->setObjectName(QStringLiteral("ppNewView"));
  fViewControl->addWidget(fNewView);  // vpNewView
  fStoredLabel = new QLabel(fViewControl);
  fStoredLabel->setObjectName(QStringLiteral("tsStoredView"));
  fStoredLabel->setAlignment(Qt::AlignCenter);
  fStoredLabel->setWordWrap(true);
  fViewControl->addWidget(fStoredLabel);  // vpStoredView
  layout->addWidget(fViewControl, 1);
  setCentralWidget(central);

  fStatus = new TMainStatusBar(this);
  setStatusBar(fStatus);
  // DetachMapHandlers leaves this handler in place, so the two texts are cleared on leaving the
  // map even while it is frozen.
  fPaintBox->fOnMouseLeave = [this] {
    fStatus->SetPanelText(0, QString());
    fStatus->SetPanelText(1, QString());
  };
}

// Builds the tabs first, then registers the commands and places their actions. Tabs, groups and
// actions are looked up by id, so each must exist before the first step that asks for it: the Help
// group, for example, takes "actShortcuts", which the loop over kPlannedCommands registers.
void TMainForm::CreateRibbon()
{
  TApplicationMenu* menu = fRibbon->ApplicationMenu();
  CreateDocumentCommands(menu);
  menu->SetRecentCaption(QStringLiteral("Recent Files"));
  menu->fOnRecentClick = [this](int index, const QString& fileName) { RecentClick(index, fileName); };

  TRibbonPage* home = fRibbon->AddTab(QStringLiteral("rtHome"), QStringLiteral("Home"));
  fRibbon->AddTab(QStringLiteral("rtLayers"), QStringLiteral("Layers"));
  fRibbon->AddTab(QStringLiteral("rtTools"), QStringLiteral("Tools"));
  fRibbon->AddTab(QStringLiteral("rtInfo"), QStringLiteral("Info"));
  // Ten colours, one per context index. A larger kRibbonContextCount would leave the added
  // contexts with a default, invalid QColor; a smaller one does not compile.
  static const QColor kContextColors[kRibbonContextCount] = {
      QColor(70, 140, 70),  QColor(200, 120, 40), QColor(60, 110, 190), QColor(150, 80, 160), QColor(190, 70, 70),
      QColor(40, 150, 150), QColor(150, 80, 160), QColor(150, 80, 160), QColor(120, 100, 60), QColor(60, 110, 190)};
  for (int i = 0; i < kRibbonContextCount; ++i) {
    const TRibbonContextInfo& info = RibbonContextInfo(i);
    // RelabelCaptions and UpdateRibbonContexts find the contexts again by these ids, "context0"
    // and up, so the number must stay tied to the index.
    TRibbonContext* context = fRibbon->AddContext(QStringLiteral("context%1").arg(i), info.fCaption, kContextColors[i]);
    fRibbon->AddTab(info.fTab, info.fTabCaption, context);
  }
  for (const char* tab : {"rtTouchAlign", "rtSimpleChart", "rtTerritoryTable"})
    fRibbon->SetRemembered(fRibbon->Tab(QString::fromLatin1(tab)), false);
  fRibbon->fOnTabChanging = [this](TRibbonPage*) {
    fCommands->UpdateAll();
    // The timings of the Info tab give way to the document's caption.
    fDebugCaption.clear();
    SyncCaption(true);
  };

  // Add View with its four sub-menus.
  TCommand addView;
  addView.fId = QStringLiteral("actAddView");
  addView.fCaption = QStringLiteral("Add View");
  addView.fIcon = QStringLiteral("file-plus");
  addView.fLacking = Needs(ndNotBusy);
  // The entries of the drop-down menu do the work; this command supplies the button's caption,
  // icon and availability.
  addView.fExecute = [] {};
  QAction* addViewAction = fCommands->Register(addView);
  fAddViewMenu = new QMenu(this);
  QHash<QString, QMenu*> subMenus;
  for (const char* page : kNewViewPages)
    subMenus.insert(QString::fromLatin1(page), fAddViewMenu->addMenu(QString::fromLatin1(page)));
  for (const TAddViewCommand& c : kAddViewCommands) {
    QAction* action = nullptr;
    if (CanCreateKind(c.fKind)) {
      TCommand command;
      command.fId = QString::fromLatin1(c.fId);
      command.fCaption = QString::fromLatin1(c.fCaption);
      command.fIcon = QStringLiteral("map");
      // A copy for the lambda, which runs long after the loop has ended.
      const TViewKind kind = c.fKind;
      command.fLacking = Needs(ndNotBusy | ndProject);
      command.fExecute = [this, kind] {
        AddMapOfLevel(kind);
        // AddView does not call ChromeTabsActiveTabChanged itself, so the repaint of a new map is
        // asked for here.
        if (IsMapKind(kind))
          MapPaintBoxPaint();
      };
      action = fCommands->Register(command);
    } else {
      action = fCommands->RegisterUnavailable(QString::fromLatin1(c.fId), QString::fromLatin1(c.fCaption),
                                              QStringLiteral("map"));
    }
    subMenus.value(QString::fromLatin1(c.fMenu))->addAction(action);
  }
  home->AddGroup(QStringLiteral("Views"))->AddDropDownButton(addViewAction, fAddViewMenu, true);

  // The default zoom: a window shortcut.
  TCommand zoom;
  zoom.fId = QStringLiteral("actZoomDefault");
  zoom.fCaption = QStringLiteral("Zoom");
  zoom.fIcon = QStringLiteral("focus-centered");
  zoom.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_0);
  // The added test returns the reason why the command is unavailable; an empty text means that
  // nothing stands in its way. Here the command is also withheld while the map already is at its
  // default view.
  zoom.fLacking = Needs(ndNotBusy | ndMapView, [this] {
    return MapZoom()->IsDefault() ? QStringLiteral("The map shows its default view already") : QString();
  });
  zoom.fExecute = [this] { ZoomDefault(); };
  QAction* zoomAction = fCommands->Register(zoom);

  for (const TPlannedCommand& c : kPlannedCommands) {
    // Each id is offered to the map commands, then to the export commands. A null result means not
    // taken, and an id that neither takes is registered as unavailable, so every row ends with an
    // action for its button.
    QAction* action =
        RegisterMapCommand(QString::fromLatin1(c.fId), QString::fromLatin1(c.fCaption), QString::fromLatin1(c.fIcon));
    if (!action)
      action = RegisterExportCommand(QString::fromLatin1(c.fId), QString::fromLatin1(c.fCaption),
                                     QString::fromLatin1(c.fIcon));
    if (!action)
      action = fCommands->RegisterUnavailable(QString::fromLatin1(c.fId), QString::fromLatin1(c.fCaption),
                                              QString::fromLatin1(c.fIcon));
    TRibbonPage* page = fRibbon->Tab(QString::fromLatin1(c.fTab));
    TRibbonGroup* group = page->Group(QString::fromLatin1(c.fGroup));
    if (!group)
      group = page->AddGroup(QString::fromLatin1(c.fGroup));
    group->AddSmallButton(action);
  }
  home->Group(QStringLiteral("Misc"))->AddLargeButton(zoomAction);
  TRibbonGroup* help = fRibbon->Tab(QStringLiteral("rtInfo"))->AddGroup(QStringLiteral("Help"));
  help->AddSmallButton(fCommands->Action(QStringLiteral("actShortcuts")));
  help->AddSmallButton(fCommands->Action(QStringLiteral("actVideos")));
  RegisterOptimizerCommands();
  RegisterAssignmentCommands();
  RegisterLayerCommands();

  TCommand gallery;
  gallery.fId = QStringLiteral("actGallery");
  gallery.fCaption = QStringLiteral("Map Color Scheme");
  gallery.fLacking = Needs(ndNotBusy | ndLevelMap);
  // Choices reach PaletteGroupItemClick through the gallery's own callback; the command only
  // carries the caption and the availability test.
  gallery.fExecute = [] {};
  fCommands->Register(gallery);
  TRibbonGroup* colors = fRibbon->Tab(QStringLiteral("rtTerritoryMap"))->AddGroup(QStringLiteral("Map Color Scheme"));
  // Five columns of 87 x 45 items, the size in which FillPaletteGallery draws its glyphs.
  fPaletteGallery = colors->AddGallery(5, QSize(87, 45));
  fPaletteGallery->setObjectName(QStringLiteral("PaletteGallery"));
  fPaletteGallery->fOnItemClick = [this](int tag) { PaletteGroupItemClick(tag); };
  // The "Options" group exists by now, because the "rtTouchAlign" rows of kPlannedCommands created
  // it; moving this above that loop would find no group.
  fRadius = fRibbon->Tab(QStringLiteral("rtTouchAlign"))
                ->Group(QStringLiteral("Options"))
                ->AddSpinEdit(QStringLiteral("Radius"), 10, 200, 5, 0, QStringLiteral(" px"));
  fRadius->setObjectName(QStringLiteral("seRadius"));
  fRadius->setEnabled(false);
  fRadius->setToolTip(kNotAvailableTip);

  fStatus->SetZoomActions(
      RegisterMapCommand(QStringLiteral("actZoomOutButton"), QStringLiteral("Zoom Out"), QStringLiteral("zoom-out")),
      RegisterMapCommand(QStringLiteral("actZoomInButton"), QStringLiteral("Zoom In"), QStringLiteral("zoom-in")));
  fCommands->fOnShowTip = [this](const QString& tip) { fStatus->showMessage(tip, 3000); };
  // Saves and edits outside the window's own calls show within a refresh.
  fCommands->fOnUpdated = [this] { SyncCaption(); };
  RegisterEditorCommands();
  RegisterCleanUpCommand();
  RegisterToolDialogCommands();
  RegisterWorkbookCommands();
  RegisterDataToolCommands();
  CreateOverUnderItems();
  CreateBivariateItems();
  CreateThematicItems();
  CreateHotspotItems();
  CreateChartItems();
  CreateCenterChartItems();
  RegisterChartPictureCommands();
  CreateNewViewPage();
}

void TMainForm::CreateNewViewPage()
{
  for (const char* page : kNewViewPages)
    fNewView->AddPage(QString::fromLatin1(page));
  for (const TAddViewCommand& c : kAddViewCommands) {
    // Finds the page whose name equals the command's sub-menu; "Tables" gives page 2.
    int page = 0;
    while (QString::fromLatin1(kNewViewPages[page]) != QString::fromLatin1(c.fMenu))
      ++page;
    auto* card = new TViewCard(QString::fromLatin1(c.fTitle), QString::fromLatin1(c.fDescription),
                               TvPixmap(QStringLiteral("map"), 64, QColor(80, 80, 80)));
    // Derives the card's name from the command's id: "actAddRegionMap" becomes "cardAddRegionMap".
    card->setObjectName(QString::fromLatin1(c.fId).replace(QStringLiteral("act"), QStringLiteral("card")));
    const TViewKind kind = c.fKind;
    if (CanCreateKind(kind)) {
      // The card exists before the first project and the command centre do, since the ribbon is
      // built ahead of both; hence the test inside.
      card->fOnClick = [this, kind] {
        if (fProject && fCommandCenter) {
          AddMapOfLevel(kind);
          if (IsMapKind(kind))
            MapPaintBoxPaint();
        }
      };
    } else {
      card->setEnabled(false);
      card->setToolTip(kNotAvailableTip);
    }
    fNewView->Page(page)->AddChild(card);
    // Kept with its kind so that RelabelCaptions can reword the card later.
    fCards.emplace_back(card, kind);
  }
  fNewView->SetCurrentPage(0);
}

// ---------------------------------------------------------------------------
// Lifecycle

void TMainForm::showEvent(QShowEvent* event)
{
  QMainWindow::showEvent(event);
  // Qt sends a show event again when the window is restored or shown anew, but the start-up work
  // must run only once.
  if (!fShown) {
    fShown = true;
    FormShow();
  }
}

// Ends start-up in one of three ways. An existing file other than a .tvg pack counts as handled,
// even when its load failed, and nothing more is started. A pack, a first run or the welcome
// setting closes the splash and queues StartUpMessage. In the remaining case the timer closes the
// splash after a second.
void TMainForm::FormShow()
{
  const QString p = fParameters.value(0);
  const QFileInfo info(p);
  const bool pack = info.isFile() && info.suffix().toLower() == QLatin1String("tvg");
  const bool handled = !p.isEmpty() && info.isFile() && !pack;
  if (!handled) {
    // The start-up work also runs for a named geography pack.
    if (fPreferences->ShowWelcomeAtStart() || fPreferences->FirstTime() || pack) {
      fTimer.stop();
      CloseSplashForm();
      // Queued because StartUpMessage opens modal windows, which would otherwise hold up this show
      // event before the main window is fully on screen.
      QMetaObject::invokeMethod(this, &TMainForm::StartUpMessage, Qt::QueuedConnection);
    } else {
      fTimer.start(1000);
    }
  }
  FitZoomToPaintBox();
  // The box may get its final size only after this event, so a second fit is queued behind the
  // direct one above.
  QMetaObject::invokeMethod(this, &TMainForm::ZoomDefault, Qt::QueuedConnection);
}

void TMainForm::StartUpMessage()
{
  const QString p = fParameters.value(0);
  const QFileInfo info(p);
  // The pack is dealt with ahead of the dialogs and does not replace them: the first-run or
  // welcome window still follows when its setting asks for it. On a first run only the new-project
  // window opens, even if the welcome setting is on as well.
  if (info.isFile() && info.suffix().toLower() == QLatin1String("tvg"))
    RunPackInstaller(info.absoluteFilePath());
  if (fPreferences->FirstTime()) {
    RunNewForm(nsWelcome);
  } else if (fPreferences->ShowWelcomeAtStart()) {
    // The inner block ends the welcome form before the load starts; only the chosen path outlives
    // it.
    QString fileName;
    {
      TWelcomeForm form(this);
      fileName = form.Execute(*fPreferences);
    }
    // A file is opened as a project and a folder as a repository. An empty answer, or a path that
    // is neither, leaves the default project in place.
    const QFileInfo chosen(fileName);
    if (!fileName.isEmpty() && chosen.isFile())
      LoadFile(fileName);
    else if (!fileName.isEmpty() && chosen.isDir())
      LoadRepository(fileName);
  }
  RelabelCaptions();
  SyncLayerButtons();
}

void TMainForm::TimerTimer()
{
  // The timer repeats by itself, so it is stopped here to act only once.
  fTimer.stop();
  CloseSplashForm();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

// True lets the window close. Nothing is asked without a project, without unsaved changes or when
// the alignment is empty, even if it is marked changed. After the question only closing without
// saving, or a save that succeeded, gives true.
bool TMainForm::FormCloseQuery()
{
  if (!fProject || !fProject->Dirty() || fProject->Alignment().IsEmpty())
    return true;
  TTaskDialogSetup setup;
  setup.fCaption = QStringLiteral("Terivane");
  setup.fTitle = QStringLiteral("Confirm");
  setup.fText = QStringLiteral("You have unsaved changed — what would you like to do?");
  setup.fIcon = TPromptKind::pkConfirmation;
  setup.fButtons = {{kTaskCancel, QStringLiteral("Cancel")},
                    {kTaskFirst, QStringLiteral("Save Current File Then Close")},
                    {kTaskWithout, QStringLiteral("Close Without Saving")}};
  setup.fDefault = kTaskFirst;
  setup.fCancel = kTaskCancel;
  const int answer = Prompts().TaskDialog(setup);
  if (answer == kTaskWithout)
    return true;
  if (answer == kTaskFirst)
    return SaveToRepositoryOrFile();  // a cancelled or failed save keeps the window
  return false;
}

// Takes the window apart in order of dependence. Timers and callbacks stop first, so that nothing
// calls back into half-destroyed state; then the command centre drops its pointers into the
// project, the projects go, and only then the objects they point to. Resetting fPreferences
// earlier would leave the project's views with a dangling pointer.
void TMainForm::FormDestroy()
{
  fIdleTimer.stop();
  fTimer.stop();
  if (fPreferences) {
    SaveWidgetPlacement(*this, QStringLiteral("Terivane"), GetFormSizeFileName(QStringLiteral("Terivane")));
    // A settings file that could not be read is kept until a setting is saved.
    if (!IsDamagedFile(fPreferences->FileName()))
      fPreferences->SetFirstTime(false);
  }
  // Cleared so that a tab change during destruction cannot reach views that are already gone.
  fTabs->fOnActiveTabChanging = nullptr;
  fTabs->fOnActiveTabChanged = nullptr;
  DetachMapHandlers();
  fPaintBox->fOnPaint = nullptr;
  if (fCommandCenter) {
    fCommandCenter->SetAlignment(nullptr);
    fCommandCenter->SetMapZoom(nullptr);
  }
  fRepository.reset();
  FreeRetiredProjects();
  fProject.reset();
  // It was constructed with a reference to the command centre and so must go before it.
  fTouchOptimize.reset();
  fCommandCenter.reset();
  fBaseGeographyList.reset();
  fMRU.reset();
  // The grid's look may outlive the preferences, so its pointer is cleared before they are
  // destroyed.
  if (fChartGridLook)
    fChartGridLook->SetPreferences(nullptr);
  fPreferences.reset();
}

// Puts the alignment's own words into the captions of commands, cards, contexts and tabs. With the
// territory name "Area", for example, "Territory Table" becomes "Area Table". It has to run again
// whenever the project or its vocabulary changes; without a project the built-in captions stay.
void TMainForm::RelabelCaptions()
{
  if (!fProject)
    return;
  const TVocabulary w = Words();
  const auto set = [this](const char* id, const QString& caption) { fCommands->SetCaption(QString::fromLatin1(id), caption); };
  set("actZipAccounts", w.fShapeNamePlural + QStringLiteral(" && ") + w.fAccountPlural);
  set("actOnlyZips", QStringLiteral("Only ") + w.fShapeNamePlural);
  set("actOnlyAccounts", QStringLiteral("Only ") + w.fAccountPlural);
  set("actTerritorySelect", QStringLiteral("Lasso ") + w.fTerritoryNamePlural);
  set("actTerritoryCircleSelect", QStringLiteral("Circle ") + w.fTerritoryNamePlural);
  set("actSimpleSearch", QStringLiteral("Find ") + w.fShapeName);
  set("actShowPointZips", QStringLiteral("Point ") + w.fShapeNamePlural);
  for (const char* id : {"actShowAccounts", "actTerritoryColor", "actShowAccountLabels"})
    set(id, w.fAccountPlural);
  // The personnel words may be empty (a new alignment has no manager words):
  // the design caption stays then, so that no button goes without a caption.
  const auto personnel = [](const QString& word, const char* design) {
    return word.isEmpty() ? QString::fromLatin1(design) : word;
  };
  set("actShowReps", personnel(w.fRepsCalledPlural, "Sales Reps"));
  set("actToggleRepColor", personnel(w.fRepsCalledPlural, "Reps"));
  set("actShowFirstLineManagers", personnel(w.fDMsCalledPlural, "District Managers"));
  set("actShowSecondLineManagers", personnel(w.fRMsCalledPlural, "Region Managers"));
  set("actShowTerritoryCenters", w.fTerritoryNamePlural);
  set("actShowDistrictCenters", w.fDistrictNamePlural);
  set("actShowRegionCenters", w.fRegionNamePlural);
  set("actShowTerritoryBoundaries", w.fTerritoryName);
  set("actShowDistrictBoundaries", w.fDistrictName);
  set("actShowRegionBoundaries", w.fRegionName);
  set("actShowTerritoryLabels", w.fTerritoryNamePlural);
  set("actShowDistrictLabels", w.fDistrictNamePlural);
  set("actShowRegionLabels", w.fRegionNamePlural);
  set("actDeleteTableTerritory", QStringLiteral("Delete ") + w.fTerritoryName);
  set("actDeleteDistricts", QStringLiteral("Delete ") + w.fDistrictName);
  set("actDeleteCheckedRegions", QStringLiteral("Delete ") + w.fRegionNamePlural);
  set("actNeighboringZipcodes", QStringLiteral("Edit ") + w.fShapeName + QStringLiteral(" Links"));
  set("actOptimizer", w.fTerritoryName + QStringLiteral(" Optimizer"));
  set("actAddDistrictMap", w.fDistrictName + QStringLiteral(" Map"));
  set("actAddRegionMap", w.fRegionName + QStringLiteral(" Map"));
  set("actAddZipThematic", QStringLiteral("Thematic ") + w.fShapeName + QStringLiteral(" Map"));
  set("actAddTerritoryTheratic", QStringLiteral("Thematic ") + w.fTerritoryName + QStringLiteral(" Map"));
  set("actAddTerritoryTable", w.fTerritoryName + QStringLiteral(" Table"));
  set("actAddDistrictTable", w.fDistrictName + QStringLiteral(" Table"));
  set("actAddRegionTable", w.fRegionName + QStringLiteral(" Table"));
  set("actAddTerritoryChart", w.fTerritoryName + QStringLiteral(" Chart"));
  set("actAddBivariateMap", QStringLiteral("Bivariate ") + w.fTerritoryName + QStringLiteral(" Map"));

  // The cards of the new-view page.
  for (auto& [card, kind] : fCards) {
    // A kind without a case, such as the bivariate map, keeps the title and description from
    // kAddViewCommands.
    switch (kind) {
    case vkDistrictMap:
      card->SetTitle(w.fDistrictNamePlural);
      card->SetDescription(QStringLiteral("Map showing the ") + Lower(w.fDistrictNamePlural));
      break;
    case vkRegionMap:
      card->SetTitle(w.fRegionNamePlural);
      card->SetDescription(QStringLiteral("Map showing the ") + Lower(w.fRegionNamePlural));
      break;
    case vkOverUnderMap:
      card->SetDescription(QStringLiteral("Thematic map showing the ") + Lower(w.fTerritoryNamePlural) +
                           QStringLiteral(" which are under or over a metric"));
      break;
    case vkThematicZipMap:
      card->SetDescription(QStringLiteral("Thematic ") + w.fShapeName + QStringLiteral(" map"));
      break;
    case vkThematicTerritoryMap:
      card->SetDescription(QStringLiteral("Thematic ") + w.fTerritoryName + QStringLiteral(" map"));
      break;
    case vkTerritoryTable:
      card->SetTitle(w.fTerritoryNamePlural);
      card->SetDescription(QStringLiteral("Table showing the ") + Lower(w.fTerritoryNamePlural) +
                           QStringLiteral(" and their attributes"));
      break;
    case vkDistrictTable:
      card->SetTitle(w.fDistrictNamePlural);
      card->SetDescription(QStringLiteral("Table showing the ") + Lower(w.fDistrictNamePlural) +
                           QStringLiteral(" and their attributes"));
      break;
    case vkRegionTable:
      card->SetTitle(w.fRegionNamePlural);
      card->SetDescription(QStringLiteral("Table showing the ") + Lower(w.fRegionNamePlural) +
                           QStringLiteral(" and their attributes"));
      break;
    case vkTerritoryChart:
      card->SetDescription(QStringLiteral("Simple chart showing the different variables by ") +
                           Lower(w.fTerritoryName));
      break;
    case vkCenterChart:
      card->SetDescription(QStringLiteral("Analysis of ") + Lower(w.fTerritoryName) + QStringLiteral(" centers"));
      break;
    default:
      break;
    }
  }
  // Contexts and tabs.
  fRibbon->SetContextCaption(fRibbon->Context(QStringLiteral("context0")), w.fTerritoryName + QStringLiteral(" Map"));
  fRibbon->SetContextCaption(fRibbon->Context(QStringLiteral("context3")), w.fTerritoryName);
  fRibbon->SetContextCaption(fRibbon->Context(QStringLiteral("context6")), w.fDistrictNamePlural);
  fRibbon->SetContextCaption(fRibbon->Context(QStringLiteral("context7")), w.fRegionNamePlural);
  // Stops at the shorter of the two lists: a "New View" tab has no view behind it and keeps its
  // caption, and before RebuildViewTabs there may be fewer tabs than views.
  for (int i = 0; i < ViewCount() && i < fTabs->Count(); ++i)
    fTabs->SetCaption(i, TabCaptionAt(i));
}

// Busy means that the map box has no paint handler or that a table cell is being edited. A frozen
// map still has PaintSnapshot as its handler, so freezing alone does not count as busy.
// RefreshView tests this before it rebuilds a table.
bool TMainForm::IsBusy() const
{
  if (!fPaintBox->fOnPaint)
    return true;
  // A cell editor of the table grid is open.
  return fTableGrid->IsEditing();
}

// Compares the cursor with the box's rectangle in global coordinates, edges included. Only the
// position counts, so another window lying over the map does not change the answer.
bool TMainForm::IsCursorOverMap() const
{
  const QPoint origin = fPaintBox->mapToGlobal(QPoint(0, 0));
  const QPoint position = QCursor::pos();
  return position.x() >= origin.x() && position.x() <= origin.x() + fPaintBox->width() &&
         position.y() >= origin.y() && position.y() <= origin.y() + fPaintBox->height();
}

// The level rises with the map: 1 for territories, 2 for districts, 3 for regions. The query lasso
// and circle go one level lower, so a district map gives 1 with them instead of 2. Other kinds of
// view give 0.
int TMainForm::DoubleClickLevel(TViewKind kind, TAppMode mode) const
{
  const bool lower = mode.Contains(amQueryLasso) || mode.Contains(amQueryCircle);
  switch (kind) {
  case vkTerritoryMap:
    return lower ? 0 : 1;
  case vkDistrictMap:
    return lower ? 1 : 2;
  case vkRegionMap:
    return lower ? 2 : 3;
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Document and views

TSalesForceAlignment* TMainForm::Alignment() const
{
  // Null without a project. The getters below follow the same pattern with null, 0, -1 or false,
  // so they may be called before the first project and after the last.
  return fProject ? &fProject->Alignment() : nullptr;
}

TMapZoom* TMainForm::MapZoom() const
{
  return fProject ? &fProject->MapZoom() : nullptr;
}

bool TMainForm::ProjectDirty() const
{
  return fProject && fProject->Dirty();
}

void TMainForm::SetProjectDirty(bool value)
{
  if (fProject)
    fProject->SetDirty(value);
  // Timings describe the state they were taken in; a change ends them.
  if (value)
    fDebugCaption.clear();
  SyncCaption();
}

TViewList* TMainForm::ViewList() const
{
  return fProject ? &fProject->ViewList() : nullptr;
}

int TMainForm::ViewCount() const
{
  return fProject ? fProject->ViewList().Count() : 0;
}

TCustomView* TMainForm::ViewAt(int index) const
{
  return fProject ? fProject->ViewList().View(index) : nullptr;
}

// The view is dereferenced, so a project must be open and the index must belong to a view; the
// "New View" tab's index does not qualify. ViewIsStored and TabCaptionAt need the same.
TViewKind TMainForm::ViewKindAt(int index) const
{
  return ViewKindOf(*ViewAt(index));
}

bool TMainForm::ViewIsStored(int index) const
{
  return IsStoredView(*ViewAt(index));
}

int TMainForm::CurrentViewIndex() const
{
  return fProject ? fProject->ViewList().CurrentIndex() : -1;
}

TCustomView* TMainForm::CurrentView() const
{
  return fProject ? fProject->ViewList().CurrentView() : nullptr;
}

// Null when the current view is not a map or when there is none; the rendering and idle code uses
// this as its test.
TMapView* TMainForm::CurrentMapView() const
{
  return dynamic_cast<TMapView*>(CurrentView());
}

bool TMainForm::HasCurrentMapView() const
{
  return CurrentMapView() != nullptr;
}

bool TMainForm::HasDistrictMapView() const
{
  return fProject && fProject->ViewList().GetDistrictMapView();
}

bool TMainForm::HasRegionMapView() const
{
  return fProject && fProject->ViewList().GetRegionMapView();
}

TVocabulary TMainForm::Words() const
{
  return Alignment() ? AlignmentVocabulary(*Alignment()) : TVocabulary();
}

QString TMainForm::TabCaptionAt(int index) const
{
  return ViewTabCaption(ViewKindAt(index), Words());
}

QIcon TMainForm::TabImage(int image) const
{
  // Indexed by the result of ViewTabImage; 3 is the plus sign of the "New View" tab. A number
  // outside the list is moved to the nearest end, so 9 gives "target".
  static const char* const kImages[] = {"map", "chart-bar", "table", "plus", "map-2", "target"};
  return TvIcon(QString::fromLatin1(kImages[qBound(0, image, 5)]));
}

// Finds the tab by the view it refers to, not by position; -1 when no tab refers to it.
int TMainForm::TabOfView(const TCustomView* view) const
{
  for (int i = 0; i < fTabs->Count(); ++i)
    if (ReferencedView(fTabs->Data(i)) == view)
      return i;
  return -1;
}

// Makes the tabs anew, one per view in list order, and goes to the first. A "New View" tab is lost
// on the way, which is why the add button is shown again. The two change handlers are called
// directly at the end, with -1 as the old index, so that the first view is set up without winding
// down another.
void TMainForm::RebuildViewTabs()
{
  fTabs->BeginUpdate();
  fTabs->Clear();
  fTabs->SetAddButtonVisible(true);
  for (int i = 0; i < ViewCount(); ++i) {
    const TViewKind kind = ViewKindAt(i);
    fTabs->AddTab(TabCaptionAt(i), TabImage(ViewTabImage(kind)), ViewReference(ViewAt(i)), false);
    // The first view's tab is pinned; ChromeTabsTabDragStart likewise refuses to move it.
    if (i == 0)
      fTabs->SetPinned(0, true);
  }
  fTabs->SetActiveIndex(0);
  fTabs->EndUpdate();
  ChromeTabsActiveTabChanging(-1, 0);
  ChromeTabsActiveTabChanged();
}

void TMainForm::AddStoredView(TViewKind kind)
{
  if (fProject)
    AddView(std::make_unique<TStoredView>(Alignment(), ViewTypeOfKind(kind)));
}

void TMainForm::AddDistrictMapView()
{
  AddMapOfLevel(vkDistrictMap);
}

void TMainForm::AddRegionMapView()
{
  AddMapOfLevel(vkRegionMap);
}

void TMainForm::AddOverUnderMapView()
{
  AddMapOfLevel(vkOverUnderMap);
}

void TMainForm::AddThematicZipMapView()
{
  AddMapOfLevel(vkThematicZipMap);
}

void TMainForm::AddThematicTerritoryMapView()
{
  AddMapOfLevel(vkThematicTerritoryMap);
}

void TMainForm::AddBivariateMapView()
{
  AddMapOfLevel(vkBivariateMap);
}

namespace {

// Works for map classes that share this constructor signature, so that the argument list is
// written once.
template <class TView> std::unique_ptr<TView> MakeMapView(const TMapViewContext& c)
{
  return std::make_unique<TView>(c.fAlignment, c.fMasterZoom, c.fMasterStaticLayerList, c.fCitiesLayer,
                                 c.fRoadLayersList, c.fWorldLayer, c.fCountryLayer);
}

}  // namespace

// Adds the tables that suit the loaded workbook: a territory table from one territory on, a
// district table only from two districts on. A project with 12 territories and 1 district gets
// just the first.
void TMainForm::AddWorkbookTableViews()
{
  if (!fProject)
    return;
  bool added = false;
  if (fProject->Alignment().Territory().Count() >= 1 && CanCreateKind(vkTerritoryTable)) {
    AddMapOfLevel(vkTerritoryTable);
    added = true;
  }
  if (fProject->Alignment().District().Count() > 1 && CanCreateKind(vkDistrictTable)) {
    AddMapOfLevel(vkDistrictTable);
    added = true;
  }
  // Adding a view leaves it as the current one; the rebuild brings the window back to the first
  // tab and numbers the tabs as the views.
  if (added)
    RebuildViewTabs();
}

// Creates a view of the kind, gives it its starting settings and passes it to AddView, which shows
// it. Tables and charts return early because they need no map context. Without a project, or for a
// kind with no branch here, nothing is added.
void TMainForm::AddMapOfLevel(TViewKind kind)
{
  if (!fProject)
    return;
  if (kind == vkTerritoryTable) {
    AddView(std::make_unique<TTerritoryTableView>(fCommandCenter.get(), &fProject->Alignment()));
    return;
  }
  if (kind == vkDistrictTable) {
    AddView(std::make_unique<TDistrictTableView>(fCommandCenter.get(), &fProject->Alignment()));
    return;
  }
  if (kind == vkRegionTable) {
    AddView(std::make_unique<TRegionTableView>(fCommandCenter.get(), &fProject->Alignment()));
    return;
  }
  if (kind == vkTerritoryChart) {
    AddView(std::make_unique<TSimpleTerritoryChartView>(&fProject->Alignment()));
    return;
  }
  if (kind == vkCenterChart) {
    AddView(std::make_unique<TTerritoryCenterChartView>(&fProject->Alignment(), &fSimpleChart->Chart()));
    return;
  }
  const TMapViewContext c = fProject->ViewContext();
  std::unique_ptr<TMapView> view;
  switch (kind) {
  case vkDistrictMap:
  case vkRegionMap:
    if (kind == vkDistrictMap)
      view = MakeMapView<TDistrictMapView>(c);
    else
      view = MakeMapView<TRegionMapView>(c);
    view->SetShowRoads(false);
    // The rep layer, when the view has one, starts with the managers of the map's own level: first
    // line on a district map, second line on a region map.
    if (TRepLayer* reps = view->RepLayer())
      reps->SetShowRoles(kind == vkDistrictMap ? TRepRoles{rrFirstLineManager} : TRepRoles{rrSecondLineManager});
    break;
  case vkOverUnderMap:
    view = MakeMapView<TTerritoryMapOverUnder>(c);
    view->SetShowRoads(false);
    break;
  case vkThematicZipMap:
  case vkThematicTerritoryMap: {
    // Held in its own type until the style and the thematic settings are in place, then moved into
    // the general pointer.
    std::unique_ptr<TThematicMapView> thematic;
    if (kind == vkThematicZipMap)
      thematic = MakeMapView<TThematicZipcodeMapView>(c);
    else
      thematic = MakeMapView<TThematicTerritoryMapView>(c);
    // With an empty catalogue the view keeps its own empty style.
    if (const TThematicStyle* style = fProject->ViewList().DefaultThematicStyle())
      thematic->Style()->Copy(*style);
    thematic->SetShowPointZips(false);
    thematic->SetShowDistricts(false);
    view = std::move(thematic);
    break;
  }
  case vkBivariateMap:
    view = MakeMapView<TBivariateThematicMap>(c);
    break;
  default:
    return;
  }
  // Common to all map kinds made here: a new map starts without accounts.
  view->SetShowAccounts(false);
  AddView(std::move(view));
}

// Hands the view to the project's list and gives it a tab. When a view's tab is active, a "New
// View" tab at the end is reused or a new tab is appended; when the "New View" tab itself is
// active, it becomes the view's tab. The caller must have a project, since fProject is used
// without a test.
void TMainForm::AddView(std::unique_ptr<TCustomView> created)
{
  TCustomView* view = fProject->ViewList().Add(std::move(created));
  fTabs->SetAddButtonVisible(true);
  fTabs->BeginUpdate();
  int oldTab = -1, newTab = -1;
  const int active = fTabs->ActiveIndex();
  // The new view is already counted in ViewCount. With 3 views before and a "New View" tab there
  // are 4 tabs, so last = 3 and 3 >= 4 - 1 holds; with only the 3 view tabs last = 2, and the test
  // below fails.
  const int last = fTabs->Count() - 1;
  // Tabs refer to every view but the new one, and maybe to "New View" last.
  const bool newViewTabExists = last >= 0 && last >= ViewCount() - 1;
  // True when one of the older views was showing. Only then is there an old tab to report to the
  // change handler below.
  if (active >= 0 && active < ViewCount() - 1) {
    oldTab = active;
    if (newViewTabExists) {
      newTab = last;
      fTabs->SetActiveIndex(newTab);
    } else {
      newTab = fTabs->AddTab(QString(), QIcon(), QVariant(), true);
    }
  } else {
    // Either the "New View" tab is active and is taken over, or there is no active tab at all, as
    // before the first RebuildViewTabs, and one is appended.
    newTab = active >= 0 ? active : fTabs->AddTab(QString(), QIcon(), QVariant(), true);
  }
  fTabs->EndUpdate();
  const int index = view->ViewIndex();
  fTabs->SetCaption(newTab, TabCaptionAt(index));
  fTabs->SetIcon(newTab, TabImage(ViewTabImage(ViewKindAt(index))));
  fTabs->SetData(newTab, ViewReference(view));
  // Called only now that the tab carries the caption, icon and reference of the view. An old index
  // of -1 means that no view was left.
  ChromeTabsActiveTabChanging(oldTab, newTab);
  UpdateGeographyCount();
}

void TMainForm::ShowPage(TViewPage page)
{
  fViewControl->setCurrentIndex(int(page));
}

TViewPage TMainForm::CurrentPage() const
{
  return TViewPage(fViewControl->currentIndex());
}

// Does the work of a tab switch: winds down the old view, makes the new one current, then shows
// its page, its ribbon tabs and its settings. An old index without a view has nothing to wind
// down; a new index without one means the "New View" page. The flag set at the end is read by
// ChromeTabsActiveTabChanged, so that must run after this.
void TMainForm::ChromeTabsActiveTabChanging(int oldIndex, int newIndex)
{
  if (!fProject)
    return;
  TViewList& views = fProject->ViewList();
  TCustomView* oldView = oldIndex >= 0 && oldIndex < ViewCount() ? ViewAt(oldIndex) : nullptr;
  const bool oldShown = oldView && !IsStoredView(*oldView);
  const TViewKind oldKind = oldView ? ViewKindOf(*oldView) : vkNewView;
  // A map's selection does not outlast the stay on its tab.
  if (auto* map = dynamic_cast<TMapView*>(oldView))
    if (TMapSelection* selection = map->Selected())
      selection->Clear();
  // Leaving a table switches table editing off for the rest of the current event; the queued call
  // switches it on again afterwards. The window is the call's context, so Qt drops the call if the
  // window is destroyed first.
  if (oldShown && IsTableKind(oldKind)) {
    fCommandCenter->SetCanEditTable(false);
    QMetaObject::invokeMethod(
        this, [this] { fCommandCenter->SetCanEditTable(true); }, Qt::QueuedConnection);
  }
  bool newIsMap = false;
  if (newIndex >= 0 && newIndex < ViewCount()) {
    TCustomView* view = ViewAt(newIndex);
    // Set before the ribbon is updated, because UpdateRibbonContexts reads the current view.
    views.SetCurrentView(view);
    const TViewKind kind = ViewKindOf(*view);
    const bool same = oldShown && SameViewKind(oldKind, kind);
    if (IsStoredView(*view)) {
      fStoredLabel->setText(TabCaptionAt(newIndex) +
                            QStringLiteral("\n\nThis view cannot be shown in this version. It is kept in the project."));
      ShowPage(vpStoredView);
      UpdateRibbonContexts();
    } else {
      ShowPage(ViewKindPage(kind));
      newIsMap = IsMapKind(kind);
      // Between two views of the same kind the ribbon stays on the tab the user has open.
      // Otherwise a level map goes back to the remembered tab, and other kinds open their own
      // contextual tab.
      if (!same) {
        UpdateRibbonContexts();
        if (IsLevelMapKind(kind))
          fRibbon->ActivateRememberedTab();
        else
          fRibbon->ActivateTab(fRibbon->Tab(ContextualTabOf(kind)));
      }
      // The table views share one grid, so the grid has to be set up for this table on each switch
      // to it.
      if (auto* table = dynamic_cast<TCustomTableView*>(view))
        table->SetupView();
      // These tests are separate and not an else chain, so a view whose class derives from another
      // one listed gets the controls of both filled.
      if (auto* valueChart = dynamic_cast<TSimpleTerritoryChartView*>(view))
        FillChartCombos(*valueChart);
      if (auto* centreChart = dynamic_cast<TTerritoryCenterChartView*>(view))
        FillCenterChartCombos(*centreChart);
      if (auto* overUnder = dynamic_cast<TTerritoryMapOverUnder*>(view))
        FillOverUnderCombos(*overUnder);
      if (auto* bivariate = dynamic_cast<TBivariateThematicMap*>(view))
        FillBivariateCombos(*bivariate);
      if (auto* thematic = dynamic_cast<TThematicMapView*>(view))
        FillThematicCombos(*thematic);
      if (auto* territoryMap = dynamic_cast<TTerritoryMapView*>(view))
        FillHotspotCombos(*territoryMap);
      // Each level keeps its own current palette, so the gallery must be moved to the one of the
      // map now shown.
      if (kind == vkTerritoryMap)
        SelectColorGalleryItem(Alignment()->Territory().ColorPalettes().CurrentIndex());
      else if (kind == vkDistrictMap)
        SelectColorGalleryItem(Alignment()->District().ColorPalettes().CurrentIndex());
      else if (kind == vkRegionMap)
        SelectColorGalleryItem(Alignment()->Region().ColorPalettes().CurrentIndex());
    }
    SyncLayerButtons();
  } else {
    // No view is current while the "New View" page shows, so commands that ask for one get null.
    views.SetCurrentView(nullptr);
    ShowPage(vpNewView);
    UpdateRibbonContexts();
  }
  // True only when one shown map gives way to another. Both use the same paint box, so the page
  // does not change and ChromeTabsActiveTabChanged has to ask for the refresh.
  fSwitchFlag = oldShown && IsMapKind(oldKind) && newIsMap;
}

void TMainForm::ChromeTabsActiveTabChanged()
{
  if (fSwitchFlag)
    RefreshView();
  UpdateGeographyCount();
}

// Opens the "New View" tab. The add button is hidden meanwhile, so that there is one such tab at
// most; it comes back when AddView turns the tab into a view or when the tab is closed. The empty
// QVariant marks it as a tab without a view.
void TMainForm::ChromeTabsButtonAddClick(bool& handled)
{
  fTabs->SetAddButtonVisible(false);
  fTabs->AddTab(QStringLiteral("New View"), TabImage(3), QVariant(), true);
  handled = true;
}

// Closes a view after a question, which a held Ctrl key skips. The flag close is set to false on
// every path, because the tab and its view are removed together here and the tab bar must not
// remove the tab a second time.
void TMainForm::ChromeTabsButtonCloseTabClick(int index, bool& close)
{
  if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) &&
      !Prompts().YesNo(TPromptKind::pkConfirmation, QStringLiteral("Confirm"),
                       QStringLiteral("Would you like to close this view?"))) {
    close = false;
    return;
  }
  // Read before the removal, which changes the active index.
  const bool wasActive = fTabs->ActiveIndex() == index;
  fCommandCenter->Clear();
  close = false;
  // An index beyond the views belongs to the "New View" tab: there is no view to delete, and the
  // add button has to come back.
  if (index < ViewCount()) {
    fProject->ViewList().Delete(index);
    fTabs->BeginUpdate();
    fTabs->RemoveTab(index);
    fTabs->EndUpdate();
    if (wasActive) {
      // The closed view no longer exists, so -1 is passed to keep the handler from touching an old
      // view.
      ChromeTabsActiveTabChanging(-1, fTabs->ActiveIndex());
      ChromeTabsActiveTabChanged();
      RefreshView();
    }
  } else {
    fTabs->BeginUpdate();
    fTabs->RemoveTab(index);
    fTabs->SetAddButtonVisible(true);
    fTabs->EndUpdate();
    if (wasActive) {
      ChromeTabsActiveTabChanging(-1, fTabs->ActiveIndex());
      ChromeTabsActiveTabChanged();
    }
  }
}

// The first tab cannot be dragged, and none can while a "New View" tab exists. With 4 views, 4
// tabs give 3 < 4 and allow the drag, while 5 tabs give 4 < 4 and refuse it. ChromeTabsTabDragEnd
// can therefore match tabs and views one to one.
void TMainForm::ChromeTabsTabDragStart(int index, bool& allow)
{
  allow = index != 0 && fTabs->Count() > 0 && fTabs->Count() - 1 < ViewCount();
}

void TMainForm::ChromeTabsTabDragEnd()
{
  if (!fProject)
    return;
  TViewList& views = fProject->ViewList();
  // Every view but the first leaves the list for a moment, then takes the
  // position of its tab.
  std::vector<std::unique_ptr<TCustomView>> held;
  // Putting null in a slot hands its view over to held, while the slot itself stays; the loops
  // below rely on the count not changing. The first view is left alone, as its tab does not move.
  for (int i = 1; i < views.Count(); ++i)
    held.push_back(views.SetView(i, nullptr));
  for (int i = 1; i < views.Count() && i < fTabs->Count(); ++i) {
    const TCustomView* wanted = ReferencedView(fTabs->Data(i));
    for (auto& view : held)
      if (view.get() == wanted) {
        views.SetView(i, std::move(view));
        break;
      }
  }
  // A tab that lost its view (never expected) gets back a view left over.
  for (int i = 1; i < views.Count(); ++i)
    if (!views.View(i))
      for (auto& view : held)
        if (view) {
          views.SetView(i, std::move(view));
          break;
        }
  // Comes last, when the slots are filled again, because AddView takes a view's index as its tab
  // position.
  views.Reindex();
}

// Goes from a table to the map that fits it. A district table leads to the district map; a region
// table to the region map, or to the district map when there is no region map. While snapping to
// territories is on, or when no such map is open, the first tab is taken.
void TMainForm::ShowMapForTable(TCustomView* sender)
{
  if (!fProject)
    return;
  TViewList& views = fProject->ViewList();
  const TViewKind kind = sender ? ViewKindOf(*sender) : vkNewView;
  const bool snapping = views.SnapToTerritories();
  const TCustomView* target = nullptr;
  if (kind == vkDistrictTable && !snapping)
    target = views.GetDistrictMapView();
  else if (kind == vkRegionTable && !snapping)
    target = views.GetRegionMapView() ? static_cast<const TCustomView*>(views.GetRegionMapView())
                                      : static_cast<const TCustomView*>(views.GetDistrictMapView());
  int tab = target ? TabOfView(target) : -1;
  if (tab < 0)
    tab = 0;
  fTabs->SetActiveIndex(tab);
}

// ---------------------------------------------------------------------------
// Ribbon state

void TMainForm::UpdateRibbonContexts()
{
  const TCustomView* view = CurrentView();
  // A stored view counts as none, so the ribbon shows the same contexts as on the "New View" page.
  const bool hasView = view && !IsStoredView(*view);
  const TRibbonState state =
      RibbonStateFor(hasView ? ViewKindOf(*view) : vkNewView, fAppMode.Intersects(kBrushTools), Words());
  fRibbon->BeginUpdate();
  fRibbon->HideAllContexts();
  for (int index : state.fContexts)
    fRibbon->SetContextVisible(fRibbon->Context(QStringLiteral("context%1").arg(index)), true);
  // An empty caption in the state means that the present caption stays. The four lasso and circle
  // captions change only together with the map context's caption.
  if (!state.fMapContextCaption.isEmpty()) {
    fRibbon->SetContextCaption(fRibbon->Context(QStringLiteral("context0")), state.fMapContextCaption);
    fCommands->SetCaption(QStringLiteral("actLassoSelect"), state.fLassoSelect);
    fCommands->SetCaption(QStringLiteral("actCircleSelect"), state.fCircleSelect);
    fCommands->SetCaption(QStringLiteral("actTerritorySelect"), state.fTerritorySelect);
    fCommands->SetCaption(QStringLiteral("actTerritoryCircleSelect"), state.fTerritoryCircleSelect);
  }
  // The caption belongs to the first context of the state; the second test keeps front from being
  // called on an empty list.
  if (!state.fTableContextCaption.isEmpty() && !state.fContexts.empty())
    fRibbon->SetContextCaption(fRibbon->Context(QStringLiteral("context%1").arg(state.fContexts.front())),
                               state.fTableContextCaption);
  if (!state.fThematicTabCaption.isEmpty())
    fRibbon->SetTabCaption(fRibbon->Tab(QStringLiteral("rtZipcodeThematic")), state.fThematicTabCaption);
  fRibbon->EndUpdate();
}

void TMainForm::SetStatusLabelFontColor()
{
  QLabel* label = fStatus->Panel(0);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, StatusLabelColor(fPreferences->ColorScheme(), fPreferences->ColorAccent()));
  label->setPalette(palette);
}

void TMainForm::UpdateZoomLevel()
{
  if (!MapZoom())
    return;
  const int level = MapZoom()->GetZoomLevel();
  fStatus->SetZoomText(QStringLiteral("Zoom Level ") + QString::number(level));
  // The position runs in steps of ten per level, so level 7 is passed as 70.
  fStatus->SetZoomPosition(level * 10);
}

void TMainForm::FillPaletteGallery()
{
  if (!fProject)
    return;
  // The click handler is taken off while the items change, so that refilling cannot be taken for a
  // choice, and is put back at the end.
  auto handler = std::move(fPaletteGallery->fOnItemClick);
  fPaletteGallery->fOnItemClick = nullptr;
  fPaletteGallery->SetColumns(5);
  fPaletteGallery->Clear();
  const int group = fPaletteGallery->AddGroup();
  const TColorPaletteList& palettes = Alignment()->Territory().ColorPalettes();
  for (int i = 0; i < palettes.Count(); ++i) {
    const TColorPalette& palette = *palettes.Palette(i);
    QPixmap glyph(87, 45);
    glyph.fill(Qt::white);
    QPainter painter(&glyph);
    for (int k = 0; k < palette.Count() && k < 8; ++k) {
      // Up to eight squares in two rows of four, 21 pixels apart: k = 5 gives x = 21 * 1 + 2 = 23
      // and y = 21 * 1 + 2 = 23.
      const int x = 21 * (k % 4) + 2, y = 21 * (k / 4) + 2;
      const TColor color = palette.Color(k);
      painter.setPen(LayerColor(DarkenColor(color, 0.5)));
      painter.setBrush(LayerColor(color));
      painter.drawRect(x, y, 19, 19);
    }
    // Painting must end before the pixmap is passed on, because a QPixmap should not be copied
    // while a painter is active on it.
    painter.end();
    // The last argument is the item's tag, the palette's index in the list, which
    // PaletteGroupItemClick receives.
    fPaletteGallery->AddItem(group, palette.Name(), glyph, i);
  }
  fPaletteGallery->fOnItemClick = std::move(handler);
}

// An index of -1 or one beyond the items leaves the selection as it is, as does a gallery that has
// not been filled yet.
void TMainForm::SelectColorGalleryItem(int position)
{
  if (position >= 0 && fPaletteGallery->GroupCount() > 0 && position < fPaletteGallery->ItemCount(0))
    fPaletteGallery->SelectItem(0, position);
}

namespace {

// The current palette of a level's list as the gallery chose it: undone and
// redone with the recolouring the choice made, so that the gallery and the
// colours stay together.
class TChoosePalette : public TCustomUndoTask {
public:
  TChoosePalette(TColorPaletteList& list, int before, int after, std::function<void(int)> onChange)
      : fList(list), fBefore(before), fAfter(after), fOnChange(std::move(onChange))
  {
  }
  void Undo() override { Choose(fBefore); }
  void Redo() override { Choose(fAfter); }

private:
  void Choose(int index)
  {
    // The index before the choice is -1 when no palette was current; undoing such a choice leaves
    // the list as it is.
    if (index < 0 || index >= fList.Count())
      return;
    fList.SetCurrent(fList.Palette(index));
    if (fOnChange)
      fOnChange(index);
  }
  // Only a reference, so the task must not outlive the alignment that owns the list.
  TColorPaletteList& fList;
  int fBefore, fAfter;
  std::function<void(int)> fOnChange;
};

}  // namespace

// Makes the clicked palette current for the level of the map and recolours that level in one
// undoable step. Only the territory level also stores the palette's name in the preferences. It
// does nothing on other views, nor for a tag outside the list.
void TMainForm::PaletteGroupItemClick(int tag)
{
  if (!HasCurrentMapView() || !fProject)
    return;
  const TViewKind kind = ViewKindOf(*CurrentView());
  if (!IsLevelMapKind(kind))
    return;
  // The three levels hold palette lists of the same files in the same order.
  TColorPaletteList& palettes = kind == vkTerritoryMap  ? Alignment()->Territory().ColorPalettes()
                                : kind == vkDistrictMap ? Alignment()->District().ColorPalettes()
                                                        : Alignment()->Region().ColorPalettes();
  if (tag < 0 || tag >= palettes.Count())
    return;
  TColorPalette& palette = *palettes.Palette(tag);
  // Read before SetCurrent, because undo needs the former choice.
  const int before = palettes.Current() ? palettes.CurrentIndex() : -1;
  palettes.SetCurrent(&palette);
  // The scope groups the recolouring and the palette choice, so TChoosePalette has to be added
  // after the recolouring and before End.
  TActionScope scope(*fCommandCenter);
  if (kind == vkTerritoryMap) {
    fPreferences->SetColorPalette(palette.Name());
    fCommandCenter->RecolorTerritories(palette);
  } else if (kind == vkDistrictMap) {
    fCommandCenter->RecolorDistricts(palette);
  } else {
    fCommandCenter->RecolorRegions(palette);
  }
  // The choice joins the recolouring's step, when there is one.
  if (scope.Opened() && fCommandCenter->TempAction() && fCommandCenter->TempAction()->Count() > 0)
    fCommandCenter->AddTask(std::make_unique<TChoosePalette>(palettes, before, tag, [this, kind, &palettes](int index) {
      if (kind == vkTerritoryMap)
        fPreferences->SetColorPalette(palettes.Palette(index)->Name());
      // Undo may run while another view is showing. The gallery then stays as it is, and the
      // switch back to a map of this level selects the right item.
      if (HasCurrentMapView() && ViewKindOf(*CurrentView()) == kind)
        SelectColorGalleryItem(index);
    }));
  scope.End();
  MapPaintBoxPaint();
}

void TMainForm::ZoomDefault()
{
  if (!HasCurrentMapView() || !MapZoom())
    return;
  // The box's size goes in first, because the default view is fitted to the size the zoom knows.
  FitZoomToPaintBox();
  MapZoom()->ZoomToDefault(0);
  MapPaintBoxPaint();
  UpdateZoomLevel();
}

// The ribbon depends on the mode as well as on the view, since the brush tools change its state;
// it is updated with each change of mode.
void TMainForm::SetAppMode(TAppMode mode)
{
  fAppMode = mode;
  UpdateRibbonContexts();
}

// ---------------------------------------------------------------------------
// Painting, idle rendering, freezing

const QImage& TMainForm::CurrentMapPicture() const
{
  // The function returns a reference, so the null picture for the case without a map has to
  // outlive the call.
  static const QImage kNone;
  const TMapView* map = CurrentMapView();
  return map ? map->DisplayMap() : kNone;
}

void TMainForm::RenderCurrentMap()
{
  TMapView* map = CurrentMapView();
  if (!map || !MapZoom())
    return;
  // Fitted before rendering, so that the picture has the size of the box that shows it.
  FitZoomToPaintBox();
  map->GetMap(fMouseData.get(), fAppMode);
}

// Brings the zoom to the size of the paint box; a box of width 0 counts as 1. An unchanged size
// returns at once, so a repaint alone does not alter the view. The zoom is used without a test, so
// a project must exist.
void TMainForm::FitZoomToPaintBox()
{
  TMapZoom& zoom = *MapZoom();
  const int w = qMax(1, fPaintBox->width()), h = qMax(1, fPaintBox->height());
  if (zoom.Width() == w && zoom.Height() == h)
    return;
  if (zoom.PixelsPerDegree() > 0) {
    // A map at its default view keeps it (the window is often maximised only
    // after it was first shown); any other view grows or shrinks with the box.
    const bool atDefault = zoom.IsDefault();
    // The default state is read above, before Resize can change it.
    zoom.Resize(w, h);
    if (atDefault)
      zoom.ZoomToDefault(0);
  } else {
    // Before the first fit: the size, then the default view.
    zoom.SetWidth(w);
    zoom.SetHeight(h);
    zoom.ZoomToDefault(0);
  }
}

// Only schedules a repaint: Qt calls the paint handler later and merges several requests into one.
// Callers may therefore use it freely, but the picture is not yet new when it returns.
void TMainForm::MapPaintBoxPaint()
{
  fPaintBox->update();
}

// The paint handler of the unfrozen map: renders if there is a map view and draws the part that Qt
// asks for. While the Info tab is open, the elapsed milliseconds and the pixels per degree go into
// the caption.
void TMainForm::PaintMap(QPainter& painter, const QRect& clip)
{
  if (!HasCurrentMapView()) {
    painter.fillRect(clip, palette().window());
    return;
  }
  QElapsedTimer stopwatch;
  stopwatch.start();
  RenderCurrentMap();
  // Target and source are the same rectangle, because picture and box share their coordinates;
  // only the damaged part is copied.
  painter.drawImage(clip, CurrentMapPicture(), clip);
  ++fPaintCount;
  if (fRibbon->ActiveTab() == fRibbon->Tab(QStringLiteral("rtInfo")))
    SetDebugCaption(QString::number(stopwatch.elapsed()) + QStringLiteral(" PPD:") +
                    QLocale(QLocale::English).toString(MapZoom()->PixelsPerDegree(), 'f', 0));
  ArmIdle();
}

void TMainForm::PaintSnapshot(QPainter& painter, const QRect& clip)
{
  if (fMapSnapshot.isNull())
    painter.fillRect(clip, palette().window());
  else
    painter.drawImage(clip, fMapSnapshot, clip);
}

// Renews the picture of a frozen map, which would otherwise not show changes until the thaw.
// Unfrozen it does nothing, because PaintMap renders then.
void TMainForm::RenderIntoSnapshot()
{
  if (fFreezeDepth == 0 || !HasCurrentMapView())
    return;
  RenderCurrentMap();
  SnapshotCurrentMap();
}

void TMainForm::SnapshotCurrentMap()
{
  const QImage& map = CurrentMapPicture();
  // An independent copy, so that later rendering into the view's picture cannot alter what the
  // frozen map shows.
  fMapSnapshot = map.isNull() ? QImage() : map.copy();
}

// Brings the current view up to date after a change. A map has its zoom marked dirty first and is
// then repainted. A table is set up again unless the window is busy, as that would disturb an open
// cell editor. For other views only the count in the status bar is renewed.
void TMainForm::RefreshView()
{
  if (HasCurrentMapView()) {
    if (MapZoom())
      MapZoom()->SetToDirty();
    // A modal window holds the map frozen: its highlight and zoom appear at
    // once.
    RenderIntoSnapshot();
    fPaintBox->update();
  } else if (auto* table = dynamic_cast<TCustomTableView*>(CurrentView())) {
    if (!IsBusy())
      table->SetupView();
  }
  UpdateGeographyCount();
}

namespace {

// The states in which the panning pictures are still to be rendered.
bool PanningDue(const TMapView* map)
{
  return map && (map->ViewState() == msMainRendered || map->ViewState() == msPartiallyRendered);
}

}  // namespace

// Does nothing while the map is frozen; ThawMap calls this again, so pending pictures are only put
// off.
void TMainForm::ArmIdle()
{
  if (fFreezeDepth == 0 && PanningDue(CurrentMapView()))
    fIdleTimer.start();
}

void TMainForm::ApplicationEventsIdle()
{
  TMapView* map = CurrentMapView();
  // Tested again here, because the view or its state may have changed since the timer was started.
  if (fFreezeDepth > 0 || !PanningDue(map))
    return;
  // The panning pictures, one render per idle period.
  map->Render();
  ++fIdleRenders;
}

void TMainForm::UpdateLatLongStatus(int x, int y)
{
  const TMapView* map = CurrentMapView();
  if (!map || !MapZoom()) {
    fStatus->SetPanelText(1, QString());
    fStatus->SetPanelText(0, QString());
    return;
  }
  QString id, name, territory;
  // The item's ID and name are joined with a colon; an item without an ID shows its name alone.
  // Where there is no item, the panel is emptied so that the previous one does not linger.
  if (map->ItemAtPoint(x, y, id, name, territory, false))
    fStatus->SetPanelText(1, id.isEmpty() ? name : id + QStringLiteral(": ") + name);
  else
    fStatus->SetPanelText(1, QString());
  const double longitude = MapZoom()->CalcLongitude(x);
  const double latitude = MapZoom()->CalcLatitude(y);
  // The vertical axis of the map is in Mercator units, so the value is converted before it is
  // shown; the longitude needs no such step.
  const double trueLatitude = MercatorToLatitude(latitude);
  switch (fPreferences->LatitudeLongitudeFormat()) {
  case llfDecimal: {
    const QString format = MapZoom()->LatLongFormat();
    // Counts the digits after the point in the zoom's number format: "0.000" has 5 characters and
    // its point at index 1, which gives 5 - 1 - 1 = 3. A format without a point gives 0 places.
    const int decimals = qMax(0, int(format.size() - format.indexOf(QLatin1Char('.')) - 1));
    const int places = format.contains(QLatin1Char('.')) ? decimals : 0;
    fStatus->SetPanelText(0, QStringLiteral("Latitude: ") + QString::number(trueLatitude, 'f', places) +
                                 QStringLiteral(" Longitude: ") + QString::number(longitude, 'f', places));
    break;
  }
  case llfMinutesSeconds:
    fStatus->SetPanelText(0, QStringLiteral("Latitude: ") + LatitudeToText(trueLatitude) +
                                 QStringLiteral(" Longitude: ") + LongitudeToText(longitude));
    break;
  }
}

void TMainForm::UpdateGeographyCount()
{
  const TCustomView* view = CurrentView();
  if (!view)
    return;
  const TViewKind kind = ViewKindOf(*view);
  // With 12 of 40 visible the text is "12/40"; when the list is set to show all, or when it is
  // empty, the total stands alone.
  const auto text = [](int visible, int total, bool all) {
    return !all && total > 0 ? QString::number(visible) + QLatin1Char('/') + QString::number(total)
                             : QString::number(total);
  };
  QString count = QStringLiteral("-");
  // The count says what it counts.
  QString counted;
  if (IsStoredView(*view)) {
    count = QStringLiteral("-");
  } else if (kind == vkTerritoryMap || kind == vkTerritoryChart || kind == vkTerritoryTable ||
             kind == vkThematicZipMap || kind == vkBivariateMap || kind == vkThematicTerritoryMap) {
    const TTerritoryList& list = Alignment()->Territory();
    int visible = 0;
    for (TTerritory* t : list.List())
      visible += t->Visible() ? 1 : 0;
    count = text(visible, list.Count(), list.Visible() == mltAll);
    counted = Words().fTerritoryNamePlural;
  } else if (kind == vkDistrictMap || kind == vkDistrictTable) {
    const TDistrictList& list = Alignment()->District();
    count = text(list.TotalVisible(), list.Count(), list.Visible() == mltAll);
    counted = Words().fDistrictNamePlural;
  } else if (kind == vkRegionMap || kind == vkRegionTable) {
    const TRegionList& list = Alignment()->Region();
    count = text(list.TotalVisible(), list.Count(), list.Visible() == mltAll);
    counted = Words().fRegionNamePlural;
  }
  fStatus->SetCountCaption(counted.isEmpty() ? QString() : counted + QLatin1Char(':'));
  fStatus->SetCountText(count);
}

// Installs the live handlers of the map. AttachMapInteraction runs last, so a handler it sets
// takes the place of one set here.
void TMainForm::AttachMapHandlers()
{
  fPaintBox->fOnPaint = [this](QPainter& painter, const QRect& clip) { PaintMap(painter, clip); };
  fPaintBox->fOnMouseMove = [this](QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    UpdateLatLongStatus(p.x(), p.y());
  };
  AttachMapInteraction();
}

// Leaves the paint handler alone: FreezeMap replaces it and FormDestroy clears it, each right
// after or around this call.
void TMainForm::DetachMapHandlers()
{
  fPaintBox->fOnMouseDown = nullptr;
  fPaintBox->fOnMouseMove = nullptr;
  fPaintBox->fOnMouseUp = nullptr;
  fPaintBox->fOnDblClick = nullptr;
  fPaintBox->fOnMouseEnter = nullptr;
}

// Freezes may nest. Only the first takes the snapshot and swaps the handlers; an inner one just
// raises the depth, so it cannot replace the stored picture. Each call needs its own ThawMap.
void TMainForm::FreezeMap()
{
  if (fFreezeDepth++ > 0)
    return;
  SnapshotCurrentMap();
  fIdleTimer.stop();
  DetachMapHandlers();
  fPaintBox->fOnPaint = [this](QPainter& painter, const QRect& clip) { PaintSnapshot(painter, clip); };
}

void TMainForm::ThawMap()
{
  // A thaw without a freeze is ignored. Otherwise only the last one goes on: after two freezes the
  // depth runs 2, 1, 0, and the live handlers return at 0.
  if (fFreezeDepth == 0 || --fFreezeDepth > 0)
    return;
  AttachMapHandlers();
  fMapSnapshot = QImage();
  ArmIdle();
}

// Ties a freeze to a scope, so that the thaw also happens on an early return or an exception. The
// form must outlive the object.
TMapFrozen::TMapFrozen(TMainForm& form) : fForm(form) { fForm.FreezeMap(); }

TMapFrozen::~TMapFrozen() { fForm.ThawMap(); }

void TMainForm::resizeEvent(QResizeEvent* event)
{
  QMainWindow::resizeEvent(event);
}

// ---------------------------------------------------------------------------
// Recent files

QString TMainForm::GetRecentDisplayText(int index, const QString& text) const
{
  // An existing file is shown by its name alone, an existing folder by its whole path; for an
  // entry that is gone, the text passed in is used.
  const QString path = fMRU->RecentFile(index);
  const QFileInfo info(path);
  if (info.isFile())
    return info.fileName();
  if (info.isDir())
    return path;
  return text;
}

void TMainForm::FillRecentFiles(const std::vector<TMRUEntry>& entries)
{
  QStringList captions, files;
  // GetRecentDisplayText looks the path up in fMRU by this index, so the entries must come in the
  // order of that list.
  for (int i = 0; i < int(entries.size()); ++i) {
    captions << GetRecentDisplayText(i, entries[std::size_t(i)].fFileName);
    files << entries[std::size_t(i)].fFileName;
  }
  fRibbon->ApplicationMenu()->SetRecentFiles(captions, files);
}

QStringList TMainForm::RecentCaptions() const
{
  return fRibbon->ApplicationMenu()->RecentCaptions();
}

void TMainForm::RecentClick(int index, const QString& fileName)
{
  (void)fileName;
  // The index alone is passed on; the menu was filled in list order by FillRecentFiles, so it
  // names the same entry.
  dxBarApplicationMenuExtraPaneItemClick(index);
}
