// The data-load wizard driven page by page on a small grid geography, and
// the provider-data dialog.

#include <gtest/gtest.h>

#include <QTest>
#include "widgets/StateTree.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "../DataLoadFixture.h"
#include "GridTexts.h"
#include "TestSupport.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/StateTree.h"
#include "geography/ui/DataLoadForm.h"
#include "geography/ui/ImportThirdPartyJSONDataForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"

namespace {

using TRows = std::vector<std::vector<TCellValue>>;

// A function-local static is built on the first call and then shared by all tests in this process.
// Tests open their own project on its file and must leave that file as it is.
TGridGeography& Grid()
{
  static TGridGeography grid;
  return grid;
}

// Ten account rows, "A1" twice: 9 accounts and one duplicate.
TRows AccountRows(int rows = 10, bool manySegments = false)
{
  // The header takes index 0, so data row i sits at t[i + 1], which is row i + 2 of the written
  // file. Tests that spoil single cells count this way.
  TRows t = {{TCellValue("ID"), TCellValue("Name"), TCellValue("Zip"), TCellValue("Segment"), TCellValue("Sales")}};
  for (int i = 0; i < rows; ++i) {
    // The last row takes the ID of row 1. With 10 rows the IDs run from A0 to A8 and then A1
    // again, so A9 never occurs; a duplicate needs at least three rows.
    const int id = i == rows - 1 ? 1 : i;
    // The zip codes cycle through 10000 to 10015. Segments cycle through S0 to S2, or get one per
    // row with manySegments, and sales are 100 + i, so the repeated A1 ends with 109.
    t.push_back({TCellValue(QString("A%1").arg(id)), TCellValue(QString("Shop %1").arg(i)),
                 TCellValue(QString::number(10000 + i % 16)),
                 TCellValue(manySegments ? QString("S%1").arg(i) : QString("S%1").arg(i % 3)),
                 TCellValue(double(100 + i))});
  }
  return t;
}

// Writes the rows as comma-separated text.
QString WriteCsv(const QString& fileName, const TRows& rows)
{
  // The file is closed when f goes out of scope, so its content is on disk before the caller gets
  // the name back.
  QFile f(fileName);
  f.open(QIODevice::WriteOnly);
  for (const auto& row : rows) {
    QStringList cells;
    // Cells are joined without quoting, so a text holding a comma or a line break would shift the
    // columns. Numbers go through QString::number(), which keeps six significant digits; the small
    // values used here are unaffected.
    for (const TCellValue& v : row)
      cells << (v.fKind == TCellValueKind::Number ? QString::number(v.fNumber) : v.fText);
    f.write(cells.join(',').toUtf8() + "\n");
  }
  return fileName;
}

// Runs each test once per file format, the parameter being the file extension. Every test gets a
// new project and its own temporary folder.
class DataLoadForm : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override { fProject = ProjectOn(Grid().fFileName); }
  QString File(const TRows& rows, const QString& base = "data")
  {
    const QString ext = QString::fromLatin1(GetParam());
    const QString name = fDir.filePath(base + "." + ext);
    return ext == "csv" ? WriteCsv(name, rows) : WriteTable(name, rows);
  }
  // Maps each header text to its type through the mapping's drops.
  void Map(TDataLoadForm& form, const QMap<QString, TLoadDataElementType>& types)
  {
    // Columns are found by their header text. Columns missing from the map stay unassigned, and a
    // map entry without a matching column is passed over silently.
    TColumnMapping& m = *form.Mapping();
    for (const auto& e : form.DataLoad()->Elements()) {
      if (types.contains(e->Name())) {
        ASSERT_TRUE(m.DropOnType({m.ColumnNode(e.get())}, m.TypeNode(types.value(e->Name()))))
            << e->Name().toStdString();
      }
    }
  }
  // Opens the form on the file with a save callback that counts its calls and answers fSaveResult.
  // The callback captures the fixture, so the form must not outlive the test.
  std::unique_ptr<TDataLoadForm> Open(const QString& file)
  {
    auto form = std::make_unique<TDataLoadForm>();
    // EXPECT and not ASSERT, because the fatal checks of GoogleTest can only be used in functions
    // that return void.
    EXPECT_TRUE(form->Prepare(fProject.get(), file, nullptr, [this] {
      ++fSaves;
      return fSaveResult;
    }));
    form->show();
    return form;
  }
  const QMap<QString, TLoadDataElementType> kAccounts = {
      {"ID", dtAccountID}, {"Name", dtAccountName}, {"Zip", dtAccountZipcode}, {"Segment", dtAccountSegment},
      {"Sales", dtAccountData}};

