#include "project/Repository.h"

#include "support/Json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <atomic>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "map/view/TerritoryMapView.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/ParallelLoop.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/JsonFileText.h"
#include "project/ProgressWindow.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/Collation.h"
#include "support/Files.h"
#include "support/FolderFiles.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"
#include "support/Strings.h"
#include "views/ViewList.h"

namespace fs = std::filesystem;

namespace {

const QString kConfigFile = QStringLiteral("Config.json");
const QString kDataConfigFile = QStringLiteral("Data-Config.json");
const QString kViewsFile = QStringLiteral("Views.json");
const QString kPersonnelFile = QStringLiteral("Personnel-Config.json");
const QString kRolesFile = QStringLiteral("Personnel-to-Roles.json");
const QString kSegmentFile = QStringLiteral("Segment-Config.json");
const QString kCacheFile = QStringLiteral("Binary.terivane");
const QString kIgnoreFile = QStringLiteral(".gitignore");
// Present only while a save replaces the files (see "whole saves" below).
const QString kSaveRecordFile = QStringLiteral(".Saving.terivane");
constexpr int kCheckDelay = 2000;

// The recorded names in "Config.json" order with their members.
struct TNameMember {
  const char* fMember;
  QString TRepositoryFileNames::*fName;
};
const TNameMember kNameMembers[] = {
    {"Accounts Data File", &TRepositoryFileNames::fAccountDataFile},
    {"Geography Data File", &TRepositoryFileNames::fGeoDataFile},
    {"Account Config File", &TRepositoryFileNames::fAccountConfigFile},
    {"Segment Config File", &TRepositoryFileNames::fSegmentConfigFile},
    {"First-Level Config File", &TRepositoryFileNames::fTerritoryConfigFile},
    {"Second-Level Config File", &TRepositoryFileNames::fDistrictConfigFile},
    {"Third-Level Config File", &TRepositoryFileNames::fRegionConfigFile},
    {"Account Assignment File", &TRepositoryFileNames::fAccountAssignmentFile},
    {"Geographic Assignment File", &TRepositoryFileNames::fGeoAssignmentFile},
    {"First-Level Assignment File", &TRepositoryFileNames::fTerritoryAssignmentFile},
    {"Second-Level Assignment File", &TRepositoryFileNames::fDistrictAssignmentFile},
};

// The indented file form, every line (the last one too) ended by CR LF.
QByteArray FileText(const TJsonWriter& writer)
{
  const QByteArray text = writer.Text();
  return IndentedJsonFileText({QByteArrayView(text)}, true);
}

// The file form of an object whose members are written by `member`, in
// parallel.
QByteArray MembersFileText(std::size_t count, const std::function<void(TJsonWriter&, std::size_t)>& member)
{
  return IndentedJsonFileText([](TJsonWriter& w) { w.StartObject(); }, count, member,
                              [](TJsonWriter& w) { w.EndObject(); });
}

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

QString Windows1252(const QByteArray& bytes)
{
  // 0x80 to 0x9F; the five unassigned codes keep their code point.
  static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    out.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(b));
  }
  return out;
}

QString Md5Hex(const QByteArray& bytes)
{
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// What a repository's readers and writers say when a member of the folder is
// something else than a plain file.
QString MemberRefusal(const QString& entry, TEntryKind kind)
{
  return QStringLiteral("The repository file \"%1\" %2; a repository is read and written only through plain files "
                        "of its own folder.")
      .arg(entry, EntryKindReason(kind));
}

[[noreturn]] void Refuse(const QString& text) { throw std::runtime_error(text.toStdString()); }

QString MemberString(const TJsonValue& obj, const char* name)
{
  QString value;
  JsonReadString(obj, value, name, QString());
  return value;
}

// The bytes as UTF-8 text, decoded as the folder's readers decode.
QByteArray Utf8Of(const QByteArray& bytes)
{
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return bytes.mid(3);
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
    return DecodeRepositoryText(bytes).toUtf8();
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)utf8.decode(bytes);
  return utf8.hasError() ? Windows1252(bytes).toUtf8() : bytes;
}

// One file read: the parsed top-level object (none when the file is
// missing, not JSON or not an object) and the digest of its bytes (empty when
// it cannot be read).
struct TReadFile {
  std::optional<TJsonDocument> fDoc;
  QString fDigest;
};

TReadFile ParseFileObject(const TFileAt& file, const QString& path)
{
  TReadFile read;
  if (!file.Read())
    return read;
  read.fDigest = Md5Hex(file.fBytes);
  try {
    TJsonDocument doc = JsonParse(Utf8Of(file.fBytes), path);
    if (doc.IsObject())
      read.fDoc = std::move(doc);
  } catch (const EJsonError&) {
  }
  return read;
}

// A file named by its path; a link as its last part is not followed.
std::optional<TJsonDocument> ReadObjectFile(const QString& path)
{
  return ParseFileObject(ReadFileAt(AT_FDCWD, QFile::encodeName(path)), path).fDoc;
}

// The digest of a plain file named by its path; empty when it is missing,
// cannot be read or is no plain file.
QString Md5Of(const QString& path)
{
  TEntryKind kind = ekMissing;
  TFd fd = OpenFileAt(AT_FDCWD, QFile::encodeName(path), kind);
  QFile file;
  if (!fd.Valid() || !file.open(fd.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    return QString();
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file))
    return QString();
  return QString::fromLatin1(hash.result().toHex());
}

// The entry a name stands for among the folder's entries: the entry of that
// name, else the one entry that differs from it only in letter case, else the
// name itself (a file yet to be made). Two entries that differ only in case
// and neither exactly: ambiguous (empty result, the two in clash).
QString MatchEntry(const QStringList& entries, const QString& name, QStringList* clash = nullptr)
{
  if (name.isEmpty() || entries.contains(name))
    return name;
  QStringList matches;
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0)
      matches << entry;
  if (matches.size() > 1) {
    if (clash)
      *clash = matches;
    return QString();
  }
  return matches.value(0, name);
}

// The repository folder opened once for a save or an open: every member is
// reached through its descriptor, under the entry its name matches.
class TRepositoryFolder {
public:
  explicit TRepositoryFolder(const QString& root) : fRoot(root)
  {
    std::error_code ec;
    const fs::path path = fs::canonical(fs::path(QFile::encodeName(root).toStdString()), ec);
    int error = ec.value();
    if (!ec) {
      fFd = OpenFolder(path);
      error = errno;
    }
    if (!fFd.Valid())
      Refuse(QStringLiteral("Cannot open the repository folder %1: %2")
                 .arg(QDir::toNativeSeparators(root), ErrnoText(error)));
    Refresh();
  }

  int Fd() const { return fFd.Get(); }
  const QString& Root() const { return fRoot; }
  void Refresh() { fEntries = EntryNamesAt(fFd.Get()); }

  QString Resolve(const QString& name) const
  {
    QStringList clash;
    const QString entry = MatchEntry(fEntries, name, &clash);
    if (!clash.isEmpty())
      Refuse(QStringLiteral("The repository folder holds both \"%1\" and \"%2\" for \"%3\"; names in a repository are "
                            "compared without regard to letter case, so one of the two must go.")
                 .arg(clash[0], clash[1], name));
    return entry;
  }

  // The entry of a member that may be read or replaced: it is missing or a
  // plain file; anything else is refused.
  QString Member(const QString& name) const
  {
    const QString entry = Resolve(name);
    if (entry.isEmpty())
      return entry;
    const TEntryKind kind = EntryKindAt(Fd(), QFile::encodeName(entry));
    if (kind != ekMissing && kind != ekFile)
      Refuse(MemberRefusal(entry, kind));
    return entry;
  }

  // A member's bytes; a member that became something else than a plain file
  // since it was examined is refused.
  TFileAt Read(const QString& entry) const
  {
    if (entry.isEmpty())
      return TFileAt();
    TFileAt file = ReadFileAt(Fd(), QFile::encodeName(entry));
    if (file.fKind != ekMissing && file.fKind != ekFile)
      Refuse(MemberRefusal(entry, file.fKind));
    return file;
  }

