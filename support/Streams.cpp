/*
 * Moves binary records between memory and files in two layers. The reader tests each length
 * against the bytes left before it copies or moves its position, and the string and list routines
 * rest on those tests, so a damaged count raises an error before room is reserved for it. The zlib
 * routines work on whole buffers: saving packs in memory and then replaces the target file,
 * loading reads the packed file and appends what it inflates. Reader failures raise EStreamError,
 * loading failures EDetailedError and saving failures a plain runtime_error.
 */
#include "support/Streams.h"

#include "support/DetailedError.h"

#include <QFile>
#include <QSaveFile>
#include <zlib.h>

void TBinaryReader::Fail(const std::string& message) const
{
  throw EStreamError("Damaged data: " + message);
}

void TBinaryReader::Seek(std::size_t pos, const char* what)
{
  // The end itself is a valid position: of 10 bytes, 10 passes and 11 fails. Keeping fPos at or
  // below fSize is what stops the unsigned subtraction in Remaining from wrapping.
  if (pos > fSize)
    Fail(std::string(what) + " lies at offset " + std::to_string(pos) + ", beyond the " +
         std::to_string(fSize) + " bytes");
  fPos = pos;
}

void TBinaryReader::Skip(std::size_t count, const char* what)
{
  // Compared with the bytes left rather than as fPos + count, since that sum could wrap for a huge
  // count and pass.
  if (count > Remaining())
    Fail(std::string(what) + " needs " + std::to_string(count) + " bytes at offset " +
         std::to_string(fPos) + ", " + std::to_string(Remaining()) + " left");
  fPos += count;
}

void TBinaryReader::ReadBytes(void* out, std::size_t size, const char* what)
{
  // Tested before the copy, so a read that fails leaves both out and the position untouched.
  if (size > Remaining())
    Fail(std::string(what) + " needs " + std::to_string(size) + " bytes at offset " +
         std::to_string(fPos) + ", " + std::to_string(Remaining()) + " left");
  std::memcpy(out, fBegin + fPos, size);
  fPos += size;
}

void TBinaryReader::CheckCount(std::int64_t count, std::size_t elementSize, const char* what) const
{
  if (count < 0)
    Fail(std::string(what) + " is negative (" + std::to_string(count) + ") at offset " +
         std::to_string(fPos));
  // Dividing avoids an overflowing product: with 10 bytes left and 4-byte elements, 10 / 4 allows
  // 2, so a count of 3 fails. An element size of 0 skips the test and the division by zero.
  if (elementSize > 0 && std::uint64_t(count) > Remaining() / elementSize)
    Fail(std::string(what) + " of " + std::to_string(count) + " needs at least " +
         std::to_string(std::uint64_t(count) * elementSize) + " bytes at offset " +
         std::to_string(fPos) + ", " + std::to_string(Remaining()) + " left");
}

std::int32_t TBinaryReader::ReadCount(const char* what, std::size_t minElementSize)
{
  const std::int32_t n = ReadInt32(what);
  // The position is already past the count here, so only the bytes after it are weighed against
  // the elements.
  CheckCount(n, minElementSize, what);
  return n;
}

void StreamWriteString(TBinaryWriter& stream, const QString& value)
{
  const auto count = std::int32_t(value.size());
  stream.WriteInt32(count);
  // An empty string is its zero count alone, 4 bytes; "ab" takes 4 + 4 + 4 = 12.
  if (count > 0) {
    stream.WriteInt32(2);
    static_assert(sizeof(QChar) == 2);
    stream.WriteBytes(value.constData(), std::size_t(count) * 2);
  }
}

QString StreamReadString(TBinaryReader& stream)
{
  const std::int32_t count = stream.ReadInt32("string length");
  // Must return before the size field, which an empty string lacks; reading on would eat the next
  // record's bytes. A negative count also reads as empty.
  if (count <= 0)
    return QString();
  const std::int32_t size = stream.ReadInt32("string character size");
  if (size != 2)
    stream.Fail("string character size is " + std::to_string(size) + ", expected 2");
  stream.CheckCount(count, 2, "string length");
  QString result(count, Qt::Uninitialized);
  stream.ReadBytes(result.data(), std::size_t(count) * 2, "string characters");
  return result;
}

