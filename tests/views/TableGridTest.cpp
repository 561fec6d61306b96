// The grid model on its own: sizes, merges, check boxes, the edit flow and
// the events it hands to the view, and the rows of the grid widget.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSignalSpy>
#include <cmath>

#include "views/TableGrid.h"

namespace {

// Records the events; cells of column 0 are editable text, column 1 a list,
// column 2 check boxes; column 3 refuses resizing.
class TRecorder : public ITableGridEvents {
public:
  bool CanEditCell(int aCol, int aRow) override { return fEditable && aCol <= 2 && aRow >= 0; }
  TGridEditor GetEditorType(int aCol, int) override
  {
    fLog << QString("type %1").arg(aCol);
    return aCol == 0 ? TGridEditor::geText : aCol == 1 ? TGridEditor::geList : TGridEditor::geCheckBox;
  }
  void GetEditorProp(int, int, std::vector<TGridComboItem>& items, int& selected) override
  {
    items = {{"none", std::any()}, {"one", std::any(1)}, {"two", std::any(2)}};
    selected = 2;
  }
  void ComboObjectChange(int, int, int index, const std::any& object) override
  {
    fLog << QString("combo %1 %2").arg(index).arg(object.has_value() ? std::any_cast<int>(object) : -1);
  }
  void EditCellDone(int aCol, int aRow) override { fLog << QString("done %1 %2").arg(aCol).arg(aRow); }
  void CheckBoxChange(int aCol, int aRow, TGridCheck state) override
  {
    fLog << QString("check %1 %2 %3").arg(aCol).arg(aRow).arg(int(state));
  }
  bool CanSizeColumn(int aCol) override { return aCol != 3; }
  void ColumnSized(int aCol, int width) override { fLog << QString("size %1 %2").arg(aCol).arg(width); }

  bool fEditable = true;
  QStringList fLog;
};

}  // namespace

