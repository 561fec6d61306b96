#pragma once
#include "export/ExportWriter.h"

class TJsonWriter;

// Writes a collection as one GeoJSON FeatureCollection (RFC 7946): exterior
// rings counter-clockwise and holes clockwise, coordinates rounded to the
// chosen decimals, the properties followed by simplestyle members.
class TGeoJSONWriter : public TExportWriter {
public:
  using TExportWriter::TExportWriter;

  QString WriteCollection(const QString& fileName, const TExportFeatureCollection& collection) override;
  // The document text alone (progress reported as while writing).
  QByteArray DocumentText(const TExportFeatureCollection& collection) const;

  static QString FormatName() { return QStringLiteral("GeoJSON"); }
  static QString FileExtension() { return QStringLiteral(".geojson"); }
  static QString FileFilter() { return QStringLiteral("GeoJSON Files (*.geojson)|*.geojson"); }

private:
  void WriteFeature(TJsonWriter& writer, const TExportFeature& feature) const;
  void WriteRing(TJsonWriter& writer, const TExportRing& ring) const;
  void WritePolygon(TJsonWriter& writer, const TExportPolygon& polygon) const;
  void WriteCoordinate(TJsonWriter& writer, double longitude, double latitude) const;
  void WriteFeatureProperties(TJsonWriter& writer, const TExportFeature& feature) const;
  // 10 to the power CoordinateDecimals, for the write under way.
  mutable double fScale = 1e6;
};
