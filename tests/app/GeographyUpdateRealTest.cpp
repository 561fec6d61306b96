/*
 * Takes a saved project from version 1 of a county geography to version 2 as a user would: a
 * version 2 pack is built from shared shape data, installed through the wizard, and then offered
 * when the project is loaded. A repeating timer answers the windows that open during the blocking
 * calls and notes what it saw in question and others. The test then checks that territory
 * assignments survive the move and that a second load offers nothing. It works on a copied data
 * root and is skipped where the shared data is absent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/MainForm.h"
#include "commands/CommandCenter.h"
#include "geography/GeographyPack.h"
#include "geography/ui/ImportGeographyForm.h"
#include "geography/ui/UpdateGeographyForm.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "tools/GeographyBuild.h"

namespace {

// A main window on a copy of the installed data root, so that installing a
// pack changes no other test's geography.
class GeographyUpdateRealTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    SKIP_WITHOUT_SHARED_DATA("us-counties-2017/us_counties.shp");
    fPreviousRoot = InstalledDataRoot();
    // The target folder exists already, so the recursive copy puts the contents of the installed
    // root straight into it.
    std::filesystem::copy(fPreviousRoot.toStdString(), fRoot.path().toStdString(),
                          std::filesystem::copy_options::recursive);
    // The root has to be switched before the window is built, so that the window starts on the
    // copy.
    SetDataRoot(fRoot.path());
    fForm = std::make_unique<TMainForm>(QStringList());
    fForm->show();
    QApplication::processEvents();
  }
  void TearDown() override
  {
    // TearDown also runs after a skipped SetUp, when there is no window and no previous root,
    // hence both tests.
    if (fForm)
      fForm->SetProjectDirty(false);
    fForm.reset();
    if (!fPreviousRoot.isEmpty())
      SetDataRoot(fPreviousRoot);
  }

  QTemporaryDir fRoot;
  QTemporaryDir fWork;
  QString fPreviousRoot;
  TScriptedPrompts fPrompts;
  // Holds the address of fPrompts, so it is declared after it and destroyed before it.
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
};

TEST_F(GeographyUpdateRealTest, AProjectOnVersionOneIsOfferedThePackedVersionTwo)
{
  TAlignmentZipcodes& zips = fForm->Alignment()->Zipcode();
  ASSERT_EQ(zips.GeographyVersion(), 1);
  const QString description = zips.Description();

  // Version 2: the same counties, built from the shared shapefile, saved in
  // the geography's own folder of a staging data folder and packed.
  std::unique_ptr<TAlignmentZipcodes> v2 = BuildCountyGeography(SharedDataPath());
  v2->SetGeographyVersion(2);
  const QString stage = fWork.filePath("stage");
  // The file name is the same as in version 1; only the folder differs, so both versions can lie
  // side by side.
  const QString v2File = stage + "/US/US Counties 2017 v2/US Counties 2017.gbf";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(v2File).path()));
  ASSERT_TRUE(v2->SaveBaseFile(v2File));
  const QString pack = fWork.filePath("counties-v2.tvg");
  WriteGeographyPack(pack, v2File, stage, CollectPackFiles(v2File, {}), {"US Counties 2017, version 2"});
  EXPECT_EQ(ReadPackEncoding(pack), TGeoPackEncoding::gpTerivane);

  // A version-1 project with territories, saved.
  TSalesForceAlignment& alignment = *fForm->Alignment();
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("North"), 0, 0), false);
  TTerritory* north = alignment.Territory().Territory(QStringLiteral("North"));
  TTerritoryZips assigned;
  for (const char* id : {"17031", "17043", "17197", "20177"})
    assigned.Add(zips.Find(QString::fromLatin1(id), false));
  fForm->CommandCenter().AssignZips(north, assigned);
  const QString project = fWork.filePath("v1.terivane");
  fForm->Project()->SaveFile(project);

  // The installer is taken through, the update window answered Yes, any
  // other window noted and accepted.
  QString question;
  QStringList others;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* installer = qobject_cast<TImportGeographyForm*>(w)) {
      // Two separate tests, not an else: when Next reaches the last page at once, the same tick
      // can finish the wizard.
      if (installer->CurrentPage() == installer->wcpDescription())
        installer->Next();
      if (installer->CurrentPage() == installer->wcpCompleted())
        installer->Finish();
    } else if (auto* form = qobject_cast<TUpdateGeographyForm*>(w)) {
      question = form->lbQuestion()->text();
      // Reading the question first matters, because the answer closes the window.
      form->btnOKClick();
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
      others << dialog->metaObject()->className();
      dialog->accept();
    }
  });
  answer.start();
  fForm->ImportGeography(pack);
  // The message is evaluated only when the assertion fails, so the first record is read only when
  // there is one.
  ASSERT_TRUE(fPrompts.fRecords.empty()) << fPrompts.fRecords[0].fText.toStdString();
  ASSERT_TRUE(QFileInfo::exists(GetDataFolder("Terivane") + "US/US Counties 2017 v2/US Counties 2017.gbf"));
  EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();

  fForm->LoadFile(project);
  answer.stop();
  EXPECT_FALSE(question.isEmpty());
  // Loading has brought in another geography, so the zip codes and the territory are looked up
  // again instead of using zips and north.
  TAlignmentZipcodes& moved = fForm->Alignment()->Zipcode();
  EXPECT_EQ(moved.GeographyVersion(), 2);
  EXPECT_EQ(moved.Description(), description);
  EXPECT_EQ(fForm->CommandCenter().Count(), 0);
  TTerritory* after = fForm->Alignment()->Territory().Territory(QStringLiteral("North"));
  ASSERT_TRUE(after);
  for (const char* id : {"17031", "17043", "17197", "20177"}) {
    TZipcode* zip = moved.Find(QString::fromLatin1(id), false);
    ASSERT_TRUE(zip) << id;
    EXPECT_EQ(zip->Territory(), after) << id;
  }
  // Opened again, a version-2 project is not offered anything.
  fForm->Project()->SaveFile(project);
  // Both notes are emptied, so that what they hold below comes from the second load alone.
  question.clear();
  others.clear();
  answer.start();
  fForm->LoadFile(project);
  answer.stop();
  EXPECT_TRUE(question.isEmpty());
  EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();
  EXPECT_EQ(fForm->Alignment()->Zipcode().GeographyVersion(), 2);
}

}  // namespace
