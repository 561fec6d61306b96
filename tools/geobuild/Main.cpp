// terivane-geobuild: builds the default county geography from the shapefile
// shipped with the sources and installs the data files that are missing.
//
//   terivane-geobuild --install [--data-root DIR] [--source DIR]
//   terivane-geobuild --build FILE.gbf [--source DIR]
//   terivane-geobuild --write-common DIR
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <exception>

#include "support/DataRoot.h"
#include "model/AlignmentZipcodes.h"
#include "tools/GeographyBuild.h"

namespace {

const char kUsage[] =
    "usage: terivane-geobuild --install [--data-root DIR] [--source DIR]\n"
    "       terivane-geobuild --build FILE.gbf [--source DIR]\n"
    "       terivane-geobuild --write-common DIR\n";

int Fail(const QString& text)
{
  QTextStream(stderr) << "terivane-geobuild: " << text << "\n";
  return 1;
}

// The value after a switch, removed from the arguments with it.
bool TakeValue(QStringList& args, const QString& name, QString& value)
{
  const qsizetype i = args.indexOf(name);
  if (i < 0)
    return true;
  if (i + 1 >= args.size())
    return false;
  value = args.at(i + 1);
  args.remove(i, 2);
  return true;
}

}  // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  args.removeFirst();
  if (!ApplyDataRootArgument(args))
    return Fail(QStringLiteral("--data-root needs a folder"));
  QString source = DefaultSourceDataFolder();
  QString build, common;
  if (!TakeValue(args, QStringLiteral("--source"), source) || !TakeValue(args, QStringLiteral("--build"), build) ||
      !TakeValue(args, QStringLiteral("--write-common"), common))
    return Fail(QStringLiteral("a switch lacks its value\n") + QLatin1String(kUsage));
  const bool install = args.removeAll(QStringLiteral("--install")) > 0;
  if (!args.isEmpty() || int(install) + int(!build.isEmpty()) + int(!common.isEmpty()) != 1) {
    QTextStream(stderr) << kUsage;
    return 2;
  }

  QTextStream out(stdout);
  try {
    if (install) {
      const TInstallReport report = InstallDataFiles(source);
      for (const QString& f : report.fInstalled)
        out << "Installed " << f << "\n";
    } else if (!build.isEmpty()) {
      QDir().mkpath(QFileInfo(build).absolutePath());
      QStringList dropped;
      const auto set = BuildCountyGeography(source, &dropped);
      if (!set->SaveBaseFile(build))
        return Fail(QStringLiteral("cannot write ") + build);
      WriteCountyZoom(QFileInfo(build).absolutePath() + QStringLiteral("/Zoom.ini"));
      out << "Wrote " << build << ": " << set->Count() << " units";
      if (!dropped.isEmpty())
        out << "; dropped without a shape: " << dropped.join(QStringLiteral(", "));
      out << "\n";
    } else {
      WriteCommonFiles(common);
      out << "Wrote the shared files into " << common << "\n";
    }
  } catch (const std::exception& e) {
    return Fail(QString::fromStdString(e.what()));
  }
  return 0;
}
