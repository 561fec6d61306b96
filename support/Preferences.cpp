/*
 * Keeps the program's options in fields and mirrors them in an ini file. One table,
 * TV_PREFERENCE_KEYS, is expanded here three times: to fill the fields, to write the marked keys
 * and to define the setters. The constructor reads the settings, then the colour styles, and then
 * writes the settings back. Later changes go through SaveText, one key at a time, which fUpdating
 * silences; Save writes the whole marked set in one go.
 */
#include "support/Preferences.h"

#include <QFile>
#include <string_view>
#include <type_traits>

#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Prompts.h"
#include "support/System.h"

namespace {

enum TPreferenceMode { kNormal, kFieldOnly, kFixed };

template <class T>
constexpr int EnumCount()
{
  // Each count is the last enumerator plus one: dmTouchOptimize is 10, so modes 0 to 10 pass and
  // 11 does not. The final branch takes whatever type is left, so a new enumeration needs a branch
  // of its own or it is limited to the two values of the coordinate format.
  if constexpr (std::is_same_v<T, TDefaultMode>)
    return dmTouchOptimize + 1;
  else if constexpr (std::is_same_v<T, TQueryAction>)
    return qaOptimize + 1;
  else
    return llfMinutesSeconds + 1;
}

template <class T>
T ReadPreference(const TIniFile& ini, const QString& section, const QString& key, T def)
{
  if constexpr (std::is_same_v<T, bool>) {
    return ini.ReadBool(section, key, def);
  } else if constexpr (std::is_same_v<T, double>) {
    return ini.ReadFloat(section, key, def);
  } else if constexpr (std::is_same_v<T, QString>) {
    return ini.ReadString(section, key, def);
  } else if constexpr (std::is_enum_v<T>) {
    // Enumerations index tables: a value out of range takes the default.
    const int value = ini.ReadInteger(section, key, int(def));
    // The range is checked on the int, before the cast. The enumerations are one byte wide, so 256
    // cast first would turn into ordinal 0 and pass.
    return value >= 0 && value < EnumCount<T>() ? T(value) : def;
  } else if constexpr (std::is_same_v<T, TColor>) {
    return TColor(ini.ReadInteger(section, key, qint32(def)));
  } else {
    // Integers, and the raw byte of "Scope".
    return T(ini.ReadInteger(section, key, int(def)));
  }
}

QString PreferenceText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
QString PreferenceText(int value) { return QString::number(value); }
QString PreferenceText(std::uint8_t value) { return QString::number(value); }
QString PreferenceText(TColor value) { return QString::number(qint32(value)); }
QString PreferenceText(double value) { return TIniFile::FloatToIniText(value); }
QString PreferenceText(const QString& value) { return value; }
template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
QString PreferenceText(T value)
{
  return QString::number(int(value));
}

// The two setters that clamp their value.
template <class T>
T AdjustPreference(std::string_view, T value)
{
  return value;
}
double AdjustPreference(std::string_view name, double value)
{
  // These are the property names, which the setter macro turns into strings, not the ini keys, so
  // renaming a property in the table means renaming it here. SetZoomScale(1.0) stores 1.1;
  // SetMaxRadius(-5) stores 0.
  if (name == "ZoomScale")
    return qMax(value, 1.1);
  if (name == "MaxRadius")
    return qMax(0.0, value);
  return value;
}

// A settings file that cannot be written is reported once per run; the
// program goes on with the values in memory.
void ReportUnwritable(const QString& fileName)
{
  // One flag serves both files: once the styles file has been reported, the settings file no
  // longer is.
  static bool reported = false;
  if (reported)
    return;
  reported = true;
  Prompts().Message(TPromptKind::pkWarning, QStringLiteral("Settings"),
                    QStringLiteral("The settings file \"") + fileName +
                        QStringLiteral("\" cannot be written. Changed settings are kept until the "
                                       "program closes."));
}

}  // namespace

TPreferences::TPreferences()
    : TPreferences(GetIniFileName(QStringLiteral("Terivane")), TColorStyleList::DefaultFileName())
{
}

TPreferences::TPreferences(const QString& fileName, const QString& colorStylesFileName)
    : fFileName(fileName), fColorStylesFileName(colorStylesFileName)
{
  Load();
  // Whatever stands there, a link loop included, is not written over.
  const bool stylesExisted = InstalledPlaceExists(fColorStylesFileName);
  // A damaged styles file gives the default styles and is kept as it is.
  if (!ReadInstalledFile(fColorStylesFileName, [&] {
        fColorStyle = std::make_unique<TColorStyleList>(TIniFile(fColorStylesFileName));
      }))
    fColorStyle = std::make_unique<TColorStyleList>(fColorStylesFileName);
  if (!stylesExisted) {
    try {
      fColorStyle->Save();
    } catch (const EIniWriteError&) {
      ReportUnwritable(fColorStylesFileName);
    }
  }
  // Cleared directly, since SetUpdating(false) would call Save without the damage check that
  // follows.
  fUpdating = false;
  // A damaged settings file is not written over at start-up.
  if (!IsDamagedFile(fFileName) && !Save())
    ReportUnwritable(fFileName);
}

