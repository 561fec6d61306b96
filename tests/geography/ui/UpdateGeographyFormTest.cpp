/*
 * Checks the window that moves a project to another version of its geography, using header files
 * for three versions in a temporary folder and a project standing at version 3. Prepare fills the
 * window, and its flag chooses between the plain choice and the question about an old geography. A
 * test then calls a button handler directly, and Finish and Failed tell how it ended.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "GeographyHeaderFile.h"
#include "PackTestSupport.h"
#include "geography/ui/UpdateGeographyForm.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

class UpdateGeographyFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Written out of order, so an ascending list cannot come merely from the order of creation.
    for (const int v : {3, 5, 4})
      WriteGeographyHeader(fDir.filePath(QStringLiteral("US/US Counties/v%1.gbf").arg(v)), "United States", "COUNTY",
                           "US Counties", v);
    // Country, shape type and description equal those in the headers, which leaves the version as
    // the difference between project and files.
    TAlignmentZipcodes& zips = fProject.Alignment().Zipcode();
    zips.SetCountry("United States");
    zips.SetShapeTypeID("COUNTY");
    zips.SetDescription("US Counties");
    zips.SetDateAsText("2013");
    zips.SetGeographyVersion(3);
  }
  QTemporaryDir fDir;
  TScriptedPrompts fPrompts;
  // Declared after the prompts it points to and before the project, so the scripted prompts are in
  // place for the project's whole life.
  TPromptsScope fScope{&fPrompts};
  TPreferences fPreferences;
  TProject fProject;
};

TEST_F(UpdateGeographyFormTest, VersionsAscendNewestPreselectedAndCheckTexts)
{
  TUpdateGeographyForm form;
  form.Prepare(fProject, fPreferences, false, fDir.path());
  QStringList items;
  for (int i = 0; i < form.cbNewGeography()->count(); ++i)
    items << form.cbNewGeography()->itemText(i);
  EXPECT_EQ(items, QStringList({"US Counties - Version 3 (2013)", "US Counties - Version 4 (2014)",
                                "US Counties - Version 5 (2015)"}));
  // The last of three entries, version 5, though the project itself is at version 3.
  EXPECT_EQ(form.cbNewGeography()->currentIndex(), 2);
  EXPECT_EQ(form.lbCurrentGeographyVersion()->text(), "Version 3");
  EXPECT_EQ(form.btnOK()->text(), "OK");

  TUpdateGeographyForm check;
  check.Prepare(fProject, fPreferences, true, fDir.path());
  EXPECT_EQ(check.lbQuestion()->text(), "This file was created with an old version of United States US Counties. "
                                        "Would you like to update it to the most recent version on this machine?");
  EXPECT_EQ(check.lbCurrentGeographyVersion2()->text(), "2013 v3");
  EXPECT_EQ(check.lbNewGeographyVersion()->text(), "2015 v5");
  EXPECT_EQ(check.btnOK()->text(), "Yes");
  EXPECT_EQ(check.btnCancel()->text(), "No");
}

TEST_F(UpdateGeographyFormTest, TheSameVersionChangesNothingButAnswersTrue)
{
  TUpdateGeographyForm form;
  form.Prepare(fProject, fPreferences, false, fDir.path());
  // Entry 0 is version 3, the one the project already has. Finish still answers true, so its
  // result does not prove that the version changed.
  form.cbNewGeography()->setCurrentIndex(0);
  form.btnOKClick();
  EXPECT_TRUE(form.Finish());
  EXPECT_FALSE(form.Failed());
  EXPECT_EQ(fProject.Alignment().Zipcode().GeographyVersion(), 3);
}

TEST_F(UpdateGeographyFormTest, AFailedUpdateIsShownAndClosesTheWindow)
{
  // The chosen file is gone by the time of the move: the move raises.
  TUpdateGeographyForm form;
  form.Prepare(fProject, fPreferences, false, fDir.path());
  // Removed after Prepare has listed it, so version 5 is still the preselected entry when OK is
  // pressed.
  ASSERT_TRUE(QFile::remove(fDir.filePath("US/US Counties/v5.gbf")));
  // The window must be visible first, or the later check that it closed would prove nothing.
  form.show();
  form.btnOKClick();
  EXPECT_TRUE(form.Failed());
  EXPECT_FALSE(form.Finish());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(fPrompts.fRecords.size(), 1u);
}

TEST_F(UpdateGeographyFormTest, NoAndTheUntickedCheckTurnTheCheckOff)
{
  // The preference has to start out on, otherwise finding it off at the end would not show that
  // the window changed it.
  ASSERT_TRUE(fPreferences.CheckGeographyOnOpen());
  TUpdateGeographyForm form;
  form.Prepare(fProject, fPreferences, true, fDir.path());
  form.cbxAllwaysCheck()->setChecked(false);
  form.btnCancelClick();
  EXPECT_FALSE(form.Finish());
  EXPECT_FALSE(fPreferences.CheckGeographyOnOpen());

  TUpdateGeographyForm empty;
  // That folder was never created, so there is no version to choose and OK is disabled.
  empty.Prepare(fProject, fPreferences, false, fDir.filePath("none"));
  EXPECT_FALSE(empty.btnOK()->isEnabled());
}

}  // namespace
