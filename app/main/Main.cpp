/*
 * Creates the application object first, since the argument list is read through it, then passes
 * the parsed parameters to RunTerivane, whose result becomes the exit code.
 */
#include <QTextStream>

#include "app/StartUp.h"
#include "widgets/ErrorReport.h"
#include "support/ParallelWorkers.h"

int main(int argc, char** argv)
{
  TApplication application(argc, argv);
  const TParallelWorkersScope workers;
  QStringList parameters;
  if (!ProgramParameters(QCoreApplication::arguments(), parameters)) {
    QTextStream(stderr) << "terivane: --data-root needs a folder\n";
    return 2;
  }
  return RunTerivane(parameters);
}
