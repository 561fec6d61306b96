/*
 * A two-page wizard that collects project files, merges them and saves the result. Prepare creates
 * the merge object, which holds the file list, and the list widget mirrors it row by row, so each
 * edit goes to both in the same order. Entering the second page starts the merge, which runs in
 * the GUI thread and keeps the window alive by handling events from its progress callback. A busy
 * flag shuts the wizard's buttons and closing during that time. Finish then leads to the save
 * dialog, as does a merge without conflicts.
 */
#include "dialogs/MergeForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <exception>

#include "widgets/ErrorReport.h"
#include "widgets/Icons.h"
#include "widgets/WaitCursor.h"
#include "project/Merge.h"
#include "project/MergeReport.h"
#include "project/Project.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// Both extensions are lower case with the dot, because SaveMergedFile compares them with a lowered
// suffix.
const QLatin1String kTerivaneExtension(".terivane");
const QLatin1String kJsonExtension(".json");

// The button takes icon, tool tip and enabled state from its action, so UpdateActions only has to
// deal with the actions. The icon leaves 4 pixels on each side: a size of 32 gives a 24 pixel
// icon, 25 gives 17.
QToolButton* ImageButton(QAction* action, int size, QWidget* parent)
{
  auto* button = new QToolButton(parent);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setFixedSize(size, size);
  button->setIconSize(QSize(size - 8, size - 8));
  return button;
}

// The bundled down arrow turned over.
QIcon UpIcon(const QWidget& widget)
{
  const QPixmap down = TvPixmap(QStringLiteral("chevron-down"), 32, widget.palette().color(QPalette::WindowText));
  return QIcon(down.transformed(QTransform().rotate(180)));
}

}  // namespace

TMergeForm::TMergeForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QStringLiteral("Merge Files"));
  resize(701, 438);

  fwpFiles = AddPage(QStringLiteral("Files To Merge"),
                     QStringLiteral("Add, delete and reorder the files to merge (higher priority are at the top)"));
  factAddFile = new QAction(TvIcon(QStringLiteral("plus")), QStringLiteral("Add File"), this);
  factDeleteFile = new QAction(TvIcon(QStringLiteral("trash")), QStringLiteral("Delete File"), this);
  factMoveUp = new QAction(UpIcon(*this), QStringLiteral("Move Up"), this);
  factMoveDown = new QAction(TvIcon(QStringLiteral("chevron-down")), QStringLiteral("Move Down"), this);
  connect(factAddFile, &QAction::triggered, this, [this] { actAddFileExecute(); });
  connect(factDeleteFile, &QAction::triggered, this, [this] { actDeleteFileExecute(); });
  connect(factMoveUp, &QAction::triggered, this, [this] { actMoveUpExecute(); });
  connect(factMoveDown, &QAction::triggered, this, [this] { actMoveDownExecute(); });
  auto* files = new QVBoxLayout(fwpFiles);
  auto* panel = new QHBoxLayout;
  for (QAction* action : {factAddFile, factDeleteFile, factMoveUp, factMoveDown})
    panel->addWidget(ImageButton(action, 32, fwpFiles));
  panel->addStretch(1);
  fcbxShowFullPath = new QCheckBox(QStringLiteral("Show Relative Paths"), fwpFiles);
  panel->addWidget(fcbxShowFullPath);
  files->addLayout(panel);
  flbMergeFiles = new QListWidget(fwpFiles);
  flbMergeFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  files->addWidget(flbMergeFiles, 1);
  connect(fcbxShowFullPath, &QCheckBox::clicked, this, [this] { cbxShowFullPathClick(); });
  connect(flbMergeFiles, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });

  fwpProgress = AddPage(QStringLiteral("Merging Files"), QStringLiteral("The files are being merged"));
  auto* progress = new QVBoxLayout(fwpProgress);
  flbCurrentTask = new QLabel(fwpProgress);
  fProgressBar = new QProgressBar(fwpProgress);
  fProgressBar->setRange(0, 100);
  flbCaption = new QLabel(fwpProgress);
  flbCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progress->addWidget(flbCurrentTask);
  progress->addWidget(fProgressBar);
  progress->addWidget(flbCaption);
  auto* conflicts = new QHBoxLayout;
  flbConflicts = new QLabel(QStringLiteral("Conflicts:"), fwpProgress);
  flbConflictCount = new QLabel(fwpProgress);
  auto* report = new QAction(TvIcon(QStringLiteral("file-spreadsheet")), QStringLiteral("Save Merge Conflict Report"),
                             this);
  connect(report, &QAction::triggered, this, [this] { btnSaveConflictReportClick(); });
  fbtnSaveConflictReport = ImageButton(report, 25, fwpProgress);
  conflicts->addWidget(flbConflicts);
  conflicts->addWidget(flbConflictCount);
  conflicts->addWidget(fbtnSaveConflictReport);
  conflicts->addStretch(1);
  progress->addLayout(conflicts);
  progress->addStretch(1);
  flbError = new QLabel(fwpProgress);
  flbError->setAlignment(Qt::AlignCenter);
  flbError->setWordWrap(true);
  QPalette palette = flbError->palette();
  palette.setColor(QPalette::WindowText, QColor(204, 0, 0));
  flbError->setPalette(palette);
  progress->addWidget(flbError);

  // The wizard's own answer comes in as byDefault and can only be narrowed here. Next needs at
  // least two files in the merge; the test of fMerge covers the time before Prepare and after
  // Execute, when there is none.
  fCanNext = [this](bool byDefault) {
    return byDefault && CurrentPage() == fwpFiles && fMerge && fMerge->MergeFileCount() >= 2;
  };
  // The merge runs once: there is no way back to the file list after it.
  fCanBack = [](bool) { return false; };
  // While busy, Finish, Cancel and closing are all refused. The merge is then still on the call
  // stack below the event handling in ShowProgress, and Execute would free it once the window
  // closed.
  fCanFinish = [this](bool byDefault) { return byDefault && !fBusy; };
  fCanCancel = [this](bool byDefault) { return byDefault && !fBusy; };
  fOnCloseQuery = [this] { return !fBusy; };
  // Entering the progress page is what starts the merge; no button calls RunMerge directly.
  fOnPageEntered = [this](int) {
    if (CurrentPage() == fwpProgress)
      RunMerge();
  };
  fOnFinish = [this] { SaveAndClose(); };
}

