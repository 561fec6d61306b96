/*
 * Drives the Prompts() interface with and without a TScriptedPrompts installed by a TPromptsScope.
 * Answers are queued before a call, which uses them up and leaves a record to check afterwards.
 * With no scope in place, the dialogs tried here report a cancel. Save dialogs also run the
 * type-change handler, which can change the extension added to the name.
 */
#include <gtest/gtest.h>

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

TFileDialogSetup ProjectSaveSetup(std::vector<int>* typesSeen)
{
  TFileDialogSetup setup;
  setup.fTitle = "Save As";
  setup.fTypes = {{"Terivane Files", "*.terivane"}, {"JSON Files", "*.json"}};
  setup.fDefaultExtension = ".terivane";
  // Type indexes count from 1, so 2 is the JSON entry. The handler keeps the typesSeen pointer, so
  // the vector must outlive the setup.
  setup.fOnTypeChange = [typesSeen](TFileDialogSetup& s) {
    typesSeen->push_back(s.fTypeIndex);
    s.fDefaultExtension = s.fTypeIndex == 2 ? ".json" : ".terivane";
  };
  return setup;
}

}  // namespace

TEST(Prompts, TaskDialogAnswersComeFromTheQueueThenTheDefault)
{
  TScriptedPrompts scripted;
  // Declared after scripted so that it is destroyed first, while the object it was given still
  // exists.
  TPromptsScope scope(&scripted);
  scripted.QueueTaskAnswer(kTaskWithout);
  EXPECT_EQ(Prompts().TaskDialog(SaveQuestion()), kTaskWithout);
  // The queue is empty by now, so this answer is the default, the Save button.
  EXPECT_EQ(Prompts().TaskDialog(SaveQuestion()), kTaskFirst);
  ASSERT_EQ(scripted.fRecords.size(), 2u);
  EXPECT_EQ(scripted.fRecords[0].fTitle, "Confirm");
  EXPECT_EQ(scripted.fRecords[0].fKind, TPromptKind::pkConfirmation);
}

TEST(Prompts, WithoutAWindowEveryDialogIsCancelled)
{
  TTaskDialogSetup question = SaveQuestion();
  EXPECT_EQ(Prompts().TaskDialog(question), kTaskCancel);
  // The cancel answer is taken from the setup, not fixed at kTaskCancel.
  question.fCancel = 7;
  EXPECT_EQ(Prompts().TaskDialog(question), 7);
  TFileDialogSetup setup;
  EXPECT_TRUE(Prompts().OpenFile(setup).isEmpty());
  EXPECT_TRUE(Prompts().SaveFile(setup).isEmpty());
  EXPECT_TRUE(Prompts().SelectFolder("Folder", "/tmp").isEmpty());
}

TEST(Prompts, SaveDialogRunsTheTypeChangeHandlerAndAddsItsExtension)
{
  struct TCase {
    QString fAnswer;
    int fType;
    QString fExpected;
    std::vector<int> fTypesSeen;
  };
  // A type of 0 leaves the selection alone. In the last case the dot belongs to the folder, so
  // .terivane is still added.
  const std::vector<TCase> cases = {
      {"/tmp/a", 0, "/tmp/a.terivane", {}},
      {"/tmp/a", 2, "/tmp/a.json", {2}},
      {"/tmp/a", 1, "/tmp/a.terivane", {}},  // already selected: no change event
      {"/tmp/a.txt", 2, "/tmp/a.txt", {2}},  // a typed extension stays
      {"/tmp/my.dir/a", 0, "/tmp/my.dir/a.terivane", {}},
  };
  for (const TCase& c : cases) {
    TScriptedPrompts scripted;
    TPromptsScope scope(&scripted);
    std::vector<int> seen;
    TFileDialogSetup setup = ProjectSaveSetup(&seen);
    scripted.QueueFile(c.fAnswer, c.fType);
    EXPECT_EQ(Prompts().SaveFile(setup), c.fExpected) << c.fAnswer.toStdString() << " type " << c.fType;
    EXPECT_EQ(seen, c.fTypesSeen);
    ASSERT_EQ(scripted.fFileRecords.size(), 1u);
    EXPECT_EQ(scripted.fFileRecords[0].fKind, TScriptedPrompts::TFileRecord::fdSave);
    // The record keeps the extension from before the handler ran: type 2 cases show .terivane
    // here, not .json.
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
  EXPECT_EQ(Prompts().SelectFolder("Choose Repository", "/data"), "/data/repo");
  // The cancelled second open is recorded too, which puts the folder dialog at index 2.
  ASSERT_EQ(scripted.fFileRecords.size(), 3u);
  EXPECT_EQ(scripted.fFileRecords[2].fKind, TScriptedPrompts::TFileRecord::fdFolder);
  EXPECT_EQ(scripted.fFileRecords[2].fFileName, "/data");
}
