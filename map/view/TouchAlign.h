#pragma once
#include <QString>
#include <cstdint>

#include "commands/TouchAlignState.h"

// The touch-align brush of a project: the stroke state the command center
// reads and fills, with the pixel radius kept in the program's settings file
// across runs.
class TTouchAlign : public TTouchAlignState {
public:
  // Reads [Touch Align] "Radius" of Terivane.ini in the program's data
  // folder (default 50).
  TTouchAlign();
  // The same with a given settings file (tests, tools).
  explicit TTouchAlign(const QString& settingsFileName);
  ~TTouchAlign() override;

  const QString& SettingsFileName() const { return fSettingsFileName; }

  // A changed radius is stored and written back to the settings file at
  // once (the file is re-read first, so other keys survive); a failed write
  // is ignored and the new radius stays in effect.
  void SetPixelRadius(std::int32_t radius) override;

  static constexpr std::int32_t kDefaultPixelRadius = 50;

private:
  QString fSettingsFileName;
};
