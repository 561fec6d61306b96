/*
 * Checks the node tree of the map-layers dialog: its labels, check states, pages, remembered node,
 * and the merging of segments by mouse. Two plain tests call free helper functions; the others
 * prepare the project, view or preferences, open the dialog, act on its nodes, then read the
 * result back from the tree, the view and the model. Node states are numbers: 0 for no switch, 1
 * off, 2 on, 3 for a mixed parent or for a child that is on under a switched-off parent. The
 * fixture's segments start with 1, 3 and 2 accounts, and many expected texts and counts rest on
 * that.
 */
#include <QFile>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include "LayersFixture.h"
#include "widgets/StateTree.h"
#include "map/layers/RepLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/TerritoryList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "TestSupport.h"

namespace {

int State(QTreeWidgetItem* node) { return TStateTree::State(node); }

}  // namespace

// The name wins when there is one. An empty name reads as all customers if the segment is the only
// one, otherwise as no segment. A count of zero is left out together with its brackets, and larger
// counts get thousands separators.
TEST(SegmentNodeText, NamedUnassignedAndOnly)
{
  const struct {
    QString name;
    int count;
    bool only;
    QString text;
  } cases[] = {
      {"Gold", 0, false, "Gold"},
      {"Gold", 1234, false, "Gold (1,234)"},
      {"", 0, true, "All Customers"},
      {"", 7, true, "All Customers (7)"},
      {"", 0, false, "No Segment"},
      {"", 1000000, false, "No Segment (1,000,000)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SegmentNodeText(c.name, c.count, c.only, "Customers"), c.text) << c.name.toStdString() << c.count;
}

// Six buttons are laid out around the middle of the full width, while the margin only limits the
// gap. With gap 14 the lefts are 31, 73, 115, 157, 199 and 241, each 28 + 14 = 42 after the one
// before.
TEST(LayerButtonLefts, CentredWithGapsTowardZero)
{
  // 6 x 28 = 168 in 300 less 10: gap min(14, 122 / 5 = 24) = 14, centre 150.
  EXPECT_EQ(LayerButtonLefts(300, 10, 28), (std::array<int, 6>{150 - 35 - 84, 150 - 21 - 56, 150 - 7 - 28, 157,
                                                                  150 + 21 + 28, 150 + 35 + 56}));
  // Too narrow: (170 - 168) / 5 = 0 ... and -7 / 5 rounds toward zero to -1.
  EXPECT_EQ(LayerButtonLefts(170, 0, 28)[3], 85);
  // Width 161 gives centre 80 and gap -7 / 5 = -1. Each half-gap term is truncated by itself, so
  // the lefts checked below are 80, 80 - 1 + 28 = 107 and 80 + 2 - 84 = -2. Rounding down instead
  // would move all three by a pixel.
  const std::array<int, 6> narrow = LayerButtonLefts(161, 0, 28);
  EXPECT_EQ(narrow[3], 80 + (-1) / 2);  // g = -1, g / 2 = 0
  EXPECT_EQ(narrow[4], 80 + (3 * -1) / 2 + 28);
  EXPECT_EQ(narrow[0], 80 - (5 * -1) / 2 - 84);
}

// Top-level nodes come in a fixed order, but the towns and legend nodes exist only when the view
// has such a layer, so the expected list is built from the view.
TEST_F(TLayersFormTest, NodesInOrderWithTheirTextsAndChildren)
{
  // Added before the dialog opens, so that the static list has a child to check below.
  AddStaticLayer("Counties", true);
  Open();
  TSalesForceAlignment& alignment = Project().Alignment();
  std::vector<TLayerNodeKind> kinds;
  for (int i = 0; i < fDialog->TreeView()->topLevelItemCount(); ++i)
    kinds.push_back(TLayersForm::Kind(fDialog->TreeView()->topLevelItem(i)));
  std::vector<TLayerNodeKind> expected = {lnReps};
  if (View().CitiesLayer())
    expected.push_back(lnTowns);
  expected.insert(expected.end(), {lnSegmentList, lnRoadsList, lnStaticList, lnTerritories, lnDistricts, lnRegions,
                                   lnZipcodes, lnWorld});
  if (View().Legend())
    expected.push_back(lnLegend);
  EXPECT_EQ(kinds, expected);

  QTreeWidgetItem* segments = fDialog->SegementListNode();
  EXPECT_EQ(segments->text(0), alignment.Account().AccountPlural());
  ASSERT_EQ(segments->childCount(), 3);
  // The unassigned segment comes first, at index 0, and the named ones follow in list order. The
  // other tests address Gold as child 1 and Silver as child 2.
  EXPECT_EQ(segments->child(0)->text(0), "No Segment (1)");
  EXPECT_EQ(segments->child(1)->text(0), "Gold (3)");
  EXPECT_EQ(segments->child(2)->text(0), "Silver (2)");
  EXPECT_EQ(fDialog->StaticLayersNode()->text(0), "Static Layers");
  EXPECT_EQ(fDialog->StaticLayersNode()->child(0)->text(0), "Counties");
  EXPECT_EQ(fDialog->RoadsNode()->text(0), "Roads");
  EXPECT_EQ(Node(lnWorld)->text(0), "World");
  // Nodes without a switch have no state.
  for (TLayerNodeKind kind : {lnTerritories, lnDistricts, lnRegions, lnZipcodes})
    EXPECT_EQ(State(Node(kind)), 0) << kind;
  // Colours: the unassigned segment red, named ones blue, an empty one black.
  EXPECT_EQ(fDialog->NodeColor(segments->child(0)), QColor(Qt::red));
  EXPECT_EQ(fDialog->NodeColor(segments->child(1)), QColor(Qt::blue));
  EXPECT_EQ(fDialog->NodeColor(fDialog->StaticLayersNode()->child(0)), QColor(Qt::blue));
  EXPECT_FALSE(fDialog->NodeColor(segments).isValid());
  // Every node has an icon; the children share one.
  for (QTreeWidgetItem* node : fDialog->Nodes())
    EXPECT_FALSE(node->icon(0).isNull()) << node->text(0).toStdString();
}

TEST_F(TLayersFormTest, OnlyTheUnassignedSegmentReadsAllAccounts)
{
  // Deleting from the end keeps the remaining indexes valid and stops at the unassigned segment.
  // The accounts of deleted segments fall back to it, which gives 1 + 3 + 2 = 6 in the label.
  TSegmentList& segments = Project().Alignment().Account().Segment();
  while (segments.Count() > 1)
    segments.Delete(segments.Count() - 1);
  Open();
  EXPECT_EQ(fDialog->SegementListNode()->child(0)->text(0),
            "All " + Project().Alignment().Account().AccountPlural() + " (6)");
}

// A child's state combines its own flag with its parent's switch, and a parent's state sums up its
// children, so one change can alter both levels. The steps below run in sequence, each starting
// from the states the last one left.
TEST_F(TLayersFormTest, CheckStatesFollowTheParentSwitch)
{
  TStaticLayer* shown = AddStaticLayer("Shown", true);
  AddStaticLayer("Hidden", false);
  View().SetShowAccounts(false);
  View().SetShowStatic(true);
  View().SegmentLayer()->Items(1)->SetVisible(false);
  Open();
  QTreeWidgetItem* list = fDialog->SegementListNode();
  QTreeWidgetItem* gold = list->child(1);
  QTreeWidgetItem* statics = fDialog->StaticLayersNode();

  // With ShowAccounts off, switching a segment on gives 3 and leaves the list at 1.
  EXPECT_EQ(State(gold), 1);
  EXPECT_EQ(State(list), 1);
  // Only Gold's own flag turns on here. The parent's switch is still off, so the child shows 3
  // instead of 2.
  fDialog->ChangeState(gold);
  EXPECT_EQ(State(gold), 3);
  EXPECT_EQ(State(list), 1);
  // Switching the list on turns it to 2.
  fDialog->ChangeState(list);
  // Gold moves from 3 to 2 without being touched, because its own flag was already on. All three
  // segments are now visible, so the list shows a full 2.
  EXPECT_EQ(State(gold), 2);
  EXPECT_EQ(State(list), 2);
  EXPECT_TRUE(View().ShowAccounts());
  // Silver goes off while the other two stay on, which makes the list mixed.
  fDialog->ChangeState(list->child(2));
  EXPECT_EQ(State(list), 3);

  // Unchecking "Static Layers" keeps each layer's membership.
  EXPECT_EQ(State(statics), 3);
  EXPECT_EQ(State(statics->child(0)), 2);
  EXPECT_EQ(State(statics->child(1)), 1);
  // A mixed parent switches off, not fully on. The shown layer then reads 3 because it is still in
  // the view's list, and the hidden one stays at 1.
  fDialog->ChangeState(statics);
  EXPECT_EQ(State(statics), 1);
  EXPECT_EQ(State(statics->child(0)), 3);
  EXPECT_EQ(State(statics->child(1)), 1);
  EXPECT_EQ(View().StaticLayer()->IndexOf(shown), 0);
  // Switching the parent back on needs no repair of the children: the membership kept above brings
  // the shown layer straight back to 2.
  fDialog->ChangeState(statics);
  EXPECT_EQ(State(statics->child(0)), 2);

  // Reps and world switch their own flags.
  QTreeWidgetItem* reps = Node(lnReps);
  // The starting flag is read first and the expectation is its opposite, so the check holds
  // whichever way the fixture starts.
  const bool repsVisible = View().RepLayer()->Visible();
  fDialog->ChangeState(reps);
  EXPECT_EQ(View().RepLayer()->Visible(), !repsVisible);
  EXPECT_EQ(State(reps), repsVisible ? 1 : 2);
  const bool world = View().ShowWorld();
  fDialog->ChangeState(Node(lnWorld));
  EXPECT_EQ(View().ShowWorld(), !world);
  EXPECT_TRUE(fDialog->Changed());
}

// Unchecking a static layer takes it out of the view's list. Checking it again must put it back
// between its neighbours, in the order of the project's list, and not at the end.
TEST_F(TLayersFormTest, ReCheckedStaticLayerReturnsToItsMasterPlace)
{
  TStaticLayer* a = AddStaticLayer("A", true);
  TStaticLayer* b = AddStaticLayer("B", true);
  TStaticLayer* c = AddStaticLayer("C", true);
  View().SetShowStatic(true);
  Open();
  QTreeWidgetItem* statics = fDialog->StaticLayersNode();
  // The three new layers are the last children, so B sits at base + 1 even if the project already
  // had static layers.
  const int base = statics->childCount() - 3;
  fDialog->ChangeState(statics->child(base + 1));
  EXPECT_EQ(View().StaticLayer()->IndexOf(b), -1);
  EXPECT_EQ(State(statics->child(base + 1)), 1);
  EXPECT_EQ(State(statics), 3);
  fDialog->ChangeState(statics->child(base + 1));
  TStaticLayerList& shown = *View().StaticLayer();
  // Stops here if a layer is missing, since an index of -1 could satisfy the order checks that
  // follow.
  ASSERT_GE(shown.Count(), 3);
  EXPECT_LT(shown.IndexOf(a), shown.IndexOf(b));
  EXPECT_LT(shown.IndexOf(b), shown.IndexOf(c));
  EXPECT_EQ(State(statics->child(base + 1)), 2);
  EXPECT_EQ(State(statics), 2);
}

// Selecting a node decides which tabs are shown. If the active tab is not among them, the first
// shown one becomes active.
TEST_F(TLayersFormTest, PagesPerNodeKindAndTheActivePageRule)
{
  AddStaticLayer("Counties", true);
  Open();
  const struct {
    TLayerNodeKind kind;
    std::vector<TLayerPage> pages;
  } cases[] = {
      {lnReps, {tsSalesReps}},
      {lnSegmentList, {tsSegmentList}},
      {lnRoadsList, {tsRoadsList}},
      {lnStaticList, {tsStaticList}},
      {lnTerritories, {tsTerritoryLabels, tsTerritories, tsTerritoryCenters}},
      {lnDistricts, {tsDistrictLabels, tsDistricts, tsDistrictCenters}},
      {lnRegions, {tsRegionLabels, tsRegion, tsRegionCenters}},
      {lnWorld, {tsWorld}},
  };
  // Neighbouring cases share no page, so every selection forces the active tab to change. The
  // pages are collected in ascending order, which is why each case lists them that way.
  for (const auto& c : cases) {
    Select(Node(c.kind));
    std::vector<TLayerPage> shown;
    for (int i = 0; i < kLayerPageCount; ++i)
      if (fDialog->PageShown(TLayerPage(i)))
        shown.push_back(TLayerPage(i));
    EXPECT_EQ(shown, c.pages) << c.kind;
    // A page's enum value is also its tab index, so the two can be compared directly.
    EXPECT_EQ(fDialog->PageControl()->currentIndex(), c.pages.front()) << c.kind;
  }
  Select(fDialog->SegementListNode()->child(1));
  EXPECT_TRUE(fDialog->PageShown(tsSegment));
  EXPECT_TRUE(fDialog->PageShown(tsSegmentLabels));
  // The active page stays while it is still shown.
  fDialog->PageControl()->setCurrentIndex(tsSegmentLabels);
  // Silver shows the same pages as Gold, so the labels tab chosen by hand must survive the change
  // of node.
  Select(fDialog->SegementListNode()->child(2));
  EXPECT_EQ(fDialog->PageControl()->currentIndex(), tsSegmentLabels);
  Select(Node(lnZipcodes));
  EXPECT_TRUE(fDialog->PageShown(tsZipcode));
  // The point zip page depends on the data: it appears only if the alignment holds at least one
  // point zip code.
  EXPECT_EQ(fDialog->PageShown(tsPointZips), Project().Alignment().Zipcode().PointZipCount() > 0);
  EXPECT_EQ(fDialog->PageControl()->tabText(tsTerritoryLabels),
            Project().Alignment().Territory().TerritoryName() + " Labels");
}

TEST_F(TLayersFormTest, LastNodeIsClampedAndWrittenOnDestroy)
{
  Open();
  const int count = int(fDialog->Nodes().size());
  // Stored values outside 0 to count - 1 are pulled to the nearest end: -5 selects node 0, and
  // count + 40 selects the last node.
  const struct {
    int stored;
    int selected;
  } cases[] = {{-5, 0}, {0, 0}, {3, 3}, {count - 1, count - 1}, {count + 40, count - 1}};
  for (const auto& c : cases) {
    // The old dialog must go before the preference is set, because its destruction writes its own
    // selected node and would overwrite the stored value.
    fDialog.reset();
    Preferences().SetLastNode(c.stored);
    Open();
    EXPECT_EQ(fDialog->AbsoluteIndex(fDialog->TreeView()->currentItem()), c.selected) << c.stored;
  }
  Select(fDialog->Nodes()[4]);
  fDialog.reset();
  EXPECT_EQ(Preferences().LastNode(), 4);
  // Reads the preferences file with a separate parser, which shows that the value has reached the
  // disk under exactly this section and key. Setting optionxform to str keeps the key's upper and
  // lower case.
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, sys
c = configparser.ConfigParser(); c.optionxform = str
c.read_string(open(sys.argv[1], 'rb').read().decode('utf-16'))
print(c['Layers Form']['Last Node'])
)PY",
                                      {Preferences().FileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), "4");
}

