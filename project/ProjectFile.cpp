#include "project/ProjectFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>
#include <zlib.h>


#include "model/ParallelLoop.h"
#include "support/DetailedError.h"
#include "support/Files.h"
#include "support/JsonMemory.h"

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the binary string is written in host order");

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

// Bytes of input each worker deflates on its own.
constexpr qsizetype kDeflateChunk = qsizetype(1) << 22;

// Characters each worker converts between UTF-8 and UTF-16 on its own.
constexpr qsizetype kConvertChunk = qsizetype(1) << 21;

// Where the pieces of n items begin: every kConvertChunk items, each cut
// moved by StartAt(at) to where a piece may begin; n ends the list.
template <class StartAt> std::vector<qsizetype> PieceCuts(qsizetype n, StartAt startAt)
{
  std::vector<qsizetype> cuts{0};
  for (qsizetype at = kConvertChunk; at < n; at += kConvertChunk) {
    const qsizetype cut = startAt(at);
    if (cut > cuts.back() && cut < n)
      cuts.push_back(cut);
  }
  cuts.push_back(n);
  return cuts;
}

// Each piece between two cuts converted on its own, in parallel.
template <class Piece, class Convert>
std::vector<Piece> ConvertPieces(const std::vector<qsizetype>& cuts, Convert convert)
{
  std::vector<Piece> pieces(cuts.size() - 1);
  ParallelForEach(std::int32_t(pieces.size()), [&](std::int32_t i) {
    pieces[std::size_t(i)] = convert(cuts[std::size_t(i)], cuts[std::size_t(i) + 1] - cuts[std::size_t(i)]);
  });
  return pieces;
}

inline unsigned UnitValue(QChar unit) { return unit.unicode(); }
inline unsigned UnitValue(char unit) { return std::uint8_t(unit); }

// A piece of text to convert between UTF-16 and UTF-8. ASCII alone keeps its
// length in the other form and is copied unit by unit into the joined
// result; any other is converted aside first, into fText.
template <class Text> struct TConvertedPiece {
  bool fAscii = false;
  qsizetype fLength = 0;
  Text fText;
  qsizetype size() const { return fLength; }

  template <class Units, class Convert> static TConvertedPiece Of(const Units& units, Convert convert)
  {
    TConvertedPiece piece;
    unsigned high = 0;
    for (const auto unit : units)
      high |= UnitValue(unit);
    piece.fAscii = high < 0x80;
    if (piece.fAscii) {
      piece.fLength = units.size();
    } else {
      piece.fText = convert();
      piece.fLength = piece.fText.size();
    }
    return piece;
  }
};

// Where each piece starts in the joined result; the last entry is its size.
template <class Piece> std::vector<qsizetype> PieceOffsets(const std::vector<Piece>& pieces)
{
  std::vector<qsizetype> at{0};
  for (const Piece& p : pieces)
    at.push_back(at.back() + p.size());
  return at;
}

// The UTF-8 text of the UTF-16 units, converted in parallel pieces that
// never split a surrogate pair.
QByteArray Utf8Of(QStringView text)
{
  const qsizetype n = text.size();
  if (n <= kConvertChunk)
    return text.toUtf8();
  const std::vector<qsizetype> cuts =
      PieceCuts(n, [&](qsizetype at) { return QChar::isHighSurrogate(text[at - 1].unicode()) ? at + 1 : at; });
  const auto pieces = ConvertPieces<TConvertedPiece<QByteArray>>(cuts, [&](qsizetype from, qsizetype length) {
    const QStringView units = text.sliced(from, length);
    return TConvertedPiece<QByteArray>::Of(units, [&] { return units.toUtf8(); });
  });
  const std::vector<qsizetype> at = PieceOffsets(pieces);
  QByteArray out(at.back(), Qt::Uninitialized);
  AdviseHugePages(out.data(), out.size());
  ParallelForEach(std::int32_t(pieces.size()), [&](std::int32_t i) {
    const auto& piece = pieces[std::size_t(i)];
    char* into = out.data() + at[std::size_t(i)];
    if (!piece.fAscii) {
      std::memcpy(into, piece.fText.constData(), std::size_t(piece.fLength));
      return;
    }
    const QChar* from = text.data() + cuts[std::size_t(i)];
    for (qsizetype k = 0; k < piece.fLength; ++k)
      into[k] = char(from[k].unicode());
  });
  return out;
}

