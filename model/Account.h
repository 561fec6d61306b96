#pragma once
#include "support/Json.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "geometry/GeoPoint.h"
#include "model/DataDefinition.h"

class TBinaryReader;
class TBinaryWriter;
class TAccount;
class TTerritory;
class TZipcode;

// How the location of an account or a person was obtained.
enum TGeocodeStatus : std::uint8_t { gsNone = 0, gsZipcode = 1, gsExact = 2 };

// "gsNone", "gsZipcode", "gsExact".
QString GeocodeStatusName(TGeocodeStatus status);
// An empty name gives fallback; an unknown one gsZipcode.
TGeocodeStatus GeocodeStatusFromName(const QString& name, TGeocodeStatus fallback);

class TCustomAccount;
using TOnChangeSegment =
    std::function<void(TCustomAccount* sender, const QString& oldSegment, const QString& newSegment)>;

// A customer account: identifier, name, address, stored location (latitude
// as Mercator y), geocode status, segment name and one value per data column.
class TCustomAccount {
protected:
  // Every account is a TAccount: the hot loops over a unit's accounts cast down without a check.
  TCustomAccount(const QString& xID, std::int32_t xNumericDataCount, std::int32_t xTextDataCount);

public:
  virtual ~TCustomAccount() = default;
  TCustomAccount(const TCustomAccount&) = delete;
  TCustomAccount& operator=(const TCustomAccount&) = delete;

  const QString& ID() const { return fID; }
  void SetID(const QString& v) { fID = v; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  const QString& StreetAddress() const { return fStreetAddress; }
  void SetStreetAddress(const QString& v) { fStreetAddress = v; }
  const QString& StreetAddress2() const { return fStreetAddress2; }
  void SetStreetAddress2(const QString& v) { fStreetAddress2 = v; }
  const QString& City() const { return fCity; }
  void SetCity(const QString& v) { fCity = v; }
  const QString& State() const { return fState; }
  void SetState(const QString& v) { fState = v; }
  // The postal code as written in the address.
  const QString& Zipcode() const { return fZipcode; }
  void SetZipcode(const QString& v) { fZipcode = v; }
  // Stored form (Mercator y).
  double Latitude() const { return fLatitude; }
  void SetLatitude(double v) { fLatitude = v; }
  double Longitude() const { return fLongitude; }
  void SetLongitude(double v) { fLongitude = v; }
  const QStringList& TextData() const { return fTextData; }
  // Range-checked.
  void SetTextData(std::int32_t xIndex, const QString& value);
  const QString& Segment() const { return fSegment; }
  // Announces the change through OnChangeSegment first; equal names do nothing.
  void SetSegment(const QString& value);
  // Stores the name without the event (the segment itself was renamed).
  void SegmentNameChange(const QString& newSegmentName) { fSegment = newSegmentName; }
  std::int32_t SegmentIndex() const { return fSegmentIndex; }
  void SetSegmentIndex(std::int32_t v) { fSegmentIndex = v; }
  double Proximity() const { return fProximity; }
  void SetProximity(double v) { fProximity = v; }
  TGeocodeStatus GeocodeStatus() const { return fGeocodeStatus; }
  void SetGeocodeStatus(TGeocodeStatus v) { fGeocodeStatus = v; }
  double TagValue() const { return fTagValue; }
  void SetTagValue(double v) { fTagValue = v; }
  const TOnChangeSegment& OnChangeSegment() const { return fOnChangeSegment; }
  void SetOnChangeSegment(TOnChangeSegment v) { fOnChangeSegment = std::move(v); }

  void CopyAttributes(const TCustomAccount& xAccount);

  std::int32_t DataCount() const { return std::int32_t(fData.size()); }
  const TDataArray& Data() const { return fData; }
  // 0 for an index outside the columns.
  double GetData(std::int32_t xIndex) const;
  // Range-checked: a bad index raises std::out_of_range.
  virtual void SetData(std::int32_t xIndex, double value);
  // For each new column the old index or -1; new and unknown columns get 0.
  void ConfigureNumericData(const TDataDefinitionArray& xDataConfiguration);
  // The same for the text columns; an old index outside the columns raises
  // std::out_of_range and changes nothing.
  void ConfigureTextData(const TDataDefinitionArray& xDataConfiguration);

  // Both stored coordinates within tolerance of the point, bounds included.
  bool IsPointOnAccount(const TGeoPoint& xPoint, double xTolerance) const;

  virtual void Put(TBinaryWriter& s) const;
  virtual void Get(TBinaryReader& s);
  // The account's members, into an object the caller has opened.
  virtual void WriteProperties(TJsonWriter& writer, bool includeData) const;
  virtual void ReadProperties(const TJsonValue& xNode);

protected:
  void CheckColumn(std::int32_t xIndex) const;
  TDataArray fData;

private:
  QString fName;
  double fLatitude = 0;
  QString fState;
  QString fID;
  double fLongitude = 0;
  QString fStreetAddress2;
  QString fZipcode;
  QString fCity;
  QString fStreetAddress;
  QString fSegment;
  TGeocodeStatus fGeocodeStatus = gsNone;
  TOnChangeSegment fOnChangeSegment;
  std::int32_t fSegmentIndex = -1;
  std::int32_t fIndex = 0;
  double fProximity = 0;
  QStringList fTextData;
  double fTagValue = 0;
};

// Finds a zip code by its code; nullptr when unknown.
using TZipLookup = std::function<TZipcode*(const QString& id)>;

// What an account needs of its territory. The territories register these;
// until they do, an account's territory is only recorded.
struct TAccountTerritoryLinks {
  // The territory's running total of a column moves from oldValue to newValue.
  void (*fDataChange)(TTerritory*, std::int32_t column, double oldValue, double newValue) = nullptr;
  // The territory's account count of a segment index changes by delta.
  void (*fSegmentCount)(TTerritory*, std::int32_t segmentIndex, std::int32_t delta) = nullptr;
  // Whether the territory's account set holds the account.
  bool (*fContains)(const TTerritory*, const TAccount*) = nullptr;
  // Takes the account out of the territory (totals, counts, set), leaving the
  // account unassigned.
  void (*fUnassign)(TTerritory*, TAccount*) = nullptr;
};

// An account in an alignment: its territory, its host zip code and its links
// in the chain of accounts of its segment.
class TAccount : public TCustomAccount {
public:
  TAccount(const QString& xID, std::int32_t xNumericDataCount, std::int32_t xTextDataCount);
  ~TAccount() override = default;

