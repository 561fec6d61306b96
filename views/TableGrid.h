#pragma once
// The string grid the table views draw into: a table model of cell texts,
// check boxes, sort images, merged cells and column widths, with fixed header
// rows on top and a fixed last row, whose looks and user actions are answered
// by the view that fills it (ITableGridEvents). It owns no widget: the grid
// widget of the window presents it, and tests drive it headless through the
// same user actions the widget calls.

#include <QAbstractTableModel>
#include <QFont>
#include <QRect>
#include <QString>
#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/Colors.h"
#include "support/Links.h"

class QPainter;
class TTextWidths;

// The cell that carries a grid's sort image; (-1, -1) names no cell.
class TTableIcon {
public:
  std::int32_t IconCol = -1;
  std::int32_t IconRow = -1;
};

enum class TGridCheck : std::uint8_t { gcNone, gcUnchecked, gcChecked, gcGrayed };
// geInteger is a text editor that takes whole numbers only, geFloat one
// that takes decimal numbers.
enum class TGridEditor : std::uint8_t { geNone, geText, geList, geCheckBox, geInteger, geFloat };

// The looks of the grid a view chooses; only the behaviour is binding, the
// look values map to a few widget styles.
struct TGridLook {
  std::int32_t fGridStyle = 0;
  std::int32_t fFontSize = 10;
  TColor fSelectionColor = 0xC0C0C0;
  bool fFloatingFooter = true;  // the last row stays in view below the rows
  bool fWordWrap = false;       // texts wrap and the rows fit their height to them
  std::int32_t fStretchCol = -1;  // the column that takes the width the others leave
  std::int32_t fRowHeight = 0;  // pixels; 0 follows the font
  QString fFontName;            // empty: the application's font
};

// One entry of a drop-down list editor with the object it stands for.
struct TGridComboItem {
  QString fText;
  std::any fObject;
};

// What a cell looks like beyond its content (answered per cell).
struct TGridCellLook {
  TColor fFontColor = clBlack;
  bool fBold = false;
  std::optional<TColor> fBackground;  // the grid's own colour when empty
  bool fFixedLook = false;             // drawn on the fixed rows' shade
};

// A line at the bottom edge of a cell.
struct TGridBorder {
  bool fDotted = false;
  TColor fColor = 0xC0C0C0;
  std::int32_t fWidth = 1;  // in pixels
};

// The events of the grid, answered by the view that fills it. ACol and ARow
// are grid coordinates (rows from 0, the fixed rows included).
class ITableGridEvents {
public:
  virtual ~ITableGridEvents() = default;
  virtual bool CanEditCell(int aCol, int aRow) { (void)aCol; (void)aRow; return false; }
  // False keeps the cell from becoming the focused cell; a click on it still
  // reaches ClickCell and toggles its check box.
  virtual bool CanSelectCell(int aCol, int aRow) { (void)aCol; (void)aRow; return true; }
  virtual TGridEditor GetEditorType(int aCol, int aRow) { (void)aCol; (void)aRow; return TGridEditor::geNone; }
  // Fills the list of a drop-down editor and names the entry it opens on.
  virtual void GetEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected)
  {
    (void)aCol; (void)aRow; (void)items; (void)selected;
  }
  // The text a text editor opens with; the cell's text by default.
  virtual QString GetEditText(int aCol, int aRow, const QString& cellText)
  {
    (void)aCol; (void)aRow;
    return cellText;
  }
  virtual void ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object)
  {
    (void)aCol; (void)aRow; (void)itemIndex; (void)object;
  }
  // An in-place editor opened on the cell.
  virtual void EditCellStarted(int aCol, int aRow) { (void)aCol; (void)aRow; }
  // An in-place edit ended (committed or cancelled); the cell holds the
  // editor's text.
  virtual void EditCellDone(int aCol, int aRow) { (void)aCol; (void)aRow; }
  virtual void CheckBoxChange(int aCol, int aRow, TGridCheck state) { (void)aCol; (void)aRow; (void)state; }
  virtual void ClickCell(int aCol, int aRow) { (void)aCol; (void)aRow; }
  virtual void DblClickCell(int aCol, int aRow) { (void)aCol; (void)aRow; }
  virtual void RightClickCell(int aCol, int aRow) { (void)aCol; (void)aRow; }
  virtual void SelectCell(int aCol, int aRow) { (void)aCol; (void)aRow; }
  virtual void TopLeftChanged() {}
  // False refuses a user's resizing of the column.
  virtual bool CanSizeColumn(int aCol) { (void)aCol; return true; }
  virtual void ColumnSized(int aCol, int width) { (void)aCol; (void)width; }
  virtual Qt::Alignment GetAlignment(int aCol, int aRow)
  {
    (void)aCol; (void)aRow;
    return Qt::AlignLeft | Qt::AlignVCenter;
  }
  virtual void GetCellColor(int aCol, int aRow, TGridCellLook& look) { (void)aCol; (void)aRow; (void)look; }
  // A colour swatch drawn over the cell.
  virtual std::optional<TColor> GetCellSwatch(int aCol, int aRow) { (void)aCol; (void)aRow; return std::nullopt; }
  // The cell's bottom line; none for the grid's own lines.
  virtual std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) { (void)aCol; (void)aRow; return std::nullopt; }
  // Draws over the cell once its background, content and lines are painted.
  virtual void CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect)
  {
    (void)aCol; (void)aRow; (void)painter; (void)rect;
  }
};

