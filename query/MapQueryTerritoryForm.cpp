#include "query/MapQueryTerritoryForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/ui/CommandRegistry.h"
#include "app/ui/TableGridWidget.h"
#include "app/ui/WaitCursor.h"
#include "app/ui/WidgetPlacement.h"
#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "map/view/MapSelection.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "optimizer/OptScope.h"
#include "optimizer/ui/OptimizerForm.h"
#include "project/Project.h"
#include "query/QueryGrid.h"
#include "query/QuerySort.h"
#include "reports/TableReport.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/TableColumnTypes.h"
#include "views/TableViewParts.h"
#include "views/TerritoryTableColumn.h"

namespace {

const QString kFormName = QStringLiteral("MapQueryTerritoryForm");

QString NumberText(const TSalesForceAlignment& a, std::int32_t field, double value)
{
  return a.DataDefinition().GetData(field)->Format(value, true, true, false);
}

// Planar degree distance between stored coordinates; 1e20 without a centre.
double CentreDistance(const TGeoShape* from, const TGeoShape* to)
{
  if (!from || !to || to->Count() == 0)
    return 1e20;
  return from->Center().Distance(to->Center());
}

}  // namespace

// Forwards one grid's events to the window.
class TMapQueryTerritoryForm::TGridEvents : public ITableGridEvents {
public:
  TGridEvents(TMapQueryTerritoryForm& form, TGridKind kind) : fForm(form), fKind(kind) {}

  bool CanEditCell(int aCol, int aRow) override
  {
    if (fKind != gkTerritory || aRow < 2 || aRow >= fForm.fTerritoryGrid->RowCount() - 1)
      return false;
    return aCol == 0 || (aCol >= 2 && aCol <= 5);
  }
  TGridEditor GetEditorType(int aCol, int aRow) override
  {
    (void)aRow;
    if (fKind != gkTerritory)
      return TGridEditor::geNone;
    switch (aCol) {
    case 0: return TGridEditor::geCheckBox;
    case 2:
    case 3: return TGridEditor::geText;
    case 4:
    case 5: return TGridEditor::geList;
    default: return TGridEditor::geNone;
    }
  }
  void GetEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected) override
  {
    if (fKind == gkTerritory)
      fForm.TerritoryEditorProp(aCol, aRow, items, selected);
  }
  void ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object) override
  {
    (void)aCol;
    (void)aRow;
    fForm.iCombo = itemIndex;
    fForm.iObject = object;
  }
  void EditCellDone(int aCol, int aRow) override
  {
    if (fKind == gkTerritory)
      fForm.TerritoryEditCellDone(aCol, aRow);
  }
  void CheckBoxChange(int aCol, int aRow, TGridCheck state) override
  {
    if (fKind == gkTerritory)
      fForm.TerritoryCheckBoxChange(aCol, aRow, state);
  }
  void ClickCell(int aCol, int aRow) override
  {
    switch (fKind) {
    case gkTerritory: fForm.TerritoryClickCell(aCol, aRow); break;
    case gkZip: fForm.ZipClickCell(aCol, aRow); break;
    case gkAccount: fForm.AccountClickCell(aCol, aRow); break;
    }
  }
  void DblClickCell(int aCol, int aRow) override
  {
    if (fKind == gkTerritory)
      fForm.TerritoryDblClickCell(aCol, aRow);
  }
  bool CanSizeColumn(int aCol) override
  {
    (void)aCol;
    return fKind == gkAccount;
  }
  void ColumnSized(int aCol, int width) override
  {
    if (fKind == gkAccount)
      fForm.AccountColumnSized(aCol, width);
  }
  Qt::Alignment GetAlignment(int aCol, int aRow) override
  {
    switch (fKind) {
    case gkTerritory: return fForm.TerritoryAlignment(aCol, aRow);
    case gkZip: return fForm.ZipAlignment(aCol, aRow);
    default: return fForm.AccountAlignment(aCol, aRow);
    }
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    switch (fKind) {
    case gkTerritory: fForm.TerritoryCellColor(aCol, aRow, look); break;
    case gkZip: fForm.ZipCellColor(aCol, aRow, look); break;
    case gkAccount: fForm.AccountCellColor(aCol, aRow, look); break;
    }
  }
  std::optional<TColor> GetCellSwatch(int aCol, int aRow) override
  {
    if (fKind != gkTerritory || aCol != 1 || aRow < 2 || aRow >= fForm.fTerritoryGrid->RowCount() - 1)
      return std::nullopt;
    return fForm.fTerritoryList[std::size_t(aRow - 2)]->Territory->Color();
  }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    (void)aCol;
    const TTableGrid& grid = fKind == gkTerritory ? *fForm.fTerritoryGrid : fKind == gkZip ? *fForm.fZipGrid : *fForm.fAccountGrid;
    if (aRow < 2 || aRow >= grid.RowCount() - 1)
      return std::nullopt;
    return TGridBorder{true, kTableSilver};
  }

private:
  TMapQueryTerritoryForm& fForm;
  TGridKind fKind;
};

// ---------------------------------------------------------------------------
// Window

TMapQueryTerritoryForm::TMapQueryTerritoryForm(QWidget* parent)
    : QDialog(parent),
      fTerritoryEvents(std::make_unique<TGridEvents>(*this, gkTerritory)),
      fZipEvents(std::make_unique<TGridEvents>(*this, gkZip)),
      fAccountEvents(std::make_unique<TGridEvents>(*this, gkAccount))
{
  setObjectName(kFormName);
  fOnOptimize = [this](TCommandCenter& center, TProject& project, TOptScope& scope) {
    TOptimizerForm form(this);
    form.Execute(center, project, TOptimizationMode::omQueryOptimize, &scope);
  };
  BuildControls();
  fCommands = std::make_unique<TCommandRegistry>(this);
}

TMapQueryTerritoryForm::~TMapQueryTerritoryForm()
{
  for (TTableGrid* grid : {fTerritoryGrid, fZipGrid, fAccountGrid})
    grid->SetEvents(nullptr);
}

