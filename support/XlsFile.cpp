/*
 * Holds a workbook in memory as sheets of rows of cells, and moves it between that model and files
 * or streams. A cell carries an index into a shared pool of formats; without one it takes its
 * row's format, then its column's, then format 0. Opening reads into a second workbook and swaps
 * the contents in, so a failed read leaves the present one as it was. Saving recalculates and then
 * hands the whole model to the CSV or the xlsx writer. Sheet, row and column numbers count from 1
 * at the calls and from 0 in the vectors, and cell calls work on the active sheet.
 */
#include "support/XlsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "support/Parallel.h"

// ---------------------------------------------------------------- value types

TExcelColor TExcelColor::FromColor(std::uint32_t color) {
  // The argument has red in its lowest byte while FromRgb takes red in the highest of three, so
  // the bytes are swapped: 0x0000FF gives r = 255 and is stored as 0xFF0000.
  const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return FromRgb((r << 16) | (g << 8) | b);
}

std::uint32_t TExcelColor::ToColor() const {
  const std::uint32_t r = (fRgb >> 16) & 0xFF, g = (fRgb >> 8) & 0xFF, b = fRgb & 0xFF;
  return r | (g << 8) | (b << 16);
}

namespace {
// The shifted seed is mixed in with each value, so the result depends on the order: the same
// colour on the left border and on the right one gives different hashes.
inline void HashCombine(std::size_t& seed, std::size_t v) {
  seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}
// All automatic colours hash alike whatever their RGB holds; the constant lies just above the
// 24-bit RGB range.
std::size_t ColorHash(const TExcelColor& c) { return c.fAutomatic ? 0x1000000u : c.fRgb; }
}  // namespace

// Equal formats must give equal hashes, or AddFormat would look in the wrong bucket and store a
// duplicate. A field may be left out of the hash at the price of more collisions, but a field that
// equality ignores must not be put in.
std::size_t FormatHash(const TFlxFormat& f) {
  std::size_t h = qHash(f.fFont.fName);
  HashCombine(h, std::size_t(f.fFont.fSize20));
  HashCombine(h, ColorHash(f.fFont.fColor));
  HashCombine(h, f.fFont.fStyle.Bits());
  HashCombine(h, std::size_t(f.fFill.fPattern));
  HashCombine(h, ColorHash(f.fFill.fFgColor));
  HashCombine(h, ColorHash(f.fFill.fBgColor));
  for (const TFlxOneBorder* b : {&f.fBorders.fLeft, &f.fBorders.fRight, &f.fBorders.fTop,
                                 &f.fBorders.fBottom, &f.fBorders.fDiagonal}) {
    HashCombine(h, std::size_t(b->fStyle));
    HashCombine(h, ColorHash(b->fColor));
  }
  HashCombine(h, qHash(f.fFormat));
  // The small fields are packed into one word at separate bit positions and mixed in once. Values
  // that outgrew their bits would only cause collisions, since AddFormat compares the full formats
  // afterwards.
  HashCombine(h, std::size_t(f.fHAlignment) | std::size_t(f.fVAlignment) << 4 |
                     std::size_t(f.fWrapText) << 8 | std::size_t(f.fShrinkToFit) << 9 |
                     std::size_t(f.fLocked) << 10 | std::size_t(f.fHidden) << 11 |
                     std::size_t(f.fRotation) << 12 | std::size_t(f.fIndent) << 20);
  return h;
}

// This list, the one in IsEmpty and the one in ApplyMasked have to stay in step when a flag is
// added.
void TFlxApplyFormat::SetAllMembers(bool v) {
  fFontName = fFontSize = fFontColor = fFontStyle = v;
  fFillPattern = fFillFgColor = fFillBgColor = v;
  fBorderLeft = fBorderRight = fBorderTop = fBorderBottom = v;
  fNumberFormat = fHAlignment = fVAlignment = fWrapText = fShrinkToFit = fRotation = v;
  fLocked = fHidden = v;
}

// SetCellFormat uses this to pass over cells it has nothing to change in, so a flag missing here
// would leave its attribute unapplied in an exterior-only call.
bool TFlxApplyFormat::IsEmpty() const {
  return !(fFontName || fFontSize || fFontColor || fFontStyle || fFillPattern || fFillFgColor ||
           fFillBgColor || fBorderLeft || fBorderRight || fBorderTop || fBorderBottom ||
           fNumberFormat || fHAlignment || fVAlignment || fWrapText || fShrinkToFit ||
           fRotation || fLocked || fHidden);
}

// Copies the flagged attributes from s to t and leaves the others of t alone. The diagonal border
// and the indent have no flag here, so t keeps its own whatever the mask says.
void ApplyMasked(TFlxFormat& t, const TFlxFormat& s, const TFlxApplyFormat& m) {
  if (m.fFontName) t.fFont.fName = s.fFont.fName;
  if (m.fFontSize) t.fFont.fSize20 = s.fFont.fSize20;
  if (m.fFontColor) t.fFont.fColor = s.fFont.fColor;
  if (m.fFontStyle) t.fFont.fStyle = s.fFont.fStyle;
  if (m.fFillPattern) t.fFill.fPattern = s.fFill.fPattern;
  if (m.fFillFgColor) t.fFill.fFgColor = s.fFill.fFgColor;
  if (m.fFillBgColor) t.fFill.fBgColor = s.fFill.fBgColor;
  if (m.fBorderLeft) t.fBorders.fLeft = s.fBorders.fLeft;
  if (m.fBorderRight) t.fBorders.fRight = s.fBorders.fRight;
  if (m.fBorderTop) t.fBorders.fTop = s.fBorders.fTop;
  if (m.fBorderBottom) t.fBorders.fBottom = s.fBorders.fBottom;
  if (m.fNumberFormat) t.fFormat = s.fFormat;
  if (m.fHAlignment) t.fHAlignment = s.fHAlignment;
  if (m.fVAlignment) t.fVAlignment = s.fVAlignment;
  if (m.fWrapText) t.fWrapText = s.fWrapText;
  if (m.fShrinkToFit) t.fShrinkToFit = s.fShrinkToFit;
  if (m.fRotation) t.fRotation = s.fRotation;
  if (m.fLocked) t.fLocked = s.fLocked;
  if (m.fHidden) t.fHidden = s.fHidden;
}

namespace {
const QDate kOleEpoch(1899, 12, 30);
}

TCellValue::TCellValue(const QDateTime& v) : fKind(TCellValueKind::DateTime) {
  fNumber = DateTimeToSerial(v, false);
  fNumber = SerialToOle(fNumber, false);
}

TCellValue TCellValue::Error(const QString& code) {
  TCellValue v;
  v.fKind = TCellValueKind::Error;
  v.fText = code;
  return v;
}

// The formula value is its result with the kind moved to fResultKind, so number and text stay in
// their usual fields. A result that is itself a formula is unwrapped first, so formulas do not
// nest. The text is kept with a leading equals sign: "A1+1" is stored as "=A1+1".
TCellValue TCellValue::Formula(const QString& formula, const TCellValue& result) {
  TCellValue v = result.fKind == TCellValueKind::Formula ? result.Result() : result;
  v.fResultKind = v.fKind;
  v.fKind = TCellValueKind::Formula;
  v.fFormula = formula.startsWith(QLatin1Char('=')) ? formula : QLatin1Char('=') + formula;
  return v;
}

TCellValue TCellValue::Formula(const QString& formula) { return Formula(formula, TCellValue()); }

