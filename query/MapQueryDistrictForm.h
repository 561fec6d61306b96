/*
 * Adds the district level to the general query form by overriding the steps that form calls while
 * it opens, changes pages and finishes. The check records hold the user's choice, the territory
 * list is derived from them, and the two level grids show both. Public accessors expose the lists,
 * grids and action controls, while the steps themselves stay protected.
 */
#pragma once
// The district query window: the selected districts with check boxes,
// editable in place, beside the territories, zip codes and accounts of the
// checked ones; on the second page the checked districts go into a new
// region, into a region (or none), or are deleted, each as one undo step.

#include <memory>
#include <vector>

#include "query/MapQueryForm.h"
#include "query/QueryLevelGrids.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class TDistrict;
class TRegion;

class TMapQueryDistrictForm : public TMapQueryForm {
  Q_OBJECT

public:
  explicit TMapQueryDistrictForm(QWidget* parent = nullptr);
  ~TMapQueryDistrictForm() override;

  const std::vector<std::unique_ptr<TDistrictCheck>>& DistrictList() const { return fDistrictList; }
  const TSimpleTerritoryList& TerritoryList() const { return fTerritoryList; }
  int CheckedCount() const override;
  TTableGrid& DistrictGrid() const { return *fDistrictGridModel; }
  TTableGrid& TerritoryGrid() const { return *fTerritoryGridModel; }
  const TQueryLevelGrid<TDistrict>& DistrictItems() const { return *fDistrictGrid; }
  const TQueryLevelGrid<TTerritory>& TerritoryItems() const { return *fTerritoryGrid; }

  QRadioButton* rbNewRegion() const { return frbNewRegion; }
  QRadioButton* rbAssignDistricts() const { return frbAssignDistricts; }
  QRadioButton* rbDeleteDistricts() const { return frbDeleteDistricts; }
  QLineEdit* teRegionID() const { return fteRegionID; }
  QComboBox* cbRegions() const { return fcbRegions; }
  // nullptr is a valid answer and stands for the Unassigned entry.
  TRegion* RegionOfItem(int index) const;
  // Both indexes are fixed and rely on the order in which the constructor adds the pages.
  int DistrictPage() const { return 0; }
  int TerritoryPage() const { return 1; }

  // Fills the region combo of the actions page.
  void FillRegionCombo();

protected:
  // Makes Prepare show the wait cursor while it builds the lists and grids.
  bool HourglassOnOpen() const override { return true; }
  void LoadSorts() override;
  void SaveSorts() override;
  void CreateChecks(TMapSelection& selection) override;
  void SetLevelCaptions() override;
  std::vector<TShareItem> RegisterLevelShare() override;
  void SetupLevelGrids() override;
  bool CustomExportEnabled() const override { return CheckedCount() > 0; }
  void FillExportLists(TExportLists& lists) override;
  bool ResetBeforeCustomExport() const override { return true; }
  void FillLevelPage(int index) override;
  TSimpleTerritoryList MemberTerritories() const override;
  void CheckedShapes(TGeoShapeList& shapes) const override;
  void PrepareActions() override;
  bool ActionChosen() const override;
  bool ActionReady() const override;
  void PerformAction() override;

private:
  void BuildActionControls();
  void BuildTerritoryList();
  std::vector<TDistrict*> CheckedDistricts() const;
  void CheckChanged();
  bool NewRegionIDValid() const;
  void RadioClicked();
  void RegionIDChanged();

  // Owns the check records but not the districts they point to.
  std::vector<std::unique_ptr<TDistrictCheck>> fDistrictList;
  // Borrowed pointers, replaced as a whole by BuildTerritoryList.
  TSimpleTerritoryList fTerritoryList;
  // The regions in combo order: entry i here is item i + 1 there, after Unassigned.
  std::vector<TRegion*> fRegionList;
  // Set in the constructor and taken from the page widgets, which belong to the window.
  TTableGrid* fDistrictGridModel = nullptr;
  TTableGrid* fTerritoryGridModel = nullptr;
  std::unique_ptr<TQueryLevelGrid<TDistrict>> fDistrictGrid;
  std::unique_ptr<TQueryLevelGrid<TTerritory>> fTerritoryGrid;
  // These controls have the actions page as parent, so Qt deletes them with it.
  QRadioButton* frbNewRegion = nullptr;
  QRadioButton* frbAssignDistricts = nullptr;
  QRadioButton* frbDeleteDistricts = nullptr;
  QLineEdit* fteRegionID = nullptr;
  QComboBox* fcbRegions = nullptr;
};