void TMapQueryTerritoryForm::BuildControls()
{
  resize(656, 532);
  auto* layout = new QVBoxLayout(this);
  fPageControl = new QStackedWidget(this);
  layout->addWidget(fPageControl, 1);

  // scope page
  auto* scope = new QWidget(fPageControl);
  auto* scopeLayout = new QVBoxLayout(scope);
  scopeLayout->setContentsMargins(0, 0, 0, 0);
  fDataPageControl = new QTabWidget(scope);
  fTerritoryGridWidget = new TTableGridWidget(fDataPageControl);
  fZipGridWidget = new TTableGridWidget(fDataPageControl);
  fAccountGridWidget = new TTableGridWidget(fDataPageControl);
  fTerritoryGrid = fTerritoryGridWidget->Model();
  fZipGrid = fZipGridWidget->Model();
  fAccountGrid = fAccountGridWidget->Model();
  fDataPageControl->addTab(fTerritoryGridWidget, QString());
  fDataPageControl->addTab(fZipGridWidget, QString());
  fDataPageControl->addTab(fAccountGridWidget, QString());
  connect(fDataPageControl, &QTabWidget::currentChanged, this, [this](int index) { ShowDataPage(index); });
  scopeLayout->addWidget(fDataPageControl);
  fPageControl->addWidget(scope);

  // actions page
  auto* actions = new QWidget(fPageControl);
  auto* grid = new QGridLayout(actions);
  auto* header = new QLabel(QStringLiteral("Actions"), actions);
  QFont bold = header->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 4);
  header->setFont(bold);
  grid->addWidget(header, 0, 0, 1, 2);
  frbNewDistrict = new QRadioButton(actions);
  frbAssignDistricts = new QRadioButton(actions);
  frbMergeTerritories = new QRadioButton(actions);
  frbDeleteTerritories = new QRadioButton(actions);
  frbOptimize = new QRadioButton(QStringLiteral("Optimize"), actions);
  fteDistrictID = new QLineEdit(actions);
  fcbDistricts = new QComboBox(actions);
  fcbTerritory = new QComboBox(actions);
  auto* swatches = new TSwatchItemDelegate(this);
  for (QComboBox* combo : {fcbDistricts, fcbTerritory}) {
    combo->setItemDelegate(swatches);
    combo->setMinimumWidth(240);
  }
  grid->addWidget(frbNewDistrict, 1, 0);
  grid->addWidget(fteDistrictID, 1, 1);
  grid->addWidget(frbAssignDistricts, 2, 0);
  grid->addWidget(fcbDistricts, 2, 1);
  grid->addWidget(frbMergeTerritories, 3, 0);
  grid->addWidget(fcbTerritory, 3, 1);
  grid->addWidget(frbDeleteTerritories, 4, 0);
  grid->addWidget(frbOptimize, 5, 0);
  grid->setRowStretch(6, 1);
  for (QRadioButton* rb : {frbNewDistrict, frbAssignDistricts, frbMergeTerritories, frbDeleteTerritories, frbOptimize}) {
    connect(rb, &QRadioButton::clicked, this, [this] { RadioClicked(); });
    rb->installEventFilter(this);
  }
  connect(fteDistrictID, &QLineEdit::textChanged, this, [this] { DistrictIDChanged(); });
  fPageControl->addWidget(actions);

  // buttons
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

void TMapQueryTerritoryForm::BuildCommands()
{
  TCommandRegistry& r = *fCommands;
  const auto anyChecked = [this] { return CheckedCount() > 0; };
  const auto has = [](const auto& list) { return [&list] { return !list.empty(); }; };
  r.Register({QStringLiteral("actView"), QStringLiteral("View"), {}, {}, {}, {}, [this] { fbtnView->showMenu(); },
              [this] { return fDataPageControl->currentIndex() == AccountPage(); }});
  TPreferences& p = *fPreferences;
  const auto view = [&](const QString& id, const QString& caption, std::function<bool()> enabled,
                        bool (TPreferences::*flag)() const) {
    TCommand c{id, caption, {}, {}, {}, {}, [this, id] { ToggleView(id); }, std::move(enabled)};
    c.fChecked = [&p, flag] { return (p.*flag)(); };
    r.Register(std::move(c));
  };
  view(QStringLiteral("actAddress"), QStringLiteral("Address"), {}, &TPreferences::QueryFormAccountShowAddress);
  view(QStringLiteral("actSegment"), QStringLiteral("Segment"), {}, &TPreferences::QueryFormAccountShowSegment);
  view(QStringLiteral("actTextData"), QStringLiteral("Text Data"),
       [this] { return Alignment().DataDefinition().AccountTextCount() > 0; },
       &TPreferences::QueryFormAccountShowTextData);
  view(QStringLiteral("actNumericData"), QStringLiteral("Numeric Data"),
       [this] { return Alignment().DataDefinition().NumericCount() > 0; },
       &TPreferences::QueryFormAccountShowNumericData);
  r.Register({QStringLiteral("actCustomExport"), QStringLiteral("Custom Export..."), {}, {}, {}, {},
              [this] { CustomExport(); },
              [this] { return !fZipList.empty() || !fAccountList.empty() || CheckedCount() > 0; }});
  const TAlignmentZipcodes& zips = Alignment().Zipcode();
  const QString territories = Alignment().Territory().TerritoryNamePlural();
  const QString accounts = Alignment().Account().AccountPlural();
  r.Register({QStringLiteral("actExportTerritories"), QStringLiteral("Export ") + territories, {}, {}, {}, {},
              [this] { ExportList(0); }, anyChecked});
  r.Register({QStringLiteral("actExportAccounts"), QStringLiteral("Export ") + accounts, {}, {}, {}, {},
              [this] { ExportList(1); }, has(fAccountList)});
  r.Register({QStringLiteral("actExportZipcodes"), QStringLiteral("Export ") + zips.ShapeNamePlural(), {}, {}, {}, {},
              [this] { ExportList(2); }, has(fZipList)});
  r.Register({QStringLiteral("actCopyTerritories"), QStringLiteral("Copy ") + territories, {}, {}, {}, {},
              [this] { CopyTerritories(); }, anyChecked});
  r.Register({QStringLiteral("actCopyAccounts"), QStringLiteral("Copy ") + accounts, {}, {}, {}, {},
              [this] { CopyAccounts(); }, has(fAccountList)});
  r.Register({QStringLiteral("actCopyZipcodes"), QStringLiteral("Copy ") + zips.ShapeNamePlural(), {}, {}, {}, {},
              [this] { CopyZipcodes(); }, has(fZipList)});

  auto* share = new QMenu(this);
  share->addAction(r.Action(QStringLiteral("actCustomExport")));
  share->addSeparator();
  for (const char* id : {"actExportTerritories", "actExportAccounts", "actExportZipcodes"})
    share->addAction(r.Action(QString::fromLatin1(id)));
  share->addSeparator();
  for (const char* id : {"actCopyTerritories", "actCopyAccounts", "actCopyZipcodes"})
    share->addAction(r.Action(QString::fromLatin1(id)));
  fbtnShare->setMenu(share);
  auto* viewMenu = new QMenu(this);
  for (const char* id : {"actAddress", "actSegment", "actTextData", "actNumericData"})
    viewMenu->addAction(r.Action(QString::fromLatin1(id)));
  fbtnView->setDefaultAction(r.Action(QStringLiteral("actView")));
  fbtnView->setMenu(viewMenu);
}

void TMapQueryTerritoryForm::Execute(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
                                     TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences,
                                     const QPoint& xPoint)
{
  Prepare(xCommand, xProject, xMapSelection, std::move(xOnRefreshDisplay), xPreferences, xPoint);
  exec();
}