  QTemporaryDir fDir;
  std::unique_ptr<TProject> fProject;
  // Must stay above fScope, which is initialised with its address and has to be destroyed first.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  int fSaves = 0;
  bool fSaveResult = true;
};

// Walks the whole wizard and then runs the same import through the engine alone, to show that the
// form adds or loses nothing on the way.
TEST_P(DataLoadForm, AccountsThroughEveryPageEqualTheEnginesImport)
{
  const QString file = File(AccountRows());
  auto form = Open(file);
  // The wizard opens on the assignment page although the sheet page comes before it, which is why
  // Back is already enabled.
  EXPECT_EQ(form->CurrentPage(), form->tsAssignData());
  EXPECT_TRUE(form->btnBack()->isEnabled());
  EXPECT_FALSE(form->btnFinish()->isVisible());
  Map(*form, kAccounts);
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsConfirm());
  // Without a job title column there is nothing to sort into levels, so that page is left out.
  EXPECT_FALSE(form->PageVisible(form->IndexOf(form->tsRepJobTitles())));
  EXPECT_EQ(form->SummaryValue("Accounts")->text(), "9");
  // The share is taken of all rows: 1 duplicate out of 9 + 1 rows is 10.0%.
  EXPECT_EQ(form->SummaryDuplicates("Accounts")->text(), "  1 duplicate (10.0%)");
  EXPECT_EQ(form->SummaryValue("Territories")->text(), "-");
  EXPECT_EQ(form->SummaryValue("Segments")->text(), "3");
  EXPECT_TRUE(form->cbxUseExistingBaseGeography()->isChecked());
  EXPECT_TRUE(form->lbAccountWarning()->isHidden());
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsProcess());
  // Entering the process page runs the import to its end, so the result is there as soon as Next()
  // returns.
  EXPECT_TRUE(form->Imported());
  EXPECT_EQ(form->btnNext()->text(), "Finish");
  EXPECT_TRUE(form->btnCancel()->isEnabled());
  EXPECT_EQ(form->lbErrorCount()->text(), "0");
  EXPECT_TRUE(form->btnErrorReport()->isHidden());
  EXPECT_TRUE(form->ErrorGridWidget()->isHidden());
  EXPECT_EQ(form->ProgressBar()->value(), 100);
  // The existing geography was kept, so the accounts went into the open project and there is no
  // new one to hand over.
  EXPECT_EQ(form->TakeNewProject(), nullptr);
  form->Next();
  EXPECT_FALSE(form->isVisible());

  // A second project on the same grid file keeps the two imports apart.
  auto direct = ProjectOn(Grid().fFileName);
  TLoadDataEvent engine(direct.get(), nullptr, file);
  MapColumns(engine, kAccounts);
  engine.Execute({});
  const TAlignmentAccounts& a = fProject->Alignment().Account(), &b = direct->Alignment().Account();
  // Fatal, because the loop below reads both lists with the same index.
  ASSERT_EQ(a.Count(), b.Count());
  ASSERT_EQ(a.Count(), 9);
  for (int i = 0; i < a.Count(); ++i) {
    EXPECT_EQ(a.GetAccount(i)->ID(), b.GetAccount(i)->ID());
    EXPECT_EQ(a.GetAccount(i)->GetData(0), b.GetAccount(i)->GetData(0));
  }
}

