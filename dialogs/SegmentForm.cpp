/*
 * Edits the customer segments of a project: a tree lists them, and a tab shows the look of the
 * selected one. A tree row and a position in the project's segment list are the same number, so
 * every change must be made to both, in the same order. Row 0 stands for "No Segment" and can't be
 * deleted, renamed or moved. Field edits go through EditSegment straight into the segment, while
 * deleting and moving go through the command center. Prepare must run first, as it sets the
 * project and command center the rest relies on. Selecting a row refills the fields and updates
 * the actions.
 */
#include "dialogs/SegmentForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/ColorSelector.h"
#include "widgets/ErrorReport.h"
#include "views/ui/SymbolList.h"
#include "commands/CommandCenter.h"
#include "dialogs/RenameForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/ColorPalette.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

// In pixels, compared with the larger of the horizontal and vertical distance: a move by (6, 9) is
// still a click, one by (10, 0) starts a drag.
constexpr int kDragThreshold = 10;

// 1234 gives " (1,234)" whatever the system's locale; zero gives an empty text, so it can be
// appended without a test.
QString Counted(int count)
{
  return count > 0 ? " (" + QLocale(QLocale::English).toString(count) + ")" : QString();
}

// The box is made without a parent; the layout it is put into hands it to the dialog.
QSpinBox* PixelEdit(int minimum, int maximum, const QString& unit, bool buttons)
{
  auto* edit = new QSpinBox;
  edit->setRange(minimum, maximum);
  edit->setGroupSeparatorShown(true);
  edit->setSuffix(" " + unit);
  if (!buttons)
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return edit;
}

}  // namespace

