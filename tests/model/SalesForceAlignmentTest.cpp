/*
 * Tests the whole alignment, in which zip codes, accounts, territories, districts, regions and
 * people refer to one another by pointer. Most tests load a small grid geography, let the
 * fixture's builder fill the model, change or store it, and then check that each link agrees from
 * both sides and that the totals follow. Two helpers compare models: one checks a saved and
 * re-read model, the other checks the parallel reading against reading territory by territory.
 * Updating to a new geography version is tested for what it moves and, when it is refused, for
 * leaving the model as it was.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AlignmentFixture.h"
#include "model/AlignmentIndex.h"
#include "support/JsonHelpers.h"

namespace {

// Turns the model into text, which also serves as a cheap way to compare states: two equal texts
// mean that nothing stored has changed.
QByteArray ModelJson(const TSalesForceAlignment& a)
{
  TJsonWriter w(false);
  a.WriteProperties(w);
  return w.Text();
}

// Everything a saved and re-read alignment must give back.
void ExpectSameModel(TSalesForceAlignment& a, TSalesForceAlignment& b)
{
  // Equal counts together with finding each of a's IDs in b show that both hold the same set, so b
  // need not be walked as well. A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(a.Zipcode().Count(), b.Zipcode().Count());
  for (const auto& z : a.Zipcode().ZipcodeList()) {
    const TZipcode* y = b.Zipcode().Zipcode(z->ID());
    ASSERT_NE(y, nullptr) << z->ID().toStdString();
    // The two models own separate objects, so links are compared by ID and never by pointer. A
    // missing link becomes an empty text, which makes unassigned equal to unassigned.
    EXPECT_EQ(z->Territory() ? z->Territory()->ID() : QString(), y->Territory() ? y->Territory()->ID() : QString());
    EXPECT_EQ(z->NumericData(), y->NumericData()) << z->ID().toStdString();
  }
  ASSERT_EQ(a.Account().Count(), b.Account().Count());
  for (const auto& acc : a.Account().AccountList()) {
    const TAccount* o = b.Account().Find(acc->ID());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(acc->HostZip() ? acc->HostZip()->ID() : QString(), o->HostZip() ? o->HostZip()->ID() : QString());
    EXPECT_EQ(acc->Territory() ? acc->Territory()->ID() : QString(),
              o->Territory() ? o->Territory()->ID() : QString());
    EXPECT_EQ(acc->Data(), o->Data());
  }
  ASSERT_EQ(a.Territory().Count(), b.Territory().Count());
  for (std::int32_t i = 0; i < a.Territory().Count(); ++i) {
    TTerritory* t = a.Territory().Territory(i);
    TTerritory* u = b.Territory().Find(t->ID());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(t->Zipcodes().Count(), u->Zipcodes().Count());
    EXPECT_EQ(t->Accounts().Count(), u->Accounts().Count());
    EXPECT_EQ(t->Data(), u->Data());
    EXPECT_EQ(t->District() ? t->District()->ID() : QString(), u->District() ? u->District()->ID() : QString());
    EXPECT_EQ(t->RepID(), u->RepID());
    EXPECT_NEAR(t->Shape()->Area(), u->Shape()->Area(), 1e-6);
  }
  ASSERT_EQ(a.District().Count(), b.District().Count());
  for (const TDistrict* d : a.District().List()) {
    const TDistrict* e = b.District().Find(d->ID());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(d->Manager() ? d->Manager()->ID() : QString(), e->Manager() ? e->Manager()->ID() : QString());
    EXPECT_EQ(d->Region() ? d->Region()->ID() : QString(), e->Region() ? e->Region()->ID() : QString());
  }
  ASSERT_EQ(a.Region().Count(), b.Region().Count());
  ASSERT_EQ(a.Rep().Count(), b.Rep().Count());
  for (const TSalesRep* p : a.Rep().List()) {
    const TSalesRep* q = b.Rep().GetSalesRep(p->ID());
    ASSERT_NE(q, nullptr);
    // A person without host is given the first unit that is not a point.
    const TZipcode* host = p->HostZip() ? p->HostZip() : b.Zipcode().FirstNonePoint();
    EXPECT_EQ(host->ID(), q->HostZip()->ID());
    EXPECT_EQ(p->AssignedGeographyID(), q->AssignedGeographyID());
    // The latitude is converted to degrees for the file and back again, which may cost the last
    // digits. The longitude is stored as it is and must match exactly.
    EXPECT_NEAR(p->Latitude(), q->Latitude(), 1e-9);
    EXPECT_EQ(p->Longitude(), q->Longitude());
    EXPECT_EQ(p->GeocodeStatus(), q->GeocodeStatus());
    EXPECT_EQ(p->Roles(), q->Roles());
  }
  EXPECT_EQ(a.DataDefinition().NumericCount(), b.DataDefinition().NumericCount());
  EXPECT_EQ(a.IgnoreGender(), b.IgnoreGender());
}

// Gives the tests three versions of one grid geography: the first is the base of every built
// model, the second is a valid update and the third is one that UpdateGeography refuses. They are
// made once for the suite and shared, so a test must not change them; each test has its own
// alignment.
class SalesForceAlignment : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    sV1 = new TBaseGeography(WriteAlignmentGrid(sDir->path(), 1));
    sV2 = new TBaseGeography(WriteAlignmentGrid(sDir->path(), 2));
    sV3 = new TBaseGeography(WriteAlignmentGrid(sDir->path(), 3));
  }
  static void TearDownTestSuite()
  {
    // The folder goes last, because deleting a QTemporaryDir removes the files from which the
    // geographies were made.
    delete sV1;
    delete sV2;
    delete sV3;
    delete sDir;
  }
  void Build(TSalesForceAlignment& a)
  {
    // The geography comes first: the builder places accounts, territories and people on zip codes,
    // which have to exist by then.
    a.LoadBaseGeography(*sV1);
    TAlignmentBuilder{a}.Build();
  }

  static inline QTemporaryDir* sDir = nullptr;
  static inline TBaseGeography* sV1 = nullptr;
  static inline TBaseGeography* sV2 = nullptr;
  static inline TBaseGeography* sV3 = nullptr;
};

}  // namespace

TEST_F(SalesForceAlignment, NewAlignmentAndLoadedGeography)
{
  TSalesForceAlignment a;
  EXPECT_EQ(a.CallsPerDay(), 5.0);
  EXPECT_EQ(a.DaysOnTerritory(), 190);
  EXPECT_FALSE(a.IgnoreGender());
  EXPECT_TRUE(a.IsEmpty());
  // Loading brings in the 37 units and the currency settings, yet the alignment still counts as
  // empty. It stops being empty once the builder has filled it.
  a.LoadBaseGeography(*sV1);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Zipcode().Count(), 37);
  EXPECT_EQ(a.DataDefinition().Currency(), QStringLiteral("EUR"));
  EXPECT_EQ(a.DataDefinition().CurrencyPrefix(), QStringLiteral("E "));
  EXPECT_EQ(a.DataDefinition().CurrencySuffix(), QStringLiteral(" e"));
  EXPECT_EQ(a.DataDefinition().CurrencyDecimals(), 1);
  // The flag set on the alignment has to reach its list of people too, which has an IgnoreGender
  // of its own.
  a.SetIgnoreGender(true);
  EXPECT_TRUE(a.Rep().IgnoreGender());
  EXPECT_THROW(a.Integrity(), std::runtime_error);
}

TEST_F(SalesForceAlignment, CountsAndAccountDelete)
{
  TSalesForceAlignment a;
  Build(a);
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.UnassignedTerritoryCount(), 0);
  EXPECT_EQ(a.UnassigedDistrictCount(), 1);
  a.Territory().Find("West")->SetDistrict(nullptr);
  EXPECT_EQ(a.UnassignedTerritoryCount(), 1);

  TTerritory* north = a.Territory().Find("North");
  TZipcode* z7 = a.Zipcode().Zipcode(Code(7));
  // Taken before the deletion because the territory's totals include its accounts. A2 sits in
  // 27007 and carries 70 in column 0, so North has to fall by exactly that amount.
  const double before = north->GetData(0);
  // Deleting through the alignment, and not through the account list, is what this test is about:
  // the account must also vanish from its host zip code's list and from the totals of both the zip
  // code and the territory.
  a.Delete(a.Account().Find("A2"));
  EXPECT_EQ(a.Account().Find("A2"), nullptr);
  EXPECT_DOUBLE_EQ(north->GetData(0), before - 70);
  EXPECT_FALSE(z7->Accounts().Contains("A2"));
  EXPECT_EQ(z7->GetAccountData(0), 0);
}

// A column delete re-shapes accounts, zip codes, territories and the index
// target before the root's own event is fired.
TEST_F(SalesForceAlignment, ColumnChangesReachEveryHolderFirst)
{
  TSalesForceAlignment a;
  Build(a);
  // The index aims at the second column. Once the first is deleted that same column has number 0,
  // so the target has to move with it.
  a.AlignmentIndex().SetTargetSeries(1);
  std::vector<std::int32_t> seen;
  // The handler runs in the middle of the deletion. Its checks show that the holders already have
  // one column at that moment, which a listener relies on when it reads them.
  a.SetOnConfigureNumericData([&](TDataDefinition*, const TDataDefinitionArray& order) {
    seen = order;
    EXPECT_EQ(a.Account().Find("A1")->DataCount(), 1);
    EXPECT_EQ(a.Zipcode().Zipcode(Code(0))->NumericDataCount(), 1);
    EXPECT_EQ(a.Territory().Find("North")->DataCount(), 1);
    EXPECT_EQ(a.AlignmentIndex().TargetSeries(), 0);
  });
  a.DataDefinition().DeleteNumeric(0);
  // The order lists the old numbers of the surviving columns, so {1} means that the new column 0
  // is the old column 1. It also proves that the handler ran: without a call seen would be empty
  // and the checks inside it would never have been made.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1}));
}

TEST_F(SalesForceAlignment, JsonRoundTripKeepsEveryAssignment)
{
  TSalesForceAlignment a;
  Build(a);
  a.SetIgnoreGender(true);
  const QByteArray text = ModelJson(a);
  TSalesForceAlignment b;
  b.ReadProperties(JsonParse(text), true, *sV1);
  ExpectSameModel(a, b);
  // Within one model the links are compared as pointers: both ends must lead to the objects that b
  // itself owns, not merely to something with the same ID.
  EXPECT_EQ(b.Rep().GetSalesRep("Dan")->District(), b.District().Find("D1"));
  EXPECT_EQ(b.District().Find("D1")->Manager(), b.Rep().GetSalesRep("Dan"));
  EXPECT_EQ(b.Region().Find("R1")->Manager(), b.Rep().GetSalesRep("Rita"));
  EXPECT_EQ(b.Territory().Find("North")->Rep(), b.Rep().GetSalesRep("Ann Lee"));
  // Read and written again, the text stays the same.
  const QByteArray second = ModelJson(b);
  TSalesForceAlignment c;
  c.ReadProperties(JsonParse(second), true, *sV1);
  EXPECT_EQ(ModelJson(c), second);
}

// The same text with its territory records read one by one, in file order,
// through the reader of a single territory.
std::unique_ptr<TSalesForceAlignment> ReadOneByOne(const TJsonDocument& doc, const TBaseGeography& geography)
{
  TJsonDocument rest;
  // A deep copy with its own allocator, so emptying the territory list here leaves the caller's
  // document whole for the comparison.
  rest.CopyFrom(doc, rest.GetAllocator());
  rest["Territories"]["Territory List"].Clear();
  auto d = std::make_unique<TSalesForceAlignment>();
  // Everything except the territories is read first, since their records refer to zip codes and
  // accounts that must already be there. Districts and people find no territory to attach to at
  // this point, and ExpectSameReading does not compare them.
  d->ReadProperties(rest, true, geography);
  for (const TJsonValue& record : doc["Territories"]["Territory List"].GetArray()) {
    auto t = std::make_unique<TTerritory>(QString(), 0, 0);
    // The lookups are those of d itself, so a record that claims a zip code or account takes it
    // from the territory added before. This is the plain order of events that the parallel reading
    // has to reproduce.
    t->ReadProperties(record, d->Zipcode().ZipcodeDict(), d->Account().AccountLookup());
    d->Territory().Add(std::move(t), false);
  }
  return d;
}

// Each zip code's accounts, totals and territory, each territory's members
// in their order and its totals, exactly; the accounts by location in a
// stable order of the file.
void ExpectSameReading(const TJsonValue& doc, TSalesForceAlignment& b, TSalesForceAlignment& d)
{
  // Collects IDs in the order of the container. Comparing such lists checks the order as well as
  // the membership.
  const auto ids = [](const auto& items) {
    QStringList out;
    for (const auto* item : items)
      out << item->ID();
    return out;
  };
  for (const auto& z : d.Zipcode().ZipcodeList()) {
    const TZipcode* y = b.Zipcode().Zipcode(z->ID());
    ASSERT_NE(y, nullptr);
    QStringList hosted, read;
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries())
      hosted << e.fID;
    for (const TZipAccounts::TEntry& e : y->Accounts().Entries())
      read << e.fID;
    EXPECT_EQ(read, hosted) << z->ID().toStdString();
    // The totals are compared without tolerance on purpose. Adding floating-point numbers in
    // another order can change the last digits, so a join that depended on which thread finished
    // first could show up here.
    EXPECT_EQ(y->AccountData(), z->AccountData()) << z->ID().toStdString();
    EXPECT_EQ(y->Territory() ? y->Territory()->ID() : QString(), z->Territory() ? z->Territory()->ID() : QString());
  }
  ASSERT_EQ(b.Territory().Count(), d.Territory().Count());
  for (std::int32_t i = 0; i < d.Territory().Count(); ++i) {
    TTerritory* t = d.Territory().Territory(i);
    TTerritory* u = b.Territory().Territory(i);
    ASSERT_EQ(u->ID(), t->ID());
    EXPECT_EQ(ids(u->Zipcodes()), ids(t->Zipcodes())) << t->ID().toStdString();
    EXPECT_EQ(ids(u->Accounts()), ids(t->Accounts())) << t->ID().toStdString();
    EXPECT_EQ(u->Data(), t->Data()) << t->ID().toStdString();
    EXPECT_EQ(u->SegmentCounts(), t->SegmentCounts()) << t->ID().toStdString();
    EXPECT_NEAR(u->Shape()->Area(), t->Shape()->Area(), 1e-7) << t->ID().toStdString();
  }
  // One account as the file gives it, used to work out the expected order by location
  // independently of the model.
  struct TPlace {
    double fLongitude, fLatitude;
    QString fID;
  };
  std::vector<TPlace> places;
  for (const TJsonValue& r : doc["Accounts"]["Account List"].GetArray())
    places.push_back({r["Longitude"].GetDouble(), r["Latitude"].GetDouble(), QString::fromUtf8(r["ID"].GetString())});
  // Sorts by longitude and then by latitude. Accounts at the same place compare as equal, and the
  // stable sort leaves them in file order. Sorting by the degrees of the file gives the same order
  // as the projected latitudes in memory, because the projection rises steadily with the latitude.
  std::stable_sort(places.begin(), places.end(), [](const TPlace& x, const TPlace& y) {
    return x.fLongitude != y.fLongitude ? x.fLongitude < y.fLongitude : x.fLatitude < y.fLatitude;
  });
  QStringList byLocation, read;
  for (const TPlace& p : places)
    byLocation << p.fID;
  for (std::int32_t i = 0; i < b.Account().Count(); ++i)
    read << b.Account().GetSortedAccount(i)->ID();
  EXPECT_EQ(read, byLocation);
}

// Records are read in parallel and joined afterwards: the result is that of
// taking them one by one in file order, also when a later territory record
// claims a zip code and an account of an earlier one.
TEST_F(SalesForceAlignment, ReadInParallelAsOneByOne)
{
  TSalesForceAlignment a;
  Build(a);
  // Accounts sharing a location keep their order of the file.
  for (const char* id : {"B1", "B2", "B3"})
    TAlignmentBuilder{a}.AddAccount(id, 14, 5);
  // Gives one of the three accounts in 27014 a territory by direct assignment, so that the file
  // has such an account beside others at the same location.
  a.Territory().Find("West")->AssignAccounts(a.Account().Find("B1"));
  TJsonDocument doc = JsonParse(ModelJson(a));
  TSalesForceAlignment b;
  b.ReadProperties(doc, true, *sV1);
  ExpectSameReading(doc, b, *ReadOneByOne(doc, *sV1));
  EXPECT_EQ(b.Zipcode().Zipcode(Code(14))->Accounts().Count(), 3);

  // Makes the conflict by hand: 27000 and A1 are added to South's record while the earlier record
  // still lists them. New values inside a document must come from that document's allocator, which
  // owns their memory.
  for (TJsonValue& t : doc["Territories"]["Territory List"].GetArray())
    if (QString::fromUtf8(t["ID"].GetString()) == "South") {
      t["Assigned Zip Codes"].PushBack(TJsonValue("27000", doc.GetAllocator()), doc.GetAllocator());
      t["Assigned Accounts"].PushBack(TJsonValue("A1", doc.GetAllocator()), doc.GetAllocator());
    }
  TSalesForceAlignment c;
  c.ReadProperties(doc, true, *sV1);
  ExpectSameReading(doc, c, *ReadOneByOne(doc, *sV1));
  // The later record wins, both for the zip code and for the account, just as it does when the
  // records are taken in turn.
  EXPECT_EQ(c.Zipcode().Zipcode(Code(0))->Territory(), c.Territory().Find("South"));
  EXPECT_EQ(c.Account().Find("A1")->Territory(), c.Territory().Find("South"));
}

// The alignment's JSON through python's parser: member order, true
// latitudes of accounts and people.
TEST_F(SalesForceAlignment, JsonReadByPython)
{
  TSalesForceAlignment a;
  Build(a);
  QTemporaryDir dir;
  WriteFile(dir.filePath("model.json"), ModelJson(a));
  const char* script = R"PY(
import json, sys
from collections import OrderedDict
doc = json.load(open(sys.argv[1]), object_pairs_hook=OrderedDict)
accounts = {a["ID"]: a for a in doc["Accounts"]["Account List"]}
people = {p["ID"]: p for p in doc["People"]["People"]}
print(json.dumps({"keys": list(doc.keys()), "a1": accounts["A1"]["Latitude"], "ann": people["Ann Lee"]["Latitude"],
                  "annTerritory": people["Ann Lee"].get("Assigned Territory"),
                  "danDistrict": people["Dan"].get("Assigned District"),
                  "ritaRegion": people["Rita"].get("Assigned Region"), "ritaHost": "Host Zip Code" in people["Rita"],
                  "zips": len(doc["Base Geography"]["Zip Code List"]), "ignore": doc["Ignore Gender"]}))
)PY";
  const TPeerResult r = RunPeerPython(script, {dir.filePath("model.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // The script prints its findings as one JSON object, so the test needs no second file.
  const QJsonObject o = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  QStringList keys;
  for (const auto& k : o["keys"].toArray())
    keys << k.toString();
  EXPECT_EQ(keys, (QStringList{"Data Definition", "Index", "Base Geography", "Accounts", "Territories", "Districts",
                               "Regions", "People", "Ignore Gender"}));
  const TZipcode* z0 = a.Zipcode().Zipcode(Code(0));
  // Two checks of one value: the first ties the account to the stored location of its host, the
  // second to the plain number of degrees. The second would still fail if the conversion were
  // wrong in the same way in both directions.
  EXPECT_NEAR(o["a1"].toDouble(), MercatorToLatitude(z0->Location().Latitude()), 1e-9);
  EXPECT_NEAR(o["a1"].toDouble(), 30.25, 1e-9);
  EXPECT_NEAR(o["ann"].toDouble(), 30.7, 1e-9);
  EXPECT_EQ(o["annTerritory"].toString(), QStringLiteral("North"));
  EXPECT_EQ(o["danDistrict"].toString(), QStringLiteral("D1"));
  EXPECT_EQ(o["ritaRegion"].toString(), QStringLiteral("R1"));
  // Rita has no host, and the key is left out altogether rather than written empty.
  EXPECT_FALSE(o["ritaHost"].toBool());
  EXPECT_EQ(o["zips"].toInt(), 37);
  EXPECT_FALSE(o["ignore"].toBool());
}

// A model written by python: no "Base Geography" (the file is loaded), no
// "Data Definition", repeated people and accounts.
TEST_F(SalesForceAlignment, PythonWrittenJsonWithDuplicates)
{
  const char* script = R"PY(
import json, sys
doc = {
  "Accounts": {"Account Name": "Store", "Account List": [
      {"ID": "S1", "Latitude": 30.25, "Longitude": -99.75, "Host Zip Code": "27000"},
      {"ID": "S1", "Latitude": 31.0, "Longitude": -98.0, "Host Zip Code": "27005"},
      {"ID": "S2", "Host Zip Code": "27005"}]},
  "Territories": {"Territory List": [
      {"ID": "T1", "Name": "One", "Segment Count": 1, "Assigned Zip Codes": ["27000", "27001"], "Assigned Accounts": ["S1"]},
      {"ID": "T2", "Name": "Two", "Segment Count": 1, "Assigned Zip Codes": ["27005"], "Assigned Accounts": ["S2"]}]},
  "Districts": {"District List": [{"Unique ID": "D1", "Name": "D1", "Assigned Territories": ["T1", "T2"]}]},
  "Regions": {"Region List": [{"Unique ID": "R1", "Name": "R1", "Assigned Districts": ["D1"]}]},
  "People": {"Name is ID": True, "People": [
      {"ID": "Ann", "Name": "Ann", "Assigned Territory": "T1", "Assigned District": "D1", "Assigned Region": "R1",
       "Host Zip Code": "27001", "Latitude": 30.4, "Longitude": -99.4},
      {"ID": "Ann", "Name": "Ann", "Assigned Territory": "T2", "Assigned District": "D1", "Assigned Region": "R1"},
      {"ID": "Bo", "Name": "Bo", "Host Zip Code": "nowhere"}]}
}
json.dump(doc, open(sys.argv[1], "w"))
)PY";
  QTemporaryDir dir;
  const TPeerResult r = RunPeerPython(script, {dir.filePath("m.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  TSalesForceAlignment a;
  a.ReadProperties(JsonParse(ReadFile(dir.filePath("m.json"))), true, *sV1);
  EXPECT_EQ(a.Zipcode().Count(), 37);
  EXPECT_FALSE(a.IgnoreGender());
  // The first S1 counts and the second is dropped with its host. Otherwise 27005 would list S1
  // beside S2, which is why its count must be 1.
  ASSERT_EQ(a.Account().Count(), 2);
  const TAccount* s1 = a.Account().Find("S1");
  EXPECT_EQ(s1->HostZip(), a.Zipcode().Zipcode("27000"));
  EXPECT_FALSE(a.Zipcode().Zipcode("27005")->Accounts().Contains("S1"));
  EXPECT_EQ(a.Zipcode().Zipcode("27005")->Accounts().Count(), 1);

  ASSERT_EQ(a.Rep().Count(), 2);
  TSalesRep* ann = a.Rep().GetSalesRep("Ann");
  TTerritory* t1 = a.Territory().Find("T1");
  ASSERT_NE(t1, nullptr);
  // Ann's second record names T2, but the first one has already been taken. T2 must stay without a
  // representative, and T1 and Ann must point at each other.
  EXPECT_EQ(ann->Territory(), t1);
  EXPECT_EQ(t1->Rep(), ann);
  EXPECT_EQ(a.Territory().Find("T2")->Rep(), nullptr);
  EXPECT_EQ(a.District().Find("D1")->Manager(), ann);
  EXPECT_EQ(a.Region().Find("R1")->Manager(), ann);
  // One person may hold a territory, a district and a region at once; the level is that of the
  // highest, the region. None of the role keys is in the text, so the roles come from the
  // assignments.
  EXPECT_EQ(ann->Level(), 3);
  EXPECT_NEAR(MercatorToLatitude(ann->Latitude()), 30.4, 1e-9);
  // An unknown host gives the first unit that is not a point.
  EXPECT_EQ(a.Rep().GetSalesRep("Bo")->HostZip(), a.Zipcode().ZipcodeList().front().get());
}

TEST_F(SalesForceAlignment, JsonWithoutSectionsAndDamagedJson)
{
  TSalesForceAlignment a;
  Build(a);
  // Reading replaces what the model held: sections missing from the text leave no territories and
  // no people behind, while the 37 units of the geography are there as before.
  a.ReadProperties(JsonParse("{}"), false, *sV1);
  EXPECT_EQ(a.Zipcode().Count(), 37);
  EXPECT_EQ(a.Rep().Count(), 0);
  EXPECT_EQ(a.Territory().Count(), 0);
  EXPECT_TRUE(a.IsEmpty());
  TSalesForceAlignment b;
  // Without a stored geography the file has to be read, so a missing file must raise and not yield
  // a model without zip codes.
  EXPECT_THROW(b.ReadProperties(JsonParse("{}"), true, GeographyEntry(sDir->filePath("missing.gbf"))),
               std::exception);
}

// The second version drops 27007 (re-coded 29007), 27035 (its area now part
// of 27034), 27030 (nothing in its place) and the point unit 28001, and adds
// 29007 and 29100.
TEST_F(SalesForceAlignment, UpdateGeographyMovesDataAndAccounts)
{
  TSalesForceAlignment a;
  Build(a);
  TTerritory* north = a.Territory().Find("North");
  TTerritory* south = a.Territory().Find("South");
  // Taken before the update, because the checks below are about differences. In this grid the
  // first column holds 10 for 27000 and one more for each following code, so 27007 has 17 and
  // 27030 has 40.
  const double northBefore = north->GetData(0), southBefore = south->GetData(0);
  a.UpdateGeography(*sV2);

  TAlignmentZipcodes& z = a.Zipcode();
  // 37 units less the four dropped plus the two added make 35. Indexes must run without gaps again
  // and the sorted order must hold, since units were both taken out and put in.
  EXPECT_EQ(z.Count(), 35);
  for (const char* gone : {"27007", "27030", "27035", "28001"})
    EXPECT_EQ(z.Zipcode(gone), nullptr) << gone;
  for (std::int32_t i = 0; i < z.Count(); ++i)
    EXPECT_EQ(z.Zipcode(i)->Index(), i);
  EXPECT_TRUE(z.SortedOK());
  EXPECT_EQ(z.Description(), QStringLiteral("Grid v2"));
  EXPECT_EQ(z.GeographyVersion(), 12);
  EXPECT_EQ(z.FileName(), sV2->FileName());

  // Re-coded: the new code takes the data and the accounts, unassigned.
  TZipcode* recoded = z.Zipcode("29007");
  ASSERT_NE(recoded, nullptr);
  EXPECT_EQ(recoded->Territory(), nullptr);
  EXPECT_EQ(recoded->GetNumbericData(0), 17);
  EXPECT_EQ(a.Account().Find("A2")->HostZip(), recoded);
  // The account stays with North although its new host belongs to no territory. North therefore
  // loses the 17 of the zip code itself but not the account's 70.
  EXPECT_EQ(a.Account().Find("A2")->Territory(), north);
  EXPECT_EQ(north->Zipcodes().Count(), 3);
  EXPECT_DOUBLE_EQ(north->GetData(0), northBefore - 17);

  // Merged: 27034 holds 27035's location now.
  TZipcode* merged = z.Zipcode("27034");
  // The data of both units are added up: 44 of its own and 45 from 27035.
  EXPECT_EQ(merged->GetNumbericData(0), 44 + 45);
  EXPECT_EQ(merged->Territory(), south);
  EXPECT_EQ(a.Account().Find("A3")->HostZip(), merged);
  EXPECT_EQ(a.Rep().GetSalesRep("Bob")->HostZip(), merged);
  // The grid cells of a row are equally large, so the merged unit has twice the area of its
  // neighbour. The tolerance is relative to the size compared.
  EXPECT_NEAR(merged->Area(), 2 * z.Zipcode("27033")->Area(), 1e-6 * merged->Area());
  // Dropped without replacement: data gone, account without host.
  EXPECT_EQ(a.Account().Find("A4")->HostZip(), nullptr);
  EXPECT_EQ(a.Account().Find("A4")->Territory(), south);
  // South loses the 40 of 27030 and nothing more: the 45 of 27035 only moved to 27034, which South
  // holds as well.
  EXPECT_DOUBLE_EQ(south->GetData(0), southBefore - 40);
  EXPECT_EQ(south->Zipcodes().Count(), 2);
  // The units do not overlap, so the territory's outline must cover exactly the sum of their
  // areas. An outline left over from before the update would not match.
  double area = 0;
  south->Zipcodes().ForEach([&](const TZipcode* u) { area += u->Area(); });
  EXPECT_NEAR(south->Shape()->Area(), area, 1e-6 * area);

  // The added cell and its links both ways.
  TZipcode* east = z.Zipcode("29100");
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(east->Territory(), nullptr);
  // A new unit gets as many columns as the model has, filled with 0; otherwise reading its data by
  // column would go past the end.
  EXPECT_EQ(east->NumericDataCount(), 2);
  EXPECT_EQ(east->GetNumbericData(0), 0);
  EXPECT_TRUE(east->Neighbors().Contains(z.Zipcode("27005")));
  EXPECT_TRUE(z.Zipcode("27005")->Neighbors().Contains(east));
  EXPECT_EQ(east->Neighbors().GetNeighbor(z.Zipcode("27005"))->TravelTime(), 7);
  EXPECT_FALSE(z.Zipcode("27029")->Neighbors().Contains(z.Zipcode("27028")) &&
               z.Zipcode("27029")->Neighbors().Count() == 0);
  // Kept codes keep their territory and data.
  EXPECT_EQ(z.Zipcode("27000")->Territory(), north);
  EXPECT_EQ(z.Zipcode("27000")->GetNumbericData(0), 10);

  // And the moved model saves and reads back.
  TSalesForceAlignment b;
  b.ReadProperties(JsonParse(ModelJson(a)), true, *sV2);
  ExpectSameModel(a, b);
}

TEST_F(SalesForceAlignment, RefusedOrFailedUpdateLeavesTheModel)
{
  TSalesForceAlignment a;
  Build(a);
  // The text covers what is stored. The territory's area is kept separately, and neighbours and
  // outlines are checked on their own below, so that a failed update cannot leave them half
  // replaced unnoticed.
  const QByteArray before = ModelJson(a);
  const double area = a.Territory().Find("North")->Shape()->Area();
  // The two failures differ in kind: the third version is refused with an error of its own type,
  // the missing file fails while being read. Both are tried on the same model, and a single
  // comparison afterwards covers them.
  EXPECT_THROW(a.UpdateGeography(*sV3), EGeographyUpdateError);
  EXPECT_THROW(a.UpdateGeography(GeographyEntry(sDir->filePath("missing.gbf"))), std::exception);
  EXPECT_EQ(ModelJson(a), before);
  EXPECT_EQ(a.Zipcode().ShapeTypeID(), QStringLiteral("GRIDZIP"));
  EXPECT_GT(a.Zipcode().Zipcode(Code(0))->Neighbors().Count(), 0);
  ASSERT_NE(a.Zipcode().Zipcode(Code(0))->Shape(), nullptr);
  EXPECT_EQ(a.Zipcode().Zipcode(Code(0))->Shape()->Count(), 1);
  EXPECT_DOUBLE_EQ(a.Territory().Find("North")->Shape()->Area(), area);
}

// The people's side of territories, districts and regions.
TEST_F(SalesForceAlignment, PeopleAssignments)
{
  // The steps build on one another: each assignment starts from the state the last one left, so
  // moving a block changes what the later checks mean.
  TSalesForceAlignment a;
  Build(a);
  TTerritory* north = a.Territory().Find("North");
  TTerritory* west = a.Territory().Find("West");
  TDistrict* d1 = a.District().Find("D1");
  TRegion* r1 = a.Region().Find("R1");
  TSalesRep* ann = a.Rep().GetSalesRep("Ann Lee");
  TSalesRep* bob = a.Rep().GetSalesRep("Bob");
  TSalesRep* dan = a.Rep().GetSalesRep("Dan");
  TSalesRep* rita = a.Rep().GetSalesRep("Rita");

  // Taking a territory that has a representative leaves the other without.
  bob->SetTerritory(north);
  EXPECT_EQ(north->Rep(), bob);
  EXPECT_EQ(ann->Territory(), nullptr);
  EXPECT_TRUE(ann->IsRep());
  // Bob came from South, which is now without a representative and stays so when Ann takes North
  // back: a displaced person is not returned to an earlier territory. Ann keeps her role while she
  // has no territory.
  EXPECT_EQ(a.Territory().Find("South")->Rep(), nullptr);
  ann->SetTerritory(north);
  EXPECT_EQ(north->Rep(), ann);
  EXPECT_EQ(bob->Territory(), nullptr);

  // A district to a representative without territory: manager only.
  EXPECT_FALSE(dan->IsRep());
  EXPECT_TRUE(dan->IsDistrictManager());
  EXPECT_EQ(dan->Level(), 2);
  // Ann holds North, so the district adds a role and takes none away, unlike Dan, who had no
  // territory.
  ann->SetDistrict(a.District().Find("D2"));
  EXPECT_TRUE(ann->IsRep());
  EXPECT_TRUE(ann->IsDistrictManager());
  // Assigned from the district's side this time, with the same effect as from the person's: Bob
  // learns of D1 and Dan loses it. Dan is still a district manager, now without a district, and
  // makes up the count of 1.
  d1->SetManager(bob);
  EXPECT_EQ(bob->District(), d1);
  EXPECT_EQ(dan->District(), nullptr);
  EXPECT_EQ(a.Rep().UnassignedDMCount(), 1);

  // Living inside: Ann's host 27001 lies in North.
  EXPECT_TRUE(ann->LivesInTerritory());
  // Her host stays where it is, so with West as her territory she lives outside. She is the one
  // person counted: Bob has no territory at the moment. She goes back to North below because the
  // region checks need it.
  ann->SetTerritory(west);
  EXPECT_FALSE(ann->LivesInTerritory());
  EXPECT_EQ(a.Rep().RepsOutsideTerritory(), 1);
  EXPECT_TRUE(rita->LivesInRegion());  // no host
  ann->SetTerritory(north);
  ann->SetRegion(r1);
  EXPECT_EQ(rita->Region(), nullptr);
  EXPECT_EQ(r1->Manager(), ann);
  EXPECT_EQ(ann->Level(), 3);
  EXPECT_TRUE(ann->LivesInRegion());     // 27001: North, in D1, in R1
  EXPECT_FALSE(ann->LivesInDistrict());  // she manages D2
  // Ann now has North, D2 and R1, and the highest of them decides. Her geography is the region, in
  // which she lives, even though she lives outside the district she also manages.
  EXPECT_TRUE(ann->LivesInGeography());
  EXPECT_EQ(ann->AssignedGeographyID(), QStringLiteral("R1"));
  // Nobody stands above the manager of a region, so the text is empty. Bob's district is part of
  // R1, which makes Ann his manager.
  EXPECT_TRUE(ann->ManagersID().isEmpty());
  EXPECT_EQ(bob->ManagersID(), QStringLiteral("Ann Lee"));  // D1 lies in Ann's region
  EXPECT_EQ(bob->ManagersName(), QStringLiteral("Ann Lee"));

  // The nearest boundary vertex of the region's zip codes, in miles.
  EXPECT_NEAR(ann->ToEdgeOfGeography(), GreatCircleDistance(30.7, -99.6, 30.5, -99.5), 1e-9);
  const double centre = ann->ToCenterOfGeography();
  // The expected distance takes the latitudes as stored, not in degrees, whereas the call above
  // works with degrees. The check that it is above 0 rules out two zero results agreeing with each
  // other.
  EXPECT_NEAR(centre, StoredMiles(ann->Latitude(), ann->Longitude(), r1->CenterLatitude(), r1->CenterLongitude()),
              1e-9);
  EXPECT_GT(centre, 0);
  // Without an assignment there is no edge and no centre to measure to, and both distances are 0
  // instead of an error.
  TSalesRep loose("X", nullptr);
  EXPECT_EQ(loose.ToEdgeOfGeography(), 0);
  EXPECT_EQ(loose.ToCenterOfGeography(), 0);
  EXPECT_TRUE(loose.AssignedGeographyID().isEmpty());

  // A person taken out and freed leaves nothing pointing at it.
  auto gone = a.Rep().Delete(ann);
  gone.reset();
  EXPECT_EQ(north->Rep(), nullptr);
  EXPECT_EQ(r1->Manager(), nullptr);
  EXPECT_EQ(a.District().Find("D2")->Manager(), nullptr);
}
