/*
 * Edits the label lines of a map layer in a table of colour, type, item and caption. An adapter
 * gives four layer classes one interface, ILabelLines, and the grid reads and writes the layer
 * through it; the cells hold text copies that are refreshed after a change. The delegate paints
 * cells, opens editors and returns their results to the grid, which stores them in the lines
 * before reporting the edit. Load has to come before any editing, as it supplies the lines, the
 * alignment and the wording. Grid methods count rows from 1, while Qt rows and label lines count
 * from 0.
 */
#include "app/layersdialog/LabelGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "widgets/ColorSelector.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "support/Prompts.h"

namespace {

constexpr TColor kBorderGrey = 0x808080;

// The filled text and the list entry of one line type.
struct TTypeTexts {
  // Written into the type column when FillRow fills a row.
  QString fFilled;
  // Offered in the drop-down list, and shown in the cell right after a choice.
  QString fEntry;
};

// The kind decides which enumeration the plain number belongs to, so the same number means
// different things in different grids. A number unknown to its kind falls through to two empty
// texts.
TTypeTexts TypeTexts(TLabelGridKind kind, int type, const TLabelWords& w)
{
  const auto same = [](const QString& text) { return TTypeTexts{text, text}; };
  switch (kind) {
  case lgTerritory:
    switch (type) {
    case etID: return same(w.fTerritory + " ID");
    case etName: return same(w.fTerritory + " Name");
    case etRepID: return same("Rep ID");
    case etRepName: return same("Rep Name");
    case etDistrict: return {w.fDistrict, w.fTerritory + " " + w.fDistrict};
    case etAccounts: return same(w.fTerritory + " " + w.fAccounts);
    case etData: return same(w.fTerritory + " Data");
    }
    break;
  case lgDistrict:
    switch (type) {
    case detID: return same(w.fDistrict + " ID");
    case detName: return same(w.fDistrict + " Name");
    case detManagerID: return {"Manager ID", "Manager's ID"};
    case detManagerName: return {"Manager Name", "Manager's Name"};
    case detTerritoryCount: return {"Number of " + w.fTerritories, w.fTerritory + " Count"};
    case detAccounts: return same(w.fDistrict + " " + w.fAccounts);
    case detData: return same(w.fDistrict + " Data");
    }
    break;
  case lgRegion:
    switch (type) {
    case retID: return same(w.fRegion + " ID");
    case retName: return same(w.fRegion + " Name");
    case retManagerID: return {"Manager ID", "Manager's ID"};
    case retManagerName: return {"Manager Name", "Manager's Name"};
    case retDistrictCount: return {"Number of " + w.fDistricts, w.fDistrict + " Count"};
    case retTerritoryCount: return {"Number of " + w.fTerritories, w.fTerritory + " Count"};
    case retArea: return {"Area of " + w.fRegion, "Area"};
    case retCompactness: return {"Compactness of " + w.fRegion, "Compactness"};
    case retAccounts: return same(w.fRegion + " " + w.fAccounts);
    case retData: return same(w.fRegion + " Data");
    }
    break;
  case lgAccount:
    switch (type) {
    case altID: return same(w.fAccount + " ID");
    case altName: return same(w.fAccount + " Name");
    case altNumericData: return same(w.fAccount + " Numeric Data");
    case altTextData: return same(w.fAccount + " Text Data");
    }
    break;
  }
  return {};
}

// Relies on each enumeration starting at zero without gaps and ending with the enumerator used
// here. A type added after that one would stay out of the lists until this is changed.
int TypeCount(TLabelGridKind kind)
{
  switch (kind) {
  case lgTerritory: return etData + 1;
  case lgDistrict: return detData + 1;
  case lgRegion: return retData + 1;
  case lgAccount: return altTextData + 1;
  }
  return 0;
}

// Account types are not covered, because their two data types depend on flags of their own in
// LabelTypeList.
bool IsDataType(TLabelGridKind kind, int type)
{
  return (kind == lgTerritory && type == etData) || (kind == lgDistrict && type == detData) ||
         (kind == lgRegion && type == retData);
}

// The type a new line gets.
int DefaultType(TLabelGridKind kind, bool isData)
{
  // Account lines start with the name whatever isData says.
  switch (kind) {
  case lgTerritory: return isData ? etData : etAccounts;
  case lgDistrict: return isData ? detData : detAccounts;
  case lgRegion: return isData ? retData : retAccounts;
  case lgAccount: return altName;
  }
  return 0;
}

// The positions of the numeric fields that apply to accounts, as data
// definition indices, in account column order.
std::vector<int> AccountNumericIndices(const TDataDefinition& definition)
{
  // If the account columns are fields 1 and 3 of the definition, the result is {1, 3}: list
  // position 1 stands for stored index 3. ItemIndexAt and EditorSelection translate between the
  // two.
  std::vector<int> indices;
  for (int p = 0; p < definition.AccountDataCount(false); ++p)
    indices.push_back(definition.IndexOf(definition.GetAccountData(p)));
  return indices;
}

// Pens of one pixel drawn on pixel centres.
void OutlineRect(QPainter& painter, const QRect& box, const QColor& color)
{
  painter.setPen(QPen(color, 1));
  painter.setBrush(Qt::NoBrush);
  // A one pixel pen covers one pixel more than the rectangle's width and height. A box 20 wide is
  // therefore drawn as 19, which keeps the outline inside it.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
}

// Draws the cells and links Qt's editors to the grid. It keeps no data of its own and adds 1 to
// Qt's row to get the grid row.
class TLabelGridDelegate : public QStyledItemDelegate {
public:
  explicit TLabelGridDelegate(TLabelGrid* grid) : QStyledItemDelegate(grid), fGrid(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const int r = index.row() + 1;
    const QRect cell = option.rect;
    painter->save();
    // The band goes down first, since the swatch, the highlight and the text are all painted over
    // it.
    painter->fillRect(cell, fGrid->BandColor(r));
    if (index.column() == 0) {
      fGrid->DrawSwatch(*painter, cell, r);
    } else {
      const bool selected = option.state & QStyle::State_Selected;
      // The highlight stops one pixel short of the bottom, so the dotted line between rows stays
      // on the band colour.
      if (selected)
        painter->fillRect(cell.adjusted(0, 0, 0, -1), option.palette.color(QPalette::Highlight));
      painter->setPen(option.palette.color(fGrid->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           selected ? QPalette::HighlightedText : QPalette::Text));
      painter->setFont(option.font);
      painter->drawText(cell, Qt::AlignCenter, index.data().toString());
    }
    const bool last = r == fGrid->GridRowCount() - 1;
    QPen pen(ColorToQColor(kBorderGrey), last ? 2 : 1, last ? Qt::SolidLine : Qt::DotLine);
    painter->setPen(pen);
    // The closing border is filled as a two pixel strip inside the cell. A line that thick drawn
    // along the bottom edge would reach past the cell.
    if (last)
      painter->fillRect(QRect(cell.left(), cell.bottom() - 1, cell.width(), 2), ColorToQColor(kBorderGrey));
    else
      painter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    painter->restore();
  }

