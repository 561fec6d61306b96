// The territory table's workbook read back by openpyxl, the skipped save,
// the clipboard, the project JSON and the legacy record read by a python
// reader made from the record's layout.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include "TableFixture.h"
#include "TestSupport.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/ColorStyle.h"
#include "support/Json.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "views/TableSheet.h"

namespace {

// Everything of the sheet the checks look at, as JSON.
const char* kTerritorySheetPeer = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = {}
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    for c in row:
        f = c.font
        color = None
        if f is not None and f.color is not None and f.color.type == "rgb":
            color = f.color.rgb
        cells[c.coordinate] = {"v": c.value, "fmt": c.number_format, "font": f.name if f else None,
                               "color": color, "bold": bool(f.b) if f else False,
                               "h": c.alignment.horizontal}
cf = []
for rng in ws.conditional_formatting:
    for rule in rng.rules:
        cf.append({"range": str(rng.sqref), "type": rule.type, "op": rule.operator,
                   "formula": list(rule.formula), "color": rule.dxf.font.color.rgb if rule.dxf and rule.dxf.font else None})
ps = ws.page_setup
print(json.dumps({"title": ws.title, "cells": cells, "merged": sorted(str(m) for m in ws.merged_cells.ranges),
                  "freeze": ws.freeze_panes, "titles": ws.print_title_rows, "orientation": ps.orientation,
                  "fitW": 1 if ps.fitToWidth is None else ps.fitToWidth, "fitH": 1 if ps.fitToHeight is None else ps.fitToHeight,
                  "fit": bool(ws.sheet_properties.pageSetUpPr.fitToPage) if ws.sheet_properties.pageSetUpPr else False,
                  "grid": ws.print_options.gridLines, "max_row": ws.max_row, "max_col": ws.max_column, "cf": cf}))
)PY";

// Runs the sheet script on the file and parses the JSON it prints. A failed run is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value. Output that does not
// parse gives an empty object, so the caller's checks fail on missing values.
QJsonObject ReadSheet(const QString& file)
{
  const TPeerResult r = RunPeerPython(kTerritorySheetPeer, {file});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

// The legacy record's layout: kind byte, table-view version, the view's
// version, sort index, sort kind byte, sort direction.
const char* kTerritoryRecordPeer = R"PY(
import struct, sys
data = open(sys.argv[1], "rb").read()
if sys.argv[2] == "read":
    kind, base, version, index, sort, direction = struct.unpack("<BiiiBi", data)
    print(kind, base, version, index, sort, direction, len(data))
else:
    open(sys.argv[1], "wb").write(struct.pack("<iiiBi", 1, 1, 3, 13, 0))
)PY";

}  // namespace

