// The legacy binary model record of an alignment and the stand-alone model
// file that holds it.
#include "model/LegacyModelFile.h"

#include <QDate>
#include <QFileInfo>
#include <QSaveFile>
#include <string>

#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// A string count and two doubles at least.
constexpr std::size_t kMinLocationEntry = 4 + 8 + 8;


// Without a zip code the entry keeps an empty ID and the location 0, 0; without a territory its
// position is -1. The zip code holds its latitude in Mercator form, so it is converted to true
// degrees here, and Get converts it back before searching by location. The longitude needs no
// conversion.
TLegacyLocation Entry(const TZipcode* zip, const TTerritory* t)
{
  TLegacyLocation e;
  if (zip) {
    e.fID = zip->ID();
    e.fLatitude = MercatorToLatitude(zip->Location().Latitude());
    e.fLongitude = zip->Location().Longitude();
  }
  e.fTerritory = t ? t->Index() : -1;
  return e;
}

}  // namespace

// The field order is the file format and must stay the same as in ReadLegacyLocation.
void WriteLegacyLocation(TBinaryWriter& s, const TLegacyLocation& entry)
{
  StreamWriteString(s, entry.fID);
  s.WriteDouble(entry.fLatitude);
  s.WriteDouble(entry.fLongitude);
  s.WriteInt32(entry.fTerritory);
}

TLegacyLocation ReadLegacyLocation(TBinaryReader& s)
{
  TLegacyLocation entry;
  entry.fID = StreamReadString(s);
  entry.fLatitude = s.ReadDouble("assignment latitude");
  entry.fLongitude = s.ReadDouble("assignment longitude");
  entry.fTerritory = s.ReadInt32("assignment territory index");
  return entry;
}

// The order of the sections is the format, and Get reads them in the same order. The lists come
// first because the assignments after them refer to territories and people by position, which
// means something only once those lists are loaded.
void TSalesForceAlignment::Put(TBinaryWriter& s) const
{
  s.WriteInt32(kLegacyModelVersion);
  s.WriteDouble(fCallsPerDay);
  s.WriteInt32(fDaysOnTerritory);
  fZipcodes->Put(s);
  fAccounts->Put(s);
  fDistrictList->Put(s);
  fTerritoryList->Put(s);
  fRepList->Put(s);
  fDataDefinition->Put(s);

  // Centres are written without a territory position, as the order of the entries already tells
  // the territory; hence the three single writes instead of WriteLegacyLocation.
  for (TTerritory* t : fTerritoryList->List()) {
    const TLegacyLocation e = Entry(t->Center(), nullptr);
    StreamWriteString(s, e.fID);
    s.WriteDouble(e.fLatitude);
    s.WriteDouble(e.fLongitude);
  }

  // Only the zip-code section carries its own count here. The account, person and district
  // sections have one entry per list member, and the reader takes their counts from the lists it
  // has loaded.
  s.WriteInt32(fZipcodes->Count());
  for (const auto& z : fZipcodes->ZipcodeList())
    WriteLegacyLocation(s, Entry(z.get(), z->Territory()));
  for (const auto& a : fAccounts->AccountList())
    WriteLegacyLocation(s, Entry(a->HostZip(), a->Territory()));
  for (const TSalesRep* rep : fRepList->List())
    WriteLegacyLocation(s, Entry(rep->HostZip(), rep->Territory()));
  for (const TDistrict* d : fDistrictList->List())
    s.WriteInt32(d->Manager() ? d->Manager()->Index() : -1);
  fIndex->Put(s);
}

