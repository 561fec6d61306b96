/*
 * Does the arithmetic on packed colours and keeps a table of named standard colours. Most
 * functions first turn a system colour into plain RGB through ResolveColor, then work on each
 * channel separately, round and clamp to 0..255, and pack the result again. The colour list holds
 * its elements in insertion order with a hash from name to position beside them; Add fills both
 * together. StandardColors gives the whole process one shared list.
 */
#include "support/Colors.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/Random.h"

namespace {

// Fixed RGB values of the system colours, by index (a light desktop theme).
constexpr TColor kSystemColors[] = {
    RGBColor(200, 200, 200), // scroll bar
    RGBColor(0, 0, 0),       // background
    RGBColor(153, 180, 209), // active caption
    RGBColor(191, 205, 219), // inactive caption
    RGBColor(240, 240, 240), // menu
    RGBColor(255, 255, 255), // window
    RGBColor(100, 100, 100), // window frame
    RGBColor(0, 0, 0),       // menu text
    RGBColor(0, 0, 0),       // window text
    RGBColor(0, 0, 0),       // caption text
    RGBColor(180, 180, 180), // active border
    RGBColor(244, 247, 252), // inactive border
    RGBColor(171, 171, 171), // application workspace
    RGBColor(0, 120, 215),   // highlight
    RGBColor(255, 255, 255), // highlight text
    RGBColor(240, 240, 240), // button face
    RGBColor(160, 160, 160), // button shadow
    RGBColor(109, 109, 109), // grey text
    RGBColor(0, 0, 0),       // button text
    RGBColor(0, 0, 0),       // inactive caption text
    RGBColor(255, 255, 255), // button highlight
    RGBColor(105, 105, 105), // 3D dark shadow
    RGBColor(227, 227, 227), // 3D light
    RGBColor(0, 0, 0),       // info text
    RGBColor(255, 255, 225), // info background
    RGBColor(0, 0, 0),       // unused
    RGBColor(0, 102, 204),   // hot light
    RGBColor(185, 209, 234), // gradient active caption
    RGBColor(215, 228, 242), // gradient inactive caption
    RGBColor(0, 120, 215),   // menu highlight
    RGBColor(240, 240, 240), // menu bar
};

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and
// 127.5 gives 128.
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

int ClampByte(int v) { return std::clamp(v, 0, 255); }

} // namespace

// The high byte decides: 0xFF000005 takes table entry 5, white. Only the low byte serves as the
// index, and one beyond the table gives black. Other values just lose their high byte, so clNone
// resolves to white.
TColor ResolveColor(TColor c)
{
  if (IsSystemColor(c)) {
    const unsigned index = c & 0xFF;
    if (index < std::size(kSystemColors))
      return kSystemColors[index];
    return clBlack;
  }
  return c & 0xFFFFFF;
}

TColor BlendColors(TColor first, TColor second, double t)
{
  auto mix = [t](int a, int b) { return ClampByte(RoundHalfEven(a * (1.0 - t) + b * t)); };
  return RGBColor(mix(RedOf(first), RedOf(second)), mix(GreenOf(first), GreenOf(second)),
                  mix(BlueOf(first), BlueOf(second)));
}

// Only masks, unlike ResolveColor: 0xFF000005 becomes 0x000005 here, not the table's white.
TColor ColorToRGB24(TColor c) { return c & 0xFFFFFF; }

bool IsDarkColor(TColor c)
{
  const TColor rgb = ResolveColor(c);
  // The weights add up to 256 and 24064 is 94 * 256, so a grey is dark up to 93 and not from 94
  // on. Integer arithmetic keeps the limit exact. Pure red (19635) is dark, pure green (38250) is
  // not.
  return 77 * RedOf(rgb) + 150 * GreenOf(rgb) + 29 * BlueOf(rgb) < 24064;
}

TColor ContrastTextColor(TColor c) { return IsDarkColor(c) ? clWhite : clBlack; }

TColor ContrastColor(TColor c) { return IsDarkColor(c) ? LightenColor(c, 0.5) : DarkenColor(c, 0.5); }

// t is the share of the remaining distance to white: 0 keeps the colour, 1 gives white. A channel
// of 140 at 0.2 gains 23 of its missing 115 and becomes 163.
TColor LightenColor(TColor c, double t)
{
  t = std::clamp(t, 0.0, 1.0);
  const TColor rgb = ResolveColor(c);
  auto up = [t](int v) { return ClampByte(v + RoundHalfEven((255 - v) * t)); };
  return RGBColor(up(RedOf(rgb)), up(GreenOf(rgb)), up(BlueOf(rgb)));
}