TEST_P(DataLoadForm, SheetPageKeepsOrDropsTheMapping)
{
  auto form = Open(File(AccountRows()));
  Map(*form, {{"Zip", dtZipcodeID}});
  form->Back();
  ASSERT_EQ(form->CurrentPage(), form->tsRowSheet());
  EXPECT_FALSE(form->btnBack()->isEnabled());
  // Cells are addressed by column, then row. Column 0 shows row numbers and row 0 column letters,
  // so (3, 1) is the third column of the first file row.
  EXPECT_EQ(form->RawDataGrid().Cell(1, 0), "A");
  EXPECT_EQ(form->RawDataGrid().Cell(3, 1), "Zip");
  EXPECT_EQ(form->RawDataGrid().Cell(0, 2), "2");
  EXPECT_EQ(form->TabSet()->count(), 1);
  form->Next();
  // The header row was not changed, so going back and forth keeps the assignment.
  EXPECT_EQ(form->DataLoad()->ElementOf(dtZipcodeID)->Name(), "Zip");
  form->Back();
  // Clicking a cell in row 3 makes that row the header. The columns then get new names, so the old
  // assignment no longer applies and is dropped, while all five columns remain.
  form->RawDataGridClickCell(2, 3);
  EXPECT_EQ(form->DataLoad()->HeaderRow(), 3);
  form->Next();
  EXPECT_EQ(form->DataLoad()->ElementOf(dtZipcodeID), nullptr);
  EXPECT_EQ(form->Mapping()->ColumnTree().rowCount(), 5);
}

TEST_P(DataLoadForm, InsufficientMappingShowsTheBalloonAndHoldsNext)
{
  auto form = Open(File(AccountRows()));
  // Nothing is assigned, so Next() must stay on the page and explain itself in the balloon.
  form->Next();
  EXPECT_EQ(form->CurrentPage(), form->tsAssignData());
  EXPECT_FALSE(form->BalloonText().isEmpty());
  EXPECT_FALSE(form->btnNext()->isEnabled());
  EXPECT_TRUE(form->Timer().isActive());
}

TEST_P(DataLoadForm, ManySegmentsAndNoIDWarning)
{
  // 51 rows with a segment each give S0 to S50, one more than the 50 that are still shown without
  // a remark.
  auto form = Open(File(AccountRows(51, true)));
  // The ID column is left out on purpose; accounts without an ID bring up the warning on the
  // confirm page.
  Map(*form, {{"Name", dtAccountName}, {"Zip", dtAccountZipcode}, {"Segment", dtAccountSegment}});
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsConfirm());
  EXPECT_EQ(form->SummaryValue("Segments")->text(), "51 (that's a lot!)");
  EXPECT_FALSE(form->lbAccountWarning()->isHidden());
  EXPECT_TRUE(form->lbAccountWarning()->text().startsWith("WARNING! You're about to import account data"));
}

TEST_P(DataLoadForm, AFailingPassLeavesTheWizardClosable)
{
  // The hook throws from inside the import, standing for any error raised during the pass.
  fProject->Alignment().SetOnConfigureNumericData(
      [](TDataDefinition*, const TDataDefinitionArray&) { throw std::runtime_error("hook failed"); });
  auto form = Open(File(AccountRows()));
  Map(*form, kAccounts);
  form->Next();
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsProcess());
  ASSERT_FALSE(fPrompts.fRecords.empty());
  // The text of the exception reaches the user unchanged.
  EXPECT_EQ(fPrompts.fRecords.back().fText, "hook failed");
  EXPECT_TRUE(form->btnCancel()->isEnabled());
  // The failure must not leave the form in its running state, or it could not be closed.
  EXPECT_TRUE(form->CanClose());
  form->Cancel();
  EXPECT_FALSE(form->isVisible());
}

TEST_P(DataLoadForm, CancelledSaveBeforeANewProjectImportsNothing)
{
  // Unsaved changes plus a callback that answers false play a user who cancels the save question.
  fProject->SetDirty(true);
  fSaveResult = false;
  auto form = Open(File(AccountRows()));
  Map(*form, kAccounts);
  form->Next();
  // Without the existing geography the import starts a new project, so the open one has to be
  // saved first.
  form->cbxUseExistingBaseGeography()->setChecked(false);
  form->Next();
  // Asked exactly once, and the refusal keeps the wizard on the confirm page with the project
  // untouched.
  EXPECT_EQ(fSaves, 1);
  EXPECT_EQ(form->CurrentPage(), form->tsConfirm());
  EXPECT_FALSE(form->Imported());
  EXPECT_EQ(fProject->Alignment().Account().Count(), 0);
}

