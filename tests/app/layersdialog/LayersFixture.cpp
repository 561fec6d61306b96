/*
 * Builds the project data and the dialog that the layer tests share. SetUp adds accounts to the
 * main form's project, and the helpers reach the project, view and preferences through that form.
 * Tests add their layers first and then call Open, which fills a dialog from the state at that
 * moment.
 */
#include "LayersFixture.h"

#include "widgets/StateTree.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Preferences.h"

void TLayersFormTest::SetUp()
{
  TMainFormTest::SetUp();
  AddSegment("Gold", 3);
  AddSegment("Silver", 2);
  TSalesForceAlignment& alignment = Project().Alignment();
  // No segment name is set on this account, so it counts as unassigned.
  auto loose = std::make_unique<TAccount>("Loose-1", alignment.DataDefinition().NumericCount(), 0);
  alignment.Account().Add(std::move(loose));
}

void TLayersFormTest::TearDown()
{
  // The dialog was filled from the main form's project and view, so it goes before the base class
  // takes those down.
  fDialog.reset();
  TMainFormTest::TearDown();
}

TProject& TLayersFormTest::Project() const { return *fForm->Project(); }

// The current view must be a map view, since the result of the cast is dereferenced.
TMapView& TLayersFormTest::View() const { return *dynamic_cast<TMapView*>(fForm->CurrentView()); }

TPreferences& TLayersFormTest::Preferences() const { return fForm->Preferences(); }

TSegment* TLayersFormTest::AddSegment(const QString& name, int accounts)
{
  TSalesForceAlignment& alignment = Project().Alignment();
  for (int i = 1; i <= accounts; ++i) {
    auto account = std::make_unique<TAccount>(name + "-" + QString::number(i),
                                              alignment.DataDefinition().NumericCount(), 0);
    // The segment is not created explicitly here: the accounts carry its name, and it is looked up
    // after they have been added.
    account->SetSegment(name);
    alignment.Account().Add(std::move(account));
  }
  return alignment.Account().Segment().GetSegment(name);
}

TStaticLayer* TLayersFormTest::AddStaticLayer(const QString& name, bool shown)
{
  auto layer = std::make_unique<TStaticLayer>(&Project().MapZoom());
  layer->SetName(name);
  TStaticLayer* raw = layer.release();
  TStaticLayerList& master = Project().StaticLayerList();
  master.Add(raw);
  // Renumbered before the view sorts, because SortByZOrder needs the new layer's number.
  master.ReZOrder();
  if (shown) {
    View().StaticLayer()->Add(raw);
    View().StaticLayer()->SortByZOrder();
  }
  return raw;
}

void TLayersFormTest::Open()
{
  fDialog = std::make_unique<TLayersForm>();
  fDialog->resize(900, 600);
  fDialog->Fill(Project(), View(), Preferences());
}

// Gives null if the tree has no node of this kind.
QTreeWidgetItem* TLayersFormTest::Node(TLayerNodeKind kind) const
{
  for (QTreeWidgetItem* node : fDialog->Nodes())
    if (TLayersForm::Kind(node) == kind)
      return node;
  return nullptr;
}

// Qt reports a change of the current item only when it differs, so to load a page again a test
// must select another node in between.
void TLayersFormTest::Select(QTreeWidgetItem* node) { fDialog->TreeView()->setCurrentItem(node); }
