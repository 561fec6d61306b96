/*
 * Edits a private list of colour palettes, with the palettes on the left, the colours of the
 * selected one in the middle, and a picker and a standard colour combo on the right. The list
 * holds the data: tree nodes carry raw pointers into it, and colour rows are painted from the
 * current palette. Selecting a palette runs FillColors and selecting a colour runs ShowColor,
 * while the user's picks come back through PickColor or ChooseStandardColor. fFilling keeps
 * rebuilds from triggering refills, and fShowing keeps colours set by code from being taken for
 * picks. Prepare must run before any editing, and TakeList gives the list away only after Confirm.
 */
#include "dialogs/ColorPaletteForm.h"

#include <QAction>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "widgets/ColorSelector.h"
#include "widgets/DialogWidgets.h"
#include "widgets/WaitCursor.h"
#include "model/ColorPalette.h"
#include "support/Colors.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/System.h"

namespace {

// Column 0 of a tree node keeps its TColorPalette pointer under this role, stored as void*.
constexpr int kPaletteRole = Qt::UserRole;
const QString kCaption = QStringLiteral("Terivane");
// Below these a palette or the list could no longer be coloured from.
constexpr int kMinimumColors = 4;
constexpr int kMinimumPalettes = 2;

// Shared by import and export, so both dialogs offer the same file type.
TFileType PaletteFileType()
{
  return {QStringLiteral("Terivane Color Palette"), QStringLiteral("*.tcp")};
}

// Holding Control answers yes without showing the question.
bool ConfirmDeletion()
{
  return IsControlKeyDown() ||
         Prompts().YesNo(TPromptKind::pkConfirmation, QStringLiteral("Confirm Deletion"),
                         QStringLiteral("Are you sure you want to delete this item?"));
}

}  // namespace

// Hands a finished caption to the window, which decides whether the palette
// takes it.
class TPaletteNameDelegate : public TEditorCountDelegate {
public:
  // The form is also the QObject parent, so it outlives the delegate and the raw pointer stays
  // valid.
  explicit TPaletteNameDelegate(TColorPaletteForm* form) : TEditorCountDelegate(form), fForm(form) {}

  // The model is not written here. RenamePalette sets the node's text itself, either to the
  // accepted name or back to the old one. The model row can serve as the top-level index because
  // the tree is flat.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
  {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* node = fForm->ftvPalettes->topLevelItem(index.row());
    if (edit && node)
      fForm->RenamePalette(node, edit->text());
  }

private:
  TColorPaletteForm* fForm;
};

// A colour row: the colour in a frame of its darkened self, the selected row
// between two grey triangles.
class TColorRowDelegate : public QStyledItemDelegate {
public:
  explicit TColorRowDelegate(TColorPaletteForm* form) : QStyledItemDelegate(form), fForm(form) {}

  // Paints the row into an image of its own and copies that over, without calling the base class.
  // The item's text, which is just a number, therefore does not appear, and neither does the usual
  // selection highlight.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QImage row(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::white);
    QPainter p(&row);
    QRect r = row.rect().adjusted(2, 2, -2, -2);
    const int h = r.height();
    if (option.state.testFlag(QStyle::State_Selected)) {
      // The height of an equilateral triangle with side h. A row 20 pixels high leaves h = 16
      // after the margins, so w = sqrt(256 - 64) = 13.9, rounded to 14.
      const int w = int(std::nearbyint(std::sqrt(double(h) * h - double(h) * h / 4)));
      p.setPen(Qt::black);
      p.setBrush(QColor(128, 128, 128));
      const QPoint left[] = {{r.left(), r.top()}, {r.left() + w, r.top() + h / 2}, {r.left(), r.top() + h}};
      const QPoint right[] = {{r.right(), r.top()}, {r.right() - w, r.top() + h / 2}, {r.right(), r.top() + h}};
      p.drawPolygon(left, 3);
      p.drawPolygon(right, 3);
      // Narrows the colour frame by the triangle plus a gap of 2 pixels on both sides, 16 pixels
      // each in a 20 pixel row.
      r.adjust(w + 2, 0, -(w + 2), 0);
    }
    const TColorPalette* palette = fForm->CurrentPalette();
    // The list and the palette can differ in length for a moment while one is being changed. A row
    // beyond the palette's end is painted white instead of being read out of range.
    const TColor color = palette && index.row() < palette->Count() ? palette->Color(index.row()) : clWhite;
    p.setPen(ColorToQColor(DarkenColor(color, 0.5)));
    p.setBrush(ColorToQColor(color));
    p.drawRect(r);
    // Painting on the image has to be finished before the image is drawn with the other painter.
    p.end();
    painter->drawImage(option.rect.topLeft(), row);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The fixed height also sets the size of the selection triangles, which paint derives from it.
    size.setHeight(20);
    return size;
  }

