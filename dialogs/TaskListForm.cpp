/*
 * Shows a task list in a three-column grid where tasks can be added, edited, ticked off,
 * reordered, deleted, copied and pasted. FillGrid rebuilds fRowTasks and the grid together, and
 * TaskOf turns a grid row back into its task through that vector. Grid callbacks pass through
 * TGridEvents to the form, which changes the TTaskList and refills where rows come or go.
 * UpdateActions decides which commands are enabled, and each command calls it again before acting.
 * A one-second timer delays hiding a task that was just completed, and the commands stay disabled
 * while it runs.
 */
#include "dialogs/TaskListForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "views/ui/TableGridWidget.h"
#include "project/TaskList.h"
#include "support/Colors.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/TableViewParts.h"

namespace {

constexpr int kNumberCol = 0, kTextCol = 1, kCheckCol = 2;
constexpr TColor kSilver = 0xC0C0C0;

}  // namespace

// The grid's looks and the user's edits, answered by the window. Row 0 is
// the header, rows 1 on the tasks, the last row the blank one.
class TTaskListForm::TGridEvents : public ITableGridEvents {
public:
  explicit TGridEvents(TTaskListForm& form) : fForm(form) {}

  bool TaskRow(int aRow) const { return fForm.TaskOf(aRow) != nullptr; }
  int LastRow() const { return fForm.Grid().RowCount() - 1; }

  // Text can also be edited in the blank last row, which is how a task is added; a check box needs
  // a task behind it.
  bool CanEditCell(int aCol, int aRow) override
  {
    return aRow >= 1 && (aCol == kTextCol || (aCol == kCheckCol && TaskRow(aRow)));
  }
  // Focus stays in the number and text columns, matching the 0 to 1 clamp in FillGrid.
  bool CanSelectCell(int aCol, int aRow) override { return aCol != kCheckCol && aRow >= 1; }
  TGridEditor GetEditorType(int aCol, int) override
  {
    return aCol == kCheckCol ? TGridEditor::geCheckBox : TGridEditor::geText;
  }
  void EditCellStarted(int, int) override { fForm.UpdateActions(); }
  void EditCellDone(int aCol, int aRow) override { fForm.EditCellDone(aCol, aRow); }
  void CheckBoxChange(int aCol, int aRow, TGridCheck state) override
  {
    if (aCol == kCheckCol)
      fForm.CheckBoxChange(aRow, state == TGridCheck::gcChecked);
  }
  void SelectCell(int, int) override { fForm.UpdateActions(); }
  bool CanSizeColumn(int) override { return false; }
  Qt::Alignment GetAlignment(int aCol, int) override
  {
    return (aCol == kTextCol ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    if (aRow < 1)
      return;
    look.fBackground = RowBackground(fForm.fPreferences, aRow, false);
    look.fFontColor = aCol == kNumberCol && aRow == LastRow() ? kSilver : clBlack;
  }
  std::optional<TGridBorder> GetCellBorder(int, int aRow) override
  {
    if (aRow < 1)
      return std::nullopt;
    TGridBorder border;
    border.fColor = kSilver;
    border.fDotted = aRow != LastRow();
    return border;
  }

private:
  TTaskListForm& fForm;
};

TTaskListForm::TTaskListForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Task List"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  const auto action = [this, bar](const QString& caption, const QKeySequence& shortcut, auto execute) {
    auto* a = new QAction(caption, this);
    a->setShortcut(shortcut);
    // The shortcuts work anywhere in the window. While a cell is edited the actions are disabled,
    // so Delete, Ctrl+C and Ctrl+V don't trigger the task commands.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    connect(a, &QAction::triggered, this, execute);
    auto* button = new QToolButton(this);
    button->setDefaultAction(a);
    bar->addWidget(button);
    return a;
  };
  factDelete = action(QStringLiteral("Delete Task"), QKeySequence(Qt::Key_Delete), [this] { actDeleteExecute(); });
  factMoveUp = action(QStringLiteral("Move Up"), QKeySequence(), [this] { actMoveUpExecute(); });
  factMoveDown = action(QStringLiteral("Move Down"), QKeySequence(), [this] { actMoveDownExecute(); });
  factCopy = action(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { actCopyExecute(); });
  factPaste = action(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { actPasteExecute(); });
  bar->addStretch(1);
  fcbxHideCompleted = new QCheckBox(QStringLiteral("Hide completed tasks"), this);
  bar->addWidget(fcbxHideCompleted);
  layout->addLayout(bar);

  fGrid = new TTableGridWidget(this);
  fEvents = std::make_unique<TGridEvents>(*this);
  Grid().SetEvents(fEvents.get());
  layout->addWidget(fGrid, 1);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  layout->addLayout(bottom);

  fTimer.setInterval(1000);
  connect(&fTimer, &QTimer::timeout, this, [this] { TimerTick(); });
  // The clicked signal comes from the user only, so the setChecked call in Prepare doesn't land
  // here. An open edit is ended before the refill replaces its row.
  connect(fcbxHideCompleted, &QCheckBox::clicked, this, [this](bool hide) {
    if (Editing())
      fGrid->EndEdit();
    if (fTasks)
      fTasks->SetShowCompleted(!hide);
    FillGrid();
  });
  // Paste depends on the clipboard holding text, which can change while the window is open.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
  resize(560, 420);
}

