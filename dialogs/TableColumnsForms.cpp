/*
 * Lets the user reorder, rename, show and hide the columns of a table through a checkable tree,
 * writing each change straight to the column list behind it. Tree row i stands for column i, so a
 * move in the tree is paired with the same move in the list. Arrow buttons go through MoveRow,
 * while drags run from dropEvent through DropAt and the fOnReorder callback to ReorderNode. Ticks
 * and finished title edits arrive in ItemChanged, which fFilling silences while the code itself
 * touches the rows. FillWith has to set fColumns before FillColumnTree reads it.
 */
#include "dialogs/TableColumnsForms.h"

#include <QAction>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/Icons.h"

namespace {

// The text the row showed after its last change.
constexpr int kTextRole = Qt::UserRole + 1;

} // namespace

// --- the tree ---

TColumnTree::TColumnTree(QWidget* parent) : QTreeWidget(parent)
{
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
  setAllColumnsShowFocus(true);
}

// The signal goes out after the base call, when the view has already entered its editing state, so
// that UpdateActions sees Editing() as true and disables the buttons. A refused edit emits
// nothing.
bool TColumnTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
  const bool opened = QTreeWidget::edit(index, trigger, event);
  if (opened)
    Q_EMIT EditingChanged();
  return opened;
}

// The base call leaves the editing state first; emitting earlier would let UpdateActions still
// find an edit open and keep the buttons disabled.
void TColumnTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
  QTreeWidget::closeEditor(editor, hint);
  Q_EMIT EditingChanged();
}

bool TColumnTree::DropAt(const QPoint& pos)
{
  QTreeWidgetItem* dragged = currentItem();
  // Without a current row, from is -1 and the drop is refused.
  const int from = dragged ? indexOfTopLevelItem(dragged) : -1;
  if (from < 0 || !fOnReorder)
    return false;
  // The row the drop lands before: below the middle of a row is after it.
  int to = topLevelItemCount() - 1;
  if (QTreeWidgetItem* over = itemAt(pos)) {
    int row = indexOfTopLevelItem(over);
    if (pos.y() > visualItemRect(over).center().y())
      ++row;
    // Taking the dragged row out shifts the later rows up by one, so a target below it loses one.
    // Dragging row 1 to the lower half of row 3 gives row 4 and then to = 3; dragging row 2 to the
    // upper half of row 0 gives to = 0. A drop below the last row keeps the last position.
    to = row > from ? row - 1 : row;
  }
  fOnReorder(from, std::clamp(to, 0, topLevelItemCount() - 1));
  return true;
}

void TColumnTree::dropEvent(QDropEvent* event)
{
  if (!DropAt(event->position().toPoint())) {
    event->ignore();
    return;
  }
  // The move is done; the drag's source keeps its rows.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// --- the window ---

TTableColumnsForm::TTableColumnsForm(QWidget* parent, bool trimTitles) : QDialog(parent), fTrimTitles(trimTitles)
{
  setWindowTitle(QStringLiteral("Column Visibility & Order"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(5, 5, 5, 5);
  fctvColumns = new TColumnTree(this);
  fctvColumns->setObjectName(QStringLiteral("ctvColumns"));
  column->addWidget(fctvColumns, 1);

  factUp = new QAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Up"), this);
  factEdit = new QAction(TvIcon(QStringLiteral("edit")), QStringLiteral("Edit"), this);
  factDown = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Down"), this);
  factUp->setObjectName(QStringLiteral("actUp"));
  factEdit->setObjectName(QStringLiteral("actEdit"));
  factDown->setObjectName(QStringLiteral("actDown"));
  auto* panel = new QHBoxLayout;
  for (QAction* action : {factUp, factEdit, factDown}) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    panel->addWidget(button);
  }
  panel->addStretch(1);
  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  fbtnOK->setObjectName(QStringLiteral("btnOK"));
  fbtnOK->setDefault(true);
  panel->addWidget(fbtnOK);
  column->addLayout(panel);
  setFixedSize(320, 420);

  // The handlers repeat the conditions of UpdateActions, so a trigger at an end of the list or
  // during an edit changes nothing.
  connect(factUp, &QAction::triggered, this, [this] {
    const int row = FocusedRow();
    if (row > 0 && !fctvColumns->Editing())
      MoveRow(row, row - 1);
  });
  connect(factDown, &QAction::triggered, this, [this] {
    const int row = FocusedRow();
    if (row >= 0 && row + 1 < fctvColumns->topLevelItemCount() && !fctvColumns->Editing())
      MoveRow(row, row + 1);
  });
  connect(factEdit, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* item = fctvColumns->currentItem(); item && !fctvColumns->Editing())
      fctvColumns->editItem(item, 0);
  });
  connect(fbtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(fctvColumns, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
  connect(fctvColumns, &TColumnTree::EditingChanged, this, [this] { UpdateActions(); });
  connect(fctvColumns, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ItemChanged(item); });
  // The tree only works out the positions; the form moves both the row and the column.
  fctvColumns->fOnReorder = [this](int from, int to) { ReorderNode(from, to); };
}

// Rebuilds the rows from the column list. Setting text, role and check state fires itemChanged,
// which fFilling keeps from being written back as user edits.
void TTableColumnsForm::FillColumnTree()
{
  fFilling = true;
  fctvColumns->clear();
  for (int i = 0; i < fColumns->Count(); ++i) {
    auto* item = new QTreeWidgetItem(fctvColumns);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable |
                   Qt::ItemIsDragEnabled);
    const QString text = fColumns->IsCheckColumn(i) ? QStringLiteral("Check") : fColumns->Title(i);
    item->setText(0, text);
    item->setData(0, kTextRole, text);
    item->setCheckState(0, fColumns->Visible(i) ? Qt::Checked : Qt::Unchecked);
  }
  fctvColumns->expandAll();
  if (fctvColumns->topLevelItemCount() > 0)
    fctvColumns->setCurrentItem(fctvColumns->topLevelItem(0));
  fFilling = false;
  UpdateActions();
}

