#pragma once
#include <QWidget>
#include <functional>

// A slider with two thumbs over integer positions (0 to 19 by default): the
// left thumb never passes the right one. SetValues shows a pair without
// reporting it; a drag reports each new position of the thumb it moves.
class TRangeSlider : public QWidget {
  Q_OBJECT
public:
  explicit TRangeSlider(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);
  int Minimum() const { return fMinimum; }
  int Maximum() const { return fMaximum; }
  int Left() const { return fLeft; }
  int Right() const { return fRight; }
  // Positions outside the range are held at its ends.
  void SetValues(int left, int right);
  // The end captions, "Zoomed Out" and "Zoomed In" unless set.
  void SetCaptions(const QString& left, const QString& right);
  const QString& LeftCaption() const { return fLeftCaption; }
  const QString& RightCaption() const { return fRightCaption; }
  // Ticks and captions: the window text colour, silver while disabled.
  QColor TickTextColor() const;

  // The x coordinate of a position, and the position nearest an x.
  int PositionX(int position) const;
  int PositionAt(int x) const;

  QSize sizeHint() const override;

  std::function<void(int)> fOnLeftChange;
  std::function<void(int)> fOnRightChange;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  static constexpr int kMargin = 8, kTrackY = 10;
  void MoveThumb(int x);

  int fMinimum = 0, fMaximum = 19;
  int fLeft = 0, fRight = 19;
  QString fLeftCaption = QStringLiteral("Zoomed Out"), fRightCaption = QStringLiteral("Zoomed In");
  enum { tNone, tLeft, tRight } fDragging = tNone;
};
