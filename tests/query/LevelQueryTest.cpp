// The district and region query windows on the hand-made level fixture:
// their grids, header sorts, checks, in-place edits, actions (each one undo
// step) and Share items.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "LevelQueryFixture.h"
#include "GridTexts.h"
#include "TestSupport.h"
#include "widgets/CommandRegistry.h"
#include "export/ExportLists.h"
#include "export/ui/ExportToExcelForm.h"
#include "geometry/GeoShape.h"
#include "query/MapQueryDistrictForm.h"
#include "query/MapQueryRegionForm.h"
#include "query/QueryTypes.h"
#include "tests/commands/AlignmentJson.h"
#include "views/TableColumnTypes.h"
#include "views/TableViewParts.h"

namespace {

// The two check types name their model pointer differently, so the branch is chosen at compile
// time; a type other than TDistrictCheck must have a Region member.
template <class Check> QStringList CheckIds(const std::vector<std::unique_ptr<Check>>& list)
{
  QStringList ids;
  for (const auto& c : list) {
    if constexpr (std::is_same_v<Check, TDistrictCheck>)
      ids << c->District->ID();
    else
      ids << c->Region->ID();
  }
  return ids;
}

}  // namespace

class DistrictQueryTest : public LevelQueryFixture {
protected:
  void SetUp() override
  {
    LevelQueryFixture::SetUp();
    // Added out of order, so that a sorted list in a window shows the window's own sorting. "x 4"
    // and "x 5" stay unselected.
    for (const char* id : {"x 3", "x 1", "x 10", "x 2"})
      fSelection->SelectedDistricts().Add(D(id));
  }
  // Finish, then one undo and one redo against the JSON before and after.
  void FinishAsOneStep(TMapQueryForm& form, const QByteArray& before)
  {
    // The form must already be on the page where Next finishes the action. A failed ASSERT leaves
    // just this helper, and the calling test goes on.
    ASSERT_TRUE(form.btnNext()->isEnabled());
    form.btnNextClick();
    const QByteArray after = AlignmentJson(A());
    EXPECT_NE(after, before);
    ASSERT_TRUE(fCenter->CanUndo());
    fCenter->Undo();
    ExpectSameAlignment(before, AlignmentJson(A()));
    // One undo must empty the history, which shows that the action pushed a single step. This
    // holds only if the history was empty before, so a test that calls the helper again has to
    // undo first.
    EXPECT_FALSE(fCenter->CanUndo());
    // The helper ends with the action redone, so callers check the model in its changed state.
    fCenter->Redo();
    ExpectSameAlignment(after, AlignmentJson(A()));
  }
};

TEST_F(DistrictQueryTest, GridCaptionsRowsAndTotals)
{
  auto form = Open<TMapQueryDistrictForm>();
  EXPECT_EQ(form->windowTitle(), "District Query");
  // Text order puts "x 10" before "x 2", as the character 1 sorts before 2.
  EXPECT_EQ(CheckIds(form->DistrictList()), QStringList({"x 1", "x 10", "x 2", "x 3"}));  // ordinal IDs
  const TTableGrid& g = form->DistrictGrid();
  // Seven fixed columns, two account segments and two numeric fields.
  ASSERT_EQ(g.ColCount(), 7 + 2 + 2);
  // Four districts between two header rows and one totals row.
  ASSERT_EQ(g.RowCount(), 4 + 3);
  EXPECT_EQ(Row(g, 0),
            QStringList({"", "Color", "ID", "Name", "DM", "Region", "Territories", "Accounts", "", "Data", ""}));
  EXPECT_EQ(Row(g, 1).mid(7), QStringList({"Unassigned", "Retail", "Sales", "Visits"}));
  // The fixed columns have a single caption that spans both header rows; the segment columns share
  // the group caption "Accounts" over their own names.
  for (int c = 0; c < 7; ++c)
    EXPECT_EQ(g.SpanAt(c, 0), (TTableGrid::TSpan{c, 0, 1, 2})) << c;
  EXPECT_EQ(g.SpanAt(7, 0), (TTableGrid::TSpan{7, 0, 2, 1}));
  struct TRowCase {
    int fRow;
    QStringList fCells;  // columns 2 to 8
  };
  for (const TRowCase& c : {TRowCase{2, {"x 1", "x 1", "Dana (P1)", "R1", "4", "1", "1"}},
                            TRowCase{3, {"x 10", "x 10", "Open", "R3", "-", "-", "-"}},
                            TRowCase{4, {"x 2", "Second", "Open", "R1", "4", "1", "-"}},
                            TRowCase{5, {"x 3", "x 3", "Open", "South (R2)", "3", "-", "1"}}})
    EXPECT_EQ(Row(g, c.fRow).mid(2, 7), c.fCells) << c.fRow;
  // Territories are 4 + 0 + 4 + 3 = 11. The Unassigned accounts are A00 and A02, the Retail ones
  // A01 and A03.
  EXPECT_EQ(Row(g, 6).mid(0, 9), QStringList({"4", "", "", "", "", "", "11", "2", "2"}));
  // Unchecked rows are silver and still summed; only column 0 follows.
  form->DistrictGrid().UserToggleCheck(0, 4);
  EXPECT_EQ(Row(g, 6).mid(0, 9), QStringList({"3", "", "", "", "", "", "11", "2", "2"}));
  TGridCellLook look;
  g.Events()->GetCellColor(2, 4, look);
  EXPECT_EQ(look.fBackground, std::optional<TColor>(kTableSilver));
  // The look is reset within each call, so a colour left from the previous cell can't satisfy the
  // check.
  g.Events()->GetCellColor(4, 3, look = TGridCellLook());
  EXPECT_EQ(look.fFontColor, kTableBlue);  // no manager
  g.Events()->GetCellColor(4, 2, look = TGridCellLook());
  EXPECT_EQ(look.fFontColor, clBlack);
  // The territory grid of the checked districts.
  form->ShowDataPage(form->TerritoryPage());
  const TTableGrid& t = form->TerritoryGrid();
  EXPECT_EQ(Row(t, 0).mid(0, 5), QStringList({"Color", "ID", "Name", "Sales Rep", "District"}));
  // Four territories of "x 1" and three of "x 3"; "x 10" is checked but has none, and those of the
  // unchecked "x 2" are gone.
  EXPECT_EQ(Column(t, 1), QStringList({"T01", "T02", "T03", "T04", "T09", "T10", "T11"}));
  EXPECT_EQ(t.Cell(1, t.RowCount() - 1), "7");
  EXPECT_EQ(t.Cell(4, 2), "x 1");
}

