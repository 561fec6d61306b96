/*
 * Sizes, captions and completes the cells of table grids and paints combo box items that carry a
 * colour swatch. Sizing runs inside a scope that sets the grid's sample and puts the old one back
 * on leaving, by an exception too. A swatch colour is resolved and stored as a QColor under
 * SwatchRole when the item is added, and paint reads it back from there.
 */
#include "query/QueryGrid.h"

#include <QColor>
#include <QComboBox>
#include <QPainter>

#include "support/Links.h"

namespace {

QColor ToQColor(TColor c)
{
  // The lowest byte is red: 0xFF8000 gives red 0, green 128, blue 255.
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Rows up to which a grid is measured whole.
constexpr int kWholeMeasureRows = 5000;

// Keeps the grid's sample for one sizing.
class TSampleScope {
public:
  explicit TSampleScope(TTableGrid& grid) : fGrid(grid), fOld(grid.AutoSizeSample())
  {
    // Grids of territories, districts or regions are measured whole, so
    // that no text beyond the sample is cut; only long lists are sampled.
    fGrid.SetAutoSizeSample(grid.RowCount() > kWholeMeasureRows ? kQueryAutoSizeSample : 0);
  }
  ~TSampleScope() { fGrid.SetAutoSizeSample(fOld); }
  TSampleScope(const TSampleScope&) = delete;
  TSampleScope& operator=(const TSampleScope&) = delete;

private:
  TTableGrid& fGrid;
  int fOld;
};

}  // namespace

void AutoSizeSampled(TTableGrid& grid, int aCol, int padding)
{
  const TSampleScope sample(grid);
  grid.AutoSizeColumn(aCol, padding);
}

void SizeColumnGroup(TTableGrid& grid, int first, int count, double factor, int headerRows, double minimum)
{
  if (count <= 0)
    return;
  const TSampleScope sample(grid);
  // The last column is inclusive: first 7 and count 3 size columns 7 to 9.
  AutoSizeGridColumns(grid, first, first + count - 1, factor, headerRows, minimum);
}

void StoreLastRow(TTableGrid& grid, const std::function<QString(int aCol, int aRow)>& source)
{
  const int last = grid.RowCount() - 1;
  // A grid of fixed rows alone has no data row to store, and its header must not be overwritten.
  if (last < grid.FixedRows())
    return;
  for (int c = 0; c < grid.ColCount(); ++c)
    grid.SetCell(c, last, source(c, last));
}

void SetGroupCaptions(TTableGrid& grid, int first, int count, const QString& caption,
                      const std::function<QString(int)>& title)
{
  if (count <= 0)
    return;
  grid.SetCell(first, 0, caption);
  grid.MergeCells(first, 0, count, 1);
  for (int i = 0; i < count; ++i)
    grid.SetCell(first + i, 1, title(i));
}

void AddSwatchComboItem(QComboBox* combo, const QString& text, void* object, TColor color)
{
  // The pointer is stored as void*, so it has to be read back as void* before it is cast.
  combo->addItem(text, QVariant::fromValue(object));
  combo->setItemData(combo->count() - 1, TSwatchItemDelegate::SwatchOf(color), TSwatchItemDelegate::SwatchRole);
}

QString IdNameText(const QString& id, const QString& name)
{
  if (name.isEmpty() || name == id)
    return id;
  return id + QStringLiteral(" (") + name + QLatin1Char(')');
}

QVariant TSwatchItemDelegate::SwatchOf(TColor color)
{
  return QVariant(ToQColor(ResolveColor(color)));
}

void TSwatchItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  const QRect rect = option.rect;
  const int h = rect.height();
  // At a height of 24, m is 12: the square spans 13 to 35 from the left edge and the text starts
  // at 48.
  const int m = h / 2;
  const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
  const QPalette& palette = option.palette;
  painter->save();
  painter->fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
  painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  const int x = 3 * h / 2 + m;
  const QFontMetrics metrics(option.font);
  // The height of a fixed sample centres the text, so all items share one text line whatever
  // letters they hold.
  const int y = rect.top() + (h - metrics.boundingRect(QStringLiteral("8888")).height()) / 2;
  painter->drawText(QRect(rect.left() + x, y, rect.width() - x, h), Qt::AlignLeft | Qt::AlignTop,
                    index.data(Qt::DisplayRole).toString());
  const QVariant swatch = index.data(SwatchRole);
  if (swatch.isValid()) {
    const QColor fill = swatch.value<QColor>();
    const QRect square(QPoint(rect.left() + m + 1, rect.top() + 1), QPoint(rect.left() + h + m - 1, rect.top() + h - 2));
    const QColor f = fill;
    const TColor own = TColor(f.red()) | (TColor(f.green()) << 8) | (TColor(f.blue()) << 16);
    painter->fillRect(square, fill);
    painter->setPen(ToQColor(DarkenColor(own, 0.5)));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, hence
    // the -1 to stay on the filled square.
    painter->drawRect(square.adjusted(0, 0, -1, -1));
    painter->setPen(Qt::white);
    painter->drawRect(square.adjusted(1, 1, -2, -2));
  }
  painter->restore();
}

QSize TSwatchItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(kItemHeight);
  return size;
}
