// The customer segment editor and the rename dialog on the county
// alignment, with segments Gold (30 accounts) and Silver (20 accounts).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "widgets/ColorSelector.h"
#include "views/ui/SymbolList.h"
#include "commands/CommandCenter.h"
#include "dialogs/RenameForm.h"
#include "dialogs/SegmentForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/ColorPalette.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Prompts.h"
#include "tests/commands/CountyAlignment.h"
#include "tests/dialogs/EditFormFixture.h"
#include "tests/dialogs/ModalAnswer.h"

namespace {

// The members are destroyed in reverse order, so the form goes before the command center, and both
// go before the project whose alignment they work on. The prompts scope is built before the form
// and outlives it, so prompts raised by the form reach fPrompts.
class SegmentFormTest : public TCountyBaseFixture {
protected:
  void SetUp() override
  {
    BuildCountyAlignment(fProject.Alignment(), sDir->filePath("nc.gbf"), 7);
    ASSERT_FALSE(HasFatalFailure());
    TSegmentList& segments = Segments();
    // Index 0 is already taken by the unassigned segment, so Gold becomes index 1 and Silver index
    // 2. The tests use these indexes for the segment list and the tree nodes alike.
    segments.Add(std::make_unique<TSegment>("Gold"));
    segments.Add(std::make_unique<TSegment>("Silver"));
    const TAlignmentAccounts& accounts = fProject.Alignment().Account();
    // Accounts 0 to 29 go to Gold and 30 to 49 to Silver. The rest stay unassigned, 70 of them by
    // the first test, which makes 120 accounts in all.
    for (int i = 0; i < 50; ++i)
      accounts.GetAccount(i)->SetSegment(i < 30 ? "Gold" : "Silver");
    fCenter = std::make_unique<TCommandCenter>(&fProject.Alignment(), nullptr, TOnCommandNotify{});
  }

  TSegmentForm& Open()
  {
    // A second call replaces the earlier form, so a reference returned before it would dangle.
    fForm = std::make_unique<TSegmentForm>();
    fForm->Prepare(fProject, *fCenter);
    fForm->open();
    return *fForm;
  }

  TSegmentList& Segments() const { return fProject.Alignment().Account().Segment(); }
  QString Caption(int node) const { return fForm->tvSegments->topLevelItem(node)->text(0); }
  QColor CaptionColor(int node) const { return fForm->tvSegments->topLevelItem(node)->foreground(0).color(); }
  // A step that names a segment: an account deleted.
  void RecordStep()
  {
    // Account 100 lies beyond the 50 assigned ones. Deleting it leaves Gold at 30 and Silver at 20
    // but lowers the unassigned count from 70 to 69, which the totals in the later tests depend
    // on.
    fCenter->DeleteAccount(fProject.Alignment().Account().GetAccount(100));
    // A failed assertion here returns from this helper only; the calling test would still run on.
    ASSERT_TRUE(fCenter->CanUndo());
  }

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  std::unique_ptr<TCommandCenter> fCenter;
  std::unique_ptr<TSegmentForm> fForm;
};

}  // namespace

TEST_F(SegmentFormTest, NodesShowNamesCountsAndColours)
{
  Open();
  ASSERT_EQ(fForm->tvSegments->topLevelItemCount(), 3);
  EXPECT_EQ(Caption(0), "No Segment (70)");
  EXPECT_EQ(Caption(1), "Gold (30)");
  EXPECT_EQ(Caption(2), "Silver (20)");
  EXPECT_EQ(CaptionColor(0), QColor(Qt::red));
  EXPECT_EQ(CaptionColor(1), QColor(Qt::blue));
  EXPECT_EQ(fForm->CurrentIndex(), 0);
  // The unassigned segment is styled but never renamed, deleted or moved.
  EXPECT_FALSE(fForm->actDeleteSegment->isEnabled());
  EXPECT_FALSE(fForm->actRenameSegment->isEnabled());
  EXPECT_FALSE(fForm->actMoveUp->isEnabled());
  EXPECT_FALSE(fForm->actMoveDown->isEnabled());
  // Called directly, past the disabled actions, so this checks that the methods themselves refuse
  // the unassigned segment.
  fForm->DeleteSegment();
  fForm->MoveDown();
  EXPECT_EQ(Segments().Count(), 3);
  EXPECT_EQ(Segments()[1]->Name(), "Gold");
  fForm->seShapeSize->setValue(50);
  EXPECT_EQ(Segments()[0]->ShapeSize(), 50);
  // The first named segment cannot go above it; the last cannot go down.
  fForm->SetCurrentIndex(1);
  EXPECT_FALSE(fForm->actMoveUp->isEnabled());
  EXPECT_TRUE(fForm->actMoveDown->isEnabled());
  fForm->SetCurrentIndex(2);
  EXPECT_TRUE(fForm->actMoveUp->isEnabled());
  EXPECT_FALSE(fForm->actMoveDown->isEnabled());
}

