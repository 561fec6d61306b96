/*
 * Tests the optimizer wizard and the Touch Optimize gesture on a real main window. The fixture
 * writes a criteria file that optimizes on "Births", and a test has to add that field before
 * anything can run. Commands and mouse releases that open the wizard block in its modal loop, so a
 * polling timer is armed beforehand to drive or cancel it from inside. Results are then read from
 * the alignment, the undo history and the recorded prompts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "optimizer/OptConurbations.h"
#include "project/Project.h"
#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoBox.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/Islands.h"
#include "optimizer/ui/OptimizerForm.h"
#include "optimizer/ui/TouchOptimize.h"
#include "support/Preferences.h"
#include "tests/commands/AlignmentJson.h"

namespace {

// Replaces the saved criteria; an empty text just leaves no file. The assertion returns from this
// helper only, so callers that depend on the file wrap the call in ASSERT_NO_FATAL_FAILURE.
void WriteCriteria(const QByteArray& text)
{
  QFile::remove(TOptCriteria::FileName());
  if (text.isEmpty())
    return;
  QFile file(TOptCriteria::FileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// Finds the wizard among the top-level widgets, or gives null. Hidden forms are passed over, so a
// wizard that is built but not yet shown does not count.
TOptimizerForm* OpenWizard()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<TOptimizerForm*>(w); form && form->isVisible())
      return form;
  return nullptr;
}

// Runs step on the wizard once it shows (inside its modal loop).
void WhenWizardShows(std::function<void(TOptimizerForm&)> step)
{
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (TOptimizerForm* form = OpenWizard()) {
      // Stopped before the step, because the step may process events itself and a live timer would
      // then start it a second time. Deletion is deferred since this lambda is still running on
      // the timer's signal.
      timer->stop();
      timer->deleteLater();
      step(*form);
    }
  });
  timer->start();
}

void NextToTheRun(TOptimizerForm& form)
{
  // Presses Next until the progress page shows, which is where the run starts. The limit of 20
  // ends the loop if a page refuses to let go.
  for (int i = 0; i < 20 && form.CurrentPage() != form.wpOptimizationProgress(); ++i)
    form.Next();
}

class OptimizerCommandsTest : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(WriteCriteria(R"({"Depth of Optimization": "dooSimpleBalance", "Criteria": "Births",
                                              "Natural Boundaries": false})"));
  }
  void TearDown() override
  {
    WriteCriteria(QByteArray());
    TMainFormTest::TearDown();
  }
  TSalesForceAlignment& Alignment() const { return *fForm->Alignment(); }
  TCommandCenter& Center() const { return fForm->CommandCenter(); }
  // A numeric field holding 100 for every county.
  void AddData()
  {
    auto column = std::make_unique<TDataDefinitionElement>();
    column->SetName("Births");
    // Read before the column is appended, so the old count is the new column's index: with no
    // numeric field yet, it is 0.
    const std::int32_t index = Alignment().DataDefinition().NumericCount();
    Alignment().DataDefinition().AddNumeric(std::move(column), true);
    for (const auto& z : Alignment().Zipcode().ZipcodeList())
      z->SetNumbericData(index, 100);
  }
  // Territories of the Kansas counties by bands of longitude, west to east,
  // made outside the history; returns them in band order.
  std::vector<TTerritory*> KansasBands(int bands)
  {
    std::vector<TZipcode*> kansas;
    for (const auto& z : Alignment().Zipcode().ZipcodeList())
      if (z->ID().startsWith("20"))
        kansas.push_back(z.get());
    // Western longitudes are negative, so ascending order runs from west to east.
    std::sort(kansas.begin(), kansas.end(),
              [](const TZipcode* a, const TZipcode* b) { return a->Location().Longitude() < b->Location().Longitude(); });
    std::vector<TTerritory*> territories;
    const int n = int(kansas.size());
    for (int t = 0; t < bands; ++t) {
      // Each band is an action of its own, with the territory and its counties set between begin
      // and end.
      Center().BeginAction();
      TTerritory* territory = Center().AddTerritory();
      TTerritoryZips zips;
      // Integer bounds share out the counties without gap or overlap, as each band ends where the
      // next begins. With 105 counties and 6 bands, band 0 takes 0 to 16, band 1 takes 17 to 34,
      // and the last ends at 104.
      for (int i = t * n / bands; i < (t + 1) * n / bands; ++i)
        zips.Add(kansas[std::size_t(i)]);
      Center().AssignZips(territory, zips);
      Center().EndAction();
      territories.push_back(territory);
    }
    // Drops the steps the bands left behind, so that an undo in a test can only reach what the
    // test itself did.
    Center().Clear();
    return territories;
  }
};

}  // namespace

// Follows the command from disabled to a finished run, then through undo and redo. The redo
// matters for the last part: it brings back the four territories that make the command choose the
// other mode.
TEST_F(OptimizerCommandsTest, TheOptimizerCommandRunsTheWizardInItsModeAsOneStep)
{
  TCommandRegistry& commands = *fForm->Commands();
  QAction* action = commands.Action("actOptimizer");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_EQ(action->text(), Alignment().Territory().TerritoryName() + " Optimizer");
  commands.Update("actOptimizer");
  EXPECT_FALSE(action->isEnabled());  // no numeric field yet
  AddData();
  commands.Update("actOptimizer");
  EXPECT_TRUE(action->isEnabled());

  // At most one territory: a clean sheet.
  const QByteArray before = AlignmentJson(Alignment());
  // Starts as a mode that neither run expects, so a wizard that never showed fails the comparison.
  TOptimizationMode seen = TOptimizationMode::omQueryOptimize;
  WhenWizardShows([&](TOptimizerForm& form) {
    seen = form.OptimizationMode();
    form.seTerritoryCount()->setValue(4);
    NextToTheRun(form);
  });
  // Returns only when the wizard has closed, so the whole run lies inside this call.
  ASSERT_TRUE(commands.Execute("actOptimizer"));
  EXPECT_EQ(seen, TOptimizationMode::omCleanSheet);
  EXPECT_EQ(Alignment().Territory().Count(), 4);
  EXPECT_EQ(fPrompts.fNotifications.size(), 1u);
  ASSERT_TRUE(Center().CanUndo());
  ASSERT_TRUE(commands.Execute("actUndo"));
  // Nothing is left after a single undo, which proves that the run made one step and not one per
  // territory.
  EXPECT_FALSE(Center().CanUndo());
  ExpectSameAlignment(before, AlignmentJson(Alignment()));
  ASSERT_TRUE(commands.Execute("actRedo"));
  EXPECT_EQ(Alignment().Territory().Count(), 4);

  // More than one: the existing territories, here cancelled at once.
  WhenWizardShows([&](TOptimizerForm& form) {
    seen = form.OptimizationMode();
    form.Cancel();
  });
  ASSERT_TRUE(commands.Execute("actOptimizer"));
  EXPECT_EQ(seen, TOptimizationMode::omExistingTerritories);
  EXPECT_EQ(Alignment().Territory().Count(), 4);
}

// The figure a finished run reports against the wall time it took, through
// the optimizer command and through the wizard of Touch Optimize: the
// window is kept busy for 800 ms once the run has started, so that the run
// ends no sooner.
TEST_F(OptimizerCommandsTest, ARunReportsTheWallTimeItTook)
{
  AddData();
  ZoomToEasternKansas(*fForm);
  // The order counts: the touch gesture collects the territories that the optimizer command
  // created just before.
  const struct {
    const char* fPath;
    std::function<void()> fRun;
  } paths[] = {
      {"optimizer command", [&] { ASSERT_TRUE(fForm->Commands()->Execute("actOptimizer")); }},
      {"touch optimize",
       [&] {
         auto* view = dynamic_cast<TTerritoryMapView*>(fForm->CurrentMapView());
         ASSERT_TRUE(view);
         TTouchOptimize& tool = *fForm->TouchOptimizer();
         // The territories of the first run around eastern Kansas.
         const TGeoPoint at = Alignment().Zipcode().Find(QString(kShawnee), false)->Location();
         // The last argument is far larger than the 0.01 used by the other gesture test, so that
         // one press without a move already collects several territories. With fewer than two the
         // release would open no wizard.
         tool.MouseDown(*fForm->Project(), *view, at.Longitude(), at.Latitude(), 8);
         ASSERT_GE(tool.TerritoryCount(), 2);
         tool.MouseUp(TMouseData());
       }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.fPath);
    fPrompts.fNotifications.clear();
    // Milliseconds from the Next that starts the run.
    QElapsedTimer clock;
    // Stays at -1 if the step fails or never runs, and the check against 800 then catches it.
    qint64 busy = -1;
    WhenWizardShows([&](TOptimizerForm& form) {
      // Touch Optimize works on the territories it collected, so a count is set only for the
      // command.
      if (form.OptimizationMode() != TOptimizationMode::omTouchOptimize)
        form.seTerritoryCount()->setValue(50);
      for (int i = 0; i < 20 && form.CurrentPage() != form.wpOptimizationProgress(); ++i) {
        clock.start();  // the last start is that of the Next that runs
        form.Next();
      }
      ASSERT_TRUE(form.Running());
      // Sleeps on the window's own thread, which therefore cannot finish and close the wizard
      // meanwhile.
      QThread::msleep(800);
      busy = clock.elapsed();
    });
    path.fRun();
    // Taken after the modal loop has ended, hence an upper bound for the time of the run.
    const qint64 closed = clock.elapsed();
    ASSERT_EQ(fPrompts.fNotifications.size(), 1u);
    const QRegularExpressionMatch figure =
        QRegularExpression(QStringLiteral(" created in (\\d+\\.\\d) seconds$")).match(fPrompts.fNotifications[0].fText);
    ASSERT_TRUE(figure.hasMatch()) << fPrompts.fNotifications[0].fText.toStdString();
    const double seconds = figure.captured(1).toDouble();
    ASSERT_GE(busy, 800);
    // The figure has one decimal, so rounding can shift it by up to 0.05. If busy is 840 ms, the
    // lower bound is 0.79 and a reported 0.8 passes; if closed is 1240 ms, the upper bound is 1.29
    // and 1.2 passes.
    EXPECT_GE(seconds, busy / 1000.0 - 0.05);
    EXPECT_LE(seconds, closed / 1000.0 + 0.05);
  }
}

// The gesture on the window's territory map, driven directly.
TEST_F(OptimizerCommandsTest, TheDefaultGeographyOffersAPageForEachOutlyingArea)
{
  AddData();
  const QStringList expected = {"Alaska", "Hawaii", "Puerto Rico and the Virgin Islands",
                                "Guam and the Northern Marianas", "American Samoa"};
  QStringList islands;
  for (const auto& island : fForm->Project()->Islands())
    islands << island->Name();
  EXPECT_EQ(islands, expected);
  QStringList pages, shown;
  WhenWizardShows([&](TOptimizerForm& form) {
    form.seTerritoryCount()->setValue(100);
    // Pages and visible pages are gathered apart, because the wizard can hold a page for an area
    // and still keep it hidden.
    for (const auto& page : form.IslandPages()) {
      pages << page->Island().Name();
      if (form.PageVisible(form.IndexOf(page->Page())))
        shown << page->Island().Name();
    }
    form.Cancel();
  });
  ASSERT_TRUE(fForm->Commands()->Execute("actOptimizer"));
  EXPECT_EQ(pages, expected);
  // Every area holds data, so each has its page.
  EXPECT_EQ(shown, expected);
}

// Drags from one county to another in three cases and watches what each step collects and whether
// it asks for a redraw. The last part covers the message after a long drag over a single
// territory.
TEST_F(OptimizerCommandsTest, TouchOptimizeCollectsUnlockedVisibleTerritoriesOnce)
{
  AddData();
  std::vector<TTerritory*> bands = KansasBands(6);
  ZoomToEasternKansas(*fForm);
  auto* view = dynamic_cast<TTerritoryMapView*>(fForm->CurrentMapView());
  ASSERT_TRUE(view);
  TTouchOptimize& tool = *fForm->TouchOptimizer();
  TZipcode* shawnee = Alignment().Zipcode().Find(QString(kShawnee), false);
  TZipcode* johnson = Alignment().Zipcode().Find(QString(kJohnson), false);
  TTerritory* west = shawnee->Territory();
  TTerritory* east = johnson->Territory();
  // The two counties must fall into different bands, or the move between them would have nothing
  // to add.
  ASSERT_NE(west, east);
  const auto at = [](const TZipcode* z) { return std::make_pair(z->Location().Longitude(), z->Location().Latitude()); };

  struct TCase {
    const char* fName;
    bool fLockEast, fHideEast;
    std::size_t fCollected;
  };
  for (const TCase& c : {TCase{"both open", false, false, 2}, TCase{"east locked", true, false, 1},
                         TCase{"east hidden", false, true, 1}}) {
    SCOPED_TRACE(c.fName);
    // Both flags are set in every case, which also undoes what the case before left behind.
    east->SetLocked(c.fLockEast);
    east->SetVisible(!c.fHideEast);
    const auto [x0, y0] = at(shawnee);
    // A reach of 0.01 keeps the press to the territory under the point.
    tool.MouseDown(*fForm->Project(), *view, x0, y0, 0.01);
    EXPECT_TRUE(tool.InProgress());
    EXPECT_EQ(tool.Territories(), TSimpleTerritoryList{west});
    EXPECT_EQ(view->ViewState(), msPartiallyDirty);
    const int parts = view->Selected()->SelectedShape().Count();
    EXPECT_GT(parts, 0);
    // Over the same territory again: nothing new, nothing redrawn.
    view->SetViewState(msRendered);
    // The view was marked rendered by hand just above, so a needless redraw request would show as
    // a changed state.
    tool.MouseMove(x0 + 0.001, y0);
    EXPECT_EQ(tool.TerritoryCount(), 1);
    EXPECT_EQ(view->ViewState(), msRendered);
    const auto [x1, y1] = at(johnson);
    tool.MouseMove(x1, y1);
    EXPECT_EQ(tool.Territories().size(), c.fCollected);
    // A locked or hidden territory is not collected and leaves the map untouched; only a new one
    // marks it partially dirty.
    EXPECT_EQ(view->ViewState(), c.fCollected == 2 ? msPartiallyDirty : msRendered);
    if (c.fCollected == 2) {
      EXPECT_EQ(tool.Territories()[1], east);
      // The gesture's shape has grown by the second territory, so its area exceeds that of the
      // first alone.
      EXPECT_GT(tool.Shape().Area(), west->Shape()->Area());
    }
    // Released without Ctrl and without a long drag: with one territory
    // nothing runs and nothing is said.
    if (c.fCollected == 1) {
      // Ten clicks are still a short drag and pass in silence; the eleven used further down bring
      // the message. The two counts pin the limit from both sides.
      TMouseData few;
      for (int i = 0; i < 10; ++i)
        few.AddClick(i, i);
      tool.MouseUp(few);
      EXPECT_TRUE(fPrompts.fRecords.empty());
    } else {
      // Two territories and no Ctrl open the wizard, limited to the collected ones. Cancelling it
      // leaves the bands intact for the next case.
      WhenWizardShows([](TOptimizerForm& form) {
        EXPECT_EQ(form.OptimizationMode(), TOptimizationMode::omTouchOptimize);
        EXPECT_EQ(form.OptScope().Territories().size(), 2u);
        form.Cancel();
      });
      TMouseData data;
      tool.MouseUp(data);
    }
    // Whichever way the gesture ended, the release drops the highlight and marks the whole map
    // dirty.
    EXPECT_FALSE(tool.InProgress());
    EXPECT_EQ(view->Selected()->SelectedShape().Count(), 0);
    EXPECT_EQ(view->ViewState(), msDirty);
  }
  east->SetLocked(false);
  east->SetVisible(true);

  // One territory after a long drag is told.
  const auto [x0, y0] = at(shawnee);
  tool.MouseDown(*fForm->Project(), *view, x0, y0, 0.01);
  TMouseData many;
  for (int i = 0; i < 11; ++i)
    many.AddClick(i, i);
  tool.MouseUp(many);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "You must select multiple " + Alignment().Territory().TerritoryNamePlural() +
                                            " for Touch Optimize to have something to optimize");
}

// Sends real mouse events to the map: a release with Ctrl runs on the saved criteria without the
// wizard, unless those criteria do not fit the alignment.
TEST_F(OptimizerCommandsTest, CtrlReleaseOptimizesAtOnceAsOneUndoStep)
{
  AddData();
  KansasBands(6);
  TCommandRegistry& commands = *fForm->Commands();
  ASSERT_TRUE(commands.Execute("actTouchOptimize"));
  EXPECT_TRUE(fForm->AppMode().Contains(amTouchOptimize));
  EXPECT_EQ(fForm->Preferences().DefaultMode(), dmTouchOptimize);
  ZoomToEasternKansas(*fForm);
  TMapPaintBox* box = fForm->MapPaintBox();
  const QByteArray before = AlignmentJson(Alignment());
  const int steps = Center().LastAction();

  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, ZipPixel(*fForm, kShawnee));
  const QPoint from = ZipPixel(*fForm, kShawnee), to = ZipPixel(*fForm, kJohnson);
  // Twelve even moves cross the territories in between. For a distance of 60 pixels they land at
  // 5, 10 and so on, and the last is exactly the target.
  for (int i = 1; i <= 12; ++i)
    QTest::mouseMove(box, from + (to - from) * i / 12);
  ASSERT_TRUE(fForm->IsTouchOptimizeInProgress());
  EXPECT_EQ(fForm->CurrentMapView()->Selected()->Color(), RGBColor(0, 0, 204));
  commands.Update("actRedo");
  EXPECT_FALSE(commands.Action("actRedo")->isEnabled());
  ASSERT_GE(fForm->TouchOptimizer()->TerritoryCount(), 2);
  {
    // The run goes without the wizard.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (TOptimizerForm* form = OpenWizard()) {
        ADD_FAILURE() << "the wizard opened";
        form->Cancel();
      }
    });
    guard.start(20);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ControlModifier, to);
  }
  EXPECT_FALSE(fForm->IsTouchOptimizeInProgress());
  EXPECT_EQ(OpenWizard(), nullptr);
  // The history grew by one step, however many territories changed.
  EXPECT_EQ(Center().LastAction(), steps + 1);
  EXPECT_NE(AlignmentJson(Alignment()), before);
  // The run has taken back any override cursor it set.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(fPrompts.fRecords.empty());
  // Nothing saved back.
  QFile file(TOptCriteria::FileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("dooSimpleBalance"));
  file.close();

  // The shortcut needs an active window to reach its action.
  fForm->activateWindow();
  QApplication::setActiveWindow(fForm.get());
  QTest::keyClick(fForm.get(), Qt::Key_Z, Qt::ControlModifier);
  ExpectSameAlignment(before, AlignmentJson(Alignment()));

  // Saved criteria on a field the alignment lacks: the wizard instead.
  ASSERT_NO_FATAL_FAILURE(WriteCriteria(R"({"Criteria": "Revenue"})"));
  bool opened = false;
  WhenWizardShows([&](TOptimizerForm& form) {
    opened = form.OptimizationMode() == TOptimizationMode::omTouchOptimize;
    form.Cancel();
  });
  // The undo restored the bands and the zoom is unchanged, so the same pixels repeat the same
  // gesture.
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 12; ++i)
    QTest::mouseMove(box, from + (to - from) * i / 12);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::ControlModifier, to);
  EXPECT_TRUE(opened);
  ExpectSameAlignment(before, AlignmentJson(Alignment()));
}

TEST_F(OptimizerCommandsTest, TouchOptimizeWithoutDataWarnsAndAStoredToolSurvivesARestart)
{
  TCommandRegistry& commands = *fForm->Commands();
  commands.Update("actTouchOptimize");
  // Unlike the optimizer command, this one stays enabled without a numeric field; the lack of data
  // is told at the click.
  EXPECT_TRUE(commands.Action("actTouchOptimize")->isEnabled());
  ASSERT_TRUE(commands.Execute("actTouchOptimize"));
  QTest::mouseClick(fForm->MapPaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkWarning);
  EXPECT_EQ(fPrompts.fRecords[0].fText,
            "There is no data to optimize (e.g. population). Import some data before attempting to optimize");
  EXPECT_FALSE(fForm->IsTouchOptimizeInProgress());

  fForm->SetProjectDirty(false);
  // The old window is gone before the new one is built, so the mode has to come from what was
  // stored.
  fForm.reset();
  fForm = std::make_unique<TMainForm>(QStringList());
  fForm->resize(1000, 700);
  fForm->show();
  QApplication::processEvents();
  EXPECT_EQ(fForm->AppMode(), TAppMode{amTouchOptimize});
}

TEST_F(OptimizerCommandsTest, CtrlReleaseSaysWhenNaturalBoundariesWereLeftOut)
{
  // A conurbation far from every county beside the geography, for a project
  // started on it: no county is tagged.
  const QString geography = Alignment().Zipcode().FileName();
  // Swaps the extension for the one looked up beside the geography: "map.json" would give
  // "map.conurbations".
  const QString file = geography.left(geography.lastIndexOf('.')) + ".conurbations";
  // Removes the file on every way out of the test, a failed assertion included, so that later
  // tests start without conurbations.
  struct TRemove {
    QString fFile;
    ~TRemove() { QFile::remove(fFile); }
  } remove{file};
  {
    // The inner block closes the file, and so flushes it, before the new window loads the
    // geography.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"Conurbations": [{"ID": "Far", "Shape": [[[10, 10], [10, 11], [11, 11], [11, 10], [10, 10]]]}]})");
  }
  fForm.reset();
  fForm = std::make_unique<TMainForm>(QStringList());
  fForm->resize(1000, 700);
  fForm->show();
  QApplication::processEvents();
  ASSERT_NE(fForm->Project()->Conurbations(), nullptr);
  // Replaces the criteria from SetUp, which had natural boundaries switched off.
  ASSERT_NO_FATAL_FAILURE(WriteCriteria(R"({"Depth of Optimization": "dooSimpleBalance", "Criteria": "Births",
                                            "Natural Boundaries": true, "Natural Boundaries Threshold": 1})"));
  AddData();
  KansasBands(6);
  ASSERT_TRUE(fForm->Commands()->Execute("actTouchOptimize"));
  ZoomToEasternKansas(*fForm);
  TMapPaintBox* box = fForm->MapPaintBox();
  const int steps = Center().LastAction();
  const QPoint from = ZipPixel(*fForm, kShawnee), to = ZipPixel(*fForm, kJohnson);
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 12; ++i)
    QTest::mouseMove(box, from + (to - from) * i / 12);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::ControlModifier, to);
  // The run still goes through as one step; the message only tells what it did without.
  EXPECT_EQ(Center().LastAction(), steps + 1);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkInformation);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith("Natural boundaries left out: "))
      << fPrompts.fRecords[0].fText.toStdString();
}