// Defined here and not in the header, where TMergeTerivane is only declared: the unique_ptr needs
// the full type to delete it.
TMergeForm::~TMergeForm() = default;

void TMergeForm::Prepare(const QString& baseFile, const QStringList* files, TPreferences& preferences,
                         const QString& dataFolder)
{
  // Kept as a plain pointer for the conflict report and also handed to the merge, so the
  // preferences must outlive the use of the window.
  fPreferences = &preferences;
  // Replaces the merge of an earlier run, if any, and clearing fRan lets the new one start. Both
  // must come before the list is filled and a page is entered.
  fMerge = std::make_unique<TMergeTerivane>(&preferences, dataFolder);
  fRan = false;
  {
    const QSignalBlocker quiet(fcbxShowFullPath);
    fcbxShowFullPath->setChecked(true);
  }
  fShowFullPath = true;
  fMerge->SetBaseFile(baseFile);
  if (files)
    for (const QString& file : *files)
      fMerge->Add(file);
  FillList();
  SetCurrentPage(fwpFiles);
  // The rest puts the progress page back to its empty state, since the same window can be prepared
  // again after a finished or failed merge.
  flbCurrentTask->clear();
  flbCaption->clear();
  flbError->hide();
  fProgressBar->setValue(0);
  flbConflicts->hide();
  flbConflictCount->hide();
  fbtnSaveConflictReport->hide();
  SetBusy(false);
  ListChanged();
}

void TMergeForm::Execute(const QString& baseFile, const QStringList* files, TPreferences& preferences)
{
  Prepare(baseFile, files, preferences);
  exec();
  fMerge.reset();
}

// Rebuilds the widget from the merge's list, which is the one that counts. The selected row number
// is read before clear, which resets it, and then restored if it still exists; otherwise the first
// row is selected.
void TMergeForm::FillList()
{
  const int selected = flbMergeFiles->currentRow();
  flbMergeFiles->clear();
  for (const QString& file : fMerge->MergeFiles())
    flbMergeFiles->addItem(fShowFullPath ? MergeFileDisplay(file, fMerge->BaseFile()) : QFileInfo(file).fileName());
  if (selected >= 0 && selected < flbMergeFiles->count())
    flbMergeFiles->setCurrentRow(selected);
  else if (flbMergeFiles->count() > 0)
    flbMergeFiles->setCurrentRow(0);
  UpdateActions();
}

