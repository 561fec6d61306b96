#pragma once
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;

// A popup of commands at a screen point. An action with a menu opens its
// actions as a sub-level. Captions, icons, enabled and checked states are
// read from the actions whenever the popup paints.
class IRadialMenu {
public:
  virtual ~IRadialMenu() = default;
  virtual void SetActions(const QList<QAction*>& actions) = 0;
  virtual void Popup(const QPoint& globalPos) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Runs whenever the popup closes, before a chosen command runs.
  std::function<void()> fOnCloseUp;
};

// The radial form: sectors around a centre button (close, or back from a
// sub-ring); hover and arrow keys highlight, a click or Enter runs, Escape
// goes back or closes, a click outside closes. The round menu is drawn
// antialiased on a transparent picture, the window masked to its circle, and
// the ring is made wide enough for the longest caption of any of its rings.
class TRadialMenu : public QWidget, public IRadialMenu {
  Q_OBJECT
public:
  explicit TRadialMenu(QWidget* parent = nullptr);

  // Side of the square window; the menu's centre is its middle.
  int Size() const { return fSize; }
  double OuterRadius() const { return fOuter; }

  void SetActions(const QList<QAction*>& actions) override;
  void Popup(const QPoint& globalPos) override;
  void Close() override;
  bool IsOpen() const override { return isVisible(); }

  // The actions of the ring shown now, the highlighted one (-1 for none), and
  // the centre of a sector in widget coordinates.
  QList<QAction*> CurrentActions() const;
  int Highlighted() const { return fHighlight; }
  bool InSubRing() const { return fStack.size() > 1; }
  QPoint SectorCenter(int index) const;
  // The sector under a widget point; -1 for the centre, -2 for outside.
  int SectorAt(const QPoint& pos) const;
  void Activate(int index);
  void Back();
  // Where the caption of a sector is written (widget coordinates), and the
  // menu as it paints: transparent outside its circle.
  QRect LabelRect(int index) const;
  QImage Picture() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  static constexpr double kInner = 34;
  static constexpr int kIcon = 24;
  // Sizes the ring for the captions of every ring reachable from the top.
  void Layout();
  void ConnectChanges(const QList<QAction*>& actions);
  QString Caption(const QAction* action) const;
  QList<QList<QPointer<QAction>>> fStack;  // the rings, the shown one last
  int fHighlight = -1;
  int fSize = 0;
  double fOuter = 0;
  double fLabelRadius = 0;
  int fLabelWidth = 0;
  int fLabelHeight = 0;
};

// The same popup as a plain menu.
class TPlainRadialMenu : public QObject, public IRadialMenu {
  Q_OBJECT
public:
  explicit TPlainRadialMenu(QWidget* parent = nullptr);
  ~TPlainRadialMenu() override;

  void SetActions(const QList<QAction*>& actions) override;
  void Popup(const QPoint& globalPos) override;
  void Close() override;
  bool IsOpen() const override;
  QMenu* Menu() const { return fMenu.get(); }

private:
  std::unique_ptr<QMenu> fMenu;
};