  TTerritory* Territory() const { return fTerritory; }
  // Only the territory's assign and unassign operations call this.
  void SetTerritory(TTerritory* v) { fTerritory = v; }
  TZipcode* HostZip() const { return fHostZip; }
  // Moves the account and its values from the current host to the new one. A
  // host that already holds an account of this ID raises std::invalid_argument
  // and changes nothing.
  void SetHostZip(TZipcode* value);
  // The chain of the segment's accounts, kept by the account set.
  TAccount* Previous() const { return fPrevious; }
  void SetPrevious(TAccount* v) { fPrevious = v; }
  TAccount* Next() const { return fNext; }
  void SetNext(TAccount* v) { fNext = v; }

  bool IsAssigned() const { return fTerritory != nullptr; }
  bool IsOrphan() const { return fHostZip == nullptr; }
  // No host, or the host's territory differs from the account's.
  bool IsOverride() const;
  bool Integrity() const;

  // Keeps the territory's and the host's totals, then stores the value.
  void SetData(std::int32_t xIndex, double value) override;

  void Put(TBinaryWriter& s) const override;
  // Leaves the account without host, touching no zip code.
  void Get(TBinaryReader& s) override;
  // Opens and closes the account's own object.
  void WriteProperties(TJsonWriter& writer, bool includeData) const override;
  // The account's members, then its host through the lookup.
  void ReadProperties(const TJsonValue& xNode, const TZipLookup& zipLookup);
  // "Host Zip Code" only: the host found, or none.
  void ReadHostZip(const TJsonValue& xNode, const TZipLookup& zipLookup);
  // The zip code "Host Zip Code" names through the lookup, linking nothing.
  static TZipcode* ReadHostZipOf(const TJsonValue& xNode, const TZipLookup& zipLookup);
  using TCustomAccount::ReadProperties;

  static void SetTerritoryLinks(const TAccountTerritoryLinks& links) { sTerritoryLinks = links; }
  static const TAccountTerritoryLinks& TerritoryLinks() { return sTerritoryLinks; }

private:
  TAccount* fNext = nullptr;
  TAccount* fPrevious = nullptr;
  TTerritory* fTerritory = nullptr;
  TZipcode* fHostZip = nullptr;

  static TAccountTerritoryLinks sTerritoryLinks;
};
