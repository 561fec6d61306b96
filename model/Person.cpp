/*
 * Keeps the record of a person and ties it to a host zip code, territory, district and region.
 * TCustomRep holds the plain fields and their binary and JSON forms; TSalesRep adds the links,
 * updates both ends of an assignment, and works out from them the manager, whether the person
 * lives in the area and how far away it lies. Latitude is held in Mercator form, while JSON
 * carries degrees. The link setters also change roles, so reading takes the fields before the
 * assignments.
 */
#include "model/Person.h"

#include <algorithm>
#include <stdexcept>

#include <cmath>
#include <vector>

#include "geometry/Projection.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

// ---------------------------------------------------------------------------
// TCustomRep

TCustomRep::TCustomRep(const QString& xID) : fName(xID), fID(xID) {}

// With fNameIsID the name follows the ID. fID is stored first, so SetName finds the two equal and
// does not write the ID back: changing "A" to "B" ends with both "B".
void TCustomRep::SetID(const QString& value)
{
  if (value == fID)
    return;
  fID = value;
  if (fNameIsID && fName != value)
    SetName(value);
}

void TCustomRep::SetName(const QString& value)
{
  if (value == fName)
    return;
  fName = value;
  if (fNameIsID && fID != value)
    fID = value;
}

void TCustomRep::SetFullTime(double value)
{
  if (value == fFulltime)
    return;
  fFulltime = std::clamp(value, 0.0, 1.0);
}

// The highest role decides, so the tests run from the top down: a person who is both rep and
// first-line manager gives 2, one without these roles 0.
std::int32_t TCustomRep::Level() const
{
  if (fRoles.Contains(rrSecondLineManager))
    return 3;
  if (fRoles.Contains(rrFirstLineManager))
    return 2;
  if (fRoles.Contains(rrRep))
    return 1;
  return 0;
}

// Takes over the fields that SameAs compares. Roles, job title and phone number keep this person's
// own values, and the tags start again from 0.
void TCustomRep::Copy(const TCustomRep& x)
{
  fName = x.fName;
  fID = x.fID;
  fPerformanceRating = x.fPerformanceRating;
  fEmail = x.fEmail;
  fFulltime = x.fFulltime;
  fIndex = x.fIndex;
  fLatitude = x.fLatitude;
  fLongitude = x.fLongitude;
  fState = x.fState;
  fZipcode = x.fZipcode;
  fStreetAddress = x.fStreetAddress;
  fStreetAddress2 = x.fStreetAddress2;
  fCity = x.fCity;
  fGeocodeStatus = x.fGeocodeStatus;
  fMale = x.fMale;
  fNameIsID = x.fNameIsID;
  fManager = x.fManager;
  fTag = 0;
  fTagValue = 0;
}

// Compares the same fields that Copy takes over, so a field added to one belongs in the other too.
// Doubles are compared without tolerance.
bool TCustomRep::SameAs(const TCustomRep& x) const
{
  return fName == x.fName && fID == x.fID && fPerformanceRating == x.fPerformanceRating && fEmail == x.fEmail &&
         fFulltime == x.fFulltime && fIndex == x.fIndex && fLatitude == x.fLatitude &&
         fLongitude == x.fLongitude && fState == x.fState && fZipcode == x.fZipcode &&
         fStreetAddress == x.fStreetAddress && fStreetAddress2 == x.fStreetAddress2 && fCity == x.fCity &&
         fGeocodeStatus == x.fGeocodeStatus && fMale == x.fMale && fNameIsID == x.fNameIsID &&
         fManager == x.fManager;
}

// The record has no field names: the order and type of these writes are its format, and Get must
// read them in step.
void TCustomRep::Put(TBinaryWriter& s) const
{
  s.WriteInt32(1);
  StreamWriteString(s, fID);
  StreamWriteString(s, fName);
  s.WriteBool(fNameIsID);
  StreamWriteString(s, fStreetAddress);
  StreamWriteString(s, fStreetAddress2);
  StreamWriteString(s, fCity);
  StreamWriteString(s, fState);
  StreamWriteString(s, fZipcode);
  s.WriteDouble(fLatitude);
  s.WriteDouble(fLongitude);
  s.WriteUInt8(std::uint8_t(fGeocodeStatus));
  s.WriteBool(fMale);
  s.WriteDouble(fPerformanceRating);
  s.WriteBool(fManager);
  s.WriteDouble(fFulltime);
  StreamWriteString(s, fEmail);
  s.WriteInt32(fIndex);
}

