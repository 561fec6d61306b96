/*
 * Writes a fixed-layout workbook of the alignment's territories, independent of the configurable
 * table reports. ExportReport builds the sheet in memory as a header, one row per territory and
 * the final column widths, and touches the target file just at the end. Seven fixed columns come
 * first, then one per numeric data element, then one per segment.
 */
#include "reports/TerritoryReport.h"

#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Files.h"
#include "support/Workbook.h"

namespace reports {

namespace {

// The sections apply to positive, negative and zero values in that order, so the 1 and 0 written
// below show as Yes and No.
constexpr char kYesNo[] = "\"Yes\";\"-NA-\";\"No\"";
// Must agree with the header list and the column numbers written in the row loop; the data and
// segment columns are placed after it.
constexpr int kFixedColumns = 7;
constexpr int kMinimumGroupWidth = 2500;

}  // namespace

TTerritoryReport::TTerritoryReport(TSalesForceAlignment& aAlignment, const QString& aFileName)
    : fAlignment(aAlignment), fFileName(aFileName)
{
}

bool TTerritoryReport::ExportReport()
{
  const TDataDefinition& dd = fAlignment.DataDefinition();
  const TSegmentList& segments = fAlignment.Account().Segment();
  const TTerritoryList& territories = fAlignment.Territory();
  const int d = dd.NumericCount(), s = segments.Count();
  // With 2 data elements and 3 segments this is 12: data in columns 8 and 9, segments in 10 to 12.
  const int last = kFixedColumns + d + s;

  TkvXLSFile xls(1, true);
  xls.SetActiveSheet(1);
  xls.SetSheetName(QStringLiteral("Territory Report"));
  const char* headers[kFixedColumns] = {"Color", "ID", "Name", "Rep", "District", "Locked", "Contiguous"};
  for (int c = 0; c < kFixedColumns; ++c)
    xls.SetCellValue(1, c + 1, QString::fromLatin1(headers[c]));
  for (int i = 0; i < d; ++i)
    xls.SetCellValue(1, kFixedColumns + 1 + i, dd.GetData(i)->Name());
  // Segment 0 gets a fixed heading here, whatever its own name is.
  for (int j = 0; j < s; ++j)
    xls.SetCellValue(1, kFixedColumns + 1 + d + j,
                     j == 0 ? QStringLiteral("No Segment") : segments.GetSegment(j)->Name());
  // With neither data nor segments, last is 7 and the range would start after its own end.
  if (d + s > 0)
    xls.Range(1, kFixedColumns + 1, 1, last).SetHAlignment(THFlxAlignment::right);

  for (int k = 0; k < territories.Count(); ++k) {
    TTerritory* t = territories.Territory(k);
    const int row = 2 + k;
    xls.Cell(row, 1).SetBackgroundColor(t->Color());
    xls.SetCellValue(row, 2, t->ID());
    xls.SetCellValue(row, 3, t->Name());
    // A territory without a rep says so in words and in colour; one without a district just keeps
    // an empty cell.
    if (const TSalesRep* rep = fAlignment.Rep().AssignedTo(t)) {
      xls.SetCellValue(row, 4, rep->Name());
    } else {
      TkvFlexCell& open = xls.Cell(row, 4);
      open.SetValue(QStringLiteral("Open"));
      open.SetFontColor(TExcelColor::FromRgb(0x0000FF));
    }
    if (const TCustomDistrict* district = t->District())
      xls.SetCellValue(row, 5, district->ID());
    for (const auto& [column, value] : {std::pair{6, t->Locked()}, std::pair{7, t->IsContiguous()}}) {
      TkvFlexCell& cell = xls.Cell(row, column);
      cell.SetNumberFormat(QString::fromLatin1(kYesNo));
      cell.SetValue(value ? 1 : 0);
    }
    for (int i = 0; i < d; ++i) {
      TkvFlexCell& cell = xls.Cell(row, kFixedColumns + 1 + i);
      cell.SetNumberFormat(dd.GetData(i)->ExcelMask());
      cell.SetValue(t->GetData(i));
    }
    for (int j = 0; j < s; ++j) {
      TkvFlexCell& cell = xls.Cell(row, kFixedColumns + 1 + d + j);
      cell.SetNumberFormat(QStringLiteral("#,##0"));
      cell.SetValue(t->GetSegmentCount(j));
    }
  }

  xls.Range(1, 1, 1, last).SetFontStyle(TFlxFontStyleSet{TFlxFontStyle::Bold});
  xls.AutofitCols(1, kFixedColumns, false, 1.1);
  if (d > 0)
    xls.AutofitColumns(kFixedColumns + 1, kFixedColumns + d, true, 1.2, kMinimumGroupWidth);
  if (s > 0)
    xls.AutofitColumns(kFixedColumns + d + 1, last, true, 1.2, kMinimumGroupWidth);
  // Asked once the workbook is complete and right before saving. A refusal leaves the file as it
  // was and drops the workbook.
  if (!EnsureFileClosed(fFileName))
    return false;
  xls.Save(fFileName);
  return true;
}

}  // namespace reports
