/*
 * Parses a dBASE table from one in-memory copy of the file and serves fields from a separate
 * buffer that holds a single record. The constructor checks the header, lays out the fields and
 * picks the text decoder; the later accessors rely on the bounds it has checked. Next and
 * SetRecordID both copy a record into the buffer and move the same read position and record
 * number, so a sequential walk continues from wherever a jump ended. The field getters look only
 * at the buffer, so a record must be loaded before they give its values.
 */
#include "geometry/Dbf.h"

#include "geometry/DbfCodePage.h"
#include "geometry/ShapefileFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace {

std::uint32_t ReadU16(const char* p) {
  return std::uint32_t(static_cast<unsigned char>(p[0])) |
         (std::uint32_t(static_cast<unsigned char>(p[1])) << 8);
}

// Little-endian: the loop starts at the highest byte, so 05 01 00 00 gives 0x105 = 261. The casts
// to unsigned char stop bytes from 0x80 up from sign-extending over the higher bits.
std::int32_t ReadI32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int32_t>(v);
}

[[noreturn]] void Damaged(const QString& fileName, const QString& what) {
  throw std::runtime_error(
      QStringLiteral("Damaged dBASE table %1: %2").arg(fileName, what).toStdString());
}

QString TrimLow(QString s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b).unicode() <= 32) ++b;
  while (e > b && s.at(e - 1).unicode() <= 32) --e;
  return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

}  // namespace

QString CommaText(const QStringList& items) {
  // A list of one empty item is written as a pair of quotes, which tells it from an empty list,
  // whose text is empty. With two or more items the commas already show the empty ones.
  if (items.size() == 1 && items.front().isEmpty()) return QStringLiteral("\"\"");
  QString out;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QString& item = items.at(i);
    bool quote = false;
    for (QChar c : item)
      if (c.unicode() <= 32 || c == u',' || c == u'"') {
        quote = true;
        break;
      }
    if (i > 0) out += u',';
    if (quote) {
      QString inner = item;
      inner.replace(u'"', QStringLiteral("\"\""));
      out += u'"' + inner + u'"';
    } else {
      out += item;
    }
  }
  return out;
}