private:
  TColorPaletteForm* fForm;
};

TColorPaletteForm::TColorPaletteForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Color Palettes"));
  // Makes an action that calls the given member function. The lambda in between drops the checked
  // flag that triggered passes along.
  const auto action = [this](const QString& caption, const QString& hint, void (TColorPaletteForm::*execute)()) {
    auto* a = new QAction(caption, this);
    if (!hint.isEmpty())
      a->setToolTip(hint);
    connect(a, &QAction::triggered, this, [this, execute] { (this->*execute)(); });
    return a;
  };
  factAdd = action(QStringLiteral("Add"), {}, &TColorPaletteForm::actAddExecute);
  factDuplicate = action(QStringLiteral("Duplicate"), {}, &TColorPaletteForm::actDuplicateExecute);
  factDelete = action(QStringLiteral("Delete"), {}, &TColorPaletteForm::actDeleteExecute);
  factRename = action(QStringLiteral("Rename"), {}, &TColorPaletteForm::actRenameExecute);
  factUp = action(QStringLiteral("Up"), {}, &TColorPaletteForm::actUpExecute);
  factDown = action(QStringLiteral("Down"), {}, &TColorPaletteForm::actDownExecute);
  factReset = action(QStringLiteral("Reset"), QStringLiteral("Reset Current or All Palettes"),
                     &TColorPaletteForm::actResetExecute);
  factImport = action(QStringLiteral("Import"), QStringLiteral("Import from File"), &TColorPaletteForm::actImportExecute);
  factExport = action(QStringLiteral("Export"), QStringLiteral("Export to File"), &TColorPaletteForm::actExportExecute);
  factAddColor = action(QStringLiteral("Add Color"), {}, &TColorPaletteForm::actAddColorExecute);
  factDeleteColor = action(QStringLiteral("Delete Color"), {}, &TColorPaletteForm::actDeleteColorExecute);
  factUpColor = action(QStringLiteral("Move Color Up"), {}, &TColorPaletteForm::actUpColorExecute);
  factDownColor = action(QStringLiteral("Move Color Down"), {}, &TColorPaletteForm::actDownColorExecute);

  // A button takes its caption, hint and enabled state from its default action, so UpdateActions
  // has to deal with the actions alone.
  const auto bar = [this](std::initializer_list<QAction*> actions) {
    auto* row = new QHBoxLayout;
    for (QAction* a : actions) {
      auto* button = new QToolButton(this);
      button->setDefaultAction(a);
      row->addWidget(button);
    }
    row->addStretch();
    return row;
  };

  ftvPalettes = new QTreeWidget(this);
  ftvPalettes->setColumnCount(1);
  ftvPalettes->setHeaderHidden(true);
  ftvPalettes->setRootIsDecorated(false);
  ftvPalettes->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A name is edited with the platform's edit key or by clicking the row already selected. A
  // double click is not among the triggers.
  ftvPalettes->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  fNameDelegate = new TPaletteNameDelegate(this);
  // Opening or closing a name editor changes Editing, which UpdateActions uses to switch the
  // actions off and on again.
  fNameDelegate->fOnEditorsChanged = [this] { UpdateActions(); };
  ftvPalettes->setItemDelegate(fNameDelegate);
  // During a rebuild the current node can change several times. The code that does the rebuild
  // calls FillColors itself once the tree and the list agree again.
  connect(ftvPalettes, &QTreeWidget::currentItemChanged, this, [this] {
    if (!fFilling)
      FillColors();
  });

  fColorListBox = new QListWidget(this);
  fColorListBox->setItemDelegate(new TColorRowDelegate(this));
  // UpdateActions runs even while filling. It only reads the current state, and SelectedColor
  // copes with a row that does not match the palette.
  connect(fColorListBox, &QListWidget::currentRowChanged, this, [this] {
    if (!fFilling)
      ShowColor();
    UpdateActions();
  });

  // The colour dialog is embedded as an ordinary child widget. That takes the widget window flag
  // and Qt's own dialog, since a native one cannot sit in a layout, and without buttons its colour
  // changes apply at once.
  fColorPicker = new QColorDialog(this);
  fColorPicker->setWindowFlags(Qt::Widget);
  fColorPicker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  connect(fColorPicker, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
    if (!fShowing)
      PickColor(color);
  });

  fcbStandardColors = new TColorComboBox(this);
  connect(fcbStandardColors, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!fShowing)
      ChooseStandardColor(index);
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Confirm has to run as part of OK, because TakeList goes by fConfirmed and not by the dialog's
  // result.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Confirm();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(ftvPalettes, 1);
  left->addLayout(bar({factAdd, factDuplicate, factDelete, factRename, factUp, factDown}));
  left->addLayout(bar({factReset, factImport, factExport}));
  auto* middle = new QVBoxLayout;
  middle->addWidget(fColorListBox, 1);
  middle->addLayout(bar({factAddColor, factDeleteColor, factUpColor, factDownColor}));
  auto* right = new QVBoxLayout;
  right->addWidget(fColorPicker);
  auto* standard = new QHBoxLayout;
  standard->addWidget(new QLabel(QStringLiteral("Color:"), this));
  standard->addWidget(fcbStandardColors, 1);
  right->addLayout(standard);
  right->addStretch();
  grid->addLayout(left, 0, 0);
  grid->addLayout(middle, 0, 1);
  grid->addLayout(right, 0, 2);
  grid->addWidget(buttons, 1, 0, 1, 3);
}

