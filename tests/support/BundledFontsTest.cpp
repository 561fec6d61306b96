/*
 * Checks that registering the bundled fonts twice gives the same list and that "Oswald" then
 * resolves to its own narrow face.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include "support/BundledFonts.h"

TEST(BundledFonts, OswaldRegisteredOnce)
{
  const QStringList families = RegisterBundledFonts();
  EXPECT_TRUE(families.contains("Oswald")) << families.join(", ").toStdString();
  EXPECT_EQ(RegisterBundledFonts(), families);
  QFont font("Oswald");
  // Both fonts get the same pixel size, so the widths compare the faces alone.
  font.setPixelSize(20);
  EXPECT_EQ(QFontInfo(font).family(), "Oswald");
  // The narrow face itself, not a substitute.
  QFont wide("DejaVu Sans");
  wide.setPixelSize(20);
  EXPECT_LT(QFontMetrics(font).horizontalAdvance("8888"), QFontMetrics(wide).horizontalAdvance("8888"));
}