// Loads the lists first, then links them: territories to districts, then zip codes, accounts and
// people to territories, and last the managers to districts. The version decides about the tail of
// the record: managers are present from 3, the index from 2. A version 2 record thus goes straight
// from the people to the index.
void TSalesForceAlignment::Get(TBinaryReader& s, bool includeShapes, const TBaseGeography& baseGeography,
                               const TOnTaskProgress& onLoadProgress)
{
  Clear();
  fTerritoryList->SetUpdating(true);
  const std::int32_t version = s.ReadInt32("model record version");
  fCallsPerDay = s.ReadDouble("calls per day");
  fDaysOnTerritory = s.ReadInt32("days on territory");
  fZipcodes->Get(s, baseGeography, includeShapes, onLoadProgress);
  fAccounts->Get(s, onLoadProgress);
  fDistrictList->Get(s);
  const QString districtWord = fDistrictList->DistrictName();
  // When the districts are called regions, the region level takes the district words, so that the
  // two levels do not share a name. The whole word must match, in any case: "REGIONS" does, "Sales
  // Region" does not.
  if (districtWord.compare(QLatin1String("Region"), Qt::CaseInsensitive) == 0 ||
      districtWord.compare(QLatin1String("Regions"), Qt::CaseInsensitive) == 0) {
    fRegionList->SetRegionName(QStringLiteral("District"));
    fRegionList->SetRegionNamePlural(QStringLiteral("Districts"));
  }
  fTerritoryList->Get(s, onLoadProgress);
  // The territories just read join the list's update mode, so that their
  // shapes are built once when it ends.
  fTerritoryList->SetUpdating(true);
  fRepList->Get(s, onLoadProgress);
  fDataDefinition->Get(s);
  // Has to follow the reading of the data definition, which supplies the number of numeric
  // columns.
  fZipcodes->UpdateNewZipcodes(fDataDefinition->NumericCount());

  const std::int32_t territoryCount = fTerritoryList->Count();
  // The smallest entry is an empty ID with its 4-byte count and two 8-byte doubles, 20 bytes; ten
  // territories thus need at least 200.
  s.CheckCount(territoryCount, kMinLocationEntry, "territory centres");
  for (std::int32_t i = 0; i < territoryCount; ++i) {
    // The stored centres are not used; they are read only to bring the stream to the next section.
    StreamReadString(s);
    s.ReadDouble("territory centre latitude");
    s.ReadDouble("territory centre longitude");
  }
  // Possible only now that both lists are loaded, since the territories name their district by
  // text.
  for (TTerritory* t : fTerritoryList->List())
    t->SetDistrict(fDistrictList->Find(t->OldDistrictName()));

  // A zip code by its code, else (for a code that no longer exists) the one
  // holding the stored location.
  auto findZip = [this](const TLegacyLocation& e) -> TZipcode* {
    TZipcode* zip = fZipcodes->Find(e.fID, false);
    // An empty ID means that no zip code was stored, and its location 0, 0 is a filler that must
    // not be searched for.
    if (!zip && !e.fID.isEmpty())
      zip = fZipcodes->Find(LatitudeToMercator(e.fLatitude), e.fLongitude, 0.0);
    return zip;
  };
  // Indices beyond the last territory are clamped to it, as old files hold
  // them; a negative index other than -1 counts as unassigned.
  auto clampedTerritory = [&](std::int32_t index, const char* section) -> TTerritory* {
    if (index < 0)
      return nullptr;
    // Without this test the clamping below would yield position -1. Fail raises, which ends the
    // load.
    if (territoryCount == 0)
      s.Fail(std::string("territory index ") + std::to_string(index) + " in the " + section +
             " section of a model without territories");
    // With 12 territories, 7 stays 7 and 15 becomes 11.
    return fTerritoryList->Territory(std::min(index, territoryCount - 1));
  };

  const std::int32_t zipEntries = s.ReadCount("zip-code assignment count", kMinLocationEntry + 4);
  for (std::int32_t i = 0; i < zipEntries; ++i) {
    const TLegacyLocation e = ReadLegacyLocation(s);
    TZipcode* zip = findZip(e);
    // The entry has been read completely by now, so skipping an unknown zip code leaves the stream
    // at the next entry.
    if (!zip)
      continue;
    if (TTerritory* t = clampedTerritory(e.fTerritory, "zip-code"))
      t->AssignZips(zip, false, nullptr, false);
  }

  // No count is stored for this section; entry i belongs to account i of the list loaded above.
  const std::int32_t accountCount = fAccounts->Count();
  s.CheckCount(accountCount, kMinLocationEntry + 4, "account assignments");
  for (std::int32_t i = 0; i < accountCount; ++i) {
    const TLegacyLocation e = ReadLegacyLocation(s);
    TAccount* account = fAccounts->GetAccount(i);
    if (TZipcode* host = findZip(e))
      account->SetHostZip(host);
    if (TTerritory* t = clampedTerritory(e.fTerritory, "account")) {
      // The segment index must fit the territory's segment counts before the account is assigned:
      // with 3 segments, 0 to 2 are accepted.
      if (account->SegmentIndex() < 0 || account->SegmentIndex() >= t->SegmentCountLength())
        s.Fail("account " + account->ID().toStdString() + " of segment " + std::to_string(account->SegmentIndex()) +
               " assigned to territory " + t->ID().toStdString() + ", which counts " +
               std::to_string(t->SegmentCountLength()) + " segments");
      t->AssignAccounts(account);
    }
  }

  const std::int32_t peopleCount = fRepList->Count();
  s.CheckCount(peopleCount, kMinLocationEntry + 4, "person assignments");
  for (std::int32_t i = 0; i < peopleCount; ++i) {
    const TLegacyLocation e = ReadLegacyLocation(s);
    TSalesRep* rep = fRepList->GetSalesRep(i);
    if (TZipcode* host = findZip(e)) {
      // The person's own record holds where the person lives; the host does
      // not move it.
      const double latitude = rep->Latitude(), longitude = rep->Longitude();
      // These values must be copied before SetHostZip and put back after it, or the host's data
      // would replace the person's own.
      const TGeocodeStatus status = rep->GeocodeStatus();
      const QString zipText = rep->Zipcode();
      rep->SetHostZip(host);
      rep->SetLatitude(latitude);
      rep->SetLongitude(longitude);
      rep->SetGeocodeStatus(status);
      rep->SetZipcode(zipText);
    }
    // People are treated more strictly than zip codes and accounts: a position past the end raises
    // instead of being clamped, and a negative one clears the territory.
    if (e.fTerritory < 0) {
      rep->SetTerritory(nullptr);
    } else if (e.fTerritory >= territoryCount) {
      s.Fail("person territory index " + std::to_string(e.fTerritory) + " beyond the " +
             std::to_string(territoryCount) + " territories");
    } else {
      rep->SetTerritory(fTerritoryList->Territory(e.fTerritory));
    }
  }

  if (version > 2) {
    const std::int32_t districtCount = fDistrictList->Count();
    s.CheckCount(districtCount, 4, "district managers");
    for (std::int32_t i = 0; i < districtCount; ++i) {
      const std::int32_t manager = s.ReadInt32("district manager index");
      // An index outside the people list, such as -1 for no manager, makes no link.
      if (manager >= 0 && manager < peopleCount)
        fRepList->GetSalesRep(manager)->SetDistrict(fDistrictList->District(i));
    }
  }
  // A version 1 record ends without an index section, so the index data is reset instead of being
  // read.
  if (version < 2)
    fDataDefinition->ResetIndexData();
  else
    fIndex->Get(s);
  // Ends the update mode only after all assignments, so the shapes are built once from the final
  // zip codes.
  fTerritoryList->SetUpdating(false);
}

