/*
 * Finds the static-layer shape that holds each geography unit and account, adds up account counts
 * and numeric data per shape, and writes both results as a workbook. DoExport runs the whole path:
 * CalcMapping fills the shape lists and the totals, then the two sheet writers hand the workbook
 * on by ownership. The writers only read what CalcMapping left, so without it the shape column
 * stays blank and the totals sheet has headings but no rows. The shape lists run parallel to the
 * project's units and accounts, so changing those makes them stale until the next CalcMapping.
 */
#include "geography/FilterByStaticLayer.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include "support/Parallel.h"

#include "map/layers/StaticLayer.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/ColorStyle.h"
#include "support/Colors.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Workbook.h"

namespace {

constexpr double kAutofitAdjustment = 1.1;
// Three sections for positive, negative and zero: 1234 shows as 1,234, -5 in red, and a shape
// without accounts in a segment shows a dash.
const QString kCountFormat = QStringLiteral("#,##0;[RED]-#,##0;-");

TExcelColor Excel(TColor color) { return TExcelColor::FromColor(ResolveColor(color)); }

// Header row, name and value columns as both sheets lay them out. nameColumns
// are the columns 1..n filled with the list colour; value headers are
// right-aligned from rightFrom on.
void FrameSheet(TkvXLSFile& xls, const TColorStyle& style, int lastColumn, int rows, int nameColumns, int rightFrom)
{
  const TExcelColor line = Excel(style.TableLineColor());
  TkvFlexRange& range = xls.Range();
  // GetRange re-aims this one range object, so the calls that follow act on the cells selected
  // last.
  range.GetRange(1, 1, 1, lastColumn);
  range.BeginUpdate();
  range.SetBackgroundColor(style.TableHeaderColor());
  range.SetWrapText(true);
  range.SetVAlignment(TVFlxAlignment::center);
  range.EndUpdate();
  range.DrawBox(TFlxBorderStyle::Medium, line);
  // The totals sheet with neither segments nor data has one column and passes rightFrom 2, which
  // would select an inverted range.
  if (rightFrom <= lastColumn)
    range.GetRange(1, rightFrom, 1, lastColumn).SetHAlignment(THFlxAlignment::right);
  // Autofit measures cell contents, so the sheet must be filled before it is framed.
  xls.AutofitColumns(1, lastColumn, false, kAutofitAdjustment, 0);
  if (rows > 0) {
    range.GetRange(2, 1, rows + 1, nameColumns).SetBackgroundColor(style.TableListColor());
    if (nameColumns < lastColumn && rows > 1)
      range.GetRange(2, nameColumns + 1, rows + 1, lastColumn)
          .DrawInternalHorizontal(TFlxBorderStyle::Dotted, Excel(LightenColor(ResolveColor(style.TableLineColor()), 0.5)));
    range.GetRange(2, 1, rows + 1, lastColumn).DrawBox(TFlxBorderStyle::Medium, line);
  }
  xls.SetPrintTitleRows(1);
  xls.SetPrintGridLines(false);
  xls.SetPrintResolution(600, 600);
  xls.SetPrintFitToPages(1, 0);
  xls.SetPrintToFit(true);
  xls.SetPrintHCentered(false);
}

// The workbook with one new sheet of that name, its Normal style from the
// colour style.
std::unique_ptr<TkvXLSFile> NextSheet(std::unique_ptr<TkvXLSFile> xls, const QString& name, const TColorStyle& style)
{
  if (!xls) {
    xls = std::make_unique<TkvXLSFile>(1, true);
  } else {
    xls->AddSheet();
  }
  xls->SetActiveSheet(xls->SheetCount());
  TFlxFormat normal = xls->GetNormalStyle();
  normal.fFont.fName = style.FontName();
  // The size is held in twentieths, so 8.25 becomes 165.
  normal.fFont.fSize20 = int(std::lrint(style.FontSize() * 20.0));
  xls->SetNormalStyle(normal);
  // Sheet names must be unique in a workbook. The loop stops before the new sheet so that its
  // default name does not count as taken, and it leaves an older sheet active, so the new one has
  // to be selected again before it is named.
  QStringList used;
  for (int s = 1; s < xls->SheetCount(); ++s) {
    xls->SetActiveSheet(s);
    used << xls->SheetName();
  }
  xls->SetActiveSheet(xls->SheetCount());
  xls->SetSheetName(MakeSheetName(name, &used));
  return xls;
}

void Text(TkvXLSFile& xls, int row, int col, const QString& text) { xls.SetCellValue(row, col, TCellValue(text)); }
void Number(TkvXLSFile& xls, int row, int col, double value) { xls.SetCellValue(row, col, TCellValue(value)); }

}  // namespace

