/*
 * Shows one grid model as three stacked table views: fixed rows, scrolling body and an optional
 * floating last row. Each view has a TGridRowWindow that shifts its row numbers to grid rows, so
 * calls to the grid use grid rows throughout. User actions go from the views and their delegates
 * to the grid's User methods; the grid's signals come back to TTableGridWidget, whose Apply
 * methods set widths, spans, look, scroll position and focus. The body leads horizontal scrolling
 * and the header leads column sizing. fApplying tells widths set by code from widths dragged by
 * the user.
 */
#include "views/ui/TableGridWidget.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

// The rows of the grid that one of the three views shows: the fixed rows on
// top, the rows between, or the last row.
class TGridRowWindow : public QAbstractTableModel {
public:
  enum TPart { rwHeader, rwBody, rwFooter };

  TGridRowWindow(TTableGrid& grid, TPart part) : fGrid(grid), fPart(part)
  {
    // Both halves of a reset are passed on, because the rows of a window depend on the grid's row
    // count, fixed rows and look, which may all differ afterwards.
    connect(&grid, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&grid, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&grid, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
              // The changed grid rows are cut to this window and renumbered. With 2 fixed rows, a
              // change of grid rows 0 to 4 reaches the body as its rows 0 to 2, and the header as
              // 0 to 1.
              const int first = std::max(from.row(), First()), last = std::min(to.row(), First() + Count() - 1);
              if (first <= last)
                Q_EMIT dataChanged(index(first - First(), from.column()), index(last - First(), to.column()), roles);
            });
  }

  int First() const
  {
    // For the footer this is the last grid row even when no footer is shown, or -1 for an empty
    // grid, so it has a meaning only together with Count().
    return fPart == rwHeader ? 0 : (fPart == rwBody ? fGrid.FixedRows() : fGrid.RowCount() - 1);
  }
  int Count() const
  {
    // The last row floats only if the grid has a row beyond the fixed ones; otherwise it would
    // stand in the header and the footer at once.
    const int footer = fGrid.Look().fFloatingFooter && fGrid.RowCount() > fGrid.FixedRows() ? 1 : 0;
    switch (fPart) {
    case rwHeader: return fGrid.FixedRows();
    case rwFooter: return footer;
    default: return std::max(0, fGrid.RowCount() - fGrid.FixedRows() - footer);
    }
  }
  QModelIndex Source(const QModelIndex& i) const { return fGrid.index(i.row() + First(), i.column()); }
  bool IsHeader() const { return fPart == rwHeader; }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Count(); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : fGrid.ColCount(); }
  QVariant data(const QModelIndex& i, int role) const override { return fGrid.data(Source(i), role); }
  Qt::ItemFlags flags(const QModelIndex& i) const override
  {
    // Qt opens an editor only on a cell flagged editable. The flag is added while the grid is
    // editing, which is why TGridTableView::edit starts the grid's edit before it calls the base.
    return fGrid.flags(Source(i)) | (fGrid.Editing() ? Qt::ItemIsEditable : Qt::NoItemFlags);
  }

private:
  TTableGrid& fGrid;
  TPart fPart;
};

// ---------------------------------------------------------------------------

TGridTableView::TGridTableView(TTableGrid& grid, TGridRowWindow& rows, QWidget* parent)
    : QTableView(parent), fGrid(grid), fRows(rows)
{
  setModel(&rows);
  verticalHeader()->hide();
  setShowGrid(false);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Double clicks are not among the triggers: mouseDoubleClickEvent gives them to the grid.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                  QAbstractItemView::SelectedClicked);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  // The header rows show where a column border can be dragged.
  if (rows.IsHeader())
    viewport()->setMouseTracking(true);
}

int TGridTableView::GridRow(int viewRow) const
{
  return viewRow + fRows.First();
}

