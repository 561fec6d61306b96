// The main window's commands that write tables, workbooks and reports, and
// those that write territories as geographic files.

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RadialMenu.h"
#include "widgets/WaitCursor.h"
#include "dialogs/GetExportAction.h"
#include "dialogs/QuickAddForms.h"
#include "dialogs/TableColumnsForms.h"
#include "docexport/TerritoryWorkbook.h"
#include "export/KMLExport.h"
#include "export/TerritoryGeoJSON.h"
#include "export/ExportLists.h"
#include "map/zoom/MapZoom.h"
#include "export/ui/ExportAsStaticForm.h"
#include "export/ui/ExportGeoForm.h"
#include "export/ui/ExportToExcelForm.h"
#include "export/ui/SpecialExportForm.h"
#include "geometry/GeoShape.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "reports/HistoricZipcodeReport.h"
#include "reports/TerritoryReport.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"
#include "views/ViewList.h"

namespace {

// The table commands of a level, by level (territories, districts, regions).
struct TTableCommands {
  // This id leads to ExportTable, which asks whether to save or copy; the other two ids go
  // straight to SaveTableToExcel and CopyTable.
  const char* fExport;
  const char* fSave;
  const char* fCopy;
};
// The index of a row is the level that RegisterExportCommand captures and hands on, so the rows
// must keep the order that LevelTable, LevelCount and LevelWord switch on: 0, 1, then 2 through
// their default branch.
constexpr TTableCommands kTableCommands[] = {
    {"actExportTerritoryTable", "actSaveTerritoryTables", "actCopyTerritoryTable"},
    {"actExportDistrictTable", "actSaveDistrictTable", "actCopyDistrictTable"},
    {"actExportRegionTable", "actSaveRegionTable", "actCopyRegionTable"}};

// The level's table view when it is the view, else nullptr.
TCustomTableView* LevelTable(TCustomView* view, int level)
{
  // The cast gives nullptr both for a null view and for a view of another kind, so callers need
  // one test to learn that the level's table is not in front.
  switch (level) {
  case 0: return dynamic_cast<TTerritoryTableView*>(view);
  case 1: return dynamic_cast<TDistrictTableView*>(view);
  default: return dynamic_cast<TRegionTableView*>(view);
  }
}

int LevelCount(const TSalesForceAlignment& alignment, int level)
{
  switch (level) {
  case 0: return alignment.Territory().Count();
  case 1: return alignment.District().Count();
  default: return alignment.Region().Count();
  }
}

// The level's singular and plural words.
QString LevelWord(const TVocabulary& words, int level, bool plural)
{
  switch (level) {
  case 0: return plural ? words.fTerritoryNamePlural : words.fTerritoryName;
  case 1: return plural ? words.fDistrictNamePlural : words.fDistrictName;
  default: return plural ? words.fRegionNamePlural : words.fRegionName;
  }
}

// The save dialog of a workbook: one type, ".xlsx".
TFileDialogSetup WorkbookDialog(const QString& title, const QString& typeCaption, const QString& proposed,
                                const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{typeCaption, QStringLiteral("*.xlsx")}};
  // The index counts from 1, as the KML command shows, where 2 picks the second of its two types.
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fFileName = proposed;
  setup.fFolder = folder;
  setup.fOverwritePrompt = true;
  return setup;
}

// The workbook file for a chosen name: a typed ".xls" becomes ".xlsx", as
// only that format is written; a file of the new name that exists is
// replaced only when the user agrees (the dialog asked about the typed
// name). Empty when cancelled.
QString AskWorkbookFile(TFileDialogSetup& setup)
{
  const QString chosen = ApplyDefaultExtension(Prompts().SaveFile(setup), setup);
  // A cancelled dialog and a name with another ending are both returned unchanged. The comparison
  // ignores case, so "Report.XLS" is caught as well.
  if (chosen.isEmpty() || QFileInfo(chosen).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) != 0)
    return chosen;
  // Three letters are dropped and the dot stays: "Report.xls" becomes "Report." and then
  // "Report.xlsx".
  const QString workbook = chosen.chopped(3) + QStringLiteral("xlsx");
  if (QFileInfo::exists(workbook) &&
      !Prompts().YesNo(TPromptKind::pkConfirmation, QStringLiteral("Terivane"),
                       workbook + QStringLiteral(" already exists.\nDo you want to replace it?")))
    return QString();
  return workbook;
}

