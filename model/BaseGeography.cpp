/*
 * Reads and writes the header of base-geography files and keeps a catalogue of those installed, as
 * a tree of country, geography type and file version. Building the list scans the data folder,
 * parses the header of each file found and hangs it under its country and type, or records why it
 * was skipped. Each level owns the one below, so the pointers that lookups hand out die when their
 * file is removed or the list is destroyed. Default choices are kept in memory and mirrored to
 * settings files, whose errors are swallowed. The last part reads the first fields of a legacy
 * project file and matches them to the catalogue.
 */
#include "model/BaseGeography.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include "support/Collation.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Streams.h"

namespace {

const QString kProduct = QStringLiteral("Terivane");
const QString kGeneral = QStringLiteral("General");

// Headers are small: the first block of a file holds them; a longer header
// (long texts) is read again from the whole file.
constexpr qint64 kHeaderBlock = 64 * 1024;

// Reads at most size bytes from the start of the file, or the whole file when size is negative. A
// file shorter than size is no error here: the bytes it has are returned, and the parser finds out
// whether they suffice.
QByteArray ReadFileHead(const QString& fileName, qint64 size)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file " + fileName.toStdString() + ": " +
                             file.errorString().toStdString());
  QByteArray bytes = size < 0 ? file.readAll() : file.read(size);
  // A failed read can still return some bytes, so the error state is checked before they are used.
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read file " + fileName.toStdString() + ": " +
                             file.errorString().toStdString());
  return bytes;
}

// Runs read over the head of the file, then over the whole file when the
// head was too short for it.
template <typename F>
auto ReadFromHead(const QString& fileName, F&& read)
{
  // The size of a file that does not exist is 0, which skips the head attempt; the full read below
  // then fails to open it and raises.
  QFile probe(fileName);
  const qint64 total = probe.size();
  if (total > kHeaderBlock) {
    try {
      TBinaryReader head(ReadFileHead(fileName, kHeaderBlock));
      // The callback may run twice, first on the head and then from byte 0 of the whole file, so
      // it must overwrite whatever the first run left behind and not append to it.
      return read(head);
    } catch (const EStreamError&) {
      // Fall through to the whole file.
    }
  }
  TBinaryReader whole(ReadFileHead(fileName, -1));
  return read(whole);
}

QString ReadTitle(TBinaryReader& stream)
{
  // Only the length is tested, not the wording. It stops a foreign file early, before its bytes
  // are taken for the fields that follow.
  const QString title = StreamReadString(stream);
  if (title.isEmpty() || title.size() > 99)
    stream.Fail("the title string has " + std::to_string(title.size()) +
                " characters (1 to 99 expected): not a file of this program");
  return title;
}

QString PreferencesFileName() { return GetIniFileName(kProduct); }

}  // namespace

