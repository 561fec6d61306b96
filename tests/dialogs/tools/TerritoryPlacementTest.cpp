// Territory placement on the county alignment, checked against a naive
// python version of the greedy covering.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QSpinBox>
#include <QTextStream>

#include "dialogs/tools/RadiusIndex.h"
#include "dialogs/tools/TerritoryPlacement.h"
#include "model/AlignmentIndex.h"
#include "tests/commands/AlignmentJson.h"
#include "tests/common/TestSupport.h"
#include "tests/dialogs/tools/DataToolsFixture.h"

namespace {

// Every n * n distance, the scores, the seeds strictly greater from
// -10,000,000 and the score updates, as the placement is described; one line
// per territory: "name|zip,zip,...".
const char* const kNaivePlacement = R"PY(
import math, sys
rows = [l.split("\t") for l in open(sys.argv[1], encoding="utf-8").read().splitlines()]
ids = [r[0] for r in rows]
lat = [float(r[1]) for r in rows]
lon = [float(r[2]) for r in rows]
val = [float(r[3]) for r in rows]
radius = float(sys.argv[2]); count = int(sys.argv[3]); word = sys.argv[4]
D = 0.017453292519943295; RD = 57.29577951308232
tl = [math.atan(math.sinh(y * D)) * RD for y in lat]
n = len(ids)
def miles(i, j):
    if abs(tl[i] - tl[j]) <= 1e-4 and abs(lon[i] - lon[j]) <= 1e-4:
        return 0.0
    a = tl[i] * D; b = tl[j] * D
    c = math.cos(a) * math.cos(b) * math.cos((lon[i] - lon[j]) * D) + math.sin(a) * math.sin(b)
    c = min(max(c, -1.0), 1.0)
    return math.acos(c) * 3963.0
score = []
for z in range(n):
    s = val[z]
    for y in range(n):
        if miles(z, y) <= radius:
            s += val[y]
    score.append(s)
free = [True] * n
for k in range(1, count + 1):
    best = -10000000.0; seed = -1
    for i in range(n):
        if free[i] and score[i] > best:
            best = score[i]; seed = i
    if seed < 0:
        break
    taken = [j for j in range(n) if free[j] and miles(seed, j) <= radius]
    for j in taken:
        free[j] = False
    for x in range(n):
        s = score[x]
        for y in taken:
            if miles(x, y) <= radius:
                s -= val[y]
        score[x] = s
    print("%s %d|%s" % (word, k, ",".join(ids[j] for j in taken)))
)PY";

// Places territories on the alignment and compares the outcome with a Python scan that shares no
// code with it. Naive exports the zip codes, runs the script and returns its lines; Placed writes
// the alignment's territories in the same form, so whole lists can be compared. Further tests
// cover the limits of the settings, undo and the dialog's units, and a separate one holds
// TRadiusIndex against a full scan.
class TerritoryPlacementTest : public TDataToolsFixture {
protected:
  // The territories as "ID|zip,zip,..." with their zip codes in alignment
  // order; the name must equal the ID.
  QStringList Placed() const
  {
    // Zip codes are found by scanning the alignment rather than the territory's own list, because
    // the script also prints them in input order. Any other order would fail the string
    // comparison.
    QStringList lines;
    for (std::int32_t t = 0; t < fAlignment.Territory().Count(); ++t) {
      const TTerritory* territory = fAlignment.Territory().Territory(t);
      EXPECT_EQ(territory->Name(), territory->ID());
      QStringList zips;
      for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
        if (fAlignment.Zipcode().Zipcode(i)->Territory() == territory)
          zips << fAlignment.Zipcode().Zipcode(i)->ID();
      lines << territory->ID() + QLatin1Char('|') + zips.join(QLatin1Char(','));
    }
    return lines;
  }

  // The script starts each score with the zip code's own value and then adds all values in the
  // radius, itself included: a lone zip code of 10 scores 20. Taking it subtracts 10 once. That
  // doubling affects which seed wins, so it belongs to the expected behaviour.
  QStringList Naive(std::int32_t series, int radius, int count) const
  {
    // The directory is deleted when this goes out of scope, which is after the script has ended.
    QTemporaryDir dir;
    const QString file = dir.filePath("zips.tsv");
    QFile out(file);
    // gtest's ASSERT macros need a void function, so this one uses EXPECT and still returns
    // whatever it read.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    QTextStream text(&out);
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i) {
      const TZipcode* z = fAlignment.Zipcode().Zipcode(i);
      // Seventeen significant digits restore each double exactly, so scores and distances start
      // from the same numbers on both sides.
      text << z->ID() << '\t' << QString::number(z->Location().Latitude(), 'g', 17) << '\t'
           << QString::number(z->Location().Longitude(), 'g', 17) << '\t'
           << QString::number(z->GetNumbericData(series) + z->GetAccountData(series), 'g', 17) << '\n';
    }
    text.flush();
    out.close();
    // The territory name is passed along because the script builds names such as "<name> 1",
    // counting from 1.
    const TPeerResult r = RunPeerPython(QString::fromUtf8(kNaivePlacement),
                                        {file, QString::number(radius), QString::number(count),
                                         fAlignment.Territory().TerritoryName()});
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    // Skipping empty parts drops the string behind the last line break, which would otherwise
    // count as one more territory.
    return r.fStdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
};

}  // namespace

