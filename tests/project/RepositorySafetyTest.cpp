// Folders that are not what a save left: links, special files and colliding
// names are refused without touching anything outside the folder, saves are
// whole whatever moment they are cut off at, and the watcher reports a
// refused member once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/model/NationalAlignment.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/BaseGeographyFile.h"
#include "model/Person.h"
#include "model/Segment.h"
#include "tests/common/PackTestSupport.h"
#include "tests/project/NationalCells.h"
#include "tests/project/RepositoryFixture.h"
#include "views/ViewList.h"

namespace {

using ::testing::HasSubstr;

QString Md5(const QByteArray& bytes)
{
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void Replace(const QString& path, const std::function<void(const QByteArray&)>& make)
{
  QFile::remove(path);
  QDir(path).removeRecursively();
  make(QFile::encodeName(path));
}

void LinkTo(const QString& path, const QString& target)
{
  Replace(path, [&](const QByteArray& p) { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), p.constData()), 0); });
}

// "Config.json" with another name recorded under the member.
void RecordName(const QString& folder, const char* member, const QString& name)
{
  QByteArray config = ReadFile(folder + "Config.json");
  const QRegularExpression value(QStringLiteral("(\"%1\": )\"[^\"]*\"").arg(QLatin1String(member)));
  const QString replaced = QString::fromUtf8(config).replace(value, "\\1\"" + name + "\"");
  ASSERT_NE(replaced, QString::fromUtf8(config));
  WriteFile(folder + "Config.json", replaced.toUtf8());
}

// --- hostile folders ----------------------------------------------------------

struct THostileCase {
  const char* fWhat;
  // Changes the saved folder; outside is a folder beside it holding
  // "secret.json" and the empty folder "dir".
  std::function<void(const QString& folder, const QString& outside)> fMake;
  std::string fMessage;
  // For a folder whose recorded names collide: the names a save is given.
  std::function<void(TRepositoryFileNames&)> fNames = {};
};

