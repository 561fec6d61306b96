#pragma once
// "Customer Segmentation": adds, deletes, renames, orders and merges the
// alignment's customer segments and sets each segment's map symbol. Every
// edit changes the segment list at once, outside the undo history; steps
// recorded before a delete, move, merge or rename name segments by index or
// name, so those edits clear the history.

#include <QDialog>
#include <QPoint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TColorPaletteList;
class TColorSwatch;
class TCommandCenter;
class TProject;
class TSegment;
class TSegmentList;
class TSymbolList;

class TSegmentForm : public QDialog {
  Q_OBJECT

public:
  explicit TSegmentForm(QWidget* parent = nullptr);
  ~TSegmentForm() override;

  // The opening steps without the modal loop: the command center works on
  // the project's alignment.
  void Prepare(TProject& xProject, TCommandCenter& xCommand);
  void Execute(TProject& xProject, TCommandCenter& xCommand);

  // The selected node's position; -1 without one.
  int CurrentIndex() const;
  void SetCurrentIndex(int index);
  TSegment* CurrentSegment() const;
  TSegmentList& Segments() const;
  // The dialog's own palettes, whose first palette fills the custom colours.
  TColorPaletteList& Palettes() const { return *fPalettes; }

  // The five commands; each does nothing while its action is disabled.
  void AddSegment();
  void DeleteSegment();
  void RenameSegment();
  void MoveUp();
  void MoveDown();
  // Whether the node at source may be dropped on the node at target.
  bool CanDrop(int source, int target) const;
  // Merges the segment at source into the one at target, asking first
  // unless Ctrl is held; Shift deletes the emptied source (not the
  // unassigned segment). False when nothing was merged.
  bool Merge(int source, int target, Qt::KeyboardModifiers modifiers);

  QTreeWidget* tvSegments;
  QAction* actAddSegment;
  QAction* actDeleteSegment;
  QAction* actRenameSegment;
  QAction* actMoveUp;
  QAction* actMoveDown;
  TSymbolList* cbShape;
  QSpinBox* seShapeSize;
  QSpinBox* seMaxSizeAt;
  TColorSwatch* ceFillColor;
  QLabel* lbFillColor;
  TColorSwatch* ceBorderColor;
  QSpinBox* seAppearsAt;
  QCheckBox* cbxTransparent;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildTree();
  // The segment at from exchanged with the one at to, and its node moved there.
  void MoveNode(int from, int to);
  void ShowSegment();
  void UpdateActions();
  // The node's text: the name (the first node: "No Segment", or after a
  // delete "Unassigned" while it has accounts) with the count in brackets.
  void Caption(int index, bool counted, bool afterDelete = false);
  QString PlainText(int index) const;
  void EditSegment(const std::function<void(TSegment&)>& edit);
  void FillCustomColors();

  TProject* fProject = nullptr;
  TCommandCenter* fCommand = nullptr;
  std::unique_ptr<TColorPaletteList> fPalettes;
  bool fLoading = false;
  QTreeWidgetItem* fDragNode = nullptr;
  QPoint fDragStart;
  bool fDragging = false;
};
