#pragma once
// What the main-window benchmarks on the national zip-code cells share: a
// data root whose only geography is the cells, the window shown with a map
// of a given size, mouse events sent to the map, and percentiles of the
// samples taken.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "bench/common/BenchSupport.h"
#include "bench/model/VoronoiGeography.h"
#include "geometry/GeoBox.h"
#include "geometry/Projection.h"
#include "map/zoom/MapZoom.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "tools/GeographyBuild.h"

// Shows the window with its map the given size. The offscreen screen is
// small and a window is first kept inside it, so the size is set once shown,
// with the ribbon, panels and status bar added.
inline void ShowWithMapSize(TMainForm& form, const QSize& map)
{
  form.show();
  QApplication::processEvents();
  for (int i = 0; i < 3 && form.MapPaintBox()->size() != map; ++i) {
    form.resize(form.size() + map - form.MapPaintBox()->size());
    QApplication::processEvents();
  }
}

// A data root whose only geography is the national zip-code cells. Windows
// made on it start on the default project: the first-run wizard and the
// welcome dialog are modal and would wait for a user.
struct TVoronoiDataRoot {
  QTemporaryDir fRoot;
  QString fError;

  TVoronoiDataRoot()
  {
    SetDataRoot(fRoot.path());
    InstallDataFiles(DefaultSourceDataFolder());
    TurnOffStartDialogs();
    const QDir us(GetDataFolder(QStringLiteral("Terivane")) + QLatin1String(kCountyGeographyFolder));
    for (const QString& name : us.entryList({QStringLiteral("*.gbf"), QStringLiteral("*.cbf")}, QDir::Files))
      QFile::remove(us.filePath(name));
    if (!Voronoi().fError.isEmpty())
      fError = Voronoi().fError;
    else if (!QFile::copy(Voronoi().fFileName, us.filePath(QStringLiteral("ZipVoronoi.gbf"))))
      fError = "cannot install the zip-code cells";
  }
};

// Points the data root at the one national data root, made on first use;
// false, with the benchmark skipped, when it could not be made.
inline bool VoronoiDataRootReady(benchmark::State& state)
{
  static TVoronoiDataRoot root;
  if (!root.fError.isEmpty()) {
    state.SkipWithError(root.fError.toStdString().c_str());
    return false;
  }
  SetDataRoot(root.fRoot.path());
  return true;
}

// The one T of the run (a window with its project), made on first use and
// freed when the benchmarks have run; null, with the benchmark skipped, when
// its fError says why it could not be made.
template <class T> T* KeptForRun(benchmark::State& state)
{
  static T* object = nullptr;
  if (!object) {
    object = new T;
    AtBenchmarksEnd([] {
      delete object;
      object = nullptr;
    });
  }
  if (!object->fError.isEmpty()) {
    state.SkipWithError(object->fError.toStdString().c_str());
    return nullptr;
  }
  return object;
}

inline double Percentile(std::vector<double> v, double p)
{
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

inline void SendMouse(QWidget* box, QEvent::Type type, const QPoint& p, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  QMouseEvent event(type, QPointF(p), QPointF(box->mapToGlobal(p)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
  QApplication::sendEvent(box, &event);
}

// Zooms the window's map to a box of degrees and repaints it.
inline void ZoomMapTo(TMainForm& form, double west, double south, double east, double north)
{
  TGeoBox box;
  box.Assign(west, LatitudeToMercator(south));
  box.Add(east, LatitudeToMercator(north));
  form.MapZoom()->SetZoom(box);
  form.RefreshView();
  form.MapPaintBox()->repaint();
}

// A drag's moves with the left button held, each followed by the repaint it
// asks for; each move's milliseconds join moves. Returns the seconds of all.
inline double TimedMoves(QWidget* box, const std::vector<QPoint>& points, std::vector<double>& moves)
{
  QElapsedTimer total;
  total.start();
  for (const QPoint& p : points) {
    QElapsedTimer one;
    one.start();
    SendMouse(box, QEvent::MouseMove, p);
    box->repaint();
    moves.push_back(double(one.nsecsElapsed()) / 1e6);
  }
  return double(total.nsecsElapsed()) / 1e9;
}

// The counters of the moves' milliseconds: p50_ms, p95_ms and max_ms.
inline void SetMoveCounters(benchmark::State& state, const std::vector<double>& moves)
{
  state.counters["p50_ms"] = Percentile(moves, 0.50);
  state.counters["p95_ms"] = Percentile(moves, 0.95);
  state.counters["max_ms"] = Percentile(moves, 1.0);
}
