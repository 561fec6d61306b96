#include "support/JsonSettings.h"

#include <cmath>
#include <stdexcept>

#include "support/Prompts.h"

bool ReadJsonSettingsObject(const QString& fileName, TJsonDocument& doc)
{
  return ReadInstalledBytes(fileName, [&](const QByteArray& bytes) {
    TJsonDocument read = JsonParse(bytes, fileName);
    if (!read.IsObject())
      throw std::runtime_error("It holds no JSON object.");
    doc = std::move(read);
  });
}

void JsonReadSettingInteger(const TJsonValue& obj, std::int32_t& var, const char* name, std::int32_t min,
                            std::int32_t max)
{
  const TJsonValue* m = JsonMember(obj, name);
  if (!m || !m->IsNumber())
    return;
  if (m->IsInt64() || m->IsUint64()) {
    if (m->IsInt64() && m->GetInt64() >= min && m->GetInt64() <= max)
      var = std::int32_t(m->GetInt64());
    return;
  }
  const double value = m->GetDouble();
  if (std::isfinite(value) && value == std::trunc(value) && value >= min && value <= max)
    var = std::int32_t(value);
}
