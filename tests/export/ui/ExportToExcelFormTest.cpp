/*
 * Works the Excel export wizard with real clicks, key presses and drop events and checks what
 * reaches the project's reports and the preferences. The level boxes and type combos on the first
 * page decide which column pages follow; on a column page, fields move between a left tree of
 * unused and a right tree of chosen ones. Each move goes straight into the report, so the tests
 * compare the trees with the report's own titles. Style and settings go to the preferences instead
 * and leave the project unchanged. At the end, a table of move cases runs through the same trees.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "../FieldMoveCases.h"
#include "widgets/ColorSelector.h"
#include "export/ui/ExportToExcelForm.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "reports/ProjectReports.h"
#include "reports/DistrictTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/System.h"

using reports::rtCustom;
using reports::rtEverything;

namespace {

class ExportToExcelForm : public ::testing::Test {
protected:
  void SetUp() override
  {
    TSalesForceAlignment& a = fProject.Alignment();
    for (int k = 0; k < 4; ++k)
      a.Territory().Add(std::make_unique<TTerritory>(QString("T%1").arg(k), 0, a.Account().Segment().Count()), false);
    a.District().Add(std::make_unique<TDistrict>("D0"), true);
    // The lists are filled after the objects have been added, and the form takes them when it is
    // prepared, so objects added later would need both steps again.
    fLists.FillAll(a);
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
    // Building the project may mark it dirty; with the mark cleared, a later Dirty() tells only of
    // changes made through the form.
    fProject.SetDirty(false);
    fForm.Prepare(fProject, fLists, *fPreferences);
    fForm.show();
    // Clicks and key presses need a window that is really shown. When this ASSERT fails, the test
    // body is skipped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
  }

  // A click on the box's indicator.
  void ClickBox(TExportLevel level, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    // The point lies 6 pixels from the left edge, on the indicator and not on the text. A sent
    // click, unlike setChecked, carries the modifier keys to the form.
    QCheckBox* box = fForm.LevelBox(level);
    QTest::mouseClick(box, Qt::LeftButton, modifiers, QPoint(6, box->height() / 2));
  }
  QStringList Right(TFieldTreeWidget* tree) const
  {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      texts << tree->topLevelItem(i)->text(0);
    return texts;
  }
  // Reads the report and not the tree, so a move that changes only the display is noticed.
  QStringList ReportTitles() const
  {
    QStringList titles;
    for (const auto* column : fProject.Reports().TerritoryReport().Report())
      titles << column->FullTitle();
    return titles;
  }
  void Click(TFieldTreeWidget* tree, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // tree widget itself.
    const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  // A drop of the source's selection on the target's row (-1: below the rows).
  void Drop(TFieldTreeWidget* source, TFieldTreeWidget* target, int row)
  {
    // For -1 the point is 2 pixels above the lower edge of the viewport, which is free only while
    // the rows do not fill the tree.
    const QPoint at = row >= 0 ? target->visualItemRect(target->topLevelItem(row)).center()
                               : QPoint(5, target->viewport()->height() - 2);
    // The events only point to the data, so it must outlive both of them. They are sent directly
    // because a real drag would run its own event loop and wait for the mouse.
    std::unique_ptr<QMimeData> data(source->DragData());
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &drop);
  }

  QTemporaryDir fDir;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  TExportLists fLists;
  std::unique_ptr<TPreferences> fPreferences;
  TExportToExcelForm2 fForm;
};

TEST_F(ExportToExcelForm, ScopeBoxesFollowTheListsAllNoneAndCtrlClick)
{
  // Only the zip-code box is enabled without objects.
  const bool enabled[] = {true, false, true, true, false, false};
  for (int l = 0; l < kExportLevelCount; ++l) {
    EXPECT_EQ(fForm.LevelBox(TExportLevel(l))->isEnabled(), enabled[l]) << l;
    EXPECT_FALSE(fForm.LevelBox(TExportLevel(l))->isChecked());
  }
  EXPECT_EQ(fForm.LevelBox(elTerritories)->text(), QString("Territories"));
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  EXPECT_TRUE(fForm.btnAllNone()->isVisible());

  // One of three enabled boxes is checked now, so the first click on All/None checks the rest and
  // only the second, finding them all checked, clears them.
  ClickBox(elZipcodes);
  EXPECT_TRUE(fForm.TypeCombo(elZipcodes)->isVisible());
  EXPECT_TRUE(fForm.btnNext()->isEnabled());
  // Not every enabled box checked: All/None checks the enabled ones.
  fForm.btnAllNone()->click();
  for (int l = 0; l < kExportLevelCount; ++l)
    EXPECT_EQ(fForm.LevelBox(TExportLevel(l))->isChecked(), enabled[l]) << l;
  fForm.btnAllNone()->click();
  for (int l = 0; l < kExportLevelCount; ++l)
    EXPECT_FALSE(fForm.LevelBox(TExportLevel(l))->isChecked()) << l;
  EXPECT_FALSE(fForm.btnNext()->isEnabled());

  // Ctrl-click sets all six, the disabled ones too.
  QTest::keyPress(fForm.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
  // The key is pressed on the window as well as passed with the click, so that IsControlKeyDown
  // sees it too. Without it the click would be a plain one and the checks below would fail for the
  // wrong reason.
  ASSERT_TRUE(IsControlKeyDown());
  ClickBox(elTerritories, Qt::ControlModifier);
  QTest::keyRelease(fForm.windowHandle(), Qt::Key_Control, Qt::NoModifier);
  // Ctrl reaches further than All/None: boxes that are disabled for lack of objects get checked
  // too, and their type combos appear.
  for (int l = 0; l < kExportLevelCount; ++l) {
    EXPECT_TRUE(fForm.LevelBox(TExportLevel(l))->isChecked()) << l;
    EXPECT_TRUE(fForm.TypeCombo(TExportLevel(l))->isVisible()) << l;
  }
  EXPECT_TRUE(fForm.cbPersonnelScope()->isVisible());
  EXPECT_EQ(fForm.cbPersonnelScope()->count(), 1);
  EXPECT_EQ(fForm.cbPersonnelScope()->itemText(0), QString("Everyone"));
}

TEST_F(ExportToExcelForm, ColumnPageEditsGoToTheReportAndSurviveCancel)
{
  ClickBox(elTerritories);
  ClickBox(elDistricts);
  fForm.TypeCombo(elTerritories)->setCurrentIndex(rtCustom);
  fForm.TypeCombo(elDistricts)->setCurrentIndex(rtEverything);
  fForm.Next();
  ASSERT_EQ(fForm.CurrentPage(), fForm.ColumnPage(elTerritories));
  EXPECT_FALSE(fForm.btnAllNone()->isVisible());
  // Only a custom report gets a column page. The districts, set to everything, have theirs hidden,
  // yet their type is already stored in the report.
  EXPECT_FALSE(fForm.PageVisible(fForm.IndexOf(fForm.ColumnPage(elDistricts))));
  EXPECT_EQ(fForm.CurrentPage()->Title(), QString("Customize your Territories report"));
  EXPECT_EQ(fProject.Reports().DistrictReport().ReportType(), rtEverything);
  EXPECT_TRUE(fForm.btnNext()->isEnabled());

  TFieldTreeWidget* left = fForm.Tree(elTerritories, TFieldTree::ftInactive);
  TFieldTreeWidget* right = fForm.Tree(elTerritories, TFieldTree::ftActive);
  // The drops below need row 3 on the right and rows 0 and 1 on the left.
  ASSERT_GE(right->topLevelItemCount(), 4);
  ASSERT_GE(left->topLevelItemCount(), 2);
  QStringList before = ReportTitles();
  EXPECT_EQ(before.size(), right->topLevelItemCount());

  // One field dragged downwards lands after the node it is dropped on.
  Click(right, 1);
  Drop(right, right, 3);
  QStringList expected = before;
  // With titles a, b, c, d, moving row 1 to row 3 gives a, c, d, b: the field lands after d, the
  // row it was dropped on.
  expected.move(1, 3);
  EXPECT_EQ(ReportTitles(), expected);
  // Two left fields, selected bottom first, land before the node in top order.
  const QString l0 = left->topLevelItem(0)->text(0), l1 = left->topLevelItem(1)->text(0);
  Click(left, 1);
  Click(left, 0, Qt::ControlModifier);
  Drop(left, right, 0);
  // The lower field is inserted first and the upper one then in front of it, so the list starts
  // with l0, l1 although l1 was selected first.
  expected.insert(0, l1);
  expected.insert(0, l0);
  EXPECT_EQ(ReportTitles(), expected);
  // The moved fields stay selected in their new place, rows 0 and 1, which makes row 1 a target
  // inside the dragged selection for the next drop.
  EXPECT_EQ(right->selectedItems().size(), 2);
  // A drop onto the dragged selection changes nothing.
  Drop(right, right, 1);
  EXPECT_EQ(ReportTitles(), expected);

  // Emptying the right list disables Next; a field back enables it.
  right->selectAll();
  // A double click moves the whole selection to the other tree, so this one call empties the right
  // list.
  fForm.TreeDoubleClick(*right);
  EXPECT_TRUE(ReportTitles().isEmpty());
  EXPECT_FALSE(fForm.btnNext()->isEnabled());
  Click(left, 2);
  QTest::mouseDClick(left->viewport(), Qt::LeftButton, Qt::NoModifier,
                     left->visualItemRect(left->topLevelItem(2)).center());
  ASSERT_EQ(ReportTitles().size(), 1);
  EXPECT_TRUE(fForm.btnNext()->isEnabled());
  const QString chosen = ReportTitles().front();

  // Sorting by a left field.
  fForm.SetClickNode(left, left->topLevelItem(0));
  // Read before the sort is set, because the tree then adds the sort direction to the text.
  const QString sortTitle = left->topLevelItem(0)->text(0);
  fForm.SortPopupClick(false);
  EXPECT_EQ(left->topLevelItem(0)->text(0), sortTitle + " (Sort: Descending)");
  EXPECT_FALSE(fProject.Reports().TerritoryReport().SortAscending());

  // Back and again: the right list as the report holds it.
  fForm.Back();
  EXPECT_TRUE(fForm.btnAllNone()->isVisible());
  fForm.Next();
  // The tree is compared after leaving the page and coming back, so its rows must still match the
  // single field the report holds.
  EXPECT_EQ(Right(right), QStringList{chosen});

  fForm.Cancel();
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_EQ(fProject.Reports().TerritoryReport().ReportType(), rtCustom);
  EXPECT_EQ(ReportTitles(), QStringList{chosen});
  // Cancel gives up the export but not the column edits: they stay in the report, mark the project
  // dirty and go into its JSON.
  EXPECT_TRUE(fProject.Dirty());
  const QJsonObject reports = QJsonDocument::fromJson(fProject.JSONText()).object()["Reports"].toObject();
  const QJsonObject territory = reports["Territory Report"].toObject();
  EXPECT_EQ(territory["Report Type"].toString(), QString("rtCustom"));
  EXPECT_EQ(territory["Report"].toArray().size(), 1);
  EXPECT_FALSE(territory["Sort Ascending"].toBool());
}

TEST_F(ExportToExcelForm, StylePageShowsTheStyleAndWritesSettingsAsTheyChange)
{
  TColorStyleList& list = fPreferences->ColorStyle();
  ASSERT_GE(list.Count(), 2);
  // A face that does not exist makes the font combo show some other one; if that fallback were
  // written back, the check of FontName below would fail.
  list.Style(1).SetFontName("No Such Face");
  fForm.cbSetStyle()->setCurrentIndex(1);
  // Setting the index from code does not emit activated, which Qt sends only for a choice by the
  // user, so the signal is sent by hand.
  Q_EMIT fForm.cbSetStyle()->activated(1);
  EXPECT_EQ(list.CurrentStyle(), 1);
  // A reference, not a copy, so the later checks read the style as the form has changed it.
  const TColorStyle& style = list.Style(1);
  EXPECT_EQ(fForm.FontSize()->value(), style.FontSize());
  EXPECT_EQ(QColorToColor(fForm.Swatch(3)->Color()), style.TableHeaderColor());
  EXPECT_EQ(QColorToColor(fForm.Swatch(5)->Color()), style.TableListColor());
  // Showing a style changes none of its values, whatever face the font
  // combo falls back to.
  EXPECT_EQ(style.FontName(), QString("No Such Face"));
  fForm.FontSize()->setValue(style.FontSize() + 1);
  EXPECT_EQ(list.Style(1).FontSize(), fForm.FontSize()->value());

  // Pick asks for a colour through the prompts, so the answer has to be queued before it.
  fPrompts.QueueColor(TColor(0x123456));
  fForm.Swatch(0)->Pick();
  EXPECT_EQ(style.TitleFontColor(), TColor(0x123456));
  EXPECT_EQ(fPrompts.fColorRecords.size(), 1u);

  fForm.cbTotals()->setCurrentIndex(2);
  EXPECT_EQ(fPreferences->ExportTotals(), 2);
  EXPECT_TRUE(fForm.cbTotals()->itemText(2).startsWith("All except "));
  fForm.cbSetPaperSize()->setCurrentIndex(0);
  EXPECT_EQ(fPreferences->ExportPaperSize(), 0);
  fForm.cbxSeparate()->setChecked(true);
  // Unlike the totals and the paper size, this choice is not stored when the box changes but when
  // the form closes, and closing by Cancel stores it as well.
  EXPECT_FALSE(fPreferences->ExportSeparateFiles());
  fForm.Cancel();
  EXPECT_TRUE(fPreferences->ExportSeparateFiles());
  // Nothing but the style and settings changed: the project stays clean.
  EXPECT_FALSE(fProject.Dirty());
}

} // namespace

// In the namespace of the cases, which the file's other tests do not need.
namespace fieldcases {
namespace {

// The same fixture with a move case as its parameter, so each case starts with a fresh project,
// form and preferences.
class ExportToExcelTrees : public ExportToExcelForm, public ::testing::WithParamInterface<TMoveCase> {};

// Every field move case once through the territory page's trees: rows
// selected by clicks (Ctrl for the later ones), dropped onto the target
// tree's viewport.
TEST_P(ExportToExcelTrees, MovesThroughTheTrees)
{
  const TMoveCase& c = GetParam();
  ClickBox(elTerritories);
  fForm.TypeCombo(elTerritories)->setCurrentIndex(rtCustom);
  fForm.Next();
  ASSERT_EQ(fForm.CurrentPage(), fForm.ColumnPage(elTerritories));
  IReportFields& fields = fForm.Fields(elTerritories);
  // The cases use fixed row numbers, so the lists must be long enough before they are cut to a
  // known start.
  ASSERT_GE(fields.Count(R), 5);
  ASSERT_GE(fields.Count(L), 3);
  KeepFiveChosen(fields);
  // KeepFiveChosen changes the lists behind the trees; without this refill the clicks would hit
  // rows of the old state.
  fForm.FillColumnTrees(elTerritories);
  const std::map<QString, QString> nameOf = StartNames(fields);
  const QStringList before = Names(fields, L, nameOf) + Names(fields, R, nameOf);

  TFieldTreeWidget* source = fForm.Tree(elTerritories, c.fSource);
  // The first click selects its row alone and the later ones add theirs with Ctrl, so the order of
  // the clicks becomes the order of the selection.
  source->clearSelection();
  bool first = true;
  for (int row : c.fSelection) {
    Click(source, row, first ? Qt::NoModifier : Qt::ControlModifier);
    first = false;
  }
  // A wrong selection would make the move itself meaningless, so the test stops here when the
  // clicks did not arrive in order.
  ASSERT_EQ(source->SelectionOrder(), c.fSelection);
  if (c.fOp == TOp::DoubleClick)
    fForm.TreeDoubleClick(*source);
  else
    Drop(source, fForm.Tree(elTerritories, c.fTarget), c.fTargetRow);
  // A drop event returns nothing to the test, so whether anything moved is found by comparing the
  // names in both lists with those from before.
  const bool moved = Names(fields, L, nameOf) + Names(fields, R, nameOf) != before;
  ExpectResult(c, fields, nameOf, moved, ReportTitles());
  // The trees show the lists.
  for (TFieldTree side : {L, R})
    for (int row = 0; row < fields.Count(side); ++row)
      EXPECT_EQ(fForm.Tree(elTerritories, side)->topLevelItem(row)->text(0), fields.Text(side, row));
}

// The case name becomes the end of the test name, so every fName must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ExportToExcelTrees, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.fName); });

} // namespace
}  // namespace fieldcases