// The open in-place editor of a grid.
struct TGridEditState {
  TGridEditor fEditor = TGridEditor::geNone;
  int fCol = -1, fRow = -1;
  std::vector<TGridComboItem> fItems;
  int fSelected = -1;
  QString fOldText;
  QString fEditText;  // what a text editor opens with
};

class TTableGrid : public QAbstractTableModel, public IAutoSizeGrid {
  Q_OBJECT

public:
  // Roles beyond Qt's own that the grid widget draws.
  enum TRole {
    SwatchRole = Qt::UserRole + 1,  // QColor of the colour swatch
    BorderRole,                     // QVariantList {dotted, QColor, width} of the bottom line
    ImageRole,                      // sort image: 0 ascending, 1 descending
    GridCheckRole,                  // TGridCheck as int
    FixedLookRole,                  // true: drawn on the fixed rows' shade
  };

  // Pixels a sort image takes at the right end of its cell.
  static constexpr int kImageWidth = 16;

  explicit TTableGrid(QObject* parent = nullptr);
  ~TTableGrid() override;

  // --- the view's side ---------------------------------------------------
  // Nested; the model resets once when the outermost update ends.
  void BeginUpdate() override;
  void EndUpdate() override;
  bool Updating() const { return fUpdateDepth > 0; }
  // nullptr detaches every event.
  void SetEvents(ITableGridEvents* events) { fEvents = events; }
  ITableGridEvents* Events() const { return fEvents; }

  int ColCount() const { return fColCount; }
  int RowCount() const { return fRowCount; }
  // Cells, widths and merges of the new size are cleared.
  void SetSize(int colCount, int rowCount);
  int FixedRows() const { return fFixedRows; }
  void SetFixedRows(int value);
  const TGridLook& Look() const { return fLook; }
  void SetLook(const TGridLook& look);
  QFont GridFont() const;

  // The texts of the rows between the fixed rows and the last row taken on
  // demand from the view's lists: while a source is set the grid stores no
  // cell of those rows (no text, check box or image), so a long list is
  // shown without being copied. Empty stores every cell again (cleared).
  using TCellSource = std::function<QString(int aCol, int aRow)>;
  void SetCellSource(TCellSource source);
  bool HasCellSource() const { return bool(fCellSource); }

  // Every cell's content, image and merge; the size stays.
  void ClearAll();
  QString Cell(int column, int row) const override;
  void SetCell(int column, int row, const QString& text) override;
  TGridCheck CheckState(int aCol, int aRow) const;
  // Adds or changes a check box (gcNone removes it).
  void SetCheckState(int aCol, int aRow, TGridCheck state);
  // -1 for none.
  int Image(int aCol, int aRow) const;
  void SetImage(int aCol, int aRow, int image);
  void RemoveImage(int aCol, int aRow) { SetImage(aCol, aRow, -1); }

  struct TSpan {
    int fCol, fRow, fColSpan, fRowSpan;
    bool operator==(const TSpan&) const = default;
  };
  // A merge over more than one cell; an overlapping earlier merge is split.
  void MergeCells(int aCol, int aRow, int colSpan, int rowSpan);
  void SplitAllCells();
  const std::vector<TSpan>& Spans() const { return fSpans; }
  // The merge that holds the cell, if any.
  std::optional<TSpan> SpanAt(int aCol, int aRow) const;

