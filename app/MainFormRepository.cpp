// The main window's repository commands: opening a repository folder, saving
// to it and to a new one, and reloading a folder another program changed.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "project/MRU.h"
#include "project/Project.h"
#include "project/Repository.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// Lines of the error log an information box shows at most.
constexpr int kShownLogLines = 20;

// "/data/repo" becomes "/data/repo/", and a folder that already ends in a slash is unchanged. An
// empty string would become "/", the file system root, so the commands that ask for a folder
// return on an empty answer before calling this.
QString WithDelimiter(const QString& folder)
{
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The hourglass until the returned guard goes.
[[nodiscard]] auto ShowHourglass()
{
  // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The guard
  // does that on every way out, exceptions included; a caller that dropped it would lose the
  // hourglass at once.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return qScopeGuard([] { QApplication::restoreOverrideCursor(); });
}

void ShowRepositoryError(const QString& text, const QString& folder, const QString& reason = QString())
{
  QString detail = QDir::toNativeSeparators(folder);
  if (!reason.isEmpty())
    detail += QStringLiteral("\n\n") + reason;
  Prompts().MessageDetail(TPromptKind::pkError, QCoreApplication::applicationName(), text, detail);
}

}  // namespace

// Both callbacks capture the window, so a repository must not call them after the window is gone.
// The second reloads whatever fRepository holds when it fires, which need not be the repository
// made here, and does nothing when there is none.
std::unique_ptr<TRepository> TMainForm::MakeRepository(const QString& folder)
{
  return std::make_unique<TRepository>(
      folder, fPreferences.get(), [this](TRepository* sender, TProject& project) { OnProjectHookGUI(sender, project); },
      [this](QObject*) {
        if (fRepository)
          LoadRepository(fRepository->RootFolder());
      },
      fBaseGeographyList.get());
}

void TMainForm::DropRepository()
{
  if (!fRepository)
    return;
  // Its own question may be what brought us here; it is freed with the window
  // at the latest.
  TRepository* old = fRepository.release();
  old->setParent(this);
  old->deleteLater();
}

// Loads in stages: check the folder, read it into local objects, then swap them in or keep the
// present ones, and only then report. A folder refused by the check returns before the map is
// frozen or anything in the window has changed.
void TMainForm::LoadRepository(const QString& folder)
{
  const QString root = WithDelimiter(folder);
  switch (TRepository::IsValidRepository(root, fBaseGeographyList.get())) {
  case rsInvalid:
    ShowRepositoryError(QStringLiteral("This is not a valid Terivane repository"), root,
                        TRepository::ConfigFileProblem(root));
    return;
  case rsGeographyNotInstalled: {
    QString country, description, date;
    std::int32_t version = 0;
    TRepository::GetBaseGeography(root, country, description, date, version);
    ShowRepositoryError(QStringLiteral("This repository requires the following geography to load: ") + country +
                            QStringLiteral(", ") + description + QStringLiteral(", ") + date + QStringLiteral(" (v") +
                            QString::number(version) + QLatin1Char(')'),
                        root);
    return;
  }
  case rsValid:
    break;
  }

  // The new repository and its project replace the current ones only once
  // the folder has been read.
  FreezeMap();
  std::unique_ptr<TRepository> repository = MakeRepository(root);
  std::unique_ptr<TProject> project;
  QString failure;
  {
    // The inner block ends the hourglass before any message box below can open.
    const auto hourglass = ShowHourglass();
    try {
      project = repository->Open();
    } catch (const std::exception& e) {
      // The text is kept for later, so that the map is thawed before the user is asked to read it.
      failure = QString::fromUtf8(e.what());
    }
  }
  QStringList log;
  if (project) {
    // Fetched while the local pointer still owns the repository; it is empty after the move below.
    log = repository->ErrorLog();
    ReplaceProject(std::move(project));
    // Must come before the assignment to fRepository. With the old repository still held there,
    // the assignment would delete it immediately, which DropRepository exists to avoid.
    DropRepository();
    fRepository = std::move(repository);
    SetDocumentName(root);
    fMRU->AddRecent(root);
  } else {
    // The open hooked its project to the window: the kept one comes back.
    AdoptProject();
    // A reload that failed watches the folder again.
    if (fRepository && fRepository->WatchState() == TRepository::wsReloading)
      fRepository->StartWatching();
  }
  // Reached on success and failure alike, to match the FreezeMap above, and ahead of the message
  // boxes.
  ThawMap();
  if (fProject)
    RefreshView();
  if (!failure.isEmpty()) {
    ShowRepositoryError(QStringLiteral("Error loading repository"), root, failure);
  } else if (!log.isEmpty()) {
    // With 25 entries the box says "25 problems", lists the first 20 and ends with "..."; the
    // count is always that of the full log.
    QString text = QString::number(log.size()) +
                   (log.size() == 1 ? QStringLiteral(" problem") : QStringLiteral(" problems")) +
                   QStringLiteral(" while reading the repository:\n\n") + log.mid(0, kShownLogLines).join('\n');
    if (log.size() > kShownLogLines)
      text += QStringLiteral("\n...");
    Prompts().Message(TPromptKind::pkInformation, QCoreApplication::applicationName(), text);
  }
}

