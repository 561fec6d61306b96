#pragma once
// The contiguous parts of one territory: groups of its zip codes connected
// through the zip codes' neighbour links. Main thread only: a run labels the
// territory's zip codes through their Tag.

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/GeoBox.h"
#include "geometry/GeoPoint.h"
#include "model/Territory.h"

class TTerritory;
class TZipcode;

class TTerritoryPart {
public:
  TTerritoryPart(TTerritory* territory, const QString& shapeName, const QString& shapePlural, bool useMiles,
                 bool namePart);
  TTerritoryPart(const TTerritoryPart&) = delete;
  TTerritoryPart& operator=(const TTerritoryPart&) = delete;

  void Add(TZipcode* zip);
  // Room for this many zip codes.
  void Reserve(std::int32_t zips) { fZipcodes.reserve(std::size_t(zips)); }

  TTerritory* Territory() const { return fTerritory; }
  std::int32_t ZipCount() const { return fZipCount; }
  // Square miles, whatever the display unit.
  double Area() const { return fArea; }
  // The part's number (Index + 1), or in name mode its most frequent zip-code
  // name.
  QString Name() const;
  // "<Name>: (<plural>: <zips>, Area: <area> miles²)" or km².
  QString MenuCaption() const;
  const TGeoBox& Box() const { return fBox; }
  // The other territories the part touches, in order of discovery.
  const TSimpleTerritoryList& AdjacentTerritories() const { return fAdjacents; }
  // Area-weighted mean of the locations (stored latitude); the plain mean
  // without area; (0, 0) without zip codes. Cached until the next Add.
  const TGeoPoint& Center();
  const std::vector<TZipcode*>& Zipcodes() const { return fZipcodes; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  const QString& ShapeName() const { return fShapeName; }
  const QString& ShapePlural() const { return fShapePlural; }

private:
  void NoteAdjacent(TTerritory* other);

  // Zip-code name -> count, in the order names were first met.
  std::vector<std::pair<QString, std::int32_t>> fDict;
  QHash<QString, std::size_t> fDictIndex;
  bool fUseMiles;
  QString fShapeName;
  QString fShapePlural;
  bool fNamePart;
  std::int32_t fZipCount = 0;
  double fArea = 0;
  std::int32_t fIndex = 0;
  TGeoBox fBox;
  QSet<const TTerritory*> fAdjacentDict;  // filled once the list is long
  TSimpleTerritoryList fAdjacents;
  TTerritory* fTerritory;
  TGeoPoint fCenter;
  bool fCenterValid = false;
  std::vector<TZipcode*> fZipcodes;
};

class TTerritoryPartsList {
public:
  std::int32_t Count() const { return std::int32_t(fItems.size()); }
  void Clear() { fItems.clear(); }
  // Replaces the parts by those of the territory, largest area first (equal
  // areas in order of discovery). Each zip code of the territory keeps its
  // part's discovery number (1, 2, ...) in its Tag.
  void Execute(TTerritory* territory, const QString& shapeName, const QString& shapePlural, bool useMiles,
               bool namePart);
  // std::out_of_range outside 0 .. Count - 1.
  TTerritoryPart* GetPart(std::int32_t index) const;

private:
  std::vector<TZipcode*> fStack;
  std::vector<std::unique_ptr<TTerritoryPart>> fItems;
};
