/*
 * Exercises TAlignmentZipcodes from loading through editing, saving and searching, mostly on a 10
 * x 10 grid whose cell k has the code 27000 + k and lies in row k / 10, column k % 10, followed by
 * the point units 28001 (P1) and 28002 (P2). The fixture writes grid.gbf to a temporary folder,
 * and a load also applies the .brg link files beside it, so a test writes those files first. Base
 * files, JSON sections and legacy streams are read back either by the Python peer or by a second
 * set. Searches are compared with a plain loop over the units and, for the North Carolina
 * counties, with shapely.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <random>
#include <set>
#include <unistd.h>

#include "AlignmentZipcodesFixture.h"
#include "HookScope.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/RetiredZipcodes.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// Must return void because ASSERT_TRUE is used in it. A failed open ends this helper alone: the
// calling test carries on with the failure recorded.
void WriteText(const QString& path, const QByteArray& text)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failed open the test is marked as failed and the read still runs.
QByteArray ReadBytes(const QString& path)
{
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// Builds the geography entry that a load takes, with nothing but the file name filled in.
TBaseGeography Entry(const QString& fileName)
{
  TBaseGeography g;
  g.SetFileName(fileName);
  return g;
}

// Codes come back in the stored order of the links, so comparing the result with a vector checks
// the order as well as the members. An added link is expected at the end.
std::vector<QString> LinkCodes(const TZipcode* z)
{
  std::vector<QString> codes;
  for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i)
    codes.push_back(z->Neighbors()[i]->Zipcode()->ID());
  return codes;
}

// gtest builds a new fixture object for each test, so each one has its own folder, and link files
// written by one test cannot reach the next.
class AlignmentZipcodes : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    // Leaves grid.json beside grid.gbf. The save test reads that JSON again as the expected
    // content.
    WriteGridBaseFile(fDir.path());
  }
  QString Path(const QString& name) const { return fDir.filePath(name); }
  // Applies the .brg files that are in the folder at the time of the call, so a test has to write
  // them before calling this. Passing false for geography drops shapes and the base file's own
  // links, but link files still apply.
  void Load(TAlignmentZipcodes& set, bool geography = true)
  {
    set.LoadBaseFile(Entry(Path("grid.gbf")), geography);
  }

  QTemporaryDir fDir;
};

TEST_F(AlignmentZipcodes, LoadsTheWholeGeographyInFileOrder)
{
  // The scripted prompts must be in place before the load, since the beep for an unlinked point
  // unit is counted during it.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TAlignmentZipcodes set;
  std::vector<double> fractions;
  set.LoadBaseFile(Entry(Path("grid.gbf")), true, [&](const void* sender, const QString& caption, double f) {
    EXPECT_EQ(sender, &set);
    EXPECT_EQ(caption, "Zip Codes");
    fractions.push_back(f);
  });
  ASSERT_EQ(set.Count(), 102);
  EXPECT_FALSE(fractions.empty());
  EXPECT_EQ(set.ShapeCount(), 102);
  EXPECT_EQ(set.PointZipCount(), 2);
  EXPECT_EQ(set.Country(), "United States");
  EXPECT_EQ(set.ShapeTypeID(), "TESTZIP");
  EXPECT_EQ(set.CharacterCount(), 5);
  EXPECT_EQ(set.GeographyVersion(), 3);
  EXPECT_EQ(set.CurrencyPrefix(), "$");
  EXPECT_EQ(set.FileName(), Path("grid.gbf"));
  ASSERT_NE(set.OldZipcodes(), nullptr);
  EXPECT_EQ(set.OldZipcodes()->Count(), 0);
  // Only P2 has no link: one beep.
  EXPECT_EQ(prompts.fBeeps, 1);

  // Position, stored index and code lookup have to agree for each unit. Links are saved as
  // positions in this list, so a unit whose index differs from its place would give links to the
  // wrong unit.
  for (std::int32_t i = 0; i < set.Count(); ++i) {
    EXPECT_EQ(set.Zipcode(i)->Index(), i);
    EXPECT_EQ(set.Zipcode(set.Zipcode(i)->ID()), set.Zipcode(i));
  }
  EXPECT_EQ(set.Zipcode(0)->ID(), "27000");
  EXPECT_THROW(set.Zipcode(102), std::out_of_range);
  EXPECT_EQ(set.Zipcode("99999"), nullptr);
  EXPECT_TRUE(set.SortedOK());
  EXPECT_EQ(set.SortedZipList().size(), 102u);
  // The list is row by row, the sorted list column by column.
  EXPECT_EQ(set.SortedZipcode(0)->ID(), "27000");
  // 27010 is row 1, column 0, directly north of 27000. In file order the second unit would be
  // 27001, its eastern neighbour.
  EXPECT_EQ(set.SortedZipcode(1)->ID(), "27010");

  TZipcode* p1 = set.Zipcode("28001");
  TZipcode* p2 = set.Zipcode("28002");
  ASSERT_TRUE(p1->IsPoint());
  EXPECT_EQ(LinkCodes(p1), std::vector<QString>{"27012"});
  // A point unit takes its host's visible index; P2 keeps the running one.
  EXPECT_EQ(p1->VisibleIndex(), 12);
  // Cells 0 to 99 use the running visible indexes 0 to 99. P1 sits at position 100 but borrows 12
  // from its host and uses up no number, so P2 at position 101 gets 100.
  EXPECT_EQ(p2->VisibleIndex(), 100);
  EXPECT_EQ(set.Zipcode("27055")->VisibleIndex(), 55);
  // Hosts are found through the set.
  EXPECT_EQ(p2->HostZipcode(), set.Zipcode("27077"));
  // Corner cells have two neighbours, inner ones four, cell 12 a point too.
  EXPECT_EQ(set.Zipcode("27000")->Neighbors().Count(), 2);
  EXPECT_EQ(set.Zipcode("27055")->Neighbors().Count(), 4);
  // Cell 12 has four bordering cells plus P1, which makes five.
  EXPECT_EQ(set.MaximumNeighbors(), 5);
  EXPECT_EQ(set.Zipcode("27055")->NumericDataCount(), 0);
  EXPECT_EQ(set.FirstNonePoint(), set.Zipcode(0));
}

TEST_F(AlignmentZipcodes, LoadWithoutGeographyKeepsNoShapesButAppliesLinkFiles)
{
  // 27000 and 27055 share no border, so a link between them can come from this file alone.
  WriteText(Path("edits.brg"), "+|27000|27055|9\n");
  TAlignmentZipcodes set;
  Load(set, false);
  ASSERT_EQ(set.Count(), 102);
  EXPECT_EQ(set.PointZipCount(), 2);  // counted as the file is read
  for (const auto& z : set.ZipcodeList()) {
    EXPECT_EQ(z->Shape(), nullptr);
    EXPECT_FALSE(z->IsPoint());
    // With no shapes there are no hosts to borrow from: P1 keeps 100 here, where the full load
    // gives it 12.
    EXPECT_EQ(z->VisibleIndex(), z->Index());
  }
  EXPECT_EQ(LinkCodes(set.Zipcode("27000")), std::vector<QString>{"27055"});
  EXPECT_EQ(set.Zipcode("27000")->Neighbors()[0]->TravelTime(), 9);
  EXPECT_EQ(LinkCodes(set.Zipcode("27055")), std::vector<QString>{"27000"});
  // The grid file links 27001 to its bordering cells. Those links are skipped with the geography,
  // and no line in the link file names this unit.
  EXPECT_EQ(set.Zipcode("27001")->Neighbors().Count(), 0);
}

TEST_F(AlignmentZipcodes, LinkFileLines)
{
  // 27000 and 27099 are not neighbours; 27000 - 27001 are.
  struct TCase {
    const char* lines;
    std::vector<QString> from0;   // links of 27000 afterwards
    std::vector<QString> from99;  // links of 27099 afterwards
    std::int32_t minutes;         // of 27000 -> 27099 when present
  };
  // Links of the two opposite corner cells as the base file gives them. A case that expects both
  // lists unchanged holds lines that are ignored or that cancel out.
  const std::vector<QString> base0{"27001", "27010"}, base99{"27089", "27098"};
  // A line is operation, code, code and optional minutes, and it changes both units. The cases in
  // turn: a plain add; a repeated add, which keeps the first 12 minutes and not 30, with a CRLF
  // ending; add then remove; removal of a base link; minutes absent or not a number, giving 0;
  // links to a point unit, ignored; an unknown operation; short lines, a blank code and an unknown
  // code; and a code with a leading space, which is not trimmed and so matches nothing.
  const std::vector<TCase> cases = {
      {"+|27000|27099|12\n", {"27001", "27010", "27099"}, {"27089", "27098", "27000"}, 12},
      {"+|27000|27099|12\r\n+|27000|27099|30\n", {"27001", "27010", "27099"}, {"27089", "27098", "27000"}, 12},
      {"+|27000|27099|12\n-|27000|27099\n", base0, base99, 0},
      {"-|27000|27001\n", {"27010"}, base99, 0},
      {"+|27000|27099\n", {"27001", "27010", "27099"}, {"27089", "27098", "27000"}, 0},
      {"+|27000|27099|soon\n", {"27001", "27010", "27099"}, {"27089", "27098", "27000"}, 0},
      {"+|27000|28002|1\n+|28002|27099\n", base0, base99, 0},
      {"x|27000|27099|1\n", base0, base99, 0},
      {"+\n+|27000\n+| |27099\n+|27000|12345|1\n", base0, base99, 0},
      {"+| 27000|27099|1\n", base0, base99, 0},
  };
  for (const TCase& c : cases) {
    WriteText(Path("edits.brg"), c.lines);
    TAlignmentZipcodes set;
    Load(set);
    const TZipcode* a = set.Zipcode("27000");
    const TZipcode* b = set.Zipcode("27099");
    EXPECT_EQ(LinkCodes(a), c.from0) << c.lines;
    EXPECT_EQ(LinkCodes(b), c.from99) << c.lines;
    // GetNeighbor gives null where the case leaves the two units unlinked, so the minutes are
    // compared just where a link exists.
    if (const TNeighbor* n = a->Neighbors().GetNeighbor(b)) {
      EXPECT_EQ(n->TravelTime(), c.minutes) << c.lines;
    }
  }
  // Two files apply in listing order; subfolders are not read.
  QDir(fDir.path()).mkdir("sub");
  // a.brg adds 27099, then b.brg removes it and adds 27088. Read the other way round, the removal
  // would find nothing and 27099 would remain in the result.
  WriteText(Path("a.brg"), "+|27000|27099|3\n");
  WriteText(Path("b.brg"), "-|27000|27099\n+|27000|27088|4\n");
  // Emptied so that the last case of the loop above adds no lines to this load.
  WriteText(Path("edits.brg"), "");
  WriteText(Path("sub/c.brg"), "+|27000|27077|4\n");
  TAlignmentZipcodes set;
  Load(set);
  EXPECT_EQ(LinkCodes(set.Zipcode("27000")), (std::vector<QString>{"27001", "27010", "27088"}));
}

TEST_F(AlignmentZipcodes, FailedLoadLeavesTheSetAsItWas)
{
  TAlignmentZipcodes set;
  Load(set);
  // A value set after the load. If a failing load reset the set before reading the new file, this
  // flag would be lost.
  set.SetHasDriveTime(true);
  const QByteArray bytes = ReadBytes(Path("grid.gbf"));
  QDir(fDir.path()).mkdir("short");
  // Cutting 100 bytes off the end makes the load fail part of the way through, with units already
  // read. The missing file below fails before anything is read.
  WriteText(Path("short/short.gbf"), bytes.left(bytes.size() - 100));
  EXPECT_THROW(set.LoadBaseFile(Entry(Path("short/short.gbf")), true), EStreamError);
  EXPECT_THROW(set.LoadBaseFile(Entry(Path("missing.gbf")), true), std::runtime_error);
  EXPECT_EQ(set.Count(), 102);
  EXPECT_EQ(set.FileName(), Path("grid.gbf"));
  EXPECT_TRUE(set.HasDriveTime());
  // The host and the lookup by point both depend on the set's search data, so these two lines show
  // that it still leads to the old units and was not left half replaced.
  EXPECT_EQ(set.Zipcode("28002")->HostZipcode(), set.Zipcode("27077"));
  EXPECT_EQ(set.Find(set.Zipcode("27033")->Location(), 0), set.Zipcode("27033"));
}

TEST_F(AlignmentZipcodes, SecondConstructorReadsItsOwnLinkFile)
{
  // This constructor takes the link file that shares the base file's name, and its lines have no
  // leading operation: each pair is an add. The unknown code is ignored and the existing link
  // 27001 - 27000 is not doubled.
  WriteText(Path("grid.brg"), "27000|27099\n27000|nothing\n27001|27000\n");
  TAlignmentZipcodes set(Path("grid.gbf"), {});
  ASSERT_EQ(set.Count(), 102);
  EXPECT_EQ(LinkCodes(set.Zipcode("27000")), (std::vector<QString>{"27001", "27010", "27099"}));
  EXPECT_EQ(LinkCodes(set.Zipcode("27099")), (std::vector<QString>{"27089", "27098", "27000"}));
  // The new link is third, after the two from the base file. The line format has no minutes, so
  // the travel time is 0.
  EXPECT_EQ(set.Zipcode("27000")->Neighbors()[2]->TravelTime(), 0);
}

TEST_F(AlignmentZipcodes, SavedBaseFileReadsBackInThePeer)
{
  TAlignmentZipcodes set;
  Load(set);
  ASSERT_TRUE(set.SaveBaseFile(Path("saved.gbf")));
  // The independent peer reads the saved file, so an error made in the same way by the set's own
  // writer and reader would still show up.
  const TPeerResult r = RunPeerPython(kBaseGeographyPeer, {"read", Path("saved.gbf"), Path("saved.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject peer = QJsonDocument::fromJson(ReadBytes(Path("saved.json"))).object();
  const QJsonObject orig = QJsonDocument::fromJson(ReadBytes(Path("grid.json"))).object();
  const QJsonArray units = peer["units"].toArray(), origUnits = orig["units"].toArray();
  ASSERT_EQ(units.size(), origUnits.size());
  EXPECT_EQ(peer["header"].toObject()["ShapeTypeID"].toString(), "TESTZIP");
  EXPECT_EQ(peer["header"].toObject()["ShapeCount"].toInt(), 102);
  for (qsizetype i = 0; i < units.size(); ++i) {
    const QJsonObject u = units[i].toObject(), o = origUnits[i].toObject();
    EXPECT_EQ(u["code"], o["code"]);
    // A link is a pair of list position and minutes, such as [12, 0] for P1. Equality therefore
    // needs the units saved in their original order.
    EXPECT_EQ(u["links"], o["links"]) << i;
    EXPECT_EQ(u["parts"].toArray().size(), o["parts"].toArray().size());
    EXPECT_NEAR(u["lat"].toDouble(), o["lat"].toDouble(), 1e-9);
  }

  // A JSON save in between does not reorder the list the links refer to.
  set.Zipcode("27005")->SetID("00001");
  TJsonWriter writer(false);
  set.WriteProperties(writer);
  EXPECT_EQ(set.Zipcode(5)->ID(), "00001");

  // A folder that cannot be written: the user is told and nothing is saved.
  if (geteuid() != 0) {
    // Left out for root, which can write to the folder whatever its permission bits say, so the
    // save would succeed.
    QDir(fDir.path()).mkdir("locked");
    QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    EXPECT_FALSE(set.SaveBaseFile(Path("locked/x.gbf")));
    ASSERT_EQ(prompts.fRecords.size(), 1u);
    EXPECT_EQ(prompts.fRecords[0].fText, "Cannot write file to disk");
    QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

TEST_F(AlignmentZipcodes, JsonSectionInCodeOrder)
{
  TAlignmentZipcodes set;
  Load(set);
  // Gives the units room for numeric values. A fresh load leaves them with none, and the next line
  // writes to index 1.
  set.UpdateNewZipcodes(2);
  set.Zipcode("27099")->SetNumbericData(1, 7.5);
  TJsonWriter writer(false);
  set.WriteProperties(writer);
  const QByteArray text = writer.Text();
  EXPECT_TRUE(text.startsWith("{\"Zip Code List\":{\"27000\":{"));
  EXPECT_LT(text.indexOf("\"27099\""), text.indexOf("\"28001\""));
  // The live list keeps file order.
  EXPECT_EQ(set.Zipcode(100)->ID(), "28001");

  QByteArray edited = text;
  // Renames one record to a code that the base file lacks. The units come from grid.gbf and the
  // JSON just fills in values, so the record is dropped, the count stays at 102 and no unit 11111
  // appears.
  edited.replace("\"27000\":", "\"11111\":");
  const TJsonDocument doc = JsonParse(edited);
  TAlignmentZipcodes read;
  // The last two arguments set how many numeric and text values each unit has afterwards. The
  // section was written with two numeric values and the units still end up with three.
  read.ReadProperties(doc, Entry(Path("grid.gbf")), true, {}, 3, 1);
  ASSERT_EQ(read.Count(), 102);
  EXPECT_EQ(read.Zipcode("27099")->GetNumbericData(1), 7.5);
  for (const auto& z : read.ZipcodeList()) {
    EXPECT_EQ(z->NumericDataCount(), 3);
    EXPECT_EQ(z->TextDataCount(), 1);
  }
  EXPECT_EQ(read.Zipcode("11111"), nullptr);
  EXPECT_TRUE(read.SortedOK());

  // A code named twice: its records are read in member order, the later
  // over the earlier; the others as they are.
  QByteArray twice = text;
  // Puts extra records for 27099 and 27098 in front of the regular ones. The next replacement adds
  // a third record for 27098, holding text alone, after its regular one.
  twice.replace("{\"Zip Code List\":{", R"({"Zip Code List":{"27099":{"Data":[1,2]},"27098":{"Data":[4,5],"Text Data":["x"]},)");
  twice.replace("\"28001\":{", R"("27098":{"Text Data":["y"]},"28001":{)");
  const TJsonDocument again = JsonParse(twice);
  TAlignmentZipcodes readTwice;
  readTwice.ReadProperties(again, Entry(Path("grid.gbf")), true, {}, 2, 1);
  // The extra record gives [1, 2] first, then the regular record from further on puts 7.5 at index
  // 1. Were the first record to win, this would be 2.
  EXPECT_EQ(readTwice.Zipcode("27099")->GetNumbericData(1), 7.5);
  // 27098: its first record's values, then its own record's, then the last
  // record's text.
  EXPECT_EQ(readTwice.Zipcode("27098")->GetNumbericData(0), 0);
  EXPECT_EQ(readTwice.Zipcode("27098")->GetNumbericData(1), 0);
  EXPECT_EQ(readTwice.Zipcode("27098")->GetTextData(0), "y");
  EXPECT_EQ(readTwice.Zipcode("27097")->GetNumbericData(1), 0);
  EXPECT_TRUE(readTwice.SortedOK());
}

TEST_F(AlignmentZipcodes, LegacySectionCarriesValuesOrTheWholeGeography)
{
  TAlignmentZipcodes set;
  Load(set);
  set.UpdateNewZipcodes(1);
  set.Zipcode("27033")->SetNumbericData(0, 5);
  set.Zipcode("27034")->SetNumbericData(0, 2);
  // A code that no longer exists: its values go to the unit at its place.
  set.Zipcode("27034")->SetID("27999");
  QByteArray bytes;
  TBinaryWriter w(bytes);
  set.Put(w);
  // The byte at offset 4 tells the two forms apart: 0 when the section carries values and the
  // units come from the base file, 1 when it carries the whole geography.
  EXPECT_EQ(bytes.at(4), 0);
  {
    TAlignmentZipcodes read;
    TBinaryReader r(bytes);
    read.Get(r, Entry(Path("grid.gbf")), true);
    // Reading has to stop exactly at the end of the section, or whatever follows it in a stream
    // would be read from the wrong position.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(read.Zipcode("27033")->GetNumbericData(0), 5);
    EXPECT_EQ(read.Zipcode("27034")->GetNumbericData(0), 2);
  }

  // An in-project geography carries everything.
  set.SetShapeTypeID("000000000000000000");
  bytes.clear();
  TBinaryWriter w2(bytes);
  set.Put(w2);
  EXPECT_EQ(bytes.at(4), 1);
  TAlignmentZipcodes read;
  TBinaryReader r(bytes);
  // The entry names no file, so units, links and header fields have to come from the bytes. That
  // is why 27999 exists in this set, while the reader above found 27034.
  read.Get(r, TBaseGeography(), true);
  EXPECT_TRUE(r.AtEnd());
  ASSERT_EQ(read.Count(), 102);
  EXPECT_EQ(read.Country(), "United States");
  EXPECT_EQ(read.PointZipCount(), 2);
  EXPECT_EQ(read.Zipcode("27999")->GetNumbericData(0), 2);
  EXPECT_EQ(LinkCodes(read.Zipcode("28001")), std::vector<QString>{"27012"});
  EXPECT_TRUE(read.SortedOK());
  // Looks up by point using a location from the source set, which shows that the search data is
  // rebuilt after reading.
  EXPECT_EQ(read.Find(set.Zipcode("27033")->Location(), 0), read.Zipcode("27033"));
}

TEST(AlignmentZipcodesClean, CodeForms)
{
  struct TCase {
    TShapeType type;
    std::int32_t count;
    QChar delimiter;
    QString text;
    std::int32_t number;
    QString expected;
  };
  const QChar space(' '), dash('-');
  // Numeric codes are padded with zeros or cut to the count, and a count of 0 leaves the length
  // alone. Fixed strings are upper-cased and cut but not padded. Delimiter codes end before the
  // delimiter, or stay whole without one. The last type keeps the delimiter and the given number
  // of characters after it, so "sw1a 1aa" with a count of 1 gives "SW1A 1". Surrounding blanks go,
  // including the no-break space 0xA0.
  const std::vector<TCase> cases = {
      {stNumeric, 5, space, "501", 501, "00501"},
      {stNumeric, 5, space, "501", 0, "00501"},
      {stNumeric, 5, space, "123456", 0, "12345"},
      {stNumeric, 5, space, QString(QChar(0xA0)) + "27514 ", 0, "27514"},
      {stNumeric, 0, space, " 7 ", 0, "7"},
      {stFixedString, 3, space, "ab", 0, "AB"},
      {stFixedString, 3, space, "abcd", 0, "ABC"},
      {stDelimiter, 0, dash, "ab-12", 0, "AB"},
      {stDelimiter, 0, dash, "ab12", 0, "AB12"},
      {stDelimiterPlusChar, 1, space, "sw1a 1aa", 0, "SW1A 1"},
      {stDelimiterPlusChar, 1, space, "sw1a", 0, "SW1A"},
  };
  for (const TCase& c : cases) {
    TAlignmentZipcodes set;
    set.SetShapeType(c.type);
    set.SetCharacterCount(c.count);
    set.SetDelimiter(c.delimiter);
    EXPECT_EQ(set.Clean(c.text, c.number), c.expected) << c.text.toStdString();
  }
}

TEST(AlignmentZipcodesSmall, EmptySetAndHelpers)
{
  TAlignmentZipcodes set;
  EXPECT_EQ(set.Count(), 0);
  EXPECT_TRUE(set.Miles());
  EXPECT_EQ(set.Delimiter(), QChar(' '));
  EXPECT_EQ(set.OldZipcodes(), nullptr);
  EXPECT_EQ(set.FirstNonePoint(), nullptr);
  EXPECT_EQ(set.MaximumNeighbors(), 0);
  const TGeoPoint p(-90, 35);
  EXPECT_EQ(set.Find(p, 0), nullptr);
  EXPECT_EQ(set.Find("27000", true), nullptr);
  std::vector<TZipcode*> list;
  TZipcodeSet found, scope;
  set.FindSelected(p, 1, list);
  set.FindSelected(p, 1, found);
  set.FindSelected(p, 1, scope, false, false, found);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(found.Empty());
  // On an empty set the searches above return null or leave their lists empty, but Integrity
  // throws.
  EXPECT_THROW(set.Integrity(), std::logic_error);

  // Three point units: the third is the first "none point".
  for (int i = 0; i < 3; ++i) {
    auto z = std::make_unique<TZipcode>(QString::number(i), 0, 0);
    // A shape without parts is what makes a unit a point unit. Without any shape, IsPoint is
    // false.
    z->EnsureShape();
    set.Add(std::move(z), true);
  }
  EXPECT_EQ(set.FirstNonePoint(), set.Zipcode(2));
  // Code 1 is already in the set. The duplicate is refused with an exception and the count stays
  // at three.
  EXPECT_THROW(set.Add(std::make_unique<TZipcode>("1", 0, 0), false), std::invalid_argument);
  EXPECT_EQ(set.Count(), 3);
  // A capacity below the count removes units. They must leave the sorted list and the code lookup
  // too, or those would still hold pointers to units that are gone.
  set.SetCapacity(1);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.SortedZipList().size(), 1u);
  EXPECT_EQ(set.Zipcode("2"), nullptr);

  set.SetFileName("/data/Velnar/Terivane/United States/zip.gbf");
  set.SetShapeTypeID("ZIP5");
  // Goes two folders up from the base file, past the country folder, and then down by the shape
  // type ID.
  EXPECT_EQ(set.ThirdPartyDataFolder(), "/data/Velnar/Terivane/Third-Party Data/ZIP5/");
  // The ID becomes a single folder name in the path. One that contains a separator, is a parent
  // reference or is empty gives an empty path.
  for (const char* bad : {"../../etc", "a/b", "..", ""}) {
    set.SetShapeTypeID(bad);
    EXPECT_EQ(set.ThirdPartyDataFolder(), QString()) << bad;
  }
}

TEST_F(AlignmentZipcodes, FindByCodeResolvesRetiredCodesOnce)
{
  TAlignmentZipcodes set;
  Load(set);
  auto old = std::make_unique<TOldZipcodeList>();
  const TGeoPoint& place = set.Zipcode("27044")->Location();
  // The retired code is placed exactly at the location of 27044, the unit that is expected to
  // replace it. Latitudes here are projected ones, which is why the next line converts 60 degrees
  // first.
  old->Add(std::make_unique<TOldZipcode>("26000", place.Latitude(), place.Longitude()));
  old->Add(std::make_unique<TOldZipcode>("26001", LatitudeToMercator(60), 10));
  // Ownership of the list moves to the set, so old must not be used after this.
  set.SetOldZipcodes(std::move(old));
  EXPECT_EQ(set.Find("27044", false), set.Zipcode("27044"));
  EXPECT_EQ(set.Find("26000", false), nullptr);
  EXPECT_EQ(set.Find("26000", true), set.Zipcode("27044"));
  EXPECT_EQ(set.Find("26001", true), nullptr);
  EXPECT_EQ(set.Find("26000", true), set.Zipcode("27044"));
  // 26000 was resolved twice but has one entry, beside the one for 26001. A code without a
  // replacement is recorded as well.
  EXPECT_EQ(set.RetiredZips().size(), 2);
  EXPECT_EQ(set.RetiredZips().value("26000"), "27044");
  EXPECT_EQ(set.RetiredZips().value("26001"), "No Replacement");
}

TEST_F(AlignmentZipcodes, PointHostsAndSelections)
{
  TAlignmentZipcodes set;
  Load(set);
  TZipcode* p1 = set.Zipcode("28001");
  TZipcode* p2 = set.Zipcode("28002");
  TZipcode* host1 = set.Zipcode("27012");

  TZipcodeSet selection;
  selection.Add(p1);
  set.KeepHostAndPointTogether(selection);
  // P1 is dropped because its host 27012 is not selected. Once the host is added below, P1 is
  // brought back in without being named.
  EXPECT_TRUE(selection.Empty());
  selection.Add(host1);
  set.KeepHostAndPointTogether(selection);
  EXPECT_EQ(selection.Items(), (std::vector<TZipcode*>{host1, p1}));
  // An unlinked point unit has no host and stays selected.
  selection.Add(p2);
  // The rule follows links. P2 lies inside 27077, which is not selected, yet it stays because no
  // link ties it to that cell.
  set.KeepHostAndPointTogether(selection);
  EXPECT_TRUE(selection.Contains(p2));

  // A point unit with two links keeps only its host.
  TZipcode* other = set.Zipcode("27050");
  p1->Neighbors().Add(other, 0);
  other->Neighbors().Add(p1, 0);
  // A point unit outside every shape moves into the nearest unit.
  p2->Location() = TGeoPoint(-120, LatitudeToMercator(20));
  // P1 lies inside 27012, so the extra link to 27050 is removed from both units. P2 now lies
  // south-west of the grid: its location is moved into the nearest cell, 27000, and the two are
  // linked both ways.
  set.CalculatePointHosts();
  EXPECT_EQ(LinkCodes(p1), std::vector<QString>{"27012"});
  EXPECT_FALSE(other->Neighbors().Contains(p1));
  EXPECT_TRUE(host1->Neighbors().Contains(p1));
  ASSERT_EQ(LinkCodes(p2), std::vector<QString>{"27000"});
  EXPECT_TRUE(set.Zipcode("27000")->Shape()->IsPointInShape(p2->Location()));
  EXPECT_TRUE(set.Zipcode("27000")->Neighbors().Contains(p2));

  set.DeletePointZips();
  EXPECT_EQ(set.Count(), 100);
  EXPECT_EQ(set.Zipcode("28001"), nullptr);
  EXPECT_EQ(set.SortedZipList().size(), 100u);
  for (std::int32_t i = 0; i < set.Count(); ++i) {
    const TZipcode* z = set.Zipcode(i);
    EXPECT_EQ(z->Index(), i);
    EXPECT_FALSE(z->IsPoint());
    // The deleted point units must be gone from their hosts' links too: each code still linked has
    // to resolve to a unit in the set.
    for (const QString& code : LinkCodes(z))
      EXPECT_NE(set.Zipcode(code), nullptr);
  }

  // Deleting a unit removes the links to it.
  set.Delete(set.Zipcode("27055"), true);
  EXPECT_EQ(set.Count(), 99);
  EXPECT_EQ(set.ShapeCount(), 99);
  // 27054 had 27044, 27053, 27055 and 27064 as neighbours and loses the deleted one.
  EXPECT_EQ(set.Zipcode("27054")->Neighbors().Count(), 3);
  // 27056 has moved down to position 55, and its stored index has to follow.
  EXPECT_EQ(set.Zipcode(55)->Index(), 55);
}

// --- Searches against brute force and shapely -----------------------------

struct TProbe {
  TGeoPoint fPoint;
  double fRadius;
};

std::vector<TProbe> Probes(const TAlignmentZipcodes& set, int n, std::uint32_t seed)
{
  // Point units are left out, so the box covers the units that have an area. A set without such
  // units would leave nothing to spread the probes over.
  TGeoBox box;
  for (const auto& z : set.ZipcodeList())
    if (z->Shape() && !z->IsPoint()) {
      box.Add(z->Shape()->Box().Minimum().Longitude(), z->Shape()->Box().Minimum().Latitude());
      box.Add(z->Shape()->Box().Maximum().Longitude(), z->Shape()->Box().Maximum().Latitude());
    }
  std::mt19937 random(seed);
  // The factors reach 5 percent beyond the box on each side, so some probes lie outside all units.
  // For the grid, 5 degrees wide, longitudes run from -100.25 to -94.75.
  std::uniform_real_distribution<double> u(-0.05, 1.05), r(0.01, 0.8);
  std::vector<TProbe> probes;
  for (int i = 0; i < n; ++i) {
    const double lon = box.Minimum().Longitude() + u(random) * (box.Maximum().Longitude() - box.Minimum().Longitude());
    const double lat = box.Minimum().Latitude() + u(random) * (box.Maximum().Latitude() - box.Minimum().Latitude());
    probes.push_back({TGeoPoint(lon, lat), r(random)});
  }
  return probes;
}

using TZipSet = std::set<const TZipcode*>;

// Drops order and repeats, so results of different search forms can be compared. Repeats in a list
// need the separate size check in CheckSearches.
TZipSet AsSet(const std::vector<TZipcode*>& v) { return TZipSet(v.begin(), v.end()); }
TZipSet AsSet(const TZipcodeSet& s)
{
  const auto items = s.Items();
  return TZipSet(items.begin(), items.end());
}

// Compares the search forms with answers worked out by visiting each unit. It overwrites the
// units' territories and clears them at the end.
void CheckSearches(TAlignmentZipcodes& set, const std::vector<TProbe>& probes)
{
  // Every fourth unit is in a territory; a third of those is locked.
  std::vector<int> territories(3);
  // Static so that the hook's lambda can read it without a capture.
  static TTerritory* sLocked;
  sLocked = reinterpret_cast<TTerritory*>(&territories[2]);
  THookScope<TAlignmentZipcodes::TTerritoryOpen> open(&TAlignmentZipcodes::TerritoryOpen,
                                                      &TAlignmentZipcodes::SetTerritoryOpen,
                                                      [](const TTerritory* t) { return t != sLocked; });
  for (std::int32_t i = 0; i < set.Count(); ++i)
    set.Zipcode(i)->SetTerritory(i % 4 ? nullptr : reinterpret_cast<TTerritory*>(&territories[std::size_t(i % 3)]));
  // Holds the units at even positions. Forms 3 and 5 leave these out, while form 6 keeps to them.
  TZipcodeSet scope;
  for (std::int32_t i = 0; i < set.Count(); i += 2)
    scope.Add(set.Zipcode(i));

  for (const TProbe& probe : probes) {
    const TGeoPoint& p = probe.fPoint;
    const double radius = probe.fRadius;
    const std::string where = std::to_string(p.Longitude()) + ", " + std::to_string(p.Latitude()) + " r " +
                              std::to_string(radius);
    // inRadius is the most a search may return. inBand is the part it must return: units in the
    // radius whose location is also within the radius by longitude alone. Units between the two
    // may be found or not.
    TZipSet containing, inRadius, inBand;
    for (const auto& z : set.ZipcodeList()) {
      if (z->IsPointInZip(p, 0))
        containing.insert(z.get());
      if (z->InRadius(p, radius)) {
        inRadius.insert(z.get());
        if (std::fabs(z->Location().Longitude() - p.Longitude()) <= radius)
          inBand.insert(z.get());
      }
    }
    // Several units can contain the same point, for instance a point on a border, so any one of
    // them is accepted. A null result fails when some unit contains the point.
    TZipcode* found = set.Find(p, 0);
    if (containing.empty())
      EXPECT_EQ(found, nullptr) << where;
    else
      EXPECT_TRUE(containing.count(found)) << where;

    const auto within = [&](const TZipSet& result, const TZipSet& lower, const TZipSet& upper) {
      for (const TZipcode* z : lower)
        EXPECT_TRUE(result.count(z)) << where << " misses " << z->ID().toStdString();
      for (const TZipcode* z : result)
        EXPECT_TRUE(upper.count(z)) << where << " wrongly has " << z->ID().toStdString();
    };
    // Forms 1 and 4.
    std::vector<TZipcode*> list{set.Zipcode(0)};
    set.FindSelected(p, radius, list);
    ASSERT_EQ(list[0], set.Zipcode(0));
    list.erase(list.begin());
    EXPECT_EQ(AsSet(list).size(), list.size());
    within(AsSet(list), inBand, inRadius);
    TZipcodeSet form4;
    form4.Add(set.Zipcode(1));
    set.FindSelected(p, radius, form4);
    set.FindSelected(p, radius, form4);  // units already there are kept once
    // The set form also adds to its content, so unit 1 is expected whether or not it is in the
    // radius.
    TZipSet expect4 = AsSet(list);
    expect4.insert(set.Zipcode(1));
    EXPECT_EQ(AsSet(form4), expect4) << where;
    // Forms 3 and 5: without the scope's units.
    std::vector<TZipcode*> list3;
    set.FindSelected(p, radius, scope, list3);
    TZipcodeSet form5;
    set.FindSelected(p, radius, scope, form5);
    TZipSet expect3;
    for (TZipcode* z : list)
      if (!scope.Contains(z))
        expect3.insert(z);
    EXPECT_EQ(AsSet(list3), expect3) << where;
    EXPECT_EQ(AsSet(form5), expect3) << where;

    // Form 6 with each filter and scope.
    for (int mode = 0; mode < 4; ++mode) {
      // Mode 0 has no filter, 1 takes units without a territory, 2 skips those in the locked
      // territory, and 3 is limited to the scope.
      const bool onlyUnassigned = mode == 1, notLocked = mode == 2;
      const TZipcodeSet none;
      const TZipcodeSet& within6 = mode == 3 ? scope : none;
      const auto passes = [&](const TZipcode* z) {
        if (onlyUnassigned && z->Territory())
          return false;
        if (notLocked && z->Territory() == sLocked)
          return false;
        // The scope works the other way round from forms 3 and 5: here it names the units allowed,
        // and an empty one allows all.
        return within6.Empty() || within6.Contains(z);
      };
      TZipcodeSet form6;
      // Unlike form 4, this form replaces the content. Unit 3 is not added to the bounds, so it is
      // reported as wrong if it survives without matching.
      form6.Add(set.Zipcode(3));
      set.FindSelected(p, radius, within6, onlyUnassigned, notLocked, form6);
      TZipSet lower, upper;
      for (const TZipcode* z : inRadius)
        if (passes(z)) {
          upper.insert(z);
          if (z->Location().Longitude() >= p.Longitude() - radius && z->Location().Longitude() <= p.Longitude() + radius)
            lower.insert(z);
        }
      // The unit that contains the point belongs in the result even if its location is beyond the
      // radius, as long as it passes the filters.
      if (found && passes(found)) {
        lower.insert(found);
        upper.insert(found);
      }
      within(AsSet(form6), lower, upper);
    }
  }

  // Parts and shapes: a quadrilateral around each probe.
  for (const TProbe& probe : probes) {
    const TGeoPoint& p = probe.fPoint;
    const double r = probe.fRadius;
    TGeoPart part;
    part.AddPoint(p.Longitude() - r, p.Latitude());
    part.AddPoint(p.Longitude(), p.Latitude() + r);
    part.AddPoint(p.Longitude() + r, p.Latitude() - r / 3);
    part.AddPoint(p.Longitude() - r / 2, p.Latitude() - r);
    // Repeats the first point to close the outline.
    part.AddPoint(p.Longitude() - r, p.Latitude());
    TGeoShape shape;
    shape.Add(std::make_unique<TGeoPart>(part));
    TZipSet expected;
    for (const auto& z : set.ZipcodeList())
      if (part.IsPointInPart(z->Location()))
        expected.insert(z.get());
    std::vector<TZipcode*> list;
    set.FindSelected(part, list);
    EXPECT_EQ(AsSet(list), expected);
    TZipcodeSet inShape;
    // Unit 0 is put in beforehand to show that ZipsInShape replaces the content: it may remain
    // only if its location is inside the shape.
    inShape.Add(set.Zipcode(0));
    set.ZipsInShape(shape, inShape);
    EXPECT_EQ(AsSet(inShape), expected);
  }
  // Three points, with the first not repeated at the end, select no units.
  TGeoPart triangle;
  triangle.AddPoint(-100, 30);
  triangle.AddPoint(-90, 40);
  triangle.AddPoint(-80, 30);
  std::vector<TZipcode*> none;
  set.FindSelected(triangle, none);
  EXPECT_TRUE(none.empty());

  // Clears the territories before the ints they point to go out of scope. The set outlives this
  // function.
  for (const auto& z : set.ZipcodeList())
    z->SetTerritory(nullptr);
}

TEST_F(AlignmentZipcodes, SearchesAgreeWithBruteForceOnTheGrid)
{
  TAlignmentZipcodes set;
  Load(set);
  CheckSearches(set, Probes(set, 300, 7));
}

TEST(AlignmentZipcodesCounties, SearchesAgreeWithShapelyAndBruteForce)
{
  QTemporaryDir dir;
  WriteCountyBaseFile(dir.path());
  TAlignmentZipcodes set;
  set.LoadBaseFile(Entry(dir.filePath("nc.gbf")), true);
  ASSERT_EQ(set.Count(), 100);
  // Borders share vertices: every county has a neighbour.
  for (const auto& z : set.ZipcodeList()) {
    EXPECT_GT(z->Neighbors().Count(), 0) << z->ID().toStdString();
    // The fixture takes locations from shapely's representative points, which lie inside their
    // county, so each location must lead back to its own unit.
    EXPECT_EQ(set.Find(z->Location(), 0), z.get()) << z->ID().toStdString();
  }
  const auto probes = Probes(set, 300, 11);
  CheckSearches(set, probes);

  // Find by point against shapely, on true latitudes.
  QJsonArray points;
  // shapely works on the unprojected GeoJSON, so latitudes are converted back first. The order is
  // latitude, longitude, as the script unpacks it.
  for (const TProbe& p : probes)
    points.append(QJsonArray{MercatorToLatitude(p.fPoint.Latitude()), p.fPoint.Longitude()});
  WriteText(dir.filePath("probes.json"), QJsonDocument(points).toJson());
  const TPeerResult r = RunPeerPython(kZipFixturePython, {"contains", dir.filePath("nc.geojson"),
                                                          dir.filePath("probes.json"), dir.filePath("hits.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray hits = QJsonDocument::fromJson(ReadBytes(dir.filePath("hits.json"))).array();
  ASSERT_EQ(hits.size(), qsizetype(probes.size()));
  int inside = 0;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const TZipcode* z = set.Find(probes[i].fPoint, 0);
    // A probe outside all counties is an empty string on both sides, so misses are compared as
    // well as hits.
    EXPECT_EQ(z ? z->ID() : QString(), hits[qsizetype(i)].toString()) << i;
    inside += z != nullptr;
  }
  // Guards against a run in which nearly all probes miss and the comparisons agree on empty
  // strings: more than 100 of the 300 must land in a county.
  EXPECT_GT(inside, 100);
}

}  // namespace
