/*
 * Tests the wizard frame on its own and then the merge window built on it, from the file list
 * through the merge to the saved result. The fixture writes a base project and derives the files
 * to merge from it by small edits, so each test decides whether the edits collide. Questions for
 * file names are answered from a queue that must be filled before the step that asks, and opened
 * files are recorded instead of launched. The merge runs inside Next, so its outcome can be
 * checked as soon as that call returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "widgets/WizardForm.h"
#include "dialogs/MergeForm.h"
#include "project/Merge.h"
#include "project/Project.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/model/AlignmentFixture.h"
#include "tests/project/MergeFixture.h"

namespace {

// One edit for DeriveProject as a JSON array, for example "zip", "27000", "South" to put that zip
// code into South.
QJsonArray Op(std::initializer_list<QJsonValue> values) { return QJsonArray(values); }

// The texts as the user sees them, in row order; the stored paths are checked through
// Merge()->MergeFiles() instead.
QStringList Items(const QListWidget& list)
{
  QStringList items;
  for (int i = 0; i < list.count(); ++i)
    items << list.item(i)->text();
  return items;
}

// A base project on the grid geography saved as base.terivane, files
// derived from it, and a merge window on scripted prompts.
class TMergeFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    fGeography = WriteMergeBase(fDir.filePath("geo"), Base());
    // The opener captures the fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }
  void TearDown() override { SetUrlOpener({}); }

  QString Base() const { return fDir.filePath("base.terivane"); }
  QString Path(const QString& name) const { return fDir.filePath(name); }

  QString Derive(const QString& name, const QJsonArray& ops)
  {
    const QString path = Path(name);
    // Creates the target's folder first, so a name may contain a subfolder.
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(DeriveProject(Base(), path, ops));
    return path;
  }

  void Open(const QStringList& files)
  {
    // The form is given the list by address and the folder in which SetUp wrote the geography.
    fForm.Prepare(Base(), &files, fPreferences, fDir.filePath("geo"));
    fForm.show();
  }

  QTemporaryDir fDir;
  TBaseGeography fGeography;
  TPreferences fPreferences{fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")};
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  QStringList fOpened;
  TMergeForm fForm;
};

}  // namespace

// A bare wizard with three pages: first the default rules of the buttons, then the predicates and
// hooks that override them.
TEST(WizardForm, ButtonsPredicatesHooksAndVeto)
{
  TWizardForm wizard;
  TWizardPage* first = wizard.AddPage("One", "First page");
  wizard.AddPage("Two", "Second page");
  TWizardPage* third = wizard.AddPage("Three", "Third page");
  std::vector<int> entered;
  // Set before the window shows, yet the log below holds just 1 and 2: neither showing the first
  // page nor going back from it counts as entering a page.
  wizard.fOnPageEntered = [&](int index) { entered.push_back(index); };
  wizard.show();
  EXPECT_EQ(wizard.CurrentPage(), first);
  EXPECT_EQ(wizard.lbTitle()->text(), "One");
  EXPECT_EQ(wizard.lbDescription()->text(), "First page");
  struct TState {
    bool fBack, fNext, fFinish, fCancel;
  };
  // Reads the buttons anew on each call, so it reflects the state after the latest step.
  const auto state = [&] {
    return TState{wizard.btnBack()->isEnabled(), wizard.btnNext()->isEnabled(), wizard.btnFinish()->isEnabled(),
                  wizard.btnCancel()->isEnabled()};
  };
  EXPECT_FALSE(state().fBack);
  EXPECT_TRUE(state().fNext);
  EXPECT_FALSE(state().fFinish);
  wizard.Back();
  EXPECT_EQ(wizard.CurrentIndex(), 0);
  wizard.Next();
  wizard.Next();
  EXPECT_EQ(wizard.CurrentPage(), third);
  EXPECT_EQ(entered, (std::vector<int>{1, 2}));
  EXPECT_TRUE(state().fBack && !state().fNext && state().fFinish && state().fCancel);
  // On the last page Next stays where it is, as Back did on the first.
  wizard.Next();
  EXPECT_EQ(wizard.CurrentIndex(), 2);
  // Renaming the current page has to reach the title label at once, without a page change.
  third->SetTitle("Third, renamed");
  EXPECT_EQ(wizard.lbTitle()->text(), "Third, renamed");

  // Predicates get the frame's rule and may replace it.
  bool locked = true;
  // Ignores the frame's rule, which would keep Finish disabled on the first page.
  wizard.fCanFinish = [](bool) { return true; };
  // Combines the frame's rule with its own condition. The flag is captured by reference, so
  // clearing it later unlocks this predicate and the close query together.
  wizard.fCanCancel = [&](bool byDefault) { return byDefault && !locked; };
  wizard.fOnCloseQuery = [&] { return !locked; };
  // The page change comes after the predicates are set, and the button states are read after it.
  wizard.SetCurrentPage(0);
  EXPECT_TRUE(state().fFinish);
  EXPECT_FALSE(state().fCancel);
  // Four ways out follow: Cancel, the close box, Escape and done(). The window must withstand each
  // of them while locked.
  wizard.Cancel();
  wizard.close();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&wizard, &escape);
  wizard.done(QDialog::Rejected);
  EXPECT_TRUE(wizard.isVisible());
  wizard.SetInfoCaption("Files: 3");
  EXPECT_EQ(wizard.InfoCaption(), "Files: 3");
  locked = false;
  int finished = 0;
  // With this hook in place Finish just calls it; closing the window is left to the hook's owner.
  wizard.fOnFinish = [&] { ++finished; };
  wizard.Finish();
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(wizard.isVisible());
  wizard.close();
  EXPECT_FALSE(wizard.isVisible());
}

TEST_F(TMergeFormTest, FileListRules)
{
  // None of these files is created: the list works on the paths alone, and reading starts with the
  // merge.
  const QString a = Path("a.terivane"), b = Path("sub/b.json"), c = Path("c.terivane");
  QDir().mkpath(Path("sub"));
  // Four paths go in and two remain. The base project cannot be merged with itself, and A.TERIVANE
  // is the same file as a.terivane when case is ignored.
  Open({Base(), a, b, Path("A.TERIVANE")});
  EXPECT_EQ(fForm.size(), QSize(701, 438));
  EXPECT_EQ(fForm.lbTitle()->text(), "Files To Merge");
  EXPECT_EQ(fForm.lbDescription()->text(),
            "Add, delete and reorder the files to merge (higher priority are at the top)");
  EXPECT_TRUE(fForm.cbxShowFullPath()->isChecked());
  // The full path is shown relative to the folder of the base project, hence "sub/b.json" and not
  // an absolute path.
  EXPECT_EQ(Items(*fForm.lbMergeFiles()), (QStringList{"a.terivane", "sub/b.json"}));
  EXPECT_EQ(fForm.InfoCaption(), "Files to Merge: 2");
  EXPECT_TRUE(fForm.btnNext()->isEnabled());
  EXPECT_FALSE(fForm.btnFinish()->isEnabled());
  EXPECT_EQ(fForm.lbMergeFiles()->currentRow(), 0);
  EXPECT_FALSE(fForm.actMoveUp()->isEnabled());
  EXPECT_TRUE(fForm.actMoveDown()->isEnabled());

  fForm.cbxShowFullPath()->click();
  EXPECT_FALSE(fForm.ShowFullPath());
  // Without paths just the file name remains, although the stored entry still points into the
  // subfolder.
  EXPECT_EQ(Items(*fForm.lbMergeFiles()), (QStringList{"a.terivane", "b.json"}));
  fForm.cbxShowFullPath()->click();

  fPrompts.QueueFile(c);
  fForm.actAddFileExecute();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Select Files for Merging");
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.terivane; *.json");
  // The base file is refused here too, so the rule holds for files added later as well as for the
  // initial list.
  fPrompts.QueueFile(Base());
  fForm.actAddFileExecute();
  EXPECT_EQ(Items(*fForm.lbMergeFiles()), (QStringList{"a.terivane", "sub/b.json", "c.terivane"}));
  EXPECT_EQ(fForm.InfoCaption(), "Files to Merge: 3");

  // Row 0 is current, so a and b change places. The selection moves along with the file, which
  // lets the next call bring it back.
  fForm.actMoveDownExecute();
  EXPECT_EQ(fForm.Merge()->MergeFiles(), (QStringList{b, a, c}));
  EXPECT_EQ(fForm.lbMergeFiles()->currentRow(), 1);
  fForm.actMoveUpExecute();
  EXPECT_EQ(fForm.Merge()->MergeFiles(), (QStringList{a, b, c}));
  EXPECT_EQ(fForm.lbMergeFiles()->currentRow(), 0);

  // From the last row the file can go no further down. Deleting it moves the selection to the new
  // last row, so the second delete takes b.
  fForm.lbMergeFiles()->setCurrentRow(2);
  EXPECT_FALSE(fForm.actMoveDown()->isEnabled());
  fForm.actDeleteFileExecute();
  EXPECT_EQ(fForm.lbMergeFiles()->currentRow(), 1);
  EXPECT_EQ(fForm.Merge()->MergeFiles(), (QStringList{a, b}));
  fForm.actDeleteFileExecute();
  EXPECT_EQ(Items(*fForm.lbMergeFiles()), QStringList{"a.terivane"});
  EXPECT_EQ(fForm.lbMergeFiles()->currentRow(), 0);
  EXPECT_EQ(fForm.InfoCaption(), "Files to Merge: 1");
  // A single file leaves nothing to merge, so Next is disabled and calling it directly does not
  // leave the page either.
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpFiles());
}

TEST_F(TMergeFormTest, ConflictsThenReportThenJsonInCapitals)
{
  // Both files move the same zip code to different territories, which makes exactly one conflict.
  Open({Derive("f1.terivane", QJsonArray{Op({"zip", "27000", "South"})}),
        Derive("f2.terivane", QJsonArray{Op({"zip", "27000", "West"})})});
  // While the merge runs the window cannot be closed and no button works.
  struct {
    // The starting values are the opposite of what is expected, so a callback that did not run
    // cannot pass the checks.
    bool fSeen = false, fBusy = false, fFinish = true, fCancel = true, fBack = true, fVisible = false;
  } during;
  // Queued before Next, this runs when the merge lets events through, and so sees the window in
  // the middle of its work.
  QTimer::singleShot(0, &fForm, [&] {
    during.fSeen = true;
    during.fBusy = fForm.Busy();
    during.fFinish = fForm.btnFinish()->isEnabled();
    during.fCancel = fForm.btnCancel()->isEnabled();
    during.fBack = fForm.btnBack()->isEnabled();
    // Both attempts to leave have to be ignored while the form is busy.
    fForm.close();
    fForm.Cancel();
    during.fVisible = fForm.isVisible();
  });
  fForm.Next();
  ASSERT_TRUE(during.fSeen);
  EXPECT_TRUE(during.fBusy);
  EXPECT_FALSE(during.fFinish || during.fCancel || during.fBack);
  EXPECT_TRUE(during.fVisible);

  EXPECT_EQ(fForm.CurrentPage(), fForm.wpProgress());
  EXPECT_EQ(fForm.lbTitle()->text(), "Merging Files");
  EXPECT_FALSE(fForm.Busy());
  EXPECT_EQ(fForm.lbConflictCount()->text(), "1");
  EXPECT_FALSE(fForm.lbConflicts()->isHidden());
  EXPECT_FALSE(fForm.btnSaveConflictReport()->isHidden());
  EXPECT_TRUE(fForm.lbError()->isHidden());
  EXPECT_EQ(fForm.lbCurrentTask()->text(), "Merge Complete");
  EXPECT_EQ(fForm.ProgressBar()->value(), 100);
  // The merge is done and cannot be stepped back from; from here on there is just finishing or
  // cancelling.
  EXPECT_FALSE(fForm.btnBack()->isEnabled());
  EXPECT_TRUE(fForm.btnFinish()->isEnabled());
  EXPECT_TRUE(fForm.btnCancel()->isEnabled());

  const QString report = Path("Conflicts.xlsx");
  fPrompts.QueueFile(report);
  fForm.btnSaveConflictReportClick();
  EXPECT_EQ(fPrompts.fFileRecords.back().fTitle, "Save Merge Conflict Report");
  EXPECT_EQ(fPrompts.fFileRecords.back().fFileName, "Conflicts.xlsx");
  EXPECT_TRUE(QFileInfo::exists(report));
  // The saved report is also opened for the user, which the replaced opener recorded.
  EXPECT_EQ(fOpened, QStringList{report});

  // The extension is in capitals and must still select the JSON format.
  fPrompts.QueueFile(Path("merged.JSON"), 2);
  fForm.Finish();
  EXPECT_EQ(fPrompts.fFileRecords.back().fTitle, "Save Terivane Data to Disk");
  EXPECT_EQ(fPrompts.fFileRecords.back().fDefaultExtension, ".terivane");
  EXPECT_FALSE(fForm.isVisible());
  QFile merged(Path("merged.JSON"));
  ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
  // Finding the quoted key as plain text shows that JSON was written.
  EXPECT_TRUE(merged.readAll().contains("\"Copyright Notice\""));
}

TEST_F(TMergeFormTest, NoConflictGoesStraightToSavingAndCancelClosesWithoutSaving)
{
  // The first file equals the base and just the second changes the zip code, so there is nothing
  // to disagree about.
  Open({Derive("f1.terivane", {}), Derive("f2.terivane", QJsonArray{Op({"zip", "27000", "West"})})});
  // Without conflicts the form asks for the target file right away. No answer is queued, which
  // counts as cancelling, and the window closes.
  fForm.Next();
  EXPECT_FALSE(fForm.isVisible());
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Save Terivane Data to Disk");
  ASSERT_EQ(fPrompts.fFileRecords[0].fTypes.size(), 2u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[1].fMask, "*.json");
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, QString());
  EXPECT_EQ(fForm.lbConflictCount()->text(), "0");
  EXPECT_TRUE(fForm.btnSaveConflictReport()->isHidden());
  // Cancelling is not an error, so no message appears.
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(TMergeFormTest, OtherExtensionAndFailedWriteKeepTheResult)
{
  Open({Derive("f1.terivane", {}), Derive("f2.terivane", {})});
  // The first answer cannot be written; the window comes back for another try.
  fPrompts.QueueFile(Path("missing/x.terivane"));
  // The folder "missing" does not exist, so the write fails after a successful merge.
  fForm.Next();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Error Saving File");
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(fForm.isVisible());
  // The merged project has to survive the failure, since the Finish below saves it without merging
  // again.
  ASSERT_NE(fForm.Merge()->MergedProject(), nullptr);
  // Another extension is saved as a project file under that name.
  fPrompts.QueueFile(Path("merged.txt"));
  fForm.Finish();
  EXPECT_FALSE(fForm.isVisible());
  // The project extension is appended rather than swapped: the file is called merged.txt.terivane.
  EXPECT_FALSE(QFileInfo::exists(Path("merged.txt")));
  TBaseGeographyList catalogue(false, fDir.filePath("geo"));
  // Opening the file again shows that it is a complete project, not just a file with the right
  // name.
  auto reopened = TProject::OpenFile(Path("merged.txt.terivane"), catalogue);
  EXPECT_EQ(reopened->Alignment().Territory().Count(), 3);
}

TEST_F(TMergeFormTest, GeographyMismatchAndUnreadableFile)
{
  // The first case derives a file with another geography version. The second replaces the file by
  // one that has the heading entries but no project data.
  struct TCase {
    QJsonArray fOps;
    bool fBadBody;
    QString fError;
  } cases[] = {
      {{Op({"version", 12})}, false, "All Files Must Have the Same Base Geography"},
      {{}, true, "Cannot Load File " + Path("bad.json")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fError.toStdString());
    QString second = Derive("f2.terivane", c.fOps);
    if (c.fBadBody) {
      second = Path("bad.json");
      WriteFile(second, R"({"Copyright Notice":"Velnar Terivane","Shape ID":"GRIDZIP","Version of Geography":11})");
    }
    // A form for each case, because the previous one has already run its merge and was closed.
    TMergeForm form;
    const QStringList files{Derive("f1.terivane", {}), second};
    form.Prepare(Base(), &files, fPreferences, fDir.filePath("geo"));
    form.show();
    form.Next();
    EXPECT_FALSE(form.lbError()->isHidden());
    // Compares just the beginning, so the message may go on with details.
    EXPECT_TRUE(form.lbError()->text().startsWith(c.fError)) << form.lbError()->text().toStdString();
    EXPECT_FALSE(form.Busy());
    EXPECT_FALSE(form.btnBack()->isEnabled());
    EXPECT_TRUE(form.btnFinish()->isEnabled());
    EXPECT_TRUE(form.btnCancel()->isEnabled());
    EXPECT_TRUE(form.lbConflicts()->isHidden());
    EXPECT_EQ(form.Merge()->MergedProject(), nullptr);
    // After a failed merge there is nothing to save: Finish closes the window without asking for a
    // file name.
    form.Finish();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(fPrompts.fFileRecords.empty());
  }
}
