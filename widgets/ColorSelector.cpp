/*
 * Converts between stored colours and QColor and provides two ways to pick one: a button with a
 * drop-down grid and a plain clickable swatch. In both, SetColor only shows a colour, while a
 * choice made by the user also goes to fOnChange. Both reach the full colour dialog through
 * Prompts() and leave everything as it was when no colour comes back.
 */
#include "widgets/ColorSelector.h"

#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWidgetAction>

#include "support/Prompts.h"

namespace {

// Draws a filled square with an outline of half the brightness. A one-pixel pen paints one pixel
// beyond the rectangle's width and height, so the rectangle is shrunk by one: for 14 x 14 it is 13
// x 13 and the outline ends on the last pixel.
QPixmap SwatchPixmap(const QColor& color, QSize size)
{
  QPixmap pix(size);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.fillRect(pix.rect().adjusted(0, 0, -1, -1), color);
  p.setPen(color.darker(200));
  p.drawRect(pix.rect().adjusted(0, 0, -1, -1));
  return pix;
}

}  // namespace

QColor ColorToQColor(TColor color)
{
  const TColor rgb = ResolveColor(color);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

// Drops alpha, and a system colour that ColorToQColor resolved does not become a system colour
// again.
TColor QColorToColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

const QList<QColor>& TColorSelector::StandardColors()
{
  // Built on the first call and shared by reference afterwards.
  static const QList<QColor> colors = [] {
    QList<QColor> list;
    const QRgb rows[5][8] = {
        {0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333},
        {0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080},
        {0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC, 0x3366FF, 0x800080, 0x969696},
        {0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366, 0xC0C0C0},
        {0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF},
    };
    for (const auto& row : rows)
      for (QRgb rgb : row)
        list << QColor(rgb);
    return list;
  }();
  return colors;
}

TColorSelector::TColorSelector(QWidget* parent) : QToolButton(parent)
{
  setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(this);
  auto* grid = new QWidget(menu);
  auto* layout = new QGridLayout(grid);
  layout->setSpacing(2);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* automatic = new QPushButton(tr("Automatic"), grid);
  connect(automatic, &QPushButton::clicked, this, [this, menu]() {
    // A click on a widget inside a QWidgetAction does not close the menu as a normal entry would,
    // so each handler hides it first.
    menu->hide();
    ChooseAutomatic();
  });
  layout->addWidget(automatic, 0, 0, 1, 8);
  // Stays hidden until SetAutomaticColor gives it a valid colour.
  automatic->hide();
  fAutomaticButton = automatic;
  const QList<QColor>& colors = StandardColors();
  for (int i = 0; i < colors.size(); ++i) {
    auto* cell = new QToolButton(grid);
    cell->setAutoRaise(true);
    cell->setIcon(SwatchPixmap(colors[i], QSize(14, 14)));
    cell->setToolTip(colors[i].name());
    const QColor color = colors[i];
    connect(cell, &QToolButton::clicked, this, [this, menu, color]() {
      menu->hide();
      Choose(color);
    });
    // Row 0 belongs to the automatic button, so colour 9 lands in row 9 / 8 + 1 = 2, column 1.
    layout->addWidget(cell, i / 8 + 1, i % 8);
  }
  auto* more = new QPushButton(tr("More..."), grid);
  connect(more, &QPushButton::clicked, this, [this, menu]() {
    menu->hide();
    MoreColors();
  });
  layout->addWidget(more, colors.size() / 8 + 2, 0, 1, 8);
  auto* holder = new QWidgetAction(menu);
  // The action takes ownership of the grid widget.
  holder->setDefaultWidget(grid);
  menu->addAction(holder);
  setMenu(menu);
  Repaint();
}

void TColorSelector::SetColor(const QColor& color)
{
  fColor = color;
  Repaint();
}

// The single path for user choices: grid cells, the automatic entry and the dialog all end here,
// so each is shown before it is reported.
void TColorSelector::Choose(const QColor& color)
{
  SetColor(color);
  if (fOnChange)
    fOnChange(color);
}

void TColorSelector::SetAutomaticColor(const QColor& color)
{
  fAutomatic = color;
  fAutomaticButton->setVisible(color.isValid());
  // The cast relies on the constructor storing a QPushButton in this QWidget pointer.
  if (color.isValid())
    static_cast<QPushButton*>(fAutomaticButton)->setIcon(SwatchPixmap(color, QSize(14, 14)));
}

void TColorSelector::MoreColors()
{
  TColorRequest request;
  request.fColor = QColorToColor(fColor);
  if (const std::optional<TColor> chosen = Prompts().ChooseColor(request))
    Choose(ColorToQColor(*chosen));
}

void TColorSelector::Repaint() { setIcon(SwatchPixmap(fColor, QSize(24, 16))); }

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent)
{
  setFrameShape(QFrame::Box);
  setMinimumSize(24, 16);
  setCursor(Qt::PointingHandCursor);
}

void TColorSwatch::SetColor(const QColor& color)
{
  fColor = color;
  update();
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* event)
{
  // Releasing outside the swatch cancels the click, as with a button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Pick();
}

void TColorSwatch::Pick()
{
  TColorRequest request;
  request.fColor = QColorToColor(fColor);
  request.fCustomColors = fCustom;
  const std::optional<TColor> chosen = Prompts().ChooseColor(request);
  if (!chosen)
    return;
  SetColor(ColorToQColor(*chosen));
  // Reports the colour after its conversion from the stored form, which is exactly what the swatch
  // now shows.
  if (fOnChange)
    fOnChange(fColor);
}

void TColorSwatch::paintEvent(QPaintEvent* event)
{
  QFrame::paintEvent(event);
  QPainter p(this);
  // The extra pixel on each side leaves a gap between frame and colour.
  p.fillRect(contentsRect().adjusted(1, 1, -1, -1), fColor);
}

std::vector<TColor> CustomColorSet(const std::vector<TColor>& palette, bool blackAndWhite)
{
  std::vector<TColor> colors(16, clWhite);
  // The check also keeps the modulo from dividing by zero; an empty palette leaves the slots
  // white. With five colours, slots 5, 10 and 15 repeat the first; colours past the sixteenth are
  // dropped.
  if (!palette.empty())
    for (std::size_t i = 0; i < colors.size(); ++i)
      colors[i] = palette[i % palette.size()];
  if (blackAndWhite) {
    colors[13] = clBlack;
    colors[14] = clWhite;
  }
  return colors;
}
