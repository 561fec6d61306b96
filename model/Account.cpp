/*
 * Stores account records and keeps the totals of the host zip code and the territory in step when
 * a value changes. The base class holds, copies and serialises the plain record; the derived class
 * adds the links and adjusts the totals before it overwrites a value. Zip codes and territories
 * are joined to this code through static hooks. A binary load leaves the account without host,
 * while a JSON load finds the host through a lookup and joins it. The values must be read before
 * the host is set, because joining adds them to the host's totals.
 */
#include "model/Account.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "geometry/Projection.h"
#include "model/Zipcode.h"
#include "model/ModelInternal.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

TAccountTerritoryLinks TAccount::sTerritoryLinks;

namespace {

const char* const kGeocodeNames[] = {"gsNone", "gsZipcode", "gsExact"};

// The zip codes ask the accounts for their segment and their host.
const bool kZipHooks = [] {
  // Runs during static initialisation; the constant exists only to trigger it.
  TCustomZipcode::SetAccountSegmentReader(
      [](const TCustomAccount* a) { return a ? a->SegmentIndex() : -1; });
  // A null account passes. An account hosted by another zip code, or by none, fails.
  TZipcode::SetAccountHostCheck([](const TCustomAccount* a, const TZipcode* z) {
    if (!a)
      return true;
    const auto* account = dynamic_cast<const TAccount*>(a);
    return account && account->HostZip() == z;
  });
  return true;
}();

}  // namespace

QString GeocodeStatusName(TGeocodeStatus status)
{
  const auto i = std::size_t(status);
  return QString::fromLatin1(i < std::size(kGeocodeNames) ? kGeocodeNames[i] : kGeocodeNames[0]);
}

TGeocodeStatus GeocodeStatusFromName(const QString& name, TGeocodeStatus fallback)
{
  if (name.isEmpty())
    return fallback;
  // The comparison is case-sensitive: "gsexact" matches no entry and ends as gsZipcode.
  for (std::size_t i = 0; i < std::size(kGeocodeNames); ++i)
    if (name == QLatin1String(kGeocodeNames[i]))
      return TGeocodeStatus(i);
  return gsZipcode;
}

// ---------------------------------------------------------------------------
// TCustomAccount

TCustomAccount::TCustomAccount(const QString& xID, std::int32_t xNumericDataCount, std::int32_t xTextDataCount)
    : fData(std::size_t(std::max(0, xNumericDataCount)), 0.0), fID(xID)
{
  for (std::int32_t i = 0; i < xTextDataCount; ++i)
    fTextData.append(QString());
}

void TCustomAccount::SetTextData(std::int32_t xIndex, const QString& value)
{
  if (xIndex < 0 || xIndex >= fTextData.size())
    throw std::out_of_range("Account text: column " + std::to_string(xIndex) + " out of range for " +
                            model_internal::AccountText(fID));
  fTextData[xIndex] = value;
}

void TCustomAccount::SetSegment(const QString& value)
{
  if (value == fSegment)
    return;
  // The handler runs while the old name is still stored. It moves the account between the segment
  // chains and sets the new index; if it throws, the old name stays.
  if (fOnChangeSegment)
    fOnChangeSegment(this, fSegment, value);
  fSegment = value;
}

void TCustomAccount::CopyAttributes(const TCustomAccount& x)
{
  // Copies the record alone: links and the segment handler stay as they are. Segment and values
  // are assigned directly, so no chain, count or total follows them.
  fID = x.fID;
  fName = x.fName;
  fLatitude = x.fLatitude;
  fLongitude = x.fLongitude;
  fState = x.fState;
  fStreetAddress = x.fStreetAddress;
  fStreetAddress2 = x.fStreetAddress2;
  fCity = x.fCity;
  fZipcode = x.fZipcode;
  fSegment = x.fSegment;
  fSegmentIndex = x.fSegmentIndex;
  fGeocodeStatus = x.fGeocodeStatus;
  fIndex = x.fIndex;
  fProximity = x.fProximity;
  fTextData = x.fTextData;
  fData = x.fData;
  fTagValue = 0;
}

