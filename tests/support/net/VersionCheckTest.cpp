/*
 * Checks the update check from its parts up to a whole run. The first tests cover the pure
 * functions that compare versions, read the version file and build its address. The
 * VersionCheckServer fixture then places version files below a local HTTPS server and runs
 * CheckNewestVersion against them, with timeout, size limit and certificate trust chosen per call.
 * When no version can be had, the newest version is the word NOTHING, which never counts as an
 * update.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "HttpsTestServer.h"
#include "PackTestSupport.h"
#include "support/net/HttpFetcher.h"
#include "support/net/VersionCheck.h"

namespace {

TEST(VersionCheck, VersionsCompareByTheirFourParts)
{
  const struct {
    const char* fNewest;
    const char* fRunning;
    bool fUpdate;
  } cases[] = {
      {"5.0.100.0", "5.0.89.0", true},  {"5.1.0.0", "5.0.89.0", true},  {"5.0.89.0", "5.1.0.0", false},
      {"5.0.89.0", "5.0.89.0", false},  {"4.9.9.9", "5.0.0.0", false},  {"NOTHING", "5.0.89.0", false},
      {"5.0", "5.0.89.0", false},       {"a.b.c.d", "5.0.89.0", false}, {"5.0.90.0", "5.0", false},
      {"6.0.0.0.1", "5.0.0.0", false},  {"-6.0.0.0", "5.0.0.0", false}, {" 5.0.90.0 ", "5.0.89.0", true},
      {"5.0.90.x", "5.0.89.0", false},  {"", "5.0.89.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUpdateAvailable(QString::fromLatin1(c.fNewest), QString::fromLatin1(c.fRunning)), c.fUpdate)
        << c.fNewest << " over " << c.fRunning;
}

TEST(VersionCheck, TheNewestVersionIsGeneralVersionElseNothing)
{
  const struct {
    QByteArray fFile;
    const char* fNewest;
  } cases[] = {
      {"[General]\r\nVersion=5.2.0.1\r\n", "5.2.0.1"},
      {"\xEF\xBB\xBF[general]\nversion = 5.2.0.1\n", "5.2.0.1"},
      {QByteArray("\xFF\xFE[\0G\0e\0n\0e\0r\0a\0l\0]\0\n\0V\0e\0r\0s\0i\0o\0n\0=\0" "1\0.\0" "2\0.\0" "3\0.\0" "4\0", 52),
       "1.2.3.4"},
      {"[Other]\nVersion=5.2.0.1\n", "NOTHING"},
      {"[General]\nVersion=\n", "NOTHING"},
      {"<html>not found</html>", "NOTHING"},
      {QByteArray("\0\x01\x02\xFF", 4), "NOTHING"},
      {"", "NOTHING"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NewestVersionOf(c.fFile), QString::fromLatin1(c.fNewest)) << c.fFile.toStdString();
}

TEST(VersionCheck, TheFileLiesBelowTheEndpoint)
{
  EXPECT_EQ(VersionFileUrl(QStringLiteral("https://example.org")),
            QStringLiteral("https://example.org/terivane/download/Terivane.ver"));
  // Blanks around the endpoint and slashes at its end are dropped, so the path is joined with a
  // single slash.
  EXPECT_EQ(VersionFileUrl(QStringLiteral(" https://example.org/base// ")),
            QStringLiteral("https://example.org/base/terivane/download/Terivane.ver"));
}

class VersionCheckServer : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fServer.Error().isEmpty()) << fServer.Error().toStdString(); }

  // Puts the content where VersionFileUrl will look for it, so every endpoint path acts as a
  // separate site on the same server.
  void Serve(const QString& endpointPath, const QByteArray& content)
  {
    WriteTextFile(fRoot.path() + endpointPath + QStringLiteral("/terivane/download/Terivane.ver"), content);
  }
  // Checked with a temporary folder of its own, which must stay empty.
  TVersionCheck Check(const QString& endpointPath, bool trusted = true, int timeoutMs = 15000,
                      std::int64_t sizeLimit = 0)
  {
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Must be set before the check runs, so that temporary files would land in the watched folder.
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    // The callback adjusts the fetcher that CheckNewestVersion uses. A sizeLimit of 0 leaves the
    // limit of the check itself in force.
    const TVersionCheck result =
        CheckNewestVersion(fServer.BaseUrl() + endpointPath, timeoutMs, [&](THttpFetcher& fetcher) {
          fetcher.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
          if (sizeLimit > 0)
            fetcher.SetSizeLimit(sizeLimit);
          // Without this step the fetcher keeps the default authorities, which do not include the
          // test server's certificate.
          if (trusted) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setCaCertificates(QSslCertificate::fromData(fServer.CertificatePem(), QSsl::Pem));
            fetcher.SetSslConfiguration(ssl);
          }
        });
    qputenv("TMPDIR", oldTemp);
    // Hidden entries are counted too, so a temporary file with a leading dot would also be
    // noticed.
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    return result;
  }

  QTemporaryDir fRoot;
  // Takes its folder from fRoot, which must therefore be declared first.
  THttpsTestServer fServer{fRoot.path()};
};

TEST_F(VersionCheckServer, ANewerOrEqualVersionIsReadInMemory)
{
  Serve(QStringLiteral("/newer"), "[General]\r\nVersion=5.0.100.0\r\n");
  Serve(QStringLiteral("/equal"), "[General]\r\nVersion=5.0.89.0\r\n");
  TVersionCheck r = Check(QStringLiteral("/newer"));
  EXPECT_TRUE(r.fError.isEmpty()) << r.fError.toStdString();
  EXPECT_EQ(r.fNewest, QStringLiteral("5.0.100.0"));
  EXPECT_TRUE(IsUpdateAvailable(r.fNewest, QStringLiteral("5.0.89.0")));
  r = Check(QStringLiteral("/equal"));
  EXPECT_TRUE(r.fError.isEmpty()) << r.fError.toStdString();
  // An equal version is a successful check with no error, yet no update.
  EXPECT_FALSE(IsUpdateAvailable(r.fNewest, QStringLiteral("5.0.89.0")));
}

TEST_F(VersionCheckServer, FailuresNameTheirReason)
{
  // Not there.
  TVersionCheck r = Check(QStringLiteral("/missing"));
  EXPECT_FALSE(r.fError.isEmpty());
  // A failed check still fills fNewest with NOTHING, so a caller that compares versions without
  // looking at fError sees no update.
  EXPECT_EQ(r.fNewest, QStringLiteral("NOTHING"));
  // A server whose certificate no trusted authority signed.
  Serve(QStringLiteral("/newer"), "[General]\r\nVersion=5.0.100.0\r\n");
  r = Check(QStringLiteral("/newer"), false);
  EXPECT_FALSE(r.fError.isEmpty());
  EXPECT_EQ(r.fNewest, QStringLiteral("NOTHING"));
  // A body larger than a version file is refused before it is read.
  r = Check(QStringLiteral("/stall"), true, 700);
  // No limit is passed here, so the check's own one applies and must strike before the 700 ms
  // timeout does.
  EXPECT_TRUE(r.fError.contains(QStringLiteral("too large"))) << r.fError.toStdString();
  // A server that stops sending.
  r = Check(QStringLiteral("/stall"), true, 700, std::int64_t(1) << 21);
  // The limit of 1 << 21, or 2097152 bytes, lets the same response past the size check, so the
  // timeout is what ends it.
  EXPECT_TRUE(r.fError.contains(QStringLiteral("timed out"))) << r.fError.toStdString();
  EXPECT_EQ(r.fNewest, QStringLiteral("NOTHING"));
}

TEST(VersionCheck, APlainAddressIsRefusedWithoutAFetch)
{
  // The address is refused for its scheme, so the result does not depend on anything listening on
  // that port.
  const TVersionCheck r = CheckNewestVersion(QStringLiteral("http://127.0.0.1:9"));
  EXPECT_TRUE(r.fError.contains(QStringLiteral("Only https"))) << r.fError.toStdString();
}

}  // namespace