TEST_F(SegmentFormTest, AddTwiceNamesTheSegmentsApartAndKeepsTheHistory)
{
  RecordStep();
  Open();
  fForm->AddSegment();
  // The plain name is taken by the first addition, so the second one gets a numbered suffix. Both
  // are appended, at indexes 3 and 4, and no existing segment changes its place.
  fForm->AddSegment();
  ASSERT_EQ(Segments().Count(), 5);
  EXPECT_EQ(Segments()[3]->Name(), "New Segment");
  EXPECT_EQ(Segments()[4]->Name(), "New Segment (1)");
  EXPECT_EQ(Caption(4), "New Segment (1)");
  EXPECT_EQ(CaptionColor(4), QColor(Qt::black));
  EXPECT_EQ(fForm->CurrentIndex(), 4);
  // Adding leaves the recorded step undoable, unlike deleting, moving, renaming or merging in the
  // tests below.
  EXPECT_TRUE(fCenter->CanUndo());
}

TEST_F(SegmentFormTest, DeleteMovesTheAccountsToTheUnassignedSegmentAndClearsTheHistory)
{
  RecordStep();
  Open();
  fForm->SetCurrentIndex(1);
  fForm->actDeleteSegment->trigger();
  // The deletion runs without asking the user anything.
  EXPECT_TRUE(fPrompts.fRecords.empty());
  ASSERT_EQ(Segments().Count(), 2);
  EXPECT_EQ(Segments()[1]->Name(), "Silver");
  // 69 unassigned accounts remain after the recorded step, and Gold's 30 join them: 99.
  EXPECT_EQ(Segments()[0]->Count(), 99);
  EXPECT_EQ(fForm->tvSegments->topLevelItemCount(), 2);
  EXPECT_EQ(Caption(0), "Unassigned (99)");
  EXPECT_FALSE(fCenter->CanUndo());
}

TEST_F(SegmentFormTest, UpAndDownExchangeTheSegmentsAndClearTheHistory)
{
  RecordStep();
  Open();
  fForm->SetCurrentIndex(2);
  fForm->actMoveUp->trigger();
  EXPECT_EQ(Segments()[1]->Name(), "Silver");
  EXPECT_EQ(Caption(1), "Silver (20)");
  // The selection follows the moved segment from index 2 to 1. That is the highest place a named
  // segment can take, so Up is then disabled.
  EXPECT_EQ(fForm->CurrentIndex(), 1);
  EXPECT_FALSE(fCenter->CanUndo());
  EXPECT_FALSE(fForm->actMoveUp->isEnabled());
  fForm->actMoveDown->trigger();
  EXPECT_EQ(Segments()[2]->Name(), "Silver");
  EXPECT_EQ(fForm->CurrentIndex(), 2);
}

TEST_F(SegmentFormTest, ADeletionRecordedBeforeARenameCannotBeUndone)
{
  RecordStep();
  Open();
  fForm->SetCurrentIndex(1);
  // The answer has to be arranged before the trigger, because the new name is expected as soon as
  // the trigger returns.
  AnswerRename("  Platinum ");
  fForm->actRenameSegment->trigger();
  EXPECT_EQ(Segments()[1]->Name(), "Platinum");
  EXPECT_EQ(Caption(1), "Platinum (30)");
  // The accounts follow the rename: account 0 was given "Gold" in SetUp and now answers the
  // trimmed new name.
  EXPECT_EQ(fProject.Alignment().Account().GetAccount(0)->Segment(), "Platinum");
  EXPECT_FALSE(fCenter->CanUndo());
}