  // Returning null makes the view open no editor, which is how the item cell of a type without
  // items stays closed.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
  {
    const int r = index.row() + 1, c = index.column();
    if (!fGrid->CanEditCell(r, c))
      return nullptr;
    QWidget* editor = nullptr;
    if (c == 3) {
      editor = new QLineEdit(parent);
    } else {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      combo->addItems(fGrid->EditorItems(r, c));
      editor = combo;
    }
    // Queued because the view has not yet taken over the editor while this function runs. The
    // commands are updated once control is back in the event loop, and the call is dropped if the
    // grid is gone by then.
    QMetaObject::invokeMethod(fGrid, [grid = fGrid] { grid->UpdateCommands(); }, Qt::QueuedConnection);
    return editor;
  }

  // The caption is taken from the label line itself, not from the text in the cell.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override
  {
    const int r = index.row() + 1, c = index.column();
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      combo->setCurrentIndex(fGrid->EditorSelection(r, c));
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
      line->setText(fGrid->Lines()->Caption(r - 1));
  }

  // Passes the result to the grid instead of the table model, so the label line changes together
  // with the cell. A combo box without a selection changes nothing.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
  {
    const int r = index.row() + 1, c = index.column();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      if (combo->currentIndex() >= 0)
        fGrid->ComboChange(r, c, combo->currentIndex());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      fGrid->CellValidate(r, c, line->text());
    }
  }

private:
  TLabelGrid* fGrid;
};

}  // namespace

