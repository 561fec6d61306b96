// The commands of the data-series tools: registration, enable rules and what
// they do with the history afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSpinBox>
#include <QTimer>

#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "dialogs/tools/EnhancedIndexForm.h"
#include "dialogs/tools/GravityForm.h"
#include "dialogs/tools/TerritoryPlacement.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "model/AlignmentZipcodes.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Adds two preparations to the main form fixture: a numeric series with values, which the tools
// need to be enabled, and an entry in the undo history, so that a test can see the history being
// emptied.
class DataToolCommandsTest : public TMainFormTest {
protected:
  std::int32_t AddSeries()
  {
    TDataDefinition& data = fForm->Alignment()->DataDefinition();
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(QStringLiteral("Sales"));
    // The element is moved into the definition, so its column is looked up from what AddNumeric
    // returns and not from e, which is empty by then.
    const std::int32_t at = data.IndexOf(data.AddNumeric(std::move(e), true));
    TAlignmentZipcodes& zips = fForm->Alignment()->Zipcode();
    // Each fiftieth zip code gets a value from 100 to 106: index 0 gets 100, index 50 gets 101 (50
    // % 7 is 1) and index 100 gets 102. The rest are left as they were.
    for (std::int32_t i = 0; i < zips.Count(); i += 50)
      zips.Zipcode(i)->SetNumbericData(at, 100 + i % 7);
    return at;
  }
  // Something undoable.
  void MakeUndoable()
  {
    // A failing assertion here leaves this helper but not the calling test, which goes on.
    fForm->CommandCenter().AddTerritory();
    ASSERT_TRUE(fForm->CommandCenter().CanUndo());
  }
};

}  // namespace

TEST_F(DataToolCommandsTest, TheToolsAreRegisteredWithTheirShortcuts)
{
  TCommandRegistry& commands = *fForm->Commands();
  struct TCase {
    const char* fId;
    const char* fCaption;
    QKeySequence fKeys;
  };
  for (const TCase& c : {TCase{"actTerritoryPlacement", "Territory Placement", QKeySequence(Qt::CTRL | Qt::Key_W)},
                         TCase{"actIndexForm", "Create Index", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)},
                         TCase{"actGravity", "Gravity Calculation", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8)}}) {
    ASSERT_TRUE(commands.Contains(QString::fromLatin1(c.fId))) << c.fId;
    QAction* action = commands.Action(QString::fromLatin1(c.fId));
    EXPECT_EQ(action->text(), c.fCaption);
    EXPECT_EQ(action->shortcut(), c.fKeys);
    // A command that is registered but has nothing behind it would pass the checks above, so the
    // tool tip is compared as well.
    EXPECT_NE(action->toolTip(), "Not available in this version");
  }
}

TEST_F(DataToolCommandsTest, PlacementNeedsANumericSeriesAndRefreshesAfterwards)
{
  TCommandRegistry& commands = *fForm->Commands();
  TSalesForceAlignment& a = *fForm->Alignment();
  // Deleting index 0 until the count is zero removes whatever series the project came with, so the
  // rule is first seen without one.
  while (a.DataDefinition().NumericCount() > 0)
    a.DataDefinition().DeleteNumeric(0);
  EXPECT_FALSE(commands.Update(QStringLiteral("actTerritoryPlacement")));
  AddSeries();
  EXPECT_TRUE(commands.Update(QStringLiteral("actTerritoryPlacement")));
  bool seen = false;
  // Queued before Execute, because the modal form blocks there. With the main form as context the
  // call is dropped if that form is destroyed first.
  QTimer::singleShot(0, fForm.get(), [&] {
    auto* form = qobject_cast<TTerritoryPlacementForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    seen = true;
    form->seTerritoryCount()->setValue(3);
    form->btnOKClick();
  });
  EXPECT_TRUE(commands.Execute(QStringLiteral("actTerritoryPlacement")));
  EXPECT_TRUE(seen);
  EXPECT_EQ(a.Territory().Count(), 3);
  EXPECT_EQ(a.Territory().Territory(0)->Name(), a.Territory().TerritoryName() + " 1");
  // The whole placement is one step.
  fForm->CommandCenter().Undo();
  // A single Undo has to empty the history. Had the three territories been added as separate
  // steps, CanUndo would still be true here.
  EXPECT_FALSE(fForm->CommandCenter().CanUndo());
}

TEST_F(DataToolCommandsTest, ACancelledGravityStillEmptiesTheHistory)
{
  TCommandRegistry& commands = *fForm->Commands();
  TSalesForceAlignment& a = *fForm->Alignment();
  while (a.DataDefinition().NumericCount() > 0)
    a.DataDefinition().DeleteNumeric(0);
  // With no series left, the command depends on the accounts alone: it is enabled exactly when
  // there is at least one.
  EXPECT_EQ(commands.Update(QStringLiteral("actGravity")), a.Account().Count() > 0);
  AddSeries();
  EXPECT_TRUE(commands.Update(QStringLiteral("actGravity")));
  MakeUndoable();
  // Taken after AddSeries, so that the last check shows a cancelled run neither adds nor removes a
  // series.
  const std::int32_t series = a.DataDefinition().NumericCount();
  bool seen = false;
  QTimer::singleShot(0, fForm.get(), [&] {
    auto* form = qobject_cast<TGravityForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    seen = true;
    form->Cancel();
  });
  EXPECT_TRUE(commands.Execute(QStringLiteral("actGravity")));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(fForm->CommandCenter().CanUndo());
  EXPECT_EQ(a.DataDefinition().NumericCount(), series);
}

TEST_F(DataToolCommandsTest, TheIndexWizardGetsTheMapSelectionAndTheHistoryIsEmptiedAfterwards)
{
  TCommandRegistry& commands = *fForm->Commands();
  TSalesForceAlignment& a = *fForm->Alignment();
  while (a.DataDefinition().NumericCount() > 0)
    a.DataDefinition().DeleteNumeric(0);
  // Without a numeric series the wizard needs at least two account segments. Once AddSeries has
  // run, the series is enough, whatever the segments are.
  EXPECT_EQ(commands.Update(QStringLiteral("actIndexForm")), a.Account().Segment().Count() > 1);
  AddSeries();
  EXPECT_TRUE(commands.Update(QStringLiteral("actIndexForm")));
  MakeUndoable();
  TMapView* view = fForm->CurrentMapView();
  ASSERT_NE(view, nullptr);
  TMapSelection& selection = *view->Selected();
  // One selected zip code is enough to see the selection handled: after the command it must be
  // empty, even though the wizard is cancelled.
  selection.SelectedZips().Add(a.Zipcode().Zipcode(0));
  // A copy, not a reference, so that it keeps the team size from before the command.
  const TAlignmentIndex before = a.AlignmentIndex();
  bool seen = false;
  QTimer::singleShot(0, fForm.get(), [&] {
    auto* form = qobject_cast<TEnhancedIndexForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    seen = true;
    EXPECT_EQ(form->CurrentPage(), form->tsTerritoryCount());
    form->Cancel();
  });
  EXPECT_TRUE(commands.Execute(QStringLiteral("actIndexForm")));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(fForm->CommandCenter().CanUndo());
  EXPECT_TRUE(selection.SelectedZips().Empty());
  EXPECT_EQ(a.AlignmentIndex().TeamSize(), before.TeamSize());
}
