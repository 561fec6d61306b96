/*
 * Checks a single account on its own, mostly outside any set: its defaults, its columns, and its
 * JSON and binary records. An account pushes its numeric values into the totals of its host zip
 * code and reports changes to its territory, so several tests change an account and then read the
 * other side. Territories are bare addresses, with a hook recording what they would be told.
 * Latitudes are held in Mercator form, and JSON carries degrees while the binary record keeps the
 * stored form.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include "AccountPeer.h"
#include "TestSupport.h"
#include "model/Account.h"
#include "model/Zipcode.h"
#include "geometry/Projection.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"
#include "tests/model/HookScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <tuple>
#include <vector>

namespace {

// An identity for comparisons, with no TTerritory behind it, so it must not be read through.
TTerritory* FakeAccountTerritory(int& tag) { return reinterpret_cast<TTerritory*>(&tag); }

TJsonDocument Parse(const QByteArray& text) { return JsonParse(text, QStringLiteral("test")); }

QByteArray Written(const TAccount& a, bool includeData)
{
  TJsonWriter w(false);
  a.WriteProperties(w, includeData);
  return w.Text();
}

// Keeps the territory hook calls of one test.
struct TTerritoryCalls {
  // Each entry holds the territory, the column, the old value and the new one.
  static inline std::vector<std::tuple<TTerritory*, int, double, double>> fData;
  static TAccountTerritoryLinks Links()
  {
    fData.clear();
    TAccountTerritoryLinks links;
    links.fDataChange = [](TTerritory* t, std::int32_t c, double o, double n) { fData.emplace_back(t, c, o, n); };
    return links;
  }
  THookScope<TAccountTerritoryLinks> fHook{&TAccount::TerritoryLinks, &TAccount::SetTerritoryLinks, Links()};
};

}  // namespace

TEST(Account, NewAccountDefaults)
{
  TAccount a("A1", 3, 2);
  EXPECT_EQ(a.ID(), QStringLiteral("A1"));
  EXPECT_EQ(a.Data(), (TDataArray{0, 0, 0}));
  EXPECT_EQ(a.TextData(), (QStringList{QString(), QString()}));
  EXPECT_EQ(a.SegmentIndex(), -1);
  EXPECT_EQ(a.Index(), 0);
  EXPECT_EQ(a.GeocodeStatus(), gsNone);
  EXPECT_TRUE(a.Segment().isEmpty());
  EXPECT_FALSE(a.IsAssigned());
  EXPECT_TRUE(a.IsOrphan());
  // Without a host an account counts as an override, even when it has no territory either.
  EXPECT_TRUE(a.IsOverride());
  EXPECT_THROW(a.SetData(3, 1), std::out_of_range);
  EXPECT_THROW(a.SetData(-1, 1), std::out_of_range);
  // Reading a column that does not exist gives 0, while writing to one throws.
  EXPECT_EQ(a.GetData(7), 0);
}

TEST(Account, JsonMembersInOrderReadByPython)
{
  TZipcode host("27514", 2, 0);
  TAccount a("ACC-1", 2, 2);
  a.SetName(QStringLiteral("Café Nord"));
  a.SetStreetAddress(QStringLiteral("1 Main St"));
  a.SetStreetAddress2(QStringLiteral("Suite 2"));
  a.SetCity(QStringLiteral("Chapel Hill"));
  a.SetState(QStringLiteral("NC"));
  a.SetZipcode(QStringLiteral("27514"));
  a.SetLatitude(LatitudeToMercator(35.9));
  a.SetLongitude(-79.05);
  a.SetGeocodeStatus(gsExact);
  a.SegmentNameChange(QStringLiteral("Key"));
  a.SetData(0, 1.5);
  a.SetData(1, -2);
  a.SetTextData(0, QStringLiteral("x"));
  a.SetHostZip(&host);

  TAccount bare("B", 1, 1);
  bare.SetLatitude(LatitudeToMercator(45));

  QTemporaryDir dir;
  const QString full = WritePeerFile(dir, "full.json", Written(a, true));
  const QString plain = WritePeerFile(dir, "plain.json", Written(bare, false));
  // The same account is written with and without data, so the difference between the two files is
  // just what includeData adds.
  const QString plainData = WritePeerFile(dir, "plain-data.json", Written(bare, true));
  const TPeerResult r = RunPeerPython(QStringLiteral(R"(
import json, sys
for name in sys.argv[1:]:
    d = json.load(open(name, encoding='utf-8'))
    print(','.join(d.keys()))
    print('%s|%.9f|%.9f|%s|%s|%s' % (d.get('Name', ''), d['Latitude'], d['Longitude'], d['Geocode'],
          d.get('Data'), d.get('Text Data')))
)"),
                                      {full, plain, plainData});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList lines = r.fStdout.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 6) << r.fStdout.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("ID,Name,Street Address,Street Address 2,City,State,Zip Code,Latitude,Longitude,"
                                     "Geocode,Segment,Data,Text Data,Host Zip Code"));
  // The latitude comes out in degrees again. Python prints -2.0 and not -2, which shows that the
  // whole number was written with a decimal point, as a floating value.
  EXPECT_EQ(lines[1], QStringLiteral("Café Nord|35.900000000|-79.050000000|gsExact|[1.5, -2.0]|['x', '']"));
  EXPECT_EQ(lines[2], QStringLiteral("ID,Latitude,Longitude,Geocode"));
  EXPECT_EQ(lines[3], QStringLiteral("|45.000000000|0.000000000|gsNone|None|None"));
  // Empty texts such as the name are left out, but the data columns are written even though they
  // hold just a zero and an empty string.
  EXPECT_EQ(lines[4], QStringLiteral("ID,Latitude,Longitude,Geocode,Data,Text Data"));
}

TEST(Account, JsonReadDefaultsAndConversions)
{
  // A written account reads back the same.
  TAccount a("A", 2, 1);
  a.SetName(QStringLiteral("N"));
  a.SetLatitude(LatitudeToMercator(45));
  a.SetLongitude(-80);
  a.SetGeocodeStatus(gsZipcode);
  a.SegmentNameChange(QStringLiteral("S"));
  a.SetData(1, 4);
  // The account starts without columns and takes their number from the record.
  TAccount b(QString(), 0, 0);
  b.ReadProperties(Parse(Written(a, true)));
  EXPECT_EQ(b.ID(), QStringLiteral("A"));
  EXPECT_NEAR(b.Latitude(), LatitudeToMercator(45), 1e-12);
  EXPECT_NEAR(MercatorToLatitude(b.Latitude()), 45, 1e-12);
  EXPECT_EQ(b.Longitude(), -80);
  EXPECT_EQ(b.GeocodeStatus(), gsZipcode);
  EXPECT_EQ(b.Segment(), QStringLiteral("S"));
  EXPECT_EQ(b.Data(), (TDataArray{0, 4}));
  EXPECT_EQ(b.TextData(), QStringList{QString()});

  // An unknown status name reads as gsZipcode. An empty or absent one gives gsExact, which is also
  // the value set before the read.
  struct TCase {
    const char* fJson;
    TGeocodeStatus fGeocode;
  } cases[] = {
      {R"({"ID":"X","Geocode":"gsSatellite"})", gsZipcode},
      {R"({"ID":"X","Geocode":""})", gsExact},
      {R"({"ID":"X"})", gsExact},
      {R"({"ID":"X","Geocode":"gsNone"})", gsNone},
  };
  for (const TCase& c : cases) {
    TAccount x(QString(), 2, 1);
    const double stored = LatitudeToMercator(30);
    x.SetLatitude(stored);
    x.SetLongitude(7);
    x.SetGeocodeStatus(gsExact);
    x.SetData(0, 9);
    x.SetTextData(0, QStringLiteral("t"));
    x.ReadProperties(Parse(c.fJson));
    EXPECT_EQ(x.GeocodeStatus(), c.fGeocode) << c.fJson;
    // No "Latitude": the stored form stays as it is, not converted twice.
    EXPECT_EQ(x.Latitude(), stored) << c.fJson;
    EXPECT_EQ(x.Longitude(), 7) << c.fJson;
    // No "Data": the values stay; the text list is always cleared.
    EXPECT_EQ(x.Data(), (TDataArray{9, 0})) << c.fJson;
    EXPECT_TRUE(x.TextData().isEmpty()) << c.fJson;
  }

  TAccount y(QString(), 3, 0);
  // The record has four numbers for an account of three columns, so the array grows to four.
  // Entries of the wrong type keep their place as 0 or an empty text, so the later ones do not
  // shift to another column.
  y.ReadProperties(Parse(R"({"ID":"Y","Data":[1,"two",null,4.5],"Text Data":["a",3,"c"]})"));
  EXPECT_EQ(y.Data(), (TDataArray{1, 0, 0, 4.5}));
  EXPECT_EQ(y.TextData(), (QStringList{"a", "", "c"}));
}

TEST(Account, HostAndTerritoryTotalsFollowTheValues)
{
  TTerritoryCalls calls;
  int tag = 0;
  TZipcode z1("Z1", 3, 0), z2("Z2", 3, 0);
  TAccount a("A", 3, 0);
  a.SetData(2, 10);
  a.SetData(0, 1);
  a.SetHostZip(&z1);
  EXPECT_EQ(z1.AccountData(), (TDataArray{1, 0, 10}));
  a.SetTerritory(FakeAccountTerritory(tag));
  // The host's total moves by the difference, 15 - 10 = 5. The territory is told once, because the
  // earlier values were set before it was assigned.
  a.SetData(2, 15);
  EXPECT_EQ(z1.AccountData(), (TDataArray{1, 0, 15}));
  ASSERT_EQ(TTerritoryCalls::fData.size(), 1u);
  EXPECT_EQ(TTerritoryCalls::fData[0], std::make_tuple(FakeAccountTerritory(tag), 2, 10.0, 15.0));

  // Moving host moves the values; the same host again changes nothing.
  a.SetHostZip(&z2);
  EXPECT_EQ(z1.AccountData(), (TDataArray{0, 0, 0}));
  EXPECT_EQ(z2.AccountData(), (TDataArray{1, 0, 15}));
  EXPECT_FALSE(z1.Accounts().Contains("A"));
  a.SetHostZip(&z2);
  EXPECT_EQ(z2.AccountData(), (TDataArray{1, 0, 15}));
  EXPECT_EQ(z2.Accounts().Count(), 1);
  EXPECT_TRUE(a.Integrity() == false);  // no segment event outside a set
  EXPECT_EQ(a.Territory(), FakeAccountTerritory(tag));

  // A host holding the ID already refuses the account and nothing moves.
  TAccount twin("A", 3, 0);
  twin.SetData(0, 100);
  TZipcode z3("Z3", 3, 0);
  twin.SetHostZip(&z3);
  // The refusal has to come before the account leaves z2. Otherwise it would end up with no host,
  // and its values would be missing from z2's totals.
  EXPECT_THROW(a.SetHostZip(&z3), std::invalid_argument);
  EXPECT_EQ(a.HostZip(), &z2);
  EXPECT_EQ(z2.AccountData(), (TDataArray{1, 0, 15}));
  EXPECT_EQ(z3.AccountData(), (TDataArray{100, 0, 0}));

  a.SetHostZip(nullptr);
  EXPECT_EQ(z2.AccountData(), (TDataArray{0, 0, 0}));
  EXPECT_TRUE(a.IsOrphan());
  twin.SetHostZip(nullptr);
}

TEST(Account, OverrideTable)
{
  int t1 = 0, t2 = 0;
  // An account without a host is an override whatever its territory. With a host, it is one when
  // the two territories differ, and null counts as a value of its own: null on one side differs,
  // null on both sides agrees.
  struct TCase {
    bool fHosted;
    TTerritory* fZipTerritory;
    TTerritory* fAccountTerritory;
    bool fOverride;
  } cases[] = {
      {true, FakeAccountTerritory(t1), FakeAccountTerritory(t1), false},
      {true, FakeAccountTerritory(t1), FakeAccountTerritory(t2), true},
      {true, FakeAccountTerritory(t1), nullptr, true},
      {true, nullptr, FakeAccountTerritory(t1), true},
      {true, nullptr, nullptr, false},
      {false, nullptr, nullptr, true},
      {false, nullptr, FakeAccountTerritory(t1), true},
  };
  for (const TCase& c : cases) {
    TZipcode z("Z", 0, 0);
    z.SetTerritory(c.fZipTerritory);
    TAccount a("A", 0, 0);
    if (c.fHosted)
      a.SetHostZip(&z);
    a.SetTerritory(c.fAccountTerritory);
    EXPECT_EQ(a.IsOverride(), c.fOverride) << &c - cases;
    EXPECT_EQ(a.IsAssigned(), c.fAccountTerritory != nullptr);
    a.SetHostZip(nullptr);
  }
}

TEST(Account, ColumnRemapping)
{
  TZipcode z("Z", 3, 0);
  TAccount a("A", 3, 2);
  a.SetData(0, 1);
  a.SetData(1, 2);
  a.SetData(2, 3);
  a.SetTextData(0, "p");
  a.SetTextData(1, "q");
  a.SetHostZip(&z);
  // Entry i names the old column for new column i. From 1, 2, 3 this takes 3, then nothing, then
  // 1, and the old column 7, which does not exist, also gives 0.
  a.ConfigureNumericData({2, -1, 0, 7});
  EXPECT_EQ(a.Data(), (TDataArray{3, 0, 1, 0}));
  // The host still sees the account's current values when it leaves.
  z.ConfigureNumericData({2, -1, 0, -1});
  // Leaving subtracts the account's present values from the host's totals. Both are 3, 0, 1, 0
  // after the same mapping, so the result is zero. Had the host kept its old columns, the wrong
  // totals would be reduced.
  a.SetHostZip(nullptr);
  EXPECT_EQ(z.AccountData(), (TDataArray{0, 0, 0, 0}));

  a.ConfigureTextData({1, -1, 0});
  EXPECT_EQ(a.TextData(), (QStringList{"q", "", "p"}));
  // Text columns are stricter than numeric ones: a source column that does not exist throws, and
  // the texts stay as they were.
  EXPECT_THROW(a.ConfigureTextData({0, 5}), std::out_of_range);
  EXPECT_EQ(a.TextData(), (QStringList{"q", "", "p"}));
}

TEST(Account, CopySegmentEventAndPointTest)
{
  std::vector<std::pair<QString, QString>> events;
  TAccount a("A", 2, 1);
  a.SetOnChangeSegment([&](TCustomAccount*, const QString& o, const QString& n) { events.emplace_back(o, n); });
  a.SetSegment("S1");
  a.SetSegment("S1");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(QString(), QStringLiteral("S1")));
  // SegmentNameChange() sets the name without raising the event, whereas SetSegment() raises it
  // when the name really changes.
  a.SegmentNameChange("S2");
  EXPECT_EQ(events.size(), 1u);

  TAccount src("B", 3, 2);
  src.SetName("Name");
  src.SegmentNameChange("Key");
  src.SetSegmentIndex(4);
  src.SetTagValue(9);
  src.SetProximity(0.5);
  src.SetIndex(12);
  src.SetData(2, 8);
  src.SetTextData(1, "t");
  // The copy takes over the source's ID, index, segment and column counts, so two numeric columns
  // become three. The tag value is left behind, and the segment changes without an event.
  a.CopyAttributes(src);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(a.ID(), QStringLiteral("B"));
  EXPECT_EQ(a.Segment(), QStringLiteral("Key"));
  EXPECT_EQ(a.SegmentIndex(), 4);
  EXPECT_EQ(a.TagValue(), 0);
  EXPECT_EQ(a.Proximity(), 0.5);
  EXPECT_EQ(a.Index(), 12);
  EXPECT_EQ(a.Data(), (TDataArray{0, 0, 8}));
  EXPECT_EQ(a.TextData(), (QStringList{"", "t"}));

  a.SetLongitude(-80);
  a.SetLatitude(40);
  // The tolerance applies to each axis separately and includes its limit. This point is 0.5 off
  // both ways, about 0.71 in a straight line, and still counts; 0.6 in latitude does not.
  EXPECT_TRUE(a.IsPointOnAccount(TGeoPoint(-80.5, 40.5), 0.5));
  EXPECT_FALSE(a.IsPointOnAccount(TGeoPoint(-80.5, 40.6), 0.5));
}

TEST(Account, BinaryRecord)
{
  TZipcode z("Z", 2, 0);
  TAccount a("ACC", 2, 1);
  a.SetName("Ünïcode");
  a.SetIndex(3);
  a.SetStreetAddress("s1");
  a.SetCity("c");
  a.SetState("st");
  a.SetZipcode("27514");
  a.SetLatitude(41.25);
  a.SetLongitude(-75.5);
  a.SetGeocodeStatus(gsExact);
  a.SegmentNameChange("Seg");
  a.SetSegmentIndex(2);
  a.SetProximity(1.25);
  a.SetData(0, 5);
  a.SetData(1, 6);
  a.SetTextData(0, "not stored");
  a.SetHostZip(&z);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  a.Put(w);
  // int32 1, then the record: version, ID "ACC" (4+4+6) ...
  ASSERT_GE(bytes.size(), 16);
  EXPECT_EQ(bytes.left(12), QByteArray("\1\0\0\0\1\0\0\0\3\0\0\0", 12));

  // One text column and no numeric ones: reading brings in the two numbers, while the text stays
  // empty because the record holds no texts.
  TAccount b(QString(), 0, 1);
  TBinaryReader r(bytes);
  b.Get(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(b.ID(), a.ID());
  EXPECT_EQ(b.Name(), a.Name());
  EXPECT_EQ(b.Index(), 3);
  EXPECT_EQ(b.StreetAddress(), QStringLiteral("s1"));
  EXPECT_EQ(b.City(), QStringLiteral("c"));
  EXPECT_EQ(b.State(), QStringLiteral("st"));
  EXPECT_EQ(b.Zipcode(), QStringLiteral("27514"));
  EXPECT_EQ(b.Latitude(), 41.25);  // the stored form, unconverted
  EXPECT_EQ(b.Longitude(), -75.5);
  EXPECT_EQ(b.GeocodeStatus(), gsExact);
  EXPECT_EQ(b.Segment(), QStringLiteral("Seg"));
  EXPECT_EQ(b.SegmentIndex(), 2);
  EXPECT_EQ(b.Proximity(), 1.25);
  EXPECT_EQ(b.Data(), (TDataArray{5, 6}));
  EXPECT_EQ(b.TextData(), QStringList{QString()});
  // The link to the host is not part of the record either, so whoever reads accounts has to set it
  // again.
  EXPECT_EQ(b.HostZip(), nullptr);

  // A damaged count fails clearly.
  QByteArray cut = bytes.left(bytes.size() - 4);
  // The last four bytes are gone, so the record promises more than the reader can deliver.
  TBinaryReader rc(cut);
  TAccount c(QString(), 0, 0);
  EXPECT_THROW(c.Get(rc), EStreamError);
  a.SetHostZip(nullptr);
}
