/*
 * Takes a list of retired codes through a full export: a peer script writes old.xlsx, the exporter
 * maps each listed point to the current zip code covering it, and a second script dumps the
 * resulting sheet as JSON for comparison. The exporter looks for the list in the folder of the
 * geography's file name, so that name has to be set before anything else. The good list is
 * exported first, because the closing part overwrites it with damaged content.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "ReportFixture.h"
#include "SheetPeer.h"
#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "reports/HistoricZipcodeReport.h"

using reports::THistoricZipcodeAlignment;

namespace {

// Returns a std::string copy because the text behind e.what() belongs to an exception that is gone
// once the handler ends. A run that does not throw yields "no error", which then fails the
// comparison with the expected message.
template <class F> std::string ErrorOf(F run)
{
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// Writes old.xlsx from the rows given as JSON: code, true latitude, longitude.
const char* kWriteOldPython = R"PY(
import json, sys
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["ZIP", "Latitude", "Longitude"])
for row in json.load(open(sys.argv[2])):
    ws.append(row)
wb.save(sys.argv[1])
print("{}")
)PY";

// The header row is part of the dump. types is a sorted set over the non-empty cells, so a sheet
// holding nothing but text gives exactly ["s"]. A header cell without a comment makes the script
// itself fail, since None has no text.
const char* kReadHistoricPython = R"PY(
import json, sys
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = [[c.value for c in row] for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=3)]
types = sorted({c.data_type for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=3) for c in row if c.value is not None})
comments = [[ws.cell(row=1, column=c).comment.text, ws.cell(row=1, column=c).comment.author] for c in (1, 2, 3)]
print(json.dumps({"title": ws.title, "rows": rows, "types": types, "comments": comments}))
)PY";

TEST(HistoricReport, RetiredCodesMapToTheirCoveringZipInFileOrder)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto a = BuildReportAlignment();
  TAlignmentZipcodes& zips = a->Zipcode();
  zips.SetFileName(dir.filePath("geography.gbf"));
  // The folder holds no old.xlsx yet. The same call has to turn true once the list has been
  // written.
  EXPECT_FALSE(THistoricZipcodeAlignment::IsPossible(*a));

  // Old codes at the locations of current zip codes that contain them; one
  // of those zip codes unassigned.
  std::vector<TZipcode*> covering;
  for (std::int32_t i = 0; i < zips.Count() && covering.size() < 4; i += 97) {
    TZipcode* z = zips.Zipcode(i);
    // Keep a zip code only if looking up its own location leads back to it; otherwise the rows
    // below would expect the wrong code. It must also have a territory, because the expected rows
    // read that territory's ID.
    if (zips.Find(z->Location(), 0) == z && z->Territory())
      covering.push_back(z);
  }
  ASSERT_EQ(covering.size(), 4u);
  // Has to come after the search above, which accepts assigned zip codes only. R300 maps to this
  // one and so expects an empty territory cell.
  covering[2]->Territory()->UnassignZip(covering[2], true);
  // Locations are kept with a Mercator latitude while the list holds true degrees, so the latitude
  // is converted and the longitude passes unchanged.
  const auto old = [](const QString& code, const TZipcode* z) {
    return QJsonArray{code, MercatorToLatitude(z->Location().Latitude()), z->Location().Longitude()};
  };
  // Of these nine rows four survive: R900, R100, R300 and R500, in that order. The point 0, 0 and
  // the blank code are dropped too, and " R500 " comes out trimmed.
  const QJsonArray rows{old("R900", covering[3]),
                        old(covering[0]->ID(), covering[1]),  // still current
                        old("R100", covering[0]),
                        QJsonArray{"R200", 0, 0},
                        old("R300", covering[2]),
                        old("R900", covering[1]),  // repeated: the first row wins
                        QJsonArray{"  ", 40, -100},
                        QJsonArray{"R400", 10.5, -150},  // in the ocean
                        old(" R500 ", covering[1])};
  QFile rowsFile(dir.filePath("rows.json"));
  ASSERT_TRUE(rowsFile.open(QIODevice::WriteOnly));
  rowsFile.write(QJsonDocument(rows).toJson());
  // Closing flushes the JSON to disk before the peer process opens the file by name.
  rowsFile.close();
  RunPeerJson(kWriteOldPython, {dir.filePath("old.xlsx"), rowsFile.fileName()});
  ASSERT_TRUE(THistoricZipcodeAlignment::IsPossible(*a));

  const QString word = zips.ShapeName();
  const QJsonArray expected{QJsonArray{word, "Mapped To", "Territory ID"},
                            QJsonArray{"R900", covering[3]->ID(), covering[3]->Territory()->ID()},
                            QJsonArray{"R100", covering[0]->ID(), covering[0]->Territory()->ID()},
                            QJsonArray{"R300", covering[2]->ID(), QJsonValue()},
                            QJsonArray{"R500", covering[1]->ID(), covering[1]->Territory()->ID()}};
  // The second run has to give the same sheet as the first, so anything an export left behind in
  // the alignment would show here.
  for (int run = 0; run < 2; ++run) {
    const QString file = dir.filePath(QString("historic%1.xlsx").arg(run));
    THistoricZipcodeAlignment::ExportReport(*a, file);
    const QJsonObject sheet = RunPeerJson(kReadHistoricPython, {file}).object();
    EXPECT_EQ(sheet["title"].toString(), "Historic");
    EXPECT_EQ(sheet["rows"].toArray(), expected);
    EXPECT_EQ(sheet["types"].toArray(), QJsonArray{"s"});
    const QJsonArray comments = sheet["comments"].toArray();
    EXPECT_EQ(comments[0].toArray()[1].toString(), "Terivane");
    EXPECT_TRUE(comments[0].toArray()[0].toString().contains("List of decommissioned " + zips.ShapeNamePlural()));
    EXPECT_TRUE(comments[1].toArray()[0].toString().contains("New " + word));
    EXPECT_TRUE(
        comments[2].toArray()[0].toString().contains("Territory to which the " + word + " should be assigened"));
    EXPECT_NE(comments[1].toArray()[1].toString(), "Terivane");
    EXPECT_NE(comments[2].toArray()[1].toString(), "Terivane");
  }

  // A damaged list, and plain text under the list's name, raise naming the
  // list; nothing is written.
  const QString target = dir.filePath("never.xlsx");
  // The first content opens with the signature of a zip container, so looking at the leading bytes
  // alone would not reject it. The second has no such signature.
  for (const QByteArray& content : {QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x'),
                                    QByteArray("ZIP,Latitude,Longitude\nR700,40.5,-100.25\n")}) {
    QFile damaged(dir.filePath("old.xlsx"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(content);
    damaged.close();
    try {
      THistoricZipcodeAlignment::ExportReport(*a, target);
      // ADD_FAILURE records the failure without throwing, so the handler below does not swallow
      // it.
      ADD_FAILURE() << "no error for " << content.left(10).toStdString();
    } catch (const std::exception& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(dir.filePath("old.xlsx"))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(target));
  }
  // The plain text from the last pass of the loop is still on disk, and this pins the whole
  // message for it.
  EXPECT_EQ(std::string(ErrorOf([&] { THistoricZipcodeAlignment::ExportReport(*a, target); })),
            "Cannot open \"" + dir.filePath("old.xlsx").toStdString() + "\": it is not an Excel workbook");
}

}  // namespace
