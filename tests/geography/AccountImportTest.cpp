// The account table made from the GeoNames ZIP points, in its four forms
// (.xlsx by openpyxl, .xls, .xlsm and .csv by LibreOffice), imported into the
// national zip-code cells.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include "DataLoadFixture.h"
#include "TestSupport.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Links.h"
#include "support/Random.h"

namespace {

// Builds one account workbook from shared ZIP code data, converts it to the other three formats
// and checks what the import engine makes of them. The suite's setup does the slow work once and
// leaves the geography, a temporary folder and an error text in static members; SetUp stops a test
// when that text is not empty. Import then gives a test a fresh project and engine, so the tests
// share input files but not an imported model. Two tests compare the results with Python: openpyxl
// reads the error workbook back, and reference.json holds the expected host zip codes.
const QMap<QString, TLoadDataElementType> kAccountColumns = {
    {"ID", dtAccountID},          {"Name", dtAccountName},         {"Street", dtAccountStreet},
    {"Street 2", dtAccountStreet2}, {"City", dtAccountCity},        {"State", dtAccountState},
    {"Zip", dtAccountZipcode},    {"Segment", dtAccountSegment},   {"Latitude", dtAccountLatitude},
    {"Longitude", dtAccountLongitude}, {"Sales", dtAccountData},   {"Calls", dtAccountData},
    {"Note", dtAccountTextData},  {"Territory", dtTerritoryID},    {"District", dtDistrictID},
    {"Region", dtRegionID},       {"Rep ID", dtRepID},             {"Rep Name", dtRepName}};

// Converts with LibreOffice headless in a profile of its own.
bool Convert(const QString& source, const QString& filter, const QString& outDir, const QString& profile)
{
  // The private profile keeps this run apart from a LibreOffice that is already open, since a
  // second start on the same profile is handed to the running one. The result takes the source's
  // base name and lands in outDir, which is how accounts.xls appears beside accounts.xlsx.
  QProcess p;
  p.start("soffice", {"-env:UserInstallation=file://" + profile, "--headless", "--convert-to", filter, "--outdir",
                      outDir, source});
  // The wait is limited to three minutes and also gives false when soffice cannot be started. The
  // exit code is looked at after the wait has succeeded, because it means nothing before that.
  return p.waitForFinished(180000) && p.exitCode() == 0;
}

class AccountImport : public ::testing::Test {
protected:
  // A problem here is stored in sSetupError instead of asserted, so that SetUp can report it for
  // the test that is about to run.
  static void SetUpTestSuite()
  {
    sGeo = std::make_unique<TVoronoiBaseFile>(SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"), 0, 1, 5);
    sDir = std::make_unique<QTemporaryDir>();
    const QString dir = sDir->path();
    QFile script(TestDataPath("dataload/make_accounts.py"));
    script.open(QIODevice::ReadOnly);
    // The script's accounts.xlsx and reference.json land in the suite's folder, where the
    // conversions, Import and the Shapely test look for them.
    const TPeerResult made = RunPeerPython(QString::fromUtf8(script.readAll()),
                                           {SharedDataPath("us-zip-centroids-geonames/US.txt"),
                                            SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"),
                                            dir + "/accounts.xlsx", sGeo->fDir.filePath("old.xlsx"),
                                            dir + "/reference.json"});
    // A failed script is reported by its own error output; otherwise the geography's error counts,
    // which is empty on success.
    sSetupError = made.fExitCode == 0 ? sGeo->fError : made.fStderr;
    if (!sSetupError.isEmpty())
      return;
    const QString profile = dir + "/lo";
    // The conversions run one after another on one profile, and the first failure ends the chain.
    // The part after a colon names the export filter to use for that extension.
    if (!Convert(dir + "/accounts.xlsx", "xls", dir, profile) ||
        !Convert(dir + "/accounts.xlsx", "xlsm:Calc MS Excel 2007 VBA XML", dir, profile) ||
        !Convert(dir + "/accounts.xlsx", "csv:Text - txt - csv (StarCalc):44,34,76,1", dir, profile))
      sSetupError = "LibreOffice could not convert the account table";
  }
  static void TearDownTestSuite()
  {
    // Both hold temporary files, so they are released here and not left to the destruction of
    // statics at exit.
    sDir.reset();
    sGeo.reset();
  }
  // The skips come before the error check: absent shared data would also break the suite's setup,
  // and the tests should then be skipped, not failed.
  void SetUp() override
  {
    SKIP_WITHOUT_SHARED_DATA("us-zip-centroids-geonames/US.txt");
    SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
    ASSERT_TRUE(sSetupError.isEmpty()) << sSetupError.toStdString();
  }

  // The engine works on the project through a raw pointer. Members are destroyed in reverse order,
  // so declaring the project first makes the engine go before it.
  struct TImport {
    std::unique_ptr<TProject> fProject;
    std::unique_ptr<TLoadDataEvent> fEvent;
  };

  static TImport Import(const QString& form)
  {
    TImport out;
    // Snapshot compares coordinates to 17 digits, so whatever the import draws from this generator
    // has to repeat for each form. Without the common seed two equal tables could give different
    // points.
    ModelRandom().Seed(TRandomSource::kDefaultSeed);
    out.fProject = ProjectOn(sGeo->fFileName);
    out.fEvent = std::make_unique<TLoadDataEvent>(out.fProject.get(), nullptr, sDir->filePath("accounts." + form));
    // Sales and Calls are both mapped to dtAccountData and become two series, which Snapshot reads
    // with GetData(0) and GetData(1).
    MapColumns(*out.fEvent, kAccountColumns);
    out.fEvent->PreProcessData();
    out.fEvent->Execute({});
    return out;
  }

  // Everything the import gave, as text.
  static QStringList Snapshot(const TImport& import)
  {
    QStringList out;
    const TSalesForceAlignment& al = import.fProject->Alignment();
    // One line per account, with "-" for a missing host zip or territory. Seventeen significant
    // digits tell two different doubles apart, so even a rounding difference between the forms
    // shows.
    for (const auto& a : al.Account().AccountList())
      out << QStringList{a->ID(), a->Name(), a->StreetAddress(), a->StreetAddress2(), a->City(), a->State(),
                         a->Zipcode(), QString::number(int(a->GeocodeStatus())),
                         a->HostZip() ? a->HostZip()->ID() : "-", a->Segment(), QString::number(a->GetData(0)),
                         QString::number(a->GetData(1)), a->TextData().value(0),
                         a->Territory() ? a->Territory()->ID() : "-",
                         QString::number(a->Latitude(), 'g', 17), QString::number(a->Longitude(), 'g', 17)}
                 .join('|');
    // The letter in front keeps territories, people, missing rows, retired codes and segments
    // apart when lines are searched for in a mixed list.
    for (TTerritory* t : al.Territory().List())
      out << "T|" + t->ID() + "|" + (t->District() ? t->District()->ID() : "-") + "|" +
                 QString::number(t->Accounts().Count()) + "|" + QString::number(t->GetData(0));
    for (TSalesRep* p : al.Rep().List())
      out << "P|" + p->ID() + "|" + p->Name() + "|" + (p->Territory() ? p->Territory()->ID() : "-");
    QStringList missing;
    for (int r : *import.fEvent->MissingData())
      missing << QString::number(r);
    out << "M|" + missing.join(',');
    for (const auto& [code, replacement] : al.Zipcode().RetiredZips())
      out << "R|" + code + "|" + replacement;
    for (std::int32_t i = 0; i < al.Account().Segment().Count(); ++i)
      out << "S|" + al.Account().Segment()[i]->Name();
    return out;
  }

  static std::unique_ptr<TVoronoiBaseFile> sGeo;
  static std::unique_ptr<QTemporaryDir> sDir;
  // Empty means that the setup succeeded.
  static QString sSetupError;
};

std::unique_ptr<TVoronoiBaseFile> AccountImport::sGeo;
std::unique_ptr<QTemporaryDir> AccountImport::sDir;
QString AccountImport::sSetupError;

// The .xlsx import is the yardstick, since the other forms were converted from that workbook.
TEST_F(AccountImport, FourFormsImportAlike)
{
  const TImport xlsx = Import("xlsx");
  const QStringList expected = Snapshot(xlsx);
  for (const char* form : {"xls", "xlsm", "csv"}) {
    const QStringList got = Snapshot(Import(form));
    QStringList onlyGot, onlyExpected;
    // The differences are collected before the assertion, because it leaves the test at once. They
    // ignore order and repetition, so both lists can be empty when just the number of equal lines
    // differs.
    for (const QString& line : got)
      if (!expected.contains(line))
        onlyGot << line;
    for (const QString& line : expected)
      if (!got.contains(line))
        onlyExpected << line;
    ASSERT_EQ(got.size(), expected.size()) << form << ":\n" << onlyGot.join('\n').toStdString() << "\nexpected:\n"
                                           << onlyExpected.join('\n').toStdString();
    // Compares position by position, so the order in which accounts, territories and the rest were
    // created has to agree too.
    for (qsizetype i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i].toStdString(), expected[i].toStdString()) << form << " line " << i;
  }
}

TEST_F(AccountImport, AccountsLandWithTheirParts)
{
  const TImport x = Import("xlsx");
  const TSalesForceAlignment& al = x.fProject->Alignment();
  ASSERT_GT(al.Account().Count(), 1000);
  // Leading zeros, 12-digit numbers, accents and commas.
  EXPECT_TRUE(al.Account().Find("00122"));
  // This ID is beyond the 32-bit range and must not turn into an exponent form on its way from a
  // numeric cell to text.
  EXPECT_TRUE(al.Account().Find("100000023757"));
  const TAccount* a = al.Account().Find("A00004");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Name(), QString::fromUtf8("Café Zoë Ouzinkie, AK"));
  EXPECT_EQ(a->Segment(), "Retail");
  EXPECT_EQ(a->GetData(0), 4.5);
  EXPECT_EQ(a->TextData().value(0), "note 4");
  ASSERT_TRUE(a->Territory());
  EXPECT_EQ(a->Territory()->ID(), "T-AK");
  ASSERT_TRUE(a->Territory()->District());
  EXPECT_EQ(a->Territory()->District()->ID(), "D-A");
  ASSERT_TRUE(a->Territory()->District()->Region());
  EXPECT_EQ(a->Territory()->District()->Region()->ID(), "R1");
  // A text starting with '=' stays text.
  EXPECT_EQ(al.Account().Find("A00001")->TextData().value(0), "=HYPERLINK(\"http://x.example/1\")");
  // Two numeric series and one text series were created.
  EXPECT_EQ(al.DataDefinition().NumericCount(), 2);
  EXPECT_EQ(al.DataDefinition().AccountTextCount(), 1);
  // Vacancy words in upper case name nobody; other spellings name a person.
  EXPECT_FALSE(al.Rep().GetSalesRep("OPEN"));
  EXPECT_FALSE(al.Rep().GetSalesRep("UNASSIGNED"));
  EXPECT_TRUE(al.Rep().GetSalesRep("Vacant") || al.Rep().GetSalesRep("vacant"));
  ASSERT_TRUE(al.Rep().GetSalesRep("P-AK"));
  EXPECT_EQ(al.Rep().GetSalesRep("P-AK")->Name(), "Rep of AK");
  // The zip codes' account totals agree with their accounts.
  double hosted = 0, total = 0;
  for (const auto& acc : al.Account().AccountList())
    total += acc->GetData(0);
  for (const auto& z : al.Zipcode().ZipcodeList())
    hosted += z->GetAccountData(0);
  // Both sums hold the same sales added in a different order, hence the small tolerance. An
  // account whose sales reached no zip code would make the first sum differ.
  EXPECT_NEAR(hosted, total, 1e-6);
  // The military ZIPs abroad are retired codes without a replacement and
  // their rows are listed.
  EXPECT_GE(al.Zipcode().RetiredZips().size(), 6);
  EXPECT_EQ(al.Zipcode().RetiredZips().value("09001"), "No Replacement");
  const std::vector<int>& missing = *x.fEvent->MissingData();
  EXPECT_EQ(missing.front(), 1);
  EXPECT_TRUE(std::is_sorted(missing.begin(), missing.end()));
  // Row 1, the header, is in the list as well, so more than six entries means at least six data
  // rows.
  EXPECT_GT(missing.size(), 6u);
}