// Load stores this result in the grid, so names changed in the alignment later show up after the
// next Load.
TLabelWords LabelWordsOf(const TSalesForceAlignment& alignment)
{
  TLabelWords w;
  w.fTerritory = alignment.Territory().TerritoryName();
  w.fTerritories = alignment.Territory().TerritoryNamePlural();
  w.fDistrict = alignment.District().DistrictName();
  w.fDistricts = alignment.District().DistrictNamePlural();
  w.fRegion = alignment.Region().RegionName();
  w.fAccount = alignment.Account().AccountName();
  w.fAccounts = alignment.Account().AccountPlural();
  return w;
}

QString LabelTypeText(TLabelGridKind kind, int type, const TLabelWords& words)
{
  return TypeTexts(kind, type, words).fFilled;
}

// Builds two lists that run in step: entry i describes type fTypes[i]. Once a type is left out,
// positions and type numbers no longer agree after it, so a chosen position has to be translated
// through fTypes.
TLabelTypeList LabelTypeList(TLabelGridKind kind, const TLabelWords& words, bool isData, bool accountNumeric,
                             bool accountText)
{
  TLabelTypeList list;
  for (int type = 0; type < TypeCount(kind); ++type) {
    if (IsDataType(kind, type) && !isData)
      continue;
    if (kind == lgAccount && ((type == altNumericData && !accountNumeric) || (type == altTextData && !accountText)))
      continue;
    list.fEntries << TypeTexts(kind, type, words).fEntry;
    list.fTypes.push_back(type);
  }
  return list;
}

// Decides what a line's index means: a segment, a numeric field, an account text field or nothing.
// The item lists, the item text, the editor and the reset after a type change all follow this
// answer.
TLabelItemKind LabelItemKind(TLabelGridKind kind, int type)
{
  switch (kind) {
  case lgTerritory: return type == etAccounts ? likAccounts : type == etData ? likData : likNone;
  case lgDistrict: return type == detAccounts ? likAccounts : type == detData ? likData : likNone;
  case lgRegion: return type == retAccounts ? likAccounts : type == retData ? likData : likNone;
  case lgAccount:
    return type == altNumericData ? likAccountNumeric : type == altTextData ? likAccountText : likNone;
  }
  return likNone;
}

// Adapts one layer class to ILabelLines. It holds a plain pointer and does not delete the layer,
// which must outlive it. Line numbers are passed on unchecked, so the range tests are left to the
// grid.
template <class TLayer> class TLabelLines : public ILabelLines {
public:
  explicit TLabelLines(TLayer* layer) : fLayer(layer) {}

  int Count() const override { return fLayer->Count(); }
  int Type(int line) const override { return int(Line(line)->LabelType()); }
  void SetType(int line, int type) override
  {
    // The cast goes to whichever enumeration the layer's own element returns, so one template
    // serves all the layers.
    Line(line)->SetLabelType(decltype(Line(line)->LabelType())(type));
  }
  int Index(int line) const override { return Line(line)->Index(); }
  void SetIndex(int line, int index) override { Line(line)->SetIndex(index); }
  QString Caption(int line) const override { return Line(line)->Caption(); }
  void SetCaption(int line, const QString& caption) override { Line(line)->SetCaption(caption); }
  TColor Color(int line) const override { return Line(line)->Color(); }
  void SetColor(int line, TColor color) override { Line(line)->SetColor(color); }
  void Add(int type) override
  {
    // The segment layer takes a finished element, which needs the data definition, while the
    // others build theirs from the type. Items(0) inside decltype is not evaluated, so adding to
    // an empty layer works.
    if constexpr (std::is_same_v<TLayer, TSegmentLabelLayer>)
      fLayer->Add(std::make_unique<TSegmentLabelElement>(TSegmentLabelElementType(type),
                                                         &fLayer->Alignment()->DataDefinition()));
    else
      fLayer->Add(decltype(fLayer->Items(0)->LabelType())(type));
  }
  void Delete(int line) override { fLayer->Delete(line); }
  void Exchange(int a, int b) override { fLayer->Exchange(a, b); }

private:
  // The element class differs by layer, hence the deduced return type. The segment layer names its
  // accessor differently from the others.
  auto* Line(int line) const
  {
    if constexpr (std::is_same_v<TLayer, TSegmentLabelLayer>)
      return fLayer->Element(line);
    else
      return fLayer->Items(line);
  }
  TLayer* fLayer;
};

