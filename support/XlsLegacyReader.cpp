// Reads legacy .xls workbooks (BIFF) through FreeXL: values and their kinds.

#include "support/XlsFile.h"

#include <QFile>

#include <freexl.h>

namespace {

[[noreturn]] void Fail(const QString& fileName, const QString& why) {
  throw EXlsError(QStringLiteral("Cannot read the workbook \"%1\": %2").arg(fileName, why).toStdString());
}

class TFreeXl {
public:
  explicit TFreeXl(const QString& path, const QString& fileName) {
    const int rc = freexl_open(QFile::encodeName(path).constData(), &fHandle);
    if (rc != FREEXL_OK || !fHandle) {
      fHandle = nullptr;
      Fail(fileName, QStringLiteral("the file is damaged or is not an Excel 97-2003 workbook (FreeXL error %1)").arg(rc));
    }
  }
  ~TFreeXl() {
    if (fHandle) freexl_close(fHandle);
  }
  const void* Handle() const { return fHandle; }

private:
  const void* fHandle = nullptr;
};

}  // namespace

void ReadXls(TXlsFile& xls, const QString& path, const QString& fileName) {
  TFreeXl file(path, fileName);
  const void* h = file.Handle();
  unsigned int info = 0;
  if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN)
    Fail(fileName, QStringLiteral("the workbook is protected by a password"));
  unsigned int sheets = 0;
  if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    Fail(fileName, QStringLiteral("it holds no worksheet"));
  unsigned int dateMode = FREEXL_BIFF_DATEMODE_1900;
  freexl_get_info(h, FREEXL_BIFF_DATEMODE, &dateMode);
  xls.ClearForLoad();
  xls.SetOptionsDates1904(dateMode == FREEXL_BIFF_DATEMODE_1904);
  const int dateFormat = [&] { TFlxFormat f; f.fFormat = QStringLiteral("m/d/yyyy"); return xls.AddFormat(f); }();
  const int dateTimeFormat = [&] { TFlxFormat f; f.fFormat = QStringLiteral("m/d/yyyy h:mm:ss"); return xls.AddFormat(f); }();
  const int timeFormat = [&] { TFlxFormat f; f.fFormat = QStringLiteral("h:mm:ss"); return xls.AddFormat(f); }();
  for (unsigned short s = 0; s < sheets; ++s) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(h, s, &name) != FREEXL_OK) Fail(fileName, QStringLiteral("sheet %1 cannot be read").arg(s + 1));
    xls.AppendSheet(name && *name ? QString::fromUtf8(name) : QStringLiteral("Sheet%1").arg(s + 1));
    xls.SetActiveIndex(s);
    if (freexl_select_active_worksheet(h, s) != FREEXL_OK) Fail(fileName, QStringLiteral("sheet %1 cannot be read").arg(s + 1));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) Fail(fileName, QStringLiteral("sheet %1 cannot be read").arg(s + 1));
    if (rows > unsigned(TXlsFile::MaxRows) || cols > TXlsFile::MaxCols) Fail(fileName, QStringLiteral("sheet %1 is too large").arg(s + 1));
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
        const int row = int(r) + 1, col = int(c) + 1;
        switch (v.type) {
          case FREEXL_CELL_INT: xls.SetCellValue(row, col, TCellValue(v.value.int_value)); break;
          case FREEXL_CELL_DOUBLE: xls.SetCellValue(row, col, TCellValue(v.value.double_value)); break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT: xls.SetCellValue(row, col, TCellValue(QString::fromUtf8(v.value.text_value))); break;
          case FREEXL_CELL_DATE: {
            const QDate d = QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate);
            if (d.isValid()) xls.SetCellValue(row, col, TCellValue(QDateTime(d, QTime(0, 0))), dateFormat);
            break;
          }
          case FREEXL_CELL_DATETIME: {
            const QDateTime d = QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (d.isValid()) xls.SetCellValue(row, col, TCellValue(d), dateTimeFormat);
            break;
          }
          case FREEXL_CELL_TIME: {
            const QTime t = QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss"));
            if (t.isValid()) {
              TCellValue value;
              value.fKind = TCellValueKind::DateTime;
              value.fNumber = t.msecsSinceStartOfDay() / 86400000.0;
              xls.SetCellValue(row, col, value, timeFormat);
            }
            break;
          }
          default: break;
        }
      }
    }
  }
  xls.SetActiveIndex(0);
}
