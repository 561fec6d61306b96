/*
 * Runs the merge command of the main window over temporary folders. Prompt answers are queued and
 * a timer is armed before the command executes, since the command blocks in its modal window until
 * that timer cancels it. What the window listed comes back through a struct on the test's stack,
 * and the prompt records show which questions were asked on the way.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "dialogs/MergeForm.h"
#include "project/Merge.h"

namespace {

// Creates an empty file together with its folders, so that names such as "sub/deep/c.terivane"
// work. A failed open ends only this helper, not the calling test.
void Touch(const QString& fileName)
{
  QDir().mkpath(QFileInfo(fileName).path());
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

struct TSeenWindow {
  bool fShown = false;
  QStringList fFiles;
};

// Answers the merge window that the command opens modally: notes its files,
// then closes it.
void InspectMergeWindow(TSeenWindow& seen)
{
  // A zero timer fires at the next turn of an event loop, here the loop of the modal window, so it
  // has to be armed before the command. It holds seen by reference, which must outlive the shot.
  QTimer::singleShot(0, [&seen] {
    auto* form = qobject_cast<TMergeForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    seen.fShown = true;
    seen.fFiles = form->Merge()->MergeFiles();
    form->Cancel();
  });
}

}  // namespace

class MergeFilesTest : public TMainFormTest {};

TEST_F(MergeFilesTest, CandidateFilesOfTheBaseFilesTree)
{
  struct TCase {
    QStringList fFiles;  // the base file first
    int fQuestions;
    bool fYes;
    int fListed;
  } cases[] = {
      {{"base.terivane", "sub/other.json"}, 0, true, 0},
      {{"base.terivane", "a.TERIVANE", "sub/b.json", "sub/deep/c.terivane"}, 1, true, 3},
      {{"base.terivane", "a.terivane", "b.json", "notes.txt", "sub/c.JSON"}, 1, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fFiles.join(' ').toStdString());
    QTemporaryDir dir;
    for (const QString& name : c.fFiles)
      Touch(dir.filePath(name));
    fPrompts.fRecords.clear();
    fPrompts.fFileRecords.clear();
    fPrompts.QueueFile(dir.filePath("base.terivane"));
    // The first case asks nothing and leaves this answer unused; clearing fAnswers below keeps it
    // out of the next case.
    fPrompts.QueueAnswer(c.fYes);
    TSeenWindow seen;
    InspectMergeWindow(seen);
    fForm->actMergeFilesExecute();
    ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
    EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Select Base File for Merging Multiple Terivane Files");
    EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.terivane; *.json");
    EXPECT_EQ(int(fPrompts.fRecords.size()), c.fQuestions);
    if (c.fQuestions > 0) {
      EXPECT_EQ(fPrompts.fRecords[0].fText, "Add other Terivane files in this folder and subfolders?");
    }
    fPrompts.fAnswers.clear();
    EXPECT_TRUE(seen.fShown);
    EXPECT_EQ(seen.fFiles.size(), c.fListed);
    EXPECT_FALSE(seen.fFiles.contains(dir.filePath("base.terivane")));
  }
  // The terivane files come first, then the JSON files.
  QTemporaryDir dir;
  for (const char* name : {"base.terivane", "z.json", "sub/a.terivane", "b.terivane"})
    Touch(dir.filePath(name));
  fPrompts.QueueFile(dir.filePath("base.terivane"));
  TSeenWindow seen;
  InspectMergeWindow(seen);
  fForm->actMergeFilesExecute();
  EXPECT_EQ(seen.fFiles, (QStringList{dir.filePath("b.terivane"), dir.filePath("sub/a.terivane"),
                                      dir.filePath("z.json")}));
}

TEST_F(MergeFilesTest, CancelledBaseDialogOpensNothing)
{
  TSeenWindow seen;
  InspectMergeWindow(seen);
  fForm->actMergeFilesExecute();
  // Without a modal loop the timer may still be pending. Delivering it here, while seen is alive,
  // makes the check below meaningful.
  QApplication::processEvents();
  EXPECT_FALSE(seen.fShown);
  EXPECT_TRUE(fPrompts.fRecords.empty());
  QAction* action = fForm->Commands()->Action(QStringLiteral("actMergeFiles"));
  ASSERT_NE(action, nullptr);
  fForm->Commands()->UpdateAll();
  EXPECT_TRUE(action->isEnabled());
  EXPECT_EQ(action->text(), "Merge Files");
}

TEST_F(MergeFilesTest, MenuEntryFollowsTheRepositorySubMenu)
{
  QStringList entries;
  for (const QToolButton* button : fForm->Ribbon()->ApplicationMenu()->PopupWidget()->findChildren<QToolButton*>())
    entries << button->text();
  const qsizetype repository = entries.indexOf(QStringLiteral("Git Repository"));
  // A missing entry gives -1, and the lookup below would then compare entry 0.
  ASSERT_GE(repository, 0) << entries.join(", ").toStdString();
  ASSERT_LT(repository + 1, entries.size());
  EXPECT_EQ(entries[repository + 1], "Merge Files");
}