  bool Rename(const QString& from, const QString& to) const
  {
    return ::renameat(Fd(), QFile::encodeName(from).constData(), Fd(), QFile::encodeName(to).constData()) == 0;
  }
  void Remove(const QString& entry) const { ::unlinkat(Fd(), QFile::encodeName(entry).constData(), 0); }
  // The permission bits of a plain file of the folder, which the file that
  // replaces it keeps; -1 for a name that is missing or no plain file.
  int Mode(const QString& entry) const
  {
    struct stat st;
    if (entry.isEmpty() || ::fstatat(Fd(), QFile::encodeName(entry).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      return -1;
    return int(st.st_mode & 07777);
  }
  // The folder's entries made durable (a rename or a new file survives a
  // power loss from here on).
  void Sync() const { ::fsync(Fd()); }

private:
  QString fRoot;
  TFd fFd;
  QStringList fEntries;
};

// --- recorded names -----------------------------------------------------------

// The names of the folder that no recorded name may take, with what each is.
struct TFixedName {
  const QString& fName;
  const char* fWhat;
};
const TFixedName kFixedNames[] = {
    {kConfigFile, "configuration"},       {kDataConfigFile, "data configuration"},
    {kPersonnelFile, "personnel file"},   {kRolesFile, "personnel roles file"},
    {kViewsFile, "views file"},           {kCacheFile, "cache"},
    {kIgnoreFile, "ignore list"},         {kSaveRecordFile, "save record"},
};

// Each recorded name is one plain name, and no two members name one file:
// neither two recorded names nor a recorded and a fixed one are equal without
// regard to letter case. Empty names name no file.
void CheckRecordedNames(const TRepositoryFileNames& names)
{
  const QString caseNote = QStringLiteral("; names in a repository are compared without regard to letter case.");
  std::vector<std::pair<QString, QString>> seen;
  for (const TNameMember& m : kNameMembers) {
    const QString& name = names.*m.fName;
    const QString member = QString::fromLatin1(m.fMember);
    if (name.isEmpty())
      continue;
    if (!IsPlainName(name))
      Refuse(QStringLiteral("\"%1\" records \"%2\" under \"%3\", which is no plain file name of the repository folder.")
                 .arg(kConfigFile, name, member));
    for (const TFixedName& fixed : kFixedNames)
      if (name.compare(fixed.fName, Qt::CaseInsensitive) == 0)
        Refuse(QStringLiteral("\"%1\" records \"%2\" under \"%3\", the name of the repository's %4 \"%5\"")
                   .arg(kConfigFile, name, member, QLatin1String(fixed.fWhat), fixed.fName) +
               caseNote);
    for (const auto& [otherMember, other] : seen)
      if (name.compare(other, Qt::CaseInsensitive) == 0)
        Refuse(QStringLiteral("\"%1\" records one file under both \"%2\" (\"%3\") and \"%4\" (\"%5\")")
                   .arg(kConfigFile, otherMember, other, member, name) +
               caseNote);
    seen.emplace_back(member, name);
  }
}

// --- whole saves -------------------------------------------------------------
//
// A save writes every file's new bytes into a temporary of the folder first.
// Then, as its one point of no return, it records in the folder which
// temporary replaces which file and the digest of its bytes (the hash record
// of the save it makes), renames the temporaries over the files and removes
// the record. A folder that holds the record is one whose last save was
// interrupted: an open completes that save when every file holds either its
// new bytes or its temporary does, and refuses otherwise.

// A save's temporary: ".~", twelve hexadecimal digits and ".terivane", a
// name the folder's own ignore line keeps out of version control.
QString TemporaryName() { return QStringLiteral(".~") + RandomHexChars(12) + QStringLiteral(".terivane"); }

bool IsTemporaryName(const QString& name)
{
  static const QRegularExpression pattern(QStringLiteral("^\\.~[0-9A-F]{12}\\.terivane$"));
  return pattern.match(name).hasMatch();
}

// One file of a save: the entry it replaces, the temporary that holds its
// new bytes and their digest.
struct TSavedFile {
  QString fEntry;
  QString fTemporary;
  QString fDigest;
};

QByteArray SaveRecordText(const std::vector<TSavedFile>& files)
{
  TJsonWriter w(true);
  w.StartObject();
  w.Key("Files");
  w.StartArray();
  for (const TSavedFile& f : files) {
    w.StartObject();
    JsonWriteString(w, f.fEntry, "File");
    JsonWriteString(w, f.fTemporary, "Temporary");
    JsonWriteString(w, f.fDigest, "MD5");
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return FileText(w);
}

QString InterruptedSave(const QString& detail)
{
  return QStringLiteral("A save of this repository was interrupted: ") + detail +
         QStringLiteral(" Nothing was read. Restore the folder (for example from version control), or remove \"") +
         kSaveRecordFile + QStringLiteral("\" to open its files as they are.");
}

// The files of the save record; a record that is no list of plain, distinct
// file names with temporaries and digests is refused.
std::vector<TSavedFile> ReadSaveRecord(const TFileAt& record)
{
  const QString unreadable = QStringLiteral("its record \"%1\" cannot be read.").arg(kSaveRecordFile);
  std::vector<TSavedFile> files;
  std::optional<TJsonDocument> doc = ParseFileObject(record, kSaveRecordFile).fDoc;
  const TJsonValue* list = doc ? JsonReadArray(*doc, "Files") : nullptr;
  if (!list)
    Refuse(InterruptedSave(unreadable));
  static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
  for (const TJsonValue& item : list->GetArray()) {
    if (!item.IsObject())
      Refuse(InterruptedSave(unreadable));
    TSavedFile f{MemberString(item, "File"), MemberString(item, "Temporary"), MemberString(item, "MD5")};
    const bool twice = std::any_of(files.cbegin(), files.cend(), [&](const TSavedFile& g) {
      return g.fEntry.compare(f.fEntry, Qt::CaseInsensitive) == 0 || g.fTemporary == f.fTemporary;
    });
    if (!IsPlainName(f.fEntry) || IsTemporaryName(f.fEntry) || f.fEntry == kSaveRecordFile ||
        !IsTemporaryName(f.fTemporary) || !digest.match(f.fDigest).hasMatch() || twice)
      Refuse(InterruptedSave(unreadable));
    files.push_back(std::move(f));
  }
  return files;
}

// Completes the save whose record the folder holds: every file must hold its
// new bytes already or have them in its temporary, which then replaces it.
// Anything else (a temporary gone, a file changed since) refuses the open and
// leaves the folder as it is.
void CompleteInterruptedSave(TRepositoryFolder& folder)
{
  const TFileAt record = folder.Read(kSaveRecordFile);
  if (record.fKind == ekMissing)
    return;
  const std::vector<TSavedFile> files = ReadSaveRecord(record);
  const auto holds = [&folder](const QString& entry, const QString& digest) {
    const TFileAt file = ReadFileAt(folder.Fd(), QFile::encodeName(entry));
    return file.Read() && Md5Hex(file.fBytes) == digest;
  };
  std::vector<char> done(files.size()), pending(files.size());
  tbb::parallel_for(std::size_t(0), files.size(), [&](std::size_t i) {
    done[i] = holds(files[i].fEntry, files[i].fDigest);
    pending[i] = !done[i] && holds(files[i].fTemporary, files[i].fDigest);
  });
  QStringList disagree;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!done[i] && !pending[i])
      disagree << QLatin1Char('"') + files[i].fEntry + QLatin1Char('"');
  if (!disagree.isEmpty())
    Refuse(InterruptedSave(QStringLiteral("%1 %2 neither what it wrote nor a copy of it (the other %3 of its %4 "
                                          "files do).")
                               .arg(disagree.join(QStringLiteral(", ")),
                                    disagree.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"))
                               .arg(qsizetype(files.size()) - disagree.size())
                               .arg(files.size())));
  for (std::size_t i = 0; i < files.size(); ++i)
    if (pending[i] && !folder.Rename(files[i].fTemporary, files[i].fEntry))
      Refuse(InterruptedSave(QStringLiteral("it cannot be completed, \"%1\" cannot be replaced: %2.")
                                 .arg(files[i].fEntry, ErrnoText(errno))));
  folder.Sync();
  folder.Remove(kSaveRecordFile);
  folder.Sync();
  folder.Refresh();
}

template <class Item> QStringList SortedIDs(const std::vector<Item*>& items)
{
  QStringList ids;
  ids.reserve(qsizetype(items.size()));
  for (const Item* item : items)
    ids << item->ID();
  CollateSort(ids);
  return ids;
}

template <class Set> QStringList SortedSetIDs(const Set& set)
{
  QStringList ids;
  ids.reserve(set.Count());
  for (const auto* item : set)
    ids << item->ID();
  CollateSort(ids);
  return ids;
}

void WriteIDArray(TJsonWriter& w, const QString& key, const QStringList& ids)
{
  w.Key(key);
  w.StartArray();
  for (const QString& id : ids)
    w.String(id);
  w.EndArray();
}

void WriteNumbers(TJsonWriter& w, const char* key, const TDataArray& values)
{
  w.Key(key);
  w.StartArray();
  for (const double v : values)
    w.Double(v);
  w.EndArray();
}

// --- the texts of the files -------------------------------------------------

QByteArray ConfigText(const TSalesForceAlignment& a, const TRepositoryFileNames& names, bool skipViews)
{
  const TAlignmentZipcodes& z = a.Zipcode();
  TJsonWriter w(true);
  w.StartObject();
  JsonWriteString(w, z.Country(), "Country");
  JsonWriteString(w, z.Description(), "Geography Description");
  JsonWriteString(w, z.ShapeTypeID(), "Geography ID");
  JsonWriteInteger(w, z.GeographyVersion(), "Geography Version");
  JsonWriteString(w, z.DateAsText(), "Geography Date");
  JsonWriteString(w, a.Territory().TerritoryName(), "First-Level Hierarchy");
  JsonWriteString(w, a.Territory().TerritoryNamePlural(), "First-Level Hierarchy Plural");
  JsonWriteString(w, a.District().DistrictName(), "Second-Level Hierarchy");
  JsonWriteString(w, a.District().DistrictNamePlural(), "Second-Level Hierarchy Plural");
  JsonWriteString(w, a.Region().RegionName(), "Third-Level Hierarchy");
  JsonWriteString(w, a.Region().RegionNamePlural(), "Third-Level Hierarchy Plural");
  JsonWriteString(w, a.Rep().RepsCalled(), "Reps");
  JsonWriteString(w, a.Rep().RepsCalledPlural(), "Reps Plural");
  JsonWriteString(w, a.Rep().DMsCalled(), "First-Line Managers");
  JsonWriteString(w, a.Rep().DMsCalledPlural(), "First-Line Managers Plural");
  JsonWriteString(w, a.Rep().RMsCalled(), "Second-Line Managers");
  JsonWriteString(w, a.Rep().RMsCalledPlural(), "Second-Line Managers Plural");
  JsonWriteString(w, a.Account().AccountName(), "Account Name");
  JsonWriteString(w, a.Account().AccountPlural(), "Account Plural");
  for (const TNameMember& m : kNameMembers)
    JsonWriteString(w, names.*m.fName, m.fMember);
  JsonWriteBoolean(w, skipViews, "Ignore View File");
  w.EndObject();
  return FileText(w);
}

QByteArray DataConfigText(const TSalesForceAlignment& a)
{
  TJsonWriter w(true);
  w.StartObject();
  w.Key("Data Definitions");
  a.DataDefinition().WriteProperties(w);
  w.Key("Alignment Index");
  a.AlignmentIndex().WriteProperties(w);
  w.EndObject();
  return FileText(w);
}

QByteArray GeographyDataText(const TSalesForceAlignment& a)
{
  const auto& zips = a.Zipcode().ZipcodeList();
  return MembersFileText(zips.size(), [&](TJsonWriter& w, std::size_t i) {
    w.Key(zips[i]->ID());
    w.StartObject();
    WriteNumbers(w, "Numeric Data", zips[i]->NumericData());
    w.EndObject();
  });
}

QByteArray GeographyAssignmentText(const TSalesForceAlignment& a)
{
  const auto& territories = a.Territory().List();
  return MembersFileText(territories.size(), [&](TJsonWriter& w, std::size_t i) {
    WriteIDArray(w, territories[i]->ID(), SortedSetIDs(territories[i]->Zipcodes()));
  });
}

QByteArray SegmentText(const TSalesForceAlignment& a)
{
  TJsonWriter w(true);
  a.Account().Segment().WriteProperties(w);
  return FileText(w);
}

QByteArray AccountConfigText(const TSalesForceAlignment& a)
{
  const auto& accounts = a.Account().AccountList();
  return IndentedJsonFileText(
      [](TJsonWriter& w) {
        w.StartObject();
        w.Key("Accounts");
        w.StartArray();
      },
      accounts.size(), [&](TJsonWriter& w, std::size_t i) { accounts[i]->WriteProperties(w, false); },
      [](TJsonWriter& w) {
        w.EndArray();
        w.EndObject();
      });
}

QByteArray AccountDataText(const TSalesForceAlignment& a)
{
  const auto& accounts = a.Account().AccountList();
  return MembersFileText(accounts.size(), [&](TJsonWriter& w, std::size_t i) {
    const TAccount& account = *accounts[i];
    w.Key(account.ID());
    w.StartObject();
    WriteNumbers(w, "Numeric Data", account.Data());
    w.Key("Text Data");
    w.StartArray();
    for (const QString& text : account.TextData())
      w.String(text);
    w.EndArray();
    w.EndObject();
  });
}

QByteArray AccountAssignmentText(const TSalesForceAlignment& a)
{
  const auto& territories = a.Territory().List();
  return MembersFileText(territories.size(), [&](TJsonWriter& w, std::size_t i) {
    WriteIDArray(w, territories[i]->ID(), SortedSetIDs(territories[i]->Accounts()));
  });
}

template <class Item> QByteArray BasicListText(const char* key, const std::vector<Item*>& items)
{
  TJsonWriter w(true);
  w.StartObject();
  w.Key(key);
  w.StartArray();
  for (const Item* item : items)
    item->WriteBasicProperties(w);
  w.EndArray();
  w.EndObject();
  return FileText(w);
}

QByteArray TerritoryAssignmentText(const TSalesForceAlignment& a)
{
  TJsonWriter w(true);
  w.StartObject();
  for (const TDistrict* d : a.District().List())
    WriteIDArray(w, d->ID(), SortedIDs(d->Territory()));
  w.EndObject();
  return FileText(w);
}

QByteArray DistrictAssignmentText(const TSalesForceAlignment& a)
{
  TJsonWriter w(true);
  w.StartObject();
  for (const TRegion* r : a.Region().List())
    WriteIDArray(w, r->ID(), SortedIDs(r->Districts()));
  w.EndObject();
  return FileText(w);
}

QByteArray PersonnelText(const TSalesForceAlignment& a) { return BasicListText("People", a.Rep().List()); }

QByteArray RolesText(const TSalesForceAlignment& a)
{
  const TRoleKeys keys = RepositoryRoleKeys(a.Territory().TerritoryName(), a.District().DistrictName(),
                                            a.Region().RegionName());
  const QString assigned = QStringLiteral("Assigned ");
  TJsonWriter w(true);
  w.StartObject();
  for (const TSalesRep* p : a.Rep().List()) {
    w.Key(p->ID());
    w.StartObject();
    if (p->Territory())
      JsonWriteString(w, p->Territory()->ID(), (assigned + keys.fTerritory).toUtf8().constData());
    if (p->District())
      JsonWriteString(w, p->District()->ID(), (assigned + keys.fDistrict).toUtf8().constData());
    if (p->Region())
      JsonWriteString(w, p->Region()->ID(), (assigned + keys.fRegion).toUtf8().constData());
    w.EndObject();
  }
  w.EndObject();
  return FileText(w);
}

QByteArray ViewsText(const TProject& project)
{
  TJsonWriter w(true);
  project.ViewList().WriteProperties(w);
  return FileText(w);
}

// Whether the accounts are in ID order already (checked in parallel blocks,
// each with the first account of the next), so that writing the project does
// not sort them.
bool AccountsInIDOrder(const std::vector<std::unique_ptr<TAccount>>& accounts)
{
  constexpr std::size_t kBlock = 8192;
  const auto blocks = std::int32_t((accounts.size() + kBlock - 1) / kBlock);
  std::atomic<bool> inOrder{true};
  ParallelForEach(blocks, [&](std::int32_t b) {
    const std::size_t from = std::size_t(b) * kBlock, to = std::min(accounts.size(), from + kBlock + 1);
    for (std::size_t i = from + 1; i < to && inOrder.load(std::memory_order_relaxed); ++i)
      if (CollateLess(accounts[i]->ID(), accounts[i - 1]->ID()))
        inOrder = false;
  });
  return inOrder;
}

// Each district's territories and each region's districts ordered by ID, as
// the assignment files list them.
void OrderMembersByID(TSalesForceAlignment& a)
{
  for (TDistrict* d : a.District().List()) {
    TSimpleTerritoryList members = d->Territory();
    std::stable_sort(members.begin(), members.end(),
                     [](const TTerritory* x, const TTerritory* y) { return CollateLess(x->ID(), y->ID()); });
    if (members == d->Territory())
      continue;
    for (TTerritory* t : members)
      d->RemoveTerritory(t);
    for (TTerritory* t : members)
      d->LinkTerritory(t);
  }
  for (TRegion* r : a.Region().List()) {
    std::vector<TDistrict*> members = r->Districts();
    std::stable_sort(members.begin(), members.end(),
                     [](const TDistrict* x, const TDistrict* y) { return CollateLess(x->ID(), y->ID()); });
    if (members == r->Districts())
      continue;
    for (TDistrict* d : members)
      r->RemoveDistrict(d);
    for (TDistrict* d : members)
      r->AddDistrict(d);
  }
}

// ".gitignore" with the two lines the folder needs, the lines it held kept in
// their order.
QByteArray IgnoreText(const TFileAt& file)
{
  QStringList lines;
  if (file.Read()) {
    lines = QString::fromUtf8(Utf8Of(file.fBytes)).split(QLatin1Char('\n'));
    for (QString& line : lines)
      if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (!lines.isEmpty() && lines.constLast().isEmpty())
      lines.removeLast();
  }
  for (const QString& needed : {QStringLiteral("*.terivane"), kViewsFile}) {
    const bool present = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
      return line.compare(needed, Qt::CaseInsensitive) == 0;
    });
    if (!present)
      lines << needed;
  }
  QByteArray out("\xEF\xBB\xBF");
  for (const QString& line : lines)
    out += line.toUtf8() + "\r\n";
  return out;
}

// --- reading ------------------------------------------------------------------

// Reports progress of a reading step: 0 at its start, index / count at the
// cadence, 1 once its file was read as an object.
struct TStepProgress {
  const TOnTaskProgress& fReport;
  QString fCaption;
  void Report(double fraction, const QString& caption) const
  {
    // A step without a caption reports nothing.
    if (fReport && !fCaption.isEmpty())
      fReport(nullptr, caption, fraction);
  }
  void Start() const { Report(0, fCaption); }
  void Done() const { Report(1, fCaption); }
  void At(qsizetype index, qsizetype count, int every) const
  {
    if (count > 0 && index % every == 0)
      Report(double(index) / double(count), fCaption);
  }
};

// The value stored for a numeric array element: a JSON number, else 0.
double NumberOf(const TJsonValue& v) { return JsonValueAsFloat(v); }

void GrowNumeric(TDataDefinition& dd, rapidjson::SizeType values)
{
  if (std::int32_t(values) > dd.NumericCount())
    dd.Add(std::int32_t(values) - dd.NumericCount(), true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and keys

QString RepositoryFileName(const QString& raw)
{
  QString name = raw;
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    if (u == u' ')
      c = QLatin1Char('-');
    else if (u < 32 || u == u'"' || u == u'*' || u == u'/' || u == u':' || u == u'<' || u == u'>' || u == u'?' ||
             u == u'\\' || u == u'|')
      c = QLatin1Char('_');
  }
  return name;
}

namespace {

// A name is taken when one in the used set (held case-folded) equals it
// without regard to letter case: the folder matches names that way.
QString UniqueName(const QString& raw, QSet<QString>& used)
{
  const QString base = RepositoryFileName(raw);
  QString name = base;
  for (int n = 1; used.contains(name.toCaseFolded()); ++n)
    name = base + QLatin1Char('_') + QString::number(n);
  used.insert(name.toCaseFolded());
  return name;
}

// The ten made names in the order they are made, with their raw texts.
std::vector<std::pair<QString TRepositoryFileNames::*, QString>> MadeNames(const TSalesForceAlignment& a)
{
  const QString unit = a.Zipcode().ShapeName(), units = a.Zipcode().ShapeNamePlural();
  const QString territory = a.Territory().TerritoryName(), territories = a.Territory().TerritoryNamePlural();
  const QString district = a.District().DistrictName(), districts = a.District().DistrictNamePlural();
  const QString region = a.Region().RegionName(), regions = a.Region().RegionNamePlural();
  const QString accounts = a.Account().AccountPlural();
  using N = TRepositoryFileNames;
  return {{&N::fGeoAssignmentFile, units + "-to-" + territory + ".json"},
          {&N::fGeoDataFile, unit + "-Data.json"},
          {&N::fTerritoryConfigFile, territories + "-Config.json"},
          {&N::fTerritoryAssignmentFile, territories + "-to-" + district + ".json"},
          {&N::fDistrictConfigFile, districts + "-Config.json"},
          {&N::fDistrictAssignmentFile, districts + "-to-" + region + ".json"},
          {&N::fRegionConfigFile, regions + "-Config.json"},
          {&N::fAccountConfigFile, accounts + "-Config.json"},
          {&N::fAccountDataFile, accounts + "-Data.json"},
          {&N::fAccountAssignmentFile, accounts + "-to-" + territory + ".json"}};
}

QSet<QString> ReservedNames()
{
  QSet<QString> used;
  for (const TFixedName& fixed : kFixedNames)
    UniqueName(fixed.fName, used);
  UniqueName(kSegmentFile, used);
  return used;
}

// Names that are empty receive their defaults; the others stay and are not
// taken again.
void FillEmptyNames(TRepositoryFileNames& names, const TSalesForceAlignment& a)
{
  QSet<QString> used = ReservedNames();
  if (IsBlank(names.fSegmentConfigFile))
    names.fSegmentConfigFile = kSegmentFile;
  used.insert(names.fSegmentConfigFile.toCaseFolded());
  const auto made = MadeNames(a);
  for (const auto& [member, raw] : made)
    if (!IsBlank(names.*member))
      used.insert((names.*member).toCaseFolded());
  for (const auto& [member, raw] : made)
    if (IsBlank(names.*member))
      names.*member = UniqueName(raw, used);
}

}  // namespace

TRepositoryFileNames DefaultRepositoryFileNames(const TSalesForceAlignment& alignment)
{
  TRepositoryFileNames names;
  FillEmptyNames(names, alignment);
  return names;
}

TRoleKeys RepositoryRoleKeys(const QString& territoryWord, const QString& districtWord, const QString& regionWord)
{
  TRoleKeys keys;
  keys.fTerritory = territoryWord;
  keys.fDistrict = districtWord == keys.fTerritory ? districtWord + QStringLiteral("-2") : districtWord;
  keys.fRegionPlain = regionWord == keys.fDistrict ? regionWord + QStringLiteral("-2") : regionWord;
  keys.fRegion = keys.fRegionPlain == keys.fTerritory ? keys.fRegionPlain + QStringLiteral("-3") : keys.fRegionPlain;
  return keys;
}

QString DecodeRepositoryText(const QByteArray& bytes)
{
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder d(QStringDecoder::Utf16LE);
    return d.decode(bytes.mid(2));
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringDecoder::Utf16BE);
    return d.decode(bytes.mid(2));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  return utf8.hasError() ? Windows1252(bytes) : text;
}

// ---------------------------------------------------------------------------
// TRepository

TRepository::TRepository(const QString& folder, const TPreferences* preferences, TOnProjectHookGUI onProjectHookGUI,
                         TOnReloadRepository onReloadRepository, const TBaseGeographyList* catalogue)
    : fRootFolder(folder), fPreferences(preferences), fCatalogue(catalogue),
      fOnProjectHookGUI(std::move(onProjectHookGUI)), fOnReloadRepository(std::move(onReloadRepository))
{
  fTimer.setSingleShot(true);
  fTimer.setInterval(kCheckDelay);
  connect(&fTimer, &QTimer::timeout, this, &TRepository::Check);
}

TRepository::~TRepository() = default;

TRepositoryStatus TRepository::IsValidRepository(const QString& folder, const TBaseGeographyList* catalogue)
{
  try {
    QString root = folder;
    if (!root.endsWith(QLatin1Char('/')))
      root += QLatin1Char('/');
    const QString config = root + kConfigFile;
    if (EntryKindAt(AT_FDCWD, QFile::encodeName(config)) != ekFile)
      return rsInvalid;
    const std::optional<TJsonDocument> doc = ReadObjectFile(config);
    if (!doc)
      return rsInvalid;
    const QString country = MemberString(*doc, "Country");
    const QString id = MemberString(*doc, "Geography ID");
    std::int32_t version = 0;
    JsonReadInteger(*doc, version, "Geography Version");
    std::unique_ptr<TBaseGeographyList> own;
    if (!catalogue) {
      own = std::make_unique<TBaseGeographyList>(false);
      catalogue = own.get();
    }
    return catalogue->Find(country, id, version, true) ? rsValid : rsGeographyNotInstalled;
  } catch (...) {
    return rsInvalid;
  }
}

QString TRepository::ConfigFileProblem(const QString& folder)
{
  const QString root = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  const TEntryKind kind = EntryKindAt(AT_FDCWD, QFile::encodeName(root + kConfigFile));
  return kind == ekMissing || kind == ekFile ? QString() : MemberRefusal(kConfigFile, kind);
}

void TRepository::GetBaseGeography(const QString& folder, QString& baseCountry, QString& baseDescription,
                                   QString& baseDate, std::int32_t& baseVersion)
{
  baseCountry.clear();
  baseDescription.clear();
  baseDate.clear();
  baseVersion = 0;
  try {
    QString root = folder;
    if (!root.endsWith(QLatin1Char('/')))
      root += QLatin1Char('/');
    const std::optional<TJsonDocument> doc = ReadObjectFile(root + kConfigFile);
    if (!doc)
      return;
    baseCountry = MemberString(*doc, "Country");
    baseDescription = MemberString(*doc, "Geography Description");
    baseDate = MemberString(*doc, "Geography Date");
    JsonReadInteger(*doc, baseVersion, "Geography Version");
  } catch (...) {
  }
}

QStringList TRepository::WatchedFiles() const
{
  // Names match the folder's entries without regard to letter case.
  QStringList entries;
  if (const TFd fd(::open(QFile::encodeName(fRootFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); fd.Valid())
    entries = EntryNamesAt(fd.Get());
  const TRepositoryFileNames& n = fNames;
  QStringList paths;
  for (const QString& name : {kConfigFile, kViewsFile, kPersonnelFile, kRolesFile, n.fSegmentConfigFile,
                              n.fGeoAssignmentFile, n.fTerritoryAssignmentFile, n.fDistrictAssignmentFile,
                              n.fAccountAssignmentFile, n.fGeoDataFile, n.fAccountDataFile, n.fAccountConfigFile,
                              n.fTerritoryConfigFile, n.fDistrictConfigFile, n.fRegionConfigFile, kDataConfigFile}) {
    if (!IsPlainName(name))
      continue;
    QStringList clash;
    const QString entry = MatchEntry(entries, name, &clash);
    const QString path = fRootFolder + (clash.isEmpty() ? entry : name);
    if (!paths.contains(path))
      paths << path;
  }
  return paths;
}

std::vector<std::pair<QString, QString>> TRepository::HashFiles(const QStringList& paths)
{
  std::vector<std::pair<QString, QString>> hashes(std::size_t(paths.size()));
  tbb::parallel_for(qsizetype(0), paths.size(), [&](qsizetype i) {
    hashes[std::size_t(i)] = {paths[i], Md5Of(paths[i])};
  });
  return hashes;
}

void TRepository::RecordHashes(const QHash<QString, QString>& known)
{
  const QStringList paths = WatchedFiles();
  fFileHash.assign(std::size_t(paths.size()), {});
  tbb::parallel_for(qsizetype(0), paths.size(), [&](qsizetype i) {
    const auto it = known.constFind(paths[i]);
    fFileHash[std::size_t(i)] = {paths[i], it != known.constEnd() ? it.value() : Md5Of(paths[i])};
  });
}

// ---------------------------------------------------------------------------
// Watching

void TRepository::StopNotifier()
{
  if (!fShellNotify)
    return;
  // Notices already queued for the old watcher die with it; it may be the
  // sender of the notice being handled, so it goes later.
  fShellNotify->disconnect(this);
  fShellNotify->deleteLater();
  fShellNotify = nullptr;
}

void TRepository::StartWatching()
{
  StopNotifier();
  fShellNotify = new QFileSystemWatcher(this);
  QStringList paths;
  QString folder = fRootFolder;
  if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
    folder.chop(1);
  paths << folder;
  for (const QString& file : WatchedFiles())
    if (EntryKindAt(AT_FDCWD, QFile::encodeName(file)) == ekFile)
      paths << file;
  fShellNotify->addPaths(paths);
  connect(fShellNotify, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) { Changed(); });
  connect(fShellNotify, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
    // The notifier names the ".git" folder only through its folder notice,
    // which names no item; a file notice for it cannot come.
    if (path == fRootFolder + QStringLiteral(".git"))
      return;
    Changed();
  });
  fWatchState = wsWatching;
}

void TRepository::Changed()
{
  if (fWatchState != wsWatching)
    return;
  StopNotifier();
  fWatchState = wsWaiting;
  fTimer.stop();
  fTimer.setInterval(kCheckDelay);
  fTimer.start();
}

void TRepository::Check()
{
  fTimer.stop();
  fWatchState = wsChecking;
  QStringList paths;
  for (const auto& entry : fFileHash)
    paths << entry.first;
  std::vector<std::pair<QString, QString>> now = HashFiles(paths);
  const bool changed = now != fFileHash;
  fFileHash = std::move(now);
  if (changed && Prompts().YesNo(TPromptKind::pkConfirmation, QCoreApplication::applicationName(),
                                 QStringLiteral("The repository has changed - would you like to re-load?"))) {
    fWatchState = wsReloading;
    Q_EMIT Checked(true);
    if (fOnReloadRepository)
      fOnReloadRepository(nullptr);
    return;
  }
  StartWatching();
  Q_EMIT Checked(changed);
}

// ---------------------------------------------------------------------------
// Saving

void TRepository::Save(TProject& project)
{
  fProject = &project;
  TSalesForceAlignment& a = project.Alignment();
  if (IsBlank(fNames.fGeoAssignmentFile))
    fNames = TRepositoryFileNames();
  FillEmptyNames(fNames, a);
  // Nothing is written unless every file can be: two members never share a
  // file, and none is written through a link or over something else than a
  // plain file.
  CheckRecordedNames(fNames);
  const TRepositoryFolder folder(fRootFolder);

  // Watching pauses while the files are written and resumes on the folder
  // held now, also when a step raises.
  const bool watching = fWatchState == wsWatching;
  if (watching)
    StopNotifier();
  struct TResume {
    TRepository* fRepository;
    bool fWatching;
    ~TResume()
    {
      if (fWatching)
        fRepository->StartWatching();
    }
  } resume{this, watching};

  using TBuild = std::function<QByteArray()>;
  const std::vector<std::pair<QString, TBuild>> files = {
      {kConfigFile, [&] { return ConfigText(a, fNames, fSkipViews); }},
      {kDataConfigFile, [&] { return DataConfigText(a); }},
      {fNames.fGeoDataFile, [&] { return GeographyDataText(a); }},
      {fNames.fGeoAssignmentFile, [&] { return GeographyAssignmentText(a); }},
      {fNames.fSegmentConfigFile, [&] { return SegmentText(a); }},
      {fNames.fAccountConfigFile, [&] { return AccountConfigText(a); }},
      {fNames.fAccountDataFile, [&] { return AccountDataText(a); }},
      {fNames.fAccountAssignmentFile, [&] { return AccountAssignmentText(a); }},
      {fNames.fTerritoryConfigFile, [&] { return BasicListText("Territories", a.Territory().List()); }},
      {fNames.fTerritoryAssignmentFile, [&] { return TerritoryAssignmentText(a); }},
      {fNames.fDistrictConfigFile, [&] { return BasicListText("Districts", a.District().List()); }},
      {fNames.fRegionConfigFile, [&] { return BasicListText("Regions", a.Region().List()); }},
      {fNames.fDistrictAssignmentFile, [&] { return DistrictAssignmentText(a); }},
      {kPersonnelFile, [&] { return PersonnelText(a); }},
      {kRolesFile, [&] { return RolesText(a); }},
      {kViewsFile, [&] { return ViewsText(project); }},
  };
  // The JSON files, then the cache, then ".gitignore".
  const std::size_t count = files.size(), cacheIndex = count, ignoreIndex = count + 1;
  std::vector<QString> entries(count + 2);
  for (std::size_t i = 0; i < count; ++i)
    entries[i] = folder.Member(files[i].first);
  entries[cacheIndex] = folder.Member(kCacheFile);
  entries[ignoreIndex] = folder.Member(kIgnoreFile);
  const QByteArray ignore = IgnoreText(folder.Read(entries[ignoreIndex]));
  // Another program holding a file: the user closes it or skips that file.
  // Asked here, in the files' order, before anything is written.
  std::vector<char> writing(count + 2);
  for (std::size_t i = 0; i < entries.size(); ++i)
    writing[i] = EnsureFileClosed(folder.Root() + entries[i]);

  // The changes to the model come first, on this thread: the member orders of
  // the assignment files, and the account order the cache's writer leaves
  // (only the text of accounts out of ID order waits for the cache's).
  OrderMembersByID(a);
  const bool accountsInOrder = AccountsInIDOrder(a.Account().AccountList());
  QByteArray cache;
  if (!accountsInOrder)
    cache = project.JSONText();

  // The texts only read the project, so they are built and written into
  // their temporaries side by side, the cache among them. It keeps the
  // project's own file name: it is no document of its own.
  std::vector<TSavedFile> saved(entries.size());
  std::vector<std::exception_ptr> errors(entries.size());
  const auto write = [&](std::size_t i, const QByteArray& bytes) {
    TSavedFile& f = saved[i];
    f.fTemporary = TemporaryName();
    // The digest is taken while the bytes go to the disk.
    QString digest;
    tbb::task_group digesting;
    digesting.run([&] { digest = Md5Hex(bytes); });
    const QString why = WriteNewFileAt(folder.Fd(), QFile::encodeName(f.fTemporary), bytes, folder.Mode(entries[i]));
    digesting.wait();
    if (!why.isEmpty()) {
      f.fTemporary.clear();
      Refuse(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(folder.Root() + entries[i]), why));
    }
    f.fEntry = entries[i];
    f.fDigest = digest;
  };
  const auto guarded = [&](std::size_t i, const std::function<QByteArray()>& build) {
    if (!writing[i])
      return;
    try {
      write(i, build());
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  tbb::task_group texts;
  for (std::size_t i = 0; i < count; ++i)
    texts.run([&, i] { guarded(i, files[i].second); });
  // The cache is written on this thread meanwhile.
  guarded(cacheIndex, [&] { return ProjectFileBytes(accountsInOrder ? project.JSONText() : cache, true); });
  texts.wait();
  guarded(ignoreIndex, [&] { return ignore; });
  std::erase_if(saved, [](const TSavedFile& f) { return f.fEntry.isEmpty() && f.fTemporary.isEmpty(); });
  const auto dropTemporaries = [&] {
    for (const TSavedFile& f : saved)
      if (!f.fTemporary.isEmpty())
        folder.Remove(f.fTemporary);
  };
  for (const std::exception_ptr& e : errors)
    if (e) {
      dropTemporaries();
      std::rethrow_exception(e);
    }

  // The point of no return: the record of the save replaces any earlier one.
  const QString recordTemporary = TemporaryName();
  const QString why = WriteNewFileAt(folder.Fd(), QFile::encodeName(recordTemporary), SaveRecordText(saved));
  if (!why.isEmpty() || !folder.Rename(recordTemporary, kSaveRecordFile)) {
    const QString reason = why.isEmpty() ? ErrnoText(errno) : why;
    folder.Remove(recordTemporary);
    dropTemporaries();
    Refuse(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(folder.Root() + kSaveRecordFile), reason));
  }
  folder.Sync();
  for (const TSavedFile& f : saved)
    if (!folder.Rename(f.fTemporary, f.fEntry))
      // The record stays: the next open completes the save.
      Refuse(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(folder.Root() + f.fEntry),
                                                       ErrnoText(errno)));
  folder.Sync();
  folder.Remove(kSaveRecordFile);
  // Temporaries of saves that were interrupted before their record was
  // written.
  for (const QString& entry : EntryNamesAt(folder.Fd()))
    if (IsTemporaryName(entry))
      folder.Remove(entry);

