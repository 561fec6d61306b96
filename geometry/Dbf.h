#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TTextDecoder;

// One field descriptor of a dBASE table header.
struct TDBFField {
  QString fName;
  char fType = 0;      // C text, N numeric, F float, D date, L logical, M memo ...
  int fLength = 0;     // bytes in the record
  int fDecimals = 0;
  int fOffset = 0;     // start inside the record; the deletion flag is byte 0
};

// Read-only reader of the attribute table (.dbf) of a shapefile. The whole
// file is held in memory; records are reached by number. Text is decoded
// with the table's code page: a .cpg beside the file, else the language-driver
// byte, else UTF-8 when the records are valid UTF-8, else Windows-1252.
// A missing file leaves the reader inactive; a damaged header raises an
// error naming the file.
class TDBFReader {
public:
  explicit TDBFReader(const QString& fileName);
  ~TDBFReader();
  TDBFReader(const TDBFReader&) = delete;
  TDBFReader& operator=(const TDBFReader&) = delete;

  bool Active() const { return fActive; }
  int RecordCount() const { return fRecordCount; }
  // The records the file holds whole: the header's count, or fewer when the
  // file is cut short.
  int StoredRecordCount() const;
  int FieldCount() const { return int(fFields.size()); }
  const QString& FileName() const { return fFileName; }
  // The code page the text is decoded with ("UTF-8", "CP1252", "CP932" ...).
  QString CodePage() const;

  // Record 1 becomes next; true when a file is held.
  bool First();
  // Reads the next record that is not deleted; false at the end.
  bool Next();
  // At or beyond the end of the records.
  bool Eof() const;
  int RecordID() const { return fRecordID; }
  // Loads record value (1-based), deleted or not; a number outside the table
  // gives a record of empty fields.
  void SetRecordID(int value);
  // Makes the current record one of empty fields.
  void ClearRecord();
  // Whether the current record is flagged deleted.
  bool Deleted() const;

  QString GetFieldName(int iField) const;
  char GetFieldType(int iField) const;
  int GetFieldLength(int iField) const;
  // First field whose name equals name exactly; -1 when none.
  int GetFieldIndex(const QString& name) const;
  // The field's text in the current record, trimmed of characters <= 32;
  // memo fields give empty text (the memo file is not read).
  QString GetString(int iField) const;
  // The field read as a number with '.' as decimal separator; empty text or
  // only '*' (the dBASE null) gives 0. Raises when the text is not a number.
  double GetNumber(int iField) const;
  // Numeric field types (N, F).
  bool IsNumeric(int iField) const;

  QString ColumnNames() const;
  QString RowCSL() const;

private:
  bool FieldOk(int iField) const { return fActive && iField >= 0 && iField < FieldCount(); }
  // The field's bytes in the current record with bytes <= 32 trimmed off.
  QByteArray FieldBytes(int iField) const;
  void LoadRecord(int value);

  QString fFileName;
  QByteArray fData;            // the whole file
  bool fActive = false;
  int fRecordID = 0;
  int fRecordCount = 0;
  std::uint32_t fHeaderLen = 0;
  std::uint32_t fRecordLen = 0;
  std::int64_t fPosition = 0;  // read position of Next
  std::vector<TDBFField> fFields;
  QByteArray fRecord;          // the current record
  std::unique_ptr<TTextDecoder> fDecoder;
};

// Joins items as comma text: an item holding a character <= 32, a comma or a
// double quote is written in double quotes with inner quotes doubled.
QString CommaText(const QStringList& items);
