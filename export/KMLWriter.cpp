#include "export/KMLWriter.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <cmath>
#include <stdexcept>

#include "export/ExportText.h"
#include "export/ZipBuffer.h"
#include "support/Files.h"

namespace {

void Line(std::string& out, const char* text)
{
  out += text;
  out += "\r\n";
}

QString ChangeExtension(const QString& fileName, const QString& extension)
{
  const QFileInfo info(fileName);
  if (info.suffix().isEmpty())
    return fileName + extension;
  return fileName.left(fileName.size() - info.suffix().size() - 1) + extension;
}

} // namespace

bool SaveBytesAtomically(const QString& fileName, const QByteArray& bytes)
{
  QSaveFile file(fileName);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString TKMLWriter::OpacityHex(double opacity)
{
  const long v = std::lrint(std::clamp(opacity, 0.0, 1.0) * 255.0);
  return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

QString TKMLWriter::StyleId(double opacity, TColor color)
{
  const TColor c = ColorToRGB24(color);
  return OpacityHex(opacity) + QStringLiteral("%1%2%3")
                                   .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                   .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                   .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
                                   .toUpper();
}

QString TKMLWriter::TargetFileName(const QString& fileName) const
{
  // A name that has the extension already, in any case, is kept.
  const QString extension = Options().Compress() ? QStringLiteral(".kmz") : QStringLiteral(".kml");
  if (QFileInfo(fileName).suffix().compare(extension.mid(1), Qt::CaseInsensitive) == 0)
    return fileName;
  return ChangeExtension(fileName, extension);
}

void TKMLWriter::WriteCoordinates(std::string& out, const TExportRing& ring) const
{
  const int decimals = Options().CoordinateDecimals();
  for (const TExportCoord& c : ring.Points()) {
    AppendFixed(out, c.Longitude, decimals);
    out.push_back(',');
    AppendFixed(out, c.Latitude, decimals);
    out += ",0 ";
  }
  out += "\r\n";
}

void TKMLWriter::WritePolygons(std::string& out, const TExportFeature& feature) const
{
  const bool multi = feature.Polygons().size() >= 2;
  if (multi)
    Line(out, "<MultiGeometry>");
  for (const TExportPolygon& polygon : feature.Polygons()) {
    Line(out, "<Polygon>");
    Line(out, "<extrude>1</extrude>");
    Line(out, "<altitudeMode>clampToGround</altitudeMode>");
    Line(out, "<outerBoundaryIs>");
    Line(out, "<LinearRing>");
    Line(out, "<coordinates>");
    WriteCoordinates(out, polygon.OuterRing());
    Line(out, "</coordinates>");
    Line(out, "</LinearRing>");
    Line(out, "</outerBoundaryIs>");
    for (const TExportRing& hole : polygon.Holes()) {
      Line(out, "<innerBoundaryIs>");
      Line(out, "<LinearRing>");
      Line(out, "<coordinates>");
      WriteCoordinates(out, hole);
      Line(out, "</coordinates>");
      Line(out, "</LinearRing>");
      Line(out, "</innerBoundaryIs>");
    }
    Line(out, "</Polygon>");
  }
  if (multi)
    Line(out, "</MultiGeometry>");
}

void TKMLWriter::WriteExtendedData(std::string& out, const TExportFeature& feature) const
{
  Line(out, "<ExtendedData>");
  for (const TExportProperty& p : feature.Properties()) {
    out += "<Data name=\"";
    AppendCleanText(out, p.Name());
    out += "\">\r\n<value>";
    if (p.IsNumeric())
      AppendGroupedNumber(out, p.ValueNum());
    else
      AppendCleanText(out, p.ValueStr());
    out += "</value>\r\n";
    Line(out, "</Data>");
  }
  out += "<Data name=\"Created Using:\"><value>";
  AppendXmlText(out, kExportMakerAddress);
  out += "</value></Data>\r\n";
  Line(out, "</ExtendedData>");
}

std::string TKMLWriter::DocumentText(const TExportFeatureCollection& collection) const
{
  std::string out;
  out.reserve(CollectionTextEstimate(collection, 25, 500, 44) + 512);
  WriteDocument(out, collection, nullptr);
  return out;
}

bool TKMLWriter::WriteDocument(std::string& out, const TExportFeatureCollection& collection,
                               const std::function<bool(std::string&)>& flush) const
{
  constexpr std::size_t kChunk = 1 << 20;
  bool ok = true;
  Line(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  Line(out, "<kml xmlns=\"http://www.opengis.net/kml/2.2\">");
  Line(out, "<Document>");

  // One style per fill colour, in order of first use.
  QHash<TColor, std::string> styles;
  const double opacity = Options().Opacity();
  const std::string width = std::to_string(Options().BorderWidth());
  for (const TExportFeature* f : collection.Features()) {
    if (styles.contains(f->FillColor()))
      continue;
    const std::string id = StyleId(opacity, f->FillColor()).toStdString();
    styles.insert(f->FillColor(), "#" + id);
    out += "<Style id=\"" + id + "\">\r\n";
    Line(out, "<LineStyle>");
    out += "<width>" + width + "</width>\r\n";
    Line(out, "</LineStyle>");
    Line(out, "<PolyStyle>");
    out += "<color>" + id + "</color>\r\n";
    Line(out, "</PolyStyle>");
    Line(out, "</Style>");
  }

  ForEachFeature(collection, QString(), [&](const TExportFeature& f, std::size_t) {
    if (!ok)
      return;
    Line(out, "<Placemark>");
    const bool point = f.GeometryType() == egtPoint;
    out += "<name>";
    AppendCleanText(out, point ? f.Name() : f.ID());
    out += "</name>\r\n<description>";
    AppendCleanText(out, f.Name());
    out += "</description>\r\n";
    WriteExtendedData(out, f);
    if (point) {
      out += "<Point><coordinates>";
      AppendFixed(out, f.Longitude(), Options().CoordinateDecimals());
      out.push_back(',');
      AppendFixed(out, f.Latitude(), Options().CoordinateDecimals());
      out += ",0</coordinates></Point>\r\n";
    } else {
      out += "<styleUrl>" + styles.value(f.FillColor()) + "</styleUrl>\r\n";
      WritePolygons(out, f);
    }
    Line(out, "</Placemark>");
    if (flush && out.size() >= kChunk)
      ok = flush(out);
  });

  Line(out, "</Document>");
  Line(out, "</kml>");
  return ok && (!flush || flush(out));
}

QString TKMLWriter::WriteCollection(const QString& fileName, const TExportFeatureCollection& collection)
{
  if (collection.Features().empty())
    return QString();
  // A coordinate that is not finite has no text: nothing is written.
  if (const QString reason = NonFiniteCoordinateReason(collection); !reason.isEmpty())
    return QStringLiteral("Error Saving File: ") + reason;
  const QString target = TargetFileName(fileName);
  if (!Options().Compress()) {
    // Written in chunks as it is made: the text of a large collection is
    // never held whole.
    if (!EnsureFileClosed(target))
      return QString();
    try {
      QSaveFile file(target);
      std::string out;
      out.reserve((1 << 20) + (1 << 16));
      const bool written = file.open(QIODevice::WriteOnly) && WriteDocument(out, collection, [&](std::string& text) {
        const bool ok = file.write(text.data(), qint64(text.size())) == qint64(text.size());
        text.clear();
        return ok;
      });
      if (!written || !file.commit())
        return QStringLiteral("Error Saving File");
    } catch (const std::exception&) {
      return QStringLiteral("Error Saving File");
    }
    return QString();
  }
  const std::string text = DocumentText(collection);
  if (!EnsureFileClosed(target))
    return QString();
  try {
    const QByteArray bytes = ZipInMemory({{ChangeExtension(QFileInfo(target).fileName(), QStringLiteral(".kml")),
                                           QByteArray::fromRawData(text.data(), qsizetype(text.size()))}});
    if (!SaveBytesAtomically(target, bytes))
      return QStringLiteral("Error Saving File");
  } catch (const std::exception&) {
    return QStringLiteral("Error Saving File");
  }
  return QString();
}
