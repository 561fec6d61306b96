// The workbooks of a batch export: the national report and the region and
// district workbooks, written through the table views, and the territory
// workbook, written sheet by sheet.

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "docexport/BatchExport.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Collation.h"
#include "support/ColorStyle.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Workbook.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TableSheet.h"
#include "views/TerritoryParts.h"
#include "views/TerritoryTableView.h"

namespace {

constexpr double kCommentAspect = 1.6183;
// The Summary and Contiguous Parts sheets pass this as the last argument of AutofitColumns; the
// two list sheets pass 0 there through FitColumnsAndHeading.
constexpr int kMinColumnWidth = 1856;
// The three sections are for positive, negative and zero values: 1234 shows as 1,234, -1234 as a
// red -1,234 and 0 as a dash.
const QString kCountFormat = QStringLiteral("#,##0;[RED]-#,##0;-");
const QString kCommentAuthor = QStringLiteral("Terivane");

// The colour goes through ResolveColor first, so style colours and plain literals such as 0x808080
// can both be passed in.
TExcelColor Excel(TColor color) { return TExcelColor::FromColor(ResolveColor(color)); }

// One label and value row of the summary.
struct TSummaryRow {
  QString fLabel;
  // An empty value leaves the cell in column 2 unwritten, yet the row keeps its label, shading and
  // place inside the box.
  TCellValue fValue;
  // A number format for column 2; an empty string means that none is set.
  QString fFormat;
};

TCellValue Text(const QString& text) { return TCellValue(text); }

// Each column fitted to its contents, then the heading row of a list sheet:
// a medium box in the line colour on the header colour, wrapped, centred
// vertically.
void FitColumnsAndHeading(TkvXLSFile& x, int last, const TColorStyle& style)
{
  // The widths come from what the cells hold at this moment, so the callers write the heading and
  // all rows before they call this function.
  for (int c = 1; c <= last; ++c)
    x.AutofitColumns(c, c, false, 1.1, 0);
  TkvFlexRange& header = x.Range(1, 1, 1, last);
  header.BeginUpdate();
  header.SetBackgroundColor(style.TableHeaderColor());
  header.SetWrapText(true);
  header.SetVAlignment(TVFlxAlignment::center);
  header.EndUpdate();
  x.Range(1, 1, 1, last).DrawBox(TFlxBorderStyle::Medium, Excel(style.TableLineColor()));
}
TCellValue Number(double value) { return TCellValue(value); }

} // namespace

// The message joins file and reason for a plain std::exception handler, while both are also kept
// apart so that TerritoryWorkbook can hand them to Failed separately.
EWorkbookSaveError::EWorkbookSaveError(const QString& file, const QString& reason)
    : std::runtime_error(
          QStringLiteral("The workbook %1 could not be saved: %2").arg(file, reason).toStdString()),
      fFile(file), fReason(reason)
{
}

// Writes one territory's workbook through a temporary batch export that has no output folder. Pass
// a non-empty fileName: it makes CreateTerritoryExcel skip the folder steps, while an empty one
// would make it build a path from the missing folder. The result is false when the file could not
// be made closed; a failed save reaches the caller as EWorkbookSaveError.
bool CreateTerritoryWorkbook(TSalesForceAlignment& alignment, const TGeoBox& defaultZoom,
                             TTerritoryMapView* territoryMapView, TPreferences* preferences, TTerritory* territory,
                             const QString& fileName)
{
  TBatchExport batch(QString(), &alignment, defaultZoom, territoryMapView, nullptr, nullptr, preferences);
  batch.Prepare();
  return batch.CreateTerritoryExcel(territory, fileName);
}

// --- shared steps ---

const TColorStyle& TBatchExport::Style() const { return CurrentColorStyle(fPreferences); }

void TBatchExport::OnMainThread(const std::function<void()>& work)
{
  // The callback has to finish the work before it returns, because WriteGroupSheets passes a
  // lambda that holds references to its locals. Without a callback the work runs directly on the
  // calling thread.
  if (fOnMainThread)
    fOnMainThread(work);
  else
    work();
}

