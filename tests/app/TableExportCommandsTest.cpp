// The table commands of the table tabs (save to a workbook, copy, and the
// export question that is not built yet), the territory and historic
// zip-code reports and the proposed file names, on the county geography.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QToolButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "commands/CommandCenter.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Links.h"
#include "dialogs/GetExportAction.h"
#include "dialogs/TableColumnsForms.h"
#include "views/TerritoryTableView.h"

namespace {

// The sheets of a workbook with their first row, as JSON.
const char* const kReadWorkbook = R"PY(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({ws.title: [[c.value for c in row] for row in ws.iter_rows(max_row=ws.max_row)] for ws in book.worksheets}))
)PY";

// Fixture that records opened files instead of starting a program for them. File dialogs,
// questions and notifications go through fPrompts, where a test queues its answers first and reads
// the records afterwards.
class TableExportCommands : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    // A finished workbook is handed to this opener. Returning true reports that it was opened, and
    // the local path is kept so that it can be compared with the path queued for the dialog.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }
  void TearDown() override
  {
    // The opener captures this fixture, so it is dropped before the fixture goes away. Otherwise a
    // later test would call into a destroyed object.
    SetUrlOpener({});
    TMainFormTest::TearDown();
  }

  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  // False when the command raised an error, as the damaged list of the historic report shows.
  bool Run(const char* id) const { return Commands().Execute(QString::fromLatin1(id)); }
  // Update works out the state of this one command afresh, so no UpdateAll is needed before it.
  bool Enabled(const char* id) const { return Commands().Update(QString::fromLatin1(id)); }

  TTerritory* AddTerritory(const QString& name)
  {
    TTerritory* territory = fForm->CommandCenter().AddTerritory();
    territory->SetName(name);
    return territory;
  }
  // The states are refreshed first, so that the add command is judged by the model as the test has
  // just left it.
  void AddView(const char* command)
  {
    Commands().UpdateAll();
    ASSERT_TRUE(Run(command));
  }

  // Local paths in the order they were opened. Tests clear the list between steps to see what one
  // step alone opened.
  QStringList fOpened;
  QTemporaryDir fDir;
};

// The object names belonging to one table level: its add, export, save and copy commands and its
// ribbon tab.
struct TLevelCommands {
  const char* fAdd;
  const char* fExport;
  const char* fSave;
  const char* fCopy;
  const char* fTab;
};

// Tests pick entries by position, 0 for territories and 1 for districts, so the order matters.
const TLevelCommands kLevels[] = {
    {"actAddTerritoryTable", "actExportTerritoryTable", "actSaveTerritoryTables", "actCopyTerritoryTable",
     "rtTerritoryTable"},
    {"actAddDistrictTable", "actExportDistrictTable", "actSaveDistrictTable", "actCopyDistrictTable",
     "rtDistrictTable"},
    {"actAddRegionTable", "actExportRegionTable", "actSaveRegionTable", "actCopyRegionTable", "rtRegionTable"},
};

