#include "model/RetiredZipcodes.h"

#include "geometry/Projection.h"
#include "support/Files.h"
#include "support/Workbook.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

TOldZipcodeList::TOldZipcodeList(const QString& xDir) {
  // The side file's name matches whatever its case.
  QStringList found;
  if (!xDir.isEmpty() && QFileInfo(xDir).isDir()) {
    QString folder = QDir::fromNativeSeparators(xDir);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    FindFiles(folder, QStringLiteral("old.xlsx"), false, found);
  }
  if (found.isEmpty()) return;
  *this = FromWorkbook(found.first());
}

const TOldZipcode* TOldZipcodeList::Find(const QString& code) const {
  auto it = fList.find(code);
  return it == fList.end() ? nullptr : it->second.get();
}

void TOldZipcodeList::Add(std::unique_ptr<TOldZipcode> zip) {
  const QString key = zip->Name();
  fList[key] = std::move(zip);
}

TOldZipcodeList TOldZipcodeList::FromWorkbook(const QString& fileName) {
  TOldZipcodeList list;
  TkvXLSFile xls(fileName);
  auto& cell = xls.Cell();
  const int rows = xls.RowCount();
  for (int r = 2; r <= rows; ++r) {
    const QString code = cell.GetCell(r, 1).AsString().trimmed();
    const double latitude = LatitudeToMercator(cell.GetCell(r, 2).AsNumber());
    const double longitude = cell.GetCell(r, 3).AsNumber();
    if (code.isEmpty() || std::fabs(latitude * longitude) <= 1e-6) continue;
    if (list.ContainsKey(code)) continue;  // the first row of a code wins
    list.Add(std::make_unique<TOldZipcode>(code, latitude, longitude));
  }
  return list;
}
