/*
 * Hands out progress windows from a process-wide factory, and implements the headless window that
 * only records what it is told.
 */
#include "support/ProgressWindow.h"

namespace {

TProgressWindowFactory& Factory()
{
  static TProgressWindowFactory factory;
  return factory;
}

}  // namespace

void THeadlessProgressWindow::Execute()
{
  fCaption.clear();
  fPosition = 0;
  fShown = true;
}

void THeadlessProgressWindow::ProgressUpdate(const void*, const QString& caption, double fraction)
{
  ++fUpdates;
  fCaption = caption;
  // A fraction of 1.2 gives 120: the bar stays put, though the caption and count have changed.
  const int position = ProgressPosition(fraction);
  if (position >= 0 && position <= 100)
    fPosition = position;
}

std::unique_ptr<IProgressWindow> CreateProgressWindow()
{
  if (Factory())
    if (auto window = Factory()())
      return window;
  return std::make_unique<THeadlessProgressWindow>();
}

void SetProgressWindowFactory(TProgressWindowFactory factory)
{
  Factory() = std::move(factory);
}
