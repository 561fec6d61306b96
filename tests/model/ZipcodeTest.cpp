/*
 * Checks TZipcode on small units built in memory, either with a square ring for a shape or with an
 * empty shape as point units. The tests go from columns, accounts and territory notices through
 * geometry, hosts and neighbour links to the binary and JSON records. Numeric data and account
 * totals run in parallel columns, so resizing or remapping one is checked on the other as well.
 * Links and territories are raw pointers, so the units and tags behind them are kept in locals
 * while they are used.
 */
#include <gtest/gtest.h>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/Zipcode.h"
#include "tests/model/HookScope.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// A clockwise (solid) square ring in stored degrees.
std::unique_ptr<TGeoPart> Square(double lon0, double lat0, double size)
{
  // Going up the left edge first makes the ring clockwise, and the last point repeats the first to
  // close it: Square(0, 0, 1) gives (0,0), (0,1), (1,1), (1,0), (0,0), longitude first.
  auto p = std::make_unique<TGeoPart>();
  p->AddPoint(lon0, lat0);
  p->AddPoint(lon0, lat0 + size);
  p->AddPoint(lon0 + size, lat0 + size);
  p->AddPoint(lon0 + size, lat0);
  p->AddPoint(lon0, lat0);
  return p;
}

// The location is set by hand to the middle of the square, since adding a ring directly to the
// shape is no call to DefineCenter. The unit has one text column and, by default, two numeric
// ones.
std::unique_ptr<TZipcode> SquareZip(const QString& id, double lon0, double lat0, double size, int data = 2)
{
  auto z = std::make_unique<TZipcode>(id, data, 1);
  z->Shape()->Add(Square(lon0, lat0, size));
  z->Location() = TGeoPoint(lon0 + size / 2, lat0 + size / 2);
  return z;
}

// The address of a local int stands in for a territory. It may be compared and passed on but never
// dereferenced, and two territories need two ints, whose values don't matter.
TTerritory* FakeTerritory(int& tag) { return reinterpret_cast<TTerritory*>(&tag); }

}  // namespace

TEST(Zipcode, NewUnitAndRemovedGeography)
{
  // Three numeric columns and two text columns; the account totals get the numeric count, and -1
  // marks an index not yet given.
  TZipcode z("27513", 3, 2);
  EXPECT_EQ(z.Index(), -1);
  EXPECT_EQ(z.VisibleIndex(), -1);
  EXPECT_EQ(z.ConurbationIndex(), -1);
  EXPECT_EQ(z.IslandIndex(), -1);
  EXPECT_EQ(z.Tag(), 0);
  EXPECT_EQ(z.TagValue(), 0);
  EXPECT_EQ(z.NumericData(), (TDataArray{0, 0, 0}));
  EXPECT_EQ(z.AccountData(), (TDataArray{0, 0, 0}));
  EXPECT_EQ(z.TextData(), (QStringList{"", ""}));
  ASSERT_NE(z.Shape(), nullptr);
  EXPECT_TRUE(z.IsPoint());
  EXPECT_EQ(z.HostZipcode(), nullptr);  // a point unit without a host

  auto other = SquareZip("B", 0, 0, 1);
  z.Neighbors().Add(other.get(), 5);
  z.Shape()->Add(Square(0, 0, 1));
  EXPECT_FALSE(z.IsPoint());
  EXPECT_EQ(z.HostZipcode(), &z);
  // This drops the shape object itself, not just its parts, along with the neighbour links. A unit
  // with no shape is not a point, unlike one whose shape is empty, so it stays its own host.
  z.RemoveGeography();
  EXPECT_EQ(z.Shape(), nullptr);
  EXPECT_FALSE(z.IsPoint());
  EXPECT_EQ(z.Neighbors().Count(), 0);
  EXPECT_EQ(z.HostZipcode(), &z);
}

