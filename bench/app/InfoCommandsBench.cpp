// The developer commands of the main window: the render speed test (100
// renders of the territory map at 1920 x 1080 over the national zip-code
// cells) and the update check against a local https server.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <memory>

#include "tests/common/HttpsTestServer.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "bench/app/VoronoiWindow.h"
#include "support/Prompts.h"
#include "support/net/HttpFetcher.h"
#include "support/net/VersionCheck.h"

namespace {

// Keeps one shown main window for the speed test. The order of the members matters: fScope takes
// the address of fPrompts, and members are destroyed in reverse, so the form goes before the scope
// and the prompts it was created under.
struct TSpeedWindow {
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
  QString fError;

  TSpeedWindow()
  {
    fForm = std::make_unique<TMainForm>(QStringList());
    ShowWithMapSize(*fForm, QSize(1920, 1080));
    if (fForm->MapPaintBox()->size() != QSize(1920, 1080))
      fError = "the map is not 1920 x 1080";
  }
  // The body runs before the members are destroyed, so the form still exists when its dirty flag
  // is cleared.
  ~TSpeedWindow() { fForm->SetProjectDirty(false); }
};

void BM_SpeedTest(benchmark::State& state)
{
  if (!VoronoiDataRootReady(state))
    return;
  TSpeedWindow* w = KeptForRun<TSpeedWindow>(state);
  if (!w)
    return;
  for (auto _ : state) {
    // Records of an earlier iteration would break the check for exactly one record below.
    w->fPrompts.fRecords.clear();
    w->fForm->Commands()->Execute(QStringLiteral("actSpeedTest"));
    if (w->fPrompts.fRecords.size() != 1 || !w->fPrompts.fRecords[0].fText.startsWith(QStringLiteral("Time: "))) {
      state.SkipWithError("the speed test did not report its time");
      return;
    }
    // Skips the six characters of "Time: ", so "Time: 850" gives 850. Each iteration overwrites
    // the counter, which leaves the last run's figure.
    state.counters["reported_ms"] = w->fPrompts.fRecords[0].fText.mid(6).toDouble();
  }
}
BENCHMARK(BM_SpeedTest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UpdateCheck(benchmark::State& state)
{
  QTemporaryDir root;
  QDir().mkpath(root.filePath(QStringLiteral("terivane/download")));
  QFile file(root.filePath(QStringLiteral("terivane/download/Terivane.ver")));
  if (!file.open(QIODevice::WriteOnly) || file.write("[General]\r\nVersion=5.0.100.0\r\n") <= 0) {
    state.SkipWithError("cannot write the version file");
    return;
  }
  // Closing flushes the buffered text to disk before the server has to read it.
  file.close();
  THttpsTestServer server(root.path());
  if (!server.Error().isEmpty()) {
    state.SkipWithError(server.Error().toStdString().c_str());
    return;
  }
  // Requests go straight to the local server, and its own certificate replaces the default
  // authorities, so the TLS handshake can verify it.
  const auto prepare = [&](THttpFetcher& fetcher) {
    fetcher.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromData(server.CertificatePem(), QSsl::Pem));
    fetcher.SetSslConfiguration(ssl);
  };
  for (auto _ : state) {
    const TVersionCheck check = CheckNewestVersion(server.BaseUrl(), 15000, prepare);
    if (!check.fError.isEmpty() || check.fNewest != QStringLiteral("5.0.100.0")) {
      state.SkipWithError(check.fError.toStdString().c_str());
      return;
    }
  }
}
// Wall time counts the waiting on the network, which CPU time would leave out.
BENCHMARK(BM_UpdateCheck)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