void TCustomRep::Get(TBinaryReader& s)
{
  s.ReadInt32("person record version");
  fID = StreamReadString(s);
  fName = StreamReadString(s);
  fNameIsID = s.ReadBool("person name-is-ID flag");
  fStreetAddress = StreamReadString(s);
  fStreetAddress2 = StreamReadString(s);
  fCity = StreamReadString(s);
  fState = StreamReadString(s);
  fZipcode = StreamReadString(s);
  fLatitude = s.ReadDouble("person latitude");
  fLongitude = s.ReadDouble("person longitude");
  const std::uint8_t status = s.ReadUInt8("person geocode status");
  // A byte above gsExact is not cast to the enum but becomes gsZipcode.
  fGeocodeStatus = status <= gsExact ? TGeocodeStatus(status) : gsZipcode;
  fMale = s.ReadBool("person male flag");
  fPerformanceRating = s.ReadDouble("person performance rating");
  fManager = s.ReadBool("person manager flag");
  fFulltime = s.ReadDouble("person full-time equivalent");
  fEmail = StreamReadString(s);
  fIndex = s.ReadInt32("person index");
  // The record holds no roles, so the manager flag brings back the first-line role; a false flag
  // takes no role away.
  if (fManager)
    fRoles.Include(rrFirstLineManager);
}

// Writes members only, into an object the caller has opened, so TSalesRep can add its links to the
// same object.
void TCustomRep::WriteProperties(TJsonWriter& w) const
{
  JsonWriteString(w, fID, "ID");
  JsonWriteString(w, fName, "Name");
  JsonWriteString(w, fJobTitle, "Job Title");
  JsonWriteBoolean(w, fMale, "Male");
  JsonWriteString(w, fEmail, "Email");
  JsonWriteString(w, fPhoneNumber, "Phone Number");
  JsonWriteFloat(w, fPerformanceRating, "Performance Rating");
  JsonWriteBoolean(w, fManager, "Manager");
  JsonWriteString(w, fStreetAddress, "Street");
  JsonWriteString(w, fStreetAddress2, "Street 2");
  JsonWriteString(w, fCity, "City");
  JsonWriteString(w, fState, "State");
  JsonWriteString(w, fZipcode, "Zip Code");
  JsonWriteString(w, GeocodeStatusName(fGeocodeStatus), "Geocode");
  // The stored Mercator value goes out as degrees, and ReadProperties converts it back. The
  // longitude needs no conversion.
  JsonWriteFloat(w, MercatorToLatitude(fLatitude), "Latitude");
  JsonWriteFloat(w, fLongitude, "Longitude");
  JsonWriteBoolean(w, IsRep(), "Is Sales Rep");
  JsonWriteBoolean(w, IsDistrictManager(), "Is District Manager");
  JsonWriteBoolean(w, IsRegionalManager(), "Is Regional Manager");
}

namespace {

// A role flag that is present sets or clears the role; a missing one leaves it.
void ReadRole(const TJsonValue& node, const char* name, TRepRoles& roles, TRepRole role)
{
  if (const TJsonValue* m = JsonMember(node, name); m && m->IsBool())
    roles.Set(role, m->GetBool());
}

}  // namespace

