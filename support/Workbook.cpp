/*
 * Gives a workbook two reusable cursors, one for a block of cells and one for a single cell, that
 * turn property-style calls into format, value and merge calls on the workbook. TkvXLSFile owns
 * one of each and hands itself to them as the target. Range setters write a format together with
 * flags that name the changed parts, at once or gathered between BeginUpdate and EndUpdate. Cell
 * setters copy the visible format, edit the copy and register it again. The workbook class adds
 * levelled autofitting, a clipboard copy and print titles.
 */
#include "support/Workbook.h"

#include "support/Prompts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>
#include <limits>

namespace {

// System colours resolve to their current RGB before they reach the workbook.
TExcelColor RgbOf(TColor color) { return TExcelColor::FromColor(ResolveColor(color)); }

}  // namespace

// ---------------------------------------------------------------- TkvFlexRange

TkvFlexRange::TkvFlexRange(TkvXLSFile& owner) : fkvFlexCel(owner) {}

// Keeps the corners as given, in any order. Aiming elsewhere during a batch moves the whole batch,
// because Finish reads the corners only when it writes.
TkvFlexRange& TkvFlexRange::GetRange(int xRow1, int xCol1, int xRow2, int xCol2) {
  fRow1 = xRow1;
  fCol1 = xCol1;
  fRow2 = xRow2;
  fCol2 = xCol2;
  return *this;
}

// Sorts the corners, so 5, 3, 2, 1 means rows 2 to 5 and columns 1 to 3. The methods that write
// rely on this order, for instance when they subtract rows to find inner lines.
TkvFlexRange::TBlock TkvFlexRange::Normalised() const {
  return {std::min(fRow1, fRow2), std::min(fCol1, fCol2), std::max(fRow1, fRow2), std::max(fCol1, fCol2)};
}

// Outside a batch each setter starts from the default format and fresh flags, so nothing of the
// previous setter is written again. Inside a batch it does nothing, and the settings pile up in
// fFmt and fApplyFmt.
void TkvFlexRange::Begin() {
  if (fUpdating) return;
  fFmt = fkvFlexCel.GetDefaultFormat();
  fApplyFmt = TFlxApplyFormat();
}

// The flags go along with the format because fFmt also holds default values for the parts that no
// setter touched.
void TkvFlexRange::Finish() {
  if (fUpdating) return;
  const TBlock b = Normalised();
  fkvFlexCel.SetCellFormat(b.r1, b.c1, b.r2, b.c2, fFmt, fApplyFmt, false);
}

// A solid pattern is painted in the foreground colour, so both the pattern and that colour are set
// and flagged.
void TkvFlexRange::SetBackgroundColor(TColor color) {
  Begin();
  fFmt.fFill.fPattern = TFlxPatternStyle::Solid;
  fFmt.fFill.fFgColor = RgbOf(color);
  fApplyFmt.fFillPattern = fApplyFmt.fFillFgColor = true;
  Finish();
}

void TkvFlexRange::SetNumberFormat(const QString& format) {
  Begin();
  fFmt.fFormat = format;
  fApplyFmt.fNumberFormat = true;
  Finish();
}

void TkvFlexRange::SetFontName(const QString& name) {
  Begin();
  fFmt.fFont.fName = name;
  fApplyFmt.fFontName = true;
  Finish();
}

void TkvFlexRange::SetFontSize20(int size20) {
  Begin();
  fFmt.fFont.fSize20 = size20;
  fApplyFmt.fFontSize = true;
  Finish();
}

void TkvFlexRange::SetFontStyle(TFlxFontStyleSet style) {
  Begin();
  fFmt.fFont.fStyle = style;
  fApplyFmt.fFontStyle = true;
  Finish();
}

void TkvFlexRange::SetFontColor(const TExcelColor& color) {
  Begin();
  fFmt.fFont.fColor = color;
  fApplyFmt.fFontColor = true;
  Finish();
}

void TkvFlexRange::SetLocked(bool value) {
  Begin();
  fFmt.fLocked = value;
  fApplyFmt.fLocked = true;
  Finish();
}

void TkvFlexRange::SetHidden(bool value) {
  Begin();
  fFmt.fHidden = value;
  fApplyFmt.fHidden = true;
  Finish();
}

