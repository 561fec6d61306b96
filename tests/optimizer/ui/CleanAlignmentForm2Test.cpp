// The clean-up wizard offscreen on the county alignment: pages, buttons,
// defaults and units, the settings handed to the clean-up, one undo step and
// an error in a pass.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "views/ui/ScopeTree.h"
#include "optimizer/CleanAlignment.h"
#include "optimizer/ui/CleanAlignmentForm2.h"
#include "support/Prompts.h"
#include "tests/commands/AlignmentJson.h"
#include "tests/optimizer/CleanCounties.h"

namespace {

// Holds one wizard, built in SetUp but not yet set up or shown. That leaves each test free to lock
// territories, add accounts or change units before it calls Open. Tests that run the wizard more
// than once put a new form in fForm each time.
class CleanAlignmentForm2Test : public TCleanCounties {
protected:
  void SetUp() override
  {
    TCleanCounties::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so its failure has to be
    // asked for here before a form is built on a half-loaded alignment.
    if (HasFatalFailure())
      return;
    fForm = std::make_unique<TCleanAlignmentForm2>();
  }
  void Open()
  {
    // Setup comes before show, and no modal loop is entered: the test presses the buttons itself
    // and sees each state between the steps.
    fForm->Setup(fCenter);
    fForm->show();
  }
  // Collects the visible pages in page order, so comparing the result with an expected list checks
  // the order of the pages as well as which are shown.
  std::vector<TWizardPage*> ShownPages() const
  {
    std::vector<TWizardPage*> v;
    for (int i = 0; i < fForm->PageCount(); ++i)
      if (fForm->PageVisible(i))
        v.push_back(fForm->Page(i));
    return v;
  }
  bool NextEnabled() const { return fForm->btnNext()->isEnabled(); }
  bool FinishEnabled() const { return fForm->btnFinish()->isEnabled(); }

  std::unique_ptr<TCleanAlignmentForm2> fForm;
};

}  // namespace

TEST_F(CleanAlignmentForm2Test, PagesFollowTheTasks)
{
  Open();
  EXPECT_EQ(fForm->lbTitle()->text(), "Clean Up Alignment");
  EXPECT_EQ(fForm->cbxUnassignedZips()->text(), "Unassigned " + Zips().ShapeNamePlural());
  EXPECT_EQ(fForm->cbxIncontiguous()->text(), "Fix Incontiguous " + fAlignment.Territory().TerritoryNamePlural());
  EXPECT_FALSE(fForm->rbPointZips()->isEnabled());  // the counties have no point units
  EXPECT_FALSE(NextEnabled());
  EXPECT_FALSE(FinishEnabled());
  struct TCase {
    QCheckBox* box;
    std::vector<TWizardPage*> pages;
  };
  // The box for unassigned accounts adds no page of its own, while resetting overrides and fixing
  // incontiguous parts both bring in the scope page before their own.
  const std::vector<TCase> cases = {
      {fForm->cbxUnassignedAccounts(), {fForm->wpTasks()}},
      {fForm->cbxUnassignedZips(), {fForm->wpTasks(), fForm->wpUnassignedZipcodes()}},
      {fForm->cbxResetOverrride(), {fForm->wpTasks(), fForm->wpScope(), fForm->wpOverrides()}},
      {fForm->cbxIncontiguous(), {fForm->wpTasks(), fForm->wpScope(), fForm->wpIncontiguous()}},
  };
  for (const TCase& c : cases) {
    c.box->setChecked(true);
    EXPECT_EQ(ShownPages(), c.pages) << c.box->text().toStdString();
    // With the task page alone there is nowhere to go on to, so Next stays disabled for the
    // accounts task. Finish is enabled for each task straight from the first page.
    EXPECT_EQ(NextEnabled(), c.pages.size() > 1) << c.box->text().toStdString();
    EXPECT_TRUE(FinishEnabled());
    // Cleared again so that the next case sees the pages of its own box, not the sum of those
    // before.
    c.box->setChecked(false);
  }
  EXPECT_EQ(ShownPages(), std::vector<TWizardPage*>{fForm->wpTasks()});
}

