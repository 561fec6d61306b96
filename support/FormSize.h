#pragma once
#include <QPoint>
#include <QRect>
#include <QString>

// Where and how large the user left a window, kept in the form-size file
// (GetFormSizeFileName("Terivane")), one section per window name with the keys
// "Width", "Height", "Left", "Top" and "Maximized". Bounds are the window's
// outer geometry in screen pixels. Errors while saving are swallowed; errors
// while restoring fall back to the window's designed bounds. A file that
// cannot be read is reported once and not written over in that run.

struct TFormPlacement {
  QRect fBounds;
  bool fMaximized = false;
};

// Writes "Width" and "Height".
void SaveFormSize(const QString& formName, const QRect& bounds, const QString& fileName);
// Writes "Width", "Height", "Left", "Top" and "Maximized".
void SaveFormPlacement(const QString& formName, const QRect& bounds, bool maximized,
                       const QString& fileName);

// The stored placement, each value defaulting to the designed one (maximised:
// defaultMaximized). A maximised window keeps its designed bounds for when the
// user restores it; other bounds are moved onto a visible screen.
TFormPlacement RestoreFormPlacement(const QString& formName, const QRect& designed,
                                    bool defaultMaximized, const QString& fileName);

// The stored size (else the designed one) placed beside a screen point on the
// point's screen: 100 pixels right of the point on the screen's left half,
// otherwise 100 pixels left of it; vertically centred on the point and kept
// within the screen's height.
QRect RestoreFormSizeBeside(const QString& formName, const QRect& designed, const QString& fileName,
                            const QPoint& screenPoint);

// The placement rule of RestoreFormSizeBeside for a given screen area.
QRect PlaceBeside(const QRect& screenArea, int width, int height, const QPoint& point);
// Moves (and if need be shrinks) bounds onto the available area of the screen
// they overlap most, the primary screen when they overlap none.
QRect ClampToVisibleScreen(const QRect& bounds);
// The same for a given screen area.
QRect ClampToArea(const QRect& bounds, const QRect& area);
