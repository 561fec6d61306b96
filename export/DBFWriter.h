#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

class QIODevice;

// Text encodings of a dBASE table's values.
enum TDBFEncoding { dbeISO8859_1, dbeUTF8, dbeASCII };

struct TDBFFieldDef {
  QString Name;           // at most 10 characters
  char FieldType = 'C';   // "C" text, "N" number
  std::uint8_t Length = 0;
  std::uint8_t DecimalCount = 0;
};

// A dBASE III attribute table built in memory (field definitions, then
// records of text values) and written in one go, with the code page file
// that names the encoding of its values.
class TDBFWriter {
public:
  TDBFWriter() = default;

  TDBFEncoding Encoding() const { return fEncoding; }
  void SetEncoding(TDBFEncoding v) { fEncoding = v; }
  int FieldCount() const { return int(fFields.size()); }
  const TDBFFieldDef& Field(int index) const { return fFields[std::size_t(index)]; }
  int RecordCount() const { return int(fRecordStart.size()); }

  // Appends a field named by the first 10 characters of the name (names
  // need not be unique here).
  void AddField(const QString& name, char type, std::uint8_t length, std::uint8_t decimalCount);
  // Appends a record: the values in order, empty ones for missing fields;
  // values beyond the fields are never written.
  void AddRecord(const QStringList& values);
  // The same value by value: a record is started, then its values appended
  // in order (text, or text already in UTF-8).
  void StartRecord();
  void AddValue(QStringView value);
  void AddUtf8Value(const char* text, std::size_t size);
  // Room for the records, their values and their UTF-8 text in bytes.
  void Reserve(std::size_t records, std::size_t values, std::size_t textBytes);

  // Makes every text field as wide as its longest encoded value (1 to 254
  // bytes) and every numeric field at least as wide as its longest value,
  // so that no number is cut.
  void FitFieldLengths();

  // The table's bytes, dated by the day given.
  QByteArray TableBytes(const QDate& date) const;
  // Writes the table (dated today) to the open device; raises
  // std::runtime_error naming the file when the table is beyond the 16-bit
  // header or record length, or when the device fails.
  void WriteTable(QIODevice& device, const QString& fileName) const;
  // Creates or replaces the file through a temporary file.
  void SaveToFile(const QString& fileName) const;
  // "ISO-8859-1", "UTF-8" or "ASCII" followed by CR LF.
  QByteArray CodePageText() const;
  // The file name with its extension changed to ".cpg", holding
  // CodePageText.
  void WriteCPGFile(const QString& fileName) const;

  static QString CodePageName(TDBFEncoding encoding);
  // The name as field names are written: ASCII, other characters as "?".
  static QString AsciiName(const QString& name);
  // The longest prefix of at most `length` bytes of UTF-8 text that does not
  // split a character.
  static std::size_t Utf8SafeLength(const char* text, std::size_t size, std::size_t length);

private:
  // The value's UTF-8 bytes; none for a field beyond its record.
  std::string_view Value(std::size_t record, int field) const;
  // The value's size in the table's encoding.
  std::size_t EncodedSize(std::size_t record, int field) const;
  // Records first to last - 1 as the table holds them, into room of their
  // length already filled with blanks.
  void PutRecords(std::size_t first, std::size_t last, char* out) const;
  QByteArray HeaderBytes(const QDate& date) const;
  void CheckSize(const QString& fileName) const;
  std::uint32_t RecordLength() const;

  std::vector<TDBFFieldDef> fFields;
  // Every value as UTF-8, one after the other; a record's values start at
  // its entry of fRecordStart and it has fRecordSize of them.
  QByteArray fText;
  std::vector<qsizetype> fValueEnd;
  std::vector<std::size_t> fRecordStart;
  std::vector<int> fRecordSize;
  TDBFEncoding fEncoding = dbeUTF8;
};
