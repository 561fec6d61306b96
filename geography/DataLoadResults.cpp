// The two result workbooks of a data load: the rows that were not imported
// and the retired codes that were replaced.

#include <QHash>

#include "geography/DataLoad.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Workbook.h"

namespace {

// Notes on the rows left out: wider than tall.
constexpr double kCommentAspect = 1.6183;

// Saves through a temporary file; an error names the target.
void SaveWorkbook(TkvXLSFile& xls, const QString& fileName)
{
  try {
    xls.Save(fileName);
  } catch (const EXlsError& e) {
    const QString reason = QString::fromUtf8(e.what());
    if (reason.contains(fileName))
      throw;
    throw EXlsError(QStringLiteral("Cannot save \"%1\": %2").arg(fileName, reason).toStdString());
  }
}

// The source sheet's rows above and at the header and the listed rows, in
// order, with their cells, formats, comments and the merges that stay whole.
// The result maps each kept row to its new number.
QHash<std::int32_t, std::int32_t> KeepRows(TXlsSheet& sheet, std::int32_t headerRow, const std::vector<std::int32_t>& listed)
{
  std::vector<std::int32_t> kept;
  for (std::int32_t r = 1; r < headerRow; ++r)
    kept.push_back(r);
  for (std::int32_t r : listed)
    if (kept.empty() || r > kept.back())
      kept.push_back(r);
  QHash<std::int32_t, std::int32_t> newRow;
  std::vector<TXlsRow> rows;
  rows.reserve(kept.size());
  for (std::int32_t r : kept) {
    newRow.insert(r, std::int32_t(rows.size()) + 1);
    rows.push_back(r <= std::int32_t(sheet.fRows.size()) ? std::move(sheet.fRows[std::size_t(r - 1)]) : TXlsRow());
  }
  while (!rows.empty() && rows.back().fCells.empty() && rows.back().fHeight < 0 && rows.back().fFormat < 0)
    rows.pop_back();
  sheet.fRows = std::move(rows);
  std::map<std::pair<int, int>, TXlsComment> comments;
  for (auto& [key, comment] : sheet.fComments)
    if (newRow.contains(key.first))
      comments.emplace(std::make_pair(newRow.value(key.first), key.second), std::move(comment));
  sheet.fComments = std::move(comments);
  std::vector<TXlsCellRange> merged;
  for (TXlsCellRange m : sheet.fMerged) {
    bool whole = true;
    for (int r = m.fRow1; r <= m.fRow2 && whole; ++r)
      whole = newRow.value(r, 0) == newRow.value(m.fRow1, 0) + (r - m.fRow1) && newRow.contains(r);
    if (!whole)
      continue;
    m.fRow2 = newRow.value(m.fRow1) + (m.fRow2 - m.fRow1);
    m.fRow1 = newRow.value(m.fRow1);
    merged.push_back(m);
  }
  sheet.fMerged = std::move(merged);
  sheet.fConditionalFormats.clear();
  sheet.fSelRow = 1;
  sheet.fSelCol = 1;
  return newRow;
}

}  // namespace

QString LoadDataErrorText(const TLoadDataError& error)
{
  QString where = QStringLiteral("Row %1").arg(error.fRow);
  if (!error.fColumn.isEmpty())
    where += QStringLiteral(", ") + error.fColumn +
             (error.fValue.isEmpty() ? QString() : QStringLiteral(" \"") + error.fValue + QLatin1Char('"'));
  return where + QStringLiteral(": ") + error.fReason;
}

bool TLoadDataEvent::ExportErrors(const QString& xFileName)
{
  if (!fMissingData)
    return false;
  const TkvXLSFile& source = *fxls;
  TkvXLSFile out(true);
  out.NewFile(1);
  // The source's formats, renumbered in the copy.
  out.SetNormalStyle(source.GetNormalStyle());
  std::vector<int> format(std::size_t(source.FormatCount()), 0);
  for (int i = 1; i < source.FormatCount(); ++i)
    format[std::size_t(i)] = out.AddFormat(source.GetFormat(i));
  const auto mapFormat = [&](std::int32_t& f) {
    if (f >= 0 && f < std::int32_t(format.size()))
      f = format[std::size_t(f)];
    else
      f = -1;
  };
  TXlsSheet sheet = source.Sheet();
  sheet.fVisible = TXlsSheetVisible::Visible;
  for (TXlsRow& row : sheet.fRows) {
    mapFormat(row.fFormat);
    for (TXlsCell& cell : row.fCells) {
      mapFormat(cell.fFormat);
      // Values only: a formula gives its result.
      if (cell.fValue.fKind == TCellValueKind::Formula)
        cell.fValue = cell.fValue.Result();
    }
  }
  for (auto& [col, column] : sheet.fColumns)
    mapFormat(column.fFormat);
  const QHash<std::int32_t, std::int32_t> newRow = KeepRows(sheet, fHeaderRow, *fMissingData);
  out.SheetAt(0) = std::move(sheet);
  out.SetActiveSheet(1);
  // Each row left out says why in a note on its first cell, before the note
  // the cell had.
  for (const TLoadDataError& error : fMissingReasons) {
    const std::int32_t row = newRow.value(error.fRow, 0);
    if (row <= fHeaderRow)
      continue;
    QString text = LoadDataErrorText(error), author;
    if (const TXlsComment* had = out.GetComment(row, 1)) {
      text += QStringLiteral("\n") + had->fText.fText;
      author = had->fAuthor;
    }
    out.Cell(row, 1).AddComment(TRichString(text), author, kCommentAspect);
  }
  SaveWorkbook(out, xFileName);
  ShellOpen(xFileName);
  return true;
}

bool TLoadDataEvent::ExportRetired(const QString& xFileName)
{
  const TAlignmentZipcodes& zips = fProject->Alignment().Zipcode();
  const TRetiredZips& retired = zips.RetiredZips();
  if (retired.isEmpty())
    return false;
  TkvXLSFile out(true);
  out.NewFile(1);
  out.SetSheetName(MakeSheetName(QStringLiteral("Retired ") + zips.ShapeNamePlural(), nullptr));
  out.Cell(1, 1).SetValue(TCellValue(QStringLiteral("Retired")));
  out.Cell(1, 2).SetValue(TCellValue(QStringLiteral("Replacement")));
  out.Range(1, 1, 1, 2).SetFontStyle({TFlxFontStyle::Bold});
  int r = 2;
  for (const auto& [code, replacement] : retired) {
    out.SetCellValue(r, 1, TCellValue(code));
    out.SetCellValue(r, 2, TCellValue(replacement));
    ++r;
  }
  out.SelectCell(1, 1);
  SaveWorkbook(out, xFileName);
  ShellOpen(xFileName);
  return true;
}
