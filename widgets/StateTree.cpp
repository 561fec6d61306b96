/*
 * Draws a state glyph in front of the first column of tree items and turns a press on it into a
 * callback. The state is item data under kStateRole: SetState writes it, the delegate reads it to
 * paint, and StateRect reads it to locate the glyph. The delegate and StateRect compute the same
 * left edge, size and vertical centring separately, so they must be changed together or presses
 * miss the drawn glyph.
 */
#include "widgets/StateTree.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Paints the state glyph in a column of its own before the item's icon.
class TStateDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const int state = index.column() == 0 ? index.data(TStateTree::kStateRole).toInt() : 0;
    if (state == 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem rest = option;
    // The item itself starts 18 pixels further right, 16 for the glyph and 2 for a gap; sizeHint
    // widens the column by the same amount.
    rest.rect.setLeft(option.rect.left() + TStateTree::kGlyph + 2);
    QStyledItemDelegate::paint(painter, rest, index);

    QStyleOptionViewItem glyph = option;
    glyph.rect = QRect(option.rect.left(), option.rect.top() + (option.rect.height() - TStateTree::kGlyph) / 2,
                       TStateTree::kGlyph, TStateTree::kGlyph);
    // State 1 draws an unticked box, 2 and 3 a ticked one; 3 is then greyed through the palette
    // group and the missing enabled flag.
    glyph.state = QStyle::State_Enabled | (state == 1 ? QStyle::State_Off : QStyle::State_On);
    if (state == 3)
      glyph.palette.setCurrentColorGroup(QPalette::Disabled);
    if (state == 3)
      glyph.state &= ~QStyle::State_Enabled;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &glyph, painter, widget);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() == 0 && index.data(TStateTree::kStateRole).toInt() != 0)
      size.rwidth() += TStateTree::kGlyph + 2;
    return size.expandedTo(QSize(0, TStateTree::kGlyph + 2));
  }
};

}  // namespace

TStateTree::TStateTree(QWidget* parent) : QTreeWidget(parent)
{
  setHeaderHidden(true);
  setItemDelegate(new TStateDelegate(this));
}

int TStateTree::State(const QTreeWidgetItem* item) { return item ? item->data(0, kStateRole).toInt() : 0; }

void TStateTree::SetState(QTreeWidgetItem* item, int state)
{
  if (item)
    item->setData(0, kStateRole, state);
}

QRect TStateTree::StateRect(QTreeWidgetItem* item) const
{
  if (State(item) == 0)
    return QRect();
  const QRect r = visualItemRect(item);
  return QRect(r.left(), r.top() + (r.height() - kGlyph) / 2, kGlyph, kGlyph);
}

void TStateTree::mousePressEvent(QMouseEvent* event)
{
  const QPoint pos = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(pos);
  // Without a state the rectangle is null and contains no point, so the press takes the normal
  // path. A press on the glyph never reaches QTreeWidget and so leaves selection and current item
  // alone.
  if (item && StateRect(item).contains(pos)) {
    if (fOnStateClick)
      fOnStateClick(item);
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}
