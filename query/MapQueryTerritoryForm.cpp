/*
 * Fills a two-page query window from the territories of the map selection and runs one chosen
 * action on those whose box is checked. CreateChecks wraps each selected territory in a check
 * record, and the count, the exports, the shapes and the actions read their members from those
 * records. A change of a box comes back through CheckChanged, which renews the selection shape and
 * the zip and account lists. The action controls are built once in the constructor, get their
 * texts from SetLevelCaptions and their contents from PrepareActions, and PerformAction then
 * branches on the checked radio button.
 */
#include "query/MapQueryTerritoryForm.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>

#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "export/ExportLists.h"
#include "map/view/MapSelection.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/TerritoryList.h"
#include "optimizer/OptScope.h"
#include "project/Project.h"
#include "query/QueryGrid.h"
#include "support/Preferences.h"
#include "views/TableViewParts.h"

namespace {

// Planar degree distance between stored coordinates; 1e20 without a centre.
double CentreDistance(const TGeoShape* from, const TGeoShape* to)
{
  // The huge value sorts members without a shape behind the real ones: two points in degrees are
  // at most about 402 apart (360 by 180), far below 1e20.
  if (!from || !to || to->Count() == 0)
    return 1e20;
  return from->Center().Distance(to->Center());
}

}  // namespace

// ---------------------------------------------------------------------------
// Window

TMapQueryTerritoryForm::TMapQueryTerritoryForm(QWidget* parent)
    : TMapQueryForm(QStringLiteral("MapQueryTerritoryForm"), parent)
{
  // The grid page has to exist first, because the level grid is given the grid and fTerritoryList
  // by reference. The callback is the way back from a changed box to CheckChanged.
  fTerritoryGrid = AddGridPage();
  fTerritoryItems = std::make_unique<TQueryLevelGrid<TTerritory>>(*this, *fTerritoryGrid, fTerritoryList,
                                                                   [this] { CheckChanged(); });
  BuildActionControls();
}

TMapQueryTerritoryForm::~TMapQueryTerritoryForm()
{
  // Members are destroyed before the base class, and Qt deletes child widgets in the base
  // destructor, so a grid that kept its events could call into members already gone.
  fTerritoryGrid->SetEvents(nullptr);
}

void TMapQueryTerritoryForm::BuildActionControls()
{
  // Four of the buttons are created without text because their captions need level names from the
  // alignment; SetLevelCaptions supplies them.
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
  // An input shares the row of the button it serves, and RadioClicked shows just the one that
  // belongs to the checked button. Delete and Optimize have no input.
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
  // Restores the three values that SaveSorts stores, so a setting added to one method has to be
  // added to the other.
  fTerritoryItems->fSortType = fPreferences->QueryFormTerritorySortType();
  fTerritoryItems->fSortAscending = fPreferences->QueryFormTerritorySortAscending();
  fTerritoryItems->fSortIndex = fPreferences->QueryFormTerritorySortIndex();
}

void TMapQueryTerritoryForm::SaveSorts()
{
  fPreferences->SetQueryFormTerritorySortType(fTerritoryItems->fSortType);
  fPreferences->SetQueryFormTerritorySortIndex(fTerritoryItems->fSortIndex);
  fPreferences->SetQueryFormTerritorySortAscending(fTerritoryItems->fSortAscending);
}

void TMapQueryTerritoryForm::CreateChecks(TMapSelection& selection)
{
  // The dictionary holds a raw pointer to a record the list owns. Moving the unique_ptr into the
  // vector does not move the record, so the pointer holds as long as the list keeps the entry. The
  // zip and account lists start here with the members of every selected territory, checked or not.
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
  // A predicate rather than a stored result, so the boxes are counted anew whenever it is asked.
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
  // Zip codes or accounts alone are enough, so the export can be enabled while no territory is
  // checked.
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
  // The texts follow the names the alignment gives its levels: with Regions as the plural and Zone
  // as the district name, the assign button reads "Assign Regions to a Zone".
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
  fTerritoryItems->Setup();
  fTerritoryItems->Fill();
  fTerritoryItems->Size();
}

int TMapQueryTerritoryForm::CheckedCount() const
{
  // Counted on each call, so there is no running total to keep in step with the boxes.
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
  // Just the new district puts a condition on its input. With Delete checked this is true whatever
  // the ID box holds; with New checked and a blank ID it is false.
  return !frbNewDistrict->isChecked() || NewDistrictIDValid();
}

bool TMapQueryTerritoryForm::NewDistrictIDValid() const
{
  // Trimmed the same way as in PerformAction, so the ID tested is the ID added: " D7 " is looked
  // up as "D7". A blank ID or one already in use is invalid.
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
  // A checked territory without a shape adds nothing here, though it still counts in CheckedCount.
  for (const auto& c : fTerritoryList)
    if (c->Checked && c->Territory->Shape())
      shapes.Add(c->Territory->Shape());
}

void TMapQueryTerritoryForm::CheckChanged()
{
  // The shape is renewed before Refresh, so the refresh already works with the new selection.
  ShowCheckedCount(*fTerritoryGrid);
  UpdateSelectionShape();
  Refresh();
  BuildZipList();
  BuildAccountList();
}

// ---------------------------------------------------------------------------
// Page two