// The save dialog of the GeoJSON commands.
TFileDialogSetup GeoJSONDialog(const QString& title, const QString& proposed, const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{QStringLiteral("GeoJSON File"), QStringLiteral("*.geojson")}};
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = QStringLiteral(".geojson");
  // The extension is joined on before the cleaning, so the whole proposal passes through
  // MakeValidFileName, including any separator in a territory's name.
  setup.fFileName = MakeValidFileName(proposed + QStringLiteral(".geojson"));
  setup.fFolder = folder;
  setup.fOverwritePrompt = true;
  return setup;
}

// An empty text means there is nothing to report, which lets the GeoJSON commands pass the result
// of an export straight in.
void ShowExportError(const QString& error)
{
  if (!error.isEmpty())
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), error);
}

} // namespace

QAction* TMainForm::RegisterGeoJSONTerritoryCommand()
{
  TCommand c;
  c.fId = QStringLiteral("actExportGeoJSONTerritory");
  c.fCaption = QStringLiteral("GeoJSON");
  c.fIcon = QStringLiteral("file-export");
  c.fLacking = Needs(ndNotBusy);
  c.fExecute = [this] {
    TTerritory* territory = RadialTerritory();
    // The pick is cleared before the null test and the dialog, so that no way out of this command
    // leaves it behind for a later one.
    fInteraction->fRadialTerritory.Clear();
    if (!territory)
      return;
    TSalesForceAlignment& alignment = *Alignment();
    const QString word = alignment.Territory().TerritoryName();
    TFileDialogSetup setup = GeoJSONDialog(QStringLiteral("Save ") + word + QStringLiteral(" as a GeoJSON file"),
                                           word + QStringLiteral(" - ") + territory->Name(), DialogFolder());
    const QString fileName = Prompts().SaveFile(setup);
    if (fileName.isEmpty())
      return;
    TGeoJSON json(alignment);
    json.SetIndent(false);
    ShowExportError(json.ExportTerritory(fileName, alignment, *territory));
  };
  return fCommands->Register(c);
}

void TMainForm::RegisterGeoExportCommands()
{
  // One condition serves both commands below, so they become available together.
  const auto hasTerritories = Needs(ndNotBusy | ndTerritories);
  TCommand files;
  files.fId = QStringLiteral("actExportGeoFiles");
  files.fCaption = QStringLiteral("Export Geography Shapes");
  files.fIcon = QStringLiteral("file-export");
  files.fLacking = hasTerritories;
  files.fExecute = [this] {
    // The freeze is declared before the form and therefore outlasts it: locals are destroyed in
    // reverse order, so the form is gone when the map is released.
    const TMapFrozen frozen(*this);
    TExportGeoForm form(this);
    form.Execute(*fProject);
  };
  fAdminToolsMenu->addAction(fCommands->Register(files));

  TCommand all;
  all.fId = QStringLiteral("actExportGeoJSON");
  all.fCaption = QStringLiteral("GeoJSON");
  all.fLacking = hasTerritories;
  all.fExecute = [this] {
    TSalesForceAlignment& alignment = *Alignment();
    // Territories without a shape are left out. With five territories of which two have no shape,
    // three are written.
    TSimpleTerritoryList list;
    for (TTerritory* t : alignment.Territory().List())
      if (TGeoJSON::HasShape(*t))
        list.push_back(t);
    // When no territory has a shape the command ends here without a word, before a file name is
    // asked for.
    if (list.empty())
      return;
    const QString plural = alignment.Territory().TerritoryNamePlural();
    TFileDialogSetup setup =
        GeoJSONDialog(QStringLiteral("Save ") + plural + QStringLiteral(" as a GeoJSON file"), plural, DialogFolder());
    const QString fileName = Prompts().SaveFile(setup);
    if (fileName.isEmpty())
      return;
    TGeoJSON json(alignment);
    json.SetIndent(false);
    ShowExportError(json.ExportTerritories(fileName, alignment, list));
  };
  fCommands->Register(all);
}

