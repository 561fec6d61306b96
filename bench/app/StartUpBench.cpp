// From the main window's creation to its first painted map on the default
// county geography (installed into a scratch data root before timing).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "support/DataRoot.h"
#include "support/Prompts.h"
#include "tools/GeographyBuild.h"

namespace {

void BM_FirstPaintedMapCounties(benchmark::State& state)
{
  QTemporaryDir root;
  SetDataRoot(root.path());
  InstallDataFiles(DefaultSourceDataFolder());
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  for (auto _ : state) {
    TMainForm form({});
    form.resize(1920, 1080);
    form.show();
    const QImage picture = form.MapPaintBox()->grab().toImage();
    benchmark::DoNotOptimize(picture.constBits());
    state.PauseTiming();
    form.SetProjectDirty(false);
    state.ResumeTiming();
  }
  SetDataRoot(QString());
}
BENCHMARK(BM_FirstPaintedMapCounties)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Terivane"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