TEST_F(DistrictQueryTest, HeaderClicksGiveOrderAndArrow)
{
  auto form = Open<TMapQueryDistrictForm>();
  TTableGrid& g = form->DistrictGrid();
  // Each step starts from the order and direction the previous one left, so steps can't be moved
  // or removed alone. An fArrowCol of -1 means that no arrow is expected.
  struct TStep {
    int fCol, fRow;
    QStringList fOrder;
    int fArrowCol, fImage;
  };
  // The second click on ID reverses the direction, and the later new columns keep it, so their
  // lists read as ascending order turned round, ties included. For territories, ascending is x 10
  // (0), x 3 (3), x 1 (4), x 2 (4). For Retail, x 1 and x 3 tie at one account, x 2 and x 10 at
  // none.
  const TStep steps[] = {
      {2, 0, {"x 1", "x 10", "x 2", "x 3"}, 2, kImage16},  // a new column keeps the direction
      {2, 0, {"x 3", "x 2", "x 10", "x 1"}, 2, kImage15},
      {4, 0, {"x 1", "x 3", "x 2", "x 10"}, 4, kImage15},  // without a manager first, reversed
      {6, 0, {"x 2", "x 1", "x 3", "x 10"}, 6, kImage15},  // equal counts by ID
      {5, 0, {"x 3", "x 10", "x 2", "x 1"}, 5, kImage15},  // "R1" < "R3" < "South"
      {7, 0, {"x 3", "x 10", "x 2", "x 1"}, 5, kImage15},  // group caption ignored
      {3, 3, {"x 3", "x 10", "x 2", "x 1"}, 5, kImage15},  // data rows ignored
      {8, 1, {"x 3", "x 1", "x 2", "x 10"}, 8, kImage15},  // Retail: 1, 0, 0, 0 by ID reversed
      {0, 0, {"x 3", "x 2", "x 10", "x 1"}, -1, -1},       // the check column: by ID, no arrow
  };
  for (const TStep& s : steps) {
    g.UserClickCell(s.fCol, s.fRow);
    EXPECT_EQ(CheckIds(form->DistrictList()), s.fOrder) << s.fCol << "," << s.fRow;
    EXPECT_EQ(form->DistrictItems().fIcon.IconCol, s.fArrowCol) << s.fCol;
    // The arrow's row is asked of the form, because a segment's caption stands in the second
    // header row and a fixed column's in the first.
    if (s.fArrowCol >= 0) {
      EXPECT_EQ(g.Image(s.fArrowCol, form->DistrictItems().fIcon.IconRow), s.fImage) << s.fCol;
    }
  }
  // The check boxes move with their districts.
  EXPECT_EQ(g.Cell(2, 2), "x 3");
  form->close();
  // Closing writes the sort to the preferences. The last click was on the check column, which
  // leaves no sort type but keeps the descending direction.
  EXPECT_EQ(fPreferences->QueryFormDistrictSortType(), dsNone);
  EXPECT_FALSE(fPreferences->QueryFormDistrictSortAscending());
}

