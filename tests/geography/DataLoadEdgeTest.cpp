// The engine's rules, case by case, on a 4 × 4 grid geography.

#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

#include "DataLoadFixture.h"
#include "TestSupport.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Prompts.h"

namespace {

using TEdgeRows = std::vector<std::vector<TCellValue>>;
using TTypes = QMap<QString, TLoadDataElementType>;

// Feeds small tables to the import engine and checks what it leaves in the model. Event writes the
// rows to a workbook and maps the columns by header; Run executes the import as well. Reported row
// numbers are sheet rows, so with the header in row 1 the first data row is 2. Several imports in
// one test work on the same project, so a later one meets what the earlier ones created. The grid
// is made on the first call and shared, while SetUp opens a new project on its file for each test.
TGridGeography& EdgeGrid()
{
  static TGridGeography grid;
  return grid;
}

class DataLoad : public ::testing::Test {
protected:
  void SetUp() override
  {
    fProject = ProjectOn(EdgeGrid().fFileName);
    // Exports open their result through this hook; here the path is noted in fOpened instead. The
    // function holds a pointer to the fixture, so TearDown has to remove it before the fixture is
    // gone.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }
  void TearDown() override { SetUrlOpener({}); }

  TSalesForceAlignment& Al() { return fProject->Alignment(); }

  // An engine on the rows (row 1 the header), columns mapped by header text.
  std::unique_ptr<TLoadDataEvent> Event(const TEdgeRows& rows, const TTypes& types, const QString& name = "t.xlsx")
  {
    // The table is written to the test's own folder. With the default name a later call writes
    // over the earlier table.
    auto e = std::make_unique<TLoadDataEvent>(fProject.get(), nullptr, WriteTable(fDir.filePath(name), rows));
    MapColumns(*e, types);
    return e;
  }
  std::unique_ptr<TLoadDataEvent> Run(const TEdgeRows& rows, const TTypes& types)
  {
    auto e = Event(rows, types);
    e->Execute({});
    return e;
  }
  // Places the person at the first zip code of the grid and gives the pointer back so that a test
  // can look at it after the import.
  TSalesRep* AddRep(const QString& id)
  {
    return Al().Rep().Add(std::make_unique<TSalesRep>(id, Al().Zipcode().Zipcode(0)));
  }
  static std::vector<std::int32_t> Missing(const TLoadDataEvent& e) { return *e.MissingData(); }

  QTemporaryDir fDir;
  std::unique_ptr<TProject> fProject;
  QStringList fOpened;
};

TEST_F(DataLoad, NumericSeriesAddUpOrTakeTheLastRow)
{
  const TTypes types = {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Sales", dtAccountData}};
  // A new series adds up repeated rows of an account: 5 + 7 = 12, and the zip code that hosts the
  // account shows the same total.
  Run({{"ID", "Zip", "Sales"}, {"A", "10000", 5}, {"A", "10000", 7}, {"B", "10001", 1}}, types);
  EXPECT_EQ(Al().Account().Find("A")->GetData(0), 12);
  EXPECT_EQ(Al().Zipcode().Zipcode("10000")->GetAccountData(0), 12);
  EXPECT_EQ(Al().DataDefinition().GetData(0)->DataScope(), desAccount);

  // This import goes into the existing series 0 instead of a new one. Merging takes the last row,
  // so A ends at 7 and not at 12 or 19, and B, which is not in the table, goes back to 0.
  auto merged = Event({{"ID", "Zip", "Sales"}, {"A", "10000", 5}, {"A", "10000", 7}}, types);
  merged->NumericDataElements()[0]->SetMergeIndex(0);
  merged->NumericDataElements()[0]->SetNewDataSeries(false);
  ASSERT_TRUE(merged->CanMergeData());
  merged->Execute({});
  EXPECT_EQ(Al().DataDefinition().NumericCount(), 1);
  EXPECT_EQ(Al().Account().Find("A")->GetData(0), 7);
  EXPECT_EQ(Al().Account().Find("B")->GetData(0), 0);
  EXPECT_EQ(Al().Zipcode().Zipcode("10001")->GetAccountData(0), 0);

  // The zip-code pass: a new series adds up; merged with Reset it takes the
  // row and clears the others, the accounts keep their values.
  const TTypes zipTypes = {{"Zip", dtZipcodeID}, {"Pop", dtZipcodeNumericData}};
  // Sales is series 0, so Pop becomes series 1, where 3 + 4 = 7.
  Run({{"Zip", "Pop"}, {"10000", 3}, {"10000", 4}, {"10002", 1}}, zipTypes);
  EXPECT_EQ(Al().Zipcode().Zipcode("10000")->GetNumbericData(1), 7);
  auto zipMerged = Event({{"Zip", "Pop"}, {"10000", 4}}, zipTypes);
  zipMerged->NumericDataElements()[0]->SetMergeIndex(0);
  zipMerged->NumericDataElements()[0]->SetNewDataSeries(false);
  zipMerged->Execute({});
  EXPECT_EQ(Al().Zipcode().Zipcode("10000")->GetNumbericData(0), 4);
  EXPECT_EQ(Al().Zipcode().Zipcode("10002")->GetNumbericData(0), 0);
  // The series held account data alone before; now it also carries values of the zip codes
  // themselves, so its scope widens from desAccount to desBoth.
  EXPECT_EQ(Al().DataDefinition().GetData(0)->DataScope(), desBoth);
  EXPECT_EQ(Al().Account().Find("A")->GetData(0), 7);
}

TEST_F(DataLoad, AccountRowsWithoutLocationAreListedAndDeleted)
{
  const TTypes types = {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Lat", dtAccountLatitude},
                        {"Lon", dtAccountLongitude}, {"Street", dtAccountStreet}, {"Street 2", dtAccountStreet2}};
  // The model keeps latitudes in Mercator units while a table holds degrees. The point that is to
  // lie at 25.15 in the model is therefore converted first, and the check on D expects 25.15
  // again.
  const double lat = MercatorToLatitude(25.15);
  auto e = Run({{"ID", "Zip", "Lat", "Lon", "Street", "Street 2"},
                {"A", "10000", TCellValue(), TCellValue(), "1 Main", "Suite 1"},
                {"B", "99999", 0, 0},
                {"", "10000"},
                {"C", "99999", lat, -119.85},
                {"D", "10000", lat, -119.85},
                {"E", "20000"}},
               types);
  // Row 1 is the header, row 3 is B with an unknown code and the coordinates 0, 0, and row 4 has
  // no ID. C, with the same unknown code, is kept because its coordinates are usable.
  EXPECT_EQ(Missing(*e), (std::vector<std::int32_t>{1, 3, 4}));
  EXPECT_FALSE(Al().Account().Find("B"));
  const TAccount* a = Al().Account().Find("A");
  // A has a code but no coordinates, so it gets a point inside that zip code and the status says
  // that the place came from the code.
  EXPECT_EQ(a->GeocodeStatus(), gsZipcode);
  EXPECT_EQ(a->StreetAddress2(), "Suite 1");
  EXPECT_TRUE(Al().Zipcode().Zipcode("10000")->IsPointInZip(TGeoPoint(a->Longitude(), a->Latitude()), 0));
  // Coordinates in a zip code the file does not know.
  EXPECT_EQ(Al().Account().Find("C")->GeocodeStatus(), gsExact);
  EXPECT_EQ(Al().Account().Find("C")->HostZip()->ID(), "10005");
  // Coordinates far from the file's zip code win.
  EXPECT_EQ(Al().Account().Find("D")->HostZip()->ID(), "10005");
  EXPECT_NEAR(Al().Account().Find("D")->Latitude(), 25.15, 1e-9);
  // A retired code: the unit at its place, recorded.
  EXPECT_EQ(Al().Account().Find("E")->HostZip()->ID(), "10005");
  EXPECT_EQ(Al().Account().Find("E")->Zipcode(), "20000");
  EXPECT_EQ(Al().Zipcode().RetiredZips().value("20000"), "10005");
  // The unassigned segment is highlighted when no segment came.
  EXPECT_EQ(Al().Account().Segment()[0]->FillColor(), TColor(0xFF00000Du));
  EXPECT_FALSE(Al().Account().Segment()[0]->Transparent());

  // Street 2 is read only together with Street.
  auto onlySecond = Run({{"ID", "Zip", "Street 2"}, {"F", "10001", "Suite 9"}},
                        {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Street 2", dtAccountStreet2}});
  EXPECT_EQ(Al().Account().Find("F")->StreetAddress2(), "");
}

TEST_F(DataLoad, AccountsJoinTerritoriesAndPeople)
{
  TTerritory* t = new TTerritory("T0", 0, 1);
  Al().Territory().Add(t, true);
  // Gives 10003 to T0 before the import, so that account C, whose row names no territory, has one
  // to inherit from its host zip code.
  t->AssignZips(Al().Zipcode().Zipcode("10003"), false, nullptr, true);
  const TTypes types = {{"ID", dtAccountID},      {"Zip", dtAccountZipcode}, {"Terr", dtTerritoryID},
                        {"Dist", dtDistrictID},  {"Reg", dtRegionID},       {"Rep", dtRepID},
                        {"Rep Name", dtRepName}, {"Segment", dtAccountSegment}};
  // The three rows vary what is blank: A is complete, B has no district, and C has no territory.
  // The last word on levels depends on this, because a level is linked through the one below it.
  Run({{"ID", "Zip", "Terr", "Dist", "Reg", "Rep", "Rep Name", "Segment"},
       {"A", "10000", "T1", "D1", "R1", "VACANT", "x", "Retail"},
       {"B", "10001", "T1", "", "R2", "Vacant", "Val", "Retail"},
       {"C", "10003", "", "D9", "R9", "Open", "", "Clinic"}},
      types);
  TTerritory* t1 = Al().Territory().Find("T1");
  ASSERT_TRUE(t1);
  EXPECT_EQ(Al().Account().Find("A")->Territory(), t1);
  // Row B names T1 again with an empty district, and this does not take away the district that row
  // A gave.
  EXPECT_EQ(t1->District()->ID(), "D1");
  EXPECT_EQ(t1->District()->Region()->ID(), "R1");
  EXPECT_FALSE(Al().Region().Find("R2"));   // no district on that row
  EXPECT_FALSE(Al().District().Find("D9"));  // no territory on that row
  EXPECT_EQ(Al().Account().Find("C")->Territory(), t);  // the host zip's territory
  // In upper case the word marks a vacancy and creates nobody, even with a name beside it.
  // "Vacant" and "Open" are taken as IDs of people in an account table.
  EXPECT_FALSE(Al().Rep().GetSalesRep("VACANT"));
  ASSERT_TRUE(Al().Rep().GetSalesRep("Vacant"));
  EXPECT_EQ(Al().Rep().GetSalesRep("Vacant")->Territory(), t1);
  EXPECT_TRUE(Al().Rep().GetSalesRep("Open"));
  // The unassigned segment that exists from the start, plus Retail and Clinic.
  EXPECT_EQ(Al().Account().Segment().Count(), 3);
}

TEST_F(DataLoad, RetiredCodesInTheZipcodePass)
{
  // The codes cover a retired code with a replacement, one that is unknown, a blank one and 20002,
  // which is retired without a replacement. The first row's territory goes to the replacement,
  // 10005.
  auto e = Run({{"Zip", "Terr", "Rep"},
                {"20000", "T1", "Vacant"},
                {"20001", "T2", "open"},
                {"99999", "T3", ""},
                {"", "T3", ""},
                {"20002", "T3", ""},
                {"10001", "T2", "P2"}},
               {{"Zip", dtZipcodeID}, {"Terr", dtTerritoryID}, {"Rep", dtRepID}});
  EXPECT_EQ(Al().Zipcode().Zipcode("10005")->Territory()->ID(), "T1");
  // Besides the header these are 99999, the blank code and 20002. A retired code that has a
  // replacement counts as imported and is not listed.
  EXPECT_EQ(Missing(*e), (std::vector<std::int32_t>{1, 4, 5, 6}));
  // P2 is the one person. In a zip code table "Vacant" and "open" create nobody, unlike in an
  // account table, where such spellings are IDs.
  EXPECT_EQ(Al().Rep().Count(), 1);
  EXPECT_EQ(Al().Rep().GetSalesRep("P2")->Territory()->ID(), "T2");
  // In the order met.
  std::vector<TRetiredZips::TPair> pairs(Al().Zipcode().RetiredZips().begin(), Al().Zipcode().RetiredZips().end());
  ASSERT_GE(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], TRetiredZips::TPair("20000", "10005"));
  EXPECT_EQ(pairs.back(), TRetiredZips::TPair("20002", "No Replacement"));

  ASSERT_TRUE(e->ExportRetired(fDir.filePath("Retired.xlsx")));
  EXPECT_EQ(fOpened, QStringList{fDir.filePath("Retired.xlsx")});
  // Prints each cell with its type and then whether the first cell is bold. The type "s" shows
  // that the codes are stored as text, and just the header row is expected in bold.
  const TPeerResult peer = RunPeerPython(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(ws.title)
for row in ws.iter_rows():
    print("|".join("%s:%s" % (c.value, c.data_type) for c in row), row[0].font.b)
)",
                                         {fDir.filePath("Retired.xlsx")});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  QStringList expected = {"Retired Zip Codes", "Retired:s|Replacement:s True"};
  for (const auto& [code, replacement] : pairs)
    expected << code + ":s|" + replacement + ":s False";
  EXPECT_EQ(peer.fStdout.trimmed().toStdString(), expected.join('\n').toStdString());

  // An empty record writes nothing.
  auto none = Run({{"Zip"}, {"10002"}}, {{"Zip", dtZipcodeID}});
  EXPECT_FALSE(none->ExportRetired(fDir.filePath("None.xlsx")));
  EXPECT_FALSE(QFile::exists(fDir.filePath("None.xlsx")));
}

TEST_F(DataLoad, ZipcodeTerritoriesTakeTheirUnassignedAccounts)
{
  // Leaves A without a territory and puts B into T9, both in zip code 10000.
  Run({{"ID", "Zip", "Terr"}, {"A", "10000", ""}, {"B", "10000", "T9"}},
      {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Terr", dtTerritoryID}});
  Run({{"Zip", "Terr", "Dist", "Reg", "Rep", "Rep Name"}, {"10000", "T1", "D1", "R1", "P1", "Pat"}},
      {{"Zip", dtZipcodeID}, {"Terr", dtTerritoryID}, {"Dist", dtDistrictID}, {"Reg", dtRegionID},
       {"Rep", dtRepID}, {"Rep Name", dtRepName}});
  TTerritory* t1 = Al().Territory().Find("T1");
  EXPECT_EQ(Al().Zipcode().Zipcode("10000")->Territory(), t1);
  // Assigning the zip code to T1 brings along the account that had no territory; B keeps the one
  // it was given.
  EXPECT_EQ(Al().Account().Find("A")->Territory(), t1);
  EXPECT_EQ(Al().Account().Find("B")->Territory()->ID(), "T9");
  EXPECT_EQ(t1->District()->Region()->ID(), "R1");
  EXPECT_EQ(Al().Rep().GetSalesRep("P1")->Name(), "Pat");
  EXPECT_EQ(Al().Rep().GetSalesRep("P1")->Territory(), t1);
  // The territory's outline has to exist after the import, made from the zip code it received.
  EXPECT_TRUE(t1->Shape() && t1->Shape()->Count() > 0);
}

TEST_F(DataLoad, AssignmentFilesLinkLevelsAndPeople)
{
  // Without account or zip code columns the rows link districts, regions and people directly. The
  // person goes to the lowest level that the row names: a district in the first row, a region in
  // the last, where the district is blank.
  auto e = Run({{"Dist", "Reg", "Rep"}, {"D1", "R1", "Vacant"}, {"D2", "R1", "VACANT"}, {"", "R3", "M3"}},
               {{"Dist", dtDistrictID}, {"Reg", dtRegionID}, {"Rep", dtRepID}});
  // Just the header is listed: a vacancy and a blank district are not reasons to leave a row out.
  EXPECT_EQ(Missing(*e), std::vector<std::int32_t>{1});
  EXPECT_EQ(Al().District().Find("D2")->Region()->ID(), "R1");
  ASSERT_TRUE(Al().Rep().GetSalesRep("Vacant"));
  EXPECT_EQ(Al().Rep().GetSalesRep("Vacant")->District()->ID(), "D1");
  EXPECT_FALSE(Al().Rep().GetSalesRep("VACANT"));
  EXPECT_EQ(Al().Rep().GetSalesRep("M3")->Region()->ID(), "R3");
  // The table gives no place for the people, so they are put at the first zip code that is not a
  // point.
  EXPECT_EQ(Al().Rep().GetSalesRep("Vacant")->HostZip(), Al().Zipcode().FirstNonePoint());
}

TEST_F(DataLoad, PersonIDsAreRetriedInUpperAndLowerCase)
{
  AddRep("ABC");
  AddRep("xyz");
  AddRep("Mno");
  // The ID is looked up as written, then in the other cases. "abc" finds ABC and "XYZ" finds xyz,
  // but "MNO" does not find the mixed "Mno", so a new person is created.
  auto e = Run({{"ID", "Email"}, {"abc", "a@x"}, {"XYZ", "x@x"}, {"MNO", "m@x"}, {"", "e@x"}, {"OPEN", "o@x"}},
               {{"ID", dtRepID}, {"Email", dtRepEmail}});
  EXPECT_EQ(Al().Rep().GetSalesRep("ABC")->Email(), "a@x");
  EXPECT_EQ(Al().Rep().GetSalesRep("xyz")->Email(), "x@x");
  EXPECT_EQ(Al().Rep().GetSalesRep("Mno")->Email(), "");
  ASSERT_TRUE(Al().Rep().GetSalesRep("MNO"));
  EXPECT_EQ(Al().Rep().GetSalesRep("MNO")->Email(), "m@x");
  EXPECT_FALSE(Al().Rep().GetSalesRep("OPEN"));
  // Row 5 has no ID. Row 6, with the vacancy word OPEN, creates nobody but is not listed as left
  // out.
  EXPECT_EQ(Missing(*e), (std::vector<std::int32_t>{1, 5}));
}

TEST_F(DataLoad, JobTitlesSetRolesAndCreateAssignments)
{
  // The titles are kept in the data folder beyond a single import, so a file left by an earlier
  // run could change the levels checked here.
  QFile::remove(GetDataFolder("Terivane") + "Job Titles.json");
  // This person exists before the import, to be compared with NEW, who has the same title but is
  // created by it.
  TSalesRep* old = AddRep("OLD");
  // One Unit column serves three levels: the person's job title decides whether D9, R7 or T7 is a
  // district, a region or a territory.
  auto e = Event({{"ID", "Title", "Unit", "Zip", "Lat", "Lon"},
                  {"NEW", "Area Manager", "D9", "10002", TCellValue(), TCellValue()},
                  {"OLD", "Area Manager", "", "10002"},
                  {"BIG", "Chief", "R7", "10002"},
                  {"REP", "Sales Rep", "T7", "10003", MercatorToLatitude(25.15), -119.85}},
                 {{"ID", dtRepID}, {"Title", dtRepJobTitle}, {"Unit", dtRepTerrDistRegAssignment},
                  {"Zip", dtRepZipcode}, {"Lat", dtRepLatitude}, {"Lon", dtRepLongitude}});
  // The names for managers are set before the titles are loaded, because they become titles
  // themselves with levels 1 and 2.
  Al().Rep().SetDMsCalled("District Manager");
  Al().Rep().SetRMsCalled("Regional Manager");
  e->LoadJobTitles();
  EXPECT_EQ(e->JobTitlesDB()->at("SR"), 0);
  EXPECT_EQ(e->JobTitlesDB()->at("District Manager"), 1);
  EXPECT_EQ(e->JobTitlesDB()->at("RM"), 2);
  // Area Manager and Chief are not among the built-in words, so their levels, 1 for district and 2
  // for region, are supplied before Execute needs them.
  for (const auto& [name, level] : {std::pair<QString, int>{"Area Manager", 1}, {"Chief", 2}}) {
    e->JobTitleList().push_back(std::make_unique<TRepJobTitle>(name));
    e->JobTitleList().back()->SetLevel(level);
  }
  e->Execute({});
  TSalesRep* fresh = Al().Rep().GetSalesRep("NEW");
  EXPECT_TRUE(fresh->IsDistrictManager());
  // A person created with a manager's title is a manager and nothing else. OLD was a rep already,
  // keeps that role and gains the new one.
  EXPECT_FALSE(fresh->IsRep());
  EXPECT_EQ(fresh->District()->ID(), "D9");
  EXPECT_EQ(fresh->HostZip()->ID(), "10002");
  EXPECT_TRUE(old->IsRep());
  EXPECT_TRUE(old->IsDistrictManager());
  EXPECT_EQ(old->HostZip()->ID(), "10002");
  EXPECT_EQ(Al().Rep().GetSalesRep("BIG")->Region()->ID(), "R7");
  TSalesRep* rep = Al().Rep().GetSalesRep("REP");
  EXPECT_EQ(rep->Territory()->ID(), "T7");
  EXPECT_EQ(rep->GeocodeStatus(), gsExact);
  // The row names 10003, but its coordinates lie in 10005, and the coordinates win.
  EXPECT_EQ(rep->HostZip()->ID(), "10005");
  EXPECT_NEAR(rep->Latitude(), 25.15, 1e-9);

  // Checks the saved file from outside: it must start with the UTF-8 mark, be indented, and hold
  // whole numbers. The printed levels cover the two supplied titles and two built-in ones.
  const TPeerResult peer = RunPeerPython(R"(
import sys, json
with open(sys.argv[1], encoding="utf-8-sig") as f:
    raw = f.read()
data = json.loads(raw)
assert open(sys.argv[1], "rb").read(3) == b"\xef\xbb\xbf"
assert "\n  " in raw
assert all(type(v) is int for v in data.values())
print(data["Area Manager"], data["Chief"], data["Sales Rep"], data["DM"])
)",
                                         {GetDataFolder("Terivane") + "Job Titles.json"});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed(), "1 2 0 1");
  // Read back next time; a member that is not a number reads as 0.
  QFile f(GetDataFolder("Terivane") + "Job Titles.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xEF\xBB\xBF{\"Chief\": 2, \"Odd\": \"x\"}");
  f.close();
  auto again = Event({{"ID"}}, {});
  again->LoadJobTitles();
  EXPECT_EQ(again->JobTitlesDB()->at("Chief"), 2);
  EXPECT_EQ(again->JobTitlesDB()->at("Odd"), 0);
  // The file lies in a folder that other tests use too, so it must not stay behind.
  QFile::remove(f.fileName());
}

TEST_F(DataLoad, AFailedJobTitlesSaveIsReportedAndTheImportGoesOn)
{
  const QString path = GetDataFolder("Terivane") + "Job Titles.json";
  QFile::remove(path);
  QDir().mkpath(path);  // a folder in the file's place
  TScriptedPrompts prompts;
  // The prompts object records messages instead of showing them. It is local, so the hook is
  // cleared before the function ends.
  SetPrompts(&prompts);
  auto e = Event({{"ID", "Title"}, {"P1", "Sales Rep"}}, {{"ID", dtRepID}, {"Title", dtRepJobTitle}});
  AddRep("X");
  e->LoadJobTitles();
  e->Execute({});
  SetPrompts(nullptr);
  // The folder is reported once, and kept beside the saved titles.
  EXPECT_TRUE(QFileInfo(path + ".damaged").isDir());
  EXPECT_TRUE(QFileInfo(path).isFile());
  QDir(path + ".damaged").removeRecursively();
  QFile::remove(path);
  EXPECT_TRUE(Al().Rep().GetSalesRep("P1"));
  // Two messages are expected: first an error that names the file, then one that names the
  // .damaged path to which the folder was moved.
  ASSERT_EQ(prompts.fRecords.size(), 2u);
  EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains("Job Titles.json"));
  EXPECT_TRUE(prompts.fRecords[1].fText.contains("Job Titles.json.damaged"));
}

TEST_F(DataLoad, GenderFromTheNameLists)
{
  const QString folder = GetDataFolder("Terivane");
  QDir().mkpath(folder);
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // The lists differ on purpose in byte mark, line ends and case, and Jordan stands in both of
  // them.
  write("Females.txt", "\xEF\xBB\xBFMary\r\nJordan\r\n");
  write("Males.txt", "JORDAN\n");
  AddRep("Z");
  Run({{"ID", "Name", "Email"},
       {"1", "Mary Smith", ""},
       {"2", "Smith, Mary", ""},
       {"3", "Smith Jordan", ""},
       {"4", "Jordan Smith", ""}},
      {{"ID", dtRepID}, {"Name", dtRepName}, {"Email", dtRepEmail}});
  QFile::remove(folder + "Females.txt");
  QFile::remove(folder + "Males.txt");
  // Looks a person up by name. A name that is missing is recorded as a failure, and the value
  // returned then has no meaning.
  const auto male = [&](const char* name) {
    for (TSalesRep* p : Al().Rep().List())
      if (p->Name() == name)
        return p->Male();
    ADD_FAILURE() << name;
    return true;
  };
  EXPECT_FALSE(male("Mary Smith"));
  EXPECT_FALSE(male("Smith, Mary"));
  // Without a comma the first word is the first name. Smith is in neither list, and the person is
  // taken as male; Jordan is in both lists, and the female one wins.
  EXPECT_TRUE(male("Smith Jordan"));
  EXPECT_FALSE(male("Jordan Smith"));
}

TEST_F(DataLoad, NameIsIDFollowsTheColumns)
{
  auto same = Event({{"Person", "Zip"}, {"Pat", "10000"}}, {{"Person", dtRepID}, {"Zip", dtRepZipcode}});
  // One column serves as ID and as name: the element is copied under the second type, which the
  // mapping by header cannot express.
  same->AddElement(std::make_unique<TLoadDataElement>(*same->ElementOf(dtRepID), dtRepName));
  same->Execute({});
  EXPECT_TRUE(Al().Rep().NameIsID());

  // A second project is needed, because the flag was just set in the first one.
  auto project = ProjectOn(EdgeGrid().fFileName);
  TLoadDataEvent apart(project.get(), nullptr,
                       WriteTable(fDir.filePath("apart.xlsx"), {{"ID", "Name", "Zip"}, {"P1", "Pat", "10000"}}));
  MapColumns(apart, {{"ID", dtRepID}, {"Name", dtRepName}, {"Zip", dtRepZipcode}});
  apart.Execute({});
  EXPECT_FALSE(project->Alignment().Rep().NameIsID());
  EXPECT_EQ(project->Alignment().Rep().GetSalesRep("P1")->Name(), "Pat");
}

TEST_F(DataLoad, DistinctValuesAndDuplicates)
{
  auto e = Event({{"Terr", "Rep", " Lead"}, {"a", "Vacant", 1}, {"a", "OPEN", 1}, {"A", "unassigned", 1},
                  {"b", "P", 1}, {"  ", "P", 1}},
                 {{"Terr", dtTerritoryID}, {"Rep", dtRepID}});
  EXPECT_EQ(e->Elements().size(), 3u);
  EXPECT_EQ(e->Elements()[2]->Name(), " Lead");
  e->PreProcessData();
  // The values are a, a, A, b and a blank: three distinct ones, since case counts and blanks do
  // not, and one repetition of "a".
  EXPECT_EQ(e->TerritoryCount(), 3);
  EXPECT_EQ(e->TerritoryDuplicates(), 1);
  // The vacancy words are passed over in whatever case, which leaves P once and one duplicate of
  // it.
  EXPECT_EQ(e->PersonnelCount(), 1);
  EXPECT_EQ(e->PersonnelDuplicates(), 1);
  EXPECT_EQ(e->RecordCount(), 5);
  EXPECT_EQ(e->AccountCount(), 0);
}

TEST(DataLoadText, UserTextsByMarkThenUtf8ThenWindows1252)
{
  EXPECT_EQ(DecodeUserText("\xEF\xBB\xBFZo\xC3\xAB"), QString::fromUtf8("Zoë"));
  // The length is given because the UTF-16 text contains zero bytes, and without it the array
  // would end after the Z.
  EXPECT_EQ(DecodeUserText(QByteArray("\xFF\xFEZ\0o\0", 6)), "Zo");
  EXPECT_EQ(DecodeUserText("Zo\xC3\xAB"), QString::fromUtf8("Zoë"));
  // The byte EB followed by a space is not valid UTF-8, so the text is read as Windows-1252, where
  // EB is ë and 80 is the euro sign.
  EXPECT_EQ(DecodeUserText("Zo\xEB \x80"), QString::fromUtf8("Zoë €"));
}

TEST_F(DataLoad, ANewHeaderRowEmptiesTheMapping)
{
  auto e = Event({{"ID", "Sales"}, {"Zip", "Note"}, {"A", 1}}, {{"ID", dtAccountID}, {"Sales", dtAccountData}});
  ASSERT_EQ(e->NumericDataElements().size(), 1u);
  // The new header row takes effect with the next LoadData. The old mapping belonged to other
  // columns, so the series, the type lookup and the set of types all have to be empty afterwards.
  e->SetHeaderRow(2);
  e->LoadData();
  EXPECT_TRUE(e->NumericDataElements().empty());
  EXPECT_TRUE(e->TypeToElement().empty());
  EXPECT_TRUE(e->ElementTypeSet().Empty());
  EXPECT_EQ(e->Elements()[1]->Name(), "Note");
  // A job-title file whose root is no object gives the level words only.
  QFile f(GetDataFolder("Terivane") + "Job Titles.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[1, 2]");
  f.close();
  e->LoadJobTitles();
  QFile::remove(f.fileName());
  EXPECT_EQ(e->JobTitlesDB()->size(), 2u);  // "Sales Rep" and "SR"
}

TEST_F(DataLoad, MappingChecksAndCaptions)
{
  // There are no data rows, since the check depends on which types are mapped and not on values.
  const TEdgeRows header = {{"a", "b", "c"}};
  const struct {
    TTypes fTypes;
    bool fSufficient;
    const char* fTitle;
    const char* fText;
    const char* fCaption;
  } cases[] = {
      {{}, false, "Nothing To Import", "Drag the field on the left over to the categories on the right", ""},
      {{{"a", dtTerritoryID}, {"b", dtRepName}}, false, "Nothing To Import",
       "Drag the field on the left over to the categories on the right", ""},
      {{{"a", dtTerritoryID}, {"b", dtRepID}}, true, "", "", "Territory Assignments"},
      {{{"a", dtRegionID}, {"b", dtRegionName}}, true, "", "", "Region Assignments"},
      {{{"a", dtDistrictName}, {"b", dtRepID}}, true, "", "", "District Assignments"},
      {{{"a", dtAccountCity}}, false, "Account Data Import", "Account name or ID field required", "Account Data"},
      {{{"a", dtAccountID}}, false, "Account Data Import",
       "We need to know the locations of the accounts. Please define the zip code field, or account latitude and "
       "longitude",
       "Account Data"},
      {{{"a", dtAccountName}, {"b", dtAccountLatitude}, {"c", dtAccountLongitude}}, true, "", "", "Account Data"},
      {{{"a", dtZipcodeNumericData}}, false, "Zip Code Data Import", "Need the zip code ID to import zip code data",
       "Zip Code Data"},
      {{{"a", dtRepEmail}}, false, "Personnel Data Import", "Need a persons's name or ID field", "Personnel Data"},
      {{{"a", dtRepID}, {"b", dtRepEmail}}, false, "Personnel Data Import",
       "Need a person's zip code field, or their latitude and longitude", "Personnel Data"},
      {{{"a", dtRepName}, {"b", dtRepZipcode}}, true, "", "", "Personnel Data"},
  };
  Al().Zipcode().SetShapeName("Zip Code");
  for (const auto& c : cases) {
    auto e = Event(header, c.fTypes);
    QString title, text;
    // With a sufficient mapping both texts come back empty. The caption is independent of that: a
    // lone account city is not enough to import, but the table is already called account data.
    EXPECT_EQ(e->IsSufficientData(title, text), c.fSufficient) << c.fTitle << c.fCaption;
    EXPECT_EQ(title, c.fTitle);
    EXPECT_EQ(text, c.fText);
    EXPECT_EQ(e->DataType(), c.fCaption);
  }
}

TEST_F(DataLoad, UpdateOnlyTouchesKnownAccounts)
{
  Run({{"ID", "Zip"}, {"A", "10000"}}, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  // The second table has no location column. That is enough here because the project already has
  // an account; in an empty project the same kind of mapping is insufficient.
  auto e = Event({{"ID", "Sales"}, {"A", 3}, {"N", 4}}, {{"ID", dtAccountID}, {"Sales", dtAccountData}});
  QString title, text;
  EXPECT_TRUE(e->IsSufficientData(title, text));
  EXPECT_TRUE(e->AccountUpdateOnly());
  e->Execute({});
  // N is in row 3. It is listed and not created, as the table gives no place to put it.
  EXPECT_EQ(Missing(*e), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(Al().Account().Find("A")->GetData(0), 3);
  EXPECT_FALSE(Al().Account().Find("N"));
  // An engine can be executed once; another import needs a new one.
  EXPECT_THROW(e->Execute({}), std::logic_error);
}

TEST_F(DataLoad, NamesBecomeIDs)
{
  auto e = Event({{"Name", "Zip"}, {"Acme", "10000"}, {"Acme", "10001"}, {"Beta", "10001"}},
                 {{"Name", dtAccountName}, {"Zip", dtAccountZipcode}});
  e->PreProcessData();
  // With no ID column the name identifies the account, so two rows of Acme are one account and one
  // duplicate.
  EXPECT_EQ(e->AccountCount(), 2);
  EXPECT_EQ(e->AccountDuplicates(), 1);
  e->Execute({});
  EXPECT_TRUE(Al().Account().Find("Acme"));
  // The later of the two rows decides the zip code.
  EXPECT_EQ(Al().Account().Find("Acme")->HostZip()->ID(), "10001");
  // The name column has become the ID column, so no element carries the name type any more.
  EXPECT_FALSE(e->ElementOf(dtAccountName));
}

TEST_F(DataLoad, CellsAreValuesAndLongNumbersStayWhole)
{
  TkvXLSFile xls(true);
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue("ID"));
  xls.SetCellValue(1, 2, TCellValue("Zip"));
  xls.SetCellValue(1, 3, TCellValue("Sales"));
  // Twelve digits must become an ID without an exponent or a decimal part.
  xls.SetCellValue(2, 1, TCellValue(123456789012.0));
  xls.SetCellValue(3, 1, TCellValue(123456789013.0));
  xls.SetCellValue(1, 4, TCellValue("Name"));
  xls.SetCellValue(2, 2, TCellValue(10002.0));
  xls.SetCellValue(3, 2, TCellValue("10001"));
  xls.SetCellValue(2, 4, TCellValue(1234.0));
  xls.SetCellValue(3, 4, TCellValue(1.5));
  // The number 1234 is displayed as 01234 with this format, and the account's name is expected to
  // be the displayed text.
  xls.Cell(2, 4).SetNumberFormat("00000");
  xls.SetCellFormula(2, 3, "=1+1", -1);
  // Plants a stored result beside the formula, as a spreadsheet program would save it. The import
  // reads that 2 and does not calculate.
  xls.CellRef(2, 3).fValue = TCellValue::Formula("=1+1", TCellValue(2.0));
  xls.SetCellValue(3, 3, TCellValue("=7"));
  xls.SetCellValue(4, 1, TCellValue(123456789014.0));
  xls.SetCellValue(4, 2, TCellValue("10001"));
  xls.SetCellValue(4, 4, TCellValue(1.5));
  xls.Save(fDir.filePath("v.xlsx"));
  auto e = std::make_unique<TLoadDataEvent>(fProject.get(), nullptr, fDir.filePath("v.xlsx"));
  MapColumns(*e, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Sales", dtAccountData}, {"Name", dtAccountName}});
  e->Execute({});
  ASSERT_TRUE(Al().Account().Find("123456789012"));
  ASSERT_TRUE(Al().Account().Find("123456789014"));
  EXPECT_EQ(Al().Account().Find("123456789012")->Zipcode(), "10002");
  EXPECT_EQ(Al().Account().Find("123456789012")->Name(), "01234");
  EXPECT_EQ(Al().Account().Find("123456789014")->Name(), "1.5");
  EXPECT_EQ(Al().Account().Find("123456789012")->GetData(0), 2);
  // A text is not evaluated: "=7" is no number, and its row is not imported.
  EXPECT_FALSE(Al().Account().Find("123456789013"));
  EXPECT_EQ(e->MissingReasons(), (std::vector<TLoadDataError>{{3, "Sales", "=7", "Not a number"}}));
}

TEST_F(DataLoad, AScriptsWorkbookWithUncachedFormulasImportsEveryRow)
{
  // openpyxl stores formulas without results (an empty value): such a cell
  // reads as empty, every row comes in.
  const QString file = fDir.filePath("script.xlsx");
  const TPeerResult r = RunPeerPython(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["ID", "Zip", "Sales", "Name"])
ws.append(["A", "10000", "=2+3", "Ay"])
ws.append(["B", "10001", 7, "=A3&\"x\""])
ws.append(["C", "10002", "=SUM(C2:C3)", "Cee"])
wb.save(sys.argv[1])
)PY",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  auto e = std::make_unique<TLoadDataEvent>(fProject.get(), nullptr, file);
  MapColumns(*e, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Sales", dtAccountData}, {"Name", dtAccountName}});
  e->Execute({});
  ASSERT_TRUE(Al().Account().Find("A"));
  ASSERT_TRUE(Al().Account().Find("B"));
  ASSERT_TRUE(Al().Account().Find("C"));
  // The formula =2+3 has no stored result, so A gets 0 and not 5. The empty value does not count
  // as a wrong number, which would have kept the row out.
  EXPECT_EQ(Al().Account().Find("A")->GetData(0), 0);
  EXPECT_EQ(Al().Account().Find("A")->Zipcode(), "10000");
  EXPECT_EQ(Al().Account().Find("A")->Name(), "Ay");
  EXPECT_EQ(Al().Account().Find("B")->GetData(0), 7);
  EXPECT_EQ(Al().Account().Find("C")->GetData(0), 0);
  EXPECT_EQ(Al().Account().Find("C")->Name(), "Cee");
}

TEST_F(DataLoad, ErrorWorkbookKeepsTheRowsNotImported)
{
  TkvXLSFile xls(true);
  xls.NewFile(1);
  // A title stands above the headings, so the header is row 2 and the data start in row 3.
  xls.SetCellValue(1, 1, TCellValue("Accounts of May"));
  xls.SetCellValue(2, 1, TCellValue("ID"));
  xls.SetCellValue(2, 2, TCellValue("Zip"));
  xls.SetCellValue(2, 3, TCellValue("Note"));
  for (int r = 3; r <= 10; ++r) {
    xls.SetCellValue(r, 1, TCellValue(QString("A%1").arg(r)));
    // Rows 5 and 9 get a code that no zip code has, and these are the ones the error workbook must
    // keep.
    xls.SetCellValue(r, 2, TCellValue(r == 5 || r == 9 ? "99999" : "10000"));
    xls.SetCellValue(r, 3, TCellValue(r == 5 ? "=HYPERLINK(\"http://x\")" : "n"));
  }
  // Has no heading above it and a percent format, to show that the export copies stray cells and
  // their formats along with a row.
  xls.SetCellValue(9, 4, TCellValue(0.25));
  xls.Cell(9, 4).SetNumberFormat("0.0%");
  xls.Save(fDir.filePath("e.xlsx"));
  auto e = std::make_unique<TLoadDataEvent>(fProject.get(), nullptr, fDir.filePath("e.xlsx"));
  e->SetHeaderRow(2);
  e->LoadData();
  MapColumns(*e, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  // Before the import there are no rows to export, so the call gives false.
  EXPECT_FALSE(e->ExportErrors(fDir.filePath("none.xlsx")));
  e->Execute({});
  // The header row is listed by its own number, here 2, and not by a fixed 1.
  EXPECT_EQ(Missing(*e), (std::vector<std::int32_t>{2, 5, 9}));
  const QString out = fDir.filePath("Import Errors.xlsx");
  ASSERT_TRUE(e->ExportErrors(out));
  EXPECT_EQ(fOpened, QStringList{out});
  // The type must be "s" for the text that starts with "=", as a formula would print "f". The
  // export holds the title, the header, A5 and A9, so the percent cell of source row 9 is now D4.
  const TPeerResult peer = RunPeerPython(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    print("|".join("%s:%s" % (c.value, c.data_type) for c in row if c.value is not None))
print(ws["D4"].number_format)
)",
                                         {out});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed().toStdString(),
            QStringList({"Accounts of May:s", "ID:s|Zip:s|Note:s", "A5:s|99999:s|=HYPERLINK(\"http://x\"):s",
                         "A9:s|99999:s|n:s|0.25:n", "0.0%"})
                .join('\n')
                .toStdString());
  // A file that cannot be written raises naming it and leaves nothing.
  const QString bad = fDir.filePath("missing/folder/x.xlsx");
  try {
    e->ExportErrors(bad);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& ex) {
    EXPECT_TRUE(QString::fromUtf8(ex.what()).contains(bad)) << ex.what();
  }
  EXPECT_FALSE(QFile::exists(bad));
}

// Every row left out carries the column, the value and the reason; a value
// that is not a number in a number column leaves its row out untouched.
TEST_F(DataLoad, RowsLeftOutSayWhy)
{
  using TErrors = std::vector<TLoadDataError>;
  // The grid has no zip code at latitude 30 and longitude -100, while the converted latitude with
  // longitude -119.85 lies in 10005.
  const double inside = MercatorToLatitude(25.15), lake = 30;
  // A exists before the cases run, so the refused row for A can be seen to leave it unchanged.
  Run({{"ID", "Zip"}, {"A", "10000"}}, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  // The cases run in this order on one project, so the accounts from the first ones are there when
  // the table that can just update accounts comes.
  const struct {
    const char* fWhat;
    TEdgeRows fRows;
    TTypes fTypes;
    std::vector<std::int32_t> fMissing;
    TErrors fErrors;
  } cases[] = {
      {"accounts by zip code",
       {{"ID", "Zip", "Sales"},
        {"A", "10000", "lots"},
        {"B", "10001", " 12 "},
        {"", "10001", 1},
        {"C", "99999", 2},
        {"D", TCellValue(), 3},
        {"E", "10002", TCellValue::Error("#N/A")}},
       {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Sales", dtAccountData}},
       {1, 2, 4, 5, 6, 7},
       {{2, "Sales", "lots", "Not a number"},
        {4, "ID", "", "No account ID"},
        {5, "Zip", "99999", "No zip code has this code"},
        {6, "Zip", "", "No zip code"},
        {7, "Sales", "#N/A", "Not a number"}}},
      {"accounts by coordinates",
       {{"ID", "Lat", "Lon"}, {"F", lake, -100.0}, {"G", inside, -119.85}, {"H", 0, 0}, {"I", "north", -119.85}},
       {{"ID", dtAccountID}, {"Lat", dtAccountLatitude}, {"Lon", dtAccountLongitude}},
       {1, 2, 4, 5},
       {{2, "Lat, Lon", "30, -100", "The point lies in no zip code"},
        {4, "Lat, Lon", "0, 0", "No valid latitude and longitude"},
        {5, "Lat", "north", "Not a number"}}},
      {"accounts by both",
       {{"ID", "Zip", "Lat", "Lon"}, {"J", "99999", lake, -100.0}},
       {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Lat", dtAccountLatitude}, {"Lon", dtAccountLongitude}},
       {1, 2},
       {{2, "Zip", "99999", "No zip code has this code, and the point lies in no zip code"}}},
      {"accounts to update",
       {{"ID", "Sales"}, {"N", 4}},
       {{"ID", dtAccountID}, {"Sales", dtAccountData}},
       {1, 2},
       {{2, "ID", "N",
         "No account has this ID; without a location the file only updates existing accounts"}}},
      {"zip codes",
       {{"Zip", "Pop"}, {"10003", "lots"}, {"10004", 3}, {"", 4}, {"55555", 5}},
       {{"Zip", dtZipcodeID}, {"Pop", dtZipcodeNumericData}},
       {1, 2, 4, 5},
       {{2, "Pop", "lots", "Not a number"}, {4, "Zip", "", "No zip code"}, {5, "Zip", "55555", "No zip code has this code"}}},
      {"people",
       {{"ID", "Zip", "Rating"}, {"P1", "10000", "good"}, {"", "10000", 1}, {"P2", "10000", 2}},
       {{"ID", dtRepID}, {"Zip", dtRepZipcode}, {"Rating", dtRepPerformanceRating}},
       {1, 2, 3},
       {{2, "Rating", "good", "Not a number"}, {3, "ID", "", "No person ID"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fWhat);
    auto e = Run(c.fRows, c.fTypes);
    // The list of rows includes the header, the list of reasons does not: the first case has six
    // rows and five reasons.
    EXPECT_EQ(Missing(*e), c.fMissing);
    EXPECT_EQ(e->MissingReasons(), c.fErrors);
  }
  // What the rows left out would have changed stays as it was.
  EXPECT_EQ(Al().Account().Find("A")->GetData(0), 0);
  EXPECT_EQ(Al().Account().Find("B")->GetData(0), 12);
  EXPECT_FALSE(Al().Account().Find("E"));
  EXPECT_FALSE(Al().Account().Find("I"));
  EXPECT_EQ(Al().Account().Find("G")->HostZip()->ID(), "10005");
  // Pop was the last numeric series to be added, so its index is one less than the count.
  const std::int32_t pop = Al().DataDefinition().NumericCount() - 1;
  EXPECT_EQ(Al().Zipcode().Zipcode("10003")->GetNumbericData(pop), 0);
  EXPECT_EQ(Al().Zipcode().Zipcode("10004")->GetNumbericData(pop), 3);
  EXPECT_FALSE(Al().Rep().GetSalesRep("P1"));
  EXPECT_EQ(Al().Rep().GetSalesRep("P2")->PerformanceRating(), 2);
}

// The error workbook keeps the source's layout and notes why on the first
// cell of each row, before a note the cell had.
TEST_F(DataLoad, ErrorWorkbookNotesWhyOnEachRow)
{
  TkvXLSFile xls(true);
  xls.NewFile(1);
  const std::vector<std::vector<TCellValue>> rows = {
      {"ID", "Zip", "Sales"}, {"A", "10000", 1}, {"B", "10000", "lots"}, {"C", "99999", 2}, {"", "10001", 3}};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].IsEmpty())
        xls.SetCellValue(int(r + 1), int(c + 1), rows[r][c]);
  TXlsComment note;
  note.fText = TRichString("Checked in May");
  note.fAuthor = "Sam";
  // Cell (4, 1) belongs to account C, whose row is refused, so the reason and this note have to
  // share one comment.
  xls.SetComment(4, 1, note);
  xls.Save(fDir.filePath("notes.xlsx"));
  auto e = std::make_unique<TLoadDataEvent>(fProject.get(), nullptr, fDir.filePath("notes.xlsx"));
  MapColumns(*e, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Sales", dtAccountData}});
  e->Execute({});
  const QString out = fDir.filePath("Import Errors.xlsx");
  ASSERT_TRUE(e->ExportErrors(out));
  // Prints each row and, below it, the comments with their cell. A row moves up in the export, but
  // its note names the source row: B stands in row 2 and its note says "Row 3".
  const TPeerResult peer = RunPeerPython(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    print("|".join("" if c.value is None else str(c.value) for c in row))
    for c in row:
        if c.comment is not None:
            print("  %s: %s" % (c.coordinate, c.comment.text.replace("\n", " / ")))
)",
                                         {out});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed().toStdString(),
            QStringList({"ID|Zip|Sales", "B|10000|lots", "  A2: Row 3, Sales \"lots\": Not a number",
                         "C|99999|2", "  A3: Row 4, Zip \"99999\": No zip code has this code / Checked in May",
                         "|10001|3", "  A4: Row 5, ID: No account ID"})
                .join('\n')
                .toStdString());
}

TEST_F(DataLoad, NewGeographyComesAsANewProject)
{
  Run({{"ID", "Zip"}, {"A", "10000"}}, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  // The engine gets the address of this entry, so it has to live until Execute has run.
  const TBaseGeography entry = GeographyEntry(EdgeGrid().fFileName);
  auto e = Event({{"ID", "Zip"}, {"B", "10001"}}, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  e->SetNewGeography(true);
  e->SetNewBaseGeography(&entry);
  // The import makes a project on the chosen geography and hands it to the caller. The engine
  // points to it from then on, and the old project must show no trace of B.
  std::unique_ptr<TProject> fresh = e->Execute({});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(e->Project(), fresh.get());
  EXPECT_TRUE(fresh->Alignment().Account().Find("B"));
  EXPECT_FALSE(fresh->Alignment().Account().Find("A"));
  EXPECT_TRUE(Al().Account().Find("A"));
  EXPECT_FALSE(Al().Account().Find("B"));

  const QString damaged = fDir.filePath("damaged.gbf");
  // A file that is no geography makes Execute fail while it sets up the new project.
  WriteFile(damaged, QByteArray("not a geography at all"));
  const TBaseGeography bad = GeographyEntry(damaged);
  auto f = Event({{"ID", "Zip"}, {"C", "10001"}}, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  f->SetNewGeography(true);
  f->SetNewBaseGeography(&bad);
  try {
    f->Execute({});
    ADD_FAILURE() << "no error";
  } catch (const std::exception& ex) {
    EXPECT_TRUE(QString::fromUtf8(ex.what()).contains("damaged.gbf")) << ex.what();
  }
  // After the failure the engine is still on the old project, which has its sixteen zip codes and
  // can take another import.
  EXPECT_EQ(f->Project(), fProject.get());
  EXPECT_EQ(Al().Zipcode().Count(), 16);
  Run({{"ID", "Zip"}, {"D", "10002"}}, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  EXPECT_TRUE(Al().Account().Find("D"));
}

TEST_F(DataLoad, PeopleOnAGeographyOfPointsOnlyHaveNoHome)
{
  // Units with a location but no outline, so none of them qualifies as a zip code that is not a
  // point.
  std::vector<std::unique_ptr<TZipcode>> units;
  for (int i = 0; i < 3; ++i) {
    auto z = std::make_unique<TZipcode>(QString::number(30000 + i), 0, 0);
    z->SetIndex(i);
    z->Location() = TGeoPoint(-100.0 + i, 30.0);
    units.push_back(std::move(z));
  }
  TBaseGeography header;
  header.SetShapeTypeID("POINTS");
  const QString file = fDir.filePath("points.gbf");
  ASSERT_NO_FATAL_FAILURE(WriteFile(file, WriteBaseGeography(header, units)));
  auto project = ProjectOn(file);
  TLoadDataEvent e(project.get(), nullptr,
                   WriteTable(fDir.filePath("points.xlsx"), {{"ID", "Zip", "Terr", "Rep"}, {"A", "30001", "T1", "P1"}}));
  MapColumns(e, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}, {"Terr", dtTerritoryID}, {"Rep", dtRepID}});
  e.Execute({});
  const TSalesForceAlignment& al = project->Alignment();
  ASSERT_TRUE(al.Account().Find("A"));
  EXPECT_EQ(al.Account().Find("A")->HostZip()->ID(), "30001");
  ASSERT_TRUE(al.Rep().GetSalesRep("P1"));
  // The person has no place of their own, and there is no zip code with an outline to fall back
  // on, so the host stays null. The link to the territory does not depend on it, and the row
  // counts as imported.
  EXPECT_FALSE(al.Rep().GetSalesRep("P1")->HostZip());
  EXPECT_EQ(al.Rep().GetSalesRep("P1")->Territory()->ID(), "T1");
  EXPECT_EQ(*e.MissingData(), std::vector<std::int32_t>{1});
}

TEST_F(DataLoad, CsvByExtensionInAnyCase)
{
  const QString csv = fDir.filePath("X.CSV");
  // The byte mark must not become part of the heading "ID", or its mapping would fail. 00123 has
  // to stay text with its zeros, and the quoted comma belongs to the value.
  WriteFile(csv, QByteArray("\xEF\xBB\xBFID,Zip\n00123,10000\n\"a, b\",10001\n"));
  TLoadDataEvent e(fProject.get(), nullptr, csv);
  MapColumns(e, {{"ID", dtAccountID}, {"Zip", dtAccountZipcode}});
  e.Execute({});
  EXPECT_TRUE(Al().Account().Find("00123"));
  EXPECT_TRUE(Al().Account().Find("a, b"));
  // The table is opened in the constructor, so an absent file shows up there and not in Execute.
  EXPECT_THROW(TLoadDataEvent(fProject.get(), nullptr, fDir.filePath("absent.xlsx")), EXlsError);
}

}  // namespace