TEST_F(AccountImport, ErrorWorkbookOfTheImportHoldsTheRowsNotImported)
{
  const TImport x = Import("xlsx");
  // Replaces the opening of files for the export below, so that the test starts no spreadsheet
  // program.
  SetUrlOpener([](const QUrl&) { return true; });
  const QString out = sDir->filePath("Import Errors.xlsx");
  ASSERT_TRUE(x.fEvent->ExportErrors(out));
  SetUrlOpener({});
  QStringList expected;
  TkvXLSFile& source = x.fEvent->XLS();
  // Numbers go through a 64-bit integer, so that 100000023757 is written in full, as Python prints
  // it. Columns 1, 2 and 7 here are the indexes 0, 1 and 6 in the script.
  const auto text = [&](int r, int c) {
    const TCellValue v = source.GetCellValue(r, c);
    return v.fKind == TCellValueKind::Number ? QString::number(qint64(v.fNumber)) : source.GetStringFromCell(r, c);
  };
  // The list starts with the header row, so the first expected line is the headings, just as in
  // the exported workbook.
  for (int r : *x.fEvent->MissingData())
    expected << text(r, 1) + "|" + text(r, 2) + "|" + text(r, 7);
  const TPeerResult peer = RunPeerPython(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(max_col=7):
    print("|".join("" if row[i].value is None else str(row[i].value) for i in (0, 1, 6)))
)",
                                         {out});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed().toStdString(), expected.join('\n').toStdString());
}

