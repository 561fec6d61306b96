#pragma once
// The workbook engine: an in-memory workbook of sheets, cells, formats,
// merges, comments, conditional formats, defined names and page setup, read
// from .xlsx/.xlsm, .xls and CSV and written to .xlsx and CSV.

#include "support/XlsTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

class EXlsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TXlsCellRange {
  int fRow1 = 0, fCol1 = 0, fRow2 = 0, fCol2 = 0;
  bool Contains(int row, int col) const {
    return row >= fRow1 && row <= fRow2 && col >= fCol1 && col <= fCol2;
  }
  bool operator==(const TXlsCellRange&) const = default;
};

struct TXlsCell {
  TCellValue fValue;
  std::int32_t fFormat = -1;  // -1: the row's, column's or default format
};

struct TXlsRow {
  std::vector<TXlsCell> fCells;  // index 0 is column 1
  int fHeight = -1;              // twentieths of a point; -1 default
  int fFormat = -1;
  bool fHidden = false;
};

struct TXlsColumn {
  int fWidth = -1;  // 1/256 of a character; -1 default
  int fFormat = -1;
  bool fHidden = false;
};

struct TXlsComment {
  TRichString fText;
  QString fAuthor;
  int fWidth = 0, fHeight = 0;  // box in pixels; 0 the default size
};

// A picture placed with its top-left corner on a cell, at its own size.
struct TXlsImage {
  int fRow = 1, fCol = 1;
  QByteArray fData;  // PNG bytes
};

struct TConditionalCellIsRule {
  TConditionType fType = TConditionType::NoComparison;
  QString fFormula1, fFormula2;
  TExcelColor fFontColor;
  int fPriority = 1;
  bool fStopIfTrue = false;
};

struct TConditionalFormat {
  TXlsCellRange fRange;
  std::vector<TConditionalCellIsRule> fRules;
};

enum class TXlsSheetVisible : std::uint8_t { Visible, Hidden, VeryHidden };
enum class TPrintOrientation : std::uint8_t { Default, Portrait, Landscape };

struct TXlsPageSetup {
  TPrintOrientation fOrientation = TPrintOrientation::Default;
  int fPaperSize = 0;  // Excel paper code: 1 Letter, 9 A4; 0 the default
  bool fFitToPages = false;
  int fFitWidth = 1, fFitHeight = 1;  // pages wide and tall; 0 as many as needed
  bool fPrintGridLines = false;
  bool fCenterHorizontally = false, fCenterVertically = false;
  int fXResolution = 0, fYResolution = 0;  // dots per inch; 0 the default
  int fScale = 100;
};

struct TXlsSheet {
  QString fName;
  TXlsSheetVisible fVisible = TXlsSheetVisible::Visible;
  std::vector<TXlsRow> fRows;  // index 0 is row 1
  std::map<int, TXlsColumn> fColumns;
  std::vector<TXlsCellRange> fMerged;
  std::map<std::pair<int, int>, TXlsComment> fComments;
  std::vector<TXlsImage> fImages;
  std::vector<TConditionalFormat> fConditionalFormats;
  int fFreezeRows = 0, fFreezeCols = 0;  // rows above, columns left of the split
  int fSelRow = 1, fSelCol = 1;
  TXlsPageSetup fPageSetup;
};

struct TXlsDefinedName {
  QString fName;
  int fLocalSheet = 0;  // 1-based sheet it belongs to; 0 the whole workbook
  QString fRefersTo;    // with the leading '='
};

enum class TFileFormatType : std::uint8_t { Automatic, Xlsx, Xlsm, Xls, Csv, Text };

class TXlsFile {
public:
  static constexpr int MaxRows = 1048576;
  static constexpr int MaxCols = 16384;
  static constexpr int DefaultRowHeight = 300;   // 15 points
  static constexpr int DefaultColWidth = 2340;   // 8.43 characters (1/256 units)

  TXlsFile();
  explicit TXlsFile(const QString& fileName);
  explicit TXlsFile(bool allowOverwritingFiles);
  TXlsFile(int numberOfSheets, bool allowOverwritingFiles);
  virtual ~TXlsFile();
  TXlsFile(const TXlsFile&) = delete;
  TXlsFile& operator=(const TXlsFile&) = delete;

