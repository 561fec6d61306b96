// The personnel assignment wizard on the county alignment: ten reps on
// T0..T9, T10 and T11 vacant, the managers without the rep role.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include "dialogs/AssignPersonnelForm.h"
#include "EditFormFixture.h"
#include "geometry/Projection.h"
#include "model/GeoCenter.h"
#include "optimizer/AssignPersonnel.h"
#include "reports/PersonnelTableReport.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "tests/common/TestSupport.h"

namespace {

// Tests arrange the alignment and fAssign first, call Open, and then walk the wizard with Choose
// and NextTo. fAssign carries the settings and the results of a run, so a test can read there what
// the form has stored or calculated.
class AssignPersonnelFormTest : public TEditFormFixture {
protected:
  void SetUp() override
  {
    TEditFormFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone. Without this check the
    // loop would go on with an alignment that may not be there.
    if (HasFatalFailure())
      return;
    for (int k = 0; k < 16; ++k) {
      // P10 to P15 lose the rep role. The ratings run 1, 2, 3, 4 and start over, so P0, P4 and P8
      // have 1, and six of the ten reps lie below 2.5.
      Rep(QString("P%1").arg(k))->SetIsRep(k < 10);
      Rep(QString("P%1").arg(k))->SetPerformanceRating(1 + k % 4);
    }
    // Records the files the form wants to open instead of passing them to the desktop.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }
  // The opener holds a pointer to this fixture, so it has to be taken out before the fixture is
  // destroyed.
  void TearDown() override { SetUrlOpener(nullptr); }

  TTerritory* T(int i) const { return fAlignment.Territory().Territory(i); }
  void Open()
  {
    fForm.Prepare(fAlignment, *fCenter, fAssign, fPreferences);
    fForm.show();
  }
  // Clicks instead of setting the state, so handlers of the click run as well. A click on a
  // disabled button does nothing, hence the assertion.
  void Choose(QRadioButton* rb)
  {
    ASSERT_TRUE(rb->isEnabled()) << rb->text().toStdString();
    rb->click();
  }
  // Comparing the page afterwards also proves that no page was skipped or added in between. A
  // failure returns from this helper alone, and the test goes on.
  void NextTo(TWizardPage* page)
  {
    ASSERT_TRUE(fForm.btnNext()->isEnabled());
    fForm.Next();
    ASSERT_EQ(fForm.CurrentPage(), page);
  }
  // From the task page to the assign summary with the tiebreak and close-by
  // choices given.
  void ToAssignSummary(QRadioButton* closeBy, QRadioButton* tiebreak)
  {
    Choose(fForm.rbAssignReps());
    NextTo(fForm.wpAssignPriority());
    NextTo(fForm.wpAssignCloseByCriteria());
    // Expects that no close-by choice has been made yet, so this walk can be taken once per form.
    EXPECT_FALSE(fForm.btnNext()->isEnabled());
    Choose(closeBy);
    NextTo(fForm.wpAssignTiebreakCriteria());
    Choose(tiebreak);
    NextTo(fForm.wpAssignSummary());
  }
  // P0 leaves T0: one rep and three territories without a rep.
  void FreeP0() { Rep("P0")->SetTerritory(nullptr); }

  // Members are initialised in the order of declaration: the folder must exist before the
  // preferences take their paths from it.
  QTemporaryDir fDir;
  TPreferences fPreferences{fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")};
  TAssignPersonnel fAssign;
  // Declared after the objects it is prepared with, so it is destroyed while they still live.
  TAssignPersonnelForm fForm;
  QStringList fOpened;
};

}  // namespace

TEST_F(AssignPersonnelFormTest, ChoicesAreEnabledByCountsSpreadAndCentres)
{
  // fSetUp changes the common starting state; the four flags say which groups of buttons must then
  // be enabled.
  struct TCase {
    const char* fName;
    std::function<void()> fSetUp;
    bool fUnassign, fAssign, fPerformance, fCenters;
  };
  // With all reps placed there is nobody to assign, although T10 and T11 are vacant; with none
  // placed there is nobody to unassign.
  const TCase cases[] = {
      {"all reps assigned", [] {}, true, false, true, true},
      {"none assigned",
       [this] {
         for (int k = 0; k < 10; ++k)
           Rep(QString("P%1").arg(k))->SetTerritory(nullptr);
       },
       false, true, true, true},
      {"no rating spread",
       [this] {
         // Nine reps placed and one free make both tasks possible, so the equal ratings account
         // for the one flag that is off.
         FreeP0();
         for (int k = 0; k < 16; ++k)
           Rep(QString("P%1").arg(k))->SetPerformanceRating(3);
       },
       true, true, false, true},
      {"centres at the people", [this] { fAlignment.Territory().Centers().SetCenterType(ctPeople); }, true, false,
       true, false},
  };
  // Kept because the last case changes the type on the shared alignment.
  const TCenterType centers = fAlignment.Territory().Centers().CenterType();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // Undoes what the case before did to the ten reps. P10 to P15 keep the rating 3 of the third
    // case, but they are not reps.
    for (int k = 0; k < 10; ++k) {
      Rep(QString("P%1").arg(k))->SetTerritory(T(k));
      Rep(QString("P%1").arg(k))->SetPerformanceRating(1 + k % 4);
    }
    fAlignment.Territory().Centers().SetCenterType(centers);
    c.fSetUp();
    // A form of its own for each case, so no state of the buttons carries over.
    TAssignPersonnelForm form;
    form.Prepare(fAlignment, *fCenter, fAssign, fPreferences);
    EXPECT_EQ(form.rbUnassignReps()->isEnabled(), c.fUnassign);
    EXPECT_EQ(form.rbAssignReps()->isEnabled(), c.fAssign);
    EXPECT_EQ(form.rbUnassignLowPerformance()->isEnabled(), c.fPerformance);
    EXPECT_EQ(form.rbUnassignOutsideLowPerformance()->isEnabled(), c.fPerformance);
    EXPECT_TRUE(form.rbUnassignAll()->isEnabled());
    EXPECT_TRUE(form.rbUnassignNotLivingIn()->isEnabled());
    for (QRadioButton* rb : {form.rbDistanceToCenter(), form.rbEdgeAndCenter(), form.rbEdgeOrCenter(),
                             form.rbTiebreakCenter()})
      EXPECT_EQ(rb->isEnabled(), c.fCenters) << rb->text().toStdString();
    // These tiebreaks use both measures, so one missing condition is enough to disable them.
    for (QRadioButton* rb : {form.rbTiebreakPerformanceEdgeCenter(), form.rbTiebreakPerformanceCenter()})
      EXPECT_EQ(rb->isEnabled(), c.fCenters && c.fPerformance) << rb->text().toStdString();
    // Choices by distance to the edge depend on neither condition and stay enabled in all four
    // cases.
    EXPECT_TRUE(form.rbTiebreakEdge()->isEnabled());
    EXPECT_TRUE(form.rbDistanceToEdge()->isEnabled());
  }
}

TEST_F(AssignPersonnelFormTest, CaptionsUseTheVocabularyProperCased)
{
  // The words are given in lower case. Captions made of a few words show them capitalised, running
  // sentences keep them as they are.
  fAlignment.Rep().SetRepsCalled("account manager");
  fAlignment.Rep().SetRepsCalledPlural("account managers");
  fAlignment.Territory().SetTerritoryName("patch");
  fAlignment.Territory().SetTerritoryNamePlural("patches");
  Open();
  EXPECT_EQ(fForm.rbUnassignReps()->text(), "Unassign Account Managers");
  EXPECT_EQ(fForm.rbAssignReps()->text(), "Assign Account Managers");
  EXPECT_EQ(fForm.rbUnassignAll()->text(), "All Account Managers");
  EXPECT_EQ(fForm.rbUnassignNotLivingIn()->text(), "Living Outside Their Patch");
  // In a button's text Qt shows "&&" as one ampersand, while text() returns both.
  EXPECT_EQ(fForm.rbUnassignOutsideLowPerformance()->text(), "Low Performance && Outside Patch");
  EXPECT_EQ(fForm.rbLivesInPriority()->text(), "Priority always given to a account manager living in a patch");
  EXPECT_EQ(fForm.rbCloseCompetes()->text(),
            "Account Managers living close by can compete with those living in a patch");
  EXPECT_EQ(fForm.wpTask()->Description(), "Assign or unassign personnel to patches");
  EXPECT_EQ(fForm.wpUnassign()->Description(), "What will be the criteria for unassigning patches?");
  EXPECT_EQ(fForm.wpAssignCloseByCriteria()->Description(), "Criteria for a account manager living close to a patch");
  EXPECT_EQ(fForm.lbUnassignSummary1()->text(), "Unassigned Account Managers");
  EXPECT_EQ(fForm.lbAssignCaption(0)->text(), "Newly Assigned Account Managers");
  EXPECT_EQ(fForm.lbAssignCaption(2)->text(), "Patches Still Unassigned");
  EXPECT_EQ(fForm.lbAssignCaption(3)->text(), "Account Managers Living Outside of their patch");
  EXPECT_EQ(fForm.wpUnassignSummary()->Title(), "Assign Personnel");
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpTask());
  // Nothing is chosen on the first page yet, so there is no next page to go to.
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  EXPECT_TRUE(fForm.rbLivesInPriority()->isChecked());
  EXPECT_EQ(TAssignPersonnelForm::SummaryFigure(3, 12), "3 of 12 (25.0%)");
  // With a total of zero there is no percentage, so a dash stands in for it.
  EXPECT_EQ(TAssignPersonnelForm::SummaryFigure(0, 0), "0 of 0 (-%)");
}

