// The gravity wizard on the county alignment: decay, the point-zip options,
// the target series, the parallel sums against a single thread and numpy.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <mutex>

#include <tbb/task_arena.h>

#include "dialogs/tools/GravityForm.h"
#include "dialogs/tools/RadiusIndex.h"
#include "geometry/Projection.h"
#include "support/Random.h"
#include "geometry/GeoShape.h"
#include "tests/common/TestSupport.h"
#include "tests/dialogs/tools/DataToolsFixture.h"

namespace {

// Runs the gravity wizard as a user would and recomputes its result outside the form. The plain
// tests pin GravitySums and GravityLambda first, so the form tests can use GravitySums as their
// reference. Those form tests prepare a form, set its controls, pass through Run, then compare the
// target series on the zip codes with sums over sources they built themselves. Vectors are in
// alignment order throughout, so entry i belongs to zip code i, except where a point zip code is
// left out. Sources must be collected before Run when the run overwrites them.
class GravityFormTest : public TDataToolsFixture {
protected:
  // Walks the wizard from the first page to the calculation and waits for it.
  void Run(TGravityForm& form)
  {
    // A failed ASSERT in here returns from Run only; the calling test carries on with the form as
    // it stands.
    form.show();
    // The page count may vary, so the loop stops at the data series page instead of counting
    // steps. The ASSERT keeps a disabled Next button from turning this into an endless loop.
    while (form.CurrentPage() != form.wpDataSeries()) {
      ASSERT_TRUE(form.btnNext()->isEnabled());
      form.Next();
    }
    // Next on the data series page is what starts the calculation, so all options have to be set
    // before Run is called.
    form.Next();
    ASSERT_EQ(form.CurrentPage(), form.wpProgress());
    // Closing is refused while the loop runs.
    EXPECT_FALSE(form.CanClose());
    EXPECT_FALSE(form.btnCancel()->isEnabled());
    // The result and the Finish button are looked at only after this wait; the refusals above must
    // be checked before it, while the calculation still counts as running.
    form.WaitForCalculation();
    EXPECT_TRUE(form.Done());
    EXPECT_TRUE(form.btnFinish()->isEnabled());
  }

  // Keeps the order of the list, so sum i of GravitySums belongs to zip code i of the list passed
  // in.
  std::vector<TGeoVertex> Positions(const std::vector<TZipcode*>& zips) const
  {
    std::vector<TGeoVertex> where;
    for (const TZipcode* z : zips)
      where.push_back(z->Location().Vertex());
    return where;
  }

  // Alignment order, which lets tests index the sums with the number they pass to Zipcode(i).
  std::vector<TZipcode*> AllZips() const
  {
    std::vector<TZipcode*> zips;
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
      zips.push_back(fAlignment.Zipcode().Zipcode(i));
    return zips;
  }

  // Zip code 5 becomes a point zip code hosted by zip code 6.
  void MakePointZip()
  {
    TZipcode* point = fAlignment.Zipcode().Zipcode(5);
    // The empty shape is what makes IsPoint true here; the host alone is set separately, on the
    // next line.
    point->SetShape(std::make_unique<TGeoShape>());
    point->SetHostZipcode(fAlignment.Zipcode().Zipcode(6));
    ASSERT_TRUE(point->IsPoint());
  }
};

}  // namespace

TEST(GravitySumsTest, AFiftyMileHalfLifeHalvesEveryFiftyMiles)
{
  // Three positions on the meridian 0, 50 and 100 miles apart.
  std::vector<TGeoVertex> where;
  // An arc of 50 miles is 50 / radius in radians, about 0.72 degrees of latitude. Vertices hold
  // Mercator latitudes, hence the conversion after the addition in true degrees.
  for (const double miles : {0.0, 50.0, 100.0})
    where.push_back(TGeoVertex{0, LatitudeToMercator(30 + miles / kEarthRadiusMiles * kRadToDeg)});
  // Only the first position has a source, so each sum is the bare decay factor exp(-lambda *
  // distance): 1, then a half, then a quarter.
  const std::vector<double> g = GravitySums(where, {1, 0, 0}, GravityLambda(0.5, 50));
  ASSERT_EQ(g.size(), 3u);
  EXPECT_DOUBLE_EQ(g[0], 1);
  EXPECT_NEAR(g[1], 0.5, 1e-9);
  EXPECT_NEAR(g[2], 0.25, 1e-9);
  // The first argument is the share lost over the distance. Losing 0.75 in 10 miles leaves a
  // quarter, so lambda is -ln(0.25) / 10 = ln(4) / 10, about 0.139 per mile.
  EXPECT_DOUBLE_EQ(GravityLambda(0.75, 10), std::log(4.0) / 10);
  EXPECT_DOUBLE_EQ(GravityLambda(0.5, 50), std::log(2.0) / 50);
}

