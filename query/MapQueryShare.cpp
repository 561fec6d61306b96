// The Share menu of the query windows: copies and exports of the member
// lists through the project's table reports, and the custom export.

#include <QApplication>

#include "export/ExportLists.h"
#include "export/ui/ExportToExcelForm.h"
#include "model/AlignmentZipcodes.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "query/MapQueryForm.h"
#include "query/QueryGrid.h"
#include "reports/AccountTableReport.h"
#include "reports/DistrictTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

// Runs the copy before it returns, so the callback may capture the caller's list by reference. The
// caller must have brought that list up to date, as nothing is rebuilt here.
void TMapQueryForm::CopyReport(
    const std::function<void(reports::TProjectReports& reports, const TColorStyle& style)>& copy, const QString& word)
{
  reports::TProjectReports& set = fProject->Reports();
  set.Reset();
  copy(set, fPreferences->ColorStyle().Current());
  Prompts().Notify(QStringLiteral("Terivane"), QStringLiteral("Copied To Clipboard"),
                   word + QStringLiteral(" table copied to clipboard"));
}

// With the plural "Accounts" the notice reads "Accounts table copied to clipboard"; a level can
// override the word.
QString TMapQueryForm::AccountCopyWord() const
{
  return Alignment().Account().AccountPlural();
}

// Carries out an export in a fixed order: hide, prepare, ask for the file, reset if wanted, write,
// open. The preparation comes before the question, so the lists are rebuilt even when the user
// cancels.
void TMapQueryForm::ExportReport(const QString& titleWord, const QString& fileWord,
                                 const std::function<void()>& prepare, bool reset,
                                 const std::function<bool(reports::TProjectReports& reports, const QString& fileName,
                                                          const TColorStyle& style)>& write)
{
  // Declared before the window is hidden, so its destructor shows the window again on the early
  // return as well as at the end.
  const TShowAgain showAgain(*this);
  hide();
  if (prepare)
    prepare();
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Export selected ") + titleWord + QStringLiteral(" to Excel");
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx")}};
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fOverwritePrompt = true;
  // The word comes from names kept in the alignment, which may hold characters a file name cannot.
  // The word "Region" gives "Region Report.xlsx".
  setup.fFileName = MakeValidFileName(fileWord + QStringLiteral(" Report.xlsx"));
  const QString fileName = Prompts().SaveFile(setup);
  // An empty name means the question was cancelled; the reports have not been reset at this point.
  if (fileName.isEmpty())
    return;
  reports::TProjectReports& set = fProject->Reports();
  if (reset)
    set.Reset();
  // Opened only when the workbook was written.
  if (write(set, fileName, fPreferences->ColorStyle().Current()))
    ShellOpen(fileName);
}

// Passes the address of the list so that the report covers just these accounts.
void TMapQueryForm::CopyAccounts()
{
  BuildAccountList();
  CopyReport([this](reports::TProjectReports& r, const TColorStyle& style) { r.AccountsReport().CopyReport(style, &fAccountList); },
             AccountCopyWord());
}

void TMapQueryForm::CopyZipcodes()
{
  BuildZipList();
  CopyReport([this](reports::TProjectReports& r, const TColorStyle& style) { r.ZipcodeReport().CopyReport(style, &fZipList); },
             Alignment().Zipcode().ShapeName());
}

void TMapQueryForm::ExportAccounts()
{
  const QString plural = Alignment().Account().AccountPlural();
  // Asked once and used twice, so the preparation and the reset agree: either the reports are
  // reset after the file is chosen, or the accounts report is updated beforehand, never both.
  const bool reset = ResetBeforeAccountExport();
  ExportReport(plural, plural,
               [this, reset] {
                 BuildAccountList();
                 if (!reset)
                   fProject->Reports().AccountsReport().Update();
               },
               reset,
               [this](reports::TProjectReports& r, const QString& fileName, const TColorStyle& style) {
                 return r.AccountsReport().DoExport(fileName, style, &fAccountList, 0);
               });
}

