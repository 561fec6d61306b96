/*
 * Collects records as text and writes them as a dBASE table, with a separate code page file on
 * request. All values lie end to end as UTF-8 in fText, and index arrays mark where each value
 * ends and each record begins; conversion to the chosen encoding waits until the records are
 * written. Fields are defined with AddField, and a record must be started before values are added
 * to it. FitFieldLengths belongs after the last record and before writing, as it measures the
 * stored values in the current encoding. Failures while saving are thrown as std::runtime_error.
 */
#include "export/DBFWriter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxTextLength = 254;
// The most that the one-byte length of a field can hold.
constexpr std::size_t kMaxFieldLength = 255;

// The dBASE header stores its numbers with the low byte first; writing byte by byte gives that
// order on any processor.
void PutLE16(char* p, std::uint32_t v)
{
  p[0] = char(v & 0xFF);
  p[1] = char((v >> 8) & 0xFF);
}

void PutLE32(char* p, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    p[i] = char((v >> (8 * i)) & 0xFF);
}

// Steps through UTF-8 text a character at a time: the code point of each,
// the length of its sequence taken from its lead byte.
template <typename TVisit>
void ForEachCodePoint(const char* text, std::size_t size, TVisit visit)
{
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off at the end of the text is shortened to the bytes that are there, so
    // nothing past the end is read.
    n = std::min(n, size - i);
    // The lead byte gives its low bits and each following byte adds six. For C3 A9, C3 & 1F is 3,
    // shifted to C0, and with 29 added it makes E9, the code point of é.
    char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!visit(c))
      return;
    i += n;
  }
}

// The code points of UTF-8 text, each below `limit` as its byte and any
// other as "?", at most room of them; how many were written.
std::size_t PutNarrow(const char* text, std::size_t size, char32_t limit, char* out, std::size_t room)
{
  std::size_t n = 0;
  ForEachCodePoint(text, size, [&](char32_t c) {
    // Returning false ends the walk, so text longer than the field is cut after room characters.
    if (n == room)
      return false;
    out[n++] = c < limit ? char(c) : '?';
    return true;
  });
  return n;
}

std::size_t CodePointCount(const char* text, std::size_t size)
{
  std::size_t n = 0;
  ForEachCodePoint(text, size, [&](char32_t) { return ++n, true; });
  return n;
}

} // namespace

void TDBFWriter::AddField(const QString& name, char type, std::uint8_t length, std::uint8_t decimalCount)
{
  // The header has 11 bytes for a name, the last of them a closing zero, so at most 10 characters
  // are of use.
  fFields.push_back({name.left(10), type, length, decimalCount});
}

void TDBFWriter::AddRecord(const QStringList& values)
{
  StartRecord();
  for (const QString& v : values)
    AddValue(v);
}

// Every value added from here on belongs to this record until the next call. After the records
// {"a", "bc"} and {"d"}, fValueEnd is 1, 3, 4, fRecordStart is 0, 2 and fRecordSize is 2, 1.
void TDBFWriter::StartRecord()
{
  fRecordStart.push_back(fValueEnd.size());
  fRecordSize.push_back(0);
}

void TDBFWriter::AddValue(QStringView value)
{
  const char16_t* u = value.utf16();
  const qsizetype n = value.size();
  qsizetype ascii = 0;
  while (ascii < n && u[ascii] < 0x80)
    ++ascii;
  if (ascii == n) {
    // Most values are plain ASCII: their bytes go in directly.
    const qsizetype at = fText.size();
    fText.resize(at + n);
    char* out = fText.data() + at;
    for (qsizetype i = 0; i < n; ++i)
      out[i] = char(u[i]);
  } else {
    fText.append(value.toUtf8());
  }
  fValueEnd.push_back(fText.size());
  // Needs a started record; back() on an empty vector is undefined.
  ++fRecordSize.back();
}

// For callers that already hold UTF-8: the bytes are stored unchecked, and the later counting and
// cutting rely on their being well formed.
void TDBFWriter::AddUtf8Value(const char* text, std::size_t size)
{
  fText.append(text, qsizetype(size));
  fValueEnd.push_back(fText.size());
  ++fRecordSize.back();
}

// Only saves reallocations while a large table is filled; the counts are estimates and limit
// nothing.
void TDBFWriter::Reserve(std::size_t records, std::size_t values, std::size_t textBytes)
{
  fRecordStart.reserve(records);
  fRecordSize.reserve(records);
  fValueEnd.reserve(values);
  fText.reserve(qsizetype(textBytes));
}

