#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/ModalWindows.h"
#include "app/ViewKinds.h"
#include "map/view/AppMode.h"
#include "support/TaskProgress.h"

class QAction;
class QDate;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;
class TChart;
class TChartGridLook;
class QPaintDevice;
class TChartWidget;
class TGeoBox;
class THelpWindow;
class QPainter;
class TSimpleTerritoryChartView;
class TTerritoryCenterChartView;
class TTableGridWidget;
class TTableIcon;
class TTablePopupMenu;
class QToolButton;
class TApplicationMenu;
class TBaseGeographyList;
enum TNewStyle : int;
class TColorPaletteList;
class TCommandCenter;
class TCommandRegistry;
class TCustomTableView;
class TCustomView;
class TMainStatusBar;
class TMapPaintBox;
class TMapView;
class TMapZoom;
class THttpFetcher;
class TMouseData;
class TMRU;
class TPageSelector;
class TPreferences;
class TProject;
class TRibbonBar;
class TRibbonCheck;
class TRibbonColorEdit;
class TRibbonCombo;
class TRibbonGallery;
class TRibbonNumberEdit;
class TRibbonPage;
class TRibbonSpinEdit;
class TSalesForceAlignment;
class TViewCard;
class TViewList;
class TViewTabBar;
struct TMRUEntry;
class QGestureEvent;
class TBrushRing;
class TKeyTracker;
class TDistrict;
class TMapView;
class TMouseData;
class TRadialMenu;
class TRegion;
class TRepository;
class TTerritory;
class TTerritoryMapOverUnder;
class TBivariateThematicMap;
class TThematicMapView;
class TTerritoryMapView;
class TTouchAlign;
class TTouchOptimize;
struct TMapInteraction;

// True for the extensions (lower case) of the spreadsheets the data import
// reads: xlsx, xls, xlsm, csv.
bool IsSpreadsheetExtension(const QString& lowerExtension);

// The date stamp of saved tables: "(2024-03-07)" on 7 March 2024.
QString TableDateStamp(const QDate& date);

// The program's main window. It owns, for the whole run, the preferences,
// the command center, the base-geography catalogue, the recent-files list and
// the current document, keeps the views in tabs under the ribbon, shows the
// current map and keeps the status bar current.
// A caption drawn over a chart: its text, font and box, on white or clear.
struct TChartCaption {
  QString fText;
  QFont fFont;
  QRect fRect;
  bool fOpaque = false;
};

class TMainForm;

