#pragma once
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <vector>

#include "support/Colors.h"

class QAction;
class QCheckBox;
class TSalesForceAlignment;

// The four label stacks the layers dialog edits.
enum TLabelGridKind { lgTerritory, lgDistrict, lgRegion, lgAccount };

// The alignment's words the type and item texts are made of.
struct TLabelWords {
  QString fTerritory, fTerritories, fDistrict, fDistricts, fRegion, fAccount, fAccounts;
};
TLabelWords LabelWordsOf(const TSalesForceAlignment& alignment);

// The text a Label Type cell is filled with for a line type.
QString LabelTypeText(TLabelGridKind kind, int type, const TLabelWords& words);

// The drop-down list of line types: the entries by position and the type
// each position stands for. The data entry is listed only with isData; in
// the account grid the numeric entry only with numeric fields that apply to
// accounts and the text entry only with account text fields.
struct TLabelTypeList {
  QStringList fEntries;
  std::vector<int> fTypes;
};
TLabelTypeList LabelTypeList(TLabelGridKind kind, const TLabelWords& words, bool isData, bool accountNumeric,
                             bool accountText);

// What the Label Item cell of a line type offers.
enum TLabelItemKind { likNone, likAccounts, likData, likAccountNumeric, likAccountText };
TLabelItemKind LabelItemKind(TLabelGridKind kind, int type);

// The lines of one label layer as the grid reads and writes them, in label
// order. Writes go straight into the lines and mark nothing.
class ILabelLines {
public:
  virtual ~ILabelLines() = default;
  virtual int Count() const = 0;
  virtual int Type(int line) const = 0;
  virtual void SetType(int line, int type) = 0;
  virtual int Index(int line) const = 0;
  virtual void SetIndex(int line, int index) = 0;
  virtual QString Caption(int line) const = 0;
  virtual void SetCaption(int line, const QString& caption) = 0;
  virtual TColor Color(int line) const = 0;
  virtual void SetColor(int line, TColor color) = 0;
  // Appends a new line of the type; it takes the layer's font colour.
  virtual void Add(int type) = 0;
  virtual void Delete(int line) = 0;
  virtual void Exchange(int a, int b) = 0;
};

// The grid of one label layer: four columns (colour swatch, "Label Type",
// "Label Item", "Caption"), a header row, and grid row r (from 1) for line
// r - 1. Rows are numbered as the grid shows them, the header being row 0.
class TLabelGrid : public QTableWidget {
  Q_OBJECT
public:
  TLabelGrid(TLabelGridKind kind, QWidget* parent = nullptr);
  ~TLabelGrid() override;

  TLabelGridKind Kind() const { return fKind; }
  // Binds the grid to a layer's lines and builds it.
  void Load(std::unique_ptr<ILabelLines> lines, TSalesForceAlignment* alignment, bool isData, TColor pastel);
  // Rebuilds every row from the lines.
  void Build();
  // Writes row r from line r - 1.
  void FillRow(int r);
  ILabelLines* Lines() const { return fLines.get(); }

  // Lines + 1.
  int GridRowCount() const { return rowCount() + 1; }
  // The current row (0 when none).
  int CurrentGridRow() const;
  void SetCurrentGridRow(int r);
  QString CellText(int r, int c) const;

  // Editing rules.
  bool CanEditCell(int r, int c) const;
  // The list of a drop-down cell (columns 1 and 2) and its pre-selected
  // position (-1 for none).
  QStringList EditorItems(int r, int c) const;
  int EditorSelection(int r, int c) const;
  // A position picked in column 1 or 2.
  void ComboChange(int r, int c, int position);
  // An edit of column 3 finished.
  void CellValidate(int r, int c, const QString& text);
  // A click: on column 0 of a line's row asks for the line's colour.
  void ClickCell(int r, int c);
  bool Editing() const { return state() == QAbstractItemView::EditingState; }

  // Line commands and whether they are enabled.
  bool CanAdd() const;
  bool CanDelete() const;
  bool CanUp() const;
  bool CanDown() const;
  void AddLine();
  void DeleteLine();
  void UpLine();
  void DownLine();
  // The four actions (add, delete, up, down), bound here; their enabled
  // state follows the rules and the page's Visible box.
  void SetCommands(QAction* add, QAction* remove, QAction* up, QAction* down, QCheckBox* visible);
  void UpdateCommands();

  // Drawing: the band colour of row r and the swatch square of a cell.
  QColor BandColor(int r) const;
  static QRect SwatchRect(const QRect& cell);
  // Draws the swatch of line r - 1 into the cell rectangle.
  void DrawSwatch(QPainter& painter, const QRect& cell, int r) const;

  // After any change of the lines.
  std::function<void()> fOnEdited;
  // After a line was added (the account grid turns the account labels on).
  std::function<void()> fOnLineAdded;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void SetColumnWidths();
  QStringList ItemList(int type) const;
  int ItemIndexAt(int type, int position) const;
  QString ItemText(int type, int index) const;
  TLabelTypeList TypeList() const;
  void SetCell(int r, int c, const QString& text);
  void Edited();

  TLabelGridKind fKind;
  std::unique_ptr<ILabelLines> fLines;
  TSalesForceAlignment* fAlignment = nullptr;
  TLabelWords fWords;
  bool fIsData = false;
  TColor fPastel = clWhite;
  QAction* fCommands[4] = {};
  QCheckBox* fVisible = nullptr;
};

// The lines of a label layer of any kind.
template <class TLayer> std::unique_ptr<ILabelLines> LabelLinesOf(TLayer* layer);
