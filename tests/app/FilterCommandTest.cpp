/*
 * Runs the static layer filter command with no layer and then with one, and checks that the first
 * run gives a message and the second a dialog. A helper executes the command and uses a timer to
 * inspect and cancel the modal dialog from inside its own event loop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "geography/ui/FilterStaticLayerForm.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "project/Project.h"

namespace {

// Runs the command; true when its dialog showed (closed at once).
bool FilterDialogShows(TMainForm& form)
{
  bool shown = false;
  // Must be queued before Execute, which blocks while the dialog is open; the dialog's event loop
  // then fires the timer.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TFilterStaticLayerForm*>(QApplication::activeModalWidget());
    shown = dialog != nullptr;
    if (dialog) {
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Filter by Static Layer"));
      EXPECT_EQ(dialog->cbStaticLayer->count(), form.Project()->StaticLayerList().Count());
      EXPECT_EQ(dialog->cbStyles->count(), form.Preferences().ColorStyle().Count());
      dialog->btnCancelClick();
    }
  });
  EXPECT_TRUE(form.Commands()->Execute(QStringLiteral("actFilterByStaticLayer")));
  // Without a dialog the timer is still pending here. It has to fire before the return, because it
  // writes to the local variable shown.
  QApplication::processEvents();
  return shown;
}

}  // namespace

TEST_F(TMainFormTest, FilterByStaticLayerOpensItsDialog)
{
  const QAction* action = fForm->Commands()->Action(QStringLiteral("actFilterByStaticLayer"));
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), QStringLiteral("Filter Data by Static Layer"));
  EXPECT_NE(action->toolTip(), QStringLiteral("Not available in this version"));
  ASSERT_TRUE(fForm->Commands()->Update(QStringLiteral("actFilterByStaticLayer")));

  // Nothing to choose: said, and no dialog.
  ASSERT_EQ(fForm->Project()->StaticLayerList().Count(), 0);
  EXPECT_FALSE(FilterDialogShows(*fForm));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fTitle, QStringLiteral("Filter by Static Layer"));
  EXPECT_EQ(fPrompts.fRecords[0].fText, QStringLiteral("There is no static layer to filter by: add one to the "
                                                       "project first (Map Layers, Static Layers, Add)"));

  // With a layer the dialog offers it.
  auto layer = std::make_unique<TStaticLayer>(fForm->MapZoom());
  layer->SetName(QStringLiteral("Trade Areas"));
  fForm->Project()->StaticLayerList().Add(layer.release());
  // Drops the message of the first run, so the last check sees prompts of the second run only.
  fPrompts.fRecords.clear();
  EXPECT_TRUE(FilterDialogShows(*fForm));
  EXPECT_TRUE(fPrompts.fRecords.empty());
}
