#include "project/ProjectFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>
#include <zlib.h>

#include "model/ParallelLoop.h"

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the binary string is written in host order");

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

// Bytes of input each worker deflates on its own.
constexpr qsizetype kDeflateChunk = qsizetype(1) << 22;

struct TDeflatedChunk {
  QByteArray fBytes;
  uLong fAdler = 0;
  qsizetype fLength = 0;
};

// One piece of a zlib stream: raw deflate at the fastest level, ended by a
// sync flush (byte-aligned, not final) or, for the last piece, by the final
// block.
TDeflatedChunk DeflateChunk(const char* data, qsizetype length, bool last)
{
  TDeflatedChunk chunk;
  chunk.fLength = length;
  chunk.fAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data), uInt(length));
  z_stream zs{};
  if (deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("Error Saving File");
  chunk.fBytes.resize(qsizetype(deflateBound(&zs, uLong(length))) + 16);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  zs.avail_in = uInt(length);
  zs.next_out = reinterpret_cast<Bytef*>(chunk.fBytes.data());
  zs.avail_out = uInt(chunk.fBytes.size());
  const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = last ? rc == Z_STREAM_END : rc == Z_OK && zs.avail_in == 0;
  chunk.fBytes.resize(qsizetype(zs.total_out));
  deflateEnd(&zs);
  if (!ok)
    throw std::runtime_error("Error Saving File");
  return chunk;
}

// One zlib stream of the bytes at the fastest level, its pieces deflated in
// parallel and joined with their combined checksum.
QByteArray DeflateFastest(const QByteArray& data)
{
  const qsizetype n = data.size();
  const auto count = std::int32_t(std::max<qsizetype>(1, (n + kDeflateChunk - 1) / kDeflateChunk));
  std::vector<TDeflatedChunk> chunks;
  chunks.resize(std::size_t(count));
  ParallelForEach(count, [&](std::int32_t i) {
    const qsizetype from = qsizetype(i) * kDeflateChunk;
    chunks[std::size_t(i)] = DeflateChunk(data.constData() + from, std::min(kDeflateChunk, n - from), i == count - 1);
  });
  qsizetype total = 6;
  uLong adler = adler32(0, nullptr, 0);
  for (const TDeflatedChunk& c : chunks) {
    total += c.fBytes.size();
    adler = adler32_combine(adler, c.fAdler, z_off_t(c.fLength));
  }
  QByteArray out;
  out.reserve(total);
  out.append(char(0x78)).append(char(0x01));
  for (const TDeflatedChunk& c : chunks)
    out.append(c.fBytes);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(char((adler >> shift) & 0xFF));
  return out;
}

// Inflates exactly `length` bytes into `target`; false when the stream ends
// early or is damaged.
bool InflateInto(z_stream& zs, char* target, qsizetype length, int& rc)
{
  zs.next_out = reinterpret_cast<Bytef*>(target);
  qsizetype left = length;
  while (left > 0) {
    const auto step = uInt(std::min<qsizetype>(left, std::numeric_limits<uInt>::max() / 2));
    zs.next_out = reinterpret_cast<Bytef*>(target + (length - left));
    zs.avail_out = step;
    rc = inflate(&zs, Z_NO_FLUSH);
    left -= qsizetype(step - zs.avail_out);
    if (rc == Z_STREAM_END)
      return left == 0;
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0))
      return false;
    if (rc == Z_OK && zs.avail_in == 0 && left > 0 && zs.avail_out > 0)
      return false;
  }
  return true;
}

// The text of a compressed project file: one zlib stream holding one binary
// string, inflated straight into the string.
QString InflateProjectString(const QByteArray& packed)
{
  const auto fail = [] { return std::runtime_error("Error Loading File"); };
  z_stream zs{};
  if (packed.isEmpty() || inflateInit(&zs) != Z_OK)
    throw fail();
  struct TEnd {
    z_stream& fZs;
    ~TEnd() { inflateEnd(&fZs); }
  } end{zs};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  zs.avail_in = uInt(packed.size());
  int rc = Z_OK;
  std::int32_t count = 0;
  if (!InflateInto(zs, reinterpret_cast<char*>(&count), 4, rc))
    throw fail();
  QString text;
  if (count < 0)
    throw fail();
  if (count > 0) {
    std::int32_t size = 0;
    if (rc == Z_STREAM_END || !InflateInto(zs, reinterpret_cast<char*>(&size), 4, rc) || size != 2)
      throw fail();
    // Deflate expands at most about 1032 times: a larger count is damage.
    if (rc == Z_STREAM_END || qint64(count) * 2 > qint64(packed.size()) * 1040 + 1024)
      throw fail();
    text = QString(qsizetype(count), Qt::Uninitialized);
    if (!InflateInto(zs, reinterpret_cast<char*>(text.data()), qsizetype(count) * 2, rc))
      throw fail();
  }
  // Nothing may follow the string.
  if (rc != Z_STREAM_END) {
    char extra = 0;
    zs.next_out = reinterpret_cast<Bytef*>(&extra);
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END || zs.avail_out == 0)
      throw fail();
  }
  return text;
}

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
  // The binary string: count, character size and the UTF-16LE units.
  const QString text = QString::fromUtf8(jsonText);
  const auto count = std::int32_t(text.size());
  QByteArray stream(count > 0 ? 8 + qsizetype(count) * 2 : 4, Qt::Uninitialized);
  std::memcpy(stream.data(), &count, 4);
  if (count > 0) {
    const std::int32_t size = 2;
    std::memcpy(stream.data() + 4, &size, 4);
    std::memcpy(stream.data() + 8, text.utf16(), std::size_t(count) * 2);
  }
  return DeflateFastest(stream);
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("Error Loading File");
    const QByteArray packed = file.readAll();
    if (file.error() != QFileDevice::NoError)
      throw std::runtime_error("Error Loading File");
    return InflateProjectString(packed).toUtf8();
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
