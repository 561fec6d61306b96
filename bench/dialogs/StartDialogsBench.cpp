// The new-project wizard, the find dialog and the task list on national
// data: the wizard opening and a new project from Finish to the painted map
// on the zip-code cells, one search over 200,000 accounts, and a refill of a
// task list of 1,000 tasks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "app/MainForm.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "dialogs/FindForm.h"
#include "dialogs/NewForm.h"
#include "dialogs/TaskListForm.h"
#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/BaseGeography.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

void BM_NewFormOpen(benchmark::State& state)
{
  if (!VoronoiDataRootReady(state))
    return;
  TBaseGeographyList catalogue(false);
  TPreferences preferences;
  for (auto _ : state) {
    TNewForm form;
    form.Prepare(catalogue, nullptr, preferences, nsNewProject);
    form.show();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_NewFormOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main window on the cells; New Project, with Finish pressed on the
// wizard, timed from Finish to the next painted map.
struct TNewProjectWindow {
  QString fError;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
  TNewProjectWindow()
  {
    fForm = std::make_unique<TMainForm>(QStringList());
    ShowWithMapSize(*fForm, QSize(1000, 700));
  }
};

void BM_NewProjectFinishToPaintedMap(benchmark::State& state)
{
  if (!VoronoiDataRootReady(state))
    return;
  TurnOffStartDialogs();
  auto* window = KeptForRun<TNewProjectWindow>(state);
  if (!window)
    return;
  TMainForm& form = *window->fForm;
  for (auto _ : state) {
    form.SetProjectDirty(false);
    QElapsedTimer clock;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* wizard = qobject_cast<TNewForm*>(QApplication::activeModalWidget())) {
        poll.stop();
        clock.start();
        wizard->Finish();
      }
    });
    poll.start(5);
    const int paints = form.PaintCount();
    form.actNewProjectExecute();
    while (form.PaintCount() == paints && clock.isValid() && clock.elapsed() < 30000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.SetIterationTime(clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0.0);
  }
}
BENCHMARK(BM_NewProjectFinishToPaintedMap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FindNational(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  static std::unique_ptr<TProject> project;
  if (!project) {
    project = std::make_unique<TProject>();
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    project->LoadBaseGeography(entry);
    FillNationalAlignment(project->Alignment());
    project->MapZoom().SetWidth(1000);
    project->MapZoom().SetHeight(700);
    project->MapZoom().ZoomToDefault(0);
    AtBenchmarksEnd([] { project.reset(); });
  }
  TMapSelection selection(&project->MapZoom(), &project->Alignment());
  TFindForm form;
  form.Prepare(*project, selection, [] {});
  // No zip code and no account holds the key: every name is compared.
  form.edtFind()->setText(QStringLiteral("no such name"));
  for (auto _ : state)
    form.Search();
}
BENCHMARK(BM_FindNational)->Unit(benchmark::kMillisecond);

void BM_TaskListRefill1000(benchmark::State& state)
{
  TTaskList tasks;
  for (int i = 0; i < 1000; ++i)
    tasks.Add(QStringLiteral("Call the account number %1 about the new territory").arg(i));
  TPreferences preferences;
  TTaskListForm form;
  form.Prepare(tasks, preferences);
  form.show();
  for (auto _ : state)
    form.FillGrid();
}
BENCHMARK(BM_TaskListRefill1000)->Unit(benchmark::kMillisecond);

}  // namespace
