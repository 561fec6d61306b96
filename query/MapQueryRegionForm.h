/*
 * Holds a check object for each selected region and derives the other lists from those that are
 * checked. The base window runs the page flow and calls the protected overrides at fixed points,
 * such as opening, page changes and Finish; the private builders do the collecting. After a check
 * changes, the derived lists are out of date until they are rebuilt, so code that uses them must
 * rebuild first or run after CheckChanged.
 */
#pragma once
// The region query window: the selected regions with check boxes, editable
// in place, beside the districts, territories, zip codes and accounts of
// the checked ones; on the second page the checked regions are merged into
// one region or deleted, each as one undo step.

#include <memory>
#include <vector>

#include "query/MapQueryForm.h"
#include "query/QueryLevelGrids.h"

class QComboBox;
class QRadioButton;
class TDistrict;
class TRegion;

class TMapQueryRegionForm : public TMapQueryForm {
  Q_OBJECT

public:
  explicit TMapQueryRegionForm(QWidget* parent = nullptr);
  ~TMapQueryRegionForm() override;

  const std::vector<std::unique_ptr<TRegionCheck>>& RegionList() const { return fRegionList; }
  const std::vector<TDistrict*>& DistrictList() const { return fDistrictList; }
  const TSimpleTerritoryList& TerritoryList() const { return fTerritoryList; }
  int CheckedCount() const override;
  TTableGrid& RegionGrid() const { return *fRegionGridModel; }
  TTableGrid& DistrictGrid() const { return *fDistrictGridModel; }
  TTableGrid& TerritoryGrid() const { return *fTerritoryGridModel; }
  const TQueryLevelGrid<TRegion>& RegionItems() const { return *fRegionGrid; }
  const TQueryLevelGrid<TDistrict>& DistrictItems() const { return *fDistrictGrid; }
  const TQueryLevelGrid<TTerritory>& TerritoryItems() const { return *fTerritoryGrid; }

  QRadioButton* rbMergeRegions() const { return frbMergeRegions; }
  QRadioButton* rbDeleteRegions() const { return frbDeleteRegions; }
  QComboBox* cbRegions() const { return fcbRegions; }
  TRegion* RegionOfItem(int index) const;
  // These indexes match the order in which the constructor adds the grid pages.
  int RegionPage() const { return 0; }
  int DistrictPage() const { return 1; }
  int TerritoryPage() const { return 2; }

protected:
  bool HourglassOnOpen() const override { return true; }
  void LoadSorts() override;
  void SaveSorts() override;
  void CreateChecks(TMapSelection& selection) override;
  void SetLevelCaptions() override;
  std::vector<TShareItem> RegisterLevelShare() override;
  void SetupLevelGrids() override;
  bool CustomExportEnabled() const override { return CheckedCount() > 0; }
  void FillExportLists(TExportLists& lists) override;
  void FillLevelPage(int index) override;
  TSimpleTerritoryList MemberTerritories() const override;
  void CheckedShapes(TGeoShapeList& shapes) const override;
  void PrepareActions() override;
  bool ActionChosen() const override;
  void PerformAction() override;

private:
  void BuildActionControls();
  void BuildDistrictList();
  void BuildTerritoryList();
  std::vector<TRegion*> CheckedRegions() const;
  void CheckChanged();
  void RadioClicked();
  void FillRegionCombo();
  void MergeRegions();

  // Owns the check objects but not the regions they point to.
  std::vector<std::unique_ptr<TRegionCheck>> fRegionList;
  // Borrowed pointers, replaced as a whole at each rebuild; a reference to the vector stays
  // usable, but iterators into it do not.
  std::vector<TDistrict*> fDistrictList;
  TSimpleTerritoryList fTerritoryList;
  TTableGrid* fRegionGridModel = nullptr;
  TTableGrid* fDistrictGridModel = nullptr;
  TTableGrid* fTerritoryGridModel = nullptr;
  // The level grids are built over the lists above and are declared after them, so they are
  // destroyed before them.
  std::unique_ptr<TQueryLevelGrid<TRegion>> fRegionGrid;
  std::unique_ptr<TQueryLevelGrid<TDistrict>> fDistrictGrid;
  std::unique_ptr<TQueryLevelGrid<TTerritory>> fTerritoryGrid;
  // Created with the actions page as parent, which deletes them.
  QRadioButton* frbMergeRegions = nullptr;
  QRadioButton* frbDeleteRegions = nullptr;
  QComboBox* fcbRegions = nullptr;
};
