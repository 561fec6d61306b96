/*
 * Exercises three small controls with simulated mouse input and grabbed images: a slider with two
 * thumbs, a tree whose items carry a state mark, and a colour swatch. Callbacks collect what each
 * control reports, which separates user actions, which are reported, from values set by code,
 * which are not.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "widgets/ColorSelector.h"
#include "widgets/RangeSlider.h"
#include "widgets/StateTree.h"

TEST(RangeSlider, ThumbsReportSeparatelyAndNeverCross)
{
  TRangeSlider slider;
  slider.resize(200 + 16, 40);
  std::vector<int> lefts, rights;
  slider.fOnLeftChange = [&lefts](int v) { lefts.push_back(v); };
  slider.fOnRightChange = [&rights](int v) { rights.push_back(v); };
  slider.SetValues(-3, 40);  // held at the ends
  EXPECT_EQ(slider.Left(), 0);
  EXPECT_EQ(slider.Right(), 19);
  slider.SetValues(4, 12);
  // The callbacks were already set during both SetValues calls, so this shows that setting values
  // from code reports nothing.
  EXPECT_TRUE(lefts.empty() && rights.empty());
  slider.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));

  const int y = 10;
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider.PositionX(4), y));
  QTest::mouseMove(&slider, QPoint(slider.PositionX(8), y));
  // The left thumb goes from 4 to 8 and is then asked for 16, but is held at 12, where the right
  // one stands. So the reports are 8 and 12.
  QTest::mouseMove(&slider, QPoint(slider.PositionX(16), y));  // stops at the right thumb
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider.PositionX(16), y));
  EXPECT_EQ(slider.Left(), 12);
  EXPECT_EQ(lefts, std::vector<int>({8, 12}));
  EXPECT_TRUE(rights.empty());

  // Both thumbs now stand at 12. The press two pixels to the right of that spot picks the right
  // one, which can then be dragged away to 19.
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider.PositionX(12) + 2, y));
  QTest::mouseMove(&slider, QPoint(slider.PositionX(19), y));
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider.PositionX(19), y));
  EXPECT_EQ(slider.Right(), 19);
  EXPECT_EQ(rights, std::vector<int>({19}));
  EXPECT_EQ(slider.PositionAt(slider.PositionX(7)), 7);
  slider.setEnabled(false);
  // Grabbing paints the slider, here in its disabled look; the image itself is not compared.
  slider.grab();
}

TEST(StateTree, StatePressesAreReportedAndStatesKept)
{
  TStateTree tree;
  auto* layers = new QTreeWidgetItem(&tree, {"Static Layers"});
  auto* counties = new QTreeWidgetItem(layers, {"Counties"});
  auto* plain = new QTreeWidgetItem(&tree, {"Background"});
  TStateTree::SetState(layers, 2);
  TStateTree::SetState(counties, 3);
  tree.expandAll();
  std::vector<QTreeWidgetItem*> pressed;
  tree.fOnStateClick = [&pressed](QTreeWidgetItem* item) { pressed.push_back(item); };
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

  // An item that was given no state has no area to press.
  EXPECT_TRUE(tree.StateRect(plain).isEmpty());
  // Either mouse button on the state mark is reported, in the order of the presses.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, tree.StateRect(counties).center());
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.StateRect(layers).center());
  EXPECT_EQ(pressed, std::vector<QTreeWidgetItem*>({counties, layers}));
  EXPECT_EQ(TStateTree::State(counties), 3);  // the owner decides
  // A press on the text selects as usual and reports nothing.
  const QRect text = tree.visualItemRect(plain);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, text.center());
  EXPECT_EQ(tree.currentItem(), plain);
  EXPECT_EQ(pressed.size(), 2u);
  tree.grab();
}

TEST(ColorSwatch, ShowsItsColourWithoutReporting)
{
  TColorSwatch swatch;
  int changes = 0;
  swatch.fOnChange = [&changes](const QColor&) { ++changes; };
  swatch.SetColor(QColor(204, 0, 0));
  EXPECT_EQ(swatch.Color(), QColor(204, 0, 0));
  swatch.resize(30, 20);
  const QImage image = swatch.grab().toImage();
  // The middle is taken from the image's own size, because a grab can have more pixels than the
  // widget's 30 by 20 on a scaled screen.
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(204, 0, 0));
  EXPECT_EQ(changes, 0);
}
