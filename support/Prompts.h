#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/Colors.h"

// The few message boxes that code below the windows shows. The window toolkit
// installs a Qt implementation; tests install TScriptedPrompts.
enum class TPromptKind { pkInformation, pkWarning, pkError, pkConfirmation };

enum class TPromptAnswer { paOk, paCancel, paYes, paNo };

// Answers of the three-answer question: cancel, act first (the default),
// go on without acting.
constexpr int kTaskCancel = 100;
constexpr int kTaskFirst = 101;
constexpr int kTaskWithout = 102;

// A question answered by one of several command-link buttons.
struct TTaskDialogSetup {
  struct TButton {
    int fId;
    QString fCaption;
    QString fNote = QString();  // the smaller line under the caption
  };
  QString fCaption;  // window caption; the application name when empty
  QString fTitle;    // the main instruction ("Confirm")
  QString fText;
  TPromptKind fIcon = TPromptKind::pkConfirmation;
  std::vector<TButton> fButtons;
  int fDefault = kTaskFirst;
  int fCancel = kTaskCancel;  // the answer when the window is closed or Escape pressed
};

// One file type of a file dialog: "Terivane Files" with mask "*.terivane"
// (several masks separated by ';').
struct TFileType {
  QString fCaption;
  QString fMask;
};

// Set up completely by the caller before every file dialog; the dialog writes
// the chosen type back into fTypeIndex.
struct TFileDialogSetup {
  QString fTitle;
  std::vector<TFileType> fTypes;
  int fTypeIndex = 1;           // 1-based selected type
  QString fDefaultExtension;    // ".terivane": added to a name typed without one
  QString fFileName;            // proposed name, with or without a folder
  QString fFolder;              // initial folder when fFileName has none
  bool fOverwritePrompt = true; // save dialogs only
  QString fOkLabel;             // the accept button's caption; the dialog's own when empty
  // Runs whenever the user selects another type (fTypeIndex already set); may
  // change fDefaultExtension. Empty for no handler.
  std::function<void(TFileDialogSetup&)> fOnTypeChange;
};

// A colour to choose: the dialog starts on fColor (opaque) and offers the
// custom colours in order; alpha is not edited unless fAlpha.
struct TColorRequest {
  // The custom colours the dialog has room for.
  static constexpr std::size_t kCustomSlots = 16;

  QString fTitle;
  TColor fColor = 0;
  std::vector<TColor> fCustomColors;
  bool fAlpha = false;
};

// The file name with setup.fDefaultExtension appended when it has no suffix.
QString ApplyDefaultExtension(const QString& fileName, const TFileDialogSetup& setup);

class IPrompts {
public:
  virtual ~IPrompts() = default;

  // A message with one OK button.
  virtual void Message(TPromptKind kind, const QString& title, const QString& text) = 0;
  // The same with a detail text (which file, what is wrong) the box shows on
  // request; without one it is Message. By default the detail follows the
  // text after a blank line.
  virtual void MessageDetail(TPromptKind kind, const QString& title, const QString& text, const QString& detail)
  {
    Message(kind, title, detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail);
  }
  // OK and Cancel; true for OK.
  virtual bool OkCancel(TPromptKind kind, const QString& title, const QString& text) = 0;
  // Yes and No; true for Yes.
  virtual bool YesNo(TPromptKind kind, const QString& title, const QString& text) = 0;
  // The default system beep.
  virtual void Beep() = 0;

