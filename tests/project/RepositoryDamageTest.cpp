// Folders a checkout or a crash can leave: members cut short, conflicted by
// git, emptied or not text at all, names that lead out of the folder, and the
// lock of another writer. Each refuses the open, naming what is wrong, and
// changes nothing. A disk that fails a flush fails the save or the open that
// meets it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/model/NationalAlignment.h"
#include "project/RepositoryFolder.h"
#include "tests/project/NationalCells.h"
#include "tests/project/RepositoryFixture.h"

namespace {

using ::testing::HasSubstr;

// The lines of a file's text, its byte-order mark left out.
QList<QByteArray> Lines(const QByteArray& bytes)
{
  QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
  QList<QByteArray> lines = text.split('\n');
  if (!lines.isEmpty() && lines.constLast().isEmpty())
    lines.removeLast();
  return lines;
}

QByteArray Joined(const QList<QByteArray>& lines)
{
  QByteArray out("\xEF\xBB\xBF");
  for (const QByteArray& line : lines)
    out += line + '\n';
  return out;
}

struct TDamage {
  const char* fWhat;
  // The damaged bytes of a member.
  std::function<QByteArray(const QByteArray&)> fMake;
  // What the message says after the file's name; %L stands for the number of
  // the first line left out of a cut file.
  const char* fMessage;
};

const TDamage kDamages[] = {
    {"cut in half at a line",
     [](const QByteArray& bytes) {
       const QList<QByteArray> lines = Lines(bytes);
       return Joined(lines.mid(0, std::max<qsizetype>(1, lines.size() / 2)));
     },
     "is not valid JSON: line %L, column 1: "},
    {"cut in the middle of a line", [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2 + 1); },
     "is not valid JSON: line "},
    {"git's conflict markers",
     [](const QByteArray& bytes) {
       QList<QByteArray> lines = Lines(bytes);
       const QByteArray first = lines.takeFirst();
       lines = QList<QByteArray>{first, "<<<<<<< HEAD\r"} + lines + QList<QByteArray>{"=======\r"} + lines +
               QList<QByteArray>{">>>>>>> theirs\r"};
       return Joined(lines);
     },
     "holds an unresolved merge conflict: line 2 is git's conflict marker \"<<<<<<< HEAD\""},
    {"empty", [](const QByteArray&) { return QByteArray(); },
     "is not valid JSON: line 1, column 1: The document is empty. (found the end of the file)"},
    {"a UTF-16 byte-order mark before UTF-8 JSON",
     [](const QByteArray& bytes) { return "\xFF\xFE" + bytes.mid(3); }, "is not valid JSON: line 1, column 1: "},
    {"binary (a picture)", [](const QByteArray&) { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     "is not valid JSON: line 1, column 1: Invalid value. (found \"\u2030PNG\")"},
};

// Every member an open reads, by the name a save gave it.
QStringList ReadMembers(const TRepository& repository)
{
  const TRepositoryFileNames& n = repository.FileNames();
  return {"Config.json",          "Data-Config.json",        n.fGeoDataFile,           n.fGeoAssignmentFile,
          n.fSegmentConfigFile,   n.fAccountConfigFile,      n.fAccountDataFile,       n.fAccountAssignmentFile,
          n.fTerritoryConfigFile, n.fTerritoryAssignmentFile, n.fDistrictConfigFile,   n.fRegionConfigFile,
          n.fDistrictAssignmentFile, "Personnel-Config.json", "Personnel-to-Roles.json", "Views.json"};
}

// Every entry of the folder with the digest of its bytes, one a line.
std::string FolderDigests(const QString& folder)
{
  QStringList lines;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    const QByteArray digest = QCryptographicHash::hash(ReadFile(folder + name), QCryptographicHash::Md5).toHex();
    lines << name + ": " + QString::fromLatin1(digest);
  }
  return lines.join('\n').toStdString();
}