bool TGridTableView::EndEdit()
{
  if (state() != QAbstractItemView::EditingState)
    return false;
  QWidget* editor = indexWidget(currentIndex());
  if (!editor)
    return false;
  // Committing comes first: it runs setModelData, which sets fCommitted, and closeEditor then
  // reads that flag to tell the grid whether the value was taken.
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

bool TGridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
  // With no trigger the base only offers the event to the delegate, so the grid need not be asked.
  if (!index.isValid() || trigger == QAbstractItemView::NoEditTriggers)
    return QTableView::edit(index, trigger, event);
  if (state() == QAbstractItemView::EditingState)
    return false;
  if (trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger)) {
    // The grid may refuse the cell. It also has to be editing before the base call, since both the
    // editable flag and the kind of editor are read from its edit state.
    if (!fGrid.UserStartEdit(index.column(), GridRow(index.row())))
      return false;
    fCommitted = false;
    // The real trigger was tested above, so the base gets AllEditTriggers, which passes its own
    // test of triggers.
    if (QTableView::edit(index, QAbstractItemView::AllEditTriggers, event))
      return true;
    // No editor opened, so closeEditor will not come to end the grid's edit; it is ended here as
    // one without a committed value.
    fGrid.UserEndEdit(true);
    return false;
  }
  return QTableView::edit(index, trigger, event);
}

void TGridTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
  QTableView::closeEditor(editor, hint);
  // The argument is true when no value was committed or the edit was reverted. Enter commits first
  // and gives false; Escape closes with RevertModelCache and gives true.
  fGrid.UserEndEdit(!fCommitted || hint == QAbstractItemDelegate::RevertModelCache);
}

int TGridTableView::BorderAt(int x) const
{
  // Gives the column whose right border lies near x, or -1. With a grip of 4 and column 1 running
  // from 100 to 200, x = 197 gives column 1 and x = 102 gives the nearest visible column before
  // it. Left of the first visible column there is nothing to resize.
  if (!fRows.IsHeader())
    return -1;
  const int col = columnAt(x);
  if (col < 0)
    return -1;
  const int left = columnViewportPosition(col), right = left + columnWidth(col);
  if (right - x <= kBorderGrip)
    return col;
  // The left border of a column is the right border of the one before.
  for (int before = col - 1; before >= 0 && x - left <= kBorderGrip; --before)
    if (!isColumnHidden(before))
      return before;
  return -1;
}

void TGridTableView::mouseMoveEvent(QMouseEvent* event)
{
  const int x = event->position().toPoint().x();
  // A drag is under way from the press to the release. The new width is the pointer's distance
  // from the column's left edge, so a column at 100 with the pointer at 250 becomes 150 wide; the
  // minimum also catches a pointer left of the column.
  if (fResizeCol >= 0) {
    // Resized through the hidden header, as a drag on its strip would.
    horizontalHeader()->resizeSection(fResizeCol, std::max(kMinimumWidth, x - columnViewportPosition(fResizeCol)));
    event->accept();
    return;
  }
  if (event->buttons() == Qt::NoButton) {
    if (BorderAt(x) >= 0)
      viewport()->setCursor(Qt::SplitHCursor);
    else
      viewport()->unsetCursor();
  }
  QTableView::mouseMoveEvent(event);
}

void TGridTableView::mouseReleaseEvent(QMouseEvent* event)
{
  if (fResizeCol >= 0) {
    fResizeCol = -1;
    event->accept();
    return;
  }
  QTableView::mouseReleaseEvent(event);
}

