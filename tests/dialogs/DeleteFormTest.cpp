/*
 * Walks the delete wizard from its scope page to the confirmation page, finishes or cancels, and
 * checks what is left of the alignment. The form gets the alignment and the command center in
 * Open, and Next stays disabled until a page has a usable choice. Several tests take a JSON
 * snapshot before the run and compare it after one undo, so whatever the undo fails to restore
 * shows up. Deleting data series is different: it leaves no undo step.
 */
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "dialogs/DeleteForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "tests/dialogs/EditFormFixture.h"

namespace {

class TDeleteFormTest : public TEditFormFixture {
protected:
  // Called after a test has added its segments, levels or columns, so that the form is prepared
  // with them in place.
  void Open()
  {
    fForm.Prepare(fAlignment, *fCenter);
    fForm.show();
  }
  // Segment "Retail" holds every third account.
  void AddSegments()
  {
    // Each new segment is matched by an AddSegment call on every territory, and only then are
    // accounts put into it.
    for (const char* name : {"Retail", "Empty"}) {
      fAlignment.Account().Segment().Add(std::make_unique<TSegment>(QString::fromLatin1(name)));
      for (std::int32_t t = 0; t < fAlignment.Territory().Count(); ++t)
        fAlignment.Territory().Territory(t)->AddSegment();
    }
    // Starts at index 0, so the 40 accounts the tests expect are those at 0, 3, 6 up to 117.
    for (std::int32_t i = 0; i < fAlignment.Account().Count(); i += 3)
      fAlignment.Account()[i]->SetSegment(QStringLiteral("Retail"));
  }
  // An empty district and region besides the full ones.
  void AddEmptyLevels()
  {
    fAlignment.District().Add(std::make_unique<TDistrict>(QStringLiteral("D9")), false);
    fAlignment.Region().Add(std::make_unique<TRegion>(QStringLiteral("R9")), false);
  }
  // Matches by prefix because the item text also carries the account count, as in "Retail (40)".
  // Gives null when nothing matches, so callers that use the result directly rely on the segment
  // being listed.
  QListWidgetItem* Segment(const QString& prefix) const
  {
    for (int i = 0; i < fForm.cxlSegments()->count(); ++i)
      if (fForm.cxlSegments()->item(i)->text().startsWith(prefix))
        return fForm.cxlSegments()->item(i);
    return nullptr;
  }
  // The assertion also ends the loop: on a page with Next disabled the form would not advance and
  // the loop would never finish. It leaves only this helper, not the calling test.
  void GoToConfirmation()
  {
    while (fForm.CurrentPage() != fForm.wpConfirmation()) {
      ASSERT_TRUE(fForm.btnNext()->isEnabled()) << fForm.CurrentIndex();
      fForm.Next();
    }
  }
  QString CountText(int line) const { return fForm.ConfirmationCount(line)->text(); }

  // Built with the fixture, before SetUp has made the alignment and the center, so it is unusable
  // until Open prepares it.
  TDeleteForm fForm;
};

}  // namespace

TEST_F(TDeleteFormTest, TerritoriesCascadeIntoOnlyEmptyDistrictsAndRegions)
{
  AddEmptyLevels();
  // Taken after the empty levels are added, since undo must bring those back too.
  const QByteArray before = AlignmentJson(fAlignment);
  Open();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpScope());
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  fForm.cbxTerritories()->setChecked(true);
  fForm.cbxDistricts()->setChecked(true);
  fForm.cbxRegions()->setChecked(true);
  // The added empty district is what makes this box available.
  EXPECT_TRUE(fForm.cbxOnlyEmptyDistricts()->isEnabled());
  fForm.cbxOnlyEmptyDistricts()->setChecked(true);
  fForm.cbxOnlyEmptyRegions()->setChecked(true);
  // No territory is empty: its box stays off.
  EXPECT_FALSE(fForm.cbxOnlyEmptyTerritories()->isEnabled());
  GoToConfirmation();
  EXPECT_EQ(CountText(0), "-");
  EXPECT_EQ(CountText(1), "-");
  EXPECT_EQ(CountText(2), "-");
  EXPECT_EQ(CountText(3), "12");
  EXPECT_EQ(CountText(4), "1");  // counted before the run
  EXPECT_EQ(CountText(5), "1");
  EXPECT_EQ(fForm.ConfirmationCaption(3)->text(), "Territories:");
  EXPECT_TRUE(fForm.btnFinish()->isEnabled());
  fForm.Finish();
  // The confirmation promised one district and one region, the empty ones. Deleting the
  // territories first empties the other districts, and these in turn empty their regions, so the
  // "only empty" choice takes them all.
  EXPECT_EQ(fAlignment.Territory().Count(), 0);
  EXPECT_EQ(fAlignment.District().Count(), 0);
  EXPECT_EQ(fAlignment.Region().Count(), 0);
  ASSERT_TRUE(fCenter->CanUndo());
  fCenter->Undo();
  // One undo used up the history, so all three levels went in a single step.
  EXPECT_FALSE(fCenter->CanUndo());
  ExpectSameAlignment(before, AlignmentJson(fAlignment));
}

