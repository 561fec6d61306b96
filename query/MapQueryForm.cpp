/*
 * Drives what the query windows have in common: a page of tabbed grids with zip codes and
 * accounts, a page of actions, and the Share and View menus. Prepare has to run before the window
 * is used, since it stores the alignment, selection and preferences that nearly everything else
 * reads. Derived forms add their own level through overrides, and their MemberTerritories feeds
 * the zip-code and account lists. A click in a grid header arrives through TFrameGridEvents,
 * changes the sort and refills that grid. Next leads to the actions page, and from there it runs
 * PerformAction and closes the window.
 */
#include "query/MapQueryForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "widgets/CommandRegistry.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/WaitCursor.h"
#include "widgets/WidgetPlacement.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/view/MapSelection.h"
#include "model/Account.h"
#include "model/AlignmentZipcodes.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "optimizer/ui/OptimizerForm.h"
#include "project/Project.h"
#include "query/QueryGrid.h"
#include "query/QuerySort.h"
#include "reports/TableReport.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/TableViewParts.h"
#include "views/TerritoryTableColumn.h"

namespace {

// Cells and totals share this formatter, so a total reads like the numbers above it.
QString NumberText(const TSalesForceAlignment& a, std::int32_t field, double value)
{
  return a.DataDefinition().GetData(field)->Format(value, true, true, false);
}

}  // namespace

// Forwards the zip-code or account grid's events to the window.
class TMapQueryForm::TFrameGridEvents : public ITableGridEvents {
public:
  // One class serves both grids; zip decides which group of handlers the events go to.
  TFrameGridEvents(TMapQueryForm& form, bool zip) : fForm(form), fZip(zip) {}

  void ClickCell(int aCol, int aRow) override
  {
    if (fZip)
      fForm.ZipClickCell(aCol, aRow);
    else
      fForm.AccountClickCell(aCol, aRow);
  }
  bool CanSizeColumn(int aCol) override
  {
    (void)aCol;
    // Widths chosen by the user are kept for account columns only, so the zip-code columns cannot
    // be dragged.
    return !fZip;
  }
  void ColumnSized(int aCol, int width) override
  {
    if (!fZip)
      fForm.AccountColumnSized(aCol, width);
  }
  Qt::Alignment GetAlignment(int aCol, int aRow) override
  {
    return fZip ? fForm.ZipAlignment(aCol, aRow) : fForm.AccountAlignment(aCol, aRow);
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    if (fZip)
      fForm.ZipCellColor(aCol, aRow, look);
    else
      fForm.AccountCellColor(aCol, aRow, look);
  }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    (void)aCol;
    return fForm.DataRowBorder(fZip ? *fForm.fZipGrid : *fForm.fAccountGrid, aRow);
  }

private:
  TMapQueryForm& fForm;
  bool fZip;
};

// ---------------------------------------------------------------------------
// Window

TMapQueryForm::TMapQueryForm(const QString& name, QWidget* parent)
    : QDialog(parent), fFormName(name), fZipEvents(std::make_unique<TFrameGridEvents>(*this, true)),
      fAccountEvents(std::make_unique<TFrameGridEvents>(*this, false))
{
  setObjectName(name);
  // The default optimizer hook, which opens the optimizer with this window as its parent.
  fOnOptimize = [this](TCommandCenter& center, TProject& project, TOptScope& scope) {
    RunOptimizer(center, project, scope);
  };
  BuildControls();
  // The registry is created empty. BuildCommands fills it later because captions and enabled
  // states need the alignment and preferences.
  fCommands = std::make_unique<TCommandRegistry>(this);
}

TMapQueryForm::~TMapQueryForm()
{
  // The event objects are members and go before the child widgets do, so the grids must let go of
  // them first.
  fZipGrid->SetEvents(nullptr);
  fAccountGrid->SetEvents(nullptr);
}