void TGridTableView::mousePressEvent(QMouseEvent* event)
{
  // A press on a column border of the header rows starts resizing it.
  if (event->button() == Qt::LeftButton && !fGrid.Editing()) {
    // Away from a border this is -1 and the press goes on to the cell. On a border the base never
    // sees the press, so neither the selection nor the focused cell changes.
    fResizeCol = BorderAt(event->position().toPoint().x());
    if (fResizeCol >= 0) {
      event->accept();
      return;
    }
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  // A cell that cannot be selected leaves the focused cell where it is.
  if (!index.isValid() || fGrid.CanSelectCell(index.column(), GridRow(index.row())))
    QTableView::mousePressEvent(event);
  else
    event->accept();
  if (!index.isValid() || fGrid.Editing())
    return;
  const int row = GridRow(index.row());
  // A merged cell answers for its top-left cell.
  int col = index.column(), top = row;
  if (const auto span = fGrid.SpanAt(col, row)) {
    col = span->fCol;
    top = span->fRow;
  }
  if (event->button() == Qt::RightButton) {
    fGrid.UserRightClickCell(col, top);
  } else if (event->button() == Qt::LeftButton) {
    // The check is toggled before the click is reported, so whatever answers the click runs after
    // the toggle.
    if (fGrid.CheckState(col, top) != TGridCheck::gcNone)
      fGrid.UserToggleCheck(col, top);
    fGrid.UserClickCell(col, top);
  }
}

void TGridTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && event->button() == Qt::LeftButton) {
    // The base is left out here, so a double click on a cell does what the grid decides and
    // nothing more.
    fGrid.UserDblClickCell(index.column(), GridRow(index.row()));
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

void TGridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
  QTableView::currentChanged(current, previous);
  // A refused cell gives the focus back to the grid's focused cell.
  if (current.isValid() && !fGrid.UserSelectCell(current.column(), GridRow(current.row())))
    fGrid.SetFocusCell(fGrid.FocusCol(), fGrid.FocusRow());
}

// A key that would lead to a cell the grid refuses leaves the cursor in place; the refused cell is
// not jumped over.
QModelIndex TGridTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
  const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
  if (next.isValid() && !fGrid.CanSelectCell(next.column(), GridRow(next.row())))
    return currentIndex();
  return next;
}

// ---------------------------------------------------------------------------