// Fills the fields directly and not through the setters, so name and ID are taken as read even
// when fNameIsID is set.
void TCustomRep::ReadProperties(const TJsonValue& node)
{
  JsonReadString(node, fID, "ID", QString());
  JsonReadString(node, fName, "Name", QString());
  JsonReadString(node, fJobTitle, "Job Title", QString());
  JsonReadBoolean(node, fMale, "Male", false);
  JsonReadString(node, fEmail, "Email", QString());
  JsonReadString(node, fPhoneNumber, "Phone Number", QString());
  JsonReadFloat(node, fPerformanceRating, "Performance Rating");
  JsonReadBoolean(node, fManager, "Manager", false);
  JsonReadString(node, fStreetAddress, "Street", QString());
  JsonReadString(node, fStreetAddress2, "Street 2", QString());
  JsonReadString(node, fCity, "City", QString());
  JsonReadString(node, fState, "State", QString());
  JsonReadString(node, fZipcode, "Zip Code", QString());
  QString geocode;
  JsonReadString(node, geocode, "Geocode", QString());
  fGeocodeStatus = GeocodeStatusFromName(geocode, fGeocodeStatus);
  // Only a latitude actually read is converted: a missing one is already in
  // the stored form.
  if (const TJsonValue* lat = JsonMember(node, "Latitude"); lat && lat->IsNumber())
    fLatitude = LatitudeToMercator(lat->GetDouble());
  JsonReadFloat(node, fLongitude, "Longitude");
  ReadRole(node, "Is Sales Rep", fRoles, rrRep);
  ReadRole(node, "Is District Manager", fRoles, rrFirstLineManager);
  ReadRole(node, "Is Regional Manager", fRoles, rrSecondLineManager);
}

// ---------------------------------------------------------------------------
// TSalesRep

TSalesRep::TSalesRep(const QString& xID, TZipcode* xHostZip) : TCustomRep(xID) { SetHostZip(xHostZip); }

// Each area is released only if it still names this person; one that now names somebody else is
// left alone. The linked areas must still exist here.
TSalesRep::~TSalesRep()
{
  // Nothing may keep pointing at a freed person.
  if (fTerritory && fTerritory->Rep() == this)
    fTerritory->SetRep(nullptr);
  if (fDistrict && fDistrict->Manager() == this)
    fDistrict->SetManager(nullptr);
  if (fRegion && fRegion->Manager() == this)
    fRegion->SetManager(nullptr);
}

void TSalesRep::SetID(const QString& value)
{
  if (value != ID())
    TCustomRep::SetID(value);
}

void TSalesRep::SetName(const QString& value)
{
  if (value != Name())
    TCustomRep::SetName(value);
}

// Setting the same zip code again returns early and so keeps the position; a new one moves the
// person to a random point. Null empties the zip code text but leaves coordinates and geocode
// status as they were.
void TSalesRep::SetHostZip(TZipcode* value)
{
  if (value == fHostZip)
    return;
  fHostZip = value;
  if (!value) {
    SetZipcode(QString());
    return;
  }
  SetZipcode(value->ID());
  double latitude = 0, longitude = 0;
  value->RandomPoint(latitude, longitude);
  SetLatitude(latitude);
  SetLongitude(longitude);
  SetGeocodeStatus(gsZipcode);
}

// The person's own pointer changes before the territories are told, so a nested call with the same
// value returns at once. Null only unlinks and leaves the rep role as it was.
void TSalesRep::SetTerritory(TTerritory* value)
{
  if (value == fTerritory)
    return;
  TTerritory* old = fTerritory;
  fTerritory = value;
  if (old && old->Rep() == this)
    old->SetRep(nullptr);
  if (!value)
    return;
  // The person who held the territory loses it.
  if (TCustomRep* previous = value->Rep(); previous && previous != this) {
    // The cast needs each rep of a territory to be a TSalesRep. The holder's pointer is cleared
    // directly, since the territory's own entry is overwritten just below.
    auto* holder = static_cast<TSalesRep*>(previous);
    if (holder->fTerritory == value)
      holder->fTerritory = nullptr;
  }
  value->SetRep(this);
  SetIsRep(true);
}

void TSalesRep::SetDistrict(TDistrict* value)
{
  if (value == fDistrict)
    return;
  TDistrict* old = fDistrict;
  fDistrict = value;
  if (old && old->Manager() == this)
    old->SetManager(nullptr);
  if (!value)
    return;
  value->SetManager(this);
  SetIsDistrictManager(true);
  // A manager without a territory is no longer counted as a rep; one who still has a territory
  // keeps both roles.
  if (IsRep() && !fTerritory)
    SetIsRep(false);
}

void TSalesRep::SetRegion(TRegion* value)
{
  if (value == fRegion)
    return;
  TRegion* old = fRegion;
  fRegion = value;
  if (old && old->Manager() == this)
    old->SetManager(nullptr);
  if (!value)
    return;
  value->SetManager(this);
  SetIsRegionalManager(true);
  if (IsRep() && !fTerritory)
    SetIsRep(false);
}

