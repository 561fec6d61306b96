// The conurbations file: reading (lenient about shapes, strict about IDs
// and links), Save and Generate (read back here and by python), the
// conurbation of a point and the tagging of zip codes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <set>

#include "OptCounties.h"
#include "OptTestSupport.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "optimizer/OptCluster.h"
#include "optimizer/OptConurbations.h"
#include "support/Random.h"
#include "tests/common/TestSupport.h"

namespace {

// conurbations <case> <out>: squares A ([0,1] x [0,1]) and B ([1.015, 2] x
// [0,1]) in true latitude, B listed first, written with a byte-order mark.
const char* const kFixture = R"PY(
import json, sys
case, out = sys.argv[1], sys.argv[2]
def square(x0, y0, x1, y1):
    return [[[x0, y0], [x0, y1], [x1, y1], [x1, y0], [x0, y0]]]
a = {"ID": "A", "State": "NC", "Shape": square(0, 0, 1, 1)}
b = {"ID": "B", "Shape": square(1.015, 0, 2, 1)}
doc = {"Conurbations": [b, a], "Links": [{"Conurbation 1": "B", "Conurbation 2": "A", "Link Value": 4}]}
if case == "no-links":
    del doc["Links"]
elif case == "lenient":
    b["Shape"].append("not a part")
    b["Shape"][0].insert(2, [1.5, 0.5, 9])
    b["Shape"][0].insert(2, ["x", 1])
    doc["Conurbations"].insert(1, 17)
    doc["Links"][0].pop("Link Value")
elif case == "unknown-link":
    doc["Links"].append({"Conurbation 1": "A", "Conurbation 2": "Z", "Link Value": 1})
elif case == "duplicate-id":
    doc["Conurbations"].append({"ID": "A", "Shape": square(5, 5, 6, 6)})
elif case == "duplicate-link":
    doc["Links"].append({"Conurbation 1": "A", "Conurbation 2": "B", "Link Value": 2})
with open(out, "w", encoding="utf-8-sig") as f:
    json.dump(doc, f)
)PY";

// Reads a file of ours: the byte-order mark, the key order of every object
// and the most decimals of any coordinate.
const char* const kReader = R"PY(
import json, sys
raw = open(sys.argv[1], "rb").read()
assert raw.startswith(b"\xef\xbb\xbf"), "no byte-order mark"
doc = json.loads(raw.decode("utf-8-sig"))
keys = sorted(set(tuple(c.keys()) for c in doc["Conurbations"]))
links = sorted(set(tuple(l.keys()) for l in doc["Links"]))
decimals = 0
for c in doc["Conurbations"]:
    for part in c["Shape"]:
        for p in part:
            for v in p:
                s = repr(float(v))
                decimals = max(decimals, len(s.split(".")[1]) if "." in s and "e" not in s else 0)
print(json.dumps({"keys": keys, "links": links, "decimals": decimals, "count": len(doc["Conurbations"]),
                  "pairs": sorted([l["Conurbation 1"], l["Conurbation 2"], l["Link Value"]] for l in doc["Links"])}))
)PY";

// The name selects the case in the script and also becomes the file name. A name the script has no
// branch for, such as "plain", gives the undamaged document. A function with a return value cannot
// use ASSERT, so the path is returned even when python failed.
QString WriteFixture(const QTemporaryDir& dir, const QString& name)
{
  const QString file = dir.filePath(name + ".conurbations");
  const TPeerResult r = RunPeerPython(kFixture, {name, file});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return file;
}

// The reader script stops with an error when the byte-order mark is absent, which shows up here as
// an exit code other than 0. Callers check IsObject before they use the fields.
TJsonDocument ReadByPython(const QString& file)
{
  const TPeerResult r = RunPeerPython(kReader, {file});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return JsonParse(r.fStdout.toUtf8());
}

