/*
 * Checks the rules for TAppMode, a set of TAlignmentMode members that holds the current tool
 * together with temporary modifiers. Tools arrive through ChooseTool, which also stores the
 * default mode in the preferences, while modifiers come and go through HoldKeyDown and HoldKeyUp.
 * ToolOverlay then derives a single overlay from the resulting set. Most checks are table driven,
 * so a new mode or key usually means a new row as well as a new enum member.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "map/view/AppMode.h"

TEST(AppMode, OrdinalsAreTheIntegerBits)
{
  // A member's ordinal is its bit position, so reordering the enum changes these integers.
  // amTempPan and amHideToggle, for example, give bits 10 and 17.
  EXPECT_EQ(TAppMode{amQueryLasso}.ToInteger(), 1u);
  EXPECT_EQ(TAppMode{amActiveQuery}.ToInteger(), 1u << 4);
  EXPECT_EQ(TAppMode{amTouchAlign}.ToInteger(), 1u << 12);
  EXPECT_EQ(TAppMode({amTempPan, amHideToggle}).ToInteger(), (1u << 10) | (1u << 17));
  // FromInteger drops bits that belong to no member: of 32 set bits only the low 18 survive,
  // giving 262143.
  EXPECT_EQ(TAppMode::FromInteger(0xFFFFFFFFu).ToInteger(), (1u << 18) - 1);
  EXPECT_EQ(TAppMode::FromInteger((1u << 16) | (1u << 13)), TAppMode({amTouchOptimize, amForceAdd}));
  EXPECT_TRUE(TAppMode().IsEmpty());

  // Eleven tools plus the seven non-tools listed below account for all 18 bits, so a new member
  // has to be placed on one side or the other.
  int tools = 0;
  for (int m = 0; m < kAlignmentModeCount; ++m)
    tools += IsTool(TAlignmentMode(m));
  EXPECT_EQ(tools, 11);
  for (TAlignmentMode m : {amActiveQuery, amTempRecolor, amTempPan, amForceAdd, amLockToggle, amDoubleClick,
                           amHideToggle})
    EXPECT_FALSE(IsTool(m)) << int(m);
}

TEST(AppMode, DefaultModesMapToToolsAndCommands)
{
  struct TCase {
    TDefaultMode mode;
    TAlignmentMode tool;
    const char* command;
  };
  const TCase cases[] = {
      {dmLasso, amQueryLasso, "actLassoSelect"},
      {dmCicleLasso, amQueryCircle, "actCircleSelect"},
      {dmLassoTerritories, amQueryPolygonTerritory, "actTerritorySelect"},
      {dmPan, amPan, "actPan"},
      {dmZoomIn, amZoomIn, "actZoomIn"},
      {dmZoomOut, amZoomOut, "actZoomOut"},
      {dmDistance, amDistance, "actDistance"},
      {dmRecolor, amRecolor, "actRecolor"},
      {dmTouchAlign, amTouchAlign, "actTouchAlign"},
      {dmCircleTerritories, amQueryCircleTerritory, "actTerritoryCircleSelect"},
      {dmTouchOptimize, amTouchOptimize, "actTouchOptimize"},
  };
  // The mapping is checked in both directions, so two default modes can't share a tool without one
  // row failing on the way back.
  for (const TCase& c : cases) {
    EXPECT_EQ(DefaultModeTool(c.mode), c.tool) << int(c.mode);
    EXPECT_EQ(DefaultModeCommand(c.mode), c.command);
    TDefaultMode back = dmPan;
    ASSERT_TRUE(ToolDefaultMode(c.tool, back));
    EXPECT_EQ(back, c.mode);
  }
  // A modifier has no default mode, and the failed lookup must leave the output argument as the
  // caller set it.
  TDefaultMode none = dmPan;
  EXPECT_FALSE(ToolDefaultMode(amTempRecolor, none));
  EXPECT_EQ(none, dmPan);
}

TEST(AppMode, ToolCommandDropsModifiersAndIsRemembered)
{
  QTemporaryDir dir;
  const QString ini = dir.filePath("Terivane.ini");
  {
    // The inner scope ends this object's life before a second one opens the same ini path, so the
    // chosen mode has to have reached the file by then.
    TPreferences preferences(ini, dir.filePath("ColorStyles.ini"));
    // ChooseTool replaces the whole set rather than swapping the tool: the held amTempRecolor and
    // amForceAdd vanish too, leaving only amZoomOut.
    TAppMode mode{amTouchAlign, amTempRecolor, amForceAdd};
    ChooseTool(mode, dmZoomOut, preferences);
    EXPECT_EQ(mode, TAppMode{amZoomOut});
    EXPECT_EQ(preferences.DefaultMode(), dmZoomOut);
  }
  TPreferences again(ini, dir.filePath("ColorStyles.ini"));
  EXPECT_EQ(again.DefaultMode(), dmZoomOut);
}

TEST(AppMode, HoldKeysNeedTheirHosts)
{
  struct TCase {
    TAlignmentMode tool;
    int key;
    bool added;
  };
  // Whether a key takes effect depends on the tool. Key_A works with amTouchAlign but not
  // amTouchOptimize, Key_R works with amPan but not amRecolor, and Key_Space works even with
  // amDistance and amRecolor.
  const TCase cases[] = {
      {amTouchAlign, Qt::Key_A, true},   {amTouchOptimize, Qt::Key_A, false}, {amPan, Qt::Key_A, false},
      {amQueryLasso, Qt::Key_A, false},  {amQueryLasso, Qt::Key_R, true},     {amQueryCircleTerritory, Qt::Key_L, true},
      {amTouchOptimize, Qt::Key_H, true}, {amPan, Qt::Key_R, true},           {amRecolor, Qt::Key_R, false},
      {amZoomIn, Qt::Key_L, false},      {amZoomOut, Qt::Key_H, false},       {amDistance, Qt::Key_R, false},
      {amDistance, Qt::Key_Space, true}, {amRecolor, Qt::Key_Space, true},    {amTouchAlign, Qt::Key_X, false},
  };
  for (const TCase& c : cases) {
    TAppMode mode{c.tool};
    HoldKeyDown(mode, c.key);
    TAlignmentMode modifier = amDoubleClick;
    const bool isHoldKey = HoldKeyModifier(c.key, modifier);
    // A refused key must leave the set exactly as it was, so equality with the bare tool is
    // expected precisely when nothing was added.
    EXPECT_EQ(mode == TAppMode{c.tool}, !c.added) << int(c.tool) << " key " << c.key;
    if (c.added) {
      EXPECT_TRUE(mode.Contains(modifier));
      HoldKeyUp(mode, c.key);
      EXPECT_EQ(mode, TAppMode{c.tool});
    }
    // Recognising a key is separate from accepting it: Key_A over amPan adds nothing, yet
    // HoldKeyModifier still returns true. Key_X is the one key in the table with no modifier.
    EXPECT_EQ(isHoldKey, c.key != Qt::Key_X);
  }
  const std::pair<int, TAlignmentMode> keys[] = {{Qt::Key_R, amTempRecolor}, {Qt::Key_A, amForceAdd},
                                                 {Qt::Key_L, amLockToggle}, {Qt::Key_H, amHideToggle},
                                                 {Qt::Key_Space, amTempPan}};
  for (const auto& [key, expected] : keys) {
    TAlignmentMode modifier = amDoubleClick;
    ASSERT_TRUE(HoldKeyModifier(key, modifier));
    EXPECT_EQ(modifier, expected);
  }
}

TEST(AppMode, OverlayPriority)
{
  struct TCase {
    TAppMode mode;
    TToolOverlay overlay;
  };
  // Distance wins over zoom, and zoom wins over the query shapes. amDoubleClick suppresses the
  // lasso and circle overlays but leaves the zoom rectangle alone.
  const TCase cases[] = {
      {{}, TToolOverlay::toNone},
      {{amDistance}, TToolOverlay::toDistanceLine},
      {{amDistance, amZoomIn, amQueryLasso}, TToolOverlay::toDistanceLine},
      {{amZoomIn, amQueryCircle}, TToolOverlay::toZoomRectangle},
      {{amZoomIn, amDoubleClick}, TToolOverlay::toZoomRectangle},
      {{amQueryLasso, amActiveQuery}, TToolOverlay::toLasso},
      {{amQueryPolygonTerritory}, TToolOverlay::toLasso},
      {{amQueryCircle}, TToolOverlay::toCircle},
      {{amQueryCircleTerritory, amActiveQuery}, TToolOverlay::toCircle},
      {{amQueryLasso, amActiveQuery, amDoubleClick}, TToolOverlay::toNone},
      {{amQueryCircleTerritory, amDoubleClick}, TToolOverlay::toNone},
      {{amTouchAlign}, TToolOverlay::toNone},
      {{amPan, amTempRecolor}, TToolOverlay::toNone},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(int(ToolOverlay(c.mode)), int(c.overlay)) << c.mode.ToInteger();
}

TEST(AppMode, Groups)
{
  EXPECT_TRUE(TAppMode{amTempPan}.Intersects(kPanModes));
  EXPECT_TRUE(TAppMode{amTempRecolor}.Intersects(kRecolorModes));
  EXPECT_FALSE(TAppMode{amQueryLasso}.Intersects(kOwnLevelQueries));
  EXPECT_TRUE(TAppMode{amQueryCircle}.Intersects(kLowerLevelQueries));
  EXPECT_TRUE(TAppMode{amQueryCircleTerritory}.Intersects(kQueryTools));
  EXPECT_TRUE(TAppMode{amTouchOptimize}.Intersects(kBrushTools));
  // amRecolor is outside kHoldKeyHosts although Key_Space adds amTempPan to it in the hold key
  // table, so this group can't be the condition for every hold key.
  EXPECT_FALSE(TAppMode{amRecolor}.Intersects(kHoldKeyHosts));
}
