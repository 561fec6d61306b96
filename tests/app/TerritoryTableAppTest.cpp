// The territory table in the main window: added from its command and its
// card, shown on the table page, kept in a saved project and opened again
// as a table tab.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/PageSelector.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "views/TerritoryTableView.h"
#include "views/ViewList.h"

namespace {

using TerritoryTableApp = TMainFormTest;

// Adds West before East, each sized for the project's numeric columns and segments, and gives West
// one area through the command centre. Since the order of adding is not alphabetical, a table
// sorted by ID can be told from one that is not.
void AddTerritories(TMainForm& form)
{
  TSalesForceAlignment& a = *form.Alignment();
  const std::int32_t data = a.DataDefinition().NumericCount();
  const std::int32_t segments = a.Account().Segment().Count();
  for (const char* id : {"West", "East"})
    a.Territory().Add(std::make_unique<TTerritory>(QString::fromLatin1(id), data, segments), false);
  TTerritoryZips zips;
  zips.Add(a.Zipcode().Find(QStringLiteral("17031"), false));
  form.CommandCenter().AssignZips(a.Territory().Territory(QStringLiteral("West")), zips);
}

}  // namespace

TEST_F(TerritoryTableApp, AddedFromItsCommandAndCardAndShownOnTheTablePage)
{
  AddTerritories(*fForm);
  TCommandRegistry* commands = fForm->Commands();
  // The command's enabled state is read directly from its action below, so it has to be refreshed
  // after the territories were added.
  commands->UpdateAll();
  QAction* add = commands->Action(QStringLiteral("actAddTerritoryTable"));
  ASSERT_TRUE(add);
  ASSERT_TRUE(add->isEnabled());
  EXPECT_EQ(add->text(), QStringLiteral("Territory Table"));
  ASSERT_TRUE(commands->Execute(QStringLiteral("actAddTerritoryTable")));
  TViewTabBar* tabs = fForm->ChromeTabs();
  // The territory map that opens with the project at index 0 and the new table at index 1.
  ASSERT_EQ(tabs->Count(), 2);
  EXPECT_EQ(fForm->ViewKindAt(1), vkTerritoryTable);
  EXPECT_EQ(fForm->CurrentPage(), vpTable);
  auto* view = dynamic_cast<TTerritoryTableView*>(fForm->ViewAt(1));
  ASSERT_TRUE(view);
  EXPECT_FALSE(fForm->ViewIsStored(1));
  // The view draws into the window's grid: two territories and three rows.
  TTableGrid* grid = fForm->TableGrid()->Model();
  EXPECT_EQ(view->Grid(), grid);
  EXPECT_EQ(view->TableIcon(), &fForm->TableIcon());
  // Two heading rows, two territories and one footer row make 5, as the three parts checked below
  // show. Cells are addressed by column, then row, so the first territory is in row 2.
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->Cell(2, 2), QStringLiteral("West"));
  EXPECT_EQ(fForm->TableGrid()->BodyView()->model()->rowCount(), 2);
  EXPECT_EQ(fForm->TableGrid()->HeaderView()->model()->rowCount(), 2);
  EXPECT_EQ(fForm->TableGrid()->FooterView()->model()->rowCount(), 1);

  // An open cell editor makes the window busy and stops the mouse zoom.
  EXPECT_FALSE(fForm->IsBusy());
  const int idCol = 2;
  ASSERT_EQ(grid->Cell(idCol, 0), QStringLiteral("ID"));
  // The busy state must last exactly as long as the editor is open.
  ASSERT_TRUE(grid->UserStartEdit(idCol, 2));
  EXPECT_TRUE(fForm->IsBusy());
  grid->UserEditText(QStringLiteral("North"));
  grid->UserEndEdit();
  EXPECT_FALSE(fForm->IsBusy());
  // Ending the edit changes the ID of the territory in the alignment itself, not just the text in
  // the grid.
  EXPECT_TRUE(fForm->Alignment()->Territory().Find(QStringLiteral("North")));

  // A double click on the zip count brings the territory map forward.
  tabs->SetActiveIndex(1);
  // The position is verified before it is used, so a changed column order fails here and not as a
  // puzzling double click.
  const int zipCol = 13;
  ASSERT_EQ(view->VisibleColumns()[zipCol]->ColumnType(), tsZipCount);
  grid->UserDblClickCell(zipCol, 2);
  EXPECT_EQ(tabs->ActiveIndex(), 0);

  // The card of the new-view page adds another.
  tabs->ClickAdd();
  auto* card = fForm->NewViewPager()->findChild<TViewCard*>(QStringLiteral("cardAddTerritoryTable"));
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->isEnabled());
  // Calls the card's handler directly in place of a mouse click.
  card->fOnClick();
  EXPECT_EQ(fForm->ViewCount(), 3);
  EXPECT_EQ(fForm->ViewKindAt(2), vkTerritoryTable);
}

TEST_F(TerritoryTableApp, AStoredTerritoryTableOpensAsATableTab)
{
  AddTerritories(*fForm);
  fForm->Commands()->UpdateAll();
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actAddTerritoryTable")));
  auto* view = dynamic_cast<TTerritoryTableView*>(fForm->ViewAt(1));
  ASSERT_TRUE(view);
  // Sorted by ID, ascending.
  TTableGrid* grid = fForm->TableGrid()->Model();
  // Row 0 holds the headings and column 2 the ID. The assertion after the clicks makes sure that
  // ascending was reached, so the saved project has a known sort to bring back.
  grid->UserClickCell(2, 0);
  grid->UserClickCell(2, 0);
  ASSERT_EQ(view->SortDirection(), sdAscending);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tables.json"));
  // Answers the Save As dialog that the next line opens, so it must be queued first.
  fPrompts.QueueFile(file, 2);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  fForm->LoadFile(file);
  ASSERT_EQ(fForm->ViewCount(), 2);
  auto* opened = dynamic_cast<TTerritoryTableView*>(fForm->ViewAt(1));
  ASSERT_TRUE(opened);
  // Loading replaces the views, so the old pointer is compared as an address and not used in any
  // other way from here on.
  EXPECT_NE(opened, view);
  EXPECT_EQ(opened->SortType(), tsID);
  EXPECT_EQ(opened->SortDirection(), sdAscending);
  EXPECT_EQ(opened->Alignment(), fForm->Alignment());
  EXPECT_EQ(opened->CommandCenter(), &fForm->CommandCenter());
  // The table is brought to the front before the grid is read, because the views share the
  // window's one grid.
  fForm->ChromeTabs()->SetActiveIndex(1);
  EXPECT_EQ(fForm->CurrentPage(), vpTable);
  EXPECT_EQ(grid->RowCount(), 5);
  // East comes first, although West was added first: the stored sort was applied.
  EXPECT_EQ(grid->Cell(2, 2), QStringLiteral("East"));
  // The grid belongs to the window and outlives the load. Its events must now go to the opened
  // view and no longer to the one it replaced.
  EXPECT_EQ(grid->Events(), opened);
}
