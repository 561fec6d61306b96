#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/GeoBox.h"
#include "model/Territory.h"
#include "support/Json.h"

class TSalesForceAlignment;
class TZipcode;

enum TIslandStatus { isIgnored, isDedicated, isRemote };

// The member name as the islands file stores it ("isRemote").
QString IslandStatusName(TIslandStatus value);
// False for a name that is no member (value unchanged).
bool IslandStatusFromName(const QString& name, TIslandStatus& value);

// A candidate mainland zip code to serve an island from: a named location
// (longitude, Mercator latitude) and the zip code that contains it.
class TIslandLink {
public:
  const QString& Name() const { return fName; }
  double Latitude() const { return fLatitude; }
  double Longitude() const { return fLongitude; }
  TZipcode* Zipcode() const { return fZipcode; }
  void SetZipcode(TZipcode* v) { fZipcode = v; }
  // "Name" and "Location" ([longitude, true latitude]); a location that is
  // no array of two numbers leaves (0, 0).
  void ReadProperties(const TJsonValue& xNode);

private:
  QString fName;
  double fLatitude = 0;
  double fLongitude = 0;
  TZipcode* fZipcode = nullptr;
};

// A named area of the geography, given by a box, whose zip codes the
// optimizer treats apart from the mainland: left out, given territories of
// their own, or served from a mainland zip code.
class TIsland {
public:
  const QString& Name() const { return fName; }
  // Longitude, Mercator latitude.
  const TGeoBox& Box() const { return fBox; }
  const std::vector<std::unique_ptr<TIslandLink>>& Link() const { return fLink; }
  double Value() const { return fValue; }
  void SetValue(double v) { fValue = v; }
  std::int32_t FTEs() const { return fFTEs; }
  void SetFTEs(std::int32_t v) { fFTEs = v; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  double calculatedFTEs() const { return fcalculatedFTEs; }
  void SetcalculatedFTEs(double v) { fcalculatedFTEs = v; }
  TZipcode* ServicedFrom() const { return fServicedFrom; }
  void SetServicedFrom(TZipcode* v) { fServicedFrom = v; }
  const QString& CustomServicedFrom() const { return fCustomServicedFrom; }
  void SetCustomServicedFrom(const QString& v) { fCustomServicedFrom = v; }
  TIslandStatus Status() const { return fStatus; }
  void SetStatus(TIslandStatus v) { fStatus = v; }
  TTerritoryZips& Zipcodes() { return fZipcodes; }
  const TTerritoryZips& Zipcodes() const { return fZipcodes; }
  double maximumFTEs() const { return fmaximumFTEs; }
  void SetmaximumFTEs(double v) { fmaximumFTEs = v; }

  // One island object of the islands file; malformed members are skipped,
  // the status falls back to isIgnored.
  void ReadProperties(const TJsonValue& xNode);
  // The in-scope zip codes whose numeric plus account data at the index is
  // above 0.
  std::int32_t ZipsWithValue(std::int32_t xIndex) const;

private:
  QString fName;
  TGeoBox fBox;
  std::vector<std::unique_ptr<TIslandLink>> fLink;
  double fValue = 0;
  std::int32_t fFTEs = 0;
  std::int32_t fIndex = 0;
  double fcalculatedFTEs = 0;
  TZipcode* fServicedFrom = nullptr;
  QString fCustomServicedFrom;
  TIslandStatus fStatus = isIgnored;
  TTerritoryZips fZipcodes;
  double fmaximumFTEs = 0;
};

// The islands of the alignment's geography, owned, in file order; each
// island's Index is its position.
class TIslandList {
public:
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // Range-checked.
  TIsland* operator[](std::int32_t i) const { return fList.at(std::size_t(i)).get(); }
  auto begin() const { return fList.begin(); }
  auto end() const { return fList.end(); }
  TIsland* Add(std::unique_ptr<TIsland> island);
  void Clear() { fList.clear(); }

  // The geography file's name with the extension ".islands".
  static QString FileName(const QString& geographyFileName);
  // Reads the islands file of the alignment's geography and marks every zip
  // code with the island it lies on. A missing file changes nothing; text
  // that does not parse, no object at the top or a value that does not fit
  // gives no islands and every island index -1, and is reported once.
  void Load(TSalesForceAlignment& xAlignment);
  // Replaces the islands with those of a parsed islands file.
  void ReadProperties(const TJsonValue& root);
  // Sets every zip code's island index by IslandAtPoint of its location.
  void MarkZipcodes(const std::vector<TZipcode*>& zips) const;

  // The sum of FTEs over the dedicated islands.
  std::int32_t DedicatedIslandFTEs() const;
  // The first island whose box holds the point (edges included), or -1.
  std::int32_t IslandAtPoint(const TGeoPoint& xPoint) const;
  std::int32_t IslandAtPoint(double longitude, double latitude) const;

private:
  std::vector<std::unique_ptr<TIsland>> fList;
};
