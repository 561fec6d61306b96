#pragma once
#include <QSaveFile>
#include <QStringList>
#include <memory>
#include <vector>

#include "export/DBFWriter.h"
#include "export/ExportWriter.h"

// Writes a collection as ESRI shapefile sets (.shp, .shx, .dbf, .prj and
// .cpg under one base name): polygon features under the chosen name, point
// features under the same name followed by "_points" when both occur.
// Coordinates are full doubles; rings are written as stored (outer rings
// clockwise, holes counter-clockwise). Every member is written to a
// temporary file and all of them replace their targets only after the last
// was written, so a failure leaves the files that were there before.
class TShapefileWriter : public TExportWriter {
public:
  explicit TShapefileWriter(std::unique_ptr<TExportWriterOptions> options);

  TDBFEncoding Encoding() const { return fEncoding; }
  void SetEncoding(TDBFEncoding v) { fEncoding = v; }

  // "Error saving shapefile: " and the reason on a failure, else empty.
  QString WriteCollection(const QString& fileName, const TExportFeatureCollection& collection) override;

  static QString FormatName() { return QStringLiteral("ESRI Shapefile"); }
  static QString FileExtension() { return QStringLiteral(".shp"); }
  static QString FileFilter() { return QStringLiteral("ESRI Shapefiles (*.shp)|*.shp"); }

  // The column name of a property: its first 10 characters, numbered when
  // that name (in upper case) is used already; joins the used names.
  static QString UniqueFieldName(const QString& name, QStringList& usedNames);
  // The WGS 84 geographic coordinate system, with CR LF.
  static QByteArray ProjectionText();

protected:
  // The temporary file of one member; the writer commits it when the whole
  // set is written.
  virtual std::unique_ptr<QSaveFile> OpenMember(const QString& fileName);

private:
  struct TBox {
    double fXmin, fYmin, fXmax, fYmax;
  };
  using TMembers = std::vector<std::unique_ptr<QSaveFile>>;

  void WriteSet(const QString& base, const TExportFeatureCollection& collection, bool points, TMembers& members);
  void WriteMember(const QString& fileName, const QByteArray& bytes, TMembers& members);
  static TBox CollectionBounds(const TExportFeatureCollection& collection, bool points);
  // The attribute table of the features (the point ones or the others).
  TDBFWriter AttributeTable(const TExportFeatureCollection& collection, bool points) const;

  TDBFEncoding fEncoding = dbeUTF8;
};
