// terivane-geobuild: builds the default county geography from the shapefile
// shipped with the sources and installs the data files that are missing.
//
//   terivane-geobuild --install [--data-root DIR] [--source DIR]
//   terivane-geobuild --build FILE.gbf [--source DIR]
//   terivane-geobuild --build FILE.gbf --shapefile SHP --id FIELD --name FIELD
//                     [--country C] [--description D] [--copyright C] [--date D]
//                     [--version N] [--shape-name S] [--shape-plural S]
//                     [--example E] [--shape-type-id ID]
//   terivane-geobuild --write-common DIR
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <exception>

#include "support/DataRoot.h"
#include "geometry/Dbf.h"
#include "model/AlignmentZipcodes.h"
#include "tools/GeographyBuild.h"
#include "geography/GeographyBuild.h"

namespace {

const char kUsage[] =
    "usage: terivane-geobuild --install [--data-root DIR] [--source DIR]\n"
    "       terivane-geobuild --build FILE.gbf [--source DIR]\n"
    "       terivane-geobuild --build FILE.gbf --shapefile SHP --id FIELD --name FIELD [--country C]\n"
    "                         [--description D] [--copyright C] [--date D] [--version N] [--shape-name S]\n"
    "                         [--shape-plural S] [--example E] [--shape-type-id ID]\n"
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

// The settings of a shapefile named on the command line; the header values
// not given keep the builder's defaults.
bool ShapefileSettings(QStringList& args, TBaseGeographySettings& s, QString& error)
{
  QString shapefile, id, name, version;
  struct TOption {
    const char* fName;
    QString* fValue;
  } options[] = {{"--shapefile", &shapefile}, {"--id", &id}, {"--name", &name},
                 {"--country", &s.fCountry}, {"--description", &s.fDescription},
                 {"--copyright", &s.fCopyright}, {"--date", &s.fDateAsText}, {"--version", &version},
                 {"--shape-name", &s.fShapeName}, {"--shape-plural", &s.fShapeNamePlural},
                 {"--example", &s.fExample}, {"--shape-type-id", &s.fShapeTypeID}};
  s.fShapeName = QStringLiteral("Zip Code");
  s.fShapeNamePlural = QStringLiteral("Zip Codes");
  s.fExample = QStringLiteral("32779");
  for (const TOption& o : options)
    if (!TakeValue(args, QLatin1String(o.fName), *o.fValue)) {
      error = QStringLiteral("%1 needs a value").arg(QLatin1String(o.fName));
      return false;
    }
  if (shapefile.isEmpty())
    return true;
  if (id.isEmpty() || name.isEmpty()) {
    error = QStringLiteral("--shapefile needs --id and --name");
    return false;
  }
  s.fPolygonFile = shapefile;
  const QString dbfName = shapefile.chopped(4) + QStringLiteral(".dbf");
  TDBFReader dbf(dbfName);
  s.fPolygonID = dbf.GetFieldIndex(id);
  s.fPolygonName = dbf.GetFieldIndex(name);
  if (s.fPolygonID < 0 || s.fPolygonName < 0) {
    error = QStringLiteral("%1 lacks the field %2").arg(dbfName, s.fPolygonID < 0 ? id : name);
    return false;
  }
  bool ok = true;
  if (!version.isEmpty())
    s.fVersion = version.toInt(&ok);
  if (!ok || s.fVersion < 1) {
    error = QStringLiteral("--version needs a number above 0");
    return false;
  }
  if (s.fShapeTypeID.isEmpty())
    s.fShapeTypeID = RandomHexString(18);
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
  TBaseGeographySettings custom;
  QString error;
  try {
    if (!ShapefileSettings(args, custom, error))
      return Fail(error + QLatin1Char('\n') + QLatin1String(kUsage));
  } catch (const std::exception& e) {
    return Fail(QString::fromStdString(e.what()));
  }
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
      out.flush();
      for (const QString& c : report.fBuildCases)
        QTextStream(stderr) << c << "\n";
    } else if (!build.isEmpty()) {
      QDir().mkpath(QFileInfo(build).absolutePath());
      QStringList dropped;
      const TBuiltGeography built =
          custom.fPolygonFile.isEmpty() ? BuildCountyGeographyFull(source, &dropped) : BuildGeography(custom);
      SaveBuiltGeography(built, build);
      if (custom.fPolygonFile.isEmpty()) {
        WriteCountyZoom(QFileInfo(build).absolutePath() + QStringLiteral("/Zoom.ini"));
        WriteCountyIslands(IslandsFileBeside(build));
      }
      out << "Wrote " << build << ": " << built.fSet->Count() << " units";
      if (!dropped.isEmpty())
        out << "; dropped without a shape: " << dropped.join(QStringLiteral(", "));
      out << "\n";
      out.flush();
      // The build's report: every case on standard error.
      for (const QString& c : built.fReport.fCases)
        QTextStream(stderr) << c << "\n";
    } else {
      WriteCommonFiles(common);
      out << "Wrote the shared files into " << common << "\n";
    }
  } catch (const std::exception& e) {
    return Fail(QString::fromStdString(e.what()));
  }
  return 0;
}
