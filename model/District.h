#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/GeoBox.h"
#include "model/CustomDistrict.h"
#include "model/GeoCenter.h"
#include "model/Territory.h"

class TCustomRep;
class TZipcode;

class TDistrict;


// A district: territories under a district manager, in at most one region.
// Totals, states, shape and centre are derived from the territories; the
// shape is rebuilt when dirty, the centre computed when invalid.
class TDistrict : public TCustomDistrict {
public:
  // No territories, no manager; centre type ctTerritories.
  explicit TDistrict(const QString& id);
  ~TDistrict() override;

  // The territories in the order they joined (not owned).
  const TSimpleTerritoryList& Territory() const { return fTerritory; }
  std::int32_t TerritoryCount() const { return std::int32_t(fTerritory.size()); }
  // Moves a member to the position (clamped to the list); an undo puts a
  // territory back where it was.
  void MoveTerritory(TTerritory* territory, std::size_t index);
  // The points of the territories' shapes: what a rebuild of the district's
  // shape reads, the measure of its cost.
  std::int64_t TerritoryPointCount() const;

  TCustomRep* Manager() const { return fManager; }
  // Keeps the person's District in step and invalidates the region's centre.
  void SetManager(TCustomRep* value);
  // The manager's name, or "Open".
  QString ManagerName() const;

  TCenterType CenterType() const { return fCenterType; }
  // A new type invalidates the district's centre (not the region's).
  void SetCenterType(TCenterType value);
  // Stored form; computed first when invalid; (0, 0) means no centre.
  double CenterLatitude();
  double CenterLongitude();
  // The zip code at the centre: the first whose shape holds it, else the
  // nearest by location; nullptr without a centre or zip codes.
  TZipcode* Center();
  // The cached centre (and the region's) is out of date.
  void InvalidateCenter() override;
  bool ValidCenter() const { return fValidCenter; }
  // Computes the cached centre for the type without marking it valid.
  void CalculateCenter(TCenterType type);
  // The plain mean of the territories' present centres; caches nothing.
  void FindCenter(double& longitude, double& latitude) const;

  // Rebuilds the merged shape when it is dirty.
  void CreateShape();
  // Sum of the territories' areas, square miles.
  double Area() const;
  // Every territory's account box; the district keeps it.
  TGeoBox& AccountBox();

  // Appends without touching the territory's District or checking for a
  // duplicate.
  void LinkTerritory(TTerritory* territory);
  // Takes the territory out of the list only (the territory's District
  // stays); false when it was not in the list.
  bool RemoveTerritory(TTerritory* territory);
  // Same manager, same number of territories, every territory in the other.
  bool SameAssignments(const TDistrict& district) const;

  double GetData(std::int32_t index) const override;
  std::int32_t GetSegmentCount(std::int32_t index) const override;
  std::int32_t TotalAccounts() const override;

  // A complete object: the base members, then "Assigned Territories".
  void WriteProperties(TJsonWriter& writer) const override;
  using TCustomDistrict::ReadProperties;
  // The base members, then each known territory of "Assigned Territories"
  // gets this district through the territory's District setter.
  void ReadProperties(const TJsonValue& node, const QHash<QString, TTerritory*>& territoryLookup);
  // A complete object with the colours as RGB objects.
  void WriteBasicProperties(TJsonWriter& writer) const;
  void ReadBasicProperties(const TJsonValue& node);
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const override;

  void TerritoryJoined(TTerritory& territory) override;
  void TerritoryLeft(TTerritory& territory) override;

protected:
  TManagementLevelToggleState GetLocked() const override;
  void DoSetLocked(TManagementLevelToggleState value) override;
  void DoSetVisible(TManagementLevelToggleState value) override;
  TManagementLevelToggleState GetVisible() const override;
  TGeoShape* GetShape() override;

private:
  // Any change of the territory list: shape dirty (region too), both centres
  // invalid.
  void TerritoryNotify();

  bool fValidCenter = false;
  double fCenterLatitude = 0;
  double fCenterLongitude = 0;
  TCenterType fCenterType = ctTerritories;
  TCustomRep* fManager = nullptr;
  TSimpleTerritoryList fTerritory;
  std::unique_ptr<TGeoBox> fAccountBox;
};

// A centre counts only when |latitude x longitude| exceeds 1e-6.
inline bool CenterPresent(double latitude, double longitude)
{
  const double p = latitude * longitude;
  return p > 1e-6 || p < -1e-6;
}

// The zip code at a centre of the territories: the first (territories in
// order, each one's zip codes in set order) whose shape holds it, else the
// nearest by location; nullptr when the centre is absent.
TZipcode* ZipcodeAtCenter(const TSimpleTerritoryList& territories, double latitude, double longitude);

// The plain mean of the territories' present centres; (0, 0) when the
// product of the two sums is within 1e-6 of 0.
void FindTerritoriesCenter(const TSimpleTerritoryList& territories, double& longitude, double& latitude);
