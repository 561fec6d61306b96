/*
 * Checks how a batch of tagged territories, districts and regions gets new IDs and names. A test
 * lays out a small grid alignment, tags the items of the batch, sets the options and calls
 * DoRename, which fills a list pairing old with new values and leaves the model as it was. The
 * test then looks up entries by old ID, or hands the rename to fCenter.BatchRename, which applies
 * it as one undoable step. The tests of prefixes, digit counts and the JSON form of the settings
 * run no batch.
 */
#include <QHash>
#include <functional>

#include "AlignmentFixture.h"
#include "commands/AutoRename.h"
#include "map/layers/TownLayer.h"

namespace {

// Cells are unit squares: column c lies at longitude -80 + c, row r at
// latitude 35 + r, so west to east is the column order and south to north
// the row order.
struct AutoRename : TAlignmentFixture {
  // Tag 1 puts the territory in the batch. Pass 0 for one that must stay outside it; its ID then
  // counts as taken.
  TTerritory* Batch(const QString& id, std::initializer_list<std::pair<int, int>> cells, int tag = 1)
  {
    TTerritory* t = AddTerritory(id, cells);
    t->SetTag(tag);
    return t;
  }

  // The callback runs before DoRename because the list is computed from the options in force at
  // that call. Nothing is applied here, so a test can call this repeatedly on an unchanged model.
  // The caller owns the result and may move it into fCenter.BatchRename.
  std::unique_ptr<TAutoRename> Rename(const std::function<void(TAutoRename&)>& settings)
  {
    auto rename = std::make_unique<TAutoRename>(&fAlignment);
    settings(*rename);
    rename->DoRename();
    return rename;
  }

