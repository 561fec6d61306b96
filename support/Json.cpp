#include "support/Json.h"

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

TJsonWriter::TJsonWriter(bool pretty)
{
  if (pretty) {
    fPretty = std::make_unique<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(fBuffer);
    fPretty->SetIndent(' ', 2);
  } else {
    fCompact = std::make_unique<rapidjson::Writer<rapidjson::StringBuffer>>(fBuffer);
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

void TJsonWriter::Key(const QString& name)
{
  const QByteArray utf8 = name.toUtf8();
  fLastKey = utf8.toStdString();
  Check(TV_JSON_CALL(Key(utf8.constData(), rapidjson::SizeType(utf8.size()), true)), "key");
}

void TJsonWriter::String(const QString& value)
{
  const QByteArray utf8 = value.toUtf8();
  Check(TV_JSON_CALL(String(utf8.constData(), rapidjson::SizeType(utf8.size()), true)), "string");
}

void TJsonWriter::Int(std::int32_t value) { Check(TV_JSON_CALL(Int(value)), "integer"); }
void TJsonWriter::Uint(std::uint32_t value) { Check(TV_JSON_CALL(Uint(value)), "integer"); }
void TJsonWriter::Int64(std::int64_t value) { Check(TV_JSON_CALL(Int64(value)), "integer"); }

void TJsonWriter::Double(double value)
{
  // RapidJSON refuses NaN and infinities; the message says which value.
  Check(TV_JSON_CALL(Double(value)), ("number " + std::to_string(value)).c_str());
}

void TJsonWriter::Bool(bool value) { Check(TV_JSON_CALL(Bool(value)), "Boolean"); }
void TJsonWriter::Null() { Check(TV_JSON_CALL(Null()), "null"); }

bool TJsonWriter::IsComplete() const { return TV_JSON_CALL(IsComplete()); }

#undef TV_JSON_CALL

QByteArray TJsonWriter::Text() const { return QByteArray(fBuffer.GetString(), qsizetype(fBuffer.GetSize())); }
