// From the start of the program's process to its first painted map, on the
// default county geography and on the national zip-code cells built the same
// way. Each geography is installed into a scratch data root before timing;
// every iteration starts this executable again as the program (the same
// start-up: installation check, splash, main window, message loop), which
// reports its first painted map on its output, then checks that the map it
// painted filled the window and showed the geography's units.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstring>
#include <memory>

#include "app/MainForm.h"
#include "bench/common/BenchSupport.h"
#include "app/MapPaintBox.h"
#include "app/StartUp.h"
#include "widgets/ErrorReport.h"
#include "geometry/Shapefile.h"
#include "map/layers/MapLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/GeographyHeader.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/ParallelWorkers.h"
#include "support/Preferences.h"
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
        // Checked after the report: the map that was painted fills the
        // window and shows the geography's units in the unassigned colour.
        const bool shown = ShowsUnits(*form, *static_cast<QWidget*>(watched));
        form->SetProjectDirty(false);
        QApplication::exit(shown ? 0 : kNoUnitsShown);
      }
    return true;
  }

  static constexpr int kNoUnitsShown = 3;

private:
  // At least nine in ten units whose location lies in the window show the
  // unassigned colour there (the rest may lie under a boundary line).
  static bool ShowsUnits(TMainForm& form, const QWidget& paintBox)
  {
    const QImage& map = form.CurrentMapPicture();
    const TMapZoom* zoom = form.MapZoom();
    if (map.isNull() || !zoom || map.size() != paintBox.size() || paintBox.width() < 400 || paintBox.height() < 300)
      return false;
    const QRgb unassigned = LayerColor(form.Preferences().UnassignedColor()).rgb();
    int inside = 0, shown = 0;
    const TAlignmentZipcodes& units = form.Alignment()->Zipcode();
    for (std::int32_t i = 0; i < units.Count(); ++i) {
      const TGeoPoint& at = units.Zipcode(i)->Location();
      const int x = zoom->LongitudeToX(at.Longitude()), y = zoom->LatitudeToY(at.Latitude());
      if (!map.rect().contains(x, y))
        continue;
      ++inside;
      shown += map.pixel(x, y) == unassigned ? 1 : 0;
    }
    QTextStream(stderr) << shown << " of " << inside << " units shown\n";
    return inside > 100 && shown * 10 >= inside * 9;
  }

  bool fDone = false;
};

int RunProgramChild(int argc, char** argv)
{
  TApplication application(argc, argv);
  const TParallelWorkersScope workers;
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
  TBaseGeographySettings settings = CountyGeographySettings(DefaultSourceDataFolder());
  settings.fPolygonFile = shapefile;
  settings.fPolygonID = 0;
  settings.fPolygonName = 1;
  settings.fDescription = QStringLiteral("US Zip Voronoi");
  settings.fShapeTypeID = QStringLiteral("USZIPVORONOI");
  settings.fShapeName = QStringLiteral("Zip Code");
  settings.fShapeNamePlural = QStringLiteral("Zip Codes");
  settings.fCopyright = QStringLiteral("GeoNames (CC BY 4.0); US Census Bureau");
  const TBuiltGeography built = BuildGeography(settings);
  const QString us = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("US/US Zip Voronoi/");
  QDir().mkpath(us);
  SaveBuiltGeography(built, us + QStringLiteral("US Zip Voronoi.gbf"));
  WriteCountyZoom(us + QStringLiteral("Zoom.ini"));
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
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      state.SkipWithError("the first painted map did not show the geography");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// The scratch data root of one geography: a temporary folder, or with
// TERIVANE_BENCH_ROOT set, a kept folder under it (for profiling the program
// on the same data), installed only when it is not there yet.
class TBenchRoot {
public:
  explicit TBenchRoot(const QString& name)
  {
    const QByteArray kept = qgetenv("TERIVANE_BENCH_ROOT");
    fPath = kept.isEmpty() ? fTemporary.path() : QString::fromLocal8Bit(kept) + QLatin1Char('/') + name;
    fFresh = kept.isEmpty() || !QFileInfo::exists(fPath + QStringLiteral("/installed"));
  }
  const QString& Path() const { return fPath; }
  // Runs install with the data root pointed at the folder, unless it is kept
  // from an earlier run.
  template <class F> void Install(F install)
  {
    if (!fFresh)
      return;
    QDir().mkpath(fPath);
    SetDataRoot(fPath);
    install();
    TurnOffStartDialogs();
    SetDataRoot(QString());
    QFile mark(fPath + QStringLiteral("/installed"));
    mark.open(QIODevice::WriteOnly);
  }

private:
  QTemporaryDir fTemporary;
  QString fPath;
  bool fFresh = true;
};

void BM_FirstPaintedMapCounties(benchmark::State& state)
{
  TBenchRoot root(QStringLiteral("counties"));
  root.Install([] { InstallDataFiles(DefaultSourceDataFolder()); });
  TimeFirstPaintedMap(state, root.Path());
}
BENCHMARK(BM_FirstPaintedMapCounties)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FirstPaintedMapZipVoronoi(benchmark::State& state)
{
  const QString shapefile = SharedData(QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp"));
  if (!QFileInfo::exists(shapefile)) {
    state.SkipWithError("us-zip-voronoi not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  TBenchRoot root(QStringLiteral("zip-voronoi"));
  root.Install([&] { InstallZipVoronoiGeography(shapefile); });
  TimeFirstPaintedMap(state, root.Path());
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
  return RunBenchmarks(argc, argv);
}
