#pragma once
#include <QDialog>
#include <QTimer>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class TPreferences;
class TTableGrid;
class TTableGridWidget;
class TTaskItem;
class TTaskList;

// "Task List": the project's to-do list in a grid of number, text and
// "Completed" tick under a header row, with a blank last row that adds a
// task. Edits go straight into the list.
class TTaskListForm : public QDialog {
  Q_OBJECT

public:
  explicit TTaskListForm(QWidget* parent = nullptr);
  ~TTaskListForm() override;

  // Fills the window without showing it.
  void Prepare(TTaskList& tasks, TPreferences& preferences);
  void Execute(TTaskList& tasks, TPreferences& preferences);

  // Refills the grid, the current cell kept where it can be.
  void FillGrid();
  int FillCount() const { return fFillCount; }
  // A cell editor is open.
  bool Editing() const;
  // The task of a grid row (nullptr for the header and the blank last row).
  TTaskItem* TaskOf(int row) const;

  TTableGridWidget* grdTasks() const { return fGrid; }
  TTableGrid& Grid() const;
  QCheckBox* cbxHideCompleted() const { return fcbxHideCompleted; }
  QAction* actDelete() const { return factDelete; }
  QAction* actMoveUp() const { return factMoveUp; }
  QAction* actMoveDown() const { return factMoveDown; }
  QAction* actCopy() const { return factCopy; }
  QAction* actPaste() const { return factPaste; }
  QTimer& Timer() { return fTimer; }

  void actDeleteExecute();
  void actMoveUpExecute();
  void actMoveDownExecute();
  void actCopyExecute();
  void actPasteExecute();
  void UpdateActions();

private:
  class TGridEvents;
  void EditCellDone(int aCol, int aRow);
  void CheckBoxChange(int aRow, bool checked);
  void TimerTick();

  TTaskList* fTasks = nullptr;
  TPreferences* fPreferences = nullptr;
  std::unique_ptr<TGridEvents> fEvents;
  // The task of each task row, from grid row 1 on.
  std::vector<TTaskItem*> fRowTasks;
  TTableGridWidget* fGrid;
  QCheckBox* fcbxHideCompleted;
  QAction* factDelete;
  QAction* factMoveUp;
  QAction* factMoveDown;
  QAction* factCopy;
  QAction* factPaste;
  QTimer fTimer;
  int fFillCount = 0;
};
