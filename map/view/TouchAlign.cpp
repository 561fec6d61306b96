#include "map/view/TouchAlign.h"

#include "support/Files.h"
#include "support/IniFile.h"

namespace {
const QString kSection = QStringLiteral("Touch Align");
const QString kRadiusKey = QStringLiteral("Radius");
} // namespace

TTouchAlign::TTouchAlign() : TTouchAlign(GetIniFileName(QStringLiteral("Terivane"))) {}

TTouchAlign::TTouchAlign(const QString& settingsFileName)
  : fInScope(std::make_unique<TZipcodeSet>()), fSelectedZips(std::make_unique<TTerritoryZips>()),
    fSelectedAccounts(std::make_unique<TTerritoryAccounts>()),
    fSelectedTerritories(std::make_unique<TSimpleTerritoryList>()), fSettingsFileName(settingsFileName)
{
  const TIniFile ini(fSettingsFileName);
  fPixelRadius = ini.ReadInteger(kSection, kRadiusKey, kDefaultPixelRadius);
}

TTouchAlign::~TTouchAlign() = default;

void TTouchAlign::SetPixelRadius(std::int32_t radius)
{
  if (radius == fPixelRadius)
    return;
  fPixelRadius = radius;
  // The file on disk is the one store of the process: reload, change the one
  // key, save.
  try {
    TIniFile::WriteIntegerValue(fSettingsFileName, kSection, kRadiusKey, radius);
  } catch (...) {
  }
}
