// Tool modes, scope and brush options, zoom commands, the keyboard, the
// mouse wheel and the map cursor of the main window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSlider>
#include <QWheelEvent>
#include <stdexcept>

#include "app/IslandList.h"
#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "app/ModalWindows.h"
#include "app/MapPaintBox.h"
#include "app/layersdialog/LayersForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/MainStatusBar.h"
#include "widgets/RibbonBar.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "dialogs/AnonymizeForm.h"
#include "dialogs/AutoRenameForm.h"
#include "dialogs/DeleteForm.h"
#include "dialogs/FindForm.h"
#include "dialogs/InfoForms.h"
#include "dialogs/TaskListForm.h"
#include "docexport/ExportViewForm.h"
#include "geometry/GeoShape.h"
#include "map/layers/SegmentLayer.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/view/TouchAlign.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "optimizer/ui/CleanAlignmentForm2.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// The tool commands.
enum TToolView { tvAnyMap, tvLevelMap, tvTerritoryMap };

// Ties a ribbon command to the tool it selects. RegisterMapCommand uses the view requirement to
// decide when the button is enabled.
struct TToolCommand {
  const char* fId;
  TAlignmentMode fTool;
  TToolView fView;  // the current view it needs
};

// Adding a row is enough for RegisterMapCommand to treat an id as a tool. The row for
// actTouchAlign has to stay, since SetDefaultMode falls back to it and uses the result without a
// test.
constexpr TToolCommand kToolCommands[] = {
    {"actLassoSelect", amQueryLasso, tvLevelMap},
    {"actCircleSelect", amQueryCircle, tvLevelMap},
    {"actTerritorySelect", amQueryPolygonTerritory, tvLevelMap},
    {"actTerritoryCircleSelect", amQueryCircleTerritory, tvLevelMap},
    {"actPan", amPan, tvAnyMap},
    {"actZoomIn", amZoomIn, tvAnyMap},
    {"actZoomOut", amZoomOut, tvAnyMap},
    {"actDistance", amDistance, tvAnyMap},
    {"actRecolor", amRecolor, tvLevelMap},
    {"actTouchAlign", amTouchAlign, tvLevelMap},
    {"actTouchOptimize", amTouchOptimize, tvTerritoryMap},
};

// Gives null for an id that is not a tool. RegisterMapCommand relies on that to go on to its other
// kinds of command, and SetDefaultMode to spot a stored mode it cannot use.
const TToolCommand* FindTool(const QString& id)
{
  for (const TToolCommand& c : kToolCommands)
    if (id == QLatin1String(c.fId))
      return &c;
  return nullptr;
}

// Scope commands: id, scope, stored value.
struct TScopeCommand {
  const char* fId;
  TAlignmentScope fScope;
  // The number written to the preferences. It is separate from the enum's own value and is not
  // consecutive: 2 is not in the table, and SetDefaultMode accepts just 0, 1 and 3.
  int fStored;
};

constexpr TScopeCommand kScopeCommands[] = {
    {"actZipAccounts", asZipsAccounts, 0}, {"actOnlyZips", asZips, 1}, {"actOnlyAccounts", asAccounts, 3}};

// The Delete buttons of the table tabs: the level's table and its checked
// rows.
struct TTableDelete {
  const char* fId;
  TViewKind fKind;
  // A plain function pointer, which the lambdas in the table can convert to because they capture
  // nothing.
  bool (*fSomeChecked)(const TSalesForceAlignment&);
  // A member function pointer, called on the current command center at execution; the table itself
  // holds no object.
  void (TCommandCenter::*fDelete)();
};

const TTableDelete kTableDeletes[] = {
    {"actDeleteTableTerritory", vkTerritoryTable, [](const TSalesForceAlignment& a) { return a.Territory().SomeChecked(); },
     &TCommandCenter::DeleteCheckedTerritories},
    {"actDeleteDistricts", vkDistrictTable, [](const TSalesForceAlignment& a) { return a.District().SomeChecked(); },
     &TCommandCenter::DeleteCheckedDistricts},
    {"actDeleteCheckedRegions", vkRegionTable, [](const TSalesForceAlignment& a) { return a.Region().SomeChecked(); },
     &TCommandCenter::DeleteCheckedRegions},
};

constexpr int kMinRadius = 10;
// SetBrushRadius keeps the brush between these two limits, in pixels, for the keys and the wheel
// alike.
constexpr int kMaxRadius = 200;
// Qt reports wheel turns in eighths of a degree, and one notch of a common mouse wheel is 15
// degrees, so 15 * 8 = 120.
constexpr int kWheelNotch = 120;

}  // namespace

// ---------------------------------------------------------------------------
// Commands

void TMainForm::RegisterCleanUpCommand()
{
  TCommand c;
  c.fId = QStringLiteral("actCleanAlignment");
  c.fCaption = QStringLiteral("Clean Up Alignment");
  c.fIcon = QStringLiteral("checks");
  c.fLacking = Needs(ndNotBusy | ndView | ndTerritories);
  c.fExecute = [this] {
    TCleanAlignmentForm2 form(this);
    try {
      form.Execute(*fCommandCenter);
    } catch (...) {
      // What the clean-up did before its error stays, as one undo step.
      RefreshView();
      throw;
    }
    RefreshView();
  };
  TRibbonPage* tools = fRibbon->Tab(QStringLiteral("rtTools"));
  // The Optimize group is shared with the batch delete button. Each registration looks for it
  // first and makes it when needed, so the two may be registered in either order without a second
  // group.
  TRibbonGroup* group = tools->Group(QStringLiteral("Optimize"));
  if (!group)
    group = tools->AddGroup(QStringLiteral("Optimize"));
  group->AddSmallButton(fCommands->Register(c));
}

