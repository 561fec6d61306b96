/*
 * Runs a small python HTTPS server as a child process for the lifetime of the object. The
 * constructor makes a key and certificate with openssl, writes the embedded script beside them,
 * starts python and reads the port the script prints. Each step needs the one before it, so the
 * first failure stores its reason in fError and ends the constructor. The destructor stops the
 * child.
 */
#include "HttpsTestServer.h"

#include <QFile>
#include <QStringList>

#ifndef PEER_PYTHON
#define PEER_PYTHON "/usr/bin/python3"
#endif

namespace {

// Binding to port 0 lets the system choose a free port. It is printed only once the socket is
// wrapped for TLS, and flushed because output to a pipe is buffered. HTTP/1.1 keeps connections
// open, so every reply carries a Content-Length to show where it ends. /redirect-http/ names the
// same port, which speaks only TLS.
const char* const kServer = R"PY(
import os, ssl, sys, time, shutil
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def redirect(self, scheme, rest):
        self.send_response(302)
        self.send_header("Location", "%s://127.0.0.1:%d/%s" % (scheme, self.server.server_port, rest))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/redirect/"):
            return self.redirect("https", path[len("/redirect/"):])
        if path.startswith("/redirect-http/"):
            return self.redirect("http", path[len("/redirect-http/"):])
        if path == "/stall" or path.startswith("/stall/"):
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(120)
            return
        if path == "/encoding":
            body = self.headers.get("Accept-Encoding", "").encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        parts = [p for p in path.split("/") if p]
        target = os.path.join(root, *parts) if parts else root
        if ".." in parts or not os.path.isfile(target):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(os.path.getsize(target)))
        self.end_headers()
        with open(target, "rb") as f:
            shutil.copyfileobj(f, self.wfile, 1 << 16)

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_port, flush=True)
server.serve_forever()
)PY";

}  // namespace

THttpsTestServer::THttpsTestServer(const QString& root, const QString& altName)
{
  if (!fDir.isValid()) {
    fError = QStringLiteral("no temporary folder");
    return;
  }
  const QString cert = fDir.filePath(QStringLiteral("cert.pem"));
  const QString key = fDir.filePath(QStringLiteral("key.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=terivane-test"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + altName});
  // waitForFinished also returns false when openssl could not be started, so that case ends here
  // too.
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
    fError = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
    return;
  }
  QFile certFile(cert);
  if (!certFile.open(QIODevice::ReadOnly)) {
    fError = QStringLiteral("no certificate");
    return;
  }
  fCertificate = certFile.readAll();
  const QString script = fDir.filePath(QStringLiteral("server.py"));
  QFile scriptFile(script);
  if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(kServer) < 0) {
    fError = QStringLiteral("cannot write the server script");
    return;
  }
  // The script must be flushed to disk before python opens it by name.
  scriptFile.close();
  fProcess = std::make_unique<QProcess>();
  // Standard output carries the port line alone; python's error text stays apart for the message
  // below.
  fProcess->setProcessChannelMode(QProcess::SeparateChannels);
  fProcess->start(QStringLiteral(PEER_PYTHON), {script, root, cert, key});
  if (!fProcess->waitForStarted(30000)) {
    fError = QStringLiteral("python did not start");
    return;
  }
  // Output may arrive in pieces, so this waits for a whole line. It gives up when python exits or
  // sends nothing for 30 seconds.
  while (!fProcess->canReadLine() && fProcess->waitForReadyRead(30000)) {
  }
  bool ok = false;
  // A line "45123\n" gives 45123; with no line the text is empty, ok stays false and python's
  // error text is reported.
  fPort = QString::fromLatin1(fProcess->readLine()).trimmed().toInt(&ok);
  if (!ok || fPort <= 0)
    fError = QStringLiteral("the server did not start: ") + QString::fromLocal8Bit(fProcess->readAllStandardError());
}

THttpsTestServer::~THttpsTestServer()
{
  // The script serves until it is killed. Waiting afterwards lets the child end before its
  // QProcess and the temporary folder are destroyed.
  if (fProcess && fProcess->state() != QProcess::NotRunning) {
    fProcess->kill();
    fProcess->waitForFinished(10000);
  }
}

QString THttpsTestServer::BaseUrl() const
{
  // There is no slash at the end, so a path appended to it has to begin with one.
  return QStringLiteral("https://127.0.0.1:") + QString::number(fPort);
}
