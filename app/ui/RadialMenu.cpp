/*
 * Shows actions as sectors around a central hub, with a plain QMenu variant that offers the same
 * calls. fStack holds the open rings and its last entry is the one drawn: Activate pushes a
 * submenu's ring or triggers an action, and Back removes a ring or closes the menu. Mouse and
 * keyboard both end in these two methods. Painting, hit testing and activation share the indexes
 * of CurrentActions, and hiding the ring menu by whatever route ends in hideEvent, which reports
 * the closing.
 */
#include "app/ui/RadialMenu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "app/ui/Icons.h"

namespace {

// Takes a snapshot: an action shown or hidden later does not enter or leave the ring until it is
// built again. The QPointers turn null when an action is deleted, and CurrentActions then skips
// it.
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
  setMouseTracking(true);
  setFixedSize(kSize, kSize);
  setFocusPolicy(Qt::StrongFocus);
}

// Replaces the whole stack, so an open sub-ring is dropped. The unique connection keeps an action
// that is passed again from causing repeated repaints.
void TRadialMenu::SetActions(const QList<QAction*>& actions)
{
  fStack = {Ring(actions)};
  fHighlight = -1;
  for (QAction* action : actions)
    if (action)
      connect(action, &QAction::changed, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
  update();
}

QList<QAction*> TRadialMenu::CurrentActions() const
{
  QList<QAction*> list;
  if (!fStack.isEmpty())
    for (const QPointer<QAction>& action : fStack.last())
      if (action)
        list << action.data();
  return list;
}

// Returns to the root ring, since the menu may have been hidden while a sub-ring was open, and
// centres the widget on the given point.
void TRadialMenu::Popup(const QPoint& globalPos)
{
  if (fStack.size() > 1)
    fStack.resize(1);
  fHighlight = -1;
  move(globalPos - QPoint(kSize / 2, kSize / 2));
  show();
  raise();
  activateWindow();
  setFocus();
}

void TRadialMenu::Close() { hide(); }

// Sector 0 points up and the others follow clockwise, because y grows downwards: with four
// actions, index 1 has angle 0 and lies to the right. An index outside the ring gives the centre.
QPoint TRadialMenu::SectorCenter(int index) const
{
  const int n = int(CurrentActions().size());
  const QPointF centre(kSize / 2.0, kSize / 2.0);
  if (n == 0 || index < 0 || index >= n)
    return centre.toPoint();
  const double angle = qDegreesToRadians(-90.0 + index * 360.0 / n);
  const double r = (kOuter + kInner) / 2;
  return (centre + QPointF(r * std::cos(angle), r * std::sin(angle))).toPoint();
}

// Gives the sector's index, -1 for the hub, or -2 for a point outside the ring or for an empty
// ring. The release handler treats these as activate, back and close.
int TRadialMenu::SectorAt(const QPoint& pos) const
{
  const QPointF d = QPointF(pos) - QPointF(kSize / 2.0, kSize / 2.0);
  const double distance = std::hypot(d.x(), d.y());
  if (distance <= kInner)
    return -1;
  const int n = int(CurrentActions().size());
  if (distance > kOuter || n == 0)
    return -2;
  // Degrees clockwise from the top, sector 0 centred on it.
  double degrees = qRadiansToDegrees(std::atan2(d.y(), d.x())) + 90.0 + 180.0 / n;
  // With four sectors, a point to the right has 0 + 90 + 45 = 135 degrees, and 135 / 90 gives
  // sector 1. Adding 720 keeps fmod's result from being negative, and qMin catches a quotient
  // rounded up to n.
  degrees = std::fmod(degrees + 720.0, 360.0);
  return qMin(n - 1, int(degrees / (360.0 / n)));
}

// A disabled action leaves the menu open, and one with a submenu opens its ring in place. Anything
// else hides the menu before triggering, so the popup is gone when the action's own code runs.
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
    for (QAction* a : sub->actions())
      connect(a, &QAction::changed, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    fHighlight = -1;
    update();
    return;
  }
  hide();
  // Checked again because hide() calls fOnCloseUp, which could have deleted the action.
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
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(kSize / 2.0, kSize / 2.0);
  const QPalette pal = palette();
  const QList<QAction*> actions = CurrentActions();
  const int n = int(actions.size());

  p.setPen(QPen(pal.color(QPalette::Mid), 1));
  p.setBrush(pal.color(QPalette::Window));
  p.drawEllipse(centre, kOuter, kOuter);

  const QRectF outer(centre.x() - kOuter, centre.y() - kOuter, 2 * kOuter, 2 * kOuter);
  const QRectF inner(centre.x() - kInner, centre.y() - kInner, 2 * kInner, 2 * kInner);
  for (int i = 0; i < n; ++i) {
    QAction* action = actions[i];
    const double span = 360.0 / n;
    // Qt's angles run counter-clockwise from three o'clock.
    const double start = 90.0 - i * span + span / 2;
    QPainterPath sector;
    // Each sector starts half a span before its centre and sweeps clockwise, hence the negative
    // angle. With four actions, sector 0 runs from 135 to 45 degrees, centred on the top; the
    // inner arc then goes back the other way to close the shape.
    sector.arcMoveTo(outer, start);
    sector.arcTo(outer, start, -span);
    sector.arcTo(inner, start - span, span);
    sector.closeSubpath();
    QColor fill = pal.color(QPalette::Base);
    if (action->isChecked())
      fill = pal.color(QPalette::Highlight).lighter(170);
    // Tested after the checked state, so the highlight wins on a checked action; a disabled one
    // never shows it.
    if (i == fHighlight && action->isEnabled())
      fill = pal.color(QPalette::Highlight).lighter(130);
    p.setBrush(fill);
    p.setPen(QPen(pal.color(QPalette::Mid), 1));
    p.drawPath(sector);

    const QPoint c = SectorCenter(i);
    const QIcon::Mode mode = action->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap icon = action->icon().pixmap(QSize(24, 24), mode);
    if (!icon.isNull())
      p.drawPixmap(c.x() - 12, c.y() - 22, icon);
    p.setPen(pal.color(action->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    if (action->menu())
      text += QStringLiteral(" \u25B8");
    const QRect textRect(c.x() - 42, c.y() + 4, 84, 32);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
  }

  p.setBrush(pal.color(QPalette::Button));
  p.setPen(QPen(pal.color(QPalette::Mid), 1));
  p.drawEllipse(centre, kInner - 4, kInner - 4);
  // The glyph tells what a click on the hub will do: go back from a sub-ring or close the root
  // ring.
  const QPixmap glyph = TvPixmap(InSubRing() ? QStringLiteral("arrow-back-up") : QStringLiteral("x"), 20,
                                 pal.color(QPalette::ButtonText));
  p.drawPixmap(int(centre.x()) - 10, int(centre.y()) - 10, glyph);
}

void TRadialMenu::mouseMoveEvent(QMouseEvent* event)
{
  const int sector = SectorAt(event->position().toPoint());
  const int highlight = sector >= 0 ? sector : -1;
  if (highlight != fHighlight) {
    fHighlight = highlight;
    update();
  }
}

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
    // With nothing highlighted, -1 + 1 selects sector 0; past the last sector it wraps around.
    if (n > 0)
      fHighlight = (fHighlight + 1) % n;
    update();
    break;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Backtab:
    // Both -1 and 0 lead to the last sector.
    if (n > 0)
      fHighlight = fHighlight <= 0 ? n - 1 : fHighlight - 1;
    update();
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    // Without a highlight the index is -1, which Activate ignores.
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

void TRadialMenu::hideEvent(QHideEvent* event)
{
  QWidget::hideEvent(event);
  if (fOnCloseUp)
    fOnCloseUp();
}

// The QMenu has no parent widget and is owned by the unique_ptr alone.
TPlainRadialMenu::TPlainRadialMenu(QWidget* parent) : QObject(parent), fMenu(std::make_unique<QMenu>())
{
  connect(fMenu.get(), &QMenu::aboutToHide, this, [this]() {
    if (fOnCloseUp)
      fOnCloseUp();
  });
}

TPlainRadialMenu::~TPlainRadialMenu() = default;

// The menu does not take ownership of the actions added here, so clear() only removes them and the
// caller keeps them alive.
void TPlainRadialMenu::SetActions(const QList<QAction*>& actions)
{
  fMenu->clear();
  for (QAction* action : actions)
    fMenu->addAction(action);
}

void TPlainRadialMenu::Popup(const QPoint& globalPos) { fMenu->popup(globalPos); }

void TPlainRadialMenu::Close() { fMenu->hide(); }

bool TPlainRadialMenu::IsOpen() const { return fMenu->isVisible(); }