  // Workbook life.
  void NewFile(int numberOfSheets);
  // Opens a workbook file; the format comes from its content (zip: xlsx/xlsm,
  // OLE2: xls, otherwise delimited text, tab for .txt/.tab/.tsv, else comma).
  void Open(const QString& fileName);
  // Opens a workbook file that must be of the format (Xlsx, Xlsm or Xls);
  // other content raises, naming the file.
  void Open(const QString& fileName, TFileFormatType format);
  // Opens a delimited text file into one sheet, its first value going to
  // (firstRow, firstCol).
  void Open(const QString& fileName, QChar delimiter, int firstRow = 1, int firstCol = 1);
  void Open(QIODevice& stream, TFileFormatType format = TFileFormatType::Automatic,
            QChar delimiter = QLatin1Char(','));
  // Saves in the format the extension selects (.xlsx, .xlsm, .csv, .txt), or
  // in the given format; written to a temporary file renamed over the target.
  void Save(const QString& fileName, TFileFormatType format = TFileFormatType::Automatic,
            QChar delimiter = QLatin1Char(','));
  void Save(QIODevice& stream, TFileFormatType format = TFileFormatType::Xlsx,
            QChar delimiter = QLatin1Char(','));
  QString ActiveFileName() const { return fFileName; }
  bool AllowOverwritingFiles() const { return fAllowOverwriting; }
  void SetAllowOverwritingFiles(bool value) { fAllowOverwriting = value; }

  // Sheets; numbers are 1-based.
  int SheetCount() const { return int(fSheets.size()); }
  int ActiveSheet() const { return fActive + 1; }
  void SetActiveSheet(int sheet);
  void SetActiveSheetByName(const QString& name);
  QString SheetName() const { return Sheet().fName; }
  void SetSheetName(const QString& name);
  QString GetSheetName(int sheet) const;
  void AddSheet();  // appends an empty sheet; the active sheet stays
  void InsertAndCopySheets(int count, int beforeSheet);
  void DeleteSheet(int sheet);
  void DeleteActiveSheet() { DeleteSheet(ActiveSheet()); }
  TXlsSheetVisible SheetVisible() const { return Sheet().fVisible; }
  void SetSheetVisible(TXlsSheetVisible value);

  // Used range of the active sheet: last row and column holding a cell.
  int RowCount() const;
  int ColCount() const;
  int ColCountInRow(int row) const;

  // Values.
  TCellValue GetCellValue(int row, int col) const;
  // format -1 keeps the cell's format.
  void SetCellValue(int row, int col, const TCellValue& value, int format = -1);
  // Stores the formula with its result computed from the cells as they are
  // (EvaluateFormula); a formula the engine cannot compute has no result.
  void SetCellFormula(int row, int col, const QString& formula, int format = -1);
  // Computes anew the result of every formula of every sheet that
  // EvaluateFormula can; the others keep theirs. Saving does it first.
  void Recalc();
  // The displayed text of a cell: its number format applied.
  QString GetStringFromCell(int row, int col) const;

  // Formats.
  int FormatCount() const { return int(fFormats.size()); }
  const TFlxFormat& GetFormat(int index) const;
  int AddFormat(const TFlxFormat& format);
  TFlxFormat GetDefaultFormat() const { return fFormats[0]; }
  // The Normal style (format 0): changing it changes every cell without a format of its own.
  TFlxFormat GetNormalStyle() const { return fFormats[0]; }
  void SetNormalStyle(const TFlxFormat& format);
  int GetCellFormat(int row, int col) const;  // the cell's own format or -1
  void SetCellFormat(int row, int col, int format);
  // The cell's own format, else its row's, else its column's, else the default.
  int GetCellVisibleFormat(int row, int col) const;
  const TFlxFormat& GetCellVisibleFormatDef(int row, int col) const;
  // Applies the attributes named by apply to every cell of the block; with
  // exteriorOnly, borders reach only the block's outer edges.
  void SetCellFormat(int row1, int col1, int row2, int col2, const TFlxFormat& format,
                     const TFlxApplyFormat& apply, bool exteriorOnly);
  void SetRowFormat(int row, int format);
  void SetColFormat(int col, int format);

  // Merged cells.
  void MergeCells(int row1, int col1, int row2, int col2);
  void UnMergeCells(int row1, int col1, int row2, int col2);
  TXlsCellRange CellMergedBounds(int row, int col) const;
  const std::vector<TXlsCellRange>& MergedCells() const { return Sheet().fMerged; }

