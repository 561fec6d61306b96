#pragma once
// The workbook sheet of a table view, shared by the territory, district and
// region tables: group captions over runs of grouped columns in row 1,
// titles in row 2, one row per item, a totals row; header colours, banding,
// dotted row lines, borders, frozen titles and the page set-up; the workbook
// behind a table's file and clipboard output.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/Workbook.h"
#include "views/TableColumnTypes.h"

class TColorStyle;
class TPreferences;
class TSalesForceAlignment;

// "Overrides", the plural word for accounts, or the level word + " Data"
// (the territory word unless another is given).
QString GroupCaption(const TSalesForceAlignment& alignment, TColumnGroup group);
QString GroupCaption(const TSalesForceAlignment& alignment, TColumnGroup group, const QString& levelWord);

enum class TSheetTotal : std::uint8_t { stEmpty, stSum, stAverage };

// How one sheet column of a table is formatted (rows of a table of n items;
// T = n + 3 is the totals row).
struct TSheetColumnFormat {
  QString fRowFormat;          // number format of rows 3 to T - 1
  bool fFormatTotals = false;  // the row format reaches row T too
  TSheetTotal fTotal = TSheetTotal::stEmpty;
  QString fTotalFormat;        // a format of its own for the totals cell
  THFlxAlignment fAlignment = THFlxAlignment::right;
  int fAlignFromRow = 1;       // the alignment holds from this row to T
  bool fWebdings = false;      // rows 3 to T in the Webdings font
  bool fRedAboveOne = false;   // rows 3 to T - 1: values above 1 in red
};

// "#,##0;-#,##0;-" and the Yes/No format of the state columns.
extern const QString kSheetCountFormat;
extern const QString kSheetYesNoFormat;
// The common column formats: a column of rowFormat whose totals cell sums
// it in the same format (aligned from alignFromRow); the same averaged; a
// state column of 1 and 0 whose total counts; the Webdings colour column.
TSheetColumnFormat SummedSheetFormat(const QString& rowFormat, int alignFromRow = 1);
TSheetColumnFormat AveragedSheetFormat(const QString& rowFormat);
TSheetColumnFormat StateSheetFormat(const QString& rowFormat, THFlxAlignment alignment);
TSheetColumnFormat ColorSheetFormat();

// Formats sheet column c for n items and writes its totals cell: the sum or
// average formula of rows 3 to T - 1, or 0 when there are no rows (a formula
// over no rows would name the totals cell itself).
void FormatSheetColumn(TkvXLSFile& xls, int c, int n, const TSheetColumnFormat& format);

// Group captions in row 1 (bold, centred, merged over a run of more than one
// column, a thin box in the lightened line colour from row 1 to T), then the
// header colours, banding, row lines, totals line, outer box, frozen title
// rows, print titles and page set-up of a sheet of lastCol columns and n
// items.
void FinishTableSheet(TkvXLSFile& xls, const TSalesForceAlignment& alignment, const std::vector<TColumnRun>& runs,
                      int lastCol, int n, const TColorStyle& style);
// The same with the data captions of another level's word.
void FinishTableSheet(TkvXLSFile& xls, const TSalesForceAlignment& alignment, const std::vector<TColumnRun>& runs,
                      int lastCol, int n, const TColorStyle& style, const QString& levelWord);

// The preferences' current colour style, or the plain one without any.
const TColorStyle& CurrentColorStyle(const TPreferences* preferences);

// Writes a table's sheet into the workbook in the given style.
using TFillTableSheet = std::function<void(TkvXLSFile& xls, const TColorStyle& style)>;
// A table's workbook in the current colour style, its sheet named after the
// plural word, saved (once the file is free) and opened; false when the
// user skipped the save.
bool SaveTableToFile(const TPreferences* preferences, const QString& plural, const QString& fileName,
                     const TFillTableSheet& fill);
// The same workbook, its sheet unnamed, on the clipboard.
void CopyTableToClipboard(const TPreferences* preferences, const TFillTableSheet& fill);

// A new one-sheet workbook that may overwrite files, its Normal style in the
// style's font.
std::unique_ptr<TkvXLSFile> NewTableWorkbook(const TColorStyle& style);
// Saves once the file is free and opens it; when the user skips, the skip
// is reported, nothing is written or opened, and the answer is false.
bool SaveTableWorkbook(TkvXLSFile& xls, const QString& fileName);