// Negative counts become 0; cast directly to size_t, -1 would ask for a gigantic vector.
TStaticData::TStaticData(const QString& name, int segmentCount, int dataCount)
    : fSegmentCount(std::size_t(std::max(0, segmentCount)), 0), fData(std::size_t(std::max(0, dataCount)), 0.0),
      fName(name)
{
}

TFilterByStaticLayer::TFilterByStaticLayer(TProject& aProject, const TStaticLayer& aStatic, const TColorStyle& aStyle)
    : Project(aProject), StaticLayer(aStatic), Style(aStyle)
{
}

TFilterByStaticLayer::~TFilterByStaticLayer() = default;

// The point lookups run in parallel, but the sums run serially, because many accounts and units
// add to the same totals object. A unit or account outside every shape keeps a null entry and
// counts nowhere. Lists and totals are rebuilt from scratch, so it can be called again.
void TFilterByStaticLayer::CalcMapping()
{
  const TSalesForceAlignment& alignment = Project.Alignment();
  const TAlignmentZipcodes& zips = alignment.Zipcode();
  const TAlignmentAccounts& accounts = alignment.Account();
  // ItemAtPoint only reads the layer; the loops write only their own slots.
  fZipList.assign(std::size_t(zips.Count()), nullptr);
  par::parallel_for(std::int32_t(0), zips.Count(), [&](std::int32_t i) {
    fZipList[std::size_t(i)] = StaticLayer.ItemAtPoint(zips.Zipcode(i)->Location());
  });
  fAccountList.assign(std::size_t(accounts.Count()), nullptr);
  par::parallel_for(std::int32_t(0), accounts.Count(), [&](std::int32_t i) {
    const TAccount& a = *accounts[i];
    fAccountList[std::size_t(i)] = StaticLayer.ItemAtPoint(a.Latitude(), a.Longitude());
  });

  const int segments = accounts.Segment().Count();
  const int data = alignment.DataDefinition().NumericCount();
  fStaticList.clear();
  fStaticDict.clear();
  fStaticDict.reserve(std::size_t(StaticLayer.Count()));
  for (int i = 0; i < StaticLayer.Count(); ++i) {
    const TStaticElement* shape = &StaticLayer.GetElement(i);
    fStaticList.push_back(std::make_unique<TStaticData>(shape->Name(), segments, data));
    // The key is the element's address, not its name, so two shapes with the same name keep
    // separate totals.
    if (!fStaticDict.emplace(shape, fStaticList.back().get()).second)
      throw std::runtime_error("List does not allow duplicates");
  }
  for (std::int32_t i = 0; i < accounts.Count(); ++i) {
    const TStaticElement* shape = fAccountList[std::size_t(i)];
    if (!shape)
      continue;
    TStaticData& totals = *fStaticDict.at(shape);
    const TAccount& a = *accounts[i];
    // An account whose segment index is out of range is left out of the counts, but its data is
    // still added below.
    if (a.SegmentIndex() >= 0 && a.SegmentIndex() < segments)
      totals.SetSegmentCount(a.SegmentIndex(), totals.GetSegmentCount(a.SegmentIndex()) + 1);
    for (int d = 0; d < data; ++d)
      totals.SetData(d, totals.GetData(d) + a.GetData(d));
  }
  for (std::int32_t i = 0; i < zips.Count(); ++i) {
    const TStaticElement* shape = fZipList[std::size_t(i)];
    if (!shape)
      continue;
    TStaticData& totals = *fStaticDict.at(shape);
    const TZipcode& zip = *zips.Zipcode(i);
    // Units add to the same slots as accounts: two accounts with 10 and 15 and a unit with 100 in
    // one series give 125.
    for (int d = 0; d < data; ++d)
      totals.SetData(d, totals.GetData(d) + zip.GetNumbericData(d));
  }
  // Sorting moves the owning pointers, not the totals, so the map's raw pointers stay valid. The
  // comparison is case-sensitive, which puts "Zeta" before "alpha"; equal names keep the layer's
  // order.
  std::stable_sort(fStaticList.begin(), fStaticList.end(), [](const auto& a, const auto& b) {
    return QStringView(a->Name()).compare(QStringView(b->Name()), Qt::CaseSensitive) < 0;
  });
}