// Every sum bit for bit as one loop per position over the sources in list
// order gives it: positions around the globe, across the antimeridian and
// near one another, over several blocks of sources, with zero and negative
// sources; the progress counts 1 .. n once each.
TEST(GravitySumsTest, SumsAreThoseOfOneLoopPerPosition)
{
  // The fixed seed repeats the same data on each run. Positions and sources draw from one
  // sequence, so an added or removed draw shifts everything after it.
  TRandomSource random(5);
  std::vector<TGeoVertex> where;
  std::vector<double> source;
  for (int i = 0; i < 700; ++i) {
    // Every fiftieth position, from 7 on, lies in a strip one ten-thousandth of a degree wide just
    // west of the antimeridian; the others spread over all longitudes.
    const double longitude = i % 50 == 7 ? 179.99995 - random.NextDouble() * 1e-4 : -180 + 360 * random.NextDouble();
    // Two thirds lie between 20 and 70 degrees north, the rest between 60 south and 60 north, so
    // both hemispheres take part.
    const double latitude = i % 3 ? 20 + 50 * random.NextDouble() : -60 + 120 * random.NextDouble();
    where.push_back(TGeoVertex{longitude, LatitudeToMercator(latitude)});
    // The zero case is tested first: i = 29 fits both conditions (29 % 4 = 1, 29 % 9 = 2) and gets
    // 0, not a negative source.
    source.push_back(i % 4 == 1 ? 0.0 : i % 9 == 2 ? -random.NextDouble() * 50 : random.NextDouble() * 1000);
  }
  where[12] = where[11];
  const double lambda = GravityLambda(0.5, 50);
  std::vector<std::int32_t> counts;
  std::mutex guard;
  // The callback may arrive from several worker threads at once, so the vector is guarded.
  const std::vector<double> g = GravitySums(where, source, lambda, [&](std::int32_t count) {
    std::lock_guard<std::mutex> lock(guard);
    counts.push_back(count);
  });
  ASSERT_EQ(g.size(), where.size());
  for (std::size_t i = 0; i < where.size(); ++i) {
    const TGreatCirclePoint p = TRadiusIndex::TruePoint(where[i]);
    // Floating-point addition depends on its order. The exact comparison below holds only if
    // GravitySums adds the sources in ascending j too, however it splits the work.
    double expected = 0;
    for (std::size_t j = 0; j < where.size(); ++j)
      if (source[j] != 0)
        expected += source[j] * std::exp(-lambda * GreatCircleDistance(p, TRadiusIndex::TruePoint(where[j]), true));
    ASSERT_EQ(g[i], expected) << i;
  }
  // Threads report in no fixed order. Once sorted, the counts must read 1, 2, 3 and so on, which
  // shows a missing or doubled report at once.
  std::sort(counts.begin(), counts.end());
  ASSERT_EQ(counts.size(), where.size());
  for (std::size_t k = 0; k < counts.size(); ++k)
    ASSERT_EQ(counts[k], std::int32_t(k + 1));
}

