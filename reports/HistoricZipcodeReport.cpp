/*
 * Lists retired zip codes beside the current zip code that now covers their old location, and
 * writes the result as a workbook. IsPossible tells whether the source list exists and belongs
 * before ExportReport, which reads the list from the same folder without checking again.
 */
#include "reports/HistoricZipcodeReport.h"

#include <QFileInfo>

#include "geometry/GeoPoint.h"
#include "model/AlignmentZipcodes.h"
#include "model/RetiredZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "support/Workbook.h"

namespace reports {

namespace {

constexpr double kCommentAspect = 1.6183;

QString GeographyFolder(const TSalesForceAlignment& a)
{
  return QFileInfo(a.Zipcode().FileName()).absolutePath();
}

}  // namespace

bool THistoricZipcodeAlignment::IsPossible(const TSalesForceAlignment& aAlignment)
{
  // The name is tested first because a geography without a file has no folder to search.
  return !aAlignment.Zipcode().FileName().isEmpty() &&
         QFileInfo::exists(GeographyFolder(aAlignment) + QStringLiteral("/old.xlsx"));
}

void THistoricZipcodeAlignment::ExportReport(const TSalesForceAlignment& aAlignment, const QString& aFileName)
{
  const TAlignmentZipcodes& zips = aAlignment.Zipcode();
  const TOldZipcodeList list(GeographyFolder(aAlignment));
  TkvXLSFile xls(1, true);
  xls.SetActiveSheet(1);
  xls.SetSheetName(QStringLiteral("Historic"));
  const QString& word = zips.ShapeName();
  TkvFlexCell& cell = xls.Cell();
  cell.GetCell(1, 1).SetValue(word);
  cell.AddComment("List of decommissioned " + zips.ShapeNamePlural(), QStringLiteral("Terivane"), kCommentAspect);
  cell.GetCell(1, 2).SetValue(QStringLiteral("Mapped To"));
  cell.AddComment("New " + word, QString(), kCommentAspect);
  cell.GetCell(1, 3).SetValue(QStringLiteral("Territory ID"));
  cell.AddComment("Territory to which the " + word + " should be assigened", QString(), kCommentAspect);
  // Row 1 holds the headings. The row advances only after a code is written, so skipped codes
  // leave no gaps: if the second of three is skipped, the first and third fill rows 2 and 3.
  int row = 2;
  TGeoPoint point(0, 0);
  for (const TOldZipcode* old : list.Items()) {
    if (zips.Zipcode(old->Name()))
      continue;  // back in use
    point = TGeoPoint(old->Longitude(), old->Latitude());
    const TZipcode* covering = zips.Find(point, 0);
    // An old location that no current zip code covers is left out of the sheet.
    if (!covering)
      continue;
    cell.GetCell(row, 1).SetValue(old->Name());
    cell.GetCell(row, 2).SetValue(covering->ID());
    // Without a territory the row is still written, with its third column empty.
    if (const TTerritory* t = covering->Territory())
      cell.GetCell(row, 3).SetValue(t->ID());
    ++row;
  }
  xls.Save(aFileName);
}

}  // namespace reports
