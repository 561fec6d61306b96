// Delimited text into and out of the workbook model.

#include "support/XlsFile.h"

#include <QLocale>
#include <QStringDecoder>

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
bool AsNumber(const QString& s, double& out) {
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
  bool ok = false;
  out = QLocale::c().toDouble(s, &ok);
  return ok;
}

}  // namespace

void ReadCsv(TXlsFile& xls, const QByteArray& bytes, QChar delimiter, int firstRow, int firstCol,
             const QString& fileName) {
  if (bytes.contains('\0') && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
    throw EXlsError(QStringLiteral("Cannot read \"%1\": it is neither a workbook nor a text file").arg(fileName).toStdString());
  xls.ClearForLoad();
  xls.AppendSheet(QString());
  xls.SetActiveIndex(0);
  const QString text = DecodeText(bytes);
  const int n = int(text.size());
  int row = std::max(1, firstRow), col = std::max(1, firstCol);
  QString field;
  bool quoted = false, wasQuoted = false, any = false;
  auto flush = [&] {
    if (!field.isEmpty() || wasQuoted) {
      if (row > TXlsFile::MaxRows || col > TXlsFile::MaxCols)
        throw EXlsError(QStringLiteral("Cannot read \"%1\": more than %2 rows or %3 columns")
                            .arg(fileName).arg(TXlsFile::MaxRows).arg(TXlsFile::MaxCols).toStdString());
      double d = 0;
      if (!wasQuoted && AsNumber(field.trimmed(), d)) xls.SetCellValue(row, col, TCellValue(d));
      else xls.SetCellValue(row, col, TCellValue(field));
    }
    field.clear();
    wasQuoted = false;
  };
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    any = true;
    if (quoted) {
      if (c == QLatin1Char('"')) {
        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) { field += c; ++i; }
        else quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == delimiter) {
      flush();
      ++col;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
      flush();
      ++row;
      col = std::max(1, firstCol);
      any = false;
    } else {
      field += c;
    }
  }
  if (quoted)
    throw EXlsError(QStringLiteral("Cannot read \"%1\": a quoted value on line %2 is not closed").arg(fileName).arg(row).toStdString());
  if (any) flush();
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