// Undoes what Formula did by putting fResultKind back as the kind. A value that is no formula
// returns unchanged, so callers can ask any value for its Result before testing the kind.
TCellValue TCellValue::Result() const {
  if (fKind != TCellValueKind::Formula) return *this;
  TCellValue r = *this;
  r.fKind = fResultKind;
  r.fResultKind = TCellValueKind::Empty;
  r.fFormula.clear();
  return r;
}

// Serial numbers: in the 1900 system serial 60 is the non-existent
// 29 February 1900, and serials below it are one day later than the OLE form.
double OleToSerial(double ole, bool dates1904) {
  // The 1904 system counts from 1 January 1904, which is day 1462 of the OLE form, so OLE 1462
  // becomes serial 0.
  if (dates1904) return ole - 1462;
  return ole < 61 && ole >= 1 ? ole - 1 : ole;  // OLE 1..60 map to serials 0..59
}

// Takes back the shift of OleToSerial: serial 59 becomes OLE 60, 28 February 1900, while serial 61
// stays 61, 1 March 1900.
double SerialToOle(double serial, bool dates1904) {
  if (dates1904) return serial + 1462;
  return serial < 60 ? serial + 1 : serial;
}

QDateTime SerialToDateTime(double serial, bool dates1904) {
  // Infinities, NaN, negative serials and those from 2958466 on give an invalid QDateTime. The
  // test comes before the conversion to whole days, which must not see such values.
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
  if (!dates1904 && serial >= 60 && serial < 61) return {};  // 29 Feb 1900
  const double ole = SerialToOle(serial, dates1904);
  double day = std::floor(ole);
  long long ms = std::llround((ole - day) * 86400000.0);
  // Rounding to milliseconds can fill the whole day: a fraction of 0.999999999 times 86400000
  // rounds to 86400000. The carry makes that midnight of the next day; without it addMSecs would
  // wrap to midnight of the same day.
  if (ms >= 86400000) { day += 1; ms -= 86400000; }
  return QDateTime(kOleEpoch.addDays(qint64(day)), QTime(0, 0).addMSecs(int(ms)));
}

double DateTimeToSerial(const QDateTime& value, bool dates1904) {
  // An invalid date-time becomes 0, which is also a serial in its own right, so a caller that must
  // tell the two apart has to test validity first.
  if (!value.isValid()) return 0;
  const double day = double(kOleEpoch.daysTo(value.date()));
  const double frac = value.time().msecsSinceStartOfDay() / 86400000.0;
  return OleToSerial(day + frac, dates1904);
}

// ---------------------------------------------------------------- TXlsFile

TXlsFile::TXlsFile() { NewFile(1); }

TXlsFile::TXlsFile(const QString& fileName) {
  NewFile(1);
  Open(fileName);
}

TXlsFile::TXlsFile(bool allowOverwritingFiles) : fAllowOverwriting(allowOverwritingFiles) {
  NewFile(1);
}

TXlsFile::TXlsFile(int numberOfSheets, bool allowOverwritingFiles)
    : fAllowOverwriting(allowOverwritingFiles) {
  NewFile(numberOfSheets);
}

TXlsFile::~TXlsFile() = default;

// Leaves the workbook without a sheet, so a reader has to append one before it touches cells, as
// ReadCsv does. The file name and the overwrite setting are kept.
void TXlsFile::ClearForLoad() {
  fSheets.clear();
  fActive = 0;
  fFormats.clear();
  fFormatIndex.clear();
  fNames.clear();
  fDates1904 = false;
  // Format 0 must exist from the start: GetFormat falls back to it and GetCellVisibleFormat
  // returns its index for cells with no format anywhere.
  TFlxFormat def;
  fFormats.push_back(def);
  fFormatIndex[FormatHash(def)].push_back(0);
}

// A count of zero or less still gives one sheet, since the sheet calls need an active one.
void TXlsFile::NewFile(int numberOfSheets) {
  ClearForLoad();
  fFileName.clear();
  for (int i = 0; i < std::max(1, numberOfSheets); ++i) AppendSheet(QString());
}

// A given name is taken as it is, without the checks that SetSheetName makes; an empty one is
// replaced by a free default name.
void TXlsFile::AppendSheet(const QString& name) {
  auto sheet = std::make_unique<TXlsSheet>();
  sheet->fName = name.isEmpty() ? UniqueSheetName() : name;
  fSheets.push_back(std::move(sheet));
}

// The search starts one past the number of sheets: with "Sheet1" and "Sheet3" present it tries
// "Sheet3", finds it used and returns "Sheet4". Case is ignored in the comparison.
QString TXlsFile::UniqueSheetName() const {
  for (int n = int(fSheets.size()) + 1;; ++n) {
    const QString name = QStringLiteral("Sheet%1").arg(n);
    bool used = false;
    for (const auto& s : fSheets) used = used || s->fName.compare(name, Qt::CaseInsensitive) == 0;
    if (!used) return name;
  }
}

namespace {
// The second signature is that of a ZIP archive without entries, which starts directly with its
// end record.
bool IsZip(const QByteArray& head) { return head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"); }
bool IsOle2(const QByteArray& head) { return head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

QChar DelimiterForName(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("txt") || ext == QLatin1String("tab") || ext == QLatin1String("tsv"))
    return QLatin1Char('\t');
  return QLatin1Char(',');
}
}  // namespace

// The old contents go into fresh and are destroyed with it. The file name and the overwrite
// setting are not taken over, so each caller sets the name itself when it has one.
void TXlsFile::Adopt(TXlsFile& fresh) {
  std::swap(fSheets, fresh.fSheets);
  std::swap(fFormats, fresh.fFormats);
  std::swap(fFormatIndex, fresh.fFormatIndex);
  std::swap(fNames, fresh.fNames);
  fActive = fresh.fActive;
  fDates1904 = fresh.fDates1904;
}

void TXlsFile::Open(const QString& fileName) {
  OpenFileImpl(fileName, TFileFormatType::Automatic, DelimiterForName(fileName), 1, 1);
}

void TXlsFile::Open(const QString& fileName, TFileFormatType format) {
  OpenFileImpl(fileName, format, DelimiterForName(fileName), 1, 1);
}

void TXlsFile::Open(const QString& fileName, QChar delimiter, int firstRow, int firstCol) {
  OpenFileImpl(fileName, TFileFormatType::Text, delimiter, firstRow, firstCol);
}

// The content decides before the extension does: under Automatic an OLE2 or ZIP signature picks
// the Excel reader, and everything else is read as delimited text. A named Excel format whose
// signature does not match is refused, while Csv and Text skip the signatures altogether.
void TXlsFile::OpenFileImpl(const QString& fileName, TFileFormatType format, QChar delimiter,
                            int firstRow, int firstCol) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EXlsError(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()).toStdString());
  // Peeking leaves the read position at the start, so the readAll below still returns the
  // signature bytes.
  const QByteArray head = file.peek(8);
  if (format == TFileFormatType::Automatic || format == TFileFormatType::Xls) {
    if (IsOle2(head)) {
      // ReadXls is given a path and not the bytes, so this handle is closed and the file is not
      // loaded here.
      file.close();
      TXlsFile fresh;
      ReadXls(fresh, fileName, fileName);
      Adopt(fresh);
      fFileName = fileName;
      return;
    }
  }
  const QByteArray bytes = file.readAll();
  file.close();
  TXlsFile fresh;
  if ((format == TFileFormatType::Automatic || format == TFileFormatType::Xlsx ||
       format == TFileFormatType::Xlsm) && IsZip(head)) {
    ReadXlsx(fresh, bytes, fileName);
  } else if (format == TFileFormatType::Xlsx || format == TFileFormatType::Xlsm ||
             format == TFileFormatType::Xls) {
    throw EXlsError(QStringLiteral("Cannot open \"%1\": it is not an Excel workbook").arg(fileName).toStdString());
  } else {
    ReadCsv(fresh, bytes, delimiter, firstRow, firstCol, fileName);
  }
  Adopt(fresh);
  fFileName = fileName;
}