void TkvFlexRange::SetWrapText(bool value) {
  Begin();
  fFmt.fWrapText = value;
  fApplyFmt.fWrapText = true;
  Finish();
}

void TkvFlexRange::SetShrinkToFit(bool value) {
  Begin();
  fFmt.fShrinkToFit = value;
  fApplyFmt.fShrinkToFit = true;
  Finish();
}

void TkvFlexRange::SetHAlignment(THFlxAlignment value) {
  Begin();
  fFmt.fHAlignment = value;
  fApplyFmt.fHAlignment = true;
  Finish();
}

void TkvFlexRange::SetVAlignment(TVFlxAlignment value) {
  Begin();
  fFmt.fVAlignment = value;
  fApplyFmt.fVAlignment = true;
  Finish();
}

void TkvFlexRange::SetTextAngle(std::uint8_t value) {
  Begin();
  fFmt.fRotation = value;
  fApplyFmt.fRotation = true;
  Finish();
}

// The flag is cleared first so that Begin really resets, then set so that the following setters
// skip Begin and Finish. Batches do not nest: a second call drops the settings gathered so far.
void TkvFlexRange::BeginUpdate() {
  fUpdating = false;
  Begin();
  fUpdating = true;
}

// The flag must fall before Finish, which would otherwise return at once. Everything set since
// BeginUpdate then goes out in one SetCellFormat call.
void TkvFlexRange::EndUpdate() {
  fUpdating = false;
  Finish();
}

void TkvFlexRange::DrawBox(TFlxBorderStyle xLineStyle, const TExcelColor& xColor) {
  DrawBox(xLineStyle, xColor, TkvCellBorders::All());
}

// Uses a format and flags of its own instead of fFmt and fApplyFmt, so the lines are written at
// once even during a batch and the gathered settings stay as they are.
void TkvFlexRange::DrawBox(TFlxBorderStyle xLineStyle, const TExcelColor& xColor, TkvCellBorders xBorders) {
  TFlxFormat fmt = fkvFlexCel.GetDefaultFormat();
  TFlxApplyFormat apply;
  const TFlxOneBorder side{xLineStyle, xColor};
  if (xBorders.Contains(xcbLeft)) { fmt.fBorders.fLeft = side; apply.fBorderLeft = true; }
  if (xBorders.Contains(xcbRight)) { fmt.fBorders.fRight = side; apply.fBorderRight = true; }
  if (xBorders.Contains(xcbTop)) { fmt.fBorders.fTop = side; apply.fBorderTop = true; }
  if (xBorders.Contains(xcbBottom)) { fmt.fBorders.fBottom = side; apply.fBorderBottom = true; }
  // With no side chosen the workbook is not touched.
  if (apply.IsEmpty()) return;
  const TBlock b = Normalised();
  fkvFlexCel.SetCellFormat(b.r1, b.c1, b.r2, b.c2, fmt, apply, true);
}

// Draws the lines between rows as the bottom border of every row but the last: rows 2 to 5 get
// them on rows 2, 3 and 4. The block's own bottom edge is left to DrawBox, and a single row has no
// inner line.
void TkvFlexRange::DrawInternalHorizontal(TFlxBorderStyle xLineStyle, const TExcelColor& xColor) {
  const TBlock b = Normalised();
  if (b.r2 - b.r1 < 1) return;
  TFlxFormat fmt = fkvFlexCel.GetDefaultFormat();
  fmt.fBorders.fBottom = {xLineStyle, xColor};
  TFlxApplyFormat apply;
  apply.fBorderBottom = true;
  fkvFlexCel.SetCellFormat(b.r1, b.c1, b.r2 - 1, b.c2, fmt, apply, false);
}

// The same with right borders, leaving out the last column: columns 3 to 5 get lines on 3 and 4.
void TkvFlexRange::DrawInternalVertical(TFlxBorderStyle xLineStyle, const TExcelColor& xColor) {
  const TBlock b = Normalised();
  if (b.c2 - b.c1 < 1) return;
  TFlxFormat fmt = fkvFlexCel.GetDefaultFormat();
  fmt.fBorders.fRight = {xLineStyle, xColor};
  TFlxApplyFormat apply;
  apply.fBorderRight = true;
  fkvFlexCel.SetCellFormat(b.r1, b.c1, b.r2, b.c2 - 1, fmt, apply, false);
}

