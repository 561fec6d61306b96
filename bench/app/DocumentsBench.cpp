// Opening and saving a national project through the main window: the zip-code
// cells of the shared data with 200,000 accounts in 500 territories, in both
// file forms. The project-level figures of the same files are in the project
// benchmarks, which free the opened project outside the timing. The window's
// open is timed until the opened map is painted and the project it replaced
// freed (the free follows the paint), as the user waits for it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "model/BaseGeography.h"
#include "project/Project.h"
#include "support/DataRoot.h"
#include "support/Prompts.h"
#include "tools/GeographyBuild.h"

namespace {

// A data root holding the default geography and the national cells, the
// national project saved in both forms, and a main window on that root.
struct TNationalWindow {
  QTemporaryDir fRoot;
  QString fCompressed;
  QString fPlain;
  QString fError;
  TScriptedPrompts fPrompts;
  std::unique_ptr<TPromptsScope> fScope;
  std::unique_ptr<TMainForm> fForm;

  TNationalWindow()
  {
    SetDataRoot(fRoot.path());
    InstallDataFiles(DefaultSourceDataFolder());
    TurnOffStartDialogs();
    const QString folder = TBaseGeographyList(false).DataFolder() + QStringLiteral("United States/ZIPVORONOI/");
    QDir().mkpath(folder);
    if (!QFile::copy(Voronoi().fFileName, folder + QStringLiteral("zip.gbf"))) {
      fError = QStringLiteral("cannot install the national cells");
      return;
    }
    TBaseGeographyList catalogue(false);
    TBaseGeography* base = catalogue.Find(QStringLiteral("United States"), QStringLiteral("ZIPVORONOI"), 0, false);
    if (!base) {
      fError = QStringLiteral("the national cells are not in the catalogue");
      return;
    }
    fCompressed = fRoot.filePath(QStringLiteral("national.terivane"));
    fPlain = fRoot.filePath(QStringLiteral("national.json"));
    {
      TProject project;
      project.LoadBaseGeography(*base);
      FillNationalAlignment(project.Alignment());
      project.SaveFile(fCompressed);
      project.SaveJSON(fPlain);
    }
    fScope = std::make_unique<TPromptsScope>(&fPrompts);
    fForm = std::make_unique<TMainForm>(QStringList());
    fForm->resize(1920, 1080);
    fForm->show();
  }
  ~TNationalWindow()
  {
    if (fForm)
      fForm->SetProjectDirty(false);
    fForm.reset();
    SetDataRoot(QString());
  }
};

TNationalWindow* National(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return nullptr;
  return KeptForRun<TNationalWindow>(state);
}

// Counts the paints of a widget while it lives.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget* widget) : fWidget(widget) { widget->installEventFilter(this); }
  ~TPaintCounter() override { fWidget->removeEventFilter(this); }
  int Count() const { return fCount; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched == fWidget && event->type() == QEvent::Paint)
      ++fCount;
    return false;
  }

private:
  QWidget* fWidget;
  int fCount = 0;
};

// Runs the event loop until the window has freed the projects it replaced.
void WaitForFreeing(TMainForm& form)
{
  QElapsedTimer stopwatch;
  stopwatch.start();
  while (form.RetiredProjectCount() > 0 && stopwatch.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Open(benchmark::State& state, bool compressed)
{
  TNationalWindow* n = National(state);
  if (!n)
    return;
  const QString& file = compressed ? n->fCompressed : n->fPlain;
  for (auto _ : state) {
    const TPaintCounter paints(n->fForm->MapPaintBox());
    n->fForm->LoadFile(file);
    // The new map is painted and the replaced project freed after the open.
    WaitForFreeing(*n->fForm);
    state.PauseTiming();
    if (!n->fForm->Project() || n->fForm->Project()->FileName() != file ||
        n->fForm->Alignment()->Account().Count() != kAccounts)
      state.SkipWithError("the window did not open the project");
    else if (paints.Count() == 0)
      state.SkipWithError("the window did not paint the opened map");
    state.ResumeTiming();
  }
}

void Save(benchmark::State& state, bool compressed)
{
  TNationalWindow* n = National(state);
  if (!n)
    return;
  const QString& file = compressed ? n->fCompressed : n->fPlain;
  n->fForm->LoadFile(file);
  WaitForFreeing(*n->fForm);
  for (auto _ : state) {
    state.PauseTiming();
    n->fForm->SetProjectDirty(true);
    state.ResumeTiming();
    if (!n->fForm->actSaveExecute())
      state.SkipWithError("the window did not save the project");
  }
}

}  // namespace

// Target: within 0.3 s of the project-level open and save of the same files.
static void BM_WindowOpenCompressed(benchmark::State& state) { Open(state, true); }
BENCHMARK(BM_WindowOpenCompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_WindowOpenJson(benchmark::State& state) { Open(state, false); }
BENCHMARK(BM_WindowOpenJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_WindowSaveCompressed(benchmark::State& state) { Save(state, true); }
BENCHMARK(BM_WindowSaveCompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_WindowSaveJson(benchmark::State& state) { Save(state, false); }
BENCHMARK(BM_WindowSaveJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