TGridDelegate::TGridDelegate(TTableGrid& grid, QObject* parent) : QStyledItemDelegate(parent), fGrid(grid) {}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  // Only opt is narrowed for the arrow. Background, swatch, border and custom drawing keep to the
  // full option.rect. The layers are painted in that order, with the text after the background, so
  // a later one covers an earlier one.
  QStyleOptionViewItem opt = option;
  const QVariant image = index.data(TTableGrid::ImageRole);
  // The sort arrow takes the right end of its cell, beside its own title.
  if (image.isValid())
    opt.rect.adjust(0, 0, -TTableGrid::kImageWidth, 0);
  if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid())
    painter->fillRect(option.rect, background.value<QColor>());
  else if (index.data(TTableGrid::FixedLookRole).toBool() && fFixedColor.isValid())
    painter->fillRect(option.rect, fFixedColor);
  const QVariant check = index.data(Qt::CheckStateRole);
  const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
  if (check.isValid() && index.data(Qt::DisplayRole).toString().isEmpty() && (align & Qt::AlignHCenter)) {
    // A check box alone in a centred cell is drawn in the middle.
    QStyleOptionViewItem item = opt;
    initStyleOption(&item, index);
    // Without this the style would draw the box at its usual place beside the text as well as the
    // centred one below.
    item.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    QStyleOptionViewItem box = item;
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &item, widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &item, widget));
    box.rect = QStyle::alignedRect(item.direction, Qt::AlignCenter, size, option.rect);
    box.state &= ~QStyle::State_HasFocus;
    box.state |= check.toInt() == Qt::Checked     ? QStyle::State_On
                 : check.toInt() == Qt::Unchecked ? QStyle::State_Off
                                                  : QStyle::State_NoChange;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
  } else {
    QStyledItemDelegate::paint(painter, opt, index);
  }
  const QRect r = option.rect;
  if (image.isValid()) {
    // The sort arrow at the right, centred vertically.
    const int x = r.right() - TTableGrid::kImageWidth + 3, y = r.center().y();
    // A value of 0 points the arrow up, with its base at y + 3 and its tip at y - 3; other values
    // point it down. Both are 8 pixels wide and centred on y.
    QPolygon arrow;
    if (image.toInt() == 0)
      arrow << QPoint(x, y + 3) << QPoint(x + 8, y + 3) << QPoint(x + 4, y - 3);
    else
      arrow << QPoint(x, y - 3) << QPoint(x + 8, y - 3) << QPoint(x + 4, y + 3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(option.palette.text());
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(arrow);
    painter->restore();
  }
  if (const QVariant swatch = index.data(TTableGrid::SwatchRole); swatch.isValid()) {
    const int w = r.width(), h = r.height();
    // Cuts the sides so that a wide cell shows a square. For 60 by 20 the side is 20 + 2 = 22,
    // which leaves 16 by 16. A cell narrower than it is high gets the plain margin of 2.
    const int side = std::max(0, (w - h) / 2) + 2;
    const QRect box = r.adjusted(side, 2, -side, -2);
    const QColor colour = swatch.value<QColor>();
    painter->save();
    painter->fillRect(box, colour);
    painter->setPen(colour);
    // A one pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1
    // here and the -2 for the white ring inside it.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setPen(Qt::white);
    painter->drawRect(box.adjusted(1, 1, -2, -2));
    painter->restore();
  }
  if (const QVariant border = index.data(TTableGrid::BorderRole); border.isValid()) {
    // The list holds, in order, whether the line is dotted, its colour and its width; a width
    // missing or below 1 counts as 1.
    const QVariantList line = border.toList();
    painter->save();
    const int width = std::max(1, line.value(2).toInt());
    QPen pen(line.value(1).value<QColor>(), width);
    pen.setStyle(line.value(0).toBool() ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    // The line lies inside the cell, on its bottom edge.
    const int y = r.bottom() - (width - 1) / 2;
    painter->drawLine(QPoint(r.left(), y), QPoint(r.right(), y));
    painter->restore();
  }
  if (const auto* view = qobject_cast<const TGridTableView*>(parent())) {
    painter->save();
    // Custom drawing comes last, over all else, and is clipped so that it cannot spill into
    // neighbouring cells. It needs the parent view to turn the row into a grid row, so a delegate
    // with another parent skips it.
    painter->setClipRect(r);
    fGrid.CustomCellDraw(index.column(), view->GridRow(index.row()), *painter, r);
    painter->restore();
  }
}

size_t qHash(const TGridDelegate::THintKey& key, size_t seed) noexcept
{
  // Equal keys must give equal hashes, so nothing may be mixed in here that the comparison of keys
  // ignores. The style counts by its address.
  return qHashMulti(seed, static_cast<const void*>(key.fStyle), key.fText, key.fFont, key.fFeatures, key.fWidth, key.fValidRect, key.fDecorationSize.width(),
                    key.fDecorationSize.height(), key.fDecorationPosition, key.fDirection);
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  // A size given by the model wins and is not stored.
  if (const QVariant value = index.data(Qt::SizeHintRole); value.isValid())
    return value.toSize();
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // A cell with an icon is sized afresh.
  if (!opt.icon.isNull())
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
  // The key gathers what the measuring depends on. The width is part of it because wrapped text
  // needs more lines in a narrower column; without it a resized column would get stale row
  // heights.
  THintKey key{style,
               opt.text,
               opt.font,
               int(opt.features),
               opt.rect.width(),
               opt.rect.isValid(),
               opt.decorationSize,
               int(opt.decorationPosition),
               int(opt.direction)};
  if (const auto it = fHints.constFind(key); it != fHints.constEnd())
    return it.value();
  const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
  // Bounded: a grid refilled with ever new texts starts the store afresh.
  if (fHints.size() >= 1 << 15)
    fHints.clear();
  fHints.insert(std::move(key), size);
  return size;
}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
  // The grid's edit state, not the cell, decides the editor, so it has to be filled before the
  // view opens one. A kind not handled below falls through to Qt's default editor.
  const TGridEditState& edit = fGrid.EditState();
  if (edit.fEditor == TGridEditor::geList) {
    auto* combo = new QComboBox(parent);
    for (const TGridComboItem& item : edit.fItems)
      combo->addItem(item.fText);
    // A choice from the list ends the edit at once.
    connect(combo, &QComboBox::activated, this, [this, combo] {
      // Commit goes before close, so that fCommitted is set when the view reports the end of the
      // edit. The casts are needed because this method is const and the signals are not.
      Q_EMIT const_cast<TGridDelegate*>(this)->commitData(combo);
      Q_EMIT const_cast<TGridDelegate*>(this)->closeEditor(combo, QAbstractItemDelegate::SubmitModelCache);
    });
    return combo;
  }
  if (edit.fEditor == TGridEditor::geText)
    return new QLineEdit(parent);
  if (edit.fEditor == TGridEditor::geInteger) {
    auto* line = new QLineEdit(parent);
    // Empty text and a lone minus also match, so the grid can receive either from UserEditText.
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), line));
    return line;
  }
  if (edit.fEditor == TGridEditor::geFloat) {
    auto* line = new QLineEdit(parent);
    // Accepts 12, -1.5 and .5 but no exponent and no comma; a lone minus or point passes too.
    line->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*[.]?[0-9]*")), line));
    return line;
  }
  return QStyledItemDelegate::createEditor(parent, option, index);
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // Setting the index in code does not send activated, so the edit stays open while the list
    // drops down for the user to choose.
    combo->setCurrentIndex(fGrid.EditState().fSelected);
    combo->showPopup();
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // While the grid is editing, its edit text is shown, which need not be what the cell holds.
    line->setText(fGrid.Editing() ? fGrid.EditState().fEditText : index.data(Qt::EditRole).toString());
  }
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
  (void)model;
  (void)index;
  // The value goes to the grid, not through the model's setData. The flag on the view is what
  // later tells closeEditor that the edit was committed.
  if (auto* view = qobject_cast<TGridTableView*>(parent()))
    view->fCommitted = true;
  if (auto* combo = qobject_cast<QComboBox*>(editor))
    fGrid.UserChooseItem(combo->currentIndex());
  else if (auto* line = qobject_cast<QLineEdit*>(editor))
    fGrid.UserEditText(line->text());
}

