// Islands files written by python: the cases of the file table, damaged and
// missing files, and the marking of the zip codes against a plain search of
// every box.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "optimizer/Islands.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// Writes the islands file of a case: <case> <out>.
const char* const kIslandFiles = R"PY(
import json, random, sys
case, out = sys.argv[1], sys.argv[2]
land = {"Name": "Ferry", "Location": [-99.75, 30.25]}
sea = {"Name": "Buoy", "Location": [-50.0, 10.0]}
cases = {
  "overlap": {"Islands": [
      {"Name": "A", "Box": {"Minimum": [-100, 30], "Maximum": [-99, 31]}},
      {"Name": "B", "Box": {"Minimum": [-99.6, 30], "Maximum": [-98, 31.5]}, "Status": "isRemote"}]},
  "statuses": {"Islands": [
      {"Name": "D", "Status": "isDedicated", "Box": {"Maximum": [-97.25, 32.75], "Minimum": [-97.75, 32.25]}},
      {"Name": "M", "Status": "isdedicated", "Box": {"Maximum": [-99.75, 32.75]}},
      {"Name": "N", "Status": 3}]},
  "point": {"Islands": [{"Name": "P", "Box": {"Maximum": [-99.75, 30.25]}}]},
  "links": {"Islands": [{"Name": "L", "Box": {"Minimum": [-100, 30], "Maximum": [-99.5, 30.5]},
      "Possible Links": [land, 7, sea, {"Name": "Odd", "Location": [-99.75, 30.25, 1]}]}]},
  "skipped": {"Islands": [1, "x", None, {"Name": "S", "Box": {"Minimum": [-100, 30, 0], "Maximum": [-99.75, 30.25]}}]},
  "random": {"Islands": []},
}
if case == "garbage":
    open(out, "w").write('{"Islands": [ {"Name": "A", ')
elif case == "array":
    json.dump([{"Name": "A"}], open(out, "w"))
else:
    data = cases[case]
    if case == "random":
        rnd = random.Random(7)
        for i in range(50):
            lon, lat = rnd.uniform(-100.5, -97), rnd.uniform(29.8, 33.2)
            w, h = rnd.uniform(0, 0.8), rnd.uniform(0, 0.8)
            data["Islands"].append({"Name": "R%d" % i, "Box": {"Minimum": [lon, lat], "Maximum": [lon + w, lat + h]}})
    open(out, "w", encoding="utf-8").write(json.dumps(data))
)PY";

// Each test gets an islands file written by python under the name that TIslandList itself computes
// from the grid's geography file, so Load finds it without being given a path. The results are
// read back from the marks on the zip codes of fA.
class IslandFile : public TBuiltAlignmentTest {
protected:
  // The name depends on sGrid alone, so the tests of this fixture share one path. A file left
  // behind would be found by the Load of another test.
  void TearDown() override { QFile::remove(IslandsFile()); }

  static QString IslandsFile() { return TIslandList::FileName(sGrid->FileName()); }
  // A second call overwrites the earlier file. A failed assertion leaves only this function, so
  // the calling test goes on with whatever file is there.
  void Write(const char* name)
  {
    const TPeerResult r = RunPeerPython(kIslandFiles, {QString::fromLatin1(name), IslandsFile()});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  }
  TZipcode* Zip(int k) const { return fA.Zipcode().Zipcode(Code(k)); }
  // Cell (column, row) of the 6 x 6 grid.
  std::int32_t Mark(int col, int row) const { return Zip(6 * row + col)->IslandIndex(); }
  bool AllUnmarked() const
  {
    for (const auto& z : fA.Zipcode().ZipcodeList())
      if (z->IslandIndex() != -1)
        return false;
    return true;
  }

  TIslandList fIslands;
};

}  // namespace

// Only the last extension is replaced, so zip.v2.gbf keeps its ".v2"; a name without an extension
// gets ".islands" appended.
TEST_F(IslandFile, NameIsTheGeographyFileWithItsExtensionReplaced)
{
  EXPECT_EQ(TIslandList::FileName("/data/United States/zip.v2.gbf"), "/data/United States/zip.v2.islands");
  EXPECT_EQ(TIslandList::FileName("/data/x/zip"), "/data/x/zip.islands");
}

