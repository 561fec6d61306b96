#pragma once
#include <QString>
#include <cstdint>
#include <initializer_list>

#include "support/Preferences.h"

// The map tools and modifiers. The ordinal is the member's bit when a set
// crosses a call boundary as an integer.
enum TAlignmentMode : std::uint8_t {
  amQueryLasso,             // tool: lasso of the level below the map's
  amQueryCircle,            // tool: circle of the level below the map's
  amQueryPolygonTerritory,  // tool: lasso of the map's own level
  amQueryCircleTerritory,   // tool: circle of the map's own level
  amActiveQuery,            // modifier: a query gesture is under way
  amRecolor,                // tool: a click gives the next palette colour
  amTempRecolor,            // modifier: R held
  amZoomIn,                 // tool
  amZoomOut,                // tool
  amPan,                    // tool
  amTempPan,                // modifier: space held over the map
  amDistance,               // tool: measuring line
  amTouchAlign,             // tool: the touch-align brush
  amForceAdd,               // modifier: A held with amTouchAlign
  amLockToggle,             // modifier: L held
  amDoubleClick,            // modifier: a double-click is being handled
  amTouchOptimize,          // tool: the touch-optimize brush
  amHideToggle              // modifier: H held
};
constexpr int kAlignmentModeCount = 18;

// A set of TAlignmentMode members.
class TAppMode {
public:
  constexpr TAppMode() = default;
  constexpr TAppMode(std::initializer_list<TAlignmentMode> members)
  {
    for (TAlignmentMode m : members)
      fBits |= Bit(m);
  }
  // Bit n holds the member of ordinal n; bits of no member are dropped.
  static constexpr TAppMode FromInteger(std::uint32_t bits)
  {
    TAppMode mode;
    mode.fBits = bits & ((1u << kAlignmentModeCount) - 1);
    return mode;
  }
  constexpr std::uint32_t ToInteger() const { return fBits; }

  constexpr bool Contains(TAlignmentMode m) const { return (fBits & Bit(m)) != 0; }
  // True when the set holds a member of the other.
  constexpr bool Intersects(TAppMode other) const { return (fBits & other.fBits) != 0; }
  constexpr bool IsEmpty() const { return fBits == 0; }
  constexpr void Include(TAlignmentMode m) { fBits |= Bit(m); }
  constexpr void Exclude(TAlignmentMode m) { fBits &= ~Bit(m); }
  constexpr bool operator==(const TAppMode&) const = default;

private:
  static constexpr std::uint32_t Bit(TAlignmentMode m) { return 1u << unsigned(m); }
  std::uint32_t fBits = 0;
};

// The groups the mouse, keyboard and gesture handlers test together.
constexpr TAppMode kTools{amQueryLasso, amQueryCircle, amQueryPolygonTerritory, amQueryCircleTerritory,
                          amRecolor, amZoomIn, amZoomOut, amPan, amDistance, amTouchAlign, amTouchOptimize};
constexpr TAppMode kQueryTools{amQueryLasso, amQueryCircle, amQueryPolygonTerritory, amQueryCircleTerritory};
constexpr TAppMode kLowerLevelQueries{amQueryLasso, amQueryCircle};
constexpr TAppMode kOwnLevelQueries{amQueryPolygonTerritory, amQueryCircleTerritory};
constexpr TAppMode kBrushTools{amTouchAlign, amTouchOptimize};
constexpr TAppMode kPanModes{amPan, amTempPan};
constexpr TAppMode kRecolorModes{amRecolor, amTempRecolor};
// Tools under which R, L and H may be held.
constexpr TAppMode kHoldKeyHosts{amQueryLasso, amQueryCircle, amQueryPolygonTerritory, amQueryCircleTerritory,
                                 amTouchAlign, amTouchOptimize, amPan};

constexpr bool IsTool(TAlignmentMode m) { return kTools.Contains(m); }

// The tool of a default mode and back; the ribbon command that chooses it.
TAlignmentMode DefaultModeTool(TDefaultMode mode);
// False for a modifier.
bool ToolDefaultMode(TAlignmentMode tool, TDefaultMode& mode);
QString DefaultModeCommand(TDefaultMode mode);

// A tool command: the set holds the tool alone (modifiers dropped), and the
// tool is remembered as the preferences' default mode.
void ChooseTool(TAppMode& appMode, TDefaultMode mode, TPreferences& preferences);

// The modifier a held key adds (Qt::Key_R, Key_A, Key_L, Key_H, Key_Space);
// false for any other key.
bool HoldKeyModifier(int key, TAlignmentMode& modifier);
// True when the set's tool accepts the hold-key modifier: R, L and H under a
// query tool, a brush tool or amPan; A under amTouchAlign only; space always.
bool CanHoldModifier(TAppMode appMode, TAlignmentMode modifier);
// Key down adds the key's modifier where the tool accepts it; key up removes
// it. Other keys leave the set unchanged.
void HoldKeyDown(TAppMode& appMode, int key);
void HoldKeyUp(TAppMode& appMode, int key);

// The one tool overlay the map view draws for a set, by priority: the
// measuring line, the zoom rectangle, then (not while a double-click is
// handled) the lasso or circle of a query tool.
enum class TToolOverlay { toNone, toDistanceLine, toZoomRectangle, toLasso, toCircle };
TToolOverlay ToolOverlay(TAppMode appMode);
