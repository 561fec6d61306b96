#pragma once
// The spreadsheet export of the project's table reports: the chosen levels
// as one workbook each, or as one combined workbook with a sheet per level.

#include <QString>
#include <array>

#include "reports/PersonnelTableReport.h"

class TColorStyle;
class TExportLists;
class TSalesForceAlignment;
class TkvXLSFile;
namespace reports {
class TProjectReports;
}

// The levels in the order they are written.
enum TExportLevel { elZipcodes, elAccounts, elTerritories, elDistricts, elRegions, elPersonnel };
inline constexpr int kExportLevelCount = 6;

// The level's sheet word: its plural word, "Personnel" for personnel.
QString ExportLevelWord(const TSalesForceAlignment& alignment, TExportLevel level);

struct TExcelExportChoice {
  std::array<bool, kExportLevelCount> fLevels{};
  // 0 none, 1 all, 2 all except zip codes and accounts.
  int fTotals = 0;
  bool fSeparateFiles = false;
  bool fOpen = false;
  reports::TPersonnelReportScope fScope = reports::prsAll;
};

// Gives the reports their totals rows (and the personnel report its scope)
// by the choice, then asks for the files through the prompts and writes the
// checked levels: separate files when asked for or when one level is
// checked, else one combined workbook. A cancelled dialog skips its level
// (separate files) or the whole export (combined). Files that were written
// are opened when fOpen is set. folder: where the dialogs start.
void RunExcelExport(reports::TProjectReports& reports, const TSalesForceAlignment& alignment, TExportLists& lists,
                    const TColorStyle& style, const TExcelExportChoice& choice, const QString& folder = QString());

// One level's table on the workbook's active sheet.
void ExportLevelSheet(reports::TProjectReports& reports, TExportLists& lists, TExportLevel level,
                      TkvXLSFile& xls, const TColorStyle& style);
// One level's workbook saved under the file name; false when the user
// skipped the file while another program held it.
bool ExportLevelFile(reports::TProjectReports& reports, TExportLists& lists, TExportLevel level,
                     const QString& fileName, const TColorStyle& style);
// The combined workbook of the checked levels: the Normal style in the
// style's font, one sheet per level in order named by the level words, the
// first sheet active.
void FillCombinedWorkbook(reports::TProjectReports& reports, const TSalesForceAlignment& alignment,
                          TExportLists& lists, const std::array<bool, kExportLevelCount>& levels,
                          TkvXLSFile& xls, const TColorStyle& style);
