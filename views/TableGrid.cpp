/*
 * A Qt table model that keeps texts, check states, images, column widths, merges, scroll position
 * and focus for a widget. Cells lie in one vector, row after row; with a cell source just the
 * fixed rows and the last row are stored, and the other texts are fetched when asked for. Setters
 * called by the program tell the widget through signals, which are held back between BeginUpdate
 * and EndUpdate. The User methods take the widget's input and pass it to the handler in fEvents,
 * which may be null and otherwise also decides looks, selection and editing.
 */
#include "views/TableGrid.h"

#include "views/TextWidths.h"

#include <QColor>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultColWidth = 64;

// Red is the lowest byte and blue the third, so 0x0000CC gives red 204. The colour is resolved
// before it is split into bytes.
QColor ToQColor(TColor c)
{
  const TColor rgb = ResolveColor(c);
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

}  // namespace

TTableGrid::TTableGrid(QObject* parent) : QAbstractTableModel(parent) {}

TTableGrid::~TTableGrid() = default;

// Calls nest, and the outermost one opens the model reset: Qt wants each beginResetModel matched
// by one endResetModel.
void TTableGrid::BeginUpdate()
{
  if (fUpdateDepth++ == 0)
    beginResetModel();
}

void TTableGrid::EndUpdate()
{
  // An unmatched call is ignored; a negative depth would keep the next BeginUpdate from opening
  // its reset.
  if (fUpdateDepth == 0)
    return;
  if (--fUpdateDepth == 0) {
    endResetModel();
    // The setters were silent during the update, so these changes are announced now, whether or
    // not they took place, and after the reset, when the model can be read again.
    Q_EMIT SpansChanged();
    Q_EMIT LookChanged();
    Q_EMIT TopLeftMoved();
    Q_EMIT FocusMoved();
  }
}

// Lays the cells out for a new size, fixed row count or storage mode and keeps the contents that
// both layouts store. It emits nothing, which is left to the callers. fCellSource must still be
// the old one here, since it tells how the present cells are laid out.
void TTableGrid::Relayout(int colCount, int rowCount, int fixedRows, bool sourced)
{
  // With a source, 100 rows of which 2 are fixed need 3 stored rows. The minimum covers a grid
  // whose rows are all fixed.
  const auto storedRows = [](int rows, int fixed, bool source) { return source ? std::min(rows, fixed + 1) : rows; };
  // Maps a grid row to its stored row, or to -1 when the source supplies it. With 100 rows and 2
  // fixed, rows 0 and 1 stay, row 99 maps to 2 and rows 2 to 98 give -1.
  const auto storedRow = [](int r, int rows, int fixed, bool source) {
    if (!source || r < fixed)
      return r;
    return r == rows - 1 ? fixed : -1;
  };
  const bool oldSourced = bool(fCellSource);
  if (!sourced && !oldSourced && colCount == fColCount) {
    // Every row stored, rows of the same width: the rows kept stay where
    // they are.
    fCells.resize(std::size_t(colCount) * std::size_t(rowCount));
    fRowCount = rowCount;
    fFixedRows = fixedRows;
    return;
  }
  std::vector<TGridCell> cells(std::size_t(colCount) * std::size_t(storedRows(rowCount, fixedRows, sourced)));
  const int keepCols = std::min(colCount, fColCount), keepRows = std::min(rowCount, fRowCount);
  for (int r = 0; r < keepRows; ++r) {
    // A row is carried over if both layouts store it. When a sourced grid grows from 100 to 120
    // rows, row 99 is no longer the last, maps to -1 and loses its stored cells.
    const int to = storedRow(r, rowCount, fixedRows, sourced);
    const int from = storedRow(r, fRowCount, fFixedRows, oldSourced);
    if (to < 0 || from < 0)
      continue;
    for (int c = 0; c < keepCols; ++c)
      cells[std::size_t(to) * std::size_t(colCount) + std::size_t(c)] =
          std::move(fCells[std::size_t(from) * std::size_t(fColCount) + std::size_t(c)]);
  }
  fCells = std::move(cells);
  fColCount = colCount;
  fRowCount = rowCount;
  fFixedRows = fixedRows;
}