void TMapQueryForm::BuildControls()
{
  resize(656, 532);
  auto* layout = new QVBoxLayout(this);
  fPageControl = new QStackedWidget(this);
  layout->addWidget(fPageControl, 1);

  auto* scope = new QWidget(fPageControl);
  auto* scopeLayout = new QVBoxLayout(scope);
  scopeLayout->setContentsMargins(0, 0, 0, 0);
  fDataPageControl = new QTabWidget(scope);
  auto* zips = new TTableGridWidget(fDataPageControl);
  auto* accounts = new TTableGridWidget(fDataPageControl);
  fZipGrid = zips->Model();
  fAccountGrid = accounts->Model();
  fDataPageControl->addTab(zips, QString());
  fDataPageControl->addTab(accounts, QString());
  fZipPage = zips;
  fAccountPage = accounts;
  // Connected after the two tabs are added: the first addTab changes the current index, and
  // ShowDataPage would then fill a grid before an alignment is set.
  connect(fDataPageControl, &QTabWidget::currentChanged, this, [this](int index) { ShowDataPage(index); });
  scopeLayout->addWidget(fDataPageControl);
  fPageControl->addWidget(scope);

  auto* actions = new QWidget(fPageControl);
  fActionsLayout = new QGridLayout(actions);
  auto* header = new QLabel(QStringLiteral("Actions"), actions);
  QFont bold = header->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 4);
  header->setFont(bold);
  fActionsLayout->addWidget(header, 0, 0, 1, 2);
  fActionsLayout->setRowStretch(20, 1);
  fPageControl->addWidget(actions);

  auto* buttons = new QHBoxLayout;
  fbtnShare = new QToolButton(this);
  fbtnShare->setText(QStringLiteral("Share"));
  fbtnShare->setPopupMode(QToolButton::InstantPopup);
  fbtnView = new QToolButton(this);
  fbtnView->setPopupMode(QToolButton::InstantPopup);
  fbtnBack = new QPushButton(QStringLiteral("Back"), this);
  fbtnNext = new QPushButton(QStringLiteral("Next"), this);
  fbtnClose = new QPushButton(QStringLiteral("Close"), this);
  buttons->addWidget(fbtnShare);
  buttons->addWidget(fbtnView);
  buttons->addStretch(1);
  buttons->addWidget(fbtnBack);
  buttons->addWidget(fbtnNext);
  buttons->addWidget(fbtnClose);
  layout->addLayout(buttons);
  connect(fbtnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
  connect(fbtnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(fbtnClose, &QPushButton::clicked, this, [this] { SaveAndClose(); });
}

// Each new page goes directly before the zip-code page, so pages keep the order of the calls. Two
// calls turn zips, accounts into first, second, zips, accounts.
TTableGrid* TMapQueryForm::AddGridPage(TTableGridWidget** widget)
{
  auto* page = new TTableGridWidget(fDataPageControl);
  // Keeps a change of the current index from reaching ShowDataPage, which needs what Prepare sets.
  const QSignalBlocker block(fDataPageControl);
  fDataPageControl->insertTab(ZipPage(), page, QString());
  if (widget)
    *widget = page;
  return page->Model();
}

void TMapQueryForm::WatchActionButton(QRadioButton* button, std::function<void()> onClick)
{
  connect(button, &QRadioButton::clicked, this, [onClick] { onClick(); });
  // eventFilter accepts a double click only on radio buttons that carry this property.
  button->setProperty("queryAction", true);
  button->installEventFilter(this);
}

void TMapQueryForm::AddSwatchItem(QComboBox* combo, const QString& text, void* object, TColor color)
{
  AddSwatchComboItem(combo, text, object, color);
}

// An index without an item gives an invalid QVariant and therefore nullptr, the same as an item
// stored with a null object.
void* TMapQueryForm::ItemObject(const QComboBox* combo, int index)
{
  return combo->itemData(index).value<void*>();
}

void TMapQueryForm::RegisterAction(const QString& id, const QString& caption, std::function<void()> execute,
                                   std::function<bool()> enabled, std::function<bool()> checked)
{
  TCommand command;
  command.fId = id;
  command.fCaption = caption;
  command.fExecute = std::move(execute);
  command.fEnabled = std::move(enabled);
  command.fChecked = std::move(checked);
  fCommands->Register(std::move(command));
}

// Called from Prepare after the preferences, the alignment and the member lists are in place,
// because captions use the level names and the conditions read the lists.
void TMapQueryForm::BuildCommands()
{
  TCommandRegistry& r = *fCommands;
  // The returned condition keeps a reference to the list and tests it when asked, so it follows
  // later rebuilds. The list passed in must therefore live as long as the command; here it is a
  // member.
  const auto has = [](const auto& list) { return [&list] { return !list.empty(); }; };
  RegisterAction(QStringLiteral("actView"), QStringLiteral("View"), [this] { fbtnView->showMenu(); },
                 [this] { return fDataPageControl->currentIndex() == AccountPage(); });
  TPreferences& p = *fPreferences;
  // Builds one check-marked View command. The mark is read through the member pointer on each
  // query, so it shows the preference as it is then and needs no state of its own.
  const auto view = [&](const QString& id, const QString& caption, std::function<bool()> enabled,
                        bool (TPreferences::*flag)() const) {
    RegisterAction(id, caption, [this, id] { ToggleView(id); }, std::move(enabled),
                   [&p, flag] { return (p.*flag)(); });
  };
  view(QStringLiteral("actAddress"), QStringLiteral("Address"), {}, &TPreferences::QueryFormAccountShowAddress);
  view(QStringLiteral("actSegment"), QStringLiteral("Segment"), {}, &TPreferences::QueryFormAccountShowSegment);
  view(QStringLiteral("actTextData"), QStringLiteral("Text Data"),
       [this] { return Alignment().DataDefinition().AccountTextCount() > 0; },
       &TPreferences::QueryFormAccountShowTextData);
  view(QStringLiteral("actNumericData"), QStringLiteral("Numeric Data"),
       [this] { return Alignment().DataDefinition().NumericCount() > 0; },
       &TPreferences::QueryFormAccountShowNumericData);
  RegisterAction(QStringLiteral("actCustomExport"), QStringLiteral("Custom Export..."), [this] { CustomExport(); },
                 [this] { return CustomExportEnabled(); });
  // Registered before the account and zip-code commands, so the level's entries stand first in
  // both parts of the Share menu.
  std::vector<TShareItem> items = RegisterLevelShare();
  const QString accounts = Alignment().Account().AccountPlural();
  const QString zips = Alignment().Zipcode().ShapeNamePlural();
  RegisterAction(QStringLiteral("actExportAccounts"), QStringLiteral("Export ") + accounts, [this] { ExportAccounts(); },
                 [this] { return AccountShareEnabled(); });
  RegisterAction(QStringLiteral("actExportZipcodes"), QStringLiteral("Export ") + zips, [this] { ExportZipcodes(); },
                 has(fZipList));
  RegisterAction(QStringLiteral("actCopyAccounts"), QStringLiteral("Copy ") + accounts, [this] { CopyAccounts(); },
                 [this] { return AccountShareEnabled(); });
  RegisterAction(QStringLiteral("actCopyZipcodes"), QStringLiteral("Copy ") + zips, [this] { CopyZipcodes(); },
                 has(fZipList));
  items.push_back({QStringLiteral("actExportAccounts"), QStringLiteral("actCopyAccounts")});
  items.push_back({QStringLiteral("actExportZipcodes"), QStringLiteral("actCopyZipcodes")});

  // The menu holds the custom export, then the exports, then the copies. The two loops run over
  // the same items, so both parts keep the same order.
  auto* share = new QMenu(this);
  share->addAction(r.Action(QStringLiteral("actCustomExport")));
  share->addSeparator();
  for (const TShareItem& item : items)
    share->addAction(r.Action(item.fExportId));
  share->addSeparator();
  for (const TShareItem& item : items)
    share->addAction(r.Action(item.fCopyId));
  fbtnShare->setMenu(share);
  auto* viewMenu = new QMenu(this);
  for (const char* id : {"actAddress", "actSegment", "actTextData", "actNumericData"})
    viewMenu->addAction(r.Action(QString::fromLatin1(id)));
  // The button takes its text and enabled state from this action, so it can be used only while the
  // account tab is in front.
  fbtnView->setDefaultAction(r.Action(QStringLiteral("actView")));
  fbtnView->setMenu(viewMenu);
}

// Shows the window modally and returns when it closes. The window keeps pointers to the arguments
// given by reference, so they must outlive it.
void TMapQueryForm::Execute(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
                            TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint)
{
  Prepare(xCommand, xProject, xMapSelection, std::move(xOnRefreshDisplay), xPreferences, xPoint);
  exec();
}

void TMapQueryForm::Prepare(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
                            TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint)
{
  // An optional makes the wait cursor conditional and still keeps it until the end of the method.
  std::optional<TWaitCursor> wait;
  if (HourglassOnOpen())
    wait.emplace();
  fFormSizeFile = GetFormSizeFileName(QStringLiteral("Terivane"));
  RestoreWidgetSizeBeside(*this, fFormName, fFormSizeFile, xPoint);
  fPageControl->setCurrentIndex(0);
  fCommandCenter = &xCommand;
  fProject = &xProject;
  fSelection = &xMapSelection;
  fOnRefreshDisplay = std::move(xOnRefreshDisplay);
  fPreferences = &xPreferences;
  fAlignment = xCommand.Alignment();
  // The order matters from here on. LoadSorts needs the preferences, CreateChecks fills the lists
  // whose sizes set the row counts, and the commands and captions take their names from the
  // alignment.
  LoadSorts();
  CreateChecks(xMapSelection);
  BuildCommands();
  SetCaptions();

  SetupLevelGrids();
  SetupZipGrid();
  FillZipGrid();
  SizeZipColumns();
  // Decided once, from the lists created for the whole selection. Unchecking items later may empty
  // the account list, but the tab stays visible.
  const bool accounts = !fAccountList.empty();
  fDataPageControl->setTabVisible(AccountPage(), accounts);
  if (accounts) {
    SetupAccountGrid();
    FillAccountGrid();
  }
  // The grids are already filled, so moving to the first tab must not run ShowDataPage and fill
  // one again. The command update it would have done follows below.
  const QSignalBlocker block(fDataPageControl);
  fDataPageControl->setCurrentIndex(0);
  UpdateButtons();
  fCommands->UpdateAll();
}

void TMapQueryForm::SetCaptions()
{
  const TSalesForceAlignment& a = Alignment();
  fDataPageControl->setTabText(ZipPage(), a.Zipcode().ShapeNamePlural());
  fDataPageControl->setTabText(AccountPage(), a.Account().AccountPlural());
  SetLevelCaptions();
}

bool TMapQueryForm::OnActionsPage() const
{
  return fPageControl->currentIndex() == 1;
}

// Looked up by widget because AddGridPage shifts the tab: the index is 0 at first and 2 after two
// pages have been added.
int TMapQueryForm::ZipPage() const
{
  return fDataPageControl->indexOf(fZipPage);
}

int TMapQueryForm::AccountPage() const
{
  return fDataPageControl->indexOf(fAccountPage);
}

// On the first page Next needs at least one checked item. On the actions page it needs a chosen
// action whose input is complete, such as a valid new ID.
void TMapQueryForm::UpdateButtons()
{
  if (!OnActionsPage()) {
    fbtnNext->setEnabled(CheckedCount() > 0);
    fbtnBack->setEnabled(false);
  } else {
    fbtnNext->setEnabled(ActionChosen() && ActionReady());
    fbtnBack->setEnabled(true);
  }
  fbtnClose->setEnabled(true);
}

void TMapQueryForm::btnNextClick()
{
  // The double click in eventFilter calls this method directly, past the button's own disabled
  // state, so the state is tested here.
  if (!fbtnNext->isEnabled())
    return;
  if (!OnActionsPage()) {
    // The action controls are filled before their page comes to the front.
    PrepareActions();
    if (FinishCaption())
      fbtnNext->setText(QStringLiteral("Finish"));
    fPageControl->setCurrentIndex(1);
  } else {
    // The window is hidden before the action runs. The inner block ends the wait cursor before the
    // window is closed.
    hide();
    {
      const TWaitCursor wait;
      PerformAction();
    }
    SaveAndClose();
  }
  UpdateButtons();
}

void TMapQueryForm::btnBackClick()
{
  // Set without asking FinishCaption(), since it does no harm when the text never changed.
  fbtnNext->setText(QStringLiteral("Next"));
  fPageControl->setCurrentIndex(0);
  UpdateButtons();
}

// Can be called by code as well as by the tab signal. For a tab that is not in front it just
// switches, and the signal brings it back with matching indexes, so the grid is filled once.
void TMapQueryForm::ShowDataPage(int index)
{
  if (fDataPageControl->currentIndex() != index) {
    fDataPageControl->setCurrentIndex(index);  // comes back here
    return;
  }
  if (index == ZipPage())
    FillZipGrid();
  else if (index == AccountPage()) {
    // A hidden account page was not set up by Prepare, so it has no columns to fill.
    if (fDataPageControl->isTabVisible(AccountPage()))
      FillAccountGrid();
  } else
    FillLevelPage(index);
  // The View command depends on which tab is in front.
  fCommands->UpdateAll();
}

// The Close button, the end of an action, done() and closeEvent all lead here, so fClosed makes
// sure that size and sorts are saved once. Without Prepare there are no preferences and the sorts
// are skipped.
void TMapQueryForm::SaveAndClose()
{
  if (!fClosed) {
    fClosed = true;
    SaveWidgetSize(*this, fFormName, fFormSizeFile);
    if (fPreferences)
      SaveSorts();
  }
  // The qualified call matters: the class's own done() comes back to this method and would recurse
  // without end.
  QDialog::done(QDialog::Rejected);
}

// QDialog's accept and reject go through done, so Escape saves the size and sorts too.
void TMapQueryForm::done(int result)
{
  (void)result;
  SaveAndClose();
}

void TMapQueryForm::closeEvent(QCloseEvent* event)
{
  SaveAndClose();
  event->accept();
}

bool TMapQueryForm::eventFilter(QObject* watched, QEvent* event)
{
  // A double click on an action button chooses it and finishes.
  if (event->type() == QEvent::MouseButtonDblClick)
    if (auto* rb = qobject_cast<QRadioButton*>(watched); rb && rb->isEnabled() && rb->property("queryAction").toBool()) {
      rb->setChecked(true);
      // setChecked does not emit clicked, so the signal is sent by hand. The button's handler can
      // then prepare its input, such as a proposed ID, and enable Next before btnNextClick tests
      // it.
      Q_EMIT rb->clicked(true);
      btnNextClick();
      return true;
    }
  return QDialog::eventFilter(watched, event);
}

void TMapQueryForm::RunOptimizer(TCommandCenter& center, TProject& project, TOptScope& scope)
{
  TOptimizerForm form(this);
  form.Execute(center, project, TOptimizationMode::omQueryOptimize, &scope);
}

// The raised stamp tells SortAccountData that values may have changed, so its remembered order is
// not used again. It rises even when no display callback is set.
void TMapQueryForm::Refresh() const
{
  ++fChangeStamp;
  if (fOnRefreshDisplay)
    fOnRefreshDisplay();
}

// ---------------------------------------------------------------------------
// Member lists and the highlight

void TMapQueryForm::BuildZipList()
{
  // The list follows the order of the member territories. Anything sorted before is lost, so
  // FillZipGrid sorts again after each rebuild.
  fZipList.clear();
  for (const TTerritory* t : MemberTerritories())
    for (TZipcode* z : t->Zipcodes())
      fZipList.push_back(z);
}

// For unchanged members the result comes out in the same order each time, which lets
// SortAccountData recognise the list by comparing it with the one it sorted last.
void TMapQueryForm::BuildAccountList()
{
  fAccountList.clear();
  for (const TTerritory* t : MemberTerritories())
    for (TAccount* a : t->Accounts())
      fAccountList.push_back(a);
}

// Works on the selection's own shape. It is cleared first, so with no checked shapes the highlight
// ends up empty.
void TMapQueryForm::UpdateSelectionShape()
{
  TGeoShape& shape = fSelection->SelectedShape();
  shape.Clear();
  TGeoShapeList shapes;
  CheckedShapes(shapes);
  if (shapes.Count() > 0)
    fSelection->SelectedShape().MergeShapeList(shapes);
}

// Writes the count into the first cell of the last row and gives Next the same condition that
// UpdateButtons applies on the first page.
void TMapQueryForm::ShowCheckedCount(TTableGrid& itemGrid)
{
  const int count = CheckedCount();
  itemGrid.SetCell(0, itemGrid.RowCount() - 1, CountText(count));
  fbtnNext->setEnabled(count > 0);
}

std::optional<TColor> TMapQueryForm::AskColor(TColor current, const TColorPaletteList& palettes) const
{
  TColorRequest request;
  // Keeps the low 24 bits, so 0x01FF8040 becomes 0xFF8040 and flags in the top byte do not reach
  // the dialog.
  request.fColor = current & 0xFFFFFF;
  if (const TColorPalette* palette = palettes.Current())
    request.fCustomColors = palette->FirstColors(TColorRequest::kCustomSlots);
  return Prompts().ChooseColor(request);
}

// ---------------------------------------------------------------------------
// Grid look shared by the grids

void TMapQueryForm::CommonGridLook(TTableGrid& grid, int cols, int rows, int stretchCol)
{
  // Leaves the grid without events, so a caller has to attach its own once headers are written.
  // Old merges are split before the size changes, so none is carried into the new layout.
  grid.SetEvents(nullptr);
  grid.BeginUpdate();
  grid.SplitAllCells();
  grid.ClearAll();
  grid.SetSize(cols, rows);
  grid.SetFixedRows(2);
  TGridLook look;
  look.fGridStyle = fPreferences->GridStyle();
  look.fFontSize = fPreferences->GridFontSize();
  look.fSelectionColor = LightenColor(fPreferences->GridSelectionColor(), 0.5);
  // The last row floats only when it holds totals.
  look.fFloatingFooter = fMemberTotals;
  look.fRowHeight = kQueryRowHeight;
  // The grid fills its page: the name column takes what the others leave.
  look.fStretchCol = stretchCol;
  grid.SetLook(look);
  grid.EndUpdate();
}

// Rows 0 and 1 are headers. With totals the last row is a footer and keeps its own background: 5
// members make 8 rows, of which rows 2 to 6 get the row colour.
void TMapQueryForm::DataRowLook(const TTableGrid& grid, int aRow, TGridCellLook& look) const
{
  look.fBold = aRow == 0;
  if (aRow >= 2 && aRow < grid.RowCount() - (fMemberTotals ? 1 : 0))
    look.fBackground = RowBackground(fPreferences, aRow, false);
}

// Headers and the totals row get no border from here. Without totals the last row is a data row
// and is given an ending different from the rows above it.
std::optional<TGridBorder> TMapQueryForm::DataRowBorder(const TTableGrid& grid, int aRow) const
{
  if (!fMemberTotals) {
    if (aRow < 2)
      return std::nullopt;
    const bool last = aRow == grid.RowCount() - 1;
    return TGridBorder{!last, 0x808080, last ? 2 : 1};
  }
  if (aRow < 2 || aRow >= grid.RowCount() - 1)
    return std::nullopt;
  return TGridBorder{true, kTableSilver};
}

// ---------------------------------------------------------------------------
// Zip-code grid

void TMapQueryForm::SetupZipGrid()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  const int t = a.DataDefinition().ZipcodeTextCount();
  TTableGrid& g = *fZipGrid;
  // The grid asks for cell text when it needs it, so sorting fZipList changes what is shown
  // without rewriting cells. Only headers and totals are stored.
  g.SetCellSource([this](int c, int r) { return ZipCellText(c, r); });
  // Two header rows and one footer surround the zip codes, so 4 of them need 7 rows. With 2
  // segments, 3 numeric fields and 1 text field there are 9 columns: segments at 3 and 4, numbers
  // at 5 to 7, text at 8. Column 1, the name, takes the spare width.
  CommonGridLook(g, 3 + s + n + t, int(fZipList.size()) + 3, 1);
  g.BeginUpdate();
  const QStringList fixed = {QStringLiteral("ID"), QStringLiteral("Name"), a.Territory().TerritoryName()};
  for (int c = 0; c < 3; ++c) {
    g.SetCell(c, 0, fixed[c]);
    // These three have no group caption, so their titles span both header rows.
    g.MergeCells(c, 0, 1, 2);
  }
  SetGroupCaptions(g, 3, s, a.Account().AccountPlural(), [&](int i) { return reports::SegmentTitle(a, i); });
  SetGroupCaptions(g, 3 + s, n, QStringLiteral("Numeric Data"),
                   [&](int i) { return a.DataDefinition().GetData(i)->Name(); });
  SetGroupCaptions(g, 3 + s + n, t, QStringLiteral("Text Data"),
                   [&](int i) { return a.DataDefinition().ZipcodeTextData(i)->Name(); });
  g.EndUpdate();
  g.SetEvents(fZipEvents.get());
}

