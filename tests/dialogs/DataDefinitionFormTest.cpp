// The data definition editor on the county alignment: three numeric
// columns, two account text columns and one zip-code text column, and a
// view that records the column orders the project hands on.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QTreeWidget>
#include <cmath>

#include "views/ui/ChartWidget.h"
#include "commands/CommandCenter.h"
#include "dialogs/DataDefinitionForm.h"
#include "map/view/CustomView.h"
#include "model/DataDefinition.h"
#include "model/Territory.h"
#include "project/Project.h"
#include "support/IniFile.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/commands/CountyAlignment.h"
#include "tests/dialogs/EditFormFixture.h"
#include "views/ViewList.h"

namespace {

// Appends each order it is handed, so a test can check how many calls came as well as what they
// held. An order gives, for each new position, the index the column had before.
class TSpyView : public TCustomView {
public:
  using TCustomView::TCustomView;
  void ConfigureNumericData(TDataDefinition*, const TDataDefinitionArray& order) override { fNumeric.push_back(order); }
  void ConfigureTextData(TDataDefinition*, const TDataDefinitionArray& order) override { fText.push_back(order); }
  std::vector<TDataDefinitionArray> fNumeric, fText;
};

class DataDefinitionFormTest : public TCountyBaseFixture {
protected:
  // The columns go in before the spy and the command center exist, so neither takes part in adding
  // them. The rename comes last, because it needs the center and the built accounts.
  void SetUp() override
  {
    TSalesForceAlignment& a = fProject.Alignment();
    BuildCountyAlignment(a, sDir->filePath("nc.gbf"), 7);
    // A fatal assertion inside the builder only leaves the builder, so SetUp has to stop itself
    // here or go on with a half-built alignment.
    ASSERT_FALSE(HasFatalFailure());
    // The tests address these columns by index: 0 covers both scopes, 1 accounts only, 2 zip codes
    // only.
    AddNumeric("Sales", desBoth);
    AddNumeric("Calls", desAccount);
    AddNumeric("Area", desZipcode);
    for (const char* name : {"Notes", "Owner"}) {
      auto e = std::make_unique<TAccountTextDataDefinitionElement>();
      e->SetName(name);
      a.DataDefinition().AddAccountTextField(std::move(e), true);
    }
    auto zip = std::make_unique<TZipcodeTextDataDefinitionElement>();
    zip->SetName("County Seat");
    a.DataDefinition().AddZipcodeTextField(std::move(zip), true);
    // The list takes ownership and fSpy only borrows. The cast holds because the object added is
    // the TSpyView made on this line.
    fSpy = static_cast<TSpyView*>(fProject.ViewList().Add(std::make_unique<TSpyView>(&a)));
    // Both settings files sit in a temporary folder, so the preference checks start without
    // earlier settings and leave the user's own alone.
    fPreferences = std::make_unique<TPreferences>(fIni.filePath("Terivane.ini"), fIni.filePath("Styles.ini"));
    fCenter = std::make_unique<TCommandCenter>(&a, nullptr, TOnCommandNotify{});
    // Leaves one undoable command behind, which lets a test see whether a later edit clears the
    // history.
    fCenter->RenameAccount(a.Account().GetAccount(0), "Renamed");
  }

  // Two decimals matter to the example label, which shows 12,345.68 for these columns.
  void AddNumeric(const QString& name, TDataElementScope scope)
  {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(name);
    e->SetDataScope(scope);
    e->SetDecimals(2);
    fProject.Alignment().DataDefinition().AddNumeric(std::move(e), true);
  }

  // Uses open(), which returns at once, where exec() would block until the dialog closed and the
  // test could not go on.
  TDataDefinitionForm& Open()
  {
    fForm = std::make_unique<TDataDefinitionForm>();
    fForm->Prepare(fProject, *fPreferences, fCenter.get());
    fForm->open();
    return *fForm;
  }

  // Goes through the tree's current item, as a user's click would, so the form's own handling of a
  // selection runs. The child number is the column's index within its group.
  void Select(QTreeWidgetItem* group, int child) { fForm->tvData->setCurrentItem(group->child(child)); }
  QStringList Names(QTreeWidgetItem* group) const
  {
    QStringList names;
    for (int i = 0; i < group->childCount(); ++i)
      names << group->child(i)->text(0);
    return names;
  }
  TDataDefinition& Definition() const { return fProject.Alignment().DataDefinition(); }

