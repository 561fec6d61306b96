#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <stdexcept>

// Writes bytes to a file in the folder, for a peer reader; returns its path.
inline QString WritePeerFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
  const QString file = dir.filePath(name);
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + file.toStdString());
  return file;
}
