#pragma once
#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The bundled icon set (outline SVGs, see icons/SOURCE.md), looked up by file
// name without extension ("lock", "zoom-in").

// True when the set holds the icon.
bool HasTvIcon(const QString& name);
// The names of every bundled icon, sorted.
QStringList TvIconNames();
// The icon painted in the application palette's text colour, with a greyed
// disabled form, at 16, 20, 24, 32 and 48 pixels (rendered when the icon is
// first drawn); a null icon for an unknown name.
QIcon TvIcon(const QString& name);
// The icon rendered at size × size pixels in the given colour; a null pixmap
// for an unknown name.
QPixmap TvPixmap(const QString& name, int size, const QColor& color);

// The map cursors by number: 1 to 60 are brush rings (see BrushRingImage);
// 70 to 78 are the named cursors "CUPCAKE", "PAN", "ZOOMIN", "ZOOMOUT",
// "CIRCLE", "POLYGON", "TERRITORY", "RECOLOR", "PADLOCK"; -20 is the help
// cursor; any other number gives the arrow.
QCursor MapCursor(int number);
// The radius in pixels of brush ring number 1 to 60: 10 × ((n - 1) mod 20) + 10.
int BrushRingRadius(int number);
// Brush ring number 1 to 60 as a picture of 2r × 2r pixels (hot spot at its
// centre): a see-through grey disc (alpha 85) with a white-haloed ring, black
// for 1 to 20, red for 21 to 40, blue for 41 to 60, and a centre cross when r
// is above 20. A null image for other numbers.
QImage BrushRingImage(int number);
// A named map cursor ("PAN"); the arrow for an unknown name.
QCursor NamedMapCursor(const QString& name);