// Each member an open reads damaged in each way, one at a time: the open
// refuses naming the file, the folder stays as it was, and the repository
// keeps the project and the names it had read.
void DamageEachMember(const QString& folder, const QStringList& members, const std::vector<TDamage>& damages,
                      TRepository& repository, const TProject& opened)
{
  const QString accountData = repository.FileNames().fAccountDataFile;
  const qsizetype accounts = opened.Alignment().Account().Count();
  for (const QString& member : members) {
    const QByteArray good = ReadFile(folder + member);
    for (const TDamage& damage : damages) {
      SCOPED_TRACE(member.toStdString() + ", " + damage.fWhat);
      const QByteArray bad = damage.fMake(good);
      WriteFile(folder + member, bad);
      const std::string before = FolderDigests(folder);
      QString message = QStringLiteral("The repository file \"%1\" ").arg(member) + QString::fromUtf8(damage.fMessage);
      message.replace("%L", QString::number(Lines(bad).size() + 1));
      EXPECT_THAT(RefusalOf([&] { repository.Open(); }), HasSubstr(message.toStdString()));
      EXPECT_EQ(FolderDigests(folder), before);
      EXPECT_EQ(repository.Project(), &opened);
      EXPECT_EQ(repository.FileNames().fAccountDataFile, accountData);
      EXPECT_EQ(opened.Alignment().Account().Count(), accounts);
    }
    WriteFile(folder + member, good);
  }
}

TEST_F(TRepositoryTest, DamagedMembersRefuseTheOpen)
{
  auto project = NewProject();
  auto saver = MakeRepository(fFolder);
  saver->Save(*project);
  const QStringList members = ReadMembers(*saver);
  ASSERT_EQ(members.size(), 16);
  // The repository that has the folder open keeps it as it was read.
  auto repository = MakeRepository(fFolder);
  const std::unique_ptr<TProject> opened = repository->Open();
  const qsizetype accounts = opened->Alignment().Account().Count();
  ASSERT_GT(accounts, 0);
  DamageEachMember(fFolder, members, {std::begin(kDamages), std::end(kDamages)}, *repository, *opened);
  // Mended, the folder opens again.
  EXPECT_EQ(repository->Open()->Alignment().Account().Count(), accounts);
}

TEST_F(TRepositoryTest, DamagedCacheIsNeverRead)
{
  auto project = NewProject();
  MakeRepository(fFolder)->Save(*project);
  const qsizetype accounts = project->Alignment().Account().Count();
  WriteFile(fFolder + "Binary.terivane", "<<<<<<< HEAD\n");
  auto repository = MakeRepository(fFolder);
  std::unique_ptr<TProject> opened = repository->Open();
  EXPECT_EQ(opened->Alignment().Account().Count(), accounts);
  repository->Save(*opened);
  EXPECT_NE(ReadFile(fFolder + "Binary.terivane").left(13), "<<<<<<< HEAD\n");
}

struct TUnsafeName {
  const char* fWhat;
  QString fName;
  // How the message shows it.
  QString fShown;
};

TEST_F(TRepositoryTest, UnsafeRecordedNamesRefuseTheOpen)
{
  const TUnsafeName cases[] = {
      {"a parent folder", "../x.json", "../x.json"},
      {"an absolute path", fDir.path() + "/x.json", fDir.path() + "/x.json"},
      {"a subfolder", "sub/x.json", "sub/x.json"},
      {"a backslash", "sub\\x.json", "sub\\x.json"},
      {"the parent itself", "..", ".."},
      {"a NUL", QString("a") + QChar(0) + "b.json", "a\\x00b.json"},
      {"a newline", "a\nb.json", "a\\x0ab.json"},
  };
  auto project = NewProject();
  MakeRepository(fFolder)->Save(*project);
  const QByteArray config = ReadFile(fFolder + "Config.json");
  WriteFile(fDir.path() + "/x.json", "{\"Accounts\": []}");
  QDir().mkpath(fFolder + "sub");
  WriteFile(fFolder + "sub/x.json", "{\"Accounts\": []}");
  for (const TUnsafeName& c : cases) {
    SCOPED_TRACE(c.fWhat);
    QString text = QString::fromUtf8(config);
    const QString escaped = QString::fromUtf8(QJsonDocument(QJsonArray{c.fName}).toJson(QJsonDocument::Compact))
                                .mid(1)
                                .chopped(1);
    const QRegularExpression value("(\"Account Config File\": )\"[^\"]*\"");
    text.replace(value, "\\1" + escaped);
    ASSERT_NE(text.toUtf8(), config);
    WriteFile(fFolder + "Config.json", text.toUtf8());
    const std::string before = FolderState(fDir.path());
    auto repository = MakeRepository(fFolder);
    EXPECT_EQ(RefusalOf([&] { repository->Open(); }),
              ("\"Config.json\" records \"" + c.fShown +
               "\" under \"Account Config File\", which is no plain file name of the repository folder.")
                  .toStdString());
    EXPECT_EQ(FolderState(fDir.path()), before);
  }
}

