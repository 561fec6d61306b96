/*
 * Runs the query on the districts selected on the map. The base form calls the overrides in turn
 * while it opens: sorts are loaded, checks and member lists are created, then captions, share
 * commands and grids are set up. After that the check marks are the source of the rest:
 * CheckChanged rebuilds the territory, zip-code and account lists from the checked districts and
 * renews the highlight on the map. On the second page the radio buttons choose what PerformAction
 * sends to the command center for those same districts.
 */
#include "query/MapQueryDistrictForm.h"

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
#include "geometry/GeoShape.h"
#include "map/view/MapSelection.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"
#include "query/QueryGrid.h"
#include "support/Preferences.h"
#include "views/TableViewParts.h"

TMapQueryDistrictForm::TMapQueryDistrictForm(QWidget* parent)
    : TMapQueryForm(QStringLiteral("MapQueryDistrictForm"), parent)
{
  // AddGridPage puts a page directly before the zip-code page, so the order of these two calls
  // gives the tab indexes 0 and 1 that DistrictPage() and TerritoryPage() return.
  fDistrictGridModel = AddGridPage();
  fTerritoryGridModel = AddGridPage();
  // The district grid alone gets a callback, because its check marks decide what the other lists
  // hold.
  fDistrictGrid = std::make_unique<TQueryLevelGrid<TDistrict>>(*this, *fDistrictGridModel, fDistrictList,
                                                                [this] { CheckChanged(); });
  fTerritoryGrid = std::make_unique<TQueryLevelGrid<TTerritory>>(*this, *fTerritoryGridModel, fTerritoryList);
  BuildActionControls();
}

TMapQueryDistrictForm::~TMapQueryDistrictForm()
{
  // The level grids are members and are destroyed before the child widgets that show the models,
  // so the models must stop sending events now.
  fDistrictGridModel->SetEvents(nullptr);
  fTerritoryGridModel->SetEvents(nullptr);
}

void TMapQueryDistrictForm::BuildActionControls()
{
  QWidget* actions = ActionsLayout()->parentWidget();
  QGridLayout* grid = ActionsLayout();
  frbNewRegion = new QRadioButton(actions);
  frbAssignDistricts = new QRadioButton(actions);
  frbDeleteDistricts = new QRadioButton(actions);
  fteRegionID = new QLineEdit(actions);
  fcbRegions = new QComboBox(actions);
  fcbRegions->setItemDelegate(new TSwatchItemDelegate(this));
  fcbRegions->setMinimumWidth(240);
  // Row 0 holds the heading set by the base form, which also gives row 20 the stretch, so the
  // actions take the rows between.
  grid->addWidget(frbNewRegion, 1, 0);
  grid->addWidget(fteRegionID, 1, 1);
  grid->addWidget(frbAssignDistricts, 2, 0);
  grid->addWidget(fcbRegions, 2, 1);
  grid->addWidget(frbDeleteDistricts, 3, 0);
  // Besides the click, WatchActionButton makes a double click on one of these buttons choose it
  // and go on as Next does.
  for (QRadioButton* rb : {frbNewRegion, frbAssignDistricts, frbDeleteDistricts})
    WatchActionButton(rb, [this] { RadioClicked(); });
  // textChanged also fires for the ID that RadioClicked puts in, so a proposed ID is checked like
  // a typed one.
  connect(fteRegionID, &QLineEdit::textChanged, this, [this] { RegionIDChanged(); });
}

// Runs after Prepare has set fPreferences and before the grids are filled for the first time, so
// that first fill already uses the stored order.
void TMapQueryDistrictForm::LoadSorts()
{
  const TPreferences& p = *fPreferences;
  fDistrictGrid->fSortType = p.QueryFormDistrictSortType();
  fDistrictGrid->fSortAscending = p.QueryFormDistrictSortAscending();
  fDistrictGrid->fSortIndex = p.QueryFormDistrictSortIndex();
  fTerritoryGrid->fSortType = p.QueryFormTerritorySortType();
  fTerritoryGrid->fSortAscending = p.QueryFormTerritorySortAscending();
  fTerritoryGrid->fSortIndex = p.QueryFormTerritorySortIndex();
}