// Single digits are padded: 7 March 2024 gives "(2024-03-07)", which also makes the names sort by
// date.
TEST(TableDateStamp, FourDigitYearAndTwoDigitMonthAndDay)
{
  const struct {
    QDate date;
    const char* stamp;
  } cases[] = {
      {QDate(2024, 3, 7), "(2024-03-07)"},
      {QDate(2025, 12, 31), "(2025-12-31)"},
      {QDate(2026, 1, 10), "(2026-01-10)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TableDateStamp(c.date), QString::fromLatin1(c.stamp));
}

TEST_F(TableExportCommands, EachTableTabCarriesItsThreeCommandsBeforeTheDelete)
{
  for (const TLevelCommands& level : kLevels) {
    SCOPED_TRACE(level.fTab);
    TRibbonGroup* group = fForm->Ribbon()->Tab(QString::fromLatin1(level.fTab))->Group(QStringLiteral("Actions"));
    ASSERT_TRUE(group);
    QStringList captions;
    // findChildren lists the buttons in the order they were added to their parent, so the captions
    // can be compared by position.
    for (const QToolButton* button : group->findChildren<QToolButton*>())
      captions << button->defaultAction()->text();
    // Guards the access to captions[3] below.
    ASSERT_GE(captions.size(), 4);
    EXPECT_EQ(captions.mid(0, 3), (QStringList{"Export Table", "Save To Excel", "Copy Table"}));
    EXPECT_TRUE(captions[3].startsWith("Delete")) << captions[3].toStdString();
  }
}

TEST_F(TableExportCommands, ALevelWithoutItemsDisablesItsCommands)
{
  // Without districts the table can be shown, but there is nothing to export. The commands must be
  // off for that reason, not for want of a table.
  ASSERT_EQ(fForm->Alignment()->District().Count(), 0);
  AddView("actAddDistrictTable");
  const TLevelCommands& districts = kLevels[1];
  for (const char* id : {districts.fExport, districts.fSave, districts.fCopy})
    EXPECT_FALSE(Enabled(id)) << id;
  // The district table is already shown, so adding an item is all it takes to turn its commands
  // on.
  fForm->CommandCenter().DistrictAdd(QStringLiteral("D1"), QStringLiteral("West"));
  for (const char* id : {districts.fExport, districts.fSave, districts.fCopy})
    EXPECT_TRUE(Enabled(id)) << id;
  // Another level's commands stay off while this table is shown.
  AddTerritory("North");
  // There is now a territory, but the district table is still the current view. Having items is
  // not enough for a level's commands.
  EXPECT_FALSE(Enabled(kLevels[0].fSave));
  EXPECT_FALSE(Enabled(kLevels[0].fExport));
  for (const TLevelCommands& level : kLevels)
    EXPECT_EQ(Commands().Action(QString::fromLatin1(level.fExport))->text(), "Export Table");
}

TEST_F(TableExportCommands, ExportTableRunsTheCommandOfTheAnswer)
{
  AddTerritory("North");
  AddView("actAddTerritoryTable");
  // The counts are running totals, because fPrompts is not cleared between the cases. Save adds
  // one file dialog, which is cancelled since no file is queued, and Copy adds one notification.
  // Cancel and the close box (nullptr) add nothing, so the totals stay at 1 and 1.
  const struct {
    const char* fButton;
    std::size_t fFileDialogs;
    std::size_t fNotifications;
  } cases[] = {{"btnSave", 1, 0}, {"btnCopy", 1, 1}, {"btnCancel", 1, 1}, {nullptr, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fButton ? c.fButton : "close box");
    bool asked = false;
    // Queued before the command because the question is modal and blocks Run. The timer fires
    // inside the question's own event loop.
    QTimer::singleShot(0, [&] {
      auto* question = qobject_cast<TGetExportAction*>(QApplication::activeModalWidget());
      if (!question)
        return;
      asked = true;
      if (c.fButton)
        question->findChild<QPushButton*>(QString::fromLatin1(c.fButton))->click();
      else
        question->close();
    });
    ASSERT_TRUE(Run("actExportTerritoryTable"));
    // Without this check a question that never appeared would go unnoticed in the two cases that
    // change no count.
    EXPECT_TRUE(asked);
    // The question is gone before the chosen command runs.
    EXPECT_TRUE(fForm->findChildren<TGetExportAction*>().isEmpty());
    EXPECT_EQ(fPrompts.fFileRecords.size(), c.fFileDialogs);
    EXPECT_EQ(fPrompts.fNotifications.size(), c.fNotifications);
  }
  ASSERT_FALSE(fPrompts.fFileRecords.empty());
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Save Table to Excel");
}

TEST_F(TableExportCommands, EditColumnsNeedsItsTableAndRefreshesIt)
{
  // The same level order as kLevels: territories, districts, regions.
  const char* const edits[] = {"actTerritoryColumnsEdit", "actDistrictColumnEdit", "actRegionColumnsEdit"};
  for (const char* id : edits)
    EXPECT_FALSE(Enabled(id)) << id;
  AddView("actAddDistrictTable");
  // With the district table in front only its own column editor is available, whatever other
  // levels exist.
  EXPECT_FALSE(Enabled(edits[0]));
  EXPECT_TRUE(Enabled(edits[1]));
  EXPECT_FALSE(Enabled(edits[2]));
  AddTerritory("North");
  AddView("actAddTerritoryTable");
  ASSERT_TRUE(Enabled(edits[0]));
  auto* view = dynamic_cast<TTerritoryTableView*>(fForm->CurrentView());
  ASSERT_TRUE(view);
  // Taken before the chooser opens, to compare with the count after one column was unchecked.
  const int columns = view->Grid()->ColCount();
  QString hidden;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<TTerritoryTableColumnsForm*>(QApplication::activeModalWidget());
    if (!chooser)
      return;
    // The third column of the chooser is unchecked. Its caption is kept to prove later that the
    // chooser was really found and changed.
    QTreeWidgetItem* item = chooser->ctvColumns()->topLevelItem(2);
    hidden = item->text(0);
    item->setCheckState(0, Qt::Unchecked);
    chooser->close();
  });
  ASSERT_TRUE(Run(edits[0]));
  EXPECT_FALSE(hidden.isEmpty());
  EXPECT_EQ(view->Grid()->ColCount(), columns - 1) << "the view is set up again without the column";
}


