/*
 * Runs the Excel export on a county project and reads the written workbooks back with openpyxl.
 * The fixture loads the geography, fills the alignment and takes the export lists from it; a test
 * then queues answers for the file dialogs, sets a TExcelExportChoice and calls RunExcelExport.
 * Afterwards it compares the recorded dialogs, the paths handed to the URL opener and the sheets
 * with the reports and lists. Answers must be queued before the run, in the order the dialogs
 * come.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include "CountyFixture.h"
#include "LibreOfficePeer.h"
#include "export/ExcelExport.h"
#include "export/ExportLists.h"
#include "project/Project.h"
#include "reports/AccountTableReport.h"
#include "reports/DistrictTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/ColorStyle.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

using reports::TProjectReports;
using reports::prsSalesReps;
using reports::rtEverything;

namespace {

// Every sheet of a workbook: name, header row, last row and row count; the active sheet and the Normal style's font.
const char* kWorkbookPython = R"PY(
import json, sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
sheets = []
for ws in wb.worksheets:
    header = [c.value for c in ws[1]] if ws.max_row >= 1 else []
    last = [c.value for c in ws[ws.max_row]]
    sheets.append({"name": ws.title, "header": header, "last": last, "rows": ws.max_row})
normal = [s for s in wb._named_styles if s.name == "Normal"][0]
print(json.dumps({"sheets": sheets, "active": wb.index(wb.active), "font": normal.font.name,
                  "size": float(normal.font.sz)}))
)PY";


// A failing script is recorded with EXPECT_EQ, since ASSERT_EQ can't be used in a function that
// returns a value. Output that isn't JSON gives an empty object, whose members then read as 0, an
// empty string or an empty array.
QJsonObject ReadExcelWorkbook(const QString& fileName)
{
  const TPeerResult r = RunPeerPython(kWorkbookPython, {fileName});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

// Collects the titles in the order the report walks its columns, so a comparison with a header row
// checks order and number as well as words.
template <class TReport> QJsonArray Titles(const TReport& report)
{
  QJsonArray titles;
  for (const auto* column : report.Report())
    titles.append(column->Title());
  return titles;
}

// The members depend on their order: fScope takes the address of fPrompts, and the preferences,
// whose ini files lie in fOut, are destroyed before that folder is removed.
class ExcelExportCounties : public TCountyGeographySuite {
protected:
  void SetUp() override
  {
    SKIP_WITHOUT_SHARED_DATA(kSources[0].fShapefile);
    TBaseGeography entry;
    entry.SetFileName(GeographyFile());
    fProject.LoadBaseGeography(entry);
    TSalesForceAlignment& a = fProject.Alignment();
    FillCountyExportAlignment(a);
    // Two levels with the same word share it in the workbook.
    a.Territory().SetTerritoryNamePlural("Areas");
    a.District().SetDistrictNamePlural("Areas");
    fLists.FillAll(a);
    fPreferences = std::make_unique<TPreferences>(fOut.filePath("Terivane.ini"), fOut.filePath("ColorStyles.ini"));
    fStyle = &fPreferences->ColorStyle().Current();
    fStyle->SetFontName("DejaVu Sans");
    fStyle->SetFontSize(12);
    // Records the path instead of starting a program. The lambda captures this, so TearDown has to
    // replace it before the fixture goes away.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }
  // GoogleTest calls this even when SetUp skipped the test, so it relies on nothing SetUp creates.
  void TearDown() override { SetUrlOpener({}); }

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  TExportLists fLists;
  QTemporaryDir fOut;
  std::unique_ptr<TPreferences> fPreferences;
  // Points at the current style inside fPreferences and is not owned, so it is valid only as long
  // as that object.
  TColorStyle* fStyle = nullptr;
  QStringList fOpened;
};

TEST_F(ExcelExportCounties, CombinedWorkbookHoldsEveryLevelInOrder)
{
  TProjectReports& reports = fProject.Reports();
  reports.Reset();
  reports.ZipcodeReport().SetReportType(rtEverything);
  const QString file = fOut.filePath("combined.xlsx");
  fPrompts.QueueFile(file);
  TExcelExportChoice choice;
  // The flags stand for zip codes, accounts, territories, districts, regions and personnel, in the
  // order of the sheets.
  choice.fLevels = {true, true, true, true, true, true};
  choice.fTotals = 2;
  choice.fOpen = true;
  RunExcelExport(reports, fProject.Alignment(), fLists, *fStyle, choice);

  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, QString("Combined Export File"));
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, "Alignment Export " + ExportDateText() + ".xlsx");
  EXPECT_EQ(fOpened, QStringList{file});

  const QJsonObject book = ReadExcelWorkbook(file);
  const TSalesForceAlignment& a = fProject.Alignment();
  const QJsonArray sheets = book["sheets"].toArray();
  ASSERT_EQ(sheets.size(), 6);
  // Territories and districts both use the plural Areas here. Sheet names must differ within a
  // workbook, so the second gets a number.
  const QStringList names = {a.Zipcode().ShapeNamePlural(), a.Account().AccountPlural(), "Areas", "Areas02",
                             a.Region().RegionNamePlural(), "Personnel"};
  const QJsonArray headers[6] = {Titles(reports.ZipcodeReport()),  Titles(reports.AccountsReport()),
                                 Titles(reports.TerritoryReport()), Titles(reports.DistrictReport()),
                                 Titles(reports.RegionReport()),   Titles(reports.PersonnelReport())};
  const std::size_t counts[6] = {fLists.ZipList().size(),      fLists.AccountList().size(),
                                 fLists.TerritoryList().size(), fLists.DistrictList().size(),
                                 fLists.RegionList().size(),   fLists.PersonnelList().size()};
  for (int s = 0; s < 6; ++s) {
    const QJsonObject sheet = sheets[s].toObject();
    SCOPED_TRACE(names[s].toStdString());
    EXPECT_EQ(sheet["name"].toString(), names[s]);
    EXPECT_EQ(sheet["header"].toArray(), headers[s]);
    // Totals rows for territories, districts and regions only.
    const bool totals = s >= 2 && s <= 4;
    // A list of ten gives 11 rows, the header included, and 12 with a totals row.
    EXPECT_EQ(sheet["rows"].toInt(), int(counts[s]) + 1 + (totals ? 1 : 0));
    EXPECT_EQ(sheet["last"].toArray().contains(QJsonValue("Totals:")), totals);
  }
  EXPECT_EQ(book["active"].toInt(), 0);
  EXPECT_EQ(book["font"].toString(), QString("DejaVu Sans"));
  EXPECT_DOUBLE_EQ(book["size"].toDouble(), 12.0);

  const TPeerResult lo = RunPeerPython(kLibreOfficePython, {fOut.filePath("lo-out"), file}, 300000);
  EXPECT_EQ(lo.fExitCode, 0) << lo.fStdout.toStdString() << lo.fStderr.toStdString();
}

TEST_F(ExcelExportCounties, SeparateFilesAreDatedAndOnlyWrittenOnesOpen)
{
  TProjectReports& reports = fProject.Reports();
  reports.Reset();
  // Turns one person into a non-representative, so the scope has somebody to leave out; the
  // ASSERT_LT below guards this.
  fLists.PersonnelList()[0]->SetIsRep(false);
  fLists.PersonnelList()[0]->SetIsDistrictManager(true);
  const QString zips = fOut.filePath("zips.xlsx");
  const QString people = fOut.filePath("people.xlsx");
  // Three levels are chosen, so three answers are queued in level order. An empty name stands for
  // a cancelled dialog and must not stop the levels after it.
  fPrompts.QueueFile(zips);
  fPrompts.QueueFile(QString());  // the accounts are skipped
  fPrompts.QueueFile(people);
  TExcelExportChoice choice;
  choice.fLevels = {true, true, false, false, false, true};
  choice.fSeparateFiles = true;
  choice.fOpen = true;
  choice.fTotals = 1;
  choice.fScope = prsSalesReps;
  RunExcelExport(reports, fProject.Alignment(), fLists, *fStyle, choice);

  const TSalesForceAlignment& a = fProject.Alignment();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 3u);
  const QString date = ExportDateText();
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, MakeValidFileName(a.Zipcode().ShapeNamePlural() + " " + date + ".xlsx"));
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Export " + a.Zipcode().ShapeNamePlural());
  EXPECT_EQ(fPrompts.fFileRecords[1].fFileName, MakeValidFileName(a.Account().AccountPlural() + " " + date + ".xlsx"));
  EXPECT_EQ(fPrompts.fFileRecords[2].fFileName, "Personnel " + date + ".xlsx");
  EXPECT_EQ(fPrompts.fFileRecords[2].fTitle, QString("Export Personnel"));
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes.at(0).fMask, QString("*.xlsx"));
  EXPECT_EQ(fOpened, (QStringList{zips, people}));
  // With fTotals at 1 the zip code sheet gets a totals row, unlike with 2 in the combined test,
  // and the setting stays on the report after the run.
  EXPECT_TRUE(reports.ZipcodeReport().TotalsRow());

  // The personnel scope keeps the representatives only.
  int reps = 0;
  for (const TSalesRep* p : fLists.PersonnelList())
    reps += p->IsRep();
  ASSERT_LT(reps, int(fLists.PersonnelList().size()));
  const QJsonObject sheet = ReadExcelWorkbook(people)["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString(), QString("Personnel"));
  EXPECT_EQ(sheet["rows"].toInt(), reps + 1);
  EXPECT_EQ(ReadExcelWorkbook(zips)["sheets"].toArray()[0].toObject()["rows"].toInt(), int(fLists.ZipList().size()) + 2);

  const TPeerResult lo = RunPeerPython(kLibreOfficePython, {fOut.filePath("lo-out"), zips, people}, 300000);
  EXPECT_EQ(lo.fExitCode, 0) << lo.fStdout.toStdString() << lo.fStderr.toStdString();
}

TEST_F(ExcelExportCounties, EmptyListGivesHeaderOnlyAndCancelWritesNothing)
{
  TProjectReports& reports = fProject.Reports();
  reports.Reset();
  // Only the export list is emptied; the alignment keeps its territories, so a header-only sheet
  // shows that the rows come from the list.
  fLists.TerritoryList().clear();
  // One level: a separate file even with separate files off.
  const QString file = fOut.filePath("areas.xlsx");
  fPrompts.QueueFile(file);
  TExcelExportChoice choice;
  choice.fLevels = {false, false, true, false, false, false};
  choice.fOpen = true;
  RunExcelExport(reports, fProject.Alignment(), fLists, *fStyle, choice);
  const QJsonObject sheet = ReadExcelWorkbook(file)["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["rows"].toInt(), 1);
  EXPECT_EQ(sheet["header"].toArray(), Titles(reports.TerritoryReport()));

  // A cancelled combined dialog: no file, nothing opened.
  fOpened.clear();
  // Two levels without separate files mean one combined dialog. No answer is queued for it, which
  // counts as cancelling.
  choice.fLevels = {true, true, false, false, false, false};
  RunExcelExport(reports, fProject.Alignment(), fLists, *fStyle, choice);
  EXPECT_TRUE(fOpened.isEmpty());
  EXPECT_EQ(QDir(fOut.path()).entryList({"*.xlsx"}), QStringList{"areas.xlsx"});
}

} // namespace
