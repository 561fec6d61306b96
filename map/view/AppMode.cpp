/*
 * Maps default modes to tools and ribbon commands through one table, and turns held keys into
 * modifiers of a tool set. Lookups by mode go through Row, and the reverse lookup scans the same
 * table. A key press passes two gates, HoldKeyModifier and then CanHoldModifier, before the set
 * changes. The caller owns the set and the preferences.
 */
#include "map/view/AppMode.h"

#include <QtCore/qnamespace.h>
#include <array>

namespace {

struct TDefaultModeRow {
  TDefaultMode fMode;
  TAlignmentMode fTool;
  const char* fCommand;
};

constexpr std::array<TDefaultModeRow, 11> kDefaultModes{{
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
}};

const TDefaultModeRow& Row(TDefaultMode mode)
{
  for (const TDefaultModeRow& row : kDefaultModes)
    if (row.fMode == mode)
      return row;
  // The index is the enum's value, so the dmTouchAlign row must stay at the position equal to its
  // ordinal.
  return kDefaultModes[dmTouchAlign];  // the preferences' default
}

}  // namespace

TAlignmentMode DefaultModeTool(TDefaultMode mode)
{
  return Row(mode).fTool;
}

// A tool without a row leaves mode untouched, so the result must be tested first.
bool ToolDefaultMode(TAlignmentMode tool, TDefaultMode& mode)
{
  for (const TDefaultModeRow& row : kDefaultModes)
    if (row.fTool == tool) {
      mode = row.fMode;
      return true;
    }
  return false;
}

QString DefaultModeCommand(TDefaultMode mode)
{
  return QString::fromLatin1(Row(mode).fCommand);
}

void ChooseTool(TAppMode& appMode, TDefaultMode mode, TPreferences& preferences)
{
  // Tool and stored mode both come from the row, so a mode missing from the table saves the
  // fallback's mode.
  const TDefaultModeRow& row = Row(mode);
  appMode = TAppMode{row.fTool};
  preferences.SetDefaultMode(row.fMode);
}

bool HoldKeyModifier(int key, TAlignmentMode& modifier)
{
  switch (key) {
    case Qt::Key_R: modifier = amTempRecolor; return true;
    case Qt::Key_A: modifier = amForceAdd; return true;
    case Qt::Key_L: modifier = amLockToggle; return true;
    case Qt::Key_H: modifier = amHideToggle; return true;
    case Qt::Key_Space: modifier = amTempPan; return true;
    default: return false;
  }
}

bool CanHoldModifier(TAppMode appMode, TAlignmentMode modifier)
{
  switch (modifier) {
    case amTempRecolor:
    case amLockToggle:
    case amHideToggle:
      return appMode.Intersects(kHoldKeyHosts);
    case amForceAdd:
      return appMode.Contains(amTouchAlign);
    case amTempPan:
      return true;
    default:
      return false;
  }
}

void HoldKeyDown(TAppMode& appMode, int key)
{
  TAlignmentMode modifier;
  // modifier has no value until HoldKeyModifier returns true; the short-circuit keeps it from
  // being read earlier.
  if (HoldKeyModifier(key, modifier) && CanHoldModifier(appMode, modifier))
    appMode.Include(modifier);
}

// The tool is not checked, so the modifier still goes away if the tool changed while the key was
// down.
void HoldKeyUp(TAppMode& appMode, int key)
{
  TAlignmentMode modifier;
  if (HoldKeyModifier(key, modifier))
    appMode.Exclude(modifier);
}

TToolOverlay ToolOverlay(TAppMode appMode)
{
  if (appMode.Contains(amDistance))
    return TToolOverlay::toDistanceLine;
  if (appMode.Contains(amZoomIn))
    return TToolOverlay::toZoomRectangle;
  // Tested after the two overlays above, so a double-click hides only the lasso and circle.
  if (appMode.Contains(amDoubleClick))
    return TToolOverlay::toNone;
  if (appMode.Contains(amQueryLasso) || appMode.Contains(amQueryPolygonTerritory))
    return TToolOverlay::toLasso;
  if (appMode.Contains(amQueryCircle) || appMode.Contains(amQueryCircleTerritory))
    return TToolOverlay::toCircle;
  return TToolOverlay::toNone;
}