TEST_F(TableExportCommands, SaveToExcelWritesAWorkbookAndOpensIt)
{
  fForm->Alignment()->Territory().SetTerritoryName("Area");
  // The slash and colon cannot stand in a file name on every platform, and a slash would be read
  // as a folder. The proposed name turns "Areas/Zones: All" into "Areas-Zones - All".
  fForm->Alignment()->Territory().SetTerritoryNamePlural("Areas/Zones: All");
  AddTerritory("North");
  AddTerritory("South");
  AddView("actAddTerritoryTable");
  ASSERT_TRUE(Enabled("actSaveTerritoryTables"));

  // A cancelled dialog writes nothing.
  ASSERT_TRUE(Run("actSaveTerritoryTables"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  // r refers into the list of records, so it is used only before the next command adds to that
  // list.
  const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
  EXPECT_EQ(r.fKind, TScriptedPrompts::TFileRecord::fdSave);
  EXPECT_EQ(r.fTitle, "Save Table to Excel");
  EXPECT_EQ(r.fDefaultExtension, ".xlsx");
  EXPECT_EQ(r.fTypeIndex, 1);
  // Checked with ASSERT because the next lines index the list.
  ASSERT_EQ(r.fTypes.size(), 1u);
  EXPECT_EQ(r.fTypes[0].fCaption, "Microsoft Excel");
  EXPECT_EQ(r.fTypes[0].fMask, "*.xlsx");
  // The plural word's slash and colon are cleaned, never taken for a folder.
  EXPECT_EQ(r.fFileName, "Areas-Zones - All Report " + TableDateStamp(QDate::currentDate()) + ".xlsx");
  EXPECT_TRUE(fOpened.isEmpty());

  // A typed ".xls" name is saved as ".xlsx".
  fPrompts.QueueFile(fDir.filePath("areas.xls"));
  // The extension is changed after the dialog, so the file written is not the one typed. The
  // opener must get the changed name.
  ASSERT_TRUE(Run("actSaveTerritoryTables"));
  const QString file = fDir.filePath("areas.xlsx");
  EXPECT_FALSE(QFileInfo::exists(fDir.filePath("areas.xls")));
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(fOpened, QStringList{file});
  // A null override cursor shows that no wait cursor is left behind after the save.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The workbook is read back by a separate Python library, so an error shared by this program's
  // own writer and reader could not hide.
  const TPeerResult read = RunPeerPython(kReadWorkbook, {file});
  ASSERT_EQ(read.fExitCode, 0) << read.fStderr.toStdString();
  const QJsonObject sheets = QJsonDocument::fromJson(read.fStdout.toUtf8()).object();
  ASSERT_EQ(sheets.size(), 1) << read.fStdout.toStdString();
  const QString sheet = sheets.keys().front();
  // Only the start is compared: a sheet name may not contain a slash or a colon and is limited in
  // length, so the plural word cannot be used unchanged.
  EXPECT_TRUE(sheet.startsWith("Areas")) << sheet.toStdString();
  const QString cells = QString::fromUtf8(QJsonDocument(sheets[sheet].toArray()).toJson());
  EXPECT_TRUE(cells.contains("North")) << cells.toStdString();
  EXPECT_TRUE(cells.contains("South"));

  // Renaming onto a workbook that exists asks first; No writes nothing.
  const QDateTime before = QFileInfo(file).lastModified();
  // The upper-case extension is changed as well, giving the areas.xlsx that was written above. The
  // question must therefore name that file and not the one typed.
  fPrompts.QueueFile(fDir.filePath("areas.XLS"));
  fPrompts.QueueAnswer(false);
  fOpened.clear();
  ASSERT_TRUE(Run("actSaveTerritoryTables"));
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fText, file + " already exists.\nDo you want to replace it?");
  EXPECT_TRUE(fOpened.isEmpty());
  // An unchanged modification time shows that the existing workbook was left alone.
  EXPECT_EQ(QFileInfo(file).lastModified(), before);
}

TEST_F(TableExportCommands, CopyTablePutsTheTableOnTheClipboardAndNotifies)
{
  fForm->CommandCenter().RegionAdd(QStringLiteral("R1"), QStringLiteral("Northern Plains"));
  // The notification uses the project's own word for a region, so "Zone" must appear in its text.
  fForm->Alignment()->Region().SetRegionName("Zone");
  AddView("actAddRegionTable");
  // Emptied first, so that text left by an earlier copy cannot satisfy the checks.
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(Run("actCopyRegionTable"));
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(text.contains("Northern Plains")) << text.toStdString();
  // Cells are separated by tabs, the form in which a spreadsheet takes pasted cells.
  EXPECT_TRUE(text.contains('\t'));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  ASSERT_EQ(fPrompts.fNotifications.size(), 1u);
  EXPECT_EQ(fPrompts.fNotifications[0].fName, "Terivane");
  EXPECT_EQ(fPrompts.fNotifications[0].fTitle, "Copied To Clipboard");
  EXPECT_EQ(fPrompts.fNotifications[0].fText, "Zone table copied to clipboard");
}

TEST_F(TableExportCommands, TheTerritoryReportIsOpenedOnlyWhenWritten)
{
  AddTerritory("North");
  ASSERT_TRUE(Enabled("actExportTerritoryReport"));
  EXPECT_EQ(Commands().Action("actExportTerritoryReport")->text(), "Save Territory Report");
  const QString file = fDir.filePath("Territory Report.xlsx");
  // A file open in an office suite: the user skips the save.
  {
    QFile old(file);
    // Opening for writing creates an empty file. Its size of 0 is the mark by which the test later
    // sees whether a report was written.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  }
  // A file named ".~lock.", the document's name and "#" beside a document is how an office suite
  // marks it as open.
  QFile lock(fDir.filePath(".~lock.Territory Report.xlsx#"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  fPrompts.QueueFile(file);
  // Answers the question about the locked file with No, which ends the save without an error: the
  // command still returns true.
  fPrompts.QueueAnswer(false);
  ASSERT_TRUE(Run("actExportTerritoryReport"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
  EXPECT_EQ(r.fTitle, "Save Territory Report to Disk");
  EXPECT_EQ(r.fFileName, "Territory Report.xlsx");
  EXPECT_EQ(r.fDefaultExtension, ".xlsx");
  ASSERT_EQ(r.fTypes.size(), 1u);
  EXPECT_EQ(r.fTypes[0].fCaption, "Excel File");
  EXPECT_EQ(r.fTypes[0].fMask, "*.xlsx");
  EXPECT_EQ(QFileInfo(file).size(), 0);
  EXPECT_TRUE(fOpened.isEmpty());

  // With the lock gone no answer is queued. The report replaces the empty file and only then is it
  // opened.
  ASSERT_TRUE(lock.remove());
  fPrompts.QueueFile(file);
  ASSERT_TRUE(Run("actExportTerritoryReport"));
  EXPECT_GT(QFileInfo(file).size(), 0);
  EXPECT_EQ(fOpened, QStringList{file});
}

TEST_F(TableExportCommands, TheHistoricReportNeedsTheListAndIsOpenedOnlyWhenWritten)
{
  QAction* action = Commands().Action("actExportOldZipcodeAlignment");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
  // Off because there is no old.xlsx in the folder of the zip-code file. Putting the list there is
  // all that turns the command on below.
  EXPECT_FALSE(Enabled("actExportOldZipcodeAlignment"));
  const QString folder = QFileInfo(fForm->Alignment()->Zipcode().FileName()).absolutePath();
  const QString list = folder + "/old.xlsx";
  // Also protects the folder: the guard below deletes this file at the end, so it must not have
  // been there before the test.
  ASSERT_FALSE(QFileInfo::exists(list));
  // Deletes the list however the test ends, also when an ASSERT returns early. The folder is not
  // the temporary one, so a file left there would enable the command for later tests.
  struct TRemove {
    QString fFile;
    ~TRemove() { QFile::remove(fFile); }
  } remove{list};

  ASSERT_TRUE(QFile::copy(TestDataPath("workbook/old.xlsx"), list));
  ASSERT_TRUE(Enabled("actExportOldZipcodeAlignment"));
  const QString file = fDir.filePath("historic.xlsx");
  fPrompts.QueueFile(file);
  ASSERT_TRUE(Run("actExportOldZipcodeAlignment"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Save Historic " + fForm->Alignment()->Zipcode().ShapeName() + " Assignment");
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, "Historic Assignments.xlsx");
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(fOpened, QStringList{file});

  // A damaged list raises: the error is shown and nothing opened.
  ASSERT_TRUE(QFile::remove(list));
  // QFile::copy does not overwrite, which is why the good list was removed first.
  ASSERT_TRUE(QFile::copy(TestDataPath("damaged/install/old.xlsx"), list));
  fOpened.clear();
  fPrompts.QueueFile(fDir.filePath("damaged.xlsx"));
  EXPECT_FALSE(Run("actExportOldZipcodeAlignment"));
  EXPECT_TRUE(fOpened.isEmpty());
  // The failure must come without leaving a partial workbook behind.
  EXPECT_FALSE(QFileInfo::exists(fDir.filePath("damaged.xlsx")));
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fKind, TPromptKind::pkError);
}

TEST_F(TableExportCommands, TheWorkbookCommandsWithoutRibbonItemsAreRegistered)
{
  EXPECT_EQ(Commands().Action("actSpecialExport")->text(), "Special Export");
  EXPECT_TRUE(Enabled("actSpecialExport"));
  QAction* print = Commands().Action("actPrint");
  ASSERT_TRUE(print);
  EXPECT_EQ(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  // Runs without a question or a file dialog, as the empty records below show.
  EXPECT_TRUE(Run("actPrint"));
  EXPECT_TRUE(fPrompts.fRecords.empty());
  EXPECT_TRUE(fPrompts.fFileRecords.empty());
}

}  // namespace