// The bytes are read once and then go through the same choice of reader, with "(stream)" standing
// in for the file name in messages. fFileName keeps its earlier value.
void TXlsFile::Open(QIODevice& stream, TFileFormatType format, QChar delimiter) {
  const QByteArray bytes = stream.readAll();
  TXlsFile fresh;
  const QString name = QStringLiteral("(stream)");
  if (IsOle2(bytes.left(8)) && (format == TFileFormatType::Automatic || format == TFileFormatType::Xls)) {
    // ReadXls needs a file, so the bytes are buffered in a temporary directory, which is removed
    // when this block ends; by then the cells are in fresh.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stream.xls"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
      throw EXlsError("Cannot buffer the workbook stream");
    // Closing flushes the buffered bytes; without it the reader could find a shortened file.
    f.close();
    ReadXls(fresh, path, name);
  } else if (IsZip(bytes.left(8)) && format != TFileFormatType::Csv && format != TFileFormatType::Text) {
    ReadXlsx(fresh, bytes, name);
  } else if (format == TFileFormatType::Automatic || format == TFileFormatType::Csv ||
             format == TFileFormatType::Text) {
    ReadCsv(fresh, bytes, delimiter, 1, 1, name);
  } else {
    throw EXlsError("Cannot open the workbook stream: it is not an Excel workbook");
  }
  Adopt(fresh);
}

namespace {
// An unknown or missing extension means xlsx, so a name such as "report" is written as a workbook
// and not as text.
TFileFormatType FormatForName(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("xlsm")) return TFileFormatType::Xlsm;
  if (ext == QLatin1String("xls")) return TFileFormatType::Xls;
  if (ext == QLatin1String("csv")) return TFileFormatType::Csv;
  if (ext == QLatin1String("txt") || ext == QLatin1String("tab") || ext == QLatin1String("tsv"))
    return TFileFormatType::Text;
  return TFileFormatType::Xlsx;
}
}  // namespace

// The refusals come first, before anything is recalculated or written. fFileName changes only once
// the target is in place, so after a failed save the workbook still goes by its earlier name.
void TXlsFile::Save(const QString& fileName, TFileFormatType format, QChar delimiter) {
  if (format == TFileFormatType::Automatic) format = FormatForName(fileName);
  if (format == TFileFormatType::Xls)
    throw EXlsError(QStringLiteral("Cannot save \"%1\": the Excel 97-2003 format cannot be written; "
                                   "save it as .xlsx").arg(fileName).toStdString());
  if (!fAllowOverwriting && QFileInfo::exists(fileName))
    throw EXlsError(QStringLiteral("Cannot save \"%1\": the file already exists").arg(fileName).toStdString());
  Recalc();
  if (format == TFileFormatType::Csv || format == TFileFormatType::Text) {
    // A comma asked for together with Text is turned into a tab; other delimiters are used as
    // given.
    if (format == TFileFormatType::Text && delimiter == QLatin1Char(',')) delimiter = QLatin1Char('\t');
    QSaveFile out(fileName);
    const QByteArray bytes = WriteCsv(*this, delimiter);
    // QSaveFile collects the bytes in a temporary file and replaces the target at commit, so a
    // failed write leaves an existing file whole.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
      throw EXlsError(QStringLiteral("Cannot save \"%1\": %2").arg(fileName, out.errorString()).toStdString());
    fFileName = fileName;
    return;
  }
  // The writer needs a path of its own: write beside the target, then rename over it. The
  // temporary name stays short, so that a target name at the length limit still fits.
  const QFileInfo info(fileName);
  // Process id and object address keep the temporary files of different processes and of different
  // workbooks apart. It lies in the target's directory, so the rename stays within one file
  // system.
  const QString tmp = info.absoluteDir().filePath(
      QStringLiteral(".xlsx-%1-%2.tmp").arg(QCoreApplication::applicationPid()).arg(quintptr(this), 0, 16));
  try {
    WriteXlsx(*this, tmp, format == TFileFormatType::Xlsm);
  } catch (const EXlsError& e) {
    QFile::remove(tmp);
    // The message names the target, not the temporary file.
    throw EXlsError(QString::fromUtf8(e.what()).replace(tmp, fileName).toStdString());
  } catch (...) {
    QFile::remove(tmp);
    throw;
  }
  // Until this call succeeds an existing target is untouched; on failure the temporary file is
  // removed so that none stays behind.
  if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(fileName).constData()) != 0) {
    QFile::remove(tmp);
    throw EXlsError(QStringLiteral("Cannot save \"%1\": the file cannot be replaced").arg(fileName).toStdString());
  }
  fFileName = fileName;
}

// Writes the bytes at the stream's current position. The overwrite setting and fFileName play no
// part here. An xlsx goes through a temporary file, as WriteXlsx takes a path, and is read back
// whole before the stream sees a byte.
void TXlsFile::Save(QIODevice& stream, TFileFormatType format, QChar delimiter) {
  Recalc();
  QByteArray bytes;
  if (format == TFileFormatType::Csv || format == TFileFormatType::Text) {
    bytes = WriteCsv(*this, format == TFileFormatType::Text && delimiter == QLatin1Char(',')
                                ? QLatin1Char('\t') : delimiter);
  } else if (format == TFileFormatType::Xls) {
    throw EXlsError("Cannot save the workbook: the Excel 97-2003 format cannot be written");
  } else {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stream.xlsx"));
    WriteXlsx(*this, path, format == TFileFormatType::Xlsm);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw EXlsError("Cannot read back the written workbook");
    bytes = f.readAll();
  }
  if (stream.write(bytes) != bytes.size()) throw EXlsError("Cannot write the workbook to the stream");
}

// ---------------------------------------------------------------- sheets

void TXlsFile::SetActiveSheet(int sheet) {
  if (sheet < 1 || sheet > SheetCount())
    throw EXlsError(QStringLiteral("Invalid sheet number %1 (the workbook has %2)").arg(sheet).arg(SheetCount()).toStdString());
  fActive = sheet - 1;
}

void TXlsFile::SetActiveSheetByName(const QString& name) {
  for (int i = 0; i < SheetCount(); ++i)
    if (fSheets[i]->fName.compare(name, Qt::CaseInsensitive) == 0) {
      fActive = i;
      return;
    }
  throw EXlsError(QStringLiteral("There is no sheet named \"%1\"").arg(name).toStdString());
}

