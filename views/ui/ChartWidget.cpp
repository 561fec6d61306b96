/*
 * Qt events become calls on the held chart: painting draws it over the whole widget, left clicks
 * and double clicks are passed on as pixels, and moves choose the cursor, the tip and the
 * highlighted line. The chart asks for a repaint through a callback set in the constructor.
 */
#include "views/ui/ChartWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

TChartWidget::TChartWidget(QWidget* parent) : QWidget(parent)
{
  // Without tracking, Qt reports moves only while a button is held, so tips and line cursors would
  // not follow a free mouse.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  fChart.fOnInvalidate = [this] { update(); };
}

// The chart member outlives this body, so the callback is cleared before the widget part is torn
// down.
TChartWidget::~TChartWidget() { fChart.fOnInvalidate = nullptr; }

void TChartWidget::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  fChart.Draw(painter, rect());
}

void TChartWidget::mousePressEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton)
    fChart.Click(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void TChartWidget::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint at = event->position().toPoint();
  const auto hit = fChart.HitTest(at);
  if (!UpdateLineHover(at))
    setCursor(hit && fChart.Series(hit->first).fVerticalResizeCursor ? Qt::SizeVerCursor : Qt::ArrowCursor);
  if (hit && hit->first == fChart.fMarksTipSeries)
    QToolTip::showText(event->globalPosition().toPoint(), fChart.Series(hit->first).MarkText(hit->second), this);
  else
    QToolTip::hideText();
  if (fOnMouseMove)
    fOnMouseMove(event->modifiers(), at);
  QWidget::mouseMoveEvent(event);
}

void TChartWidget::mouseReleaseEvent(QMouseEvent* event)
{
  if (fOnMouseUp)
    fOnMouseUp();
  QWidget::mouseReleaseEvent(event);
}

bool TChartWidget::UpdateLineHover(const QPoint& pixel)
{
  const int line = fChart.HitTestLine(pixel);
  // Repaints only on a change, including from a line to none, which removes the highlight.
  if (line != fChart.fHoverLine) {
    fChart.fHoverLine = line;
    update();
  }
  if (line < 0)
    return false;
  setCursor(fChart.Series(line).fLineCursor);
  return true;
}

void TChartWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton)
    fChart.DblClick(event->position().toPoint());
  QWidget::mouseDoubleClickEvent(event);
}
