/*
 * Builds the message boxes, file, folder, colour and task dialogs on the spot and runs them
 * through one wrapper, Modal, which calls the before and after hooks around them. Each dialog
 * lives inside the lambda given to Modal, so it is destroyed before the after hook runs; results
 * leave through captured variables or the returned code. File dialogs read their setup and write
 * the chosen type back into it. Notices are not modal and bypass the wrapper.
 */
#include "widgets/QtPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QStandardPaths>

#include "widgets/ColorSelector.h"
#include "widgets/TaskDialog.h"

namespace {

// A confirmation leaves the switch and shares the final return, so a kind outside the listed ones
// would also show the question icon.
QMessageBox::Icon BoxIcon(TPromptKind kind)
{
  switch (kind) {
  case TPromptKind::pkInformation:
    return QMessageBox::Information;
  case TPromptKind::pkWarning:
    return QMessageBox::Warning;
  case TPromptKind::pkError:
    return QMessageBox::Critical;
  case TPromptKind::pkConfirmation:
    break;
  }
  return QMessageBox::Question;
}

// Qt's default suffix is given without its dot: ".txt" becomes "txt", while "txt" and an empty
// string pass unchanged.
QString Suffix(const QString& extension)
{
  return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

}  // namespace

TQtPrompts::TQtPrompts(std::function<QWidget*()> parent) : fParent(std::move(parent)) {}

// Defined here because the header only forward-declares QSystemTrayIcon, and deleting fTray needs
// the complete type.
TQtPrompts::~TQtPrompts() = default;

// A callback that returns nullptr is taken at its word and gives a dialog without parent; the
// active window is used only when no callback was set.
QWidget* TQtPrompts::Parent() const
{
  if (fParent)
    return fParent();
  return QApplication::activeWindow();
}

int TQtPrompts::Modal(const std::function<int()>& show)
{
  if (fOnBeforeModal)
    fOnBeforeModal();
  // A destructor runs the after hook, so it follows the before hook even if show throws. It holds
  // a reference, so a hook replaced while the dialog is open is the one that runs.
  struct TAfter {
    std::function<void()>& fAfter;
    ~TAfter()
    {
      if (fAfter)
        fAfter();
    }
  } after{fOnAfterModal};
  return show();
}

void TQtPrompts::Message(TPromptKind kind, const QString& title, const QString& text)
{
  Modal([&]() {
    QMessageBox box(BoxIcon(kind), title, text, QMessageBox::Ok, Parent());
    return box.exec();
  });
}

void TQtPrompts::MessageDetail(TPromptKind kind, const QString& title, const QString& text, const QString& detail)
{
  Modal([&]() {
    QMessageBox box(BoxIcon(kind), title, text, QMessageBox::Ok, Parent());
    box.setDetailedText(detail);
    return box.exec();
  });
}

bool TQtPrompts::OkCancel(TPromptKind kind, const QString& title, const QString& text)
{
  return Ask(kind, title, text, QMessageBox::Ok, QMessageBox::Cancel);
}

bool TQtPrompts::YesNo(TPromptKind kind, const QString& title, const QString& text)
{
  return Ask(kind, title, text, QMessageBox::Yes, QMessageBox::No);
}

// Anything but the accept button counts as refusal, including closing the box. The accept button
// is also the default, so Enter confirms.
bool TQtPrompts::Ask(TPromptKind kind, const QString& title, const QString& text, int accept, int refuse)
{
  const auto yes = QMessageBox::StandardButton(accept);
  return Modal([&]() {
           QMessageBox box(BoxIcon(kind), title, text, yes | QMessageBox::StandardButton(refuse), Parent());
           box.setDefaultButton(yes);
           return box.exec();
         }) == accept;
}

void TQtPrompts::Beep() { QApplication::beep(); }

int TQtPrompts::TaskDialog(const TTaskDialogSetup& setup)
{
  return Modal([&]() {
    TTaskDialog dialog(setup, Parent());
    return dialog.exec();
  });
}

// Returns one filter per type in the same order, which lets callers turn a list position into the
// 1-based fTypeIndex.
QStringList FileDialogFilters(const TFileDialogSetup& setup)
{
  QStringList filters;
  for (const TFileType& type : setup.fTypes) {
    QString mask = type.fMask;
    // Qt separates masks by spaces: caption "Images" with "*.png;*.jpg" gives "Images (*.png
    // *.jpg)".
    mask.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString masks = QStringLiteral("(") + mask.simplified() + QLatin1Char(')');
    // A caption that already ends with its masks keeps them once.
    const QString caption = type.fCaption.trimmed();
    filters << (caption.endsWith(masks) ? caption : caption + QLatin1Char(' ') + masks);
  }
  return filters;
}

void ConfigureFileDialog(QFileDialog& dialog, TFileDialogSetup& setup, bool save)
{
  dialog.setWindowTitle(setup.fTitle);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The option is a negative: it stays off, and Qt asks, only when saving with the overwrite
  // prompt wanted.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && setup.fOverwritePrompt));
  const QStringList filters = FileDialogFilters(setup);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // fTypeIndex counts from 1, so 2 selects filters[1]; 0 or a number past the end leaves the
    // dialog's own choice.
    if (setup.fTypeIndex >= 1 && setup.fTypeIndex <= filters.size())
      dialog.selectNameFilter(filters[setup.fTypeIndex - 1]);
  }
  dialog.setDefaultSuffix(Suffix(setup.fDefaultExtension));
  if (!setup.fOkLabel.isEmpty())
    dialog.setLabelText(QFileDialog::Accept, setup.fOkLabel);
  const QFileInfo proposed(setup.fFileName);
  // A name without a folder has the path ".", so "a.txt" starts in fFolder or the documents
  // folder, while "work/a.txt" starts in "work". The directory is set before the name is selected,
  // since a bare name is taken relative to it.
  if (!setup.fFileName.isEmpty() && proposed.path() != QLatin1String(".")) {
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
  } else {
    dialog.setDirectory(setup.fFolder.isEmpty() ? UserDocumentsFolder() : setup.fFolder);
    if (!setup.fFileName.isEmpty())
      dialog.selectFile(setup.fFileName);
  }
  // The filter list is captured by value because it must survive this function; dialog and setup
  // are references. With the dialog as context, the connection ends when it is destroyed.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &setup, filters](const QString& filter) {
    const int index = filters.indexOf(filter) + 1;
    if (index < 1 || index == setup.fTypeIndex)
      return;
    setup.fTypeIndex = index;
    // The callback may change the default extension, so the suffix is read again after it.
    if (setup.fOnTypeChange) {
      setup.fOnTypeChange(setup);
      dialog.setDefaultSuffix(Suffix(setup.fDefaultExtension));
    }
  });
}

