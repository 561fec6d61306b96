// The main window's document commands: opening files, saving, closing, new
// projects and the conversion between the two project-file forms.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "docexport/BatchExportForm2.h"
#include "docexport/ExportKMLForm.h"
#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "app/MapPaintBox.h"
#include "app/SplashForm.h"
#include "widgets/ColorScheme.h"
#include "widgets/CommandRegistry.h"
#include "widgets/MainStatusBar.h"
#include "widgets/QtPrompts.h"
#include "widgets/RibbonBar.h"
#include "widgets/WaitCursor.h"
#include "commands/CommandCenter.h"
#include "dialogs/FileVersionWarningForm.h"
#include "dialogs/MergeForm.h"
#include "dialogs/NewForm.h"
#include "dialogs/OptionsForm.h"
#include "dialogs/WelcomeForm.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/ColorPalette.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/MRU.h"
#include "project/PortableFormat.h"
#include "support/ProgressWindow.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/TerivaneFileInfo.h"
#include "support/DetailedError.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// Both extensions are lower case and without the dot. The comparisons below lower the suffix of
// the file name first, so EAST.JSON is treated like east.json.
const QLatin1String kTerivane("terivane");
const QLatin1String kJson("json");

// An error box: the headline, the file and, when it adds something, the reason.
void ShowFileError(const QString& headline, const QString& fileName, const QString& reason = QString(),
                   const QString& detail = QString())
{
  QString text = headline;
  if (!fileName.isEmpty())
    text += QStringLiteral("\n\n") + fileName;
  if (!reason.isEmpty() && reason != headline)
    text += QStringLiteral("\n\n") + reason;
  Prompts().MessageDetail(TPromptKind::pkError, QCoreApplication::applicationName(), text, detail);
}

// The same for a failure: its text as the reason, its detail (which file,
// what is wrong) as the detail text.
void ShowFileError(const QString& headline, const QString& fileName, const std::exception& e)
{
  ShowFileError(headline, fileName, QString::fromUtf8(e.what()), ErrorDetail(e));
}

// Milliseconds a replaced project waits at most for the first paint of the
// one that replaced it.
constexpr int kRetiredProjectWait = 1000;

// Calls back whenever the widget is about to paint.
class TPaintWatch : public QObject {
public:
  // The watched widget becomes the parent. Qt therefore deletes the watch with the widget, and
  // eventFilter can recognise its widget by comparing with parent().
  TPaintWatch(QWidget* widget, std::function<void()> onPaint) : QObject(widget), fOnPaint(std::move(onPaint))
  {
    widget->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    // A filter sees the event before the widget does, so the callback runs ahead of the painting,
    // and returning false lets the paint go on. The callback must not delete this object, because
    // its own function is still running; the one used below only starts a timer.
    if (event->type() == QEvent::Paint && watched == parent())
      fOnPaint();
    return false;
  }

private:
  std::function<void()> fOnPaint;
};

// The same name in the same folder with another extension.
QString WithExtension(const QString& fileName, const QString& extension)
{
  // For /maps/East.v2.json and terivane the result is /maps/East.v2.terivane, as only the last
  // suffix goes. QFileInfo reports the path of a bare name as ".", so East.json gives
  // East.terivane, while ./East.json keeps its leading folder.
  const QFileInfo info(fileName);
  const QString base = info.completeBaseName() + QLatin1Char('.') + extension;
  return info.path() == QLatin1String(".") && !fileName.startsWith(QLatin1String("./")) ? base
                                                                                         : info.path() + QLatin1Char('/') + base;
}

}  // namespace

bool IsSpreadsheetExtension(const QString& lowerExtension)
{
  // Expects the suffix already lowered and without its dot. LoadFile and DropFilesMessage both use
  // this test to send a file to the data import.
  return lowerExtension == QLatin1String("xlsx") || lowerExtension == QLatin1String("xls") ||
         lowerExtension == QLatin1String("xlsm") || lowerExtension == QLatin1String("csv");
}

// ---------------------------------------------------------------------------
// Commands

