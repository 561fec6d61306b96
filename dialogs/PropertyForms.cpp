/*
 * Modal property dialogs for one territory, district or region, run by a shared base form that
 * reads and changes its object through virtual methods. Prepare opens an action on the command
 * center and fills the fields; from then on ID, name, manager, colour and lock changes go through
 * Edit to the command center at once, not on OK. OK ends the action with false, while Cancel,
 * Escape and the close button end it with true in Finish. The level forms set their object before
 * the base Prepare, because filling the fields already reads it. fLoading tells values set by code
 * from those the user enters.
 */
#include "dialogs/PropertyForms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/ColorSelector.h"
#include "widgets/DialogWidgets.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/WidgetPlacement.h"
#include "commands/CommandCenter.h"
#include "dialogs/QuickAddForms.h"
#include "map/layers/SegmentSymbols.h"
#include "model/AccountSet.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/TableViewParts.h"

namespace {

// When names serve as IDs the name alone identifies the person; otherwise the ID follows in
// brackets, as in "Ann (12)".
QString PropertyPersonText(const TSalesRepList& list, const TSalesRep& person)
{
  return list.NameIsID() ? person.Name() : person.Name() + " (" + person.ID() + ")";
}

// Fills a combo with the level above, sorted by ID regardless of case. The pointers travel as
// void*, so a handler reading the item data has to cast back to the same type T.
template <class T>
void FillLevelCombo(QComboBox& combo, const std::vector<T*>& items, const void* current)
{
  const QSignalBlocker block(combo);
  combo.clear();
  // Entry 0 carries a null pointer; choosing it hands the command center a null parent.
  combo.addItem(QObject::tr("Not Assigned"), QVariant::fromValue<void*>(nullptr));
  // A copy is sorted, so the alignment's own list keeps its order.
  std::vector<T*> sorted(items);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](T* a, T* b) { return QString::compare(a->ID(), b->ID(), Qt::CaseInsensitive) < 0; });
  // Stays at 0, "Not Assigned", when current is null or not among the items.
  int selected = 0;
  for (T* item : sorted) {
    combo.addItem(item->ID(), QVariant::fromValue<void*>(item));
    if (item == current)
      selected = combo.count() - 1;
  }
  combo.setCurrentIndex(selected);
}

QToolButton* AddButton(QWidget* parent)
{
  auto* button = new QToolButton(parent);
  button->setText("+");
  button->setToolTip(QObject::tr("Add"));
  return button;
}

// The named palette's colours, or those of the first palette when the name is unknown. With no
// palettes at all the result is empty, which AutomaticOf turns into white.
std::vector<TColor> PaletteOf(const TColorPaletteList& palettes, const QString& name)
{
  const TColorPalette* palette = palettes.Palette(name);
  if (!palette && palettes.Count() > 0)
    palette = palettes.Palette(0);
  return palette ? palette->Colors() : std::vector<TColor>();
}

// Colours repeat once the palette is used up: with 10 colours, index 12 gets colour 2. The
// negative check has to come before the cast to size_t, which would turn -1 into a huge number.
TColor AutomaticOf(const std::vector<TColor>& palette, int index)
{
  return palette.empty() || index < 0 ? clWhite : palette[std::size_t(index) % palette.size()];
}

}  // namespace

// The data grid's looks: body cells (row and column above 0, outside the
// merged rows) on the pastel colour in odd rows and white in even ones,
// with a dotted grey bottom line and the count column right-aligned; the
// merged rows bold on the fixed shade; the segment symbols in column 1.
class TPropertyGridEvents : public ITableGridEvents {
public:
  // Keeps a reference to the grid, so it can ask for merged cells while painting; the grid must
  // exist as long as these events are in use.
  explicit TPropertyGridEvents(const TTableGrid& grid) : fGrid(grid) {}

  // The one test that alignment, colour and border share. Merged heading rows are found by their
  // span, so they need no row numbers here.
  bool Body(int aCol, int aRow) const { return aRow >= 1 && aCol >= 1 && !fGrid.SpanAt(aCol, aRow); }

