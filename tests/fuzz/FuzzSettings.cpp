// The settings and shared files read at start-up (bundle: Terivane.ini,
// FormSize.ini, ColorStyles.ini, a style file, Color Palettes.json, User Color
// Palettes.json, MRU.json, Optimizer.json), each at its place in the data
// folders, then every reader of them. None of these readers raises: a damaged
// file is reported and its defaults used.
#include <QDir>
#include <QFile>
#include <QRect>

#include "FuzzSupport.h"
#include "model/ColorPalette.h"
#include "optimizer/OptCriteria.h"
#include "project/MRU.h"
#include "support/Files.h"
#include "support/FormSize.h"
#include "support/Preferences.h"
#include "views/ViewList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString program = GetDataFolder(QStringLiteral("Terivane"));
  const QString common = GetDataFolder(QStringLiteral("Common"));
  const QStringList paths{program + QStringLiteral("Terivane.ini"),      program + QStringLiteral("FormSize.ini"),
                          common + QStringLiteral("ColorStyles.ini"),    common + QStringLiteral("Fuzz.tsf"),
                          common + QStringLiteral("Color Palettes.json"), common + QStringLiteral("User Color Palettes.json"),
                          program + QStringLiteral("MRU.json"),          program + QStringLiteral("Optimizer.json")};
  // The shared folder holds only this input's files (a palette file set
  // aside would pile up otherwise).
  QDir(common).removeRecursively();
  QDir().mkpath(common);
  const std::vector<QByteArray> parts = FuzzSplit(data, size, int(paths.size()));
  for (qsizetype i = 0; i < paths.size(); ++i) {
    QFile::remove(paths[i]);
    QFile f(paths[i]);
    if (!parts[std::size_t(i)].isEmpty() &&
        (!f.open(QIODevice::WriteOnly) || f.write(parts[std::size_t(i)]) != parts[std::size_t(i)].size()))
      std::abort();
  }
  FuzzReadAs<>([&] {
    TPreferences preferences;
    if (preferences.ColorStyle().Count() > 0)
      preferences.ColorStyle().Current();
    RestoreFormPlacement(QStringLiteral("Terivane"), QRect(0, 0, 800, 600), true, paths[1]);
    SaveFormPlacement(QStringLiteral("Terivane"), QRect(0, 0, 640, 480), false, paths[1]);
    TViewList views;
    views.GetDefaultThematicStyle();
    TColorPaletteList palettes(QStringLiteral("Metro"));
    palettes.Current();
    TMRU mru(QStringLiteral("Terivane"), 20);
    TOptCriteria criteria;
    criteria.LoadFromFile(paths[7]);
  });
  return 0;
}