TEST(Zipcode, DataColumnsAreRangeChecked)
{
  TZipcode z("A", 2, 1);
  // Reading outside the columns gives 0, while the writes and rearrangements below throw.
  EXPECT_EQ(z.GetNumbericData(-1), 0);
  EXPECT_EQ(z.GetNumbericData(2), 0);
  // For the Configure calls each entry names a source column, and -1 is the lowest legal value,
  // meaning a blank. With two numeric columns both 2 and -2 are therefore refused.
  const struct {
    const char* what;
    std::function<void()> call;
  } bad[] = {
      {"SetNumbericData -1", [&] { z.SetNumbericData(-1, 1); }},
      {"SetNumbericData 2", [&] { z.SetNumbericData(2, 1); }},
      {"SetAccountData 2", [&] { z.SetAccountData(2, 1); }},
      {"SetAccountData -5", [&] { z.SetAccountData(-5, 1); }},
      {"SetTextData 1", [&] { z.SetTextData(1, "x"); }},
      {"ConfigureNumericData 2", [&] { z.ConfigureNumericData({0, 2}); }},
      {"ConfigureNumericData -2", [&] { z.ConfigureNumericData({-2}); }},
      {"ConfigureTextData 1", [&] { z.ConfigureTextData({1}); }},
  };
  for (const auto& b : bad)
    EXPECT_THROW(b.call(), std::out_of_range) << b.what;
  // A refused rearrangement must leave the columns as they were: {-2} would otherwise have cut the
  // numeric count to 1.
  EXPECT_EQ(z.NumericDataCount(), 2);
  EXPECT_EQ(z.TextDataCount(), 1);
}

TEST(Zipcode, ColumnRemappingAndStreamData)
{
  TZipcode z("A", 3, 2);
  z.SetNumbericData(0, 1);
  z.SetNumbericData(1, 2);
  z.SetNumbericData(2, 3);
  z.SetAccountData(0, 10);
  z.SetAccountData(2, 30);
  z.SetTextData(0, "a");
  z.SetTextData(1, "b");
  // Each entry names the old column to take: {2, -1, 0} turns 1, 2, 3 into 3, 0, 1, and the
  // account totals 10, 0, 30 into 30, 0, 10.
  z.ConfigureNumericData({2, -1, 0});
  EXPECT_EQ(z.NumericData(), (TDataArray{3, 0, 1}));
  EXPECT_EQ(z.AccountData(), (TDataArray{30, 0, 10}));
  z.ConfigureTextData({1, -1});
  EXPECT_EQ(z.TextData(), (QStringList{"b", ""}));
  z.SetTextDataCount(3);
  EXPECT_EQ(z.TextData(), (QStringList{"b", "", ""}));

  TZipcode s("S", 2, 0);
  s.SetNumbericData(0, 1);
  s.SetNumbericData(1, 2);
  // The stream holds a 32-bit count and then that many doubles. Reading adds to what the unit has
  // and grows it when the count is larger: 1+3, 2+4 and a new column 0+5 give 4, 6, 5.
  QByteArray bytes;
  TBinaryWriter w(bytes);
  w.WriteInt32(3);
  w.WriteDouble(3);
  w.WriteDouble(4);
  w.WriteDouble(5);
  TBinaryReader r(bytes);
  s.GetStreamData(r);
  EXPECT_EQ(s.NumericData(), (TDataArray{4, 6, 5}));
  EXPECT_EQ(s.AccountData().size(), 3u);
  QByteArray again;
  TBinaryWriter w2(again);
  s.PutStreamData(w2);
  EXPECT_EQ(again.size(), 4 + 3 * 8);
}