QString TDBFWriter::CodePageName(TDBFEncoding encoding)
{
  switch (encoding) {
  case dbeISO8859_1:
    return QStringLiteral("ISO-8859-1");
  case dbeASCII:
    return QStringLiteral("ASCII");
  case dbeUTF8:
    break;
  }
  return QStringLiteral("UTF-8");
}

QString TDBFWriter::AsciiName(const QString& name)
{
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
      ++i;
    out.append(c.unicode() < 0x80 ? c : QLatin1Char('?'));
  }
  return out;
}

std::size_t TDBFWriter::Utf8SafeLength(const char* text, std::size_t size, std::size_t length)
{
  if (size <= length)
    return size;
  std::size_t cut = length;
  // Steps back while the first byte left out is a continuation byte, so no character is split. For
  // "aé", bytes 61 C3 A9, and length 2, byte 2 is A9, so the cut moves to 1 and only "a" stays.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return cut;
}

std::string_view TDBFWriter::Value(std::size_t record, int field) const
{
  // A record may have fewer values than there are fields; the missing ones read as empty and come
  // out blank.
  if (field >= fRecordSize[record])
    return {};
  const std::size_t k = fRecordStart[record] + std::size_t(field);
  // A value begins where the one before it ends, even when that one belongs to the previous
  // record. The view points into fText and is valid only until more text is added.
  const qsizetype begin = k == 0 ? 0 : fValueEnd[k - 1];
  return {fText.constData() + begin, std::size_t(fValueEnd[k] - begin)};
}

std::size_t TDBFWriter::EncodedSize(std::size_t record, int field) const
{
  const std::string_view v = Value(record, field);
  // The narrow encodings write one byte per character, so there the count of code points is the
  // size: "é" takes 2 bytes in UTF-8 and 1 otherwise.
  return fEncoding == dbeUTF8 ? v.size() : CodePointCount(v.data(), v.size());
}

void TDBFWriter::FitFieldLengths()
{
  for (int f = 0; f < FieldCount(); ++f) {
    TDBFFieldDef& field = fFields[std::size_t(f)];
    const bool text = field.FieldType == 'C';
    // Text fields forget their declared length and may shrink, though not below 1, while other
    // types can only grow. A text field of 50 whose longest value has 7 bytes becomes 7; a numeric
    // field of 10 with a 12-byte value becomes 12.
    std::size_t longest = text ? 1 : field.Length;
    for (std::size_t r = 0; r < std::size_t(RecordCount()); ++r)
      longest = std::max(longest, EncodedSize(r, f));
    // Text above the limit stays whole in memory and is cut when the records are written.
    field.Length = std::uint8_t(std::min(longest, text ? kMaxTextLength : kMaxFieldLength));
  }
}

std::uint32_t TDBFWriter::RecordLength() const
{
  // The extra byte is the deletion flag in front of each record.
  std::uint32_t length = 1;
  for (const TDBFFieldDef& f : fFields)
    length += f.Length;
  return length;
}

void TDBFWriter::CheckSize(const QString& fileName) const
{
  // The header is 32 bytes, 32 more for each field and one end mark, and its length must fit in 16
  // bits. That allows 2046 fields: 32 * 2046 + 33 is 65505, while one more gives 65537.
  const std::uint64_t header = 32ull * fFields.size() + 33;
  if (header > 0xFFFF)
    throw std::runtime_error(
        QStringLiteral("%1: %2 columns are more than a dBASE table can hold")
            .arg(QFileInfo(fileName).fileName())
            .arg(fFields.size())
            .toStdString());
  if (RecordLength() > 0xFFFF)
    throw std::runtime_error(QStringLiteral("%1: a record of %2 bytes is longer than a dBASE table can hold")
                                 .arg(QFileInfo(fileName).fileName())
                                 .arg(RecordLength())
                                 .toStdString());
}

QByteArray TDBFWriter::HeaderBytes(const QDate& date) const
{
  const std::uint32_t recordLength = RecordLength();
  const std::size_t headerLength = 32 * fFields.size() + 33;
  const std::size_t records = std::size_t(RecordCount());
  // The zero fill matters: it supplies the reserved bytes and the zeros that close and pad each
  // field name.
  QByteArray out(qsizetype(headerLength), '\0');
  char* p = out.data();
  p[0] = 3;
  const int year = date.year() - 1900;
  // The year is one byte counted from 1900, so 2024 is stored as 124; years outside 1900 to 2155
  // are held at the nearer end.
  p[1] = char(std::clamp(year, 0, 255));
  p[2] = char(date.month());
  p[3] = char(date.day());
  PutLE32(p + 4, std::uint32_t(records));
  PutLE16(p + 8, std::uint32_t(headerLength));
  PutLE16(p + 10, recordLength);
  char* d = p + 32;
  for (const TDBFFieldDef& f : fFields) {
    const QByteArray name = AsciiName(f.Name).toLatin1().left(10);
    std::memcpy(d, name.constData(), std::size_t(name.size()));
    d[11] = f.FieldType;
    d[16] = char(f.Length);
    d[17] = char(f.DecimalCount);
    d += 32;
  }
  *d = 0x0D;
  return out;
}