// Negative sizes count as 0. Inside an update the reset is already open, so no second one is
// begun.
void TTableGrid::SetSize(int colCount, int rowCount)
{
  colCount = std::max(0, colCount);
  rowCount = std::max(0, rowCount);
  const bool reset = !Updating();
  if (reset)
    beginResetModel();
  Relayout(colCount, rowCount, std::min(fFixedRows, rowCount), bool(fCellSource));
  // Kept columns retain their widths; just the added ones get the default.
  fWidths.resize(std::size_t(colCount), kDefaultColWidth);
  // A merge that no longer fits is dropped whole, not trimmed: one over columns 3 and 4 goes when
  // 4 columns remain, as 3 + 2 > 4.
  std::erase_if(fSpans, [&](const TSpan& s) {
    return s.fCol + s.fColSpan > colCount || s.fRow + s.fRowSpan > rowCount;
  });
  // The inner max keeps the upper limit from dropping to -1 on an empty grid, as std::clamp needs
  // limits in order. The position is then 0 although no such cell exists.
  fTopRow = std::clamp(fTopRow, 0, std::max(0, rowCount - 1));
  fLeftCol = std::clamp(fLeftCol, 0, std::max(0, colCount - 1));
  fFocusCol = std::clamp(fFocusCol, 0, std::max(0, colCount - 1));
  fFocusRow = std::clamp(fFocusRow, 0, std::max(0, rowCount - 1));
  if (reset) {
    endResetModel();
    Q_EMIT SpansChanged();
  }
}

// With a source the number of fixed rows decides which rows are stored, so the cells are laid out
// anew.
void TTableGrid::SetFixedRows(int value)
{
  Relayout(fColCount, fRowCount, std::clamp(value, 0, fRowCount), bool(fCellSource));
  if (!Updating())
    Q_EMIT LookChanged();
}

void TTableGrid::SetCellSource(TCellSource source)
{
  const bool reset = !Updating();
  if (reset)
    beginResetModel();
  // Must come before the assignment: Relayout reads the old fCellSource to find the present cells.
  Relayout(fColCount, fRowCount, fFixedRows, bool(source));
  fCellSource = std::move(source);
  if (reset)
    endResetModel();
}

void TTableGrid::SetLook(const TGridLook& look)
{
  fLook = look;
  if (!Updating())
    Q_EMIT LookChanged();
}

// An empty name keeps the application's font family. The size is held at 1 or more because Qt
// refuses point sizes of 0 and below.
QFont TTableGrid::GridFont() const
{
  QFont font = QGuiApplication::font();
  if (!fLook.fFontName.isEmpty())
    font.setFamily(fLook.fFontName);
  font.setPointSize(std::max(1, fLook.fFontSize));
  return font;
}

// Blanks the stored cells and removes the merges; size, widths and cell source stay, so sourced
// rows keep their texts.
void TTableGrid::ClearAll()
{
  for (TGridCell& cell : fCells)
    cell = TGridCell();
  fSpans.clear();
  if (!Updating())
    Repaint();
}

QString TTableGrid::Cell(int column, int row) const
{
  if (!Valid(column, row))
    return QString();
  // No slot for a valid cell means that its row is not stored; the source is then asked anew at
  // each call.
  if (const TGridCell* cell = Slot(column, row))
    return cell->fText;
  return fCellSource(column, row);
}

// A text for a cell outside the grid or in a sourced row is dropped silently, as there is no slot
// to hold it.
void TTableGrid::SetCell(int column, int row, const QString& text)
{
  TGridCell* cell = Valid(column, row) ? Slot(column, row) : nullptr;
  if (!cell)
    return;
  cell->fText = text;
  CellChanged(column, row);
}