// No host zip code counts as living there. Otherwise the pointers are compared even when null, so
// a person without a territory matches a zip code without one.
bool TSalesRep::LivesInTerritory() const { return !fHostZip || fHostZip->Territory() == fTerritory; }

bool TSalesRep::LivesInDistrict() const
{
  // With no host zip code or no district the answer is true; a host zip code outside any territory
  // gives false below.
  if (!fHostZip || !fDistrict)
    return true;
  const TTerritory* t = fHostZip->Territory();
  return t && t->District() == fDistrict;
}

bool TSalesRep::LivesInRegion() const
{
  if (!fHostZip || !fRegion)
    return true;
  const TTerritory* t = fHostZip->Territory();
  return t && t->District() && t->District()->Region() == fRegion;
}

// Only the highest role is checked: a district manager who is also a rep is judged by the district
// alone. Someone without a role passes.
bool TSalesRep::LivesInGeography() const
{
  if (IsRegionalManager())
    return LivesInRegion();
  if (IsDistrictManager())
    return LivesInDistrict();
  if (IsRep())
    return LivesInTerritory();
  return true;
}

namespace {

// Looks one level up from the highest role. If a district manager's region has no manager, the
// search goes on to the territory's district, provided the person is also a rep. Null means nobody
// was found.
const TCustomRep* ManagerOf(const TSalesRep& rep)
{
  if (rep.IsRegionalManager())
    return nullptr;
  if (rep.IsDistrictManager() && rep.District() && rep.District()->Region()) {
    const auto* region = static_cast<const TRegion*>(rep.District()->Region());
    if (region->Manager())
      return region->Manager();
  }
  if (rep.IsRep() && rep.Territory() && rep.Territory()->District()) {
    const auto* district = static_cast<const TDistrict*>(rep.Territory()->District());
    if (district->Manager())
      return district->Manager();
  }
  return nullptr;
}

// A centre counts when the product of its coordinates is not zero.
bool Present(double latitude, double longitude) { return std::fabs(latitude * longitude) > kZeroTolerance; }

void AddCandidates(const TTerritory* territory, std::vector<const TZipcode*>& zips)
{
  territory->Zipcodes().ForEach([&](const TZipcode* z) { zips.push_back(z); });
}

}  // namespace

QString TSalesRep::ManagersID() const
{
  const TCustomRep* m = ManagerOf(*this);
  return m ? m->ID() : QString();
}

QString TSalesRep::ManagersName() const
{
  const TCustomRep* m = ManagerOf(*this);
  return m ? m->Name() : QString();
}

// The widest linked area wins: region, then district, then territory. The links decide here, not
// the roles.
QString TSalesRep::AssignedGeographyID() const
{
  if (fRegion)
    return fRegion->ID();
  if (fDistrict)
    return fDistrict->ID();
  if (fTerritory)
    return fTerritory->ID();
  return QString();
}

QString TSalesRep::AssignedGeographyName() const
{
  if (fRegion)
    return fRegion->Name();
  if (fDistrict)
    return fDistrict->Name();
  if (fTerritory)
    return fTerritory->Name();
  return QString();
}

// Miles to the centre of the widest linked area that has one: when the region's centre is 0, 0 the
// district is tried, then the territory. A result of 0 also stands for a person without
// coordinates or no centre found.
double TSalesRep::ToCenterOfGeography() const
{
  if (!Present(Latitude(), Longitude()))
    return 0;
  double latitude = 0, longitude = 0;
  bool found = false;
  if (fRegion) {
    latitude = fRegion->CenterLatitude();
    longitude = fRegion->CenterLongitude();
    found = Present(latitude, longitude);
  }
  if (!found && fDistrict) {
    latitude = fDistrict->CenterLatitude();
    longitude = fDistrict->CenterLongitude();
    found = Present(latitude, longitude);
  }
  if (!found && fTerritory) {
    latitude = fTerritory->CenterLatitude();
    longitude = fTerritory->CenterLongitude();
    found = Present(latitude, longitude);
  }
  if (!found)
    return 0;
  return StoredMiles(Latitude(), Longitude(), latitude, longitude);
}

