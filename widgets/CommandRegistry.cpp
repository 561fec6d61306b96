/*
 * Keeps a window's commands and the QAction of each in step with predicates that are polled, not
 * signalled. Register builds an entry and indexes it by id and shortcut; UpdateEntry then computes
 * its enabled, checked and tip state. Input events seen by an application-wide filter arm a
 * zero-delay timer that refreshes every entry, and a heartbeat catches changes that came without
 * input. Triggers and Execute both pass through Run, which refreshes the entry before it decides
 * whether to run.
 */
#include "widgets/CommandRegistry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <stdexcept>

#include "widgets/ErrorReport.h"
#include "widgets/Icons.h"

const QString kNotAvailableTip = QStringLiteral("Not available in this version");

namespace {

// Events after which a command's state may have changed. Moves and paints are left out, so they do
// not cause full refreshes.
bool IsInputEvent(QEvent::Type type)
{
  switch (type) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::Wheel:
  case QEvent::TouchEnd:
  case QEvent::FocusIn:
  case QEvent::WindowActivate:
    return true;
  default:
    return false;
  }
}

// The fallback stands in only for a missing predicate; one that throws gives false whatever the
// fallback is.
bool SafePredicate(const std::function<bool()>& predicate, bool fallback)
{
  if (!predicate)
    return fallback;
  try {
    return predicate();
  } catch (...) {
    // A predicate that fails leaves its command disabled; it runs too often
    // for an error box.
    return false;
  }
}

}  // namespace

TCommandRegistry::TCommandRegistry(QWidget* window) : QObject(window), fWindow(window)
{
  // Single shot with no delay: it fires once the pending events are handled, so a burst of input
  // costs one refresh.
  fIdle.setSingleShot(true);
  fIdle.setInterval(0);
  connect(&fIdle, &QTimer::timeout, this, &TCommandRegistry::UpdateAll);
  fHeartbeat.setInterval(kHeartbeatMs);
  connect(&fHeartbeat, &QTimer::timeout, this, &TCommandRegistry::UpdateAll);
  fHeartbeat.start();
  qApp->installEventFilter(this);
}

TCommandRegistry::~TCommandRegistry() { qApp->removeEventFilter(this); }