TEST_F(DistrictQueryTest, CheckChangeRebuildsMembersThenHighlightThenRepaints)
{
  auto form = Open<TMapQueryDistrictForm>();
  TTableGrid& g = form->DistrictGrid();
  ASSERT_TRUE(g.UserToggleCheck(0, 4));  // x 2 off
  EXPECT_EQ(fRefreshes, 1);
  // The list follows the checked districts in their order, "x 1" then "x 3"; "x 10" adds nothing.
  EXPECT_EQ(Ids(form->TerritoryList()), QStringList({"T01", "T02", "T03", "T04", "T09", "T10", "T11"}));
  // The expected members are collected from the territories themselves, so the test compares the
  // form's lists with the model and not with literals.
  QStringList zips, accounts;
  for (const TTerritory* t : form->TerritoryList()) {
    for (const TZipcode* z : t->Zipcodes())
      zips << z->ID();
    for (const TAccount* a : t->Accounts())
      accounts << a->ID();
  }
  EXPECT_EQ(Ids(form->AccountList()), accounts);
  form->ShowDataPage(form->ZipPage());
  QStringList listed = Ids(form->ZipList());
  // Both lists are sorted because just their content matters here. A zip code listed twice would
  // still fail the comparison.
  listed.sort();
  zips.sort();
  EXPECT_EQ(listed, zips);
  // The two districts share no cell, so the area of the joined highlight is the sum of theirs. The
  // tolerance is relative, one millionth of that sum.
  double area = 0;
  for (const char* id : {"x 1", "x 3"})
    area += D(id)->Shape()->Area();
  EXPECT_NEAR(fSelection->SelectedShape().Area(), area, 1e-6 * area);
  // Row 4 is off already, so these three leave nothing checked.
  for (int r : {2, 3, 5})
    g.UserToggleCheck(0, r);
  EXPECT_EQ(form->CheckedCount(), 0);
  EXPECT_FALSE(form->btnNext()->isEnabled());
  EXPECT_EQ(fSelection->SelectedShape().Count(), 0);
  form->ShowDataPage(form->TerritoryPage());
  // Two header rows and the totals row remain, and the totals row shows a count of zero as "-".
  EXPECT_EQ(form->TerritoryGrid().RowCount(), 3);
  EXPECT_EQ(form->TerritoryGrid().Cell(1, 2), "-");
}

TEST_F(DistrictQueryTest, EditsOfIdNameManagerAndRegion)
{
  auto form = Open<TMapQueryDistrictForm>();
  TTableGrid& g = form->DistrictGrid();
  struct TCase {
    QString fText, fExpected;
  };
  // The cases build on one another: the first renames "x 1" to "x 9" with the white space trimmed,
  // and then a blank text and the ID of another district both leave "x 9" in place.
  for (const TCase& c : {TCase{" \tx 9\n", "x 9"}, TCase{"  ", "x 9"}, TCase{"x 3", "x 9"}}) {
    ASSERT_TRUE(g.UserStartEdit(2, 2));
    g.UserEditText(c.fText);
    g.UserEndEdit();
    EXPECT_EQ(g.Cell(2, 2), c.fExpected) << c.fText.toStdString();
    EXPECT_TRUE(D(c.fExpected));
  }
  ASSERT_TRUE(g.UserStartEdit(3, 2));
  g.UserEditText(" ");
  g.UserEndEdit();
  // Unlike an ID, a name may become empty.
  EXPECT_EQ(D("x 9")->Name(), "");
  // Dana to x 10: x 9 (her district) shows "Open" at once.
  ASSERT_TRUE(g.UserStartEdit(4, 3));
  const auto& items = g.EditState().fItems;
  // Rae and Sol are missing, as they are regional managers and not district managers.
  ASSERT_EQ(items.size(), 3u);  // "Open", Dana, Eli
  EXPECT_EQ(items[0].fText, "Open");
  // The order of the two managers is not what is tested, so Dana is found by her text.
  const int dana = items[1].fText == "Dana (P1)" ? 1 : 2;
  g.UserChooseItem(dana);
  g.UserEndEdit();
  // A manager holds one district at a time here: giving her to another row takes her from this one
  // without a second edit.
  EXPECT_EQ(g.Cell(4, 2), "Open");
  EXPECT_EQ(g.Cell(4, 3), "Dana (P1)");
  EXPECT_EQ(D("x 10")->Manager()->ID(), "P1");
  EXPECT_FALSE(D("x 9")->Manager());
  // "Open" clears the manager; the cell turns blue.
  ASSERT_TRUE(g.UserStartEdit(4, 3));
  // Item 0 is "Open", as checked above.
  g.UserChooseItem(0);
  g.UserEndEdit();
  EXPECT_FALSE(D("x 10")->Manager());
  TGridCellLook look;
  g.Events()->GetCellColor(4, 3, look);
  EXPECT_EQ(look.fFontColor, kTableBlue);
  // The region editor: "Unassigned" takes the district out.
  ASSERT_TRUE(g.UserStartEdit(5, 5));  // x 3
  EXPECT_EQ(g.EditState().fItems[0].fText, "Unassigned");
  g.UserChooseItem(0);
  g.UserEndEdit();
  // The district itself stays in the alignment and in the grid; it just has no region.
  EXPECT_FALSE(D("x 3")->Region());
  EXPECT_EQ(g.Cell(5, 5), "Unassigned");
  // A lower bound and not an exact count: seven edits end above, and two of them leave the ID as
  // it was.
  EXPECT_GE(fRefreshes, 6);
}

