/*
 * Finds the newest program version and tells whether it is later than the running one: the version
 * file is fetched into memory, read as ini text and compared part by part as numbers.
 * CheckNewestVersion turns the asynchronous fetcher into a blocking call by running a local event
 * loop until fOnDone fires. A text that doesn't parse as a version counts as no update, not as an
 * error.
 */
#include "support/net/VersionCheck.h"

#include <QEventLoop>
#include <QStringList>
#include <QUrl>

#include "support/IniFile.h"
#include "support/net/HttpFetcher.h"

namespace {

// A version file is a few lines; anything larger is not one.
constexpr std::int64_t kVersionFileLimit = 64 * 1024;

// The four parts of a version, false unless it is exactly four non-negative
// integers.
bool VersionParts(const QString& text, qulonglong (&parts)[4])
{
  const QStringList split = text.trimmed().split(QLatin1Char('.'));
  if (split.size() != 4)
    return false;
  for (int i = 0; i < 4; ++i) {
    const QString& part = split.at(i);
    // At most nine digits keep a part far below the qulonglong limit, so the conversion cannot
    // overflow. "1..2.3" has four parts but fails here on its empty one.
    if (part.isEmpty() || part.size() > 9)
      return false;
    for (const QChar c : part)
      if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return false;
    parts[i] = part.toULongLong();
  }
  return true;
}

}  // namespace

QString NewestVersionOf(const QByteArray& versionFile)
{
  TIniFile ini{QString()};
  ini.SetText(DecodeIniBytes(versionFile));
  const QString version = ini.ReadString(QStringLiteral("General"), QStringLiteral("Version")).trimmed();
  return version.isEmpty() ? QString::fromLatin1(kNoVersion) : version;
}

bool IsUpdateAvailable(const QString& newest, const QString& running)
{
  qulonglong a[4], b[4];
  if (!VersionParts(newest, a) || !VersionParts(running, b))
    return false;
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i])
      return a[i] > b[i];
  return false;
}

QString VersionFileUrl(const QString& endpoint)
{
  QString base = endpoint.trimmed();
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  return base + QLatin1String(kVersionFilePath);
}

TVersionCheck CheckNewestVersion(const QString& endpoint, int timeoutMs,
                                 const std::function<void(THttpFetcher&)>& prepare)
{
  TVersionCheck result;
  THttpFetcher fetcher;
  fetcher.SetTimeout(timeoutMs);
  fetcher.SetSizeLimit(kVersionFileLimit);
  if (prepare)
    prepare(fetcher);
  QEventLoop loop;
  bool done = false;
  fetcher.fOnDone = [&](const QString& error) {
    result.fError = error;
    done = true;
    loop.quit();
  };
  fetcher.FetchData(QUrl(VersionFileUrl(endpoint)));
  // quit() does nothing to a loop that isn't running yet, so a transfer that has already ended
  // must skip exec or the wait would never end.
  if (!done)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (result.fError.isEmpty())
    result.fNewest = NewestVersionOf(fetcher.Data());
  return result;
}
