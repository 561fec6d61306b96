/*
 * Draws a track with two thumbs that select a range of whole numbers, and lets the mouse drag
 * them. The setters and MoveThumb keep fMinimum <= fLeft <= fRight <= fMaximum, which painting and
 * hit testing rely on. A press chooses the thumb, and moves and the release then go through
 * MoveThumb. Only MoveThumb calls the change callbacks; setting values from code stays silent.
 */
#include "widgets/RangeSlider.h"

#include <QMouseEvent>
#include <QPainter>

TRangeSlider::TRangeSlider(QWidget* parent) : QWidget(parent)
{
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumWidth(120);
}

// Leaves two pixels below the captions, which paintEvent starts 12 below the track.
QSize TRangeSlider::sizeHint() const { return QSize(220, kTrackY + 14 + fontMetrics().height() + 2); }

void TRangeSlider::SetRange(int minimum, int maximum)
{
  fMinimum = minimum;
  // A maximum below the minimum is raised to it. The values are then clamped again: 3 and 8 in a
  // new range of 0 to 5 become 3 and 5.
  fMaximum = qMax(minimum, maximum);
  SetValues(fLeft, fRight);
}

void TRangeSlider::SetValues(int left, int right)
{
  // Right is settled first because it is the upper bound for left; 9 and 4 in 0 to 10 become 4 and
  // 4.
  fRight = qBound(fMinimum, right, fMaximum);
  fLeft = qBound(fMinimum, left, fRight);
  update();
}

void TRangeSlider::SetCaptions(const QString& left, const QString& right)
{
  fLeftCaption = left;
  fRightCaption = right;
  update();
}

QColor TRangeSlider::TickTextColor() const
{
  return isEnabled() ? palette().color(QPalette::Active, QPalette::WindowText) : QColor(192, 192, 192);
}

int TRangeSlider::PositionX(int position) const
{
  // At least 1, so an empty range does not divide by zero.
  const int span = qMax(1, fMaximum - fMinimum);
  return kMargin + (position - fMinimum) * (width() - 2 * kMargin) / span;
}

int TRangeSlider::PositionAt(int x) const
{
  const int span = qMax(1, fMaximum - fMinimum);
  const double unit = double(width() - 2 * kMargin) / span;
  // Rounds to the nearest position: with 200 pixels for 0 to 10, a step is 20, so 49 pixels past
  // the margin gives 2 and 50 gives 3. Points beyond the track give its ends.
  return qBound(fMinimum, fMinimum + int(std::lround((x - kMargin) / unit)), fMaximum);
}

void TRangeSlider::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette pal = palette();
  const bool enabled = isEnabled();
  p.setPen(QPen(pal.color(QPalette::Mid), 3));
  p.drawLine(PositionX(fMinimum), kTrackY, PositionX(fMaximum), kTrackY);
  p.setPen(QPen(enabled ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid), 3));
  p.drawLine(PositionX(fLeft), kTrackY, PositionX(fRight), kTrackY);
  p.setPen(TickTextColor());
  for (int v = fMinimum; v <= fMaximum; ++v)
    p.drawLine(PositionX(v), kTrackY + 7, PositionX(v), kTrackY + 10);
  p.setBrush(enabled ? pal.color(QPalette::Button) : pal.color(QPalette::Window));
  p.setPen(QPen(pal.color(QPalette::Dark), 1));
  // The right thumb is drawn last and covers the left one where they meet.
  for (int v : {fLeft, fRight})
    p.drawEllipse(QPoint(PositionX(v), kTrackY), 6, 6);
  p.setPen(TickTextColor());
  const QRect captions(0, kTrackY + 12, width(), fontMetrics().height() + 2);
  p.drawText(captions, Qt::AlignLeft | Qt::AlignVCenter, fLeftCaption);
  p.drawText(captions, Qt::AlignRight | Qt::AlignVCenter, fRightCaption);
}

void TRangeSlider::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  const int x = event->position().toPoint().x();
  const int toLeft = std::abs(x - PositionX(fLeft)), toRight = std::abs(x - PositionX(fRight));
  // Thumbs on one place: the side of the press decides.
  if (toLeft < toRight || (toLeft == toRight && x < PositionX(fLeft)))
    fDragging = tLeft;
  else
    fDragging = tRight;
  // The thumb jumps to the press at once, without waiting for a drag.
  MoveThumb(x);
}

void TRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
  if (fDragging != tNone)
    MoveThumb(event->position().toPoint().x());
}

void TRangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
  // Must come before the reset, since MoveThumb does nothing without a dragged thumb.
  if (fDragging != tNone)
    MoveThumb(event->position().toPoint().x());
  fDragging = tNone;
}

void TRangeSlider::MoveThumb(int x)
{
  const int position = PositionAt(x);
  if (fDragging == tLeft) {
    // A thumb stops at the other one and does not push it. The new value is stored before the
    // callback, which runs only on a real change.
    const int left = qMin(position, fRight);
    if (left != fLeft) {
      fLeft = left;
      update();
      if (fOnLeftChange)
        fOnLeftChange(fLeft);
    }
  } else if (fDragging == tRight) {
    const int right = qMax(position, fLeft);
    if (right != fRight) {
      fRight = right;
      update();
      if (fOnRightChange)
        fOnRightChange(fRight);
    }
  }
}
