/*
 * Installs a geography pack from a file, either as a three-page wizard or silently without showing
 * a window. Open creates the reader and fills the description page; in the wizard, entering the
 * progress page starts DoImport, while silent mode calls it directly. DoImport runs the installer
 * synchronously and ends on the completion page, or rejects the dialog if an exception came.
 * fInstalling locks the navigation and closing while it runs.
 */
#include "geography/ui/ImportGeographyForm.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

#include "geography/GeographyPack.h"
#include "support/Files.h"
#include "support/Prompts.h"

namespace {
const char* const kHeader = "Import Geography Pack";
}

TImportGeographyForm::TImportGeographyForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QString::fromLatin1(kHeader));
  fwcpDescription = AddPage(QString::fromLatin1(kHeader), QString());
  auto* form = new QFormLayout(fwcpDescription);
  flbDescription = new QLabel(fwcpDescription);
  flbDescription->setWordWrap(true);
  flbFileName = new QLabel(fwcpDescription);
  form->addRow(QStringLiteral("Description:"), flbDescription);
  form->addRow(QStringLiteral("File Name:"), flbFileName);

  fwcpProgress = AddPage(QString::fromLatin1(kHeader), QString());
  auto* progress = new QVBoxLayout(fwcpProgress);
  fProgress = new QProgressBar(fwcpProgress);
  fProgress->setRange(0, 100);
  flbItem = new QLabel(QStringLiteral("Item:"), fwcpProgress);
  progress->addWidget(fProgress);
  progress->addWidget(flbItem);
  progress->addStretch(1);

  fwcpCompleted = AddPage(QString::fromLatin1(kHeader), QString());
  auto* completed = new QVBoxLayout(fwcpCompleted);
  completed->addWidget(new QLabel(QStringLiteral("Geography pack has been successfully installed on this machine"),
                                  fwcpCompleted));
  completed->addStretch(1);

  // Back never; Next and Cancel on the description only; Finish on completion.
  fCanBack = [](bool) { return false; };
  fCanNext = [this](bool) { return !fInstalling && CurrentPage() == fwcpDescription; };
  fCanCancel = [this](bool) { return !fInstalling && CurrentPage() == fwcpDescription; };
  fCanFinish = [this](bool) { return !fInstalling && CurrentPage() == fwcpCompleted; };
  fOnCloseQuery = [this] { return !fInstalling; };
  // Only the wizard passes through the progress page, so fProgressAttached stays false in silent
  // mode and DoImport then connects no progress display.
  fOnPageEntered = [this](int) {
    if (CurrentPage() == fwcpProgress) {
      fProgressAttached = true;
      DoImport();
    }
  };
}

TImportGeographyForm::~TImportGeographyForm() = default;

// Reports an unreadable pack itself and returns false, in which case Execute does nothing more.
// The file size is kept as the full scale for the progress bar.
bool TImportGeographyForm::Open(const QString& fileName)
{
  aZipSize = GetFileSize64(fileName);
  try {
    aGeoPack = std::make_unique<TGeographyPackReader>(fileName);
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromUtf8(e.what()));
    return false;
  }
  flbFileName->setText(QFileInfo(fileName).fileName());
  const QString description = aGeoPack->Description();
  flbDescription->setText(description.isEmpty() ? QStringLiteral("No Description Found") : description);
  SetCurrentPage(fwcpDescription);
  return true;
}

void TImportGeographyForm::Execute(const QString& fileName, bool silent)
{
  if (!Open(fileName))
    return;
  if (silent)
    DoImport();
  else
    exec();
  // Releases the reader as soon as the work is over, so that the caller can delete the pack file,
  // as the download window does.
  aGeoPack.reset();
}

void TImportGeographyForm::OnProgress(const QString& entry, std::int64_t position)
{
  flbItem->setText(QStringLiteral("Item: ") + entry);
  // The install keeps the GUI thread busy, so a normal update would wait until it is over; repaint
  // draws at once.
  flbItem->repaint();
  // The position is measured against the size of the pack file: 50 of 200 bytes shows 25. With no
  // usable size the bar gets the range 0 to 0, which Qt draws as a busy indicator, and the
  // division is avoided.
  if (aZipSize > 0) {
    fProgress->setRange(0, 100);
    fProgress->setValue(int(std::nearbyint(double(position) * 100.0 / double(aZipSize))));
  } else {
    fProgress->setRange(0, 0);  // busy
  }
  fProgress->repaint();
}

// Needs the reader from a successful Open and returns false without it. Only an exception counts
// as failure; texts sent through fOnMessage are shown but do not change the result.
bool TImportGeographyForm::DoImport()
{
  if (!aGeoPack)
    return false;
  TGeographyPackInstaller installer;
  installer.fOnMessage = [](const QString& text) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), text);
  };
  if (fProgressAttached)
    installer.fOnProgress = [this](const QString& entry, std::int64_t position) { OnProgress(entry, position); };
  fInstalling = true;
  // The button rules read fInstalling, so the buttons are refreshed after it is set and before the
  // long call begins.
  UpdateButtons();
  bool installed = true;
  try {
    installer.Install(*aGeoPack, fDataFolder.isEmpty() ? GetDataFolder(QStringLiteral("Terivane")) : fDataFolder);
  } catch (const std::exception& e) {
    installed = false;
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromUtf8(e.what()));
  }
  // Cleared on success and failure alike, before the page changes or the dialog ends; otherwise
  // Finish and closing would stay blocked.
  fInstalling = false;
  if (!installed) {
    QDialog::done(Rejected);
    return false;
  }
  SetCurrentPage(fwcpCompleted);
  return true;
}
