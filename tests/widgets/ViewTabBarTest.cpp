/*
 * Exercises the view tab bar through its public calls and real mouse events, then the main status
 * bar. The TViewTabs fixture installs handlers that both apply the main window's rules and log
 * what the bar reported, so the tests compare logs as well as the resulting tabs. A test that
 * needs a clean log clears it after its own preparation. The status bar tests check the zoom
 * slider and actions, and that the layout gives each text enough room.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "widgets/MainStatusBar.h"
#include "widgets/ViewTabBar.h"

namespace {

// The main window's rules in small: tab 0 pinned, "+" adds a "New View" tab
// (no view) and hides itself, closing that tab shows it again, and no drag
// while a "New View" tab exists.
class TViewTabs : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Tabs are added and activated before the handlers are set, so the logs start empty with tab 0
    // active.
    fBar.resize(700, 32);
    fBar.BeginUpdate();
    // The caption doubles as the tab's data, which marks it as a tab with a view. The final false
    // keeps the new tab from becoming active.
    for (const char* caption : {"Territory Alignment", "District Alignment", "Territories Table"})
      fBar.AddTab(caption, QIcon(), QString(caption), false);
    fBar.SetPinned(0, true);
    fBar.SetActiveIndex(0);
    fBar.EndUpdate();
    fBar.fOnActiveTabChanging = [this](int from, int to) { fChanges.push_back({from, to}); };
    fBar.fOnAddClick = [this](bool& handled) {
      fBar.SetAddButtonVisible(false);
      fBar.AddTab("New View");
      handled = true;
    };
    fBar.fOnCloseTabClick = [this](int index, bool& close) {
      // The bar asks before it removes the tab, so the index still names the tab being closed and
      // its data can be read.
      if (!fBar.Data(index).isValid())
        fBar.SetAddButtonVisible(true);
      fCloses.push_back(index);
      close = true;
    };
    fBar.fOnTabDragStart = [this](int index, bool& allow) {
      fDragStarts.push_back(index);
      // Looking at the last tab is enough, since a "New View" tab is appended and no drag can move
      // it while it exists.
      allow = fBar.Data(fBar.Count() - 1).isValid();
    };
    fBar.fOnTabDragEnd = [this]() { ++fDragEnds; };
    fBar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fBar));
  }

  QStringList Captions() const
  {
    QStringList list;
    for (int i = 0; i < fBar.Count(); ++i)
      list << fBar.Caption(i);
    return list;
  }

  void Drag(int from, int to)
  {
    TViewTabStrip* strip = fBar.Strip();
    // Both points are taken before the press, because the tabs' rectangles shift while one is
    // dragged.
    const QPoint start = strip->tabRect(from).center();
    const QPoint end = strip->tabRect(to).center();
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, start);
    const int steps = 8;
    // The pointer travels in small moves, as a hand would, rather than in one jump. With 240
    // pixels between the centres each step is 30, and the eighth lands exactly on the end point.
    for (int i = 1; i <= steps; ++i)
      QTest::mouseMove(strip, start + (end - start) * i / steps);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, end);
  }

  TViewTabBar fBar;
  std::vector<std::pair<int, int>> fChanges;
  std::vector<int> fCloses, fDragStarts;
  int fDragEnds = 0;
};

// The style decides on which side close buttons sit, so it is asked rather than assumed. The
// result is null when the tab has no button there.
QWidget* CloseButton(TViewTabBar& bar, int index)
{
  QTabBar* strip = bar.Strip();
  const auto side =
      QTabBar::ButtonPosition(strip->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, strip));
  return strip->tabButton(index, side);
}

}  // namespace

TEST_F(TViewTabs, ThePinnedTabCannotMoveOrClose)
{
  EXPECT_TRUE(fBar.Pinned(0));
  QWidget* pinnedClose = CloseButton(fBar, 0);
  // Having no close button and having a hidden one are equally acceptable for a pinned tab.
  EXPECT_TRUE(pinnedClose == nullptr || !pinnedClose->isVisible());
  ASSERT_NE(CloseButton(fBar, 1), nullptr);
  EXPECT_TRUE(CloseButton(fBar, 1)->isVisible());

  // The click is dropped before the close handler is asked, which is why the log stays empty.
  fBar.ClickClose(0);
  EXPECT_EQ(fBar.Count(), 3);
  EXPECT_TRUE(fCloses.empty());

  Drag(0, 2);  // refused before the handler is asked
  EXPECT_EQ(Captions(), QStringList({"Territory Alignment", "District Alignment", "Territories Table"}));
  EXPECT_TRUE(fDragStarts.empty());
  EXPECT_EQ(fDragEnds, 0);

  Drag(2, 0);  // lands after the pinned tab
  EXPECT_EQ(Captions(), QStringList({"Territory Alignment", "Territories Table", "District Alignment"}));
  EXPECT_EQ(fDragStarts, std::vector<int>({2}));
  EXPECT_EQ(fDragEnds, 1);
  // The tab's data travels with it, not just its caption.
  EXPECT_EQ(fBar.Data(1).toString(), "Territories Table");
}

TEST_F(TViewTabs, NewViewTabAndTheAddButton)
{
  EXPECT_TRUE(fBar.AddButton()->isVisible());
  EXPECT_GE(fBar.AddButton()->x(), fBar.Strip()->tabRect(2).right());
  // The handler hides the button and appends the tab, which becomes active: from 0 to 3.
  QTest::mouseClick(fBar.AddButton(), Qt::LeftButton);
  ASSERT_EQ(fBar.Count(), 4);
  EXPECT_EQ(fBar.Caption(3), "New View");
  EXPECT_EQ(fBar.ActiveIndex(), 3);
  EXPECT_FALSE(fBar.AddButton()->isVisible());
  EXPECT_EQ(fChanges, (std::vector<std::pair<int, int>>{{0, 3}}));

  Drag(2, 1);  // no drag while "New View" exists
  EXPECT_EQ(fBar.Caption(1), "District Alignment");
  EXPECT_EQ(fDragEnds, 0);

  // The refused drag still began with a press on tab 2, so the active tab went from 3 to 2.
  EXPECT_EQ(fChanges.back(), std::make_pair(3, 2));  // pressing a tab activates it
  // That press took the activation away, so tab 3 is made active again before it is closed.
  fBar.SetActiveIndex(3);
  fBar.ClickClose(3);  // the active "New View" tab, the last: the previous one becomes active
  EXPECT_EQ(fBar.Count(), 3);
  EXPECT_TRUE(fBar.AddButton()->isVisible());
  EXPECT_EQ(fBar.ActiveIndex(), 2);
  // The tab that was left no longer exists, so the change is reported as coming from -1.
  EXPECT_EQ(fChanges.back(), std::make_pair(-1, 2));
}

TEST_F(TViewTabs, ClosingTheActiveTabActivatesTheOneTakingItsPlace)
{
  // With tab 1 closed, "Territories Table" slides from index 2 to 1. The active index stays 1, yet
  // a change is reported, because a different tab now holds it.
  fBar.SetActiveIndex(1);
  fChanges.clear();
  fBar.ClickClose(1);
  EXPECT_EQ(fCloses, std::vector<int>({1}));
  EXPECT_EQ(Captions(), QStringList({"Territory Alignment", "Territories Table"}));
  EXPECT_EQ(fBar.ActiveIndex(), 1);
  EXPECT_EQ(fChanges, (std::vector<std::pair<int, int>>{{-1, 1}}));

  // A refused close keeps the tab; closing an inactive tab changes nothing active.
  fBar.fOnCloseTabClick = [](int, bool& close) { close = false; };
  fBar.ClickClose(1);
  EXPECT_EQ(fBar.Count(), 2);
  fBar.fOnCloseTabClick = nullptr;
  fBar.SetActiveIndex(0);
  fChanges.clear();
  // The bar now holds three tabs with 0 active, so the close at 1 removes a tab behind the active
  // one.
  fBar.AddTab("Regions Table", QIcon(), QString("Regions Table"), false);
  fBar.ClickClose(1);
  EXPECT_TRUE(fChanges.empty());
  EXPECT_EQ(fBar.ActiveIndex(), 0);
}

TEST_F(TViewTabs, BatchUpdatesRaiseNoChangeEvents)
{
  int changed = 0;
  fBar.fOnActiveTabChanged = [&changed]() { ++changed; };
  // The activation, the clearing and the rebuilding all fall inside the batch, and none is
  // reported even after it ends.
  fBar.BeginUpdate();
  fBar.SetActiveIndex(2);
  fBar.Clear();
  fBar.AddTab("Territory Alignment");
  fBar.SetPinned(0, true);
  fBar.EndUpdate();
  EXPECT_TRUE(fChanges.empty());
  EXPECT_EQ(changed, 0);
  fBar.AddTab("Center Analysis");  // appended tabs become active
  // The change starts from 0, which shows that the rebuilt bar had its first tab active when the
  // batch ended.
  EXPECT_EQ(fChanges, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(changed, 1);
}

TEST(MainStatusBar, PanelsAndZoomSlider)
{
  TMainStatusBar bar;
  std::vector<int> moves;
  bar.fOnZoomChange = [&moves](int position) { moves.push_back(position); };
  EXPECT_EQ(bar.Panel(0)->minimumWidth(), 305);
  EXPECT_EQ(bar.Panel(1)->minimumWidth(), 84);
  // An index past the last panel gives null.
  EXPECT_EQ(bar.Panel(2), nullptr);
  EXPECT_EQ(bar.ZoomSlider()->maximum(), 190);
  bar.SetZoomPosition(120);
  EXPECT_EQ(bar.ZoomPosition(), 120);
  // Setting the position from code is silent; only a move of the slider itself calls the handler,
  // as the step from 120 to 121 does below.
  EXPECT_TRUE(moves.empty());
  bar.ZoomSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(moves, std::vector<int>({121}));
  bar.SetZoomText("Zoom Level 12");
  bar.SetCountText("41,123 Zip Codes");
  EXPECT_EQ(bar.ZoomLabel()->text(), "Zoom Level 12");
  QAction out("Zoom Out"), in("Zoom In");
  bar.SetZoomActions(&out, &in);
  int zooms = 0;
  QObject::connect(&in, &QAction::triggered, [&zooms]() { ++zooms; });
  bar.show();
  // The button is found by its action, so the test does not depend on the order or number of tool
  // buttons.
  for (QToolButton* b : bar.findChildren<QToolButton*>())
    if (b->defaultAction() == &in)
      QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(zooms, 1);
}

// Each panel is as wide as its text needs, never less than its own width, and
// the count stands apart from the zoom text.
TEST(MainStatusBar, PanelsFitTheirText)
{
  TMainStatusBar bar;
  QAction out("Zoom Out"), in("Zoom In");
  bar.SetZoomActions(&out, &in);
  bar.resize(1400, 30);
  bar.show();
  // One bar serves all rows, so the panels must also adapt to a text that replaces an earlier one.
  struct TCase {
    const char* fPosition;
    const char* fName;
    const char* fCount;
  };
  const TCase cases[] = {
      {"", "", ""},
      {"Latitude: 40.2 Longitude: -99.8", "29095: Jackson", "0"},
      {"Latitude: 40.2 Longitude: -99.8", "29095: Jackson County, Missouri", "3,230"},
      {"Latitude: -12.3456 Longitude: -123.4567 (a long position text)", "T1", "41,123 Zip Codes"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    bar.SetPanelText(0, QString::fromUtf8(c.fPosition));
    bar.SetPanelText(1, QString::fromUtf8(c.fName));
    bar.SetCountText(QString::fromUtf8(c.fCount));
    bar.SetZoomText("Zoom Level 12");
    // Changed texts alter the layout through posted events; without this the widths below would be
    // those of the previous row.
    QApplication::processEvents();
    // The contents rectangle leaves out the margins, so the text itself must fit inside them.
    for (QLabel* label : {bar.Panel(0), bar.Panel(1), bar.CountLabel(), bar.ZoomLabel()})
      EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
          << label->text().toStdString();
    EXPECT_GE(bar.Panel(0)->width(), 305);
    EXPECT_GE(bar.Panel(1)->width(), 84);
    EXPECT_LE(bar.Panel(0)->geometry().right(), bar.Panel(1)->geometry().left());
    // The texts of the count and the zoom label keep margins between them.
    const int countEnd = bar.CountLabel()->geometry().left() + bar.CountLabel()->contentsRect().right();
    // A contents rectangle is in its label's own coordinates; adding the label's left edge makes
    // the two ends comparable.
    const int zoomStart = bar.ZoomLabel()->geometry().left() + bar.ZoomLabel()->contentsRect().left();
    EXPECT_GE(zoomStart - countEnd, 2 * TMainStatusBar::kPanelMargin);
  }
}
