/*
 * Tests the ribbon's Layers tab and the colour, lock, zoom and delete commands of the radial menus
 * on a real main window. Commands run by their identifier through the registry, and the tests
 * compare the checked and enabled states shown there with the settings of the current map view and
 * the model. Radial commands need a pick first, made by a right click on a county, and the level
 * of the current map decides whether that picks a territory, a district or a region. Rendering
 * tests paint the map first, so that a later dirty state can be put down to the command under
 * test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/MainStatusBar.h"
#include "widgets/RadialMenu.h"
#include "widgets/RibbonBar.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoBox.h"
#include "geometry/GeoShape.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapView.h"
#include "map/view/TouchAlign.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/ColorPalette.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

namespace {

class LayersTest : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    fBox = fForm->MapPaintBox();
    // Brings the counties used below into the map, as the mouse clicks need their pixels.
    ZoomToEasternKansas(*fForm);
  }

  TZipcode* Zip(const char* id) const { return fForm->Alignment()->Zipcode().Find(QString::fromLatin1(id), false); }
  QPoint At(const char* id) const { return ZipPixel(*fForm, id); }
  TCommandCenter& Center() const { return fForm->CommandCenter(); }
  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  // Reads the mark as the command shows it now; it does not look at the view, so tests can compare
  // the two.
  bool Checked(const char* id) const { return Commands().IsChecked(QString::fromLatin1(id)); }
  // Update works out the state anew and returns it, so a test need not wait for the window to
  // refresh its commands.
  bool Enabled(const char* id) const { return Commands().Update(QString::fromLatin1(id)); }
  // Returns false when the command is disabled and so did not run, which several tests rely on.
  bool Run(const char* id) const { return Commands().Execute(QString::fromLatin1(id)); }
  TMapView& View() const { return *fForm->CurrentMapView(); }

  // A territory of the counties.
  TTerritory* MakeTerritory(std::initializer_list<const char*> ids) const { return ::MakeTerritory(*fForm, ids); }
  // A right click on the county: the pick of the current map's level.
  void Pick(const char* id) const
  {
    QTest::mousePress(fBox, Qt::RightButton, Qt::NoModifier, At(id));
    QTest::mouseRelease(fBox, Qt::RightButton, Qt::NoModifier, At(id));
    // Which menu opened depends on the level of the map, so all three are closed. Closing a menu
    // does not drop the pick, which the commands use afterwards.
    for (TRadialMenu* menu : {fForm->TerritoryRadialMenu(), fForm->DistrictRadialMenu(), fForm->RegionRadialMenu()})
      menu->Close();
  }
  // The commands toggle, so one is run only if the state differs from the wanted one. It must be
  // enabled at that moment. The ASSERT leaves this helper only and not the calling test, which
  // goes on with the failure recorded.
  void SetOn(const char* id, bool on) const
  {
    if (Checked(id) != on) {
      ASSERT_TRUE(Run(id)) << id;
    }
  }

  TMapPaintBox* fBox = nullptr;
};

}  // namespace

TEST_F(LayersTest, LayersTabHoldsTheSwitchesInTheirGroups)
{
  TRibbonPage* page = fForm->Ribbon()->Tab(QStringLiteral("rtLayers"));
  // An ASSERT, because the lines below index both groups.
  ASSERT_EQ(page->Groups().size(), 2);
  EXPECT_EQ(page->Groups()[0]->Caption(), QStringLiteral("Configure & Show Map Layers "));
  EXPECT_EQ(page->Groups()[1]->Caption(), QStringLiteral("Colors"));
  QStringList order;
  // Takes the direct children only and keeps their order, so the list checks the order of the
  // buttons as well as their presence.
  for (QToolButton* b : page->Groups()[0]->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    order << b->defaultAction()->objectName();
  EXPECT_EQ(order, QStringList({"actMapLayers", "actShowPointZips", "actShowAccounts", "actShowBoundaries",
                                "actShowPeople", "actShowRoads", "actShowCities", "actShowStaticLayers",
                                "actShowWorld", "actShowCenters", "actShowLabels"}));
  // Each row names a master switch and the items expected in its drop-down menu, in menu order.
  const std::pair<const char*, QStringList> splits[] = {
      {"actShowBoundaries", {"actShowTerritoryBoundaries", "actShowDistrictBoundaries", "actShowRegionBoundaries"}},
      {"actShowPeople", {"actShowReps", "actShowFirstLineManagers", "actShowSecondLineManagers"}},
      {"actShowCenters", {"actShowTerritoryCenters", "actShowDistrictCenters", "actShowRegionCenters"}},
      {"actShowLabels",
       {"actShowAccountLabels", "actShowTerritoryLabels", "actShowDistrictLabels", "actShowRegionLabels"}}};
  for (const auto& [master, items] : splits) {
    SCOPED_TRACE(master);
    QToolButton* button = nullptr;
    for (QToolButton* b : page->findChildren<QToolButton*>())
      if (b->defaultAction()->objectName() == QLatin1String(master))
        button = b;
    ASSERT_TRUE(button && button->menu());
    // In this mode the button itself runs the master switch and the arrow beside it opens the
    // menu.
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_TRUE(button->defaultAction()->isCheckable());
    QStringList ids;
    for (QAction* a : button->menu()->actions())
      ids << a->objectName();
    // Compares names and order together, so an item added, dropped or moved in the menu fails
    // here.
    EXPECT_EQ(ids, items);
  }
  QStringList colors;
  for (QToolButton* b : page->Groups()[1]->findChildren<QToolButton*>())
    colors << b->defaultAction()->objectName();
  EXPECT_EQ(colors, QStringList({"actTerritoryColor", "actToggleRepColor", "actLabelColors", "actCenterColors"}));
  EXPECT_EQ(Commands().Action("actTerritoryColor")->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(Commands().Action("actToggleRepColor")->shortcut(), QKeySequence(Qt::Key_F6));
}

TEST_F(LayersTest, MasterSwitchesAndTheirItems)
{
  TMapView& view = View();
  // Boundaries: the flags are master and item together.
  SetOn("actShowTerritoryBoundaries", true);
  SetOn("actShowDistrictBoundaries", false);
  SetOn("actShowBoundaries", false);
  EXPECT_FALSE(view.ShowTerritoryBoundary());
  EXPECT_FALSE(view.ShowDistricts());
  EXPECT_FALSE(view.ShowRegions());
  // Boundary items stay enabled while their master is off, unlike those of labels and centres
  // below.
  EXPECT_TRUE(Enabled("actShowDistrictBoundaries"));
  ASSERT_TRUE(Run("actShowDistrictBoundaries"));
  EXPECT_TRUE(Checked("actShowBoundaries"));
  EXPECT_TRUE(view.ShowDistricts());
  EXPECT_FALSE(view.ShowTerritoryBoundary());  // only the item switched shows
  // The item kept its mark although its boundary is hidden, so mark and view differ here on
  // purpose of the rule: the mark says what the master will bring back.
  EXPECT_TRUE(Checked("actShowTerritoryBoundaries"));
  EXPECT_FALSE(Checked("actShowRegionBoundaries"));
  // The master restores what its items check.
  ASSERT_TRUE(Run("actShowBoundaries"));
  // The first run switched the boundaries off and this one switches them on. Territories, hidden
  // until now, show again because their item was still checked; regions stay off because theirs
  // was not.
  ASSERT_TRUE(Run("actShowBoundaries"));
  EXPECT_TRUE(view.ShowTerritoryBoundary());
  EXPECT_TRUE(view.ShowDistricts());
  EXPECT_FALSE(view.ShowRegions());

  // Labels: the items wait while the master is off, keeping their states.
  SetOn("actShowTerritoryLabels", true);
  ASSERT_TRUE(Run("actShowLabels"));
  EXPECT_FALSE(view.ShowLabels());
  EXPECT_FALSE(Enabled("actShowTerritoryLabels"));
  // A disabled command is refused and changes nothing, which the layer's own flag on the next line
  // confirms.
  EXPECT_FALSE(Run("actShowTerritoryLabels"));
  EXPECT_TRUE(view.TerritoryLabelLayer()->Visible());
  ASSERT_TRUE(Run("actShowLabels"));
  EXPECT_TRUE(Enabled("actShowTerritoryLabels"));
  // The mark survived the time the master was off, so the user's choice need not be made again.
  EXPECT_TRUE(Checked("actShowTerritoryLabels"));

  // Centres: likewise.
  SetOn("actShowCenters", false);
  EXPECT_FALSE(Enabled("actShowDistrictCenters"));
  SetOn("actShowCenters", true);
  ASSERT_TRUE(Run("actShowDistrictCenters"));
  // Compares view and mark with each other and not with a fixed value, since the state before the
  // run is not set here.
  EXPECT_EQ(view.ShowDistrictCenters(), Checked("actShowDistrictCenters"));

  // People: the items wait for the layer; a person item switched on shows
  // the layer with its master.
  TRepLayer& reps = *view.RepLayer();
  SetOn("actShowPeople", false);
  EXPECT_FALSE(reps.Visible());
  EXPECT_FALSE(Enabled("actShowReps"));
  SetOn("actShowPeople", true);
  SetOn("actShowReps", false);
  EXPECT_FALSE(reps.ShowRoles().Contains(rrRep));
  // Takes the mark from the master without running its command. The item can still run, and
  // running it has to bring the master's mark back.
  Commands().SetChecked(QStringLiteral("actShowPeople"), false);
  ASSERT_TRUE(Run("actShowReps"));
  EXPECT_TRUE(reps.ShowRoles().Contains(rrRep));
  EXPECT_TRUE(Checked("actShowPeople"));
  EXPECT_TRUE(reps.Visible());
}

TEST_F(LayersTest, SwitchesNeedTheirDataAndAMapView)
{
  // The county geography has no point zip codes, the new project no accounts.
  ASSERT_EQ(fForm->Alignment()->Zipcode().PointZipCount(), 0);
  ASSERT_EQ(fForm->Alignment()->Account().Count(), 0);
  // Zero point zip codes and zero accounts, asserted above, are the reason for the disabled state
  // here.
  EXPECT_FALSE(Enabled("actShowPointZips"));
  EXPECT_FALSE(Enabled("actShowAccounts"));
  EXPECT_FALSE(fForm->Ribbon()->findChild<QToolButton*>(QStringLiteral("lbbShowPointZips"))->isVisibleTo(fForm.get()));
  EXPECT_TRUE(Enabled("actShowRoads"));
  // Without a current map view nothing is enabled.
  bool handled = false;
  // Adds a tab that holds no map view; it becomes current when the last index is made active
  // below.
  fForm->ChromeTabsButtonAddClick(handled);
  fForm->ChromeTabs()->SetActiveIndex(fForm->ChromeTabs()->Count() - 1);
  QApplication::processEvents();
  ASSERT_FALSE(fForm->HasCurrentMapView());
  for (const char* id : {"actShowRoads", "actShowLabels", "actShowBoundaries", "actTerritoryColor", "actCenterColors"})
    EXPECT_FALSE(Enabled(id)) << id;
}

namespace {

// The checked state each command shows for a view.
std::vector<std::pair<const char*, bool>> ExpectedStates(const TMapView& v)
{
  // Pairs each command with the setting it has to show, read from the view itself. Roles come from
  // one set held by the rep layer. Three colour marks compare or sample a value: account colouring
  // is checked only for arTerritory, centre colouring only for gctGeo, and label colouring follows
  // the territory label layer.
  const TRepRoles roles = v.RepLayer()->ShowRoles();
  return {{"actShowReps", roles.Contains(rrRep)},
          {"actShowFirstLineManagers", roles.Contains(rrFirstLineManager)},
          {"actShowSecondLineManagers", roles.Contains(rrSecondLineManager)},
          {"actShowPeople", v.RepLayer()->Visible()},
          {"actShowAccounts", v.ShowAccounts()},
          {"actShowCities", v.ShowCities()},
          {"actShowWorld", v.ShowWorld()},
          {"actShowRoads", v.ShowRoads()},
          {"actShowStaticLayers", v.ShowStatic()},
          {"actShowPointZips", v.ShowPointZips()},
          {"actShowBoundaries", v.ShowBoundaries()},
          {"actShowDistrictBoundaries", v.ShowDistricts()},
          {"actShowRegionBoundaries", v.ShowRegions()},
          {"actShowTerritoryBoundaries", v.ShowTerritoryBoundary()},
          {"actShowCenters", v.ShowCenters()},
          {"actShowTerritoryCenters", v.ShowTerritoryCenters()},
          {"actShowDistrictCenters", v.ShowDistrictCenters()},
          {"actShowRegionCenters", v.ShowRegionCenters()},
          {"actShowTerritoryLabels", v.TerritoryLabelLayer()->Visible()},
          {"actShowDistrictLabels", v.DistrictLabelLayer()->Visible()},
          {"actShowRegionLabels", v.RegionLabelLayer()->Visible()},
          {"actShowAccountLabels", v.ShowAccountLabels()},
          {"actShowLabels", v.ShowLabels()},
          {"actToggleRepColor", v.RepLayer()->TerritoryColor()},
          {"actTerritoryColor", v.SegmentLayer()->AccountRender() == arTerritory},
          {"actCenterColors", v.CenterColorType() == gctGeo},
          {"actLabelColors", v.TerritoryLabelLayer()->TerritoryColor()}};
}

// Every setting the buttons show, set one way or the other.
void Configure(TMapView& v, bool on)
{
  // Neighbouring settings get opposite values, so a button that reads the setting next to its own
  // shows the wrong state. Calls with true and with false give two views that differ in each
  // setting made here.
  TRepRoles roles;
  roles.Set(rrRep, on);
  roles.Set(rrFirstLineManager, !on);
  roles.Set(rrSecondLineManager, on);
  v.RepLayer()->SetShowRoles(roles);
  v.RepLayer()->SetVisible(!on);
  v.SetShowAccounts(on);
  v.SetShowCities(!on);
  v.SetShowWorld(on);
  v.SetShowRoads(!on);
  v.SetShowStatic(on);
  v.SetShowPointZips(!on);
  v.SetShowBoundaries(on);
  v.SetShowDistricts(!on);
  v.SetShowRegions(on);
  v.SetShowTerritoryBoundary(!on);
  v.SetShowCenters(on);
  v.SetShowTerritoryCenters(!on);
  v.SetShowDistrictCenters(on);
  v.SetShowRegionCenters(!on);
  v.TerritoryLabelLayer()->SetVisible(on);
  v.DistrictLabelLayer()->SetVisible(!on);
  v.RegionLabelLayer()->SetVisible(on);
  v.SetShowAccountLabels(!on);
  v.SetShowLabels(on);
  v.RepLayer()->SetTerritoryColor(!on);
  // Here on means checked, while in the next line on means unchecked, because the centre button is
  // checked for gctGeo.
  v.SegmentLayer()->SetAccountRender(on ? arTerritory : arSegment);
  v.SetCenterColorType(on ? gctUniform : gctGeo);
  v.TerritoryLabelLayer()->SetTerritoryColor(on);
}

}  // namespace

TEST_F(LayersTest, ButtonsFollowTheCurrentViewAcrossTabSwitches)
{
  // The new district map gets tab 1 and becomes current; the territory map stays on tab 0.
  ASSERT_TRUE(Run("actAddDistrictMap"));
  QApplication::processEvents();
  TMapView* district = fForm->CurrentMapView();
  fForm->ChromeTabs()->SetActiveIndex(0);
  QApplication::processEvents();
  TMapView* territory = fForm->CurrentMapView();
  ASSERT_NE(territory, district);
  Configure(*territory, true);
  Configure(*district, false);
  // The round is repeated so that each view is shown again after the other one was current. This
  // would reveal a tab switch that writes the buttons' states into the wrong view. The district
  // map comes first because the territory map is current, so each step is a real switch, and the
  // territory map is current again at the end.
  for (int round = 0; round < 2; ++round)
    for (const auto& [tab, view] : {std::pair{1, district}, std::pair{0, territory}}) {
      SCOPED_TRACE(tab);
      fForm->ChromeTabs()->SetActiveIndex(tab);
      QApplication::processEvents();
      ASSERT_EQ(fForm->CurrentMapView(), view);
      for (const auto& [id, state] : ExpectedStates(*view))
        EXPECT_EQ(Checked(id), state) << id;
    }

  // A switch changes its own view alone (the territory map is current).
  const bool districtWorld = district->ShowWorld();
  // Both values are kept before the command runs, so that the change in one view and the lack of
  // it in the other can be told apart.
  const bool territoryWorld = territory->ShowWorld();
  ASSERT_TRUE(Run("actShowWorld"));
  EXPECT_EQ(territory->ShowWorld(), !territoryWorld);
  EXPECT_EQ(district->ShowWorld(), districtWorld);
  fForm->ChromeTabs()->SetActiveIndex(1);
  QApplication::processEvents();
  // The button has to follow the district map's unchanged setting and not the one just switched on
  // the other tab.
  EXPECT_EQ(Checked("actShowWorld"), districtWorld);
  fForm->ChromeTabs()->SetActiveIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(Checked("actShowWorld"), !territoryWorld);
}

TEST_F(LayersTest, TerritoryLabelsSwitchedWhileLabelsShowRenderTheirLayerAlone)
{
  // Gives the label layer a territory to label, so that it has a picture to draw.
  MakeTerritory({kShawnee, kDouglas});
  SetOn("actShowLabels", true);
  SetOn("actShowTerritoryLabels", false);
  // Paints the map once, so that the layers in use are rendered before their states are noted.
  GrabMap(*fForm);
  QApplication::processEvents();
  TMapView& view = View();
  TMapLayer* labels = view.TerritoryLabelLayer();
  std::vector<TMapLayer*> others = {view.ZipcodeLayer(),      view.TerritoryLayer(),   view.DistrictLayer(),
                                    view.RegionLayer(),       view.DistrictLabelLayer(), view.RegionLabelLayer(),
                                    view.RepLayer(),          view.CentersLayer()};
  // A layer the view does not have comes as null and is taken out, since states() follows each
  // pointer.
  std::erase(others, nullptr);
  const auto dirty = [](const TMapLayer* layer) {
    return layer->MapState() == msDirty || layer->MapState() == msPartiallyDirty;
  };
  // Layers hidden in this view may wait dirty; none of them is drawn here.
  const auto states = [&] {
    std::vector<TViewState> s;
    for (const TMapLayer* layer : others)
      s.push_back(layer->MapState());
    return s;
  };
  const std::vector<TViewState> before = states();
  // Unchanged states prove something only if a layer was rendered before, so the county layer must
  // not be dirty at this point.
  ASSERT_FALSE(dirty(view.ZipcodeLayer()));
  const TViewState viewState = view.ViewState();
  ASSERT_NE(viewState, msDirty);

  ASSERT_TRUE(Run("actShowTerritoryLabels"));
  EXPECT_TRUE(dirty(labels));
  // The view as a whole keeps its state: only the label layer waits to be drawn, and the costly
  // layers need not be rendered again.
  EXPECT_EQ(view.ViewState(), viewState);
  EXPECT_EQ(states(), before);
  GrabMap(*fForm);
  // The paint has drawn the label layer, and the states compared below show that the others were
  // left as they were.
  EXPECT_FALSE(dirty(labels));
  EXPECT_FALSE(labels->ScreenPicture().isNull());
  EXPECT_EQ(states(), before);
}

TEST_F(LayersTest, PanningAfterALabelSwitchShowsWhatTheScreenShows)
{
  MakeTerritory({kShawnee, kDouglas});
  SetOn("actShowLabels", true);
  // Labels start switched off, so the first picture is one without them and the first switch below
  // turns them on.
  SetOn("actShowTerritoryLabels", false);
  TMapView& view = View();
  // The paint, then the idle render of the panning pictures.
  const auto settle = [&] {
    GrabMap(*fForm);
    // Waits at most 100 times 10 ms, about a second, for the rendering done when idle, and stops
    // as soon as it is finished. The qWait is needed because that work runs from the event loop.
    for (int i = 0; i < 100 && view.ViewState() != msRendered; ++i)
      QTest::qWait(10);
    ASSERT_EQ(view.ViewState(), msRendered);
  };
  // The copy is independent of the view's own picture, so later renders cannot change an image
  // kept for comparison.
  const auto panned = [&] { return view.GetAdjustedMap(40, 25).copy(); };
  settle();
  QImage before = panned();
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "switched on" : "switched off");
    ASSERT_TRUE(Run("actShowTerritoryLabels"));
    ASSERT_EQ(Checked("actShowTerritoryLabels"), on);
    settle();
    // This picture comes from the label switch alone and is taken before the full render that
    // serves as its reference.
    const QImage switched = panned();
    // The same map rendered afresh.
    fForm->RefreshView();
    settle();
    const QImage fresh = panned();
    // Makes sure the labels are visible in the picture at all; without it, the next comparison
    // would also hold if the switch had no effect.
    EXPECT_TRUE(fresh != before);
    EXPECT_TRUE(switched == fresh);
    // The next round compares with this state: the second switch turns the labels off, so its
    // picture has to differ from the one with labels.
    before = fresh;
  }
}

TEST_F(LayersTest, ColouringToggles)
{
  TMapView& view = View();
  // Accounts: segment and territory colouring swap; any other stays.
  TSegmentLayerList& segments = *view.SegmentLayer();
  // Each row gives the colouring before the command, the one after it and the mark then shown. The
  // last row shows that the command leaves arOther alone and stays unchecked.
  const std::tuple<TAccountRender, TAccountRender, bool> accounts[] = {
      {arSegment, arTerritory, true}, {arTerritory, arSegment, false}, {arOther, arOther, false}};
  for (const auto& [from, to, checked] : accounts) {
    segments.SetAccountRender(from);
    ASSERT_TRUE(Run("actTerritoryColor"));
    EXPECT_EQ(segments.AccountRender(), to);
    EXPECT_EQ(Checked("actTerritoryColor"), checked);
  }
  // Centres: uniform and geographic colouring swap.
  view.SetCenterColorType(gctUniform);
  ASSERT_TRUE(Run("actCenterColors"));
  EXPECT_EQ(view.CenterColorType(), gctGeo);
  EXPECT_TRUE(Checked("actCenterColors"));
  ASSERT_TRUE(Run("actCenterColors"));
  EXPECT_EQ(view.CenterColorType(), gctUniform);
  EXPECT_FALSE(Checked("actCenterColors"));
  // Reps: the view renders afresh.
  const bool reps = view.RepLayer()->TerritoryColor();
  // Paints first, so that the dirty state found below comes from the command.
  GrabMap(*fForm);
  ASSERT_TRUE(Run("actToggleRepColor"));
  EXPECT_EQ(view.RepLayer()->TerritoryColor(), !reps);
  EXPECT_EQ(Checked("actToggleRepColor"), !reps);
  EXPECT_EQ(view.ViewState(), msDirty);
  // Labels: one value for the three label layers.
  view.DistrictLabelLayer()->SetDistrictColor(true);
  const bool labels = view.TerritoryLabelLayer()->TerritoryColor();
  ASSERT_TRUE(Run("actLabelColors"));
  // The new value is the opposite of the territory layer's, and all three layers take it, whatever
  // the district layer had before. If the territory layer was false, the district layer set to
  // true above stays true; if it was true, both become false.
  EXPECT_EQ(view.TerritoryLabelLayer()->TerritoryColor(), !labels);
  EXPECT_EQ(view.DistrictLabelLayer()->DistrictColor(), !labels);
  EXPECT_EQ(view.RegionLabelLayer()->RegionColor(), !labels);
  EXPECT_EQ(Checked("actLabelColors"), !labels);
}

TEST_F(LayersTest, RadialColourOfEachLevel)
{
  // One territory in one district in one region, so a click on the same county finds an item at
  // each of the three levels.
  TTerritory* territory = MakeTerritory({kShawnee, kDouglas});
  TDistrict* district = Center().DistrictAdd(QStringLiteral("D1"), QStringLiteral("East"));
  Center().DistrictAssignTerritory(territory, district);
  TRegion* region = Center().RegionAdd(QStringLiteral("R1"), QStringLiteral("Plains"));
  Center().RegionAssignDistrict(district, region);
  TSalesForceAlignment& a = *fForm->Alignment();
  // One level of the radial colour command. The colour and the pick are functions, because they
  // change while the case runs and have to be read anew each time.
  struct TCase {
    // Null for the territory level, which uses the map that is current at the start.
    const char* fAddMap;
    const char* fColor;
    std::function<bool()> fPicked;
    std::function<TColor()> fItemColor;
    const TColorPaletteList* fPalettes;
  };
  const TCase cases[] = {
      {nullptr, "actSelectTerritoryColor", [&] { return fForm->RadialTerritory() != nullptr; },
       [&] { return territory->Color(); }, &a.Territory().ColorPalettes()},
      {"actAddDistrictMap", "actDistrictColor", [&] { return fForm->RadialDistrict() != nullptr; },
       [&] { return district->Color(); }, &a.District().ColorPalettes()},
      {"actAddRegionMap", "actRegionColor", [&] { return fForm->RadialRegion() != nullptr; },
       [&] { return region->Color(); }, &a.Region().ColorPalettes()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fColor);
    if (c.fAddMap) {
      ASSERT_TRUE(Run(c.fAddMap));
      QApplication::processEvents();
    }
    const TColor original = c.fItemColor();
    // Has to differ from the present colour, or the first answer would count as no change; the
    // second value is used when the first is already taken.
    const TColor other = original == RGBColor(1, 2, 3) ? RGBColor(4, 5, 6) : RGBColor(1, 2, 3);
    // What the colour dialog returns, with no value for cancel, and the number of undo steps
    // expected from it.
    struct TAnswer {
      std::optional<TColor> fColor;
      int fSteps;
    };
    // Another colour, the same colour, cancel.
    for (const TAnswer& answer : {TAnswer{other, 1}, TAnswer{original, 0}, TAnswer{std::nullopt, 0}}) {
      // The pick is made again for each answer, because the command forgets it even when the
      // dialog is cancelled.
      Pick(kDouglas);
      ASSERT_TRUE(c.fPicked());
      ASSERT_TRUE(Enabled(c.fColor));
      // Empties the records, so that exactly one request belongs to this answer.
      fPrompts.fColorRecords.clear();
      fPrompts.QueueColor(answer.fColor);
      const int steps = Center().LastAction();
      ASSERT_TRUE(Run(c.fColor));
      // Counts the steps added: 1 for another colour, 0 for the same colour or a cancel, so an
      // empty step never enters the history.
      EXPECT_EQ(Center().LastAction() - steps, answer.fSteps);
      // The pick is forgotten whatever the answer.
      EXPECT_FALSE(c.fPicked());
      EXPECT_FALSE(Enabled(c.fColor));
      ASSERT_EQ(fPrompts.fColorRecords.size(), 1u);
      const TColorRequest& request = fPrompts.fColorRecords[0];
      // The dialog has to open with the colour the item had before the answer. After a change that
      // is original, as the item already has the new colour; otherwise the item still has it.
      EXPECT_EQ(request.fColor, ColorToRGB24(answer.fSteps ? original : c.fItemColor()));
      EXPECT_FALSE(request.fAlpha);
      // The dialog offers the current palette of the item's own level as custom colours, in the
      // same order and number.
      const TColorPalette& palette = *c.fPalettes->Current();
      ASSERT_EQ(int(request.fCustomColors.size()), palette.Count());
      for (int i = 0; i < palette.Count(); ++i)
        EXPECT_EQ(request.fCustomColors[std::size_t(i)], palette.Color(i)) << i;
      if (answer.fSteps) {
        EXPECT_EQ(c.fItemColor(), other);
        // Brings the colour back, so that the next answer, the original colour, really is no
        // change.
        Center().Undo();
        EXPECT_EQ(c.fItemColor(), original);
      }
    }
  }
}

TEST_F(LayersTest, HiddenOrLockedTerritoriesAreNeitherRecolouredNorDeleted)
{
  TTerritory* territory = MakeTerritory({kDouglas});
  // Kept because the territory is looked up after its deletion, when the pointer can no longer be
  // relied on.
  const QString id = territory->ID();
  // One pick serves the whole loop: locking, hiding and a refused run all leave it in place.
  Pick(kDouglas);
  ASSERT_EQ(fForm->RadialTerritory(), territory);
  for (const char* command : {"actSelectTerritoryColor", "actDeleteTerritory"}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(Enabled(command));
    Center().ChangeLock(territory, true);
    EXPECT_FALSE(Enabled(command));
    // The refusal has to come from the command itself, not just from a greyed button.
    EXPECT_FALSE(Run(command));
    // Unlocked before it is hidden, so that each of the two conditions is tested on its own.
    Center().ChangeLock(territory, false);
    Center().ChangeVisible(territory, false);
    EXPECT_FALSE(Enabled(command));
    Center().ChangeVisible(territory, true);
    EXPECT_TRUE(Enabled(command));
  }
  EXPECT_EQ(Commands().Action("actDeleteTerritory")->text(), QStringLiteral("Delete Territory"));
  ASSERT_TRUE(Run("actDeleteTerritory"));
  EXPECT_FALSE(fForm->Alignment()->Territory().Find(id));
  // Deleting also clears the pick, which would otherwise point to a territory that has left the
  // alignment.
  EXPECT_EQ(fForm->RadialTerritory(), nullptr);
  Center().Undo();
  // Looked up by identifier, so the undo has to restore the territory under the one it had.
  EXPECT_TRUE(fForm->Alignment()->Territory().Find(id));
}

TEST_F(LayersTest, DistrictAndRegionDeleteLockAndZoom)
{
  // Two territories in one district make it possible to have the district locked in part.
  TTerritory* west = MakeTerritory({kShawnee});
  TTerritory* east = MakeTerritory({kDouglas, kJohnson});
  TDistrict* district = Center().DistrictAdd(QStringLiteral("D1"), QStringLiteral("East"));
  Center().DistrictAssignTerritory(west, district);
  Center().DistrictAssignTerritory(east, district);
  // A right click picks a district only on a district map, so this map has to be current before
  // the picks below.
  ASSERT_TRUE(Run("actAddDistrictMap"));
  QApplication::processEvents();

  // Lock of a partly locked district locks all, then unlocks all.
  Center().ChangeLock(west, true);
  // Locking one of two territories gives the state "some", the case in which the first run must
  // lock and not unlock.
  ASSERT_EQ(district->Locked(), mltSome);
  Pick(kDouglas);
  const int steps = Center().LastAction();
  ASSERT_TRUE(Run("actDistrictLock"));
  // Locking both territories through the district is a single undo step.
  EXPECT_EQ(Center().LastAction() - steps, 1);
  EXPECT_TRUE(west->Locked() && east->Locked());
  EXPECT_TRUE(Checked("actDistrictLock"));
  ASSERT_TRUE(Run("actDistrictLock"));
  EXPECT_FALSE(west->Locked() || east->Locked());
  EXPECT_FALSE(Checked("actDistrictLock"));

  // Zoom: the shape's box and 3 % on every side.
  const TGeoBox box = district->Shape()->Box();
  ASSERT_TRUE(Run("actDistrictZoom"));
  const TMapZoom& zoom = *fForm->MapZoom();
  const double width = zoom.Maximum().Longitude() - zoom.Minimum().Longitude();
  const double height = zoom.Maximum().Latitude() - zoom.Minimum().Latitude();
  // A margin of 3 % on both sides makes 1.06 times the size: a box 2 degrees wide needs at least
  // 2.12. These are lower bounds, since the zoom may show more than asked for in one direction,
  // and 1e-9 allows for rounding.
  EXPECT_GE(width, box.Width() * 1.06 - 1e-9);
  EXPECT_GE(height, box.Height() * 1.06 - 1e-9);
  // The left edge lies at least 3 % of the width outside the box; for a box 2 degrees wide that is
  // 0.06 degrees. This shows that the margin is not all on one side.
  EXPECT_LE(zoom.Minimum().Longitude(), box.Minimum().Longitude() - 0.03 * box.Width() + 1e-9);
  EXPECT_GE(zoom.Maximum().Latitude(), box.Maximum().Latitude() + 0.03 * box.Height() - 1e-9);
  // A district without zip-code outlines keeps the zoom.
  Center().DistrictAssignTerritory(west, nullptr);
  Center().DistrictAssignTerritory(east, nullptr);
  // The pick has survived the zoom and the loss of both territories, so the command below runs on
  // a district that is now empty.
  ASSERT_TRUE(fForm->RadialDistrict());
  const double ppd = zoom.PixelsPerDegree();
  const double left = zoom.Minimum().Longitude();
  ASSERT_TRUE(Run("actDistrictZoom"));
  // Compared exactly, because an untouched zoom keeps the very same numbers.
  EXPECT_EQ(zoom.PixelsPerDegree(), ppd);
  EXPECT_EQ(zoom.Minimum().Longitude(), left);

  // Delete: the district leaves, its territories stay.
  Center().DistrictAssignTerritory(east, district);
  Pick(kDouglas);
  ASSERT_TRUE(Run("actDistrictDelete"));
  EXPECT_FALSE(fForm->Alignment()->District().Find(QStringLiteral("D1")));
  EXPECT_EQ(fForm->RadialDistrict(), nullptr);
  // With the pick gone the command has nothing to work on and is disabled.
  EXPECT_FALSE(Enabled("actDistrictDelete"));
  EXPECT_TRUE(fForm->Alignment()->Territory().Find(east->ID()));
}

TEST_F(LayersTest, AdministratorToolsDropDownFromAnAlwaysEnabledButton)
{
  // The administrator tools drop down from an always enabled button.
  EXPECT_TRUE(Enabled("actAdministrator"));
  ASSERT_TRUE(fForm->AdminToolsMenu());
  // Compares the actions themselves, so the menu has to hold the registry's own objects, in this
  // order and with nothing else between them.
  EXPECT_EQ(fForm->AdminToolsMenu()->actions(),
            QList<QAction*>({Commands().Action("actEditRoads"), Commands().Action("actCreate"),
                             Commands().Action("actExportGeoFiles")}));
  EXPECT_EQ(Commands().Action("actCreate")->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
  EXPECT_TRUE(Enabled("actCreate"));
  // This identifier must not be known to the registry at all, which is more than being disabled.
  EXPECT_FALSE(Commands().Contains(QStringLiteral("lbbEditColorPalette")));
}