TEST(Zipcode, AccountsLeavingTakeTheirValuesOut)
{
  TZipcode z("A", 2, 0);
  z.SetAccountData(0, 10);
  z.SetAccountData(1, 10);
  const TDataArray values{5, 7};
  const TDataArray other{1, 1};
  // Adding an account leaves the totals alone; its values come off when it leaves. Removing ACC1
  // takes 10, 10 to 5, 3, and clearing out ACC2 takes that to 4, 2.
  z.Accounts().Add("ACC1", nullptr, &values);
  z.Accounts().Add("ACC2", nullptr, &other);
  EXPECT_THROW(z.Accounts().Add("ACC1", nullptr, &values), std::invalid_argument);
  EXPECT_TRUE(z.Accounts().Remove("ACC1"));
  EXPECT_EQ(z.AccountData(), (TDataArray{5, 3}));
  EXPECT_FALSE(z.Accounts().Remove("ACC1"));
  EXPECT_TRUE(z.Accounts().Contains("ACC2"));
  z.Accounts().Clear();
  EXPECT_EQ(z.AccountData(), (TDataArray{4, 2}));
  EXPECT_TRUE(z.Integrity());
}

TEST(Zipcode, TerritoryTotalsFollowValueChanges)
{
  // The hook's lambda captures nothing, so it can reach this list only because it is static. Being
  // static, it also outlives the test and must be cleared before a repeated run.
  static std::vector<std::tuple<TTerritory*, int, double, double>> calls;
  calls.clear();
  THookScope<TZipcode::TTerritoryDataChange> hook(
      &TZipcode::TerritoryDataChange, &TZipcode::SetTerritoryDataChange,
      [](TTerritory* t, std::int32_t c, double o, double n) { calls.emplace_back(t, c, o, n); });
  int tag = 0;
  TZipcode z("A", 2, 0);
  z.SetNumbericData(0, 4);
  EXPECT_TRUE(calls.empty());  // unassigned
  z.SetTerritory(FakeTerritory(tag));
  // The hook receives the column with the old and new values, so a total can be moved by the
  // difference: 0 to 2.5, then 2.5 to 3.
  z.SetNumbericData(1, 2.5);
  z.SetNumbericData(1, 3);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_tuple(FakeTerritory(tag), 1, 0.0, 2.5));
  EXPECT_EQ(calls[1], std::make_tuple(FakeTerritory(tag), 1, 2.5, 3.0));
  // The range check comes before the notice, so a refused write reports no change.
  EXPECT_THROW(z.SetNumbericData(2, 1), std::out_of_range);
  EXPECT_EQ(calls.size(), 2u);
}

TEST(Zipcode, PointsInZipRadiusAndCentre)
{
  TZipcode point("P", 0, 0);
  point.Location() = TGeoPoint(10, 20);
  point.Shape()->EditBox().Add(10, 20);  // as the geography loader gives a point unit
  // A point unit has no area, so a hit depends on the tolerance around its location; at tolerance
  // 0 even the exact spot misses.
  EXPECT_FALSE(point.IsPointInZip(TGeoPoint(10, 20), 0));
  EXPECT_TRUE(point.IsPointInZip(TGeoPoint(10.005, 20.005), 0.01));
  EXPECT_FALSE(point.IsPointInZip(TGeoPoint(10.02, 20), 0.01));
  // Offsets of 0.3 and 0.4 make a distance of 0.5, which a radius of 0.5 accepts and 0.49 does
  // not.
  EXPECT_TRUE(point.InRadius(TGeoPoint(10.3, 20.4), 0.5));
  EXPECT_FALSE(point.InRadius(TGeoPoint(10.3, 20.4), 0.49));

  auto sq = SquareZip("S", 0, 0, 1);
  EXPECT_TRUE(sq->IsPointInZip(TGeoPoint(0.5, 0.25), 0));
  EXPECT_FALSE(sq->IsPointInZip(TGeoPoint(1.5, 0.25), 0));
  // A point inside the shape counts even at radius 0, though the location at (0.5, 0.5) is about
  // 0.57 away.
  EXPECT_TRUE(sq->InRadius(TGeoPoint(0.9, 0.9), 0));
  EXPECT_FALSE(sq->InRadius(TGeoPoint(3, 0.5), 1.9));  // outside the box by more than the radius
  EXPECT_TRUE(sq->InRadius(TGeoPoint(2, 0.5), 1.6));   // near the location
  EXPECT_GT(sq->Area(), 0);

  // The location starts outside the square, so the next check passes only if DefineCenter moves
  // it. IsPointInShape takes latitude first, the reverse of TGeoPoint's constructor.
  sq->Location() = TGeoPoint(5, 5);
  sq->DefineCenter();
  EXPECT_TRUE(sq->Shape()->IsPointInShape(sq->Location().Latitude(), sq->Location().Longitude()));
  for (int i = 0; i < 20; ++i) {
    double lat = 0, lon = 0;
    sq->RandomPoint(lat, lon);
    EXPECT_TRUE(lat >= 0 && lat <= 1 && lon >= 0 && lon <= 1) << lat << " " << lon;
  }
  // With no area to pick from, a point unit returns its own location, latitude first.
  double lat = 0, lon = 0;
  point.RandomPoint(lat, lon);
  EXPECT_EQ(lat, 20);
  EXPECT_EQ(lon, 10);
}