// The binary string of the UTF-8 text: count, character size and the
// UTF-16LE units, decoded in parallel pieces cut at character starts.
QByteArray BinaryStringOf(QByteArrayView utf8)
{
  const qsizetype n = utf8.size();
  const std::vector<qsizetype> cuts = PieceCuts(n, [&](qsizetype at) {
    qsizetype cut = at;
    // Continuation bytes belong to the character before them.
    while (cut < n && cut - at < 4 && (std::uint8_t(utf8[cut]) & 0xC0) == 0x80)
      ++cut;
    return cut;
  });
  const auto pieces = ConvertPieces<TConvertedPiece<QString>>(cuts, [&](qsizetype from, qsizetype length) {
    const QByteArrayView bytes = utf8.sliced(from, length);
    return TConvertedPiece<QString>::Of(bytes, [&] { return QString::fromUtf8(bytes); });
  });
  const std::vector<qsizetype> at = PieceOffsets(pieces);
  if (at.back() > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error("Error Saving File");
  const auto units = std::int32_t(at.back());
  QByteArray stream(units > 0 ? 8 + qsizetype(units) * 2 : 4, Qt::Uninitialized);
  AdviseHugePages(stream.data(), stream.size());
  std::memcpy(stream.data(), &units, 4);
  if (units > 0) {
    const std::int32_t size = 2;
    std::memcpy(stream.data() + 4, &size, 4);
    ParallelForEach(std::int32_t(pieces.size()), [&](std::int32_t i) {
      const auto& piece = pieces[std::size_t(i)];
      char* into = stream.data() + 8 + at[std::size_t(i)] * 2;
      if (!piece.fAscii) {
        std::memcpy(into, piece.fText.constData(), std::size_t(piece.fLength) * 2);
        return;
      }
      const char* from = utf8.data() + cuts[std::size_t(i)];
      for (qsizetype k = 0; k < piece.fLength; ++k) {
        const char16_t unit = char16_t(std::uint8_t(from[k]));
        std::memcpy(into + 2 * k, &unit, 2);
      }
    });
  }
  return stream;
}

struct TDeflatedChunk {
  QByteArray fBytes;
  uLong fAdler = 0;
  qsizetype fLength = 0;
};

// One piece of a zlib stream: raw deflate at the zlib level, ended by a sync
// flush (byte-aligned, not final) or, for the last piece, by the final block.
TDeflatedChunk DeflateChunk(const char* data, qsizetype length, bool last, int level)
{
  TDeflatedChunk chunk;
  chunk.fLength = length;
  chunk.fAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data), uInt(length));
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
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

} // namespace

QByteArray DeflateInPieces(const QByteArray& data, int level)
{
  const qsizetype n = data.size();
  const auto count = std::int32_t(std::max<qsizetype>(1, (n + kDeflateChunk - 1) / kDeflateChunk));
  std::vector<TDeflatedChunk> chunks;
  chunks.resize(std::size_t(count));
  ParallelForEach(count, [&](std::int32_t i) {
    const qsizetype from = qsizetype(i) * kDeflateChunk;
    chunks[std::size_t(i)] =
        DeflateChunk(data.constData() + from, std::min(kDeflateChunk, n - from), i == count - 1, level);
  });
  qsizetype total = 6;
  uLong adler = adler32(0, nullptr, 0);
  for (const TDeflatedChunk& c : chunks) {
    total += c.fBytes.size();
    adler = adler32_combine(adler, c.fAdler, z_off_t(c.fLength));
  }
  QByteArray out;
  out.reserve(total);
  // The header names the level class; its check bits make it a multiple of 31.
  const int flevel = level == Z_DEFAULT_COMPRESSION ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const int cmf = 0x78, flg = flevel << 6;
  out.append(char(cmf)).append(char(flg + (31 - (cmf * 256 + flg) % 31) % 31));
  for (const TDeflatedChunk& c : chunks)
    out.append(c.fBytes);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(char((adler >> shift) & 0xFF));
  return out;
}

namespace {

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

} // namespace

