/*
 * Drives the task list window through its grid and actions and checks the result in both the grid
 * and the task list behind it. Tests fill the list and set preferences first, then call Open,
 * which prepares and shows the form. Grid row 0 is the header and the last row is a blank one for
 * a new task, so the helpers take task rows from 0 and add 1. A tick while completed tasks are
 * hidden is followed by a delayed refill, so that test has to wait for the timer.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "widgets/ColorSelector.h"
#include "views/ui/TableGridWidget.h"
#include "dialogs/TaskListForm.h"
#include "project/TaskList.h"
#include "support/Colors.h"
#include "support/Preferences.h"

namespace {

// The order of the members matters: the preferences take their paths from fDir, and the form,
// declared last, is destroyed before the tasks and preferences it was prepared with.
class TTaskListFormTest : public ::testing::Test {
protected:
  void Open()
  {
    fForm.Prepare(fTasks, fPreferences);
    fForm.show();
  }
  TTableGrid& Grid() { return fForm.Grid(); }
  // The texts of a column below the header row.
  QStringList Column(int column)
  {
    QStringList texts;
    for (int r = 1; r < Grid().RowCount(); ++r)
      texts << Grid().Cell(column, r);
    return texts;
  }
  // A task row, counted from 0 below the header.
  void Tick(int row)
  {
    // Column 2 holds the ticks, column 1 the texts and column 0 the numbers.
    Grid().UserToggleCheck(2, row + 1);
  }
  void Type(int row, const QString& text)
  {
    // If the cell refuses an edit, only this helper stops; the test itself goes on.
    ASSERT_TRUE(Grid().UserStartEdit(1, row + 1));
    Grid().UserEditText(text);
    Grid().UserEndEdit();
  }
  void Select(int row) { Grid().UserSelectCell(1, row + 1); }
  int CurrentRow() { return Grid().FocusRow() - 1; }

  QTemporaryDir fDir;
  TPreferences fPreferences{fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")};
  TTaskList fTasks;
  TTaskListForm fForm;
};

}  // namespace

TEST_F(TTaskListFormTest, BlankLastRowAddsATaskAndBlanksAddNothing)
{
  Open();
  // Even an empty list shows one row, the blank one, and it is numbered.
  EXPECT_EQ(Column(0), QStringList{"1."});
  EXPECT_FALSE(fForm.actDelete()->isEnabled());
  Type(0, QStringLiteral("   "));
  EXPECT_EQ(fTasks.Count(), 0);
  Type(0, QStringLiteral(" Call Ann "));
  ASSERT_EQ(fTasks.Count(), 1);
  // A new task keeps the blanks around its text, while a later edit of the same task is trimmed.
  EXPECT_EQ(fTasks.Task(0)->Text(), " Call Ann ");
  EXPECT_EQ(Column(0), (QStringList{"1.", "2."}));
  // The current cell moves on to the new blank row, ready for the next task.
  EXPECT_EQ(CurrentRow(), 1);
  EXPECT_EQ(Grid().CheckState(2, 1), TGridCheck::gcUnchecked);
  // An existing task's text is stored trimmed.
  Type(0, QStringLiteral(" Call Bob "));
  EXPECT_EQ(fTasks.Task(0)->Text(), "Call Bob");
  // The model's index takes the row first, unlike Cell and CheckState, which take the column
  // first. This is the number of the blank row, drawn in grey.
  EXPECT_EQ(Grid().index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(192, 192, 192));
}

TEST_F(TTaskListFormTest, MovesPassHiddenTasksAndNumbersCountVisibleRows)
{
  for (const char* text : {"a", "b", "c", "d"})
    fTasks.Add(QString::fromLatin1(text));
  // The hidden "b" stays in the list between "a" and "c", so visible rows and list indexes differ
  // from here on.
  fTasks.Task(1)->SetCompleted(true);
  fTasks.SetShowCompleted(false);
  Open();
  EXPECT_TRUE(fForm.cbxHideCompleted()->isChecked());
  EXPECT_EQ(Column(0), (QStringList{"1.", "2.", "3.", "4."}));
  EXPECT_EQ(Column(1), (QStringList{"a", "c", "d", ""}));
  Select(1);
  EXPECT_TRUE(fForm.actMoveUp()->isEnabled());
  // Moving "c" up one visible row has to pass both the hidden "b" and "a"; it ends first in the
  // list as well, not merely in the grid.
  fForm.actMoveUpExecute();
  EXPECT_EQ(Column(1), (QStringList{"c", "a", "d", ""}));
  EXPECT_EQ(fTasks.IndexOf(fTasks.Task(0)), 0);
  EXPECT_EQ(fTasks.Task(0)->Text(), "c");
  EXPECT_EQ(CurrentRow(), 0);
  EXPECT_FALSE(fForm.actMoveUp()->isEnabled());
  // The blank last row is neither deleted nor moved.
  Select(3);
  EXPECT_FALSE(fForm.actDelete()->isEnabled());
  EXPECT_FALSE(fForm.actMoveDown()->isEnabled());
  EXPECT_FALSE(fForm.actMoveUp()->isEnabled());
  // "d" is the last task. Only the blank row follows it, so it cannot go down.
  Select(2);
  EXPECT_FALSE(fForm.actMoveDown()->isEnabled());
}

TEST_F(TTaskListFormTest, ThreeQuickTicksRefillOnceASecondAfterTheLast)
{
  for (const char* text : {"a", "b", "c", "d"})
    fTasks.Add(QString::fromLatin1(text));
  fTasks.SetShowCompleted(false);
  Open();
  // Open has already filled the grid, so refills are counted from here.
  const int fills = fForm.FillCount();
  Tick(0);
  QTest::qWait(100);
  Tick(1);
  QTest::qWait(100);
  Tick(2);
  EXPECT_TRUE(fForm.Timer().isActive());
  EXPECT_FALSE(fForm.actCopy()->isEnabled());
  EXPECT_EQ(fForm.FillCount(), fills);
  // The header, four tasks and the blank row: the ticked tasks stay in place until the refill, so
  // the rows do not shift between quick ticks.
  EXPECT_EQ(Grid().RowCount(), 6);
  // The refill comes a second after the last tick; a loaded machine may run it late.
  QTest::qWait(1000);
  // Ends as soon as a refill is seen and gives up after about five more seconds.
  for (int waited = 0; fForm.FillCount() == fills && waited < 5000; waited += 10)
    QTest::qWait(10);
  // A further wait, so that a second refill from one of the earlier ticks would show in the count.
  QTest::qWait(100);
  EXPECT_EQ(fForm.FillCount(), fills + 1);
  EXPECT_EQ(Column(1), (QStringList{"d", ""}));
  EXPECT_FALSE(fForm.Timer().isActive());
  EXPECT_TRUE(fForm.actCopy()->isEnabled());
}

TEST_F(TTaskListFormTest, CopyThenPasteAndDelete)
{
  fTasks.Add(QStringLiteral("first"));
  fTasks.Add(QStringLiteral("second"))->SetCompleted(true);
  Open();
  fForm.actCopyExecute();
  // One task to a line, each ended by CR and LF; a completed task has a tab and the word Completed
  // after its text.
  EXPECT_EQ(QApplication::clipboard()->text(), "first\r\nsecond\tCompleted\r\n");
  fForm.actPasteExecute();
  EXPECT_EQ(Column(1), (QStringList{"first", "second", "first", "second", ""}));
  // Pasting reads the same format back and appends: two tasks become four, and the completed mark
  // survives.
  EXPECT_EQ(fTasks.Count(), 4);
  EXPECT_TRUE(fTasks.Task(3)->Completed());
  // Hiding completed tasks refills at once.
  fForm.cbxHideCompleted()->click();
  EXPECT_FALSE(fTasks.ShowCompleted());
  EXPECT_EQ(Column(1), (QStringList{"first", "first", ""}));
}

TEST_F(TTaskListFormTest, TheSharedGridHoldsTheHeaderRowTheRowColoursAndTheLines)
{
  fTasks.Add(QStringLiteral("a"));
  fTasks.Add(QStringLiteral("b"));
  // Set before Open so that the grid's look takes it up.
  fPreferences.SetGridFontSize(12);
  Open();
  TTableGrid& grid = Grid();
  ASSERT_EQ(grid.RowCount(), 4);  // the header, two tasks, the blank row
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ((QStringList{grid.Cell(0, 0), grid.Cell(1, 0), grid.Cell(2, 0)}),
            (QStringList{"#", "Task", "Completed"}));
  EXPECT_EQ(grid.ColWidth(0), 48);
  EXPECT_EQ(grid.ColWidth(2), 86);
  EXPECT_EQ(grid.Look().fFontSize, 12);
  EXPECT_EQ(grid.Look().fSelectionColor, LightenColor(fPreferences.GridSelectionColor(), 0.5));
  EXPECT_FALSE(grid.Look().fFloatingFooter);
  const QColor pastel = ColorToQColor(fPreferences.GridPastleColor());
  const QColor silver(192, 192, 192);
  struct TRow {
    int fRow;
    QColor fBackground;
    bool fDotted;
  };
  // The background alternates from the first row below the header. The dotted line is missing on
  // the blank last row.
  for (const TRow& row : {TRow{1, pastel, true}, TRow{2, Qt::white, true}, TRow{3, pastel, false}})
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(QString("row %1 column %2").arg(row.fRow).arg(c).toStdString());
      const QModelIndex i = grid.index(row.fRow, c);
      EXPECT_EQ(i.data(Qt::BackgroundRole).value<QColor>(), row.fBackground);
      const QVariantList border = i.data(TTableGrid::BorderRole).toList();
      ASSERT_EQ(border.size(), 3);
      EXPECT_EQ(border[0].toBool(), row.fDotted);
      EXPECT_EQ(border[1].value<QColor>(), silver);
    }
  // The header row gives no value for these roles, so the view draws it in its own way.
  EXPECT_FALSE(grid.index(0, 1).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(grid.index(0, 1).data(TTableGrid::BorderRole).isValid());
  EXPECT_EQ(grid.index(1, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
  EXPECT_EQ(grid.index(1, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
  EXPECT_EQ(grid.index(1, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
  // Only the texts are edited; the tick column is never selected, and the
  // blank row has no tick.
  EXPECT_FALSE(grid.UserStartEdit(0, 1));
  EXPECT_FALSE(grid.UserStartEdit(2, 1));
  EXPECT_FALSE(grid.UserSelectCell(2, 1));
  EXPECT_FALSE(grid.flags(grid.index(1, 2)) & Qt::ItemIsSelectable);
  EXPECT_EQ(grid.CheckState(2, 3), TGridCheck::gcNone);
  EXPECT_FALSE(grid.UserToggleCheck(2, 3));
}

TEST_F(TTaskListFormTest, TypingInTheWidgetDisablesTheActionsUntilTheEditEnds)
{
  fTasks.Add(QStringLiteral("short"));
  fTasks.Add(QStringLiteral("a long task text that wraps over several lines in the narrow text column of the "
                            "window, so its row is taller than the row of a short one"));
  Open();
  fForm.resize(400, 400);
  // Lets the layout settle at the new size before widths and heights are measured.
  QApplication::processEvents();
  // The body view leaves out the header, so its row 0 is grid row 1.
  TGridTableView* body = fForm.grdTasks()->BodyView();
  // The text column takes the width the others leave, and a wrapped text
  // makes its row taller.
  EXPECT_EQ(body->columnWidth(1), body->viewport()->width() - 48 - 86);
  EXPECT_GT(body->rowHeight(1), body->rowHeight(0));
  // A click on a tick ticks it and leaves the current cell where it was.
  body->setCurrentIndex(body->model()->index(0, 1));
  QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->visualRect(body->model()->index(1, 2)).center());
  EXPECT_TRUE(fTasks.Task(1)->Completed());
  EXPECT_EQ(Grid().FocusRow(), 1);
  EXPECT_EQ(Grid().FocusCol(), 1);
  EXPECT_EQ(body->currentIndex().column(), 1);
  // An in-place edit on the blank row, from the keyboard.
  body->setFocus();
  body->setCurrentIndex(body->model()->index(2, 1));
  ASSERT_EQ(Grid().FocusRow(), 3);
  QTest::keyClick(body, Qt::Key_F2);
  ASSERT_TRUE(fForm.Editing());
  EXPECT_FALSE(fForm.actCopy()->isEnabled());
  auto* editor = body->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->setText(QStringLiteral(" Call Ann "));
  QTest::keyClick(editor, Qt::Key_Return);
  // Lets pending events run, so the editor has closed before the state is read.
  QApplication::processEvents();
  EXPECT_FALSE(fForm.Editing());
  ASSERT_EQ(fTasks.Count(), 3);
  EXPECT_EQ(fTasks.Task(2)->Text(), " Call Ann ");
  // With three tasks the new blank row is grid row 4, and the focus has moved there.
  EXPECT_EQ(Grid().FocusRow(), 4);
  EXPECT_TRUE(fForm.actCopy()->isEnabled());
}

TEST_F(TTaskListFormTest, HidingCompletedTasksEndsAnOpenEditKeepingTheText)
{
  fTasks.Add(QStringLiteral("a"));
  fTasks.Add(QStringLiteral("b"))->SetCompleted(true);
  Open();
  QApplication::processEvents();
  TGridTableView* body = fForm.grdTasks()->BodyView();
  body->setFocus();
  body->setCurrentIndex(body->model()->index(0, 1));
  QTest::keyClick(body, Qt::Key_F2);
  auto* editor = body->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->setText(QStringLiteral(" a2 "));
  fForm.cbxHideCompleted()->click();
  EXPECT_FALSE(fForm.Editing());
  // The open text is taken over, trimmed as for any existing task, before the completed "b" is
  // hidden.
  EXPECT_EQ(fTasks.Task(0)->Text(), "a2");
  EXPECT_EQ(Column(1), (QStringList{"a2", ""}));
}
