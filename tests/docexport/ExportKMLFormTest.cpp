/*
 * Drives the KML export wizard by its widgets and compares what they show with the settings of the
 * export object behind it. A test first fills the project, through Build or the county alignment,
 * and then calls Open, which prepares the form from that project; changes meant to shape the
 * form's first state have to come before Open. The save dialog is answered by scripted prompts.
 * Choices also pass between export objects through a settings file, which the fixture removes
 * before and after each test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <stdexcept>

#include "CountyAlignment.h"
#include "TestSupport.h"
#include "docexport/ExportKMLForm.h"
#include "export/KMLExport.h"
#include "map/layers/SegmentLayer.h"
#include "map/view/TerritoryMapView.h"
#include "model/DataDefinition.h"
#include "project/Project.h"
#include "support/Prompts.h"
#include "views/ViewList.h"

namespace {

// Prompts whose save dialog fails as a broken file system would.
class TThrowingPrompts : public TScriptedPrompts {
public:
  // The call still goes through the base class; its answer is dropped, because the throw takes the
  // place of a return.
  QString SaveFile(TFileDialogSetup& setup) override
  {
    TScriptedPrompts::SaveFile(setup);
    throw std::runtime_error("The disk is full");
  }
};

// Lists the direct children as text plus a mark, such as Sales+ or Segment 2-. A partly checked
// child would show as '-' too.
QStringList Ticks(const QTreeWidgetItem* node)
{
  QStringList out;
  for (int i = 0; i < node->childCount(); ++i)
    out << node->child(i)->text(0) + (node->child(i)->checkState(0) == Qt::Checked ? "+" : "-");
  return out;
}

class ExportKMLFormTest : public ::testing::Test {
protected:
  void SetUp() override { QFile::remove(TKMLExport::SettingsFileName()); }
  void TearDown() override
  {
    // The form goes first, so that whatever it may save on closing down is removed with the file.
    fForm.reset();
    QFile::remove(TKMLExport::SettingsFileName());
  }

  // Territories A..E, three data fields, three segments besides the
  // unassigned one, and the given number of districts.
  void Build(int districts)
  {
    TSalesForceAlignment& a = fProject.Alignment();
    for (const char* name : {"Sales", "Calls", "Visits"}) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(QString::fromLatin1(name));
      e->SetDataScope(desBoth);
      a.DataDefinition().AddNumeric(std::move(e), false);
    }
    for (int s = 1; s <= 3; ++s)
      a.Account().Segment().Add(std::make_unique<TSegment>(QString("Segment %1").arg(s)));
    // The 3 and 4 are the territory's numbers of data fields and of segments, the unassigned one
    // included, and must match what was added above.
    for (const char* id : {"A", "B", "C", "D", "E"})
      a.Territory().Add(std::make_unique<TTerritory>(QString::fromLatin1(id), 3, 4), true);
    // District d takes territory d, so Build(2) puts A in D0 and B in D1 and leaves C to E without
    // one. More than five districts would run past the territories.
    for (int d = 0; d < districts; ++d) {
      a.District().Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), true);
      a.Territory().Territory(d)->SetDistrict(a.District().District(d));
    }
  }

  TExportKMLForm& Open()
  {
    fForm = std::make_unique<TExportKMLForm>();
    fForm->Prepare(fProject);
    fForm->show();
    return *fForm;
  }

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  std::unique_ptr<TExportKMLForm> fForm;
};

TEST_F(ExportKMLFormTest, KindsDecideButtonsPagesAndScope)
{
  Build(2);
  TExportKMLForm& f = Open();
  EXPECT_EQ(f.windowTitle(), "Export As KML / KMZ File");
  EXPECT_EQ(f.cbxTerritories()->text(), "Territory Boundaries");
  // Clears the boxes whatever their defaults are, so that the checks below start from an empty
  // scope.
  for (QCheckBox* box : {f.cbxTerritories(), f.cbxDistricts(), f.cbxRegions(), f.cbxAccounts(), f.cbxReps()})
    if (box->isChecked())
      box->click();
  EXPECT_FALSE(f.btnNext()->isEnabled());
  EXPECT_FALSE(f.btnFinish()->isEnabled());
  EXPECT_EQ(f.KML()->ExportScope(), TExportScopeSet{});
  f.cbxAccounts()->click();
  EXPECT_TRUE(f.btnNext()->isEnabled());
  EXPECT_TRUE(f.btnFinish()->isEnabled());
  EXPECT_FALSE(f.PageVisible(f.IndexOf(f.wpTerritories())));
  EXPECT_FALSE(f.PageVisible(f.IndexOf(f.wpData())));
  EXPECT_TRUE(f.PageVisible(f.IndexOf(f.wpAccounts())));
  EXPECT_FALSE(f.rbAccountsOnlyExportTerritories()->isEnabled());
  EXPECT_EQ(f.KML()->ExportScope(), TExportScopeSet{esAccounts});

  // The batch choice hides districts, accounts and reps and leaves regions.
  for (QCheckBox* box : {f.cbxTerritories(), f.cbxDistricts(), f.cbxRegions(), f.cbxReps()})
    box->click();
  EXPECT_TRUE(f.rbOnlyRelevantReps()->isEnabled());
  f.rbBatchTerritory()->click();
  EXPECT_EQ(f.KML()->TerritoryExport(), bsBatchTerritory);
  for (TWizardPage* hidden : {f.wpDistricts(), f.wpAccounts(), f.wpReps()})
    EXPECT_FALSE(f.PageVisible(f.IndexOf(hidden)));
  for (TWizardPage* shown : {f.wpTerritories(), f.wpRegions(), f.wpData()})
    EXPECT_TRUE(f.PageVisible(f.IndexOf(shown)));
  // Grouping by district needs more than one district, hence Build(2); the next test shows it
  // disabled with one.
  f.rbTerritoryByDistrictFolder()->click();
  EXPECT_EQ(f.KML()->TerritoryExport(), bsGroupedByDistrict);
  EXPECT_TRUE(f.KML()->DistrictFolders());
  EXPECT_TRUE(f.PageVisible(f.IndexOf(f.wpAccounts())));
}

TEST_F(ExportKMLFormTest, SavedChoicesFallBackOnPageEntry)
{
  Build(1);
  {
    // The object's choices reach the settings file by the end of this block, and the form opened
    // next starts from them. Territories are left out of the scope, so the two bsOnlyExported
    // choices have nothing to refer to.
    TKMLExport saved(fProject);
    saved.SetExportScope({esAccounts, esReps, esDistricts});
    saved.SetTerritoryExport(bsGroupedByDistrict);
    saved.SetAccountExport(bsOnlyExported);
    saved.SetRepExport(bsOnlyExported);
    saved.SetDistrictExport(bsOnlyVisible);
  }
  TExportKMLForm& f = Open();
  EXPECT_FALSE(f.cbxTerritories()->isChecked());
  // The fallback happens on entering a page, so each page must be made current before its choices
  // are read.
  f.SetCurrentPage(f.wpAccounts());
  EXPECT_TRUE(f.rbAllAccounts()->isChecked());
  EXPECT_FALSE(f.rbAccountsOnlyExportTerritories()->isEnabled());
  EXPECT_EQ(f.KML()->AccountExport(), bsAll);
  f.SetCurrentPage(f.wpReps());
  EXPECT_TRUE(f.rbAllReps()->isChecked());
  EXPECT_EQ(f.KML()->RepExport(), bsAll);
  f.SetCurrentPage(f.wpDistricts());
  EXPECT_TRUE(f.rbVisibleDistricts()->isChecked());

  // One district: no grouping, and the saved grouped choice becomes All.
  f.cbxTerritories()->click();
  f.SetCurrentPage(f.wpTerritories());
  EXPECT_FALSE(f.rbTerritoriesByDistrict()->isEnabled());
  EXPECT_FALSE(f.rbTerritoryByDistrictFolder()->isEnabled());
  EXPECT_TRUE(f.rbAllTerritories()->isChecked());
  EXPECT_EQ(f.KML()->TerritoryExport(), bsAll);
  EXPECT_EQ(f.rbAllTerritories()->text(), "All Territories");
}

TEST_F(ExportKMLFormTest, OptionsGoToTheExport)
{
  Build(0);
  TExportKMLForm& f = Open();
  EXPECT_EQ(f.seOpacity()->value(), 40);
  f.seOpacity()->setValue(25);
  // The box holds a percentage and the export a fraction, 25 giving 0.25. EXPECT_EQ compares
  // doubles exactly, so the conversion has to land on the same value as the literal.
  EXPECT_EQ(f.KML()->Opacity(), 0.25);
  f.seOpacity()->setValue(40);
  EXPECT_EQ(f.KML()->Opacity(), 0.4);
  f.seAccuracy()->setValue(11);
  // The spin box clamps to its range of 2 to 10: 11 becomes 10, and 1 below becomes 2.
  EXPECT_EQ(f.seAccuracy()->value(), 10);
  EXPECT_EQ(f.KML()->CoordinateDecimals(), 10);
  f.seAccuracy()->setValue(1);
  EXPECT_EQ(f.KML()->CoordinateDecimals(), 2);
  f.seBorderWidth()->setValue(7);
  EXPECT_EQ(f.KML()->BorderWidth(), 7);
  f.cbxZip()->click();
  EXPECT_FALSE(f.KML()->Compress());
  f.cbxGeneralize()->click();
  EXPECT_FALSE(f.KML()->RemoveRedundant());
}

TEST_F(ExportKMLFormTest, DataTreeCascadesAndSegmentMarksFollowTheTicks)
{
  Build(0);
  auto map = std::make_unique<TTerritoryMapView>(&fProject.Alignment(), &fProject.MapZoom(),
                                                 &fProject.StaticLayerList(), nullptr, nullptr, nullptr, nullptr);
  TTerritoryMapView* raw = map.get();
  fProject.ViewList().Add(std::move(map));
  ASSERT_GE(raw->SegmentLayer()->Count(), 4);
  // Index 0 is the unassigned segment, so 2 is Segment 2. It is hidden before Open, because the
  // form takes its first ticks from the map's layers.
  raw->SegmentLayer()->LayerAt(2)->SetVisible(false);
  TExportKMLForm& f = Open();
  QTreeWidget* tree = f.ctvData();
  EXPECT_EQ(tree->headerItem()->text(0), "Data && Accounts To Include in Export");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* data = tree->topLevelItem(0);
  QTreeWidgetItem* types = tree->topLevelItem(1);
  EXPECT_EQ(Ticks(data), QStringList({"Sales+", "Calls+", "Visits+"}));
  EXPECT_EQ(types->text(0), "Account Types To Include");
  EXPECT_EQ(types->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Ticks(types), QStringList({"Unassigned+", "Segment 1+", "Segment 2-", "Segment 3+", "Total Accounts+"}));
  // The export writes what the tree shows.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(f.KML()->ExportSegments(i), i != 2) << i;

  data->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(Ticks(data), QStringList({"Sales-", "Calls-", "Visits-"}));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(f.KML()->ExportData(i));
  data->child(1)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(f.KML()->ExportData(1));

  // The node was still unchecked, so this is a change, and it passes down to the children; Segment
  // 2 is ticked again with the rest.
  types->setCheckState(0, Qt::Checked);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(f.KML()->ExportSegments(i));
  types->child(4)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(f.KML()->ExportAccountTotals());
}

TEST_F(ExportKMLFormTest, KMZWrittenThroughTheWizardReadsBack)
{
  TCountyAlignment county(&fProject.Alignment());
  QTemporaryDir dir;
  TExportKMLForm& f = Open();
  // Territories alone are exported, so the feature count read back must equal the number of
  // territories.
  for (QCheckBox* box : {f.cbxDistricts(), f.cbxRegions(), f.cbxAccounts(), f.cbxReps()})
    if (box->isChecked())
      box->click();
  if (!f.cbxTerritories()->isChecked())
    f.cbxTerritories()->click();
  f.cbxZip()->setChecked(false);
  // The user picks the KMZ type in the dialog, which turns compression on.
  fPrompts.QueueFile(dir.filePath("states"), 2);
  f.Finish();
  EXPECT_TRUE(f.KML()->Compress());
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Accepted);
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  // Compression was off when the dialog opened, so it offered .kml and type 1; the answer 2 then
  // turned it on and the name states got .kmz.
  EXPECT_EQ(fPrompts.fFileRecords[0].fDefaultExtension, ".kml");
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypeIndex, 1);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes.size(), 2u);
  EXPECT_TRUE(fPrompts.fRecords.empty()) << fPrompts.fRecords.front().fText.toStdString();
  const QString kmz = dir.filePath("states.kmz");
  ASSERT_TRUE(QFile::exists(kmz));
  // The archive's path is the second argument. The script unpacks its first entry, lets ogrinfo
  // summarise the layers and adds up their feature counts; check=True makes a failing ogrinfo end
  // the script with a non-zero code.
  const TPeerResult r = RunPeerPython(R"PY(
import json, os, subprocess, sys, tempfile, zipfile
z = zipfile.ZipFile(sys.argv[2])
names = z.namelist()
scratch = tempfile.TemporaryDirectory()  # removed when the script ends
path = os.path.join(scratch.name, "doc.kml")
open(path, "wb").write(z.read(names[0]))
out = subprocess.run(["ogrinfo", "-ro", "-al", "-so", path], capture_output=True, text=True, check=True).stdout
count = sum(int(l.split(":")[1]) for l in out.splitlines() if l.startswith("Feature Count:"))
print(json.dumps({"entries": len(names), "count": count}))
)PY",
                                      {"check", kmz});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  EXPECT_EQ(out["entries"].toInt(), 1);
  EXPECT_EQ(out["count"].toInt(), fProject.Alignment().Territory().Count());
}

TEST_F(ExportKMLFormTest, AFailedExportIsShownAndTheWizardCloses)
{
  Build(0);
  TThrowingPrompts throwing;
  TPromptsScope scope(&throwing);
  TExportKMLForm& f = Open();
  f.Finish();
  // The exception does not leave Finish: it becomes an error prompt, and the wizard stays open on
  // the progress page, where Cancel now reads Close and stays enabled while Back and Next do not.
  // Clicking it closes the form.
  EXPECT_TRUE(f.ExportFailed());
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.CurrentPage(), f.wpProgress());
  ASSERT_EQ(throwing.fRecords.size(), 1u);
  EXPECT_EQ(throwing.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(throwing.fRecords[0].fText, "The disk is full");
  EXPECT_FALSE(f.btnBack()->isEnabled());
  EXPECT_FALSE(f.btnNext()->isEnabled());
  EXPECT_TRUE(f.btnCancel()->isEnabled());
  EXPECT_EQ(f.btnCancel()->text(), "&Close");
  f.btnCancel()->click();
  EXPECT_FALSE(f.isVisible());
}

}  // namespace