bool InflateProjectPieces(const QByteArray& packed, QString& text)
{
  if (packed.size() < 16)
    return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(packed.constData());
  // Deflate, no preset dictionary, valid header check.
  if ((bytes[0] & 0x0F) != 8 || (bytes[0] >> 4) > 7 || (bytes[1] & 0x20) || (bytes[0] * 256 + bytes[1]) % 31)
    return false;
  const std::uint8_t* raw = bytes + 2;
  const qsizetype rawSize = packed.size() - 6;
  const uLong stored = (uLong(bytes[packed.size() - 4]) << 24) | (uLong(bytes[packed.size() - 3]) << 16) |
                       (uLong(bytes[packed.size() - 2]) << 8) | uLong(bytes[packed.size() - 1]);

  // The count and the character size open the first piece.
  std::int32_t header[2] = {0, 0};
  {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
      return false;
    zs.next_in = const_cast<Bytef*>(raw);
    zs.avail_in = uInt(std::min<qsizetype>(rawSize, 1 << 16));
    int rc = Z_OK;
    const bool ok = InflateInto(zs, reinterpret_cast<char*>(header), 8, rc);
    inflateEnd(&zs);
    if (!ok || rc == Z_STREAM_END)
      return false;
  }
  const std::int32_t count = header[0];
  if (count <= 0 || header[1] != 2 || qint64(count) * 2 > qint64(packed.size()) * 1040 + 1024)
    return false;
  const qsizetype total = 8 + qsizetype(count) * 2;
  const auto pieces = std::int32_t((total + kDeflateChunk - 1) / kDeflateChunk);
  if (pieces < 2)
    return false;

  // Every piece but the last ends with the empty stored block of a sync flush.
  std::vector<qsizetype> starts{0};
  for (qsizetype at = 0; at + 4 <= rawSize;) {
    const void* hit = std::memchr(raw + at, 0, std::size_t(rawSize - at));
    if (!hit)
      break;
    at = static_cast<const std::uint8_t*>(hit) - raw;
    if (at + 4 <= rawSize && raw[at + 1] == 0 && raw[at + 2] == 0xFF && raw[at + 3] == 0xFF) {
      starts.push_back(at + 4);
      if (std::int32_t(starts.size()) > pieces)
        return false;
      at += 4;
    } else {
      ++at;
    }
  }
  if (std::int32_t(starts.size()) != pieces)
    return false;
  starts.push_back(rawSize);

  text = QString(qsizetype(count), Qt::Uninitialized);
  char* target = reinterpret_cast<char*>(text.data());
  AdviseHugePages(target, total - 8);
  std::vector<uLong> sums(std::size_t(pieces), 0);
  std::vector<char> good(std::size_t(pieces), 0);
  ParallelForEach(pieces, [&](std::int32_t i) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
      return;
    struct TEnd {
      z_stream& fZs;
      ~TEnd() { inflateEnd(&fZs); }
    } end{zs};
    zs.next_in = const_cast<Bytef*>(raw + starts[std::size_t(i)]);
    zs.avail_in = uInt(starts[std::size_t(i) + 1] - starts[std::size_t(i)]);
    const bool last = i == pieces - 1;
    const qsizetype from = qsizetype(i) * kDeflateChunk;
    const qsizetype length = std::min(kDeflateChunk, total - from);
    int rc = Z_OK;
    uLong sum = adler32(0, nullptr, 0);
    if (i == 0) {
      std::int32_t again[2];
      if (!InflateInto(zs, reinterpret_cast<char*>(again), 8, rc) || rc == Z_STREAM_END ||
          std::memcmp(again, header, 8) != 0)
        return;
      sum = adler32(sum, reinterpret_cast<const Bytef*>(again), 8);
      if (!InflateInto(zs, target, length - 8, rc))
        return;
      sum = adler32(sum, reinterpret_cast<const Bytef*>(target), uInt(length - 8));
    } else {
      char* into = target + (from - 8);
      if (!InflateInto(zs, into, length, rc))
        return;
      sum = adler32(sum, reinterpret_cast<const Bytef*>(into), uInt(length));
    }
    if (last) {
      if (rc != Z_STREAM_END || zs.avail_in != 0)
        return;
    } else {
      // Nothing more in the piece, and it stops between blocks. The inflater
      // may have read the piece's closing blocks with its text; otherwise it
      // reads them now, giving no more text. Where it stopped shows only
      // after the call that read the last input: a further call finds no
      // input and moves on to the next block's header.
      if (rc == Z_STREAM_END)
        return;
      if (zs.avail_in != 0) {
        char extra = 0;
        zs.next_out = reinterpret_cast<Bytef*>(&extra);
        zs.avail_out = 1;
        rc = inflate(&zs, Z_SYNC_FLUSH);
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || zs.avail_out != 1 || zs.avail_in != 0)
          return;
      }
      if (!(zs.data_type & 128) || (zs.data_type & 64))
        return;
    }
    sums[std::size_t(i)] = sum;
    good[std::size_t(i)] = 1;
  });
  uLong adler = adler32(0, nullptr, 0);
  for (std::int32_t i = 0; i < pieces; ++i) {
    if (!good[std::size_t(i)]) {
      text.clear();
      return false;
    }
    const qsizetype from = qsizetype(i) * kDeflateChunk;
    adler = adler32_combine(adler, sums[std::size_t(i)], z_off_t(std::min(kDeflateChunk, total - from)));
  }
  if (adler != stored) {
    text.clear();
    return false;
  }
  return true;
}

