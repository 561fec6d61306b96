// The main window's clean-up command: its enabling and a run through the
// wizard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/ui/CleanAlignmentForm2.h"

using CleanUpCommandTest = TMainFormTest;

// Runs the clean-up command from end to end on the fixture's form: it is disabled while the
// alignment has no territory and enabled once T1 holds ZIP 17031 and an account sits there.
// Finishing the wizard must give that account to T1, and a single undo must leave it without a
// territory again.
TEST_F(CleanUpCommandTest, EnabledWithATerritoryAndRunsTheWizard)
{
  TCommandRegistry* commands = fForm->Commands();
  const QString id = QStringLiteral("actCleanAlignment");
  ASSERT_TRUE(commands->Contains(id));
  EXPECT_EQ(commands->Action(id)->text(), QStringLiteral("Clean Up Alignment"));
  EXPECT_FALSE(commands->Update(id));  // no territory

  TSalesForceAlignment& alignment = *fForm->Alignment();
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, alignment.Account().Segment().Count()),
                            false);
  TTerritory* t = alignment.Territory().Territory(QStringLiteral("T1"));
  TZipcode* host = alignment.Zipcode().Find(QStringLiteral("17031"), false);
  ASSERT_TRUE(t && host);
  TTerritoryZips zips;
  zips.Add(host);
  fForm->CommandCenter().AssignZips(t, zips);
  auto a = std::make_unique<TAccount>(QStringLiteral("A1"), 0, 0);
  // The account takes the coordinates of a ZIP that T1 already holds, which makes T1 the expected
  // owner.
  a->SetLatitude(host->Location().Latitude());
  a->SetLongitude(host->Location().Longitude());
  TAccount* account = alignment.Account().Add(std::move(a));
  account->SetHostZip(host);
  EXPECT_TRUE(commands->Update(id));

  bool seen = false;
  // Queued before Execute because the modal wizard holds that call until it closes; the timer
  // fires in the wizard's event loop.
  QTimer::singleShot(0, fForm.get(), [&] {
    auto* wizard = qobject_cast<TCleanAlignmentForm2*>(QApplication::activeModalWidget());
    // With no wizard on top, seen stays false and the check after Execute fails.
    if (!wizard)
      return;
    seen = true;
    wizard->cbxUnassignedAccounts()->setChecked(true);
    wizard->Finish();
  });
  EXPECT_TRUE(commands->Execute(id));
  EXPECT_TRUE(seen);
  EXPECT_EQ(account->Territory(), t);
  fForm->CommandCenter().Undo();
  EXPECT_EQ(account->Territory(), nullptr);
}