QString LegacyModelFileTitle(int year) { return QStringLiteral("Terivane Alignment - Velnar %1").arg(year); }

QByteArray LegacyModelFileImage(const TSalesForceAlignment& alignment, int year)
{
  QByteArray bytes;
  TBinaryWriter w(bytes);
  StreamWriteString(w, LegacyModelFileTitle(year));
  w.WriteInt32(kLegacyModelFileFormat);
  const TAlignmentZipcodes& z = alignment.Zipcode();
  StreamWriteString(w, z.Country());
  StreamWriteString(w, z.Description());
  StreamWriteString(w, z.ShapeTypeID());
  w.WriteInt32(z.GeographyVersion());
  alignment.Put(w);
  return bytes;
}

// Reads the fields in the order LegacyModelFileImage writes them and leaves the stream at the
// start of the model record. The title is returned without being compared; the format number alone
// decides whether reading goes on, and it is tested before the fields that depend on it.
TLegacyModelFileHeader ReadLegacyModelFileHeader(TBinaryReader& s)
{
  TLegacyModelFileHeader h;
  h.fTitle = StreamReadString(s);
  h.fFormat = s.ReadInt32("model file format");
  if (h.fFormat != kLegacyModelFileFormat)
    s.Fail("model file format " + std::to_string(h.fFormat) + ", not " + std::to_string(kLegacyModelFileFormat));
  h.fCountry = StreamReadString(s);
  h.fDescription = StreamReadString(s);
  h.fShapeTypeID = StreamReadString(s);
  h.fGeographyVersion = s.ReadInt32("geography version");
  return h;
}

bool TSalesForceAlignment::SaveToFile(const QString& aFileName) const
{
  static const QString kTitle = QStringLiteral("Error");
  try {
    // The image is complete in memory before the disk is touched, so a failure while building it
    // leaves an existing file unchanged.
    const QByteArray image = LegacyModelFileImage(*this, QDate::currentDate().year());
    if (!EnsureFileClosed(aFileName))
      return false;
    if (!IsFolderWritable(QFileInfo(aFileName).absolutePath())) {
      Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("Cannot write file to disk"));
      return false;
    }
    QSaveFile file(aFileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit; a failed open,
    // a short write or a failed commit leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
      Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("Errort write file to disk"));
      return false;
    }
    return true;
  } catch (const std::exception&) {
    Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("Errort write file to disk"));
    return false;
  }
}