  QHash<QString, QString> written;
  for (const TSavedFile& f : saved)
    written.insert(folder.Root() + f.fEntry, f.fDigest);
  RecordHashes(written);
}

// ---------------------------------------------------------------------------
// Opening

namespace {

// The account configuration in the form the account list reads, with its
// records read ahead in parallel; no node when the file was not read.
struct TAccountNode {
  std::optional<TJsonDocument> fNode;
  TAlignmentAccounts::TAccountRecords fRecords;
};

TAccountNode AccountNode(TJsonDocument& doc, const QString& accountName, const QString& accountPlural)
{
  TAccountNode out;
  TJsonDocument& node = out.fNode.emplace();
  node.SetObject();
  auto& alloc = node.GetAllocator();
  const QByteArray name = accountName.toUtf8(), plural = accountPlural.toUtf8();
  node.AddMember("Account Name", TJsonValue(name.constData(), rapidjson::SizeType(name.size()), alloc), alloc);
  node.AddMember("Account Name Plural", TJsonValue(plural.constData(), rapidjson::SizeType(plural.size()), alloc),
                 alloc);
  // The elements stay in the file's document, which outlives the node.
  TJsonValue list(rapidjson::kArrayType);
  if (auto m = doc.FindMember("Accounts"); m != doc.MemberEnd() && m->value.IsArray())
    list = std::move(m->value);
  node.AddMember("Account List", list, alloc);
  out.fRecords = TAlignmentAccounts::ReadAccountRecords(node);
  return out;
}

// The reading steps of one open, applied on this thread in their order.
class TRepositoryReader {
public:
  TRepositoryReader(TProject& project, QStringList& log, const TOnTaskProgress& report)
      : fProject(project), fA(project.Alignment()), fLog(log), fReport(report)
  {
  }