TEST_F(TDeleteFormTest, ManagerPassDeletesAnUnassignedManagerWhoIsAlsoARep)
{
  TSalesRep* p0 = Rep(QStringLiteral("P0"));
  // He has a territory as a rep, so "only unassigned" can match him only through his manager role,
  // where he has no district.
  ASSERT_TRUE(p0->Territory());
  p0->SetIsDistrictManager(true);  // a rep, and a manager of no district
  Open();
  fForm.cbxPersonnel()->setChecked(true);
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpPersonnel());
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  fForm.cbxDistrictManagers()->setChecked(true);
  fForm.cbxOnlyUnassigned()->setChecked(true);
  GoToConfirmation();
  fForm.Finish();
  EXPECT_EQ(Rep(QStringLiteral("P0")), nullptr);
  // Looks at neighbours that must survive, so a pass that removed too many people would fail.
  for (const char* kept : {"P1", "P10", "P11", "P12", "P13"})
    EXPECT_NE(Rep(QString::fromLatin1(kept)), nullptr) << kept;
}

TEST_F(TDeleteFormTest, OnlyDataSeriesLeavesNoUndoStep)
{
  TDataDefinition& data = fAlignment.DataDefinition();
  for (const char* name : {"Sales", "Calls"}) {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(QString::fromLatin1(name));
    data.AddNumeric(std::move(e), true);
  }
  // Counted after the two additions, and the first name is copied now because its column is gone
  // by the time it is looked up.
  const std::int32_t numeric = data.NumericCount();
  const QString first = data.GetData(0)->Name();
  Open();
  fForm.cbxDataSeries()->setChecked(true);
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpDataSeries());
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  QTreeWidgetItem* group = fForm.tvDataSeries()->topLevelItem(0);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->text(0), "Numeric Data");
  EXPECT_EQ(group->childCount(), numeric);
  group->child(0)->setCheckState(0, Qt::Checked);
  GoToConfirmation();
  const std::int32_t total = data.NumericCount() + data.AccountTextCount() + data.ZipcodeTextCount();
  // The total spans all three kinds of column, though only a numeric one is ticked.
  EXPECT_EQ(CountText(0), QString("1 of %1 data series").arg(total));
  fForm.Finish();
  EXPECT_EQ(data.NumericCount(), numeric - 1);
  EXPECT_EQ(data.IndexOf(first), -1);
  EXPECT_FALSE(fCenter->CanUndo());
}