TEST_F(TRepositoryTest, HostileFoldersAreRefusedAndNothingOutsideChanges)
{
  const QString outside = fDir.path() + "/outside/";
  QDir().mkpath(outside + "dir");
  WriteFile(outside + "secret.json", "{\"keep\": true}\r\n");
  const auto note = std::string("; a repository is read and written only through plain files of its own folder.");
  const auto caseNote = std::string("; names in a repository are compared without regard to letter case.");
  const THostileCase cases[] = {
      {"Views.json links to a file outside",
       [](const QString& f, const QString& o) { LinkTo(f + "Views.json", o + "secret.json"); },
       "The repository file \"Views.json\" is a symbolic link" + note},
      {"a recorded member links to a file outside",
       [](const QString& f, const QString& o) { LinkTo(f + "Accounts-Data.json", o + "secret.json"); },
       "\"Accounts-Data.json\" is a symbolic link"},
      {"the cache links to a file outside",
       [](const QString& f, const QString& o) { LinkTo(f + "Binary.terivane", o + "secret.json"); },
       "\"Binary.terivane\" is a symbolic link"},
      {".gitignore links to a file outside",
       [](const QString& f, const QString& o) { LinkTo(f + ".gitignore", o + "secret.json"); },
       "\".gitignore\" is a symbolic link"},
      {"Config.json links to a copy outside",
       [](const QString& f, const QString& o) {
         QFile::copy(f + "Config.json", o + "Config.json");
         LinkTo(f + "Config.json", o + "Config.json");
       },
       "\"Config.json\" is a symbolic link"},
      {"a member links to a file not made yet outside",
       [](const QString& f, const QString& o) { LinkTo(f + "Territories-Config.json", o + "new.json"); },
       "\"Territories-Config.json\" is a symbolic link"},
      {"a member links to a folder outside",
       [](const QString& f, const QString& o) { LinkTo(f + "Accounts-Config.json", o + "dir"); },
       "\"Accounts-Config.json\" is a symbolic link"},
      {"a member links to another member",
       [](const QString& f, const QString&) { LinkTo(f + "Accounts-Data.json", "Views.json"); },
       "\"Accounts-Data.json\" is a symbolic link"},
      {"a member is a folder",
       [](const QString& f, const QString&) {
         Replace(f + "Territories-Config.json", [](const QByteArray& p) { ASSERT_EQ(::mkdir(p.constData(), 0755), 0); });
       },
       "The repository file \"Territories-Config.json\" is a folder" + note},
      {"a member is a pipe",
       [](const QString& f, const QString&) {
         Replace(f + "Personnel-Config.json", [](const QByteArray& p) { ASSERT_EQ(::mkfifo(p.constData(), 0644), 0); });
       },
       "The repository file \"Personnel-Config.json\" is a device, a pipe or a socket, not a plain file" + note},
      {"two recorded names are equal",
       [](const QString& f, const QString&) { RecordName(f, "Account Config File", "Accounts-Data.json"); },
       "\"Config.json\" records one file under both \"Accounts Data File\" (\"Accounts-Data.json\") and \"Account "
       "Config File\" (\"Accounts-Data.json\")" + caseNote,
       [](TRepositoryFileNames& n) { n.fAccountConfigFile = n.fAccountDataFile; }},
      {"two recorded names differ in letter case only",
       [](const QString& f, const QString&) { RecordName(f, "Account Config File", "ACCOUNTS-data.json"); },
       "\"Config.json\" records one file under both \"Accounts Data File\" (\"Accounts-Data.json\") and \"Account "
       "Config File\" (\"ACCOUNTS-data.json\")" + caseNote,
       [](TRepositoryFileNames& n) { n.fAccountConfigFile = "ACCOUNTS-data.json"; }},
      {"a recorded name is Config.json",
       [](const QString& f, const QString&) { RecordName(f, "Segment Config File", "config.JSON"); },
       "\"Config.json\" records \"config.JSON\" under \"Segment Config File\", the name of the repository's "
       "configuration \"Config.json\"" + caseNote,
       [](TRepositoryFileNames& n) { n.fSegmentConfigFile = "config.JSON"; }},
      {"a recorded name is the cache's",
       [](const QString& f, const QString&) { RecordName(f, "Geography Data File", "binary.Terivane"); },
       "\"Config.json\" records \"binary.Terivane\" under \"Geography Data File\", the name of the repository's "
       "cache \"Binary.terivane\"" + caseNote,
       [](TRepositoryFileNames& n) { n.fGeoDataFile = "binary.Terivane"; }},
      {"a recorded name is .gitignore's",
       [](const QString& f, const QString&) { RecordName(f, "Third-Level Config File", ".GitIgnore"); },
       "\"Config.json\" records \".GitIgnore\" under \"Third-Level Config File\", the name of the repository's "
       "ignore list \".gitignore\"" + caseNote,
       [](TRepositoryFileNames& n) { n.fRegionConfigFile = ".GitIgnore"; }},
  };
  int row = 0;
  for (const THostileCase& c : cases) {
    SCOPED_TRACE(c.fWhat);
    const QString folder = fDir.path() + "/hostile" + QString::number(row++) + "/";
    QDir().mkpath(folder);
    MakeRepository(folder)->Save(*NewProject());
    auto open = MakeRepository(folder);
    std::unique_ptr<TProject> project = open->Open();
    ASSERT_EQ(open->FileNames().fAccountDataFile, "Accounts-Data.json");
    c.fMake(folder, outside);
    const std::string outsideBefore = FolderState(outside);
    const std::string folderBefore = FolderState(folder);

    auto other = MakeRepository(folder);
    EXPECT_THAT(RefusalOf([&] { other->Open(); }), HasSubstr(c.fMessage));
    EXPECT_EQ(other->Project(), nullptr);
    EXPECT_EQ(other->WatchState(), TRepository::wsIdle);
    if (c.fNames) {
      // The open repository writes its own names; one given names that
      // collide refuses the save.
      auto saver = MakeRepository(folder);
      saver->FileNames() = open->FileNames();
      c.fNames(saver->FileNames());
      EXPECT_THAT(RefusalOf([&] { saver->Save(*project); }), HasSubstr(c.fMessage));
    } else {
      EXPECT_THAT(RefusalOf([&] { open->Save(*project); }), HasSubstr(c.fMessage));
    }
    EXPECT_EQ(FolderState(outside), outsideBefore);
    EXPECT_EQ(FolderState(folder), folderBefore);
    // The project that was open stays open, still watched.
    EXPECT_EQ(open->Project(), project.get());
    EXPECT_EQ(open->WatchState(), TRepository::wsWatching);
    EXPECT_EQ(project->Alignment().Territory().Count(), 3);
    // The main window names the reason when the folder is no repository.
    const bool linkedConfig = c.fMessage.find("\"Config.json\" is a symbolic link") != std::string::npos;
    EXPECT_EQ(TRepository::IsValidRepository(folder, sCatalogue), linkedConfig ? rsInvalid : rsValid);
    EXPECT_EQ(TRepository::ConfigFileProblem(folder).isEmpty(), !linkedConfig);
  }
}

// --- interrupted saves ----------------------------------------------------------

// The digest of each file of a folder but the cache (a save need not write
// the same cache twice), one "name: digest" a line.
using TDigests = std::map<QString, QString>;
TDigests Digests(const QString& folder)
{
  TDigests digests;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    if (name != "Binary.terivane")
      digests[name] = Md5(ReadFile(folder + name));
  return digests;
}

std::string Shown(const TDigests& digests)
{
  std::string text;
  for (const auto& [name, digest] : digests)
    text += (name + ": " + digest + "\n").toStdString();
  return text;
}