// Builds the widgets and connects them, but reads no segment: there is no project yet, and the
// handlers get a null CurrentSegment until Prepare has run.
TSegmentForm::TSegmentForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(tr("Customer Segmentation"));
  resize(620, 420);
  fPalettes = std::make_unique<TColorPaletteList>(QString());

  tvSegments = new QTreeWidget(this);
  tvSegments->setHeaderHidden(true);
  tvSegments->setRootIsDecorated(false);
  tvSegments->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Two filters, because Qt sends key presses to the tree itself but mouse events to its viewport.
  tvSegments->installEventFilter(this);
  tvSegments->viewport()->installEventFilter(this);

  // Makes an action that runs one of the form's methods and then updates all actions, since the
  // row or the number of rows may have changed. The methods therefore needn't call UpdateActions
  // for themselves.
  const auto action = [this](const QString& caption, const QKeySequence& key, void (TSegmentForm::*run)()) {
    auto* a = new QAction(caption, this);
    a->setShortcut(key);
    // The keys work only while the focus is in the tree, so Delete or Insert typed in a field
    // stays with that field.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    tvSegments->addAction(a);
    connect(a, &QAction::triggered, this, [this, run] {
      RunGuarded([this, run] { (this->*run)(); });
      UpdateActions();
    });
    return a;
  };
  actAddSegment = action(tr("Add"), QKeySequence(Qt::Key_Insert), &TSegmentForm::AddSegment);
  actDeleteSegment = action(tr("Delete"), QKeySequence(Qt::Key_Delete), &TSegmentForm::DeleteSegment);
  actRenameSegment = action(tr("Rename"), QKeySequence(Qt::Key_F2), &TSegmentForm::RenameSegment);
  actMoveUp = action(tr("Up"), QKeySequence(), &TSegmentForm::MoveUp);
  actMoveDown = action(tr("Down"), QKeySequence(), &TSegmentForm::MoveDown);

  auto* buttons = new QHBoxLayout;
  for (QAction* a : {actAddSegment, actDeleteSegment, actRenameSegment, actMoveUp, actMoveDown}) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(a);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(tvSegments, 1);
  left->addLayout(buttons);

  auto* view = new QWidget;
  auto* fields = new QFormLayout(view);
  cbShape = new TSymbolList(view);
  // The order matters: the position in this list is converted to TSegmentShape and back.
  for (const char* shape : {"Rectangle", "Circle", "Rounded", "Diamond"})
    cbShape->addItem(QString::fromLatin1(shape));
  // Each shape is drawn in the colours and style of the selected segment, which is why the box is
  // repainted after every edit. Without a segment the index passed on is -1.
  cbShape->fOnDrawItem = [this](int index, QSize size) {
    const TSegment* segment = CurrentSegment();
    TSymbolStyle style;
    if (segment)
      style = SegmentSymbolStyle(*segment);
    return SegmentSymbolItem(segment ? index : -1, size, style);
  };
  seShapeSize = PixelEdit(5, 200, "Pixels", true);
  seMaxSizeAt = PixelEdit(10, 15000, "PPD", false);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(seShapeSize, 1);
  sizeRow->addWidget(new QLabel(tr("at")));
  sizeRow->addWidget(seMaxSizeAt, 1);
  ceFillColor = new TColorSwatch(view);
  ceBorderColor = new TColorSwatch(view);
  seAppearsAt = PixelEdit(10, 15000, "PPD", false);
  cbxTransparent = new QCheckBox(view);
  fields->addRow(tr("Shape:"), cbShape);
  fields->addRow(tr("Maximum Size:"), sizeRow);
  lbFillColor = new QLabel(tr("Color:"));
  fields->addRow(lbFillColor, ceFillColor);
  fields->addRow(tr("Border Color:"), ceBorderColor);
  fields->addRow(tr("Visible At:"), seAppearsAt);
  fields->addRow(tr("Transparent:"), cbxTransparent);
  auto* tabs = new QTabWidget(this);
  tabs->addTab(view, tr("View"));

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addWidget(tabs, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(box);

  // Code that blocks the tree's signals skips this and must refresh the fields and actions itself
  // where they change.
  connect(tvSegments, &QTreeWidget::currentItemChanged, this, [this] {
    ShowSegment();
    UpdateActions();
  });
  // The activated signal comes only from a choice by the user, whereas valueChanged of the spin
  // box below also follows a setValue and has to be blocked while the fields are loaded.
  connect(cbShape, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { EditSegment([index](TSegment& s) { s.SetShape(TSegmentShape(index)); }); });
  connect(seShapeSize, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int value) { EditSegment([value](TSegment& s) { s.SetShapeSize(value); }); });
  ceFillColor->fOnChange = [this](const QColor& color) {
    EditSegment([&color](TSegment& s) { s.SetFillColor(QColorToColor(color)); });
  };
  ceBorderColor->fOnChange = [this](const QColor& color) {
    EditSegment([&color](TSegment& s) { s.SetPenColor(QColorToColor(color)); });
  };
  connect(cbxTransparent, &QCheckBox::clicked, this, [this](bool checked) {
    EditSegment([checked](TSegment& s) { s.SetTransparent(checked); });
    // The fill colour has no use while the segment is transparent. ShowSegment sets the same two
    // states on loading, so the two places must stay alike.
    ceFillColor->setEnabled(!checked);
    lbFillColor->setEnabled(!checked);
  });
}

TSegmentForm::~TSegmentForm() = default;

// Reaches through the project on each call, so it must not be called before Prepare.
TSegmentList& TSegmentForm::Segments() const
{
  return fProject->Alignment().Account().Segment();
}

// Keeps pointers to both arguments, which must outlive the use of the form. The tree has to be
// built before a row can be selected.
void TSegmentForm::Prepare(TProject& xProject, TCommandCenter& xCommand)
{
  fProject = &xProject;
  fCommand = &xCommand;
  FillCustomColors();
  {
    const QSignalBlocker block(cbShape);
    cbShape->setCurrentIndex(0);
  }
  BuildTree();
  SetCurrentIndex(0);
  // Selecting row 0 normally does this through the signal; the explicit calls also cover an empty
  // list, where no row becomes current.
  ShowSegment();
  UpdateActions();
}

void TSegmentForm::Execute(TProject& xProject, TCommandCenter& xCommand)
{
  Prepare(xProject, xCommand);
  exec();
}

