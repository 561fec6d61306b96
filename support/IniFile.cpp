/*
 * Reads, edits and saves ini text. Bytes from disk are decoded, checked for damage and split by
 * Parse into a prelude and sections whose lines keep both their raw text and, for entries, a key
 * and value. Values stay in stored form in memory: WriteString encodes, ReadString decodes, and
 * Text joins the lines again for UpdateFile. Lookups all go through FindSection and FindEntry,
 * where the first match wins. Edits change memory only, until UpdateFile saves the whole text; the
 * static functions at the end do load, change and save in one call.
 */
#include "support/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <climits>

#include "support/Prompts.h"
#include "support/System.h"
#include "support/TextDecode.h"

namespace {

bool SameName(const QString& a, const QString& b)
{
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

namespace {

// Decodes UTF-16 bytes whose byte-order mark, if there was one, is already removed. The text is
// returned even when *invalid is set, so the caller decides whether to use it.
QString DecodeUtf16(QStringConverter::Encoding encoding, const QByteArrayView bytes, bool* invalid)
{
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  // The conversion to QString runs the decoder, so hasError below means something only after this
  // line.
  const QString text = decoder(bytes);
  // An odd last byte is half a character: the file was cut short.
  if (invalid)
    *invalid = decoder.hasError() || bytes.size() % 2 != 0;
  return text;
}

}  // namespace

// Tests run from the surest sign to the weakest. Only the UTF-16 branches can set *invalid; UTF-8
// after a mark never does, and bytes without a mark always end as some text.
QString DecodeIniBytes(const QByteArray& bytes, bool* invalid)
{
  if (invalid)
    *invalid = false;
  // This must come before the test for zero bytes, since a mark also settles the byte order. The
  // two mark bytes are cut off so that they don't become part of the first line.
  if (bytes.startsWith("\xFF\xFE"))
    return DecodeUtf16(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2), invalid);
  if (bytes.startsWith("\xFE\xFF"))
    return DecodeUtf16(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2), invalid);
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.mid(3));
  // No mark: UTF-16LE when the odd bytes of ASCII text are zeros, else UTF-8,
  // else the 8-bit text of older files.
  if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.at(1) == '\0' && bytes.at(0) != '\0')
    return DecodeUtf16(QStringConverter::Utf16LE, bytes, invalid);
  // Strict UTF-8 is tried first because 8-bit text with accented letters rarely forms valid
  // sequences: a lone 0xE9 is an error here and becomes "é" through Latin-1. Latin-1 gives every
  // byte a character, so that last step cannot fail.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError())
    return text;
  return QString::fromLatin1(bytes);
}

TIniFile::TIniFile(const QString& fileName, TIniEncoding encoding)
    : fFileName(fileName), fEncoding(encoding)
{
  Reload();
}

// Memory is emptied first, so each early exit leaves an empty file object. A missing file is not
// damage: fDamage stays empty and nothing is reported.
void TIniFile::Reload()
{
  Clear();
  fDamage.clear();
  fExisted = InstalledPlaceExists(fFileName);
  if (!fExisted)
    return;
  // A folder, a link loop, a device or an oversized file in the file's place
  // is no settings file: it is reported and left as it is.
  fDamage = InstalledPlaceDamage(fFileName, kSettingsFileBound);
  // The place is checked before it is opened, so a file over the bound is never read into memory
  // by readAll.
  if (fDamage.isEmpty()) {
    QFile file(fFileName);
    if (!file.open(QIODevice::ReadOnly)) {
      fDamage = QStringLiteral("It cannot be opened: ") + file.errorString();
    } else {
      bool invalid = false;
      const QString text = DecodeIniBytes(file.readAll(), &invalid);
      fDamage = invalid ? QStringLiteral("Its text cannot be decoded (the file is cut short or holds binary data)")
                        : IniTextDamage(text);
      if (fDamage.isEmpty()) {
        Parse(text);
        return;
      }
    }
  }
  // A damaged file reads as empty: every value takes its default.
  ReportDamagedFile(fFileName, fDamage);
}

QString TIniFile::IniTextDamage(const QString& text)
{
  // Every other character may stand in a value an earlier version wrote as it
  // was; a NUL is binary data.
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul < 0)
    return QString();
  return QStringLiteral("Line %1 holds the control character 0x00: the file holds binary data, not text")
      .arg(text.left(nul).count(QLatin1Char('\n')) + 1);
}