void TMainForm::RegisterToolDialogCommands()
{
  TRibbonPage* tools = fRibbon->Tab(QStringLiteral("rtTools"));
  TCommand rename;
  rename.fId = QStringLiteral("actBatchRename");
  rename.fCaption = QStringLiteral("Batch Rename");
  rename.fIcon = QStringLiteral("pencil");
  rename.fLacking = Needs(ndNotBusy | ndProject, [this] {
    const TSalesForceAlignment* a = Alignment();
    // One entry on any of the three levels is enough. The alignment is used without a test because
    // ndProject is asked for in the same call.
    if (a->Territory().Count() > 0 || a->District().Count() > 0 || a->Region().Count() > 0)
      return QString();
    const TVocabulary w = Words();
    return QStringLiteral("Needs at least one ") + w.fTerritoryName.toLower() + QStringLiteral(", ") +
           w.fDistrictName.toLower() + QStringLiteral(" or ") + w.fRegionName.toLower();
  });
  rename.fExecute = [this] {
    TAutoRenameForm form(this);
    form.Execute(*fProject, *fCommandCenter);
    RefreshView();
  };
  TRibbonGroup* ai = tools->Group(QStringLiteral("AI"));
  if (!ai)
    ai = tools->AddGroup(QStringLiteral("AI"));
  ai->AddSmallButton(fCommands->Register(rename));

  TCommand del;
  del.fId = QStringLiteral("actBatchDelete");
  del.fCaption = QStringLiteral("Batch Delete");
  del.fIcon = QStringLiteral("trash");
  del.fLacking = Needs(ndNotBusy | ndView | ndProject);
  del.fExecute = [this] {
    TDeleteForm form(this);
    try {
      form.Execute(*Alignment(), *fCommandCenter);
    } catch (...) {
      // An error can come after part of the work is done, so the views are refreshed before the
      // exception goes on to the caller. Without this they could still show what has been deleted.
      RefreshView();
      throw;
    }
    RefreshView();
  };
  TRibbonGroup* group = tools->Group(QStringLiteral("Optimize"));
  if (!group)
    group = tools->AddGroup(QStringLiteral("Optimize"));
  group->AddSmallButton(fCommands->Register(del));

  TCommand c;
  c.fId = QStringLiteral("actAnonymize");
  c.fCaption = QStringLiteral("Anonymize Rep Names");
  c.fIcon = QStringLiteral("user");
  c.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A);
  c.fLacking = Needs(ndNotBusy | ndPeople);
  c.fExecute = [this] {
    TAnonymizeForm form(this);
    form.Execute(*fCommandCenter);
    RefreshView();
  };
  // Registered without adding a button to the tab, unlike the two commands before it; the shortcut
  // set above is its way in here.
  fCommands->Register(c);

  TCommand islands;
  islands.fId = QStringLiteral("actIslands");
  islands.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T);
  // This command has no fLacking check, so it can be started at any time and must test for an
  // alignment itself.
  islands.fExecute = [this] {
    if (!Alignment())
      return;
    // The list is made before the dialog shows.
    const QByteArray text = IslandListText(Alignment()->Zipcode());
    TFileDialogSetup setup;
    setup.fTitle = Words().fShapeName + QStringLiteral(" Islands");
    setup.fTypes = {{QStringLiteral("Comma Separated Variables"), QStringLiteral("*.csv")}};
    setup.fTypeIndex = 1;
    setup.fDefaultExtension = QStringLiteral(".csv");
    setup.fFileName = QStringLiteral("Islands.csv");
    setup.fFolder = DialogFolder();
    setup.fOverwritePrompt = true;
    const QString fileName = ApplyDefaultExtension(Prompts().SaveFile(setup), setup);
    // An empty name ends the command with nothing written. The extension has been applied by now,
    // so the name used below is the final one, and the error message shows that same name.
    if (fileName.isEmpty())
      return;
    try {
      // A failure to write is shown to the user here and goes no further, since nothing in the
      // project has changed and there is nothing to refresh.
      SaveIslandList(text, fileName);
    } catch (const std::exception& e) {
      Prompts().MessageDetail(TPromptKind::pkError, QCoreApplication::applicationName(),
                              QStringLiteral("Error saving file"),
                              fileName + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
    }
  };
  fCommands->Register(islands);
}