namespace {

// The text of a compressed project file: one zlib stream holding one binary
// string, inflated straight into the string.
QString InflateProjectString(const QByteArray& packed)
{
  if (QString text; InflateProjectPieces(packed, text))
    return text;
  const auto fail = [](const char* cause) { return EDetailedError("Error Loading File", QString::fromUtf8(cause)); };
  z_stream zs{};
  if (packed.isEmpty() || inflateInit(&zs) != Z_OK)
    throw fail("the file is empty or the decompressor cannot start");
  struct TEnd {
    z_stream& fZs;
    ~TEnd() { inflateEnd(&fZs); }
  } end{zs};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  zs.avail_in = uInt(packed.size());
  int rc = Z_OK;
  std::int32_t count = 0;
  if (!InflateInto(zs, reinterpret_cast<char*>(&count), 4, rc))
    throw fail("the data is not a zlib stream or ends before the text's length");
  QString text;
  if (count < 0)
    throw fail("the text's length is negative");
  if (count > 0) {
    std::int32_t size = 0;
    if (rc == Z_STREAM_END || !InflateInto(zs, reinterpret_cast<char*>(&size), 4, rc) || size != 2)
      throw fail("the data ends or is damaged before the text's character size, or that size is not 2");
    // Deflate expands at most about 1032 times: a larger count is damage.
    if (rc == Z_STREAM_END || qint64(count) * 2 > qint64(packed.size()) * 1040 + 1024)
      throw fail("the text's length is more than the compressed data can hold");
    text = QString(qsizetype(count), Qt::Uninitialized);
    AdviseHugePages(text.data(), qsizetype(count) * 2);
    if (!InflateInto(zs, reinterpret_cast<char*>(text.data()), qsizetype(count) * 2, rc))
      throw fail("the compressed text is damaged or ends early");
  }
  // Nothing may follow the string.
  if (rc != Z_STREAM_END) {
    char extra = 0;
    zs.next_out = reinterpret_cast<Bytef*>(&extra);
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END || zs.avail_out == 0)
      throw fail("data follows the text, or the stream does not end where it should");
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
  return DeflateInPieces(BinaryStringOf(jsonText), 1);
}

namespace {

// A name the save's temporary file takes beside the project: the project's
// name, a dot and six random letters of both cases (a name such as ".backup"
// or ".Backup" is not one).
bool IsSaveTemporaryName(const QString& name, const QString& projectName)
{
  if (name.size() != projectName.size() + 7 || !name.startsWith(projectName) || name[projectName.size()] != u'.')
    return false;
  bool upper = false, lower = false;
  for (qsizetype i = projectName.size() + 1; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (c >= u'A' && c <= u'Z')
      upper = upper || i > projectName.size() + 1;
    else if (c >= u'a' && c <= u'z')
      lower = true;
    else
      return false;
  }
  return upper && lower;
}

// Empty, or beginning as a project file of the form does: a zlib header or
// the UTF-8 mark.
bool BeginsAsProjectFile(const QString& fileName, bool compressed)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray head = file.read(3);
  if (head.isEmpty())
    return true;
  if (!compressed)
    return kUtf8Bom.startsWith(head);
  if (head.size() < 2)
    return false;
  const unsigned b0 = std::uint8_t(head[0]), b1 = std::uint8_t(head[1]);
  return (b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0;
}

// A save cut off between writing its temporary file and renaming it leaves
// the temporary beside the project. Once a later save of the project has
// succeeded, such files from before it are removed.
void RemoveStaleSaveTemporaries(const QString& fileName, bool compressed, const QDateTime& saveStarted)
{
  const QFileInfo project(fileName);
  const QDir folder = project.absoluteDir();
  const QString name = project.fileName();
  for (const QFileInfo& entry : folder.entryInfoList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden))
    if (IsSaveTemporaryName(entry.fileName(), name) && entry.lastModified() < saveStarted &&
        BeginsAsProjectFile(entry.filePath(), compressed))
      QFile::remove(entry.filePath());
}

} // namespace

