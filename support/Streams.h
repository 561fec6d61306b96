#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

// A damaged or truncated binary record. what() names what was being read.
class EStreamError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Little-endian writer appending to a memory stream (a QByteArray).
class TBinaryWriter {
public:
  explicit TBinaryWriter(QByteArray& buffer) : fBuffer(buffer) {}

  void WriteBytes(const void* data, std::size_t size) { fBuffer.append(static_cast<const char*>(data), qsizetype(size)); }
  void WriteUInt8(std::uint8_t v) { WriteBytes(&v, 1); }
  void WriteBool(bool v) { WriteUInt8(v ? 1 : 0); }
  void WriteInt16(std::int16_t v) { WriteLE(v); }
  void WriteInt32(std::int32_t v) { WriteLE(v); }
  void WriteUInt32(std::uint32_t v) { WriteLE(v); }
  void WriteInt64(std::int64_t v) { WriteLE(v); }
  void WriteDouble(double v) { WriteLE(v); }
  QByteArray& Buffer() { return fBuffer; }

private:
  template <class T> void WriteLE(T v)
  {
    static_assert(std::endian::native == std::endian::little);
    WriteBytes(&v, sizeof v);
  }
  QByteArray& fBuffer;
};

// Bounds-checked little-endian reader over bytes held in memory. Every read
// names what it reads, so a truncated or damaged record gives an error such
// as "Damaged data: point count needs 4 bytes at offset 57, 2 left".
class TBinaryReader {
public:
  // The reader keeps a shallow copy of the bytes (QByteArray is shared).
  explicit TBinaryReader(const QByteArray& data)
      : fData(data), fBegin(fData.constData()), fSize(std::size_t(fData.size())) {}

  std::size_t Position() const { return fPos; }
  std::size_t Size() const { return fSize; }
  std::size_t Remaining() const { return fSize - fPos; }
  bool AtEnd() const { return fPos >= fSize; }
  void Seek(std::size_t pos, const char* what);
  void Skip(std::size_t count, const char* what);

  void ReadBytes(void* out, std::size_t size, const char* what);
  std::uint8_t ReadUInt8(const char* what) { return ReadLE<std::uint8_t>(what); }
  bool ReadBool(const char* what) { return ReadUInt8(what) != 0; }
  std::int16_t ReadInt16(const char* what) { return ReadLE<std::int16_t>(what); }
  std::uint16_t ReadUInt16(const char* what) { return ReadLE<std::uint16_t>(what); }
  std::int32_t ReadInt32(const char* what) { return ReadLE<std::int32_t>(what); }
  std::uint32_t ReadUInt32(const char* what) { return ReadLE<std::uint32_t>(what); }
  std::int64_t ReadInt64(const char* what) { return ReadLE<std::int64_t>(what); }
  double ReadDouble(const char* what) { return ReadLE<double>(what); }

  // Reads an element count and checks that count elements of at least
  // minElementSize bytes each fit in the bytes left; a negative count or one
  // that cannot fit raises an error. Use before reserving room for them.
  std::int32_t ReadCount(const char* what, std::size_t minElementSize);
  // Checks that count elements of elementSize bytes fit in the bytes left.
  void CheckCount(std::int64_t count, std::size_t elementSize, const char* what) const;

  [[noreturn]] void Fail(const std::string& message) const;

private:
  template <class T> T ReadLE(const char* what)
  {
    T v;
    ReadBytes(&v, sizeof v, what);
    return v;
  }
  QByteArray fData;
  const char* fBegin;
  std::size_t fSize;
  std::size_t fPos = 0;
};

// Binary string: int32 count of UTF-16 code units; when the count is above
// zero, int32 size 2 and the UTF-16LE units.
void StreamWriteString(TBinaryWriter& stream, const QString& value);
QString StreamReadString(TBinaryReader& stream);
// A string list: int32 count, then the strings.
void StreamWriteStrings(TBinaryWriter& stream, const QStringList& list);
void StreamReadStrings(TBinaryReader& stream, QStringList& list);

// Compression level indices: 0 none, 1 fastest, 2 default, 3 maximum.
enum TCompressionLevel { clStore = 0, clFastest = 1, clDefault = 2, clMaximum = 3 };

// Writes the whole memory stream as one zlib stream (RFC 1950) to the file,
// through a temporary file renamed over the old one. Any failure raises
// "Error Saving File" and leaves an existing file as it was.
void SaveStreamCompressed(const QByteArray& stream, const QString& fileName, int level);
// Appends the inflated content of the zlib file to the memory stream. Any
// failure (missing file, empty file, not a zlib stream, truncated stream)
// raises "Error Loading File"; what was inflated before stays appended.
void LoadStreamCompressed(QByteArray& stream, const QString& fileName);

// In-memory forms of the same zlib stream.
QByteArray ZlibCompress(const QByteArray& data, int level);
// Throws "Error Loading File" on data that is not a complete zlib stream;
// inflated bytes before the failure are appended to out.
void ZlibInflateAppend(const QByteArray& data, QByteArray& out);