std::unique_ptr<TkvXLSFile> TFilterByStaticLayer::WriteMappingSheet(std::unique_ptr<TkvXLSFile> xls) const
{
  const TAlignmentZipcodes& zips = Project.Alignment().Zipcode();
  xls = NextSheet(std::move(xls), zips.ShapeNamePlural(), Style);
  TkvXLSFile& x = *xls;
  Text(x, 1, 1, zips.ShapeName() + QStringLiteral(" ID"));
  Text(x, 1, 2, zips.ShapeName() + QStringLiteral(" Name"));
  Text(x, 1, 3, StaticLayer.Name());
  for (std::int32_t i = 0; i < zips.Count(); ++i) {
    const TZipcode& zip = *zips.Zipcode(i);
    Text(x, i + 2, 1, zip.ID());
    Text(x, i + 2, 2, zip.Name());
    if (i < std::int32_t(fZipList.size()) && fZipList[std::size_t(i)])
      Text(x, i + 2, 3, fZipList[std::size_t(i)]->Name());
  }
  FrameSheet(x, Style, 3, zips.Count(), 2, 3);
  return xls;
}

std::unique_ptr<TkvXLSFile> TFilterByStaticLayer::WriteTotalsSheet(std::unique_ptr<TkvXLSFile> xls) const
{
  const TSalesForceAlignment& alignment = Project.Alignment();
  const TAlignmentAccounts& accounts = alignment.Account();
  const TDataDefinition& definition = alignment.DataDefinition();
  // Without accounts the segment columns are dropped. Otherwise the count must still match the one
  // CalcMapping used, or the bounds-checked getters raise.
  const int segments = accounts.Count() > 0 ? accounts.Segment().Count() : 0;
  const int data = definition.NumericCount();
  xls = NextSheet(std::move(xls), StaticLayer.Name(), Style);
  TkvXLSFile& x = *xls;
  Text(x, 1, 1, StaticLayer.Name());
  for (int s = 0; s < segments; ++s) {
    const QString& name = accounts.Segment().GetSegment(s)->Name();
    Text(x, 1, s + 2,
         segments == 1 ? accounts.AccountPlural() : name.isEmpty() ? QStringLiteral("Unassigned") : name);
  }
  // With 2 segments and 3 series, segments take columns 2 and 3, series 4 to 6, and the last
  // column is 2 + 3 + 1 = 6.
  for (int d = 0; d < data; ++d)
    Text(x, 1, segments + d + 2, definition.GetData(d)->Name());
  const int rows = int(fStaticList.size());
  for (int r = 0; r < rows; ++r) {
    const TStaticData& totals = *fStaticList[std::size_t(r)];
    Text(x, r + 2, 1, totals.Name());
    for (int s = 0; s < segments; ++s)
      Number(x, r + 2, s + 2, totals.GetSegmentCount(s));
    for (int d = 0; d < data; ++d)
      Number(x, r + 2, segments + d + 2, totals.GetData(d));
  }
  if (rows > 0) {
    if (segments > 0)
      x.Range(2, 2, rows + 1, segments + 1).SetNumberFormat(kCountFormat);
    for (int d = 0; d < data; ++d)
      x.Range(2, segments + d + 2, rows + 1, segments + d + 2).SetNumberFormat(definition.GetData(d)->ExcelMask());
  }
  FrameSheet(x, Style, segments + data + 1, rows, 1, 2);
  return xls;
}

bool TFilterByStaticLayer::DoExport(const QString& aFileName)
{
  CalcMapping();
  std::unique_ptr<TkvXLSFile> xls = WriteTotalsSheet(WriteMappingSheet(nullptr));
  xls->SetActiveSheet(1);
  // The check comes after all computing and before the save, so a false result leaves the target
  // unwritten.
  if (!EnsureFileClosed(aFileName))
    return false;
  xls->Save(aFileName);
  return true;
}

QString FilterWorkbookName(const QString& fileName)
{
  // The x is appended to the name as typed, so "Plan.XLS" becomes "Plan.XLSx"; other names pass
  // unchanged. DoExport does not apply this itself.
  if (QFileInfo(fileName).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
    return fileName + QLatin1Char('x');
  return fileName;
}