// A name has 1 to 31 characters, none of those in the list, and no apostrophe at either end.
// Nothing changes when a check throws.
void TXlsFile::SetSheetName(const QString& name) {
  static const QString bad = QStringLiteral("[]/\\*?:");
  if (name.isEmpty() || name.size() > 31 || std::any_of(name.begin(), name.end(), [](QChar c) { return bad.contains(c); }) ||
      name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
    throw EXlsError(QStringLiteral("Invalid sheet name \"%1\"").arg(name).toStdString());
  // The active sheet is left out of the search for duplicates, so "data" can be renamed to "Data".
  for (int i = 0; i < SheetCount(); ++i)
    if (i != fActive && fSheets[i]->fName.compare(name, Qt::CaseInsensitive) == 0)
      throw EXlsError(QStringLiteral("A sheet named \"%1\" already exists").arg(name).toStdString());
  Sheet().fName = name;
}

QString TXlsFile::GetSheetName(int sheet) const {
  if (sheet < 1 || sheet > SheetCount()) throw EXlsError("Invalid sheet number");
  return fSheets[sheet - 1]->fName;
}

void TXlsFile::AddSheet() { AppendSheet(QString()); }

// The new sheets are empty and take default names. A position outside the workbook is clamped, so
// one beyond the last sheet appends.
void TXlsFile::InsertAndCopySheets(int count, int beforeSheet) {
  beforeSheet = std::clamp(beforeSheet, 1, SheetCount() + 1);
  for (int i = 0; i < count; ++i) {
    auto sheet = std::make_unique<TXlsSheet>();
    sheet->fName = UniqueSheetName();
    fSheets.insert(fSheets.begin() + (beforeSheet - 1 + i), std::move(sheet));
  }
  // The same sheet stays active: with index 1 active, two sheets inserted before sheet 2 take
  // indexes 1 and 2, and the active index becomes 3.
  if (fActive >= beforeSheet - 1) fActive += count;
}

void TXlsFile::DeleteSheet(int sheet) {
  if (sheet < 1 || sheet > SheetCount()) throw EXlsError("Invalid sheet number");
  if (SheetCount() == 1) throw EXlsError("A workbook must keep at least one sheet");
  fSheets.erase(fSheets.begin() + (sheet - 1));
  // Names local to the sheet go with it; later sheets move down.
  std::vector<TXlsDefinedName> kept;
  // fLocalSheet counts from 1: when sheet 2 is deleted, names of sheet 2 are dropped, those of
  // sheet 3 become names of sheet 2, and smaller numbers stay.
  for (auto n : fNames) {
    if (n.fLocalSheet == sheet) continue;
    if (n.fLocalSheet > sheet) --n.fLocalSheet;
    kept.push_back(n);
  }
  fNames = std::move(kept);
  if (fActive >= SheetCount()) fActive = SheetCount() - 1;
}

void TXlsFile::SetSheetVisible(TXlsSheetVisible value) { Sheet().fVisible = value; }

// ---------------------------------------------------------------- cells

void TXlsFile::CheckCell(int row, int col) {
  if (row < 1 || row > MaxRows || col < 1 || col > MaxCols)
    throw EXlsError(QStringLiteral("Invalid cell reference (row %1, column %2)").arg(row).arg(col).toStdString());
}

// Looks from the bottom for a cell with a value or a format of its own, so a formatted empty cell
// counts. Rows that were merely made room for, or that have only a row format, do not. The result
// is not stored; each call scans again.
int TXlsFile::RowCount() const {
  const auto& rows = Sheet().fRows;
  for (int r = int(rows.size()); r >= 1; --r) {
    const auto& cells = rows[r - 1].fCells;
    for (const auto& c : cells)
      if (!c.fValue.IsEmpty() || c.fFormat >= 0) return r;
  }
  return 0;
}

// Works like RowCount within one row, and gives 0 for a row outside the stored ones.
int TXlsFile::ColCountInRow(int row) const {
  const auto& rows = Sheet().fRows;
  if (row < 1 || row > int(rows.size())) return 0;
  const auto& cells = rows[row - 1].fCells;
  for (int c = int(cells.size()); c >= 1; --c)
    if (!cells[c - 1].fValue.IsEmpty() || cells[c - 1].fFormat >= 0) return c;
  return 0;
}

// Goes through every stored row at each call, so take the result once before a loop, as ExportText
// does.
int TXlsFile::ColCount() const {
  int n = 0;
  for (int r = 1; r <= int(Sheet().fRows.size()); ++r) n = std::max(n, ColCountInRow(r));
  return n;
}

// Returns null for positions that are not stored, including invalid ones, and never grows the
// sheet. The pointer goes stale once the row or the list of rows grows.
const TXlsCell* TXlsFile::FindCell(int row, int col) const {
  const auto& rows = Sheet().fRows;
  if (row < 1 || row > int(rows.size())) return nullptr;
  const auto& cells = rows[row - 1].fCells;
  if (col < 1 || col > int(cells.size())) return nullptr;
  return &cells[col - 1];
}

// Creates the cell if needed, growing the rows and then that one row. The reference holds until a
// later call grows either vector, so it must not be kept across other cell writes.
TXlsCell& TXlsFile::CellRef(int row, int col) {
  CheckCell(row, col);
  auto& rows = Sheet().fRows;
  if (int(rows.size()) < row) rows.resize(row);
  auto& cells = rows[row - 1].fCells;
  // A row holds its own cells only: sized by its last column, never by the
  // widest row of the sheet.
  if (int(cells.size()) < col) cells.resize(col);
  return cells[col - 1];
}

TCellValue TXlsFile::GetCellValue(int row, int col) const {
  CheckCell(row, col);
  const TXlsCell* c = FindCell(row, col);
  return c ? c->fValue : TCellValue();
}

void TXlsFile::SetCellValue(int row, int col, const TCellValue& value, int format) {
  // Clearing a cell that was never stored must not create it, or empty writes would make the rows
  // grow. The position is still checked, so an invalid one throws here too.
  if (value.IsEmpty() && format < 0 && !FindCell(row, col)) {
    CheckCell(row, col);
    return;
  }
  TXlsCell& c = CellRef(row, col);
  c.fValue = value;
  if (format >= 0) c.fFormat = format;
  // This happens only if the caller gave no format and the visible one is empty. A number of 45000
  // has no fraction and shows as a date; 45000.25 has one and gets the time too.
  if (value.fKind == TCellValueKind::DateTime && format < 0 &&
      GetCellVisibleFormatDef(row, col).fFormat.isEmpty()) {
    // A date-time in a General cell shows as a date, as it was entered.
    TFlxFormat f = GetCellVisibleFormatDef(row, col);
    const double frac = value.fNumber - std::floor(value.fNumber);
    f.fFormat = frac == 0 ? QStringLiteral("m/d/yyyy") : QStringLiteral("m/d/yyyy h:mm");
    CellRef(row, col).fFormat = AddFormat(f);
  }
}

// A formula that cannot be evaluated stays in the cell with an empty result and raises no error;
// only a blank text is refused.
void TXlsFile::SetCellFormula(int row, int col, const QString& formula, int format) {
  QString text = formula.trimmed();
  if (text.isEmpty()) throw EXlsError("Empty formula");
  // Stored first, so that a formula over its own cell finds itself.
  SetCellValue(row, col, TCellValue::Formula(text), format);
  TCellValue result;
  // The value is written straight into the cell, leaving the format settled by the first store as
  // it is.
  if (EvaluateFormula(*this, fActive, text, result)) CellRef(row, col).fValue = TCellValue::Formula(text, result);
}

// Letters count from 1 with no zero digit, hence the minus one before dividing: 27 gives 26 / 26 =
// 1 and 26 % 26 + 1 = 1, so "AA"; 702 gives 26 and 26, so "ZZ". Zero and negative columns give an
// empty text.
QString XlsColumnLetters(int column) {
  if (column <= 0) return QString();
  if (column <= 26) return QString(QChar(64 + column));
  return XlsColumnLetters((column - 1) / 26) + XlsColumnLetters((column - 1) % 26 + 1);
}

QString XlsCellName(int row, int col) { return XlsColumnLetters(col) + QString::number(row); }

// Unlike GetCellValue this does not throw for an invalid position; it returns an empty text.
QString TXlsFile::GetStringFromCell(int row, int col) const {
  const TXlsCell* c = FindCell(row, col);
  if (!c) return QString();
  return FormatValue(c->fValue, GetCellVisibleFormatDef(row, col).fFormat);
}

QString TXlsFile::FormatValue(const TCellValue& value, const QString& numberFormat, bool* hasDate,
                              bool* hasTime) const {
  return FormatNumberText(value, numberFormat, fDates1904, hasDate, hasTime);
}

// Each row is written to the full width of the sheet, so a single value in a three-column sheet
// gives "x", two tabs and the line end. Tabs and line breaks inside a cell are not quoted, in
// contrast to WriteCsv.
QString TXlsFile::ExportText() const {
  QString out;
  const int rows = RowCount(), cols = ColCount();
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (c > 1) out += QLatin1Char('\t');
      out += GetStringFromCell(r, c);
    }
    out += QStringLiteral("\r\n");
  }
  return out;
}

