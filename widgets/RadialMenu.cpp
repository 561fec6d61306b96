/*
 * Draws and runs a round popup menu, with a plain QMenu variant behind the same interface. fStack
 * holds the rings from the top one to the one shown: Activate pushes a submenu's ring, Back pops
 * it, and Popup cuts the stack to the top ring. Layout derives the caption box, radii, window size
 * and mask from all reachable rings, so moving between rings does not resize the window. Painting,
 * hit testing and keys all index the list from CurrentActions, starting at the top and going
 * clockwise.
 */
#include "widgets/RadialMenu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cmath>
#include <QtMath>

#include "widgets/Icons.h"

namespace {

// Keeps the actions that get a sector. Visibility is sampled here, when the ring is built, and the
// guarded pointers turn null if an action is deleted later.
QList<QPointer<QAction>> Ring(const QList<QAction*>& actions)
{
  QList<QPointer<QAction>> ring;
  for (QAction* action : actions)
    if (action && !action->isSeparator() && action->isVisible())
      ring << action;
  return ring;
}

}  // namespace

TRadialMenu::TRadialMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  // Hover highlighting needs move events while no button is pressed.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // With no rings yet this still gives a usable size: radius 79, outer radius 79 + 45 = 124,
  // window side 2 * 124 + 4 = 252.
  Layout();
}

void TRadialMenu::SetActions(const QList<QAction*>& actions)
{
  fStack = {Ring(actions)};
  fHighlight = -1;
  ConnectChanges(actions);
  Layout();
  update();
}

// Covers submenus recursively, since their captions also count in Layout. A change may alter a
// caption's width, so the handler measures again before repainting.
void TRadialMenu::ConnectChanges(const QList<QAction*>& actions)
{
  for (QAction* action : actions) {
    if (!action)
      continue;
    // Once per action: a lambda cannot be a unique connection.
    disconnect(action, &QAction::changed, this, nullptr);
    connect(action, &QAction::changed, this, [this] {
      Layout();
      update();
    });
    if (QMenu* sub = action->menu())
      ConnectChanges(sub->actions());
  }
}

QString TRadialMenu::Caption(const QAction* action) const
{
  // Removes mnemonic marks but keeps doubled ampersands by parking them as \x01: "&Save && Close"
  // becomes "Save & Close". Actions with a submenu get a trailing arrow, which is measured along
  // with the text.
  QString text = action->text();
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  if (action->menu())
    text += QStringLiteral(" \u25B8");
  return text;
}

