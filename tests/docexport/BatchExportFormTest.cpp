/*
 * Drives the batch export wizard through its own widgets and pages and checks what the user would
 * see and find on disk. A test fills a project, may write the settings file, opens the form and
 * then moves through it or presses Finish. The settings file has one fixed place shared by the
 * tests, so it is removed before and after each of them, and it has to be written before the form
 * is opened. Finish returns before a run is over; the form hiding itself marks the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "CountyAlignment.h"
#include "TestSupport.h"
#include "views/ui/ScopeTree.h"
#include "docexport/BatchExport.h"
#include "docexport/BatchExportForm2.h"
#include "map/view/DistrictMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

// The tree as text: each node "text+" or "text-" by its check, children in
// brackets.
QString Shape(const QTreeWidgetItem* item)
{
  QString text = item->text(0) + (TScopeTree::Checked(item) ? "+" : "-");
  // A leaf gets no brackets: D1 with A and B below it, all checked, reads "D1+[A+,B+]".
  if (item->childCount() == 0)
    return text;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i)
    children.append(Shape(item->child(i)));
  return text + "[" + children.join(",") + "]";
}

QString TopShape(const QTreeWidget& tree)
{
  QStringList top;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    top.append(Shape(tree.topLevelItem(i)));
  return top.join(" ");
}

// Call this before Open. The file is closed when f leaves the scope, so the text is on disk by
// then. A failed ASSERT leaves this helper alone, not the test that called it.
void WriteSettings(const QByteArray& json)
{
  QFile f(TBatchExport::SettingsFileName());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(json);
}

// A small project: territories A..E, districts D1 (A, B) in region R1 and D2
// (C) without one; D and E without a district.
class BatchExportForm : public ::testing::Test {
protected:
  TScriptedPrompts fPrompts;
  // Declared after fPrompts, whose address it holds, and so destroyed before it.
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TProject> fOwnProject = std::make_unique<TProject>();
  TProject& Project() { return *fOwnProject; }
  QTemporaryDir fDir;
  std::unique_ptr<TBatchExportForm2> fForm;

  void SetUp() override { QFile::remove(TBatchExport::SettingsFileName()); }
  void TearDown() override
  {
    // The form was given a pointer to the project, so it goes while the project still exists. The
    // file is removed last, so nothing saved by the form reaches the next test.
    fForm.reset();
    QFile::remove(TBatchExport::SettingsFileName());
  }

  // The argument is the number of levels above the territories, and each level builds on the one
  // below: 0 adds territories alone, 1 adds the districts, 2 adds the region too. The assignments
  // go by index, so they rely on the order in which the items were added.
  void Build(int levels)
  {
    TSalesForceAlignment& a = Project().Alignment();
    for (const char* id : {"A", "B", "C", "D", "E"})
      a.Territory().Add(std::make_unique<TTerritory>(QString::fromLatin1(id), 0, 0), true);
    if (levels >= 1) {
      a.District().Add(std::make_unique<TDistrict>("D1"), true);
      a.District().Add(std::make_unique<TDistrict>("D2"), true);
      a.Territory().Territory(0)->SetDistrict(a.District().District(0));
      a.Territory().Territory(1)->SetDistrict(a.District().District(0));
      a.Territory().Territory(2)->SetDistrict(a.District().District(1));
    }
    if (levels >= 2) {
      a.Region().Add(std::make_unique<TRegion>("R1"), true);
      a.District().District(0)->SetRegion(a.Region().Region(0));
    }
    Project().MapZoom().DefaultZoom() = CountyContiguousBox();
    Project().ViewList().Add(TViewList::CreateTerritoryMapView(Project().ViewContext()));
  }

  // Puts a new project in place of the old one.
  void Fresh() { fOwnProject = std::make_unique<TProject>(); }
  void Open()
  {
    fForm = std::make_unique<TBatchExportForm2>();
    fForm->Setup(fDir.path(), &Project());
    fForm->show();
  }
  // ASSERT needs a void function, so a missing widget is reported by EXPECT and null goes back to
  // the caller. Names are the object names, used exactly as the form spells them.
  template <class T> T* Child(const char* name)
  {
    T* w = fForm->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void NextTo(TWizardPage* page)
  {
    // The limit of ten steps turns a Next that does not move on into a failed assertion instead of
    // an endless loop.
    for (int i = 0; i < 10 && fForm->CurrentPage() != page; ++i)
      fForm->Next();
    ASSERT_EQ(fForm->CurrentPage(), page);
  }
};

TEST_F(BatchExportForm, TheTreeFollowsTheLevelsOfTheAlignment)
{
  struct TCase {
    int fLevels;
    const char* fShape;
    bool fOrganize;
    const char* fChecked;
  };
  // With two levels D2 has no region, so it hangs below an "Unassigned" region, and D and E sit in
  // an "Unassigned" district inside that one. With one level the same district moves to the top.
  // With none the tree is flat and the page for organizing is hidden.
  const TCase cases[] = {
      {2, "R1+[D1+[A+,B+]] Unassigned+[D2+[C+],Unassigned+[D+,E+]]", true, "rbThreeTier"},
      {1, "D1+[A+,B+] D2+[C+] Unassigned+[D+,E+]", true, "rbTwoTier"},
      {0, "A+ B+ C+ D+ E+", false, "rbOneTier"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fLevels);
    // The form of the previous case points to the project that Fresh destroys.
    fForm.reset();
    Fresh();
    Build(c.fLevels);
    Open();
    EXPECT_EQ(TopShape(*fForm->tvScope()), c.fShape);
    EXPECT_EQ(fForm->PageVisible(fForm->IndexOf(fForm->wpOrganize())), c.fOrganize);
    EXPECT_TRUE(Child<QRadioButton>(c.fChecked)->isChecked());
    EXPECT_EQ(Child<QRadioButton>("rbThreeTier")->isEnabled(), c.fLevels == 2);
    EXPECT_EQ(Child<QRadioButton>("rbTwoTier")->isEnabled(), c.fLevels >= 1);
  }
  // Checking a node passes its state on to every node below it.
  QTreeWidgetItem* first = fForm->tvScope()->topLevelItem(0);
  // The last case left the flat tree open, so the first node is the leaf A. B must keep its mark.
  fForm->tvScope()->SetChecked(first, false);
  EXPECT_TRUE(TopShape(*fForm->tvScope()).startsWith("A- B+"));
}

TEST_F(BatchExportForm, UncheckingEveryNodeDisablesNextAndFinish)
{
  Build(2);
  Open();
  NextTo(fForm->wpScope());
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  EXPECT_TRUE(fForm->btnFinish()->isEnabled());
  Child<QPushButton>("btnSelectNone")->click();
  EXPECT_FALSE(fForm->btnNext()->isEnabled());
  EXPECT_FALSE(fForm->btnFinish()->isEnabled());
  Child<QPushButton>("btnSelectAll")->click();
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  // No output ticked disables both on the first page.
  fForm->Back();
  fForm->Back();
  ASSERT_EQ(fForm->CurrentPage(), fForm->wpItems());
  for (const char* name : {"cbxPowerPoint", "cbxPDFMaps", "cbxPGN"})
    Child<QCheckBox>(name)->setChecked(false);
  // setChecked also works on a disabled box, so the user's access to it is asserted separately.
  ASSERT_TRUE(Child<QCheckBox>("cbxAlignmentPacks")->isEnabled());
  Child<QCheckBox>("cbxAlignmentPacks")->setChecked(true);
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  Child<QCheckBox>("cbxAlignmentPacks")->setChecked(false);
  EXPECT_FALSE(fForm->btnNext()->isEnabled());
  EXPECT_FALSE(fForm->btnFinish()->isEnabled());
}

TEST_F(BatchExportForm, AlignmentPacksAreWrittenThroughTablesOfTheWizard)
{
  TCountyAlignment county(&Project().Alignment());
  Project().MapZoom().DefaultZoom() = CountyContiguousBox();
  Project().ViewList().Add(TViewList::CreateTerritoryMapView(Project().ViewContext()));
  TSalesForceAlignment& a = Project().Alignment();
  // The choice of items starts from what is visible, so hiding all territories but one narrows the
  // run to that one.
  for (TTerritory* t : a.Territory().List())
    t->SetVisible(false);
  TTerritory* shown = a.Region().Region(0)->Districts().front()->Territory().front();
  shown->SetVisible(true);
  // With "elNone" the files lie directly in the chosen folder, which is where the checks below
  // look for them.
  WriteSettings(R"({"Export Packs": true, "Export Level": "elNone"})");
  Open();
  EXPECT_TRUE(Child<QCheckBox>("cbxAlignmentPacks")->isChecked());
  const int views = Project().ViewList().Count();
  fForm->Finish();
  // Waiting this way keeps the event loop going, which the run needs to finish and hide the form.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fForm->isVisible(); }, 300000));
  // The text after << is evaluated on failure alone, so record 0 is not touched while the list is
  // empty.
  EXPECT_TRUE(fPrompts.fRecords.empty()) << fPrompts.fRecords[0].fText.toStdString();
  const QString folder = fDir.path() + "/";
  EXPECT_TRUE(QFileInfo::exists(folder + "National Report.xlsx"));
  EXPECT_TRUE(QFileInfo::exists(folder + shown->FullName() + ".xlsx"));
  EXPECT_EQ(Project().ViewList().Count(), views) << "the tables made for the run are not the project's";
  const TPeerResult r = RunPeerPython(R"(
import sys, openpyxl
print(",".join(openpyxl.load_workbook(sys.argv[1]).sheetnames))
)",
                                      {folder + "National Report.xlsx"});
  EXPECT_EQ(r.fStdout.trimmed(), a.Territory().TerritoryNamePlural() + "," + a.District().DistrictNamePlural() +
                                     "," + a.Region().RegionNamePlural());
}

TEST_F(BatchExportForm, PathsOf259CharactersPassAnd260AreRefused)
{
  Build(0);
  WriteSettings(R"({"Export PDFs": true, "Resolution": 96, "Paper Size": "psSmallLetter"})");
  Open();
  // The longest path with nothing but PDFs: the map of the territories
  // without a district (in the folder itself without districts).
  const QString folder = fDir.path() + "/";
  const QString map = "Unassigned " + Project().Alignment().Territory().TerritoryNamePlural() + " Map.pdf";
  // The prefix fills the path up to the wanted length. If folder and map name take 60 characters,
  // 200 letters give 260, which is refused, and 199 give 259, which passes. The fixed part must
  // therefore stay below 259.
  const int fixed = folder.length() + map.length();
  auto* prefix = Child<QLineEdit>("tePrefix");
  prefix->setText(QString(260 - fixed, 'p'));
  fForm->Finish();
  EXPECT_NE(fForm->CurrentPage(), fForm->wpProgress());
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith(
      "The batch export cannot start because at least one file name would be longer than the Windows limit of 259 "
      "characters.\n\nLongest file name (260 characters):\n"))
      << fPrompts.fRecords[0].fText.toStdString();
  prefix->setText(QString(259 - fixed, 'p'));
  fForm->Finish();
  EXPECT_EQ(fForm->CurrentPage(), fForm->wpProgress());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fForm->isVisible(); }, 20000));
  // The one record is still the refusal from the first attempt; the second adds none.
  ASSERT_EQ(fPrompts.fRecords.size(), 1u) << fPrompts.fRecords.back().fText.toStdString()
                                          << fPrompts.fRecords.back().fDetail.toStdString();
  EXPECT_TRUE(QFileInfo::exists(folder + QString(259 - fixed, 'p') + map));
}

TEST_F(BatchExportForm, FinishOnTheFirstPageExportsTheVisibleItems)
{
  TCountyAlignment county(&Project().Alignment());
  Project().ViewList().Add(std::make_unique<TDistrictMapView>(
      &Project().Alignment(), &Project().MapZoom(), &Project().StaticLayerList(), nullptr, nullptr, nullptr, nullptr));
  Project().MapZoom().DefaultZoom() = CountyContiguousBox();
  TSalesForceAlignment& a = Project().Alignment();
  for (TTerritory* t : a.Territory().List())
    t->SetVisible(false);
  TTerritory* shown = a.Region().Region(0)->Districts().front()->Territory().front();
  shown->SetVisible(true);
  WriteSettings(R"({"Export PDFs": true, "Export PNGs": true, "PNG Width": 100, "PNG Height": 80,
                    "Resolution": 96, "Paper Size": "psSmallLetter", "Export Level": "elNone"})");
  Open();
  // The test adds a district map alone, so the form has to come up with a territory map view that
  // is not the project's first view.
  EXPECT_NE(fForm->TerritoryMapView(), nullptr);
  EXPECT_NE(static_cast<TCustomView*>(fForm->TerritoryMapView()), Project().ViewList().View(0))
      << "the first view is the district map";
  fForm->Finish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fForm->isVisible(); }, 300000));
  fForm->SaveSettings();
  QStringList territoryFiles;
  for (QDirIterator it(fDir.path(), QDir::Files); it.hasNext();) {
    const QString name = QFileInfo(it.next()).fileName();
    // The county's territory names start with S, which separates their files from the national
    // ones.
    if (name.startsWith('S'))
      territoryFiles.append(name);
  }
  territoryFiles.sort();
  // A space sorts before a dot, so " Map.pdf" comes ahead of ".png".
  EXPECT_EQ(territoryFiles, QStringList({shown->FullName() + " Map.pdf", shown->FullName() + ".png"}));
  EXPECT_TRUE(fPrompts.fRecords.empty()) << fPrompts.fRecords[0].fText.toStdString();
}

TEST_F(BatchExportForm, TitleSizeInCentimetresAndTheSettingsOfTheWizard)
{
  Build(1);
  Project().Alignment().Zipcode().SetMiles(false);
  WriteSettings(R"({"Title Size": 0.5, "Export PDFs": true})");
  Open();
  auto* title = Child<QDoubleSpinBox>("seTitleSize");
  // The setting is in inches: 0.5 * 2.54 = 1.27, shown with one decimal as 1.3. On the way back
  // 1.3 / 2.54 = 0.5118.
  EXPECT_EQ(title->text(), "1.3 cm");
  title->setValue(1.3);
  EXPECT_EQ(Child<QComboBox>("cbMargins")->itemText(1), "Narrow (1.25 cm)");
  fForm->ApplyChoices();
  EXPECT_NEAR(fForm->BatchExport()->TitleSize(), 0.5118, 1e-4);
  EXPECT_EQ(fForm->BatchExport()->ExportLevel(), elDistricts) << "no regions";
  fForm->Cancel();
  EXPECT_FALSE(fForm->isVisible());
  // Cancel does not undo what ApplyChoices has passed on, so the level adjusted to the alignment
  // is what gets saved.
  fForm->SaveSettings();
  QFile f(TBatchExport::SettingsFileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("\"Export Level\": \"elDistricts\""));
}

} // namespace