  void Segments(const TJsonValue* doc)
  {
    if (doc)
      fA.Account().Segment().ReadProperties(*doc);
  }

  // The account list reads the accounts (in update mode, re-sorted once at
  // the end), its hosts linked in parallel; its captions become the step's.
  void AccountConfig(TAccountNode& accounts)
  {
    TAlignmentAccounts& list = fA.Account();
    const QString plural = list.AccountPlural();
    TStepProgress p{fReport, plural + QLatin1Char(':')};
    p.Start();
    if (!accounts.fNode)
      return;
    const auto& zipDict = fA.Zipcode().ZipcodeDict();
    const TZipLookup lookup = [&zipDict](const QString& id) { return zipDict.value(id, nullptr); };
    const QString prefix = list.AccountName() + QStringLiteral(": ");
    const QString completed = prefix + QStringLiteral("Completed");
    const TOnTaskProgress relay = [&](const void*, const QString& caption, double fraction) {
      if (fReport && caption.startsWith(prefix) && caption != completed)
        fReport(nullptr, plural + QStringLiteral(": ") + caption.mid(prefix.size()), fraction);
    };
    list.ReadProperties(*accounts.fNode, std::move(accounts.fRecords), lookup, relay);
    p.Done();
  }

  void TerritoryConfig(const TJsonValue* doc)
  {
    TStepProgress p{fReport, fA.Territory().TerritoryNamePlural()};
    p.Start();
    if (!doc)
      return;
    if (const TJsonValue* list = JsonReadArray(*doc, "Territories")) {
      const rapidjson::SizeType n = list->Size();
      for (rapidjson::SizeType i = 0; i < n; ++i) {
        p.At(i, n, 32);
        if (!(*list)[i].IsObject())
          continue;
        auto t = std::make_unique<TTerritory>(QString(), fA.DataDefinition().NumericCount(),
                                              fA.Account().Segment().Count());
        t->ReadBasicProperties((*list)[i]);
        fA.Territory().Add(std::move(t), false);
      }
    }
    fA.Territory().ReIndex();
    p.Done();
  }

