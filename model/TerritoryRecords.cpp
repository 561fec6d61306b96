// The territory's records (binary, project JSON, attribute JSON), its
// representative and the queries that change no assignment.
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "model/Account.h"
#include "model/AccountIndex.h"
#include "model/ColorPalette.h"
#include "model/CustomDistrict.h"
#include "model/ManagementLevel.h"
#include "model/Person.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "model/ZipcodeIndex.h"
#include "support/Collation.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

const QString kOpen = QStringLiteral("Open");

}  // namespace

// fRep already holds the new value before either person is told, because their setters can call
// back into this method and the test at the top must then find nothing left to do. Setting the rep
// that is already there returns at once, without touching the district.
void TTerritory::SetRep(TCustomRep* value)
{
  // A null value is allowed and leaves the territory open. The casts below give null for it, and
  // for a rep that is not a TSalesRep, so such a rep has no back link to maintain.
  if (value == fRep)
    return;
  TCustomRep* old = fRep;
  fRep = value;
  // Both sides in step: the person's setter calls back here and stops on
  // the unchanged value.
  if (auto* person = dynamic_cast<TSalesRep*>(old); person && person->Territory() == this)
    person->SetTerritory(nullptr);
  if (auto* person = dynamic_cast<TSalesRep*>(value))
    person->SetTerritory(this);
  // The district's centre is invalidated only after both links are in place, so a recalculation
  // sees the new rep.
  if (fDistrict)
    fDistrict->InvalidateCenter();
}

// Callers get the word "Open" rather than an empty string when there is no rep, so this text
// cannot be used to tell whether one is set.
QString TTerritory::RepID() const { return fRep ? fRep->ID() : kOpen; }

QString TTerritory::RepName() const { return fRep ? fRep->Name() : kOpen; }

QString TTerritory::FullName() const { return LevelFullName(fName, fID); }

// An index listed twice in visibleSet is counted twice, and an empty set gives 0.
std::int32_t TTerritory::TotalVisibleAccounts(const std::vector<std::int32_t>& visibleSet) const
{
  std::int32_t total = 0;
  for (const std::int32_t s : visibleSet)
    total += GetSegmentCount(s);
  return total;
}

// Counts accounts assigned here whose host zip code is not one of this territory's. An account
// without a host zip code is not counted. The box is optional and is reset first, so it holds just
// the counted accounts and stays in its reset state when there are none.
std::int32_t TTerritory::Overrides(TGeoBox* aBox) const
{
  if (aBox)
    aBox->Reset();
  std::int32_t n = 0;
  for (TAccount* a : fAccountList) {
    const TZipcode* host = a->HostZip();
    if (!host || fZipcodeList.Contains(host))
      continue;
    ++n;
    if (aBox)
      aBox->Add(a->Longitude(), a->Latitude());
  }
  return n;
}

// The reverse view of Overrides: it walks the accounts inside this territory's zip codes and
// counts those assigned elsewhere. Accounts with no territory count too, since null differs from
// this. With five accounts in the zip codes, three assigned here, one to another territory and one
// to none, the result is 2, while UnassignedCount gives 1.
std::int32_t TTerritory::LostOverrides(TGeoBox* aBox) const
{
  if (aBox)
    aBox->Reset();
  std::int32_t n = 0;
  for (TZipcode* z : fZipcodeList)
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries()) {
      const auto* a = static_cast<const TAccount*>(e.fAccount);
      if (!a || a->Territory() == this)
        continue;
      ++n;
      if (aBox)
        aBox->Add(a->Longitude(), a->Latitude());
    }
  return n;
}

// A subset of what LostOverrides counts: only accounts in this territory's zip codes that have no
// territory at all.
std::int32_t TTerritory::UnassignedCount() const
{
  std::int32_t n = 0;
  for (TZipcode* z : fZipcodeList)
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries()) {
      const auto* a = static_cast<const TAccount*>(e.fAccount);
      if (a && !a->Territory())
        ++n;
    }
  return n;
}

// The box object is created on first use, but its contents are rebuilt on every call. The returned
// reference points at this member, so the next call overwrites what an earlier caller still holds.
const TGeoBox& TTerritory::AccountBox()
{
  if (!fAccountBox)
    fAccountBox = std::make_unique<TGeoBox>();
  fAccountBox->Reset();
  for (TAccount* a : fAccountList)
    fAccountBox->Add(a->Longitude(), a->Latitude());
  return *fAccountBox;
}

