/*
 * Downloads one https address at a time into a file or into memory and reports the end through
 * fOnDone. Start checks the address and sends the request, OnReadyRead stores the blocks and
 * enforces the size, and OnFinished settles the outcome and passes it to Finish. An error found on
 * the way is kept in fError by Fail, which aborts the reply and so leads to OnFinished as well.
 * Replies and timers need a running event loop.
 */
#include "support/net/HttpFetcher.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

bool IsHttpsUrl(const QUrl& url)
{
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool InternetConnected()
{
  // The backend is loaded once, on the first call. If none can be loaded the answer is
  // "connected".
  static const bool loaded =
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  const QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
  // Only a backend sure of having no network at all says "not connected".
  return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

THttpFetcher::THttpFetcher(QObject* parent)
    : QObject(parent), fManager(std::make_unique<QNetworkAccessManager>()),
      fSsl(QSslConfiguration::defaultConfiguration())
{
  fSsl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  fManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

THttpFetcher::~THttpFetcher()
{
  if (fReply) {
    // Disconnecting comes first because abort emits finished at once, which would run OnFinished
    // and the callback during destruction.
    fReply->disconnect(this);
    fReply->abort();
    fReply->deleteLater();
  }
  // fFile is set only while a transfer runs, so this removes a partial file and leaves completed
  // ones alone.
  if (fFile) {
    fFile->close();
    fFile->remove();
  }
}

void THttpFetcher::SetSslConfiguration(const QSslConfiguration& configuration)
{
  fSsl = configuration;
  // Set again after the copy, so a configuration passed in cannot turn the check of the peer's
  // certificate off.
  fSsl.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

void THttpFetcher::SetProxy(const QNetworkProxy& proxy)
{
  fManager->setProxy(proxy);
}

void THttpFetcher::SetSizeLimit(std::int64_t bytes)
{
  // A negative limit becomes 0. OnReadyRead reads the limit for each block, so a change also
  // affects a running transfer.
  fSizeLimit = std::clamp<std::int64_t>(bytes, 0, kMaximumSize);
}

void THttpFetcher::Fetch(const QUrl& url, const QString& fileName) { Start(url, fileName); }

void THttpFetcher::FetchData(const QUrl& url) { Start(url, QString()); }

void THttpFetcher::Start(const QUrl& url, const QString& fileName)
{
  // fBusy stays set until Finish, also while an error waits in FinishLater.
  if (fBusy)
    throw std::logic_error("THttpFetcher::Fetch while a transfer runs");
  fBusy = true;
  fReceived = 0;
  fData.clear();
  fError.clear();
  const QString shown = url.toDisplayString();
  if (!IsHttpsUrl(url)) {
    FinishLater(QStringLiteral("Only https addresses are fetched: ") + shown);
    return;
  }
  if (fAllowUrl && !fAllowUrl(url)) {
    FinishLater(QStringLiteral("The address is not allowed: ") + shown);
    return;
  }
  // An empty name means the body is collected in fData. Opening truncates an existing file, so it
  // comes after the address checks: a refused address leaves the file as it was.
  if (!fileName.isEmpty()) {
    fFile = std::make_unique<QFile>(fileName);
    if (!fFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      const QString error = QStringLiteral("Cannot create ") + fileName + QStringLiteral(": ") + fFile->errorString();
      fFile.reset();
      FinishLater(error);
      return;
    }
  }

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setSslConfiguration(fSsl);
  request.setTransferTimeout(fTimeoutMs);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("WebCopy"));
  // The body as stored, so that its length is the announced one and nothing
  // is inflated on the way.
  request.setRawHeader("Accept-Encoding", "identity");
  fReply = fManager->get(request);
  // Bounds what the reply holds unread to 1 MiB.
  fReply->setReadBufferSize(1 << 20);
  connect(fReply, &QNetworkReply::readyRead, this, &THttpFetcher::OnReadyRead);
  connect(fReply, &QNetworkReply::finished, this, &THttpFetcher::OnFinished);
  connect(fReply, &QNetworkReply::downloadProgress, this, [this](qint64 done, qint64 total) {
    if (fOnProgress && fError.isEmpty())
      fOnProgress(done, total);
  });
  // Redirects have to pass the same filter as the first address.
  connect(fReply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
    if (fAllowUrl && !fAllowUrl(target))
      Fail(QStringLiteral("The address is not allowed: ") + target.toDisplayString());
  });
}

void THttpFetcher::Cancel()
{
  if (fBusy)
    Fail(QStringLiteral("Cancelled"));
}

void THttpFetcher::Fail(const QString& error)
{
  // The first error is the one reported. It is stored before the abort because OnFinished reads it
  // during that call; afterwards fReply is null, so callers return at once.
  if (!fError.isEmpty())
    return;
  fError = error;
  if (fReply)
    fReply->abort();  // finished runs at once
}

void THttpFetcher::OnReadyRead()
{
  if (!fReply || !fError.isEmpty())
    return;
  bool announced = false;
  const std::int64_t length = fReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
  if (announced && length > fSizeLimit) {
    Fail(QStringLiteral("The file is too large (") + QString::number(length) + QStringLiteral(" bytes): ") +
         fReply->url().toDisplayString());
    return;
  }
  // An announced length within the size limit becomes the tighter bound. With 1000 announced and
  // 900 received, a block of 200 makes 1100 and fails before any of it is stored.
  const std::int64_t limit = announced ? length : fSizeLimit;
  const QByteArray data = fReply->readAll();
  if (fReceived + data.size() > limit) {
    Fail(QStringLiteral("The server sent more data than announced: ") + fReply->url().toDisplayString());
    return;
  }
  if (!fFile) {
    fData.append(data);
  } else if (fFile->write(data) != data.size()) {
    Fail(QStringLiteral("Cannot write ") + fFile->fileName() + QStringLiteral(": ") + fFile->errorString());
    return;
  }
  fReceived += data.size();
}

void THttpFetcher::OnFinished()
{
  if (!fReply)
    return;
  if (fError.isEmpty() && fReply->error() == QNetworkReply::NoError)
    OnReadyRead();  // whatever is left in the buffer
  // Read only now, since the call above may have failed too.
  QString error = fError;
  // Cancel and Fail set fError before they abort, so a cancelled reply with no error stored comes
  // from the transfer timeout.
  if (error.isEmpty() && fReply->error() != QNetworkReply::NoError)
    error = fReply->error() == QNetworkReply::OperationCanceledError
                ? QStringLiteral("The transfer timed out: ") + fReply->url().toDisplayString()
                : fReply->errorString();
  if (error.isEmpty()) {
    bool announced = false;
    const std::int64_t length = fReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (announced && fReceived != length)
      error = QStringLiteral("The transfer ended early: ") + fReply->url().toDisplayString();
  }
  // Buffered writes may fail only when flushed, for instance on a full disk, so success waits for
  // this.
  if (error.isEmpty() && fFile && !fFile->flush())
    error = QStringLiteral("Cannot write ") + fFile->fileName() + QStringLiteral(": ") + fFile->errorString();
  fReply->disconnect(this);
  fReply->deleteLater();
  // Cleared before Finish, as the callback may start a new transfer that sets fReply again.
  fReply = nullptr;
  Finish(error);
}

void THttpFetcher::Finish(const QString& error)
{
  if (fFile) {
    fFile->close();
    if (!error.isEmpty())
      fFile->remove();
    fFile.reset();
  }
  if (!error.isEmpty())
    fData.clear();
  // The file is closed and the state reset before the callback runs, so it can use the result and
  // call Fetch again.
  fBusy = false;
  fError.clear();
  if (fOnDone) {
    // The copy keeps the function alive if the callback replaces fOnDone while it runs.
    const auto onDone = fOnDone;
    onDone(error);
  }
}

void THttpFetcher::FinishLater(const QString& error)
{
  // Lets Fetch return before the callback runs, as with a real transfer. With this as context, the
  // timer does nothing once the object is destroyed.
  QTimer::singleShot(0, this, [this, error] { Finish(error); });
}