TEST(Zipcode, TravelTimeHostsNeighboursIslands)
{
  TZipcode a("A", 0, 0), b("B", 0, 0);
  // Arc length over the radius of 3963 miles gives radians, then degrees, about 0.434 here. At
  // speed 60 the 30 miles take 30 minutes; a zero speed or a null target gives -1.
  const double degrees = 30.0 / 3963.0 * 180.0 / M_PI;  // 30 miles along the equator
  b.Location() = TGeoPoint(degrees, 0);
  EXPECT_EQ(a.TravelTime(&b, 60), 30);
  EXPECT_EQ(a.TravelTime(&b, 0), -1);
  EXPECT_EQ(a.TravelTime(nullptr, 60), -1);

  auto host = SquareZip("H", 0, 0, 1);
  int asked = 0;
  TZipcode* answer = nullptr;
  // The lambda captures by reference, so changing answer later changes what the next call returns.
  a.SetOnGetHost([&](TZipcode*) {
    ++asked;
    return answer;
  });
  EXPECT_EQ(a.HostZipcode(), nullptr);
  answer = host.get();
  EXPECT_EQ(a.HostZipcode(), host.get());
  EXPECT_EQ(a.HostZipcode(), host.get());
  EXPECT_EQ(asked, 2);  // a nil answer is asked again, a host is cached

  int t1 = 0, t2 = 0;
  TZipcode c("C", 0, 0);
  // A unit is an island when no neighbour shares its territory, with unassigned counting as a
  // value to share. Having no neighbours at all therefore makes an island too.
  EXPECT_TRUE(c.IsIsland());
  c.Neighbors().Add(&a, 1);
  c.Neighbors().Add(&b, 2);
  EXPECT_THROW(c.Neighbors().Add(&a, 3), std::invalid_argument);
  EXPECT_EQ(c.Neighbors().Count(), 2);
  EXPECT_FALSE(c.IsIsland());  // unassigned neighbour
  a.SetTerritory(FakeTerritory(t1));
  b.SetTerritory(FakeTerritory(t1));
  EXPECT_TRUE(c.IsIsland());  // unassigned among territories
  c.SetTerritory(FakeTerritory(t2));
  EXPECT_TRUE(c.IsIsland());
  b.SetTerritory(FakeTerritory(t2));
  EXPECT_FALSE(c.IsIsland());
  EXPECT_FALSE(c.IsPseudoPoint() && !c.IsPoint());
  // DeleteNeighbor ignores a unit that is not linked, so the repeat is harmless, whereas Delete on
  // the list throws for the same unit.
  c.DeleteNeighbor(&a);
  c.DeleteNeighbor(&a);
  EXPECT_EQ(c.Neighbors().Count(), 1);
  EXPECT_TRUE(c.IsPseudoPoint());
  EXPECT_THROW(c.Neighbors().Delete(&a), std::out_of_range);
  EXPECT_THROW(c.Neighbors().GetNeighbor(1), std::out_of_range);
  EXPECT_EQ(c.Neighbors().GetNeighbor(&a), nullptr);
}