// ---------------------------------------------------------------------------

TTableGridWidget::TTableGridWidget(QWidget* parent)
    : QWidget(parent), fGrid(new TTableGrid(this)),
      fHeaderRows(std::make_unique<TGridRowWindow>(*fGrid, TGridRowWindow::rwHeader)),
      fBodyRows(std::make_unique<TGridRowWindow>(*fGrid, TGridRowWindow::rwBody)),
      fFooterRows(std::make_unique<TGridRowWindow>(*fGrid, TGridRowWindow::rwFooter))
{
  fHeader = new TGridTableView(*fGrid, *fHeaderRows, this);
  fBody = new TGridTableView(*fGrid, *fBodyRows, this);
  fFooter = new TGridTableView(*fGrid, *fFooterRows, this);
  fHeader->setObjectName(QStringLiteral("GridHeader"));
  fBody->setObjectName(QStringLiteral("GridBody"));
  fFooter->setObjectName(QStringLiteral("GridFooter"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(fHeader);
  layout->addWidget(fBody, 1);
  layout->addWidget(fFooter);
  for (TGridTableView* view : {fHeader, fBody, fFooter}) {
    // One delegate per view, with the view as its parent: painting and committing both find their
    // view through parent().
    view->setItemDelegate(new TGridDelegate(*fGrid, view));
    view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  }
  // Columns sized to their content leave room for the margins the style
  // draws beside each text, so that no text is cut.
  fGrid->SetTextMargins(2 * (fBody->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fBody) + 1));
  // The header view's own header holds the column sizes, hidden: columns are
  // resized by their borders in the header rows.
  fHeader->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // One narrowest width in the three views, so that a narrow column (a
  // check box) is as wide in the body as the grid says.
  for (TGridTableView* view : {fHeader, fBody, fFooter})
    view->horizontalHeader()->setMinimumSectionSize(TGridTableView::kMinimumWidth);
  fHeader->horizontalHeader()->hide();
  fBody->horizontalHeader()->hide();
  fFooter->horizontalHeader()->hide();
  for (TGridTableView* view : {fHeader, fFooter}) {
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Kept visible so that the body's width, and with it the stretched column, does not change as
  // rows come and go.
  fBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The header and footer have no bars of their own to use, so they follow the body from here.
  connect(fBody->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    fHeader->horizontalScrollBar()->setValue(value);
    fFooter->horizontalScrollBar()->setValue(value);
    Scrolled();
  });
  connect(fBody->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Scrolled(); });
  // Qt sends this for widths set in code too, and fApplying filters those out. A dragged stretch
  // column goes back to its computed width; another column is copied to the body and footer if the
  // grid accepts the size.
  connect(fHeader->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int width) {
    if (fApplying)
      return;
    if (col == fGrid->Look().fStretchCol) {
      ApplyStretch();
      return;
    }
    if (fGrid->UserSizeColumn(col, width)) {
      fBody->setColumnWidth(col, width);
      fFooter->setColumnWidth(col, width);
    }
  });
  // Connected after the row windows made their own connections, and Qt calls slots in that order,
  // so the windows have finished their reset when Rebuild runs.
  connect(fGrid, &QAbstractItemModel::modelReset, this, [this] { Rebuild(); });
  connect(fGrid, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    // New text can wrap to another number of lines, so the changed rows are measured again.
    if (fGrid->Look().fWordWrap)
      FitRows(from.row(), to.row());
  });
  fBody->viewport()->installEventFilter(this);
  connect(fGrid, &TTableGrid::SpansChanged, this, [this] { ApplySpans(); });
  connect(fGrid, &TTableGrid::ColumnWidthChanged, this, [this] { ApplyWidths(); });
  connect(fGrid, &TTableGrid::LookChanged, this, [this] { ApplyLook(); });
  connect(fGrid, &TTableGrid::TopLeftMoved, this, [this] { ApplyTopLeft(); });
  connect(fGrid, &TTableGrid::FocusMoved, this, [this] { ApplyFocus(); });
}