TEST_F(DistrictQueryTest, ColourDoubleClickUsesThePaletteAndRecolours)
{
  auto form = Open<TMapQueryDistrictForm>();
  // The answer is queued before the double click, since the prompt is answered while the click is
  // handled.
  fPrompts->QueueColor(TColor(0x00AA55));
  form->DistrictGrid().UserDblClickCell(1, 2);
  ASSERT_EQ(fPrompts->fColorRecords.size(), 1u);
  // The palette starts from the district's present colour, 0x203040 times 1 for the first
  // district.
  EXPECT_EQ(fPrompts->fColorRecords[0].fColor, 0x203040u);
  EXPECT_LE(fPrompts->fColorRecords[0].fCustomColors.size(), 16u);
  // The mask compares the three colour bytes and ignores the high byte.
  EXPECT_EQ(D("x 1")->Color() & 0xFFFFFF, 0x00AA55u);
  EXPECT_EQ(fRefreshes, 1);
}

TEST_F(DistrictQueryTest, NewRegionProposesAFreeIdAndIsOneStep)
{
  auto form = Open<TMapQueryDistrictForm>();
  form->DistrictGrid().UserToggleCheck(0, 3);  // x 10 off
  // Taken after the check change and before the first page change, so the undo comparison also
  // covers everything done on the actions page.
  const QByteArray before = AlignmentJson(A());
  form->btnNextClick();
  ASSERT_TRUE(form->OnActionsPage());
  form->rbNewRegion()->click();
  // The existing IDs are R1 to R3, so the first proposal is free.
  EXPECT_EQ(form->teRegionID()->text(), "Region 1");
  // The text is compared trimmed: " R2 " counts as the existing "R2", which blocks Next and turns
  // the text red.
  form->teRegionID()->setText(" R2 ");
  EXPECT_FALSE(form->btnNext()->isEnabled());
  EXPECT_EQ(form->teRegionID()->palette().color(QPalette::Text), QColor(Qt::red));
  form->btnBackClick();
  form->btnNextClick();
  // Going back and forth keeps the rejected text, so Next has to stay disabled.
  EXPECT_FALSE(form->btnNext()->isEnabled());
  form->rbAssignDistricts()->click();  // any radio button gives a fresh ID
  form->rbNewRegion()->click();
  EXPECT_EQ(form->teRegionID()->text(), "Region 1");
  FinishAsOneStep(*form, before);
  TRegion* region = Rg("Region 1");
  ASSERT_TRUE(region);
  EXPECT_EQ(region->Name(), "Region 1");
  // The new region takes the checked districts in their order, two from R1 and one from R2. The
  // unchecked "x 10" keeps its region.
  EXPECT_EQ(Ids(region->Districts()), QStringList({"x 1", "x 2", "x 3"}));
  EXPECT_EQ(D("x 10")->Region()->ID(), "R3");
}

TEST_F(DistrictQueryTest, AssignAndDeleteAreOneStepEach)
{
  struct TCase {
    const char* fName;
    // A pointer to the accessor lets one loop body click a different radio button in each case.
    QRadioButton* (TMapQueryDistrictForm::*fButton)() const;
    QString fItem;  // the region chosen, "" for none
  };
  for (const TCase& c : {TCase{"assign", &TMapQueryDistrictForm::rbAssignDistricts, "South (R2)"},
                         TCase{"unassign", &TMapQueryDistrictForm::rbAssignDistricts, "Unassigned"},
                         TCase{"delete", &TMapQueryDistrictForm::rbDeleteDistricts, ""}}) {
    SCOPED_TRACE(c.fName);
    auto form = Open<TMapQueryDistrictForm>();
    const QByteArray before = AlignmentJson(A());
    form->btnNextClick();
    ((*form).*c.fButton)()->click();
    // Deleting needs no region, so the combo is left alone.
    if (!c.fItem.isEmpty()) {
      const int index = form->cbRegions()->findText(c.fItem);
      // Stops the test if the text is missing, as findText then gives -1, which would clear the
      // choice.
      ASSERT_GE(index, 0);
      form->cbRegions()->setCurrentIndex(index);
    }
    FinishAsOneStep(*form, before);
    for (const char* id : {"x 1", "x 10", "x 2", "x 3"}) {
      if (QString(c.fName) == "delete") {
        EXPECT_FALSE(D(id)) << id;
      } else if (QString(c.fName) == "assign") {
        // "x 3" was in R2 from the start; the other three have moved there.
        EXPECT_EQ(D(id)->Region(), Rg("R2")) << id;
      } else {
        EXPECT_FALSE(D(id)->Region()) << id;
      }
    }
    // Takes back the step the helper redid, so the next case starts from the same model and an
    // empty history.
    fCenter->Undo();
    ExpectSameAlignment(before, AlignmentJson(A()));
  }
  // The delete case has been undone, so T01 must be back in its district.
  EXPECT_FALSE(T("T01")->District() == nullptr);
}

