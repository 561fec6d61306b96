/*
 * Pins ten colour schemes to their indexes, checks that each keeps label text clearly apart from
 * the window colour in lightness, and that out-of-range arguments fall back to a default.
 */
#include <gtest/gtest.h>

#include "widgets/ColorScheme.h"

TEST(ColorScheme, TenNamedSchemesWithReadableText)
{
  ASSERT_EQ(RibbonColorSchemeNames().size(), 10);
  EXPECT_EQ(RibbonColorSchemeName(0), "Colorful");
  EXPECT_EQ(RibbonColorSchemeName(9), "Purple");
  EXPECT_EQ(RibbonColorSchemeName(10), "Colorful");
  EXPECT_EQ(RibbonColorSchemeName(-1), "Colorful");
  for (int scheme = 0; scheme < 10; ++scheme) {
    const QPalette palette = RibbonColorSchemePalette(scheme, 1);
    const int window = palette.color(QPalette::Window).lightness();
    const int text = StatusLabelColor(scheme, 1).lightness();
    EXPECT_GT(std::abs(window - text), 120) << RibbonColorSchemeName(scheme).toStdString();
  }
  EXPECT_NE(RibbonColorSchemePalette(0, 0).color(QPalette::Highlight),
            RibbonColorSchemePalette(0, 2).color(QPalette::Highlight));
  // An out-of-range second argument gives the highlight of 1, not of the nearest end.
  EXPECT_EQ(RibbonColorSchemePalette(0, 99).color(QPalette::Highlight),
            RibbonColorSchemePalette(0, 1).color(QPalette::Highlight));
}
