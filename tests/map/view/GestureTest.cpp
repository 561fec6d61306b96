/*
 * Exercises the two objects behind a mouse gesture: TMouseData, which collects clicks and keeps
 * their bounds, and TTouchAlign, the brush whose pixel radius persists in an ini file. The click
 * tests call Clear before a gesture, because a new object and a cleared one start with different
 * bounds. The brush tests work in temporary folders and cover the default radius, parsing, saving
 * and a failed save.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <stdexcept>

#include "map/view/MouseData.h"
#include "map/view/TouchAlign.h"
#include "support/IniFile.h"

TEST(MouseData, Construction)
{
  TMouseData data;
  EXPECT_EQ(data.ClickCount(), 0);
  EXPECT_EQ(data.Minimum(), TMousePoint(0, 0));
  EXPECT_EQ(data.Maximum(), TMousePoint(0, 0));
  EXPECT_EQ(data.OriginalClick(), QPoint(-1, -1));
  EXPECT_EQ(data.CurrentClick(), QPoint(-1, -1));
  EXPECT_EQ(data.RadialClick(), QPoint(-1, -1));
}

TEST(MouseData, GestureArithmetic)
{
  // Width and height are maximum minus minimum, so a single point measures 0 by 0. The centre is
  // the integer midpoint, truncated toward zero: y values 5 and 20 give 12, and -3 and 0 give -1.
  const struct {
    std::vector<QPoint> fPoints;
    TMousePoint fMinimum, fMaximum, fCenter;
    int fWidth, fHeight;
  } table[] = {
      {{{10, 20}}, {10, 20}, {10, 20}, {10, 20}, 0, 0},
      {{{10, 20}, {30, 5}}, {10, 5}, {30, 20}, {20, 12}, 20, 15},
      {{{-3, -3}, {0, 0}}, {-3, -3}, {0, 0}, {-1, -1}, 3, 3},
      {{{5, 5}, {1, 9}, {7, 2}}, {1, 2}, {7, 9}, {4, 5}, 6, 7},
  };
  for (const auto& row : table) {
    TMouseData data;
    // Clear switches the bounds from the (0, 0) of a new object to the empty-gesture values, which
    // must happen before the first click is added.
    data.Clear();
    for (const QPoint& p : row.fPoints)
      data.AddClick(p);
    EXPECT_EQ(data.ClickCount(), int(row.fPoints.size()));
    EXPECT_EQ(data.OriginalClick(), row.fPoints.front());
    EXPECT_EQ(data.Minimum(), row.fMinimum);
    EXPECT_EQ(data.Maximum(), row.fMaximum);
    EXPECT_EQ(data.Center(), row.fCenter);
    EXPECT_EQ(data.Width(), row.fWidth);
    EXPECT_EQ(data.Height(), row.fHeight);
  }
}

TEST(MouseData, ClearKeepsRadialClick)
{
  TMouseData data;
  // The radial click is set before Clear and has to outlive it, unlike the original and current
  // clicks, which return to (-1, -1).
  data.SetRadialClick(QPoint(4, 5));
  data.AddClick(1, 2);
  data.SetCurrentClick(QPoint(3, 3));
  data.Clear();
  EXPECT_EQ(data.ClickCount(), 0);
  EXPECT_EQ(data.RadialClick(), QPoint(4, 5));
  EXPECT_EQ(data.OriginalClick(), QPoint(-1, -1));
  EXPECT_EQ(data.CurrentClick(), QPoint(-1, -1));
  // With no clicks the minimum lies above the maximum, so the first click at non-negative
  // coordinates replaces both. Bounds read at this stage don't describe a real rectangle.
  EXPECT_EQ(data.Minimum(), TMousePoint(INT_MAX, INT_MAX));
  EXPECT_EQ(data.Maximum(), TMousePoint(-1, -1));
}

TEST(MouseData, ClickAccess)
{
  TMouseData data;
  data.Clear();
  data.AddClick(1, 2);
  data.AddClick(3, 4);
  EXPECT_EQ(data.Click(1), TMousePoint(3, 4));
  data.SetClick(0, QPoint(9, 9));
  EXPECT_EQ(data.Click(0), TMousePoint(9, 9));
  // The bounds stay as the points were added.
  EXPECT_EQ(data.Maximum(), TMousePoint(3, 4));
  // Two clicks are stored, so only indexes 0 and 1 are valid. Reading or writing outside that
  // range throws instead of growing the list.
  EXPECT_THROW(data.Click(2), std::out_of_range);
  EXPECT_THROW(data.Click(-1), std::out_of_range);
  EXPECT_THROW(data.SetClick(2, QPoint()), std::out_of_range);
}

TEST(MouseData, PressPointIsTheFirstAfterClear)
{
  TMouseData data;
  data.Clear();
  data.AddClick(7, 8);
  // This later click is smaller in both coordinates, which shows that the press point follows
  // order of arrival and not the minimum.
  data.AddClick(1, 1);
  EXPECT_EQ(data.OriginalClick(), QPoint(7, 8));
  data.Clear();
  data.AddClick(2, 3);
  EXPECT_EQ(data.OriginalClick(), QPoint(2, 3));
}

TEST(TouchAlign, Construction)
{
  QTemporaryDir dir;
  // The new folder holds no ini file, so the radius of 50 is the built-in default.
  TTouchAlign brush(dir.filePath("Terivane.ini"));
  EXPECT_EQ(brush.PixelRadius(), 50);
  EXPECT_EQ(brush.DegreeRadius(), 0);
  EXPECT_EQ(brush.Territory(), nullptr);
  EXPECT_EQ(brush.District(), nullptr);
  EXPECT_EQ(brush.Region(), nullptr);
  EXPECT_FALSE(brush.OnlyUnassigned());
  EXPECT_TRUE(brush.IncludeAccount());
  EXPECT_FALSE(brush.Erase());
  EXPECT_FALSE(brush.InProgress());
  EXPECT_EQ(brush.ZipsInScope().Count(), 0);
  EXPECT_EQ(brush.SelectedZips().Count(), 0);
  EXPECT_EQ(brush.SelectedAccounts().Count(), 0);
  EXPECT_TRUE(brush.SelectedTerritories().empty());
}

TEST(TouchAlign, RadiusReadFromTheSettingsFile)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("Terivane.ini");
  const struct {
    const char* fValue;
    // Text that isn't a number falls back to 50, while a hexadecimal value is accepted: 0x10 reads
    // as 16.
    int fExpected;
  } table[] = {{"35", 35}, {"abc", 50}, {"", 50}, {"0x10", 16}};
  for (const auto& row : table) {
    TIniFile::WriteStringValue(file, "Touch Align", "Radius", row.fValue);
    // A new brush is built after each write, so every row starts from what the file holds now.
    TTouchAlign brush(file);
    EXPECT_EQ(brush.PixelRadius(), row.fExpected) << row.fValue;
  }
}

TEST(TouchAlign, RadiusWrittenAtOnceKeepingOtherKeys)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("Terivane.ini");
  TTouchAlign brush(file);
  // The same radius writes nothing: no file appears.
  brush.SetPixelRadius(50);
  // Creating the brush must not write the default out either, or the file would exist here.
  EXPECT_FALSE(QFile::exists(file));

  // Another owner of the file writes its key after the brush was created.
  TIniFile::WriteStringValue(file, "General", "Mode", "3");
  // Saving has to change only the brush's own key in the file as it stands now. Writing back a
  // copy taken at construction would lose the Mode entry.
  brush.SetPixelRadius(80);
  EXPECT_EQ(brush.PixelRadius(), 80);
  const TIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger("Touch Align", "Radius", 0), 80);
  EXPECT_EQ(ini.ReadString("General", "Mode"), "3");
  EXPECT_EQ(TTouchAlign(file).PixelRadius(), 80);
}

TEST(TouchAlign, FailedWriteIsSilent)
{
  QTemporaryDir dir;
  // A folder where the file should be: it cannot be written.
  const QString file = dir.filePath("Terivane.ini");
  ASSERT_TRUE(QDir().mkpath(file));
  TTouchAlign brush(file);
  // The setter swallows the write error and still keeps 70 in memory, so callers get no sign that
  // the radius wasn't stored.
  EXPECT_NO_THROW(brush.SetPixelRadius(70));
  EXPECT_EQ(brush.PixelRadius(), 70);
}
