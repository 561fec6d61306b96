/*
 * Holds what the level reports have in common whatever their item type: report type names, text
 * comparison, titles and units for indexed and measured columns, cell writers and the final sheet
 * layout. The helpers keep no state and read names and units from the alignment at the time of the
 * call. A report writes its cells first and then calls FrameSheet, which sizes, colours and
 * borders the filled rows from the column flags.
 */
#include "reports/TableReport.h"

#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/Account.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Workbook.h"

namespace reports {

namespace {

// Indexed by TCustomReportType, so the order must follow that enumeration. ReportTypeFromName
// reads the same names back, and changing one would stop it from recognising text written earlier.
constexpr const char* kReportTypeNames[] = {"rtStandard", "rtEverything", "rtCustom"};
constexpr int kMinimumWidth = 1856;
constexpr double kAutofitAdjustment = 1.07;

TExcelColor Excel(TColor color) { return TExcelColor::FromColor(ResolveColor(color)); }

}  // namespace

// The remainder keeps a value outside the enumeration within the table: 4 gives index 1,
// "rtEverything".
const char* ReportTypeName(TCustomReportType type) { return kReportTypeNames[std::size_t(type) % 3]; }

// The match is exact, including case. On false the type is left as it was, so a caller can set its
// default beforehand.
bool ReportTypeFromName(const QString& name, TCustomReportType& type)
{
  for (std::size_t i = 0; i < std::size(kReportTypeNames); ++i)
    if (name == QLatin1String(kReportTypeNames[i])) {
      type = TCustomReportType(i);
      return true;
    }
  return false;
}

TCustomReportColumn::TCustomReportColumn(TSalesForceAlignment& aAlignment, std::int32_t aIndex)
    : fAlignment(aAlignment), fIndex(aIndex)
{
}

TCustomTableReport::TCustomTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : fAlignment(aAlignment), fPreferences(aPreferences)
{
}

void TCustomTableReport::SetupPage(TkvXLSFile& xls) const
{
  // Without preferences the choice is the same as for a paper setting other than 1.
  xls.SetPrintPaperSize(fPreferences && fPreferences->ExportPaperSize() == 1 ? 1 : 9);
  xls.SetPrintGridLines(false);
  xls.SetPrintResolution(600, 600);
  xls.SetPrintFitToPages(1, 0);
  xls.SetPrintToFit(true);
  xls.SetPrintHCentered(false);
}

int OrdinalCompare(const QString& a, const QString& b)
{
  const int c = QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Folds the 26 ASCII letters alone, independent of the locale. "ab" against "ABC" agrees on two
// units and then the shorter one comes first, giving -1. Strings that differ just in ASCII case
// compare as 0, so a caller that needs a fixed order must break the tie itself.
int FoldedCompare(const QString& a, const QString& b)
{
  const auto fold = [](QChar ch) {
    const char16_t u = ch.unicode();
    return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
  };
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The check to make before SegmentTitle, which uses the segment without testing for one. The usual
// "no index" value of -1 fails here.
bool ValidSegmentIndex(const TSalesForceAlignment& alignment, std::int32_t index)
{
  return index >= 0 && index < alignment.Account().Segment().Count();
}

bool ValidDataIndex(const TSalesForceAlignment& alignment, std::int32_t index)
{
  return index >= 0 && index < alignment.DataDefinition().NumericCount();
}

QString SegmentTitle(const TSalesForceAlignment& alignment, std::int32_t index)
{
  const QString& name = alignment.Account().Segment().GetSegment(index)->Name();
  // The fallback belongs to segment 0; another segment without a name keeps its empty title.
  return index == 0 && name.isEmpty() ? QStringLiteral("Unassigned") : name;
}

QString DataTitle(const TSalesForceAlignment& alignment, std::int32_t index)
{
  return alignment.DataDefinition().GetData(index)->Name();
}

QString SegmentFullTitle(const TSalesForceAlignment& alignment, const QString& title)
{
  return alignment.Account().AccountName() + QStringLiteral(" Segment: ") + title;
}

QString DataFullTitle(const QString& title) { return QStringLiteral("Numeric Data: ") + title; }

QString GeocodeStatusText(const TSalesForceAlignment& alignment, std::uint8_t status)
{
  switch (status) {
  case gsZipcode: return alignment.Zipcode().ShapeName();
  case gsExact: return QStringLiteral("Exact");
  default: return QStringLiteral("None");
  }
}

QString AreaTitle(const TSalesForceAlignment& alignment)
{
  return alignment.Zipcode().Miles() ? QStringLiteral("Area (miles²)") : QStringLiteral("Area (km²)");
}

// Expects square miles, the unit in which areas are held, and converts for display when the
// geography is set to kilometers.
double AreaInUnits(const TSalesForceAlignment& alignment, double squareMiles)
{
  return alignment.Zipcode().Miles() ? squareMiles : SquareMilesToSquareKilometers(squareMiles);
}

double DistanceInUnits(const TSalesForceAlignment& alignment, double miles)
{
  return alignment.Zipcode().Miles() ? miles : MilesToKilometers(miles);
}

void WriteColorCell(TkvFlexCell& cell, TColor color)
{
  cell.SetValue(TCellValue(QStringLiteral("g")));
  cell.SetFontName(QStringLiteral("Webdings"));
  cell.SetFontColor(Excel(color));
}

void WriteTextCell(TkvFlexCell& cell, const QString& text) { cell.SetValue(TCellValue(text)); }

void WriteNumberCell(TkvFlexCell& cell, double value) { cell.SetValue(TCellValue(value)); }

void FrameSheet(TkvXLSFile& xls, const TColorStyle& style, const std::vector<TSheetColumn>& columns,
                std::int32_t itemCount, bool totalsRow, std::int32_t freezeColumn)
{
  const std::int32_t m = std::int32_t(columns.size());
  // Row 1 is the header and items start in row 2: 10 items end in row 11, and a totals row makes
  // lastRow 12.
  const std::int32_t lastRow = itemCount + (totalsRow ? 2 : 1);
  TkvFlexRange& range = xls.Range();
  for (std::int32_t c = 1; c <= m; ++c) {
    const TSheetColumn& column = columns[std::size_t(c - 1)];
    range.GetRange(1, c, lastRow, c);
    range.BeginUpdate();
    // Right alignment wins when a column carries both flags.
    if (column.fFlags & kfRight)
      range.SetHAlignment(THFlxAlignment::right);
    else if (column.fFlags & kfCentred)
      range.SetHAlignment(THFlxAlignment::center);
    if (!column.fFormat.isEmpty())
      range.SetNumberFormat(column.fFormat);
    // Colours the whole column, header included; the header colour is set further down and must
    // come later to replace this one in row 1.
    if (column.fFlags & kfIdentity)
      range.SetBackgroundColor(style.TableListColor());
    range.EndUpdate();
    if (!(column.fFlags & kfNoAutofit))
      xls.AutofitColumns(c, c, false, kAutofitAdjustment, kMinimumWidth);
  }
  const TExcelColor line = Excel(style.TableLineColor());
  // Without columns the ranges would run from column 1 to column 0.
  if (m > 0) {
    range.GetRange(1, 1, 1, m);
    range.BeginUpdate();
    range.SetWrapText(true);
    range.SetVAlignment(TVFlxAlignment::center);
    range.SetBackgroundColor(style.TableHeaderColor());
    range.SetFontColor(Excel(style.TableHeaderFontColor()));
    range.EndUpdate();
    range.DrawBox(TFlxBorderStyle::Medium, line);
    xls.SetPrintTitleRows(1);
    range.GetRange(1, 1, lastRow, m).DrawBox(TFlxBorderStyle::Medium, line);
    if (totalsRow)
      range.GetRange(lastRow, 1, lastRow, m).DrawTotalsRow(line);
  }
  xls.FreezePanes(2, freezeColumn);
  if (itemCount > 0) {
    const TExcelColor dotted = Excel(LightenColor(ResolveColor(style.TableLineColor()), 0.5));
    // Walks over runs of neighbouring columns that are not identity columns, so the white fill and
    // dotted grid leave the list colour alone. With identity columns 1 to 3 of 6, c steps to 4,
    // end grows to 6, one range covers 4 to 6, and c becomes 7.
    for (std::int32_t c = 1; c <= m;) {
      if (columns[std::size_t(c - 1)].fFlags & kfIdentity) {
        ++c;
        continue;
      }
      std::int32_t end = c;
      // The vector counts from 0 and the sheet from 1, so columns[end] is the column after end.
      while (end < m && !(columns[std::size_t(end)].fFlags & kfIdentity))
        ++end;
      // Stops at the last item row, leaving the totals row out of the grid.
      range.GetRange(2, c, itemCount + 1, end);
      range.SetBackgroundColor(clWhite);
      range.DrawInternalHorizontal(TFlxBorderStyle::Dotted, dotted);
      range.DrawInternalVertical(TFlxBorderStyle::Dotted, dotted);
      c = end + 1;
    }
  }
}

}  // namespace reports