void TMapQueryTerritoryForm::Prepare(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
                                     TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences,
                                     const QPoint& xPoint)
{
  fFormSizeFile = GetFormSizeFileName(QStringLiteral("Terivane"));
  RestoreWidgetSizeBeside(*this, kFormName, fFormSizeFile, xPoint);
  fPageControl->setCurrentIndex(0);
  fCommandCenter = &xCommand;
  fProject = &xProject;
  fSelection = &xMapSelection;
  fOnRefreshDisplay = std::move(xOnRefreshDisplay);
  fPreferences = &xPreferences;
  fAlignment = xCommand.Alignment();
  fTerritorySortType = xPreferences.QueryFormTerritorySortType();
  fTerritorySortAscending = xPreferences.QueryFormTerritorySortAscending();
  fTerritorySortIndex = xPreferences.QueryFormTerritorySortIndex();

  for (TTerritory* t : xMapSelection.SelectedTerritories()) {
    auto check = std::make_unique<TTerritoryCheck>(t);
    fTerritoryDict.insert(t, check.get());
    fTerritoryList.push_back(std::move(check));
    for (TZipcode* z : t->Zipcodes())
      fZipList.push_back(z);
    for (TAccount* a : t->Accounts())
      fAccountList.push_back(a);
  }
  BuildCommands();
  SetCaptions();
  frbNewDistrict->setEnabled(true);
  frbOptimize->setVisible(true);

  SetupTerritoryGrid();
  FillTerritoryGrid();
  SizeTerritoryColumns();
  SetupZipGrid();
  FillZipGrid();
  SizeZipColumns();
  const bool accounts = !fAccountList.empty();
  fDataPageControl->setTabVisible(AccountPage(), accounts);
  if (accounts) {
    SetupAccountGrid();
    FillAccountGrid();
  }
  QSignalBlocker block(fDataPageControl);
  fDataPageControl->setCurrentIndex(TerritoryPage());
  UpdateButtons();
  fCommands->UpdateAll();
}

void TMapQueryTerritoryForm::SetCaptions()
{
  const TSalesForceAlignment& a = Alignment();
  const QString territory = a.Territory().TerritoryName();
  const QString territories = a.Territory().TerritoryNamePlural();
  const QString district = a.District().DistrictName();
  setWindowTitle(territory + QStringLiteral(" Query"));
  fDataPageControl->setTabText(TerritoryPage(), territories);
  fDataPageControl->setTabText(ZipPage(), a.Zipcode().ShapeNamePlural());
  fDataPageControl->setTabText(AccountPage(), a.Account().AccountPlural());
  frbNewDistrict->setText(QStringLiteral("New ") + district);
  frbAssignDistricts->setText(QStringLiteral("Assign ") + territories + QStringLiteral(" to a ") + district);
  frbMergeTerritories->setText(QStringLiteral("Merge into a ") + territory);
  frbDeleteTerritories->setText(QStringLiteral("Delete ") + territories);
}

int TMapQueryTerritoryForm::CheckedCount() const
{
  return int(std::count_if(fTerritoryList.begin(), fTerritoryList.end(), [](const auto& c) { return c->Checked; }));
}

bool TMapQueryTerritoryForm::OnActionsPage() const
{
  return fPageControl->currentIndex() == 1;
}

bool TMapQueryTerritoryForm::ActionChosen() const
{
  for (const QRadioButton* rb : {frbNewDistrict, frbAssignDistricts, frbMergeTerritories, frbDeleteTerritories, frbOptimize})
    if (rb->isChecked())
      return true;
  return false;
}

bool TMapQueryTerritoryForm::NewDistrictIDValid() const
{
  const QString id = fteDistrictID->text().trimmed();
  return !id.isEmpty() && !Alignment().District().Find(id);
}

void TMapQueryTerritoryForm::UpdateButtons()
{
  if (!OnActionsPage()) {
    fbtnNext->setEnabled(CheckedCount() > 0);
    fbtnBack->setEnabled(false);
  } else {
    fbtnNext->setEnabled(ActionChosen() && (!frbNewDistrict->isChecked() || NewDistrictIDValid()));
    fbtnBack->setEnabled(true);
  }
  fbtnClose->setEnabled(true);
}

void TMapQueryTerritoryForm::btnNextClick()
{
  if (!fbtnNext->isEnabled())
    return;
  if (!OnActionsPage()) {
    PrepareActions();
    fbtnNext->setText(QStringLiteral("Finish"));
    fPageControl->setCurrentIndex(1);
  } else {
    hide();
    {
      TWaitCursor wait;
      PerformAction();
    }
    SaveAndClose();
  }
  UpdateButtons();
}

void TMapQueryTerritoryForm::btnBackClick()
{
  fbtnNext->setText(QStringLiteral("Next"));
  fPageControl->setCurrentIndex(0);
  UpdateButtons();
}

void TMapQueryTerritoryForm::ShowDataPage(int index)
{
  if (fDataPageControl->currentIndex() != index) {
    fDataPageControl->setCurrentIndex(index);  // comes back here
    return;
  }
  if (index == ZipPage())
    FillZipGrid();
  else if (index == AccountPage() && !fAccountList.empty())
    FillAccountGrid();
  fCommands->UpdateAll();
}

void TMapQueryTerritoryForm::SaveAndClose()
{
  if (!fClosed) {
    fClosed = true;
    SaveWidgetSize(*this, kFormName, fFormSizeFile);
    if (fPreferences) {
      fPreferences->SetQueryFormTerritorySortType(fTerritorySortType);
      fPreferences->SetQueryFormTerritorySortIndex(fTerritorySortIndex);
      fPreferences->SetQueryFormTerritorySortAscending(fTerritorySortAscending);
    }
  }
  QDialog::done(QDialog::Rejected);
}

void TMapQueryTerritoryForm::done(int result)
{
  (void)result;
  SaveAndClose();
}

void TMapQueryTerritoryForm::closeEvent(QCloseEvent* event)
{
  SaveAndClose();
  event->accept();
}

bool TMapQueryTerritoryForm::eventFilter(QObject* watched, QEvent* event)
{
  // A double click on an action button chooses it and finishes.
  if (event->type() == QEvent::MouseButtonDblClick)
    if (auto* rb = qobject_cast<QRadioButton*>(watched); rb && rb->isEnabled()) {
      rb->setChecked(true);
      RadioClicked();
      btnNextClick();
      return true;
    }
  return QDialog::eventFilter(watched, event);
}

void TMapQueryTerritoryForm::Refresh() const
{
  if (fOnRefreshDisplay)
    fOnRefreshDisplay();
}

// ---------------------------------------------------------------------------
// Member lists and the highlight

void TMapQueryTerritoryForm::BuildZipList()
{
  fZipList.clear();
  for (const auto& c : fTerritoryList)
    if (c->Checked)
      for (TZipcode* z : c->Territory->Zipcodes())
        fZipList.push_back(z);
}

void TMapQueryTerritoryForm::BuildAccountList()
{
  fAccountList.clear();
  for (const auto& c : fTerritoryList)
    if (c->Checked)
      for (TAccount* a : c->Territory->Accounts())
        fAccountList.push_back(a);
}

