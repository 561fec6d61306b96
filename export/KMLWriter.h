#pragma once
#include <functional>
#include <string>

#include "export/ExportWriter.h"

// Writes a collection as one KML 2.2 document: a style per fill colour, then
// a placemark per feature with its attributes as extended data and its
// polygons or point; with Compress the document goes into a KMZ archive
// instead. UTF-8 without byte-order mark, CR LF lines, numbers in fixed
// en-US form.
class TKMLWriter : public TExportWriter {
public:
  using TExportWriter::TExportWriter;

  // "Error Saving File" on a failure, else empty; a coordinate that is not
  // finite writes nothing and adds the reason naming its feature.
  QString WriteCollection(const QString& fileName, const TExportFeatureCollection& collection) override;
  // The document text alone (progress reported as while writing).
  std::string DocumentText(const TExportFeatureCollection& collection) const;

  static QString FormatName() { return QStringLiteral("KML"); }
  static QString FileExtension() { return QStringLiteral(".kml"); }
  static QString FileFilter() { return QStringLiteral("KML Files (*.kml)|*.kml|KMZ Files (*.kmz)|*.kmz"); }

  // Opacity x 255 rounded (halves to even), two upper-case hex digits.
  static QString OpacityHex(double opacity);
  // The style id of a colour: OpacityHex, then blue, green and red.
  static QString StyleId(double opacity, TColor color);
  // The file the options write: the name with ".kmz" or ".kml".
  QString TargetFileName(const QString& fileName) const;

private:
  // Builds the document text in out; with a flush, hands out's text to it
  // whenever it grows past a chunk (flush empties out and returns false on a
  // failure, which ends the text there).
  bool WriteDocument(std::string& out, const TExportFeatureCollection& collection,
                     const std::function<bool(std::string&)>& flush) const;
  void WriteExtendedData(std::string& out, const TExportFeature& feature) const;
  void WritePolygons(std::string& out, const TExportFeature& feature) const;
  void WriteCoordinates(std::string& out, const TExportRing& ring) const;
};

// Saves bytes through a temporary file renamed over the target; false on a
// failure, the target then as it was.
bool SaveBytesAtomically(const QString& fileName, const QByteArray& bytes);