// --- one writer at a time ----------------------------------------------------------

QString HostName()
{
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return QString::fromLocal8Bit(host);
}

// The pid of a process that has ended.
qint64 EndedPid()
{
  QProcess p;
  p.start("true", {});
  EXPECT_TRUE(p.waitForFinished(10000));
  return p.processId() ? p.processId() : 0x3FFFFFFF;
}

TEST_F(TRepositoryTest, ALiveLockRefusesAndADeadOneIsTakenOver)
{
  auto project = NewProject();
  MakeRepository(fFolder)->Save(*project);
  const QString lock = fFolder + ".Lock.terivane";
  // This process is alive; a process of another host cannot be asked.
  const QByteArray live = QStringLiteral("pid %1\nhost %2\nuser alice\n").arg(::getpid()).arg(HostName()).toUtf8();
  const qint64 ended = EndedPid();
  const QByteArray elsewhere = QStringLiteral("pid %1\nhost elsewhere.example\nuser bob\n").arg(ended).toUtf8();
  struct TLive {
    QByteArray fLock;
    std::string fWho;
  };
  const TLive held[] = {
      {live, "process " + std::to_string(::getpid()) + " of alice on " + HostName().toStdString()},
      {elsewhere, "process " + std::to_string(ended) + " of bob on elsewhere.example"},
      {"", "an unknown program"},
  };
  for (const TLive& h : held) {
    SCOPED_TRACE(h.fWho);
    WriteFile(lock, h.fLock);
    const std::string before = FolderState(fFolder);
    const std::string message = "The repository folder " + fFolder.toStdString() + " is in use: " + h.fWho +
                                " is saving or opening it (it holds the lock \".Lock.terivane\").";
    EXPECT_THAT(RefusalOf([&] { MakeRepository(fFolder)->Save(*project); }), HasSubstr(message));
    EXPECT_THAT(RefusalOf([&] { MakeRepository(fFolder)->Open(); }), HasSubstr(message));
    EXPECT_EQ(FolderState(fFolder), before);
  }
  // The lock of a process of this host that is gone.
  WriteFile(lock, QStringLiteral("pid %1\nhost %2\nuser carol\n").arg(EndedPid()).arg(HostName()).toUtf8());
  auto repository = MakeRepository(fFolder);
  repository->Save(*project);
  EXPECT_FALSE(QFileInfo::exists(lock));
  WriteFile(lock, QStringLiteral("pid %1\nhost %2\nuser carol\n").arg(EndedPid()).arg(HostName()).toUtf8());
  EXPECT_TRUE(repository->Open());
  EXPECT_FALSE(QFileInfo::exists(lock));
}

TEST_F(TRepositoryTest, TemporariesOfCutOffSavesGo)
{
  auto project = NewProject();
  auto repository = MakeRepository(fFolder);
  repository->Save(*project);
  const QStringList leftovers = {".~00000000000A.terivane", ".~00000000000B.terivane"};
  for (const QString& name : leftovers)
    WriteFile(fFolder + name, "part of a save that was cut off");
  // Names like a temporary's but not one stay.
  WriteFile(fFolder + ".~notes.terivane", "x");
  const auto temporaries = [this] { return QDir(fFolder).entryList({".~*"}, QDir::Files | QDir::Hidden); };
  repository->Save(*project);
  EXPECT_EQ(temporaries(), QStringList{".~notes.terivane"});
  for (const QString& name : leftovers)
    WriteFile(fFolder + name, "part of a save that was cut off");
  EXPECT_TRUE(repository->Open());
  EXPECT_EQ(temporaries(), QStringList{".~notes.terivane"});
}

// Fails the flush of a folder whose number (from 1, counted from now) is
// given; the others go to the disk.
class TFailedFlush {
public:
  explicit TFailedFlush(int failing)
  {
    TRepositoryFolder::sFailSync = [this, failing] { return ++fCalls == failing ? EIO : 0; };
  }
  ~TFailedFlush() { TRepositoryFolder::sFailSync = {}; }
  TFailedFlush(const TFailedFlush&) = delete;
  TFailedFlush& operator=(const TFailedFlush&) = delete;
  int fCalls = 0;
};