// Links keep their order through growth, deletes and copies; a copy is
// independent of its source and a moved-from list is empty.
TEST(Zipcode, NeighborListOrderAndCopies)
{
  std::vector<std::unique_ptr<TZipcode>> zips;
  for (int i = 0; i < 7; ++i)
    zips.push_back(std::make_unique<TZipcode>(QString::number(i), 0, 0));
  // Packs unit and travel time into one number, so 303 is unit 3 at time 3; this works while times
  // stay below 100.
  auto order = [](const TNeighborList& list) {
    std::vector<int> ids;
    for (std::int32_t i = 0; i < list.Count(); ++i)
      ids.push_back(list[i]->Zipcode()->ID().toInt() * 100 + list[i]->TravelTime());
    return ids;
  };
  TNeighborList list;
  for (int i = 0; i < 6; ++i)
    list.Add(zips[std::size_t(i)].get(), i);
  // Delete accepts an index, a unit or a link, and the cast picks the index form. Units 2, 0 and 5
  // go in turn, leaving 1, 3 and 4 in their old order.
  list.Delete(std::int32_t(2));
  list.Delete(zips[0].get());
  list.Delete(list.GetNeighbor(zips[5].get()));
  EXPECT_EQ(order(list), (std::vector<int>{101, 303, 404}));
  TNeighborList copy = list;
  list.Add(zips[6].get(), 9)->SetBorder(2.5);
  EXPECT_EQ(order(copy), (std::vector<int>{101, 303, 404}));
  EXPECT_EQ(order(list), (std::vector<int>{101, 303, 404, 609}));
  copy = list;
  EXPECT_EQ(copy.GetNeighbor(zips[6].get())->Border(), 2.5);
  TNeighborList moved = std::move(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(order(moved), order(copy));
  moved.Clear();
  EXPECT_EQ(moved.GetNeighbor(zips[1].get()), nullptr);
  moved.Add(zips[1].get(), 7);
  EXPECT_EQ(order(moved), (std::vector<int>{107}));
}

TEST(Zipcode, BinaryRecordRoundTrip)
{
  std::vector<std::unique_ptr<TZipcode>> list;
  list.push_back(SquareZip("A", 0, 0, 1));
  list.push_back(SquareZip("B", 1, 0, 1));
  // A link is restored by looking up its neighbour's index in the list passed to Get, so the
  // indexes must match list positions before Put.
  for (int i = 0; i < 2; ++i)
    list[std::size_t(i)]->SetIndex(i);
  list[0]->SetName("Alpha");
  list[0]->SetNumbericData(1, 7.5);
  list[0]->SetVisibleIndex(3);
  list[0]->Neighbors().Add(list[1].get(), 12, 99);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  list[0]->Put(w);

  // Built with no columns, so the counts seen below come from the record itself.
  TZipcode back("", 0, 0);
  TBinaryReader r(bytes);
  back.Get(r, list);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.ID(), "A");
  EXPECT_EQ(back.Name(), "Alpha");
  EXPECT_EQ(back.Index(), 0);
  EXPECT_EQ(back.VisibleIndex(), 3);
  EXPECT_EQ(back.NumericData(), (TDataArray{0, 7.5}));
  EXPECT_EQ(back.AccountData(), (TDataArray{0, 0}));
  EXPECT_NEAR(back.Location().Latitude(), 0.5, 1e-9);
  ASSERT_EQ(back.Shape()->Count(), 1);
  EXPECT_NEAR(back.Area(), list[0]->Area(), 1e-6);
  ASSERT_EQ(back.Neighbors().Count(), 1);
  EXPECT_EQ(back.Neighbors()[0]->Zipcode(), list[1].get());
  EXPECT_EQ(back.Neighbors()[0]->TravelTime(), 12);
  EXPECT_EQ(back.Neighbors()[0]->Border(), 0);

  // This list has no unit at position 1, the index of the stored neighbour, so reading throws
  // rather than leaving a broken link. A record cut short by two bytes gives a stream error
  // instead.
  std::vector<std::unique_ptr<TZipcode>> shortList;
  shortList.push_back(SquareZip("A", 0, 0, 1));
  TBinaryReader r2(bytes);
  EXPECT_THROW(TZipcode("", 0, 0).Get(r2, shortList), std::out_of_range);
  TBinaryReader r3(bytes.left(bytes.size() - 2));
  EXPECT_THROW(TZipcode("", 0, 0).Get(r3, list), EStreamError);
}

