#pragma once
#include "map/layers/LabelLayer.h"

class TTerritory;

enum TTerritoryLabelElementType : std::uint8_t { etID, etName, etRepID, etRepName, etDistrict, etAccounts, etData };

// "etID", ...; false when the name is no member.
QString LabelElementTypeName(TTerritoryLabelElementType type);
bool LabelElementTypeFromName(const QString& name, TTerritoryLabelElementType& type);
bool IsAccountLine(TTerritoryLabelElementType type);
bool IsDataLine(TTerritoryLabelElementType type);
bool IsCountedLine(TTerritoryLabelElementType type);

class TTerritoryLabelElement : public TLabelElement<TTerritoryLabelElementType> {
public:
  explicit TTerritoryLabelElement(TTerritoryLabelElementType type = etID, TDataDefinition* dataDefinition = nullptr)
    : TLabelElement(type, dataDefinition)
  {
  }
  // The caption, one space and the territory's value; a segment or data
  // column the territory does not hold gives an empty value.
  QString FormattedLabel(TTerritory* territory) const;
};

// A label on every visible territory: at the centre of its shape's part
// LabelInPart, or at its centre when it has accounts but no zip codes.
class TTerritoryLabelLayer : public TLabelLayer<TTerritoryLabelElement, TTerritory> {
public:
  TTerritoryLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom);

  bool TerritoryColor() const { return fTerritoryColor; }
  // A change redraws the layer.
  void SetTerritoryColor(bool v);

  // Layout T of the legacy project stream.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;

protected:
  std::span<TTerritory* const> Objects() const override;
  bool ObjectVisible(TTerritory* object) const override;
  bool PlacementPoint(TTerritory* object, TGeoPoint& at) const override;
  TColor ObjectColor(TTerritory* object) const override;
  bool ObjectColorFlag() const override { return fTerritoryColor; }
  void SetObjectColorFlag(bool value) override { fTerritoryColor = value; }
  const char* ObjectColorKey() const override { return "Territory Color"; }
  void PrepareObjects() override;

private:
  bool fTerritoryColor = false;
};
