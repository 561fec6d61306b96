#pragma once
#include <QColor>
#include <QFrame>
#include <QList>
#include <QToolButton>
#include <functional>
#include <vector>

#include "support/Colors.h"

// A stored colour as Qt draws it (system colours resolved), and back.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

// A palette's colours cycled over the sixteen custom slots of a colour
// request, with black and white in the fourteenth and fifteenth unless
// blackAndWhite is false.
std::vector<TColor> CustomColorSet(const std::vector<TColor>& palette, bool blackAndWhite = true);

// A colour button with a drop-down grid of standard colours and "More...",
// which asks the prompts' colour request. SetColor shows a colour without
// reporting it.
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

  // "More...": asks for a colour starting at the shown one.
  void MoreColors();
  // "Automatic" on top of the grid chooses this colour (the one the
  // object's palette gives it); an invalid colour hides the entry.
  void SetAutomaticColor(const QColor& color);
  QColor AutomaticColor() const { return fAutomatic; }
  void ChooseAutomatic() { Choose(fAutomatic); }

  std::function<void(const QColor&)> fOnChange;

private:
  void Repaint();

  QColor fColor = Qt::black;
  QColor fAutomatic;
  QWidget* fAutomaticButton = nullptr;
};

// A clickable swatch that asks the prompts' colour request, which offers the
// given custom colours in order; without any it is the plain dialog. A
// confirmed colour is shown and reported, a cancel changes nothing.
class TColorSwatch : public QFrame {
  Q_OBJECT
public:
  explicit TColorSwatch(QWidget* parent = nullptr);

  QColor Color() const { return fColor; }
  void SetColor(const QColor& color);
  void SetCustomColors(std::vector<TColor> colors) { fCustom = std::move(colors); }
  const std::vector<TColor>& CustomColors() const { return fCustom; }
  // What a press does: asks for a colour starting at the swatch's.
  void Pick();

  std::function<void(const QColor&)> fOnChange;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QColor fColor = Qt::white;
  std::vector<TColor> fCustom;
};
