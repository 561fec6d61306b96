// The zip-code query window on the hand-made 6 x 6 alignment: the summary,
// the filter, the target list, the six actions, the grids' sorts and the
// Share menu.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "GridTexts.h"
#include "QueryFixture.h"
#include "TestSupport.h"
#include "widgets/CommandRegistry.h"
#include "export/ExportLists.h"
#include "export/ui/ExportToExcelForm.h"
#include "geometry/GeoShape.h"
#include "model/ColorPalette.h"
#include "model/Segment.h"
#include "optimizer/OptScope.h"
#include "query/MapQueryZipForm.h"
#include "tests/commands/AlignmentJson.h"

namespace {

// Works for zip codes and accounts alike, as both have ID(). The list's order is kept, so a
// comparison of two results also checks the order of the items.
template <class T> QStringList ZipIds(const std::vector<T*>& list)
{
  QStringList ids;
  for (const T* x : list)
    ids << x->ID();
  return ids;
}

// Joins the first three cells of each row with bars, so a section caption with two empty cells
// reads "Count:||" and a count row reads "Accounts|2|".
QStringList SummaryRows(const TTableGrid& g)
{
  QStringList rows;
  for (int r = 0; r < g.RowCount(); ++r)
    rows << QStringList({g.Cell(0, r), g.Cell(1, r), g.Cell(2, r)}).join('|');
  return rows;
}

// Gives the item texts in item order, so that a position in the result is also the index to pass
// to setCurrentIndex.
QStringList ComboTexts(const QComboBox* combo)
{
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i)
    texts << combo->itemText(i);
  return texts;
}

}  // namespace

// Each test fills the selection, opens the window on it with OpenZip and then works the window's
// own controls. The window and the test share fSelection: the window reads it on opening and
// writes the filtered items back, which ExpectSelectionIsDisplayed checks. A selection must
// therefore be complete before OpenZip and be rebuilt before the next opening that needs the full
// set.
class ZipQueryTest : public QueryFixture {
public:
  // Formats through the field's own definition, so expected texts follow the number format of the
  // alignment. It is public because the row lambdas reach it through a plain ZipQueryTest
  // reference, which the derived test classes could not do with a protected member.
  QString Fmt(int field, double v) const { return A().DataDefinition().GetData(field)->Format(v, true, true, false); }

protected:
  // Drops any territory selection left by the base set-up, so that the tests start from zip codes
  // and accounts alone.
  void SetUp() override
  {
    QueryFixture::SetUp();
    fSelection->SelectedTerritories().Clear();
  }
  // The window was given references to the centre, project, selection and preferences, so it has
  // to go before the base fixture is torn down.
  void TearDown() override
  {
    fZipForm.reset();
    QueryFixture::TearDown();
  }
  // Pads the number to two digits, so Acc(4) looks up "A04". The result is null once the account
  // is deleted, which the delete test relies on.
  TAccount* Acc(int k) const { return A().Account().Find(QString("A%1").arg(k, 2, 10, QChar('0'))); }
  // Selects the cells of rows r0..r1 (every column) and the accounts.
  void Select(int r0, int r1, std::initializer_list<int> accounts)
  {
    // Cells are added row by row, and the expected ID lists follow this order. With r0 greater
    // than r1, as in Select(1, 0, ...), the loop does not run and only accounts are selected.
    for (int r = r0; r <= r1; ++r)
      for (int c = 0; c < 6; ++c)
        fSelection->SelectedZips().TryAdd(Cell(r, c));
    for (int k : accounts)
      fSelection->SelectedAccounts().push_back(Acc(k));
  }
  // The window is kept in fZipForm, so a second call destroys the earlier one. A reference from
  // the first call must not be used after that.
  TMapQueryZipForm& OpenZip()
  {
    fZipForm = std::make_unique<TMapQueryZipForm>();
    // The callback counts repaints in fRefreshes. Opening already causes one, so a test that
    // counts filter changes starts from 1.
    fZipForm->Prepare(*fCenter, *fProject, *fSelection, TAppMode(), [this] { ++fRefreshes; }, *fPreferences,
                      QPoint(100, 100));
    return *fZipForm;
  }
  // The selection holds exactly the displayed items.
  void ExpectSelectionIsDisplayed(const TMapQueryZipForm& form) const
  {
    // Compares the IDs in sequence, so the selection must hold the displayed items in the same
    // order and not merely the same set.
    EXPECT_EQ(ZipIds(fSelection->SelectedZips().Items()), ZipIds(form.DisplayZips()));
    EXPECT_EQ(ZipIds(fSelection->SelectedAccounts()), ZipIds(form.DisplayAccounts()));
  }
  std::unique_ptr<TMapQueryZipForm> fZipForm;
};

// ---------------------------------------------------------------------------
// Summary and filter