  bool CanSelectCell(int, int) override { return false; }
  bool CanSizeColumn(int) override { return false; }
  Qt::Alignment GetAlignment(int aCol, int aRow) override
  {
    // Column 3 holds the values and counts; the headings merged across it fail the Body test and
    // stay left-aligned.
    return (aCol == 3 && Body(aCol, aRow) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    look.fFontColor = clBlack;
    if (Body(aCol, aRow)) {
      look.fBackground = RowBackground(fPreferences, aRow, false);
    } else {
      look.fBold = true;
      look.fFixedLook = true;
    }
  }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    if (!Body(aCol, aRow))
      return std::nullopt;
    TGridBorder border;
    border.fDotted = true;
    border.fColor = 0x808080;
    border.fWidth = 1;
    return border;
  }
  // Maps the row back to a segment: with three data rows fFirstSegmentRow is 5, so row 6 draws
  // segment 1. The data rows above give a negative index and are left alone.
  void CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) override
  {
    const int segmentIndex = aRow - fFirstSegmentRow;
    // fFirstSegmentRow is -1 and fAlignment null until FillGrid sets them, so a paint before that
    // draws nothing.
    if (aCol != 1 || fFirstSegmentRow < 0 || segmentIndex < 0 || !fAlignment)
      return;
    const TSegment* segment = fAlignment->Account().Segment().GetSegment(segmentIndex);
    if (!segment || !SegmentShapeDrawn(segment->Shape()))
      return;
    // The cell's left square, 2 pixels in on every side.
    const QRect square = QRect(rect.left(), rect.top(), rect.height(), rect.height()).adjusted(2, 2, -2, -2);
    // In a row 20 pixels high the square is 16 wide, so the centre lies 10 pixels in from the
    // cell's left and top and the radius is 8.
    const int cx = square.left() + square.width() / 2;
    const int cy = square.top() + square.height() / 2;
    const int r = square.height() / 2;
    painter.setPen(QPen(ColorToQColor(segment->PenColor()), 1, Qt::SolidLine));
    painter.setBrush(segment->Transparent() ? QBrush(Qt::NoBrush) : QBrush(ColorToQColor(segment->FillColor())));
    DrawSegmentSymbol(painter, segment->Shape(), cx, cy, r);
  }

  // Set by FillGrid before it fills the cells; the pointers are borrowed, not owned.
  const TSalesForceAlignment* fAlignment = nullptr;
  const TPreferences* fPreferences = nullptr;
  int fFirstSegmentRow = -1;

private:
  const TTableGrid& fGrid;
};

// Builds the rows shared by the three levels, in the order ID, Name, manager, Color, LockColor,
// Locked, Label In Part. The level forms insert their own rows by index, so a row added or moved
// here shifts theirs.
TPropertyForm::TPropertyForm(const QString& formName, QWidget* parent) : QDialog(parent), fFormName(formName)
{
  setWindowTitle(tr("Properties"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  resize(360, 520);

  auto* top = new QWidget(this);
  fFields = new QFormLayout(top);
  // Created without a parent; adding it to the form layout gives it to the top widget, which then
  // deletes it.
  teID = new TValidatedEdit;
  teName = new QLineEdit;
  fFields->addRow(tr("ID:"), teID);
  fFields->addRow(tr("Name:"), teName);
  lbRepName = new QLabel;
  cbRep = new QComboBox;
  btnAddRep = AddButton(this);
  auto* repRow = new QHBoxLayout;
  repRow->addWidget(cbRep, 1);
  repRow->addWidget(btnAddRep);
  fFields->addRow(lbRepName, repRow);
  ocsColor = new TColorSelector;
  ceTextColor = new TColorSwatch;
  cbxLocked = new QCheckBox;
  seLabelInPart = new QSpinBox;
  // The user counts parts from 1, the object from 0; the handlers and SetupForm convert by one.
  seLabelInPart->setRange(1, 20);
  cxButton1 = new QPushButton(tr("Set Clicked"));
  // A push button in a dialog is an auto-default button unless told otherwise, and Enter could
  // then press it instead of OK.
  cxButton1->setAutoDefault(false);
  auto* partRow = new QHBoxLayout;
  partRow->addWidget(seLabelInPart);
  partRow->addWidget(cxButton1);
  partRow->addStretch(1);
  fFields->addRow(tr("Color:"), ocsColor);
  fFields->addRow(tr("LockColor:"), ceTextColor);
  fFields->addRow(tr("Locked:"), cbxLocked);
  fFields->addRow(tr("Label In Part:"), partRow);

  asgGrid = new TTableGridWidget(this);
  fGridEvents = std::make_unique<TPropertyGridEvents>(Grid());
  Grid().SetEvents(fGridEvents.get());
  // The grid is for reading, so its views take no keyboard focus. The minimum section size of 0 is
  // what lets FillGrid give column 0 no width.
  for (TGridTableView* view : {asgGrid->HeaderView(), asgGrid->BodyView(), asgGrid->FooterView()}) {
    view->setFocusPolicy(Qt::NoFocus);
    view->horizontalHeader()->setMinimumSectionSize(0);
  }

  // The panel has no layout; resizeEvent places its two buttons by hand, so its height must be set
  // here.
  fButtonPanel = new QWidget(this);
  fButtonPanel->setMinimumHeight(40);
  btnOK = new QPushButton(tr("OK"), fButtonPanel);
  btnCancel = new QPushButton(tr("Cancel"), fButtonPanel);
  btnOK->setDefault(true);
  btnCancel->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top);
  layout->addWidget(asgGrid, 1);
  layout->addWidget(fButtonPanel);

  // Returns the error to show, or an empty string for a valid ID. Blanks around the ID are dropped
  // here and on commit, so " T1 " is tested and stored as "T1".
  teID->fOnValidate = [this](const QString& text) {
    const QString id = text.trimmed();
    if (id.isEmpty())
      return tr("Cannot Be Empty");
    return IDTaken(id) ? tr("Already Exists") : QString();
  };
  teID->fOnValidity = [this](bool valid) { btnOK->setEnabled(valid); };
  teID->fOnCommit = [this](const QString& text) {
    if (fLoading)
      return;
    // An unchanged ID is not sent, so leaving the field untouched makes no command.
    const QString id = text.trimmed();
    if (id != ObjectID())
      Edit([&] { ChangeID(id); });
  };
  connect(teID, &QLineEdit::textEdited, this, [this] {
    // An empty ID is refused at once, so OK never confirms it.
    if (teID->text().trimmed().isEmpty())
      btnOK->setEnabled(false);
  });
  // textChanged also fires when SetupForm sets the text, hence the fLoading test. While the user
  // types, each change of the text sends the new name at once.
  connect(teName, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!fLoading)
      Edit([&] { ChangeName(text.trimmed()); });
  });
  // activated comes from the user's choice and not from setCurrentIndex, so refilling the combo
  // assigns nobody.
  connect(cbRep, &QComboBox::activated, this, [this](int index) {
    TSalesRep* person = static_cast<TSalesRep*>(cbRep->itemData(index).value<void*>());
    Edit([&] { ChangeManager(person); });
  });
  // The quick-add form is given this level's manager role to start from. AddRep still checks the
  // roles of the person it returns, and takes a null result as nothing added.
  connect(btnAddRep, &QToolButton::clicked, this, [this] {
    TQuickAddRepForm form(this);
    TRepRoles roles;
    roles.Include(ManagerRole());
    AddRep(form.Execute(*fAlignment, roles));
  });
  ocsColor->fOnChange = [this](const QColor& color) {
    Edit([&] { Recolor(QColorToColor(color)); });
    // Read back from the object after the recolouring, so the text swatch shows what the object
    // holds now, also when the edit failed.
    ceTextColor->SetColor(ColorToQColor(ObjectTextColor()));
  };
  ceTextColor->fOnChange = [this](const QColor& color) { Edit([&] { RecolorText(QColorToColor(color)); }); };
  // clicked is not emitted by setChecked, so ticking the box in SetupForm does not lock anything.
  connect(cbxLocked, &QCheckBox::clicked, this, [this](bool on) { Edit([&] { ChangeLock(on); }); });
  // valueChanged is emitted by setValue too; without the guard, loading the form would write the
  // clamped number back into the object.
  connect(seLabelInPart, &QSpinBox::valueChanged, this, [this](int value) {
    if (fLoading)
      return;
    SetLabelInPart(value - 1);
    if (fOnRefreshDisplay)
      fOnRefreshDisplay();
  });
  connect(cxButton1, &QPushButton::clicked, this, &TPropertyForm::SetClicked);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TPropertyForm::~TPropertyForm()
{
  // Members are destroyed before the child widgets, so the grid outlives fGridEvents. Detaching
  // first keeps it from calling an events object that is gone.
  Grid().SetEvents(nullptr);
}

