/*
 * Checks the colour helpers: the dark test and contrast colours, lightening, darkening and
 * blending, conversion to hex and HSL, and the list of standard colours. A colour keeps red in its
 * low byte. A system colour has 0xFF in the high byte; the dark test and the hex conversion
 * resolve it, while a search in the standard list does not.
 */
#include <gtest/gtest.h>

#include "support/Colors.h"
#include "support/Random.h"

TEST(Colors, DarkTestAndContrast)
{
  // The greys 94 and 93 lie on either side of the limit between light and dark.
  struct Case {
    TColor c;
    bool dark;
  } cases[] = {
      {RGBColor(94, 94, 94), false}, {RGBColor(93, 93, 93), true}, {RGBColor(0, 0, 255), true},
      {RGBColor(255, 255, 0), false}, {0xFF000001, true /* system background: black */},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDarkColor(c.c), c.dark) << std::hex << c.c;
    EXPECT_EQ(ContrastTextColor(c.c), c.dark ? clWhite : clBlack);
  }
  EXPECT_EQ(ContrastColor(clBlack), RGBColor(128, 128, 128));
  EXPECT_EQ(ContrastColor(clWhite), RGBColor(128, 128, 128));
}

TEST(Colors, LightenDarkenBlendRoundHalvesToEven)
{
  const TColor c = RGBColor(10, 100, 201);
  // Lightening limits its amount to 0 to 1, so -2 acts as 0 and 5 as 1. The darkening factor is
  // the share of the colour that is kept: 1 changes nothing and 0 gives black. The blending factor
  // is the share of the second colour.
  struct Case {
    TColor got, want;
  } cases[] = {
      {LightenColor(c, 1), clWhite},
      {LightenColor(c, 0), c},
      {LightenColor(c, -2), c},
      {LightenColor(c, 5), clWhite},
      {LightenColor(36095, 0.2), RGBColor(255, 163, 51)},
      {DarkenColor(c, 0), clBlack},
      {DarkenColor(c, 1), c},
      {DarkenColor(RGBColor(5, 3, 255), 0.5), RGBColor(2, 2, 128)}, // 2.5 -> 2, 1.5 -> 2, 127.5 -> 128
      {BlendColors(clBlack, clWhite, 0.5), RGBColor(128, 128, 128)},
      {BlendColors(c, clWhite, 0), c},
      {BlendColors(c, clWhite, 1), clWhite},
      {ColorToRGB24(0xFF00FF00u), 0x00FF00u},
  };
  for (const auto& k : cases)
    EXPECT_EQ(k.got, k.want) << std::hex << k.got << " vs " << k.want;
}

TEST(Colors, HexAndHsl)
{
  EXPECT_EQ(ColorToHex(RGBColor(255, 102, 0), "#"), "#FF6600");
  EXPECT_EQ(ColorToHex(0xFF000005, ""), "FFFFFF"); // a system colour is resolved
  double h, s, l;
  ColorToHSL(RGBColor(128, 128, 128), h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_NEAR(l, 128 / 255.0, 1e-12);
  ColorToHSL(RGBColor(0, 0, 255), h, s, l);
  // Hue runs from 0 to 1, not in degrees, so blue at 240 of 360 is 2/3.
  EXPECT_NEAR(h, 2.0 / 3, 1e-12);
  EXPECT_NEAR(s, 1, 1e-12);
  EXPECT_NEAR(l, 0.5, 1e-12);
  ColorToHSL(RGBColor(255, 0, 128), h, s, l); // red largest, negative hue wraps
  // The raw hue is (0 - 128) / 255 / 6, about -0.08; a full turn added gives about 0.92.
  EXPECT_GT(h, 0.9);
  EXPECT_LT(h, 1.0);
}

TEST(Colors, StandardList)
{
  const auto& list = StandardColors();
  EXPECT_EQ(list.Count(), 147);
  EXPECT_EQ(list.IndexOf(QString("Gray")), 7);
  EXPECT_EQ(list.IndexOf(QString("gray")), -1);
  EXPECT_EQ(list.IndexOf(TColor(RGBColor(0, 255, 255))), 14);
  EXPECT_EQ(list.IndexOf(std::uint8_t(0), std::uint8_t(255), std::uint8_t(255)), 14);
  EXPECT_EQ(list.IndexOf(TColor(0xFF000005)), -1);
  EXPECT_EQ(list.Item(20).Name(), "Snow");
  EXPECT_EQ(list.Item(146).Name(), "DarkGray");
  // Names that differ only by a space are separate entries with different colours.
  struct Case {
    const char* name;
    TColor rgb;
  } cases[] = {
      {"Sky Blue", RGBColor(166, 202, 240)}, {"SkyBlue", RGBColor(135, 206, 235)},
      {"Lime Green", RGBColor(0, 255, 0)},   {"LimeGreen", RGBColor(50, 205, 50)},
      {"Lightgrey", RGBColor(211, 211, 211)}, {"DarkSlategray", RGBColor(47, 79, 79)},
      {"CornFlowerBlue", RGBColor(100, 149, 237)}, {"Medium Gray", RGBColor(160, 160, 164)},
  };
  for (const auto& c : cases) {
    const int i = list.IndexOf(QString(c.name));
    ASSERT_GE(i, 0) << c.name;
    EXPECT_EQ(list[i].Color(), c.rgb) << c.name;
  }
  EXPECT_THROW(list.Item(147), std::out_of_range);
  EXPECT_THROW(list.Item(-1), std::out_of_range);

  TStandardColorList own;
  // A name already in the list is not added again and keeps its colour.
  own.Add("Black", 1, 2, 3);
  EXPECT_EQ(own.Count(), 147);
  EXPECT_EQ(own.Item(0).Color(), clBlack);
  // A fixed seed makes the random pick repeatable.
  ModelRandom().Seed(7);
  const TColor r = own.RandomColor();
  EXPECT_GE(own.IndexOf(r), 0);
}