int TTableColumnsForm::FocusedRow() const
{
  QTreeWidgetItem* item = fctvColumns->currentItem();
  return item ? fctvColumns->indexOfTopLevelItem(item) : -1;
}

void TTableColumnsForm::UpdateActions()
{
  const int row = FocusedRow();
  const bool editing = fctvColumns->Editing();
  factUp->setEnabled(row > 0 && !editing);
  factDown->setEnabled(row >= 0 && row + 1 < fctvColumns->topLevelItemCount() && !editing);
  factEdit->setEnabled(row >= 0 && !editing);
}

// Serves the two arrow buttons, which pass neighbouring rows; only for neighbours does Exchange
// give the same order as taking the row out and inserting it again.
void TTableColumnsForm::MoveRow(int from, int to)
{
  fFilling = true;
  QTreeWidgetItem* item = fctvColumns->takeTopLevelItem(from);
  fctvColumns->insertTopLevelItem(to, item);
  // The flag covers the span in which the item is out of the tree and row numbers don't match the
  // columns.
  fFilling = false;
  fColumns->Exchange(from, to);
  fctvColumns->setCurrentItem(item);
  UpdateActions();
}

// Moves a row over any distance. Both the tree and the list remove first and insert at to
// afterwards, so to counts positions without the moved row: in A B C D, from 0 to 2 gives B C A D
// in both.
void TTableColumnsForm::ReorderNode(int from, int to)
{
  const int count = fctvColumns->topLevelItemCount();
  if (from < 0 || from >= count || to < 0 || to >= count)
    return;
  fReorderIndex = to;
  fFilling = true;
  QTreeWidgetItem* item = fctvColumns->takeTopLevelItem(from);
  fctvColumns->insertTopLevelItem(to, item);
  fFilling = false;
  fColumns->Move(from, to);
  if (fReorderIndex < fctvColumns->topLevelItemCount())
    fctvColumns->setCurrentItem(fctvColumns->topLevelItem(fReorderIndex));
  UpdateActions();
}

// Receives ticks and title edits alike, since itemChanged doesn't say which part changed; each is
// compared with its last known value and only a difference is stored.
void TTableColumnsForm::ItemChanged(QTreeWidgetItem* item)
{
  if (fFilling || !fColumns)
    return;
  const int row = fctvColumns->indexOfTopLevelItem(item);
  if (row < 0 || row >= fColumns->Count())
    return;
  const bool checked = item->checkState(0) == Qt::Checked;
  if (fColumns->Visible(row) != checked)
    fColumns->SetVisible(row, checked);
  const QString text = item->text(0);
  if (text != item->data(0, kTextRole).toString()) {
    // Writing the role fires itemChanged again, and the flag stops that nested call.
    fFilling = true;
    item->setData(0, kTextRole, text);
    fFilling = false;
    fColumns->SetTitle(row, fTrimTitles ? text.trimmed() : text);
  }
}
