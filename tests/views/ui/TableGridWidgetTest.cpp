// The grid widget over a grid model: the three parts of the rows, merges and
// widths applied to them, clicks, check boxes and an in-place edit reaching
// the model's events, and the popup menu's items.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <utility>
#include <vector>

#include "views/ui/TableGridWidget.h"
#include "GridTexts.h"

namespace {

class TEvents : public ITableGridEvents {
public:
  bool CanEditCell(int aCol, int aRow) override { return aCol == 0 && aRow >= 2 && aRow < 7; }
  TGridEditor GetEditorType(int, int) override { return TGridEditor::geText; }
  void EditCellDone(int aCol, int aRow) override { fLog << QString("done %1 %2").arg(aCol).arg(aRow); }
  void ClickCell(int aCol, int aRow) override { fLog << QString("click %1 %2").arg(aCol).arg(aRow); }
  void DblClickCell(int aCol, int aRow) override { fLog << QString("double %1 %2").arg(aCol).arg(aRow); }
  void CheckBoxChange(int aCol, int aRow, TGridCheck) override { fLog << QString("check %1 %2").arg(aCol).arg(aRow); }
  bool CanSizeColumn(int aCol) override { return aCol != 1; }
  QStringList fLog;
};

}  // namespace

TEST(TableGridWidget, RowsMergesWidthsAndUserActions)
{
  TTableGridWidget widget;
  widget.resize(600, 400);
  TTableGrid& grid = *widget.Model();
  TEvents events;
  grid.BeginUpdate();
  grid.SetSize(3, 8);  // two header rows, five rows, the totals row
  grid.SetFixedRows(2);
  grid.SetCell(0, 0, "ID");
  grid.MergeCells(0, 0, 1, 2);
  grid.SetCell(1, 0, "Group");
  grid.MergeCells(1, 0, 2, 1);
  for (int r = 2; r < 7; ++r)
    grid.SetCell(0, r, QString("T%1").arg(r));
  grid.SetCell(0, 7, "total");
  grid.SetCheckState(2, 1, TGridCheck::gcUnchecked);
  grid.SetColumnWidth(0, 80);
  grid.SetColumnWidth(2, 50);
  grid.SetEvents(&events);
  grid.EndUpdate();
  widget.show();
  QApplication::processEvents();

  TGridTableView* header = widget.HeaderView();
  TGridTableView* body = widget.BodyView();
  TGridTableView* footer = widget.FooterView();
  EXPECT_EQ(header->model()->rowCount(), 2);
  EXPECT_EQ(body->model()->rowCount(), 5);
  EXPECT_EQ(footer->model()->rowCount(), 1);
  EXPECT_EQ(body->model()->index(0, 0).data().toString(), "T2");
  EXPECT_EQ(footer->model()->index(0, 0).data().toString(), "total");
  EXPECT_EQ(header->rowSpan(0, 0), 2);
  EXPECT_EQ(header->columnSpan(0, 1), 2);
  for (TGridTableView* view : {header, body, footer})
    EXPECT_EQ(view->columnWidth(0), 80);

  // A click on the merged header answers for its top-left cell; a click on
  // a check box toggles it.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->visualRect(header->model()->index(1, 0)).center());
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->visualRect(header->model()->index(1, 2)).center());
  EXPECT_EQ(grid.CheckState(2, 1), TGridCheck::gcUnchecked);  // not editable here: refused
  QTest::mouseDClick(body->viewport(), Qt::LeftButton, {}, body->visualRect(body->model()->index(1, 0)).center());
  EXPECT_TRUE(events.fLog.contains("click 0 0"));
  EXPECT_TRUE(events.fLog.contains("double 0 3"));

  // An in-place edit from the keyboard, committed with Enter.
  body->setFocus();
  body->setCurrentIndex(body->model()->index(2, 0));
  QTest::keyClick(body, Qt::Key_F2);
  ASSERT_TRUE(grid.Editing());
  auto* editor = body->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->setText("edited");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.Cell(0, 4), "edited");
  EXPECT_TRUE(events.fLog.contains("done 0 4"));
  // A refused resize puts the width back.
  header->horizontalHeader()->resizeSection(1, 120);
  QApplication::processEvents();
  EXPECT_NE(grid.ColWidth(1), 120);
  EXPECT_EQ(header->columnWidth(1), grid.ColWidth(1));
  EXPECT_EQ(body->columnWidth(1), grid.ColWidth(1));
  header->horizontalHeader()->resizeSection(2, 70);
  EXPECT_EQ(grid.ColWidth(2), 70);
  EXPECT_EQ(body->columnWidth(2), 70);
  EXPECT_EQ(footer->columnWidth(2), 70);
  grid.SetEvents(nullptr);
}