template <class TLayer> std::unique_ptr<ILabelLines> LabelLinesOf(TLayer* layer)
{
  return std::make_unique<TLabelLines<TLayer>>(layer);
}
// The template body is visible in this source file alone, so other files can link to just the
// layers instantiated here. A further layer class needs its own line.
template std::unique_ptr<ILabelLines> LabelLinesOf(TTerritoryLabelLayer*);
template std::unique_ptr<ILabelLines> LabelLinesOf(TDistrictLabelLayer*);
template std::unique_ptr<ILabelLines> LabelLinesOf(TRegionLabelLayer*);
template std::unique_ptr<ILabelLines> LabelLinesOf(TSegmentLabelLayer*);

TLabelGrid::TLabelGrid(TLabelGridKind kind, QWidget* parent) : QTableWidget(parent), fKind(kind)
{
  // A view does not take ownership of its delegate; the grid deletes it as its parent.
  setItemDelegate(new TLabelGridDelegate(this));
  setColumnCount(4);
  setHorizontalHeaderLabels({"Color", "Label Type", "Label Item", "Caption"});
  verticalHeader()->hide();
  // The delegate draws the borders itself, dotted between rows and solid at the end.
  setShowGrid(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed);
  setFocusPolicy(Qt::StrongFocus);
  horizontalHeader()->setSectionsClickable(false);
  connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) { ClickCell(row + 1, column); });
  connect(this, &QTableWidget::currentCellChanged, this, [this] { UpdateCommands(); });
  // The signal arrives while the view is still closing the editor, so the update waits for the
  // event loop and then sees the finished state.
  connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this] { QMetaObject::invokeMethod(this, [this] { UpdateCommands(); }, Qt::QueuedConnection); });
}

TLabelGrid::~TLabelGrid() = default;

// Takes ownership of the lines but not of the alignment, which is dereferenced here and must stay
// alive while the grid uses it. Null lines are allowed and give an empty grid with its commands
// off.
void TLabelGrid::Load(std::unique_ptr<ILabelLines> lines, TSalesForceAlignment* alignment, bool isData, TColor pastel)
{
  fLines = std::move(lines);
  fAlignment = alignment;
  fWords = LabelWordsOf(*alignment);
  fIsData = isData;
  fPastel = pastel;
  Build();
}

void TLabelGrid::Build()
{
  setUpdatesEnabled(false);
  const int count = fLines ? fLines->Count() : 0;
  setRowCount(count);
  SetColumnWidths();
  // AddLine uses the same sum for a new row; the two must agree or added lines would differ in
  // height.
  const int height = fontMetrics().height() + 4 + 1;
  for (int r = 1; r <= count; ++r) {
    FillRow(r);
    setRowHeight(r - 1, height);
  }
  // Keeps the selected row where possible. No current row (-1) becomes the first, and row 5 of a
  // list cut to three becomes row 2, counted from 0. Column 1 is used because the swatch column
  // cannot be selected.
  if (count > 0)
    setCurrentCell(std::min(std::max(currentRow(), 0), count - 1), 1);
  setUpdatesEnabled(true);
  UpdateCommands();
}

