// The island list, the zip-code link editor's command, the table deletes, and
// the enable rules and after-steps of the main window's tool commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "AppTestSupport.h"
#include "CommandRows.h"
#include "TestSupport.h"
#include "app/ModalWindows.h"
#include "widgets/CommandRegistry.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "dialogs/tools/EnhancedIndexForm.h"
#include "geometry/GeoShape.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "model/AlignmentZipcodes.h"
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
#include "optimizer/ui/OptimizerForm.h"
#include "project/Project.h"
#include "views/TableGrid.h"

namespace {

// Records the link editor's call and returns at once.
class TRecordingWindows : public TModalWindows {
public:
  // The form is only borrowed. The link editor's test hands this object to the same form through
  // SetModalWindows, so the reference is good for as long as that form lives.
  explicit TRecordingWindows(TMainForm& form) : fForm(form) {}

  // Paste and Query do nothing. Only Neighbors is observed here, and returning at once keeps a
  // command from waiting for a window that no test would close.
  void Paste(TCommandCenter&, TMapSelection&, TPreferences&, TOnRefreshDisplay) override {}
  void Query(TQueryWindowKind, TCommandCenter&, TProject&, TMapSelection&, TAppMode, TOnRefreshDisplay,
             TPreferences&, const QPoint&) override
  {
  }
  // Stores addresses and never looks through them, so a test can check that the command passed on
  // the very same project and selection objects. The refresh callback is only tested for being set
  // and is never called.
  void Neighbors(TProject& project, TPreferences&, TMapSelection& selection,
                 TOnRefreshDisplay onRefreshDisplay) override
  {
    ++fCalls;
    fProject = &project;
    fSelection = &selection;
    // Read during the call, not after it. That is the only way to tell that the command had
    // already changed the view before it opened the window.
    fViewDuring = fForm.CurrentViewIndex();
    fHasRefresh = bool(onRefreshDisplay);
  }

  TMainForm& fForm;
  int fCalls = 0;
  TProject* fProject = nullptr;
  TMapSelection* fSelection = nullptr;
  // Starts at a value other than the expected index 0, so a call that never came cannot look like
  // a switch to the map.
  int fViewDuring = -2;
  bool fHasRefresh = false;
};

// Parses the island list with the csv module: the groups in file order,
// each with its IDs; fails on a byte-order mark, a bare LF, a row that is
// not two fields or a field that is not quoted.
const char* const kReadIslands = R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf'), 'byte-order mark'
assert raw.count(b'\n') == raw.count(b'\r\n'), 'bare line feed'
for line in raw.split(b'\r\n')[:-1]:
    assert line.endswith(b'"') and (line.startswith(b'"') or line.startswith(b',"')), line
groups = []
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        assert len(row) == 2, row
        if row[0]:
            assert row[0] not in [g[0] for g in groups], 'label twice: ' + row[0]
            groups.append([row[0], []])
        assert groups, 'a first line without its label'
        groups[-1][1].append(row[1])
print(json.dumps(groups))
)";

// Shared steps for the tests below. The form and the scripted prompts (fForm, fPrompts) come from
// the base fixture, and commands are driven by their registry IDs, as the window's own actions
// would be.
class ToolCommandsTest : public TMainFormTest {
protected:
  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  TSalesForceAlignment& Alignment() const { return *fForm->Alignment(); }
  TCommandCenter& Center() const { return fForm->CommandCenter(); }
  TZipcode* Zip(const QString& id) const { return Alignment().Zipcode().Zipcode(id); }