TSimpleTerritoryList TMapQueryTerritoryForm::CheckedTerritories() const
{
  TSimpleTerritoryList list;
  for (const auto& c : fTerritoryList)
    if (c->Checked)
      list.push_back(c->Territory);
  return list;
}

void TMapQueryTerritoryForm::UpdateSelectionShape()
{
  TGeoShape& shape = fSelection->SelectedShape();
  shape.Clear();
  TGeoShapeList shapes;
  for (const auto& c : fTerritoryList)
    if (c->Checked && c->Territory->Shape())
      shapes.Add(c->Territory->Shape());
  if (shapes.Count() > 0)
    shape.MergeShapeList(shapes);
}

void TMapQueryTerritoryForm::CheckChanged(TTerritoryCheck& check)
{
  (void)check;
  const int count = CheckedCount();
  fTerritoryGrid->SetCell(0, fTerritoryGrid->RowCount() - 1, CountText(count));
  fbtnNext->setEnabled(count > 0);
  UpdateSelectionShape();
  Refresh();
  BuildZipList();
  BuildAccountList();
  fZipStale = fAccountStale = true;
}

// ---------------------------------------------------------------------------
// Grid look shared by the three grids

void TMapQueryTerritoryForm::CommonGridLook(TTableGrid& grid, int cols, int rows)
{
  grid.SetEvents(nullptr);
  grid.BeginUpdate();
  grid.SplitAllCells();
  grid.SetSize(cols, rows);
  grid.SetFixedRows(2);
  TGridLook look;
  look.fGridStyle = fPreferences->GridStyle();
  look.fFontSize = fPreferences->GridFontSize();
  look.fSelectionColor = LightenColor(fPreferences->GridSelectionColor(), 0.5);
  look.fFloatingFooter = true;
  look.fRowHeight = kQueryRowHeight;
  grid.SetLook(look);
  grid.EndUpdate();
}

void TMapQueryTerritoryForm::DataRowLook(TTableGrid& grid, int aRow, TGridCellLook& look) const
{
  look.fBold = aRow == 0;
  if (aRow >= 2 && aRow < grid.RowCount() - 1)
    look.fBackground = RowBackground(fPreferences, aRow, false);
}

// ---------------------------------------------------------------------------
// Territory grid

void TMapQueryTerritoryForm::SetupTerritoryGrid()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  CommonGridLook(*fTerritoryGrid, 6 + s + n, int(fTerritoryList.size()) + 3);
  TTableGrid& g = *fTerritoryGrid;
  g.BeginUpdate();
  const QStringList fixed = {QString(), QStringLiteral("Color"), QStringLiteral("ID"), QStringLiteral("Name"),
                             a.Rep().RepsCalled(), a.District().DistrictName()};
  for (int c = 0; c < 6; ++c) {
    g.SetCell(c, 0, fixed[c]);
    g.MergeCells(c, 0, 1, 2);
  }
  if (s > 0) {
    g.SetCell(6, 0, a.Account().AccountPlural());
    g.MergeCells(6, 0, s, 1);
    for (int i = 0; i < s; ++i)
      g.SetCell(6 + i, 1, reports::SegmentTitle(a, i));
  }
  if (n > 0) {
    g.SetCell(6 + s, 0, QStringLiteral("Data"));
    g.MergeCells(6 + s, 0, n, 1);
    for (int i = 0; i < n; ++i)
      g.SetCell(6 + s + i, 1, a.DataDefinition().GetData(i)->Name());
  }
  for (int r = 2; r < g.RowCount() - 1; ++r)
    g.SetCheckState(0, r, TGridCheck::gcChecked);
  g.EndUpdate();
}

int TMapQueryTerritoryForm::TerritoryRow(const TTerritory* t) const
{
  for (std::size_t i = 0; i < fTerritoryList.size(); ++i)
    if (fTerritoryList[i]->Territory == t)
      return int(i);
  return -1;
}

void TMapQueryTerritoryForm::SortTerritoryData()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  if (fTerritorySortType == tsData)
    fTerritorySortIndex = std::max(0, std::min(fTerritorySortIndex, n - 1));
  else if (fTerritorySortType == tsSegment)
    fTerritorySortIndex = std::max(0, std::min(fTerritorySortIndex, s - 1));
  int type = fTerritorySortType;
  // A kept index that names no column of this alignment sorts by ID.
  const bool stale = (type == tsData && n == 0) || (type == tsSegment && s == 0);
  if (stale)
    type = tsID;
  const int index = fTerritorySortIndex;
  const auto byID = [](const TTerritoryCheck* x, const TTerritoryCheck* y) {
    return OrdinalCompare(x->Territory->ID(), y->Territory->ID());
  };
  const auto compare = [&](const TTerritoryCheck* x, const TTerritoryCheck* y) -> int {
    const TTerritory* tx = x->Territory;
    const TTerritory* ty = y->Territory;
    switch (type) {
    case tsName: {
      const int c = OrdinalCompare(tx->Name(), ty->Name());
      return c != 0 ? c : byID(x, y);
    }
    case tsRep:
      return CompareOwners(tx->Rep(), ty->Rep(), true, [](const TCustomRep* o) { return o->Name(); },
                           [&] { return byID(x, y); });
    case tsDistrict:
      return CompareOwners(tx->District(), ty->District(), true, [](const TCustomDistrict* o) { return o->Name(); },
                           [&] { return byID(x, y); });
    case tsSegment: {
      const int vx = tx->GetSegmentCount(index), vy = ty->GetSegmentCount(index);
      return vx != vy ? (vx < vy ? -1 : 1) : byID(x, y);
    }
    case tsData: {
      const double vx = tx->GetData(index), vy = ty->GetData(index);
      return vx != vy ? (vx < vy ? -1 : 1) : byID(x, y);
    }
    case tsChecked:
      if (x->Checked != y->Checked)
        return x->Checked ? 1 : -1;
      return OrdinalCompare(tx->Name(), ty->Name());
    default:
      return byID(x, y);
    }
  };
  SortByCompare(fTerritoryList, fTerritorySortAscending, compare);

  fTerritoryIcon = TTableIcon();
  switch (type) {
  case tsID: fTerritoryIcon = {2, 0}; break;
  case tsName: fTerritoryIcon = {3, 0}; break;
  case tsRep: fTerritoryIcon = {4, 0}; break;
  case tsDistrict: fTerritoryIcon = {5, 0}; break;
  case tsSegment: fTerritoryIcon = {6 + index, 1}; break;
  case tsData: fTerritoryIcon = {6 + s + index, 1}; break;
  case tsChecked: fTerritoryIcon = {0, 0}; break;
  default: break;
  }
  if (stale)
    fTerritoryIcon = TTableIcon();
  if (fTerritoryIcon.IconCol >= 0)
    fTerritoryGrid->SetImage(fTerritoryIcon.IconCol, fTerritoryIcon.IconRow,
                            fTerritorySortAscending ? kImage16 : kImage15);
}