TEST_F(TerritoryPlacementTest, SeedsAndAssignmentsEqualTheNaiveScan)
{
  // Puts another series in front, so a placement that ignored its data index would score the wrong
  // values.
  AddSeries(QStringLiteral("Population"), desZipcode, 11);
  const std::int32_t series = AddSeries(QStringLiteral("Sales"), desBoth, 12);
  // 120 miles cover the state with four territories; 40 miles leave zip
  // codes free after ten.
  for (const int radius : {120, 40}) {
    const QStringList expected = Naive(series, radius, 10);
    // Four lines mean the script ran out of free zip codes before the tenth territory; ten mean
    // the count ended it. Both ways to stop are thus covered.
    ASSERT_EQ(expected.size(), radius == 120 ? 4 : 10);
    TTerritoryPlacement placement(*fCenter);
    placement.SetTerritoryCount(10);
    placement.SetRadius(radius);
    placement.SetDataIndex(series);
    placement.Execute();
    // The second pass starts with the territories of the first in place, so equality also shows
    // that they are replaced and not added to.
    EXPECT_EQ(Placed(), expected) << radius;
  }
  // The accounts follow their zip codes.
  for (std::int32_t i = 0; i < fAlignment.Account().Count(); ++i) {
    // These are the assignments of the 40 mile pass, which leaves zip codes free; their accounts
    // must be without a territory as well.
    const TAccount* account = fAlignment.Account().GetAccount(i);
    EXPECT_EQ(account->Territory(), account->HostZip()->Territory()) << account->ID().toStdString();
  }
}

TEST_F(TerritoryPlacementTest, ACountAboveTheZipCodesStopsWhenAllAreTaken)
{
  const std::int32_t series = AddSeries(QStringLiteral("Sales"), desZipcode, 3);
  // 1000 is the highest count the property accepts. The script breaks off when it finds no free
  // seed, and the placement has to end at the same point without adding empty territories.
  const QStringList expected = Naive(series, 20, 1000);
  TTerritoryPlacement placement(*fCenter);
  placement.SetTerritoryCount(1000);
  placement.SetRadius(20);
  placement.SetDataIndex(series);
  placement.Execute();
  EXPECT_LT(fAlignment.Territory().Count(), 100);
  EXPECT_EQ(Placed(), expected);
  for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
    EXPECT_NE(fAlignment.Zipcode().Zipcode(i)->Territory(), nullptr);
}

TEST_F(TerritoryPlacementTest, PropertiesAreClamped)
{
  TTerritoryPlacement placement(*fCenter);
  // The first three fields are set, the three named Want are what the getters must return.
  struct TCase {
    int fRadius, fCount, fData;
    int fRadiusWant, fCountWant, fDataWant;
  };
  // Two series make 0 and 1 the valid data indexes. They are added after the placement was
  // constructed, so the limit has to come from the current alignment.
  AddSeries(QStringLiteral("A"), desZipcode, 1);
  AddSeries(QStringLiteral("B"), desZipcode, 2);
  // Too high: 5000 becomes 3000, 2000 becomes 1000, and index 7 becomes 1, the last series. Too
  // low: 0 becomes 1 for radius and count, and -3 becomes 0. The last case lies inside the limits
  // and stays.
  for (const TCase& c : {TCase{5000, 2000, 7, 3000, 1000, 1}, TCase{0, 0, -3, 1, 1, 0}, TCase{120, 10, 1, 120, 10, 1}}) {
    placement.SetRadius(c.fRadius);
    placement.SetTerritoryCount(c.fCount);
    placement.SetDataIndex(c.fData);
    EXPECT_EQ(placement.Radius(), c.fRadiusWant);
    EXPECT_EQ(placement.TerritoryCount(), c.fCountWant);
    EXPECT_EQ(placement.DataIndex(), c.fDataWant);
  }
}

