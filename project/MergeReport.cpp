/*
 * Collects the assignment changes a merge reports and turns them into conflict lists and a
 * workbook. The typed add methods all feed one private method that files each change in a slot per
 * kind of assignment. Once the last change is in, CreateConflicts derives the conflict lists from
 * those slots; the count and the workbook read only these lists and do not refresh them. The order
 * in which changes are added matters, because the last one recorded for an ID is taken as the
 * assignment that stands.
 */
#include "project/MergeReport.h"

#include <QDir>
#include <QFileInfo>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/ColorStyle.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Workbook.h"

namespace {

constexpr int kMinColumnWidth = 1856;
// Three sections, for positive, negative and zero: 1234 shows as 1,234, -5 in red as -5, and 0 as
// a dash.
const QLatin1String kCountFormat("#,##0;[RED]-#,##0;-");

}  // namespace

TMergeReportElement::TMergeReportElement(const QString& fileName, const QString& id, const QString& fromID,
                                         const QString& toID)
    : fFileName(fileName), fID(id), fToID(toID), fFromID(fromID)
{
}

// The file name is left out on purpose: two files that both move an item from A to B agree. A
// different origin is enough to make two changes differ, even when the target is the same.
bool TMergeReportElement::IsSame(const TMergeReportElement& element) const
{
  return fID == element.fID && fFromID == element.fFromID && fToID == element.fToID;
}

TMergeReport::TMergeReport() = default;
TMergeReport::~TMergeReport() = default;

// Each element is allocated on its own, so its address survives growth of the vector; the
// conflicts keep plain pointers to it. Adding leaves the conflict lists as they were until
// CreateConflicts runs again.
void TMergeReport::Add(TMergeList list, const QString& fileName, const QString& id, const QString& fromID,
                       const QString& toID)
{
  fElements[Slot(list)].push_back(std::make_unique<TMergeReportElement>(fileName, id, fromID, toID));
}

void TMergeReport::AddAccount(const QString& fileName, const QString& id, const QString& fromID, const QString& toID)
{
  Add(TMergeList::mlAccounts, fileName, id, fromID, toID);
}

void TMergeReport::AddZipcode(const QString& fileName, const QString& id, const QString& fromID, const QString& toID)
{
  Add(TMergeList::mlZipcodes, fileName, id, fromID, toID);
}

void TMergeReport::AddTerritory(const QString& fileName, const QString& id, const QString& fromID,
                                const QString& toID)
{
  Add(TMergeList::mlTerritories, fileName, id, fromID, toID);
}

void TMergeReport::AddDistrict(const QString& fileName, const QString& id, const QString& fromID, const QString& toID)
{
  Add(TMergeList::mlDistricts, fileName, id, fromID, toID);
}

void TMergeReport::AddSalesRep(const QString& fileName, const QString& id, const QString& fromID, const QString& toID)
{
  Add(TMergeList::mlSalesReps, fileName, id, fromID, toID);
}

void TMergeReport::AddDistrictManager(const QString& fileName, const QString& id, const QString& fromID,
                                      const QString& toID)
{
  Add(TMergeList::mlDistrictManagers, fileName, id, fromID, toID);
}

void TMergeReport::AddRegionManager(const QString& fileName, const QString& id, const QString& fromID,
                                    const QString& toID)
{
  Add(TMergeList::mlRegionManagers, fileName, id, fromID, toID);
}

// Later elements are compared with the standing assignment only, not with one another. If an ID
// was recorded with targets T2, T3, T2 and the same origin, the walk keeps the last T2, makes T3 a
// conflict and drops the first T2 as equal: one conflict.
void TMergeReport::CreateListConflicts(TMergeList list)
{
  TConflictList& conflicts = fConflicts[Slot(list)];
  // Without this a second run would list every conflict twice.
  conflicts.clear();
  const TMergeReportElements& elements = fElements[Slot(list)];
  QHash<QString, const TMergeReportElement*> assignments;
  assignments.reserve(qsizetype(elements.size()));
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    const TMergeReportElement* element = it->get();
    const auto found = assignments.constFind(element->ID());
    if (found == assignments.constEnd())
      assignments.insert(element->ID(), element);
    else if (!element->IsSame(*found.value()))
      conflicts.push_back(std::make_unique<TConflict>(found.value(), element));
  }
}

