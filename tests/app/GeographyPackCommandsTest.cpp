#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "PackTestSupport.h"
#include "app/ui/CommandRegistry.h"
#include "geography/ui/ImportGeographyForm.h"
#include "project/Project.h"
#include "support/Files.h"

namespace {

class GeographyPackCommandsTest : public TMainFormTest {
protected:
  void TearDown() override
  {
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
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TImportGeographyForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    description = form->lbDescription()->text();
    form->Next();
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
  QApplication::processEvents();
  EXPECT_FALSE(windowShown);
  EXPECT_TRUE(fForm->Project()->Dirty());
  EXPECT_EQ(fForm->FreezeDepth(), 0);
}

}  // namespace