namespace {

// A high surrogate needs a low one right after it, a low surrogate a high one right before it.
// Half a pair has no valid form in UTF-8 or UTF-16 and would not survive a save, so EncodeValue
// escapes it.
bool IsLoneSurrogate(const QString& text, qsizetype i)
{
  const QChar c = text.at(i);
  if (c.isHighSurrogate())
    return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
  if (c.isLowSurrogate())
    return i == 0 || !text.at(i - 1).isHighSurrogate();
  return false;
}

bool IsQuotedForm(const QString& text)
{
  // The size test keeps a single quote character, which both starts and ends with a quote, from
  // counting as a quoted text.
  return text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
}

}  // namespace

QString TIniFile::EncodeValue(const QString& value)
{
  // Parse trims values, so outer white space would be lost without quotes. A value already between
  // quotes is quoted again, else DecodeValue would strip quotes that belong to it: "x" with its
  // quotes is stored as "\"x\"".
  bool quote = IsQuotedForm(value) || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
  // A backslash or an inner quote alone does not call for quoting: C:\temp is stored as it is, and
  // DecodeValue leaves unquoted text alone.
  for (qsizetype i = 0; !quote && i < value.size(); ++i)
    quote = value.at(i).unicode() < 0x20 || IsLoneSurrogate(value, i);
  if (!quote)
    return value;
  QString out = QStringLiteral("\"");
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t u = value.at(i).unicode();
    if (u == u'"' || u == u'\\') {
      out += QLatin1Char('\\');
      out += value.at(i);
    } else if (u == u'\t')
      out += QLatin1String("\\t");
    else if (u == u'\n')
      out += QLatin1String("\\n");
    else if (u == u'\r')
      out += QLatin1String("\\r");
    else if (u < 0x20 || IsLoneSurrogate(value, i))
      out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    else
      out += value.at(i);
  }
  return out + QLatin1Char('"');
}

// Undoes EncodeValue in one pass and gives back the whole input at the first thing that does not
// fit. So "C:\data" with its quotes stays unchanged, because \d is no known escape, and so does
// "a" "b", because of the bare inner quotes.
QString TIniFile::DecodeValue(const QString& text)
{
  if (!IsQuotedForm(text))
    return text;
  // Only the exact form EncodeValue writes is decoded; any other text between
  // quotes is a value as an earlier version wrote it.
  QString out;
  // Index of the closing quote; the loop works strictly between the two quotes.
  const qsizetype end = text.size() - 1;
  for (qsizetype i = 1; i < end; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('"'))
      return text;
    if (c != QLatin1Char('\\')) {
      out += c;
      continue;
    }
    // A backslash right before the closing quote has nothing to escape, as in "C:\", so the text
    // is not in the encoded form.
    if (++i >= end)
      return text;
    switch (text.at(i).unicode()) {
    case u'"':
    case u'\\':
      out += text.at(i);
      break;
    case u't':
      out += QLatin1Char('\t');
      break;
    case u'n':
      out += QLatin1Char('\n');
      break;
    case u'r':
      out += QLatin1Char('\r');
      break;
    case u'u': {
      bool ok = false;
      const uint code = i + 4 < end ? text.mid(i + 1, 4).toUInt(&ok, 16) : 0;
      if (!ok)
        return text;
      out += QChar(char16_t(code));
      // Skips the four digits; the loop's own step then moves on to the next character.
      i += 4;
      break;
    }
    default:
      return text;
    }
  }
  return out;
}

// Replaces all lines held so far. A line that is neither a section header nor an entry keeps an
// empty key and lives on only through fRaw. Values are stored undecoded.
void TIniFile::Parse(const QString& text)
{
  fPrelude.clear();
  fSections.clear();
  std::vector<TLine>* target = &fPrelude;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    QString raw = lines.at(i);
    if (raw.endsWith(QLatin1Char('\r')))
      raw.chop(1);
    // A final line end does not open an empty last line.
    if (i == lines.size() - 1 && raw.isEmpty())
      break;
    const QString trimmed = raw.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      // The name is trimmed, so "[ Main ]" becomes "Main" and is written back as "[Main]".
      fSections.push_back({trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
      // Taken anew after each push_back, because growing fSections may move its elements and leave
      // the old pointer dangling.
      target = &fSections.back().fLines;
      continue;
    }
    TLine line;
    line.fRaw = raw;
    const int eq = trimmed.indexOf(QLatin1Char('='));
    // With eq above 0 in trimmed text the key cannot be empty, which IsEntry relies on. The first
    // equals sign splits the line: "a=b=c" gives key "a" and value "b=c".
    if (eq > 0 && !trimmed.startsWith(QLatin1Char(';'))) {
      line.fKey = trimmed.left(eq).trimmed();
      line.fValue = trimmed.mid(eq + 1).trimmed();
    }
    target->push_back(std::move(line));
  }
}

// Changes memory only: the file on disk, Existed and Damage stay as they were.
void TIniFile::SetText(const QString& text)
{
  Parse(text);
}