// ---------------------------------------------------------------- formats

const TFlxFormat& TXlsFile::GetFormat(int index) const {
  // An index outside the pool, such as -1 for no format, gives format 0.
  if (index < 0 || index >= int(fFormats.size())) return fFormats[0];
  return fFormats[index];
}

// Equal formats share one index, so cells with the same look can be compared by number. Formats
// are not removed here, so an index stays good until the workbook is cleared or replaced.
int TXlsFile::AddFormat(const TFlxFormat& format) {
  auto& bucket = fFormatIndex[FormatHash(format)];
  for (int i : bucket)
    if (fFormats[i] == format) return i;
  fFormats.push_back(format);
  bucket.push_back(int(fFormats.size()) - 1);
  return int(fFormats.size()) - 1;
}

// Replaces format 0 in place, so cells that show index 0 change their look at once, while formats
// derived from it earlier keep their copy. The old bucket entry has to go before the overwrite, as
// it is found by the old content.
void TXlsFile::SetNormalStyle(const TFlxFormat& format) {
  auto& bucket = fFormatIndex[FormatHash(fFormats[0])];
  bucket.erase(std::remove(bucket.begin(), bucket.end(), 0), bucket.end());
  fFormats[0] = format;
  // Index 0 goes to the front of its bucket, so that AddFormat finds it before an equal format
  // added earlier.
  fFormatIndex[FormatHash(format)].insert(fFormatIndex[FormatHash(format)].begin(), 0);
}

// Gives the cell's own format, or -1 when it has none; GetCellVisibleFormat also looks at its row
// and column.
int TXlsFile::GetCellFormat(int row, int col) const {
  const TXlsCell* c = FindCell(row, col);
  return c ? c->fFormat : -1;
}

void TXlsFile::SetCellFormat(int row, int col, int format) { CellRef(row, col).fFormat = format; }

// The row wins over the column where both have a format. A position with no stored cell also gets
// an answer, which is how formats of whole rows and columns reach untouched cells.
int TXlsFile::GetCellVisibleFormat(int row, int col) const {
  const TXlsCell* c = FindCell(row, col);
  if (c && c->fFormat >= 0) return c->fFormat;
  const auto& rows = Sheet().fRows;
  if (row >= 1 && row <= int(rows.size()) && rows[row - 1].fFormat >= 0) return rows[row - 1].fFormat;
  auto it = Sheet().fColumns.find(col);
  if (it != Sheet().fColumns.end() && it->second.fFormat >= 0) return it->second.fFormat;
  return 0;
}

const TFlxFormat& TXlsFile::GetCellVisibleFormatDef(int row, int col) const {
  return GetFormat(GetCellVisibleFormat(row, col));
}

// Changes the flagged attributes and keeps each cell's others, working from the visible format.
// With exteriorOnly the border flags apply just to the outer edges of the block, and the other
// flags to every cell.
void TXlsFile::SetCellFormat(int row1, int col1, int row2, int col2, const TFlxFormat& format,
                             const TFlxApplyFormat& apply, bool exteriorOnly) {
  if (row1 > row2) std::swap(row1, row2);
  if (col1 > col2) std::swap(col1, col2);
  CheckCell(row1, col1);
  CheckCell(row2, col2);
  // The product is taken in long long because a large block can pass the range of int. Exterior
  // borders stay out of the parallel way, which uses one mask for all cells.
  if (!exteriorOnly && (long long)(row2 - row1 + 1) * (col2 - col1 + 1) >= kParallelBlock) {
    SetBlockFormat(row1, col1, row2, col2, format, apply);
    return;
  }
  // Each distinct old format maps to one new format per edge case; runs of
  // cells share their old format, so the last mapping is tried first.
  std::unordered_map<long long, int> cache;
  long long lastKey = -1;
  int lastIndex = 0;
  TFlxApplyFormat inner = apply;
  // The border flags come back cell by cell below, for those cells that lie on the matching edge.
  if (exteriorOnly) inner.fBorderLeft = inner.fBorderRight = inner.fBorderTop = inner.fBorderBottom = false;
  // With only borders to draw, the cells inside the block are left alone.
  const bool edgesOnly = exteriorOnly && inner.IsEmpty();
  auto& rows = Sheet().fRows;
  for (int r = row1; r <= row2; ++r) {
    const bool edgeRow = r == row1 || r == row2;
    // In a middle row only the first and the last column can have an outer border, so the step
    // leaps from one to the other: columns 2 to 10 give a step of 8 and visit 2 and 10. A
    // one-column block keeps a step of 1.
    const int step = edgesOnly && !edgeRow ? std::max(1, col2 - col1) : 1;
    for (int c = col1; c <= col2; c += step) {
      TFlxApplyFormat m = inner;
      int edge = 0;
      if (exteriorOnly) {
        m.fBorderLeft = apply.fBorderLeft && c == col1;
        m.fBorderRight = apply.fBorderRight && c == col2;
        m.fBorderTop = apply.fBorderTop && r == row1;
        m.fBorderBottom = apply.fBorderBottom && r == row2;
        // Four bits tell which borders this cell gets: the top-left corner with all borders asked
        // for has 1 | 4 = 5. With old format 5 the key is 5 * 16 + 5 = 85, so the same old format
        // at another edge is kept apart.
        edge = int(m.fBorderLeft) | int(m.fBorderRight) << 1 | int(m.fBorderTop) << 2 |
               int(m.fBorderBottom) << 3;
        if (m.IsEmpty()) continue;
      }
      if (int(rows.size()) < r) rows.resize(std::size_t(r));
      auto& cells = rows[std::size_t(r - 1)].fCells;
      if (int(cells.size()) < c) cells.resize(std::size_t(c));
      TXlsCell& cell = cells[std::size_t(c - 1)];
      // A cell without a format starts from what its row or column shows, so a row's colour is not
      // lost when the cell gets a format of its own.
      const int old = cell.fFormat >= 0 ? cell.fFormat : GetCellVisibleFormat(r, c);
      const long long key = (static_cast<long long>(old) << 4) | edge;
      if (key != lastKey) {
        auto it = cache.find(key);
        if (it != cache.end()) {
          lastIndex = it->second;
        } else {
          TFlxFormat f = fFormats[old];
          ApplyMasked(f, format, m);
          lastIndex = AddFormat(f);
          cache.emplace(key, lastIndex);
        }
        lastKey = key;
      }
      cell.fFormat = lastIndex;
    }
  }
}

