#pragma once
// The grid widget of the table views: a table grid shown on three table
// views that scroll sideways together, the fixed header rows on top (where
// column borders are dragged), the rows between and the last row fixed
// below, with delegates for the in-place editors, the colour swatch, the
// sort image and the dotted row lines.

#include <QFont>
#include <QHash>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <memory>

#include "views/CustomTableView.h"
#include "views/TableGrid.h"

class QScrollBar;
class QStyle;
class TGridRowWindow;

// One of the three table views of the widget.
class TGridTableView : public QTableView {
  Q_OBJECT

public:
  TGridTableView(TTableGrid& grid, TGridRowWindow& rows, QWidget* parent);

  // Pixels beside a column border of the header rows that grip it, and the
  // narrowest a column is dragged.
  static constexpr int kBorderGrip = 3;
  static constexpr int kMinimumWidth = 8;

  // The grid row of a row of this view.
  int GridRow(int viewRow) const;
  // The column whose right border lies at x in the header rows; -1 when none
  // (always in the other views).
  int BorderAt(int x) const;
  // Ends an open in-place edit, keeping the text; false when none was open.
  bool EndEdit();

protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
  TTableGrid& fGrid;
  TGridRowWindow& fRows;
  bool fCommitted = false;
  int fResizeCol = -1;  // the column being dragged wider or narrower
  friend class TGridDelegate;
};

// Draws swatches, sort images, centred check boxes, row lines and the view's
// own drawing, and makes the text and list editors the grid asks for.
class TGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  TGridDelegate(TTableGrid& grid, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The style's size of the cell as laid out, kept by what decides it: rows
  // fitted to wrapped texts lay out each text once.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  // The shade of cells drawn with the fixed rows' look.
  void SetFixedColor(const QColor& color) { fFixedColor = color; }

  // What the style's size of a cell depends on.
  struct THintKey {
    const QStyle* fStyle = nullptr;
    QString fText;
    QFont fFont;
    int fFeatures = 0;
    int fWidth = 0;
    bool fValidRect = false;
    QSize fDecorationSize;
    int fDecorationPosition = 0;
    int fDirection = 0;
    bool operator==(const THintKey&) const = default;
  };

private:
  TTableGrid& fGrid;
  QColor fFixedColor;
  mutable QHash<THintKey, QSize> fHints;
};

size_t qHash(const TGridDelegate::THintKey& key, size_t seed = 0) noexcept;

class TTableGridWidget : public QWidget {
  Q_OBJECT

public:
  explicit TTableGridWidget(QWidget* parent = nullptr);
  ~TTableGridWidget() override;

  TTableGrid* Model() const { return fGrid; }
  bool IsEditing() const { return fGrid->Editing(); }
  TGridTableView* HeaderView() const { return fHeader; }
  TGridTableView* BodyView() const { return fBody; }
  TGridTableView* FooterView() const { return fFooter; }
  // Ends an open in-place edit, keeping the text.
  void EndEdit();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Rebuild();
  void ApplySpans();
  void ApplyWidths();
  // refit: rows of wrapped texts fitted again when the default height changed.
  void ApplyLook(bool refit = true);
  void ApplyTopLeft();
  void ApplyFocus();
  // The stretching column's width, and the row heights of wrapped texts.
  void ApplyStretch();
  void FitRows(int firstRow, int lastRow);
  void Scrolled();

  TTableGrid* fGrid;
  std::unique_ptr<TGridRowWindow> fHeaderRows, fBodyRows, fFooterRows;
  TGridTableView* fHeader;
  TGridTableView* fBody;
  TGridTableView* fFooter;
  bool fApplying = false;
};

// The popup menu of the table grid.
class TTablePopupMenu : public ITablePopup {
public:
  explicit TTablePopupMenu(QWidget* parent);
  ~TTablePopupMenu() override;

  void Clear() override;
  void AddItem(const QString& caption, int tag, std::function<void(int tag)> onClick) override;
  void PopupAtCursor() override;
  QMenu* Menu() const { return fMenu; }

private:
  QMenu* fMenu;
};