TEST_F(DistrictQueryTest, RegionComboIsAlwaysRefilled)
{
  // A selection whose shape has no parts lists every region in list order.
  auto form = Open<TMapQueryDistrictForm>();
  // Opening the window does not highlight anything by itself; the shape is filled when a check
  // changes.
  ASSERT_EQ(fSelection->SelectedShape().Count(), 0);
  form->btnNextClick();
  QComboBox* cb = form->cbRegions();
  // Three regions after "Unassigned".
  ASSERT_EQ(cb->count(), 4);
  EXPECT_EQ(cb->itemText(0), "Unassigned");
  EXPECT_EQ(cb->itemText(1), "R1");
  EXPECT_EQ(cb->itemText(2), "South (R2)");
  // The first region is preselected, not "Unassigned".
  EXPECT_EQ(cb->currentIndex(), 1);
  // With a highlight, nearest first: x 3 lies in R2.
  form->btnBackClick();
  // Unchecks "x 1", "x 10" and "x 2", which leaves "x 3" as the highlight to measure from.
  for (int r : {2, 3, 4})
    form->DistrictGrid().UserToggleCheck(0, r);
  ASSERT_GT(fSelection->SelectedShape().Count(), 0);
  form->btnNextClick();
  // Still four entries, so the second visit replaced the items and did not append to them.
  EXPECT_EQ(cb->count(), 4);
  EXPECT_EQ(cb->itemText(1), "South (R2)");
}

