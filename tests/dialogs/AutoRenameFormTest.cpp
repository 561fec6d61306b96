/*
 * Drives the auto-rename wizard through its widgets and checks what reaches the alignment, the
 * settings and the undo history. A fixture supplies an alignment and a command center, and the
 * tests put options and territory states in place before Open(), because Prepare() reads them
 * there. The form edits its own settings, seen through AutoRename(), and these are copied back to
 * the caller's only on Finish(). Scope is carried as a mark in the Tag of a territory, so the
 * tests read the territories directly after ticking tree nodes.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidgetItemIterator>

#include "views/ui/ScopeTree.h"
#include "commands/AutoRename.h"
#include "dialogs/AutoRenameForm.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "tests/dialogs/EditFormFixture.h"

namespace {

// Builds the expected markup of the part an example label highlights. H("") still yields the empty
// tag pair, which the cases without a district number rely on.
QString H(const QString& text)
{
  return QStringLiteral("<font color=\"red\"><b>") + text + QStringLiteral("</b></font>");
}

// fAlignment and fCenter are not declared here; they come from TEditFormFixture. The class adds
// the settings and the wizard that works on them.
class TAutoRenameFormTest : public TEditFormFixture {
protected:
  // Call this after fSettings and the alignment have their starting state, since later changes to
  // them are not what the wizard was prepared with.
  void Open()
  {
    fForm.Prepare(fAlignment, fSettings, nullptr, *fCenter);
    fForm.show();
  }
  // Turns the settings into bytes so that a test can compare all the written properties at once.
  QByteArray SettingsJson(const TAutoRename& r) const
  {
    TJsonWriter writer(false);
    r.WriteProperties(writer);
    return writer.Text();
  }
  QTreeWidgetItem* Node(const QString& text) const
  {
    for (QTreeWidgetItemIterator it(fForm.tvScope()); *it; ++it)
      if ((*it)->text(0).startsWith(text))
        return *it;
    return nullptr;
  }

  // Declared before fForm, so it is destroyed after the form that was given a reference to it.
  TAutoRename fSettings{&fAlignment};
  TAutoRenameForm fForm;
};

}  // namespace

// The sample numbers are region 5, district 3 within its region or 22 overall, and territory 8
// within its district or 35 overall. With two digits, "050308" reads as region 05, district 03,
// territory 08.
TEST_F(TAutoRenameFormTest, ExamplesFollowTheOptions)
{
  Open();
  fForm.teTerritoryPrefix()->setText(QStringLiteral("T"));
  // Two digits make the padding visible: 5 has to appear as 05.
  for (QSpinBox* digits : {fForm.seRegionDigits(), fForm.seDistrictDigits(), fForm.seTerritoryDigits()})
    digits->setValue(2);
  for (QSpinBox* start : {fForm.seRegionStart(), fForm.seDistrictStartNumber(), fForm.seTerritoryStartingNumber()})
    start->setValue(1);
  // The include boxes are ticked before their reset boxes, because a reset box does not stay on
  // without its include box.
  fForm.cbxDistrictsIncRegions()->setChecked(true);
  fForm.cbxDistrictsReset()->setChecked(true);
  fForm.cbxTerritoryIncDistrictID()->setChecked(true);
  fForm.cbxTerritoryReset()->setChecked(true);
  struct TCase {
    const char* fWhat;
    std::function<void()> fChange;
    QString fPrefix;   // lbTerritoryPrefixExample
    QString fInclude;  // lbTerritoryIncDistrictsExample
  };
  // The cases build on one another, so their order matters. By the third case neither count
  // restarts, giving 05, 22 and 35; the fourth then drops the 05 and leaves "2235". A start of 40
  // lies above 35, so the example shows 40 itself.
  const TCase cases[] = {
      {"all on", [] {}, H("T") + "050308", "T" + H("0503") + "08"},
      {"no territory reset", [this] { fForm.cbxTerritoryReset()->setChecked(false); }, H("T") + "050335",
       "T" + H("0503") + "35"},
      {"no district reset", [this] { fForm.cbxDistrictsReset()->setChecked(false); }, H("T") + "052235",
       "T" + H("0522") + "35"},
      {"no region number", [this] { fForm.cbxDistrictsIncRegions()->setChecked(false); }, H("T") + "2235",
       "T" + H("22") + "35"},
      {"no district number", [this] { fForm.cbxTerritoryIncDistrictID()->setChecked(false); }, H("T") + "35",
       "T" + H("") + "35"},
      {"start above the magic number", [this] { fForm.seTerritoryStartingNumber()->setValue(40); }, H("T") + "40",
       "T" + H("") + "40"},
      {"markup in the prefix", [this] { fForm.teTerritoryPrefix()->setText("<i>&"); }, H("&lt;i&gt;&amp;") + "40",
       "&lt;i&gt;&amp;" + H("") + "40"},
  };
  for (const TCase& c : cases) {
    // Nothing is put back after a case; the next one starts from the boxes and values this one
    // leaves.
    c.fChange();
    EXPECT_EQ(fForm.lbTerritoryPrefixExample()->text(), c.fPrefix) << c.fWhat;
    EXPECT_EQ(fForm.lbTerritoryIncDistrictsExample()->text(), c.fInclude) << c.fWhat;
  }
  // Rich text is why the prefix has to be escaped in the label: an unescaped "<i>" would be taken
  // as a tag and not shown.
  EXPECT_EQ(fForm.lbTerritoryPrefixExample()->textFormat(), Qt::RichText);
  // The reset box cannot stay on without its include box.
  EXPECT_FALSE(fForm.cbxTerritoryReset()->isEnabled());
  EXPECT_FALSE(fForm.cbxTerritoryReset()->isChecked());
  EXPECT_FALSE(fForm.AutoRename()->TerritoryResetCount());
  // Escaping belongs to the labels only; the setting keeps the characters as typed.
  EXPECT_EQ(fForm.AutoRename()->TerritoryPrefix(), "<i>&");
}

TEST_F(TAutoRenameFormTest, RaisingTheStartRaisesTheDigitsAndLoweringKeepsThem)
{
  // Adds 38 territories, T12 to T49, so that the count itself takes two digits.
  for (int k = 12; k < 50; ++k)
    fAlignment.Territory().Add(std::make_unique<TTerritory>(QString("T%1").arg(k), 0, fAlignment.Account().Segment().Count()), false);
  fSettings.SetTerritoryIncDistricts(false);
  fSettings.SetTerritoryDigits(2);
  fSettings.SetTerritoryStartNumber(1);
  Open();
  ASSERT_EQ(fForm.seTerritoryDigits()->value(), 2);
  // 100 does not fit in two digits, so the form must raise both the spin box and the setting
  // behind it to 3.
  fForm.seTerritoryStartingNumber()->setValue(100);
  EXPECT_EQ(fForm.seTerritoryDigits()->value(), 3);
  EXPECT_EQ(fForm.AutoRename()->TerritoryDigits(), 3);
  // Two digits would do again from here, but a width once raised is left alone.
  fForm.seTerritoryStartingNumber()->setValue(1);
  EXPECT_EQ(fForm.seTerritoryDigits()->value(), 3);
}

// A Tag of 1 means the territory is in the rename scope and -1 means it is out.
TEST_F(TAutoRenameFormTest, LockedAndHiddenTerritoriesStayOutUnlessAllIsSelected)
{
  TTerritory* locked = fAlignment.Territory().Territory(0);
  TTerritory* hidden = fAlignment.Territory().Territory(1);
  TTerritory* free = fAlignment.Territory().Territory(2);
  // Lock and visibility are set before Open(), which gives the first marks.
  locked->SetLocked(true);
  hidden->SetVisible(false);
  Open();
  EXPECT_EQ(locked->Tag(), -1);
  EXPECT_EQ(hidden->Tag(), -1);
  EXPECT_EQ(free->Tag(), 1);
  QTreeWidgetItem* district = fForm.tvScope()->FindTerritory(free)->parent();
  ASSERT_TRUE(district);
  // Unticking and ticking the district must bring back the free territory without pulling in the
  // locked or hidden one.
  fForm.tvScope()->SetChecked(district, false);
  EXPECT_EQ(free->Tag(), -1);
  fForm.tvScope()->SetChecked(district, true);
  EXPECT_EQ(free->Tag(), 1);
  EXPECT_EQ(locked->Tag(), -1);
  EXPECT_EQ(hidden->Tag(), -1);
  // With an empty scope there is nothing to rename, so the wizard cannot go on.
  fForm.btnSelectNone()->click();
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  // Select All is the explicit way to include locked and hidden territories.
  fForm.btnSelectAll()->click();
  EXPECT_EQ(locked->Tag(), 1);
  EXPECT_EQ(hidden->Tag(), 1);
  EXPECT_TRUE(fForm.btnNext()->isEnabled());
}

TEST_F(TAutoRenameFormTest, FinishIsOneUndoStepAndCopiesTheSettingsBack)
{
  // Taken before the form opens, as the state that a single undo has to bring back.
  const QByteArray before = AlignmentJson(fAlignment);
  Open();
  fForm.Next();
  ASSERT_EQ(fForm.CurrentPage(), fForm.wpType());
  // No kind of ID or name is ticked yet, so the page cannot be left.
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  // Ticking all three ID kinds brings up the region, district and territory pages in turn before
  // the direction page.
  fForm.cbxTerritoryIDs()->setChecked(true);
  fForm.cbxDistrictIDs()->setChecked(true);
  fForm.cbxRegionIDs()->setChecked(true);
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpRegions());
  fForm.teRegionPrefix()->setText(QStringLiteral("Q"));
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpDistricts());
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpTerritory());
  fForm.teTerritoryPrefix()->setText(QStringLiteral("X"));
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpDirection());
  ASSERT_TRUE(fForm.btnFinish()->isEnabled());
  fForm.Finish();
  // The caller's settings, not the form's copy, must now hold the prefixes typed on the pages.
  EXPECT_EQ(fSettings.TerritoryPrefix(), "X");
  EXPECT_EQ(fSettings.RegionPrefix(), "Q");
  EXPECT_TRUE(fSettings.RenameScope().Contains(rsRegionID));
  EXPECT_TRUE(fAlignment.Region().Region(0)->ID().startsWith("Q"));
  EXPECT_TRUE(fAlignment.Territory().Territory(0)->ID().startsWith("X"));
  ASSERT_TRUE(fCenter->CanUndo());
  // One undo has to take back region, district and territory IDs together and leave nothing
  // further to undo.
  fCenter->Undo();
  EXPECT_FALSE(fCenter->CanUndo());
  ExpectSameAlignment(before, AlignmentJson(fAlignment));
}

TEST_F(TAutoRenameFormTest, CancelChangesNoIdNameOrSetting)
{
  const QByteArray before = AlignmentJson(fAlignment);
  const QByteArray settings = SettingsJson(fSettings);
  Open();
  // These edits touch only the form's own settings, so Cancel() has nothing to reverse in
  // fSettings.
  fForm.cbxTerritoryIDs()->setChecked(true);
  fForm.teTerritoryPrefix()->setText(QStringLiteral("Z"));
  fForm.seTerritoryStartingNumber()->setValue(5000);
  fForm.Cancel();
  EXPECT_EQ(SettingsJson(fSettings), settings);
  // Only the scope marks may differ.
  EXPECT_EQ(AlignmentJson(fAlignment), before);
  EXPECT_FALSE(fCenter->CanUndo());
}

TEST_F(TAutoRenameFormTest, WithoutRegionsTheRegionControlsAreOff)
{
  // Districts let go of their regions first, so none still refers to a region when it is deleted.
  for (std::int32_t d = 0; d < fAlignment.District().Count(); ++d)
    fAlignment.District().District(d)->SetRegion(nullptr);
  // Deleting from the end keeps the remaining indexes valid while the count shrinks.
  while (fAlignment.Region().Count() > 0)
    fAlignment.Region().Delete(fAlignment.Region().Count() - 1);
  // Both region options are asked for on purpose: the form must switch them off when there is no
  // region to use.
  fSettings.SetDistrictsIncRegions(true);
  fSettings.SetDistrictResetCount(true);
  Open();
  EXPECT_FALSE(fForm.cbxRegionIDs()->isEnabled());
  EXPECT_TRUE(fForm.cbxDistrictsIncRegions()->isHidden());
  EXPECT_FALSE(fForm.cbxDistrictsReset()->isEnabled());
  EXPECT_FALSE(fForm.cbxDistrictsReset()->isChecked());
  // Without regions the tree loses its top level, so the first item has to stand for a district.
  ASSERT_TRUE(fForm.tvScope()->topLevelItem(0));
  EXPECT_NE(TScopeTree::DistrictOf(fForm.tvScope()->topLevelItem(0)), nullptr);
}