QAction* TCommandRegistry::Register(TCommand command)
{
  // The checks come before anything is created or stored, so a throw leaves the registry as it
  // was.
  if (command.fId.isEmpty())
    throw std::invalid_argument("A command needs an id");
  if (fById.contains(command.fId))
    throw std::invalid_argument(("Command \"" + command.fId + "\" is registered twice").toStdString());
  if (!command.fShortcut.isEmpty()) {
    if (TEntry* other = fByShortcut.value(command.fShortcut))
      throw std::invalid_argument(("Shortcut " + command.fShortcut.toString(QKeySequence::PortableText) +
                                   " of \"" + command.fId + "\" is already used by \"" +
                                   other->fCommand.fId + "\"")
                                      .toStdString());
  }

  auto entry = std::make_unique<TEntry>();
  entry->fCommand = std::move(command);
  // The argument has been moved from; from here on the command is read through the entry.
  const TCommand& c = entry->fCommand;
  auto* action = new QAction(c.fCaption, this);
  action->setObjectName(c.fId);
  action->setData(c.fId);
  if (!c.fIcon.isEmpty())
    action->setIcon(TvIcon(c.fIcon));
  if (!c.fShortcut.isEmpty()) {
    action->setShortcut(c.fShortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  const QString hint = c.fAvailable ? c.fHint : kNotAvailableTip;
  if (!hint.isEmpty()) {
    action->setToolTip(hint);
    action->setStatusTip(hint);
  }
  action->setCheckable(c.fCheckable || bool(c.fChecked));
  // Holding the shortcut down runs the command once instead of repeatedly.
  action->setAutoRepeat(false);
  if (!c.fGroup.isEmpty())
    action->setCheckable(true);
  entry->fAction = action;
  // The entry lives behind a unique_ptr, so this pointer, also held by both hashes and the lambda,
  // stays valid when the vector grows.
  TEntry* raw = entry.get();
  connect(action, &QAction::triggered, this, [this, raw]() { Run(*raw, true); });
  if (fWindow)
    fWindow->addAction(action);
  fById.insert(c.fId, raw);
  if (!c.fShortcut.isEmpty())
    fByShortcut.insert(c.fShortcut, raw);
  fEntries.push_back(std::move(entry));
  UpdateEntry(*raw);
  return action;
}

// Goes through Register, so the id and shortcut are checked and reserved like those of a working
// command.
QAction* TCommandRegistry::RegisterUnavailable(const QString& id, const QString& caption, const QString& icon,
                                               const QKeySequence& shortcut)
{
  TCommand command;
  command.fId = id;
  command.fCaption = caption;
  command.fIcon = icon;
  command.fShortcut = shortcut;
  command.fAvailable = false;
  return Register(std::move(command));
}

TCommandRegistry::TEntry* TCommandRegistry::Find(const QString& id) const { return fById.value(id); }

bool TCommandRegistry::Contains(const QString& id) const { return fById.contains(id); }

QAction* TCommandRegistry::Action(const QString& id) const
{
  TEntry* entry = Find(id);
  return entry ? entry->fAction : nullptr;
}

const TCommand& TCommandRegistry::Command(const QString& id) const
{
  TEntry* entry = Find(id);
  if (!entry)
    throw std::out_of_range(("No command \"" + id + "\"").toStdString());
  return entry->fCommand;
}

QStringList TCommandRegistry::Ids() const
{
  QStringList ids;
  for (const auto& entry : fEntries)
    ids << entry->fCommand.fId;
  return ids;
}

QString TCommandRegistry::IdOfShortcut(const QKeySequence& shortcut) const
{
  TEntry* entry = fByShortcut.value(shortcut);
  return entry ? entry->fCommand.fId : QString();
}

QStringList TCommandRegistry::GroupIds(const QString& group) const
{
  QStringList ids;
  // Ungrouped commands have an empty group name; without this check an empty argument would return
  // them all as one group.
  if (!group.isEmpty())
    for (const auto& entry : fEntries)
      if (entry->fCommand.fGroup == group)
        ids << entry->fCommand.fId;
  return ids;
}

QString TCommandRegistry::TipOf(const TEntry& entry)
{
  const TCommand& c = entry.fCommand;
  const QString hint = c.fAvailable ? c.fHint : kNotAvailableTip;
  if (entry.fLack.isEmpty())
    return hint;
  return hint.isEmpty() ? entry.fLack : hint + QLatin1Char('\n') + entry.fLack;
}

// Asks the callbacks in order of need: fLacking only for an available command, fEnabled only when
// nothing is lacking. Only differences are written, so a refresh that finds nothing new leaves the
// action alone.
bool TCommandRegistry::UpdateEntry(TEntry& entry)
{
  const TCommand& c = entry.fCommand;
  QString lack;
  // Kept apart from the text, because a throwing fLacking disables the command although there is
  // nothing to say.
  bool lacking = false;
  if (c.fAvailable && c.fLacking) {
    try {
      lack = c.fLacking();
      lacking = !lack.isEmpty();
    } catch (...) {
      // As a failing predicate: disabled, nothing said.
      lack.clear();
      lacking = true;
    }
  }
  const bool enabled = c.fAvailable && !lacking && SafePredicate(c.fEnabled, true);
  if (entry.fAction->isEnabled() != enabled)
    entry.fAction->setEnabled(enabled);
  if (entry.fLack != lack) {
    entry.fLack = lack;
    ShowTip(entry);
  }
  if (c.fAvailable && c.fChecked) {
    const bool checked = SafePredicate(c.fChecked, false);
    if (entry.fAction->isChecked() != checked)
      entry.fAction->setChecked(checked);
  }
  return enabled;
}

bool TCommandRegistry::Update(const QString& id)
{
  TEntry* entry = Find(id);
  return entry && UpdateEntry(*entry);
}

// Predicates are called inside this loop, so they must not register commands: growing the vector
// would invalidate the iteration.
void TCommandRegistry::UpdateAll()
{
  ++fUpdateAllCount;
  for (const auto& entry : fEntries)
    UpdateEntry(*entry);
  if (fOnUpdated)
    fOnUpdated();
}

// Returns false without running when the command is disabled or has no execute. Execute passes
// fromTrigger as false because no click has toggled the action then.
bool TCommandRegistry::Run(TEntry& entry, bool fromTrigger)
{
  QAction* action = entry.fAction;
  if (fromTrigger && action->isCheckable()) {
    // Qt toggles a checkable action before it reports the trigger; here the
    // execute (or the checked predicate) alone decides the state.
    const bool truth = entry.fCommand.fChecked ? SafePredicate(entry.fCommand.fChecked, false)
                                               : entry.fStoredChecked;
    if (action->isChecked() != truth)
      action->setChecked(truth);
  }
  // The state may be stale: refresh it just before running.
  if (!UpdateEntry(entry) || !entry.fCommand.fExecute)
    return false;
  const bool ok = RunGuarded(entry.fCommand.fExecute);
  if (Find(entry.fCommand.fId) == &entry)
    UpdateEntry(entry);
  // The command may have changed what other commands depend on; they are refreshed once control is
  // back in the event loop.
  fIdle.start();
  return ok;
}

bool TCommandRegistry::Execute(const QString& id)
{
  TEntry* entry = Find(id);
  return entry && Run(*entry, false);
}

// Remembers the state in the entry, so Run can restore it after Qt's own toggle. setChecked emits
// toggled but not triggered, so no command runs from here. Unchecking a command of a group selects
// no other in its place.
void TCommandRegistry::SetChecked(const QString& id, bool checked)
{
  TEntry* entry = Find(id);
  if (!entry)
    return;
  entry->fStoredChecked = checked;
  entry->fAction->setCheckable(true);
  entry->fAction->setChecked(checked);
  if (checked && !entry->fCommand.fGroup.isEmpty())
    for (const auto& other : fEntries)
      if (other.get() != entry && other->fCommand.fGroup == entry->fCommand.fGroup && !other->fCommand.fChecked) {
        other->fStoredChecked = false;
        other->fAction->setChecked(false);
      }
}

bool TCommandRegistry::IsChecked(const QString& id) const
{
  QAction* action = Action(id);
  return action && action->isChecked();
}

void TCommandRegistry::SetCaption(const QString& id, const QString& caption)
{
  if (TEntry* entry = Find(id)) {
    entry->fCommand.fCaption = caption;
    entry->fAction->setText(caption);
  }
}

void TCommandRegistry::SetHint(const QString& id, const QString& hint)
{
  // An unavailable command keeps its fixed tip, so a new hint for it is ignored.
  if (TEntry* entry = Find(id); entry && entry->fCommand.fAvailable) {
    entry->fCommand.fHint = hint;
    ShowTip(*entry);
  }
}

void TCommandRegistry::ShowTip(const TEntry& entry)
{
  const QString tip = TipOf(entry);
  entry.fAction->setToolTip(tip);
  entry.fAction->setStatusTip(tip);
}

// The answer of the last refresh; fLacking is not asked again here.
QString TCommandRegistry::Lacking(const QString& id) const
{
  TEntry* entry = Find(id);
  return entry ? entry->fLack : QString();
}

// The filter sees events of the whole application. A widget counts when its top-level window is
// ours, so one in a separate dialog does not; a QWindow counts only when it is our window's native
// handle.
bool TCommandRegistry::BelongsToWindow(QObject* object) const
{
  if (!fWindow || !object)
    return false;
  if (object->isWidgetType())
    return static_cast<QWidget*>(object)->window() == fWindow->window();
  if (object->isWindowType())
    return fWindow->window()->windowHandle() == object;
  return false;
}

// Only observes: the event is passed on to the base and never consumed here.
bool TCommandRegistry::eventFilter(QObject* watched, QEvent* event)
{
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride && BelongsToWindow(watched)) {
    // Sent before the shortcut map matches the key: refresh that command now.
    auto* key = static_cast<QKeyEvent*>(event);
    // The shortcut map matches keypad keys with and without their modifier.
    const QKeySequence sequence(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    // The sequence holds a single key combination, so a shortcut of several strokes is not found
    // here and relies on the other refreshes.
    if (TEntry* entry = fByShortcut.value(sequence)) {
      UpdateEntry(*entry);
      const QString why = entry->fCommand.fAvailable ? entry->fLack : kNotAvailableTip;
      // A disabled action does not trigger, so the reason is shown here, as the caption, a colon
      // and what is missing.
      if (!why.isEmpty() && fOnShowTip)
        fOnShowTip(entry->fAction->iconText() + QStringLiteral(": ") + why);
    }
  } else if (IsInputEvent(type) && !fIdle.isActive()) {
    // An armed timer is not restarted, so a steady stream of input cannot keep postponing the
    // refresh.
    fIdle.start();
  }
  return QObject::eventFilter(watched, event);
}