void TMainForm::actExportToExcelExecute()
{
  // The lists are filled from the whole alignment up front, and the wizard receives them together
  // with the project and the preferences.
  TExportLists lists;
  lists.FillAll(*Alignment());
  RunExcelExportWizard(*fProject, lists, Preferences(), this);
}

void TMainForm::actExportStaticLayerExecute()
{
  {
    // The inner block destroys the form before the view is refreshed. The refresh runs whatever
    // the outcome of the dialog, as its result is not looked at.
    TExportAsStaticForm form(this);
    form.Execute(*fProject);
  }
  RefreshView();
}

// ---------------------------------------------------------------------------
// One territory as KML or KMZ

const TTerritory* TMainForm::TakeRadialTerritory()
{
  // An open radial menu is closed first, so it does not stay up over the dialogs that the KML and
  // Excel commands show next.
  if (TerritoryRadialMenu() && TerritoryRadialMenu()->IsOpen())
    TerritoryRadialMenu()->Close();
  // The pointer is copied before the pick is cleared, so each pick serves one command. The result
  // is nullptr when nothing was picked, and callers have to test for it.
  const TTerritory* picked = RadialTerritory();
  fInteraction->fRadialTerritory.Clear();
  return picked;
}

QAction* TMainForm::RegisterKMLTerritoryCommand()
{
  TCommand c;
  c.fId = QStringLiteral("actExportTerritoryKML");
  c.fCaption = QStringLiteral("KML");
  c.fIcon = QStringLiteral("world");
  c.fLacking = Needs(ndNotBusy);
  c.fExecute = [this] {
    const TTerritory* picked = TakeRadialTerritory();
    if (!picked)
      return;
    // The id is kept instead of relying on the pointer, since the alignment may change or go away
    // while the dialogs are open. The territory is looked up again by this id before the export.
    const QString id = picked->ID();
    bool accounts = true, reps = true;
    {
      // The block ends the freeze and destroys the question form before the file dialog opens.
      // Cancelling the question leaves the whole command.
      const TMapFrozen frozen(*this);
      TQueryAccountsRepsForm question(this);
      if (!question.Execute(accounts, reps))
        return;
    }
    TKMLExport kml(*fProject);
    // The exporter's own setting decides which type, extension and proposed name the dialog starts
    // with; the user can still pick the other type.
    const bool compress = kml.Compress();
    TFileDialogSetup setup;
    setup.fTitle = QStringLiteral("Save Territory KML / KMZ File");
    setup.fTypes = {{QStringLiteral("KML File"), QStringLiteral("*.kml")},
                    {QStringLiteral("KMZ File"), QStringLiteral("*.kmz")}};
    setup.fTypeIndex = compress ? 2 : 1;
    setup.fDefaultExtension = compress ? QStringLiteral(".kmz") : QStringLiteral(".kml");
    QString proposed = MakeValidFileName(Alignment()->Territory().TerritoryName() + QStringLiteral(" - ") +
                                         picked->Name() + QStringLiteral(".kml"));
    // The name was built with ".kml", so four characters are dropped for a compressed file:
    // "Territory - North.kml" becomes "Territory - North.kmz".
    if (compress)
      proposed = proposed.chopped(4) + QStringLiteral(".kmz");
    setup.fFileName = proposed;
    setup.fFolder = DialogFolder();
    setup.fOverwritePrompt = true;
    const QString fileName = ApplyDefaultExtension(Prompts().SaveFile(setup), setup);
    // Both the alignment and the territory may be missing by now, so each is checked before use. A
    // missing territory ends the command just like a cancelled dialog.
    const TTerritory* territory = Alignment() ? Alignment()->Territory().Find(id) : nullptr;
    if (fileName.isEmpty() || !territory)
      return;
    // The index is read again after the dialog, so the type chosen there overrides the setting the
    // dialog started with. Index 2 is KMZ, so the order of fTypes must not change without this
    // test.
    kml.SetCompress(setup.fTypeIndex == 2);
    kml.ExportTerritory(*territory, fileName, accounts, reps);
  };
  return fCommands->Register(c);
}