  // A territory of the zip codes, outside the history.
  TTerritory* Territory(const QString& id, const std::vector<TZipcode*>& zips)
  {
    // Goes through the command center, so each of these calls may record history. The caller gets
    // a raw pointer to a territory that it does not own.
    TTerritory* territory = Center().AddTerritory();
    Center().ChangeTerritoryID(territory, id);
    TTerritoryZips set;
    for (TZipcode* z : zips)
      set.Add(z);
    Center().AssignZips(territory, set);
    // Empties the whole history and not just the steps made here. A test that wants something to
    // undo must therefore call this helper first and make its own step afterwards.
    Center().Clear();
    return territory;
  }
  std::int32_t AddSeries()
  {
    // Ownership of the element moves into AddNumeric, so the index is looked up from what that
    // call returns and not from the emptied pointer. The tests here ignore the index and only need
    // a numeric field to exist.
    TDataDefinition& data = Alignment().DataDefinition();
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(QStringLiteral("Sales"));
    return data.IndexOf(data.AddNumeric(std::move(e), true));
  }
  // Runs the island list into the file; the groups the peer reads.
  QJsonArray IslandGroups(const QString& file)
  {
    // The answer has to be queued before the command runs, because the command asks for the file
    // name while Execute is still on the stack.
    fPrompts.QueueFile(file, 1);
    EXPECT_TRUE(Commands().Execute(QStringLiteral("actIslands")));
    // A failed assert in the script ends it with a non-zero code, and its message arrives on
    // stderr. As an example, the lines "Geographic","A" and ,"B" come back as
    // [["Geographic",["A","B"]]], since a row with an empty first field joins the group above it.
    const TPeerResult peer = RunPeerPython(QString::fromLatin1(kReadIslands), {file});
    // This is an expectation and not an assertion because the function returns a value. After a
    // failure the output does not parse, the array is empty, and the caller's check of the group
    // count stops the test.
    EXPECT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
    return QJsonDocument::fromJson(peer.fStdout.toUtf8()).array();
  }
  // Runs the command; step gets its modal window of the class once it shows.
  // True when it showed.
  template <class TDialog> bool RunWithDialog(const char* id, const std::function<void(TDialog&)>& step)
  {
    // A modal window blocks Execute until it closes, so the step cannot simply follow the call.
    // The zero timer is queued first and fires inside the event loop that the modal window runs.
    bool shown = false;
    QTimer::singleShot(0, fForm.get(), [&] {
      // A window of another class, or none at all, fails the cast: the step is skipped and the
      // result stays false.
      if (auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget())) {
        shown = true;
        // The step must close the dialog itself, as the callers do with Cancel or reject.
        // Otherwise Execute does not return and the test hangs.
        step(*dialog);
      }
    });
    EXPECT_TRUE(Commands().Execute(QString::fromLatin1(id))) << id;
    return shown;
  }
  static QStringList Ids(const QJsonArray& groups, const QString& label)
  {
    // Each entry is a pair of the label and its array of IDs. An unknown label gives an empty
    // list, so a missing group looks the same as an empty one; check the number of groups first
    // when the difference matters.
    for (const QJsonValue& g : groups)
      if (g.toArray().at(0).toString() == label)
        return g.toArray().at(1).toVariant().toStringList();
    return {};
  }
  // A territory table made current (with a territory to show); its open cell
  // editor makes the window busy.
  TTableGrid* ShowTerritoryTable()
  {
    // Adds a territory only when there is none, so that cell 2, 2 has a row to edit. Territories
    // that a test has made itself are left alone, and so is its history, because the helper that
    // clears it is then not called.
    if (Alignment().Territory().Count() == 0)
      Territory(QStringLiteral("T1"), {Zip(QString::fromLatin1(kShawnee))});
    EXPECT_TRUE(Commands().Execute(QStringLiteral("actAddTerritoryTable")));
    // Fetched after the command has run, since it is the command that brings up the table whose
    // grid is wanted.
    return fForm->TableGrid()->Model();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The island list

TEST_F(ToolCommandsTest, TheIslandListGroupsItsIslandsAndAPeerReadsTheFile)
{
  QAction* action = Commands().Action(QStringLiteral("actIslands"));
  ASSERT_TRUE(action);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
  EXPECT_TRUE(Commands().Update(QStringLiteral("actIslands")));

  TZipcode* douglas = Zip(QString::fromLatin1(kDouglas));
  ASSERT_TRUE(douglas && douglas->Neighbors().Count() > 1);
  // Douglas county amid another territory: a geographic island.
  std::vector<TZipcode*> around;
  for (std::int32_t i = 0; i < douglas->Neighbors().Count(); ++i)
    around.push_back(douglas->Neighbors().GetNeighbor(i)->Zipcode());
  // Every neighbour of Douglas goes into one territory and Douglas into another, so no neighbour
  // shares its territory. That is what puts it in the geographic group.
  Territory(QStringLiteral("Around"), around);
  Territory(QStringLiteral("Douglas"), {douglas});
  // An unassigned county whose one neighbour is assigned: a pseudo point.
  TZipcode* pseudo = nullptr;
  // The pick must be unassigned, which leaves out Douglas and its neighbours, and must have more
  // than one neighbour so that the loop below has links to cut.
  for (const auto& z : Alignment().Zipcode().ZipcodeList())
    if (!z->ID().startsWith(QLatin1String("20")) && z->Neighbors().Count() > 1 && !z->Territory()) {
      pseudo = z.get();
      break;
    }
  ASSERT_TRUE(pseudo);
  TZipcode* host = pseudo->Neighbors().GetNeighbor(0)->Zipcode();
  // Keeps neighbour 0 and deletes whatever stands at index 1 until one is left: from A, B, C first
  // B goes, then C, and A remains as the host. The loop ends only because each deletion shortens
  // the list.
  while (pseudo->Neighbors().Count() > 1)
    pseudo->DeleteNeighbor(pseudo->Neighbors().GetNeighbor(1)->Zipcode());
  // Only the host is assigned. The pseudo point must stay without a territory, or it would no
  // longer be the case that is wanted here.
  Territory(QStringLiteral("Host"), {host});
  // A point zip code without neighbours, its ID holding a quote.
  const QString pointId = QStringLiteral("20\"Q é");
  // The numeric and text counts are taken from the current data definition, so the new zip code
  // matches the fields that the others have.
  auto point = std::make_unique<TZipcode>(pointId, Alignment().DataDefinition().NumericCount(),
                                          Alignment().DataDefinition().ZipcodeTextCount());
  // The shape is present but empty, and the position is borrowed from Douglas. The assertion on
  // IsPoint below confirms that the list takes this for a point before the groups are judged.
  point->SetShape(std::make_unique<TGeoShape>());
  point->Location() = douglas->Location();
  ASSERT_TRUE(Alignment().Zipcode().Add(std::move(point), false)->IsPoint());

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("islands.csv"));
  const QJsonArray groups = IslandGroups(file);
  // Exactly three groups, and as an assertion, because the lines below read entries 0 to 2. A
  // fourth group would mean that some other county was taken for an island.
  ASSERT_EQ(groups.size(), 3) << QJsonDocument(groups).toJson().toStdString();
  EXPECT_EQ(groups.at(0).toArray().at(0).toString(), QStringLiteral("Geographic"));
  EXPECT_EQ(groups.at(1).toArray().at(0).toString(), QStringLiteral("Pseudo Point"));
  EXPECT_EQ(groups.at(2).toArray().at(0).toString(), QStringLiteral("Point"));
  const QStringList geographic = Ids(groups, QStringLiteral("Geographic"));
  EXPECT_TRUE(geographic.contains(douglas->ID()));
  EXPECT_FALSE(geographic.contains(pseudo->ID()));
  EXPECT_FALSE(geographic.contains(pointId));
  // The point is in both of the last groups, its quote and accent kept.
  EXPECT_EQ(Ids(groups, QStringLiteral("Pseudo Point")), (QStringList{pseudo->ID(), pointId}));
  EXPECT_EQ(Ids(groups, QStringLiteral("Point")), QStringList{pointId});

  // The save dialog as the command sets it up.
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const TScriptedPrompts::TFileRecord& dialog = fPrompts.fFileRecords[0];
  EXPECT_EQ(dialog.fKind, TScriptedPrompts::TFileRecord::fdSave);
  EXPECT_EQ(dialog.fTitle, Alignment().Zipcode().ShapeName() + QStringLiteral(" Islands"));
  EXPECT_EQ(dialog.fFileName, QStringLiteral("Islands.csv"));
  EXPECT_EQ(dialog.fDefaultExtension, QStringLiteral(".csv"));
  ASSERT_EQ(dialog.fTypes.size(), 1u);
  EXPECT_EQ(dialog.fTypes[0].fCaption, QStringLiteral("Comma Separated Variables"));
  EXPECT_EQ(dialog.fTypes[0].fMask, QStringLiteral("*.csv"));
  // No message may appear after a successful write; file dialogs are recorded separately, in
  // fFileRecords.
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(ToolCommandsTest, WithoutIslandsTheFileIsEmptyAndCancelWritesNothing)
{
  // Every county amid unassigned neighbours is no island; those without
  // neighbours are given one.
  TAlignmentZipcodes& zips = Alignment().Zipcode();
  // Each lone zip code is linked to the first one in the list, and the first one itself to the
  // second, so none becomes its own neighbour. The list therefore needs at least two zip codes.
  for (const auto& z : zips.ZipcodeList())
    if (z->Neighbors().Count() == 0)
      z->Neighbors().Add(zips.Zipcode(z.get() == zips.Zipcode(0) ? 1 : 0), 1);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("islands.csv"));
  fPrompts.QueueFile(file, 1);
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actIslands")));
  ASSERT_TRUE(QFileInfo::exists(file));
  // The file is still created when there is nothing to list, with zero bytes: no header, no
  // byte-order mark and no line end.
  EXPECT_EQ(QFileInfo(file).size(), 0);

  // An empty name is how the scripted prompt answers a cancelled dialog. The file of the first run
  // is still there, so the listing must show that one name alone; hidden files are included so
  // that a leftover temporary file would show too.
  fPrompts.QueueFile(QString());  // cancel
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actIslands")));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("islands.csv")});
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(ToolCommandsTest, AFailedIslandWriteNamesTheFileAndKeepsTheOldOne)
{
  QTemporaryDir dir;
  // Checks the single error prompt and then clears the records, so that the next call again finds
  // exactly one. An assertion that fails in here leaves only the lambda and not the whole test.
  const auto expectError = [&](const QString& file) {
    ASSERT_EQ(fPrompts.fRecords.size(), 1u);
    const TScriptedPrompts::TRecord& error = fPrompts.fRecords[0];
    EXPECT_EQ(error.fKind, TPromptKind::pkError);
    EXPECT_EQ(error.fText, QStringLiteral("Error saving file"));
    EXPECT_TRUE(error.fDetail.startsWith(file + QStringLiteral("\n\n"))) << error.fDetail.toStdString();
    // The 2 stands for the two line feeds between the file name and the reason, so a longer text
    // proves that a reason follows them.
    EXPECT_GT(error.fDetail.size(), file.size() + 2);  // and the reason
    fPrompts.fRecords.clear();
  };
  // A folder that is not there.
  const QString missing = dir.filePath(QStringLiteral("gone/islands.csv"));
  // The folder named gone is never made, so the write must fail. The listing afterwards must be
  // empty, which also shows that the command did not create the folder on its own.
  fPrompts.QueueFile(missing, 1);
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actIslands")));
  expectError(missing);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

  // A folder that cannot be written: the old file stays, nothing is left.
  const QString file = dir.filePath(QStringLiteral("islands.csv"));
  {
    // The inner scope closes the file, so the old content is on disk before the command tries to
    // replace it.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old list\r\n");
  }
  {
    // The lock lives only in this block, so the checks of the old file and the listing come after
    // it has gone. Where the folder cannot be locked the write would succeed, so the test skips
    // its second half; the missing folder has been checked by then.
    TReadOnlyFolder locked(dir.path());
    if (!locked.Locked())
      GTEST_SKIP() << "the folder cannot be made read-only here";
    fPrompts.QueueFile(file, 1);
    ASSERT_TRUE(Commands().Execute(QStringLiteral("actIslands")));
  }
  expectError(file);
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("old list\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("islands.csv")});
}

// ---------------------------------------------------------------------------
// The table deletes

TEST_F(ToolCommandsTest, TheTableDeletesRemoveTheCheckedRowsAsOneStep)
{
  TZipcode* shawnee = Zip(QString::fromLatin1(kShawnee));
  TZipcode* johnson = Zip(QString::fromLatin1(kJohnson));
  Territory(QStringLiteral("West"), {shawnee});
  Territory(QStringLiteral("East"), {johnson});
  Center().DistrictAdd(QStringLiteral("D1"), QStringLiteral("West"));
  Center().DistrictAdd(QStringLiteral("D2"), QStringLiteral("East"));
  Center().RegionAdd(QStringLiteral("R1"), QStringLiteral("North"));
  Center().RegionAdd(QStringLiteral("R2"), QStringLiteral("South"));
  // Drops the steps of the set-up, so that a delete is the only thing in the history. The check
  // that nothing is left after a single undo depends on this.
  Center().Clear();

  // One row for each level, so the same sequence runs for territories, districts and regions. The
  // count is a function because it is read again before the delete, after it and after the undo.
  struct TCase {
    const char* fDelete;
    const char* fAddTable;
    const char* fCaption;  // the level words of the default vocabulary
    std::function<std::int32_t()> fCount;
    std::function<void()> fCheckFirst;
    bool fEditable;  // a cell editor can make the window busy
  };
  const TSalesForceAlignment& a = Alignment();
  const TCase cases[] = {
      {"actDeleteTableTerritory", "actAddTerritoryTable", "Delete Territory", [&] { return a.Territory().Count(); },
       [&] { a.Territory().Territory(0)->SetChecked(true); }, true},
      {"actDeleteDistricts", "actAddDistrictTable", "Delete District", [&] { return a.District().Count(); },
       [&] { a.District().List().front()->SetChecked(true); }, false},
      {"actDeleteCheckedRegions", "actAddRegionTable", "Delete Regions", [&] { return a.Region().Count(); },
       [&] { a.Region().List().front()->SetChecked(true); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fDelete);
    const QString id = QString::fromLatin1(c.fDelete);
    QAction* action = Commands().Action(id);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QString::fromLatin1(c.fCaption));
    EXPECT_NE(action->toolTip(), kNotAvailableTip);
    // Checked rows on the map: not the level's table.
    c.fCheckFirst();
    // Back to the map tab. From the second case on, the table of the case before would otherwise
    // still be current.
    fForm->ChromeTabs()->SetActiveIndex(0);
    EXPECT_FALSE(Commands().Update(id));
    ASSERT_TRUE(Commands().Execute(QString::fromLatin1(c.fAddTable)));
    EXPECT_TRUE(Commands().Update(id));
    if (c.fEditable) {
      // Busy while a cell editor is open.
      TTableGrid* grid = fForm->TableGrid()->Model();
      ASSERT_TRUE(grid->UserStartEdit(2, 2));
      ASSERT_TRUE(fForm->IsBusy());
      EXPECT_FALSE(Commands().Update(id));
      // The editor must be closed before the delete, because the command is disabled while the
      // window is busy.
      grid->UserEndEdit(true);
    }

    // One row was checked, so a count of 2 must drop to 1. One undo must bring it back to 2 and
    // leave the history empty, which proves that the delete was recorded as a single step.
    const std::int32_t before = c.fCount();
    ASSERT_TRUE(Commands().Execute(id));
    EXPECT_EQ(c.fCount(), before - 1);
    // Nothing checked is left: disabled.
    EXPECT_FALSE(Commands().Update(id));
    ASSERT_TRUE(Center().CanUndo());
    Center().Undo();
    EXPECT_EQ(c.fCount(), before);
    EXPECT_FALSE(Center().CanUndo());
    // The undo may bring the row back with its check mark. Clearing the marks on all three levels
    // gives the next case a clean start and lets the last line test a current table with nothing
    // checked.
    for (TTerritory* t : a.Territory().List())
      t->SetChecked(false);
    for (TDistrict* d : a.District().List())
      d->SetChecked(false);
    for (TRegion* r : a.Region().List())
      r->SetChecked(false);
    EXPECT_FALSE(Commands().Update(id));
  }
}

// ---------------------------------------------------------------------------
// The zip-code link editor

TEST_F(ToolCommandsTest, TheLinkEditorRunsOnTheFirstMapsSelection)
{
  auto windows = std::make_unique<TRecordingWindows>(*fForm);
  // The raw pointer is taken before the move, because the form owns the recorder from then on and
  // the test still has to read it.
  TRecordingWindows* recorder = windows.get();
  fForm->SetModalWindows(std::move(windows));
  const QString id = QStringLiteral("actNeighboringZipcodes");
  QAction* action = Commands().Action(id);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), "Edit " + Alignment().Zipcode().ShapeName() + " Links");
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
  EXPECT_NE(action->toolTip(), kNotAvailableTip);

  TTableGrid* grid = ShowTerritoryTable();
  // The table is the current view at index 1 and the map is at 0, so the command really has to
  // switch views.
  ASSERT_EQ(fForm->CurrentViewIndex(), 1);
  ASSERT_TRUE(grid->UserStartEdit(2, 2));
  EXPECT_FALSE(Commands().Update(id));  // busy
  grid->UserEndEdit(true);
  ASSERT_TRUE(Commands().Update(id));

  ASSERT_TRUE(Commands().Execute(id));
  EXPECT_EQ(recorder->fCalls, 1);
  // The index seen during the call proves that the switch came before the window opened; the next
  // line proves that the map stays current afterwards.
  EXPECT_EQ(recorder->fViewDuring, 0);
  EXPECT_EQ(fForm->CurrentViewIndex(), 0);
  auto* first = dynamic_cast<TMapView*>(fForm->ViewAt(0));
  ASSERT_TRUE(first);
  // Compares addresses: the editor must work on the map's own selection object and not on a copy
  // of it.
  EXPECT_EQ(recorder->fSelection, first->Selected());
  EXPECT_EQ(recorder->fProject, fForm->Project());
  EXPECT_TRUE(recorder->fHasRefresh);
}