TTableGridWidget::~TTableGridWidget()
{
  // The views go before the row windows they show.
  delete fHeader;
  delete fBody;
  delete fFooter;
}

void TTableGridWidget::EndEdit()
{
  for (TGridTableView* view : {fHeader, fBody, fFooter})
    if (view->EndEdit())
      return;
  // No editor widget is open (a test's edit): the model's edit ends.
  fGrid->UserEndEdit();
}

bool TTableGridWidget::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == fBody->viewport() && event->type() == QEvent::Resize)
    ApplyStretch();
  // The resize is only observed; the body still handles it.
  return QWidget::eventFilter(watched, event);
}

void TTableGridWidget::Rebuild()
{
  // The rows are fitted once the widths are in place.
  ApplyLook(false);
  // Ends in ApplyStretch, which fits the rows when words wrap, as their heights depend on the
  // final widths.
  ApplyWidths();
  ApplySpans();
}

void TTableGridWidget::ApplyStretch()
{
  // With a viewport of 500 and other columns taking 380, the column gets 120. If the grid gives it
  // 150 it stays at 150 and the body scrolls sideways. An index outside the columns means nothing
  // stretches.
  const int stretch = fGrid->Look().fStretchCol;
  if (stretch >= 0 && stretch < fGrid->ColCount()) {
    // What the other columns take as shown: hidden ones take nothing.
    int others = 0;
    for (int c = 0; c < fGrid->ColCount(); ++c)
      if (c != stretch)
        others += fBody->columnWidth(c);
    // It fills what the others leave, never narrower than its content.
    const int width = std::max({16, fGrid->ColWidth(stretch), fBody->viewport()->width() - others});
    // Without the flag the header's sectionResized would call this method again from inside the
    // loop.
    fApplying = true;
    for (TGridTableView* view : {fHeader, fBody, fFooter})
      view->setColumnWidth(stretch, width);
    fApplying = false;
  }
  if (fGrid->Look().fWordWrap)
    FitRows(0, fGrid->RowCount() - 1);
}