TEST_F(TLayersFormTest, SelectAllAndSelectNone)
{
  Open();
  // The menu opens by a right click on the segment list node.
  fDialog->show();
  TStateTree* tree = fDialog->TreeView();
  const QRect rect = tree->visualItemRect(fDialog->SegementListNode());
  // The press alone has to open the menu; no release is sent before the check.
  QTest::mousePress(tree->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(rect.right() - 4, rect.center().y()));
  EXPECT_TRUE(fDialog->SegmentSelectMenu()->isVisible());
  fDialog->SegmentSelectMenu()->hide();
  // Clearing switches off each segment's own flag as well as the view's account switch. Selecting
  // all has to set both again, or the children could not read 2.
  fDialog->SelectAll1Click(false);
  EXPECT_FALSE(View().ShowAccounts());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(View().SegmentLayer()->Items(i)->Visible());
    EXPECT_EQ(State(fDialog->SegementListNode()->child(i)), 1);
  }
  fDialog->SelectAll1Click(true);
  EXPECT_EQ(State(fDialog->SegementListNode()), 2);
  EXPECT_EQ(State(fDialog->SegementListNode()->child(1)), 2);
}

// The drag of a segment node by the mouse: press, moves across the
// threshold, release over the target.
class TLayersDragTest : public TLayersFormTest {
protected:
  // Sends one complete drag to the tree's viewport. firstStep is the length of the first move in
  // pixels, and its default of 12 is past the threshold. A null target releases where that first
  // move ended.
  void Drag(QTreeWidgetItem* source, QTreeWidgetItem* target, Qt::KeyboardModifiers modifiers, int firstStep = 12)
  {
    fDialog->show();
    TStateTree* tree = fDialog->TreeView();
    QWidget* viewport = tree->viewport();
    const QRect from = tree->visualItemRect(source);
    const QPoint start(from.right() - 4, from.center().y());
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(viewport, start + QPoint(0, firstStep));
    const QPoint end = target ? QPoint(tree->visualItemRect(target).right() - 4, tree->visualItemRect(target).center().y())
                              : start + QPoint(0, firstStep);
    QTest::mouseMove(viewport, end);
    // The modifier keys come only with the release, so the drop acts on the keys held at that
    // moment and not on those at the press.
    QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, end);
  }
  // A running total of the prompts recorded so far, so an unchanged number after a drag means that
  // nothing was asked.
  int Questions() const { return int(fPrompts.fRecords.size()); }
};

