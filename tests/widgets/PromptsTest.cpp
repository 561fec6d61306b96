/*
 * Checks the prompt interface in its three states: scripted answers installed for a scope, nothing
 * installed, and the real Qt dialogs. Scripted prompts take answers from queues and keep a record
 * of each request, which the tests read afterwards. TPromptsScope installs them only until the end
 * of its block, and the tests that expect cancelled dialogs depend on that. The Qt tests call
 * TQtPrompts or the dialog setup directly instead of going through Prompts().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QMainWindow>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include "widgets/QtPrompts.h"
#include "support/Prompts.h"

namespace {

TTaskDialogSetup SaveQuestion()
{
  TTaskDialogSetup setup;
  setup.fTitle = "Confirm";
  setup.fText = "You have unsaved changed — what would you like to do?";
  setup.fButtons = {{kTaskCancel, "Cancel"}, {kTaskFirst, "Save"}, {kTaskWithout, "Close Without Saving"}};
  return setup;
}

// The handler keeps the pointer, so the vector must outlive the returned setup. It changes the
// setup passed to it, not the one built here, and so still works after the setup is copied.
TFileDialogSetup ProjectSaveSetup(std::vector<int>* typesSeen)
{
  TFileDialogSetup setup;
  setup.fTitle = "Save As";
  setup.fTypes = {{"Terivane Files", "*.terivane"}, {"JSON Files", "*.json"}};
  setup.fDefaultExtension = ".terivane";
  setup.fOnTypeChange = [typesSeen](TFileDialogSetup& s) {
    typesSeen->push_back(s.fTypeIndex);
    // Type indexes count from 1 in the order of fTypes: 2 is the JSON entry.
    s.fDefaultExtension = s.fTypeIndex == 2 ? ".json" : ".terivane";
  };
  return setup;
}

}  // namespace

TEST(Prompts, TaskDialogAnswersComeFromTheQueueThenTheDefault)
{
  TScriptedPrompts scripted;
  TPromptsScope scope(&scripted);
  scripted.QueueTaskAnswer(kTaskWithout);
  EXPECT_EQ(Prompts().TaskDialog(SaveQuestion()), kTaskWithout);
  // The single queued answer is used up, so this call gets the default, which is the save button
  // and not the cancel button.
  EXPECT_EQ(Prompts().TaskDialog(SaveQuestion()), kTaskFirst);
  ASSERT_EQ(scripted.fRecords.size(), 2u);
  EXPECT_EQ(scripted.fRecords[0].fTitle, "Confirm");
  EXPECT_EQ(scripted.fRecords[0].fKind, TPromptKind::pkConfirmation);
}

TEST(Prompts, WithoutAWindowEveryDialogIsCancelled)
{
  TTaskDialogSetup question = SaveQuestion();
  EXPECT_EQ(Prompts().TaskDialog(question), kTaskCancel);
  // The answer is the setup's own cancel value, not a fixed constant.
  question.fCancel = 7;
  EXPECT_EQ(Prompts().TaskDialog(question), 7);
  TFileDialogSetup setup;
  EXPECT_TRUE(Prompts().OpenFile(setup).isEmpty());
  EXPECT_TRUE(Prompts().SaveFile(setup).isEmpty());
  EXPECT_TRUE(Prompts().SelectFolder("Folder", "/tmp").isEmpty());
}

TEST(Prompts, SaveDialogRunsTheTypeChangeHandlerAndAddsItsExtension)
{
  // fType is the type picked in the dialog, with 0 for no pick. For "/tmp/a" with type 2 the
  // handler runs once, switches the extension to ".json", and the result becomes "/tmp/a.json".
  // The dot in "/tmp/my.dir/a" belongs to the folder, so the name still counts as having no
  // extension.
  struct TCase {
    QString fAnswer;
    int fType;
    QString fExpected;
    std::vector<int> fTypesSeen;
  };
  const std::vector<TCase> cases = {
      {"/tmp/a", 0, "/tmp/a.terivane", {}},
      {"/tmp/a", 2, "/tmp/a.json", {2}},
      {"/tmp/a", 1, "/tmp/a.terivane", {}},  // already selected: no change event
      {"/tmp/a.txt", 2, "/tmp/a.txt", {2}},  // a typed extension stays
      {"/tmp/my.dir/a", 0, "/tmp/my.dir/a.terivane", {}},
  };
  for (const TCase& c : cases) {
    // Fresh prompts for each case keep the record count at one and leave no answer over for the
    // next case.
    TScriptedPrompts scripted;
    TPromptsScope scope(&scripted);
    std::vector<int> seen;
    TFileDialogSetup setup = ProjectSaveSetup(&seen);
    scripted.QueueFile(c.fAnswer, c.fType);
    EXPECT_EQ(Prompts().SaveFile(setup), c.fExpected) << c.fAnswer.toStdString() << " type " << c.fType;
    EXPECT_EQ(seen, c.fTypesSeen);
    ASSERT_EQ(scripted.fFileRecords.size(), 1u);
    EXPECT_EQ(scripted.fFileRecords[0].fKind, TScriptedPrompts::TFileRecord::fdSave);
    // Holds for type 2 as well: the record is taken before the handler changes the extension.
    EXPECT_EQ(scripted.fFileRecords[0].fDefaultExtension, ".terivane");
  }
}

TEST(Prompts, OpenAndFolderDialogsAreRecordedAndCancelWhenUnscripted)
{
  TScriptedPrompts scripted;
  TPromptsScope scope(&scripted);
  TFileDialogSetup setup;
  setup.fTitle = "Open";
  setup.fDefaultExtension = ".terivane";
  scripted.QueueFile("/data/x");
  EXPECT_EQ(Prompts().OpenFile(setup), "/data/x");  // open dialogs add no extension
  EXPECT_TRUE(Prompts().OpenFile(setup).isEmpty());
  scripted.QueueFile("/data/repo");
  // File and folder dialogs draw from the same queue and share one record list, so the cancelled
  // open above is record 1 and this one is record 2.
  EXPECT_EQ(Prompts().SelectFolder("Choose Repository", "/data"), "/data/repo");
  ASSERT_EQ(scripted.fFileRecords.size(), 3u);
  EXPECT_EQ(scripted.fFileRecords[2].fKind, TScriptedPrompts::TFileRecord::fdFolder);
  // For a folder dialog the record's file name holds the starting folder.
  EXPECT_EQ(scripted.fFileRecords[2].fFileName, "/data");
}

TEST(Prompts, ColourAnswersComeFromTheQueueAndEveryRequestIsRecorded)
{
  TScriptedPrompts scripted;
  TPromptsScope scope(&scripted);
  TColorRequest request;
  request.fColor = RGBColor(10, 20, 30);
  request.fCustomColors = {RGBColor(1, 2, 3), RGBColor(4, 5, 6)};
  scripted.QueueColor(RGBColor(200, 0, 0));
  // A queued nullopt is a scripted cancel. It uses up one queue entry, unlike the cancel that
  // comes from an empty queue.
  scripted.QueueColor(std::nullopt);
  EXPECT_EQ(Prompts().ChooseColor(request), std::optional<TColor>(RGBColor(200, 0, 0)));
  EXPECT_EQ(Prompts().ChooseColor(request), std::nullopt);
  EXPECT_EQ(Prompts().ChooseColor(request), std::nullopt);  // an empty queue cancels
  ASSERT_EQ(scripted.fColorRecords.size(), 3u);
  EXPECT_EQ(scripted.fColorRecords[0].fColor, RGBColor(10, 20, 30));
  EXPECT_EQ(scripted.fColorRecords[0].fCustomColors, request.fCustomColors);
  EXPECT_FALSE(scripted.fColorRecords[0].fAlpha);
}

TEST(Prompts, WithoutAWindowNoColourIsChosen)
{
  EXPECT_EQ(Prompts().ChooseColor(TColorRequest()), std::nullopt);
}

TEST(Prompts, ColourDialogOffersTheCustomColoursInOrderAndStartsOnTheColour)
{
  // A palette shorter than the slots, one that fills them, one that is cut.
  for (const int count : {3, QColorDialog::customCount(), QColorDialog::customCount() + 4}) {
    SCOPED_TRACE(count);
    TColorRequest request;
    request.fColor = RGBColor(12, 34, 56);
    for (int i = 0; i < count; ++i)
      request.fCustomColors.push_back(RGBColor(i * 10, 255 - i * 10, 7));
    QColorDialog dialog;
    ConfigureColorDialog(dialog, request);
    EXPECT_FALSE(dialog.testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog.currentColor(), QColor(12, 34, 56));
    // Qt keeps the custom colours in static slots shared by all colour dialogs, so each pass has
    // to replace what the last one left. Slots beyond the palette must be white, and palette
    // entries beyond the slots are ignored.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
      EXPECT_EQ(QColorDialog::customColor(i), i < count ? QColor(i * 10, 255 - i * 10, 7) : QColor(Qt::white)) << i;
  }
}

TEST(Prompts, QtColourDialogAnswersTheAcceptedColourAndNoneOnCancel)
{
  TQtPrompts prompts;
  TColorRequest request;
  request.fColor = RGBColor(90, 80, 70);
  for (const bool accept : {true, false}) {
    // ChooseColor blocks in the dialog's own event loop, so the answer has to be scheduled
    // beforehand. The zero timer fires once that loop runs, when the dialog is already among the
    // top-level widgets.
    QTimer::singleShot(0, [accept] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QColorDialog*>(w)) {
          if (accept) {
            dialog->setCurrentColor(QColor(1, 2, 3));
            dialog->accept();
          } else {
            dialog->reject();
          }
        }
    });
    const std::optional<TColor> answer = prompts.ChooseColor(request);
    if (accept)
      EXPECT_EQ(answer, std::optional<TColor>(RGBColor(1, 2, 3)));
    else
      EXPECT_EQ(answer, std::nullopt);
  }
}

TEST(Prompts, NotificationsAreRecordedOrShownInTheMainWindowsStatusBar)
{
  TScriptedPrompts scripted;
  {
    TPromptsScope scope(&scripted);
    Prompts().Notify("Optimizer", "Territory Optimizer", "3 Territories created in 1.5 seconds");
  }
  ASSERT_EQ(scripted.fNotifications.size(), 1u);
  EXPECT_EQ(scripted.fNotifications[0].fName, "Optimizer");
  EXPECT_EQ(scripted.fNotifications[0].fTitle, "Territory Optimizer");
  EXPECT_EQ(scripted.fNotifications[0].fText, "3 Territories created in 1.5 seconds");
  EXPECT_TRUE(scripted.fRecords.empty());
  // Without installed prompts a notice is dropped quietly.
  Prompts().Notify("Optimizer", "Title", "Text");

  // The offscreen platform has no system tray: the notice goes to the status
  // bar of the main window, also when a dialog on it is the parent.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  QMainWindow window;
  window.show();
  // Declared after the window, so it is destroyed first and the window does not delete a child
  // that lives on the stack.
  QWidget dialog(&window, Qt::Dialog);
  TQtPrompts prompts([&dialog]() -> QWidget* { return &dialog; });
  prompts.Notify("Optimizer", "Territory Optimizer", "3 Territories created in 1.5 seconds");
  // The message joins title and text with a colon; the notification's name is not shown.
  EXPECT_EQ(window.statusBar()->currentMessage(), "Territory Optimizer: 3 Territories created in 1.5 seconds");
}
