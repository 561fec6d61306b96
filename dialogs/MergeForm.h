#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "widgets/WizardForm.h"
#include "support/Prompts.h"

class QAction;
class QCheckBox;
class QListWidget;
class QProgressBar;
class QToolButton;
class TMergeTerivane;
class TPreferences;

// The two-page wizard that merges project files: the files to merge with a
// base file in priority order, then the merge with its progress, the number
// of conflicts, the conflict report and the saving of the merged project.
class TMergeForm : public TWizardForm {
  Q_OBJECT

public:
  // How saving the merged project ended.
  enum class TSaveResult { srSaved, srCancelled, srFailed };

  explicit TMergeForm(QWidget* parent = nullptr);
  // The open dialog of project files to merge: the title, "Select" as its
  // button, the one type of both project forms, starting in the folder.
  static TFileDialogSetup ProjectFilesDialog(const QString& title, const QString& folder);
  ~TMergeForm() override;

  // Sets the window up on a new merge of the base file and the candidate
  // files (nullptr: none) without showing it. Geographies come from the data
  // folder (the program's when empty).
  void Prepare(const QString& baseFile, const QStringList* files, TPreferences& preferences,
               const QString& dataFolder = QString());
  // Prepare, then the window modally; the merge, and a result not saved, go
  // when it closes.
  void Execute(const QString& baseFile, const QStringList* files, TPreferences& preferences);

  TMergeTerivane* Merge() const { return fMerge.get(); }
  bool Busy() const { return fBusy; }
  bool ShowFullPath() const { return fShowFullPath; }

  TWizardPage* wpFiles() const { return fwpFiles; }
  TWizardPage* wpProgress() const { return fwpProgress; }
  QListWidget* lbMergeFiles() const { return flbMergeFiles; }
  QCheckBox* cbxShowFullPath() const { return fcbxShowFullPath; }
  QAction* actAddFile() const { return factAddFile; }
  QAction* actDeleteFile() const { return factDeleteFile; }
  QAction* actMoveUp() const { return factMoveUp; }
  QAction* actMoveDown() const { return factMoveDown; }
  QLabel* lbCurrentTask() const { return flbCurrentTask; }
  QProgressBar* ProgressBar() const { return fProgressBar; }
  QLabel* lbCaption() const { return flbCaption; }
  QLabel* lbError() const { return flbError; }
  QLabel* lbConflicts() const { return flbConflicts; }
  QLabel* lbConflictCount() const { return flbConflictCount; }
  QToolButton* btnSaveConflictReport() const { return fbtnSaveConflictReport; }

  void actAddFileExecute();
  void actDeleteFileExecute();
  void actMoveUpExecute();
  void actMoveDownExecute();
  void cbxShowFullPathClick();
  void btnSaveConflictReportClick();
  // Asks for a name and writes the merged project there.
  TSaveResult SaveMergedFile();

private:
  void FillList();
  void ListChanged();
  void UpdateActions();
  void RunMerge();
  void SetBusy(bool busy);
  void ShowProgress(const QString& first, const QString& second, double fraction);
  // Finish, and the end of a merge without conflicts: save, then close
  // unless the save failed.
  void SaveAndClose();

  std::unique_ptr<TMergeTerivane> fMerge;
  TPreferences* fPreferences = nullptr;
  bool fShowFullPath = true;
  bool fBusy = false;
  bool fRan = false;

  TWizardPage* fwpFiles;
  TWizardPage* fwpProgress;
  QAction* factAddFile;
  QAction* factDeleteFile;
  QAction* factMoveUp;
  QAction* factMoveDown;
  QCheckBox* fcbxShowFullPath;
  QListWidget* flbMergeFiles;
  QLabel* flbCurrentTask;
  QProgressBar* fProgressBar;
  QLabel* flbCaption;
  QLabel* flbError;
  QLabel* flbConflicts;
  QLabel* flbConflictCount;
  QToolButton* fbtnSaveConflictReport;
};