// Has to mirror LoadSorts value for value, or a sort would come back changed the next time.
// SaveAndClose calls it once, and only when preferences were set.
void TMapQueryDistrictForm::SaveSorts()
{
  TPreferences& p = *fPreferences;
  p.SetQueryFormTerritorySortType(fTerritoryGrid->fSortType);
  p.SetQueryFormTerritorySortIndex(fTerritoryGrid->fSortIndex);
  p.SetQueryFormTerritorySortAscending(fTerritoryGrid->fSortAscending);
  p.SetQueryFormDistrictSortType(fDistrictGrid->fSortType);
  p.SetQueryFormDistrictSortIndex(fDistrictGrid->fSortIndex);
  p.SetQueryFormDistrictSortAscending(fDistrictGrid->fSortAscending);
}

// Takes the members of the selected districts without looking at the check marks. It appends, so
// the lists must be empty before. Whether fAccountList ends up empty decides in Prepare if the
// account page is shown.
void TMapQueryDistrictForm::CreateChecks(TMapSelection& selection)
{
  for (TDistrict* d : selection.SelectedDistricts()) {
    fDistrictList.push_back(std::make_unique<TDistrictCheck>(d));
    for (TTerritory* t : d->Territory()) {
      fTerritoryList.push_back(t);
      for (TZipcode* z : t->Zipcodes())
        fZipList.push_back(z);
      for (TAccount* a : t->Accounts())
        fAccountList.push_back(a);
    }
  }
}

// The tabs and buttons were created without text because the level names come from the alignment,
// which is known only from Prepare on.
void TMapQueryDistrictForm::SetLevelCaptions()
{
  const TSalesForceAlignment& a = Alignment();
  const QString districts = a.District().DistrictNamePlural();
  const QString region = a.Region().RegionName();
  setWindowTitle(a.District().DistrictName() + QStringLiteral(" Query"));
  DataPageControl()->setTabText(DistrictPage(), districts);
  DataPageControl()->setTabText(TerritoryPage(), a.Territory().TerritoryNamePlural());
  frbNewRegion->setText(QStringLiteral("New ") + region);
  frbAssignDistricts->setText(QStringLiteral("Assign ") + districts + QStringLiteral(" to a ") + region);
  frbDeleteDistricts->setText(QStringLiteral("Delete ") + districts);
}

// Registers the level's commands and returns their IDs in pairs of export and copy. BuildCommands
// looks the actions up by these IDs for the Share menu, so the strings in the result must match
// the registered ones.
std::vector<TMapQueryForm::TShareItem> TMapQueryDistrictForm::RegisterLevelShare()
{
  const TSalesForceAlignment& a = Alignment();
  const QString districts = a.District().DistrictNamePlural();
  const QString territories = a.Territory().TerritoryNamePlural();
  const auto anyChecked = [this] { return CheckedCount() > 0; };
  const auto anyTerritory = [this] { return !fTerritoryList.empty(); };
  RegisterAction(QStringLiteral("actExportDistricts"), QStringLiteral("Export ") + districts,
               [this] {
                // The checked districts are collected when the command runs, not when it is
                // registered, so later changes of the check marks count.
                const std::vector<TDistrict*> list = CheckedDistricts();
                const QString plural = Alignment().District().DistrictNamePlural();
                if (!list.empty())
                  ExportList(list, plural, plural);
              },
              anyChecked);
  RegisterAction(QStringLiteral("actExportTerritories"), QStringLiteral("Export ") + territories,
               [this] {
                const TTerritoryList& t = Alignment().Territory();
                ExportList(fTerritoryList, t.TerritoryNamePlural(), t.TerritoryName(), [this] { BuildTerritoryList(); });
              },
              anyTerritory);
  RegisterAction(QStringLiteral("actCopyDistricts"), QStringLiteral("Copy ") + districts,
               [this] {
                const std::vector<TDistrict*> list = CheckedDistricts();
                if (!list.empty())
                  CopyList(list, Alignment().District().DistrictName());
              },
              anyChecked);
  RegisterAction(QStringLiteral("actCopyTerritories"), QStringLiteral("Copy ") + territories,
               [this] {
                // Rebuilt first so that the copy holds the territories of the districts checked at
                // this moment.
                BuildTerritoryList();
                CopyList(fTerritoryList, Alignment().Territory().TerritoryNamePlural());
              },
              anyTerritory);
  return {{QStringLiteral("actExportDistricts"), QStringLiteral("actCopyDistricts")},
          {QStringLiteral("actExportTerritories"), QStringLiteral("actCopyTerritories")}};
}