// Adds a tenth territory to the shared alignment and replaces the two ways out to the user: files
// to be opened are only recorded, and prompts get scripted answers, so the tests run unattended.
class TerritoryTableFiles : public TableFixture {
protected:
  void SetUp() override
  {
    TableFixture::SetUp();
    // Ten territories.
    fAlignment->Territory().Add(std::make_unique<TTerritory>("T8", 2, 3), false);
    // The lambda captures this fixture and reports success without launching anything. It must not
    // outlive the fixture, so TearDown takes it out again.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }
  void TearDown() override
  {
    SetUrlOpener({});
    TableFixture::TearDown();
  }

  QTemporaryDir fOut;
  // Local paths in the order in which the view asked for them to be opened.
  QStringList fOpened;
  TScriptedPrompts fPrompts;
  // Declared after fPrompts on purpose: members are destroyed in reverse order, so the scope ends
  // while the prompts it points to still exist.
  TPromptsScope fScope{&fPrompts};
};

// Saves a filled table and checks it through an independent reader. Row 1 holds the captions, row
// 2 the titles, rows 3 to 12 the ten territories and row 13 the totals.
TEST_F(TerritoryTableFiles, WorkbookOfTheTableReadBackByOpenpyxl)
{
  auto view = NewView();
  const QString file = fOut.filePath("table.xlsx");
  ASSERT_TRUE(view->SaveToExcelFile(file));
  // Comparing the whole list also proves that the saved file was opened exactly once.
  EXPECT_EQ(fOpened, QStringList({file}));
  const QJsonObject sheet = ReadSheet(file);
  const QJsonObject cells = sheet["cells"].toObject();
  const auto cell = [&](const char* at) { return cells[at].toObject(); };
  EXPECT_EQ(sheet["title"].toString(), "Territories");
  // Sheet columns: colour first (no checked column, no hidden total).
  const QStringList titles = {"Color", "ID", "Name", "Center", "Rep", "District", "Visible", "Locked", "Gains",
                              "Loses", "Contiguous", "Parts Count", "Zip Codes", "Area", "Compactness",
                              "Unassigned", "Clinic", "Retail", "Total Accounts", "Sales", "Visits"};
  // The view has 23 default columns; without the checked column and the hidden total 21 remain. A
  // wrong count stops the test here, because every column letter below depends on it.
  ASSERT_EQ(sheet["max_col"].toInt(), titles.size());
  // ColumnLetters counts from one, so index 0 gives "A" and the first title is looked up in A2.
  for (int c = 0; c < titles.size(); ++c)
    EXPECT_EQ(cells[TkvXLSFile::ColumnLetters(c + 1) + "2"].toObject()["v"].toString(), titles[c]) << c;
  ASSERT_EQ(sheet["max_row"].toInt(), 13);
  // Rows in the grid's order; the colour cells in Webdings in the colour.
  EXPECT_EQ(cell("B3")["v"].toString(), "TP");
  // Row 4 is T1, as TP comes first. In Webdings the letter g is drawn as a filled square, so the
  // font colour makes the cell a swatch.
  EXPECT_EQ(cell("A4")["v"].toString(), "g");
  EXPECT_EQ(cell("A4")["font"].toString(), "Webdings");
  const TColor c1 = T("T1")->Color();
  // TColor keeps red in its low byte while the workbook stores red first, so the outer bytes are
  // swapped: 0x123456 becomes "563412". Taking the right six digits drops the alpha byte that
  // openpyxl puts in front.
  EXPECT_EQ(cell("A4")["color"].toString().right(6),
            QString("%1").arg(((c1 & 0xFF) << 16) | (c1 & 0xFF00) | ((c1 >> 16) & 0xFF), 6, 16, QChar('0')).toUpper());
  EXPECT_TRUE(cell("A13")["v"].isNull());
  // Totals: sums of rows 3 to 12, the average for compactness.
  EXPECT_EQ(cell("M13")["v"].toString(), "=sum(M3:M12)");
  // Visible cells hold 1 or 0, so their sum is the number of visible territories.
  EXPECT_EQ(cell("G13")["v"].toString(), "=sum(G3:G12)");
  EXPECT_EQ(cell("O13")["v"].toString(), "=average(O3:O12)");
  EXPECT_TRUE(cell("L13")["v"].isNull());
  // Number formats exactly.
  EXPECT_EQ(cell("G3")["fmt"].toString(), "\"Yes\";\"No\";\"No\"");
  // The sections of a format are for positive, negative and zero values. That shows 1 as Yes and 0
  // as No in the rows, but the total is a count and needs the plain number format.
  EXPECT_EQ(cell("G13")["fmt"].toString(), "#,##0;-#,##0;-");
  EXPECT_EQ(cell("K3")["fmt"].toString(), "\"Yes\";[RED]\"No\";[RED]\"No\"");
  EXPECT_EQ(cell("M3")["fmt"].toString(), "#,##0;-#,##0;-");
  EXPECT_EQ(cell("M13")["fmt"].toString(), "#,##0;-#,##0;-");
  EXPECT_EQ(cell("N3")["fmt"].toString(), "#,##0");
  EXPECT_EQ(cell("O3")["fmt"].toString(), "#,##0.0%");
  EXPECT_EQ(cell("L3")["fmt"].toString(), "#,##0;-#,##0;-");
  // Row 3 is TP, whose twelve parts also put it under the red rule checked at the end.
  EXPECT_EQ(cell("L3")["v"].toDouble(), 12);
  EXPECT_EQ(cell("G3")["v"].toDouble(), 1);
  // Alignments of the kinds.
  EXPECT_EQ(cell("B5")["h"].toString(), "left");
  EXPECT_EQ(cell("G5")["h"].toString(), "center");
  EXPECT_EQ(cell("I1")["h"].toString(), "center");
  EXPECT_EQ(cell("M1")["h"].toString(), "right");
  // Captions: merged over their runs, bold.
  const QJsonArray merged = sheet["merged"].toArray();
  QStringList merges;
  for (const auto& m : merged)
    merges << m.toString();
  // The peer sorts the ranges as text, so their order here is fixed. P to S are the three segments
  // and their total; the hidden total between S and T takes no sheet column and does not split or
  // widen a run.
  EXPECT_EQ(merges, QStringList({"I1:J1", "P1:S1", "T1:U1"}));
  EXPECT_EQ(cell("I1")["v"].toString(), "Overrides");
  EXPECT_EQ(cell("P1")["v"].toString(), "Accounts");
  EXPECT_EQ(cell("T1")["v"].toString(), "Territory Data");
  EXPECT_TRUE(cell("P1")["bold"].toBool());
  // The frozen titles, print titles and page set-up.
  EXPECT_EQ(sheet["freeze"].toString(), "A3");
  EXPECT_EQ(sheet["titles"].toString(), "$1:$2");
  EXPECT_EQ(sheet["orientation"].toString(), "landscape");
  EXPECT_TRUE(sheet["fit"].toBool());
  EXPECT_EQ(sheet["fitW"].toInt(), 1);
  // Zero means as many pages down as needed, with the width still held to one page. The peer
  // reports a missing value as 1, so this passes only if the zero is really stored.
  EXPECT_EQ(sheet["fitH"].toInt(), 0);
  EXPECT_FALSE(sheet["grid"].toBool());
  // Parts counts above one in red.
  const QJsonArray cf = sheet["cf"].toArray();
  ASSERT_EQ(cf.size(), 1);
  const QJsonObject rule = cf[0].toObject();
  // The range stops at row 12, leaving the totals row out of the rule.
  EXPECT_EQ(rule["range"].toString(), "L3:L12");
  EXPECT_EQ(rule["op"].toString(), "greaterThan");
  EXPECT_TRUE(rule["formula"].toArray()[0].toString().endsWith("1"));
  // Only the end is compared, so the alpha byte in front does not matter.
  EXPECT_TRUE(rule["color"].toString().endsWith("FF0000"));
}

// Captions belong to unbroken runs of columns, so moving a data column among the segments must
// split both groups. The same workbook covers a table without rows.
TEST_F(TerritoryTableFiles, TwoSegmentRunsGetTwoCaptionsAndNoRowsTotalZero)
{
  auto view = NewView(false);
  // A data column between the segments.
  auto& columns = view->Columns();
  // Column 21 is the first data column. It is moved out before the erase, which would otherwise
  // destroy it, and goes in after the first segment. With the checked and hidden columns left out,
  // the sheet then has a segment in P, data in Q, two segments and their total in R to T, and data
  // in U.
  auto data = std::move(columns[21]);
  columns.erase(columns.begin() + 21);
  columns.insert(columns.begin() + 17, std::move(data));
  view->RefreshView();
  const std::unique_ptr<TkvXLSFile> xls = NewTableWorkbook(TColorStyle(clBlack));
  view->SaveToExcel(*xls, {}, TColorStyle(clBlack));
  const QString file = fOut.filePath("empty.xlsx");
  xls->Save(file);
  const QJsonObject sheet = ReadSheet(file);
  const QJsonObject cells = sheet["cells"].toObject();
  QStringList merges;
  for (const auto& m : sheet["merged"].toArray())
    merges << m.toString();
  // Accounts over P (one column) and R:T; the data run over Q and U.
  EXPECT_EQ(cells["P1"].toObject()["v"].toString(), "Accounts");
  EXPECT_EQ(cells["R1"].toObject()["v"].toString(), "Accounts");
  // P, Q and U are runs of one column: they have nothing to merge, though P1 still carries its
  // caption.
  EXPECT_EQ(merges, QStringList({"I1:J1", "R1:T1"}));
  // No rows: the totals stand in row 3 and hold 0, no formula over nothing.
  EXPECT_EQ(cells["M3"].toObject()["v"].toDouble(), 0);
  EXPECT_EQ(cells["O3"].toObject()["v"].toDouble(), 0);
  EXPECT_EQ(cells["B2"].toObject()["v"].toString(), "ID");
  EXPECT_EQ(sheet["max_row"].toInt(), 3);
}

// A lock file beside the target makes the save ask first. Declining must return false, leave the
// old file as it was and open nothing.
TEST_F(TerritoryTableFiles, SkippedSaveIsReportedAndOpensNothing)
{
  auto view = NewView();
  const QString file = fOut.filePath("Busy.xlsx");
  {
    // The inner scope closes the file, so its content is on disk before the save is tried.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  // This is the name pattern office programs use for the lock beside an open document. The file's
  // existence is enough; it stays empty.
  QFile lock(fOut.filePath(".~lock.Busy.xlsx#"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  fPrompts.QueueAnswer(false);  // Cancel: skip
  EXPECT_FALSE(view->SaveToExcelFile(file));
  EXPECT_TRUE(fOpened.isEmpty());
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  // Two prompts are recorded for one queued answer: the question, then the message that the file
  // was not saved.
  ASSERT_EQ(fPrompts.fRecords.size(), 2u);
  EXPECT_TRUE(fPrompts.fRecords[1].fText.contains("not saved"));
}

TEST_F(TerritoryTableFiles, ClipboardHoldsTheSheet)
{
  auto view = NewView();
  // Cleared first so that text left from earlier cannot satisfy the checks.
  QGuiApplication::clipboard()->clear();
  view->CopyToClipboard();
  const QString text = QGuiApplication::clipboard()->text();
  const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 12);
  EXPECT_TRUE(lines[1].startsWith("Color\tID\tName"));
  EXPECT_TRUE(lines[2].startsWith("g\tTP\t"));
}

TEST_F(TerritoryTableFiles, ProjectJsonRoundTripAndItsReadRules)
{
  auto view = NewView();
  // A first click on a title sorts by that column in descending order, which is what the JSON must
  // show below.
  fGrid.UserClickCell(Col(*view, tsArea), 0);
  view->Columns()[3]->SetVisible(false);
  view->Columns()[4]->SetColumnWidth(123);
  TJsonWriter writer(false);
  view->WriteProperties(writer);
  const QByteArray text = writer.Text();
  const QJsonObject object = QJsonDocument::fromJson(text).object();
  EXPECT_EQ(object.keys().size(), 5);
  EXPECT_EQ(object["Sort Type"].toString(), "tsArea");
  EXPECT_EQ(object["Sort Direction"].toString(), "sdDescending");
  const QJsonArray columns = object["Column Properties"].toArray();
  // Hidden columns are written too, so all 23 appear and the indexes match those of Columns().
  ASSERT_EQ(columns.size(), 23);
  EXPECT_EQ(columns[0].toObject()["Column Type"].toString(), "tsChecked");
  EXPECT_EQ(columns[16].toObject()["Column Type"].toString(), "tsSegment");
  EXPECT_EQ(columns[20].toObject()["Visible"].toBool(), false);

  auto back = NewView(false);
  back->ReadProperties(JsonParse(text));
  TJsonWriter again(false);
  back->WriteProperties(again);
  // The second view began with default columns, so equal text shows that the sort, the hidden
  // column and the width of 123 were all restored.
  EXPECT_EQ(again.Text(), text);

  struct TCase {
    const char* json;
    std::vector<std::uint8_t> kinds;  // empty: the default columns
    std::uint8_t sortType;
    TSortDirection direction;
  };
  // Taken from a fresh view, so the cases below follow the default column set if it changes.
  const std::vector<std::uint8_t> defaults = [&] {
    std::vector<std::uint8_t> k;
    const auto fresh = NewView(false);
    for (const auto& c : fresh->Columns())
      k.push_back(c->ColumnType());
    return k;
  }();
  // A direction that is missing or not a string keeps descending, while an unknown name becomes
  // ascending. Entries that are not objects are skipped. In the last case segments 0 to 2 and data
  // 0 to 1 exist, so segment 3 and data -1 go; the parts count is listed and is not inserted
  // again.
  const TCase cases[] = {
      // An empty column list: the parts count alone.
      {R"({"Column Properties": []})", {tsPartsCount}, tsNone, sdDescending},
      // Unknown names fall back.
      {R"({"Sort Type": "tsBogus", "Sort Direction": "sdSideways"})", defaults, tsNone, sdAscending},
      {R"({"Sort Type": "", "Sort Direction": 3})", defaults, tsNone, sdDescending},
      // A project from before the parts count: after contiguity, or at the
      // end when contiguity is last, or first without contiguity.
      {R"({"Column Properties": [{"Column Type": "tsID"}, {"Column Type": "tsContiguous"},
          {"Column Type": "tsArea"}]})",
       {tsID, tsContiguous, tsPartsCount, tsArea}, tsNone, sdDescending},
      {R"({"Column Properties": [{"Column Type": "tsID"}, {"Column Type": "tsContiguous"}]})",
       {tsID, tsContiguous, tsPartsCount}, tsNone, sdDescending},
      {R"({"Column Properties": [{"Column Type": "tsID"}, 5, {"Column Type": "tsArea"}]})",
       {tsPartsCount, tsID, tsArea}, tsNone, sdDescending},
      // Dropped: no kind, an unknown kind, segments and data that do not exist.
      {R"({"Column Properties": [{"Title": "x", "Visible": true}, {"Column Type": "tsWhatever"},
          {"Column Type": "tsSegment", "Index": 3}, {"Column Type": "tsSegment", "Index": 2},
          {"Column Type": "tsData", "Index": -1}, {"Column Type": "tsData", "Index": 1},
          {"Column Type": "tsPartsCount"}]})",
       {tsSegment, tsData, tsPartsCount}, tsNone, sdDescending},
  };
  // Each case starts from a new view, so nothing read earlier can carry over.
  for (const TCase& c : cases) {
    auto read = NewView(false);
    read->ReadProperties(JsonParse(QByteArray(c.json)));
    std::vector<std::uint8_t> kinds;
    for (const auto& column : read->Columns())
      kinds.push_back(column->ColumnType());
    EXPECT_EQ(kinds, c.kinds) << c.json;
    EXPECT_EQ(read->SortType(), c.sortType) << c.json;
    EXPECT_EQ(read->SortDirection(), c.direction) << c.json;
    // Whatever was read, the grid builds.
    read->SetupView();
    // Columns listed without "Visible" are hidden, so this also covers narrow grids: in the last
    // case no column is shown at all.
    EXPECT_EQ(fGrid.ColCount(), int(read->VisibleColumns().size())) << c.json;
  }
  // A column read back keeps its stored title; one without "Visible" is
  // hidden; the inserted parts count is shown.
  auto read = NewView(false);
  read->ReadProperties(JsonParse(QByteArray(
      R"({"Column Properties": [{"Column Type": "tsName", "Title": "Label", "Column Width": 44}]})")));
  // The list has no contiguity column, so the inserted parts count is column 0 and the stored name
  // column moves to 1.
  ASSERT_EQ(read->Columns().size(), 2u);
  EXPECT_EQ(read->Columns()[1]->Title(), "Label");
  EXPECT_EQ(read->Columns()[1]->ColumnWidth(), 44);
  EXPECT_FALSE(read->Columns()[1]->Visible());
  EXPECT_TRUE(read->Columns()[0]->Visible());
}