TEST_F(AccountImport, HostsOfRowsWithCoordinatesAgreeWithShapely)
{
  const TImport x = Import("xlsx");
  QFile f(sDir->filePath("reference.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject reference = QJsonDocument::fromJson(f.readAll()).object();
  // Keeps an empty or cut-off reference from passing the loop below without a comparison.
  ASSERT_GT(reference.size(), 400);
  int checked = 0;
  for (auto it = reference.begin(); it != reference.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    const QString host = entry.value("host").toString();
    // The reference settles on no single host for these rows, so there is nothing to compare.
    if (host == "ambiguous")
      continue;
    const TAccount* a = x.fProject->Alignment().Account().Find(entry.value("id").toString());
    // A null host means the coordinates lead to no zip code. The account may then be absent or
    // placed by other means, but not count as exactly located. The test asks for null itself,
    // since toString turns null into an empty text.
    if (entry.value("host").isNull()) {
      EXPECT_TRUE(!a || a->GeocodeStatus() != gsExact) << it.key().toStdString();
      continue;
    }
    ASSERT_TRUE(a) << it.key().toStdString();
    EXPECT_EQ(a->GeocodeStatus(), gsExact) << it.key().toStdString();
    ASSERT_TRUE(a->HostZip()) << it.key().toStdString();
    EXPECT_EQ(a->HostZip()->ID().toStdString(), host.toStdString()) << "row " << it.key().toStdString();
    ++checked;
  }
  // Counts the rows whose host was really compared; ambiguous and null entries were passed over
  // before the counter.
  EXPECT_GT(checked, 400);
}

}  // namespace
