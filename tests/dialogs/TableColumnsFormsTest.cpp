// The column choosers on the county alignment's three table views.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "EditFormFixture.h"
#include "dialogs/TableColumnsForms.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"

namespace {

// The choosers are given the views' own column lists, so a change made in a form can be read back
// through the view. The forms are locals of the tests and are gone before the views they refer to.
class TableColumnsForms : public TEditFormFixture {
protected:
  void SetUp() override
  {
    // The base fixture has to run first, because the views are built from its fCenter and
    // fAlignment.
    TEditFormFixture::SetUp();
    fTerritories = std::make_unique<TTerritoryTableView>(fCenter.get(), &fAlignment);
    fDistricts = std::make_unique<TDistrictTableView>(fCenter.get(), &fAlignment);
    fRegions = std::make_unique<TRegionTableView>(fCenter.get(), &fAlignment);
  }

  // The chooser of the territory table, shown without its modal loop.
  std::unique_ptr<TTerritoryTableColumnsForm> TerritoryForm()
  {
    auto form = std::make_unique<TTerritoryTableColumnsForm>();
    form->Prepare(fAlignment, fTerritories->Columns());
    form->show();
    return form;
  }

  // A template, since the three views are separate types. It reads the titles stored in the
  // columns, while Rows reads what the tree displays; the two differ for the check column.
  template <class TView> static QStringList Titles(const TView& view)
  {
    QStringList titles;
    for (const auto& c : view.Columns())
      titles << c->Title();
    return titles;
  }
  static QStringList Rows(const TTableColumnsForm& form)
  {
    QStringList rows;
    for (int i = 0; i < form.ctvColumns()->topLevelItemCount(); ++i)
      rows << form.ctvColumns()->topLevelItem(i)->text(0);
    return rows;
  }
  void Select(TTableColumnsForm& form, int row)
  {
    // The current item decides which of Up, Down and Edit are enabled and which column they act
    // on.
    form.ctvColumns()->setCurrentItem(form.ctvColumns()->topLevelItem(row));
  }

