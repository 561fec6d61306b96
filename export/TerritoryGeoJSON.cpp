/*
 * Builds GeoJSON text for territories in memory and saves it in one go. Both exports take their
 * text from TerritoriesText or TerritoryText, which write each Feature through
 * WriteTerritoryFeature, and pass it to Save. Territories must be tested with HasShape before
 * that, because WriteTerritoryFeature dereferences the shape. An EJsonError raised on the way ends
 * in the two exports, which return it as error text.
 */
#include "support/Json.h"

#include "export/TerritoryGeoJSON.h"

#include <cmath>

#include "export/ExportWriter.h"
#include "export/FeatureCollector.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {

// The keys WriteTerritoryFeature writes itself after the data properties. UniquePropertyNames gets
// them as taken, so that no key occurs twice; a key added there belongs in this list too.
const std::vector<QString> kTerritoryStyleMembers = {"fill-opacity", "fill", "stroke", "stroke-width", "stroke-opacity",
                                            "Source"};

// 12.34567891 becomes 12.345679, a step of about 0.1 m on the ground. NaN and infinity come out as
// they went in.
double Round6(double v) { return std::nearbyint(v * 1e6) / 1e6; }

// The ring's [longitude, latitude] pairs run backwards: the model keeps
// solid rings clockwise and holes counter-clockwise, RFC 7946 the opposite.
void WriteRing(TJsonWriter& writer, const TExportRing& ring)
{
  // Reversing keeps a closed ring closed, since its equal first and last points only swap places.
  writer.StartArray();
  const std::vector<TExportCoord>& points = ring.Points();
  for (auto p = points.rbegin(); p != points.rend(); ++p) {
    writer.StartArray();
    WriteJsonNumber(writer, Round6(p->Longitude));
    WriteJsonNumber(writer, Round6(p->Latitude));
    writer.EndArray();
  }
  writer.EndArray();
}

// Writes the rings without an array around them, outer ring first as GeoJSON requires. The caller
// supplies the array: "coordinates" itself for a single polygon, an inner one for each of several.
void WritePolygon(TJsonWriter& writer, const TExportPolygon& polygon)
{
  WriteRing(writer, polygon.OuterRing());
  for (const TExportRing& hole : polygon.Holes())
    WriteRing(writer, hole);
}

} // namespace

bool TGeoJSON::HasShape(const TTerritory& territory)
{
  return territory.Shape() && territory.Shape()->Count() > 0;
}

void TGeoJSON::WriteShapeGeometry(TJsonWriter& writer, const TGeoShape& shape)
{
  const std::vector<TExportPolygon> polygons = ShapePolygons(shape);
  writer.Key("geometry");
  writer.StartObject();
  writer.Key("type");
  // Every count other than one makes a MultiPolygon; with no polygon at all its coordinates are an
  // empty array.
  writer.String(polygons.size() == 1 ? QStringLiteral("Polygon") : QStringLiteral("MultiPolygon"));
  writer.Key("coordinates");
  writer.StartArray();
  if (polygons.size() == 1) {
    WritePolygon(writer, polygons.front());
  } else {
    for (const TExportPolygon& polygon : polygons) {
      writer.StartArray();
      WritePolygon(writer, polygon);
      writer.EndArray();
    }
  }
  writer.EndArray();
  writer.EndObject();
}