TEST_F(SegmentFormTest, MergeAsksUnlessCtrlAndShiftDeletesTheSource)
{
  RecordStep();
  Open();
  // A segment cannot be dropped on itself.
  EXPECT_FALSE(fForm->CanDrop(1, 1));
  fPrompts.QueueAnswer(false);
  // The source comes first and the target second: Silver (2) goes into Gold (1). A refused
  // question makes Merge return false and leaves the history alone.
  EXPECT_FALSE(fForm->Merge(2, 1, Qt::NoModifier));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Merge Silver into Gold segment?");
  EXPECT_TRUE(fCenter->CanUndo());
  // Ctrl: no question; the emptied source keeps its node.
  EXPECT_TRUE(fForm->Merge(2, 1, Qt::ControlModifier));
  // Still the one record from the refused merge, so no second question was asked.
  EXPECT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(Segments()[1]->Count(), 50);
  EXPECT_EQ(Caption(1), "Gold (50)");
  // A segment without accounts shows its bare name, with no "(0)".
  EXPECT_EQ(Caption(2), "Silver");
  EXPECT_FALSE(fCenter->CanUndo());
  // Onto "No Segment" with Shift: the accounts are unassigned and the
  // emptied segment goes.
  EXPECT_TRUE(fForm->Merge(1, 0, Qt::ControlModifier | Qt::ShiftModifier));
  ASSERT_EQ(Segments().Count(), 2);
  // Silver moves up to index 1 once Gold is deleted. The unassigned segment now holds 69 + 50 =
  // 119 accounts.
  EXPECT_EQ(Segments()[1]->Name(), "Silver");
  EXPECT_EQ(Caption(0), "No Segment (119)");
  // The unassigned segment is never deleted by a merge.
  EXPECT_TRUE(fForm->Merge(0, 1, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(Segments().Count(), 2);
  EXPECT_EQ(Caption(0), "No Segment");
  EXPECT_EQ(Caption(1), "Silver (119)");
}

TEST_F(SegmentFormTest, TheViewTabEditsTheSymbolAndShowsTheZoomLimits)
{
  TSegment& gold = *Segments()[1];
  // Set before Open so that the form finds these limits when it loads the segment.
  gold.SetAppearsAt(120);
  gold.SetMaxSizeAt(2400);
  Open();
  fForm->SetCurrentIndex(1);
  EXPECT_EQ(fForm->seAppearsAt->value(), 120);
  EXPECT_EQ(fForm->seMaxSizeAt->value(), 2400);
  // Changing the two zoom boxes does not write back to the segment, which keeps 120 and 2400.
  fForm->seAppearsAt->setValue(500);
  fForm->seMaxSizeAt->setValue(600);
  EXPECT_EQ(gold.AppearsAt(), 120);
  EXPECT_EQ(gold.MaxSizeAt(), 2400);
  fForm->cbShape->setCurrentIndex(3);
  // Qt emits activated only when the user picks an entry, not on setCurrentIndex, so the test
  // emits it to make the form take the shape.
  Q_EMIT fForm->cbShape->activated(3);
  EXPECT_EQ(gold.Shape(), ssDiamond);
  fForm->cbxTransparent->click();
  EXPECT_TRUE(gold.Transparent());
  EXPECT_FALSE(fForm->ceFillColor->isEnabled());
  fPrompts.QueueColor(0x00FF00);
  fForm->ceBorderColor->Pick();
  EXPECT_EQ(gold.PenColor(), 0x00FF00u);
  // The samples are drawn on silver.
  const QImage item = fForm->cbShape->ItemPicture(0, QSize(60, 35));
  EXPECT_EQ(item.pixelColor(1, 1), QColor(192, 192, 192));
  // The pixel lies in the middle of the 60 by 35 picture, where a filled shape would cover the
  // silver.
  EXPECT_EQ(item.pixelColor(30, 17), QColor(192, 192, 192));  // transparent: outlined only
  // Custom colours: the first palette of the dialog's own list, repeated;
  // black and white in slots 13 and 14 of the border set only.
  const TColorPalette& palette = *fForm->Palettes().Palette(0);
  const std::vector<TColor>& fill = fForm->ceFillColor->CustomColors();
  const std::vector<TColor>& border = fForm->ceBorderColor->CustomColors();
  ASSERT_EQ(fill.size(), 16u);
  ASSERT_EQ(border.size(), 16u);
  for (int slot = 0; slot < 16; ++slot) {
    // The modulo wraps round a palette shorter than 16: with 5 colours, slot 7 would show colour
    // 2.
    EXPECT_EQ(fill[std::size_t(slot)], palette.Color(slot % palette.Count())) << slot;
    if (slot != 13 && slot != 14) {
      EXPECT_EQ(border[std::size_t(slot)], palette.Color(slot % palette.Count())) << slot;
    }
  }
  EXPECT_EQ(border[13], clBlack);
  EXPECT_EQ(border[14], clWhite);
}

TEST(RenameForm, OkFollowsTheTrimmedTextAndTheOtherSegmentsNames)
{
  TSegmentList segments;
  segments.Add(std::make_unique<TSegment>("Gold"));
  segments.Add(std::make_unique<TSegment>("Silver"));
  TRenameForm form;
  // The first argument is the segment's present name. It stands in the list too, yet is not
  // counted as a clash, so OK starts enabled.
  form.Prepare("Gold", &segments);
  form.open();
  EXPECT_TRUE(form.btnOK->isEnabled());
  EXPECT_EQ(form.teName->selectedText(), "Gold");
  const struct {
    const char* fText;
    bool fEnabled;
  } cases[] = {
      {"Silver", false},    {" Silver ", false},  // another segment's name but for blanks
      {"silver", true},     {"Bronze", true},    {"  Gold", true},
      {"", false},          {"   ", false},
  };
  // The text is trimmed before it is compared, and case counts: " Silver " clashes, "silver" does
  // not, and "  Gold" is the segment's own name again.
  for (const auto& c : cases) {
    form.teName->setText(c.fText);
    EXPECT_EQ(form.btnOK->isEnabled(), c.fEnabled) << c.fText;
  }
  // Closed only while OK is enabled, by any way out.
  form.teName->clear();
  form.reject();
  EXPECT_TRUE(form.isVisible());
  form.close();
  EXPECT_TRUE(form.isVisible());
  form.teName->setText("  Bronze  ");
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Name(), "Bronze");

  // Without a segment list only an empty text is refused.
  TRenameForm layer;
  layer.Prepare("Counties", nullptr);
  // The name that exists in the list above is accepted here, as this form has no list to compare
  // with.
  layer.teName->setText("Gold");
  EXPECT_TRUE(layer.btnOK->isEnabled());
  layer.teName->setText(" ");
  EXPECT_FALSE(layer.btnOK->isEnabled());
}
