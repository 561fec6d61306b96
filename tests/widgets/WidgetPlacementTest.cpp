/*
 * Saves window placements and sizes to an ini file in a temporary folder and restores them into
 * other widgets, which start with different bounds so that a match proves the restore.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "widgets/WidgetPlacement.h"

TEST(WidgetPlacement, SavedPlacementComesBack)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("FormSize.ini");
  // Positions are offsets into the usable screen area, so a taskbar at the top or left cannot push
  // the windows elsewhere.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget first;
  first.setGeometry(area.left() + 40, area.top() + 30, 300, 200);
  SaveWidgetPlacement(first, "Layers", file);

  QWidget second;
  second.setGeometry(area.left(), area.top(), 500, 400);
  RestoreWidgetPlacement(second, "Layers", false, file);
  EXPECT_EQ(second.geometry(), first.geometry());
  EXPECT_FALSE(second.windowState() & Qt::WindowMaximized);

  // Unknown windows keep their designed bounds and the default state.
  QWidget third;
  third.setGeometry(area.left() + 10, area.top() + 10, 320, 240);
  // Nothing was saved under this name, so the true passed here decides: the window starts
  // maximised.
  RestoreWidgetPlacement(third, "Terivane", true, file);
  EXPECT_EQ(third.size(), QSize(320, 240));
  EXPECT_TRUE(third.windowState() & Qt::WindowMaximized);

  // A maximised window comes back maximised (over its designed bounds).
  QWidget big;
  big.setGeometry(area.left() + 50, area.top() + 60, 400, 300);
  big.showMaximized();
  // The state is saved only once the window is really shown maximised.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
  SaveWidgetPlacement(big, "Main", file);
  QWidget again;
  RestoreWidgetPlacement(again, "Main", false, file);
  EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST(WidgetPlacement, SizeBesideAPoint)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("FormSize.ini");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget query;
  query.resize(260, 180);
  SaveWidgetSize(query, "Query", file);
  QWidget shown;
  shown.resize(100, 100);
  // With the area's left edge at 0 the point is at x = 50, and the window, 100 further right, at
  // 150.
  const QPoint point(area.left() + 50, area.center().y());
  RestoreWidgetSizeBeside(shown, "Query", file, point);
  EXPECT_EQ(shown.size(), QSize(260, 180));
  EXPECT_EQ(shown.x(), point.x() + 100);  // left half of the screen: to the right of the point
}
