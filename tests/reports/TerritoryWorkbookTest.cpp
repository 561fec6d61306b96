/*
 * Exports the fixed-layout territory workbook and checks its values, formats and column widths
 * against the model. An openpyxl script turns the saved file into JSON, and the test walks that
 * JSON in the model's list order. Column positions follow from the number of numeric data fields
 * and segments, so the checks adapt to the alignment in use.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include "ReportFixture.h"
#include "SheetPeer.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/PersonnelList.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "reports/TerritoryReport.h"
#include "support/Workbook.h"

using reports::TTerritoryReport;

namespace {

// Colours are cut to their last six hex digits, which drops the alpha part: FF0000FF becomes
// 0000FF. A cell without a fill gives null, and a column without a custom width is left out of the
// widths.
const char* kWorkbookPython = R"PY(
import json, sys
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def rgb(c):
    return str(c.rgb)[-6:].upper() if c is not None and c.type == "rgb" and c.rgb else None
rows = []
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    rows.append([{"v": c.value, "nf": c.number_format, "b": bool(c.font.b), "fc": rgb(c.font.color),
                  "fill": rgb(c.fill.fgColor) if c.fill.fill_type else None, "h": c.alignment.horizontal}
                 for c in row])
widths = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
print(json.dumps({"title": ws.title, "rows": rows, "widths": widths, "cols": ws.max_column}))
)PY";

TEST(TerritoryWorkbook, FixedLayoutInListOrder)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  const QString file = dir.filePath("Territory Report.xlsx");
  TTerritoryReport report(a, file);
  ASSERT_TRUE(report.ExportReport());
  const QJsonObject sheet = RunPeerJson(kWorkbookPython, {file}).object();
  EXPECT_EQ(sheet["title"].toString(), "Territory Report");
  const QJsonArray rows = sheet["rows"].toArray();
  // Seven fixed columns come first, then d data columns, then s segment columns. With d = 3 and s
  // = 4 the data sits in columns 8 to 10 and the segments in 11 to 14.
  const int d = a.DataDefinition().NumericCount(), s = a.Account().Segment().Count();
  ASSERT_EQ(sheet["cols"].toInt(), 7 + d + s);
  ASSERT_EQ(rows.size(), 1 + a.Territory().Count());
  // Takes sheet coordinates counted from 1, so cell(1, 1) is the first heading.
  const auto cell = [&](int r, int c) { return rows[r - 1].toArray()[c - 1].toObject(); };
  const QStringList fixed = {"Color", "ID", "Name", "Rep", "District", "Locked", "Contiguous"};
  for (int c = 1; c <= 7 + d + s; ++c) {
    EXPECT_TRUE(cell(1, c)["b"].toBool()) << c;
    if (c <= 7)
      EXPECT_EQ(cell(1, c)["v"].toString(), fixed[c - 1]);
    else
      EXPECT_EQ(cell(1, c)["h"].toString(), "right") << c;
  }
  EXPECT_EQ(cell(1, 8 + d)["v"].toString(), "No Segment");
  int open = 0;
  for (int k = 0; k < a.Territory().Count(); ++k) {
    TTerritory* t = a.Territory().Territory(k);
    SCOPED_TRACE(t->ID().toStdString());
    const int r = k + 2;
    EXPECT_EQ(cell(r, 2)["v"].toString(), t->ID());
    EXPECT_FALSE(cell(r, 1)["fill"].isNull());
    if (const TSalesRep* rep = a.Rep().AssignedTo(t)) {
      EXPECT_EQ(cell(r, 4)["v"].toString(), rep->Name());
    } else {
      ++open;
      EXPECT_EQ(cell(r, 4)["v"].toString(), "Open");
      EXPECT_EQ(cell(r, 4)["fc"].toString(), "0000FF");
    }
    // The three sections of the mask apply to positive, negative and zero values, so the cell
    // holds a number that Excel shows as Yes, -NA- or No.
    EXPECT_EQ(cell(r, 6)["nf"].toString(), "\"Yes\";\"-NA-\";\"No\"");
    EXPECT_EQ(cell(r, 7)["v"].toInt(), t->IsContiguous() ? 1 : 0);
    for (int i = 0; i < d; ++i) {
      EXPECT_EQ(cell(r, 8 + i)["nf"].toString(), a.DataDefinition().GetData(i)->ExcelMask());
      EXPECT_NEAR(cell(r, 8 + i)["v"].toDouble(), t->GetData(i), 1e-9 * std::max(1.0, std::fabs(t->GetData(i))));
    }
    for (int j = 0; j < s; ++j) {
      EXPECT_EQ(cell(r, 8 + d + j)["nf"].toString(), "#,##0");
      EXPECT_EQ(cell(r, 8 + d + j)["v"].toInt(), t->GetSegmentCount(j));
    }
  }
  // At least one territory must have no rep, or the "Open" branch above would go untested.
  EXPECT_GT(open, 0);
  // One width per numeric group, at least 2500 units (the file holds
  // characters less the cell padding, a few hundredths below units / 256).
  const QJsonObject widths = sheet["widths"].toObject();
  // The first column of each group gives the width that the rest of the group must share.
  for (const auto& [first, count] : {std::pair{8, d}, std::pair{8 + d, s}}) {
    const double w = widths.value(TkvXLSFile::ColumnLetters(first)).toDouble();
    // A column without a custom width reads as 0 here and fails. The bound is 2500 / 256 - 0.1,
    // about 9.67 characters.
    EXPECT_GE(w, 2500 / 256.0 - 0.1);
    for (int c = first; c < first + count; ++c)
      EXPECT_DOUBLE_EQ(widths.value(TkvXLSFile::ColumnLetters(c)).toDouble(), w) << c;
  }
}

}  // namespace