TDBFReader::TDBFReader(const QString& fileName) : fFileName(fileName) {
  QFile file(fileName);
  // fActive stays false and fDecoder null, which is why the public methods test one of them before
  // touching the record or the decoder.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  fData = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error(
        QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  file.close();

  const qsizetype size = fData.size();
  const char* d = fData.constData();
  if (size < 32) Damaged(fileName, QStringLiteral("the header is incomplete"));
  // Lengths are unsigned 16-bit: tables with records over 32,767 bytes exist.
  fRecordCount = ReadI32(d + 4);
  fHeaderLen = ReadU16(d + 8);
  fRecordLen = ReadU16(d + 10);
  if (fRecordCount < 0)
    Damaged(fileName, QStringLiteral("negative record count %1").arg(fRecordCount));
  // The upper bound keeps the descriptor loop and the UTF-8 test below inside fData.
  if (fHeaderLen < 33 || fHeaderLen > size)
    Damaged(fileName, QStringLiteral("header length %1 does not fit the file").arg(fHeaderLen));
  // StoredRecordCount divides by this length, and byte 0 of a record is read as its deletion flag,
  // so it must be at least 1.
  if (fRecordLen < 1) Damaged(fileName, QStringLiteral("record length 0"));

  // Fields follow the deletion flag without gaps: lengths 10 and 5 get offsets 1 and 11 and need a
  // record length of at least 16.
  std::uint32_t offset = 1;
  for (std::uint32_t at = 32; at + 32 <= fHeaderLen; at += 32) {
    const unsigned char first = static_cast<unsigned char>(d[at]);
    if (first == 0x0D || first == 0x00) break;
    TDBFField field;
    int nameLen = 0;
    while (nameLen < 11 && d[at + nameLen] != 0) ++nameLen;
    // A name may fill all 11 bytes with no terminating zero. Latin-1 keeps one character per byte,
    // so the raw bytes can be recovered below once the decoder exists.
    field.fName = QString::fromLatin1(d + at, nameLen);
    field.fType = d[at + 11];
    field.fLength = static_cast<unsigned char>(d[at + 16]);
    field.fDecimals = static_cast<unsigned char>(d[at + 17]);
    field.fOffset = int(offset);
    offset += std::uint32_t(field.fLength);
    // FieldBytes does no range check of its own; this test is what keeps each field inside
    // fRecord.
    if (offset > fRecordLen)
      Damaged(fileName, QStringLiteral("field %1 ends beyond the record length %2")
                            .arg(field.fName)
                            .arg(fRecordLen));
    fFields.push_back(field);
  }

  // Code page: the .cpg, else the language driver, else UTF-8 when valid.
  QByteArray codePage;
  const QString cpg = FindSibling(fileName, QStringLiteral("cpg"));
  if (!cpg.isEmpty()) {
    QFile cpgFile(cpg);
    if (cpgFile.open(QIODevice::ReadOnly)) codePage = CodePageFromCpg(cpgFile.read(256));
  }
  if (codePage.isEmpty()) codePage = CodePageFromLanguageDriver(static_cast<unsigned char>(d[29]));
  if (codePage.isEmpty()) {
    // Everything after the header is tested, deleted records included. Plain ASCII, or no records
    // at all, counts as valid and selects UTF-8.
    const qsizetype records = size - qsizetype(fHeaderLen);
    codePage = IsValidUtf8(d + fHeaderLen, records) ? QByteArray("UTF-8") : QByteArray("CP1252");
  }
  fDecoder = std::make_unique<TTextDecoder>(codePage);
  // Field names are 8-bit text of the same code page.
  for (TDBFField& field : fFields) {
    const QByteArray raw = field.fName.toLatin1();
    field.fName = fDecoder->Decode(raw.constData(), int(raw.size()));
  }

  fRecord = QByteArray(qsizetype(fRecordLen), ' ');
  fActive = true;
  First();
}

// Defined here because destroying the unique_ptr needs the complete TTextDecoder, which the header
// only declares.
TDBFReader::~TDBFReader() = default;

QString TDBFReader::CodePage() const {
  return fDecoder ? QString::fromLatin1(fDecoder->CodePage()) : QString();
}

// Only rewinds: fRecord keeps its content until a record is loaded.
bool TDBFReader::First() {
  fRecordID = 0;
  fPosition = fHeaderLen;
  return fActive;
}

// Deleted records are skipped but still counted, so fRecordID stays the record's place in the
// file. The walk ends at the header's count or where a whole record no longer fits. On false, the
// buffer holds the last record copied, which may be a deleted one.
bool TDBFReader::Next() {
  if (!fActive) return false;
  do {
    if (fRecordID >= fRecordCount) return false;
    if (fPosition + qsizetype(fRecordLen) > fData.size()) return false;
    std::memcpy(fRecord.data(), fData.constData() + fPosition, fRecordLen);
    fPosition += fRecordLen;
    ++fRecordID;
  } while (fRecord.at(0) == '*');
  return true;
}

int TDBFReader::StoredRecordCount() const {
  if (!fActive) return 0;
  // Integer division drops a partial record: with a 65-byte header, 10-byte records and a 98-byte
  // file, 33 / 10 gives 3 even if the header claims 5.
  const std::int64_t whole = (std::int64_t(fData.size()) - fHeaderLen) / fRecordLen;
  return int(std::min<std::int64_t>(fRecordCount, whole));
}

bool TDBFReader::Eof() const {
  if (!fActive) return false;
  const std::int64_t end =
      std::min<std::int64_t>(fData.size(), std::int64_t(fHeaderLen) +
                                               std::int64_t(fRecordCount) * fRecordLen);
  return fPosition >= end;
}

