// The commands of the data-series tools: the index wizard, the gravity
// wizard and territory placement.
#include <QAction>

#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "commands/CommandCenter.h"
#include "dialogs/tools/EnhancedIndexForm.h"
#include "dialogs/tools/GravityForm.h"
#include "dialogs/tools/TerritoryPlacement.h"
#include "model/AccountSet.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"

// Registers the three data tools. An fLacking function returns an empty text when the command can
// run and otherwise the sentence that says what is missing. The execute functions capture the
// window and look up the project, view and alignment when they run, so they keep working after the
// project is replaced.
void TMainForm::RegisterDataToolCommands()
{
  TCommand index;
  index.fId = QStringLiteral("actIndexForm");
  index.fCaption = QStringLiteral("Create Index");
  index.fIcon = QStringLiteral("chart-histogram");
  index.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K);
  index.fLacking = Needs(ndNotBusy | ndProject, [this] {
    const TSalesForceAlignment* a = Alignment();
    // One numeric field is enough, and so are two segments. With no numeric field and a single
    // segment the command stays unavailable, since the count must be greater than 1.
    return a->DataDefinition().NumericCount() > 0 || a->Account().Segment().Count() > 1
               ? QString()
               : QStringLiteral("Needs a numeric data field or customer segments: import your data first");
  });
  index.fExecute = [this] {
    // The current page may hold no map view, so the selection can be null; the zoom is then passed
    // as null as well.
    TMapView* view = CurrentMapView();
    TMapSelection* selection = view ? view->Selected() : nullptr;
    {
      TEnhancedIndexForm form(this);
      form.Execute(*fProject, *fPreferences, selection, selection ? MapZoom() : nullptr,
                   [this] { RefreshView(); });
    }
    // The wizard changes the data series outside the history.
    if (fCommandCenter)
      fCommandCenter->Clear();
    // Selected shapes are cleared along with zip codes or accounts, but shapes selected alone do
    // not start the clearing.
    if (selection && (!selection->SelectedZips().Empty() || !selection->SelectedAccounts().empty())) {
      selection->SelectedZips().Clear();
      selection->SelectedAccounts().clear();
      selection->SelectedShape().Clear();
    }
    RefreshView();
  };
  TRibbonPage* tools = fRibbon->Tab(QStringLiteral("rtTools"));
  // The group is looked up before it is added, so the button joins an existing Data group instead
  // of making a second one. Only the index command gets a ribbon button here; the other two are
  // just registered.
  TRibbonGroup* data = tools->Group(QStringLiteral("Data"));
  if (!data)
    data = tools->AddGroup(QStringLiteral("Data"));
  data->AddSmallButton(fCommands->Register(index));

  TCommand placement;
  placement.fId = QStringLiteral("actTerritoryPlacement");
  placement.fCaption = QStringLiteral("Territory Placement");
  placement.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_W);
  placement.fLacking = Needs(ndNumericData);
  placement.fExecute = [this] {
    TTerritoryPlacementForm form(this);
    // This form receives the command center itself, and the history is not cleared afterwards,
    // unlike with the other two tools.
    form.Execute(*fCommandCenter);
    RefreshView();
  };
  fCommands->Register(placement);

  TCommand gravity;
  gravity.fId = QStringLiteral("actGravity");
  gravity.fCaption = QStringLiteral("Gravity Calculation");
  gravity.fShortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8);
  gravity.fLacking = Needs(ndProject, [this] {
    const TSalesForceAlignment* a = Alignment();
    // Either accounts or a numeric field will do. The message uses the project's own word for
    // accounts in lower case to fit the middle of the sentence.
    return a->Account().Count() > 0 || a->DataDefinition().NumericCount() > 0
               ? QString()
               : QStringLiteral("Needs ") + Words().fAccountPlural.toLower() +
                     QStringLiteral(" or a numeric data field: import your data first");
  });
  gravity.fExecute = [this] {
    bool confirmed = false;
    {
      TGravityForm form(this);
      // The result is carried out of the block so that the form is destroyed before the view is
      // refreshed. The history is cleared on either result, the refresh follows only a confirmed
      // run.
      confirmed = form.Execute(*Alignment(), *fPreferences);
    }
    // The wizard writes the zip codes outside the history.
    if (fCommandCenter)
      fCommandCenter->Clear();
    if (confirmed)
      RefreshView();
  };
  fCommands->Register(gravity);
}