// The title takes the plural name and the proposed file the singular one. The list is rebuilt in
// the preparing step, and the write then reads the same member through its address.
void TMapQueryForm::ExportZipcodes()
{
  const TAlignmentZipcodes& zips = Alignment().Zipcode();
  ExportReport(zips.ShapeNamePlural(), zips.ShapeName(), [this] { BuildZipList(); }, true,
               [this](reports::TProjectReports& r, const QString& fileName, const TColorStyle& style) {
                 return r.ZipcodeReport().DoExport(fileName, style, &fZipList, 0);
               });
}

// Leaves the file question to the wizard, so it does not go through ExportReport. The zip-code and
// account lists are rebuilt before they are copied into the wizard's lists, and the level then
// adds its own through FillExportLists.
void TMapQueryForm::CustomExport()
{
  const TShowAgain showAgain(*this);
  hide();
  BuildAccountList();
  BuildZipList();
  if (ResetBeforeCustomExport())
    fProject->Reports().Reset();
  TExportLists lists;
  lists.ZipList() = fZipList;
  lists.AccountList() = fAccountList;
  FillExportLists(lists);
  RunExcelExportWizard(*fProject, lists, *fPreferences, this);
}

namespace {

// Picks the table report that belongs to a list type at compile time. The general template has no
// body, so a list type without a specialization fails to compile instead of reaching a wrong
// report.
template <class TList> struct TLevelReport;
template <> struct TLevelReport<TSimpleTerritoryList> {
  // The return type is a reference, so the project's own report is used and not a copy.
  static auto& Of(reports::TProjectReports& r) { return r.TerritoryReport(); }
};
template <> struct TLevelReport<std::vector<TDistrict*>> {
  static auto& Of(reports::TProjectReports& r) { return r.DistrictReport(); }
};
template <> struct TLevelReport<std::vector<TRegion*>> {
  static auto& Of(reports::TProjectReports& r) { return r.RegionReport(); }
};

}  // namespace

// The template is defined in this source file, so other files reach it through the CopyList
// overloads below, which instantiate it for the three list types.
template <class TList> void TMapQueryForm::CopyLevelList(const TList& list, const QString& word)
{
  CopyReport([&](reports::TProjectReports& r, const TColorStyle& style) { TLevelReport<TList>::Of(r).CopyReport(style, &list); },
             word);
}

// The list is held by reference through the whole export. When prepare rebuilds that same vector,
// the write sees the new contents; a copy taken here would export the old ones. The level exports
// always reset the reports.
template <class TList>
void TMapQueryForm::ExportLevelList(const TList& list, const QString& titleWord, const QString& fileWord,
                                    const std::function<void()>& prepare)
{
  ExportReport(titleWord, fileWord, prepare, true,
               [&](reports::TProjectReports& r, const QString& fileName, const TColorStyle& style) {
                 return TLevelReport<TList>::Of(r).DoExport(fileName, style, &list);
               });
}

// The overload is chosen by the list's type, which in turn selects the report, so callers do not
// name one.
void TMapQueryForm::CopyList(const TSimpleTerritoryList& list, const QString& word)
{
  CopyLevelList(list, word);
}

void TMapQueryForm::CopyList(const std::vector<TDistrict*>& list, const QString& word)
{
  CopyLevelList(list, word);
}

void TMapQueryForm::CopyList(const std::vector<TRegion*>& list, const QString& word)
{
  CopyLevelList(list, word);
}

// The caller's list must outlive the call only, since the export has finished or been cancelled
// when this returns.
void TMapQueryForm::ExportList(const TSimpleTerritoryList& list, const QString& titleWord, const QString& fileWord,
                               const std::function<void()>& prepare)
{
  ExportLevelList(list, titleWord, fileWord, prepare);
}

void TMapQueryForm::ExportList(const std::vector<TDistrict*>& list, const QString& titleWord, const QString& fileWord,
                               const std::function<void()>& prepare)
{
  ExportLevelList(list, titleWord, fileWord, prepare);
}

void TMapQueryForm::ExportList(const std::vector<TRegion*>& list, const QString& titleWord, const QString& fileWord,
                               const std::function<void()>& prepare)
{
  ExportLevelList(list, titleWord, fileWord, prepare);
}