void TMapQueryDistrictForm::SetupLevelGrids()
{
  fDistrictGrid->Setup();
  fDistrictGrid->Fill();
  fDistrictGrid->Size();
  fTerritoryGrid->Setup();
  fTerritoryGrid->Fill();
  fTerritoryGrid->Size();
}

void TMapQueryDistrictForm::FillExportLists(TExportLists& lists)
{
  // The custom export gets a fresh territory list, in line with the checked districts handed over
  // below.
  BuildTerritoryList();
  lists.TerritoryList() = fTerritoryList;
  lists.DistrictList() = CheckedDistricts();
}

// The base form handles the zip-code and account pages itself and passes the other indexes here.
// The district page needs no refill; the territory page does, because CheckChanged rebuilds its
// list without filling its grid.
void TMapQueryDistrictForm::FillLevelPage(int index)
{
  if (index == TerritoryPage()) {
    BuildTerritoryList();
    fTerritoryGrid->Fill();
  }
}

int TMapQueryDistrictForm::CheckedCount() const
{
  return int(std::count_if(fDistrictList.begin(), fDistrictList.end(), [](const auto& c) { return c->Checked; }));
}

std::vector<TDistrict*> TMapQueryDistrictForm::CheckedDistricts() const
{
  std::vector<TDistrict*> list;
  for (const auto& c : fDistrictList)
    if (c->Checked)
      list.push_back(c->District);
  return list;
}

// The base form builds the zip-code and account lists from this result, so unchecking a district
// removes its territories, zip codes and accounts together.
TSimpleTerritoryList TMapQueryDistrictForm::MemberTerritories() const
{
  TSimpleTerritoryList list;
  for (const TDistrict* d : CheckedDistricts())
    list.insert(list.end(), d->Territory().begin(), d->Territory().end());
  return list;
}

void TMapQueryDistrictForm::BuildTerritoryList()
{
  fTerritoryList = MemberTerritories();
}

// Districts without a shape are left out. If none remains, the highlight is simply cleared.
void TMapQueryDistrictForm::CheckedShapes(TGeoShapeList& shapes) const
{
  for (TDistrict* d : CheckedDistricts())
    if (TGeoShape* shape = d->Shape())
      shapes.Add(shape);
}

// The lists are rebuilt before the highlight and the display are renewed. Grids on the other tabs
// are not refilled here; ShowDataPage does that when their tab is opened. Refresh also raises the
// change stamp that makes a remembered account sort invalid.
void TMapQueryDistrictForm::CheckChanged()
{
  ShowCheckedCount(*fDistrictGridModel);
  BuildTerritoryList();
  BuildZipList();
  BuildAccountList();
  UpdateSelectionShape();
  Refresh();
}

// ---------------------------------------------------------------------------
// Page two

TRegion* TMapQueryDistrictForm::RegionOfItem(int index) const
{
  // Item 0, Unassigned, was added with a null object, so it gives nullptr, which PerformAction
  // passes on as the region to assign.
  return static_cast<TRegion*>(ItemObject(fcbRegions, index));
}