void TkvFlexRange::DrawTotalsRow(const TExcelColor& xColor) {
  DrawBox(TFlxBorderStyle::Double, xColor, {xcbTop});
}

void TkvFlexRange::Merge() {
  const TBlock b = Normalised();
  fkvFlexCel.MergeCells(b.r1, b.c1, b.r2, b.c2);
}

// Both corners are written even for one cell: row 2, column 2 gives "B2:B2", where the cell's Name
// gives "B2".
QString TkvFlexRange::Name() const {
  const TBlock b = Normalised();
  return TkvXLSFile::ColumnLetters(b.c1) + QString::number(b.r1) + QLatin1Char(':') +
         TkvXLSFile::ColumnLetters(b.c2) + QString::number(b.r2);
}

// Adds a separate conditional format on each call, with priority 1 whatever was added before. It
// is written at once, also during a batch, and the formulas are passed on as given.
void TkvFlexRange::ConditionalFormat(TConditionType conditionType, TColor fontColor,
                                     const QString& condition1, const QString& condition2) {
  TConditionalCellIsRule rule;
  rule.fType = conditionType;
  rule.fFormula1 = condition1;
  rule.fFormula2 = condition2;
  rule.fFontColor = RgbOf(fontColor);
  rule.fPriority = 1;
  rule.fStopIfTrue = false;
  const TBlock b = Normalised();
  TConditionalFormat cf;
  cf.fRange = {b.r1, b.c1, b.r2, b.c2};
  cf.fRules.push_back(rule);
  fkvFlexCel.AddConditionalFormat(cf);
}

// ---------------------------------------------------------------- TkvFlexCell

TkvFlexCell::TkvFlexCell(TkvXLSFile& owner) : fkvFlexCel(owner) {}

// Moves this one object and returns it. After GetCell(1, 1) and GetCell(2, 1) on the same object
// both references mean row 2, so read what is needed from the first cell before aiming at the
// next.
TkvFlexCell& TkvFlexCell::GetCell(int xRow, int xCol) {
  fRow = xRow;
  fCol = xCol;
  return *this;
}

TCellValue TkvFlexCell::Value() const { return fkvFlexCel.GetCellValue(fRow, fCol); }

void TkvFlexCell::SetValue(const TCellValue& value) { fkvFlexCel.SetCellValue(fRow, fCol, value, -1); }

QString TkvFlexCell::Formula() const {
  const TCellValue v = Value();
  return v.fKind == TCellValueKind::Formula ? v.fFormula : QString();
}

void TkvFlexCell::SetFormula(const QString& formula) { fkvFlexCel.SetCellFormula(fRow, fCol, formula, -1); }

const TFlxFormat& TkvFlexCell::Visible() const { return fkvFlexCel.GetCellVisibleFormatDef(fRow, fCol); }

// Edits a copy, since the visible format is a const reference, and gives the cell the format that
// AddFormat returns. Every setter makes this round trip by itself; for many properties or cells
// the range's batch needs fewer calls.
void TkvFlexCell::Change(const std::function<void(TFlxFormat&)>& edit) {
  TFlxFormat f = Visible();
  edit(f);
  fkvFlexCel.SetCellFormat(fRow, fCol, fkvFlexCel.AddFormat(f));
}

// White stands for a cell without a fill and for an automatic colour. Patterns other than solid
// also answer with their foreground colour.
TColor TkvFlexCell::BackgroundColor() const {
  const TFlxFill& fill = Visible().fFill;
  if (fill.fPattern == TFlxPatternStyle::None || fill.fFgColor.fAutomatic) return 0xFFFFFF;
  return fill.fFgColor.ToColor();
}
QString TkvFlexCell::NumberFormat() const { return Visible().fFormat; }
QString TkvFlexCell::FontName() const { return Visible().fFont.fName; }
int TkvFlexCell::FontSize20() const { return Visible().fFont.fSize20; }
TFlxFontStyleSet TkvFlexCell::FontStyle() const { return Visible().fFont.fStyle; }
TExcelColor TkvFlexCell::FontColor() const { return Visible().fFont.fColor; }
bool TkvFlexCell::Locked() const { return Visible().fLocked; }
bool TkvFlexCell::Hidden() const { return Visible().fHidden; }
bool TkvFlexCell::WrapText() const { return Visible().fWrapText; }
bool TkvFlexCell::ShrinkToFit() const { return Visible().fShrinkToFit; }
THFlxAlignment TkvFlexCell::HAlignment() const { return Visible().fHAlignment; }
TVFlxAlignment TkvFlexCell::VAlignment() const { return Visible().fVAlignment; }
std::uint8_t TkvFlexCell::TextAngle() const { return Visible().fRotation; }

