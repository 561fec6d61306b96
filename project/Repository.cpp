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
#include "support/Parallel.h"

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
#include "support/ProgressWindow.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/RepositoryFolder.h"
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
// The save record and the lock (see RepositoryFolder.h).
const QString& kSaveRecordFile = kRepositorySaveRecordFile;
const QString& kLockFile = kRepositoryLockFile;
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

QString Md5Hex(const QByteArray& bytes) { return RepositoryMd5Hex(bytes); }

QString MemberRefusal(const QString& entry, TEntryKind kind) { return RepositoryMemberRefusal(entry, kind); }

[[noreturn]] void Refuse(const QString& text) { RepositoryRefuse(text); }

QString MemberString(const TJsonValue& obj, const char* name)
{
  QString value;
  JsonReadString(obj, value, name, QString());
  return value;
}

// One file read: the parsed top-level object (none when the file is
// missing or not an object) and the digest of its bytes (empty when it is
// missing).
struct TReadFile {
  std::optional<TJsonDocument> fDoc;
  QString fDigest;
};

// A member of the folder as an open reads it: a file that cannot be read or
// is not JSON refuses the open (taken for a missing one, it would be written
// empty by the next save), naming the file.
TReadFile ReadMember(const TFileAt& file, const QString& entry)
{
  TReadFile read;
  if (file.fKind == ekMissing)
    return read;
  if (!file.Read())
    Refuse(QStringLiteral("The repository file \"%1\" cannot be read: %2. Nothing was read.")
               .arg(entry, ErrnoText(file.fError)));
  read.fDigest = Md5Hex(file.fBytes);
  TJsonDocument doc = ParseRepositoryJson(file.fBytes, entry);
  if (doc.IsObject())
    read.fDoc = std::move(doc);
  return read;
}

// A file named by its path, as the questions that never raise read it: none
// when it is missing, unreadable, no JSON or no object. A link as its last
// part is not followed.
std::optional<TJsonDocument> ReadObjectFile(const QString& path)
{
  const TFileAt file = ReadFileAt(AT_FDCWD, QFile::encodeName(path));
  TJsonDocument doc;
  if (!file.Read() || !RepositoryJsonProblem(file.fBytes, &doc).isEmpty() || !doc.IsObject())
    return std::nullopt;
  return doc;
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

QString MatchEntry(const QStringList& entries, const QString& name, QStringList* clash = nullptr)
{
  return MatchRepositoryEntry(entries, name, clash);
}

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
    {kLockFile, "lock"},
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
    if (!IsPlainName(name)) {
      // Control characters are shown by their codes.
      QString shown;
      for (const QChar c : name)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7F
                     ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                     : QString(c);
      Refuse(QStringLiteral("\"%1\" records \"%2\" under \"%3\", which is no plain file name of the repository folder.")
                 .arg(kConfigFile, shown, member));
    }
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
    lines = QString::fromUtf8(RepositoryUtf8(file.fBytes)).split(QLatin1Char('\n'));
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
  } catch (const std::runtime_error&) {
    // What the readers raise for a folder they cannot read; a fault of the
    // program itself is no answer about the folder and goes on.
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
  } catch (const std::runtime_error&) {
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
  par::parallel_for(qsizetype(0), paths.size(), [&](qsizetype i) {
    hashes[std::size_t(i)] = {paths[i], Md5Of(paths[i])};
  });
  return hashes;
}