TTableGrid& TPropertyForm::Grid() const
{
  return *asgGrid->Model();
}

// The opening steps without the modal loop. Calling it again readies the form for another object,
// since it resets fFinished and refills the fields.
void TPropertyForm::Prepare(TSalesForceAlignment& alignment, TPreferences* preferences, TCommandCenter& command,
                            TOnRefreshDisplay onRefreshDisplay, const QPoint& point, const TGeoPoint& geoPoint)
{
  // The file name is looked up once per form and kept; Finish saves the size to the same file.
  if (fFormSizeFile.isEmpty())
    fFormSizeFile = GetFormSizeFileName(fFormName);
  RestoreWidgetSizeBeside(*this, fFormName, fFormSizeFile, point);
  fAlignment = &alignment;
  fPreferences = preferences;
  fCommandCenter = &command;
  fOnRefreshDisplay = std::move(onRefreshDisplay);
  fClickGeo = geoPoint;
  fFinished = false;
  // ManagerWord reads fAlignment, so this must come after the alignment is stored.
  lbRepName->setText(ManagerWord() + ":");
  // Opened before the fields are filled, so that an edit made by the user finds a live action to
  // belong to.
  fCommandCenter->BeginAction();
  SetupForm();
}

// Returns nothing: the edits have already reached the command center by the time exec ends. The
// raw person pointers in fSortedReps are then dropped, so they are not kept past the dialog.
void TPropertyForm::Execute(TSalesForceAlignment& alignment, TPreferences* preferences, TCommandCenter& command,
                            TOnRefreshDisplay onRefreshDisplay, const QPoint& point, const TGeoPoint& geoPoint)
{
  Prepare(alignment, preferences, command, std::move(onRefreshDisplay), point, geoPoint);
  exec();
  fSortedReps.clear();
}

// Copies the object into the widgets with fLoading set, so the signals this raises cause no edits.
// An early return added here would leave the flag set and make Edit ignore the user from then on.
void TPropertyForm::SetupForm()
{
  fLoading = true;
  teID->setText(ObjectID());
  teName->setText(ObjectName());
  // Must precede PopulateRepCombo, which lists the people from fSortedReps.
  SortList();
  PopulateRepCombo(Manager());
  SetupExtra();
  ocsColor->SetAutomaticColor(ColorToQColor(AutomaticColor()));
  ocsColor->SetColor(ColorToQColor(ObjectColor()));
  ceTextColor->SetCustomColors(CustomColorSet(PaletteColors()));
  ceTextColor->SetColor(ColorToQColor(ObjectTextColor()));
  cbxLocked->setChecked(ObjectLocked());
  // Part 0 shows as 1. A label in part 24 shows as 20, the top of the range, but the object keeps
  // 24 because the handler returns while loading.
  seLabelInPart->setValue(std::clamp(LabelInPart() + 1, 1, 20));
  // The button may still be disabled by a bad ID from the previous use of the form.
  btnOK->setEnabled(true);
  fLoading = false;
  FillGrid();
}

