#pragma once
#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QThread>

#include "optimizer/Optimizer.h"

// The worker of one run: the passes and the mapping on the run's own
// objects; the end, with the error text when one escaped (empty otherwise),
// is reported by a queued signal.
class TOptimizeThread : public QThread {
  Q_OBJECT
public:
  explicit TOptimizeThread(TOptimizer& xOptimizer, QObject* parent = nullptr)
      : QThread(parent), fOptimizer(xOptimizer)
  {
  }

Q_SIGNALS:
  void OptimizerDone(const QString& error);

protected:
  void run() override;

private:
  TOptimizer& fOptimizer;
};

// Runs one optimization for a window: Check and Prepare on the GUI thread
// when it starts, the passes on a TOptimizeThread, and the commit back on the
// GUI thread when the worker reports its end; then the run is freed. Stop and
// Cancel go to the run while the worker runs.
class TOptimizerRunController : public QObject {
  Q_OBJECT
public:
  explicit TOptimizerRunController(std::unique_ptr<TOptimizer> xOptimizer, QObject* parent = nullptr);
  ~TOptimizerRunController() override;

  // Check and Prepare here, then the worker starts. A refusal or a failing
  // preparation raises and starts nothing.
  void Start();
  bool Running() const { return fThread != nullptr; }
  void SetStop();
  void SetCancel();
  // The run until it ends (nullptr afterwards).
  TOptimizer* Optimizer() const { return fOptimizer.get(); }
  // After the end: what the commit changed, and whether the run was cancelled.
  const TOptimizerResult& Result() const { return fResult; }
  bool Cancelled() const { return fCancelled; }

  // After the commit (or its failure) on the GUI thread; the error text is
  // empty after a normal end.
  std::function<void(const QString& error)> fOnDone;

Q_SIGNALS:
  void Finished(const QString& error);

private Q_SLOTS:
  void WorkerDone(const QString& error);

private:
  std::unique_ptr<TOptimizer> fOptimizer;
  std::unique_ptr<TOptimizeThread> fThread;
  TOptimizerResult fResult;
  bool fCancelled = false;
};