void TMainForm::CreateDocumentCommands(TApplicationMenu* menu)
{
  // The common path for the commands below: it fills a TCommand, registers it and returns the
  // action for a menu. Captions and ids go through Latin-1, so the literals passed here must stay
  // within that character set. An empty function as the last argument leaves the command without a
  // condition.
  const auto addWhen = [this](const char* id, const char* caption, const char* icon, const QKeySequence& shortcut,
                              std::function<void()> execute, std::function<QString()> lacking) {
    TCommand command;
    command.fId = QString::fromLatin1(id);
    command.fCaption = QString::fromLatin1(caption);
    command.fIcon = QString::fromLatin1(icon);
    command.fShortcut = shortcut;
    command.fLacking = std::move(lacking);
    command.fExecute = std::move(execute);
    return fCommands->Register(command);
  };
  // Shorthand for commands whose one condition is that the window is not busy.
  const auto add = [this, addWhen](const char* id, const char* caption, const char* icon, const QKeySequence& shortcut,
                                   std::function<void()> execute) {
    return addWhen(id, caption, icon, shortcut, std::move(execute), Needs(ndNotBusy));
  };
  // Builds a submenu from actions that are already registered. The window is the parent of the
  // QMenu and so owns it.
  const auto subMenu = [this, menu](const char* caption, const char* icon, std::initializer_list<QAction*> actions) {
    auto* sub = new QMenu(this);
    // A disabled entry's tip says what it needs.
    sub->setToolTipsVisible(true);
    for (QAction* action : actions)
      sub->addAction(action);
    menu->AddMenu(QString::fromLatin1(caption), QString::fromLatin1(icon), sub);
  };

  menu->AddAction(add("actNewProject", "New Project", "file-plus", QKeySequence(Qt::CTRL | Qt::Key_N),
                      [this] { actNewProjectExecute(); }));
  menu->AddSeparator();
  menu->AddAction(add("actOpen", "Open", "folder-open", QKeySequence(), [this] { actOpenExecute(); }));
  menu->AddAction(add("actSave", "Save", "device-floppy", QKeySequence(Qt::CTRL | Qt::Key_S),
                      [this] { actSaveExecute(); }));
  menu->AddAction(add("actSaveAs", "Save As...", "device-floppy", QKeySequence(), [this] { actSaveAsExecute(); }));
  QAction* saveAsRepository = addWhen("actSaveAsRepository", "Save To New Repository", "device-floppy",
                                      QKeySequence(), [this] { actSaveAsRepositoryExecute(); }, {});
  // The condition names the first thing missing: an open repository, then a project with unsaved
  // changes. It is kept in a variable, as is the action before it, and both are placed in the
  // submenu after the Open entry.
  QAction* saveRepository =
      addWhen("actSaveRepository", "Save To Repository", "device-floppy", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
              [this] { actSaveRepositoryExecute(); }, [this] {
                if (!fRepository)
                  return QStringLiteral("Needs an open repository: open or save one first");
                return fProject && fProject->Dirty() ? QString() : QStringLiteral("No unsaved changes");
              });
  subMenu("Git Repository", "git-branch",
          {add("actOpenRepository", "Open From Repository", "folder-open", QKeySequence(),
               [this] { actOpenRepositoryExecute(); }),
           saveAsRepository, saveRepository});
  menu->AddAction(add("actMergeFiles", "Merge Files", "arrows-join", QKeySequence(), [this] { actMergeFilesExecute(); }));
  menu->AddSeparator();
  subMenu("Import", "file-import",
          {addWhen("actImportData", "Import Your Data", "file-import", QKeySequence(Qt::CTRL | Qt::Key_I),
                   [this] { actImportDataExecute(); }, Needs(ndNotBusy | ndProject)),
           addWhen("actImportThirdPartyData", "Import Third Party Data", "file-import", QKeySequence(),
                   [this] { actImportThirdPartyDataExecute(); }, [this] {
                     // HasThirdPartyData is also false without a project, so this one test covers
                     // that case too.
                     return HasThirdPartyData() ? QString()
                                                : QStringLiteral("Needs a data file of an outside provider beside "
                                                                 "the geography");
                   })});
  // The returned action is dropped and the caption is empty: no menu entry is made here, which
  // leaves the shortcut as the way in.
  addWhen("actCreateDataFile", "", "", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10),
          [this] { actCreateDataFileExecute(); }, {});
  subMenu("Export", "file-export",
          {addWhen("actExportToExcel", "Export To Excel", "file-spreadsheet", QKeySequence(Qt::CTRL | Qt::Key_E),
                   [this] { actExportToExcelExecute(); }, Needs(ndNotBusy | ndProject)),
           addWhen("actBatchPNG", "Batch Export", "photo", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B),
                   [this] {
                     TBatchExportForm2::RunCommand(fProject.get(), this);
                     RefreshView();
                   },
                   Needs(ndNotBusy | ndTerritories)),
           addWhen("actExportKML", "Export KML File", "world", QKeySequence(),
                   [this] {
                     TExportKMLForm form(this);
                     form.Execute(*fProject);
                   },
                   Needs(ndNotBusy | ndTerritories)),
           addWhen("actFilterByStaticLayer", "Filter Data by Static Layer", "stack-2", QKeySequence(),
                   [this] { actFilterByStaticLayerExecute(); }, Needs(ndNotBusy | ndProject)),
           addWhen("actExportStaticLayer", "Export Alignment as Static Layer", "stack-2", QKeySequence(),
                   [this] { actExportStaticLayerExecute(); },
                   Needs(ndNotBusy | ndTerritories))});
  menu->AddSeparator();
  // These entries are registered by other methods of the window, which hand back the action, so
  // each command is registered and placed in the menu in one step.
  menu->AddAction(RegisterInfoCommands());
  for (const char* id : {"actDownloadGeography", "actImportGeography", "actUpdateGeography"})
    menu->AddAction(RegisterGeographyCommand(QString::fromLatin1(id)));
  menu->AddSeparator();
  menu->AddAction(add("actOptions", "Application Options", "settings", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    bool confirmed = false;
    {
      // The map stays frozen while the form is open. The form is declared after the freeze and so
      // is destroyed before it ends, and the palette change and refresh below run on a thawed map.
      const TMapFrozen frozen(*this);
      TOptionsForm form(this);
      confirmed = form.Execute(*fProject, *fPreferences, *fBaseGeographyList, fPreferences->OptionsPage(),
                               fCommandCenter.get());
    }
    // The palette and the status colour follow the preferences only after a confirmation. Captions
    // and view are brought up to date in either case.
    if (confirmed) {
      setPalette(RibbonColorSchemePalette(fPreferences->ColorScheme(), fPreferences->ColorAccent()));
      SetStatusLabelFontColor();
    }
    RelabelCaptions();
    RefreshView();
  }));
  menu->AddSeparator();
  menu->AddAction(add("actClose", "Close", "x", QKeySequence(), [this] { actCloseExecute(); }));

  // Commands without an entry of their own in the menu.
  add("actDeleteMRU", "Edit Recent Files", "trash", QKeySequence(Qt::CTRL | Qt::Key_M), [this] {
    {
      TDeleteMRUForm form(this);
      form.Execute();
    }
    // The list is read again once the form is gone, whether or not anything was changed in it.
    fMRU->Refresh();
  });
  RegisterGeographyCommand(QStringLiteral("actEncodeGeographyPack"));
  TCommand toggle;
  // Has no caption, menu entry or condition. It converts files on disk and does not need an open
  // project.
  toggle.fId = QStringLiteral("actToggleJSON");
  toggle.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J);
  toggle.fExecute = [this] { actToggleJSONExecute(); };
  fCommands->Register(toggle);
}

