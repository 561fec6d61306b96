#pragma once
#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// The tip of a command whose work is not built yet.
extern const QString kNotAvailableTip;  // "Not available in this version"

// A command as data. Widgets only present its QAction.
struct TCommand {
  QString fId;
  QString fCaption;
  QString fIcon;          // name in the bundled icon set; empty for none
  QKeySequence fShortcut; // a window shortcut; empty for none
  QString fHint;          // tool tip and status tip
  QString fGroup;         // commands with the same group are exclusive; empty for none
  std::function<void()> fExecute;
  std::function<bool()> fEnabled;  // empty: always enabled
  // What the command lacks to run, in words that tell the user what to do
  // ("Needs at least one territory"); empty when nothing is lacking. The
  // command is enabled only when nothing is lacking and fEnabled allows it;
  // while it lacks something its tool tip says what, and so does the status
  // bar when its shortcut is pressed.
  std::function<QString()> fLacking;
  std::function<bool()> fChecked;  // checked state from a predicate
  bool fCheckable = false;         // without fChecked: stored state, set by SetChecked
  bool fAvailable = true;          // false: work not built yet (see RegisterUnavailable)
};

// Every command of a window: one QAction each, added to the window so its
// shortcut works anywhere in it. Enabled and checked states are refreshed on
// idle (a single-shot 0 ms timer armed by input events, and a heartbeat of
// about 200 ms), for one command just before its shortcut is matched, and
// just before it runs. Execution is guarded: an exception is shown as an
// error box and never crosses the event loop.
class TCommandRegistry : public QObject {
  Q_OBJECT
public:
  static constexpr int kHeartbeatMs = 200;

  explicit TCommandRegistry(QWidget* window);
  ~TCommandRegistry() override;

  // Registers the command; throws std::invalid_argument for an empty or
  // repeated id and for a shortcut another command already has.
  QAction* Register(TCommand command);
  // A command of work not built yet: caption, icon and shortcut kept,
  // disabled, tip "Not available in this version", nothing to run.
  QAction* RegisterUnavailable(const QString& id, const QString& caption, const QString& icon = QString(),
                               const QKeySequence& shortcut = QKeySequence());

  bool Contains(const QString& id) const;
  // nullptr for an unknown id.
  QAction* Action(const QString& id) const;
  // Throws std::out_of_range for an unknown id.
  const TCommand& Command(const QString& id) const;
  QStringList Ids() const;  // in registration order
  // The command of a shortcut, empty when none has it.
  QString IdOfShortcut(const QKeySequence& shortcut) const;
  // The commands of an exclusive group, in registration order.
  QStringList GroupIds(const QString& group) const;

  // Refreshes the state of one command (returns whether it is enabled) or all.
  bool Update(const QString& id);
  void UpdateAll();
  // Refreshes the command and runs it when enabled; true when it ran without
  // an exception.
  bool Execute(const QString& id);

  // The stored checked state of a checkable command (typically set by its
  // execute); in an exclusive group the others are unchecked.
  void SetChecked(const QString& id, bool checked);
  bool IsChecked(const QString& id) const;
  // Relabels the command and every button that shows it.
  void SetCaption(const QString& id, const QString& caption);
  void SetHint(const QString& id, const QString& hint);
  // What the command lacks now (fLacking); empty when nothing.
  QString Lacking(const QString& id) const;

  // Shows a short message (the window's status bar) when the shortcut of a
  // command that is not available, or that lacks something, is pressed.
  std::function<void(const QString&)> fOnShowTip;
  // Runs after every full refresh of the states (the window's own idle work).
  std::function<void()> fOnUpdated;

  // How often the states were refreshed in full (for tests of idle timing).
  int UpdateAllCount() const { return fUpdateAllCount; }
  const QTimer& IdleTimer() const { return fIdle; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TEntry {
    TCommand fCommand;
    QAction* fAction = nullptr;
    bool fStoredChecked = false;
    QString fLack;  // what the last refresh found lacking
  };

  TEntry* Find(const QString& id) const;
  bool UpdateEntry(TEntry& entry);
  // The hint, and while something is lacking, what.
  static QString TipOf(const TEntry& entry);
  static void ShowTip(const TEntry& entry);
  bool Run(TEntry& entry, bool fromTrigger);
  bool BelongsToWindow(QObject* object) const;

  QPointer<QWidget> fWindow;
  std::vector<std::unique_ptr<TEntry>> fEntries;
  QHash<QString, TEntry*> fById;
  QHash<QKeySequence, TEntry*> fByShortcut;
  QTimer fIdle;
  QTimer fHeartbeat;
  int fUpdateAllCount = 0;
};