// Builds and registers the command that belongs to an id: first the tools and scopes from their
// tables, then the single commands one by one. Each branch returns as soon as it has registered,
// so an id is handled once. The caller gets null for an id that no branch knows.
QAction* TMainForm::RegisterMapCommand(const QString& id, const QString& caption, const QString& icon)
{
  // Commands may be registered before CreateMapInteraction runs. Both create the object just when
  // it is missing, so whichever comes first makes it and the other keeps it.
  if (!fInteraction)
    fInteraction = std::make_unique<TMapInteraction>();
  TCommand c;
  c.fId = id;
  c.fCaption = caption;
  c.fIcon = icon;
  if (const TToolCommand* tool = FindTool(id)) {
    const TAlignmentMode mode = tool->fTool;
    c.fGroup = QStringLiteral("MapTools");
    switch (tool->fView) {
    case tvTerritoryMap:
      c.fLacking = Needs(ndNotBusy | ndTerritoryMap);
      break;
    case tvLevelMap:
      c.fLacking = Needs(ndNotBusy | ndLevelMap);
      break;
    case tvAnyMap:
      c.fLacking = Needs(ndNotBusy | ndMapView);
      break;
    }
    // Mode and id are captured by value, because id is a reference parameter that need not outlive
    // this call.
    c.fExecute = [this, mode, id] { ChooseMapTool(mode, id); };
    return fCommands->Register(c);
  }
  for (const TScopeCommand& s : kScopeCommands) {
    if (id != QLatin1String(s.fId))
      continue;
    c.fGroup = QStringLiteral("MapScope");
    const int stored = s.fStored;
    // The account scope needs accounts and cannot be chosen while the brush is the tool.
    // ChooseMapTool covers the opposite order: choosing a brush tool while this scope is set moves
    // the scope back to 0.
    if (s.fScope == asAccounts)
      c.fLacking = Needs(ndNotBusy | ndTerritoryMap | ndAccounts, [this] {
        return fAppMode.Contains(amTouchAlign) ? QStringLiteral("Not with the brush: choose another tool first")
                                               : QString();
      });
    else
      c.fLacking = Needs(ndNotBusy | ndTerritoryMap);
    c.fExecute = [this, stored] { ChooseScope(stored); };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actLockOverrides") || id == QLatin1String("actKeepPointZipsWithHost")) {
    c.fCheckable = true;
    const bool lock = id == QLatin1String("actLockOverrides");
    c.fLacking = Needs(ndNotBusy | ndTerritoryMap);
    // The new state is the opposite of the one shown. It goes to the button and to the preferences
    // together, so the two stay in step.
    c.fExecute = [this, id, lock] {
      const bool checked = !fCommands->IsChecked(id);
      fCommands->SetChecked(id, checked);
      if (lock)
        fPreferences->SetLockOverrides(checked);
      else
        fPreferences->SetPointZipFollowsHost(checked);
    };
    QAction* action = fCommands->Register(c);
    // The check mark can be set only once the command is registered, hence the order. It starts
    // from the stored preference, not from unchecked.
    fCommands->SetChecked(id, lock ? fPreferences->LockOverrides() : fPreferences->PointZipFollowsHost());
    return action;
  }
  if (id == QLatin1String("actUndo") || id == QLatin1String("actRedo")) {
    const bool undo = id == QLatin1String("actUndo");
    c.fShortcut = QKeySequence(Qt::CTRL | (undo ? Qt::Key_Z : Qt::Key_Y));
    // The reasons are tested in order and the first that applies is shown. A brush stroke in
    // progress blocks both commands, while Touch Optimize in progress blocks redo alone, so undo
    // remains available during it.
    c.fLacking = Needs(ndNotBusy | ndProject, [this, undo] {
      if (IsTouchAlignInProgress())
        return QStringLiteral("Finish the brush stroke first");
      if (undo ? !fCommandCenter->CanUndo() : !fCommandCenter->CanRedo())
        return undo ? QStringLiteral("Nothing to undo") : QStringLiteral("Nothing to redo");
      return !undo && IsTouchOptimizeInProgress() ? QStringLiteral("Finish Touch Optimize first") : QString();
    });
    c.fExecute = [this, undo] {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // Override cursors form a stack, so the one set above must be removed exactly once. The
      // destructor does that at the end of the handler, after the refresh, and also when undo or
      // redo throws.
      struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
      } restore;
      if (undo)
        fCommandCenter->Undo();
      else
        fCommandCenter->Redo();
      RefreshView();
    };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actZoomInButton") || id == QLatin1String("actZoomOutButton")) {
    const bool in = id == QLatin1String("actZoomInButton");
    c.fLacking = Needs(ndNotBusy | ndMapView, [this, in] {
      const int level = MapZoom()->GetZoomLevel();
      // Levels run from 0 to ZoomLevelCount() - 1. With 12 levels, zooming in is offered up to
      // level 10 and zooming out from level 1.
      if (in ? level < MapZoom()->ZoomLevelCount() - 1 : level > 0)
        return QString();
      return in ? QStringLiteral("Zoomed in as far as the map goes") : QStringLiteral("Zoomed out as far as the map goes");
    });
    c.fExecute = [this, in] {
      TMapZoom& zoom = *MapZoom();
      const int level = zoom.GetZoomLevel();
      // The limits are applied again at execution, so the command cannot leave the range even if
      // the level has changed since it was enabled.
      zoom.SetZoomLevel(in ? qMin(level + 1, zoom.ZoomLevelCount() - 1) : qMax(level - 1, 0));
      UpdateZoomLevel();
      MapPaintBoxPaint();
    };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actMapLayers")) {
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_L);
    c.fLacking = Needs(ndNotBusy | ndMapView);
    c.fExecute = [this] {
      auto* view = dynamic_cast<TMapView*>(CurrentView());
      if (!fProject || !view)
        return;
      // Declared outside the block because the form is gone by the time the answer is needed.
      bool changed = false;
      {
        // The map is frozen for as long as this object lives. It is declared before the form, so
        // the form is destroyed first and the map is released last.
        const TMapFrozen frozen(*this);
        TLayersForm form(this);
        form.Execute(*fProject, *view, *fPreferences);
        changed = form.Changed();
      }
      // The dialog edits segments and accounts outside the history.
      fCommandCenter->Clear();
      // The project is marked as changed just when the dialog reports a change, whereas the
      // history above is cleared in either case.
      if (changed)
        SetProjectDirty(true);
      SyncLayerButtons();
      const int active = CurrentViewIndex();
      // Runs the tab change with the same tab as old and new, so that the handling of a tab switch
      // is repeated for the view already showing.
      ChromeTabsActiveTabChanging(active, active);
      RefreshView();
    };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actExportViewAsPDF")) {
    c.fLacking = Needs(ndNotBusy | ndMapView);
    c.fExecute = [this] {
      auto* view = dynamic_cast<TMapView*>(CurrentView());
      if (!view || !MapZoom())
        return;
      TExportViewForm form(this);
      form.Execute(view, MapZoom()->Box(), MapZoom()->DefaultZoom());
    };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actNeighboringZipcodes")) {
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N);
    c.fLacking = Needs(ndNotBusy | ndProject);
    c.fExecute = [this] {
      // The links are drawn on the first map, the territory map.
      fTabs->SetActiveIndex(0);
      // Looked up at index 0, to go with the tab activated above, and not through the current
      // view. The command is offered for any project, so the view and its selection are tested
      // here.
      auto* view = dynamic_cast<TMapView*>(ViewAt(0));
      if (!fProject || !view || !view->Selected())
        return;
      ModalWindows().Neighbors(*fProject, *fPreferences, *view->Selected(), [this] { RefreshView(); });
      RefreshView();
    };
    return fCommands->Register(c);
  }
  for (const TTableDelete& d : kTableDeletes) {
    if (id != QLatin1String(d.fId))
      continue;
    // Points into a table with static lifetime, so the lambdas may keep it after this function
    // returns.
    const TTableDelete* table = &d;
    c.fLacking = Needs(ndNotBusy | ndProject, [this, table] {
      const int current = CurrentViewIndex();
      // The index is range-checked before it is passed to the view functions, and the order of
      // these tests matters for that. A stored view does not count as the table, even when it
      // shows similar rows.
      if (current < 0 || current >= ViewCount() || ViewIsStored(current) || ViewKindAt(current) != table->fKind)
        return QStringLiteral("Needs its table: switch to the table's tab");
      // Reads the checked rows each time the state is asked for, so the button follows the check
      // boxes of its own level.
      return table->fSomeChecked(*Alignment()) ? QString() : QStringLiteral("Check the rows to delete first");
    });
    c.fExecute = [this, table] {
      ((*fCommandCenter).*(table->fDelete))();
      RefreshView();
    };
    return fCommands->Register(c);
  }
  // Work of later versions, with their window shortcuts.
  if (id == QLatin1String("actSimpleSearch")) {
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_F);
    c.fLacking = Needs(ndNotBusy | ndMapView);
    c.fExecute = [this] {
      TMapView* view = CurrentMapView();
      if (!view || !fProject || !view->Selected())
        return;
      TMapSelection& selection = *view->Selected();
      {
        // The inner block ends the dialog before the highlight is cleared. The dialog gets a
        // callback for repainting, so its finds can show on the map while it is open.
        TFindForm form(this);
        form.Execute(*fProject, selection, [this] { MapPaintBoxPaint(); });
      }
      // The highlight lasts only while the dialog is open.
      if (!selection.SelectedZips().Empty() || !selection.SelectedAccounts().empty() ||
          selection.SelectedShape().Count() > 0) {
        // Shapes, accounts and drawn shapes are three separate lists and all must be emptied;
        // clearing just one would leave part of the highlight. When all three are empty already,
        // the repaint is skipped.
        selection.SelectedZips().Clear();
        selection.SelectedAccounts().clear();
        selection.SelectedShape().Clear();
        MapPaintBoxPaint();
      }
    };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actTaskList")) {
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_T);
    c.fLacking = Needs(ndNotBusy | ndProject);
    c.fExecute = [this] {
      TTaskListForm form(this);
      form.Execute(fProject->TaskList(), *fPreferences);
    };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actShortcuts")) {
    c.fLacking = Needs(ndProject);
    c.fExecute = [this] {
      TShortcutForm form(this);
      form.Execute(fProject->Alignment());
    };
    return fCommands->Register(c);
  }
  if (id == QLatin1String("actPaste")) {
    c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_V);
    c.fLacking = Needs(ndMapView, [] {
      // The clipboard may have no data at all, so the pointer is tested before it is asked for
      // text.
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      return data && data->hasText() ? QString() : QStringLiteral("Needs text on the clipboard: copy a list of IDs first");
    });
    c.fExecute = [this] {
      TMapView* view = CurrentMapView();
      if (!view || !view->Selected() || !fCommandCenter)
        return;
      {
        // Keeps the map frozen while the paste window is in use. The block ends before the last
        // refresh, so that refresh runs with this freeze lifted.
        const TMapFrozen frozen(*this);
        ModalWindows().Paste(*fCommandCenter, *view->Selected(), *fPreferences, [this] { RefreshView(); });
      }
      RefreshView();
    };
    return fCommands->Register(c);
  }
  return nullptr;
}