// The caller must have filled out with spaces. Only value bytes are written here, so the spaces
// left over pad the fields, and the one in front of each record marks it as not deleted.
void TDBFWriter::PutRecords(std::size_t first, std::size_t last, char* out) const
{
  const std::uint32_t recordLength = RecordLength();
  const char32_t limit = fEncoding == dbeISO8859_1 ? 0x100 : 0x80;
  for (std::size_t r = first; r < last; ++r) {
    char* field = out + 1;
    for (int f = 0; f < FieldCount(); ++f) {
      const std::size_t length = fFields[std::size_t(f)].Length;
      const std::string_view value = Value(r, f);
      if (fEncoding == dbeUTF8) {
        const std::size_t n = Utf8SafeLength(value.data(), value.size(), length);
        std::memcpy(field, value.data(), n);
      } else {
        // The length passed as room is in bytes, which equals characters here, so no cut can split
        // one.
        PutNarrow(value.data(), value.size(), limit, field, length);
      }
      field += length;
    }
    out += recordLength;
  }
}

QByteArray TDBFWriter::TableBytes(const QDate& date) const
{
  const std::size_t records = std::size_t(RecordCount());
  QByteArray out = HeaderBytes(date);
  const qsizetype at = out.size();
  out.resize(at + qsizetype(records * RecordLength()), ' ');
  PutRecords(0, records, out.data() + at);
  out.append(char(0x1A));
  return out;
}

void TDBFWriter::WriteTable(QIODevice& device, const QString& fileName) const
{
  CheckSize(fileName);
  const auto write = [&](const char* data, std::size_t size) {
    // A short write counts as a failure too, since a table missing some bytes would not match its
    // header.
    if (device.write(data, qint64(size)) != qint64(size))
      throw std::runtime_error(
          QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), device.errorString()).toStdString());
  };
  const QByteArray header = HeaderBytes(QDate::currentDate());
  write(header.constData(), std::size_t(header.size()));
  // The records a block at a time: the table is never whole in memory.
  const std::size_t recordLength = RecordLength(), records = std::size_t(RecordCount());
  // A block is as many records as fit in 1 MiB, at least one: with records of 100 bytes that is
  // 10485. Without records the loop is skipped, and the file is just the header and the end mark.
  const std::size_t block = std::max<std::size_t>(1, (std::size_t(1) << 20) / recordLength);
  std::vector<char> buffer(std::min(records, block) * recordLength);
  for (std::size_t first = 0; first < records; first += block) {
    const std::size_t last = std::min(records, first + block);
    const std::size_t size = (last - first) * recordLength;
    // The buffer still holds the previous block, whose bytes would show through wherever a new
    // value is shorter.
    std::memset(buffer.data(), ' ', size);
    PutRecords(first, last, buffer.data());
    write(buffer.data(), size);
  }
  write("\x1A", 1);
}

namespace {

// If the callback throws, the file is destroyed without a commit, which discards the temporary
// file and leaves any existing target unchanged. Errors that show only at the end are reported by
// commit.
void SaveBytes(const QString& fileName, const std::function<void(QSaveFile&)>& write)
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), file.errorString()).toStdString());
  write(file);
  if (!file.commit())
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), file.errorString()).toStdString());
}

} // namespace

// Writes the table alone; the caller has to ask for the code page file through WriteCPGFile.
void TDBFWriter::SaveToFile(const QString& fileName) const
{
  SaveBytes(fileName, [&](QSaveFile& file) { WriteTable(file, fileName); });
}

QByteArray TDBFWriter::CodePageText() const { return CodePageName(fEncoding).toLatin1() + "\r\n"; }

void TDBFWriter::WriteCPGFile(const QString& fileName) const
{
  const QFileInfo info(fileName);
  // Only the last extension is replaced, so "a.b.dbf" gets "a.b.cpg" beside it, the shared base
  // name by which readers find the file.
  const QString cpg = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".cpg");
  SaveBytes(cpg, [&](QSaveFile& file) {
    const QByteArray text = CodePageText();
    if (file.write(text) != text.size())
      throw std::runtime_error(
          QStringLiteral("%1: %2").arg(QFileInfo(cpg).fileName(), file.errorString()).toStdString());
  });
}
