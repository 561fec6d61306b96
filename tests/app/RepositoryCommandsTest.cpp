/*
 * Runs the main form's repository commands on folders inside a temporary directory: saving a
 * project as a repository, opening one, reloading one that changed and leaving one. Answers to
 * prompts and file dialogs are queued before the command that asks for them, and the recorded
 * texts and dialog kinds are checked afterwards. Damaged or changed folders are made by a separate
 * Python process that edits the JSON. Tests that need a watched folder save it first and then load
 * it, since a save alone leaves the repository idle.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/MRU.h"
#include "project/Project.h"
#include "project/Repository.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"

namespace {

class RepositoryCommandsTest : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    // Keep the trailing slash: the Python scripts put file names straight after this path, and
    // RootFolder(), DocumentName() and the recent list are compared with this exact string.
    fFolder = fDir.path() + "/repo/";
    QDir().mkpath(fFolder);
  }

  // Two territories of a few counties, made through the command center.
  void MakeWork()
  {
    TSalesForceAlignment& a = *fForm->Alignment();
    // North is added first and South second, so they are entries 0 and 1 of the saved
    // configuration, the indexes that TerritoryNameInFolder is called with. North gets two
    // counties and South one; a later test looks up 17031 to see that it came back to North.
    for (const auto& [id, zips] : {std::pair<const char*, std::vector<const char*>>{"North", {"17031", "17043"}},
                                   {"South", {"48201"}}}) {
      a.Territory().Add(std::make_unique<TTerritory>(id, 0, 0), false);
      TTerritoryZips set;
      for (const char* z : zips)
        set.Add(a.Zipcode().Find(z, false));
      fForm->CommandCenter().AssignZips(a.Territory().Territory(QString::fromLatin1(id)), set);
    }
  }

  // The current work saved as a new repository in the folder.
  void SaveToNewRepository(const QString& folder)
  {
    fPrompts.QueueFile(folder);
    ASSERT_TRUE(fForm->actSaveAsRepositoryExecute());
  }

  // Compares whole texts and looks through the records kept so far, so it tells that a prompt
  // appeared but not when or how often.
  bool Asked(const QString& text) const
  {
    for (const auto& r : fPrompts.fRecords)
      if (r.fText == text)
        return true;
    return false;
  }

  // The name the folder's territory configuration holds for a territory.
  QString TerritoryNameInFolder(int index) const
  {
    // Config.json holds the name of the territory file, so the script reads that first. The
    // utf-8-sig codec takes a file with or without a byte order mark. The index counts from 0 in
    // file order.
    const TPeerResult r = RunPeerPython(R"PY(
import json, sys
c = json.load(open(sys.argv[1] + 'Config.json', encoding='utf-8-sig'))
t = json.load(open(sys.argv[1] + c['First-Level Config File'], encoding='utf-8-sig'))
print(t['Territories'][int(sys.argv[2])]['Name'])
)PY",
                                        {fFolder, QString::number(index)});
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return r.fStdout.trimmed();
  }

  QTemporaryDir fDir;
  QString fFolder;
};

TEST_F(RepositoryCommandsTest, SaveToNewRepositoryKeepsTheProjectsFile)
{
  MakeWork();
  const QString file = fDir.filePath("work.terivane");
  fForm->Project()->Save(file);
  // A project with a file name and unsaved changes is what brings up the question checked below,
  // so the flag is set after the save to the file.
  fForm->SetProjectDirty(true);
  fPrompts.QueueAnswer(false);  // not saved to the file first
  SaveToNewRepository(fFolder);
  ASSERT_TRUE(fForm->Repository());
  EXPECT_EQ(fForm->Repository()->RootFolder(), fFolder);
  EXPECT_TRUE(QFileInfo(fFolder + "Config.json").isFile());
  EXPECT_TRUE(QFileInfo(fFolder + "Binary.terivane").isFile());
  EXPECT_EQ(fForm->Project()->FileName(), file);
  EXPECT_EQ(fForm->DocumentName(), fFolder);
  // The folder holds every change.
  EXPECT_FALSE(fForm->ProjectDirty());
  EXPECT_TRUE(Asked("You have unsaved changes. Save to work.terivane before saving to repository?"));
  // An object made to save does not watch until the folder is opened.
  EXPECT_EQ(fForm->Repository()->WatchState(), TRepository::wsIdle);
  EXPECT_FALSE(fForm->Commands()->Update("actSaveRepository"));
  fForm->SetProjectDirty(true);
  EXPECT_TRUE(fForm->Commands()->Update("actSaveRepository"));
}

TEST_F(RepositoryCommandsTest, ProjectFromARepositoryIsSavedToAFileOnlyThroughTheDialog)
{
  MakeWork();
  SaveToNewRepository(fFolder);
  fForm->LoadRepository(fFolder);
  ASSERT_TRUE(fForm->Repository());
  EXPECT_EQ(fForm->Repository()->WatchState(), TRepository::wsWatching);
  EXPECT_EQ(fForm->Alignment()->Territory().Count(), 2);
  EXPECT_EQ(fForm->Alignment()->Zipcode().Find("17031", false)->Territory()->ID(), "North");
  EXPECT_TRUE(fForm->Project()->FileName().isEmpty());
  EXPECT_EQ(fForm->DocumentName(), fFolder);
  EXPECT_EQ(fForm->MRU().RecentFile(0), fFolder);
  // Saving to the repository has already recorded a file dialog, so the test counts from here.
  // With no file queued, the next dialog ends as cancelled and the command returns false.
  const std::size_t dialogs = fPrompts.fFileRecords.size();
  EXPECT_FALSE(fForm->actSaveExecute());  // the dialog is cancelled
  ASSERT_EQ(fPrompts.fFileRecords.size(), dialogs + 1);
  EXPECT_EQ(fPrompts.fFileRecords.back().fKind, TScriptedPrompts::TFileRecord::fdSave);
}

TEST_F(RepositoryCommandsTest, FailedOpenKeepsProjectAndRepository)
{
  MakeWork();
  SaveToNewRepository(fFolder);
  fForm->LoadRepository(fFolder);
  TRepository* repository = fForm->Repository();
  TProject* project = fForm->Project();
  ASSERT_TRUE(repository);

  const QString bad = fDir.path() + "/bad/";
  QDir().mkpath(bad);
  // Pointing the open repository at another folder for one save writes a second repository there.
  // Only its Personnel-Config.json is then replaced, by two people with the same ID, so the load
  // meets that duplicate. The root is set back first, so the failed load starts from the original
  // folder.
  fForm->Repository()->SetRootFolder(bad);
  ASSERT_TRUE(fForm->actSaveRepositoryExecute());
  fForm->Repository()->SetRootFolder(fFolder);
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
p = sys.argv[1] + 'Personnel-Config.json'
json.dump({'People': [{'ID': 'Ann'}, {'ID': 'Ann'}]}, open(p, 'w'))
)PY",
                                      {bad});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();

  const QString named = fForm->DocumentName();  // the folder saved to last
  fForm->LoadRepository(bad);
  EXPECT_TRUE(Asked("Error loading repository"));
  EXPECT_EQ(fForm->Repository(), repository);
  EXPECT_EQ(fForm->Project(), project);
  // The command center has its own way to the alignment, which must still lead into the kept
  // project and not into the one that failed to load.
  EXPECT_EQ(fForm->CommandCenter().Alignment(), &project->Alignment());
  EXPECT_EQ(fForm->DocumentName(), named);
  EXPECT_EQ(fForm->MRU().RecentFile(0), fFolder);
  EXPECT_EQ(fForm->Alignment()->Territory().Count(), 2);
}

TEST_F(RepositoryCommandsTest, ProblemsOfAnOpenAreShownOnce)
{
  MakeWork();
  SaveToNewRepository(fFolder);
  // Adds 25 made-up entries, Nowhere 0 to Nowhere 24, each with an empty list. The load is
  // expected to succeed in spite of them and to report them together.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
c = json.load(open(sys.argv[1] + 'Config.json', encoding='utf-8-sig'))
p = sys.argv[1] + c['Geographic Assignment File']
g = json.load(open(p, encoding='utf-8-sig'))
for k in range(25):
    g['Nowhere %d' % k] = []
json.dump(g, open(p, 'w'))
)PY",
                                      {fFolder});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const std::size_t before = fPrompts.fRecords.size();
  fForm->LoadRepository(fFolder);
  ASSERT_TRUE(fForm->Repository());
  ASSERT_EQ(fPrompts.fRecords.size(), before + 1);
  const QString text = fPrompts.fRecords.back().fText;
  EXPECT_EQ(fPrompts.fRecords.back().fKind, TPromptKind::pkInformation);
  EXPECT_TRUE(text.startsWith("25 problems")) << text.toStdString();
  // The total is 25 but the list stops after twenty: Nowhere 19 is the twentieth, as numbering
  // starts at 0, and Nowhere 20 must be absent.
  EXPECT_TRUE(text.contains("Nowhere 19\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("Nowhere 20")) << text.toStdString();
}

TEST_F(RepositoryCommandsTest, FoldersThatAreNoRepositories)
{
  fForm->LoadRepository(fFolder);
  EXPECT_TRUE(Asked("This is not a valid Terivane repository"));
  MakeWork();
  SaveToNewRepository(fFolder);
  // Changes only the geography version, so the country, description and date in the expected
  // message can be taken from the open project, and 999 shows up as (v999).
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
p = sys.argv[1] + 'Config.json'
c = json.load(open(p, encoding='utf-8-sig'))
c['Geography Version'] = 999
json.dump(c, open(p, 'w'))
)PY",
                                      {fFolder});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  TProject* project = fForm->Project();
  fForm->LoadRepository(fFolder);
  const TAlignmentZipcodes& z = project->Alignment().Zipcode();
  EXPECT_TRUE(Asked("This repository requires the following geography to load: " + z.Country() + ", " +
                    z.Description() + ", " + z.DateAsText() + " (v999)"));
  EXPECT_EQ(fForm->Project(), project);
}

TEST_F(RepositoryCommandsTest, RecentFolderOpensAndFileOpenLeavesTheRepository)
{
  MakeWork();
  const QString file = fDir.filePath("work.terivane");
  fForm->Project()->Save(file);
  SaveToNewRepository(fFolder);
  // Puts the folder at entry 0, the one the click below opens. Clearing the dirty flag keeps a
  // question about unsaved changes from coming first.
  fForm->MRU().AddRecent(fFolder);
  fForm->SetProjectDirty(false);
  ASSERT_EQ(fForm->MRU().RecentFile(0), fFolder);
  fForm->dxBarApplicationMenuExtraPaneItemClick(0);
  ASSERT_TRUE(fForm->Repository());
  EXPECT_EQ(fForm->Repository()->WatchState(), TRepository::wsWatching);

  // A cancelled dialog changes nothing; a file opened ends the repository.
  fForm->SetProjectDirty(false);
  fForm->actOpenExecute();
  EXPECT_TRUE(fForm->Repository());
  fPrompts.QueueFile(file);
  fForm->actOpenExecute();
  EXPECT_FALSE(fForm->Repository());
  EXPECT_EQ(fForm->Project()->FileName(), file);
}

// Whatever takes the project's place ends the repository, so Ctrl+Alt+S cannot
// write an unrelated project into the old folder.
TEST_F(RepositoryCommandsTest, RecentFileAndNewProjectLeaveTheRepository)
{
  MakeWork();
  const QString file = fDir.filePath("work.terivane");
  fForm->Project()->Save(file);
  SaveToNewRepository(fFolder);
  for (const bool recentFile : {true, false}) {
    SCOPED_TRACE(recentFile ? "recent file" : "new project");
    fForm->SetProjectDirty(false);
    // Needed in both rounds: the first ends with the file at entry 0, so the folder must be moved
    // to the front again before the click.
    fForm->MRU().AddRecent(fFolder);
    fForm->dxBarApplicationMenuExtraPaneItemClick(0);
    ASSERT_TRUE(fForm->Repository());
    fForm->SetProjectDirty(false);
    if (recentFile) {
      fForm->MRU().AddRecent(file);
      ASSERT_EQ(fForm->MRU().RecentFile(0), file);
      fForm->dxBarApplicationMenuExtraPaneItemClick(0);
      EXPECT_EQ(fForm->Project()->FileName(), file);
    } else {
      FinishNewFormWhenShown();
      fForm->actNewProjectExecute();
    }
    EXPECT_FALSE(fForm->Repository());
  }
}

TEST_F(RepositoryCommandsTest, OpenAnswerSavesToTheRepository)
{
  MakeWork();
  SaveToNewRepository(fFolder);
  fForm->LoadRepository(fFolder);
  fForm->Alignment()->Territory().Territory(QStringLiteral("North"))->SetName("Northern");
  fForm->SetProjectDirty(true);
  fPrompts.QueueTaskAnswer(kTaskFirst);
  fForm->actOpenExecute();  // saved first, then the dialog is cancelled
  EXPECT_EQ(TerritoryNameInFolder(0), "Northern");
  EXPECT_TRUE(fPrompts.fFileRecords.back().fKind == TScriptedPrompts::TFileRecord::fdOpen);
}

TEST_F(RepositoryCommandsTest, CloseAnswerSavesToTheRepository)
{
  MakeWork();
  SaveToNewRepository(fFolder);
  fForm->LoadRepository(fFolder);
  fForm->Alignment()->Territory().Territory(QStringLiteral("South"))->SetName("Southern");
  fForm->SetProjectDirty(true);
  fPrompts.QueueTaskAnswer(kTaskFirst);
  EXPECT_TRUE(fForm->close());
  EXPECT_EQ(TerritoryNameInFolder(1), "Southern");
  EXPECT_TRUE(fForm->Project()->FileName().isEmpty());
}

TEST_F(RepositoryCommandsTest, YesReloadsTheChangedFolder)
{
  MakeWork();
  SaveToNewRepository(fFolder);
  fForm->LoadRepository(fFolder);
  QPointer<TRepository> first = fForm->Repository();
  ASSERT_TRUE(first);
  // The spy and the answer are in place before the folder changes, so neither the signal nor the
  // question can come too early for them.
  QSignalSpy checked(first.data(), &TRepository::Checked);
  fPrompts.QueueAnswer(true);
  // Only the name of entry 0 is changed; its ID stays North, so the lookup by ID still finds it
  // after the reload.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
p = sys.argv[1] + 'Config.json'
c = json.load(open(p, encoding='utf-8-sig'))
t = json.load(open(sys.argv[1] + c['First-Level Config File'], encoding='utf-8-sig'))
t['Territories'][0]['Name'] = 'Changed'
json.dump(t, open(sys.argv[1] + c['First-Level Config File'], 'w'))
)PY",
                                      {fFolder});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  ASSERT_TRUE(checked.wait(15000));
  // The object that asked goes once its handler has returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  // The pointer to the old object has cleared itself by now, so this is the repository made by the
  // reload, and it must be watching in its turn.
  ASSERT_TRUE(fForm->Repository());
  EXPECT_EQ(fForm->Repository()->WatchState(), TRepository::wsWatching);
  EXPECT_EQ(fForm->Alignment()->Territory().Territory(QStringLiteral("North"))->Name(), "Changed");
  EXPECT_TRUE(Asked("The repository has changed - would you like to re-load?"));
}

}  // namespace
