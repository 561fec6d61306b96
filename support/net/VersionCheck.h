#pragma once
#include <QString>
#include <functional>

class THttpFetcher;

// The program version file on the download server, below its endpoint.
inline constexpr const char* kVersionFilePath = "/terivane/download/Terivane.ver";
// What the version file holds when it names no version.
inline constexpr const char* kNoVersion = "NOTHING";

// The newest version a version file names: [General] "Version" of its ini
// text, else "NOTHING". Bytes that are no ini text give "NOTHING" too.
QString NewestVersionOf(const QByteArray& versionFile);

// True when newest is later than running: both are four non-negative
// integers separated by "."; their parts are compared in order, the first
// that differs decides, and four equal parts mean no update. Anything else
// ("NOTHING", "5.0", "a.b.c.d") is no update.
bool IsUpdateAvailable(const QString& newest, const QString& running);

// The address of the version file under an endpoint (trailing slashes of
// the endpoint dropped).
QString VersionFileUrl(const QString& endpoint);

// One check: the error (empty on success) and the newest version.
struct TVersionCheck {
  QString fError;
  QString fNewest = QString::fromLatin1(kNoVersion);
};

// Fetches the version file of the endpoint in memory (https only,
// certificates checked, no redirect to a less safe scheme, the timeout
// without data) and waits for it in a local event loop that takes no user
// input. No file is written. prepare may set the fetcher up further before
// the request (TLS authorities, proxy); peer verification stays on.
TVersionCheck CheckNewestVersion(const QString& endpoint, int timeoutMs = 15000,
                                 const std::function<void(THttpFetcher&)>& prepare = {});