  double ColumnWidth(int column) const override;
  int ColWidth(int aCol) const;
  void SetColumnWidth(int column, int width) override;
  // The widest text of the column (merged cells across columns left out),
  // in the font each cell is drawn with, with the text margins, plus the
  // padding.
  void AutoSizeColumn(int column) override { AutoSizeColumn(column, 0); }
  void AutoSizeColumn(int aCol, int padding) { AutoSizeColumns({aCol}, padding); }
  // The same for each of the columns, read row by row.
  void AutoSizeColumns(const std::vector<int>& columns, int padding);
  // The pixels the widget that shows the grid draws beside a cell's text,
  // both sides together.
  int TextMargins() const { return fTextMargins; }
  void SetTextMargins(int pixels) { fTextMargins = std::max(0, pixels); }
  // Above 0, auto-sizing reads only the fixed rows, this many rows from the
  // top row and the last row, so that long lists size in constant time.
  int AutoSizeSample() const { return fAutoSizeSample; }
  void SetAutoSizeSample(int rows) { fAutoSizeSample = std::max(0, rows); }

  // Scroll position and focused cell, as the view sets them and the user
  // changes them.
  int TopRow() const { return fTopRow; }
  int LeftCol() const { return fLeftCol; }
  void SetTopLeft(int topRow, int leftCol);
  int FocusCol() const { return fFocusCol; }
  int FocusRow() const { return fFocusRow; }
  void SetFocusCell(int aCol, int aRow);

  // Repaints after looks changed that the cells do not hold.
  void Repaint();
  void RepaintRow(int aRow);
  void RepaintCell(int aCol, int aRow);

  // --- the user's side (the widget, or a test) ----------------------------
  void UserClickCell(int aCol, int aRow);
  void UserDblClickCell(int aCol, int aRow);
  void UserRightClickCell(int aCol, int aRow);
  // False when the cell refuses to be selected; the focus stays.
  bool UserSelectCell(int aCol, int aRow);
  bool CanSelectCell(int aCol, int aRow) const;
  // The view's drawing over a painted cell.
  void CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) const;
  void UserScroll(int topRow, int leftCol);
  // Toggles an editable check box: checked becomes unchecked, unchecked or
  // grayed becomes checked; false when the cell refuses.
  bool UserToggleCheck(int aCol, int aRow);
  // Opens the in-place editor the cell asks for; false when it refuses.
  bool UserStartEdit(int aCol, int aRow);
  bool Editing() const { return fEdit.fEditor != TGridEditor::geNone; }
  const TGridEditState& EditState() const { return fEdit; }
  // The text editor's text, or the drop-down entry chosen.
  void UserEditText(const QString& text);
  void UserChooseItem(int itemIndex);
  // Ends the edit: the cell keeps the edited text, or, when cancelled, gets
  // its old text back; the view hears of it in both cases.
  void UserEndEdit(bool cancelled = false);
  // A user's column resize; false when refused.
  bool UserSizeColumn(int aCol, int width);

  // --- the table model ----------------------------------------------------
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
  void SpansChanged();
  void ColumnWidthChanged(int aCol);
  void LookChanged();
  void TopLeftMoved();
  void FocusMoved();

private:
  struct TGridCell {
    QString fText;
    TGridCheck fCheck = TGridCheck::gcNone;
    std::int8_t fImage = -1;
  };
  bool Valid(int aCol, int aRow) const { return aCol >= 0 && aCol < fColCount && aRow >= 0 && aRow < fRowCount; }
  // The stored row of a grid row; -1 for a row taken from the cell source.
  int StoredRow(int aRow) const
  {
    if (!fCellSource || aRow < fFixedRows)
      return aRow;
    return aRow == fRowCount - 1 ? fFixedRows : -1;
  }
  // nullptr for a cell taken from the source.
  TGridCell* Slot(int aCol, int aRow)
  {
    const int s = StoredRow(aRow);
    return s < 0 ? nullptr : &fCells[std::size_t(s) * std::size_t(fColCount) + std::size_t(aCol)];
  }
  const TGridCell* Slot(int aCol, int aRow) const { return const_cast<TTableGrid*>(this)->Slot(aCol, aRow); }
  // The cells laid out again for a new size, fixed rows or source, the
  // stored cells of rows both layouts store kept.
  void Relayout(int colCount, int rowCount, int fixedRows, bool sourced);
  void CellChanged(int aCol, int aRow);

  ITableGridEvents* fEvents = nullptr;
  int fUpdateDepth = 0;
  int fColCount = 0, fRowCount = 0;
  int fFixedRows = 0;
  std::vector<TGridCell> fCells;
  std::vector<int> fWidths;
  std::vector<TSpan> fSpans;
  TGridLook fLook;
  int fTopRow = 0, fLeftCol = 0;
  int fFocusCol = 0, fFocusRow = 0;
  TGridEditState fEdit;
  int fAutoSizeSample = 0;
  int fTextMargins = 8;
  TCellSource fCellSource;
  // The widths of texts in the grid's font, plain and bold, kept while the
  // font stays.
  std::unique_ptr<TTextWidths> fTextWidths[2];
};
