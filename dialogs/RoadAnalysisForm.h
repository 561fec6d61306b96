#pragma once
#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TAlignmentZipcodes;
class TChartWidget;
class TProject;
class TRoadsLayer;

// "Road Analysis": every road type of the project merged into one, "All",
// simplified and walked for the zip codes its roads join. It works on its
// own copy of the geography's zip codes (loaded from the geography file with
// its links, point zip codes removed), so the open alignment keeps its
// links; the links found are offered as a connected-zips file.
class TRoadAnalysisForm : public QDialog {
  Q_OBJECT

public:
  explicit TRoadAnalysisForm(QWidget* parent = nullptr);
  ~TRoadAnalysisForm() override;

  // Loads the zip codes of the project's geography and merges its road
  // types; a geography file that cannot be read raises its error.
  void Prepare(TProject& xProject);
  // Prepare, then the dialog, modally.
  void Execute(TProject& xProject);
  // The bridge search: simplify "All", walk its roads, offer the file.
  void Process();

  TAlignmentZipcodes* Zipcodes() const { return fZipcodes.get(); }
  TRoadsLayer* AllRoads() const { return fAll.get(); }

  QTabWidget* pcAnalysis;
  QPushButton* btnCalculate;
  QLabel* lbTask;
  QProgressBar* ProgressBar;
  TChartWidget* chDriveTime;
  QLabel* lbDriveTimeTask;
  QProgressBar* pbDriveTime;
  QPushButton* btnDriveTimeCalculate;

private:
  std::unique_ptr<TAlignmentZipcodes> fZipcodes;
  std::unique_ptr<TRoadsLayer> fAll;
};