  // The id of the chosen button; setup.fCancel without a window.
  virtual int TaskDialog(const TTaskDialogSetup& setup) { return setup.fCancel; }
  // The chosen file, empty when cancelled (or without a window).
  virtual QString OpenFile(TFileDialogSetup& setup)
  {
    (void)setup;
    return QString();
  }
  // Several existing files; empty when cancelled. By default one file
  // through OpenFile.
  virtual QStringList OpenFiles(TFileDialogSetup& setup)
  {
    const QString fileName = OpenFile(setup);
    return fileName.isEmpty() ? QStringList() : QStringList{fileName};
  }
  virtual QString SaveFile(TFileDialogSetup& setup)
  {
    (void)setup;
    return QString();
  }
  // The chosen folder, empty when cancelled.
  virtual QString SelectFolder(const QString& title, const QString& folder)
  {
    (void)title;
    (void)folder;
    return QString();
  }
  // The chosen colour (24-bit, no alpha), none when cancelled (or without a
  // window).
  virtual std::optional<TColor> ChooseColor(const TColorRequest& request)
  {
    (void)request;
    return std::nullopt;
  }
  // A desktop notice that asks for nothing: name identifies the sender
  // ("Optimizer"), title and text are shown. By default nothing is shown.
  virtual void Notify(const QString& name, const QString& title, const QString& text)
  {
    (void)name;
    (void)title;
    (void)text;
  }
};

// The process-wide prompts. Never null: without an installed one, a silent
// implementation answers Cancel/No and writes the text to stderr.
IPrompts& Prompts();
// Installs prompts for the process (not owned); nullptr restores the default.
void SetPrompts(IPrompts* prompts);

// Shows "<what> is not available in this version." (with the file name when
// given) as an information message.
void ShowNotAvailable(const QString& what, const QString& fileName = QString());

// Reports an installed file that cannot be read (a geography, an outline, a
// layer, a side file, a settings or style file) as one error naming the file
// and the reader's message; the caller goes on without the file. A file is
// reported once per run while it stays as it is (same size and time of last
// change); a report made off the GUI thread is shown on it.
void ReportDamagedFile(const QString& fileName, const QString& reason);
// Reports a settings file that was read but holds values of no use (a
// fraction where a whole number belongs) as one error naming the file and the
// values; those settings keep their defaults. The file counts as damaged
// (IsDamagedFile) as a file reported by ReportDamagedFile does.
void ReportDamagedSettings(const QString& fileName, const QString& reason);
// Runs read, the load of an installed file; an exception it raises is
// reported as above. False when read raised, and without running read when
// a folder, a link loop or a device stands in the file's place (reported as
// above).
bool ReadInstalledFile(const QString& fileName, const std::function<void()>& read);
// ReadInstalledFile over the file's bytes; false without a report when there
// is no such file, reported when it cannot be opened or its place holds no
// file the program can read (InstalledPlaceDamage with the bound).
bool ReadInstalledBytes(const QString& fileName, const std::function<void(const QByteArray& bytes)>& read,
                        qint64 bound = -1);

// The largest settings file the program reads: settings, styles, palettes and
// lists are far smaller; a bigger file is no file of the program's.
constexpr qint64 kSettingsFileBound = 4 * 1024 * 1024;

// Whether anything stands at the path, a link that leads nowhere included.
bool InstalledPlaceExists(const QString& fileName);
// Why what stands in a file's place is no file the program can read: a
// folder, a link loop or a link to nothing, a device or a pipe, a file over
// bound bytes (bound < 0: no bound). Empty for a readable file and for none.
QString InstalledPlaceDamage(const QString& fileName, qint64 bound = -1);

// Reports every entry of the folder matching the mask (a file list's
// pattern, "*.wbf") that is no file the program can read: a folder, a link
// loop, a device, as ReportDamagedFile does. The number reported.
int ReportDamagedEntries(const QString& folder, const QString& mask);

// Before the program writes a settings file anew where one stands that it
// could not read (reported in this run, or whose place is damaged): the
// damaged entry is kept beside it as "<name>.damaged" ("<name>.damaged2" and
// so on when that exists), left byte for byte as it was, and the user told
// where. The kept name; empty when nothing needed keeping. Raises
// std::runtime_error naming the file when it cannot be kept, and then the
// caller must not write.
QString KeepDamagedFile(const QString& fileName);
// The one way settings files are written: KeepDamagedFile, then the bytes to
// a temporary file renamed over the old one. Raises std::runtime_error naming
// the file when it cannot be written.
void SaveSettingsFile(const QString& fileName, const QByteArray& bytes);
// Whether the file was reported in this run and is still as it was then
// (nor written by the program since). Writes the program makes on its own (start-up, window
// placements, closing) leave such a file as it is; the first setting the user
// saves writes it anew.
bool IsDamagedFile(const QString& fileName);
// The file was read or written successfully.
void ForgetDamagedFile(const QString& fileName);