void TMapQueryTerritoryForm::PrepareActions()
{
  // Assigning needs an existing district, so its button and list are disabled at a count of 0;
  // optimizing needs at least one numeric field. Visibility is set here as well as in
  // RadioClicked, because a button may already be checked when the page is prepared.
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
  // Offers every territory of the alignment, the checked ones included; MergeTerritories skips the
  // target if it is checked. The list is a copy, so sorting it leaves the alignment's own order
  // alone.
  const TGeoShape& selection = fSelection->SelectedShape();
  std::vector<TTerritory*> list = Alignment().Territory().List();
  SortByDistance(list, [&](TTerritory* t) { return CentreDistance(&selection, t->Shape()); });
  fcbTerritory->clear();
  for (TTerritory* t : list) {
    AddSwatchItem(fcbTerritory, IdNameText(t->ID(), t->Name()), t, t->Color());
  }
  if (fcbTerritory->count() > 0)
    fcbTerritory->setCurrentIndex(0);
}

void TMapQueryTerritoryForm::FillDistrictCombo()
{
  // Without a selection shape there is no centre to measure from, and the districts keep the
  // alignment's order.
  const TGeoShape& selection = fSelection->SelectedShape();
  fDistrictList = Alignment().District().List();
  if (selection.Count() > 0)
    SortByDistance(fDistrictList, [&](TDistrict* d) { return CentreDistance(&selection, d->Shape()); });
  fcbDistricts->clear();
  // This item carries a null object, so DistrictOfItem returns null for it and PerformAction
  // passes that null on as the district.
  AddSwatchItem(fcbDistricts, QStringLiteral("Unassigned"), nullptr, clWhite);
  for (TDistrict* d : fDistrictList)
    AddSwatchItem(fcbDistricts, LevelMemberText(d, QString()), d, d->Color());
  // Item 0 is the unassigned entry, so item 1 is the first real district; with no districts only
  // item 0 is left to choose.
  fcbDistricts->setCurrentIndex(fDistrictList.empty() ? 0 : 1);
}

TTerritory* TMapQueryTerritoryForm::TerritoryOfItem(int index) const
{
  // The item stores an untyped pointer. The cast is right because FillTerritoryCombo puts nothing
  // but TTerritory pointers into this box.
  return static_cast<TTerritory*>(ItemObject(fcbTerritory, index));
}

TDistrict* TMapQueryTerritoryForm::DistrictOfItem(int index) const
{
  return static_cast<TDistrict*>(ItemObject(fcbDistricts, index));
}

void TMapQueryTerritoryForm::RadioClicked()
{
  fcbDistricts->setVisible(frbAssignDistricts->isChecked());
  fteDistrictID->setVisible(frbNewDistrict->isChecked());
  fcbTerritory->setVisible(frbMergeTerritories->isChecked());
  // Each click proposes a new ID and replaces what was typed. A changed text runs
  // DistrictIDChanged, but Qt sends no signal for an equal text, so UpdateButtons is called here
  // too.
  fteDistrictID->setText(Alignment().District().GetNewID());
  UpdateButtons();
}

void TMapQueryTerritoryForm::DistrictIDChanged()
{
  const bool valid = NewDistrictIDValid();
  QPalette palette = fteDistrictID->palette();
  // The valid colour comes from the application palette and not from the box, whose own colour may
  // still be red from the last bad ID.
  palette.setColor(QPalette::Text, valid ? QApplication::palette().color(QPalette::Text) : QColor(Qt::red));
  fteDistrictID->setPalette(palette);
  UpdateButtons();
}

void TMapQueryTerritoryForm::PerformAction()
{
  // The checked territories are gathered before any command runs, so the loops below walk their
  // own list while the commands change the alignment.
  const TSimpleTerritoryList checked = CheckedTerritories();
  if (frbNewDistrict->isChecked()) {
    TActionScope action(*fCommandCenter);
    const QString id = fteDistrictID->text().trimmed();
    TDistrict* district = fCommandCenter->DistrictAdd(id, id);
    for (TTerritory* t : checked)
      fCommandCenter->DistrictAssignTerritory(t, district);
  } else if (frbMergeTerritories->isChecked()) {
    // Opens its own scope, after its target check, so a merge without a target opens none.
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
    // The target may be checked itself. With A, B and C checked and B as target, A and C are
    // emptied and deleted while B stays.
    if (t == target || !c->Checked)
      continue;
    // A copy, so the set handed to the command stays fixed while the command moves its members
    // away from t.
    const TTerritoryAccounts accounts = t->Accounts();
    fCommandCenter->AssignAccounts(target, accounts);
    const TTerritoryZips zips = t->Zipcodes();
    fCommandCenter->AssignZips(target, zips);
    // Deleted last, once its accounts and zip codes belong to the target.
    fCommandCenter->DeleteTerritory(t);
  }
  target->SetDirty(true);
}

void TMapQueryTerritoryForm::OptimizeTerritories()
{
  // Opens no TActionScope here: the checked territories are put into a scope for the optimizer,
  // and the callback gets the command center to work with.
  TOptScope scope;
  for (TTerritory* t : CheckedTerritories())
    scope.AddTerritoryAndZips(t);
  fOnOptimize(*fCommandCenter, *fProject, scope);
}