// Runs in three passes: find the formats in use in parallel, add the new ones on this thread, then
// write the indexes in parallel. AddFormat changes the shared pool and so must stay out of the
// parallel passes.
void TXlsFile::SetBlockFormat(int row1, int col1, int row2, int col2, const TFlxFormat& format,
                              const TFlxApplyFormat& apply) {
  auto& rows = Sheet().fRows;
  // The list of rows gets its full size before the workers start, since growing it would move rows
  // they are using. Inside the passes each worker resizes only the rows of its own chunk.
  if (int(rows.size()) < row2) rows.resize(std::size_t(row2));
  const std::size_t width = std::size_t(col2 - col1 + 1);
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // Where each old format first appears, in row-major order: chunks of rows
  // find theirs in parallel.
  const std::size_t formats = fFormats.size();
  const auto firstUse = par::parallel_reduce(
      par::blocked_range<int>(row1, row2 + 1, 1024), std::vector<std::size_t>(),
      [&](const par::blocked_range<int>& range, std::vector<std::size_t> first) {
        if (first.empty()) first.assign(formats, kNone);
        int last = -1;
        for (int r = range.begin(); r != range.end(); ++r) {
          auto& cells = rows[std::size_t(r - 1)].fCells;
          if (int(cells.size()) < col2) cells.resize(std::size_t(col2));
          for (int c = col1; c <= col2; ++c) {
            const TXlsCell& cell = cells[std::size_t(c - 1)];
            const int old = cell.fFormat >= 0 ? cell.fFormat : GetCellVisibleFormat(r, c);
            if (old == last) continue;
            last = old;
            // The position within the block, counted along the rows: in columns 3 to 5 from row 2,
            // the cell at row 3, column 4 has 1 * 3 + 1 = 4. Taking the smallest makes the outcome
            // independent of how the rows are chunked.
            const std::size_t at = std::size_t(r - row1) * width + std::size_t(c - col1);
            first[std::size_t(old)] = std::min(first[std::size_t(old)], at);
          }
        }
        return first;
      },
      [](std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
        // An empty vector is the starting value of the reduction and stands for no cells seen.
        if (a.empty()) return b;
        for (std::size_t i = 0; i < b.size(); ++i) a[i] = std::min(a[i], b[i]);
        return a;
      });
  // The new formats are added in that order, as a pass cell by cell would.
  std::vector<int> used;
  for (std::size_t old = 0; old < firstUse.size(); ++old)
    if (firstUse[old] != kNone) used.push_back(int(old));
  std::sort(used.begin(), used.end(), [&](int a, int b) { return firstUse[std::size_t(a)] < firstUse[std::size_t(b)]; });
  std::vector<int> mapped(formats, -1);
  for (int old : used) {
    TFlxFormat f = fFormats[std::size_t(old)];
    ApplyMasked(f, format, apply);
    mapped[std::size_t(old)] = AddFormat(f);
  }
  // The old format is worked out by the same rule as in the first pass and before the cell is
  // overwritten, so each lookup finds a format that was mapped.
  par::parallel_for(par::blocked_range<int>(row1, row2 + 1, 1024), [&](const par::blocked_range<int>& range) {
    for (int r = range.begin(); r != range.end(); ++r) {
      auto& cells = rows[std::size_t(r - 1)].fCells;
      for (int c = col1; c <= col2; ++c) {
        TXlsCell& cell = cells[std::size_t(c - 1)];
        cell.fFormat = mapped[std::size_t(cell.fFormat >= 0 ? cell.fFormat : GetCellVisibleFormat(r, c))];
      }
    }
  });
}

// Cells with a format of their own do not change; the row format shows only where a cell has none.
void TXlsFile::SetRowFormat(int row, int format) {
  CheckCell(row, 1);
  auto& rows = Sheet().fRows;
  if (int(rows.size()) < row) rows.resize(row);
  rows[row - 1].fFormat = format;
}

void TXlsFile::SetColFormat(int col, int format) {
  CheckCell(1, col);
  Sheet().fColumns[col].fFormat = format;
}

// ---------------------------------------------------------------- merges

void TXlsFile::MergeCells(int row1, int col1, int row2, int col2) {
  if (row1 > row2) std::swap(row1, row2);
  if (col1 > col2) std::swap(col1, col2);
  CheckCell(row1, col1);
  CheckCell(row2, col2);
  // A single cell is no merge and leaves the list as it is, though its position has been checked.
  if (row1 == row2 && col1 == col2) return;
  auto& merged = Sheet().fMerged;
  const TXlsCellRange range{row1, col1, row2, col2};
  // A new block swallows the blocks it overlaps.
  TXlsCellRange u = range;
  // Two blocks overlap unless one ends before the other begins. Merging rows 1 to 2, columns 1 to
  // 2 over a block at rows 2 to 3, columns 2 to 3 leaves one block of rows 1 to 3, columns 1 to 3.
  merged.erase(std::remove_if(merged.begin(), merged.end(), [&](const TXlsCellRange& m) {
                 const bool overlap = !(m.fRow2 < range.fRow1 || m.fRow1 > range.fRow2 ||
                                        m.fCol2 < range.fCol1 || m.fCol1 > range.fCol2);
                 if (overlap) {
                   u.fRow1 = std::min(u.fRow1, m.fRow1);
                   u.fCol1 = std::min(u.fCol1, m.fCol1);
                   u.fRow2 = std::max(u.fRow2, m.fRow2);
                   u.fCol2 = std::max(u.fCol2, m.fCol2);
                 }
                 return overlap;
               }),
               merged.end());
  merged.push_back(u);
}

// Removes a block only when the bounds match exactly, with corners in either order; a range
// covering just part of a block changes nothing.
void TXlsFile::UnMergeCells(int row1, int col1, int row2, int col2) {
  auto& merged = Sheet().fMerged;
  const TXlsCellRange range{std::min(row1, row2), std::min(col1, col2), std::max(row1, row2),
                            std::max(col1, col2)};
  merged.erase(std::remove(merged.begin(), merged.end(), range), merged.end());
}

// A cell outside all blocks comes back as a block of one cell, so callers compare the corners to
// see whether it is merged.
TXlsCellRange TXlsFile::CellMergedBounds(int row, int col) const {
  for (const auto& m : Sheet().fMerged)
    if (m.Contains(row, col)) return m;
  return {row, col, row, col};
}

// ---------------------------------------------------------------- rows and columns

void TXlsFile::ReserveCells(int rows, int cols) {
  // Sets aside capacity without creating cells, so RowCount and ColCount stay as they were. Both
  // counts must be at least 1, as the pair is checked like a cell position.
  CheckCell(rows, cols);
  auto& sheetRows = Sheet().fRows;
  if (int(sheetRows.size()) < rows) sheetRows.resize(std::size_t(rows));
  // The rows take their room side by side: the allocations, and the pages
  // they touch first, are spread over the workers.
  par::parallel_for(par::blocked_range<int>(0, rows, 4096), [&](const par::blocked_range<int>& range) {
    for (int r = range.begin(); r != range.end(); ++r) sheetRows[std::size_t(r)].fCells.reserve(std::size_t(cols));
  });
}

// A negative height means that none was set; 0 is a real height and is returned as such.
int TXlsFile::GetRowHeight(int row) const {
  const auto& rows = Sheet().fRows;
  if (row >= 1 && row <= int(rows.size()) && rows[row - 1].fHeight >= 0) return rows[row - 1].fHeight;
  return DefaultRowHeight;
}

void TXlsFile::SetRowHeight(int row, int height) {
  CheckCell(row, 1);
  auto& rows = Sheet().fRows;
  if (int(rows.size()) < row) rows.resize(row);
  // Heights are twentieths of a point, so the upper limit of 409 points is 8180.
  rows[row - 1].fHeight = std::clamp(height, 0, 409 * 20);
}

