#pragma once
#include "support/JsonHelpers.h"

#include <QFile>
#include <QString>
#include <cstddef>
#include <string>

// Reads a settings file: true when it exists, parses and holds an object
// (then in doc); a missing or malformed file gives false.
inline bool ReadJsonSettingsObject(const QString& fileName, TJsonDocument& doc)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  try {
    doc = JsonParse(file.readAll(), file.fileName());
  } catch (const EJsonError&) {
    return false;
  }
  return doc.IsObject();
}

// An enumeration stored as the name of its member: unchanged when the member
// is missing, empty or not a string; fallback for a name that is not listed.
template <class TEnum, std::size_t N>
void JsonReadEnumName(const TJsonValue& obj, const char* name, const char* const (&names)[N], TEnum& var,
                      TEnum fallback)
{
  const TJsonValue* m = JsonMember(obj, name);
  if (!m || !m->IsString() || m->GetStringLength() == 0)
    return;
  const std::string text(m->GetString(), m->GetStringLength());
  for (std::size_t i = 0; i < N; ++i)
    if (text == names[i]) {
      var = TEnum(i);
      return;
    }
  var = fallback;
}
