// The main window's personnel assignment and conurbation link commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "dialogs/AssignPersonnelForm.h"
#include "model/AlignmentZipcodes.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "project/Project.h"

using AssignmentCommandsTest = TMainFormTest;

// Walks the command's enabled state through its conditions one at a time: no territory, a
// territory without people, a person without the rep role, then a rep. Only the last state enables
// it.
TEST_F(AssignmentCommandsTest, AssignPersonnelNeedsARepAndATerritory)
{
  TCommandRegistry* commands = fForm->Commands();
  const QString id = QStringLiteral("actAssignPersonnel");
  ASSERT_TRUE(commands->Contains(id));
  QAction* action = commands->Action(id);
  EXPECT_EQ(action->text(), "Assign Personnel");
  TRibbonGroup* group = fForm->Ribbon()->Tab(QStringLiteral("rtTools"))->Group(QStringLiteral("AI"));
  ASSERT_TRUE(group);
  bool onRibbon = false;
  // A button belongs to the command when it carries the very same QAction, so a second action with
  // an equal text would not count.
  for (QToolButton* button : group->findChildren<QToolButton*>())
    onRibbon |= button->defaultAction() == action;
  EXPECT_TRUE(onRibbon);

  TSalesForceAlignment& alignment = *fForm->Alignment();
  ASSERT_EQ(alignment.Territory().Count(), 0);
  EXPECT_FALSE(commands->Update(id));
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, 0), false);
  EXPECT_FALSE(commands->Update(id));  // nobody with the rep role
  TSalesRep* person =
      alignment.Rep().Add(std::make_unique<TSalesRep>(QStringLiteral("P1"), alignment.Zipcode().Zipcode(0)));
  // The role is set both ways explicitly, so the test doesn't depend on what a new TSalesRep
  // starts with.
  person->SetIsRep(false);
  EXPECT_FALSE(commands->Update(id));
  person->SetIsRep(true);
  EXPECT_TRUE(commands->Update(id));

  // The wizard runs on the project's settings.
  bool seen = false;
  // Queued before Execute because the wizard is modal and Execute returns only once it is closed.
  // Cancel ends it; seen proves that the checks inside really ran.
  QTimer::singleShot(0, fForm.get(), [&] {
    auto* wizard = qobject_cast<TAssignPersonnelForm*>(QApplication::activeModalWidget());
    if (!wizard)
      return;
    seen = true;
    // No rep has been assigned to a territory yet, so only the assigning choice is open.
    EXPECT_TRUE(wizard->rbAssignReps()->isEnabled());
    EXPECT_FALSE(wizard->rbUnassignReps()->isEnabled());
    wizard->Cancel();
  });
  EXPECT_TRUE(commands->Execute(id));
  EXPECT_TRUE(seen);
}

TEST_F(AssignmentCommandsTest, ConurbationLinksWithoutAFileShowTheMessage)
{
  TCommandRegistry* commands = fForm->Commands();
  const QString id = QStringLiteral("actConurbationLinkForm");
  ASSERT_TRUE(commands->Contains(id));
  QAction* action = commands->Action(id);
  EXPECT_EQ(action->text(), "Edit Conurbation Links");
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
  EXPECT_TRUE(commands->Update(id));
  const QString file = fForm->Project()->ConurbationFileName();
  // The message appears only when the file is absent, so the rest is skipped if it exists; the
  // checks above have run by then.
  if (QFileInfo::exists(file))
    GTEST_SKIP() << "the default geography has a conurbations file";
  // Cleared so that the count of one below covers this command's prompts alone.
  fPrompts.fRecords.clear();
  EXPECT_TRUE(commands->Execute(id));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkInformation);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains("doesn't exist"));
}
