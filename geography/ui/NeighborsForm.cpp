/*
 * Edits two lists of unit pairs, links and broken links, each in its own grid, and shows the
 * current pair on the map. Prepare loads both lists from a TZipLinkFile and fills the grids; from
 * then on a TLinkGridEvents per grid passes edits and row changes back to the dialog. The row to
 * draw is held in fDrawList and fDrawRow, and TimerTimer draws it, either after a short delay or
 * called directly. Grid row 0 is the heading, so grid row r belongs to list entry r - 1
 * throughout. OK and Cancel both end in Finish, which saves and applies the lists.
 */
#include "geography/ui/NeighborsForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "views/ui/TableGridWidget.h"
#include "geometry/GeoShape.h"
#include "map/layers/RoadLayer.h"
#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Colors.h"
#include "support/DetailedError.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/TableGrid.h"

namespace {

// Milliseconds a row must stay current before the map follows it.
constexpr int kDrawDelay = 300;
constexpr double kZoomMargin = 0.03;
// TColor holds red in its lowest byte, so 0x0000FF is red and not blue.
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kRed = 0x0000FF;

// Accepts null, so both ends of a link can be tested without a check at the caller.
bool IsPolygon(const TZipcode* zip) { return zip && !zip->IsPoint() && zip->Shape() && zip->Shape()->Count() > 0; }

}  // namespace

// The events of one of the two grids, answered by the dialog for its list.
class TLinkGridEvents : public ITableGridEvents {
public:
  // Takes an accessor instead of a list reference, because Prepare replaces fFile and with it both
  // lists, while this object lives as long as the dialog.
  TLinkGridEvents(TNeighborsForm& form, TTableGrid& grid, TZipLinkList& (TNeighborsForm::*list)())
      : fForm(form), fGrid(grid), fList(list)
  {
  }
  TZipLinkList& List() { return (fForm.*fList)(); }

  bool CanEditCell(int, int aRow) override { return aRow >= 1; }
  TGridEditor GetEditorType(int aCol, int aRow) override
  {
    // The editor starts with the unit's ID when the row has one.
    if (aRow >= 1 && aRow <= int(List().size())) {
      const TZipLink& link = *List()[std::size_t(aRow - 1)];
      const TZipcode* zip = aCol == 0 ? link.Zip1() : link.Zip2();
      // Replaces the displayed text by the bare ID, or by the text as typed when no unit was
      // found, so the editor holds something CellValidate can look up.
      fGrid.SetCell(aCol, aRow, zip ? zip->ID() : (aCol == 0 ? link.Zip1Text() : link.Zip2Text()));
    }
    fForm.UpdateActions();
    return TGridEditor::geText;
  }
  void EditCellDone(int aCol, int aRow) override { fForm.CellValidate(fGrid, List(), aCol, aRow); }
  void SelectCell(int, int aRow) override { fForm.RowChanged(List(), aRow); }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    look.fBold = false;
    if (aRow < 1)
      return;
    const TColor band = fForm.Preferences ? fForm.Preferences->GridPastleColor() : TColor(15269096);
    // Odd rows get the band colour and even rows white, so the first row under the heading is
    // banded.
    look.fBackground = aRow % 2 == 1 ? band : clWhite;
    if (aRow > int(List().size()))
      return;
    const TZipLink& link = *List()[std::size_t(aRow - 1)];
    const TZipcode* zip = aCol == 0 ? link.Zip1() : link.Zip2();
    const TZipcode* other = aCol == 0 ? link.Zip2() : link.Zip1();
    // Red marks an end that names no known unit, and both ends when they name the same unit.
    look.fFontColor = zip && zip != other ? clBlack : kRed;
  }
  std::optional<TGridBorder> GetCellBorder(int, int aRow) override
  {
    if (aRow < 1)
      return std::nullopt;
    // The flag is false for the last row only: with 4 rows, rows 1 and 2 get true and row 3 gets
    // false.
    return TGridBorder{aRow < fGrid.RowCount() - 1, kSilver};
  }