  template <class Item, class List> void LevelConfig(const TJsonValue* doc, const char* key, List& levelList)
  {
    if (!doc)
      return;
    if (const TJsonValue* list = JsonReadArray(*doc, key))
      for (const TJsonValue& item : list->GetArray())
        if (item.IsObject()) {
          auto level = std::make_unique<Item>(QString());
          level->ReadBasicProperties(item);
          levelList.Add(std::move(level), false);
        }
  }

  void Personnel(const TJsonValue* doc)
  {
    if (!doc)
      return;
    const auto& zipDict = fA.Zipcode().ZipcodeDict();
    const TZipLookup lookup = [&zipDict](const QString& id) { return zipDict.value(id, nullptr); };
    if (const TJsonValue* list = JsonReadArray(*doc, "People"))
      for (const TJsonValue& item : list->GetArray())
        if (item.IsObject()) {
          // The host first: placing a person on a host moves it into that
          // zip code, and the location the file holds must win.
          TZipcode* host = TAccount::ReadHostZipOf(item, lookup);
          auto person = std::make_unique<TSalesRep>(QString(), host ? host : fA.Zipcode().FirstNonePoint());
          person->TCustomRep::ReadProperties(item);
          fA.Rep().Add(std::move(person));
        }
  }

  void DataConfig(const TJsonValue* doc)
  {
    TDataDefinition& dd = fA.DataDefinition();
    if (doc)
      if (const TJsonValue* v = JsonReadObject(*doc, "Data Definitions"))
        dd.ReadProperties(*v);
    dd.Replicate();
    if (doc)
      if (const TJsonValue* v = JsonReadObject(*doc, "Alignment Index"))
        fA.AlignmentIndex().ReadProperties(*v);
  }