// Offers the colours of the first palette in both swatches; with no palette loaded the set is made
// from an empty list.
void TSegmentForm::FillCustomColors()
{
  std::vector<TColor> palette;
  if (fPalettes->Count() > 0) {
    const TColorPalette* first = fPalettes->Palette(0);
    for (int i = 0; i < first->Count(); ++i)
      palette.push_back(first->Color(i));
  }
  ceFillColor->SetCustomColors(CustomColorSet(palette, false));
  ceBorderColor->SetCustomColors(CustomColorSet(palette));
}

// Signals are blocked so that clearing and filling don't load fields from a half-built tree.
void TSegmentForm::BuildTree()
{
  const QSignalBlocker block(tvSegments);
  tvSegments->setUpdatesEnabled(false);
  tvSegments->clear();
  for (int i = 0; i < Segments().Count(); ++i) {
    // Created with the tree as parent, the node is appended at once and so has index i, which
    // Caption needs to find it.
    auto* node = new QTreeWidgetItem(tvSegments);
    node->setData(0, Qt::UserRole, QVariant::fromValue<void*>(Segments()[i]));
    Caption(i, true);
  }
  tvSegments->setUpdatesEnabled(true);
}

// Row 0 shows a fixed text in place of the segment's own name.
QString TSegmentForm::PlainText(int index) const
{
  return index == 0 ? QStringLiteral("No Segment") : Segments()[index]->Name();
}

// Sets text and colour of a row from its segment. Row 0 with 1200 entries reads "No Segment
// (1,200)" in red, or "Unassigned (1,200)" right after a delete; other rows with entries are blue
// and empty ones black. The colour follows the count even when counted is false.
void TSegmentForm::Caption(int index, bool counted, bool afterDelete)
{
  QTreeWidgetItem* node = tvSegments->topLevelItem(index);
  const TSegment* segment = Segments()[index];
  QString text = PlainText(index);
  if (counted && segment->Count() > 0)
    text = (index == 0 && afterDelete ? QStringLiteral("Unassigned") : text) + Counted(segment->Count());
  node->setText(0, text);
  const QColor color = segment->Count() == 0 ? QColor(Qt::black) : index == 0 ? QColor(Qt::red) : QColor(Qt::blue);
  node->setForeground(0, color);
}

int TSegmentForm::CurrentIndex() const
{
  QTreeWidgetItem* node = tvSegments->currentItem();
  return node ? tvSegments->indexOfTopLevelItem(node) : -1;
}

void TSegmentForm::SetCurrentIndex(int index)
{
  tvSegments->setCurrentItem(tvSegments->topLevelItem(index));
}

// The range check matters while a row is being removed, when the tree can be one row longer than
// the list.
TSegment* TSegmentForm::CurrentSegment() const
{
  const int i = CurrentIndex();
  return fProject && i >= 0 && i < Segments().Count() ? Segments()[i] : nullptr;
}

// Copies the segment into the fields without letting them write back. The blockers stop Qt
// signals, while fLoading stops the swatches' plain callbacks. A stored shape size of 3 therefore
// shows as 5, the lowest the box allows, but stays 3 in the segment.
void TSegmentForm::ShowSegment()
{
  const TSegment* segment = CurrentSegment();
  if (!segment)
    return;
  fLoading = true;
  {
    const QSignalBlocker b1(cbShape), b2(seShapeSize), b3(cbxTransparent), b4(seMaxSizeAt), b5(seAppearsAt);
    // A shape beyond the four listed ones leaves the box without a selection.
    cbShape->setCurrentIndex(segment->Shape() <= ssDiamond ? int(segment->Shape()) : -1);
    cbxTransparent->setChecked(segment->Transparent());
    ceFillColor->setEnabled(!segment->Transparent());
    lbFillColor->setEnabled(!segment->Transparent());
    ceFillColor->SetColor(ColorToQColor(segment->FillColor()));
    ceBorderColor->SetColor(ColorToQColor(segment->PenColor()));
    seShapeSize->setValue(segment->ShapeSize());
    seMaxSizeAt->setValue(segment->MaxSizeAt());
    seAppearsAt->setValue(segment->AppearsAt());
  }
  fLoading = false;
  // The shape index may be unchanged while the style differs, so the repaint is asked for
  // explicitly.
  cbShape->update();
}