  QTemporaryDir fIni;
  TScriptedPrompts fPrompts;
  // Declared after fPrompts, so it is destroyed before the object it points to. Questions the form
  // asks are recorded there and take their answers from its queue.
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  TSpyView* fSpy = nullptr;
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TCommandCenter> fCenter;
  // Declared last and so destroyed first, while the project, preferences and command center it was
  // prepared with still exist.
  std::unique_ptr<TDataDefinitionForm> fForm;
};

}  // namespace

TEST_F(DataDefinitionFormTest, TheTreeGroupsTheColumnsAndOpensOnTheFirst)
{
  Open();
  ASSERT_EQ(fForm->tvData->topLevelItemCount(), 3);
  EXPECT_EQ(fForm->NumericGroup()->text(0), "Numeric Data");
  EXPECT_EQ(fForm->AccountTextGroup()->text(0), "Account Text Data");
  EXPECT_EQ(fForm->ZipcodeTextGroup()->text(0), fProject.Alignment().Zipcode().ShapeName() + " Text Data");
  EXPECT_EQ(Names(fForm->NumericGroup()), QStringList({"Sales", "Calls", "Area"}));
  EXPECT_EQ(fForm->NumericElement(), Definition().GetData(0));
  EXPECT_TRUE(fForm->rbBothData->isChecked());
  // The doubled ampersand is how Qt writes a literal one in button text; a single one would mark a
  // shortcut key.
  EXPECT_EQ(fForm->rbBothData->text(), "Account && " + fProject.Alignment().Zipcode().ShapeName() + " Data");
  EXPECT_EQ(fForm->lbExample->text(), "12,345.68");
  EXPECT_FALSE(fForm->actMoveUp->isEnabled());
  EXPECT_TRUE(fForm->actMoveDown->isEnabled());
  // A group row is no column, so deleting, renaming and the type radios are off and the example
  // has nothing to show.
  fForm->tvData->setCurrentItem(fForm->NumericGroup());
  EXPECT_FALSE(fForm->actDelete->isEnabled());
  EXPECT_FALSE(fForm->actRename->isEnabled());
  EXPECT_EQ(fForm->lbExample->text(), "- NA -");
  EXPECT_FALSE(fForm->rbNumeric->isEnabled());
  // Opening writes no preference.
  EXPECT_FALSE(TIniFile(fPreferences->FileName()).ValueExists("Charts", "Histogram Bins"));
}

TEST_F(DataDefinitionFormTest, DeletingAndMovingHandOnTheOldIndexesAndClearTheHistory)
{
  Open();
  // Drops whatever was recorded before this point, so the exact comparisons below see only this
  // test's edits.
  fSpy->fNumeric.clear();
  fSpy->fText.clear();
  Select(fForm->NumericGroup(), 1);
  // The first attempt is answered with no: the question is recorded, but the three columns and the
  // undo history stay.
  fPrompts.QueueAnswer(false);
  fForm->Delete(Qt::NoModifier);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "This operation cannot be undone. Are you sure you'd like to continue?");
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkWarning);
  EXPECT_EQ(Definition().NumericCount(), 3);
  EXPECT_TRUE(fCenter->CanUndo());
  // Ctrl skips the question.
  fForm->Delete(Qt::ControlModifier);
  // Still one record, so the second call asked nothing.
  EXPECT_EQ(fPrompts.fRecords.size(), 1u);
  ASSERT_EQ(Definition().NumericCount(), 2);
  // Old column 1 is missing from the order: position 0 keeps old column 0, and position 1 now
  // holds old column 2.
  EXPECT_EQ(fSpy->fNumeric, (std::vector<TDataDefinitionArray>{TDataDefinitionArray{0, 2}}));
  EXPECT_EQ(Names(fForm->NumericGroup()), QStringList({"Sales", "Area"}));
  // A delete leaves no row current, so the next edit has to select one first.
  EXPECT_EQ(fForm->tvData->currentItem(), nullptr);
  EXPECT_FALSE(fCenter->CanUndo());

  // The delete emptied the history; a fresh rename gives MoveUp something to clear.
  fCenter->RenameAccount(fProject.Alignment().Account().GetAccount(0), "Again");
  Select(fForm->NumericGroup(), 1);
  fForm->MoveUp();
  // "Area" was at 1 and "Sales" at 0, so moving up gives {1, 0}. back() is used because the
  // delete's order is still in the list.
  EXPECT_EQ(fSpy->fNumeric.back(), TDataDefinitionArray({1, 0}));
  EXPECT_EQ(Definition().GetData(0)->Name(), "Area");
  EXPECT_EQ(Names(fForm->NumericGroup()), QStringList({"Area", "Sales"}));
  // The selection follows the moved column to the top, where it can go no higher.
  EXPECT_EQ(fForm->tvData->currentItem(), fForm->NumericGroup()->child(0));
  EXPECT_FALSE(fForm->actMoveUp->isEnabled());
  EXPECT_FALSE(fCenter->CanUndo());

  Select(fForm->AccountTextGroup(), 0);
  fForm->MoveDown();
  // One entry only: the numeric edits above sent no text order, and this one covers just the two
  // account text columns.
  EXPECT_EQ(fSpy->fText, (std::vector<TDataDefinitionArray>{TDataDefinitionArray{1, 0}}));
  EXPECT_EQ(Definition().AccountTextData(0)->Name(), "Owner");
  // The last zip-code text column goes; its group stays, empty.
  Select(fForm->ZipcodeTextGroup(), 0);
  fForm->Delete(Qt::ControlModifier);
  EXPECT_EQ(Definition().ZipcodeTextCount(), 0);
  ASSERT_TRUE(fForm->ZipcodeTextGroup());
  EXPECT_EQ(fForm->ZipcodeTextGroup()->childCount(), 0);
  EXPECT_EQ(fForm->tvData->topLevelItemCount(), 3);
}