void TMapQueryTerritoryForm::FillTerritoryGrid()
{
  TTableGrid& g = *fTerritoryGrid;
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  TGridUpdateGuard guard(g, fTerritoryEvents.get());
  g.SetEvents(nullptr);
  g.BeginUpdate();
  if (fTerritoryIcon.IconCol >= 0)
    g.RemoveImage(fTerritoryIcon.IconCol, fTerritoryIcon.IconRow);
  SortTerritoryData();
  std::vector<double> segmentSum(std::size_t(s), 0), dataSum(std::size_t(n), 0);
  int r = 2;
  for (const auto& c : fTerritoryList) {
    const TTerritory* t = c->Territory;
    g.SetCheckState(0, r, c->Checked ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
    g.SetCell(1, r, QString());
    g.SetCell(2, r, t->ID());
    g.SetCell(3, r, t->Name());
    g.SetCell(4, r, PersonText(t->Rep()));
    g.SetCell(5, r, LevelMemberText(t->District(), QStringLiteral("Unassigned")));
    for (int i = 0; i < s; ++i) {
      segmentSum[std::size_t(i)] += t->GetSegmentCount(i);
      g.SetCell(6 + i, r, CountText(t->GetSegmentCount(i)));
    }
    for (int i = 0; i < n; ++i) {
      dataSum[std::size_t(i)] += t->GetData(i);
      g.SetCell(6 + s + i, r, NumberText(a, i, t->GetData(i)));
    }
    ++r;
  }
  g.SetCell(0, r, CountText(CheckedCount()));
  for (int i = 0; i < s; ++i)
    g.SetCell(6 + i, r, CountText(segmentSum[std::size_t(i)]));
  for (int i = 0; i < n; ++i)
    g.SetCell(6 + s + i, r, NumberText(a, i, dataSum[std::size_t(i)]));
  guard.Built();
}

void TMapQueryTerritoryForm::SizeTerritoryColumns()
{
  TTableGrid& g = *fTerritoryGrid;
  const int s = Alignment().Account().Segment().Count();
  const int n = Alignment().DataDefinition().NumericCount();
  for (int c = 0; c <= 4; ++c)
    AutoSizeSampled(g, c, 10);
  AutoSizeSampled(g, 5, 25);
  SizeColumnGroup(g, 6, s, 1.2);
  SizeColumnGroup(g, 6 + s, n, 1.2);
}

void TMapQueryTerritoryForm::TerritoryClickCell(int aCol, int aRow)
{
  if (fTerritoryGrid->Editing() || aRow >= 2 || (aRow == 0 && aCol > 5))
    return;
  const int s = Alignment().Account().Segment().Count();
  int type = tsNone, index = -1;
  switch (aCol) {
  case 0:
  case 1: type = tsNone; break;
  case 2: type = tsID; break;
  case 3: type = tsName; break;
  case 4: type = tsRep; break;
  case 5: type = tsDistrict; break;
  default:
    if (aCol < 6 + s) {
      type = tsSegment;
      index = aCol - 6;
    } else {
      type = tsData;
      index = aCol - 6 - s;
    }
  }
  if (type == fTerritorySortType && ((type != tsSegment && type != tsData) || index == fTerritorySortIndex))
    fTerritorySortAscending = !fTerritorySortAscending;
  fTerritorySortType = type;
  fTerritorySortIndex = index;
  FillTerritoryGrid();
}

void TMapQueryTerritoryForm::TerritoryDblClickCell(int aCol, int aRow)
{
  if (aCol != 1 || aRow < 2 || aRow >= fTerritoryGrid->RowCount() - 1)
    return;
  TTerritory* t = fTerritoryList[std::size_t(aRow - 2)]->Territory;
  TColorRequest request;
  request.fColor = t->Color() & 0xFFFFFF;
  const TColorPalette* palette = Alignment().Territory().ColorPalettes().Current();
  for (int i = 0; i < palette->Count() && i < 16; ++i)
    request.fCustomColors.push_back(palette->Color(i));
  if (const std::optional<TColor> color = Prompts().ChooseColor(request))
    fCommandCenter->Recolor(t, *color);
  fTerritoryGrid->RepaintCell(aCol, aRow);
  Refresh();
}

void TMapQueryTerritoryForm::TerritoryEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected)
{
  if (aRow < 2 || aRow >= fTerritoryGrid->RowCount() - 1)
    return;
  TTerritory* t = fTerritoryList[std::size_t(aRow - 2)]->Territory;
  items.clear();
  selected = 0;
  if (aCol == 4) {
    fRepList.clear();
    for (TSalesRep* person : Alignment().Rep().List())
      if (person->IsRep())
        fRepList.push_back(person);
    if (t->Shape() && !t->Zipcodes().Empty())
      SortPeopleByDistance(fRepList, t->Shape()->Center());
    items.push_back({QStringLiteral("Open"), std::any()});
    for (std::size_t i = 0; i < fRepList.size(); ++i) {
      items.push_back({LevelMemberText(fRepList[i], QString()), std::any(fRepList[i])});
      if (fRepList[i] == t->Rep())
        selected = int(i) + 1;
    }
  } else if (aCol == 5) {
    fDistrictList = Alignment().District().List();
    if (t->Shape() && t->Shape()->Count() > 0)
      SortByDistance(fDistrictList, [&](TDistrict* d) { return CentreDistance(t->Shape(), d->Shape()); });
    items.push_back({QStringLiteral("Unassigned"), std::any()});
    for (std::size_t i = 0; i < fDistrictList.size(); ++i) {
      items.push_back({LevelMemberText(fDistrictList[i], QString()), std::any(fDistrictList[i])});
      if (fDistrictList[i] == t->District())
        selected = int(i) + 1;
    }
  } else {
    return;
  }
  iCombo = selected;
  iObject = items[std::size_t(selected)].fObject;
}

void TMapQueryTerritoryForm::TerritoryEditCellDone(int aCol, int aRow)
{
  if (aRow < 2 || aRow >= fTerritoryGrid->RowCount() - 1)
    return;
  TTableGrid& g = *fTerritoryGrid;
  TTerritory* t = fTerritoryList[std::size_t(aRow - 2)]->Territory;
  switch (aCol) {
  case 2: {
    const QString text = g.Cell(aCol, aRow).trimmed();
    if (!text.isEmpty() && !Alignment().Territory().Find(text))
      fCommandCenter->ChangeTerritoryID(t, text);
    g.SetCell(aCol, aRow, t->ID());
    AutoSizeSampled(g, aCol, 10);
    break;
  }
  case 3: {
    if (const QString text = g.Cell(aCol, aRow).trimmed(); text != t->Name())
      fCommandCenter->ChangeTerritoryName(t, text);
    g.SetCell(aCol, aRow, t->Name());
    AutoSizeSampled(g, aCol, 10);
    break;
  }
  case 4: {
    TSalesRep* person = nullptr;
    if (iObject.has_value()) {
      const auto* p = std::any_cast<TSalesRep*>(&iObject);
      if (!p)
        return;
      person = *p;
    }
    if (person && person->Territory() && person->Territory() != t) {
      const int other = TerritoryRow(person->Territory());
      if (other >= 0)
        g.SetCell(4, other + 2, QStringLiteral("Open"));
    }
    if (person != t->Rep())
      fCommandCenter->ChangeRep(t, person);
    g.SetCell(aCol, aRow, PersonText(t->Rep()));
    break;
  }
  case 5: {
    TDistrict* district = nullptr;
    if (iObject.has_value()) {
      const auto* d = std::any_cast<TDistrict*>(&iObject);
      if (!d)
        return;
      district = *d;
    }
    if (district != t->District())
      fCommandCenter->DistrictAssignTerritory(t, district);
    g.SetCell(aCol, aRow, LevelMemberText(t->District(), QStringLiteral("Unassigned")));
    break;
  }
  default:
    return;
  }
  Refresh();
}