// The first call creates the workbook and uses the sheet it comes with; later calls append one.
// Sheet numbers start at 1, so after the second call SheetCount() is 2 and sheet 2 becomes active.
// The cell writes that follow go to the active sheet, so each sheet has to be finished before the
// next call.
void TBatchExport::AddSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style)
{
  if (!xls) {
    xls = NewTableWorkbook(style);
    return;
  }
  xls->AddSheet();
  xls->SetActiveSheet(xls->SheetCount());
}

void TBatchExport::SetupPage(TkvXLSFile& xls) const
{
  // Letter is the default when there are no preferences. Any ExportPaperSize other than 1 ends up
  // with code 9, so a further paper size would need its own case here.
  const bool letter = !fPreferences || fPreferences->ExportPaperSize() == 1;
  xls.SetPrintPaperSize(letter ? 1 : 9);
  xls.SetPrintGridLines(false);
  xls.SetPrintResolution(600, 600);
  xls.SetPrintToFit(true);
  // One page wide and as many pages tall as the rows need; the 0 leaves the height open. It takes
  // effect together with SetPrintToFit(true).
  xls.SetPrintFitToPages(1, 0);
  xls.SetPrintHCentered(false);
}

// --- group workbooks ---

bool TBatchExport::WriteGroupSheets(std::unique_ptr<TkvXLSFile>& xls, const TSimpleTerritoryList* territories,
                                    const TDistrictPtrList* districts, const TRegionPtrList* regions)
{
  const TColorStyle& style = Style();
  // Collects the sheet names given so far and is handed to MakeSheetName, so that names stay
  // distinct within this workbook. Each workbook starts with an empty list.
  QStringList used;
  bool written = false;
  // The list is taken by value, so the sort by ID below leaves the caller's list in its own order.
  const auto sheet = [&](auto* view, auto list, const QString& plural) {
    // An empty list adds no sheet. If all lists are empty the workbook is not even created and xls
    // stays null.
    if (list.empty())
      return;
    // A missing view matters only once there are rows to write, so an export without regions, for
    // example, runs without a region table view.
    if (!view)
      throw std::runtime_error(
          QStringLiteral("There is no table view for the sheet of %1").arg(plural).toStdString());
    AddSheet(xls, style);
    xls->SetSheetName(MakeSheetName(plural, &used));
    CollateSortByID(list);
    TkvXLSFile& book = *xls;
    // The table views belong to the GUI, while the export may run on a worker thread. Refresh and
    // save go over in one piece of work, so the view is brought up to date right before it writes
    // the list.
    OnMainThread([&] {
      view->RefreshView();
      view->SaveToExcel(book, list, style);
    });
    written = true;
  };
  if (territories)
    sheet(fTerritoryTableView, *territories, TerritoryNamePlural());
  if (districts)
    sheet(fDistrictTableView, *districts, DistrictNamePlural());
  if (regions)
    sheet(fRegionTableView, *regions, RegionNamePlural());
  // With the null xls the callers pass in, false means that it is still null, so they must test
  // the result before they dereference it.
  return written;
}

void TBatchExport::SaveGroupWorkbook(TkvXLSFile& xls, const QString& folder, const QString& file, bool makeFolder)
{
  // Adding sheets left the last one active; this makes the file open on the first.
  xls.SetActiveSheet(1);
  // File names are built from region and district names, so the finished path is checked against
  // the output folder. The check comes before mkpath, so a path outside leaves no folder behind
  // either.
  if (fFolder.isEmpty() || !IsPathInside(file, fFolder))
    throw std::runtime_error(
        QStringLiteral("The workbook %1 would lie outside the output folder").arg(file).toStdString());
  if (makeFolder && !QDir().mkpath(folder))
    throw std::runtime_error(QStringLiteral("The folder %1 could not be created").arg(folder).toStdString());
  // A file that cannot be made closed is skipped: the method returns normally and nothing is
  // saved.
  if (!EnsureClosed(file))
    return;
  try {
    xls.Save(file);
  } catch (const std::exception& e) {
    // The library's exception is replaced by one that carries the file name, which lets a handler
    // tell a failed save from other errors.
    throw EWorkbookSaveError(file, QString::fromUtf8(e.what()));
  }
}