TEST_F(TDeleteFormTest, SegmentsPersonnelAndLevelsUndoAsOneStep)
{
  AddSegments();
  const QByteArray before = AlignmentJson(fAlignment);
  const std::int32_t accounts = fAlignment.Account().Count();
  const TSalesRepList& people = fAlignment.Rep();
  const std::int32_t reps = people.RepCount();
  const std::int32_t total = people.Count();
  // Counts the people the second run should leave. Testing both roles per person means someone who
  // is rep and regional manager at once is not subtracted twice.
  std::int32_t notRepOrRM = 0;
  for (const TSalesRep* p : people.List())
    notRepOrRM += !p->IsRep() && !p->IsRegionalManager() ? 1 : 0;
  ASSERT_GT(reps, 0);
  Open();
  fForm.cbxAccounts()->setChecked(true);
  fForm.cbxPersonnel()->setChecked(true);
  fForm.cbxDistricts()->setChecked(true);
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpAccounts());
  ASSERT_TRUE(Segment("Retail (40)"));
  ASSERT_TRUE(Segment("Empty (0)"));
  // Selects all and then takes "Retail" out, which leaves "Empty" ticked along with any other
  // segments there may be.
  fForm.btnSelectAllSegments()->click();
  Segment("Retail")->setCheckState(Qt::Unchecked);
  Segment("Empty")->setCheckState(Qt::Checked);
  // Only the empty segment: nothing of the accounts goes.
  fForm.Next();
  fForm.cbxReps()->setChecked(true);
  GoToConfirmation();
  EXPECT_EQ(CountText(2), QString("%1 of %2 people").arg(reps).arg(total));
  // Two steps back lead from the confirmation over the personnel page to the accounts. The choice
  // of reps made on the way is kept and still applies at Finish.
  fForm.Back();
  fForm.Back();
  fForm.btnSelectNoSegments()->click();
  // With no segment ticked the accounts page has nothing to delete, so it blocks Next.
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  Segment("Empty")->setCheckState(Qt::Checked);
  GoToConfirmation();
  EXPECT_EQ(CountText(1), QString("1 of %1 segments").arg(fForm.cxlSegments()->count()));
  fForm.Finish();
  // The only segment deleted held no accounts, so their number must not change, while all
  // districts and all reps go.
  EXPECT_EQ(fAlignment.Account().Count(), accounts);
  EXPECT_EQ(fAlignment.District().Count(), 0);
  EXPECT_EQ(fAlignment.Rep().Count(), total - reps);
  fCenter->Undo();
  ExpectSameAlignment(before, AlignmentJson(fAlignment));

  // Again with the "Retail" accounts.
  TDeleteForm again;
  again.Prepare(fAlignment, *fCenter);
  again.show();
  again.cbxAccounts()->setChecked(true);
  again.cbxPersonnel()->setChecked(true);
  again.Next();
  for (int i = 0; i < again.cxlSegments()->count(); ++i)
    if (again.cxlSegments()->item(i)->text().startsWith("Retail"))
      again.cxlSegments()->item(i)->setCheckState(Qt::Checked);
  again.Next();
  again.cbxReps()->setChecked(true);
  again.cbxRegionalManagers()->setChecked(true);
  again.Next();
  ASSERT_EQ(again.CurrentPage(), again.wpConfirmation());
  again.Finish();
  EXPECT_EQ(fAlignment.Account().Count(), accounts - 40);
  EXPECT_EQ(fAlignment.Rep().Count(), notRepOrRM);
  for (std::int32_t i = 0; i < fAlignment.Account().Count(); ++i)
    EXPECT_NE(fAlignment.Account()[i]->Segment(), "Retail");
  // Territories keep their own account lists, and these must drop the deleted accounts too. The
  // sum may be below the total, since an account need not have a territory.
  std::int32_t assigned = 0;
  for (std::int32_t t = 0; t < fAlignment.Territory().Count(); ++t)
    assigned += fAlignment.Territory().Territory(t)->Accounts().Count();
  EXPECT_LE(assigned, accounts - 40);
  fCenter->Undo();
  ExpectSameAlignment(before, AlignmentJson(fAlignment));
  // Redo must work on the restored objects, which shows that undo left them fit for the same
  // deletion.
  fCenter->Redo();
  EXPECT_EQ(fAlignment.Account().Count(), accounts - 40);
}

TEST_F(TDeleteFormTest, CancelChangesNothing)
{
  const QByteArray before = AlignmentJson(fAlignment);
  Open();
  fForm.cbxTerritories()->setChecked(true);
  GoToConfirmation();
  fForm.Cancel();
  EXPECT_EQ(AlignmentJson(fAlignment), before);
  EXPECT_FALSE(fCenter->CanUndo());
}