// Freezes the window's map for the life of the object (around a modal
// window).
class TMapFrozen {
public:
  explicit TMapFrozen(TMainForm& form);
  ~TMapFrozen();
  TMapFrozen(const TMapFrozen&) = delete;
  TMapFrozen& operator=(const TMapFrozen&) = delete;

private:
  TMainForm& fForm;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  // parameters: the command line without the program name and without the
  // data-folder switch. Runs the whole creation, the first project included.
  explicit TMainForm(const QStringList& parameters, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Process-wide objects.
  TPreferences& Preferences() const { return *fPreferences; }
  TCommandCenter& CommandCenter() const { return *fCommandCenter; }
  TBaseGeographyList& BaseGeographyList() const { return *fBaseGeographyList; }
  TMRU& MRU() const { return *fMRU; }
  const QStringList& Parameters() const { return fParameters; }

  // The current document, its alignment and the zoom its maps share.
  TProject* Project() const { return fProject.get(); }
  TSalesForceAlignment* Alignment() const;
  TMapZoom* MapZoom() const;
  bool ProjectDirty() const;
  void SetProjectDirty(bool value);

  // Views of the document, in tab order (the first is the territory map):
  // the project's view list.
  TViewList* ViewList() const;
  int ViewCount() const;
  TCustomView* ViewAt(int index) const;
  TViewKind ViewKindAt(int index) const;
  // True for a stored view of a kind this version cannot show.
  bool ViewIsStored(int index) const;
  // -1 while the "New View" tab is active.
  int CurrentViewIndex() const;
  TCustomView* CurrentView() const;
  // The current view when it is a map view this version shows.
  TMapView* CurrentMapView() const;
  bool HasCurrentMapView() const;
  bool HasDistrictMapView() const;
  bool HasRegionMapView() const;

  // Lifecycle.
  void StartUpMessage();
  void RelabelCaptions();
  // Where a file dialog starts when nothing names a folder: the current
  // project's folder, else the user's documents folder.
  QString DialogFolder() const;
  bool IsBusy() const;
  bool IsCursorOverMap() const;
  int DoubleClickLevel(TViewKind kind, TAppMode mode) const;

  // Map painting and the status bar.
  void MapPaintBoxPaint();
  void RefreshView();
  void ApplicationEventsIdle();
  void UpdateLatLongStatus(int x, int y);
  void UpdateGeographyCount();
  // Around every modal window; nested pairs keep the map frozen until the
  // outermost thaw.
  void FreezeMap();
  void ThawMap();
  int FreezeDepth() const { return fFreezeDepth; }
  // The composed picture of the current map (null without one).
  const QImage& CurrentMapPicture() const;
  // The gesture the map composes its overlay for.
  TMouseData& MouseData() const { return *fMouseData; }
  // Times the idle handler rendered.
  int IdleRenderCount() const { return fIdleRenders; }
  const QTimer& IdleTimer() const { return fIdleTimer; }

  // View tabs.
  // Wires the project's view list to the window's controls and settings.
  void SetProjectGUI(TProject& project);
  // The same, then the command center points at the project.
  void OnProjectHookGUI(void* sender, TProject& project);
  // A table (or nobody) asks to show the map: the tab of the map that fits.
  void ShowMapForTable(TCustomView* sender);
  void RebuildViewTabs();
  void AddDistrictMapView();
  void AddRegionMapView();
  void AddOverUnderMapView();
  void AddThematicZipMapView();
  void AddThematicTerritoryMapView();
  void AddBivariateMapView();
  void ChromeTabsActiveTabChanging(int oldIndex, int newIndex);
  void ChromeTabsActiveTabChanged();
  void ChromeTabsButtonAddClick(bool& handled);
  void ChromeTabsButtonCloseTabClick(int index, bool& close);
  void ChromeTabsTabDragStart(int index, bool& allow);
  void ChromeTabsTabDragEnd();
  // Adds a stored view of a kind this version cannot show (a project's view).
  void AddStoredView(TViewKind kind);

  // Ribbon state.
  void UpdateRibbonContexts();
  void SyncLayerButtons();
  void UpdateZoomLevel();
  // The ribbon colour scheme's text colour on the position label.
  void SetStatusLabelFontColor();
  void FillPaletteGallery();
  // "Edit Color Palettes": the edited palettes become every level's, each
  // level keeping its palette by name.
  void EditColorPalettes();
  void ApplyColorPalettes(const TColorPaletteList& palettes);
  void SelectColorGalleryItem(int position);
  void PaletteGroupItemClick(int tag);
  void ZoomDefault();

  // The map tool set of the window.
  TAppMode AppMode() const { return fAppMode; }
  void SetAppMode(TAppMode mode);

  // --- Map interaction: mouse, tools, keys, editing clicks, brushes ---
  // Client pixels of the map paint box; the keyboard rules call these with
  // made-up arguments too.
  void MapPaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void MapPaintBoxMouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void MapPaintBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void MapPaintBoxGesture(QGestureEvent* event);
  // A left double-click at a client pixel: with a query tool, the query
  // window of the single object under it.
  void MapPaintBoxDblClick(const QPoint& point);
  // The end of a double-click's query window, posted behind the events the
  // double-click queued: the mouse counts again.
  void DoubleClickEndMessage();
  // A wheel turn over the map in eighths of a degree (120 a notch).
  void MapPaintBoxMouseWheel(int delta, Qt::KeyboardModifiers shift, const QPoint& point);
  // True when the key was consumed.
  bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
  bool FormKeyUp(int key, Qt::KeyboardModifiers shift);
  void UpdateMapCursor();
  void SetDefaultMode();
  void LoadCursors();
  void StopMouseZoom();
  void StartMouseZoom();
  void RadialMenuCloseUp();
  // The properties dialog of the radial pick: 0 territory, 1 district, 2 region.
  void RunPropertyDialog(int level);
  void RunPersonnelEditor();
  // "Data Definition", with the map wheel detached while the dialog is open.
  void RunDataDefinition();
  void OfferGeographyUpdate();
  void ImportDataFile(const QString& fileName);
  void actImportDataExecute();
  void actImportThirdPartyDataExecute();
  void actCreateDataFileExecute();
  // Whether a provider data file lies beside the geography or in its
  // outside-data folder.
  bool HasThirdPartyData() const;
  // The project's brush.
  TTouchAlign* TouchAlignBrush() const;
  bool IsTouchAlignInProgress() const;
  // The touch-optimize tool, one for the window's life.
  TTouchOptimize* TouchOptimizer() const { return fTouchOptimize.get(); }
  bool IsTouchOptimizeInProgress() const;
  // The radius of the brush in degrees at the current scale.
  double BrushDegreeRadius() const;
  bool Panning() const;
  Qt::MouseButtons ButtonsDown() const;
  TTerritory* RadialTerritory() const;
  TDistrict* RadialDistrict() const;
  TRegion* RadialRegion() const;
  TRadialMenu* TerritoryRadialMenu() const;
  TRadialMenu* DistrictRadialMenu() const;
  TRadialMenu* RegionRadialMenu() const;
  const TBrushRing& BrushRing() const;
  // The cursor number UpdateMapCursor chose last (0 the default cursor).
  int MapCursorNumber() const;
  void MapPaintBoxMouseLeave();
  TKeyTracker& KeyTracker() const;

  // Controls.
  TRibbonBar* Ribbon() const { return fRibbon; }
  TCommandRegistry* Commands() const { return fCommands; }
  // The modal windows opened over the map (paste, queries); tests replace them.
  TModalWindows& ModalWindows() const { return *fModalWindows; }
  void SetModalWindows(std::unique_ptr<TModalWindows> windows) { fModalWindows = std::move(windows); }
  TViewTabBar* ChromeTabs() const { return fTabs; }
  TMapPaintBox* MapPaintBox() const { return fPaintBox; }
  TMainStatusBar* StatusBar() const { return fStatus; }
  QStackedWidget* ViewControl() const { return fViewControl; }
  TPageSelector* NewViewPager() const { return fNewView; }
  TRibbonGallery* PaletteGallery() const { return fPaletteGallery; }
  // The drop-down of the Info tab's "Admin Tools" button.
  QMenu* AdminToolsMenu() const { return fAdminToolsMenu; }
  QLabel* StoredViewLabel() const { return fStoredLabel; }
  QTimer* SplashTimer() { return &fTimer; }
  // The page of the view area that shows.
  TViewPage CurrentPage() const;
  // Texts of the recent pane, in list order.
  QStringList RecentCaptions() const;
  // The display text of a recent-files entry.
  QString GetRecentDisplayText(int index, const QString& text) const;

  // Documents: opening, saving, closing, new project, conversion
  // (MainFormDocuments.cpp).
  // Opens a file by its extension; never raises, a failure keeps the project.
  void LoadFile(const QString& fileName, const TOnTaskProgress& progress = {});
  void actOpenExecute();
  // True when the project was written.
  bool actSaveExecute();
  bool actSaveAsExecute();
  void actCloseExecute();
  void actNewProjectExecute();
  // The new-project wizard in that style; a finished run adopts the project
  // it built or relabels the open one.
  void RunNewForm(TNewStyle style);
  void actToggleJSONExecute();
  void actMergeFilesExecute();
  // Geography packs (MainFormGeography.cpp).
  // Installs a pack file when it is a readable pack.
  void ImportGeography(const QString& fileName);
  void actImportGeographyExecute();
  void actCreateExecute();
  void actDownloadGeographyExecute();
  void actEncodeGeographyPackExecute();
  void actUpdateGeographyExecute();
  // The update check, help, videos and developer commands (MainFormInfo.cpp).
  static constexpr int kUpdateCheckTimeoutMs = 15000;
  static constexpr int kSpeedTestRenders = 100;
  static constexpr int kBenchmarkTerritories = 300;
  // The version the program runs as: four numbers.
  static QString RunningVersion();
  // The help start page installed in the data folder.
  static QString HelpFileName();
  // The window F1 shows the help in; none before the first F1.
  THelpWindow* HelpWindow() const;
  void actApplicationUpdateExecute();
  void actSpeedTestExecute();
  void actOptimizerTestingExecute();
  // Tests: sets up the update check's fetcher further (a test authority).
  void SetVersionFetcherSetup(std::function<void(THttpFetcher&)> setup) { fPrepareVersionFetcher = std::move(setup); }
  void dxBarApplicationMenuExtraPaneItemClick(int index);
  // Repositories (MainFormRepository.cpp). Opens the folder as a repository;
  // never raises, a failure keeps the project and the repository.
  void LoadRepository(const QString& folder);
  void actOpenRepositoryExecute();
  // True when the project was written.
  bool actSaveRepositoryExecute();
  bool actSaveAsRepositoryExecute();
  // The repository last opened or saved; nullptr when none.
  TRepository* Repository() const { return fRepository.get(); }
  // Files dropped on the window: the first, when it is a spreadsheet.
  void DropFilesMessage(const QStringList& fileNames);
  // The document name shown in the caption; empty for a new project.
  const QString& DocumentName() const { return fDocumentName; }
  // The caption of the open document: its file or repository folder name,
  // "[*]" and " - Terivane"; "Terivane[*]" for a new project. The mark shows
  // as "*" while closing would ask to save.
  QString DocumentCaption() const;
  // A caption of timings and scale in place of the document's, until the
  // active ribbon tab changes, the project changes or another document is
  // named.
  void SetDebugCaption(const QString& text);
  // The caption and the unsaved-changes mark brought up to date.
  void SyncCaption(bool force = false);
  // Replaced projects not freed yet: they go once the window has painted
  // the project that replaced them, or soon after when it does not paint.
  int RetiredProjectCount() const { return int(fRetiredProjects.size()); }

  // Tests: the clip rectangle the last paint copied.
  int PaintCount() const { return fPaintCount; }
  // The grid of the table page, its sort-image cell and popup menu.
  TTableGridWidget* TableGrid() const { return fTableGrid; }
  TChartWidget* ChartWidget() const { return fChart; }
  TTableGridWidget* ChartGrid() const { return fChartGrid; }
  TChartWidget* SimpleChartWidget() const { return fSimpleChart; }
  TTableIcon& TableIcon() const { return *fTableIcon; }
  TTablePopupMenu& TablePopup() const { return *fTablePopup; }

  // Chart items and events (MainFormCharts.cpp).
  // The "Chart" tab from the value chart, then its set-up.
  void FillChartCombos(TSimpleTerritoryChartView& view);
  // The show flags, bound edits and colour from the view.
  void SetChartBoundFormats(TSimpleTerritoryChartView& view);
  // A click on a series of the value chart: a bound line starts a drag.
  void ChartClickSeries(int seriesIndex);
  // Moves a dragged bound line to the value at a pixel row.
  void ChartMouseMove(Qt::KeyboardModifiers shift, int y);
  void ChartMouseUp();
  // The bound line being dragged (series 3 lower, 4 upper), or -1.
  int DraggedBoundSeries() const { return fDraggedBound; }
  // The count captions over a drawing of the value chart, and where they go
  // on a device.
  void ChartAfterDraw(const TChart& chart, QPainter& painter);
  std::vector<TChartCaption> ChartCaptions(const TChart& chart, QPaintDevice* device) const;
  // The "Center Analysis" tab from the centre chart, then its set-up.
  void FillCenterChartCombos(TTerritoryCenterChartView& view);
  // A click on a centre chart bar: zooms the map to its territory and shows it.
  void SimpleChartClickSeries(TChart& chart, int seriesIndex, int pointIndex);
  // Zooms the shared zoom to a box, 3 % wider on every side when asked; a
  // box without area leaves the zoom.
  void ZoomToBox(TGeoBox box, bool widen = true);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void FormCreate();
  // Map interaction (MainFormTools.cpp, MainFormMouse.cpp, MainFormEdit.cpp).
  // The ribbon's map commands; nullptr for an id that is not one.
  QAction* RegisterMapCommand(const QString& id, const QString& caption, const QString& icon);
  void CreateRadialMenus();
  void ApplyMapCursor(int number);
  void CreateMapInteraction();
  void AttachMapInteraction();
  void PaintMapInteraction(QPainter& painter, const QRect& clip,
                           const std::function<void(QPainter&, const QRect&)>& paintMap);
  void DrawMap(const QImage& picture);
  void MoveBrushRing(const QPoint& point);
  void SetBrushRadius(int radius);
  void ChooseMapTool(TAlignmentMode tool, const QString& id);
  void ChooseScope(int scope);
  bool IsLevelMap() const;
  bool IsTerritoryMap() const;
  // What commands need of the window (MainFormNeeds.cpp), tested in this
  // order: Lacks names the first need not met ("Needs at least one
  // territory"), empty when all are met; Needs gives it as a command's
  // fLacking.
  enum TNeed : unsigned {
    ndNotBusy = 1u << 0,       // no table cell being edited
    ndProject = 1u << 1,       // a project with its alignment
    ndMapView = 1u << 2,       // a map view current
    ndLevelMap = 1u << 3,      // a territory, district or region map current
    ndTerritoryMap = 1u << 4,  // a territory map current
    ndTerritories = 1u << 5,   // at least one territory
    ndPeople = 1u << 6,        // at least one person, of any role
    ndReps = 1u << 7,          // at least one representative
    ndAccounts = 1u << 8,      // at least one account
    ndNumericData = 1u << 9,   // at least one numeric data field
    ndInternet = 1u << 10,     // a network connection
    ndView = 1u << 11,         // a view current (not the "New View" tab)
  };
  QString Lacks(unsigned needs) const;
  std::function<QString()> Needs(unsigned needs, std::function<QString()> more = {}) const;
  void MapZoomAbout(int x, int y, bool zoomIn);
  void OpenRadialMenu(Qt::KeyboardModifiers shift, int x, int y);
  void RecolorClick(Qt::KeyboardModifiers shift);
  void ToggleClick(bool lock);
  void TouchAlignPress(Qt::MouseButton button, Qt::KeyboardModifiers shift, double latitude, double longitude);
  void TouchAlignStep(Qt::KeyboardModifiers shift, int x, int y);
  void TouchAlignRelease();
  void TouchOptimizePress(double latitude, double longitude);
  void TouchOptimizeStep(int x, int y);
  void TouchOptimizeRelease();
  // The query tools' gesture (MainFormMouse.cpp).
  void QueryPress(Qt::KeyboardModifiers shift, int x, int y);
  void QueryStep(Qt::KeyboardModifiers shift, int x, int y);
  void QueryRelease(Qt::KeyboardModifiers shift);
  // The gesture ends without a window: the highlight goes.
  void DropQuerySelection();
  // A query window on the selection between freezing and thawing the map;
  // prepare runs once the map is frozen. The gesture and the highlight go
  // when the window has closed.
  void RunQueryWindow(TQueryWindowKind kind, TMapSelection& selection, const QPoint& screen,
                      const std::function<void()>& prepare);
  void RegisterOptimizerCommands();
  // Personnel assignment and the conurbation links.
  void RegisterAssignmentCommands();
  void ClearGesture();
  std::unique_ptr<TMapInteraction> fInteraction;
  std::unique_ptr<TModalWindows> fModalWindows = MakeProgramModalWindows();
  void FormShow();
  bool FormCloseQuery();
  void FormDestroy();
  void TimerTimer();

  void CreateControls();
  void CreateRibbon();
  void CreateCommands();
  void CreateNewViewPage();
  // The "Over & Under" tab: its items, filled from the view when one is shown.
  void CreateOverUnderItems();
  void FillOverUnderCombos(TTerritoryMapOverUnder& view);
  void SetOverUnderBoundFormats(TTerritoryMapOverUnder& view);
  TTerritoryMapOverUnder* CurrentOverUnderMap() const;
  // The "Bivariate Map" tab.
  void CreateBivariateItems();
  void FillBivariateCombos(TBivariateThematicMap& view);
  void SetBreakPointFormats(TBivariateThematicMap& view);
  TBivariateThematicMap* CurrentBivariateMap() const;
  // The "Thematic Analysis" tab; the gallery is built once at start-up.
  void CreateThematicItems();
  void FillThematicGallery();
  void FillThematicCombos(TThematicMapView& view);
  void ThematicGalleryGroupItemClick(int tag);
  TThematicMapView* CurrentThematicMap() const;
  // The territory map's "Hotspot" group.
  void CreateHotspotItems();
  // The "Chart" and "Center Analysis" tabs.
  void CreateChartItems();
  void CreateCenterChartItems();
  TSimpleTerritoryChartView* CurrentValueChart() const;
  TTerritoryCenterChartView* CurrentCenterChart() const;
  // The bound edits show the view's values.
  void ShowLowerBoundEdits(const TSimpleTerritoryChartView& view);
  void ShowUpperBoundEdits(const TSimpleTerritoryChartView& view);
  void EnableBoundItems(const TSimpleTerritoryChartView& view);
  void FillHotspotCombos(TTerritoryMapView& view);
  TTerritoryMapView* CurrentTerritoryMap() const;
  void RegisterLayerCommands();
  // The editors and table commands of later work, and the Info tab's
  // administrator tools.
  void RegisterEditorCommands();
  // The geographic exports (MainFormExport.cpp): the export dialog in the
  // administrator tools and the GeoJSON of all territories; the territory
  // menu's GeoJSON item.
  void RegisterGeoExportCommands();
  void actExportToExcelExecute();
  void actExportStaticLayerExecute();
  void actFilterByStaticLayerExecute();
  QAction* RegisterGeoJSONTerritoryCommand();
  // The territory menu's KML or KMZ file of one territory.
  QAction* RegisterKMLTerritoryCommand();
  // The territory menu's workbook of one territory.
  QAction* RegisterTerritoryExcelCommand();
  // Closes the territory menu and takes the territory it was opened on.
  const TTerritory* TakeRadialTerritory();
  // The table and map-picture buttons of the ribbon's groups; nullptr for an
  // id that is not one.
  QAction* RegisterExportCommand(const QString& id, const QString& caption, const QString& icon);
  // Save To Excel and Copy Table of a level: 0 territories, 1 districts,
  // 2 regions.
  void SaveTableToExcel(int level);
  void CopyTable(int level);
  // The export question of a level's table, then its save or copy.
  void ExportTable(int level);
  // The column chooser of a level's current table view, then the view
  // refreshed.
  void EditTableColumns(int level);
  // The current view when it is the level's table view, else nullptr.
  TCustomTableView* LevelTableView(int level) const;
  // The territory report, the historic zip-code report, the special export
  // and the print shortcut.
  void RegisterWorkbookCommands();
  // Map pictures (MainFormPictures.cpp).
  void actCopyMapToClipboardExecute();
  void actSaveMapExecute();
  // The chart pictures of the "Chart" and "Center Analysis" tabs.
  void RegisterChartPictureCommands();
  // The chart control of the current chart view; nullptr for another view.
  TChart* CurrentViewChart() const;
  void actCopyChartExecute();
  void actSaveChartExecute();
  void RegisterCleanUpCommand();
  // Batch rename and delete, the anonymizer.
  void RegisterToolDialogCommands();
  // The index and gravity wizards and territory placement.
  void RegisterDataToolCommands();
  void NewDefaultProject();
  // Loads a project file named on the command line; false when none loaded.
  bool LoadCommandLineFile(const QString& fileName);
  // The window's state for a project just put in place.
  void AdoptProject();
  void PointCommandCenter();
  void AttachMapHandlers();
  void DetachMapHandlers();
  void PaintMap(QPainter& painter, const QRect& clip);
  void PaintSnapshot(QPainter& painter, const QRect& clip);
  void ArmIdle();
  void RenderCurrentMap();
  // While the map is frozen: the current map rendered into the snapshot the
  // paint box shows.
  void RenderIntoSnapshot();
  // The frozen picture: a copy of the current map view's picture.
  void SnapshotCurrentMap();
  void FitZoomToPaintBox();
  // Appends the view to the list and gives it its tab.
  void AddView(std::unique_ptr<TCustomView> view);
  // Constructs a map view of a kind on the project's shared layers, with the
  // settings a new view of that kind starts with, and adds it.
  void AddMapOfLevel(TViewKind kind);
  // After a portable workbook opened: a territory table when the project has
  // territories, a district table when it has more than one district, each
  // once this version can create it.
  void AddWorkbookTableViews();
  int TabOfView(const TCustomView* view) const;
  void ShowPage(TViewPage page);
  void FillRecentFiles(const std::vector<TMRUEntry>& entries);
  void RecentClick(int index, const QString& fileName);
  QIcon TabImage(int image) const;
  TVocabulary Words() const;
  QString TabCaptionAt(int index) const;
  // Documents (MainFormDocuments.cpp).
  void CreateDocumentCommands(TApplicationMenu* menu);
  // Registers one of the geography commands and returns its action.
  QAction* RegisterGeographyCommand(const QString& id);
  // Registers the commands of MainFormInfo.cpp; returns the update command.
  QAction* RegisterInfoCommands();
  std::function<void(THttpFetcher&)> fPrepareVersionFetcher;
  // The installer window on a pack, between freezing and thawing the map.
  void RunPackInstaller(const QString& fileName);
  // The update-geography window in its details or check mode, between
  // freezing and thawing the map.
  void RunUpdateGeography(bool fileOpenCheck);
  // The notice for a file whose geography is not installed.
  void ShowInvalidGeography(const QString& fileName, const QString& country, const QString& geography, int version);
  std::unique_ptr<TProject> MakeDefaultProject(const TOnTaskProgress& progress);
  bool AskToSave(const QString& text, const QString& saveCaption, const QString& withoutCaption,
                 bool toRepository = false);
  // Saves to the open repository when its folder exists, else with "Save".
  bool SaveToRepositoryOrFile();
  std::unique_ptr<TRepository> MakeRepository(const QString& folder);
  // The window no longer works on a repository; the object goes once the
  // event that may be running inside it has returned.
  void DropRepository();
  void ReplaceProject(std::unique_ptr<TProject> project);
  void FinishLoading();
  void SetDocumentName(const QString& name);
  // After a successful save to the file or folder: clean, named, commands
  // brought up to date.
  void SavedAs(const QString& name);
  void RetireProject(std::unique_ptr<TProject> project);
  void FreeRetiredProjects();

  QStringList fParameters;
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TCommandCenter> fCommandCenter;
  std::unique_ptr<TTouchOptimize> fTouchOptimize;
  std::unique_ptr<TBaseGeographyList> fBaseGeographyList;
  std::unique_ptr<TMRU> fMRU;

  // The document.
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TRepository> fRepository;

  // Interaction state.
  TAppMode fAppMode;
  bool fSwitchFlag = false;
  int fFreezeDepth = 0;
  std::unique_ptr<TMouseData> fMouseData;
  QImage fMapSnapshot;
  QTimer fIdleTimer;
  int fIdleRenders = 0;
  QTimer fTimer;  // closes the splash
  bool fShown = false;
  bool fClosing = false;
  int fPaintCount = 0;
  QString fDocumentName;
  QString fDebugCaption;
  QPointer<THelpWindow> fHelpWindow;
  QString fCaptionShown;  // the caption SyncCaption last set
  std::vector<std::unique_ptr<TProject>> fRetiredProjects;
  QTimer fFreeTimer;
  QObject* fPaintWatch = nullptr;

  // Controls.
  TCommandRegistry* fCommands = nullptr;
  TRibbonBar* fRibbon = nullptr;
  TRibbonGallery* fPaletteGallery = nullptr;
  TRibbonCombo* fOverUnderData = nullptr;
  TRibbonCheck* fOverUnderShading = nullptr;
  TRibbonColorEdit* fUnderColor = nullptr;
  TRibbonNumberEdit* fLowerValue = nullptr;
  TRibbonNumberEdit* fLowerPercentage = nullptr;
  TRibbonColorEdit* fOverColor = nullptr;
  TRibbonNumberEdit* fUpperValue = nullptr;
  TRibbonNumberEdit* fUpperPercentage = nullptr;
  TRibbonCombo* fBivariateX = nullptr;
  TRibbonCombo* fBivariateY = nullptr;
  TRibbonNumberEdit* fXDivide = nullptr;
  TRibbonNumberEdit* fYDivide = nullptr;
  TRibbonColorEdit* fLowHigh = nullptr;
  TRibbonColorEdit* fLowLow = nullptr;
  TRibbonColorEdit* fHighHigh = nullptr;
  TRibbonColorEdit* fHighLow = nullptr;
  TRibbonCombo* fThematicData = nullptr;
  TRibbonCheck* fHideUnassigned = nullptr;
  TRibbonGallery* fThematicGallery = nullptr;
  TRibbonCombo* fHotspotData = nullptr;
  TRibbonSpinEdit* fHotspotContrast = nullptr;
  TRibbonSpinEdit* fRadius = nullptr;
  TRibbonCombo* fChartData = nullptr;
  TRibbonCheck* fShowPoints = nullptr;
  TRibbonCheck* fShowAverage = nullptr;
  TRibbonCheck* fShowInRange = nullptr;
  TRibbonCheck* fZeroMinimum = nullptr;
  TRibbonCheck* fSyncBounds = nullptr;
  TRibbonCheck* fMultiColored = nullptr;
  TRibbonColorEdit* fSeriesColor = nullptr;
  TRibbonCheck* fShowLowerBound = nullptr;
  TRibbonCheck* fShowLowerBoundCount = nullptr;
  TRibbonCheck* fShowUnderCapacity = nullptr;
  TRibbonNumberEdit* fLowerBoundValue = nullptr;
  TRibbonNumberEdit* fLowerBoundPercent = nullptr;
  TRibbonCheck* fShowUpperBound = nullptr;
  TRibbonCheck* fShowUpperBoundCount = nullptr;
  TRibbonCheck* fShowOverage = nullptr;
  TRibbonNumberEdit* fUpperBoundValue = nullptr;
  TRibbonNumberEdit* fUpperBoundPercent = nullptr;
  int fDraggedBound = -1;
  std::unique_ptr<TChartGridLook> fChartGridLook;
  TRibbonCombo* fCenterChartType = nullptr;
  TRibbonCombo* fCenterChartMetric = nullptr;
  TRibbonCheck* fCenterChartShowPercentage = nullptr;
  TRibbonNumberEdit* fCenterChartRadius = nullptr;
  TRibbonNumberEdit* fCenterChartMaxRadius = nullptr;
  TRibbonCombo* fCenterChartColorStyle = nullptr;
  TRibbonColorEdit* fCenterChartColor = nullptr;
  QToolButton* fShowPointZipsButton = nullptr;
  QMenu* fAddViewMenu = nullptr;
  QMenu* fAdminToolsMenu = nullptr;
  TViewTabBar* fTabs = nullptr;
  QStackedWidget* fViewControl = nullptr;
  TMapPaintBox* fPaintBox = nullptr;
  TTableGridWidget* fTableGrid = nullptr;
  TChartWidget* fChart = nullptr;
  TTableGridWidget* fChartGrid = nullptr;
  TChartWidget* fSimpleChart = nullptr;
  std::unique_ptr<TTableIcon> fTableIcon;
  std::unique_ptr<TTablePopupMenu> fTablePopup;
  QLabel* fStoredLabel = nullptr;
  TPageSelector* fNewView = nullptr;
  std::vector<std::pair<TViewCard*, TViewKind>> fCards;
  TMainStatusBar* fStatus = nullptr;
};
