/*
 * Checks that the KML export command becomes available once a territory exists and that it opens
 * the export wizard. The settings file of the export is removed before and after the test, so
 * stored choices neither influence it nor stay behind.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTimer>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "docexport/ExportKMLForm.h"
#include "export/KMLExport.h"

namespace {

class KMLExportCommand : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    QFile::remove(TKMLExport::SettingsFileName());
  }
  void TearDown() override
  {
    QFile::remove(TKMLExport::SettingsFileName());
    TMainFormTest::TearDown();
  }
};

TEST_F(KMLExportCommand, ExportKMLFileOpensTheWizardOnceATerritoryExists)
{
  TCommandRegistry& commands = *fForm->Commands();
  QAction* action = commands.Action("actExportKML");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), "Export KML File");
  // Update works out the enabled state anew, so it is asked again after the territory is added.
  EXPECT_FALSE(commands.Update("actExportKML"));
  fForm->CommandCenter().AddTerritory()->SetName("East");
  EXPECT_TRUE(commands.Update("actExportKML"));
  QString caption;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TExportKMLForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    caption = form->cbxTerritories()->text();
    // Cancel ends the modal wizard; Execute below would otherwise not return.
    form->Cancel();
  });
  ASSERT_TRUE(commands.Execute("actExportKML"));
  EXPECT_EQ(caption, "Territory Boundaries");
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

}  // namespace
