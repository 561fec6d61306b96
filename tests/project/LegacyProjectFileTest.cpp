/*
 * Checks the legacy binary project form from both directions: a Python reader takes apart a file
 * the program saved, and the program opens files that Python assembled. Such a file is a header of
 * strings and little-endian int32 fields, followed by one zlib stream with the alignment, static
 * layer list and view list records in that order. BodyRecords supplies those record bytes for both
 * directions, and MakeContainer puts a chosen header in front of them. Whole projects are compared
 * through their JSON text, less what the form drops. Other tests cut files short or make a save
 * fail, to see what is left unchanged.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <stdexcept>

#include "map/layers/StaticLayerList.h"
#include "map/view/DistrictMapView.h"
#include "map/view/ThematicMapView.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "project/LegacyProjectFile.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/Json.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "tests/common/TestSupport.h"
#include "tests/project/ProjectFixture.h"
#include "views/ViewList.h"

namespace {

// The three records of the body, as the project's own writers give them.
QByteArray BodyRecords(const TProject& project)
{
  // The order of the Put calls is part of the form: the reader test compares the inflated body
  // with these bytes one for one, and the hand-made files are loaded from them.
  QByteArray body;
  TBinaryWriter w(body);
  project.Alignment().Put(w);
  project.StaticLayerList().Put(w);
  project.ViewList().Put(w);
  return body;
}

// Works for a view class whose constructor takes these seven context members in this order. The
// list receives the view as a unique_ptr and so owns it.
template <class TView> void AddMap(TProject& project)
{
  const TMapViewContext c = project.ViewContext();
  project.ViewList().Add(std::make_unique<TView>(c.fAlignment, c.fMasterZoom, c.fMasterStaticLayerList,
                                                 c.fCitiesLayer, c.fRoadLayersList, c.fWorldLayer,
                                                 c.fCountryLayer));
}

// The project file's root without what the legacy form does not carry: the
// tasks, reports and tool settings, and of the model record the regions (with
// the people's roles that name them) and the index's data type.
TJsonDocument Carried(const TProject& project)
{
  // Parsed afresh from the text, so the removals below touch a copy and leave the project as it
  // was.
  TJsonDocument doc = JsonParse(project.JSONText());
  for (const char* member : {"Tasks", "Reports", "Assign Personnel", "Auto Rename"})
    doc.RemoveMember(member);
  // Taken after the root's members are removed, so nothing is removed from the root while this
  // reference is in use.
  TJsonValue& alignment = doc["Alignment"];
  alignment.RemoveMember("Regions");
  alignment["Index"].RemoveMember("Index Type");
  for (TJsonValue& person : alignment["People"]["People"].GetArray())
    for (const char* member : {"Is Sales Rep", "Is District Manager", "Is Regional Manager", "Assigned Region"})
      person.RemoveMember(member);
  return doc;
}

// A legacy file of the header fields named, the body compressed by python.
const char* const kMakeContainer = R"(
import struct, sys, zlib
def string(s):
    units = s.encode('utf-16-le')
    return struct.pack('<i', len(units) // 2) + (struct.pack('<i', 2) + units if units else b'')
title, fmt, country, description, shape, version, reserved, records, out = sys.argv[1:]
body = open(records, 'rb').read()
head = string(title) + struct.pack('<i', int(fmt)) + string(country) + string(description) + string(shape)
head += struct.pack('<i', int(version)) + string(reserved)
open(out, 'wb').write(head + zlib.compress(body))
)";

class LegacyProjectFile : public TProjectFixture {
protected:
  std::unique_ptr<TProject> RichProject()
  {
    auto project = NewProject();
    AddMap<TDistrictMapView>(*project);
    AddMap<TThematicZipcodeMapView>(*project);
    // Index 1 is neither the first nor the last of the three views, so a current view lost in
    // saving does not pass by falling back to either end.
    project->ViewList().SetCurrentView(project->ViewList().View(1));
    return project;
  }

  // The header needs exactly seven texts, in the script's order: title, format number, country,
  // description, shape type, geography version, reserved string. With the two paths added they
  // fill the nine names the script unpacks; any other count raises in Python and shows as a
  // non-zero exit code.
  QString MakeContainer(const QStringList& header, const QByteArray& records, const QString& name)
  {
    const QString recordFile = Path(name + ".records");
    WriteFile(recordFile, records);
    const QString out = Path(name);
    const TPeerResult r = RunPeerPython(kMakeContainer, header + QStringList{recordFile, out});
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return out;
  }
};

} // namespace

TEST_F(LegacyProjectFile, PythonReaderReadsHeaderAndInflatesBody)
{
  auto project = RichProject();
  const QString file = Path("p.tvb");
  ASSERT_EQ(project->SaveToFile(file), srWritten);
  EXPECT_EQ(project->FileName(), file);
  const QString records = Path("records.bin");
  WriteFile(records, BodyRecords(*project));
  // A string is its count of UTF-16 units, an int32 of 2 and then the units, but an empty one is
  // the zero count alone. So "Ab" takes 4 + 4 + 4 = 12 bytes and "" takes 4, which is why the
  // reserved string is stepped over with at += 4.
  const TPeerResult r = RunPeerPython(R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
at = 0
def int32():
    global at
    v, = struct.unpack_from('<i', data, at)
    at += 4
    return v
def string():
    global at
    n = int32()
    if n == 0:
        return ''
    assert int32() == 2
    s = data[at:at + 2 * n].decode('utf-16-le')
    at += 2 * n
    return s
title = string()
assert 1 <= len(title) <= 99 and 'Terivane' in title and 'Velnar' in title, title
print(int32(), string(), string(), string(), int32())
assert struct.unpack_from('<i', data, at)[0] == 0, 'reserved string not empty'
at += 4
assert data[at:at + 2] == b'\x78\x9c', 'not zlib at the default level: %r' % data[at:at + 2]
body = zlib.decompress(data[at:])
assert body == open(sys.argv[2], 'rb').read(), 'body differs from the records'
print(len(body))
)",
                                      {file, records});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const TAlignmentZipcodes& z = project->Alignment().Zipcode();
  // Compares only the first printed line; the second is the body's length. The three-text arg
  // fills %1 to %3 in one pass, which leaves %4 for the number.
  EXPECT_EQ(r.fStdout.trimmed().split('\n').value(0),
            QStringLiteral("8 %1 %2 %3 %4").arg(z.Country(), z.Description(), z.ShapeTypeID()).arg(z.GeographyVersion()));
}

TEST_F(LegacyProjectFile, RoundTripKeepsWhatTheFormCarries)
{
  auto project = RichProject();
  const QString file = Path("round.tvb");
  ASSERT_EQ(project->SaveToFile(file), srWritten);
  TProject reopened;
  reopened.LoadFromFile(file, fGeography);
  EXPECT_EQ(reopened.FileName(), file);
  // The form carries no tasks, so the loaded list is empty whatever the saved project held.
  EXPECT_EQ(reopened.TaskList().Count(), 0);
  ASSERT_EQ(reopened.ViewList().Count(), 3);
  EXPECT_EQ(reopened.ViewList().CurrentIndex(), 1);
  EXPECT_TRUE(Carried(reopened) == Carried(*project))
      << reopened.JSONText().toStdString() << "\n---\n"
      << project->JSONText().toStdString();
}

TEST_F(LegacyProjectFile, PythonMadeContainerOpensWhateverTheReservedStringHolds)
{
  auto project = RichProject();
  const TAlignmentZipcodes& z = project->Alignment().Zipcode();
  // Format number 7 here, where the program itself writes 8: the loader has to take both, and has
  // to step over a reserved string that is not empty.
  const QString file =
      MakeContainer({"Terivane Project - Velnar 2019", "7", z.Country(), z.Description(), z.ShapeTypeID(),
                     QString::number(z.GeographyVersion()), "kept by an older writer"},
                    BodyRecords(*project), "python.tvb");
  EXPECT_TRUE(TBaseGeographyList::IsValidProjectFile(file));
  EXPECT_TRUE(fCatalogue.CanReadFile(file));
  TProject reopened;
  reopened.LoadFromFile(file, fGeography);
  EXPECT_TRUE(Carried(reopened) == Carried(*project));
}

TEST_F(LegacyProjectFile, ViewRecordOfAnUnreadableKindRaisesNamingIt)
{
  auto project = NewProject();
  QByteArray records;
  TBinaryWriter w(records);
  project->Alignment().Put(w);
  project->StaticLayerList().Put(w);
  // A view list of one account table: version, colours, hole size, count.
  for (std::int32_t v : {1, 0, 0, 0, 1})
    w.WriteInt32(v);
  // The records end right after this kind byte. The reader has to stop at the kind itself, and the
  // check on the message tells that apart from an error about running out of data.
  w.WriteUInt8(vtAccountTable);
  const TAlignmentZipcodes& z = project->Alignment().Zipcode();
  const QString file = MakeContainer({"Terivane Project - Velnar 2019", "8", z.Country(), z.Description(),
                                      z.ShapeTypeID(), QString::number(z.GeographyVersion()), ""},
                                     records, "table.tvb");
  TProject reopened;
  try {
    reopened.LoadFromFile(file, fGeography);
    FAIL() << "an account table record was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(QString(e.what()).indexOf("view of type 2"), -1) << e.what();
  }
}

TEST_F(LegacyProjectFile, TruncatedFilesGiveCleanErrors)
{
  auto project = NewProject();
  const QByteArray image = LegacyProjectImage(*project);
  const QString file = Path("cut.tvb");
  // Tries each proper prefix, from the empty file to one byte short; the whole image is left out
  // because it loads.
  for (qsizetype n = 0; n < image.size(); ++n) {
    WriteFile(file, image.left(n));
    TProject reopened;
    EXPECT_THROW(reopened.LoadFromFile(file, fGeography), std::exception) << "cut at " << n;
  }
  // The inflated body cut short, compressed whole: the records' own bounds.
  const QByteArray head = image.left(image.size() - DeflateInPieces(BodyRecords(*project), -1).size());
  // The head above is found by subtraction, so it is right only while DeflateInPieces with -1
  // gives as many bytes as the writer's own compression did.
  const QByteArray body = BodyRecords(*project);
  // The step is 1 below 64 and then grows, for example 2 at 64 and 11 at 640, so early cuts are
  // tried one by one and a long body does not make the test slow.
  for (qsizetype n = 0; n < body.size(); n += 1 + n / 64) {
    WriteFile(file, head + ZlibCompress(body.left(n), clDefault));
    TProject reopened;
    EXPECT_THROW(reopened.LoadFromFile(file, fGeography), std::exception) << "body cut at " << n;
  }
}

TEST_F(LegacyProjectFile, SaveWritesTheLegacyFormAndASkippedSaveChangesNothing)
{
  auto project = NewProject();
  project->SetFileName(Path("before.terivane"));
  const QString file = Path("other.dat");
  project->Save(file);
  EXPECT_FALSE(project->Dirty());
  EXPECT_EQ(project->FileName(), file);
  EXPECT_TRUE(TBaseGeographyList::IsValidProjectFile(file));

  // In use, and the user skips: no file, same name, still dirty.
  project->SetDirty(true);
  const QString busy = Path("busy.tvb");
  WriteFile(busy, "kept");
  // This name beside the target, ".~lock." before and "#" after, is what marks busy.tvb as in use.
  WriteFile(Path(".~lock.busy.tvb#"), "lock");
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  // Queued before Save, which asks while it runs; false is the answer that skips the file.
  prompts.QueueAnswer(false);
  project->Save(busy);
  EXPECT_TRUE(project->Dirty());
  EXPECT_EQ(project->FileName(), file);
  EXPECT_EQ(ReadFile(busy), QByteArray("kept"));

  // A folder that does not exist: the save fails visibly and changes nothing.
  EXPECT_THROW(project->Save(Path("missing/x.tvb")), std::runtime_error);
  // Still set from SetDirty(true) above, so neither the skipped nor the failed save cleared it.
  EXPECT_TRUE(project->Dirty());
  EXPECT_EQ(project->FileName(), file);
}