// Collects the people who have this level's manager role, nearest to the object's centre first:
// distances 12.5 and 3.1 come out as 3.1, 12.5. Equal distances keep the order of the people list.
void TPropertyForm::SortList()
{
  fSortedReps.clear();
  TGeoShape* shape = ObjectShape();
  // An object without a shape is measured from a default-constructed point, so the list is still
  // filled.
  const TGeoPoint centre = shape ? shape->Center() : TGeoPoint();
  std::vector<std::pair<double, TSalesRep*>> keyed;
  for (TSalesRep* person : fAlignment->Rep().List())
    if (person->Roles().Contains(ManagerRole())) {
      const double distance = centre.Distance(person->Latitude(), person->Longitude());
      // This also writes the distance into the person itself, replacing any tag value stored there
      // before.
      person->SetTagValue(distance);
      keyed.emplace_back(distance, person);
    }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& k : keyed)
    fSortedReps.push_back(k.second);
  // With no candidates the combo has nothing to offer and is disabled, except at the level managed
  // by rrRep, where it stays enabled.
  cbRep->setEnabled(!fSortedReps.empty() || ManagerRole() == rrRep);
}

// Selects the given person, or "Nobody Assigned" when it is null or not in fSortedReps, as for a
// manager who lacks the role. It changes no assignment.
void TPropertyForm::PopulateRepCombo(TSalesRep* selected)
{
  const QSignalBlocker block(cbRep);
  cbRep->clear();
  cbRep->addItem(tr("Nobody Assigned"), QVariant::fromValue<void*>(nullptr));
  int index = 0;
  for (TSalesRep* person : fSortedReps) {
    cbRep->addItem(PropertyPersonText(fAlignment->Rep(), *person), QVariant::fromValue<void*>(person));
    if (person == selected)
      index = cbRep->count() - 1;
  }
  cbRep->setCurrentIndex(index);
}

// Lays out a title, the numeric data, an accounts heading and the segment counts. With 3 data
// columns and 4 segments that is 9 rows: title 0, data 1 to 3, heading 4, segments 5 to 8.
void TPropertyForm::FillGrid()
{
  const TDataDefinition& data = fAlignment->DataDefinition();
  const TSegmentList& segments = fAlignment->Account().Segment();
  const int numeric = data.NumericCount();
  const int rows = numeric + segments.Count() + 2;
  TTableGrid& grid = Grid();
  // The events draw from these fields, and fFirstSegmentRow must agree with the row computed in
  // the segment loop below, or symbols appear beside the wrong names.
  fGridEvents->fAlignment = fAlignment;
  fGridEvents->fPreferences = fPreferences;
  fGridEvents->fFirstSegmentRow = 2 + numeric;
  grid.BeginUpdate();
  grid.ClearAll();
  grid.SetSize(4, rows);
  grid.SetFixedRows(1);
  TGridLook look = PreferencesGridLook(fPreferences);
  look.fFloatingFooter = false;
  // Column 2, the names, takes the width the other columns leave.
  look.fStretchCol = 2;
  grid.SetLook(look);
  grid.SetCell(0, 0, LevelWord() + tr(" Data"));
  grid.MergeCells(0, 0, 4, 1);
  for (int i = 0; i < numeric; ++i) {
    const TDataDefinitionElement* element = data.GetData(i);
    grid.SetCell(2, 1 + i, element->Name());
    grid.SetCell(3, 1 + i, element->Format(Data(i), true, true, false));
  }
  grid.SetCell(0, 1 + numeric, fAlignment->Account().AccountPlural());
  grid.MergeCells(0, 1 + numeric, 4, 1);
  for (int s = 0; s < segments.Count(); ++s) {
    const int row = 2 + numeric + s;
    // Segment 0 stands for accounts without a segment, so it gets a fixed text in place of its own
    // name.
    grid.SetCell(2, row, s == 0 ? tr("No Segment") : segments.GetSegment(s)->Name());
    // The English locale groups thousands with commas whatever the system's language: 12345 shows
    // as "12,345".
    grid.SetCell(3, row, QLocale(QLocale::English).toString(SegmentCount(s)));
  }
  // Column 0 is there for the merged headings to start in and shows nothing itself; column 1 has
  // room for the segment symbol.
  grid.SetColumnWidth(0, 0);
  grid.SetColumnWidth(1, 30);
  // Its content and 5 pixels to spare, beside the margins the cells keep.
  const int margins = 2 * (asgGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, asgGrid) + 1);
  // Measures the cell contents, so it has to follow the loops that fill them.
  grid.AutoSizeColumn(3, 5 + margins);
  grid.EndUpdate();
}