// The pattern has to be set as well: with pattern None, BackgroundColor would still answer white.
void TkvFlexCell::SetBackgroundColor(TColor color) {
  Change([&](TFlxFormat& f) {
    f.fFill.fPattern = TFlxPatternStyle::Solid;
    f.fFill.fFgColor = RgbOf(color);
  });
}
void TkvFlexCell::SetNumberFormat(const QString& v) { Change([&](TFlxFormat& f) { f.fFormat = v; }); }
void TkvFlexCell::SetFontName(const QString& v) { Change([&](TFlxFormat& f) { f.fFont.fName = v; }); }
void TkvFlexCell::SetFontSize20(int v) { Change([&](TFlxFormat& f) { f.fFont.fSize20 = v; }); }
void TkvFlexCell::SetFontStyle(TFlxFontStyleSet v) { Change([&](TFlxFormat& f) { f.fFont.fStyle = v; }); }
void TkvFlexCell::SetFontColor(const TExcelColor& v) { Change([&](TFlxFormat& f) { f.fFont.fColor = v; }); }
void TkvFlexCell::SetLocked(bool v) { Change([&](TFlxFormat& f) { f.fLocked = v; }); }
void TkvFlexCell::SetHidden(bool v) { Change([&](TFlxFormat& f) { f.fHidden = v; }); }
void TkvFlexCell::SetWrapText(bool v) { Change([&](TFlxFormat& f) { f.fWrapText = v; }); }
void TkvFlexCell::SetShrinkToFit(bool v) { Change([&](TFlxFormat& f) { f.fShrinkToFit = v; }); }
void TkvFlexCell::SetHAlignment(THFlxAlignment v) { Change([&](TFlxFormat& f) { f.fHAlignment = v; }); }
void TkvFlexCell::SetVAlignment(TVFlxAlignment v) { Change([&](TFlxFormat& f) { f.fVAlignment = v; }); }
void TkvFlexCell::SetTextAngle(std::uint8_t v) { Change([&](TFlxFormat& f) { f.fRotation = v; }); }

QString TkvFlexCell::AsString() const { return fkvFlexCel.GetStringFromCell(fRow, fCol); }

// Works on the value's Result(), not on the stored value as IsNumber does. Other kinds give 0,
// even text such as "12", so a 0 does not prove that the cell holds a number.
double TkvFlexCell::AsNumber() const {
  const TCellValue v = Value().Result();
  return v.fKind == TCellValueKind::Number ? v.fNumber : 0.0;
}

// Rounds halves to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// Converting a double outside the range is undefined, so 3e9 is held at 2147483647. The negated
// test also catches NaN, which ends at the minimum.
std::int32_t TkvFlexCell::AsInteger() const {
  const double r = std::nearbyint(AsNumber());
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    return r > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
  return std::int32_t(r);
}

// A plain number is read in the workbook's own date system, text is tried against fixed formats,
// and kinds without a case give an invalid QDateTime.
QDateTime TkvFlexCell::AsDateTime() const {
  const TCellValue v = Value().Result();
  const bool d1904 = fkvFlexCel.OptionsDates1904();
  switch (v.fKind) {
    case TCellValueKind::Number: return SerialToDateTime(v.fNumber, d1904);
    // Both steps get false whatever the workbook's setting, so the serial is made and read in the
    // same date system.
    case TCellValueKind::DateTime: return SerialToDateTime(OleToSerial(v.fNumber, false), false);
    case TCellValueKind::Text: {
      const QString s = v.fText.trimmed();
      static const char* const formats[] = {"M/d/yyyy", "M/d/yyyy h:mm", "M/d/yyyy h:mm:ss", "M/d/yyyy h:mm AP",
                                            "M/d/yyyy h:mm:ss AP", "yyyy-MM-dd", "yyyy-MM-dd HH:mm",
                                            "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "d-MMM-yyyy", "MMMM d, yyyy",
                                            "M/d/yy", "h:mm", "h:mm:ss", "h:mm AP"};
      const QLocale us(QLocale::English, QLocale::UnitedStates);
      // The first format that fits the whole text wins: "3/4/2024 5:06" fails the first and fits
      // the second. Months come before days, so that is 4 March, and the fixed US locale reads
      // English month names on any system.
      for (const char* f : formats) {
        QDateTime dt = us.toDateTime(s, QString::fromLatin1(f));
        if (dt.isValid()) {
          // A time alone would get Qt's default date. It is put on day zero of OLE dates instead,
          // so "6:30" becomes 30 December 1899, 6:30.
          if (QString::fromLatin1(f).startsWith(QLatin1Char('h'))) dt.setDate(QDate(1899, 12, 30));
          return dt;
        }
        const QDate d = us.toDate(s, QString::fromLatin1(f));
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
      }
      return {};
    }
    default: return {};
  }
}