TEST_F(AssignPersonnelFormTest, KilometresShownAndStoredAsMiles)
{
  fAlignment.Zipcode().SetMiles(false);
  FreeP0();
  // Set in miles: 30 miles are 48.28 km and show as 48, 100 miles are 160.93 km and show as 161.
  fAssign.SetDistanceToEdge(30);
  fAssign.SetDistanceToCenter(100);
  fAssign.SetPerformanceRating(2.5);
  Open();
  EXPECT_EQ(fForm.seDistance(7)->text(), "< 48 km");
  // Boxes 7 and 1 show the same stored distance to the edge, once as an upper and once as a lower
  // limit.
  EXPECT_EQ(fForm.seDistance(1)->text(), "> 48 km");
  EXPECT_EQ(fForm.seDistance(8)->text(), "< 161 km");
  EXPECT_EQ(fForm.sePerformance1()->text(), "< 2.50");
  ToAssignSummary(fForm.rbDistanceToEdge(), fForm.rbTiebreakEdge());
  // The form reads back the rounded 48 km, so about 29.83 miles are stored and not the 30 set
  // above.
  EXPECT_DOUBLE_EQ(fAssign.DistanceToEdge(), 48 / 1.609344);
  // Reading back the 161 km shown would have given about 100.04.
  EXPECT_DOUBLE_EQ(fAssign.DistanceToCenter(), 100);  // not read in this run
  EXPECT_EQ(fAssign.CloseByCriteria(), cbEdge);
  EXPECT_EQ(fAssign.TiebreakCriteria(), tcEdge);

  // On a miles geography the value is taken as it is.
  fAlignment.Zipcode().SetMiles(true);
  TAssignPersonnelForm miles;
  // Set again because the first form has left about 29.83 here.
  fAssign.SetDistanceToEdge(30);
  miles.Prepare(fAlignment, *fCenter, fAssign, fPreferences);
  EXPECT_EQ(miles.seDistance(7)->text(), "< 30 miles");
}

