/*
 * Stores window bounds in an ini file, one section per window, and turns them back into bounds
 * that fit the screens present now. Both save functions open the file, stop if it is damaged, then
 * write. Restoring takes one of two paths: RestoreFormPlacement brings back the position and
 * clamps it to a screen, while RestoreFormSizeBeside keeps only the size and computes the position
 * from a point.
 */
#include "support/FormSize.h"

#include <QGuiApplication>
#include <QScreen>

#include "support/IniFile.h"

namespace {

const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kMaximized = QStringLiteral("Maximized");

QRect AvailableAreaAt(const QPoint& point)
{
  // A point outside every screen, such as in a gap between monitors, has no screen; the primary
  // one then stands in.
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

void SaveFormSize(const QString& formName, const QRect& bounds, const QString& fileName)
{
  TIniFile ini(fileName);
  // Writing now would replace content that could not be read.
  if (!ini.Damage().isEmpty())
    return;
  ini.WriteInteger(formName, kWidth, bounds.width());
  ini.WriteInteger(formName, kHeight, bounds.height());
  ini.TryUpdateFile();
}

void SaveFormPlacement(const QString& formName, const QRect& bounds, bool maximized,
                       const QString& fileName)
{
  TIniFile ini(fileName);
  if (!ini.Damage().isEmpty())
    return;
  ini.WriteInteger(formName, kWidth, bounds.width());
  ini.WriteInteger(formName, kHeight, bounds.height());
  ini.WriteInteger(formName, kLeft, bounds.left());
  ini.WriteInteger(formName, kTop, bounds.top());
  ini.WriteBool(formName, kMaximized, maximized);
  ini.TryUpdateFile();
}

TFormPlacement RestoreFormPlacement(const QString& formName, const QRect& designed,
                                    bool defaultMaximized, const QString& fileName)
{
  const TIniFile ini(fileName);
  TFormPlacement placement;
  placement.fMaximized = ini.ReadBool(formName, kMaximized, defaultMaximized);
  if (placement.fMaximized) {
    placement.fBounds = designed;
    return placement;
  }
  const int width = ini.ReadInteger(formName, kWidth, designed.width());
  const int height = ini.ReadInteger(formName, kHeight, designed.height());
  const int left = ini.ReadInteger(formName, kLeft, designed.left());
  const int top = ini.ReadInteger(formName, kTop, designed.top());
  // One unusable dimension discards the stored position too, so size and position always come from
  // the same source.
  placement.fBounds = width > 0 && height > 0 ? QRect(left, top, width, height) : designed;
  placement.fBounds = ClampToVisibleScreen(placement.fBounds);
  return placement;
}

QRect PlaceBeside(const QRect& screenArea, int width, int height, const QPoint& point)
{
  int top = point.y() - height / 2;
  if (top < screenArea.top())
    top = screenArea.top();
  // Uses top + height because QRect::bottom() is one less. This test runs last, so a window taller
  // than the area lines up with the bottom edge and sticks out at the top.
  if (top + height > screenArea.top() + screenArea.height())
    top = screenArea.top() + screenArea.height() - height;
  // On an area from 0 to 1920 the middle is 960. A point at 500 gives left 600; a point at 1500
  // with width 400 gives 1000.
  const int left = point.x() < screenArea.left() + screenArea.width() / 2 ? point.x() + 100
                                                                         : point.x() - width - 100;
  return QRect(left, top, width, height);
}

QRect RestoreFormSizeBeside(const QString& formName, const QRect& designed, const QString& fileName,
                            const QPoint& screenPoint)
{
  const TIniFile ini(fileName);
  int width = ini.ReadInteger(formName, kWidth, designed.width());
  int height = ini.ReadInteger(formName, kHeight, designed.height());
  if (width <= 0 || height <= 0) {
    width = designed.width();
    height = designed.height();
  }
  const QRect area = AvailableAreaAt(screenPoint);
  if (area.isEmpty())
    return QRect(designed.topLeft(), QSize(width, height));
  return PlaceBeside(area, width, height, screenPoint);
}

QRect ClampToArea(const QRect& bounds, const QRect& area)
{
  if (area.isEmpty())
    return bounds;
  // The size is cut first, as qBound needs a maximum not below its minimum. On a 1920 wide area at
  // 0, a window 400 wide at 1800 moves to 1520.
  const int width = qMin(bounds.width(), area.width());
  const int height = qMin(bounds.height(), area.height());
  const int left = qBound(area.left(), bounds.left(), area.left() + area.width() - width);
  const int top = qBound(area.top(), bounds.top(), area.top() + area.height() - height);
  return QRect(left, top, width, height);
}

QRect ClampToVisibleScreen(const QRect& bounds)
{
  QRect best;
  qint64 bestOverlap = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect overlap = screen->availableGeometry().intersected(bounds);
    // Widened before multiplying, so a large overlap cannot overflow int.
    const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    // Strictly greater, so the first of two equally covered screens wins and a screen without
    // overlap is never chosen.
    if (area > bestOverlap) {
      bestOverlap = area;
      best = screen->availableGeometry();
    }
  }
  if (best.isEmpty() && QGuiApplication::primaryScreen())
    best = QGuiApplication::primaryScreen()->availableGeometry();
  // With no screen at all best stays empty, and ClampToArea returns the bounds unchanged.
  return ClampToArea(bounds, best);
}