TEST_P(DataLoadForm, JobTitlesMoveBetweenLevels)
{
  TRows rows = {{TCellValue("Rep"), TCellValue("Name"), TCellValue("Zip"), TCellValue("Title")}};
  // Two share the title "Rep", so three entries are expected, each labelled with its number of
  // people.
  const char* titles[] = {"Rep", "Rep", "Manager", "Director"};
  for (int i = 0; i < 4; ++i)
    rows.push_back({TCellValue(QString("R%1").arg(i)), TCellValue(QString("P %1").arg(i)), TCellValue("10003"),
                    TCellValue(titles[i])});
  auto form = Open(File(rows));
  Map(*form, {{"Rep", dtRepID}, {"Name", dtRepName}, {"Zip", dtRepZipcode}, {"Title", dtRepJobTitle}});
  form->Next();
  // The balloon text goes into the failure message, since it tells why Next() did not move on.
  ASSERT_EQ(form->CurrentPage(), form->tsRepJobTitles()) << form->BalloonText().toStdString();
  EXPECT_FALSE(form->PageVisible(form->IndexOf(form->tsDataMerge())));
  QListWidget* reps = form->tvReps();
  ASSERT_EQ(reps->count(), 3);
  // The entries are in alphabetical order: Director, Manager, Rep. The fixed indexes 1 and 2
  // depend on that.
  EXPECT_EQ(reps->item(2)->text(), "Rep (2)");
  reps->item(1)->setSelected(true);  // "Manager (1)"
  form->MoveJobTitles(reps, form->tvDistrictManagers());
  ASSERT_EQ(form->tvDistrictManagers()->count(), 1);
  EXPECT_EQ(form->tvDistrictManagers()->item(0)->text(), "Manager (1)");
  form->MoveJobTitles(form->tvDistrictManagers(), form->tvDistrictManagers());  // never onto itself
  EXPECT_EQ(form->tvDistrictManagers()->count(), 1);
  // The list a title sits in decides its level: 0 for the reps, 1 for the district managers.
  for (const auto& t : form->DataLoad()->JobTitleList())
    EXPECT_EQ(t->Level(), t->Name() == "Manager" ? 1 : 0) << t->Name().toStdString();
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsConfirm());
  form->Back();
  EXPECT_EQ(form->CurrentPage(), form->tsRepJobTitles());
  // Coming back must not sort the titles afresh and lose the move.
  EXPECT_EQ(form->tvDistrictManagers()->count(), 1);
}

TEST_P(DataLoadForm, MergeChoicesSetIndexAndReset)
{
  // The merge page appears only because the project already has a numeric series that "Sales"
  // could be merged into.
  auto series = std::make_unique<TDataDefinitionElement>();
  series->SetName("Revenue");
  fProject->Alignment().DataDefinition().AddNumeric(std::move(series), true);
  auto form = Open(File(AccountRows()));
  Map(*form, kAccounts);
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsDataMerge());
  TTableGrid& g = form->MergeGrid();
  // One header row and one row for the single data column.
  ASSERT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.Cell(1, 1), "Sales");
  EXPECT_EQ(g.Cell(2, 1), "Create New Numeric Series (Click for Merge Options)");
  // No title or choice is cut.
  const TTableGridWidget* shown = nullptr;
  // The form can hold more than one grid widget, so the right one is found by comparing its model
  // with the merge grid.
  for (const TTableGridWidget* widget : form->findChildren<TTableGridWidget*>())
    if (widget->Model() == &g)
      shown = widget;
  ASSERT_TRUE(shown);
  ExpectGridHoldsItsTexts(g, *shown->BodyView());
  EXPECT_FALSE(g.UserToggleCheck(3, 1));  // read-only while creating a new series
  ASSERT_TRUE(g.UserStartEdit(2, 1));
  // Item 0 creates a new series and the existing ones follow, so "Revenue" is item 1 here but has
  // merge index 0.
  ASSERT_EQ(g.EditState().fItems.size(), 2u);
  EXPECT_EQ(g.EditState().fItems[1].fText, "Revenue");
  g.UserChooseItem(1);
  g.UserEndEdit();
  ASSERT_EQ(form->DataLoad()->NumericDataElements().size(), 1u);
  TLoadDataElement* e = form->DataLoad()->NumericDataElements().front();
  EXPECT_EQ(e->MergeIndex(), 0);
  // Choosing an existing series turns the reset on by default; only now can its check box be
  // changed, and the toggle below switches it off.
  EXPECT_TRUE(e->Reset());
  EXPECT_FALSE(e->NewDataSeries());
  EXPECT_EQ(g.Cell(2, 1), "Revenue");
  EXPECT_EQ(g.CheckState(3, 1), TGridCheck::gcChecked);
  EXPECT_TRUE(g.UserToggleCheck(3, 1));
  EXPECT_FALSE(e->Reset());
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsConfirm());
  // The chosen series belongs to the open project, so the import is tied to that project and the
  // box is locked.
  EXPECT_FALSE(form->cbxUseExistingBaseGeography()->isEnabled());
  form->Back();
  EXPECT_EQ(form->MergeGrid().Cell(2, 1), "Revenue");
}

