#pragma once
#include "widgets/WizardForm.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class TProject;

// The special exports wizard: the choice of report, then the options of the
// upload workbook; Next on the options asks for the file and writes it.
class TSpecialExportForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TSpecialExportForm(QWidget* parent = nullptr);
  ~TSpecialExportForm() override;

  // Prepare, then the window modally.
  void Execute(TProject& project);
  // Keeps the project and fills the controls (InitControls).
  void Prepare(TProject& project);
  // Asks for the file name and writes the workbook.
  void ExportVarnoke();

  QRadioButton* rbVarnoke() const { return frbVarnoke; }
  QComboBox* cbSpecies() const { return fcbSpecies; }
  QLabel* lbCounty() const { return flbCounty; }
  QComboBox* cbStaticLayer() const { return fcbStaticLayer; }
  QLineEdit* teUnassignedTerritory() const { return fteUnassignedTerritory; }
  QDateEdit* deStartDate() const { return fdeStartDate; }
  QLineEdit* teReason() const { return fteReason; }
  QLineEdit* teRequestedBy() const { return fteRequestedBy; }

protected:
  // A double click on the report choice acts as Next.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void InitControls();
  void cbSpeciesClick();

  TProject* fProject = nullptr;
  QRadioButton* frbVarnoke;
  QComboBox* fcbSpecies;
  QLabel* flbCounty;
  QComboBox* fcbStaticLayer;
  QLineEdit* fteUnassignedTerritory;
  QDateEdit* fdeStartDate;
  QLineEdit* fteReason;
  QLineEdit* fteRequestedBy;
};
