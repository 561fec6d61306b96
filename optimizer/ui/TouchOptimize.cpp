/*
 * Collects territories under a dragged circle and, on release, optimizes them among themselves.
 * MouseDown resets the shared state and stores the project, alignment and view that the later
 * calls use, so these must outlive the gesture and the run it starts. MouseMove adds to the
 * collection and its outline, then MouseUp ends the gesture and picks RunDirect or RunWizard. Both
 * build their own scope from the collected list, and RunDirect falls back to the wizard when the
 * saved criteria don't fit this alignment.
 */
#include "optimizer/ui/TouchOptimize.h"

#include <QEventLoop>
#include <QGuiApplication>

#include "widgets/ErrorReport.h"
#include "map/view/MapSelection.h"
#include "map/view/MouseData.h"
#include "map/view/TerritoryMapView.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/Optimizer.h"
#include "optimizer/OptimizerRunController.h"
#include "optimizer/ui/OptimizerForm.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

const QString kTitle = QStringLiteral("Touch Optimize");

}  // namespace

TTouchOptimize::TTouchOptimize(TCommandCenter& xCommandCenter, std::function<QWidget*()> parent)
    : fCommandCenter(xCommandCenter), fShape(std::make_unique<TGeoShape>()), fParent(std::move(parent))
{
}

TTouchOptimize::~TTouchOptimize() = default;

void TTouchOptimize::MouseDown(TProject& xProject, TTerritoryMapView& xTerritoryView, double xLongitude,
                               double xLatitude, double xRadius)
{
  fProject = &xProject;
  fAlignment = &xProject.Alignment();
  fMapView = &xTerritoryView;
  fRadius = xRadius;
  fTerritoryDict.clear();
  fTerritories.clear();
  // Must be set before the MouseMove call below, which otherwise returns at once and misses the
  // territories under the starting point.
  fInProgress = true;
  fShape->Clear();
  MouseMove(xLongitude, xLatitude);
}

void TTouchOptimize::MouseMove(double xLongitude, double xLatitude)
{
  if (!fInProgress)
    return;
  const std::size_t before = fTerritories.size();
  fShapeList.Clear();
  fPoint = TGeoPoint(xLongitude, xLatitude);
  for (TTerritory* territory : fAlignment->Territory().List()) {
    // The set keeps a territory from being listed twice as the circle passes over it again.
    if (fTerritoryDict.count(territory) || territory->Locked() || !territory->Visible() ||
        !territory->InRadius(fPoint, fRadius))
      continue;
    fTerritoryDict.insert(territory);
    fTerritories.push_back(territory);
    // A territory without a shape still counts for the run; it just adds nothing to the outline.
    if (territory->Shape()->Count() > 0)
      fShapeList.Add(territory->Shape());
  }
  if (fTerritories.size() == before)
    return;
  if (fShapeList.Count() > 0)
    fShape->MergeShapeList(fShapeList);
  fMapView->Selected()->SelectedShape().Copy(*fShape);
  fMapView->SetViewState(msPartiallyDirty);
}

void TTouchOptimize::MouseUp(const TMouseData& xMouseData)
{
  if (!fInProgress)
    return;
  fMapView->Selected()->Clear();
  fMapView->SetViewState(msDirty);
  // Cleared before the run, so a move handled while the run or the wizard processes events cannot
  // add to the list.
  fInProgress = false;
  if (fTerritories.size() >= 2) {
    RunGuarded([this] {
      if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier))
        RunDirect();
      else
        RunWizard();
    });
    return;
  }
  // With one territory, a count of 10 ends silently and 11 shows the message.
  if (xMouseData.ClickCount() > 10)
    Prompts().Message(TPromptKind::pkInformation, kTitle,
                      QStringLiteral("You must select multiple ") + fAlignment->Territory().TerritoryNamePlural() +
                          QStringLiteral(" for Touch Optimize to have something to optimize"));
}

// The saved criteria, nothing saved back. The run goes on its worker while
// a local loop that takes no user input keeps the user from the model until
// the commit, and the map still repaints.
void TTouchOptimize::RunDirect()
{
  TOptCriteria criteria;
  criteria.Load();
  // The saved criteria name their data, so the index is looked up anew in this alignment.
  criteria.SetDataIndex(fAlignment->DataDefinition().IndexOf(criteria.DataName()));
  if (criteria.DataIndex() == -1) {
    RunWizard();
    return;
  }
  TOptScope scope;
  for (TTerritory* territory : fTerritories)
    scope.AddTerritoryAndZips(territory);
  // With a threshold of 5, four territories switch natural boundaries off and five keep the
  // setting.
  if (scope.TerritoryCount() < criteria.NaturalBoundariesThreshold())
    criteria.SetNaturalBoundaries(false);

  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor restores the cursor on every way out, exceptions included.
  struct TRestore {
    ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  TOptimizerRunController run(std::make_unique<TOptimizer>(fCommandCenter, fProject->Islands(),
                                                           fProject->Conurbations(), criteria, scope,
                                                           fAlignment->Territory().TerritoryNamePlural()));
  QEventLoop loop;
  QString error;
  bool ended = false;
  QObject::connect(&run, &TOptimizerRunController::Finished, &loop, [&](const QString& text) {
    error = text;
    ended = true;
    loop.quit();
  });
  run.Start();
  // If Finished came during Start, quit() had no running loop to end, and exec() would then wait
  // forever.
  if (!ended)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!error.isEmpty())
    Prompts().Message(TPromptKind::pkError, kTitle, error);
  else if (run.Result().NaturalBoundariesLeftOut)
    Prompts().Message(TPromptKind::pkInformation, kTitle,
                      NaturalBoundariesReport(run.Result(), fAlignment->Zipcode().ShapeNamePlural().toLower()));
}

void TTouchOptimize::RunWizard()
{
  // Declared before the form, so it outlives the form that refers to it.
  TOptScope scope;
  for (TTerritory* territory : fTerritories)
    scope.AddTerritoryAndZips(territory);
  TOptimizerForm form(Parent());
  form.Execute(fCommandCenter, *fProject, TOptimizationMode::omTouchOptimize, &scope);
}