// Returns at the first link that leads to another territory of exactly this colour. Links to zip
// codes without a territory are passed over.
bool TTerritory::IsNeighborColor(TColor aColor) const
{
  for (TZipcode* z : fZipcodeList) {
    const TNeighborList& links = z->Neighbors();
    for (std::int32_t i = 0; i < links.Count(); ++i) {
      const TZipcode* n = links.GetNeighbor(i)->Zipcode();
      const TTerritory* other = n ? n->Territory() : nullptr;
      if (other && other != this && other->Color() == aColor)
        return true;
    }
  }
  return false;
}

// Colours are weighted by links between zip codes, not by the number of territories. A red
// neighbour reached over three links and a second red one reached over two raise the same red
// entry five times, so long borders count for more. With no neighbours the palette is asked with
// an empty map.
TColor TTerritory::ColorMatch(const TColorPalette& aPalette) const
{
  TColorWeightMap weights;
  for (TZipcode* z : fZipcodeList) {
    const TNeighborList& links = z->Neighbors();
    for (std::int32_t i = 0; i < links.Count(); ++i) {
      const TZipcode* n = links.GetNeighbor(i)->Zipcode();
      const TTerritory* other = n ? n->Territory() : nullptr;
      if (!other || other == this)
        continue;
      // Both paths leave the iterator on the colour's entry, whether found or just inserted, so
      // one increment below serves both.
      auto it = weights.find(other->Color());
      if (it == weights.end())
        it = weights.insert(other->Color(), TColorWeight(other->Color()));
      ++it->Weight;
    }
  }
  return aPalette.MostDifferent(weights);
}

void TTerritory::Recolor(const TColorPalette& xPalette) { fColor = ColorMatch(xPalette); }

// Copies only the descriptive fields. The rep, the district, the zip codes, accounts, totals and
// index of this territory stay as they were. SameAs compares the same fields, so a field added to
// one belongs in the other as well.
void TTerritory::CopyTerritory(const TTerritory& x)
{
  fID = x.fID;
  fName = x.fName;
  fColor = x.fColor;
  fTextColor = x.fTextColor;
  fLocked = x.fLocked;
  fVisible = x.fVisible;
  fLabelInPart = x.fLabelInPart;
}

// Two territories with different zip codes or accounts can still compare equal, because only the
// fields that CopyTerritory transfers are looked at.
bool TTerritory::SameAs(const TTerritory& x) const
{
  return fID == x.fID && fName == x.fName && fColor == x.fColor && fTextColor == x.fTextColor &&
         fLocked == x.fLocked && fVisible == x.fVisible && fLabelInPart == x.fLabelInPart;
}

bool TTerritory::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

// --- binary record -----------------------------------------------------------

void TTerritory::Put(TBinaryWriter& stream) const
{
  // The record version. The stream carries no field names, so the order and width of the writes
  // must match Get exactly, and a new field needs a higher version with a test for it there.
  stream.WriteInt32(2);
  StreamWriteString(stream, fID);
  StreamWriteString(stream, fName);
  // These are the strings kept in the record's own fields, which Get fills, not the values RepID
  // and RepName derive from fRep.
  StreamWriteString(stream, _fRepID);
  StreamWriteString(stream, _fRepName);
  stream.WriteInt32(fIndex);
  // Without a district an empty ID and the index -1 are written, so the record has the same fields
  // in either case.
  StreamWriteString(stream, fDistrict ? fDistrict->ID() : QString());
  stream.WriteInt32(fDistrict ? fDistrict->Index() : -1);
  stream.WriteInt32(std::int32_t(fColor));
  stream.WriteInt32(std::int32_t(fTextColor));
  stream.WriteBool(fLocked);
  stream.WriteBool(fVisible);
  stream.WriteBool(fIsContiguous);
  stream.WriteBool(fContiguousCalculated);
  stream.WriteInt32(fLabelInPart);
  // Only the lengths of the two arrays are stored, not their contents. Get recreates them filled
  // with zeros.
  stream.WriteInt32(std::int32_t(fData.size()));
  stream.WriteInt32(std::int32_t(fSegmentCount.size()));
}

