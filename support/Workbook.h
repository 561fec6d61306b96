#pragma once
// The workbook wrapper through which every Excel and CSV read and write goes:
// TkvXLSFile (the engine's workbook) with a range cursor for formatting
// blocks and a cell cursor for one cell's value, format and typed reads.
// Rows and columns are 1-based, row before column.

#include "support/Colors.h"
#include "support/XlsFile.h"

#include <cstdint>
#include <functional>
#include <memory>

class TkvXLSFile;

enum TkvCellBorder : std::uint8_t { xcbLeft, xcbRight, xcbTop, xcbBottom, xcbDiagonal };

class TkvCellBorders {
public:
  constexpr TkvCellBorders() = default;
  constexpr TkvCellBorders(std::initializer_list<TkvCellBorder> sides) {
    for (TkvCellBorder s : sides) fBits |= std::uint8_t(1u << s);
  }
  constexpr bool Contains(TkvCellBorder s) const { return (fBits >> s) & 1u; }
  static constexpr TkvCellBorders All() { return {xcbLeft, xcbRight, xcbTop, xcbBottom}; }

private:
  std::uint8_t fBits = 0;
};

// Formats a block of cells of the active sheet.
class TkvFlexRange {
public:
  explicit TkvFlexRange(TkvXLSFile& owner);

  TkvFlexRange& GetRange(int xRow1, int xCol1, int xRow2, int xCol2);
  int Row1() const { return fRow1; }
  int Col1() const { return fCol1; }
  int Row2() const { return fRow2; }
  int Col2() const { return fCol2; }
  void SetRow1(int v) { fRow1 = v; }
  void SetCol1(int v) { fCol1 = v; }
  void SetRow2(int v) { fRow2 = v; }
  void SetCol2(int v) { fCol2 = v; }

  // Each sets one attribute on every cell; the cells keep their other attributes.
  void SetBackgroundColor(TColor color);
  void SetNumberFormat(const QString& format);
  void SetFontName(const QString& name);
  void SetFontSize20(int size20);
  void SetFontStyle(TFlxFontStyleSet style);
  void SetFontColor(const TExcelColor& color);
  void SetLocked(bool value);
  void SetHidden(bool value);
  void SetWrapText(bool value);
  void SetShrinkToFit(bool value);
  void SetHAlignment(THFlxAlignment value);
  void SetVAlignment(TVFlxAlignment value);
  void SetTextAngle(std::uint8_t value);

  // Collect format writes and apply them once, to the range current at EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return fUpdating; }

  void DrawBox(TFlxBorderStyle xLineStyle, const TExcelColor& xColor);
  void DrawBox(TFlxBorderStyle xLineStyle, const TExcelColor& xColor, TkvCellBorders xBorders);
  void DrawInternalHorizontal(TFlxBorderStyle xLineStyle, const TExcelColor& xColor);
  void DrawInternalVertical(TFlxBorderStyle xLineStyle, const TExcelColor& xColor);
  void DrawTotalsRow(const TExcelColor& xColor);

  void Merge();
  QString Name() const;
  void ConditionalFormat(TConditionType conditionType, TColor fontColor, const QString& condition1,
                         const QString& condition2 = QString());

private:
  struct TBlock { int r1, c1, r2, c2; };
  TBlock Normalised() const;
  void Begin();
  void Finish();

  TkvXLSFile& fkvFlexCel;
  int fCol2 = -1, fCol1 = -1, fRow2 = -1, fRow1 = -1;
  bool fUpdating = false;
  TFlxFormat fFmt;
  TFlxApplyFormat fApplyFmt;
};

// One cell of the active sheet.
class TkvFlexCell {
public:
  explicit TkvFlexCell(TkvXLSFile& owner);

  TkvFlexCell& GetCell(int xRow, int xCol);
  int Row() const { return fRow; }
  int Col() const { return fCol; }
  void SetRow(int v) { fRow = v; }
  void SetCol(int v) { fCol = v; }

  TCellValue Value() const;
  void SetValue(const TCellValue& value);  // keeps the cell's format
  QString Formula() const;
  void SetFormula(const QString& formula);

