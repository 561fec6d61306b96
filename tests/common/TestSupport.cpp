#include "TestSupport.h"
#include "DamagedFileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>

#include "support/DataRoot.h"
#include "support/Prompts.h"

#ifndef TERIVANE_TEST_DATA
#define TERIVANE_TEST_DATA ""
#endif

void TTestDataRootEnvironment::SetUp()
{
  // A death test runs again in a child that ends without cleaning up: it
  // takes its parent's folder instead of making one it would leave behind.
  QString root = QString::fromLocal8Bit(qgetenv("TERIVANE_TEST_ROOT"));
  if (GTEST_FLAG_GET(internal_run_death_test).empty() || root.isEmpty()) {
    fDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(fDir->isValid());
    root = fDir->path();
    qputenv("TERIVANE_TEST_ROOT", root.toLocal8Bit());
  }
  SetDataRoot(root);
  // Qt's own locations too, in case anything asks them.
  qputenv("XDG_DATA_HOME", root.toUtf8());
  qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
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

QString SharedDataPath(const QString& relative)
{
  QString root = qEnvironmentVariable("TERIVANE_SHARED_DATA");
  if (root.isEmpty())
    root = QStringLiteral(TERIVANE_SHARED_DATA);
  // Clean, so a path built here compares equal to one the program resolved.
  return QDir::cleanPath(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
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

TTempFolderScope::TTempFolderScope(const QString& folder)
    : fOld(qgetenv("TMPDIR")), fHad(qEnvironmentVariableIsSet("TMPDIR"))
{
  qputenv("TMPDIR", folder.toLocal8Bit());
}

TTempFolderScope::~TTempFolderScope()
{
  if (fHad)
    qputenv("TMPDIR", fOld);
  else
    qunsetenv("TMPDIR");
}

TReadOnlyFolder::TReadOnlyFolder(const QString& folder) : fFolder(folder)
{
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QFile probe(folder + "/probe");
  if (!probe.open(QIODevice::WriteOnly)) {
    fLocked = true;
    return;
  }
  probe.close();
  probe.remove();
  fImmutable = QProcess::execute("chattr", {"+i", folder}) == 0;
  fLocked = fImmutable && !QFile(folder + "/probe").open(QIODevice::WriteOnly);
}

TReadOnlyFolder::~TReadOnlyFolder()
{
  if (fImmutable)
    QProcess::execute("chattr", {"-i", fFolder});
  QFile::setPermissions(fFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

int ErrorsNaming(const TScriptedPrompts& prompts, const QString& fileName)
{
  int n = 0;
  for (const auto& r : prompts.fRecords)
    if (r.fKind == TPromptKind::pkError && r.fText.contains(fileName))
      ++n;
  return n;
}

QByteArray Utf16IniBytes(const QString& text)
{
  QString crlf = text;
  crlf.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE)(crlf);
}

QByteArray BinaryGarbage()
{
  QByteArray bytes;
  for (int i = 0; i < 600; ++i)
    bytes.append(char((i * 37) & 0xFF));
  return bytes;
}
