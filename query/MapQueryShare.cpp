#include <QApplication>

#include "export/ExportLists.h"
#include "export/ui/ExportToExcelForm.h"
#include "model/AlignmentZipcodes.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "query/MapQueryTerritoryForm.h"
#include "query/QueryGrid.h"
#include "reports/AccountTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// The report of the list on the clipboard, after the reports were reset,
// then the notice.
template <class TReport, class TList>
void CopyAndNotify(TProject& project, const TPreferences& preferences,
                   TReport& (reports::TProjectReports::*report)() const, const TList& list, const QString& word)
{
  reports::TProjectReports& set = project.Reports();
  set.Reset();
  (set.*report)().CopyReport(preferences.ColorStyle().Current(), &list);
  Prompts().Notify(QStringLiteral("Terivane"), QStringLiteral("Copied To Clipboard"),
                   word + QStringLiteral(" table copied to clipboard"));
}

}  // namespace

void TMapQueryTerritoryForm::CopyTerritories()
{
  const TSimpleTerritoryList list = CheckedTerritories();
  if (!list.empty())
    CopyAndNotify(*fProject, *fPreferences, &reports::TProjectReports::TerritoryReport, list,
                  Alignment().Territory().TerritoryName());
}

void TMapQueryTerritoryForm::CopyAccounts()
{
  BuildAccountList();
  CopyAndNotify(*fProject, *fPreferences, &reports::TProjectReports::AccountsReport, fAccountList,
                Alignment().Account().AccountPlural());
}

void TMapQueryTerritoryForm::CopyZipcodes()
{
  BuildZipList();
  CopyAndNotify(*fProject, *fPreferences, &reports::TProjectReports::ZipcodeReport, fZipList,
                Alignment().Zipcode().ShapeName());
}

void TMapQueryTerritoryForm::ExportList(int kind)
{
  const TSimpleTerritoryList territories = CheckedTerritories();
  if (kind == 0 && territories.empty())
    return;
  const TSalesForceAlignment& a = Alignment();
  const QString plural[] = {a.Territory().TerritoryNamePlural(), a.Account().AccountPlural(),
                            a.Zipcode().ShapeNamePlural()};
  const QString proposed[] = {a.Territory().TerritoryName(), a.Account().AccountPlural(), a.Zipcode().ShapeName()};
  TShowAgain showAgain(*this);
  hide();
  if (kind == 1)
    BuildAccountList();
  else if (kind == 2)
    BuildZipList();
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Export selected ") + plural[kind] + QStringLiteral(" to Excel");
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx")}};
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fOverwritePrompt = true;
  setup.fFileName = MakeValidFileName(proposed[kind] + QStringLiteral(" Report.xlsx"));
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  reports::TProjectReports& set = fProject->Reports();
  set.Reset();
  const TColorStyle& style = fPreferences->ColorStyle().Current();
  bool written = false;
  switch (kind) {
  case 0: written = set.TerritoryReport().DoExport(fileName, style, &territories); break;
  case 1: written = set.AccountsReport().DoExport(fileName, style, &fAccountList, 0); break;
  default: written = set.ZipcodeReport().DoExport(fileName, style, &fZipList, 0); break;
  }
  if (written)
    ShellOpen(fileName);
}

void TMapQueryTerritoryForm::CustomExport()
{
  TShowAgain showAgain(*this);
  hide();
  BuildAccountList();
  BuildZipList();
  TExportLists lists;
  lists.ZipList() = fZipList;
  lists.AccountList() = fAccountList;
  lists.TerritoryList() = CheckedTerritories();
  RunExcelExportWizard(*fProject, lists, *fPreferences, this);
}