struct TTornCase {
  const char* fWhat;
  int fReplaced;        // files already replaced by their temporaries
  bool fRecord = true;  // the save record was written
  // Changes the torn folder further.
  std::function<void(const QString& folder, const QStringList& temporaries, const QStringList& files)> fEdit = {};
  // The save the open gives ('A' the earlier, 'B' the interrupted one), or
  // 0 when it refuses with the message.
  char fGives = 'B';
  std::string fMessage = "";
};

TEST_F(TRepositoryTest, InterruptedSavesAreCompletedOrRefused)
{
  // Save B renames a territory, retitles a person and gives a zip code to
  // another territory: it changes several files.
  const auto saveB = [this](const QString& folder) {
    auto b = NewProject();
    TSalesForceAlignment& a = b->Alignment();
    a.Territory().Find("North")->SetName("Northern");
    a.Rep().GetSalesRep("Bob")->SetJobTitle("Lead");
    a.Territory().Find("West")->AssignZips(a.Zipcode().Zipcode("27001"), false, nullptr, true);
    MakeRepository(folder)->Save(*b);
  };
  const QString folderB = fDir.path() + "/b/";
  QDir().mkpath(folderB);
  saveB(folderB);
  // People get random homes: one project A serves every folder.
  const std::unique_ptr<TProject> projectA = NewProject();
  const QString folderA = fDir.path() + "/a/";
  QDir().mkpath(folderA);
  MakeRepository(folderA)->Save(*projectA);
  const TDigests digestsA = Digests(folderA), digestsB = Digests(folderB);
  ASSERT_NE(digestsA, digestsB);
  const QStringList files = QDir(folderB).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  ASSERT_EQ(files.size(), 18);

  const TTornCase cases[] = {
      {"the record written, no file replaced yet", 0},
      {"half the files replaced", 9},
      {"every file replaced, the record still there", 18},
      {"cut off before the record was written", 0, false, {}, 'A'},
      {"a temporary gone since",
       9,
       true,
       [](const QString& folder, const QStringList& temporaries, const QStringList&) {
         QFile::remove(folder + temporaries[13]);
       },
       0,
       "A save of this repository was interrupted: \"%13\" holds neither what it wrote nor a copy of it (the other "
       "17 of its 18 files do). Nothing was read."},
      {"two replaced files changed since",
       9,
       true,
       [](const QString& folder, const QStringList&, const QStringList& names) {
         WriteFile(folder + names[2], ReadFile(folder + names[2]) + " ");
         WriteFile(folder + names[5], "{}");
       },
       0,
       "\"%2\", \"%5\" hold neither what it wrote nor a copy of it (the other 16 of its 18 files do)"},
      {"a damaged record",
       9,
       true,
       [](const QString& folder, const QStringList&, const QStringList&) {
         WriteFile(folder + ".Saving.terivane", "{\"Files\": [");
       },
       0,
       "A save of this repository was interrupted: its record \".Saving.terivane\" cannot be read (line 1, column "
       "12: Invalid value. (found the end of the file)). Nothing was read. "
       "Restore the folder (for example from version control), or remove \".Saving.terivane\" to open its files as "
       "they are."},
      {"a record that names a file outside the folder",
       0,
       true,
       [](const QString& folder, const QStringList&, const QStringList&) {
         QByteArray record = ReadFile(folder + ".Saving.terivane");
         record.replace("\"Views.json\"", "\"../Views.json\"");
         WriteFile(folder + ".Saving.terivane", record);
       },
       0,
       "its record \".Saving.terivane\" cannot be read (file "},
  };
  int row = 0;
  for (const TTornCase& c : cases) {
    SCOPED_TRACE(c.fWhat);
    const QString folder = fDir.path() + "/torn" + QString::number(row++) + "/";
    QDir().mkpath(folder);
    MakeRepository(folder)->Save(*projectA);
    // The state an interrupted save of B leaves: each file's bytes in a
    // temporary, the record of them, the first files renamed.
    QStringList temporaries;
    QByteArray record = "{\"Files\": [";
    for (qsizetype i = 0; i < files.size(); ++i) {
      const QString temporary = ".~" + QString::number(i, 16).toUpper().rightJustified(12, '0') + ".terivane";
      temporaries << temporary;
      const QByteArray bytes = ReadFile(folderB + files[i]);
      WriteFile(folder + temporary, bytes);
      record += (i ? "," : "") + QStringLiteral("{\"File\": \"%1\", \"Temporary\": \"%2\", \"MD5\": \"%3\"}")
                                     .arg(files[i], temporary, Md5(bytes))
                                     .toUtf8();
    }
    if (c.fRecord)
      WriteFile(folder + ".Saving.terivane", record + "]}");
    for (int i = 0; i < c.fReplaced; ++i)
      ASSERT_EQ(std::rename(QFile::encodeName(folder + temporaries[i]).constData(),
                            QFile::encodeName(folder + files[i]).constData()),
                0)
          << files[i].toStdString();
    if (c.fEdit)
      c.fEdit(folder, temporaries, files);
    const std::string before = FolderState(folder);

    auto repository = MakeRepository(folder);
    if (!c.fGives) {
      QString message = QString::fromStdString(c.fMessage);
      for (int i : {13, 5, 2})
        message.replace("%" + QString::number(i), files[i]);
      EXPECT_THAT(RefusalOf([&] { repository->Open(); }), HasSubstr(message.toStdString()));
      EXPECT_EQ(FolderState(folder), before);
      continue;
    }
    std::unique_ptr<TProject> opened = repository->Open();
    const TDigests& expected = c.fGives == 'A' ? digestsA : digestsB;
    TDigests now = Digests(folder);
    std::erase_if(now, [](const auto& entry) { return entry.first.startsWith(".~"); });
    EXPECT_EQ(Shown(now), Shown(expected));
    EXPECT_EQ(opened->Alignment().Territory().Find("North")->Name(), c.fGives == 'A' ? "North" : "Northern");
    // The record describes the folder as read.
    for (const auto& [path, digest] : repository->FileHash())
      EXPECT_EQ(digest.toStdString(), expected.at(QFileInfo(path).fileName()).toStdString()) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + ".Saving.terivane"));
    // The next save leaves none of the interrupted save's temporaries.
    repository->Save(*opened);
    EXPECT_TRUE(QDir(folder).entryList({".~*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 18);
  }
}

// --- the watcher ---------------------------------------------------------------

TEST_F(TRepositoryWatchTest, MemberTurnedIntoALinkIsReportedOnce)
{
  Open();
  const QString outside = fDir.path() + "/outside.json";
  WriteFile(outside, "{}");
  fPrompts.QueueAnswer(true);
  LinkTo(fFolder + "Views.json", outside);
  ASSERT_TRUE(WaitForCheck(10000));
  ASSERT_EQ(fPrompts.fAskedAfter.size(), 1);
  EXPECT_EQ(fReloads, 1);
  // The main window's reload is refused, and the window watches the folder
  // again.
  EXPECT_THAT(RefusalOf([&] { MakeRepository(fFolder)->Open(); }), HasSubstr("\"Views.json\" is a symbolic link"));
  fRepository->StartWatching();
  Settle();
  // The file the link names is never read as the member: its changes, and
  // changes in the folder that leave the members as they are, ask nothing.
  for (int i = 0; i < 3; ++i) {
    WriteFile(outside, QByteArray("{\"n\": ") + QByteArray::number(i) + "}");
    WriteFile(fFolder + "notes.txt", QByteArray::number(i));
    QThread::msleep(300);
  }
  WaitForCheck(4000);
  Settle();
  EXPECT_EQ(fPrompts.fAskedAfter.size(), 1);
  EXPECT_EQ(fRepository->WatchState(), TRepository::wsWatching);
  for (const auto& [path, digest] : fRepository->FileHash()) {
    if (path.endsWith("/Views.json")) {
      EXPECT_EQ(digest, "");
    }
  }
}

// --- kills at random moments -----------------------------------------------------

// A square grid of cells 0.1 degree wide as a base geography file: codes
// 100000 + k, neighbours across edges.
QString WriteCellGrid(const QString& folder, int side)
{
  std::vector<std::unique_ptr<TZipcode>> units;
  for (int k = 0; k < side * side; ++k) {
    const double lon = -100 + 0.1 * (k % side), lat = 30 + 0.1 * (k / side);
    auto z = std::make_unique<TZipcode>(QString::number(100000 + k), 0, 0);
    z->SetName(QStringLiteral("Cell %1").arg(k));
    z->SetIndex(k);
    z->Location() = TGeoPoint(lon + 0.05, LatitudeToMercator(lat + 0.05));
    auto part = std::make_unique<TGeoPart>();
    for (const auto& [x, y] : {std::pair{lon, lat}, {lon, lat + 0.1}, {lon + 0.1, lat + 0.1}, {lon + 0.1, lat}, {lon, lat}})
      part->AddPoint(x, LatitudeToMercator(y));
    z->EnsureShape().Add(std::move(part));
    units.push_back(std::move(z));
  }
  for (int k = 0; k < side * side; ++k)
    for (const int n : {k - side, k + side, k % side ? k - 1 : -1, (k + 1) % side ? k + 1 : -1})
      if (n >= 0 && n < side * side)
        units[std::size_t(k)]->Neighbors().Add(units[std::size_t(n)].get(), 0);
  TBaseGeography header;
  header.SetCountry("United States");
  header.SetShapeTypeID("CELLGRID");
  header.SetShapeName("Zip Code");
  header.SetShapeNamePlural("Zip Codes");
  header.SetFileVersion(1);
  const QString fileName = folder + "/cells.gbf";
  WriteFile(fileName, WriteBaseGeography(header, units));
  return fileName;
}

// The project the child saves: the national alignment's 500 territories
// and the accounts on a geography (10,000 cells and 50,000 accounts in the
// suite), and two generations of it that differ in every file of the folder.
struct TKillProject {
  std::unique_ptr<TProject> fProject = std::make_unique<TProject>();

  TKillProject(const QString& geography, int accounts)
  {
    fProject->LoadBaseGeography(GeographyEntry(geography));
    TSalesForceAlignment& a = fProject->Alignment();
    a.Account().Segment().Add(std::make_unique<TSegment>("Key"));
    FillNationalAlignment(a, accounts);
    // A person who moves between two territories no one else covers, so
    // that a generation does not depend on the ones before it.
    for (const char* spare : {"Spare A", "Spare B"})
      a.Territory().Add(std::make_unique<TTerritory>(spare, a.DataDefinition().NumericCount(),
                                                     a.Account().Segment().Count()),
                        false);
    a.Rep().Add(std::make_unique<TSalesRep>("Mover", a.Zipcode().Zipcode(0)));
  }

  static QString Marker(int generation) { return generation ? "North B" : "North A"; }

  void Apply(int g)
  {
    TSalesForceAlignment& a = fProject->Alignment();
    const auto territory = [&a](int t) { return a.Territory().Territory(t); };
    a.Rep().SetRepsCalled(g ? "Agent" : "Rep");
    a.DataDefinition().GetData(0)->SetName(g ? "Sales B" : "Sales A");
    a.Zipcode().Zipcode(0)->SetNumbericData(0, 1000 + g);
    territory(g)->AssignZips(a.Zipcode().Zipcode(1), false, nullptr, true);
    a.Account().Segment().GetSegment("Key")->SetPenWidth(1 + g);
    TAccount* first = a.Account().AccountList()[0].get();
    first->SetName(g ? "Account B" : "Account A");
    first->SetData(0, 2000 + g);
    territory(g)->AssignAccounts(a.Account().AccountList()[1].get());
    territory(0)->SetName(Marker(g));
    territory(2)->SetDistrict(a.District().District(g));
    a.District().District(0)->SetName(g ? "District B" : "District A");
    a.Region().Region(0)->SetName(g ? "Region B" : "Region A");
    a.District().District(2)->SetRegion(a.Region().Region(g));
    a.Rep().List()[0]->SetJobTitle(g ? "Lead B" : "Lead A");
    a.Rep().GetSalesRep("Mover")->SetTerritory(a.Territory().Find(g ? "Spare B" : "Spare A"));
    fProject->ViewList().SetSnapToTerritories(g != 0);
  }
};

// Lines the child writes for the parent begin with this.
constexpr char kChildLine[] = "@@ ";

void ChildSays(const std::string& text)
{
  std::cout << kChildLine << text << std::endl;
}

// Only as the child of the kill test: TERIVANE_KILL_CHILD holds the number
// of accounts, the geography, then "expect" and two folders (each generation
// saved once into its folder), or "loop" and one folder (after each
// "go <generation>" line on its input, saves generation after generation
// into it until killed).
TEST(RepositoryKillChild, DISABLED_SavesUntilKilled)
{
  QStringList args = QString::fromLocal8Bit(qgetenv("TERIVANE_KILL_CHILD")).split('|');
  ASSERT_GE(args.size(), 4);
  const int accounts = args.takeFirst().toInt();
  TKillProject child(args[0], accounts);
  if (args[1] == "expect") {
    for (int g = 0; g < 2; ++g) {
      child.Apply(g);
      QElapsedTimer clock;
      clock.start();
      TRepository(args[2 + g], nullptr, {}, {}).Save(*child.fProject);
      ChildSays("saved in " + std::to_string(clock.elapsed()));
    }
    return;
  }
  TRepository repository(args[2], nullptr, {}, {});
  ChildSays("built");
  std::string line;
  if (!std::getline(std::cin, line) || line.rfind("go ", 0) != 0)
    return;
  for (int g = std::stoi(line.substr(3));; g = 1 - g) {
    child.Apply(g);
    ChildSays("saving " + std::to_string(g));
    try {
      repository.Save(*child.fProject);
    } catch (const std::exception& e) {
      // Another child saving into the folder holds its lock.
      if (std::string(e.what()).find(" is in use: ") == std::string::npos)
        throw;
      ChildSays("busy");
      QThread::usleep(500);
      continue;
    }
    ChildSays("saved " + std::to_string(g));
  }
}

// The independent reader: every JSON file parses; the markers of the
// generations agree across the files and with the cache; the digests of the
// files but the cache, as JSON on one line.
const char* const kKillCheck = R"PY(
import hashlib, json, os, struct, sys, zlib
folder = sys.argv[1]
names = sorted(os.listdir(folder))
assert '.Saving.terivane' not in names, 'the save record is left'
digests = {}
for n in names:
    if n.startswith('.~') or n == 'Binary.terivane':
        continue
    raw = open(os.path.join(folder, n), 'rb').read()
    digests[n] = hashlib.md5(raw).hexdigest()
    if n != '.gitignore':
        json.loads(raw.decode('utf-8-sig'))
load = lambda n: json.load(open(os.path.join(folder, n), encoding='utf-8-sig'))
cfg = load('Config.json')
seen = {
    'Config.json': cfg['Reps'] == 'Agent',
    'territories': load(cfg['First-Level Config File'])['Territories'][0]['Name'] == 'North B',
    'districts': load(cfg['Second-Level Config File'])['Districts'][0]['Name'] == 'District B',
    'people': load('Personnel-Config.json')['People'][0]['Job Title'] == 'Lead B',
    'accounts': load(cfg['Account Config File'])['Accounts'][0]['Name'] == 'Account B',
}
assert len(set(seen.values())) == 1, seen
generation = int(seen['Config.json'])
packed = open(os.path.join(folder, 'Binary.terivane'), 'rb').read()
text = zlib.decompress(packed)
count, size = struct.unpack('<ii', text[:8])
assert size == 2 and len(text) == 8 + 2 * count, 'the cache is not one whole string'
markers = [m for m in ('North A', 'North B') if ('"' + m + '"').encode('utf-16-le') in text]
assert markers == ['North B' if generation else 'North A'], markers
print(json.dumps({'generation': generation, 'digests': digests}))
)PY";

