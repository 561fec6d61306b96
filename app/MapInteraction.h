#pragma once
#include <QColor>
#include <QCursor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <memory>

#include "commands/KeyState.h"
#include "map/view/AppMode.h"

class QPainter;
class QWidget;
class TMainForm;
class TRadialMenu;
class TSalesForceAlignment;
class TZipcode;

// The map cursors by number, filled once at start-up: 1 to 60 brush rings,
// 70 to 78 the named tool cursors, -20 the help cursor. Load enters the
// numbers; each cursor's picture is made when it is first asked for.
class TCursorTable {
public:
  void Load();
  bool IsLoaded() const { return !fNumbers.isEmpty(); }
  bool Contains(int number) const { return fNumbers.contains(number); }
  // The arrow for a number the table does not hold.
  QCursor Cursor(int number) const;
  int Count() const { return int(fNumbers.size()); }

private:
  QSet<int> fNumbers;
};

// The cursor choice of a tool set. Brush tools give the ring number
// max(1, radius div 10) (plus 40 for touch optimize); 0 means the default
// cursor, kCursorUnchanged that the cursor stays as it is.
constexpr int kCursorDefault = 0;
constexpr int kCursorUnchanged = -1;
int MapCursorNumber(TAppMode appMode, int pixelRadius, bool onMapView);

// Brush ring numbers: 1 to 20 black, 21 to 40 red, 41 to 60 blue.
QColor BrushRingColor(int number);

// The brush ring drawn over the map about the pointer (a large cursor is not
// reliable on every display server): a translucent grey disc, a white halo,
// the ring in its colour and, above 20 pixels, a centre cross.
class TBrushRing {
public:
  bool Visible() const { return fVisible; }
  QPoint Center() const { return fCenter; }
  int Radius() const { return fRadius; }
  QColor Color() const { return fColor; }
  // The pixels the ring covers about a centre.
  static QRect RingRect(const QPoint& center, int radius);
  QRect Rect() const { return fVisible ? RingRect(fCenter, fRadius) : QRect(); }

  // Changes the ring; returns the region to repaint (old and new rings), an
  // empty rectangle when nothing changed.
  QRect Show(const QPoint& center, int radius, const QColor& color);
  QRect Hide();

  void Paint(QPainter& painter, const QRect& clip) const;

private:
  bool fVisible = false;
  QPoint fCenter;
  int fRadius = 0;
  QColor fColor = Qt::black;
};

// Which keys are held now (auto-repeat ignored); the command center asks it
// whether B pauses a stroke.
class TKeyTracker : public IKeyState {
public:
  bool IsKeyDown(int key) const override { return fDown.contains(key); }
  void Press(int key) { fDown.insert(key); }
  void Release(int key) { fDown.remove(key); }
  void Clear() { fDown.clear(); }

private:
  QSet<int> fDown;
};

// Routes the window's keys (before the focused control sees them) and the
// map's wheel, leave and gesture events to the main window's handlers.
class TMapEventFilter : public QObject {
  Q_OBJECT
public:
  explicit TMapEventFilter(TMainForm* form);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool KeyEvent(QWidget* receiver, QEvent* event);
  TMainForm* fForm;
  // A key event seen on its way up the parents is handled once.
  const QEvent* fLastKey = nullptr;
  QPointer<QWidget> fLastKeyReceiver;
};

// A model object the radial menu acts on, held by ID so that it is gone
// (nullptr) once its object left the alignment.
struct TRadialTarget {
  const TSalesForceAlignment* fAlignment = nullptr;
  QString fID;
  bool fSet = false;
  void Clear() { fSet = false; fID.clear(); fAlignment = nullptr; }
};

// The main window's interaction state for the whole run.
struct TMapInteraction {
  TMapInteraction();
  ~TMapInteraction();

  Qt::MouseButtons fButtonsDown;
  bool fPanning = false;
  TRadialTarget fRadialTerritory;
  TRadialTarget fRadialDistrict;
  TRadialTarget fRadialRegion;
  QPoint fGestureOrigin;
  double fGestureStartDistance = 0;
  // Eighths of a degree of wheel turn not yet used (touchpads send small
  // steps).
  int fWheelRemainder = 0;
  bool fMouseZoom = true;  // StopMouseZoom / StartMouseZoom
  TKeyTracker fKeys;
  TCursorTable fCursors;
  TBrushRing fRing;
  int fCursorNumber = kCursorDefault;
  // A picture shown instead of the map while a drag or gesture is under way
  // (the shifted map, the map with the gesture overlay); null otherwise.
  QImage fDrawnMap;
  // The next paint only moves the brush ring over the composed map.
  bool fRingOnlyUpdate = false;
  // The zip code under the press being handled.
  TZipcode* fPressZip = nullptr;
  std::unique_ptr<TMapEventFilter> fFilter;
  TRadialMenu* fTerritoryRadialMenu = nullptr;
  TRadialMenu* fDistrictRadialMenu = nullptr;
  TRadialMenu* fRegionRadialMenu = nullptr;
};