TGridCheck TTableGrid::CheckState(int aCol, int aRow) const
{
  // Sourced rows supply text alone, so they have no check box, just like a position outside the
  // grid.
  const TGridCell* cell = Valid(aCol, aRow) ? Slot(aCol, aRow) : nullptr;
  return cell ? cell->fCheck : TGridCheck::gcNone;
}

void TTableGrid::SetCheckState(int aCol, int aRow, TGridCheck state)
{
  TGridCell* cell = Valid(aCol, aRow) ? Slot(aCol, aRow) : nullptr;
  if (!cell)
    return;
  cell->fCheck = state;
  CellChanged(aCol, aRow);
}

int TTableGrid::Image(int aCol, int aRow) const
{
  const TGridCell* cell = Valid(aCol, aRow) ? Slot(aCol, aRow) : nullptr;
  return cell ? cell->fImage : -1;
}

void TTableGrid::SetImage(int aCol, int aRow, int image)
{
  TGridCell* cell = Valid(aCol, aRow) ? Slot(aCol, aRow) : nullptr;
  if (!cell)
    return;
  // Any negative number becomes -1, the mark for no image. The field is one signed byte, so
  // indexes up to 127 fit.
  cell->fImage = std::int8_t(image < 0 ? -1 : image);
  CellChanged(aCol, aRow);
}

// Does nothing for a single cell, an empty span or one that reaches outside the grid. Testing two
// opposite corners is enough for a rectangle.
void TTableGrid::MergeCells(int aCol, int aRow, int colSpan, int rowSpan)
{
  if (colSpan < 1 || rowSpan < 1 || (colSpan == 1 && rowSpan == 1) || !Valid(aCol, aRow) ||
      !Valid(aCol + colSpan - 1, aRow + rowSpan - 1))
    return;
  const TSpan span{aCol, aRow, colSpan, rowSpan};
  // Merges never overlap: an older one that shares a cell with the new one is removed whole. Ends
  // are exclusive, so a merge over columns 0 and 1 and a new one from column 2 do not meet, as 2 <
  // 0 + 2 is false.
  std::erase_if(fSpans, [&](const TSpan& s) {
    return s.fCol < span.fCol + span.fColSpan && span.fCol < s.fCol + s.fColSpan &&
           s.fRow < span.fRow + span.fRowSpan && span.fRow < s.fRow + s.fRowSpan;
  });
  fSpans.push_back(span);
  if (!Updating())
    Q_EMIT SpansChanged();
}

void TTableGrid::SplitAllCells()
{
  fSpans.clear();
  if (!Updating())
    Q_EMIT SpansChanged();
}

std::optional<TTableGrid::TSpan> TTableGrid::SpanAt(int aCol, int aRow) const
{
  // The first hit is the one hit, since MergeCells lets no two merges overlap.
  for (const TSpan& s : fSpans)
    if (aCol >= s.fCol && aCol < s.fCol + s.fColSpan && aRow >= s.fRow && aRow < s.fRow + s.fRowSpan)
      return s;
  return std::nullopt;
}

double TTableGrid::ColumnWidth(int column) const
{
  return ColWidth(column);
}

int TTableGrid::ColWidth(int aCol) const
{
  return aCol >= 0 && aCol < fColCount ? fWidths[std::size_t(aCol)] : 0;
}

void TTableGrid::SetColumnWidth(int column, int width)
{
  if (column < 0 || column >= fColCount)
    return;
  fWidths[std::size_t(column)] = std::max(0, width);
  if (!Updating())
    Q_EMIT ColumnWidthChanged(column);
}