struct TKillCheck {
  int fGeneration = -1;
  TDigests fDigests;
  std::string fError;
};

TKillCheck CheckKilledFolder(const QString& folder)
{
  const TPeerResult r = RunPeerPython(kKillCheck, {folder});
  TKillCheck check;
  if (r.fExitCode != 0)
    check.fError = r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  check.fGeneration = out.value("generation").toInt(-1);
  const QJsonObject digests = out.value("digests").toObject();
  for (auto it = digests.begin(); it != digests.end(); ++it)
    check.fDigests[it.key()] = it.value().toString();
  return check;
}

// The folder's files as they are now, as hard links in a new folder: the
// saves that follow replace the folder's files and leave these.
QString Snapshot(const QString& folder, const QString& snapshot)
{
  QDir().mkpath(snapshot);
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    EXPECT_EQ(::link(QFile::encodeName(folder + name).constData(), QFile::encodeName(snapshot + name).constData()), 0);
  return snapshot;
}

// The next line the child writes for the parent; empty when it ended first.
QString ChildLine(QProcess& child, int timeoutMs = 60000)
{
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    while (child.canReadLine()) {
      const QString line = QString::fromUtf8(child.readLine()).trimmed();
      if (line.startsWith(QLatin1String(kChildLine)))
        return line.mid(int(std::strlen(kChildLine)));
    }
    if (child.state() == QProcess::NotRunning || clock.elapsed() >= timeoutMs)
      return QString();
    child.waitForReadyRead(100);
  }
}