// t is the share of each channel that is kept, not removed: 1 leaves the colour, 0.5 halves it, 0
// gives black. It runs opposite to LightenColor's t, where 0 means no change.
TColor DarkenColor(TColor c, double t)
{
  if (std::fabs(t) <= 1e-20)
    return clBlack;
  const TColor rgb = ResolveColor(c);
  auto down = [t](int v) { return ClampByte(RoundHalfEven(v * t)); };
  return RGBColor(down(RedOf(rgb)), down(GreenOf(rgb)), down(BlueOf(rgb)));
}

void ColorToRGBBytes(TColor c, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue)
{
  const TColor rgb = ResolveColor(c);
  red = RedOf(rgb);
  green = GreenOf(rgb);
  blue = BlueOf(rgb);
}

// All three results are fractions of 1, the hue as a part of the full circle. RGB 255, 140, 0
// gives lightness 0.5, saturation 1 and hue 0.549 / 6, about 0.092. The bytes are used without
// resolving system colours.
void ColorToHSL(TColor c, double& hue, double& saturation, double& lightness)
{
  const double r = RedOf(c) / 255.0, g = GreenOf(c) / 255.0, b = BlueOf(c) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  lightness = (mx + mn) / 2;
  // Greys have no hue, and returning here keeps d from being zero in the divisions below.
  if (mx == mn) {
    hue = 0;
    saturation = 0;
    return;
  }
  const double d = mx - mn;
  saturation = lightness < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  // Exact comparison works because mx is a copy of one of the three values. The offsets 0, 2 and 4
  // place the hue in the red, green or blue third of a circle of six parts.
  if (mx == r)
    hue = (g - b) / d;
  else if (mx == g)
    hue = (b - r) / d + 2;
  else
    hue = (r - g) / d + 4;
  hue /= 6;
  // Happens when red is largest and blue exceeds green: 255, 0, 128 gives about -0.084, which
  // wraps to 0.916.
  if (hue < 0)
    hue += 1;
}

// Digits come out in red, green, blue order, the reverse of the stored number: 36095 (0x008CFF)
// gives FF8C00. Upper case applies to the digits only; the prefix stays as passed.
QString ColorToHex(TColor c, const QString& prefix)
{
  const TColor rgb = ResolveColor(c);
  return prefix + QStringLiteral("%1%2%3")
                      .arg(RedOf(rgb), 2, 16, QLatin1Char('0'))
                      .arg(GreenOf(rgb), 2, 16, QLatin1Char('0'))
                      .arg(BlueOf(rgb), 2, 16, QLatin1Char('0'))
                      .toUpper();
}

void TColorElement::SetColor(TColor c)
{
  const TColor rgb = ResolveColor(c);
  fRed = RedOf(rgb);
  fGreen = GreenOf(rgb);
  fBlue = BlueOf(rgb);
}

