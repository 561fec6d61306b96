/*
 * Forwards the widget's Qt events to whichever handlers are installed at that moment, so replacing
 * one takes effect from the next event on.
 */
#include "app/MapPaintBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

TMapPaintBox::TMapPaintBox(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("MapPaintBox"));
  // Qt doesn't erase the background first, so the paint handler must cover the whole clip
  // rectangle; the fallback fill does the same.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

void TMapPaintBox::paintEvent(QPaintEvent* event)
{
  QPainter painter(this);
  if (fOnPaint)
    fOnPaint(painter, event->rect());
  else
    painter.fillRect(event->rect(), palette().window());
}

void TMapPaintBox::mousePressEvent(QMouseEvent* event)
{
  if (fOnMouseDown)
    fOnMouseDown(event);
}

void TMapPaintBox::mouseMoveEvent(QMouseEvent* event)
{
  if (fOnMouseMove)
    fOnMouseMove(event);
}

void TMapPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
  if (fOnMouseUp)
    fOnMouseUp(event);
}

void TMapPaintBox::mouseDoubleClickEvent(QMouseEvent* event)
{
  if (fOnDblClick)
    fOnDblClick(event);
}

void TMapPaintBox::enterEvent(QEnterEvent* event)
{
  (void)event;
  if (fOnMouseEnter)
    fOnMouseEnter();
}

void TMapPaintBox::leaveEvent(QEvent* event)
{
  (void)event;
  if (fOnMouseLeave)
    fOnMouseLeave();
}
