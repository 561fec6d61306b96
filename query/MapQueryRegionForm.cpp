/*
 * Turns the check marks of the region list into everything the region window shows and does. The
 * base window calls CreateChecks to fill fRegionList from the map selection; the districts,
 * territories, zip codes, accounts and highlight then follow from the checked entries, read
 * through CheckedRegions. A changed check goes through CheckChanged, which rebuilds those lists at
 * once, while the district and territory grids are refilled in FillLevelPage when their page is
 * shown. The actions page reads the same checks, and its merges and deletions go through the
 * command center.
 */
#include "query/MapQueryRegionForm.h"

#include <QComboBox>
#include <QGridLayout>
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

TMapQueryRegionForm::TMapQueryRegionForm(QWidget* parent) : TMapQueryForm(QStringLiteral("MapQueryRegionForm"), parent)
{
  // The order of these three calls fixes the tab order: each page goes in before the zip-code and
  // account pages, so the indexes become 0, 1 and 2. RegionPage, DistrictPage and TerritoryPage
  // return these numbers as constants and must change with the order.
  fRegionGridModel = AddGridPage();
  fDistrictGridModel = AddGridPage();
  fTerritoryGridModel = AddGridPage();
  // Only the region grid gets a callback, because only its checks decide what the other lists
  // hold.
  fRegionGrid = std::make_unique<TQueryLevelGrid<TRegion>>(*this, *fRegionGridModel, fRegionList,
                                                            [this] { CheckChanged(); });
  fDistrictGrid = std::make_unique<TQueryLevelGrid<TDistrict>>(*this, *fDistrictGridModel, fDistrictList);
  fTerritoryGrid = std::make_unique<TQueryLevelGrid<TTerritory>>(*this, *fTerritoryGridModel, fTerritoryList);
  BuildActionControls();
}

// The table grids belong to the base window's pages and are still there when this class's members
// are destroyed. Their event handler is cleared first, so that no grid calls into a level grid
// that has been freed.
TMapQueryRegionForm::~TMapQueryRegionForm()
{
  for (TTableGrid* grid : {fRegionGridModel, fDistrictGridModel, fTerritoryGridModel})
    grid->SetEvents(nullptr);
}

void TMapQueryRegionForm::BuildActionControls()
{
  QWidget* actions = ActionsLayout()->parentWidget();
  QGridLayout* grid = ActionsLayout();
  frbDeleteRegions = new QRadioButton(actions);
  frbMergeRegions = new QRadioButton(actions);
  fcbRegions = new QComboBox(actions);
  // A combo box does not take ownership of its delegate, so the form is made the parent and frees
  // it.
  fcbRegions->setItemDelegate(new TSwatchItemDelegate(this));
  fcbRegions->setMinimumWidth(240);
  grid->addWidget(frbDeleteRegions, 1, 0);
  grid->addWidget(frbMergeRegions, 2, 0);
  grid->addWidget(fcbRegions, 2, 1);
  // Both buttons can share one handler because it reads which button is checked, not which was
  // clicked.
  for (QRadioButton* rb : {frbDeleteRegions, frbMergeRegions})
    WatchActionButton(rb, [this] { RadioClicked(); });
}

// Each level keeps its own type, direction and index, and the three describe one sort together.
// The values live in the level grids until SaveSorts writes them back, so a level added here needs
// its counterpart there.
void TMapQueryRegionForm::LoadSorts()
{
  const TPreferences& p = *fPreferences;
  fRegionGrid->fSortType = p.QueryFormRegionSortType();
  fRegionGrid->fSortAscending = p.QueryFormRegionSortAscending();
  fRegionGrid->fSortIndex = p.QueryFormRegionSortIndex();
  fDistrictGrid->fSortType = p.QueryFormDistrictSortType();
  fDistrictGrid->fSortAscending = p.QueryFormDistrictSortAscending();
  fDistrictGrid->fSortIndex = p.QueryFormDistrictSortIndex();
  fTerritoryGrid->fSortType = p.QueryFormTerritorySortType();
  fTerritoryGrid->fSortAscending = p.QueryFormTerritorySortAscending();
  fTerritoryGrid->fSortIndex = p.QueryFormTerritorySortIndex();
}