// True when the command may go on: nothing to lose, the work was saved, or the
// user chose to go on without saving.
bool TMainForm::AskToSave(const QString& text, const QString& saveCaption, const QString& withoutCaption,
                          bool toRepository)
{
  // An alignment without content counts as nothing to lose, even when the project is flagged
  // dirty, so a freshly started window does not ask.
  if (!fProject || !fProject->Dirty() || fProject->Alignment().IsEmpty())
    return true;
  TTaskDialogSetup setup;
  setup.fCaption = QStringLiteral("Terivane");
  setup.fTitle = QStringLiteral("Confirm");
  setup.fText = text;
  setup.fIcon = TPromptKind::pkConfirmation;
  setup.fButtons = {{kTaskCancel, QStringLiteral("Cancel")}, {kTaskFirst, saveCaption}, {kTaskWithout, withoutCaption}};
  setup.fDefault = kTaskFirst;
  setup.fCancel = kTaskCancel;
  // Saving passes on the result of the save itself. If the user picks Save and then cancels the
  // Save As dialog, the result is false and the calling command stops, just as with Cancel or a
  // closed dialog.
  switch (Prompts().TaskDialog(setup)) {
  case kTaskWithout:
    return true;
  case kTaskFirst:
    return toRepository ? SaveToRepositoryOrFile() : actSaveExecute();
  default:
    return false;
  }
}

void TMainForm::SetDocumentName(const QString& name)
{
  // Naming a document ends any timing text in the caption. The forced sync writes the title even
  // when it equals the one last set here, which replaces a title set from elsewhere.
  fDocumentName = name;
  fDebugCaption.clear();
  SyncCaption(true);
}

QString TMainForm::DocumentCaption() const
{
  // A repository's root folder may end with a separator.
  const QString name = fDocumentName.isEmpty() ? QString() : QFileInfo(QDir::cleanPath(fDocumentName)).fileName();
  // Qt replaces the [*] placeholder with the platform's modified mark while the window is flagged
  // modified. /work/East.terivane gives "East.terivane[*] - Terivane", and no name gives
  // "Terivane[*]".
  return name.isEmpty() ? QStringLiteral("Terivane[*]") : name + QStringLiteral("[*] - Terivane");
}

void TMainForm::SetDebugCaption(const QString& text)
{
  // An empty text brings the document caption back, since SyncCaption shows the debug text only
  // while there is one.
  fDebugCaption = text;
  SyncCaption();
}

void TMainForm::SyncCaption(bool force)
{
  const bool debug = !fDebugCaption.isEmpty();
  const QString caption = debug ? fDebugCaption : DocumentCaption();
  // Marked when closing would ask to save; the timings read as they are.
  const bool modified = !debug && ProjectDirty() && !fProject->Alignment().IsEmpty();
  // The modified flag is cleared before the title changes and set after it. Qt expects the [*]
  // placeholder in the title whenever the flag is on, and a debug caption may have none.
  if (isWindowModified() && !modified)
    setWindowModified(false);
  // A caption set elsewhere stays until the next change here.
  if (force || caption != fCaptionShown) {
    // Remembers what was written here rather than what the window shows, so an unforced call with
    // an unchanged caption leaves the title alone.
    fCaptionShown = caption;
    setWindowTitle(caption);
  }
  if (modified && !isWindowModified())
    setWindowModified(true);
}

// ---------------------------------------------------------------------------
// Opening

void TMainForm::actOpenExecute()
{
  // The question comes before the file dialog, so Cancel ends the command without a file being
  // chosen. The last argument sends a save to the repository route instead of the plain file save.
  if (!AskToSave(QStringLiteral("You have unsaved changed — what would you like to do?"),
                 QStringLiteral("Save Current File and Open New File"), QStringLiteral("Open New File Without Saving"),
                 true))
    return;
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Open Terivane Data from Disk");
  setup.fTypes = {{QStringLiteral("Terivane Files"),
                   QStringLiteral("*.terivane;*.tvb;*.ptv;*.xlsx;*.xls;*.xlsm;*.csv;*.json")}};
  setup.fTypeIndex = 1;
  setup.fOverwritePrompt = false;
  setup.fFolder = DialogFolder();
  const QString fileName = Prompts().OpenFile(setup);
  if (fileName.isEmpty())
    return;
  // Kept for comparison only. The new project is built while the old one still exists, so the two
  // cannot share an address, and an equal pointer means the project stayed. That is also the case
  // after a spreadsheet was imported into it.
  const TProject* before = fProject.get();
  LoadFile(fileName);
  // A file took the place of the project: the window no longer works on a
  // repository. A failed open keeps both.
  if (fProject.get() != before)
    DropRepository();
}

