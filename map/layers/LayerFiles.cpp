/*
 * Gives the layers their file access and their text measuring. Files are read whole into memory
 * and parsed from there, and failures to open, save or parse become exceptions that carry the file
 * name.
 */
#include "map/layers/LayerFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QSaveFile>
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "map/layers/MapLayer.h"
#include "support/Streams.h"

QByteArray ReadLayerFile(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open " + fileName.toStdString() + ": " + file.errorString().toStdString());
  return file.readAll();
}

void WriteLayerFile(const QString& fileName, const QByteArray& bytes)
{
  QSaveFile file(fileName);
  // The tests run in order, so commit is reached only after every byte was accepted.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("Cannot save " + fileName.toStdString() + ": " + file.errorString().toStdString());
}

void ReadLayerStream(const QString& fileName, const std::function<void(TBinaryReader&)>& read)
{
  const QByteArray bytes = ReadLayerFile(fileName);
  TBinaryReader stream(bytes);
  try {
    read(stream);
  } catch (const EStreamError& e) {
    // Other exception types pass through unchanged.
    throw EStreamError(fileName.toStdString() + ": " + e.what());
  }
}

QString LayerIniName(const QString& fileName)
{
  const QFileInfo info(fileName);
  // Only the last extension goes: "maps/a.b.dat" gives "maps/a.b.ini".
  return info.path() + "/" + info.completeBaseName() + ".ini";
}

void InstallLayerFontSubstitutions()
{
  static std::once_flag once;
  std::call_once(once, [] { QFont::insertSubstitution("Arial", "Liberation Sans"); });
}

QFont LayerFont(const QString& name, int pointSize)
{
  QFont font(name);
  // Qt ignores a point size of zero or less, hence the lower bound.
  font.setPointSize(std::max(pointSize, 1));
  return font;
}

QSize LayerTextSize(const QFont& font, const QString& text)
{
  // The metrics take their resolution from this picture, not from the screen.
  static const QImage device = NewLayerPicture(1, 1);
  const QFontMetrics metrics(font, &device);
  return QSize(metrics.horizontalAdvance(text), metrics.height());
}
