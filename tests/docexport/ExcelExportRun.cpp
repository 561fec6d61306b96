/*
 * Fills the export lists from the alignment, switches on six levels with totals and runs the
 * workbook export under scripted prompts. The file name is queued before the run, so that it can
 * answer the save dialog.
 */
#include "ExcelExportRun.h"

#include "export/ExcelExport.h"
#include "export/ExportLists.h"
#include "reports/ProjectReports.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

int RunCombinedExcelExport(TSalesForceAlignment& alignment, TPreferences& preferences, const QString& fileName)
{
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  reports::TProjectReports reports(alignment, &preferences);
  TExportLists lists;
  lists.FillAll(alignment);
  TExcelExportChoice choice;
  choice.fLevels = {true, true, true, true, true, true};
  choice.fTotals = 1;
  prompts.QueueFile(fileName);
  RunExcelExport(reports, alignment, lists, preferences.ColorStyle().Current(), choice);
  return int(lists.ZipList().size());
}
