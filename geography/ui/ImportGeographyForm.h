#pragma once
#include <QString>
#include <memory>

#include "widgets/WizardForm.h"

class QLabel;
class QProgressBar;
class TGeographyPackReader;

// The pack installer: the pack's description, the installation with its
// progress, and the completion page. The window cannot be closed while the
// installation runs.
class TImportGeographyForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TImportGeographyForm(QWidget* parent = nullptr);
  ~TImportGeographyForm() override;

  // Open, then either the wizard modally or, silent, DoImport at once.
  void Execute(const QString& fileName, bool silent);
  // Opens the pack and shows its description page; false (after the error
  // was shown) when the file is no readable pack.
  bool Open(const QString& fileName);
  // Installs into GetDataFolder("Terivane") and shows the completion page;
  // false when the pack was refused (the reason shown, the window closed).
  bool DoImport();

  // Where DoImport installs; the program's data folder when empty.
  QString fDataFolder;

  TWizardPage* wcpDescription() const { return fwcpDescription; }
  TWizardPage* wcpProgress() const { return fwcpProgress; }
  TWizardPage* wcpCompleted() const { return fwcpCompleted; }
  QLabel* lbDescription() const { return flbDescription; }
  QLabel* lbFileName() const { return flbFileName; }
  QLabel* lbItem() const { return flbItem; }
  QProgressBar* Progress() const { return fProgress; }
  bool Installing() const { return fInstalling; }

private:
  void OnProgress(const QString& entry, std::int64_t position);

  std::unique_ptr<TGeographyPackReader> aGeoPack;
  std::int64_t aZipSize = -1;
  bool fInstalling = false;
  bool fProgressAttached = false;
  TWizardPage* fwcpDescription;
  TWizardPage* fwcpProgress;
  TWizardPage* fwcpCompleted;
  QLabel* flbDescription;
  QLabel* flbFileName;
  QLabel* flbItem;
  QProgressBar* fProgress;
};
