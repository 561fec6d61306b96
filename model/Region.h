#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/GeoBox.h"
#include "model/CustomRegion.h"
#include "model/District.h"
#include "model/LevelList.h"
#include "model/GeoCenter.h"

class TColorPaletteList;
class TCustomRep;
class TZipcode;

// A region: districts under a regional manager. A district's Region is R
// exactly when the district is in R's Districts; either side may change and
// the other follows.
class TRegion : public TCustomRegion {
public:
  // No districts, no manager; centre type ctDistricts.
  explicit TRegion(const QString& id);
  ~TRegion() override;

  // The districts in the order they joined (not owned).
  const std::vector<TDistrict*>& Districts() const { return fDistricts; }
  std::int32_t DistrictCount() const { return std::int32_t(fDistricts.size()); }
  // Moves a member to the position (clamped to the list).
  void MoveDistrict(TDistrict* district, std::size_t index);
  // The district joins (its Region becomes this region, leaving its old one).
  void AddDistrict(TDistrict* district);
  // The district leaves (its Region becomes none); false when it was not here.
  bool RemoveDistrict(TDistrict* district);

  TCustomRep* Manager() const { return fManager; }
  // Keeps the person's Region in step; no centre is invalidated.
  void SetManager(TCustomRep* value);
  // The manager's name, or "Open".
  QString ManagerName() const;

  TCenterType CenterType() const { return fCenterType; }
  void SetCenterType(TCenterType value);
  double CenterLatitude();
  double CenterLongitude();
  TZipcode* Center();
  void InvalidateCenter() override { fValidCenter = false; }
  bool ValidCenter() const { return fValidCenter; }
  // Computes the cached centre without marking it valid.
  void CalculateCenter(TCenterType type);
  void CalculateCenter() { CalculateCenter(fCenterType); }
  // The plain mean of the present centres of all the region's territories.
  void FindCenter(double& longitude, double& latitude) const;
  // Empties the list, then appends every district's territories.
  void GetTerritories(TSimpleTerritoryList& territories) const;

  std::int32_t TerritoryCount() const;
  double Area() const;
  TGeoBox& AccountBox();

  double GetData(std::int32_t index) const override;
  std::int32_t GetSegmentCount(std::int32_t index) const override;
  std::int32_t TotalAccounts() const override;
  // Rebuilds the merged shape of the districts' shapes when dirty (dirty
  // district shapes first).
  void CreateShape() override;
  // The points of its districts' territories: the measure of a rebuild's cost.
  std::int64_t RebuildCost() const;

  // A complete object: the base members, then "Assigned Districts".
  void WriteProperties(TJsonWriter& writer) const override;
  using TCustomRegion::ReadProperties;
  void ReadProperties(const TJsonValue& node, const QHash<QString, TDistrict*>& districtLookup);
  void WriteBasicProperties(TJsonWriter& writer) const;
  void ReadBasicProperties(const TJsonValue& node);
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

  void DistrictJoined(TCustomDistrict& district) override;
  void DistrictLeft(TCustomDistrict& district) override;

protected:
  TManagementLevelToggleState GetLocked() const override;
  TGeoShape* GetShape() override;
  TManagementLevelToggleState GetVisible() const override;
  void DoSetLocked(TManagementLevelToggleState value) override;
  void DoSetVisible(TManagementLevelToggleState value) override;

private:
  // Any change of the district list: shape dirty, centre invalid.
  void DistrictsNotify();

  std::vector<TDistrict*> fDistricts;
  TCustomRep* fManager = nullptr;
  std::unique_ptr<TGeoBox> fAccountBox;
  bool fValidCenter = false;
  double fCenterLatitude = 0;
  double fCenterLongitude = 0;
  TCenterType fCenterType = ctDistricts;
};

// The alignment's regions. It owns them, keeps each Index equal to its
// position and finds them by ID.
class TRegionList : public TLevelTotals<TRegionList, TRegion> {
public:
  TRegionList();
  ~TRegionList();
  TRegionList(const TRegionList&) = delete;
  TRegionList& operator=(const TRegionList&) = delete;

  std::int32_t Count() const { return fRegionList.Count(); }
  const std::vector<TRegion*>& List() const { return fRegionList.List(); }
  const QHash<QString, TRegion*>& Lookup() const { return fRegionList.Lookup(); }
  // Frees every region (no detaching: the whole level goes).
  void Clear();
  // Takes ownership. An Index of 0 or more inserts there (an extracted region
  // returns to its place), else appends. A registered ID raises EListError
  // "Duplicates not allowed", and a position beyond the end raises
  // std::out_of_range, both before the list changes (the list then still
  // owns nothing of it: the caller keeps the region).
  void Add(TRegion* region, bool setNewColor);
  void Add(std::unique_ptr<TRegion> region, bool setNewColor);
  // Inserts at the position with a new colour.
  void Insert(TRegion* region, std::int32_t index);
  // Detaches the region from its districts and manager, then frees it.
  void Delete(std::int32_t index);
  void Delete(TRegion* region);
  // Out of the list and the dictionary, not freed; keeps its Index and its
  // links. nullptr when it was not in the list; the caller owns it now.
  TRegion* Extract(TRegion* region);
  void ExtractID(const QString& id) { fRegionList.ExtractID(id); }
  // A key present raises "Duplicates not allowed".
  void AddID(const QString& id, TRegion* region) { fRegionList.AddID(id, region); }
  TRegion* Find(const QString& id) const { return fRegionList.Find(id); }
  TRegion* GetRegion(const QString& id) const { return Find(id); }
  TRegion* GetRegion(std::int32_t index) const;
  TRegion* Region(std::int32_t index) const { return GetRegion(index); }
  QString GetNewID() const;
  void ReIndex();
  // By Index, ascending; no re-indexing.
  void Sort();
  void RemoveGeography();
  // Rebuilds the dirty region shapes in a parallel loop.
  void CreateShapes();

  const QString& RegionName() const { return fRegionName; }
  void SetRegionName(const QString& value);
  const QString& RegionNamePlural() const { return fRegionNamePlural; }
  void SetRegionNamePlural(const QString& value) { fRegionNamePlural = value; }
  TColorPaletteList& ColorPalettes() const { return *fColorPalettes; }
  QString ColorPaletteName() const;
  void SetColorPaletteName(const QString& value);
  TRegionColumnWidth& ColumnWidth() const { return *fColumnWidth; }
  TGeoCenter& Centers() const { return *fCenters; }
  // Every region's CenterType from the settings.
  void CentersChanged();

  // A district of another region in a bordering territory has the colour.
  bool IsNeigborColor(const TRegion& region) const;
  // While the colour clashes, at most once per palette colour, the palette's
  // next colour.
  void SetRegionColor(TRegion& region);

  // With the shared totals of the district list.
  std::int32_t TotalDistricts() const;
  std::int32_t TotalTerritories() const;
  std::int32_t EmptyCount() const;

  // "Region Name", "Plural of Region Name", "Color Palette", "Column Widths",
  // "Region Center Criteria", "Region List".
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node, const QHash<QString, TDistrict*>& districtLookup);
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

private:
  void NewColor(TRegion& region);

  TLevelList<TRegion> fRegionList{true};
  std::unique_ptr<TColorPaletteList> fColorPalettes;
  QString fRegionName = QStringLiteral("Region");
  QString fRegionNamePlural = QStringLiteral("Regions");
  std::unique_ptr<TRegionColumnWidth> fColumnWidth;
  std::unique_ptr<TGeoCenter> fCenters;
};