void TTableGridWidget::FitRows(int firstRow, int lastRow)
{
  // Takes grid rows and cuts them to the body, so callers may pass the whole grid. Header and
  // footer rows keep the common height.
  const int first = std::max(firstRow, fBodyRows->First());
  const int last = std::min(lastRow, fBodyRows->First() + fBodyRows->Count() - 1);
  for (int r = first; r <= last; ++r)
    fBody->resizeRowToContents(r - fBodyRows->First());
}

void TTableGridWidget::ApplySpans()
{
  for (TGridTableView* view : {fHeader, fBody, fFooter})
    view->clearSpans();
  const struct {
    TGridTableView* fView;
    TGridRowWindow* fRows;
  } parts[] = {{fHeader, fHeaderRows.get()}, {fBody, fBodyRows.get()}, {fFooter, fFooterRows.get()}};
  for (const TTableGrid::TSpan& span : fGrid->Spans())
    for (const auto& part : parts) {
      const int first = part.fRows->First(), count = part.fRows->Count();
      // A span is merged only when it lies wholly in one view. With 2 fixed rows, a span of 2 rows
      // from row 1 fits neither header nor body and stays unmerged.
      if (span.fRow >= first && span.fRow + span.fRowSpan <= first + count) {
        part.fView->setSpan(span.fRow - first, span.fCol, span.fRowSpan, span.fColSpan);
        break;
      }
    }
}

void TTableGridWidget::ApplyWidths()
{
  fApplying = true;
  for (TGridTableView* view : {fHeader, fBody, fFooter})
    for (int c = 0; c < fGrid->ColCount(); ++c)
      view->setColumnWidth(c, fGrid->ColWidth(c));
  // Cleared before the call because ApplyStretch sets and clears the flag itself; it is a plain
  // flag and does not count nesting.
  fApplying = false;
  ApplyStretch();
}

void TTableGridWidget::ApplyLook(bool refit)
{
  const TGridLook& look = fGrid->Look();
  const QFont font = fGrid->GridFont();
  // Without a set height the font decides: a font 14 pixels high gives rows of 20.
  const int rowHeight = look.fRowHeight > 0 ? look.fRowHeight : QFontMetrics(font).height() + 6;
  const TColor c = ResolveColor(look.fSelectionColor);
  // The low byte of a TColor is red: 0xFF8040 gives red 64, green 128 and blue 255.
  const QColor selection(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  // The grid looks map to three header shades.
  const QColor header = look.fGridStyle >= 6 ? QColor(0xDD, 0xE7, 0xF3)
                        : look.fGridStyle >= 3 ? QColor(0xEC, 0xEC, 0xEC)
                                               : palette().color(QPalette::Button);
  bool resized = false;
  for (TGridTableView* view : {fHeader, fBody, fFooter}) {
    view->setFont(font);
    view->setWordWrap(look.fWordWrap);
    static_cast<TGridDelegate*>(view->itemDelegate())->SetFixedColor(header);
    // A new default height puts every row back to it, fitted ones included.
    if (view->verticalHeader()->defaultSectionSize() != rowHeight) {
      view->verticalHeader()->setDefaultSectionSize(rowHeight);
      resized = true;
    }
    // Rows of one fixed height need no per-row layout, however many.
    view->verticalHeader()->setSectionResizeMode(look.fRowHeight > 0 && !look.fWordWrap ? QHeaderView::Fixed
                                                                                       : QHeaderView::Interactive);
    QPalette p = view->palette();
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, Qt::black);
    if (view != fBody)
      p.setColor(QPalette::Base, header);
    view->setPalette(p);
  }
  // Both heights are rows times the common height: two fixed rows of 20 take 40, a footer 22.
  fHeader->setFixedHeight(rowHeight * fHeaderRows->Count());
  fHeader->setVisible(fHeaderRows->Count() > 0);
  fFooter->setVisible(fFooterRows->Count() > 0);
  fFooter->setFixedHeight(rowHeight * fFooterRows->Count() + 2);
  // Rebuild passes refit as false because its ApplyWidths fits the rows anyway.
  if (resized && refit && look.fWordWrap)
    FitRows(0, fGrid->RowCount() - 1);
}