// Call after the number of files changed: it refreshes the count in the caption and the buttons,
// as Next depends on that count. Moving a file changes only the order and does without it.
void TMergeForm::ListChanged()
{
  SetInfoCaption(QStringLiteral("Files to Merge: ") + QString::number(fMerge ? fMerge->MergeFileCount() : 0));
  UpdateButtons();
}

// Row is -1 without a selection, which disables all three actions. With three files, row 0 can
// only move down, row 1 both ways and row 2 only up.
void TMergeForm::UpdateActions()
{
  const int row = flbMergeFiles->currentRow();
  const int count = flbMergeFiles->count();
  factDeleteFile->setEnabled(row >= 0);
  factMoveUp->setEnabled(row > 0);
  factMoveDown->setEnabled(row >= 0 && row < count - 1);
}

TFileDialogSetup TMergeForm::ProjectFilesDialog(const QString& title, const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fOkLabel = QStringLiteral("Select");
  setup.fTypes = {{QStringLiteral("Terivane Files"), QStringLiteral("*.terivane; *.json")}};
  setup.fTypeIndex = 1;
  setup.fOverwritePrompt = false;
  setup.fFolder = folder;
  return setup;
}

void TMergeForm::actAddFileExecute()
{
  TFileDialogSetup setup =
      ProjectFilesDialog(QStringLiteral("Select Files for Merging"), QFileInfo(fMerge->BaseFile()).absolutePath());
  for (const QString& file : Prompts().OpenFiles(setup))
    fMerge->Add(file);
  // The list is filled again from the merge instead of appending the chosen names, so it shows
  // just what the merge holds.
  FillList();
  ListChanged();
}

void TMergeForm::actDeleteFileExecute()
{
  const int row = flbMergeFiles->currentRow();
  if (row < 0)
    return;
  // The same row number serves the merge and the widget, so both removals belong together.
  // takeItem gives up ownership, hence the delete.
  fMerge->Delete(row);
  delete flbMergeFiles->takeItem(row);
  // The selection stays at the same position, or moves to the new last row: deleting row 2 of
  // three files leaves two, and min(2, 1) selects row 1.
  if (flbMergeFiles->count() > 0)
    flbMergeFiles->setCurrentRow(std::min(row, flbMergeFiles->count() - 1));
  UpdateActions();
  ListChanged();
}

void TMergeForm::actMoveUpExecute()
{
  const int row = flbMergeFiles->currentRow();
  if (row <= 0)
    return;
  // Swaps the two neighbours in the merge, then moves the selection before the refill. FillList
  // keeps the row number, so the selection follows the moved file.
  fMerge->Exchange(row, row - 1);
  flbMergeFiles->setCurrentRow(row - 1);
  FillList();
}

void TMergeForm::actMoveDownExecute()
{
  const int row = flbMergeFiles->currentRow();
  if (row < 0 || row >= flbMergeFiles->count() - 1)
    return;
  fMerge->Exchange(row, row + 1);
  flbMergeFiles->setCurrentRow(row + 1);
  FillList();
}

void TMergeForm::cbxShowFullPathClick()
{
  fShowFullPath = fcbxShowFullPath->isChecked();
  FillList();
}