TEST_F(AssignPersonnelFormTest, UnassignSummaryCountsAndPagesFollowTheTask)
{
  fAssign.SetDistanceToEdge(0);
  Open();
  Choose(fForm.rbUnassignReps());
  // The choice of the task alone decides which pages take part, before Next is pressed.
  EXPECT_TRUE(fForm.PageVisible(fForm.IndexOf(fForm.wpUnassign())));
  EXPECT_FALSE(fForm.PageVisible(fForm.IndexOf(fForm.wpAssignPriority())));
  NextTo(fForm.wpUnassign());
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  // An input appears with the criterion that needs it. isVisible is true only in a shown window,
  // which is why Open shows the form.
  EXPECT_FALSE(fForm.seDistance(1)->isVisible());
  Choose(fForm.rbUnassignNotLivingIn());
  EXPECT_TRUE(fForm.seDistance(1)->isVisible());
  EXPECT_FALSE(fForm.sePerformance1()->isVisible());
  Choose(fForm.rbUnassignAll());
  NextTo(fForm.wpUnassignSummary());
  EXPECT_EQ(fForm.lbUnassignSummary2()->text(), "10 of 10 (100.0%)");
  EXPECT_TRUE(fForm.btnFinish()->isEnabled());
  // Back, another choice: the figures are recalculated.
  fForm.Back();
  Choose(fForm.rbUnassignLowPerformance());
  // Lies between the ratings 2 and 3, so no rep sits on the limit.
  fForm.sePerformance1()->setValue(2.5);
  NextTo(fForm.wpUnassignSummary());
  EXPECT_EQ(fAssign.UnassignCriteria(), ucLowPerformance);
  EXPECT_DOUBLE_EQ(fAssign.PerformanceRating(), 2.5);
  // Counts the expected reps from the rating formula of SetUp: k = 0, 1, 4, 5, 8 and 9, which
  // makes six.
  int low = 0;
  for (int k = 0; k < 10; ++k)
    low += 1 + k % 4 < 2.5 ? 1 : 0;
  EXPECT_EQ(fForm.lbUnassignSummary2()->text(), TAssignPersonnelForm::SummaryFigure(low, 10));
  const std::int32_t steps = fCenter->Count();
  fForm.Finish();
  // All the reps freed make up a single undo step.
  EXPECT_EQ(fCenter->Count(), steps + 1);
  // A rep has lost the territory exactly when the rating is below the limit.
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(Rep(QString("P%1").arg(k))->Territory() == nullptr, 1 + k % 4 < 2.5) << k;
}