bool IsPlainName(const QString& name)
{
  // The two dot names hold no forbidden character, so the loop below would let them through, yet
  // as a path part they mean the folder itself or its parent.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// TBaseGeography

QString BaseGeographyTitle(int year)
{
  return QStringLiteral("Terivane Base Geography - Velnar %1").arg(year);
}

QString BaseGeographyTitle() { return BaseGeographyTitle(QDate::currentDate().year()); }

TBaseGeography::TBaseGeography(const QString& fileName)
{
  // Set before the read; ReadHeader does not touch it, so it survives the parse.
  fFileName = fileName;
  const qint64 fileSize = QFileInfo(fileName).size();
  // If the head block is too short, ReadHeader runs again on the whole file and assigns every
  // field anew.
  ReadFromHead(fileName, [this, fileSize](TBinaryReader& stream) {
    ReadHeader(stream);
    // A unit takes at least 32 bytes (code, name, location, part and link
    // counts): a count the rest of the file cannot hold is damage, and such
    // a file must never be picked for its unit count.
    const qint64 rest = fileSize - qint64(stream.Position());
    // With 800 bytes left, 25 units pass (25 * 32 = 800) and 26 do not (832). The product is taken
    // in 64 bits, since a count of 67,108,864 or more times 32 no longer fits an int32. The stream
    // starts at byte 0 of the file, so its position is also the file offset, even when only the
    // head was loaded.
    if (fShapeCount < 0 || qint64(fShapeCount) * 32 > rest)
      stream.Fail("unit count " + std::to_string(fShapeCount) + " does not fit the " + std::to_string(rest) +
                  " bytes after the header");
    return 0;
  });
}

// Fields carry no tags or offsets, so the order and width of each read must mirror WriteHeader
// exactly; one field added or moved on one side alone shifts all that follow.
void TBaseGeography::ReadHeader(TBinaryReader& stream)
{
  ReadTitle(stream);
  // The format number is read to move past it; its value is not kept.
  stream.ReadInt32("file format");
  fCountry = StreamReadString(stream);
  fCopyright = StreamReadString(stream);
  fDescription = StreamReadString(stream);
  fDateAsText = StreamReadString(stream);
  fFileVersion = stream.ReadInt32("geography version");
  fExample = StreamReadString(stream);
  fShapeCount = stream.ReadInt32("unit count");
  fShapeName = StreamReadString(stream);
  fShapeNamePlural = StreamReadString(stream);
  // Only the low byte of the stored int32 counts: 0x0102 gives 2.
  fShapeType = TShapeType(std::uint8_t(stream.ReadInt32("code form") & 0xFF));
  fCharacterCount = stream.ReadInt32("code character count");
  fDelimiter = QChar(stream.ReadUInt16("delimiter"));
  fNumericFormat = StreamReadString(stream);
  fShapeTypeID = StreamReadString(stream);
  fCurrency = StreamReadString(stream);
  fPrefix = StreamReadString(stream);
  fSuffix = StreamReadString(stream);
  fDecimals = stream.ReadInt32("currency decimals");
  fMiles = stream.ReadUInt8("miles flag") != 0;
}

void TBaseGeography::WriteHeader(TBinaryWriter& stream, std::int32_t shapeCount) const
{
  StreamWriteString(stream, BaseGeographyTitle());
  stream.WriteInt32(1);
  StreamWriteString(stream, fCountry);
  StreamWriteString(stream, fCopyright);
  StreamWriteString(stream, fDescription);
  StreamWriteString(stream, fDateAsText);
  stream.WriteInt32(fFileVersion);
  StreamWriteString(stream, fExample);
  // The caller's count goes out here, not fShapeCount, so the header can describe a set whose
  // number of units differs from the one loaded.
  stream.WriteInt32(shapeCount);
  StreamWriteString(stream, fShapeName);
  StreamWriteString(stream, fShapeNamePlural);
  stream.WriteInt32(std::int32_t(fShapeType));
  stream.WriteInt32(fCharacterCount);
  // Written signed and read back unsigned, with the same 16 bits: a delimiter 0xFF0D goes out as
  // -243 and returns as 0xFF0D.
  stream.WriteInt16(std::int16_t(fDelimiter.unicode()));
  StreamWriteString(stream, fNumericFormat);
  StreamWriteString(stream, fShapeTypeID);
  StreamWriteString(stream, fCurrency);
  StreamWriteString(stream, fPrefix);
  StreamWriteString(stream, fSuffix);
  stream.WriteInt32(fDecimals);
  stream.WriteUInt8(fMiles ? 1 : 0);
}

// ---------------------------------------------------------------------------
// TBaseGeographyType

TBaseGeographyType::TBaseGeographyType(const QString& aUniqueID, const QString& aDescription)
    : fUniqueID(aUniqueID), fDescription(aDescription)
{
}

TBaseGeography* TBaseGeographyType::Item(std::int32_t i) const
{
  if (i < 0 || i >= Count())
    throw std::out_of_range("Geography type: file index " + std::to_string(i) + " out of range");
  return fList[std::size_t(i)].get();
}

// Without useOldest every file is kept and the list is sorted again. With it the list holds one
// file at most, provided all calls on this type pass the same flag. A null pointer is ignored.
void TBaseGeographyType::Add(std::unique_ptr<TBaseGeography> aBaseGeography, bool useOldest)
{
  if (!aBaseGeography)
    return;
  // Taken before the pointer is moved into the list, after which it can no longer be read.
  fDescription = aBaseGeography->Description();
  if (!useOldest) {
    fList.push_back(std::move(aBaseGeography));
    VersionSort();
    return;
  }
  // With version 5 held, a file of version 7 or another of version 5 is dropped, while version 3
  // replaces it. Among equal versions the first added wins.
  if (!fList.empty() && aBaseGeography->FileVersion() >= fList.front()->FileVersion())
    return;  // the newer file is dropped
  fList.clear();
  fList.push_back(std::move(aBaseGeography));
}

void TBaseGeographyType::VersionSort()
{
  // A stable sort keeps files of equal version in the order they were added, which decides which
  // of them Current returns.
  std::stable_sort(fList.begin(), fList.end(),
                   [](const auto& a, const auto& b) { return a->FileVersion() < b->FileVersion(); });
}

// Scans the whole list, so it does not depend on the sort. The strict comparison keeps the first
// of equals: versions 3, 5, 5 give the second entry. The call also sets the type's description to
// that of the file it returns.
TBaseGeography* TBaseGeographyType::Current()
{
  TBaseGeography* best = nullptr;
  for (const auto& g : fList)
    if (!best || g->FileVersion() > best->FileVersion())
      best = g.get();
  if (best)
    fDescription = best->Description();
  return best;
}

bool TBaseGeographyType::Remove(const TBaseGeography* aBaseGeography)
{
  const auto it = std::find_if(fList.begin(), fList.end(), [&](const auto& g) { return g.get() == aBaseGeography; });
  if (it == fList.end())
    return false;
  // Erasing destroys the header, so the caller's pointer dangles from here on.
  fList.erase(it);
  return true;
}

// ---------------------------------------------------------------------------
// TCountryBaseGeography

TCountryBaseGeography::TCountryBaseGeography(const QString& aName, const QString& dataFolder)
    : fName(aName), fDataFolder(dataFolder)
{
}

TBaseGeographyType* TCountryBaseGeography::Item(std::int32_t i) const
{
  if (i < 0 || i >= Count())
    throw std::out_of_range("Country: type index " + std::to_string(i) + " out of range");
  return fList[std::size_t(i)].get();
}

void TCountryBaseGeography::Add(std::unique_ptr<TBaseGeographyType> aBaseGeographyType)
{
  // The count before the append is the position the new type gets.
  aBaseGeographyType->SetIndex(Count());
  fList.push_back(std::move(aBaseGeographyType));
}

TBaseGeographyType* TCountryBaseGeography::GetBaseGeographyType(const QString& id)
{
  for (const auto& t : fList)
    if (t->UniqueID() == id)
      return t.get();
  // The new type has no description until its first file is added. Pointers to other types stay
  // valid when the vector grows, because only the owning pointers move.
  Add(std::make_unique<TBaseGeographyType>(id, QString()));
  return fList.back().get();
}

void TCountryBaseGeography::ListGeographyTypes(QStringList& names, std::vector<TBaseGeographyType*>& types) const
{
  names.clear();
  types.clear();
  for (const auto& t : fList) {
    names.append(t->Description());
    types.push_back(t.get());
  }
}

QString TCountryBaseGeography::DefaultIniFileName() const
{
  // The name comes from a file header and becomes a folder in a path, so a name that could lead
  // elsewhere yields no settings file at all.
  if (!IsPlainName(fName))
    return QString();
  const QString folder = fDataFolder.isEmpty() ? GetDataFolder(kProduct) : fDataFolder;
  // The name is appended directly, so a data folder passed to the constructor must end with a
  // slash; the list sees to that for the countries it creates.
  return folder + fName + QStringLiteral("/Default.ini");
}

// The first successful choice is cached, and later calls return it until it is replaced or its
// type loses its last file. The saved ID is tried first, then the type with the most units.
// Returns nullptr when no type has a file with units and no saved choice applies.
TBaseGeographyType* TCountryBaseGeography::DefaultGeography()
{
  if (fDefaultGeography)
    return fDefaultGeography;
  const QString iniName = DefaultIniFileName();
  try {
    std::unique_ptr<TIniFile> ini;
    if (!iniName.isEmpty())
      ini = std::make_unique<TIniFile>(iniName);
    const QString key = QStringLiteral("Default");
    bool changed = false;
    bool known = false;
    if (ini && ini->ValueExists(kGeneral, key)) {
      fID = ini->ReadString(kGeneral, key);
      // A type whose files all failed is not chosen, and the setting stays.
      if (!fID.isEmpty())
        for (const auto& t : fList)
          if (t->UniqueID() == fID) {
            // A saved ID can be known and still give no choice, when its type has no files left. A
            // substitute is then picked for this run, but known stops it from overwriting the
            // setting, so the saved type can return once its files are readable.
            known = true;
            if (t->Count() > 0)
              fDefaultGeography = t.get();
            break;
          }
      if (!known) {
        // An empty ID or one that matches no type is dropped; the choice made below then takes its
        // place.
        ini->DeleteKey(kGeneral, key);
        changed = true;
      }
    }
    if (!fDefaultGeography) {
      std::int32_t most = 0;
      // Item(0) is the oldest file of the type, and its unit count stands for the type. Starting
      // from 0 with a strict comparison leaves out types without units, and the earlier type wins
      // a tie.
      for (const auto& t : fList)
        if (t->Count() > 0 && t->Item(0)->ShapeCount() > most) {
          most = t->Item(0)->ShapeCount();
          fDefaultGeography = t.get();
        }
      if (fDefaultGeography && ini && !known) {
        ini->WriteString(kGeneral, key, fDefaultGeography->UniqueID());
        changed = true;
      }
    }
    // The file is touched only when something changed, and left alone when it is damaged or in
    // use; the choice in memory holds either way.
    if (changed && ini && ini->Damage().isEmpty() && !IsFileInUse(iniName))
      ini->TryUpdateFile();
  } catch (const std::exception&) {
    // The settings file is optional; the choice made so far stands.
  }
  return fDefaultGeography;
}

bool TCountryBaseGeography::Remove(const TBaseGeography* aBaseGeography)
{
  for (const auto& t : fList)
    if (t->Remove(aBaseGeography)) {
      // Clearing the cached choice makes the next DefaultGeography call choose again. A default
      // type that still has another version stays the default.
      if (t.get() == fDefaultGeography && t->Count() == 0)
        fDefaultGeography = nullptr;
      return true;
    }
  return false;
}

void TCountryBaseGeography::SetDefaultGeography(TBaseGeographyType* v)
{
  if (v == fDefaultGeography)
    return;
  // The choice is set before the write, so a failed write does not undo it. Passing nullptr clears
  // it in memory only, and the next DefaultGeography call consults the saved setting again.
  fDefaultGeography = v;
  const QString iniName = DefaultIniFileName();
  if (!v || iniName.isEmpty())
    return;
  try {
    TIniFile::WriteStringValue(iniName, kGeneral, QStringLiteral("Default"), v->UniqueID());
  } catch (const std::exception&) {
    // Write errors are not shown.
  }
}

// ---------------------------------------------------------------------------
// TBaseGeographyList

TBaseGeographyList::TBaseGeographyList(bool useOldest, const QString& dataFolder)
    : fDataFolder(dataFolder.isEmpty() ? GetDataFolder(kProduct) : dataFolder)
{
  // Paths are built by plain appending, here and in the countries created below, so the slash must
  // be there first.
  if (!fDataFolder.endsWith(QLatin1Char('/')))
    fDataFolder += QLatin1Char('/');
  QStringList files;
  FindFiles(fDataFolder, QStringLiteral("*.gbf"), true, files);
  FindFiles(fDataFolder, QStringLiteral("*.vbf"), true, files);
  // The order of the paths fixes the order in which countries, types and equal versions are added,
  // and so settles ties in the later choices.
  std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return CollateCompare(a.toLower(), b.toLower()) < 0;
  });
  for (const QString& path : files) {
    std::unique_ptr<TBaseGeography> entry;
    try {
      entry = std::make_unique<TBaseGeography>(path);
    } catch (const std::exception& e) {
      // One unreadable file does not end the scan; its reason is kept and the next file is tried.
      fSkipped.push_back({path, QString::fromUtf8(e.what())});
      continue;
    }
    if (!IsPlainName(entry->Country()) || !IsPlainName(entry->ShapeTypeID())) {
      fSkipped.push_back({path, QStringLiteral("the country \"") + entry->Country() +
                                    QStringLiteral("\" or geography type \"") + entry->ShapeTypeID() +
                                    QStringLiteral("\" cannot be a folder or file name")});
      continue;
    }
    // The entry's names are used while it is still owned here; the Add below moves it away.
    TCountryBaseGeography* country = GetCountry(entry->Country());
    TBaseGeographyType* type = country->GetBaseGeographyType(entry->ShapeTypeID());
    type->Add(std::move(entry), useOldest);
  }

  const QString key = QStringLiteral("Default Country");
  try {
    // A single country becomes the default and is also saved, unless the preferences are in use.
    // With several, the saved name decides, or "US" when none is saved. With none, the default
    // stays nullptr.
    if (fList.size() == 1) {
      fDefaultCountry = fList.front().get();
      const QString prefs = PreferencesFileName();
      if (!IsFileInUse(prefs))
        TIniFile::AutoWriteStringValue(prefs, kGeneral, key, fDefaultCountry->Name());
    } else if (fList.size() > 1) {
      const TIniFile ini(PreferencesFileName());
      fDefaultCountry = GetCountry(ini.ReadString(kGeneral, key, QStringLiteral("US")));
    }
  } catch (const std::exception&) {
    // Settings errors are never shown.
  }
}

