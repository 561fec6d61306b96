/*
 * Loads settings files and reads whole-number settings from them, describing a value that does not
 * fit in a fault text instead of throwing.
 */
#include "support/JsonSettings.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <stdexcept>

#include "support/Prompts.h"

bool ReadJsonSettingsObject(const QString& fileName, TJsonDocument& doc)
{
  return ReadInstalledBytes(fileName, [&](const QByteArray& bytes) {
    TJsonDocument read = JsonParse(bytes, fileName);
    if (!read.IsObject())
      throw std::runtime_error("It holds no JSON object.");
    // Moved only after parsing and the object test, so a failed read leaves the caller's doc as it
    // was.
    doc = std::move(read);
  }, kSettingsFileBound);
}

void JsonReadSettingInteger(const TJsonValue& obj, std::int32_t& var, const char* name, std::int32_t min,
                            std::int32_t max, QStringList* faults)
{
  const TJsonValue* m = JsonMember(obj, name);
  if (!m)
    return;
  bool read = false;
  if (m->IsInt64() && m->GetInt64() >= min && m->GetInt64() <= max) {
    var = std::int32_t(m->GetInt64());
    read = true;
  } else if (m->IsDouble()) {
    const double value = m->GetDouble();
    // A whole number written as 4.0 is accepted, while 4.5 is not. The range is tested before the
    // cast, which would be undefined for a value such as 1e20.
    if (std::isfinite(value) && value == std::trunc(value) && value >= min && value <= max) {
      var = std::int32_t(value);
      read = true;
    }
  }
  if (!read && faults)
    *faults << QStringLiteral("\"%1\" holds %2, where a whole number from %3 to %4 belongs.")
                   .arg(QString::fromUtf8(name), JsonValueText(*m))
                   .arg(min)
                   .arg(max);
}

QString JsonValueText(const TJsonValue& value)
{
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  QString text = QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
  // Counts UTF-16 units; with the dots the text has at most 43.
  if (text.size() > 40)
    text = text.left(40) + QStringLiteral("...");
  return text;
}