TEST_F(TerritoryPlacementTest, OneUndoRestoresThePreviousAlignment)
{
  const std::int32_t series = AddSeries(QStringLiteral("Sales"), desBoth, 5);
  // Empties the undo history, so that CanUndo being false after one Undo proves the placement was
  // recorded as a single step.
  fCenter->Clear();
  // Taken after the series is added, since undo must bring back the alignment with that series in
  // it.
  const QByteArray before = AlignmentJson(fAlignment);
  TTerritoryPlacementForm form;
  form.Prepare(*fCenter);
  form.cbDataSeries()->setCurrentIndex(series);
  form.seTerritoryCount()->setValue(6);
  form.seRadius()->setValue(40);
  form.btnOKClick();
  EXPECT_EQ(fAlignment.Territory().Count(), 6);
  EXPECT_EQ(fAlignment.Territory().Territory(0)->ID(), fAlignment.Territory().TerritoryName() + " 1");
  ASSERT_TRUE(fCenter->CanUndo());
  fCenter->Undo();
  EXPECT_FALSE(fCenter->CanUndo());
  ExpectSameAlignment(before, AlignmentJson(fAlignment));
}

TEST_F(TerritoryPlacementTest, TheDialogConvertsKilometresAndTruncates)
{
  AddSeries(QStringLiteral("A"), desZipcode, 1);
  AddSeries(QStringLiteral("B"), desZipcode, 2);
  // Prepare preselects the target series in the combo box; index 1 tells this apart from a plain
  // default of 0.
  fAlignment.AlignmentIndex().SetTargetSeries(1);
  TTerritoryPlacementForm form;
  form.Prepare(*fCenter);
  EXPECT_EQ(form.seTerritoryCount()->value(), 10);
  EXPECT_EQ(form.seRadius()->value(), 120);
  EXPECT_EQ(form.seRadius()->suffix(), " miles");
  EXPECT_EQ(form.cbDataSeries()->currentIndex(), 1);
  EXPECT_EQ(form.lbTerritoryCount()->text(), "Number of " + fAlignment.Territory().TerritoryNamePlural() + ":");
  fAlignment.Zipcode().SetMiles(false);
  // The unit is read in Prepare, so the form has to be prepared again after the switch.
  form.Prepare(*fCenter);
  EXPECT_EQ(form.seRadius()->suffix(), " km");
  form.seRadius()->setValue(1000);
  // 1000 / 1.609344 = 621.37, of which the whole miles are kept.
  EXPECT_EQ(form.RadiusMiles(), 621);
  fAlignment.Zipcode().SetMiles(true);
}

// The grid index answers as a scan of every position does, across a range
// of radii.
TEST(RadiusIndexTest, WithinEqualsAScanOfAllPositions)
{
  std::mt19937 random(9);
  // The bounds are converted first, so the draws are uniform in Mercator latitude, the unit the
  // vertices hold.
  std::uniform_real_distribution<double> lat(LatitudeToMercator(20), LatitudeToMercator(70));
  std::uniform_real_distribution<double> lon(-179.9, 179.9);
  std::vector<TGeoVertex> where;
  for (int i = 0; i < 1500; ++i)
    where.push_back(TGeoVertex{lon(random), lat(random)});
  where.push_back(where[10]);  // a twin
  // Points a hair either side of 120 miles north of the first.
  const double lat0 = MercatorToLatitude(where[0].fLatitude);
  // The step is 120 miles as an angle, about 1.74 degrees, scaled by 1 + k * 1e-13. These seven
  // points test the inclusive limit at radius 120, where the last bits of a distance decide.
  for (int k = -3; k <= 3; ++k)
    where.push_back(TGeoVertex{where[0].fLongitude,
                               LatitudeToMercator(lat0 + 120.0 / kEarthRadiusMiles * kRadToDeg * (1 + k * 1e-13))});
  for (const double radius : {1.0, 37.0, 120.0, 800.0, 3000.0}) {
    // The radius is fixed when the index is built, so each one needs its own index.
    const TRadiusIndex index(where, radius);
    std::vector<std::int32_t> got;
    // The first ten positions are all queried, then every seventh to save time. Position 0 has the
    // points near the 120 mile limit, and position 10 has the twin, so both are among them.
    for (std::int32_t i = 0; i < index.Count(); i += i < 10 ? 1 : 7) {
      // The same vector serves all queries, so Within must replace its contents and not append.
      index.Within(index.Point(i), got);
      std::vector<std::int32_t> want;
      // The constructor takes longitude first, while Miles below takes latitude first.
      const TGeoPoint p(where[std::size_t(i)].fLongitude, where[std::size_t(i)].fLatitude);
      // The scan lists indexes in ascending order, and the comparison holds Within to that order
      // too.
      for (std::int32_t j = 0; j < index.Count(); ++j)
        if (p.Miles(where[std::size_t(j)].fLatitude, where[std::size_t(j)].fLongitude) <= radius)
          want.push_back(j);
      ASSERT_EQ(got, want) << "radius " << radius << " at " << i;
    }
  }
}