TEST_P(DataLoadForm, AFailedReportSaveIsReportedAndCanBeRepeated)
{
  TRows rows = AccountRows();
  // Index 3 is the third data row and index 2 its zip column.
  rows[3][2] = TCellValue("77777");  // a zip code the grid lacks: one error row
  auto form = Open(File(rows));
  Map(*form, kAccounts);
  form->Next();
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsProcess());
  EXPECT_EQ(form->lbErrorCount()->text(), "1");
  EXPECT_FALSE(form->btnErrorReport()->isHidden());
  // The folder does not exist, so writing the report fails after the dialog was answered.
  fPrompts.QueueFile(fDir.filePath("missing/folder/errors.xlsx"));
  form->btnErrorReportClick();
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fText, "Error saving error file ");
  EXPECT_EQ(fPrompts.fFileRecords.back().fTitle, "Save Problematic Lines");
  EXPECT_TRUE(fPrompts.fFileRecords.back().fFileName.endsWith("Import Errors.xlsx"));
  // The button stays enabled so that the user can try again with another target.
  EXPECT_TRUE(form->btnErrorReport()->isEnabled());
}

TEST_P(DataLoadForm, RowsLeftOutAreListedWithTheirReasons)
{
  TRows rows = AccountRows();
  // Index 2 is the first A1 row and row 3 of the file; index 4 below is A3 in file row 5. Those
  // file rows are the numbers the error list shows.
  rows[2][4] = TCellValue("lots");   // not a number
  rows[4][2] = TCellValue("77777");  // a zip code the grid lacks
  auto form = Open(File(rows));
  Map(*form, kAccounts);
  form->Next();
  form->Next();
  ASSERT_EQ(form->CurrentPage(), form->tsProcess());
  EXPECT_EQ(form->lbErrorCount()->text(), "2");
  EXPECT_FALSE(form->ErrorGridWidget()->isHidden());
  const TTableGrid& g = form->ErrorGrid();
  // The header counts as a row, followed by one row per problem.
  ASSERT_EQ(g.RowCount(), 3);
  QStringList lines;
  for (int r = 0; r < g.RowCount(); ++r)
    lines << QStringList{g.Cell(0, r), g.Cell(1, r), g.Cell(2, r), g.Cell(3, r)}.join('|');
  EXPECT_EQ(lines.join('\n').toStdString(),
            "Row|Column|Value|Reason\n3|Sales|lots|Not a number\n5|Zip|77777|No zip code has this code");
  // A1 occurs twice, so losing its first row still leaves the value 109 from the last one. A3 has
  // a single row and is missing altogether.
  EXPECT_EQ(fProject->Alignment().Account().Find("A1")->GetData(0), 109);  // its later row
  EXPECT_FALSE(fProject->Alignment().Account().Find("A3"));
}

INSTANTIATE_TEST_SUITE_P(Formats, DataLoadForm, ::testing::Values("xlsx", "csv"));

TEST(DataLoadFormFile, AFileThatCannotBeOpenedIsReported)
{
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  auto project = ProjectOn(Grid().fFileName);
  TDataLoadForm form;
  // The failure is reported once through the prompts, and the null result tells the caller that
  // there is no new project.
  EXPECT_EQ(form.Execute(project.get(), "/nonexistent/file.xlsx", nullptr), nullptr);
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fText, "Could not open file");
  EXPECT_FALSE(form.Imported());
}