TEST_F(DistrictQueryTest, SortsAreSharedWithTheRegionWindowInMemory)
{
  fSelection->SelectedRegions().Add(Rg("R1"));
  {
    auto region = Open<TMapQueryRegionForm>();
    region->ShowDataPage(region->DistrictPage());
    // This grid has no check column, so Name is column 2 here and column 3 in the district window.
    region->DistrictGrid().UserClickCell(2, 0);  // district name
    // The first click selects the ID sort and the second reverses it. The grid takes header clicks
    // though its page is not the one shown.
    region->TerritoryGrid().UserClickCell(1, 0);
    region->TerritoryGrid().UserClickCell(1, 0);
    region->close();
  }
  // Closing the region window has put its district sort into the shared preferences object, from
  // which the next window takes it.
  EXPECT_EQ(fPreferences->QueryFormDistrictSortType(), dsName);
  auto form = Open<TMapQueryDistrictForm>();
  EXPECT_EQ(form->DistrictItems().fSortType, dsName);
  EXPECT_EQ(form->TerritoryItems().fSortType, tsID);
  EXPECT_FALSE(form->TerritoryItems().fSortAscending);
  EXPECT_EQ(form->DistrictItems().fIcon.IconCol, 3);
  // Not through the options file.
  TPreferences reread(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  // The second preferences object reads the same two paths, so a sort written to disk would show
  // up here.
  EXPECT_EQ(reread.QueryFormDistrictSortType(), dsNone);
}

TEST_F(DistrictQueryTest, ShareTextsTitlesAndNames)
{
  auto form = Open<TMapQueryDistrictForm>();
  // Shown for real, because later checks ask whether the window is still visible after an export.
  form->show();
  struct TCopy {
    const char* fId;
    QString fBody;
  };
  for (const TCopy& c : {TCopy{"actCopyDistricts", "District table copied to clipboard"},
                         TCopy{"actCopyTerritories", "Territories table copied to clipboard"},
                         TCopy{"actCopyAccounts", "Accounts table copied to clipboard"},
                         TCopy{"actCopyZipcodes", "Zip Code table copied to clipboard"}}) {
    // Cleared for each command, so that the size check counts the messages of this command alone.
    fPrompts->fNotifications.clear();
    ASSERT_TRUE(form->Commands().Execute(c.fId)) << c.fId;
    ASSERT_EQ(fPrompts->fNotifications.size(), 1u) << c.fId;
    EXPECT_EQ(fPrompts->fNotifications[0].fText, c.fBody);
    EXPECT_EQ(fPrompts->fNotifications[0].fTitle, "Copied To Clipboard");
  }
  // The clipboard holds the last copy of the loop, the zip codes, with one header line.
  const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  EXPECT_GE(lines.size(), 1 + 16);  // the zip codes of 11 territories: 22
  struct TExport {
    const char* fId;
    QString fTitle, fName;
  };
  for (const TExport& e :
       {TExport{"actExportDistricts", "Export selected Districts to Excel", "Districts Report.xlsx"},
        TExport{"actExportTerritories", "Export selected Territories to Excel", "Territory Report.xlsx"},
        TExport{"actExportAccounts", "Export selected Accounts to Excel", "Accounts Report.xlsx"},
        TExport{"actExportZipcodes", "Export selected Zip Codes to Excel", "Zip Code Report.xlsx"}}) {
    // No file name is queued, so each dialog is cancelled: its title and proposed name are
    // recorded and nothing is written or opened.
    fPrompts->fFileRecords.clear();
    ASSERT_TRUE(form->Commands().Execute(e.fId)) << e.fId;  // cancelled
    ASSERT_EQ(fPrompts->fFileRecords.size(), 1u) << e.fId;
    EXPECT_EQ(fPrompts->fFileRecords[0].fTitle, e.fTitle);
    EXPECT_EQ(fPrompts->fFileRecords[0].fFileName, e.fName);
    EXPECT_TRUE(form->isVisible());
  }
  EXPECT_TRUE(fOpened.isEmpty());
  // The checked districts in a workbook.
  form->DistrictGrid().UserToggleCheck(0, 4);  // x 2 off
  const QString file = fDir.filePath("districts.xlsx");
  // This time the save dialog gets an answer, so the workbook is written into the temporary
  // directory and then opened through the recorded opener.
  fPrompts->QueueFile(file);
  ASSERT_TRUE(form->Commands().Execute("actExportDistricts"));
  EXPECT_EQ(fOpened, QStringList({file}));
  // A separate Python reader checks the workbook, so the writer isn't tested against itself. The
  // script finds the "District ID" column by its caption and skips blank cells and the totals row;
  // it needs openpyxl.
  const TPeerResult peer = RunPeerPython(
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "c = [x.value for x in ws[1]].index('District ID')\n"
      "print(','.join(sorted(str(r[c].value) for r in ws.iter_rows(min_row=2) if r[c].value and r[c].value != 'Totals:')))\n",
      {file});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  // The script sorts as text, so "x 10" comes before "x 3".
  EXPECT_EQ(peer.fStdout.trimmed(), "x 1,x 10,x 3");
  // With none checked the district items do nothing, the window stays.
  for (int r : {2, 3, 5})
    form->DistrictGrid().UserToggleCheck(0, r);
  fPrompts->fFileRecords.clear();
  fPrompts->fNotifications.clear();
  // Calls the handlers directly and not through Execute, so the handler itself must cope with an
  // empty list.
  form->Commands().Command("actExportDistricts").fExecute();
  form->Commands().Command("actCopyDistricts").fExecute();
  EXPECT_TRUE(fPrompts->fFileRecords.empty());
  EXPECT_TRUE(fPrompts->fNotifications.empty());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->Commands().Update("actCustomExport"));
}

TEST_F(DistrictQueryTest, CustomExportHandsOverTheLists)
{
  auto form = Open<TMapQueryDistrictForm>();
  form->DistrictGrid().UserToggleCheck(0, 4);  // x 2 off
  TExportLists seen;
  // The runner stands in for the export dialog and copies the lists it is given, so they can be
  // examined after the command returns.
  SetExcelExportRunner([&](TProject&, TExportLists& lists, TPreferences&, QWidget*) { seen = lists; });
  EXPECT_TRUE(form->Commands().Execute("actCustomExport"));
  // The lambda refers to the local list, so it has to be removed before the test ends.
  SetExcelExportRunner({});
  EXPECT_EQ(Ids(seen.DistrictList()), QStringList({"x 1", "x 10", "x 3"}));
  EXPECT_EQ(Ids(seen.TerritoryList()), QStringList({"T01", "T02", "T03", "T04", "T09", "T10", "T11"}));
  // A02 is missing because it lies in T08, a territory of the unchecked "x 2".
  EXPECT_EQ(Ids(seen.AccountList()), QStringList({"A00", "A01", "A03"}));
  // Seven territories of two cells each.
  EXPECT_EQ(seen.ZipList().size(), 14u);
  EXPECT_TRUE(seen.RegionList().empty());
  EXPECT_TRUE(seen.PersonnelList().empty());
}

