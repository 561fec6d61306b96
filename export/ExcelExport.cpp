/*
 * Turns the checked levels of a project into .xlsx workbooks, one file per level or one file with
 * a sheet per level. RunExcelExport first sets the totals rows on the reports, then asks for file
 * names and writes. Both ways reach the tables through WithLevel, which pairs a level with its
 * report and its list, and the report's own DoExport produces the rows. Totals and personnel scope
 * are state of the shared report objects: they must be set before writing, and nothing here puts
 * the earlier settings back afterwards.
 */
#include "export/ExcelExport.h"

#include <QDir>
#include <QCursor>
#include <QGuiApplication>

#include "export/ExportLists.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "reports/AccountTableReport.h"
#include "reports/DistrictTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/ColorStyle.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "support/Workbook.h"

using reports::TProjectReports;

namespace {

// The hourglass while a table is written.
struct TBusyCursor {
  TBusyCursor()
  {
    // Override cursors exist only in a GUI application; with a plain QCoreApplication, or none,
    // the cast gives null and the cursor is left alone.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~TBusyCursor()
  {
    // Qt stacks override cursors, so each one set needs exactly one restore. The same test as in
    // the constructor keeps the two paired.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QGuiApplication::restoreOverrideCursor();
  }
  // A copy would restore the cursor a second time.
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

QString AskExportFileName(const QString& defaultName, const QString& title, const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx")}};
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fFileName = defaultName;
  setup.fFolder = folder.isEmpty() ? QDir::homePath() : folder;
  setup.fOverwritePrompt = true;
  // The callers take an empty name as a cancelled dialog.
  return Prompts().SaveFile(setup);
}

// Runs the action on the level's report with the level's list.
template <class Action> void WithLevel(TProjectReports& reports, TExportLists& lists, TExportLevel level, Action action)
{
  switch (level) {
  case elZipcodes: action(reports.ZipcodeReport(), lists.ZipList(), 0); break;
  case elAccounts: action(reports.AccountsReport(), lists.AccountList(), 0); break;
  case elTerritories: action(reports.TerritoryReport(), lists.TerritoryList(), 0); break;
  case elDistricts: action(reports.DistrictReport(), lists.DistrictList(), 0); break;
  case elRegions: action(reports.RegionReport(), lists.RegionList(), 0); break;
  case elPersonnel: action(reports.PersonnelReport(), lists.PersonnelList(), 0); break;
  }
}

} // namespace

QString ExportLevelWord(const TSalesForceAlignment& alignment, TExportLevel level)
{
  switch (level) {
  case elZipcodes: return alignment.Zipcode().ShapeNamePlural();
  case elAccounts: return alignment.Account().AccountPlural();
  case elTerritories: return alignment.Territory().TerritoryNamePlural();
  case elDistricts: return alignment.District().DistrictNamePlural();
  case elRegions: return alignment.Region().RegionNamePlural();
  case elPersonnel: break;
  }
  // Reached by elPersonnel, whose word is fixed; the other levels take theirs from the alignment.
  return QStringLiteral("Personnel");
}

void ExportLevelSheet(TProjectReports& reports, TExportLists& lists, TExportLevel level, TkvXLSFile& xls,
                      const TColorStyle& style)
{
  // The lambda is generic because the report and list types differ from level to level, so it is
  // instantiated once for each case of WithLevel.
  WithLevel(reports, lists, level,
            [&](auto& report, auto& list, int minimumRows) { report.DoExport(xls, style, &list, minimumRows); });
}

bool ExportLevelFile(TProjectReports& reports, TExportLists& lists, TExportLevel level, const QString& fileName,
                     const TColorStyle& style)
{
  bool written = false;
  WithLevel(reports, lists, level, [&](auto& report, auto& list, int minimumRows) {
    written = report.DoExport(fileName, style, &list, minimumRows);
  });
  return written;
}

void FillCombinedWorkbook(TProjectReports& reports, const TSalesForceAlignment& alignment, TExportLists& lists,
                          const std::array<bool, kExportLevelCount>& levels, TkvXLSFile& xls,
                          const TColorStyle& style)
{
  // The Normal style is read, changed and set back, so everything but font name and size stays as
  // it was.
  TFlxFormat normal = xls.GetNormalStyle();
  normal.fFont.fName = style.FontName();
  // The size is held in twentieths: a font size of 10 is stored as 200.
  normal.fFont.fSize20 = style.FontSize() * 20;
  xls.SetNormalStyle(normal);
  // Declared outside the loop so that one list serves the naming of every sheet.
  QStringList used;
  bool first = true;
  for (int l = 0; l < kExportLevelCount; ++l) {
    if (!levels[std::size_t(l)])
      continue;
    // The first checked level uses the sheet that is already active, so the workbook must come
    // with one. With territories and regions checked, territories go on sheet 1; AddSheet then
    // brings the count to 2 and regions go on sheet 2.
    if (!first) {
      xls.AddSheet();
      xls.SetActiveSheet(xls.SheetCount());
    }
    first = false;
    const TExportLevel level = TExportLevel(l);
    ExportLevelSheet(reports, lists, level, xls, style);
    xls.SetSheetName(MakeSheetName(ExportLevelWord(alignment, level), &used));
  }
  xls.SetActiveSheet(1);
}

void RunExcelExport(TProjectReports& reports, const TSalesForceAlignment& alignment, TExportLists& lists,
                    const TColorStyle& style, const TExcelExportChoice& choice, const QString& folder)
{
  const int t = choice.fTotals;
  // With t = 1 all five reports get totals; with t = 2 these two comparisons fail and the three t
  // >= 1 ones below hold; with t = 0 none do. This happens before the test for an empty choice, so
  // the reports change even when no level is checked.
  reports.ZipcodeReport().SetTotalsRow(t == 1);
  reports.AccountsReport().SetTotalsRow(t == 1);
  reports.TerritoryReport().SetTotalsRow(t >= 1);
  reports.DistrictReport().SetTotalsRow(t >= 1);
  reports.RegionReport().SetTotalsRow(t >= 1);
  const int n = int(std::count(choice.fLevels.begin(), choice.fLevels.end(), true));
  if (n == 0)
    return;
  const QString date = ExportDateText();
  if (choice.fSeparateFiles || n == 1) {
    for (int l = 0; l < kExportLevelCount; ++l) {
      if (!choice.fLevels[std::size_t(l)])
        continue;
      const TExportLevel level = TExportLevel(l);
      const QString word = ExportLevelWord(alignment, level);
      // The suggested name is the level word and the date, such as "Territories
      // (yyyy-mm-dd).xlsx".
      const QString fileName =
          AskExportFileName(MakeValidFileName(word + QLatin1Char(' ') + date + QStringLiteral(".xlsx")),
                            QStringLiteral("Export ") + word, folder);
      if (fileName.isEmpty())
        continue;
      bool written;
      {
        // The inner block ends the hourglass before the file is opened and before the next level's
        // dialog appears.
        const TBusyCursor busy;
        if (level == elPersonnel)
          reports.PersonnelReport().SetScope(choice.fScope);
        written = ExportLevelFile(reports, lists, level, fileName, style);
      }
      // A file the user skipped leaves written false and is not opened.
      if (written && choice.fOpen)
        ShellOpen(fileName);
    }
    return;
  }
  const QString fileName =
      AskExportFileName(MakeValidFileName(QStringLiteral("Alignment Export ") + date + QStringLiteral(".xlsx")),
                        QStringLiteral("Combined Export File"), folder);
  if (fileName.isEmpty())
    return;
  bool written = false;
  {
    const TBusyCursor busy;
    // The scope has to be set before FillCombinedWorkbook, which writes the personnel sheet.
    if (choice.fLevels[elPersonnel])
      reports.PersonnelReport().SetScope(choice.fScope);
    TkvXLSFile xls(1, true);
    FillCombinedWorkbook(reports, alignment, lists, choice.fLevels, xls, style);
    // The workbook is complete in memory by now; when this returns false nothing is saved and
    // written stays false.
    if (EnsureFileClosed(fileName)) {
      xls.Save(fileName);
      written = true;
    }
  }
  if (written && choice.fOpen)
    ShellOpen(fileName);
}
