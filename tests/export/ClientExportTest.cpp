/*
 * Builds alignments of territories, zip codes, accounts and counties, exports them as upload
 * workbooks and reads the saved files back with openpyxl, so the assertions judge what another
 * program finds in the file. The fixture supplies three territories and three square counties; its
 * tests add zip codes and accounts, set up the exporter, then either save a workbook or ask for
 * the county assignment alone. The nationwide test at the end applies the county rule to real
 * shapes: a Python peer first locates the zip codes, territories are built from its answer, and
 * the same peer then checks the saved rows.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <iostream>

#include "ExportShapes.h"
#include "CountyStaticLayer.h"
#include "VoronoiBaseFile.h"
#include "LibreOfficePeer.h"
#include "TestSupport.h"
#include "export/ClientExport.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/StaticLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

// The workbook as openpyxl reads it: per sheet in order its name and rows,
// each cell as [type, value, number format].
const char* kWorkbookPeer = R"PY(
import datetime, json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if isinstance(v, datetime.datetime):
                cells.append(['date', v.strftime('%Y-%m-%d'), c.number_format])
            elif v is None:
                cells.append(['empty', '', c.number_format])
            elif isinstance(v, str):
                cells.append(['text', v, c.number_format])
            else:
                cells.append(['number', str(v), c.number_format])
        rows.append(cells)
    out.append({'name': ws.title, 'rows': rows})
print(json.dumps(out))
)PY";

// The value is kept as text whatever the cell held, so fType is what tells the text "42" from the
// number 42. The script writes text, number, date or empty there.
struct TCell {
  QString fType, fValue, fFormat;
};

struct TSheet {
  QString fName;
  std::vector<std::vector<TCell>> fRows;
  // Rows and columns count from 1 as in a spreadsheet, so At(2, 3) reads fRows[1][2]. A column
  // beyond a short row gives an empty General cell, but a row beyond the sheet throws from at()
  // and fails the test.
  const TCell& At(int row, int col) const
  {
    // Static because At returns a reference, which would dangle if it pointed to a local cell.
    static const TCell empty{"empty", "", "General"};
    const auto& r = fRows.at(std::size_t(row - 1));
    return std::size_t(col - 1) < r.size() ? r[std::size_t(col - 1)] : empty;
  }
  QStringList Column(int col) const
  {
    QStringList values;
    // Starts at index 1 to leave out the header; At counts from 1, so index 1 is asked for as row
    // 2. A sheet with only a header gives an empty list.
    for (std::size_t r = 1; r < fRows.size(); ++r)
      values << At(int(r) + 1, col).fValue;
    return values;
  }
};

// A failed script is reported with EXPECT, since ASSERT cannot be used in a function that returns
// a value. Output that is not JSON parses to an empty array and so to no sheets, which is why
// callers assert the sheet count before they index.
std::vector<TSheet> ReadWorkbook(const QString& fileName)
{
  const TPeerResult r = RunPeerPython(kWorkbookPeer, {fileName});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  std::vector<TSheet> sheets;
  for (const QJsonValue& s : QJsonDocument::fromJson(r.fStdout.toUtf8()).array()) {
    TSheet sheet;
    sheet.fName = s["name"].toString();
    for (const QJsonValue& row : s["rows"].toArray()) {
      // The row is added before its cells, so a row without cells still counts and later rows keep
      // their numbers.
      sheet.fRows.emplace_back();
      for (const QJsonValue& c : row.toArray())
        sheet.fRows.back().push_back({c[0].toString(), c[1].toString(), c[2].toString()});
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

QStringList Header(const TSheet& sheet)
{
  QStringList header;
  for (const TCell& c : sheet.fRows.at(0))
    header << c.fValue;
  return header;
}

// Counties side by side, 37001 (-80..-79) and 37003 (-79..-78) at 35..36 and
// 37005 far east, and zip codes at points inside them (true latitudes).
class ClientUpload : public ::testing::Test {
protected:
  void SetUp() override
  {
    TSalesForceAlignment& a = fProject.Alignment();
    // The tests expect these words again in the workbook: the plural as the name of the last
    // sheet, the singular as the header of its second column.
    a.Zipcode().SetShapeName("ZIP Code");
    a.Zipcode().SetShapeNamePlural("ZIP Codes");
    for (const char* id : {"T1", "T2", "T3"}) {
      auto t = std::make_unique<TTerritory>(id, 0, a.Account().Segment().Count());
      // The plain pointer is taken before the move, which leaves t null. The alignment owns the
      // territory from then on, and the tests reach T1, T2 and T3 as indexes 0, 1 and 2.
      fTerritories.push_back(t.get());
      a.Territory().Add(std::move(t), false);
    }
    fCounties = std::make_unique<TStaticLayer>(&fProject.MapZoom());
    AddCounty("37001", Square(-80, 35, -79, 36));
    AddCounty("37003", Square(-79, 35, -78, 36));
    AddCounty("37005", Square(-70, 35, -69, 36));
  }

  // The order of these calls is the layer order, and the tests rely on it for the rows of the
  // county sheet and for the indexes into CountyAssignment().
  void AddCounty(const QString& fips, std::unique_ptr<TGeoPart> part)
  {
    auto e = std::make_unique<TStaticElement>();
    e->SetName(fips);
    e->Shape().Add(std::move(part));
    fCounties->Add(std::move(e));
  }

  // A null territory leaves the zip code unassigned. The returned pointer belongs to the alignment
  // and serves as the host of an account.
  TZipcode* AddZip(const QString& id, double lon, double lat, TTerritory* territory)
  {
    auto z = std::make_unique<TZipcode>(id, 0, 0);
    // Locations are stored in the Mercator plane, so the latitude is converted while the longitude
    // stays in degrees. With a plain latitude the point would not lie where the test says it does.
    z->Location() = TGeoPoint(lon, LatitudeToMercator(lat));
    TZipcode* zip = fProject.Alignment().Zipcode().Add(std::move(z), false);
    if (territory)
      territory->AssignZips(zip, false, nullptr, false);
    return zip;
  }

  // Host and territory are set independently, which lets a test create an account that disagrees
  // with the territory of its host zip code, or one that has neither.
  TAccount* AddAccount(const QString& id, TZipcode* host, TTerritory* territory)
  {
    auto owned = std::make_unique<TAccount>(id, 0, 1);
    TAccount* account = fProject.Alignment().Account().Add(std::move(owned));
    account->SetHostZip(host);
    if (territory)
      territory->AssignAccounts(account);
    return account;
  }

  QString Path(const QString& name) const { return fDir.filePath(name); }

  // Declared before the scope that points to it, and therefore destroyed after it. Prompts raised
  // during a test are recorded here and answered from the queue.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  // Stands before fCounties because the layer is built with a pointer to this project's MapZoom;
  // members are destroyed in reverse order, so the layer goes first.
  TProject fProject;
  std::vector<TTerritory*> fTerritories;
  std::unique_ptr<TStaticLayer> fCounties;
  QTemporaryDir fDir;
};

// The county sheet states the rule and the zip sheet its exceptions. 37001 holds two T1 zip codes
// and goes to T1; 37003 holds one of T1 and two of T2 and goes to T2, so 01003 with T1 must be
// listed separately; 37005 holds none.
TEST_F(ClientUpload, PetWorkbookSheetsHeadersTextIDsAndDates)
{
  TTerritory* t1 = fTerritories[0];
  TTerritory* t2 = fTerritories[1];
  TZipcode* z1 = AddZip("01001", -79.5, 35.5, t1);
  AddZip("01002", -79.4, 35.6, t1);
  // In the second county but assigned to the first county's territory.
  AddZip("01003", -78.5, 35.5, t1);
  AddZip("01004", -78.4, 35.4, t2);
  AddZip("01005", -78.3, 35.3, t2);
  // Outside every county, unassigned.
  AddZip("01006", -60, 30, nullptr);
  AddAccount("00042", z1, t2);        // override
  AddAccount("00043", z1, t1);        // agrees with its host
  AddAccount("00044", nullptr, nullptr);  // orphan without territory

  TVarnokeSynygy upload(fProject, varnokePets);
  // The exporter gets a plain pointer and the fixture keeps the layer, which has to live until the
  // save is done.
  upload.SetCountyLayer(fCounties.get());
  upload.SetUnassignedTerritory("699");
  upload.SetStartDate(QDate(2024, 3, 5));
  upload.SetReason("Realignment");
  const QString file = Path("Pet.xlsx");
  upload.SaveToFile(file);
  // The target does not exist yet and nobody has it open, so saving must not ask anything.
  EXPECT_TRUE(fPrompts.fRecords.empty());

  const std::vector<TSheet> sheets = ReadWorkbook(file);
  // Fatal, because the lines below index the sheets and would read past the end of a shorter
  // vector.
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].fName, "To Customer");
  EXPECT_EQ(sheets[1].fName, "County Alignment");
  EXPECT_EQ(sheets[2].fName, "ZIP Codes");

  const TSheet& customer = sheets[0];
  EXPECT_EQ(Header(customer), QStringList({"Species", "AccountID", "Territory Number", "PSV Territory Number",
                                           "Effective Start Date", "Effective End Date", "Reason", "Requested By"}));
  for (const TCell& c : customer.fRows[0])
    EXPECT_EQ(c.fFormat, "General");
  // 00043 is missing because its territory equals that of its host; only the account with a
  // differing territory and the one without a host are listed.
  EXPECT_EQ(customer.Column(2), QStringList({"00042", "00044"}));
  // Stored as a number, the ID would lose its leading zeros and come back as 42.
  EXPECT_EQ(customer.At(2, 2).fType, "text");
  EXPECT_EQ(customer.At(2, 3).fValue, "T2");
  // No territory: empty, not the unassigned label.
  EXPECT_EQ(customer.At(3, 3).fType, "empty");
  EXPECT_EQ(customer.At(2, 4).fType, "empty");
  EXPECT_EQ(customer.At(2, 5).fType, "date");
  EXPECT_EQ(customer.At(2, 5).fValue, "2024-03-05");
  EXPECT_EQ(customer.At(2, 5).fFormat, "yyyy-mm-dd");
  // No end date was set, so this far-off date is what the exporter fills in by itself.
  EXPECT_EQ(customer.At(3, 6).fValue, "9999-12-31");
  EXPECT_EQ(customer.At(3, 6).fFormat, "yyyy-mm-dd");
  EXPECT_EQ(customer.At(2, 7).fValue, "Realignment");
  // SetRequestedBy was not called, and the column then stays blank while its header remains.
  EXPECT_EQ(customer.At(2, 8).fType, "empty");
  EXPECT_EQ(customer.At(2, 1).fValue, "Pet");

  const TSheet& county = sheets[1];
  EXPECT_EQ(Header(county), QStringList({"Species", "FIPS Code", "Territory Number", "Effective Start Date",
                                         "Effective End Date", "Reason", "Requested By"}));
  // Layer order; the empty county gets the unassigned label.
  EXPECT_EQ(county.Column(2), QStringList({"37001", "37003", "37005"}));
  // T1 wins 2 to 0, T2 wins 2 to 1, and 699 is the label passed to SetUnassignedTerritory.
  EXPECT_EQ(county.Column(3), QStringList({"T1", "T2", "699"}));
  EXPECT_EQ(county.At(2, 4).fFormat, "yyyy-mm-dd");
  EXPECT_EQ(county.At(4, 5).fValue, "9999-12-31");

  const TSheet& zips = sheets[2];
  EXPECT_EQ(Header(zips), QStringList({"Species", "ZIP Code", "Territory Number", "PSV Territory Number",
                                       "Effective Start Date", "Effective End Date", "Reason", "Requested By"}));
  // The zip code that disagrees with its county and the one outside every county.
  EXPECT_EQ(zips.Column(2), QStringList({"01003", "01006"}));
  // 01003 keeps its own territory T1 although its county went to T2, and 01006 has none and takes
  // the label. Unlike accounts, unassigned zip codes do not get an empty cell.
  EXPECT_EQ(zips.Column(3), QStringList({"T1", "699"}));
  EXPECT_EQ(zips.At(2, 2).fType, "text");
  EXPECT_EQ(zips.At(3, 6).fFormat, "yyyy-mm-dd");

  // Has the same file read through LibreOffice as a second opinion. Both output streams are
  // printed on failure, since the reason may be on either.
  const TPeerResult lo = RunPeerPython(kLibreOfficePython, {Path("lo-out"), file}, 300000);
  EXPECT_EQ(lo.fExitCode, 0) << lo.fStdout.toStdString() << lo.fStderr.toStdString();
}

// Without a county sheet there is nothing for a zip code to be an exception to, so 01001 is listed
// although it has a territory like any ordinary zip code.
TEST_F(ClientUpload, SwineHasTwoSheetsAndEveryZipCode)
{
  AddZip("01001", -79.5, 35.5, fTerritories[0]);
  AddZip("01002", -60, 30, nullptr);
  TVarnokeSynygy upload(fProject, varnokeSwine);
  upload.SetRequestedBy("Pat");
  const QString file = Path("Swine.xlsx");
  upload.SaveToFile(file);
  const std::vector<TSheet> sheets = ReadWorkbook(file);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].fName, "To Customer");
  EXPECT_EQ(sheets[1].fName, "ZIP Codes");
  EXPECT_EQ(sheets[1].Column(2), QStringList({"01001", "01002"}));
  // No label was set here, so 799 is the default for swine.
  EXPECT_EQ(sheets[1].Column(3), QStringList({"T1", "799"}));
  EXPECT_EQ(sheets[1].At(2, 1).fValue, "Swine");
  EXPECT_EQ(sheets[1].At(2, 7).fType, "empty");
  EXPECT_EQ(sheets[1].At(2, 8).fValue, "Pat");
  // No override accounts: the header alone, no date format.
  ASSERT_EQ(sheets[0].fRows.size(), 1u);
  EXPECT_EQ(sheets[0].At(1, 5).fValue, "Effective Start Date");
  EXPECT_EQ(sheets[0].At(1, 5).fFormat, "General");
}

// The four zip codes lie at -79.9, -79.7, -79.5 and -79.3, all in 37001. Counting in that order
// gives T1 1, T2 1, T2 2, T1 2: T2 is first to reach 2, and the later tie must not replace it,
// even though T1 came first in the list.
TEST_F(ClientUpload, CountyTieGoesToTheFirstToReachTheTopCount)
{
  TTerritory* t1 = fTerritories[0];
  TTerritory* t2 = fTerritories[1];
  TTerritory* order[] = {t1, t2, t2, t1};
  for (int k = 0; k < 4; ++k)
    AddZip(QString("0100%1").arg(k), -79.9 + 0.2 * k, 35.5, order[k]);
  TVarnokeSynygy upload(fProject, varnokePets);
  upload.SetCountyLayer(fCounties.get());
  // Called directly, so the assignment can be checked without writing a workbook.
  upload.AssignCounties();
  ASSERT_EQ(upload.CountyAssignment().size(), 3u);
  EXPECT_EQ(upload.CountyAssignment()[0].second, t2);
  // A county without zip codes keeps a null territory in the assignment; the unassigned label
  // belongs to the written sheet.
  EXPECT_EQ(upload.CountyAssignment()[1].second, nullptr);
}

TEST_F(ClientUpload, ShapeCountBeatsTheBoxAndTheBoxIsTheFallback)
{
  // An L-shaped county whose box covers the square county in its corner.
  fCounties = std::make_unique<TStaticLayer>(&fProject.MapZoom());
  // The ring leaves out the corner from -79 to -78 and 36 to 37, which is exactly where S lies.
  // The box of L still covers that corner.
  AddCounty("L", RingOf({{-80, 35}, {-80, 37}, {-79, 37}, {-79, 36}, {-78, 36}, {-78, 35}}));
  AddCounty("S", Square(-79, 36, -78, 37));
  // A county holding no zip location whose box holds T3's zip codes.
  AddCounty("R", RingOf({{-70, 35}, {-70, 35.1}, {-69.1, 35.1}, {-69.1, 36}, {-69, 36}, {-69, 35}}));
  TTerritory* t1 = fTerritories[0];
  TTerritory* t2 = fTerritories[1];
  TTerritory* t3 = fTerritories[2];
  AddZip("1", -79.5, 35.5, t1);
  // Places the three at -78.8, -78.6 and -78.4, inside S and also inside the box of L. Counted by
  // box, L would have T2 3 to 1; counted by shape it has only the T1 zip code.
  for (int k = 0; k < 3; ++k)
    AddZip(QString("2%1").arg(k), -78.8 + 0.2 * k, 36.5, t2);
  // R is a thin strip along the bottom and right of its box, so this point is in the box but not
  // in the shape. With no zip code in the shape, the box decides and R goes to T3.
  AddZip("3", -69.5, 35.5, t3);
  TVarnokeSynygy upload(fProject, varnokePets);
  upload.SetCountyLayer(fCounties.get());
  upload.AssignCounties();
  const auto& map = upload.CountyAssignment();
  ASSERT_EQ(map.size(), 3u);
  // The box rule would give L to T2 (three zip codes in its box).
  EXPECT_EQ(map[0].first->Name(), "L");
  EXPECT_EQ(map[0].second, t1);
  EXPECT_EQ(map[1].second, t2);
  EXPECT_EQ(map[2].second, t3);
}

TEST_F(ClientUpload, CancelledFileInUseWritesNothing)
{
  const QString file = Path("Busy.xlsx");
  {
    // LibreOffice marks an open document with a lock file of this name beside it. Creating it
    // makes the target look in use.
    QFile lock(Path(".~lock.Busy.xlsx#"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  }
  {
    // The inner block closes the file, so "old" is on disk before the export looks at it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  // The answer must be queued before SaveToFile, which asks while it runs; false declines.
  fPrompts.QueueAnswer(false);
  TVarnokeSynygy upload(fProject, varnokeSwine);
  upload.SaveToFile(file);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "old");
  // Exactly one question: the refusal ends the save without asking again.
  EXPECT_EQ(fPrompts.fRecords.size(), 1u);
}

TEST(ClientUploadName, DefaultFileName)
{
  EXPECT_EQ(TVarnokeSynygy::DefaultFileName(varnokePets, QDate(2024, 3, 5)),
            "Varnoke Pet Synygy Upload (2024-03-05).xlsx");
  EXPECT_EQ(TVarnokeSynygy::DefaultFileName(varnokeSwine, QDate(2024, 12, 31)),
            "Varnoke Swine Synygy Upload (2024-12-31).xlsx");
}

}  // namespace

namespace {

// The counties and the zip locations checked with shapely: the county
// holding each location, the rows the workbook must have, and how many
// counties the box rule would give another territory.
const char* kCountyPeer = R"PY(
import json, sys, openpyxl
from osgeo import ogr
from shapely import wkb
from shapely.geometry import Point
from shapely.strtree import STRtree
from shapely.prepared import prep

mode, counties_shp, zips_json = sys.argv[1], sys.argv[2], sys.argv[3]
ds = ogr.Open(counties_shp)
layer = ds.GetLayer(0)
shapes, fips = [], []
for f in layer:
    g = f.GetGeometryRef()
    if g is None:
        continue
    shapes.append(wkb.loads(bytes(g.ExportToWkb())))
    fips.append(f.GetField(0))
index = {id(s): i for i, s in enumerate(shapes)}
tree = STRtree(shapes)
prepared = [prep(s) for s in shapes]
zips = json.load(open(zips_json))

def county_of(lon, lat):
    p = Point(lon, lat)
    for s in tree.query(p):
        i = index[id(s)]
        if prepared[i].contains(p):
            return fips[i]
    return None

if mode == 'locate':
    print(json.dumps({z[0]: county_of(z[1], z[2]) for z in zips}))
    sys.exit(0)

# mode 'check': zips are [id, lon, lat, territory or None]; argv[4] the workbook.
state_of = lambda code: 'S' + code[:2]
wb = openpyxl.load_workbook(sys.argv[4], read_only=True)
names = wb.sheetnames
county_rows = {r[1]: r[2] for r in wb['County Alignment'].iter_rows(min_row=2, values_only=True)}
zip_rows = [r[1] for r in wb[names[2]].iter_rows(min_row=2, values_only=True)]
holding = set()
outside = []
for z in zips:
    c = county_of(z[1], z[2])
    if c is None:
        outside.append(z[0])
    else:
        holding.add(c)
errors = []
for c in sorted(holding):
    if county_rows.get(c) != state_of(c):
        errors.append('%s mapped to %s' % (c, county_rows.get(c)))
# Our test runs in the stored (Mercator) plane, shapely's in degrees, where
# the same edge bends differently: a location within 1e-3 degrees of a
# county border may fall on either side.
location = {z[0]: Point(z[1], z[2]) for z in zips}
def on_border(code):
    p = location[code]
    return any(shapes[index[id(s)]].boundary.distance(p) < 1e-3 for s in tree.query(p.buffer(1e-3)))
differing = sorted(set(zip_rows) ^ set(outside))
border = [c for c in differing if on_border(c)]
wrong = [c for c in differing if c not in border]
if wrong:
    errors.append('zip sheet: %d rows, %d outside every county; differing %s' % (len(zip_rows), len(outside), wrong[:10]))
# The box rule as a reference: assigned zip codes in the county's box, in
# zip-code order, the first territory to reach the top count winning.
from collections import Counter
assigned = [(k, Point(z[1], z[2]), z[3]) for k, z in enumerate(zips) if z[3]]
points = [p for _, p, _ in assigned]
meta = {id(p): (k, t) for k, p, t in assigned}
ptree = STRtree(points)
box_wrong = 0
for i, s in enumerate(shapes):
    if fips[i] not in holding:
        continue
    best, best_count, counts = None, -1, Counter()
    for k, t in sorted(meta[id(p)] for p in ptree.query(s.envelope)):
        counts[t] += 1
        if counts[t] > best_count:
            best, best_count = t, counts[t]
    if best != state_of(fips[i]):
        box_wrong += 1
print(json.dumps({'errors': errors[:20], 'holding': len(holding), 'outside': len(outside), 'box_wrong': box_wrong,
                  'border': len(border)}))
)PY";

}  // namespace

// Territories are built as whole counties, so the right answer is known beforehand: a county
// holding a zip code must map to its state's territory, and the zip sheet may list only the zip
// codes outside every county, apart from those close to a border.
TEST(ClientUploadCounties, EveryCountyHoldingAZipMapsToItsOwnTerritory)
{
  SKIP_WITHOUT_SHARED_DATA("us-counties-2017/us_counties.shp");
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  QTemporaryDir dir;
  const QString countiesShp = SharedDataPath("us-counties-2017/us_counties.shp");
  const TVoronoiBaseFile cells(SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"), 0, 1);
  ASSERT_TRUE(cells.fError.isEmpty()) << cells.fError.toStdString();
  TProject project;
  TSalesForceAlignment& a = project.Alignment();
  TBaseGeography entry;
  entry.SetFileName(cells.fFileName);
  a.LoadBaseGeography(entry);
  // Guards against a geography that loads empty or in part, with which the later checks would
  // prove little.
  ASSERT_GT(a.Zipcode().Count(), 30000);

  // The counties as a static layer.
  const std::unique_ptr<TStaticLayer> counties = LoadCountyStaticLayer(countiesShp, &project.MapZoom());
  ASSERT_GT(counties->Count(), 3000);

  // The zip locations, in true latitude, for the peer.
  const auto& zips = a.Zipcode().ZipcodeList();
  // Runs twice on the same file: first without territories to locate the zip codes, then with them
  // for the check. The file closes when the lambda returns, before the peer opens it.
  auto writeZips = [&](bool withTerritory) {
    QJsonArray list;
    for (const auto& z : zips) {
      // The peer works in degrees, so the stored Mercator latitude is converted back.
      QJsonArray row{z->ID(), z->Location().Longitude(), MercatorToLatitude(z->Location().Latitude())};
      if (withTerritory)
        row.append(z->Territory() ? QJsonValue(z->Territory()->ID()) : QJsonValue());
      list.append(row);
    }
    QFile f(dir.filePath("zips.json"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
  };
  writeZips(false);
  const TPeerResult located = RunPeerPython(kCountyPeer, {"locate", countiesShp, dir.filePath("zips.json")}, 600000);
  ASSERT_EQ(located.fExitCode, 0) << located.fStderr.toStdString();
  const QJsonObject countyOf = QJsonDocument::fromJson(located.fStdout.toUtf8()).object();

  // Territories of whole counties: one per state, each zip code in its county's.
  QHash<QString, TTerritory*> states;
  // Encloses the whole bulk assignment; it is switched off again before the second zip list and
  // the export.
  a.Territory().SetUpdating(true);
  for (const auto& z : zips) {
    // A location outside every county comes back as JSON null, which turns into an empty string
    // here, and the zip code stays unassigned.
    const QString county = countyOf.value(z->ID()).toString();
    if (county.isEmpty())
      continue;
    // County 37001 gives S37. The script's state_of builds the same name, so the two have to
    // change together.
    const QString id = "S" + county.left(2);
    // A reference into the hash: a new state starts as null and is filled through t. It stays
    // valid because nothing else is inserted while it is in use.
    TTerritory*& t = states[id];
    if (!t) {
      auto owned = std::make_unique<TTerritory>(id, a.DataDefinition().NumericCount(), a.Account().Segment().Count());
      t = owned.get();
      a.Territory().Add(std::move(owned), false);
    }
    t->AssignZips(z.get(), false, nullptr, false);
  }
  a.Territory().SetUpdating(false);
  writeZips(true);

  TVarnokeSynygy upload(project, varnokePets);
  upload.SetCountyLayer(counties.get());
  const QString file = dir.filePath("Counties.xlsx");
  upload.SaveToFile(file);
  const TPeerResult r =
      RunPeerPython(kCountyPeer, {"check", countiesShp, dir.filePath("zips.json"), file}, 600000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  QStringList errors;
  for (const QJsonValue& v : out["errors"].toArray())
    errors << v.toString();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  // An empty error list means little if few counties were compared, so the number checked has a
  // floor as well.
  EXPECT_GT(out["holding"].toInt(), 3000);
  std::cout << "counties holding a zip location: " << out["holding"].toInt()
            << ", zip codes outside every county: " << out["outside"].toInt()
            << ", on a border: " << out["border"].toInt()
            << ", counties the box rule gives another territory: " << out["box_wrong"].toInt() << std::endl;
  // The script excuses differing zip codes within 0.001 degrees of a border. The limit keeps that
  // excuse from hiding a real error in locating them.
  EXPECT_LE(out["border"].toInt(), 5);
}
