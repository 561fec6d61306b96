#pragma once
#include <QWidget>

#include "support/ProgressWindow.h"

class QFrame;
class QLabel;
class QProgressBar;

// The progress window ("ProgressForm"): frameless, on top of the program's
// windows, centred on its owner, without buttons; driven by ProgressUpdate,
// which repaints at once since the job keeps the event loop from running.
// The caller frees it before its owner goes.
class TProgressForm : public QWidget, public IProgressWindow {
  Q_OBJECT
public:
  explicit TProgressForm(QWidget* owner = nullptr);

  void Execute() override;
  void ProgressUpdate(const void* sender, const QString& caption, double fraction) override;

  QLabel* TaskLabel() const { return lbTask; }
  QProgressBar* Bar() const { return ProgressBar; }

  // A factory for SetProgressWindowFactory whose windows belong to the owner.
  static TProgressWindowFactory Factory(QWidget* owner);

private:
  QFrame* Panel1;
  QLabel* lbTask;
  QProgressBar* ProgressBar;
};