TEST_F(AssignPersonnelFormTest, VisitedUnassignSummaryDoesNotReachTheAssignFinish)
{
  FreeP0();
  Open();
  Choose(fForm.rbUnassignReps());
  NextTo(fForm.wpUnassign());
  Choose(fForm.rbUnassignAll());
  NextTo(fForm.wpUnassignSummary());
  // P0 is free already, so nine of the ten reps would lose their territory.
  EXPECT_EQ(fForm.lbUnassignSummary2()->text(), "9 of 10 (90.0%)");
  // Two steps back, over the criteria page to the task page, where the other task is chosen.
  fForm.Back();
  fForm.Back();
  ASSERT_EQ(fForm.CurrentPage(), fForm.wpTask());
  ToAssignSummary(fForm.rbDistanceToEdge(), fForm.rbTiebreakEdge());
  // Either 0 or 1, since P0 is the one free rep. The checks below hold for both.
  const int assigned = fAssign.AssignedCount();
  EXPECT_EQ(fForm.lbAssignFigure(0)->text(), TAssignPersonnelForm::SummaryFigure(assigned, 10));
  // T0, T10 and T11 are vacant at the start; an assigned P0 takes one of them.
  EXPECT_EQ(fForm.lbAssignFigure(2)->text(), TAssignPersonnelForm::SummaryFigure(3 - assigned, 12));
  const std::int32_t steps = fCenter->Count();
  fForm.Finish();
  // When nobody could be assigned, Finish may leave the history as it was.
  EXPECT_LE(fCenter->Count(), steps + 1);
  // The other nine must keep their places: had the unassignment shown earlier been applied, they
  // would have lost them.
  for (int k = 1; k < 10; ++k)
    EXPECT_EQ(Rep(QString("P%1").arg(k))->Territory(), T(k)) << k;
  EXPECT_EQ(Rep("P0")->Territory() != nullptr, assigned == 1);
  EXPECT_EQ(fAssign.AssignedCount(), 0);  // reset after Finish
}

