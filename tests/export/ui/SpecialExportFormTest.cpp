/*
 * Drives the special export dialog through its two pages, from the report choice to the options,
 * and on to the saved workbook. The fixture gives the form a project with two static layers and
 * shows it. Each test then picks the report and calls Next once to reach the options. A second
 * Next asks for a file name, which the scripted prompts answer in place of a real dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QDir>
#include <QTemporaryDir>

#include "export/ClientExport.h"
#include "export/ui/SpecialExportForm.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

class SpecialExport : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Both layers must be in the project before Prepare, since the first test expects the combo
    // box to list them with Counties selected.
    for (const char* name : {"Counties", "Old Areas"}) {
      auto layer = std::make_unique<TStaticLayer>(&fProject.MapZoom());
      layer->SetName(name);
      fLayers.push_back(layer.get());
      fProject.StaticLayerList().Add(layer.release());
    }
    fForm.Prepare(fProject);
    fForm.show();
  }

  // Members are destroyed in reverse order, so the form goes before its project, and the scope
  // before the prompts it points to.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  std::vector<TStaticLayer*> fLayers;
  QTemporaryDir fDir;
  TSpecialExportForm fForm;
};

TEST_F(SpecialExport, ReportChoiceThenOptions)
{
  EXPECT_EQ(fForm.lbTitle()->text(), "Special Exports");
  EXPECT_FALSE(fForm.rbVarnoke()->isChecked());
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  EXPECT_FALSE(fForm.btnBack()->isEnabled());
  fForm.rbVarnoke()->setChecked(true);
  EXPECT_TRUE(fForm.btnNext()->isEnabled());
  fForm.Next();
  EXPECT_EQ(fForm.CurrentIndex(), 1);
  EXPECT_TRUE(fForm.btnNext()->isEnabled());
  EXPECT_TRUE(fForm.btnBack()->isEnabled());
  EXPECT_EQ(fForm.cbSpecies()->count(), 2);
  EXPECT_EQ(fForm.cbSpecies()->currentText(), "Pet");
  EXPECT_EQ(fForm.cbStaticLayer()->count(), 2);
  EXPECT_EQ(fForm.cbStaticLayer()->currentText(), "Counties");
  EXPECT_EQ(fForm.deStartDate()->date(), QDate::currentDate());
  EXPECT_TRUE(fForm.teReason()->text().isEmpty());
  EXPECT_EQ(fForm.teUnassignedTerritory()->text(), "699");
  fForm.Back();
  EXPECT_EQ(fForm.CurrentIndex(), 0);
}

TEST_F(SpecialExport, SpeciesChangeReplacesTheTypedLabel)
{
  fForm.rbVarnoke()->setChecked(true);
  fForm.Next();
  // Index 0 is already selected, so the cases start at 1, then go back and forth to check both
  // directions.
  const struct {
    int fIndex;
    const char* fLabel;
    bool fCounty;
  } cases[] = {{1, "799", false}, {0, "699", true}, {1, "799", false}};
  for (const auto& c : cases) {
    fForm.teUnassignedTerritory()->setText("typed");
    fForm.cbSpecies()->setCurrentIndex(c.fIndex);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    Q_EMIT fForm.cbSpecies()->activated(c.fIndex);
    EXPECT_EQ(fForm.teUnassignedTerritory()->text(), c.fLabel);
    EXPECT_EQ(fForm.lbCounty()->isVisible(), c.fCounty);
    EXPECT_EQ(fForm.cbStaticLayer()->isVisible(), c.fCounty);
  }
}

TEST_F(SpecialExport, NextOnTheOptionsWritesTheWorkbookAndCloses)
{
  fForm.rbVarnoke()->setChecked(true);
  fForm.Next();
  // A reason of blanks alone does not stop the export.
  fForm.teReason()->setText("   ");
  const QString file = fDir.filePath("Upload.xlsx");
  fPrompts.QueueFile(file);
  fForm.Next();
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_EQ(fForm.result(), QDialog::Accepted);
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const auto& dialog = fPrompts.fFileRecords[0];
  EXPECT_EQ(dialog.fTitle, "Save Varnoke Synygy Report");
  EXPECT_EQ(dialog.fDefaultExtension, ".xlsx");
  EXPECT_EQ(dialog.fFileName, TVarnokeSynygy::DefaultFileName(varnokePets, QDate::currentDate()));
  ASSERT_EQ(dialog.fTypes.size(), 1u);
  EXPECT_EQ(dialog.fTypes[0].fMask, "*.xlsx");
  EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(SpecialExport, CancelledFileDialogWritesNothingAndCloses)
{
  fForm.rbVarnoke()->setChecked(true);
  fForm.Next();
  // No file was queued, so the prompt counts as cancelled, yet the form still closes.
  fForm.Next();
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_TRUE(QDir(fDir.path()).isEmpty());
}

}  // namespace