void TMainForm::actMergeFilesExecute()
{
  TFileDialogSetup setup =
      TMergeForm::ProjectFilesDialog(QStringLiteral("Select Base File for Merging Multiple Terivane Files"), DialogFolder());
  const QString baseFile = Prompts().OpenFile(setup);
  if (baseFile.isEmpty())
    return;
  const QString folder = QFileInfo(baseFile).absolutePath();
  QStringList files;
  // Both searches add to the same list, which is then offered as a whole.
  FindFiles(folder, QStringLiteral("*.terivane"), true, files);
  FindFiles(folder, QStringLiteral("*.json"), true, files);
  // The question is asked from three files found upwards; with two or fewer the merge form starts
  // with the base file alone. The form gets a null list both then and when the user declines.
  const bool offer = files.size() >= 3 &&
                     Prompts().YesNo(TPromptKind::pkConfirmation, QCoreApplication::applicationName(),
                                     QStringLiteral("Add other Terivane files in this folder and subfolders?"));
  TMergeForm form(this);
  form.Execute(baseFile, offer ? &files : nullptr, Preferences());
}

QString TMainForm::DialogFolder() const
{
  // Checks the folder and not the file, so a project whose file was deleted still opens dialogs
  // where it used to lie. If the folder is gone or the project has no name, the user's documents
  // folder is used.
  if (fProject && !fProject->FileName().isEmpty()) {
    const QFileInfo info(fProject->FileName());
    if (info.absoluteDir().exists())
      return info.absolutePath();
  }
  return UserDocumentsFolder();
}

void TMainForm::dxBarApplicationMenuExtraPaneItemClick(int index)
{
  // Valid indexes run from 0 to Count() - 1. A click while the window is busy is ignored, because
  // opening would replace the project under the running work.
  if (index < 0 || index >= fMRU->Count() || IsBusy())
    return;
  if (!AskToSave(QStringLiteral("You have unsaved changed — what would you like to do?"),
                 QStringLiteral("Save Current File and Open New File"), QStringLiteral("Open New File Without Saving")))
    return;
  const QString entry = fMRU->RecentFile(index);
  const QFileInfo info(entry);
  // An entry can be a project file or a repository folder. One that is neither on disk any more is
  // removed from the list, with no message.
  if (info.isFile()) {
    // As with Open: a file that takes the project's place ends the repository,
    // so a later Save To Repository cannot write it into the old folder.
    const TProject* before = fProject.get();
    LoadFile(entry);
    if (fProject.get() != before)
      DropRepository();
  } else if (info.isDir())
    LoadRepository(entry);
  else
    fMRU->Delete(index);
}

void TMainForm::DropFilesMessage(const QStringList& fileNames)
{
  if (fileNames.isEmpty())
    return;
  // Only the first file counts and only when it is a spreadsheet: a dropped project file is
  // ignored, as are the second and later files.
  const QString first = fileNames.constFirst();
  if (IsSpreadsheetExtension(QFileInfo(first).suffix().toLower()))
    ImportDataFile(first);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
  // Links of any kind are accepted here; dropEvent sorts out those that are not local files.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
  QStringList files;
  // Web links are skipped. If nothing local remains, the list is empty and DropFilesMessage
  // returns at once.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile())
      files << url.toLocalFile();
  event->acceptProposedAction();
  DropFilesMessage(files);
}