  // "(none)" means the item is not in the batch. An item of the batch that keeps its ID is found
  // and returns that same ID.
  static QString NewIDOf(const TAutoRename& rename, const QString& oldID)
  {
    for (TRenameAction* a : rename.RenameList())
      if (a->OldID() == oldID)
        return a->NewID();
    return "(none)";
  }
};

TEST_F(AutoRename, PrefixesComeFromTheLevelWords)
{
  fAlignment.Territory().SetTerritoryName("Area");
  fAlignment.District().SetDistrictName("");
  // A prefix is the first letter of the level's name as it stands when the object is built: Area
  // gives A, and the empty district name still gives D.
  TAutoRename rename(&fAlignment);
  EXPECT_EQ(rename.TerritoryPrefix(), "A");
  EXPECT_EQ(rename.DistrictPrefix(), "D");
  EXPECT_EQ(rename.RegionPrefix(), "R");
  fAlignment.Territory().SetTerritoryName("");
  EXPECT_EQ(TAutoRename(&fAlignment).TerritoryPrefix(), "T");
}

TEST_F(AutoRename, DigitCountsAreTakenOffTheNaturalLogarithm)
{
  // Zero has no logarithm, yet it has to give one digit. The other rows sit around powers of ten,
  // where the count steps up.
  const std::pair<int, int> table[] = {{0, 1}, {1, 1}, {9, 1}, {10, 2}, {11, 2}, {99, 2}, {100, 3}, {999, 3},
                                       {1000, 3}, {1001, 4}, {10000, 5}};
  for (auto [m, digits] : table)
    EXPECT_EQ(TAutoRename::DigitsFor(m), digits) << m;
  // The digit count is a minimum width. 7 in three digits is padded to 007, 1234 in two digits
  // keeps its four, and a width of zero or less adds no padding.
  EXPECT_EQ(TAutoRename::FormatNumber(7, 3), "007");
  EXPECT_EQ(TAutoRename::FormatNumber(1234, 2), "1234");
  EXPECT_EQ(TAutoRename::FormatNumber(7, 0), "7");
  EXPECT_EQ(TAutoRename::FormatNumber(0, -1), "0");
}

// The territories of two districts outside the batch, D0101 and D0102.
struct TwoDistricts : AutoRename {
  TTerritory *a, *b, *c, *d, *e;
  // From west to east the order is a, c, e, b, d, which mixes the two districts, so numbers that
  // restart per district differ from numbers that run on. The districts are not tagged, so the
  // batch holds just the five territories.
  TwoDistricts()
  {
    a = Batch("a", {{0, 0}});
    b = Batch("b", {{0, 3}});
    c = Batch("c", {{1, 1}});
    d = Batch("d", {{2, 4}});
    e = Batch("e", {{3, 2}});
    AddDistrict("D0101", {a, b});
    AddDistrict("D0102", {c, d, e});
  }
};

// An ID is the prefix, the district's number and the territory's own number. With a restart c, e
// and d count 01, 02, 03 inside D0102, so d becomes T010203. Running on, d is the fifth from the
// west and becomes T010205. With a restart the district number is written even when
// includeDistricts is off, since T01 would otherwise come up once per district.
TEST_F(TwoDistricts, TerritoryNumbersByDistrict)
{
  struct TCase {
    const char* name;
    bool reset;
    bool includeDistricts;
    std::vector<QString> ids;  // a, b, c, d, e
  };
  // West to east: a, c, e, b, d.
  const TCase cases[] = {
      {"restart per district", true, true, {"T010101", "T010102", "T010201", "T010203", "T010202"}},
      {"running numbers with districts", false, true, {"T010101", "T010104", "T010202", "T010205", "T010203"}},
      {"running numbers alone", false, false, {"T01", "T04", "T02", "T05", "T03"}},
      // Without district numbers a restart has nothing to restart on.
      {"restart without districts", true, false, {"T010101", "T010102", "T010201", "T010203", "T010202"}},
  };
  for (const TCase& k : cases) {
    auto rename = Rename([&](TAutoRename& r) {
      r.SetRenameScope({rsTerritoryID});
      r.SetDirection(rdWestEast);
      r.SetTerritoryPrefix("T");
      r.SetTerritoryResetCount(k.reset);
      r.SetTerritoryIncDistricts(k.includeDistricts);
    });
    const std::vector<QString> got{NewIDOf(*rename, "a"), NewIDOf(*rename, "b"), NewIDOf(*rename, "c"),
                                   NewIDOf(*rename, "d"), NewIDOf(*rename, "e")};
    EXPECT_EQ(got, k.ids) << k.name;
    // Nothing in the model changes until the batch is applied.
    EXPECT_EQ(a->ID(), "a");
  }
}

TEST_F(TwoDistricts, ApplyUndoAndRedoKeepTheDictionary)
{
  auto rename = Rename([](TAutoRename& r) {
    r.SetRenameScope({rsTerritoryID});
    r.SetDirection(rdWestEast);
  });
  // The command center takes ownership on the next line, so the list is read through this pointer.
  // It stays valid while the step is in the history.
  TAutoRename* batch = rename.get();
  fCenter.BatchRename(std::move(rename));
  EXPECT_EQ(fCenter.Count(), 1);
  EXPECT_EQ(a->ID(), "T010101");
  // Find goes through the list's dictionary. Both keys are checked because an ID changed on the
  // territory alone would leave it reachable under the old one.
  EXPECT_EQ(fAlignment.Territory().Find("T010203"), d);
  EXPECT_EQ(fAlignment.Territory().Find("d"), nullptr);
  EXPECT_EQ(batch->RenameList().size(), 5u);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Territory().Find("d"), d);
  EXPECT_EQ(fAlignment.Territory().Find("T010203"), nullptr);
  EXPECT_EQ(d->ID(), "d");
  fCenter.Redo();
  EXPECT_EQ(fAlignment.Territory().Find("T010203"), d);
  // Five entries after apply, undo and redo show that no stale key was left behind.
  EXPECT_EQ(fAlignment.Territory().Lookup().size(), 5);
}

TEST_F(TwoDistricts, AnIDOutsideTheBatchIsSkipped)
{
  // Tag 0 keeps this territory out of the batch, but its ID is in use. Number 01 in D0101 would
  // give T010101 again, so it is passed over and the two territories there get 02 and 03.
  TTerritory* outside = Batch("T010101", {{5, 5}}, 0);
  AddDistrict("D0103", {outside});
  auto rename = Rename([](TAutoRename& r) {
    r.SetRenameScope({rsTerritoryID});
    r.SetDirection(rdWestEast);
  });
  EXPECT_EQ(NewIDOf(*rename, "a"), "T010102");
  EXPECT_EQ(NewIDOf(*rename, "b"), "T010103");
  EXPECT_EQ(NewIDOf(*rename, "T010101"), "(none)");
}