// Works in two passes. The first measures the cells with Width and remembers the widest text of
// each column in regular and in bold; the second measures just those texts again with ShapedWidth.
// The column gets the larger result, margins, box and image room included, plus the padding.
// Positions outside the grid are skipped.
void TTableGrid::AutoSizeColumns(const std::vector<int>& columns, int padding)
{
  std::vector<int> cols;
  for (const int c : columns)
    if (c >= 0 && c < fColCount)
      cols.push_back(c);
  if (cols.empty())
    return;
  // Measured at the fractional widths the texts are laid out at (a lightly
  // hinted font's), rounded up: a width rounded down cuts the text.
  const QFont font = GridFont();
  // Index 0 is regular and 1 is bold. The measurers are kept between calls and replaced when the
  // font has changed.
  for (int b = 0; b < 2; ++b) {
    QFont f = font;
    f.setBold(b == 1);
    if (!fTextWidths[b] || fTextWidths[b]->Font() != f)
      fTextWidths[b] = std::make_unique<TTextWidths>(f);
  }
  const int checkWidth = QFontMetrics(font).height() + 4;
  const std::size_t n = cols.size();
  // Cells in a merge across columns do not size a column.
  std::vector<char> across(n * std::size_t(fRowCount), 0);
  // Marked beforehand by row and requested column, so the main loop needs one lookup per cell
  // instead of a search through the merges. Merges within a single column are not marked and do
  // count.
  for (std::size_t k = 0; k < n; ++k)
    for (const TSpan& s : fSpans)
      if (s.fColSpan > 1 && cols[k] >= s.fCol && cols[k] < s.fCol + s.fColSpan)
        for (int r = s.fRow; r < s.fRow + s.fRowSpan; ++r)
          across[std::size_t(r) * n + k] = 1;
  struct TWidest {
    int fWidth = 0;
    // The widest text in each font, shaped whole once more at the end.
    qreal fText[2] = {-1, -1};
    // These point into fCells, so a handler called during the loop must not resize the grid. A
    // sourced text has no cell and is copied into fSourced.
    const TGridCell* fCell[2] = {nullptr, nullptr};
    QString fSourced[2];
    int fExtra[2] = {0, 0};
  };
  std::vector<TWidest> widest(n);
  const bool sampled = fAutoSizeSample > 0;
  // With 1000 rows, 1 fixed, top row 500 and a sample of 100, the end is 600: rows 0, 500 to 599
  // and 999 are measured.
  const int sampleEnd = std::max(fFixedRows, fTopRow) + fAutoSizeSample;
  QString sourced;
  for (int r = 0; r < fRowCount; ++r) {
    if (sampled && r >= fFixedRows && r < fRowCount - 1) {
      if (r < fTopRow)
        r = std::max(r, fTopRow);
      if (r >= sampleEnd) {
        // The loop's increment then lands on the last row, which is measured even when it lies far
        // outside the sample.
        r = fRowCount - 2;
        continue;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (across[std::size_t(r) * n + k])
        continue;
      const int aCol = cols[k];
      TWidest& w = widest[k];
      const TGridCell* cell = Slot(aCol, r);
      int extra = 0;
      if (cell && cell->fCheck != TGridCheck::gcNone)
        extra += checkWidth;
      if (cell && cell->fImage >= 0)
        extra += kImageWidth;
      // The buffer is overwritten by the next fetch, so a text that must last is copied.
      if (!cell)
        sourced = fCellSource(aCol, r);
      const QString& text = cell ? cell->fText : sourced;
      // An empty text adds no margins, but a box or an image still needs its room.
      if (text.isEmpty()) {
        w.fWidth = std::max(w.fWidth, extra);
        continue;
      }
      // Measured in the font the cell is drawn with.
      bool bold = r < fFixedRows;
      if (!bold && fEvents) {
        TGridCellLook look;
        fEvents->GetCellColor(aCol, r, look);
        bold = look.fBold;
      }
      const int b = bold ? 1 : 0;
      const qreal textWidth = fTextWidths[b]->Width(text);
      if (textWidth > w.fText[b]) {
        w.fText[b] = textWidth;
        w.fCell[b] = cell;
        w.fSourced[b] = cell ? QString() : text;
        w.fExtra[b] = extra;
      }
      // Taken for each text, not just the widest: a text of 50 beside a box of 20 needs more than
      // one of 60 without.
      w.fWidth = std::max(w.fWidth, int(std::ceil(textWidth)) + fTextMargins + extra);
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    TWidest& w = widest[k];
    // A width still at -1 means that no text of this weight came up in the column.
    for (int b = 0; b < 2; ++b)
      if (w.fText[b] >= 0) {
        const QString& text = w.fCell[b] ? w.fCell[b]->fText : w.fSourced[b];
        w.fWidth = std::max(w.fWidth,
                            int(std::ceil(fTextWidths[b]->ShapedWidth(text))) + fTextMargins + w.fExtra[b]);
      }
    SetColumnWidth(cols[k], w.fWidth + padding);
  }
}

// For moves made by the program: the widget is told and the handler is not. UserScroll does the
// reverse, so a move is not echoed to its sender.
void TTableGrid::SetTopLeft(int topRow, int leftCol)
{
  fTopRow = std::clamp(topRow, 0, std::max(0, fRowCount - 1));
  fLeftCol = std::clamp(leftCol, 0, std::max(0, fColCount - 1));
  if (!Updating())
    Q_EMIT TopLeftMoved();
}

// Moves the focus without asking the handler whether the cell can be selected; UserSelectCell does
// ask.
void TTableGrid::SetFocusCell(int aCol, int aRow)
{
  fFocusCol = std::clamp(aCol, 0, std::max(0, fColCount - 1));
  fFocusRow = std::clamp(aRow, 0, std::max(0, fRowCount - 1));
  if (!Updating())
    Q_EMIT FocusMoved();
}

void TTableGrid::CellChanged(int aCol, int aRow)
{
  if (!Updating()) {
    // Qt's index takes the row first, the reverse of the order used by this class.
    const QModelIndex i = index(aRow, aCol);
    Q_EMIT dataChanged(i, i);
  }
}

void TTableGrid::Repaint()
{
  // An empty grid has no corner cells to build a range from.
  if (!Updating() && fRowCount > 0 && fColCount > 0)
    Q_EMIT dataChanged(index(0, 0), index(fRowCount - 1, fColCount - 1));
}

void TTableGrid::RepaintRow(int aRow)
{
  if (!Updating() && aRow >= 0 && aRow < fRowCount && fColCount > 0)
    Q_EMIT dataChanged(index(aRow, 0), index(aRow, fColCount - 1));
}

void TTableGrid::RepaintCell(int aCol, int aRow)
{
  if (Valid(aCol, aRow))
    CellChanged(aCol, aRow);
}

void TTableGrid::UserClickCell(int aCol, int aRow)
{
  if (fEvents && Valid(aCol, aRow))
    fEvents->ClickCell(aCol, aRow);
}

void TTableGrid::UserDblClickCell(int aCol, int aRow)
{
  if (fEvents && Valid(aCol, aRow))
    fEvents->DblClickCell(aCol, aRow);
}

void TTableGrid::UserRightClickCell(int aCol, int aRow)
{
  if (fEvents && Valid(aCol, aRow))
    fEvents->RightClickCell(aCol, aRow);
}

// The handler is asked before the focus moves and told afterwards, so SelectCell already finds the
// new focus. No FocusMoved is emitted, as the request came from the widget.
bool TTableGrid::UserSelectCell(int aCol, int aRow)
{
  if (!CanSelectCell(aCol, aRow))
    return false;
  fFocusCol = aCol;
  fFocusRow = aRow;
  if (fEvents)
    fEvents->SelectCell(aCol, aRow);
  return true;
}

bool TTableGrid::CanSelectCell(int aCol, int aRow) const
{
  // Without a handler any cell inside the grid can be selected.
  return Valid(aCol, aRow) && (!fEvents || fEvents->CanSelectCell(aCol, aRow));
}

void TTableGrid::CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) const
{
  if (fEvents && Valid(aCol, aRow))
    fEvents->CustomCellDraw(aCol, aRow, painter, rect);
}

void TTableGrid::UserScroll(int topRow, int leftCol)
{
  fTopRow = std::clamp(topRow, 0, std::max(0, fRowCount - 1));
  fLeftCol = std::clamp(leftCol, 0, std::max(0, fColCount - 1));
  if (fEvents)
    fEvents->TopLeftChanged();
}

bool TTableGrid::UserToggleCheck(int aCol, int aRow)
{
  // Also serves as the range check, since a position outside the grid reads as gcNone.
  const TGridCheck current = CheckState(aCol, aRow);
  if (current == TGridCheck::gcNone || !fEvents || !fEvents->CanEditCell(aCol, aRow))
    return false;
  // A grayed box becomes checked: just gcChecked leads to gcUnchecked.
  const TGridCheck state = current == TGridCheck::gcChecked ? TGridCheck::gcUnchecked : TGridCheck::gcChecked;
  SetCheckState(aCol, aRow, state);
  fEvents->CheckBoxChange(aCol, aRow, state);
  return true;
}

// Opens one edit at a time, and needs a handler that allows it. fEdit is filled in before
// EditCellStarted, so the handler finds the edit in progress.
bool TTableGrid::UserStartEdit(int aCol, int aRow)
{
  if (Editing() || !Valid(aCol, aRow) || !fEvents || !fEvents->CanEditCell(aCol, aRow))
    return false;
  const TGridEditor editor = fEvents->GetEditorType(aCol, aRow);
  if (editor != TGridEditor::geText && editor != TGridEditor::geList && editor != TGridEditor::geInteger &&
      editor != TGridEditor::geFloat) {
    // A check box opens no editor: it is toggled in place.
    return false;
  }
  fEdit = TGridEditState();
  fEdit.fEditor = editor;
  fEdit.fCol = aCol;
  fEdit.fRow = aRow;
  // Kept because typing writes straight into the cell; UserEndEdit puts this text back on cancel.
  fEdit.fOldText = Cell(aCol, aRow);
  if (editor == TGridEditor::geList)
    fEvents->GetEditorProp(aCol, aRow, fEdit.fItems, fEdit.fSelected);
  else
    fEdit.fEditText = fEvents->GetEditText(aCol, aRow, fEdit.fOldText);
  fEvents->EditCellStarted(aCol, aRow);
  return true;
}

// Writes the text through as it is typed, without parsing it for the number editors. List edits go
// through UserChooseItem instead.
void TTableGrid::UserEditText(const QString& text)
{
  if (fEdit.fEditor == TGridEditor::geText || fEdit.fEditor == TGridEditor::geInteger ||
      fEdit.fEditor == TGridEditor::geFloat)
    SetCell(fEdit.fCol, fEdit.fRow, text);
}

void TTableGrid::UserChooseItem(int itemIndex)
{
  if (fEdit.fEditor != TGridEditor::geList || itemIndex < 0 || itemIndex >= int(fEdit.fItems.size()))
    return;
  fEdit.fSelected = itemIndex;
  // The cell shows the item's text before the handler receives the item's object.
  SetCell(fEdit.fCol, fEdit.fRow, fEdit.fItems[std::size_t(itemIndex)].fText);
  if (fEvents)
    fEvents->ComboObjectChange(fEdit.fCol, fEdit.fRow, itemIndex, fEdit.fItems[std::size_t(itemIndex)].fObject);
}

void TTableGrid::UserEndEdit(bool cancelled)
{
  if (!Editing())
    return;
  // Moved out and reset before the handler is called, so EditCellDone finds no edit open and may
  // start another.
  const TGridEditState edit = std::move(fEdit);
  fEdit = TGridEditState();
  if (cancelled)
    SetCell(edit.fCol, edit.fRow, edit.fOldText);
  if (fEvents)
    fEvents->EditCellDone(edit.fCol, edit.fRow);
}

// The new width is stored without a signal, as it came from the widget; a refusal is what has to
// be signalled.
bool TTableGrid::UserSizeColumn(int aCol, int width)
{
  if (aCol < 0 || aCol >= fColCount)
    return false;
  if (fEvents && !fEvents->CanSizeColumn(aCol)) {
    Q_EMIT ColumnWidthChanged(aCol);  // the widget puts the old width back
    return false;
  }
  fWidths[std::size_t(aCol)] = std::max(0, width);
  if (fEvents)
    fEvents->ColumnSized(aCol, width);
  return true;
}

int TTableGrid::rowCount(const QModelIndex& parent) const
{
  // A cell has no children in a table, so a valid parent gets 0.
  return parent.isValid() ? 0 : fRowCount;
}

int TTableGrid::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : fColCount;
}