  std::unique_ptr<TTerritoryTableView> fTerritories;
  std::unique_ptr<TDistrictTableView> fDistricts;
  std::unique_ptr<TRegionTableView> fRegions;
};

TEST_F(TableColumnsForms, RowsFollowTheColumnsAndTheCheckColumnReadsCheck)
{
  auto form = TerritoryForm();
  EXPECT_EQ(form->windowTitle(), "Column Visibility & Order");
  const auto& columns = fTerritories->Columns();
  ASSERT_EQ(form->ctvColumns()->topLevelItemCount(), int(columns.size()));
  ASSERT_EQ(columns[0]->ColumnType(), tsChecked);
  // The stored title is changed to show that the form ignores it for this column: the row must
  // still read "Check".
  columns[0]->SetTitle(QStringLiteral("Picked"));
  columns[3]->SetVisible(false);
  // Preparing the same form again rebuilds the rows from the changed columns. The equal lists
  // below also show that the old rows are gone.
  form->Prepare(fAlignment, fTerritories->Columns());
  QStringList expected = Titles(*fTerritories);
  expected[0] = QStringLiteral("Check");
  EXPECT_EQ(Rows(*form), expected);
  EXPECT_EQ(form->ctvColumns()->topLevelItem(3)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(form->ctvColumns()->topLevelItem(2)->checkState(0), Qt::Checked);
  // Prepare leaves the first row current.
  EXPECT_EQ(form->ctvColumns()->currentItem(), form->ctvColumns()->topLevelItem(0));
}

TEST_F(TableColumnsForms, UpAndDownStopAtTheEndsAndEverythingWaitsForAnEdit)
{
  auto form = TerritoryForm();
  const int last = form->ctvColumns()->topLevelItemCount() - 1;
  Select(*form, 0);
  EXPECT_FALSE(form->actUp()->isEnabled());
  EXPECT_TRUE(form->actDown()->isEnabled());
  Select(*form, last);
  EXPECT_TRUE(form->actUp()->isEnabled());
  EXPECT_FALSE(form->actDown()->isEnabled());
  Select(*form, 2);
  EXPECT_TRUE(form->actUp()->isEnabled() && form->actDown()->isEnabled() && form->actEdit()->isEnabled());
  // The trigger opens an in-place editor, and a move during the edit would shift the row being
  // edited, so all three actions are off until it closes.
  form->actEdit()->trigger();
  ASSERT_TRUE(form->ctvColumns()->Editing());
  EXPECT_FALSE(form->actUp()->isEnabled());
  EXPECT_FALSE(form->actDown()->isEnabled());
  EXPECT_FALSE(form->actEdit()->isEnabled());
  // Ending the edit enables them again.
  auto* editor = form->ctvColumns()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_FALSE(form->ctvColumns()->Editing());
  EXPECT_TRUE(form->actUp()->isEnabled() && form->actDown()->isEnabled() && form->actEdit()->isEnabled());
}

TEST_F(TableColumnsForms, UpAndDownExchangeTheColumnsTheViewShows)
{
  auto form = TerritoryForm();
  const QStringList before = Titles(*fTerritories);
  Select(*form, 2);
  form->actUp()->trigger();
  QStringList expected = before;
  expected.swapItemsAt(1, 2);
  EXPECT_EQ(Titles(*fTerritories), expected);
  // The moved column stays current at its new row, so the next trigger moves the same column
  // again.
  EXPECT_EQ(form->ctvColumns()->currentItem()->text(0), before[2]);
  form->actDown()->trigger();
  // The first Down undoes the Up and the second goes one further: 0 2 1 3, then 0 1 2 3, then 0 1
  // 3 2. Against the start, columns 2 and 3 are exchanged.
  form->actDown()->trigger();
  expected = before;
  expected.swapItemsAt(2, 3);
  EXPECT_EQ(Titles(*fTerritories), expected);
  // Row 0 is left out because it reads "Check" instead of the column's title.
  EXPECT_EQ(Rows(*form).mid(1), expected.mid(1));
  form->btnOK()->click();
  EXPECT_FALSE(form->isVisible());
  fTerritories->RefreshView();
  QStringList shown;
  for (const TTerritoryTableColumn* c : fTerritories->VisibleColumns())
    shown << c->Title();
  // Without this check a missing title would give -1, and -1 + 1 = 0 could match a column at the
  // front.
  ASSERT_GE(shown.indexOf(before[3]), 0);
  EXPECT_EQ(shown.indexOf(before[3]) + 1, shown.indexOf(before[2]));
}

TEST_F(TableColumnsForms, DraggingTheLastRowToTheFrontShiftsTheOthersBack)
{
  auto form = TerritoryForm();
  const QStringList before = Titles(*fTerritories);
  const int last = int(before.size()) - 1;
  // A drop above the first row, with the last row dragged.
  Select(*form, last);
  QTreeWidget* tree = form->ctvColumns();
  const QRect first = tree->visualItemRect(tree->topLevelItem(0));
  // One pixel below the top edge of the first row still counts as a drop above it, not onto it.
  ASSERT_TRUE(form->ctvColumns()->DropAt(QPoint(first.center().x(), first.top() + 1)));
  QStringList expected = before;
  // A move, not an exchange: a b c d would become d a b c.
  expected.move(last, 0);
  EXPECT_EQ(Titles(*fTerritories), expected);
  EXPECT_EQ(form->ReorderIndex(), 0);
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_EQ(tree->topLevelItemCount(), int(before.size()));
  // Back again below the last row.
  form->ReorderNode(0, last);
  EXPECT_EQ(Titles(*fTerritories), before);
}

TEST_F(TableColumnsForms, UncheckingHidesTheColumnAndCheckingShowsItInItsPlace)
{
  auto form = TerritoryForm();
  fTerritories->RefreshView();
  // The view is refreshed on each call, so that the visible columns reflect the latest ticks.
  const auto shown = [&] {
    fTerritories->RefreshView();
    QStringList titles;
    for (const TTerritoryTableColumn* c : fTerritories->VisibleColumns())
      titles << c->Title();
    return titles;
  };
  const QStringList before = shown();
  const QString name = fTerritories->Columns()[3]->Title();
  ASSERT_TRUE(before.contains(name));
  // The tick reaches the column at once, with no need for OK.
  form->ctvColumns()->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(fTerritories->Columns()[3]->Visible());
  EXPECT_FALSE(shown().contains(name));
  form->ctvColumns()->topLevelItem(3)->setCheckState(0, Qt::Checked);
  // Hiding does not touch the order of the columns, so the column comes back between its old
  // neighbours.
  EXPECT_EQ(shown(), before);
  // The close box keeps what changed, as OK does.
  form->ctvColumns()->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
  form->close();
  EXPECT_FALSE(fTerritories->Columns()[3]->Visible());
}

TEST_F(TableColumnsForms, TitlesAreStoredTrimmedExceptByTheDistrictChooser)
{
  TTerritoryTableColumnsForm territories;
  territories.Prepare(fAlignment, fTerritories->Columns());
  TDistrictTableColumnsForm districts;
  districts.Prepare(fAlignment, fDistricts->Columns());
  TRegionTableColumnsForm regions;
  regions.Prepare(fAlignment, fRegions->Columns());
  // The stored title is read through a function so that it is fetched after the edit below, not
  // when the table is built.
  const struct {
    TTableColumnsForm* fForm;
    std::function<QString()> fStored;
    const char* fExpected;
  } cases[] = {
      {&territories, [&] { return fTerritories->Columns()[2]->Title(); }, "Code"},
      {&districts, [&] { return fDistricts->Columns()[2]->Title(); }, "  Code "},
      {&regions, [&] { return fRegions->Columns()[2]->Title(); }, "Code"},
  };
  for (const auto& c : cases) {
    c.fForm->ctvColumns()->topLevelItem(2)->setText(0, QStringLiteral("  Code "));
    EXPECT_EQ(c.fStored(), QString::fromLatin1(c.fExpected));
    // Only the stored title is trimmed; the row keeps the blanks as typed in all three forms.
    EXPECT_EQ(c.fForm->ctvColumns()->topLevelItem(2)->text(0), "  Code ");
  }
  EXPECT_EQ(districts.ctvColumns()->topLevelItem(0)->text(0), "Check");
  EXPECT_EQ(regions.ctvColumns()->topLevelItem(0)->text(0), "Check");
}

} // namespace