TStandardColorList::TStandardColorList()
{
  struct Basic {
    const char* name;
    std::uint8_t r, g, b;
  };
  static const Basic basics[] = {
      {"Black", 0, 0, 0},           {"Maroon", 128, 0, 0},        {"Green", 0, 128, 0},
      {"Olive Green", 128, 128, 0}, {"Navy Blue", 0, 0, 128},     {"Purple", 128, 0, 128},
      {"Teal", 0, 128, 128},        {"Gray", 128, 128, 128},      {"Silver", 192, 192, 192},
      {"Red", 255, 0, 0},           {"Lime Green", 0, 255, 0},    {"Yellow", 255, 255, 0},
      {"Blue", 0, 0, 255},          {"Fuchsia", 255, 0, 255},     {"Aqua", 0, 255, 255},
      {"White", 255, 255, 255},     {"Mint Green", 192, 220, 192}, {"Sky Blue", 166, 202, 240},
      {"Cream", 255, 251, 240},     {"Medium Gray", 160, 160, 164},
  };
  // Web colours take the values of the CSS colour keyword of the same name;
  // the repeated basic names are dropped by Add.
  static const char* const web[] = {
      "Snow", "FloralWhite", "LavenderBlush", "OldLace", "Ivory", "CornSilk", "Beige",
      "AntiqueWhite", "Wheat", "AliceBlue", "GhostWhite", "Lavender", "Seashell", "LightYellow",
      "PapayaWhip", "NavajoWhite", "Moccasin", "Burlywood", "Azure", "Mintcream", "Honeydew",
      "Linen", "LemonChiffon", "BlanchedAlmond", "Bisque", "PeachPuff", "Tan", "DarkOrange",
      "DarkRed", "IndianRed", "Salmon", "Coral", "Gold", "Tomato", "Crimson", "Brown", "Chocolate",
      "SandyBrown", "LightSalmon", "LightCoral", "Orange", "OrangeRed", "Firebrick", "SaddleBrown",
      "Sienna", "Peru", "DarkSalmon", "RosyBrown", "PaleGoldenrod", "LightGoldenrodYellow", "Olive",
      "ForestGreen", "GreenYellow", "Chartreuse", "LightGreen", "Aquamarine", "SeaGreen",
      "GoldenRod", "Khaki", "OliveDrab", "YellowGreen", "LawnGreen", "PaleGreen",
      "MediumAquamarine", "MediumSeaGreen", "DarkGoldenRod", "DarkKhaki", "DarkOliveGreen",
      "Darkgreen", "LimeGreen", "Lime", "SpringGreen", "MediumSpringGreen", "DarkSeaGreen",
      "LightSeaGreen", "PaleTurquoise", "LightCyan", "LightBlue", "LightSkyBlue", "CornFlowerBlue",
      "DarkBlue", "Indigo", "MediumTurquoise", "Turquoise", "Cyan", "PowderBlue", "SkyBlue",
      "RoyalBlue", "MediumBlue", "MidnightBlue", "DarkTurquoise", "CadetBlue", "DarkCyan",
      "DeepskyBlue", "DodgerBlue", "Navy", "DarkViolet", "DarkOrchid", "Magenta", "DarkMagenta",
      "MediumVioletRed", "PaleVioletRed", "BlueViolet", "MediumOrchid", "MediumPurple", "DeepPink",
      "LightPink", "Violet", "Orchid", "Plum", "Thistle", "HotPink", "Pink", "LightSteelBlue",
      "MediumSlateBlue", "LightSlateGray", "Lightgrey", "SteelBlue", "SlateBlue", "SlateGray",
      "WhiteSmoke", "DimGray", "MistyRose", "DarkSlateBlue", "DarkSlategray", "Gainsboro",
      "DarkGray", "Yellow", "Red", "Maroon", "Green", "Teal", "Blue", "Purple", "White", "Gray",
      "Silver",
  };
  fList.reserve(147);
  // The basic colours go in first, so for a name in both tables the basic entry and its position
  // win.
  for (const auto& b : basics)
    Add(QString::fromLatin1(b.name), b.r, b.g, b.b);
  for (const char* name : web) {
    // Lower-casing turns the mixed spellings into the CSS keyword, such as "CornFlowerBlue" into
    // "cornflowerblue"; the list keeps the spelling of the table.
    const QColor c = QColor::fromString(QString::fromLatin1(name).toLower());
    Add(QString::fromLatin1(name), std::uint8_t(c.red()), std::uint8_t(c.green()),
        std::uint8_t(c.blue()));
  }
}

void TStandardColorList::Add(const QString& name, std::uint8_t red, std::uint8_t green,
                             std::uint8_t blue)
{
  if (fDict.contains(name))
    return;
  // The size before the append is the position the new element gets. Names are matched
  // case-sensitively.
  fDict.insert(name, int(fList.size()));
  fList.push_back(std::make_unique<TColorElement>(name, red, green, blue));
}

const TColorElement& TStandardColorList::Item(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Argument out of range");
  return *fList[index];
}

// Takes ownership and destroys the previous element, so references obtained from Item for this
// index end here.
void TStandardColorList::SetItem(int index, std::unique_ptr<TColorElement> element)
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Argument out of range");
  fList[index] = std::move(element);
}

// Gives -1 for an unknown name.
int TStandardColorList::IndexOf(const QString& name) const
{
  return fDict.value(name, -1);
}

// Several names can share one colour, and the lowest index wins: 0, 255, 255 finds "Aqua" at 14,
// not the later "Cyan".
int TStandardColorList::IndexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
{
  for (int i = 0; i < Count(); ++i) {
    const auto& e = *fList[i];
    if (e.Red() == red && e.Green() == green && e.Blue() == blue)
      return i;
  }
  return -1;
}

// Compares whole values. Elements have a zero high byte, so a system colour or clNone gives -1
// unless the caller resolves it first.
int TStandardColorList::IndexOf(TColor c) const
{
  for (int i = 0; i < Count(); ++i)
    if (fList[i]->Color() == c)
      return i;
  return -1;
}

TColor TStandardColorList::RandomColor() const
{
  return fList[std::size_t(ModelRandom().NextInt(Count()))]->Color();
}

TStandardColorList& StandardColors()
{
  // Built on the first call. Callers share this one object, so a change made through the reference
  // is seen by all of them.
  static TStandardColorList list;
  return list;
}