  void GeographyData(const TJsonValue* doc)
  {
    const QString unit = fA.Zipcode().ShapeName();
    TStepProgress p{fReport, unit + QStringLiteral(" Data")};
    p.Start();
    if (!doc)
      return;
    const auto& zipDict = fA.Zipcode().ZipcodeDict();
    TDataDefinition& dd = fA.DataDefinition();
    const qsizetype n = doc->MemberCount();
    qsizetype i = 0;
    for (auto m = doc->MemberBegin(); m != doc->MemberEnd(); ++m, ++i) {
      p.At(i, n, 2048);
      if (!m->value.IsObject())
        continue;
      const QString id = JsonValueAsString(m->name);
      TZipcode* zip = zipDict.value(id, nullptr);
      if (!zip) {
        fLog << unit + QStringLiteral(" Data: Cannot find ") + id;
        continue;
      }
      if (const TJsonValue* values = JsonReadArray(m->value, "Numeric Data")) {
        GrowNumeric(dd, values->Size());
        for (rapidjson::SizeType k = 0; k < values->Size(); ++k)
          zip->SetNumbericData(std::int32_t(k), NumberOf((*values)[k]));
      }
    }
    p.Done();
  }

  void AccountData(const TJsonValue* doc)
  {
    TStepProgress p{fReport, fA.Account().AccountName() + QStringLiteral(" Data:")};
    p.Start();
    if (!doc)
      return;
    TDataDefinition& dd = fA.DataDefinition();
    const qsizetype n = doc->MemberCount();
    qsizetype i = 0;
    for (auto m = doc->MemberBegin(); m != doc->MemberEnd(); ++m, ++i) {
      p.At(i, n, 1024);
      if (!m->value.IsObject())
        continue;
      TAccount* account = fA.Account().Find(JsonValueAsString(m->name));
      if (!account)
        continue;
      if (const TJsonValue* values = JsonReadArray(m->value, "Numeric Data")) {
        GrowNumeric(dd, values->Size());
        for (rapidjson::SizeType k = 0; k < values->Size(); ++k)
          account->SetData(std::int32_t(k), NumberOf((*values)[k]));
      }
      if (const TJsonValue* texts = JsonReadArray(m->value, "Text Data")) {
        while (std::int32_t(texts->Size()) > dd.AccountTextCount())
          dd.AddAccountTextField(std::make_unique<TAccountTextDataDefinitionElement>(), true);
        // Every text column is set: the array's values first, the rest empty.
        for (std::int32_t k = 0; k < std::int32_t(account->TextData().size()); ++k)
          account->SetTextData(k, k < std::int32_t(texts->Size()) ? JsonValueAsString((*texts)[k]) : QString());
      }
    }
    p.Done();
  }

