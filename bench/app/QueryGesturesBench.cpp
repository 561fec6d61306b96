// One lasso move through the main window, end to end: the mouse event on the
// map adds its point, the selection step runs on the zip codes and accounts,
// and the repaint composes the map with the highlight and the lasso. The
// national zip-code cells are the geography (every zip code in one of 500
// territories, or none assigned), the map is zoomed to Pennsylvania and the
// lasso is a 300-point loop round most of the window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "geometry/GeoBox.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"

namespace {

constexpr int kPoints = 300;

void RunLassos(benchmark::State& state, bool assigned)
{
  if (!VoronoiDataRootReady(state))
    return;
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TMainForm form({});
  ShowWithMapSize(form, QSize(1920, 1080));
  if (assigned)
    AssignCompactTerritories(*form.Alignment(), 500);
  form.Commands()->Execute(QStringLiteral("actLassoSelect"));
  form.Commands()->Execute(QStringLiteral("actZipAccounts"));
  ZoomMapTo(form, -80.52, 39.72, -74.69, 42.27);  // Pennsylvania
  TMapPaintBox* box = form.MapPaintBox();
  // The zip codes the window shows.
  const TGeoBox& shown = form.MapZoom()->Box();
  int inside = 0;
  for (std::int32_t i = 0; i < form.Alignment()->Zipcode().Count(); ++i)
    inside += shown.PointInBox(form.Alignment()->Zipcode().Zipcode(i)->Location()) ? 1 : 0;

  // A loop about the centre, radii 42 % of the window, a little wavy.
  std::vector<QPoint> loop;
  const QPointF centre(box->width() / 2.0, box->height() / 2.0);
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * std::numbers::pi * i / kPoints;
    const double wave = 1 + 0.05 * std::sin(7 * a);
    loop.emplace_back(qRound(centre.x() + 0.42 * box->width() * wave * std::cos(a)),
                      qRound(centre.y() + 0.42 * box->height() * wave * std::sin(a)));
  }
  const std::vector<QPoint> path(loop.begin() + 1, loop.end());
  std::vector<double> moves;
  double selected = 0;
  for (auto _ : state) {
    SendMouse(box, QEvent::MouseButtonPress, loop.front());
    box->repaint();
    state.SetIterationTime(TimedMoves(box, path, moves) / double(path.size()));
    state.PauseTiming();
    selected += form.CurrentMapView()->Selected()->SelectedZips().Count();
    // Shift at the release: no window, the highlight goes.
    SendMouse(box, QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::ShiftModifier);
    box->repaint();
    state.ResumeTiming();
  }
  SetMoveCounters(state, moves);
  state.counters["zips_shown"] = inside;
  // Zip codes inside the closed lasso, on average.
  state.counters["selected"] = selected / double(std::max<std::int64_t>(1, state.iterations()));
  form.SetProjectDirty(false);
}

void BM_LassoMoveInTerritories(benchmark::State& state)
{
  RunLassos(state, true);
}
BENCHMARK(BM_LassoMoveInTerritories)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LassoMoveOverUnassigned(benchmark::State& state)
{
  RunLassos(state, false);
}
BENCHMARK(BM_LassoMoveOverUnassigned)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

// main(): StartUpBench.cpp (the offscreen application).
