/*
 * Declares the kinds of line a region label can hold, the element that formats one such line, and
 * the layer that feeds regions to the generic TLabelLayer through its overrides.
 */
#pragma once
#include "map/layers/LabelLayer.h"

class TRegion;

// The values index the name table in the .cpp file. A new kind needs an entry at the same position
// there, and retData must stay last because the name lookup uses it as its upper bound.
enum TRegionLabelElementType : std::uint8_t {
  retID,
  retName,
  retManagerID,
  retManagerName,
  retDistrictCount,
  retTerritoryCount,
  retArea,
  retCompactness,
  retAccounts,
  retData
};

QString LabelElementTypeName(TRegionLabelElementType type);
bool LabelElementTypeFromName(const QString& name, TRegionLabelElementType& type);
bool IsAccountLine(TRegionLabelElementType type);
bool IsDataLine(TRegionLabelElementType type);
bool IsCountedLine(TRegionLabelElementType type);

class TRegionLabelElement : public TLabelElement<TRegionLabelElementType> {
public:
  explicit TRegionLabelElement(TRegionLabelElementType type = retName, TDataDefinition* dataDefinition = nullptr)
    : TLabelElement(type, dataDefinition)
  {
  }
  QString FormattedLabel(TRegion* region) const;
};

// A label on every region that reports visible territories, placed as the
// district labels are. No legacy stream block.
class TRegionLabelLayer : public TLabelLayer<TRegionLabelElement, TRegion> {
public:
  TRegionLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom);

  // Stored only; the caller redraws.
  bool RegionColor() const { return fRegionColor; }
  void SetRegionColor(bool v) { fRegionColor = v; }

protected:
  std::span<TRegion* const> Objects() const override;
  bool ObjectVisible(TRegion* object) const override;
  bool PlacementPoint(TRegion* object, TGeoPoint& at) const override;
  TColor ObjectColor(TRegion* object) const override;
  // This pair and ObjectColorKey give the base class access to fRegionColor under the key "Region
  // Color".
  bool ObjectColorFlag() const override { return fRegionColor; }
  void SetObjectColorFlag(bool value) override { fRegionColor = value; }
  const char* ObjectColorKey() const override { return "Region Color"; }
  void PrepareObjects() override;

private:
  bool fRegionColor = false;
};
