/*
 * Checks the binary record of a whole sales force alignment, both against itself and against a
 * separate python implementation of the format. A model built on a small grid is written with Put
 * and read with Get into a second model, which needs the same base geography. The python script
 * encodes or decodes only the model's own fields and assignment sections, and takes the records of
 * the parts and the index as ready bytes. The remaining tests cover older versions, damaged input
 * and the file with a header in front of the record.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDate>
#include <cstring>

#include "AlignmentFixture.h"
#include "model/AlignmentIndex.h"
#include "model/LegacyModelFile.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// An independent writer and reader of the model record's own fields and its
// assignment sections, from the record's tables. The parts' own records
// (zip codes ... data definition, and the index) are handed over as bytes.
//   write <spec.json> <parts.bin> <index.bin> <out.bin>
//   read <record.bin> <partsLength> <territories> <accounts> <people> <districts> <out.json>
const char* kModelRecordPeer = R"PY(
import json, struct, sys

def wstr(s):
    if not s:
        return struct.pack("<i", 0)
    b = s.encode("utf-16-le")
    return struct.pack("<ii", len(b) // 2, 2) + b

class R:
    def __init__(self, b, p=0): self.b, self.p = b, p
    def take(self, fmt):
        v = struct.unpack_from(fmt, self.b, self.p); self.p += struct.calcsize(fmt)
        return v if len(v) > 1 else v[0]
    def s(self):
        n = self.take("<i")
        if n == 0: return ""
        assert self.take("<i") == 2
        t = self.b[self.p:self.p + 2 * n].decode("utf-16-le"); self.p += 2 * n; return t

if sys.argv[1] == "write":
    spec = json.load(open(sys.argv[2]))
    out = struct.pack("<idi", spec["version"], spec["calls"], spec["days"])
    out += open(sys.argv[3], "rb").read()
    for zid, lat, lon in spec["centres"]:
        out += wstr(zid) + struct.pack("<dd", lat, lon)
    out += struct.pack("<i", len(spec["zips"]))
    for section in ("zips", "accounts", "people"):
        for zid, lat, lon, t in spec[section]:
            out += wstr(zid) + struct.pack("<ddi", lat, lon, t)
    if spec["version"] > 2:
        for m in spec["managers"]:
            out += struct.pack("<i", m)
    if spec["version"] >= 2:
        out += open(sys.argv[4], "rb").read()
    open(sys.argv[5], "wb").write(out)
else:
    data = open(sys.argv[2], "rb").read()
    parts, nt, na, np, nd = (int(a) for a in sys.argv[3:8])
    r = R(data)
    version, calls, days = r.take("<idi")
    r.p += parts
    centres = [[r.s(), r.take("<d"), r.take("<d")] for _ in range(nt)]
    nz = r.take("<i")
    entry = lambda: [r.s(), r.take("<d"), r.take("<d"), r.take("<i")]
    zips = [entry() for _ in range(nz)]
    accounts = [entry() for _ in range(na)]
    people = [entry() for _ in range(np)]
    managers = [r.take("<i") for _ in range(nd)]
    json.dump({"version": version, "calls": calls, "days": days, "centres": centres, "zips": zips,
               "accounts": accounts, "people": people, "managers": managers, "rest": len(data) - r.p},
              open(sys.argv[8], "w"))
)PY";

// The writer appends to the local array, so the result holds the record alone, without the header
// that SaveToFile puts before it.
QByteArray Record(const TSalesForceAlignment& a)
{
  QByteArray bytes;
  TBinaryWriter w(bytes);
  a.Put(w);
  return bytes;
}

// The parts' own records in record order, and the index record.
QByteArray PartsOf(const TSalesForceAlignment& a)
{
  QByteArray bytes;
  TBinaryWriter w(bytes);
  // The order must be the one Put uses. The script copies these bytes unread when it writes and
  // skips them by their total length when it reads, so a part out of place would shift whatever
  // Get reads next.
  a.Zipcode().Put(w);
  a.Account().Put(w);
  a.District().Put(w);
  a.Territory().Put(w);
  a.Rep().Put(w);
  a.DataDefinition().Put(w);
  return bytes;
}

// Kept apart from the other parts because the index record stands at the very end, after the
// managers, and is left out of version 1.
QByteArray IndexOf(const TSalesForceAlignment& a)
{
  QByteArray bytes;
  TBinaryWriter w(bytes);
  a.AlignmentIndex().Put(w);
  return bytes;
}

// Two models hold separate objects, so territories are compared by ID. A null zip code and one
// without a territory both give the empty string.
QString TerritoryOf(const TZipcode* z) { return z && z->Territory() ? z->Territory()->ID() : QString(); }

// The grid files and their geography entry are made once and shared, since tests only read them;
// each test builds its own models. The built model has three territories (North, South, West, in
// that order), six accounts, four people and two districts, and the hand-written sections below
// depend on those counts.
class LegacyModelFile : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    sV1 = new TBaseGeography(WriteAlignmentGrid(sDir->path(), 1));
  }
  static void TearDownTestSuite()
  {
    // The entry goes first because it names files in the directory, which are removed with it.
    delete sV1;
    delete sDir;
  }
  // The geography is loaded before the builder runs, so that the zip codes exist when the builder
  // assigns them.
  void Build(TSalesForceAlignment& a)
  {
    a.LoadBaseGeography(*sV1);
    TAlignmentBuilder{a}.Build();
  }
  // The record the peer writes from the spec, over a's parts.
  QByteArray PeerRecord(const TSalesForceAlignment& a, const QJsonObject& spec)
  {
    QTemporaryDir dir;
    WriteFile(dir.filePath("spec.json"), QJsonDocument(spec).toJson());
    WriteFile(dir.filePath("parts.bin"), PartsOf(a));
    WriteFile(dir.filePath("index.bin"), IndexOf(a));
    const TPeerResult r = RunPeerPython(kModelRecordPeer, {"write", dir.filePath("spec.json"), dir.filePath("parts.bin"),
                                                           dir.filePath("index.bin"), dir.filePath("out.bin")});
    // A fatal assertion cannot be used in a function that returns a value, so a failed script is
    // only recorded here and the test goes on.
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return ReadFile(dir.filePath("out.bin"));
  }
  // The order of the values is the one the script unpacks: code, latitude, longitude, territory
  // position. Latitudes are true degrees, not projected ones, and -1 stands for no territory.
  static QJsonArray Entry(const QString& id, double latitude, double longitude, int territory)
  {
    return QJsonArray{id, latitude, longitude, territory};
  }

  static inline QTemporaryDir* sDir = nullptr;
  static inline TBaseGeography* sV1 = nullptr;
};

}  // namespace

TEST_F(LegacyModelFile, RecordReadBackRestoresEveryAssignment)
{
  TSalesForceAlignment a;
  Build(a);
  // Both values differ from the 5 and 190 of an unchanged build, so they can only arrive in the
  // second model through the record.
  a.SetCallsPerDay(4.25);
  a.SetDaysOnTerritory(201);
  a.AlignmentIndex().SetTeamSize(12);
  const QByteArray bytes = Record(a);
  TSalesForceAlignment b;
  TBinaryReader r(bytes);
  b.Get(r, true, *sV1);
  // Reading to the exact end shows that no section was left over or taken too short.
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(b.CallsPerDay(), 4.25);
  EXPECT_EQ(b.DaysOnTerritory(), 201);
  EXPECT_EQ(b.AlignmentIndex().TeamSize(), 12);
  // The loop below looks codes up in one direction only, from a to b; equal counts make sure b has
  // no extra ones.
  ASSERT_EQ(b.Zipcode().Count(), a.Zipcode().Count());
  for (const auto& z : a.Zipcode().ZipcodeList())
    EXPECT_EQ(TerritoryOf(z.get()), TerritoryOf(b.Zipcode().Zipcode(z->ID()))) << z->ID().toStdString();
  for (const auto& acc : a.Account().AccountList()) {
    const TAccount* o = b.Account().Find(acc->ID());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(acc->HostZip() ? acc->HostZip()->ID() : QString(), o->HostZip() ? o->HostZip()->ID() : QString());
    EXPECT_EQ(acc->Territory() ? acc->Territory()->ID() : QString(),
              o->Territory() ? o->Territory()->ID() : QString());
  }
  for (const TTerritory* t : a.Territory().List()) {
    const TTerritory* u = b.Territory().Find(t->ID());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(t->Data(), u->Data());
    EXPECT_EQ(t->District() ? t->District()->ID() : QString(), u->District() ? u->District()->ID() : QString());
    // The area is compared with a tolerance, unlike the stored values around it, which must come
    // back exactly.
    EXPECT_NEAR(t->Shape()->Area(), u->Shape()->Area(), 1e-6);
  }
  for (const TSalesRep* p : a.Rep().List()) {
    const TSalesRep* q = b.Rep().GetSalesRep(p->ID());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(p->HostZip() ? p->HostZip()->ID() : QString(), q->HostZip() ? q->HostZip()->ID() : QString());
    EXPECT_EQ(p->Territory() ? p->Territory()->ID() : QString(), q->Territory() ? q->Territory()->ID() : QString());
    // The stored location of the record, not a new random point of the host.
    EXPECT_EQ(p->Latitude(), q->Latitude());
    EXPECT_EQ(p->Longitude(), q->Longitude());
    EXPECT_EQ(p->GeocodeStatus(), q->GeocodeStatus());
  }
  // Managers and reps must be the second model's own objects, hence the comparison of pointers
  // within b.
  EXPECT_EQ(b.District().Find("D1")->Manager(), b.Rep().GetSalesRep("Dan"));
  EXPECT_EQ(b.District().Find("D2")->Manager(), nullptr);
  EXPECT_EQ(b.Territory().Find("North")->Rep(), b.Rep().GetSalesRep("Ann Lee"));
  // Written again, the same bytes.
  EXPECT_EQ(Record(b), bytes);
}

// Our record decoded by the peer: sections in order, true latitudes,
// territory positions, manager positions, the index record last.
TEST_F(LegacyModelFile, OursReadByThePeer)
{
  TSalesForceAlignment a;
  Build(a);
  QTemporaryDir dir;
  WriteFile(dir.filePath("record.bin"), Record(a));
  // Only the zip code section carries its own count. The script has to be told how many centres,
  // accounts, people and managers to read, and how many bytes of parts to skip.
  const QStringList args{"read",
                         dir.filePath("record.bin"),
                         QString::number(PartsOf(a).size()),
                         QString::number(a.Territory().Count()),
                         QString::number(a.Account().Count()),
                         QString::number(a.Rep().Count()),
                         QString::number(a.District().Count()),
                         dir.filePath("out.json")};
  const TPeerResult r = RunPeerPython(kModelRecordPeer, args);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(ReadFile(dir.filePath("out.json"))).object();
  EXPECT_EQ(o["version"].toInt(), 3);
  EXPECT_EQ(o["calls"].toDouble(), 5.0);
  EXPECT_EQ(o["days"].toInt(), 190);
  // What remains after the managers must be the index record and nothing else.
  EXPECT_EQ(o["rest"].toInt(), IndexOf(a).size());
  const QJsonArray zips = o["zips"].toArray();
  ASSERT_EQ(zips.size(), a.Zipcode().Count());
  for (qsizetype i = 0; i < zips.size(); ++i) {
    const TZipcode* z = a.Zipcode().Zipcode(std::int32_t(i));
    const QJsonArray e = zips[i].toArray();
    EXPECT_EQ(e[0].toString(), z->ID());
    // The record stores the true latitude, so the model's projected one is converted before
    // comparing and may differ in the last digits. The longitude is written as it is and must
    // match exactly.
    EXPECT_DOUBLE_EQ(e[1].toDouble(), MercatorToLatitude(z->Location().Latitude()));
    EXPECT_EQ(e[2].toDouble(), z->Location().Longitude());
    // The section stores the territory's position in the list, with -1 for an unassigned zip code.
    EXPECT_EQ(e[3].toInt(), z->Territory() ? z->Territory()->Index() : -1);
  }
  EXPECT_NEAR(zips[0].toArray()[1].toDouble(), 30.25, 1e-9);
  const QJsonArray accounts = o["accounts"].toArray();
  ASSERT_EQ(accounts.size(), 6);
  for (qsizetype i = 0; i < accounts.size(); ++i) {
    const TAccount* acc = a.Account().GetAccount(std::int32_t(i));
    const QJsonArray e = accounts[i].toArray();
    EXPECT_EQ(e[0].toString(), acc->HostZip() ? acc->HostZip()->ID() : QString());
    EXPECT_EQ(e[3].toInt(), acc->Territory() ? acc->Territory()->Index() : -1);
  }
  const QJsonArray people = o["people"].toArray();
  ASSERT_EQ(people.size(), 4);
  EXPECT_EQ(people[0].toArray()[0].toString(), Code(1));
  EXPECT_NEAR(people[0].toArray()[1].toDouble(), 30.25, 1e-9);  // the host's true latitude
  EXPECT_EQ(people[0].toArray()[3].toInt(), a.Territory().Find("North")->Index());
  // A person without a host is still written, as an empty code with zeros, because the section has
  // no count and entries are matched to people by position.
  EXPECT_EQ(people[3].toArray(), (QJsonArray{"", 0.0, 0.0, -1}));
  // Managers are positions in the list of people: 2 is Dan, who manages D1, and -1 means that D2
  // has no manager.
  EXPECT_EQ(o["managers"].toArray(), (QJsonArray{2, -1}));
  const QJsonArray centres = o["centres"].toArray();
  ASSERT_EQ(centres.size(), 3);
  const TZipcode* c = a.Territory().Territory(0)->Center();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(centres[0].toArray()[0].toString(), c->ID());
  EXPECT_DOUBLE_EQ(centres[0].toArray()[1].toDouble(), MercatorToLatitude(c->Location().Latitude()));
}

// A record the peer wrote: missing codes found by location, clamped and
// negative territory indices, unknown hosts, manager positions out of range.
TEST_F(LegacyModelFile, PeerRecordReadByGet)
{
  TSalesForceAlignment a;
  Build(a);
  // The parts come from a model whose zip codes, accounts and people are
  // not assigned: the sections alone assign them.
  const QJsonArray none{"", 0.0, 0.0, -1};
  QJsonObject spec{{"version", 3}, {"calls", 2.5}, {"days", 150}};
  spec["centres"] = QJsonArray{QJsonArray{"27000", 30.25, -99.75}, QJsonArray{"", 0.0, 0.0}, QJsonArray{"", 0.0, 0.0}};
  // Cells lie half a degree apart, so the unknown 99999 at -97.25 is five steps east of 27000 at
  // -99.75 and means 27005. The empty code has the location of 27006 but must not be looked up by
  // it, and 88888 lies outside the grid and matches nothing.
  spec["zips"] = QJsonArray{Entry("27000", 30.25, -99.75, 0), Entry("27001", 30.25, -99.25, 7),
                            Entry("99999", 30.25, -97.25, 1), Entry("", 30.25, -96.75, 1),
                            Entry("27002", 30.25, -98.75, -5), Entry("88888", 10, 10, 0)};
  // Entries belong to A1, A2 and so on by position. The third has an unknown code that leads to
  // 27005 by location, and its territory 9 is clamped to the last, West; the fifth keeps its host
  // but loses its territory to the negative index.
  spec["accounts"] = QJsonArray{Entry("27000", 30.25, -99.75, 0), none, Entry("77777", 30.25, -97.25, 9),
                                none, Entry("27020", 0, 0, -3), none};
  spec["people"] = QJsonArray{Entry("27001", 30.25, -99.25, 0), Entry("", 0, 0, -1), Entry("27012", 0, 0, 2),
                              none};
  // There are four people, so 2 is Dan, while 9 is out of range and must leave D2 without a
  // manager instead of being clamped as a territory index is.
  spec["managers"] = QJsonArray{2, 9};
  const QByteArray record = PeerRecord(a, spec);

  TSalesForceAlignment b;
  TBinaryReader r(record);
  b.Get(r, true, *sV1);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(b.CallsPerDay(), 2.5);
  EXPECT_EQ(b.DaysOnTerritory(), 150);
  TAlignmentZipcodes& z = b.Zipcode();
  EXPECT_EQ(TerritoryOf(z.Zipcode("27000")), QStringLiteral("North"));
  EXPECT_EQ(TerritoryOf(z.Zipcode("27001")), QStringLiteral("West"));   // 7 clamped to the third
  EXPECT_EQ(TerritoryOf(z.Zipcode("27005")), QStringLiteral("South"));  // found by its location
  EXPECT_EQ(TerritoryOf(z.Zipcode("27002")), QString());
  EXPECT_EQ(TerritoryOf(z.Zipcode("27006")), QString());  // was North in the model written
  // Only 27000 may be left in North: 88888 also asked for it, but has neither a known code nor a
  // location in the grid.
  EXPECT_EQ(b.Territory().Find("North")->Zipcodes().Count(), 1);

  const TAccount* a1 = b.Account().Find("A1");
  EXPECT_EQ(a1->HostZip(), z.Zipcode("27000"));
  EXPECT_EQ(a1->Territory(), b.Territory().Find("North"));
  const TAccount* a3 = b.Account().Find("A3");
  EXPECT_EQ(a3->HostZip(), z.Zipcode("27005"));
  EXPECT_EQ(a3->Territory(), b.Territory().Find("West"));
  const TAccount* a5 = b.Account().Find("A5");
  EXPECT_EQ(a5->HostZip(), z.Zipcode("27020"));
  EXPECT_EQ(a5->Territory(), nullptr);
  EXPECT_EQ(b.Account().Find("A2")->HostZip(), nullptr);

  const TSalesRep* ann = b.Rep().GetSalesRep("Ann Lee");
  EXPECT_EQ(ann->HostZip(), z.Zipcode("27001"));
  EXPECT_EQ(ann->Territory(), b.Territory().Find("North"));
  EXPECT_EQ(b.Rep().GetSalesRep("Bob")->HostZip(), nullptr);
  EXPECT_EQ(b.Rep().GetSalesRep("Dan")->Territory(), b.Territory().Find("West"));
  EXPECT_EQ(b.District().Find("D1")->Manager(), b.Rep().GetSalesRep("Dan"));
  EXPECT_EQ(b.District().Find("D2")->Manager(), nullptr);
}

// Version 2 has no manager section, version 1 neither the index record:
// the columns' index ranges are then recomputed.
TEST_F(LegacyModelFile, OlderRecordVersions)
{
  TSalesForceAlignment a;
  Build(a);
  QJsonObject spec{{"calls", 5.0}, {"days", 190}};
  spec["centres"] = QJsonArray{QJsonArray{"", 0.0, 0.0}, QJsonArray{"", 0.0, 0.0}, QJsonArray{"", 0.0, 0.0}};
  spec["zips"] = QJsonArray{Entry("27000", 30.25, -99.75, 0)};
  const QJsonArray none{"", 0.0, 0.0, -1};
  // These sections carry no counts, so there must be exactly one placeholder for each of the six
  // accounts; with fewer, the reader would take the people's bytes for accounts. The same holds
  // for the centres and the people.
  spec["accounts"] = QJsonArray{none, none, none, none, none, none};
  spec["people"] = QJsonArray{none, none, none, none};
  // The script writes managers only above version 2, so these positions never reach the record and
  // D1 must end up without a manager.
  spec["managers"] = QJsonArray{0, 1};
  for (const int version : {2, 1}) {
    spec["version"] = version;
    TSalesForceAlignment b;
    const QByteArray record = PeerRecord(a, spec);
    TBinaryReader r(record);
    b.Get(r, true, *sV1);
    // A reader that expected managers in version 2, or an index record in version 1, would not
    // stop exactly here.
    EXPECT_TRUE(r.AtEnd()) << version;
    EXPECT_EQ(b.District().Find("D1")->Manager(), nullptr) << version;
    EXPECT_EQ(TerritoryOf(b.Zipcode().Zipcode("27000")), QStringLiteral("North"));
    TDataDefinitionElement* sales = b.DataDefinition().GetData(0);
    // Without an index record the range is derived from the column itself: it runs from 0 to the
    // column's maximum, with a weight of 0.
    if (version == 1) {
      EXPECT_GE(sales->Maximum(), 45.0);
      EXPECT_EQ(sales->IndexMaximum(), sales->Maximum());
      EXPECT_EQ(sales->IndexMinimum(), 0.0);
      EXPECT_EQ(sales->IndexWeight(), 0.0);
    }
  }
}

TEST_F(LegacyModelFile, DistrictsCalledRegionsRenameTheRegionLevel)
{
  // Plural and singular, in lower case or capitalised, must both be recognised; the third word is
  // the control, for which the region level keeps its usual names.
  for (const char* word : {"regions", "Region", "Area"}) {
    TSalesForceAlignment a;
    Build(a);
    a.District().SetDistrictName(word);
    const QByteArray bytes = Record(a);
    TSalesForceAlignment b;
    TBinaryReader r(bytes);
    b.Get(r, true, *sV1);
    const bool renamed = QString(word) != "Area";
    EXPECT_EQ(b.Region().RegionName(), renamed ? QStringLiteral("District") : QStringLiteral("Region")) << word;
    EXPECT_EQ(b.Region().RegionNamePlural(), renamed ? QStringLiteral("Districts") : QStringLiteral("Regions"));
  }
}

TEST_F(LegacyModelFile, DamagedRecordsRaise)
{
  TSalesForceAlignment a;
  Build(a);
  const QByteArray bytes = Record(a);
  // The record is cut at several depths, from nothing at all to just short of the end. The cut can
  // fall inside any part, so any standard exception is accepted here, while the cases below ask
  // for a stream error.
  for (const double f : {0.0, 0.1, 0.5, 0.9, 0.99}) {
    TSalesForceAlignment b;
    TBinaryReader r(bytes.left(qsizetype(double(bytes.size()) * f)));
    EXPECT_THROW(b.Get(r, true, *sV1), std::exception) << f;
  }
  // A zip-code entry count far beyond the bytes left.
  qsizetype at = 16 + PartsOf(a).size();
  for (TTerritory* t : a.Territory().List()) {
    const TZipcode* c = t->Center();
    // A centre takes 8 bytes plus 2 for each character of its code, or 4 if there is none, and
    // then 16 for two doubles: a code of five characters makes 34 bytes. After the last centre the
    // offset stands on the zip code count.
    at += (c ? 8 + 2 * c->ID().size() : 4) + 16;
  }
  QByteArray huge = bytes;
  std::int32_t n = 0;
  std::memcpy(&n, huge.constData() + at, 4);
  // Confirms that the offset was worked out correctly before the four bytes are overwritten;
  // otherwise some other field would be damaged.
  EXPECT_EQ(n, a.Zipcode().Count());
  // An entry takes at least 24 bytes, 4 for an empty code, 16 for the location and 4 for the
  // territory, so over 500 million of them cannot fit.
  n = 1 << 29;
  std::memcpy(huge.data() + at, &n, 4);
  TSalesForceAlignment b;
  TBinaryReader r(huge);
  EXPECT_THROW(b.Get(r, true, *sV1), EStreamError);
  // A territory index in a model without territories.
  TSalesForceAlignment empty;
  empty.LoadBaseGeography(*sV1);
  // The sections without a count are empty to match a model that has only its geography. Index 0
  // cannot be clamped to anything when there are no territories, so reading has to fail.
  QJsonObject spec{{"version", 3}, {"calls", 5.0}, {"days", 190}, {"centres", QJsonArray{}},
                   {"zips", QJsonArray{Entry("27000", 30.25, -99.75, 0)}}, {"accounts", QJsonArray{}},
                   {"people", QJsonArray{}}, {"managers", QJsonArray{}}};
  const QByteArray record = PeerRecord(empty, spec);
  TSalesForceAlignment c;
  TBinaryReader rc(record);
  EXPECT_THROW(c.Get(rc, true, *sV1), EStreamError);
  // Territory records whose segment counts cannot hold the segments of the
  // accounts assigned to them.
  std::vector<std::int32_t> lengths;
  // The lengths are saved in list order and restored by the same index as soon as the record is
  // written, so only the bytes carry the zero lengths.
  for (TTerritory* t : a.Territory().List()) {
    lengths.push_back(t->SegmentCountLength());
    t->SetSegmentCountLength(0);
  }
  const QByteArray few = Record(a);
  for (std::size_t i = 0; i < lengths.size(); ++i)
    a.Territory().List()[i]->SetSegmentCountLength(lengths[i]);
  TSalesForceAlignment d;
  TBinaryReader rd(few);
  // The message is checked as well as the type, to tell this error from any other stream error;
  // reaching the line after Get counts as a failure.
  try {
    d.Get(rd, true, *sV1);
    ADD_FAILURE() << "read";
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find(", which counts 0 segments"), std::string::npos) << e.what();
  }
}

TEST_F(LegacyModelFile, StandAloneFile)
{
  TSalesForceAlignment a;
  Build(a);
  TScriptedPrompts prompts;
  // While the scope lives, messages go to the scripted prompts, which record them, so the test can
  // count them.
  TPromptsScope scope(&prompts);
  QTemporaryDir dir;
  const QString name = dir.filePath("model.tvm");
  // Saving over an existing file must replace it, which the comparison of all bytes after the
  // header confirms.
  WriteFile(name, "old content");
  ASSERT_TRUE(a.SaveToFile(name));
  EXPECT_TRUE(prompts.fRecords.empty());
  const QByteArray bytes = ReadFile(name);
  TBinaryReader r(bytes);
  // Reading the header leaves the reader on the first byte of the model record, and that position
  // is used below to split the file.
  const TLegacyModelFileHeader h = ReadLegacyModelFileHeader(r);
  EXPECT_EQ(h.fTitle, LegacyModelFileTitle(QDate::currentDate().year()));
  EXPECT_TRUE(h.fTitle.contains("Terivane") && h.fTitle.contains("Velnar"));
  EXPECT_EQ(h.fFormat, 8);
  EXPECT_EQ(h.fCountry, QStringLiteral("United States"));
  EXPECT_EQ(h.fDescription, QStringLiteral("Grid v1"));
  EXPECT_EQ(h.fShapeTypeID, QStringLiteral("GRIDZIP"));
  EXPECT_EQ(h.fGeographyVersion, 11);
  EXPECT_EQ(bytes.mid(qsizetype(r.Position())), Record(a));

  // A folder that does not exist: reported, nothing written, false.
  EXPECT_FALSE(a.SaveToFile(dir.filePath("missing/model.tvm")));
  // The successful save added no message, so the single one here comes from the failed save.
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fText, QStringLiteral("Cannot write file to disk"));
}
