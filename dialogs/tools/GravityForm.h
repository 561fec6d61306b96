#pragma once
// The gravity data-series wizard: for every zip code the sum of a source
// quantity over all zip codes, each weighted by exp(-lambda * miles), written
// into a new or an existing zip-code series. The n * n loop runs on worker
// threads while the wizard shows its progress.

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "widgets/WizardForm.h"
#include "geometry/GeoPoint.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QTimer;
class TPreferences;
class TSalesForceAlignment;
class TZipcode;

// The decay constant per mile when the fraction f is lost over d miles.
double GravityLambda(double fraction, double miles);

// G(i) = sum over j in list order of source(j) * exp(-lambda * miles(i, j)),
// miles as TGeoPoint::Miles gives them between the stored positions. Each
// G(i) adds its terms in list order, so the result does not depend on the
// threads. onDone(count) is called n times, count = 1 .. n, in proportion to
// the work done, on the thread that did it.
std::vector<double> GravitySums(const std::vector<TGeoVertex>& positions, const std::vector<double>& source,
                                double lambda, const std::function<void(std::int32_t count)>& onDone = {});

enum TPointZipOption : std::uint8_t { pzSameAsHost = 0, pzCalculate = 1, pzIgnore = 2 };

class TGravityForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TGravityForm(QWidget* parent = nullptr);
  ~TGravityForm() override;

  // Modal; true when the wizard was finished after a calculation.
  bool Execute(TSalesForceAlignment& alignment, TPreferences& preferences);
  // Fills the pages for showing.
  void Prepare(TSalesForceAlignment& alignment, TPreferences& preferences);
  bool OK() const { return fOK; }

  bool Calculating() const { return fCalculating; }
  bool Done() const { return fDone; }
  // Blocks until a running calculation has ended and its completion ran.
  void WaitForCalculation();
  // The position of the target among the numeric series.
  std::int32_t DataIndex() const { return fDataIndex; }
  const std::vector<TZipcode*>& ZipList() const { return fZipList; }
  // The decay constant of the last calculation.
  double Lambda() const { return fLambda; }
  // Progress messages received so far.
  int ProgressMessages() const { return fProgressMessages; }

  TWizardPage* wpVariable() const { return fwpVariable; }
  TWizardPage* wpDecay() const { return fwpDecay; }
  TWizardPage* wpOptions() const { return fwpOptions; }
  TWizardPage* wpDataSeries() const { return fwpDataSeries; }
  TWizardPage* wpProgress() const { return fwpProgress; }
  QRadioButton* rbDataSeries() const { return frbDataSeries; }
  QComboBox* cbDataSeries() const { return fcbDataSeries; }
  QRadioButton* rbAccounts() const { return frbAccounts; }
  QListWidget* clbAccounts() const { return fclbAccounts; }
  QRadioButton* rbHalfLife() const { return frbHalfLife; }
  QDoubleSpinBox* seHalfLife() const { return fseHalfLife; }
  QRadioButton* rbDecay() const { return frbDecay; }
  QDoubleSpinBox* seDecay() const { return fseDecay; }
  QDoubleSpinBox* seCustomDecay() const { return fseCustomDecay; }
  QComboBox* cbPointZip() const { return fcbPointZip; }
  QCheckBox* cbAntiGravity() const { return fcbAntiGravity; }
  QRadioButton* rbNewSeries() const { return frbNewSeries; }
  QLineEdit* teNewSeries() const { return fteNewSeries; }
  QRadioButton* rbOverwrite() const { return frbOverwrite; }
  QComboBox* cbOverwrite() const { return fcbOverwrite; }
  QProgressBar* ProgressBar() const { return fProgressBar; }
  QLabel* lbElapsed() const { return flbElapsed; }
  QLabel* lbCompleted() const { return flbCompleted; }

  // "Select All" / "Select None" of the segment list.
  void SelectAll(bool checked);
  // Per-mille progress of the loop.
  void Progress(int perMille);
  void TimerTimer();
  // "m:ss", or "h:mm:ss" from an hour on.
  static QString TimeText(qint64 milliseconds);

private:
  void SourceChanged();
  void DecayChanged();
  void TargetChanged();
  void StartCalculation();
  void CalculationDone();
  bool Miles() const;

  TSalesForceAlignment* fAlignment = nullptr;
  TPreferences* fPreferences = nullptr;
  std::vector<TZipcode*> fZipList;
  std::vector<std::int32_t> fOverwriteIndex;  // numeric positions of cbOverwrite's items
  std::int32_t fDataIndex = -1;
  std::int32_t fPointOption = pzSameAsHost;
  double fLambda = 0;
  std::atomic<std::int32_t> fProcessed{0};
  std::vector<double> fResult;
  QFutureWatcher<void> fWatcher;
  QElapsedTimer fStopWatch;
  QTimer* fTimer;
  bool fOK = false;
  bool fCalculating = false;
  bool fDone = false;
  bool fFinishing = false;
  int fProgressMessages = 0;

  TWizardPage* fwpVariable;
  TWizardPage* fwpDecay;
  TWizardPage* fwpOptions;
  TWizardPage* fwpDataSeries;
  TWizardPage* fwpProgress;
  QRadioButton* frbDataSeries;
  QComboBox* fcbDataSeries;
  QRadioButton* frbAccounts;
  QListWidget* fclbAccounts;
  QRadioButton* frbHalfLife;
  QDoubleSpinBox* fseHalfLife;
  QRadioButton* frbDecay;
  QDoubleSpinBox* fseDecay;
  QDoubleSpinBox* fseCustomDecay;
  QLabel* flbPointZips;
  QComboBox* fcbPointZip;
  QLabel* flbAntiGravity;
  QCheckBox* fcbAntiGravity;
  QRadioButton* frbNewSeries;
  QLineEdit* fteNewSeries;
  QRadioButton* frbOverwrite;
  QComboBox* fcbOverwrite;
  QProgressBar* fProgressBar;
  QLabel* flbElapsed;
  QLabel* flbCompleted;
};