// These tests look at the stored kind, so a formula cell answers true to IsFormula and false to
// IsNumber and IsString, whatever it computes.
bool TkvFlexCell::IsString() const { return Value().fKind == TCellValueKind::Text; }
bool TkvFlexCell::IsNumber() const { return Value().fKind == TCellValueKind::Number; }
// Counts every formula, including one that yields text, for which AsNumber gives 0.
bool TkvFlexCell::IsNumeric() const { return IsNumber() || IsFormula(); }
bool TkvFlexCell::IsEmpty() const { return Value().fKind == TCellValueKind::Empty; }
bool TkvFlexCell::IsError() const { return Value().fKind == TCellValueKind::Error; }
bool TkvFlexCell::IsBoolean() const { return Value().fKind == TCellValueKind::Boolean; }
bool TkvFlexCell::IsFormula() const { return Value().fKind == TCellValueKind::Formula; }

// The number format decides: 45000 shown as "yyyy-mm-dd" is a date, shown as "0.00" it is not. The
// formatted text is dropped and only the two flags are used. Formula cells answer false because
// their kind is neither of the two.
bool TkvFlexCell::IsDateTime() const {
  const TCellValue v = Value();
  if (v.fKind != TCellValueKind::Number && v.fKind != TCellValueKind::DateTime) return false;
  bool hasDate = false, hasTime = false;
  fkvFlexCel.FormatValue(v, Visible().fFormat, &hasDate, &hasTime);
  return hasDate || hasTime;
}

// A merged block spans at least two rows or two columns, so its corners differ.
bool TkvFlexCell::IsMerged() const {
  const TXlsCellRange m = fkvFlexCel.CellMergedBounds(fRow, fCol);
  return m.fRow1 != m.fRow2 || m.fCol1 != m.fCol2;
}

// Moves this cursor itself to the block's top left cell, so later reads and writes go there: from
// C3 inside B2:C4 it ends at B2.
TkvFlexCell& TkvFlexCell::MergedCell() {
  const TXlsCellRange m = fkvFlexCel.CellMergedBounds(fRow, fCol);
  fRow = m.fRow1;
  fCol = m.fCol1;
  return *this;
}

QString TkvFlexCell::Name() const { return TkvXLSFile::ColumnLetters(fCol) + QString::number(fRow); }

void TkvFlexCell::AddComment(const TRichString& xText, const QString& xAuthor, double aspectRatio) {
  // Box: the text's area at about 7 by 15 pixels a character, grown by 1.1,
  // shaped by the aspect ratio (width over height), at least 10 pixels a side.
  const QString text = xText.fText;
  int longest = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& l : lines) longest = std::max(longest, int(l.size()));
  // Empty text counts as one character, which keeps the area and the width above zero for the
  // division. One line of 40 characters at ratio 1 gives an area of 5082 and a box of 71 by 71.
  const double area = std::max<double>(1, text.size()) * 7.0 * 15.0 * 1.1 * 1.1;
  // A ratio of zero or less falls back to a square, as it would break the root or the division.
  const double ratio = aspectRatio > 0 ? aspectRatio : 1.0;
  double width = std::sqrt(area * ratio);
  double height = area / width;
  // Text of many short lines needs height more than area, and no more width than its longest line.
  // "a", "b", "c" and "d" on four lines start near 30 by 30 and end at 10 by 66, so the aspect
  // ratio is not kept here.
  height = std::max(height, lines.size() * 15.0 * 1.1);
  width = std::min(width, std::max(10.0, longest * 7.0 * 1.1));
  TXlsComment comment;
  comment.fText = xText;
  comment.fAuthor = xAuthor;
  comment.fWidth = int(std::lrint(std::clamp(width, 10.0, 1000.0)));
  comment.fHeight = int(std::lrint(std::clamp(height, 10.0, 1000.0)));
  fkvFlexCel.SetComment(fRow, fCol, comment);
}

