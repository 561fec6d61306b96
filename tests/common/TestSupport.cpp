#include "TestSupport.h"

#include <QProcess>

#include "support/DataRoot.h"

#ifndef TERIVANE_TEST_DATA
#define TERIVANE_TEST_DATA ""
#endif

void TTestDataRootEnvironment::SetUp()
{
  fDir = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(fDir->isValid());
  SetDataRoot(fDir->path());
  // Qt's own locations too, in case anything asks them.
  qputenv("XDG_DATA_HOME", fDir->path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (fDir->path() + QStringLiteral("/config")).toUtf8());
}

void TTestDataRootEnvironment::TearDown()
{
  SetDataRoot(QString());
  fDir.reset();
}

QString TestDataPath(const QString& relative)
{
  const QString root = QStringLiteral(TERIVANE_TEST_DATA);
  return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

TPeerResult RunPeerPython(const QString& script, const QStringList& args, int timeoutMs)
{
  TPeerResult result;
  QProcess proc;
  QStringList all{QStringLiteral("-c"), script};
  all += args;
  proc.start(QStringLiteral(PEER_PYTHON), all);
  if (!proc.waitForStarted(10000))
    return result;
  proc.closeWriteChannel();
  if (!proc.waitForFinished(timeoutMs)) {
    proc.kill();
    proc.waitForFinished();
    result.fStderr = QStringLiteral("timed out");
    return result;
  }
  result.fExitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
  result.fStdout = QString::fromUtf8(proc.readAllStandardOutput());
  result.fStderr = QString::fromUtf8(proc.readAllStandardError());
  return result;
}