// Turns an exception into its text, so that tests can compare messages; an empty string means that
// nothing was thrown. Exceptions not derived from std::exception pass through.
std::string What(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Shapes and zip codes are held with projected latitudes, while the tests and the file use true
// ones.
double Stored(double trueLatitude) { return LatitudeToMercator(trueLatitude); }

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFileBytes(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
  QFile f(fileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

TEST(OptConurbationsFile, ReadCases)
{
  QTemporaryDir dir;
  struct TCase {
    const char* fName;
    int fLinks;
    // Expected value of the single link. The "lenient" case removes "Link Value" from the file,
    // and the link then counts as 1. For "no-links" the number is not looked at.
    int fLinkValue;
    int fPointsOfB;  // after cleaning: the square's five
  };
  // The lenient file adds a number among the conurbations, a text among the parts, and a point of
  // three numbers and one with a text among B's vertices. All four have to be dropped without a
  // trace, which leaves two conurbations, one part and five points as in the plain file.
  for (const TCase& c : {TCase{"plain", 1, 4, 5}, TCase{"no-links", 0, 0, 5}, TCase{"lenient", 1, 1, 5}}) {
    SCOPED_TRACE(c.fName);
    TOptConurbations con(WriteFixture(dir, c.fName));
    ASSERT_EQ(con.ConurbationList().size(), 2u);
    // B comes first in the file, and the index follows the order of the file, not the ID.
    const TOptConurbation* b = con.ConurbationList()[0].get();
    const TOptConurbation* a = con.ConurbationList()[1].get();
    EXPECT_EQ(b->ID(), "B");
    EXPECT_EQ(b->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    // No "State": the ID.
    EXPECT_EQ(b->State(), "B");
    EXPECT_EQ(a->State(), "NC");
    ASSERT_EQ(b->Shape().Count(), 1);
    EXPECT_EQ(b->Shape().Part(0).PointCount(), c.fPointsOfB);
    ASSERT_NE(b->ConvexHull(), nullptr);
    // The box widened by 0.01 degree on every side.
    EXPECT_NEAR(b->Shape().Box().Minimum().Longitude(), 1.005, 1e-9);
    // The margin is added to the stored latitude, after the projection, so it is 0.01 in stored
    // units.
    EXPECT_NEAR(b->Shape().Box().Maximum().Latitude(), Stored(1) + 0.01, 1e-9);
    ASSERT_EQ(std::int32_t(con.LinkList().size()), c.fLinks);
    if (c.fLinks) {
      TOptLink* link = nullptr;
      // The file names the link from B to A only. It must be found from both ends, and A must list
      // B as its neighbour.
      ASSERT_TRUE(con.TryGetLink("B", "A", link));
      EXPECT_EQ(link->LinkValue(), c.fLinkValue);
      EXPECT_TRUE(con.TryGetLink("A", "B", link));
      EXPECT_FALSE(con.TryGetLink("A", "Z", link));
      ASSERT_EQ(a->Neighbors().size(), 1u);
      EXPECT_EQ(a->Neighbors()[0].Conurbation(), b);
    }
    // Looked up west to east.
    EXPECT_EQ(con.SortedConurbationList().front()->ID(), "A");
  }
  // The second link of "duplicate-link" runs from A to B, while the first runs from B to A. The
  // two still count as the same link, so the direction makes no difference.
  for (const auto& [name, error] : std::map<QString, std::string>{{"unknown-link", "Item not found"},
                                                                  {"duplicate-id", "Duplicates not allowed"},
                                                                  {"duplicate-link", "Duplicates not allowed"}}) {
    SCOPED_TRACE(name.toStdString());
    const QString file = WriteFixture(dir, name);
    EXPECT_EQ(What([&] { TOptConurbations con(file); }), error);
  }
  // Text that is no JSON object, or no JSON: a damaged file.
  WriteFileBytes(dir.filePath("text.conurbations"), "[1, 2]");
  EXPECT_THROW(TOptConurbations(dir.filePath("text.conurbations")), std::runtime_error);
  WriteFileBytes(dir.filePath("cut.conurbations"), R"({"Conurbations": [{"ID": )");
  EXPECT_THROW(TOptConurbations(dir.filePath("cut.conurbations")), std::runtime_error);
}

TEST(OptConurbationsFile, ProgressAndCloneWithoutZeroLinks)
{
  QTemporaryDir dir;
  std::vector<double> fractions;
  TOptConurbations con(WriteFixture(dir, "plain"), [&](const void*, const QString& caption, double f) {
    EXPECT_EQ(caption, "Conurbations");
    fractions.push_back(f);
  });
  // Reading a file this small reports its start and its end and nothing between.
  EXPECT_EQ(fractions, (std::vector<double>{0, 1}));
  // The flag asks for links of value 0 to be left out. The link still has its value of 4 here, so
  // it is copied all the same.
  auto copy = TOptConurbations::Clone(con, true);
  EXPECT_EQ(copy->LinkList().size(), 1u);
  con.LinkList()[0]->SetLinkValue(0);
  auto without = TOptConurbations::Clone(con, true);
  auto with = TOptConurbations::Clone(con, false);
  EXPECT_TRUE(without->LinkList().empty());
  // Leaving out a link must also remove it from the neighbour lists, or the copy would still name
  // a neighbour without having the link.
  EXPECT_TRUE(without->ConurbationList()[0]->Neighbors().empty());
  ASSERT_EQ(with->LinkList().size(), 1u);
  EXPECT_EQ(with->LinkList()[0]->LinkValue(), 0);
  // Independent: the copy's conurbations are its own, with shape and hull.
  EXPECT_NE(with->ConurbationList()[1].get(), con.ConurbationList()[1].get());
  EXPECT_EQ(with->ConurbationList()[1]->State(), "NC");
  EXPECT_NEAR(with->ConurbationList()[1]->Shape().Area(), con.ConurbationList()[1]->Shape().Area(), 1e-9);
  EXPECT_NE(with->ConurbationList()[1]->ConvexHull(), nullptr);
  // The copy must answer lookups by itself, so whatever Find needs has to be set up in it as well.
  EXPECT_EQ(with->Find(0.5, Stored(0.5))->ID(), "A");
}

TEST(OptConurbationsFile, FindInShapeThenWidenedBoxThenNothing)
{
  QTemporaryDir dir;
  TOptConurbations con(WriteFixture(dir, "plain"));
  struct TCase {
    double fLongitude, fLatitude;
    const char* fID;  // nullptr: none
  };
  // A's widened box ends at 1.01 and B's begins at 1.005. Longitude 1.008 is therefore on both
  // boxes and goes to A, the more western one, while 1.012 is on B's alone. The last two points
  // are further than 0.01 from either square.
  for (const TCase& c : {TCase{0.5, 0.5, "A"}, TCase{1.5, 0.5, "B"}, TCase{1.99, 0.01, "B"},
                         // Between the squares, on both widened boxes: the
                         // first in west-to-east order.
                         TCase{1.008, 0.5, "A"}, TCase{1.012, 0.5, "B"},
                         // On B's widened box only.
                         TCase{2.005, 0.5, "B"}, TCase{3, 0.5, nullptr}, TCase{0.5, -0.5, nullptr}}) {
    SCOPED_TRACE(c.fLongitude);
    const TOptConurbation* found = con.Find(c.fLongitude, Stored(c.fLatitude));
    if (!c.fID)
      EXPECT_EQ(found, nullptr);
    else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->ID(), c.fID);
    }
  }
  // An object without any conurbations must answer a lookup with null as well.
  EXPECT_EQ(TOptConurbations().Find(0, 0), nullptr);
}

TEST(OptConurbationsFile, SetIndexTagsByShapeThenByTheNearestTaggedZip)
{
  QTemporaryDir dir;
  TOptConurbations con(WriteFixture(dir, "plain"));
  std::vector<std::unique_ptr<TZipcode>> zips;
  const auto add = [&](double longitude, double latitude) {
    zips.push_back(MakeZip(QString::number(zips.size()), longitude, Stored(latitude), 0));
  };
  add(0.5, 0.5);  // in A (index 1)
  add(1.5, 0.5);  // in B (index 0)
  add(1.5, 5.0);  // outside: nearest tagged is B's zip
  add(0.5, 8.0);  // nearer the zip just tagged (B) than A's zip
  add(-3.0, 0.5);  // nearest is A's zip
  std::vector<TZipcode*> list;
  for (const auto& z : zips)
    list.push_back(z.get());
  // Zip codes outside the shapes are handled in list order, and each one tagged counts for those
  // after it. The zip code at (0.5, 8) is about 3 from the one at (1.5, 5), which has just been
  // given B, and about 7.5 from the one in A, so it gets B's 0. In another order it could come out
  // differently.
  con.SetIndex(list);
  std::vector<std::int32_t> got;
  for (const TZipcode* z : list)
    got.push_back(z->ConurbationIndex());
  EXPECT_EQ(got, (std::vector<std::int32_t>{1, 0, 0, 0, 1}));

  // No zip code placed: every index stays -1.
  std::vector<std::unique_ptr<TZipcode>> far;
  std::vector<TZipcode*> farList;
  for (int i = 0; i < 3; ++i) {
    far.push_back(MakeZip(QString::number(i), 40 + i, Stored(40), 0));
    farList.push_back(far.back().get());
  }
  // None of these lies in a shape, so there is no tagged zip code to copy an index from.
  con.SetIndex(farList);
  for (const TZipcode* z : farList)
    EXPECT_EQ(z->ConurbationIndex(), -1);
}

TEST(OptConurbationsFile, SetIndexAgreesWithAPlainScan)
{
  // Many untagged zip codes: the grid gives what a scan of every zip code in
  // list order gives (earlier tagged ones counting, ties to the earliest).
  QTemporaryDir dir;
  TOptConurbations con(WriteFixture(dir, "plain"));
  std::vector<std::unique_ptr<TZipcode>> zips;
  std::vector<TZipcode*> list;
  TRandomSource random(5);
  for (int i = 0; i < 600; ++i) {
    const double x = -10 + 20 * random.NextDouble(), y = -10 + 20 * random.NextDouble();
    // Rounding to quarter degrees puts many zip codes at equal distances, and some on the same
    // spot, so the rule for ties is really put to the test.
    zips.push_back(MakeZip(QString::number(i), std::round(x * 4) / 4, Stored(std::round(y * 4) / 4), 0));
    list.push_back(zips.back().get());
  }
  // First pass: the zip codes that Find places directly, whatever their position in the list. It
  // has to be finished before the second pass, since an untagged zip code may take its index from
  // a placed one further down the list.
  std::vector<std::int32_t> expected;
  for (TZipcode* z : list) {
    const TOptConurbation* c = con.Find(z->Location().Longitude(), z->Location().Latitude());
    expected.push_back(c ? c->Index() : -1);
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (expected[i] != -1)
      continue;
    double best = 1e10;
    for (std::size_t j = 0; j < list.size(); ++j) {
      // Leaving out i itself matters once expected[i] has been set: its distance of 0 would
      // otherwise beat every later candidate.
      if (j == i || expected[j] < 0)
        continue;
      const double dx = list[j]->Location().Longitude() - list[i]->Location().Longitude();
      const double dy = list[j]->Location().Latitude() - list[i]->Location().Latitude();
      // The strict comparison keeps the earliest of equally near zip codes. Squared distances are
      // enough for finding the nearest.
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        // Written at once, so the zip codes that follow in the list see this one as tagged.
        expected[i] = expected[j];
      }
    }
  }
  con.SetIndex(list);
  for (std::size_t i = 0; i < list.size(); ++i)
    ASSERT_EQ(list[i]->ConurbationIndex(), expected[i]) << i;
}

TEST(OptConurbationsFile, SaveWritesNoStateFiveDecimalsAndRaisesKeepingTheOldFile)
{
  QTemporaryDir dir;
  const QString file = WriteFixture(dir, "plain");
  TOptConurbations con(file);
  con.LinkList()[0]->SetLinkValue(9);
  const QString saved = dir.filePath("saved.conurbations");
  // Sends Save to a new file, so the fixture stays as python wrote it.
  con.SetFileName(saved);
  con.Save();
  const TJsonDocument seen = ReadByPython(saved);
  ASSERT_TRUE(seen.IsObject()) << "python could not read the file";
  // The reader lists each distinct set of keys once. A single set of two keys means that no
  // conurbation was written with "State", not even A, which has "NC" in memory.
  ASSERT_EQ(seen["keys"].Size(), 1u);
  EXPECT_EQ(seen["keys"][0].Size(), 2u);
  EXPECT_STREQ(seen["keys"][0][0].GetString(), "ID");
  EXPECT_STREQ(seen["keys"][0][1].GetString(), "Shape");
  EXPECT_STREQ(seen["links"][0][2].GetString(), "Link Value");
  EXPECT_LE(seen["decimals"].GetInt(), 5);
  EXPECT_EQ(seen["pairs"][0][2].GetInt(), 9);

  TOptConurbations back(saved);
  ASSERT_EQ(back.ConurbationList().size(), 2u);
  // As the file holds no state, reading it back falls back to the ID, where the original had "NC".
  EXPECT_EQ(back.ConurbationList()[1]->State(), "A");
  // Rounding the corners to five decimals may move the area slightly, hence a relative tolerance.
  EXPECT_NEAR(back.ConurbationList()[1]->Shape().Area(), con.ConurbationList()[1]->Shape().Area(),
              1e-6 * con.ConurbationList()[1]->Shape().Area());
  TOptLink* link = nullptr;
  ASSERT_TRUE(back.TryGetLink("B", "A", link));
  EXPECT_EQ(link->LinkValue(), 9);

  // A folder that cannot be written: Save raises with the file, the old file stays.
  QDir().mkdir(dir.filePath("locked"));
  const QString locked = dir.filePath("locked/old.conurbations");
  // The old file must be in place before the folder is locked.
  QFile::copy(saved, locked);
  const QByteArray before = ReadFileBytes(locked);
  std::string error;
  {
    TReadOnlyFolder guard(dir.filePath("locked"));
    // Skipping ends the test here, but the checks above have already run by then.
    if (!guard.Locked())
      GTEST_SKIP() << "the folder cannot be made read-only";
    con.SetFileName(locked);
    // The new value differs from the 9 in the old file, so a write that did get through would
    // change the bytes compared below.
    con.LinkList()[0]->SetLinkValue(1);
    error = What([&] { con.Save(); });
  }
  // The message has to name the file that could not be written.
  EXPECT_NE(error.find("old.conurbations"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(locked), before);
}

TEST(OptConurbationsFile, SaveRoundsHalvesToEven)
{
  TOptConurbations con;
  auto c = std::make_unique<TOptConurbation>("R");
  auto part = std::make_unique<TGeoPart>();
  // 12.5, 13.5 and 14.5 hundred-thousandths.
  for (const TGeoVertex& v : {TGeoVertex{0.000125, 0}, TGeoVertex{0.000135, Stored(1)},
                              TGeoVertex{0.000145, Stored(1)}, TGeoVertex{0.000145, 0}, TGeoVertex{0.000125, 0}})
    part->AddPoint(v);
  c->Shape().Add(std::move(part));
  // Makes sure that the tiny shape was accepted; otherwise the file would be empty and the failure
  // would show up far from its cause.
  ASSERT_EQ(c->Shape().Count(), 1);
  con.AddConurbation(std::move(c));
  QTemporaryDir dir;
  con.SetFileName(dir.filePath("r.conurbations"));
  con.Save();
  TOptConurbations back(dir.filePath("r.conurbations"));
  ASSERT_EQ(back.ConurbationList().size(), 1u);
  // The set merges equal longitudes, so five vertices come down to the two values expected.
  std::set<double> longitudes;
  const TGeoPart& read = back.ConurbationList()[0]->Shape().Part(0);
  for (int i = 0; i < read.PointCount(); ++i)
    longitudes.insert(read.Vertex(i).fLongitude);
  EXPECT_EQ(longitudes, (std::set<double>{0.00012, 0.00014}));
}

// Territories of ten North Carolina counties each, in FIPS order; the first
// two in a district.
class OptConurbationsCounties : public ::testing::Test {
public:
  void SetUp() override
  {
    // Load makes its own assertions, which would only leave Load; the wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(fCounties.Load());
    TBaseGeography entry;
    entry.SetFileName(fCounties.fDir.filePath("nc.gbf"));
    fAlignment.LoadBaseGeography(entry);
    std::vector<TZipcode*> zips;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      zips.push_back(z.get());
    // Sorting by ID makes the territories independent of the order in which the geography lists
    // its zip codes.
    std::sort(zips.begin(), zips.end(), [](const TZipcode* a, const TZipcode* b) { return a->ID() < b->ID(); });
    auto d = std::make_unique<TDistrict>("East");
    // The list takes over the district below, so the plain pointer has to be fetched before the
    // move.
    TDistrict* district = d.get();
    fAlignment.District().Add(std::move(d), false);
    for (int t = 0; t < 10; ++t) {
      auto territory = std::make_unique<TTerritory>(QString("T%1").arg(t), fAlignment.DataDefinition().NumericCount(),
                                                    fAlignment.Account().Segment().Count());
      TTerritory* raw = territory.get();
      fAlignment.Territory().Add(std::move(territory), false);
      TTerritoryZips set;
      // Territory t gets the zip codes t * 10 to t * 10 + 9, so at least 100 of them are needed.
      for (int k = 0; k < 10; ++k)
        set.TryAdd(zips[std::size_t(t * 10 + k)]);
      raw->AssignZips(set, true);
      // T0 and T1 alone get a district; their conurbations are therefore expected to have the
      // state "East".
      if (t < 2)
        raw->SetDistrict(district);
    }
  }

  // The pairs of neighbouring territories, each once.
  std::set<std::pair<QString, QString>> NeighbourPairs() const
  {
    std::set<std::pair<QString, QString>> pairs;
    for (const TTerritory* t : fAlignment.Territory().List()) {
      TDictTerritoryValue neighbors;
      t->FindNeighbors(neighbors);
      for (const auto& [n, border] : neighbors.Items())
        if (n != t)
          pairs.insert(std::minmax(t->ID(), n->ID()));
    }
    return pairs;
  }

  TCountyBirths fCounties;
  TSalesForceAlignment fAlignment;
};

TEST_F(OptConurbationsCounties, GenerateReadsBackWithTheSameLinksAndKeepsOldValues)
{
  const QString file = fCounties.fDir.filePath("nc.conurbations");
  TOptConurbations::Generate(fAlignment.Territory(), file);
  const auto pairs = NeighbourPairs();
  // Ten territories that hang together have at least nine borders, so a smaller number would point
  // to the neighbour search and not to Generate.
  ASSERT_GT(pairs.size(), 9u);

  TOptConurbations con(file);
  ASSERT_EQ(con.ConurbationList().size(), 10u);
  std::set<std::pair<QString, QString>> read;
  for (const auto& link : con.LinkList()) {
    EXPECT_EQ(link->LinkValue(), 1);
    // Once, from the earlier territory.
    EXPECT_LT(link->Conurbation1()->Index(), link->Conurbation2()->Index());
    // The insert reports false for a pair that is already there, which catches a link written
    // twice, in either direction.
    EXPECT_TRUE(read.insert(std::minmax(link->Conurbation1()->ID(), link->Conurbation2()->ID())).second);
  }
  EXPECT_EQ(read, pairs);
  for (std::int32_t t = 0; t < 10; ++t) {
    const TOptConurbation& c = *con.ConurbationList()[std::size_t(t)];
    const TTerritory& territory = *fAlignment.Territory().List()[std::size_t(t)];
    EXPECT_EQ(c.ID(), territory.ID());
    // A territory in a district takes the name of the district as its state; the others read back
    // with their own ID.
    EXPECT_EQ(c.State(), t < 2 ? QString("East") : territory.ID());
    // Generate writes coarser coordinates than Save, at most four decimals against five, so the
    // areas are compared to within one percent.
    EXPECT_NEAR(c.Shape().Area(), territory.Shape()->Area(), 0.01 * territory.Shape()->Area());
  }
  const TJsonDocument seen = ReadByPython(file);
  ASSERT_TRUE(seen.IsObject());
  EXPECT_EQ(seen["count"].GetInt(), 10);
  EXPECT_LE(seen["decimals"].GetInt(), 4);
  bool withState = false;
  for (const TJsonValue& keys : seen["keys"].GetArray()) {
    EXPECT_STREQ(keys[0].GetString(), "ID");
    // Three keys mean a conurbation with a state, which belongs between the ID and the shape. Sets
    // without it have two keys and pass with the check of "ID" alone.
    if (keys.Size() == 3) {
      withState = true;
      EXPECT_STREQ(keys[1].GetString(), "State");
      EXPECT_STREQ(keys[2].GetString(), "Shape");
    }
  }
  EXPECT_TRUE(withState);

  // Generated again over the file: values of links that still exist stay,
  // a new link starts at 1.
  con.LinkList()[0]->SetLinkValue(7);
  const QString kept = QString("%1|%2").arg(con.LinkList()[0]->Conurbation1()->ID(), con.LinkList()[0]->Conurbation2()->ID());
  // Drop one link from the old file, as if it had not existed.
  TOptLink* last = con.LinkList().back().get();
  const QString fresh = QString("%1|%2").arg(last->Conurbation1()->ID(), last->Conurbation2()->ID());
  // The saved file holds this link with 5 and the first one with 7. Generate has to carry both
  // values over, since both borders still exist.
  last->SetLinkValue(5);
  // Writes to the file that con was read from. Generate then finds it there and takes the link
  // values from it.
  con.Save();
  TOptConurbations::Generate(fAlignment.Territory(), file);
  TOptConurbations again(file);
  // Keyed by both IDs in the order of the link. A link that is gone makes at() throw below, which
  // fails the test.
  std::map<QString, std::int32_t> values;
  for (const auto& link : again.LinkList())
    values[QString("%1|%2").arg(link->Conurbation1()->ID(), link->Conurbation2()->ID())] = link->LinkValue();
  EXPECT_EQ(values.at(kept), 7);
  EXPECT_EQ(values.at(fresh), 5);
  EXPECT_EQ(again.LinkList().size(), pairs.size());
  // Save had just written the file without states, so "East" can only have come from the
  // territories themselves.
  EXPECT_EQ(again.ConurbationList()[0]->State(), "East");

  // Over a damaged file: the file and the reason, and the file as it was.
  const QString broken = fCounties.fDir.filePath("broken.conurbations");
  // The link names an X that is not among the conurbations, so reading the old values fails.
  // Generate must then give up before it writes anything, and put the file name in front of the
  // reason.
  WriteFileBytes(broken, R"({"Conurbations": [{"ID": "T0"}], "Links": [{"Conurbation 1": "T0", "Conurbation 2": "X"}]})");
  const QByteArray before = ReadFileBytes(broken);
  EXPECT_EQ(What([&] { TOptConurbations::Generate(fAlignment.Territory(), broken); }),
            (broken + ": Item not found").toStdString());
  EXPECT_EQ(ReadFileBytes(broken), before);
}

TEST(OptCluster, ValueHullCompactnessAndState)
{
  TOptConurbation a("A"), b("B");
  a.SetValue(10);
  b.SetValue(5);
  a.SetState("NC");
  b.SetState("NC");
  TOptCluster cluster;
  // An empty cluster has no two members that differ, so it counts as being of one state.
  EXPECT_TRUE(cluster.SameState());
  cluster.Add(&a);
  cluster.Add(&b);
  EXPECT_DOUBLE_EQ(cluster.Value(), 15);
  cluster.Remove(&a);
  // The total has to follow each Add and Remove: 15 - 10 = 5, and 15 again once a is back.
  EXPECT_DOUBLE_EQ(cluster.Value(), 5);
  cluster.Add(&a);
  EXPECT_DOUBLE_EQ(cluster.Value(), 15);
  EXPECT_TRUE(cluster.SameState());
  b.SetState("SC");
  // The state of b changed while it was a member, so SameState must look at the members on each
  // call and not remember its answer.
  EXPECT_FALSE(cluster.SameState());
  cluster.SetIndex(3);
  // Setting the index of the cluster also writes it into the tag of each member.
  EXPECT_EQ(a.Tag(), 3);
  EXPECT_EQ(b.Tag(), 3);
  // Hulls without perimeter: compactness 1.
  EXPECT_DOUBLE_EQ(cluster.Compactness(), 1);
  EXPECT_EQ(cluster.ConvexHull().PointCount(), 0);
  // A square hull: 4 pi A / P^2 of the shapes' area over the hull's perimeter.
  auto part = std::make_unique<TGeoPart>();
  for (const TGeoVertex& v : {TGeoVertex{0, 0}, TGeoVertex{0, 1}, TGeoVertex{1, 1}, TGeoVertex{1, 0}, TGeoVertex{0, 0}})
    part->AddPoint(v);
  TConvexHull hull;
  a.Shape().Add(std::make_unique<TGeoPart>(*part));
  // The hull is made from the same square as the shape. The member b still has neither, so a alone
  // decides the result.
  a.SetConvexHull(hull.CreateConvexHull(*part));
  // A change of the list makes the hull stale.
  cluster.Remove(&a);
  cluster.Add(&a);
  const double p = a.ConvexHull()->Perimiter();
  EXPECT_NEAR(cluster.Compactness(), 4 * M_PI * a.Shape().Area() / (p * p), 1e-9);
  EXPECT_NEAR(cluster.ConvexHull().Perimiter(), p, 1e-9);
  a.SetZipCount(3);
  b.SetZipCount(4);
  // The counts were set after both had joined, so the sum of 3 + 4 has to reflect their present
  // values.
  EXPECT_EQ(cluster.ZipCount(), 7);
}