// ---------------------------------------------------------------------------
// Tables

QAction* TMainForm::RegisterExportCommand(const QString& id, const QString& caption, const QString& icon)
{
  // The id alone decides what is registered. The two map commands are tried first, then the table
  // ids level by level, and the caption and icon are taken as the caller gives them.
  TCommand c;
  c.fId = id;
  c.fCaption = caption;
  c.fIcon = icon;
  if (id == QLatin1String("actCopyMapToClipboard") || id == QLatin1String("actSaveMap")) {
    c.fLacking = Needs(ndNotBusy | ndMapView);
    if (id == QLatin1String("actCopyMapToClipboard")) {
      c.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_C);
      c.fExecute = [this] { actCopyMapToClipboardExecute(); };
    } else {
      c.fExecute = [this] { actSaveMapExecute(); };
    }
    return fCommands->Register(c);
  }
  // At most one level matches, because the ids in the table all differ. For "actCopyDistrictTable"
  // level 0 is skipped, and level 1 registers CopyTable(1).
  for (int level = 0; level < 3; ++level) {
    const bool save = id == QLatin1String(kTableCommands[level].fSave);
    const bool exportTable = id == QLatin1String(kTableCommands[level].fExport);
    if (!save && !exportTable && id != QLatin1String(kTableCommands[level].fCopy))
      continue;
    // The returned text is the reason the command cannot run, and an empty text means it can. The
    // level is captured by value because the loop variable is gone when this is called.
    // Alignment() is dereferenced here, so the check relies on the ndProject need.
    c.fLacking = Needs(ndNotBusy | ndProject, [this, level] {
      if (!LevelTable(CurrentView(), level))
        return QStringLiteral("Needs its table: switch to the table's tab");
      return LevelCount(*Alignment(), level) > 0 ? QString() : QStringLiteral("The table has no rows");
    });
    if (save)
      c.fExecute = [this, level] { SaveTableToExcel(level); };
    else if (exportTable)
      c.fExecute = [this, level] { ExportTable(level); };
    else
      c.fExecute = [this, level] { CopyTable(level); };
    return fCommands->Register(c);
  }
  // An id that matches no map or table command registers nothing, and the caller gets nullptr.
  return nullptr;
}

// The parentheses are not format letters, so they are copied as they stand. Year first and padded
// months and days make file names that differ only in the stamp sort by date.
QString TableDateStamp(const QDate& date) { return date.toString(QStringLiteral("(yyyy-MM-dd)")); }

void TMainForm::SaveTableToExcel(int level)
{
  const QString stamp = TableDateStamp(QDate::currentDate());
  // The proposal is a bare name: a separator in the level's word is cleaned
  // like any other character, never taken for a folder.
  TFileDialogSetup setup = WorkbookDialog(
      QStringLiteral("Save Table to Excel"), QStringLiteral("Microsoft Excel"),
      MakeValidFileName(LevelWord(Words(), level, true) + QStringLiteral(" Report ") + stamp + QStringLiteral(".xlsx")),
      DialogFolder());
  const QString fileName = AskWorkbookFile(setup);
  // The view is looked up after the dialog has closed, not before, so a pointer from before the
  // wait is never used. If the level's table is no longer the current view, nothing is written.
  TCustomTableView* view = LevelTable(CurrentView(), level);
  if (fileName.isEmpty() || !view)
    return;
  const TWaitCursor wait;
  view->SaveToExcel(fileName);
}