// ---------------------------------------------------------------------------
// The enable rules and after-steps of the tool commands

// Each rule's data condition holds; the commands without a busy test stay
// enabled while the window is busy, the others do not.
TEST_F(ToolCommandsTest, TheToolRulesHoldWithTheirDataAndOnlyTheBusyTestedOnesStopWhenBusy)
{
  // These lines supply the series, the territories and the person that the rules ask for. Nothing
  // here adds accounts or segments, so the rows for actGravity and actIndexForm rest on those the
  // form starts with.
  AddSeries();
  Territory(QStringLiteral("T1"), {Zip(QString::fromLatin1(kShawnee))});
  Territory(QStringLiteral("T2"), {Zip(QString::fromLatin1(kJohnson))});
  Alignment().Rep().Add(std::make_unique<TSalesRep>(QStringLiteral("P1"), Zip(QString::fromLatin1(kDouglas))));
  const struct {
    const char* fId;
    bool fBusyTest;
  } rows[] = {
      {"actOptimizer", false},          {"actCleanAlignment", true},    {"actAssignPersonnel", true},
      {"actBatchRename", true},         {"actBatchDelete", true},       {"actTerritoryPlacement", false},
      {"actGravity", false},            {"actIndexForm", true},         {"actIslands", false},
      {"actConurbationLinkForm", false}, {"actNeighboringZipcodes", true}, {"actAnonymize", true},
      {"actShortcuts", false},          {"actTaskList", true},
  };
  TTableGrid* grid = ShowTerritoryTable();
  // The pass before the edit is needed: without it, a command that is disabled for want of data
  // would look like one that is stopped by the busy test.
  for (const auto& row : rows)
    EXPECT_TRUE(Commands().Update(QString::fromLatin1(row.fId))) << row.fId;
  ASSERT_TRUE(grid->UserStartEdit(2, 2));
  ASSERT_TRUE(fForm->IsBusy());
  for (const auto& row : rows)
    EXPECT_EQ(Commands().Update(QString::fromLatin1(row.fId)), !row.fBusyTest) << row.fId;
  grid->UserEndEdit(true);
}

