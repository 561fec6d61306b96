#pragma once
#include <QByteArray>
#include <QString>

#include "model/Territory.h"

class TJsonWriter;
class TSalesForceAlignment;

// The quick GeoJSON of territories, straight from their shapes: a
// FeatureCollection of a list, or one territory as a bare Feature, with a
// fixed property set (identifiers, district, representative, every numeric
// data field and simplestyle members). Rings follow RFC 7946 (exterior
// counter-clockwise), coordinates have 6 decimals, no byte-order mark.
class TGeoJSON {
public:
  explicit TGeoJSON(TSalesForceAlignment& alignment) : fAlignment(alignment) {}

  bool Indent() const { return fIndent; }
  void SetIndent(bool v) { fIndent = v; }

  // The territories of the list whose shape has a part; nothing is written
  // when none has. The failure text ("Error saving " + file name), or empty.
  QString ExportTerritories(const QString& fileName, TSalesForceAlignment& alignment,
                            const TSimpleTerritoryList& territories) const;
  // The territory as one Feature; nothing when its shape has no part.
  QString ExportTerritory(const QString& fileName, TSalesForceAlignment& alignment,
                          const TTerritory& territory) const;

  // The texts the two exports save; empty when they write nothing.
  QByteArray TerritoriesText(TSalesForceAlignment& alignment, const TSimpleTerritoryList& territories) const;
  QByteArray TerritoryText(TSalesForceAlignment& alignment, const TTerritory& territory) const;

  static bool HasShape(const TTerritory& territory);

private:
  void WriteTerritoryFeature(TJsonWriter& writer, TSalesForceAlignment& alignment,
                             const TTerritory& territory) const;
  static void WriteShapeGeometry(TJsonWriter& writer, const TGeoShape& shape);
  QString Save(const QString& fileName, const QByteArray& text) const;

  TSalesForceAlignment& fAlignment;
  bool fIndent = true;
};