TEST(TableGridWidget, PopupMenuItemsCallTheirHandler)
{
  QWidget parent;
  TTablePopupMenu popup(&parent);
  int chosen = -1;
  popup.AddItem("First", 0, [&](int tag) { chosen = tag; });
  popup.AddItem("Second", 1, [&](int tag) { chosen = tag; });
  ASSERT_EQ(popup.Menu()->actions().size(), 2);
  popup.Menu()->actions()[1]->trigger();
  EXPECT_EQ(chosen, 1);
  popup.Clear();
  EXPECT_TRUE(popup.Menu()->actions().isEmpty());
}

namespace {

// A grid whose middle column stretches and wraps, whose last column refuses
// selection, with thick red lines and a paint hook that fills a square.
class TLookEvents : public ITableGridEvents {
public:
  bool CanSelectCell(int aCol, int) override { return aCol != 2; }
  void ClickCell(int aCol, int aRow) override { fLog << QString("click %1 %2").arg(aCol).arg(aRow); }
  std::optional<TGridBorder> GetCellBorder(int, int) override
  {
    TGridBorder border;
    border.fColor = 0x0000FF;
    border.fWidth = 3;
    return border;
  }
  void CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) override
  {
    if (aCol == 0 && aRow == 1)
      painter.fillRect(QRect(rect.topLeft(), QSize(6, 6)), QColor(0, 0, 255));
  }
  QStringList fLog;
};

// A grid of wrapped texts in its stretching middle column, shown at a width.
void FillWrapped(TTableGridWidget& widget, const QStringList& texts, int width, ITableGridEvents* events = nullptr)
{
  widget.resize(width, 300);
  TTableGrid& grid = *widget.Model();
  grid.BeginUpdate();
  grid.ClearAll();
  grid.SetSize(3, int(texts.size()) + 1);
  grid.SetFixedRows(1);
  TGridLook look;
  look.fFloatingFooter = false;
  look.fWordWrap = true;
  look.fStretchCol = 1;
  grid.SetLook(look);
  grid.SetColumnWidth(0, 50);
  grid.SetColumnWidth(2, 60);
  for (int r = 0; r < texts.size(); ++r)
    grid.SetCell(1, r + 1, texts[r]);
  if (events)
    grid.SetEvents(events);
  grid.EndUpdate();
  widget.show();
  QApplication::processEvents();
}

std::vector<int> BodyRowHeights(const TTableGridWidget& widget)
{
  std::vector<int> heights;
  for (int r = 0; r < widget.BodyView()->model()->rowCount(); ++r)
    heights.push_back(widget.BodyView()->rowHeight(r));
  return heights;
}

}  // namespace

TEST(TableGridWidget, StretchWrapUnselectableCellsThickLinesAndThePaintHook)
{
  TTableGridWidget widget;
  TTableGrid& grid = *widget.Model();
  TLookEvents events;
  FillWrapped(widget, {"short", QString("many words ").repeated(40), QString()}, 400, &events);
  TGridTableView* body = widget.BodyView();
  EXPECT_EQ(body->columnWidth(1), body->viewport()->width() - 110);
  EXPECT_EQ(widget.HeaderView()->columnWidth(1), body->columnWidth(1));
  EXPECT_GT(body->rowHeight(1), 2 * body->rowHeight(0));
  // A wider window widens the stretching column.
  const int before = body->columnWidth(1);
  widget.resize(600, 300);
  QApplication::processEvents();
  EXPECT_EQ(body->columnWidth(1), before + 200);

  // The cell that refuses selection is clicked but the focus stays.
  body->setCurrentIndex(body->model()->index(0, 1));
  QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->visualRect(body->model()->index(0, 2)).center());
  EXPECT_TRUE(events.fLog.contains("click 2 1"));
  EXPECT_EQ(body->currentIndex().column(), 1);
  EXPECT_EQ(grid.FocusCol(), 1);
  EXPECT_FALSE(grid.UserSelectCell(2, 1));
  QTest::keyClick(body, Qt::Key_Right);
  EXPECT_EQ(body->currentIndex().column(), 1);

  // Three pixel lines at the bottom of the cells, and the hook's drawing.
  const QImage shown = body->viewport()->grab().toImage();
  const QRect cell = body->visualRect(body->model()->index(0, 0));
  for (int dy = 0; dy < 3; ++dy)
    EXPECT_EQ(QColor(shown.pixel(cell.center().x(), cell.bottom() - dy)), QColor(Qt::red)) << dy;
  EXPECT_NE(QColor(shown.pixel(cell.center().x(), cell.bottom() - 3)), QColor(Qt::red));
  EXPECT_EQ(QColor(shown.pixel(cell.left() + 2, cell.top() + 2)), QColor(0, 0, 255));
  grid.SetEvents(nullptr);
}