TCountryBaseGeography* TBaseGeographyList::Item(std::int32_t i) const
{
  if (i < 0 || i >= Count())
    throw std::out_of_range("Base geographies: country index " + std::to_string(i) + " out of range");
  return fList[std::size_t(i)].get();
}

void TBaseGeographyList::Add(std::unique_ptr<TCountryBaseGeography> aCountry)
{
  aCountry->SetIndex(Count());
  fList.push_back(std::move(aCountry));
}

TCountryBaseGeography* TBaseGeographyList::GetCountry(const QString& name)
{
  // The match is exact and case-sensitive, unlike the four-argument Find.
  if (TCountryBaseGeography* c = Find(name))
    return c;
  Add(std::make_unique<TCountryBaseGeography>(name, fDataFolder));
  return fList.back().get();
}

TCountryBaseGeography* TBaseGeographyList::Find(const QString& aCountry) const
{
  for (const auto& c : fList)
    if (c->Name() == aCountry)
      return c.get();
  return nullptr;
}

// The country is matched without regard to case, the type exactly. With versions 3 and 5
// installed, a request for 4 gives nullptr when strict and version 5 otherwise. Even the loose
// form can return nullptr, for a type left without files.
TBaseGeography* TBaseGeographyList::Find(const QString& aCountry, const QString& aGeography,
                                         std::int32_t aVersion, bool aStrict) const
{
  for (const auto& c : fList) {
    if (c->Name().compare(aCountry, Qt::CaseInsensitive) != 0)
      continue;
    for (std::int32_t t = 0; t < c->Count(); ++t) {
      TBaseGeographyType* type = c->Item(t);
      if (type->UniqueID() != aGeography)
        continue;
      for (std::int32_t i = 0; i < type->Count(); ++i)
        if (type->Item(i)->FileVersion() == aVersion)
          return type->Item(i);
      if (!aStrict)
        return type->Current();
    }
  }
  return nullptr;
}