QString TMapQueryForm::ZipCellText(int aCol, int aRow) const
{
  // For a header row the subtraction wraps round to a huge number, which is why aRow is tested as
  // well. The footer gives i equal to the list size and so gets no text here.
  const std::size_t i = std::size_t(aRow - 2);
  if (aRow < 2 || i >= fZipList.size())
    return QString();
  const TSalesForceAlignment& a = Alignment();
  const TZipcode* z = fZipList[i];
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  switch (aCol) {
  case 0: return z->ID();
  case 1: return z->Name();
  case 2: return LevelMemberText(z->Territory(), QStringLiteral("Unassigned"));
  default: break;
  }
  if (aCol < 3 + s)
    return CountText(z->SegmentCount(aCol - 3));
  if (aCol < 3 + s + n) {
    // With 2 segments, column 6 is field 1. The cell adds the zip code's own value to that of its
    // accounts; the sort and the total use the same sum.
    const int field = aCol - 3 - s;
    return NumberText(a, field, z->GetNumbericData(field) + z->GetAccountData(field));
  }
  return z->GetTextData(aCol - 3 - s - n);
}

void TMapQueryForm::SortZipcodeData()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  const int tc = a.DataDefinition().ZipcodeTextCount();
  // Brings a remembered index back into range when the fields have changed: 7 with 3 fields
  // becomes 2. With no fields the result is 0, not -1.
  const auto clamp = [](int v, int count) { return std::max(0, std::min(v, count - 1)); };
  if (fZipcodeSortType == ctNumericData)
    fZipcodeSortIndex = clamp(fZipcodeSortIndex, n);
  else if (fZipcodeSortType == ctTextData)
    fZipcodeSortIndex = clamp(fZipcodeSortIndex, tc);
  else if (fZipcodeSortType == ctSegment)
    fZipcodeSortIndex = clamp(fZipcodeSortIndex, s);
  const int index = fZipcodeSortIndex;
  const auto byID = [](const TZipcode* x, const TZipcode* y) { return OrdinalCompare(x->ID(), y->ID()); };
  const auto value = [index](const TZipcode* z) { return z->GetNumbericData(index) + z->GetAccountData(index); };
  // Compares in ascending order and leaves the direction to SortByCompare. Equal values fall back
  // to the ID, so the order does not depend on how the list was built.
  const auto compare = [&](const TZipcode* x, const TZipcode* y) -> int {
    switch (fZipcodeSortType) {
    case ctName: {
      const int c = OrdinalCompare(x->Name(), y->Name());
      return c != 0 ? c : byID(x, y);
    }
    case ctTerritory:
      return CompareOwners(x->Territory(), y->Territory(), true, [](const TTerritory* o) { return o->Name(); },
                           [&] { return byID(x, y); });
    case ctSegment: {
      const int vx = x->SegmentCount(index), vy = y->SegmentCount(index);
      if (vx != vy)
        return vx < vy ? -1 : 1;
      // Equal segment counts are ordered by territory ID and then by zip-code ID. A zip code
      // without a territory counts as having an empty territory ID.
      const QString ix = x->Territory() ? x->Territory()->ID() : QString();
      const QString iy = y->Territory() ? y->Territory()->ID() : QString();
      const int c = OrdinalCompare(ix, iy);
      return c != 0 ? c : byID(x, y);
    }
    case ctNumericData: {
      const double vx = value(x), vy = value(y);
      return vx != vy ? (vx < vy ? -1 : 1) : byID(x, y);
    }
    case ctTextData: {
      const int c = OrdinalCompare(x->GetTextData(index), y->GetTextData(index));
      return c != 0 ? c : byID(x, y);
    }
    default:
      return byID(x, y);
    }
  };
  switch (fZipcodeSortType) {
  case ctName:
    // The sort key is a view and not a copy, so it relies on the zip code's own string staying in
    // place during the sort.
    SortByText(fZipList, fZipcodeSortAscending, [](const TZipcode* z) { return QStringView(z->Name()); }, byID);
    break;
  case ctTerritory:
  case ctSegment:
  case ctNumericData:
  case ctTextData: SortByCompare(fZipList, fZipcodeSortAscending, compare); break;
  default:
    SortByText(fZipList, fZipcodeSortAscending, [](const TZipcode* z) { return QStringView(z->ID()); },
               [](const TZipcode*, const TZipcode*) { return 0; });
    break;
  }

  fZipIcon = TTableIcon();
  // Works out the header cell that shows the arrow, using the column layout of SetupZipGrid.
  // Grouped columns use row 1, as row 0 holds the group caption: numeric field 1 with 2 segments
  // gives column 3 + 2 + 1 = 6.
  switch (fZipcodeSortType) {
  case ctID: fZipIcon = {0, 0}; break;
  case ctName: fZipIcon = {1, 0}; break;
  case ctTerritory: fZipIcon = {2, 0}; break;
  case ctSegment: fZipIcon = {3 + index, 1}; break;
  case ctNumericData: fZipIcon = {3 + s + index, 1}; break;
  case ctTextData: fZipIcon = {3 + s + n + index, 1}; break;
  default: break;
  }
  // For an empty group the index was clamped to 0, which would point at a column of the next
  // group. Without segments, column 3 is the first numeric field, so the arrow is dropped.
  if ((fZipcodeSortType == ctSegment && s == 0) || (fZipcodeSortType == ctNumericData && n == 0) ||
      (fZipcodeSortType == ctTextData && tc == 0))
    fZipIcon = TTableIcon();
  // This grid shows the pictures the other way round.
  if (fZipIcon.IconCol >= 0)
    fZipGrid->SetImage(fZipIcon.IconCol, fZipIcon.IconRow, fZipcodeSortAscending ? kImage15 : kImage16);
}