// ---------------------------------------------------------------------------
// Region window

class RegionQueryTest : public DistrictQueryTest {
protected:
  // The districts selected by the base class stay selected, yet the region tests expect "x 5" too,
  // so the window draws its districts from the checked regions.
  void SetUp() override
  {
    DistrictQueryTest::SetUp();
    for (const char* id : {"R3", "R1", "R2"})
      fSelection->SelectedRegions().Add(Rg(id));
  }
};

TEST_F(RegionQueryTest, GridsCaptionsRowsAndTotals)
{
  auto form = Open<TMapQueryRegionForm>();
  EXPECT_EQ(form->windowTitle(), "Region Query");
  EXPECT_EQ(CheckIds(form->RegionList()), QStringList({"R1", "R2", "R3"}));
  const TTableGrid& g = form->RegionGrid();
  EXPECT_EQ(Row(g, 0),
            QStringList({"", "Color", "ID", "Name", "RM", "Districts", "Territories", "Accounts", "", "Data", ""}));
  // R1 has four territories each from "x 1" and "x 2"; its accounts are A00 and A02 without a
  // segment and A01 in Retail.
  EXPECT_EQ(Row(g, 2).mid(2, 7), QStringList({"R1", "R1", "Rae (P3)", "2", "8", "2", "1"}));
  EXPECT_EQ(Row(g, 4).mid(2, 7), QStringList({"R3", "R3", "Open", "2", "3", "-", "1"}));
  form->RegionGrid().UserToggleCheck(0, 3);  // R2 off
  // As in the district window, the first cell counts the checked rows, while the sums still
  // include R2.
  EXPECT_EQ(Row(g, 5).mid(0, 9), QStringList({"2", "", "", "", "", "6", "18", "3", "3"}));
  // The list goes region by region, and so differs from the grid below, which is sorted by ID as
  // text.
  EXPECT_EQ(Ids(form->DistrictList()), QStringList({"x 1", "x 2", "x 5", "x 10"}));
  form->ShowDataPage(form->DistrictPage());
  const TTableGrid& d = form->DistrictGrid();
  EXPECT_EQ(Row(d, 0).mid(0, 6), QStringList({"Color", "ID", "Name", "DM", "Region", "Territories"}));
  EXPECT_EQ(Column(d, 1), QStringList({"x 1", "x 10", "x 2", "x 5"}));
  // Four districts with 4 + 0 + 4 + 3 territories.
  EXPECT_EQ(Row(d, d.RowCount() - 1).mid(1, 5), QStringList({"4", "", "", "", "11"}));
  form->ShowDataPage(form->TerritoryPage());
  EXPECT_EQ(form->TerritoryGrid().RowCount(), 11 + 3);
  // The one refresh comes from the check change; switching pages adds none.
  EXPECT_EQ(fRefreshes, 1);
}

TEST_F(RegionQueryTest, MergeIntoACheckedTargetIsOneStep)
{
  auto form = Open<TMapQueryRegionForm>();
  const QByteArray before = AlignmentJson(A());
  form->btnNextClick();
  form->rbMergeRegions()->click();
  QComboBox* cb = form->cbRegions();
  // Merging needs a target, so there is no "Unassigned" entry here and index 1 is R2.
  ASSERT_EQ(cb->count(), 3);  // every region, in list order
  EXPECT_EQ(cb->itemText(1), "South (R2)");
  EXPECT_EQ(cb->currentIndex(), 0);
  cb->setCurrentIndex(1);
  FinishAsOneStep(*form, before);
  EXPECT_FALSE(Rg("R1"));
  EXPECT_FALSE(Rg("R3"));
  // An ASSERT, because the next check dereferences the region.
  ASSERT_TRUE(Rg("R2"));
  // R3's districts last first, then R1's.
  EXPECT_EQ(Ids(Rg("R2")->Districts()), QStringList({"x 3", "x 4", "x 10", "x 5", "x 2", "x 1"}));
}

TEST_F(RegionQueryTest, DeleteLeavesTheDistrictsWithoutARegion)
{
  auto form = Open<TMapQueryRegionForm>();
  form->RegionGrid().UserToggleCheck(0, 3);  // R2 off
  // Taken after the check change, so that the snapshot differs from the later one by the action
  // alone.
  const QByteArray before = AlignmentJson(A());
  form->btnNextClick();
  form->rbDeleteRegions()->click();
  FinishAsOneStep(*form, before);
  EXPECT_FALSE(Rg("R1"));
  EXPECT_TRUE(Rg("R2"));
  // Deleting a region releases its districts and does not delete them.
  EXPECT_FALSE(D("x 1")->Region());
  EXPECT_EQ(fRefreshes, 1);  // the action itself does not repaint
}

