#pragma once
#include <QStringList>
#include <functional>
#include <memory>

#include "support/Prompts.h"

class QColorDialog;
class QFileDialog;
class QStatusBar;
class QSystemTrayIcon;
class QWidget;

// The prompts of the running program: message boxes, the task dialog and the
// file and folder dialogs, each modal on the main window.
class TQtPrompts : public IPrompts {
public:
  // parent gives the window the dialogs belong to (may return nullptr).
  explicit TQtPrompts(std::function<QWidget*()> parent = {});
  ~TQtPrompts() override;
  TQtPrompts(const TQtPrompts&) = delete;
  TQtPrompts& operator=(const TQtPrompts&) = delete;

  void Message(TPromptKind kind, const QString& title, const QString& text) override;
  void MessageDetail(TPromptKind kind, const QString& title, const QString& text, const QString& detail) override;
  bool OkCancel(TPromptKind kind, const QString& title, const QString& text) override;
  bool YesNo(TPromptKind kind, const QString& title, const QString& text) override;
  void Beep() override;
  int TaskDialog(const TTaskDialogSetup& setup) override;
  QString OpenFile(TFileDialogSetup& setup) override;
  QStringList OpenFiles(TFileDialogSetup& setup) override;
  QString SaveFile(TFileDialogSetup& setup) override;
  QString SelectFolder(const QString& title, const QString& folder) override;
  // QColorDialog; its custom colours hold 16 entries, so a longer list is
  // cut there and the slots after a shorter one are white.
  std::optional<TColor> ChooseColor(const TColorRequest& request) override;
  // A balloon of the system tray where there is one, else the text in the
  // main window's status bar for a while.
  void Notify(const QString& name, const QString& title, const QString& text) override;
  // How long a notice stays, in milliseconds.
  static constexpr int kNoticeTime = 5000;

  // Run around every modal window shown here (the main window freezes and
  // thaws its map).
  std::function<void()> fOnBeforeModal;
  std::function<void()> fOnAfterModal;

private:
  QWidget* Parent() const;
  int Modal(const std::function<int()>& show);
  bool Ask(TPromptKind kind, const QString& title, const QString& text, int accept, int refuse);
  QStringList FileDialog(TFileDialogSetup& setup, bool save, bool several = false);

  QStatusBar* MainStatusBar() const;

  std::function<QWidget*()> fParent;
  std::unique_ptr<QSystemTrayIcon> fTray;
};

// The name filters of the setup's types ("Terivane Files (*.terivane)").
QStringList FileDialogFilters(const TFileDialogSetup& setup);
// Sets the dialog up from setup: title, filters, selected type, default
// suffix, proposed name, overwrite prompt, and the type-change handler, which
// keeps setup.fTypeIndex and the dialog's default suffix current while the
// dialog is open (setup must outlive the dialog).
void ConfigureFileDialog(QFileDialog& dialog, TFileDialogSetup& setup, bool save);
// Sets the dialog up from the request: options, custom colours, the
// starting colour (opaque).
void ConfigureColorDialog(QColorDialog& dialog, const TColorRequest& request);
// The user's documents folder (the home folder when there is none); file
// dialogs start there when nothing names a folder, never in the working
// directory.
QString UserDocumentsFolder();
