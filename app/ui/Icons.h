#pragma once
#include <QColor>
#include <QCursor>
#include <QIcon>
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
// disabled form; a null icon for an unknown name.
QIcon TvIcon(const QString& name);
// The icon rendered at size × size pixels in the given colour; a null pixmap
// for an unknown name.
QPixmap TvPixmap(const QString& name, int size, const QColor& color);

// The map cursors by number: 70 to 78 are the named cursors "CUPCAKE",
// "PAN", "ZOOMIN", "ZOOMOUT", "CIRCLE", "POLYGON", "TERRITORY", "RECOLOR",
// "PADLOCK"; -20 is the help cursor; any other number gives the arrow.
QCursor MapCursor(int number);
// A named map cursor ("PAN"); the arrow for an unknown name.
QCursor NamedMapCursor(const QString& name);
