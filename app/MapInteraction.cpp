/*
 * Turns the current tool mode into a cursor number, the number into a cursor or a ring colour, and
 * keeps the brush ring that is painted over the map. Showing or hiding the ring paints nothing
 * itself: both return the rectangle that has to be repainted, and Paint then draws within a given
 * clip.
 */
#include "app/MapInteraction.h"

#include <QPainter>

#include "widgets/Icons.h"

TMapInteraction::TMapInteraction() = default;
TMapInteraction::~TMapInteraction() = default;

// ---------------------------------------------------------------------------
// Cursors

void TCursorTable::Load()
{
  fNumbers.clear();
  for (int i = 1; i <= 60; ++i)
    fNumbers.insert(i);
  for (int i = 70; i <= 78; ++i)
    fNumbers.insert(i);
  fNumbers.insert(-20);
}

QCursor TCursorTable::Cursor(int number) const
{
  // Each cursor is made the first time it is asked for (MapCursor keeps it).
  return fNumbers.contains(number) ? MapCursor(number) : QCursor(Qt::ArrowCursor);
}

// The checks run in priority order, so a lock or hide toggle wins over a temporary pan, and that
// wins over the selected tool.
int MapCursorNumber(TAppMode appMode, int pixelRadius, bool onMapView)
{
  if (appMode.Contains(amLockToggle))
    return 78;
  if (appMode.Contains(amHideToggle))
    return -20;
  if (appMode.Contains(amTempPan))
    return 71;
  if (appMode.Contains(amTempRecolor))
    return 77;
  struct TSingle {
    TAlignmentMode fTool;
    int fNumber;
  };
  static constexpr TSingle kSingles[] = {
      {amQueryLasso, 75}, {amQueryCircle, 74}, {amQueryCircleTerritory, 74}, {amQueryPolygonTerritory, 76},
      {amRecolor, 77},    {amZoomIn, 72},      {amZoomOut, 73},             {amPan, 71},
      {amDistance, -20}};
  // Equality, not Contains: a tool matches here only when it is the whole mode.
  for (const TSingle& s : kSingles)
    if (appMode == TAppMode{s.fTool})
      return s.fNumber;
  if (appMode.Intersects(kBrushTools)) {
    if (!onMapView)
      return kCursorDefault;
    // One ring step per 10 pixels, held to 1..20: radius 57 gives 5, or 45 with touch optimize,
    // and radius 250 gives 20.
    const int ring = qMax(1, qMin(20, pixelRadius / 10));
    return appMode.Contains(amTouchOptimize) ? ring + 40 : ring;
  }
  return kCursorUnchanged;
}

QColor BrushRingColor(int number)
{
  if (number >= 21 && number <= 40)
    return QColor(204, 0, 0);
  if (number >= 41 && number <= 60)
    return QColor(0, 0, 204);
  return QColor(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Brush ring

QRect TBrushRing::RingRect(const QPoint& center, int radius)
{
  // The ring's pen and halo reach two pixels beyond the radius.
  const int r = radius + 3;
  // The extra 1 counts the centre pixel: radius 10 gives a 27-pixel square reaching 13 pixels each
  // way.
  return QRect(center.x() - r, center.y() - r, 2 * r + 1, 2 * r + 1);
}

QRect TBrushRing::Show(const QPoint& center, int radius, const QColor& color)
{
  // An empty rectangle tells the caller that nothing changed.
  if (fVisible && center == fCenter && radius == fRadius && color == fColor)
    return QRect();
  const QRect old = Rect();
  fVisible = true;
  fCenter = center;
  fRadius = radius;
  fColor = color;
  // Covers the old place as well as the new, so that a moved or shrunken ring leaves no trace.
  return old.isEmpty() ? Rect() : old.united(Rect());
}

QRect TBrushRing::Hide()
{
  const QRect old = Rect();
  fVisible = false;
  return old;
}

void TBrushRing::Paint(QPainter& painter, const QRect& clip) const
{
  if (!fVisible || !clip.intersects(Rect()))
    return;
  painter.save();
  painter.setClipRect(clip);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c(fCenter);
  const double r = fRadius;
  // The see-through disc, so that the map shows under the brush.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xB4, 0xB4, 0xB4, 85));
  painter.drawEllipse(c, r - 2, r - 2);
  const auto ringAndCross = [&](const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, r - 2, r - 2);
    if (fRadius > 20) {
      painter.drawLine(QPointF(c.x() - 7, c.y()), QPointF(c.x() + 6, c.y()));
      painter.drawLine(QPointF(c.x(), c.y() - 7), QPointF(c.x(), c.y() + 6));
    }
  };
  // The wide white pass must come first; the narrower coloured one leaves a pixel of white on
  // either side.
  ringAndCross(QPen(Qt::white, 4));
  ringAndCross(QPen(fColor, 2));
  painter.restore();
}
