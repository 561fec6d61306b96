#pragma once
#include "support/JsonHelpers.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>

// Reads a settings file: true when it exists, parses and holds an object
// (then in doc). A missing file gives false; one that cannot be read, does
// not parse or holds no object, and a folder, link loop, device or file over
// kSettingsFileBound in its place, is reported once (ReportDamagedFile) and
// gives false, so its settings keep their defaults.
bool ReadJsonSettingsObject(const QString& fileName, TJsonDocument& doc);

// A whole-number setting: set when the member is a number that is a whole
// number in [min, max]; a fraction, a value out of range or a value of any
// other kind leaves var as it was, and is described in *faults when given.
void JsonReadSettingInteger(const TJsonValue& obj, std::int32_t& var, const char* name, std::int32_t min,
                            std::int32_t max, QStringList* faults = nullptr);
// A value as JSON text, cut after 40 characters, for a message.
QString JsonValueText(const TJsonValue& value);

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
