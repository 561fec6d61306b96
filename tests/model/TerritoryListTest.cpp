/*
 * Tests the list that owns an alignment's territories, along with the district and region lists
 * above it and the parallel loops. Most tests build a small list or a grid with all three levels,
 * change it, and then check that positions, Index values and the ID lookup still agree. The
 * reading tests feed binary or JSON records, some of them damaged, and check both the error raised
 * and what the list holds afterwards. Zip codes and accounts are reached by plain pointers, so
 * they are declared before the lists that refer to them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <tbb/global_control.h>

#include "HierarchyFixture.h"
#include "model/Account.h"
#include "model/AccountIndex.h"
#include "model/ColorPalette.h"
#include "model/ParallelLoop.h"
#include "TestSupport.h"
#include "support/Json.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// The IDs in list order, so that one comparison covers both membership and order.
std::vector<QString> IDs(const std::vector<TTerritory*>& list)
{
  std::vector<QString> ids;
  for (const TTerritory* t : list)
    ids.push_back(t->ID());
  return ids;
}

// The rule an owning list keeps after each change: a territory's Index is its position, its ID
// finds that same object, and the lookup has no entries left over from removed territories. It
// does not hold for a list that does not own its territories, since that leaves Index alone.
void ExpectIndexed(const TTerritoryList& list)
{
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Territory(i)->Index(), i);
    EXPECT_EQ(list.Find(list.Territory(i)->ID()), list.Territory(i));
  }
  EXPECT_EQ(list.Lookup().size(), list.Count());
}

TEST(TerritoryList, UniqueIDs)
{
  struct TCase {
    std::vector<QString> fExisting;
    QString fWanted;
    QString fGiven;
  };
  // An empty ID becomes "Territory" with the first free number. A taken ID gets a number only when
  // it clashes: with "North" and "North 1" present, "North" ends as "North 2", while "North 1"
  // alone leaves "North" free. The comparison is case-sensitive, so "north" does not block
  // "North".
  const TCase cases[] = {
      {{"Territory 1"}, "", "Territory 2"},
      {{}, "", "Territory 1"},
      {{"North", "North 1"}, "North", "North 2"},
      {{"North 1"}, "North", "North"},
      {{"north"}, "North", "North"},
  };
  for (const TCase& c : cases) {
    TTerritoryList list(true);
    for (const QString& id : c.fExisting)
      list.Add(std::make_unique<TTerritory>(id, 0, 0), false);
    auto t = std::make_unique<TTerritory>(c.fWanted, 0, 0);
    TTerritory* raw = t.get();
    // With the name emptied, the check below shows that Add fills it with the ID finally given,
    // not with the one asked for.
    t->SetName(QString());
    list.Add(std::move(t), false);
    EXPECT_EQ(raw->ID(), c.fGiven) << c.fWanted.toStdString();
    EXPECT_EQ(raw->Name(), c.fGiven);
    EXPECT_EQ(list.Find(c.fGiven), raw);
  }
}

TEST(TerritoryList, AddAtIndexInOwningAndNonOwningLists)
{
  TTerritoryList owning(true), plain(false);
  for (int i = 0; i < 5; ++i)
    owning.Add(std::make_unique<TTerritory>(QString("T%1").arg(i), 0, 0), false);
  auto t = std::make_unique<TTerritory>("New", 0, 0);
  TTerritory* raw = t.get();
  // For an owning list an Index set beforehand asks for that position. The five territories above
  // had none set and went to the end.
  raw->SetIndex(2);
  plain.Add(raw, false);
  EXPECT_EQ(raw->Index(), 2) << "a list that does not own it leaves the Index";
  EXPECT_EQ(plain.Territory(0), raw);
  owning.Add(std::move(t), false);
  EXPECT_EQ(IDs(owning.List()), (std::vector<QString>{"T0", "T1", "New", "T2", "T3", "T4"}));
  ExpectIndexed(owning);
  // Taking it out of the plain list leaves the owning list's positions alone.
  EXPECT_EQ(plain.Extract(raw), raw);
  EXPECT_EQ(raw->Index(), 2);

  // A position beyond the end is refused before anything changes.
  auto far = std::make_unique<TTerritory>("Far", 0, 0);
  // The list has six members, so position 9 leaves a gap. The plain pointer is passed below so
  // that far still owns the territory after the refusal.
  far->SetIndex(9);
  EXPECT_THROW(owning.Add(far.get(), false), std::out_of_range);
  EXPECT_EQ(far->ID(), "Far");
  EXPECT_EQ(owning.Count(), 6);
  EXPECT_EQ(owning.Find("Far"), nullptr);
  // A member added twice is refused too.
  EXPECT_THROW(owning.Add(raw, false), std::invalid_argument);
  EXPECT_EQ(owning.Count(), 6);
}

TEST(TerritoryList, DeleteAndExtractEvents)
{
  TTerritoryList list(true);
  for (int i = 0; i < 4; ++i)
    list.Add(std::make_unique<TTerritory>(QString("T%1").arg(i), 0, 0), false);
  std::vector<std::pair<QString, bool>> events;
  // Records whether the list still finds the territory while the handler runs. Delete calls the
  // handler before removal, which gives true; Extract calls it after, which gives false.
  list.SetOnDeleteTerritory([&](TTerritoryList* sender, TTerritory* t) {
    events.emplace_back(t->ID(), sender->Find(t->ID()) == t);
  });
  TTerritory* t1 = list.Territory(1);
  list.Delete(t1);
  TTerritory* t2 = list.Find("T2");
  EXPECT_EQ(list.Extract(t2), t2);
  EXPECT_EQ(events, (std::vector<std::pair<QString, bool>>{{"T1", true}, {"T2", false}}));
  // T2 had moved from 2 to 1 when T1 was deleted. Extraction leaves that 1 in place, although T3
  // now holds the position.
  EXPECT_EQ(t2->Index(), 1) << "an extracted territory keeps its Index";
  EXPECT_EQ(list.Territory(1)->ID(), "T3");
  // For a territory that is not in the list, Extract returns null while Delete below throws.
  EXPECT_EQ(list.Extract(t2), nullptr);

  // Not a member: refused without an event.
  EXPECT_THROW(list.Delete(t2), std::out_of_range);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_THROW(list.Delete(7), std::out_of_range);

  // A stale Index: the territory found by identity is the one deleted.
  TTerritory* t3 = list.Find("T3");
  // T3 stands at position 1 but now claims 0, the position of T0. A delete that trusted Index
  // would remove the wrong territory.
  t3->SetIndex(0);
  list.Delete(t3);
  EXPECT_EQ(IDs(list.List()), (std::vector<QString>{"T0"}));
  ExpectIndexed(list);
  // Extract passed the ownership to the caller, so the test has to free it.
  delete t2;
}

// Covers what undoing a removal relies on: an extracted object keeps its Index and its links to
// the other levels, so adding it again puts everything back.
TEST(TerritoryList, ExtractThenAddRestoresPositionsOnEveryLevel)
{
  THierarchyGrid grid(4);
  std::vector<TTerritory*> territories;
  for (int i = 0; i < 5; ++i)
    territories.push_back(grid.AddTerritory(QString("T%1").arg(i), {i}));
  for (int i = 0; i < 5; ++i)
    grid.AddDistrict(QString("D%1").arg(i), {territories[std::size_t(i)]});
  for (int i = 0; i < 5; ++i)
    grid.AddRegion(QString("R%1").arg(i), {grid.fDistricts.District(i)});

  TTerritory* t = grid.fTerritories.Extract(grid.fTerritories.Territory(2));
  TDistrict* d = grid.fDistricts.Extract(grid.fDistricts.District(2));
  TRegion* r = grid.fRegions.Extract(grid.fRegions.Region(2));
  EXPECT_EQ(grid.fTerritories.Count(), 4);
  EXPECT_EQ(grid.fDistricts.Find("D2"), nullptr);
  EXPECT_EQ(grid.fRegions.Find("R2"), nullptr);
  EXPECT_EQ(grid.fTerritories.Territory(2)->ID(), "T3");
  // This is D3, which moved up from 3. The extracted D2 also still says 2, so both carry the same
  // Index until D2 is added back.
  EXPECT_EQ(grid.fDistricts.District(2)->Index(), 2);
  EXPECT_EQ(t->Index(), 2);
  EXPECT_EQ(d->Index(), 2);
  EXPECT_EQ(r->Index(), 2);

  // The kept Index of 2 sends each object back to its old place and moves the later ones down
  // again.
  grid.fTerritories.Add(std::unique_ptr<TTerritory>(t), false);
  grid.fDistricts.Add(std::unique_ptr<TDistrict>(d), false);
  grid.fRegions.Add(std::unique_ptr<TRegion>(r), false);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(grid.fTerritories.Territory(i)->ID(), QString("T%1").arg(i));
    EXPECT_EQ(grid.fDistricts.District(i)->ID(), QString("D%1").arg(i));
    EXPECT_EQ(grid.fRegions.Region(i)->ID(), QString("R%1").arg(i));
    EXPECT_EQ(grid.fDistricts.District(i)->Index(), i);
    EXPECT_EQ(grid.fRegions.Region(i)->Index(), i);
  }
  ExpectIndexed(grid.fTerritories);
  // The links were kept through the round trip.
  EXPECT_EQ(t->District(), d);
  EXPECT_EQ(d->Region(), r);
}

TEST(TerritoryList, DuplicateIDsLeaveEveryListUnchanged)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0, 1});
  TDistrict* d = grid.AddDistrict("D", {a});
  TRegion* r = grid.AddRegion("R", {d});

  EXPECT_THROW(grid.fTerritories.AddID("A", a), std::invalid_argument);
  auto d2 = std::make_unique<TDistrict>("D");
  // Position 0 is valid, so the repeated ID is the only reason left for the refusal.
  d2->SetIndex(0);
  try {
    grid.fDistricts.Add(d2.get(), true);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  EXPECT_THROW(grid.fDistricts.Insert(d2.get(), 0), std::invalid_argument);
  auto r2 = std::make_unique<TRegion>("R");
  EXPECT_THROW(grid.fRegions.Add(r2.get(), true), std::invalid_argument);
  EXPECT_THROW(grid.fRegions.Insert(r2.get(), 0), std::invalid_argument);
  // Add was asked with true, yet the colour is untouched, so the ID check comes before any change
  // to the district.
  EXPECT_EQ(d2->Color(), clBlack) << "no colour given either";
  EXPECT_EQ(grid.fDistricts.Count(), 1);
  EXPECT_EQ(grid.fDistricts.Find("D"), d);
  EXPECT_EQ(d->Index(), 0);
  EXPECT_EQ(grid.fRegions.Count(), 1);
  EXPECT_EQ(grid.fRegions.Find("R"), r);

  // Readers: the repeated member raises before it takes anything over.
  const QByteArray territories = R"({"Territory List": [
      {"ID": "X", "Assigned Zip Codes": ["0,2"]},
      {"ID": "X", "Assigned Zip Codes": ["0,3"]}]})";
  TJsonDocument doc = JsonParse(territories);
  TTerritoryList read(true);
  // The first X is complete when the second one fails, so the list keeps one territory with cell
  // 2. Cell 3 stays free because the second record had not yet claimed its zip codes.
  EXPECT_THROW(read.ReadProperties(doc, grid.ZipLookup(), {}), std::invalid_argument);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Find("X"), read.Territory(0));
  EXPECT_EQ(grid.Cell(2)->Territory(), read.Territory(0));
  EXPECT_EQ(grid.Cell(3)->Territory(), nullptr);

  TTerritory* b = grid.AddTerritory("B", {5});
  TTerritory* c = grid.AddTerritory("C", {6});
  doc = JsonParse(R"({"District List": [
      {"Unique ID": "E", "Assigned Territories": ["B"]},
      {"Unique ID": "E", "Assigned Territories": ["C"]}]})");
  EXPECT_THROW(grid.fDistricts.ReadProperties(doc, grid.fTerritories.Lookup()), std::invalid_argument);
  // D from above and the first E. The second E failed before it took territory C, as the null
  // district below shows.
  EXPECT_EQ(grid.fDistricts.Count(), 2);
  ASSERT_NE(grid.fDistricts.Find("E"), nullptr);
  EXPECT_EQ(b->District(), grid.fDistricts.Find("E"));
  EXPECT_EQ(c->District(), nullptr);

  // Neither record has a "Unique ID", and the names do not take its place, so the two clash with
  // each other although "S" and "S2" differ.
  doc = JsonParse(R"({"Region List": [{"Name": "S"}, {"Name": "S2", "Assigned Districts": ["D"]}]})");
  EXPECT_THROW(grid.fRegions.ReadProperties(doc, grid.fDistricts.Lookup()), std::invalid_argument);
  EXPECT_EQ(grid.fRegions.Count(), 2) << "the first region without an ID is in, the second is not";
  EXPECT_EQ(d->Region(), r);
  for (TRegion* region : grid.fRegions.List())
    EXPECT_EQ(grid.fRegions.Find(region->ID()), region);
}

TEST(TerritoryList, LevelStatesAndTheEmptyList)
{
  TTerritoryList empty(true);
  // With no territories, all checked and none checked are both true, while some checked is false.
  // Visible and Locked settle on mltNone.
  EXPECT_TRUE(empty.AllChecked());
  EXPECT_TRUE(empty.NoneChecked());
  EXPECT_FALSE(empty.SomeChecked());
  EXPECT_TRUE(empty.AllDirty());
  EXPECT_EQ(empty.Visible(), mltNone);
  EXPECT_EQ(empty.Locked(), mltNone);
  EXPECT_EQ(empty.AverageCompactness(), 0);
  empty.SetUpdating(true);
  EXPECT_TRUE(empty.Updating());

  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0, 1});
  TTerritory* b = grid.AddTerritory("B", {2});
  grid.AddTerritory("C", {});
  TTerritoryList& list = grid.fTerritories;
  b->SetVisible(false);
  a->SetLocked(true);
  EXPECT_EQ(list.Visible(), mltSome);
  EXPECT_EQ(list.Locked(), mltSome);
  // Clears the marks left by the setup, so that the next check sees only what SetVisible does.
  list.SetAllDirty(false);
  // Setting mltSome shows every territory, as mltAll would: B was hidden and the list now reports
  // mltAll. SetLocked treats it the same way below.
  list.SetVisible(mltSome);
  EXPECT_EQ(list.Visible(), mltAll);
  EXPECT_TRUE(list.AllDirty()) << "showing marks every territory dirty";
  list.SetAllDirty(false);
  list.SetLocked(mltSome);
  EXPECT_EQ(list.Locked(), mltAll);
  EXPECT_FALSE(a->Dirty() || b->Dirty()) << "locking does not";
  list.SetLocked(mltNone);
  EXPECT_EQ(list.Locked(), mltNone);
  // The 3 here counts zip codes, two in A, one in B and none in C. The 3s of UnassignedCount and
  // NoRepCount count territories, none of which has been given a district or a rep.
  EXPECT_EQ(list.TotalZipcount(), 3);
  EXPECT_EQ(list.EmptyCount(), 1);
  EXPECT_EQ(list.UnassignedCount(), 3);
  EXPECT_EQ(list.NoRepCount(), 3);
  EXPECT_NEAR(list.TotalArea(), a->Area() + b->Area(), 1e-9);
  b->SetChecked(true);
  EXPECT_TRUE(list.SomeChecked());
  EXPECT_FALSE(list.AllChecked());
}

TEST(TerritoryList, LeavingUpdateModeRebuildsEveryDirtyShape)
{
  THierarchyGrid grid(10);
  TTerritoryList& list = grid.fTerritories;
  for (int i = 0; i < 5; ++i)
    list.Add(std::make_unique<TTerritory>(QString("T%1").arg(i), 2, 0), false);
  TDistrict* d = grid.AddDistrict("D", {list.Territory(0), list.Territory(1)});
  TRegion* r = grid.AddRegion("R", {d});
  // Asking for the shapes builds them and clears the dirty marks. Without this the DirtyShape
  // checks near the end could pass although SetUpdating had done nothing.
  d->Shape();
  r->Shape();
  ASSERT_FALSE(d->DirtyShape());

  list.SetUpdating(true);
  for (int k = 0; k < 100; ++k)
    list.Territory(k / 20)->AssignZips(grid.Cell(k), false, nullptr, false);
  for (TTerritory* t : list.List())
    EXPECT_EQ(t->Shape()->Count(), 0) << "no shape work in update mode";
  list.SetUpdating(false);
  for (TTerritory* t : list.List()) {
    EXPECT_FALSE(t->Updating());
    EXPECT_EQ(t->Shape()->Count(), 1) << t->ID().toStdString();
    double cells = 0;
    for (const TZipcode* z : t->Zipcodes())
      cells += z->Shape()->Area();
    // The members do not overlap, so the area of the merged shape equals their sum. A lost or
    // doubled cell would be off by far more than the tolerance.
    EXPECT_NEAR(t->Shape()->Area(), cells, cells * 1e-9);
  }
  EXPECT_TRUE(d->DirtyShape());
  EXPECT_TRUE(r->DirtyShape());

  // A territory added while the list is in update mode enters it too.
  list.SetUpdating(true);
  auto late = std::make_unique<TTerritory>("Late", 2, 0);
  TTerritory* raw = late.get();
  list.Add(std::move(late), false);
  EXPECT_TRUE(raw->Updating());
  list.SetUpdating(false);
}

TEST(TerritoryList, ParallelLoopsRunEveryIterationAndRethrowAfterwards)
{
  // Atomic counters, because the loop body runs on several threads at once.
  std::vector<std::atomic<int>> runs(200);
  try {
    ParallelForEach(200, [&](std::int32_t i) {
      runs[std::size_t(i)]++;
      // Positions 7, 57, 107 and 157 throw. The loop still runs all 200 calls and then rethrows
      // the error of the lowest position, so the message does not depend on which thread failed
      // first.
      if (i % 50 == 7)
        throw std::runtime_error("failed at " + std::to_string(i));
    });
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "failed at 7");
  }
  for (const auto& n : runs)
    EXPECT_EQ(n.load(), 1);
  ParallelForEach(0, [](std::int32_t) { FAIL(); });
}

TEST(TerritoryList, LongestFirstLoopRunsEveryIterationCostliestFirst)
{
  // Costs 0, 1, 2, 0, 1, 2, ...: on one thread the calls start in order of
  // decreasing cost, ties in position order.
  const auto cost = [](std::int32_t i) { return i % 3; };
  std::vector<std::int32_t> order;
  {
    // One thread makes the order of the calls fixed, and it lets the body append to a plain
    // vector. The limit ends with this block, so the second part runs in parallel again.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    ParallelForEachLongestFirst(9, cost, [&](std::int32_t i) { order.push_back(i); });
  }
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 5, 8, 1, 4, 7, 0, 3, 6}));
  // On every thread: each call once, the lowest failing position rethrown.
  std::vector<std::atomic<int>> runs(300);
  try {
    ParallelForEachLongestFirst(300, cost, [&](std::int32_t i) {
      runs[std::size_t(i)]++;
      // Positions 40, 140, 240 and 299 throw. With costs of 2, positions 140 and 299 are due to
      // start before 40, whose cost is 1, yet 40 must be the one reported: position decides, not
      // time.
      if (i % 100 == 40 || i == 299)
        throw std::runtime_error("failed at " + std::to_string(i));
    });
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "failed at 40");
  }
  for (const auto& n : runs)
    EXPECT_EQ(n.load(), 1);
  ParallelForEachLongestFirst(0, cost, [](std::int32_t) { FAIL(); });
}

TEST(TerritoryList, BinaryRecordWithProgress)
{
  TTerritoryList list(true);
  list.SetTerritoryName("Area");
  list.SetTerritoryNamePlural("Areas");
  list.ColumnWidth().SetRepID(77);
  for (int i = 0; i < 100; ++i)
    list.Add(std::make_unique<TTerritory>(QString("T%1").arg(i), 2, 1), false);
  list.Territory(5)->SetName("Fifth");
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  list.Put(writer);

  TTerritoryList read(true);
  std::vector<std::pair<QString, double>> reports;
  TBinaryReader reader(bytes);
  read.Get(reader, [&](const void* sender, const QString& caption, double f) {
    EXPECT_EQ(sender, nullptr);
    reports.emplace_back(caption, f);
  });
  // One report opens the read, one comes for each 32nd territory (0, 32, 64 and 96) and one closes
  // it, six in all. The fraction is the position over the count, so T32 of 100 gives 0.32.
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_EQ(reports[0], std::make_pair(QString("Areas: "), 0.0));
  EXPECT_EQ(reports[1], std::make_pair(QString("Area: T0"), 0.0));
  EXPECT_EQ(reports[2], std::make_pair(QString("Area: T32"), 0.32));
  EXPECT_EQ(reports[4], std::make_pair(QString("Area: T96"), 0.96));
  EXPECT_EQ(reports[5], std::make_pair(QString("Areas: "), 1.0));
  ASSERT_EQ(read.Count(), 100);
  EXPECT_EQ(read.Territory(5)->Name(), "Fifth");
  EXPECT_EQ(read.ColumnWidth().RepID(), 77);
  // A column width that was never set is stored and read back as -1.
  EXPECT_EQ(read.ColumnWidth().ID(), -1);
  EXPECT_EQ(read.Territory(7)->DataCount(), 2);
  ExpectIndexed(read);

  // A repeated ID ends the read; what was read before stays consistent.
  list.Territory(3)->SetID("T1");
  QByteArray twice;
  TBinaryWriter again(twice);
  list.Put(again);
  TTerritoryList broken(true);
  TBinaryReader reader2(twice);
  EXPECT_THROW(broken.Get(reader2), std::invalid_argument);
  EXPECT_EQ(broken.Count(), 3);
  EXPECT_EQ(broken.Lookup().size(), 3);
  // A cut record names the stream error.
  TBinaryReader cut(bytes.left(bytes.size() - 5));
  TTerritoryList shortList(true);
  EXPECT_THROW(shortList.Get(cut), EStreamError);
}

TEST(TerritoryList, JsonSectionReadByPython)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0, 1});
  grid.AddTerritory("B", {2});
  a->SetName("Alpha");
  grid.fTerritories.ColumnWidth().SetDistrict(40);
  const QByteArray json = JsonText(grid.fTerritories);
  // The key order is taken from Python's reading of the text, because a QJsonObject sorts its keys
  // and would hide the order in which they were written.
  const QJsonObject peer = PeerKeyOrder(json);
  EXPECT_EQ(Strings(peer["__keys__"]), (QStringList{"Territory Name", "Plural of Territory Name", "Color Palette",
                                                    "Column Widths", "Territory Center Criteria", "Territory List"}));
  EXPECT_EQ(Strings(peer["Column Widths"].toObject()["__keys__"]),
            (QStringList{"ID", "Name", "Zip Code", "District", "Rep ID"}));
  EXPECT_EQ(peer["Column Widths"].toObject()["District"].toInt(), 40);
  EXPECT_EQ(peer["Column Widths"].toObject()["ID"].toInt(), -1);
  EXPECT_EQ(peer["Territory Name"].toString(), "Territory");
  EXPECT_EQ(peer["Plural of Territory Name"].toString(), "Territories");
  EXPECT_EQ(peer["Territory Center Criteria"].toObject()["Legend Text"].toString(), "Territory Centers");
  const QJsonArray list = peer["Territory List"].toArray();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject()["Name"].toString(), "Alpha");
  EXPECT_EQ(Strings(list[0].toObject()["Assigned Zip Codes"]), (QStringList{"0,0", "0,1"}));

  // Read back into another alignment's list over the same grid.
  THierarchyGrid other(4);
  TJsonDocument doc = JsonParse(json);
  other.fTerritories.ReadProperties(doc, other.ZipLookup(), {});
  ASSERT_EQ(other.fTerritories.Count(), 2);
  EXPECT_EQ(other.fTerritories.Territory(0)->Name(), "Alpha");
  EXPECT_EQ(other.Cell(1)->Territory(), other.fTerritories.Territory(0));
  EXPECT_EQ(other.fTerritories.ColumnWidth().District(), 40);
  ExpectIndexed(other.fTerritories);
}

TEST(TerritoryList, JsonReadSkipsOtherElementsAndReportsEverySixteenth)
{
  QByteArray text = R"({"Territory List": [)";
  for (int i = 0; i < 40; ++i) {
    if (i)
      text += ",";
    // Element 16 is a string, placed where a progress report would be due.
    text += i == 16 ? QByteArray("\"not a territory\"") : QByteArray(R"({"ID": "T)") + QByteArray::number(i) + R"(", "Name": "N)" + QByteArray::number(i) + "\"}";
  }
  text += "]}";
  const TJsonDocument doc = JsonParse(text);
  TTerritoryList list(true);
  std::vector<QString> captions;
  list.ReadProperties(doc, {}, {}, [&](const void*, const QString& caption, double f) {
    captions.push_back(caption + " " + QString::number(f));
  });
  // One of the 40 elements is not an object and is passed over without an error.
  EXPECT_EQ(list.Count(), 39);
  EXPECT_EQ(list.TerritoryName(), "") << "a missing word stays empty";
  EXPECT_EQ(list.Centers().LegendText(), " Centers");
  // Reports are due at elements 0, 16 and 32. The string at 16 gives none, and the fraction goes
  // by the place in the array: 32 of 40 is 0.8. The captions start with a colon because the
  // territory name is empty.
  EXPECT_EQ(captions, (std::vector<QString>{": N0 0", ": N32 0.8"}));
  ExpectIndexed(list);
}

TEST(TerritoryList, UnknownCenterTypeStillGivesCentres)
{
  THierarchyGrid grid(4);
  grid.AddTerritory("A", {0, 1, 4});
  const QByteArray json = JsonText(grid.fTerritories);
  struct TCase {
    QByteArray fType;
    TCenterType fExpected;
  };
  // An unknown type name falls back to ctZipCentroids. The second case shows that a known name is
  // really read and does not just end at that default.
  for (const TCase& c : {TCase{"ctNowhere", ctZipCentroids}, TCase{"ctArea", ctArea}}) {
    QByteArray text = json;
    text.replace("\"Center Type\":\"ctZipCentroids\"", "\"Center Type\":\"" + c.fType + "\"");
    // Makes sure the replacement found its text; otherwise both cases would read the unchanged
    // record.
    ASSERT_NE(text, json);
    THierarchyGrid other(4);
    const TJsonDocument doc = JsonParse(text);
    other.fTerritories.ReadProperties(doc, other.ZipLookup(), {});
    EXPECT_EQ(other.fTerritories.Centers().CenterType(), c.fExpected);
    // The type must reach the territory as well as the list's setting, since the centre is worked
    // out from the territory's own type.
    TTerritory* t = other.fTerritories.Territory(0);
    EXPECT_EQ(t->CenterType(), c.fExpected);
    EXPECT_TRUE(CenterPresent(t->CenterLatitude(), t->CenterLongitude())) << c.fType.toStdString();
  }
}

TEST(TerritoryList, CentresFollowTheSettingsAndComputeInParallel)
{
  THierarchyGrid grid(10);
  for (int i = 0; i < 10; ++i) {
    std::vector<int> cells;
    for (int k = 0; k < 10; ++k)
      cells.push_back(i * 10 + k);
    grid.AddTerritory(QString("T%1").arg(i), cells);
  }
  TTerritoryList& list = grid.fTerritories;
  // Changing the setting passes the type on to the territories already in the list, which the loop
  // below checks.
  list.Centers().SetCenterType(ctArea);
  for (TTerritory* t : list.List())
    EXPECT_EQ(t->CenterType(), ctArea);
  // Drops centres that may already exist, so the valid ones below come from CalculateCenters.
  list.InvalidateCenters();
  list.CalculateCenters();
  for (TTerritory* t : list.List()) {
    EXPECT_TRUE(t->ValidCenter());
    // One row of cells: the centre lies at the middle of the row.
    const TZipcode* first = *t->Zipcodes().begin();
    EXPECT_NEAR(t->CenterLatitude(), first->Location().Latitude(), 1e-9);
    // A row of ten one-degree cells that starts at -80 has its middle at -80 + 5 = -75.
    EXPECT_NEAR(t->CenterLongitude(), -75, 1e-9);
  }
}

TEST(TerritoryList, ColorClashesWithAOneColourPalette)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0});
  TTerritory* b = grid.AddTerritory("B", {1});
  TColorPalette& palette = *grid.fTerritories.ColorPalettes().Current();
  // Empties the current palette so that the test decides which colours can be handed out.
  while (palette.Count() > 0)
    palette.Delete(0);
  palette.Add(RGBColor(10, 20, 30));
  palette.Reset();
  a->SetColor(RGBColor(10, 20, 30));
  b->SetColor(RGBColor(10, 20, 30));
  // A null list means all territories. Cells 0 and 1 are neighbours and share a colour, so both
  // territories clash.
  grid.fTerritories.RemoveColorClashes(nullptr);
  // One try each: the palette's only colour does not end the clash.
  EXPECT_EQ(a->Color(), RGBColor(10, 20, 30));
  EXPECT_EQ(b->Color(), RGBColor(10, 20, 30));

  palette.Add(RGBColor(200, 0, 0));
  palette.Reset();
  // Only B may be recoloured, so A keeps its colour although it is the other half of the clash.
  TSimpleTerritoryList only{b};
  grid.fTerritories.RemoveColorClashes(&only);
  EXPECT_EQ(a->Color(), RGBColor(10, 20, 30));
  EXPECT_EQ(b->Color(), RGBColor(200, 0, 0)) << "the first colour still clashed, the second did not";
}

TEST(TerritoryList, IntegrityAndTextFile)
{
  TTerritoryList list(true);
  EXPECT_FALSE(list.Integrity());
  // An empty list passes the check only once a delete handler is set.
  list.SetOnDeleteTerritory([](TTerritoryList*, TTerritory*) {});
  EXPECT_TRUE(list.Integrity());
  list.Add(std::make_unique<TTerritory>("A", 0, 0), false);
  list.Add(std::make_unique<TTerritory>("B", 0, 0), false);
  EXPECT_THROW(list.Integrity(), std::runtime_error);
  list.Territory(0)->SetIndex(5);
  EXPECT_FALSE(list.Integrity());

  QTemporaryDir dir;
  ASSERT_TRUE(list.Write(dir.filePath("ids.txt")));
  QFile f(dir.filePath("ids.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // One ID per line in list order, with a line end after the last one too.
  EXPECT_EQ(f.readAll(), QByteArray("A\nB\n"));
  // The folder does not exist; Write reports that by its result and does not throw.
  EXPECT_FALSE(list.Write(dir.filePath("missing/ids.txt")));
}

TEST(TerritoryList, CapacitySegmentsAndDataColumns)
{
  TTerritoryList list(true);
  for (int i = 0; i < 4; ++i)
    list.Add(std::make_unique<TTerritory>(QString("T%1").arg(i), 2, 2), false);
  // A capacity below the count cuts off the end of the list: T2 and T3 go, from the lookup as
  // well.
  list.SetCapacity(2);
  EXPECT_EQ(IDs(list.List()), (std::vector<QString>{"T0", "T1"}));
  EXPECT_EQ(list.Lookup().size(), 2);
  EXPECT_GE(list.Capacity(), 2);

  TTerritory* t = list.Territory(0);
  t->SetSegmentCount(0, 3);
  t->SetSegmentCount(1, 5);
  list.Territory(1)->SetSegmentCount(1, 1);
  // Swaps the two counts in every territory: T0 goes from 3, 5 to 5, 3 and T1 from 0, 1 to 1, 0.
  // The total of segment 0 is then 5 + 1 = 6.
  list.ExchangeSegments(0, 1);
  EXPECT_EQ(t->GetSegmentCount(0), 5);
  EXPECT_EQ(list.TotalSegmentCount(0), 6);
  // The argument lists segment numbers, and a repeated one is added again: 6 for segment 0, 3 for
  // segment 1 and 6 for segment 0 once more make 15.
  EXPECT_EQ(list.TotalVisibleAccounts({0, 1, 0}), 15);
  // The later counts move down, so T0 keeps the 3 of the former segment 1, now as segment 0.
  // AddSegment then appends a zero.
  list.DeleteSegment(0);
  EXPECT_EQ(t->SegmentCountLength(), 1);
  EXPECT_EQ(t->GetSegmentCount(0), 3);
  list.AddSegment();
  EXPECT_EQ(t->SegmentCounts(), (std::vector<std::int32_t>{3, 0}));
  EXPECT_THROW(list.TotalSegmentCount(2), std::out_of_range);

  t->SetData(0, 10);
  t->SetData(1, 20);
  list.Centers().SetCenterType(ctData);
  list.Centers().SetCenterIndex(1);
  EXPECT_EQ(t->CenterIndex(), 1);
  t->CenterLatitude();
  // The second column moves to the front, a new column follows.
  list.ConfigureData({1, -1});
  EXPECT_EQ(t->Data(), (TDataArray{20, 0}));
  EXPECT_EQ(list.TotalData(0), 20);
  EXPECT_EQ(list.Centers().CenterIndex(), 0);
  EXPECT_EQ(t->CenterIndex(), 0);
  EXPECT_FALSE(t->ValidCenter());
}

}  // namespace

// Declared counts size a territory's arrays: counts above the project's data
// columns and segments are refused before anything is allocated.
TEST(TerritoryList, DeclaredCountsAboveTheProjectsAreRefused)
{
  struct TCase {
    const char* fFile;
    const char* fNamed;
  } cases[] = {{"damaged/huge-data-length.json", "\"Data Length\" is 2147483647, more than the 2 data columns"},
               {"damaged/huge-segment-count.json", "\"Segment Count\" is 2000000000, more than the 3 segments"}};
  for (const TCase& c : cases) {
    QFile file(TestDataPath(c.fFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.fFile;
    const TJsonDocument doc = JsonParse(file.readAll());
    TTerritoryList list(true);
    // The limits are two data columns and three segments, the numbers quoted in the expected
    // messages.
    list.SetReadLimits(2, 3);
    try {
      list.ReadProperties(doc, {}, {});
      // Records the failure without leaving the test, so the second file is still tried.
      ADD_FAILURE() << c.fFile << " was read";
    } catch (const EJsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fNamed), std::string::npos) << e.what();
    }
  }
  // Within the limits the counts are taken.
  TTerritoryList list(true);
  list.SetReadLimits(2, 3);
  // Counts equal to the limits are accepted; only larger ones are refused.
  list.ReadProperties(JsonParse(R"({"Territory List": [{"ID": "T1", "Data Length": 2, "Segment Count": 3}]})"), {}, {});
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Territory(0)->DataCount(), 2);
  EXPECT_EQ(list.Territory(0)->SegmentCountLength(), 3);
}

// An account of a segment the record's counts do not hold is refused naming
// the territory, the member and the account; the territories before it keep
// theirs and the account is left unassigned.
TEST(TerritoryList, SegmentCountsThatDoNotHoldAnAccountAreRefused)
{
  struct TCase {
    int fCount;
    int fSegment;
  } cases[] = {{0, 0}, {2, 2}, {-1, 0}, {3, -1}};
  // Four ways to miss: no counts at all, a segment just past the end (two counts hold 0 and 1, not
  // 2), a negative count, and a negative segment that three counts cannot hold either.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fCount << " counts, segment " << c.fSegment);
    TAccount held(QStringLiteral("A0"), 0, 0), far(QStringLiteral("A1"), 0, 0);
    held.SetSegmentIndex(0);
    far.SetSegmentIndex(c.fSegment);
    TAccountIndex accounts;
    accounts.insert(&held);
    accounts.insert(&far);
    const QByteArray text = QStringLiteral(R"({"Territory List": [
        {"ID": "T0", "Segment Count": 3, "Assigned Accounts": ["A0"]},
        {"ID": "T1", "Segment Count": %1, "Assigned Accounts": ["A1"]}]})")
                                .arg(c.fCount)
                                .toUtf8();
    // A negative count is taken as zero, so the case with -1 is reported as 0 in the message.
    const std::string named = "Territory \"T1\": \"Segment Count\" is " + std::to_string(std::max(0, c.fCount)) +
                              ", which does not hold segment " + std::to_string(c.fSegment) + " of account \"A1\"";
    TTerritoryList list(true);
    list.SetReadLimits(2, 3);
    try {
      list.ReadProperties(JsonParse(text), {}, accounts);
      ADD_FAILURE() << "read";
    } catch (const EJsonError& e) {
      EXPECT_EQ(e.what(), named);
    }
    // T0 was read in full before T1 failed, so it stays with its account. T1 is not left behind
    // half read.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(held.Territory(), list.Territory(0));
    EXPECT_EQ(far.Territory(), nullptr);
    // A territory read on its own is refused alike, before it takes anything.
    TTerritory t(QString(), 0, 0);
    const TJsonDocument doc = JsonParse(text);
    // Record 1 is T1, the one that fails. No list and no read limits are involved here, so the
    // check belongs to the territory's own reading.
    EXPECT_THROW(t.ReadProperties(doc["Territory List"][1], {}, accounts), EJsonError);
    EXPECT_EQ(t.Accounts().Count(), 0);
    EXPECT_EQ(far.Territory(), nullptr);
    list.Clear();
  }
}

// A read leaves out codes its geography lacks and gives a code listed in two
// territories to the later one, noting both for the user.
TEST(TerritoryList, ReadNotesWhatItLeftOutAndMoved)
{
  std::vector<std::unique_ptr<TZipcode>> zips;
  TZipcodeIndex lookup;
  for (const char* id : {"A", "B", "C"}) {
    zips.push_back(std::make_unique<TZipcode>(QString::fromLatin1(id), 0, 0));
    lookup.insert(zips.back().get());
  }
  TTerritoryList list(true);
  list.ReadProperties(JsonParse(R"({"Territory List": [
      {"ID": "T1", "Assigned Zip Codes": ["A", "B", "X1", "X2", "X3", "X4"]},
      {"ID": "T2", "Assigned Zip Codes": ["B", "C", "X5", "X6", "A"]}]})"),
                      lookup, {});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(zips[0]->Territory(), list.Territory(1));  // the later record keeps A and B
  EXPECT_EQ(zips[1]->Territory(), list.Territory(1));
  EXPECT_EQ(list.Territory(0)->Zipcodes().Count(), 0);
  const TTerritoryList::TReadNotes& notes = list.ReadNotes();
  // Four unknown codes in T1 and two in T2 make 6. The count covers all of them, but only the
  // first five are kept by name, so a badly matched file does not fill the message.
  EXPECT_EQ(notes.fLeftOut, 6);
  EXPECT_EQ(notes.fFirstLeftOut, (QStringList{"X1", "X2", "X3", "X4", "X5"}));
  EXPECT_EQ(notes.fMoved, 2);
  // The order is that of the later record, which lists B before A.
  EXPECT_EQ(notes.fFirstMoved, (QStringList{"B (T1 to T2)", "A (T1 to T2)"}));
  // The word for zip codes is passed in and used in both sentences. The part "and 1 more" is the 6
  // left out less the 5 named.
  EXPECT_EQ(list.ReadNotesText("Zips"),
            "6 Zips of the file are not in its geography and were left out: X1, X2, X3, X4, X5 and 1 more.\n"
            "2 Zips were listed in two territories and went to the later one: B (T1 to T2), A (T1 to T2).");
  // A clean read notes nothing (into a list of its own: the zip codes above
  // belong to this one's territories).
  TZipcode fresh(QStringLiteral("A"), 0, 0);
  TZipcodeIndex freshLookup;
  freshLookup.insert(&fresh);
  TTerritoryList clean(true);
  clean.ReadProperties(JsonParse(R"({"Territory List": [{"ID": "T1", "Assigned Zip Codes": ["A"]}]})"),
                       freshLookup, {});
  EXPECT_EQ(clean.ReadNotesText("Zips"), "");
}