// Uses the complete lists of the alignment, whereas the region and district workbooks take the
// selected entries. An alignment with no territories, districts and regions gives no file.
void TBatchExport::CreateNationalReport()
{
  std::unique_ptr<TkvXLSFile> xls;
  TSimpleTerritoryList territories = fAlignment->Territory().List();
  TDistrictPtrList districts = fAlignment->District().List();
  TRegionPtrList regions = fAlignment->Region().List();
  if (!WriteGroupSheets(xls, &territories, &districts, &regions))
    return;
  SaveGroupWorkbook(*xls, fFolder, fFolder + Name(QStringLiteral("National Report"), QStringLiteral(".xlsx")), true);
}

// A null region stands for the districts that belong to no region; the file then takes its name
// from UnassignedDistrictsCaption. The workbook has a territory and a district sheet, each left
// out when its list is empty, and no file is written when both are.
void TBatchExport::CreateRegionExcel(const TCustomRegion* region)
{
  std::unique_ptr<TkvXLSFile> xls;
  const TSimpleTerritoryList territories = SelectedRegionTerritories(region);
  const TDistrictPtrList districts = SelectedDistricts(region);
  if (!WriteGroupSheets(xls, &territories, &districts, nullptr))
    return;
  const QString folder = RegionFolder(region);
  const QString name = region ? region->FullName() : UnassignedDistrictsCaption();
  SaveGroupWorkbook(*xls, folder, folder + Name(name, QStringLiteral(".xlsx")), true);
}

// Works like CreateRegionExcel one level down: a null district stands for the unassigned
// territories, and a district without selected territories gives no file.
void TBatchExport::CreateDistrictExcel(const TCustomDistrict* district)
{
  std::unique_ptr<TkvXLSFile> xls;
  const TSimpleTerritoryList territories = SelectedTerritories(district);
  if (!WriteGroupSheets(xls, &territories, nullptr, nullptr))
    return;
  const QString folder = DistrictFolder(district);
  const QString name = district ? district->FullName() : UnassignedTerritoriesCaption();
  SaveGroupWorkbook(*xls, folder, folder + Name(name, QStringLiteral(".xlsx")), true);
}

// --- the territory workbook ---

void TBatchExport::TerritoryWorkbook(TTerritory* territory)
{
  // Only a failed save is turned into a recorded failure here, so that the run can go on; other
  // exceptions leave the method. The false result for a skipped file is not used.
  try {
    CreateTerritoryExcel(territory, QString());
  } catch (const EWorkbookSaveError& e) {
    Failed(e.File(), e.Reason());
  }
}

// Builds the sheets in the order Summary, accounts, zipcodes, Map, Contiguous Parts, then saves.
// Returns false when the target is not writable or cannot be made closed, and throws
// EWorkbookSaveError when the save itself fails.
bool TBatchExport::CreateTerritoryExcel(TTerritory* xTerritory, const QString& AFileName)
{
  QString file = AFileName;
  // An explicit file name is used as given, without the folder and Writable steps.
  if (file.isEmpty()) {
    const QString folder = TerritoryFolder(xTerritory);
    file = folder + Name(xTerritory->FullName(), QStringLiteral(".xlsx"));
    // Without an output folder nothing is written relative to it.
    if (!Writable(folder, file))
      return false;
  }
  const TColorStyle& style = Style();
  std::unique_ptr<TkvXLSFile> xls;
  QStringList used;
  WriteSummarySheet(xls, style, used, xTerritory);
  WriteAccountSheet(xls, style, used, xTerritory);
  WriteZipcodeSheet(xls, style, used, xTerritory);
  // A picture already in fPNG is reused instead of drawn again, so by this point it must be that
  // of xTerritory. This has to come before WriteMapSheet, which only reads the picture.
  if (!fPNG || fPNG->isNull())
    DrawTerritoryPicture(xTerritory, TPictureUse::puSlides, QStringLiteral("Picture of ") + xTerritory->FullName());
  WriteMapSheet(xls, style, used);
  WritePartsSheet(xls, style, used, xTerritory);
  SetupPage(*xls);
  xls->SetActiveSheet(1);
  // Asked last, right before the save, so the file has little time to be opened again while the
  // sheets are built.
  if (!EnsureClosed(file))
    return false;
  try {
    xls->Save(file);
  } catch (const std::exception& e) {
    throw EWorkbookSaveError(file, QString::fromUtf8(e.what()));
  }
  return true;
}