// Checks the binary record in both directions against Python's struct module, then with an unknown
// sort kind and with too few bytes.
TEST_F(TerritoryTableFiles, LegacyRecordReadAndWrittenByAStructReader)
{
  auto view = NewView(false);
  view->SetSortIndex(2);
  view->SetSortType(tsSegment);
  view->SetSortDirection(sdAscending);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  view->Put(w);
  // One kind byte, three 4-byte integers, one sort kind byte and a 4-byte direction, without
  // padding: 1 + 12 + 1 + 4 = 18.
  ASSERT_EQ(bytes.size(), 18);
  const QString file = fOut.filePath("record.bin");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TPeerResult r = RunPeerPython(kTerritoryRecordPeer, {file, "read"});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // In order: kind, both versions, sort index 2, tsSegment as 11, sdAscending as 0, and the
  // length.
  EXPECT_EQ(r.fStdout.trimmed(), "4 1 1 2 11 0 18");

  // A record written by the reader's layout (the kind byte is the list's).
  r = RunPeerPython(kTerritoryRecordPeer, {file, "write"});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray written = f.readAll();
  TBinaryReader reader(written);
  // Put writes the kind byte but Get expects it to have been consumed already, so this record has
  // 17 bytes. AtEnd then shows that Get read every one of them.
  view->Get(reader);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(view->SortIndex(), 3);
  EXPECT_EQ(view->SortType(), tsArea);
  EXPECT_EQ(view->SortDirection(), sdAscending);
  // A sort kind this version does not know leaves the table unsorted.
  QByteArray unknown = written;
  // Without the kind byte the three integers fill bytes 0 to 11, which puts the sort kind at 12.
  // The view was sorted by area just before, so tsNone proves that the old sort is dropped, not
  // kept.
  unknown[12] = char(200);
  TBinaryReader odd(unknown);
  view->Get(odd);
  EXPECT_EQ(view->SortType(), tsNone);
  // A record cut short names the field.
  TBinaryReader cut(written.left(9));
  try {
    view->Get(cut);
    // Reached only if Get returns without throwing, which would mean the short record was
    // accepted.
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString(e.what()).contains("sort index")) << e.what();
  }
}
