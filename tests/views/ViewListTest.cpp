/*
 * Exercises the list that owns a project's views, through its JSON form, its older binary form and
 * direct calls. Reading builds a view for each stored entry, sorts and renumbers them, and makes
 * sure a territory map is present. The list also hands shared settings, controls and callbacks to
 * its views, when they are added and again when a setting changes. The tests lean on one rule
 * throughout: a view's index equals its position, whatever was read, deleted or exchanged.
 * Controls and callbacks are given to the list before reading or adding where the test checks that
 * new views receive them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ThematicStyle.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/view/ThematicMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/SalesForceAlignment.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"
#include "views/Chart.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/StoredView.h"
#include "views/TerritoryTableView.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/ViewList.h"
#include "commands/CommandCenter.h"

namespace {

// The list is declared last and so destroyed first, while the alignment, zoom and layer list whose
// addresses its views were given still exist. The layer list in turn takes the zoom, which must
// stay above it.
class ViewListTest : public ::testing::Test {
protected:
  TSalesForceAlignment fAlignment;
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  TViewList fList;

  // Only the alignment, the zoom and the master layers are supplied. The remaining pointers are
  // null, so map views built here have to work without them.
  TMapViewContext Context() { return {&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr}; }

  void Read(const char* json) { fList.ReadProperties(JsonParse(QByteArray(json)), Context()); }
  // Parses the written text again, so that tests compare members and values and not the
  // formatting.
  TJsonDocument Written() const
  {
    TJsonWriter writer(false);
    fList.WriteProperties(writer);
    return JsonParse(writer.Text());
  }
  // Gives the kinds in list order, which lets one comparison check content and order together.
  std::vector<TViewType> Types() const
  {
    std::vector<TViewType> types;
    for (int i = 0; i < fList.Count(); ++i)
      types.push_back(fList.View(i)->ViewType());
    return types;
  }
  // Checks the rule that stored indexes match positions. Any operation that inserts, removes or
  // swaps views has to renumber them to keep it.
  void ExpectIndexesArePositions() const
  {
    for (int i = 0; i < fList.Count(); ++i)
      EXPECT_EQ(fList.View(i)->ViewIndex(), i);
  }
};

} // namespace

TEST_F(ViewListTest, ReadingWithoutTerritoryMapAddsTheDefaultOneFirst)
{
  // The member is absent, empty, not an array, or an array holding something other than an object;
  // each counts as having no territory map. In the last case the table claims index 0, yet the
  // added map still comes before it.
  for (const char* json : {R"({})", R"({"Territory Map": []})", R"({"Territory Map": 5})",
                           R"({"Territory Table": [{"View Index": 0}], "Territory Map": [7]})"}) {
    // Clearing at the start of a pass leaves the last input's views in place for the check after
    // the loop.
    fList.Clear();
    Read(json);
    ASSERT_GE(fList.Count(), 1) << json;
    EXPECT_NE(dynamic_cast<TTerritoryMapView*>(fList.View(0)), nullptr) << json;
    EXPECT_EQ(fList.View(0)->ViewIndex(), 0);
    EXPECT_EQ(fList.CurrentView(), fList.View(0));
  }
  EXPECT_EQ(Types(), (std::vector<TViewType>{vtTerritoryMap, vtTerritoryTable}));

  fList.Clear();
  // A stored map suffices even when it is not first, so no default is added and the district map
  // keeps the front.
  Read(R"({"Territory Map": [{"View Index": 1}], "District Map": [{"View Index": 0}]})");
  EXPECT_EQ(Types(), (std::vector<TViewType>{vtDistrictMap, vtTerritoryMap}));
  EXPECT_FALSE(fList.NoTerritoryView());
}

TEST_F(ViewListTest, ViewsComeBackInViewIndexOrderRenumbered)
{
  // Gaps and repeats in the stored indexes; equal indexes keep the order in
  // which their arrays are read; a view without an index keeps the position
  // at which it was added.
  Read(R"({"Territory Map": [{"View Index": 4}, {"View Index": 9}],
           "Territory Table": [{"View Index": 2}],
           "Territory Chart": [{"View Index": 2}],
           "Region Map": [{"View Index": 0}],
           "Bivariate Map": [{}]})");
  // Arrays are read maps first, so the bivariate map is the sixth view added and gets index 5.
  // Sorting 0, 2, 2, 4, 5, 9 puts it between the two territory maps, and the table stays ahead of
  // the chart because it was read earlier.
  EXPECT_EQ(Types(), (std::vector<TViewType>{vtRegionMap, vtTerritoryTable, vtTerritoryChart, vtTerritoryMap,
                                             vtBivariateTerritory, vtTerritoryMap}));
  ExpectIndexesArePositions();
  EXPECT_EQ(fList.CurrentIndex(), 0);
}

TEST_F(ViewListTest, EveryStoredKindOpensAsItsView)
{
  // The indexes have gaps, and some entries carry members their views do not know, such as
  // "Nested" or "Unknown Member". The latter must not return, as the member count further down
  // shows.
  const char* json = R"({"Minimum Hole Size": 7, "Unassigned Color": 12345, "Sea Color": -16777201,
    "Chart Font": "Arial", "Chart Font Size": 9, "Snap To Territories": true,
    "Territory Map": [{"View Index": 5}],
    "Territory Table": [{"Columns": [{"Column Type": "ttcName", "Width": 80}], "View Index": 3, "Sort": null}],
    "Territory Chart": [{"View Index": 1, "Chart Series": "tdtData", "Bounds": [0.5, 1e300, -2]}],
    "Thematic Territory Map": [{"View Index": 2, "Style": {"Name": "Blues", "Items": [[1, 2], {"a": "é"}]}}],
    "Over-Under Territory Map": [{"View Index": 8}],
    "Thematic Zip Code Map": [{"View Index": 10}],
    "District Table": [{"View Index": 11}],
    "Region Table": [{"View Index": 12}],
    "Bivariate Map": [{"View Index": 13, "Nested": {"Deep": [[[]]]}}],
    "Territory Center Analysis": [{"View Index": 14, "Steps": 10}],
    "Unknown Member": 1})";
  Read(json);
  const TJsonDocument source = JsonParse(QByteArray(json));
  const TJsonDocument written = Written();
  EXPECT_EQ(written["Minimum Hole Size"].GetInt(), 7);
  // Colours are unsigned in memory, but this one has its top bit set and must be written as the
  // same negative number it was read from.
  EXPECT_EQ(written["Sea Color"].GetInt(), -16777201);
  EXPECT_EQ(written["Chart Font"], source["Chart Font"]);
  EXPECT_TRUE(written["Snap To Territories"].GetBool());

  // Stored charts open as charts.
  ASSERT_TRUE(written["Territory Chart"].IsArray() && written["Territory Chart"].Size() == 1);
  // The written index leads back to the live view. The cast matters because TStoredView can report
  // any type it is given, so ViewType alone would not prove that the real class was opened.
  EXPECT_NE(dynamic_cast<const TSimpleTerritoryChartView*>(
                fList.View(written["Territory Chart"][0]["View Index"].GetInt())),
            nullptr);
  ASSERT_TRUE(written["Territory Center Analysis"].IsArray() && written["Territory Center Analysis"].Size() == 1);
  EXPECT_NE(dynamic_cast<const TTerritoryCenterChartView*>(
                fList.View(written["Territory Center Analysis"][0]["View Index"].GetInt())),
            nullptr);
  EXPECT_EQ(written["Territory Center Analysis"][0]["Steps"].GetInt(), 10);
  // Stored district and region tables open as tables.
  ASSERT_TRUE(written["District Table"].IsArray() && written["District Table"].Size() == 1);
  const TCustomView* districts = fList.View(written["District Table"][0]["View Index"].GetInt());
  EXPECT_NE(dynamic_cast<const TDistrictTableView*>(districts), nullptr);
  // The input names no columns, so what is written here is the table's own set, starting with the
  // check column.
  EXPECT_STREQ(written["District Table"][0]["Column Properties"][0]["Column Type"].GetString(), "dsChecked");
  ASSERT_TRUE(written["Region Table"].IsArray() && written["Region Table"].Size() == 1);
  const TCustomView* regions = fList.View(written["Region Table"][0]["View Index"].GetInt());
  EXPECT_NE(dynamic_cast<const TRegionTableView*>(regions), nullptr);
  EXPECT_STREQ(written["Region Table"][0]["Column Properties"][0]["Column Type"].GetString(), "rsChecked");
  // The thematic, over-and-under and bivariate maps are views of their own.
  const struct {
    const char* name;
    TViewType type;
  } maps[] = {{"Thematic Territory Map", vtThematicTerritoryMap},
              {"Over-Under Territory Map", vtTerritoryOverUnderMap},
              {"Thematic Zip Code Map", vtThematicZipcodeMap},
              {"Bivariate Map", vtBivariateTerritory}};
  // Both checks are needed: the cast shows that a map view was built, and the type tells the four
  // kinds apart.
  for (const auto& m : maps) {
    ASSERT_TRUE(written[m.name].IsArray() && written[m.name].Size() == 1) << m.name;
    const TCustomView* view = fList.View(written[m.name][0]["View Index"].GetInt());
    EXPECT_NE(dynamic_cast<const TMapView*>(view), nullptr) << m.name;
    EXPECT_EQ(view->ViewType(), m.type);
  }
  // Renumbered: the chart first, then the thematic map, the table, the
  // territory map, ...
  EXPECT_EQ(written["Territory Chart"][0]["View Index"].GetInt(), 0);
  EXPECT_EQ(written["Thematic Territory Map"][0]["View Index"].GetInt(), 1);
  EXPECT_EQ(written["Territory Table"][0]["View Index"].GetInt(), 2);
  EXPECT_EQ(written["Territory Map"][0]["View Index"].GetInt(), 3);

  // Every array is written, empty ones too, in the fixed order.
  const char* order[] = {"Minimum Hole Size", "Unassigned Color", "Sea Color", "Chart Font", "Chart Font Size",
                         "Snap To Territories", "Territory Map", "Territory Table", "Territory Chart",
                         "Thematic Territory Map", "Over-Under Territory Map", "Thematic Zip Code Map",
                         "District Map", "District Table", "Region Map", "Region Table", "Bivariate Map",
                         "Territory Center Analysis"};
  // Asserted before the loop so that the lookup by position cannot run past the end of the
  // expected names.
  ASSERT_EQ(written.MemberCount(), std::size(order));
  int i = 0;
  for (const auto& member : written.GetObject())
    EXPECT_STREQ(member.name.GetString(), order[i++]);

  // A second pass changes nothing more.
  fList.Clear();
  // The first pass may fill in defaults and drop unknown members. Its output must then be stable,
  // so saving an opened project again does not alter it.
  TJsonWriter writer(false);
  JsonWriteValue(writer, written);
  Read(writer.Text().constData());
  EXPECT_TRUE(Written() == written);
}

TEST_F(ViewListTest, ScalarMembersOfWrongKindsOrMissing)
{
  // Values other than the defaults are set first, to tell a member that is kept from one that is
  // reset.
  fList.SetSeaColor(0x123456);
  fList.SetChartFontName("Arial");
  fList.SetSnapToTerritories(true);
  Read(R"({"Territory Map": [], "Chart Font": 12, "Sea Color": "blue", "Chart Font Size": "x"})");
  // Fallbacks differ by member: a sea colour of the wrong kind leaves the current one, whereas a
  // font that is not text becomes empty and a missing snap flag becomes false. The number 12 is
  // not converted to a font name.
  EXPECT_EQ(fList.SeaColor(), 0x123456u);
  EXPECT_EQ(fList.ChartFontName(), QString());
  EXPECT_FALSE(fList.SnapToTerritories());
  EXPECT_EQ(fList.ChartFontSize(), 12);
}

TEST_F(ViewListTest, DeleteRenumbersAndDropsTheCurrentView)
{
  for (int i = 0; i < 4; ++i)
    fList.Add(std::make_unique<TStoredView>(&fAlignment, vtTerritoryTable));
  TCustomView* second = fList.View(1);
  fList.SetCurrentView(second);
  // Deleting the current view leaves none current: the pointer becomes null and the index -1, and
  // no neighbour is chosen. The later views move down by one.
  fList.Delete(1);
  EXPECT_EQ(fList.Count(), 3);
  ExpectIndexesArePositions();
  EXPECT_EQ(fList.CurrentView(), nullptr);
  EXPECT_EQ(fList.CurrentIndex(), -1);
  // With three views left, position 3 is just past the end. Positions out of range throw, while a
  // null view pointer, tried below, is ignored.
  EXPECT_THROW(fList.View(3), std::out_of_range);
  EXPECT_THROW(fList.Delete(-1), std::out_of_range);

  // The swapped views must exchange their indexes along with their places.
  fList.Exchange(0, 2);
  ExpectIndexesArePositions();
  fList.Delete(static_cast<TCustomView*>(nullptr));
  EXPECT_EQ(fList.Count(), 3);
}

TEST_F(ViewListTest, KindsCountedAndDeletedByKind)
{
  // Eight views without content fill positions 0 to 7, with the chart kind twice; the three real
  // maps therefore stand at 8, 9 and 10.
  for (TViewType type : {vtTerritoryChart, vtThematicTerritoryMap, vtThematicZipcodeMap, vtTerritoryOverUnderMap,
                         vtBivariateTerritory, vtDistrictTable, vtRegionTable, vtTerritoryChart})
    fList.Add(std::make_unique<TStoredView>(&fAlignment, type));
  fList.Add(TViewList::CreateTerritoryMapView(Context()));
  fList.Add(std::make_unique<TDistrictMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr));
  fList.Add(std::make_unique<TRegionMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(fList.ChartCount(), 2);
  // The count takes in one of the four thematic kinds present, but DeleteThematicViews below
  // removes all four, so the count does not tell how many views that call deletes.
  EXPECT_EQ(fList.ThematicCount(), 1);
  EXPECT_EQ(fList.GetTerritoryMapView(), fList.View(8));
  EXPECT_EQ(fList.GetDistrictMapView(), fList.View(9));
  EXPECT_EQ(fList.GetRegionMapView(), fList.View(10));

  fList.DeleteThematicViews();
  EXPECT_EQ(Types(), (std::vector<TViewType>{vtTerritoryChart, vtDistrictTable, vtRegionTable, vtTerritoryChart,
                                             vtTerritoryMap, vtDistrictMap, vtRegionMap}));
  // Deleting by level removes the map and the table of that level together, as it does for regions
  // below.
  fList.DeleteDistrictViews();
  fList.DeleteCharts();
  EXPECT_EQ(Types(), (std::vector<TViewType>{vtRegionTable, vtTerritoryMap, vtRegionMap}));
  fList.DeleteRegionViews();
  EXPECT_EQ(Types(), (std::vector<TViewType>{vtTerritoryMap}));
  ExpectIndexesArePositions();
  // A valid territory map must survive the removal of invalid views.
  fList.DeleteInvalidViews();
  EXPECT_EQ(fList.Count(), 1);
}

TEST_F(ViewListTest, SharedSettingsReachMapViewsOnlyWhenChanged)
{
  // Set while the list is still empty, these values can reach the map only when it is added.
  fList.SetSeaColor(0x010203);
  fList.SetUnassignedColor(0x040506);
  fList.SetMultiCoreRender(true);
  auto* map = static_cast<TMapView*>(fList.Add(TViewList::CreateTerritoryMapView(Context())));
  // This view is not a map view, so passing on a map setting has to step over it.
  fList.Add(std::make_unique<TStoredView>(&fAlignment, vtTerritoryTable));
  EXPECT_EQ(map->SeaColor(), 0x010203u);
  EXPECT_EQ(map->UnassignedColor(), 0x040506u);
  EXPECT_TRUE(map->MultiCoreRender());

  // The view gets a colour of its own as a marker. Setting the list to the value it already has
  // must leave the marker, and a new value must replace it.
  map->SetSeaColor(0x777777);
  fList.SetSeaColor(0x010203);  // unchanged: the view is not called
  EXPECT_EQ(map->SeaColor(), 0x777777u);
  fList.SetSeaColor(0x0A0B0C);
  EXPECT_EQ(map->SeaColor(), 0x0A0B0Cu);
  fList.SetMinimumHoleSize(33);
  // The hole size ends up in the zip code layer inside the map view, not merely in the view.
  EXPECT_EQ(map->ZipcodeLayer()->MinimumHoleSize(), 33);
}

TEST_F(ViewListTest, PartialRedrawAndStaticLayerRemovalReachTheOtherMapViews)
{
  // One layer object is shared by pointer between the master list and both map views, which is why
  // removing it from the views must not remove it from the master.
  auto* layer = new TStaticLayer(&fZoom);
  layer->SetUniqueID("A");
  fMaster.Add(layer);
  auto* first = static_cast<TMapView*>(fList.Add(TViewList::CreateTerritoryMapView(Context())));
  auto* second = static_cast<TMapView*>(fList.Add(std::make_unique<TDistrictMapView>(
      &fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr)));
  fList.Add(std::make_unique<TStoredView>(&fAlignment, vtTerritoryTable));
  for (TMapView* map : {first, second}) {
    map->StaticLayer()->Add(layer);
    // Both views start as rendered, so that a change to dirty can be seen.
    map->SetViewState(msMainRendered);
  }

  // The test sets no handler itself: the list installs one when it adds a map view. Calling it for
  // the first view marks the second and its zip code layer dirty, but not the sender, which would
  // otherwise redraw what it has just drawn.
  ASSERT_TRUE(first->OnPartialRedraw());
  first->OnPartialRedraw()(first);
  EXPECT_EQ(first->ViewState(), msMainRendered);
  EXPECT_EQ(second->ViewState(), msDirty);
  EXPECT_EQ(second->ZipcodeLayer()->MapState(), msDirty);

  fList.DeleteStaticLayer(layer);
  EXPECT_EQ(first->StaticLayer()->Count(), 0);
  EXPECT_EQ(second->StaticLayer()->Count(), 0);
  // The master list still holds the layer at position 0 after both views have dropped it.
  EXPECT_EQ(fMaster.IndexOf(layer), 0);
}

// Five views are added but three come back, since the centre chart and the stored table do not
// survive this form. The current view must be tracked across the gaps.
TEST_F(ViewListTest, LegacyFormRoundTripsTheLevelMaps)
{
  fList.SetSeaColor(0x112233);
  fList.SetMinimumHoleSize(4);
  auto* territory = static_cast<TTerritoryMapView*>(fList.Add(TViewList::CreateTerritoryMapView(Context())));
  territory->SetHotspot(hvData, 3);
  territory->SetShowHotspot(true);
  fList.Add(std::make_unique<TStoredView>(&fAlignment, vtTerritoryCenterChart));
  fList.Add(std::make_unique<TStoredView>(&fAlignment, vtTerritoryTable));  // no record this version can write
  fList.Add(std::make_unique<TDistrictMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr));
  fList.Add(std::make_unique<TRegionMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr));
  // The district map is at position 3 here and at 1 after reading, because the two views before it
  // are gone. An index carried over unchanged would point past the end.
  fList.SetCurrentView(fList.View(3));
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  fList.Put(writer);

  TViewList read;
  TBinaryReader reader(bytes);
  read.Get(reader, Context());
  // Reading must end exactly at the last byte; a record read too short or too long would shift
  // whatever follows it.
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.View(0)->ViewType(), vtTerritoryMap);
  EXPECT_EQ(read.View(1)->ViewType(), vtDistrictMap);
  EXPECT_EQ(read.View(2)->ViewType(), vtRegionMap);
  EXPECT_EQ(read.CurrentView(), read.View(1));
  EXPECT_EQ(read.SeaColor(), 0x112233u);
  EXPECT_EQ(read.MinimumHoleSize(), 4);
  auto* back = static_cast<TTerritoryMapView*>(read.View(0));
  EXPECT_TRUE(back->ShowHotspot());
  EXPECT_EQ(back->HotspotVariable(), hvData);
  EXPECT_EQ(back->HotspotIndex(), 3);
}

TEST_F(ViewListTest, LegacyReaderSkipsCentreChartsAndStopsAtRecordsWithoutLength)
{
  // Builds a stream by hand: four leading integers, the number of views, a bare type byte for each
  // view, and the current index. Type 14 is complete with that byte alone; other types need a
  // record behind it.
  auto stream = [](std::initializer_list<std::uint8_t> types, std::int32_t current) {
    QByteArray bytes;
    TBinaryWriter w(bytes);
    for (std::int32_t v : {1, 0, 0, 0})
      w.WriteInt32(v);
    w.WriteInt32(std::int32_t(types.size()));
    for (std::uint8_t t : types)
      w.WriteUInt8(t);
    w.WriteInt32(current);
    return bytes;
  };
  {
    // Both entries are skipped, so the stored current index 1 refers to nothing and the current
    // view stays null. The index is still consumed, which brings the reader to the end.
    const QByteArray bytes = stream({14, 14}, 1);
    TBinaryReader reader(bytes);
    fList.Get(reader, Context());
    EXPECT_EQ(fList.Count(), 0);
    EXPECT_EQ(fList.CurrentView(), nullptr);
    EXPECT_TRUE(reader.AtEnd());
  }
  // Records carry no length, so the reader cannot step over a type it does not read and has to
  // fail. The 14 in front makes it first get past an entry it does skip.
  for (std::uint8_t type : {0, 2, 3, 15, 200}) {
    const QByteArray bytes = stream({14, type}, 0);
    TBinaryReader reader(bytes);
    TViewList list;
    try {
      list.Get(reader, Context());
      // Reached only if no exception came. EXPECT_THROW would not do here, since the message is
      // also searched for the type number.
      ADD_FAILURE() << "type " << int(type);
    } catch (const std::runtime_error& e) {
      EXPECT_NE(QString(e.what()).indexOf(QString::number(type)), -1) << e.what();
    }
  }
  // Tables whose record is missing fail the load too.
  for (std::uint8_t type : {6, 12}) {
    const QByteArray bytes = stream({14, type}, 0);
    TBinaryReader reader(bytes);
    TViewList list;
    EXPECT_THROW(list.Get(reader, Context()), std::runtime_error) << int(type);
  }
  // A territory map record cut short fails the load.
  QByteArray bytes;
  TBinaryWriter w(bytes);
  for (std::int32_t v : {1, 0, 0, 0, 1})
    w.WriteInt32(v);
  TViewList source;
  source.Add(TViewList::CreateTerritoryMapView(Context()))->Put(w);
  // No current index follows the map in this stream, so the 12 bytes removed all come from the
  // map's own record.
  bytes.chop(12);
  TBinaryReader reader(bytes);
  TViewList list;
  EXPECT_THROW(list.Get(reader, Context()), std::runtime_error);
}

TEST_F(ViewListTest, LegacyDistrictAndRegionTablesAreRead)
{
  QByteArray bytes;
  TBinaryWriter w(bytes);
  // The last value is the count of 4: map, region table, district table and centre chart. Three
  // views remain, since the centre chart yields none.
  for (std::int32_t v : {1, 0, 0, 0, 4})
    w.WriteInt32(v);
  TViewList::CreateTerritoryMapView(Context())->Put(w);
  TRegionTableView(nullptr, &fAlignment).Put(w);
  TDistrictTableView districts(nullptr, &fAlignment);
  // A sort type is chosen so that the district table's fields can be recognised after reading.
  districts.SetSortType(dsName);
  districts.Put(w);
  w.WriteUInt8(14);  // a centre chart: its type byte alone
  w.WriteInt32(1);
  TBinaryReader reader(bytes);
  fList.Get(reader, Context());
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_EQ(fList.Count(), 3);
  EXPECT_EQ(fList.View(0)->ViewType(), vtTerritoryMap);
  EXPECT_NE(dynamic_cast<TRegionTableView*>(fList.View(1)), nullptr);
  const auto* table = dynamic_cast<TDistrictTableView*>(fList.View(2));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->SortType(), dsName);
  // The skipped entry stands behind the current one, so the stored index 1 still means the region
  // table.
  EXPECT_EQ(fList.CurrentView(), fList.View(1));
  // The base record is the type byte and the table-view version.
  QByteArray one;
  TBinaryWriter single(one);
  fList.View(1)->Put(single);
  // Five bytes: type 12, which is 0c, then version 1 as a little-endian 32-bit integer. Anything
  // the base class adds to its record shows up here.
  EXPECT_EQ(one, QByteArray::fromHex("0c01000000"));
}

TEST_F(ViewListTest, ThematicStylesCatalogueAndDefault)
{
  const QString common = GetDataFolder("Common");
  const QString ini = GetIniFileName("Terivane");
  // These are real files in the data folder, so leftovers from an earlier run would change both
  // the catalogue and the stored default.
  QFile::remove(ini);
  for (const QString& f : QDir(common).entryList({"*.tsf"}))
    QFile::remove(common + f);
  // With no style files the catalogue is empty, and the default is null; callers have to check for
  // it.
  TViewList empty;
  EXPECT_TRUE(empty.ThematicStyle().empty());
  EXPECT_EQ(empty.GetDefaultThematicStyle(), nullptr);

  // Each section of a file becomes a style of that name, and the file's base name becomes its
  // category. The key is there to make the section exist.
  auto writeStyles = [&](const QString& name, const QStringList& sections) {
    TIniFile file(common + name);
    for (const QString& s : sections)
      file.WriteInteger(s, "Count", 0);
    file.UpdateFile();
  };
  writeStyles("seq.tsf", {"Reds", "Blues"});
  writeStyles("alpha.tsf", {"Z"});
  writeStyles("Div.tsf", {"Spectral"});
  writeStyles("ignored.ini", {"Other"});
  // Created after the files are written, as the styles are expected from this list.
  TViewList list;
  QStringList names;
  for (const auto& s : list.ThematicStyle())
    names << s->Category() + "/" + s->Name();
  // Categories sort by character code, so the capital in "Div" comes before "alpha". Within "seq"
  // the names are sorted as well, although Reds was written first, and the .ini file contributes
  // nothing.
  EXPECT_EQ(names, (QStringList{"Div/Spectral", "alpha/Z", "seq/Blues", "seq/Reds"}));

  // With no default stored, the first style is taken and also written to the settings file, so
  // this getter has a lasting effect.
  TThematicStyle* first = list.GetDefaultThematicStyle();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), "Spectral");
  EXPECT_EQ(TIniFile(ini).ReadString("Thematic Styles", "Category"), "Div");
  // Entry 3 is seq/Reds. The category is stored along with the name, since a name alone need not
  // be unique across files.
  list.SetDefaultThematicStyle(list.ThematicStyle()[3].get());
  EXPECT_EQ(list.GetDefaultThematicStyle(), list.ThematicStyle()[3].get());
  EXPECT_EQ(TIniFile(ini).ReadString("Thematic Styles", "Style"), "Reds");
  for (const QString& f : QDir(common).entryList({"*.tsf"}))
    QFile::remove(common + f);
}

TEST_F(ViewListTest, LegacyFormRoundTripsTheThematicMaps)
{
  // The null pointer passed in only carries the view class for the template to deduce; it is never
  // dereferenced.
  auto make = [this]<class TView>(TView*) {
    fList.Add(std::make_unique<TView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr));
  };
  make(static_cast<TThematicZipcodeMapView*>(nullptr));
  make(static_cast<TThematicTerritoryMapView*>(nullptr));
  make(static_cast<TTerritoryMapOverUnder*>(nullptr));
  make(static_cast<TBivariateThematicMap*>(nullptr));
  static_cast<TThematicZipcodeMapView*>(fList.View(0))->SetHideUnassigned(true);
  static_cast<TTerritoryMapOverUnder*>(fList.View(2))->SetShading(false);
  // The bivariate map keeps only its map-view record: its settings start
  // from their defaults when read.
  auto* bivariate = static_cast<TBivariateThematicMap*>(fList.View(3));
  // The divide is left out of the record and comes back as 0. ShowWorld belongs to the map-view
  // part, so its false value returns.
  bivariate->SetXDivide(42);
  bivariate->SetShowWorld(false);
  fList.SetCurrentView(fList.View(3));
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  fList.Put(writer);

  TViewList read;
  TBinaryReader reader(bytes);
  read.Get(reader, Context());
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_EQ(read.Count(), 4);
  EXPECT_TRUE(static_cast<TThematicZipcodeMapView*>(read.View(0))->HideUnassigned());
  EXPECT_EQ(read.View(1)->ViewType(), vtThematicTerritoryMap);
  EXPECT_FALSE(static_cast<TTerritoryMapOverUnder*>(read.View(2))->Shading());
  auto* back = dynamic_cast<TBivariateThematicMap*>(read.View(3));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(read.CurrentView(), back);
  EXPECT_FALSE(back->ShowWorld());
  EXPECT_EQ(back->XDivide(), 0);

  // Cut anywhere inside the last record, the load fails with the reader's error.
  for (int cut : {5, 40})
  {
    // The stream ends with the four-byte current index, so cutting 5 bytes already takes one byte
    // from the last record, and 40 reaches further into it.
    TBinaryReader shortReader(bytes.left(bytes.size() - cut));
    TViewList list;
    EXPECT_THROW(list.Get(shortReader, Context()), std::runtime_error) << cut;
  }
}

#include <QTemporaryDir>

#include "TestSupport.h"

TEST_F(ViewListTest, PythonMadeThematicViewsOpenAndSaveBackEqual)
{
  QTemporaryDir dir;
  const QString made = dir.filePath("made.json"), saved = dir.filePath("saved.json");
  // The values agree with each other, as in a real project: an average of 20 with 0.25 and -0.3
  // gives bounds of 25 and 14, and each legend repeats its view's settings. A view that
  // recalculates or copies them therefore still writes what was read.
  const char* maker = R"(
import json, sys
legend = {'Visible': True, 'Font': 'Oswald', 'Font Size': 12, 'Minimum Font Size': 7, 'Auto Size': False,
          'Centers Legend Visible': False}
style = {'Name': 'Greens', 'Category': 'Seq', 'Data Type': 'zdtData', 'Data Index': 0, 'Updating': False,
         'Reversed': True, 'Minimum': 1.5, 'Maximum': 9.25,
         'Thematic Elements': [{'Start Value': 1.5, 'End Value': 4.0, 'Color': 255, 'Index': 0},
                               {'Start Value': 4.0, 'End Value': 9.25, 'Color': 65280, 'Index': 1}]}
views = {
  'Thematic Zip Code Map': [{'View Index': 1, 'Data Index': 0, 'Data Type': 'zdtData', 'Thematic Categories': style,
      'Hide Unassigned': True, 'Thematic Legend': dict(legend, **{'Type': 'ltZipcode', 'Maximum Number of Lines': 4})}],
  'Thematic Territory Map': [{'View Index': 2, 'Data Index': 3, 'Data Type': 'zdtSegmentCount',
      'Thematic Categories': dict(style, **{'Data Type': 'zdtSegmentCount', 'Data Index': 3}),
      'Thematic Legend': dict(legend, **{'Type': 'ltTerritory', 'Maximum Number of Lines': 7})}],
  'Over-Under Territory Map': [{'View Index': 3, 'Data Type': 'tdtAccountCount', 'Data Index': 0, 'Over Color': 204,
      'Under Color': 13369344, 'Maximum': 40.0, 'Minimum': 2.0, 'Average': 20.0, 'Upper Bound Value': 25.0,
      'Upper Bound Percentage': 0.25, 'Lower Bound Value': 14.0, 'Lower Bound Percentage': -0.3, 'Shading': True,
      'Over-Under Legend': dict(legend, **{'Data Type': 'tdtAccountCount', 'Data Index': 0, 'Lower Bound': 14.0,
                                           'Upper Bound': 25.0, 'Under Color': 13369344, 'Over Color': 204})}],
  'Bivariate Map': [{'View Index': 4, 'X Data Series': 'tdtZipCount', 'X Data Index': 0,
      'Y Data Series': 'tdtAccountCount', 'Y Data Index': 0, 'X Break Point': 3.5, 'Y Break Point': 1.0,
      'Color High-High': 16777215, 'Color High-Low': 7504123, 'Color Low-High': 13429701, 'Color Low-Low': 16777215,
      'Bivariate Legend': dict(legend, **{'X Data Series': 'tdtZipCount', 'X Data Index': 0,
          'Y Data Series': 'tdtAccountCount', 'Y Data Index': 0, 'X Break Point': 3.5, 'Y Break Point': 1.0,
          'Color High-High': 16777215, 'Color High-Low': 7504123, 'Color Low-High': 13429701,
          'Color Low-Low': 16777215})}],
}
json.dump(views, open(sys.argv[1], 'w'))
)";
  const TPeerResult make = RunPeerPython(maker, {made});
  ASSERT_EQ(make.fExitCode, 0) << make.fStderr.toStdString();
  QFile in(made);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  fList.ReadProperties(JsonParse(in.readAll()), Context());
  // Four views are stored without a territory map. The default one is added in front, which
  // matches the stored indexes 1 to 4.
  ASSERT_EQ(fList.Count(), 5);
  EXPECT_NE(dynamic_cast<TThematicZipcodeMapView*>(fList.View(1)), nullptr);
  EXPECT_NE(dynamic_cast<TThematicTerritoryMapView*>(fList.View(2)), nullptr);
  EXPECT_NE(dynamic_cast<TTerritoryMapOverUnder*>(fList.View(3)), nullptr);
  EXPECT_NE(dynamic_cast<TBivariateThematicMap*>(fList.View(4)), nullptr);
  TJsonWriter writer(false);
  fList.WriteProperties(writer);
  QFile out(saved);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(writer.Text());
  out.close();
  // Every member the maker wrote comes back equal and in the same order
  // (the map view's own members come first).
  const TPeerResult same = RunPeerPython(R"(
import json, sys
made = json.load(open(sys.argv[1]), object_pairs_hook=lambda p: p)
saved = dict(json.load(open(sys.argv[2]), object_pairs_hook=lambda p: p))
def check(a, b, where):
    if isinstance(a, list) and a and isinstance(a[0], tuple):
        kb = [k for k, _ in b]
        ka = [k for k, _ in a]
        assert [k for k in kb if k in ka] == ka, (where, ka, kb)
        db = dict(b)
        for k, v in a:
            check(v, db[k], where + '/' + k)
    elif isinstance(a, list):
        assert len(a) == len(b), where
        for i, (x, y) in enumerate(zip(a, b)):
            check(x, y, where + '/%d' % i)
    else:
        assert a == b, (where, a, b)
for name, array in made:
    check(array, saved[name], name)
print('ok')
)",
                                         {made, saved});
  // The script keeps objects as lists of pairs, so order remains visible. The view may write extra
  // members, but the maker's must keep their relative order, arrays their length, and single
  // values must be equal; 40 and 40.0 count as equal in Python. A failed assert gives a nonzero
  // exit code and names the path of the member.
  EXPECT_EQ(same.fExitCode, 0) << same.fStderr.toStdString() << same.fStdout.toStdString();
}

namespace {

// Does nothing when called; the test only needs an object whose address it can recognise in the
// table view.
class TNoPopup : public ITablePopup {
public:
  void Clear() override {}
  void AddItem(const QString&, int, std::function<void(int)>) override {}
  void PopupAtCursor() override {}
};

}  // namespace

TEST_F(ViewListTest, TableViewsAreWiredAndKeptInStep)
{
  TCommandCenter center(&fAlignment, nullptr, nullptr);
  TTableGrid grid;
  TTableIcon icon;
  TNoPopup popup;
  int shown = 0, stops = 0;
  // All controls are given to the list before a table exists, so the table, built with a null
  // argument, can only get them when it is added.
  fList.SetCommandCenter(&center);
  fList.SetTableGrid(&grid);
  fList.SetTableIcon(&icon);
  fList.SetTablePopup(&popup);
  fList.SetOnMapShow([&](TCustomView*) { ++shown; });
  fList.Add(TViewList::CreateTerritoryMapView(Context()));
  auto* table = static_cast<TTerritoryTableView*>(fList.Add(std::make_unique<TTerritoryTableView>(nullptr)));
  EXPECT_EQ(fList.GetTerritoryTableView(), table);
  EXPECT_EQ(table->CommandCenter(), &center);
  EXPECT_EQ(table->Grid(), &grid);
  EXPECT_EQ(table->TableIcon(), &icon);
  EXPECT_EQ(table->TablePopup(), &popup);
  ASSERT_TRUE(table->OnShowMap());
  // The table's own handler leads to the callback set on the list, so one callback serves the
  // tables added to it.
  table->OnShowMap()(table);
  EXPECT_EQ(shown, 1);
  // Setters reach the table views added before.
  TTableGrid other;
  fList.SetTableGrid(&other);
  EXPECT_EQ(table->Grid(), &other);
  // Unlike the map callback, this one is set after the table was added and must still reach it.
  fList.SetOnStopMouseZoom([&](TCustomView*) { ++stops; });
  table->OnStopMouseZoom()(table);
  EXPECT_EQ(stops, 1);
  // Null is passed on like any other value, so that the table does not keep a command center that
  // is going away.
  fList.SetCommandCenter(nullptr);
  EXPECT_EQ(table->CommandCenter(), nullptr);
}

TEST_F(ViewListTest, StoredTerritoryTablesReadAsTableViews)
{
  Read(R"({"Territory Map": [{"View Index": 0}],
           "Territory Table": [{"View Index": 1, "Sort Type": "tsArea", "Sort Direction": "sdAscending"}]})");
  ASSERT_EQ(fList.Count(), 2);
  auto* table = dynamic_cast<TTerritoryTableView*>(fList.View(1));
  ASSERT_TRUE(table);
  // The alignment is not part of the JSON; it comes from the context given to the reader.
  EXPECT_EQ(table->Alignment(), &fAlignment);
  EXPECT_EQ(table->SortType(), tsArea);
  // The legacy form: a territory map and a territory table, written and
  // read back.
  QByteArray bytes;
  TBinaryWriter w(bytes);
  // This time the list holds a real table view, so it does write a record, unlike the TStoredView
  // in the level map test.
  fList.Put(w);
  TViewList back;
  TBinaryReader r(bytes);
  back.Get(r, Context());
  EXPECT_TRUE(r.AtEnd());
  ASSERT_EQ(back.Count(), 2);
  auto* read = dynamic_cast<TTerritoryTableView*>(back.View(1));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->SortType(), tsArea);
  EXPECT_EQ(read->SortDirection(), sdAscending);
}

namespace {

TEST_F(ViewListTest, ChartsAreWiredToTheirControlsAndFont)
{
  // Two charts are used to tell the wiring apart: value charts draw on the first, centre charts on
  // the second.
  TChart chart, simple;
  TTableGrid grid;
  fList.SetChartFontName("Arial");
  fList.SetChartFontSize(9);
  fList.SetChart(&chart);
  fList.SetChartGrid(&grid);
  fList.SetSimpleChart(&simple);
  int clicks = 0;
  fList.SetOnClickSimpleChartSeries([&](TChart&, int, int) { ++clicks; });
  // Neither the entries nor the document name a font, and no territory map is stored. The default
  // map takes position 0, so the charts keep their indexes 1 to 3.
  Read(R"({"Territory Chart": [{"View Index": 1, "Chart Series": "tdtZipCount"}, {"View Index": 2, "Chart Series": "tdtNoSuch"}],
           "Territory Center Analysis": [{"View Index": 3}]})");
  ASSERT_EQ(fList.Count(), 4);
  auto* value = dynamic_cast<TSimpleTerritoryChartView*>(fList.View(1));
  auto* centre = dynamic_cast<TTerritoryCenterChartView*>(fList.View(3));
  ASSERT_TRUE(value && centre);
  EXPECT_EQ(value->Chart(), &chart);
  EXPECT_EQ(value->Grid(), &grid);
  EXPECT_EQ(centre->Chart(), &simple);
  // The view's own "Font" replaces the chart font given when it was added.
  EXPECT_EQ(value->FontName(), "");
  fList.SetChartFontName("Oswald");
  // A later change of the list's font reaches the value chart even though reading had emptied its
  // name.
  EXPECT_EQ(value->FontName(), "Oswald");
  EXPECT_EQ(centre->FontName(), "");  // centre charts keep theirs
  EXPECT_EQ(fList.ChartCount(), 2);
  // The chart with the unknown series name is removed. The count of 2 before covers the two
  // territory charts and leaves out the centre chart.
  fList.DeleteInvalidViews();
  EXPECT_EQ(fList.ChartCount(), 1);
  centre->SetChartType(cctRadius);
  // Setting up the view connects the click handler to the chart; calling it by hand must end in
  // the callback that was given to the list.
  centre->SetupView();
  ASSERT_TRUE(simple.fOnClickSeries);
  simple.fOnClickSeries(simple, 0, 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ViewListTest, LegacyValueChartsReadAndCentreChartsAreSkipped)
{
  TViewList source;
  source.Add(TViewList::CreateTerritoryMapView(Context()));
  auto value = std::make_unique<TSimpleTerritoryChartView>(&fAlignment);
  value->SetChartType(tdtAccountCount, 0);
  // The overage flag is part of the binary record, unlike the under capacity flag, so it is a
  // setting that can show the record was read.
  value->SetShowOverage(false);
  source.Add(std::move(value));
  // Placed last, the centre chart also tests that the reader gets past it to the current index and
  // the end of the stream.
  source.Add(std::make_unique<TTerritoryCenterChartView>(&fAlignment, nullptr));
  QByteArray bytes;
  TBinaryWriter w(bytes);
  source.Put(w);
  TBinaryReader reader(bytes);
  fList.Get(reader, Context());
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_EQ(Types(), (std::vector<TViewType>{vtTerritoryMap, vtTerritoryChart}));
  auto* back = dynamic_cast<TSimpleTerritoryChartView*>(fList.View(1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ChartSeries(), tdtAccountCount);
  EXPECT_FALSE(back->ShowOverage());
}

}  // namespace
