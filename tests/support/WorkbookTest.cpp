/*
 * Checks the spreadsheet workbook class by building small workbooks in memory, opening fixture
 * files and reading back what was written to a temporary folder. Expectations are plain values, a
 * second workbook brought to the same state by another route, or the output of a Python script
 * that opens the saved package on its own. Cells and ranges are reached through movable objects
 * the workbook hands out, so a test often moves one cell object and then reads it. Some tests
 * change process-wide settings (the .xls reader program, the streaming threshold, the direct row
 * writer) and put them back, because later tests in the same run would otherwise inherit them.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "TestSupport.h"
#include "support/Workbook.h"

namespace {

// Names are relative to the workbook/ folder of the test data; files under damaged/ are outside it
// and go through TestDataPath directly.
QString Fixture(const QString& name) { return TestDataPath(QStringLiteral("workbook/") + name); }

// FromRgb takes red in the high byte, so 0x0000FF is blue here, while the same number given to
// SetBackgroundColor is red.
const TExcelColor kBlue = TExcelColor::FromRgb(0x0000FF);

// Returns the path even when the write failed: a function with a return value cannot use gtest's
// fatal assertions, so the failure is only recorded and the test goes on. The file is closed when
// f goes out of scope, so the bytes are on disk before a caller opens or runs it. It lives as long
// as dir does.
QString WriteInFolder(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
  return path;
}

}  // namespace

TEST(Workbook, ColumnLettersAndNames) {
  // Column letters count in base 26 without a zero digit, so the cases sit at the carries: 52 =
  // 1*26 + 26 gives AZ, 53 = 2*26 + 1 gives BA, 702 = 26*26 + 26 gives ZZ, and 703 = 1*676 + 1*26
  // + 1 needs a third letter.
  const std::pair<int, const char*> cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  for (const auto& [n, letters] : cases) EXPECT_EQ(TkvXLSFile::ColumnLetters(n), QString::fromLatin1(letters)) << n;
  TkvXLSFile xls(1, true);
  // Arguments are row first, then column, the reverse of the order in the name: (7, 2) is B7.
  EXPECT_EQ(xls.Cell(7, 2).Name(), QStringLiteral("B7"));
  // The corners come bottom right first, yet the name starts at the top left, so the range orders
  // them itself.
  EXPECT_EQ(xls.Range(10, 4, 2, 2).Name(), QStringLiteral("B2:D10"));
}

TEST(Workbook, RangeCornersAreNormalised) {
  TkvXLSFile a(1, true), b(1, true);
  a.Range(5, 4, 2, 1).SetBackgroundColor(0x0000FF);  // red in the low byte
  b.Range(2, 1, 5, 4).SetBackgroundColor(0x0000FF);
  // The loop goes one row above, one row below and one column to the right of the block, so a
  // range that spilled over its edge would show.
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 5; ++c) {
      EXPECT_EQ(a.GetCellVisibleFormatDef(r, c), b.GetCellVisibleFormatDef(r, c)) << r << "," << c;
      const bool inside = r >= 2 && r <= 5 && c <= 4;
      // A cell without a fill reads as white, not as zero or as "no colour".
      EXPECT_EQ(a.Cell(r, c).BackgroundColor(), inside ? 0x0000FFu : 0xFFFFFFu);
    }
  // The same red seen from the format side: fRgb keeps red in the high byte, so 0x0000FF given to
  // the range must arrive as 0xFF0000.
  EXPECT_EQ(a.GetFormat(a.GetCellVisibleFormat(2, 1)).fFill.fFgColor.fRgb, 0xFF0000u);
  // A system colour reaches the workbook as its RGB.
  a.Range(9, 9, 9, 9).SetBackgroundColor(0xFF00000F);
  // Compared with ResolveColor and not with a literal, as the RGB behind a system colour is not
  // fixed by this test.
  EXPECT_EQ(a.Cell(9, 9).BackgroundColor(), ResolveColor(0xFF00000F));
  EXPECT_FALSE(IsSystemColor(a.Cell(9, 9).BackgroundColor()));
}

TEST(Workbook, FormatWriteKeepsOtherAttributes) {
  TkvXLSFile xls(1, true);
  // Three separate writes to one block. The checks come after the last of them, so a setter that
  // replaced the whole format instead of its own attribute would lose the bold or the fill set
  // earlier.
  xls.Range(1, 1, 2, 2).SetFontStyle({TFlxFontStyle::Bold});
  xls.Range(1, 1, 2, 2).SetBackgroundColor(0x00FFFF);
  xls.Range(1, 1, 2, 2).SetFontColor(kBlue);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) {
      auto& cell = xls.Cell(r, c);
      EXPECT_TRUE(cell.FontStyle().Contains(TFlxFontStyle::Bold));
      EXPECT_EQ(cell.BackgroundColor(), 0x00FFFFu);
      EXPECT_EQ(cell.FontColor(), kBlue);
    }
  // Writing the value a cell already has must not flip it; the write of true after it shows that
  // the setter does work.
  xls.Range(1, 1, 1, 1).SetHidden(false);
  EXPECT_FALSE(xls.Cell(1, 1).Hidden());
  xls.Range(1, 1, 1, 1).SetHidden(true);
  EXPECT_TRUE(xls.Cell(1, 1).Hidden());
  // A cell write changes one attribute only.
  xls.Cell(1, 1).SetNumberFormat(QStringLiteral("0.00"));
  EXPECT_TRUE(xls.Cell(1, 1).FontStyle().Contains(TFlxFontStyle::Bold));
  EXPECT_EQ(xls.Cell(1, 1).NumberFormat(), QStringLiteral("0.00"));
}

// Between BeginUpdate and EndUpdate the setters only gather changes. They are applied once, to the
// block the range stands on when EndUpdate is called, not to the block where the update began.
TEST(Workbook, UpdateAppliesToTheRangeAtEndUpdate) {
  TkvXLSFile xls(1, true);
  auto& range = xls.Range(1, 1, 2, 2);
  range.BeginUpdate();
  range.SetFontName(QStringLiteral("Arial"));
  range.SetFontSize20(280);
  range.SetHAlignment(THFlxAlignment::center);
  // The update is still open, so the cell shows the default font.
  EXPECT_EQ(xls.Cell(1, 1).FontName(), QStringLiteral("Calibri"));
  // Moves the same range object while its changes are pending; from here on they belong to E5:F6.
  range.GetRange(5, 5, 6, 6);
  range.EndUpdate();
  // The block the update started on is left alone even after EndUpdate.
  EXPECT_EQ(xls.Cell(1, 1).FontName(), QStringLiteral("Calibri"));
  EXPECT_EQ(xls.Cell(6, 6).FontName(), QStringLiteral("Arial"));
  EXPECT_EQ(xls.Cell(6, 6).FontSize20(), 280);
  EXPECT_EQ(xls.Cell(5, 5).HAlignment(), THFlxAlignment::center);
}

TEST(Workbook, DrawBoxReachesOnlyTheEdges) {
  TkvXLSFile xls(1, true);
  // A 3 by 3 block is the smallest that has corners, edge cells and one cell with no outer side,
  // and the checks below take one of each kind.
  xls.Range(1, 1, 3, 3).DrawBox(TFlxBorderStyle::Thin, kBlue);
  auto borders = [&](int r, int c) { return xls.GetCellVisibleFormatDef(r, c).fBorders; };
  EXPECT_EQ(borders(1, 1).fLeft.fStyle, TFlxBorderStyle::Thin);
  EXPECT_EQ(borders(1, 1).fTop.fStyle, TFlxBorderStyle::Thin);
  // The right side of the corner cell faces its neighbour inside the box, so it stays without a
  // line.
  EXPECT_EQ(borders(1, 1).fRight.fStyle, TFlxBorderStyle::None);
  // Compares the whole border record, so a line on any side of the middle cell fails.
  EXPECT_EQ(borders(2, 2), TFlxBorders());
  EXPECT_EQ(borders(3, 3).fBottom.fStyle, TFlxBorderStyle::Thin);
  EXPECT_EQ(borders(3, 3).fRight.fColor, kBlue);
  EXPECT_EQ(borders(2, 1).fLeft.fStyle, TFlxBorderStyle::Thin);
  EXPECT_EQ(borders(2, 1).fTop.fStyle, TFlxBorderStyle::None);

  // Only the top of a three-row block; the cells below keep their borders.
  TkvXLSFile top(1, true);
  // Gives the cells some borders first, so that the totals row drawn next has something it could
  // wrongly erase.
  top.Range(1, 1, 3, 1).DrawInternalHorizontal(TFlxBorderStyle::Dotted, kBlue);
  top.Range(1, 1, 3, 1).DrawTotalsRow(kBlue);
  EXPECT_EQ(top.GetCellVisibleFormatDef(1, 1).fBorders.fTop.fStyle, TFlxBorderStyle::Double);
  // The dotted line between rows 1 and 2 is kept as the bottom of row 1 and survives the double
  // line put on that cell's top.
  EXPECT_EQ(top.GetCellVisibleFormatDef(1, 1).fBorders.fBottom.fStyle, TFlxBorderStyle::Dotted);
  // Proves two rules at once: the totals line goes on the first row only, and an inner line is
  // stored on the upper cell, not a second time as the top of the cell below.
  EXPECT_EQ(top.GetCellVisibleFormatDef(2, 1).fBorders.fTop.fStyle, TFlxBorderStyle::None);
  EXPECT_EQ(top.GetCellVisibleFormatDef(2, 1).fBorders.fBottom.fStyle, TFlxBorderStyle::Dotted);
  // Row 3 is the last of the block, so its bottom is an outer edge and gets no inner line.
  EXPECT_EQ(top.GetCellVisibleFormatDef(3, 1).fBorders.fBottom.fStyle, TFlxBorderStyle::None);
}

TEST(Workbook, InternalLinesOnOneRowOrColumnChangeNothing) {
  TkvXLSFile xls(1, true);
  // A block one row high has no horizontal line inside it, and one a single column wide has no
  // vertical one. Such calls must add no format and create no row, which the two counts below
  // check.
  const int before = xls.FormatCount();
  xls.Range(2, 1, 2, 5).DrawInternalHorizontal(TFlxBorderStyle::Thin, kBlue);
  xls.Range(1, 3, 6, 3).DrawInternalVertical(TFlxBorderStyle::Thin, kBlue);
  EXPECT_EQ(xls.FormatCount(), before);
  EXPECT_EQ(xls.RowCount(), 0);
  // The counterpart with real inner lines: of three columns the first two carry a line on their
  // right, and the third ends the block and has none.
  xls.Range(1, 1, 2, 3).DrawInternalVertical(TFlxBorderStyle::Thin, kBlue);
  EXPECT_EQ(xls.GetCellVisibleFormatDef(2, 2).fBorders.fRight.fStyle, TFlxBorderStyle::Thin);
  EXPECT_EQ(xls.GetCellVisibleFormatDef(2, 3).fBorders.fRight.fStyle, TFlxBorderStyle::None);
}

TEST(Workbook, TypedReads) {
  TkvXLSFile xls(1, true);
  // One cell object serves the whole test: GetCell moves it, and the reads after it apply to the
  // cell it was last moved to.
  auto& c = xls.Cell();
  // What one stored value gives through each typed read. The position in the table is also the row
  // the value is written to, so rows 6, 7 and 9 used further down are the empty value, the text
  // formula and the Boolean.
  struct Case { TCellValue v; double number; int integer; bool boolean; bool isNumeric; };
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 0.4 rounds to
  // 0 and reads as false. The text "12" is not parsed as a number. A formula counts as numeric
  // even if its result is text, in which case the number read is 0. A Boolean reads as 0 through
  // the numeric reads.
  const Case cases[] = {
      {2.5, 2.5, 2, true, true},
      {3.5, 3.5, 4, true, true},
      {-2.5, -2.5, -2, true, true},
      {0.4, 0.4, 0, false, true},
      {QStringLiteral("12"), 0, 0, false, false},
      {TCellValue(), 0, 0, false, false},
      {TCellValue::Formula(QStringLiteral("=A1&\"x\""), TCellValue(QStringLiteral("2x"))), 0, 0, false, true},
      {TCellValue::Formula(QStringLiteral("=A1*2"), TCellValue(7.0)), 7, 7, true, true},
      {true, 0, 0, false, false},
  };
  int row = 1;
  for (const auto& k : cases) {
    c.GetCell(row, 1).SetValue(k.v);
    EXPECT_DOUBLE_EQ(c.AsNumber(), k.number) << row;
    EXPECT_EQ(c.AsInteger(), k.integer) << row;
    EXPECT_EQ(c.AsBoolean(), k.boolean) << row;
    EXPECT_EQ(c.IsNumeric(), k.isNumeric) << row;
    ++row;
  }
  // Row 7 holds the formula with a text result: the numeric reads above gave 0, while the formula
  // and its text stay available through their own reads.
  EXPECT_TRUE(c.GetCell(7, 1).IsFormula());
  EXPECT_EQ(c.Formula(), QStringLiteral("=A1&\"x\""));
  EXPECT_EQ(c.AsString(), QStringLiteral("2x"));
  EXPECT_TRUE(c.GetCell(6, 1).IsEmpty());
  EXPECT_TRUE(c.GetCell(9, 1).IsBoolean());
  EXPECT_EQ(c.AsString(), QStringLiteral("TRUE"));

  // Writing a value keeps the cell's format.
  c.GetCell(20, 1).SetNumberFormat(QStringLiteral("0.00"));
  // The format was set on an empty cell and must still be there when a value comes, so 3.14159
  // shows as 3.14; setting a formula after that keeps it too.
  c.SetValue(3.14159);
  EXPECT_EQ(c.AsString(), QStringLiteral("3.14"));
  c.SetFormula(QStringLiteral("=PI()"));
  EXPECT_EQ(c.NumberFormat(), QStringLiteral("0.00"));

  // A number with a date format is a date-time; text parses as a date.
  c.GetCell(21, 1).SetValue(45000.0);
  // 45000 alone is just a number; only the date format set next makes the cell a date-time. The
  // stored value is the same before and after.
  EXPECT_FALSE(c.IsDateTime());
  c.SetNumberFormat(QStringLiteral("yyyy-mm-dd"));
  EXPECT_TRUE(c.IsDateTime());
  EXPECT_EQ(c.AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(0, 0)));
  // Text is read with the month first; 15 could not be a month.
  c.GetCell(22, 1).SetValue(QStringLiteral("3/15/2023"));
  EXPECT_EQ(c.AsDateTime().date(), QDate(2023, 3, 15));
  c.GetCell(23, 1).SetValue(QStringLiteral("no date"));
  // Text that is no date gives an invalid QDateTime, so callers have to test isValid() before
  // using the result.
  EXPECT_FALSE(c.AsDateTime().isValid());
  // No number format is set here, so writing a QDateTime must give the cell a date format by
  // itself; without one IsDateTime below would be false.
  c.GetCell(24, 1).SetValue(QDateTime(QDate(2020, 2, 29), QTime(6, 30)));
  EXPECT_EQ(c.AsDateTime(), QDateTime(QDate(2020, 2, 29), QTime(6, 30)));
  EXPECT_TRUE(c.IsDateTime());
  EXPECT_EQ(c.AsString(), QStringLiteral("2/29/2020 6:30"));
}

TEST(Workbook, MergedCells) {
  TkvXLSFile xls(1, true);
  xls.Range(2, 2, 4, 4).Merge();
  auto& c = xls.Cell();
  for (int r = 2; r <= 4; ++r)
    for (int col = 2; col <= 4; ++col) {
      c.GetCell(r, col);
      EXPECT_TRUE(c.IsMerged());
      // Moves c itself to the top left cell of the block, which is why the loop calls GetCell
      // again for each cell.
      c.MergedCell();
      EXPECT_EQ(c.Row(), 2);
      EXPECT_EQ(c.Col(), 2);
    }
  // Outside a merged block the call leaves the cell where it is, so it can be used without asking
  // IsMerged first.
  c.GetCell(5, 5).MergedCell();
  EXPECT_FALSE(c.IsMerged());
  EXPECT_EQ(c.Row(), 5);
  EXPECT_EQ(c.Col(), 5);
}

TEST(Workbook, AutofitRowsEqualisesHeights) {
  // Fitted heights 300, 450 and 360 (font sizes scaled to those heights).
  auto make = [](TkvXLSFile& xls) {
    // The sizes keep the ratios of the heights named above: 330 is 1.5 times 220 as 450 is of 300,
    // and 264 is 1.2 times 220 as 360 is of 300. Row 2 is the tallest.
    const int sizes[] = {220, 330, 264};
    for (int r = 1; r <= 3; ++r) {
      xls.Cell(r, 1).SetValue(QStringLiteral("x"));
      xls.Cell(r, 1).SetFontSize20(sizes[r - 1]);
    }
    xls.AutofitRowHeights(1, 3, true, 1.0);
    return std::vector<int>{xls.GetRowHeight(1), xls.GetRowHeight(2), xls.GetRowHeight(3)};
  };
  TkvXLSFile a(1, true);
  const auto fitted = make(a);
  // True heights depend on the fonts of the machine, so only their order is required; what follows
  // is worked out from the measured value in fitted[1].
  ASSERT_LT(fitted[0], fitted[2]);
  ASSERT_LT(fitted[2], fitted[1]);
  // The last argument is a lower limit. All rows get the greater of the limit and the tallest
  // fitted height: with heights 300, 450 and 360 a limit of 400 gives 450 throughout, and the
  // limit of 500 used for b gives 500.
  a.AutofitRows(1, 3, 1.0, fitted[1] - 50);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(a.GetRowHeight(r), fitted[1]);
  TkvXLSFile b(1, true);
  // A second workbook, so that this run starts from heights fitted row by row and not from those
  // already made equal. The heights returned are the same as for a and are not needed.
  make(b);
  b.AutofitRows(1, 3, 1.0, fitted[1] + 50);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(b.GetRowHeight(r), fitted[1] + 50);
}

TEST(Workbook, AutofitColumnsGivesTheWidestWidth) {
  TkvXLSFile xls(1, true);
  xls.Cell(1, 1).SetValue(QStringLiteral("a long heading text"));
  xls.Cell(2, 1).SetValue(12.0);
  xls.Cell(2, 2).SetValue(123456789.0);
  xls.Cell(2, 3).SetValue(1.0);
  // With the third argument true the text in column 1 does not count, so the nine-digit number in
  // column 2 sets the width for all three columns.
  xls.AutofitColumns(1, 3, true, 1.0, 500);
  const int w = xls.GetColWidth(2);
  // Shows that the width came from the content and not from the lower limit of 500.
  EXPECT_GT(w, 500);
  EXPECT_EQ(xls.GetColWidth(1), w);
  EXPECT_EQ(xls.GetColWidth(3), w);
  // Now text counts as well, and the long heading makes the common width greater than before.
  xls.AutofitColumns(1, 3, false, 1.0, 500);
  EXPECT_GT(xls.GetColWidth(1), w);
  // A limit above the fitted widths wins, just as with the rows.
  xls.AutofitColumns(1, 3, 1.0, 20000);
  EXPECT_EQ(xls.GetColWidth(3), 20000);
}

// Columns of numbers fit as wide whether every number is measured (a sheet
// with a merged block) or, where the format allows, only the largest of each
// sign: formats of digits, grouping and zeros after the point, and others;
// values that round up a digit, round to zero, zeros of both signs, huge
// ones; some cells bold.
TEST(Workbook, AutofitNumbersAsWideAsMeasuringEveryCell) {
  const QString formats[] = {"#,##0.0;-#,##0.0;-", "0.000000;-0.000000;-", "#,##0;-#,##0;-", "#,##0%;-#,##0%;-",
                             "0.0", "#,##0.00", "0", "", "General", "0.##", "0.00E+00", "#,##0.0;[Red](#,##0.0)"};
  // Values whose shown length differs from what their size suggests: 9999.9999999 with two
  // decimals becomes 10000.00, 999999.5 without decimals becomes 1,000,000, and -0.04 with one
  // decimal rounds to zero. Picking the largest number by value alone could miss the widest text.
  const double edges[] = {9.95, 99.949, 999.95, -0.04, -0.05, 0.0, -0.0, 1e14, -1e14, 0.5, 2e15, -99999.95,
                          9999.9999999, 0.0000004, -9.96, 999999.5};
  for (const QString& format : formats) {
    const auto fill = [&](TkvXLSFile& xls) {
      for (int r = 1; r <= 9000; ++r) {
        // The 16 edge values fill the first rows. After them sin gives both signs and the power
        // runs from 10^-3 to 10^5, by a fixed rule, so both workbooks get identical columns.
        const double v = r <= 16 ? edges[r - 1] : std::sin(r * 0.37) * std::pow(10.0, (r % 9) - 3);
        auto& cell = xls.Cell(r, 1);
        cell.SetValue(v);
        cell.SetNumberFormat(format);
        if (r % 7 == 0) cell.SetFontStyle({TFlxFontStyle::Bold});
      }
    };
    // Each format is tried twice; the second time row 700 is replaced, a bold cell because 700 is
    // a multiple of 7, so that a large negative number meets the wider font.
    for (int shift = 0; shift < 2; ++shift) {
      TkvXLSFile fast(1, true), measured(1, true);
      fill(fast);
      fill(measured);
      if (shift) {  // the largest magnitude on a bold cell
        fast.Cell(700, 1).SetValue(-4e13);
        measured.Cell(700, 1).SetValue(-4e13);
      }
      // The merged block lies in columns 5 and 6, away from the column being fitted. It adds
      // nothing to the width and serves only to make this workbook measure each number.
      measured.MergeCells(1, 5, 1, 6);
      fast.AutofitColumns(1, 1, false, 1.0, 0);
      measured.AutofitColumns(1, 1, false, 1.0, 0);
      EXPECT_EQ(fast.GetColWidth(1), measured.GetColWidth(1)) << format.toStdString() << " " << shift;
    }
  }
}

TEST(Workbook, SheetsAndPrintTitles) {
  TkvXLSFile xls(1, true);
  EXPECT_EQ(xls.SheetCount(), 1);
  xls.SetSheetName(QStringLiteral("Data"));
  xls.AddSheet();
  // Adding a sheet does not switch to it.
  EXPECT_EQ(xls.ActiveSheet(), 1);
  xls.SetActiveSheet(2);
  EXPECT_EQ(xls.SheetName(), QStringLiteral("Sheet2"));
  xls.SetPrintTitleRows(2);
  // The print title rows are kept as a defined name that belongs to one sheet. It is found under
  // sheet 2, and the lookup under sheet 1 gives a null pointer.
  const TXlsDefinedName* name = xls.GetNamedRange(QStringLiteral("Print_Titles"), 2);
  ASSERT_NE(name, nullptr);
  // Rows 1 to 2 as a whole-row reference, without a sheet name in front.
  EXPECT_EQ(name->fRefersTo, QStringLiteral("=1:2"));
  EXPECT_EQ(xls.GetNamedRange(QStringLiteral("Print_Titles"), 1), nullptr);
  // Sheet names are matched without regard to case: the sheet is called "Data".
  xls.SetActiveSheetByName(QStringLiteral("data"));
  EXPECT_EQ(xls.ActiveSheet(), 1);
  EXPECT_THROW(xls.SetActiveSheetByName(QStringLiteral("missing")), EXlsError);
  // Sheets are numbered from 1 and there are two, so 3 is the first number past the end.
  EXPECT_THROW(xls.SetActiveSheet(3), EXlsError);
  EXPECT_THROW(xls.SetSheetName(QStringLiteral("bad/name")), EXlsError);
  // Deletes sheet 1, so the former sheet 2 becomes sheet 1. Its print titles must be renumbered
  // with it, which the lookup under 1 below checks.
  xls.DeleteActiveSheet();
  EXPECT_EQ(xls.SheetCount(), 1);
  EXPECT_EQ(xls.SheetName(), QStringLiteral("Sheet2"));
  EXPECT_NE(xls.GetNamedRange(QStringLiteral("Print_Titles"), 1), nullptr);
  // A workbook keeps at least one sheet, so deleting the last one is refused.
  EXPECT_THROW(xls.DeleteActiveSheet(), EXlsError);
}

TEST(Workbook, DeleteRangeMovesCellsUp) {
  TkvXLSFile xls(1, true);
  // Each value tells where it came from: row 4, column 1 holds 41. After the deletion a value
  // shows directly which cell moved there.
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 2; ++c) xls.Cell(r, c).SetValue(r * 10 + c);
  // Takes two cells out of column 1 only. Rows 4 and 5 move up by two, so 41 lands in row 2 and 51
  // in row 3, and row 4 is left empty.
  xls.DeleteRange(2, 1, 3, 1);
  EXPECT_EQ(xls.Cell(1, 1).AsInteger(), 11);
  EXPECT_EQ(xls.Cell(2, 1).AsInteger(), 41);
  EXPECT_EQ(xls.Cell(3, 1).AsInteger(), 51);
  EXPECT_TRUE(xls.Cell(4, 1).IsEmpty());
  EXPECT_EQ(xls.Cell(2, 2).AsInteger(), 22);  // other columns stay
}

TEST(Workbook, NumberFormatsRenderAsExcelShowsThem) {
  TkvXLSFile xls(Fixture(QStringLiteral("formats.xlsx")));
  xls.SetActiveSheetByName(QStringLiteral("Formats"));
  // Keeps the loop from passing on a nearly empty sheet, where it would compare little or nothing.
  ASSERT_GT(xls.RowCount(), 30);
  for (int r = 2; r <= xls.RowCount(); ++r) {
    // The sheet carries its own expectations: column 1 has the formatted value, column 2 the
    // format as text for the failure message, and column 3 the text that must be shown.
    const QString format = xls.Cell(r, 2).AsString();
    EXPECT_EQ(xls.Cell(r, 1).AsString(), xls.Cell(r, 3).AsString()) << "row " << r << " format " << format.toStdString();
  }
}

TEST(Workbook, ReadsStylesMergesCommentsAndPanes) {
  TkvXLSFile xls(Fixture(QStringLiteral("formats.xlsx")));
  EXPECT_EQ(xls.SheetCount(), 2);
  EXPECT_EQ(xls.ActiveSheet(), 1);
  // Sheet 2 is hidden, but it can still be made active and read.
  xls.SetActiveSheet(2);
  EXPECT_EQ(xls.SheetName(), QStringLiteral("Styled"));
  EXPECT_EQ(xls.SheetVisible(), TXlsSheetVisible::Hidden);
  auto& c = xls.Cell(1, 1);
  EXPECT_EQ(c.FontName(), QStringLiteral("Arial"));
  EXPECT_EQ(c.FontSize20(), 240);
  EXPECT_TRUE(c.FontStyle().Contains(TFlxFontStyle::Bold));
  EXPECT_EQ(c.FontColor(), TExcelColor::FromRgb(0xFF0000));
  EXPECT_EQ(xls.Cell(2, 2).BackgroundColor(), 0x00FF00u);
  const TFlxBorders b = xls.GetCellVisibleFormatDef(3, 3).fBorders;
  EXPECT_EQ(b.fLeft.fStyle, TFlxBorderStyle::Thin);
  EXPECT_EQ(b.fTop.fColor, TExcelColor::FromRgb(0x0000FF));
  EXPECT_EQ(b.fRight.fStyle, TFlxBorderStyle::None);
  EXPECT_TRUE(xls.Cell(6, 4).IsMerged());
  // The text belongs to the top left cell of the block, so it is reached from D6 by going through
  // MergedCell.
  EXPECT_EQ(xls.Cell(6, 4).MergedCell().AsString(), QStringLiteral("merged"));
  const TXlsComment* comment = xls.GetComment(1, 5);
  ASSERT_NE(comment, nullptr);
  EXPECT_TRUE(comment->fText.fText.contains(QStringLiteral("A note")));
  EXPECT_EQ(comment->fAuthor, QStringLiteral("Tester"));
  EXPECT_EQ(xls.FrozenPanes(), std::make_pair(1, 1));
  EXPECT_EQ(xls.GetRowHeight(2), 600);
  // Widths are in 1/256 of a character: 20 characters are 5120, and the tolerance is one character
  // either way.
  EXPECT_NEAR(xls.GetColWidth(1), 20 * 256, 256);
}

TEST(Workbook, DateSystems) {
  TkvXLSFile xls(Fixture(QStringLiteral("dates1904.xlsx")));
  EXPECT_TRUE(xls.OptionsDates1904());
  EXPECT_EQ(xls.Cell(1, 1).AsString(), QStringLiteral("2023-03-15"));
  EXPECT_EQ(xls.Cell(1, 1).AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(0, 0)));
  EXPECT_EQ(xls.Cell(2, 1).AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(6, 0)));
  // The 1904 system counts from this very day, so it is the smallest date such a workbook can
  // hold.
  EXPECT_EQ(xls.Cell(3, 1).AsDateTime(), QDateTime(QDate(1904, 1, 1), QTime(0, 0)));
  // Saved (in the 1900 system) the dates stay the same dates.
  QTemporaryDir dir;
  // The two systems lie 1462 days apart: 15 March 2023 is 43538 in the 1904 system and 45000 in
  // the 1900 one. Saving therefore has to shift the stored numbers, or the dates would move by
  // four years.
  xls.Save(dir.filePath(QStringLiteral("moved.xlsx")));
  TkvXLSFile moved(dir.filePath(QStringLiteral("moved.xlsx")));
  EXPECT_FALSE(moved.OptionsDates1904());
  EXPECT_EQ(moved.Cell(1, 1).AsString(), QStringLiteral("2023-03-15"));
  EXPECT_EQ(moved.Cell(2, 1).AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(6, 0)));
  TkvXLSFile y1900(1, true);
  y1900.Cell(1, 1).SetValue(45000.0);
  EXPECT_EQ(y1900.Cell(1, 1).AsDateTime().date(), QDate(2023, 3, 15));
  // The 1900 system counts a 29 February 1900 that never was, as number 60. So 59 is 28 February
  // and 61 is 1 March; a plain day count from one start date would get one of them wrong.
  y1900.Cell(2, 1).SetValue(59.0);
  EXPECT_EQ(y1900.Cell(2, 1).AsDateTime().date(), QDate(1900, 2, 28));
  y1900.Cell(3, 1).SetValue(61.0);
  EXPECT_EQ(y1900.Cell(3, 1).AsDateTime().date(), QDate(1900, 3, 1));
  // There is no date below zero, so the result is an invalid QDateTime.
  y1900.Cell(4, 1).SetValue(-1.0);
  EXPECT_FALSE(y1900.Cell(4, 1).AsDateTime().isValid());
}

TEST(Workbook, CachedFormulaResultsAndLegacyXls) {
  TkvXLSFile xlsx(Fixture(QStringLiteral("formulas.xlsx")));
  TkvXLSFile xls(Fixture(QStringLiteral("legacy.xls")));
  // Both fixtures hold the same content, one as .xlsx and one as .xls, so one set of checks covers
  // both readers; the trace says which file failed.
  for (TkvXLSFile* book : {&xlsx, &xls}) {
    SCOPED_TRACE(book->ActiveFileName().toStdString());
    EXPECT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(book->SheetName(), QStringLiteral("Data"));
    EXPECT_EQ(book->Cell(3, 1).AsInteger(), 6);
    EXPECT_EQ(book->Cell(4, 1).AsString(), QStringLiteral("n=2"));
    EXPECT_EQ(book->Cell(2, 2).AsString(), QString::fromUtf8("Zürich"));
    EXPECT_EQ(book->Cell(1, 3).AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(18, 0)));
    EXPECT_DOUBLE_EQ(book->Cell(1, 4).AsNumber(), 2.5);
    EXPECT_EQ(book->ColCount(), 4);
    book->SetActiveSheet(2);
    EXPECT_EQ(book->Cell(1, 1).AsString(), QStringLiteral("second sheet"));
  }
  // The loop left the workbook on its second sheet. The checks from here on are for the .xlsx file
  // only.
  xlsx.SetActiveSheet(1);
  EXPECT_EQ(xlsx.RowCount(), 5);
  EXPECT_EQ(xlsx.Cell(5, 1).AsString(), QStringLiteral("TRUE"));
  EXPECT_TRUE(xlsx.Cell(3, 1).IsFormula());
  EXPECT_EQ(xlsx.Cell(3, 1).Formula(), QStringLiteral("=A1*A2"));
}

TEST(Workbook, BadInputNamesTheFile) {
  QTemporaryDir dir;
  // Begins with the signature of a zip entry, so the first bytes look right and the failure has to
  // come from reading the archive itself.
  const QString garbage = WriteInFolder(dir, QStringLiteral("garbage.xlsx"), "PK\x03\x04 this is not a zip archive at all");
  QFile original(Fixture(QStringLiteral("formats.xlsx")));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  // A zip archive keeps its directory at the end, so half of the file has lost it although the
  // entries at the front are intact.
  const QString truncated = WriteInFolder(dir, QStringLiteral("truncated.xlsx"), bytes.left(bytes.size() / 2));
  const QString missing = dir.filePath(QStringLiteral("missing.xlsx"));
  for (const QString& path : {garbage, truncated, missing}) {
    try {
      TkvXLSFile xls(path);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "opened " << path.toStdString();
    } catch (const EXlsError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
    }
  }
  QFile f(truncated);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.size(), bytes.size() / 2);  // nothing written to the source

  // A failed open leaves the workbook as it was.
  TkvXLSFile xls(1, true);
  xls.Cell(1, 1).SetValue(QStringLiteral("kept"));
  // Open on a workbook already in use must not clear it before the new file has been read; the
  // cell written above shows whether it did.
  EXPECT_THROW(xls.Open(truncated), EXlsError);
  EXPECT_EQ(xls.Cell(1, 1).AsString(), QStringLiteral("kept"));
}

TEST(Workbook, CsvReadAndWrite) {
  QTemporaryDir dir;
  // A UTF-8 byte order mark, both kinds of line end, a separator inside quotes, doubled quotes, an
  // exponent and an empty last field, all in one small file.
  const QString path = WriteInFolder(dir, QStringLiteral("in.csv"), "\xEF\xBB\xBFID;Name;Value\r\n01234;\"Smith; John\";12.5\n2;\"say \"\"hi\"\"\";-3e2\n3;Zoë;\n");
  TkvXLSFile xls(1, true);
  // The last two arguments are the row and column where the first field goes.
  xls.Open(path, QLatin1Char(';'), 1, 1);
  // The line end at the close of the file does not start a fifth row.
  EXPECT_EQ(xls.RowCount(), 4);
  // A leading zero keeps the field as text; as a number it would come back as 1234.
  EXPECT_EQ(xls.Cell(2, 1).AsString(), QStringLiteral("01234"));
  EXPECT_TRUE(xls.Cell(2, 1).IsString());
  EXPECT_EQ(xls.Cell(2, 2).AsString(), QStringLiteral("Smith; John"));
  EXPECT_DOUBLE_EQ(xls.Cell(2, 3).AsNumber(), 12.5);
  EXPECT_EQ(xls.Cell(3, 2).AsString(), QStringLiteral("say \"hi\""));
  EXPECT_DOUBLE_EQ(xls.Cell(3, 3).AsNumber(), -300);
  EXPECT_EQ(xls.Cell(4, 2).AsString(), QString::fromUtf8("Zoë"));
  EXPECT_TRUE(xls.Cell(4, 3).IsEmpty());
  // The byte order mark must be dropped, or it would stand in front of the first heading.
  EXPECT_EQ(xls.Cell(1, 1).AsString(), QStringLiteral("ID"));

  const QString out = dir.filePath(QStringLiteral("out.csv"));
  xls.Save(out);
  TkvXLSFile back(1, true);
  // No separator is given, so it has to be found from the content. The semicolon inside "Smith;
  // John" must not split that field.
  back.Open(out);
  EXPECT_EQ(back.Cell(2, 2).AsString(), QStringLiteral("Smith; John"));
  EXPECT_EQ(back.Cell(3, 2).AsString(), QStringLiteral("say \"hi\""));

  // Detected from the content: a .txt file is tab-separated text.
  const QString txt = WriteInFolder(dir, QStringLiteral("tabs.txt"), "a\tb\n1\t2\n");
  TkvXLSFile tabs(txt);
  EXPECT_EQ(tabs.Cell(2, 2).AsInteger(), 2);

  TkvXLSFile offset(1, true);
  // Starting at row 3, column 2 puts the first field in B3.
  offset.Open(path, QLatin1Char(';'), 3, 2);
  EXPECT_EQ(offset.Cell(3, 2).AsString(), QStringLiteral("ID"));
}

// Every field as the reader takes it: quotes only at a field's start, what
// follows a closing quote kept, numbers only where the whole trimmed field
// is a plain number, line ends of every kind, empty lines and fields.
TEST(Workbook, CsvFieldsAsWritten) {
  QTemporaryDir dir;
  const QByteArray text =
      "a,\"b,c\",d\r\n"
      "\"x\"\"y\"z, \"q\" ,\"\",\"\"\n"
      "\" 12 \",012, 7 ,+5,-0.5e1,1.,.5,1e999,\xD9\xA3,0x10,-,1e\r"
      "\"multi\nline\",x,\n"
      "\n"
      "last,\"\"\"\"";
  const QString path = WriteInFolder(dir, QStringLiteral("fields.csv"), text);
  TkvXLSFile xls(1, true);
  xls.Open(path, QLatin1Char(','), 1, 1);
  QStringList got;
  for (int r = 1; r <= xls.RowCount(); ++r) {
    QStringList cells;
    for (int c = 1; c <= xls.ColCountInRow(r); ++c) {
      // Each cell is written with its kind in front, so that the text "12" and the number 12
      // differ. A text that is just a minus sign shows as "t:-", apart from the bare "-" used for
      // other kinds.
      const TCellValue v = xls.GetCellValue(r, c);
      cells << (v.fKind == TCellValueKind::Number ? "n:" + QString::number(v.fNumber, 'g', 17)
                : v.fKind == TCellValueKind::Text ? "t:" + v.fText
                                                  : QStringLiteral("-"));
    }
    got << cells.join('|');
  }
  // A quote after a space is ordinary text, and a quoted empty field is an empty text while an
  // unquoted one at the end of a line makes no cell. Quoted " 12 " stays text with its spaces, but
  // a bare 7 between spaces is a number. 012, 1e999 (too large for a double), an Arabic digit,
  // 0x10, a lone minus and 1e all stay text. The empty line is kept as a row without cells.
  const QStringList expected = {
      "t:a|t:b,c|t:d",
      "t:x\"yz|t: \"q\" |t:|t:",
      QString::fromUtf8("t: 12 |t:012|n:7|n:5|n:-5|n:1|n:0.5|t:1e999|t:\xD9\xA3|t:0x10|t:-|t:1e"),
      "t:multi\nline|t:x",
      "",
      "t:last|t:\""};
  EXPECT_EQ(got.join("\n").toStdString(), expected.join("\n").toStdString());

  // A quote left open names its line.
  const QString open = WriteInFolder(dir, QStringLiteral("open.csv"), "a\nb,\"c\nd");
  try {
    TkvXLSFile bad(1, true);
    bad.Open(open, QLatin1Char(','), 1, 1);
    ADD_FAILURE() << "no error";
  } catch (const EXlsError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("line 2")) << e.what();
  }
}

TEST(Workbook, SaveAndLoadRoundTrip) {
  QTemporaryDir dir;
  TkvXLSFile xls(2, true);
  xls.SetSheetName(QStringLiteral("Report"));
  xls.Cell(1, 1).SetValue(QStringLiteral("Name"));
  xls.Cell(1, 2).SetValue(1234.5);
  xls.Cell(1, 3).SetValue(true);
  xls.Cell(1, 4).SetFormula(QStringLiteral("=B1*2"));
  xls.Range(1, 2, 1, 2).SetNumberFormat(QStringLiteral("#,##0.00"));
  xls.Range(1, 1, 1, 4).SetFontStyle({TFlxFontStyle::Bold, TFlxFontStyle::Italic});
  xls.Range(2, 1, 3, 2).Merge();
  // Takes the first cell that scrolls: row 2, column 1 freezes one row and no column, which reads
  // back from FrozenPanes as (1, 0).
  xls.FreezePanes(2, 1);
  xls.SetPrintTitleRows(1);
  xls.SetPrintOrientation(TPrintOrientation::Landscape);
  xls.SetPrintPaperSize(9);
  // One page wide with a height of 0. The zero has to survive the file, and the call also turns
  // fitting to pages on.
  xls.SetPrintFitToPages(1, 0);
  xls.SetPrintResolution(600, 600);
  // GetNormalStyle gives a copy here, so the changes take effect only through SetNormalStyle.
  TFlxFormat normal = xls.GetNormalStyle();
  normal.fFont.fName = QStringLiteral("Arial");
  normal.fFont.fSize20 = 200;
  xls.SetNormalStyle(normal);
  xls.SetActiveSheet(2);
  xls.Cell(5, 5).SetValue(QStringLiteral("second"));
  // Goes back to the first sheet before saving; the reopened workbook is expected to start on
  // "Report".
  xls.SetActiveSheet(1);
  const QString path = dir.filePath(QStringLiteral("round.xlsx"));
  xls.Save(path);
  TkvXLSFile back(path);
  EXPECT_EQ(back.SheetName(), QStringLiteral("Report"));
  EXPECT_EQ(back.Cell(1, 2).AsString(), QStringLiteral("1,234.50"));
  EXPECT_TRUE(back.Cell(1, 3).IsBoolean());
  EXPECT_EQ(back.Cell(1, 4).Formula(), QStringLiteral("=B1*2"));
  EXPECT_TRUE(back.Cell(1, 1).FontStyle().Contains(TFlxFontStyle::Italic));
  EXPECT_TRUE(back.Cell(3, 2).IsMerged());
  EXPECT_EQ(back.FrozenPanes(), std::make_pair(1, 0));
  EXPECT_EQ(back.PageSetup().fOrientation, TPrintOrientation::Landscape);
  EXPECT_EQ(back.PageSetup().fPaperSize, 9);
  EXPECT_TRUE(back.PageSetup().fFitToPages);
  EXPECT_EQ(back.PageSetup().fFitHeight, 0);
  EXPECT_EQ(back.PageSetup().fXResolution, 600);
  EXPECT_EQ(back.GetNormalStyle().fFont.fName, QStringLiteral("Arial"));
  EXPECT_EQ(back.GetNormalStyle().fFont.fSize20, 200);
  EXPECT_NE(back.GetNamedRange(QStringLiteral("Print_Titles"), 1), nullptr);
  back.SetActiveSheet(2);
  EXPECT_EQ(back.Cell(5, 5).AsString(), QStringLiteral("second"));

  // Through a stream.
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  xls.Save(buffer, TFileFormatType::Xlsx);
  // Saving leaves the buffer at its end, so it must be rewound before it is read.
  buffer.seek(0);
  TkvXLSFile fromStream;
  fromStream.Open(buffer);
  EXPECT_EQ(fromStream.Cell(1, 1).AsString(), QStringLiteral("Name"));

  // Overwriting needs permission; legacy .xls is never written.
  TkvXLSFile guarded(false);
  EXPECT_THROW(guarded.Save(path), EXlsError);
  EXPECT_THROW(xls.Save(dir.filePath(QStringLiteral("old.xls"))), EXlsError);
  // The refusal must come before the file is created, not leave an empty one behind.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("old.xls"))));
  // Hidden files are listed too, as a leftover temporary could have a name starting with a dot.
  // The one file expected is round.xlsx.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

TEST(Workbook, LargeSheetsStreamOutAndReadBackInChunks) {
  // 300,000 cells: above the streaming threshold and several parse chunks.
  QTemporaryDir dir;
  TkvXLSFile xls(1, true);
  auto& c = xls.Cell();
  for (int r = 1; r <= 100000; ++r) {
    c.GetCell(r, 1).SetValue(r);
    c.GetCell(r, 2).SetValue(QStringLiteral("row %1").arg(r));
    c.GetCell(r, 3).SetValue(r * 0.5);
  }
  // A cell with a format and no value in the middle of the sheet, in a column no other row uses;
  // it must not be dropped when rows are streamed.
  xls.Cell(50000, 4).SetFontStyle({TFlxFontStyle::Bold});
  const QString path = dir.filePath(QStringLiteral("large.xlsx"));
  xls.Save(path);
  TkvXLSFile back(path);
  ASSERT_EQ(back.RowCount(), 100000);
  double sum = 0;
  for (int r = 1; r <= 100000; ++r) sum += back.Cell(r, 1).AsNumber();
  // The sum of 1 to n is n(n+1)/2, here 5,000,050,000, which a double holds exactly. A row lost,
  // doubled or misread at a chunk border changes it.
  EXPECT_DOUBLE_EQ(sum, 100000.0 * 100001 / 2);
  EXPECT_EQ(back.Cell(99999, 2).AsString(), QStringLiteral("row 99999"));
  EXPECT_EQ(back.Cell(77777, 3).AsString(), QStringLiteral("38888.5"));
  EXPECT_TRUE(back.Cell(50000, 4).FontStyle().Contains(TFlxFontStyle::Bold));
}

TEST(Workbook, CopyToClipboardPutsTextAndHtml) {
  TkvXLSFile xls(1, true);
  xls.Cell(1, 1).SetValue(QStringLiteral("Name"));
  xls.Cell(1, 2).SetValue(QStringLiteral("a<b"));
  xls.Cell(2, 1).SetValue(1234.5);
  xls.Cell(2, 1).SetNumberFormat(QStringLiteral("#,##0.0"));
  xls.CopyToClipboard();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  // Cells are parted by tabs and each row ends with CR LF. The second row keeps its tab although
  // B2 is empty, so the text stays a rectangle, and the number appears as formatted.
  EXPECT_EQ(mime->text(), QStringLiteral("Name\ta<b\r\n1,234.5\t\r\n"));
  // The less-than sign has to be escaped in the HTML form, while the plain text keeps it as it is.
  EXPECT_TRUE(mime->html().contains(QStringLiteral("<td>a&lt;b</td>")));
}

// .xls files are read by a child process: a refusal keeps the reader's
// reason; a crash, a limit or malformed output becomes the workbook error;
// nothing of the failed read is kept.
TEST(Workbook, LegacyXlsReaderChildFailures) {
  QTemporaryDir dir;
  const QString legacy = Fixture(QStringLiteral("legacy.xls"));
  // Writes a small shell script that stands in for the reader and makes it executable.
  // WriteInFolder has closed the file by then, which matters because a file still open for writing
  // cannot be run.
  auto script = [&](const QString& name, const QByteArray& body) {
    const QString path = WriteInFolder(dir, name, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
  };
  const QString damaged = QStringLiteral("the file is damaged or is not a workbook");
  // Output in the child's form whose cells lie in the last column of its rows.
  auto lastColumn = [](std::uint32_t rows) {
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QByteArray out("TVX1\0\1\0\0\0\1\0\0\0S", 14);
    for (std::uint32_t r = 1; r <= rows; ++r) {
      const std::uint32_t col = 16384;
      const double one = 1;
      // Each cell takes 1 + 4 + 4 + 8 = 17 bytes, so 2000 rows make an output of only some 34 KB.
      // Room for those rows up to column 16384 would be 32,768,000 cells.
      out += char(2);
      out.append(reinterpret_cast<const char*>(&r), 4).append(reinterpret_cast<const char*>(&col), 4);
      out.append(reinterpret_cast<const char*>(&one), 8);
    }
    return out + QByteArray("\0END1", 5);
  };
  const QString sparseFile = WriteInFolder(dir, QStringLiteral("sparse.bin"), lastColumn(2000));
  const QString fewFile = WriteInFolder(dir, QStringLiteral("few.bin"), lastColumn(3));
  {
    // A few such rows are read.
    SetXlsReaderProgram(script(QStringLiteral("few.sh"), "cat '" + fewFile.toUtf8() + "'"));
    TkvXLSFile few(legacy);
    EXPECT_EQ(few.Cell(3, TXlsFile::MaxCols).AsInteger(), 1);
  }
  // One way for the child to fail, and the part of the message that must come of it.
  struct TCase {
    const char* fName;
    QString fProgram;  // empty: the real reader
    QString fFile;
    QString fReason;
  } cases[] = {
      {"damaged file, refused by the reader", QString(), TestDataPath(QStringLiteral("damaged/damaged.xls")),
       QStringLiteral("the file is damaged or is not an Excel 97-2003 workbook (FreeXL error")},
      {"reader crashes", script(QStringLiteral("crash.sh"), "kill -SEGV $$"), legacy, damaged},
      {"reader runs out of memory", script(QStringLiteral("abort.sh"), "kill -ABRT $$"), legacy, damaged},
      {"reader fails", script(QStringLiteral("fail.sh"), "exit 1"), legacy, damaged},
      {"output cut short", script(QStringLiteral("cut.sh"), "printf 'TVX1\\000\\001\\000\\000\\000'"), legacy, damaged},
      {"output not the reader's", script(QStringLiteral("noise.sh"), "echo hello"), legacy, damaged},
      {"cells far apart", script(QStringLiteral("sparse.sh"), "cat '" + sparseFile.toUtf8() + "'"), legacy, damaged},
      {"refusal with a reason", script(QStringLiteral("refuse.sh"), "echo 'it holds no worksheet' >&2; exit 3"), legacy,
       QStringLiteral("it holds no worksheet")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    SetXlsReaderProgram(c.fProgram);
    // Opened before the failing read so that there is something to lose. It is an .xlsx file,
    // which does not go through the child, so the replaced reader does not affect it.
    TkvXLSFile xls(Fixture(QStringLiteral("formulas.xlsx")));
    try {
      xls.Open(c.fFile);
      ADD_FAILURE() << "opened";
    } catch (const EXlsError& e) {
      const QString what = QString::fromUtf8(e.what());
      // The message starts with the path of the file that was asked for, whatever went wrong in
      // the child; the reason comes after it.
      EXPECT_TRUE(what.startsWith(QStringLiteral("Cannot read the workbook \"") + c.fFile + "\": ")) << e.what();
      EXPECT_TRUE(what.contains(c.fReason)) << e.what();
    }
    // The workbook open before is kept whole.
    EXPECT_EQ(xls.Cell(3, 1).AsInteger(), 6);
  }
  // The child runs with a memory and a processor-time limit.
  const QString limits = dir.filePath(QStringLiteral("limits.txt"));
  // The script writes down the limits it runs under and then fails, so the open below throws while
  // the numbers stay in the file.
  SetXlsReaderProgram(script(QStringLiteral("limits.sh"),
                             "ulimit -v > '" + limits.toUtf8() + "'; ulimit -t >> '" + limits.toUtf8() + "'; exit 1"));
  // Braces are needed: TkvXLSFile(legacy) as a statement would declare a new variable called
  // legacy.
  EXPECT_THROW(TkvXLSFile{legacy}, EXlsError);
  QFile limitFile(limits);
  ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
  // ulimit -v counts in KiB, so 2097152 is 2 GiB, and -t counts in seconds. Only the first two
  // pieces are taken, as the final line end leaves an empty third one.
  EXPECT_EQ(limitFile.readAll().split('\n').mid(0, 2), (QList<QByteArray>{"2097152", "30"}));
  // An empty name brings back the real reader. The setting is process-wide, and the scripts vanish
  // with the temporary folder.
  SetXlsReaderProgram(QString());
  // The real reader on the good file again.
  TkvXLSFile xls(legacy);
  EXPECT_EQ(xls.Cell(2, 2).AsString(), QString::fromUtf8("Zürich"));
}

// Sheets are read as a stream: a row sized by its own cells only, a row
// whose XML spans many blocks, prefixed element names, and a cut sheet.
TEST(Workbook, SheetsReadAsAStream) {
  {
    TkvXLSFile xls(TestDataPath(QStringLiteral("damaged/wide-then-narrow.xlsx")));
    // One row reaching to the last column, followed by 3000 rows of a single cell.
    EXPECT_EQ(xls.RowCount(), 3001);
    EXPECT_EQ(xls.Cell(1, TXlsFile::MaxCols).AsInteger(), 1);
    EXPECT_EQ(xls.Cell(3001, 1).AsInteger(), 3001);
    // The narrow rows hold their one cell, not room for the widest row.
    for (int r = 2; r <= 3001; r += 500)
      EXPECT_LE(xls.Sheet().fRows[std::size_t(r - 1)].fCells.capacity(), 4u) << r;
  }
  {
    TkvXLSFile xls(TestDataPath(QStringLiteral("damaged/long-row.xlsx")));
    // Cells of a row that is read in pieces must end up in one row, in order: column c holds c -
    // 1.
    EXPECT_EQ(xls.RowCount(), 1);
    EXPECT_EQ(xls.ColCount(), 700);
    for (int c = 1; c <= 700; c += 37)
      EXPECT_EQ(xls.Cell(1, c).AsInteger(), c - 1) << c;
    // The loop goes in steps of 37 and ends at column 667, so the last cell is checked by itself.
    EXPECT_EQ(xls.Cell(1, 700).AsInteger(), 699);
  }
  {
    TkvXLSFile xls(TestDataPath(QStringLiteral("damaged/prefixed.xlsx")));
    EXPECT_EQ(xls.Cell(2, 2).AsString(), QStringLiteral("prefixed"));
    // Fatal, since the next line takes the first element.
    ASSERT_EQ(xls.Sheet().fMerged.size(), 1u);
    EXPECT_EQ(xls.Sheet().fMerged[0].fCol2, 3);
  }
  {
    // Shared strings are streamed too: padding between the items is passed
    // over, rich runs joined, phonetic hints left out.
    TkvXLSFile xls(TestDataPath(QStringLiteral("damaged/padded-strings.xlsx")));
    EXPECT_EQ(xls.Cell(1, 1).AsString(), QStringLiteral("plain"));
    EXPECT_EQ(xls.Cell(2, 1).AsString(), QStringLiteral("rich"));
  }
  // Refused naming the file and the part: cells far apart on many rows
  // (before their room outgrows them), and a sheet cut short.
  const std::pair<const char*, const char*> refused[] = {
      {"damaged/sparse-wide.xlsx", "so sparse a sheet is not read"},
      {"damaged/cut-sheet.xlsx", "the part \"xl/worksheets/sheet1.xml\""}};
  for (const auto& [name, reason] : refused) {
    const QString path = TestDataPath(QString::fromLatin1(name));
    try {
      TkvXLSFile xls(path);
      ADD_FAILURE() << "opened " << name;
    } catch (const EXlsError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(reason))) << e.what();
    }
  }
}

// A streamed sheet's plain rows, written by the engine, and every row handed
// to the library give the same package: numbers of every size, text to
// escape and with edge spaces, wide characters, blanks with and without a
// format, column formats, and the rows only the library writes (a height,
// Booleans, formulas, errors, control characters) in between.
TEST(Workbook, StreamedRowsWrittenDirectlyMatchTheLibrary) {
  QTemporaryDir dir;
  // The threshold is shared by all workbooks, so the old value is kept and put back after the two
  // saves.
  const long long threshold = TXlsFile::StreamingThreshold();
  // Low enough for this sheet of some hundred rows to be streamed.
  TXlsFile::SetStreamingThreshold(10);
  TkvXLSFile xls(2, true);
  TFlxFormat column = xls.GetDefaultFormat();
  column.fFont.fColor = TExcelColor::FromRgb(0x336699);
  xls.SetColFormat(3, xls.AddFormat(column));
  auto& c = xls.Cell();
  const double numbers[] = {0, -0.0, 1, -1, 0.1, 1.0 / 3, -2.5e-300, 1e300, 123456789012345678.0,
                            4.9e-324, 38888.5, 1e15, 1e16, -99999.99999};
  const QString texts[] = {"plain", "a & b < c > d \"q\" 'a'", " lead", "trail ", " both ", "Doña Zoë",
                           QString::fromUtf8("北京 \xF0\x9F\x98\x80"), "", "==x", "]]>"};
  int r = 1;
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 14; ++i, ++r) {
      // The offset by block pairs each number with other texts from block to block, and the factor
      // adds digits. The largest product, 40 * 1e300, is still a finite double.
      c.GetCell(r, 1).SetValue(numbers[(i + block) % 14] * (block + 1));
      c.GetCell(r, 2).SetValue(texts[(i + block) % 10]);
      if ((i + block) % 3 == 0)
        c.GetCell(r, 3).SetValue(i * 0.25);  // the column's format
      if (i % 4 == 1)
        c.GetCell(r, 4).SetBackgroundColor(RGBColor(200, 220, 240 - block));  // a blank with a format
      if (i % 5 == 2)
        c.GetCell(r, 5 + block % 3).SetFontStyle({TFlxFontStyle::Bold});
    }
    // r already points past the block, so r - 2 and r - 3 are rows just filled. Each block gets
    // one feature that a plain row does not have, which makes the two ways of writing take turns
    // within the sheet.
    switch (block % 6) {
      case 0: xls.SetRowHeight(r - 3, 600); break;
      case 1: c.GetCell(r - 2, 2).SetValue(block % 2 == 0); break;
      case 2: c.GetCell(r - 2, 3).SetFormula("=SUM(A1:A" + QString::number(r - 3) + ")"); break;
      case 3: c.GetCell(r - 2, 2).SetValue(QStringLiteral("tab\there")); break;
      case 4: c.GetCell(r - 2, 1).SetValue(TCellValue::Error("#N/A")); break;
      default: c.GetCell(r - 2, 9).SetValue(QString()); break;  // a blank left out, past the last column
    }
  }
  // The loop ends with r at 561, so rows 561 to 565 stay empty and the rows after them must still
  // carry their right numbers.
  c.GetCell(r + 5, 2).SetValue(QStringLiteral("after an empty stretch"));
  c.GetCell(r + 6, 1).SetValue(true);  // the last row goes through the library
  xls.FreezePanes(2, 2);
  xls.SetActiveSheet(2);
  for (int k = 1; k <= 30; ++k) xls.Cell().GetCell(k, 1).SetValue(QStringLiteral("second %1").arg(k));
  xls.SetActiveSheet(1);

  const QString direct = dir.filePath("direct.xlsx"), library = dir.filePath("library.xlsx");
  // The same unchanged workbook is saved twice and only the row writer is switched between the
  // saves, so a difference can come only from there.
  xls.Save(direct);
  SetDirectSheetRows(false);
  xls.Save(library);
  SetDirectSheetRows(true);
  TXlsFile::SetStreamingThreshold(threshold);

  // Entry by entry, but for the creation time of the document properties.
  const TPeerResult peer = RunPeerPython(R"(
import re, sys, zipfile
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
assert a.namelist() == b.namelist(), (a.namelist(), b.namelist())
stamp = re.compile(rb"<dcterms:(created|modified)[^<]*</dcterms:\w+>")
for n in a.namelist():
    x, y = a.read(n), b.read(n)
    if n == "docProps/core.xml":
        x, y = stamp.sub(b"", x), stamp.sub(b"", y)
    if x != y:
        i = next(k for k in range(min(len(x), len(y)) + 1) if k == min(len(x), len(y)) or x[k] != y[k])
        print(n, x[max(0, i - 120):i + 120], y[max(0, i - 120):i + 120])
print(len(a.read("xl/worksheets/sheet1.xml")))
)",
                                         {direct, library});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const QStringList lines = peer.fStdout.trimmed().split('\n');
  // The script prints a line for each entry that differs and the size of the first sheet last, so
  // a single line means the packages are equal.
  EXPECT_EQ(lines.size(), 1) << peer.fStdout.toStdString();
  // The size guards against two equal but nearly empty sheets.
  EXPECT_GT(lines.last().toInt(), 30000);
}

// A block formatted at once, in parallel, and the same block formatted in
// strips small enough to go cell by cell give every cell the same format and
// add the same formats in the same order; row and column formats count as
// the cells' old formats.
TEST(Workbook, LargeBlockFormatsAsStripsWould) {
  // Gives about one cell in eleven a font colour of its own, from five greys, and formats row 1500
  // and column 17. The block then covers cells whose old format comes from the cell, the row, the
  // column or the default.
  const auto build = [](TkvXLSFile& xls) {
    auto& c = xls.Cell();
    for (int r = 1; r <= 3000; ++r)
      for (int k = 1; k <= 30; ++k)
        if ((r * 7 + k * 3) % 11 == 0) c.GetCell(r, k).SetFontColor(TExcelColor::FromRgb(0x010101u * ((r + k) % 5)));
    TFlxFormat bold = xls.GetDefaultFormat();
    bold.fFont.fStyle = {TFlxFontStyle::Bold};
    xls.SetRowFormat(1500, xls.AddFormat(bold));
    TFlxFormat italic = xls.GetDefaultFormat();
    italic.fFont.fStyle = {TFlxFontStyle::Italic};
    xls.SetColFormat(17, xls.AddFormat(italic));
  };
  TFlxFormat fill = TkvXLSFile(1, true).GetDefaultFormat();
  fill.fFill.fPattern = TFlxPatternStyle::Solid;
  fill.fFill.fFgColor = TExcelColor::FromRgb(0xEEEEEE);
  fill.fBorders.fBottom = {TFlxBorderStyle::Dotted, TExcelColor::FromRgb(0x808080)};
  TFlxApplyFormat apply;
  // Only the attributes marked here are taken from fill; the font colours and styles laid down by
  // build have to stay.
  apply.fFillPattern = apply.fFillFgColor = apply.fBorderBottom = true;

  TkvXLSFile whole(1, true), strips(1, true);
  build(whole);
  build(strips);
  // 2899 rows by 27 columns, 78,273 cells in one call, against 2,700 cells for a full strip below.
  // The last strip starts at row 2802 and is cut to end at 2900.
  whole.SetCellFormat(2, 3, 2900, 29, fill, apply, false);
  for (int r = 2; r <= 2900; r += 100) strips.SetCellFormat(r, 3, std::min(2900, r + 99), 29, fill, apply, false);
  // The format lists are compared first, because the cell check below compares indices, which mean
  // the same only if both lists hold the same formats in the same order.
  ASSERT_EQ(whole.FormatCount(), strips.FormatCount());
  for (int i = 0; i < whole.FormatCount(); ++i) EXPECT_TRUE(whole.GetFormat(i) == strips.GetFormat(i)) << i;
  for (int r = 1; r <= 3000; ++r)
    for (int k = 1; k <= 30; ++k)
      ASSERT_EQ(whole.GetCellFormat(r, k), strips.GetCellFormat(r, k)) << r << "," << k;
  // Makes sure the block produced a fair number of formats; with a handful the order would prove
  // little.
  EXPECT_GT(whole.FormatCount(), 8);
}

TEST(Workbook, NonFiniteNumbersSaveAsBlankCells) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("nan.xlsx"));
  TkvXLSFile xls(1, true);
  xls.Cell(1, 1).SetValue(std::numeric_limits<double>::quiet_NaN());
  xls.Cell(1, 2).SetValue(std::numeric_limits<double>::infinity());
  xls.Cell(1, 3).SetValue(5.0);
  xls.Save(file);
  const TPeerResult peer = RunPeerPython(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print([ws.cell(row=1, column=c).value for c in (1, 2, 3)])
)", {file});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  // The cell after the two blanks must keep its value, so the row is still written whole.
  EXPECT_EQ(peer.fStdout.trimmed(), QStringLiteral("[None, None, 5]"));
}

TEST(Workbook, FormulasStoreTheirComputedResults) {
  // A column of numbers with text, a boolean, an empty cell, a date and a
  // formula among them; each formula's stored result is what a spreadsheet
  // computes, or none at all where the engine cannot compute it.
  TkvXLSFile xls(1, true);
  xls.SetSheetName(QStringLiteral("Data"));
  xls.Cell(1, 1).SetValue(QStringLiteral("Title"));
  xls.Cell(2, 1).SetValue(2.5);
  xls.Cell(3, 1).SetValue(QStringLiteral("12"));
  xls.Cell(4, 1).SetValue(true);
  xls.Cell(6, 1).SetValue(-1.0);
  xls.Cell(7, 1).SetFormula(QStringLiteral("=A2*4"));  // 10
  xls.Cell(8, 1).SetValue(QDateTime(QDate(1900, 1, 3), QTime(0, 0)));  // serial 3
  // Makes "Sheet2" a sheet that exists, so the missing result of =Sheet2!A1 is not due to an
  // unknown name.
  xls.AddSheet();
  struct TCase {
    const char* fFormula;
    double fResult;  // NaN: no result
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  // Within a range, text, TRUE and the empty A5 are passed over: A2:A8 adds 2.5 - 1 + 10 + 3 =
  // 14.5, and COUNT finds 4. Used directly by an operator, TRUE is 1 and an empty cell 0, so A4+A5
  // is 1. An average of nothing, a division by an empty cell and text plus a number have no
  // result. Formula n stands in B(n), which makes the last one 14.5 * 2.
  const TCase cases[] = {
      {"=sum(A2:A8)", 14.5},         {"=SUM($A$2:A8)", 14.5},         {"=average(A2:A7)", 11.5 / 3},
      {"=MIN(A2:A8)", -1},           {"=MAX(A1:A8)", 10},             {"=COUNT(A1:A8)", 4},
      {"=sum(A8:A2)", 14.5},         {"=SUM(A2,A6,3)", 4.5},          {"=(A2+A6)*2-A7/4", 0.5},
      {"=-A2", -2.5},                {"=A4+A5", 1},                   {"=sum(A2:A2)+1e1", 12.5},
      {"=sum(A100:A200)", 0},        {"=average(A100:A200)", none},   {"=A2/A5", none},
      {"=A1+1", none},               {"=VLOOKUP(1,A1:A8,1)", none},   {"=Sheet2!A1", none},
      {"=B1+sum(B19:B19)", none},   {"=A2&\"x\"", none},             {"=sum(A2:A8", none},
      {"=B1*2", 29},
  };
  int row = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fFormula);
    TkvFlexCell& cell = xls.Cell(row, 2);
    cell.SetFormula(QString::fromLatin1(c.fFormula));
    const TCellValue result = cell.Value().Result();
    // NaN marks the cases without a result. It never equals anything, itself included, so it is
    // tested with isnan.
    if (std::isnan(c.fResult)) {
      EXPECT_TRUE(result.IsEmpty());
    } else {
      ASSERT_EQ(result.fKind, TCellValueKind::Number);
      EXPECT_NEAR(result.fNumber, c.fResult, 1e-12);
    }
    ++row;
  }
  // A formula over its own cell (row 19) has none either; a change before
  // saving is computed anew.
  xls.Cell(2, 1).SetValue(3.5);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("formulas.xlsx"));
  xls.Save(file);
  // 3.5 - 1 + 14 (A7 follows A2) + 3.
  EXPECT_DOUBLE_EQ(xls.Cell(1, 2).AsNumber(), 19.5);
  // What readers that take the stored values see.
  const TPeerResult peer = RunPeerPython(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], data_only=True)["Data"]
print(json.dumps([ws.cell(row=r, column=2).value for r in range(1, ws.max_row + 1)]))
)", {file});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  // Takes off the brackets of the JSON list and splits it. That is enough here because the values
  // are numbers, null or empty strings, none with a comma inside.
  const QStringList values = peer.fStdout.trimmed().mid(1).chopped(1).split(QStringLiteral(", "));
  ASSERT_EQ(values.size(), int(std::size(cases)));
  for (int i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(cases[i].fFormula);
    if (std::isnan(cases[i].fResult)) {
      // No stored result and an empty one both mean that the reader gets no value.
      EXPECT_TRUE(values[i] == QLatin1String("null") || values[i] == QLatin1String("\"\"")) << values[i].toStdString();
    } else {
      // Compared with the workbook's own value and not with the table, which was worked out before
      // A2 changed.
      EXPECT_NEAR(values[i].toDouble(), xls.Cell(i + 1, 2).AsNumber(), 1e-9) << values[i].toStdString();
    }
  }
}

TEST(Workbook, EmptyStoredValuesReadAsEmptyAndMessagesNameCells) {
  // Sheets as scripts write them: a formula whose result is not stored
  // (openpyxl, pandas) is a formula with an empty result; a value that is
  // not a number is named by its cell, as a spreadsheet names it.
  struct TCase {
    // The cell is placed between B2 and D2 in an otherwise valid sheet, so a reader that lost its
    // place in it would also get D2 wrong.
    const char* fCell;  // the cell C2's XML
    const char* fError;  // part of the message, or empty
  };
  // The first four cells must open and the last two must be refused. The package has no shared
  // strings part, so index 7 can refer to nothing.
  const TCase cases[] = {
      {R"(<c r="C2"><f>A2+B2</f><v></v></c>)", ""},
      {R"(<c r="C2"><f>A2+B2</f><v/></c>)", ""},
      {R"(<c r="C2"><f>A2+B2</f></c>)", ""},
      {R"(<c r="C2" t="str"><f>A2&amp;B2</f><v></v></c>)", ""},
      {R"(<c r="C2"><v>abc</v></c>)", "cell C2 of the sheet \"Data\" holds \"abc\", not a number"},
      {R"(<c r="C2" t="s"><v>7</v></c>)", "cell C2 of the sheet \"Data\" names a missing shared string"},
  };
  // Writes the smallest package with one sheet by hand, as a spreadsheet library would not produce
  // the broken cells. The first argument is the file and the second the XML of C2.
  const char* script = R"PY(
import sys, zipfile
cell = sys.argv[2]
parts = {
 "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
   '<Default Extension="xml" ContentType="application/xml"/>'
   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
   '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c></row>'
   '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c>' + cell + '<c r="D2"><v>4</v></c></row></sheetData></worksheet>'}
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, text in parts.items():
        z.writestr(name, text)
)PY";
  QTemporaryDir dir;
  int k = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fCell);
    const QString file = dir.filePath(QStringLiteral("case%1.xlsx").arg(++k));
    const TPeerResult made = RunPeerPython(QString::fromUtf8(script), {file, QString::fromUtf8(c.fCell)});
    ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
    try {
      TkvXLSFile xls(file);
      // Reached only when the file opened, so a case that expects an error fails here; the
      // matching check in the handler fails a case that should have opened.
      EXPECT_STREQ(c.fError, "") << "opened";
      EXPECT_TRUE(xls.Cell(2, 3).IsFormula());
      // A formula typed as text may give an empty text where the others give no value, and either
      // will do.
      EXPECT_TRUE(xls.Cell(2, 3).Value().Result().IsEmpty() || xls.Cell(2, 3).AsString().isEmpty());
      EXPECT_EQ(xls.Cell(2, 3).AsNumber(), 0);
      EXPECT_EQ(xls.Cell(2, 4).AsInteger(), 4);
    } catch (const EXlsError& e) {
      ASSERT_STRNE(c.fError, "") << e.what();
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.fError))) << e.what();
    }
  }
}
