#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "export/ExportFeature.h"
#include "model/Territory.h"

class TAccount;
class TDistrict;
class TGeoPart;
class TGeoShape;
class TRegion;
class TSalesForceAlignment;
struct TGeoVertex;

// A polygon of a shape: a solid part with its holes, as part indexes.
struct TShapePolygonParts {
  int fSolid;
  std::vector<int> fHoles;
};

// The shape's solid parts in order, each with the holes whose first point it
// holds; a hole goes to the last solid part before it that holds it (a hole
// given to several parts, as the pond of an island inside a lake would be,
// makes the geometry invalid), and a hole before every solid part to none.
std::vector<TShapePolygonParts> ShapePolygonParts(const TGeoShape& shape);

// Whether a ring point is written: the point kept before it and the one
// after it (none at the ring's ends) given.
using TKeepRingPoint =
    std::function<bool(const TGeoVertex* previous, const TGeoVertex& current, const TGeoVertex* next)>;

// The shape's polygons of ShapePolygonParts as longitude and true latitude,
// every point kept unless keep says otherwise, with every longitude in
// [-180, 180] (WrapPolygons: cut along the antimeridian where a polygon
// crosses it).
std::vector<TExportPolygon> ShapePolygons(const TGeoShape& shape, const TKeepRingPoint& keep = {});

// Turns alignment objects into feature collections: one feature per object
// with its identifier, name, colours, geometry in true latitude and the
// level's ordered properties. Reads the alignment, changes nothing in it.
class TExportFeatureCollector {
public:
  // One export flag per numeric data field and per customer segment, all set.
  explicit TExportFeatureCollector(TSalesForceAlignment& alignment);

  // Which numeric data fields become properties; callers may change the flags.
  std::vector<bool>& ExportData() { return fExportData; }
  // Which segments' account counts become properties.
  std::vector<bool>& ExportSegments() { return fExportSegments; }
  bool ExportAccountTotals() const { return fExportAccountTotals; }
  void SetExportAccountTotals(bool v) { fExportAccountTotals = v; }
  bool RemoveRedundant() const { return fRemoveRedundant; }
  void SetRemoveRedundant(bool v) { fRemoveRedundant = v; }

  // In the order of the lists; objects whose shape has no solid part are
  // left out, every account is taken.
  std::unique_ptr<TExportFeatureCollection> CollectTerritories(const TSimpleTerritoryList& territories) const;
  std::unique_ptr<TExportFeatureCollection> CollectDistricts(const std::vector<TDistrict*>& districts) const;
  std::unique_ptr<TExportFeatureCollection> CollectRegions(const std::vector<TRegion*>& regions) const;
  std::unique_ptr<TExportFeatureCollection> CollectAccounts(const std::vector<TAccount*>& accounts) const;

  // A point between two neighbours with exactly the same longitude, or exactly
  // the same stored latitude; false when either neighbour is missing.
  static bool IsRedundantPoint(const TGeoVertex* previous, const TGeoVertex* current, const TGeoVertex* next);

private:
  // The shape's polygons (ShapePolygons), redundant points dropped when
  // asked.
  void AddShape(TExportFeature& feature, const TGeoShape& shape) const;
  void AddTerritoryProperties(TExportFeature& feature, const TTerritory& territory) const;
  void AddDistrictProperties(TExportFeature& feature, TDistrict& district) const;
  void AddRegionProperties(TExportFeature& feature, TRegion& region) const;
  void AddAccountProperties(TExportFeature& feature, const TAccount& account) const;
  // The flagged numeric fields, through the object's value of field i.
  template <typename TGet>
  void AddDataProperties(TExportFeature& feature, TGet value, bool accountScope = false) const;
  // The flagged segments' counts, named by the segments (the first by
  // firstName when given); returns their sum.
  template <typename TGet>
  double AddSegmentProperties(TExportFeature& feature, TGet count, const QString* firstName = nullptr) const;
  static bool HasSolidPart(const TGeoShape& shape);
  // One feature per object whose shape has a solid part.
  template <typename TObject, typename TAddProperties>
  std::unique_ptr<TExportFeatureCollection> CollectPolygons(TExportEntityType type,
                                                            const std::vector<TObject*>& objects,
                                                            TAddProperties addProperties) const;

  // The property names made of the alignment's words, read at the start of
  // each collection.
  struct TNames {
    QString fTerritoryID, fTerritoryName, fDistrictID, fDistrictName, fRepID, fRepName;
    QString fPlural, fTotal, fAccountID, fAccountName;
  };
  void ReadNames() const;

  TSalesForceAlignment& fAlignment;
  mutable TNames fNames;
  std::vector<bool> fExportData;
  std::vector<bool> fExportSegments;
  bool fExportAccountTotals = true;
  bool fRemoveRedundant = false;
};
