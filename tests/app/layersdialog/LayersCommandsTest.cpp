/*
 * Runs the layer commands (add, save, delete, rename, up, down) against a layers dialog that the
 * fixture has filled without a modal loop. A test selects a tree node, queues the answers the
 * command will ask for, runs the command, and then compares the tree labels, the project's master
 * lists, the view's own lists and the Changed flag. Answers are queued beforehand because the
 * command asks for them while it runs. Files written by a save or a move are read back by Python
 * scripts, so the C++ writer is not checked by its own reader.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "LayersFixture.h"
#include "TestSupport.h"
#include "widgets/StateTree.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "tests/dialogs/ModalAnswer.h"

namespace {

// The counties of North Carolina as a static layer file of its own writer.
QString WriteCounties(const QString& folder, TMapZoom& zoom)
{
  // This layer lives just long enough to be written; the tests work on copies loaded from the
  // file. They rely on its name and on one element for each shape, 100 in total.
  TStaticLayer layer(&zoom);
  layer.SetName("NC Counties");
  TSHP shp;
  shp.LoadFromFile(TestDataPath("nc-counties/nc.shp"), 5, 4);
  for (int i = 0; i < shp.Count(); ++i) {
    auto element = std::make_unique<TStaticElement>();
    element->SetName(shp.Shape(i)->Name());
    // A county can consist of several parts, such as islands, and they stay together in one
    // element. The element count therefore equals the shape count, not the part count.
    for (int p = 0; p < shp.Shape(i)->Count(); ++p) {
      auto part = std::make_unique<TGeoPart>();
      // The longitude is stored unchanged, while the latitude is first converted to its Mercator
      // value.
      for (const TSHPPoint& point : shp.Shape(i)->Part(p)->Points())
        part->AddPoint(point.x(), LatitudeToMercator(point.y()));
      element->Shape().Add(std::move(part));
    }
    layer.Add(std::move(element));
  }
  layer.SortElements();
  const QString fileName = folder + "/nc.sbf";
  layer.SaveToFile(fileName, false);
  return fileName;
}

// Reads the head of a static layer file: version, name, ID and element count.
const char* const kReadStaticLayer = R"PY(
import struct, sys, json
b = open(sys.argv[1], 'rb').read(); p = 0
def take(f):
    global p
    v = struct.unpack_from(f, b, p); p += struct.calcsize(f); return v
def s():
    global p
    n, = take('<i')
    if n == 0: return ''
    size, = take('<i'); t = b[p:p + 2 * n].decode('utf-16-le'); p += 2 * n; return t
version, = take('<i'); name = s(); uid = s()
take('<B'); take('<iiiIi'); take('<BB'); take('<iiiI'); s()
n, = take('<i')
print(json.dumps({'version': version, 'name': name, 'id': uid, 'elements': n}))
)PY";

// A KML file or a KMZ archive of one ".kml" entry: xmllint must accept the
// document; prints "zip" or "text" and the number of placemarks.
const char* const kCheckKml = R"PY(
import subprocess, sys, zipfile
import xml.etree.ElementTree as ET
path = sys.argv[1]
if zipfile.is_zipfile(path):
    z = zipfile.ZipFile(path)
    names = z.namelist()
    assert len(names) == 1 and names[0].endswith('.kml'), names
    data, kind = z.read(names[0]), 'zip'
else:
    data, kind = open(path, 'rb').read(), 'text'
run = subprocess.run(['xmllint', '--noout', '-'], input=data, capture_output=True)
assert run.returncode == 0, run.stderr.decode(errors='replace')
root = ET.fromstring(data)
print(kind, sum(1 for e in root.iter() if e.tag.endswith('Placemark')))
)PY";

}  // namespace

// Checks the pure rule behind the buttons, without a dialog: kind, position among the siblings and
// the custom flag decide whether a command is enabled.
TEST(LayerCommandEnabled, TheEnableTable)
{
  // Read a row as kind, index, number of siblings and custom flag, then the six expected results.
  // For example {lnSegment, 1, 3} is the first named segment of three nodes: it may be deleted,
  // renamed and moved down, but not up, because index 0 belongs to the unassigned segment.
  const struct {
    TLayerNodeKind kind;
    int index, siblings;
    bool custom;
    bool add, save, del, rename, up, down;
  } cases[] = {
      // Static layers: first, middle, last; custom layers can be renamed.
      {lnStatic, 0, 3, false, true, true, true, false, false, true},
      {lnStatic, 1, 3, true, true, true, true, true, true, true},
      {lnStatic, 2, 3, false, true, true, true, false, true, false},
      {lnStaticList, 0, 1, false, true, false, false, false, false, false},
      // Segments: the unassigned one never moves nor is deleted; the first
      // named one cannot go up.
      {lnSegment, 0, 3, false, false, false, false, false, false, false},
      {lnSegment, 1, 3, false, false, false, true, true, false, true},
      {lnSegment, 2, 3, false, false, false, true, true, true, false},
      {lnSegment, 0, 1, false, false, false, false, false, false, false},
      {lnRoad, 0, 2, false, false, false, false, false, false, true},
      {lnRoad, 1, 2, false, false, false, false, false, true, false},
      {lnRoadsList, 0, 1, false, false, false, false, false, false, false},
      {lnReps, 0, 1, false, false, false, false, false, false, false},
      {lnWorld, 0, 1, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // The order must match the numeric values of TLayerCommand, since the loop casts 0 to 5 to
    // that type and uses the same number as the index here. A new command in the middle of the
    // enum would shift the columns.
    const bool expected[6] = {c.add, c.save, c.del, c.rename, c.up, c.down};
    for (int command = 0; command < 6; ++command)
      EXPECT_EQ(LayerCommandEnabled(TLayerCommand(command), c.kind, c.index, c.siblings, c.custom), expected[command])
          << "kind " << c.kind << " index " << c.index << " command " << command;
  }
}

// Covers the limits of moving as well as the move itself. Child 0 is the unassigned segment, child
// 1 is Gold and child 2 is Silver, in the order in which the fixture added them.
TEST_F(TLayersFormTest, SegmentUpAndDownSwapTheSegments)
{
  Open();
  QTreeWidgetItem* list = fDialog->SegementListNode();
  Select(list->child(0));
  EXPECT_FALSE(fDialog->Action(lcUp)->isEnabled());
  EXPECT_FALSE(fDialog->Action(lcDown)->isEnabled());
  EXPECT_FALSE(fDialog->Action(lcDelete)->isEnabled());
  Select(list->child(1));
  EXPECT_FALSE(fDialog->Action(lcUp)->isEnabled());
  EXPECT_TRUE(fDialog->Action(lcDown)->isEnabled());
  EXPECT_TRUE(fDialog->Action(lcRename)->isEnabled());
  fDialog->actUpExecute();  // disabled: nothing happens
  // The list is held by reference, so the checks after the move see the new order without fetching
  // it again.
  TSegmentList& segments = Project().Alignment().Account().Segment();
  EXPECT_EQ(segments[1]->Name(), "Gold");
  // Gold moves from 1 to 2 and Silver takes its place. The account counts in the labels travel
  // with their segments, 2 for Silver and 3 for Gold.
  fDialog->actDownExecute();
  EXPECT_EQ(segments[1]->Name(), "Silver");
  EXPECT_EQ(segments[2]->Name(), "Gold");
  EXPECT_EQ(list->child(1)->text(0), "Silver (2)");
  EXPECT_EQ(list->child(2)->text(0), "Gold (3)");
  // The selection follows the moved segment instead of staying on its old row. As Gold is now
  // last, Down must be disabled.
  EXPECT_EQ(fDialog->TreeView()->currentItem(), list->child(2));
  EXPECT_FALSE(fDialog->Action(lcDown)->isEnabled());
  EXPECT_TRUE(fDialog->Changed());
}

TEST_F(TLayersFormTest, RenameGivesTheSegmentTheTrimmedName)
{
  Open();
  QTreeWidgetItem* list = fDialog->SegementListNode();
  Select(list->child(1));
  // The answer is prepared before the trigger, because the name is asked for while the command
  // runs. The blanks on both sides must be gone from the stored name.
  AnswerRename("  Platinum ");
  fDialog->Action(lcRename)->trigger();
  TSegmentList& segments = Project().Alignment().Account().Segment();
  EXPECT_EQ(segments[1]->Name(), "Platinum");
  // Looking the segment up by its new name must give the same object, so the rename has to reach
  // the lookup as well as the label.
  EXPECT_EQ(segments.GetSegment("Platinum"), segments[1]);
  EXPECT_EQ(list->child(1)->text(0), "Platinum (3)");
  EXPECT_TRUE(fDialog->Changed());
  Select(list->child(0));
  EXPECT_FALSE(fDialog->Action(lcRename)->isEnabled());
}

// Adds one file twice, first from the list node and then from the layer node that the first add
// selected. Both must end up as separate layers in the project and in the view.
TEST_F(TLayersFormTest, AddingTheSameFileTwiceGivesTwoCustomLayers)
{
  QTemporaryDir dir;
  const QString file = WriteCounties(dir.path(), Project().MapZoom());
  // Static layers are switched on in the view first, because the check state expected of the new
  // node further down depends on it.
  View().SetShowStatic(true);
  Open();
  Select(fDialog->StaticLayersNode());
  const int before = Project().StaticLayerList().Count();
  fPrompts.QueueFile(file);
  fDialog->actAddExecute();
  // The second add from the new layer's node.
  ASSERT_EQ(TLayersForm::Kind(fDialog->TreeView()->currentItem()), lnStatic);
  fPrompts.QueueFile(file);
  fDialog->actAddExecute();
  // One file dialog was opened for each add; a further prompt or a skipped one would change this
  // number.
  ASSERT_EQ(fPrompts.fFileRecords.size(), 2u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Add Static Boundary Layer to Project");
  ASSERT_EQ(fPrompts.fFileRecords[0].fTypes.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fCaption, "Terivane Static Boundary File");
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.sbf");

  TStaticLayerList& master = Project().StaticLayerList();
  ASSERT_EQ(master.Count(), before + 2);
  // A new layer goes in at the front of the master list. The second add therefore pushed the first
  // one from index 0 to index 1.
  TStaticLayer* second = master.Items(0);
  TStaticLayer* first = master.Items(1);
  for (TStaticLayer* layer : {first, second}) {
    EXPECT_TRUE(layer->CustomLayer());
    EXPECT_EQ(layer->Name(), "NC Counties");
    EXPECT_EQ(layer->Count(), 100);
    // The ID has to be 24 upper-case hexadecimal digits.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{24}$").match(layer->UniqueID()).hasMatch()) << layer->UniqueID().toStdString();
    EXPECT_GE(View().StaticLayer()->IndexOf(layer), 0);
  }
  // Both layers come from the same file, so the ID stored in it cannot serve for both of them.
  EXPECT_NE(first->UniqueID(), second->UniqueID());
  EXPECT_EQ(View().StaticLayer()->IndexOf(second), 0);
  QTreeWidgetItem* node = fDialog->StaticLayersNode()->child(0);
  EXPECT_EQ(fDialog->Object(node), second);
  // State 2 is a layer that is in the view's list while its group is switched on.
  EXPECT_EQ(TStateTree::State(node), 2);
  EXPECT_EQ(fDialog->TreeView()->currentItem(), node);
  EXPECT_EQ(View().ViewState(), msDirty);
  EXPECT_TRUE(fDialog->Changed());
}

// Runs the same failing add twice: called directly, the exception reaches the caller; triggered
// through the action, it is turned into an error prompt. Neither way may leave a half-loaded layer
// behind.
TEST_F(TLayersFormTest, AnUnreadableFileRaisesItsErrorAndAddsNothing)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("broken.sbf");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // The first four bytes are a valid little-endian version 1, and the fifth is the start of a
  // four-byte name length, so reading fails after a good beginning. The length 5 is passed
  // explicitly because the text contains zero bytes, at which a plain C string would end.
  out.write("\x01\x00\x00\x00\x50", 5);
  // Closing flushes the five bytes to disk before the dialog opens the file.
  out.close();
  Open();
  Select(fDialog->StaticLayersNode());
  const int before = Project().StaticLayerList().Count();
  const int nodes = fDialog->StaticLayersNode()->childCount();
  fPrompts.QueueFile(file);
  try {
    fDialog->actAddExecute();
    FAIL() << "no error";
  } catch (const std::exception& e) {
    // The message has to name the file, so that the user knows which one could not be read.
    EXPECT_NE(QString::fromUtf8(e.what()).indexOf("broken.sbf"), -1) << e.what();
  }
  EXPECT_EQ(Project().StaticLayerList().Count(), before);
  EXPECT_EQ(fDialog->StaticLayersNode()->childCount(), nodes);
  EXPECT_FALSE(fDialog->Changed());
  // From the button the error ends in an error box.
  fPrompts.QueueFile(file);
  fDialog->Action(lcAdd)->trigger();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_NE(fPrompts.fRecords[0].fText.indexOf("broken.sbf"), -1) << fPrompts.fRecords[0].fText.toStdString();
  EXPECT_EQ(Project().StaticLayerList().Count(), before);
}

// Saves one layer under nine typed names and checks the proposal, the name written and the
// content. The layer gets its elements from the counties file, which makes 100 the expected count
// in every format.
TEST_F(TLayersFormTest, SaveProposesAValidNameAndTheExtensionDecides)
{
  QTemporaryDir dir;
  const QString source = WriteCounties(dir.path(), Project().MapZoom());
  TStaticLayer* layer = AddStaticLayer("x", false);
  layer->LoadFromFile(source);
  // The name is set after loading, because the file brings its own name, and it contains
  // characters that are not allowed in file names on Windows.
  layer->SetName("North/South: 2024");
  Open();
  // The fixture adds its layer at the end of the master list, so its node is the last child; the
  // next check confirms this before anything is saved.
  Select(fDialog->StaticLayersNode()->child(fDialog->StaticLayersNode()->childCount() - 1));
  ASSERT_EQ(fDialog->Object(fDialog->TreeView()->currentItem()), layer);

  // The typed extension decides the form whatever type is selected; a name
  // without one takes the selected type's.
  enum TForm { fmBinary, fmKml, fmKmz };
  // Types count from 1: binary, KML, KMZ. "b.SBF" stays binary although type 3 is selected, and
  // its upper-case extension is kept. "i.txt" has an extension that belongs to no type, so it is
  // replaced: the result is "i.kml" as plain text, even with KMZ selected.
  const struct {
    QString typed;
    int type;  // 0: the type the dialog proposes
    QString written;
    TForm form;
  } cases[] = {
      {"a.sbf", 0, "a.sbf", fmBinary}, {"b.SBF", 3, "b.SBF", fmBinary}, {"c.Sbf", 0, "c.Sbf", fmBinary},
      {"d", 0, "d.sbf", fmBinary},     {"e.kml", 0, "e.kml", fmKml},    {"f.KMZ", 0, "f.KMZ", fmKmz},
      {"g", 3, "g.kmz", fmKmz},        {"h", 2, "h.kml", fmKml},        {"i.txt", 3, "i.kml", fmKml},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Emptied for each case, so that the later check for no prompts concerns this save alone.
    fPrompts.fRecords.clear();
    fPrompts.QueueFile(dir.filePath(c.typed), c.type);
    fDialog->actSaveStaticLayerExecute();
    const TScriptedPrompts::TFileRecord& record = fPrompts.fFileRecords.back();
    // In the proposal the slash becomes "-" and the colon becomes " -", which turns "North/South:
    // 2024" into "North-South - 2024".
    EXPECT_EQ(record.fFileName, "North-South - 2024.sbf");
    EXPECT_EQ(record.fDefaultExtension, ".sbf");
    EXPECT_EQ(record.fTypeIndex, 1);
    ASSERT_EQ(record.fTypes.size(), 3u);
    EXPECT_EQ(record.fTypes[0].fCaption, "Terivane Static Boundary File");
    EXPECT_EQ(record.fTypes[1].fCaption, "Google KML");
    EXPECT_EQ(record.fTypes[1].fMask, "*.kml");
    EXPECT_EQ(record.fTypes[2].fCaption, "Google KMZ");
    EXPECT_EQ(record.fTypes[2].fMask, "*.kmz");
    EXPECT_TRUE(fPrompts.fRecords.empty());
    const QString written = dir.filePath(c.written);
    ASSERT_TRUE(QFile::exists(written)) << c.written.toStdString();
    // Cutting four characters removes the dot and the three-letter extension, which holds for each
    // name in the table.
    EXPECT_FALSE(QFile::exists(written.left(written.size() - 4) + ".ini")) << "no settings ini";
    if (c.form == fmBinary) {
      const TPeerResult r = RunPeerPython(kReadStaticLayer, {written});
      ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
      const QJsonObject o = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
      EXPECT_EQ(o["version"].toInt(), 1);
      // The layer name in the file keeps its slash and colon; they are replaced just in the
      // proposed file name.
      EXPECT_EQ(o["name"].toString(), "North/South: 2024");
      EXPECT_EQ(o["id"].toString(), layer->UniqueID());
      EXPECT_EQ(o["elements"].toInt(), 100);
      continue;
    }
    // The document, or the archive's one entry, is well-formed XML with one
    // placemark per element.
    const TPeerResult r = RunPeerPython(kCheckKml, {written});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString() << r.fStdout.toStdString();
    // The script prints the container it found and the number of placemarks, so a KMZ that was
    // written as plain text, or a KML that was zipped, fails here too.
    EXPECT_EQ(r.fStdout.trimmed(), QString(c.form == fmKmz ? "zip 100" : "text 100"));
  }
}

// Answers the question with No first and then with Yes on the same node, so the refusal is shown
// to leave both the node and the Changed flag alone.
TEST_F(TLayersFormTest, DeletingAStaticLayerAsksAndLeavesEveryView)
{
  TStaticLayer* layer = AddStaticLayer("Counties", true);
  Open();
  QTreeWidgetItem* statics = fDialog->StaticLayersNode();
  const int count = statics->childCount();
  Select(statics->child(count - 1));
  fPrompts.QueueAnswer(false);
  fDialog->actDeleteExecute();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Are you sure you'd like to delete Counties");
  EXPECT_EQ(statics->childCount(), count);
  EXPECT_FALSE(fDialog->Changed());
  fPrompts.QueueAnswer(true);
  fDialog->actDeleteExecute();
  EXPECT_EQ(statics->childCount(), count - 1);
  // The layer must be gone from the master list and from the view's list. From here on the pointer
  // serves just as a search key.
  EXPECT_EQ(Project().StaticLayerList().IndexOf(layer), -1);
  EXPECT_EQ(View().StaticLayer()->IndexOf(layer), -1);
  EXPECT_TRUE(fDialog->Changed());
}

// The segment question: Yes deletes the accounts, No moves them to the
// unassigned segment, Cancel keeps everything.
class TSegmentDeleteTest : public TLayersFormTest {
protected:
  void SetUp() override
  {
    // The base fixture comes first: it creates the segments and accounts used below. The
    // territory's counts are sized by the number of segments, so it can be created only once they
    // exist.
    TLayersFormTest::SetUp();
    TSalesForceAlignment& alignment = Project().Alignment();
    auto territory = std::make_unique<TTerritory>("T1", alignment.DataDefinition().NumericCount(),
                                                  alignment.Account().Segment().Count());
    // The plain pointer is taken before the list receives the object, because the unique_ptr is
    // empty after the move.
    fTerritory = territory.get();
    alignment.Territory().Add(std::move(territory), false);
    // Two Gold accounts and one Silver account go into the territory, while Gold-3, Silver-2 and
    // Loose-1 stay outside. The counts per segment start as 0, 2, 1.
    for (const char* id : {"Gold-1", "Gold-2", "Silver-1"})
      fTerritory->AssignAccounts(alignment.Account().Find(id));
    Open();
    // Child 1 is Gold, the segment that each of the tests below deletes or keeps.
    Select(fDialog->SegementListNode()->child(1));
  }
  // The territory's segment counts recounted from its accounts.
  std::vector<std::int32_t> Recount() const
  {
    std::vector<std::int32_t> counts(std::size_t(fTerritory->SegmentCountLength()), 0);
    // Uses at() so that an account still carrying an index beyond the shortened count list throws
    // instead of writing outside the vector.
    for (TAccount* account : fTerritory->Accounts())
      ++counts.at(std::size_t(account->SegmentIndex()));
    return counts;
  }
  TTerritory* fTerritory = nullptr;
};

// Cancel must change nothing: 3 segments, and 6 accounts from 3 Gold, 2 Silver and 1 loose.
TEST_F(TSegmentDeleteTest, CancelKeepsTheSegmentAndItsAccounts)
{
  fPrompts.QueueTaskAnswer(kTaskCancel);
  fDialog->actDeleteExecute();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText,
            "Would you like to also delete the " + Project().Alignment().Account().AccountPlural() +
                " assigned to this segment (Note: this cannot be undone)?");
  EXPECT_EQ(Project().Alignment().Account().Segment().Count(), 3);
  EXPECT_EQ(Project().Alignment().Account().Count(), 6);
  EXPECT_EQ(fDialog->SegementListNode()->childCount(), 3);
  EXPECT_FALSE(fDialog->Changed());
}

TEST_F(TSegmentDeleteTest, NoMovesTheAccountsToTheUnassignedSegment)
{
  fPrompts.QueueTaskAnswer(kTaskWithout);
  fDialog->actDeleteExecute();
  TSegmentList& segments = Project().Alignment().Account().Segment();
  ASSERT_EQ(segments.Count(), 2);
  EXPECT_EQ(segments[1]->Name(), "Silver");
  // The loose account and the three from Gold make 4, while the total stays 6 because accounts are
  // moved, not deleted.
  EXPECT_EQ(segments[0]->Count(), 4);
  EXPECT_EQ(Project().Alignment().Account().Count(), 6);
  ASSERT_EQ(fDialog->SegementListNode()->childCount(), 2);
  EXPECT_EQ(fDialog->SegementListNode()->child(0)->text(0), "No Segment (4)");
  // Deleting Gold shifts Silver from index 2 to 1, so the territory's counts must shrink and be
  // renumbered together with the accounts. Here they go from 0, 2, 1 to 2, 1.
  EXPECT_EQ(fTerritory->SegmentCounts(), Recount());
  EXPECT_TRUE(fDialog->Changed());
}

TEST_F(TSegmentDeleteTest, YesDeletesTheAccountsToo)
{
  fPrompts.QueueTaskAnswer(kTaskFirst);
  fDialog->actDeleteExecute();
  TSalesForceAlignment& alignment = Project().Alignment();
  ASSERT_EQ(alignment.Account().Segment().Count(), 2);
  // Of 6 accounts the three in Gold disappear, which leaves Silver-1, Silver-2 and Loose-1.
  EXPECT_EQ(alignment.Account().Count(), 3);
  EXPECT_EQ(alignment.Account().Find("Gold-1"), nullptr);
  EXPECT_EQ(alignment.Account().Segment()[0]->Count(), 1);
  EXPECT_EQ(fDialog->SegementListNode()->child(0)->text(0), "No Segment (1)");
  // The deleted accounts must also leave the territory. Silver-1 remains, and the counts become 0,
  // 1.
  EXPECT_EQ(fTerritory->Accounts().Count(), 1);
  EXPECT_EQ(fTerritory->SegmentCounts(), Recount());
  EXPECT_TRUE(fDialog->Changed());
}

// Moves a road class down and checks the master order, the tree, the view's list and the settings
// files beside the road files. The project's own road classes are removed first, so that the
// indexes and Z-orders are known.
TEST_F(TLayersFormTest, MovingARoadClassRewritesTheRoadSettings)
{
  TRoadsLayerList* master = Project().RoadsLayerList();
  ASSERT_TRUE(master);
  while (master->Count() > 0) {
    // The layer is taken out of the view's list before the master list deletes it, so the view is
    // not left with an entry for a removed layer.
    const int shown = View().RoadsLayer()->IndexOf(master->Items(0));
    if (shown >= 0)
      View().RoadsLayer()->Delete(shown);
    master->Delete(0);
  }
  QTemporaryDir dir;
  for (const char* type : {"Interstate", "Highway", "Local"}) {
    TRoadsLayer layer(type, &Project().MapZoom());
    auto road = std::make_unique<TRoad>("R");
    road->Add(TGeoVertex{-80, 35});
    road->Add(TGeoVertex{-79, 36});
    layer.Add(std::move(road));
    const QString file = dir.filePath(QString(type) + ".trd");
    // Each class is saved and loaded again instead of being added directly, because its settings
    // file lies beside the file it was loaded from.
    layer.SaveToFile(file);
    master->Add(TRoadsLayer::LoadFromFile(file, &Project().MapZoom()));
  }
  // Numbers the classes 0, 1 and 2 in the order in which they were added.
  master->ReZOrder();
  // Interstate and Local go into the view and Highway stays out. The move thus swaps a shown class
  // with one that is not shown.
  View().RoadsLayer()->Add(master->Items(0));
  View().RoadsLayer()->Add(master->Items(2));
  Open();
  QTreeWidgetItem* roads = fDialog->RoadsNode();
  ASSERT_EQ(roads->childCount(), 3);
  Select(roads->child(0));
  EXPECT_FALSE(fDialog->Action(lcUp)->isEnabled());
  fDialog->actDownExecute();
  EXPECT_EQ(master->Items(0)->RoadType(), "Highway");
  EXPECT_EQ(master->Items(1)->RoadType(), "Interstate");
  EXPECT_EQ(roads->child(1)->text(0), "Interstate");
  // Both nodes keep their check states.
  EXPECT_EQ(TStateTree::State(roads->child(0)), 1);
  // State 1 is a class outside the view's list, here Highway. A class in the list has 2 while
  // roads are shown and 3 while they are switched off.
  EXPECT_EQ(TStateTree::State(roads->child(1)), View().ShowRoads() ? 2 : 3);
  // The view's list follows the master order.
  EXPECT_EQ(View().RoadsLayer()->Items(0)->RoadType(), "Interstate");
  EXPECT_EQ(View().RoadsLayer()->Items(1)->RoadType(), "Local");
  // Reads the Z-order of the three classes from their UTF-16 settings files. Interstate and
  // Highway have exchanged 0 and 1, and Local keeps 2.
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, sys
for name in ('Interstate', 'Highway', 'Local'):
    c = configparser.ConfigParser(); c.optionxform = str
    with open(sys.argv[1] + '/' + name + '.ini', encoding='utf-16') as f: c.read_file(f)
    print(name, c['General']['Z-Order'])
)PY",
                                      {dir.path()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed().split('\n'), QStringList({"Interstate 1", "Highway 0", "Local 2"}));
}