void TMainForm::ChooseMapTool(TAlignmentMode tool, const QString& id)
{
  // Set beforehand because the result of ToolDefaultMode is not tested: a tool for which it sets
  // nothing is stored as the brush mode.
  TDefaultMode mode = dmTouchAlign;
  ToolDefaultMode(tool, mode);
  // The scope is corrected before the tool is set, so a brush tool does not start with the
  // accounts-only scope. Value 0 is the scope of shapes and accounts together.
  if (kBrushTools.Contains(tool) && fCommandCenter && fCommandCenter->AlignmentScope() == asAccounts)
    ChooseScope(0);
  fCommands->SetChecked(id, true);
  // Sets the mode first, then updates what depends on it: the ribbon contexts and the cursor both
  // have to see the new tool.
  ChooseTool(fAppMode, mode, *fPreferences);
  UpdateRibbonContexts();
  UpdateMapCursor();
}

// Applies a scope to its three places: the button, the command center and the preferences. A value
// that is not in the table changes nothing, so 2 leaves the scope as it was. Without a command
// center the button and preference are still set.
void TMainForm::ChooseScope(int stored)
{
  for (const TScopeCommand& s : kScopeCommands) {
    if (s.fStored != stored)
      continue;
    fCommands->SetChecked(QString::fromLatin1(s.fId), true);
    if (fCommandCenter)
      fCommandCenter->SetAlignmentScope(s.fScope);
    fPreferences->SetDefaultScope(std::uint8_t(stored));
  }
}