// The common path for changes sent to the command center. It does nothing while the form loads,
// and shows a std::exception as a message, because an exception must not pass through Qt's event
// handling.
void TPropertyForm::Edit(const std::function<void()>& edit, bool refresh)
{
  if (fLoading)
    return;
  try {
    edit();
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromUtf8(e.what()));
  }
  // Runs after a failed edit as well, so the display follows whatever the edit did before it
  // threw.
  if (refresh && fOnRefreshDisplay)
    fOnRefreshDisplay();
}

// Adds a new person and, if he has this level's role, makes him the manager. Someone without the
// role is added too, but the combo then keeps showing the present manager.
void TPropertyForm::AddRep(std::unique_ptr<TSalesRep> person)
{
  if (!person)
    return;
  // Read before the move below, after which person is empty.
  const bool hasRole = person->Roles().Contains(ManagerRole());
  TSalesRep* added = nullptr;
  Edit([&] { added = fCommandCenter->AddRep(std::move(person)); }, false);
  // Still null when the edit threw, its message having been shown by Edit, or when Edit ignored
  // the call while loading.
  if (!added)
    return;
  if (hasRole)
    Edit([&] { ChangeManager(added); }, false);
  // Sorted again so that the new person is in fSortedReps before the combo looks for him.
  SortList();
  PopulateRepCombo(hasRole ? added : Manager());
}

// Puts the label into the first part that contains the point clicked when the dialog was opened. A
// point outside the parts, or an object without a shape, changes nothing.
void TPropertyForm::SetClicked()
{
  TGeoShape* shape = ObjectShape();
  if (!shape)
    return;
  for (int i = 0; i < shape->Count(); ++i)
    if (shape->Part(i).IsPointInPart(fClickGeo)) {
      SetLabelInPart(i);
      // Stops the spin box's handler from storing the shown value: part 24 shows as 20, and the
      // handler would then replace 24 with 19.
      fLoading = true;
      seLabelInPart->setValue(std::clamp(i + 1, 1, 20));
      fLoading = false;
      if (fOnRefreshDisplay)
        fOnRefreshDisplay();
      return;
    }
}

// Closing work done once per Prepare. The guard is needed because QDialog::closeEvent calls
// reject, which would otherwise come here a second time.
void TPropertyForm::Finish()
{
  if (fFinished)
    return;
  fFinished = true;
  // An action still live here was not ended by accept, so the dialog is closing without OK.
  if (fCommandCenter && fCommandCenter->LiveAction())
    fCommandCenter->EndAction(true);
  SaveWidgetSize(*this, fFormName, fFormSizeFile);
}

void TPropertyForm::accept()
{
  // accept can be reached without a click on the button, so the disabled state is tested here too;
  // a refused ID keeps the dialog open.
  if (!btnOK->isEnabled())
    return;
  // A typed but not yet committed ID is checked first.
  if (teID->text().trimmed() != ObjectID() && !teID->Validate())
    return;
  // Must come before Finish, which would end a live action with true, as for Cancel.
  if (fCommandCenter && fCommandCenter->LiveAction())
    fCommandCenter->EndAction(false);
  Finish();
  QDialog::accept();
}

// Reached by the Cancel button and by Escape, which QDialog routes here.
void TPropertyForm::reject()
{
  Finish();
  QDialog::reject();
}

void TPropertyForm::closeEvent(QCloseEvent* event)
{
  Finish();
  QDialog::closeEvent(event);
}

// Places OK and Cancel on either side of the panel's middle. In a panel 360 wide with buttons 90
// wide, OK starts at 75 and Cancel at 210, leaving 45 between them.
void TPropertyForm::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  const int w = btnOK->sizeHint().width();
  const int panel = fButtonPanel->width();
  const int y = (fButtonPanel->height() - btnOK->sizeHint().height()) / 2;
  btnOK->setGeometry((panel - w / 3) / 2 - w, y, w, btnOK->sizeHint().height());
  btnCancel->setGeometry(panel / 2 + w / 3, y, w, btnCancel->sizeHint().height());
}