TEST_F(AssignPersonnelFormTest, CopiedAssignReportLeavesTheAlignmentAndHistory)
{
  FreeP0();
  // A limit this large puts P0 within reach of a vacant territory wherever it lies, so one
  // assignment is certain.
  fAssign.SetDistanceToEdge(10000);
  // Puts a step into the history, so that a report which removes or replaces the latest step is
  // noticed.
  fCenter->ChangeRepName(Rep("P5"), "Renamed");
  const std::int32_t steps = fCenter->Count(), last = fCenter->LastAction();
  const QByteArray json = AlignmentJson(fAlignment);
  Open();
  ToAssignSummary(fForm.rbDistanceToEdge(), fForm.rbTiebreakEdge());
  ASSERT_EQ(fAssign.AssignedCount(), 1);
  fForm.btnAssignCopy()->click();
  ASSERT_EQ(fPrompts.fNotifications.size(), 1u);
  EXPECT_EQ(fPrompts.fNotifications[0].fName, "Terivane");
  EXPECT_EQ(fPrompts.fNotifications[0].fTitle, "Copied To Clipboard");
  EXPECT_EQ(fPrompts.fNotifications[0].fText, "Sales Rep assignment table copied to clipboard");
  // The table shows the reps as assigned, yet the alignment must come out byte for byte as before.
  EXPECT_EQ(AlignmentJson(fAlignment), json);
  EXPECT_EQ(fCenter->Count(), steps);
  EXPECT_EQ(fCenter->LastAction(), last);
  // Taking the assignment back by a plain undo would leave a step to redo.
  EXPECT_FALSE(fCenter->CanRedo());
}

TEST_F(AssignPersonnelFormTest, CopiedReportAssigningNobodyKeepsTheMainWindowsStep)
{
  // Every territory staffed, one more rep without a territory.
  Rep("P10")->SetIsRep(true);
  // With P10 and P11 placed, all twelve territories have a rep, and P12 is the one left over.
  Rep("P10")->SetTerritory(T(10));
  Rep("P11")->SetIsRep(true);
  Rep("P11")->SetTerritory(T(11));
  Rep("P12")->SetIsRep(true);
  fCenter->ChangeRepName(Rep("P5"), "Renamed");
  const std::int32_t steps = fCenter->Count(), last = fCenter->LastAction();
  Open();
  ToAssignSummary(fForm.rbDistanceToEdge(), fForm.rbTiebreakEdge());
  ASSERT_EQ(fAssign.AssignedCount(), 0);
  EXPECT_EQ(fForm.lbAssignFigure(2)->text(), "0 of 12 (0.0%)");
  fForm.btnAssignCopy()->click();
  EXPECT_EQ(fPrompts.fNotifications.size(), 1u);
  EXPECT_EQ(fCenter->Count(), steps);
  EXPECT_EQ(fCenter->LastAction(), last);
  // The latest step must still be the renaming. If copying had taken a step back without having
  // made one, the name would be affected differently here.
  fCenter->Undo();
  EXPECT_NE(Rep("P5")->Name(), "Renamed");
}