void TMapQueryRegionForm::SaveSorts()
{
  TPreferences& p = *fPreferences;
  p.SetQueryFormTerritorySortType(fTerritoryGrid->fSortType);
  p.SetQueryFormTerritorySortIndex(fTerritoryGrid->fSortIndex);
  p.SetQueryFormTerritorySortAscending(fTerritoryGrid->fSortAscending);
  p.SetQueryFormDistrictSortType(fDistrictGrid->fSortType);
  p.SetQueryFormDistrictSortIndex(fDistrictGrid->fSortIndex);
  p.SetQueryFormDistrictSortAscending(fDistrictGrid->fSortAscending);
  p.SetQueryFormRegionSortType(fRegionGrid->fSortType);
  p.SetQueryFormRegionSortIndex(fRegionGrid->fSortIndex);
  p.SetQueryFormRegionSortAscending(fRegionGrid->fSortAscending);
}

// Appends to fRegionList without clearing it, so it expects an empty list. The checks must exist
// before the four builders run, since the members are collected from the checked regions; the
// order among the builders does not matter for the districts and territories.
void TMapQueryRegionForm::CreateChecks(TMapSelection& selection)
{
  for (TRegion* r : selection.SelectedRegions())
    fRegionList.push_back(std::make_unique<TRegionCheck>(r));
  BuildDistrictList();
  BuildTerritoryList();
  BuildZipList();
  BuildAccountList();
}

// The level names come from the alignment, which must be set before this runs. With the plural
// "Regions" the buttons read "Merge Regions into" and "Delete Regions".
void TMapQueryRegionForm::SetLevelCaptions()
{
  const TSalesForceAlignment& a = Alignment();
  const QString regions = a.Region().RegionNamePlural();
  setWindowTitle(a.Region().RegionName() + QStringLiteral(" Query"));
  DataPageControl()->setTabText(RegionPage(), regions);
  DataPageControl()->setTabText(DistrictPage(), a.District().DistrictNamePlural());
  DataPageControl()->setTabText(TerritoryPage(), a.Territory().TerritoryNamePlural());
  frbMergeRegions->setText(QStringLiteral("Merge ") + regions + QStringLiteral(" into"));
  frbDeleteRegions->setText(QStringLiteral("Delete ") + regions);
}

// Registers an export and a copy for each level and returns the pairs of ids in menu order. The
// ids returned at the end must match the registered ones exactly. The captions are fixed here,
// whereas the actions read the level names again when they run.
std::vector<TMapQueryForm::TShareItem> TMapQueryRegionForm::RegisterLevelShare()
{
  const TSalesForceAlignment& a = Alignment();
  const QString regions = a.Region().RegionNamePlural();
  const QString districts = a.District().DistrictNamePlural();
  const QString territories = a.Territory().TerritoryNamePlural();
  // These conditions are evaluated later, so they capture the window and read its current state.
  // They can differ: a checked region without districts enables the region items but leaves the
  // district items disabled.
  const auto anyChecked = [this] { return CheckedCount() > 0; };
  const auto anyDistrict = [this] { return !fDistrictList.empty(); };
  const auto anyTerritory = [this] { return !fTerritoryList.empty(); };
  // The region export alone has a singular title and a plural file name.
  RegisterAction(QStringLiteral("actExportRegions"), QStringLiteral("Export ") + regions,
               [this] {
                const std::vector<TRegion*> list = CheckedRegions();
                const TRegionList& regionList = Alignment().Region();
                if (!list.empty())
                  ExportList(list, regionList.RegionName(), regionList.RegionNamePlural());
              },
              anyChecked);
  RegisterAction(QStringLiteral("actExportDistricts"), QStringLiteral("Export ") + districts,
               [this] {
                const TDistrictList& d = Alignment().District();
                // The list is passed by reference and the last argument rebuilds that same vector
                // before the file is written, so the export holds the districts as they are at
                // that moment.
                ExportList(fDistrictList, d.DistrictNamePlural(), d.DistrictName(), [this] { BuildDistrictList(); });
              },
              anyDistrict);
  RegisterAction(QStringLiteral("actExportTerritories"), QStringLiteral("Export ") + territories,
               [this] {
                const TTerritoryList& t = Alignment().Territory();
                ExportList(fTerritoryList, t.TerritoryNamePlural(), t.TerritoryName(), [this] { BuildTerritoryList(); });
              },
              anyTerritory);
  RegisterAction(QStringLiteral("actCopyRegions"), QStringLiteral("Copy ") + regions,
               [this] {
                const std::vector<TRegion*> list = CheckedRegions();
                if (!list.empty())
                  CopyList(list, Alignment().Region().RegionName());
              },
              anyChecked);
  RegisterAction(QStringLiteral("actCopyDistricts"), QStringLiteral("Copy ") + districts,
               [this] {
                // CopyList has no preparing step, unlike ExportList, so the rebuild has to come
                // before the call.
                BuildDistrictList();
                CopyList(fDistrictList, Alignment().District().DistrictNamePlural());
              },
              anyDistrict);
  RegisterAction(QStringLiteral("actCopyTerritories"), QStringLiteral("Copy ") + territories,
               [this] {
                BuildTerritoryList();
                CopyList(fTerritoryList, Alignment().Territory().TerritoryNamePlural());
              },
              anyTerritory);
  return {{QStringLiteral("actExportRegions"), QStringLiteral("actCopyRegions")},
          {QStringLiteral("actExportDistricts"), QStringLiteral("actCopyDistricts")},
          {QStringLiteral("actExportTerritories"), QStringLiteral("actCopyTerritories")}};
}