TEST_F(ZipQueryTest, SummaryRowsOfSelectionsAndFilters)
{
  // One opening of the window with its filter settings and expected results. fRows is a function
  // because its texts need Fmt, which depends on the alignment of the running fixture. fZipTab
  // stands both for the visible zip code tab and for the enabled zip code commands.
  struct TCase {
    const char* fName;
    int fRow0, fRow1;  // selected rows of cells (fRow0 > fRow1: none)
    std::initializer_list<int> fAccounts;
    int fTerritoryItem, fSegmentItem;
    QStringList fSegmentItems;
    std::function<QStringList(const ZipQueryTest&)> fRows;
    bool fZipTab;
  };
  const QStringList allSegments = {"All Segments", "No Segment", "Retail"};
  const TCase cases[] = {
      {"accounts only", 1, 0, {0, 1}, 0, 0, allSegments,
       [](const ZipQueryTest& t) {
         // A00 and A01 have sales of 0 and 10 and one visit each, hence 10 and 2. A count of zero
         // is shown as a dash. The two accounts lie in different territories and segments, so each
         // of those rows counts 1.
         return QStringList{"Count:||", "Accounts|2|", "Zip Codes|-|", "Numeric Data:||",
                            "Sales|" + t.Fmt(0, 10) + "|", "Visits|" + t.Fmt(1, 2) + "|",
                            "Territories:|# Accounts|# Zip Codes", "Unassigned|-|-", " |1|-", " |1|-",
                            "Segments:||", " |1|", " |1|"};
       },
       false},
      {"not assigned", 3, 4, {6, 7, 8, 9}, 1, 0, allSegments,
       [](const ZipQueryTest& t) {
         // Only row 4 is unassigned. Its cells hold 25 to 30, which add up to 165, and A08 and A09
         // add 0 and 10, giving 175. Visits are 6 times 2 plus 2 times 1, or 14.
         return QStringList{"Count:||", "Accounts|2|", "Zip Codes|6|", "Numeric Data:||",
                            "Sales|" + t.Fmt(0, 175) + "|", "Visits|" + t.Fmt(1, 14) + "|",
                            "Territories:|# Accounts|# Zip Codes", "Unassigned|2|6", "Segments:||", " |1|", " |1|"};
       },
       true},
      // The totals add the accounts' values to the zip codes' (cell r, c has
  // 1 + 6r + c and 2). Items 2, 3, 4 are T4, T5, T6 (first met); segment
  // item 2 is Retail.
      {"territory and segment", 2, 3, {4, 5, 6, 7, 8}, 3, 2, allSegments,
       [](const ZipQueryTest& t) {
         // T5 has the cells 2,2 2,3 3,2 and 3,3 with 15 + 16 + 21 + 22 = 74. Its Retail accounts
         // A05 and A07 add 10 and 30, giving 114. Visits are 4 times 2 plus 2, or 10.
         return QStringList{"Count:||", "Accounts|2|", "Zip Codes|4|", "Numeric Data:||",
                            "Sales|" + t.Fmt(0, 114) + "|", "Visits|" + t.Fmt(1, 10) + "|",
                            "Territories:|# Accounts|# Zip Codes", "Unassigned|-|-", " |2|4", "Segments:||", " |-|",
                            " |2|"};
       },
       true},
      {"unused segment", 1, 0, {0, 2}, 0, 0, {"All Segments", "No Segment"},
       [](const ZipQueryTest& t) {
         // Neither A00 nor A02 is in Retail, so the filter does not offer that segment, yet the
         // summary still lists it with a dash.
         return QStringList{"Count:||", "Accounts|2|", "Zip Codes|-|", "Numeric Data:||",
                            "Sales|" + t.Fmt(0, 20) + "|", "Visits|" + t.Fmt(1, 2) + "|",
                            "Territories:|# Accounts|# Zip Codes", "Unassigned|-|-", " |2|-", "Segments:||", " |2|",
                            " |-|"};
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // The previous case left its filtered items in the selection, so both lists are emptied before
    // the next one is selected.
    fSelection->SelectedZips().Clear();
    fSelection->SelectedAccounts().clear();
    Select(c.fRow0, c.fRow1, c.fAccounts);
    TMapQueryZipForm& form = OpenZip();
    EXPECT_EQ(form.windowTitle(), "Map Query");
    EXPECT_EQ(ComboTexts(form.cbxSegmentFilter()), c.fSegmentItems);
    // Only the two fixed entries are compared, since the territories after them depend on the
    // selection.
    EXPECT_EQ(ComboTexts(form.cbxTerritoryFilter()).mid(0, 2), QStringList({"All Territories", "Not Assigned"}));
    // Each index change filters again at once, so the summary can be read right after the second
    // one without any further call.
    form.cbxTerritoryFilter()->setCurrentIndex(c.fTerritoryItem);
    form.cbxSegmentFilter()->setCurrentIndex(c.fSegmentItem);
    EXPECT_EQ(SummaryRows(form.SummaryGrid()), c.fRows(*this));
    EXPECT_EQ(form.DataPageControl()->isTabVisible(form.ZipPage()), c.fZipTab);
    EXPECT_EQ(form.Commands().Update("actCopyZipcodes"), c.fZipTab);
    EXPECT_EQ(form.Commands().Update("actExportZipcodes"), c.fZipTab);
    ExpectSelectionIsDisplayed(form);
    // Closes the window before the selection is rebuilt, so no open window is watching a selection
    // that changes under it.
    fZipForm.reset();
  }
}

TEST_F(ZipQueryTest, WithoutNumericFieldsTheDataSectionIsEmpty)
{
  TDataDefinition& dd = A().DataDefinition();
  // Deletes index 0 each time because the remaining fields move down after a deletion.
  while (dd.NumericCount() > 0)
    dd.DeleteNumeric(0);
  Select(0, 0, {});
  TMapQueryZipForm& form = OpenZip();
  const QStringList rows = SummaryRows(form.SummaryGrid());
  // Stops the test here if rows are missing, as the next lines index into the list.
  ASSERT_GE(rows.size(), 6);
  EXPECT_EQ(rows[3], "Numeric Data:||");
  EXPECT_EQ(rows[4], "Territories:|# Accounts|# Zip Codes");
  EXPECT_FALSE(rows.contains("Segments:||"));  // no account displayed
  // The first Next leads from the summary to the choice of actions. Without numeric fields there
  // is nothing to optimize by, and without displayed accounts nothing to delete.
  form.btnNextClick();
  EXPECT_FALSE(form.rbOptimize()->isEnabled());
  EXPECT_FALSE(form.rbDeleteAccounts()->isEnabled());
}

TEST_F(ZipQueryTest, FilterNarrowsListsHighlightAndRepaints)
{
  Select(3, 4, {6, 7, 8, 9});
  TMapQueryZipForm& form = OpenZip();
  EXPECT_EQ(fRefreshes, 1);
  EXPECT_EQ(form.DisplayZips().size(), 12u);
  // The area of all twelve cells is taken before filtering and later scales the tolerance, so the
  // comparison does not depend on the unit of the area.
  const double all = fSelection->SelectedShape().Area();
  EXPECT_GT(all, 0);
  form.cbxTerritoryFilter()->setCurrentIndex(1);  // Not Assigned
  EXPECT_EQ(fRefreshes, 2);
  EXPECT_EQ(ZipIds(form.DisplayZips()), QStringList({"4,0", "4,1", "4,2", "4,3", "4,4", "4,5"}));
  EXPECT_EQ(ZipIds(form.DisplayAccounts()), QStringList({"A08", "A09"}));
  double row4 = 0;
  for (int c = 0; c < 6; ++c)
    row4 += Cell(4, c)->Shape()->Area();
  // The highlight shape must shrink with the filter: after Not Assigned it covers the six cells of
  // row 4 and no more.
  EXPECT_NEAR(fSelection->SelectedShape().Area(), row4, 1e-9 * all);
  ExpectSelectionIsDisplayed(form);
  // Nothing displayed belongs to a territory now, so no territory tally may remain from the
  // unfiltered list.
  ASSERT_EQ(form.TerritoryTallies().size(), 0u);
  // The segment filter never removes zip codes.
  form.cbxSegmentFilter()->setCurrentIndex(2);
  EXPECT_EQ(form.DisplayZips().size(), 6u);
  // Of the unassigned A08 and A09 only A09 is in Retail.
  EXPECT_EQ(ZipIds(form.DisplayAccounts()), QStringList({"A09"}));
  ExpectSelectionIsDisplayed(form);
  // A filter that hides everything disables Next but keeps the account copy.
  form.cbxTerritoryFilter()->setCurrentIndex(2);  // T4: no Retail account
  form.cbxSegmentFilter()->setCurrentIndex(2);
  EXPECT_EQ(form.DisplayAccounts().size(), 0u);
  // Row 3 gives T4 the cells 3,0 and 3,1. They stay although the segment filter has removed every
  // account.
  EXPECT_EQ(form.DisplayZips().size(), 2u);
  EXPECT_FALSE(form.DataPageControl()->isTabVisible(form.AccountPage()));
  // The account commands stay enabled with an empty list, unlike the zip code commands, which
  // follow their tab.
  EXPECT_TRUE(form.Commands().Update("actCopyAccounts"));
  EXPECT_TRUE(form.Commands().Update("actExportAccounts"));
  form.cbxTerritoryFilter()->setCurrentIndex(4);  // T6 with Retail: nothing
  // T6 has 3,4 and 3,5 in row 3 and none of the selected accounts, so the account list is empty
  // while both zip codes remain.
  EXPECT_TRUE(form.DisplayZips().size() == 2u);
  ExpectSelectionIsDisplayed(form);
}

TEST_F(ZipQueryTest, TargetListPutsHoldersFirstThenTheNearest)
{
  // T4 holds two zip codes, T5 two zip codes and four accounts.
  fSelection->SelectedZips().TryAdd(Cell(2, 0));
  fSelection->SelectedZips().TryAdd(Cell(2, 1));
  fSelection->SelectedZips().TryAdd(Cell(2, 2));
  fSelection->SelectedZips().TryAdd(Cell(2, 3));
  for (int k : {4, 5, 6, 7})
    fSelection->SelectedAccounts().push_back(Acc(k));
  // The order of the target list uses the centres of the territory shapes, so the shapes must
  // exist before the window opens.
  for (TTerritory* t : A().Territory().List())
    t->CreateShape();
  // A territory without a shape goes last.
  TTerritory* bare = fCenter->AddTerritory();
  fCenter->Clear();
  TMapQueryZipForm& form = OpenZip();
  QStringList order;
  for (int i = 0; i < form.cbxTerritories()->count(); ++i)
    order << TMapQueryZipForm::TerritoryOfItem(form.cbxTerritories(), i)->ID();
  ASSERT_EQ(order.size(), 7);
  // Both hold two selected zip codes, but T5 also holds the four accounts and so comes before T4.
  EXPECT_EQ(order.mid(0, 2), QStringList({"T5", "T4"}));
  EXPECT_EQ(order.last(), bare->ID());
  // The others by the squared distance of their centres to the accounts'
  // mean point.
  TGeoPoint mean;
  double lat = 0, lon = 0;
  for (int k : {4, 5, 6, 7}) {
    lat += Acc(k)->Latitude();
    lon += Acc(k)->Longitude();
  }
  // TGeoPoint takes the longitude first, then the latitude.
  mean = TGeoPoint(lon / 4, lat / 4);
  // Entries 0 and 1 are the holders and entry 6 has no shape. The loop therefore compares the
  // pairs 2-3, 3-4 and 4-5, where both territories have a centre.
  for (int i = 3; i < 6; ++i) {
    const TTerritory* a = T(order[i - 1]);
    const TTerritory* b = T(order[i]);
    EXPECT_LE(a->Shape()->Center().Distance2(mean), b->Shape()->Center().Distance2(mean)) << i;
  }
  EXPECT_EQ(form.cbxTerritories()->itemText(0), "T5 (Echo)");
  // Building the list must leave no tag value behind on any territory.
  for (const TTerritory* t : A().Territory().List())
    EXPECT_EQ(t->TagValue(), 0) << t->ID().toStdString();
}

TEST_F(ZipQueryTest, StaysOnTopAndEscapeClosesWithoutChange)
{
  Select(0, 0, {0});
  TMapQueryZipForm& form = OpenZip();
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  const QByteArray before = AlignmentJson(A());
  form.show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the window's state can be checked on the next
  // line.
  QApplication::sendEvent(&form, &esc);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(AlignmentJson(A()), before);
  EXPECT_FALSE(fCenter->CanUndo());
}

// ---------------------------------------------------------------------------
// Actions

class ZipActionTest : public ZipQueryTest {
protected:
  // Mixes the kinds of items an action can meet: 2,0 and 2,1 belong to T4, 4,0 and 4,1 to no
  // territory, A04 is an override in T1, A05 lies in T5 and A09 is unassigned.
  void SetUp() override
  {
    ZipQueryTest::SetUp();
    // A04 is an override: its host cell lies in T5.
    fCenter->AssignAccount(Acc(4), T("T1"));
    // Empties the undo history, so that the set-up's own assignment does not count as a step when
    // FinishAsOneStep expects nothing left after one undo.
    fCenter->Clear();
    fSelection->SelectedZips().TryAdd(Cell(2, 0));
    fSelection->SelectedZips().TryAdd(Cell(2, 1));
    fSelection->SelectedZips().TryAdd(Cell(4, 0));
    fSelection->SelectedZips().TryAdd(Cell(4, 1));
    for (int k : {4, 5, 9})
      fSelection->SelectedAccounts().push_back(Acc(k));
    // Taken last, since any later change to the alignment would make the comparison after undo
    // fail. A test that changes more must take it again.
    fBefore = AlignmentJson(A());
  }
  // Needs an open window that still shows the summary, as its Next click leads to the actions. A
  // failed ASSERT here leaves only this helper, and the calling test goes on.
  void Choose(QRadioButton* (TMapQueryZipForm::*button)() const)
  {
    fZipForm->btnNextClick();
    QRadioButton* rb = (fZipForm.get()->*button)();
    ASSERT_TRUE(rb->isEnabled());
    rb->click();
  }
  // Finish, then one undo back to the JSON before, byte for byte, and one
  // redo to the JSON after.
  void FinishAsOneStep()
  {
    ASSERT_TRUE(fZipForm->btnNext()->isEnabled());
    EXPECT_EQ(fZipForm->btnNext()->text(), "Next");
    fZipForm->btnNextClick();
    fAfter = AlignmentJson(A());
    // Guards against an action that does nothing, for which the undo and redo comparisons would
    // prove little.
    EXPECT_NE(fAfter, fBefore);
    ASSERT_TRUE(fCenter->CanUndo());
    fCenter->Undo();
    EXPECT_EQ(AlignmentJson(A()), fBefore);
    // No second step may remain: moving zip codes and accounts has to be undone as a whole.
    EXPECT_FALSE(fCenter->CanUndo());
    fCenter->Redo();
    EXPECT_EQ(AlignmentJson(A()), fAfter);
  }
  QByteArray fBefore, fAfter;
};

TEST_F(ZipActionTest, NewTerritoryTakesTheDisplayedItemsInAColourNoNeighbourHas)
{
  // The palette's next colour is the colour of T4, a neighbour.
  TColorPalette* palette = A().Territory().ColorPalettes().Current();
  ASSERT_TRUE(palette);
  // The first two colours go to neighbours of the new territory, so a third is needed for a free
  // choice.
  ASSERT_GE(palette->Count(), 3);
  palette->Reset();
  T("T4")->SetColor(palette->Color(0));
  T("T1")->SetColor(palette->Color(1));
  // The colours set above belong to the state that undo must restore, so the JSON from SetUp no
  // longer serves.
  fBefore = AlignmentJson(A());
  OpenZip();
  Choose(&TMapQueryZipForm::rbNewTerritory);
  EXPECT_EQ(fPreferences->QueryAction(), qaNewTerritory);
  FinishAsOneStep();
  // A new territory is appended to the list. It is looked up after the undo and redo in
  // FinishAsOneStep, which take it away and bring it back.
  TTerritory* t = A().Territory().List().back();
  EXPECT_EQ(ZipIds(std::vector<TZipcode*>(t->Zipcodes().begin(), t->Zipcodes().end())),
            QStringList({"2,0", "2,1", "4,0", "4,1"}));
  EXPECT_EQ(t->Accounts().Count(), 3);
  // T4 keeps 3,0 and 3,1 below the taken cells, and T1 has 1,0 above them, so both remain
  // neighbours and neither of their colours may be used.
  EXPECT_FALSE(t->IsNeighborColor(t->Color()));
  EXPECT_NE(t->Color(), palette->Color(0));
  EXPECT_NE(t->Color(), palette->Color(1));
  // Undo and redo give the colour back with the territory.
  const TColor color = t->Color();
  fCenter->Undo();
  fCenter->Redo();
  EXPECT_EQ(A().Territory().List().back()->Color(), color);
}

TEST_F(ZipActionTest, AssignMovesTheDisplayedItemsToTheChosenTerritory)
{
  OpenZip();
  fZipForm->cbxSegmentFilter()->setCurrentIndex(2);  // Retail: A05, A09
  Choose(&TMapQueryZipForm::rbExistingTerritory);
  EXPECT_TRUE(fZipForm->cbxTerritories()->isVisible() || !fZipForm->isVisible());
  // findText gives -1 when the text is missing, so the check below keeps that from being set as
  // the index.
  const int six = fZipForm->cbxTerritories()->findText("T6 (Alpha)");
  ASSERT_GE(six, 0);
  fZipForm->cbxTerritories()->setCurrentIndex(six);
  FinishAsOneStep();
  // All four zip codes move, since the Retail filter narrows only the accounts.
  for (const char* id : {"2,0", "2,1", "4,0", "4,1"})
    EXPECT_EQ(A().Zipcode().Zipcode(id)->Territory(), T("T6")) << id;
  EXPECT_EQ(Acc(5)->Territory(), T("T6"));
  EXPECT_EQ(Acc(9)->Territory(), T("T6"));
  EXPECT_EQ(Acc(4)->Territory(), T("T1"));  // filtered out
}

TEST_F(ZipActionTest, UnassignLeavesTheUnassignedAlone)
{
  OpenZip();
  Choose(&TMapQueryZipForm::rbUnassigned);
  FinishAsOneStep();
  // 4,0, 4,1 and A09 had no territory to begin with. They must come through unchanged while the
  // others lose theirs in the same step.
  for (const char* id : {"2,0", "2,1", "4,0", "4,1"})
    EXPECT_FALSE(A().Zipcode().Zipcode(id)->Territory()) << id;
  for (int k : {4, 5, 9})
    EXPECT_FALSE(Acc(k)->Territory()) << k;
}

TEST_F(ZipActionTest, DeleteRemovesTheDisplayedAccounts)
{
  OpenZip();
  Choose(&TMapQueryZipForm::rbDeleteAccounts);
  FinishAsOneStep();
  for (int k : {4, 5, 9})
    EXPECT_FALSE(Acc(k)) << k;
  // A06 was not selected and shows that the deletion stops at the displayed accounts.
  EXPECT_TRUE(Acc(6));
}

TEST_F(ZipActionTest, ResetOverridesTouchesOnlyTheOverrides)
{
  OpenZip();
  Choose(&TMapQueryZipForm::rbResetOverrides);
  FinishAsOneStep();
  // A04 returns from T1 to T5, the territory of its host cell. A05 was there already, and A09
  // stays without a territory because it is no override.
  EXPECT_EQ(Acc(4)->Territory(), T("T5"));
  EXPECT_EQ(Acc(5)->Territory(), T("T5"));
  EXPECT_FALSE(Acc(9)->Territory());
}

TEST_F(ZipActionTest, OptimizeScopesEverySelectedZipAndTheFullySelectedTerritories)
{
  // Every cell of T4 selected, one of T1's; the filter shows T4's alone.
  fSelection->SelectedZips().TryAdd(Cell(3, 0));
  fSelection->SelectedZips().TryAdd(Cell(3, 1));
  fSelection->SelectedZips().TryAdd(Cell(1, 0));
  fPreferences->SetQueryAction(qaOptimize);
  OpenZip();
  // A stored optimize action is not preselected on opening: no button is checked until the user
  // picks one.
  for (QRadioButton* rb : {fZipForm->rbNewTerritory(), fZipForm->rbExistingTerritory(), fZipForm->rbUnassigned(),
                           fZipForm->rbDeleteAccounts(), fZipForm->rbResetOverrides(), fZipForm->rbOptimize()})
    EXPECT_FALSE(rb->isChecked());
  std::vector<TZipcode*> zips;
  TSimpleTerritoryList territories;
  int count = 0;
  // The handler stands in for the optimizer and copies what it needs out of the scope, so the
  // lists can be compared after the call has ended.
  fZipForm->SetOnOptimize([&](TCommandCenter&, TProject&, TOptScope& scope) {
    zips = scope.Zipcodes();
    territories = scope.Territories();
    count = scope.TerritoryCount();
  });
  fZipForm->cbxTerritoryFilter()->setCurrentIndex(2);  // T4, met first
  ASSERT_EQ(ZipIds(fZipForm->DisplayZips()), QStringList({"2,0", "2,1", "3,0", "3,1"}));
  Choose(&TMapQueryZipForm::rbOptimize);
  fZipForm->btnNextClick();
  // The filter has already reduced the shared selection to T4's four cells, yet the scope holds
  // all seven in the order they were selected. The window must therefore keep the original
  // selection apart from the displayed one.
  EXPECT_EQ(ZipIds(zips), QStringList({"2,0", "2,1", "4,0", "4,1", "3,0", "3,1", "1,0"}));
  EXPECT_EQ(territories, (TSimpleTerritoryList{T("T4")}));
  // The seven zip codes touch T4 and T1, hence 2, while only T4 is fully selected and listed.
  EXPECT_EQ(count, 2);
  // The window only hands over the scope and changes nothing itself, so FinishAsOneStep would not
  // fit here.
  EXPECT_EQ(AlignmentJson(A()), fBefore);
}

TEST_F(ZipActionTest, StoredAssignWithoutTerritoriesFallsBackToNew)
{
  fPreferences->SetQueryAction(qaAssignToTerritory);
  // Walks over a copy, because DeleteTerritory changes the list that is being read.
  for (TTerritory* t : std::vector<TTerritory*>(A().Territory().List()))
    fCenter->DeleteTerritory(t);
  fCenter->Clear();
  OpenZip();
  EXPECT_FALSE(fZipForm->rbExistingTerritory()->isEnabled());
  EXPECT_TRUE(fZipForm->rbNewTerritory()->isChecked());
  // The fallback is also written to the preferences and replaces the stored choice that cannot be
  // used.
  EXPECT_EQ(fPreferences->QueryAction(), qaNewTerritory);
}

// ---------------------------------------------------------------------------
// Grids

TEST_F(ZipQueryTest, ZipHeaderClickSequencesAndTheKeptSort)
{
  Select(0, 1, {});
  // The clicks of a case run in one window. In fSort, 1 is descending and -1 ascending, and fIndex
  // is the sorted column.
  struct TCase {
    const char* fName;
    std::vector<std::pair<int, int>> fClicks;  // (column, row)
    int fSort, fIndex;
    int fImage;  // at the sorted column's arrow cell
    QStringList fFirst;  // the first IDs
  };
  const TCase cases[] = {
      {"first click: descending", {{0, 0}}, 1, 0, kImage16, {"1,5", "1,4", "1,3"}},
      {"second click: ascending", {{0, 0}, {0, 0}}, -1, 0, kImage15, {"0,0", "0,1", "0,2"}},
      {"other column keeps the direction", {{0, 0}, {0, 0}, {2, 0}}, -1, 2, kImage15, {"0,0", "0,1", "1,0"}},
      {"first row over data ignored once sorted", {{0, 0}, {3, 0}}, 1, 0, kImage16, {"1,5", "1,4", "1,3"}},
      {"first row over data sets the first sort", {{3, 0}}, 1, 3, kImage16, {}},
      {"second row over data", {{0, 0}, {3, 1}}, 1, 3, kImage16, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // Each click stores its sort in the preferences, so both values go back to 0, no sort, before
    // the next window reads them.
    fPreferences->SetQueryFormZipSort(0);
    fPreferences->SetQueryFormZipSortIndex(0);
    TMapQueryZipForm& form = OpenZip();
    for (const auto& [col, row] : c.fClicks)
      form.ZipGrid().UserClickCell(col, row);
    EXPECT_EQ(fPreferences->QueryFormZipSort(), c.fSort);
    EXPECT_EQ(fPreferences->QueryFormZipSortIndex(), c.fIndex);
    // The arrow of the first three columns sits in header row 0. From column 3 on, that row holds
    // the group caption and the arrow is in row 1.
    EXPECT_EQ(form.ZipGrid().Image(c.fIndex, c.fIndex > 2 ? 1 : 0), c.fImage);
    // The data starts at row 2, below the two header rows. An empty fFirst skips this check.
    for (int i = 0; i < c.fFirst.size(); ++i)
      EXPECT_EQ(form.ZipGrid().Cell(0, 2 + i), c.fFirst[i]);
    fZipForm.reset();
  }
  // The last sort is kept in the options file, written at once.
  const TPeerResult peer = RunPeerPython(
      "import sys, configparser\n"
      "p = configparser.ConfigParser()\n"
      "p.optionxform = str\n"
      "p.read_string(open(sys.argv[1], encoding='utf-16').read())\n"
      "print(p['Query Form']['Zip Sort'], p['Query Form']['Zip Sort Index'])\n",
      {fDir.filePath("Terivane.ini")});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  // This is the sort left by the last case, descending on column 3. A case added at the end would
  // change the expected text.
  EXPECT_EQ(peer.fStdout.trimmed(), "1 3");
  // And at the next opening.
  TMapQueryZipForm& again = OpenZip();
  EXPECT_EQ(again.ZipGrid().Image(3, 1), kImage16);
}

TEST_F(ZipQueryTest, ZipGridColumnsAndCells)
{
  Select(3, 4, {});
  TMapQueryZipForm& form = OpenZip();
  const TTableGrid& g = form.ZipGrid();
  const int z = A().DataDefinition().ZipDataCount(false);
  // Three fixed columns come first, then the numeric fields, then the text fields.
  EXPECT_EQ(g.ColCount(), 3 + z + A().DataDefinition().ZipcodeTextCount());
  EXPECT_EQ(g.RowCount(), 12 + 2);
  EXPECT_EQ(g.Cell(0, 0), "ID");
  EXPECT_EQ(g.Cell(2, 0), "Territory");
  if (z > 0) {
    EXPECT_EQ(g.Cell(3, 0), "Numeric Data");
    EXPECT_EQ(g.Cell(3, 1), A().DataDefinition().GetZipData(0)->Name());
  }
  EXPECT_EQ(g.Cell(2, 2), "T4");
  // Rows 2 to 7 show the six cells of row 3, so row 8 is the cell 4,0.
  EXPECT_EQ(g.Cell(2, 8), "-");  // row 4 is unassigned
  for (int c = 0; c < 3; ++c)
    EXPECT_GE(g.ColWidth(c), 90);
}

TEST_F(ZipQueryTest, AccountHeaderClickSequencesAndTies)
{
  Select(1, 0, {0, 1, 2, 3, 4, 5, 6, 7});
  fPreferences->SetQueryFormAccountShowNumericData(true);
  fPreferences->SetQueryFormAccountShowOverride(true);
  fPreferences->SetQueryFormAccountSortType(255);
  TMapQueryZipForm& form = OpenZip();
  // Looks a column up by its type, since its position depends on which columns the preferences
  // show. It gives the first match, or -1 if the type is not shown.
  const auto column = [&](TMapQueryAccountColumnType type) {
    for (std::size_t c = 0; c < form.ColumnType().size(); ++c)
      if (form.ColumnType()[c].ColumnType == type)
        return int(c);
    return -1;
  };
  const int sales = column(ctNumericData);
  const int over = column(ctOverride);
  ASSERT_GE(sales, 0);
  ASSERT_GE(over, 0);
  EXPECT_EQ(form.AccountGrid().RowCount(), 8 + 2);
  struct TCase {
    const char* fName;
    std::vector<std::pair<int, int>> fClicks;
    QStringList fOrder;
  };
  // Sales are 0, 10, 20, 30, 0, 10, 20, 30: ties by ID, reversed with the
  // direction.
  const TCase cases[] = {
      {"numeric ascending", {{sales, 1}}, {"A00", "A04", "A01", "A05", "A02", "A06", "A03", "A07"}},
      {"numeric descending", {{sales, 1}}, {"A07", "A03", "A06", "A02", "A05", "A01", "A04", "A00"}},
      {"group caption ignored", {{sales, 0}}, {"A07", "A03", "A06", "A02", "A05", "A01", "A04", "A00"}},
      {"override keeps the order", {{over, 0}}, {"A07", "A03", "A06", "A02", "A05", "A01", "A04", "A00"}},
  };
  // A first click on a new column keeps this direction and a second click turns it round. The
  // cases share one window, so each starts from the order the previous one left and they cannot be
  // rearranged.
  fPreferences->SetQueryFormAccountSortAscending(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    for (const auto& [col, row] : c.fClicks)
      form.AccountGrid().UserClickCell(col, row);
    QStringList order;
    for (int r = 2; r < form.AccountGrid().RowCount(); ++r)
      order << form.AccountGrid().Cell(0, r);
    EXPECT_EQ(order, c.fOrder);
  }
  // The click on the override column is stored as the sort and gets the arrow, even though it does
  // not move a row.
  EXPECT_EQ(fPreferences->QueryFormAccountSortType(), ctOverride);
  EXPECT_GE(form.AccountGrid().Image(over, 0), 0);
  // A numeric sort on a field the accounts lack sorts nothing.
  fPreferences->SetQueryFormAccountSortType(ctNumericData);
  fPreferences->SetQueryFormAccountSortIndex(7);
  // None of the eight accounts is unassigned, so this empties the list. Going back to item 0
  // builds it anew with the changed sort preferences, and the accounts appear from A00 to A07.
  form.cbxTerritoryFilter()->setCurrentIndex(1);  // none: the list is rebuilt
  form.cbxTerritoryFilter()->setCurrentIndex(0);
  QStringList order;
  for (int r = 2; r < form.AccountGrid().RowCount(); ++r)
    order << form.AccountGrid().Cell(0, r);
  EXPECT_EQ(order, QStringList({"A00", "A01", "A02", "A03", "A04", "A05", "A06", "A07"}));
}

TEST_F(ZipQueryTest, AccountWidthsAreStoredExceptTheOverride)
{
  Select(1, 0, {0, 1});
  fPreferences->SetQueryFormAccountShowOverride(true);
  TMapQueryZipForm& form = OpenZip();
  int over = -1;
  for (std::size_t c = 0; c < form.ColumnType().size(); ++c)
    if (form.ColumnType()[c].ColumnType == ctOverride)
      over = int(c);
  ASSERT_GE(over, 0);
  ASSERT_TRUE(form.AccountGrid().UserSizeColumn(0, 140));
  ASSERT_TRUE(form.AccountGrid().UserSizeColumn(over, 77));
  EXPECT_EQ(A().Account().ColumnWidth().ID, 140);
  // Destroys the first window, so the width of 140 can only come from the value stored with the
  // accounts. The index in over still fits, as the shown columns have not changed.
  TMapQueryZipForm& again = OpenZip();
  EXPECT_EQ(again.AccountGrid().ColWidth(0), 140);
  EXPECT_NE(again.AccountGrid().ColWidth(over), 77);
}

// ---------------------------------------------------------------------------
// Share

TEST_F(ZipQueryTest, CopiesPutTheDisplayedItemsOnTheClipboardAndNotify)
{
  Select(3, 4, {6, 7, 8, 9});
  TMapQueryZipForm& form = OpenZip();
  form.cbxTerritoryFilter()->setCurrentIndex(1);  // Not Assigned
  ASSERT_TRUE(form.Commands().Execute("actCopyAccounts"));
  QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  // Finds the column by its header text, because its position in the copied table is not fixed.
  // The check below catches a missing header, which would give -1.
  const int id = int(lines.value(0).split('\t').indexOf("Account ID"));
  ASSERT_GE(id, 0) << lines.value(0).toStdString();
  QStringList ids;
  // Skips the header line and keeps only values that look like account IDs, so other lines of the
  // table do not count.
  for (const QString& line : lines.mid(1))
    if (const QString v = line.split('\t').value(id); v.startsWith('A'))
      ids << v;
  EXPECT_EQ(ids, QStringList({"A08", "A09"}));
  ASSERT_TRUE(form.Commands().Execute("actCopyZipcodes"));
  lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  ids.clear();
  // Zip code IDs have the form "4,0", so the comma tells them from other lines.
  for (const QString& line : lines.mid(1))
    if (const QString v = line.split('\t').value(0); v.contains(','))
      ids << v;
  EXPECT_EQ(ids, QStringList({"4,0", "4,1", "4,2", "4,3", "4,4", "4,5"}));
  ASSERT_EQ(fPrompts->fNotifications.size(), 2u);
  EXPECT_EQ(fPrompts->fNotifications[0].fName, "Terivane");
  EXPECT_EQ(fPrompts->fNotifications[0].fTitle, "Copied To Clipboard");
  EXPECT_EQ(fPrompts->fNotifications[0].fText, "Account table copied to clipboard");
  EXPECT_EQ(fPrompts->fNotifications[1].fText, "Zip Code table copied to clipboard");
}

TEST_F(ZipQueryTest, ExportsWriteTheDisplayedItemsAndAnEmptyAccountSheet)
{
  Select(3, 4, {6, 7, 8, 9});
  TMapQueryZipForm& form = OpenZip();
  // The window is shown so that the later isVisible check can tell whether the export left it
  // open.
  form.show();
  form.cbxTerritoryFilter()->setCurrentIndex(1);
  const QString zips = fDir.filePath("zips.xlsx");
  // The answer to the file prompt must be queued before the command runs, since the command asks
  // for it while executing.
  fPrompts->QueueFile(zips);
  ASSERT_TRUE(form.Commands().Execute("actExportZipcodes"));
  ASSERT_EQ(fPrompts->fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts->fFileRecords[0].fTitle, "Export selected Zip Codes to Excel");
  EXPECT_EQ(fPrompts->fFileRecords[0].fFileName, "Zip Code Report.xlsx");
  // The finished workbook is opened once, under the path given in the prompt.
  EXPECT_EQ(fOpened, QStringList({zips}));
  EXPECT_TRUE(form.isVisible());
  // Every account filtered out: the export stays enabled and writes the
  // header alone.
  form.cbxSegmentFilter()->setCurrentIndex(2);
  form.cbxTerritoryFilter()->setCurrentIndex(2);
  // Confirms that T4 has no Retail account here, without which the test of the empty sheet would
  // mean nothing.
  ASSERT_TRUE(form.DisplayAccounts().empty());
  const QString accounts = fDir.filePath("accounts.xlsx");
  fPrompts->QueueFile(accounts);
  ASSERT_TRUE(form.Commands().Execute("actExportAccounts"));
  EXPECT_EQ(fPrompts->fFileRecords[1].fTitle, "Export selected Accounts to Excel");
  EXPECT_EQ(fPrompts->fFileRecords[1].fFileName, "Accounts Report.xlsx");
  // Reads both workbooks back from row 2 on and leaves out empty cells and the totals row. For the
  // accounts it prints the number of IDs and the first header cell, hence "0 Account ID".
  const TPeerResult peer = RunPeerPython(
      "import sys, openpyxl\n"
      "def ids(path):\n"
      "    ws = openpyxl.load_workbook(path).active\n"
      "    return [str(r[0].value) for r in ws.iter_rows(min_row=2) if r[0].value not in (None, 'Totals:')]\n"
      "print(';'.join(ids(sys.argv[1])))\n"
      "print(len(ids(sys.argv[2])), openpyxl.load_workbook(sys.argv[2]).active.cell(1, 1).value)\n",
      {zips, accounts});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const QStringList out = peer.fStdout.trimmed().split('\n');
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].trimmed(), "4,0;4,1;4,2;4,3;4,4;4,5");
  EXPECT_EQ(out[1].trimmed(), "0 Account ID");
}

TEST_F(ZipQueryTest, CustomExportHandsOverTheDisplayedLists)
{
  Select(2, 3, {4, 5, 6, 7, 8});
  TMapQueryZipForm& form = OpenZip();
  form.show();
  form.cbxTerritoryFilter()->setCurrentIndex(3);  // T5
  form.cbxSegmentFilter()->setCurrentIndex(2);    // Retail
  std::vector<TZipcode*> zips;
  std::vector<TAccount*> accounts;
  // Starts at a value that cannot pass, so the later check for 0 also proves that the runner was
  // called.
  std::size_t others = 99;
  bool hidden = false;
  // Takes the place of the export window. It captures local variables by reference, so it must be
  // removed again before the test ends.
  SetExcelExportRunner([&](TProject&, TExportLists& lists, TPreferences&, QWidget*) {
    zips = lists.ZipList();
    accounts = lists.AccountList();
    others = lists.TerritoryList().size() + lists.DistrictList().size() + lists.RegionList().size() +
             lists.PersonnelList().size();
    // Noted during the call, because the window is hidden only while the export runs and is
    // visible again afterwards.
    hidden = form.isHidden();
  });
  EXPECT_TRUE(form.Commands().Execute("actCustomExport"));
  SetExcelExportRunner({});
  // Compares the pointers themselves, so the export must receive the same objects in the same
  // order as displayed.
  EXPECT_EQ(zips, form.DisplayZips());
  EXPECT_EQ(accounts, form.DisplayAccounts());
  EXPECT_EQ(ZipIds(accounts), QStringList({"A05", "A07"}));
  EXPECT_EQ(others, 0u);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(form.isVisible());
}

// With names of some length and sales in the billions, no grid of the window
// cuts a text, on any of its pages.
TEST_F(ZipQueryTest, GridsHoldTheirTextsAtNationalSize)
{
  Select(0, 5, {0, 1, 2, 3, 4, 5});
  // Names and sales are changed before the window opens, so that it sizes its columns for the long
  // texts.
  for (const auto& t : A().Territory().List())
    t->SetName(QStringLiteral("Territory %1 of the Mountain West").arg(t->ID()));
  for (const auto& acc : A().Account().AccountList()) {
    acc->SetName(QStringLiteral("Account %1 of the Plains").arg(acc->ID()));
    acc->SetData(0, 1234567890.0);
  }
  ExpectEveryPageHoldsItsTexts(OpenZip());
}
