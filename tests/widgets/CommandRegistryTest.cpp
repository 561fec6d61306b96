/*
 * Drives a command registry through a real, active window, so that shortcuts, triggers and direct
 * Execute calls are all held to the same rules. Commands are registered with callbacks over local
 * variables; a test changes those variables, then presses a key, triggers the action or calls
 * UpdateAll, and compares the action's state with what ran. Failures thrown by a command are
 * caught and end up as records in scripted prompts, which stand in for the error box. The last two
 * tests check that guarded path without a registry.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "widgets/CommandRegistry.h"
#include "widgets/ErrorReport.h"
#include "support/DetailedError.h"
#include "support/Prompts.h"

namespace {

// A shown, active window with a focused editor, as a user would have it.
class TCommandWindow : public ::testing::Test {
protected:
  // Qt delivers window shortcuts only in the active window, so the fixture waits for activation
  // before it sets the focus. If the window never becomes active, the fatal assertion keeps the
  // test body from running.
  void SetUp() override
  {
    fWindow = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(fWindow.get());
    fEditor = new QLineEdit(fWindow.get());
    layout->addWidget(fEditor);
    fRegistry = new TCommandRegistry(fWindow.get());
    fWindow->show();
    fWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
    fEditor->setFocus();
  }

  // The key goes to the editor, not to the registry, so a shortcut has to be found the way it is
  // when a user is typing.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
  {
    QTest::keyClick(fEditor, key, modifiers);
  }

  // Builds a command whose only effect is to raise a counter; the id doubles as the caption. The
  // pointers are captured as they are, so both variables must outlive any call of the command.
  // Without an enabled pointer the predicate stays unset.
  TCommand Counting(const QString& id, QKeySequence shortcut, int* runs, bool* enabled = nullptr)
  {
    TCommand c;
    c.fId = id;
    c.fCaption = id;
    c.fShortcut = shortcut;
    c.fExecute = [runs]() { ++*runs; };
    if (enabled)
      c.fEnabled = [enabled]() { return *enabled; };
    return c;
  }

  // Owns the editor too, as its parent widget, which is why that one is a plain pointer.
  std::unique_ptr<QWidget> fWindow;
  QLineEdit* fEditor = nullptr;
  TCommandRegistry* fRegistry = nullptr;
  TScriptedPrompts fPrompts;
  // Must stay below fPrompts: it takes that member's address, and members are destroyed in reverse
  // order, so the scope ends before the prompts it points to.
  TPromptsScope fScope{&fPrompts};
};

}  // namespace

TEST_F(TCommandWindow, DisabledPredicateBlocksItsShortcutAndStateIsRefreshedBeforeRunning)
{
  int runs = 0;
  bool enabled = false;
  // The predicate is already asked during registration, so the action starts out disabled without
  // any UpdateAll.
  QAction* action = fRegistry->Register(Counting("actFind", QKeySequence("Ctrl+K"), &runs, &enabled));
  EXPECT_FALSE(action->isEnabled());
  Press(Qt::Key_K);
  EXPECT_EQ(runs, 0);

  // Enabled since the last idle refresh: the shortcut still finds it enabled.
  enabled = true;
  // The action must still show the old state here; had a refresh come in between, the key press
  // below would prove nothing about the check made at the shortcut.
  ASSERT_FALSE(action->isEnabled());
  Press(Qt::Key_K);
  EXPECT_EQ(runs, 1);

  // Disabled since the last refresh: neither the shortcut nor a trigger runs it.
  fRegistry->UpdateAll();
  enabled = false;
  Press(Qt::Key_K);
  // A disabled QAction ignores trigger(), so it is forced on to get past Qt's own check. Then only
  // the registry's fresh look at the predicate can keep the count at 1, and it also switches the
  // action off again.
  action->setEnabled(true);
  action->trigger();
  EXPECT_FALSE(fRegistry->Execute("actFind"));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(action->isEnabled());
}

TEST_F(TCommandWindow, UnavailableCommandKeepsItsPlaceButCannotRun)
{
  QString tip;
  fRegistry->fOnShowTip = [&tip](const QString& text) { tip = text; };
  QAction* action = fRegistry->RegisterUnavailable("actMerge", "Merge Files", "git-branch", QKeySequence("Ctrl+M"));
  EXPECT_EQ(action->text(), "Merge Files");
  EXPECT_FALSE(action->icon().isNull());
  EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+M"));
  EXPECT_EQ(action->toolTip(), "Not available in this version");
  EXPECT_EQ(action->statusTip(), "Not available in this version");
  EXPECT_FALSE(action->isEnabled());

  // The disabled action does not swallow its shortcut: the press is answered through fOnShowTip
  // with the caption, a colon and the reason.
  Press(Qt::Key_M);
  EXPECT_EQ(tip, "Merge Files: Not available in this version");
  fRegistry->UpdateAll();
  EXPECT_FALSE(action->isEnabled());
  action->setEnabled(true);  // even forced on, there is nothing to run
  action->trigger();
  EXPECT_FALSE(fRegistry->Execute("actMerge"));
  // Refusing to run is not an error, so no box was shown for the trigger or for Execute.
  EXPECT_TRUE(fPrompts.fRecords.empty());
  // Its shortcut stays taken.
  int runs = 0;
  // The id is new, so the shortcut alone causes the refusal.
  EXPECT_THROW(fRegistry->Register(Counting("actOther", QKeySequence("Ctrl+M"), &runs)), std::invalid_argument);
}

TEST_F(TCommandWindow, ALackingCommandNamesWhatItNeedsInItsTipAndOnItsShortcut)
{
  QString tip;
  fRegistry->fOnShowTip = [&tip](const QString& text) { tip = text; };
  int runs = 0;
  QString lack = "Needs at least one representative";
  bool enabled = true;
  TCommand c = Counting("actAnonymize", QKeySequence("Ctrl+Alt+A"), &runs, &enabled);
  c.fCaption = "Anonymize &Rep Names";
  c.fHint = "Replaces the names of the people";
  c.fLacking = [&lack] { return lack; };
  // The predicate returns true at this point, so it is the non-empty lacking text alone that
  // disables the action.
  QAction* action = fRegistry->Register(c);
  EXPECT_FALSE(action->isEnabled());
  EXPECT_EQ(fRegistry->Lacking("actAnonymize"), lack);
  EXPECT_EQ(action->toolTip(), "Replaces the names of the people\nNeeds at least one representative");
  EXPECT_EQ(action->statusTip(), action->toolTip());

  // The shortcut says why nothing happens, and runs nothing.
  Press(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  // The caption's mnemonic mark is dropped for the tip: "Anonymize &Rep Names" is shown as
  // "Anonymize Rep Names".
  EXPECT_EQ(tip, "Anonymize Rep Names: Needs at least one representative");
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(fRegistry->Execute("actAnonymize"));

  // Once nothing is lacking the tip is the hint again and the command runs.
  lack.clear();
  // Emptied so that the check after the next key press can tell that no new tip was shown.
  tip.clear();
  fRegistry->UpdateAll();
  EXPECT_TRUE(action->isEnabled());
  EXPECT_EQ(action->toolTip(), "Replaces the names of the people");
  Press(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(tip.isEmpty());

  // The predicate still counts: disabled by it, nothing is said.
  enabled = false;
  fRegistry->UpdateAll();
  EXPECT_FALSE(action->isEnabled());
  EXPECT_EQ(action->toolTip(), "Replaces the names of the people");
  Press(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(tip.isEmpty());

  // A new hint keeps what is lacking beside it; a failing check disables
  // without a text.
  enabled = true;
  lack = "Needs at least one territory";
  fRegistry->SetHint("actAnonymize", "New hint");
  fRegistry->UpdateAll();
  EXPECT_EQ(action->toolTip(), "New hint\nNeeds at least one territory");
  // The check throws while the command is being registered. The exception does not leave Register;
  // the command is kept, disabled, and its lacking text reads as empty.
  fRegistry->Register([&] {
    TCommand failing = Counting("actFailing", QKeySequence(), &runs);
    failing.fLacking = []() -> QString { throw std::runtime_error("no"); };
    return failing;
  }());
  EXPECT_FALSE(fRegistry->Action("actFailing")->isEnabled());
  EXPECT_TRUE(fRegistry->Lacking("actFailing").isEmpty());
}

TEST_F(TCommandWindow, DuplicateIdsAndShortcutsAreRefusedAtRegistration)
{
  int first = 0, second = 0;
  fRegistry->Register(Counting("actLasso", QKeySequence("Ctrl+L"), &first));
  // Caught by hand instead of with EXPECT_THROW, because the message is compared as well: it has
  // to name the shortcut, the refused id and the id that holds it.
  try {
    fRegistry->Register(Counting("actLabels", QKeySequence("Ctrl+L"), &second));
    FAIL() << "duplicate shortcut accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Shortcut Ctrl+L of \"actLabels\" is already used by \"actLasso\"");
  }
  // With an empty shortcut nothing can collide but the id. The line after it does the same for an
  // empty id.
  EXPECT_THROW(fRegistry->Register(Counting("actLasso", QKeySequence(), &second)), std::invalid_argument);
  EXPECT_THROW(fRegistry->Register(Counting("", QKeySequence(), &second)), std::invalid_argument);
  // A refused command leaves nothing behind, neither its id nor a second claim on Ctrl+L.
  EXPECT_FALSE(fRegistry->Contains("actLabels"));
  Press(Qt::Key_L);  // not ambiguous: the first keeps working
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(fRegistry->IdOfShortcut(QKeySequence("Ctrl+L")), "actLasso");
}

TEST_F(TCommandWindow, AnExceptionShowsTheErrorBoxAndLeavesTheWindowUsable)
{
  TCommand failing;
  failing.fId = "actOpen";
  failing.fCaption = "Open";
  failing.fShortcut = QKeySequence("Ctrl+O");
  failing.fExecute = []() { throw std::runtime_error("Cannot Load File"); };
  fRegistry->Register(failing);
  TCommand odd = failing;
  odd.fId = "actOdd";
  // The copy carries Ctrl+O along, which would be refused as a duplicate, so it is cleared first.
  odd.fShortcut = QKeySequence();
  // An int is not a std::exception and has no message, so this reaches the fallback text "Unknown
  // error".
  odd.fExecute = []() { throw 42; };
  fRegistry->Register(odd);
  int runs = 0;
  fRegistry->Register(Counting("actSave", QKeySequence("Ctrl+S"), &runs));

  Press(Qt::Key_O);
  EXPECT_FALSE(fRegistry->Execute("actOdd"));
  // One record for each failure, in the order they ran: first the shortcut's, then the one from
  // Execute, which also returned false.
  ASSERT_EQ(fPrompts.fRecords.size(), 2u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Cannot Load File");
  EXPECT_EQ(fPrompts.fRecords[1].fText, "Unknown error");

  // After two failures another shortcut still runs and plain typing still reaches the editor.
  Press(Qt::Key_S);
  QTest::keyClicks(fEditor, "abc");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(fEditor->text(), "abc");
  EXPECT_TRUE(fRegistry->Action("actOpen")->isEnabled());
}

TEST_F(TCommandWindow, CheckedStateComesFromExecuteOrThePredicate)
{
  // Toggle whose execute sets Checked; a trigger alone does not toggle it.
  bool allow = true;
  TCommand toggle;
  toggle.fId = "actShowRoads";
  toggle.fCaption = "Roads";
  toggle.fCheckable = true;
  toggle.fExecute = [this, &allow]() {
    if (allow)
      fRegistry->SetChecked("actShowRoads", !fRegistry->IsChecked("actShowRoads"));
  };
  QAction* roads = fRegistry->Register(toggle);
  // Qt flips a checkable action by itself on trigger. Here the state has to follow SetChecked
  // instead: the first run turns it on, while the second, with allow false, sets nothing and must
  // leave it on.
  roads->trigger();
  EXPECT_TRUE(roads->isChecked());
  allow = false;
  roads->trigger();
  EXPECT_TRUE(roads->isChecked());

  // Exclusive tools.
  for (const QString id : {"actPan", "actZoomIn", "actLassoSelect"}) {
    TCommand tool;
    tool.fId = id;
    tool.fCaption = id;
    // Belonging to a group is enough to make the tools exclusive; fCheckable is not set. Checking
    // actZoomIn therefore unchecks actPan.
    tool.fGroup = "Tools";
    // The id is captured by value, since the loop variable is gone by the time the tool runs.
    tool.fExecute = [this, id]() { fRegistry->SetChecked(id, true); };
    fRegistry->Register(tool);
  }
  fRegistry->Action("actPan")->trigger();
  fRegistry->Action("actZoomIn")->trigger();
  EXPECT_FALSE(fRegistry->IsChecked("actPan"));
  EXPECT_TRUE(fRegistry->IsChecked("actZoomIn"));
  fRegistry->Action("actZoomIn")->trigger();  // choosing the checked tool keeps it
  EXPECT_TRUE(fRegistry->IsChecked("actZoomIn"));
  // The ids come back in the order of registration.
  EXPECT_EQ(fRegistry->GroupIds("Tools"), QStringList({"actPan", "actZoomIn", "actLassoSelect"}));

  // Checked from a predicate, refreshed on update.
  bool scope = false;
  TCommand predicate;
  predicate.fId = "actOnlyZips";
  predicate.fCaption = "Only Zips";
  predicate.fChecked = [&scope]() { return scope; };
  predicate.fExecute = [&scope]() { scope = true; };
  QAction* zips = fRegistry->Register(predicate);
  EXPECT_FALSE(zips->isChecked());
  // Execute only changes the variable and never calls SetChecked; the action shows it because the
  // predicate is read again after the run.
  zips->trigger();
  EXPECT_TRUE(zips->isChecked());
  scope = false;
  fRegistry->UpdateAll();
  EXPECT_FALSE(zips->isChecked());
}

TEST_F(TCommandWindow, StatesRefreshOnIdleAfterInputAndOnTheHeartbeat)
{
  bool enabled = false;
  int runs = 0;
  QAction* action = fRegistry->Register(Counting("actUndo", QKeySequence(), &runs, &enabled));
  // An interval of 0 with a single shot means one refresh as soon as the event loop has nothing
  // else to do, and no repeat until something starts the timer again.
  EXPECT_TRUE(fRegistry->IdleTimer().isSingleShot());
  EXPECT_EQ(fRegistry->IdleTimer().interval(), 0);

  enabled = true;
  const int before = fRegistry->UpdateAllCount();
  // Any input will do: this key belongs to no command, yet it arms the timer, which fires in the
  // processEvents below.
  QTest::keyClick(fEditor, Qt::Key_X);
  EXPECT_TRUE(fRegistry->IdleTimer().isActive());
  QCoreApplication::processEvents();
  EXPECT_TRUE(action->isEnabled());
  EXPECT_GT(fRegistry->UpdateAllCount(), before);
  // Nothing re-arms it without input: no busy loop of 0 ms updates.
  QCoreApplication::processEvents();
  EXPECT_FALSE(fRegistry->IdleTimer().isActive());

  enabled = false;
  // No input is sent after the change, so only the periodic refresh is left to notice it, within
  // 2000 ms.
  EXPECT_TRUE(QTest::qWaitFor([action]() { return !action->isEnabled(); }, 2000));
}

TEST_F(TCommandWindow, RelabellingReachesTheButtons)
{
  int runs = 0;
  fRegistry->Register(Counting("actLassoSelect", QKeySequence(), &runs));
  // Lives on the stack although it has a parent. It is destroyed at the end of the body, before
  // the fixture's window, and so leaves the parent's child list in time not to be deleted twice.
  QToolButton button(fWindow.get());
  button.setDefaultAction(fRegistry->Action("actLassoSelect"));
  fRegistry->SetCaption("actLassoSelect", "Lasso Territories");
  EXPECT_EQ(button.text(), "Lasso Territories");
  EXPECT_EQ(fRegistry->Command("actLassoSelect").fCaption, "Lasso Territories");
  // An unknown id throws; it does not yield an empty command.
  EXPECT_THROW(fRegistry->Command("nothing"), std::out_of_range);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
}

TEST(ErrorReport, GuardedWorkReportsAndReturnsFalse)
{
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  EXPECT_TRUE(RunGuarded([]() {}));
  EXPECT_FALSE(RunGuarded([]() { throw std::logic_error("Integrity Check in Release Code"); }));
  // Two calls but one record: work that succeeds shows nothing.
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fText, "Integrity Check in Release Code");
}

// A failure with a fixed text and a detail: the text as the message, the
// detail (which file, what is wrong) as the box's detail text.
TEST(ErrorReport, DetailOfTheFailureGoesToTheDetailText)
{
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  EXPECT_FALSE(RunGuarded([]() {
    throw EDetailedError("Invalid Shape Type ", QStringLiteral("The shapefile /data/a.shp declares shape type 11"));
  }));
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
  // The trailing blank of the message is kept as thrown.
  EXPECT_EQ(prompts.fRecords[0].fText, "Invalid Shape Type ");
  EXPECT_EQ(prompts.fRecords[0].fDetail, "The shapefile /data/a.shp declares shape type 11");
}