QString TIniFile::Text() const
{
  QString out;
  auto appendLines = [&out](const std::vector<TLine>& lines) {
    for (const TLine& line : lines) {
      // Lines as read stay as they were; changed and new entries are written anew.
      out += line.IsEntry() && line.fRaw.isEmpty() ? line.fKey + QLatin1Char('=') + line.fValue
                                                  : line.fRaw;
      out += QLatin1String("\r\n");
    }
  };
  appendLines(fPrelude);
  for (const TSection& section : fSections) {
    out += QLatin1Char('[') + section.fName + QLatin1String("]\r\n");
    appendLines(section.fLines);
  }
  return out;
}

// Only EIniWriteError is turned into false; other exceptions pass through. *error is not touched
// on success.
bool TIniFile::TryUpdateFile(QString* error) const
{
  try {
    UpdateFile();
    return true;
  } catch (const EIniWriteError& e) {
    if (error)
      *error = QString::fromUtf8(e.what());
    return false;
  }
}

// The mark and encoding follow fEncoding, not what the file had when it was read, so a UTF-8 file
// opened with ieUtf16 is converted by its first save.
void TIniFile::UpdateFile() const
{
  const QFileInfo info(fFileName);
  if (!QDir().mkpath(info.absolutePath()))
    throw EIniWriteError(("Cannot create the folder of " + fFileName).toStdString());
  QByteArray bytes;
  const QString text = Text();
  if (fEncoding == TIniEncoding::ieUtf16) {
    bytes = QByteArray("\xFF\xFE", 2);
    bytes += QStringEncoder(QStringConverter::Utf16LE)(text);
  } else {
    bytes = text.toUtf8();
  }
  // Failures of the save are rethrown under one type, so that callers and TryUpdateFile need to
  // catch only EIniWriteError.
  try {
    SaveSettingsFile(fFileName, bytes);
  } catch (const std::runtime_error& e) {
    throw EIniWriteError(e.what());
  }
}

// The first section of the name wins for reads and writes alike, so a written value is found
// again. The pointer is valid only until fSections changes.
const TIniFile::TSection* TIniFile::FindSection(const QString& section) const
{
  for (const TSection& s : fSections)
    if (SameName(s.fName, section))
      return &s;
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const QString& section)
{
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(section));
}

const TIniFile::TLine* TIniFile::FindEntry(const TSection& section, const QString& key)
{
  for (const TLine& line : section.fLines)
    if (line.IsEntry() && SameName(line.fKey, key))
      return &line;
  return nullptr;
}

const TIniFile::TLine* TIniFile::FindEntry(const QString& section, const QString& key) const
{
  const TSection* s = FindSection(section);
  return s ? FindEntry(*s, key) : nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
  const TLine* line = FindEntry(section, key);
  return line ? DecodeValue(line->fValue) : def;
}

// Takes a sign, then an optional "0x" or "$", then digits. value is set only on success.
bool TIniFile::ParseIniInteger(const QString& text, int& value)
{
  QString t = text.trimmed();
  bool negative = false;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
    negative = t.startsWith(QLatin1Char('-'));
    t = t.mid(1);
  }
  int base = 10;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    t = t.mid(2);
  } else if (t.startsWith(QLatin1Char('$'))) {
    base = 16;
    t = t.mid(1);
  }
  if (t.isEmpty())
    return false;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, base);
  // toLongLong accepts a sign of its own, so a second one is refused here; otherwise "--5" would
  // read as 5.
  if (!ok || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
    return false;
  // v is not negative here, so the negation cannot overflow. "-0x10" gives -16, and "-2147483648"
  // still passes the range test below.
  const qlonglong signedValue = negative ? -v : v;
  // Hexadecimal texts cover the full 32 bits ("0xFFFFFFFF" is -1), as colours need.
  if (base == 16 && !negative && v <= 0xFFFFFFFFLL) {
    value = static_cast<int>(static_cast<quint32>(v));
    return true;
  }
  if (signedValue < INT_MIN || signedValue > INT_MAX)
    return false;
  value = static_cast<int>(signedValue);
  return true;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
  const TLine* line = FindEntry(section, key);
  int value = 0;
  return line && ParseIniInteger(line->fValue, value) ? value : def;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
  const TLine* line = FindEntry(section, key);
  // An empty value counts as missing and yields the default without a parse attempt.
  if (!line || line->fValue.trimmed().isEmpty())
    return def;
  try {
    return StrToFloatAnySeparator(line->fValue);
  } catch (const std::exception&) {
    return def;
  }
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
  // The default travels through ReadInteger as 1 or 0, so a missing or unparsable value comes back
  // as def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// Creates the section at the end of the file when it is missing, changes the first matching key in
// place, or adds a new one.
void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
  const QString text = EncodeValue(value);
  TSection* s = FindSection(section);
  if (!s) {
    fSections.push_back({section, {}});
    // Points into the vector after the push_back, which may have moved the sections.
    s = &fSections.back();
  }
  if (TLine* line = const_cast<TLine*>(FindEntry(*s, key))) {
    // An equal value leaves the line exactly as read: "a = 1" keeps its spaces when 1 is written
    // again. Clearing fRaw makes Text rebuild the line, so writing 2 gives "a=2", with the key
    // still spelled as in the file.
    if (line->fValue != text) {
      line->fValue = text;
      line->fRaw.clear();
    }
    return;
  }
  // New keys go after the section's last entry, before its trailing blank lines.
  auto pos = s->fLines.end();
  // Steps back over blank lines only; a trailing comment stops the walk, and the new key then goes
  // after it.
  while (pos != s->fLines.begin() && !(pos - 1)->IsEntry() && (pos - 1)->fRaw.trimmed().isEmpty())
    --pos;
  TLine line;
  line.fKey = key;
  line.fValue = text;
  s->fLines.insert(pos, std::move(line));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
  WriteString(section, key, QString::number(value));
}

