#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/ParallelWorkers.h"

int main(int argc, char** argv)
{
  // Headless before any Qt application object exists.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Terivane"));
  ::testing::AddGlobalTestEnvironment(new TTestDataRootEnvironment);
  // Documents the code under test opens go to an opener that opens nothing,
  // never to the machine's programs; tests of a failing opener put their own
  // in front.
  QTemporaryDir opener;
  {
    QFile script(opener.filePath(QStringLiteral("xdg-open")));
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexit 0\n") < 0)
      return 2;
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  qputenv("PATH", QFile::encodeName(opener.path()) + ':' + qgetenv("PATH"));
  const TParallelWorkersScope workers;
  return RUN_ALL_TESTS();
}