// The rows are first gathered into four lists and then written by one routine, so that all blocks
// share the same layout and a new row needs just one more push_back.
void TBatchExport::WriteSummarySheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                                     TTerritory* territory)
{
  AddSheet(xls, style);
  TkvXLSFile& x = *xls;
  x.SetSheetName(MakeSheetName(QStringLiteral("Summary"), &used));
  const TSalesForceAlignment& a = *fAlignment;
  const TSalesRepList& people = a.Rep();
  const TAlignmentZipcodes& zips = a.Zipcode();
  const QString none;

  // The first block: the territory, its representative, district and region.
  std::vector<TSummaryRow> names;
  const QString tWord = TerritoryName();
  names.push_back({tWord + QStringLiteral(" Name:"), Text(territory->Name()), none});
  names.push_back({tWord + QStringLiteral(" ID:"), Text(territory->ID()), none});
  // Adds a name row and an ID row even when rep is null, with empty values then. The ID is also
  // left empty when it equals the name: a representative with name and ID "T100" shows "T100"
  // once.
  const auto person = [&](const QString& nameLabel, const QString& idLabel, const TCustomRep* rep) {
    names.push_back({nameLabel, rep ? Text(rep->Name()) : TCellValue(), none});
    names.push_back({idLabel, rep && rep->Name() != rep->ID() ? Text(rep->ID()) : TCellValue(), none});
  };
  person(people.RepsCalled(), people.RepsCalled() + QStringLiteral(" ID:"), territory->Rep());
  const auto* district = static_cast<const TDistrict*>(territory->District());
  // The test is whether the alignment has districts at all, not whether this territory has one. An
  // unassigned territory therefore keeps the rows with empty values, and the workbooks of one
  // alignment have the same rows.
  if (a.District().Count() > 0) {
    names.push_back({QStringLiteral("Assigned ") + DistrictName() + QStringLiteral(":"),
                     district ? Text(district->Name()) : TCellValue(), none});
    names.push_back({DistrictName() + QStringLiteral(" ID:"), district ? Text(district->ID()) : TCellValue(), none});
    person(people.DMsCalled() + QStringLiteral(":"), people.DMsCalled() + QStringLiteral(" ID:"),
           district ? district->Manager() : nullptr);
  }
  if (a.Region().Count() > 0) {
    // The region is reached through the district, so a territory without a district has no region
    // either.
    const auto* region = district ? static_cast<const TRegion*>(district->Region()) : nullptr;
    names.push_back({QStringLiteral("Assigned ") + RegionName() + QStringLiteral(":"),
                     region ? Text(region->Name()) : TCellValue(), none});
    names.push_back({RegionName() + QStringLiteral(" ID:"), region ? Text(region->ID()) : TCellValue(), none});
    person(people.RMsCalled() + QStringLiteral(":"), people.RMsCalled() + QStringLiteral(" ID:"),
           region ? region->Manager() : nullptr);
  }

  // The statistics.
  std::vector<TSummaryRow> statistics;
  statistics.push_back({QStringLiteral("Assigned ") + zips.ShapeNamePlural() + QStringLiteral(":"),
                        Number(territory->Zipcodes().Count()), kCountFormat});
  statistics.push_back({QStringLiteral("Assigned ") + a.Account().AccountPlural() + QStringLiteral(":"),
                        Number(territory->Accounts().Count()), kCountFormat});
  // Area() is in square miles and is converted for metric output only. The unit is literal text in
  // the number format, so the cell still holds a plain number.
  if (fInches)
    statistics.push_back({QStringLiteral("Area:"), Number(territory->Area()), QStringLiteral("#,##0 \" miles²\"")});
  else
    statistics.push_back({QStringLiteral("Area:"), Number(SquareMilesToSquareKilometers(territory->Area())),
                          QStringLiteral("#,##0 \" km²\"")});
  // The percent format multiplies by 100 for display, so 0.42 shows as 42%.
  statistics.push_back({QStringLiteral("Compactness:"), Number(territory->Compactness()), QStringLiteral("#,##0%")});

  // The accounts by segment.
  std::vector<TSummaryRow> segments;
  const TSegmentList& segmentList = a.Account().Segment();
  // The same index addresses the segment list and the territory's counts. A segment with an empty
  // name is shown as "Unassigned".
  for (std::int32_t i = 0; i < segmentList.Count(); ++i) {
    const QString name = segmentList.GetSegment(i)->Name();
    segments.push_back({name.isEmpty() ? QStringLiteral("Unassigned") : name, Number(territory->GetSegmentCount(i)),
                        kCountFormat});
  }

  // The territory's data.
  std::vector<TSummaryRow> data;
  const TDataDefinition& dd = a.DataDefinition();
  for (std::int32_t i = 0; i < dd.NumericCount(); ++i)
    data.push_back({dd.GetData(i)->Name(), Number(territory->GetData(i)), dd.GetData(i)->ExcelMask()});

  int row = 1;
  // Writes one block and moves the shared row on, so the call order is the order on the sheet.
  // Without districts and regions the names fill rows 1 to 4 and leave row at 5; the statistics
  // then leave row 5 empty, put their heading in row 6 and their values in rows 7 to 10.
  const auto block = [&](const QString& heading, const std::vector<TSummaryRow>& rows, bool rightAligned) {
    if (!heading.isEmpty()) {
      ++row; // one empty row before
      x.Cell(row, 1).SetValue(Text(heading));
      x.Cell(row, 1).SetFontStyle(TFlxFontStyleSet{TFlxFontStyle::Bold});
      ++row;
    }
    const int first = row;
    for (const TSummaryRow& r : rows) {
      x.Cell(row, 1).SetValue(Text(r.fLabel));
      if (!r.fValue.IsEmpty())
        x.Cell(row, 2).SetValue(r.fValue);
      if (!r.fFormat.isEmpty())
        x.Cell(row, 2).SetNumberFormat(r.fFormat);
      ++row;
    }
    const int last = row - 1;
    // A block without rows keeps its heading but gets no shading or lines, since its range would
    // end before it starts.
    if (last < first)
      return;
    x.Range(first, 1, last, 1).SetBackgroundColor(style.TableListColor());
    if (rightAligned)
      x.Range(first, 2, last, 2).SetHAlignment(THFlxAlignment::right);
    // Shades every second value cell from the first on, so rows 7 and 9 in a block of rows 7 to
    // 10.
    for (int r = first; r <= last; r += 2)
      x.Range(r, 2, r, 2).SetBackgroundColor(style.TableHighlightColor());
    x.Range(first, 2, last, 2).DrawInternalHorizontal(TFlxBorderStyle::Dotted, Excel(0x808080));
    x.Range(first, 1, last, 2).DrawBox(TFlxBorderStyle::Thin, Excel(style.TableLineColor()));
  };
  // The names block asks for right alignment because its values are text, which a spreadsheet puts
  // on the left; the other blocks hold numbers, which go right by themselves.
  block(QString(), names, true);
  block(tWord + QStringLiteral(" Statistics"), statistics, false);
  block(a.Account().AccountPlural(), segments, false);
  block(tWord + QStringLiteral(" Data"), data, false);
  x.AutofitColumns(1, 2, false, 1.2, kMinColumnWidth);
  SetupPage(x);
}

