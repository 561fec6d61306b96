/*
 * Runs the selected benchmarks inside a throwaway folder and supplies what they share: data paths,
 * a peak-memory reading and an application made on demand. RunBenchmarks points the environment at
 * that folder first, so that code run later finds it, and only then initializes and runs the
 * benchmarks. Objects kept across benchmarks go through the release list, which is worked off
 * before the application they may need is reset.
 */
#include "bench/common/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "support/DataRoot.h"
#include "support/ParallelWorkers.h"
#include "support/Preferences.h"

#ifndef TERIVANE_TEST_DATA
#define TERIVANE_TEST_DATA ""
#endif
#ifndef TERIVANE_SHARED_DATA
#define TERIVANE_SHARED_DATA ""
#endif

namespace {

std::unique_ptr<QGuiApplication>& Application()
{
  static std::unique_ptr<QGuiApplication> app;
  return app;
}

std::vector<std::function<void()>>& Releases()
{
  static std::vector<std::function<void()>> releases;
  return releases;
}

}  // namespace

double PeakRssMB()
{
  // The high-water mark the kernel keeps, which ResetPeakRss can start again.
  QFile status(QStringLiteral("/proc/self/status"));
  // A line "VmHWM: 204800 kB" loses its six-character label, is trimmed and cut at the space, and
  // 204800 / 1024 gives 200. Without the file or the line, getrusage supplies the peak.
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:"))
        return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void ResetPeakRss()
{
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly))
    refs.write("5");
}

QString SharedData(const QString& relative)
{
  const QByteArray env = qgetenv("TERIVANE_SHARED_DATA");
  const QString root = env.isEmpty() ? QStringLiteral(TERIVANE_SHARED_DATA) : QString::fromLocal8Bit(env);
  return QDir::cleanPath(root + QLatin1Char('/') + relative);
}

QString FixtureData(const QString& relative)
{
  return QStringLiteral(TERIVANE_TEST_DATA) + QLatin1Char('/') + relative;
}

void TurnOffStartDialogs()
{
  TPreferences preferences;
  preferences.SetShowWelcomeAtStart(false);
  preferences.SetFirstTime(false);
}

void EnsureApplication()
{
  // Qt allows one application object per process, so one that main made itself is kept.
  if (Application() || QGuiApplication::instance())
    return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  Application() = std::make_unique<QGuiApplication>(argc, argv);
}

void AtBenchmarksEnd(std::function<void()> release) { Releases().push_back(std::move(release)); }

int RunBenchmarks(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/terivane-bench-XXXXXX"));
  if (!scratch.isValid()) {
    fprintf(stderr, "cannot create a scratch folder in %s\n", qPrintable(QDir::tempPath()));
    return 1;
  }
  const QString root = scratch.filePath(QStringLiteral("root"));
  const QString temporary = scratch.filePath(QStringLiteral("tmp"));
  QDir().mkpath(root);
  QDir().mkpath(temporary);
  SetDataRoot(root);
  qputenv("XDG_DATA_HOME", root.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());
  // Set after the scratch folder is made, so temporary folders created from here on land inside
  // it.
  qputenv("TMPDIR", temporary.toLocal8Bit());

  {
    // As the program's main: the workers end while the libraries they used
    // are still loaded, before the application goes.
    const TParallelWorkersScope workers;
    TurnOffStartDialogs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Last registered, first released, so an object may depend on those registered before it.
    for (auto it = Releases().rbegin(); it != Releases().rend(); ++it)
      (*it)();
    Releases().clear();
  }
  Application().reset();
  SetDataRoot(QString());
  return 0;
}
