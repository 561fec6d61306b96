/*
 * Builds one GeoJSON text from a feature collection; WriteCollection passes that work to
 * SaveJsonDocument as a callback. DocumentText first sets the coordinate scale from the options,
 * since WriteCoordinate, reached by way of features, polygons and rings, reads it from the member
 * fScale. One TJsonWriter travels down the whole chain and gathers the text, so a method that
 * opens an array or object must close it before returning.
 */
#include "support/Json.h"

#include "export/GeoJSONWriter.h"

#include <cmath>

namespace {

// Of these, stroke-width, stroke-opacity and Source are keys that WriteFeatureProperties writes
// after the shared call that receives this list, so the names here and the keys there have to
// agree.
const std::vector<QString> kStyleMembers = {"fill", "fill-opacity", "stroke", "stroke-width", "stroke-opacity",
                                            "Source"};

} // namespace

QString TGeoJSONWriter::WriteCollection(const QString& fileName, const TExportFeatureCollection& collection)
{
  return SaveJsonDocument(fileName, collection, [&] { return DocumentText(collection); });
}

QByteArray TGeoJSONWriter::DocumentText(const TExportFeatureCollection& collection) const
{
  // Has to be set before the first coordinate is written. The member holds a single scale, so a
  // writer object serves one write at a time.
  fScale = std::pow(10.0, Options().CoordinateDecimals());
  TJsonWriter writer(Options().Indent(), 4);
  // Room for the text as it usually comes out, so it is not copied while it
  // grows.
  const bool indent = Options().Indent();
  writer.Reserve(indent ? CollectionTextEstimate(collection, 140, 600, 30)
                        : CollectionTextEstimate(collection, 26, 300, 8));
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

void TGeoJSONWriter::WriteCoordinate(TJsonWriter& writer, double longitude, double latitude) const
{
  // At most CoordinateDecimals decimals: scaled, rounded half to even and
  // scaled back.
  writer.StartArray();
  // With 2 decimals the scale is 100: 12.3456 becomes 1234.56, rounds to 1235 and is written as
  // 12.35.
  WriteJsonNumber(writer, std::nearbyint(longitude * fScale) / fScale);
  WriteJsonNumber(writer, std::nearbyint(latitude * fScale) / fScale);
  writer.EndArray();
}

void TGeoJSONWriter::WriteRing(TJsonWriter& writer, const TExportRing& ring) const
{
  // The model keeps solid rings clockwise and holes counter-clockwise; RFC
  // 7946 asks for the opposite, so every ring runs backwards (the closing
  // point stays where it is, at both ends).
  writer.StartArray();
  const auto& points = ring.Points();
  // A ring stored as A, B, C, A comes out as A, C, B, A.
  for (auto p = points.rbegin(); p != points.rend(); ++p)
    WriteCoordinate(writer, p->Longitude, p->Latitude);
  writer.EndArray();
}

void TGeoJSONWriter::WritePolygon(TJsonWriter& writer, const TExportPolygon& polygon) const
{
  // GeoJSON takes the first ring as the exterior and the later ones as holes, so the order
  // matters. The caller opens and closes the array around them.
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
  // The type key is already open here and each case supplies its value, so a new geometry type
  // needs a case of its own.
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
      // Coordinates of a multipolygon nest one level deeper than those of a polygon; this array
      // holds the rings of one polygon.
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
    // Just the first polygon is written for this type; without one the coordinates stay an empty
    // array.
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
