/*
 * Builds an Excel workbook from the project's alignment, with override accounts, counties and the
 * zip codes that differ from their county. SaveToFile drives it all: it creates the workbook in
 * xls, selects a sheet, lets one of the sheet writers fill it, and saves at the end. The county
 * sheet must be written before the zip code sheet, because AssignCounties fills fCountyMap,
 * against which the zip codes are then compared. The sheet writers and their helpers use xls,
 * which exists only while SaveToFile runs.
 */
#include "export/ClientExport.h"

#include <algorithm>

#include "geometry/GeoShape.h"
#include "map/layers/StaticLayer.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Workbook.h"

namespace {

// This is an Excel number format, where mm beside years and days means the month; QDate::toString
// needs MM for that, as in DefaultFileName.
const QString kDateFormat = QStringLiteral("yyyy-mm-dd");

QDateTime Midnight(const QDate& date) { return QDateTime(date, QTime(0, 0)); }

// Counts per territory in a fixed order of arrival; the first territory to
// reach the top count stays the best.
class TBestTerritory {
public:
  // A tie does not replace the leader. For the arrivals A, B, B, A the best is A at 1, then B at
  // 2, and the second A only equals 2, so B stays. Callers must therefore count in zip-code order
  // to get a repeatable result.
  void Count(TTerritory* territory)
  {
    const int count = ++fCounts[territory];
    if (count > fBestCount) {
      fBestCount = count;
      fBest = territory;
    }
  }
  TTerritory* Best() const { return fBest; }
  bool Any() const { return fBestCount > 0; }

private:
  QHash<TTerritory*, int> fCounts;
  TTerritory* fBest = nullptr;
  // Starts below every real count, so before the first Count the best territory is null and Any is
  // false.
  int fBestCount = -1;
};

}  // namespace

QString VarnokeSpeciesText(TVarnokeSpecies species)
{
  return species == varnokeSwine ? QStringLiteral("Swine") : QStringLiteral("Pet");
}

TVarnokeSynygy::TVarnokeSynygy(TProject& project, TVarnokeSpecies species)
    : fProject(project), fStartDate(QDate::currentDate()), fEndDate(9999, 12, 31), fSpecies(species)
{
}

TVarnokeSynygy::~TVarnokeSynygy() = default;

QString TVarnokeSynygy::DefaultFileName(TVarnokeSpecies species, const QDate& today)
{
  return MakeValidFilePath(QStringLiteral("Varnoke ") + VarnokeSpeciesText(species) + QStringLiteral(" Synygy Upload (") +
                               today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(").xlsx"),
                           true);
}

// The result runs parallel to ZipcodeList: entry i belongs to zip code i and is null when no
// county holds its location or no layer is set. The point lookups run once and are kept until
// fZipCountiesValid is cleared, so a change of layer or zip codes shows only after that.
const std::vector<TStaticElement*>& TVarnokeSynygy::ZipCounties()
{
  if (!fZipCountiesValid) {
    const auto& zips = fProject.Alignment().Zipcode().ZipcodeList();
    fZipCounties.assign(zips.size(), nullptr);
    if (fCountyLayer)
      for (std::size_t i = 0; i < zips.size(); ++i)
        fZipCounties[i] = fCountyLayer->ItemAtPoint(zips[i]->Location());
    fZipCountiesValid = true;
  }
  return fZipCounties;
}

