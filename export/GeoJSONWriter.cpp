#include "support/Json.h"

#include "export/GeoJSONWriter.h"

#include <cmath>

namespace {

const std::vector<QString> kStyleMembers = {"fill", "fill-opacity", "stroke", "stroke-width", "stroke-opacity",
                                            "Source"};

} // namespace

QString TGeoJSONWriter::WriteCollection(const QString& fileName, const TExportFeatureCollection& collection)
{
  return SaveJsonDocument(fileName, collection, [&] { return DocumentText(collection); });
}

QByteArray TGeoJSONWriter::DocumentText(const TExportFeatureCollection& collection) const
{
  TJsonWriter writer(Options().Indent(), 4);
  writer.StartObject();
  writer.Key("type");
  writer.String(QStringLiteral("FeatureCollection"));
  writer.Key("features");
  writer.StartArray();
  ForEachFeature(collection, QStringLiteral("Exporting "),
                 [&](const TExportFeature& feature, std::size_t) { WriteFeature(writer, feature); });
  writer.EndArray();
  writer.EndObject();
  return writer.Text();
}

double TGeoJSONWriter::Round(double value) const
{
  const double scale = std::pow(10.0, Options().CoordinateDecimals());
  return std::nearbyint(value * scale) / scale;
}

void TGeoJSONWriter::WriteCoordinate(TJsonWriter& writer, double longitude, double latitude) const
{
  writer.StartArray();
  WriteJsonNumber(writer, Round(longitude));
  WriteJsonNumber(writer, Round(latitude));
  writer.EndArray();
}

void TGeoJSONWriter::WriteRing(TJsonWriter& writer, const TExportRing& ring) const
{
  // The model keeps solid rings clockwise and holes counter-clockwise; RFC
  // 7946 asks for the opposite, so every ring runs backwards (the closing
  // point stays where it is, at both ends).
  writer.StartArray();
  const auto& points = ring.Points();
  for (auto p = points.rbegin(); p != points.rend(); ++p)
    WriteCoordinate(writer, p->Longitude, p->Latitude);
  writer.EndArray();
}

void TGeoJSONWriter::WritePolygon(TJsonWriter& writer, const TExportPolygon& polygon) const
{
  WriteRing(writer, polygon.OuterRing());
  for (const TExportRing& hole : polygon.Holes())
    WriteRing(writer, hole);
}

void TGeoJSONWriter::WriteFeature(TJsonWriter& writer, const TExportFeature& feature) const
{
  writer.StartObject();
  writer.Key("type");
  writer.String(QStringLiteral("Feature"));
  writer.Key("geometry");
  writer.StartObject();
  writer.Key("type");
  switch (feature.GeometryType()) {
  case egtPoint:
    writer.String(QStringLiteral("Point"));
    writer.Key("coordinates");
    WriteCoordinate(writer, feature.Longitude(), feature.Latitude());
    break;
  case egtMultiPolygon:
    writer.String(QStringLiteral("MultiPolygon"));
    writer.Key("coordinates");
    writer.StartArray();
    for (const TExportPolygon& polygon : feature.Polygons()) {
      writer.StartArray();
      WritePolygon(writer, polygon);
      writer.EndArray();
    }
    writer.EndArray();
    break;
  case egtPolygon:
    writer.String(QStringLiteral("Polygon"));
    writer.Key("coordinates");
    writer.StartArray();
    if (!feature.Polygons().empty())
      WritePolygon(writer, feature.Polygons().front());
    writer.EndArray();
    break;
  }
  writer.EndObject();
  writer.Key("properties");
  WriteFeatureProperties(writer, feature);
  writer.EndObject();
}

void TGeoJSONWriter::WriteFeatureProperties(TJsonWriter& writer, const TExportFeature& feature) const
{
  writer.StartObject();
  WriteJsonStyledProperties(writer, feature, kStyleMembers, Options().Opacity());
  writer.Key("stroke-width");
  writer.Int(Options().BorderWidth());
  writer.Key("stroke-opacity");
  writer.Int(1);
  writer.Key("Source");
  writer.String(kExportMakerAddress);
  writer.EndObject();
}
