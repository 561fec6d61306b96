/*
 * Checks how window placements are saved to an INI file and restored from it, and how a window is
 * placed next to a point. Each test uses its own file in a temporary folder, passed to the save
 * and restore functions. Expectations are computed from the primary screen's available area, so a
 * QGuiApplication with a screen must exist. The PlaceBeside rules are first tested on made-up
 * rectangles, then through the file on the real screen.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/FormSize.h"
#include "support/IniFile.h"

TEST(FormSize, NoFileGivesDesignedBoundsAndDefaultState)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("FormSize.ini");
  const QRect designed(10, 20, 300, 200);
  const TFormPlacement main = RestoreFormPlacement("MainForm", designed, true, file);
  // With nothing stored, the third argument alone decides the maximised state, so it is tried both
  // ways.
  EXPECT_TRUE(main.fMaximized);
  EXPECT_EQ(main.fBounds, designed);
  const TFormPlacement tool = RestoreFormPlacement("ToolForm", designed, false, file);
  EXPECT_FALSE(tool.fMaximized);
  EXPECT_EQ(tool.fBounds, designed);
}

TEST(FormSize, PlacementRoundTripAndOtherSectionsSurvive)
{
  QTemporaryDir dir;
  // The folder "sub" does not exist yet, so saving has to create it.
  const QString file = dir.filePath("sub/FormSize.ini");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  SaveFormSize("QueryForm", QRect(0, 0, 400, 300), file);
  // Fully on the screen, so that the clamping on restore leaves it unchanged and an exact
  // comparison works.
  const QRect bounds(area.left() + 50, area.top() + 40, 320, 240);
  SaveFormPlacement("MainForm", bounds, false, file);
  SaveFormPlacement("ToolForm", QRect(5, 5, 100, 100), true, file);

  const TIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger("QueryForm", "Width"), 400);
  // SaveFormSize stores no position, whereas SaveFormPlacement writes all five keys. The three
  // forms share one file, so each save must keep the sections of the others.
  EXPECT_FALSE(ini.ValueExists("QueryForm", "Left"));
  EXPECT_EQ(ini.Keys("MainForm"), QStringList({"Width", "Height", "Left", "Top", "Maximized"}));
  EXPECT_EQ(ini.ReadString("ToolForm", "Maximized"), "1");

  const QRect designed(1, 2, 30, 40);
  // The default state passed here and for ToolForm is the opposite of the stored one, which shows
  // that the file wins.
  TFormPlacement main = RestoreFormPlacement("MainForm", designed, true, file);
  EXPECT_FALSE(main.fMaximized);
  EXPECT_EQ(main.fBounds, bounds);
  // Maximised: the designed bounds stay for when the user restores the window.
  TFormPlacement tool = RestoreFormPlacement("ToolForm", designed, false, file);
  EXPECT_TRUE(tool.fMaximized);
  EXPECT_EQ(tool.fBounds, designed);
}

TEST(FormSize, RestoredPlacementIsClampedOntoAScreen)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("FormSize.ini");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Left on a monitor that is no longer there, and larger than the screen.
  SaveFormPlacement("Gone", QRect(area.right() + 2000, area.top() - 500, 200, 150), false, file);
  SaveFormPlacement("Huge", QRect(area.left(), area.top(), area.width() + 100, area.height() + 80),
                    false, file);
  // An unreachable window is moved, not resized; one larger than the screen is cut down to exactly
  // the available area.
  const QRect gone = RestoreFormPlacement("Gone", QRect(), false, file).fBounds;
  EXPECT_TRUE(area.contains(gone)) << gone.x() << "," << gone.y();
  EXPECT_EQ(gone.size(), QSize(200, 150));
  EXPECT_EQ(RestoreFormPlacement("Huge", QRect(), false, file).fBounds, area);

  // Damaged values fall back to the designed bounds.
  TIniFile::WriteStringValue(file, "Broken", "Width", "wide");
  TIniFile::WriteStringValue(file, "Broken", "Height", "-5");
  // Lies on the screen, so clamping does not alter it. Neither "wide" nor -5 is a usable size.
  const QRect designed(area.left() + 1, area.top() + 1, 50, 60);
  EXPECT_EQ(RestoreFormPlacement("Broken", designed, false, file).fBounds, designed);
}

TEST(FormSize, PlaceBesideRules)
{
  const QRect screen(0, 0, 1920, 1080);
  // The window is centred on the point's height and then pushed back into the screen. In the
  // second case 1000 - 300 is 700, but a height of 600 allows at most 480. The middle column, 960
  // of 1920, already counts as the right half: 960 - 100 - 400 is 460.
  struct Case { QPoint point; int w, h; QRect result; } cases[] = {
      {{500, 100}, 400, 600, QRect(600, 0, 400, 600)},     // top raised to 0
      {{500, 1000}, 400, 600, QRect(600, 480, 400, 600)},  // kept above the bottom
      {{959, 540}, 400, 600, QRect(1059, 240, 400, 600)},  // left half: 100 right of the point
      {{960, 540}, 400, 600, QRect(460, 240, 400, 600)},   // right half: right edge 100 left
      {{500, 501}, 400, 601, QRect(600, 201, 400, 601)},   // half the height toward zero
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceBeside(screen, c.w, c.h, c.point), c.result) << c.point.x() << "," << c.point.y();
  // A second monitor to the right and lower: its offset counts.
  const QRect second(1920, 200, 1280, 1024);
  // The middle of this monitor is 1920 + 640 = 2560, so x = 2000 is in its left half. The top
  // would be 250 - 300 = -50 and is raised to 200, this monitor's own top.
  EXPECT_EQ(PlaceBeside(second, 400, 600, {2000, 250}), QRect(2100, 200, 400, 600));
  // Here 2600 is in the right half, and the top of 900 is limited to 200 + 1024 - 600 = 624.
  EXPECT_EQ(PlaceBeside(second, 400, 600, {2600, 1200}), QRect(2100, 624, 400, 600));
}

TEST(FormSize, BesideOnTheRealScreen)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("FormSize.ini");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint point(area.left() + 10, area.top() + area.height() / 2);
  // No file: the designed size beside the point.
  EXPECT_EQ(RestoreFormSizeBeside("ZipQuery", QRect(0, 0, 200, 100), file, point),
            PlaceBeside(area, 200, 100, point));
  SaveFormSize("ZipQuery", QRect(0, 0, 250, 120), file);
  const QRect placed = RestoreFormSizeBeside("ZipQuery", QRect(0, 0, 200, 100), file, point);
  // The stored 250 by 120 replaces the designed 200 by 100, and half the stored height, 60, is
  // taken off the point's y.
  EXPECT_EQ(placed, QRect(point.x() + 100, point.y() - 60, 250, 120));
  const QPoint right(area.right() - 5, area.top() + 5);
  // In the right half the left edge is 100 + 250 to the left of the point. The top would be 55
  // above the area and is raised to its edge. The empty designed size does no harm because a size
  // is stored.
  EXPECT_EQ(RestoreFormSizeBeside("ZipQuery", QRect(), file, right),
            QRect(right.x() - 350, area.top(), 250, 120));
}
