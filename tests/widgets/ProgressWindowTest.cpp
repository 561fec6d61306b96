/*
 * Checks both kinds of progress window behind one interface: the headless one made when no factory
 * is set, and the Qt form made by an installed factory. Each test updates the window, runs
 * Execute, which must clear that earlier state, and then reports through the callback a job would
 * be given. The factory is global, so the tests set or reset it themselves.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "widgets/ProgressWindow.h"
#include "support/ProgressWindow.h"

TEST(ProgressWindow, HeadlessWindowShowsWhatTheJobReports)
{
  SetProgressWindowFactory({});
  std::unique_ptr<IProgressWindow> window = CreateProgressWindow();
  auto* headless = dynamic_cast<THeadlessProgressWindow*>(window.get());
  ASSERT_NE(headless, nullptr);
  // Leaves a caption and a position behind for Execute to clear. The update count is not cleared.
  headless->ProgressUpdate(nullptr, "old", 0.7);
  headless->Execute();
  EXPECT_TRUE(headless->Shown());
  EXPECT_EQ(headless->Caption(), "");
  EXPECT_EQ(headless->Position(), 0);

  const TOnTaskProgress progress = window->Callback();
  struct TCase {
    double fraction;
    int position;
  };
  // Out of range (the loaders' closing -1) leaves the bar as it was.
  for (const TCase c : {TCase{0.5, 50}, TCase{0.125, 12}, TCase{1, 100}, TCase{-1, 100}, TCase{0.335, 34},
                        TCase{2, 34}}) {
    // Positions are percentages with halves going to the even neighbour: 0.125 gives 12.5 and then
    // 12, while 0.335 gives 33.5 and then 34. The final 2 is out of range, so 34 stays.
    progress(headless, "Reading", c.fraction);
    EXPECT_EQ(headless->Position(), c.position) << c.fraction;
  }
  EXPECT_EQ(headless->Caption(), "Reading");
  // Six calls in the loop plus the one before Execute.
  EXPECT_EQ(headless->UpdateCount(), 7);
}

TEST(ProgressWindow, QtFormLayoutAndUpdates)
{
  QWidget owner;
  owner.setGeometry(100, 100, 800, 600);
  owner.show();
  SetProgressWindowFactory(TProgressForm::Factory(&owner));
  std::unique_ptr<IProgressWindow> window = CreateProgressWindow();
  // The window already exists, so the factory, which holds a pointer to the local owner, can be
  // dropped before a later test could use it.
  SetProgressWindowFactory({});
  auto* form = dynamic_cast<TProgressForm*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->objectName(), "ProgressForm");
  EXPECT_EQ(form->size(), QSize(254, 91));
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->TaskLabel()->pos(), QPoint(15, 26));
  EXPECT_EQ(form->Bar()->geometry().topLeft(), QPoint(15, 45));
  EXPECT_EQ(form->Bar()->width(), 218);
  EXPECT_EQ(form->Bar()->minimum(), 0);
  EXPECT_EQ(form->Bar()->maximum(), 100);
  EXPECT_EQ(form->Bar()->value(), 0);

  form->ProgressUpdate(nullptr, "Old caption", 0.3);
  form->Execute();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->TaskLabel()->text(), "");
  EXPECT_EQ(form->Bar()->value(), 0);
  // One pixel of slack covers integer rounding of the two centres.
  EXPECT_LE((form->frameGeometry().center() - owner.geometry().center()).manhattanLength(), 1);

  const TOnTaskProgress progress = window->Callback();
  progress(nullptr, "Loading zip codes", 0.5);
  EXPECT_EQ(form->TaskLabel()->text(), "Loading zip codes");
  EXPECT_EQ(form->Bar()->value(), 50);
  progress(nullptr, "", 1);
  EXPECT_EQ(form->Bar()->value(), 100);
  // The bar ignores -1, but the caption is still taken from the call.
  progress(nullptr, "", -1);
  EXPECT_EQ(form->Bar()->value(), 100);
  EXPECT_EQ(form->TaskLabel()->text(), "");
}
