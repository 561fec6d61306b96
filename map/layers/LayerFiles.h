#pragma once
#include <QByteArray>
#include <QFont>
#include <QSize>
#include <QString>
#include <functional>

class TBinaryReader;

// Reads a whole file into memory; a file that cannot be opened raises an
// error naming it.
QByteArray ReadLayerFile(const QString& fileName);
// Writes bytes through a temporary file renamed over the old one; a failure
// raises an error naming the file and leaves an existing file as it was.
void WriteLayerFile(const QString& fileName, const QByteArray& bytes);
// Runs a read over the bytes of a file, a damaged file raising an error that
// names it.
void ReadLayerStream(const QString& fileName, const std::function<void(TBinaryReader&)>& read);
// The name of the ini file beside a layer file: its extension replaced by
// ".ini".
QString LayerIniName(const QString& fileName);

// Maps the font names the layers use to the free faces installed here
// ("Arial" to Liberation Sans). Idempotent; call on the main thread.
void InstallLayerFontSubstitutions();
// A font of a point size (at least 1).
QFont LayerFont(const QString& name, int pointSize);
// The advance width and line height of a text on a 96 dpi picture.
QSize LayerTextSize(const QFont& font, const QString& text);
