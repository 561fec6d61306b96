/*
 * Drives the optimizer wizard over a project of 100 counties, from its opening fields to the
 * alignment, undo history, settings file and messages a run leaves behind. A test first prepares
 * territories, data and stored settings, then opens the form, moves through its pages and, for a
 * real run, waits in the event loop until the window closes. The settings file outlives each form
 * and is written again when a changed form goes, so the fixture clears it around each test. Island
 * tests add a second fixture that splits the counties into two islands and a mainland and sets
 * their data before the form opens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include "CountyProject.h"
#include "DamagedFileTestSupport.h"
#include "views/ui/ScopeTree.h"
#include "model/AlignmentZipcodes.h"
#include "model/Territory.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/ui/OptimizerForm.h"
#include "support/Prompts.h"

namespace {

// Writes the settings file the wizard loads (removed when text is empty).
void WriteCriteria(const QByteArray& text)
{
  // One of the tests puts a folder under this name. QFile::remove does not delete a folder and
  // rmdir does not delete a file, so both are called, and the one that does not apply simply
  // fails.
  QFile::remove(TOptCriteria::FileName());
  QDir().rmdir(TOptCriteria::FileName());
  if (text.isEmpty())
    return;
  QFile file(TOptCriteria::FileName());
  // A failed assertion leaves only this helper, so callers that depend on the stored text wrap the
  // call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// Reads the file back through the same Load the criteria class offers, so tests compare values and
// not the layout of the text.
TOptCriteria SavedCriteria()
{
  TOptCriteria criteria;
  criteria.Load();
  return criteria;
}

// Keeps settings from leaking between tests. A form still held at the end of a test is destroyed
// after TearDown and may save then, so the removal in SetUp is needed as well as the one in
// TearDown.
class OptimizerFormTest : public ::testing::Test {
protected:
  void SetUp() override { WriteCriteria(QByteArray()); }
  void TearDown() override { WriteCriteria(QByteArray()); }

  // Sets the wizard up and shows it without a modal loop.
  void Open(TOptimizationMode mode, TOptScope* scope = nullptr)
  {
    // The new form is constructed before the assignment destroys the old one. Tests that open
    // several in turn therefore reset fForm first, so that the old one has saved its settings by
    // then.
    fForm = std::make_unique<TOptimizerForm>();
    fForm->Setup(*fCounty.fCenter, fCounty.fProject, mode, scope);
    fForm->show();
  }
  // Next until the page is current; fails when Next stops earlier.
  void NextTo(TWizardPage* page)
  {
    // The limit of 20 steps ends the loop even if Next kept moving without reaching the page. An
    // unchanged index means Next was refused, and the assertion then names the page it stopped on.
    for (int i = 0; i < 20 && fForm->CurrentPage() != page; ++i) {
      const int before = fForm->CurrentIndex();
      fForm->Next();
      if (fForm->CurrentIndex() == before)
        break;
    }
    ASSERT_EQ(fForm->CurrentPage(), page) << "stuck on " << fForm->CurrentPage()->Title().toStdString();
  }
  // A run ends through events, so the wait has to process them. It returns false when the window
  // is still visible after the timeout, one minute unless given.
  bool WaitForClose(int timeout = 60000)
  {
    return QTest::qWaitFor([&] { return !fForm->isVisible(); }, timeout);
  }

  // The order of these members matters: they are destroyed from the last to the first, so the form
  // goes while the project, the command center and the recorded prompts still exist.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TCountyProject fCounty;
  std::unique_ptr<TOptimizerForm> fForm;
};

}  // namespace

TEST_F(OptimizerFormTest, CleanSheetPagesAndFields)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  // Renaming the plural before Open shows which texts follow it: the page titles and descriptions
  // do, while the suffix of the count field still reads "Territories".
  fCounty.Alignment().Territory().SetTerritoryNamePlural("Areas");
  Open(TOptimizationMode::omCleanSheet);
  EXPECT_FALSE(fForm->PageVisible(fForm->IndexOf(fForm->wpScope())));
  EXPECT_EQ(fForm->CurrentPage(), fForm->wpTerritoryCount());
  EXPECT_FALSE(fForm->btnBack()->isEnabled());
  EXPECT_EQ(fForm->btnFinish()->text(), "&Stop");
  EXPECT_EQ(fForm->lbInfo()->text(), "Zentrell Optimizer v1.0");
  EXPECT_EQ(fForm->lbTitle()->text(), "Areas to Create");
  EXPECT_EQ(fForm->lbDescription()->text(), "How many Areas would you like the optimizer to create");
  EXPECT_EQ(fForm->wpCriteria()->Description(), "What are the factors that should be used to create the Areas");
  EXPECT_EQ(fForm->wpDepthOfAnalysis()->Title(), "Depth of Optimization ");
  // Without a scope from the caller the count starts at 100, and the wizard's own scope takes in
  // all 100 counties and no territory.
  EXPECT_EQ(fForm->seTerritoryCount()->value(), 100);
  EXPECT_EQ(fForm->seTerritoryCount()->text(), "100 Territories");
  EXPECT_EQ(fForm->OptScope().TerritoryCount(), 100);
  EXPECT_EQ(fForm->OptScope().Zipcodes().size(), 100u);
  EXPECT_TRUE(fForm->OptScope().Territories().empty());
  EXPECT_FALSE(fForm->cbAffinity()->isEnabled());
  EXPECT_TRUE(fForm->cbxAddUnassigned()->isHidden());
  EXPECT_EQ(fForm->seTolerance()->text(), "± 15%");
  EXPECT_EQ(fForm->cbBalancingFactor()->currentText(), "BIR74");
  EXPECT_EQ(fForm->OptCriteria().DataIndex(), fCounty.fIndex);
  // The count field takes the focus once the window has shown.
  QApplication::setActiveWindow(fForm.get());
  EXPECT_TRUE(QTest::qWaitFor([&] { return fForm->seTerritoryCount()->hasFocus(); }, 2000));
  // The count is held between 2 and 2000: 1 becomes 2 and 5000 becomes 2000, in the scope as well
  // as in the field.
  fForm->seTerritoryCount()->setValue(1);
  EXPECT_EQ(fForm->seTerritoryCount()->value(), 2);
  fForm->seTerritoryCount()->setValue(5000);
  EXPECT_EQ(fForm->OptScope().TerritoryCount(), 2000);
  fForm->seTerritoryCount()->setValue(1234);
  EXPECT_EQ(fForm->seTerritoryCount()->text(), "1,234 Territories");
}

TEST_F(OptimizerFormTest, ACallersCountBelowTwoIsRaisedAndOverridesResetOnlyForQueries)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  fCounty.AddTerritories(4);
  for (const TOptimizationMode mode : {TOptimizationMode::omTouchOptimize, TOptimizationMode::omQueryOptimize}) {
    TOptScope scope;
    // One territory gives a count of 1, below the least the field accepts. The raised value must
    // reach the caller's scope too, not just the field.
    scope.AddTerritoryAndZips(fCounty.Alignment().Territory().Territory(0));
    ASSERT_EQ(scope.TerritoryCount(), 1);
    Open(mode, &scope);
    EXPECT_EQ(fForm->seTerritoryCount()->value(), 2);
    EXPECT_EQ(scope.TerritoryCount(), 2);
    // The wizard works on the caller's object and not on a copy, so changes made in it are visible
    // to the caller.
    EXPECT_EQ(&fForm->OptScope(), &scope);
    EXPECT_EQ(fForm->OptCriteria().ResetOverrides(), mode == TOptimizationMode::omQueryOptimize);
    EXPECT_TRUE(fForm->cbAffinity()->isEnabled());
    // The scope is local to the loop and the form refers to it, so the form has to go first.
    fForm.reset();
  }
}

TEST_F(OptimizerFormTest, ExistingTerritoriesScopeTreeAndTheScopeItBuilds)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  fCounty.AddTerritories(5);
  TTerritoryList& list = fCounty.Alignment().Territory();
  // A locked and a hidden territory cannot be optimized: of the five, three start checked, and
  // these two show as disabled in the tree.
  list.Territory(1)->SetLocked(true);
  list.Territory(2)->SetVisible(false);
  // Two counties stay unassigned.
  const auto& zips = fCounty.Alignment().Zipcode().ZipcodeList();
  TTerritoryZips loose;
  loose.Add(zips[0].get());
  loose.Add(zips[1].get());
  fCounty.fCenter->UnassignZips(loose);
  // The preparation is dropped from the history, so the wizard opens with nothing to undo.
  fCounty.fCenter->Clear();

  Open(TOptimizationMode::omExistingTerritories);
  EXPECT_EQ(fForm->CurrentPage(), fForm->wpScope());
  EXPECT_FALSE(fForm->cbxAddUnassigned()->isHidden());
  EXPECT_EQ(fForm->cbxAddUnassigned()->text(), "Include unassigned " + fCounty.Alignment().Zipcode().ShapeNamePlural());
  EXPECT_EQ(CheckedTerritoryCount(fCounty.Alignment()), 3);
  TScopeTree& tree = *fForm->tvScope();
  EXPECT_FALSE(tree.FindTerritory(list.Territory(1))->flags() & Qt::ItemIsEnabled);
  EXPECT_FALSE(tree.FindTerritory(list.Territory(2))->flags() & Qt::ItemIsEnabled);

  // Nothing checked: Next is disabled.
  tree.SelectAll(false);
  EXPECT_FALSE(fForm->btnNext()->isEnabled());
  tree.SetChecked(tree.FindTerritory(list.Territory(0)), true);
  // SetChecked is followed by a call of the hook by hand, so that the button can be checked at
  // once. The two checks after it go without the call, and Next must still find them when it
  // builds the scope.
  tree.fOnChecksChanged();
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  tree.SetChecked(tree.FindTerritory(list.Territory(3)), true);
  tree.SetChecked(tree.FindTerritory(list.Territory(4)), true);

  struct TCase {
    bool fUnassigned;
    std::size_t fZips;
  };
  std::size_t checkedZips = 0;
  for (int i : {0, 3, 4})
    checkedZips += std::size_t(list.Territory(i)->Zipcodes().Count());
  // Going back and on again has to rebuild the scope, not add to it: the second pass finds the
  // same three territories and exactly two more counties, the unassigned ones.
  for (const TCase& c : {TCase{false, checkedZips}, TCase{true, checkedZips + 2}}) {
    fForm->cbxAddUnassigned()->setChecked(c.fUnassigned);
    fForm->Next();
    ASSERT_EQ(fForm->CurrentPage(), fForm->wpTerritoryCount());
    EXPECT_EQ(fForm->seTerritoryCount()->value(), 3);
    EXPECT_EQ(fForm->OptScope().TerritoryCount(), 3);
    EXPECT_EQ(fForm->OptScope().Territories(),
              (TSimpleTerritoryList{list.Territory(0), list.Territory(3), list.Territory(4)}));
    EXPECT_EQ(fForm->OptScope().Zipcodes().size(), c.fZips);
    fForm->Back();
    EXPECT_EQ(fForm->CurrentPage(), fForm->wpScope());
  }
}

TEST_F(OptimizerFormTest, CriteriaPageNeedsMoreThanFiveZipCodesWithDataPerTerritory)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  fCounty.Alignment().Zipcode().SetShapeNamePlural("Counties");
  struct TCase {
    int fCount;
    int fWithData;  // of the 100 counties
    bool fNext;
  };
  // The counties with data must exceed five times the count. For 19 territories the limit is 95,
  // so 96 pass and 95 do not; for 20 it is 100, which all the counties together only equal; for 2
  // it is 10, so 11 pass.
  const TCase cases[] = {{19, 100, true}, {20, 100, false}, {19, 96, true}, {19, 95, false}, {2, 11, true},
                         {2, 10, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fCount << " territories, " << c.fWithData << " with data");
    int i = 0;
    // The first fWithData counties get a value and the rest zero, which counts as no data. This is
    // done before Open, so the form sees the figures of its own case.
    for (const auto& z : fCounty.Alignment().Zipcode().ZipcodeList())
      z->SetNumbericData(fCounty.fIndex, i++ < c.fWithData ? 10 : 0);
    Open(TOptimizationMode::omCleanSheet);
    fForm->seTerritoryCount()->setValue(c.fCount);
    fForm->Next();
    ASSERT_EQ(fForm->CurrentPage(), fForm->wpCriteria());
    EXPECT_EQ(fForm->btnNext()->isEnabled(), c.fNext);
    if (c.fNext) {
      EXPECT_TRUE(fForm->HintText().isEmpty());
    } else {
      // The hint uses the plural set above in lower case: "Counties" becomes "counties".
      EXPECT_EQ(fForm->HintText(), "There are not enough counties with data to create this many territories");
    }
    fForm.reset();
  }
}

TEST_F(OptimizerFormTest, StoredCriteriaAreShownAndEditsAreSavedWhenTheWindowGoes)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  struct TCase {
    QByteArray fStored;
    QString fDepth;
    int fTolerance;
    int fAffinity;
  };
  // Stored tolerances are fractions and the field shows percent, so 0.2 appears as 20. A key that
  // is missing, or a depth that is not known, falls back to the defaults: Enhanced Shape &
  // Balance, 15 percent and the first affinity.
  const TCase cases[] = {
      {R"({"Depth of Optimization": "dooOvernight", "Upper Tolerance": 0.2, "Location Criteria": "laRepLocation"})",
       "Overnight", 20, 1},
      {R"({"Depth of Optimization": "not a depth"})", "Enhanced Shape & Balance", 15, 0},
      {"", "Enhanced Shape & Balance", 15, 0},
      // Whole-number keys holding a fraction, a negative, a huge value or a
      // text: the wizard opens, the other keys applied.
      {R"({"Population": 2.5, "Depth of Optimization": "dooOvernight", "Upper Tolerance": 0.25, "Location Criteria": "laRepLocation"})",
       "Overnight", 25, 1},
      {R"({"Natural Boundaries Threshold": -7, "Upper Tolerance": 0.1, "Location Criteria": "laDisruptionRepLocation"})",
       "Enhanced Shape & Balance", 10, 2},
      {R"({"Core Count": 1e300, "Population": 99999999999, "Depth of Optimization": "dooSimpleBalance", "Upper Tolerance": 0.3})",
       "Simple Balance", 30, 0},
      {R"({"Population": "many", "Core Count": "all", "Depth of Optimization": "dooOvernight", "Upper Tolerance": 0.05})",
       "Overnight", 5, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fStored.toStdString());
    ASSERT_NO_FATAL_FAILURE(WriteCriteria(c.fStored));
    Open(TOptimizationMode::omCleanSheet);
    EXPECT_EQ(fForm->cbDepthOfOptimization()->currentText(), c.fDepth);
    EXPECT_EQ(fForm->seTolerance()->value(), c.fTolerance);
    EXPECT_EQ(fForm->cbAffinity()->currentIndex(), c.fAffinity);
    // Destroying the form is part of the case: with nothing edited it must not write the file
    // again.
    fForm.reset();
    // The whole-number faults are reported once, and the file, unchanged in
    // the window, is left as it is.
    const bool fault = c.fStored.contains("Population") || c.fStored.contains("Threshold");
    EXPECT_EQ(ErrorsNaming(fPrompts, TOptCriteria::FileName()), fault ? 1 : 0);
    if (fault) {
      QFile file(TOptCriteria::FileName());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), c.fStored);
      EXPECT_FALSE(QFile::exists(TOptCriteria::FileName() + ".damaged"));
    }
    // Emptied so that the count of errors in the next case starts from zero.
    fPrompts.fRecords.clear();
  }
  WriteCriteria(QByteArray());
  Open(TOptimizationMode::omCleanSheet);
  // The single tolerance field sets both limits: 30 is saved as 0.3 above and -0.3 below.
  fForm->seTolerance()->setValue(30);
  fForm->cbDepthOfOptimization()->setCurrentIndex(0);
  fForm->close();
  fForm.reset();
  const TOptCriteria saved = SavedCriteria();
  EXPECT_DOUBLE_EQ(saved.UpperTolerance(), 0.3);
  EXPECT_DOUBLE_EQ(saved.LowerTolerance(), -0.3);
  EXPECT_EQ(saved.DepthOfOptimization(), dooSimpleBalance);
  EXPECT_EQ(saved.DataName(), "BIR74");
  // Opening with no settings file at all is a normal start and is not reported.
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // A folder in the file's place is reported once and left as it is.
  WriteCriteria(QByteArray());
  // Makes a folder with the name of the settings file, so it can be neither read nor replaced as a
  // file. The next call of WriteCriteria removes it again.
  ASSERT_TRUE(QDir().mkpath(TOptCriteria::FileName()));
  Open(TOptimizationMode::omCleanSheet);
  EXPECT_NO_THROW(fForm.reset());
  // One record covers both the opening and the destruction of the form: the second adds no report
  // of its own.
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains("Optimizer.json"));
  EXPECT_TRUE(QFileInfo(TOptCriteria::FileName()).isDir());
}

// Opened and cancelled over a settings file it could not read, the window
// leaves the file as it is; a change made in it is saved, the damaged file
// kept beside the new one first.
TEST_F(OptimizerFormTest, ADamagedSettingsFileIsNotSavedOverOnOpenAndCancel)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  const QString name = TOptCriteria::FileName();
  for (const QByteArray& damaged :
       {QByteArray("\x00\x01binary\xFF", 10), QByteArray(R"({"Population": 150.5, "Upper Tolerance": 0.2})")}) {
    SCOPED_TRACE(damaged.toStdString());
    ASSERT_NO_FATAL_FAILURE(WriteCriteria(damaged));
    // A copy kept by an earlier pass would spoil the check below that cancelling makes none.
    QFile::remove(name + ".damaged");
    Open(TOptimizationMode::omCleanSheet);
    fForm->Cancel();
    fForm.reset();
    EXPECT_EQ(ErrorsNaming(fPrompts, name), 1);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: a file that was merely parsed and written again would fail here.
    EXPECT_EQ(file.readAll(), damaged);
    file.close();
    EXPECT_FALSE(QFile::exists(name + ".damaged"));

    Open(TOptimizationMode::omCleanSheet);
    // One real change is enough to make the form save when it goes. The old bytes must then be
    // found in the ".damaged" file and the new value in the settings file.
    fForm->seTolerance()->setValue(30);
    fForm.reset();
    QFile kept(name + ".damaged");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_DOUBLE_EQ(SavedCriteria().UpperTolerance(), 0.3);
    // Still one after two openings of the same unread file: the second opening does not repeat the
    // report.
    EXPECT_EQ(ErrorsNaming(fPrompts, name), 1);
    QFile::remove(name + ".damaged");
    fPrompts.fRecords.clear();
  }
}

TEST_F(OptimizerFormTest, NaturalBoundariesThresholdOnlyInTouchOptimizeAndSaved)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  fCounty.AddTerritories(4);
  ASSERT_NO_FATAL_FAILURE(WriteCriteria(R"({"Natural Boundaries": true, "Natural Boundaries Threshold": 7})"));
  // Without the conurbations file the box is disabled and unchecked.
  Open(TOptimizationMode::omExistingTerritories);
  EXPECT_FALSE(fForm->cbxNaturalBoundaries()->isEnabled());
  EXPECT_FALSE(fForm->cbxNaturalBoundaries()->isChecked());
  // The stored choice stays in the criteria although the box shows unchecked, so opening without
  // the conurbations file does not lose it.
  EXPECT_TRUE(fForm->OptCriteria().NaturalBoundaries());
  fForm.reset();

  QFile conurbations(fCounty.fCounties.fDir.filePath("nc.conurbations"));
  // The file is left empty: here its presence alone makes the box available.
  ASSERT_TRUE(conurbations.open(QIODevice::WriteOnly));
  conurbations.close();
  // Existing territories come first because only the touch pass edits the threshold. Both passes
  // can then expect the stored 7, and the 3 saved at the end comes from the last form.
  for (const TOptimizationMode mode : {TOptimizationMode::omExistingTerritories, TOptimizationMode::omTouchOptimize}) {
    TOptScope scope;
    scope.AddTerritoryAndZips(fCounty.Alignment().Territory().Territory(0));
    scope.AddTerritoryAndZips(fCounty.Alignment().Territory().Territory(1));
    Open(mode, &scope);
    const bool touch = mode == TOptimizationMode::omTouchOptimize;
    EXPECT_TRUE(fForm->cbxNaturalBoundaries()->isEnabled());
    EXPECT_TRUE(fForm->cbxNaturalBoundaries()->isChecked());
    // isHidden tells whether the field itself was hidden. isVisible would also be false just
    // because its page is not the current one.
    EXPECT_EQ(fForm->seThreshold()->isHidden() == false, touch);
    EXPECT_EQ(fForm->lbThreshold()->isHidden() == false, touch);
    EXPECT_EQ(fForm->seThreshold()->value(), 7);
    // Clearing the box hides the threshold in either mode. It is checked again so that the next
    // pass still reads the setting as on.
    fForm->cbxNaturalBoundaries()->setChecked(false);
    EXPECT_TRUE(fForm->seThreshold()->isHidden());
    fForm->cbxNaturalBoundaries()->setChecked(true);
    if (touch)
      fForm->seThreshold()->setValue(3);
    // Saves the settings for the next pass, and must happen before the local scope the form uses
    // goes away.
    fForm.reset();
  }
  EXPECT_EQ(SavedCriteria().NaturalBoundariesThreshold(), 3);
}

TEST_F(OptimizerFormTest, NaturalBoundariesLeftOutAreReportedInTheResult)
{
  // A conurbation far from every county: no county is tagged.
  ASSERT_NO_FATAL_FAILURE(fCounty.Load(
      QByteArray(), R"({"Conurbations": [{"ID": "Far", "Shape": [[[-100, 30], [-100, 31], [-99, 31], [-99, 30],
                    [-100, 30]]]}], "Links": []})"));
  // Load must have gone through the project for this to be set; otherwise the run would have no
  // conurbations to report on.
  ASSERT_NE(fCounty.fProject.Conurbations(), nullptr);
  ASSERT_NO_FATAL_FAILURE(WriteCriteria(R"({"Depth of Optimization": "dooSimpleBalance", "Natural Boundaries": true})"));
  Open(TOptimizationMode::omCleanSheet);
  EXPECT_TRUE(fForm->cbxNaturalBoundaries()->isChecked());
  fForm->seTerritoryCount()->setValue(4);
  NextTo(fForm->wpOptimizationProgress());
  ASSERT_TRUE(WaitForClose());
  EXPECT_EQ(fCounty.Alignment().Territory().Count(), 4);
  // The run itself succeeds with four territories. Leaving out the boundaries is told afterwards
  // as information, not as an error, and names all 100 counties since none was tagged.
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkInformation);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith("Natural boundaries left out: 100 "))
      << fPrompts.fRecords[0].fText.toStdString();
  fForm.reset();
}

TEST_F(OptimizerFormTest, CancelDuringARunChangesNothingAndTheWindowWaitsForTheEnd)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  fCounty.AddTerritories(6);
  // The cancel only means something while the optimizer is still working, which the assertion on
  // Running below makes sure of.
  ASSERT_NO_FATAL_FAILURE(WriteCriteria(R"({"Depth of Optimization": "dooOvernight"})"));
  for (const bool closeButton : {false, true}) {
    SCOPED_TRACE(closeButton ? "title bar close" : "Cancel");
    const QByteArray before = fCounty.Json();
    Open(TOptimizationMode::omExistingTerritories);
    NextTo(fForm->wpOptimizationProgress());
    ASSERT_TRUE(fForm->Running());
    EXPECT_FALSE(fForm->btnBack()->isEnabled());
    EXPECT_FALSE(fForm->btnNext()->isEnabled());
    EXPECT_TRUE(fForm->btnFinish()->isEnabled());
    // The title bar and the Cancel button must lead to the same request: the first press only asks
    // the run to end and does not close the window at once.
    if (closeButton)
      fForm->close();
    else
      QTest::mouseClick(fForm->btnCancel(), Qt::LeftButton);
    EXPECT_TRUE(fForm->CancelRequested());
    EXPECT_FALSE(fForm->btnCancel()->isEnabled());
    // Refused while the run goes on, whichever way it is asked.
    fForm->close();
    fForm->reject();
    // The run may come to its end during these calls, so the window is required to be visible only
    // if it is still going.
    if (fForm->Running()) {
      EXPECT_TRUE(fForm->isVisible());
    }
    ASSERT_TRUE(WaitForClose());
    EXPECT_FALSE(fForm->Running());
    // A cancelled run leaves no trace: the same alignment, no undo step, no notification and no
    // message.
    EXPECT_EQ(fCounty.Json(), before);
    EXPECT_FALSE(fCounty.fCenter->CanUndo());
    EXPECT_TRUE(fPrompts.fNotifications.empty());
    EXPECT_TRUE(fPrompts.fRecords.empty());
    // Checks that the cursor set for the run was taken back on this path as well.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    fForm.reset();
  }
}

TEST_F(OptimizerFormTest, StopCommitsTheResultSoFarAndNotifies)
{
  ASSERT_NO_FATAL_FAILURE(fCounty.Load());
  ASSERT_NO_FATAL_FAILURE(WriteCriteria(R"({"Depth of Optimization": "dooOvernight"})"));
  const QByteArray before = fCounty.Json();
  Open(TOptimizationMode::omCleanSheet);
  fForm->seTerritoryCount()->setValue(6);
  NextTo(fForm->wpOptimizationProgress());
  ASSERT_TRUE(fForm->Running());
  // The Finish button carries the text "Stop". Pressing it ends the search early but keeps the
  // result, so Cancel stays enabled until the window closes.
  QTest::mouseClick(fForm->btnFinish(), Qt::LeftButton);
  EXPECT_TRUE(fForm->StopRequested());
  EXPECT_FALSE(fForm->btnFinish()->isEnabled());
  EXPECT_TRUE(fForm->btnCancel()->isEnabled());
  ASSERT_TRUE(WaitForClose());
  // A stopped run counts as accepted, unlike a cancelled one.
  EXPECT_EQ(fForm->result(), QDialog::Accepted);
  EXPECT_EQ(fCounty.Alignment().Territory().Count(), 6);
  // Even when stopped early, the result has to be complete: each county belongs to some territory.
  for (const auto& z : fCounty.Alignment().Zipcode().ZipcodeList())
    EXPECT_NE(z->Territory(), nullptr) << z->ID().toStdString();
  ASSERT_EQ(fPrompts.fNotifications.size(), 1u);
  EXPECT_EQ(fPrompts.fNotifications[0].fName, "Optimizer");
  EXPECT_EQ(fPrompts.fNotifications[0].fTitle, "Territory Optimizer");
  // The time differs from run to run, so only its form is checked: groups of three digits and one
  // decimal, as in "6 Territories created in 1,234.5 seconds".
  EXPECT_TRUE(QRegularExpression("^6 Territories created in \\d{1,3}(,\\d{3})*\\.\\d seconds$")
                  .match(fPrompts.fNotifications[0].fText)
                  .hasMatch())
      << fPrompts.fNotifications[0].fText.toStdString();
  EXPECT_TRUE(fPrompts.fRecords.empty());
  // One step, undone as a whole.
  fCounty.fCenter->Undo();
  EXPECT_FALSE(fCounty.fCenter->CanUndo());
  ExpectSameAlignment(before, fCounty.Json());
  fForm.reset();
  // The count edited in the wizard does not disturb the stored depth, which is still there after
  // the form has gone.
  EXPECT_EQ(SavedCriteria().DepthOfOptimization(), dooOvernight);
}

namespace {

// "East" holds the eastern counties and may be served from Charlotte (a
// mainland county) or from a point in the sea; "West" holds Cherokee county
// alone and has no links.
const QByteArray kIslands = R"({"Islands": [
  {"Name": "East", "Box": {"Maximum": [-75.0, 37.0], "Minimum": [-79.0, 33.0]}, "Status": "isIgnored",
   "Possible Links": [{"Name": "Charlotte", "Location": [-80.84, 35.23]}, {"Name": "Sea", "Location": [-70.0, 35.0]}]},
  {"Name": "West", "Box": {"Maximum": [-83.95, 35.3], "Minimum": [-84.5, 34.9]}, "Status": "isIgnored"}]})";

// Sorts the counties by the island they were given when the project loaded, so a test can put data
// on an island or on the mainland by position. The settings file is cleared first by the base
// SetUp.
class IslandPagesTest : public OptimizerFormTest {
protected:
  void SetUp() override
  {
    OptimizerFormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(fCounty.Load(kIslands));
    ASSERT_EQ(fCounty.Islands().Count(), 2);
    for (const auto& z : fCounty.Alignment().Zipcode().ZipcodeList()) {
      if (z->IslandIndex() == 0)
        fEast.push_back(z.get());
      else if (z->IslandIndex() == 1)
        fWest.push_back(z.get());
      else
        fMainland.push_back(z.get());
    }
    // The figures test gives data to as many as 35 eastern counties, and SetData indexes them
    // without a check of its own.
    ASSERT_GE(fEast.size(), 35u);
    ASSERT_EQ(fWest.size(), 1u);
  }
  // The data: the first withValue eastern counties share eastValue, the
  // first mainland county holds mainlandValue, West holds westValue, the
  // others nothing.
  void SetData(int withValue, double eastValue, double mainlandValue, double westValue = 0)
  {
    for (const auto& z : fCounty.Alignment().Zipcode().ZipcodeList())
      z->SetNumbericData(fCounty.fIndex, 0);
    for (int i = 0; i < withValue; ++i)
      fEast[std::size_t(i)]->SetNumbericData(fCounty.fIndex, eastValue / withValue);
    fMainland[0]->SetNumbericData(fCounty.fIndex, mainlandValue);
    fWest[0]->SetNumbericData(fCounty.fIndex, westValue);
  }
  // The page belongs to the form, so a reference from here ends with it and has to be fetched
  // again after the next Open.
  TIslandPage& Page(int island) const { return *fForm->IslandPages()[std::size_t(island)]; }
  bool Shown(int island) const { return fForm->PageVisible(fForm->IndexOf(Page(island).Page())); }

  std::vector<TZipcode*> fEast, fWest, fMainland;
};

}  // namespace

TEST_F(IslandPagesTest, FiguresDefaultChoicesAndBounds)
{
  enum TChoice { cHidden, cUnassigned, cDedicated, cDedicatedOnly };
  struct TCase {
    int fCount, fWithValue;
    double fEast, fMainland;
    TChoice fChoice;
    QString fFTEs;
    double fMaximum;
    int fSpin;
  };
  // FTEs are the island's share of the data times the count: 59 of 10,000 times 100 is 0.59. From
  // 0.60 the island starts as dedicated, and from 0.85 that is the only choice besides leaving it
  // unassigned. The maximum is a tenth of the counties with data, rounded and at least 1. It also
  // caps the figure, so 300 of 10,000 with 25 counties shows 2.00 and not 3.00.
  const TCase cases[] = {
      {100, 10, 59, 9941, cUnassigned, "0.59", 1, 1},
      {100, 10, 60, 9940, cDedicated, "0.60", 1, 1},
      {100, 10, 84, 9916, cDedicated, "0.84", 1, 1},
      {100, 10, 85, 9915, cDedicatedOnly, "0.85", 1, 1},
      {100, 35, 300, 9700, cDedicatedOnly, "3.00", 4, 3},  // 3.5 rounds to 4
      {100, 25, 300, 9700, cDedicatedOnly, "2.00", 2, 2},  // 2.5 rounds to 2
      {100, 0, 0, 9700, cHidden, "", 1, 0},                // no data on the island
      {100, 0, 0, 0, cHidden, "", 1, 0},                   // no data anywhere
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fWithValue << " counties of " << c.fEast << " against " << c.fMainland);
    SetData(c.fWithValue, c.fEast, c.fMainland);
    Open(TOptimizationMode::omCleanSheet);
    fForm->seTerritoryCount()->setValue(c.fCount);
    // The island is owned by the project, not by the form, so its status and figures are read
    // there directly.
    TIsland& east = *fCounty.Islands()[0];
    EXPECT_EQ(east.maximumFTEs(), c.fMaximum);
    EXPECT_EQ(east.Zipcodes().Count(), int(fEast.size()));
    // West has no data in these cases, so its page stays out and its status is ignored whatever
    // East does.
    EXPECT_FALSE(Shown(1));
    EXPECT_EQ(fCounty.Islands()[1]->Status(), isIgnored);
    EXPECT_EQ(Shown(0), c.fChoice != cHidden);
    if (c.fChoice == cHidden) {
      EXPECT_EQ(east.Status(), isIgnored);
      EXPECT_EQ(east.calculatedFTEs(), 0);
      // A hidden page has no choice to check; the form is reset here because the end of the loop
      // is skipped.
      fForm.reset();
      continue;
    }
    TIslandPage& page = Page(0);
    // The same sentence is held in two notations: with bracket tags in the question and as HTML in
    // the label.
    EXPECT_EQ(page.Question(), "How should we handle [B][COLOR=#CC0000]East[/COLOR][/B] which has "
                               "[B][COLOR=#CC0000]" + c.fFTEs + " FTEs[/COLOR][/B]?");
    EXPECT_EQ(page.flTitle()->text(), "How should we handle <b><font color=\"#CC0000\">East</font></b> which has "
                                      "<b><font color=\"#CC0000\">" + c.fFTEs + " FTEs</font></b>?");
    EXPECT_EQ(page.seDedicated()->maximum(), int(c.fMaximum));
    EXPECT_EQ(page.seDedicated()->value(), c.fSpin);
    EXPECT_EQ(page.rbUnassigned()->isChecked(), c.fChoice == cUnassigned);
    EXPECT_EQ(page.rbDedicated()->isChecked(), c.fChoice != cUnassigned);
    EXPECT_EQ(east.Status(), c.fChoice == cUnassigned ? isIgnored : isDedicated);
    if (c.fChoice != cUnassigned) {
      EXPECT_EQ(east.FTEs(), c.fSpin);
    }
    // At 0.85 FTEs and above the island may no longer be served from elsewhere, so the custom
    // choice and the links are closed together.
    EXPECT_EQ(page.rbCustom()->isEnabled(), c.fChoice != cDedicatedOnly);
    EXPECT_EQ(page.GetServedFrom(0)->isEnabled(), c.fChoice != cDedicatedOnly);
    // The link in the sea lies in no county: never a choice.
    EXPECT_FALSE(page.GetServedFrom(1)->isEnabled());
    EXPECT_EQ(page.GetServedFrom(2), nullptr);
    // The choices are one group: the island page sits between the criteria
    // and the depth pages.
    EXPECT_EQ(page.Choices()->buttons().size(), 5);
    EXPECT_EQ(fForm->IndexOf(page.Page()), fForm->IndexOf(fForm->wpCriteria()) + 1);
    EXPECT_EQ(page.Page()->Title(), "Islands");
    EXPECT_EQ(page.Page()->Description(), "How should we handle East");
    fForm.reset();
  }
}

TEST_F(IslandPagesTest, AnIslandWithoutLinksAndTheServingZipCodeTypedByTheUser)
{
  // West holds 40 of 9,100, far below one territory but not zero, which is enough to bring up its
  // page.
  SetData(10, 60, 9000, 40);
  Open(TOptimizationMode::omCleanSheet);
  fForm->seTerritoryCount()->setValue(2);
  ASSERT_TRUE(Shown(1));
  TIslandPage& west = Page(1);
  for (int k = 0; k < TIslandPage::kLinkButtons; ++k)
    EXPECT_EQ(west.GetServedFrom(k), nullptr);
  EXPECT_EQ(west.rbCustom()->pos().y(), 148);
  EXPECT_EQ(west.Choices()->buttons().size(), 3);

  NextTo(west.Page());
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  west.rbCustom()->click();
  EXPECT_EQ(fCounty.Islands()[1]->Status(), isRemote);
  EXPECT_FALSE(west.teCustom()->isHidden());
  EXPECT_TRUE(west.seDedicated()->isHidden());
  EXPECT_FALSE(fForm->btnNext()->isEnabled());

  // A point county, an island county and an unknown code do not serve.
  TZipcode* point = fMainland[1];
  // Clearing the shape turns this county into a point, the first of the three kinds of code to be
  // refused.
  point->Shape()->Clear();
  ASSERT_TRUE(point->IsPoint());
  TZipcode* server = fMainland[2];
  // Reads the palette at each call, since the colour changes as the text is typed.
  const auto textColor = [&] { return west.teCustom()->palette().color(QPalette::Text); };
  for (const QString& id : {point->ID(), fEast[3]->ID(), QString("99999")}) {
    SCOPED_TRACE(id.toStdString());
    west.teCustom()->setText(id);
    EXPECT_EQ(textColor(), QColor(Qt::red));
    EXPECT_FALSE(fForm->btnNext()->isEnabled());
    // No good code has been typed so far, so there is no earlier server to fall back on and the
    // field remains null.
    EXPECT_EQ(fCounty.Islands()[1]->ServicedFrom(), nullptr);
  }
  // The space in front is ignored when the county is looked up, but the text is stored exactly as
  // typed.
  west.teCustom()->setText(" " + server->ID());
  EXPECT_EQ(textColor(), QColor(Qt::black));
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  EXPECT_EQ(fCounty.Islands()[1]->ServicedFrom(), server);
  EXPECT_EQ(fCounty.Islands()[1]->CustomServicedFrom(), " " + server->ID());
  // A bad code afterwards keeps the server but not Next.
  west.teCustom()->setText(fEast[0]->ID());
  EXPECT_FALSE(fForm->btnNext()->isEnabled());
  EXPECT_EQ(fCounty.Islands()[1]->ServicedFrom(), server);
  // A good code is put back so that Next is open for the steps below.
  west.teCustom()->setText(server->ID());

  // Shown again, the page keeps the choice.
  fForm->Next();
  fForm->Back();
  EXPECT_EQ(fForm->CurrentPage(), west.Page());
  EXPECT_TRUE(west.rbCustom()->isChecked());
  EXPECT_EQ(fCounty.Islands()[1]->Status(), isRemote);
  EXPECT_EQ(fCounty.Islands()[1]->ServicedFrom(), server);

  // A link of East serves from its county; a double click goes on.
  fForm->Back();
  TIslandPage& east = Page(0);
  ASSERT_EQ(fForm->CurrentPage(), east.Page());
  // A link gives its county at once, with no text to check, and the status changes to remote as
  // with a typed code.
  east.GetServedFrom(0)->click();
  EXPECT_EQ(fCounty.Islands()[0]->Status(), isRemote);
  EXPECT_EQ(fCounty.Islands()[0]->ServicedFrom(), fCounty.Islands()[0]->Link()[0]->Zipcode());
  ASSERT_NE(fCounty.Islands()[0]->ServicedFrom(), nullptr);
  // Choosing by double click also does the work of Next and lands on the page of West.
  QTest::mouseDClick(east.GetServedFrom(0), Qt::LeftButton);
  EXPECT_EQ(fForm->CurrentPage(), west.Page());
}

// Served From... serves from what its text field last stored, whatever link
// was picked in between, in both orders: the page never shows one zip code
// while the island is served from another.
TEST_F(IslandPagesTest, ServedFromKeepsWhatTheTextFieldStoredAcrossALinkPickedInBetween)
{
  // West gets no data and so no page, and East is small enough for all its choices to be open.
  SetData(10, 60, 9940);
  Open(TOptimizationMode::omCleanSheet);
  fForm->seTerritoryCount()->setValue(2);
  ASSERT_TRUE(Shown(0));
  TIslandPage& east = Page(0);
  TIsland& island = *fCounty.Islands()[0];
  TZipcode* link = island.Link()[0]->Zipcode();
  ASSERT_NE(link, nullptr);
  // The typed county must differ from the link's county, or the test could not tell which of them
  // serves the island.
  TZipcode* server = fMainland[0] == link ? fMainland[1] : fMainland[0];
  NextTo(east.Page());
  ASSERT_TRUE(east.GetServedFrom(0)->isEnabled());
  ASSERT_TRUE(east.rbCustom()->isEnabled());
  // What the page shows it serves from: the typed code with Served From...,
  // the link's zip code with a link.
  const auto shown = [&]() -> TZipcode* {
    if (east.rbCustom()->isChecked())
      return fCounty.Alignment().Zipcode().Find(east.teCustom()->text().trimmed(), false);
    return east.GetServedFrom(0)->isChecked() ? link : nullptr;
  };
  const auto expectServedAsShown = [&](TZipcode* expected) {
    EXPECT_EQ(island.Status(), isRemote);
    EXPECT_EQ(island.ServicedFrom(), expected);
    EXPECT_EQ(shown(), expected);
    // Next follows from whether there is a server: with none expected it has to be disabled.
    EXPECT_EQ(fForm->btnNext()->isEnabled(), expected != nullptr);
  };

  // Typed, then a link, then Served From... again.
  east.rbCustom()->click();
  east.teCustom()->setText(server->ID());
  expectServedAsShown(server);
  east.GetServedFrom(0)->click();
  expectServedAsShown(link);
  // Going back to the custom choice must bring back the typed county, although the link replaced
  // it in the island a step before.
  east.rbCustom()->click();
  expectServedAsShown(server);
  EXPECT_EQ(east.teCustom()->text(), server->ID());
  // Shown again, the page applies its choice again.
  fForm->Next();
  fForm->Back();
  ASSERT_EQ(fForm->CurrentPage(), east.Page());
  expectServedAsShown(server);

  // The reverse: a link first, then Served From... with a field that stored
  // nothing yet serves from nothing and keeps Next disabled; typed, then the
  // link again, then Served From....
  fForm.reset();
  WriteCriteria(QByteArray());  // as the first time, without the settings saved at close
  // The island keeps its server and typed text beyond the life of a form, so both are cleared to
  // start the reverse order with an empty field.
  island.SetCustomServicedFrom(QString());
  island.SetServicedFrom(nullptr);
  Open(TOptimizationMode::omCleanSheet);
  fForm->seTerritoryCount()->setValue(2);
  // The earlier page went with the first form, so a new reference is taken and the old one is not
  // used again.
  TIslandPage& again = Page(0);
  NextTo(again.Page());
  again.GetServedFrom(0)->click();
  EXPECT_EQ(island.ServicedFrom(), link);
  again.rbCustom()->click();
  EXPECT_EQ(island.Status(), isRemote);
  // The link's county must not linger: with an empty text field the island is served from nowhere,
  // and Next is closed.
  EXPECT_EQ(island.ServicedFrom(), nullptr);
  EXPECT_TRUE(again.teCustom()->text().isEmpty());
  EXPECT_FALSE(fForm->btnNext()->isEnabled());
  again.teCustom()->setText(server->ID());
  EXPECT_EQ(island.ServicedFrom(), server);
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
  again.GetServedFrom(0)->click();
  EXPECT_EQ(island.ServicedFrom(), link);
  again.rbCustom()->click();
  EXPECT_EQ(island.ServicedFrom(), server);
  EXPECT_TRUE(fForm->btnNext()->isEnabled());
}

TEST_F(IslandPagesTest, DedicatedIslandsAsLargeAsTheCountStopTheWizard)
{
  // East holds 900 of 1,000, which for two territories is 1.8 FTEs. With 20 counties its maximum
  // is 2, so the page starts with 2 dedicated territories, as many as are to be created in all.
  SetData(20, 900, 100);
  Open(TOptimizationMode::omCleanSheet);
  fForm->seTerritoryCount()->setValue(2);
  ASSERT_TRUE(Shown(0));
  EXPECT_EQ(fCounty.Islands()[0]->Status(), isDedicated);
  EXPECT_EQ(fCounty.Islands()[0]->FTEs(), 2);
  const QByteArray before = fCounty.Json();
  // Reaching the last page would normally start the run. Here the wizard closes at that point,
  // before anything runs, with one message as the only sign.
  NextTo(fForm->wpOptimizationProgress());
  EXPECT_FALSE(fForm->isVisible());
  EXPECT_FALSE(fForm->Running());
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Too many dedicated island Territories");
  // The refusal comes before the alignment is touched, so there is neither a change nor an undo
  // step.
  EXPECT_EQ(fCounty.Json(), before);
  EXPECT_FALSE(fCounty.fCenter->CanUndo());
  fForm.reset();
  // The criteria are saved all the same.
  EXPECT_TRUE(QFile::exists(TOptCriteria::FileName()));
}