// Rows refitted after their texts or the width changed are as tall as in a
// grid filled afresh: no laid-out size outlives what it was taken for.
TEST(TableGridWidget, RefittedWrappedRowsEqualAFreshFit)
{
  const QStringList first = {QString("many words ").repeated(40), "short", QString("a b ").repeated(90)};
  const QStringList second = {"short", QString("many words ").repeated(40), QString("other text ").repeated(25)};
  TTableGridWidget reused;
  FillWrapped(reused, first, 400);
  const std::vector<int> narrow = BodyRowHeights(reused);
  EXPECT_GT(narrow[0], 2 * narrow[1]);
  for (const auto& [texts, width] : {std::pair{second, 400}, std::pair{first, 700}, std::pair{second, 300}}) {
    FillWrapped(reused, texts, width);
    TTableGridWidget fresh;
    FillWrapped(fresh, texts, width);
    EXPECT_EQ(BodyRowHeights(reused), BodyRowHeights(fresh)) << width;
  }
  FillWrapped(reused, first, 700);
  EXPECT_LT(BodyRowHeights(reused)[0], narrow[0]);
}

TEST(TableGridWidget, TheSortArrowSitsAtTheRightOfItsColumnAndBordersDragInTheTitles)
{
  TTableGridWidget widget;
  widget.resize(400, 200);
  TTableGrid& grid = *widget.Model();
  grid.BeginUpdate();
  grid.SetSize(2, 4);
  grid.SetFixedRows(1);
  grid.SetCell(0, 0, "Sales");
  grid.SetImage(1, 0, 0);
  grid.SetColumnWidth(0, 100);
  grid.SetColumnWidth(1, 100);
  grid.EndUpdate();
  widget.show();
  QApplication::processEvents();

  TGridTableView* header = widget.HeaderView();
  EXPECT_FALSE(header->horizontalHeader()->isVisible());
  EXPECT_EQ(header->height(), header->rowHeight(0));
  const QImage shot = header->viewport()->grab().toImage();
  const QRect cell = header->visualRect(header->model()->index(0, 1));
  const QColor base = shot.pixelColor(cell.right() - 2, cell.top() + 1);
  // The arrow's dark pixels lie in the last image width of the cell, none at
  // its left edge, next to the previous column's title.
  const auto dark = [&](int from, int to) {
    int count = 0;
    for (int x = from; x <= to; ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        count += shot.pixelColor(x, y).lightness() < base.lightness() - 80 ? 1 : 0;
    return count;
  };
  EXPECT_GT(dark(cell.right() - TTableGrid::kImageWidth + 1, cell.right()), 10);
  EXPECT_EQ(dark(cell.left(), cell.left() + 12), 0);

  // Dragging the border between the titles resizes the column in every part.
  const int border = cell.left() - 1;
  const int y = cell.center().y();
  EXPECT_EQ(header->BorderAt(border), 0);
  EXPECT_EQ(header->BorderAt(cell.center().x()), -1);
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, y));
  QMouseEvent move(QEvent::MouseMove, QPointF(border + 30, y), header->viewport()->mapToGlobal(QPointF(border + 30, y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header->viewport(), &move);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + 30, y));
  QApplication::processEvents();
  const int dragged = border + 30 - header->columnViewportPosition(0);
  EXPECT_GT(dragged, 100);
  EXPECT_EQ(grid.ColWidth(0), dragged);
  EXPECT_EQ(widget.BodyView()->columnWidth(0), dragged);
}

// Desktops that hint fonts lightly lay texts out at fractional widths: a
// column sized to its widest text still holds it whole, bold or plain.
TEST(TableGridWidget, ColumnsSizedToTheirTextsHoldThemAtFractionalWidths)
{
  const QFont before = QApplication::font();
  QFont unhinted = before;
  unhinted.setHintingPreference(QFont::PreferNoHinting);
  QApplication::setFont(unhinted);
  class TBoldFirstRow : public ITableGridEvents {
  public:
    void GetCellColor(int, int aRow, TGridCellLook& look) override { look.fBold = aRow == 1; }
  } events;
  const QStringList texts = {"Quality Scores", "Unassigned",   "3,009,523.4", "Territory 123", "Standard Deviation",
                             "Mountain West (D1)", "$1,234,567,890", "Overage & Under Capacity", "District", "Area"};
  for (const int size : {8, 9, 10, 11}) {
    SCOPED_TRACE(size);
    TTableGridWidget widget;
    widget.resize(900, 300);
    TTableGrid& grid = *widget.Model();
    grid.SetEvents(&events);
    grid.BeginUpdate();
    TGridLook look = grid.Look();
    look.fFontSize = size;
    look.fFloatingFooter = false;
    grid.SetLook(look);
    grid.SetSize(int(texts.size()), 3);
    grid.SetFixedRows(0);
    for (int c = 0; c < int(texts.size()); ++c) {
      grid.SetCell(c, 0, texts[c]);
      grid.SetCell(c, 1, texts[(c + 1) % int(texts.size())]);
      grid.AutoSizeColumn(c);
    }
    grid.EndUpdate();
    widget.show();
    QApplication::processEvents();
    ExpectGridHoldsItsTexts(grid, *widget.BodyView());
  }
  QApplication::setFont(before);
}