// Override cursors form a stack in Qt, so one is pushed or popped only when the state really
// changes. Repeated calls with the same value, such as the one in Prepare, leave the stack
// balanced.
void TMergeForm::SetBusy(bool busy)
{
  if (busy && !fBusy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (!busy && fBusy)
    QApplication::restoreOverrideCursor();
  fBusy = busy;
  UpdateButtons();
}

// Takes a fraction from 0 to 1 and cuts it to whole percent, so 0.429 shows as 42. The three
// widgets are repainted at once because the merge blocks the normal event loop.
void TMergeForm::ShowProgress(const QString& first, const QString& second, double fraction)
{
  flbCurrentTask->setText(first);
  flbCaption->setText(second);
  fProgressBar->setValue(int(fraction * 100));
  flbCurrentTask->repaint();
  flbCaption->repaint();
  fProgressBar->repaint();
  // Paint and timers, never the user's input: nothing else can start.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMergeForm::RunMerge()
{
  if (fRan || !fMerge)
    return;
  // Set before the work starts, so entering the page again does nothing, even after a failure.
  // Only Prepare clears it.
  fRan = true;
  SetBusy(true);
  // Lets the freshly entered page paint itself before the long work begins.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Shared end of each failure: the text appears on the page, and leaving the busy state gives
  // back Finish and Cancel. The callers return right after it, so the conflict labels stay hidden.
  const auto fail = [this](const QString& text) {
    flbError->setText(text);
    flbError->show();
    SetBusy(false);
  };
  try {
    // The geographies are compared before anything is merged, and a mismatch ends the run there.
    // The callback replaces the first text with a fixed caption and passes on only the detail and
    // the fraction.
    const bool fits = fMerge->CheckGeography([this](const QString&, const QString& second, double fraction) {
      ShowProgress(QStringLiteral("Checking Geography"), second, fraction);
    });
    if (!fits) {
      fail(QStringLiteral("All Files Must Have the Same Base Geography"));
      return;
    }
    fMerge->Execute([this](const QString& first, const QString& second, double fraction) {
      ShowProgress(first, second, fraction);
    });
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return;
  } catch (...) {
    fail(QStringLiteral("Unknown error"));
    return;
  }
  SetBusy(false);
  TMergeReport& report = fMerge->MergeReport();
  // The conflicts are built before they are counted; the count decides whether the report button
  // shows and whether the window goes straight on to saving.
  report.CreateConflicts();
  const int count = report.ConflictCount();
  // The US English format groups thousands whatever the system's locale, so 1234 reads "1,234".
  flbConflictCount->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(count));
  flbConflicts->show();
  flbConflictCount->show();
  fbtnSaveConflictReport->setVisible(count > 0);
  if (count == 0) {
    hide();
    SaveAndClose();
  }
}

// Only a failed save keeps the window from closing. A cancelled file dialog, or no merged project
// at all, still closes it as accepted.
void TMergeForm::SaveAndClose()
{
  if (fMerge && fMerge->MergedProject() && SaveMergedFile() == TSaveResult::srFailed) {
    // The result stays for another try.
    show();
    return;
  }
  done(QDialog::Accepted);
}

TMergeForm::TSaveResult TMergeForm::SaveMergedFile()
{
  TProject* project = fMerge ? fMerge->MergedProject() : nullptr;
  if (!project)
    return TSaveResult::srCancelled;
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Terivane Data to Disk");
  setup.fDefaultExtension = kTerivaneExtension;
  setup.fTypes = {{QStringLiteral("Terivane File"), QStringLiteral("*.terivane")},
                  {QStringLiteral("JSON File"), QStringLiteral("*.json")}};
  setup.fTypeIndex = 1;
  setup.fOverwritePrompt = true;
  setup.fFolder = QFileInfo(fMerge->BaseFile()).absolutePath();
  // Type numbers start at 1 in the order of fTypes, so 2 is the JSON type. The default extension
  // follows the type while the dialog is open.
  setup.fOnTypeChange = [](TFileDialogSetup& s) {
    s.fDefaultExtension = s.fTypeIndex == 2 ? QString(kJsonExtension) : QString(kTerivaneExtension);
  };
  QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return TSaveResult::srCancelled;
  // The extension decides the format, not the chosen type: "Merged.JSON" is compared as ".json"
  // and written as JSON. "Merged.txt" becomes "Merged.txt.terivane", and "Merged", whose extension
  // is a bare dot, becomes "Merged.terivane".
  const QString extension = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
  // Any other extension still gets the merged project, as a project file.
  if (extension != kTerivaneExtension && extension != kJsonExtension)
    fileName += kTerivaneExtension;
  try {
    TWaitCursor wait;
    if (extension == kJsonExtension)
      project->SaveJSON(fileName);
    else
      project->SaveFile(fileName);
  } catch (const std::exception& e) {
    Prompts().MessageDetail(TPromptKind::pkError, QCoreApplication::applicationName(),
                            QStringLiteral("Error Saving File"), fileName + QStringLiteral("\n\n") + e.what());
    return TSaveResult::srFailed;
  }
  return TSaveResult::srSaved;
}

// Works only after a merge that produced a project, and while the preferences are known, since the
// report is written with their current colour style. Cancelling the file dialog writes nothing.
void TMergeForm::btnSaveConflictReportClick()
{
  if (!fMerge || !fMerge->MergedProject() || !fPreferences)
    return;
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Merge Conflict Report");
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fTypes = {{QStringLiteral("Excel File"), QStringLiteral("*.xlsx")}};
  setup.fTypeIndex = 1;
  setup.fFileName = QStringLiteral("Conflicts.xlsx");
  setup.fFolder = QFileInfo(fMerge->BaseFile()).absolutePath();
  setup.fOverwritePrompt = true;
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  RunGuarded([&] {
    TWaitCursor wait;
    fMerge->SaveConflictReport(fileName, fPreferences->ColorStyle().Current());
  });
}