// Test prompts: answers come from a queue (OK/Yes when it is empty unless
// fDefaultAnswer says otherwise), every prompt is recorded. Task dialogs take
// fTaskAnswers (the setup's default when empty); file and folder dialogs take
// fFileAnswers (cancelled when empty), where a type index above 0 selects
// that type first, running the type-change handler as a user's choice would;
// colour requests take fColorAnswers (cancelled when empty) and are recorded
// in fColorRecords; notifications are recorded in fNotifications.
class TScriptedPrompts : public IPrompts {
public:
  struct TRecord {
    TPromptKind fKind;
    QString fTitle;
    QString fText;
    QString fDetail = QString();
  };
  struct TFileAnswer {
    QString fFileName;  // empty: cancel
    int fTypeIndex = 0;
  };
  struct TFileRecord {
    enum TKind { fdOpen, fdSave, fdFolder } fKind;
    QString fTitle;
    std::vector<TFileType> fTypes;
    int fTypeIndex;
    QString fDefaultExtension;  // as the dialog opened
    QString fFileName;          // proposed name (the folder for folder dialogs)
    QString fFolder;            // initial folder when the name has none
  };
  struct TNotification {
    QString fName;
    QString fTitle;
    QString fText;
  };

  void Message(TPromptKind kind, const QString& title, const QString& text) override;
  void MessageDetail(TPromptKind kind, const QString& title, const QString& text, const QString& detail) override;
  bool OkCancel(TPromptKind kind, const QString& title, const QString& text) override;
  bool YesNo(TPromptKind kind, const QString& title, const QString& text) override;
  void Beep() override { ++fBeeps; }
  int TaskDialog(const TTaskDialogSetup& setup) override;
  QString OpenFile(TFileDialogSetup& setup) override;
  // One queued answer whose name may list several files, one a line.
  QStringList OpenFiles(TFileDialogSetup& setup) override;
  QString SaveFile(TFileDialogSetup& setup) override;
  QString SelectFolder(const QString& title, const QString& folder) override;
  std::optional<TColor> ChooseColor(const TColorRequest& request) override;
  void Notify(const QString& name, const QString& title, const QString& text) override
  {
    fNotifications.push_back({name, title, text});
  }

  void QueueAnswer(bool answer) { fAnswers.push_back(answer); }
  void QueueTaskAnswer(int id) { fTaskAnswers.push_back(id); }
  void QueueFile(const QString& fileName, int typeIndex = 0) { fFileAnswers.push_back({fileName, typeIndex}); }
  // std::nullopt: cancel.
  void QueueColor(std::optional<TColor> color) { fColorAnswers.push_back(color); }

  std::deque<bool> fAnswers;
  bool fDefaultAnswer = true;
  std::deque<int> fTaskAnswers;
  std::deque<TFileAnswer> fFileAnswers;
  std::vector<TRecord> fRecords;  // task dialogs too, with their text
  std::vector<TFileRecord> fFileRecords;
  std::deque<std::optional<TColor>> fColorAnswers;
  std::vector<TColorRequest> fColorRecords;
  std::vector<TNotification> fNotifications;
  int fBeeps = 0;

private:
  bool NextAnswer();
  QString NextFile(TFileRecord::TKind kind, TFileDialogSetup& setup);
};

// Installs prompts for a scope and restores the previous ones afterwards.
class TPromptsScope {
public:
  explicit TPromptsScope(IPrompts* prompts);
  ~TPromptsScope();
  TPromptsScope(const TPromptsScope&) = delete;
  TPromptsScope& operator=(const TPromptsScope&) = delete;

private:
  IPrompts* fPrevious;
};