void TMainForm::LoadFile(const QString& fileName, const TOnTaskProgress& progress)
{
  // The suffix alone decides the route: spreadsheets go to the data import, the two older forms
  // and the two project forms are loaded below, and any other suffix returns without a message.
  // The caller's progress callback is not used for spreadsheets.
  const QString extension = QFileInfo(fileName).suffix().toLower();
  if (IsSpreadsheetExtension(extension)) {
    ImportDataFile(fileName);
    return;
  }
  const bool legacy = extension == QLatin1String("tvb");
  const bool portable = extension == QLatin1String("ptv");
  if (!legacy && !portable && extension != kTerivane && extension != kJson)
    return;
  // A legacy file passes its header's gates before anything is loaded.
  TBaseGeography* legacyGeography = nullptr;
  if (legacy) {
    // The gates run in order: a valid project file, an installed geography for it, a readable
    // format, then the version. The first three end the load with a message, while a version
    // difference only warns.
    if (!TBaseGeographyList::IsValidProjectFile(fileName)) {
      ShowFileError(QStringLiteral("This is not a valid Terivane file"), fileName);
      return;
    }
    // The two start values differ, so the versions compare as equal only after they have been
    // filled in.
    std::int32_t created = 0, installed = -1;
    QString description;
    try {
      legacyGeography = fBaseGeographyList->FileBaseGeography(fileName, created, installed);
      description = TBaseGeographyList::FileDescription(fileName);
      if (!legacyGeography) {
        ShowInvalidGeography(fileName, TBaseGeographyList::FileCountry(fileName), description, created);
        return;
      }
    } catch (const std::exception& e) {
      ShowFileError(QStringLiteral("Cannot Load File"), fileName, e);
      return;
    }
    if (!TBaseGeographyList::CanReadFileFormat(fileName)) {
      ShowFileError(QStringLiteral("This Terivane file was created with a more recent version of Terivane. Please "
                                   "update Terivane before trying to open the file"),
                    fileName);
      return;
    }
    // The user is told and the load goes on. The splash form is hidden for the time of the warning
    // and shown again afterwards.
    if (created != installed) {
      HideSplashForm();
      TFileVersionWarningForm warning(this);
      warning.Execute(description, created, installed);
      ShowSplashForm();
    }
  }

  // The new project is built aside and replaces the open one only once it
  // has loaded, so a failure leaves the user's work as it was.
  FreezeMap();
  // Stays null unless a load runs to its end. Every failure path below reports and leaves it null,
  // and that is what the code after the block tests.
  std::unique_ptr<TProject> project;
  qint64 elapsed = 0;
  {
    TWaitCursor wait;
    std::unique_ptr<IProgressWindow> window;
    // A caller with its own progress display passes its callback. Otherwise a window is made here,
    // and its callback is valid only as long as that window, so the window is reset only when
    // loading is over or has failed.
    TOnTaskProgress report = progress;
    if (!report) {
      window = CreateProgressWindow();
      window->Execute();
      window->ProgressUpdate(nullptr, legacy || portable ? QStringLiteral("Configuring Memory")
                                                         : QStringLiteral("Loading Memory:"),
                             0);
      report = window->Callback();
    }
    try {
      if (legacy || portable) {
        QElapsedTimer stopwatch;
        stopwatch.start();
        std::unique_ptr<TProject> loaded;
        if (legacy) {
          loaded = std::make_unique<TProject>(fPreferences.get());
          loaded->LoadFromFile(fileName, *legacyGeography, report);
        } else {
          loaded = TPortableFormat().LoadFromFile(fileName, fPreferences.get(), report);
        }
        // Filling a project may count as changing it, so the flag is cleared last; otherwise a
        // file just opened could ask to be saved.
        loaded->SetDirty(false);
        elapsed = stopwatch.elapsed();
        window.reset();
        project = std::move(loaded);
      } else {
        // Reads the file once for both the checks and the load: the parsed JSON, the geography and
        // the zip codes are handed to the project from here. The checks run from unreadable,
        // through missing geography, to missing alignment, and each closes the splash form and the
        // progress window before its message.
        TTerivaneFileInfo info(fileName, *fBaseGeographyList, TFileInfoRead::frWithZipcodes, report);
        if (info.LoadError() || !info.IsTerivaneFile()) {
          CloseSplashForm();
          window.reset();
          ShowFileError(QStringLiteral("This is not a valid Terivane file"), fileName);
        } else if (info.MissingGeography()) {
          CloseSplashForm();
          window.reset();
          ShowInvalidGeography(fileName, info.Country(), info.Geography(), info.CreatedVersion());
        } else if (!info.HasAlignment()) {
          // A header without its alignment would open as an empty project.
          CloseSplashForm();
          window.reset();
          ShowFileError(QStringLiteral("This is not a valid Terivane file"), fileName);
        } else {
          // The splash form is hidden and not closed, because loading continues after the warning
          // and may still report to it. The failing branches close it, as nothing follows them.
          if (info.OldGeograph()) {
            HideSplashForm();
            TFileVersionWarningForm warning(this);
            warning.Execute(info.Geography(), info.CreatedVersion(), info.InstalledVersion());
            ShowSplashForm();
          }
          QElapsedTimer stopwatch;
          stopwatch.start();
          auto loaded = std::make_unique<TProject>(fPreferences.get());
          // The JSON and the geography are passed by reference from info, which therefore has to
          // outlive this call. The file name and the clean state are set afterwards, once the load
          // has succeeded.
          loaded->LoadFile(*info.JSON(), *info.BaseGeography(), report, false, info.TakeZipcodes());
          loaded->SetFileName(fileName);
          loaded->SetDirty(false);
          elapsed = stopwatch.elapsed();
          project = std::move(loaded);
        }
      }
    } catch (const std::exception& e) {
      // The progress window goes first so that it does not stand over the error box. The
      // half-built project was local to the try block and is already destroyed, and the open
      // project has not been touched.
      window.reset();
      ShowFileError(QStringLiteral("Cannot Load File"), fileName, e);
    }
  }
  const bool opened = project != nullptr;
  if (opened) {
    ReplaceProject(std::move(project));
    // Has to follow ReplaceProject, which rebuilds the view tabs through FinishLoading.
    if (portable)
      AddWorkbookTableViews();
    SetDocumentName(fileName);
    // Comes after SetDocumentName, which clears the debug caption. The number is the load time in
    // milliseconds and shows only while the info tab is active.
    if (fRibbon->ActiveTab() == fRibbon->Tab(QStringLiteral("rtInfo")))
      SetDebugCaption(QStringLiteral("Time To Load:") + QString::number(elapsed));
    fMRU->AddRecent(fileName);
  }
  // Reached after success and failure alike, matching the freeze above. The refresh is skipped if
  // there was no project before and the load failed.
  ThawMap();
  if (fProject)
    RefreshView();
  // Messages wait until the map is thawed and refreshed, so the new project is in place before a
  // dialog asks for attention.
  if (opened) {
    // Zip codes the open left out or moved to another territory are told once.
    if (const QString notes = Alignment()->Territory().ReadNotesText(Words().fShapeNamePlural); !notes.isEmpty())
      Prompts().Message(TPromptKind::pkInformation, QCoreApplication::applicationName(), notes);
    OfferGeographyUpdate();
  }
}

// ---------------------------------------------------------------------------
// Adopting a project

