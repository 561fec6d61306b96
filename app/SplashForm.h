#pragma once
#include <QStringList>
#include <QWidget>

class QLabel;

// The splash window of the start-up: a picture that fills it and the
// progress label, which also reports the first project's load.
class TSplashForm : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 700, kHeight = 432;

  explicit TSplashForm(QWidget* parent = nullptr);

  // "Initializing", on top of the other windows; shown and painted at once
  // unless the parameters hold the switch "/S".
  void Execute(const QStringList& parameters);
  // The progress callback: the caption alone for a negative fraction, else
  // the caption, ": " and the rounded percentage.
  void UpDateProgress(const void* sender, const QString& caption, double fraction);

  QLabel* lbProgress() const { return fProgress; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QLabel* fProgress;
};

// True when a parameter is the switch, ignoring case ("/S", "/SHP"). A
// switch is a whole parameter: a path that holds "/s" is no switch.
bool HasSwitch(const QStringList& parameters, const QString& name);

// The splash of the process: null when none exists.
TSplashForm* SplashForm();
// Makes the splash (owned by the application's lifetime until closed).
TSplashForm* CreateSplashForm();
// Hides the splash when visible and frees it; nothing without one.
void CloseSplashForm();
// Hides the splash while the caller shows something, and shows it again.
void HideSplashForm();
void ShowSplashForm();

// Keeps the splash out of the way of the modal windows of the start-up, which
// would lie under it (it stays on top): the outermost Before hides a visible
// splash, its matching After shows it again.
class TSplashAside {
public:
  void Before();
  void After();

private:
  int fDepth = 0;
  bool fHidden = false;
};