TColorPaletteForm::~TColorPaletteForm() = default;

// True while a palette name is being typed. The null test covers a call made before the
// constructor has created the delegate.
bool TColorPaletteForm::Editing() const
{
  return fNameDelegate && fNameDelegate->OpenEditors() > 0;
}

// Starts over with a fresh list, dropping edits that were not taken. On a second call the old
// nodes still point into the discarded list until FillTree clears them, so the combo has to stay
// muted here: its handler would look up the current palette through such a node.
void TColorPaletteForm::Prepare()
{
  fConfirmed = false;
  fColorPaletteList = std::make_unique<TColorPaletteList>(QString());
  fShowing = true;
  fcbStandardColors->clear();
  // Row 0 stands for a colour outside the standard list, so standard colour i sits in row i + 1.
  // ShowColor and ChooseStandardColor rely on this offset.
  fcbStandardColors->AddColorItem(QStringLiteral("Custom Color"), fColorPicker->currentColor(), -1);
  const TStandardColorList& colors = StandardColors();
  for (int i = 0; i < colors.Count(); ++i)
    fcbStandardColors->AddColorItem(colors[i].Name(), ColorToQColor(colors[i].Color()), i);
  fShowing = false;
  FillTree();
}

std::unique_ptr<TColorPaletteList> TColorPaletteForm::Execute()
{
  Prepare();
  exec();
  return TakeList();
}

// Clean comes before the save, so the file and the list handed out hold the same palettes. A
// failed save is reported but still counts as confirmed, so the caller gets the edited list for
// this session.
void TColorPaletteForm::Confirm()
{
  fColorPaletteList->Clean();
  const QString fileName = TColorPaletteList::UserFileName();
  if (!fColorPaletteList->SaveToJSON(fileName))
    Prompts().MessageDetail(TPromptKind::pkError, kCaption, QStringLiteral("The color palettes could not be saved."),
                            fileName);
  fConfirmed = true;
}

