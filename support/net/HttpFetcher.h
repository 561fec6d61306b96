#pragma once
#include <QNetworkProxy>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// Whether the url may be fetched at all: https with a host.
bool IsHttpsUrl(const QUrl& url);

// Whether the machine reports a network connection: the platform's network
// information where a backend exists and can tell, else true.
bool InternetConnected();

// Fetches one https address at a time into a file (or, for small bodies,
// into memory), asynchronously on the calling thread's event loop: a file's
// body is streamed to it as it comes, never held whole. Certificates are always checked, redirects never go to a
// less safe scheme, a transfer that stalls longer than the timeout fails, and
// a body larger than its announced length (or than the size cap) fails. A
// failed or cancelled transfer removes its file.
class THttpFetcher : public QObject {
  Q_OBJECT

public:
  static constexpr int kDefaultTimeoutMs = 30000;
  static constexpr std::int64_t kMaximumSize = std::int64_t(4) << 30;

  explicit THttpFetcher(QObject* parent = nullptr);
  ~THttpFetcher() override;

  // Bytes received and the announced total (-1 when the server gave none).
  std::function<void(std::int64_t done, std::int64_t total)> fOnProgress;
  // The transfer has ended; error is empty on success. Runs after the file
  // was closed (or removed); a new Fetch may be started from it.
  std::function<void(const QString& error)> fOnDone;
  // Whether an address (the first one and each redirect) may be fetched;
  // empty: any https address.
  std::function<bool(const QUrl& url)> fAllowUrl;

  // The TLS settings of every request; peer verification cannot be turned off.
  void SetSslConfiguration(const QSslConfiguration& configuration);
  const QSslConfiguration& SslConfiguration() const { return fSsl; }
  void SetProxy(const QNetworkProxy& proxy);
  // Milliseconds without any data after which a transfer fails.
  void SetTimeout(int ms) { fTimeoutMs = ms; }
  int Timeout() const { return fTimeoutMs; }
  // The largest body accepted, at most kMaximumSize.
  void SetSizeLimit(std::int64_t bytes);

  // Starts fetching url into fileName (created or truncated). Raises
  // std::logic_error while a transfer runs. A refused address (the target
  // left untouched) or a file that cannot be created ends the transfer with
  // its error, from the event loop.
  void Fetch(const QUrl& url, const QString& fileName);
  // Fetch into memory: no file is written; the body is Data() once fOnDone
  // reports success (bounded by the size limit).
  void FetchData(const QUrl& url);
  const QByteArray& Data() const { return fData; }
  // Stops a running transfer; its fOnDone gets "Cancelled".
  void Cancel();
  bool Busy() const { return fBusy; }

private:
  void Start(const QUrl& url, const QString& fileName);
  void OnReadyRead();
  void OnFinished();
  void Fail(const QString& error);
  void Finish(const QString& error);
  void FinishLater(const QString& error);

  std::unique_ptr<QNetworkAccessManager> fManager;
  std::unique_ptr<QFile> fFile;  // none while fetching into memory
  QByteArray fData;
  QNetworkReply* fReply = nullptr;  // owned by the manager, deleted later
  QSslConfiguration fSsl;
  int fTimeoutMs = kDefaultTimeoutMs;
  std::int64_t fSizeLimit = kMaximumSize;
  std::int64_t fReceived = 0;
  QString fError;  // why the running transfer was aborted
  bool fBusy = false;
};
