// Delimited text into and out of the workbook model.

#include "support/XlsFile.h"

#include <QLocale>
#include <QStringDecoder>

#include <charconv>

namespace {

QString DecodeText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder d(QStringDecoder::Utf16LE);
    return d(bytes.mid(2));
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringDecoder::Utf16BE);
    return d(bytes.mid(2));
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);  // not UTF-8: read as single-byte text
}

// A plain decimal number; codes with leading zeros ("01234") stay text.
bool AsNumber(QStringView s, double& out) {
  const int n = int(s.size());
  if (n == 0 || n > 40) return false;
  int i = 0;
  if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) ++i;
  const int digitsStart = i;
  while (i < n && s[i].isDigit()) ++i;
  const int intDigits = i - digitsStart;
  int fracDigits = 0;
  if (i < n && s[i] == QLatin1Char('.')) {
    ++i;
    while (i < n && s[i].isDigit()) { ++i; ++fracDigits; }
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    ++i;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
    const int e = i;
    while (i < n && s[i].isDigit()) ++i;
    if (i == e) return false;
  }
  if (i != n) return false;
  if (intDigits > 1 && s[digitsStart] == QLatin1Char('0')) return false;
  // Plain ASCII is converted here (correctly rounded, as the locale's
  // conversion is); anything else goes the locale's way.
  char ascii[48];
  bool plain = true;
  for (int k = 0; k < n && plain; ++k) {
    const char16_t c = s[k].unicode();
    plain = c < 0x80;
    ascii[k] = char(c);
  }
  if (plain) {
    const char* first = ascii + (ascii[0] == '+' ? 1 : 0);
    double v = 0;
    const auto r = std::from_chars(first, ascii + n, v);
    if (r.ec == std::errc() && r.ptr == ascii + n) {
      out = v;
      return true;
    }
  }
  bool ok = false;
  out = QLocale::c().toDouble(s, &ok);
  return ok;
}

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

void ReadCsv(TXlsFile& xls, const QByteArray& bytes, QChar delimiter, int firstRow, int firstCol,
             const QString& fileName) {
  if (bytes.contains('\0') && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
    throw EXlsError(QStringLiteral("Cannot read \"%1\": it is neither a workbook nor a text file").arg(fileName).toStdString());
  xls.ClearForLoad();
  xls.AppendSheet(QString());
  xls.SetActiveIndex(0);
  const QString text = DecodeText(bytes);
  const char16_t* const data = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  const char16_t delim = delimiter.unicode();
  const int startCol = std::max(1, firstCol);
  int row = std::max(1, firstRow), col = startCol;
  std::size_t lastWidth = 0, widthBefore = 0;
  int widthRow = 0;
  auto set = [&](TCellValue value) {
    if (row > TXlsFile::MaxRows || col > TXlsFile::MaxCols)
      throw EXlsError(QStringLiteral("Cannot read \"%1\": more than %2 rows or %3 columns")
                          .arg(fileName).arg(TXlsFile::MaxRows).arg(TXlsFile::MaxCols).toStdString());
    if (row != widthRow) {
      // The rows of a table are alike: after two rows of one width, room
      // for as many cells (a wide row alone gives the next no room).
      std::vector<TXlsRow>& rows = xls.Sheet().fRows;
      if (widthRow > 0 && widthRow <= int(rows.size())) {
        widthBefore = lastWidth;
        lastWidth = rows[std::size_t(widthRow - 1)].fCells.size();
      }
      if (int(rows.size()) < row) rows.resize(std::size_t(row));
      if (lastWidth == widthBefore) rows[std::size_t(row - 1)].fCells.reserve(lastWidth);
      widthRow = row;
    }
    xls.SetCellValue(row, col, value);
  };
  // A field written as is: a number when it reads as one, else its text.
  auto plainField = [&](QStringView field) {
    if (field.isEmpty()) return;
    double d = 0;
    if (AsNumber(field.trimmed(), d)) set(TCellValue(d));
    else set(TCellValue(field.toString()));
  };
  QString quotedField;
  qsizetype i = 0;
  while (i < n) {
    // One field from its first character to the delimiter or the line end.
    qsizetype j = i;
    if (data[i] == u'"') {
      // Quoted: doubled quotes stand for one; what follows the closing
      // quote up to the delimiter belongs to the field as it is.
      quotedField.clear();
      j = i + 1;
      for (;;) {
        qsizetype k = j;
        while (k < n && data[k] != u'"') ++k;
        quotedField.append(QStringView(data + j, k - j));
        if (k >= n)
          throw EXlsError(QStringLiteral("Cannot read \"%1\": a quoted value on line %2 is not closed").arg(fileName).arg(row).toStdString());
        if (k + 1 < n && data[k + 1] == u'"') {
          quotedField.append(QLatin1Char('"'));
          j = k + 2;
          continue;
        }
        j = k + 1;
        break;
      }
      const qsizetype rest = j;
      while (j < n && data[j] != delim && !IsLineEnd(data[j])) ++j;
      quotedField.append(QStringView(data + rest, j - rest));
      set(TCellValue(quotedField));
    } else {
      while (j < n && data[j] != delim && !IsLineEnd(data[j])) ++j;
      plainField(QStringView(data + i, j - i));
    }
    if (j >= n) break;
    if (data[j] == delim) {
      ++col;
      i = j + 1;
    } else {
      if (data[j] == u'\r' && j + 1 < n && data[j + 1] == u'\n') ++j;
      ++row;
      col = startCol;
      i = j + 1;
    }
  }
}

QByteArray WriteCsv(const TXlsFile& xls, QChar delimiter) {
  QString out;
  const int rows = xls.RowCount(), cols = xls.ColCount();
  for (int r = 1; r <= rows; ++r) {
    const int last = std::min(cols, xls.ColCountInRow(r));
    for (int c = 1; c <= last; ++c) {
      if (c > 1) out += delimiter;
      const QString s = xls.GetStringFromCell(r, c);
      if (s.contains(delimiter) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
          s.contains(QLatin1Char('\r'))) {
        QString q = s;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out += QLatin1Char('"') + q + QLatin1Char('"');
      } else {
        out += s;
      }
    }
    out += QStringLiteral("\r\n");
  }
  return out.toUtf8();
}
