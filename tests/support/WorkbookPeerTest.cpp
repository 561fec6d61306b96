/*
 * Writes workbooks with TkvXLSFile and lets other programs judge them: openpyxl, an XML parser and
 * LibreOffice. FillReport builds a two-sheet report and kOpenpyxlCheck asserts in Python what must
 * come back, so a change to one usually needs a change to the other. The tests differ in how the
 * file is saved: normally, streamed row by row, as a macro workbook, or with characters XML
 * forbids. The streaming threshold is shared by the whole process, so a test that changes it
 * restores it right after saving.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/Workbook.h"

namespace {

// A workbook that uses what the reports and exports write.
void FillReport(TkvXLSFile& xls, bool withMerge = true) {
  xls.SetSheetName(QStringLiteral("Summary"));
  xls.Cell(1, 1).SetValue(QStringLiteral("cover"));
  xls.AddSheet();
  // Sheets count from 1, and the calls that follow act on the active one. It is still active when
  // the file is saved, which the Python check relies on.
  xls.SetActiveSheet(2);
  xls.SetSheetName(QStringLiteral("Territories"));
  const char* heads[] = {"Territory", "Sales", "Share", "Date"};
  for (int c = 1; c <= 4; ++c) xls.Cell(1, c).SetValue(QString::fromLatin1(heads[c - 1]));
  // Row r gets sales of 1000r + 0.5, a share of r / 10 and day r of January, so row 2 reads
  // 2000.5, 20% and the 2nd.
  for (int r = 2; r <= 5; ++r) {
    xls.Cell(r, 1).SetValue(QStringLiteral("T%1").arg(r - 1));
    xls.Cell(r, 2).SetValue(1000.0 * r + 0.5);
    xls.Cell(r, 3).SetValue(r / 10.0);
    xls.Cell(r, 4).SetValue(QDateTime(QDate(2024, 1, r), QTime(0, 0)));
  }
  xls.Cell(6, 1).SetValue(QStringLiteral("Total"));
  // 2000.5 + 3000.5 + 4000.5 + 5000.5 = 14002, the total the LibreOffice test looks for.
  xls.Cell(6, 2).SetFormula(QStringLiteral("=SUM(B2:B5)"));
  xls.Range(1, 1, 1, 4).SetFontStyle({TFlxFontStyle::Bold});
  xls.Range(1, 1, 1, 4).SetBackgroundColor(0x804020);  // RGB 20 40 80
  xls.Range(2, 2, 6, 2).SetNumberFormat(QStringLiteral("#,##0.00"));
  xls.Range(2, 3, 5, 3).SetNumberFormat(QStringLiteral("0.0%"));
  xls.Range(2, 4, 5, 4).SetNumberFormat(QStringLiteral("yyyy-mm-dd"));
  // FromRgb takes red first, so this reads back as 112233, whereas the plain number given to
  // SetBackgroundColor has red in its lowest byte.
  xls.Range(2, 1, 5, 4).DrawBox(TFlxBorderStyle::Medium, TExcelColor::FromRgb(0x112233));
  // An inner line is stored as the bottom border of the cell above it. The check therefore finds
  // A2 dotted below but no top border on B3.
  xls.Range(2, 1, 5, 4).DrawInternalHorizontal(TFlxBorderStyle::Dotted, TExcelColor::FromRgb(0x808080));
  // The double line becomes the top of row 6, while row 5 keeps the medium bottom of the box.
  xls.Range(6, 1, 6, 4).DrawTotalsRow(TExcelColor::FromRgb(0x000000));
  xls.Cell(2, 1).SetFontColor(TExcelColor::FromRgb(0xFF0000));
  // The script's second argument must agree with this flag: "merged" makes it expect A8:C8,
  // anything else no merged range.
  if (withMerge) xls.Range(8, 1, 8, 3).Merge();
  xls.Cell(8, 1).SetValue(QStringLiteral("merged note"));
  // A plain number again, red in the low byte: 0x0000FF comes back as FF0000.
  xls.Range(2, 2, 5, 2).ConditionalFormat(TConditionType::GreaterThan, 0x0000FF, QStringLiteral("3000"));
  xls.Range(2, 3, 5, 3).ConditionalFormat(TConditionType::Between, 0x00FF00, QStringLiteral("0.2"), QStringLiteral("0.4"));
  xls.Cell(2, 1).AddComment(TRichString(QStringLiteral("First territory")), QStringLiteral("Analyst"), 2.0);
  // Names the first cell that scrolls, B2, so row 1 and column A stay in view.
  xls.FreezePanes(2, 2);
  xls.SetPrintTitleRows(1);
  xls.SetPrintOrientation(TPrintOrientation::Portrait);
  xls.SetPrintPaperSize(1);
  xls.SetPrintGridLines(true);
  xls.SetPrintHCentered(true);
  // One page wide; a height of 0 leaves the number of pages down open.
  xls.SetPrintFitToPages(1, 0);
  xls.SetPrintResolution(600, 600);
  // Column widths count in 1/256 of a character and row heights in 1/20 of a point, so the check
  // sees 20 for both this and the 400 below.
  xls.SetColWidth(1, 20 * 256);
  xls.SetRowHeight(1, 400);
}

// The first assertion that fails ends the script with a non-zero exit code and its details on
// stderr; the final OK proves that it ran to the end. Colours are compared by their last six
// digits because an alpha value may stand in front. The conditional formats are read from
// _cf_rules, an internal member of openpyxl, so an upgrade of that library can break this part.
const char* const kOpenpyxlCheck = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ['Summary', 'Territories'], wb.sheetnames
ws = wb['Territories']
assert wb.active.title == 'Territories'
assert ws['A1'].value == 'Territory' and ws['A1'].font.b
assert ws['A1'].fill.fill_type == 'solid' and ws['A1'].fill.fgColor.rgb[-6:] == '204080', ws['A1'].fill.fgColor.rgb
assert ws['B2'].value == 2000.5 and ws['B2'].number_format == '#,##0.00', ws['B2'].number_format
assert ws['C2'].number_format == '0.0%'
assert ws['D2'].is_date and ws['D2'].value.year == 2024 and ws['D2'].value.day == 2, ws['D2'].value
assert ws['B6'].value == '=SUM(B2:B5)'
assert ws['A2'].font.color.rgb[-6:] == 'FF0000'
# exterior-only box: medium on the outside, dotted inside lines, nothing on inner verticals
def st(cell, side): return getattr(ws[cell].border, side).style
assert st('A2', 'left') == 'medium' and st('A2', 'top') == 'medium' and st('A2', 'bottom') == 'dotted'
assert st('B3', 'left') is None and st('B3', 'right') is None and st('B3', 'top') is None
assert st('D5', 'right') == 'medium' and st('D5', 'bottom') == 'medium'
assert st('A3', 'left') == 'medium' and st('C5', 'bottom') == 'medium'
assert ws['A2'].border.left.color.rgb[-6:] == '112233'
assert st('A6', 'top') == 'double' and st('D6', 'top') == 'double'
assert [str(r) for r in ws.merged_cells.ranges] == (['A8:C8'] if sys.argv[2] == 'merged' else [])
assert ws['A8'].value == 'merged note'
rules = {str(k.sqref): [(r.type, r.operator, r.formula, r.dxf.font.color.rgb[-6:]) for r in v] for k, v in ws.conditional_formatting._cf_rules.items()}
assert rules['B2:B5'] == [('cellIs', 'greaterThan', ['3000'], 'FF0000')], rules
assert rules['C2:C5'] == [('cellIs', 'between', ['0.2', '0.4'], '00FF00')], rules
assert ws['A2'].comment is not None and ws['A2'].comment.text == 'First territory' and ws['A2'].comment.author == 'Analyst'
assert ws.freeze_panes == 'B2', ws.freeze_panes
ps = ws.page_setup
assert ps.orientation == 'portrait' and int(ps.paperSize) == 1, (ps.orientation, ps.paperSize)
assert int(ps.horizontalDpi) == 600 and int(ps.verticalDpi) == 600
assert ps.fitToWidth in (None, 1) and int(ps.fitToHeight) == 0 and ws.sheet_properties.pageSetUpPr.fitToPage
assert ws.print_options.gridLines and ws.print_options.horizontalCentered
assert ws.print_title_rows in ('1:1', '$1:$1'), ws.print_title_rows
assert wb['Summary'].print_title_rows is None
assert abs(ws.column_dimensions['A'].width - 20) < 0.5, ws.column_dimensions['A'].width
assert abs(ws.row_dimensions[1].height - 20) < 0.01
print('OK')
)PY";

}  // namespace

TEST(WorkbookPeer, OpenpyxlReadsWhatWeWrite) {
  QTemporaryDir dir;
  TkvXLSFile xls(1, true);
  FillReport(xls);
  const QString path = dir.filePath(QStringLiteral("report.xlsx"));
  xls.Save(path);
  const TPeerResult r = RunPeerPython(QString::fromUtf8(kOpenpyxlCheck), {path, QStringLiteral("merged")});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), QStringLiteral("OK"));
}

TEST(WorkbookPeer, StreamedSavesKeepEverything) {
  // Big workbooks are written row by row; the result is the same file.
  QTemporaryDir dir;
  const long long saved = TXlsFile::StreamingThreshold();
  // With a threshold of 0 even this small report takes the streamed path. It has to be set before
  // Save.
  TXlsFile::SetStreamingThreshold(0);
  TkvXLSFile xls(1, true);
  FillReport(xls, false);
  const QString path = dir.filePath(QStringLiteral("streamed.xlsx"));
  xls.Save(path);
  TXlsFile::SetStreamingThreshold(saved);
  const TPeerResult r = RunPeerPython(QString::fromUtf8(kOpenpyxlCheck), {path, QStringLiteral("plain")});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), QStringLiteral("OK"));
  TkvXLSFile back(path);
  back.SetActiveSheet(2);
  // The text shows that both the number and its format survived: 2000.5 under #,##0.00.
  EXPECT_EQ(back.Cell(2, 2).AsString(), QStringLiteral("2,000.50"));
  EXPECT_NE(back.GetComment(2, 1), nullptr);
}

TEST(WorkbookPeer, LibreOfficeConvertsOurFiles) {
  QTemporaryDir dir;
  TkvXLSFile xls(1, true);
  FillReport(xls);
  const QString path = dir.filePath(QStringLiteral("report.xlsx"));
  xls.Save(path);
  // flock waits for the lock and then runs the office program as its child. The profile lies in
  // the temporary folder, so the run does not attach itself to an office already open on the
  // desktop. The last filter option selects the second sheet, whose name becomes part of the
  // output file's name.
  QProcess lo;
  // One office process at a time: parallel test runs share the machine.
  lo.start(QStringLiteral("flock"),
           {QStringLiteral("/tmp/terivane-soffice.lock"), QStringLiteral("soffice"),
            QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,2"),
            QStringLiteral("--outdir"), dir.path(), path});
  // The five minutes include the time spent waiting for the lock.
  ASSERT_TRUE(lo.waitForFinished(300000));
  ASSERT_EQ(lo.exitCode(), 0) << lo.readAllStandardError().toStdString();
  QFile csv(dir.filePath(QStringLiteral("report-Territories.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << QString::fromUtf8(lo.readAllStandardError()).toStdString();
  // Lines count from 0 and sheet rows from 1, so lines[5] is the totals row 6 and lines[7] the
  // note in row 8.
  const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 6);
  // Their rendering matches ours.
  EXPECT_EQ(lines[1].trimmed(), QStringLiteral("T1,\"2,000.50\",20.0%,2024-01-02"));
  // The CSV puts quotes around 2,000.50 because of its comma; our own text has none.
  EXPECT_EQ(xls.Cell(2, 2).AsString() + QLatin1Char(',') + xls.Cell(2, 3).AsString() + QLatin1Char(',') + xls.Cell(2, 4).AsString(),
            QStringLiteral("2,000.50,20.0%,2024-01-02"));
  // The total as stored, without recalculation: the sum of the rows.
  EXPECT_EQ(lines[5].trimmed(), QStringLiteral("Total,\"14,002.00\",,")) << lines[5].toStdString();
  EXPECT_EQ(lines[7].trimmed(), QStringLiteral("merged note,,,"));
}

TEST(WorkbookPeer, MacroEnabledWorkbooksCarryTheirContentType) {
  QTemporaryDir dir;
  TkvXLSFile xls(1, true);
  xls.Cell(1, 1).SetValue(QStringLiteral("macro"));
  // The extension alone asks for the macro format; nothing else in this test does.
  const QString path = dir.filePath(QStringLiteral("book.xlsm"));
  xls.Save(path);
  const TPeerResult r = RunPeerPython(QStringLiteral(
      "import sys, zipfile, openpyxl\n"
      "t = zipfile.ZipFile(sys.argv[1]).read('[Content_Types].xml').decode()\n"
      "assert 'application/vnd.ms-excel.sheet.macroEnabled.main+xml' in t, t\n"
      "assert openpyxl.load_workbook(sys.argv[1], keep_vba=True).active['A1'].value == 'macro'\n"
      "print('OK')\n"), {path});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(TkvXLSFile(path).Cell(1, 1).AsString(), QStringLiteral("macro"));
}

namespace {

TEST(WorkbookPeer, TextsWithCharactersXmlForbidsMakeAFileEveryReaderOpens) {
  // Names and texts of outside origin, in every place a workbook holds text.
  QString odd = QStringLiteral("a");
  // Of these control characters XML 1.0 permits just tab, line feed and carriage return. Zero is
  // left out of the loop.
  for (char16_t c = 1; c < 0x20; ++c) odd += QChar(c);
  odd += QChar(0xFFFE) + QStringLiteral("z");
  QTemporaryDir dir;
  // -1 leaves the threshold as it is and 0 forces streaming, so both ways of writing have to
  // handle the characters.
  for (const long long threshold : {-1LL, 0LL}) {
    SCOPED_TRACE(threshold);
    const long long saved = TXlsFile::StreamingThreshold();
    if (threshold >= 0) TXlsFile::SetStreamingThreshold(threshold);
    TkvXLSFile xls(1, true);
    xls.SetSheetName(QStringLiteral("Sheet ") + QChar(0x01) + QStringLiteral("one"));
    xls.Cell(1, 1).SetValue(odd);
    xls.Cell(2, 1).SetValue(QStringLiteral("plain ") + QChar(0xFFFF));
    // The same string serves as comment text and as author, which are stored separately.
    xls.Cell(3, 1).AddComment(TRichString(odd), odd, 2.0);
    xls.Cell(3, 1).SetValue(1.0);
    xls.Cell(4, 1).SetFormula(QStringLiteral("=SUM(A3:A3)"));
    const QString path = dir.filePath(QStringLiteral("odd%1.xlsx").arg(threshold));
    xls.Save(path);
    TXlsFile::SetStreamingThreshold(saved);
    // Each XML part goes through a strict parser first, which names the part that is malformed.
    // openpyxl then prints the title and the formula, which it returns as text and not as a
    // result.
    const TPeerResult r = RunPeerPython(QStringLiteral(R"PY(
import sys, zipfile, xml.dom.minidom, openpyxl
z = zipfile.ZipFile(sys.argv[1])
for name in z.namelist():
    if name.endswith(".xml") or name.endswith(".rels") or name.endswith(".vml"):
        try:
            xml.dom.minidom.parseString(z.read(name))
        except Exception as e:
            print("invalid", name, e)
            sys.exit(1)
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(ws.title, "|", ws["A4"].value)
)PY"), {path});
    EXPECT_EQ(r.fExitCode, 0) << r.fStdout.toStdString() << r.fStderr.toStdString();
    // The control character in the sheet name is dropped, with nothing put in its place.
    EXPECT_EQ(r.fStdout.trimmed(), QStringLiteral("Sheet one | =SUM(A3:A3)"));
    // Our own reader takes it back.
    TkvXLSFile back(path);
    EXPECT_EQ(back.Cell(3, 1).AsNumber(), 1.0);
    // A4 sums A3 alone, so it must equal the 1 stored there.
    EXPECT_EQ(back.Cell(4, 1).AsNumber(), 1.0);
  }
}

} // namespace