void TCustomAccount::CheckColumn(std::int32_t xIndex) const
{
  if (xIndex < 0 || std::size_t(xIndex) >= fData.size())
    throw std::out_of_range("Account data: column " + std::to_string(xIndex) + " out of range for " +
                            model_internal::AccountText(fID));
}

double TCustomAccount::GetData(std::int32_t xIndex) const
{
  if (xIndex < 0 || std::size_t(xIndex) >= fData.size())
    return 0;
  return fData[std::size_t(xIndex)];
}

void TCustomAccount::SetData(std::int32_t xIndex, double value)
{
  CheckColumn(xIndex);
  fData[std::size_t(xIndex)] = value;
}

void TCustomAccount::ConfigureNumericData(const TDataDefinitionArray& order)
{
  // With order {2, -1, 0} the values {5, 6, 7} become {7, 0, 5}. The totals of host and territory
  // are not adjusted here.
  TDataArray data(order.size(), 0.0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::int32_t old = order[k];
    if (old >= 0 && std::size_t(old) < fData.size())
      data[k] = fData[std::size_t(old)];
  }
  // Assigned in place: the host zip code keeps a reference to the values.
  fData.swap(data);
}

void TCustomAccount::ConfigureTextData(const TDataDefinitionArray& order)
{
  QStringList text;
  text.reserve(qsizetype(order.size()));
  for (const std::int32_t old : order) {
    // Only -1 means a new column. Another negative index raises, whereas the numeric version gives
    // 0 for it.
    if (old == -1) {
      text.append(QString());
      continue;
    }
    if (old < 0 || old >= fTextData.size())
      throw std::out_of_range("Account text: old column " + std::to_string(old) + " out of range for " +
                              model_internal::AccountText(fID));
    text.append(fTextData[old]);
  }
  fTextData = std::move(text);
}

bool TCustomAccount::IsPointOnAccount(const TGeoPoint& p, double tol) const
{
  // Latitudes are compared in the stored Mercator form, so the point and the tolerance must be in
  // that form too.
  return fLongitude >= p.Longitude() - tol && fLongitude <= p.Longitude() + tol &&
         fLatitude >= p.Latitude() - tol && fLatitude <= p.Latitude() + tol;
}

void TCustomAccount::Put(TBinaryWriter& s) const
{
  // The fields carry no tags, so Get must read them in exactly this order. Text columns and the
  // tag value are not part of the record.
  s.WriteInt32(1);
  StreamWriteString(s, fID);
  StreamWriteString(s, fName);
  s.WriteInt32(fIndex);
  StreamWriteString(s, fStreetAddress);
  StreamWriteString(s, fStreetAddress2);
  StreamWriteString(s, fCity);
  StreamWriteString(s, fState);
  StreamWriteString(s, fZipcode);
  s.WriteDouble(fLatitude);
  s.WriteDouble(fLongitude);
  s.WriteUInt8(std::uint8_t(fGeocodeStatus));
  StreamWriteString(s, fSegment);
  s.WriteInt32(fSegmentIndex);
  s.WriteDouble(fProximity);
  s.WriteInt32(std::int32_t(fData.size()));
  for (const double v : fData)
    s.WriteDouble(v);
}

void TCustomAccount::Get(TBinaryReader& s)
{
  s.ReadInt32("account record version");
  fID = StreamReadString(s);
  fName = StreamReadString(s);
  fIndex = s.ReadInt32("account index");
  fStreetAddress = StreamReadString(s);
  fStreetAddress2 = StreamReadString(s);
  fCity = StreamReadString(s);
  fState = StreamReadString(s);
  fZipcode = StreamReadString(s);
  fLatitude = s.ReadDouble("account latitude");
  fLongitude = s.ReadDouble("account longitude");
  const std::uint8_t status = s.ReadUInt8("account geocode status");
  // A status byte above gsExact, such as 7, is read as gsZipcode.
  fGeocodeStatus = status <= gsExact ? TGeocodeStatus(status) : gsZipcode;
  fSegment = StreamReadString(s);
  fSegmentIndex = s.ReadInt32("account segment index");
  fProximity = s.ReadDouble("account proximity");
  const std::int32_t n = s.ReadCount("account data count", sizeof(double));
  TDataArray data(std::size_t(n), 0.0);
  for (double& v : data)
    v = s.ReadDouble("account data value");
  // Swapped in after the last value was read: a read that throws leaves the old values, though the
  // fields above have already changed.
  fData.swap(data);
}