void TMainForm::SetDefaultMode()
{
  // Restores the stored tool, brush radius and scope for a project. Without a project there is
  // nothing to act on.
  if (!fProject)
    return;
  const TDefaultMode mode = fPreferences->DefaultMode();
  QString id = DefaultModeCommand(mode);
  // A stored value without a tool command gives the brush.
  if (!FindTool(id))
    id = QStringLiteral("actTouchAlign");
  // The lookup cannot fail here: the id either passed the test above or is actTouchAlign, which is
  // in the tool table.
  ChooseMapTool(FindTool(id)->fTool, id);
  fInteraction->fPanning = false;
  // The field is filled from the brush, which belongs to the project, so another project can bring
  // another radius.
  if (TTouchAlign* brush = TouchAlignBrush())
    fRadius->SetValue(brush->PixelRadius());
  const int scope = fPreferences->DefaultScope();
  // These are the stored values that kScopeCommands knows; with any other the present scope stays.
  if (scope == 0 || scope == 1 || scope == 3)
    ChooseScope(scope);
}

// True just for a built-in view of a level map kind. The range tests come first because the other
// two calls take the index, and stored views are ruled out even if they show a map.
bool TMainForm::IsLevelMap() const
{
  return CurrentViewIndex() >= 0 && CurrentViewIndex() < ViewCount() && !ViewIsStored(CurrentViewIndex()) &&
         IsLevelMapKind(ViewKindAt(CurrentViewIndex()));
}

bool TMainForm::IsTerritoryMap() const
{
  return IsLevelMap() && ViewKindAt(CurrentViewIndex()) == vkTerritoryMap;
}

// ---------------------------------------------------------------------------
// Interaction set-up

void TMainForm::CreateMapInteraction()
{
  if (!fInteraction)
    fInteraction = std::make_unique<TMapInteraction>();
  LoadCursors();
  // The command center gets a pointer into fInteraction, so that object must not be replaced while
  // the command center uses it. This is one reason why it is created once and then kept.
  fCommandCenter->SetKeyState(&fInteraction->fKeys);
  fInteraction->fFilter = std::make_unique<TMapEventFilter>(this);
  // Installed on the application, so the filter sees the events of every widget, dialogs included.
  // The filter itself sorts out what belongs to the main window. It is owned by fInteraction.
  qApp->installEventFilter(fInteraction->fFilter.get());
  // Qt sends gesture events just for the kinds a widget has grabbed; TMapEventFilter passes them
  // on to MapPaintBoxGesture.
  fPaintBox->grabGesture(Qt::PinchGesture);
  fPaintBox->grabGesture(Qt::PanGesture);
  fPaintBox->grabGesture(Qt::TapAndHoldGesture);

  fRadius->setEnabled(true);
  fRadius->setToolTip(QString());
  // Here the number goes from the field to the brush, and in SetBrushRadius from the brush to the
  // field. The cursor is updated because the ring's size depends on the radius.
  fRadius->fOnChange = [this](double value) {
    if (TTouchAlign* brush = TouchAlignBrush()) {
      brush->SetPixelRadius(std::int32_t(value));
      UpdateMapCursor();
    }
  };
  fStatus->fOnZoomChange = [this](int position) {
    if (!MapZoom() || !HasCurrentMapView())
      return;
    // The slider has ten positions per zoom level and integer division drops the rest, so
    // positions 50 to 59 all give level 5.
    const int level = position / 10;
    MapZoom()->SetZoomLevel(level);
    fStatus->SetZoomText(QStringLiteral("Zoom Level ") + QString::number(level));
    MapPaintBoxPaint();
  };
  CreateRadialMenus();
}

void TMainForm::StopMouseZoom()
{
  // Turns wheel zoom off. MapPaintBoxMouseWheel tests this flag before anything else, so no part
  // of a turn is saved up while it is off.
  fInteraction->fMouseZoom = false;
}

void TMainForm::StartMouseZoom()
{
  fInteraction->fMouseZoom = true;
}

// The brush belongs to the project's view list, so it goes away with the project. Ask for it when
// it is needed and test for null instead of keeping the pointer.
TTouchAlign* TMainForm::TouchAlignBrush() const
{
  return fProject ? &fProject->ViewList().TouchAlign() : nullptr;
}

bool TMainForm::IsTouchAlignInProgress() const
{
  const TTouchAlign* brush = TouchAlignBrush();
  return brush && CurrentViewIndex() >= 0 && brush->InProgress();
}

// Converts the brush radius from pixels to degrees at the present zoom, scaled by 96 over the
// preferred DPI. A radius of 50 at 100 pixels per degree is 0.5 degrees at 96 DPI and 0.25 at 192.
// The result is 0 without a project or a usable zoom, and an unset DPI counts as 96.
double TMainForm::BrushDegreeRadius() const
{
  const TTouchAlign* brush = TouchAlignBrush();
  if (!brush || !MapZoom() || MapZoom()->PixelsPerDegree() <= 0)
    return 0;
  const int dpi = fPreferences->DPI() > 0 ? fPreferences->DPI() : 96;
  return double(brush->PixelRadius()) / MapZoom()->PixelsPerDegree() * 96.0 / double(dpi);
}