bool TBaseGeographyList::Exists(const QString& aCountry, const QString& aGeography, std::int32_t aVersion) const
{
  return Find(aCountry, aGeography, aVersion, true) != nullptr;
}

void TBaseGeographyList::SetDefaultCountry(TCountryBaseGeography* v)
{
  if (v == fDefaultCountry)
    return;
  fDefaultCountry = v;
  if (!v)
    return;
  try {
    TIniFile::WriteStringValue(PreferencesFileName(), kGeneral, QStringLiteral("Default Country"), v->Name());
  } catch (const std::exception&) {
    // Write errors are not shown.
  }
}

bool TBaseGeographyList::Skip(const TBaseGeography* aBaseGeography, const QString& reason)
{
  // Copied first, because Remove destroys the entry and its file name with it.
  const QString fileName = aBaseGeography->FileName();
  for (const auto& c : fList)
    if (c->Remove(aBaseGeography)) {
      fSkipped.push_back({fileName, reason});
      return true;
    }
  return false;
}

QStringList TBaseGeographyList::SkippedFiles() const
{
  QStringList files;
  for (const TSkippedFile& f : fSkipped)
    files.append(f.fFileName + QStringLiteral(": ") + f.fReason);
  return files;
}

// Not a pure lookup: the first call may choose the country's default type and write it to that
// country's settings file.
TBaseGeography* TBaseGeographyList::DefaultBaseGeography() const
{
  if (!fDefaultCountry)
    return nullptr;
  TBaseGeographyType* type = fDefaultCountry->DefaultGeography();
  return type ? type->Current() : nullptr;
}