void TMapQueryTerritoryForm::TerritoryCheckBoxChange(int aCol, int aRow, TGridCheck state)
{
  if (aCol != 0 || aRow < 2 || aRow >= fTerritoryGrid->RowCount() - 1)
    return;
  TTerritoryCheck& check = *fTerritoryList[std::size_t(aRow - 2)];
  check.Checked = state == TGridCheck::gcChecked || state == TGridCheck::gcGrayed;
  fTerritoryGrid->SetEvents(nullptr);
  fTerritoryGrid->SetCheckState(0, aRow, check.Checked ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
  fTerritoryGrid->SetEvents(fTerritoryEvents.get());
  fTerritoryGrid->RepaintRow(aRow);
  CheckChanged(check);
}

void TMapQueryTerritoryForm::TerritoryCellColor(int aCol, int aRow, TGridCellLook& look)
{
  look.fBold = aRow == 0;
  if (aRow < 2 || aRow >= fTerritoryGrid->RowCount() - 1)
    return;
  const TTerritoryCheck& c = *fTerritoryList[std::size_t(aRow - 2)];
  look.fBackground = c.Checked ? RowBackground(fPreferences, aRow, false) : kTableSilver;
  if ((aCol == 4 && !c.Territory->Rep()) || (aCol == 5 && !c.Territory->District()))
    look.fFontColor = kTableBlue;
}

Qt::Alignment TMapQueryTerritoryForm::TerritoryAlignment(int aCol, int aRow) const
{
  if ((aRow == 0 && aCol > 5) || aCol == 0 || aCol == 1)
    return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignRight | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------
// Zip-code grid

void TMapQueryTerritoryForm::SetupZipGrid()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  const int t = a.DataDefinition().ZipcodeTextCount();
  CommonGridLook(*fZipGrid, 3 + s + n + t, int(fZipList.size()) + 3);
  TTableGrid& g = *fZipGrid;
  g.BeginUpdate();
  const QStringList fixed = {QStringLiteral("ID"), QStringLiteral("Name"), a.Territory().TerritoryName()};
  for (int c = 0; c < 3; ++c) {
    g.SetCell(c, 0, fixed[c]);
    g.MergeCells(c, 0, 1, 2);
  }
  const auto group = [&](int first, int count, const QString& caption, const std::function<QString(int)>& title) {
    if (count <= 0)
      return;
    g.SetCell(first, 0, caption);
    g.MergeCells(first, 0, count, 1);
    for (int i = 0; i < count; ++i)
      g.SetCell(first + i, 1, title(i));
  };
  group(3, s, a.Account().AccountPlural(), [&](int i) { return reports::SegmentTitle(a, i); });
  group(3 + s, n, QStringLiteral("Numeric Data"), [&](int i) { return a.DataDefinition().GetData(i)->Name(); });
  group(3 + s + n, t, QStringLiteral("Text Data"), [&](int i) { return a.DataDefinition().ZipcodeTextData(i)->Name(); });
  g.EndUpdate();
  g.SetEvents(fZipEvents.get());
}

void TMapQueryTerritoryForm::SortZipcodeData()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  const int tc = a.DataDefinition().ZipcodeTextCount();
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
  SortByCompare(fZipList, fZipcodeSortAscending, compare);

  fZipIcon = TTableIcon();
  switch (fZipcodeSortType) {
  case ctID: fZipIcon = {0, 0}; break;
  case ctName: fZipIcon = {1, 0}; break;
  case ctTerritory: fZipIcon = {2, 0}; break;
  case ctSegment: fZipIcon = {3 + index, 1}; break;
  case ctNumericData: fZipIcon = {3 + s + index, 1}; break;
  case ctTextData: fZipIcon = {3 + s + n + index, 1}; break;
  default: break;
  }
  if ((fZipcodeSortType == ctSegment && s == 0) || (fZipcodeSortType == ctNumericData && n == 0) ||
      (fZipcodeSortType == ctTextData && tc == 0))
    fZipIcon = TTableIcon();
  // This grid shows the pictures the other way round.
  if (fZipIcon.IconCol >= 0)
    fZipGrid->SetImage(fZipIcon.IconCol, fZipIcon.IconRow, fZipcodeSortAscending ? kImage15 : kImage16);
}

void TMapQueryTerritoryForm::FillZipGrid()
{
  const TSalesForceAlignment& a = Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  const int tc = a.DataDefinition().ZipcodeTextCount();
  TTableGrid& g = *fZipGrid;
  TGridUpdateGuard guard(g, fZipEvents.get());
  g.SetEvents(nullptr);
  g.BeginUpdate();
  if (fZipIcon.IconCol >= 0)
    g.RemoveImage(fZipIcon.IconCol, fZipIcon.IconRow);
  BuildZipList();
  if (g.RowCount() != int(fZipList.size()) + 3) {
    SetupZipGrid();
    SizeZipColumns();
  }
  SortZipcodeData();
  std::vector<double> segmentSum(std::size_t(s), 0), dataSum(std::size_t(n), 0);
  int r = 2;
  for (const TZipcode* z : fZipList) {
    g.SetCell(0, r, z->ID());
    g.SetCell(1, r, z->Name());
    g.SetCell(2, r, LevelMemberText(z->Territory(), QStringLiteral("Unassigned")));
    for (int i = 0; i < s; ++i) {
      segmentSum[std::size_t(i)] += z->SegmentCount(i);
      g.SetCell(3 + i, r, CountText(z->SegmentCount(i)));
    }
    for (int i = 0; i < n; ++i) {
      // The total adds what the cells show.
      const double v = z->GetNumbericData(i) + z->GetAccountData(i);
      dataSum[std::size_t(i)] += v;
      g.SetCell(3 + s + i, r, NumberText(a, i, v));
    }
    for (int i = 0; i < tc; ++i)
      g.SetCell(3 + s + n + i, r, z->GetTextData(i));
    ++r;
  }
  g.SetCell(0, r, CountText(double(fZipList.size())));
  for (int i = 0; i < s; ++i)
    g.SetCell(3 + i, r, CountText(segmentSum[std::size_t(i)]));
  for (int i = 0; i < n; ++i)
    g.SetCell(3 + s + i, r, NumberText(a, i, dataSum[std::size_t(i)]));
  fZipStale = false;
  guard.Built();
}

