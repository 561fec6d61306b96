#pragma once
#include "support/Json.h"

#include <QString>
#include <cstdint>
#include <functional>

#include "model/Account.h"

class TBinaryReader;
class TBinaryWriter;
class TDistrict;
class TRegion;
class TTerritory;
class TZipcode;

// The roles a person holds; a set of three bits in one byte.
enum TRepRole : std::uint8_t { rrRep = 0, rrFirstLineManager = 1, rrSecondLineManager = 2 };

class TRepRoles {
public:
  constexpr TRepRoles() = default;
  constexpr explicit TRepRoles(std::uint8_t bits) : fBits(std::uint8_t(bits & 7)) {}
  constexpr TRepRoles(std::initializer_list<TRepRole> roles)
  {
    for (const TRepRole r : roles)
      fBits = std::uint8_t(fBits | (1u << r));
  }
  constexpr bool Contains(TRepRole r) const { return (fBits >> r) & 1u; }
  constexpr void Include(TRepRole r) { fBits = std::uint8_t(fBits | (1u << r)); }
  constexpr void Exclude(TRepRole r) { fBits = std::uint8_t(fBits & ~(1u << r)); }
  constexpr void Set(TRepRole r, bool on) { on ? Include(r) : Exclude(r); }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr std::uint8_t Bits() const { return fBits; }
  constexpr bool operator==(const TRepRoles&) const = default;

private:
  std::uint8_t fBits = 0;
};

// Finders by ID used while reading; each gives nullptr for an unknown ID.
using TTerritoryLookup = std::function<TTerritory*(const QString& id)>;
using TDistrictLookup = std::function<TDistrict*(const QString& id)>;
using TRegionLookup = std::function<TRegion*(const QString& id)>;

// A person of the sales force: identity, contact data, home address and
// stored location (latitude as Mercator y), roles, job title, full-time
// equivalent and rating.
class TCustomRep {
public:
  // ID and name both xID; a representative only, male, full time, index -1.
  explicit TCustomRep(const QString& xID);
  virtual ~TCustomRep() = default;
  TCustomRep(const TCustomRep&) = delete;
  TCustomRep& operator=(const TCustomRep&) = delete;

  const QString& ID() const { return fID; }
  // With NameIsID on, the name follows the ID.
  virtual void SetID(const QString& value);
  const QString& Name() const { return fName; }
  // With NameIsID on, the ID follows the name.
  virtual void SetName(const QString& value);
  const QString& JobTitle() const { return fJobTitle; }
  void SetJobTitle(const QString& v) { fJobTitle = v; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  const QString& Email() const { return fEmail; }
  void SetEmail(const QString& v) { fEmail = v; }
  const QString& PhoneNumber() const { return fPhoneNumber; }
  void SetPhoneNumber(const QString& v) { fPhoneNumber = v; }
  double PerformanceRating() const { return fPerformanceRating; }
  void SetPerformanceRating(double v) { fPerformanceRating = v; }
  double FullTime() const { return fFulltime; }
  // Clamped to [0, 1].
  void SetFullTime(double value);
  bool Manager() const { return fManager; }
  void SetManager(bool v) { fManager = v; }
  const QString& StreetAddress() const { return fStreetAddress; }
  void SetStreetAddress(const QString& v) { fStreetAddress = v; }
  const QString& StreetAddress2() const { return fStreetAddress2; }
  void SetStreetAddress2(const QString& v) { fStreetAddress2 = v; }
  const QString& City() const { return fCity; }
  void SetCity(const QString& v) { fCity = v; }
  const QString& State() const { return fState; }
  void SetState(const QString& v) { fState = v; }
  // The postal code of the address.
  const QString& Zipcode() const { return fZipcode; }
  void SetZipcode(const QString& v) { fZipcode = v; }
  bool Male() const { return fMale; }
  void SetMale(bool v) { fMale = v; }
  bool IsRep() const { return fRoles.Contains(rrRep); }
  void SetIsRep(bool v) { fRoles.Set(rrRep, v); }
  bool IsDistrictManager() const { return fRoles.Contains(rrFirstLineManager); }
  void SetIsDistrictManager(bool v) { fRoles.Set(rrFirstLineManager, v); }
  bool IsRegionalManager() const { return fRoles.Contains(rrSecondLineManager); }
  void SetIsRegionalManager(bool v) { fRoles.Set(rrSecondLineManager, v); }
  TRepRoles Roles() const { return fRoles; }
  void SetRoles(TRepRoles v) { fRoles = v; }
  // Stored form (Mercator y).
  double Latitude() const { return fLatitude; }
  void SetLatitude(double v) { fLatitude = v; }
  double Longitude() const { return fLongitude; }
  void SetLongitude(double v) { fLongitude = v; }
  TGeocodeStatus GeocodeStatus() const { return fGeocodeStatus; }
  void SetGeocodeStatus(TGeocodeStatus v) { fGeocodeStatus = v; }
  bool NameIsID() const { return fNameIsID; }
  void SetNameIsID(bool v) { fNameIsID = v; }
  double TagValue() const { return fTagValue; }
  void SetTagValue(double v) { fTagValue = v; }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t v) { fTag = v; }