void TBatchExport::WriteAccountSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                                     TTerritory* territory)
{
  AddSheet(xls, style);
  TkvXLSFile& x = *xls;
  const TSalesForceAlignment& a = *fAlignment;
  const TAlignmentAccounts& accounts = a.Account();
  const TAlignmentZipcodes& zips = a.Zipcode();
  const TDataDefinition& dd = a.DataDefinition();
  x.SetSheetName(MakeSheetName(accounts.AccountPlural(), &used));

  // The order fixes the column numbers used below: 1 to 10 are these headings, text fields start
  // at 11 and numeric fields follow them. A heading inserted here shifts the cell comments, the
  // text(...) calls, the alignment split after column 7 and the Yes format on column 9.
  QStringList headings = {QStringLiteral("ID"),   QStringLiteral("Name"),  QStringLiteral("Street"),
                          QStringLiteral("Street 2"), QStringLiteral("City"), QStringLiteral("State"),
                          zips.ShapeName(),       QStringLiteral("Segment"), QStringLiteral("Override"),
                          TerritoryName()};
  const std::int32_t texts = dd.AccountTextCount();
  for (std::int32_t i = 0; i < texts; ++i)
    headings.append(dd.AccountTextData(i)->Name());
  // The account numeric fields with their place among all numeric fields.
  std::vector<std::pair<const TDataDefinitionElement*, std::int32_t>> fields;
  for (std::int32_t i = 0; i < dd.AccountDataCount(false); ++i) {
    const TDataDefinitionElement* element = dd.GetAccountData(i);
    fields.emplace_back(element, dd.IndexOf(element));
    headings.append(element->Name());
  }
  // With 2 text fields and 3 numeric fields this is 15: columns 11 and 12 hold the texts, 13 to 15
  // the numbers.
  const int last = int(headings.size());
  for (int c = 1; c <= last; ++c)
    x.Cell(1, c).SetValue(Text(headings[c - 1]));
  x.Cell(1, 9).AddComment(QStringLiteral("An Override ") + accounts.AccountName() +
                              QStringLiteral(" is one which is assigned to a different territory than the ") +
                              zips.ShapeName() + QStringLiteral(" in which it is located"),
                          kCommentAuthor, kCommentAspect);
  x.Cell(1, 10).AddComment(QStringLiteral("This is the ") + TerritoryName().toLower() +
                               QStringLiteral(" where the override resides"),
                           kCommentAuthor, kCommentAspect);

  int row = 2;
  for (TAccount* account : territory->Accounts().Items()) {
    // Empty strings leave the cell unwritten. The row is captured by reference and stays the same
    // until the end of the loop body.
    const auto text = [&](int c, const QString& value) {
      if (!value.isEmpty())
        x.Cell(row, c).SetValue(Text(value));
    };
    text(1, account->ID());
    text(2, account->Name());
    text(3, account->StreetAddress());
    text(4, account->StreetAddress2());
    text(5, account->City());
    text(6, account->State());
    TZipcode* host = account->HostZip();
    // The ID of the zipcode the account lies in comes first; the account's own zipcode text is the
    // fallback when there is no such zipcode.
    text(7, host ? host->ID() : account->Zipcode());
    text(8, account->Segment());
    const bool overrides = account->IsOverride();
    // Stored as 1 or 0 and shown as Yes or a dash by the format set on column 9 below, so the
    // column can still be summed or filtered as numbers.
    x.Cell(row, 9).SetValue(Number(overrides ? 1 : 0));
    // Column 10 stays empty for accounts that are no override, and for overrides without a host
    // zipcode.
    if (overrides && host)
      text(10, host->Territory() ? host->Territory()->ID() : QStringLiteral("Unassigned"));
    const QStringList& values = account->TextData();
    // An account may hold fewer texts than there are defined fields, so both limits are needed.
    // The numeric columns below count from texts, not from values.size(), and so stay aligned in
    // short rows.
    for (std::int32_t i = 0; i < texts && i < values.size(); ++i)
      text(11 + i, values[i]);
    for (std::size_t f = 0; f < fields.size(); ++f)
      x.Cell(row, 11 + texts + int(f)).SetValue(Number(account->GetData(fields[f].second)));
    ++row;
  }
  // Without accounts this is 1: the heading is still formatted, and the body steps behind lastRow
  // >= 2 are skipped.
  const int lastRow = row - 1;

  FitColumnsAndHeading(x, last, style);
  x.Range(1, 1, lastRow, 7).SetHAlignment(THFlxAlignment::left);
  x.Range(1, 8, lastRow, last).SetHAlignment(THFlxAlignment::right);
  if (lastRow >= 2) {
    x.Range(2, 1, lastRow, 7).SetBackgroundColor(style.TableListColor());
    x.Range(2, 9, lastRow, 9).SetNumberFormat(QStringLiteral("\"Yes\";\"-\";\"-\""));
    x.Range(2, 8, lastRow, last)
        .DrawInternalHorizontal(TFlxBorderStyle::Dotted, Excel(LightenColor(ResolveColor(style.TableLineColor()), 0.5)));
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const int c = 11 + texts + int(f);
      x.Range(2, c, lastRow, c).SetNumberFormat(fields[f].first->ExcelMask());
    }
    x.Range(2, 1, lastRow, last).DrawBox(TFlxBorderStyle::Medium, Excel(style.TableLineColor()));
  }
  // Repeats the heading row on every printed page.
  x.SetPrintTitleRows(1);
  x.SetPrintOrientation(TPrintOrientation::Landscape);
  SetupPage(x);
}