void TRepository::RecordHashes(const QHash<QString, QString>& known)
{
  const QStringList paths = WatchedFiles();
  fFileHash.assign(std::size_t(paths.size()), {});
  par::parallel_for(qsizetype(0), paths.size(), [&](qsizetype i) {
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

namespace {

// One file a save writes: its entry in the folder and how its text is built.
struct TSaveFile {
  QString fEntry;
  std::function<QByteArray()> fBuild;
  // False when the user skipped it (another program holds it).
  bool fWriting = true;
};

// The sixteen JSON files in their order, then the cache, then ".gitignore",
// each under the entry its name matches; nothing is written unless every
// entry can be.
std::vector<TSaveFile> SaveFiles(const TRepositoryFolder& folder, TProject& project,
                                 const TRepositoryFileNames& names, bool skipViews)
{
  const TSalesForceAlignment& a = project.Alignment();
  using TBuild = std::function<QByteArray()>;
  const std::vector<std::pair<QString, TBuild>> files = {
      {kConfigFile, [&a, &names, skipViews] { return ConfigText(a, names, skipViews); }},
      {kDataConfigFile, [&a] { return DataConfigText(a); }},
      {names.fGeoDataFile, [&a] { return GeographyDataText(a); }},
      {names.fGeoAssignmentFile, [&a] { return GeographyAssignmentText(a); }},
      {names.fSegmentConfigFile, [&a] { return SegmentText(a); }},
      {names.fAccountConfigFile, [&a] { return AccountConfigText(a); }},
      {names.fAccountDataFile, [&a] { return AccountDataText(a); }},
      {names.fAccountAssignmentFile, [&a] { return AccountAssignmentText(a); }},
      {names.fTerritoryConfigFile, [&a] { return BasicListText("Territories", a.Territory().List()); }},
      {names.fTerritoryAssignmentFile, [&a] { return TerritoryAssignmentText(a); }},
      {names.fDistrictConfigFile, [&a] { return BasicListText("Districts", a.District().List()); }},
      {names.fRegionConfigFile, [&a] { return BasicListText("Regions", a.Region().List()); }},
      {names.fDistrictAssignmentFile, [&a] { return DistrictAssignmentText(a); }},
      {kPersonnelFile, [&a] { return PersonnelText(a); }},
      {kRolesFile, [&a] { return RolesText(a); }},
      {kViewsFile, [&project] { return ViewsText(project); }},
      {kCacheFile, {}},
      {kIgnoreFile, {}},
  };
  std::vector<TSaveFile> out;
  out.reserve(files.size());
  for (const auto& [name, build] : files)
    out.push_back({folder.Member(name), build});
  const QByteArray ignore = IgnoreText(folder.Read(out.back().fEntry));
  out.back().fBuild = [ignore] { return ignore; };
  return out;
}

// Another program holding a file: the user closes it or skips that file.
// Asked in the files' order, before anything is written.
void AskToCloseFiles(const TRepositoryFolder& folder, std::vector<TSaveFile>& files)
{
  for (TSaveFile& f : files)
    f.fWriting = EnsureFileClosed(folder.Root() + f.fEntry);
}

// Writes each file's new bytes into a temporary of its own: the texts only
// read the project, so they are built and written side by side, the cache on
// this thread meanwhile, ".gitignore" last. A failure removes every
// temporary written and raises the first failure in the files' order.
std::vector<TSavedFile> WriteTemporaries(const TRepositoryFolder& folder, const std::vector<TSaveFile>& files)
{
  const std::size_t cacheIndex = files.size() - 2, ignoreIndex = files.size() - 1;
  std::vector<TSavedFile> saved(files.size());
  std::vector<std::exception_ptr> errors(files.size());
  const auto write = [&](std::size_t i) {
    if (!files[i].fWriting)
      return;
    try {
      const QByteArray bytes = files[i].fBuild();
      TSavedFile& f = saved[i];
      const QString temporary = RepositoryTemporaryName();
      // The digest is taken while the bytes go to the disk.
      QString digest;
      par::task_group digesting;
      digesting.run([&] { digest = Md5Hex(bytes); });
      const QString why =
          WriteNewFileAt(folder.Fd(), QFile::encodeName(temporary), bytes, folder.Mode(files[i].fEntry));
      digesting.wait();
      if (!why.isEmpty())
        Refuse(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(folder.Root() + files[i].fEntry), why));
      f = {files[i].fEntry, temporary, digest};
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  par::task_group texts;
  for (std::size_t i = 0; i < cacheIndex; ++i)
    texts.run([&write, i] { write(i); });
  write(cacheIndex);
  texts.wait();
  write(ignoreIndex);
  std::erase_if(saved, [](const TSavedFile& f) { return f.fTemporary.isEmpty(); });
  for (const std::exception_ptr& e : errors)
    if (e) {
      for (const TSavedFile& f : saved)
        folder.Remove(f.fTemporary);
      std::rethrow_exception(e);
    }
  return saved;
}

// The changes a save makes to the model come first, on this thread: the
// member orders of the assignment files, and the account order the cache's
// writer leaves (only the text of accounts out of ID order waits for the
// cache's, held meanwhile). The cache keeps the project's own file name: it
// is no document of its own.
void PrepareModel(TProject& project, TSaveFile& cacheFile, QByteArray& held)
{
  TSalesForceAlignment& a = project.Alignment();
  OrderMembersByID(a);
  const bool accountsInOrder = AccountsInIDOrder(a.Account().AccountList());
  if (!accountsInOrder)
    held = project.JSONText();
  cacheFile.fBuild = [&project, &held, accountsInOrder] {
    return ProjectFileBytes(accountsInOrder ? project.JSONText() : held, true);
  };
}

// The digest of every file the save wrote, by its path.
QHash<QString, QString> WrittenDigests(const TRepositoryFolder& folder, const std::vector<TSavedFile>& saved)
{
  QHash<QString, QString> written;
  for (const TSavedFile& f : saved)
    written.insert(folder.Root() + f.fEntry, f.fDigest);
  return written;
}

}  // namespace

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

  // Watching pauses while the files are written and resumes on the folder
  // held now, also when a step raises; the folder's lock is gone by then.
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
  TRepositoryFolder folder(fRootFolder);
  folder.RemoveLeftoverTemporaries();
  std::vector<TSaveFile> files = SaveFiles(folder, project, fNames, fSkipViews);
  AskToCloseFiles(folder, files);
  QByteArray cache;
  PrepareModel(project, files[files.size() - 2], cache);
  const std::vector<TSavedFile> saved = WriteTemporaries(folder, files);
  folder.Commit(saved);
  folder.Unlock();
  RecordHashes(WrittenDigests(folder, saved));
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

  TSalesForceAlignment& Alignment() const { return fA; }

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

  // The zip codes of each territory; shapes are rebuilt once, for the
  // territories that changed.
  void ZipAssignment(const TJsonValue* doc)
  {
    TTerritoryList& territories = fA.Territory();
    struct TUpdating {
      TTerritoryList& fList;
      ~TUpdating() { fList.SetUpdating(false); }
    } updating{territories};
    territories.SetUpdating(true);
    const QString unit = fA.Zipcode().ShapeName();
    const auto& zipDict = fA.Zipcode().ZipcodeDict();
    Assignment<TTerritory, TZipcode>(
        doc, unit, territories.TerritoryName(), 16, false, unit + QStringLiteral(" Assignments"),
        [this](const QString& id) { return FindTerritory(id); },
        [&zipDict](const QString& id) { return zipDict.value(id, nullptr); },
        [](TTerritory* t, const std::vector<TZipcode*>& zips) {
          TTerritoryZips set;
          for (TZipcode* z : zips)
            set.TryAdd(z);
          t->AssignZips(set, false);
        });
  }

  void AccountAssignment(const TJsonValue* doc)
  {
    const QString accountWord = fA.Account().AccountName();
    Assignment<TTerritory, TAccount>(
        doc, accountWord, fA.Territory().TerritoryName(), 32, true, accountWord + QStringLiteral(" Assignments"),
        [this](const QString& id) { return FindTerritory(id); },
        [this](const QString& id) { return fA.Account().Find(id); },
        [](TTerritory* t, const std::vector<TAccount*>& accounts) {
          TTerritoryAccounts set;
          for (TAccount* x : accounts)
            set.TryAdd(x);
          t->AssignAccounts(set);
        });
  }

  void TerritoryAssignment(const TJsonValue* doc)
  {
    const QString territoryWord = fA.Territory().TerritoryName();
    Assignment<TDistrict, TTerritory>(
        doc, territoryWord, fA.District().DistrictName(), 16, false, territoryWord + QStringLiteral(" Assignments"),
        [this](const QString& id) { return fA.District().Find(id); },
        [this](const QString& id) { return FindTerritory(id); },
        [](TDistrict* d, const std::vector<TTerritory*>& territories) {
          for (TTerritory* t : territories)
            t->SetDistrict(d);
        });
  }

  void DistrictAssignment(const TJsonValue* doc)
  {
    Assignment<TRegion, TDistrict>(
        doc, fA.District().DistrictName(), fA.Region().RegionName(), 1 << 30, false, QString(),
        [this](const QString& id) { return fA.Region().Find(id); },
        [this](const QString& id) { return fA.District().Find(id); },
        [](TRegion* r, const std::vector<TDistrict*>& districts) {
          for (TDistrict* d : districts)
            r->AddDistrict(d);
        });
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

private:
  TTerritory* FindTerritory(const QString& id) const { return fA.Territory().Find(id); }

  TProject& fProject;
  TSalesForceAlignment& fA;
  QStringList& fLog;
  const TOnTaskProgress& fReport;
};

// "Config.json" as an open reads it, the names it records and the entries
// of the members they name, in reading order.
struct TOpenedConfig {
  QString fEntry;
  TReadFile fFile;
  TRepositoryFileNames fNames;
  QStringList fEntries;
};

// Reads "Config.json" and examines every member before anything is read
// into a project: a member that is no plain file of the folder, a file that
// two members name, or a recorded name that is no plain file name (a save
// would go on without that member) refuses the open.
TOpenedConfig ReadConfig(const TRepositoryFolder& folder)
{
  TOpenedConfig config;
  config.fEntry = folder.Member(kConfigFile);
  config.fFile = ReadMember(folder.Read(config.fEntry), config.fEntry);
  TRepositoryFileNames& names = config.fNames;
  if (config.fFile.fDoc)
    for (const TNameMember& m : kNameMembers)
      names.*m.fName = MemberString(*config.fFile.fDoc, m.fMember);
  CheckRecordedNames(names);
  for (const QString& name :
       {names.fSegmentConfigFile, names.fAccountConfigFile, names.fTerritoryConfigFile, names.fDistrictConfigFile,
        names.fRegionConfigFile, kPersonnelFile, kDataConfigFile, names.fGeoDataFile, names.fAccountDataFile,
        names.fGeoAssignmentFile, names.fAccountAssignmentFile, names.fTerritoryAssignmentFile,
        names.fDistrictAssignmentFile, kRolesFile, kViewsFile})
    config.fEntries << folder.Member(name);
  // Not read, but a save would meet them.
  folder.Member(kCacheFile);
  folder.Member(kIgnoreFile);
  return config;
}

// The level words of "Config.json" into the alignment; the base geography
// it names and "Ignore View File" for the repository.
struct TConfigSettings {
  QString& fCountry;
  QString& fGeographyID;
  std::int32_t& fVersion;
  bool& fSkipViews;
};

void ApplyConfig(const TJsonValue& c, TSalesForceAlignment& a, const TConfigSettings& out)
{
  out.fCountry = MemberString(c, "Country");
  out.fGeographyID = MemberString(c, "Geography ID");
  if (const TJsonValue* v = JsonMember(c, "Geography Version"); v && v->IsNumber())
    JsonReadInteger(c, out.fVersion, "Geography Version");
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
  JsonReadBoolean(c, out.fSkipViews, "Ignore View File", false);
}

// The members an open reads besides "Config.json", parsed, in the order of
// the config's entries.
struct TReadMembers {
  std::vector<TReadFile> fDocs;
  TAccountNode fAccounts;

  const TJsonValue* Doc(int i) const { return fDocs[std::size_t(i)].fDoc ? &*fDocs[std::size_t(i)].fDoc : nullptr; }
};

// Parses the members side by side (the account records read ahead) while
// loadGeography runs on this thread. A damaged member refuses the open; of
// several, the first in the entries' order.
TReadMembers ReadMembers(const TRepositoryFolder& folder, const QStringList& entries, const TSalesForceAlignment& a,
                         const std::function<void()>& loadGeography)
{
  TReadMembers read;
  std::vector<TReadFile>& docs = read.fDocs;
  docs.resize(std::size_t(entries.size()));
  const QString accountName = a.Account().AccountName(), accountPlural = a.Account().AccountPlural();
  std::vector<std::exception_ptr> readErrors(docs.size() + 1);
  par::task_group reading;
  reading.run([&] {
    par::parallel_for(qsizetype(0), entries.size(), [&](qsizetype i) {
      try {
        docs[std::size_t(i)] = ReadMember(folder.Read(entries[i]), entries[i]);
      } catch (...) {
        readErrors[std::size_t(i)] = std::current_exception();
      }
    });
    try {
      if (docs[1].fDoc)
        read.fAccounts = AccountNode(*docs[1].fDoc, accountName, accountPlural);
    } catch (...) {
      readErrors.back() = std::current_exception();
    }
  });
  try {
    loadGeography();
  } catch (...) {
    reading.wait();
    throw;
  }
  reading.wait();
  for (const std::exception_ptr& e : readErrors)
    if (e)
      std::rethrow_exception(e);
  return read;
}

// The base geography, strictly the version named, from the catalogue (or
// the installed geographies without one).
void LoadNamedGeography(TProject& project, const TBaseGeographyList* catalogue, const QString& country,
                        const QString& id, std::int32_t version, const TOnTaskProgress& report)
{
  std::unique_ptr<TBaseGeographyList> own;
  if (!catalogue) {
    own = std::make_unique<TBaseGeographyList>(false);
    catalogue = own.get();
  }
  if (const TBaseGeography* base = catalogue->Find(country, id, version, true))
    project.LoadBaseGeography(*base, report);
}

// The members into the project, on this thread in their order: the lists,
// their data, then the assignments and the views.
void ReadIntoProject(TRepositoryReader& reader, TReadMembers& m)
{
  reader.Segments(m.Doc(0));
  reader.AccountConfig(m.fAccounts);
  reader.TerritoryConfig(m.Doc(2));
  reader.LevelConfig<TDistrict>(m.Doc(3), "Districts", reader.Alignment().District());
  reader.LevelConfig<TRegion>(m.Doc(4), "Regions", reader.Alignment().Region());
  reader.Personnel(m.Doc(5));
  reader.DataConfig(m.Doc(6));
  reader.GeographyData(m.Doc(7));
  reader.AccountData(m.Doc(8));
  reader.ZipAssignment(m.Doc(9));
  reader.AccountAssignment(m.Doc(10));
  reader.TerritoryAssignment(m.Doc(11));
  reader.DistrictAssignment(m.Doc(12));
  reader.Roles(m.Doc(13));
  reader.Views(m.Doc(14));
}

// The digest of every file the open read, by its path.
QHash<QString, QString> ReadDigests(const TRepositoryFolder& folder, const TOpenedConfig& config,
                                    const TReadMembers& members)
{
  QHash<QString, QString> read;
  read.insert(folder.Root() + config.fEntry, config.fFile.fDigest);
  for (std::size_t i = 0; i < members.fDocs.size(); ++i)
    if (!config.fEntries[qsizetype(i)].isEmpty())
      read.insert(folder.Root() + config.fEntries[qsizetype(i)], members.fDocs[i].fDigest);
  return read;
}

}  // namespace

std::unique_ptr<TProject> TRepository::Open()
{
  fErrorLog.clear();
  // A failed open leaves the repository's names and settings as they were.
  auto keep = qScopeGuard([this, names = fNames, skipViews = fSkipViews, country = fBaseGeoCountry,
                           id = fBaseGeoID, version = fBaseGeoVersion] {
    fNames = names;
    fSkipViews = skipViews;
    fBaseGeoCountry = country;
    fBaseGeoID = id;
    fBaseGeoVersion = version;
  });
  // The folder is examined before anything is read into a project: a save
  // that was interrupted is completed (or the open refused), and a member
  // that is no plain file of the folder, or a file that two members name,
  // refuses the open.
  TRepositoryFolder folder(fRootFolder);
  folder.CompleteInterruptedSave();
  folder.RemoveLeftoverTemporaries();
  const TOpenedConfig config = ReadConfig(folder);

  auto project = std::make_unique<TProject>(fPreferences);
  // A failed open leaves no reference to the project it drops: the project
  // held before stays the repository's.
  auto forget = qScopeGuard([this, previous = fProject] { fProject = previous; });
  fProject = project.get();
  if (fOnProjectHookGUI)
    fOnProjectHookGUI(this, *project);
  // The window closes on every way out.
  std::unique_ptr<IProgressWindow> window = CreateProgressWindow();
  window->Execute();
  const TOnTaskProgress report = window->Callback();
  TSalesForceAlignment& a = project->Alignment();

  report(nullptr, QStringLiteral("Configuration"), 0);
  if (config.fFile.fDoc) {
    ApplyConfig(*config.fFile.fDoc, a, {fBaseGeoCountry, fBaseGeoID, fBaseGeoVersion, fSkipViews});
    report(nullptr, QStringLiteral("Configuration"), 1);
  }
  fNames = config.fNames;
  TReadMembers members = ReadMembers(folder, config.fEntries, a, [&] {
    LoadNamedGeography(*project, fCatalogue, fBaseGeoCountry, fBaseGeoID, fBaseGeoVersion, report);
  });
  TRepositoryReader reader(*project, fErrorLog, report);
  ReadIntoProject(reader, members);

  const QHash<QString, QString> read = ReadDigests(folder, config, members);
  folder.Unlock();
  RecordHashes(read);
  window.reset();
  StartWatching();
  forget.dismiss();
  keep.dismiss();
  return project;
}