  // One assignment file: members name items of the parent level, elements
  // items of the member level; gather gets each member's known items once.
  template <class Parent, class Item, class FindParent, class FindItem, class Apply>
  void Assignment(const TJsonValue* doc, const QString& memberWord, const QString& parentWord, int every,
                  bool reportKnownOnly, const QString& caption, FindParent findParent, FindItem findItem, Apply apply)
  {
    TStepProgress p{fReport, caption};
    p.Start();
    if (!doc)
      return;
    const QString prefix = memberWord + QStringLiteral(" assignment: ");
    const qsizetype n = doc->MemberCount();
    qsizetype i = 0, known = 0;
    for (auto m = doc->MemberBegin(); m != doc->MemberEnd(); ++m, ++i) {
      if (!reportKnownOnly)
        p.At(i, n, every);
      if (!m->value.IsArray())
        continue;
      const QString id = JsonValueAsString(m->name);
      Parent* parent = findParent(id);
      if (!parent) {
        fLog << prefix + QStringLiteral("Can't find ") + parentWord + QLatin1Char(' ') + id;
        continue;
      }
      if (reportKnownOnly)
        p.At(known++, n, every);
      std::vector<Item*> items;
      QSet<Item*> seen;
      for (const TJsonValue& e : m->value.GetArray()) {
        if (!e.IsString()) {
          fLog << prefix + QStringLiteral("Assigning a none-string to ") + parent->ID();
          continue;
        }
        const QString itemID = JsonValueAsString(e);
        Item* item = findItem(itemID);
        if (!item) {
          fLog << prefix + QStringLiteral("Unknown ") + memberWord + QStringLiteral(" (") + itemID + QLatin1Char(')');
          continue;
        }
        if (!seen.contains(item)) {
          seen.insert(item);
          items.push_back(item);
        }
      }
      apply(parent, items);
    }
    p.Done();
  }

  void Roles(const TJsonValue* doc)
  {
    TStepProgress p{fReport, QStringLiteral("Personnel")};
    p.Start();
    if (!doc)
      return;
    const TRoleKeys keys = RepositoryRoleKeys(fA.Territory().TerritoryName(), fA.District().DistrictName(),
                                              fA.Region().RegionName());
    const QString assigned = QStringLiteral("Assigned ");
    const QString tKey = assigned + keys.fTerritory, dKey = assigned + keys.fDistrict;
    const QString rKey = assigned + keys.fRegion, rPlain = assigned + keys.fRegionPlain;
    const qsizetype n = doc->MemberCount();
    qsizetype i = 0;
    for (auto m = doc->MemberBegin(); m != doc->MemberEnd(); ++m, ++i) {
      p.At(i, n, 32);
      if (!m->value.IsObject())
        continue;
      const QString id = JsonValueAsString(m->name);
      TSalesRep* person = fA.Rep().GetSalesRep(id);
      if (!person) {
        fLog << QStringLiteral("Personnel assignment: Can't find ") + id;
        continue;
      }
      QString territory, district, region, regionPlain;
      bool territorySeen = false;
      for (auto r = m->value.MemberBegin(); r != m->value.MemberEnd(); ++r) {
        if (!r->value.IsString())
          continue;
        const QString key = JsonValueAsString(r->name), value = JsonValueAsString(r->value);
        // With the region key equal to the territory key, the second member
        // of that name is the region.
        if (key == tKey && !territorySeen) {
          territory = value;
          territorySeen = true;
        } else if (key == rKey) {
          region = value;
        } else if (key == dKey && district.isEmpty()) {
          district = value;
        } else if (key == rPlain && regionPlain.isEmpty()) {
          regionPlain = value;
        }
      }
      if (region.isEmpty())
        region = regionPlain;
      if (TTerritory* t = territory.isEmpty() ? nullptr : fA.Territory().Find(territory))
        person->SetTerritory(t);
      if (TDistrict* d = district.isEmpty() ? nullptr : fA.District().Find(district))
        person->SetDistrict(d);
      if (TRegion* r = region.isEmpty() ? nullptr : fA.Region().Find(region))
        person->SetRegion(r);
    }
    p.Done();
  }

  void Views(const TJsonValue* doc)
  {
    TStepProgress p{fReport, QStringLiteral("Views")};
    p.Start();
    TViewList& views = fProject.ViewList();
    if (doc) {
      views.Clear();
      views.ReadProperties(*doc, fProject.ViewContext());
    }
    fProject.DeleteInvalid();
    if (views.NoTerritoryView())
      views.Add(TViewList::CreateTerritoryMapView(fProject.ViewContext()));
    if (doc)
      p.Done();
  }

  TProject& fProject;
  TSalesForceAlignment& fA;
  QStringList& fLog;
  const TOnTaskProgress& fReport;
};

}  // namespace

