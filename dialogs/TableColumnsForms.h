#pragma once
// "Column Visibility & Order": the choosers of the columns the territory,
// district and region tables show, in which order and under which titles.
// Every change reaches the view's column list at once; OK and the close box
// only close the window.

#include <QDialog>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableColumn.h"

class QAction;
class QPushButton;
class TSalesForceAlignment;

// The column tree: checkable rows reordered by dragging, titles edited in
// place.
class TColumnTree : public QTreeWidget {
  Q_OBJECT

public:
  explicit TColumnTree(QWidget* parent = nullptr);
  // True while a title is being edited.
  bool Editing() const { return state() == QAbstractItemView::EditingState; }
  // What a drop of the dragged (current) row at a viewport position does:
  // fOnReorder with the row's position and the one it takes; false when
  // there is nothing to move.
  bool DropAt(const QPoint& pos);
  // A dragged row dropped at a position: from and to are row positions.
  std::function<void(int from, int to)> fOnReorder;

Q_SIGNALS:
  void EditingChanged();

protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void dropEvent(QDropEvent* event) override;
};

// What a chooser needs of a view's column list.
class IColumnList {
public:
  virtual ~IColumnList() = default;
  virtual int Count() const = 0;
  virtual bool Visible(int index) const = 0;
  virtual void SetVisible(int index, bool value) = 0;
  virtual QString Title(int index) const = 0;
  virtual void SetTitle(int index, const QString& value) = 0;
  // The check-mark column, shown as "Check".
  virtual bool IsCheckColumn(int index) const = 0;
  virtual void Exchange(int a, int b) = 0;
  // Takes the column out of from and inserts it at to.
  virtual void Move(int from, int to) = 0;
};

// The list of one table's columns.
template <class TColumn> class TColumnListOf : public IColumnList {
public:
  TColumnListOf(std::vector<std::unique_ptr<TColumn>>& columns, std::uint8_t checkKind)
      : fColumns(columns), fCheckKind(checkKind)
  {
  }
  int Count() const override { return int(fColumns.size()); }
  bool Visible(int index) const override { return fColumns[std::size_t(index)]->Visible(); }
  void SetVisible(int index, bool value) override { fColumns[std::size_t(index)]->SetVisible(value); }
  QString Title(int index) const override { return fColumns[std::size_t(index)]->Title(); }
  void SetTitle(int index, const QString& value) override { fColumns[std::size_t(index)]->SetTitle(value); }
  bool IsCheckColumn(int index) const override { return fColumns[std::size_t(index)]->ColumnType() == fCheckKind; }
  void Exchange(int a, int b) override { std::swap(fColumns[std::size_t(a)], fColumns[std::size_t(b)]); }
  void Move(int from, int to) override
  {
    auto column = std::move(fColumns[std::size_t(from)]);
    fColumns.erase(fColumns.begin() + from);
    fColumns.insert(fColumns.begin() + to, std::move(column));
  }

private:
  std::vector<std::unique_ptr<TColumn>>& fColumns;
  std::uint8_t fCheckKind;
};

// The window the three choosers share.
class TTableColumnsForm : public QDialog {
  Q_OBJECT

public:
  TColumnTree* ctvColumns() const { return fctvColumns; }
  QAction* actUp() const { return factUp; }
  QAction* actDown() const { return factDown; }
  QAction* actEdit() const { return factEdit; }
  QPushButton* btnOK() const { return fbtnOK; }
  int ReorderIndex() const { return fReorderIndex; }

  // Enables the three actions for the focused row.
  void UpdateActions();
  // A dragged row: the row and its column move to the position.
  void ReorderNode(int from, int to);

protected:
  // trimTitles: a finished title edit is stored trimmed, else as typed.
  TTableColumnsForm(QWidget* parent, bool trimTitles);
  // Keeps both and fills the tree.
  template <class TColumn>
  void FillWith(TSalesForceAlignment& alignment, std::vector<std::unique_ptr<TColumn>>& columns,
                std::uint8_t checkKind)
  {
    fList = std::make_unique<TColumnListOf<TColumn>>(columns, checkKind);
    fAlignment = &alignment;
    fColumns = fList.get();
    FillColumnTree();
  }

private:
  void FillColumnTree();
  int FocusedRow() const;
  void MoveRow(int from, int to);
  void ItemChanged(QTreeWidgetItem* item);

  TColumnTree* fctvColumns = nullptr;
  QAction* factUp = nullptr;
  QAction* factDown = nullptr;
  QAction* factEdit = nullptr;
  QPushButton* fbtnOK = nullptr;
  std::unique_ptr<IColumnList> fList;
  IColumnList* fColumns = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  int fReorderIndex = -1;
  bool fTrimTitles;
  bool fFilling = false;
};

// The territory chooser: titles stored trimmed.
class TTerritoryTableColumnsForm : public TTableColumnsForm {
  Q_OBJECT

public:
  explicit TTerritoryTableColumnsForm(QWidget* parent = nullptr) : TTableColumnsForm(parent, true) {}
  void Prepare(TSalesForceAlignment& alignment, std::vector<std::unique_ptr<TTerritoryTableColumn>>& columns)
  {
    FillWith(alignment, columns, tsChecked);
  }
  void Execute(TSalesForceAlignment& alignment, std::vector<std::unique_ptr<TTerritoryTableColumn>>& columns)
  {
    Prepare(alignment, columns);
    exec();
  }
};

// The district chooser: titles stored as typed.
class TDistrictTableColumnsForm : public TTableColumnsForm {
  Q_OBJECT

public:
  explicit TDistrictTableColumnsForm(QWidget* parent = nullptr) : TTableColumnsForm(parent, false) {}
  void Prepare(TSalesForceAlignment& alignment, std::vector<std::unique_ptr<TDistrictTableColumn>>& columns)
  {
    FillWith(alignment, columns, dsChecked);
  }
  void Execute(TSalesForceAlignment& alignment, std::vector<std::unique_ptr<TDistrictTableColumn>>& columns)
  {
    Prepare(alignment, columns);
    exec();
  }
};

// The region chooser: titles stored trimmed.
class TRegionTableColumnsForm : public TTableColumnsForm {
  Q_OBJECT

public:
  explicit TRegionTableColumnsForm(QWidget* parent = nullptr) : TTableColumnsForm(parent, true) {}
  void Prepare(TSalesForceAlignment& alignment, std::vector<std::unique_ptr<TRegionTableColumn>>& columns)
  {
    FillWith(alignment, columns, rsChecked);
  }
  void Execute(TSalesForceAlignment& alignment, std::vector<std::unique_ptr<TRegionTableColumn>>& columns)
  {
    Prepare(alignment, columns);
    exec();
  }
};
