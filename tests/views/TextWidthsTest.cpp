// Texts measured from their characters and pairs come out as wide as the
// same texts shaped whole, in the fonts and sizes the grids use.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "views/TextWidths.h"

namespace {

const QStringList& Texts()
{
  static const QStringList texts = {
      "Territory 123", "Unassigned", "3,009,523", "$1,234,567,890", "Quality Scores", "Mountain West (D1)",
      "AVATAR Ty To We Yo", "office affine ffl fi", "  spaced  out  ", "-12.5%", "Wolf & Fox, Inc.", "T-1999/x",
      "Standard Deviation", "WWWWWWWWWW", "iiiiiiiiii", "L'Anse \"Lake\" {a|b} [c] <d> ~e^ `f` @#", "",
      // Outside printable ASCII: shaped whole.
      QString::fromUtf8("Caf\xc3\xa9 M\xc3\xbcnchen"), QString::fromUtf8("\xe2\x80\x94 dash"), "tab\there"};
  return texts;
}

class TextWidths : public ::testing::TestWithParam<std::tuple<int, bool, QFont::HintingPreference>> {};

TEST_P(TextWidths, MatchTheTextsShapedWhole)
{
  const auto [size, bold, hinting] = GetParam();
  QFont font = QApplication::font();
  font.setPointSize(size);
  font.setBold(bold);
  font.setHintingPreference(hinting);
  TTextWidths widths(font);
  // Twice: the second time from the characters and pairs measured.
  for (int pass = 0; pass < 2; ++pass)
    for (const QString& text : Texts())
      EXPECT_EQ(widths.Width(text), widths.ShapedWidth(text)) << text.toStdString() << " pass " << pass;
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextWidths,
                         ::testing::Combine(::testing::Values(8, 10, 11, 14), ::testing::Bool(),
                                            ::testing::Values(QFont::PreferDefaultHinting,
                                                              QFont::PreferNoHinting)));

}  // namespace