// Passes ownership to the caller and leaves the form without a list, so Prepare must run again
// before further use. Without a Confirm the edits are destroyed and the result is null; a second
// call gives null as well.
std::unique_ptr<TColorPaletteList> TColorPaletteForm::TakeList()
{
  if (!fConfirmed)
    fColorPaletteList.reset();
  fConfirmed = false;
  return std::move(fColorPaletteList);
}

// The cast must match the void* that AddNode stored. A null node gives nullptr.
TColorPalette* TColorPaletteForm::PaletteOf(QTreeWidgetItem* node) const
{
  return node ? static_cast<TColorPalette*>(node->data(0, kPaletteRole).value<void*>()) : nullptr;
}

TColorPalette* TColorPaletteForm::CurrentPalette() const
{
  return PaletteOf(ftvPalettes->currentItem());
}

// Returns -1 without a palette or when the row lies outside it. A result of 0 or more therefore
// also proves that CurrentPalette is not null, and the callers depend on that.
int TColorPaletteForm::SelectedColor() const
{
  const TColorPalette* palette = CurrentPalette();
  const int row = fColorListBox->currentRow();
  return palette && row >= 0 && row < palette->Count() ? row : -1;
}

void TColorPaletteForm::SelectColor(int row)
{
  fColorListBox->setCurrentRow(row);
  if (QListWidgetItem* item = fColorListBox->item(row))
    fColorListBox->scrollToItem(item);
}

// An index outside the tree finds no node, which clears the selection.
void TColorPaletteForm::SelectPalette(int index)
{
  ftvPalettes->setCurrentItem(ftvPalettes->topLevelItem(index));
}

// Appends a node for a palette that the list keeps owning. Node order must match list order,
// because deleting and moving use a node's row as the index into the list. Items are not editable
// by default, so the flag is needed for renaming.
QTreeWidgetItem* TColorPaletteForm::AddNode(TColorPalette* palette)
{
  auto* node = new QTreeWidgetItem(ftvPalettes, QStringList{palette->Name()});
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  node->setData(0, kPaletteRole, QVariant::fromValue<void*>(palette));
  return node;
}

// Rebuilds the tree from the list and selects the first palette. The closing FillColors covers the
// case where that selection changes nothing, such as an empty list, and so sends no signal.
void TColorPaletteForm::FillTree()
{
  fFilling = true;
  ftvPalettes->clear();
  for (int i = 0; i < fColorPaletteList->Count(); ++i)
    AddNode(fColorPaletteList->Palette(i));
  fFilling = false;
  SelectPalette(0);
  FillColors();
}

// Rebuilds the colour rows of the current palette and goes to the first one. ShowColor is called
// directly because the row signal comes only when the current row really changes.
void TColorPaletteForm::FillColors()
{
  fFilling = true;
  fColorListBox->clear();
  if (const TColorPalette* palette = CurrentPalette())
    for (int i = 0; i < palette->Count(); ++i)
      fColorListBox->addItem(QString::number(i));
  fFilling = false;
  SelectColor(0);
  ShowColor();
  UpdateActions();
}

// Copies the selected colour into the picker and the combo. With fShowing set, their change
// signals are ignored; otherwise showing a colour would count as picking it and write it back.
void TColorPaletteForm::ShowColor()
{
  const int row = SelectedColor();
  if (row < 0)
    return;
  const TColor color = CurrentPalette()->Color(row);
  fShowing = true;
  fColorPicker->setCurrentColor(ColorToQColor(color));
  const int standard = StandardColors().IndexOf(color);
  fcbStandardColors->setItemData(0, ColorToQColor(color), Qt::DecorationRole);
  // A colour found at standard index 3 selects row 4, and a negative index selects the custom row
  // 0, whose swatch has just been given the colour.
  fcbStandardColors->setCurrentIndex(standard < 0 ? 0 : standard + 1);
  fShowing = false;
}

// Stores the picked colour in the selected row and then calls ShowColor so that the combo follows.
void TColorPaletteForm::PickColor(const QColor& color)
{
  const int row = SelectedColor();
  if (row < 0)
    return;
  // Rebuilding the colour from its three channels drops any alpha value.
  CurrentPalette()->SetColor(row, QColorToColor(QColor(color.red(), color.green(), color.blue())));
  // The list items themselves did not change, so the repaint has to be asked for.
  fColorListBox->viewport()->update();
  ShowColor();
}