TEST_F(TRepositoryTest, FailedFlushesFailTheSaveOrTheOpen)
{
  auto older = NewProject();
  MakeRepository(fFolder)->Save(*older);
  const std::string generationA = FolderState(fFolder);
  auto newer = NewProject();
  newer->Alignment().Territory().Find("North")->SetName("Northern");
  const QString saved = QString::fromLocal8Bit(std::strerror(EIO));
  const std::string afterRecord = "The save stopped after its record \".Saving.terivane\" was written: the next open "
                                  "of the repository completes it.";
  const auto north = [this] { return MakeRepository(fFolder)->Open()->Alignment().Territory().Territory(0)->Name(); };
  const auto temporaries = [this] { return QDir(fFolder).entryList({".~*"}, QDir::Files | QDir::Hidden); };

  // The flushes of a save: the temporaries' entries with the record's
  // temporary (before the point of no return), the record, the renames, the
  // record's removal.
  struct TCase {
    int fFlush;
    std::string fMessage;
  };
  const TCase cases[] = {
      {1, QStringLiteral("Cannot write %1.Saving.terivane: %2").arg(fFolder, saved).toStdString()},
      {2, afterRecord},
      {3, afterRecord},
      {4, QStringLiteral("Cannot write %1: %2. ").arg(fFolder, saved).toStdString() + afterRecord},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fFlush);
    MakeRepository(fFolder)->Save(*older);
    ASSERT_EQ(FolderState(fFolder), generationA);
    auto repository = MakeRepository(fFolder);
    const std::unique_ptr<TProject> opened = repository->Open();
    const auto hashes = repository->FileHash();
    {
      TFailedFlush failing(c.fFlush);
      EXPECT_THAT(RefusalOf([&] { repository->Save(*newer); }), HasSubstr(c.fMessage));
      EXPECT_EQ(failing.fCalls, c.fFlush);
    }
    // Nothing counts as saved.
    EXPECT_EQ(repository->FileHash(), hashes);
    EXPECT_FALSE(QFileInfo::exists(fFolder + ".Lock.terivane"));
    if (c.fFlush == 1) {
      EXPECT_EQ(FolderState(fFolder), generationA);
      EXPECT_EQ(north(), "North");
    } else {
      EXPECT_EQ(north(), "Northern");
    }
    EXPECT_TRUE(temporaries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(fFolder + ".Saving.terivane"));
  }

  // An open that completes a torn save and cannot flush the folder, before or
  // after it removes the record, reads nothing; the next open completes it.
  MakeRepository(fFolder)->Save(*older);
  {
    TFailedFlush failing(2);
    EXPECT_THAT(RefusalOf([&] { MakeRepository(fFolder)->Save(*newer); }), HasSubstr(afterRecord));
  }
  ASSERT_TRUE(QFileInfo::exists(fFolder + ".Saving.terivane"));
  {
    TFailedFlush failing(1);
    EXPECT_THAT(RefusalOf([&] { MakeRepository(fFolder)->Open(); }),
                HasSubstr("A save of this repository was interrupted: it cannot be completed, the folder cannot be "
                          "flushed: " + saved.toStdString() + ". Nothing was read."));
  }
  {
    TFailedFlush failing(2);
    EXPECT_THAT(RefusalOf([&] { MakeRepository(fFolder)->Open(); }),
                HasSubstr(QStringLiteral("A save of this repository that was interrupted was completed, but the folder "
                                         "%1 cannot be flushed: %2. Nothing was read;")
                              .arg(fFolder, saved)
                              .toStdString()));
  }
  EXPECT_FALSE(QFileInfo::exists(fFolder + ".Saving.terivane"));
  EXPECT_TRUE(temporaries().isEmpty());
  EXPECT_EQ(north(), "Northern");
}

