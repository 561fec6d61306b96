#pragma once
#include <QWidget>
#include <functional>

// The paint box all map views share: it paints through its paint handler
// and reports the mouse through its handlers; an empty handler does nothing.
// Freezing the map swaps these handlers.
class TMapPaintBox : public QWidget {
  Q_OBJECT
public:
  explicit TMapPaintBox(QWidget* parent = nullptr);

  // Paints the clip rectangle of the widget.
  std::function<void(QPainter& painter, const QRect& clip)> fOnPaint;
  std::function<void(QMouseEvent* event)> fOnMouseDown;
  std::function<void(QMouseEvent* event)> fOnMouseMove;
  std::function<void(QMouseEvent* event)> fOnMouseUp;
  std::function<void(QMouseEvent* event)> fOnDblClick;
  std::function<void()> fOnMouseEnter;
  std::function<void()> fOnMouseLeave;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};