// ---------------------------------------------------------------- TkvXLSFile

TkvXLSFile::TkvXLSFile()
    : TXlsFile(), fRange(std::make_unique<TkvFlexRange>(*this)), fCell(std::make_unique<TkvFlexCell>(*this)) {}

// The cursors receive a workbook still under construction; their constructors only bind the
// reference and call nothing on it.
TkvXLSFile::TkvXLSFile(const QString& fileName)
    : TXlsFile(fileName), fRange(std::make_unique<TkvFlexRange>(*this)), fCell(std::make_unique<TkvFlexCell>(*this)) {}

TkvXLSFile::TkvXLSFile(bool allowOverwritingFiles)
    : TXlsFile(allowOverwritingFiles),
      fRange(std::make_unique<TkvFlexRange>(*this)),
      fCell(std::make_unique<TkvFlexCell>(*this)) {}

TkvXLSFile::TkvXLSFile(int numberOfSheets, bool allowOverwritingFiles)
    : TXlsFile(numberOfSheets, allowOverwritingFiles),
      fRange(std::make_unique<TkvFlexRange>(*this)),
      fCell(std::make_unique<TkvFlexCell>(*this)) {}

// The cursors refer to this workbook, so they go while its base part still exists.
TkvXLSFile::~TkvXLSFile() {
  fRange.reset();
  fCell.reset();
}

// After the fit all rows get the tallest height: 300 and 450 with a minimum of 400 both become
// 450. The heights are read in one pass and set in a second, so the maximum is known before any
// row changes. A reversed range is not levelled.
void TkvXLSFile::AutofitRows(int row1, int row2, bool autofitNotAutofittingRows, double adjustment, int minHeight) {
  AutofitRowHeights(row1, row2, autofitNotAutofittingRows, adjustment);
  if (row2 < row1) return;
  int h = minHeight;
  for (int r = row1; r <= row2; ++r) h = std::max(h, GetRowHeight(r));
  for (int r = row1; r <= row2; ++r) SetRowHeight(r, h);
}

// Unlike the rows, a reversed range is swapped first. Widths of 2000 and 3100 with a minimum of
// 2500 both become 3100.
void TkvXLSFile::AutofitColumns(int col1, int col2, bool ignoreStrings, double adjustment, int minWidth) {
  if (col2 < col1) std::swap(col1, col2);
  AutofitCols(col1, col2, ignoreStrings, adjustment);
  int w = minWidth;
  for (int c = col1; c <= col2; ++c) w = std::max(w, GetColWidth(c));
  for (int c = col1; c <= col2; ++c) SetColWidth(c, w);
}

QString TkvXLSFile::ColumnLetters(int column) { return XlsColumnLetters(column); }

// Offers the same cells as plain text and as an HTML table, so that the receiving program can
// choose. A standard exception ends in an error prompt, so the caller does not learn that the copy
// failed.
void TkvXLSFile::CopyToClipboard() {
  try {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) throw EXlsError("The clipboard is not available");
    const QString text = ExportText();
    QString html = QStringLiteral("<table>");
    // An empty line makes no table row, so a line break at the end of the text adds none.
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      html += QStringLiteral("<tr>");
      for (const QString& cell : line.split(QLatin1Char('\t')))
        html += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
      html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setHtml(html);
    QGuiApplication::clipboard()->setMimeData(mime);
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Copy"), QString::fromUtf8(e.what()));
  }
}

// Print_Titles is the name Excel reserves for repeated rows and columns, and it belongs to one
// sheet, here the active one; select the sheet before the call. A count of 3 gives "=1:3". The
// count is not checked and must be at least 1, since 0 would give "=1:0".
void TkvXLSFile::SetPrintTitleRows(int count) {
  TXlsDefinedName name;
  name.fName = QStringLiteral("Print_Titles");
  name.fLocalSheet = ActiveSheet();
  name.fRefersTo = QStringLiteral("=1:") + QString::number(count);
  SetNamedRange(name);
}