void TBatchExport::WriteZipcodeSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                                     TTerritory* territory)
{
  AddSheet(xls, style);
  TkvXLSFile& x = *xls;
  const TSalesForceAlignment& a = *fAlignment;
  const TAlignmentZipcodes& zips = a.Zipcode();
  const TDataDefinition& dd = a.DataDefinition();
  x.SetSheetName(MakeSheetName(zips.ShapeNamePlural(), &used));

  std::vector<std::pair<const TDataDefinitionElement*, std::int32_t>> fields;
  for (std::int32_t i = 0; i < dd.ZipDataCount(false); ++i) {
    const TDataDefinitionElement* element = dd.GetZipData(i);
    // The position among all numeric fields is kept because GetNumbericData takes that index, not
    // the one within the zipcode fields.
    fields.emplace_back(element, dd.IndexOf(element));
  }
  // Without numeric fields this is 2, and the steps for columns 3 onwards are guarded by last >= 3
  // so that they get no reversed range.
  const int last = 2 + int(fields.size());
  x.Cell(1, 1).SetValue(Text(zips.ShapeName()));
  x.Cell(1, 2).SetValue(Text(QStringLiteral("Name")));
  for (std::size_t f = 0; f < fields.size(); ++f)
    x.Cell(1, 3 + int(f)).SetValue(Text(fields[f].first->Name()));
  int row = 2;
  for (TZipcode* zip : territory->Zipcodes().Items()) {
    x.Cell(row, 1).SetValue(Text(zip->ID()));
    if (!zip->Name().isEmpty())
      x.Cell(row, 2).SetValue(Text(zip->Name()));
    for (std::size_t f = 0; f < fields.size(); ++f)
      x.Cell(row, 3 + int(f)).SetValue(Number(zip->GetNumbericData(fields[f].second)));
    ++row;
  }
  const int lastRow = row - 1;

  FitColumnsAndHeading(x, last, style);
  if (last >= 3)
    x.Range(1, 3, 1, last).SetHAlignment(THFlxAlignment::right);
  if (lastRow >= 2) {
    x.Range(2, 1, lastRow, 2).SetBackgroundColor(style.TableListColor());
    if (last >= 3) {
      x.Range(2, 3, lastRow, last)
          .DrawInternalHorizontal(TFlxBorderStyle::Dotted,
                                  Excel(LightenColor(ResolveColor(style.TableLineColor()), 0.5)));
      for (std::size_t f = 0; f < fields.size(); ++f)
        x.Range(2, 3 + int(f), lastRow, 3 + int(f)).SetNumberFormat(fields[f].first->ExcelMask());
    }
    x.Range(2, 1, lastRow, last).DrawBox(TFlxBorderStyle::Medium, Excel(style.TableLineColor()));
  }
  x.SetPrintTitleRows(1);
  SetupPage(x);
}