// The two always enabled commands and the data conditions without their data.
TEST_F(ToolCommandsTest, WithoutTheirDataTheRulesFailButTheAlwaysCommandsStay)
{
  TSalesForceAlignment& a = Alignment();
  // Removes the first numeric field until none is left, since the default geography may bring some
  // along. The assertions below make sure that there are no territories or personnel either.
  while (a.DataDefinition().NumericCount() > 0)
    a.DataDefinition().DeleteNumeric(0);
  ASSERT_EQ(a.Territory().Count(), 0);
  ASSERT_EQ(a.Rep().Count(), 0);
  for (const char* id : {"actOptimizer", "actCleanAlignment", "actAssignPersonnel", "actBatchRename",
                         "actTerritoryPlacement", "actAnonymize"})
    EXPECT_FALSE(Commands().Update(QString::fromLatin1(id))) << id;
  // The accounts come from the fixture, so the expected value is worked out from the data and not
  // fixed: with no accounts the command must be disabled, with one or more enabled. The segment
  // rule in the next line needs at least two.
  EXPECT_EQ(Commands().Update(QStringLiteral("actGravity")), a.Account().Count() > 0);
  EXPECT_EQ(Commands().Update(QStringLiteral("actIndexForm")), a.Account().Segment().Count() > 1);
  for (const char* id : {"actIslands", "actConurbationLinkForm"})
    EXPECT_TRUE(Commands().Update(QString::fromLatin1(id))) << id;
  // Batch Rename: districts without territories are enough.
  a.District().Add(std::make_unique<TDistrict>(QStringLiteral("D1")), false);
  EXPECT_TRUE(Commands().Update(QStringLiteral("actBatchRename")));
}