TEST_F(IslandFile, CasesOfTheFileTable)
{
  struct TCase {
    const char* fName;
    QStringList fIslands;  // name:status
    std::vector<std::tuple<int, int, int>> fMarks;  // column, row, island
  };
  // The marks fit cell centres at -99.75 + 0.5 * column and 30.25 + 0.5 * row. In "overlap", cell
  // (1, 0) at -99.25 lies in A (-100 to -99) and in B (-99.6 to -98) and gets 0; cell (2, 0) at
  // -98.75 lies in B alone; cell (4, 0) at -97.75 is past both. In "statuses", M has only a
  // maximum corner, so its box is that one point and marks (0, 5) but not (1, 5).
  const TCase cases[] = {
      // A cell in both boxes takes the earlier island.
      {"overlap", {"A:isIgnored", "B:isRemote"}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 1}, {2, 2, 1}, {3, 0, 1}, {4, 0, -1}}},
      // A misspelt or non-text status is isIgnored; edges count as inside; a
      // box of one corner.
      {"statuses", {"D:isDedicated", "M:isIgnored", "N:isIgnored"}, {{5, 5, 0}, {0, 5, 1}, {1, 5, -1}, {4, 4, 0}, {3, 4, -1}}},
      {"point", {"P:isIgnored"}, {{0, 0, 0}, {1, 0, -1}, {0, 1, -1}}},
      // Elements that are no objects and corners of three numbers are skipped.
      {"skipped", {"S:isIgnored"}, {{0, 0, 0}, {1, 0, -1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    Write(c.fName);
    // fIslands and fA live through the whole loop, so each Load must replace the islands of the
    // case before; otherwise the list compared below would still hold the earlier names.
    fIslands.Load(fA);
    QStringList got;
    for (const auto& island : fIslands)
      got << island->Name() + ":" + IslandStatusName(island->Status());
    EXPECT_EQ(got, c.fIslands);
    // Zip codes refer to islands by number, so Index has to equal the position in the list.
    for (std::int32_t i = 0; i < fIslands.Count(); ++i)
      EXPECT_EQ(fIslands[i]->Index(), i);
    for (const auto& [col, row, island] : c.fMarks)
      EXPECT_EQ(Mark(col, row), island) << col << "," << row;
  }
}

TEST_F(IslandFile, LinksFindTheirZipCodeByLocation)
{
  Write("links");
  fIslands.Load(fA);
  ASSERT_EQ(fIslands.Count(), 1);
  const auto& links = fIslands[0]->Link();
  // Four elements were written; the 7 is no object and makes no link.
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0]->Name(), "Ferry");
  EXPECT_EQ(links[0]->Zipcode(), Zip(0));
  EXPECT_DOUBLE_EQ(links[0]->Latitude(), LatitudeToMercator(30.25));
  EXPECT_EQ(links[1]->Name(), "Buoy");
  EXPECT_EQ(links[1]->Zipcode(), nullptr);
  // Three numbers are not taken as a location: the link is kept, but with both coordinates 0 and
  // no zip code.
  EXPECT_EQ(links[2]->Longitude(), 0);
  EXPECT_EQ(links[2]->Latitude(), 0);
  EXPECT_EQ(links[2]->Zipcode(), nullptr);
}

TEST_F(IslandFile, DamagedTextLeavesNoIslandsAndNoMarksMissingFileChangesNothing)
{
  for (const char* damaged : {"garbage", "array"}) {
    SCOPED_TRACE(damaged);
    // The good file is loaded first, so that there are islands and marks for the damaged one to
    // clear.
    Write("overlap");
    fIslands.Load(fA);
    ASSERT_EQ(fIslands.Count(), 2);
    ASSERT_FALSE(AllUnmarked());
    Write(damaged);
    fIslands.Load(fA);
    EXPECT_EQ(fIslands.Count(), 0);
    EXPECT_TRUE(AllUnmarked());
  }
  Write("overlap");
  fIslands.Load(fA);
  // With no file at all, Load keeps the last result, whereas damaged text empties it.
  QFile::remove(IslandsFile());
  fIslands.Load(fA);
  EXPECT_EQ(fIslands.Count(), 2);
  EXPECT_EQ(Mark(0, 0), 0);
}

TEST_F(IslandFile, MarkingMatchesAPlainSearchOfEveryBox)
{
  Write("random");
  fIslands.Load(fA);
  ASSERT_EQ(fIslands.Count(), 50);
  QFile f(IslandsFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonArray boxes = QJsonDocument::fromJson(f.readAll()).object()["Islands"].toArray();
  int marked = 0;
  for (const auto& z : fA.Zipcode().ZipcodeList()) {
    int expected = -1;
    // Stops at the first box that holds the zip code, because the lowest island number wins where
    // boxes overlap.
    for (int i = 0; i < boxes.size() && expected < 0; ++i) {
      const QJsonObject box = boxes[i].toObject()["Box"].toObject();
      const QJsonArray lo = box["Minimum"].toArray(), hi = box["Maximum"].toArray();
      const double lon = z->Location().Longitude(), lat = z->Location().Latitude();
      // The file holds true latitudes and the zip codes hold projected ones, so the latitudes of
      // the box are converted before comparing. Both ends are inclusive.
      if (lon >= lo[0].toDouble() && lon <= hi[0].toDouble() && lat >= LatitudeToMercator(lo[1].toDouble()) &&
          lat <= LatitudeToMercator(hi[1].toDouble()))
        expected = i;
    }
    EXPECT_EQ(z->IslandIndex(), expected) << z->ID().toStdString();
    marked += expected >= 0;
  }
  // Guards against an empty success: with hardly any zip code in a box, the loop would only
  // compare -1 with -1.
  EXPECT_GT(marked, 5);
}

TEST(IslandList, DedicatedFTEsCountOnlyDedicatedIslands)
{
  TIslandList list;
  const TIslandStatus statuses[] = {isDedicated, isIgnored, isRemote, isDedicated};
  for (int i = 0; i < 4; ++i) {
    TIsland* island = list.Add(std::make_unique<TIsland>());
    island->SetStatus(statuses[i]);
    // The islands get 10, 20, 30 and 40; the first and the last are dedicated, hence 10 + 40
    // below.
    island->SetFTEs(10 * (i + 1));
  }
  EXPECT_EQ(list.DedicatedIslandFTEs(), 10 + 40);
  EXPECT_EQ(list[3]->Index(), 3);
}