void TBaseGeographyList::ListCountries(QStringList& names, std::vector<TCountryBaseGeography*>& countries) const
{
  names.clear();
  countries.clear();
  for (const auto& c : fList) {
    names.append(c->Name());
    countries.push_back(c.get());
  }
}

// ---------------------------------------------------------------------------
// Legacy project file inspection: title, int32 format, Country, Description,
// ShapeTypeID, int32 geography version.

namespace {

// Fields beyond the number asked for keep their defaults: empty texts and zeros.
struct TLegacyHead {
  QString fTitle;
  std::int32_t fFormat = 0;
  QString fCountry;
  QString fDescription;
  QString fGeography;
  std::int32_t fVersion = 0;
};

// Reads the head up to field `fields` (1 title ... 6 version).
TLegacyHead ReadLegacyHead(const QString& fileName, int fields)
{
  // The fields have no offsets, so each is reached by reading those before it. Stopping at the
  // last one wanted lets a query succeed even when later fields are damaged.
  return ReadFromHead(fileName, [fields](TBinaryReader& s) {
    TLegacyHead h;
    h.fTitle = StreamReadString(s);
    if (fields >= 2)
      h.fFormat = s.ReadInt32("file format");
    if (fields >= 3)
      h.fCountry = StreamReadString(s);
    if (fields >= 4)
      h.fDescription = StreamReadString(s);
    if (fields >= 5)
      h.fGeography = StreamReadString(s);
    if (fields >= 6)
      h.fVersion = s.ReadInt32("geography version");
    return h;
  });
}

}  // namespace

