#pragma once
#include <QString>
#include <cmath>
#include <functional>
#include <memory>

#include "support/TaskProgress.h"

// The small passive window that shows what a long job on the main thread is
// doing: a caption and a bar from 0 to 100. The window toolkit installs a Qt
// implementation; without one, jobs get a headless window.
class IProgressWindow {
public:
  virtual ~IProgressWindow() = default;
  // Empties the caption, sets the bar to 0 and shows the window on top.
  virtual void Execute() = 0;
  // Shows the caption and the bar at fraction × 100 at once; the sender is
  // not used.
  virtual void ProgressUpdate(const void* sender, const QString& caption, double fraction) = 0;

  // ProgressUpdate as a job's progress callback (valid while the window lives).
  TOnTaskProgress Callback()
  {
    return [this](const void* sender, const QString& caption, double fraction) {
      ProgressUpdate(sender, caption, fraction);
    };
  }
};

// The bar position of a fraction: fraction × 100, halves to even; -1 for a
// value no bar can hold.
inline int ProgressPosition(double fraction)
{
  const double position = std::nearbyint(fraction * 100.0);
  if (!std::isfinite(position) || position < -2147483648.0 || position > 2147483647.0)
    return -1;
  return int(position);
}

// Keeps what the window would show.
class THeadlessProgressWindow : public IProgressWindow {
public:
  void Execute() override;
  void ProgressUpdate(const void* sender, const QString& caption, double fraction) override;

  bool Shown() const { return fShown; }
  const QString& Caption() const { return fCaption; }
  // Positions outside 0 to 100 leave the bar as it was, as the Qt bar does.
  int Position() const { return fPosition; }
  int UpdateCount() const { return fUpdates; }

private:
  bool fShown = false;
  QString fCaption;
  int fPosition = 0;
  int fUpdates = 0;
};

using TProgressWindowFactory = std::function<std::unique_ptr<IProgressWindow>()>;
// A new progress window from the installed factory, else a headless one.
std::unique_ptr<IProgressWindow> CreateProgressWindow();
// Installs the factory for the process; an empty one restores the default.
void SetProgressWindowFactory(TProgressWindowFactory factory);