TEST(GravitySumsTest, TimesShowMinutesThenHours)
{
  // The argument is in milliseconds: 65,400 is 65.4 seconds, shown as 1:05, and 3,662,000 is one
  // hour, one minute and two seconds. Minutes gain a leading zero only behind hours.
  EXPECT_EQ(TGravityForm::TimeText(0), "0:00");
  EXPECT_EQ(TGravityForm::TimeText(65'400), "1:05");
  EXPECT_EQ(TGravityForm::TimeText(3'600'000 + 62'000), "1:01:02");
}

TEST_F(GravityFormTest, ParallelSumsEqualOneThreadAndNumpyAndTerritoryTotalsFollow)
{
  // With desBoth the accounts carry values as well, so a zip code's source is its own value plus
  // that of its accounts.
  const std::int32_t source = AddSeries(QStringLiteral("Sales Index"), desBoth, 21);
  TGravityForm form;
  form.Prepare(fAlignment, *fPreferences);
  EXPECT_TRUE(form.rbDataSeries()->isChecked());
  EXPECT_EQ(form.cbDataSeries()->currentIndex(), source);
  EXPECT_EQ(form.teNewSeries()->text(), "Sales Index Gravity");
  // The blanks around the name must be gone from the series that is created, as the check on its
  // name shows.
  form.teNewSeries()->setText("  Gravity  ");
  Run(form);
  const TDataDefinition& data = fAlignment.DataDefinition();
  const std::int32_t target = form.DataIndex();
  // A new target is appended, so it has the last numeric index and the source keeps its own.
  ASSERT_EQ(target, data.NumericCount() - 1);
  EXPECT_EQ(data.GetData(target)->Name(), "Gravity");
  EXPECT_EQ(data.GetData(target)->DataScope(), desZipcode);
  EXPECT_EQ(form.ProgressMessages(), 0);  // fewer than 500 zip codes
  EXPECT_EQ(form.ProgressBar()->value(), 100);
  EXPECT_EQ(form.lbCompleted()->text(), "Remaining: 0:00");

  const std::vector<TZipcode*> zips = AllZips();
  // Reading the source after the run is fine here, because the result went to a new series.
  std::vector<double> values;
  for (const TZipcode* z : zips)
    values.push_back(z->GetNumbericData(source) + z->GetAccountData(source));
  std::vector<double> serial;
  // An arena with one slot makes TBB run the parallel loop on a single thread, giving a serial
  // result from the same code.
  tbb::task_arena one(1);
  one.execute([&] { serial = GravitySums(Positions(zips), values, form.Lambda()); });
  for (std::size_t i = 0; i < zips.size(); ++i)
    ASSERT_EQ(zips[i]->GetNumbericData(target), serial[i]) << i;  // bit for bit

  // numpy over the same positions.
  QTemporaryDir dir;
  // The columns are Mercator latitude, longitude, source and result. Seventeen significant digits
  // bring a double back unchanged, so the text adds no error of its own.
  QFile out(dir.filePath("g.tsv"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  QTextStream text(&out);
  for (std::size_t i = 0; i < zips.size(); ++i)
    text << QString::number(zips[i]->Location().Latitude(), 'g', 17) << '\t'
         << QString::number(zips[i]->Location().Longitude(), 'g', 17) << '\t' << QString::number(values[i], 'g', 17)
         << '\t' << QString::number(zips[i]->GetNumbericData(target), 'g', 17) << '\n';
  // The stream buffers its output; it has to reach the file before the file is closed and Python
  // opens it.
  text.flush();
  out.close();
  // The script turns Mercator latitudes back into true ones, builds the full distance matrix and
  // prints the largest relative difference. Pairs within 1e-4 degrees in both coordinates count as
  // distance 0, and the clip keeps rounding from pushing a cosine outside the range of arccos.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"PY(
import sys, numpy as np
a = np.loadtxt(sys.argv[1])
lam = float(sys.argv[2])
lat = np.degrees(np.arctan(np.sinh(np.radians(a[:, 0])))); lon = a[:, 1]
p = np.radians(lat); q = np.radians(lon)
c = np.cos(p)[:, None] * np.cos(p)[None, :] * np.cos(q[:, None] - q[None, :]) + np.sin(p)[:, None] * np.sin(p)[None, :]
d = np.arccos(np.clip(c, -1, 1)) * 3963.0
same = (np.abs(lat[:, None] - lat[None, :]) <= 1e-4) & (np.abs(lon[:, None] - lon[None, :]) <= 1e-4)
d[same] = 0
g = (a[:, 2][None, :] * np.exp(-lam * d)).sum(axis=1)
rel = np.abs(g - a[:, 3]) / np.maximum(np.abs(g), 1e-300)
print(rel.max())
)PY"),
                                      {out.fileName(), QString::number(form.Lambda(), 'g', 17)});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // The arc cosine of near points keeps few digits, and numpy's vector maths
  // differs between processors in the last ones.
  EXPECT_LT(r.fStdout.trimmed().toDouble(), 1e-10) << r.fStdout.toStdString();

  // Every territory's total is the sum of its zip codes.
  for (std::int32_t t = 0; t < fAlignment.Territory().Count(); ++t) {
    const TTerritory* territory = fAlignment.Territory().Territory(t);
    double sum = 0;
    for (const TZipcode* z : territory->Zipcodes())
      sum += z->GetNumbericData(target);
    // The tolerance is relative for large totals and absolute below 1, since the two sums may add
    // in a different order.
    EXPECT_NEAR(territory->GetData(target), sum, 1e-9 * std::max(1.0, std::fabs(sum))) << t;
  }
  EXPECT_EQ(fPreferences->GravityDecay(), 0.5);
  form.Finish();
  EXPECT_TRUE(form.OK());
  EXPECT_FALSE(form.isVisible());
}

TEST_F(GravityFormTest, PointZipCodesFollowTheirOption)
{
  MakePointZip();
  const std::int32_t source = AddSeries(QStringLiteral("Sales"), desZipcode, 4);
  const std::int32_t target = AddSeries(QStringLiteral("Old"), desZipcode, 5);
  TZipcode* point = fAlignment.Zipcode().Zipcode(5);
  TZipcode* host = fAlignment.Zipcode().Zipcode(6);
  // Taken once for all three passes: they write to the other series, so the source stays as it is.
  std::vector<double> values;
  for (const TZipcode* z : AllZips())
    values.push_back(z->GetNumbericData(source));
  const double lambda = GravityLambda(0.5, 50);
  // The enum values double as combo box indexes, so their order and that of the entries must
  // agree.
  for (const int option : {int(pzSameAsHost), int(pzCalculate), int(pzIgnore)}) {
    SCOPED_TRACE(option);
    TGravityForm form;
    form.Prepare(fAlignment, *fPreferences);
    form.cbDataSeries()->setCurrentIndex(source);
    form.cbPointZip()->setCurrentIndex(option);
    form.rbOverwrite()->setChecked(true);
    form.cbOverwrite()->setCurrentIndex(target);
    Run(form);
    ASSERT_EQ(form.DataIndex(), target);
    // The expected list and sources.
    std::vector<TZipcode*> list;
    // Only pzCalculate keeps the point in the list. With pzSameAsHost its value moves to the host:
    // a point of 30 on a host of 100 gives a source of 130. With pzIgnore the value counts
    // nowhere.
    std::vector<double> src;
    for (std::size_t i = 0; i < values.size(); ++i) {
      TZipcode* z = fAlignment.Zipcode().Zipcode(std::int32_t(i));
      if (z != point || option == pzCalculate) {
        list.push_back(z);
        src.push_back(values[i] + (option == pzSameAsHost && z == host ? values[5] : 0));
      }
    }
    EXPECT_EQ(form.ZipList(), list);
    const std::vector<double> g = GravitySums(Positions(list), src, lambda);
    for (std::size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(list[i]->GetNumbericData(target), g[i]);
    // pzCalculate needs no branch, as the point was compared in the loop above. pzIgnore comes
    // last on purpose of the check: its 0 has to replace what the pzCalculate pass wrote to the
    // same series.
    const double pointValue = point->GetNumbericData(target);
    if (option == pzSameAsHost) {
      EXPECT_EQ(pointValue, host->GetNumbericData(target));
    } else if (option == pzIgnore) {
      EXPECT_EQ(pointValue, 0);
    }
  }
}

TEST_F(GravityFormTest, OverwritingTheSourceUsesItsOldValues)
{
  const std::int32_t source = AddSeries(QStringLiteral("Sales"), desBoth, 8);
  // Copied before the run, which replaces these very numbers with the result.
  std::vector<double> values;
  for (const TZipcode* z : AllZips())
    values.push_back(z->GetNumbericData(source) + z->GetAccountData(source));
  TGravityForm form;
  form.Prepare(fAlignment, *fPreferences);
  form.rbOverwrite()->setChecked(true);
  form.cbOverwrite()->setCurrentIndex(source);
  form.rbDecay()->setChecked(true);
  // The control takes percent and the preference a fraction: 75 here is read back as 0.75 below.
  form.seDecay()->setValue(75);
  form.seCustomDecay()->setValue(10);
  Run(form);
  EXPECT_DOUBLE_EQ(form.Lambda(), std::log(4.0) / 10);
  const std::vector<double> g = GravitySums(Positions(AllZips()), values, form.Lambda());
  for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
    EXPECT_EQ(fAlignment.Zipcode().Zipcode(i)->GetNumbericData(source), g[std::size_t(i)]);
  // The result lives on the zip codes alone. Account values left from the old series would be
  // added to it wherever both parts are summed.
  for (std::int32_t i = 0; i < fAlignment.Account().Count(); ++i)
    EXPECT_EQ(fAlignment.Account().GetAccount(i)->GetData(source), 0);
  EXPECT_DOUBLE_EQ(fPreferences->GravityDecay(), 0.75);
  EXPECT_DOUBLE_EQ(fPreferences->GravityMiles(), 10);
}

TEST_F(GravityFormTest, KilometresAreShownAndMilesStored)
{
  // Set before Prepare, which fills the unit suffix and the converted distance.
  fAlignment.Zipcode().SetMiles(false);
  TGravityForm form;
  form.Prepare(fAlignment, *fPreferences);
  EXPECT_EQ(form.seHalfLife()->suffix(), " km");
  // 50 * 1.609344 = 80.4672, shown as 80.5.
  EXPECT_NEAR(form.seHalfLife()->value(), 80.5, 1e-9);  // 50 miles, one decimal
  EXPECT_TRUE(form.rbHalfLife()->isChecked());
  EXPECT_FALSE(form.rbDataSeries()->isEnabled());  // no numeric series
  EXPECT_TRUE(form.rbAccounts()->isChecked());
  form.seHalfLife()->setValue(160.9);
  Run(form);
  fAlignment.Zipcode().SetMiles(true);
  // Reads the preferences file from disk, so this also shows that the run has saved its settings.
  // The half-life option implies a decay of 0.5.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"PY(
import configparser, sys
c = configparser.ConfigParser()
c.optionxform = str
c.read(sys.argv[1], encoding="utf-16")
print(c["Gravity"]["Decay"], c["Gravity"]["Miles"])
)PY"),
                                      {fPreferences->FileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList parts = r.fStdout.trimmed().split(' ');
  ASSERT_EQ(parts.size(), 2);
  EXPECT_DOUBLE_EQ(parts[0].toDouble(), 0.5);
  // 160.9 km is 99.9786 miles; the stored value keeps the fraction and is not rounded to 100.
  EXPECT_NEAR(parts[1].toDouble(), 160.9 / 1.609344, 1e-9);
}

TEST_F(GravityFormTest, SegmentCountsAreTheSourceAndNoSegmentDisablesNext)
{
  TGravityForm form;
  form.Prepare(fAlignment, *fPreferences);
  form.show();
  ASSERT_TRUE(form.rbAccounts()->isChecked());
  ASSERT_GT(form.clbAccounts()->count(), 0);
  EXPECT_EQ(form.teNewSeries()->text(), fAlignment.Account().AccountName() + " Gravity");
  EXPECT_TRUE(form.btnNext()->isEnabled());
  EXPECT_FALSE(form.btnBack()->isEnabled());
  // Without a segment there is no source to spread, so Next has to follow the check boxes both
  // ways.
  form.SelectAll(false);
  EXPECT_FALSE(form.btnNext()->isEnabled());
  form.SelectAll(true);
  EXPECT_TRUE(form.btnNext()->isEnabled());
  Run(form);
  // With all segments checked, the source of a zip code is simply its number of accounts.
  std::vector<double> counts;
  for (const TZipcode* z : AllZips())
    counts.push_back(z->Accounts().Count());
  const std::vector<double> g = GravitySums(Positions(AllZips()), counts, form.Lambda());
  for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
    EXPECT_EQ(fAlignment.Zipcode().Zipcode(i)->GetNumbericData(form.DataIndex()), g[std::size_t(i)]);
}

TEST_F(GravityFormTest, AntiGravityLowersEachCentreByItsTerritorysTotal)
{
  const std::int32_t source = AddSeries(QStringLiteral("Sales"), desZipcode, 9);
  TGravityForm form;
  form.Prepare(fAlignment, *fPreferences);
  ASSERT_TRUE(form.cbAntiGravity()->isEnabled());
  form.cbDataSeries()->setCurrentIndex(source);
  form.cbAntiGravity()->setChecked(true);
  Run(form);
  // The source series is untouched by the run, so the expected values can be built from it
  // afterwards.
  std::vector<double> values;
  for (const TZipcode* z : AllZips())
    values.push_back(z->GetNumbericData(source));
  for (std::int32_t t = 0; t < fAlignment.Territory().Count(); ++t) {
    TTerritory* territory = fAlignment.Territory().Territory(t);
    double total = 0;
    for (const TZipcode* z : territory->Zipcodes())
      total += z->GetNumbericData(source);
    if (TZipcode* center = territory->Center()) {
      // The total includes the centre's own value: a centre of 100 in a territory of 900 becomes a
      // source of -800. A territory without a centre lowers nothing.
      values[std::size_t(center->Index())] -= total;
    }
  }
  const std::vector<double> g = GravitySums(Positions(AllZips()), values, form.Lambda());
  for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
    EXPECT_EQ(fAlignment.Zipcode().Zipcode(i)->GetNumbericData(form.DataIndex()), g[std::size_t(i)]);
}

TEST_F(GravityFormTest, CancelBeforeTheCalculationChangesNothing)
{
  AddSeries(QStringLiteral("Sales"), desZipcode, 1);
  // Counted after the series is added, so an equal count at the end means the wizard created no
  // target.
  const std::int32_t count = fAlignment.DataDefinition().NumericCount();
  TGravityForm form;
  form.Prepare(fAlignment, *fPreferences);
  form.show();
  form.Next();
  form.Cancel();
  EXPECT_FALSE(form.OK());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(fAlignment.DataDefinition().NumericCount(), count);
}