int TXlsFile::GetColWidth(int col) const {
  auto it = Sheet().fColumns.find(col);
  if (it != Sheet().fColumns.end() && it->second.fWidth >= 0) return it->second.fWidth;
  return DefaultColWidth;
}

void TXlsFile::SetColWidth(int col, int width) {
  CheckCell(1, col);
  Sheet().fColumns[col].fWidth = std::clamp(width, 0, 255 * 256);
}

// Works on stored rows and ends at the first one past them. Column widths enter into the wrapping,
// so fit the columns first when both are wanted.
void TXlsFile::AutofitRowHeights(int row1, int row2, bool autofitNotAutofitting, double adjustment) {
  if (row1 > row2) return;
  auto& rows = Sheet().fRows;
  for (int r = row1; r <= row2; ++r) {
    if (r > int(rows.size())) break;
    TXlsRow& row = rows[r - 1];
    // The fitted height is stored in the same field as one set by hand, so after one fit a later
    // call without the flag passes over the row.
    if (!autofitNotAutofitting && row.fHeight >= 0) continue;
    // Height: the tallest line of text times its number of lines.
    double best = 0;
    for (int c = 1; c <= int(row.fCells.size()); ++c) {
      const TXlsCell& cell = row.fCells[c - 1];
      if (cell.fValue.IsEmpty()) continue;
      const TFlxFormat& f = GetCellVisibleFormatDef(r, c);
      int lines = 1;
      if (cell.fValue.Result().fKind == TCellValueKind::Text) {
        const QString text = GetStringFromCell(r, c);
        lines = int(text.count(QLatin1Char('\n'))) + 1;
        if (f.fWrapText) {
          // Characters that fit on a line, with an 11-point font as the measure. At width 2560 and
          // size 220 that is 10, so a line of 25 characters adds ceil(2.5) - 1 = 2 lines. The
          // total of 3 gives 3 * 220 * 1.364, a height of 900.
          const double chars = GetColWidth(c) / 256.0 * 11.0 * 20.0 / std::max(1, f.fFont.fSize20);
          for (const QString& line : text.split(QLatin1Char('\n')))
            lines += std::max(0, int(std::ceil(line.size() / std::max(1.0, chars))) - 1);
        }
      }
      best = std::max(best, lines * f.fFont.fSize20 * 1.364);
    }
    // A row with no values gets the height of one line in the font of format 0.
    if (best == 0) best = GetFormat(0).fFont.fSize20 * 1.364;
    row.fHeight = std::clamp(int(std::lrint(best * adjustment)), 0, 409 * 20);
  }
}

namespace {

// The width text of the format asks, in 1/256 of a character: its longest
// line, scaled by the font.
double TextWidth(QStringView text, const TFlxFormat& f) {
  // The loop runs one step past the end, so that the last line, which has no line break after it,
  // is measured too.
  qsizetype longest = 0, start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == QLatin1Char('\n')) {
      longest = std::max(longest, i - start);
      start = i + 1;
    }
  // A size of 220 counts as one unit per character, and one more character is added as margin:
  // "abc" gives (3 + 1) * 256 = 1024, and in bold (3.3 + 1) * 256 = 1100.8.
  double chars = double(longest) * f.fFont.fSize20 / 220.0;
  if (f.fFont.fStyle.Contains(TFlxFontStyle::Bold)) chars *= 1.1;
  return (chars + 1) * 256.0;
}

// Whether every section of the number format is digits before an optional
// point and zeros after it (with grouping, a minus, a percent sign): text
// that never gets shorter as the magnitude grows, so that within one section
// the number of largest magnitude is the widest.
bool WidthGrowsWithMagnitude(const QString& format) {
  // An empty format is refused, as a larger number can have a shorter text there: 2 is shorter
  // than 1.25.
  if (format.isEmpty()) return false;
  int sections = 1;
  for (QChar ch : format) sections += ch == QLatin1Char(';');
  if (sections > 3) return false;
  for (const QStringView section : QStringView(format).split(QLatin1Char(';'))) {
    qsizetype i = 0;
    if (i < section.size() && section[i] == QLatin1Char('-')) ++i;
    while (i < section.size() && (section[i] == QLatin1Char('#') || section[i] == QLatin1Char('0') ||
                                  section[i] == QLatin1Char(',')))
      ++i;
    if (i < section.size() && section[i] == QLatin1Char('.')) {
      ++i;
      // Only zeros may follow the point, because they fix the number of decimals. "0.##" is
      // refused, since the decimals shown would depend on the value.
      if (i == section.size() || section[i] != QLatin1Char('0')) return false;
      while (i < section.size() && section[i] == QLatin1Char('0')) ++i;
    }
    if (i < section.size() && section[i] == QLatin1Char('%')) ++i;
    // Anything left over, such as a currency sign or an exponent, makes the answer false. That
    // costs only time, as those cells are then formatted one by one.
    if (i != section.size()) return false;
  }
  return true;
}

}  // namespace

// A result of 0 means that the cell has no say in the width. Worker threads call this at the same
// time, so it must not change the workbook.
double TXlsFile::FittedWidth(int row, int col, bool ignoreStrings, bool merges) const {
  const TXlsCell* cell = FindCell(row, col);
  if (!cell || cell->fValue.IsEmpty()) return 0;
  if (ignoreStrings && cell->fValue.Result().fKind == TCellValueKind::Text) return 0;
  // Text merged across columns is not held by one column and is left out, while a merge down a
  // single column still counts. The flag spares the search through the list in sheets without
  // merges.
  if (merges) {
    const TXlsCellRange m = CellMergedBounds(row, col);
    if (m.fCol1 != m.fCol2) return 0;
  }
  const TFlxFormat& f = GetCellVisibleFormatDef(row, col);
  // Text shows as itself unless its format has a text section: no copy of it
  // is made (copies of one text shared by many cells contend across threads).
  const bool plainText = cell->fValue.fKind == TCellValueKind::Text && !f.fFormat.contains(QLatin1Char(';')) &&
                         !f.fFormat.contains(QLatin1Char('@'));
  if (plainText) return TextWidth(cell->fValue.fText, f);
  return TextWidth(FormatValue(cell->fValue, f.fFormat), f);
}

