// The district and region tables in the main window: added from their
// commands and cards, shown on the table page with their tab captions, kept
// in a saved project and opened again as table tabs.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/PageSelector.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/ViewList.h"

namespace {

using LevelTableApp = TMainFormTest;

// Both row counts are three above the number of records the test adds: two districts give 5 and
// one region gives 4. Adding another record before the loop means raising fRows too.
struct TLevelCase {
  const char* fCommand;
  const char* fCard;
  TViewKind fKind;
  const char* fTab;
  int fRows;
};

// The order matters: after the reload, the test works out the case of a view from its position, so
// these rows must follow the order in which the views were added.
const TLevelCase kLevels[] = {
    {"actAddDistrictTable", "cardAddDistrictTable", vkDistrictTable, "Districts Table", 5},
    {"actAddRegionTable", "cardAddRegionTable", vkRegionTable, "Regions Table", 4},
};

// A view of the case's class, or nothing.
bool IsTableOf(const TLevelCase& c, TCustomView* view)
{
  // A null view gives false, since dynamic_cast of null is null.
  if (c.fKind == vkDistrictTable)
    return dynamic_cast<TDistrictTableView*>(view) != nullptr;
  // Any kind other than vkDistrictTable ends up here, so a third level would need its own branch.
  return dynamic_cast<TRegionTableView*>(view) != nullptr;
}

}  // namespace

TEST_F(LevelTableApp, AddedFromCommandAndCardSavedAndOpenedAsTables)
{
  fForm->CommandCenter().DistrictAdd(QStringLiteral("D1"), QStringLiteral("West"));
  fForm->CommandCenter().DistrictAdd(QStringLiteral("D2"), QStringLiteral("East"));
  fForm->CommandCenter().RegionAdd(QStringLiteral("R1"), QStringLiteral("North"));
  for (const TLevelCase& c : kLevels) {
    SCOPED_TRACE(c.fCommand);
    TCommandRegistry* commands = fForm->Commands();
    commands->UpdateAll();
    QAction* add = commands->Action(QString::fromLatin1(c.fCommand));
    ASSERT_TRUE(add && add->isEnabled());
    // New views go to the end, so the old count is also the index of the view about to be added.
    const int before = fForm->ViewCount();
    ASSERT_TRUE(commands->Execute(QString::fromLatin1(c.fCommand)));
    ASSERT_EQ(fForm->ViewCount(), before + 1);
    EXPECT_EQ(fForm->ViewKindAt(before), c.fKind);
    EXPECT_EQ(fForm->CurrentPage(), vpTable);
    EXPECT_FALSE(fForm->ViewIsStored(before));
    EXPECT_TRUE(IsTableOf(c, fForm->ViewAt(before)));
    EXPECT_EQ(fForm->ChromeTabs()->Caption(before), QString::fromLatin1(c.fTab));
    TTableGrid* grid = fForm->TableGrid()->Model();
    // The second pass finds the grid already used by the district tables; comparing the pointers
    // shows it now answers to the newest view.
    EXPECT_EQ(grid->Events(), dynamic_cast<ITableGridEvents*>(fForm->ViewAt(before)));
    EXPECT_EQ(grid->Cell(2, 0), QStringLiteral("ID"));
    EXPECT_EQ(grid->RowCount(), c.fRows);
    // The cards live on the "New View" page, so that tab is opened before the card is looked up.
    fForm->ChromeTabs()->ClickAdd();
    auto* card = fForm->NewViewPager()->findChild<TViewCard*>(QString::fromLatin1(c.fCard));
    ASSERT_TRUE(card && card->isEnabled());
    card->fOnClick();
    EXPECT_EQ(fForm->ViewKindAt(before + 1), c.fKind);
  }
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("levels.json"));
  fPrompts.QueueFile(file, 2);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  const int count = fForm->ViewCount();
  fForm->LoadFile(file);
  ASSERT_EQ(fForm->ViewCount(), count);
  // Index 0 is the map. Each case added two views, so 1 and 2 map to the districts row, 3 and 4 to
  // the regions row.
  for (int i = 1; i < count; ++i) {
    const TLevelCase& c = kLevels[(i - 1) / 2];
    EXPECT_TRUE(IsTableOf(c, fForm->ViewAt(i))) << i;
    EXPECT_FALSE(fForm->ViewIsStored(i));
  }
}
