/*
 * Drives the commands that install, encode, update and download geography through the main
 * window's command registry and checks their dialogs, messages and effects on disk. File dialogs
 * and message boxes take their answers from the queues of fPrompts, so an answer has to be queued
 * before the command runs, and what was asked is read from its records afterwards. A modal window
 * blocks the call that opened it, so a timer started beforehand works the window from inside its
 * event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "PackTestSupport.h"
#include "TestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/StateTree.h"
#include "geography/ui/DownloadGeographyForm.h"
#include "geography/ui/ImportGeographyForm.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/net/HttpFetcher.h"

namespace {

class GeographyPackCommandsTest : public TMainFormTest {
protected:
  void TearDown() override
  {
    // The install test unpacks into the shared data folder, which the cleanup of fDir does not
    // reach, so its ZZ folder is removed here.
    QDir(GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("ZZ")).removeRecursively();
    TMainFormTest::TearDown();
  }
  QTemporaryDir fDir;
};

TEST_F(GeographyPackCommandsTest, InstallGeographyPackRunsTheWizardOnAValidPack)
{
  const QString pack = fDir.filePath(QStringLiteral("zz.tvg"));
  MakePythonPack(pack, {{"ZZ\\Test Geography\\a.gbf", "shapes"}, {"ReadMe.txt", "Test counties\r\n"}}, true);
  fPrompts.QueueFile(pack);
  QString description;
  bool completed = false;
  // The timer is queued before trigger(), which returns only when the wizard has closed, and fires
  // inside the wizard's event loop. If another window is active, description stays empty and the
  // checks below fail.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TImportGeographyForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    description = form->lbDescription()->text();
    form->Next();
    // The page is read before Finish and kept in a local, because the checks run after the wizard
    // has gone.
    completed = form->CurrentPage() == form->wcpCompleted();
    form->Finish();
  });
  QAction* action = fForm->Commands()->Action(QStringLiteral("actImportGeography"));
  fForm->Commands()->UpdateAll();
  ASSERT_TRUE(action->isEnabled());
  action->trigger();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Import Terivane Geography Pack");
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.tvg");
  EXPECT_EQ(description, "Test counties");
  EXPECT_TRUE(completed);
  // The backslashes in the pack's entry name have become folders below the data folder.
  EXPECT_EQ(ReadTextFile(GetDataFolder(QStringLiteral("Terivane")) + "ZZ/Test Geography/a.gbf"), "shapes");
  EXPECT_TRUE(fPrompts.fRecords.empty());
  EXPECT_EQ(fForm->FreezeDepth(), 0);
}

TEST_F(GeographyPackCommandsTest, AFileThatIsNoArchiveIsRefused)
{
  const QString bad = fDir.filePath(QStringLiteral("bad.tvg"));
  WriteTextFile(bad, "TVGP and nothing else");
  fPrompts.QueueFile(bad);
  fForm->Commands()->Action(QStringLiteral("actImportGeography"))->trigger();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Not a Valid Terivane Geography Pack");
}

TEST_F(GeographyPackCommandsTest, EncodeCommandHasItsShortcut)
{
  QAction* action = fForm->Commands()->Action(QStringLiteral("actEncodeGeographyPack"));
  ASSERT_TRUE(action);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G));
  // An empty file name stands for a cancelled dialog, so the command ends after asking.
  fPrompts.QueueFile(QString());
  action->trigger();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Encode Terivane Geography Pack");
}

}  // namespace

namespace {

TEST_F(GeographyPackCommandsTest, UpdateGeographyWithACancelledSaveOpensNoWindow)
{
  fForm->SetProjectDirty(true);
  fPrompts.QueueAnswer(true);  // save first
  fPrompts.QueueFile(QString());  // the save dialog is cancelled
  bool windowShown = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      windowShown = true;
      w->close();
    }
  });
  fForm->Commands()->UpdateAll();
  QAction* action = fForm->Commands()->Action(QStringLiteral("actUpdateGeography"));
  ASSERT_TRUE(action->isEnabled());
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
  action->trigger();
  // Lets the pending timer fire while windowShown still exists, since the lambda holds a reference
  // to it.
  QApplication::processEvents();
  EXPECT_FALSE(windowShown);
  EXPECT_TRUE(fForm->Project()->Dirty());
  EXPECT_EQ(fForm->FreezeDepth(), 0);
}

TEST_F(GeographyPackCommandsTest, DownloadWithoutAServerSaysSoAndFetchesNothing)
{
  QTemporaryDir temp;
  const TTempFolderScope tempScope(temp.path());
  fForm->Preferences().SetDownloadEndpoint(QString());
  bool windowShown = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      windowShown = true;
      w->close();
    }
  });
  QAction* action = fForm->Commands()->Action(QStringLiteral("actDownloadGeography"));
  EXPECT_EQ(action->text(), "Download && Install Geography");
  // The expected state is the machine's own connection state, so this check also holds offline;
  // the rest then has to be skipped.
  EXPECT_EQ(fForm->Commands()->Update(QStringLiteral("actDownloadGeography")), InternetConnected());
  if (!action->isEnabled())
    GTEST_SKIP() << "the machine reports no network connection";
  action->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(windowShown);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkInformation);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "No download server is configured.");
  EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST_F(GeographyPackCommandsTest, DownloadFromAServerThatIsNotHttpsShowsWhyAndAnEmptyList)
{
  QTemporaryDir temp;
  const TTempFolderScope tempScope(temp.path());
  fForm->Preferences().SetDownloadEndpoint(QStringLiteral("http://127.0.0.1:9"));
  if (!fForm->Commands()->Update(QStringLiteral("actDownloadGeography")))
    GTEST_SKIP() << "the machine reports no network connection";
  // Stays -1 if the timer never finds a window with its list ready, which keeps that case apart
  // from an empty list.
  int rows = -1;
  // A repeating timer is used because the list may become ready some time after the window opens;
  // a single shot could come too early.
  QTimer close;
  close.setInterval(20);
  QObject::connect(&close, &QTimer::timeout, [&] {
    auto* form = qobject_cast<TDownloadGeographyForm*>(QApplication::activeModalWidget());
    if (form && form->ListReady()) {
      rows = form->Tree()->topLevelItemCount();
      form->btnCancelClick();
    }
  });
  close.start();
  fForm->Commands()->Execute(QStringLiteral("actDownloadGeography"));
  close.stop();
  // The setting is put back before the checks, as a failing ASSERT leaves the test at once.
  fForm->Preferences().SetDownloadEndpoint(QString());
  EXPECT_EQ(rows, 0);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText,
            "Only https addresses are fetched: http://127.0.0.1:9/terivane/geography-packs/geography.ini");
  EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

}  // namespace
