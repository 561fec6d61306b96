/*
 * Drives the main window through its tabs, ribbon, commands, map painting, closing and start-up,
 * and checks the state and the prompts that result. Tests on the fixture share its ready-made
 * window in fForm and its scripted prompts in fPrompts, while the start-up and recent-file tests
 * build their own TMainForm, because the constructor arguments or the stored list are what they
 * vary. Answers are queued before the action that asks, and the recorded prompts are counted
 * afterwards, so a question too many or too few shows up. The two tests of captions and ribbon
 * contexts call plain functions and need no window.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/MainStatusBar.h"
#include "widgets/RibbonBar.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "model/BaseGeography.h"
#include "project/MRU.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/Colors.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// Adds short forms of the shared pixel helpers, bound to the fixture's window, so that the tests
// can compare colours by place or by zip id.
class MainFormTest : public TMainFormTest {
protected:
  // Takes a true latitude and projects it first, because the zoom's LatitudeToY expects Mercator
  // latitude. The point has to fall inside the grabbed image at the current zoom, or there is no
  // pixel to read.
  QRgb PixelAt(const QImage& map, double longitude, double trueLatitude) const
  {
    const TMapZoom& zoom = *fForm->MapZoom();
    return map.pixel(zoom.LongitudeToX(longitude), zoom.LatitudeToY(LatitudeToMercator(trueLatitude)));
  }
  QImage Grab() const { return GrabMap(*fForm); }
  // The leading :: reaches the shared helper; without it the name would find this member, which
  // hides the free function and takes other arguments.
  QRgb PixelOfZip(const QImage& map, const QString& id) const { return ::PixelOfZip(*fForm, map, id); }
  static QRgb Rgb(TColor color) { return PixelColor(color); }
};

}  // namespace

TEST_F(MainFormTest, OpensOnTheDefaultGeographyWithThePinnedTab)
{
  TViewTabBar* tabs = fForm->ChromeTabs();
  ASSERT_EQ(tabs->Count(), 1);
  EXPECT_EQ(tabs->Caption(0), QStringLiteral("Territory Alignment"));
  EXPECT_TRUE(tabs->Pinned(0));
  EXPECT_TRUE(tabs->AddButtonVisible());
  EXPECT_EQ(fForm->CurrentViewIndex(), 0);
  EXPECT_EQ(fForm->CurrentPage(), vpMap);
  // The start-up tests further down use the same count to recognise that the program fell back to
  // the default geography.
  EXPECT_EQ(fForm->Alignment()->Zipcode().Count(), 3230);
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("Terivane[*]"));
  // The map context shows with the territory term; nothing else is contextual.
  EXPECT_TRUE(fForm->Ribbon()->Context(QStringLiteral("context0"))->Visible());
  EXPECT_EQ(fForm->Ribbon()->Context(QStringLiteral("context0"))->Caption(), QStringLiteral("Territory Map"));
  // The touch-align context shows while the stored tool is the brush.
  EXPECT_EQ(fForm->Ribbon()->Context(QStringLiteral("context1"))->Visible(), fForm->AppMode().Contains(amTouchAlign));
  // Starts at 2 because context0 and context1 have their own expectations above.
  for (int i = 2; i < kRibbonContextCount; ++i)
    EXPECT_FALSE(fForm->Ribbon()->Context(QStringLiteral("context%1").arg(i))->Visible()) << i;
  EXPECT_EQ(fForm->StatusBar()->CountLabel()->text(), QStringLiteral("0"));
  EXPECT_EQ(fForm->FreezeDepth(), 0);
  EXPECT_FALSE(fForm->IsBusy());
  // Lets waiting layout and paint events run before the zoom text is read.
  QApplication::processEvents();
  EXPECT_TRUE(fForm->StatusBar()->ZoomLabel()->text().startsWith(QStringLiteral("Zoom Level ")));
  // Start-up asked nothing and said nothing.
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(MainFormTest, PaintsCountiesInTheUnassignedColourOnTheSea)
{
  QApplication::processEvents();
  const QImage map = Grab();
  ASSERT_FALSE(map.isNull());
  // The contiguous states fill the map.
  const TMapZoom& zoom = *fForm->MapZoom();
  // The sea points probed below lie between -123.5 and -72, inside this range, so a map that opens
  // zoomed in too far is reported here as well as by odd colours.
  EXPECT_LE(zoom.Minimum().Longitude(), -124.0);
  EXPECT_GE(zoom.Maximum().Longitude(), -67.0);
  const QRgb unassigned = Rgb(fForm->Preferences().UnassignedColor());
  const QRgb sea = Rgb(fForm->Preferences().SeaColor());
  EXPECT_EQ(PixelOfZip(map, QStringLiteral("17031")), unassigned);  // Cook
  EXPECT_EQ(PixelOfZip(map, QStringLiteral("48201")), unassigned);  // Harris
  EXPECT_EQ(PixelAt(map, -72.0, 34.0), sea);   // the Atlantic
  EXPECT_EQ(PixelAt(map, -123.5, 33.0), sea);  // the Pacific
  EXPECT_EQ(PixelAt(map, -90.0, 26.0), sea);   // the Gulf
  EXPECT_GT(fForm->PaintCount(), 0);
}

TEST_F(MainFormTest, TerritoryColoursAfterAssigningThroughTheCommandCenter)
{
  TSalesForceAlignment& alignment = *fForm->Alignment();
  // The list takes ownership of the territory, so the pointer used from here on is looked up again
  // by its id.
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, 0), false);
  TTerritory* territory = alignment.Territory().Territory(QStringLiteral("T1"));
  ASSERT_TRUE(territory);
  territory->SetColor(TColor(0x3366CC));  // red 0xCC, green 0x66, blue 0x33
  TTerritoryZips zips;
  for (const char* id : {"17031", "17043", "17197"})
    zips.Add(alignment.Zipcode().Find(QString::fromLatin1(id), false));
  // Three counties are assigned and two of them are probed below; 48201 is left out, to show that
  // the new colour does not spread to other areas.
  fForm->CommandCenter().AssignZips(territory, zips);
  fForm->RefreshView();
  const QImage map = Grab();
  // TColor keeps red in its lowest byte while QColor takes red first, so 0x3366CC is written here
  // as 0xCC, 0x66, 0x33.
  EXPECT_EQ(PixelOfZip(map, QStringLiteral("17031")), QColor(0xCC, 0x66, 0x33).rgb());
  EXPECT_EQ(PixelOfZip(map, QStringLiteral("17043")), QColor(0xCC, 0x66, 0x33).rgb());
  EXPECT_EQ(PixelOfZip(map, QStringLiteral("48201")), Rgb(fForm->Preferences().UnassignedColor()));
  // Three zips were assigned but the label reads 1, so it counts territories, not zips.
  EXPECT_EQ(fForm->StatusBar()->CountLabel()->text(), QStringLiteral("1"));
  EXPECT_TRUE(fForm->ProjectDirty());
}

TEST_F(MainFormTest, NewViewTabAndItsAddButton)
{
  TViewTabBar* tabs = fForm->ChromeTabs();
  tabs->ClickAdd();
  ASSERT_EQ(tabs->Count(), 2);
  EXPECT_EQ(tabs->Caption(1), QStringLiteral("New View"));
  EXPECT_FALSE(tabs->AddButtonVisible());
  EXPECT_EQ(tabs->ActiveIndex(), 1);
  // The "New View" tab has no view behind it: the active tab is 1, yet the current view index is
  // -1 and the view count stays at 1. Code that maps tabs to views has to allow for this.
  EXPECT_EQ(fForm->CurrentViewIndex(), -1);
  EXPECT_EQ(fForm->CurrentPage(), vpNewView);
  for (int i = 0; i < kRibbonContextCount; ++i)
    EXPECT_FALSE(fForm->Ribbon()->Context(QStringLiteral("context%1").arg(i))->Visible()) << i;
  EXPECT_EQ(fForm->StatusBar()->CountLabel()->text(), QStringLiteral("0"));
  // No drag while "New View" exists, and never the first tab.
  bool allow = true;
  // The handler answers through its second argument, which starts as true so that a refusal can be
  // seen.
  fForm->ChromeTabsTabDragStart(1, allow);
  EXPECT_FALSE(allow);
  // Closing it asks, deletes no view and brings the add button back.
  fPrompts.QueueAnswer(true);
  // The answer is already queued at this point; the close asks its question before it returns.
  tabs->ClickClose(1);
  EXPECT_EQ(tabs->Count(), 1);
  EXPECT_EQ(fForm->ViewCount(), 1);
  EXPECT_TRUE(tabs->AddButtonVisible());
  EXPECT_EQ(fForm->CurrentViewIndex(), 0);
  EXPECT_EQ(fForm->CurrentPage(), vpMap);
  // Exactly one question was asked for the whole test so far, so opening the tab and the refused
  // drag were silent.
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, QStringLiteral("Would you like to close this view?"));
  // The pinned tab has no close.
  tabs->ClickClose(0);
  EXPECT_EQ(tabs->Count(), 1);
}

TEST_F(MainFormTest, StoredViewsGetTabsThatCloseAndMove)
{
  TViewTabBar* tabs = fForm->ChromeTabs();
  // Adds the view and makes its tab the active one in a single call, so tab index and view index
  // agree straight afterwards.
  fForm->AddStoredView(vkTerritoryTable);
  ASSERT_EQ(tabs->Count(), 2);
  EXPECT_EQ(tabs->Caption(1), QStringLiteral("Territories Table"));
  EXPECT_EQ(tabs->ActiveIndex(), 1);
  EXPECT_EQ(fForm->CurrentViewIndex(), 1);
  EXPECT_EQ(fForm->CurrentPage(), vpStoredView);
  EXPECT_TRUE(fForm->StoredViewLabel()->text().contains(QStringLiteral("cannot be shown in this version")));
  // A view that is not drawn has nothing to count, and the label shows a dash instead of a 0.
  EXPECT_EQ(fForm->StatusBar()->CountLabel()->text(), QStringLiteral("-"));

  // Adding while "New View" is active turns that tab into the view's.
  tabs->ClickAdd();
  ASSERT_EQ(tabs->Count(), 3);
  // The tab count stays at 3 because the "New View" tab at index 2 is reused, caption and all,
  // rather than a fourth being added.
  fForm->AddStoredView(vkCenterChart);
  ASSERT_EQ(tabs->Count(), 3);
  EXPECT_EQ(tabs->Caption(2), QStringLiteral("Center Analysis"));
  EXPECT_TRUE(tabs->AddButtonVisible());
  EXPECT_EQ(fForm->CurrentViewIndex(), 2);

  // Adding while "New View" exists but another tab is active takes its place.
  tabs->SetActiveIndex(0);
  tabs->ClickAdd();
  // Leaves "New View" waiting at index 3 while the territories table is active, so a view that
  // wrongly took over the active tab would change the caption at index 1.
  tabs->SetActiveIndex(1);
  fForm->AddStoredView(vkRegionTable);
  ASSERT_EQ(tabs->Count(), 4);
  EXPECT_EQ(tabs->Caption(1), QStringLiteral("Territories Table"));
  EXPECT_EQ(tabs->Caption(3), QStringLiteral("Regions Table"));
  EXPECT_EQ(fForm->CurrentViewIndex(), 3);

  // Dragging: never the first tab; the others write their order back.
  bool allow = true;
  fForm->ChromeTabsTabDragStart(0, allow);
  EXPECT_FALSE(allow);
  fForm->ChromeTabsTabDragStart(2, allow);
  EXPECT_TRUE(allow);
  // Moving the strip's tab and then calling the drag-end handler plays the part of a mouse drag.
  // The order map, territories, center, regions becomes map, regions, territories, center when tab
  // 3 goes to 1, and the views must follow.
  tabs->Strip()->moveTab(3, 1);
  fForm->ChromeTabsTabDragEnd();
  EXPECT_EQ(fForm->ViewKindAt(0), vkTerritoryMap);
  EXPECT_EQ(fForm->ViewKindAt(1), vkRegionTable);
  EXPECT_EQ(fForm->ViewKindAt(2), vkTerritoryTable);
  EXPECT_EQ(fForm->ViewKindAt(3), vkCenterChart);

  // Closing: refused on No; with Yes the view goes and the undo history too.
  fPrompts.QueueAnswer(false);
  tabs->ClickClose(2);
  // A refused close leaves all four views in place, so index 2 still means the territories table
  // for the second try.
  EXPECT_EQ(fForm->ViewCount(), 4);
  fPrompts.QueueAnswer(true);
  // Activating the tab first makes the close remove the current view, so the window also has to
  // settle on another one.
  tabs->SetActiveIndex(2);
  tabs->ClickClose(2);
  EXPECT_EQ(fForm->ViewCount(), 3);
  EXPECT_EQ(tabs->Count(), 3);
  // The center chart moves down from 3 to 2, and its tab caption has to move with it.
  EXPECT_EQ(fForm->ViewKindAt(2), vkCenterChart);
  EXPECT_EQ(tabs->Caption(2), QStringLiteral("Center Analysis"));
  // Compared with the active tab rather than a fixed number, so either neighbour may take over as
  // long as tabs and views agree.
  EXPECT_EQ(fForm->CurrentViewIndex(), tabs->ActiveIndex());
  EXPECT_EQ(fForm->CommandCenter().Count(), 0);
}

TEST_F(MainFormTest, RibbonFollowsTheView)
{
  TRibbonBar* ribbon = fForm->Ribbon();
  // A tab that belongs to no context is chosen, so it is expected to be active again once the map
  // returns.
  ribbon->ActivateTab(ribbon->Tab(QStringLiteral("rtLayers")));
  fForm->AddStoredView(vkTerritoryTable);
  // A stored view shows no context.
  for (int i = 0; i < kRibbonContextCount; ++i)
    EXPECT_FALSE(ribbon->Context(QStringLiteral("context%1").arg(i))->Visible()) << i;
  fForm->ChromeTabs()->SetActiveIndex(0);
  EXPECT_TRUE(ribbon->Context(QStringLiteral("context0"))->Visible());
  EXPECT_EQ(ribbon->ActiveTab(), ribbon->Tab(QStringLiteral("rtLayers")));
  // The touch-align tool adds its context on a map.
  fForm->SetAppMode(TAppMode{amTouchAlign});
  EXPECT_TRUE(ribbon->Context(QStringLiteral("context1"))->Visible());
  // An empty mode set drops the tool again, and the context must go at once, without a change of
  // view.
  fForm->SetAppMode(TAppMode{});
  EXPECT_FALSE(ribbon->Context(QStringLiteral("context1"))->Visible());
}

// Checks the mapping from view kind, touch flag and vocabulary to ribbon state on its own, so a
// wrong row is told apart from a window that fails to apply it.
TEST(RibbonContexts, TablePerViewKind)
{
  // Just the plural shape name is replaced. "Postcodes" in the results therefore comes from the
  // vocabulary passed in, while "Territories" and "Districts" are its default words.
  TVocabulary w;
  w.fShapeNamePlural = QStringLiteral("Postcodes");
  // The strings follow the order map caption, lasso, own lasso, table, thematic. An empty string
  // means the state must leave that caption empty.
  struct TCase {
    TViewKind fKind;
    bool fTouch;
    std::vector<int> fContexts;
    QString fMapCaption, fLasso, fOwnLasso, fTable, fThematic;
  };
  // On the alignment maps the first lasso picks the units one level down and the second the map's
  // own level: a district map offers territories, then districts. The touch flag adds context 1 on
  // those maps alone; the over-under map and "New View" are given it to show that it is ignored
  // there.
  const std::vector<TCase> cases = {
      {vkTerritoryMap, false, {0}, "Territory Map", "Lasso Postcodes", "Lasso Territories", "", ""},
      {vkTerritoryMap, true, {0, 1}, "Territory Map", "Lasso Postcodes", "Lasso Territories", "", ""},
      {vkDistrictMap, false, {0}, "District Map", "Lasso Territories", "Lasso Districts", "", ""},
      {vkRegionMap, true, {0, 1}, "Region Map", "Lasso Districts", "Lasso Regions", "", ""},
      {vkOverUnderMap, true, {4}, "", "", "", "", ""},
      {vkBivariateMap, false, {8}, "", "", "", "", ""},
      {vkCenterChart, false, {9}, "", "", "", "", ""},
      {vkThematicZipMap, false, {5}, "", "", "", "", "Postcodes"},
      {vkThematicTerritoryMap, false, {5}, "", "", "", "", "Territories"},
      {vkTerritoryChart, false, {2}, "", "", "", "", ""},
      {vkTerritoryTable, false, {3}, "", "", "", "Territories", ""},
      {vkDistrictTable, false, {6}, "", "", "", "Districts", ""},
      {vkRegionTable, false, {7}, "", "", "", "Regions", ""},
      {vkNewView, true, {}, "", "", "", "", ""},
  };
  // The kind is printed as a number with each failure, since all rows share the same lines.
  for (const TCase& c : cases) {
    const TRibbonState s = RibbonStateFor(c.fKind, c.fTouch, w);
    EXPECT_EQ(s.fContexts, c.fContexts) << int(c.fKind);
    EXPECT_EQ(s.fMapContextCaption, c.fMapCaption) << int(c.fKind);
    EXPECT_EQ(s.fLassoSelect, c.fLasso) << int(c.fKind);
    EXPECT_EQ(s.fTerritorySelect, c.fOwnLasso) << int(c.fKind);
    EXPECT_EQ(s.fTableContextCaption, c.fTable) << int(c.fKind);
    EXPECT_EQ(s.fThematicTabCaption, c.fThematic) << int(c.fKind);
  }
  EXPECT_EQ(RibbonStateFor(vkDistrictMap, false, w).fCircleSelect, QStringLiteral("Circle Territories"));
  EXPECT_EQ(ContextualTabOf(vkTerritoryChart), QStringLiteral("rtSimpleChart"));
  EXPECT_EQ(ContextualTabOf(vkTerritoryMap), QString());
  // The two thematic kinds count as the same although they differ in value, whereas two alignment
  // maps of different levels do not.
  EXPECT_TRUE(SameViewKind(vkThematicZipMap, vkThematicTerritoryMap));
  EXPECT_FALSE(SameViewKind(vkTerritoryMap, vkDistrictMap));
}

// Each caption is built from the vocabulary or fixed text, and kinds of one family share an image:
// the alignment maps have 0 and the three tables 2.
TEST(ViewKinds, TabCaptionsAndImages)
{
  // Singular and plural are set apart because both are used: the map says "Patch Alignment", the
  // table "Patches Table".
  TVocabulary w;
  w.fTerritoryName = QStringLiteral("Patch");
  w.fTerritoryNamePlural = QStringLiteral("Patches");
  w.fShapeName = QStringLiteral("Postcode");
  const std::vector<std::tuple<TViewKind, QString, int>> cases = {
      {vkTerritoryMap, "Patch Alignment", 0},   {vkDistrictMap, "District Alignment", 0},
      {vkRegionMap, "Region Alignment", 0},     {vkOverUnderMap, "Over & Under Map", 4},
      {vkBivariateMap, "Bivariate Map", 4},     {vkThematicZipMap, "Postcode Thematics", 4},
      {vkThematicTerritoryMap, "Patch Thematics", 4}, {vkTerritoryChart, "Patch Chart", 1},
      {vkCenterChart, "Center Analysis", 5},    {vkTerritoryTable, "Patches Table", 2},
      {vkDistrictTable, "Districts Table", 2},  {vkRegionTable, "Regions Table", 2},
      {vkNewView, "New View", 3},
  };
  for (const auto& [kind, caption, image] : cases) {
    EXPECT_EQ(ViewTabCaption(kind, w), caption);
    EXPECT_EQ(ViewTabImage(kind), image) << caption.toStdString();
  }
}

TEST_F(MainFormTest, RelabelsWithTheGeographysWords)
{
  fForm->Alignment()->Zipcode().SetShapeName(QStringLiteral("Postcode"));
  fForm->Alignment()->Zipcode().SetShapeNamePlural(QStringLiteral("Postcodes"));
  // The words are changed in the model first, because the captions are rebuilt from them in this
  // call.
  fForm->RelabelCaptions();
  TCommandRegistry* c = fForm->Commands();
  EXPECT_EQ(c->Action(QStringLiteral("actSimpleSearch"))->text(), QStringLiteral("Find Postcode"));
  // In an action's text Qt reads a single ampersand as a shortcut mark, so a visible one is
  // doubled. The icon text is shown as it is and carries just one.
  EXPECT_EQ(c->Action(QStringLiteral("actZipAccounts"))->text(), QStringLiteral("Postcodes && Accounts"));
  EXPECT_EQ(c->Action(QStringLiteral("actZipAccounts"))->iconText(), QStringLiteral("Postcodes & Accounts"));
  EXPECT_EQ(c->Action(QStringLiteral("actAddZipThematic"))->text(), QStringLiteral("Thematic Postcode Map"));
  // This caption uses the territory word, which was not changed, so it must stay as it was.
  EXPECT_EQ(c->Action(QStringLiteral("actOptimizer"))->text(), QStringLiteral("Territory Optimizer"));
  c->UpdateAll();
  EXPECT_TRUE(c->Action(QStringLiteral("actAddView"))->isEnabled());
}

TEST_F(MainFormTest, ExportAsStaticLayerNeedsATerritory)
{
  TCommandRegistry* c = fForm->Commands();
  QAction* action = c->Action(QStringLiteral("actExportStaticLayer"));
  ASSERT_TRUE(action);
  EXPECT_NE(action->toolTip(), kNotAvailableTip);
  TSalesForceAlignment& a = *fForm->Alignment();
  // Empties the list from the front, so the test holds whatever the new alignment starts with.
  while (a.Territory().Count() > 0)
    a.Territory().Delete(0);
  // The model is changed directly here, not through a command, so the enabled states are refreshed
  // by hand before each check.
  c->UpdateAll();
  EXPECT_FALSE(action->isEnabled());
  a.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, a.Account().Segment().Count()), false);
  c->UpdateAll();
  EXPECT_TRUE(action->isEnabled());
}

TEST_F(MainFormTest, ZoomShortcutIsAWindowShortcut)
{
  QAction* zoom = fForm->Commands()->Action(QStringLiteral("actZoomDefault"));
  ASSERT_TRUE(zoom);
  EXPECT_EQ(zoom->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
  // With this context the key works whenever the main window is active, whichever of its widgets
  // has the focus.
  EXPECT_EQ(zoom->shortcutContext(), Qt::WindowShortcut);
  QApplication::processEvents();
  // Moves away from the default zoom first; otherwise the command below could do nothing and still
  // pass.
  fForm->MapZoom()->ZoomAtPixel(100, 100, 2.0);
  EXPECT_FALSE(fForm->MapZoom()->IsDefault());
  EXPECT_TRUE(fForm->Commands()->Execute(QStringLiteral("actZoomDefault")));
  EXPECT_TRUE(fForm->MapZoom()->IsDefault());
}

// Freezes nest by a counter, here 0, 2, 1, 0, and mouse handling is taken away at the first freeze
// and given back when the counter returns to 0.
TEST_F(MainFormTest, FreezeDepthKeepsTheMapFrozenUntilTheOuterThaw)
{
  QApplication::processEvents();
  fForm->FreezeMap();
  fForm->FreezeMap();
  EXPECT_EQ(fForm->FreezeDepth(), 2);
  EXPECT_FALSE(fForm->IsBusy());  // the frozen map keeps a paint handler
  // The handler is empty while frozen, so code that calls it has to test it first.
  EXPECT_FALSE(fForm->MapPaintBox()->fOnMouseMove);
  fForm->ThawMap();
  EXPECT_EQ(fForm->FreezeDepth(), 1);
  EXPECT_FALSE(fForm->MapPaintBox()->fOnMouseMove);
  // While frozen, the snapshot shows and nothing renders.
  const int paints = fForm->PaintCount();
  fForm->RefreshView();
  // Grabbing paints the widget at once, so the unchanged count proves that a real paint event
  // rendered nothing.
  fForm->MapPaintBox()->grab();
  EXPECT_EQ(fForm->PaintCount(), paints);
  fForm->ThawMap();
  EXPECT_EQ(fForm->FreezeDepth(), 0);
  EXPECT_TRUE(fForm->MapPaintBox()->fOnMouseMove);
  // The counter stops at 0. If it went to -1, the next freeze would only bring it back to 0 and
  // leave the map live.
  fForm->ThawMap();  // unpaired: no effect
  EXPECT_EQ(fForm->FreezeDepth(), 0);
}

// Rendering left for idle time must happen once per refresh and then stop, or the window would
// keep working with nothing to do.
TEST_F(MainFormTest, IdleRenderingRunsFromASingleShotTimer)
{
  EXPECT_TRUE(fForm->IdleTimer().isSingleShot());
  fForm->RefreshView();
  // The paint forced here is what leaves work for the idle timer.
  fForm->MapPaintBox()->grab();
  // Read before any waiting: the timer cannot fire until the event loop runs in qWait, so the
  // count is still the old one.
  const int before = fForm->IdleRenderCount();
  QTest::qWait(50);
  EXPECT_EQ(fForm->IdleRenderCount(), before + 1);
  QTest::qWait(50);
  EXPECT_EQ(fForm->IdleRenderCount(), before + 1);  // nothing left to render
}

// Walks through each way a close can end, reading the result of close(), which is false when the
// window refuses and stays open.
TEST_F(MainFormTest, ClosingAsksOnlyForADirtyAlignmentWithContent)
{
  // Dirty but empty: no question.
  fForm->SetProjectDirty(true);
  EXPECT_TRUE(fForm->close());
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // The accepted close hid the window, so it is shown again before the next try.
  fForm->show();
  TSalesForceAlignment& alignment = *fForm->Alignment();
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, 0), false);
  fForm->SetProjectDirty(true);
  // Cancel keeps the window open and the project dirty, which is why the next close asks again
  // without the flag being set anew.
  fPrompts.QueueTaskAnswer(kTaskCancel);
  EXPECT_FALSE(fForm->close());
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fTitle, QStringLiteral("Confirm"));
  // Saving first with the save dialog cancelled: the window stays.
  fPrompts.QueueTaskAnswer(kTaskFirst);
  // No file name was queued, so the save dialog comes back cancelled; the close must then be given
  // up, or the changes would be lost.
  EXPECT_FALSE(fForm->close());
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, QStringLiteral("Save Terivane Data to Disk"));
  // Closing without saving is accepted even though the project is still dirty.
  fPrompts.QueueTaskAnswer(kTaskWithout);
  EXPECT_TRUE(fForm->close());
  // Clean: no question.
  fForm->show();
  // Earlier questions stay in the record, so the count is compared with this snapshot rather than
  // with zero.
  const size_t asked = fPrompts.fRecords.size();
  fForm->SetProjectDirty(false);
  EXPECT_TRUE(fForm->close());
  EXPECT_EQ(fPrompts.fRecords.size(), asked);
}

// Each row starts the program with other arguments and lists the messages expected. An empty list
// means that start-up must stay silent.
TEST(MainFormStartUp, CommandLineFilesAndSwitches)
{
  InstalledDataRoot();
  QTemporaryDir dir;
  const QString pack = dir.filePath(QStringLiteral("Canada.tvg"));
  // Opening for writing creates an empty file, and the temporary object closes it at the end of
  // the statement. The pack therefore exists but cannot be read.
  QFile(pack).open(QIODevice::WriteOnly);
  struct TCase {
    QStringList fParameters;
    QStringList fTexts;
  };
  // A missing project path is reported, but "short.x" and the switches are not, so not every odd
  // argument leads to a message.
  const std::vector<TCase> cases = {
      {{pack}, {"\"" + pack + "\" is not a readable geography pack"}},
      {{"short.x"}, {}},
      {{"/nowhere/at/all.terivane"}, {"File doesn't exist: \"/nowhere/at/all.terivane\""}},
      {{"a", "/SHP"}, {}},
      {{"/S"}, {}},
  };
  // Prompts and scope are declared before the window and so outlive it, which keeps the script in
  // place while the window is being destroyed.
  for (const TCase& c : cases) {
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    // "/SHP" opens the geography builder while the window is created.
    QString builder;
    const bool shp = c.fParameters.contains(QStringLiteral("/SHP"));
    // The builder is modal and holds up the constructor, so its closing is scheduled beforehand.
    // The timer fires inside the dialog's own event loop, notes the dialog's name and closes it;
    // without that the test would hang.
    if (shp)
      QTimer::singleShot(0, [&builder] {
        // May be null if no dialog came up. The name then stays empty and the check at the end
        // fails instead of the lambda crashing.
        if (QWidget* w = QApplication::activeModalWidget()) {
          builder = w->objectName();
          w->close();
        }
      });
    {
      TMainForm form(c.fParameters);
      form.show();
      QApplication::processEvents();
      EXPECT_EQ(form.ChromeTabs()->Count(), 1);
    }
    QStringList texts;
    for (const auto& r : prompts.fRecords)
      texts << r.fText;
    EXPECT_EQ(texts.size(), c.fTexts.size()) << c.fParameters.join(' ').toStdString() << ": "
                                             << texts.join('|').toStdString();
    // The loop stops at the shorter list, because a failed size check above does not end the test.
    // Texts are compared as prefixes, up to any " (" in the expected text, so a message may go on
    // with further detail.
    for (int i = 0; i < c.fTexts.size() && i < texts.size(); ++i)
      EXPECT_TRUE(texts[i].startsWith(c.fTexts[i].section(" (", 0, 0))) << texts[i].toStdString();
    if (shp) {
      EXPECT_EQ(builder, QStringLiteral("CreateGeographyForm"));
    }
  }
}

TEST(MainFormRecentFiles, StoredAndRestored)
{
  InstalledDataRoot();
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.terivane"));
  const QString b = dir.filePath(QStringLiteral("b.terivane"));
  // The files have to exist, since a new window leaves missing ones out of its list, as the last
  // block shows.
  QFile(a).open(QIODevice::WriteOnly);
  QFile(b).open(QIODevice::WriteOnly);
  {
    // The newest entry goes first, so b, a, folder is read back as folder, a, b. The block ends
    // the list's life and thereby stores it for the window that follows.
    TMRU mru(QStringLiteral("Terivane"), 20);
    mru.AddRecent(b);
    mru.AddRecent(a);
    mru.AddRecent(dir.path());
  }
  {
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    TMainForm form({});
    // Files are captioned by name alone, a folder by its full path.
    EXPECT_EQ(form.RecentCaptions(), QStringList({dir.path(), "a.terivane", "b.terivane"}));
    // Adding a known file moves it to the front instead of listing it twice, so the count is still
    // 3 afterwards.
    form.MRU().AddRecent(b);
    EXPECT_EQ(form.RecentCaptions(), QStringList({"b.terivane", dir.path(), "a.terivane"}));
  }
  // The window's list is written when it goes.
  TMRU after(QStringLiteral("Terivane"), 20);
  ASSERT_EQ(after.Count(), 3);
  // The entry holds the full path, although the caption showed just the file name.
  EXPECT_EQ(after.RecentFile(0), b);
  QFile(b).remove();
  {
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    TMainForm form({});
    EXPECT_EQ(form.RecentCaptions(), QStringList({dir.path(), "a.terivane"}));
  }
}

TEST(MainFormStartUp, ProjectFileNamedOnTheCommandLine)
{
  InstalledDataRoot();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Saved.terivane"));
  {
    // Builds and saves a project without a window, so the start-up below has nothing but the file
    // to take its territory from.
    TBaseGeographyList catalogue;
    ASSERT_TRUE(catalogue.DefaultBaseGeography());
    TProject project;
    project.LoadBaseGeography(*catalogue.DefaultBaseGeography());
    project.Alignment().Territory().Add(std::make_unique<TTerritory>(QStringLiteral("North"), 0, 0), false);
    project.SaveFile(file);
  }
  const QString broken = dir.filePath(QStringLiteral("Broken.terivane"));
  {
    QFile f(broken);
    // Asserted because a file that was never written would test the wrong failure: a missing
    // project instead of an unreadable one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a project at all");
  }
  {
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    TMainForm form({file});
    form.show();
    QApplication::processEvents();
    // Checked before the contents, so a load error is named as such and not just seen as a missing
    // territory.
    EXPECT_TRUE(prompts.fRecords.empty());
    ASSERT_EQ(form.Alignment()->Territory().Count(), 1);
    EXPECT_EQ(form.Project()->FileName(), file);
    // Loading must not count as a change, or closing straight after start-up would ask about
    // saving.
    EXPECT_FALSE(form.ProjectDirty());
    EXPECT_EQ(form.ChromeTabs()->Caption(0), QStringLiteral("Territory Alignment"));
    EXPECT_EQ(form.MRU().RecentFile(0), file);
    // With a project named on the command line the splash timer must not be left running.
    EXPECT_FALSE(form.SplashTimer()->isActive());
  }
  {
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    TMainForm form({broken});
    // The window is never shown here; the message comes from the constructor itself.
    ASSERT_EQ(prompts.fRecords.size(), 1u);
    EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
    EXPECT_TRUE(prompts.fRecords[0].fText.startsWith(QStringLiteral("Cannot Load File ") + broken));
    // The program goes on with the default project.
    EXPECT_EQ(form.Alignment()->Zipcode().Count(), 3230);
    // Nothing of the broken file may remain, so the territory list is empty again.
    EXPECT_EQ(form.Alignment()->Territory().Count(), 0);
  }
  // Files that open only from File > Open: said once, with the file's name,
  // and the program starts on the default project.
  for (const char* name : {"Saved.json", "Accounts.xlsx", "Accounts.CSV"}) {
    SCOPED_TRACE(name);
    const QString other = dir.filePath(QString::fromLatin1(name));
    // Each file is a copy of the valid project, so it is turned away for its ending and not its
    // contents. The upper-case CSV shows that case does not matter.
    ASSERT_TRUE(QFile::copy(file, other));
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    TMainForm form({other});
    ASSERT_EQ(prompts.fRecords.size(), 1u);
    EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkInformation);
    EXPECT_TRUE(prompts.fRecords[0].fText.contains(other)) << prompts.fRecords[0].fText.toStdString();
    EXPECT_TRUE(prompts.fRecords[0].fText.contains(QStringLiteral(u"File \u203A Open")))
        << prompts.fRecords[0].fText.toStdString();
    EXPECT_EQ(form.Alignment()->Territory().Count(), 0);
    // The refused file must not become the project's name, or a later save could write over it.
    EXPECT_TRUE(form.Project()->FileName().isEmpty());
  }
}

// A project whose geography is not installed gets the notice naming the file
// and its geography, not an error; the program starts on the default project.
TEST(MainFormStartUp, ProjectOfAGeographyNotInstalledGetsTheNotice)
{
  InstalledDataRoot();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Atlantis.terivane"));
  // The header fields name a geography that no installed one matches; the notice text is filled in
  // so that the file gets as far as that comparison.
  SaveProjectFile(file, QStringLiteral("{\"Copyright Notice\":\"%1\",\"Country\":\"Atlantis\","
                                       "\"Description\":\"Sunken Counties\",\"Shape ID\":\"SUNK\","
                                       "\"Version of Geography\":7,\"Alignment\":{}}")
                            .arg(ProjectCopyrightNotice())
                            .toUtf8());
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  QString seen;
  // Set up before the window is built, because the notice appears during construction; it accepts
  // the notice and puts what it showed into seen.
  AcceptInvalidGeographyNotice(seen);
  TMainForm form({file});
  // The parts are the file, the country, the description and the geography version, joined by
  // bars.
  EXPECT_EQ(seen, file + QStringLiteral("|Atlantis|Sunken Counties|7"));
  // The first record is read only when the check fails, and then there is one, so indexing the
  // empty list does not happen on success.
  EXPECT_TRUE(prompts.fRecords.empty()) << prompts.fRecords[0].fText.toStdString();
  EXPECT_TRUE(form.Project()->FileName().isEmpty());
  EXPECT_EQ(form.Alignment()->Zipcode().Count(), 3230);
  // A project that could not be opened must not head the recent files.
  EXPECT_NE(form.MRU().RecentFile(0), file);
}

// Every button of the ribbon's pages carries a caption, the personnel words
// of a new alignment (empty for the managers) included.
TEST_F(MainFormTest, EveryRibbonButtonHasACaption)
{
  fForm->RelabelCaptions();
  QStringList missing;
  // Buttons with no default action and those that show just an icon are passed over, and a caption
  // made only of spaces counts as missing.
  for (QToolButton* button : fForm->Ribbon()->findChildren<QToolButton*>())
    if (button->defaultAction() && button->toolButtonStyle() != Qt::ToolButtonIconOnly &&
        button->text().trimmed().isEmpty())
      missing << button->defaultAction()->objectName() + QLatin1Char('/') + button->defaultAction()->iconText();
  // All offenders are gathered first and printed together by object name, so one run shows the
  // whole list.
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
  // The alignment has no word of its own for the managers, so both captions fall back to the
  // level's name.
  EXPECT_EQ(fForm->Commands()->Action(QStringLiteral("actShowFirstLineManagers"))->text(),
            QStringLiteral("District Managers"));
  EXPECT_EQ(fForm->Commands()->Action(QStringLiteral("actShowSecondLineManagers"))->text(),
            QStringLiteral("Region Managers"));
}
