#include "map/view/TouchAlign.h"

#include "support/Files.h"
#include "support/IniFile.h"

namespace {
const QString kSection = QStringLiteral("Touch Align");
const QString kRadiusKey = QStringLiteral("Radius");
} // namespace

TTouchAlign::TTouchAlign() : TTouchAlign(GetIniFileName(QStringLiteral("Terivane"))) {}

TTouchAlign::TTouchAlign(const QString& settingsFileName) : fSettingsFileName(settingsFileName)
{
  const TIniFile ini(fSettingsFileName);
  TTouchAlignState::SetPixelRadius(ini.ReadInteger(kSection, kRadiusKey, kDefaultPixelRadius));
}

TTouchAlign::~TTouchAlign() = default;

void TTouchAlign::SetPixelRadius(std::int32_t radius)
{
  if (radius == PixelRadius())
    return;
  TTouchAlignState::SetPixelRadius(radius);
  // The file on disk is the one store of the process: reload, change the one
  // key, save.
  try {
    TIniFile::WriteIntegerValue(fSettingsFileName, kSection, kRadiusKey, radius);
  } catch (...) {
  }
}