TEST_F(CleanAlignmentForm2Test, OnlyUnassignedAccountsRunsOverEveryVisibleUnlockedTerritory)
{
  TAccount* inW = AddAccount("XW", InteriorCounty(W()), 0, nullptr);
  TAccount* inE = AddAccount("XE", InteriorCounty(E()), 0, nullptr);
  // E is locked before Open. It must be missing from the territory list, and the new account in
  // its county must stay without a territory, while the one in W's county is assigned.
  E()->SetLocked(true);
  Open();
  fForm->cbxUnassignedAccounts()->setChecked(true);
  fForm->Finish();
  ASSERT_FALSE(fForm->RunError());
  EXPECT_FALSE(fForm->isVisible());
  ASSERT_NE(fForm->CleanUp(), nullptr);
  EXPECT_EQ(fForm->CleanUp()->Mode(), TCleanModeSet{cmAccounts});
  EXPECT_EQ(fForm->TerritoryList(), (TSimpleTerritoryList{W(), C1(), C2()}));
  EXPECT_EQ(inW->Territory(), W());
  EXPECT_EQ(inE->Territory(), nullptr);
}

TEST_F(CleanAlignmentForm2Test, TheZipCodeRuleAndItsFields)
{
  Open();
  fForm->cbxUnassignedZips()->setChecked(true);
  fForm->Next();
  ASSERT_EQ(fForm->CurrentPage(), fForm->wpUnassignedZipcodes());
  // No rule is chosen when the page first appears, and both buttons wait for one.
  EXPECT_FALSE(NextEnabled());
  EXPECT_FALSE(FinishEnabled());
  struct TCase {
    QRadioButton* rule;
    bool distance1, segment, distance2;
  };
  for (const TCase& c : {TCase{fForm->rbZipcodeAutomatic(), true, false, false},
                         TCase{fForm->rbAccountCount(), false, true, false},
                         TCase{fForm->rbClosestTerritory(), false, false, true}}) {
    c.rule->click();
    // isVisibleTo asks whether the field would show with its page, so the answer depends on the
    // rule alone and not on the state of the window.
    EXPECT_EQ(fForm->seDistance1()->isVisibleTo(fForm->wpUnassignedZipcodes()), c.distance1);
    EXPECT_EQ(fForm->cbSegment()->isVisibleTo(fForm->wpUnassignedZipcodes()), c.segment);
    EXPECT_EQ(fForm->seDistance2()->isVisibleTo(fForm->wpUnassignedZipcodes()), c.distance2);
    EXPECT_FALSE(NextEnabled());  // the last shown page
    EXPECT_TRUE(FinishEnabled());
  }
}

TEST_F(CleanAlignmentForm2Test, DefaultsAndUnits)
{
  struct TCase {
    bool miles;
    QString distanceSuffix, areaSuffix;
    double radius, area;
  };
  // The fields start at 200 and 5 in either unit, but the clean-up is handed miles: 200 km /
  // 1.609344 = 124.27 miles, and 5 km² / 2.589988 = 1.9305 square miles.
  for (const TCase& c : {TCase{true, " miles", " miles²", 200, 5}, TCase{false, " km", " km²", 124.27, 1.9305}}) {
    Zips().SetMiles(c.miles);
    // A new form is made after the unit is switched, so the second pass starts from defaults again
    // and not from the choices of the first.
    fForm = std::make_unique<TCleanAlignmentForm2>();
    Open();
    EXPECT_EQ(fForm->seDistance1()->value(), 200);
    EXPECT_EQ(fForm->seDistance2()->value(), 200);
    EXPECT_EQ(fForm->seArea()->value(), 5);
    EXPECT_EQ(fForm->seDistance1()->suffix(), c.distanceSuffix);
    EXPECT_EQ(fForm->seArea()->suffix(), c.areaSuffix);
    EXPECT_TRUE(fForm->cbxGains()->isChecked());
    EXPECT_TRUE(fForm->cbxResetLoses()->isChecked());
    fForm->cbxUnassignedZips()->setChecked(true);
    fForm->cbxIncontiguous()->setChecked(true);
    fForm->Next();
    fForm->rbZipcodeAutomatic()->click();
    fForm->Finish();
    ASSERT_FALSE(fForm->RunError());
    const TCleanAlignment* clean = fForm->CleanUp();
    ASSERT_NE(clean, nullptr);
    // The automatic rule stands for two modes together, with -1 as the segment. The account count
    // rule in SegmentEntries gives cmZipSegment alone.
    EXPECT_EQ(clean->Mode(), (TCleanModeSet{cmZipSegment, cmClosestTerritory, cmIncontiguous}));
    EXPECT_EQ(clean->Segment(), -1);
    // The tolerances are half a unit of the last digit given: 124.274 lies within 0.005 of 124.27.
    EXPECT_NEAR(clean->Radius(), c.radius, 0.005);
    EXPECT_NEAR(clean->Area(), c.area, 0.00005);
    // Takes back the first pass, so that both units run on the same alignment.
    fCenter.Undo();
  }
}

