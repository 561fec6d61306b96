#pragma once
#include <QPoint>
#include <QString>

class QWidget;

// The form-size file functions applied to windows. Bounds are a window's
// outer geometry; a maximised window stores its normal bounds.

void SaveWidgetSize(const QWidget& window, const QString& formName, const QString& fileName);
void SaveWidgetPlacement(const QWidget& window, const QString& formName, const QString& fileName);
// Restores the stored placement; the window's present geometry is the
// designed one. A stored maximised state maximises the window.
void RestoreWidgetPlacement(QWidget& window, const QString& formName, bool defaultMaximized,
                            const QString& fileName);
// Gives the window its stored size beside a screen point.
void RestoreWidgetSizeBeside(QWidget& window, const QString& formName, const QString& fileName,
                             const QPoint& screenPoint);