// A new kind of assignment must be added to this list as well as to kMergeListCount, or its
// conflicts are never built.
void TMergeReport::CreateConflicts()
{
  for (TMergeList list : {TMergeList::mlDistricts, TMergeList::mlTerritories, TMergeList::mlZipcodes,
                          TMergeList::mlAccounts, TMergeList::mlSalesReps, TMergeList::mlDistrictManagers,
                          TMergeList::mlRegionManagers})
    CreateListConflicts(list);
}

// Counts differing changes, not items: an ID with two changes that differ from its assignment adds
// two.
std::int32_t TMergeReport::ConflictCount() const
{
  std::size_t count = 0;
  for (const TConflictList& list : fConflicts)
    count += list.size();
  return std::int32_t(count);
}

// With the base file in /data, /data/a.x shows as a.x and /data/north/a.x as north/a.x, written
// with the platform's separators.
QString MergeFileDisplay(const QString& fileName, const QString& baseFile)
{
  if (baseFile.isEmpty())
    return fileName;
  const QFileInfo file(fileName);
  const QDir baseFolder = QFileInfo(baseFile).absoluteDir();
  if (file.absoluteDir() == baseFolder)
    return file.fileName();
  return QDir::toNativeSeparators(baseFolder.relativeFilePath(file.absoluteFilePath()));
}