QString UserDocumentsFolder()
{
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt can name a documents folder that does not exist on disk, hence the check for a directory.
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QStringList TQtPrompts::FileDialog(TFileDialogSetup& setup, bool save, bool several)
{
  QStringList chosen;
  Modal([&]() {
    QFileDialog dialog(Parent());
    ConfigureFileDialog(dialog, setup, save);
    // Must follow ConfigureFileDialog, which sets the mode for a single file.
    if (several)
      dialog.setFileMode(QFileDialog::ExistingFiles);
    const int result = dialog.exec();
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = several ? dialog.selectedFiles() : QStringList{dialog.selectedFiles().constFirst()};
      // Takes the final type from the dialog itself. A filter not in the list gives -1 + 1 = 0 and
      // leaves fTypeIndex alone.
      const int index = FileDialogFilters(setup).indexOf(dialog.selectedNameFilter()) + 1;
      if (index >= 1)
        setup.fTypeIndex = index;
    }
    return result;
  });
  // Done after the dialog has closed, when setup already holds the final type.
  if (save && !chosen.isEmpty())
    chosen.front() = ApplyDefaultExtension(chosen.front(), setup);
  return chosen;
}

QString TQtPrompts::OpenFile(TFileDialogSetup& setup)
{
  const QStringList chosen = FileDialog(setup, false);
  return chosen.isEmpty() ? QString() : chosen.front();
}

QStringList TQtPrompts::OpenFiles(TFileDialogSetup& setup) { return FileDialog(setup, false, true); }

QString TQtPrompts::SaveFile(TFileDialogSetup& setup)
{
  const QStringList chosen = FileDialog(setup, true);
  return chosen.isEmpty() ? QString() : chosen.front();
}

QString TQtPrompts::SelectFolder(const QString& title, const QString& folder)
{
  QString chosen;
  Modal([&]() {
    chosen = QFileDialog::getExistingDirectory(Parent(), title, folder.isEmpty() ? UserDocumentsFolder() : folder);
    // Modal needs a number, but here the result is the captured path, which stays empty on cancel.
    return 0;
  });
  return chosen;
}

void ConfigureColorDialog(QColorDialog& dialog, const TColorRequest& request)
{
  if (!request.fTitle.isEmpty())
    dialog.setWindowTitle(request.fTitle);
  // The platform's own dialog may not show the custom colours.
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  dialog.setOption(QColorDialog::ShowAlphaChannel, request.fAlpha);
  // Qt keeps custom colours for the whole application, so every slot is written; otherwise colours
  // from an earlier request would remain.
  const int slots = QColorDialog::customCount();
  const int count = int(request.fCustomColors.size());
  for (int i = 0; i < slots; ++i)
    QColorDialog::setCustomColor(i, i < count ? ColorToQColor(request.fCustomColors[std::size_t(i)]) : QColor(Qt::white));
  dialog.setCurrentColor(ColorToQColor(request.fColor));
}

std::optional<TColor> TQtPrompts::ChooseColor(const TColorRequest& request)
{
  std::optional<TColor> chosen;
  Modal([&]() {
    QColorDialog dialog(Parent());
    ConfigureColorDialog(dialog, request);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
      const QColor c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
      // Only red, green and blue are taken over; an alpha value picked in the dialog is dropped.
      // On cancel the optional stays empty.
      chosen = RGBColor(c.red(), c.green(), c.blue());
    }
    return result;
  });
  return chosen;
}

// Looks first for a main window among the parent and its ancestors, then among all top-level
// widgets. QMainWindow::statusBar creates a bar if the window has none, so nullptr means no main
// window was found.
QStatusBar* TQtPrompts::MainStatusBar() const
{
  for (QWidget* widget = Parent(); widget; widget = widget->parentWidget())
    if (auto* window = qobject_cast<QMainWindow*>(widget))
      return window->statusBar();
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<QMainWindow*>(widget))
      return window->statusBar();
  return nullptr;
}

void TQtPrompts::Notify(const QString& name, const QString& title, const QString& text)
{
  (void)name;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    // The tray icon is created with the first notice and kept for later ones; it has to be shown
    // before it can carry a message.
    if (!fTray) {
      fTray = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
      fTray->show();
    }
    fTray->showMessage(title, text, QSystemTrayIcon::Information, kNoticeTime);
    return;
  }
  // Without a tray and without a main window the notice is dropped silently.
  if (QStatusBar* bar = MainStatusBar())
    bar->showMessage(title.isEmpty() ? text : title + QStringLiteral(": ") + text, kNoticeTime);
}
