/*
 * Draws the items of a combo box as shapes on a silver ground, in the open list and in the closed
 * box alike. The delegate and paintEvent both ask ItemPicture for an image of the size they need,
 * and ItemPicture hands the request to fOnDrawItem when one is set. SegmentSymbolItem and
 * CenterSymbolItem turn an item index into a shape by tables of their own and share DrawItem for
 * the painting. Colours, pen and size limit travel in a TSymbolStyle, filled from a segment or a
 * centre.
 */
#include "views/ui/SymbolList.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>

#include "widgets/ColorSelector.h"
#include "map/layers/Symbols.h"
#include "model/GeoCenter.h"
#include "model/Segment.h"

namespace {

constexpr TColor kSilver = 0xC0C0C0;

enum TItemShape { isNone, isRectangle, isEllipse, isRounded, isDiamond, isStar };

QImage DrawItem(TItemShape shape, QSize size, const TSymbolStyle& style)
{
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  // Filled before the early return, since a new QImage starts with undefined pixels and an index
  // without a shape must still give plain silver.
  picture.fill(ColorToQColor(kSilver));
  if (shape == isNone || size.isEmpty())
    return picture;
  const QRect q = SymbolBox(size, style.fLimit);
  // The edges are left plus width because QRect::right() is one less: a box at 40 that is 20 wide
  // runs from 40 to 60, with its middle at 50.
  const int left = q.left(), top = q.top(), right = q.left() + q.width(), bottom = q.top() + q.height();
  const int qx = (left + right) / 2, qy = (top + bottom) / 2;
  QPainter painter(&picture);
  painter.setPen(QPen(ColorToQColor(style.fPen), std::max(1, style.fPenWidth), Qt::SolidLine, Qt::SquareCap,
                      Qt::MiterJoin));
  if (style.fTransparent)
    painter.setBrush(Qt::NoBrush);
  else
    painter.setBrush(ColorToQColor(style.fFill));
  switch (shape) {
  case isRectangle: DrawBoxRectangle(painter, left, top, right, bottom); break;
  case isEllipse: DrawBoxEllipse(painter, left, top, right, bottom); break;
  case isRounded:
    if (right - left > 1 && bottom - top > 1)
      painter.drawRoundedRect(ExclusiveBox(left, top, right, bottom), 5, 5);
    break;
  case isDiamond: {
    QPolygon diamond;
    diamond << QPoint(qx, top) << QPoint(left, qy) << QPoint(qx, bottom) << QPoint(right, qy) << QPoint(qx, top);
    DrawSymbolPolygon(painter, diamond);
    break;
  }
  case isStar: DrawSymbolPolygon(painter, StarPolygon(qx, qy, double((bottom - top) / 2))); break;
  case isNone: break;
  }
  return picture;
}

class TSymbolDelegate : public QStyledItemDelegate {
public:
  explicit TSymbolDelegate(TSymbolList* list) : QStyledItemDelegate(list), fList(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
  {
    return QSize(option.rect.width(), kSymbolItemHeight);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    // The selected and focused items are drawn as any other.
    painter->drawImage(option.rect.topLeft(), fList->ItemPicture(index.row(), option.rect.size()));
  }

private:
  TSymbolList* fList;
};

}  // namespace

QRect SymbolBox(QSize item, int limit)
{
  const int s = std::min({item.width() - 4, item.height() - 4, limit});
  const int h = s / 2;
  const int cx = item.width() / 2, cy = item.height() / 2;
  // Doubling h drops the odd pixel of s. An item of 100 by 35 with limit 50 gives s = 31, h = 15
  // and the centre (50, 17), so the box is 30 square at (35, 2).
  return QRect(cx - h, cy - h, 2 * h, 2 * h);
}

TSymbolStyle SegmentSymbolStyle(const TSegment& segment)
{
  return {segment.FillColor(), segment.PenColor(), segment.PenWidth(), segment.Transparent(), segment.ShapeSize()};
}

TSymbolStyle CenterSymbolStyle(const TGeoCenter& center)
{
  return {center.FillColor(), center.StrokeColor(), 1, false, center.MaxSize()};
}

QImage SegmentSymbolItem(int index, QSize size, const TSymbolStyle& style)
{
  static const TItemShape shapes[] = {isRectangle, isEllipse, isRounded, isDiamond, isStar};
  return DrawItem(index >= 0 && index < 5 ? shapes[index] : isNone, size, style);
}

QImage CenterSymbolItem(int index, QSize size, const TSymbolStyle& style)
{
  // The order differs from the segment list's, so one index can mean two shapes: 0 is a star here
  // and a rectangle there.
  static const TItemShape shapes[] = {isStar, isEllipse, isRectangle, isDiamond};
  return DrawItem(index >= 0 && index < 4 ? shapes[index] : isNone, size, style);
}

TSymbolList::TSymbolList(QWidget* parent) : QComboBox(parent)
{
  setItemDelegate(new TSymbolDelegate(this));
  setMinimumHeight(kSymbolItemHeight + 4);
}

QImage TSymbolList::ItemPicture(int index, QSize size) const
{
  if (fOnDrawItem)
    return fOnDrawItem(index, size);
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(ColorToQColor(kSilver));
  return picture;
}

void TSymbolList::paintEvent(QPaintEvent*)
{
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are emptied so that the style draws the control alone and the picture below
  // fills the field.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // No current item (a shape without an item): the background only.
  if (!field.isEmpty())
    painter.drawImage(field.topLeft(), ItemPicture(currentIndex(), field.size()));
}
