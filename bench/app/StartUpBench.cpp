// From the start of the program's process to its first painted map, on the
// default county geography and on the national zip-code cells built the same
// way. Each geography is installed into a scratch data root before timing;
// every iteration starts this executable again as the program (the same
// start-up: installation check, splash, main window, message loop), which
// reports its first painted map on its output.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstring>
#include <memory>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "app/StartUp.h"
#include "app/ui/ErrorReport.h"
#include "geometry/Shapefile.h"
#include "model/AlignmentZipcodes.h"
#include "model/GeographyHeader.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "tools/GeographyBuild.h"

namespace {

constexpr char kChildSwitch[] = "--first-painted-map";
constexpr char kPaintedLine[] = "painted";

// The program with a watcher on its event loop: the paint events of the map
// paint box are delivered by the watcher, and once one went through the map
// it writes one line and quits (before idle work runs).
class TFirstPaintWatcher : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (fDone || event->type() != QEvent::Paint || !qobject_cast<TMapPaintBox*>(watched))
      return false;
    static_cast<QObject*>(watched)->event(event);
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TMainForm*>(widget); form && form->PaintCount() > 0) {
        fDone = true;
        QTextStream(stdout) << kPaintedLine << Qt::endl;
        form->SetProjectDirty(false);
        QApplication::exit(0);
      }
    return true;
  }

private:
  bool fDone = false;
};

int RunProgramChild(int argc, char** argv)
{
  TApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeAt(1);  // the child switch
  QStringList parameters;
  if (!ProgramParameters(arguments, parameters))
    return 2;
  TFirstPaintWatcher watcher;
  application.installEventFilter(&watcher);
  return RunTerivane(parameters);
}

// The national zip-code cells as a base geography with its country outline
// and default view, and the shared files, under the data root.
void InstallZipVoronoiGeography(const QString& shapefile)
{
  TScriptedPrompts prompts;  // beeps of the unit build
  TPromptsScope scope(&prompts);
  WriteCommonFiles(GetDataFolder(QStringLiteral("Common")));  // the palettes the build reads
  TSHP shp;
  shp.LoadFromFile(shapefile, 0, 1);
  shp.MergeDuplicates(true);
  shp.CalculateAdjacents();
  TGeographyHeader header = CountyGeographyHeader();
  header.SetDescription(QStringLiteral("US Zip Voronoi"));
  header.SetShapeTypeID(QStringLiteral("USZIPVORONOI"));
  header.SetShapeName(QStringLiteral("Zip Code"));
  header.SetShapeNamePlural(QStringLiteral("Zip Codes"));
  header.SetCopyright(QStringLiteral("GeoNames (CC BY 4.0); US Census Bureau"));
  const std::unique_ptr<TAlignmentZipcodes> set = CreateBaseGeography(shp, header);
  const QString us = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("US/");
  QDir().mkpath(us);
  if (!set->SaveBaseFile(us + QStringLiteral("US Zip Voronoi.gbf")))
    throw std::runtime_error("cannot write the zip-code geography");
  WriteCountryOutlineOf(*set, us + QStringLiteral("US Zip Voronoi.cbf"));
  WriteCountyZoom(us + QStringLiteral("Zoom.ini"));
}

QString SharedData(const QString& relative)
{
  const QByteArray env = qgetenv("TERIVANE_SHARED_DATA");
  return (env.isEmpty() ? QString(TERIVANE_SHARED_DATA) : QString::fromLocal8Bit(env)) + QLatin1Char('/') + relative;
}

// Starts the program on the data root and times it until its first painted
// map.
void TimeFirstPaintedMap(benchmark::State& state, const QString& root)
{
  for (auto _ : state) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(kChildSwitch), QStringLiteral("--data-root"), root});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer stopwatch;
    stopwatch.start();
    child.start();
    bool painted = false;
    while (!painted && child.waitForReadyRead(60000))
      painted = child.readAllStandardOutput().contains(kPaintedLine);
    const double seconds = double(stopwatch.nsecsElapsed()) / 1e9;
    child.waitForFinished(60000);
    if (!painted) {
      state.SkipWithError("the program painted no map");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_FirstPaintedMapCounties(benchmark::State& state)
{
  QTemporaryDir root;
  SetDataRoot(root.path());
  InstallDataFiles(DefaultSourceDataFolder());
  SetDataRoot(QString());
  TimeFirstPaintedMap(state, root.path());
}
BENCHMARK(BM_FirstPaintedMapCounties)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FirstPaintedMapZipVoronoi(benchmark::State& state)
{
  const QString shapefile = SharedData(QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp"));
  if (!QFileInfo::exists(shapefile)) {
    state.SkipWithError("us-zip-voronoi not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  QTemporaryDir root;
  SetDataRoot(root.path());
  InstallZipVoronoiGeography(shapefile);
  SetDataRoot(QString());
  TimeFirstPaintedMap(state, root.path());
}
BENCHMARK(BM_FirstPaintedMapZipVoronoi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
  if (argc > 1 && std::strcmp(argv[1], kChildSwitch) == 0)
    return RunProgramChild(argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the other benchmarks of this executable show windows
  QCoreApplication::setApplicationName(QStringLiteral("Terivane"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