std::unique_ptr<TProject> TMainForm::MakeDefaultProject(const TOnTaskProgress& progress)
{
  // Installed geographies whose header cannot be read are reported once; a
  // default that fails to load is reported, left out of the catalogue and
  // the next default tried. Without any, the project stays empty and says so.
  for (const TBaseGeographyList::TSkippedFile& skipped : fBaseGeographyList->Skipped())
    ReportDamagedFile(skipped.fFileName, skipped.fReason);
  // Tells a failure from an empty installation: unreadable files or a default that was tried count
  // as found, and only then does the closing warning appear. With no geography at all the method
  // stays silent.
  bool found = !fBaseGeographyList->Skipped().empty();
  auto project = std::make_unique<TProject>(fPreferences.get());
  bool loaded = false;
  // Each round asks for the current default. The loop ends with the first one that loads, when
  // none is left, or when Skip refuses to take the failed one out; without that last break the
  // same geography could come up again and again.
  while (TBaseGeography* base = fBaseGeographyList->DefaultBaseGeography()) {
    found = true;
    try {
      project->LoadBaseGeography(*base, progress);
      loaded = true;
      break;
    } catch (const std::exception& e) {
      const QString reason = QString::fromUtf8(e.what());
      // Hidden, not closed: the progress callback still points at it.
      HideSplashForm();
      ReportDamagedFile(base->FileName(), reason);
      // The failed load may have filled part of the project, so the next attempt starts from a new
      // one. If no attempt follows, this is the empty project that is returned.
      project = std::make_unique<TProject>(fPreferences.get());
      if (!fBaseGeographyList->Skip(base, reason))
        break;
    }
  }
  if (found && !loaded)
    Prompts().Message(TPromptKind::pkWarning, QCoreApplication::applicationName(),
                      QStringLiteral("No base geography could be loaded: the map stays empty until one that can be "
                                     "read is installed."));
  // Applied after the loop because the project may have been replaced in it. The palette is thus
  // set on the project that is really returned, loaded or empty.
  project->Alignment().Territory().ColorPalettes().SetCurrentByName(fPreferences->ColorPalette());
  return project;
}

void TMainForm::ReplaceProject(std::unique_ptr<TProject> project)
{
  // The old project lives until the window, its tabs and the undo history
  // have let go of it, and is freed once the new one shows.
  std::unique_ptr<TProject> old = std::exchange(fProject, std::move(project));
  // From here on fProject is the new project while the old one is held in the local variable.
  // References to the old one therefore stay valid until each has been moved over or cleared.
  AdoptProject();
  fCommandCenter->Clear();
  // Radial targets and the pressed zip code belong to the old alignment.
  fInteraction->fRadialTerritory.Clear();
  fInteraction->fRadialDistrict.Clear();
  fInteraction->fRadialRegion.Clear();
  fInteraction->fPressZip = nullptr;
  // So does the item the status bar named under the pointer.
  fStatus->SetPanelText(1, QString());
  FinishLoading();
  // Comes last, after the tabs and controls have been rebuilt from the new project. On the first
  // call there is no old project and RetireProject returns at once.
  RetireProject(std::move(old));
}

void TMainForm::RetireProject(std::unique_ptr<TProject> project)
{
  if (!project)
    return;
  // More than one project can wait here, when another replacement comes before the first paint.
  // They are all freed together.
  fRetiredProjects.push_back(std::move(project));
  if (!fPaintWatch) {
    // Set up once for each round of waiting: FreeRetiredProjects deletes the watch, and the next
    // retirement makes a new one. The connection outlives the watch, and UniqueConnection keeps a
    // later round from adding a second.
    fFreeTimer.setSingleShot(true);
    connect(&fFreeTimer, &QTimer::timeout, this, &TMainForm::FreeRetiredProjects, Qt::UniqueConnection);
    // The callback runs before the paint itself, so it does not free anything. A zero timer fires
    // only when control is back in the event loop, after the paint. Paints during a freeze or
    // without a map view do not count as showing the new project.
    fPaintWatch = new TPaintWatch(fPaintBox, [this] {
      // A paint of the new map: the free follows it.
      if (fFreezeDepth == 0 && HasCurrentMapView())
        fFreeTimer.start(0);
    });
  }
  // Without a map to paint nothing waits; otherwise the paint should come
  // well before the timer does.
  const bool paints = isVisible() && !isMinimized() && HasCurrentMapView() && CurrentPage() == vpMap;
  // With a visible map the timer is the fallback: the projects are freed after 1000 ms even if no
  // paint arrives. A hidden or minimised window, or another page, gives 0 and frees them on the
  // next turn of the event loop.
  fFreeTimer.start(paints ? kRetiredProjectWait : 0);
}

void TMainForm::FreeRetiredProjects()
{
  fFreeTimer.stop();
  // Deleting the watch also removes its event filter from the paint box. The pointer is set to
  // null because RetireProject uses it to decide whether a new watch is needed.
  delete fPaintWatch;
  fPaintWatch = nullptr;
  // Moved out first: nothing freed here can reach the list.
  std::vector<std::unique_ptr<TProject>> retired = std::move(fRetiredProjects);
  // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly
  // before the projects are destroyed.
  fRetiredProjects.clear();
  retired.clear();
}

void TMainForm::FinishLoading()
{
  // Brings the controls of the window in line with the current project, after a replacement as
  // well as after an import into the same one. The size is set before the default zoom is asked
  // for, and it is at least 1 by 1 because a paint box that has not been laid out can report 0.
  MapZoom()->SetWidth(qMax(1, MapPaintBox()->width()));
  MapZoom()->SetHeight(qMax(1, MapPaintBox()->height()));
  MapZoom()->ZoomToDefault(0);
  RebuildViewTabs();
  SyncLayerButtons();
  // The three buttons are set from one value, so at most one of them is checked and the other two
  // are switched off in the same pass.
  const TAlignmentScope scope = fCommandCenter->AlignmentScope();
  fCommands->SetChecked(QStringLiteral("actZipAccounts"), scope == asZipsAccounts);
  fCommands->SetChecked(QStringLiteral("actOnlyZips"), scope == asZips);
  fCommands->SetChecked(QStringLiteral("actOnlyAccounts"), scope == asAccounts);
  RelabelCaptions();
  FillPaletteGallery();
  UpdateGeographyCount();
  UpdateZoomLevel();
}