void TMainForm::actOpenRepositoryExecute()
{
  // Unsaved changes are offered to the repository if its folder still exists, otherwise to the
  // project's file if that exists. With neither there is no question. Answering no goes on to the
  // folder choice.
  if (fRepository && fProject && fProject->Dirty() && QFileInfo(fRepository->RootFolder()).isDir()) {
    if (Prompts().YesNo(TPromptKind::pkWarning, QCoreApplication::applicationName(),
                        QStringLiteral("You have unsaved changes in your current repository. Would you like to save "
                                       "before opening a new repository?")))
      actSaveRepositoryExecute();
  } else if (fProject && fProject->Dirty() && QFileInfo(fProject->FileName()).isFile()) {
    if (Prompts().YesNo(TPromptKind::pkWarning, QCoreApplication::applicationName(),
                        QStringLiteral("You have unsaved changes. Save to ") + QFileInfo(fProject->FileName()).fileName() +
                            QStringLiteral(" before saving to repository?")))
      actSaveExecute();
  }
  const QString folder = Prompts().SelectFolder(QStringLiteral("Select Repository"), DialogFolder());
  if (folder.isEmpty())
    return;
  LoadRepository(folder);
  // Also runs after a failed load, when fRepository is still the earlier one, so the title names
  // the repository really in use.
  if (fRepository)
    SetDocumentName(fRepository->RootFolder());
}

bool TMainForm::actSaveRepositoryExecute()
{
  if (!fRepository || !fProject)
    return false;
  const auto hourglass = ShowHourglass();
  try {
    fRepository->Save(*fProject);
    // Reached only if Save did not throw, so a failed save does not mark the project as saved.
    SavedAs(fRepository->RootFolder());
    return true;
  } catch (const std::exception& e) {
    ShowRepositoryError(QStringLiteral("Error Saving File"), fRepository->RootFolder(), QString::fromUtf8(e.what()));
    return false;
  }
}

bool TMainForm::actSaveAsRepositoryExecute()
{
  if (!fProject)
    return false;
  if (fProject->Dirty() && QFileInfo(fProject->FileName()).isFile() &&
      Prompts().YesNo(TPromptKind::pkWarning, QCoreApplication::applicationName(),
                      QStringLiteral("You have unsaved changes. Save to ") + QFileInfo(fProject->FileName()).fileName() +
                          QStringLiteral(" before saving to repository?")))
    actSaveExecute();
  const QString folder = Prompts().SelectFolder(QStringLiteral("Select Folder For Repository"), DialogFolder());
  if (folder.isEmpty())
    return false;
  // A save that fails leaves the window on the folder it had.
  const bool hadRepository = bool(fRepository);
  // Noted before the folder changes, since the save below reads its target from the repository
  // itself.
  const QString oldRoot = hadRepository ? fRepository->RootFolder() : QString();
  if (hadRepository)
    fRepository->SetRootFolder(WithDelimiter(folder));
  else
    fRepository = MakeRepository(WithDelimiter(folder));
  if (actSaveRepositoryExecute())
    return true;
  // Undoes the step taken above: an existing repository gets its old folder back, and one made
  // just for this save is removed.
  if (hadRepository)
    fRepository->SetRootFolder(oldRoot);
  else
    fRepository.reset();
  fCommands->UpdateAll();
  return false;
}

bool TMainForm::SaveToRepositoryOrFile()
{
  // A repository whose folder has vanished is passed over and the project is saved as a file
  // instead. The result is that of whichever save ran.
  if (fRepository && QFileInfo(fRepository->RootFolder()).isDir())
    return actSaveRepositoryExecute();
  return actSaveExecute();
}
