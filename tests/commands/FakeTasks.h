#pragma once
// Tasks that change a plain value and log what they do, for the history
// tests; and a recorder of the command center's events.

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "commands/CommandCenter.h"
#include "commands/CommandView.h"

// Adds delta to a value; logs "+name" on Redo and "-name" on Undo; counts
// its own destruction.
class TFakeTask : public TCustomUndoTask {
public:
  TFakeTask(QString name, int& value, int delta, QStringList& log, int* freed = nullptr)
      : fName(std::move(name)), fValue(value), fDelta(delta), fLog(log), fFreed(freed)
  {
  }
  ~TFakeTask() override
  {
    if (fFreed)
      ++*fFreed;
  }
  void Redo() override
  {
    if (fFailRedo)
      throw std::invalid_argument("Duplicates not allowed");
    fValue += fDelta;
    fLog << "+" + fName;
  }
  void Undo() override
  {
    fValue -= fDelta;
    fLog << "-" + fName;
  }
  void CheckRedo() const override
  {
    if (fFailCheck)
      throw std::invalid_argument("Duplicates not allowed");
  }
  bool fFailRedo = false;
  bool fFailCheck = false;

private:
  QString fName;
  int& fValue;
  int fDelta;
  QStringList& fLog;
  int* fFreed;
};

// Owns a heap object exactly while "taken out" (after Redo), like the
// deletion tasks; the sanitizer build catches a leak or a double free.
class TFakeOwningTask : public TCustomUndoTask {
public:
  explicit TFakeOwningTask(std::unique_ptr<int>& slot) : fSlot(slot) {}
  ~TFakeOwningTask() override
  {
    if (fOwner)
      delete fTaken;
  }
  void Redo() override
  {
    fTaken = fSlot.release();
    fOwner = true;
  }
  void Undo() override
  {
    fSlot.reset(fTaken);
    fOwner = false;
  }

private:
  std::unique_ptr<int>& fSlot;
  int* fTaken = nullptr;
  bool fOwner = false;
};

// Logs every event as "dirty", "view:<state>", "status", "current".
struct TEventRecorder : ICommandCenterEvents {
  QStringList fLog;
  ICommandView* fView = nullptr;
  void OnProjectDirty(TCommandCenter*) override { fLog << "dirty"; }
  void OnSetViewState(TCommandCenter*, TViewState s) override { fLog << QString("view:%1").arg(int(s)); }
  ICommandView* OnGetCurrentView(TCommandCenter*) override
  {
    fLog << "current";
    return fView;
  }
  void OnUpdateStatusBar(TCommandCenter*) override { fLog << "status"; }
};

// Exposes the two recording orders of the editing operations.
class TTestCommandCenter : public TCommandCenter {
public:
  TTestCommandCenter() : TCommandCenter(nullptr, nullptr, {}) {}
  using TCommandCenter::PerformRecord;
  using TCommandCenter::RecordPerform;
};