bool TBaseGeographyList::IsValidProjectFile(const QString& fileName)
{
  try {
    // The title's length and character size are checked on the first 8 bytes alone, before a
    // string is read with that length. A file shorter than 8 bytes raises and so counts as not
    // valid.
    TBinaryReader s(ReadFileHead(fileName, 8));
    const std::int32_t count = s.ReadInt32("title length");
    const std::int32_t size = s.ReadInt32("title character size");
    if (count < 1 || count > 99 || size != 2)
      return false;
    const QString title = ReadLegacyHead(fileName, 1).fTitle;
    return title.contains(QLatin1String("Terivane")) && title.contains(QLatin1String("Velnar"));
  } catch (const std::exception&) {
    return false;
  }
}

bool TBaseGeographyList::CanReadFileFormat(const QString& fileName)
{
  try {
    // Format 8 is accepted, 9 is not; a file that cannot be read counts as unreadable and does not
    // raise.
    return ReadLegacyHead(fileName, 2).fFormat < 9;
  } catch (const std::exception&) {
    return false;
  }
}

// Raises when the head cannot be read. A project made with version 4 while only 5 is installed
// returns the version 5 file, with createdVersion 4 and installedVersion 5, so the caller can tell
// that they differ.
TBaseGeography* TBaseGeographyList::FileBaseGeography(const QString& fileName, std::int32_t& createdVersion,
                                                      std::int32_t& installedVersion) const
{
  const TLegacyHead h = ReadLegacyHead(fileName, 6);
  createdVersion = h.fVersion;
  TBaseGeography* found = Find(h.fCountry, h.fGeography, h.fVersion, false);
  // Without a match installedVersion is -1, while createdVersion still holds what the file says.
  installedVersion = found ? found->FileVersion() : -1;
  return found;
}

bool TBaseGeographyList::CanReadFile(const QString& fileName) const
{
  // The title and format tests come first, so the later fields are read only from a file that has
  // passed both.
  if (!IsValidProjectFile(fileName) || !CanReadFileFormat(fileName))
    return false;
  try {
    std::int32_t created = 0, installed = 0;
    return FileBaseGeography(fileName, created, installed) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

// This and the three queries below raise on an unreadable file, unlike the yes-or-no tests above,
// which return false.
QString TBaseGeographyList::FileCountry(const QString& fileName) { return ReadLegacyHead(fileName, 3).fCountry; }

QString TBaseGeographyList::FileDescription(const QString& fileName)
{
  return ReadLegacyHead(fileName, 4).fDescription;
}

QString TBaseGeographyList::FileGeography(const QString& fileName) { return ReadLegacyHead(fileName, 5).fGeography; }

std::int32_t TBaseGeographyList::FileVersion(const QString& fileName) { return ReadLegacyHead(fileName, 6).fVersion; }