TEST_F(DataDefinitionFormTest, RenamingStoresTheTrimmedTextUnchecked)
{
  Open();
  QTreeWidgetItem* node = fForm->AccountTextGroup()->child(1);
  // Setting the item's text stands in for an edit in the tree. Column 0 is already called "Notes",
  // so this also shows that a duplicate name is accepted.
  node->setText(0, "  Notes ");
  EXPECT_EQ(Definition().AccountTextData(1)->Name(), "Notes");
  // The trimmed name is written back to the row, so tree and column agree.
  EXPECT_EQ(node->text(0), "Notes");
  fForm->NumericGroup()->child(0)->setText(0, "");
  EXPECT_EQ(Definition().GetData(0)->Name(), "");
}

// A type without a radio leaves the radios as they were and the column's
// type as it is.
TEST_F(DataDefinitionFormTest, TypesWithoutARadioCheckNone)
{
  Open();
  for (const TDataElementType type : {detPercentage, detIndex, detWorkload, detDate}) {
    SCOPED_TRACE(int(type));
    Definition().GetData(1)->SetDataType(type);
    Definition().GetData(1)->SetPrefix("p");
    // Going to column 0 first puts the radios on Numeric and makes the next selection a real
    // change. From the second pass on, column 1 is already current, and selecting it again would
    // do nothing.
    Select(fForm->NumericGroup(), 0);
    ASSERT_TRUE(fForm->rbNumeric->isChecked());
    Select(fForm->NumericGroup(), 1);
    EXPECT_TRUE(fForm->rbNumeric->isChecked());
    EXPECT_FALSE(fForm->rbCurrency->isChecked());
    EXPECT_FALSE(fForm->rbCustom->isChecked());
    EXPECT_EQ(Definition().GetData(1)->DataType(), type);
    // Showing a column must not write the editors' contents back into it.
    EXPECT_EQ(Definition().GetData(1)->Prefix(), "p");
  }
  // Picking a radio then changes the type.
  fForm->rbCustom->click();
  EXPECT_EQ(Definition().GetData(1)->DataType(), detCustom);
  EXPECT_TRUE(fForm->rbCustom->isChecked());
  EXPECT_FALSE(fForm->rbNumeric->isChecked());
  EXPECT_FALSE(fForm->tePrefix->isHidden());
}

