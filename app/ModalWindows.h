#pragma once
#include <QPoint>
#include <functional>
#include <memory>

#include "map/view/AppMode.h"
#include "support/DisplayEvents.h"

class TCommandCenter;
class TMapSelection;
class TPreferences;
class TProject;

// The query window a selection opens, chosen in this order.
enum class TQueryWindowKind { qwRegions, qwDistricts, qwTerritories, qwZipcodes };

// The modal windows the main window opens over the map. The program's set
// runs each window's Execute; tests install one that prepares or records the
// window and returns at once, so no test waits in a modal loop.
class TModalWindows {
public:

  virtual ~TModalWindows() = default;

  // The paste wizard on the current map view's selection.
  virtual void Paste(TCommandCenter& command, TMapSelection& selection, TPreferences& preferences,
                     TOnRefreshDisplay onRefreshDisplay) = 0;

  // One query window on the selection; point is in screen coordinates.
  // appMode reaches the zip-code window only.
  virtual void Query(TQueryWindowKind kind, TCommandCenter& command, TProject& project, TMapSelection& selection,
                     TAppMode appMode, TOnRefreshDisplay onRefreshDisplay, TPreferences& preferences,
                     const QPoint& point) = 0;

  // The zip-code link editor, drawing the chosen link on the map through the
  // selection and the callback. By default the program's window.
  virtual void Neighbors(TProject& project, TPreferences& preferences, TMapSelection& selection,
                         TOnRefreshDisplay onRefreshDisplay);
};

// The set that runs the real windows.
std::unique_ptr<TModalWindows> MakeProgramModalWindows();