void TTerritory::Get(TBinaryReader& stream)
{
  const std::int32_t version = stream.ReadInt32("territory version");
  fID = StreamReadString(stream);
  fName = StreamReadString(stream);
  _fRepID = StreamReadString(stream);
  _fRepName = StreamReadString(stream);
  fIndex = stream.ReadInt32("territory index");
  // The district is kept by its ID only; no link to a district object is made here.
  fOldDistrictName = StreamReadString(stream);
  // The value is not used, but it must be read to bring the stream to the colour that follows.
  stream.ReadInt32("territory district index");
  fColor = TColor(stream.ReadUInt32("territory colour"));
  fTextColor = TColor(stream.ReadUInt32("territory text colour"));
  fLocked = stream.ReadBool("territory lock");
  fVisible = stream.ReadBool("territory visibility");
  fIsContiguous = stream.ReadBool("territory contiguity");
  fContiguousCalculated = stream.ReadBool("territory contiguity flag");
  // A version 1 record has no such field. Reading it regardless would take the data count as the
  // label part and shift everything after it.
  if (version > 1)
    fLabelInPart = stream.ReadInt32("territory label part");
  // Zero totals and counts; each needs no bytes, so only a sane count is
  // accepted.
  const std::int32_t dataCount = stream.ReadInt32("territory data count");
  const std::int32_t segmentCount = stream.ReadInt32("territory segment count");
  constexpr std::int32_t kMaxCount = 1 << 20;
  // The lower bound matters as much as the upper: converted to std::size_t, a count of -1 would
  // become an enormous length. The limit of 1,048,576 itself is still accepted.
  if (dataCount < 0 || dataCount > kMaxCount)
    stream.Fail("Damaged data: territory data count " + std::to_string(dataCount));
  if (segmentCount < 0 || segmentCount > kMaxCount)
    stream.Fail("Damaged data: territory segment count " + std::to_string(segmentCount));
  fData.assign(std::size_t(dataCount), 0.0);
  fSegmentCount.assign(std::size_t(segmentCount), 0);
  // The record holds no geometry, so an earlier shape must not survive the load. The shape object
  // itself has to exist already.
  fShape->Clear();
}

// --- JSON --------------------------------------------------------------------

void TTerritory::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fID, "ID");
  JsonWriteString(writer, fName, "Name");
  JsonWriteInteger(writer, LevelStoredColor(fColor), "Color");
  JsonWriteInteger(writer, LevelStoredColor(fTextColor), "Text Color");
  JsonWriteBoolean(writer, fLocked, "Locked");
  JsonWriteBoolean(writer, fVisible, "Visible");
  JsonWriteInteger(writer, fLabelInPart, "Label In Part");
  JsonWriteInteger(writer, std::int32_t(fData.size()), "Data Length");
  JsonWriteInteger(writer, std::int32_t(fSegmentCount.size()), "Segment Count");
  // IDs are collected and sorted before writing, so the output does not depend on the order in
  // which the zip codes were assigned.
  QStringList ids;
  ids.reserve(fZipcodeList.Count());
  for (TZipcode* z : fZipcodeList)
    ids.append(z->ID());
  CollateSort(ids);
  writer.Key("Assigned Zip Codes");
  writer.StartArray();
  for (const QString& id : ids)
    writer.String(id);
  writer.EndArray();
  // The list is reused for the accounts; without clearing it the zip codes would be written again
  // among them.
  ids.clear();
  for (TAccount* a : fAccountList)
    ids.append(a->ID());
  CollateSort(ids);
  writer.Key("Assigned Accounts");
  writer.StartArray();
  for (const QString& id : ids)
    writer.String(id);
  writer.EndArray();
  writer.EndObject();
}

// The order matters. The assignments are looked up first without changing the territory, then the
// record sets the segment count, and only then can TakeAssignments check the accounts against that
// count.
void TTerritory::ReadProperties(const TJsonValue& xNode, const TZipcodeIndex& zipLookup,
                                const TAccountIndex& accountLookup)
{
  const TAssignments assigned = ReadAssignments(xNode, zipLookup, accountLookup);
  ReadRecordProperties(xNode);
  TakeAssignments(assigned);
}

TTerritory::TAssignments TTerritory::ReadAssignments(const TJsonValue& xNode,
                                                     const TZipcodeIndex& zipLookup,
                                                     const TAccountIndex& accountLookup)
{
  TAssignments assigned;
  // The IDs of an array's strings and their objects, looked up together.
  std::vector<QString> ids;
  // Elements that are not strings are skipped, so positions refer to ids and not to the JSON
  // array: found[k] belongs to ids[k]. The ids vector lives outside the lambda so that its names
  // can still be read after the call.
  auto lookUp = [&ids](const TJsonValue& list, const auto& index) {
    ids.clear();
    ids.reserve(list.Size());
    for (const TJsonValue& v : list.GetArray())
      if (v.IsString())
        ids.push_back(JsonValueAsString(v));
    using TUnit = std::remove_pointer_t<decltype(index.value(QString()))>;
    // The element type follows from what the index returns, which lets one lambda serve both zip
    // codes and accounts.
    std::vector<TUnit*> found(ids.size());
    index.values(ids.data(), ids.size(), found.data());
    return found;
  };
  if (const TJsonValue* zips = JsonReadArray(xNode, "Assigned Zip Codes")) {
    assigned.fZips.Reserve(std::int32_t(zips->Size()));
    const std::vector<TZipcode*> found = lookUp(*zips, zipLookup);
    // Every unknown zip code is counted, but only the first kNamedInNotes are named. If that limit
    // were 3, five unknown codes would give a count of 5 and three names.
    for (std::size_t k = 0; k < found.size(); ++k)
      if (found[k]) {
        assigned.fZips.TryAdd(found[k]);
      } else if (++assigned.fUnknownZips <= kNamedInNotes) {
        assigned.fFirstUnknownZips.append(ids[k]);
      }
  }
  // Accounts missing from the index are not counted or named, unlike zip codes.
  if (const TJsonValue* accounts = JsonReadArray(xNode, "Assigned Accounts")) {
    assigned.fAccounts.Reserve(std::int32_t(accounts->Size()));
    for (TAccount* account : lookUp(*accounts, accountLookup))
      assigned.fAccounts.TryAdd(account);
  }
  return assigned;
}