TEST_F(DataDefinitionFormTest, MinZeroKeepsEveryTerritoryTotalTheSumOfItsZipsAndAccounts)
{
  const TSalesForceAlignment& a = fProject.Alignment();
  // The zip values run from -2.25 to 3.75. Number 17 would get 17 % 7 - 2.25 = 0.75, so it is set
  // to -0.5 to have a known negative to look up later.
  for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
    a.Zipcode().Zipcode(i)->SetNumbericData(0, i == 17 ? -0.5 : (i % 7) - 2.25);
  for (std::int32_t i = 0; i < a.Account().Count(); ++i)
    a.Account().GetAccount(i)->SetData(0, (i % 5) - 1.5);
  // Adds up each territory's zip codes and accounts afresh and compares that with the total the
  // territory holds. Changing a value without its territory's total would show here.
  const auto expectTotals = [&a] {
    for (std::int32_t t = 0; t < a.Territory().Count(); ++t) {
      const TTerritory* territory = a.Territory().Territory(t);
      double sum = 0;
      for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
        if (a.Zipcode().Zipcode(i)->Territory() == territory)
          sum += a.Zipcode().Zipcode(i)->GetNumbericData(0);
      for (std::int32_t i = 0; i < a.Account().Count(); ++i)
        if (a.Account().GetAccount(i)->Territory() == territory)
          sum += a.Account().GetAccount(i)->GetData(0);
      EXPECT_NEAR(territory->GetData(0), sum, 1e-9) << territory->ID().toStdString();
    }
  };
  // Checks that the totals are right before the form touches anything, so a failure at the end
  // belongs to "Min Zero".
  expectTotals();
  Open();
  EXPECT_TRUE(fForm->btnMinZero->isEnabled());
  fPrompts.QueueAnswer(true);
  fForm->btnMinZero->click();
  EXPECT_EQ(fPrompts.fRecords.back().fText, "This set all negative values to zero. Do you wish to continue?");
  EXPECT_EQ(a.Zipcode().Zipcode(17)->GetNumbericData(0), 0.0);
  // The histogram has to be rebuilt from the changed values, and with no negative left the button
  // turns itself off.
  for (double v : fForm->Histogram().Series(0).fHistogramValues)
    EXPECT_GE(v, 0.0);
  EXPECT_FALSE(fForm->btnMinZero->isEnabled());
  expectTotals();
}

TEST_F(DataDefinitionFormTest, TheHistogramFollowsScopeZerosAndBins)
{
  const TSalesForceAlignment& a = fProject.Alignment();
  Open();
  // "Area" holds zeros only: with zeros ignored the histogram is empty.
  Select(fForm->NumericGroup(), 2);
  // The column has zip-code scope, so there is one value per zip code and none from the accounts.
  EXPECT_EQ(fForm->Histogram().Series(0).fHistogramValues.size(), std::size_t(a.Zipcode().Count()));
  fForm->cbxIgnoreZeros->setChecked(true);
  EXPECT_TRUE(fForm->Histogram().Series(0).fHistogramValues.empty());
  EXPECT_FALSE(fForm->btnMinZero->isEnabled());
  EXPECT_TRUE(fPreferences->HistogramIgnoreZeros());
  // One value of -0.5 enables "Min Zero".
  a.Zipcode().Zipcode(3)->SetNumbericData(2, -0.5);
  // The value above was set straight on the model; changing the bin count rebuilds the histogram,
  // which then picks it up. Zeros are still ignored, so -0.5 is the only value left in it.
  fForm->seBinCount->setValue(12);
  EXPECT_EQ(fForm->Histogram().Series(0).fBinCount, 12);
  EXPECT_EQ(fForm->Histogram().Series(0).fHistogramValues, std::vector<double>({-0.5}));
  EXPECT_TRUE(fForm->btnMinZero->isEnabled());
  fPrompts.QueueAnswer(true);
  fForm->MinZero();
  EXPECT_EQ(a.Zipcode().Zipcode(3)->GetNumbericData(2), 0.0);
  EXPECT_FALSE(fForm->btnMinZero->isEnabled());
  // Reads the file through a new object, which shows that the settings reached the disk. They are
  // stored as text, with "1" for true.
  const TIniFile ini(fPreferences->FileName());
  EXPECT_EQ(ini.ReadString("Charts", "Histogram Bins"), "12");
  EXPECT_EQ(ini.ReadString("Charts", "Histogram Ignore Zeros"), "1");
  // Both scopes go into one histogram.
  fForm->cbxIgnoreZeros->setChecked(false);
  Select(fForm->NumericGroup(), 0);
  // The comparison depends on order: all zip-code values first, then all account values, each in
  // index order.
  std::vector<double> both;
  for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
    both.push_back(a.Zipcode().Zipcode(i)->GetNumbericData(0));
  for (std::int32_t i = 0; i < a.Account().Count(); ++i)
    both.push_back(a.Account().GetAccount(i)->GetData(0));
  EXPECT_EQ(fForm->Histogram().Series(0).fHistogramValues, both);
  EXPECT_EQ(fForm->Histogram().Series(0).fColor, 0x0080FFu);
  // Without a column there is no histogram.
  fForm->tvData->setCurrentItem(nullptr);
  EXPECT_FALSE(fForm->seBinCount->isEnabled());
  EXPECT_EQ(fForm->Histogram().SeriesCount(), 0);
}