// The one way from a field to the segment. It ignores changes made while the fields are being
// loaded or when no row is selected.
void TSegmentForm::EditSegment(const std::function<void(TSegment&)>& edit)
{
  TSegment* segment = CurrentSegment();
  if (fLoading || !segment)
    return;
  edit(*segment);
  cbShape->update();
}

// Row 1 can't move up because row 0 keeps its place. With four rows, row 1 may only go down, row 2
// both ways and row 3 only up.
void TSegmentForm::UpdateActions()
{
  const int i = CurrentIndex();
  const int n = tvSegments->topLevelItemCount();
  actAddSegment->setEnabled(fProject != nullptr);
  actDeleteSegment->setEnabled(i > 0);
  actRenameSegment->setEnabled(i > 0);
  actMoveUp->setEnabled(i >= 2);
  actMoveDown->setEnabled(i >= 1 && i < n - 1);
}

// The list takes ownership of the new segment and the tree gets a matching last row. Making that
// row current fills the fields through the signal.
void TSegmentForm::AddSegment()
{
  if (!fProject)
    return;
  TSegment* segment = Segments().Add(std::make_unique<TSegment>(QStringLiteral("New Segment")));
  auto* node = new QTreeWidgetItem(tvSegments);
  node->setData(0, Qt::UserRole, QVariant::fromValue<void*>(segment));
  Caption(tvSegments->indexOfTopLevelItem(node), true);
  tvSegments->setCurrentItem(node);
}

void TSegmentForm::DeleteSegment()
{
  const int i = CurrentIndex();
  if (!actDeleteSegment->isEnabled() || i <= 0)
    return;
  // The segment goes first, while row and list position still agree. Taking the row then changes
  // the selection with the two out of step, so ShowSegment is called again at the end.
  fCommand->DeleteSegment(Segments()[i]);
  delete tvSegments->takeTopLevelItem(i);
  // The caption of row 0 is renewed because its count can change when a segment goes.
  Caption(0, true, true);
  ShowSegment();
}

void TSegmentForm::RenameSegment()
{
  TSegment* segment = CurrentSegment();
  if (!actRenameSegment->isEnabled() || !segment || CurrentIndex() == 0)
    return;
  QString name = segment->Name();
  {
    TRenameForm form(this);
    form.Execute(name, &Segments());
  }
  // An empty or unchanged name leaves the segment and the recorded steps alone.
  if (name.isEmpty() || name == segment->Name())
    return;
  segment->SetName(name);
  fCommand->Clear();
  Caption(CurrentIndex(), true);
}

void TSegmentForm::MoveUp()
{
  const int i = CurrentIndex();
  if (!actMoveUp->isEnabled() || i < 2)
    return;
  MoveNode(i, i - 1);
}

void TSegmentForm::MoveDown()
{
  const int i = CurrentIndex();
  if (!actMoveDown->isEnabled() || i < 1 || i >= tvSegments->topLevelItemCount() - 1)
    return;
  MoveNode(i, i + 1);
}

// Swaps two neighbouring rows in the list and in the tree. Moving B from 1 to 2 in A, B, C, D
// takes it out, leaving A, C, D, and puts it back at 2: A, C, B, D. This equals an exchange only
// when the rows are adjacent.
void TSegmentForm::MoveNode(int from, int to)
{
  fCommand->ExchangeSegments(from, to);
  // The same segment stays selected, so the fields needn't be loaded again.
  const QSignalBlocker block(tvSegments);
  QTreeWidgetItem* node = tvSegments->takeTopLevelItem(from);
  tvSegments->insertTopLevelItem(to, node);
  tvSegments->setCurrentItem(node);
}