void TTerritory::ReadRecordProperties(const TJsonValue& xNode, std::int32_t maxDataLength,
                                      std::int32_t maxSegmentCount)
{
  JsonReadString(xNode, fID, "ID", QString());
  JsonReadString(xNode, fName, "Name", QString());
  JsonReadColor(xNode, fColor, "Color");
  JsonReadColor(xNode, fTextColor, "Text Color");
  JsonReadBoolean(xNode, fLocked, "Locked", false);
  JsonReadBoolean(xNode, fVisible, "Visible", false);
  JsonReadInteger(xNode, fLabelInPart, "Label In Part");
  // Starts from the current length, which stands unless the read replaces it; the segment count
  // below works the same way.
  std::int32_t dataLength = DataCount();
  JsonReadInteger(xNode, dataLength, "Data Length");
  std::int32_t segmentCount = SegmentCountLength();
  JsonReadInteger(xNode, segmentCount, "Segment Count");
  // The ID has been read by now, so the message names the territory from the record. A count equal
  // to the limit passes: with a limit of 10, 10 is accepted and 11 throws.
  auto check = [this](std::int32_t count, std::int32_t most, const char* member, const char* what) {
    if (count > most)
      throw EJsonError("Territory \"" + fID.toStdString() + "\": \"" + member + "\" is " + std::to_string(count) +
                       ", more than the " + std::to_string(most) + " " + what + " of the project");
  };
  // Both counts are checked before either array is resized. A refused record therefore leaves the
  // old lengths, although the ID, name, colours and flags have already been replaced.
  check(dataLength, maxDataLength, "Data Length", "data columns");
  check(segmentCount, maxSegmentCount, "Segment Count", "segments");
  SetDataCount(dataLength);
  SetSegmentCountLength(segmentCount);
}

// Needs the segment count of the same record to be set already. With a count of 3, accounts in
// segments 0 to 2 pass and one in segment 3 throws EJsonError.
void TTerritory::TakeAssignments(const TAssignments& assigned)
{
  // A record whose counts cannot hold an account's segment contradicts
  // itself: it is refused before anything is taken.
  for (const TAccount* a : assigned.fAccounts)
    if (a->SegmentIndex() < 0 || a->SegmentIndex() >= SegmentCountLength())
      throw EJsonError("Territory \"" + fID.toStdString() + "\": \"Segment Count\" is " +
                       std::to_string(SegmentCountLength()) + ", which does not hold segment " +
                       std::to_string(a->SegmentIndex()) + " of account \"" + a->ID().toStdString() + "\"");
  AssignZips(assigned.fZips, false);
  AssignAccounts(assigned.fAccounts);
}

// Covers the same fields as CopyTerritory and leaves out array lengths and assignments. Colours go
// through JsonWriteRGB instead of LevelStoredColor, so ReadBasicProperties is the matching reader,
// not ReadRecordProperties.
void TTerritory::WriteBasicProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fID, "ID");
  JsonWriteString(writer, fName, "Name");
  JsonWriteRGB(writer, fColor, "Color");
  JsonWriteRGB(writer, fTextColor, "Text Color");
  JsonWriteBoolean(writer, fLocked, "Locked");
  JsonWriteBoolean(writer, fVisible, "Visible");
  JsonWriteInteger(writer, fLabelInPart, "Label In Part");
  writer.EndObject();
}

// Black and false are the fallbacks passed for the colours and flags. Assignments, totals and
// array lengths are left alone.
void TTerritory::ReadBasicProperties(const TJsonValue& xNode)
{
  JsonReadString(xNode, fID, "ID", QString());
  JsonReadString(xNode, fName, "Name", QString());
  JsonReadRGB(xNode, fColor, "Color", clBlack);
  JsonReadRGB(xNode, fTextColor, "Text Color", clBlack);
  JsonReadBoolean(xNode, fLocked, "Locked", false);
  JsonReadBoolean(xNode, fVisible, "Visible", false);
  JsonReadInteger(xNode, fLabelInPart, "Label In Part");
}
