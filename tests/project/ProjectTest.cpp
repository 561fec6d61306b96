/*
 * Tests how projects are saved, opened and created: the compressed and the JSON form, failed opens
 * and saves, and the settings taken from preferences. Several tests save a project into the
 * fixture's folder, let a Python script check or rewrite the file without the C++ reader, and open
 * the result through fCatalogue. The order within such a test matters, since each script reads
 * what an earlier save wrote. Others work in memory on compressed bytes and on segment counts, or
 * write world and country files for a project to load.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/PersonnelList.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "commands/AutoRename.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/WorldLayer.h"
#include "map/zoom/MapZoom.h"
#include "optimizer/AssignPersonnel.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/TaskList.h"
#include "project/TerivaneFileInfo.h"
#include "support/Files.h"
#include "support/JsonHelpers.h"
#include "support/Preferences.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"
#include "tests/project/ProjectFixture.h"

namespace {

// Decodes either form by its extension. The compressed form is a zlib stream holding two
// little-endian 32-bit numbers, the count of UTF-16 units and the bytes per unit, followed by the
// text: 5 units give 8 + 10 = 18 bytes. The JSON form is UTF-8 after a byte order mark. The script
// prints four lines, which the test reads by position.
const char* const kMemberOrder = R"(
import json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
if sys.argv[1].endswith('.terivane'):
    raw = zlib.decompress(data)
    n, size = struct.unpack('<ii', raw[:8])
    assert size == 2 and len(raw) == 8 + 2 * n
    text = raw[8:].decode('utf-16-le')
else:
    assert data[:3] == b'\xef\xbb\xbf'
    text = data[3:].decode('utf-8')
pairs = json.loads(text, object_pairs_hook=lambda p: p)
print(','.join(k for k, _ in pairs))
root = json.loads(text)
assert 'Velnar' in root['Copyright Notice'] and 'Terivane' in root['Copyright Notice']
print(root['Country'], root['Shape ID'], root['Version of Geography'])
print(len(root['Alignment']['Territories']['Territory List']))
print(json.dumps(root['Tasks'], sort_keys=True))
)";

} // namespace

TEST_F(TProjectFixture, BothFormsInMemberOrder)
{
  auto project = NewProject();
  ASSERT_EQ(project->ViewList().Count(), 1);
  EXPECT_EQ(project->ViewList().View(0)->ViewType(), vtTerritoryMap);
  for (const char* name : {"p.terivane", "p.json"}) {
    SCOPED_TRACE(name);
    // SaveFile runs for both names. For p.json the next step writes the file again with SaveJSON,
    // so the script finds the JSON form under that name.
    project->SaveFile(Path(name));
    if (!IsCompressedProjectFileName(name))
      project->SaveJSON(Path(name));
    EXPECT_EQ(project->FileName(), Path(name));
    const TPeerResult r = RunPeerPython(kMemberOrder, {Path(name)});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    const QStringList lines = r.fStdout.split('\n');
    // The script collects the top-level members as pairs, so this string fixes their order in the
    // file, and it must be the same for both forms.
    EXPECT_EQ(lines[0], "Copyright Notice,Terivane Version Number,Country,Description,Shape ID,"
                        "Version of Geography,Alignment,Cities,Static Layers,Views,Reports,Tasks,Assign Personnel,Auto Rename");
    EXPECT_EQ(lines[1], "United States GRIDZIP 11");
    EXPECT_EQ(lines[2], "3");
    EXPECT_TRUE(lines[3].contains("\"Completed\": true")) << lines[3].toStdString();
  }
}

TEST_F(TProjectFixture, OpenRestoresTheProjectAndKeepsStoredSections)
{
  auto project = NewProject();
  project->SaveJSON(Path("a.json"));
  // Sections of tools not built here come back exactly as stored.
  const TPeerResult edit = RunPeerPython(R"(
import json, sys
import struct, zlib
root = json.load(open(sys.argv[1], encoding='utf-8-sig'))
# A stored report set comes back as stored.
root['Reports']['Territory Report']['Totals Row'] = True
root['Reports']['Accounts Report']['Sort Type'] = 'atcCity'
root['Assign Personnel'] = {'Distance To Center': 120.5, 'Unassign Criteria': 'ucLowPerformance',
                            'Distance To Edge': 12.25, 'Performance Rating': 3.5,
                            'Priority To Living In Territory': False, 'Close By Criteria': 'cbEdgeOrCenter',
                            'Tiebreak Criteria': 'tcPerformanceEdge'}
root['Auto Rename'] = {'Territory Prefix': 'T-', 'Territory Digits': 3, 'Direction': 'Nonsense'}
order = ['Copyright Notice', 'Terivane Version Number', 'Country', 'Description', 'Shape ID',
         'Version of Geography', 'Alignment', 'Cities', 'Static Layers', 'Views', 'Reports', 'Tasks',
         'Assign Personnel', 'Auto Rename']
out = {k: root[k] for k in order}
text = json.dumps(out, separators=(',', ':'))
open(sys.argv[2], 'wb').write(b'\xef\xbb\xbf' + text.encode('utf-8'))
units = text.encode('utf-16-le')
open(sys.argv[3], 'wb').write(zlib.compress(struct.pack('<ii', len(units) // 2, 2) + units, 9))
)",
                                         {Path("a.json"), Path("b.json"), Path("d.terivane")});
  ASSERT_EQ(edit.fExitCode, 0) << edit.fStderr.toStdString();

  // The python-made compressed form opens too, ending with one empty -1
  // report from the project.
  std::vector<std::tuple<const void*, QString, double>> reports;
  // Keeps each progress call, so that the last one can be compared after the open has returned.
  const TOnTaskProgress progress = [&reports](const void* sender, const QString& caption, double fraction) {
    reports.emplace_back(sender, caption, fraction);
  };
  auto compressed = TProject::OpenFile(Path("d.terivane"), fCatalogue, nullptr, progress);
  EXPECT_EQ(compressed->Alignment().Account().Count(), 6);
  EXPECT_EQ(compressed->AutoRename().TerritoryPrefix(), "T-");
  ASSERT_FALSE(reports.empty());
  // The sender is compared by address with the returned project, so the closing report must come
  // from the very object the caller receives.
  EXPECT_EQ(reports.back(), std::make_tuple(static_cast<const void*>(compressed.get()), QString(), -1.0));
  std::unique_ptr<TProject> opened = TProject::OpenFile(Path("b.json"), fCatalogue);
  EXPECT_EQ(opened->FileName(), Path("b.json"));
  EXPECT_FALSE(opened->Dirty());
  EXPECT_EQ(opened->Alignment().Territory().Count(), 3);
  EXPECT_EQ(opened->Alignment().Account().Count(), 6);
  EXPECT_EQ(opened->TaskList().Count(), 2);
  EXPECT_TRUE(opened->TaskList().Task(0)->Completed());
  ASSERT_EQ(opened->ViewList().Count(), 1);
  EXPECT_EQ(opened->ViewList().View(0)->ViewType(), vtTerritoryMap);
  EXPECT_EQ(opened->AutoRename().TerritoryPrefix(), "T-");
  EXPECT_EQ(opened->AutoRename().TerritoryDigits(), 3);
  // Each of the seven stored values differs from the default of a new project, so a member that
  // was not read would show. The fractions 120.5, 12.25 and 3.5 are exact in binary, which allows
  // plain equality.
  const TAssignPersonnel& assign = opened->AssignPersonnel();
  EXPECT_EQ(assign.DistanceToCenter(), 120.5);
  EXPECT_EQ(assign.UnassignCriteria(), ucLowPerformance);
  EXPECT_EQ(assign.DistanceToEdge(), 12.25);
  EXPECT_EQ(assign.PerformanceRating(), 3.5);
  EXPECT_FALSE(assign.LiveInTerritoryPriority());
  EXPECT_EQ(assign.CloseByCriteria(), cbEdgeOrCenter);
  EXPECT_EQ(assign.TiebreakCriteria(), tcPerformanceEdge);
  ASSERT_NE(opened->RoadsLayerList(), nullptr);
  ASSERT_NE(opened->World(), nullptr);
  ASSERT_NE(opened->CountryLayer(), nullptr);
  ASSERT_NE(opened->Cities(), nullptr);
  opened->SaveFile(Path("c.terivane"));
  // Compares the saved copy with the file it was opened from. Skipping 8 bytes passes over the two
  // header numbers. The rename section is checked by member and not as a whole, because the save
  // adds members that the stored one lacked, such as an empty district prefix.
  const TPeerResult same = RunPeerPython(R"(
import json, struct, sys, zlib
a = json.load(open(sys.argv[1], encoding='utf-8-sig'), object_pairs_hook=lambda p: p)
raw = zlib.decompress(open(sys.argv[2], 'rb').read())
b = json.loads(raw[8:].decode('utf-16-le'), object_pairs_hook=lambda p: p)
ka, kb = [k for k, _ in a], [k for k, _ in b]
assert ka == kb, (ka, kb)
da, db = dict(a), dict(b)
for k in ['Views', 'Reports', 'Assign Personnel', 'Country', 'Shape ID']:
    assert da[k] == db[k], k
rename = dict(db['Auto Rename'])
assert rename['Territory Prefix'] == 'T-' and rename['Territory Digits'] == 3, rename
assert rename['District Prefix'] == '' and rename['Rename Territory IDs'] is False, rename
print('ok')
)",
                                         {Path("b.json"), Path("c.terivane")});
  EXPECT_EQ(same.fExitCode, 0) << same.fStderr.toStdString();
  EXPECT_EQ(project->Alignment().Account().Count(), 6);
}

// Opens a series of broken files into a variable that already holds a project. Each open must
// throw, and the message must begin with the path of the file.
TEST_F(TProjectFixture, FailedOpenNamesTheFileAndKeepsTheProject)
{
  auto project = NewProject();
  project->SaveFile(Path("good.terivane"));
  QFile good(Path("good.terivane"));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  // The first file loses its last 7 bytes, which include the 4-byte checksum that ends a zlib
  // stream. The others are, in turn, JSON text under the compressed extension, a notice lacking
  // one of its two words, a country the catalogue does not have, and two territories with the same
  // ID.
  const std::pair<const char*, QByteArray> cases[] = {
      {"truncated.terivane", bytes.left(bytes.size() - 7)},
      {"plain.terivane", R"({"Copyright Notice":"Velnar Terivane"})"},
      {"other.json", R"({"Copyright Notice":"Velnar only"})"},
      {"nogeo.json", R"({"Copyright Notice":"Velnar Terivane","Country":"Mars","Shape ID":"X"})"},
      {"badalign.json", R"({"Copyright Notice":"Velnar Terivane","Country":"United States","Shape ID":"GRIDZIP",)"
                        R"("Version of Geography":11,"Alignment":{"Territories":{"Territory List":[{"ID":"T1"},{"ID":"T1"}]}}})"},
      // A project header whose alignment is missing or not an object is no
      // project: opening it would give an empty one.
      {"noalignment.json", R"({"Copyright Notice":"Velnar Terivane","Country":"United States","Shape ID":"GRIDZIP",)"
                       R"("Version of Geography":11,"Tasks":{}})"},
      {"listalignment.json", R"({"Copyright Notice":"Velnar Terivane","Country":"United States","Shape ID":"GRIDZIP",)"
                           R"("Version of Geography":11,"Alignment":[]})"},
  };
  TProject* current = project.get();
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    try {
      // The assignment happens only after OpenFile has returned, so an exception leaves the
      // pointer to the earlier project as it was.
      project = TProject::OpenFile(Path(name), fCatalogue);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Cannot Load File " + Path(name))) << e.what();
      // Matches noalignment.json and listalignment.json but not badalign.json, whose alignment is
      // an object and fails for a different reason.
      if (QString::fromLatin1(name).endsWith(QLatin1String("alignment.json"))) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(": This is not a valid Terivane file")) << e.what();
      }
    }
    // Checks the pointer as well as the content, so a replacement project with equal content would
    // fail too.
    EXPECT_EQ(project.get(), current);
    EXPECT_EQ(project->Alignment().Territory().Count(), 3);
    EXPECT_EQ(project->FileName(), Path("good.terivane"));
  }
}

// The open reads the base geography that the file's first members name while
// the text is inflated and parsed; the whole header decides whether the
// project takes it. Either way the project opened is the same.
TEST_F(TProjectFixture, GeographyReadAheadOnlyForTheGeographyOfTheHeader)
{
  auto project = NewProject();
  project->SaveFile(Path("p.terivane"));
  project->SaveJSON(Path("p.json"));
  const std::int32_t units = project->Alignment().Zipcode().Count();
  // The same project with the header after the alignment, and with a header
  // whose first members name a geography that is not installed, later ones
  // the installed one (the first of each name counts).
  const TPeerResult edit = RunPeerPython(R"(
import json, sys
pairs = list(json.load(open(sys.argv[1], encoding='utf-8-sig')).items())
head = [p for p in pairs if p[0] != 'Alignment']
align = [p for p in pairs if p[0] == 'Alignment']
def write(name, members):
    text = '{' + ','.join(json.dumps(k) + ':' + json.dumps(v, separators=(',', ':')) for k, v in members) + '}'
    open(name, 'wb').write(b'\xef\xbb\xbf' + text.encode('utf-8'))
write(sys.argv[2], align + head)
write(sys.argv[3], [('Country', 'Mars')] + pairs)
)",
                                         {Path("p.json"), Path("late.json"), Path("mars.json")});
  ASSERT_EQ(edit.fExitCode, 0) << edit.fStderr.toStdString();

  // fAhead says whether the zip codes are expected to be ready when the file information has been
  // read.
  struct TCase {
    const char* fName;
    bool fAhead;
  };
  for (const TCase& c : {TCase{"p.terivane", true}, TCase{"p.json", true}, TCase{"late.json", false}}) {
    SCOPED_TRACE(c.fName);
    // Without frWithZipcodes nothing is read ahead. The project loaded this way gives the
    // reference text for the two other ways of loading.
    TTerivaneFileInfo header(Path(c.fName), fCatalogue);
    EXPECT_EQ(header.TakeZipcodes(), nullptr);
    TProject reference;
    reference.LoadFile(*header.JSON(), *header.BaseGeography());
    const QByteArray expected = reference.JSONText();
    TTerivaneFileInfo info(Path(c.fName), fCatalogue, TFileInfoRead::frWithZipcodes);
    ASSERT_NE(info.BaseGeography(), nullptr);
    // Taking the zip codes hands their ownership to the caller, so the second call below must
    // return null.
    std::unique_ptr<TAlignmentZipcodes> ahead = info.TakeZipcodes();
    EXPECT_EQ(ahead != nullptr, c.fAhead);
    if (ahead) {
      EXPECT_EQ(ahead->Count(), units);
    }
    EXPECT_EQ(info.TakeZipcodes(), nullptr);
    TProject loaded;
    // For late.json the last argument is a null pointer, and LoadFile then has to reach the same
    // project without zip codes read ahead.
    loaded.LoadFile(*info.JSON(), *info.BaseGeography(), {}, false, std::move(ahead));
    EXPECT_EQ(loaded.JSONText(), expected);
    EXPECT_EQ(TProject::OpenFile(Path(c.fName), fCatalogue)->JSONText(), expected);
  }
  // The first Country member names Mars, and it counts even though the installed country follows
  // later. No geography is found, so there are no zip codes to take.
  TTerivaneFileInfo mars(Path("mars.json"), fCatalogue, TFileInfoRead::frWithZipcodes);
  EXPECT_TRUE(mars.MissingGeography());
  EXPECT_EQ(mars.TakeZipcodes(), nullptr);
}

// The compact text a save writes, whose records are written in parallel
// blocks, is the indented text (written one record after another) without
// its layout.
TEST_F(TProjectFixture, SavedTextIsTheIndentedTextCompacted)
{
  auto project = NewProject();
  TAlignmentBuilder builder{project->Alignment()};
  // The accounts make the text long. For example, i = 37 adds B00037 with 37 % 36 = 1 and the
  // value 9.25; steps of 0.25 are exact in binary, so their written form is stable.
  for (int i = 0; i < 9000; ++i)
    builder.AddAccount(QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0')), i % 36, i * 0.25);
  TJsonWriter indented(true);
  project->WriteProperties(indented);
  TJsonWriter compacted(false);
  // Parsing the indented text and writing it again without indentation removes the layout but
  // keeps members, order and values, which gives the text to compare with.
  JsonWriteValue(compacted, JsonParse(indented.Text()));
  const QByteArray text = project->JSONText();
  // Guards the test itself: if the accounts were missing, the two texts could still be equal while
  // being far too short to matter.
  EXPECT_GT(text.size(), 300000);
  EXPECT_EQ(text, compacted.Text());
}

// The bytes of a compressed save of a text of several pieces stay exactly as
// they were when its writing was made parallel.
TEST(ProjectFileBytes, StayTheSame)
{
  // The numbers are scattered by a remainder: i = 13 gives 102947 % 100003 = 2944. The product
  // passes 7.9 billion at the end of the loop, hence the 64-bit type. At each multiple of 7 the
  // comma gives way to a string with three-byte and four-byte UTF-8 characters; the latter need
  // two UTF-16 units. The result is not valid JSON, which does not matter, as only its bytes are
  // used.
  QByteArray large = "[";
  for (int i = 0; i < 1000000; ++i)
    large += QByteArray::number(qint64(i) * 7919 % 100003) + (i % 7 ? "," : "\"caf\\u00e9 \xe2\x82\xac \xf0\x9f\x97\xba\",");
  large += "0]";
  const auto sha = [](const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
  };
  // Requires more than 12,582,912 bytes when each byte of text is counted as one two-byte unit.
  ASSERT_GT(large.size() * 2, 3 << 22);
  EXPECT_EQ(sha(ProjectFileBytes(large, true)), "718093f83180278876a7fb2536001cfb4b63c154");
  EXPECT_EQ(sha(ProjectFileBytes(large.left(5000), true)), "9d22395191381efe3534d6ef863a0e96eed1aa80");
  // Plain ASCII, and ASCII with one piece holding other characters.
  QByteArray ascii = "[";
  for (int i = 0; i < 1000000; ++i)
    ascii += QByteArray::number(qint64(i) * 7919 % 100003) + ",";
  ascii += "0]";
  EXPECT_EQ(sha(ProjectFileBytes(ascii, true)), "71dc6e946c9aac6d404ca95071539491a38a802a");
  // Puts the only characters outside ASCII in the middle, so the text before and after them stays
  // plain.
  ascii.insert(ascii.size() / 2, "\"caf\xc3\xa9 \xf0\x9f\x97\xba\",");
  EXPECT_EQ(sha(ProjectFileBytes(ascii, true)), "c8d3e36a009d54591b4ce9b6b17556a486ede03c");
}

// The script rewrites the file in place. Two saved tasks, a copy that shares the first one's ID,
// and two without an ID make five.
TEST_F(TProjectFixture, DuplicateTaskIdsStillOpen)
{
  auto project = NewProject();
  project->SaveJSON(Path("t.json"));
  const TPeerResult edit = RunPeerPython(R"(
import json, sys
root = json.load(open(sys.argv[1], encoding='utf-8-sig'))
items = root['Tasks']['Items']
items.append(dict(items[0], Text='Copy'))
items.append({'Text': 'No ID 1'})
items.append({'Text': 'No ID 2'})
open(sys.argv[1], 'wb').write(b'\xef\xbb\xbf' + json.dumps(root).encode('utf-8'))
)",
                                         {Path("t.json")});
  ASSERT_EQ(edit.fExitCode, 0) << edit.fStderr.toStdString();
  auto opened = TProject::OpenFile(Path("t.json"), fCatalogue);
  ASSERT_EQ(opened->TaskList().Count(), 5);
  // A set drops repeats, so its size is 5 only if the copy and both tasks without an ID were given
  // IDs of their own. Left as stored, the set would hold fewer.
  QSet<QString> ids;
  for (int i = 0; i < 5; ++i)
    ids.insert(opened->TaskList().Task(i)->ID());
  EXPECT_EQ(ids.size(), 5);
}

// The folder named missing does not exist, so each save into it must throw without changing the
// project's file name.
TEST_F(TProjectFixture, FailedSaveKeepsNameAndFile)
{
  auto project = NewProject();
  project->SaveFile(Path("keep.terivane"));
  EXPECT_THROW(project->SaveFile(Path("missing/x.terivane")), std::runtime_error);
  EXPECT_THROW(project->SaveJSON(Path("missing/x.json")), std::runtime_error);
  EXPECT_EQ(project->FileName(), Path("keep.terivane"));
  // Save picks the form by extension and clears the dirty flag only when the
  // file was written.
  ASSERT_TRUE(project->Dirty());
  // Covers the JSON extension, the compressed one in capitals, and one that is neither; the
  // project must stay dirty after each failure.
  for (const char* name : {"missing/x.json", "missing/x.TERIVANE", "missing/x.tvb"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(project->Save(Path(name)), std::runtime_error);
    EXPECT_TRUE(project->Dirty());
  }
  EXPECT_EQ(project->FileName(), Path("keep.terivane"));
  project->Save(Path("y.TERIVANE"));
  EXPECT_FALSE(project->Dirty());
  EXPECT_EQ(project->FileName(), Path("y.TERIVANE"));
  // These two bytes open a zlib stream, while the JSON form begins with a byte order mark. The
  // capital extension has therefore selected the compressed form.
  EXPECT_EQ(ReadFile(Path("y.TERIVANE")).left(2), QByteArray("\x78\x01", 2));
}

// Territories keep one count per segment, by index, and must follow each change of the segment set
// exactly once.
TEST_F(TProjectFixture, SegmentChangesReachEveryTerritoryOnce)
{
  auto project = NewProject();
  TSalesForceAlignment& a = project->Alignment();
  TTerritory* t = a.Territory().Territory(0);
  const std::int32_t before = t->SegmentCountLength();
  ASSERT_EQ(before, a.Account().Segment().Count());
  // An account naming an unknown segment makes the set create it.
  auto account = std::make_unique<TAccount>(QStringLiteral("N1"), a.DataDefinition().NumericCount(), 0);
  account->SetSegment(QStringLiteral("Gold"));
  a.Account().Add(std::move(account));
  a.Account().Segment().Add(std::make_unique<TSegment>(QStringLiteral("Silver")));
  // Gold takes index before and Silver before + 1. A territory told twice of either one would be
  // longer than before + 2.
  for (TTerritory* each : a.Territory().List())
    EXPECT_EQ(each->SegmentCountLength(), before + 2);
  // The counts start as 4 and 9. The exchange turns them into 9 and 4, and deleting the first of
  // the two moves the 4 down to index before.
  t->SetSegmentCount(before, 4);
  t->SetSegmentCount(before + 1, 9);
  a.Account().Segment().Exchange(before, before + 1);
  EXPECT_EQ(t->GetSegmentCount(before), 9);
  a.Account().Segment().Delete(before);
  EXPECT_EQ(t->SegmentCountLength(), before + 1);
  EXPECT_EQ(t->GetSegmentCount(before), 4);
}

TEST_F(TProjectFixture, NewProjectsTakeEveryLevelWordOfThePreferencesAndFilesKeepTheirOwn)
{
  // The words of the people and their managers, as the preferences give
  // them by default and as the user set them.
  struct TWords {
    const char *fRep, *fReps, *fDM, *fDMs, *fRM, *fRMs;
  };
  const TWords defaults{"Sales Rep", "Sales Reps", "District Manager", "District Managers", "Region Manager",
                        "Region Managers"};
  const TWords own{"Advisor", "Advisors", "Area Lead", "Area Leads", "Zone Lead", "Zone Leads"};
  const auto words = [](const TProject& p) {
    const TSalesRepList& people = p.Alignment().Rep();
    return QStringList{people.RepsCalled(), people.RepsCalledPlural(), people.DMsCalled(),
                       people.DMsCalledPlural(), people.RMsCalled(), people.RMsCalledPlural()};
  };
  const auto list = [](const TWords& w) { return QStringList{w.fRep, w.fReps, w.fDM, w.fDMs, w.fRM, w.fRMs}; };
  TPreferences preferences(Path("Terivane.ini"), Path("ColorStyles.ini"));
  EXPECT_EQ(words(TProject(&preferences)), list(defaults));
  preferences.SetRepName(own.fRep);
  preferences.SetRepNamePlural(own.fReps);
  preferences.SetDMName(own.fDM);
  preferences.SetDMPlural(own.fDMs);
  preferences.SetRMName(own.fRM);
  preferences.SetRMPlural(own.fRMs);
  // A second project is made after the setters have run, since the words are taken when a project
  // is constructed.
  auto project = std::make_unique<TProject>(&preferences);
  EXPECT_EQ(words(*project), list(own));
  project->LoadBaseGeography(fGeography);
  project->SaveJSON(Path("own.json"));
  // A file that stores its words keeps them under other preferences.
  TPreferences other(Path("Other.ini"), Path("OtherStyles.ini"));
  TTerivaneFileInfo info(Path("own.json"), fCatalogue);
  ASSERT_NE(info.BaseGeography(), nullptr);
  // The other preferences still have the default words, so finding the user's own words here shows
  // that those in the file win.
  TProject opened(&other);
  opened.LoadFile(*info.JSON(), *info.BaseGeography());
  EXPECT_EQ(words(opened), list(own));
}

// Each rename prefix is the first letter of its level's word: Area gives A and Zone gives Z. The
// region word is not set here, and its prefix is R. The world and the cities are still null,
// because nothing has been loaded into this project.
TEST_F(TProjectFixture, NewProjectTakesTheLevelWordsOfThePreferences)
{
  TPreferences preferences(Path("Terivane.ini"), Path("ColorStyles.ini"));
  preferences.SetTerritoryName(QStringLiteral("Area"));
  preferences.SetDistrictName(QStringLiteral("Zone"));
  preferences.SetHighResWorld(true);
  TProject project(&preferences);
  EXPECT_TRUE(project.Dirty());
  EXPECT_TRUE(project.HighRes());
  EXPECT_EQ(project.Alignment().Territory().TerritoryName(), "Area");
  EXPECT_EQ(project.AutoRename().TerritoryPrefix(), "A");
  EXPECT_EQ(project.AutoRename().DistrictPrefix(), "Z");
  EXPECT_EQ(project.AutoRename().RegionPrefix(), "R");
  EXPECT_EQ(project.World(), nullptr);
  EXPECT_EQ(project.Cities(), nullptr);
}

namespace {

// Builds a closed ring of five points from the south-west corner, going north first and ending
// where it began. Square(-120, 30, 5) runs through (-120, 35), (-115, 35) and (-115, 30) back to
// (-120, 30). The caller owns the shape.
std::unique_ptr<TGeoShape> Square(double west, double south, double size)
{
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}})
    part->AddPoint(west + x * size, south + y * size);
  auto shape = std::make_unique<TGeoShape>();
  shape->Add(std::move(part));
  return shape;
}

// A world file of countries with the given names, each a square.
void WriteWorld(const QString& fileName, std::initializer_list<const char*> names)
{
  // The layer is given a pointer to the zoom, so the zoom is declared first and outlives it.
  TMapZoom zoom;
  TWorldLayer world(&zoom);
  // Squares are 5 degrees wide and start 10 apart, so they never touch: -120 to -115, then -110 to
  // -105, and so on.
  double west = -120;
  for (const char* name : names) {
    auto country = std::make_unique<TCountryShape>(QString::fromLatin1(name));
    country->SetShape(Square(west, 30, 5));
    world.Add(std::move(country));
    west += 10;
  }
  world.SaveToFile(fileName);
}

} // namespace

TEST_F(TProjectFixture, WorldFileBySizeAndCountryOutline)
{
  const QString folder = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("World");
  // The destructor removes the folder on every way out of the test, including the early return of
  // a failed ASSERT.
  struct TFolderGuard {
    QString fPath;
    ~TFolderGuard() { QDir(fPath).removeRecursively(); }
  } guard{folder};
  auto project = std::make_unique<TProject>();
  project->LoadBaseGeography(fGeography);

  // No world file: an empty world, the country outline still loaded.
  QDir(folder).removeRecursively();
  // The outline lies beside the geography and shares its name up to the last dot, with the
  // extension .cbf.
  const QString outline = QFileInfo(fGeography.FileName()).path() + "/" +
                          QFileInfo(fGeography.FileName()).completeBaseName() + ".cbf";
  WriteCountryOutline(outline, QStringLiteral("Gridland"), *Square(-101, 39, 3));
  // With no world file present, LoadWorld must still leave a layer in place, with a count of 0 and
  // not a null pointer.
  project->LoadWorld(true);
  project->LoadCountry();
  ASSERT_NE(project->World(), nullptr);
  EXPECT_EQ(project->World()->Count(), 0);
  EXPECT_EQ(project->CountryLayer()->CountryShape().Name(), "Gridland");
  EXPECT_EQ(project->CountryLayer()->CountryShape().Shape().Count(), 1);

  // One small file, two large ones of equal size: the first listed wins.
  ASSERT_TRUE(QDir().mkpath(folder));
  // File size follows from the number of countries, one against three. All names have two letters,
  // which keeps b.wbf and c.wbf equal in size.
  WriteWorld(folder + "/a.wbf", {"Aa"});
  WriteWorld(folder + "/b.wbf", {"Bb", "Cc", "Dd"});
  WriteWorld(folder + "/c.wbf", {"Ee", "Ff", "Gg"});
  ASSERT_EQ(QFileInfo(folder + "/b.wbf").size(), QFileInfo(folder + "/c.wbf").size());
  // High resolution picks the largest file, where b.wbf comes before its equal c.wbf; low
  // resolution picks the smallest.
  const std::pair<bool, QString> cases[] = {{true, "Bb"}, {false, "Aa"}};
  for (const auto& [highRes, first] : cases) {
    SCOPED_TRACE(highRes);
    // Both cases load into the same project, so the final count of 1 also shows that a load
    // replaces the earlier countries and does not add to them.
    project->LoadWorld(highRes);
    ASSERT_GT(project->World()->Count(), 0);
    QStringList names;
    for (int i = 0; i < project->World()->Count(); ++i)
      names << project->World()->GetCountry(i).Name();
    EXPECT_TRUE(names.contains(first)) << names.join(',').toStdString();
    EXPECT_EQ(names.size(), highRes ? 3 : 1);
  }
}

TEST_F(TProjectFixture, AssignPersonnelSettingsAreAlwaysSaved)
{
  auto project = NewProject();
  project->SaveJSON(Path("n.json"));
  // The defaults between "Tasks" and "Auto Rename", in their order; then a
  // member without the living-in flag, with unknown names and a wrong type.
  const TPeerResult r = RunPeerPython(R"(
import json, sys
pairs = json.load(open(sys.argv[1], encoding='utf-8-sig'), object_pairs_hook=lambda p: p)
keys = [k for k, _ in pairs]
at = keys.index('Assign Personnel')
assert keys[at - 1] == 'Tasks' and keys[at + 1] == 'Auto Rename', keys
assign = dict(pairs)['Assign Personnel']
assert assign == [('Distance To Center', 100), ('Unassign Criteria', 'ucOutsideTerritory'), ('Distance To Edge', 30),
                  ('Performance Rating', 0), ('Priority To Living In Territory', True),
                  ('Close By Criteria', 'cbEdge'), ('Tiebreak Criteria', 'tcCenter')], assign
root = json.load(open(sys.argv[1], encoding='utf-8-sig'))
root['Assign Personnel'] = {'Distance To Center': 'far', 'Distance To Edge': 12, 'Unassign Criteria': 'ucNobody',
                            'Close By Criteria': 'cbCenter', 'Tiebreak Criteria': 3}
json.dump(root, open(sys.argv[2], 'w'))
)",
                                      {Path("n.json"), Path("m.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const std::unique_ptr<TProject> opened = TProject::OpenFile(Path("m.json"), fCatalogue);
  const TAssignPersonnel& assign = opened->AssignPersonnel();
  // The text value for the center distance, the unknown criterion name and the numeric tiebreak
  // fall back to their defaults, while the valid 12 and cbCenter are taken.
  EXPECT_EQ(assign.DistanceToCenter(), 100);
  EXPECT_EQ(assign.DistanceToEdge(), 12);
  EXPECT_EQ(assign.UnassignCriteria(), ucOutsideTerritory);
  // The missing flag reads as false although a new project starts with true, so absence here does
  // not mean the default.
  EXPECT_FALSE(assign.LiveInTerritoryPriority());
  EXPECT_EQ(assign.CloseByCriteria(), cbCenter);
  EXPECT_EQ(assign.TiebreakCriteria(), tcCenter);
}