// The optimizer's mode follows the territory count when the command runs.
TEST_F(ToolCommandsTest, TheOptimizerStartsAFreshSheetWithOneTerritoryAndKeepsTwo)
{
  AddSeries();
  const struct {
    int fTerritories;
    TOptimizationMode fMode;
  } rows[] = {{1, TOptimizationMode::omCleanSheet}, {2, TOptimizationMode::omExistingTerritories}};
  const char* const zips[] = {kShawnee, kJohnson};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fTerritories);
    // Tops up to the wanted count. The first pass finds 0 and adds T1 with Shawnee; the second
    // finds 1 and adds T2 with Johnson, so T1 is kept and no county is used twice.
    while (Alignment().Territory().Count() < row.fTerritories)
      Territory(QStringLiteral("T%1").arg(Alignment().Territory().Count() + 1),
                {Zip(QString::fromLatin1(zips[Alignment().Territory().Count()]))});
    // Starts with a mode that neither row expects, so a form that never opened cannot pass the
    // comparison.
    TOptimizationMode seen = TOptimizationMode::omQueryOptimize;
    EXPECT_TRUE(RunWithDialog<TOptimizerForm>("actOptimizer", [&](TOptimizerForm& form) {
      seen = form.OptimizationMode();
      form.Cancel();
    }));
    EXPECT_EQ(seen, row.fMode);
  }
}

