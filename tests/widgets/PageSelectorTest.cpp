/*
 * Checks the height arithmetic of the flow layout, first as a bare function and then through a
 * shown panel, and drives a page selector that holds one clickable card. Both tests wait until the
 * window is exposed before they read positions or send clicks, so that the layout has been
 * applied. Clicks are counted through the card's callback.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "widgets/PageSelector.h"

TEST(FlowPanel, HeightFollowsTheWidth)
{
  struct TCase {
    int fWidth, fCount;
    QSize fChild;
    int fHeight;
  };
  // The expected height is rows times child height plus 2, and 0 without children. At 250 wide two
  // children of 120 fit, so 7 need 4 rows: 4 * 40 + 2 = 162. A width of 360 holds exactly three.
  const std::vector<TCase> cases = {
      {250, 7, {120, 40}, 162},  // 2 columns, 4 rows
      {100, 3, {120, 40}, 122},  // narrower than one child: one column
      {360, 3, {120, 40}, 42},
      {361, 4, {120, 40}, 82},
      {250, 0, {120, 40}, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FlowPanelHeight(c.fWidth, c.fCount, c.fChild), c.fHeight) << c.fWidth << " " << c.fCount;

  TFlowPanel panel;
  for (int i = 0; i < 7; ++i) {
    auto* child = new QWidget;
    child->setFixedSize(120, 40);
    panel.AddChild(child);
  }
  panel.resize(250, 10);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  EXPECT_EQ(panel.height(), 162);
  // Index 3 is the second child of the second row: one width across, one height down.
  EXPECT_EQ(panel.Children()[3]->pos(), QPoint(120, 40));
}

TEST(PageSelector, CardsReportClicksOnButtonImageAndTitle)
{
  TPageSelector selector;
  for (const char* caption : {"Maps", "Thematics", "Tables", "Charts"})
    selector.AddPage(caption);
  EXPECT_EQ(selector.PageCount(), 4);
  EXPECT_EQ(selector.CurrentPage(), 0);
  EXPECT_EQ(selector.List()->dragDropMode(), QAbstractItemView::NoDragDrop);
  auto* card = new TViewCard("District", "Map showing districts", QPixmap(64, 64));
  int clicks = 0;
  card->fOnClick = [&clicks]() { ++clicks; };
  selector.Page(0)->AddChild(card);
  selector.resize(800, 400);
  selector.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
  QTest::mouseClick(card->AddButton(), Qt::LeftButton);
  QTest::mouseClick(card->ImageLabel(), Qt::LeftButton);
  QTest::mouseClick(card->TitleLabel(), Qt::LeftButton);
  // This click must not count, so the total stays at 3.
  QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() - 2, 2));  // the frame itself
  EXPECT_EQ(clicks, 3);
  card->SetDescription("Map showing regions");
  EXPECT_EQ(card->Description(), "Map showing regions");
  selector.SetCurrentPage(2);
  EXPECT_EQ(selector.CurrentPage(), 2);
}
