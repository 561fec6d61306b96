// Every workbook with totals that the program writes, on the county
// alignment: the totals read the same as the sums of their rows in
// LibreOffice and, without recalculation, as stored in the file.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <functional>

#include "CountyAlignment.h"
#include "ExcelExportRun.h"
#include "TestSupport.h"
#include "docexport/BatchExport.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/DataDefinition.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"

namespace {

// Writes the workbooks with the table views, the combined export and the batch export, gathers
// them in one list and has them checked in a single run at the end. The three map views and three
// table views share one alignment, so their workbooks describe the same data.
TEST(WorkbookTotals, EveryTotalReadsAsTheSumOfItsRowsWithAndWithoutRecalculation)
{
  // Static, so the alignment is built once and outlives the views, which hold its address. Changes
  // made to it here would also outlast the test, which is why the level tags are set back to 0
  // below.
  static TCountyAlignment county;
  TSalesForceAlignment& a = county.fAlignment;
  QTemporaryDir dir;
  TPreferences preferences(dir.filePath("Terivane.ini"), dir.filePath("ColorStyles.ini"));
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TMapZoom zoom;
  TStaticLayerList master(&zoom, true);
  TTerritoryMapView territoryMap(&a, &zoom, &master, nullptr, nullptr, nullptr, nullptr);
  TDistrictMapView districtMap(&a, &zoom, &master, nullptr, nullptr, nullptr, nullptr);
  TRegionMapView regionMap(&a, &zoom, &master, nullptr, nullptr, nullptr, nullptr);
  TTerritoryTableView territoryTable(nullptr, &a);
  TDistrictTableView districtTable(nullptr, &a);
  TRegionTableView regionTable(nullptr, &a);
  SetLevelTags(a, 1);

  const QString batchFolder = dir.filePath("batch/");
  QDir().mkpath(batchFolder);
  // Removed before the batch is constructed, so that settings left by an earlier run play no part.
  QFile::remove(TBatchExport::SettingsFileName());
  TBatchExport batch(batchFolder, &a, CountyContiguousBox(), &territoryMap, &districtMap, &regionMap, nullptr,
                     &territoryTable, &districtTable, &regionTable);
  batch.Prepare();

  // Each writer of formulas, and the files it leaves.
  struct TWriter {
    const char* fName;
    std::function<void(const QString& file)> fWrite;
  };
  // An ASSERT in a lambda leaves only that lambda, so after a failed save the loop still goes on
  // to the next writer. The last writer ignores its file name, because its workbooks go to the
  // batch folder.
  const std::vector<TWriter> writers = {
      {"territory table", [&](const QString& f) { ASSERT_TRUE(territoryTable.SaveToExcelFile(f)); }},
      {"district table", [&](const QString& f) { ASSERT_TRUE(districtTable.SaveToExcelFile(f)); }},
      {"region table", [&](const QString& f) { ASSERT_TRUE(regionTable.SaveToExcelFile(f)); }},
      {"export to excel", [&](const QString& f) { RunCombinedExcelExport(a, preferences, f); }},
      {"batch group workbooks",
       [&](const QString&) {
         batch.CreateNationalReport();
         batch.CreateRegionExcel(a.Region().Region(0));
         batch.CreateDistrictExcel(a.District().List().front());
         batch.CreateDistrictExcel(nullptr);
       }},
  };
  QStringList books;
  for (const TWriter& w : writers) {
    SCOPED_TRACE(w.fName);
    // For example, "territory table" is written to territory-table.xlsx.
    const QString file = dir.filePath(QString::fromLatin1(w.fName).replace(' ', '-') + ".xlsx");
    w.fWrite(file);
    // False for the batch writer, whose workbooks are collected from its folder further down.
    if (QFileInfo::exists(file))
      books << file;
  }
  QDirIterator it(batchFolder, {"*.xlsx"}, QDir::Files, QDirIterator::Subdirectories);
  int groupBooks = 0;
  while (it.hasNext()) {
    const QString file = it.next();
    // Names unique across folders: the converter writes into one.
    const QString copy = dir.filePath(QStringLiteral("batch-%1.xlsx").arg(groupBooks++));
    ASSERT_TRUE(QFile::copy(file, copy)) << file.toStdString();
    books << copy;
  }
  SetLevelTags(a, 0);
  // Four files come from the table views and the combined export. The other four are the batch
  // workbooks: one national, one region and two district calls.
  EXPECT_EQ(books.size(), 4 + 4) << books.join(", ").toStdString();

  const TPeerResult r = CheckWorkbookFormulas(books, dir.filePath("check"));
  EXPECT_EQ(r.fExitCode, 0) << r.fStdout.toStdString() << r.fStderr.toStdString();
  // The count is the first word of the last output line. Trimming first drops the final line
  // break, which would otherwise make the last line empty. Text that is no number gives 0 and so
  // fails the check below.
  const int checked = r.fStdout.trimmed().split('\n').last().section(' ', 0, 0).toInt();
  // Counts and areas of three tables, three report sheets and every group sheet.
  EXPECT_GE(checked, 40) << r.fStdout.toStdString();
}

} // namespace