// From a table view the index wizard gets no selection, and the first map's
// selection is left as it was; the history is still emptied.
TEST_F(ToolCommandsTest, TheIndexWizardFromATableGetsNoSelectionAndClearsNone)
{
  AddSeries();
  auto* map = dynamic_cast<TMapView*>(fForm->ViewAt(0));
  ASSERT_TRUE(map);
  // Must come before the history step below: with no territory yet, this helper makes one and
  // clears the history as it does so.
  ShowTerritoryTable();
  TZipcode* shawnee = Zip(QString::fromLatin1(kShawnee));
  map->Selected()->SelectedZips().Add(shawnee);
  // Leaves one step in the history, so that finding it empty after the wizard means something.
  Center().AddTerritory();
  ASSERT_TRUE(Center().CanUndo());
  // Starts as true, so the check below fails if the wizard never came up to set it.
  bool selection = true;
  EXPECT_TRUE(RunWithDialog<TEnhancedIndexForm>("actIndexForm", [&](TEnhancedIndexForm& form) {
    selection = form.MapSelection() != nullptr;
    form.Cancel();
  }));
  EXPECT_FALSE(selection);
  EXPECT_FALSE(Center().CanUndo());
  EXPECT_TRUE(map->Selected()->SelectedZips().Contains(shawnee));
}

