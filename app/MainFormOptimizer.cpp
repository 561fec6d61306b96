// The optimizer command and the touch-optimize stroke of the main window.
#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "dialogs/AssignPersonnelForm.h"
#include "dialogs/tools/ConurbationLinkEditForm.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/DataDefinition.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "optimizer/ui/OptimizerForm.h"
#include "project/Project.h"
#include "optimizer/ui/TouchOptimize.h"
#include "support/Prompts.h"

namespace {

// Puts the optimizer and personnel assignment on the ribbon and runs the stroke that optimizes
// territories under the mouse. A stroke goes through TouchOptimizePress, TouchOptimizeStep and
// TouchOptimizeRelease, which share fTouchOptimize as the running operation and fMouseData as the
// record of points passed. The press decides whether a stroke may start, the steps feed it
// positions, and the release ends it and refreshes the view. The selection gets this colour at the
// press and again at the release.
constexpr TColor kTouchOptimizeColor = RGBColor(0, 0, 204);

}  // namespace

void TMainForm::RegisterOptimizerCommands()
{
  TCommand optimizer;
  optimizer.fId = QStringLiteral("actOptimizer");
  optimizer.fCaption = QStringLiteral("Optimizer");
  optimizer.fIcon = QStringLiteral("wand");
  optimizer.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_X);
  // ndNumericData also demands an open project, which the run below relies on when it dereferences
  // fProject and Alignment().
  optimizer.fLacking = Needs(ndNumericData);
  optimizer.fExecute = [this] {
    TOptimizerForm form(this);
    // Two or more territories are optimized as they stand; with none or just one the form starts
    // from a clean sheet.
    const TOptimizationMode mode = Alignment()->Territory().Count() > 1 ? TOptimizationMode::omExistingTerritories
                                                                         : TOptimizationMode::omCleanSheet;
    form.Execute(*fCommandCenter, *fProject, mode, nullptr);
    RefreshView();
  };
  QAction* action = fCommands->Register(optimizer);
  TRibbonPage* tools = fRibbon->Tab(QStringLiteral("rtTools"));
  TRibbonGroup* group = tools->Group(QStringLiteral("AI"));
  if (!group)
    group = tools->AddGroup(QStringLiteral("AI"));
  group->AddLargeButton(action);
}

// Has to run after RegisterOptimizerCommands: the "AI" group is looked up here and used without a
// null check, and Group gives null for a group not yet added.
void TMainForm::RegisterAssignmentCommands()
{
  TCommand assign;
  assign.fId = QStringLiteral("actAssignPersonnel");
  assign.fCaption = QStringLiteral("Assign Personnel");
  assign.fIcon = QStringLiteral("users");
  assign.fLacking = Needs(ndNotBusy | ndReps | ndTerritories);
  assign.fExecute = [this] {
    TAssignPersonnelForm form(this);
    form.Execute(*Alignment(), *fCommandCenter, fProject->AssignPersonnel(), *fPreferences);
    RefreshView();
  };
  // Beside the optimizer, in the group it made.
  fRibbon->Tab(QStringLiteral("rtTools"))->Group(QStringLiteral("AI"))->AddSmallButton(fCommands->Register(assign));

  TCommand links;
  links.fId = QStringLiteral("actConurbationLinkForm");
  links.fCaption = QStringLiteral("Edit Conurbation Links");
  links.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M);
  links.fExecute = [this] {
    if (!fProject)
      return;
    TConurbationLinkEditForm form(this);
    form.Execute(*fProject, *fPreferences);
  };
  fCommands->Register(links);
}

bool TMainForm::IsTouchOptimizeInProgress() const { return fTouchOptimize && fTouchOptimize->InProgress(); }

void TMainForm::TouchOptimizePress(double latitude, double longitude)
{
  // The cast gives null both when there is no map view and when the view is of another kind, so
  // one test of view covers both.
  auto* view = dynamic_cast<TTerritoryMapView*>(CurrentMapView());
  const bool data = Alignment()->DataDefinition().NumericCount() > 0;
  if (!data || IsBusy() || !IsTerritoryMap() || !view) {
    // A refused press also forgets the held button and the gesture, so the rest of the drag is not
    // taken for a stroke. Only missing data is explained to the user; the other refusals are
    // silent.
    fInteraction->fButtonsDown = Qt::NoButton;
    ClearGesture();
    if (!data)
      Prompts().Message(TPromptKind::pkWarning, QStringLiteral("Touch Optimize"),
                        QStringLiteral("There is no data to optimize (e.g. population). Import some data before "
                                       "attempting to optimize"));
    return;
  }
  view->Selected()->SetColor(kTouchOptimizeColor);
  // Longitude goes before latitude here, the reverse of this method's own parameters.
  fTouchOptimize->MouseDown(*fProject, *view, longitude, latitude, BrushDegreeRadius());
  MapPaintBoxPaint();
}

void TMainForm::TouchOptimizeStep(int x, int y)
{
  // Moves outside a running stroke are dropped before AddClick, so they add no points to the
  // record that MouseUp receives.
  if (!fTouchOptimize->InProgress() || !MapZoom())
    return;
  (*fMouseData).AddClick(x, y);
  fTouchOptimize->MouseMove(MapZoom()->CalcLongitude(x), MapZoom()->CalcLatitude(y));
  MapPaintBoxPaint();
}

void TMainForm::TouchOptimizeRelease()
{
  fTouchOptimize->MouseUp(*fMouseData);
  if (TMapView* view = CurrentMapView())
    view->Selected()->SetColor(kTouchOptimizeColor);
  UpdateMapCursor();
  RefreshView();
}