TEST_F(AutoRename, ATerritoryWithoutADistrictCarriesZeros)
{
  TTerritory* inDistrict = Batch("x", {{0, 0}});
  TTerritory* alone = Batch("y", {{0, 1}});
  TDistrict* d = AddDistrict("D0101", {inDistrict});
  AddRegion("R01", {d});
  // y has no district, so zeros as wide as the parent numbers stand in: two region digits and two
  // district digits give 0000, followed by its own 01. x takes 0101 from D0101. Both can be number
  // 01 because territories without a district are counted as a group of their own.
  auto rename = Rename([](TAutoRename& r) { r.SetRenameScope({rsTerritoryID}); });
  EXPECT_EQ(rename->UnassignedRegionID(), "00");
  EXPECT_EQ(rename->UnassignedDistrictID(), "0000");
  EXPECT_EQ(NewIDOf(*rename, "y"), "T000001");
  EXPECT_EQ(NewIDOf(*rename, "x"), "T010101");
  (void)alone;
}

TEST_F(AutoRename, DigitsAreRaisedToHoldTheLastNumber)
{
  Batch("x", {{0, 0}});
  Batch("y", {{0, 1}});
  Batch("z", {{0, 2}});
  // Three territories starting at 9 end at 9 + 3 - 1 = 11, so the requested single digit is raised
  // to 2. The wider field applies from the first number on, hence T09 and not T9.
  auto rename = Rename([](TAutoRename& r) {
    r.SetRenameScope({rsTerritoryID});
    r.SetDirection(rdWestEast);
    r.SetTerritoryResetCount(false);
    r.SetTerritoryIncDistricts(false);
    r.SetTerritoryStartNumber(9);
    r.SetTerritoryDigits(1);
  });
  EXPECT_EQ(rename->TerritoryDigits(), 2);
  EXPECT_EQ(NewIDOf(*rename, "x"), "T09");
  EXPECT_EQ(NewIDOf(*rename, "y"), "T10");
  EXPECT_EQ(NewIDOf(*rename, "z"), "T11");
}

TEST_F(AutoRename, DirectionsOrderTheNumbers)
{
  // x lies north-west, y in the middle, z south-east.
  Batch("x", {{4, 0}});
  Batch("y", {{2, 2}});
  Batch("z", {{0, 4}});
  // The IDs are listed for x, y, z. On this diagonal west to east gives the same order as north to
  // south, and the two opposite directions agree as well. Going east to west, z comes first and
  // gets T01.
  const std::pair<TRenameDirection, std::vector<QString>> table[] = {
      {rdEastWest, {"T03", "T02", "T01"}},
      {rdWestEast, {"T01", "T02", "T03"}},
      {rdNorthSouth, {"T01", "T02", "T03"}},
      {rdSouthNorth, {"T03", "T02", "T01"}},
  };
  for (const auto& row : table) {
    const TRenameDirection direction = row.first;
    const std::vector<QString>& ids = row.second;
    auto rename = Rename([&](TAutoRename& r) {
      r.SetRenameScope({rsTerritoryID});
      r.SetDirection(direction);
      r.SetTerritoryIncDistricts(false);
      r.SetTerritoryResetCount(false);
    });
    // The extra parentheses keep the commas of the braced list from being read as macro argument
    // separators.
    EXPECT_EQ((std::vector<QString>{NewIDOf(*rename, "x"), NewIDOf(*rename, "y"), NewIDOf(*rename, "z")}), ids)
        << int(direction);
  }
}

TEST_F(AutoRename, IDsOfTheBatchCanBeSwapped)
{
  // Each territory holds the ID the other is about to get. IDs inside the batch do not count as
  // taken; otherwise the western one would pass over T01 and T02 and end up as T03.
  TTerritory* east = Batch("T01", {{0, 3}});
  TTerritory* west = Batch("T02", {{0, 0}});
  auto rename = Rename([](TAutoRename& r) {
    r.SetRenameScope({rsTerritoryID});
    r.SetDirection(rdWestEast);
    r.SetTerritoryIncDistricts(false);
    r.SetTerritoryResetCount(false);
  });
  // While the batch is applied, one territory receives an ID that the dictionary still has under
  // the other. The lookups below show that neither entry is lost, in either direction.
  fCenter.BatchRename(std::move(rename));
  EXPECT_EQ(west->ID(), "T01");
  EXPECT_EQ(east->ID(), "T02");
  EXPECT_EQ(fAlignment.Territory().Find("T01"), west);
  fCenter.Undo();
  EXPECT_EQ(fAlignment.Territory().Find("T01"), east);
  EXPECT_EQ(fAlignment.Territory().Find("T02"), west);
}

