#pragma once
#include <cstddef>

// One recorded change of the alignment: it remembers, when it is made,
// everything needed to make the change (Redo) and to take it back (Undo),
// and runs in either direction any number of times, alternately. A task
// that takes an object out of the model owns it exactly while it is out and
// frees it when the task is freed then.
class TCustomUndoTask {
public:
  TCustomUndoTask() = default;
  virtual ~TCustomUndoTask() = default;
  TCustomUndoTask(const TCustomUndoTask&) = delete;
  TCustomUndoTask& operator=(const TCustomUndoTask&) = delete;

  bool RefreshScreen() const { return fRefresh; }
  void SetRefreshScreen(bool v) { fRefresh = v; }

  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // Raises what Redo would raise on the model as it is now (a taken ID, a
  // missing member), so that the command center refuses the task before it
  // records it. Changes nothing.
  virtual void CheckRedo() const {}

private:
  bool fRefresh = false;
};

// Runs step(0) … step(count - 1); when one raises, the steps already run
// are taken back by back(i), last first, and the error goes on, so that a
// list that fails partway leaves the model as it was.
template <class Step, class Back> void RunAllOrNone(std::size_t count, Step&& step, Back&& back)
{
  std::size_t done = 0;
  try {
    for (; done < count; ++done)
      step(done);
  } catch (...) {
    while (done > 0)
      back(--done);
    throw;
  }
}
