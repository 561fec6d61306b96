#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A local HTTPS server for tests and benchmarks: python's http.server wrapped
// with ssl on 127.0.0.1 (a free port), serving the files below a folder, with a
// throwaway self-signed certificate made by openssl in a temporary folder.
// Paths (the query is ignored):
//   /redirect/<p>        302 to https://127.0.0.1:<port>/<p>
//   /redirect-http/<p>   302 to http://127.0.0.1:<port>/<p>
//   /stall, /stall/<p>   announces 1 MB, sends 10 bytes, then nothing
//   /encoding            the request's Accept-Encoding header as the body
//   anything else        the file root + path (no ".." parts), else 404
class THttpsTestServer {
public:
  // altName: the certificate's subjectAltName, e.g. "IP:127.0.0.1".
  explicit THttpsTestServer(const QString& root, const QString& altName = QStringLiteral("IP:127.0.0.1"));
  ~THttpsTestServer();
  THttpsTestServer(const THttpsTestServer&) = delete;
  THttpsTestServer& operator=(const THttpsTestServer&) = delete;

  // Empty when the server runs; else why it does not.
  const QString& Error() const { return fError; }
  int Port() const { return fPort; }
  // "https://127.0.0.1:<port>"
  QString BaseUrl() const;
  // The certificate (its own authority) in PEM.
  const QByteArray& CertificatePem() const { return fCertificate; }

private:
  QTemporaryDir fDir;
  std::unique_ptr<QProcess> fProcess;
  QByteArray fCertificate;
  QString fError;
  int fPort = 0;
};
