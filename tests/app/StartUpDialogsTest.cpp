/*
 * Opens dialogs from the main form and checks what they show and change: the start-up wizard or
 * welcome dialog, the search and the task list. CloseModalWhenShown must be called before the
 * dialog opens, since its timer works from inside the dialog's event loop, where it notes the
 * class name, runs the test's own steps and rejects the dialog. The checks on the results follow
 * once control is back in the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "dialogs/FindForm.h"
#include "dialogs/NewForm.h"
#include "dialogs/TaskListForm.h"
#include "dialogs/WelcomeForm.h"
#include "geometry/GeoShape.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "views/TableGrid.h"
#include "support/Preferences.h"

namespace {

// Runs the events until done() holds or two seconds went by.
bool RunUntil(const std::function<bool()>& done)
{
  QElapsedTimer clock;
  clock.start();
  // Each pass works on events for at most about 20 ms. The last call of done() lets a condition
  // met just as time ran out still count.
  while (!done() && clock.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Closes the first modal dialog that shows, noting its class and running
// act on it first.
void CloseModalWhenShown(QString& seen, std::function<void(QWidget*)> act = {})
{
  // The timer has no parent and deletes itself after the first modal dialog. act is copied into
  // the handler, but seen is a reference and must outlive the timer.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, &seen, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      seen = QString::fromLatin1(modal->metaObject()->className());
      if (act)
        act(modal);
      // act may have closed the dialog itself, so only a visible one is rejected.
      if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
        dialog->reject();
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(20);
}

}  // namespace

TEST(StartUpDialogs, FirstRunOpensTheWizardElseTheWelcomeDialog)
{
  struct TCase {
    bool fFirstRun;
    bool fShowWelcome;
    const char* fDialog;
  };
  // On a first run the wizard opens whatever the welcome setting says; the welcome dialog is
  // expected on a later run with the setting on.
  const TCase cases[] = {{true, true, "TNewForm"}, {true, false, "TNewForm"}, {false, true, "TWelcomeForm"}};
  SetCloseStartUpDialogs(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fDialog);
    InstalledDataRoot();
    {
      TPreferences preferences;
      preferences.SetFirstTime(c.fFirstRun);
      preferences.SetShowWelcomeAtStart(c.fShowWelcome);
    }
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    QString seen;
    CloseModalWhenShown(seen);
    {
      TMainForm form({});
      form.resize(1000, 700);
      form.show();
      EXPECT_TRUE(RunUntil([&] { return !seen.isEmpty(); }));
      EXPECT_EQ(seen, c.fDialog);
      EXPECT_GT(form.Alignment()->Zipcode().Count(), 0);
    }
    InstalledDataRoot();
  }
  SetCloseStartUpDialogs(true);
}

TEST_F(TMainFormTest, FindHighlightsWhileOpenAndClearsAfterwards)
{
  TCommandRegistry* c = fForm->Commands();
  c->UpdateAll();
  ASSERT_TRUE(c->Action(QStringLiteral("actSimpleSearch"))->isEnabled());
  EXPECT_EQ(c->Action(QStringLiteral("actSimpleSearch"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_EQ(c->Action(QStringLiteral("actTaskList"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_TRUE(c->Action(QStringLiteral("actShortcuts"))->isEnabled());
  TMapSelection* selection = fForm->CurrentMapView()->Selected();
  QString seen;
  bool highlighted = false;
  CloseModalWhenShown(seen, [&](QWidget* modal) {
    auto* find = qobject_cast<TFindForm*>(modal);
    if (!find)
      return;
    find->edtFind()->setText(QString::fromLatin1(kDouglas));
    find->Search();
    // Noted while the dialog is open, because the checks after it closes expect the selection to
    // be empty again.
    highlighted = selection->SelectedZips().Count() == 1 && selection->SelectedShape().Count() > 0;
  });
  c->Action(QStringLiteral("actSimpleSearch"))->trigger();
  EXPECT_EQ(seen, "TFindForm");
  EXPECT_TRUE(highlighted);
  EXPECT_TRUE(selection->SelectedZips().Empty());
  EXPECT_EQ(selection->SelectedShape().Count(), 0);
}

TEST_F(TMainFormTest, TaskListShowsTheProjectsTasksOnTheSharedGrid)
{
  TCommandRegistry* c = fForm->Commands();
  TTaskList& tasks = fForm->Project()->TaskList();
  tasks.Add(QStringLiteral("Call Ann"));
  c->UpdateAll();
  ASSERT_TRUE(c->Action(QStringLiteral("actTaskList"))->isEnabled());
  QString seen;
  QStringList texts;
  CloseModalWhenShown(seen, [&](QWidget* modal) {
    auto* form = qobject_cast<TTaskListForm*>(modal);
    if (!form)
      return;
    // Row 0 is the heading, row 1 the existing task and row 2 the blank line, so the edit below
    // goes to column 1, row 2.
    for (int r = 0; r < form->Grid().RowCount(); ++r)
      texts << form->Grid().Cell(1, r);
    // A task typed into the blank row goes into the project's list.
    form->Grid().UserStartEdit(1, 2);
    form->Grid().UserEditText(QStringLiteral("Call Bob"));
    form->Grid().UserEndEdit();
  });
  c->Action(QStringLiteral("actTaskList"))->trigger();
  EXPECT_EQ(seen, "TTaskListForm");
  EXPECT_EQ(texts, (QStringList{"Task", "Call Ann", ""}));
  // The dialog was rejected, yet the list has grown from 1 to 2, so a typed task does not depend
  // on the dialog being accepted.
  ASSERT_EQ(tasks.Count(), 2);
  EXPECT_EQ(tasks.Task(1)->Text(), "Call Bob");
}
