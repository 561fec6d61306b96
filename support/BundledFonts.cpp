/*
 * Loads the fonts built into the program on the first call and returns the same list of family
 * names every time, with call_once making concurrent first callers wait.
 */
#include "support/BundledFonts.h"

#include <QDir>
#include <QFontDatabase>
#include <mutex>

static void InitBundledFontResources() { Q_INIT_RESOURCE(BundledFonts); }

QStringList RegisterBundledFonts()
{
  static std::once_flag once;
  static QStringList families;
  std::call_once(once, [] {
    InitBundledFontResources();
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
      // Qt returns -1 for a font it cannot load; the rest still register.
      if (id < 0)
        continue;
      for (const QString& family : QFontDatabase::applicationFontFamilies(id))
        if (!families.contains(family))
          families << family;
    }
  });
  return families;
}