void TGeoJSON::WriteTerritoryFeature(TJsonWriter& writer, TSalesForceAlignment& alignment,
                                     const TTerritory& territory) const
{
  writer.StartObject();
  writer.Key("type");
  writer.String(QStringLiteral("Feature"));
  // The error is replaced by one that names the territory, since the number writer knows only the
  // number. The half-written text is lost with the caller's local writer.
  try {
    WriteShapeGeometry(writer, *territory.Shape());
  } catch (const EJsonError&) {
    throw EJsonError(NonFiniteCoordinateText(territory.ID(), territory.Name()).toStdString());
  }

  // The properties as a feature's, so that a data field named like a style
  // member gets a name of its own.
  TExportFeature properties(eetTerritory);
  // The keys are built from the alignment's own terms: if a territory is called "Area" there, they
  // are "Area ID" and "Area Name".
  const QString& t = alignment.Territory().TerritoryName();
  properties.AddProperty(t + " ID", territory.ID());
  properties.AddProperty(t + " Name", territory.Name());
  // Without a district both keys are absent, not empty.
  if (const TCustomDistrict* district = territory.District()) {
    const QString& d = alignment.District().DistrictName();
    properties.AddProperty(d + " ID", district->ID());
    properties.AddProperty(d + " Name", district->Name());
  }
  // A representative without a name adds nothing, and an ID equal to the name is left out because
  // it would only repeat it.
  if (const TCustomRep* rep = territory.Rep(); rep && !rep->Name().isEmpty()) {
    const QString& p = alignment.Rep().RepsCalled();
    if (rep->ID() != rep->Name())
      properties.AddProperty(p + " ID", rep->ID());
    properties.AddProperty(p + " Name", rep->Name());
  }
  const TDataDefinition& definition = alignment.DataDefinition();
  for (std::int32_t i = 0; i < definition.NumericCount(); ++i)
    properties.AddProperty(definition.GetData(i)->Name(), territory.GetData(i));

  writer.Key("properties");
  writer.StartObject();
  // The names are worked out over the complete property list, so this has to follow the last
  // AddProperty.
  WriteJsonProperties(writer, properties, UniquePropertyNames(properties, kTerritoryStyleMembers));
  writer.Key("fill-opacity");
  WriteJsonNumber(writer, 0.5);
  writer.Key("fill");
  writer.String(ExportColorText(territory.Color()));
  writer.Key("stroke");
  writer.String(ExportColorText(DarkenColor(territory.Color(), 0.8)));
  writer.Key("stroke-width");
  writer.Int(1);
  writer.Key("stroke-opacity");
  writer.Int(1);
  writer.Key("Source");
  writer.String(kExportMakerAddress);
  writer.EndObject();
  writer.EndObject();
}

QByteArray TGeoJSON::TerritoriesText(TSalesForceAlignment& alignment, const TSimpleTerritoryList& territories) const
{
  // Looked up beforehand, so that a list without shapes yields empty text and not a
  // FeatureCollection with no features.
  bool any = false;
  for (const TTerritory* t : territories)
    any = any || HasShape(*t);
  if (!any)
    return QByteArray();
  TJsonWriter writer(fIndent, 4);
  writer.StartObject();
  writer.Key("type");
  writer.String(QStringLiteral("FeatureCollection"));
  writer.Key("features");
  writer.StartArray();
  for (const TTerritory* t : territories)
    if (HasShape(*t))
      WriteTerritoryFeature(writer, alignment, *t);
  writer.EndArray();
  writer.EndObject();
  return writer.Text();
}

QByteArray TGeoJSON::TerritoryText(TSalesForceAlignment& alignment, const TTerritory& territory) const
{
  if (!HasShape(territory))
    return QByteArray();
  TJsonWriter writer(fIndent, 4);
  WriteTerritoryFeature(writer, alignment, territory);
  return writer.Text();
}

QString TGeoJSON::Save(const QString& fileName, const QByteArray& text) const
{
  // Empty text means there was nothing to export: no file is touched, and the result is the same
  // empty string as after a successful save.
  return text.isEmpty() ? QString() : SaveJsonText(fileName, text);
}

QString TGeoJSON::ExportTerritories(const QString& fileName, TSalesForceAlignment& alignment,
                                    const TSimpleTerritoryList& territories) const
{
  // Only EJsonError becomes a returned text; other exceptions reach the caller.
  try {
    return Save(fileName, TerritoriesText(alignment, territories));
  } catch (const EJsonError& e) {
    return ExportSaveError(fileName, QString::fromUtf8(e.what()));
  }
}

QString TGeoJSON::ExportTerritory(const QString& fileName, TSalesForceAlignment& alignment,
                                  const TTerritory& territory) const
{
  try {
    return Save(fileName, TerritoryText(alignment, territory));
  } catch (const EJsonError& e) {
    return ExportSaveError(fileName, QString::fromUtf8(e.what()));
  }
}