// Miles to the nearest zip code vertex compared in the widest linked area; vertices between
// neighbouring zip codes count too. Unlike in ToCenterOfGeography, a region without shapes does
// not fall back to the district but gives 0.
double TSalesRep::ToEdgeOfGeography() const
{
  std::vector<const TZipcode*> zips;
  if (fRegion) {
    for (const TDistrict* d : fRegion->Districts())
      for (const TTerritory* t : d->Territory())
        AddCandidates(t, zips);
  } else if (fDistrict) {
    for (const TTerritory* t : fDistrict->Territory())
      AddCandidates(t, zips);
  } else if (fTerritory) {
    AddCandidates(fTerritory, zips);
  }
  const TGeoPoint here(Longitude(), Latitude());
  double best = 1e20;
  const TGeoVertex* nearest = nullptr;
  for (const TZipcode* z : zips) {
    const TGeoShape* shape = z->Shape();
    if (!shape || z->IsPoint())
      continue;
    for (int p = 0; p < shape->Count(); ++p) {
      const auto vertices = shape->Part(p).Vertices();
      // Adding 1 on the left keeps an empty part out of the loop, where size() - 1 would wrap
      // around. Of 5 vertices the first 4 are compared.
      for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const double d = here.Distance(vertices[i].fLatitude, vertices[i].fLongitude);
        if (d < best) {
          best = d;
          nearest = &vertices[i];
        }
      }
    }
  }
  if (!nearest)
    return 0;
  return StoredMiles(Latitude(), Longitude(), nearest->fLatitude, nearest->fLongitude);
}

bool TSalesRep::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

void TSalesRep::WriteBasicProperties(TJsonWriter& w) const
{
  w.StartObject();
  TCustomRep::WriteProperties(w);
  if (fHostZip)
    JsonWriteString(w, fHostZip->ID(), "Host Zip Code");
  w.EndObject();
}

void TSalesRep::ReadBasicProperties(const TJsonValue& node, const TZipLookup& zipDict)
{
  TCustomRep::ReadProperties(node);
  QString host;
  JsonReadString(node, host, "Host Zip Code", QString());
  // Comes after the fields, so a newly found host zip code replaces the zip code text, position
  // and geocode status just read. An unknown ID changes nothing.
  if (TZipcode* zip = (!host.isEmpty() && zipDict) ? zipDict(host) : nullptr)
    SetHostZip(zip);
}

void TSalesRep::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  TCustomRep::WriteProperties(w);
  if (fHostZip)
    JsonWriteString(w, fHostZip->ID(), "Host Zip Code");
  if (fTerritory)
    JsonWriteString(w, fTerritory->ID(), "Assigned Territory");
  if (fDistrict)
    JsonWriteString(w, fDistrict->ID(), "Assigned District");
  if (fRegion)
    JsonWriteString(w, fRegion->ID(), "Assigned Region");
  w.EndObject();
}

void TSalesRep::ReadProperties(const TJsonValue& node, TZipcode* xDefaultHost, const TZipLookup& zipDict,
                               const TTerritoryLookup& territoryDict, const TDistrictLookup& districtDict,
                               const TRegionLookup& regionDict)
{
  QString id;
  JsonReadString(node, id, "Host Zip Code", QString());
  TZipcode* zip = (!id.isEmpty() && zipDict) ? zipDict(id) : nullptr;
  // Must come before the fields are read: SetHostZip draws a random point, which the stored
  // coordinates, where present, then replace. A missing or unknown ID falls back to xDefaultHost.
  SetHostZip(zip ? zip : xDefaultHost);
  TCustomRep::ReadProperties(node);
  // The territory is assigned before the district and the region, because their setters take the
  // rep role from a person who has no territory.
  JsonReadString(node, id, "Assigned Territory", QString());
  if (TTerritory* t = (!id.isEmpty() && territoryDict) ? territoryDict(id) : nullptr)
    SetTerritory(t);
  JsonReadString(node, id, "Assigned District", QString());
  if (TDistrict* d = (!id.isEmpty() && districtDict) ? districtDict(id) : nullptr)
    SetDistrict(d);
  JsonReadString(node, id, "Assigned Region", QString());
  if (TRegion* r = (!id.isEmpty() && regionDict) ? regionDict(id) : nullptr)
    SetRegion(r);
}