// Uses the conflict lists as they stand, so CreateConflicts has to come first; otherwise every
// count is zero and only the summary sheet is made.
bool TMergeReport::SaveReport(const TSalesForceAlignment& alignment, const QString& fileName,
                              const TColorStyle& colorStyle, const QString& baseFile) const
{
  TkvXLSFile xls(1, true);
  xls.SetSheetName(QStringLiteral("Summary"));
  TFlxFormat normal = xls.GetNormalStyle();
  normal.fFont.fName = colorStyle.FontName();
  // Font sizes are in twentieths of a point: 10 points give 200.
  normal.fFont.fSize20 = colorStyle.FontSize() * 20;
  xls.SetNormalStyle(normal);

  const TSalesRepList& people = alignment.Rep();
  const struct {
    QString fWord;
    TMergeList fList;
  } summary[] = {
      {alignment.District().DistrictNamePlural(), TMergeList::mlDistricts},
      {alignment.Territory().TerritoryNamePlural(), TMergeList::mlTerritories},
      {alignment.Zipcode().ShapeNamePlural(), TMergeList::mlZipcodes},
      {alignment.Account().AccountPlural(), TMergeList::mlAccounts},
      {people.RMsCalledPlural(), TMergeList::mlRegionManagers},
      {people.DMsCalledPlural(), TMergeList::mlDistrictManagers},
      {people.RepsCalledPlural(), TMergeList::mlSalesReps},
  };
  // Row 1 is kept for the title and row 2 stays blank; the seven levels fill rows 3 to 9 and the
  // total lands in row 10.
  int row = 3;
  for (const auto& line : summary) {
    xls.Cell(row, 1).SetValue(line.fWord);
    xls.Cell(row, 2).SetValue(double(Conflicts(line.fList).size()));
    ++row;
  }
  xls.Cell(row, 1).SetValue(QStringLiteral("Total:"));
  xls.Cell(row, 1).SetFontStyle({TFlxFontStyle::Bold});
  xls.Cell(row, 2).SetValue(double(ConflictCount()));
  xls.Range(row, 1, row, 2).DrawTotalsRow(TExcelColor::FromRgb(0x000000));
  // Fitted before the title is written, so that its larger text does not widen the first column.
  xls.AutofitColumns(1, 2, false, 1.2, kMinColumnWidth);
  TkvFlexCell& title = xls.Cell(1, 1);
  title.SetValue(QStringLiteral("Conflict Report"));
  title.SetFontStyle({TFlxFontStyle::Bold});
  title.SetFontColor(TExcelColor::FromColor(ResolveColor(colorStyle.TitleFontColor())));
  // One and a half times the normal size: 10 points give 300, which is 15 points.
  title.SetFontSize20(colorStyle.FontSize() * 30);
  xls.AutofitRow(1);
  // Here row is still the total's row, so the format covers the total too; the words in column 1
  // are text and unaffected.
  xls.Range(3, 1, row, 2).SetNumberFormat(kCountFormat);

  QStringList used{QStringLiteral("Summary")};
  // A level without a word of its own (the managers' words may be blank)
  // still needs a sheet name.
  const struct {
    QString fWord;
    TMergeList fList;
    const char* fFallback;
  } sheets[] = {
      {alignment.Zipcode().ShapeNamePlural(), TMergeList::mlZipcodes, "Zip Codes"},
      {alignment.Account().AccountPlural(), TMergeList::mlAccounts, "Accounts"},
      {alignment.Territory().TerritoryNamePlural(), TMergeList::mlTerritories, "Territories"},
      {alignment.District().DistrictNamePlural(), TMergeList::mlDistricts, "Districts"},
      {people.RepsCalledPlural(), TMergeList::mlSalesReps, "Sales Reps"},
      {people.DMsCalledPlural(), TMergeList::mlDistrictManagers, "District Managers"},
      {people.RMsCalledPlural(), TMergeList::mlRegionManagers, "Region Managers"},
  };
  const char* const headers[] = {"ID", "Original Assignment", "Assigned File", "Assigned To", "Conflicting File",
                                 "Conflicting Assignment"};
  // The same few files recur on row after row, so each path is worked out once.
  QHash<QString, QString> shown;
  const auto display = [&](const QString& file) {
    auto it = shown.find(file);
    if (it == shown.end())
      it = shown.insert(file, MergeFileDisplay(file, baseFile));
    return it.value();
  };
  for (const auto& sheet : sheets) {
    const TConflictList& conflicts = Conflicts(sheet.fList);
    // A level without conflicts gets no sheet, though the summary still lists it.
    if (conflicts.empty())
      continue;
    xls.AddSheet();
    xls.SetActiveSheet(xls.SheetCount());
    const QString word = sheet.fWord.trimmed().isEmpty() ? QString::fromLatin1(sheet.fFallback) : sheet.fWord;
    xls.SetSheetName(MakeSheetName(word, &used));
    for (int c = 1; c <= 6; ++c)
      xls.Cell(1, c).SetValue(QString::fromLatin1(headers[c - 1]));
    xls.Range(1, 1, 1, 6).SetFontStyle({TFlxFontStyle::Bold});
    int r = 2;
    for (const auto& conflict : conflicts) {
      const TMergeReportElement& kept = conflict->Assignment();
      const TMergeReportElement& other = conflict->Conflict();
      const QString values[] = {kept.ID(), kept.FromID(), display(kept.FileName()), kept.ToID(),
                                display(other.FileName()), other.ToID()};
      // An empty value, such as no previous parent, leaves its cell untouched.
      for (int c = 1; c <= 6; ++c)
        if (!values[c - 1].isEmpty())
          xls.SetCellValue(r, c, values[c - 1]);
      ++r;
    }
    // Fitted once the rows are in, since the width depends on them; the two file columns get a
    // smaller margin than the rest.
    for (int c = 1; c <= 6; ++c)
      xls.AutofitColumns(c, c, false, c == 3 || c == 5 ? 1.03 : 1.2, kMinColumnWidth);
    xls.FreezePanes(2, 1);
    xls.SetPrintTitleRows(1);
    xls.SetPrintOrientation(TPrintOrientation::Portrait);
    xls.SetPrintResolution(600, 600);
    xls.SetPrintGridLines(false);
  }
  // Back to the summary, so that the workbook opens there and not on the last level.
  xls.SetActiveSheet(1);
  if (!EnsureFileClosed(fileName))
    return false;
  xls.Save(fileName);
  ShellOpen(fileName);
  return true;
}
