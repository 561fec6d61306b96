#include "support/Json.h"

#include "support/JsonMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the ASCII test reads UTF-16 units in host order");

void JsonAssertFailed(const char* expression)
{
  throw EJsonError(std::string("JSON error: ") + expression);
}

TJsonDocument JsonParse(const QByteArray& text, const QString& source)
{
  std::size_t skip = 0;
  if (text.startsWith("\xEF\xBB\xBF"))
    skip = 3;
  TJsonDocument doc;
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.constData() + skip, std::size_t(text.size()) - skip);
  if (doc.HasParseError()) {
    const QString where = source.isEmpty() ? QStringLiteral("JSON text") : source;
    throw EJsonError(QStringLiteral("%1: invalid JSON at offset %2: %3")
                         .arg(where)
                         .arg(qulonglong(doc.GetErrorOffset() + skip))
                         .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())))
                         .toStdString());
  }
  return doc;
}

TJsonWriter::TJsonWriter(bool pretty, unsigned indentWidth)
{
  if (pretty) {
    fPretty = std::make_unique<rapidjson::PrettyWriter<TJsonOutput>>(fBuffer);
    fPretty->SetIndent(' ', indentWidth);
  } else {
    fCompact = std::make_unique<rapidjson::Writer<TJsonOutput>>(fBuffer);
  }
}

TJsonWriter::~TJsonWriter() = default;

void TJsonWriter::Check(bool ok, const char* what)
{
  if (!ok) {
    std::string message = std::string("Cannot write JSON ") + what;
    if (!fLastKey.empty())
      message += " for member \"" + fLastKey + "\"";
    throw EJsonError(message);
  }
}

#define TV_JSON_CALL(call) (fPretty ? fPretty->call : fCompact->call)

void TJsonWriter::StartObject() { Check(TV_JSON_CALL(StartObject()), "object"); }
void TJsonWriter::EndObject() { Check(TV_JSON_CALL(EndObject()), "end of object"); }
void TJsonWriter::StartArray() { Check(TV_JSON_CALL(StartArray()), "array"); }
void TJsonWriter::EndArray() { Check(TV_JSON_CALL(EndArray()), "end of array"); }

void TJsonWriter::Key(const char* name)
{
  fLastKey = name;
  Check(TV_JSON_CALL(Key(name)), "key");
}

// UTF-8 of the text in fScratch: plain ASCII is copied without a temporary,
// four units at a time. The units are read through a view: QString::utf16()
// reallocates a string that holds literal data, and the writers of a save
// read one model string from several threads at once.
const std::string& TJsonWriter::Utf8(const QString& string)
{
  const QStringView text(string);
  const qsizetype n = text.size();
  const char16_t* units = text.utf16();
  fScratch.resize(std::size_t(n));
  char* out = fScratch.data();
  std::uint64_t high = 0;
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t four;
    std::memcpy(&four, units + i, 8);
    high |= four;
    const auto bytes = std::uint32_t((four & 0xFF) | ((four >> 8) & 0xFF00) | ((four >> 16) & 0xFF0000) |
                                     ((four >> 24) & 0xFF000000));
    std::memcpy(out + i, &bytes, 4);
  }
  for (; i < n; ++i) {
    high |= units[i];
    out[i] = char(units[i]);
  }
  if (high & 0xFF80FF80FF80FF80ull) {
    const QByteArray utf8 = text.toUtf8();
    fScratch.assign(utf8.constData(), std::size_t(utf8.size()));
  }
  return fScratch;
}

void TJsonWriter::Key(const QString& name)
{
  fLastKey = Utf8(name);
  Check(TV_JSON_CALL(Key(fLastKey.data(), rapidjson::SizeType(fLastKey.size()), true)), "key");
}

void TJsonWriter::String(const QString& value)
{
  const std::string& utf8 = Utf8(value);
  Check(TV_JSON_CALL(String(utf8.data(), rapidjson::SizeType(utf8.size()), true)), "string");
}

void TJsonWriter::Int(std::int32_t value) { Check(TV_JSON_CALL(Int(value)), "integer"); }
void TJsonWriter::Uint(std::uint32_t value) { Check(TV_JSON_CALL(Uint(value)), "integer"); }
void TJsonWriter::Int64(std::int64_t value) { Check(TV_JSON_CALL(Int64(value)), "integer"); }

void TJsonWriter::Double(double value)
{
  // RapidJSON refuses NaN and infinities; the message says which value.
  if (!TV_JSON_CALL(Double(value)))
    Check(false, ("number " + std::to_string(value)).c_str());
}

void TJsonWriter::Bool(bool value) { Check(TV_JSON_CALL(Bool(value)), "Boolean"); }
void TJsonWriter::Null() { Check(TV_JSON_CALL(Null()), "null"); }
void TJsonWriter::RawValue(const char* json, std::size_t length)
{
  if (length == 0)
    return;
  // The writer places the separator; the text itself is copied in one go.
  Check(TV_JSON_CALL(RawValue(json, 0, rapidjson::kObjectType)), "value");
  fBuffer.Append(json, length);
}

bool TJsonWriter::IsComplete() const { return TV_JSON_CALL(IsComplete()); }

#undef TV_JSON_CALL

QByteArray TJsonWriter::Text() const { return fBuffer.Text(); }

void TJsonOutput::Grow(std::size_t more)
{
  const qsizetype used = fCursor - fBase;
  const qsizetype capacity = std::max({fData.size() * 2, used + qsizetype(more), qsizetype(64 * 1024)});
  // A new block, advised before the text so far is copied in: grown in place,
  // the copy would land on small pages and fault on every one of them. A text
  // handed out keeps its own block.
  QByteArray grown(capacity, Qt::Uninitialized);
  AdviseHugePages(grown.data(), capacity);
  if (used > 0)
    std::memcpy(grown.data(), fBase, std::size_t(used));
  fData = std::move(grown);
  fBase = fData.data();
  fCursor = fBase + used;
  fEnd = fBase + capacity;
}

void TJsonOutput::Append(const char* data, std::size_t length)
{
  Reserve(length);
  std::memcpy(fCursor, data, length);
  fCursor += length;
}

QByteArray TJsonOutput::Text() const
{
  if (!fBase)
    return QByteArray();
  fData.truncate(fCursor - fBase);
  fEnd = fCursor;
  return fData;
}
