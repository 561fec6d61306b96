/*
 * Drives THttpFetcher against a local HTTPS server and checks the error text, the file on disk and
 * the last progress report. UseTestServer sets certificates, proxy and allowed host; Fetch then
 * installs the callbacks, starts the transfer and runs an event loop until fOnDone arrives, so the
 * tests read as plain sequential steps. The fixture keeps one fetcher for a whole test, so a
 * timeout or size limit set on it carries over to the next fetch there. The IsHttpsUrl test at the
 * end needs no server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include "HttpsTestServer.h"
#include "PackTestSupport.h"
#include "support/net/HttpFetcher.h"

namespace {

// The outcome of one fetch. The progress values start at -1, so a transfer that never reported
// progress differs from one that reported 0 bytes.
struct TFetchResult {
  QString fError;
  bool fFileExists = false;
  QByteArray fData;
  std::int64_t fLastDone = -1;
  std::int64_t fLastTotal = -1;
};

// Trusts only the test server's certificate, never a proxy, and only 127.0.0.1.
void UseTestServer(THttpFetcher& fetcher, const THttpsTestServer& server)
{
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setCaCertificates(QSslCertificate::fromData(server.CertificatePem(), QSsl::Pem));
  fetcher.SetSslConfiguration(ssl);
  fetcher.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  fetcher.fAllowUrl = [](const QUrl& url) { return url.host() == QLatin1String("127.0.0.1"); };
}

// Turns the asynchronous fetch into a blocking call. The optional whileRunning is called from the
// event loop 300 ms after the start, which lets a test act on a transfer in progress.
TFetchResult Fetch(THttpFetcher& fetcher, const QString& url, const QString& target,
                   const std::function<void()>& whileRunning = nullptr)
{
  TFetchResult result;
  QEventLoop loop;
  bool done = false;
  fetcher.fOnDone = [&](const QString& error) {
    result.fError = error;
    done = true;
    loop.quit();
  };
  fetcher.fOnProgress = [&](std::int64_t d, std::int64_t t) {
    result.fLastDone = d;
    result.fLastTotal = t;
  };
  fetcher.Fetch(QUrl(url, QUrl::StrictMode), target);
  // Holds for refused addresses as well: the fetcher counts as busy until it has delivered its
  // result.
  EXPECT_TRUE(fetcher.Busy());
  if (whileRunning)
    QTimer::singleShot(300, whileRunning);
  // Ends the wait after a minute if fOnDone never comes; done is then still false and the check
  // below reports the URL. The timer is tied to loop, so it cannot fire once this function has
  // returned.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  // If fOnDone had already run, its quit() would have had no loop to stop, and exec() would then
  // wait for the full minute.
  if (!done)
    loop.exec();
  EXPECT_TRUE(done) << url.toStdString();
  EXPECT_FALSE(fetcher.Busy());
  result.fFileExists = QFile::exists(target);
  if (result.fFileExists)
    result.fData = ReadTextFile(target);
  return result;
}

class HttpFetcherTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The term i / 251 shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0,
    // but byte 256 is 1792 + 1, which is 1 as a char. A lost or doubled block therefore shows up
    // in the comparison.
    fContent = QByteArray(300000, '\0');
    for (int i = 0; i < fContent.size(); ++i)
      fContent[i] = char(i * 7 + i / 251);
    WriteTextFile(fRoot.filePath("files/a.bin"), fContent);
    ASSERT_TRUE(fServer.Error().isEmpty()) << fServer.Error().toStdString();
    UseTestServer(fFetcher, fServer);
  }
  QString Url(const QString& path) const { return fServer.BaseUrl() + path; }
  QString Target() const { return fOut.filePath("out.bin"); }

  QTemporaryDir fRoot;
  QTemporaryDir fOut;
  QByteArray fContent;
  // Built from fRoot's path, so fRoot must stay declared before it.
  THttpsTestServer fServer{fRoot.path()};
  THttpFetcher fFetcher;
};

TEST_F(HttpFetcherTest, StreamsAFileAndFollowsASafeRedirect)
{
  for (const QString path : {"/files/a.bin", "/files/a.bin?x=1&y=../../z", "/redirect/files/a.bin"}) {
    const TFetchResult r = Fetch(fFetcher, Url(path), Target());
    EXPECT_TRUE(r.fError.isEmpty()) << path.toStdString() << ": " << r.fError.toStdString();
    EXPECT_EQ(r.fData, fContent) << path.toStdString();
    EXPECT_EQ(r.fLastDone, fContent.size());
    EXPECT_EQ(r.fLastTotal, fContent.size());
  }
}

TEST_F(HttpFetcherTest, AsksForTheBodyAsStored)
{
  const TFetchResult r = Fetch(fFetcher, Url("/encoding"), Target());
  EXPECT_TRUE(r.fError.isEmpty()) << r.fError.toStdString();
  EXPECT_EQ(r.fData, "identity");
}

// Every failure leaves no file behind and says why.
TEST_F(HttpFetcherTest, RefusedAndFailedTransfersLeaveNoFile)
{
  THttpsTestServer otherName(fRoot.path(), QStringLiteral("DNS:other.invalid"));
  ASSERT_TRUE(otherName.Error().isEmpty());
  const struct {
    QString fUrl;
    QString fErrorPart;
  } cases[] = {
      {Url("/redirect-http/files/a.bin"), "redirect"},
      {Url("/files/missing.bin"), "Not Found"},
      {QStringLiteral("http://127.0.0.1:%1/files/a.bin").arg(fServer.Port()), "Only https"},
      {QStringLiteral("ftp://127.0.0.1/files/a.bin"), "Only https"},
      {QStringLiteral("file:///etc/passwd"), "Only https"},
      {QStringLiteral("https://localhost:%1/files/a.bin").arg(fServer.Port()), "not allowed"},
      {otherName.BaseUrl() + "/files/a.bin", "host name"},
  };
  for (const auto& c : cases) {
    // Clears what an earlier case may have left, so a file found afterwards comes from this fetch.
    QFile::remove(Target());
    const TFetchResult r = Fetch(fFetcher, c.fUrl, Target());
    EXPECT_TRUE(r.fError.contains(c.fErrorPart, Qt::CaseInsensitive))
        << c.fUrl.toStdString() << ": " << r.fError.toStdString();
    EXPECT_FALSE(r.fFileExists) << c.fUrl.toStdString();
  }
}

TEST_F(HttpFetcherTest, ACertificateOutsideTheConfiguredAuthoritiesIsRefused)
{
  THttpFetcher plain;
  plain.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  // The same host rule as the fixture's fetcher, so the refusal cannot come from the host.
  plain.fAllowUrl = fFetcher.fAllowUrl;
  // Turning verification off through the configuration does not take.
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
  plain.SetSslConfiguration(ssl);
  const TFetchResult r = Fetch(plain, Url("/files/a.bin"), Target());
  EXPECT_FALSE(r.fError.isEmpty());
  EXPECT_FALSE(r.fFileExists);
}

TEST_F(HttpFetcherTest, AStallTimesOutAndOversizeAndCancelFail)
{
  fFetcher.SetTimeout(700);
  QElapsedTimer timer;
  timer.start();
  TFetchResult r = Fetch(fFetcher, Url("/stall"), Target());
  EXPECT_TRUE(r.fError.contains("timed out")) << r.fError.toStdString();
  // Well below the one-minute guard in Fetch, so it was the fetcher's own timeout of 700 ms that
  // ended the stall.
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_FALSE(r.fFileExists);

  // Back to the default timeout, so that the next failure is about the size: the file has 300000
  // bytes against a limit of 1000.
  fFetcher.SetTimeout(THttpFetcher::kDefaultTimeoutMs);
  fFetcher.SetSizeLimit(1000);
  r = Fetch(fFetcher, Url("/files/a.bin"), Target());
  EXPECT_TRUE(r.fError.contains("too large")) << r.fError.toStdString();
  EXPECT_FALSE(r.fFileExists);

  // Replaces the limit of 1000, which could otherwise end the stalled transfer before Cancel is
  // called.
  fFetcher.SetSizeLimit(THttpFetcher::kMaximumSize + 1);
  r = Fetch(fFetcher, Url("/stall"), Target(), [this] { fFetcher.Cancel(); });
  EXPECT_EQ(r.fError, "Cancelled");
  EXPECT_FALSE(r.fFileExists);
}

TEST(HttpsUrl, OnlyHttpsWithAHost)
{
  // QUrl stores the scheme in lower case, so the spelling HTTPS in the next line is accepted too.
  EXPECT_TRUE(IsHttpsUrl(QUrl("https://example.org/a.tvg")));
  EXPECT_TRUE(IsHttpsUrl(QUrl("HTTPS://example.org/a.tvg")));
  for (const char* url : {"http://example.org/a", "ftp://example.org/a", "file:///tmp/a", "https:///a", "a.tvg", ""})
    EXPECT_FALSE(IsHttpsUrl(QUrl(url))) << url;
}

}  // namespace
