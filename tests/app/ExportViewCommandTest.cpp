/*
 * Checks that the high resolution export command is enabled while the form's initial view is
 * current and disabled once a territory table view has been added, which shows that adding makes
 * it current.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"

namespace {

class ExportViewCommand : public TMainFormTest {};

TEST_F(ExportViewCommand, IsEnabledOnlyWhileAMapViewIsCurrent)
{
  TCommandRegistry& commands = *fForm->Commands();
  const QString id = QStringLiteral("actExportViewAsPDF");
  ASSERT_NE(commands.Action(id), nullptr);
  EXPECT_EQ(commands.Action(id)->text(), QStringLiteral("High Resolution Export"));
  EXPECT_TRUE(commands.Update(id));
  fForm->AddStoredView(vkTerritoryTable);
  EXPECT_FALSE(commands.Update(id));
}

} // namespace