void TCustomAccount::WriteProperties(TJsonWriter& w, bool includeData) const
{
  JsonWriteString(w, fID, "ID");
  JsonWriteString(w, fName, "Name", true);
  JsonWriteString(w, fStreetAddress, "Street Address", true);
  JsonWriteString(w, fStreetAddress2, "Street Address 2", true);
  JsonWriteString(w, fCity, "City", true);
  JsonWriteString(w, fState, "State", true);
  JsonWriteString(w, fZipcode, "Zip Code", true);
  // JSON holds the true latitude, while the binary record keeps the Mercator form.
  JsonWriteFloat(w, MercatorToLatitude(fLatitude), "Latitude");
  JsonWriteFloat(w, fLongitude, "Longitude");
  JsonWriteString(w, GeocodeStatusName(fGeocodeStatus), "Geocode");
  JsonWriteString(w, fSegment, "Segment", true);
  if (includeData) {
    w.Key("Data");
    w.StartArray();
    for (const double v : fData)
      w.Double(v);
    w.EndArray();
    w.Key("Text Data");
    w.StartArray();
    for (const QString& t : fTextData)
      w.String(t);
    w.EndArray();
  }
}

void TCustomAccount::ReadProperties(const TJsonValue& node)
{
  JsonReadString(node, fID, "ID", QString());
  JsonReadString(node, fName, "Name", QString());
  JsonReadString(node, fStreetAddress, "Street Address", QString());
  JsonReadString(node, fStreetAddress2, "Street Address 2", QString());
  JsonReadString(node, fCity, "City", QString());
  JsonReadString(node, fState, "State", QString());
  JsonReadString(node, fZipcode, "Zip Code", QString());
  // Only a latitude actually read is converted: a missing one keeps the
  // stored form as it is.
  if (const TJsonValue* lat = JsonMember(node, "Latitude"); lat && lat->IsNumber())
    fLatitude = LatitudeToMercator(lat->GetDouble());
  JsonReadFloat(node, fLongitude, "Longitude");
  QString geocode;
  JsonReadString(node, geocode, "Geocode", QString());
  // A missing or empty "Geocode" keeps the current status, which is passed as the fallback.
  fGeocodeStatus = GeocodeStatusFromName(geocode, fGeocodeStatus);
  // Goes straight into the field without the handler; an account set links the segment later, when
  // the account joins it.
  JsonReadString(node, fSegment, "Segment", QString());
  if (const TJsonValue* data = JsonReadArray(node, "Data")) {
    TDataArray values(data->Size(), 0.0);
    for (rapidjson::SizeType i = 0; i < data->Size(); ++i)
      values[i] = JsonValueAsFloat((*data)[i]);
    fData.swap(values);
  }
  // Text columns are dropped even when "Text Data" is missing, while missing "Data" keeps the
  // numeric values.
  fTextData.clear();
  if (const TJsonValue* text = JsonReadArray(node, "Text Data"))
    for (const TJsonValue& t : text->GetArray())
      fTextData.append(JsonValueAsString(t));
}

// ---------------------------------------------------------------------------
// TAccount

TAccount::TAccount(const QString& xID, std::int32_t xNumericDataCount, std::int32_t xTextDataCount)
    : TCustomAccount(xID, xNumericDataCount, xTextDataCount)
{
}

