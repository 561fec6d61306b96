/*
 * Builds a table as an Excel workbook and either saves and opens it or puts it on the clipboard.
 * Both ways make a workbook in the current colour style, let the caller's fill callback write into
 * it, then hand it over. The sheet helpers share one layout with one-based columns: group captions
 * in row 1, headings through row 2, n data rows from row 3, and totals in row n + 3. The format
 * builders return column descriptions that FormatSheetColumn applies, while FinishTableSheet adds
 * group captions, colours, lines and print setup across columns.
 */
#include "views/TableSheet.h"

#include <QStringList>
#include <cmath>

#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/ColorStyle.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

TExcelColor Excel(TColor color)
{
  return TExcelColor::FromColor(ResolveColor(color));
}

}  // namespace

QString GroupCaption(const TSalesForceAlignment& alignment, TColumnGroup group)
{
  return GroupCaption(alignment, group, alignment.Territory().TerritoryName());
}

QString GroupCaption(const TSalesForceAlignment& alignment, TColumnGroup group, const QString& levelWord)
{
  switch (group) {
  case cgOverrides: return QStringLiteral("Overrides");
  case cgAccounts: return alignment.Account().AccountPlural();
  case cgData: return levelWord + QStringLiteral(" Data");
  // Any other group gets an empty caption, which FinishTableSheet still writes and boxes.
  default: return QString();
  }
}

// The sections are positive, negative and zero: 1234 shows as 1,234 and 0 as a dash.
const QString kSheetCountFormat = QStringLiteral("#,##0;-#,##0;-");
// Only the display is text; the cell stays a number, so a column of ones and zeros can still be
// summed.
const QString kSheetYesNoFormat = QStringLiteral("\"Yes\";\"No\";\"No\"");

TSheetColumnFormat SummedSheetFormat(const QString& rowFormat, int alignFromRow)
{
  TSheetColumnFormat f;
  f.fRowFormat = rowFormat;
  f.fFormatTotals = true;
  f.fTotal = TSheetTotal::stSum;
  f.fAlignFromRow = alignFromRow;
  return f;
}

TSheetColumnFormat AveragedSheetFormat(const QString& rowFormat)
{
  TSheetColumnFormat f = SummedSheetFormat(rowFormat);
  f.fTotal = TSheetTotal::stAverage;
  return f;
}

// The total gets its own count format, so with a Yes/No row format the values 1, 0, 1 read Yes,
// No, Yes above a total of 2.
TSheetColumnFormat StateSheetFormat(const QString& rowFormat, THFlxAlignment alignment)
{
  TSheetColumnFormat f;
  f.fRowFormat = rowFormat;
  f.fTotal = TSheetTotal::stSum;
  f.fTotalFormat = kSheetCountFormat;
  f.fAlignment = alignment;
  return f;
}

TSheetColumnFormat ColorSheetFormat()
{
  TSheetColumnFormat f;
  f.fWebdings = true;
  f.fAlignment = THFlxAlignment::center;
  return f;
}

// Expects the data in rows 3 to n + 2 and overwrites the cell below them with the total.
void FormatSheetColumn(TkvXLSFile& xls, int c, int n, const TSheetColumnFormat& format)
{
  const int totals = n + 3;
  TkvFlexRange& range = xls.Range();
  // With no rows the totals row is row 3, so a format that spares the totals would cover rows 3 to
  // 2; it is skipped then.
  if (!format.fRowFormat.isEmpty() && (n > 0 || format.fFormatTotals))
    range.GetRange(3, c, format.fFormatTotals ? totals : totals - 1, c).SetNumberFormat(format.fRowFormat);
  if (format.fWebdings)
    range.GetRange(3, c, totals, c).SetFontName(QStringLiteral("Webdings"));
  if (format.fRedAboveOne && n > 0)
    range.GetRange(3, c, totals - 1, c)
        .ConditionalFormat(TConditionType::GreaterThan, 255, QStringLiteral("=1"));
  TkvFlexCell& cell = xls.Cell(totals, c);
  if (format.fTotal == TSheetTotal::stEmpty) {
    cell.SetValue(TCellValue());
  } else if (n == 0) {
    // A formula here would refer to its own cell, since the totals row is row 3 when there are no
    // rows.
    cell.SetValue(TCellValue(0.0));
  } else {
    const QString letters = TkvXLSFile::ColumnLetters(c);
    // For column 2 and n = 5 the totals row is 8 and a sum reads =sum(B3:B7).
    cell.SetFormula((format.fTotal == TSheetTotal::stSum ? QStringLiteral("=sum(") : QStringLiteral("=average(")) +
                    letters + QStringLiteral("3:") + letters + QString::number(totals - 1) + QLatin1Char(')'));
  }
  // Must follow the row format, which may have covered this cell too.
  if (!format.fTotalFormat.isEmpty())
    cell.SetNumberFormat(format.fTotalFormat);
  range.GetRange(format.fAlignFromRow, c, totals, c).SetHAlignment(format.fAlignment);
}

void FinishTableSheet(TkvXLSFile& xls, const TSalesForceAlignment& alignment, const std::vector<TColumnRun>& runs,
                      int lastCol, int n, const TColorStyle& style)
{
  FinishTableSheet(xls, alignment, runs, lastCol, n, style, alignment.Territory().TerritoryName());
}

