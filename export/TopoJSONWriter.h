#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "export/ExportWriter.h"

class TJsonWriter;

// Writes a collection as one TopoJSON Topology: coordinates quantised onto a
// grid of 1,000,000 steps per axis, every ring cut into arcs at each point it
// shares with another ring, equal arcs stored once and referenced from both
// sides (reversed as one's complement), arcs delta-encoded. Rings keep their
// stored winding. Where rounding onto the grid would make a feature's rings
// cross, the feature loses the fewest points that keep them apart.
class TTopoJSONWriter : public TExportWriter {
public:
  struct TQuantizedPoint {
    std::int64_t X = 0;
    std::int64_t Y = 0;
    bool operator==(const TQuantizedPoint&) const = default;
  };
  struct TArc {
    std::vector<TQuantizedPoint> Points;
  };
  struct TRingArcRef {
    std::int32_t ArcIndex = 0;
    bool Reversed = false;
  };
  struct TFeatureRing {
    std::vector<TRingArcRef> ArcRefs;
  };
  struct TFeaturePolygon {
    std::vector<TFeatureRing> Rings; // outer ring first, then holes
  };
  struct TFeatureGeometry {
    std::vector<TFeaturePolygon> Polygons;
    bool IsMulti = false;
  };

  explicit TTopoJSONWriter(std::unique_ptr<TExportWriterOptions> options);
  ~TTopoJSONWriter() override;

  QString WriteCollection(const QString& fileName, const TExportFeatureCollection& collection) override;
  // The document text alone (progress reported as while writing).
  QByteArray DocumentText(const TExportFeatureCollection& collection);

  static QString FormatName() { return QStringLiteral("TopoJSON"); }
  static QString FileExtension() { return QStringLiteral(".topojson"); }
  static QString FileFilter()
  {
    return QStringLiteral("TopoJSON Files (*.topojson)|*.topojson|JSON Files (*.json)|*.json");
  }

  // The arcs of the last write.
  const std::vector<TArc>& Arcs() const { return fArcs; }
  std::int64_t QuantizeFactor() const { return fQuantizeFactor; }
  // Points the last write dropped so that no ring rounded onto the grid
  // crosses itself or another of its feature.
  std::size_t MendedPoints() const { return fMendedPoints; }

private:
  class TArcRegistry;

  void CalculateBounds(const TExportFeatureCollection& collection);
  double SpanX() const;
  double SpanY() const;
  TQuantizedPoint Quantize(double longitude, double latitude) const;
  std::vector<TFeatureGeometry> BuildGeometries(const TExportFeatureCollection& collection);
  void WriteTopology(TJsonWriter& writer, const TExportFeatureCollection& collection,
                     const std::vector<TFeatureGeometry>& geometries) const;
  void WriteFeatureProperties(TJsonWriter& writer, const TExportFeature& feature) const;
  static void WriteRing(TJsonWriter& writer, const TFeatureRing& ring);
  static void WriteArc(TJsonWriter& writer, const TArc& arc);

  std::int64_t fQuantizeFactor = 1000000;
  double fMinX = 0;
  double fMinY = 0;
  double fMaxX = 0;
  double fMaxY = 0;
  std::vector<TArc> fArcs;
  std::size_t fMendedPoints = 0;
};