private:
  TNeighborsForm& fForm;
  TTableGrid& fGrid;
  TZipLinkList& (TNeighborsForm::*fList)();
};

TNeighborsForm::TNeighborsForm(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("NeighborsForm"));
  Timer = new QTimer(this);
  Timer->setSingleShot(true);
  Timer->setInterval(kDrawDelay);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  lbTitle = new QLabel;
  QFont title = lbTitle->font();
  title.setBold(true);
  title.setPointSize(title.pointSize() + 4);
  lbTitle->setFont(title);
  PageControl = new QTabWidget;
  // Builds one tab and hands its widget, grid and actions back through the reference parameters,
  // so both tabs share the same construction.
  const auto page = [this](const QString& caption, TTableGridWidget*& widget, TTableGrid*& grid, QAction*& add,
                           QAction*& remove) {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    widget = new TTableGridWidget;
    grid = widget->Model();
    layout->addWidget(widget);
    auto* buttons = new QHBoxLayout;
    add = new QAction(QStringLiteral("Add"), this);
    remove = new QAction(QStringLiteral("Delete"), this);
    for (QAction* action : {add, remove}) {
      auto* button = new QPushButton(action->text());
      connect(button, &QPushButton::clicked, action, &QAction::trigger);
      // The buttons are plain push buttons, so they must be told when UpdateActions enables or
      // disables their action.
      connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
      buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    PageControl->addTab(tab, caption);
  };
  // The order of these two calls fixes the tab indexes: SetPage takes 0 for the links and anything
  // else for the broken links.
  page(QStringLiteral("Links"), BridgeGridWidget, BridgeGrid, actAddLink, actDeleteLink);
  page(QStringLiteral("Broken Links"), BrokenGridWidget, BrokenGrid, actAddBrokenLink, actDeleteBrokenLink);
  connect(actAddLink, &QAction::triggered, this, [this] { actAddLinkExecute(); });
  connect(actAddBrokenLink, &QAction::triggered, this, [this] { actAddBrokenLinkExecute(); });
  connect(actDeleteLink, &QAction::triggered, this, [this] { actDeleteLinkExecute(); });
  connect(actDeleteBrokenLink, &QAction::triggered, this, [this] { actDeleteBrokenLinkExecute(); });
  connect(PageControl, &QTabWidget::tabBarClicked, this, [this](int index) { SetPage(index); });
  btnOK = new QPushButton(QStringLiteral("OK"));
  btnCancel = new QPushButton(QStringLiteral("Cancel"));
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitle);
  layout->addWidget(PageControl);
  layout->addLayout(buttons);
  // Must come after the pages are built, since BridgeGrid and BrokenGrid are set there.
  fBridgeEvents = std::make_unique<TLinkGridEvents>(*this, *BridgeGrid, &TNeighborsForm::Links);
  fBrokenEvents = std::make_unique<TLinkGridEvents>(*this, *BrokenGrid, &TNeighborsForm::BrokenLinks);
  resize(560, 480);
}

// The event objects are members and are destroyed before the QDialog base deletes its child
// widgets, so the grids must let go of them first.
TNeighborsForm::~TNeighborsForm()
{
  BridgeGrid->SetEvents(nullptr);
  BrokenGrid->SetEvents(nullptr);
}

void TNeighborsForm::Prepare(TProject* aProject, TPreferences* aPreferences, TMapSelection* aMapSelection,
                             TOnRefreshDisplay aOnRefreshDisplay)
{
  Project = aProject;
  Preferences = aPreferences;
  MapSelection = aMapSelection;
  OnRefreshDisplay = std::move(aOnRefreshDisplay);
  fClosing = false;
  PageControl->setCurrentIndex(0);
  TAlignmentZipcodes& zips = Project->Alignment().Zipcode();
  fFile = std::make_unique<TZipLinkFile>(zips);
  // Replacing fFile has destroyed the previous lists, so fDrawList is turned to the new one before
  // anything can read it.
  fDrawList = &Links();
  fDrawRow = 1;
  fFile->LoadLinks();
  fDrawList = &Links();
  // The first row is drawn once the event loop runs and the delay has passed, not within Prepare.
  Timer->start();
  FillGrid(*BridgeGrid, Links());
  FillGrid(*BrokenGrid, BrokenLinks());
  const QString unit = zips.ShapeName();
  lbTitle->setText(unit + QStringLiteral(" Links"));
  setWindowTitle(unit + QStringLiteral(" Links"));
  UpdateActions();
}