// Works in two passes: zip codes vote for the county whose shape holds them, then each county
// without a vote takes a vote among the zip codes in its bounding box. It needs no workbook, so it
// can also be called by itself and read through CountyAssignment.
void TVarnokeSynygy::AssignCounties()
{
  fCountyAssignment.clear();
  fCountyMap.clear();
  fZipCountiesValid = false;
  if (!fCountyLayer)
    return;
  const auto& zips = fProject.Alignment().Zipcode().ZipcodeList();
  const std::vector<TStaticElement*>& counties = ZipCounties();

  // Inside each county's shape, counted in zip-code order.
  QHash<const TStaticElement*, TBestTerritory> inside;
  // Unassigned zip codes cast no vote, so a county holding only those gets no entry here and goes
  // on to the box count.
  for (std::size_t i = 0; i < zips.size(); ++i)
    if (TTerritory* t = zips[i]->Territory(); t && counties[i])
      inside[counties[i]].Count(t);

  // The assigned zip codes by longitude, for the box counts of the counties
  // whose shape holds none.
  struct TEntry {
    double fLongitude;
    std::size_t fIndex;
  };
  std::vector<TEntry> byLongitude;
  byLongitude.reserve(zips.size());
  for (std::size_t i = 0; i < zips.size(); ++i)
    if (zips[i]->Territory())
      byLongitude.push_back({zips[i]->Location().Longitude(), i});
  // Equal longitudes are ordered by index, which makes the order complete and the same on every
  // run.
  std::sort(byLongitude.begin(), byLongitude.end(), [](const TEntry& a, const TEntry& b) {
    return a.fLongitude < b.fLongitude || (a.fLongitude == b.fLongitude && a.fIndex < b.fIndex);
  });

  fCountyAssignment.reserve(std::size_t(fCountyLayer->Count()));
  std::vector<std::size_t> inBox;
  for (int e = 0; e < fCountyLayer->Count(); ++e) {
    TStaticElement* county = &fCountyLayer->GetElement(e);
    TTerritory* territory = nullptr;
    const auto found = inside.constFind(county);
    if (found != inside.constEnd() && found->Any()) {
      territory = found->Best();
    } else {
      const TGeoBox& box = county->Shape().Box();
      // The binary search finds the first zip code at or east of the box's western edge, and the
      // loop stops past the eastern edge, so only that band is tested for latitude instead of all
      // zip codes for each county.
      const auto first = std::lower_bound(byLongitude.begin(), byLongitude.end(), box.Minimum().Longitude(),
                                          [](const TEntry& a, double lon) { return a.fLongitude < lon; });
      inBox.clear();
      for (auto it = first; it != byLongitude.end() && it->fLongitude <= box.Maximum().Longitude(); ++it)
        if (box.PointInBox(zips[it->fIndex]->Location()))
          inBox.push_back(it->fIndex);
      // The band comes out in longitude order; sorting the indices restores zip-code order, on
      // which the choice between tied territories depends.
      std::sort(inBox.begin(), inBox.end());
      TBestTerritory best;
      for (std::size_t i : inBox)
        best.Count(zips[i]->Territory());
      territory = best.Best();
    }
    // The territory is null when the box holds no assigned zip code either. The county is still
    // recorded, so that it gets a row on the sheet.
    fCountyAssignment.emplace_back(county, territory);
    fCountyMap.insert(county, territory);
  }
}

// Takes four adjacent columns from dateColumn on: start, end, reason, requester. With dateColumn 5
// these are columns 5 to 8. An empty reason or requester leaves its cell untouched.
void TVarnokeSynygy::WriteStamp(int row, int dateColumn)
{
  TkvFlexCell& cell = xls->Cell();
  cell.GetCell(row, 1).SetValue(VarnokeSpeciesText(fSpecies));
  cell.GetCell(row, dateColumn).SetValue(Midnight(fStartDate));
  cell.GetCell(row, dateColumn + 1).SetValue(Midnight(fEndDate));
  if (!fReason.isEmpty())
    cell.GetCell(row, dateColumn + 2).SetValue(fReason);
  if (!fRequestedBy.isEmpty())
    cell.GetCell(row, dateColumn + 3).SetValue(fRequestedBy);
}

void TVarnokeSynygy::FormatDates(int lastRow, int dateColumn)
{
  // Row 1 holds the titles, so a last row of 1 means there are no data rows to format.
  if (lastRow < 2)
    return;
  xls->Range().GetRange(2, dateColumn, lastRow, dateColumn + 1).SetNumberFormat(kDateFormat);
}

namespace {

void WriteHeader(TkvXLSFile& xls, std::initializer_list<QString> titles)
{
  int column = 1;
  for (const QString& title : titles)
    xls.Cell().GetCell(1, column++).SetValue(title);
}

}  // namespace

void TVarnokeSynygy::WriteCustomerSheet()
{
  xls->SetSheetName(QStringLiteral("To Customer"));
  WriteHeader(*xls, {QStringLiteral("Species"), QStringLiteral("AccountID"), QStringLiteral("Territory Number"),
                     QStringLiteral("PSV Territory Number"), QStringLiteral("Effective Start Date"),
                     QStringLiteral("Effective End Date"), QStringLiteral("Reason"), QStringLiteral("Requested By")});
  TkvFlexCell& cell = xls->Cell();
  int row = 1;
  // Here and on the other sheets, row is raised just before a row is filled, so after the loop it
  // is the last row used, as FormatDates expects.
  for (const auto& account : fProject.Alignment().Account().AccountList()) {
    if (!account->IsOverride())
      continue;
    ++row;
    cell.GetCell(row, 2).SetValue(account->ID());
    if (const TTerritory* t = account->Territory())
      cell.GetCell(row, 3).SetValue(t->ID());
    WriteStamp(row, 5);
  }
  FormatDates(row, 5);
}

