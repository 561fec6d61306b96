#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>
#include <optional>

#include "views/TableGrid.h"
#include "views/ui/TableGridWidget.h"

// Every text of the grid fits the width its column (or merged cell) has in
// the view, laid out as the grid draws it: in the cell's own font, inside
// the style's margins, beside its check box and sort arrow.
inline void ExpectGridHoldsItsTexts(const TTableGrid& grid, const QTableView& view)
{
  const QStyle& style = *view.style();
  // The style draws a text this far inside the rectangle it lays out.
  const int textMargin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  const int rowHeight = std::max(1, view.verticalHeader()->defaultSectionSize());
  for (int c = 0; c < grid.ColCount(); ++c) {
    if (view.isColumnHidden(c))
      continue;
    for (int r = 0; r < grid.RowCount(); ++r) {
      const QModelIndex index = grid.index(r, c);
      const QString text = grid.data(index, Qt::DisplayRole).toString();
      if (text.isEmpty())
        continue;
      // A merged cell has the width of the columns it covers.
      int width = view.columnWidth(c);
      if (const std::optional<TTableGrid::TSpan> span = grid.SpanAt(c, r)) {
        if (span->fCol != c || span->fRow != r)
          continue;
        for (int k = c + 1; k < c + span->fColSpan; ++k)
          if (!view.isColumnHidden(k))
            width += view.columnWidth(k);
      }
      // Laid out as the grid's delegate lays it out, in the cell's own font.
      QStyleOptionViewItem option;
      option.initFrom(&view);
      option.widget = &view;
      option.font = grid.data(index, Qt::FontRole).value<QFont>();
      option.fontMetrics = QFontMetrics(option.font);
      option.text = text;
      option.features = QStyleOptionViewItem::HasDisplay;
      if (const QVariant check = grid.data(index, Qt::CheckStateRole); check.isValid()) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = Qt::CheckState(check.toInt());
      }
      option.displayAlignment = Qt::Alignment(grid.data(index, Qt::TextAlignmentRole).toInt());
      option.rect = QRect(0, 0, width, rowHeight);
      if (grid.data(index, TTableGrid::ImageRole).isValid())
        option.rect.adjust(0, 0, -TTableGrid::kImageWidth, 0);
      const QRect textRect = style.subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
      const int room = textRect.width() - 2 * textMargin;
      // The style elides a text whose laid-out width, fractional where the
      // font is hinted lightly, exceeds the room.
      const qreal needed = QFontMetricsF(option.font).horizontalAdvance(text);
      EXPECT_GE(qreal(room), needed) << "column " << c << " row " << r << ": " << text.toStdString() << " ("
                              << (option.font.bold() ? "bold " : "") << option.font.pointSizeF() << " pt)";
      if (qreal(room) < needed)
        break;  // one text a column tells
    }
  }
}


// The same for every grid a query window shows on each of its data pages in
// turn, each page filled as it is shown.
template <class QueryForm> void ExpectEveryPageHoldsItsTexts(QueryForm& form)
{
  form.show();
  for (int page = 0; page <= std::max(form.ZipPage(), form.AccountPage()); ++page) {
    SCOPED_TRACE(page);
    form.ShowDataPage(page);
    QApplication::processEvents();
    const QList<TTableGridWidget*> grids = form.template findChildren<TTableGridWidget*>();
    ASSERT_FALSE(grids.isEmpty());
    for (const TTableGridWidget* widget : grids)
      if (widget->isVisible())
        ExpectGridHoldsItsTexts(*widget->Model(), *widget->BodyView());
  }
}