// The range object keeps the area last chosen by GetRange, and the calls after it act on that
// area, so the order of the steps matters.
void FinishTableSheet(TkvXLSFile& xls, const TSalesForceAlignment& alignment, const std::vector<TColumnRun>& runs,
                      int lastCol, int n, const TColorStyle& style, const QString& levelWord)
{
  const int totals = n + 3;
  TkvFlexRange& range = xls.Range();
  const TExcelColor line = Excel(style.TableLineColor());
  const TExcelColor light = Excel(LightenColor(ResolveColor(style.TableLineColor()), 0.5));
  for (const TColumnRun& run : runs) {
    // Runs count columns from 0 and the sheet from 1: fFirst 3 with fCount 2 covers columns 4 and
    // 5.
    const int first = run.fFirst + 1, last = run.fFirst + run.fCount;
    TkvFlexCell& cell = xls.Cell(1, first);
    cell.SetValue(TCellValue(GroupCaption(alignment, run.fGroup, levelWord)));
    cell.SetHAlignment(THFlxAlignment::center);
    cell.SetFontStyle({TFlxFontStyle::Bold});
    if (run.fCount > 1)
      range.GetRange(1, first, 1, last).Merge();
    range.GetRange(1, first, totals, last).DrawBox(TFlxBorderStyle::Thin, light);
  }
  if (lastCol >= 1) {
    range.GetRange(1, 1, 2, lastCol);
    range.BeginUpdate();
    range.SetBackgroundColor(style.TableHeaderColor());
    range.SetFontColor(Excel(style.TableHeaderFontColor()));
    range.EndUpdate();
    range.DrawBox(TFlxBorderStyle::Medium, line);
    if (n > 0) {
      range.GetRange(3, 1, totals - 1, lastCol).SetBackgroundColor(clWhite);
      // Works on the data rows chosen just above, so it has to come before the loop, which moves
      // the range to single rows.
      range.DrawInternalHorizontal(TFlxBorderStyle::Dotted, light);
      // Shades every other data row, starting with the first: rows 3, 5, 7 and so on.
      for (int r = 3; r < totals; r += 2)
        range.GetRange(r, 1, r, lastCol).SetBackgroundColor(style.TableHighlightColor());
    }
    range.GetRange(totals, 1, totals, lastCol).DrawTotalsRow(line);
    range.SetBackgroundColor(clWhite);
    // Drawn last so that the medium frame replaces the light group boxes along the outer edge.
    range.GetRange(1, 1, totals, lastCol).DrawBox(TFlxBorderStyle::Medium, line);
  }
  xls.FreezePanes(3, 1);
  xls.SetPrintTitleRows(2);
  xls.SetPrintOrientation(TPrintOrientation::Landscape);
  xls.SetPrintGridLines(false);
  xls.SetPrintToFit(true);
  xls.SetPrintFitToPages(1, 0);
  xls.SetPrintResolution(600, 600);
  xls.SetPrintHCentered(false);
}

std::unique_ptr<TkvXLSFile> NewTableWorkbook(const TColorStyle& style)
{
  auto xls = std::make_unique<TkvXLSFile>(1, true);
  TFlxFormat normal = xls->GetNormalStyle();
  normal.fFont.fName = style.FontName();
  // The size is held in twentieths of a point, so 8.25 points become 165; rounding keeps a
  // fractional size from being cut off.
  normal.fFont.fSize20 = int(std::lrint(style.FontSize() * 20.0));
  xls->SetNormalStyle(normal);
  return xls;
}

// Returns false, after a warning, when the file is still in use; nothing is written then.
bool SaveTableWorkbook(TkvXLSFile& xls, const QString& fileName)
{
  if (!EnsureFileClosed(fileName)) {
    Prompts().Message(TPromptKind::pkWarning, QStringLiteral("Save"),
                      QStringLiteral("The table was not saved: ") + fileName + QStringLiteral(" is in use."));
    return false;
  }
  xls.Save(fileName);
  ShellOpen(fileName);
  return true;
}

const TColorStyle& CurrentColorStyle(const TPreferences* preferences)
{
  // Static because a reference to it is returned; it serves both null preferences and an empty
  // style list.
  static const TColorStyle plain(clBlack);
  if (preferences && preferences->ColorStyle().Count() > 0)
    return preferences->ColorStyle().Current();
  return plain;
}

bool SaveTableToFile(const TPreferences* preferences, const QString& plural, const QString& fileName,
                     const TFillTableSheet& fill)
{
  const TColorStyle& style = CurrentColorStyle(preferences);
  const std::unique_ptr<TkvXLSFile> xls = NewTableWorkbook(style);
  // The list of used names starts empty, as this is the workbook's only sheet.
  QStringList used;
  xls->SetSheetName(MakeSheetName(plural, &used));
  fill(*xls, style);
  return SaveTableWorkbook(*xls, fileName);
}

void CopyTableToClipboard(const TPreferences* preferences, const TFillTableSheet& fill)
{
  const TColorStyle& style = CurrentColorStyle(preferences);
  const std::unique_ptr<TkvXLSFile> xls = NewTableWorkbook(style);
  fill(*xls, style);
  xls->CopyToClipboard();
}