TEST_F(RegionQueryTest, ManagerCandidatesAndReassignment)
{
  auto form = Open<TMapQueryRegionForm>();
  TTableGrid& g = form->RegionGrid();
  ASSERT_TRUE(g.UserStartEdit(4, 4));  // R3, nearest to Sol
  const auto& items = g.EditState().fItems;
  // "Open", Sol and Rae; the district managers are not offered for a region.
  ASSERT_EQ(items.size(), 3u);
  // The nearer candidate comes first: Sol lives in cell "5,5", which belongs to T18 in R3, and Rae
  // in the opposite corner.
  EXPECT_EQ(items[1].fText, "Sol (P4)");
  g.UserChooseItem(2);  // Rae, who manages R1
  g.UserEndEdit();
  // Row 2 is R1, which loses Rae in the same edit.
  EXPECT_EQ(g.Cell(4, 2), "Open");
  EXPECT_EQ(Rg("R3")->Manager()->ID(), "P3");
  EXPECT_EQ(fRefreshes, 1);
}

TEST_F(RegionQueryTest, ShareTitlesAndNames)
{
  auto form = Open<TMapQueryRegionForm>();
  struct TExport {
    const char* fId;
    QString fTitle, fName;
  };
  // The expected texts are literals for this window; the district file is "District Report.xlsx"
  // here and "Districts Report.xlsx" in the district window.
  for (const TExport& e :
       {TExport{"actExportRegions", "Export selected Region to Excel", "Regions Report.xlsx"},
        TExport{"actExportDistricts", "Export selected Districts to Excel", "District Report.xlsx"},
        TExport{"actExportTerritories", "Export selected Territories to Excel", "Territory Report.xlsx"}}) {
    fPrompts->fFileRecords.clear();
    ASSERT_TRUE(form->Commands().Execute(e.fId)) << e.fId;
    ASSERT_EQ(fPrompts->fFileRecords.size(), 1u) << e.fId;
    EXPECT_EQ(fPrompts->fFileRecords[0].fTitle, e.fTitle);
    EXPECT_EQ(fPrompts->fFileRecords[0].fFileName, e.fName);
  }
  struct TCopy {
    const char* fId;
    QString fBody;
  };
  for (const TCopy& c : {TCopy{"actCopyRegions", "Region table copied to clipboard"},
                         TCopy{"actCopyDistricts", "Districts table copied to clipboard"},
                         TCopy{"actCopyTerritories", "Territories table copied to clipboard"}}) {
    fPrompts->fNotifications.clear();
    ASSERT_TRUE(form->Commands().Execute(c.fId)) << c.fId;
    ASSERT_EQ(fPrompts->fNotifications.size(), 1u);
    EXPECT_EQ(fPrompts->fNotifications[0].fText, c.fBody);
  }
  TExportLists seen;
  form->RegionGrid().UserToggleCheck(0, 2);  // R1 off
  SetExcelExportRunner([&](TProject&, TExportLists& lists, TPreferences&, QWidget*) { seen = lists; });
  EXPECT_TRUE(form->Commands().Execute("actCustomExport"));
  SetExcelExportRunner({});
  EXPECT_EQ(Ids(seen.RegionList()), QStringList({"R2", "R3"}));
  EXPECT_EQ(Ids(seen.DistrictList()), QStringList({"x 3", "x 4", "x 5", "x 10"}));
  // Three territories from "x 3", four from "x 4" and three from "x 5"; "x 10" is handed over but
  // has none.
  EXPECT_EQ(seen.TerritoryList().size(), 10u);
  EXPECT_EQ(Ids(seen.AccountList()), QStringList({"A03", "A04", "A05"}));
}

// With names of some length and sales in the billions, no grid of the
// district or region window cuts a text, on any of its pages.
TEST_F(RegionQueryTest, GridsOfBothWindowsHoldTheirTextsAtNationalSize)
{
  // The long names and large values go into the model before either window opens, so both build
  // their grids from them.
  for (const auto& t : A().Territory().List()) {
    t->SetName(QStringLiteral("Territory %1 of the Mountain West").arg(t->ID()));
    t->SetData(0, 2345678901.0);
  }
  for (const auto& d : A().District().List())
    d->SetName(QStringLiteral("District %1 of the Plains").arg(d->ID()));
  for (const auto& acc : A().Account().AccountList())
    acc->SetData(0, 1234567890.0);
  {
    // The block closes the district window before the region window opens, and the trace names the
    // window in which a text was cut.
    SCOPED_TRACE("districts");
    auto form = Open<TMapQueryDistrictForm>();
    ExpectEveryPageHoldsItsTexts(*form);
  }
  SCOPED_TRACE("regions");
  auto form = Open<TMapQueryRegionForm>();
  ExpectEveryPageHoldsItsTexts(*form);
}