// Enter in the ID field checks the ID and stops there. Passed on to QDialog, the key would press
// the default button and close the dialog while the user is still editing.
void TPropertyForm::keyPressEvent(QKeyEvent* event)
{
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == teID) {
    teID->Validate();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- territory -------------------------------------------------------------

TTerritoryPropertiesForm::TTerritoryPropertiesForm(QWidget* parent)
    : TPropertyForm(QStringLiteral("TerritoryProperties"), parent)
{
  lbDistrictName = new QLabel;
  cbDistrict = new QComboBox;
  btnAddDistrict = AddButton(this);
  auto* row = new QHBoxLayout;
  row->addWidget(cbDistrict, 1);
  row->addWidget(btnAddDistrict);
  // Row 3 is directly below the manager, so Color moves to 4, LockColor to 5, Locked to 6 and
  // Label In Part to 7.
  Fields()->insertRow(3, lbDistrictName, row);
  lbContiguous = new QLabel;
  // Relies on the insertion above: 7 is now Label In Part, so this row lands between Locked and
  // it.
  Fields()->insertRow(7, tr("Contiguous:"), lbContiguous);
  connect(cbDistrict, &QComboBox::activated, this, [this](int index) {
    TDistrict* district = static_cast<TDistrict*>(cbDistrict->itemData(index).value<void*>());
    Edit([&] { fCommandCenter->DistrictAssignTerritory(fTerritory, district); });
  });
  // Unlike a new person, who comes back as an owned object to be added, the district comes back as
  // a plain pointer from a form given the command center; AddDistrict just assigns it.
  connect(btnAddDistrict, &QToolButton::clicked, this, [this] {
    TQuickAddDistrictForm form(this);
    AddDistrict(form.Execute(*fCommandCenter));
  });
}

// Both steps before the base call matter: the base reads the territory while filling the fields,
// and fAlignment is not set yet, so the label takes its word from the parameter.
void TTerritoryPropertiesForm::Prepare(TTerritory* xTerritory, TSalesForceAlignment& xAlignment,
                                       TPreferences* xPreferences, TCommandCenter& xCommand,
                                       TOnRefreshDisplay xOnRefreshDisplay, const QPoint& xPoint,
                                       const TGeoPoint& aGeoPoint)
{
  fTerritory = xTerritory;
  lbDistrictName->setText(xAlignment.District().DistrictName() + ":");
  TPropertyForm::Prepare(xAlignment, xPreferences, xCommand, std::move(xOnRefreshDisplay), xPoint, aGeoPoint);
}

// The base Execute runs the base Prepare, not the one above, so the territory and the label have
// to be set here again.
void TTerritoryPropertiesForm::Execute(TTerritory* xTerritory, TSalesForceAlignment& xAlignment,
                                       TPreferences* xPreferences, TCommandCenter& xCommand,
                                       TOnRefreshDisplay xOnRefreshDisplay, const QPoint& xPoint,
                                       const TGeoPoint& aGeoPoint)
{
  fTerritory = xTerritory;
  lbDistrictName->setText(xAlignment.District().DistrictName() + ":");
  TPropertyForm::Execute(xAlignment, xPreferences, xCommand, std::move(xOnRefreshDisplay), xPoint, aGeoPoint);
}

void TTerritoryPropertiesForm::FillDistricts()
{
  FillLevelCombo(*cbDistrict, fAlignment->District().List(), fTerritory->District());
}

// Called by SetupForm while loading. Contiguity is worked out here, when the form is filled; the
// empty style sheet clears the red left from an earlier territory.
void TTerritoryPropertiesForm::SetupExtra()
{
  FillDistricts();
  const bool contiguous = fTerritory->IsContiguous();
  lbContiguous->setText(contiguous ? tr("Yes") : tr("No"));
  lbContiguous->setStyleSheet(contiguous ? QString() : QStringLiteral("color: rgb(204, 0, 0);"));
}

// Assigns the new district, then refills the combo from the territory itself, so after a failed
// assignment it shows the old district again.
void TTerritoryPropertiesForm::AddDistrict(TDistrict* district)
{
  if (!district)
    return;
  Edit([&] { fCommandCenter->DistrictAssignTerritory(fTerritory, district); }, false);
  FillDistricts();
}

QString TTerritoryPropertiesForm::ObjectID() const { return fTerritory->ID(); }
QString TTerritoryPropertiesForm::ObjectName() const { return fTerritory->Name(); }
// The territory's own ID does not count as taken, so keeping it, or returning to it, passes
// validation.
bool TTerritoryPropertiesForm::IDTaken(const QString& id) const
{
  const TTerritory* other = fAlignment->Territory().GetTerritory(id);
  return other && other != fTerritory;
}
TGeoShape* TTerritoryPropertiesForm::ObjectShape() { return fTerritory->Shape(); }
// Looked up in the people list by territory, whereas districts and regions hold their manager
// themselves.
TSalesRep* TTerritoryPropertiesForm::Manager() const { return fAlignment->Rep().AssignedTo(fTerritory); }
QString TTerritoryPropertiesForm::ManagerWord() const { return fAlignment->Rep().RepsCalled(); }
QString TTerritoryPropertiesForm::LevelWord() const { return fAlignment->Territory().TerritoryName(); }
TColor TTerritoryPropertiesForm::ObjectColor() const { return fTerritory->Color(); }
TColor TTerritoryPropertiesForm::ObjectTextColor() const { return fTerritory->TextColor(); }
// The territory's index picks the colour, so neighbours in the list get successive palette
// colours.
TColor TTerritoryPropertiesForm::AutomaticColor() const { return AutomaticOf(PaletteColors(), fTerritory->Index()); }
std::vector<TColor> TTerritoryPropertiesForm::PaletteColors() const
{
  return PaletteOf(fAlignment->Territory().ColorPalettes(), fAlignment->Territory().ColorPaletteName());
}
bool TTerritoryPropertiesForm::ObjectLocked() const { return fTerritory->Locked(); }
int TTerritoryPropertiesForm::LabelInPart() const { return fTerritory->LabelInPart(); }
void TTerritoryPropertiesForm::SetLabelInPart(int value) { fTerritory->SetLabelInPart(value); }
double TTerritoryPropertiesForm::Data(int index) const { return fTerritory->GetData(index); }
int TTerritoryPropertiesForm::SegmentCount(int index) const { return fTerritory->GetSegmentCount(index); }
void TTerritoryPropertiesForm::ChangeID(const QString& id) { fCommandCenter->ChangeTerritoryID(fTerritory, id); }
void TTerritoryPropertiesForm::ChangeName(const QString& name)
{
  fCommandCenter->ChangeTerritoryName(fTerritory, name);
}
void TTerritoryPropertiesForm::ChangeManager(TSalesRep* person) { fCommandCenter->ChangeRep(fTerritory, person); }
void TTerritoryPropertiesForm::Recolor(TColor color) { fCommandCenter->Recolor(fTerritory, color); }
void TTerritoryPropertiesForm::RecolorText(TColor color) { fCommandCenter->RecolorTerritoryText(fTerritory, color); }
void TTerritoryPropertiesForm::ChangeLock(bool locked) { fCommandCenter->ChangeLock(fTerritory, locked); }

// --- district --------------------------------------------------------------

TDistrictPropertyForm::TDistrictPropertyForm(QWidget* parent)
    : TPropertyForm(QStringLiteral("DistrictProperty"), parent)
{
  lbRegionName = new QLabel;
  cbRegion = new QComboBox;
  btnAddRegion = AddButton(this);
  auto* row = new QHBoxLayout;
  row->addWidget(cbRegion, 1);
  row->addWidget(btnAddRegion);
  Fields()->insertRow(3, lbRegionName, row);
  connect(cbRegion, &QComboBox::activated, this, [this](int index) {
    TRegion* region = static_cast<TRegion*>(cbRegion->itemData(index).value<void*>());
    Edit([&] { fCommandCenter->RegionAssignDistrict(fDistrict, region); });
  });
  connect(btnAddRegion, &QToolButton::clicked, this, [this] {
    TQuickAddRegionForm form(this);
    AddRegion(form.Execute(*fCommandCenter));
  });
}

// The district is set first because the base Prepare reads it; the label takes its word from the
// parameter, as fAlignment is not set until then.
void TDistrictPropertyForm::Prepare(TDistrict* district, TSalesForceAlignment& alignment, TPreferences* preferences,
                                    TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
                                    const TGeoPoint& geoPoint)
{
  fDistrict = district;
  lbRegionName->setText(alignment.Region().RegionName() + ":");
  TPropertyForm::Prepare(alignment, preferences, command, std::move(onRefreshDisplay), point, geoPoint);
}

// Repeats the steps of Prepare above, since the base Execute calls the base version of it.
void TDistrictPropertyForm::Execute(TDistrict* district, TSalesForceAlignment& alignment, TPreferences* preferences,
                                    TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
                                    const TGeoPoint& geoPoint)
{
  fDistrict = district;
  lbRegionName->setText(alignment.Region().RegionName() + ":");
  TPropertyForm::Execute(alignment, preferences, command, std::move(onRefreshDisplay), point, geoPoint);
}

void TDistrictPropertyForm::FillRegions()
{
  FillLevelCombo(*cbRegion, fAlignment->Region().List(), fDistrict->Region());
}

void TDistrictPropertyForm::SetupExtra() { FillRegions(); }

// The combo is refilled after the assignment so that it lists the new region, with the district's
// actual region selected.
void TDistrictPropertyForm::AddRegion(TRegion* region)
{
  if (!region)
    return;
  Edit([&] { fCommandCenter->RegionAssignDistrict(fDistrict, region); }, false);
  FillRegions();
}

QString TDistrictPropertyForm::ObjectID() const { return fDistrict->ID(); }
QString TDistrictPropertyForm::ObjectName() const { return fDistrict->Name(); }
bool TDistrictPropertyForm::IDTaken(const QString& id) const
{
  const TDistrict* other = fAlignment->District().GetDistrict(id);
  return other && other != fDistrict;
}
TGeoShape* TDistrictPropertyForm::ObjectShape() { return fDistrict->Shape(); }
// Gives null when there is no manager or it is not a TSalesRep; the combo then shows "Nobody
// Assigned".
TSalesRep* TDistrictPropertyForm::Manager() const { return dynamic_cast<TSalesRep*>(fDistrict->Manager()); }
QString TDistrictPropertyForm::ManagerWord() const { return fAlignment->Rep().DMsCalled(); }
QString TDistrictPropertyForm::LevelWord() const { return fAlignment->District().DistrictName(); }
TColor TDistrictPropertyForm::ObjectColor() const { return fDistrict->Color(); }
TColor TDistrictPropertyForm::ObjectTextColor() const { return fDistrict->TextColor(); }
TColor TDistrictPropertyForm::AutomaticColor() const { return AutomaticOf(PaletteColors(), fDistrict->Index()); }
std::vector<TColor> TDistrictPropertyForm::PaletteColors() const
{
  return PaletteOf(fAlignment->District().ColorPalettes(), fAlignment->District().ColorPaletteName());
}
// Ticked for mltAll alone; any other lock state shows as unlocked, and clicking the box then asks
// for a lock.
bool TDistrictPropertyForm::ObjectLocked() const { return fDistrict->Locked() == mltAll; }
int TDistrictPropertyForm::LabelInPart() const { return fDistrict->LabelInPart(); }
void TDistrictPropertyForm::SetLabelInPart(int value) { fDistrict->SetLabelInPart(value); }
// The cast makes the lookup of GetData start in TCustomDistrict, on a const object, instead of in
// TDistrict; SegmentCount does the same.
double TDistrictPropertyForm::Data(int index) const { return static_cast<const TCustomDistrict*>(fDistrict)->GetData(index); }
int TDistrictPropertyForm::SegmentCount(int index) const
{
  return static_cast<const TCustomDistrict*>(fDistrict)->GetSegmentCount(index);
}
void TDistrictPropertyForm::ChangeID(const QString& id) { fCommandCenter->ChangeDistrictID(fDistrict, id); }
void TDistrictPropertyForm::ChangeName(const QString& name) { fCommandCenter->RenameDistrict(fDistrict, name); }
void TDistrictPropertyForm::ChangeManager(TSalesRep* person) { fCommandCenter->ChangeManager(fDistrict, person); }
void TDistrictPropertyForm::Recolor(TColor color) { fCommandCenter->RecolorDistrict(fDistrict, color); }
void TDistrictPropertyForm::RecolorText(TColor color) { fCommandCenter->RecolorDistrictText(fDistrict, color); }
void TDistrictPropertyForm::ChangeLock(bool locked) { fCommandCenter->ChangeDistrictLock(fDistrict, locked); }

// --- region ----------------------------------------------------------------

TRegionPropertyForm::TRegionPropertyForm(QWidget* parent) : TPropertyForm(QStringLiteral("RegionProperty"), parent) {}

// This form adds no row for a higher level, so setting the region is all that must precede the
// base call.
void TRegionPropertyForm::Prepare(TRegion* region, TSalesForceAlignment& alignment, TPreferences* preferences,
                                  TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
                                  const TGeoPoint& geoPoint)
{
  fRegion = region;
  TPropertyForm::Prepare(alignment, preferences, command, std::move(onRefreshDisplay), point, geoPoint);
}

// Sets the region itself, as the base Execute does not pass through the Prepare above.
void TRegionPropertyForm::Execute(TRegion* region, TSalesForceAlignment& alignment, TPreferences* preferences,
                                  TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
                                  const TGeoPoint& geoPoint)
{
  fRegion = region;
  TPropertyForm::Execute(alignment, preferences, command, std::move(onRefreshDisplay), point, geoPoint);
}

QString TRegionPropertyForm::ObjectID() const { return fRegion->ID(); }
QString TRegionPropertyForm::ObjectName() const { return fRegion->Name(); }
// A match with the region being edited is allowed, so its present ID stays valid.
bool TRegionPropertyForm::IDTaken(const QString& id) const
{
  const TRegion* other = fAlignment->Region().GetRegion(id);
  return other && other != fRegion;
}
TGeoShape* TRegionPropertyForm::ObjectShape() { return fRegion->Shape(); }
TSalesRep* TRegionPropertyForm::Manager() const { return dynamic_cast<TSalesRep*>(fRegion->Manager()); }
QString TRegionPropertyForm::ManagerWord() const { return fAlignment->Rep().RMsCalled(); }
QString TRegionPropertyForm::LevelWord() const { return fAlignment->Region().RegionName(); }
TColor TRegionPropertyForm::ObjectColor() const { return fRegion->Color(); }
TColor TRegionPropertyForm::ObjectTextColor() const { return fRegion->TextColor(); }
TColor TRegionPropertyForm::AutomaticColor() const { return AutomaticOf(PaletteColors(), fRegion->Index()); }
std::vector<TColor> TRegionPropertyForm::PaletteColors() const
{
  return PaletteOf(fAlignment->Region().ColorPalettes(), fAlignment->Region().ColorPaletteName());
}
// As for districts, a state other than mltAll counts as not locked.
bool TRegionPropertyForm::ObjectLocked() const { return fRegion->Locked() == mltAll; }
int TRegionPropertyForm::LabelInPart() const { return fRegion->LabelInPart(); }
void TRegionPropertyForm::SetLabelInPart(int value) { fRegion->SetLabelInPart(value); }
double TRegionPropertyForm::Data(int index) const { return static_cast<const TCustomRegion*>(fRegion)->GetData(index); }
int TRegionPropertyForm::SegmentCount(int index) const
{
  return static_cast<const TCustomRegion*>(fRegion)->GetSegmentCount(index);
}
void TRegionPropertyForm::ChangeID(const QString& id) { fCommandCenter->ChangeRegionID(fRegion, id); }
void TRegionPropertyForm::ChangeName(const QString& name) { fCommandCenter->ChangeRegionName(fRegion, name); }
// The same command as for districts, chosen by the type of its first argument; a null person comes
// from the entry "Nobody Assigned".
void TRegionPropertyForm::ChangeManager(TSalesRep* person) { fCommandCenter->ChangeManager(fRegion, person); }
void TRegionPropertyForm::Recolor(TColor color) { fCommandCenter->RecolorRegion(fRegion, color); }
void TRegionPropertyForm::RecolorText(TColor color) { fCommandCenter->RecolorRegionText(fRegion, color); }
void TRegionPropertyForm::ChangeLock(bool locked) { fCommandCenter->ChangeRegionLock(fRegion, locked); }
