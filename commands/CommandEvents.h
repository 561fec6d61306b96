#pragma once
#include <functional>

#include "map/layers/MapLayer.h"

class ICommandView;
class TCommandCenter;

// The command center's events. Each fires only when assigned.
using TOnCommandNotify = std::function<void(TCommandCenter* sender)>;
using TOnSetViewState = std::function<void(TCommandCenter* sender, TViewState viewState)>;
using TOnGetCurrentView = std::function<ICommandView*(TCommandCenter* sender)>;

// The main window's side of the events: what it does when the command
// center reports a change. TCommandCenter::SetEvents wires all four.
class ICommandCenterEvents {
public:
  virtual ~ICommandCenterEvents() = default;
  // Marks the current project modified; nothing without a project.
  virtual void OnProjectDirty(TCommandCenter* sender) = 0;
  // Hands the state to every view of the current project.
  virtual void OnSetViewState(TCommandCenter* sender, TViewState viewState) = 0;
  // The current project's current view; nullptr without one.
  virtual ICommandView* OnGetCurrentView(TCommandCenter* sender) = 0;
  // Refreshes the counts of the status bar.
  virtual void OnUpdateStatusBar(TCommandCenter* sender) = 0;
};