  // Rows and columns.
  // Makes room for cols cells in each of rows 1 to rows of the active sheet,
  // for a sheet filled column by column; nothing visible changes.
  void ReserveCells(int rows, int cols);
  int GetRowHeight(int row) const;
  void SetRowHeight(int row, int height);
  int GetColWidth(int col) const;
  void SetColWidth(int col, int width);
  // Fits row heights to their contents times adjustment; autofitNotAutofitting
  // includes rows whose height was set explicitly.
  void AutofitRowHeights(int row1, int row2, bool autofitNotAutofitting, double adjustment);
  void AutofitRow(int row, double adjustment = 1.0) { AutofitRowHeights(row, row, true, adjustment); }
  // Fits column widths to their contents times adjustment; ignoreStrings
  // lets only non-text cells decide.
  void AutofitCols(int col1, int col2, bool ignoreStrings, double adjustment);
  // Deletes the block; the cells below it in its columns move up.
  void DeleteRange(int row1, int col1, int row2, int col2);
  void SelectCell(int row, int col);
  std::pair<int, int> SelectedCell() const { return {Sheet().fSelRow, Sheet().fSelCol}; }

  // Comments.
  void SetComment(int row, int col, const TXlsComment& comment);
  const TXlsComment* GetComment(int row, int col) const;
  const std::map<std::pair<int, int>, TXlsComment>& Comments() const { return Sheet().fComments; }

  // Pictures, in the order they were added.
  void AddImage(int row, int col, const QByteArray& png);
  const std::vector<TXlsImage>& Images() const { return Sheet().fImages; }

  // Conditional formats.
  void AddConditionalFormat(const TConditionalFormat& format);
  const std::vector<TConditionalFormat>& ConditionalFormats() const {
    return Sheet().fConditionalFormats;
  }

  // Defined names; the built-in print titles are "Print_Titles".
  void SetNamedRange(const TXlsDefinedName& name);
  const TXlsDefinedName* GetNamedRange(const QString& name, int localSheet) const;
  const std::vector<TXlsDefinedName>& NamedRanges() const { return fNames; }

  // Panes: rows above and columns left of (row, col) stay in view.
  void FreezePanes(int row, int col);
  std::pair<int, int> FrozenPanes() const { return {Sheet().fFreezeRows, Sheet().fFreezeCols}; }

  // Page setup of the active sheet.
  TXlsPageSetup& PageSetup() { return Sheet().fPageSetup; }
  const TXlsPageSetup& PageSetup() const { return Sheet().fPageSetup; }
  void SetPrintOrientation(TPrintOrientation value) { PageSetup().fOrientation = value; }
  void SetPrintPaperSize(int paper) { PageSetup().fPaperSize = paper; }
  void SetPrintGridLines(bool value) { PageSetup().fPrintGridLines = value; }
  void SetPrintHCentered(bool value) { PageSetup().fCenterHorizontally = value; }
  void SetPrintVCentered(bool value) { PageSetup().fCenterVertically = value; }
  void SetPrintResolution(int x, int y) { PageSetup().fXResolution = x; PageSetup().fYResolution = y; }
  // Fit to pages wide and tall (0 = as many as needed).
  void SetPrintFitToPages(int wide, int tall);
  void SetPrintToFit(bool value) { PageSetup().fFitToPages = value; }

  // Workbooks of more cells than this, without merged blocks, are streamed
  // row by row while saving (far less memory).
  static long long StreamingThreshold() { return sStreamingThreshold; }
  static void SetStreamingThreshold(long long cells) { sStreamingThreshold = cells; }

  // Date system.
  bool OptionsDates1904() const { return fDates1904; }
  void SetOptionsDates1904(bool value) { fDates1904 = value; }

  // Formats a value with a number format, as Excel displays it; reports
  // whether a date or a time part was shown.
  QString FormatValue(const TCellValue& value, const QString& numberFormat,
                      bool* hasDate = nullptr, bool* hasTime = nullptr) const;

  // The active sheet as tab-separated displayed text, one line per row.
  QString ExportText() const;

