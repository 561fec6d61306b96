/*
 * Fills a TMergeReport by hand, turns its records into conflicts and checks both the lists in
 * memory and the workbook that SaveReport writes. Saved workbooks are read back by a Python script
 * with openpyxl, so the check does not lean on the program's own code; the script prints JSON,
 * which ReadReport parses and Texts flattens into string lists. The tests that read a workbook add
 * records first, then call CreateConflicts, then SaveReport. Where a save could open its result,
 * TOpenedLinks takes the place of the URL opener and keeps the paths.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QUrl>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/MergeReport.h"
#include "support/ColorStyle.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"

namespace {

// Records the links the report opens instead of opening them.
class TOpenedLinks {
public:
  // The opener captures this, so the object must stay where it was built until its destructor
  // runs.
  TOpenedLinks()
  {
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }
  // An empty opener replaces the capturing one; otherwise a later SaveReport would call into a
  // destroyed object.
  ~TOpenedLinks() { SetUrlOpener({}); }
  QStringList fOpened;
};

// Takes the workbook path as its argument and prints one JSON object. Rows 3 to 10 of the summary
// are seven lists and the total. The formats go through a set, so a single entry in the result
// proves that all 16 cells share it. The other sheets are stored under their own titles, with the
// first six columns of each row.
const char* const kReadReport = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {'sheets': wb.sheetnames, 'active': wb.active.title}
s = wb['Summary']
out['summary'] = {
    'a1': s['A1'].value, 'a1bold': s['A1'].font.b, 'a1size': s['A1'].font.sz,
    'a1color': s['A1'].font.color.rgb if s['A1'].font.color is not None else None,
    'labels': [s.cell(r, 1).value for r in range(3, 11)],
    'counts': [s.cell(r, 2).value for r in range(3, 11)],
    'formats': sorted({s.cell(r, c).number_format for r in range(3, 11) for c in (1, 2)}),
    'totalbold': s['A10'].font.b, 'totaltop': s['A10'].border.top.style, 'totaltopb': s['B10'].border.top.style,
    'freeze': s.freeze_panes, 'titles': s.print_title_rows,
    'font': s['A3'].font.name, 'fontsize': s['A3'].font.sz}
for name in wb.sheetnames[1:]:
    ws = wb[name]
    out[name] = {
        'rows': [[ws.cell(r, c).value for c in range(1, 7)] for r in range(1, ws.max_row + 1)],
        'bold': all(ws.cell(1, c).font.b for c in range(1, 7)),
        'freeze': ws.freeze_panes, 'titles': ws.print_title_rows,
        'orientation': ws.page_setup.orientation,
        'dpi': [ws.page_setup.horizontalDpi, ws.page_setup.verticalDpi],
        'grid': ws.print_options.gridLines,
        'widths': [ws.column_dimensions[ch].width for ch in 'ABCDEF']}
print(json.dumps(out))
)PY";

// A failed script is only recorded as a test failure here, since a fatal assertion cannot be used
// in a function that returns a value. The caller then gets whatever parsed, at worst an empty
// object.
QJsonObject ReadReport(const QString& fileName)
{
  const TPeerResult r = RunPeerPython(kReadReport, {fileName});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

QStringList Texts(const QJsonValue& array)
{
  QStringList list;
  for (const QJsonValue& v : array.toArray())
    list << (v.isNull() ? QStringLiteral("<none>") : v.toVariant().toString());
  return list;
}

}  // namespace

TEST(MergeReport, ConflictsAgainstTheHighestPriorityChange)
{
  // The last record added for an ID has the highest priority. A1 goes East by f3, West by f2 and
  // South by f1, so f1 is the assignment and the two others each conflict with it.
  TMergeReport report;
  // Recorded from the last file of the list to the first.
  report.AddAccount("f3", "A1", "North", "East");
  report.AddAccount("f2", "A1", "North", "West");
  report.AddAccount("f1", "A1", "North", "South");
  report.AddZipcode("f2", "27000", "North", "East");
  report.AddZipcode("f1", "27000", "North", "East");
  // A lone record has nothing to be compared with, so T9 adds no conflict to the count below.
  report.AddTerritory("f1", "T9", "New", "D1");
  report.CreateConflicts();
  const TConflictList& accounts = report.Conflicts(TMergeList::mlAccounts);
  ASSERT_EQ(accounts.size(), 2u);
  for (const auto& c : accounts) {
    EXPECT_EQ(c->Assignment().FileName(), "f1");
    EXPECT_EQ(c->Assignment().ToID(), "South");
  }
  // Conflicts follow the priority order of the files, f2 before f3, the reverse of the order of
  // recording.
  EXPECT_EQ(accounts[0]->Conflict().FileName(), "f2");
  EXPECT_EQ(accounts[1]->Conflict().FileName(), "f3");
  // The same move by two files is no conflict: the file is not compared.
  EXPECT_TRUE(report.Conflicts(TMergeList::mlZipcodes).empty());
  EXPECT_EQ(report.ConflictCount(), 2);
  // A second call rebuilds the lists; if it appended to them the count would be 4.
  report.CreateConflicts();
  EXPECT_EQ(report.ConflictCount(), 2);
}

TEST(MergeReport, FileDisplay)
{
  // Without a base the full path is shown. With one, the path is taken relative to the folder of
  // the base file, not to the file itself, so /w/other seen from /w/base becomes ../other.
  struct TCase {
    QString fFile, fBase, fShown;
  } cases[] = {
      {"/w/base/a.terivane", "", "/w/base/a.terivane"},
      {"/w/base/a.terivane", "/w/base/b.terivane", "a.terivane"},
      {"/w/base/sub/deep/a.json", "/w/base/b.terivane", "sub/deep/a.json"},
      {"/w/other/a.json", "/w/base/b.terivane", "../other/a.json"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MergeFileDisplay(c.fFile, c.fBase), c.fShown) << c.fFile.toStdString();
}

TEST(MergeReport, WorkbookReadByOpenpyxl)
{
  QTemporaryDir dir;
  TOpenedLinks links;
  TSalesForceAlignment a;
  // Words with characters sheet names cannot hold, and two equal words
  // (by case).
  a.Zipcode().SetShapeNamePlural("Postcodes");
  a.Territory().SetTerritoryNamePlural("Areas [North/South]");
  a.Account().SetAccountPlural("Customers: *all?");
  a.District().SetDistrictNamePlural("Teams");
  a.Rep().SetDMsCalledPlural("teams");
  a.Rep().SetRMsCalledPlural("");
  // None of these three files is created, so the report has only their names to work from.
  const QString base = dir.filePath("base.terivane");
  const QString near = dir.filePath("f1.terivane");
  const QString far = dir.filePath("sub/f2.json");
  TMergeReport report;
  // In each pair far is recorded first and near second, which makes near the assigned file and far
  // the conflicting one on every sheet checked below. Six lists get one conflict each; the sales
  // reps get none.
  report.AddZipcode(far, "27000", "North", "East");
  report.AddZipcode(near, "27000", "North", "");
  report.AddAccount(far, "A1", "New", "West");
  report.AddAccount(near, "A1", "New", "South");
  report.AddTerritory(far, "West", "D1", "D2");
  report.AddTerritory(near, "West", "D1", "D3");
  report.AddDistrict(far, "D1", "R1", "");
  report.AddDistrict(near, "D1", "R1", "R2");
  report.AddDistrictManager(far, "Dan", "D1", "D2");
  report.AddDistrictManager(near, "Dan", "D1", "");
  report.AddRegionManager(far, "Rita", "R1", "");
  report.AddRegionManager(near, "Rita", "R1", "R2");
  report.CreateConflicts();
  ASSERT_EQ(report.ConflictCount(), 6);
  TColorStyle style(0x336699);
  style.SetFontName("DejaVu Sans");
  style.SetFontSize(12);
  // The low byte of a colour is red, so 0x0000CC has to come back from the workbook as CC0000.
  style.SetTitleFontColor(0x0000CC);  // red 204
  const QString target = dir.filePath("Conflicts.xlsx");
  ASSERT_TRUE(report.SaveReport(a, target, style, base));
  EXPECT_EQ(links.fOpened, QStringList{target});

  const QJsonObject out = ReadReport(target);
  // Forbidden characters are replaced one for one: colon, slash, asterisk and question mark by a
  // hyphen, square brackets by braces. "teams" equals "Teams" apart from case, so the later sheet
  // becomes "teams02". The empty plural falls back to "Region Managers", and the sales reps,
  // without conflicts, have no sheet.
  const QStringList sheets = Texts(out["sheets"]);
  ASSERT_EQ(sheets, (QStringList{"Summary", "Postcodes", "Customers- -all-", "Areas {North-South}", "Teams",
                                 "teams02", "Region Managers"}));
  EXPECT_EQ(out["active"].toString(), "Summary");
  const QJsonObject summary = out["summary"].toObject();
  EXPECT_EQ(summary["a1"].toString(), "Conflict Report");
  EXPECT_TRUE(summary["a1bold"].toBool());
  EXPECT_EQ(summary["a1size"].toDouble(), 18.0);
  // openpyxl gives colours as eight hex digits with alpha in front; the last six are red, green
  // and blue.
  EXPECT_EQ(summary["a1color"].toString().right(6), "CC0000");
  // The labels are the words as set, forbidden characters included, because cells have no such
  // limits. The empty plural leaves its cell blank, and the order differs from that of the sheets.
  EXPECT_EQ(Texts(summary["labels"]), (QStringList{"Teams", "Areas [North/South]", "Postcodes", "Customers: *all?",
                                                   "<none>", "teams", "Sales Reps", "Total:"}));
  EXPECT_EQ(Texts(summary["counts"]), (QStringList{"1", "1", "1", "1", "1", "1", "0", "6"}));
  // The third section of the format shows a zero as a hyphen, while the cell still holds the
  // number 0, as the counts above show.
  EXPECT_EQ(Texts(summary["formats"]), QStringList{"#,##0;[RED]-#,##0;-"});
  EXPECT_TRUE(summary["totalbold"].toBool());
  EXPECT_EQ(summary["totaltop"].toString(), "double");
  EXPECT_EQ(summary["totaltopb"].toString(), "double");
  EXPECT_TRUE(summary["freeze"].isNull());
  EXPECT_TRUE(summary["titles"].isNull());
  EXPECT_EQ(summary["font"].toString(), "DejaVu Sans");
  EXPECT_EQ(summary["fontsize"].toDouble(), 12.0);

  for (const QString& name : sheets.mid(1)) {
    SCOPED_TRACE(name.toStdString());
    const QJsonObject sheet = out[name].toObject();
    EXPECT_TRUE(sheet["bold"].toBool());
    EXPECT_EQ(sheet["freeze"].toString(), "A2");
    // openpyxl may give the repeated title row with or without dollar signs; both mean row 1.
    EXPECT_TRUE(sheet["titles"].toString() == "1:1" || sheet["titles"].toString() == "$1:$1")
        << sheet["titles"].toString().toStdString();
    EXPECT_EQ(sheet["orientation"].toString(), "portrait");
    EXPECT_EQ(Texts(sheet["dpi"]), (QStringList{"600", "600"}));
    EXPECT_FALSE(sheet["grid"].toBool());
    // The quotient is 7.25, so a width passes from 7.24 upwards; the margin allows for rounding in
    // the stored width.
    for (const QJsonValue& w : sheet["widths"].toArray())
      EXPECT_GE(w.toDouble(), 1856 / 256.0 - 0.01);
    const QJsonArray rows = sheet["rows"].toArray();
    // One heading row and one conflict row. This is checked before rows[1] is read.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(Texts(rows[0]), (QStringList{"ID", "Original Assignment", "Assigned File", "Assigned To",
                                           "Conflicting File", "Conflicting Assignment"}));
    const QStringList row = Texts(rows[1]);
    EXPECT_EQ(row[2], "f1.terivane");
    EXPECT_EQ(row[4], "sub/f2.json");
  }
  // The assigned side moved the zip code to no territory, which gives an empty cell rather than a
  // word.
  EXPECT_EQ(Texts(out["Postcodes"].toObject()["rows"].toArray()[1]),
            (QStringList{"27000", "North", "f1.terivane", "<none>", "sub/f2.json", "East"}));
}

TEST(MergeReport, NoConflictsGiveTheSummaryAlone)
{
  QTemporaryDir dir;
  TOpenedLinks links;
  TSalesForceAlignment a;
  TMergeReport report;
  // Both files make the same move, so there are records but no conflicts, and SaveReport still has
  // to write a workbook with its summary.
  report.AddZipcode("f2", "27000", "North", "East");
  report.AddZipcode("f1", "27000", "North", "East");
  report.CreateConflicts();
  const QString target = dir.filePath("none.xlsx");
  ASSERT_TRUE(report.SaveReport(a, target, TColorStyle(0), QString()));
  const QJsonObject out = ReadReport(target);
  EXPECT_EQ(Texts(out["sheets"]), QStringList{"Summary"});
  const QJsonObject summary = out["summary"].toObject();
  EXPECT_EQ(Texts(summary["counts"]), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(Texts(summary["formats"]), QStringList{"#,##0;[RED]-#,##0;-"});
}

TEST(MergeReport, TargetInUseAndCancelledWritesNothing)
{
  QTemporaryDir dir;
  TOpenedLinks links;
  TScriptedPrompts prompts;
  // Every question is answered with no, which here declines to go on with the occupied target.
  prompts.fDefaultAnswer = false;
  TPromptsScope scope(&prompts);
  const QString target = dir.filePath("busy.xlsx");
  // The old content is what a wrongly started write would destroy, so it is read again at the end.
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  // A LibreOffice lock file lies beside the document and is named after it. It is closed again at
  // once: its presence alone marks the target as in use.
  QFile lock(dir.filePath(".~lock.busy.xlsx#"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  TSalesForceAlignment a;
  TMergeReport report;
  EXPECT_FALSE(report.SaveReport(a, target, TColorStyle(0), QString()));
  // Exactly one question: the refusal ends the save without another try.
  EXPECT_EQ(prompts.fRecords.size(), 1u);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  EXPECT_TRUE(links.fOpened.isEmpty());
}
