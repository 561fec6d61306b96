/*
 * Small widgets for dialogs: a combo box that shows colour swatches, a delegate that counts open
 * editors, an error label that hides itself and a line edit that checks its text. The combo box
 * draws its list rows and its closed field through the same DrawSwatchItem, so both look alike.
 * The line edit checks on Return, on Enter and on losing the focus, and reports validity before it
 * commits.
 */
#include "widgets/DialogWidgets.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QWheelEvent>

#include "widgets/ColorSelector.h"

namespace {

class TSwatchDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    // The row with the focus is highlighted too, even when it is not selected.
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    DrawSwatchItem(*painter, option.rect, index.data(Qt::DecorationRole).value<QColor>(),
                   index.data(Qt::DisplayRole).toString(), option.palette, selected);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(24);
    // Room for the swatch: in a row 24 high, DrawSwatchItem starts the text at 24 * 3 / 2 + 24 / 2
    // = 48.
    size.setWidth(size.width() + 48);
    return size;
  }
};

}  // namespace

// All offsets derive from the row height. With a height of 24 and the left edge at 0, the dark
// outline runs from x 13 to 36, a white one lies one pixel inside it, and the text starts at 48.
// The painter's state is restored at the end.
void DrawSwatchItem(QPainter& painter, const QRect& rect, const QColor& color, const QString& text,
                    const QPalette& palette, bool selected)
{
  painter.save();
  const int h = rect.height();
  painter.fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
  painter.setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const int x = rect.left() + h * 3 / 2 + h / 2;
  // A rectangle too narrow for the swatch gives the text a width of 0 instead of a negative one.
  painter.drawText(QRect(x, rect.top(), std::max(0, rect.right() - x), h), Qt::AlignVCenter | Qt::AlignLeft, text);
  // An item without a colour gets a white swatch.
  const QColor fill = color.isValid() ? color : QColor(Qt::white);
  const QColor border = ColorToQColor(DarkenColor(QColorToColor(fill), 0.5));
  painter.setBrush(fill);
  painter.setPen(border);
  painter.drawRect(QRect(QPoint(rect.left() + h / 2 + 1, rect.top() + 1),
                         QPoint(rect.left() + h + h / 2 - 1, rect.top() + h - 2)));
  painter.setPen(Qt::white);
  painter.drawRect(QRect(QPoint(rect.left() + h / 2 + 2, rect.top() + 2),
                         QPoint(rect.left() + h + h / 2 - 2, rect.top() + h - 3)));
  painter.restore();
}

QWidget* TEditorCountDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
  // Counted before the callback, which therefore sees the new number but runs before the editor
  // exists.
  ++fOpen;
  if (fOnEditorsChanged)
    fOnEditorsChanged();
  return QStyledItemDelegate::createEditor(parent, option, index);
}

void TEditorCountDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
  // The callback comes last, when the base has already dealt with the editor and the count is
  // down.
  --fOpen;
  QStyledItemDelegate::destroyEditor(editor, index);
  if (fOnEditorsChanged)
    fOnEditorsChanged();
}

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent)
{
  setItemDelegate(new TSwatchDelegate(this));
  // Focus by Tab or click but not by the wheel, in keeping with wheelEvent.
  setFocusPolicy(Qt::StrongFocus);
}

void TColorComboBox::AddColorItem(const QString& text, const QColor& color, const QVariant& data)
{
  addItem(text, data);
  setItemData(count() - 1, color, Qt::DecorationRole);
}

void TColorComboBox::wheelEvent(QWheelEvent* event)
{
  // Ignoring the event hands it to the parent, so scrolling a dialog over the box moves the
  // dialog's content and not the selection.
  event->ignore();
}

void TColorComboBox::keyPressEvent(QKeyEvent* event)
{
  // Only the bare arrows are swallowed; Alt+Down, for instance, still reaches the combo box.
  if (fIgnoreArrows && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
      event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TColorComboBox::paintEvent(QPaintEvent*)
{
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are cleared so that the style paints only the box; the swatch and text are drawn
  // into its edit field below, or nothing when no item is current.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  if (currentIndex() >= 0)
    DrawSwatchItem(painter, field, itemData(currentIndex(), Qt::DecorationRole).value<QColor>(), currentText(),
                   palette(), false);
}

TErrorLabel::TErrorLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::red);
  setPalette(p);
  fTimer.setSingleShot(true);
  fTimer.setInterval(2000);
  connect(&fTimer, &QTimer::timeout, this, &QWidget::hide);
  hide();
}

void TErrorLabel::Flash(const QString& text)
{
  // An empty text shows the previous message again.
  if (!text.isEmpty())
    setText(text);
  show();
  // Starting a running timer restarts it: a second flash after 1.5 seconds keeps the label up
  // until 3.5 seconds after the first.
  fTimer.start();
}

TValidatedEdit::TValidatedEdit(QWidget* parent) : QLineEdit(parent) {}

// An empty string from fOnValidate, or no validator at all, means valid. fOnCommit runs on every
// valid call, changed text or not, so Return followed by leaving the field commits the same text
// twice.
bool TValidatedEdit::Validate()
{
  fError = fOnValidate ? fOnValidate(text()) : QString();
  if (fError.isEmpty()) {
    if (fIcon) {
      // removeAction only detaches the icon, so it is deleted too; the null pointer lets the next
      // error create a new one.
      removeAction(fIcon);
      delete fIcon;
      fIcon = nullptr;
    }
    setToolTip(QString());
  } else {
    if (!fIcon)
      fIcon = addAction(style()->standardIcon(QStyle::SP_MessageBoxCritical), QLineEdit::TrailingPosition);
    fIcon->setToolTip(fError);
    setToolTip(fError);
  }
  if (fOnValidity)
    fOnValidity(fError.isEmpty());
  if (fError.isEmpty() && fOnCommit)
    fOnCommit(text());
  return fError.isEmpty();
}

void TValidatedEdit::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Validate();
    // Return stops here and does not reach the dialog, where it would press the default button.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TValidatedEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  Validate();
}