TEST_F(AutoRename, TwoItemsWithOneIDStopTheBatch)
{
  TTerritory* x = Batch("x", {{0, 0}});
  TDistrict* one = AddDistrict("D1", {x});
  TDistrict* two = AddDistrict("D2", {});
  one->SetTag(1);
  two->SetTag(1);
  two->SetID("D1");  // the list's dictionary still knows it as D2
  TAutoRename rename(&fAlignment);
  rename.SetRenameScope({rsDistrictID, rsTerritoryID});
  // A try block instead of EXPECT_THROW lets the message be checked too. The error comes out of
  // DoRename, before there is a batch to apply, so the territory keeps its ID.
  try {
    rename.DoRename();
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  EXPECT_EQ(x->ID(), "x");
}

TEST_F(AutoRename, AllThreeLevelsCarryTheirParentsNumbers)
{
  TTerritory* t1 = Batch("t1", {{0, 0}});
  TTerritory* t2 = Batch("t2", {{0, 1}});
  TTerritory* t3 = Batch("t3", {{0, 4}});
  TDistrict* west = AddDistrict("w", {t1, t2});
  TDistrict* east = AddDistrict("e", {t3});
  TRegion* region = AddRegion("r", {west, east});
  west->SetTag(1);
  east->SetTag(1);
  region->SetTag(1);
  // Parents in the batch pass on their new numbers, not their current ones. The region r becomes
  // R01, so e, its second district from the west, becomes D0102, and t3 inside it starts again as
  // T010201. This needs the parents to be numbered before their children.
  auto rename = Rename([](TAutoRename& r) {
    r.SetRenameScope({rsRegionID, rsDistrictID, rsTerritoryID});
    r.SetDirection(rdWestEast);
  });
  EXPECT_EQ(NewIDOf(*rename, "r"), "R01");
  EXPECT_EQ(NewIDOf(*rename, "w"), "D0101");
  EXPECT_EQ(NewIDOf(*rename, "e"), "D0102");
  EXPECT_EQ(NewIDOf(*rename, "t1"), "T010101");
  EXPECT_EQ(NewIDOf(*rename, "t2"), "T010102");
  EXPECT_EQ(NewIDOf(*rename, "t3"), "T010201");
  // Regions first, then districts, then territories.
  ASSERT_EQ(rename->RenameList().size(), 6u);
  EXPECT_EQ(rename->RenameList()[0]->OldID(), "r");
  EXPECT_EQ(rename->RenameList()[1]->OldID(), "w");
  // The move leaves rename empty, so the list has to be read before this line.
  fCenter.BatchRename(std::move(rename));
  EXPECT_EQ(fAlignment.Region().Find("R01"), region);
  EXPECT_EQ(fAlignment.District().Find("D0102"), east);
  EXPECT_EQ(region->Name(), "r");  // district and region names stay
  fCenter.Undo();
  EXPECT_EQ(fAlignment.District().Find("e"), east);
  EXPECT_EQ(fAlignment.Region().Find("r"), region);
}

TEST_F(AutoRename, AParentWhoseLevelIsNotRenumberedGivesItsCurrentNumber)
{
  TTerritory* t = Batch("t", {{0, 0}});
  TDistrict* d = AddDistrict("D0307", {t});
  TRegion* region = AddRegion("R05", {d});
  d->SetTag(1);
  region->SetTag(1);
  // The district is renumbered, its region (in the batch) is not.
  auto districts = Rename([](TAutoRename& r) { r.SetRenameScope({rsDistrictID}); });
  // The region gives 05 from its ID R05 and the district is the first in it, hence D0501. The
  // region is listed because it is tagged, with a new ID equal to its old one.
  EXPECT_EQ(NewIDOf(*districts, "D0307"), "D0501");
  EXPECT_EQ(NewIDOf(*districts, "R05"), "R05");
  // The territory is renumbered, its district (in the batch) is not.
  auto territories = Rename([](TAutoRename& r) { r.SetRenameScope({rsTerritoryID}); });
  // The first rename was not applied, so the district is still D0307 and gives 0307, followed by
  // the territory's own 01.
  EXPECT_EQ(NewIDOf(*territories, "t"), "T030701");
}

TEST_F(AutoRename, DistrictsRestartPerRegionOrRunOn)
{
  // The territories have tag 0 and stay out of the batch. They give the districts their positions,
  // at columns 0, 2 and 4, so the district of R02 lies between the two of R01.
  TDistrict* d1 = AddDistrict("d1", {Batch("t1", {{0, 0}}, 0)});
  TDistrict* d2 = AddDistrict("d2", {Batch("t2", {{0, 2}}, 0)});
  TDistrict* d3 = AddDistrict("d3", {Batch("t3", {{0, 4}}, 0)});
  AddRegion("R01", {d1, d3});
  AddRegion("R02", {d2});
  for (TDistrict* d : {d1, d2, d3})
    d->SetTag(1);
  struct TCase {
    bool reset, includeRegions;
    std::vector<QString> ids;
  };
  // d3 is third from the west but second in R01. It gets D0102 with a restart, D0103 when the
  // numbers run on, and D03 without region numbers.
  const TCase cases[] = {{true, true, {"D0101", "D0201", "D0102"}},
                         {false, true, {"D0101", "D0202", "D0103"}},
                         {false, false, {"D01", "D02", "D03"}}};
  for (const TCase& k : cases) {
    auto rename = Rename([&](TAutoRename& r) {
      r.SetRenameScope({rsDistrictID});
      r.SetDirection(rdWestEast);
      r.SetDistrictResetCount(k.reset);
      r.SetDistrictsIncRegions(k.includeRegions);
    });
    EXPECT_EQ((std::vector<QString>{NewIDOf(*rename, "d1"), NewIDOf(*rename, "d2"), NewIDOf(*rename, "d3")}), k.ids)
        << k.reset << k.includeRegions;
  }
}

TEST_F(AutoRename, TerritoryNamesFromZipCodesOrTheBiggestTown)
{
  // An L of three cells: (0,0), (0,1), (1,0); the box corner (1,1) is
  // outside the shape.
  TTerritory* l = Batch("L", {{0, 0}, {0, 1}, {1, 0}});
  TTerritory* empty = Batch("E", {});
  TTerritory* far = Batch("F", {{5, 5}});
  TCityList towns;
  auto town = [&](const char* name, int population, double lon, double lat) {
    auto c = std::make_unique<TCity>();
    c->Name = name;
    c->Population = population;
    c->Longitude = lon;
    c->Latitude = lat;
    towns.Add(std::move(c));
  };
  // These coordinates fall in cell (1,1). A test against the bounding box alone would pick this
  // town, by far the largest.
  town("Corner", 9000, -78.5, 36.5);  // in the box, not in the shape
  town("Westburg", 500, -79.5, 35.5);
  town("Eastburg", 500, -78.5, 35.5);  // as big, further east
  // A town with population 0 does not count, so F gets the fallback name Timbuktu, just like the
  // territory without cells.
  town("Nowhere", 0, -74.5, 40.5);     // in F, population 0
  Cell(0, 0)->SetName("Alpha");
  Cell(0, 1)->SetName("Beta");
  Cell(1, 0)->SetName("Gamma");

  // Works out the names for one approach and returns them by old ID. Nothing is applied, so the
  // territories keep their IDs and the helper can run again after cell names change. The names are
  // copied out because the rename is destroyed on return.
  auto named = [&](TNamingApproach approach) {
    auto rename = std::make_unique<TAutoRename>(&fAlignment);
    rename->SetCities(&towns);
    rename->SetRenameScope({rsTerritoryName});
    rename->SetNamingApproach(approach);
    rename->DoRename();
    QHash<QString, QString> names;
    for (TRenameAction* a : rename->RenameList())
      names.insert(a->OldID(), a->NewName());
    return names;
  };
  auto byTown = named(naBiggestCity);
  EXPECT_EQ(byTown["L"], "Westburg");
  EXPECT_EQ(byTown["F"], "Timbuktu");
  EXPECT_EQ(byTown["E"], "Timbuktu");
  // Distinct zip-code names fall back to the towns; an empty territory has
  // no name.
  auto byZips = named(naZipCodeNames);
  EXPECT_EQ(byZips["L"], "Westburg");
  EXPECT_EQ(byZips["E"], "");
  // A repeated name wins; of two names as frequent the first met.
  Cell(0, 1)->SetName("Gamma");
  EXPECT_EQ(named(naZipCodeNames)["L"], "Gamma");
  // In cell order the names are One, Two, Two, One. Two is the first to reach a count of two, yet
  // One wins because it was met first.
  TTerritory* tie = Batch("tie", {{3, 0}, {3, 1}, {3, 2}, {3, 3}});
  Cell(3, 0)->SetName("One");
  Cell(3, 1)->SetName("Two");
  Cell(3, 2)->SetName("Two");
  Cell(3, 3)->SetName("One");
  EXPECT_EQ(named(naZipCodeNames)["tie"], "One");
  (void)empty;
  (void)far;
  (void)l;
  (void)tie;
}

TEST_F(AutoRename, MinimumDigits)
{
  TTerritory* a = Batch("a", {{0, 0}});
  TTerritory* b = Batch("b", {{0, 1}});
  TTerritory* c = Batch("c", {{0, 2}});
  Batch("loose", {{0, 3}});
  AddDistrict("D", {a, b, c});
  TAutoRename rename(&fAlignment);
  // With no regions at all the answer is still one digit.
  EXPECT_EQ(rename.MinimumRegionDigits(), 1);
  rename.SetTerritoryStartNumber(8);
  // Three per district: D(3 + 8 - 1) = 2; four in all without the restart.
  EXPECT_EQ(rename.MinimumTerritoryDigits(), 2);
  rename.SetTerritoryStartNumber(7);
  // 3 + 7 - 1 = 9 still fits one digit.
  EXPECT_EQ(rename.MinimumTerritoryDigits(), 1);
  rename.SetTerritoryResetCount(false);
  // Without the restart the loose territory is counted along with the others: 4 + 7 - 1 = 10.
  EXPECT_EQ(rename.MinimumTerritoryDigits(), 2);
  rename.SetDistrictStartNumber(10);
  // The single district would be number 10, which needs two digits.
  EXPECT_EQ(rename.MinimumDistrictDigits(), 2);
}

TEST_F(AutoRename, SettingsJsonAndTheirReadDefaults)
{
  TAutoRename rename(&fAlignment);
  rename.SetRenameScope({rsTerritoryName, rsRegionID});
  rename.SetDirection(rdSouthNorth);
  rename.SetNamingApproach(naBiggestCity);
  rename.SetRegionPrefix("");
  TJsonWriter writer(false);
  rename.WriteProperties(writer);
  // The text is compared as a whole, so the key names and their order are fixed along with the
  // values. An empty prefix is written out, the scope becomes four booleans, and both enums are
  // stored by enumerator name.
  EXPECT_EQ(writer.Text().toStdString(),
            "{\"Territory Prefix\":\"T\",\"Territory Digits\":2,\"Territory Reset Count\":true,"
            "\"Territory Include Districts\":true,\"Territory Start Number\":1,\"District Prefix\":\"D\","
            "\"District Digits\":2,\"District Reset Count\":true,\"District Include Regions\":true,"
            "\"District Start Number\":1,\"Region Prefix\":\"\",\"Region Digits\":2,\"Region Start Number\":1,"
            "\"Rename Territory Names\":true,\"Rename Territory IDs\":false,\"Rename District IDs\":false,"
            "\"Rename Region IDs\":true,\"Direction\":\"rdSouthNorth\",\"Naming Approach\":\"naBiggestCity\"}");

  TAutoRename copy(&fAlignment);
  copy.Copy(rename);
  EXPECT_EQ(copy.RenameScope(), rename.RenameScope());
  EXPECT_EQ(copy.Direction(), rdSouthNorth);
  EXPECT_EQ(copy.RegionPrefix(), "");
  EXPECT_EQ(copy.Cities(), nullptr);

  TAutoRename read(&fAlignment);
  read.SetRegionDigits(5);
  read.SetDirection(rdNorthSouth);
  const TJsonDocument sparse = JsonParse("{\"Territory Digits\":4,\"Naming Approach\":\"naNothing\"}");
  // Missing keys are not treated alike. The prefixes become empty and the booleans false, which
  // also empties the scope, while the region digits and the direction keep the values set above.
  // The unknown name naNothing ends up as naZipCodeNames.
  read.ReadProperties(sparse);
  EXPECT_EQ(read.TerritoryPrefix(), "");
  EXPECT_EQ(read.RegionPrefix(), "");
  EXPECT_EQ(read.TerritoryDigits(), 4);
  EXPECT_EQ(read.RegionDigits(), 5);
  EXPECT_FALSE(read.TerritoryResetCount());
  EXPECT_FALSE(read.DistrictsIncRegions());
  EXPECT_TRUE(read.RenameScope().Empty());
  EXPECT_EQ(read.Direction(), rdNorthSouth);
  EXPECT_EQ(read.NamingApproach(), naZipCodeNames);
}

}  // namespace