void TMapQueryTerritoryForm::SizeZipColumns()
{
  const int s = Alignment().Account().Segment().Count();
  const int n = Alignment().DataDefinition().NumericCount();
  for (int c = 0; c <= 2; ++c)
    AutoSizeSampled(*fZipGrid, c, 10);
  SizeColumnGroup(*fZipGrid, 3, s, 1.1);
  SizeColumnGroup(*fZipGrid, 3 + s, n, 1.1);
}

void TMapQueryTerritoryForm::ZipClickCell(int aCol, int aRow)
{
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
  FillZipGrid();
}

void TMapQueryTerritoryForm::ZipCellColor(int aCol, int aRow, TGridCellLook& look)
{
  DataRowLook(*fZipGrid, aRow, look);
  if (aCol == 2 && aRow >= 2 && aRow < fZipGrid->RowCount() - 1 && !fZipList[std::size_t(aRow - 2)]->Territory())
    look.fFontColor = kTableBlue;
}

Qt::Alignment TMapQueryTerritoryForm::ZipAlignment(int aCol, int aRow) const
{
  if ((aRow == 0 && aCol > 2) || aCol == 0)
    return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignRight | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------
// Account grid

void TMapQueryTerritoryForm::BuildAccountColumns()
{
  fColumnType.clear();
  const TPreferences& p = *fPreferences;
  const auto add = [this](TMapQueryAccountColumnType t, int index = 0) { fColumnType.push_back({t, index}); };
  add(ctID);
  add(ctName);
  if (p.QueryFormAccountShowAddress())
    for (TMapQueryAccountColumnType t : {ctAddress1, ctAddress2, ctCity, ctState, ctZipcode})
      add(t);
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

void TMapQueryTerritoryForm::SetupAccountGrid()
{
  BuildAccountColumns();
  const TSalesForceAlignment& a = Alignment();
  CommonGridLook(*fAccountGrid, int(fColumnType.size()), int(fAccountList.size()) + 3);
  TTableGrid& g = *fAccountGrid;
  g.BeginUpdate();
  const int cols = int(fColumnType.size());
  for (int c = 0; c < cols;) {
    const TColumnRecord& rec = fColumnType[std::size_t(c)];
    int span = 1;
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
      c += span;
      continue;
    default: break;
    }
    ++c;
  }
  g.EndUpdate();
  g.SetEvents(fAccountEvents.get());
}

int TMapQueryTerritoryForm::AccountSortColumn() const
{
  const int type = fPreferences->QueryFormAccountSortType();
  const int index = fPreferences->QueryFormAccountSortIndex();
  for (std::size_t c = 0; c < fColumnType.size(); ++c) {
    const TColumnRecord& rec = fColumnType[c];
    if (rec.ColumnType != type)
      continue;
    if ((type == ctNumericData || type == ctTextData) && rec.Index != index)
      continue;
    return int(c);
  }
  return -1;
}

void TMapQueryTerritoryForm::SortAccountData()
{
  const int type = fPreferences->QueryFormAccountSortType();
  const int index = fPreferences->QueryFormAccountSortIndex();
  if (type == ctNone || type == ctOverride || type == kNoAccountSort || type < 0 || type > ctTextData)
    return;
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
  SortByCompare(fAccountList, fPreferences->QueryFormAccountSortAscending(), compare);
}

void TMapQueryTerritoryForm::FillAccountGrid()
{
  const TSalesForceAlignment& a = Alignment();
  TTableGrid& g = *fAccountGrid;
  TGridUpdateGuard guard(g, fAccountEvents.get());
  g.SetEvents(nullptr);
  g.BeginUpdate();
  BuildAccountList();
  if (g.RowCount() != int(fAccountList.size()) + 3)
    SetupAccountGrid();
  SortAccountData();
  if (fAccountIcon.IconCol >= 0 && fAccountIcon.IconCol < g.ColCount())
    g.RemoveImage(fAccountIcon.IconCol, fAccountIcon.IconRow);
  fAccountIcon = TTableIcon();
  if (const int col = AccountSortColumn(); col >= 0) {
    fAccountIcon = {col, IsGroupedColumn(fColumnType[std::size_t(col)].ColumnType) ? 1 : 0};
    g.SetImage(col, fAccountIcon.IconRow, fPreferences->QueryFormAccountSortAscending() ? kImage16 : kImage15);
  }
  const int total = g.RowCount() - 1;
  const TAccountColumnWidths& widths = a.Account().ColumnWidth();
  for (std::size_t c = 0; c < fColumnType.size(); ++c) {
    const TColumnRecord& rec = fColumnType[c];
    const int col = int(c);
    double sum = 0;
    int r = 2;
    for (const TAccount* x : fAccountList) {
      QString text;
      switch (rec.ColumnType) {
      case ctID: text = x->ID(); break;
      case ctName: text = x->Name(); break;
      case ctAddress1: text = x->StreetAddress(); break;
      case ctAddress2: text = x->StreetAddress2(); break;
      case ctCity: text = x->City(); break;
      case ctState: text = x->State(); break;
      case ctZipcode: text = x->Zipcode(); break;
      case ctLatitude: text = FormatNumber(MercatorToLatitude(x->Latitude()), 4, true); break;
      case ctLongitude: text = FormatNumber(x->Longitude(), 4, true); break;
      case ctSegment: text = x->Segment(); break;
      case ctTerritory: text = x->Territory() ? x->Territory()->ID() : QStringLiteral("Not Assigned"); break;
      case ctOverride: text = x->IsOverride() ? QStringLiteral("Yes") : QStringLiteral("-"); break;
      case ctNumericData:
        sum += x->GetData(rec.Index);
        text = NumberText(a, rec.Index, x->GetData(rec.Index));
        break;
      case ctTextData: text = x->TextData().value(rec.Index); break;
      default: break;
      }
      g.SetCell(col, r++, text);
    }
    if (rec.ColumnType == ctID)
      g.SetCell(col, total, CountText(double(fAccountList.size())));
    else if (rec.ColumnType == ctNumericData)
      g.SetCell(col, total, NumberText(a, rec.Index, sum));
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
    if (stored > 0) {
      g.SetColumnWidth(col, stored);
    } else {
      AutoSizeSampled(g, col, 0);
      g.SetColumnWidth(col, std::min(g.ColWidth(col), 100));
    }
  }
  fAccountStale = false;
  guard.Built();
}

void TMapQueryTerritoryForm::AccountClickCell(int aCol, int aRow)
{
  if (aRow >= 2 || aCol < 0 || aCol >= int(fColumnType.size()))
    return;
  const TColumnRecord& rec = fColumnType[std::size_t(aCol)];
  if (aRow == 0 && IsGroupedColumn(rec.ColumnType))
    return;
  TPreferences& p = *fPreferences;
  if (AccountSortColumn() == aCol)
    p.SetQueryFormAccountSortAscending(!p.QueryFormAccountSortAscending());
  else {
    p.SetQueryFormAccountSortType(rec.ColumnType);
    p.SetQueryFormAccountSortIndex(rec.Index);
  }
  FillAccountGrid();
}

void TMapQueryTerritoryForm::AccountCellColor(int aCol, int aRow, TGridCellLook& look)
{
  DataRowLook(*fAccountGrid, aRow, look);
  if (aRow >= 2 && aRow < fAccountGrid->RowCount() - 1 && aCol < int(fColumnType.size()) &&
      fColumnType[std::size_t(aCol)].ColumnType == ctTerritory && !fAccountList[std::size_t(aRow - 2)]->Territory())
    look.fFontColor = kTableBlue;
}

Qt::Alignment TMapQueryTerritoryForm::AccountAlignment(int aCol, int aRow) const
{
  if (aCol < 0 || aCol >= int(fColumnType.size()))
    return Qt::AlignLeft | Qt::AlignVCenter;
  const TMapQueryAccountColumnType type = fColumnType[std::size_t(aCol)].ColumnType;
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

void TMapQueryTerritoryForm::AccountColumnSized(int aCol, int width)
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

void TMapQueryTerritoryForm::ToggleView(const QString& id)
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

// ---------------------------------------------------------------------------
// Page two

void TMapQueryTerritoryForm::PrepareActions()
{
  FillTerritoryCombo();
  FillDistrictCombo();
  const bool districts = Alignment().District().Count() > 0;
  frbAssignDistricts->setEnabled(districts);
  fcbDistricts->setEnabled(districts);
  frbOptimize->setEnabled(Alignment().DataDefinition().NumericCount() > 0);
  fcbDistricts->setVisible(frbAssignDistricts->isChecked());
  fteDistrictID->setVisible(frbNewDistrict->isChecked());
  fcbTerritory->setVisible(frbMergeTerritories->isChecked());
}

void TMapQueryTerritoryForm::FillTerritoryCombo()
{
  const TGeoShape& selection = fSelection->SelectedShape();
  std::vector<TTerritory*> list = Alignment().Territory().List();
  SortByDistance(list, [&](TTerritory* t) { return CentreDistance(&selection, t->Shape()); });
  fcbTerritory->clear();
  for (TTerritory* t : list) {
    const QString text = t->Name().isEmpty() || t->Name() == t->ID()
                             ? t->ID()
                             : t->ID() + QStringLiteral(" (") + t->Name() + QLatin1Char(')');
    fcbTerritory->addItem(text, QVariant::fromValue(static_cast<void*>(t)));
    fcbTerritory->setItemData(fcbTerritory->count() - 1, TSwatchItemDelegate::SwatchOf(t->Color()),
                              TSwatchItemDelegate::SwatchRole);
  }
  if (fcbTerritory->count() > 0)
    fcbTerritory->setCurrentIndex(0);
}

void TMapQueryTerritoryForm::FillDistrictCombo()
{
  const TGeoShape& selection = fSelection->SelectedShape();
  fDistrictList = Alignment().District().List();
  if (selection.Count() > 0)
    SortByDistance(fDistrictList, [&](TDistrict* d) { return CentreDistance(&selection, d->Shape()); });
  fcbDistricts->clear();
  fcbDistricts->addItem(QStringLiteral("Unassigned"), QVariant::fromValue(static_cast<void*>(nullptr)));
  fcbDistricts->setItemData(0, TSwatchItemDelegate::SwatchOf(clWhite), TSwatchItemDelegate::SwatchRole);
  for (TDistrict* d : fDistrictList) {
    fcbDistricts->addItem(LevelMemberText(d, QString()), QVariant::fromValue(static_cast<void*>(d)));
    fcbDistricts->setItemData(fcbDistricts->count() - 1, TSwatchItemDelegate::SwatchOf(d->Color()),
                              TSwatchItemDelegate::SwatchRole);
  }
  fcbDistricts->setCurrentIndex(fDistrictList.empty() ? 0 : 1);
}

TTerritory* TMapQueryTerritoryForm::TerritoryOfItem(int index) const
{
  return static_cast<TTerritory*>(fcbTerritory->itemData(index).value<void*>());
}

TDistrict* TMapQueryTerritoryForm::DistrictOfItem(int index) const
{
  return static_cast<TDistrict*>(fcbDistricts->itemData(index).value<void*>());
}

void TMapQueryTerritoryForm::RadioClicked()
{
  fcbDistricts->setVisible(frbAssignDistricts->isChecked());
  fteDistrictID->setVisible(frbNewDistrict->isChecked());
  fcbTerritory->setVisible(frbMergeTerritories->isChecked());
  fteDistrictID->setText(Alignment().District().GetNewID());
  UpdateButtons();
}

void TMapQueryTerritoryForm::DistrictIDChanged()
{
  const bool valid = NewDistrictIDValid();
  QPalette palette = fteDistrictID->palette();
  palette.setColor(QPalette::Text, valid ? QApplication::palette().color(QPalette::Text) : QColor(Qt::red));
  fteDistrictID->setPalette(palette);
  UpdateButtons();
}

void TMapQueryTerritoryForm::PerformAction()
{
  const TSimpleTerritoryList checked = CheckedTerritories();
  if (frbNewDistrict->isChecked()) {
    TActionScope action(*fCommandCenter);
    const QString id = fteDistrictID->text().trimmed();
    TDistrict* district = fCommandCenter->DistrictAdd(id, id);
    for (TTerritory* t : checked)
      fCommandCenter->DistrictAssignTerritory(t, district);
  } else if (frbMergeTerritories->isChecked()) {
    MergeTerritories();
  } else if (frbAssignDistricts->isChecked()) {
    TActionScope action(*fCommandCenter);
    TDistrict* district = DistrictOfItem(fcbDistricts->currentIndex());
    for (TTerritory* t : checked)
      fCommandCenter->DistrictAssignTerritory(t, district);
  } else if (frbDeleteTerritories->isChecked()) {
    TActionScope action(*fCommandCenter);
    for (TTerritory* t : checked)
      fCommandCenter->DeleteTerritory(t);
  } else if (frbOptimize->isChecked()) {
    OptimizeTerritories();
  }
}

void TMapQueryTerritoryForm::MergeTerritories()
{
  TTerritory* target = TerritoryOfItem(fcbTerritory->currentIndex());
  if (!target)
    return;
  TActionScope action(*fCommandCenter);
  for (const auto& c : fTerritoryList) {
    TTerritory* t = c->Territory;
    if (t == target || !c->Checked)
      continue;
    const TTerritoryAccounts accounts = t->Accounts();
    fCommandCenter->AssignAccounts(target, accounts);
    const TTerritoryZips zips = t->Zipcodes();
    fCommandCenter->AssignZips(target, zips);
    fCommandCenter->DeleteTerritory(t);
  }
  target->SetDirty(true);
}

void TMapQueryTerritoryForm::OptimizeTerritories()
{
  TOptScope scope;
  for (TTerritory* t : CheckedTerritories())
    scope.AddTerritoryAndZips(t);
  fOnOptimize(*fCommandCenter, *fProject, scope);
}