  // 3 regional manager, 2 district manager, 1 representative, 0 no role.
  std::int32_t Level() const;
  // Takes over the seventeen attributes that SameAs compares; Tag and
  // TagValue become 0. Roles, job title, phone, host and assignments stay.
  virtual void Copy(const TCustomRep& xRep);
  virtual bool SameAs(const TCustomRep& xRep) const;

  // Version 1 record; the latitude in the stored form. Roles, job title and
  // phone are not in it; a set Manager flag adds the district-manager role.
  void Put(TBinaryWriter& s) const;
  void Get(TBinaryReader& s);
  // The person's own members into an object the caller has opened.
  virtual void WriteProperties(TJsonWriter& writer) const;
  virtual void ReadProperties(const TJsonValue& xNode);

protected:
  // Plain stores, without the name-as-ID rule.
  void StoreID(const QString& v) { fID = v; }
  void StoreName(const QString& v) { fName = v; }

private:
  double fPerformanceRating = 0;
  std::int32_t fTag = 0;
  TRepRoles fRoles{rrRep};
  QString fJobTitle;
  QString fPhoneNumber;
  QString fName;
  QString fEmail;
  double fFulltime = 1;
  QString fID;
  std::int32_t fIndex = -1;
  double fLatitude = 0;
  QString fState;
  double fLongitude = 0;
  QString fZipcode;
  QString fStreetAddress2;
  TGeocodeStatus fGeocodeStatus = gsNone;
  QString fCity;
  QString fStreetAddress;
  bool fMale = true;
  bool fNameIsID = true;
  bool fManager = false;
  double fTagValue = 0;
};

// A person in an alignment: where the person lives (the host zip code) and
// the territory, district and region the person covers or manages. Each
// assignment is kept in step with the territory's Rep and the district's and
// region's Manager.
class TSalesRep : public TCustomRep {
public:
  TSalesRep(const QString& xID, TZipcode* xHostZip);
  // Leaves the territory, district and region that still name this person.
  ~TSalesRep() override;

  void SetID(const QString& value) override;
  void SetName(const QString& value) override;

  TZipcode* HostZip() const { return fHostZip; }
  // A zip code gives the person its code as zip code text, a random location
  // inside it and the status gsZipcode; nil clears the text only.
  void SetHostZip(TZipcode* value);
  TTerritory* Territory() const { return fTerritory; }
  void SetTerritory(TTerritory* value);
  TDistrict* District() const { return fDistrict; }
  void SetDistrict(TDistrict* value);
  TRegion* Region() const { return fRegion; }
  void SetRegion(TRegion* value);

  bool LivesInTerritory() const;
  bool LivesInDistrict() const;
  bool LivesInRegion() const;
  // By the highest role; true without roles.
  bool LivesInGeography() const;
  QString ManagersID() const;
  QString ManagersName() const;
  // The region's, else the district's, else the territory's, else empty.
  QString AssignedGeographyID() const;
  QString AssignedGeographyName() const;
  // Miles to the centre of the region, district or territory; 0 without a
  // location or a centre.
  double ToCenterOfGeography() const;
  // Miles to the nearest boundary vertex of the assigned area's zip codes.
  double ToEdgeOfGeography() const;
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

  // "Host Zip Code" only besides the person's own members.
  void WriteBasicProperties(TJsonWriter& writer) const;
  void ReadBasicProperties(const TJsonValue& xNode, const TZipLookup& zipDict);
  // Opens and closes the person's object, with the host and assignment IDs.
  void WriteProperties(TJsonWriter& writer) const override;
  // Host (xDefaultHost when unknown), own members, then the assignments found.
  void ReadProperties(const TJsonValue& xNode, TZipcode* xDefaultHost, const TZipLookup& zipDict,
                      const TTerritoryLookup& territoryDict, const TDistrictLookup& districtDict,
                      const TRegionLookup& regionDict);
  using TCustomRep::ReadProperties;

private:
  TZipcode* fHostZip = nullptr;
  TRegion* fRegion = nullptr;
  TDistrict* fDistrict = nullptr;
  TTerritory* fTerritory = nullptr;
};
