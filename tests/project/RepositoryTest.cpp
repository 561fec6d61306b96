/*
 * The tests pin down how a sales-force project is written to a folder of JSON files, read back,
 * and watched for changes from outside. The first ones call plain functions for file names, role
 * keys, decoding and indenting. The rest build a project through a fixture, save it, then check
 * the bytes with Python or git, or open the folder with another repository and compare. The
 * watching tests keep one repository open, change files behind it and count the questions it asks;
 * answers come from a queue, so they have to be queued before the step that asks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/TerritoryTableReport.h"
#include "optimizer/AssignPersonnel.h"
#include "project/JsonFileText.h"
#include "support/ProgressWindow.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "project/Repository.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"
#include "tests/project/RepositoryFixture.h"

namespace {

// --- names and keys ---------------------------------------------------------

struct TNameCase {
  const char* fTerritoryPlural;
  const char* fAccountPlural;
  // A pointer to member lets one table check a different name field in each row, without a test
  // for each field.
  QString TRepositoryFileNames::*fName;
  const char* fExpected;
};

TEST(RepositoryNames, DefaultsFromTheLevelWords)
{
  using N = TRepositoryFileNames;
  // A slash in a level word becomes an underscore and a blank a hyphen, so "Area/Zone" gives
  // Area_Zone and "Area Zone" gives Area-Zone. A name that is already taken gets _1 behind its
  // extension: "Personnel" as the account plural would give Personnel-Config.json, which holds the
  // people. The account data name made from "Data" meets no other file and stays plain.
  const TNameCase cases[] = {
      {"Territories", "Accounts", &N::fGeoAssignmentFile, "Zip-Codes-to-Territory.json"},
      {"Territories", "Accounts", &N::fGeoDataFile, "Zip-Code-Data.json"},
      {"Territories", "Accounts", &N::fTerritoryConfigFile, "Territories-Config.json"},
      {"Territories", "Accounts", &N::fTerritoryAssignmentFile, "Territories-to-District.json"},
      {"Territories", "Accounts", &N::fDistrictAssignmentFile, "Districts-to-Region.json"},
      {"Territories", "Accounts", &N::fRegionConfigFile, "Regions-Config.json"},
      {"Territories", "Accounts", &N::fAccountAssignmentFile, "Accounts-to-Territory.json"},
      {"Territories", "Accounts", &N::fSegmentConfigFile, "Segment-Config.json"},
      {"Area/Zone", "Accounts", &N::fTerritoryConfigFile, "Area_Zone-Config.json"},
      {"Area Zone", "Accounts", &N::fTerritoryConfigFile, "Area-Zone-Config.json"},
      {"Territories", "Personnel", &N::fAccountConfigFile, "Personnel-Config.json_1"},
      {"Territories", "Data", &N::fAccountConfigFile, "Data-Config.json_1"},
      {"Territories", "Data", &N::fAccountDataFile, "Data-Data.json"},
      // Both made names clash: the first keeps the plain form.
      {"Regions", "Accounts", &N::fRegionConfigFile, "Regions-Config.json_1"},
      {"Regions", "Accounts", &N::fTerritoryConfigFile, "Regions-Config.json"},
  };
  for (const TNameCase& c : cases) {
    // Each row gets a fresh alignment with its level words set here, so the expected names depend
    // neither on the model's default words nor on the row before.
    TSalesForceAlignment a;
    a.Zipcode().SetShapeName("Zip Code");
    a.Zipcode().SetShapeNamePlural("Zip Codes");
    a.Territory().SetTerritoryName("Territory");
    a.Territory().SetTerritoryNamePlural(c.fTerritoryPlural);
    a.District().SetDistrictName("District");
    a.District().SetDistrictNamePlural("Districts");
    a.Region().SetRegionName("Region");
    a.Region().SetRegionNamePlural("Regions");
    a.Account().SetAccountPlural(c.fAccountPlural);
    EXPECT_EQ(DefaultRepositoryFileNames(a).*c.fName, c.fExpected) << c.fTerritoryPlural << " " << c.fAccountPlural;
  }
}

TEST(RepositoryNames, RoleKeys)
{
  // The first three words are the level names given, the last three the keys expected for them in
  // the same order.
  struct TCase {
    const char *t, *d, *r, *tk, *dk, *rk;
  };
  // A district equal to the territory gets -2. A region equal to the district gets -2, and one
  // that then equals the territory gets -3 as well. In the last row the region "Area" equals the
  // district and becomes "Area-2"; that is the territory's word, so it ends as "Area-2-3".
  const TCase cases[] = {
      {"Territory", "District", "Region", "Territory", "District", "Region"},
      {"Area", "Area", "Region", "Area", "Area-2", "Region"},
      {"Area", "District", "District", "Area", "District", "District-2"},
      {"Area", "District", "Area", "Area", "District", "Area-3"},
      {"Area-2", "Area", "Area", "Area-2", "Area", "Area-2-3"},
  };
  for (const TCase& c : cases) {
    const TRoleKeys k = RepositoryRoleKeys(c.t, c.d, c.r);
    EXPECT_EQ(k.fTerritory, c.tk);
    EXPECT_EQ(k.fDistrict, c.dk);
    EXPECT_EQ(k.fRegion, c.rk) << c.t << c.d << c.r;
  }
}

TEST(RepositoryText, DecodedByByteOrderMark)
{
  // The three-byte UTF-8 mark is taken off and does not show up as a character of the result.
  EXPECT_EQ(DecodeRepositoryText("\xEF\xBB\xBF\xC3\xA9"), QString::fromUtf8("\xC3\xA9"));
  // The length is given because the text holds a zero byte, at which a QByteArray made from a
  // plain literal would end. The same character follows in both byte orders, and the mark alone
  // tells which one applies.
  EXPECT_EQ(DecodeRepositoryText(QByteArray("\xFF\xFE\xE9\x00", 4)), QString(QChar(0xE9)));
  EXPECT_EQ(DecodeRepositoryText(QByteArray("\xFE\xFF\x00\xE9", 4)), QString(QChar(0xE9)));
  // Without a mark the bytes are tried as UTF-8 first. In the next case E9 is followed by a blank,
  // which is not valid UTF-8, so the text is read as Windows-1252, where E9 is U+00E9 and 80 is
  // the euro sign U+20AC.
  EXPECT_EQ(DecodeRepositoryText("\xC3\xA9"), QString(QChar(0xE9)));
  EXPECT_EQ(DecodeRepositoryText("caf\xE9 \x80"), QString("caf") + QChar(0xE9) + " " + QChar(0x20AC));
}

TEST(RepositoryText, FileFormOfTheIndentedText)
{
  // Two leading blanks a level become four and each line feed becomes a carriage return and line
  // feed, with the UTF-8 mark in front. The two blanks inside "x  y" are content and must stay
  // two. This form adds no line end after the last line.
  EXPECT_EQ(IndentedJsonFileText("{\n  \"a\": [\n    \"x  y\",\n    1\n  ],\n  \"b\": []\n}"),
            QByteArray("\xEF\xBB\xBF{\r\n    \"a\": [\r\n        \"x  y\",\r\n        1\r\n    ],\r\n"
                       "    \"b\": []\r\n}"));
  EXPECT_EQ(IndentedJsonFileText(""), QByteArray("\xEF\xBB\xBF"));
}

TEST(RepositoryText, FileFormOfATextInPieces)
{
  // Cut anywhere (among leading blanks too) into two or three pieces.
  const QByteArray text = "{\n  \"a\": [\n    \"x  y\",\n    1\n  ],\n  \"b\": []\n}";
  // The text converted in one go is the reference for every way of cutting it.
  const QByteArray form = IndentedJsonFileText(text);
  for (qsizetype i = 0; i <= text.size(); ++i)
    for (qsizetype j = i; j <= text.size(); ++j) {
      // The pieces are views into text and own nothing, so text has to outlive them.
      const QByteArrayView all(text);
      // With i equal to j, or a cut at either end, some pieces are empty. A cut inside a line's
      // indent means the count of leading blanks has to carry over from one piece to the next.
      const std::vector<QByteArrayView> pieces{all.first(i), all.sliced(i, j - i), all.sliced(j)};
      ASSERT_EQ(IndentedJsonFileText(pieces, false), form) << i << " " << j;
      // The flag asks for a line end after the last line, which this text does not have itself.
      ASSERT_EQ(IndentedJsonFileText(pieces, true), form + "\r\n") << i << " " << j;
    }
  // A last line already ended gets no second line end.
  EXPECT_EQ(IndentedJsonFileText({QByteArrayView("[\n  1\n"), QByteArrayView("]\n")}, true),
            QByteArray("\xEF\xBB\xBF[\r\n    1\r\n]\r\n"));
  // No pieces at all still give a file with the mark and one line end.
  EXPECT_EQ(IndentedJsonFileText({}, true), QByteArray("\xEF\xBB\xBF\r\n"));
}

// A container's items written in parallel blocks give the text one writer
// gives: arrays and objects, at the root and inside, with no item, one, as
// many as blocks, and more with blocks of uneven size.
TEST(RepositoryText, ItemsInBlocksAsOneWriterWritesThem)
{
  using TWrite = std::function<void(TJsonWriter&)>;
  struct TShape {
    const char* fName;
    TWrite fOpen, fClose;
    // True when the items are members of an object, so that each has to write its key before its
    // value.
    bool fMembers;
  };
  const std::vector<TShape> shapes = {
      {"array in an object",
       [](TJsonWriter& w) {
         w.StartObject();
         w.Key("Items");
         w.StartArray();
       },
       [](TJsonWriter& w) {
         w.EndArray();
         w.EndObject();
       },
       false},
      {"root object", [](TJsonWriter& w) { w.StartObject(); }, [](TJsonWriter& w) { w.EndObject(); }, true},
      {"root array", [](TJsonWriter& w) { w.StartArray(); }, [](TJsonWriter& w) { w.EndArray(); }, false},
  };
  // Every shape is tried with every count. The empty container matters because it is written
  // without inner lines, and the counts around 128 and above it change how the items are shared
  // out.
  for (const TShape& shape : shapes)
    for (const std::size_t count : {0, 1, 2, 127, 128, 129, 300}) {
      // An item depends on its index alone and keeps no state between calls, which it needs when
      // blocks are written in parallel. Item 3 gets "e": [1] and item 4 an empty array, so both
      // forms occur side by side.
      const auto item = [&](TJsonWriter& w, std::size_t i) {
        if (shape.fMembers)
          w.Key(QStringLiteral("k%1").arg(i));
        w.StartObject();
        w.Key("n");
        w.Int(int(i));
        w.Key("s");
        w.String(QStringLiteral("a  b \u00e9"));
        w.Key("e");
        w.StartArray();
        if (i % 2)
          w.Int(1);
        w.EndArray();
        w.EndObject();
      };
      // The reference: a single writer takes the opening, all items in order and the closing.
      TJsonWriter one(true);
      shape.fOpen(one);
      for (std::size_t i = 0; i < count; ++i)
        item(one, i);
      shape.fClose(one);
      // The block form ends its last line itself while the form that takes one text does not, so
      // the line end is added to the expected side.
      EXPECT_EQ(IndentedJsonFileText(shape.fOpen, count, item, shape.fClose),
                IndentedJsonFileText(one.Text()) + "\r\n")
          << shape.fName << ", " << count << " items";
    }
}

// A file of several megabytes, re-indented in stretches, is what Python
// writes with four blanks a level.
TEST(RepositoryText, LargeFileFormAsPythonIndentsIt)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("large.json");
  // Rows differ in length: row 9 has 9 % 7 = 2 values, 0 and 9, and row 7 has none. The double
  // blank in the ID, the character outside ASCII and the empty array inside an array are places
  // where a re-indent by stretches could go wrong.
  const QByteArray form = IndentedJsonFileText(
      [](TJsonWriter& w) {
        w.StartObject();
        w.Key("Rows");
        w.StartArray();
      },
      40000,
      [](TJsonWriter& w, std::size_t i) {
        w.StartObject();
        w.Key("ID");
        w.String(QStringLiteral("r  %1 \u00e9").arg(i));
        w.Key("Values");
        w.StartArray();
        for (int k = 0; k < int(i % 7); ++k)
          w.Int(k * int(i));
        w.EndArray();
        w.Key("Nested");
        w.StartObject();
        w.Key("Deep");
        w.StartArray();
        w.StartArray();
        w.EndArray();
        w.EndArray();
        w.EndObject();
        w.EndObject();
      },
      [](TJsonWriter& w) {
        w.EndArray();
        w.EndObject();
      });
  // More than 4 MiB (4194304 bytes) is required, so that later changes to the rows cannot shrink
  // the file until the test no longer covers a large one.
  ASSERT_GT(form.size(), 4 << 20);
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(form);
  // Closing writes out what is still buffered; the Python process reads the file next.
  out.close();
  // Python parses the file and dumps it again, then compares byte for byte. Its line feeds are
  // turned into the file's line ends, and ensure_ascii is off because the file holds the accented
  // letter as UTF-8 and not as an escape.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
raw = open(sys.argv[1], 'rb').read()
doc = json.loads(raw.decode('utf-8-sig'))
want = b'\xef\xbb\xbf' + (json.dumps(doc, indent=4, ensure_ascii=False).replace('\n', '\r\n') + '\r\n').encode()
print(len(doc['Rows']), raw == want)
)PY",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), "40000 True");
}

// --- saving -------------------------------------------------------------------

const char* const kFolderCheck = R"PY(
import json, os, sys
folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n not in ('Binary.terivane', '.gitignore'))
for n in names:
    raw = open(os.path.join(folder, n), 'rb').read()
    assert raw.startswith(b'\xef\xbb\xbf'), n
    json.load(open(os.path.join(folder, n), encoding='utf-8-sig'))
    text = raw[3:].decode('utf-8')
    assert text.endswith('\r\n'), n
    lines = text.split('\r\n')[:-1]
    assert all('\r' not in l and '\n' not in l for l in lines), n
    depth = 0
    for line in lines:
        s = line.lstrip(' ')
        if s[:1] in ('}', ']'):
            depth -= 1
        assert len(line) - len(s) == 4 * depth, (n, line)
        if '":' in s:
            assert '": ' in s, (n, line)
        if s.endswith('{') or s.endswith('['):
            depth += 1
    assert depth == 0, n
cfg = json.load(open(os.path.join(folder, 'Config.json'), encoding='utf-8-sig'), object_pairs_hook=lambda p: p)
print(len(names))
print('|'.join(k for k, _ in cfg))
d = dict(cfg)
geo = json.load(open(os.path.join(folder, d['Geographic Assignment File']), encoding='utf-8-sig'))
roles = json.load(open(os.path.join(folder, 'Personnel-to-Roles.json'), encoding='utf-8-sig'))
dist = json.load(open(os.path.join(folder, d['First-Level Assignment File']), encoding='utf-8-sig'))
print(json.dumps(geo['Empty']), json.dumps(roles['Nobody']), json.dumps(dist['D0']), json.dumps(roles['Ann Lee']))
print(json.dumps(dist['D1']), json.dumps(geo['North']))
ignore = open(os.path.join(folder, '.gitignore'), 'rb').read()
print(repr(ignore))
)PY";

TEST_F(TRepositoryTest, SaveIntoAnEmptyFolder)
{
  auto project = NewProject();
  TSalesForceAlignment& a = project->Alignment();
  // A territory without zip codes, a district without territories and a person without a role have
  // to appear in the files as [] or {}; the script looks each of them up by name and would fail if
  // one were left out.
  a.Territory().Add(std::make_unique<TTerritory>("Empty", 2, a.Account().Segment().Count()), false);
  a.District().Add(std::make_unique<TDistrict>("D0"), false);
  a.Rep().Add(std::make_unique<TSalesRep>("Nobody", nullptr));
  // District D1 lists South before North in its own order.
  TDistrict* d1 = a.District().Find("D1");
  TTerritory* north = a.Territory().Find("North");
  // Taking North out of its district and putting it back moves it behind South, so the district's
  // own order now differs from the order expected in the file.
  north->SetDistrict(nullptr);
  north->SetDistrict(d1);
  ASSERT_EQ(d1->Territory().front()->ID(), "South");
  project->SetFileName(fDir.filePath("mine.terivane"));

  auto repository = MakeRepository(fFolder);
  repository->Save(*project);

  // The script first checks every file but the cache and the ignore file: the mark, the line ends
  // and an indent of four blanks a level. Then it prints the file count, the keys of Config.json
  // in order, the empty entries, the assignment order and the raw ignore file, one line each.
  const TPeerResult r = RunPeerPython(kFolderCheck, {fFolder});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList out = r.fStdout.split('\n');
  // Sixteen JSON files; the cache and .gitignore are not counted.
  EXPECT_EQ(out[0], "16");
  EXPECT_EQ(out[1], "Country|Geography Description|Geography ID|Geography Version|Geography Date|"
                    "First-Level Hierarchy|First-Level Hierarchy Plural|Second-Level Hierarchy|"
                    "Second-Level Hierarchy Plural|Third-Level Hierarchy|Third-Level Hierarchy Plural|Reps|"
                    "Reps Plural|First-Line Managers|First-Line Managers Plural|Second-Line Managers|"
                    "Second-Line Managers Plural|Account Name|Account Plural|Accounts Data File|"
                    "Geography Data File|Account Config File|Segment Config File|First-Level Config File|"
                    "Second-Level Config File|Third-Level Config File|Account Assignment File|"
                    "Geographic Assignment File|First-Level Assignment File|Second-Level Assignment File|"
                    "Ignore View File");
  EXPECT_EQ(out[2], "[] {} [] {\"Assigned Territory\": \"North\"}");
  EXPECT_EQ(out[3], "[\"North\", \"South\"] [\"27000\", \"27001\", \"27006\", \"27007\"]");
  // Python prints the bytes in its escaped form, so the backslashes are doubled here.
  EXPECT_EQ(out[4], "b'\\xef\\xbb\\xbf*.terivane\\r\\nViews.json\\r\\n'");
  // The district keeps the order the file gives; the names are the defaults.
  EXPECT_EQ(d1->Territory().front()->ID(), "North");
  EXPECT_EQ(repository->TerritoryConfigFile(), DefaultRepositoryFileNames(a).fTerritoryConfigFile);
  EXPECT_TRUE(QFileInfo(fFolder + "Binary.terivane").isFile());
  // The cache is no document of the project's own.
  EXPECT_EQ(project->FileName(), fDir.filePath("mine.terivane"));
  // Saving into a folder does not mark the project as saved.
  EXPECT_TRUE(project->Dirty());
  // Saving alone starts no watch in a repository that has not opened the folder.
  EXPECT_EQ(repository->WatchState(), TRepository::wsIdle);
}

TEST_F(TRepositoryTest, GitSeesNoChangeAfterASecondSave)
{
  // Git fills this with its exit code where the pointer is passed.
  int code = 0;
  Git(fFolder, {"init", "-q"});
  auto project = NewProject();
  auto repository = MakeRepository(fFolder);
  repository->Save(*project);
  Git(fFolder, {"add", "-A"});
  Git(fFolder, {"commit", "-q", "-m", "first"});
  // Nothing was changed in between, so each tracked file has to come out the same to the byte. An
  // order or number that varied between saves would show up as a change in git.
  repository->Save(*project);
  EXPECT_EQ(Git(fFolder, {"status", "--porcelain"}), "");
  // The check-ignore command exits with 0 when the path is ignored and with 1 when it is not.
  Git(fFolder, {"check-ignore", "-q", "Binary.terivane"}, &code);
  EXPECT_EQ(code, 0);
  Git(fFolder, {"check-ignore", "-q", "Views.json"}, &code);
  EXPECT_EQ(code, 0);
  // Of the sixteen JSON files Views.json is ignored and .gitignore itself is tracked, which gives
  // 16 - 1 + 1 = 16.
  EXPECT_EQ(Git(fFolder, {"ls-files"}).split('\n', Qt::SkipEmptyParts).size(), 16);
}

// An account added out of ID order takes its place by ID in the account
// files, as in the cache, also when the project is saved again.
TEST_F(TRepositoryTest, AccountsOutOfOrderAreSavedByID)
{
  auto project = NewProject();
  // A0 comes in last but sorts first, so files written in the order of adding would show it at the
  // end.
  TAlignmentBuilder{project->Alignment()}.AddAccount("A0", 1, 5);
  auto repository = MakeRepository(fFolder);
  const char* const ids = R"PY(
import json, os, sys
folder = sys.argv[1]
load = lambda n: json.load(open(os.path.join(folder, n), encoding='utf-8-sig'))
cfg = load('Config.json')
print(' '.join(a['ID'] for a in load(cfg['Account Config File'])['Accounts']))
print(' '.join(load(cfg['Accounts Data File'])))
)PY";
  // The second round shows that the first save did not leave the accounts in another order.
  for (int save = 0; save < 2; ++save) {
    repository->Save(*project);
    const TPeerResult r = RunPeerPython(ids, {fFolder});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    EXPECT_EQ(r.fStdout, "A0 A1 A2 A3 A4 A5 A6\nA0 A1 A2 A3 A4 A5 A6\n") << "save " << save;
  }
  // The list in memory is in ID order after the saves too, not just the files.
  EXPECT_EQ(project->Alignment().Account().AccountList().front()->ID(), "A0");
}

TEST_F(TRepositoryTest, ExistingIgnoreLinesStay)
{
  // The line *.TERIVANE already covers the cache when case is ignored, so only Views.json is
  // added. The existing lines get the mark and the file's line ends but keep their text.
  WriteFile(fFolder + ".gitignore", "build/\n*.TERIVANE\n");
  auto project = NewProject();
  MakeRepository(fFolder)->Save(*project);
  // The literal is split after \xBF because the b of "build" is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(ReadFile(fFolder + ".gitignore"), QByteArray("\xEF\xBB\xBF" "build/\r\n*.TERIVANE\r\nViews.json\r\n"));
}

TEST_F(TRepositoryTest, SavedFilesKeepTheirPermissions)
{
  auto project = NewProject();
  auto repository = MakeRepository(fFolder);
  repository->Save(*project);
  const QString people = fFolder + "Personnel-Config.json", cache = fFolder + "Binary.terivane";
  // The modes are changed after the first save, so the second one meets existing files with rights
  // of their own. A save that puts a new file in the old one's place has to carry them over.
  ASSERT_EQ(::chmod(QFile::encodeName(people).constData(), 0600), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(cache).constData(), 0640), 0);
  // A real change makes sure the people file is written again; if it were left alone, its mode
  // would prove nothing.
  project->Alignment().Rep().GetSalesRep("Bob")->SetJobTitle("Lead");
  repository->Save(*project);
  ASSERT_TRUE(ReadFile(people).contains("\"Lead\""));
  // The mask keeps the permission bits and drops the file type. A failed stat gives -1, which
  // equals no expected mode.
  const auto mode = [](const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  EXPECT_EQ(mode(people), 0600);
  EXPECT_EQ(mode(cache), 0640);
}

TEST_F(TRepositoryTest, FileInUseIsSkippedOnCancel)
{
  auto project = NewProject();
  auto repository = MakeRepository(fFolder);
  repository->Save(*project);
  const QString territories = fFolder + repository->TerritoryConfigFile();
  // The bytes before the second save are what the locked file must still hold after it.
  const QByteArray before = ReadFile(territories);
  // One change goes to the file that will be locked and one to a file that stays free, so the test
  // can tell skipping one file from giving up the whole save.
  project->Alignment().Territory().Find("North")->SetName("Northern");
  project->Alignment().Rep().GetSalesRep("Bob")->SetJobTitle("Lead");
  // An office suite holds the territory file: the user gives up on it.
  WriteFile(fFolder + ".~lock." + repository->TerritoryConfigFile() + "#", "x");
  // This answers the question about the locked file.
  fPrompts.QueueAnswer(false);
  repository->Save(*project);
  EXPECT_EQ(ReadFile(territories), before);
  EXPECT_TRUE(ReadFile(fFolder + "Personnel-Config.json").contains("\"Lead\""));
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_TRUE(fPrompts.fRecords.back().fText.contains(repository->TerritoryConfigFile()));
}

// --- opening ------------------------------------------------------------------

TEST_F(TRepositoryTest, RoundTripKeepsAlignmentAndViews)
{
  auto project = NewProject();
  // All three levels share one word. Unless their role keys are kept apart, the assignments of
  // people to a territory, a district and a region would fall under one name and be lost on
  // reading.
  project->Alignment().Territory().SetTerritoryName("Area");
  project->Alignment().District().SetDistrictName("Area");
  project->Alignment().Region().SetRegionName("Area");
  // The basic form writes colours as RGB: a region without its own colour
  // would come back white.
  project->Alignment().Region().Find("R1")->SetColor(0x00336699);
  // A person read without a host lives in the first zip code.
  project->Alignment().Rep().GetSalesRep("Rita")->SetHostZip(project->Alignment().Zipcode().FirstNonePoint());
  // Kept only in the cache, which an open does not read.
  project->TaskList().Add("Call Ann");
  MakeRepository(fFolder)->Save(*project);
  // A second repository opens the folder, so that nothing the saving one holds in memory can stand
  // in for what the files lack.
  auto repository = MakeRepository(fFolder);
  std::unique_ptr<TProject> opened = repository->Open();
  EXPECT_TRUE(repository->ErrorLog().isEmpty()) << repository->ErrorLog().join('\n').toStdString();
  EXPECT_EQ(repository->WatchState(), TRepository::wsWatching);
  // The project comes from a folder, so it has no document file of its own yet.
  EXPECT_TRUE(opened->FileName().isEmpty());
  // Equal when parsed; the latitudes pass through the map projection and
  // may differ in their last digit.
  WriteFile(fDir.filePath("before.json"), project->JSONText());
  WriteFile(fDir.filePath("after.json"), opened->JSONText());
  // The script compares the Alignment and Views sections only. Numbers with a fraction may differ
  // by 1e-12, while the order of keys and the length of lists have to match exactly.
  const TPeerResult r = RunPeerPython(R"PY(
import json, math, sys
a = json.load(open(sys.argv[1], encoding='utf-8-sig'))
b = json.load(open(sys.argv[2], encoding='utf-8-sig'))
def same(x, y, path):
    if isinstance(x, float) or isinstance(y, float):
        assert math.isclose(x, y, rel_tol=1e-12, abs_tol=1e-12), (path, x, y)
    elif isinstance(x, dict):
        assert list(x) == list(y), (path, list(x), list(y))
        for k in x:
            same(x[k], y[k], path + '/' + k)
    elif isinstance(x, list):
        assert len(x) == len(y), (path, len(x), len(y))
        for i, (p, q) in enumerate(zip(x, y)):
            same(p, q, path + '/' + str(i))
    else:
        assert x == y, (path, x, y)
for section in ('Alignment', 'Views'):
    same(a[section], b[section], section)
print('ok')
)PY",
                                      {fDir.filePath("before.json"), fDir.filePath("after.json")});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(opened->Alignment().Rep().GetSalesRep("Rita")->Region()->ID(), "R1");
  // The task added before the save is gone, which shows that the project was read from the JSON
  // files and not from the cache.
  EXPECT_EQ(opened->TaskList().Count(), 0);
  EXPECT_EQ(opened->Reports().TerritoryReport().ReportType(), reports::rtStandard);
  EXPECT_EQ(opened->AssignPersonnel().UnassignCriteria(), ucOutsideTerritory);
  EXPECT_TRUE(opened->AssignPersonnel().LiveInTerritoryPriority());
  EXPECT_EQ(opened->Alignment().Rep().GetSalesRep("Dan")->District()->ID(), "D1");
}

// Each edit plants one problem: a territory that does not exist, an unknown zip code, a number
// among the codes, a code listed under two territories, a row with a third number, data for an
// unknown account, and a person in an unknown territory.
const char* const kEditFixture = R"PY(
import json, sys, os
folder = sys.argv[1]
def load(n):
    return json.load(open(os.path.join(folder, n), encoding='utf-8-sig'))
def save(n, v):
    open(os.path.join(folder, n), 'wb').write(b'\xef\xbb\xbf' + json.dumps(v, indent=4).encode('utf-8'))
cfg = load('Config.json')
geo = load(cfg['Geographic Assignment File'])
geo['Nowhere'] = ['27001']
geo['North'] += ['99999', 5]
geo['West'].append('27000')
save(cfg['Geographic Assignment File'], geo)
data = load(cfg['Geography Data File'])
data['99999'] = {'Numeric Data': [1]}
data['27003'] = {'Numeric Data': [1, 2, 3]}
save(cfg['Geography Data File'], data)
acc = load(cfg['Accounts Data File'])
acc['Nobody'] = {'Numeric Data': [1], 'Text Data': []}
save(cfg['Accounts Data File'], acc)
roles = load('Personnel-to-Roles.json')
roles['Ann Lee'] = {'Assigned Territory': 'Atlantis'}
save('Personnel-to-Roles.json', roles)
)PY";

TEST_F(TRepositoryTest, ProblemsGoToTheErrorLog)
{
  // The edit has to be set before SaveAndOpen, since it must reach the files after they are saved
  // and before they are read.
  fEdit = [this](const QString& folder) { RunPython(kEditFixture, {folder}); };
  std::unique_ptr<TRepository> repository;
  std::unique_ptr<TProject> opened = SaveAndOpen(repository);
  const TSalesForceAlignment& a = opened->Alignment();
  const QString unit = a.Zipcode().ShapeName();
  // The messages come in reading order: zip code data before assignments, and Nowhere last because
  // it was added at the end of its file. The unknown account and Ann Lee's unknown territory leave
  // no message. Joining the lists compares number, order and text at once.
  EXPECT_EQ(repository->ErrorLog().join('|'),
            QStringList({unit + " Data: Cannot find 99999", unit + " assignment: Unknown " + unit + " (99999)",
                         unit + " assignment: Assigning a none-string to North",
                         unit + " assignment: Can't find Territory Nowhere"})
                .join('|'));
  // The later territory keeps a code listed twice; the rest of the array counts.
  EXPECT_EQ(a.Zipcode().Zipcode("27000")->Territory()->ID(), "West");
  // Nowhere lists this code too, but an unknown territory takes nothing away from North.
  EXPECT_EQ(a.Zipcode().Zipcode("27001")->Territory()->ID(), "North");
  // The row of 27003 has three numbers, so a third data element is made at index 2 under a default
  // name, and the value 3 is kept in it.
  ASSERT_EQ(a.DataDefinition().NumericCount(), 3);
  EXPECT_EQ(a.DataDefinition().GetData(2)->Name(), "New Data Element");
  EXPECT_EQ(a.Zipcode().Zipcode("27003")->GetNumbericData(2), 3);
  EXPECT_EQ(a.Rep().GetSalesRep("Ann Lee")->Territory(), nullptr);

  // A second open has only its own problems.
  RunPython("import sys, os\nos.remove(os.path.join(sys.argv[1], 'Personnel-to-Roles.json'))", {fFolder});
  // The assignment destroys the first project, and the reference a points into it, so a must not
  // be used from here on.
  opened = repository->Open();
  // The same four problems are still in the files. Eight would mean the log was not cleared, and
  // five that the missing roles file is reported.
  EXPECT_EQ(repository->ErrorLog().size(), 4);
}

TEST_F(TRepositoryTest, ValidityOfAFolder)
{
  // The folder is still empty here and so has no Config.json.
  EXPECT_EQ(TRepository::IsValidRepository(fFolder, sCatalogue), rsInvalid);
  // This parses as JSON but is an array, and the configuration has to be an object.
  WriteFile(fFolder + "Config.json", "\xEF\xBB\xBF[1, 2]");
  EXPECT_EQ(TRepository::IsValidRepository(fFolder, sCatalogue), rsInvalid);
  auto project = NewProject();
  MakeRepository(fFolder)->Save(*project);
  EXPECT_EQ(TRepository::IsValidRepository(fFolder, sCatalogue), rsValid);
  // Taken before the edit, which raises the number in the file by one and so asks for a geography
  // the catalogue does not have.
  const std::int32_t version = project->Alignment().Zipcode().GeographyVersion();
  RunPython(R"PY(
import json, sys
p = sys.argv[1] + 'Config.json'
c = json.load(open(p, encoding='utf-8-sig'))
c['Geography Version'] += 1
open(p, 'w', encoding='utf-8').write(json.dumps(c))
)PY",
            {fFolder});
  // The folder itself is sound, so the result differs from rsInvalid and a caller can tell the two
  // cases apart.
  EXPECT_EQ(TRepository::IsValidRepository(fFolder, sCatalogue), rsGeographyNotInstalled);
  QString country, description, date;
  std::int32_t v = 0;
  // The wanted geography is read from the folder even though it is not installed. The results come
  // back through the arguments.
  TRepository::GetBaseGeography(fFolder, country, description, date, v);
  EXPECT_EQ(country, project->Alignment().Zipcode().Country());
  EXPECT_EQ(description, project->Alignment().Zipcode().Description());
  EXPECT_EQ(v, version + 1);
}

TEST_F(TRepositoryTest, NamesMatchWithoutCase)
{
  auto project = NewProject();
  auto first = MakeRepository(fFolder);
  first->Save(*project);
  const QString name = first->FileNames().fTerritoryConfigFile;
  // The file now differs in case from the name that Config.json gives for it.
  ASSERT_TRUE(QFile::rename(fFolder + name, fFolder + name.toUpper()));
  auto repository = MakeRepository(fFolder);
  std::unique_ptr<TProject> opened = repository->Open();
  EXPECT_EQ(opened->Alignment().Territory().Count(), 3);
  // The save has to go into the file found on opening. Writing under the configured name would
  // leave two territory files where case counts.
  repository->Save(*opened);
  EXPECT_TRUE(QFileInfo::exists(fFolder + name.toUpper()));
  // The listing gives names as they are stored and the comparison respects case. A test for
  // existence would accept either form on a file system that ignores case.
  EXPECT_FALSE(QDir(fFolder).entryList().contains(name));
}

TEST_F(TRepositoryTest, DuplicatePersonEndsTheOpen)
{
  // The first person is listed a second time at the end. Unlike the problems that go to the error
  // log, this one ends the open with an exception.
  fEdit = [this](const QString& folder) {
    RunPython(R"PY(
import json, sys
p = sys.argv[1] + 'Personnel-Config.json'
c = json.load(open(p, encoding='utf-8-sig'))
c['People'].append(c['People'][0])
open(p, 'w', encoding='utf-8').write(json.dumps(c))
)PY",
              {folder});
  };
  auto project = NewProject();
  MakeRepository(fFolder)->Save(*project);
  fEdit(fFolder);
  auto repository = MakeRepository(fFolder);
  EXPECT_THROW(repository->Open(), std::exception);
  // After the failed open the repository has neither a watch nor a half-read project.
  EXPECT_EQ(repository->WatchState(), TRepository::wsIdle);
  EXPECT_EQ(repository->Project(), nullptr);
}

// Keeps every progress call of the windows it makes.
class TRecordingProgressWindow : public IProgressWindow {
public:
  // The window keeps a reference, so the list has to outlive every window made with it.
  explicit TRecordingProgressWindow(QStringList& calls) : fCalls(calls) {}
  // Nothing is shown and nothing blocks, so the test runs without a user.
  void Execute() override {}
  void ProgressUpdate(const void*, const QString& caption, double fraction) override
  {
    // Caption and fraction are joined into one text, such as "Views=0" or "Views=1", so a whole
    // run can be compared as a list.
    fCalls << caption + "=" + QString::number(fraction);
  }
  QStringList& fCalls;
};

TEST_F(TRepositoryTest, ProgressOfTheReadingSteps)
{
  auto project = NewProject();
  MakeRepository(fFolder)->Save(*project);
  const QString unit = project->Alignment().Zipcode().ShapeName();
  QStringList calls;
  // The factory is shared by the whole program and refers to the local list, so it is reset right
  // after the open, before the list goes out of scope.
  SetProgressWindowFactory([&calls] { return std::make_unique<TRecordingProgressWindow>(calls); });
  auto repository = MakeRepository(fFolder);
  repository->Open();
  SetProgressWindowFactory({});
  // Only calls with these captions are compared; others are left out, so that the test does not
  // depend on them.
  const QStringList steps = {"Configuration", "Accounts:", "Accounts: Account A1", "Territories", unit + " Data",
                             "Account Data:", unit + " Assignments", "Account Assignments", "Territory Assignments",
                             "Personnel", "Views"};
  QStringList seen;
  // The text before the first = is the caption.
  for (const QString& call : calls)
    if (steps.contains(call.section('=', 0, 0)))
      seen << call;
  const QString u = unit;
  // Most steps report 0 twice, once at their start and once for the first item, and then 1.
  // Configuration and Views have no item report, and Accounts puts the item's name into its second
  // caption.
  EXPECT_EQ(seen.join('|'),
            QStringList({"Configuration=0", "Configuration=1", "Accounts:=0", "Accounts: Account A1=0", "Accounts:=1",
                         "Territories=0", "Territories=0", "Territories=1", u + " Data=0", u + " Data=0",
                         u + " Data=1", "Account Data:=0", "Account Data:=0", "Account Data:=1",
                         u + " Assignments=0", u + " Assignments=0", u + " Assignments=1", "Account Assignments=0",
                         "Account Assignments=0", "Account Assignments=1", "Territory Assignments=0",
                         "Territory Assignments=0", "Territory Assignments=1", "Personnel=0", "Personnel=0",
                         "Personnel=1", "Views=0", "Views=1"})
                .join('|'));
}

TEST_F(TRepositoryTest, RegionKeyEqualToTheTerritoryKey)
{
  auto project = NewProject();
  TSalesForceAlignment& a = project->Alignment();
  a.Territory().SetTerritoryName("Area");
  a.Region().SetRegionName("Area");
  TSalesRep* ann = a.Rep().GetSalesRep("Ann Lee");
  ann->SetRegion(a.Region().Find("R1"));
  MakeRepository(fFolder)->Save(*project);
  // The region shares its word with the territory and not with the district, so it gets -3, as in
  // the RoleKeys table.
  EXPECT_TRUE(ReadFile(fFolder + "Personnel-to-Roles.json").contains("\"Assigned Area-3\": \"R1\""));
  // The pass with the file as saved has to come first, because the second pass rewrites it.
  for (const bool legacy : {false, true}) {
    if (legacy) {
      // One name twice: the first is the territory, the second the region.
      QByteArray roles = ReadFile(fFolder + "Personnel-to-Roles.json");
      // The object now has the same key twice. Reading it into a map that holds one value a key
      // would lose either the territory or the region, so the order of the entries has to count.
      roles.replace("\"Assigned Area-3\"", "\"Assigned Area\"");
      WriteFile(fFolder + "Personnel-to-Roles.json", roles);
    }
    auto repository = MakeRepository(fFolder);
    std::unique_ptr<TProject> opened = repository->Open();
    const TSalesRep* read = opened->Alignment().Rep().GetSalesRep("Ann Lee");
    ASSERT_TRUE(read->Territory() && read->Region()) << legacy;
    EXPECT_EQ(read->Territory()->ID(), "North");
    EXPECT_EQ(read->Region()->ID(), "R1");
  }
}

// --- watching ----------------------------------------------------------------


TEST_F(TRepositoryWatchTest, RewriteOfTwoFilesAsksOnce)
{
  Open();
  fPrompts.QueueAnswer(false);
  // The fixture notes the time of each question on this same clock, so the two can be subtracted.
  const qint64 start = fPrompts.fClock.elapsed();
  // A trailing blank leaves the JSON equal in meaning but changes the bytes, and that is enough
  // for a question.
  RunPython(R"PY(
import sys, os
for n in ('Personnel-Config.json', 'Views.json'):
    p = os.path.join(sys.argv[1], n)
    b = open(p, 'rb').read()
    open(p, 'wb').write(b + b' ')
)PY",
            {fFolder});
  ASSERT_TRUE(WaitForCheck(10000));
  // The extra wait gives a second question the time to appear; without it the count below could be
  // taken too early.
  Settle();
  ASSERT_EQ(fPrompts.fAskedAfter.size(), 1);
  const qint64 after = fPrompts.fAskedAfter[0] - start;
  // The question has to hold off for about two seconds, so that both writes fall under one
  // question. The upper bound is wide to allow for a slow machine.
  EXPECT_GE(after, 1900);
  EXPECT_LT(after, 8000);
  // The answer no means no reload, and the watch goes on.
  EXPECT_EQ(fReloads, 0);
  EXPECT_EQ(fRepository->WatchState(), TRepository::wsWatching);
}

TEST_F(TRepositoryWatchTest, SameContentsAskNothing)
{
  Open();
  // Here Config.json is rewritten with the same bytes and Views.json only gets a new time. The
  // cache, the ignore file and a foreign file do change, but none of them may lead to a question.
  RunPython(R"PY(
import sys, os
f = sys.argv[1]
p = os.path.join(f, 'Config.json')
b = open(p, 'rb').read()
open(p, 'wb').write(b)
os.utime(os.path.join(f, 'Views.json'))
open(os.path.join(f, 'Binary.terivane'), 'ab').write(b'x')
open(os.path.join(f, '.gitignore'), 'ab').write(b'extra\r\n')
open(os.path.join(f, 'notes.txt'), 'w').write('x')
)PY",
            {fFolder});
  EXPECT_TRUE(WaitForCheck());
  Settle();
  EXPECT_TRUE(fPrompts.fAskedAfter.isEmpty());
  // Our own save neither.
  fRepository->Save(*fProject);
  // The result is not tested, because a check may or may not follow the repository's own save;
  // what counts is that no question comes.
  WaitForCheck(4000);
  EXPECT_TRUE(fPrompts.fAskedAfter.isEmpty());
  EXPECT_EQ(fRepository->WatchState(), TRepository::wsWatching);
}

TEST_F(TRepositoryWatchTest, DeletionAsksAndNoMakesItTheReference)
{
  Open();
  // Answers are used in order: no for the deletion, yes for the file that comes back later.
  fPrompts.QueueAnswer(false);
  fPrompts.QueueAnswer(true);
  ASSERT_TRUE(QFile::remove(fFolder + "Personnel-to-Roles.json"));
  ASSERT_TRUE(WaitForCheck(10000));
  Settle();
  ASSERT_EQ(fPrompts.fAskedAfter.size(), 1);
  // Nothing changed since: no question; a new change asks again.
  QFile(fFolder + "Config.json").setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
  // Only the file time of Config.json changed, so the folder still equals the state accepted with
  // no, in which the roles file is missing.
  WaitForCheck(4000);
  Settle();
  EXPECT_EQ(fPrompts.fAskedAfter.size(), 1);
  // Against that accepted state a file that returns is a change, so the second question comes.
  WriteFile(fFolder + "Personnel-to-Roles.json", "{}");
  ASSERT_TRUE(WaitForCheck(10000));
  EXPECT_EQ(fPrompts.fAskedAfter.size(), 2);
  EXPECT_EQ(fReloads, 1);
  // After yes the repository stays in its reloading state, since one reload was asked for and the
  // folder has not been opened again here.
  EXPECT_EQ(fRepository->WatchState(), TRepository::wsReloading);
}

TEST_F(TRepositoryWatchTest, CheckoutOfThePreviousCommitAsksOnce)
{
  Git(fFolder, {"init", "-q"});
  Open();
  Git(fFolder, {"add", "-A"});
  Git(fFolder, {"commit", "-q", "-m", "first"});
  fProject->Alignment().Territory().Find("North")->SetName("Northern");
  fProject->Alignment().Rep().GetSalesRep("Bob")->SetTerritory(nullptr);
  // This save changes several files while the watch is on, and as the repository's own work it
  // must raise no question.
  fRepository->Save(*fProject);
  Git(fFolder, {"commit", "-q", "-a", "-m", "second"});
  Settle();
  EXPECT_TRUE(fPrompts.fAskedAfter.isEmpty());
  fPrompts.QueueAnswer(false);
  // Git rewrites every file that differs between the two commits, and all of them together may
  // lead to one question only.
  Git(fFolder, {"checkout", "-q", "HEAD~1"});
  ASSERT_TRUE(WaitForCheck(10000));
  Settle();
  EXPECT_EQ(fPrompts.fAskedAfter.size(), 1);
}

TEST_F(TRepositoryWatchTest, SavingIntoANewFolderMovesTheWatch)
{
  Open();
  const QString other = fDir.path() + "/other/";
  QDir().mkpath(other);
  // The new folder takes effect with the save that follows, which writes the files there and moves
  // the watch and the hash record along.
  fRepository->SetRootFolder(other);
  fRepository->Save(*fProject);
  EXPECT_TRUE(QFileInfo(other + "Config.json").isFile());
  fPrompts.QueueAnswer(false);
  // The change is made in the new folder, so a watch that had stayed on the old one would miss it
  // and the wait would fail.
  WriteFile(other + "Views.json", "{}");
  ASSERT_TRUE(WaitForCheck(10000));
  EXPECT_EQ(fPrompts.fAskedAfter.size(), 1);
  EXPECT_TRUE(fRepository->FileHash().front().first.startsWith(other));
}

TEST_F(TRepositoryWatchTest, HashRecordHoldsEachFileOnce)
{
  Open();
  const auto& hashes = fRepository->FileHash();
  // As many as the JSON files of a saved folder; the cache and the ignore file have no entry,
  // which fits their changes asking nothing.
  EXPECT_EQ(hashes.size(), 16u);
  EXPECT_EQ(hashes.front().first, fFolder + "Config.json");
  for (const auto& [path, digest] : hashes)
    EXPECT_EQ(digest.size(), 32) << path.toStdString();
  // The record keeps an order of its own with Config.json first. It is not sorted by name, or
  // Data-Config.json would stand ahead of Personnel-Config.json and could not be last.
  EXPECT_EQ(hashes.back().first, fFolder + "Data-Config.json");
}

}  // namespace