void TMapQueryForm::FillZipGrid()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  TTableGrid& g = *fZipGrid;
  // The method itself neither attaches the events again nor ends the update; both are left to the
  // guard.
  TGridUpdateGuard guard(g, fZipEvents.get());
  g.SetEvents(nullptr);
  g.BeginUpdate();
  // The old arrow has to go first, because SortZipcodeData overwrites the remembered cell and a
  // new setup may change the grid's size.
  if (fZipIcon.IconCol >= 0)
    g.RemoveImage(fZipIcon.IconCol, fZipIcon.IconRow);
  BuildZipList();
  // A new layout is needed only when the number of zip codes has changed. The 3 stands for two
  // headers and the footer, as in SetupZipGrid.
  if (g.RowCount() != int(fZipList.size()) + 3) {
    SetupZipGrid();
    SizeZipColumns();
  }
  SortZipcodeData();
  // The cells are read from the list; the total adds what they show.
  std::vector<double> segmentSum(std::size_t(s), 0), dataSum(std::size_t(n), 0);
  // Sums the same expressions that ZipCellText shows. Names, territories and text fields get no
  // total.
  for (const TZipcode* z : fZipList) {
    for (int i = 0; i < s; ++i)
      segmentSum[std::size_t(i)] += z->SegmentCount(i);
    for (int i = 0; i < n; ++i)
      dataSum[std::size_t(i)] += z->GetNumbericData(i) + z->GetAccountData(i);
  }
  const int r = g.RowCount() - 1;
  g.SetCell(0, r, CountText(double(fZipList.size())));
  for (int i = 0; i < s; ++i)
    g.SetCell(3 + i, r, CountText(segmentSum[std::size_t(i)]));
  for (int i = 0; i < n; ++i)
    g.SetCell(3 + s + i, r, NumberText(a, i, dataSum[std::size_t(i)]));
  guard.Built();
}

