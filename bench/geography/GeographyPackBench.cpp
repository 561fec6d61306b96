/*
 * Measures writing, installing and downloading geography packs. Writing and installing are set
 * against the zip and unzip programs, which do the same work in the same iteration, and only the
 * pack code's own seconds are reported as the iteration time. The big pack is built once and
 * shared through BigPack(), while the writer benchmark stages a smaller folder itself. The
 * download runs against a local https server and also records how long the event loop was held up.
 * Random data comes from fixed seeds, so file contents repeat from run to run.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <random>

#include "bench/common/BenchSupport.h"
#include "bench/model/VoronoiGeography.h"
#include "geography/GeographyPack.h"
#include "support/net/HttpFetcher.h"
#include "tests/common/HttpsTestServer.h"

namespace {

// Binary megabytes: 200 << 20 is 209,715,200 bytes. The 64-bit type keeps the products with this
// constant from overflowing.
constexpr std::int64_t kPackBytes = std::int64_t(200) << 20;
constexpr std::int64_t kDownloadBytes = std::int64_t(50) << 20;

// Resident and peak resident memory from /proc, in megabytes.
double StatusMB(const char* key)
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  // The key includes its colon, so what follows it is the number: "VmRSS:  204800 kB" gives 204800
  // / 1024 = 200. A key that is not found gives 0, as does an unreadable file.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Starts a new peak of resident memory at the current resident size.
void ResetPeakMemory()
{
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  // If the file cannot be opened nothing is reset, and a later VmHWM reading still includes
  // earlier peaks.
  if (refs.open(QIODevice::WriteOnly))
    refs.write("5");
}

// Coordinates of a random walk as doubles, which compress about as little
// as real road files do.
void WriteWalk(const QString& fileName, std::int64_t bytes, std::mt19937_64& rnd)
{
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot write " + fileName.toStdString());
  // 65,536 doubles make a block of 512 KiB.
  std::vector<double> block(1 << 16);
  std::normal_distribution<double> step(0, 1e-4);
  double x = -100, y = 40;
  // Only whole blocks are written, so sizes round up to a multiple of 512 KiB: a request for 600
  // KiB gives 1 MiB. The 16 MiB road files are exactly 32 blocks.
  for (std::int64_t done = 0; done < bytes; done += std::int64_t(block.size() * sizeof(double))) {
    // Even positions hold x and odd ones y, and both carry on across blocks, so the file is one
    // continuous walk.
    for (std::size_t i = 0; i < block.size(); i += 2) {
      block[i] = x += step(rnd);
      block[i + 1] = y += step(rnd);
    }
    file.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * sizeof(double)));
  }
}

// A pack of the voronoi geography as four versions and road files, about
// 200 MB, tagged and as a plain zip.
struct TBigPack {
  // Holds the stage while building and both archives afterwards, and deletes them when the object
  // goes.
  QTemporaryDir fDir;
  QString fPack, fPlain, fError;
  double fPackMB = 0;

  TBigPack()
  {
    // A missing base geography is passed on as this pack's own error, which the benchmark then
    // reports as its reason to skip.
    if (!Voronoi().fError.isEmpty()) {
      fError = Voronoi().fError;
      return;
    }
    // Exceptions become fError here. One that escaped the constructor would leave the static in
    // BigPack() uninitialised, and the next call would start the whole build again.
    try {
      const QString stage = fDir.filePath("stage");
      const QString folder = stage + "/US/Voronoi Cells";
      QDir().mkpath(folder);
      QDir().mkpath(stage + "/US/Cities & Roads");
      QString geography;
      for (int v = 1; v <= 4; ++v) {
        const QString copy = folder + QStringLiteral("/Voronoi Cells v%1.gbf").arg(v);
        QFile::copy(Voronoi().fFileName, copy);
        // After the loop this names version 4, the file handed to CollectPackFiles and
        // WriteGeographyPack.
        geography = copy;
      }
      // The four versions are copies of one file, so the size of one times four is their total.
      std::int64_t total = 4 * QFileInfo(geography).size();
      std::mt19937_64 rnd(7);
      // Road files fill the stage up to 300 MiB before compression. Each is 16 MiB except the
      // last, which takes what is left: with 10 MiB to go it gets 10 MiB.
      for (int i = 1; total < kPackBytes * 3 / 2; ++i) {
        const std::int64_t bytes = std::min<std::int64_t>(std::int64_t(16) << 20, kPackBytes * 3 / 2 - total);
        WriteWalk(stage + QStringLiteral("/US/Cities & Roads/Roads %1.trd").arg(i, 2, 10, QLatin1Char('0')), bytes,
                  rnd);
        total += bytes;
      }
      TPackContents contents;
      contents.fRoads = true;
      fPack = fDir.filePath("big.tvg");
      WriteGeographyPack(fPack, geography, stage, CollectPackFiles(geography, contents), {"Voronoi cells"});
      // The stage can go only once the pack is written from it; removing it frees that disk space
      // for the rest of the run.
      QDir(stage).removeRecursively();
      fPlain = fDir.filePath("big.zip");
      QFile::copy(fPack, fPlain);
      // Changes the encoding of the copy alone, so fPack keeps its tagged form for the installer
      // while unzip gets a plain zip.
      WritePackEncoding(fPlain, TGeoPackEncoding::gpZipfile);
      fPackMB = double(QFileInfo(fPack).size()) / (1 << 20);
    } catch (const std::exception& e) {
      fError = QString::fromUtf8(e.what());
    }
  }
};

const TBigPack& BigPack()
{
  static const TBigPack pack;
  return pack;
}

// Elapsed wall time of the work in seconds. Time spent waiting for a child process counts, which
// the comparisons with zip and unzip depend on.
double SecondsOf(const std::function<void()>& work)
{
  QElapsedTimer timer;
  timer.start();
  work();
  return double(timer.nsecsElapsed()) * 1e-9;
}

// The installer against `unzip -o` on the plain copy, each into a fresh
// folder; the iteration time is the installer's.
void BM_InstallBigPack(benchmark::State& state)
{
  const TBigPack& pack = BigPack();
  if (!pack.fError.isEmpty()) {
    state.SkipWithError(pack.fError.toStdString().c_str());
    return;
  }
  double installSeconds = 0, unzipSeconds = 0, peakAbove = 0;
  int runs = 0;
  for (auto _ : state) {
    // New folders in each iteration keep either side from overwriting files of an earlier run.
    // Their removal at the end of the iteration is not part of the measured seconds.
    QTemporaryDir ours, theirs;
    const double unzip = SecondsOf([&] {
      QProcess process;
      // With -o unzip replaces files without asking, so it cannot stall on a question while the
      // wait below has no time limit.
      process.start("unzip", {"-o", "-qq", pack.fPlain, "-d", theirs.path()});
      process.waitForFinished(-1);
    });
    // The reset comes before the start value is read and right before the install, so the
    // difference belongs to the installer. The unzip process has its own memory, which /proc/self
    // does not show.
    ResetPeakMemory();
    const double start = StatusMB("VmRSS:");
    const double install = SecondsOf([&] {
      TGeographyPackReader reader(pack.fPack);
      TGeographyPackInstaller installer;
      installer.Install(reader, ours.path());
    });
    peakAbove = std::max(peakAbove, StatusMB("VmHWM:") - start);
    // UseManualTime takes the iteration time from this call, which leaves the unzip run out of the
    // result.
    state.SetIterationTime(install);
    installSeconds += install;
    unzipSeconds += unzip;
    ++runs;
  }
  state.counters["pack_MB"] = pack.fPackMB;
  state.counters["unzip_s"] = unzipSeconds / runs;
  // Total over total: 6 s of installing against 8 s of unzipping gives 0.75, so a value below 1
  // means the installer was faster.
  state.counters["ratio"] = installSeconds / unzipSeconds;
  state.counters["peak_MB_above_start"] = peakAbove;
}
BENCHMARK(BM_InstallBigPack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The pack writer against `zip -r` on the same files: the voronoi geography
// with 48 MB of road files and a town file.
void BM_WritePackAgainstZip(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  QTemporaryDir dir;
  const QString stage = dir.filePath("stage");
  const QString folder = stage + "/US/Voronoi Cells";
  QDir().mkpath(folder);
  QDir().mkpath(stage + "/US/Cities & Roads");
  const QString geography = folder + "/Voronoi Cells.gbf";
  QFile::copy(Voronoi().fFileName, geography);
  std::mt19937_64 rnd(11);
  for (int i = 1; i <= 3; ++i)
    WriteWalk(stage + QStringLiteral("/US/Cities & Roads/Roads %1.trd").arg(i), std::int64_t(16) << 20, rnd);
  WriteWalk(stage + "/US/Cities & Roads/Cities.tcd", std::int64_t(4) << 20, rnd);
  TPackContents contents;
  contents.fRoads = true;
  contents.fCities = true;
  // The list is collected once outside the loop, so the time is that of writing the pack alone.
  const QStringList files = CollectPackFiles(geography, contents);
  double packSeconds = 0, zipSeconds = 0;
  int runs = 0;
  for (auto _ : state) {
    const QString pack = dir.filePath("out.tvg"), zip = dir.filePath("out.zip");
    QFile::remove(pack);
    // zip -r adds to an archive that already exists, so a leftover file would change the work
    // being compared.
    QFile::remove(zip);
    const double ours = SecondsOf([&] { WriteGeographyPack(pack, geography, stage, files, {"Voronoi cells"}); });
    const double theirs = SecondsOf([&] {
      QProcess process;
      // Run from the stage so that the entry names begin with US and not with the temporary
      // folder's path.
      process.setWorkingDirectory(stage);
      process.start("zip", {"-r", "-q", zip, "US"});
      process.waitForFinished(-1);
    });
    state.SetIterationTime(ours);
    packSeconds += ours;
    zipSeconds += theirs;
    ++runs;
  }
  state.counters["zip_s"] = zipSeconds / runs;
  state.counters["ratio"] = packSeconds / zipSeconds;
}
BENCHMARK(BM_WritePackAgainstZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A 50 MB https download from a local server: the longest the event loop of
// the fetching thread went without turning (a 1 ms timer's largest gap).
void BM_Download50MB(benchmark::State& state)
{
  EnsureApplication();
  QTemporaryDir root, out;
  {
    std::mt19937_64 rnd(3);
    WriteWalk(root.filePath("big.tvg"), kDownloadBytes, rnd);
  }
  THttpsTestServer server(root.path());
  if (!server.Error().isEmpty()) {
    state.SkipWithError(server.Error().toStdString().c_str());
    return;
  }
  THttpFetcher fetcher;
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  // Replaces the default authorities with the test server's certificate, so the fetcher accepts
  // this server's https connection without turning verification off.
  ssl.setCaCertificates(QSslCertificate::fromData(server.CertificatePem(), QSsl::Pem));
  fetcher.SetSslConfiguration(ssl);
  // Keeps the local transfer away from a proxy configured on the machine.
  fetcher.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  double worstGap = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QString error;
    // Captures this iteration's loop and error by reference, so it is set anew in each iteration
    // and has to fire while loop.exec() is running.
    fetcher.fOnDone = [&](const QString& e) {
      error = e;
      loop.quit();
    };
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // Ticks are due every millisecond; if a handler blocks the loop for 12 ms, the next tick
      // sees a gap of at least that.
      worstGap = std::max(worstGap, double(sinceTick.nsecsElapsed()) * 1e-6);
      sinceTick.restart();
    });
    fetcher.Fetch(QUrl(server.BaseUrl() + "/big.tvg"), out.filePath("big.tvg"));
    // Started after Fetch has returned, so the time spent inside that call itself is not counted
    // as a gap.
    sinceTick.start();
    tick.start();
    loop.exec();
    tick.stop();
    if (!error.isEmpty()) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
    // Takes the size from the file on disk, so the throughput reflects what was really saved.
    bytes += QFileInfo(out.filePath("big.tvg")).size();
  }
  state.SetBytesProcessed(bytes);
  state.counters["max_gui_gap_ms"] = worstGap;
}
BENCHMARK(BM_Download50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