void TMainForm::CopyTable(int level)
{
  TCustomTableView* view = LevelTable(CurrentView(), level);
  if (!view)
    return;
  {
    // The block restores the cursor before the notice appears.
    const TWaitCursor wait;
    view->CopyToClipboard();
  }
  Prompts().Notify(QStringLiteral("Terivane"), QStringLiteral("Copied To Clipboard"),
                   LevelWord(Words(), level, false) + QStringLiteral(" table copied to clipboard"));
}

// This depends on the current tab: it gives nullptr unless the view in front is the table of that
// level.
TCustomTableView* TMainForm::LevelTableView(int level) const { return LevelTable(CurrentView(), level); }

void TMainForm::EditTableColumns(int level)
{
  TCustomTableView* view = LevelTableView(level);
  if (!view)
    return;
  // The static casts below are valid because LevelTable has already proved the view's type for
  // this same level. A case that cast to another level's view would break that.
  switch (level) {
  case 0: {
    TTerritoryTableColumnsForm form(this);
    form.Execute(*Alignment(), static_cast<TTerritoryTableView*>(view)->Columns());
    break;
  }
  case 1: {
    TDistrictTableColumnsForm form(this);
    form.Execute(*Alignment(), static_cast<TDistrictTableView*>(view)->Columns());
    break;
  }
  default: {
    TRegionTableColumnsForm form(this);
    form.Execute(*Alignment(), static_cast<TRegionTableView*>(view)->Columns());
    break;
  }
  }
  // Each form lives in the block of its case and is gone by now. The refresh follows whether or
  // not the columns were changed.
  RefreshView();
}

void TMainForm::ExportTable(int level)
{
  // The task starts as a cancel and is declared outside the block because it is needed after the
  // question has closed.
  TExportActionTask task = eatCancel;
  {
    // The freeze covers just the question. It has to end here, since saving opens a dialog of its
    // own and copying reads the table view.
    const TMapFrozen frozen(*this);
    TGetExportAction question(this);
    task = question.Execute(&Preferences());
  }
  // A cancel matches neither branch, so the method ends without doing anything.
  if (task == eatSave)
    SaveTableToExcel(level);
  else if (task == eatCopy)
    CopyTable(level);
}

// ---------------------------------------------------------------------------
// One territory as a workbook

QAction* TMainForm::RegisterTerritoryExcelCommand()
{
  TCommand c;
  c.fId = QStringLiteral("actExportTerritoryToExcel");
  c.fCaption = QStringLiteral("Excel");
  c.fIcon = QStringLiteral("file-spreadsheet");
  c.fLacking = Needs(ndNotBusy | ndTerritories);
  c.fExecute = [this] {
    const TTerritory* picked = TakeRadialTerritory();
    if (!picked)
      return;
    // As in the KML command, the id outlives the dialog where the pointer might not, and the
    // territory is found again afterwards.
    const QString id = picked->ID();
    TFileDialogSetup setup = WorkbookDialog(QStringLiteral("Save to Excel File"), QStringLiteral("Excel File"),
                                            MakeValidFileName(picked->FullName() + QStringLiteral(".xlsx")),
                                            DialogFolder());
    const QString fileName = ApplyDefaultExtension(Prompts().SaveFile(setup), setup);
    TTerritory* territory = Alignment() ? Alignment()->Territory().Find(id) : nullptr;
    if (fileName.isEmpty() || !territory)
      return;
    // The error is carried out of the block below, so the wait cursor is gone before the message
    // is shown.
    QString error;
    bool written = false;
    {
      const TWaitCursor wait;
      try {
        // The zoom and the territory map view come from the project and not from the current view,
        // so the workbook does not depend on the tab in front.
        written = CreateTerritoryWorkbook(*Alignment(), fProject->MapZoom().DefaultZoom(),
                                          fProject->ViewList().GetTerritoryMapView(), &Preferences(), territory,
                                          fileName);
      } catch (const EWorkbookSaveError& e) {
        // Failures of this one type become a message. Other exceptions pass through, and then the
        // file is not opened either.
        error = QString::fromUtf8(e.what());
      }
    }
    if (!error.isEmpty()) {
      Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), error);
      return;
    }
    // A false result without an exception ends quietly: no message is shown and no file is opened.
    if (written)
      ShellOpen(fileName);
  };
  return fCommands->Register(c);
}