void TColorPaletteForm::ChooseStandardColor(int index)
{
  const int row = SelectedColor();
  // Row 0 only displays the current colour, so choosing it changes nothing. A cleared combo
  // reports -1, which is turned away too.
  if (index <= 0 || row < 0 || index > StandardColors().Count())
    return;
  const TColor color = StandardColors()[index - 1].Color();
  // The picker is updated while muted, so the choice does not come back through PickColor.
  fShowing = true;
  fColorPicker->setCurrentColor(ColorToQColor(color));
  fcbStandardColors->setItemData(0, ColorToQColor(color), Qt::DecorationRole);
  fShowing = false;
  CurrentPalette()->SetColor(row, color);
  fColorListBox->viewport()->update();
}

// Sets every action from the current selection and counts. An open name editor turns them all off,
// so the tree cannot change under it. Add, Reset and Import work without a selected palette; the
// rest need one.
void TColorPaletteForm::UpdateActions()
{
  const bool free = !Editing();
  QTreeWidgetItem* node = ftvPalettes->currentItem();
  const int index = node ? ftvPalettes->indexOfTopLevelItem(node) : -1;
  const int count = ftvPalettes->topLevelItemCount();
  factAdd->setEnabled(free);
  factReset->setEnabled(free);
  factImport->setEnabled(free);
  factDuplicate->setEnabled(free && node);
  factRename->setEnabled(free && node);
  factExport->setEnabled(free && node);
  factAddColor->setEnabled(free && node);
  // With three palettes one can be deleted, with two none. The colour action below works the same
  // way: five colours allow a deletion, four do not.
  factDelete->setEnabled(free && node && count > kMinimumPalettes);
  factUp->setEnabled(free && index > 0);
  factDown->setEnabled(free && index >= 0 && index < count - 1);
  const int row = SelectedColor();
  const int colors = CurrentPalette() ? CurrentPalette()->Count() : 0;
  factDeleteColor->setEnabled(free && row >= 0 && colors > kMinimumColors);
  factUpColor->setEnabled(free && row > 0);
  factDownColor->setEnabled(free && row >= 0 && row < colors - 1);
}

// Ends a name edit. An empty name or one already in the list is refused, and since the node's text
// is then read back from the palette, the tree shows the old name again.
void TColorPaletteForm::RenamePalette(QTreeWidgetItem* node, const QString& text)
{
  TColorPalette* palette = PaletteOf(node);
  if (!palette)
    return;
  if (!text.isEmpty() && !fColorPaletteList->Contains(text))
    fColorPaletteList->Rename(palette->Name(), text);
  node->setText(0, palette->Name());
}

void TColorPaletteForm::actAddExecute()
{
  // Making the new node current fills the colour list through the selection signal.
  ftvPalettes->setCurrentItem(AddNode(fColorPaletteList->Add()));
}

void TColorPaletteForm::actDuplicateExecute()
{
  const TColorPalette* current = CurrentPalette();
  if (!current)
    return;
  QString name = current->Name() + QStringLiteral(" - Copy");
  // Copies of "Blue" are called "Blue - Copy", "Blue - Copy 2", "Blue - Copy 3" and so on, taking
  // the first name that is free.
  for (int n = 2; fColorPaletteList->Contains(name); ++n)
    name = current->Name() + QStringLiteral(" - Copy ") + QString::number(n);
  auto copy = std::make_unique<TColorPalette>();
  copy->Copy(*current);
  // The name is set after Copy so that it stands whatever Copy brings over.
  copy->SetName(name);
  ftvPalettes->setCurrentItem(AddNode(fColorPaletteList->Add(std::move(copy))));
}

