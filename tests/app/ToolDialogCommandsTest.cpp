/*
 * Runs the main window's palette and batch commands against a live alignment. One test edits a
 * separate palette list, hands it to the form and checks that the territory, district and region
 * lists each end up matching it, with the gallery following. The other empties the alignment and
 * adds a single district to see the batch commands become available. Both read command state
 * through the registry, where Update returns whether a command can run at that moment.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "model/ColorPalette.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Territory.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "tests/app/AppTestSupport.h"

namespace {

class TToolDialogCommandsTest : public TMainFormTest {};

}  // namespace

// The edited palettes become each level's list; a level keeps its palette by
// name, or takes the first when its palette is gone.
TEST_F(TToolDialogCommandsTest, LevelsKeepTheirPaletteByNameOrTakeTheFirst)
{
  TCommandRegistry& commands = *fForm->Commands();
  EXPECT_TRUE(commands.Update(QStringLiteral("actEditColorPalette")));
  EXPECT_EQ(commands.Action(QStringLiteral("actEditColorPalette"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
  TSalesForceAlignment& alignment = *fForm->Alignment();
  TColorPaletteList& territory = alignment.Territory().ColorPalettes();
  TColorPaletteList& district = alignment.District().ColorPalettes();
  TColorPaletteList& region = alignment.Region().ColorPalettes();

  // The edited list stands alone, and is topped up to three palettes because indexes 1 and 2 are
  // used below.
  TColorPaletteList edited{QString()};
  while (edited.Count() < 3)
    edited.Add();
  const QString kept = edited.Palette(1)->Name();
  // SetCurrentByName needs a palette of that name in the territory list, so one is added if it is
  // absent.
  if (!territory.Contains(kept)) {
    auto palette = std::make_unique<TColorPalette>();
    palette->SetName(kept);
    palette->Add(RGBColor(255, 0, 0));
    territory.Add(std::move(palette));
  }
  territory.SetCurrentByName(kept);
  // This palette goes into the district list only, so after the edit the district has no match by
  // name and falls back to index 0.
  auto gone = std::make_unique<TColorPalette>();
  gone->SetName(QStringLiteral("Gone Palette"));
  for (int i = 0; i < 4; ++i)
    gone->Add(RGBColor(i, i, i));
  district.SetCurrent(district.Add(std::move(gone)));
  region.SetCurrentByName(edited.Palette(2)->Name());
  // The name is read back from the list rather than assumed, since the lookup above may not have
  // changed the current palette.
  const QString regionName = region.Current()->Name();
  // A changed colour under an unchanged name shows that the palette's contents are taken over as
  // well as its name.
  edited.Palette(1)->SetColor(0, RGBColor(1, 2, 3));

  fForm->ApplyColorPalettes(edited);
  for (const TColorPaletteList* level : {&territory, &district, &region}) {
    ASSERT_EQ(level->Count(), edited.Count());
    for (int i = 0; i < edited.Count(); ++i)
      EXPECT_EQ(level->Palette(i)->Name(), edited.Palette(i)->Name());
  }
  EXPECT_EQ(territory.Current()->Name(), kept);
  EXPECT_EQ(territory.Current()->Color(0), RGBColor(1, 2, 3));
  EXPECT_EQ(district.Current(), district.Palette(0));
  EXPECT_EQ(region.Current()->Name(), edited.Contains(regionName) ? regionName : edited.Palette(0)->Name());
  EXPECT_EQ(fForm->PaletteGallery()->ItemCount(0), edited.Count());
}

TEST_F(TToolDialogCommandsTest, BatchCommandsFollowTheAlignment)
{
  TCommandRegistry& commands = *fForm->Commands();
  TSalesForceAlignment& alignment = *fForm->Alignment();
  // Deleting from the last index down keeps the index valid, and the count is read anew for every
  // step.
  while (alignment.Territory().Count() > 0)
    alignment.Territory().Delete(alignment.Territory().Count() - 1);
  while (alignment.District().Count() > 0)
    alignment.District().Delete(alignment.District().Count() - 1);
  while (alignment.Region().Count() > 0)
    alignment.Region().Delete(alignment.Region().Count() - 1);
  EXPECT_FALSE(commands.Update(QStringLiteral("actBatchRename")));
  alignment.District().Add(std::make_unique<TDistrict>(QStringLiteral("D1")), false);
  EXPECT_TRUE(commands.Update(QStringLiteral("actBatchRename")));
  EXPECT_TRUE(commands.Update(QStringLiteral("actBatchDelete")));
  EXPECT_EQ(commands.Action(QStringLiteral("actAnonymize"))->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
  // The number of people is not set up here, so the expected result is computed from the list
  // itself.
  EXPECT_EQ(commands.Update(QStringLiteral("actAnonymize")), alignment.Rep().Count() > 0);
  for (const char* id : {"actBatchRename", "actBatchDelete", "actAnonymize", "actEditColorPalette"})
    EXPECT_NE(commands.Action(QString::fromLatin1(id))->toolTip(), "Not available in this version") << id;
}