// This is the only place where this class fills the region grid; the two member grids are filled
// again whenever their page is shown.
void TMapQueryRegionForm::SetupLevelGrids()
{
  fRegionGrid->Setup();
  fRegionGrid->Fill();
  fRegionGrid->Size();
  fDistrictGrid->Setup();
  fDistrictGrid->Fill();
  fDistrictGrid->Size();
  fTerritoryGrid->Setup();
  fTerritoryGrid->Fill();
  fTerritoryGrid->Size();
}

// Adds the three levels to lists that already hold the zip codes and accounts. The two rebuilds
// can run in either order, because each starts from the checked regions and neither reads the
// other's result.
void TMapQueryRegionForm::FillExportLists(TExportLists& lists)
{
  BuildTerritoryList();
  BuildDistrictList();
  lists.TerritoryList() = fTerritoryList;
  lists.DistrictList() = fDistrictList;
  lists.RegionList() = CheckedRegions();
}

// The region page and the two pages of the base match neither branch and are left alone here.
void TMapQueryRegionForm::FillLevelPage(int index)
{
  if (index == DistrictPage()) {
    BuildDistrictList();
    fDistrictGrid->Fill();
  } else if (index == TerritoryPage()) {
    BuildTerritoryList();
    fTerritoryGrid->Fill();
  }
}

int TMapQueryRegionForm::CheckedCount() const
{
  return int(std::count_if(fRegionList.begin(), fRegionList.end(), [](const auto& c) { return c->Checked; }));
}

// Returns a fresh vector of pointers in list order. Callers can therefore delete regions while
// walking it, as PerformAction does.
std::vector<TRegion*> TMapQueryRegionForm::CheckedRegions() const
{
  std::vector<TRegion*> list;
  for (const auto& c : fRegionList)
    if (c->Checked)
      list.push_back(c->Region);
  return list;
}

// Joins the districts region by region: checked regions with 2 and 3 districts give 5 entries, the
// first region's in front. With nothing checked the list ends up empty.
void TMapQueryRegionForm::BuildDistrictList()
{
  fDistrictList.clear();
  for (const TRegion* r : CheckedRegions())
    fDistrictList.insert(fDistrictList.end(), r->Districts().begin(), r->Districts().end());
}

