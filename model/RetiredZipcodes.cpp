#include "model/RetiredZipcodes.h"

#include "geometry/Projection.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Workbook.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// xDir's "old.xlsx", whatever the case of its name; empty when there is none.
QString OldZipcodeWorkbook(const QString& xDir) {
  QStringList found;
  if (!xDir.isEmpty() && QFileInfo(xDir).isDir()) {
    QString folder = QDir::fromNativeSeparators(xDir);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    FindFiles(folder, QStringLiteral("old.xlsx"), false, found);
  }
  return found.isEmpty() ? QString() : found.first();
}

}  // namespace

TOldZipcodeList::TOldZipcodeList(const QString& xDir) {
  const QString workbook = OldZipcodeWorkbook(xDir);
  if (workbook.isEmpty()) return;
  *this = FromWorkbook(workbook);
}

std::unique_ptr<TOldZipcodeList> TOldZipcodeList::ReadOrReport(const QString& xDir) {
  auto list = std::make_unique<TOldZipcodeList>();
  // A folder in the workbook's place is no file and not listed: named here.
  if (!xDir.isEmpty() && QFileInfo(xDir).isDir())
    ReportDamagedEntries(xDir, QStringLiteral("old.xlsx"));
  const QString workbook = OldZipcodeWorkbook(xDir);
  if (workbook.isEmpty()) return list;
  ReadInstalledFile(workbook, [&] { *list = FromWorkbook(workbook); });
  return list;
}

const TOldZipcode* TOldZipcodeList::Find(const QString& code) const {
  auto it = fList.find(code);
  return it == fList.end() ? nullptr : it->second.get();
}

void TOldZipcodeList::Add(std::unique_ptr<TOldZipcode> zip) {
  const QString key = zip->Name();
  std::unique_ptr<TOldZipcode>& slot = fList[key];
  // A code added again keeps its place in the order.
  const auto it = slot ? std::find(fOrder.begin(), fOrder.end(), slot.get()) : fOrder.end();
  if (it != fOrder.end())
    *it = zip.get();
  else
    fOrder.push_back(zip.get());
  slot = std::move(zip);
}

void TOldZipcodeList::Remove(const QString& code) {
  const auto found = fList.find(code);
  if (found == fList.end()) return;
  fOrder.erase(std::find(fOrder.begin(), fOrder.end(), found->second.get()));
  fList.erase(found);
}

TOldZipcodeList TOldZipcodeList::FromWorkbook(const QString& fileName) {
  TOldZipcodeList list;
  // The list is a workbook by its name: text under that name is an error,
  // not a sheet of comma-separated values.
  TkvXLSFile xls;
  xls.Open(fileName, TFileFormatType::Xlsx);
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