// Callers pass -1 for "no row here", which is refused. Row 0 may be merged in either direction.
bool TSegmentForm::CanDrop(int source, int target) const
{
  const int n = tvSegments->topLevelItemCount();
  return source >= 0 && target >= 0 && source < n && target < n && source != target;
}

// Ctrl skips the question, and Shift also deletes the source afterwards unless it is row 0.
// Without Shift the source stays in the list and its caption loses the count.
bool TSegmentForm::Merge(int source, int target, Qt::KeyboardModifiers modifiers)
{
  if (!CanDrop(source, target))
    return false;
  const QString sourceText = PlainText(source);
  const QString targetText = PlainText(target);
  if (!(modifiers & Qt::ControlModifier) &&
      !Prompts().YesNo(TPromptKind::pkConfirmation, windowTitle(),
                       "Merge " + sourceText + " into " + targetText + " segment?"))
    return false;
  TSegment* from = Segments()[source];
  TSegment* to = Segments()[target];
  to->Merge(*from);
  // Recorded steps would put accounts back by their old segment.
  fCommand->Clear();
  if ((modifiers & Qt::ShiftModifier) && source != 0) {
    const QSignalBlocker block(tvSegments);
    fCommand->DeleteSegment(from);
    delete tvSegments->takeTopLevelItem(source);
    // Removing a row above the target moves the target up by one: merging 1 into 3 leaves the
    // target at 2.
    if (source < target)
      --target;
    tvSegments->setCurrentItem(tvSegments->topLevelItem(target));
  } else {
    Caption(source, false);
  }
  Caption(target, true);
  ShowSegment();
  UpdateActions();
  return true;
}

// Handles Enter in the tree and the dragging of one row onto another, which ends in Merge.
// Returning true keeps an event from the tree; press and plain click are passed on so that
// selecting works as usual.
bool TSegmentForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == tvSegments && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Kept from going further, as the dialog would otherwise take Enter as its default button and
    // close.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      actRenameSegment->trigger();
      return true;
    }
    return false;
  }
  if (watched != tvSegments->viewport())
    return QDialog::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    fDragging = false;
    fDragNode = mouse->button() == Qt::LeftButton ? tvSegments->itemAt(mouse->position().toPoint()) : nullptr;
    fDragStart = mouse->position().toPoint();
    return false;
  }
  case QEvent::MouseMove: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!fDragNode || !(mouse->buttons() & Qt::LeftButton))
      return false;
    const QPoint delta = mouse->position().toPoint() - fDragStart;
    // Once set, this stays set until the button is released, even if the pointer returns to where
    // it started.
    if (std::max(std::abs(delta.x()), std::abs(delta.y())) >= kDragThreshold)
      fDragging = true;
    if (fDragging) {
      QTreeWidgetItem* over = tvSegments->itemAt(mouse->position().toPoint());
      const bool accepted = CanDrop(tvSegments->indexOfTopLevelItem(fDragNode), over ? tvSegments->indexOfTopLevelItem(over) : -1);
      tvSegments->viewport()->setCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    }
    // With the button held on a row the tree doesn't see the move, so the selection won't follow
    // the pointer.
    return true;
  }
  case QEvent::MouseButtonRelease: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* source = fDragNode;
    const bool dropping = fDragging && source && mouse->button() == Qt::LeftButton;
    // Cleared before the merge, which may open a question with its own event loop and may delete
    // the dragged node. For the same reason the rows are passed on as indexes.
    fDragNode = nullptr;
    fDragging = false;
    if (!dropping)
      return false;
    tvSegments->viewport()->unsetCursor();
    QTreeWidgetItem* target = tvSegments->itemAt(mouse->position().toPoint());
    const int from = tvSegments->indexOfTopLevelItem(source);
    const int to = target ? tvSegments->indexOfTopLevelItem(target) : -1;
    // The keys held at release decide, not those at the press.
    const Qt::KeyboardModifiers modifiers = mouse->modifiers();
    if (CanDrop(from, to))
      RunGuarded([&] { Merge(from, to, modifiers); });
    return true;
  }
  default: return false;
  }
}