TEST(Zipcode, JsonRecord)
{
  TZipcode z("A", 2, 1);
  z.SetNumbericData(0, 1.5);
  z.SetTextData(0, "x");
  TJsonWriter w(false);
  z.WriteProperties(w);
  EXPECT_EQ(w.Text(), R"({"Data":[1.5,0.0],"Text Data":["x"]})");

  // The arrays in the record set the column counts: three numeric columns become five and the
  // account totals follow. The entry "no" is not a number and reads as 0, and the earlier 9 is
  // replaced.
  TZipcode back("A", 3, 2);
  back.SetNumbericData(2, 9);
  back.ReadProperties(JsonParse(R"({"Data":[4,"no",2,3,5],"Text Data":["a","b","c"]})"));
  EXPECT_EQ(back.NumericData(), (TDataArray{4, 0, 2, 3, 5}));
  EXPECT_EQ(back.AccountData().size(), 5u);
  EXPECT_EQ(back.TextData(), (QStringList{"a", "b", "c"}));
  back.ReadProperties(JsonParse(R"({"Data":[1]})"));
  EXPECT_EQ(back.NumericData(), (TDataArray{1}));
  EXPECT_TRUE(back.TextData().isEmpty());  // emptied even without the key
}

// A rearrangement of the data columns takes each value, data and account
// total alike, from the column it names, and 0 for -1: columns kept in place
// with new ones after them included.
TEST(Zipcode, ConfiguredDataColumnsTakeTheirValues)
{
  // Each fOrder is applied to data 1, 2, 3, so {2, 0} gives 3, 1 and an empty order leaves no
  // columns.
  const struct {
    TDataDefinitionArray fOrder;
    std::vector<double> fData;
  } cases[] = {
      {{0, 1, 2, -1}, {1, 2, 3, 0}},
      {{0, 1, -1, -1}, {1, 2, 0, 0}},
      {{0, 1}, {1, 2}},
      {{-1, 0, 1, 2}, {0, 1, 2, 3}},
      {{2, 0}, {3, 1}},
      {{0, -1, 2}, {1, 0, 3}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    TZipcode z("27513", 3, 1);
    for (int i = 0; i < 3; ++i) {
      z.SetNumbericData(i, i + 1);
      // Account totals are ten times the data, so one expected list serves both: where the data is
      // 3, 1 the totals must be 30, 10.
      z.SetAccountData(i, 10 * (i + 1));
    }
    z.ConfigureNumericData(c.fOrder);
    ASSERT_EQ(z.NumericDataCount(), std::int32_t(c.fData.size()));
    for (std::size_t i = 0; i < c.fData.size(); ++i) {
      EXPECT_EQ(z.GetNumbericData(std::int32_t(i)), c.fData[i]) << i;
      EXPECT_EQ(z.GetAccountData(std::int32_t(i)), 10 * c.fData[i]) << i;
    }
  }
}
