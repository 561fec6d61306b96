#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// Raised when a settings file cannot be written.
class EIniWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How a settings file is stored on disk.
enum class TIniEncoding {
  ieUtf16,  // UTF-16 little-endian with a byte-order mark
  ieUtf8,   // UTF-8 without a byte-order mark
};

// An ini file held in memory as a whole: [Section] lines and Key=Value lines,
// no quoting. Sections and keys compare without regard to case; lines the
// program does not know (comments, other owners' keys and sections) are kept
// as they stand and written back. Doubles are written with '.' and read with
// StrToFloatAnySeparator, so a file reads the same under every locale.
//
// A single-key change of a file on disk goes through the static Write...Value
// functions: they reload the file, change the one key and save the whole file,
// so keys that other owners wrote in the meantime survive.
// The text of ini bytes: a byte-order mark decides, else UTF-16LE when the
// odd bytes of ASCII text are zeros, else UTF-8, else 8-bit text. *invalid
// tells UTF-16 that does not decode (cut short, unpaired surrogates).
QString DecodeIniBytes(const QByteArray& bytes, bool* invalid = nullptr);

class TIniFile {
public:
  // Loads the file; a missing file reads as empty. Any byte-order mark decides
  // how it is read; UpdateFile writes in the given encoding. A file that
  // cannot be opened or is no text (cut-off UTF-16, binary data), and a
  // folder, link loop, device or file over kSettingsFileBound in its place,
  // reads as empty too and is reported once (ReportDamagedFile).
  explicit TIniFile(const QString& fileName, TIniEncoding encoding = TIniEncoding::ieUtf16);

  const QString& FileName() const { return fFileName; }
  TIniEncoding Encoding() const { return fEncoding; }
  // True when the file existed when it was last loaded.
  bool Existed() const { return fExisted; }
  // Why the file could not be read when it was last loaded; empty when it was.
  const QString& Damage() const { return fDamage; }

  // Loads the file's current content from disk, dropping unsaved changes.
  void Reload();
  // Writes the whole file atomically (temporary file renamed over the old one,
  // a damaged one kept beside it first: SaveSettingsFile); the folder is
  // created when missing. Raises EIniWriteError on failure.
  void UpdateFile() const;
  // UpdateFile without raising; false on failure (error text in *error).
  bool TryUpdateFile(QString* error = nullptr) const;

  // The text of the file as UpdateFile writes it (CRLF line ends).
  QString Text() const;
  void SetText(const QString& text);

  QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
  // Decimal, or hexadecimal after "0x" or "$"; the default when missing or unparsable.
  int ReadInteger(const QString& section, const QString& key, int def = 0) const;
  double ReadFloat(const QString& section, const QString& key, double def = 0.0) const;
  // Any integer other than 0 reads as true; the default when missing or not an integer.
  bool ReadBool(const QString& section, const QString& key, bool def = false) const;

  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  // The shortest text that reads back to the same double, with '.'.
  void WriteFloat(const QString& section, const QString& key, double value);
  // "1" or "0".
  void WriteBool(const QString& section, const QString& key, bool value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // Section names in file order, as the file spells them.
  QStringList Sections() const;
  // Key names of a section in file order.
  QStringList Keys(const QString& section) const;
  // "Key=Value" lines of a section in file order.
  QStringList SectionValues(const QString& section) const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);
  void Clear();

  // Reload, change one key, save: raise EIniWriteError when the file cannot be
  // written. A file reported damaged in this run is written anew.
  static void WriteStringValue(const QString& fileName, const QString& section, const QString& key,
                               const QString& value, TIniEncoding encoding = TIniEncoding::ieUtf16);
  // WriteStringValue for a write the program makes on its own (start-up,
  // closing): a file that cannot be read, or was reported damaged in this
  // run, is left as it is and false returned.
  static bool AutoWriteStringValue(const QString& fileName, const QString& section, const QString& key,
                                   const QString& value, TIniEncoding encoding = TIniEncoding::ieUtf16);
  static void WriteIntegerValue(const QString& fileName, const QString& section, const QString& key,
                                int value, TIniEncoding encoding = TIniEncoding::ieUtf16);
  static void WriteFloatValue(const QString& fileName, const QString& section, const QString& key,
                              double value, TIniEncoding encoding = TIniEncoding::ieUtf16);
  static void WriteBoolValue(const QString& fileName, const QString& section, const QString& key,
                             bool value, TIniEncoding encoding = TIniEncoding::ieUtf16);

  // The one rule for what a value may hold: every value reads back as it was
  // written. A value with a control character, an unpaired surrogate,
  // leading or trailing white space, or itself between quotes is stored
  // between quotes with \\ \" \t \n \r and \uXXXX escapes; any other value
  // as it is, so files of earlier versions read as they did.
  static QString EncodeValue(const QString& value);
  // The value of stored text: the quoted form EncodeValue writes decoded,
  // any other text as it stands.
  static QString DecodeValue(const QString& text);
  // Why decoded text cannot be a settings file's: a NUL, which no text
  // holds (binary data); empty for text.
  static QString IniTextDamage(const QString& text);

  // The text WriteFloat stores for a value.
  static QString FloatToIniText(double value);
  // Parses an integer as ReadInteger does; false when the text is no integer.
  static bool ParseIniInteger(const QString& text, int& value);

private:
  struct TLine {
    QString fRaw;   // the line as read; empty for entries changed or added since
    QString fKey;   // empty for raw lines
    QString fValue;
    bool IsEntry() const { return !fKey.isEmpty(); }
  };
  struct TSection {
    QString fName;
    std::vector<TLine> fLines;
  };

  const TSection* FindSection(const QString& section) const;
  TSection* FindSection(const QString& section);
  static const TLine* FindEntry(const TSection& section, const QString& key);
  const TLine* FindEntry(const QString& section, const QString& key) const;
  void Parse(const QString& text);

  QString fFileName;
  TIniEncoding fEncoding;
  bool fExisted = false;
  QString fDamage;
  std::vector<TLine> fPrelude;  // lines before the first section
  std::vector<TSection> fSections;
};