bool TMainForm::Panning() const { return fInteraction->fPanning; }
Qt::MouseButtons TMainForm::ButtonsDown() const { return fInteraction->fButtonsDown; }
const TBrushRing& TMainForm::BrushRing() const { return fInteraction->fRing; }
int TMainForm::MapCursorNumber() const { return fInteraction->fCursorNumber; }

// ---------------------------------------------------------------------------
// Cursors

void TMainForm::LoadCursors()
{
  fInteraction->fCursors.Load();
}

void TMainForm::UpdateMapCursor()
{
  if (!fProject)
    return;
  TTouchAlign* brush = TouchAlignBrush();
  if (!brush || brush->InProgress())
    return;  // the red ring stays for the whole stroke
  // The leading colons call the free function that picks a cursor; without them the member of the
  // same name, which takes no arguments, would hide it.
  const int number = ::MapCursorNumber(fAppMode, brush->PixelRadius(), HasCurrentMapView());
  // This result means that the present cursor is to be kept, so it must not reach ApplyMapCursor
  // as if it were a cursor number.
  if (number == kCursorUnchanged)
    return;
  ApplyMapCursor(number);
}

// Numbers 1 to 60 stand for the brush: the widget gets a crosshair and the ring is drawn
// separately. Any other number sets a real cursor and removes the ring. The number is stored first
// because MoveBrushRing reads it to decide whether to show a ring and in what colour.
void TMainForm::ApplyMapCursor(int number)
{
  fInteraction->fCursorNumber = number;
  if (number >= 1 && number <= 60) {
    // A small crosshair; the ring itself is drawn over the map.
    fPaintBox->setCursor(Qt::CrossCursor);
    const QPoint pointer = fPaintBox->mapFromGlobal(QCursor::pos());
    // A ring already on show stays at its own centre, so a change of radius or colour does not
    // move it. A hidden ring appears at the pointer, and just when the pointer is over the map.
    const QPoint at = fInteraction->fRing.Visible() ? fInteraction->fRing.Center() : pointer;
    if (fInteraction->fRing.Visible() || fPaintBox->rect().contains(pointer))
      MoveBrushRing(at);
  } else {
    if (number == kCursorDefault)
      fPaintBox->unsetCursor();
    else
      fPaintBox->setCursor(fInteraction->fCursors.Cursor(number));
    // Hide returns the area the ring covered, which has to be repainted; an empty area means that
    // there is nothing to erase.
    const QRect dirty = fInteraction->fRing.Hide();
    if (!dirty.isEmpty())
      fPaintBox->update(dirty);
  }
}

// Moves, shows or hides the ring, depending on the cursor number, the brush and whether the point
// is inside the map. Both outcomes return the area to repaint, so the rest is common to them.
void TMainForm::MoveBrushRing(const QPoint& point)
{
  const int number = fInteraction->fCursorNumber;
  QRect dirty;
  const TTouchAlign* brush = TouchAlignBrush();
  if (number >= 1 && number <= 60 && brush && fPaintBox->rect().contains(point))
    dirty = fInteraction->fRing.Show(point, brush->PixelRadius(), BrushRingColor(number));
  else
    dirty = fInteraction->fRing.Hide();
  if (!dirty.isEmpty()) {
    // Marks the coming repaint as one for the ring alone, and is set before the update is
    // requested. It is left untouched when there is nothing to repaint.
    fInteraction->fRingOnlyUpdate = true;
    fPaintBox->update(dirty);
  }
}

// The way in for the bracket keys and the wheel. It limits the radius to 10 to 200, so 205 becomes
// 200, and then shows the brush's own value in the field so that the two agree.
void TMainForm::SetBrushRadius(int radius)
{
  TTouchAlign* brush = TouchAlignBrush();
  if (!brush)
    return;
  brush->SetPixelRadius(qBound(kMinRadius, radius, kMaxRadius));
  fRadius->SetValue(brush->PixelRadius());
  UpdateMapCursor();
}

// ---------------------------------------------------------------------------
// Keyboard