void TAccount::SetHostZip(TZipcode* value)
{
  if (value == fHostZip)
    return;
  // Tested before the old host is left, so a refusal leaves both zip codes and their totals as
  // they were.
  if (value && value->Accounts().Contains(ID()))
    throw std::invalid_argument("Duplicate account \"" + ID().toStdString() + "\" in zip code \"" +
                                value->ID().toStdString() + "\"");
  // The zip code takes the account's values out of its totals itself.
  if (fHostZip)
    fHostZip->Accounts().Remove(ID());
  fHostZip = value;
  if (!value)
    return;
  // The zip code files the account under its current ID and gets a pointer to its values. The ID
  // must therefore not change while the account is hosted, since Remove looks it up by ID.
  value->Accounts().Add(ID(), this, &fData);
  // Only columns both sides have are added: three values against five zip columns change the first
  // three totals.
  const std::size_t n = std::min(fData.size(), value->AccountData().size());
  for (std::size_t i = 0; i < n; ++i)
    value->SetAccountData(std::int32_t(i), value->GetAccountData(std::int32_t(i)) + fData[i]);
}

bool TAccount::IsOverride() const
{
  // A hosted account without territory is no override when its host has no territory either.
  return !fHostZip || fHostZip->Territory() != fTerritory;
}

bool TAccount::Integrity() const
{
  // The handler is set when an account joins a set, so an empty one means it belongs to none.
  if (!OnChangeSegment())
    return false;
  if (fTerritory && (!sTerritoryLinks.fContains || !sTerritoryLinks.fContains(fTerritory, this)))
    return false;
  if (fHostZip && fHostZip->Accounts().Find(ID()) != this)
    return false;
  return true;
}

void TAccount::SetData(std::int32_t xIndex, double value)
{
  CheckColumn(xIndex);
  // Both totals need the value being replaced: with a total of 100, old 10 and new 14, the host
  // gets 100 - 10 + 14 = 104.
  const double old = fData[std::size_t(xIndex)];
  if (fTerritory && sTerritoryLinks.fDataChange)
    sTerritoryLinks.fDataChange(fTerritory, xIndex, old, value);
  // A column the zip code does not have is stored on the account alone.
  if (fHostZip && xIndex < fHostZip->NumericDataCount())
    fHostZip->SetAccountData(xIndex, fHostZip->GetAccountData(xIndex) - old + value);
  fData[std::size_t(xIndex)] = value;
}

void TAccount::Put(TBinaryWriter& s) const
{
  // This version number precedes the one of the base record, and Get takes them in the same order.
  // Neither host nor territory is written.
  s.WriteInt32(1);
  TCustomAccount::Put(s);
}

void TAccount::Get(TBinaryReader& s)
{
  s.ReadInt32("account version");
  TCustomAccount::Get(s);
  fHostZip = nullptr;
}

void TAccount::WriteProperties(TJsonWriter& w, bool includeData) const
{
  w.StartObject();
  TCustomAccount::WriteProperties(w, includeData);
  if (fHostZip)
    JsonWriteString(w, fHostZip->ID(), "Host Zip Code");
  w.EndObject();
}

void TAccount::ReadProperties(const TJsonValue& node, const TZipLookup& zipLookup)
{
  // The values have to be in place first, because joining the host adds them to its totals.
  TCustomAccount::ReadProperties(node);
  ReadHostZip(node, zipLookup);
}

TZipcode* TAccount::ReadHostZipOf(const TJsonValue& node, const TZipLookup& zipLookup)
{
  // Changes no account or zip code itself, which lets the account set call it from several threads
  // at once; the lookup must then allow concurrent calls.
  QString host;
  JsonReadString(node, host, "Host Zip Code", QString());
  if (!host.isEmpty() && zipLookup)
    return zipLookup(host);
  return nullptr;
}

void TAccount::ReadHostZip(const TJsonValue& node, const TZipLookup& zipLookup)
{
  // A missing or unknown host code gives null and takes the account off its current host.
  SetHostZip(ReadHostZipOf(node, zipLookup));
}