// ---------------------------------------------------------------------------
// Saving and closing

bool TMainForm::actSaveExecute()
{
  if (!fProject)
    return false;
  // True means a file was really written. AskToSave and the data-load wizard both depend on this,
  // so a cancelled dialog or a failed write must return false.
  const QString fileName = fProject->FileName();
  const QFileInfo info(fileName);
  const QString extension = info.suffix().toLower();
  // Only the two project forms are written in place; a legacy, portable or
  // any other file is never overwritten.
  if (fileName.isEmpty() || !info.isFile() || (extension != kTerivane && extension != kJson))
    return actSaveAsExecute();
  TWaitCursor wait;
  try {
    // Writes under the existing name. On failure the method returns before SavedAs, so the project
    // stays dirty and closing still asks.
    fProject->Save(fileName);
  } catch (const std::exception& e) {
    ShowFileError(QStringLiteral("Error saving file"), fileName, e);
    return false;
  }
  SavedAs(fileName);
  return true;
}

void TMainForm::SavedAs(const QString& name)
{
  // The saved file holds every change: the flag, the caption and the
  // commands say so at once.
  SetProjectDirty(false);
  // Must follow the clearing of the dirty flag, because the forced caption sync works out the
  // modified mark from it.
  SetDocumentName(name);
  fCommands->UpdateAll();
}

bool TMainForm::actSaveAsExecute()
{
  if (!fProject)
    return false;
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Terivane Data to Disk");
  setup.fDefaultExtension = QStringLiteral(".terivane");
  setup.fTypes = {{QStringLiteral("Terivane File"), QStringLiteral("*.terivane")},
                  {QStringLiteral("JSON File"), QStringLiteral("*.json")}};
  setup.fOverwritePrompt = true;
  // The proposal depends on the file the project came from. East.json is proposed as JSON again,
  // East.tvb becomes East.terivane, and a project without an existing file gets its trimmed name
  // in the dialog folder.
  const QString current = fProject->FileName();
  const QFileInfo info(current);
  if (!current.isEmpty() && info.isFile()) {
    QString proposed = info.fileName();
    const QString extension = info.suffix().toLower();
    if (extension == kJson) {
      // Type indexes count from 1 in the order of fTypes, so 2 is the JSON form. The default
      // extension has to be changed with it.
      setup.fTypeIndex = 2;
      setup.fDefaultExtension = QStringLiteral(".json");
    } else {
      // Proposed in the compressed form under the same name.
      if (extension != kTerivane)
        proposed = info.completeBaseName() + QStringLiteral(".terivane");
      setup.fTypeIndex = 1;
    }
    setup.fFolder = info.absolutePath();
    setup.fFileName = proposed;
  } else {
    // The recorded file is missing or there never was one. The name is still offered, and
    // DialogFolder falls back to the documents folder when the old folder is gone too.
    setup.fFileName = current.trimmed();
    setup.fFolder = DialogFolder();
    setup.fTypeIndex = 1;
  }
  // Runs when the user switches the type in the dialog: the default extension follows, and the
  // choice is stored in the preferences even if the dialog is then cancelled.
  setup.fOnTypeChange = [this](TFileDialogSetup& s) {
    s.fDefaultExtension = s.fTypeIndex == 2 ? QStringLiteral(".json") : QStringLiteral(".terivane");
    fPreferences->SetFileFormat(s.fTypeIndex);
  };
  const QString chosen = Prompts().SaveFile(setup);
  if (chosen.isEmpty())
    return false;
  // The format follows the extension of the chosen name and not the type selected in the dialog. A
  // name such as East.txt is refused by the exception, which ends in the same error box as a
  // failed write.
  const QString extension = QFileInfo(chosen).suffix().toLower();
  TWaitCursor wait;
  try {
    if (extension == kTerivane)
      fProject->SaveFile(chosen);
    else if (extension == kJson)
      fProject->SaveJSON(chosen);
    else
      throw std::runtime_error(
          QStringLiteral("Projects are saved as \".terivane\" or \".json\" files.").toStdString());
  } catch (const std::exception& e) {
    // The old file, the names and the dirty flag stay as they were.
    ShowFileError(QStringLiteral("Error Saving File"), chosen, e);
    return false;
  }
  // Only a successful save reaches the recent files. SavedAs then clears the dirty flag and shows
  // the new name.
  fMRU->AddRecent(chosen);
  SavedAs(chosen);
  return true;
}

void TMainForm::actCloseExecute()
{
  // Goes through the window's normal close event, so this command does not ask about unsaved work
  // itself.
  close();
}

// ---------------------------------------------------------------------------
// New project