void StreamWriteStrings(TBinaryWriter& stream, const QStringList& list)
{
  stream.WriteInt32(std::int32_t(list.size()));
  for (const QString& s : list)
    StreamWriteString(stream, s);
}

void StreamReadStrings(TBinaryReader& stream, QStringList& list)
{
  // Every string takes at least its 4-byte count.
  const std::int32_t count = stream.ReadCount("string list count", 4);
  // The list keeps its old content when the count is refused; when a later string fails, it holds
  // those read so far.
  list.clear();
  list.reserve(count);
  for (std::int32_t i = 0; i < count; ++i)
    list.append(StreamReadString(stream));
}

namespace {

int ZlibLevel(int index)
{
  switch (index) {
  case clStore: return 0;
  case clFastest: return 1;
  case clMaximum: return 9;
  // Takes clDefault and any index outside the enum.
  default: return Z_DEFAULT_COMPRESSION;
  }
}


} // namespace

QByteArray ZlibCompress(const QByteArray& data, int level)
{
  z_stream zs{};
  if (deflateInit(&zs, ZlibLevel(level)) != Z_OK)
    throw std::runtime_error("Error Saving File");
  QByteArray out;
  // deflateBound gives the worst-case packed size, so one deflate call with Z_FINISH has room to
  // end the stream, and any result but Z_STREAM_END counts as failure.
  out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto written = qsizetype(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("Error Saving File");
  out.resize(written);
  return out;
}

void ZlibInflateAppend(const QByteArray& data, QByteArray& out)
{
  z_stream zs{};
  if (data.isEmpty())
    throw EDetailedError("Error Loading File", QStringLiteral("the file is empty"));
  if (inflateInit(&zs) != Z_OK)
    throw EDetailedError("Error Loading File", QStringLiteral("the decompressor cannot start"));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  zs.avail_in = uInt(data.size());
  char chunk[65536];
  int rc;
  // Each pass empties up to 64 KiB into out. Truncated input ends the loop too: once no progress
  // is possible, inflate returns Z_BUF_ERROR instead of Z_OK.
  do {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
  } while (rc == Z_OK);
  const QString cause = rc == Z_BUF_ERROR ? QStringLiteral("the compressed data ends early, after %1 of its bytes")
                                                .arg(zs.total_in)
                                          : QStringLiteral("the data is not a zlib stream or is damaged at byte %1 (%2)")
                                                .arg(zs.total_in)
                                                .arg(QString::fromUtf8(zs.msg ? zs.msg : "no message"));
  inflateEnd(&zs);
  if (rc != Z_STREAM_END)
    throw EDetailedError("Error Loading File", cause);
}

void SaveStreamCompressed(const QByteArray& stream, const QString& fileName, int level)
{
  try {
    const QByteArray packed = ZlibCompress(stream, level);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
      throw std::runtime_error("Error Saving File");
    // QSaveFile replaces the target only in commit; leaving before that discards the temporary
    // file.
    if (file.write(packed) != packed.size() || !file.flush() || !file.commit())
      throw std::runtime_error("Error Saving File");
  } catch (...) {
    throw std::runtime_error("Error Saving File");
  }
}

void LoadStreamCompressed(QByteArray& stream, const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EDetailedError("Error Loading File", fileName + QStringLiteral(": ") + file.errorString());
  const QByteArray packed = file.readAll();
  // readAll has no failure result of its own, so a read broken off midway shows only in the file's
  // error state.
  if (file.error() != QFileDevice::NoError)
    throw EDetailedError("Error Loading File", fileName + QStringLiteral(": ") + file.errorString());
  try {
    ZlibInflateAppend(packed, stream);
  } catch (const EDetailedError& e) {
    // The inflater sees only bytes, so the file name is put before its detail here.
    throw EDetailedError("Error Loading File", fileName + QStringLiteral(": ") + e.Detail());
  }
}