// The drags build on each other: Gold and Silver go from 3 and 2 to 0 and 5, the unassigned
// account makes Silver 6, and the last drag moves all six to Gold. Reordering the steps changes
// every later count.
TEST_F(TLayersDragTest, MergeAsksUnlessCtrlAndShiftDeletesTheSource)
{
  Open();
  QTreeWidgetItem* list = fDialog->SegementListNode();
  TSegmentList& segments = Project().Alignment().Account().Segment();

  // Declined: nothing changes.
  fPrompts.QueueAnswer(false);
  Drag(list->child(1), list->child(2), Qt::NoModifier);
  ASSERT_EQ(Questions(), 1);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Merge Gold into Silver segment?");
  EXPECT_EQ(segments[1]->Count(), 3);
  EXPECT_FALSE(fDialog->Changed());

  // Under the threshold no drag begins.
  Drag(list->child(1), list->child(1), Qt::NoModifier, 9);
  EXPECT_EQ(Questions(), 1);

  // Plain, answered Yes: Gold's accounts go to Silver, Gold stays.
  fPrompts.QueueAnswer(true);
  Drag(list->child(1), list->child(2), Qt::NoModifier);
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(segments[1]->Count(), 0);
  EXPECT_EQ(segments[2]->Count(), 5);
  EXPECT_EQ(list->child(1)->text(0), "Gold");
  EXPECT_EQ(list->child(2)->text(0), "Silver (5)");
  EXPECT_TRUE(fDialog->Changed());

  // Ctrl: no question.
  Drag(list->child(0), list->child(2), Qt::ControlModifier);
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(segments[2]->Count(), 6);
  EXPECT_EQ(list->child(0)->text(0), "No Segment");

  // Shift on the unassigned segment keeps it.
  Drag(list->child(0), list->child(1), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(segments.Count(), 3);

  // Shift deletes the source segment and its node.
  Drag(list->child(2), list->child(1), Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(segments.Count(), 2);
  EXPECT_EQ(segments[1]->Name(), "Gold");
  EXPECT_EQ(segments[1]->Count(), 6);
  ASSERT_EQ(list->childCount(), 2);
  EXPECT_EQ(list->child(1)->text(0), "Gold (6)");
  // The view dropped the deleted segment's layers.
  EXPECT_EQ(View().SegmentLayer()->Count(), 2);
}

TEST_F(TLayersDragTest, TheDragBeginsAtTenPixels)
{
  Open();
  fDialog->show();
  TStateTree* tree = fDialog->TreeView();
  QWidget* viewport = tree->viewport();
  QTreeWidgetItem* list = fDialog->SegementListNode();
  TSegmentList& segments = Project().Alignment().Account().Segment();
  // From the bottom of Gold's row into Silver's, 9 and then 10 pixels down.
  const QRect gold = tree->visualItemRect(list->child(1));
  // Starting just above Gold's lower edge lets a move as short as 9 pixels end in Silver's row, so
  // distance alone decides the outcome.
  const QPoint start(gold.right() - 4, gold.bottom() - 1);
  for (const int distance : {9, 10}) {
    // Guards the geometry: with other row heights the release might miss Silver, and the counts
    // would then say nothing about the threshold.
    ASSERT_EQ(tree->itemAt(start + QPoint(0, distance)), list->child(2)) << distance;
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(viewport, start + QPoint(0, distance));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, start + QPoint(0, distance));
    EXPECT_EQ(tree->currentItem(), list->child(1)) << distance;
    // The 9 pixel pass comes first and must leave Gold's 3 accounts alone, since the 10 pixel pass
    // empties it. Silver then ends with 2 + 3 = 5.
    EXPECT_EQ(segments[1]->Count(), distance < 10 ? 3 : 0) << distance;
  }
  EXPECT_EQ(segments[2]->Count(), 5);
}

TEST_F(TLayersDragTest, DropOnItselfOrANonSegmentIsRefused)
{
  Open();
  QTreeWidgetItem* list = fDialog->SegementListNode();
  Drag(list->child(1), list->child(1), Qt::ControlModifier);
  Drag(list->child(1), Node(lnWorld), Qt::ControlModifier);
  // TreeViewDragOver takes only a target, so the source is the selected node, which has to be set
  // before asking.
  Select(list->child(1));
  EXPECT_FALSE(fDialog->TreeViewDragOver(Node(lnWorld)));
  EXPECT_FALSE(fDialog->TreeViewDragOver(list->child(1)));
  EXPECT_TRUE(fDialog->TreeViewDragOver(list->child(2)));
  EXPECT_EQ(Project().Alignment().Account().Segment()[1]->Count(), 3);
  EXPECT_FALSE(fDialog->Changed());
}