  TColor BackgroundColor() const;
  QString NumberFormat() const;
  QString FontName() const;
  int FontSize20() const;
  TFlxFontStyleSet FontStyle() const;
  TExcelColor FontColor() const;
  bool Locked() const;
  bool Hidden() const;
  bool WrapText() const;
  bool ShrinkToFit() const;
  THFlxAlignment HAlignment() const;
  TVFlxAlignment VAlignment() const;
  std::uint8_t TextAngle() const;
  void SetBackgroundColor(TColor color);
  void SetNumberFormat(const QString& format);
  void SetFontName(const QString& name);
  void SetFontSize20(int size20);
  void SetFontStyle(TFlxFontStyleSet style);
  void SetFontColor(const TExcelColor& color);
  void SetLocked(bool value);
  void SetHidden(bool value);
  void SetWrapText(bool value);
  void SetShrinkToFit(bool value);
  void SetHAlignment(THFlxAlignment value);
  void SetVAlignment(TVFlxAlignment value);
  void SetTextAngle(std::uint8_t value);

  // The text as displayed, its number format applied.
  QString AsString() const;
  // A number, or a formula's numeric result; 0 for everything else.
  double AsNumber() const;
  // AsNumber rounded half to even.
  std::int32_t AsInteger() const;
  bool AsBoolean() const { return AsInteger() != 0; }
  // A serial in the workbook's date system, a date-time, a date text (en_US)
  // or a formula's result; an invalid QDateTime stands for the zero date.
  QDateTime AsDateTime() const;

  bool IsString() const;
  bool IsNumber() const;
  bool IsNumeric() const;
  bool IsEmpty() const;
  bool IsDateTime() const;
  bool IsError() const;
  bool IsBoolean() const;
  bool IsFormula() const;
  bool IsMerged() const;

  // Moves to the top-left cell of the merged block holding the current cell.
  TkvFlexCell& MergedCell();
  QString Name() const;
  void AddComment(const TRichString& xText, const QString& xAuthor, double aspectRatio);

private:
  const TFlxFormat& Visible() const;
  void Change(const std::function<void(TFlxFormat&)>& edit);

  TkvXLSFile& fkvFlexCel;
  int fCol = 0, fRow = 0;
};

class TkvXLSFile : public TXlsFile {
public:
  TkvXLSFile();
  explicit TkvXLSFile(const QString& fileName);
  explicit TkvXLSFile(bool allowOverwritingFiles);
  TkvXLSFile(int numberOfSheets, bool allowOverwritingFiles);
  ~TkvXLSFile() override;

  TkvFlexRange& Range() { return *fRange; }
  TkvFlexRange& Range(int row1, int col1, int row2, int col2) { return fRange->GetRange(row1, col1, row2, col2); }
  TkvFlexCell& Cell() { return *fCell; }
  TkvFlexCell& Cell(int row, int col) { return fCell->GetCell(row, col); }

  // Fits the row heights, then gives every row of the block the tallest
  // height, at least minHeight (twentieths of a point).
  void AutofitRows(int row1, int row2, bool autofitNotAutofittingRows, double adjustment, int minHeight);
  void AutofitRows(int row1, int row2, double adjustment, int minHeight) {
    AutofitRows(row1, row2, true, adjustment, minHeight);
  }
  // Fits the column widths, then gives every column of the block the widest
  // width, at least minWidth (1/256 of a character). The short form ignores strings.
  void AutofitColumns(int col1, int col2, bool ignoreStrings, double adjustment, int minWidth);
  void AutofitColumns(int col1, int col2, double adjustment, int minWidth) {
    AutofitColumns(col1, col2, true, adjustment, minWidth);
  }
  static QString ColumnLetters(int column);
  // Puts the active sheet on the clipboard as tab-separated text and as an
  // HTML table; failures are shown, not raised.
  void CopyToClipboard();
  // Rows 1 to count of the active sheet repeat on every printed page.
  void SetPrintTitleRows(int count);

private:
  std::unique_ptr<TkvFlexRange> fRange;
  std::unique_ptr<TkvFlexCell> fCell;
};
