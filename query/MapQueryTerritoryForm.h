#pragma once
// The territory query window: the selected territories with check boxes,
// editable in place, on the first page beside their zip codes and accounts;
// one action on the checked territories on the second (a new district,
// assign to a district, merge into a territory, delete, optimize). Each
// action but Optimize is one undo step.

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

#include "query/MapQueryForm.h"
#include "query/QueryLevelGrids.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class TDistrict;
class TOptScope;
class TSalesRep;

class TMapQueryTerritoryForm : public TMapQueryForm {
  Q_OBJECT

public:
  explicit TMapQueryTerritoryForm(QWidget* parent = nullptr);
  ~TMapQueryTerritoryForm() override;

  const std::vector<std::unique_ptr<TTerritoryCheck>>& TerritoryList() const { return fTerritoryList; }
  int CheckedCount() const override;
  TTableGrid& TerritoryGrid() const { return *fTerritoryGrid; }
  const TTableIcon& TerritoryIcon() const { return fTerritoryItems->fIcon; }

  QRadioButton* rbNewDistrict() const { return frbNewDistrict; }
  QRadioButton* rbAssignDistricts() const { return frbAssignDistricts; }
  QRadioButton* rbMergeTerritories() const { return frbMergeTerritories; }
  QRadioButton* rbDeleteTerritories() const { return frbDeleteTerritories; }
  QRadioButton* rbOptimize() const { return frbOptimize; }
  QComboBox* cbDistricts() const { return fcbDistricts; }
  QComboBox* cbTerritory() const { return fcbTerritory; }
  QLineEdit* teDistrictID() const { return fteDistrictID; }
  int TerritoryPage() const { return 0; }
  // The territory of a cbTerritory item, the district of a cbDistricts item.
  TTerritory* TerritoryOfItem(int index) const;
  TDistrict* DistrictOfItem(int index) const;

protected:
  void LoadSorts() override;
  void SaveSorts() override;
  void CreateChecks(TMapSelection& selection) override;
  void SetLevelCaptions() override;
  std::vector<TShareItem> RegisterLevelShare() override;
  void SetupLevelGrids() override;
  bool CustomExportEnabled() const override;
  void FillExportLists(TExportLists& lists) override;
  TSimpleTerritoryList MemberTerritories() const override { return CheckedTerritories(); }
  void CheckedShapes(TGeoShapeList& shapes) const override;
  void PrepareActions() override;
  bool ActionChosen() const override;
  bool ActionReady() const override;
  void PerformAction() override;

private:
  void BuildActionControls();
  bool NewDistrictIDValid() const;
  TSimpleTerritoryList CheckedTerritories() const;
  void CheckChanged();

  void FillTerritoryCombo();
  void FillDistrictCombo();
  void RadioClicked();
  void DistrictIDChanged();
  void MergeTerritories();
  void OptimizeTerritories();
  void CopyTerritories();
  void ExportTerritories();

  std::vector<std::unique_ptr<TTerritoryCheck>> fTerritoryList;
  QHash<const TTerritory*, TTerritoryCheck*> fTerritoryDict;
  std::vector<TDistrict*> fDistrictList;
  TTableGrid* fTerritoryGrid = nullptr;
  std::unique_ptr<TQueryLevelGrid<TTerritory>> fTerritoryItems;
  QRadioButton* frbNewDistrict = nullptr;
  QRadioButton* frbAssignDistricts = nullptr;
  QRadioButton* frbMergeTerritories = nullptr;
  QRadioButton* frbDeleteTerritories = nullptr;
  QRadioButton* frbOptimize = nullptr;
  QComboBox* fcbDistricts = nullptr;
  QComboBox* fcbTerritory = nullptr;
  QLineEdit* fteDistrictID = nullptr;
};
