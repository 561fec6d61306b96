#pragma once
// Repositories of the grid alignment in a temporary folder, with prompts that
// count the watcher's questions; shared by the repository tests.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "model/BaseGeography.h"
#include "project/Project.h"
#include "project/Repository.h"
#include "support/Prompts.h"
#include "tests/common/PackTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"

// Prompts that count the watcher's questions and keep when they came.
class TQuestionPrompts : public TScriptedPrompts {
public:
  bool YesNo(TPromptKind kind, const QString& title, const QString& text) override
  {
    fAskedAfter << fClock.elapsed();
    return TScriptedPrompts::YesNo(kind, title, text);
  }
  QElapsedTimer fClock;
  QList<qint64> fAskedAfter;
};

// Every entry of the folder with its bytes, one a line.
inline std::string FolderState(const QString& folder) { return TreeSnapshot(folder).join('\n').toStdString(); }

// The message a step raises, "(not refused)" when it does not.
inline std::string RefusalOf(const std::function<void()>& step)
{
  try {
    step();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(not refused)";
}

class TRepositoryTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    sGrid = new TBaseGeography(WriteAlignmentGrid(sDir->path(), 1));
    sCatalogue = new TBaseGeographyList(false, sDir->path() + "/none");
    auto entry = std::make_unique<TBaseGeography>(sGrid->FileName());
    sCatalogue->GetCountry(entry->Country())->GetBaseGeographyType(entry->ShapeTypeID())->Add(std::move(entry), false);
  }
  static void TearDownTestSuite()
  {
    delete sCatalogue;
    delete sGrid;
    delete sDir;
  }

  void SetUp() override
  {
    fFolder = fDir.path() + "/repo/";
    QDir().mkpath(fFolder);
    fPrompts.fClock.start();
  }

  std::unique_ptr<TProject> NewProject()
  {
    auto project = std::make_unique<TProject>();
    project->LoadBaseGeography(*sGrid);
    TAlignmentBuilder{project->Alignment()}.Build();
    return project;
  }

  std::unique_ptr<TRepository> MakeRepository(const QString& folder, TOnReloadRepository reload = {})
  {
    return std::make_unique<TRepository>(folder, nullptr, TOnProjectHookGUI(), std::move(reload), sCatalogue);
  }

  // Saves a new project into the folder and opens it again.
  std::unique_ptr<TProject> SaveAndOpen(std::unique_ptr<TRepository>& repository)
  {
    auto project = NewProject();
    MakeRepository(fFolder)->Save(*project);
    fEdit(fFolder);
    repository = MakeRepository(fFolder);
    return repository->Open();
  }

  void RunPython(const char* script, const QStringList& args)
  {
    const TPeerResult r = RunPeerPython(script, args);
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  }

  static QString Git(const QString& folder, const QStringList& args, int* exitCode = nullptr)
  {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start("git", QStringList{"-c", "user.name=Test", "-c", "user.email=test@example.com", "-c",
                                 "core.autocrlf=false", "-c", "init.defaultBranch=main"} +
                         args);
    EXPECT_TRUE(git.waitForFinished(60000));
    if (exitCode)
      *exitCode = git.exitCode();
    else
      EXPECT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
    return QString::fromUtf8(git.readAllStandardOutput());
  }

  static inline QTemporaryDir* sDir = nullptr;
  static inline TBaseGeography* sGrid = nullptr;
  static inline TBaseGeographyList* sCatalogue = nullptr;
  QTemporaryDir fDir;
  QString fFolder;
  TQuestionPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::function<void(const QString&)> fEdit = [](const QString&) {};
};


class TRepositoryWatchTest : public TRepositoryTest {
protected:
  void Open()
  {
    auto project = NewProject();
    MakeRepository(fFolder)->Save(*project);
    fRepository = MakeRepository(fFolder, [this](QObject*) { ++fReloads; });
    fProject = fRepository->Open();
    fSpy = std::make_unique<QSignalSpy>(fRepository.get(), &TRepository::Checked);
  }

  // The next check, or none within the time.
  bool WaitForCheck(int ms = 6000) { return fSpy->count() > fChecks || fSpy->wait(ms); }
  // Checks that ran so far are done with; the next wait looks for a new one.
  void Settle()
  {
    // A check may be under way from an earlier notice.
    while (fSpy->wait(3000)) {
    }
    fChecks = int(fSpy->count());
  }

  std::unique_ptr<TRepository> fRepository;
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<QSignalSpy> fSpy;
  int fReloads = 0;
  int fChecks = 0;
};