TEST_F(AssignPersonnelFormTest, SavedReportsHaveTheColumnsOfTheAlignment)
{
  FreeP0();
  fAssign.SetDistanceToEdge(10000);
  Open();
  Choose(fForm.rbUnassignReps());
  NextTo(fForm.wpUnassign());
  Choose(fForm.rbUnassignAll());
  NextTo(fForm.wpUnassignSummary());
  const QString unassigned = fDir.filePath("unassigned.xlsx");
  // Queues the answer to the file prompt, which has to be there before the button is clicked.
  fPrompts.QueueFile(unassigned);
  fForm.btnUnassignSave()->click();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Export Unassigned Sales Reps");
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, "Unassigned Sales Reps.xlsx");
  EXPECT_EQ(fPrompts.fFileRecords[0].fDefaultExtension, ".xlsx");
  ASSERT_EQ(fPrompts.fFileRecords[0].fTypes.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.xlsx");
  // The saved workbook is handed to the opener, which the fixture has replaced by a recorder.
  EXPECT_EQ(fOpened, QStringList{unassigned});

  // Prints the title row joined by "|" and then the number of rows, so the test needs just two
  // lines.
  const char* const reader = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Personnel"]
print("|".join(str(c.value) for c in ws[1]))
print(ws.max_row)
)PY";
  using namespace reports;
  // Takes the titles from the report's own function, so this checks which columns appear and in
  // what order, not their wording. Where names serve as IDs, the ID columns of person and manager
  // drop out.
  const auto expected = [this](bool nameIsID) {
    QStringList titles;
    for (TPersonnelTableColumnType kind :
         {ptcID, ptcName, ptcTerritoryID, ptcTerritoryName, ptcDistrictID, ptcDistrictName, ptcRegionID,
          ptcRegionName, ptcManagerID, ptcManagerName, ptcPerformanceRating, ptcLivesInGeography,
          ptcDistanceToEdge, ptcDistanceToCenter})
      if (!nameIsID || (kind != ptcID && kind != ptcManagerID))
        titles << PersonnelColumnTitle(fAlignment, kind);
    return titles.join('|');
  };
  TPeerResult r = RunPeerPython(reader, {unassigned});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QStringList lines = r.fStdout.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], expected(fAlignment.Rep().NameIsID()));
  EXPECT_EQ(lines[1], "10");  // the title row and nine people

  // The assign report, with names apart from IDs.
  fForm.Back();
  fForm.Back();
  // Turned over to cover the other column layout, while the form stays open.
  fAlignment.Rep().SetNameIsID(!fAlignment.Rep().NameIsID());
  const bool nameIsID = fAlignment.Rep().NameIsID();
  ToAssignSummary(fForm.rbDistanceToEdge(), fForm.rbTiebreakEdge());
  // Taken after the switch, so the comparison shows what the report alone does to the alignment.
  const QByteArray json = AlignmentJson(fAlignment);
  const QString assignment = fDir.filePath("assignment.xlsx");
  fPrompts.QueueFile(assignment);
  fForm.btnAssignSave()->click();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 2u);
  EXPECT_EQ(fPrompts.fFileRecords[1].fTitle, "Export Sales Rep Assignment Report");
  EXPECT_EQ(fPrompts.fFileRecords[1].fFileName, "Sales Rep Assignment Report.xlsx");
  EXPECT_EQ(AlignmentJson(fAlignment), json);
  r = RunPeerPython(reader, {assignment});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  lines = r.fStdout.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  // The expected titles follow the switched setting, so they differ from those of the first report
  // by the two ID columns.
  EXPECT_EQ(lines[0], expected(nameIsID));
  // A cancelled dialog writes nothing and still reverts.
  fForm.btnAssignSave()->click();
  EXPECT_EQ(AlignmentJson(fAlignment), json);
  // Two saves have opened two files; the cancelled one adds none.
  EXPECT_EQ(fOpened.size(), 2);
}

TEST_F(AssignPersonnelFormTest, CancelKeepsTheStoredSettingsAndTheAssignments)
{
  FreeP0();
  const QByteArray json = AlignmentJson(fAlignment);
  const std::int32_t steps = fCenter->Count();
  Open();
  // Set before the walk, because the form stores its settings on the way to the summary.
  fForm.seDistance(7)->setValue(77);
  ToAssignSummary(fForm.rbDistanceToEdge(), fForm.rbTiebreakEdge());
  Choose(fForm.rbCloseCompetes());  // after the summary: not stored
  fForm.Cancel();
  // Cancelling does not take back the settings that were stored when the summary was reached.
  EXPECT_DOUBLE_EQ(fAssign.DistanceToEdge(), 77);
  EXPECT_TRUE(fAssign.LiveInTerritoryPriority());
  // The assignment worked out for the summary never reaches the alignment, and no undo step is
  // left behind.
  EXPECT_EQ(AlignmentJson(fAlignment), json);
  EXPECT_EQ(fCenter->Count(), steps);
}