std::unique_ptr<QProcess> StartChild(const QString& spec)
{
  auto child = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TERIVANE_KILL_CHILD", spec);
  child->setProcessEnvironment(env);
  child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child->start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=RepositoryKillChild.DISABLED_SavesUntilKilled", "--gtest_also_run_disabled_tests"});
  EXPECT_TRUE(child->waitForStarted(10000));
  return child;
}

// Saves killed at random moments, then two writers killed in turn: every
// open of the folder gives one whole save of the project on the geography.
void KillSaves(const QTemporaryDir& dir, const QString& folder, const QString& geography, int accounts)
{
  // The children make the project of that many accounts.
  const auto startChild = [accounts](const QString& spec) {
    return StartChild(QString::number(accounts) + "|" + spec);
  };
  TBaseGeographyList catalogue(false, dir.path() + "/none");
  auto entry = std::make_unique<TBaseGeography>(geography);
  catalogue.GetCountry(entry->Country())->GetBaseGeographyType(entry->ShapeTypeID())->Add(std::move(entry), false);
  // Opens the folder as the program does: the refusal when it cannot.
  const auto OpenFolder = [&](std::unique_ptr<TRepository>& repository, std::unique_ptr<TProject>& opened) {
    return RefusalOf([&] {
      repository = std::make_unique<TRepository>(folder, nullptr, TOnProjectHookGUI(), TOnReloadRepository(),
                                                 &catalogue);
      opened = repository->Open();
    });
  };

  // Each generation saved once, whole: what a folder may hold.
  TDigests expected[2];
  qint64 saveMs = 0;
  {
    const QString e0 = dir.path() + "/expect0/", e1 = dir.path() + "/expect1/";
    QDir().mkpath(e0);
    QDir().mkpath(e1);
    std::unique_ptr<QProcess> child = startChild(geography + "|expect|" + e0 + "|" + e1);
    for (int g = 0; g < 2; ++g) {
      const QString line = ChildLine(*child);
      ASSERT_TRUE(line.startsWith("saved in ")) << line.toStdString();
      saveMs = std::max(saveMs, line.mid(9).toLongLong());
    }
    ASSERT_TRUE(child->waitForFinished(60000));
    for (int g = 0; g < 2; ++g) {
      const TKillCheck check = CheckKilledFolder(g ? e1 : e0);
      ASSERT_EQ(check.fError, "");
      ASSERT_EQ(check.fGeneration, g);
      expected[g] = check.fDigests;
      ASSERT_EQ(expected[g].size(), 17u);
    }
    for (const QString& name : QDir(e0).entryList(QDir::Files | QDir::Hidden))
      ASSERT_TRUE(QFile::copy(e0 + name, folder + name));
  }

  const unsigned seed = qEnvironmentVariableIsSet("TERIVANE_KILL_SEED")
                            ? unsigned(qEnvironmentVariableIntValue("TERIVANE_KILL_SEED"))
                            : 9511u;
  std::mt19937 random(seed);
  // Half the kills at a moment anywhere in the first save after the go (or
  // a little later), half while the save replaces its files: a moment up to
  // 3 ms after its record appears, which a random moment rarely meets.
  std::uniform_int_distribution<int> moment(0, int(saveMs * 6 / 5) + 1), afterRecord(0, 3000);
  std::printf("kill test: seed %u, a save takes about %lld ms\n", seed, saveMs);
  // The independent reader checks each folder as the open left it, while
  // the next child saves.
  struct TPending {
    int fKill;
    int fGeneration;
    std::future<TKillCheck> fCheck;
  };
  std::vector<TPending> pending;
  const auto collect = [&](TPending& p) {
    const TKillCheck check = p.fCheck.get();
    EXPECT_EQ(check.fError, "") << "kill " << p.fKill;
    EXPECT_EQ(check.fGeneration, p.fGeneration) << "kill " << p.fKill;
    EXPECT_EQ(Shown(check.fDigests), Shown(expected[p.fGeneration])) << "kill " << p.fKill;
  };
  const QByteArray record = QFile::encodeName(folder + ".Saving.terivane");
  const auto recordAppears = [&record](qint64 timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    struct stat st;
    while (::lstat(record.constData(), &st) != 0)
      if (clock.elapsed() > timeoutMs)
        return false;
    return true;
  };
  int generation = 0;
  int completed = 0, recordKills = 0;
  QElapsedTimer total;
  total.start();
  // Children build their projects ahead, while the folder of the kill
  // before is opened.
  std::deque<std::unique_ptr<QProcess>> ready;
  const auto keepReady = [&] {
    while (ready.size() < 2)
      ready.push_back(startChild(geography + "|loop|" + folder));
  };
  keepReady();
  for (int kill = 0; kill < 30; ++kill) {
    std::unique_ptr<QProcess> child = std::move(ready.front());
    ready.pop_front();
    QElapsedTimer phase;
    phase.start();
    ASSERT_EQ(ChildLine(*child), "built");
    const qint64 built = phase.restart();
    const bool duringRenames = kill % 2;
    const int after = duringRenames ? afterRecord(random) : moment(random);
    child->write(QByteArray("go ") + QByteArray::number(1 - generation) + "\n");
    child->waitForBytesWritten(1000);
    ASSERT_TRUE(ChildLine(*child).startsWith("saving ")) << "kill " << kill;
    phase.restart();
    QString when;
    if (duringRenames) {
      const bool seen = recordAppears(10 * saveMs + 10000);
      QElapsedTimer since;
      since.start();
      while (since.nsecsElapsed() < qint64(after) * 1000)
        ;
      when = QStringLiteral("%1 us after the record %2").arg(after).arg(seen ? "appeared" : "(never seen)");
    } else {
      while (phase.elapsed() < after)
        QThread::usleep(200);
      when = QStringLiteral("%1 ms into the save").arg(after);
    }
    ::kill(pid_t(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(10000));
    int saves = 0;
    for (QString line = ChildLine(*child, 0); !line.isEmpty(); line = ChildLine(*child, 0))
      saves += line.startsWith("saved ");
    keepReady();

    phase.restart();
    const bool interrupted = QFileInfo::exists(folder + ".Saving.terivane");
    std::unique_ptr<TRepository> repository;
    std::unique_ptr<TProject> opened;
    const std::string refusal = OpenFolder(repository, opened);
    ASSERT_TRUE(opened) << "kill " << kill << ": " << refusal;
    const qint64 openMs = phase.restart();
    const QString name = opened->Alignment().Territory().Territory(0)->Name();
    ASSERT_TRUE(name == TKillProject::Marker(0) || name == TKillProject::Marker(1)) << "kill " << kill;
    generation = name == TKillProject::Marker(1);
    // The record the open took is that of one whole save.
    for (const auto& [path, digest] : repository->FileHash())
      EXPECT_EQ(digest.toStdString(), expected[generation].at(QFileInfo(path).fileName()).toStdString())
          << "kill " << kill;
    EXPECT_EQ(opened->Alignment().Account().Count(), accounts);
    // The open leaves no temporary of the killed save and no lock.
    EXPECT_EQ(QDir(folder).entryList({".~*", ".Lock*"}, QDir::Files | QDir::Hidden), QStringList()) << "kill " << kill;
    const QString snapshot = Snapshot(folder, dir.path() + "/killed" + QString::number(kill) + "/");
    pending.push_back({kill, generation, std::async(std::launch::async, CheckKilledFolder, snapshot)});
    completed += interrupted;
    recordKills += duringRenames;
    std::printf("kill %2d %s, %d saves done: generation %d%s (child built in %lld ms, opened in %lld ms)\n", kill,
                qPrintable(when), saves, generation, interrupted ? ", the interrupted save completed by the open" : "",
                built, openMs);
    std::fflush(stdout);
  }
  std::printf("kill test: %d of 30 opens completed an interrupted save (%d kills timed by the record); %lld ms for "
              "the 30 kills\n",
              completed, recordKills, total.elapsed());
  // Both kinds of kill landed: before a record (the open found none) and
  // after one (the open completed the save).
  EXPECT_GE(completed, 1);
  EXPECT_GE(30 - completed, 1);

  // Two writers in one folder, each saving in a loop, killed one after the
  // other at random moments: the folder holds one whole save, and opens.
  total.restart();
  int busy = 0;
  for (int round = 0; round < 6; ++round) {
    std::unique_ptr<QProcess> writers[2];
    for (std::unique_ptr<QProcess>& w : writers) {
      keepReady();
      w = std::move(ready.front());
      ready.pop_front();
      ASSERT_EQ(ChildLine(*w), "built") << "round " << round;
    }
    for (int w = 0; w < 2; ++w) {
      writers[w]->write(QByteArray("go ") + QByteArray::number(w) + "\n");
      writers[w]->waitForBytesWritten(1000);
    }
    for (const std::unique_ptr<QProcess>& w : writers) {
      QThread::usleep(unsigned(moment(random)) * 2000u);
      ::kill(pid_t(w->processId()), SIGKILL);
      ASSERT_TRUE(w->waitForFinished(10000));
      for (QString line = ChildLine(*w, 0); !line.isEmpty(); line = ChildLine(*w, 0))
        busy += line == "busy";
    }
    std::unique_ptr<TRepository> repository;
    std::unique_ptr<TProject> opened;
    const std::string refusal = OpenFolder(repository, opened);
    ASSERT_TRUE(opened) << "round " << round << ": " << refusal;
    generation = opened->Alignment().Territory().Territory(0)->Name() == TKillProject::Marker(1);
    for (const auto& [path, digest] : repository->FileHash())
      EXPECT_EQ(digest.toStdString(), expected[generation].at(QFileInfo(path).fileName()).toStdString())
          << "round " << round;
    EXPECT_EQ(QDir(folder).entryList({".~*", ".Lock*"}, QDir::Files | QDir::Hidden), QStringList()) << "round " << round;
    const QString snapshot = Snapshot(folder, dir.path() + "/writers" + QString::number(round) + "/");
    pending.push_back({100 + round, generation, std::async(std::launch::async, CheckKilledFolder, snapshot)});
  }
  std::printf("two writers: 6 rounds in %lld ms, %d saves met the other's lock\n", total.elapsed(), busy);
  // The writers met: one waited for the other at least once.
  EXPECT_GE(busy, 1);
  for (const std::unique_ptr<QProcess>& spare : ready) {
    spare->kill();
    spare->waitForFinished(10000);
  }
  for (TPending& p : pending)
    collect(p);
}

TEST_F(TRepositoryTest, KilledSavesLeaveOneWholeSave)
{
  KillSaves(fDir, fFolder, WriteCellGrid(fDir.path(), 100), 50000);
}

// The same at national size: the zip-code cells of the shared data and
// 200,000 accounts. Long: run it by name with --gtest_also_run_disabled_tests.
TEST_F(TRepositoryTest, DISABLED_KilledNationalSavesLeaveOneWholeSave)
{
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
  const TNationalCells cells;
  ASSERT_TRUE(cells.Error().isEmpty()) << cells.Error().toStdString();
  KillSaves(fDir, fFolder, cells.FileName(), kAccounts);
}

}  // namespace
