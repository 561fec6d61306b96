/*
 * Checks the rules of a single person and of the list that owns people, first in memory and then
 * through both stored forms. The binary form is tested against a small Python program that packs
 * and unpacks the same records on its own, so a mistake shared by Get and Put still shows. The
 * JSON form is written by the list, parsed by Python for key order, and read back from
 * hand-written texts with missing, unknown and repeated entries. A latitude is held in memory in
 * its Mercator form: the binary record stores that number as it is, while JSON carries degrees and
 * converts on the way in and out.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "AlignmentFixture.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "model/PersonnelList.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// An independent writer and reader of the person and people-list records.
//   write <out.bin>   a people list of two persons
//   read <in.bin> <out.json>   the records decoded to JSON
const char* kPersonPeer = R"PY(
import json, struct, sys

def wstr(s):
    b = s.encode("utf-16-le")
    if not s:
        return struct.pack("<i", 0)
    return struct.pack("<ii", len(b) // 2, 2) + b

def person(p):
    out = struct.pack("<i", 1) + wstr(p["id"]) + wstr(p["name"]) + struct.pack("<B", p["nameIsId"])
    for k in ("street", "street2", "city", "state", "zip"):
        out += wstr(p[k])
    out += struct.pack("<ddBBdBd", p["lat"], p["lon"], p["geocode"], p["male"], p["rating"], p["manager"], p["fte"])
    out += wstr(p["email"]) + struct.pack("<i", p["index"])
    return out

class R:
    def __init__(self, b): self.b, self.p = b, 0
    def take(self, fmt):
        v = struct.unpack_from(fmt, self.b, self.p); self.p += struct.calcsize(fmt); return v
    def s(self):
        n, = self.take("<i")
        if n == 0: return ""
        size, = self.take("<i"); assert size == 2
        t = self.b[self.p:self.p + 2 * n].decode("utf-16-le"); self.p += 2 * n; return t

def read_person(r):
    ver, = r.take("<i")
    p = {"version": ver, "id": r.s(), "name": r.s()}
    p["nameIsId"], = r.take("<B")
    for k in ("street", "street2", "city", "state", "zip"):
        p[k] = r.s()
    p["lat"], p["lon"], p["geocode"], p["male"], p["rating"], p["manager"], p["fte"] = r.take("<ddBBdBd")
    p["email"] = r.s()
    p["index"], = r.take("<i")
    return p

if sys.argv[1] == "write":
    people = [
        {"id": "Ann Lee", "name": "Ann Lee", "nameIsId": 0, "street": "1 Main St", "street2": "", "city": "Ra\u00efleigh",
         "state": "NC", "zip": "27601", "lat": 42.25, "lon": -78.5, "geocode": 2, "male": 0, "rating": 3.5,
         "manager": 1, "fte": 0.5, "email": "ann@example.com", "index": 0},
        {"id": "R2", "name": "Bob", "nameIsId": 0, "street": "", "street2": "Suite 4", "city": "", "state": "",
         "zip": "", "lat": 0.0, "lon": 0.0, "geocode": 0, "male": 1, "rating": 0.0, "manager": 0, "fte": 1.0,
         "email": "", "index": 1},
    ]
    body = struct.pack("<iB", 1, 0) + wstr("Agent") + wstr("Agents") + struct.pack("<i", len(people))
    for p in people:
        body += person(p)
    open(sys.argv[2], "wb").write(body)
else:
    r = R(open(sys.argv[2], "rb").read())
    ver, flag = r.take("<iB")
    out = {"version": ver, "nameIsId": flag, "called": r.s(), "plural": r.s()}
    n, = r.take("<i")
    out["people"] = [read_person(r) for _ in range(n)]
    out["rest"] = len(r.b) - r.p
    json.dump(out, open(sys.argv[3], "w"))
)PY";

// Keys in order, and a few values, of the JSON written for a person.
const char* kJsonPeer = R"PY(
import json, sys
from collections import OrderedDict
doc = json.load(open(sys.argv[1]), object_pairs_hook=OrderedDict)["People"]
json.dump({"keys": list(doc["People"][0].keys()), "listKeys": list(doc.keys()),
           "lat": doc["People"][0]["Latitude"], "people": doc["People"]}, open(sys.argv[2], "w"))
)PY";

// Makes a person without a host zip code whose name and ID are both the given text. The unique_ptr
// is meant to be handed to a list's Add, which takes ownership and returns the plain pointer the
// tests go on using.
std::unique_ptr<TSalesRep> Person(const QString& id) { return std::make_unique<TSalesRep>(id, nullptr); }

}  // namespace

// A person in no list has the index -1; Add and the removals below show the index becoming the
// position in the list. The constructor's single text fills name and ID alike because NameIsID
// starts out true.
TEST(Person, NewPersonDefaults)
{
  TSalesRep p("Ann Lee", nullptr);
  EXPECT_EQ(p.Name(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(p.ID(), QStringLiteral("Ann Lee"));
  EXPECT_TRUE(p.IsRep());
  EXPECT_FALSE(p.IsDistrictManager());
  EXPECT_FALSE(p.IsRegionalManager());
  EXPECT_TRUE(p.Male());
  EXPECT_EQ(p.FullTime(), 1.0);
  EXPECT_EQ(p.Index(), -1);
  EXPECT_TRUE(p.NameIsID());
  EXPECT_EQ(p.GeocodeStatus(), gsNone);
  EXPECT_EQ(p.Level(), 1);
  EXPECT_EQ(p.HostZip(), nullptr);
  EXPECT_THROW(p.Integrity(), std::runtime_error);
}

// While NameIsID is on, either setter writes both fields, so SetID("A1") also replaces the name.
// Switching it off changes neither text: both are still A1 until the next setter, which from then
// on touches its own field alone.
TEST(Person, NameIsIDRenamesBoth)
{
  TSalesRep p("Ann Lee", nullptr);
  p.SetName("Ann Smith");
  EXPECT_EQ(p.ID(), QStringLiteral("Ann Smith"));
  p.SetID("A1");
  EXPECT_EQ(p.Name(), QStringLiteral("A1"));
  p.SetNameIsID(false);
  p.SetName("Ann");
  EXPECT_EQ(p.ID(), QStringLiteral("A1"));
  p.SetID("A2");
  EXPECT_EQ(p.Name(), QStringLiteral("Ann"));
}

// FullTime is a share held within 0 to 1: 1.5 becomes 1 and -0.2 becomes 0, while 0.25 and the
// bound 1 pass unchanged.
TEST(Person, FullTimeClampedAndLevels)
{
  TSalesRep p("P", nullptr);
  const struct {
    double in, out;
  } cases[] = {{1.5, 1}, {-0.2, 0}, {0.25, 0.25}, {1, 1}};
  for (const auto& c : cases) {
    p.SetFullTime(c.in);
    EXPECT_EQ(p.FullTime(), c.out) << c.in;
  }
  // Roles add up rather than replace one another, and Level gives the highest one held: 1 for a
  // representative, 2 once the district role joins it, 3 with the regional role. Without any role
  // it is 0, and such a person counts as living in the geography.
  p.SetIsDistrictManager(true);
  EXPECT_EQ(p.Level(), 2);
  p.SetIsRegionalManager(true);
  EXPECT_EQ(p.Level(), 3);
  p.SetRoles(TRepRoles());
  EXPECT_EQ(p.Level(), 0);
  EXPECT_TRUE(p.LivesInGeography());
}

// Copy and SameAs must cover the same fields, or a fresh copy would not compare equal to its
// source. The first group of setters changes fields of the source, the second changes fields of
// the target that Copy has to leave alone.
TEST(Person, CopyAndSameAsIgnoreRolesTitleAndPhone)
{
  TSalesRep a("A", nullptr), b("B", nullptr);
  a.SetEmail("a@x.org");
  a.SetLatitude(40.5);
  a.SetLongitude(-80);
  a.SetPerformanceRating(2);
  a.SetFullTime(0.5);
  a.SetCity("Durham");
  a.SetGeocodeStatus(gsExact);
  a.SetMale(false);
  a.SetManager(true);
  a.SetTag(5);
  a.SetTagValue(2.5);
  b.SetJobTitle("Boss");
  b.SetPhoneNumber("555");
  b.SetIsRegionalManager(true);
  EXPECT_FALSE(b.SameAs(a));
  b.Copy(a);
  EXPECT_TRUE(b.SameAs(a));
  EXPECT_TRUE(a.SameAs(b));
  EXPECT_EQ(b.ID(), QStringLiteral("A"));
  EXPECT_EQ(b.JobTitle(), QStringLiteral("Boss"));
  EXPECT_TRUE(b.IsRegionalManager());
  // The tags stay behind too: the source has 5 and 2.5, the target keeps 0, and SameAs was still
  // true in both directions, so it does not look at them.
  EXPECT_EQ(b.Tag(), 0);
  EXPECT_EQ(b.TagValue(), 0);
  b.SetState("NC");
  EXPECT_FALSE(b.SameAs(a));
}

TEST(Person, HostZipGivesCodeLocationAndStatus)
{
  // The zip code is declared before the person because the person keeps a plain pointer to it;
  // locals are destroyed in reverse order, so the host outlives its guest. TGeoPoint takes the
  // longitude first, hence -78.6 before 41.0.
  TZipcode zip("27601", 0, 0);
  zip.Location() = TGeoPoint(-78.6, 41.0);
  TSalesRep p("P", &zip);
  EXPECT_EQ(p.HostZip(), &zip);
  EXPECT_EQ(p.Zipcode(), QStringLiteral("27601"));
  EXPECT_EQ(p.GeocodeStatus(), gsZipcode);
  EXPECT_DOUBLE_EQ(p.Latitude(), 41.0);
  EXPECT_DOUBLE_EQ(p.Longitude(), -78.6);
  // Taking the host away empties the zip code text but leaves the coordinates, so the person has a
  // location of its own once a host has supplied one.
  p.SetHostZip(nullptr);
  EXPECT_TRUE(p.Zipcode().isEmpty());
  EXPECT_DOUBLE_EQ(p.Latitude(), 41.0);
}

// The peer's records are read by Get, ours by the peer.
TEST(Person, BinaryRecordsMatchIndependentPeer)
{
  QTemporaryDir dir;
  const QString in = dir.filePath("peer.bin");
  TPeerResult r = RunPeerPython(kPersonPeer, {"write", in});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();

  TSalesRepList list;
  TBinaryReader reader(ReadFile(in));
  list.Get(reader);
  // Being at the end shows that Get consumed every byte of the peer's file. A field read with the
  // wrong width would leave bytes over or run out of them.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(list.NameIsID());
  EXPECT_EQ(list.RepsCalled(), QStringLiteral("Agent"));
  EXPECT_EQ(list.RepsCalledPlural(), QStringLiteral("Agents"));
  ASSERT_EQ(list.Count(), 2);
  const TSalesRep* ann = list.GetSalesRep(0);
  EXPECT_EQ(ann->ID(), QStringLiteral("Ann Lee"));
  // In the peer's script the raw literal passes the escape through for Python to interpret; here
  // the compiler turns it into bytes that fromUtf8 decodes. The letter tests that string lengths
  // count UTF-16 units, 8 for this city, and not bytes.
  EXPECT_EQ(ann->City(), QString::fromUtf8("Ra\u00efleigh"));
  EXPECT_EQ(ann->Zipcode(), QStringLiteral("27601"));
  // The stored form as it is: no conversion.
  EXPECT_EQ(ann->Latitude(), 42.25);
  EXPECT_EQ(ann->Longitude(), -78.5);
  EXPECT_EQ(ann->GeocodeStatus(), gsExact);
  EXPECT_FALSE(ann->Male());
  EXPECT_EQ(ann->PerformanceRating(), 3.5);
  EXPECT_EQ(ann->FullTime(), 0.5);
  EXPECT_EQ(ann->Email(), QStringLiteral("ann@example.com"));
  // The manager flag adds the district-manager role to the representative's.
  EXPECT_TRUE(ann->Manager());
  // The record has no field for roles, just the one manager byte. Reading it as 1 must therefore
  // leave the representative role of a new person in place and add the second role to it.
  EXPECT_TRUE(ann->IsRep());
  EXPECT_TRUE(ann->IsDistrictManager());
  const TSalesRep* bob = list.GetSalesRep(1);
  EXPECT_EQ(bob->ID(), QStringLiteral("R2"));
  EXPECT_EQ(bob->Name(), QStringLiteral("Bob"));
  EXPECT_FALSE(bob->NameIsID());  // the list's rule
  EXPECT_EQ(bob->StreetAddress2(), QStringLiteral("Suite 4"));
  EXPECT_EQ(bob->Index(), 1);

  QByteArray ours;
  TBinaryWriter w(ours);
  list.Put(w);
  // Equality byte for byte also fixes the details that a tolerant reader would let pass, such as
  // an empty string being a lone zero length without the character size that follows other
  // lengths.
  EXPECT_EQ(ours, ReadFile(in));
  const QString out = dir.filePath("ours.bin");
  WriteFile(out, ours);
  r = RunPeerPython(kPersonPeer, {"read", out, dir.filePath("ours.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const TJsonDocument doc = JsonParse(ReadFile(dir.filePath("ours.json")));
  // The peer reports how many bytes it left unread; 0 means that Put wrote nothing after the last
  // person.
  EXPECT_EQ(doc["rest"].GetInt(), 0);
  EXPECT_EQ(doc["people"][0]["lat"].GetDouble(), 42.25);
  EXPECT_EQ(doc["people"][0]["version"].GetInt(), 1);
}

TEST(Person, DamagedBinaryRecordsRaise)
{
  TSalesRepList list;
  list.Add(Person("Ann Lee"));
  QByteArray bytes;
  TBinaryWriter w(bytes);
  list.Put(w);
  // The cuts fall in different parts of the record: 3 is inside the four-byte version, 20 is
  // inside the first string, whose characters run from byte 13 to byte 30, and the last one drops
  // just the final byte. The casts give the three values the one type that the initializer list
  // needs.
  for (const qsizetype cut : {qsizetype(3), qsizetype(20), bytes.size() - 1}) {
    // Each cut gets a new list, so whatever a failed Get has already stored cannot affect the next
    // round.
    TSalesRepList other;
    TBinaryReader r(bytes.left(cut));
    EXPECT_THROW(other.Get(r), EStreamError) << cut;
  }
  // A person count far beyond the bytes left.
  QByteArray huge = bytes;
  // The person count follows the version (4 bytes), the flag (1) and the two titles. Each title
  // has a length, a character size and two bytes per character: 26 bytes for nine characters and
  // 28 for ten, which puts the count at byte 59. The sum has to change if a new list's default
  // titles change in length.
  const qsizetype countAt = 4 + 1 + (4 + 4 + 2 * 9) + (4 + 4 + 2 * 10);
  const std::int32_t n = 1 << 28;
  // The copy shares its bytes with the original until data() detaches it, so this overwrites the
  // count in huge alone. With 1 << 28 people announced and one present, Get has to fail with the
  // stream error and not with a failed allocation.
  std::memcpy(huge.data() + countAt, &n, 4);
  TSalesRepList other;
  TBinaryReader r(huge);
  EXPECT_THROW(other.Get(r), EStreamError);
}

TEST(Person, JsonKeysInOrderWithTrueLatitude)
{
  TSalesRepList list;
  TSalesRep* p = list.Add(Person("Ann Lee"));
  // The person is given the projected value of 35.5 degrees, as it would be held in memory.
  // Finding 35.5 again in the file shows that the writer converts back.
  const double stored = LatitudeToMercator(35.5);
  p->SetLatitude(stored);
  p->SetLongitude(-79.25);
  p->SetGeocodeStatus(gsExact);
  TJsonWriter w(true);
  w.StartObject();
  // WriteProperties writes the value that belongs to this key. The list has a "People" array of
  // its own inside that value, which is why the peer looks up the name twice.
  w.Key("People");
  list.WriteProperties(w);
  w.EndObject();
  QTemporaryDir dir;
  WriteFile(dir.filePath("p.json"), w.Text());
  const TPeerResult r = RunPeerPython(kJsonPeer, {dir.filePath("p.json"), dir.filePath("out.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const TJsonDocument doc = JsonParse(ReadFile(dir.filePath("out.json")));
  QStringList keys;
  for (const auto& k : doc["keys"].GetArray())
    keys << JsonValueAsString(k);
  // The comparison is of ordered lists, so moving a key fails as surely as dropping one. This
  // person has no host and no assignment, and no keys for them are written; the "Zip Code" key is
  // there all the same.
  EXPECT_EQ(keys, (QStringList{"ID", "Name", "Job Title", "Male", "Email", "Phone Number", "Performance Rating",
                               "Manager", "Street", "Street 2", "City", "State", "Zip Code", "Geocode", "Latitude",
                               "Longitude", "Is Sales Rep", "Is District Manager", "Is Regional Manager"}));
  QStringList listKeys;
  for (const auto& k : doc["listKeys"].GetArray())
    listKeys << JsonValueAsString(k);
  EXPECT_EQ(listKeys, (QStringList{"Name is ID", "Ignore Gender", "Reps Called", "Plural of Reps",
                                   "District Manager Called", "Plural of District Manager", "Regional Manager Called",
                                   "Plural of Regional Manager", "People"}));
  EXPECT_NEAR(doc["lat"].GetDouble(), 35.5, 1e-12);
  EXPECT_EQ(JsonValueAsString(doc["people"][0]["Geocode"]), QStringLiteral("gsExact"));
}

TEST(Person, JsonWithoutLatitudeKeepsTheStoredValue)
{
  TZipcode zip("27601", 0, 0);
  zip.Location() = TGeoPoint(-78.6, 41.0);
  const TJsonDocument doc = JsonParse(R"({"ID": "P1", "Host Zip Code": "27601", "Longitude": -78.6})");
  // The person starts with an empty ID and takes "P1" from the text. The role is set beforehand to
  // something other than a new person's, so that roles kept and roles reset to the default can be
  // told apart.
  TSalesRep p(QString(), nullptr);
  p.SetRoles(TRepRoles{rrFirstLineManager});
  p.ReadProperties(doc, nullptr, [&](const QString& id) { return id == "27601" ? &zip : nullptr; }, {}, {}, {});
  EXPECT_EQ(p.HostZip(), &zip);
  // With no "Latitude" key the host's own stored 41.0 stays, without a conversion from degrees. A
  // given latitude is converted, as the next test shows.
  EXPECT_DOUBLE_EQ(p.Latitude(), 41.0);
  // Missing role keys keep the roles.
  EXPECT_EQ(p.Roles(), (TRepRoles{rrFirstLineManager}));
  // A missing "Male" key reads as false, although a newly made person is male. Unlike the roles,
  // this field does not keep its earlier value.
  EXPECT_FALSE(p.Male());
  EXPECT_EQ(p.GeocodeStatus(), gsZipcode);
}

TEST(Person, JsonReadValues)
{
  const TJsonDocument doc = JsonParse(R"({"ID": "X", "Name": "Y", "Latitude": 35.5, "Geocode": "gsBogus",
      "Is Sales Rep": false, "Is Regional Manager": true, "Performance Rating": 4, "Male": true})");
  TZipcode fallback("00001", 0, 0);
  fallback.Location() = TGeoPoint(-70, 10);
  TSalesRep p(QString(), nullptr);
  // The text names no host, so the second argument supplies one. Its location of 10 is then
  // overridden by the latitude in the text, 35.5 degrees in projected form.
  p.ReadProperties(doc, &fallback, {}, {}, {}, {});
  EXPECT_EQ(p.HostZip(), &fallback);  // an unknown host gives the default
  EXPECT_EQ(p.ID(), QStringLiteral("X"));
  EXPECT_EQ(p.Name(), QStringLiteral("Y"));
  EXPECT_DOUBLE_EQ(p.Latitude(), LatitudeToMercator(35.5));
  // "gsBogus" is no known status name. It raises no error, and the status is the one that comes
  // with a host zip code.
  EXPECT_EQ(p.GeocodeStatus(), gsZipcode);
  // A role key that is present decides in both directions: false takes away the representative
  // role a new person has, true adds the regional one, and the district role without a key stays
  // off.
  EXPECT_EQ(p.Roles(), (TRepRoles{rrSecondLineManager}));
  EXPECT_EQ(p.PerformanceRating(), 4);
  EXPECT_TRUE(p.Male());
}

TEST(PersonnelList, NewIDsAndNameIsIDSwitch)
{
  TSalesRepList list;
  // People made by the helper have their own NameIsID on. Add puts them under the list's rule,
  // otherwise the renames below would change their IDs as well.
  list.SetNameIsID(false);
  list.Add(Person("Sales Rep 1"));
  list.Add(Person("Sales Rep 3"));
  // The new ID takes the first free number and not the one after the highest: with 1 and 3 in use
  // it is 2.
  EXPECT_EQ(list.GetNewRepID(), QStringLiteral("Sales Rep 2"));
  list.GetSalesRep(0)->SetName("Ann Lee");
  list.GetSalesRep(1)->SetName("Ann Lee");
  EXPECT_EQ(list.GetSalesRep(0)->ID(), QStringLiteral("Sales Rep 1"));
  // Switching the rule on derives every ID from the name. The first Ann Lee keeps the bare name,
  // the second gets a number, and the lookup by ID must follow at once: the old IDs are no longer
  // found. An unknown ID gives null, whereas an index past the end throws.
  list.SetNameIsID(true);
  EXPECT_EQ(list.GetSalesRep(0)->ID(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(list.GetSalesRep(1)->ID(), QStringLiteral("Ann Lee2"));
  EXPECT_EQ(list.GetSalesRep("Ann Lee2"), list.GetSalesRep(1));
  EXPECT_EQ(list.GetSalesRep("Sales Rep 1"), nullptr);
  EXPECT_TRUE(list.GetSalesRep(1)->NameIsID());
  EXPECT_THROW(list.GetSalesRep(2), std::out_of_range);
}

// A numbered ID that is another person's name would make both ambiguous:
// the switch raises before it changes anything.
TEST(PersonnelList, NameIsIDRefusesANumberedIDThatIsAnotherPersonsName)
{
  TSalesRepList list;
  list.SetNameIsID(false);
  for (const char* id : {"R1", "R2", "R3"})
    list.Add(Person(id));
  list.GetSalesRep(0)->SetName("Ann Lee");
  list.GetSalesRep(1)->SetName("Ann Lee");
  list.GetSalesRep(2)->SetName("Ann Lee2");
  // NameIDs shows what the switch would assign, without assigning it. The third person is really
  // called "Ann Lee2", but the second has already been given that text, so another 2 is appended.
  EXPECT_EQ(list.NameIDs(), std::vector<QString>({"Ann Lee", "Ann Lee2", "Ann Lee22"}));
  try {
    list.SetNameIsID(true);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed: the ID \"Ann Lee2\" would name both Ann Lee (ID R2) and Ann Lee2 (ID R3)");
  }
  // The refusal must come before the first change: neither the list's flag nor any person's ID or
  // flag may have moved.
  EXPECT_FALSE(list.NameIsID());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.GetSalesRep(i)->ID(), QString("R%1").arg(i + 1));
    EXPECT_FALSE(list.GetSalesRep(i)->NameIsID());
  }
  // Renamed, the third person no longer has the numbered ID as its name.
  list.GetSalesRep(2)->SetName("Bob");
  list.SetNameIsID(true);
  EXPECT_EQ(list.NameIDs(), std::vector<QString>({"Ann Lee", "Ann Lee2", "Bob"}));
  EXPECT_EQ(list.GetSalesRep("Bob"), list.GetSalesRep(2));
  EXPECT_EQ(list.GetSalesRep("R3"), nullptr);
}

TEST(PersonnelList, AddDeleteExtract)
{
  TSalesRepList list;
  list.Add(Person("A"));
  list.Add(Person("B"));
  TSalesRep* c = list.Add(Person("C"));
  auto dup = Person("B");
  // std::move by itself moves nothing; Add checks the ID before it takes the pointer over. The
  // caller therefore still owns the refused person.
  EXPECT_THROW(list.Add(std::move(dup)), std::invalid_argument);
  EXPECT_NE(dup, nullptr);  // still the caller's
  EXPECT_EQ(list.Count(), 3);
  // Delete hands ownership back instead of freeing the person, so b is still valid for the second
  // attempt, which throws because b is no longer in the list. The people behind a removed one move
  // up: C goes from index 2 to 1, and to 0 after A is extracted.
  auto b = list.Delete(list.GetSalesRep("B"));
  EXPECT_EQ(b->ID(), QStringLiteral("B"));
  EXPECT_EQ(c->Index(), 1);
  EXPECT_THROW((void)list.Delete(b.get()), std::out_of_range);
  EXPECT_EQ(list.Extract("Z"), nullptr);
  auto a = list.Extract("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(list.Count(), 1);
  list.ChangeRepID(c, "C", "D");
  EXPECT_EQ(list.GetSalesRep("D"), c);
  // A has to be back in the list for the next step, where its ID blocks the renaming of D. After
  // the refusal D is still found under its old ID.
  list.Add(std::move(a));
  EXPECT_THROW(list.ChangeRepID(c, "D", "A"), std::invalid_argument);
  EXPECT_EQ(list.GetSalesRep("D"), c);
}

TEST(PersonnelList, CountsAndVariance)
{
  TSalesRepList list;
  const double ratings[] = {2, 4, 6};
  for (int i = 0; i < 3; ++i)
    list.Add(Person(QString::number(i)))->SetPerformanceRating(ratings[i]);
  TSalesRep* manager = list.Add(Person("M"));
  manager->SetRoles(TRepRoles{rrFirstLineManager});
  manager->SetPerformanceRating(100);
  TSalesRep* nobody = list.Add(Person("N"));
  nobody->SetRoles(TRepRoles());
  // Representatives alone count: the ratings 2, 4 and 6 have the mean 4 and squared distances 4, 0
  // and 4, and 8 is divided by the three people, not by two. The manager's 100 would change the
  // result clearly if it were included. An empty list gives 0 and no division by zero.
  EXPECT_DOUBLE_EQ(list.PerformanceRatingVariance(), 8.0 / 3.0);
  EXPECT_EQ(list.RepCount(), 3);
  EXPECT_EQ(list.DMCount(), 1);
  EXPECT_EQ(list.RMCount(), 0);
  EXPECT_EQ(list.UnassignedRepCount(), 3);
  EXPECT_EQ(list.UnassignedDMCount(), 1);
  // The total of 5 includes the person without a role, who appears in neither of the two counts
  // above.
  EXPECT_EQ(list.UnassignedCount(), 5);
  EXPECT_EQ(list.RepsOutsideTerritory(), 0);
  EXPECT_EQ(TSalesRepList().PerformanceRatingVariance(), 0);
  EXPECT_THROW(list.Integrity(), std::runtime_error);
}

TEST(PersonnelList, JsonReadDefaultsAndDuplicates)
{
  const TJsonDocument doc = JsonParse(R"({"Name is ID": true, "People": [
      {"ID": "A", "Name": "A", "City": "First"}, 7, {"ID": "A", "Name": "A", "City": "Second"},
      {"ID": "B", "Name": "Bee"}]})");
  TSalesRepList list;
  // The bare number 7 is passed over and the second "A" is dropped in favour of the first. Neither
  // leaves a gap, so B has index 1. Reading does not force name and ID together: B keeps the name
  // "Bee" although the rule is on.
  list.ReadProperties(doc, nullptr, {}, {}, {}, {});
  EXPECT_TRUE(list.RepsCalled().isEmpty());
  EXPECT_TRUE(list.RepsCalledPlural().isEmpty());
  EXPECT_TRUE(list.NameIsID());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetSalesRep("A")->City(), QStringLiteral("First"));
  EXPECT_EQ(list.GetSalesRep("B")->Index(), 1);
  EXPECT_EQ(list.GetSalesRep("B")->Name(), QStringLiteral("Bee"));

  TSalesRepList empty;
  empty.ReadProperties(JsonParse("{}"), nullptr, {}, {}, {}, {});
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_FALSE(empty.NameIsID());
}