void SaveProjectFile(const QString& fileName, const QByteArray& jsonText, const TProjectFileWriter& writer)
{
  const bool compressed = IsCompressedProjectFileName(fileName);
  const QDateTime started = QDateTime::currentDateTime();
  QString reason;
  try {
    // The plain form is written as mark and text, without joining them first.
    const bool direct = !compressed && !writer;
    const QByteArray bytes = direct ? QByteArray() : ProjectFileBytes(jsonText, compressed);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
      reason = file.errorString();
    } else {
      bool ok = false;
      try {
        if (direct)
          ok = file.write(kUtf8Bom) == kUtf8Bom.size() && file.write(jsonText) == jsonText.size();
        else
          ok = writer ? writer(file, bytes) : file.write(bytes) == bytes.size();
      } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
      }
      if (ok && file.flush() && file.commit()) {
        RemoveStaleSaveTemporaries(fileName, compressed, started);
        return;
      }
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

namespace {

// The UTF-8 text of a plain file's bytes, decoded by their byte-order mark; a
// character cut at the end is dropped.
QByteArray PlainText(QByteArray data)
{
  const auto encoding = QStringConverter::encodingForData(data);
  if (!encoding || *encoding == QStringConverter::Utf8) {
    if (data.startsWith(kUtf8Bom))
      data.remove(0, 3);
    return data;
  }
  QStringDecoder decoder(*encoding);
  const QString text = decoder.decode(data);
  return text.toUtf8();
}

// The first units of a compressed file's string, at most `units` of them.
QString CompressedTextStart(const QByteArray& packed, qsizetype units)
{
  z_stream zs{};
  if (packed.isEmpty() || inflateInit(&zs) != Z_OK)
    return QString();
  QByteArray out(8 + units * 2, Qt::Uninitialized);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  zs.avail_in = uInt(packed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  inflate(&zs, Z_SYNC_FLUSH);
  const qsizetype got = out.size() - qsizetype(zs.avail_out);
  inflateEnd(&zs);
  std::int32_t header[2] = {0, 0};
  if (got < 8)
    return QString();
  std::memcpy(header, out.constData(), 8);
  if (header[0] <= 0 || header[1] != 2)
    return QString();
  qsizetype n = std::min<qsizetype>((got - 8) / 2, header[0]);
  const auto* text = reinterpret_cast<const char16_t*>(out.constData() + 8);
  if (n > 0 && QChar::isHighSurrogate(text[n - 1]))
    --n;
  return QString(reinterpret_cast<const QChar*>(text), n);
}

} // namespace

QByteArray LoadProjectFileTextStart(const QString& fileName, qsizetype bytes)
{
  QFile file(fileName);
  if (bytes <= 0 || !file.open(QIODevice::ReadOnly))
    return QByteArray();
  // Deflate shrinks this text several times: as many packed bytes give
  // enough; a plain file's are read with its byte-order mark.
  const QByteArray start = file.read(bytes + 4);
  if (!IsCompressedProjectFileName(fileName))
    return PlainText(start).left(bytes);
  return CompressedTextStart(start, bytes).toUtf8().left(bytes);
}

QByteArray LoadProjectFileText(const QString& fileName)
{
  if (IsCompressedProjectFileName(fileName)) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw EDetailedError("Error Loading File", fileName + QStringLiteral(": ") + file.errorString());
    QByteArray packed;
    if (!ReadOpenFile(file, packed))
      throw EDetailedError("Error Loading File", fileName + QStringLiteral(": ") + file.errorString());
    try {
      return Utf8Of(InflateProjectString(packed));
    } catch (const EDetailedError& e) {
      throw EDetailedError("Error Loading File", fileName + QStringLiteral(": ") + e.Detail());
    }
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  QByteArray data;
  if (!ReadOpenFile(file, data))
    throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  return PlainText(std::move(data));
}