// Members are destroyed before the child widgets, so fEvents would be gone while the grid still
// exists; the grid is detached from it first.
TTaskListForm::~TTaskListForm()
{
  Grid().SetEvents(nullptr);
}

TTableGrid& TTaskListForm::Grid() const
{
  return *fGrid->Model();
}

bool TTaskListForm::Editing() const
{
  return fGrid->IsEditing();
}

void TTaskListForm::Prepare(TTaskList& tasks, TPreferences& preferences)
{
  fTasks = &tasks;
  fPreferences = &preferences;
  // A timer left running from an earlier use would keep the actions disabled in UpdateActions.
  fTimer.stop();
  FillGrid();
  fcbxHideCompleted->setChecked(!tasks.ShowCompleted());
}

void TTaskListForm::Execute(TTaskList& tasks, TPreferences& preferences)
{
  Prepare(tasks, preferences);
  exec();
}

// Row r maps to fRowTasks[r - 1]. With three tasks shown, rows 1 to 3 return a task, while header
// row 0 and blank row 4 return null.
TTaskItem* TTaskListForm::TaskOf(int row) const
{
  return row >= 1 && row <= int(fRowTasks.size()) ? fRowTasks[std::size_t(row - 1)] : nullptr;
}

void TTaskListForm::FillGrid()
{
  if (!fTasks)
    return;
  ++fFillCount;
  TTableGrid& grid = Grid();
  // The focus is read before ClearAll and SetSize, and put back at the end.
  const int column = grid.FocusCol();
  const int row = grid.FocusRow();
  fRowTasks.clear();
  for (int i = 0; i < fTasks->Count(); ++i)
    if (fTasks->ShowCompleted() || !fTasks->Task(i)->Completed())
      fRowTasks.push_back(fTasks->Task(i));
  // Two rows more than the tasks: the header and the blank entry row.
  const int rows = int(fRowTasks.size()) + 2;
  grid.BeginUpdate();
  grid.ClearAll();
  grid.SetSize(3, rows);
  grid.SetFixedRows(1);
  TGridLook look = PreferencesGridLook(fPreferences);
  look.fFloatingFooter = false;
  look.fWordWrap = true;
  look.fStretchCol = kTextCol;
  grid.SetLook(look);
  grid.SetColumnWidth(kNumberCol, 48);
  grid.SetColumnWidth(kCheckCol, 86);
  grid.SetCell(kNumberCol, 0, QStringLiteral("#"));
  grid.SetCell(kTextCol, 0, QStringLiteral("Task"));
  grid.SetCell(kCheckCol, 0, QStringLiteral("Completed"));
  for (int r = 1; r < rows; ++r) {
    grid.SetCell(kNumberCol, r, QString::number(r) + QLatin1Char('.'));
    if (const TTaskItem* task = TaskOf(r)) {
      grid.SetCell(kTextCol, r, task->Text());
      grid.SetCheckState(kCheckCol, r, task->Completed() ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
    }
  }
  // The old focus may lie beyond the new rows: with three tasks there are 5 rows, so a focus on
  // row 9 lands on row 4, the blank one. The lower bound of 1 keeps it off the header.
  grid.SetFocusCell(std::clamp(column, 0, 1), std::clamp(row, 1, rows - 1));
  grid.EndUpdate();
  UpdateActions();
}

// An edit on a task row changes that task, while one on the blank row adds a task unless the text
// is only whitespace.
void TTaskListForm::EditCellDone(int aCol, int aRow)
{
  if (aCol == kTextCol && fTasks) {
    const QString text = Grid().Cell(aCol, aRow);
    if (TTaskItem* task = TaskOf(aRow)) {
      // An unchanged or cancelled edit leaves the text as it is.
      if (text != task->Text())
        task->SetText(text.trimmed());
    } else if (!text.trimmed().isEmpty()) {
      fTasks->Add(text);
      FillGrid();
      // The refill added a new blank row below the task; moving the focus there lets the next task
      // be typed straight away.
      Grid().SetFocusCell(kTextCol, Grid().RowCount() - 1);
      UpdateActions();
    }
  }
  UpdateActions();
}

// The ticked row stays visible for now. With completed tasks hidden, each further tick restarts
// the one-second wait, so several tasks can be ticked in a row before the refill removes them.
void TTaskListForm::CheckBoxChange(int aRow, bool checked)
{
  TTaskItem* task = TaskOf(aRow);
  if (!task || !fTasks)
    return;
  task->SetCompleted(checked);
  if (!fTasks->ShowCompleted())
    fTimer.start();
  UpdateActions();
}

void TTaskListForm::TimerTick()
{
  // A refill would replace the row being edited. The timer is left running, so the check repeats
  // every second until the edit has ended.
  if (Editing())
    return;
  fTimer.stop();
  FillGrid();
}

void TTaskListForm::UpdateActions()
{
  // Commands wait for an open edit and for a pending refill, after which row numbers may differ.
  const bool idle = !Editing() && !fTimer.isActive() && fTasks;
  const int row = Grid().FocusRow();
  const int tasks = int(fRowTasks.size());
  const bool onTask = TaskOf(row) != nullptr;
  factDelete->setEnabled(idle && onTask);
  // Row 1 holds the first task, so moving up starts at row 2. With three tasks, moving down ends
  // at row 2, since row 3 is the last one.
  factMoveUp->setEnabled(idle && onTask && row >= 2);
  factMoveDown->setEnabled(idle && onTask && row < tasks);
  factCopy->setEnabled(idle);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  factPaste->setEnabled(idle && data && data->hasText());
}

void TTaskListForm::actDeleteExecute()
{
  UpdateActions();
  if (!factDelete->isEnabled())
    return;
  // Holding Ctrl skips the confirmation.
  if (!(QApplication::keyboardModifiers() & Qt::ControlModifier) &&
      !Prompts().OkCancel(TPromptKind::pkConfirmation, QCoreApplication::applicationName(), QStringLiteral("Delete Task")))
    return;
  fTasks->Delete(TaskOf(Grid().FocusRow()));
  // Rebuilding fRowTasks drops its pointer to the deleted task. The focus keeps its row number,
  // which now holds the following task or the blank row.
  FillGrid();
}

void TTaskListForm::actMoveUpExecute()
{
  UpdateActions();
  if (!factMoveUp->isEnabled())
    return;
  const int row = Grid().FocusRow();
  fTasks->MoveUp(TaskOf(row));
  FillGrid();
  // FillGrid restores the old row number, so the focus is moved along with the task.
  Grid().SetFocusCell(Grid().FocusCol(), row - 1);
  UpdateActions();
}

void TTaskListForm::actMoveDownExecute()
{
  UpdateActions();
  if (!factMoveDown->isEnabled())
    return;
  const int row = Grid().FocusRow();
  fTasks->MoveDown(TaskOf(row));
  FillGrid();
  Grid().SetFocusCell(Grid().FocusCol(), row + 1);
  UpdateActions();
}

void TTaskListForm::actCopyExecute()
{
  UpdateActions();
  // Copy works on the list as a whole and needs no focused task.
  if (factCopy->isEnabled())
    fTasks->CopyToClipBoard();
}

void TTaskListForm::actPasteExecute()
{
  UpdateActions();
  if (!factPaste->isEnabled())
    return;
  fTasks->PasteFromClipboard();
  FillGrid();
}