void TVarnokeSynygy::WriteCountySheet()
{
  AssignCounties();
  xls->SetSheetName(QStringLiteral("County Alignment"));
  WriteHeader(*xls, {QStringLiteral("Species"), QStringLiteral("FIPS Code"), QStringLiteral("Territory Number"),
                     QStringLiteral("Effective Start Date"), QStringLiteral("Effective End Date"),
                     QStringLiteral("Reason"), QStringLiteral("Requested By")});
  TkvFlexCell& cell = xls->Cell();
  int row = 1;
  for (const auto& [county, territory] : fCountyAssignment) {
    ++row;
    cell.GetCell(row, 2).SetValue(county->Name());
    // A county without a territory is written with the unassigned code, 799 unless the caller sets
    // another.
    cell.GetCell(row, 3).SetValue(territory ? territory->ID() : fUnassigned);
    WriteStamp(row, 4);
  }
  FormatDates(row, 4);
}

void TVarnokeSynygy::WriteZipcodeSheet()
{
  const TAlignmentZipcodes& zipcodes = fProject.Alignment().Zipcode();
  // The names of the other sheets are passed along for MakeSheetName; "To Customer" has to be
  // listed by hand because that sheet is named last.
  QStringList used;
  used << QStringLiteral("To Customer");
  if (fSpecies == varnokePets)
    used << QStringLiteral("County Alignment");
  // A geography without a plural word still gets a sheet name Excel takes.
  const QString plural = zipcodes.ShapeNamePlural().trimmed();
  xls->SetSheetName(MakeSheetName(plural.isEmpty() ? QStringLiteral("Zip Codes") : plural, &used));
  WriteHeader(*xls, {QStringLiteral("Species"), zipcodes.ShapeName(), QStringLiteral("Territory Number"),
                     QStringLiteral("PSV Territory Number"), QStringLiteral("Effective Start Date"),
                     QStringLiteral("Effective End Date"), QStringLiteral("Reason"), QStringLiteral("Requested By")});
  const auto& zips = zipcodes.ZipcodeList();
  const std::vector<TStaticElement*>& counties = ZipCounties();
  TkvFlexCell& cell = xls->Cell();
  int row = 1;
  for (std::size_t i = 0; i < zips.size(); ++i) {
    const TZipcode& zip = *zips[i];
    if (const TStaticElement* county = counties[i]) {
      // A zip code is left out when its territory is also its county's, including when both are
      // null. For swine the map is empty, so no zip code is left out, even with a county layer
      // set.
      const auto found = fCountyMap.constFind(county);
      if (found != fCountyMap.constEnd() && found.value() == zip.Territory())
        continue;
    }
    ++row;
    cell.GetCell(row, 2).SetValue(zip.ID());
    cell.GetCell(row, 3).SetValue(zip.Territory() ? zip.Territory()->ID() : fUnassigned);
    WriteStamp(row, 5);
  }
  FormatDates(row, 5);
}

void TVarnokeSynygy::SaveToFile(const QString& fileName)
{
  // The layer, the zip codes or their locations may have changed since the last save, so the
  // county lookups are done afresh.
  fZipCountiesValid = false;
  if (fSpecies == varnokePets) {
    xls = std::make_unique<TkvXLSFile>(3, true);
    xls->SetActiveSheet(2);
    WriteCountySheet();
    xls->SetActiveSheet(3);
    WriteZipcodeSheet();
  } else {
    // Results of an earlier pet export or AssignCounties call would otherwise suppress zip codes
    // on the swine sheet.
    fCountyAssignment.clear();
    fCountyMap.clear();
    xls = std::make_unique<TkvXLSFile>(2, true);
    xls->SetActiveSheet(2);
    WriteZipcodeSheet();
  }
  // The customer sheet is filled last, which also leaves the first sheet active in the saved
  // workbook.
  xls->SetActiveSheet(1);
  WriteCustomerSheet();
  if (EnsureFileClosed(fileName))
    xls->Save(fileName);
  xls.reset();
}