void TMainForm::actNewProjectExecute()
{
  // This wording stays when the project has no file on disk. Otherwise the text names the file and
  // when it was last written.
  QString text = QStringLiteral("You have not saved this file - what would you like to do?");
  if (fProject) {
    const QFileInfo info(fProject->FileName());
    if (!fProject->FileName().isEmpty() && info.isFile()) {
      const QDateTime written = info.lastModified();
      const QLocale locale;
      // Compares with midnight at the start of today. A file written yesterday at 23:50 is
      // earlier, so its date is shown; one written today at 08:10 is not, so the time is enough.
      if (QDateTime(QDate::currentDate(), QTime(0, 0)) > written)
        text = QStringLiteral("Your current file (") + info.fileName() +
               QStringLiteral(") has changed since you last saved it on ") +
               locale.toString(written.date(), QLocale::ShortFormat) +
               QStringLiteral("- what would you like to do?");
      else
        text = QStringLiteral("Your current file (") + info.fileName() +
               QStringLiteral(") has changed since you last saved it at ") +
               locale.toString(written.time(), QLocale::ShortFormat) +
               QStringLiteral("- what would you like to do?");
    }
  }
  if (!AskToSave(text, QStringLiteral("Save Current File and Start New Project"),
                 QStringLiteral("Start New Project Without Saving")))
    return;
  // Geographies installed since start-up are offered.
  fBaseGeographyList = std::make_unique<TBaseGeographyList>(false);
  RunNewForm(nsNewProject);
}

// Runs the new-project form and handles three results. A built project replaces the open one, a
// finished form without a project means the open one was changed in place, and a cancelled form
// only thaws and refreshes the map.
void TMainForm::RunNewForm(TNewStyle style)
{
  FreezeMap();
  std::unique_ptr<TProject> project;
  bool finished = false;
  try {
    TNewForm form(this);
    finished = form.Execute(*fBaseGeographyList, fProject.get(), project, *fPreferences, style);
  } catch (const std::exception& e) {
    // The form fills project by reference and may have done so before it threw. Dropping it keeps
    // a partly built project from replacing the open one.
    project.reset();
    ShowFileError(QStringLiteral("Cannot start a new project"), QString(), e);
  }
  if (project) {
    // Set before ReplaceProject, whose FinishLoading call fills the palette gallery and should
    // find the preferred palette current.
    project->Alignment().Territory().ColorPalettes().SetCurrentByName(fPreferences->ColorPalette());
    ReplaceProject(std::move(project));
    // A new project belongs to no repository and has no file yet. The empty name turns the caption
    // back to the program name alone.
    DropRepository();
    SetDocumentName(QString());
  } else if (finished) {
    // The open project took the new words.
    RelabelCaptions();
  }
  ThawMap();
  RefreshView();
}

// ---------------------------------------------------------------------------
// Conversion between the compressed and the plain project-file forms

void TMainForm::actToggleJSONExecute()
{
  // Converts a file on disk and leaves the open project, its name and the recent files as they
  // are. The direction follows from the source: JSON is compressed, a terivane file is written out
  // as JSON, and any other extension returns before the second dialog.
  TFileDialogSetup open;
  open.fTitle = QStringLiteral("Compress / Uncompress Terivane and JSON files");
  open.fTypes = {{QStringLiteral("Terivane & JSON Files"), QStringLiteral("*.terivane;*.json")}};
  open.fTypeIndex = 1;
  open.fOverwritePrompt = false;
  open.fFolder = DialogFolder();
  const QString source = Prompts().OpenFile(open);
  if (source.isEmpty())
    return;
  const QString extension = QFileInfo(source).suffix().toLower();
  const bool compress = extension == kJson;
  if (!compress && extension != kTerivane)
    return;
  TFileDialogSetup save;
  save.fOverwritePrompt = true;
  save.fTypeIndex = 1;
  if (compress) {
    // The proposed name keeps the folder and the base name: East.json is offered as East.terivane,
    // and the other branch does the reverse.
    save.fFileName = WithExtension(source, kTerivane);
    save.fTitle = QStringLiteral("Compress JSON file to Terivane");
    save.fDefaultExtension = QStringLiteral(".terivane");
    save.fTypes = {{QStringLiteral("Terivane Files"), QStringLiteral("*.terivane")}};
  } else {
    save.fFileName = WithExtension(source, kJson);
    save.fTitle = QStringLiteral("Convert Terivane File to JSON");
    save.fDefaultExtension = QStringLiteral(".json");
    save.fTypes = {{QStringLiteral("JSON File"), QStringLiteral("*.json")}};
  }
  const QString target = Prompts().SaveFile(save);
  if (target.isEmpty())
    return;
  TWaitCursor wait;
  try {
    // The source's text, inflated or decoded by its byte-order mark.
    const QByteArray text = LoadProjectFileText(source);
    if (compress) {
      // The text is written as one string into a memory buffer, and the whole buffer is then
      // compressed to the target. The bytes are decoded as UTF-8 first, because the writer takes a
      // QString.
      QByteArray stream;
      TBinaryWriter writer(stream);
      StreamWriteString(writer, QString::fromUtf8(text));
      SaveStreamCompressed(stream, target, clMaximum);
    } else {
      // QSaveFile writes to a temporary file and puts it in place of the target only on commit. If
      // anything fails before that, an existing target keeps its old contents.
      QSaveFile file(target);
      if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
      // The three bytes are the UTF-8 byte-order mark, which tells a reader how the plain text is
      // encoded.
      const QByteArray bom("\xEF\xBB\xBF");
      // The steps run from left to right and stop at the first failure. A short write counts as
      // one, so commit is reached only when the mark and the whole text were accepted and flushed.
      if (file.write(bom) != bom.size() || file.write(text) != text.size() || !file.flush() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    }
  } catch (const std::exception& e) {
    // The box names the source file even when writing the target failed; the reason text comes
    // from the exception.
    ShowFileError(QStringLiteral("There was an error while converting the file"), source, e);
  }
}