bool TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
  // Returning true tells the event filter to stop the key there, and false lets it travel on to
  // the widget. Without a valid current view each key passes through.
  if (!fProject || CurrentViewIndex() < 0 || CurrentViewIndex() >= ViewCount())
    return false;
  const bool level = IsLevelMap();
  const bool map = HasCurrentMapView();
  // The letter keys that change the tool while held cannot start with a mouse button down, so a
  // stroke or drag under way keeps the mode it began with.
  const bool held = fInteraction->fButtonsDown != Qt::NoButton;
  const bool host = fAppMode.Intersects(kHoldKeyHosts);
  const bool ctrl = shift.testFlag(Qt::ControlModifier);
  switch (key) {
  case Qt::Key_R:
  case Qt::Key_L:
  case Qt::Key_H:
    if (level && !held && host) {
      // The flag is added to the current mode, so the chosen tool stays in place underneath.
      // FormKeyUp removes the flag again when the key is released.
      fAppMode.Include(key == Qt::Key_R ? amTempRecolor : key == Qt::Key_L ? amLockToggle : amHideToggle);
      UpdateMapCursor();
      return true;
    }
    break;
  case Qt::Key_A:
    // A applies just to the brush, and unlike R, L and H it leaves the cursor alone.
    if (level && !held && fAppMode.Contains(amTouchAlign)) {
      fAppMode.Include(amForceAdd);
      return true;
    }
    break;
  case Qt::Key_Space:
    if (map) {
      // Away from the map, Space is passed on, so a focused button or list elsewhere in the window
      // can still use it.
      if (!IsCursorOverMap())
        return false;
      fAppMode.Include(amTempPan);
      UpdateMapCursor();
      return true;
    }
    break;
  default:
    break;
  }
  if (map && ctrl && key == Qt::Key_0) {
    ZoomDefault();
    return true;
  }
  // Plus and minus count from the number pad only. They go through the commands, so the keys run
  // the same code as the zoom buttons.
  if (map && shift.testFlag(Qt::KeypadModifier) && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
    fCommands->Execute(key == Qt::Key_Plus ? QStringLiteral("actZoomInButton") : QStringLiteral("actZoomOutButton"));
    return true;
  }
  if (map && ctrl && key >= Qt::Key_1 && key <= Qt::Key_6) {
    // Ctrl+1 is index 0, the unassigned segment, and Ctrl+6 is index 5. The index is checked
    // against both the segments and the layers, as the two counts are separate. The key is passed
    // on even when a layer was switched.
    const int index = key - Qt::Key_1;
    TMapView* view = CurrentMapView();
    if (view && index < Alignment()->Account().Segment().Count() && view->SegmentLayer() &&
        index < view->SegmentLayer()->Count()) {
      TSegmentLayer* layer = view->SegmentLayer()->Items(index);
      layer->SetVisible(!layer->Visible());
      view->SetViewState(msPartiallyDirty);
      MapPaintBoxPaint();
    }
    return false;
  }
  if (map && key == Qt::Key_Escape) {
    // Escape ends a zoom frame by clearing its starting point and then sending a mouse release at
    // -1, -1. The normal release code thus does the tidying up, with no start point left to zoom
    // from. The lasso below works the same way after its mouse data is cleared.
    if (fAppMode.Contains(amZoomIn)) {
      (*fMouseData).SetOriginalClick(TMouseData::kUnset);
      MapPaintBoxMouseUp(Qt::LeftButton, Qt::NoModifier, -1, -1);
      return true;
    }
    if (fAppMode.Contains(amQueryLasso)) {
      (*fMouseData).Clear();
      MapPaintBoxMouseUp(Qt::LeftButton, Qt::NoModifier, -1, -1);
      return true;
    }
    return false;
  }
  if (ctrl && key == Qt::Key_Tab && ViewCount() > 0) {
    // The remainder makes the last tab lead to the first: with four views, index 3 goes to (3 + 1)
    // % 4 = 0.
    fTabs->SetActiveIndex((CurrentViewIndex() + 1) % ViewCount());
    return true;
  }
  if (key == Qt::Key_Control && IsTerritoryMap() && fAppMode.Contains(amActiveQuery)) {
    // Ctrl changes what an active query does, but pressing it does not move the mouse. A move is
    // replayed at the last known point so that the change shows at once.
    const QPoint p = (*fMouseData).CurrentClick();
    MapPaintBoxMouseMove(Qt::ControlModifier, p.x(), p.y());
    return false;
  }
  if (IsTerritoryMap() && fAppMode.Intersects(kBrushTools) &&
      (key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight)) {
    // Each press changes the radius by 10 pixels within the limits, so from 15 the left bracket
    // gives 10 and not 5.
    if (TTouchAlign* brush = TouchAlignBrush())
      SetBrushRadius(key == Qt::Key_BracketLeft ? qMax(kMinRadius, brush->PixelRadius() - 10)
                                                : qMin(kMaxRadius, brush->PixelRadius() + 10));
    return true;
  }
  return false;
}