// ---------------------------------------------------------------------------
// The dialog commands other windows connect.

namespace {

// An ID counts as connected when its action exists and does not carry the tooltip of an
// unavailable command. An unknown ID gives false and is not an error.
bool Connected(TCommandRegistry& commands, const char* id)
{
  const QAction* action = commands.Action(QString::fromLatin1(id));
  return action && action->toolTip() != kNotAvailableTip;
}

}  // namespace

// Options ends with the captions rewritten in the level words.
TEST_F(ToolCommandsTest, OptionsRewritesTheCaptionsAfterwards)
{
  ASSERT_TRUE(Connected(Commands(), "actOptions"));
  EXPECT_EQ(Commands().Action(QStringLiteral("actOptions"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  // The class is plain QDialog, so whichever dialog the command opens will match. It is rejected,
  // which shows that the captions are rewritten even when the options are not accepted.
  EXPECT_TRUE(RunWithDialog<QDialog>("actOptions", [&](QDialog& dialog) {
    // The level word changes while the dialog is open.
    Alignment().Territory().SetTerritoryName(QStringLiteral("Patch"));
    dialog.reject();
  }));
  EXPECT_EQ(Commands().Action(QStringLiteral("actOptimizer"))->text(), QStringLiteral("Patch Optimizer"));
}

// Data Definition needs a field of some kind.
TEST_F(ToolCommandsTest, DataDefinitionNeedsAField)
{
  ASSERT_TRUE(Connected(Commands(), "actDataDefinition"));
  TDataDefinition& data = Alignment().DataDefinition();
  while (data.NumericCount() > 0)
    data.DeleteNumeric(0);
  // Text fields count as fields too. If the geography has some, deleting the numeric ones does not
  // leave the definition empty, and the disabled state cannot be tested.
  if (data.AccountTextCount() > 0 || data.ZipcodeTextCount() > 0)
    GTEST_SKIP() << "the default geography has text fields";
  EXPECT_FALSE(Commands().Update(QStringLiteral("actDataDefinition")));
  AddSeries();
  EXPECT_TRUE(Commands().Update(QStringLiteral("actDataDefinition")));
}

// Customer Segments needs a map view.
TEST_F(ToolCommandsTest, CustomerSegmentsNeedAMap)
{
  ASSERT_TRUE(Connected(Commands(), "actSegments"));
  EXPECT_TRUE(Commands().Update(QStringLiteral("actSegments")));
  // Making the table current is the only change between the two checks, so the rule must look at
  // the current view and not just at whether a map exists.
  ShowTerritoryTable();
  EXPECT_FALSE(Commands().Update(QStringLiteral("actSegments")));
}

// ---------------------------------------------------------------------------
// The registry

// Every editing and tool command is registered once with its caption (after
// the relabelling, in the default words) and its shortcut; nullptr where the
// caption is not fixed.
TEST_F(ToolCommandsTest, EveryEditingAndToolCommandIsRegisteredOnce)
{
  // Each row holds the ID, the caption and the shortcut; empty braces stand for an empty key
  // sequence, that is, no shortcut.
  ExpectRegisteredOnce(Commands(), {
      // Radial menus.
      {"actTerritoryProperties", "Properties", {}},
      {"actSelectTerritoryColor", "Color", {}},
      {"actDeleteTerritory", "Delete Territory", {}},
      {"actDistrictProperties", "Properties", {}},
      {"actDistrictLock", nullptr, {}},
      {"actDistrictVisible", nullptr, {}},
      {"actDistrictColor", "Color", {}},
      {"actDistrictZoom", "Zoom", {}},
      {"actDistrictDelete", "Delete", {}},
      {"actRegionProperties", "Properties", {}},
      {"actRegionLock", nullptr, {}},
      {"actRegionVisible", nullptr, {}},
      {"actRegionColor", "Color", {}},
      {"actRegionZoom", "Zoom", {}},
      {"actRegionDelete", "Delete", {}},
      // Table tabs.
      {"actDeleteTableTerritory", "Delete Territory", {}},
      {"actDeleteDistricts", "Delete District", {}},
      {"actDeleteCheckedRegions", "Delete Regions", {}},
      {"actTerritoryColumnsEdit", "Edit Columns", {}},
      {"actDistrictColumnEdit", "Edit Columns", {}},
      {"actRegionColumnsEdit", "Edit Columns", {}},
      // Colouring, palettes and editors.
      {"actTerritoryColor", "Accounts", QKeySequence(Qt::Key_F5)},
      {"actToggleRepColor", nullptr, QKeySequence(Qt::Key_F6)},
      {"actLabelColors", "Labels", {}},
      {"actEditColorPalette", "Edit Color Palettes", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)},
      {"actSegments", "Customer Segments", QKeySequence(Qt::CTRL | Qt::Key_G)},
      {"actDataDefinition", "Data Definition", QKeySequence(Qt::CTRL | Qt::Key_D)},
      {"actEditReps", "Edit Personnel", {}},
      {"actEditRoads", "Edit Roads", QKeySequence(Qt::CTRL | Qt::Key_R)},
      {"actRoadAnalysis", "Road Analysis", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q)},
      // The thematic dialogs.
      {"actCustomZipcodeThematic", "Custom Categories", {}},
      {"actSetBreakPoints", "Set Break Points", {}},
      // Tools.
      {"actOptimizer", nullptr, QKeySequence(Qt::CTRL | Qt::Key_X)},
      {"actCleanAlignment", "Clean Up Alignment", {}},
      {"actAssignPersonnel", "Assign Personnel", {}},
      {"actBatchRename", "Batch Rename", {}},
      {"actBatchDelete", "Batch Delete", {}},
      {"actTerritoryPlacement", nullptr, QKeySequence(Qt::CTRL | Qt::Key_W)},
      {"actGravity", "Gravity Calculation", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8)},
      {"actIndexForm", "Create Index", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)},
      {"actIslands", nullptr, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)},
      {"actConurbationLinkForm", "Edit Conurbation Links", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)},
      {"actNeighboringZipcodes", nullptr, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
      {"actAnonymize", nullptr, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)},
      {"actOptions", "Application Options", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"actShortcuts", "Terivane Shortcuts", {}},
      {"actTaskList", "Task List", QKeySequence(Qt::CTRL | Qt::Key_T)},
  });
  // The table has no fixed caption for this command because it contains the level word. It is
  // built here from the current territory name instead, so the check follows the vocabulary.
  EXPECT_EQ(Commands().Action(QStringLiteral("actOptimizer"))->text(),
            Alignment().Territory().TerritoryName() + QStringLiteral(" Optimizer"));
}
