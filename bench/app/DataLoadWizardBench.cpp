// The data-load wizard after the user chose a file of 100,000 account rows:
// the time until the wizard shows its mapping page, and until the first
// window of feedback (the progress window while the file is read).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <memory>

#include "bench/app/VoronoiWindow.h"
#include "bench/geography/DataLoadTables.h"
#include "geography/ui/DataLoadForm.h"
#include "model/BaseGeography.h"
#include "project/Project.h"

namespace {

// Notes when the first window of the application is shown.
class TFirstShown : public QObject {
public:
  explicit TFirstShown(const QElapsedTimer& clock) : fClock(clock) { qApp->installEventFilter(this); }
  ~TFirstShown() override { qApp->removeEventFilter(this); }
  double Milliseconds() const { return fMilliseconds; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Show && fMilliseconds < 0)
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
        fMilliseconds = double(fClock.nsecsElapsed()) / 1e6;
    return false;
  }

private:
  const QElapsedTimer& fClock;
  double fMilliseconds = -1;
};

void RunWizardShown(benchmark::State& state, const QString& file)
{
  if (!VoronoiDataRootReady(state))
    return;
  if (!data_load_bench::Tables().fError.isEmpty()) {
    state.SkipWithError(data_load_bench::Tables().fError.toStdString().c_str());
    return;
  }
  TBaseGeography entry;
  entry.SetFileName(Voronoi().fFileName);
  TProject project;
  project.LoadBaseGeography(entry);
  double feedback = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const TFirstShown first(clock);
    auto form = std::make_unique<TDataLoadForm>();
    if (!form->Prepare(&project, file, nullptr)) {
      state.SkipWithError("the file could not be opened");
      return;
    }
    form->show();
    QApplication::processEvents();
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    feedback = std::max(feedback, first.Milliseconds());
    form->close();
    form.reset();
    QApplication::processEvents();
  }
  state.counters["first_feedback_ms"] = feedback;
}

// Target: the wizard within 0.3 s, or a progress window at once.
void BM_DataLoadWizardShownCsv(benchmark::State& state) { RunWizardShown(state, data_load_bench::Tables().fCsv); }
BENCHMARK(BM_DataLoadWizardShownCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_DataLoadWizardShownXlsx(benchmark::State& state) { RunWizardShown(state, data_load_bench::Tables().fXlsx); }
BENCHMARK(BM_DataLoadWizardShownXlsx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

// main(): StartUpBench.cpp (the offscreen application).