// Record 3 after a 65-byte header with 10-byte records starts at 65 + 2 * 10 = 85. The position
// and number are set even for a record outside the table, so a following Next returns false there.
// The 64-bit arithmetic keeps large products from overflowing.
void TDBFReader::LoadRecord(int value) {
  const std::int64_t start = std::int64_t(fHeaderLen) + std::int64_t(value - 1) * fRecordLen;
  if (value <= fRecordCount && start + std::int64_t(fRecordLen) <= fData.size())
    std::memcpy(fRecord.data(), fData.constData() + start, fRecordLen);
  else
    fRecord.fill(' ');
  fPosition = start + fRecordLen;
  fRecordID = value;
}

// Zero and negative numbers are ignored and leave the current record in place.
void TDBFReader::SetRecordID(int value) {
  if (fActive && value > 0) LoadRecord(value);
}

void TDBFReader::ClearRecord() {
  if (fActive) fRecord.fill(' ');
}

bool TDBFReader::Deleted() const { return fActive && fRecord.at(0) == '*'; }

QString TDBFReader::GetFieldName(int iField) const {
  return FieldOk(iField) ? fFields[std::size_t(iField)].fName : QString();
}

char TDBFReader::GetFieldType(int iField) const {
  return FieldOk(iField) ? fFields[std::size_t(iField)].fType : char(0);
}

int TDBFReader::GetFieldLength(int iField) const {
  return FieldOk(iField) ? fFields[std::size_t(iField)].fLength : -1;
}

int TDBFReader::GetFieldIndex(const QString& name) const {
  if (!fActive) return -1;
  for (std::size_t i = 0; i < fFields.size(); ++i)
    if (fFields[i].fName == name) return int(i);
  return -1;
}

bool TDBFReader::IsNumeric(int iField) const {
  const char t = GetFieldType(iField);
  return t == 'N' || t == 'F' || t == 'n' || t == 'f';
}

// The caller must have passed FieldOk, since the index is not checked here.
QByteArray TDBFReader::FieldBytes(int iField) const {
  const TDBFField& f = fFields[std::size_t(iField)];
  const char* p = fRecord.constData() + f.fOffset;
  int b = 0, e = f.fLength;
  while (b < e && static_cast<unsigned char>(p[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(p[e - 1]) <= 32) --e;
  return QByteArray(p + b, e - b);
}

// Trimmed twice: the padding bytes go before decoding, then any low characters left at the ends of
// the decoded text.
QString TDBFReader::GetString(int iField) const {
  if (!FieldOk(iField)) return QString();
  const char type = fFields[std::size_t(iField)].fType;
  if (type == 'M' || type == 'm') return QString();
  const QByteArray bytes = FieldBytes(iField);
  return TrimLow(fDecoder->Decode(bytes.constData(), int(bytes.size())));
}

double TDBFReader::GetNumber(int iField) const {
  if (!FieldOk(iField)) return 0;
  const QByteArray bytes = FieldBytes(iField);
  // An empty or all-star field counts as 0, so a caller that must tell null from zero has to look
  // at GetString.
  if (bytes.isEmpty() || bytes.count('*') == bytes.size()) return 0;
  const char* b = bytes.constData();
  const char* e = b + bytes.size();
  // from_chars takes no leading plus sign, so it is stepped over.
  if (*b == '+') ++b;
  double value = 0;
  const auto result = std::from_chars(b, e, value);
  // The whole text must be consumed: "12,5" stops at the comma and raises, as does a value out of
  // range for a double.
  if (result.ec != std::errc() || result.ptr != e)
    throw std::runtime_error(QStringLiteral("%1, record %2: field %3 is not a number: \"%4\"")
                                 .arg(fFileName)
                                 .arg(fRecordID)
                                 .arg(fFields[std::size_t(iField)].fName,
                                      QString::fromLatin1(bytes))
                                 .toStdString());
  return value;
}

QString TDBFReader::ColumnNames() const {
  QStringList names;
  for (const TDBFField& f : fFields) names << f.fName;
  return CommaText(names);
}

// Memo fields add an empty item, so the values stay aligned with ColumnNames.
QString TDBFReader::RowCSL() const {
  QStringList values;
  for (int i = 0; i < FieldCount(); ++i) values << GetString(i);
  return CommaText(values);
}
