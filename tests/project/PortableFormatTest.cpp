/*
 * Saves projects as ten-sheet workbooks and loads workbooks back, testing each direction against a
 * second program as well as against itself. RichProject supplies the project to save,
 * kMakeWorkbook makes workbooks the program did not write, and PortableCarried turns a project
 * into lines of text so that two projects can be compared at once. Python scripts with openpyxl
 * inspect or damage the files, and soffice rewrites one. The later tests cover damaged input,
 * sheet names that collide and saves that do not happen.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <memory>

#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/view/TerritoryMapView.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "project/PortableFormat.h"
#include "support/Prompts.h"
#include "support/Random.h"
#include "tests/common/TestSupport.h"
#include "tests/project/ProjectFixture.h"

namespace {

QString Rgb(TColor c) { return QStringLiteral("%1/%2/%3").arg(RedOf(c)).arg(GreenOf(c)).arg(BlueOf(c)); }
// A null pointer gives an empty string, so an unassigned object compares equal on both sides
// instead of crashing the comparison.
QString Id(const TTerritory* t) { return t ? t->ID() : QString(); }
QString Id(const TZipcode* z) { return z ? z->ID() : QString(); }
// Gives a position only for exactly located objects. The others may get a random point in their
// host zip code on loading, which would differ from load to load. Latitudes are held as Mercator
// values and converted back to degrees; nine decimals hide the rounding of that conversion.
QString Where(TGeocodeStatus status, double latitude, double longitude)
{
  return status == gsExact ? QStringLiteral("%1,%2").arg(MercatorToLatitude(latitude), 0, 'f', 9).arg(longitude, 0, 'f', 9)
                           : QString();
}

// Every field the workbook carries, one line per object.
QStringList PortableCarried(const TProject& project)
{
  QStringList out;
  TSalesForceAlignment& a = project.Alignment();
  const TDataDefinition& dd = a.DataDefinition();
  // Fields are listed by index, so their order counts too: a swap of two columns shows up as a
  // difference.
  for (std::int32_t i = 0; i < dd.NumericCount(); ++i) {
    const TDataDefinitionElement* e = dd.GetData(i);
    out << QStringLiteral("data %1 %2 %3 %4|%5 %6 %7%8%9 %10")
               .arg(e->Name())
               .arg(int(e->DataType()))
               .arg(int(e->DataScope()))
               .arg(e->Prefix(), e->Suffix())
               .arg(e->Decimals())
               .arg(int(e->ThousandSeparator()))
               .arg(int(e->RedNegative()))
               .arg(int(e->ShowZero()))
               .arg(e->ZeroString());
  }
  for (std::int32_t i = 0; i < a.District().Count(); ++i) {
    const TDistrict* d = a.District().District(i);
    out << QStringLiteral("district %1 %2 %3 %4").arg(d->ID(), d->Name(), Rgb(d->Color()), Rgb(d->TextColor()));
  }
  for (std::int32_t i = 0; i < a.Territory().Count(); ++i) {
    const TTerritory* t = a.Territory().Territory(i);
    out << QStringLiteral("territory %1 %2 %3 %4 %5 %6")
               .arg(t->ID(), t->Name(), t->District() ? t->District()->ID() : QString())
               .arg(int(t->Locked()))
               .arg(Rgb(t->Color()), Rgb(t->TextColor()));
  }
  // The parts of an address are joined without separators. Text that slipped from one part into
  // the next would therefore not be noticed here.
  for (const TSalesRep* p : a.Rep().List())
    out << QStringLiteral("person %1|%2|%3|%4|%5|%6|%7|%8|%9")
               .arg(p->ID(), p->Name(), Id(p->Territory()), p->StreetAddress() + p->StreetAddress2(),
                    p->City() + p->State() + p->Zipcode(), Id(p->HostZip()),
                    Where(p->GeocodeStatus(), p->Latitude(), p->Longitude()), p->Email())
               .arg(QStringLiteral("%1 %2 %3").arg(int(p->Male())).arg(p->FullTime()).arg(p->PerformanceRating()));
  for (const auto& z : a.Zipcode().ZipcodeList()) {
    QStringList values;
    // 17 significant digits tell any two doubles apart, so equal text means an equal value.
    for (double v : z->NumericData())
      values << QString::number(v, 'g', 17);
    out << QStringLiteral("zip %1 %2 %3").arg(z->ID(), Id(z->Territory()), values.join(','));
  }
  const TSegmentList& segments = a.Account().Segment();
  for (std::int32_t i = 0; i < segments.Count(); ++i) {
    const TSegment* s = segments.GetSegment(i);
    out << QStringLiteral("segment %1 %2 %3 %4 %5 %6")
               .arg(s->Name())
               .arg(int(s->Shape()))
               .arg(s->ShapeSize())
               .arg(int(s->Transparent()))
               .arg(Rgb(s->FillColor()), Rgb(s->PenColor()));
  }
  for (const auto& acc : a.Account().AccountList()) {
    QStringList values;
    for (double v : acc->Data())
      values << QString::number(v, 'g', 17);
    out << QStringLiteral("account %1|%2|%3|%4|%5|%6|%7|%8|%9")
               .arg(acc->ID(), acc->Name(), acc->StreetAddress() + acc->StreetAddress2() + acc->City() + acc->State(),
                    acc->Zipcode(), Id(acc->HostZip()), Id(acc->Territory()), acc->Segment(),
                    Where(acc->GeocodeStatus(), acc->Latitude(), acc->Longitude()))
               .arg(values.join(','));
  }
  // Labels are listed only when the first view is a territory map; any other view adds no lines.
  if (auto* map = dynamic_cast<TTerritoryMapView*>(project.ViewList().View(0)))
    for (const auto& e : map->TerritoryLabelLayer()->Elements())
      out << QStringLiteral("label %1 %2 %3").arg(int(e->LabelType())).arg(e->Index()).arg(e->Caption());
  // The user's words for accounts, territories, districts and reps, each in singular and plural.
  out << QStringLiteral("words %1 %2 %3 %4 %5 %6 %7 %8")
             .arg(a.Account().AccountName(), a.Account().AccountPlural(), a.Territory().TerritoryName(),
                  a.Territory().TerritoryNamePlural(), a.District().DistrictName(), a.District().DistrictNamePlural(),
                  a.Rep().RepsCalled(), a.Rep().RepsCalledPlural());
  return out;
}

// The geography sheet of the grid, and the other sheets of a workbook an
// outside tool makes: 8 sheets, or 9 with "Preferences", or 10 with "Layers"
// before it.
const char* const kMakeWorkbook = R"(
import sys
from openpyxl import Workbook
sheets, out = int(sys.argv[1]), sys.argv[2]
wb = Workbook()
ws = wb.active
ws.title = 'Clients'
ws.append(['Client ID', 'Client Name', 'Street', 'Street 2', 'City', 'State', 'Zip Code', 'Host', 'Latitude',
           'Longitude', 'Segment', 'Territory', 'Sales'])
ws.append(['C1', 'Zero lat', None, None, None, None, '27003', None, 0, 10, 'Gold', 'T1', 12.5])
ws.append(['C2', 'Exact', None, None, None, None, '27004', None, 30.75, -99.25, None, None, None])
ws = wb.create_sheet('Zip Codes')
ws.append(['Zip Code', 'Territory', 'Sales'])
ws.append(['27003', 'T1', 2.5])
ws.append(['99999', 'T1', 1])
ws = wb.create_sheet('Customer Segments')
ws.append(['Name', 'Shape', 'Size', 'Transparent', 'Fill Red', 'Fill Green', 'Fill Blue', 'Border Red',
           'Border Green', 'Border Blue'])
ws.append(['No Segment', 99, 20, None, 300, -5, 7.5, 1, 2, 3])
ws = wb.create_sheet('Territories')
ws.append(['ID', 'Name', 'District', 'Center', 'Locked', 'Fill Red', 'Fill Green', 'Fill Blue'])
ws.append(['T1', 'First', 'D1', None, 1, 10, 20, 30])
ws = wb.create_sheet('Districts')
ws.append(['Name', 'Fill Red', 'Fill Green', 'Fill Blue', 'Text Red', 'Text Green', 'Text Blue'])
ws.append(['D1', 1, 2, 3])
ws = wb.create_sheet('People')
ws.append(['ID', 'Name', 'Male', 'Territory'])
ws.append(['P1', 'Pat', 1, 'T1'])
ws = wb.create_sheet('Data Definition')
ws.append(['Name', 'Type', 'Scope', 'Prefix', 'Suffix', 'Decimals', 'Thousand', 'Red Negative', 'Show Zero',
           'Zero String'])
ws.append(['Sales', 99, 7, '$', None, 2.5, 1, None, 1, '-'])
ws = wb.create_sheet('Geography')
for row in [['Country:', 'United States'], ['Description:', 'Grid v1'], ['Unique ID:', 'GRIDZIP'],
            ['Version:', 11]]:
    ws.append(row)
if sheets == 10:
    ws = wb.create_sheet('Layers')
    ws.append(['Type', 'Index', 'Caption'])
    ws.append([1, 0, 'Name:'])
    ws.append([6, 0, 'Sales'])
if sheets >= 9:
    ws = wb.create_sheet('Preferences')
    for row in [['Account Name', 'Customer'], ['Account Name Plural', 'Customers'], ['Territory Name', 'Area'],
                ['Territory Name Plural', 'Areas'], ['District Name', 'Zone'], ['District Name Plural', 'Zones'],
                ['Rep Name', 'Agent'], ['Rep Name Plural', 'Agents']]:
        ws.append(row)
wb.save(out)
)";

// Adds a project with edge cases, a loader and a maker of outside workbooks to the project
// fixture. The temporary folder serves both as the place of the files and as the folder given to
// TPortableFormat.
class PortableFormat : public TProjectFixture {
protected:
  // The fixture's project with what the workbook's edge cases need: a
  // district named apart from its ID, a segment, an exactly located account,
  // a value too small to keep and label lines.
  std::unique_ptr<TProject> RichProject()
  {
    auto project = NewProject();
    TSalesForceAlignment& a = project->Alignment();
    // The name now differs from the ID, so a reader has to keep the two apart to put territories
    // back into their district.
    a.District().Find("D1")->SetName("North Zone");
    a.District().Find("D2")->SetColor(RGBColor(1, 2, 3));
    a.Territory().Find("West")->SetLocked(true);
    a.Territory().Find("North")->SetTextColor(RGBColor(200, 100, 50));
    a.Account().Segment().Add(std::make_unique<TSegment>("Key"))->SetShape(ssStar);
    TAccount* a1 = a.Account().Find("A1");
    // The segment is added first and then named by the account, so the name refers to an existing
    // one.
    a1->SetSegment("Key");
    // The latitude goes in as a Mercator value, the longitude as plain degrees. The workbook must
    // show both as degrees, 30.2 and -99.8.
    a1->SetLatitude(LatitudeToMercator(30.2));
    a1->SetLongitude(-99.8);
    a1->SetGeocodeStatus(gsExact);
    a1->SetStreetAddress("1 Main St");
    // Small enough to be written as an empty cell, which makes it the one value that a round trip
    // changes, from 5e-7 to 0.
    a.Zipcode().Zipcode(Code(5))->SetNumbericData(1, 5e-7);
    TDataDefinitionElement* sales = a.DataDefinition().GetData(0);
    sales->SetPrefix("$");
    sales->SetDecimals(2);
    sales->SetThousandSeparator(true);
    TSalesRep* ann = a.Rep().GetSalesRep("Ann Lee");
    ann->SetEmail("ann@example.com");
    // False is written as an empty cell, not as 0; the script below expects None in that column.
    ann->SetMale(false);
    ann->SetFullTime(0.5);
    ann->SetPerformanceRating(4);
    TTerritoryLabelLayer& labels = *project->ViewList().GetTerritoryMapView()->TerritoryLabelLayer();
    // The default labels are removed, so the Layers sheet holds just the two lines added here.
    labels.Clear();
    labels.Add(etName)->SetCaption("Name:");
    // Refers to the second numeric field, as indexes count from 0, and has no caption: the row
    // reads 6, 1 and an empty cell.
    labels.Add(etData)->SetIndex(1);
    return project;
  }

  std::unique_ptr<TProject> Load(const QString& file) { return TPortableFormat(fDir.path()).LoadFromFile(file); }

  // The number of sheets is part of the file name, so workbooks of different sizes can lie side by
  // side in one folder.
  QString MakeWorkbook(int sheets)
  {
    const QString out = Path(QStringLiteral("made%1.ptv").arg(sheets));
    const TPeerResult r = RunPeerPython(kMakeWorkbook, {QString::number(sheets), out});
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return out;
  }
};

} // namespace

TEST_F(PortableFormat, OpenpyxlReadsOurWorkbook)
{
  auto project = RichProject();
  const QString file = Path("our.ptv");
  ASSERT_EQ(TPortableFormat(fDir.path()).SaveToFile(*project, file), srWritten);
  // A successful save also gives the project its new file name.
  EXPECT_EQ(project->FileName(), file);
  // A failed assert ends Python with an exit code other than 0 and puts the row it saw on stderr,
  // which the check below prints. The workbook is passed as an open file because openpyxl refuses
  // a path whose extension it does not know. Unpacking the sheets into ten names fails by itself
  // when there are more or fewer.
  const TPeerResult r = RunPeerPython(R"(
import sys
from openpyxl import load_workbook
wb = load_workbook(open(sys.argv[1], 'rb'))
print('|'.join(wb.sheetnames))
acc, zips, seg, ter, dis, ppl, dd, geo, lay, pref = wb.worksheets
def row(ws, r, n):
    return [ws.cell(r, c).value for c in range(1, n + 1)]
assert row(acc, 1, 14) == ['Account ID', 'Account Name', 'Street', 'Street 2', 'City', 'State', 'Zip Code', 'Host',
                           'Latitude', 'Longitude', 'Segment', 'Territory', 'Sales', 'Calls'], row(acc, 1, 14)
a1 = row(acc, 2, 14)
assert a1[0] == 'A1' and a1[2] == '1 Main St' and a1[10] == 'Key' and a1[11] == 'North' and a1[12] == 100, a1
assert abs(a1[8] - 30.2) < 1e-9 and abs(a1[9] + 99.8) < 1e-9, a1
assert row(acc, 3, 12)[8:12] == [None, None, None, 'North'], row(acc, 3, 12)
assert row(zips, 1, 4) == ['Zip Code', 'Territory', 'Sales', 'Calls']
z5 = [r for r in zips.iter_rows(min_row=2, values_only=True) if r[0] == '27005'][0]
assert z5[2] == 15 and z5[3] is None, z5
assert row(seg, 2, 10)[0] == 'No Segment' and row(seg, 3, 2) == ['Key', 4], (row(seg, 2, 10), row(seg, 3, 2))
assert row(ter, 1, 3) == ['ID', 'Name', 'District']
west = [r for r in ter.iter_rows(min_row=2, values_only=True) if r[0] == 'West'][0]
north = [r for r in ter.iter_rows(min_row=2, values_only=True) if r[0] == 'North'][0]
assert west[2] == 'D2' and west[4] == 1 and north[4] is None and list(north[8:11]) == [200, 100, 50], (west, north)
assert row(dis, 1, 8) == ['Name', 'Fill Red', 'Fill Green', 'Fill Blue', 'Text Red', 'Text Green', 'Text Blue', 'ID']
assert row(dis, 2, 8)[0] == 'North Zone' and row(dis, 2, 8)[7] == 'D1', row(dis, 2, 8)
assert row(dis, 3, 4) == ['D2', 1, 2, 3], row(dis, 3, 4)
ann = row(ppl, 2, 15)
assert ann[0] == 'Ann Lee' and ann[2] is None and ann[3] == 'North' and ann[12] == 'ann@example.com', ann
assert abs(ann[10] - 30.7) < 1e-9 and ann[13] == 0.5 and ann[14] == 4, ann
assert row(dd, 2, 10) == ['Sales', 0, 2, '$', None, 2, 1, 1, None, '-'], row(dd, 2, 10)
assert row(geo, 1, 2) == ['Country:', 'United States'] and row(geo, 4, 2) == ['Version:', 11], row(geo, 4, 2)
assert row(lay, 2, 3) == [1, 0, 'Name:'] and row(lay, 3, 3) == [6, 1, None], (row(lay, 2, 3), row(lay, 3, 3))
assert row(pref, 1, 2) == ['Account Name', 'Account'] and row(pref, 8, 1) == ['Rep Name Plural'], row(pref, 1, 2)
)",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Sheets are matched with their order, which the unpacking in the script also relies on.
  EXPECT_EQ(r.fStdout.trimmed(), QStringLiteral("Accounts|Zip Codes|Customer Segments|Territories|Districts|People|"
                                                "Data Definition|Geography|Layers|Preferences"));
}

TEST_F(PortableFormat, RoundTripKeepsEveryCarriedField)
{
  auto project = RichProject();
  const QString file = Path("round.ptv");
  ASSERT_EQ(TPortableFormat(fDir.path()).SaveToFile(*project, file), srWritten);
  auto reopened = Load(file);
  EXPECT_EQ(reopened->FileName(), file);
  // Written as an empty cell, read back as 0.
  EXPECT_EQ(reopened->Alignment().Zipcode().Zipcode(Code(5))->GetNumbericData(1), 0.0);
  // The loss of the tiny value is expected and has just been checked, so the original is set to 0
  // before everything else is compared.
  project->Alignment().Zipcode().Zipcode(Code(5))->SetNumbericData(1, 0);
  const QStringList want = PortableCarried(*project), got = PortableCarried(*reopened);
  // Joined into one string, since gtest shows a line-by-line difference for long texts and so
  // points to the object that changed.
  EXPECT_EQ(got.join('\n').toStdString(), want.join('\n').toStdString());
  // The district named apart from its ID keeps its territories.
  EXPECT_EQ(reopened->Alignment().Territory().Find("North")->District()->Name(), QStringLiteral("North Zone"));
}

TEST_F(PortableFormat, AnotherProducersCopyReadsTheSame)
{
  auto project = RichProject();
  const QString file = Path("ours.ptv");
  ASSERT_EQ(TPortableFormat(fDir.path()).SaveToFile(*project, file), srWritten);
  QDir().mkpath(Path("lo"));
  // The copy has the usual extension for soffice. The converted file gets the same name, which is
  // why it goes to the folder lo and not beside its source.
  ASSERT_TRUE(QFile::copy(file, Path("copy.xlsx")));
  QProcess office;
  // A profile of its own keeps the conversion apart from a running office and from the user's
  // settings.
  office.start("soffice", {"--headless", "-env:UserInstallation=file://" + Path("profile"), "--convert-to", "xlsx",
                           "--outdir", Path("lo"), Path("copy.xlsx")});
  // Waits up to 180000 ms, three minutes, as a first start has to create the profile.
  ASSERT_TRUE(office.waitForFinished(180000)) << office.errorString().toStdString();
  ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
  ASSERT_TRUE(QFile::rename(Path("lo/copy.xlsx"), Path("theirs.ptv")));
  // Both sides are loaded from files, not taken from the project in memory. What the format itself
  // drops, such as the 5e-7, is then missing on both and does not count as a difference.
  EXPECT_EQ(PortableCarried(*Load(Path("theirs.ptv"))).join('\n').toStdString(), PortableCarried(*Load(file)).join('\n').toStdString());
}

TEST_F(PortableFormat, OutsideWorkbooksOfEightNineAndTenSheets)
{
  // Each number of sheets stands for one shape of workbook: 8 without words and labels, 9 with the
  // words, 10 with labels too.
  for (int sheets : {8, 9, 10}) {
    SCOPED_TRACE(sheets);
    const QString file = MakeWorkbook(sheets);
    EXPECT_TRUE(TPortableFormat::CanLoadFile(file, fDir.path()));
    auto p = Load(file);
    TSalesForceAlignment& a = p->Alignment();
    const TTerritoryLabelLayer& labels = *p->ViewList().GetTerritoryMapView()->TerritoryLabelLayer();
    // A new layer on the same alignment shows how many labels a map has by default, so the number
    // need not be written here.
    const TTerritoryLabelLayer defaults(&a, &p->MapZoom());
    if (sheets == 10) {
      ASSERT_EQ(labels.Count(), 2);
      EXPECT_EQ(labels.Items(0)->LabelType(), etName);
      EXPECT_EQ(labels.Items(1)->LabelType(), etData);
    } else {
      EXPECT_EQ(labels.Count(), defaults.Count());
    }
    // Without a Preferences sheet the words have to come from the first sheet, which is titled
    // Clients and has the headings Client ID and Client Name. With that sheet its words win, and
    // the accounts are Customers although the first sheet still says Clients.
    if (sheets == 8) {
      EXPECT_EQ(a.Account().AccountPlural(), QStringLiteral("Clients"));
      EXPECT_EQ(a.Account().AccountName(), QStringLiteral("Client"));
    } else {
      EXPECT_EQ(a.Account().AccountPlural(), QStringLiteral("Customers"));
      EXPECT_EQ(a.Territory().TerritoryName(), QStringLiteral("Area"));
      EXPECT_EQ(a.Rep().RepsCalledPlural(), QStringLiteral("Agents"));
    }
    // Ranges: an unknown scope or shape gives the first member, colour
    // channels are clamped, integers round half to even.
    const TDataDefinitionElement* sales = a.DataDefinition().GetData(0);
    // The row has type 99, scope 7 and 2.5 decimals. The first two are out of range and give the
    // first members; 2.5 rounds to the even 2.
    EXPECT_EQ(sales->DataType(), detNumeric);
    EXPECT_EQ(sales->DataScope(), desZipcode);
    EXPECT_EQ(sales->Decimals(), 2);
    const TSegment* none = a.Account().Segment().GetSegment(0);
    EXPECT_EQ(none->Shape(), ssRectangle);
    // From 300, -5 and 7.5: the first two are clamped to 255 and 0, and 7.5 rounds to the even 8.
    EXPECT_EQ(none->FillColor(), RGBColor(255, 0, 8));
    // An unknown segment name is created; an unknown zip row is skipped.
    ASSERT_NE(a.Account().Segment().GetSegment(QStringLiteral("Gold")), nullptr);
    EXPECT_EQ(a.Account().Find("C1")->Segment(), QStringLiteral("Gold"));
    // The row of 27003 is applied even though the next one names 99999, which the grid does not
    // have.
    EXPECT_EQ(a.Zipcode().Zipcode(Code(3))->Territory(), a.Territory().Find("T1"));
    // The Districts sheet made outside has no ID column, so D1 is found by the text of its Name
    // column.
    EXPECT_EQ(a.Territory().Find("T1")->District(), a.District().Find("D1"));
    EXPECT_EQ(a.Rep().GetSalesRep("P1")->Territory(), a.Territory().Find("T1"));
    const TAccount* exact = a.Account().Find("C2");
    // C2 has coordinates but no host, and that is enough to count as exactly located.
    EXPECT_EQ(exact->GeocodeStatus(), gsExact);
    EXPECT_NEAR(MercatorToLatitude(exact->Latitude()), 30.75, 1e-9);
  }
}

TEST_F(PortableFormat, ZeroLatitudeGetsTheSameSeededPointInItsHost)
{
  // C1 has latitude 0 and longitude 10. A latitude of 0 counts as not located, so the account gets
  // a random point in zip code 27003, the one named in its row.
  const QString file = MakeWorkbook(8);
  double first[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    // Loading draws from this generator, so it is seeded again before each run; otherwise the
    // second run would go on from where the first one stopped.
    ModelRandom().Seed(11);
    auto p = Load(file);
    const TAccount* c1 = p->Alignment().Account().Find("C1");
    const TZipcode* host = p->Alignment().Zipcode().Zipcode(Code(3));
    ASSERT_EQ(c1->HostZip(), host);
    // The status tells that the point only stands for the zip code. The longitude of 10 from the
    // file is not used either, as the point must lie inside the shape of the host.
    EXPECT_EQ(c1->GeocodeStatus(), gsZipcode);
    EXPECT_TRUE(host->Shape()->IsPointInShape(c1->Latitude(), c1->Longitude()));
    if (run == 0) {
      first[0] = c1->Latitude();
      first[1] = c1->Longitude();
    } else {
      // Compared without a tolerance, since the same seed has to give the same bits.
      EXPECT_EQ(c1->Latitude(), first[0]);
      EXPECT_EQ(c1->Longitude(), first[1]);
    }
  }
}

TEST_F(PortableFormat, DamagedWorkbooksRaiseTheirErrors)
{
  auto project = NewProject();
  TPortableFormat writer(fDir.path());
  const QString good = Path("good.ptv");
  ASSERT_EQ(writer.SaveToFile(*project, good), srWritten);
  // Makes two damaged workbooks. In the first, row 3 of People repeats the ID of row 2. The second
  // is made from a fresh load, so the duplicate is not in it, and loses every sheet from the
  // eighth on, Geography included. The slice is a copy, so deleting inside the loop does not
  // disturb it.
  const TPeerResult r = RunPeerPython(R"(
import sys
from openpyxl import load_workbook
wb = load_workbook(open(sys.argv[1], 'rb'))
people = wb['People']
people.cell(3, 1).value = people.cell(2, 1).value
wb.save(sys.argv[2])
wb = load_workbook(open(sys.argv[1], 'rb'))
for name in wb.sheetnames[7:]:
    del wb[name]
wb.save(sys.argv[3])
)",
                                      {good, Path("twice.ptv"), Path("seven.ptv")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // The detail has to name the sheet at fault, so the exception is caught and looked at instead of
  // only being expected.
  try {
    Load(Path("twice.ptv"));
    ADD_FAILURE() << "a duplicate person was read";
  } catch (const EInvalidFile& e) {
    EXPECT_STREQ(e.what(), "Loading File");
    EXPECT_TRUE(e.Detail().contains("People")) << e.Detail().toStdString();
  }
  // The same workbook gets two answers: CanLoadFile returns false without throwing, while loading
  // it raises the geography error.
  EXPECT_FALSE(TPortableFormat::CanLoadFile(Path("seven.ptv"), fDir.path()));
  EXPECT_THROW(Load(Path("seven.ptv")), EInvalidGeography);
  // A zip archive has its directory at the end, so the first 200 bytes cannot be opened as a
  // workbook.
  WriteFile(Path("cut.ptv"), ReadFile(good).left(200));
  try {
    // Here CanLoadFile throws and does not return false: the file could not be opened at all,
    // unlike one that opens but lacks sheets.
    TPortableFormat::CanLoadFile(Path("cut.ptv"), fDir.path());
    ADD_FAILURE() << "a cut workbook opened";
  } catch (const EDetailedError& e) {
    EXPECT_STREQ(e.what(), "Cannot Open File");
  }
}

TEST_F(PortableFormat, LaterSheetsOfTheAccountPluralsNameAreNumbered)
{
  auto project = NewProject();
  // The account plural names the first sheet. It equals the later People apart from case, and
  // sheet names must differ by more than that, so the later one becomes People02.
  project->Alignment().Account().SetAccountPlural("people");
  // With no labels the Layers sheet is left out, and nine sheets are expected below instead of
  // ten.
  project->ViewList().GetTerritoryMapView()->TerritoryLabelLayer()->Clear();
  TPortableFormat writer(fDir.path());
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  writer.SaveToStream(*project, buffer);
  // Every zip archive with content starts with these two letters, which shows that a workbook
  // reached the stream.
  EXPECT_TRUE(buffer.data().startsWith("PK"));
  EXPECT_EQ(writer.SheetNames().join('|'), QStringLiteral("people|Zip Codes|Customer Segments|Territories|"
                                                          "Districts|People02|Data Definition|Geography|Preferences"));
}

TEST_F(PortableFormat, UnwritableFolderOrSkippedSaveKeepsTheName)
{
  auto project = NewProject();
  // A name set beforehand shows whether a save that fails or is skipped replaces it.
  project->SetFileName(Path("before.terivane"));
  // Declared before the scope that installs it, so it is destroyed after the scope has ended.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TPortableFormat writer(fDir.path());
  // The folder is not there, so nothing can be written. The result is srFailed, and the user sees
  // one message.
  EXPECT_EQ(writer.SaveToFile(*project, Path("missing/x.ptv")), srFailed);
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fText, QStringLiteral("Cannot write file to disk"));
  WriteFile(Path("busy.ptv"), "kept");
  // The lock file marks busy.ptv as in use, which makes the save ask first. The queued no then
  // gives srSkipped, the user's choice, as distinct from srFailed.
  WriteFile(Path(".~lock.busy.ptv#"), "lock");
  prompts.QueueAnswer(false);
  EXPECT_EQ(writer.SaveToFile(*project, Path("busy.ptv")), srSkipped);
  // The content shows that the question comes before the file is opened for writing, which would
  // already have emptied it.
  EXPECT_EQ(ReadFile(Path("busy.ptv")), QByteArray("kept"));
  EXPECT_EQ(project->FileName(), Path("before.terivane"));
}