bool TMainForm::FormKeyUp(int key, Qt::KeyboardModifiers shift)
{
  (void)shift;
  if (!fProject || CurrentViewIndex() < 0 || CurrentViewIndex() >= ViewCount())
    return false;
  const bool level = IsLevelMap();
  if (level && (key == Qt::Key_R || key == Qt::Key_L || key == Qt::Key_H || key == Qt::Key_A)) {
    // Release asks for fewer conditions than the press did: neither the mouse buttons nor the tool
    // are tested. A key let go during a drag, or after the tool has changed, still removes its
    // flag.
    fAppMode.Exclude(key == Qt::Key_R   ? amTempRecolor
                     : key == Qt::Key_L ? amLockToggle
                     : key == Qt::Key_H ? amHideToggle
                                        : amForceAdd);
    if (key != Qt::Key_A)
      UpdateMapCursor();
    return true;
  }
  if (key == Qt::Key_Space && HasCurrentMapView()) {
    // Not tied to the pointer being over the map, as the press was, so panning also ends when the
    // pointer has left the map before Space is released.
    fAppMode.Exclude(amTempPan);
    UpdateMapCursor();
    return true;
  }
  if (key == Qt::Key_Control && IsTerritoryMap() && fAppMode.Contains(amActiveQuery)) {
    const QPoint p = (*fMouseData).CurrentClick();
    // The real keyboard state is asked for, because one Ctrl key may be released while the other
    // is still down.
    const bool still = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    MapPaintBoxMouseMove(still ? Qt::ControlModifier : Qt::NoModifier, p.x(), p.y());
    return false;
  }
  if (key == Qt::Key_B && level && ViewKindAt(CurrentViewIndex()) != vkRegionMap && fAppMode.Contains(amTouchAlign)) {
    // B paused the brush; its release paints once where the pointer rests.
    const QPoint p = (*fMouseData).CurrentClick();
    MapPaintBoxMouseMove(Qt::ControlModifier, p.x(), p.y());
    return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Wheel

void TMainForm::MapPaintBoxMouseWheel(int delta, Qt::KeyboardModifiers shift, const QPoint& point)
{
  // Turns are ignored while wheel zoom is off, while the map is frozen, or when there is no map to
  // zoom. Such turns are not saved up either, as the remainder is touched further down.
  if (!fInteraction->fMouseZoom || FreezeDepth() > 0 || !fProject || !HasCurrentMapView() || !MapZoom())
    return;
  if (!fPaintBox->rect().contains(point))
    return;
  // A reference, so the part of a notch left over is kept for the next event. Touchpads and fine
  // wheels send small amounts: three events of 50 add up to 150, which gives one step and leaves
  // 30.
  int& remainder = fInteraction->fWheelRemainder;
  if ((remainder > 0 && delta < 0) || (remainder < 0 && delta > 0))
    remainder = 0;  // a turn the other way starts afresh
  remainder += delta;
  // Division rounds towards zero, so both directions behave alike: -300 gives -2 steps and leaves
  // -60.
  const int steps = remainder / kWheelNotch;
  if (steps == 0)
    return;
  remainder -= steps * kWheelNotch;
  // With a brush tool, Ctrl and the wheel change the radius instead of the zoom. A positive turn
  // makes the brush smaller by 10 pixels per step, and the limits are applied in SetBrushRadius.
  if (fAppMode.Intersects(kBrushTools) && shift.testFlag(Qt::ControlModifier)) {
    if (TTouchAlign* brush = TouchAlignBrush())
      SetBrushRadius(brush->PixelRadius() - 10 * steps);
    return;
  }
  // Each notch is a separate zoom about the pointer, while the repaint and the zoom display follow
  // once after the last one.
  for (int i = 0; i < qAbs(steps); ++i)
    MapZoomAbout(point.x(), point.y(), steps > 0);
  MapPaintBoxPaint();
  UpdateZoomLevel();
}

// Zooming out uses the reciprocal of the same scale, so one notch in and one out cancel apart from
// limits and rounding. With a scale of 2 the factors are 2 and 0.5; a scale of zero or less in the
// preferences counts as 2.
void TMainForm::MapZoomAbout(int x, int y, bool zoomIn)
{
  const double scale = fPreferences->ZoomScale() > 0 ? fPreferences->ZoomScale() : 2.0;
  MapZoom()->ZoomAtPixel(x, y, zoomIn ? scale : 1.0 / scale);
}

// ---------------------------------------------------------------------------
// The event filter

TMapEventFilter::TMapEventFilter(TMainForm* form) : fForm(form) {}

// True stops the event and false lets it go on. The filter sees the whole application, so events
// other than keys are compared with the map widget first.
bool TMapEventFilter::eventFilter(QObject* watched, QEvent* event)
{
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    if (auto* widget = qobject_cast<QWidget*>(watched))
      return KeyEvent(widget, event);
    return false;
  case QEvent::Wheel:
    if (watched == fForm->MapPaintBox()) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      fForm->MapPaintBoxMouseWheel(wheel->angleDelta().y(), wheel->modifiers(), wheel->position().toPoint());
      // A wheel event on the map is consumed even when the handler ignores it, so it does not go
      // on to the widget or its parents.
      return true;
    }
    return false;
  case QEvent::Leave:
    if (watched == fForm->MapPaintBox())
      fForm->MapPaintBoxMouseLeave();
    return false;
  case QEvent::Gesture:
    // A frozen map takes no gestures, and the event then goes on in the usual way.
    if (watched == fForm->MapPaintBox() && fForm->FreezeDepth() == 0) {
      fForm->MapPaintBoxGesture(static_cast<QGestureEvent*>(event));
      return true;
    }
    return false;
  default:
    return false;
  }
}

// Decides whether a key belongs to the map. Keys for other windows, such as dialogs, and keys
// pressed while the map is frozen are left alone. Then come repeats of an event already seen, text
// editors and auto-repeat, and what remains reaches the key tracker and the form.
bool TMapEventFilter::KeyEvent(QWidget* receiver, QEvent* event)
{
  if (receiver->window() != fForm || fForm->FreezeDepth() > 0)
    return false;
  // The same event climbing to the receiver's parents is handled once.
  if (event == fLastKey && fLastKeyReceiver && receiver != fLastKeyReceiver &&
      receiver->isAncestorOf(fLastKeyReceiver))
    return false;
  // Remembered for the test above, before any of the later exits, so that an event refused for an
  // editor is refused again when it climbs to the editor's parents.
  fLastKey = event;
  fLastKeyReceiver = receiver;
  // Typing into an editor keeps its letters and spaces.
  if (receiver->inherits("QLineEdit") || receiver->inherits("QAbstractSpinBox") ||
      receiver->inherits("QTextEdit") || receiver->inherits("QPlainTextEdit"))
    return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const int code = key->key();
  const bool press = event->type() == QEvent::KeyPress;
  // Held keys last while held: the repeats of a held key change nothing.
  if (key->isAutoRepeat()) {
    // Repeats end here in either case. Those of a held mode key are swallowed while a tool is
    // active, so they do not reach the focused widget. Others pass on without reaching
    // FormKeyDown, so holding a bracket key changes the radius once.
    const bool holdKey = code == Qt::Key_R || code == Qt::Key_A || code == Qt::Key_L || code == Qt::Key_H ||
                         code == Qt::Key_Space || code == Qt::Key_B || code == Qt::Key_Control;
    return holdKey && fForm->AppMode().Intersects(kTools);
  }
  // The tracker is updated before the form handles the key, so code that runs from FormKeyDown or
  // FormKeyUp already finds the new state.
  TKeyTracker& keys = fForm->KeyTracker();
  if (press)
    keys.Press(code);
  else
    keys.Release(code);
  return press ? fForm->FormKeyDown(code, key->modifiers()) : fForm->FormKeyUp(code, key->modifiers());
}