TEST_F(CleanAlignmentForm2Test, FixIncontiguousSaysWhatItDid)
{
  // A part that cannot move.
  ASSERT_NE(MakeIslandPartOfE(), nullptr);
  // Messages are recorded here instead of being shown. The scope is declared after the prompts it
  // points to and is therefore destroyed before them.
  TScriptedPrompts prompts;
  const TPromptsScope scope(&prompts);
  // The run without the incontiguous task goes first and must record nothing, so the single record
  // found in the second run belongs to that run.
  for (const bool incontiguous : {false, true}) {
    fForm = std::make_unique<TCleanAlignmentForm2>();
    Open();
    fForm->cbxUnassignedAccounts()->setChecked(true);
    fForm->cbxIncontiguous()->setChecked(incontiguous);
    // Even with the largest area the field takes, the part is expected to be kept and counted
    // under fKeptIsolated.
    fForm->seArea()->setValue(fForm->seArea()->maximum());
    fForm->Finish();
    ASSERT_FALSE(fForm->RunError());
    if (!incontiguous) {
      EXPECT_TRUE(prompts.fRecords.empty());
      continue;
    }
    ASSERT_EQ(prompts.fRecords.size(), 1u);
    const TIncontiguousResult& result = fForm->CleanUp()->IncontiguousResult();
    EXPECT_EQ(result.fKeptIsolated, 1);
    EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkInformation);
    EXPECT_EQ(prompts.fRecords[0].fTitle, "Clean Up Alignment");
    const TTerritoryList& t = fAlignment.Territory();
    // The expected text comes from the same function the result text is built with, so this checks
    // the arguments: result, area text and territory names. The wording itself is checked in the
    // next expectation.
    EXPECT_EQ(prompts.fRecords[0].fText,
              IncontiguousResultText(result, fForm->seArea()->text(), t.TerritoryName(), t.TerritoryNamePlural()));
    EXPECT_TRUE(prompts.fRecords[0].fText.contains("1 part kept: no adjacent")) << prompts.fRecords[0].fText.toStdString();
  }
}

TEST_F(CleanAlignmentForm2Test, SegmentEntries)
{
  Open();
  const QStringList expected = {"Total " + fAlignment.Account().AccountPlural(), "No Segment", "Segment 1",
                                "Segment 2"};
  QStringList entries;
  for (int i = 0; i < fForm->cbSegment()->count(); ++i)
    entries << fForm->cbSegment()->itemText(i);
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(fForm->cbSegment()->currentIndex(), 0);
  fForm->cbxUnassignedZips()->setChecked(true);
  fForm->Next();
  fForm->rbAccountCount()->click();
  // Index 2 is "Segment 1" and must reach the clean-up as segment 1: the two entries ahead of the
  // segments shift the index by one.
  fForm->cbSegment()->setCurrentIndex(2);
  fForm->Finish();
  ASSERT_NE(fForm->CleanUp(), nullptr);
  EXPECT_EQ(fForm->CleanUp()->Mode(), TCleanModeSet{cmZipSegment});
  EXPECT_EQ(fForm->CleanUp()->Segment(), 1);
}

TEST_F(CleanAlignmentForm2Test, OverridesAndScopeConditions)
{
  Open();
  fForm->cbxResetOverrride()->setChecked(true);
  fForm->cbxIncontiguous()->setChecked(true);
  fForm->Next();
  ASSERT_EQ(fForm->CurrentPage(), fForm->wpScope());
  EXPECT_TRUE(NextEnabled());
  // With both tasks chosen the scope page comes first, and an empty selection there blocks Next
  // and Finish alike.
  fForm->btnSelectNone()->click();
  EXPECT_FALSE(NextEnabled());
  EXPECT_FALSE(FinishEnabled());
  fForm->btnSelectAll()->click();
  EXPECT_TRUE(NextEnabled());
  fForm->Next();
  ASSERT_EQ(fForm->CurrentPage(), fForm->wpOverrides());
  EXPECT_TRUE(NextEnabled());
  EXPECT_TRUE(FinishEnabled());
  // One of the two override boxes is enough to go on; the buttons close only when both are
  // cleared.
  fForm->cbxGains()->setChecked(false);
  EXPECT_TRUE(NextEnabled());
  fForm->cbxResetLoses()->setChecked(false);
  EXPECT_FALSE(NextEnabled());
  EXPECT_FALSE(FinishEnabled());
  fForm->cbxResetLoses()->setChecked(true);
  fForm->Next();
  ASSERT_EQ(fForm->CurrentPage(), fForm->wpIncontiguous());
  EXPECT_TRUE(FinishEnabled());
  fForm->Finish();
  // Gains was left cleared and loses checked again, so of the overrides only cmOverrideLoss
  // reaches the mode set.
  EXPECT_EQ(fForm->CleanUp()->Mode(), (TCleanModeSet{cmOverrideLoss, cmIncontiguous}));
}