// Text fields, from column 3 + s + n on, are not sized here.
void TMapQueryForm::SizeZipColumns()
{
  const int s = Alignment().Account().Segment().Count();
  const int n = Alignment().DataDefinition().NumericCount();
  for (int c = 0; c <= 2; ++c)
    AutoSizeSampled(*fZipGrid, c, 10);
  SizeColumnGroup(*fZipGrid, 3, s, 1.1);
  SizeColumnGroup(*fZipGrid, 3 + s, n, 1.1);
}

// Turns a column into a sort type and index by the ranges SetupZipGrid laid out. With 2 segments
// and 3 numeric fields, column 4 is segment 1 and column 7 is numeric field 2.
void TMapQueryForm::ZipClickCell(int aCol, int aRow)
{
  // In row 0 only the three merged titles sort; the rest of that row holds group captions. Data
  // rows and a grid being edited do not react.
  if (fZipGrid->Editing() || aRow >= 2 || (aRow == 0 && aCol > 2))
    return;
  const int s = Alignment().Account().Segment().Count();
  const int n = Alignment().DataDefinition().NumericCount();
  const int tc = Alignment().DataDefinition().ZipcodeTextCount();
  TMapQueryAccountColumnType type = ctNone;
  int index = -1;
  if (aCol == 0)
    type = ctID;
  else if (aCol == 1)
    type = ctName;
  else if (aCol == 2)
    type = ctTerritory;
  else if (aCol < 3 + s)
    type = ctSegment, index = aCol - 3;
  else if (aCol < 3 + s + n)
    type = ctNumericData, index = aCol - 3 - s;
  else if (aCol < 3 + s + n + tc)
    type = ctTextData, index = aCol - 3 - s - n;
  if (type == fZipcodeSortType && ((type != ctSegment && type != ctNumericData) || index == fZipcodeSortIndex))
    fZipcodeSortAscending = !fZipcodeSortAscending;
  fZipcodeSortType = type;
  fZipcodeSortIndex = index;
  // The refill sorts by the new fields and moves the arrow.
  FillZipGrid();
}

void TMapQueryForm::ZipCellColor(int aCol, int aRow, TGridCellLook& look)
{
  DataRowLook(*fZipGrid, aRow, look);
  // Marks an unassigned zip code in the territory column. The list is checked as well as the grid
  // because the two may differ in size between a rebuild and the next fill.
  if (aCol == 2 && aRow >= 2 && aRow < fZipGrid->RowCount() - 1 && std::size_t(aRow - 2) < fZipList.size() &&
      !fZipList[std::size_t(aRow - 2)]->Territory())
    look.fFontColor = kTableBlue;
}

