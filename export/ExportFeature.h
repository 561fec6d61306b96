#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "support/Colors.h"

// The neutral form of what a geographic export writes: features with an
// identifier, a name, colours, polygons with holes or a point, and ordered
// named attributes. Coordinates are degrees: longitude, then true latitude.

enum TExportGeometryType { egtPolygon, egtMultiPolygon, egtPoint };

enum TExportEntityType { eetTerritory, eetDistrict, eetRegion, eetAccount };

struct TExportCoord {
  double Longitude = 0;
  double Latitude = 0;
};

// One closed ring; rings built from geography parts repeat their first point
// at the end.
class TExportRing {
public:
  explicit TExportRing(bool isHole = false) : fIsHole(isHole) {}

  void AddPoint(double longitude, double latitude) { fPoints.push_back({longitude, latitude}); }
  void Reserve(std::size_t n) { fPoints.reserve(n); }
  const std::vector<TExportCoord>& Points() const { return fPoints; }
  bool IsHole() const { return fIsHole; }

private:
  std::vector<TExportCoord> fPoints;
  bool fIsHole;
};

// An outer ring and its holes, in the order they were added.
class TExportPolygon {
public:
  TExportPolygon() : fOuterRing(false) {}

  const TExportRing& OuterRing() const { return fOuterRing; }
  TExportRing& OuterRing() { return fOuterRing; }
  const std::vector<TExportRing>& Holes() const { return fHoles; }
  // Appends an empty hole ring.
  TExportRing& AddHole()
  {
    fHoles.emplace_back(true);
    return fHoles.back();
  }

private:
  TExportRing fOuterRing;
  std::vector<TExportRing> fHoles;
};

// A named attribute: text, or a number.
class TExportProperty {
public:
  static TExportProperty CreateStr(const QString& name, const QString& value)
  {
    return TExportProperty(name, value, 0, false);
  }
  static TExportProperty CreateNum(const QString& name, double value)
  {
    return TExportProperty(name, QString(), value, true);
  }

  const QString& Name() const { return fName; }
  const QString& ValueStr() const { return fValueStr; }
  double ValueNum() const { return fValueNum; }
  bool IsNumeric() const { return fIsNumeric; }

private:
  TExportProperty(const QString& name, const QString& valueStr, double valueNum, bool isNumeric)
      : fName(name), fValueStr(valueStr), fValueNum(valueNum), fIsNumeric(isNumeric) {}
  QString fName;
  QString fValueStr;
  double fValueNum;
  bool fIsNumeric;
};

// One exported territory, district, region or account. A fresh feature is a
// polygon feature without polygons, white with a black outline.
class TExportFeature {
public:
  explicit TExportFeature(TExportEntityType entityType) : fEntityType(entityType) {}
  TExportFeature(const TExportFeature&) = delete;
  TExportFeature& operator=(const TExportFeature&) = delete;

  TExportEntityType EntityType() const { return fEntityType; }
  TExportGeometryType GeometryType() const { return fGeometryType; }
  void SetGeometryType(TExportGeometryType v) { fGeometryType = v; }
  const QString& ID() const { return fID; }
  void SetID(const QString& v) { fID = v; }
  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  TColor FillColor() const { return fFillColor; }
  void SetFillColor(TColor v) { fFillColor = v; }
  TColor StrokeColor() const { return fStrokeColor; }
  void SetStrokeColor(TColor v) { fStrokeColor = v; }
  double Latitude() const { return fLatitude; }
  void SetLatitude(double v) { fLatitude = v; }
  double Longitude() const { return fLongitude; }
  void SetLongitude(double v) { fLongitude = v; }

  const std::vector<TExportPolygon>& Polygons() const { return fPolygons; }
  // Appends an empty polygon.
  TExportPolygon& AddPolygon()
  {
    fPolygons.emplace_back();
    return fPolygons.back();
  }
  // Names need not be unique; the order is the order of adding.
  const std::vector<TExportProperty>& Properties() const { return fProperties; }
  void AddProperty(const QString& name, const QString& value)
  {
    fProperties.push_back(TExportProperty::CreateStr(name, value));
  }
  // Counts are passed as doubles too.
  void AddProperty(const QString& name, double value)
  {
    fProperties.push_back(TExportProperty::CreateNum(name, value));
  }

private:
  TExportEntityType fEntityType;
  TExportGeometryType fGeometryType = egtPolygon;
  QString fID;
  QString fName;
  TColor fFillColor = clWhite;
  TColor fStrokeColor = clBlack;
  std::vector<TExportPolygon> fPolygons;
  double fLatitude = 0;
  double fLongitude = 0;
  std::vector<TExportProperty> fProperties;
};

// What one writer call writes: the features in output order. An owning
// collection frees its features; a sharing one (ownsFeatures false) only
// refers to features another collection owns and leaves them alive.
class TExportFeatureCollection {
public:
  explicit TExportFeatureCollection(TExportEntityType entityType, bool ownsFeatures = true)
      : fEntityType(entityType), fOwnsFeatures(ownsFeatures) {}
  TExportFeatureCollection(const TExportFeatureCollection&) = delete;
  TExportFeatureCollection& operator=(const TExportFeatureCollection&) = delete;

  TExportEntityType EntityType() const { return fEntityType; }
  bool OwnsFeatures() const { return fOwnsFeatures; }
  const std::vector<TExportFeature*>& Features() const { return fFeatures; }
  int Count() const { return int(fFeatures.size()); }
  // Not filled or read by the exports.
  QStringList& FieldNames() { return fFieldNames; }
  const QStringList& FieldNames() const { return fFieldNames; }

  // An owning collection takes the feature; a sharing one raises
  // std::logic_error.
  TExportFeature& Add(std::unique_ptr<TExportFeature> feature);
  // A sharing collection refers to the feature; an owning one raises
  // std::logic_error.
  void Share(TExportFeature& feature);

private:
  TExportEntityType fEntityType;
  bool fOwnsFeatures;
  std::vector<TExportFeature*> fFeatures;
  std::vector<std::unique_ptr<TExportFeature>> fOwned;
  QStringList fFieldNames;
};
