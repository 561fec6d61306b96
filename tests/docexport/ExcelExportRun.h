#pragma once
// Export To Excel of every level into one workbook, with totals, as the
// user runs it; apart from the batch export's headers, whose level enum
// has the same name as the workbook export's.
#include <QString>

class TPreferences;
class TSalesForceAlignment;

// The combined workbook saved as fileName; the number of zip-code rows the
// export lists (the zip codes it takes).
int RunCombinedExcelExport(TSalesForceAlignment& alignment, TPreferences& preferences, const QString& fileName);