void TLabelGrid::SetColumnWidths()
{
  // Column 3 stretches over what is left.
  const int w = viewport()->width();
  setColumnWidth(0, 40);
  for (int c = 1; c <= 3; ++c)
    setColumnWidth(c, std::max(0, (w - 40) / 3));
  horizontalHeader()->setStretchLastSection(true);
}

void TLabelGrid::resizeEvent(QResizeEvent* event)
{
  QTableWidget::resizeEvent(event);
  SetColumnWidths();
}

// A new row has no items, so the first write creates the item and sets its flags, and later writes
// change the text alone. The table owns the item after setItem.
void TLabelGrid::SetCell(int r, int c, const QString& text)
{
  QTableWidgetItem* cell = item(r - 1, c);
  if (!cell) {
    cell = new QTableWidgetItem;
    // The swatch column cannot be selected.
    cell->setFlags(c == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    setItem(r - 1, c, cell);
  }
  cell->setText(text);
}

// Rewrites the cells of one row from its label line. Rows outside the list are ignored.
void TLabelGrid::FillRow(int r)
{
  if (!fLines || r < 1 || r > fLines->Count())
    return;
  const int line = r - 1;
  const int type = fLines->Type(line);
  SetCell(r, 0, QString());
  SetCell(r, 1, LabelTypeText(fKind, type, fWords));
  SetCell(r, 2, ItemText(type, fLines->Index(line)));
  SetCell(r, 3, fLines->Caption(line));
  // The swatch is painted from the line's colour and its cell text stays empty, so exchanging two
  // lines changes no text there. The whole row is repainted explicitly to show the new colour.
  viewport()->update(visualRect(model()->index(line, 0)).united(visualRect(model()->index(line, 3))));
}

// Zero means that no row is current, which the command rules below rely on.
int TLabelGrid::CurrentGridRow() const { return currentRow() >= 0 ? currentRow() + 1 : 0; }

// Column 0 is avoided because it cannot be selected; a missing current column, -1, also becomes 1.
void TLabelGrid::SetCurrentGridRow(int r) { setCurrentCell(r - 1, std::max(1, currentColumn())); }

QString TLabelGrid::CellText(int r, int c) const
{
  const QTableWidgetItem* cell = item(r - 1, c);
  return cell ? cell->text() : QString();
}

TLabelTypeList TLabelGrid::TypeList() const
{
  const TDataDefinition& definition = fAlignment->DataDefinition();
  return LabelTypeList(fKind, fWords, fIsData, definition.AccountDataCount(false) > 0,
                       definition.AccountTextCount() > 0);
}

// The order of this list is what ItemIndexAt and EditorSelection translate, so all three must
// change together.
QStringList TLabelGrid::ItemList(int type) const
{
  QStringList list;
  const TDataDefinition& definition = fAlignment->DataDefinition();
  switch (LabelItemKind(fKind, type)) {
  case likAccounts: {
    list << "All " + fWords.fAccounts << "No Segment";
    const TSegmentList& segments = fAlignment->Account().Segment();
    // Starts at 1 because segment 0 is already listed as "No Segment". Segment k ends up at
    // position k + 1, after the two fixed entries.
    for (int k = 1; k < segments.Count(); ++k)
      list << segments[k]->Name();
    break;
  }
  case likData:
    for (int i = 0; i < definition.NumericCount(); ++i)
      list << definition.GetData(i)->Name();
    break;
  case likAccountNumeric:
    for (int index : AccountNumericIndices(definition))
      list << definition.GetData(index)->Name();
    break;
  case likAccountText:
    for (int i = 0; i < definition.AccountTextCount(); ++i)
      list << definition.AccountTextData(i)->Name();
    break;
  case likNone: break;
  }
  return list;
}

// Translates a list position into the index stored in the line, the reverse of EditorSelection.
// For accounts, position 0 gives -1 for all accounts, 1 gives 0 for no segment and 3 gives segment
// 2.
int TLabelGrid::ItemIndexAt(int type, int position) const
{
  switch (LabelItemKind(fKind, type)) {
  case likAccounts: return position - 1;
  case likAccountNumeric: {
    const std::vector<int> indices = AccountNumericIndices(fAlignment->DataDefinition());
    return position >= 0 && position < int(indices.size()) ? indices[std::size_t(position)] : -1;
  }
  default: return position;
  }
}

// Works from the stored index, not a list position. An index that no longer fits its list gives an
// empty text.
QString TLabelGrid::ItemText(int type, int index) const
{
  const TDataDefinition& definition = fAlignment->DataDefinition();
  switch (LabelItemKind(fKind, type)) {
  case likAccounts: {
    if (index < 0)
      return "All " + fWords.fAccounts;
    if (index == 0)
      return "No Segment";
    const TSegmentList& segments = fAlignment->Account().Segment();
    return index < segments.Count() ? segments[index]->Name() : QString();
  }
  case likData:
  // Both kinds store an index into the whole data definition, so they share one range test, even
  // though the account list shows a selection of the fields.
  case likAccountNumeric:
    return index >= 0 && index < definition.NumericCount() ? definition.GetData(index)->Name() : QString();
  case likAccountText:
    return index >= 0 && index < definition.AccountTextCount() ? definition.AccountTextData(index)->Name() : QString();
  case likNone: break;
  }
  return QString();
}

// The swatch column is refused here because its colour is chosen through ClickCell. Column 2 opens
// when the line's type has items to choose from. The editor functions and both store functions ask
// this first, so it also guards their row range.
bool TLabelGrid::CanEditCell(int r, int c) const
{
  if (!fLines || r < 1 || r > fLines->Count())
    return false;
  if (c == 1 || c == 3)
    return true;
  return c == 2 && LabelItemKind(fKind, fLines->Type(r - 1)) != likNone;
}

QStringList TLabelGrid::EditorItems(int r, int c) const
{
  if (!CanEditCell(r, c))
    return {};
  if (c == 1)
    return TypeList().fEntries;
  if (c == 2)
    return ItemList(fLines->Type(r - 1));
  return {};
}

// Finds the list position to preselect for the stored value; -1 leaves the editor without a
// selection, and setModelData then stores nothing.
int TLabelGrid::EditorSelection(int r, int c) const
{
  if (!CanEditCell(r, c))
    return -1;
  const int type = fLines->Type(r - 1);
  if (c == 1) {
    // The numeric type may be missing ahead of the text type, which makes the type number larger
    // than its position. Holding it to the last entry lands on the text entry.
    if (fKind == lgAccount)
      return std::min(type, int(TypeList().fEntries.size()) - 1);
    // In the other grids just the data type can be left out, and it is the last one, so the
    // remaining positions equal their type numbers.
    return type;
  }
  if (c != 2)
    return -1;
  const int index = fLines->Index(r - 1);
  switch (LabelItemKind(fKind, type)) {
  case likAccounts: return index + 1;
  case likAccountNumeric: {
    const std::vector<int> indices = AccountNumericIndices(fAlignment->DataDefinition());
    // A field that no longer applies to accounts is not found and shows as no selection.
    const auto at = std::find(indices.begin(), indices.end(), index);
    return at == indices.end() ? -1 : int(at - indices.begin());
  }
  case likAccountText: {
    const int count = fAlignment->DataDefinition().AccountTextCount();
    // With two text fields a stored index of 5 selects position 1. The empty list is answered
    // before std::clamp, which would get an upper bound below its lower one.
    return count == 0 ? -1 : std::clamp(index, 0, count - 1);
  }
  default: return index;
  }
}

// Stores a choice made in the type or item column. A new type also resets the item, because the
// old index counted in a different list.
void TLabelGrid::ComboChange(int r, int c, int position)
{
  if (!CanEditCell(r, c) || position < 0)
    return;
  const int line = r - 1;
  if (c == 1) {
    const TLabelTypeList list = TypeList();
    if (position >= int(list.fTypes.size()))
      return;
    // In the account grid the text entry stands at position 2 when no
    // numeric field applies to accounts.
    const int type = list.fTypes[std::size_t(position)];
    // Choosing the same type again leaves the item as it was and reports no edit.
    if (type == fLines->Type(line))
      return;
    fLines->SetType(line, type);
    Edited();
    SetCell(r, 1, list.fEntries[position]);
    const TDataDefinition& definition = fAlignment->DataDefinition();
    switch (LabelItemKind(fKind, type)) {
    // -1 stands for all accounts, the first entry of the item list.
    case likAccounts: fLines->SetIndex(line, -1); break;
    case likData:
    case likAccountText: fLines->SetIndex(line, 0); break;
    case likAccountNumeric: {
      // The first field that applies to accounts need not be field 0, so its index is looked up.
      // Without such a field the old index stays.
      const std::vector<int> indices = AccountNumericIndices(definition);
      if (!indices.empty())
        fLines->SetIndex(line, indices.front());
      break;
    }
    case likNone: break;
    }
    SetCell(r, 2, LabelItemKind(fKind, type) == likNone ? QString() : ItemText(type, fLines->Index(line)));
    return;
  }
  if (c == 2) {
    const int type = fLines->Type(line);
    const QStringList items = ItemList(type);
    if (position >= items.size())
      return;
    // The position has to be translated first: for accounts and account fields it differs from the
    // stored index.
    fLines->SetIndex(line, ItemIndexAt(type, position));
    Edited();
    SetCell(r, 2, items[position]);
  }
}

// Stores the caption as typed, an empty one included. Other columns are ignored.
void TLabelGrid::CellValidate(int r, int c, const QString& text)
{
  if (c != 3 || !CanEditCell(r, c))
    return;
  fLines->SetCaption(r - 1, text);
  Edited();
  SetCell(r, 3, text);
}

// Opens the colour prompt for a click on a swatch. Cancelling returns no colour, and then nothing
// is stored or reported.
void TLabelGrid::ClickCell(int r, int c)
{
  if (c != 0 || !fLines || r < 1 || r > fLines->Count())
    return;
  TColorRequest request;
  request.fColor = fLines->Color(r - 1);
  if (const std::optional<TColor> chosen = Prompts().ChooseColor(request)) {
    fLines->SetColor(r - 1, *chosen);
    Edited();
    viewport()->update(visualRect(model()->index(r - 1, 0)));
  }
}

// The editing methods call this after changing the line but before refreshing the cells, so a
// callback that reads cell text still sees the old one.
void TLabelGrid::Edited()
{
  if (fOnEdited)
    fOnEdited();
}

bool TLabelGrid::CanAdd() const { return fLines != nullptr; }
// The last remaining line cannot be deleted.
bool TLabelGrid::CanDelete() const { return fLines && CurrentGridRow() >= 1 && fLines->Count() >= 2; }
bool TLabelGrid::CanUp() const { return fLines && CurrentGridRow() >= 2; }
bool TLabelGrid::CanDown() const
{
  return fLines && CurrentGridRow() >= 1 && CurrentGridRow() < fLines->Count();
}

// Appends a line and its row, leaving the selection where it is. The row has to exist before
// FillRow writes into it, and fOnLineAdded runs once it is filled.
void TLabelGrid::AddLine()
{
  if (!CanAdd())
    return;
  fLines->Add(DefaultType(fKind, fIsData));
  Edited();
  setRowCount(fLines->Count());
  setRowHeight(fLines->Count() - 1, fontMetrics().height() + 4 + 1);
  FillRow(fLines->Count());
  // The row above loses its closing border.
  viewport()->update();
  if (fOnLineAdded)
    fOnLineAdded();
  UpdateCommands();
}

void TLabelGrid::DeleteLine()
{
  if (!CanDelete())
    return;
  // Read once before anything is removed, since removeRow can move the current cell.
  const int r = CurrentGridRow();
  fLines->Delete(r - 1);
  Edited();
  removeRow(r - 1);
  // The rows below move up by one and so swap their band colours, which depend on the row number.
  viewport()->update();
  UpdateCommands();
}

void TLabelGrid::UpLine()
{
  if (!CanUp())
    return;
  const int r = CurrentGridRow();
  fLines->Exchange(r - 1, r - 2);
  Edited();
  FillRow(r - 1);
  FillRow(r);
  SetCurrentGridRow(r - 1);
  UpdateCommands();
}

void TLabelGrid::DownLine()
{
  if (!CanDown())
    return;
  const int r = CurrentGridRow();
  fLines->Exchange(r - 1, r);
  Edited();
  FillRow(r);
  FillRow(r + 1);
  SetCurrentGridRow(r + 1);
  UpdateCommands();
}

// Connects the four actions to the grid, which keeps the pointers without owning them. Calling it
// again with the same actions would connect them twice and run each command twice per click.
void TLabelGrid::SetCommands(QAction* add, QAction* remove, QAction* up, QAction* down, QCheckBox* visible)
{
  fCommands[0] = add;
  fCommands[1] = remove;
  fCommands[2] = up;
  fCommands[3] = down;
  fVisible = visible;
  // Same order as fCommands and as the rules in UpdateCommands, since all three are matched by
  // position.
  void (TLabelGrid::*const execute[4])() = {&TLabelGrid::AddLine, &TLabelGrid::DeleteLine, &TLabelGrid::UpLine,
                                            &TLabelGrid::DownLine};
  for (int i = 0; i < 4; ++i)
    connect(fCommands[i], &QAction::triggered, this, [this, run = execute[i]] { (this->*run)(); });
  connect(visible, &QCheckBox::toggled, this, [this] { UpdateCommands(); });
  UpdateCommands();
}

void TLabelGrid::UpdateCommands()
{
  // Build and the selection signals can arrive before SetCommands has supplied the actions.
  if (!fCommands[0])
    return;
  // While a cell is being edited, or while the layer's Visible box is unchecked, all four commands
  // are off whatever their own rules say.
  const bool open = !Editing() && (!fVisible || fVisible->isChecked());
  const bool rules[4] = {CanAdd(), CanDelete(), CanUp(), CanDown()};
  for (int i = 0; i < 4; ++i)
    fCommands[i]->setEnabled(open && rules[i]);
}

// Row 1 gets the pastel and row 2 white, alternating from there.
QColor TLabelGrid::BandColor(int r) const { return ColorToQColor(r % 2 == 0 ? clWhite : fPastel); }

// Centres a near-square box with a margin of two pixels above and below. A cell of 40 by 20 gives
// an inset of 12 and a box of 16 by 16.
QRect TLabelGrid::SwatchRect(const QRect& cell)
{
  const int inset = (cell.width() - cell.height()) / 2 + 2;
  return QRect(cell.left() + inset, cell.top() + 2, cell.width() - 2 * inset, cell.height() - 4);
}

void TLabelGrid::DrawSwatch(QPainter& painter, const QRect& cell, int r) const
{
  if (!fLines || r < 1 || r > fLines->Count())
    return;
  const bool enabled = isEnabled();
  // A disabled grid shows its colours lightened, the black outline included; the stored colours do
  // not change.
  const auto shown = [enabled](TColor color) { return ColorToQColor(enabled ? color : LightenColor(color, 0.5)); };
  const QColor fill = shown(fLines->Color(r - 1));
  QRect box = SwatchRect(cell);
  if (fKind == lgAccount) {
    // From a box of 16 by 16 this leaves 14 by 14, whose outer pixel becomes the black outline
    // around the fill.
    box.adjust(1, 1, -1, -1);
    painter.fillRect(box, fill);
    OutlineRect(painter, box, shown(clBlack));
    return;
  }
  painter.fillRect(box, fill);
  OutlineRect(painter, box, fill);
  // A white ring one pixel inside the edge splits the swatch into a thin frame and a centre, both
  // in the line's colour.
  OutlineRect(painter, box.adjusted(1, 1, -1, -1), Qt::white);
}
