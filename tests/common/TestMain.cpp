#include <gtest/gtest.h>

#include <QApplication>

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
  const TParallelWorkersScope workers;
  return RUN_ALL_TESTS();
}
