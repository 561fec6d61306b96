#include "export/DBFWriter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxTextLength = 254;
constexpr std::size_t kMaxFieldLength = 255;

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

// The code points of valid UTF-8 text, each below `limit` as its byte and
// any other as "?".
QByteArray NarrowUtf8(const char* text, std::size_t size, char32_t limit)
{
  QByteArray out;
  out.reserve(qsizetype(size));
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n = std::min(n, size - i);
    char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.append(c < limit ? char(c) : '?');
    i += n;
  }
  return out;
}

} // namespace

void TDBFWriter::AddField(const QString& name, char type, std::uint8_t length, std::uint8_t decimalCount)
{
  fFields.push_back({name.left(10), type, length, decimalCount});
}

void TDBFWriter::AddRecord(const QStringList& values)
{
  fRecordStart.push_back(fValueEnd.size());
  fRecordSize.push_back(int(values.size()));
  for (const QString& v : values) {
    fText.append(v.toUtf8());
    fValueEnd.push_back(fText.size());
  }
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
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return cut;
}

QByteArray TDBFWriter::Encoded(int record, int field) const
{
  if (field >= fRecordSize[std::size_t(record)])
    return QByteArray();
  const std::size_t k = fRecordStart[std::size_t(record)] + std::size_t(field);
  const qsizetype begin = k == 0 ? 0 : fValueEnd[k - 1];
  const char* text = fText.constData() + begin;
  const std::size_t size = std::size_t(fValueEnd[k] - begin);
  switch (fEncoding) {
  case dbeISO8859_1:
    return NarrowUtf8(text, size, 0x100);
  case dbeASCII:
    return NarrowUtf8(text, size, 0x80);
  case dbeUTF8:
    break;
  }
  return QByteArray::fromRawData(text, qsizetype(size));
}

void TDBFWriter::FitFieldLengths()
{
  for (int f = 0; f < FieldCount(); ++f) {
    TDBFFieldDef& field = fFields[std::size_t(f)];
    const bool text = field.FieldType == 'C';
    std::size_t longest = text ? 1 : field.Length;
    for (int r = 0; r < RecordCount(); ++r)
      longest = std::max(longest, std::size_t(Encoded(r, f).size()));
    field.Length = std::uint8_t(std::min(longest, text ? kMaxTextLength : kMaxFieldLength));
  }
}

std::uint32_t TDBFWriter::RecordLength() const
{
  std::uint32_t length = 1;
  for (const TDBFFieldDef& f : fFields)
    length += f.Length;
  return length;
}

void TDBFWriter::CheckSize(const QString& fileName) const
{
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

QByteArray TDBFWriter::TableBytes(const QDate& date) const
{
  const std::uint32_t recordLength = RecordLength();
  const std::size_t headerLength = 32 * fFields.size() + 33;
  const std::size_t records = std::size_t(RecordCount());
  QByteArray out(qsizetype(headerLength + records * recordLength + 1), '\0');
  char* p = out.data();
  p[0] = 3;
  const int year = date.year() - 1900;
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
  *d++ = 0x0D;
  std::memset(d, ' ', records * recordLength);
  for (std::size_t r = 0; r < records; ++r) {
    char* field = d + 1;
    for (int f = 0; f < FieldCount(); ++f) {
      const std::size_t length = fFields[std::size_t(f)].Length;
      const QByteArray value = Encoded(int(r), f);
      std::size_t n = std::size_t(value.size());
      if (n > length)
        n = fEncoding == dbeUTF8 ? Utf8SafeLength(value.constData(), n, length) : length;
      std::memcpy(field, value.constData(), n);
      field += length;
    }
    d += recordLength;
  }
  *d = 0x1A;
  return out;
}

void TDBFWriter::WriteTable(QIODevice& device, const QString& fileName) const
{
  CheckSize(fileName);
  const QByteArray bytes = TableBytes(QDate::currentDate());
  if (device.write(bytes) != bytes.size())
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), device.errorString()).toStdString());
}

namespace {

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

void TDBFWriter::SaveToFile(const QString& fileName) const
{
  SaveBytes(fileName, [&](QSaveFile& file) { WriteTable(file, fileName); });
}

QByteArray TDBFWriter::CodePageText() const { return CodePageName(fEncoding).toLatin1() + "\r\n"; }

void TDBFWriter::WriteCPGFile(const QString& fileName) const
{
  const QFileInfo info(fileName);
  const QString cpg = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".cpg");
  SaveBytes(cpg, [&](QSaveFile& file) {
    const QByteArray text = CodePageText();
    if (file.write(text) != text.size())
      throw std::runtime_error(
          QStringLiteral("%1: %2").arg(QFileInfo(cpg).fileName(), file.errorString()).toStdString());
  });
}