QVariant TTableGrid::data(const QModelIndex& index, int role) const
{
  const int c = index.column(), r = index.row();
  if (!index.isValid() || !Valid(c, r))
    return QVariant();
  // Stands in for the cells of sourced rows, so the roles below find no check box and no image
  // there.
  static const TGridCell kNoCell;
  const TGridCell* slot = Slot(c, r);
  const TGridCell& cell = slot ? *slot : kNoCell;
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return slot ? cell.fText : fCellSource(c, r);
  case Qt::CheckStateRole:
    switch (cell.fCheck) {
    // An invalid value means no box at all, which differs from an unchecked one.
    case TGridCheck::gcNone: return QVariant();
    case TGridCheck::gcUnchecked: return int(Qt::Unchecked);
    case TGridCheck::gcChecked: return int(Qt::Checked);
    case TGridCheck::gcGrayed: return int(Qt::PartiallyChecked);
    }
    return QVariant();
  case GridCheckRole:
    return int(cell.fCheck);
  case ImageRole:
    return cell.fImage >= 0 ? QVariant(int(cell.fImage)) : QVariant();
  case Qt::TextAlignmentRole:
    return fEvents ? QVariant(int(fEvents->GetAlignment(c, r))) : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
  case Qt::ForegroundRole:
  case Qt::BackgroundRole:
  case Qt::FontRole:
  case FixedLookRole: {
    // The look is asked for at each query and not cached, so a handler's changed answer shows at
    // the next repaint.
    TGridCellLook look;
    if (fEvents)
      fEvents->GetCellColor(c, r, look);
    if (role == Qt::ForegroundRole)
      return ToQColor(look.fFontColor);
    // Without a background of its own the cell returns an invalid value, which leaves the choice
    // to the widget.
    if (role == Qt::BackgroundRole)
      return look.fBackground ? QVariant(ToQColor(*look.fBackground)) : QVariant();
    if (role == FixedLookRole)
      return look.fFixedLook ? QVariant(true) : QVariant();
    QFont font = GridFont();
    font.setBold(look.fBold);
    return font;
  }
  case SwatchRole:
    if (fEvents)
      if (const auto swatch = fEvents->GetCellSwatch(c, r))
        return ToQColor(*swatch);
    return QVariant();
  // A border travels as a list of dotted, colour and width, and the reader must take them in that
  // order. The width is raised to at least 1.
  case BorderRole:
    if (fEvents)
      if (const auto border = fEvents->GetCellBorder(c, r))
        return QVariantList{border->fDotted, ToQColor(border->fColor), std::max(1, int(border->fWidth))};
    return QVariant();
  default:
    return QVariant();
  }
}

Qt::ItemFlags TTableGrid::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  // A cell that cannot be selected stays enabled, so it is not shown as disabled. Qt's editable
  // flag is not set, as editing runs through UserStartEdit.
  return CanSelectCell(index.column(), index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                        : Qt::ItemFlags(Qt::ItemIsEnabled);
}
