#include <QApplication>
#include <QTimer>
#include <functional>

#include "LayersFixture.h"
#include "widgets/CommandRegistry.h"
#include "widgets/StateTree.h"
#include "commands/CommandCenter.h"
#include "map/layers/RepLayer.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Preferences.h"

namespace {

const QString kMapLayers = QStringLiteral("actMapLayers");

}  // namespace

// The map-layers command of the main window, with the dialog driven from
// inside its modal loop.
class TMapLayersCommandTest : public TLayersFormTest {
protected:
  // Runs the command; `inside` acts on the open dialog, which then closes.
  bool Run(const std::function<void(TLayersForm&)>& inside)
  {
    bool seen = false;
    QTimer::singleShot(0, fForm.get(), [&] {
      auto* dialog = qobject_cast<TLayersForm*>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      seen = true;
      inside(*dialog);
      dialog->close();
    });
    EXPECT_TRUE(fForm->Commands()->Execute(kMapLayers));
    return seen;
  }
  // One undoable step in the history, and a clean project.
  void Prepare()
  {
    fForm->CommandCenter().RenameAccount(Project().Alignment().Account().Find("Gold-1"), "Acme");
    ASSERT_TRUE(fForm->CommandCenter().CanUndo());
    fForm->SetProjectDirty(false);
  }
};

TEST_F(TMapLayersCommandTest, AvailableWithItsShortcutOnAMapView)
{
  EXPECT_TRUE(fForm->Commands()->Update(kMapLayers));
  EXPECT_EQ(fForm->Commands()->Command(kMapLayers).fShortcut, QKeySequence(Qt::CTRL | Qt::Key_L));
}

TEST_F(TMapLayersCommandTest, WithoutAChangeTheHistoryEmptiesAndTheProjectStaysClean)
{
  Prepare();
  EXPECT_TRUE(Run([](TLayersForm& dialog) { EXPECT_EQ(dialog.windowTitle(), "Map Layers"); }));
  EXPECT_FALSE(fForm->CommandCenter().CanUndo());
  EXPECT_FALSE(Project().Dirty());
}

TEST_F(TMapLayersCommandTest, ASwitchedLayerOrAMergeMarksTheProjectDirty)
{
  Prepare();
  const bool reps = View().RepLayer()->Visible();
  EXPECT_TRUE(Run([this](TLayersForm& dialog) {
    dialog.ChangeState(dialog.Nodes().front());
    dialog.TreeView()->setCurrentItem(dialog.Nodes()[5]);
  }));
  EXPECT_EQ(View().RepLayer()->Visible(), !reps);
  EXPECT_FALSE(fForm->CommandCenter().CanUndo());
  EXPECT_TRUE(Project().Dirty());
  // The selected node is kept in the window's own preferences.
  EXPECT_EQ(Preferences().LastNode(), 5);

  fForm->SetProjectDirty(false);
  EXPECT_TRUE(Run([](TLayersForm& dialog) {
    dialog.TreeView()->setCurrentItem(dialog.SegementListNode()->child(1));
    dialog.TreeViewDragDrop(dialog.SegementListNode()->child(2), Qt::ControlModifier);
  }));
  EXPECT_EQ(Project().Alignment().Account().Segment()[2]->Count(), 5);
  EXPECT_TRUE(Project().Dirty());
}
