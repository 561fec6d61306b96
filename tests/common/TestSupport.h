#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Points the data root at a temporary folder for the whole test run, so no
// test writes into the real user's folders.
class TTestDataRootEnvironment : public ::testing::Environment {
public:
  void SetUp() override;
  void TearDown() override;

private:
  std::unique_ptr<QTemporaryDir> fDir;
};

// The folder of the checked-in fixtures (tests/data).
QString TestDataPath(const QString& relative = QString());
// A file of the shared real data: $TERIVANE_SHARED_DATA, else the
// "shared/data" folder beside this checkout.
QString SharedDataPath(const QString& relative = QString());

// Skips the calling test when the shared real data it names is not there (a
// checkout without the shared folder beside it).
#define SKIP_WITHOUT_SHARED_DATA(relative)                                                                   \
  if (!QFileInfo::exists(SharedDataPath(relative)))                                                         \
  GTEST_SKIP() << "no shared data at " << SharedDataPath(relative).toStdString()

// Points $TMPDIR (and so QDir::tempPath) at a folder for the life of the object.
class TTempFolderScope {
public:
  explicit TTempFolderScope(const QString& folder);
  ~TTempFolderScope();
  TTempFolderScope(const TTempFolderScope&) = delete;
  TTempFolderScope& operator=(const TTempFolderScope&) = delete;

private:
  QByteArray fOld;
  bool fHad;
};

struct TPeerResult {
  int fExitCode = -1;
  QString fStdout;
  QString fStderr;
};

// Runs a python script with Debian's interpreter (PEER_PYTHON); args follow
// the script. A script that cannot start gives exit code -1.
TPeerResult RunPeerPython(const QString& script, const QStringList& args = {},
                          int timeoutMs = 120000);

// Checks every formula of the workbooks as users' readers see it: LibreOffice
// (default settings) converts every sheet to CSV, and each sum or average
// must equal the one of its range's values there, as must the result stored
// in the file (openpyxl, without recalculation). Prints one line per fault
// and, last, "N formulas checked"; exit code 1 on any fault.
TPeerResult CheckWorkbookFormulas(const QStringList& workbooks, const QString& scratchFolder);

// Writes the bytes to the file; a failure fails the test.
void WriteFile(const QString& fileName, const QByteArray& bytes);

// The process's umask, and the permission bits of a file (0777 mask): a file
// the program writes gets 0666 & ~umask.
unsigned UserUmask();
unsigned FileMode(const QString& fileName);

// Makes a folder unwritable while it lives: by its permissions, or, for
// root, by the immutable attribute. Locked() says whether it worked.
class TReadOnlyFolder {
public:
  explicit TReadOnlyFolder(const QString& folder);
  ~TReadOnlyFolder();
  TReadOnlyFolder(const TReadOnlyFolder&) = delete;
  TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
  bool Locked() const { return fLocked; }

private:
  QString fFolder;
  bool fLocked = false;
  bool fImmutable = false;
};
