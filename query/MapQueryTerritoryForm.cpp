#include "query/MapQueryTerritoryForm.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>

#include "app/ui/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "export/ExportLists.h"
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
#include "support/Preferences.h"
#include "views/TableColumnTypes.h"
#include "views/TableViewParts.h"
#include "views/TerritoryTableColumn.h"

namespace {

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

// Forwards the territory grid's events to the window.
class TMapQueryTerritoryForm::TGridEvents : public ITableGridEvents {
public:
  explicit TGridEvents(TMapQueryTerritoryForm& form) : fForm(form) {}

  bool CanEditCell(int aCol, int aRow) override
  {
    if (aRow < 2 || aRow >= fForm.fTerritoryGrid->RowCount() - 1)
      return false;
    return aCol == 0 || (aCol >= 2 && aCol <= 5);
  }
  TGridEditor GetEditorType(int aCol, int aRow) override
  {
    (void)aRow;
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
    fForm.TerritoryEditorProp(aCol, aRow, items, selected);
  }
  void ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object) override
  {
    (void)aCol;
    (void)aRow;
    fForm.iCombo = itemIndex;
    fForm.iObject = object;
  }
  void EditCellDone(int aCol, int aRow) override { fForm.TerritoryEditCellDone(aCol, aRow); }
  void CheckBoxChange(int aCol, int aRow, TGridCheck state) override { fForm.TerritoryCheckBoxChange(aCol, aRow, state); }
  void ClickCell(int aCol, int aRow) override { fForm.TerritoryClickCell(aCol, aRow); }
  void DblClickCell(int aCol, int aRow) override { fForm.TerritoryDblClickCell(aCol, aRow); }
  bool CanSizeColumn(int aCol) override
  {
    (void)aCol;
    return false;
  }
  Qt::Alignment GetAlignment(int aCol, int aRow) override { return fForm.TerritoryAlignment(aCol, aRow); }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override { fForm.TerritoryCellColor(aCol, aRow, look); }
  std::optional<TColor> GetCellSwatch(int aCol, int aRow) override
  {
    if (aCol != 1 || aRow < 2 || aRow >= fForm.fTerritoryGrid->RowCount() - 1)
      return std::nullopt;
    return fForm.fTerritoryList[std::size_t(aRow - 2)]->Territory->Color();
  }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    (void)aCol;
    return fForm.DataRowBorder(*fForm.fTerritoryGrid, aRow);
  }

private:
  TMapQueryTerritoryForm& fForm;
};

// ---------------------------------------------------------------------------
// Window

TMapQueryTerritoryForm::TMapQueryTerritoryForm(QWidget* parent)
    : TMapQueryForm(QStringLiteral("MapQueryTerritoryForm"), parent),
      fTerritoryEvents(std::make_unique<TGridEvents>(*this))
{
  fOnOptimize = [this](TCommandCenter& center, TProject& project, TOptScope& scope) {
    TOptimizerForm form(this);
    form.Execute(center, project, TOptimizationMode::omQueryOptimize, &scope);
  };
  fTerritoryGrid = AddGridPage();
  BuildActionControls();
}

TMapQueryTerritoryForm::~TMapQueryTerritoryForm()
{
  fTerritoryGrid->SetEvents(nullptr);
}

void TMapQueryTerritoryForm::BuildActionControls()
{
  QWidget* actions = ActionsLayout()->parentWidget();
  QGridLayout* grid = ActionsLayout();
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
  for (QRadioButton* rb : {frbNewDistrict, frbAssignDistricts, frbMergeTerritories, frbDeleteTerritories, frbOptimize})
    WatchActionButton(rb, [this] { RadioClicked(); });
  connect(fteDistrictID, &QLineEdit::textChanged, this, [this] { DistrictIDChanged(); });
}

void TMapQueryTerritoryForm::LoadSorts()
{
  fTerritorySortType = fPreferences->QueryFormTerritorySortType();
  fTerritorySortAscending = fPreferences->QueryFormTerritorySortAscending();
  fTerritorySortIndex = fPreferences->QueryFormTerritorySortIndex();
}

void TMapQueryTerritoryForm::SaveSorts()
{
  fPreferences->SetQueryFormTerritorySortType(fTerritorySortType);
  fPreferences->SetQueryFormTerritorySortIndex(fTerritorySortIndex);
  fPreferences->SetQueryFormTerritorySortAscending(fTerritorySortAscending);
}

