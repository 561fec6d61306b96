#pragma once
// The widget that shows a chart of the chart layer: it owns the chart, paints
// it, names the point under the mouse in a tip (the chart's marks-tip
// series), shows the resize cursor over draggable lines and passes clicks on
// to the chart's series-click handler. The owner may follow the mouse over
// the chart (moves with the keyboard state, releases).

#include <QWidget>
#include <functional>

#include "views/Chart.h"

class TChartWidget : public QWidget {
  Q_OBJECT

public:
  explicit TChartWidget(QWidget* parent = nullptr);
  ~TChartWidget() override;

  TChart& Chart() { return fChart; }

  // A move of the mouse over the chart, with the keys held and the pixel.
  std::function<void(Qt::KeyboardModifiers shift, const QPoint& pixel)> fOnMouseMove;
  // Any button released over the chart.
  std::function<void()> fOnMouseUp;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  // Highlights the draggable line under the mouse and shows its cursor;
  // false when there is none.
  bool UpdateLineHover(const QPoint& pixel);
  TChart fChart;
};