Qt::Alignment TMapQueryForm::ZipAlignment(int aCol, int aRow) const
{
  // IDs and the captions above the groups are centred; the rest is set to the right.
  if ((aRow == 0 && aCol > 2) || aCol == 0)
    return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignRight | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------
// Account grid

void TMapQueryForm::BuildAccountColumns()
{
  // fColumnType is the one description of the account grid: captions, cell text, sorting,
  // alignment and widths all look a column up here. It must be rebuilt when a View setting
  // changes.
  fColumnType.clear();
  const TPreferences& p = *fPreferences;
  const auto add = [this](TMapQueryAccountColumnType t, int index = 0) { fColumnType.push_back({t, index}); };
  add(ctID);
  add(ctName);
  if (p.QueryFormAccountShowAddress())
    for (TMapQueryAccountColumnType t : {ctAddress1, ctAddress2, ctCity, ctState, ctZipcode})
      add(t);
  // ToggleView does not change this setting or the override one; they are only read here.
  if (p.QueryFormAccountShowLatLong()) {
    add(ctLatitude);
    add(ctLongitude);
  }
  if (p.QueryFormAccountShowSegment())
    add(ctSegment);
  add(ctTerritory);
  if (p.QueryFormAccountShowOverride())
    add(ctOverride);
  const TDataDefinition& dd = Alignment().DataDefinition();
  if (p.QueryFormAccountShowTextData())
    for (int i = 0; i < dd.AccountTextCount(); ++i)
      add(ctTextData, i);
  if (p.QueryFormAccountShowNumericData())
    for (int i = 0; i < dd.AccountDataCount(false); ++i)
      add(ctNumericData, dd.GetAccountData(i)->Index());
}

void TMapQueryForm::SetupAccountGrid()
{
  BuildAccountColumns();
  const TSalesForceAlignment& a = Alignment();
  TTableGrid& g = *fAccountGrid;
  g.SetCellSource([this](int c, int r) { return AccountCellText(c, r); });
  // Finds the column that takes the spare width. BuildAccountColumns adds the name second, so this
  // is column 1.
  const auto name = std::find_if(fColumnType.begin(), fColumnType.end(),
                                 [](const TColumnRecord& rec) { return rec.ColumnType == ctName; });
  CommonGridLook(g, int(fColumnType.size()), MemberRows(fAccountList.size()),
                 name == fColumnType.end() ? -1 : int(name - fColumnType.begin()));
  g.BeginUpdate();
  const int cols = int(fColumnType.size());
  // The step is left to the body, because a run of data columns is handled in one go.
  for (int c = 0; c < cols;) {
    const TColumnRecord& rec = fColumnType[std::size_t(c)];
    int span = 1;
    // Counts neighbours of the same data type: two text fields followed by one numeric field give
    // a span of 2 and then a span of 1. Other types keep a span of 1.
    while (c + span < cols && fColumnType[std::size_t(c + span)].ColumnType == rec.ColumnType &&
           (rec.ColumnType == ctTextData || rec.ColumnType == ctNumericData))
      ++span;
    const auto both = [&](const QString& caption) {
      g.SetCell(c, 0, caption);
      g.MergeCells(c, 0, 1, 2);
    };
    switch (rec.ColumnType) {
    case ctID: both(QStringLiteral("ID")); break;
    case ctName: both(QStringLiteral("Name")); break;
    case ctSegment: both(QStringLiteral("Segment")); break;
    case ctTerritory: both(a.Territory().TerritoryName()); break;
    case ctOverride: both(QStringLiteral("Override")); break;
    case ctAddress1:
      g.SetCell(c, 0, QStringLiteral("Address"));
      g.MergeCells(c, 0, 5, 1);
      g.SetCell(c, 1, QStringLiteral("Street"));
      break;
    case ctCity: g.SetCell(c, 1, QStringLiteral("City")); break;
    case ctState: g.SetCell(c, 1, QStringLiteral("State")); break;
    case ctZipcode: g.SetCell(c, 1, a.Zipcode().ShapeName()); break;
    case ctLatitude:
      g.SetCell(c, 0, QStringLiteral("Coordinates"));
      // Relies on the longitude column following directly, as BuildAccountColumns adds the two as
      // a pair.
      g.MergeCells(c, 0, 2, 1);
      g.SetCell(c, 1, QStringLiteral("Latitude"));
      break;
    case ctLongitude: g.SetCell(c, 1, QStringLiteral("Longitude")); break;
    case ctTextData:
    case ctNumericData:
      g.SetCell(c, 0, rec.ColumnType == ctTextData ? QStringLiteral("Text Data") : QStringLiteral("Numeric Data"));
      if (span > 1)
        g.MergeCells(c, 0, span, 1);
      for (int i = 0; i < span; ++i) {
        const TColumnRecord& r = fColumnType[std::size_t(c + i)];
        g.SetCell(c + i, 1,
                  r.ColumnType == ctTextData ? a.DataDefinition().AccountTextData(r.Index)->Name()
                                             : a.DataDefinition().GetData(r.Index)->Name());
      }
      // The captions of the whole run are written, so the loop jumps behind it; continue skips the
      // single step at the end.
      c += span;
      continue;
    default: break;
    }
    ++c;
  }
  g.EndUpdate();
  g.SetEvents(fAccountEvents.get());
}

// Returns -1 when the sorted column is not shown. The accounts are then still sorted by it, but no
// header carries an arrow.
int TMapQueryForm::AccountSortColumn() const
{
  const int type = fPreferences->QueryFormAccountSortType();
  const int index = fPreferences->QueryFormAccountSortIndex();
  for (std::size_t c = 0; c < fColumnType.size(); ++c) {
    const TColumnRecord& rec = fColumnType[c];
    if (rec.ColumnType != type)
      continue;
    // The index tells columns of the two data types apart; for the others the type alone is
    // enough.
    if ((type == ctNumericData || type == ctTextData) && rec.Index != index)
      continue;
    return int(c);
  }
  return -1;
}

void TMapQueryForm::SortAccountData()
{
  const int type = fPreferences->QueryFormAccountSortType();
  const int index = fPreferences->QueryFormAccountSortIndex();
  const bool ascending = fPreferences->QueryFormAccountSortAscending();
  // Types that define no order leave the list as it was built.
  if (type == ctNone || type == ctOverride || type == kNoAccountSort || type < 0 || type > ctTextData)
    return;
  // A field sort applies only to a field the accounts have.
  const TDataDefinition& dd = Alignment().DataDefinition();
  if ((type == ctTextData && (index < 0 || index >= dd.AccountTextCount())) ||
      (type == ctNumericData && (index < 0 || index >= dd.NumericCount())))
    return;
  // Nothing changed since the last sort of the same list: its result, or
  // for the other direction its reverse (the order is total, the positions
  // of the built list breaking the last ties).
  TAccountSortMemo& memo = fAccountSortMemo;
  if (memo.fStamp == fChangeStamp && memo.fType == type && memo.fIndex == index && memo.fBuilt == fAccountList) {
    if (memo.fAscending != ascending) {
      std::reverse(memo.fSorted.begin(), memo.fSorted.end());
      memo.fAscending = ascending;
    }
    fAccountList = memo.fSorted;
    return;
  }
  // Remembered before sorting, because the next call compares a freshly built list, not a sorted
  // one.
  memo.fBuilt = fAccountList;
  SortAccountList(type, index, ascending);
  memo.fSorted = fAccountList;
  // Refresh raises the stamp, so after a change the same accounts are sorted anew even if list and
  // column are equal.
  memo.fStamp = fChangeStamp;
  memo.fType = type;
  memo.fIndex = index;
  memo.fAscending = ascending;
}

// The comparisons are written for ascending order and the direction goes to the sort helpers.
// Equal keys fall back to the account ID. Plain text columns return from the switch below;
// coordinates, territory and data fields reach the general compare at the end.
void TMapQueryForm::SortAccountList(int type, int index, bool ascending)
{
  const auto byID = [](const TAccount* x, const TAccount* y) { return OrdinalCompare(x->ID(), y->ID()); };
  const auto text = [&](const TAccount* x, const TAccount* y, const QString& (TCustomAccount::*get)() const) {
    const int c = OrdinalCompare((x->*get)(), (y->*get)());
    return c != 0 ? c : byID(x, y);
  };
  const auto number = [&](double vx, double vy, const TAccount* x, const TAccount* y) {
    return vx != vy ? (vx < vy ? -1 : 1) : byID(x, y);
  };
  const auto compare = [&](const TAccount* x, const TAccount* y) -> int {
    switch (type) {
    case ctID: return byID(x, y);
    case ctName: return text(x, y, &TCustomAccount::Name);
    case ctAddress1: return text(x, y, &TCustomAccount::StreetAddress);
    case ctAddress2: return text(x, y, &TCustomAccount::StreetAddress2);
    case ctCity: return text(x, y, &TCustomAccount::City);
    case ctState: return text(x, y, &TCustomAccount::State);
    case ctZipcode: return text(x, y, &TCustomAccount::Zipcode);
    // Compares the stored Mercator value directly. It grows with the latitude, so the order is the
    // same as for the converted value in the cell.
    case ctLatitude: return number(x->Latitude(), y->Latitude(), x, y);
    case ctLongitude: return number(x->Longitude(), y->Longitude(), x, y);
    case ctSegment: return text(x, y, &TCustomAccount::Segment);
    case ctTerritory:
      return CompareOwners(x->Territory(), y->Territory(), false, [](const TTerritory* o) { return o->ID(); },
                           [&] { return byID(x, y); });
    case ctTextData: {
      const int c = OrdinalCompare(x->TextData().value(index), y->TextData().value(index));
      return c != 0 ? c : byID(x, y);
    }
    case ctNumericData: return number(x->GetData(index), y->GetData(index), x, y);
    default: return 0;
    }
  };
  // The text keys sort on their views; ties by ID.
  const auto byText = [&](const QString& (TCustomAccount::*get)() const) {
    SortByText(fAccountList, ascending, [get](const TAccount* x) { return QStringView((x->*get)()); }, byID);
  };
  switch (type) {
  // An ID sort has nothing further to break ties with, so equal IDs compare as equal.
  case ctID: SortByText(fAccountList, ascending, [](const TAccount* x) { return QStringView(x->ID()); },
                        [](const TAccount*, const TAccount*) { return 0; });
    return;
  case ctName: byText(&TCustomAccount::Name); return;
  case ctAddress1: byText(&TCustomAccount::StreetAddress); return;
  case ctAddress2: byText(&TCustomAccount::StreetAddress2); return;
  case ctCity: byText(&TCustomAccount::City); return;
  case ctState: byText(&TCustomAccount::State); return;
  case ctZipcode: byText(&TCustomAccount::Zipcode); return;
  case ctSegment: byText(&TCustomAccount::Segment); return;
  default: break;
  }
  SortByCompare(fAccountList, ascending, compare);
}

// Gives the grid its text on request, like ZipCellText. Headers, a totals row and columns outside
// fColumnType get an empty string.
QString TMapQueryForm::AccountCellText(int aCol, int aRow) const
{
  const std::size_t i = std::size_t(aRow - 2);
  if (aRow < 2 || i >= fAccountList.size() || aCol < 0 || aCol >= int(fColumnType.size()))
    return QString();
  const TAccount* x = fAccountList[i];
  const TColumnRecord& rec = fColumnType[std::size_t(aCol)];
  switch (rec.ColumnType) {
  case ctID: return x->ID();
  case ctName: return x->Name();
  case ctAddress1: return x->StreetAddress();
  case ctAddress2: return x->StreetAddress2();
  case ctCity: return x->City();
  case ctState: return x->State();
  case ctZipcode: return x->Zipcode();
  // Latitude is stored as a Mercator value and is converted for display; longitude is shown as
  // stored.
  case ctLatitude: return FormatNumber(MercatorToLatitude(x->Latitude()), 4, true);
  case ctLongitude: return FormatNumber(x->Longitude(), 4, true);
  case ctSegment: return x->Segment();
  case ctTerritory: return x->Territory() ? x->Territory()->ID() : QStringLiteral("Not Assigned");
  case ctOverride: return x->IsOverride() ? QStringLiteral("Yes") : QStringLiteral("-");
  case ctNumericData: return NumberText(Alignment(), rec.Index, x->GetData(rec.Index));
  case ctTextData: return x->TextData().value(rec.Index);
  default: return QString();
  }
}

void TMapQueryForm::FillAccountGrid()
{
  const TSalesForceAlignment& a = Alignment();
  TTableGrid& g = *fAccountGrid;
  TGridUpdateGuard guard(g, fAccountEvents.get());
  g.SetEvents(nullptr);
  g.BeginUpdate();
  BuildAccountList();
  // A changed number of accounts needs a new layout. A changed set of columns does not show in the
  // row count, which is why ToggleView calls SetupAccountGrid itself.
  if (g.RowCount() != MemberRows(fAccountList.size()))
    SetupAccountGrid();
  SortAccountData();
  // Hiding columns may have left the remembered column outside the grid, so it is tested before
  // its arrow is removed.
  if (fAccountIcon.IconCol >= 0 && fAccountIcon.IconCol < g.ColCount())
    g.RemoveImage(fAccountIcon.IconCol, fAccountIcon.IconRow);
  fAccountIcon = TTableIcon();
  if (const int col = AccountSortColumn(); col >= 0) {
    // Grouped columns show the arrow in row 1, below the group caption; others show it in their
    // merged title in row 0.
    fAccountIcon = {col, IsGroupedColumn(fColumnType[std::size_t(col)].ColumnType) ? 1 : 0};
    g.SetImage(col, fAccountIcon.IconRow, fPreferences->QueryFormAccountSortAscending() ? kImage16 : kImage15);
  }
  if (!fMemberTotals)
    StoreLastRow(g, [this](int c, int r) { return AccountCellText(c, r); });
  const int total = g.RowCount() - 1;
  const TAccountColumnWidths& widths = a.Account().ColumnWidth();
  for (std::size_t c = 0; c < fColumnType.size(); ++c) {
    const TColumnRecord& rec = fColumnType[c];
    const int col = int(c);
    // With totals, the ID column shows the number of accounts and the numeric columns show their
    // sums.
    if (fMemberTotals && rec.ColumnType == ctID) {
      g.SetCell(col, total, CountText(double(fAccountList.size())));
    } else if (fMemberTotals && rec.ColumnType == ctNumericData) {
      double sum = 0;
      for (const TAccount* x : fAccountList)
        sum += x->GetData(rec.Index);
      g.SetCell(col, total, NumberText(a, rec.Index, sum));
    }
    int stored = -1;
    switch (rec.ColumnType) {
    case ctID: stored = widths.ID; break;
    case ctName: stored = widths.Name; break;
    case ctAddress1: stored = widths.Street1; break;
    case ctAddress2: stored = widths.Street2; break;
    case ctCity: stored = widths.City; break;
    case ctState: stored = widths.State; break;
    case ctZipcode: stored = widths.Zipcode; break;
    case ctLatitude: stored = widths.Latitude; break;
    case ctLongitude: stored = widths.Longitude; break;
    case ctSegment: stored = widths.Segment; break;
    case ctTerritory: stored = widths.Territory; break;
    case ctTextData: stored = a.DataDefinition().AccountTextData(rec.Index)->ColWidth(); break;
    case ctNumericData: stored = a.DataDefinition().GetData(rec.Index)->ColWidth(); break;
    default: break;
    }
    // A width left by AccountColumnSized wins over measuring. Zero, a negative value or the
    // initial -1 means that none is stored.
    if (stored > 0) {
      g.SetColumnWidth(col, stored);
    } else {
      AutoSizeSampled(g, col, 0);
      // Long free texts are cut at 100 pixels; a number always shows whole.
      if (rec.ColumnType != ctNumericData)
        g.SetColumnWidth(col, std::min(g.ColWidth(col), 100));
    }
  }
  guard.Built();
}

// The account sort is kept in the preferences, not in the form, so a change here is there the next
// time a query window opens.
void TMapQueryForm::AccountClickCell(int aCol, int aRow)
{
  if (aRow >= 2 || aCol < 0 || aCol >= int(fColumnType.size()))
    return;
  const TColumnRecord& rec = fColumnType[std::size_t(aCol)];
  // Row 0 above a grouped column is a caption shared by several columns, so it cannot say which
  // one to sort by.
  if (aRow == 0 && IsGroupedColumn(rec.ColumnType))
    return;
  TPreferences& p = *fPreferences;
  // A second click on the sorted column turns the direction round. Another column takes over type
  // and index and keeps the direction.
  if (AccountSortColumn() == aCol)
    p.SetQueryFormAccountSortAscending(!p.QueryFormAccountSortAscending());
  else {
    p.SetQueryFormAccountSortType(rec.ColumnType);
    p.SetQueryFormAccountSortIndex(rec.Index);
  }
  FillAccountGrid();
}

void TMapQueryForm::AccountCellColor(int aCol, int aRow, TGridCellLook& look)
{
  DataRowLook(*fAccountGrid, aRow, look);
  if (aRow >= 2 && aRow < fAccountGrid->RowCount() - 1 && aCol < int(fColumnType.size()) &&
      std::size_t(aRow - 2) < fAccountList.size() && fColumnType[std::size_t(aCol)].ColumnType == ctTerritory &&
      !fAccountList[std::size_t(aRow - 2)]->Territory())
    look.fFontColor = kTableBlue;
}

Qt::Alignment TMapQueryForm::AccountAlignment(int aCol, int aRow) const
{
  if (aCol < 0 || aCol >= int(fColumnType.size()))
    return Qt::AlignLeft | Qt::AlignVCenter;
  const TMapQueryAccountColumnType type = fColumnType[std::size_t(aCol)].ColumnType;
  // Tested before the rule for row 0, so an ungrouped sorted column has its title on the right
  // instead of in the centre.
  if (aRow < 2 && aCol == AccountSortColumn() && !IsGroupedColumn(type))
    return Qt::AlignRight | Qt::AlignVCenter;
  if (aRow == 0)
    return Qt::AlignHCenter | Qt::AlignVCenter;
  switch (type) {
  case ctState:
  case ctZipcode:
  case ctSegment:
  case ctTerritory:
  case ctOverride: return Qt::AlignHCenter | Qt::AlignVCenter;
  case ctLatitude:
  case ctLongitude:
  case ctNumericData:
  case ctTextData: return Qt::AlignRight | Qt::AlignVCenter;
  default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Widths go into the alignment's account settings, or into the field definition for data columns.
// FillAccountGrid reads the same places, so both switches must cover the same types.
void TMapQueryForm::AccountColumnSized(int aCol, int width)
{
  if (aCol < 0 || aCol >= int(fColumnType.size()))
    return;
  const TColumnRecord& rec = fColumnType[std::size_t(aCol)];
  TAccountColumnWidths& w = Alignment().Account().ColumnWidth();
  TDataDefinition& dd = Alignment().DataDefinition();
  switch (rec.ColumnType) {
  case ctID: w.ID = width; break;
  case ctName: w.Name = width; break;
  case ctAddress1: w.Street1 = width; break;
  case ctAddress2: w.Street2 = width; break;
  case ctCity: w.City = width; break;
  case ctState: w.State = width; break;
  case ctZipcode: w.Zipcode = width; break;
  case ctLatitude: w.Latitude = width; break;
  case ctLongitude: w.Longitude = width; break;
  case ctSegment: w.Segment = width; break;
  case ctTerritory: w.Territory = width; break;
  case ctTextData: dd.AccountTextData(rec.Index)->SetColWidth(width); break;
  case ctNumericData: dd.GetData(rec.Index)->SetColWidth(width); break;
  default: break;
  }
}

// Flips the preference behind the command. UpdateAll then renews the check marks, and the grid
// gets a new setup before the fill because its columns have changed while its row count may not
// have.
void TMapQueryForm::ToggleView(const QString& id)
{
  TPreferences& p = *fPreferences;
  if (id == QLatin1String("actAddress"))
    p.SetQueryFormAccountShowAddress(!p.QueryFormAccountShowAddress());
  else if (id == QLatin1String("actSegment"))
    p.SetQueryFormAccountShowSegment(!p.QueryFormAccountShowSegment());
  else if (id == QLatin1String("actTextData"))
    p.SetQueryFormAccountShowTextData(!p.QueryFormAccountShowTextData());
  else if (id == QLatin1String("actNumericData"))
    p.SetQueryFormAccountShowNumericData(!p.QueryFormAccountShowNumericData());
  fCommands->UpdateAll();
  SetupAccountGrid();
  FillAccountGrid();
}
