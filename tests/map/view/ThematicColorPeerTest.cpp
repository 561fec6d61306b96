// The thematic, over-and-under and bivariate maps of the North Carolina
// counties rendered offscreen, against an independent python rule: at
// shapely's representative point of every county the pixel must be the
// colour that the peer computes from the view's saved JSON and the counties'
// own BIR74 and SID74 values (read from the shapefile through GDAL).

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "commands/CommandCenter.h"
#include "geometry/Dbf.h"
#include "geometry/Projection.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/ThematicMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"
#include "tests/model/AlignmentZipcodesFixture.h"

namespace {

//   points <nc.geojson> <out.json>   [FIPS, lon, lat] of each county's
//                                    representative point
//   check <nc.geojson> <case.json> <out.json>
//                                    {"checked": n, "mismatches": [...]}
// The colours are the stored layout: red in the low byte.
const char* kColorPeer = R"PY(
import json, sys
from shapely.geometry import shape

WHITE = 0xFFFFFF

def channels(c):
    assert c >> 24 == 0, "not a plain colour: %x" % c
    return [c & 255, (c >> 8) & 255, (c >> 16) & 255]

def lighten(c, t):
    t = min(max(t, 0.0), 1.0)
    r, g, b = [min(255, v + round((255 - v) * t)) for v in channels(c)]
    return r | g << 8 | b << 16

def get_color(style, v):
    if v != v or v < style["Minimum"] or v > style["Maximum"]:
        return WHITE
    items = sorted(style["Thematic Elements"], key=lambda e: e["Index"])
    lo, hi = 0, len(items) - 1
    while True:
        mid = (lo + hi) // 2
        if v <= items[mid]["Start Value"]:
            hi = mid
        elif v <= items[mid]["End Value"]:
            return items[mid]["Color"]
        else:
            lo = mid + 1
        if hi <= lo:
            break
    return items[(lo + hi) // 2]["Color"]

def over_under(view, v):
    up, low = view["Upper Bound Value"], view["Lower Bound Value"]
    mx, mn = view["Maximum"], view["Minimum"]
    if v > up:
        if not view["Shading"] or abs(mx - up) < 1e-6:
            return view["Over Color"]
        return lighten(view["Over Color"], (mx - v) * 0.9 / (mx - up))
    if v < low:
        if not view["Shading"] or abs(low - mn) < 1e-6:
            return view["Under Color"]
        return lighten(view["Under Color"], (v - mn) * 0.9 / (low - mn))
    return WHITE

def bivariate(view, x, y):
    hx, hy = x >= view["X Break Point"], y >= view["Y Break Point"]
    if hx and hy:
        return view["Color High-High"]
    if hx:
        return view["Color High-Low"]
    if hy:
        return view["Color Low-High"]
    return view["Color Low-Low"]

def median(values):
    v, n = sorted(values), len(values)
    if n == 0:
        return 0
    return (v[n // 2 - 1] + v[n // 2]) / 2 if n % 2 == 0 else v[n // 2]

feats = json.load(open(sys.argv[2]))["features"]
if sys.argv[1] == "points":
    out = []
    for f in feats:
        p = shape(f["geometry"]).representative_point()
        out.append([str(f["properties"]["FIPS"]), p.x, p.y])
    json.dump(out, open(sys.argv[3], "w"))
    sys.exit(0)

case = json.load(open(sys.argv[3]))
view, columns, owner = case["view"], case["columns"], case["territory"]
props = {str(f["properties"]["FIPS"]): f["properties"] for f in feats}
members = {}
for fips, t in owner.items():
    if t:
        members.setdefault(t, []).append(fips)

# No accounts: every account and segment count is 0.
def territory_value(series, index, t):
    if series in ("tdtData", "zdtData"):
        return sum(float(props[f][columns[index]]) for f in members[t])
    if series == "tdtZipCount":
        return len(members[t])
    return 0

def zip_value(fips):
    if view["Data Type"] == "zdtData":
        return float(props[fips][columns[view["Data Index"]]])
    return 0

kind, mismatches, checked = case["kind"], [], 0
if kind == "overunder":
    values = [territory_value(view["Data Type"], view["Data Index"], t) for t in members]
    stats = {"Average": sum(values) / len(values), "Maximum": max([0] + values), "Minimum": min(values)}
    for key, want in stats.items():
        if abs(view[key] - want) > 1e-9 * max(1, abs(want)):
            mismatches.append({"statistic": key, "view": view[key], "peer": want})
if kind == "bivariate" and case["at medians"]:
    for axis in "XY":
        want = median([territory_value(view[axis + " Data Series"], view[axis + " Data Index"], t) for t in members])
        if view[axis + " Break Point"] != want:
            mismatches.append({"median": axis, "view": view[axis + " Break Point"], "peer": want})
for px in case["pixels"]:
    fips = px["fips"]
    t = owner[fips]
    if kind == "zip":
        want = case["unassigned"] if not t and view["Hide Unassigned"] else get_color(view["Thematic Categories"], zip_value(fips))
    elif not t:
        continue  # territory maps fill territories only
    elif kind == "territory":
        want = get_color(view["Thematic Categories"], territory_value(view["Data Type"], view["Data Index"], t))
    elif kind == "overunder":
        want = over_under(view, territory_value(view["Data Type"], view["Data Index"], t))
    else:
        want = bivariate(view, territory_value(view["X Data Series"], view["X Data Index"], t),
                         territory_value(view["Y Data Series"], view["Y Data Index"], t))
    checked += 1
    if px["argb"] != [255] + channels(want):
        mismatches.append({"fips": fips, "x": px["x"], "y": px["y"], "pixel": px["argb"], "peer": [255] + channels(want)})
json.dump({"checked": checked, "mismatches": mismatches}, open(sys.argv[4], "w"))
)PY";

QTemporaryDir* gPeerDir = nullptr;
QJsonArray gPoints;  // [FIPS, lon, lat] per county

// The position in this list is the data index used by the tests: 0 for BIR74, 1 for SID74. Columns
// are added and values stored in this order, and the peer gets the list to turn a saved index back
// into a shapefile field, so a new order here changes what the SetDataType calls below show.
const QStringList kColumns{"BIR74", "SID74"};
// With red in the low byte this is red 192, green 160 and blue 48, so a hidden unassigned county
// must give the pixel [255, 192, 160, 48].
constexpr TColor kUnassigned = 0x30A0C0;

// A gallery style of seven distinct colours.
std::unique_ptr<TThematicStyle> SevenColors()
{
  // No colour equals another or white, which the peer returns for values outside the style's
  // range, so a county put in the wrong category shows as a wrong pixel. The caller owns the
  // style; the tests copy it into the view's own.
  auto style = std::make_unique<TThematicStyle>(nullptr);
  const TColor colors[] = {0xF0E0D0, 0x40C0F0, 0x2080E0, 0x1050B0, 0x90D050, 0x308030, 0x602080};
  for (TColor c : colors) {
    auto element = std::make_unique<TThematicStyleElement>();
    element->SetColor(c);
    style->Add(std::move(element));
  }
  return style;
}

// A file that can't be opened gives a null value, and text that doesn't parse gives an empty
// object. Neither is reported here: the callers then hold an empty array or object and fail on the
// 100 points in SetUp or on the checked count in ExpectPeerColors.
QJsonValue ReadJsonFile(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

bool WriteJsonFile(const QString& path, const QJsonDocument& doc)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(doc.toJson(QJsonDocument::Compact)) > 0;
}

// The county files and their points are made once for the suite, while the alignment, the
// territories and the zoom are built anew for each test. A test may call ExpectPeerColors again
// after changing its view.
class ThematicColorPeer : public ::testing::Test {
protected:
  static constexpr int kWidth = 1400, kHeight = 600;

  static void SetUpTestSuite()
  {
    gPeerDir = new QTemporaryDir;
    WriteCountyBaseFile(gPeerDir->path());
    const TPeerResult r =
        RunPeerPython(kColorPeer, {"points", gPeerDir->filePath("nc.geojson"), gPeerDir->filePath("points.json")});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    gPoints = ReadJsonFile(gPeerDir->filePath("points.json")).toArray();
  }
  static void TearDownTestSuite()
  {
    delete gPeerDir;
    gPeerDir = nullptr;
  }

  void SetUp() override
  {
    ASSERT_EQ(gPoints.size(), 100);
    TBaseGeography entry;
    entry.SetFileName(gPeerDir->filePath("nc.gbf"));
    fAlignment.LoadBaseGeography(entry);
    ASSERT_EQ(fAlignment.Zipcode().Count(), 100);
    for (const QString& name : kColumns) {
      auto column = std::make_unique<TDataDefinitionElement>();
      column->SetName(name);
      fAlignment.DataDefinition().AddNumeric(std::move(column), true);
    }
    // The county values from the shapefile's table, by FIPS code.
    TDBFReader dbf(TestDataPath("nc-counties/nc.dbf"));
    ASSERT_TRUE(dbf.Active());
    const int code = dbf.GetFieldIndex("FIPS");
    ASSERT_GE(code, 0);
    QHash<QString, std::vector<double>> values;
    // Each record appends its values in kColumns order, so place c in the vector is data index c.
    // DBF text fields can be padded with blanks, which would spoil the lookup by county ID, hence
    // the trimming. Two records with one code would share an entry and leave fewer than 100 for
    // the check below.
    for (dbf.First(); dbf.Next();)
      for (const QString& name : kColumns)
        values[dbf.GetString(code).trimmed()].push_back(dbf.GetNumber(dbf.GetFieldIndex(name)));
    ASSERT_EQ(values.size(), 100);
    for (const auto& z : fAlignment.Zipcode().ZipcodeList()) {
      ASSERT_TRUE(values.contains(z->ID())) << z->ID().toStdString();
      for (int c = 0; c < kColumns.size(); ++c)
        z->SetNumbericData(c, values.value(z->ID()).at(std::size_t(c)));
    }

    // Twelve territories scattered over the state; every ninth county,
    // from the fifth, stays unassigned.
    std::vector<TTerritoryZips> sets(12);
    // Left out are the indices 4, 13, 22 and so on up to 94, which is 11 counties and leaves 89
    // assigned. As 7 and 12 have no common factor, neighbours in the list go to different sets:
    // index 0 to set 0, 1 to set 7, 2 to set 2, 3 to set 9.
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
      if (i % 9 != 4)
        sets[std::size_t(i * 7 % 12)].TryAdd(fAlignment.Zipcode().Zipcode(i));
    for (TTerritoryZips& set : sets)
      fCenter.AssignZips(fCenter.AddTerritory(), set);

    TGeoBox box;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      box.Add(z->Shape()->Box());
    fZoom.SetZoom(kWidth, kHeight, box);
  }

  void TearDown() override
  {
    fCenter.Clear();
    for (TTerritory* t : fAlignment.Territory().List())
      t->UnassignZips(t->Zipcodes(), false);
  }

  template <class TView> std::unique_ptr<TView> Make()
  {
    // The view gets pointers to the fixture's members and must not outlive them; as a local of the
    // test body it is gone before TearDown runs. The colour is set because the peer is told
    // kUnassigned, not the view's default.
    auto view = std::make_unique<TView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    view->SetUnassignedColor(kUnassigned);
    return view;
  }

  // Renders the view with nothing drawn over the fills (legend, centres),
  // reads the pixel at every county's point, saves the view's JSON and lets
  // the peer compare; `checked` counties must have been compared. With
  // atMedians the peer also checks that the bivariate break points are its
  // medians of the two series.
  void ExpectPeerColors(TMapView& view, const char* kind, int checked, bool atMedians = false)
  {
    view.Legend()->SetVisible(false);
    view.SetShowCenters(false);
    view.SetShowTerritoryCenters(false);
    const QImage& map = view.GetMap();
    ASSERT_EQ(map.size(), QSize(kWidth, kHeight));

    // The points' pixels by the view's own zoom.
    const TMapZoom& zoom = *view.MapZoom();
    QJsonArray pixels;
    for (const QJsonValue& point : gPoints) {
      const QJsonArray p = point.toArray();
      const int x = zoom.LongitudeToX(p[1].toDouble());
      const int y = zoom.LatitudeToY(LatitudeToMercator(p[2].toDouble()));
      ASSERT_TRUE(map.rect().contains(x, y)) << p[0].toString().toStdString();
      const QColor c = map.pixelColor(x, y);
      // The peer compares with 255 followed by red, green and blue, so the order matters, and a
      // fill that isn't fully opaque counts as a mismatch.
      pixels.append(QJsonObject{{"fips", p[0]},
                                {"x", x},
                                {"y", y},
                                {"argb", QJsonArray{c.alpha(), c.red(), c.green(), c.blue()}}});
    }
    // An unassigned county gets the empty string, which the script takes as false: it joins no
    // territory's sum, and only the zip kind compares its pixel.
    QJsonObject owner;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      owner.insert(z->ID(), z->Territory() ? z->Territory()->ID() : QString());

    TJsonWriter writer(false);
    view.WriteProperties(writer);
    const QJsonDocument saved = QJsonDocument::fromJson(writer.Text());
    ASSERT_TRUE(saved.isObject());
    const QJsonObject input{{"kind", kind},
                            {"view", saved.object()},
                            {"columns", QJsonArray::fromStringList(kColumns)},
                            {"territory", owner},
                            {"unassigned", qint64(kUnassigned)},
                            {"at medians", atMedians},
                            {"pixels", pixels}};
    ASSERT_TRUE(WriteJsonFile(gPeerDir->filePath("case.json"), QJsonDocument(input)));
    const TPeerResult r = RunPeerPython(kColorPeer, {"check", gPeerDir->filePath("nc.geojson"),
                                                     gPeerDir->filePath("case.json"), gPeerDir->filePath("answer.json")});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    const QJsonObject answer = ReadJsonFile(gPeerDir->filePath("answer.json")).toObject();
    // Without this a peer that skipped counties would report no mismatches and the test would
    // pass. The zip kind compares all 100 counties, the territory kinds only the 89 assigned ones.
    EXPECT_EQ(answer["checked"].toInt(), checked);
    EXPECT_TRUE(answer["mismatches"].toArray().isEmpty())
        << QJsonDocument(answer["mismatches"].toArray()).toJson().toStdString();
  }

  int AssignedCount() const
  {
    int n = 0;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      n += z->Territory() != nullptr;
    return n;
  }

  // The order of these members matters: fCenter takes the address of fAlignment and fMaster that
  // of fZoom, and members are built from top to bottom and destroyed in reverse.
  TSalesForceAlignment fAlignment;
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
};

}  // namespace

// The peer takes the category bounds and colours from the saved JSON, so this checks which
// category a BIR74 value falls in and how it is painted, not how the bounds were found. The
// assertion on the distribution makes sure that the first comparison is the one by equal count.
TEST_F(ThematicColorPeer, ZipThematicByEqualCountAndEqualRange)
{
  auto view = Make<TThematicZipcodeMapView>();
  view->Style()->Copy(*SevenColors());
  view->SetDataType(zdtData, 0);
  ASSERT_EQ(view->Style()->Count(), 7);
  ASSERT_EQ(view->Style()->Distribution(), tdEqualCount);
  ExpectPeerColors(*view, "zip", 100);
  view->Style()->SetDistribution(tdEqualRange);
  view->SetViewState(msDirty);
  ExpectPeerColors(*view, "zip", 100);
}

TEST_F(ThematicColorPeer, ZipThematicHidesUnassignedCounties)
{
  auto view = Make<TThematicZipcodeMapView>();
  view->Style()->Copy(*SevenColors());
  view->SetDataType(zdtData, 1);
  view->SetHideUnassigned(true);
  ExpectPeerColors(*view, "zip", 100);
}

// A territory's value is the sum of BIR74 over its counties, and each of them shows the
// territory's colour. The peer reads no setting for the reversal, so the second comparison holds
// only if the saved elements already pair each range with the colour drawn for it.
TEST_F(ThematicColorPeer, TerritoryThematic)
{
  auto view = Make<TThematicTerritoryMapView>();
  view->Style()->Copy(*SevenColors());
  view->SetDataType(zdtData, 0);
  ASSERT_EQ(AssignedCount(), 89);
  ExpectPeerColors(*view, "territory", AssignedCount());
  view->Style()->SetReversed(true);
  view->SetViewState(msDirty);
  ExpectPeerColors(*view, "territory", AssignedCount());
}

// The bounds are fractions around the average, here 1.1 and 0.8 times it. With shading, a
// territory at the maximum has the full over colour and one just above the upper bound is
// lightened by nearly 0.9; below the lower bound the same holds towards the minimum. The peer also
// recomputes the average, maximum and minimum.
TEST_F(ThematicColorPeer, OverUnderShadedAndPlain)
{
  auto view = Make<TTerritoryMapOverUnder>();
  view->SetDataType(tdtData, 0);
  view->SetUpperBoundPercentage(0.1);
  view->SetLowerBoundPercentage(-0.2);
  ASSERT_TRUE(view->Shading());
  ExpectPeerColors(*view, "overunder", AssignedCount());
  // No SetViewState follows, unlike after the style changes above, so the setter itself has to
  // make the next GetMap draw the plain colours.
  view->SetShading(false);
  ExpectPeerColors(*view, "overunder", AssignedCount());
}

// X is the sum of SID74 and Y the number of counties of a territory. With twelve territories each
// median is the mean of the sixth and seventh values in order. The first call can ask the peer for
// the medians because no break point has been set yet.
TEST_F(ThematicColorPeer, BivariateAtTheMedians)
{
  auto view = Make<TBivariateThematicMap>();
  view->SetXDataType(tdtData, 1);
  view->SetYDataType(tdtZipCount, 0);
  view->SetHiHiColor(0x2040A0);
  view->SetLoLoColor(0xE0E0C0);
  ExpectPeerColors(*view, "bivariate", AssignedCount(), true);
  // Break points on the first territory's values: it is high in both.
  TTerritory* first = fAlignment.Territory().Territory(0);
  // A value equal to its break point counts as high, and this puts both axes on that edge. The
  // break points are no longer tied to the medians, so the last call leaves that check out.
  view->SetXDivide(first->GetData(1));
  view->SetYDivide(first->Zipcodes().Count());
  EXPECT_EQ(view->GetTerritoryColor(first), 0x2040A0u);
  ExpectPeerColors(*view, "bivariate", AssignedCount());
}