void TRadialMenu::Layout()
{
  // Every ring reachable from the top one.
  QList<QList<QAction*>> rings;
  QList<QList<QAction*>> pending;
  if (!fStack.isEmpty()) {
    QList<QAction*> top;
    for (const QPointer<QAction>& a : fStack.first())
      if (a)
        top << a.data();
    pending << top;
  }
  // Walks the submenus breadth first. Once 16 rings have been taken no more are queued, so the
  // walk ends even if menus lead back to each other.
  while (!pending.isEmpty()) {
    const QList<QAction*> ring = pending.takeFirst();
    rings << ring;
    for (QAction* a : ring)
      if (a->menu() && rings.size() < 16) {
        QList<QAction*> sub;
        for (const QPointer<QAction>& s : Ring(a->menu()->actions()))
          sub << s.data();
        pending << sub;
      }
  }

  // The caption box: as wide as the widest word (a caption wraps between its
  // words), as tall as the caption of most lines.
  const QFontMetrics fm = fontMetrics();
  int width = 84;
  for (const QList<QAction*>& ring : rings)
    for (QAction* a : ring)
      for (const QString& word : Caption(a).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        width = qMax(width, fm.horizontalAdvance(word) + 8);
  // The height depends on the width just found, because captions wrap inside it.
  int height = fm.height();
  for (const QList<QAction*>& ring : rings)
    for (QAction* a : ring)
      height = qMax(height, fm.boundingRect(QRect(0, 0, width, 100000), Qt::AlignHCenter | Qt::TextWordWrap,
                                            Caption(a)).height());
  fLabelWidth = width;
  fLabelHeight = height;

  // The box of icon and caption about a sector centre.
  const QRectF box(-width / 2.0, -kIcon + 2.0, width, kIcon + 2.0 + height);
  // The boxes of a ring at a radius.
  const auto boxes = [&box](int n, double radius) {
    QList<QRectF> list;
    for (int i = 0; i < n; ++i) {
      // Starts at the top and goes clockwise, as y grows downwards: with four sectors, index 1 is
      // at 0 degrees, to the right. SectorCenter uses the same formula and must stay in step.
      const double angle = qDegreesToRadians(-90.0 + i * 360.0 / n);
      list << box.translated(radius * std::cos(angle), radius * std::sin(angle));
    }
    return list;
  };
  // Far enough out that no two boxes of a ring meet and that every box stays
  // clear of the centre button.
  const auto fits = [&](double radius) {
    for (const QList<QAction*>& ring : rings) {
      const QList<QRectF> list = boxes(int(ring.size()), radius);
      for (int i = 0; i < list.size(); ++i) {
        const QRectF& b = list[i];
        // Distance from the menu's centre to the nearest point of the box; an axis the box
        // straddles counts as 0. For the top sector at radius 79 with a 16 pixel caption, the box
        // ends 79 - 4 - 16 = 59 above the centre, which clears the required 38.
        const double dx = qMax(0.0, qMax(b.left(), -b.right())), dy = qMax(0.0, qMax(b.top(), -b.bottom()));
        if (std::hypot(dx, dy) < kInner + 4)
          return false;
        for (int j = i + 1; j < list.size(); ++j)
          if (b.intersects(list[j]))
            return false;
      }
    }
    return true;
  };
  double radius = 79;
  // Grows one pixel at a time from the smallest radius. The limit ends the search for rings that
  // cannot fit, and radius 1000 is then used as it is.
  while (!fits(radius) && radius < 1000)
    radius += 1;
  fLabelRadius = radius;
  // At least 45 beyond the sector centres, and 6 beyond the farthest box corner if that is more,
  // so wide captions stay inside the circle.
  double outer = radius + 45;
  for (const QList<QAction*>& ring : rings)
    for (const QRectF& b : boxes(int(ring.size()), radius))
      for (const QPointF& corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
        outer = qMax(outer, std::hypot(corner.x(), corner.y()) + 6);
  fOuter = outer;
  const int size = int(std::ceil(2 * outer)) + 4;
  if (size != fSize) {
    // Read before the resize, so that an open menu can be moved back around the same screen point
    // when a caption changes its size.
    const QPoint centre = geometry().center();
    const bool shown = isVisible();
    fSize = size;
    setFixedSize(size, size);
    if (shown)
      move(centre - QPoint(size / 2, size / 2));
  }
  // Outside the circle the window is not there at all, composited or not.
  const int edge = int(std::floor(fSize / 2.0 - fOuter)) - 1;
  setMask(QRegion(QRect(edge, edge, fSize - 2 * edge, fSize - 2 * edge), QRegion::Ellipse));
}

// Skips deleted actions, so sector numbers refer to this filtered list and not to positions in
// fStack.
QList<QAction*> TRadialMenu::CurrentActions() const
{
  QList<QAction*> list;
  if (!fStack.isEmpty())
    for (const QPointer<QAction>& action : fStack.last())
      if (action)
        list << action.data();
  return list;
}

// Layout runs before the move, as the window is centred on the point by its current size. Focus is
// taken so that the arrow keys work at once.
void TRadialMenu::Popup(const QPoint& globalPos)
{
  if (fStack.size() > 1)
    fStack.resize(1);
  fHighlight = -1;
  Layout();
  move(globalPos - QPoint(fSize / 2, fSize / 2));
  show();
  raise();
  activateWindow();
  setFocus();
}

void TRadialMenu::Close() { hide(); }

QPoint TRadialMenu::SectorCenter(int index) const
{
  const int n = int(CurrentActions().size());
  const QPointF centre(fSize / 2.0, fSize / 2.0);
  // An empty ring or an index out of range gives the middle of the menu.
  if (n == 0 || index < 0 || index >= n)
    return centre.toPoint();
  const double angle = qDegreesToRadians(-90.0 + index * 360.0 / n);
  const double r = fLabelRadius;
  return (centre + QPointF(r * std::cos(angle), r * std::sin(angle))).toPoint();
}

QRect TRadialMenu::LabelRect(int index) const
{
  const QPoint c = SectorCenter(index);
  // The icon is painted from 22 above to 2 below the sector centre; the caption starts 4 below it.
  // Together they fill the box that Layout tested for overlaps.
  return QRect(c.x() - fLabelWidth / 2, c.y() + 4, fLabelWidth, fLabelHeight);
}

// The centre is tested first, so it answers -1 even for an empty ring, where every other point
// counts as outside.
int TRadialMenu::SectorAt(const QPoint& pos) const
{
  const QPointF d = QPointF(pos) - QPointF(fSize / 2.0, fSize / 2.0);
  const double distance = std::hypot(d.x(), d.y());
  if (distance <= kInner)
    return -1;
  const int n = int(CurrentActions().size());
  if (distance > fOuter || n == 0)
    return -2;
  // Degrees clockwise from the top, sector 0 centred on it.
  double degrees = qRadiansToDegrees(std::atan2(d.y(), d.x())) + 90.0 + 180.0 / n;
  // The angle was shifted by a quarter turn and half a sector, and is brought into 0 to 360 here.
  // With four sectors, a point to the right gives 0 + 90 + 45 = 135, and 135 / 90 is sector 1. The
  // qMin below keeps rounding from yielding n.
  degrees = std::fmod(degrees + 720.0, 360.0);
  return qMin(n - 1, int(degrees / (360.0 / n)));
}

// Ignores a bad index, including -1 for no highlight, and disabled actions. An action with a
// submenu opens its ring and is not triggered itself.
void TRadialMenu::Activate(int index)
{
  const QList<QAction*> actions = CurrentActions();
  if (index < 0 || index >= actions.size())
    return;
  QPointer<QAction> action = actions[index];
  if (!action->isEnabled())
    return;
  if (QMenu* sub = action->menu()) {
    fStack << Ring(sub->actions());
    fHighlight = -1;
    update();
    return;
  }
  // Hiding runs fOnCloseUp before the command. That callback may delete the action, so the guarded
  // pointer is tested again before triggering.
  hide();
  if (action)
    action->trigger();
}

void TRadialMenu::Back()
{
  if (fStack.size() > 1) {
    fStack.removeLast();
    fHighlight = -1;
    update();
  } else {
    hide();
  }
}

void TRadialMenu::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  // Source mode replaces the pixels together with their alpha, so the picture's transparent parts
  // stay transparent.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPoint(0, 0), Picture());
}

QImage TRadialMenu::Picture() const
{
  const qreal ratio = devicePixelRatioF();
  // The image has device pixels, but with its ratio set the painter works in widget coordinates,
  // the same as SectorCenter and LabelRect.
  QImage picture(QSize(fSize, fSize) * ratio, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setFont(font());
  const QPointF centre(fSize / 2.0, fSize / 2.0);
  const QPalette pal = palette();
  const QList<QAction*> actions = CurrentActions();
  const int n = int(actions.size());

  p.setPen(QPen(pal.color(QPalette::Mid), 1));
  p.setBrush(pal.color(QPalette::Window));
  p.drawEllipse(centre, fOuter - 1, fOuter - 1);

  const double outerRadius = fOuter - 4;
  const QRectF outer(centre.x() - outerRadius, centre.y() - outerRadius, 2 * outerRadius, 2 * outerRadius);
  const QRectF inner(centre.x() - kInner, centre.y() - kInner, 2 * kInner, 2 * kInner);
  for (int i = 0; i < n; ++i) {
    QAction* action = actions[i];
    const double span = 360.0 / n;
    // Qt's angles run counter-clockwise from three o'clock.
    const double start = 90.0 - i * span + span / 2;
    QPainterPath sector;
    // Runs clockwise along the outer edge and back along the inner one. With four sectors, sector
    // 0 starts at 90 + 45 = 135 degrees and sweeps to 45, centred on the top like its caption.
    sector.arcMoveTo(outer, start);
    sector.arcTo(outer, start, -span);
    sector.arcTo(inner, start - span, span);
    sector.closeSubpath();
    QColor fill = pal.color(QPalette::Base);
    if (action->isChecked())
      fill = pal.color(QPalette::Highlight).lighter(170);
    // The highlight overrides the checked colour; a disabled action can be highlighted but does
    // not show it.
    if (i == fHighlight && action->isEnabled())
      fill = pal.color(QPalette::Highlight).lighter(130);
    p.setBrush(fill);
    p.setPen(QPen(pal.color(QPalette::Mid), 1));
    p.drawPath(sector);

    const QPoint c = SectorCenter(i);
    const QIcon::Mode mode = action->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap icon = action->icon().pixmap(QSize(kIcon, kIcon), ratio, mode);
    if (!icon.isNull())
      p.drawPixmap(QRect(c.x() - kIcon / 2, c.y() - kIcon + 2, kIcon, kIcon), icon);
    p.setPen(pal.color(action->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(LabelRect(i), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Caption(action));
  }

  p.setBrush(pal.color(QPalette::Button));
  p.setPen(QPen(pal.color(QPalette::Mid), 1));
  p.drawEllipse(centre, kInner - 4, kInner - 4);
  const QPixmap glyph = TvPixmap(InSubRing() ? QStringLiteral("arrow-back-up") : QStringLiteral("x"), 20,
                                 pal.color(QPalette::ButtonText));
  p.drawPixmap(QRect(int(centre.x()) - 10, int(centre.y()) - 10, 20, 20), glyph);
  // The painter must let go of the image before it is returned.
  p.end();
  return picture;
}

void TRadialMenu::mouseMoveEvent(QMouseEvent* event)
{
  const int sector = SectorAt(event->position().toPoint());
  // Centre and outside both mean no highlight; repainting happens only when the sector changes.
  const int highlight = sector >= 0 ? sector : -1;
  if (highlight != fHighlight) {
    fHighlight = highlight;
    update();
  }
}

// The release point decides, not where the button went down.
void TRadialMenu::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  const int sector = SectorAt(event->position().toPoint());
  if (sector == -1)
    Back();
  else if (sector == -2)
    hide();
  else
    Activate(sector);
}

void TRadialMenu::keyPressEvent(QKeyEvent* event)
{
  const int n = int(CurrentActions().size());
  switch (event->key()) {
  case Qt::Key_Right:
  case Qt::Key_Down:
  case Qt::Key_Tab:
    // Both directions wrap. From no highlight (-1), forward gives sector 0 and backward the last
    // one.
    if (n > 0)
      fHighlight = (fHighlight + 1) % n;
    update();
    break;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Backtab:
    if (n > 0)
      fHighlight = fHighlight <= 0 ? n - 1 : fHighlight - 1;
    update();
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    Activate(fHighlight);
    break;
  case Qt::Key_Escape:
  case Qt::Key_Backspace:
    Back();
    break;
  default:
    QWidget::keyPressEvent(event);
  }
}

// Every way of closing ends in this event, so the callback is called here and not in Close, Back
// or Activate.
void TRadialMenu::hideEvent(QHideEvent* event)
{
  QWidget::hideEvent(event);
  if (fOnCloseUp)
    fOnCloseUp();
}

// The QMenu has no parent widget and belongs to fMenu alone, which deletes it with this object.
TPlainRadialMenu::TPlainRadialMenu(QWidget* parent) : QObject(parent), fMenu(std::make_unique<QMenu>())
{
  connect(fMenu.get(), &QMenu::aboutToHide, this, [this]() {
    if (fOnCloseUp)
      fOnCloseUp();
  });
}

TPlainRadialMenu::~TPlainRadialMenu() = default;

// Unlike the radial form, separators and hidden actions are handed on, and QMenu deals with them.
// Adding an action does not pass its ownership to the menu.
void TPlainRadialMenu::SetActions(const QList<QAction*>& actions)
{
  fMenu->clear();
  for (QAction* action : actions)
    fMenu->addAction(action);
}

void TPlainRadialMenu::Popup(const QPoint& globalPos) { fMenu->popup(globalPos); }

void TPlainRadialMenu::Close() { fMenu->hide(); }

bool TPlainRadialMenu::IsOpen() const { return fMenu->isVisible(); }