void TColorPaletteForm::actDeleteExecute()
{
  QTreeWidgetItem* node = ftvPalettes->currentItem();
  // The question comes last, so it is asked only when the deletion can go ahead.
  if (!node || ftvPalettes->topLevelItemCount() <= kMinimumPalettes || !ConfirmDeletion())
    return;
  const int index = ftvPalettes->indexOfTopLevelItem(node);
  // Removing the node moves the selection by itself, and that must not refill the colours halfway.
  // The node goes before its palette, so no node is left pointing at a deleted one.
  fFilling = true;
  delete ftvPalettes->takeTopLevelItem(index);
  fColorPaletteList->Delete(index);
  fFilling = false;
  // Selects the node that moved up into the gap, or the last one: after deleting index 4 of five,
  // min(4, 3) gives 3.
  SelectPalette(std::min(index, ftvPalettes->topLevelItemCount() - 1));
  // The selection may already have reached this node while muted, in which case SelectPalette
  // sends no signal.
  FillColors();
}

// Only opens the editor. The typed text arrives later in RenamePalette by way of the name
// delegate.
void TColorPaletteForm::actRenameExecute()
{
  if (QTreeWidgetItem* node = ftvPalettes->currentItem())
    ftvPalettes->editItem(node, 0);
}

// Moves a palette by one place in list and tree alike. The list swaps two entries while the tree
// takes one out and inserts it; the two agree only when from and to are neighbours.
void TColorPaletteForm::MoveNode(int from, int to)
{
  fColorPaletteList->Exchange(from, to);
  // Taking the node out makes another one current for a moment. The colour list still shows the
  // moved palette, so no refill is wanted.
  fFilling = true;
  QTreeWidgetItem* node = ftvPalettes->takeTopLevelItem(from);
  ftvPalettes->insertTopLevelItem(to, node);
  ftvPalettes->setCurrentItem(node);
  fFilling = false;
  UpdateActions();
}

void TColorPaletteForm::actUpExecute()
{
  // With no current node the index is -1, so nothing moves.
  const int index = ftvPalettes->indexOfTopLevelItem(ftvPalettes->currentItem());
  if (index > 0)
    MoveNode(index, index - 1);
}

void TColorPaletteForm::actDownExecute()
{
  const int index = ftvPalettes->indexOfTopLevelItem(ftvPalettes->currentItem());
  if (index >= 0 && index < ftvPalettes->topLevelItemCount() - 1)
    MoveNode(index, index + 1);
}

// Offers to reset the whole list or, if one is selected, just the current palette. Cancel is the
// default because the reset cannot be undone.
void TColorPaletteForm::actResetExecute()
{
  TColorPalette* current = CurrentPalette();
  TTaskDialogSetup setup;
  setup.fCaption = kCaption;
  setup.fTitle = QStringLiteral("Confirm Color Palette Reset");
  setup.fText = QStringLiteral("Note: This cannot be reversed");
  setup.fIcon = TPromptKind::pkInformation;
  setup.fButtons.push_back(
      {kTaskFirst, QStringLiteral("Reset All Palettes"), QStringLiteral("Reset all the color palettes to factory settings")});
  if (current)
    setup.fButtons.push_back({kTaskWithout, QStringLiteral("Reset ") + current->Name(),
                              QStringLiteral("Only reset the selected color palette (") + current->Name() +
                                  QStringLiteral(")")});
  setup.fButtons.push_back({kTaskCancel, QStringLiteral("Cancel"), QStringLiteral("Cancel the reset")});
  setup.fDefault = kTaskCancel;
  const int answer = Prompts().TaskDialog(setup);
  if (answer == kTaskFirst) {
    fColorPaletteList->Reset();
    // The nodes hold pointers into the list, so the tree is rebuilt after the whole list was
    // reset. For a single palette refilling its colours is enough.
    FillTree();
  } else if (answer == kTaskWithout && current) {
    fColorPaletteList->Reset(*current);
    FillColors();
  }
}

