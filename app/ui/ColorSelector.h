#pragma once
#include <QColor>
#include <QFrame>
#include <QList>
#include <QToolButton>
#include <functional>

// A colour button with a drop-down grid of standard colours and "More...",
// which opens the colour dialog. SetColor shows a colour without reporting it.
class TColorSelector : public QToolButton {
  Q_OBJECT
public:
  explicit TColorSelector(QWidget* parent = nullptr);

  QColor Color() const { return fColor; }
  void SetColor(const QColor& color);
  // Chooses a colour as the user would: shows it and reports it.
  void Choose(const QColor& color);

  // The colours of the drop-down grid, row by row.
  static const QList<QColor>& StandardColors();

  std::function<void(const QColor&)> fOnChange;

private:
  void Repaint();
  void MoreColors();

  QColor fColor = Qt::black;
};

// A clickable swatch that opens the colour dialog; the dialog offers the
// given custom colours (at most 16 are kept).
class TColorSwatch : public QFrame {
  Q_OBJECT
public:
  explicit TColorSwatch(QWidget* parent = nullptr);

  QColor Color() const { return fColor; }
  void SetColor(const QColor& color);
  void SetCustomColors(const QList<QColor>& colors) { fCustom = colors; }

  std::function<void(const QColor&)> fOnChange;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QColor fColor = Qt::white;
  QList<QColor> fCustom;
};
