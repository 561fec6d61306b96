/*
 * Checks that batch export to an unusable folder ends with a message and never opens its wizard.
 * The folder is answered through the scripted prompts, and a queued call looks for the wizard
 * while the command could still be showing it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "docexport/BatchExportForm2.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {

class BatchExportCommand : public TMainFormTest {};

TEST_F(BatchExportCommand, AFolderThatCannotBeWrittenShowsTheMessageAndNoWizard)
{
  ASSERT_EQ(fForm->Alignment()->Territory().Count(), 0);
  EXPECT_FALSE(fForm->Commands()->Update("actBatchPNG")) << "no territory yet";
  fForm->CommandCenter().AddTerritory();
  ASSERT_TRUE(fForm->Commands()->Update("actBatchPNG"));
  QTemporaryDir dir;
  const QString missing = dir.filePath("missing");
  fPrompts.QueueFile(missing);
  bool wizardShown = false;
  // The call waits for an event loop: a modal wizard's own loop would run it while the wizard is
  // visible, otherwise processEvents below does.
  QMetaObject::invokeMethod(qApp, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      wizardShown = wizardShown || (qobject_cast<TBatchExportForm2*>(w) && w->isVisible());
  }, Qt::QueuedConnection);
  ASSERT_TRUE(fForm->Commands()->Execute("actBatchPNG"));
  QApplication::processEvents();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Select Folder for Batch Export");
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Cannot write to folder");
  EXPECT_FALSE(wizardShown);
  // Catches a wizard that was created but stayed hidden, too.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TBatchExportForm2*>(w), nullptr);
}

} // namespace
