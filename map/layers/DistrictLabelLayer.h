#pragma once
#include "map/layers/LabelLayer.h"

class TDistrict;

enum TDistrictLabelElementType : std::uint8_t {
  detID,
  detName,
  detManagerID,
  detManagerName,
  detTerritoryCount,
  detAccounts,
  detData
};

QString LabelElementTypeName(TDistrictLabelElementType type);
bool LabelElementTypeFromName(const QString& name, TDistrictLabelElementType& type);
bool IsAccountLine(TDistrictLabelElementType type);
bool IsDataLine(TDistrictLabelElementType type);
bool IsCountedLine(TDistrictLabelElementType type);

class TDistrictLabelElement : public TLabelElement<TDistrictLabelElementType> {
public:
  explicit TDistrictLabelElement(TDistrictLabelElementType type = detName, TDataDefinition* dataDefinition = nullptr)
    : TLabelElement(type, dataDefinition)
  {
  }
  QString FormattedLabel(TDistrict* district) const;
};

// A label on every district that reports visible territories: at the centre
// of its shape's part LabelInPart, or at its centre without a shape.
class TDistrictLabelLayer : public TLabelLayer<TDistrictLabelElement, TDistrict> {
public:
  TDistrictLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom);

  // Stored only; the caller redraws.
  bool DistrictColor() const { return fDistrictColor; }
  void SetDistrictColor(bool v) { fDistrictColor = v; }

  // Layout D of the legacy project stream.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;

protected:
  std::span<TDistrict* const> Objects() const override;
  bool ObjectVisible(TDistrict* object) const override;
  bool PlacementPoint(TDistrict* object, TGeoPoint& at) const override;
  TColor ObjectColor(TDistrict* object) const override;
  bool ObjectColorFlag() const override { return fDistrictColor; }
  void SetObjectColorFlag(bool value) override { fDistrictColor = value; }
  const char* ObjectColorKey() const override { return "District Color"; }
  void PrepareObjects() override;

private:
  bool fDistrictColor = false;
};