TPreferences::~TPreferences() = default;

void TPreferences::Load()
{
  const TIniFile ini(fFileName);
// Each line of the table becomes one assignment to its field. The mode is a constant, so a kFixed
// key such as "PastleColor" takes its default whatever the file holds, although Save still writes
// it.
#define TV_PREF_READ(kind, name, section, key, def, save, mode)                                  \
  if (mode == kFixed)                                                                            \
    f##name = def;                                                                               \
  else                                                                                           \
    f##name = ReadPreference<TV_PREF_TYPE_##kind>(ini, QStringLiteral(section), QStringLiteral(key), \
                                                  TV_PREF_TYPE_##kind(def));
  TV_PREFERENCE_KEYS(TV_PREF_READ)
#undef TV_PREF_READ
}

bool TPreferences::Save()
{
  // Reading the file again first keeps the keys that the table does not list, and those it marks
  // false for Save.
  TIniFile ini(fFileName);
#define TV_PREF_SAVE(kind, name, section, key, def, save, mode) \
  if (save)                                                     \
    ini.WriteString(QStringLiteral(section), QStringLiteral(key), PreferenceText(f##name));
  TV_PREFERENCE_KEYS(TV_PREF_SAVE)
#undef TV_PREF_SAVE
  return ini.TryUpdateFile();
}

#define TV_PREF_SETTER(kind, name, section, key, def, save, mode)              \
  void TPreferences::Set##name(TV_PREF_TYPE_##kind value)                       \
  {                                                                            \
    value = AdjustPreference(#name, value);                                    \
    if (value == f##name)                                                      \
      return;                                                                  \
    f##name = value;                                                           \
    if (mode != kFieldOnly)                                                    \
      SaveText(QStringLiteral(section), QStringLiteral(key), PreferenceText(value)); \
  }
TV_PREFERENCE_KEYS(TV_PREF_SETTER)
#undef TV_PREF_SETTER

void TPreferences::SetUpdating(bool value)
{
  // There is no nesting count: after two SetUpdating(true) calls the first SetUpdating(false) ends
  // the batch and saves, and a second one does nothing.
  if (value == fUpdating)
    return;
  fUpdating = value;
  if (!value)
    Save();
}

void TPreferences::SaveText(const QString& section, const QString& key, const QString& text)
{
  // The text is dropped here, not queued. A table setter has already put its value in the field,
  // where Save finds it; a SaveValue call has no field behind it.
  if (fUpdating)
    return;
  try {
    TIniFile::WriteStringValue(fFileName, section, key, text);
  } catch (const EIniWriteError&) {
    Prompts().Beep();
  }
}

void TPreferences::SaveValue(const QString& section, const QString& key, bool value)
{
  SaveText(section, key, PreferenceText(value));
}

void TPreferences::SaveValue(const QString& section, const QString& key, int value)
{
  SaveText(section, key, PreferenceText(value));
}

void TPreferences::SaveValue(const QString& section, const QString& key, TColor value)
{
  SaveText(section, key, PreferenceText(value));
}

void TPreferences::SaveValue(const QString& section, const QString& key, const QString& value)
{
  SaveText(section, key, value);
}

void TPreferences::SaveValue(const QString& section, const QString& key, const char* value)
{
  SaveText(section, key, QString::fromUtf8(value));
}

void TPreferences::SaveValue(const QString& section, const QString& key, double value)
{
  SaveText(section, key, PreferenceText(value));
}

void TPreferences::SetChartPreferences(IChartPreferencesTarget& chart) const
{
  using A = IChartPreferencesTarget;
  // This comes first because it replaces the canvas; a font name set on the old one would go with
  // it.
  chart.UsePlainCanvas();
  chart.SetTitleFont(fChartFont, fChartTitleColor);
  chart.SetAxisTitleFontName(A::caLeft, fChartFont);
  chart.SetAxisGridDotted(A::caLeft);
  chart.SetAxisTitleFontName(A::caBottom, fChartFont);
  chart.SetAxisGridDotted(A::caBottom);
  chart.SetAxisTitleFontName(A::caRight, fChartFont);
  chart.SetLegendFontName(fChartFont);
  chart.SetSeriesMarksFontName(fChartFont);
  chart.SetFootFont(fChartFont, clBlack);
  chart.SetCanvasFontName(fChartFont);
  for (A::TChartAxis axis : {A::caLeft, A::caRight, A::caBottom})
    chart.SetAxisTitleBold(axis, fChartBoldAxisLabels);
  chart.HideBackWallPen();
}

bool TPreferences::DefaultLowResourceMode(double memoryGB, bool x64)
{
  // The limit itself is not low: 3.5 GB without x64 gives true, 4.0 GB gives false, and x64 gives
  // false at any size.
  return memoryGB < 4.0 && !x64;
}

bool TPreferences::DefaultLowResourceMode()
{
  return DefaultLowResourceMode(GetPhysicalMemoryGB(), IsX64OperatingSystem());
}