// At national size (the zip-code cells of the shared data, 500 territories,
// 200,000 accounts): every member cut in half or conflicted, unsafe names,
// and a disk that fills up while a save writes; each is refused, the folder
// stays as it was and the project that was open stays open. The full disk
// needs a small file system of its own: TERIVANE_SMALL_DISK names an empty
// folder on one (scripts/national-repository mounts one); without it that
// part is left out. Long: run it by name with --gtest_also_run_disabled_tests.
TEST_F(TRepositoryTest, DISABLED_NationalRepositorySurvivesDamageAndAFullDisk)
{
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
  const TNationalCells cells;
  ASSERT_TRUE(cells.Error().isEmpty()) << cells.Error().toStdString();
  TBaseGeographyList catalogue(false, fDir.path() + "/none");
  auto entry = std::make_unique<TBaseGeography>(cells.FileName());
  auto project = std::make_unique<TProject>();
  project->LoadBaseGeography(*entry);
  FillNationalAlignment(project->Alignment());
  catalogue.GetCountry(entry->Country())->GetBaseGeographyType(entry->ShapeTypeID())->Add(std::move(entry), false);
  const auto repositoryOf = [&catalogue](const QString& folder) {
    return std::make_unique<TRepository>(folder, nullptr, TOnProjectHookGUI(), TOnReloadRepository(), &catalogue);
  };
  QElapsedTimer clock;
  clock.start();
  auto saver = repositoryOf(fFolder);
  saver->Save(*project);
  const qint64 saveMs = clock.restart();
  auto repository = repositoryOf(fFolder);
  const std::unique_ptr<TProject> opened = repository->Open();
  std::printf("national repository: saved in %lld ms, opened in %lld ms\n", saveMs, clock.restart());
  const TSalesForceAlignment& a = opened->Alignment();
  ASSERT_EQ(a.Zipcode().Count(), 37396);
  ASSERT_EQ(a.Territory().Count(), 500);
  ASSERT_EQ(a.Account().Count(), kAccounts);
  const std::string whole = FolderDigests(fFolder);

  const QStringList members = ReadMembers(*saver);
  DamageEachMember(fFolder, members, {kDamages[0], kDamages[2]}, *repository, *opened);
  const QByteArray config = ReadFile(fFolder + "Config.json");
  for (const QString& name : {QStringLiteral("../x.json"), QStringLiteral("a\nb.json")}) {
    QString text = QString::fromUtf8(config);
    const QString escaped =
        QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    text.replace(QRegularExpression("(\"First-Level Config File\": )\"[^\"]*\""), "\\1" + escaped);
    WriteFile(fFolder + "Config.json", text.toUtf8());
    EXPECT_THAT(RefusalOf([&] { repository->Open(); }),
                HasSubstr("which is no plain file name of the repository folder"));
  }
  WriteFile(fFolder + "Config.json", config);
  EXPECT_EQ(FolderDigests(fFolder), whole);
  std::printf("national repository: %lld damaged folders refused in %lld ms\n", members.size() * 2 + 2,
              clock.restart());

  const QString small = qEnvironmentVariable("TERIVANE_SMALL_DISK");
  if (small.isEmpty())
    return;
  const QString disk = small + "/repo/", filler = small + "/filler";
  ASSERT_TRUE(QDir().mkpath(disk));
  repositoryOf(disk)->Save(*project);
  const std::string generationA = FolderDigests(disk);
  qint64 size = 0;
  for (const QFileInfo& f : QDir(disk).entryInfoList(QDir::Files | QDir::Hidden))
    size += f.size();
  project->Alignment().Territory().Territory(0)->SetName("T0 changed");
  // Room for half of a save's temporaries, then for little more than the
  // folder's lock (an open takes it too).
  for (const qint64 room : {size / 2, qint64(64 << 10)}) {
    SCOPED_TRACE(room);
    const qint64 free = QStorageInfo(disk).bytesAvailable();
    ASSERT_GT(free, room);
    QFile fill(filler);
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'x');
    for (qint64 left = free - room; left > 0; left -= block.size())
      if (fill.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
        break;
    fill.close();
    EXPECT_THAT(RefusalOf([&] { repositoryOf(disk)->Save(*project); }), HasSubstr("Cannot write "));
    EXPECT_EQ(FolderDigests(disk), generationA);
    EXPECT_EQ(repositoryOf(disk)->Open()->Alignment().Territory().Territory(0)->Name(), "T0");
    QFile::remove(filler);
  }
  repositoryOf(disk)->Save(*project);
  EXPECT_EQ(repositoryOf(disk)->Open()->Alignment().Territory().Territory(0)->Name(), "T0 changed");
  std::printf("national repository: a full disk refused the save twice (%lld bytes a generation)\n", size);
}

}  // namespace