void TNeighborsForm::Execute(TProject* aProject, TPreferences* aPreferences, TMapSelection* aMapSelection,
                             TOnRefreshDisplay aOnRefreshDisplay)
{
  Prepare(aProject, aPreferences, aMapSelection, std::move(aOnRefreshDisplay));
  exec();
}

// Rebuilds a whole grid from its list. The events are detached meanwhile, so no handler is called
// while the rows and the list disagree, and are attached again at the end. Project must already be
// set.
void TNeighborsForm::FillGrid(TTableGrid& grid, TZipLinkList& list)
{
  grid.SetEvents(nullptr);
  grid.BeginUpdate();
  TGridLook look;
  look.fFloatingFooter = false;
  if (Preferences) {
    look.fGridStyle = Preferences->GridStyle();
    look.fFontSize = Preferences->GridFontSize();
    look.fSelectionColor = LightenColor(ResolveColor(Preferences->GridSelectionColor()), 0.5);
  }
  grid.SetLook(look);
  // One row more than the list has entries, for the heading; an empty list leaves just that row.
  grid.SetSize(2, int(list.size()) + 1);
  grid.SetFixedRows(1);
  const QString unit = Project->Alignment().Zipcode().ShapeName();
  grid.SetCell(0, 0, (&grid == BridgeGrid ? QStringLiteral("Link ") : QStringLiteral("Do Not Link ")) + unit);
  grid.SetCell(1, 0, QStringLiteral("With ") + unit);
  for (int r = 0; r < int(list.size()); ++r)
    ShowRow(grid, list, r + 1);
  grid.AutoSizeColumn(0, 8);
  grid.AutoSizeColumn(1, 8);
  grid.EndUpdate();
  grid.SetEvents(&grid == BridgeGrid ? static_cast<ITableGridEvents*>(fBridgeEvents.get()) : fBrokenEvents.get());
}

// Needs a row from 1 to the list's size. An end with a unit shows the unit's text; one without
// shows what was typed.
void TNeighborsForm::ShowRow(TTableGrid& grid, const TZipLinkList& list, int row)
{
  const TZipLink& link = *list[std::size_t(row - 1)];
  grid.SetCell(0, row, link.Zip1() ? TZipLink::UnitText(link.Zip1()) : link.Zip1Text());
  grid.SetCell(1, row, link.Zip2() ? TZipLink::UnitText(link.Zip2()) : link.Zip2Text());
}

// Takes over an edited cell. The trimmed text is looked up as a unit; when none is found the end
// becomes null and the text is kept untrimmed, so the entry stays visible and can be corrected.
// The row is then drawn on the map at once instead of after the delay.
void TNeighborsForm::CellValidate(TTableGrid& grid, TZipLinkList& list, int col, int row)
{
  if (row < 1 || row > int(list.size()))
    return;
  TZipLink& link = *list[std::size_t(row - 1)];
  const QString typed = grid.Cell(col, row);
  TZipcode* zip = Project->Alignment().Zipcode().Zipcode(typed.trimmed());
  if (col == 0) {
    link.SetZip1(zip);
    if (!zip)
      link.SetZip1Text(typed);
  } else {
    link.SetZip2(zip);
    if (!zip)
      link.SetZip2Text(typed);
  }
  // Puts the unit's full text back in place of the ID that was edited.
  ShowRow(grid, list, row);
  grid.RepaintRow(row);
  fDrawList = &list;
  fDrawRow = row;
  UpdateActions();
  TimerTimer();
}

