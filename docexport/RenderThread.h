#pragma once
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class THighResExport;

// One preview render: a complete copy of the dialog's renderer drawn on a
// worker thread. Every outcome (drawn, stopped, failed) ends Execute
// normally, so the dialog always learns that the render is over.
class TRenderThread {
public:
  // Copies the renderer (Copy); the copy is owned.
  explicit TRenderThread(const THighResExport& xHiRes);
  ~TRenderThread();
  TRenderThread(const TRenderThread&) = delete;
  TRenderThread& operator=(const TRenderThread&) = delete;

  THighResExport& HiResExport() { return *fHighResExport; }
  const THighResExport& HiResExport() const { return *fHighResExport; }

  // Runs on the worker: fOnExecute (when set), then DrawPreview of the copy.
  void Execute();
  // Asks a running render to end early; it then reports Stopped.
  void Stop() { fStop.store(true); }
  bool Stopped() const { return fStopped; }
  bool Failed() const { return !fError.isEmpty(); }
  const QString& Error() const { return fError; }

  // Called on the worker before drawing (tests slow or break renders).
  std::function<void(THighResExport&)> fOnExecute;
  // The preview box's size at the start; the finished page is also scaled
  // to fit it, so that painting only copies.
  QSize fBoxSize;
  QImage fScaled;

  // Where a page of the given height-to-width ratio stands in a box: the
  // full height, centred, when it is relatively taller than the box, else
  // the full width.
  static QRect PageRect(const QSize& box, double ratio);

private:
  std::unique_ptr<THighResExport> fHighResExport;
  std::atomic<bool> fStop{false};
  bool fStopped = false;
  QString fError;
};