TEST(TableGrid, SizeMergesAndCells)
{
  TTableGrid grid;
  grid.SetSize(4, 5);
  grid.SetCell(1, 2, "x");
  grid.SetCell(9, 9, "outside");  // ignored
  EXPECT_EQ(grid.Cell(1, 2), "x");
  grid.MergeCells(0, 0, 1, 2);
  grid.MergeCells(1, 0, 3, 1);
  // An overlapping merge replaces the one it meets; one cell is no merge.
  grid.MergeCells(2, 0, 2, 1);
  grid.MergeCells(3, 3, 1, 1);
  ASSERT_EQ(grid.Spans().size(), 2u);
  EXPECT_EQ(grid.SpanAt(0, 1)->fRowSpan, 2);
  EXPECT_FALSE(grid.SpanAt(1, 0));
  EXPECT_EQ(grid.SpanAt(3, 0)->fCol, 2);
  // Growing keeps cells; shrinking drops the merges that no longer fit.
  grid.SetSize(3, 6);
  EXPECT_EQ(grid.Cell(1, 2), "x");
  EXPECT_EQ(grid.Spans().size(), 1u);
  grid.ClearAll();
  EXPECT_EQ(grid.Cell(1, 2), "");
  EXPECT_TRUE(grid.Spans().empty());
  // The table model: rows and columns, texts and check states.
  grid.SetCheckState(2, 1, TGridCheck::gcGrayed);
  EXPECT_EQ(grid.rowCount(), 6);
  EXPECT_EQ(grid.columnCount(), 3);
  EXPECT_EQ(grid.data(grid.index(1, 2), Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
}

TEST(TableGrid, EditsTogglesAndResizesGoToTheEvents)
{
  TTableGrid grid;
  TRecorder events;
  grid.SetSize(4, 4);
  grid.SetEvents(&events);
  grid.SetCell(0, 2, "old");
  // Text: the edited text stays; a cancelled edit gets the old one back.
  ASSERT_TRUE(grid.UserStartEdit(0, 2));
  EXPECT_TRUE(grid.Editing());
  EXPECT_FALSE(grid.UserStartEdit(0, 3));  // one editor at a time
  grid.UserEditText("new");
  grid.UserEndEdit();
  EXPECT_EQ(grid.Cell(0, 2), "new");
  ASSERT_TRUE(grid.UserStartEdit(0, 2));
  grid.UserEditText("lost");
  grid.UserEndEdit(true);
  EXPECT_EQ(grid.Cell(0, 2), "new");
  // List: the items and the choice with its object.
  ASSERT_TRUE(grid.UserStartEdit(1, 2));
  ASSERT_EQ(grid.EditState().fItems.size(), 3u);
  EXPECT_EQ(grid.EditState().fSelected, 2);
  grid.UserChooseItem(1);
  grid.UserChooseItem(7);  // not an item
  grid.UserEndEdit();
  EXPECT_EQ(grid.Cell(1, 2), "one");
  // A check box opens no editor; it toggles, grayed becomes checked.
  EXPECT_FALSE(grid.UserStartEdit(2, 2));
  EXPECT_FALSE(grid.UserToggleCheck(2, 2));  // no box there
  grid.SetCheckState(2, 2, TGridCheck::gcGrayed);
  EXPECT_TRUE(grid.UserToggleCheck(2, 2));
  EXPECT_EQ(grid.CheckState(2, 2), TGridCheck::gcChecked);
  EXPECT_TRUE(grid.UserToggleCheck(2, 2));
  EXPECT_EQ(grid.CheckState(2, 2), TGridCheck::gcUnchecked);
  events.fEditable = false;
  EXPECT_FALSE(grid.UserToggleCheck(2, 2));
  EXPECT_FALSE(grid.UserStartEdit(0, 2));
  // Resizes: refused ones change nothing.
  EXPECT_TRUE(grid.UserSizeColumn(1, 90));
  EXPECT_EQ(grid.ColWidth(1), 90);
  const int before = grid.ColWidth(3);
  EXPECT_FALSE(grid.UserSizeColumn(3, 90));
  EXPECT_EQ(grid.ColWidth(3), before);
  EXPECT_EQ(events.fLog, QStringList({"type 0", "done 0 2", "type 0", "done 0 2", "type 1", "combo 1 1", "done 1 2",
                                      "type 2", "check 2 2 2", "check 2 2 1", "size 1 90"}));
  // Detached, the grid tells nobody.
  grid.SetEvents(nullptr);
  EXPECT_FALSE(grid.UserStartEdit(0, 2));
  grid.UserClickCell(0, 0);
  EXPECT_EQ(events.fLog.size(), 11);
}

TEST(TableGrid, UpdatesResetOnceAndSizesFollowTheText)
{
  TTableGrid grid;
  QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&grid, &QAbstractItemModel::dataChanged);
  grid.BeginUpdate();
  grid.BeginUpdate();
  grid.SetSize(2, 3);
  grid.SetCell(0, 0, "short");
  grid.SetCell(0, 1, "a much longer text than the other");
  grid.EndUpdate();
  EXPECT_EQ(resets.count(), 0);
  grid.EndUpdate();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(changes.count(), 0);
  grid.SetCell(1, 1, "y");
  EXPECT_EQ(changes.count(), 1);
  grid.AutoSizeColumn(0, 10);
  const int wide = grid.ColWidth(0);
  grid.SetCell(0, 1, "");
  grid.AutoSizeColumn(0, 10);
  EXPECT_LT(grid.ColWidth(0), wide);
  EXPECT_GT(grid.ColWidth(0), 10);
  // A merge across columns does not widen the column.
  grid.SetCell(0, 2, "a much longer text than the other, across two columns");
  grid.MergeCells(0, 2, 2, 1);
  const int narrow = grid.ColWidth(0);
  grid.AutoSizeColumn(0, 10);
  EXPECT_EQ(grid.ColWidth(0), narrow);
}

TEST(TableGrid, SizesColumnsTogetherThroughTheAutoSizeInterface)
{
  TTableGrid grid;
  grid.SetSize(3, 4);
  grid.SetCell(0, 0, "a very long header that is left out");
  grid.SetCell(0, 2, "wide text here");
  grid.SetCell(1, 2, "x");
  AutoSizeGridColumns(grid, 0, 1, 1.5, 1, 5);
  EXPECT_EQ(grid.ColWidth(0), grid.ColWidth(1));
  grid.SetCell(0, 0, "");
  grid.AutoSizeColumn(0);
  const int text = grid.ColWidth(0);
  grid.SetCell(0, 0, "a very long header that is left out");
  AutoSizeGridColumns(grid, 0, 1, 1.5, 1, 5);
  EXPECT_NEAR(grid.ColWidth(1), text * 1.5, 1.0);
  // The header row is back as it was.
  EXPECT_EQ(grid.Cell(0, 0), "a very long header that is left out");
}

TEST(TableGrid, AutoSizeMeasuresARepeatedTextInTheFontOfEachOfItsCells)
{
  TTableGrid grid;
  grid.SetSize(1, 6);
  grid.SetFixedRows(2);
  const QString text = "Repeated text 1,234.5";
  QFont bold = grid.GridFont();
  bold.setBold(true);
  // At the fractional width the text is laid out at, rounded up.
  const int plainWidth = int(std::ceil(QFontMetricsF(grid.GridFont()).horizontalAdvance(text)));
  const int boldWidth = int(std::ceil(QFontMetricsF(bold).horizontalAdvance(text)));
  ASSERT_GT(boldWidth, plainWidth);
  for (int r = 2; r < 6; ++r)
    grid.SetCell(0, r, text);
  grid.AutoSizeColumn(0, 3);
  EXPECT_EQ(grid.ColWidth(0), plainWidth + grid.TextMargins() + 3);
  // The same text in a header row is drawn bold.
  for (const int row : {1, 0}) {
    grid.SetCell(0, 0, "");
    grid.SetCell(0, 1, "");
    grid.SetCell(0, row, text);
    grid.AutoSizeColumn(0, 3);
    EXPECT_EQ(grid.ColWidth(0), boldWidth + grid.TextMargins() + 3) << row;
  }
}

// A column is as wide as its widest text shaped whole, whichever of its
// texts that is: kerned pairs, a ligature, letters beyond ASCII, figures.
TEST(TableGrid, AutoSizeTakesTheWidestTextAsShapedWhole)
{
  const QStringList texts = {"AVATAR Ty To", "office affine ffl", QString::fromUtf8("M\xc3\xbcnchen Caf\xc3\xa9s"),
                             "$1,234,567,890", "Unassigned", "Territory 123"};
  for (const QString& widest : texts) {
    SCOPED_TRACE(widest.toStdString());
    TTableGrid grid;
    grid.SetSize(1, 40);
    const QFontMetricsF metrics(grid.GridFont());
    // The other texts are cut to be narrower than this one.
    for (int r = 0; r < 40; ++r) {
      QString text = texts[r % texts.size()];
      while (text != widest && metrics.horizontalAdvance(text) >= metrics.horizontalAdvance(widest))
        text.chop(1);
      grid.SetCell(0, r, text);
    }
    grid.AutoSizeColumn(0, 0);
    EXPECT_EQ(grid.ColWidth(0), int(std::ceil(metrics.horizontalAdvance(widest))) + grid.TextMargins());
  }
}

TEST(TableGrid, SampledAutoSizeReadsTheFixedRowsTheRowsInViewAndTheLastRow)
{
  TTableGrid grid;
  grid.SetSize(1, 1000);
  grid.SetFixedRows(2);
  for (int r = 2; r < 999; ++r)
    grid.SetCell(0, r, "x");
  const QString wide = "a much longer text than the others";
  grid.SetCell(0, 500, wide);
  grid.AutoSizeColumn(0, 0);
  const int full = grid.ColWidth(0);
  grid.SetAutoSizeSample(50);
  grid.AutoSizeColumn(0, 0);
  const int narrow = grid.ColWidth(0);
  EXPECT_LT(narrow, full);  // row 500 is outside the sample
  struct TCase {
    int fRow;
    int fTopRow;
    bool fWide;
  };
  for (const TCase& c : {TCase{0, 0, true}, TCase{1, 0, true}, TCase{2, 0, true}, TCase{51, 0, true},
                         TCase{52, 0, false}, TCase{999, 0, true}, TCase{520, 480, true}, TCase{10, 480, false}}) {
    for (int r = 0; r < 1000; ++r)
      grid.SetCell(0, r, r >= 2 && r < 999 ? "x" : "");
    grid.SetCell(0, c.fRow, wide);
    grid.SetTopLeft(c.fTopRow, 0);
    grid.AutoSizeColumn(0, 0);
    // Header rows are bold, so wider than the body's text.
    EXPECT_EQ(grid.ColWidth(0) >= full, c.fWide) << c.fRow << " from " << c.fTopRow;
    if (!c.fWide) {
      EXPECT_EQ(grid.ColWidth(0), narrow);
    }
  }
  grid.SetAutoSizeSample(0);
  grid.SetCell(0, 300, wide);
  grid.AutoSizeColumn(0, 0);
  EXPECT_EQ(grid.ColWidth(0), full);
}

TEST(TableGrid, CellSourceGivesTheRowsBetweenTheFixedRowsAndTheLastRow)
{
  TTableGrid grid;
  grid.SetSize(2, 6);
  grid.SetFixedRows(2);
  grid.SetCell(0, 0, "head");
  grid.SetCell(1, 3, "stored");
  int asked = 0;
  grid.SetCellSource([&](int c, int r) {
    ++asked;
    return QString("%1:%2").arg(c).arg(r);
  });
  EXPECT_EQ(asked, 0);  // taken on demand only
  grid.SetCell(0, 5, "total");
  grid.SetCell(0, 3, "ignored");
  grid.SetImage(0, 3, 0);
  grid.SetCheckState(0, 3, TGridCheck::gcChecked);
  struct TCase {
    int fCol, fRow;
    QString fText;
  };
  for (const TCase& c : {TCase{0, 0, "head"}, TCase{1, 1, ""}, TCase{0, 2, "0:2"}, TCase{1, 3, "1:3"},
                         TCase{1, 4, "1:4"}, TCase{0, 5, "total"}, TCase{0, 6, ""}})
    EXPECT_EQ(grid.Cell(c.fCol, c.fRow), c.fText) << c.fCol << "," << c.fRow;
  EXPECT_EQ(grid.data(grid.index(4, 1)).toString(), "1:4");
  EXPECT_EQ(grid.Image(0, 3), -1);
  EXPECT_EQ(grid.CheckState(0, 3), TGridCheck::gcNone);
  // A longer list moves the last row; the fixed rows stay.
  grid.SetSize(2, 1000);
  EXPECT_EQ(grid.Cell(0, 0), "head");
  EXPECT_EQ(grid.Cell(0, 998), "0:998");
  grid.SetCell(0, 999, "sum");
  EXPECT_EQ(grid.Cell(0, 999), "sum");
  // Sized over the sample: the rows far below the top are not read.
  grid.SetAutoSizeSample(10);
  asked = 0;
  grid.AutoSizeColumn(1, 0);
  EXPECT_LE(asked, 12);
  // Without a source every cell is stored again.
  grid.SetCellSource({});
  EXPECT_EQ(grid.Cell(0, 500), "");
  grid.SetCell(0, 500, "own");
  EXPECT_EQ(grid.Cell(0, 500), "own");
  EXPECT_EQ(grid.Cell(0, 0), "head");
}
