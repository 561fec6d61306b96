/*
 * Checks that the tab strip, the project's view list and the page on display stay in step as views
 * are added, moved, closed, loaded from a file or chosen from a table. Tests on the shared fixture
 * drive a real main form through commands, clicks and direct calls, with prompt answers queued
 * beforehand. A tab's index is also its view's index in the list, so most checks compare the two.
 * Map contents are judged by grabbing the map and reading the pixel at a zip code. The last tests
 * follow the pointer's name panel and a palette choice through recolouring, undo and redo.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "views/ui/TableGridWidget.h"
#include "views/ui/ChartWidget.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/MainStatusBar.h"
#include "widgets/PageSelector.h"
#include "widgets/RibbonBar.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "map/layers/RepLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/ColorPalette.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Colors.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/StoredView.h"
#include "views/ViewList.h"

namespace {

// Turns a model colour into the form in which pixels are read from a grabbed map, so that the two
// can be compared directly.
QRgb Rgb(TColor color)
{
  return PixelColor(color);
}

QRgb PixelOfZip(const TMainForm& form, const QImage& map, const char* id)
{
  // The leading :: selects the shared helper that takes a QString, not this overload of the same
  // name.
  return ::PixelOfZip(form, map, QString::fromLatin1(id));
}

QImage Grab(const TMainForm& form)
{
  return GrabMap(form);
}

using ViewTabsTest = TMainFormTest;

}  // namespace

TEST_F(ViewTabsTest, DistrictAndRegionMapsFromTheCommandAndTheCard)
{
  TCommandCenter& center = fForm->CommandCenter();
  TSalesForceAlignment& alignment = *fForm->Alignment();
  // T1 gets two zip codes and is then placed in D1, so the same pixels can be read at territory,
  // district and region level.
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, 0), false);
  TTerritory* territory = alignment.Territory().Territory(QStringLiteral("T1"));
  ASSERT_TRUE(territory);
  territory->SetColor(TColor(0x3366CC));
  TTerritoryZips zips;
  for (const char* id : {"17031", "17043"})
    zips.Add(alignment.Zipcode().Find(QString::fromLatin1(id), false));
  center.AssignZips(territory, zips);
  TDistrict* district = center.DistrictAdd(QStringLiteral("D1"), QStringLiteral("North"));
  ASSERT_TRUE(district);
  center.DistrictAssignTerritory(territory, district);
  center.RecolorDistrict(district, TColor(0x22AA44));

  // The district map from its add command.
  TCommandRegistry* commands = fForm->Commands();
  // Enabled states are refreshed here, since the setup above changed the alignment without going
  // through the registry.
  commands->UpdateAll();
  ASSERT_TRUE(commands->Action(QStringLiteral("actAddDistrictMap"))->isEnabled());
  ASSERT_TRUE(commands->Execute(QStringLiteral("actAddDistrictMap")));
  TViewTabBar* tabs = fForm->ChromeTabs();
  ASSERT_EQ(tabs->Count(), 2);
  EXPECT_EQ(tabs->Caption(1), QStringLiteral("District Alignment"));
  EXPECT_EQ(tabs->ActiveIndex(), 1);
  EXPECT_EQ(fForm->CurrentViewIndex(), 1);
  EXPECT_EQ(fForm->ViewKindAt(1), vkDistrictMap);
  EXPECT_EQ(fForm->CurrentPage(), vpMap);
  EXPECT_TRUE(fForm->HasDistrictMapView());
  EXPECT_FALSE(fForm->HasRegionMapView());
  EXPECT_EQ(fForm->Ribbon()->Context(QStringLiteral("context0"))->Caption(), QStringLiteral("District Map"));
  // The count follows the level of the map on display: one district here, and zero once the region
  // map is shown.
  EXPECT_EQ(fForm->StatusBar()->CountLabel()->text(), QStringLiteral("1"));
  auto* districtMap = dynamic_cast<TDistrictMapView*>(fForm->ViewAt(1));
  ASSERT_TRUE(districtMap);
  EXPECT_FALSE(districtMap->ShowAccounts());
  EXPECT_FALSE(districtMap->ShowRoads());
  // The layer may be absent, so its roles are checked only when it exists.
  if (districtMap->RepLayer()) {
    EXPECT_EQ(districtMap->RepLayer()->ShowRoles(), TRepRoles{rrFirstLineManager});
  }
  // The district's centre symbol lies over its zip codes.
  districtMap->SetShowCenters(false);
  QImage map = Grab(*fForm);
  EXPECT_EQ(PixelOfZip(*fForm, map, "17031"), Rgb(0x22AA44));
  EXPECT_EQ(PixelOfZip(*fForm, map, "17043"), Rgb(0x22AA44));
  // 48201 belongs to no territory, so it takes the colour from the preferences on both the
  // district and the region map.
  EXPECT_EQ(PixelOfZip(*fForm, map, "48201"), Rgb(fForm->Preferences().UnassignedColor()));

  // The region map from its card on the "New View" page.
  tabs->ClickAdd();
  ASSERT_EQ(fForm->CurrentPage(), vpNewView);
  auto* card = fForm->NewViewPager()->findChild<TViewCard*>(QStringLiteral("cardAddRegionMap"));
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->isEnabled());
  // The card's handler is called directly, and only then is the third tab expected.
  card->fOnClick();
  ASSERT_EQ(tabs->Count(), 3);
  EXPECT_EQ(tabs->Caption(2), QStringLiteral("Region Alignment"));
  EXPECT_TRUE(tabs->AddButtonVisible());
  EXPECT_EQ(fForm->CurrentViewIndex(), 2);
  auto* regionMap = dynamic_cast<TRegionMapView*>(fForm->ViewAt(2));
  ASSERT_TRUE(regionMap);
  if (regionMap->RepLayer()) {
    EXPECT_EQ(regionMap->RepLayer()->ShowRoles(), TRepRoles{rrSecondLineManager});
  }
  EXPECT_EQ(fForm->StatusBar()->CountLabel()->text(), QStringLiteral("0"));
  // The image is a snapshot, so it has to be grabbed again after each change of view.
  map = Grab(*fForm);
  // A district without a region shows the region map's own unassigned colour.
  EXPECT_EQ(PixelOfZip(*fForm, map, "17031"), Rgb(regionMap->UnassignedColor()));
  EXPECT_EQ(PixelOfZip(*fForm, map, "48201"), Rgb(fForm->Preferences().UnassignedColor()));

  // Back to the territory map: the map-to-map switch refreshes.
  tabs->SetActiveIndex(0);
  EXPECT_EQ(fForm->CurrentViewIndex(), 0);
  map = Grab(*fForm);
  // The low byte of a TColor is red: 0x3366CC gives red CC, green 66 and blue 33.
  EXPECT_EQ(PixelOfZip(*fForm, map, "17031"), QColor(0xCC, 0x66, 0x33).rgb());
  EXPECT_EQ(fForm->Project()->ViewList().Count(), 3);
}

TEST_F(ViewTabsTest, ShowMapForTableChoosesTheMapOfTheLevel)
{
  // The order of these calls fixes the indexes used below: 0 territory map, 1 district map, 2
  // region map, 3 district table, 4 region table, 5 territory table.
  fForm->AddDistrictMapView();
  fForm->AddRegionMapView();
  fForm->AddStoredView(vkDistrictTable);
  fForm->AddStoredView(vkRegionTable);
  fForm->AddStoredView(vkTerritoryTable);
  ASSERT_EQ(fForm->ViewCount(), 6);
  TViewTabBar* tabs = fForm->ChromeTabs();
  struct TCase {
    int fSender;  // -1: nobody
    bool fSnap;
    int fTab;
  };
  // Each row gives sender, snap and expected tab. The region table, 4, leads to tab 2 without
  // snapping, but to the territory map at tab 0 with it.
  const TCase cases[] = {{3, false, 1}, {4, false, 2}, {5, false, 0}, {-1, false, 0}, {3, true, 0}, {4, true, 0}};
  for (const TCase& c : cases) {
    // Tab 5 is not an expected result of any case, so every case has to make a real switch.
    tabs->SetActiveIndex(5);
    fForm->Project()->ViewList().SetSnapToTerritories(c.fSnap);
    fForm->ShowMapForTable(c.fSender >= 0 ? fForm->ViewAt(c.fSender) : nullptr);
    EXPECT_EQ(tabs->ActiveIndex(), c.fTab) << c.fSender << " " << c.fSnap;
    EXPECT_EQ(fForm->CurrentViewIndex(), c.fTab);
  }
  // A region table without a region map goes to the district map.
  fPrompts.QueueAnswer(true);
  // Closing tab 2 moves the later views down by one, so the region table is now view 3 while the
  // district map stays at 1.
  tabs->ClickClose(2);
  ASSERT_EQ(fForm->ViewCount(), 5);
  // The last case of the loop left snapping on, which would send the region table to the territory
  // map.
  fForm->Project()->ViewList().SetSnapToTerritories(false);
  fForm->ShowMapForTable(fForm->ViewAt(3));
  EXPECT_EQ(tabs->ActiveIndex(), 1);
}

TEST_F(ViewTabsTest, TabsReferToTheViewsOfTheListAfterMovesAndCloses)
{
  // The starting order is territory map, district map, territory chart, region map at indexes 0 to
  // 3.
  fForm->AddDistrictMapView();
  fForm->AddStoredView(vkTerritoryChart);
  fForm->AddRegionMapView();
  TViewTabBar* tabs = fForm->ChromeTabs();
  TViewList& views = fForm->Project()->ViewList();
  // The pointer identifies the view after the move, when its index has changed.
  TCustomView* region = views.View(3);
  // The strip moves only the tab; the drag-end handler is then called as after a real drag, and
  // the view list must match. The new order is territory map, region map, district map, chart.
  tabs->Strip()->moveTab(3, 1);
  fForm->ChromeTabsTabDragEnd();
  ASSERT_EQ(views.Count(), 4);
  EXPECT_EQ(views.View(1), region);
  for (int i = 0; i < views.Count(); ++i) {
    // The index a view holds itself must agree with its place in the list.
    EXPECT_EQ(views.View(i)->ViewIndex(), i);
    EXPECT_EQ(tabs->Caption(i), ViewTabCaption(fForm->ViewKindAt(i), TVocabulary()));
  }
  // The region map was added last and so was current; moving it must not hand that role to another
  // view.
  EXPECT_EQ(views.CurrentView(), region);
  EXPECT_EQ(fForm->CurrentViewIndex(), tabs->ActiveIndex());
  // Closing the active map: the neighbour shows and the list's current view
  // is never the deleted one.
  fPrompts.QueueAnswer(true);
  // With the region map gone from index 1, the district map moves from 2 to 1 and the chart from 3
  // to 2.
  tabs->ClickClose(1);
  ASSERT_EQ(views.Count(), 3);
  EXPECT_EQ(fForm->CurrentViewIndex(), tabs->ActiveIndex());
  EXPECT_EQ(fForm->ViewKindAt(1), vkDistrictMap);
  EXPECT_EQ(views.View(2)->ViewIndex(), 2);
  EXPECT_FALSE(fForm->HasRegionMapView());
}

// Needs no fixture form, because the form under test has to be started with the file written here.
TEST(ViewTabsOfAFile, StoredViewsAndLevelMapsGetTheirTabs)
{
  InstalledDataRoot();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Views.terivane"));
  {
    // The inner block ends the first project's life before the form opens the file, so the tabs
    // can come only from what was saved.
    TBaseGeographyList catalogue;
    ASSERT_TRUE(catalogue.DefaultBaseGeography());
    TPreferences preferences;
    TProject project(&preferences);
    project.LoadBaseGeography(*catalogue.DefaultBaseGeography());
    const TMapViewContext c = project.ViewContext();
    // This view and the chart below are expected as tabs 1 and 2, behind the territory map at tab
    // 0.
    project.ViewList().Add(std::make_unique<TDistrictMapView>(c.fAlignment, c.fMasterZoom, c.fMasterStaticLayerList,
                                                              c.fCitiesLayer, c.fRoadLayersList, c.fWorldLayer,
                                                              c.fCountryLayer));
    project.ViewList().Add(std::make_unique<TStoredView>(&project.Alignment(), vtTerritoryChart));
    project.SaveFile(file);
  }
  // The scripted prompts are in place before the form is built, so that a message raised while
  // loading is recorded. Being declared first, they also outlive the form.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TMainForm form({file});
  form.resize(900, 600);
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(prompts.fRecords.empty());
  TViewTabBar* tabs = form.ChromeTabs();
  ASSERT_EQ(tabs->Count(), 3);
  EXPECT_EQ(tabs->Caption(0), QStringLiteral("Territory Alignment"));
  EXPECT_EQ(tabs->Caption(1), QStringLiteral("District Alignment"));
  EXPECT_EQ(tabs->Caption(2), QStringLiteral("Territory Chart"));
  // A stored value chart opens as a chart beside its statistics grid.
  EXPECT_FALSE(form.ViewIsStored(2));
  tabs->SetActiveIndex(2);
  EXPECT_EQ(form.CurrentPage(), vpChart);
  EXPECT_EQ(form.ChartWidget()->Chart().SeriesCount(), 6);
  EXPECT_EQ(form.ChartGrid()->Model()->RowCount(), 15);
  EXPECT_FALSE(form.HasCurrentMapView());
  tabs->SetActiveIndex(1);
  EXPECT_EQ(form.CurrentPage(), vpMap);
  form.ZoomDefault();  // the file's zoom window is another size
  const QImage map = Grab(form);
  // The saved project has no territories, so even 17031 shows the unassigned colour.
  EXPECT_EQ(PixelOfZip(form, map, "17031"), Rgb(form.Preferences().UnassignedColor()));
}

TEST_F(ViewTabsTest, NamePanelShowsTheItemUnderThePointer)
{
  // Pending events and a grab come first, so that the zoom used for the pixel positions belongs to
  // a window already laid out and drawn.
  QApplication::processEvents();
  GrabMap(*fForm);
  const TMapZoom& zoom = *fForm->MapZoom();
  TZipcode* cook = fForm->Alignment()->Zipcode().Find(QStringLiteral("17031"), false);
  ASSERT_TRUE(cook);
  // The zip code's latitude is passed as it is, while the plain 34.0 below goes through
  // LatitudeToMercator first: LatitudeToY works on projected values. Longitudes need no such step.
  fForm->UpdateLatLongStatus(zoom.LongitudeToX(cook->Location().Longitude()),
                             zoom.LatitudeToY(cook->Location().Latitude()));
  EXPECT_EQ(fForm->StatusBar()->Panel(1)->text(), QStringLiteral("17031: ") + cook->Name());
  // Only the start of the text is compared, which leaves room for the rounding of a position to
  // whole pixels.
  EXPECT_TRUE(fForm->StatusBar()->Panel(0)->text().startsWith(QStringLiteral("Latitude: 41.")));
  // The open sea names nothing.
  fForm->UpdateLatLongStatus(zoom.LongitudeToX(-72.0), zoom.LatitudeToY(LatitudeToMercator(34.0)));
  EXPECT_EQ(fForm->StatusBar()->Panel(1)->text(), QString());
  EXPECT_TRUE(fForm->StatusBar()->Panel(0)->text().startsWith(QStringLiteral("Latitude: 34")));
}

TEST_F(ViewTabsTest, PaletteClickRecoloursTheLevelOfTheMap)
{
  TCommandCenter& center = fForm->CommandCenter();
  TSalesForceAlignment& alignment = *fForm->Alignment();
  TDistrict* district = center.DistrictAdd(QStringLiteral("D1"), QStringLiteral("North"));
  center.RecolorDistrict(district, TColor(0x010203));
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, 0), false);
  TTerritory* territory = alignment.Territory().Territory(QStringLiteral("T1"));
  territory->SetColor(TColor(0x040506));
  center.DistrictAssignTerritory(territory, district);  // an empty district is not recoloured
  // Counted after the setup, so that later differences come from the palette clicks alone.
  const int steps = center.Count();
  ASSERT_GE(alignment.District().ColorPalettes().Count(), 2);
  const TColorPalette& second = *alignment.District().ColorPalettes().Palette(1);

  // A stored view: nothing changes.
  fForm->AddStoredView(vkDistrictTable);
  // The current view decides which level is recoloured. With a table in front the click must not
  // add a step; once the district map is added, the same call does.
  fForm->PaletteGroupItemClick(1);
  EXPECT_EQ(center.Count(), steps);
  fForm->AddDistrictMapView();
  fForm->PaletteGroupItemClick(1);
  EXPECT_EQ(alignment.District().ColorPalettes().CurrentIndex(), 1);
  EXPECT_EQ(center.Count(), steps + 1);  // one undoable step
  bool inPalette = false;
  // Which colour of the palette the district receives is left open; it only has to be one of them.
  for (int k = 0; k < second.Count(); ++k)
    inPalette = inPalette || second.Color(k) == district->Color();
  EXPECT_TRUE(inPalette);
  // The territory lies in the recoloured district but keeps its own colour, as the map shown is
  // the district map.
  EXPECT_EQ(territory->Color(), TColor(0x040506));
}

// Undoing a palette choice puts back the colours, the level's current palette,
// the gallery's highlight and the preferred palette; redoing makes the choice
// again.
TEST_F(ViewTabsTest, UndoOfAPaletteChoiceMovesTheGalleryBack)
{
  TSalesForceAlignment& alignment = *fForm->Alignment();
  alignment.Territory().Add(std::make_unique<TTerritory>(QStringLiteral("T1"), 0, 0), false);
  TTerritory* territory = alignment.Territory().Territory(QStringLiteral("T1"));
  // A known colour that the undo must bring back exactly.
  territory->SetColor(TColor(0x040506));
  TTerritoryZips zips;
  zips.Add(alignment.Zipcode().Find(QStringLiteral("17031"), false));
  fForm->CommandCenter().AssignZips(territory, zips);
  TColorPaletteList& palettes = alignment.Territory().ColorPalettes();
  ASSERT_GE(palettes.Count(), 2);
  const int first = palettes.CurrentIndex();
  // Picks an index that differs from the current one: 0 gives 1, anything else gives 0. This is
  // why two palettes are required.
  const int other = first == 0 ? 1 : 0;
  TRibbonGallery* gallery = fForm->PaletteGallery();
  // Puts the gallery's highlight on the current palette, so there is a definite position to return
  // to.
  fForm->SelectColorGalleryItem(first);
  ASSERT_EQ(gallery->SelectedTag(), first);
  const QString firstName = palettes.Palette(first)->Name();

  // A click on the other palette, as the user makes it.
  QListWidget* list = gallery->GroupList(0);
  // The list has to be on the visible tab and laid out before its item rectangles can be used for
  // a click.
  fForm->Ribbon()->ActivateTab(fForm->Ribbon()->Tab(QStringLiteral("rtTerritoryMap")));
  QApplication::processEvents();
  // An item scrolled out of view would have its rectangle outside the viewport, and the click
  // would miss it.
  list->scrollToItem(list->item(other));
  // The click goes to the viewport, because that widget receives a list's mouse events and
  // visualItemRect is given in its coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(other)).center());
  ASSERT_EQ(palettes.CurrentIndex(), other);
  ASSERT_EQ(gallery->SelectedTag(), other);
  const TColor recoloured = territory->Color();
  // If the colour had not changed, the comparison after the undo would prove nothing.
  ASSERT_NE(recoloured, TColor(0x040506));

  TCommandRegistry& commands = *fForm->Commands();
  commands.UpdateAll();
  // A single undo has to reverse the colour, the current palette, the highlight and the preference
  // together.
  ASSERT_TRUE(commands.Execute(QStringLiteral("actUndo")));
  EXPECT_EQ(territory->Color(), TColor(0x040506));
  EXPECT_EQ(palettes.CurrentIndex(), first);
  EXPECT_EQ(gallery->SelectedTag(), first);
  EXPECT_EQ(fForm->Preferences().ColorPalette(), firstName);
  // The undo has changed what can be redone, so the command states are refreshed before redo is
  // run.
  commands.UpdateAll();
  ASSERT_TRUE(commands.Execute(QStringLiteral("actRedo")));
  // Redo must give the very colour of the first choice, not just some colour of that palette.
  EXPECT_EQ(territory->Color(), recoloured);
  EXPECT_EQ(palettes.CurrentIndex(), other);
  EXPECT_EQ(gallery->SelectedTag(), other);
  EXPECT_EQ(fForm->Preferences().ColorPalette(), palettes.Palette(other)->Name());
}