void TTableGridWidget::ApplyTopLeft()
{
  const int bodyRow = fGrid->TopRow() - fBodyRows->First();
  if (bodyRow >= 0 && bodyRow < fBodyRows->Count())
    fBody->scrollTo(fBodyRows->index(bodyRow, 0), QAbstractItemView::PositionAtTop);
  // The column's position is relative to the viewport, so the current scroll value is added:
  // scrolled by 120 with the column at -20, the new value is 100. This works because the bar
  // counts in pixels.
  if (fGrid->LeftCol() >= 0 && fGrid->LeftCol() < fGrid->ColCount())
    fBody->horizontalScrollBar()->setValue(fBody->columnViewportPosition(fGrid->LeftCol()) +
                                           fBody->horizontalScrollBar()->value());
}

void TTableGridWidget::ApplyFocus()
{
  // A focused cell in the header or footer has no row in the body, so the body's current cell is
  // left alone.
  const int bodyRow = fGrid->FocusRow() - fBodyRows->First();
  if (bodyRow >= 0 && bodyRow < fBodyRows->Count() && fGrid->FocusCol() < fGrid->ColCount()) {
    // With the signals blocked, currentChanged is not called, so a focus set by the grid does not
    // return to it as a choice by the user.
    const QSignalBlocker blocker(fBody->selectionModel());
    fBody->setCurrentIndex(fBodyRows->index(bodyRow, fGrid->FocusCol()));
  }
}

void TTableGridWidget::Scrolled()
{
  if (fGrid->Updating())
    return;
  // Both give -1 when no cell is there; the first body row and column 0 then stand in. With 1
  // fixed row, body row 4 at the top is reported as grid row 5.
  const int top = fBody->rowAt(0);
  const int left = fBody->columnAt(0);
  fGrid->UserScroll(top < 0 ? fBodyRows->First() : top + fBodyRows->First(), std::max(0, left));
}

// ---------------------------------------------------------------------------

TTablePopupMenu::TTablePopupMenu(QWidget* parent) : fMenu(new QMenu(parent)) {}

TTablePopupMenu::~TTablePopupMenu() = default;

void TTablePopupMenu::Clear()
{
  // The menu owns its actions, so clearing deletes them together with the callbacks they hold.
  fMenu->clear();
}

void TTablePopupMenu::AddItem(const QString& caption, int tag, std::function<void(int tag)> onClick)
{
  QAction* action = fMenu->addAction(caption);
  action->setData(tag);
  // The callback is moved into the connection and lives as long as the action. An empty one gives
  // an item that does nothing when chosen.
  QObject::connect(action, &QAction::triggered, fMenu, [onClick = std::move(onClick), tag] {
    if (onClick)
      onClick(tag);
  });
}

void TTablePopupMenu::PopupAtCursor()
{
  // Returns at once, and the choice arrives later through the callback, so whatever onClick refers
  // to must still exist then.
  fMenu->popup(QCursor::pos());
}