void TXlsFile::AutofitCols(int col1, int col2, bool ignoreStrings, double adjustment) {
  if (col1 > col2) std::swap(col1, col2);
  const int rowCount = int(Sheet().fRows.size());
  const bool merges = !Sheet().fMerged.empty();
  // Numbers in a format whose text grows with their magnitude are not each
  // formatted: per format and sign, only the one of largest magnitude is.
  std::vector<char> growing(fFormats.size());
  // Worked out once per format before the workers start, which then only read it.
  for (std::size_t i = 0; i < fFormats.size(); ++i) growing[i] = WidthGrowsWithMagnitude(fFormats[i].fFormat);
  struct TWidest {
    int fFormat, fSign;
    double fValue;
  };
  for (int c = col1; c <= col2; ++c) {
    // The widest cell, over chunks of rows in parallel: the maximum does not
    // depend on the order the chunks finish in.
    const double best = par::parallel_reduce(
        par::blocked_range<int>(1, rowCount + 1, 4096), 0.0,
        [&](const par::blocked_range<int>& rows, double widest) {
          std::vector<TWidest> numbers;
          for (int r = rows.begin(); r != rows.end(); ++r) {
            const TXlsCell* cell = FindCell(r, c);
            if (!cell) continue;
            const TCellValue& v = cell->fValue;
            // With merges in the sheet the numbers take the slower way too, because FittedWidth
            // has to leave out cells merged across columns.
            if (!merges && v.fKind == TCellValueKind::Number && std::isfinite(v.fNumber) &&
                std::fabs(v.fNumber) < 1e15) {
              const int format = GetCellVisibleFormat(r, c);
              if (format >= 0 && std::size_t(format) < growing.size() && growing[std::size_t(format)]) {
                // Negative, negative zero, zero and positive numbers take sections of their own.
                const int sign = v.fNumber < 0 ? 0 : v.fNumber > 0 ? 3 : std::signbit(v.fNumber) ? 1 : 2;
                // Kept per chunk, so no locking is needed. With 5, 1200 and 37 in the format
                // "0.00" only 1200 is turned into text: "1200.00" has 7 characters and gives (7 +
                // 1) * 256 = 2048 at size 220.
                auto it = std::find_if(numbers.begin(), numbers.end(),
                                       [&](const TWidest& w) { return w.fFormat == format && w.fSign == sign; });
                if (it == numbers.end()) numbers.push_back({format, sign, v.fNumber});
                else if (std::fabs(v.fNumber) > std::fabs(it->fValue)) it->fValue = v.fNumber;
                continue;
              }
            }
            widest = std::max(widest, FittedWidth(r, c, ignoreStrings, merges));
          }
          for (const TWidest& w : numbers) {
            const TFlxFormat& f = fFormats[std::size_t(w.fFormat)];
            widest = std::max(widest, TextWidth(FormatValue(TCellValue(w.fValue), f.fFormat), f));
          }
          return widest;
        },
        [](double a, double b) { return std::max(a, b); });
    // A column with nothing to measure keeps its width. The width is set here and not by the
    // workers, as it changes the column map they read.
    if (best > 0) SetColWidth(c, int(std::lrint(best * adjustment)));
  }
}

// Takes the block out and moves the cells below it up, within the given columns only. Row heights
// and row formats stay where they are.
void TXlsFile::DeleteRange(int row1, int col1, int row2, int col2) {
  if (row1 > row2) std::swap(row1, row2);
  if (col1 > col2) std::swap(col1, col2);
  CheckCell(row1, col1);
  CheckCell(row2, col2);
  const int count = row2 - row1 + 1;
  auto& rows = Sheet().fRows;
  // Going downwards, each source row is read before it is itself overwritten: with rows 3 and 4
  // deleted, row 3 takes row 5, row 4 takes row 6, and the last two rows become empty.
  for (int r = row1; r <= int(rows.size()); ++r) {
    for (int c = col1; c <= col2; ++c) {
      const int from = r + count;
      TXlsCell moved;
      if (from <= int(rows.size()) && c <= int(rows[from - 1].fCells.size())) moved = rows[from - 1].fCells[c - 1];
      // An empty source is written only over a cell that exists, so short rows do not grow.
      if (c <= int(rows[r - 1].fCells.size()) || !moved.fValue.IsEmpty() || moved.fFormat >= 0)
        CellRef(r, c) = moved;
    }
  }
  auto& comments = Sheet().fComments;
  // Comments are keyed by position, so the moved ones go into a new map, where they cannot run
  // into keys still to be handled.
  std::map<std::pair<int, int>, TXlsComment> kept;
  for (auto& [key, comment] : comments) {
    const auto [r, c] = key;
    if (c < col1 || c > col2 || r < row1) kept.emplace(key, comment);
    else if (r > row2) kept.emplace(std::make_pair(r - count, c), comment);
  }
  comments = std::move(kept);
  auto& merged = Sheet().fMerged;
  std::vector<TXlsCellRange> keptMerges;
  for (auto m : merged) {
    // A block wholly inside the deleted range goes, and one below it within its columns moves up
    // by the same number of rows.
    const bool inside = m.fCol1 >= col1 && m.fCol2 <= col2;
    if (inside && m.fRow1 >= row1 && m.fRow2 <= row2) continue;
    if (inside && m.fRow1 > row2) { m.fRow1 -= count; m.fRow2 -= count; }
    keptMerges.push_back(m);
  }
  merged = std::move(keptMerges);
}

void TXlsFile::SelectCell(int row, int col) {
  CheckCell(row, col);
  Sheet().fSelRow = row;
  Sheet().fSelCol = col;
}

// ---------------------------------------------------------------- comments, rules, names

void TXlsFile::SetComment(int row, int col, const TXlsComment& comment) {
  CheckCell(row, col);
  // Setting a comment without text is the way to remove one; doing so where there is none does no
  // harm.
  if (comment.fText.fText.isEmpty()) Sheet().fComments.erase({row, col});
  else Sheet().fComments[{row, col}] = comment;
}

void TXlsFile::AddImage(int row, int col, const QByteArray& png) {
  CheckCell(row, col);
  if (png.isEmpty()) throw EXlsError("A picture needs its data");
  Sheet().fImages.push_back({row, col, png});
}

// The pointer leads into the sheet's own map and goes stale when that comment is erased or
// DeleteRange rebuilds the map.
const TXlsComment* TXlsFile::GetComment(int row, int col) const {
  auto it = Sheet().fComments.find({row, col});
  return it == Sheet().fComments.end() ? nullptr : &it->second;
}

// The corners may come in any order and are sorted before the check. Rules add up in the order of
// the calls; an earlier rule for the same range is not replaced.
void TXlsFile::AddConditionalFormat(const TConditionalFormat& format) {
  TConditionalFormat f = format;
  if (f.fRange.fRow1 > f.fRange.fRow2) std::swap(f.fRange.fRow1, f.fRange.fRow2);
  if (f.fRange.fCol1 > f.fRange.fCol2) std::swap(f.fRange.fCol1, f.fRange.fCol2);
  CheckCell(f.fRange.fRow1, f.fRange.fCol1);
  CheckCell(f.fRange.fRow2, f.fRange.fCol2);
  Sheet().fConditionalFormats.push_back(std::move(f));
}

// Name, ignoring case, and sheet together identify an entry, so one name can exist for several
// sheets. A known one is replaced at its place in the list.
void TXlsFile::SetNamedRange(const TXlsDefinedName& name) {
  if (name.fName.isEmpty()) throw EXlsError("A defined name needs a name");
  for (auto& n : fNames)
    if (n.fLocalSheet == name.fLocalSheet && n.fName.compare(name.fName, Qt::CaseInsensitive) == 0) {
      n = name;
      return;
    }
  fNames.push_back(name);
}

// Looks in the given scope only and does not fall back to another. A later SetNamedRange or
// DeleteSheet can move the entries, so the pointer must not be kept.
const TXlsDefinedName* TXlsFile::GetNamedRange(const QString& name, int localSheet) const {
  for (const auto& n : fNames)
    if (n.fLocalSheet == localSheet && n.fName.compare(name, Qt::CaseInsensitive) == 0) return &n;
  return nullptr;
}

// The given cell is the first that scrolls: row 2, column 1 freezes one row and no column, and row
// 1, column 1 freezes nothing.
void TXlsFile::FreezePanes(int row, int col) {
  CheckCell(row, col);
  Sheet().fFreezeRows = row - 1;
  Sheet().fFreezeCols = col - 1;
}

// Also turns the fitting on; negative page counts are stored as 0.
void TXlsFile::SetPrintFitToPages(int wide, int tall) {
  PageSetup().fFitToPages = true;
  PageSetup().fFitWidth = std::max(0, wide);
  PageSetup().fFitHeight = std::max(0, tall);
}
