/*
 * Builds small geography packs in a temporary folder, installs them over a seeded data tree and
 * checks what ends up on disk, which messages come back and which packs are refused. A fixture
 * test writes a pack, opens it with a reader and lets the installer put its entries under the data
 * folder. Refusal tests compare tree snapshots, so a stray or lost file shows. Packs lie beside
 * the data folder, hence a snapshot of the whole root has to allow for the pack file itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "PackTestSupport.h"
#include "TestSupport.h"
#include "geography/GeographyPack.h"
#include "support/Files.h"
#include "support/IniFile.h"

namespace {

// A data folder D inside a temporary root that also holds a sentinel tree
// outside D.
class PackInstallTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fRoot.isValid());
    fData = fRoot.filePath("data");
    QDir().mkpath(fData);
    WriteTextFile(fRoot.filePath("outside/sentinel.txt"), "keep");
    WriteTextFile(fData + "/US/geo/old.gbf", "old");
    WriteTextFile(fData + "/US/geo/User.brg", "links");
    WriteTextFile(fData + "/US/other/keep.gbf", "other");
  }

  // Writes each pack under a new name, p1.tvg, p2.tvg and so on, in the root beside the data
  // folder. The count starts again with each test, since GoogleTest builds a fresh fixture for it.
  QString Pack(const std::vector<TPyEntry>& entries, bool tagged = true)
  {
    const QString file = fRoot.filePath(QStringLiteral("p%1.tvg").arg(++fCount));
    MakePythonPack(file, entries, tagged);
    return file;
  }

  // Installs and returns the messages; refused: the refusal's text.
  QStringList Install(const QString& file, QString* refused = nullptr, std::uint64_t ceiling = 0)
  {
    // Opened outside the try, so only a refusal from Install is caught; an exception for a file
    // that cannot be read as a pack goes through to the test.
    TGeographyPackReader reader(file);
    TGeographyPackInstaller installer;
    // A ceiling of 0 keeps the limit the installer took from the settings.
    if (ceiling > 0)
      installer.fMaximumBytes = ceiling;
    // A refusal the caller did not ask for fails the test. When one is expected but does not come,
    // the caller's string stays as it was, so the caller has to check its text.
    try {
      installer.Install(reader, fData);
    } catch (const EPackRefused& e) {
      if (refused)
        *refused = QString::fromUtf8(e.what());
      else
        ADD_FAILURE() << e.what();
    }
    return installer.Messages();
  }

  QString Data(const QString& rel) const { return fData + "/" + rel; }

  QTemporaryDir fRoot;
  QString fData;
  int fCount = 0;
};

TEST_F(PackInstallTest, PlainAndTaggedPacksInstallAlikeAndReplaceTheGeographyFolder)
{
  for (const bool tagged : {true, false}) {
    // The first entry, US\geo\a.gbf, picks US/geo as the folder to replace. ReadMe.txt serves as
    // the description and is not written to the data folder.
    const QString file = Pack({{"US\\geo\\a.gbf", "new"}, {"US\\geo\\sub\\b.txt", "deep"}, {"ReadMe.txt", "Counties\r\n"}},
                              tagged);
    EXPECT_EQ(ReadPackEncoding(file), tagged ? TGeoPackEncoding::gpTerivane : TGeoPackEncoding::gpZipfile);
    const QByteArray before = ReadTextFile(file);
    EXPECT_TRUE(Install(file).isEmpty());
    EXPECT_EQ(ReadTextFile(file), before) << "the pack file itself stays as it was";
    EXPECT_EQ(ReadTextFile(Data("US/geo/a.gbf")), "new");
    EXPECT_EQ(ReadTextFile(Data("US/geo/sub/b.txt")), "deep");
    EXPECT_FALSE(QFile::exists(Data("US/geo/old.gbf"))) << "the folder is replaced";
    EXPECT_EQ(ReadTextFile(Data("US/geo/User.brg")), "links") << "the user's links are carried over";
    EXPECT_FALSE(QFile::exists(Data("ReadMe.txt")));
    EXPECT_EQ(ReadTextFile(Data("US/other/keep.gbf")), "other");
    // With a umask of 022 this gives 0666 & ~022 = 0644. A file moved in from a private temporary
    // one could keep tighter rights and fail here.
    EXPECT_EQ(std::filesystem::status(Data("US/geo/a.gbf").toStdString()).permissions(),
              std::filesystem::perms(0666 & ~UserUmask()))
        << "files get the mode the user's umask gives";
  }
  // Only our own files remain beside the folders: no staging or aside folders.
  EXPECT_EQ(QDir(Data("US")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"geo", "other"}));
}

TEST_F(PackInstallTest, InstallingTwiceGivesTheSameTreeAndTheReadMeMatchesAnyCase)
{
  const QString file = Pack({{"US\\geo\\a.gbf", "new"}, {"README.txt", "Line one\r\nLine two\r\n"}});
  TGeographyPackReader reader(file);
  EXPECT_EQ(reader.Description(), "Line one");
  Install(file);
  // The same pack file is used for both installs; a second call of Pack would add p2.tvg to the
  // root and make the snapshots differ.
  const QStringList once = TreeSnapshot(fRoot.path());
  Install(file);
  EXPECT_EQ(TreeSnapshot(fRoot.path()).join("\n").toStdString(), once.join("\n").toStdString());
  EXPECT_FALSE(QFile::exists(Data("README.txt")));
}

TEST_F(PackInstallTest, FirstEntriesAboveTwoLevelsDeleteNothing)
{
  struct TCase {
    const char* fFirst;
    const char* fWritten;
  };
  // Both names land in US/geo, but they have no backslash and one backslash where US\geo\a.gbf has
  // two, and the folder is then added to without being replaced.
  for (const TCase& c : {TCase{"US/geo/a.gbf", "US/geo/a.gbf"}, TCase{"US\\geo/a.gbf", "US/geo/a.gbf"}}) {
    SCOPED_TRACE(c.fFirst);
    // The second entry does have two backslashes, yet old.gbf stays: only the first entry decides
    // whether a folder is replaced.
    Install(Pack({{c.fFirst, "x"}, {"US\\geo\\b.gbf", "y"}}));
    EXPECT_EQ(ReadTextFile(Data(c.fWritten)), "x");
    EXPECT_EQ(ReadTextFile(Data("US/geo/old.gbf")), "old");
    EXPECT_EQ(ReadTextFile(Data("US/geo/b.gbf")), "y");
  }
}

TEST_F(PackInstallTest, RoadsFirstReplacesTheRoadsFolderNotTheGeography)
{
  // Lies in the folder of the pack's first entry and so is lost, while US/geo, named second, only
  // gains a file.
  WriteTextFile(Data("US/Cities & Roads/edited.trd"), "mine");
  Install(Pack({{"US\\Cities & Roads\\roads.trd", "r"}, {"US\\geo\\a.gbf", "g"}}));
  EXPECT_EQ(ReadTextFile(Data("US/Cities & Roads/roads.trd")), "r");
  EXPECT_FALSE(QFile::exists(Data("US/Cities & Roads/edited.trd")));
  EXPECT_EQ(ReadTextFile(Data("US/geo/old.gbf")), "old");
  EXPECT_EQ(ReadTextFile(Data("US/geo/a.gbf")), "g");
}

// Names that reach outside the data folder: the pack is refused whole, with
// one text naming the entry, and nothing anywhere changes.
TEST_F(PackInstallTest, UnsafeNamesRefuseThePackWhole)
{
  // The control character is joined on separately because \x takes as many hex digits as follow:
  // "\x01b" would be the single character 0x1B.
  const QString control = QStringLiteral("US\\geo\\a") + QChar(1) + QStringLiteral("b");
  // US\..\..\x goes into US, back to the data folder and one level above it; US\geo\..\..\..\x
  // ends in the same place. The last three names stay inside but have an empty part, a dot part or
  // a part of 300 characters, more than the 255 bytes common file systems allow.
  for (const QString& bad : {QStringLiteral("..\\..\\x"), QStringLiteral("/abs"), QStringLiteral("C:\\x"),
                             QStringLiteral("US\\..\\..\\x"), QStringLiteral("US\\geo\\..\\..\\..\\x"), control,
                             QStringLiteral("US\\\\x"), QStringLiteral("US\\.\\x"),
                             QStringLiteral("US\\") + QString(300, 'n')}) {
    SCOPED_TRACE(bad.toStdString());
    const QStringList before = TreeSnapshot(fRoot.path());
    // The bad entry comes second, so an installer that checked names while writing would already
    // have touched US/geo.
    const QString file = Pack({{"US\\geo\\a.gbf", "new"}, {bad, "evil"}});
    const QStringList withPack = TreeSnapshot(fRoot.path());
    QString refused;
    EXPECT_TRUE(Install(file, &refused).isEmpty());
    EXPECT_TRUE(refused.contains(bad)) << refused.toStdString();
    EXPECT_EQ(TreeSnapshot(fRoot.path()).join("\n").toStdString(), withPack.join("\n").toStdString());
    QFile::remove(file);
    EXPECT_EQ(TreeSnapshot(fRoot.path()).join("\n").toStdString(), before.join("\n").toStdString());
  }
  // A first entry that climbs out is refused before anything is deleted.
  const QStringList before = TreeSnapshot(fRoot.path());
  QString refused;
  Install(Pack({{"..\\", ""}, {"US\\geo\\a.gbf", "new"}}), &refused);
  EXPECT_TRUE(refused.contains("\"..\\\"")) << refused.toStdString();
  // The nine names above used p1.tvg to p9.tvg, so this pack is p10.tvg; adding or removing a name
  // in that list shifts the number.
  QFile::remove(fRoot.filePath("p10.tvg"));
  EXPECT_EQ(TreeSnapshot(fRoot.path()).join("\n").toStdString(), before.join("\n").toStdString());
}

TEST_F(PackInstallTest, SymlinkEntriesAreNamedAndNotInstalled)
{
  // From US/geo the target ../../../outside climbs over US and data to the root, that is to the
  // sentinel tree. The link costs a message, not the pack: the other entry still installs.
  const QStringList messages = Install(Pack({{"US\\geo\\a.gbf", "new"}, {"US\\geo\\link", "../../../outside", true}}));
  EXPECT_EQ(ReadTextFile(Data("US/geo/a.gbf")), "new");
  EXPECT_FALSE(QFileInfo(Data("US/geo/link")).exists());
  // exists() follows a link and is false for a dangling one, so the link itself is asked for as
  // well.
  EXPECT_FALSE(QFileInfo(Data("US/geo/link")).isSymLink());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("\"US\\geo\\link\" is a symbolic link")) << messages[0].toStdString();
}

// A pack carries geography only: an entry at the data folder's root or
// directly in a country folder (where settings lie), or of a kind the builder
// never writes into a side folder, refuses the pack whole, naming the entry;
// nothing changes, the user's settings least of all.
TEST_F(PackInstallTest, EntriesNoPackCarriesRefuseThePackWhole)
{
  WriteTextFile(Data("Terivane.ini"), "mine");
  WriteTextFile(Data("MRU.json"), "{}");
  struct TCase {
    const char* fName;
    const char* fEntry;
    bool fSymlink;
    const char* fWhy;
  };
  // The link case shows which rule wins: inside US\geo a link is merely skipped with a message,
  // but at the root its place alone refuses the pack.
  const TCase cases[] = {
      {"the program's settings", "Terivane.ini", false, "root of the data folder"},
      {"the recent files", "MRU.json", false, "root of the data folder"},
      {"a link in the settings' place", "Terivane.ini", true, "root of the data folder"},
      {"any file at the root", "geo.gbf", false, "root of the data folder"},
      {"a country's settings", "US\\Default.ini", false, "directly in a country folder"},
      {"a settings file beside the roads", "US\\Cities & Roads\\Optimizer.json", false, "Cities & Roads"},
      {"a program beside the provider data", "US\\Third-Party Data\\ZIP\\run.sh", false, "Third-Party Data"},
      {"provider data outside a type's folder", "US\\Third-Party Data\\a.terivane_data", false, "Third-Party Data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    const QString file = Pack({{"US\\geo\\a.gbf", "new"}, {c.fEntry, "{\"Maximum Pack Size MB\": 2000000000}", c.fSymlink}});
    // Taken after Pack, so the new pack file is in both snapshots.
    const QStringList before = TreeSnapshot(fRoot.path());
    QString refused;
    EXPECT_TRUE(Install(file, &refused).isEmpty());
    EXPECT_TRUE(refused.contains(QStringLiteral("\"%1\"").arg(c.fEntry))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(c.fWhy)) << refused.toStdString();
    EXPECT_EQ(TreeSnapshot(fRoot.path()).join("\n").toStdString(), before.join("\n").toStdString());
  }
  EXPECT_EQ(ReadTextFile(Data("Terivane.ini")), "mine");
  // What the builder writes installs.
  EXPECT_TRUE(Install(Pack({{"US\\geo\\a.gbf", "g"}, {"US\\geo\\Zoom.ini", "z"},
                            {"US\\Cities & Roads\\r.trd", "r"}, {"US\\Cities & Roads\\r.ini", "i"},
                            {"US\\Cities & Roads\\Cities.tcd", "t"},
                            {"US\\Third-Party Data\\ZIP\\p.terivane_data", "p"}, {"ReadMe.txt", "d\r\n"}}))
                  .isEmpty());
  EXPECT_EQ(ReadTextFile(Data("US/Cities & Roads/Cities.tcd")), "t");
  EXPECT_EQ(ReadTextFile(Data("US/Third-Party Data/ZIP/p.terivane_data")), "p");
}

TEST_F(PackInstallTest, AnEntryLargerThanDeclaredFailsAndKeepsTheOldFolder)
{
  // big.gbf holds 5000 characters but declares 10. It belongs to US/geo, the folder being
  // replaced, so that replacement is dropped as a whole, including a.gbf, whose size was right;
  // US/more is outside it and gets its file.
  const QStringList messages =
    Install(Pack({{"US\\geo\\a.gbf", "new"}, {"US\\geo\\big.gbf", QString(5000, 'z'), false, 10}, {"US\\more\\c.txt", "c"}}));
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.front().startsWith("Error Extracting File: US\\geo\\big.gbf")) << messages.front().toStdString();
  EXPECT_TRUE(messages.back().contains("left as it was")) << messages.back().toStdString();
  EXPECT_EQ(ReadTextFile(Data("US/geo/old.gbf")), "old");
  EXPECT_FALSE(QFile::exists(Data("US/geo/a.gbf")));
  EXPECT_EQ(ReadTextFile(Data("US/more/c.txt")), "c") << "the install goes on past a failed entry";
  EXPECT_EQ(QDir(Data("US")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"geo", "more", "other"}));
}

// Declared sizes that wrap a 64-bit sum, and an honest bomb over the
// ceiling: refused before anything changes, the text naming the pack and the
// limit.
TEST_F(PackInstallTest, PacksDeclaringMoreThanTheCeilingAreRefusedWhole)
{
  const QStringList before = TreeSnapshot(fData);
  // 2 x (2^63 - 1) + 3 is 2^64 + 1: a sum that wraps passes as 1 byte.
  const QString wrap = fRoot.filePath("wrap.tvg");
  MakeRawPack(wrap,
              {{"US\\geo\\a.gbf", "abc", 0x7FFFFFFFFFFFFFFFull},
               {"US\\geo\\b.gbf", "de", 0x7FFFFFFFFFFFFFFFull},
               {"US\\geo\\c.gbf", "f", 3}},
              true);
  TGeographyPackReader reader(wrap);
  ASSERT_EQ(reader.Entries().size(), 3u);
  // Makes sure the reader passes the huge declared size on unchanged; otherwise the sum tested
  // below would not be the one that wraps.
  EXPECT_EQ(reader.Entries()[0].fSize, 0x7FFFFFFFFFFFFFFFull);
  QString refused;
  EXPECT_TRUE(Install(wrap, &refused).isEmpty());
  EXPECT_TRUE(refused.contains("\"wrap.tvg\"")) << refused.toStdString();
  EXPECT_TRUE(refused.contains("8,192 MB")) << refused.toStdString();
  EXPECT_EQ(TreeSnapshot(fData), before);

  // Four megabytes of zeros deflate to a few kilobytes; the ceiling is one.
  const QString bomb = Pack({{"US\\geo\\a.gbf", "new"}, {"US\\geo\\zeros.gbf", "", false, -1, 4 << 20}});
  // At under 65,536 bytes the file itself is far below the 1 MB ceiling, so the refusal has to
  // come from the declared sizes.
  ASSERT_LT(QFileInfo(bomb).size(), 64 << 10);
  // Install writes this string only on a refusal, so the text from wrap.tvg would otherwise
  // remain.
  refused.clear();
  EXPECT_TRUE(Install(bomb, &refused, std::uint64_t(1) << 20).isEmpty());
  EXPECT_TRUE(refused.contains(QFileInfo(bomb).fileName())) << refused.toStdString();
  EXPECT_TRUE(refused.contains("1 MB")) << refused.toStdString();
  EXPECT_EQ(TreeSnapshot(fData), before);
  // Under a ceiling it fits, it installs.
  EXPECT_TRUE(Install(bomb, nullptr, std::uint64_t(8) << 20).isEmpty());
  EXPECT_EQ(QFileInfo(Data("US/geo/zeros.gbf")).size(), 4 << 20);
}

// The ceiling is a setting of Terivane.ini in megabytes, 8 GB by default.
TEST(PackCeiling, TheSettingGivesTheCeilingAndEightGigabytesOtherwise)
{
  const QString ini = GetIniFileName(QStringLiteral("Terivane"));
  const QString key = QString::fromLatin1(TGeographyPackInstaller::kPackLimitKey);
  const QString section = QString::fromLatin1(TGeographyPackInstaller::kPackLimitSection);
  // 16 gives 16 << 20 = 16,777,216 bytes. Zero, a negative number and text that is no number fall
  // back to 8192 << 20 = 8,589,934,592, so a bad setting neither blocks packs nor lifts the limit.
  for (const auto& [text, bytes] : std::vector<std::pair<QString, std::uint64_t>>{
           {"", std::uint64_t(8192) << 20}, {"16", std::uint64_t(16) << 20}, {"0", std::uint64_t(8192) << 20},
           {"-5", std::uint64_t(8192) << 20}, {"many", std::uint64_t(8192) << 20}}) {
    SCOPED_TRACE(text.toStdString());
    TIniFile settings(ini);
    settings.DeleteKey(section, key);
    if (!text.isEmpty())
      settings.WriteString(section, key, text);
    settings.UpdateFile();
    EXPECT_EQ(TGeographyPackInstaller::MaximumPackBytes(), bytes);
    EXPECT_EQ(TGeographyPackInstaller().fMaximumBytes, bytes);
  }
  // Leaves the file without the key, so the default of 8192 MB applies again for tests that count
  // on it.
  TIniFile settings(ini);
  settings.DeleteKey(section, key);
  settings.UpdateFile();
}

// An entry inflating past its declared size stops there: nothing of it is
// left, the rest of the pack installs.
TEST_F(PackInstallTest, AnEntryInflatingPastItsDeclaredSizeStopsThere)
{
  // bomb.gbf declares 100 bytes but inflates to 2 << 20 = 2,097,152. The sum of declared sizes is
  // tiny, so the ceiling lets the pack through and the limit has to act during extraction.
  const QStringList messages =
      Install(Pack({{"US\\geo\\a.gbf", "new"}, {"US\\geo\\bomb.gbf", "", false, 100, 2 << 20}}));
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.front().contains("US\\geo\\bomb.gbf")) << messages.front().toStdString();
  EXPECT_TRUE(messages.front().contains("declared size of 100 bytes")) << messages.front().toStdString();
  EXPECT_FALSE(QFile::exists(Data("US/geo/bomb.gbf")));
  for (const QString& name : QDir(Data("US")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    EXPECT_FALSE(name.startsWith(".")) << "a staging folder is left: " << name.toStdString();
}

TEST_F(PackInstallTest, APlantedLinkRedirectsNothing)
{
  // A link cannot be made where a folder exists, so the real US/geo goes first. If the installer
  // followed the link, replacing US/geo would empty the outside folder, and the second entry would
  // overwrite the sentinel.
  QDir(Data("US/geo")).removeRecursively();
  ASSERT_TRUE(QFile::link(fRoot.filePath("outside"), Data("US/geo")));
  const QStringList before = TreeSnapshot(fRoot.filePath("outside"));
  QString refused;
  EXPECT_TRUE(Install(Pack({{"US\\geo\\a.gbf", "new"}, {"US\\geo\\sentinel.txt", "evil"}}), &refused).isEmpty());
  EXPECT_TRUE(refused.contains("\"US\\geo\\a.gbf\"")) << refused.toStdString();
  EXPECT_EQ(TreeSnapshot(fRoot.filePath("outside")).join("\n").toStdString(), before.join("\n").toStdString());
  EXPECT_TRUE(QFileInfo(Data("US/geo")).isSymLink()) << "a link is not followed to delete either";
}

TEST_F(PackInstallTest, NotAPackIsNoValidPack)
{
  // IsValidPack answers false for wrong, missing and empty files without throwing, whereas the
  // constructor throws std::runtime_error for the same text file.
  WriteTextFile(fRoot.filePath("text.tvg"), "TVGP not a zip at all");
  EXPECT_FALSE(TGeographyPackReader::IsValidPack(fRoot.filePath("text.tvg")));
  EXPECT_FALSE(TGeographyPackReader::IsValidPack(fRoot.filePath("missing.tvg")));
  WriteTextFile(fRoot.filePath("empty.tvg"), "");
  EXPECT_FALSE(TGeographyPackReader::IsValidPack(fRoot.filePath("empty.tvg")));
  EXPECT_TRUE(TGeographyPackReader::IsValidPack(Pack({{"US\\geo\\a.gbf", "x"}})));
  EXPECT_THROW(TGeographyPackReader(fRoot.filePath("text.tvg")), std::runtime_error);
}

TEST(PackEncodingTest, ReadMeIsCp1252WhenItFitsElseUtf8WithMark)
{
  EXPECT_EQ(EncodeReadMe({"Caf\u00e9 \u20ac", "b"}), QByteArray("Caf\xE9 \x80\r\nb\r\n"));
  EXPECT_EQ(EncodeReadMe({"\u0141\u00f3d\u017a"}), QByteArray("\xEF\xBB\xBF") + QString("\u0141\u00f3d\u017a\r\n").toUtf8());
  // EncodeReadMe adds the line end itself, so chopped(2) takes the CR LF off first; decoding
  // returns it, without the mark.
  for (const QString& text : {QString("Caf\u00e9 \u20ac\r\n"), QString("\u0141\u00f3d\u017a\r\n")})
    EXPECT_EQ(DecodeReadMe(EncodeReadMe({text.chopped(2)})), text);
}

}  // namespace