QString TIniFile::FloatToIniText(double value)
{
  // QString::number ignores the locale, so the separator is a point. The shortest precision stores
  // 0.1 as "0.1" rather than a long run of digits.
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
  WriteString(section, key, FloatToIniText(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const
{
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
  return FindEntry(section, key) != nullptr;
}

QStringList TIniFile::Sections() const
{
  QStringList names;
  // A section name that occurs twice, even in different case, is listed once in its first
  // spelling.
  for (const TSection& s : fSections)
    if (!names.contains(s.fName, Qt::CaseInsensitive))
      names << s.fName;
  return names;
}

QStringList TIniFile::Keys(const QString& section) const
{
  QStringList keys;
  if (const TSection* s = FindSection(section))
    for (const TLine& line : s->fLines)
      if (line.IsEntry())
        keys << line.fKey;
  return keys;
}

// Values are decoded here, so one item can contain line breaks when the stored value holds \n
// escapes.
QStringList TIniFile::SectionValues(const QString& section) const
{
  QStringList values;
  if (const TSection* s = FindSection(section))
    for (const TLine& line : s->fLines)
      if (line.IsEntry())
        values << line.fKey + QLatin1Char('=') + DecodeValue(line.fValue);
  return values;
}

void TIniFile::EraseSection(const QString& section)
{
  // Removes each section of the name with its comments and blank lines; if only the first went, a
  // later one would take its place in lookups.
  std::erase_if(fSections, [&](const TSection& s) { return SameName(s.fName, section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
  if (TSection* s = FindSection(section))
    std::erase_if(s->fLines, [&](const TLine& l) { return l.IsEntry() && SameName(l.fKey, key); });
}

void TIniFile::Clear()
{
  fPrelude.clear();
  fSections.clear();
}

void TIniFile::WriteStringValue(const QString& fileName, const QString& section, const QString& key,
                                const QString& value, TIniEncoding encoding)
{
  // Loading right before the change keeps the time short in which another writer's keys could be
  // overwritten.
  TIniFile ini(fileName, encoding);
  // The first setting saved into a damaged file writes it anew.
  if (IsDamagedFile(fileName))
    ini.Clear();
  ini.WriteString(section, key, value);
  ini.UpdateFile();
}

bool TIniFile::AutoWriteStringValue(const QString& fileName, const QString& section, const QString& key,
                                    const QString& value, TIniEncoding encoding)
{
  TIniFile ini(fileName, encoding);
  // Two tests are needed: Damage covers this load, IsDamagedFile a report made earlier in the run,
  // even if the file reads well now. A failed save still raises EIniWriteError.
  if (!ini.Damage().isEmpty() || IsDamagedFile(fileName))
    return false;
  ini.WriteString(section, key, value);
  ini.UpdateFile();
  return true;
}

void TIniFile::WriteIntegerValue(const QString& fileName, const QString& section, const QString& key,
                                 int value, TIniEncoding encoding)
{
  WriteStringValue(fileName, section, key, QString::number(value), encoding);
}

void TIniFile::WriteFloatValue(const QString& fileName, const QString& section, const QString& key,
                               double value, TIniEncoding encoding)
{
  WriteStringValue(fileName, section, key, FloatToIniText(value), encoding);
}

void TIniFile::WriteBoolValue(const QString& fileName, const QString& section, const QString& key,
                              bool value, TIniEncoding encoding)
{
  WriteStringValue(fileName, section, key, value ? QStringLiteral("1") : QStringLiteral("0"), encoding);
}