TEST_F(CleanAlignmentForm2Test, OneUndoRevertsTheWholeCleanUp)
{
  // Gives each task something to do: a county of C1 without a territory, a county of C2 held by W,
  // an account of E's county assigned to W, and an account with no territory.
  TZipcode* hole = InteriorCounty(C1());
  Move(hole, nullptr);
  TZipcode* detached = InteriorCounty(C2());
  Move(detached, W());
  W()->AssignAccounts(AccountsOf(InteriorCounty(E())).front());
  AddAccount("XU", InteriorCounty(W()), 1, nullptr);
  // Taken after these preparations, so the undo has to return to this state and not to the
  // alignment as loaded.
  const QByteArray before = AlignmentJson(fAlignment);
  Open();
  for (QCheckBox* box : {fForm->cbxUnassignedZips(), fForm->cbxUnassignedAccounts(), fForm->cbxResetOverrride(),
                         fForm->cbxIncontiguous()})
    box->setChecked(true);
  fForm->Next();  // scope
  fForm->Next();  // zip codes
  fForm->rbZipcodeAutomatic()->click();
  fForm->seArea()->setValue(100000);
  fForm->Finish();
  ASSERT_FALSE(fForm->RunError());
  EXPECT_EQ(hole->Territory(), C1());
  EXPECT_EQ(detached->Territory(), C2());
  EXPECT_NE(AlignmentJson(fAlignment), before);
  fCenter.Undo();
  // Nothing left to undo after one step shows that the passes were recorded as a single action.
  EXPECT_FALSE(fCenter.CanUndo());
  EXPECT_EQ(AlignmentJson(fAlignment), before);
}

TEST_F(CleanAlignmentForm2Test, AnErrorInAPassEndsTheActionAndReachesTheCaller)
{
  // A territory that counts fewer segments than its accounts bear: the
  // account pass fails after the zip-code pass made its changes.
  auto narrow = std::make_unique<TTerritory>("N", 0, 1);
  // The list takes ownership in the next line, so the plain pointer is kept for use afterwards.
  TTerritory* n = narrow.get();
  fAlignment.Territory().Add(std::move(narrow), false);
  TZipcode* host = InteriorCounty(E());
  Move(host, n);  // its own account stays with E
  AddAccount("XN", host, 2, nullptr);
  // The zip-code pass can fill this hole, which later shows that it ran before the account pass
  // failed.
  TZipcode* hole = InteriorCounty(C1());
  Move(hole, nullptr);
  const QByteArray before = AlignmentJson(fAlignment);
  // Execute returns only when the wizard is done, so the presses are queued beforehand and run
  // from its event loop. Capturing by reference works because Execute returns within this test.
  QTimer::singleShot(0, fForm.get(), [&] {
    fForm->cbxUnassignedZips()->setChecked(true);
    fForm->cbxUnassignedAccounts()->setChecked(true);
    fForm->Next();
    fForm->rbZipcodeAutomatic()->click();
    fForm->Finish();
  });
  EXPECT_THROW(fForm->Execute(fCenter), std::out_of_range);
  EXPECT_FALSE(fForm->isVisible());
  EXPECT_EQ(hole->Territory(), C1());  // done before the failure
  // The action is closed in spite of the error, so the changes made before it form one step that
  // can be undone.
  EXPECT_FALSE(fCenter.LiveAction());
  ASSERT_TRUE(fCenter.CanUndo());
  fCenter.Undo();
  EXPECT_FALSE(fCenter.CanUndo());
  EXPECT_EQ(AlignmentJson(fAlignment), before);
  // N still holds the host county, as the undo goes back only to the state after the preparations.
  // It is emptied before the fixture is torn down.
  n->UnassignZips(n->Zipcodes(), false);
}