  // Direct access for the readers and writers.
  TXlsSheet& Sheet() { return *fSheets[fActive]; }
  const TXlsSheet& Sheet() const { return *fSheets[fActive]; }
  TXlsSheet& SheetAt(int index0) { return *fSheets[index0]; }
  const TXlsSheet& SheetAt(int index0) const { return *fSheets[index0]; }
  const TXlsCell* FindCell(int row, int col) const;
  TXlsCell& CellRef(int row, int col);
  void ClearForLoad();
  std::vector<TXlsDefinedName>& NamesRef() { return fNames; }
  void SetActiveIndex(int index0) { fActive = index0; }
  void AppendSheet(const QString& name);

private:
  static void CheckCell(int row, int col);
  // Blocks of at least this many cells are formatted in parallel.
  static constexpr long long kParallelBlock = 1 << 16;
  // SetCellFormat of a large block without the exterior rule: chunks of rows
  // in parallel, the new formats added in the order a pass cell by cell would
  // add them.
  void SetBlockFormat(int row1, int col1, int row2, int col2, const TFlxFormat& format,
                      const TFlxApplyFormat& apply);
  // The width a cell asks of its column, in 1/256 of a character; 0 for a
  // cell that does not count.
  double FittedWidth(int row, int col, bool ignoreStrings, bool merges) const;
  void Adopt(TXlsFile& fresh);
  QString UniqueSheetName() const;
  void OpenFileImpl(const QString& fileName, TFileFormatType format, QChar delimiter,
                    int firstRow, int firstCol);

  static inline long long sStreamingThreshold = 200000;
  std::vector<std::unique_ptr<TXlsSheet>> fSheets;
  int fActive = 0;
  std::vector<TFlxFormat> fFormats;
  std::unordered_map<std::size_t, std::vector<int>> fFormatIndex;
  std::vector<TXlsDefinedName> fNames;
  bool fDates1904 = false;
  bool fAllowOverwriting = false;
  QString fFileName;
};

// The readers' guard against sparse sheets: a row holds room for every column
// up to its last cell, so cells far apart on many rows would take memory out
// of all proportion to them. Past a million cells of room, the room may be at
// most 1024 times the cells stored.
class TCellRoom {
public:
  // Notes a cell stored at column col of a row that has room for width
  // cells; false when the room would outgrow the cells.
  bool Add(int width, int col) {
    if (col > width) fSlots += col - width;
    ++fStored;
    return fSlots <= kSlots || fSlots <= kRatio * fStored;
  }
  std::int64_t Slots() const { return fSlots; }
  std::int64_t Stored() const { return fStored; }

private:
  static constexpr std::int64_t kSlots = 1 << 20, kRatio = 1024;
  std::int64_t fSlots = 0, fStored = 0;
};

// Readers and writers behind Open and Save.
void ReadXlsx(TXlsFile& xls, const QByteArray& bytes, const QString& fileName);
void ReadXls(TXlsFile& xls, const QString& path, const QString& fileName);
// The program ReadXls runs as its child; empty (the default) for the reader
// beside the program. Tests put stand-ins here.
void SetXlsReaderProgram(const QString& program);
void ReadCsv(TXlsFile& xls, const QByteArray& bytes, QChar delimiter, int firstRow, int firstCol,
             const QString& fileName);
void WriteXlsx(const TXlsFile& xls, const QString& path, bool macroEnabled = false);
// Streamed sheets write their plain rows themselves, in parallel (the
// default), or hand every row to the library; both give the same bytes.
void SetDirectSheetRows(bool value);
QByteArray WriteCsv(const TXlsFile& xls, QChar delimiter);

// The result of a formula of the sheet (0-based index) from its cells:
// numbers, references and ranges of that sheet, + - * / and parentheses,
// SUM, AVERAGE, MIN, MAX and COUNT (a range counts its numbers only). False,
// result unchanged, for anything else, an error or a circular reference.
bool EvaluateFormula(const TXlsFile& xls, int sheet0, const QString& formula, TCellValue& result);

// Excel column letters of a 1-based column (1 A, 27 AA), and a cell's name
// ("C2").
QString XlsColumnLetters(int column);
QString XlsCellName(int row, int col);

// Number-format rendering (locale en_US: '.' decimal, ',' thousands).
QString FormatNumberText(const TCellValue& value, const QString& numberFormat, bool dates1904,
                         bool* hasDate, bool* hasTime);
// The format text of a built-in number format id; empty when unknown.
QString BuiltinNumberFormat(int id);