// Walks from the checked regions down through their districts and does not use fDistrictList, so
// the result is right even when that list has not been rebuilt yet.
TSimpleTerritoryList TMapQueryRegionForm::MemberTerritories() const
{
  TSimpleTerritoryList list;
  for (const TRegion* r : CheckedRegions())
    for (const TDistrict* d : r->Districts())
      list.insert(list.end(), d->Territory().begin(), d->Territory().end());
  return list;
}

void TMapQueryRegionForm::BuildTerritoryList()
{
  fTerritoryList = MemberTerritories();
}

// A region may have no shape; it is skipped and adds nothing to the highlight.
void TMapQueryRegionForm::CheckedShapes(TGeoShapeList& shapes) const
{
  for (TRegion* r : CheckedRegions())
    if (TGeoShape* shape = r->Shape())
      shapes.Add(shape);
}

// Brings all that depends on the checks up to date. The repaint comes last so that the map is
// drawn with the new highlight. The member grids are not refilled here.
void TMapQueryRegionForm::CheckChanged()
{
  ShowCheckedCount(*fRegionGridModel);
  BuildDistrictList();
  BuildTerritoryList();
  BuildAccountList();
  BuildZipList();
  UpdateSelectionShape();
  Refresh();
}

// ---------------------------------------------------------------------------
// Page two

TRegion* TMapQueryRegionForm::RegionOfItem(int index) const
{
  // The item's object was stored from a TRegion pointer in FillRegionCombo, so the cast back must
  // name that same type.
  return static_cast<TRegion*>(ItemObject(fcbRegions, index));
}

// Offers every region of the alignment, not just the selected ones, so the target of a merge may
// be checked, unchecked or outside the selection.
void TMapQueryRegionForm::FillRegionCombo()
{
  fcbRegions->clear();
  for (TRegion* r : Alignment().Region().List())
    AddSwatchItem(fcbRegions, LevelMemberText(r, QString()), r, r->Color());
  if (fcbRegions->count() > 0)
    fcbRegions->setCurrentIndex(0);
}

// Rebuilds the combo box on each entry, so regions deleted or renamed since then do not linger in
// it; the chosen target goes back to the first one. The radio buttons keep their state.
void TMapQueryRegionForm::PrepareActions()
{
  FillRegionCombo();
  fcbRegions->setVisible(frbMergeRegions->isChecked());
  frbDeleteRegions->setVisible(true);
}

bool TMapQueryRegionForm::ActionChosen() const
{
  return frbMergeRegions->isChecked() || frbDeleteRegions->isChecked();
}

// The click may have made an action available, so the buttons are updated along with the combo
// box.
void TMapQueryRegionForm::RadioClicked()
{
  fcbRegions->setVisible(frbMergeRegions->isChecked());
  UpdateButtons();
}

// Moves the districts of each checked region to the target and then deletes the emptied source. A
// checked target is passed over: with A, B and C checked and B as target, C is merged first, then
// A, and B stays with its own districts and theirs.
void TMapQueryRegionForm::MergeRegions()
{
  TRegion* target = RegionOfItem(fcbRegions->currentIndex());
  if (!target)
    return;
  // Opened only after the target is known, so a missing target starts no undo step. It stays open
  // to the end of the method and holds all the moves and deletions together.
  const TActionScope action(*fCommandCenter);
  for (auto it = fRegionList.rbegin(); it != fRegionList.rend(); ++it) {
    TRegion* source = (*it)->Region;
    if (!(*it)->Checked || source == target)
      continue;
    // A snapshot of the districts, moved last first: a refused move cannot
    // keep the loop going.
    const std::vector<TDistrict*> districts = source->Districts();
    for (auto d = districts.rbegin(); d != districts.rend(); ++d)
      fCommandCenter->RegionAssignDistrict(*d, target);
    fCommandCenter->DeleteRegion(source);
  }
}

// With neither button checked nothing happens. Merging opens its own action scope, so only the
// deletion needs one here.
void TMapQueryRegionForm::PerformAction()
{
  if (frbMergeRegions->isChecked()) {
    MergeRegions();
  } else if (frbDeleteRegions->isChecked()) {
    const TActionScope action(*fCommandCenter);
    for (TRegion* r : CheckedRegions())
      fCommandCenter->DeleteRegion(r);
  }
}