void TBatchExport::WriteMapSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used)
{
  AddSheet(xls, style);
  xls->SetSheetName(MakeSheetName(QStringLiteral("Map"), &used));
  // A picture that failed is counted already; the sheet stays empty.
  if (const QByteArray& png = PictureBytes(); !png.isEmpty())
    xls->AddImage(1, 1, png);
}

// Lays the parts out side by side: labels in column 1, then one column per part with number, name,
// area and the zipcode IDs from row 4 down.
void TBatchExport::WritePartsSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                                   TTerritory* territory)
{
  AddSheet(xls, style);
  TkvXLSFile& x = *xls;
  const TAlignmentZipcodes& zips = fAlignment->Zipcode();
  x.SetSheetName(MakeSheetName(QStringLiteral("Contiguous Parts"), &used));
  TTerritoryPartsList parts;
  parts.Execute(territory, zips.ShapeName(), zips.ShapeNamePlural(), fInches, true);

  x.Cell(1, 1).SetValue(Text(QStringLiteral("Number:")));
  x.Cell(2, 1).SetValue(Text(QStringLiteral("Name:")));
  x.Cell(3, 1).SetValue(Text(fInches ? QStringLiteral("Area (miles²):") : QStringLiteral("Area (km²):")));
  x.Cell(4, 1).SetValue(Text(zips.ShapeNamePlural() + QStringLiteral(":")));
  const int p = parts.Count();
  int m = 0;
  for (int i = 0; i < p; ++i) {
    TTerritoryPart* part = parts.GetPart(i);
    const int c = i + 2;
    x.Cell(1, c).SetValue(Number(i + 1));
    x.Cell(2, c).SetValue(Text(part->Name()));
    x.Cell(3, c).SetValue(Number(fInches ? part->Area() : SquareMilesToSquareKilometers(part->Area())));
    int r = 4;
    for (const TZipcode* zip : part->Zipcodes())
      x.Cell(r++, c).SetValue(Text(zip->ID()));
    // Keeps the length of the longest part, which sets the height of the whole table.
    m = std::max(m, int(part->Zipcodes().size()));
    x.AutofitColumns(c, c, false, 1.2, kMinColumnWidth);
  }
  x.AutofitColumns(1, 1, false, 1.2, kMinColumnWidth);

  const int lastCol = p + 1;
  // The IDs start in row 4, so a longest part of 5 zipcodes ends in row 8. With m at 0 the table
  // is just the three label rows.
  const int lastRow = m + 3;
  const TExcelColor title = Excel(style.TitleLineColor());
  // The whole table is coloured first, then the body and the heading row are painted over it, so
  // column 1 below the heading keeps the list colour. The order of these three steps matters.
  TkvFlexRange& all = x.Range(1, 1, lastRow, lastCol);
  all.BeginUpdate();
  all.SetBackgroundColor(style.TableListColor());
  all.SetHAlignment(THFlxAlignment::right);
  all.EndUpdate();
  // Without parts lastCol is 1, and a body starting at column 2 would be a reversed range.
  if (p > 0) {
    TkvFlexRange& body = x.Range(2, 2, lastRow, lastCol);
    body.BeginUpdate();
    body.SetBackgroundColor(clWhite);
    body.SetHAlignment(THFlxAlignment::right);
    body.EndUpdate();
    x.Range(2, 2, lastRow, lastCol).DrawInternalHorizontal(TFlxBorderStyle::Dashed, Excel(0xC0C0C0));
    x.Range(2, 2, lastRow, lastCol).DrawInternalVertical(TFlxBorderStyle::Dashed, Excel(0xC0C0C0));
    x.Range(3, 2, 3, lastCol).SetNumberFormat(QStringLiteral("#,##0.0"));
  }
  TkvFlexRange& header = x.Range(1, 1, 1, lastCol);
  header.BeginUpdate();
  header.SetBackgroundColor(style.TableHeaderColor());
  header.SetFontColor(Excel(style.TableHeaderFontColor()));
  header.EndUpdate();
  x.Range(1, 1, 1, lastCol).DrawBox(TFlxBorderStyle::Thin, title);
  x.Range(1, 1, 3, lastCol).DrawBox(TFlxBorderStyle::Thin, title);
  // The boxes share edges, so the medium outer frame is drawn last and the thin ones do not
  // replace it.
  x.Range(1, 1, lastRow, lastCol).DrawBox(TFlxBorderStyle::Medium, title);
  // Row 4 and column 2 are the first to scroll, so the three top rows and the labels stay in view.
  x.FreezePanes(4, 2);
  SetupPage(x);
}
