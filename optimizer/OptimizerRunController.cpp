/*
 * Carries one optimizer run from the GUI thread to a worker and back. Start checks and prepares
 * before the thread exists, the worker only runs the passes, and WorkerDone waits for it, commits
 * and frees the run. Exceptions cross between the threads as text, where empty means a normal end.
 */
#include "optimizer/OptimizerRunController.h"

#include <exception>

namespace {

QString ErrorText(std::exception_ptr error)
{
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace

void TOptimizeThread::run()
{
  QString error;
  try {
    fOptimizer.RunPasses();
  } catch (...) {
    error = ErrorText(std::current_exception());
  }
  Q_EMIT OptimizerDone(error);
}

TOptimizerRunController::TOptimizerRunController(std::unique_ptr<TOptimizer> xOptimizer, QObject* parent)
    : QObject(parent), fOptimizer(std::move(xOptimizer))
{
}

// A run still going is stopped and cancelled and waited for: nothing is
// committed.
TOptimizerRunController::~TOptimizerRunController()
{
  if (fThread) {
    fOptimizer->SetCancel(true);
    fThread->wait();
  }
}

void TOptimizerRunController::Start()
{
  if (!fOptimizer || fThread)
    throw std::logic_error("The optimizer run has already been started");
  fOptimizer->Check();
  fOptimizer->Prepare();
  // Set only after Check and Prepare have passed, so a refusal leaves Running() false.
  fThread = std::make_unique<TOptimizeThread>(*fOptimizer);
  connect(fThread.get(), &TOptimizeThread::OptimizerDone, this, &TOptimizerRunController::WorkerDone,
          Qt::QueuedConnection);
  fThread->start();
}

void TOptimizerRunController::SetStop()
{
  if (fOptimizer)
    fOptimizer->SetStop(true);
}

void TOptimizerRunController::SetCancel()
{
  if (fOptimizer)
    fOptimizer->SetCancel(true);
}

void TOptimizerRunController::WorkerDone(const QString& workerError)
{
  // The signal is sent from inside run(), so the thread may still be finishing, and destroying a
  // running QThread aborts the program.
  fThread->wait();
  fThread.reset();
  QString error = workerError;
  if (error.isEmpty()) {
    try {
      fOptimizer->Commit();
    } catch (...) {
      error = ErrorText(std::current_exception());
    }
  }
  // Copied out before the run is freed, since the listeners called below may ask for them.
  fResult = fOptimizer->Result();
  fCancelled = fOptimizer->Cancel();
  fOptimizer.reset();
  if (fOnDone)
    fOnDone(error);
  Q_EMIT Finished(error);
}