TEST(DataLoadFormTexts, CountsAndDuplicates)
{
  // The percentage is duplicates over duplicates plus count: 3 / 103 gives 2.9% and 1,500 /
  // 101,500 gives 1.5%. Zero duplicates give an empty text instead of 0%.
  const struct {
    std::int32_t d, count;
    const char* text;
  } dup[] = {{0, 5, ""}, {1, 9, "  1 duplicate (10.0%)"}, {3, 100, "  3 duplicates (2.9%)"},
             {1500, 100000, "  1,500 duplicates (1.5%)"}};
  for (const auto& c : dup)
    EXPECT_EQ(DuplicateText(c.d, c.count), c.text);
  EXPECT_EQ(FormatCountOrDash(0), "-");
  EXPECT_EQ(FormatCountOrDash(1234567), "1,234,567");
  EXPECT_EQ(SegmentText(50), "50");
  // 50 is the last count shown plainly; the remark starts at 51.
  EXPECT_EQ(SegmentText(51), "51 (that's a lot!)");
  EXPECT_EQ(SegmentText(0), "-");
}

TEST(ImportThirdPartyDataForm, ThreeSeriesWithProgressAndNextRule)
{
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  auto project = ProjectOn(Grid().fFileName);
  const QString folder = QFileInfo(Grid().fFileName).path();
  // The data file is placed beside the geography's own file, where the form finds it without being
  // given a path.
  const QString path = folder + "/pop.terivane_data";
  {
    // The inner block closes the file before the form reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The values of a series are matched to "Geo IDs" by position, so series "c" holds 5 for 10000
    // and 6 for 10001.
    f.write(R"({"Description":"Pop","Date":"2020","Data Type":"Numeric","Series":["a","b","c"],
      "Geo IDs":["10000","10001"],"Data":{"a":[1,2],"b":[3,4],"c":[5,6]}})");
  }
  TImportThirdPartyJSONDataForm form;
  ASSERT_TRUE(form.Prepare(*project, nullptr));
  form.show();
  QTreeWidgetItem* group = form.DataTree()->topLevelItem(0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->text(0), "Pop (2020)");
  EXPECT_FALSE(form.btnNext()->isEnabled());
  // The group node has no check box; a click on a series' box ticks and unticks it.
  EXPECT_EQ(TStateTree::State(group), 0);
  const auto click = [&](QTreeWidgetItem* item) {
    // Sends a real mouse click to the middle of the box. The position comes from the laid-out
    // tree, so the form has to be shown first.
    QTest::mouseClick(form.DataTree()->viewport(), Qt::LeftButton, {}, form.DataTree()->StateRect(item).center());
  };
  click(group);
  EXPECT_FALSE(form.btnNext()->isEnabled());
  click(group->child(0));
  EXPECT_EQ(TStateTree::State(group->child(0)), 2);
  EXPECT_TRUE(form.btnNext()->isEnabled());
  click(group->child(0));
  EXPECT_FALSE(form.btnNext()->isEnabled());
  // All three boxes are unticked at this point, so one click each ticks them all.
  for (int i = 0; i < 3; ++i)
    click(group->child(i));
  form.Next();
  // The folder is shared through Grid(), so the file is removed before later tests can come across
  // it.
  QFile::remove(path);
  EXPECT_TRUE(form.OK());
  EXPECT_FALSE(form.isVisible());
  const std::vector<int>& pos = form.ProgressPositions();
  // Progress moves by thirds for three series: 1/3 rounds to 33 and 2/3 to 67.
  EXPECT_NE(std::find(pos.begin(), pos.end(), 33), pos.end());
  EXPECT_NE(std::find(pos.begin(), pos.end(), 67), pos.end());
  ASSERT_EQ(project->Alignment().DataDefinition().NumericCount(), 3);
  // Index 2 is the third series, "c", whose second value belongs to 10001.
  EXPECT_EQ(project->Alignment().Zipcode().Find("10001", false)->GetNumbericData(2), 6.0);
}

}  // namespace