void TMapQueryDistrictForm::FillRegionCombo()
{
  // Refilled every time: nearest first when the selection has a centre,
  // else in list order.
  const TGeoShape& selection = fSelection->SelectedShape();
  // This is a copy, so sorting it by distance leaves the order in the alignment as it was.
  fRegionList = Alignment().Region().List();
  if (selection.Count() > 0) {
    const TGeoPoint centre = selection.Center();
    SortByDistance(fRegionList, [&](TRegion* r) {
      TGeoShape* shape = r->Shape();
      // A region without a shape has no centre to measure from; 1e20 puts it behind the regions
      // that have one.
      return shape && shape->Count() > 0 ? centre.Distance(shape->Center()) : 1e20;
    });
  }
  fcbRegions->clear();
  AddSwatchItem(fcbRegions, QStringLiteral("Unassigned"), nullptr, clWhite);
  for (TRegion* r : fRegionList)
    AddSwatchItem(fcbRegions, LevelMemberText(r, QString()), r, r->Color());
  // Item 0 is Unassigned, so item 1 is the first region, which is the nearest one after a sort by
  // distance. Without regions only item 0 exists.
  fcbRegions->setCurrentIndex(fRegionList.empty() ? 0 : 1);
}

// Runs each time Next leaves the first page. A radio button chosen earlier stays checked after
// Back, so the visibility of the two inputs is taken from the buttons rather than reset.
void TMapQueryDistrictForm::PrepareActions()
{
  FillRegionCombo();
  const bool regions = Alignment().Region().Count() > 0;
  frbAssignDistricts->setEnabled(regions);
  fcbRegions->setEnabled(regions);
  fcbRegions->setVisible(frbAssignDistricts->isChecked());
  fteRegionID->setVisible(frbNewRegion->isChecked());
}

bool TMapQueryDistrictForm::ActionChosen() const
{
  return frbNewRegion->isChecked() || frbAssignDistricts->isChecked() || frbDeleteDistricts->isChecked();
}

// Blank text and an ID already in use are both refused. PerformAction trims the text in the same
// way, so the ID tested is the ID added.
bool TMapQueryDistrictForm::NewRegionIDValid() const
{
  const QString id = fteRegionID->text().trimmed();
  return !id.isEmpty() && !Alignment().Region().Find(id);
}

// A new region is the one choice that needs further input; the other two are ready once chosen.
bool TMapQueryDistrictForm::ActionReady() const
{
  return !frbNewRegion->isChecked() || NewRegionIDValid();
}

void TMapQueryDistrictForm::RadioClicked()
{
  fcbRegions->setVisible(frbAssignDistricts->isChecked());
  fteRegionID->setVisible(frbNewRegion->isChecked());
  // Proposes a new ID on each click and so replaces one typed before. If the text stays the same,
  // textChanged does not fire, which is why UpdateButtons is called below as well.
  fteRegionID->setText(Alignment().Region().GetNewID());
  UpdateButtons();
}

void TMapQueryDistrictForm::RegionIDChanged()
{
  const bool valid = NewRegionIDValid();
  QPalette palette = fteRegionID->palette();
  // The normal colour comes from the application's palette because the field's own palette may
  // still hold the red of an earlier refusal.
  palette.setColor(QPalette::Text, valid ? QApplication::palette().color(QPalette::Text) : QColor(Qt::red));
  fteRegionID->setPalette(palette);
  UpdateButtons();
}

void TMapQueryDistrictForm::PerformAction()
{
  // The list is taken before the first command runs, so the loops do not walk the check records
  // while commands change the alignment.
  const std::vector<TDistrict*> checked = CheckedDistricts();
  if (frbNewRegion->isChecked()) {
    // A refused ID never reaches the command center.
    if (!NewRegionIDValid())
      return;
    // Opened after the ID check, so a refused ID leaves no empty action behind.
    const TActionScope action(*fCommandCenter);
    const QString id = fteRegionID->text().trimmed();
    TRegion* region = fCommandCenter->RegionAdd(id, id);
    for (TDistrict* d : checked)
      fCommandCenter->RegionAssignDistrict(d, region);
  } else if (frbAssignDistricts->isChecked()) {
    const TActionScope action(*fCommandCenter);
    TRegion* region = RegionOfItem(fcbRegions->currentIndex());
    for (TDistrict* d : checked)
      fCommandCenter->RegionAssignDistrict(d, region);
  } else if (frbDeleteDistricts->isChecked()) {
    const TActionScope action(*fCommandCenter);
    for (TDistrict* d : checked)
      fCommandCenter->DeleteDistrict(d);
  }
}
