/*
 * Picks the root folder for program data: an override kept in a mutex-guarded global wins, then an
 * absolute XDG_DATA_HOME, then .local/share in the home folder.
 */
#include "support/DataRoot.h"

#include <QDir>
#include <QMutex>
#include <QStringList>

namespace {
QMutex gRootMutex;
QString gRootOverride;
}  // namespace

QString DataRoot()
{
  {
    QMutexLocker lock(&gRootMutex);
    if (!gRootOverride.isEmpty())
      return gRootOverride;
  }
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, since it would move with the working directory.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
    return QDir::cleanPath(xdg);
  return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

void SetDataRoot(const QString& root)
{
  QMutexLocker lock(&gRootMutex);
  // Made absolute at the time of the call, so a later change of working directory does not move
  // the root.
  gRootOverride = root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath());
}

bool ApplyDataRootArgument(QStringList& arguments)
{
  static const QString kSwitch = QStringLiteral("--data-root");
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    if (arg == kSwitch) {
      if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
        return false;
      SetDataRoot(arguments.at(i + 1));
      arguments.remove(i, 2);
      return true;
    }
    // The '=' belongs to the match, so "--data-rootX" is left in the list.
    if (arg.startsWith(kSwitch + QLatin1Char('='))) {
      const QString value = arg.mid(kSwitch.size() + 1);
      if (value.isEmpty())
        return false;
      SetDataRoot(value);
      arguments.removeAt(i);
      return true;
    }
  }
  return true;
}
