// "Application Options", "Data Definition" and "Customer Segments" on the
// main window.
#include <gtest/gtest.h>

#include <QTest>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "dialogs/DataDefinitionForm.h"
#include "dialogs/OptionsForm.h"
#include "dialogs/SegmentForm.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "support/Preferences.h"
#include "tests/dialogs/ModalAnswer.h"

namespace {

class OptionsCommandsTest : public TMainFormTest {};

}  // namespace

// Opens the dialog by its shortcut with page 2 remembered, and turns it to page 3 from within the
// modal loop. The page is then kept although the options are not accepted.
TEST_F(OptionsCommandsTest, CtrlOOpensTheOptionsOnTheRememberedPage)
{
  TCommandRegistry& commands = *fForm->Commands();
  ASSERT_TRUE(commands.Update(QStringLiteral("actOptions")));
  EXPECT_EQ(commands.Action(QStringLiteral("actOptions"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  fForm->Preferences().SetOptionsPage(2);
  QString seen;
  // No valid page, so a dialog of another class cannot pass the check by chance.
  int page = -1;
  WhenModalShows([&](QDialog& dialog) {
    seen = QString::fromLatin1(dialog.metaObject()->className());
    if (auto* options = qobject_cast<TOptionsForm*>(&dialog)) {
      page = options->PageIndex();
      options->ShowPage(3);
    }
  });
  // Key events trigger the shortcut only in the active window.
  fForm->activateWindow();
  QTest::keyClick(fForm.get(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(fForm.get(), Qt::Key_F24, Qt::NoModifier);
  EXPECT_EQ(seen, "TOptionsForm");
  EXPECT_EQ(page, 2);
  // Cancelled: only the page shown is kept.
  EXPECT_EQ(fForm->Preferences().OptionsPage(), 3);
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

// Empties all three kinds of fields to see the command disabled, then adds a single one to see it
// enabled.
TEST_F(OptionsCommandsTest, DataDefinitionNeedsAFieldAndSegmentsAMap)
{
  TCommandRegistry& commands = *fForm->Commands();
  TDataDefinition& definition = fForm->Alignment()->DataDefinition();
  // Deletes from the front until the count is 0, as the remaining fields move up each time.
  while (definition.NumericCount() > 0)
    definition.DeleteNumeric(0);
  while (definition.AccountTextCount() > 0)
    definition.DeleteAccountTextField(0);
  while (definition.ZipcodeTextCount() > 0)
    definition.DeleteZipcodeTextField(0);
  EXPECT_FALSE(commands.Update(QStringLiteral("actDataDefinition")));
  EXPECT_EQ(commands.Action(QStringLiteral("actDataDefinition"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
  // One text field is enough to enable the command; it needs no numeric field.
  definition.AddZipcodeTextField(std::make_unique<TZipcodeTextDataDefinitionElement>(), true);
  ASSERT_TRUE(commands.Update(QStringLiteral("actDataDefinition")));
  QString seen;
  // Has to be armed before the trigger, which returns only once the dialog has closed.
  WhenModalShows([&](QDialog& dialog) { seen = QString::fromLatin1(dialog.metaObject()->className()); });
  commands.Action(QStringLiteral("actDataDefinition"))->trigger();
  EXPECT_EQ(seen, "TDataDefinitionForm");

  ASSERT_TRUE(commands.Update(QStringLiteral("actSegments")));
  EXPECT_EQ(commands.Action(QStringLiteral("actSegments"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  // The variable still holds the first dialog's name, so the check below fails if no second dialog
  // appears.
  WhenModalShows([&](QDialog& dialog) { seen = QString::fromLatin1(dialog.metaObject()->className()); });
  commands.Action(QStringLiteral("actSegments"))->trigger();
  EXPECT_EQ(seen, "TSegmentForm");
  EXPECT_TRUE(fPrompts.fRecords.empty());
}
