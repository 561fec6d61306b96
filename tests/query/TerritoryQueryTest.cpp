/*
 * Drives the territory query window through its grid models and named commands, then reads the
 * outcome from the window's lists, the alignment, the preferences and the scripted prompts. Tests
 * on QueryFixture prepare data and preferences first and then call Open; those on QueryActionTest
 * start with the window open, T4 unchecked and a JSON snapshot taken. Territory rows begin at 2
 * below two header rows, so in ID order rows 2 to 5 are T1, T2, T4 and T5. A check change rebuilds
 * the member lists, and the second page acts on the territories still checked. Exported workbooks
 * are read back by a Python script, independently of the writer.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "QueryFixture.h"
#include "GridTexts.h"
#include "TestSupport.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/CommandRegistry.h"
#include "export/ExportLists.h"
#include "export/ui/ExportToExcelForm.h"
#include "optimizer/OptScope.h"
#include "query/QueryGrid.h"
#include "model/ColorPalette.h"
#include "tests/commands/AlignmentJson.h"
#include "views/TableColumnTypes.h"
#include "views/TableViewParts.h"

namespace {

// Overload for the window's own list, whose entries wrap a territory with its check.
QStringList TerritoryIds(const std::vector<std::unique_ptr<TTerritoryCheck>>& list)
{
  QStringList ids;
  for (const auto& c : list)
    ids << c->Territory->ID();
  return ids;
}

// Despite its name it takes pointers to anything with an ID; the tests also pass zip codes and
// accounts.
template <class T> QStringList TerritoryIds(const std::vector<T*>& list)
{
  QStringList ids;
  for (const T* x : list)
    ids << x->ID();
  return ids;
}

// Walks the territories in the order given and lists the members of each as they stand there. This
// is the order the window builds its lists in, so it serves as the expected value for unsorted
// lists.
QStringList MemberIds(const TSimpleTerritoryList& territories, bool accounts)
{
  QStringList ids;
  for (const TTerritory* t : territories) {
    if (accounts)
      for (const TAccount* a : t->Accounts())
        ids << a->ID();
    else
      for (const TZipcode* z : t->Zipcodes())
        ids << z->ID();
  }
  return ids;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and the grids

TEST_F(QueryFixture, OpensWithEveryTerritoryCheckedAndItsMembers)
{
  TMapQueryTerritoryForm& form = Open();
  // The selection was T5, T1, T4, T2, so this order is the window's own.
  EXPECT_EQ(TerritoryIds(form.TerritoryList()), QStringList({"T1", "T2", "T4", "T5"}));  // item sort tsNone: by ID
  EXPECT_EQ(form.CheckedCount(), 4);
  EXPECT_EQ(form.windowTitle(), "Territory Query");
  const TSimpleTerritoryList checked = {T("T5"), T("T1"), T("T4"), T("T2")};
  // Sorted as text and then reversed, which puts "3,3" first and "0,0" last.
  QStringList zips = MemberIds({T("T1"), T("T2"), T("T4"), T("T5")}, false);
  zips.sort();
  std::reverse(zips.begin(), zips.end());
  EXPECT_EQ(TerritoryIds(form.ZipList()), zips);  // the zip grid opens in descending ID order
  EXPECT_EQ(TerritoryIds(form.AccountList()), MemberIds({T("T1"), T("T2"), T("T4"), T("T5")}, true));
  EXPECT_TRUE(form.btnNext()->isEnabled());
  EXPECT_FALSE(form.btnBack()->isEnabled());
  EXPECT_TRUE(form.DataPageControl()->isTabVisible(form.AccountPage()));
}

TEST_F(QueryFixture, TerritoryGridCaptionsRowsAndTotals)
{
  TMapQueryTerritoryForm& form = Open();
  const TTableGrid& g = form.TerritoryGrid();
  // Six fixed columns, two account segments and two numeric fields.
  ASSERT_EQ(g.ColCount(), 6 + 2 + 2);
  // Four territories, two header rows and the total row.
  ASSERT_EQ(g.RowCount(), 4 + 3);
  EXPECT_EQ(Row(g, 0), QStringList({"", "Color", "ID", "Name", "Rep", "District", "Accounts", "", "Data", ""}));
  EXPECT_EQ(Row(g, 1), QStringList({"", "", "", "", "", "", "Unassigned", "Retail", "Sales", "Visits"}));
  // A span reads column, row, width, height. The fixed captions cover both header rows, while the
  // group captions "Accounts" and "Data" cover two columns of the first.
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(g.SpanAt(c, 0), (TTableGrid::TSpan{c, 0, 1, 2})) << c;
  EXPECT_EQ(g.SpanAt(6, 0), (TTableGrid::TSpan{6, 0, 2, 1}));
  EXPECT_EQ(g.SpanAt(8, 0), (TTableGrid::TSpan{8, 0, 2, 1}));
  // T1 holds A00 and A02 (unnamed segment; Sales 0 and 20) on zips of Sales 1, 2, 7, 8.
  EXPECT_EQ(Row(g, 2).mid(2), QStringList({"T1", "Alpha", "Ann Lee (P1)", "D1", "2", "-", "38", "10"}));
  // T5 has no representative and shows "Open". A district with a name shows it before the ID; D1
  // has none and shows the ID alone.
  EXPECT_EQ(Row(g, 5).mid(2, 4), QStringList({"T5", "Echo", "Open", "North (D2)"}));
  // Row 6 is the total row; its first cell counts the checked territories.
  EXPECT_EQ(g.Cell(0, 6), "4");
  EXPECT_EQ(g.CheckState(0, 2), TGridCheck::gcChecked);
  // Blue owner cells, silver unchecked rows.
  TGridCellLook look;
  g.Events()->GetCellColor(4, 3, look);
  EXPECT_EQ(look.fFontColor, kTableBlue);  // T2 has no representative
  // The look is reset inside the call, so a colour left from the previous cell cannot pass for
  // this one.
  g.Events()->GetCellColor(4, 2, look = TGridCellLook());
  EXPECT_EQ(look.fFontColor, clBlack);
  // Row 3 is T2; unchecking it turns the row silver and lowers the total from 4 to 3.
  form.TerritoryGrid().UserToggleCheck(0, 3);
  g.Events()->GetCellColor(2, 3, look = TGridCellLook());
  EXPECT_EQ(look.fBackground, std::optional<TColor>(kTableSilver));
  EXPECT_EQ(g.Cell(0, 6), "3");
}

TEST_F(QueryFixture, ZipGridCaptionsTotalsAndOwnerColour)
{
  // With T1 alone the grid has four data rows in 2 to 5 and its total in row 6. T1's zip codes
  // bring 8 Visits and its two accounts 1 each, which makes the 10 in the total.
  fSelection->SelectedTerritories().Clear();
  fSelection->SelectedTerritories().Add(T("T1"));
  TMapQueryTerritoryForm& form = Open();
  const TTableGrid& g = form.ZipGrid();
  ASSERT_EQ(g.ColCount(), 3 + 2 + 2);
  EXPECT_EQ(Row(g, 0), QStringList({"ID", "Name", "Territory", "Accounts", "", "Numeric Data", ""}));
  EXPECT_EQ(Row(g, 1), QStringList({"", "", "", "Unassigned", "Retail", "Sales", "Visits"}));
  EXPECT_EQ(Column(g, 0), QStringList({"1,1", "1,0", "0,1", "0,0"}));
  EXPECT_EQ(Column(g, 2), QStringList({"Alpha (T1)", "Alpha (T1)", "Alpha (T1)", "Alpha (T1)"}));
  // Own value plus the accounts': cell 1,1 = 8 + 20 (A02), 0,0 = 1 + 0 (A00).
  EXPECT_EQ(Column(g, 5), QStringList({"28", "7", "2", "1"}));
  // The total adds what the cells show.
  EXPECT_EQ(Row(g, 6), QStringList({"4", "", "", "2", "-", "38", "10"}));
}

TEST_F(QueryFixture, ZipGridHeaderClicksSortAndSwapTheArrowPictures)
{
  TMapQueryTerritoryForm& form = Open();
  TTableGrid& g = form.ZipGrid();
  // The grid opens sorted but without an arrow; -1 means no column carries one.
  EXPECT_EQ(form.ZipIcon().IconCol, -1);
  const QStringList descending = Column(g, 0);
  g.UserClickCell(0, 0);  // first click: same order, image 16
  EXPECT_EQ(Column(g, 0), descending);
  EXPECT_EQ(g.Image(0, 0), kImage16);
  // The second click on the same column reverses the order. The pictures run opposite to the
  // territory grid: here image 16 goes with descending and image 15 with ascending.
  g.UserClickCell(0, 0);
  QStringList ascending = descending;
  std::reverse(ascending.begin(), ascending.end());
  EXPECT_EQ(Column(g, 0), ascending);
  EXPECT_EQ(g.Image(0, 0), kImage15);
  g.UserClickCell(4, 0);  // the first header row above a group is ignored
  EXPECT_EQ(Column(g, 0), ascending);
  // Segment counts: equal counts by the territories' IDs, then zip ID.
  g.UserClickCell(4, 1);
  EXPECT_EQ(form.ZipIcon().IconCol, 4);
  EXPECT_EQ(form.ZipIcon().IconRow, 1);
  // The arrow moved to the segment column, so the ID caption must have lost its picture.
  EXPECT_EQ(g.Image(0, 0), -1);
  QStringList retail = Column(g, 4);
  // A count of zero is shown as a dash; it is turned into a digit so that the values compare as
  // numbers.
  retail.replaceInStrings("-", "0");
  for (int i = 1; i < retail.size(); ++i)
    EXPECT_LE(retail[i - 1].toInt(), retail[i].toInt());
  // T1 holds only A00 and A02, both in the unnamed segment, so its four zip codes tie at zero and
  // lead by territory ID.
  EXPECT_EQ(Column(g, 0).mid(0, 4), QStringList({"0,0", "0,1", "1,0", "1,1"}));  // T1's first
}

TEST_F(QueryFixture, TerritoryHeaderClicksGiveOrderAndArrow)
{
  // The item sort comes from the preferences: none, descending.
  fPreferences->SetQueryFormTerritorySortAscending(false);
  // No column is chosen, yet the kept direction still applies, so the rows open by descending ID.
  TMapQueryTerritoryForm& form = Open();
  TTableGrid& g = form.TerritoryGrid();
  EXPECT_EQ(TerritoryIds(form.TerritoryList()), QStringList({"T5", "T4", "T2", "T1"}));
  EXPECT_EQ(form.TerritoryIcon().IconCol, -1);
  // One header click with the order and arrow expected after it. Every step starts from the state
  // the previous one left, so the order of the table matters: a click on a new column keeps the
  // direction and a second click on it reverses the rows. An arrow column of -1 means no arrow.
  struct TStep {
    int fCol, fRow;
    QStringList fOrder;
    int fArrowCol, fArrowRow, fImage;
  };
  // Visits: T2 8, T4 8, T1 10, T5 12.
  const TStep steps[] = {
      {2, 0, {"T5", "T4", "T2", "T1"}, 2, 0, kImage15},  // a new column keeps the direction
      {2, 0, {"T1", "T2", "T4", "T5"}, 2, 0, kImage16},
      {3, 0, {"T1", "T2", "T4", "T5"}, 3, 0, kImage16},  // Alpha Beta Delta Echo
      {3, 0, {"T5", "T4", "T2", "T1"}, 3, 0, kImage15},
      {5, 0, {"T5", "T4", "T2", "T1"}, 5, 0, kImage15},  // North > D1, ties by ID, all reversed
      {4, 0, {"T1", "T5", "T4", "T2"}, 4, 0, kImage15},  // without a rep counts smaller
      {9, 1, {"T5", "T1", "T4", "T2"}, 9, 1, kImage15},
      {9, 1, {"T2", "T4", "T1", "T5"}, 9, 1, kImage16},
      {9, 0, {"T2", "T4", "T1", "T5"}, 9, 1, kImage16},  // group caption ignored
      {2, 3, {"T2", "T4", "T1", "T5"}, 9, 1, kImage16},  // data rows ignored
      {0, 0, {"T1", "T2", "T4", "T5"}, -1, -1, -1},      // the check column: by ID, no arrow
  };
  // Take the click on column 4: T2, T4 and T5 have no representative and rank below T1. Ascending
  // that is T2, T4, T5, T1, and the descending direction kept from before turns it into T1, T5,
  // T4, T2.
  for (const TStep& s : steps) {
    g.UserClickCell(s.fCol, s.fRow);
    EXPECT_EQ(TerritoryIds(form.TerritoryList()), s.fOrder) << s.fCol << "," << s.fRow;
    EXPECT_EQ(form.TerritoryIcon().IconCol, s.fArrowCol) << s.fCol;
    EXPECT_EQ(form.TerritoryIcon().IconRow, s.fArrowRow) << s.fCol;
    // Without an arrow there is no cell whose picture could be read.
    if (s.fArrowCol >= 0) {
      EXPECT_EQ(g.Image(s.fArrowCol, s.fArrowRow), s.fImage) << s.fCol;
    }
  }
  // The last step removed the arrow, so the Visits caption must be bare again.
  EXPECT_EQ(g.Image(9, 1), -1);
  // After closing, the preferences hold the state of the last click, the plain ID order, and not
  // the descending order set at the start.
  form.close();
  EXPECT_EQ(fPreferences->QueryFormTerritorySortType(), tsNone);
  EXPECT_EQ(fPreferences->QueryFormTerritorySortIndex(), -1);
  EXPECT_TRUE(fPreferences->QueryFormTerritorySortAscending());
}

TEST_F(QueryFixture, KeptSortIndexWithoutAColumnSortsByIDWithoutArrow)
{
  // A kept sort by a numeric field at index 3, as it may remain from an alignment with more
  // fields.
  fPreferences->SetQueryFormTerritorySortType(tsData);
  fPreferences->SetQueryFormTerritorySortIndex(3);
  fPreferences->SetQueryFormTerritorySortAscending(false);
  // Drop the numeric fields: the kept data sort names no column.
  while (A().DataDefinition().NumericCount() > 0)
    A().DataDefinition().DeleteNumeric(0);
  TMapQueryTerritoryForm& form = Open();
  // The sort falls back to the ID but keeps its descending direction.
  EXPECT_EQ(TerritoryIds(form.TerritoryList()), QStringList({"T5", "T4", "T2", "T1"}));
  EXPECT_EQ(form.TerritoryIcon().IconCol, -1);
}

TEST_F(QueryFixture, AccountGridCaptionsAndSorting)
{
  // With these three switched on the columns are ID 0, Name 1, Address 2 to 6, Coordinates 7 and
  // 8, Segment 9, Territory 10, Override 11 and the numeric fields 12 and 13. The clicks below
  // rely on these numbers.
  fPreferences->SetQueryFormAccountShowAddress(true);
  fPreferences->SetQueryFormAccountShowLatLong(true);
  fPreferences->SetQueryFormAccountShowOverride(true);
  fPreferences->SetQueryFormAccountSortType(ctNone);
  TMapQueryTerritoryForm& form = Open();
  TTableGrid& g = form.AccountGrid();
  EXPECT_EQ(Row(g, 0), QStringList({"ID", "Name", "Address", "", "", "", "", "Coordinates", "", "Segment", "Territory",
                                    "Override", "Numeric Data", ""}));
  EXPECT_EQ(Row(g, 1), QStringList({"", "", "Street", "", "City", "State", "Zip Code", "Latitude", "Longitude", "",
                                    "", "", "Sales", "Visits"}));
  EXPECT_EQ(g.SpanAt(2, 0), (TTableGrid::TSpan{2, 0, 5, 1}));
  EXPECT_EQ(g.SpanAt(7, 0), (TTableGrid::TSpan{7, 0, 2, 1}));
  EXPECT_EQ(g.SpanAt(12, 0), (TTableGrid::TSpan{12, 0, 2, 1}));
  // The order in which the window collected the accounts; later steps compare with it to see that
  // nothing was sorted.
  const QStringList build = Column(g, 0);
  EXPECT_EQ(build, TerritoryIds(form.AccountList()));
  EXPECT_EQ(form.AccountIcon().IconCol, -1);
  // The total row starts with the number of accounts: two in T1 and four in T5, as T2 and T4 hold
  // none.
  EXPECT_EQ(Row(g, g.RowCount() - 1)[0], QString::number(build.size()));

  g.UserClickCell(2, 0);  // "Address" is ignored
  EXPECT_EQ(Column(g, 0), build);
  g.UserClickCell(12, 0);  // "Numeric Data" is ignored
  EXPECT_EQ(Column(g, 0), build);
  // Overrides have no sort order of their own, so the click only moves the arrow.
  g.UserClickCell(11, 0);  // override: the build order with the arrow
  EXPECT_EQ(Column(g, 0), build);
  EXPECT_EQ(form.AccountIcon().IconCol, 11);
  EXPECT_EQ(form.AccountIcon().IconRow, 0);
  EXPECT_EQ(g.Image(11, 0), kImage16);
  // Unlike the other group captions this one reacts, and the arrow stays in the first header row
  // where the click fell.
  g.UserClickCell(7, 0);  // "Coordinates" sorts by latitude
  EXPECT_EQ(fPreferences->QueryFormAccountSortType(), ctLatitude);
  EXPECT_EQ(g.Image(11, 0), -1);
  EXPECT_EQ(form.AccountIcon().IconCol, 7);
  EXPECT_EQ(form.AccountIcon().IconRow, 0);
  const QStringList lat = Column(g, 7);
  for (int i = 1; i < lat.size(); ++i)
    EXPECT_LE(lat[i - 1].toDouble(), lat[i].toDouble());
  g.UserClickCell(1, 0);  // Name keeps the direction
  // Names compare as text: "Account 11" comes before "Account 4" although 11 is the larger number.
  EXPECT_EQ(Column(g, 1).front(), "Account 11");
  // The Name caption covers both header rows, so a click on the second counts as the same column
  // and the arrow stays in row 0.
  g.UserClickCell(1, 1);  // the same column flips it
  EXPECT_FALSE(fPreferences->QueryFormAccountSortAscending());
  EXPECT_EQ(g.Image(1, 0), kImage15);
  // Equal values fall back to the ID, and the descending direction from the Name column is kept
  // and applies to the tie as well.
  g.UserClickCell(13, 1);  // Visits are all 1: by ID, descending
  QStringList byId = build;
  byId.sort();
  std::reverse(byId.begin(), byId.end());
  EXPECT_EQ(Column(g, 0), byId);
  EXPECT_EQ(form.AccountIcon().IconRow, 1);

  // Opening again with no sort kept gives the build order back and shows no arrow.
  fPreferences->SetQueryFormAccountSortType(kNoAccountSort);
  TMapQueryTerritoryForm& again = Open();
  EXPECT_EQ(Column(again.AccountGrid(), 0), build);
  EXPECT_EQ(again.AccountIcon().IconCol, -1);
}

TEST_F(QueryFixture, NoAccountsHidesTheAccountPage)
{
  fSelection->SelectedTerritories().Clear();
  fSelection->SelectedTerritories().Add(T("T6"));
  // Iterates over a copy, because unassigning takes the account out of the territory's own list.
  for (TAccount* acc : std::vector<TAccount*>(T("T6")->Accounts().begin(), T("T6")->Accounts().end()))
    T("T6")->UnassignAccounts(acc);
  TMapQueryTerritoryForm& form = Open();
  EXPECT_FALSE(form.DataPageControl()->isTabVisible(form.AccountPage()));
  // The view command controls the account columns, so it is disabled along with the missing page.
  EXPECT_FALSE(form.Commands().Update("actView"));
}

// ---------------------------------------------------------------------------
// Checks

TEST_F(QueryFixture, CheckChangeRebuildsMembersHighlightAndRepaints)
{
  TMapQueryTerritoryForm& form = Open();
  TTableGrid& g = form.TerritoryGrid();
  // The expected size of the highlight: the shapes of the territories in the list added up.
  const auto area = [](const TSimpleTerritoryList& list) {
    double sum = 0;
    for (const TTerritory* t : list)
      sum += t->Shape()->Area();
    return sum;
  };
  ASSERT_TRUE(g.UserToggleCheck(0, 3));  // T2 off
  EXPECT_EQ(fRefreshes, 1);
  // The rebuilt zip list is in build order, not in the descending order the window opened with.
  EXPECT_EQ(TerritoryIds(form.ZipList()), MemberIds({T("T1"), T("T4"), T("T5")}, false));
  EXPECT_EQ(TerritoryIds(form.AccountList()), MemberIds({T("T1"), T("T4"), T("T5")}, true));
  EXPECT_NEAR(fSelection->SelectedShape().Area(), area({T("T1"), T("T4"), T("T5")}), 1e-6);
  // Row 3 is off already; these three take away the rest, with one repaint each, so the count
  // reaches 4.
  for (int r : {2, 4, 5})
    g.UserToggleCheck(0, r);
  EXPECT_EQ(fRefreshes, 4);
  EXPECT_EQ(form.CheckedCount(), 0);
  EXPECT_EQ(fSelection->SelectedShape().Count(), 0);
  EXPECT_FALSE(form.btnNext()->isEnabled());
  // The total shows a zero count as a dash.
  EXPECT_EQ(g.Cell(0, 6), "-");
  g.UserToggleCheck(0, 4);  // T4 on again
  EXPECT_TRUE(form.btnNext()->isEnabled());
  // The zip page is brought to the front before its grid is read; T4 alone gives four rows.
  form.ShowDataPage(form.ZipPage());
  EXPECT_EQ(Column(form.ZipGrid(), 2).size(), 4);
}

// ---------------------------------------------------------------------------
// In-place edits

TEST_F(QueryFixture, IdEditsAreTrimmedAndRefusedWhenEmptyOrTaken)
{
  TMapQueryTerritoryForm& form = Open();
  TTableGrid& g = form.TerritoryGrid();
  struct TCase {
    QString fText, fExpected;
  };
  // The cases run on the same cell one after another. The first renames T1 to T9, and each of the
  // others must leave T9 standing: a blank text, T3, which exists but is not in the window, and
  // T2, which is listed.
  for (const TCase& c : {TCase{"  T9 ", "T9"}, TCase{"   ", "T9"}, TCase{"T3", "T9"}, TCase{"T2", "T9"}}) {
    ASSERT_TRUE(g.UserStartEdit(2, 2));
    g.UserEditText(c.fText);
    g.UserEndEdit();
    EXPECT_EQ(g.Cell(2, 2), c.fExpected) << c.fText.toStdString();
    EXPECT_TRUE(A().Territory().Find(c.fExpected));
  }
  // A name may be empty, unlike an ID. The edit is a step of its own, so one undo brings "Alpha"
  // back and keeps T9.
  ASSERT_TRUE(g.UserStartEdit(3, 2));
  g.UserEditText("  ");
  g.UserEndEdit();
  EXPECT_EQ(A().Territory().Find("T9")->Name(), "");
  fCenter->Undo();
  EXPECT_EQ(A().Territory().Find("T9")->Name(), "Alpha");
}

TEST_F(QueryFixture, RepGivenToAnotherRowShowsOpenThere)
{
  TMapQueryTerritoryForm& form = Open();
  TTableGrid& g = form.TerritoryGrid();
  ASSERT_TRUE(g.UserStartEdit(4, 3));  // T2
  // The choices exist while the edit is open, so they are searched before UserEndEdit.
  const auto& items = g.EditState().fItems;
  int p1 = -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].fText == "Ann Lee (P1)")
      p1 = int(i);
  // Item 0 is "Open", so a real representative has to come later.
  ASSERT_GE(p1, 1);
  EXPECT_EQ(items[0].fText, "Open");
  g.UserChooseItem(p1);
  g.UserEndEdit();
  // A representative has one territory: giving Ann Lee to T2 takes her from T1, and that row must
  // show it without being edited.
  EXPECT_EQ(g.Cell(4, 2), "Open");
  EXPECT_EQ(g.Cell(4, 3), "Ann Lee (P1)");
  EXPECT_EQ(T("T2")->Rep()->ID(), "P1");
  EXPECT_GE(fRefreshes, 1);
}

TEST_F(QueryFixture, ColourDoubleClickStartsOnTheColourAndRecolours)
{
  TMapQueryTerritoryForm& form = Open();
  A().Territory().ColorPalettes().Current();
  // Queued before the double click, as the scripted dialog answers at once with the next colour.
  fPrompts->QueueColor(TColor(0x00AA55));
  form.TerritoryGrid().UserDblClickCell(1, 2);
  ASSERT_EQ(fPrompts->fColorRecords.size(), 1u);
  const TColorRequest& request = fPrompts->fColorRecords[0];
  // T1 gets 0x102030 times 1 in the fixture, so the dialog starts on the territory's present
  // colour.
  EXPECT_EQ(request.fColor, 0x102030u);
  EXPECT_LE(request.fCustomColors.size(), 16u);
  EXPECT_FALSE(request.fAlpha);
  // Compares the three colour bytes and leaves out whatever the top byte holds.
  EXPECT_EQ(T("T1")->Color() & 0xFFFFFF, 0x00AA55u);
  EXPECT_EQ(fRefreshes, 1);
  fCenter->Undo();
  EXPECT_EQ(T("T1")->Color(), request.fColor);
}

// ---------------------------------------------------------------------------
// Page two

class QueryActionTest : public QueryFixture {
protected:
  // Next to the actions page with the radio button chosen.
  void Choose(QRadioButton* (TMapQueryTerritoryForm::*button)() const)
  {
    // One button serves as Next and Finish, so the page and the caption are checked before the
    // radio button is used. A failed ASSERT ends this helper only.
    TMapQueryTerritoryForm& form = *fForm;
    form.btnNextClick();
    ASSERT_TRUE(form.OnActionsPage());
    ASSERT_EQ(form.btnNext()->text(), "Finish");
    QRadioButton* rb = (form.*button)();
    ASSERT_TRUE(rb->isEnabled());
    rb->click();
  }
  // Finish, then one undo and one redo against the JSON before and after.
  void FinishAsOneStep()
  {
    // The snapshot in fBefore was taken when the window opened, so nothing else may change the
    // alignment in between. One undo must restore it and leave the stack empty, which shows that
    // the whole action was recorded as a single step. The redo leaves the result for the caller's
    // checks.
    ASSERT_TRUE(fForm->btnNext()->isEnabled());
    fForm->btnNextClick();
    const QByteArray after = AlignmentJson(A());
    EXPECT_NE(after, fBefore);
    ASSERT_TRUE(fCenter->CanUndo());
    fCenter->Undo();
    const QByteArray undone = AlignmentJson(A());
    ExpectSameAlignment(fBefore, undone);
    // Offset of the first differing byte, or the full length if none of fBefore differs. On a
    // difference the message shows about 80 bytes on either side of it.
    const auto at = std::mismatch(fBefore.begin(), fBefore.end(), undone.begin(), undone.end()).first - fBefore.begin();
    if (at < fBefore.size())
      ADD_FAILURE() << fBefore.mid(at - 80, 160).toStdString() << "\n---\n" << undone.mid(at - 80, 160).toStdString();
    EXPECT_FALSE(fCenter->CanUndo());
    fCenter->Redo();
    ExpectSameAlignment(after, AlignmentJson(A()));
  }
  void SetUp() override
  {
    // The window has to be open before T4 can be unchecked in row 4. The snapshot comes last, so
    // it describes the state each action starts from.
    QueryFixture::SetUp();
    Open();
    fForm->TerritoryGrid().UserToggleCheck(0, 4);  // T4 off: T1, T2, T5 act
    fBefore = AlignmentJson(A());
  }
  QByteArray fBefore;
};

TEST_F(QueryActionTest, NewDistrictProposesAFreeIdAndMovesTheChecked)
{
  Choose(&TMapQueryTerritoryForm::rbNewDistrict);
  EXPECT_EQ(fForm->teDistrictID()->text(), "District 1");
  // The ID is compared without the blanks around it, so this is the existing D1: red text and no
  // Finish.
  fForm->teDistrictID()->setText(" D1 ");
  EXPECT_FALSE(fForm->btnNext()->isEnabled());
  EXPECT_EQ(fForm->teDistrictID()->palette().color(QPalette::Text), QColor(Qt::red));
  fForm->teDistrictID()->setText("   ");
  EXPECT_FALSE(fForm->btnNext()->isEnabled());
  // Choosing the button again puts the proposal back in place of the blank text.
  fForm->rbNewDistrict()->click();
  EXPECT_EQ(fForm->teDistrictID()->text(), "District 1");
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  FinishAsOneStep();
  TDistrict* d = A().District().Find("District 1");
  ASSERT_TRUE(d);
  for (const char* id : {"T1", "T2", "T5"})
    EXPECT_EQ(T(id)->District(), d) << id;
  // T4 was unchecked, so it stays in its old district.
  EXPECT_EQ(T("T4")->District()->ID(), "D2");
}

TEST_F(QueryActionTest, AssignToTheNearestDistrictOrUnassigned)
{
  Choose(&TMapQueryTerritoryForm::rbAssignDistricts);
  QComboBox* cb = fForm->cbDistricts();
  // "Unassigned" and the two districts of the fixture.
  ASSERT_EQ(cb->count(), 3);
  EXPECT_EQ(cb->itemText(0), "Unassigned");
  // A real district is preselected, so finishing without touching the box does not unassign
  // anything.
  EXPECT_EQ(cb->currentIndex(), 1);
  const int north = cb->findText("North (D2)");
  ASSERT_GT(north, 0);
  cb->setCurrentIndex(north);
  // T5 is in D2 already; the change comes from T1 and T2.
  FinishAsOneStep();
  for (const char* id : {"T1", "T2", "T5"})
    EXPECT_EQ(T(id)->District()->ID(), "D2") << id;
}

TEST_F(QueryActionTest, AssignToUnassignedTakesThemOut)
{
  Choose(&TMapQueryTerritoryForm::rbAssignDistricts);
  // Item 0 is "Unassigned".
  fForm->cbDistricts()->setCurrentIndex(0);
  FinishAsOneStep();
  for (const char* id : {"T1", "T2", "T5"})
    EXPECT_FALSE(T(id)->District()) << id;
  EXPECT_TRUE(T("T4")->District());
}

TEST_F(QueryActionTest, MergeIntoACheckedTargetKeepsIt)
{
  Choose(&TMapQueryTerritoryForm::rbMergeTerritories);
  QComboBox* cb = fForm->cbTerritory();
  EXPECT_EQ(cb->count(), 6);  // every territory, the checked ones included
  int target = -1;
  // Searched through the form's own mapping from item to territory, so the test does not depend on
  // item texts or their order.
  for (int i = 0; i < cb->count(); ++i)
    if (fForm->TerritoryOfItem(i) == T("T2"))
      target = i;
  ASSERT_GE(target, 0);
  cb->setCurrentIndex(target);
  // Added up before finishing, because T1 and T5 no longer exist afterwards. The sums are 12 zip
  // codes and 6 accounts.
  const int zips = T("T1")->Zipcodes().Count() + T("T2")->Zipcodes().Count() + T("T5")->Zipcodes().Count();
  const int accounts = T("T1")->Accounts().Count() + T("T2")->Accounts().Count() + T("T5")->Accounts().Count();
  FinishAsOneStep();
  EXPECT_FALSE(T("T1"));
  EXPECT_FALSE(T("T5"));
  ASSERT_TRUE(T("T2"));
  EXPECT_EQ(T("T2")->Zipcodes().Count(), zips);
  EXPECT_EQ(T("T2")->Accounts().Count(), accounts);
  EXPECT_TRUE(T("T4"));
}

TEST_F(QueryActionTest, DeleteRemovesTheChecked)
{
  Choose(&TMapQueryTerritoryForm::rbDeleteTerritories);
  FinishAsOneStep();
  for (const char* id : {"T1", "T2", "T5"})
    EXPECT_FALSE(T(id)) << id;
  EXPECT_TRUE(T("T4"));
  // Finishing hides the window; the object itself still belongs to the fixture.
  EXPECT_TRUE(fForm->isHidden());
}

TEST_F(QueryActionTest, OptimizeHandsOverTheCheckedAndTheirZips)
{
  TSimpleTerritoryList territories;
  std::vector<TZipcode*> zips;
  int count = 0;
  // Stands in for the optimizer and copies the lists out of the scope, since the scope belongs to
  // the caller.
  fForm->SetOnOptimize([&](TCommandCenter&, TProject&, TOptScope& scope) {
    territories = scope.Territories();
    zips = scope.Zipcodes();
    count = scope.TerritoryCount();
  });
  Choose(&TMapQueryTerritoryForm::rbOptimize);
  // Finish only hands the scope over. The alignment is unchanged, so there must be nothing to
  // undo, and FinishAsOneStep would not fit here.
  fForm->btnNextClick();
  EXPECT_EQ(territories, (TSimpleTerritoryList{T("T1"), T("T2"), T("T5")}));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(TerritoryIds(zips), MemberIds({T("T1"), T("T2"), T("T5")}, false));
  EXPECT_FALSE(fCenter->CanUndo());
}

TEST_F(QueryFixture, WithoutDistrictsOrDataTheirActionsAreDisabled)
{
  while (A().DataDefinition().NumericCount() > 0)
    A().DataDefinition().DeleteNumeric(0);
  // The territories let go of their districts first, so none refers to a district being deleted.
  for (const char* id : {"T1", "T2", "T3", "T4", "T5"})
    T(id)->SetDistrict(nullptr);
  while (A().District().Count() > 0)
    A().District().Delete(0);
  TMapQueryTerritoryForm& form = Open();
  form.btnNextClick();
  EXPECT_FALSE(form.rbAssignDistricts()->isEnabled());
  EXPECT_FALSE(form.cbDistricts()->isEnabled());
  // Only the "Unassigned" entry is left, and with nowhere to move to the box is disabled.
  EXPECT_EQ(form.cbDistricts()->count(), 1);
  EXPECT_FALSE(form.rbOptimize()->isEnabled());
  // No action has been chosen yet, so Finish is not available.
  EXPECT_FALSE(form.btnNext()->isEnabled());
  form.btnBackClick();
  EXPECT_EQ(form.btnNext()->text(), "Next");
  EXPECT_FALSE(form.OnActionsPage());
}

// ---------------------------------------------------------------------------
// Share

TEST_F(QueryFixture, CopiesPutTheTableOnTheClipboardAndNotify)
{
  TMapQueryTerritoryForm& form = Open();
  form.TerritoryGrid().UserToggleCheck(0, 3);  // T2 off
  ASSERT_TRUE(form.Commands().Execute("actCopyTerritories"));
  const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 4);
  // The column is looked up by its caption, so the test does not depend on where the copy puts it.
  const int idColumn = int(lines[0].split('\t').indexOf("Territory ID"));
  ASSERT_GE(idColumn, 0) << lines[0].toStdString();
  QStringList ids;
  for (int i = 1; i < 4; ++i)
    ids << lines[i].split('\t').value(idColumn);
  EXPECT_EQ(ids, QStringList({"T1", "T4", "T5"}));
  ASSERT_EQ(fPrompts->fNotifications.size(), 1u);
  EXPECT_EQ(fPrompts->fNotifications[0].fName, "Terivane");
  EXPECT_EQ(fPrompts->fNotifications[0].fTitle, "Copied To Clipboard");
  EXPECT_EQ(fPrompts->fNotifications[0].fText, "Territory table copied to clipboard");
  ASSERT_TRUE(form.Commands().Execute("actCopyAccounts"));
  // Notifications pile up in order, so the second copy is entry 1 and the third entry 2.
  EXPECT_EQ(fPrompts->fNotifications[1].fText, "Accounts table copied to clipboard");
  ASSERT_TRUE(form.Commands().Execute("actCopyZipcodes"));
  EXPECT_EQ(fPrompts->fNotifications[2].fText, "Zip Code table copied to clipboard");
  const QStringList zipLines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  // One header and the twelve zip codes of three territories.
  EXPECT_GE(zipLines.size(), 1 + 12);
}

TEST_F(QueryFixture, ExportWritesTheListedRowsAndACancelWritesNothing)
{
  TMapQueryTerritoryForm& form = Open();
  form.show();
  // With no file queued the scripted dialog acts as if cancelled. That is not an error, so Execute
  // still returns true.
  ASSERT_TRUE(form.Commands().Execute("actExportAccounts"));  // cancelled: nothing queued
  ASSERT_EQ(fPrompts->fFileRecords.size(), 1u);
  // A reference into the list of records; it is read completely before the second export adds
  // another entry.
  const auto& record = fPrompts->fFileRecords[0];
  EXPECT_EQ(record.fTitle, "Export selected Accounts to Excel");
  ASSERT_EQ(record.fTypes.size(), 1u);
  EXPECT_EQ(record.fTypes[0].fCaption, "Microsoft Excel");
  EXPECT_EQ(record.fTypes[0].fMask, "*.xlsx");
  EXPECT_EQ(record.fDefaultExtension, ".xlsx");
  EXPECT_EQ(record.fFileName, "Accounts Report.xlsx");
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(fOpened.isEmpty());

  const QString file = fDir.filePath("accounts.xlsx");
  fPrompts->QueueFile(file);
  ASSERT_TRUE(form.Commands().Execute("actExportAccounts"));
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_TRUE(form.isVisible());
  // The finished workbook is passed to the URL opener, which the fixture replaced by one that
  // notes the path.
  EXPECT_EQ(fOpened, QStringList({file}));
  // Prints the first column as one comma-separated line, leaving out the header, empty cells and
  // the total row.
  const TPeerResult peer = RunPeerPython(
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "print(','.join(str(r[0].value) for r in ws.iter_rows(min_row=2) if r[0].value and r[0].value != 'Totals:'))\n",
      {file});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  QStringList expected = TerritoryIds(form.AccountList());
  // Both lists are sorted, as this test is about which accounts are written and not about their
  // order.
  expected.sort();
  QStringList got = peer.fStdout.trimmed().split(',');
  got.sort();
  EXPECT_EQ(got, expected);
}

TEST_F(QueryFixture, EmptyZipListExportsAHeaderOnlySheet)
{
  TMapQueryTerritoryForm& form = Open();
  // Unchecking every territory empties the lists; the export still takes the
  // (empty) list and never falls back to the whole alignment.
  for (int r = 2; r < 6; ++r)
    form.TerritoryGrid().UserToggleCheck(0, r);
  ASSERT_TRUE(form.ZipList().empty());
  const QString file = fDir.filePath("zips.xlsx");
  fPrompts->QueueFile(file);
  // Calls the handler itself instead of going through Execute, so the export runs although nothing
  // is checked.
  form.Commands().Command("actExportZipcodes").fExecute();
  ASSERT_TRUE(QFileInfo::exists(file));
  // Prints the first caption and the number of data rows; "Zip Code ID 0" means a header and
  // nothing below it.
  const TPeerResult peer = RunPeerPython(
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "rows = [r for r in ws.iter_rows(min_row=2) if r[0].value not in (None, 'Totals:')]\n"
      "print(ws.cell(1, 1).value, len(rows))\n",
      {file});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed(), "Zip Code ID 0");
}

TEST_F(QueryFixture, CustomExportHandsOverTheLists)
{
  TMapQueryTerritoryForm& form = Open();
  form.show();
  form.TerritoryGrid().UserToggleCheck(0, 3);  // T2 off
  std::vector<TZipcode*> zips;
  std::vector<TAccount*> accounts;
  TSimpleTerritoryList territories;
  // Starts at a value that cannot pass for the expected 0, so a runner that was never called is
  // noticed.
  std::size_t others = 99;
  bool hidden = false;
  // Replaces the export dialog and copies what it is given. The window state is read inside the
  // runner, because the window is hidden only while the export runs.
  SetExcelExportRunner([&](TProject&, TExportLists& lists, TPreferences&, QWidget*) {
    zips = lists.ZipList();
    accounts = lists.AccountList();
    territories = lists.TerritoryList();
    others = lists.DistrictList().size() + lists.RegionList().size() + lists.PersonnelList().size();
    hidden = form.isHidden();
  });
  EXPECT_TRUE(form.Commands().Execute("actCustomExport"));
  // The runner captures local variables by reference, so it is removed before they go out of
  // scope.
  SetExcelExportRunner({});
  EXPECT_EQ(territories, (TSimpleTerritoryList{T("T1"), T("T4"), T("T5")}));
  EXPECT_EQ(TerritoryIds(zips), TerritoryIds(form.ZipList()));
  EXPECT_EQ(TerritoryIds(accounts), MemberIds({T("T1"), T("T4"), T("T5")}, true));
  EXPECT_EQ(others, 0u);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(QueryFixture, ViewActionsFlipTheirPreferenceAndRebuildTheAccountGrid)
{
  fPreferences->SetQueryFormAccountShowAddress(false);
  fPreferences->SetQueryFormAccountShowSegment(true);
  TMapQueryTerritoryForm& form = Open();
  // Later counts are relative to this one, so the test does not depend on which other columns are
  // shown.
  const int columns = form.AccountGrid().ColCount();
  EXPECT_FALSE(form.Commands().Action("actAddress")->isChecked());
  EXPECT_TRUE(form.Commands().Action("actSegment")->isChecked());
  EXPECT_FALSE(form.Commands().Update("actTextData"));  // no account text field
  EXPECT_TRUE(form.Commands().Execute("actAddress"));
  EXPECT_TRUE(fPreferences->QueryFormAccountShowAddress());
  EXPECT_TRUE(form.Commands().Action("actAddress")->isChecked());
  // The address brings five columns: Street, an uncaptioned one, City, State and Zip Code.
  // Switching the segment off then takes one away, leaving four more than at the start.
  EXPECT_EQ(form.AccountGrid().ColCount(), columns + 5);
  EXPECT_TRUE(form.Commands().Execute("actSegment"));
  EXPECT_FALSE(fPreferences->QueryFormAccountShowSegment());
  EXPECT_EQ(form.AccountGrid().ColCount(), columns + 4);
  // Written at once.
  TPreferences reread(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  // A second preferences object on the same files sees the values while the window is still open,
  // so they were not kept back until closing.
  EXPECT_TRUE(reread.QueryFormAccountShowAddress());
  EXPECT_FALSE(reread.QueryFormAccountShowSegment());
}

TEST_F(QueryFixture, AFailedExportShowsTheWindowAgainAndOpensNothing)
{
  TMapQueryTerritoryForm& form = Open();
  form.show();
  // The folder does not exist, so writing the file fails after the dialog was answered.
  fPrompts->QueueFile(fDir.filePath("missing/folder/accounts.xlsx"));
  EXPECT_FALSE(form.Commands().Execute("actExportAccounts"));  // the error reaches the guard
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(fOpened.isEmpty());
}

TEST_F(QueryFixture, TerritoryShareWithNothingCheckedDoesNothing)
{
  TMapQueryTerritoryForm& form = Open();
  form.show();
  for (int r = 2; r < 6; ++r)
    form.TerritoryGrid().UserToggleCheck(0, r);
  // With no territory checked the three commands report themselves as disabled.
  EXPECT_FALSE(form.Commands().Update("actExportTerritories"));
  EXPECT_FALSE(form.Commands().Update("actCopyTerritories"));
  EXPECT_FALSE(form.Commands().Update("actCustomExport"));
  // The handlers are called directly, past the disabled state, to show that they also stop by
  // themselves before asking for a file or notifying.
  form.Commands().Command("actExportTerritories").fExecute();
  form.Commands().Command("actCopyTerritories").fExecute();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(fPrompts->fFileRecords.empty());
  EXPECT_TRUE(fPrompts->fNotifications.empty());
}

TEST_F(QueryFixture, DraggedAccountColumnWidthsLastWithTheAlignment)
{
  fPreferences->SetQueryFormAccountShowOverride(true);
  TMapQueryTerritoryForm& form = Open();
  TTableGrid& g = form.AccountGrid();
  // Finds a column by its type, and a numeric one also by its field index; -1 if it is not shown.
  // The tests need no fixed column numbers this way.
  const auto col = [&](TMapQueryAccountColumnType type, int index = 0) {
    for (std::size_t c = 0; c < form.ColumnType().size(); ++c)
      if (form.ColumnType()[c].ColumnType == type && (type != ctNumericData || form.ColumnType()[c].Index == index))
        return int(c);
    return -1;
  };
  const int id = col(ctID), visits = col(ctNumericData, 1), override = col(ctOverride);
  ASSERT_TRUE(g.UserSizeColumn(id, 77));
  ASSERT_TRUE(g.UserSizeColumn(visits, 66));
  ASSERT_TRUE(g.UserSizeColumn(override, 150));
  // The width is kept in the alignment itself, for a numeric field in that field's definition.
  // This is how it reaches the next window.
  EXPECT_EQ(A().Account().ColumnWidth().ID, 77);
  EXPECT_EQ(A().DataDefinition().GetData(1)->ColWidth(), 66);
  EXPECT_FALSE(form.TerritoryGrid().UserSizeColumn(2, 99));  // only the account grid sizes
  // The same columns are shown again, so the numbers found in the first window still apply.
  TMapQueryTerritoryForm& again = Open();
  EXPECT_EQ(again.AccountGrid().ColWidth(id), 77);
  EXPECT_EQ(again.AccountGrid().ColWidth(visits), 66);
  EXPECT_LE(again.AccountGrid().ColWidth(override), 100);  // always sized, at most 100
}

TEST_F(QueryActionTest, DoubleClickOnAnActionFinishes)
{
  // Goes to the second page without choosing anything, so the double click alone has to both
  // select the action and finish.
  fForm->btnNextClick();
  QRadioButton* rb = fForm->rbDeleteTerritories();
  const QPointF at(rb->rect().center());
  QMouseEvent click(QEvent::MouseButtonDblClick, at, rb->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers the event before it returns, so the results can be checked straight away.
  QCoreApplication::sendEvent(rb, &click);
  EXPECT_TRUE(rb->isChecked());
  EXPECT_FALSE(T("T1"));
  EXPECT_TRUE(T("T4"));
  fCenter->Undo();
  ExpectSameAlignment(fBefore, AlignmentJson(A()));
}

TEST_F(QueryFixture, AccountOrderFollowsAnEditOfItsSortKey)
{
  fPreferences->SetQueryFormAccountSortType(ctTerritory);
  fPreferences->SetQueryFormAccountSortAscending(true);
  TMapQueryTerritoryForm& form = Open();
  // Looked up by type, because the position depends on which optional columns the preferences
  // show.
  const auto territoryColumn = [&] {
    for (std::size_t c = 0; c < form.ColumnType().size(); ++c)
      if (form.ColumnType()[c].ColumnType == ctTerritory)
        return int(c);
    return -1;
  };
  const int col = territoryColumn();
  ASSERT_GE(col, 0);
  form.ShowDataPage(form.AccountPage());
  EXPECT_EQ(form.AccountGrid().Cell(col, 2), "T1");
  // T1 becomes T9: its accounts move to the end when the page is shown again.
  TTableGrid& g = form.TerritoryGrid();
  // Column 2 of row 2 is T1's ID; renaming it changes the sort key of its accounts.
  ASSERT_TRUE(g.UserStartEdit(2, 2));
  g.UserEditText("T9");
  g.UserEndEdit();
  // Leaving the account page and returning to it makes the window sort the accounts again with the
  // new ID.
  form.ShowDataPage(form.TerritoryPage());
  form.ShowDataPage(form.AccountPage());
  const QStringList territories = Column(form.AccountGrid(), col);
  EXPECT_EQ(territories.back(), "T9") << territories.join(",").toStdString();
  EXPECT_EQ(territories.front(), "T5");  // T2 and T4 hold no account
  // The other direction is the exact reverse.
  QStringList ids = Column(form.AccountGrid(), 0);
  // A click on the column that is already sorted reverses the direction. Accounts of the same
  // territory are reversed too, so the whole list must read backwards.
  form.AccountGrid().UserClickCell(col, 0);
  std::reverse(ids.begin(), ids.end());
  EXPECT_EQ(Column(form.AccountGrid(), 0), ids);
}

// At national size, with names of some length and sales in the billions, no
// grid of the window cuts a text.
TEST_F(QueryFixture, GridsHoldTheirTextsAtNationalSize)
{
  const int segments = A().Account().Segment().Count();
  // Adds 494 territories with the IDs 107 to 600, which brings the alignment to 500 and the window
  // to 498, as T3 and T6 are not selected.
  for (int t = 7; t <= 500; ++t) {
    auto terr = std::make_unique<TTerritory>(QString::number(100 + t), 2, segments);
    TTerritory* raw = terr.get();
    A().Territory().Add(std::move(terr), false);
    raw->SetName(QStringLiteral("Territory %1").arg(t));
    raw->SetDistrict(A().District().Find(QStringLiteral("D2")));
    fSelection->SelectedTerritories().Add(raw);
  }
  // Sales of ten digits in every territory make the cells and above all the totals wide.
  for (TTerritory* t : A().Territory().List()) {
    t->SetData(0, 2345678901.0 + t->ID().size());
    t->SetData(1, 98765432.0);
  }
  for (const auto& acc : A().Account().AccountList())
    acc->SetData(0, 1234567890.0);
  // Opened after the data is in place, so the column widths are worked out from the long values.
  TMapQueryTerritoryForm& form = Open();
  form.show();
  // Lets the pending show and layout events run before any cell is measured.
  QApplication::processEvents();
  for (const TTableGrid* grid : {&form.TerritoryGrid(), &form.ZipGrid(), &form.AccountGrid()}) {
    const TTableGridWidget* shown = nullptr;
    // The form holds several grid widgets; the one drawing this model is found by comparing the
    // model's address.
    for (const TTableGridWidget* widget : form.findChildren<TTableGridWidget*>())
      if (widget->Model() == grid)
        shown = widget;
    ASSERT_TRUE(shown);
    ExpectGridHoldsItsTexts(*grid, *shown->BodyView());
  }
}