// ---------------------------------------------------------------------------
// Reports and the special export

void TMainForm::RegisterWorkbookCommands()
{
  TCommand report;
  report.fId = QStringLiteral("actExportTerritoryReport");
  report.fCaption = QStringLiteral("Save Territory Report");
  report.fIcon = QStringLiteral("report");
  report.fLacking = Needs(ndNotBusy | ndProject | ndView);
  report.fExecute = [this] {
    TFileDialogSetup setup = WorkbookDialog(QStringLiteral("Save Territory Report to Disk"), QStringLiteral("Excel File"),
                                            QStringLiteral("Territory Report.xlsx"), DialogFolder());
    const QString fileName = AskWorkbookFile(setup);
    // The alignment is tested again because the dialog was open in between, and the writer takes
    // it by reference.
    if (fileName.isEmpty() || !Alignment())
      return;
    reports::TTerritoryReport writer(*Alignment(), fileName);
    // The report is opened for the user only when the writer returns true.
    if (writer.ExportReport())
      ShellOpen(fileName);
  };
  fCommands->Register(report);

  TCommand historic;
  historic.fId = QStringLiteral("actExportOldZipcodeAlignment");
  historic.fIcon = QStringLiteral("report");
  historic.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O);
  // Unlike its neighbours this command does not ask for ndNotBusy. The count is tested first, so
  // IsPossible is called only for an alignment that has zipcodes.
  historic.fLacking = Needs(ndProject, [this] {
    const TSalesForceAlignment& a = *Alignment();
    if (a.Zipcode().Count() > 0 && reports::THistoricZipcodeAlignment::IsPossible(a))
      return QString();
    // The same text is given for an empty zipcode list and for a missing possibility. It names the
    // folder of the zipcode file, in the platform's own separators, so the user knows where the
    // list belongs.
    return QStringLiteral("Needs the list of retired ") + Words().fShapeNamePlural.toLower() +
           QStringLiteral(", old.xlsx, in the geography's folder ") +
           QDir::toNativeSeparators(QFileInfo(a.Zipcode().FileName()).absolutePath());
  });
  historic.fExecute = [this] {
    TFileDialogSetup setup = WorkbookDialog(
        QStringLiteral("Save Historic ") + Words().fShapeName + QStringLiteral(" Assignment"),
        QStringLiteral("Excel File"), QStringLiteral("Historic Assignments.xlsx"), DialogFolder());
    const QString fileName = AskWorkbookFile(setup);
    if (fileName.isEmpty() || !Alignment())
      return;
    // A damaged list or a failed save raises, and nothing is opened.
    reports::THistoricZipcodeAlignment::ExportReport(*Alignment(), fileName);
    ShellOpen(fileName);
  };
  fCommands->Register(historic);

  TCommand special;
  special.fId = QStringLiteral("actSpecialExport");
  special.fCaption = QStringLiteral("Special Export");
  special.fIcon = QStringLiteral("file-export");
  special.fLacking = Needs(ndNotBusy | ndProject);
  special.fExecute = [this] {
    // The freeze lasts until the form has been destroyed at the end of the command.
    const TMapFrozen frozen(*this);
    TSpecialExportForm form(this);
    form.Execute(*fProject);
  };
  fCommands->Register(special);

  // The print shortcut is held and does nothing.
  TCommand print;
  print.fId = QStringLiteral("actPrint");
  print.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_P);
  print.fExecute = [] {};
  fCommands->Register(print);
}