void TMapQueryTerritoryForm::CreateChecks(TMapSelection& selection)
{
  for (TTerritory* t : selection.SelectedTerritories()) {
    auto check = std::make_unique<TTerritoryCheck>(t);
    fTerritoryDict.insert(t, check.get());
    fTerritoryList.push_back(std::move(check));
    for (TZipcode* z : t->Zipcodes())
      fZipList.push_back(z);
    for (TAccount* a : t->Accounts())
      fAccountList.push_back(a);
  }
}

std::vector<TMapQueryForm::TShareItem> TMapQueryTerritoryForm::RegisterLevelShare()
{
  const auto anyChecked = [this] { return CheckedCount() > 0; };
  const QString territories = Alignment().Territory().TerritoryNamePlural();
  RegisterAction(QStringLiteral("actExportTerritories"), QStringLiteral("Export ") + territories,
               [this] { ExportTerritories(); }, anyChecked);
  RegisterAction(QStringLiteral("actCopyTerritories"), QStringLiteral("Copy ") + territories,
               [this] { CopyTerritories(); }, anyChecked);
  return {{QStringLiteral("actExportTerritories"), QStringLiteral("actCopyTerritories")}};
}

bool TMapQueryTerritoryForm::CustomExportEnabled() const
{
  return !fZipList.empty() || !fAccountList.empty() || CheckedCount() > 0;
}

void TMapQueryTerritoryForm::FillExportLists(TExportLists& lists)
{
  lists.TerritoryList() = CheckedTerritories();
}

void TMapQueryTerritoryForm::CopyTerritories()
{
  const TSimpleTerritoryList list = CheckedTerritories();
  if (!list.empty())
    CopyList(list, Alignment().Territory().TerritoryName());
}

void TMapQueryTerritoryForm::ExportTerritories()
{
  const TSimpleTerritoryList list = CheckedTerritories();
  if (list.empty())
    return;
  const TTerritoryList& t = Alignment().Territory();
  ExportList(list, t.TerritoryNamePlural(), t.TerritoryName());
}

void TMapQueryTerritoryForm::SetLevelCaptions()
{
  const TSalesForceAlignment& a = Alignment();
  const QString territory = a.Territory().TerritoryName();
  const QString territories = a.Territory().TerritoryNamePlural();
  const QString district = a.District().DistrictName();
  setWindowTitle(territory + QStringLiteral(" Query"));
  DataPageControl()->setTabText(TerritoryPage(), territories);
  frbNewDistrict->setText(QStringLiteral("New ") + district);
  frbAssignDistricts->setText(QStringLiteral("Assign ") + territories + QStringLiteral(" to a ") + district);
  frbMergeTerritories->setText(QStringLiteral("Merge into a ") + territory);
  frbDeleteTerritories->setText(QStringLiteral("Delete ") + territories);
  frbNewDistrict->setEnabled(true);
  frbOptimize->setVisible(true);
}

void TMapQueryTerritoryForm::SetupLevelGrids()
{
  SetupTerritoryGrid();
  FillTerritoryGrid();
  SizeTerritoryColumns();
}

int TMapQueryTerritoryForm::CheckedCount() const
{
  return int(std::count_if(fTerritoryList.begin(), fTerritoryList.end(), [](const auto& c) { return c->Checked; }));
}

bool TMapQueryTerritoryForm::ActionChosen() const
{
  for (const QRadioButton* rb : {frbNewDistrict, frbAssignDistricts, frbMergeTerritories, frbDeleteTerritories, frbOptimize})
    if (rb->isChecked())
      return true;
  return false;
}

bool TMapQueryTerritoryForm::ActionReady() const
{
  return !frbNewDistrict->isChecked() || NewDistrictIDValid();
}

bool TMapQueryTerritoryForm::NewDistrictIDValid() const
{
  const QString id = fteDistrictID->text().trimmed();
  return !id.isEmpty() && !Alignment().District().Find(id);
}

// ---------------------------------------------------------------------------
// Checks

TSimpleTerritoryList TMapQueryTerritoryForm::CheckedTerritories() const
{
  TSimpleTerritoryList list;
  for (const auto& c : fTerritoryList)
    if (c->Checked)
      list.push_back(c->Territory);
  return list;
}

void TMapQueryTerritoryForm::CheckedShapes(TGeoShapeList& shapes) const
{
  for (const auto& c : fTerritoryList)
    if (c->Checked && c->Territory->Shape())
      shapes.Add(c->Territory->Shape());
}

void TMapQueryTerritoryForm::CheckChanged()
{
  ShowCheckedCount(*fTerritoryGrid);
  UpdateSelectionShape();
  Refresh();
  BuildZipList();
  BuildAccountList();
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
  if (const std::optional<TColor> color = AskColor(t->Color(), Alignment().Territory().ColorPalettes()))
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
  CheckChanged();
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