// Starting the timer again restarts its delay, so moving quickly through several rows draws only
// the one where the cursor rests. A repeat of the row already noted does not touch the timer.
void TNeighborsForm::RowChanged(const TZipLinkList& list, int row)
{
  if (&list == fDrawList && row == fDrawRow)
    return;
  fDrawList = &list;
  fDrawRow = row;
  Timer->start();
}

// Appends a link whose two ends are placeholder text without units, to be overwritten by the user.
// The new entry's grid row equals the new list size: with three links before, it is row 4.
void TNeighborsForm::AddRow(TTableGrid& grid, TZipLinkList& list)
{
  const QString text = Project->Alignment().Zipcode().ShapeName() + QStringLiteral("1");
  auto link = std::make_unique<TZipLink>();
  link->SetZip1Text(text);
  link->SetZip2Text(text);
  list.push_back(std::move(link));
  const int row = int(list.size());
  grid.SetEvents(nullptr);
  const int cols = grid.ColCount();
  std::vector<QString> keep;
  // The texts are copied out and written back around SetSize, so the existing rows do not depend
  // on what resizing does to them. They are stored row by row: with two columns, row 2, column 1
  // is at 2 * 2 + 1 = 5.
  for (int r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < cols; ++c)
      keep.push_back(grid.Cell(c, r));
  grid.BeginUpdate();
  grid.SetSize(cols, row + 1);
  for (int r = 0; r < row; ++r)
    for (int c = 0; c < cols; ++c)
      grid.SetCell(c, r, keep[std::size_t(r * cols + c)]);
  ShowRow(grid, list, row);
  grid.EndUpdate();
  grid.SetEvents(&grid == BridgeGrid ? static_cast<ITableGridEvents*>(fBridgeEvents.get()) : fBrokenEvents.get());
  // Done after the events are attached again and the row exists in both list and grid, so a
  // handler called from here finds its entry.
  grid.SetFocusCell(0, row);
  fDrawList = &list;
  fDrawRow = row;
  Timer->start();
  UpdateActions();
}

// Keeps at least one link in the list. The focus row is clamped, so a focus on the heading deletes
// the first link. The row that moves up becomes current, or the new last one: deleting row 3 of 3
// leaves row 2 current.
void TNeighborsForm::DeleteRow(TTableGrid& grid, TZipLinkList& list)
{
  if (list.size() <= 1)
    return;
  const int row = std::clamp(grid.FocusRow(), 1, int(list.size()));
  list.erase(list.begin() + (row - 1));
  FillGrid(grid, list);
  const int current = std::min(row, int(list.size()));
  grid.SetFocusCell(grid.FocusCol(), current);
  fDrawList = &list;
  fDrawRow = current;
  Timer->start();
  UpdateActions();
}

void TNeighborsForm::UpdateActions()
{
  const bool editing = BridgeGrid->Editing() || BrokenGrid->Editing();
  actAddLink->setEnabled(!editing);
  actAddBrokenLink->setEnabled(!editing);
  // fFile is tested before Links(), which dereferences it and so cannot be called before Prepare.
  actDeleteLink->setEnabled(!editing && fFile && Links().size() > 1);
  actDeleteBrokenLink->setEnabled(!editing && fFile && BrokenLinks().size() > 1);
}

// Refused while either grid is editing. Otherwise the row to draw becomes the focus row of the new
// page, at least 1 so that the heading is never meant.
bool TNeighborsForm::SetPage(int index)
{
  if (BridgeGrid->Editing() || BrokenGrid->Editing())
    return false;
  PageControl->setCurrentIndex(index);
  TTableGrid& grid = index == 0 ? *BridgeGrid : *BrokenGrid;
  fDrawList = index == 0 ? &Links() : &BrokenLinks();
  fDrawRow = std::max(1, grid.FocusRow());
  TimerTimer();
  return true;
}

