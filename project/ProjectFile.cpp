#include "project/ProjectFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <stdexcept>

#include "support/Streams.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

} // namespace

QString ProjectCopyrightNotice()
{
  return QStringLiteral("Terivane Project File - Copyright Velnar");
}

bool IsCompressedProjectFileName(const QString& fileName)
{
  return QFileInfo(fileName).suffix().toLower() == QLatin1String("terivane");
}

QByteArray ProjectFileBytes(const QByteArray& jsonText, bool compressed)
{
  if (!compressed)
    return kUtf8Bom + jsonText;
  QByteArray stream;
  TBinaryWriter writer(stream);
  StreamWriteString(writer, QString::fromUtf8(jsonText));
  return ZlibCompress(stream, clFastest);
}

void SaveProjectFile(const QString& fileName, const QByteArray& jsonText, const TProjectFileWriter& writer)
{
  const bool compressed = IsCompressedProjectFileName(fileName);
  QString reason;
  try {
    const QByteArray bytes = ProjectFileBytes(jsonText, compressed);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
      reason = file.errorString();
    } else {
      bool ok = false;
      try {
        ok = writer ? writer(file, bytes) : file.write(bytes) == bytes.size();
      } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
      }
      if (ok && file.commit())
        return;
      if (reason.isEmpty())
        reason = file.errorString();
      file.cancelWriting();
    }
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  }
  if (compressed)
    throw std::runtime_error("Error Saving File");
  throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(fileName, reason).toStdString());
}

QByteArray LoadProjectFileText(const QString& fileName)
{
  if (IsCompressedProjectFileName(fileName)) {
    QByteArray stream;
    LoadStreamCompressed(stream, fileName);
    try {
      TBinaryReader reader(stream);
      return StreamReadString(reader).toUtf8();
    } catch (const EStreamError&) {
      throw std::runtime_error("Error Loading File");
    }
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  const auto encoding = QStringConverter::encodingForData(data);
  if (!encoding || *encoding == QStringConverter::Utf8)
    return data.startsWith(kUtf8Bom) ? data.mid(3) : data;
  QStringDecoder decoder(*encoding);
  const QString text = decoder.decode(data);
  return text.toUtf8();
}