std::unique_ptr<TProject> TRepository::Open()
{
  fErrorLog.clear();
  // The folder is examined before anything is read into a project: a save
  // that was interrupted is completed (or the open refused), and a member
  // that is no plain file of the folder, or a file that two members name,
  // refuses the open.
  TRepositoryFolder folder(fRootFolder);
  CompleteInterruptedSave(folder);
  const QString configEntry = folder.Member(kConfigFile);
  const TReadFile config = ParseFileObject(folder.Read(configEntry), folder.Root() + configEntry);
  TRepositoryFileNames names;
  QStringList unsafeNames;
  if (config.fDoc)
    for (const TNameMember& m : kNameMembers) {
      const QString name = MemberString(*config.fDoc, m.fMember);
      // A name from the file is used only as one plain name in the folder.
      if (name.isEmpty() || IsPlainName(name))
        names.*m.fName = name;
      else
        unsafeNames << QStringLiteral("Config.json: unsafe file name for ") + QString::fromLatin1(m.fMember) +
                           QStringLiteral(" ignored");
    }
  CheckRecordedNames(names);
  const QStringList parsed = {names.fSegmentConfigFile,   names.fAccountConfigFile,      names.fTerritoryConfigFile,
                              names.fDistrictConfigFile,  names.fRegionConfigFile,       kPersonnelFile,
                              kDataConfigFile,            names.fGeoDataFile,            names.fAccountDataFile,
                              names.fGeoAssignmentFile,   names.fAccountAssignmentFile,  names.fTerritoryAssignmentFile,
                              names.fDistrictAssignmentFile, kRolesFile,                 kViewsFile};
  QStringList entries;
  for (const QString& name : parsed)
    entries << folder.Member(name);
  // Not read, but a save would meet them.
  folder.Member(kCacheFile);
  folder.Member(kIgnoreFile);

  auto project = std::make_unique<TProject>(fPreferences);
  fProject = project.get();
  // A failed open leaves no reference to the project it drops.
  auto forget = qScopeGuard([this] { fProject = nullptr; });
  if (fOnProjectHookGUI)
    fOnProjectHookGUI(this, *project);
  // The window closes on every way out.
  std::unique_ptr<IProgressWindow> window = CreateProgressWindow();
  window->Execute();
  const TOnTaskProgress report = window->Callback();
  TSalesForceAlignment& a = project->Alignment();

  // "Config.json"
  report(nullptr, QStringLiteral("Configuration"), 0);
  if (config.fDoc) {
    const TJsonValue& c = *config.fDoc;
    fBaseGeoCountry = MemberString(c, "Country");
    fBaseGeoID = MemberString(c, "Geography ID");
    if (const TJsonValue* v = JsonMember(c, "Geography Version"); v && v->IsNumber())
      JsonReadInteger(c, fBaseGeoVersion, "Geography Version");
    a.Territory().SetTerritoryName(MemberString(c, "First-Level Hierarchy"));
    a.Territory().SetTerritoryNamePlural(MemberString(c, "First-Level Hierarchy Plural"));
    a.District().SetDistrictName(MemberString(c, "Second-Level Hierarchy"));
    a.District().SetDistrictNamePlural(MemberString(c, "Second-Level Hierarchy Plural"));
    a.Region().SetRegionName(MemberString(c, "Third-Level Hierarchy"));
    a.Region().SetRegionNamePlural(MemberString(c, "Third-Level Hierarchy Plural"));
    a.Rep().SetRepsCalled(MemberString(c, "Reps"));
    a.Rep().SetRepsCalledPlural(MemberString(c, "Reps Plural"));
    a.Rep().SetDMsCalled(MemberString(c, "First-Line Managers"));
    a.Rep().SetDMsCalledPlural(MemberString(c, "First-Line Managers Plural"));
    a.Rep().SetRMsCalled(MemberString(c, "Second-Line Managers"));
    a.Rep().SetRMsCalledPlural(MemberString(c, "Second-Line Managers Plural"));
    a.Account().SetAccountName(MemberString(c, "Account Name"));
    a.Account().SetAccountPlural(MemberString(c, "Account Plural"));
    fErrorLog << unsafeNames;
    JsonReadBoolean(c, fSkipViews, "Ignore View File", false);
    report(nullptr, QStringLiteral("Configuration"), 1);
  }
  fNames = names;

  // The other files are parsed side by side; the model takes them below in
  // their order, on this thread.
  std::vector<TReadFile> docs(std::size_t(parsed.size()));
  TAccountNode accounts;
  const QString accountName = a.Account().AccountName(), accountPlural = a.Account().AccountPlural();
  std::exception_ptr readError;
  tbb::task_group reading;
  reading.run([&] {
    try {
      tbb::parallel_for(qsizetype(0), entries.size(), [&](qsizetype i) {
        docs[std::size_t(i)] = ParseFileObject(folder.Read(entries[i]), folder.Root() + entries[i]);
      });
      if (docs[1].fDoc)
        accounts = AccountNode(*docs[1].fDoc, accountName, accountPlural);
    } catch (...) {
      readError = std::current_exception();
    }
  });
  const auto doc = [&docs](int i) -> const TJsonValue* {
    return docs[std::size_t(i)].fDoc ? &*docs[std::size_t(i)].fDoc : nullptr;
  };

  // The base geography, strictly the version named, loads meanwhile.
  try {
    std::unique_ptr<TBaseGeographyList> own;
    const TBaseGeographyList* catalogue = fCatalogue;
    if (!catalogue) {
      own = std::make_unique<TBaseGeographyList>(false);
      catalogue = own.get();
    }
    if (const TBaseGeography* base = catalogue->Find(fBaseGeoCountry, fBaseGeoID, fBaseGeoVersion, true))
      project->LoadBaseGeography(*base, report);
  } catch (...) {
    reading.wait();
    throw;
  }
  reading.wait();
  if (readError)
    std::rethrow_exception(readError);

  TRepositoryReader reader(*project, fErrorLog, report);
  reader.Segments(doc(0));
  reader.AccountConfig(accounts);
  reader.TerritoryConfig(doc(2));
  reader.LevelConfig<TDistrict>(doc(3), "Districts", a.District());
  reader.LevelConfig<TRegion>(doc(4), "Regions", a.Region());
  reader.Personnel(doc(5));
  reader.DataConfig(doc(6));
  reader.GeographyData(doc(7));
  reader.AccountData(doc(8));

  const QString unit = a.Zipcode().ShapeName(), territoryWord = a.Territory().TerritoryName();
  const QString accountWord = a.Account().AccountName(), districtWord = a.District().DistrictName();
  const QString regionWord = a.Region().RegionName();
  const auto findTerritory = [&a](const QString& id) { return a.Territory().Find(id); };
  {
    // Shapes are rebuilt once, for the territories that changed.
    struct TUpdating {
      TTerritoryList& fList;
      ~TUpdating() { fList.SetUpdating(false); }
    } updating{a.Territory()};
    a.Territory().SetUpdating(true);
    const auto& zipDict = a.Zipcode().ZipcodeDict();
    reader.Assignment<TTerritory, TZipcode>(
        doc(9), unit, territoryWord, 16, false, unit + QStringLiteral(" Assignments"), findTerritory,
        [&zipDict](const QString& id) { return zipDict.value(id, nullptr); },
        [](TTerritory* t, const std::vector<TZipcode*>& zips) {
          TTerritoryZips set;
          for (TZipcode* z : zips)
            set.TryAdd(z);
          t->AssignZips(set, false);
        });
  }
  reader.Assignment<TTerritory, TAccount>(
      doc(10), accountWord, territoryWord, 32, true, accountWord + QStringLiteral(" Assignments"), findTerritory,
      [&a](const QString& id) { return a.Account().Find(id); },
      [](TTerritory* t, const std::vector<TAccount*>& accounts) {
        TTerritoryAccounts set;
        for (TAccount* x : accounts)
          set.TryAdd(x);
        t->AssignAccounts(set);
      });
  reader.Assignment<TDistrict, TTerritory>(
      doc(11), territoryWord, districtWord, 16, false, territoryWord + QStringLiteral(" Assignments"),
      [&a](const QString& id) { return a.District().Find(id); }, findTerritory,
      [](TDistrict* d, const std::vector<TTerritory*>& territories) {
        for (TTerritory* t : territories)
          t->SetDistrict(d);
      });
  reader.Assignment<TRegion, TDistrict>(
      doc(12), districtWord, regionWord, 1 << 30, false, QString(), [&a](const QString& id) { return a.Region().Find(id); },
      [&a](const QString& id) { return a.District().Find(id); },
      [](TRegion* r, const std::vector<TDistrict*>& districts) {
        for (TDistrict* d : districts)
          r->AddDistrict(d);
      });
  reader.Roles(doc(13));
  reader.Views(doc(14));

  QHash<QString, QString> read;
  read.insert(folder.Root() + configEntry, config.fDigest);
  for (std::size_t i = 0; i < docs.size(); ++i)
    if (!entries[qsizetype(i)].isEmpty())
      read.insert(folder.Root() + entries[qsizetype(i)], docs[i].fDigest);
  RecordHashes(read);
  window.reset();
  StartWatching();
  forget.dismiss();
  return project;
}