// Files are handled one at a time, so a bad one is reported and the next still gets its turn. A
// palette whose name is already listed replaces that one's contents without asking; any other is
// added as new.
void TColorPaletteForm::actImportExecute()
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Import Terivane Color Palette");
  setup.fTypes = {PaletteFileType()};
  setup.fOkLabel = QStringLiteral("Import");
  for (const QString& fileName : Prompts().OpenFiles(setup)) {
    if (!QFileInfo::exists(fileName))
      continue;
    // Reading into a separate palette leaves the list untouched if the file turns out to be
    // unusable.
    auto read = std::make_unique<TColorPalette>();
    QString reason;
    try {
      read->LoadFromFile(fileName);
      if (read->Name().isEmpty())
        reason = QStringLiteral("The palette has no name.");
      else if (read->Count() < kMinimumColors)
        reason = QStringLiteral("The palette has fewer than %1 colors.").arg(kMinimumColors);
    } catch (const std::exception& e) {
      reason = QString::fromStdString(e.what());
    }
    if (!reason.isEmpty()) {
      Prompts().MessageDetail(TPromptKind::pkError, kCaption, QStringLiteral("Error Importing File"),
                              fileName + QStringLiteral("\n") + reason);
      continue;
    }
    const int existing = fColorPaletteList->Contains(read->Name()) ? fColorPaletteList->IndexOf(read->Name()) : -1;
    if (existing >= 0) {
      // Copying into the existing object keeps the pointer in its tree node valid.
      fColorPaletteList->Palette(existing)->Copy(*read);
      SelectPalette(existing);
      // The palette may have been the selected one already, and then SelectPalette alone would not
      // show its new colours.
      FillColors();
    } else {
      ftvPalettes->setCurrentItem(AddNode(fColorPaletteList->Add(std::move(read))));
    }
  }
}

void TColorPaletteForm::actExportExecute()
{
  const TColorPalette* current = CurrentPalette();
  if (!current)
    return;
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Export Color Palette to Disk");
  setup.fTypes = {PaletteFileType()};
  setup.fDefaultExtension = QStringLiteral(".tcp");
  // The palette's name is turned into a usable file name before it is suggested.
  setup.fFileName = SafeFileComponent(current->Name()) + QStringLiteral(".tcp");
  setup.fOverwritePrompt = true;
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  // The inner block ends the wait cursor before an error message can appear.
  bool saved;
  {
    TWaitCursor wait;
    saved = current->SaveToFile(fileName);
  }
  if (!saved)
    Prompts().MessageDetail(TPromptKind::pkError, kCaption, QStringLiteral("Error Exporting File"), fileName);
}

// Appends a random standard colour and selects it, so the user can change it right away.
void TColorPaletteForm::actAddColorExecute()
{
  TColorPalette* palette = CurrentPalette();
  if (!palette)
    return;
  palette->Add(StandardColors().RandomColor());
  fColorListBox->addItem(QString::number(palette->Count() - 1));
  SelectColor(palette->Count() - 1);
  UpdateActions();
}

void TColorPaletteForm::actDeleteColorExecute()
{
  TColorPalette* palette = CurrentPalette();
  const int row = SelectedColor();
  if (row < 0 || palette->Count() <= kMinimumColors || !ConfirmDeletion())
    return;
  palette->Delete(row);
  fFilling = true;
  // Rows are painted by position, so dropping the last one is enough whichever colour was deleted.
  delete fColorListBox->takeItem(fColorListBox->count() - 1);
  fFilling = false;
  // The same row may now hold another colour. Going through -1 makes the row change count, so
  // ShowColor and UpdateActions run. Deleting row 2 of six selects row 2 again, and deleting row 5
  // selects row 4.
  fColorListBox->setCurrentRow(-1);
  SelectColor(std::min(row, palette->Count() - 1));
  fColorListBox->viewport()->update();
}

void TColorPaletteForm::actUpColorExecute()
{
  const int row = SelectedColor();
  if (row <= 0)
    return;
  // The exchange comes before the selection, so the picker reads the moved colour at its new row
  // and keeps showing it.
  CurrentPalette()->Exchange(row, row - 1);
  SelectColor(row - 1);
  fColorListBox->viewport()->update();
}

void TColorPaletteForm::actDownColorExecute()
{
  const int row = SelectedColor();
  // The last row has nothing below it to change places with.
  if (row < 0 || row >= CurrentPalette()->Count() - 1)
    return;
  CurrentPalette()->Exchange(row, row + 1);
  SelectColor(row + 1);
  fColorListBox->viewport()->update();
}
