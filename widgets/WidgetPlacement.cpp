/*
 * Saves and restores window bounds through the form-size functions, converting between Qt's
 * geometry, which leaves out the frame, and outer bounds, which include it. Restoring passes in
 * the present outer bounds and applies the bounds that come back.
 */
#include "widgets/WidgetPlacement.h"

#include <QWidget>

#include "support/FormSize.h"

namespace {

// Outer bounds of the window as the user left it (normal bounds when maximised).
QRect OuterBounds(const QWidget& window)
{
  const QRect inner = window.isMaximized() ? window.normalGeometry() : window.geometry();
  const QRect frame = window.frameGeometry();
  const QRect geometry = window.geometry();
  // Adds the present frame margins to the inner rectangle. An inner 400x300 at (108,130) within a
  // frame of 416x338 at (100,100) gives exactly that frame; when maximised, the same margins go
  // around the normal geometry.
  return QRect(inner.left() - (geometry.left() - frame.left()), inner.top() - (geometry.top() - frame.top()),
               inner.width() + frame.width() - geometry.width(), inner.height() + frame.height() - geometry.height());
}

void ApplyOuterBounds(QWidget& window, const QRect& bounds)
{
  // resize() takes the size without the frame, so the frame's share comes off first.
  const QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
  window.resize(bounds.size() - frameExtra);
  window.move(bounds.topLeft());  // a window's position includes its frame
}

}  // namespace

void SaveWidgetSize(const QWidget& window, const QString& formName, const QString& fileName)
{
  SaveFormSize(formName, OuterBounds(window), fileName);
}

void SaveWidgetPlacement(const QWidget& window, const QString& formName, const QString& fileName)
{
  SaveFormPlacement(formName, OuterBounds(window), window.isMaximized(), fileName);
}

void RestoreWidgetPlacement(QWidget& window, const QString& formName, bool defaultMaximized,
                            const QString& fileName)
{
  const TFormPlacement placement = RestoreFormPlacement(formName, OuterBounds(window), defaultMaximized, fileName);
  ApplyOuterBounds(window, placement.fBounds);
  // Comes after the bounds, so that they remain as the normal size to return to; the other state
  // flags are kept.
  if (placement.fMaximized)
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void RestoreWidgetSizeBeside(QWidget& window, const QString& formName, const QString& fileName,
                             const QPoint& screenPoint)
{
  ApplyOuterBounds(window, RestoreFormSizeBeside(formName, OuterBounds(window), fileName, screenPoint));
}