void TNeighborsForm::ClearSelection()
{
  if (!MapSelection)
    return;
  MapSelection->SelectedZips().Clear();
  MapSelection->SelectedAccounts().clear();
  MapSelection->SelectedShape().Clear();
}

// Also called directly, so it first stops a delayed draw that may still be pending. The row is
// checked against the list again, since the list may have shrunk or be empty.
void TNeighborsForm::TimerTimer()
{
  Timer->stop();
  if (!fDrawList || !fFile || fDrawRow < 1 || fDrawRow > int(fDrawList->size()) || !MapSelection)
    return;
  // Taken before the selection is cleared, to tell below whether the map has anything to remove.
  const bool had = MapSelection->SelectedZips().Count() > 0 || !MapSelection->SelectedAccounts().empty();
  ClearSelection();
  const TZipLink& link = *(*fDrawList)[std::size_t(fDrawRow - 1)];
  TZipcode* a = link.Zip1();
  TZipcode* b = link.Zip2();
  const TGeoShape* outline = nullptr;
  if (IsPolygon(a) && IsPolygon(b) && a != b) {
    // The merged outline is kept in the Shape member, because outline is a bare pointer that is
    // still read below.
    Shape = TGeoShape::Merge(TGeoShapeList{a->Shape(), b->Shape()});
    MapSelection->SelectedZips().Add(a);
    MapSelection->SelectedZips().Add(b);
    outline = Shape.get();
  } else if (IsPolygon(a) || IsPolygon(b)) {
    TZipcode* one = IsPolygon(a) ? a : b;
    MapSelection->SelectedZips().Add(one);
    outline = one->Shape();
  } else if (!had) {
    // Nothing was selected and there is nothing to show, so the redraw is spared. With an earlier
    // selection the code goes on and redraws without zooming.
    return;
  }
  if (outline) {
    MapSelection->SelectedShape().Copy(*outline);
    TGeoBox box(outline->Box());
    box.SetMargin(kZoomMargin);
    if (MapSelection->Zoom())
      MapSelection->Zoom()->SetZoom(box);
  }
  if (OnRefreshDisplay)
    OnRefreshDisplay();
}

// Without a project or a roads layer the list of speeds passed on is empty.
double TNeighborsForm::DefaultSpeed() const
{
  std::vector<int> speeds;
  if (Project && Project->RoadsLayerList())
    for (int i = 0; i < Project->RoadsLayerList()->Count(); ++i)
      speeds.push_back(Project->RoadsLayerList()->Items(i)->Speed());
  return TZipLinkFile::DefaultSpeed(speeds);
}

// Common end of OK and Cancel; with reload the lists are read from the file again, which drops the
// edits. fClosing makes later calls do nothing until Prepare clears it, so the links are not
// applied twice.
void TNeighborsForm::Finish(bool reload)
{
  if (fClosing)
    return;
  // Ends an open cell edit first, so that on OK its text can still reach the list before it is
  // saved.
  for (TTableGrid* grid : {BridgeGrid, BrokenGrid})
    grid->UserEndEdit();
  if (reload)
    fFile->LoadLinks();
  // The relations end as the lists say even when the file cannot be written.
  try {
    fFile->SaveLinks(DefaultSpeed());
  } catch (const std::exception& e) {
    Prompts().MessageDetail(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromUtf8(e.what()),
                            ErrorDetail(e));
  }
  fFile->ApplyLinks();
  fClosing = true;
  // Ending an edit or changing the row may have left a draw pending, which would select units
  // again after the clearing below.
  Timer->stop();
  ClearSelection();
  if (OnRefreshDisplay)
    OnRefreshDisplay();
  // The base version is named because this class's reject calls btnCancelClick and would lead back
  // here.
  if (reload)
    QDialog::reject();
  else
    accept();
}

void TNeighborsForm::btnOKClick() { Finish(false); }

void TNeighborsForm::btnCancelClick() { Finish(true); }
