/*
 * Builds the ribbon palettes from two constant tables, one of scheme colours and one of accents. A
 * scheme position picks four base colours and an accent position picks the highlight; both are
 * range-checked, so a bad position gives a default instead of failing. Nothing is cached: each
 * call starts again from the application's current palette.
 */
#include "widgets/ColorScheme.h"

#include <QApplication>
#include <array>

namespace {

// Written as 0xRRGGBB without alpha; QColor built from a QRgb ignores the alpha byte, so the
// colours come out opaque.
struct TScheme {
  QRgb fWindow, fBase, fButton, fText;
};

// Window, base, button and text colours of each scheme, in the names' order.
constexpr std::array<TScheme, 10> kSchemes{{
    {0xF0F0F0, 0xFFFFFF, 0xE8EEF7, 0x1E1E1E},  // Colorful
    {0x444444, 0x5A5A5A, 0x505050, 0xF0F0F0},  // DarkGray
    {0xE6E6E6, 0xFFFFFF, 0xDADADA, 0x262626},  // LightGray
    {0xB9B9B9, 0xD6D6D6, 0xC4C4C4, 0x111111},  // MediumGray
    {0xFFFFFF, 0xFFFFFF, 0xF6F6F6, 0x262626},  // White
    {0xFFF8DC, 0xFFFFFF, 0xFCEFB4, 0x2B2B1E},  // Yellow
    {0xDCE6F4, 0xFFFFFF, 0xC9D9EF, 0x15283F},  // Blue
    {0xDFEEDD, 0xFFFFFF, 0xCBE4C7, 0x1B301B},  // Green
    {0xFBE5D6, 0xFFFFFF, 0xF7D2B7, 0x3A2414},  // Orange
    {0xEAE0F2, 0xFFFFFF, 0xDCCBEA, 0x2B1A3A},  // Purple
}};

constexpr std::array<QRgb, 6> kAccents{0x2B579A, 0x0078D7, 0x217346, 0xB7472A, 0x7719AA, 0x444444};

}  // namespace

const QStringList& RibbonColorSchemeNames()
{
  static const QStringList names = {"Colorful", "DarkGray", "LightGray", "MediumGray", "White",
                                    "Yellow",   "Blue",     "Green",     "Orange",     "Purple"};
  return names;
}

QString RibbonColorSchemeName(int scheme)
{
  const QStringList& names = RibbonColorSchemeNames();
  return names.value(scheme, names.first());
}

QPalette RibbonColorSchemePalette(int scheme, int accent)
{
  // An unknown scheme falls back to entry 0, matching the fallback of RibbonColorSchemeName, so
  // name and colours stay in step.
  const TScheme& s = kSchemes[scheme >= 0 && scheme < int(kSchemes.size()) ? scheme : 0];
  const QColor highlight(accent >= 0 && accent < int(kAccents.size()) ? kAccents[accent] : kAccents[1]);
  // Roles not set below keep the application's colours.
  QPalette palette = QApplication::palette();
  const QColor text(s.fText);
  palette.setColor(QPalette::Window, QColor(s.fWindow));
  palette.setColor(QPalette::Base, QColor(s.fBase));
  palette.setColor(QPalette::AlternateBase, QColor(s.fButton));
  palette.setColor(QPalette::Button, QColor(s.fButton));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, text);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  // Must follow the loop above: setColor without a group writes the disabled group too and would
  // undo this fading.
  QColor disabled = text;
  disabled.setAlpha(110);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, disabled);
  return palette;
}

QColor StatusLabelColor(int scheme, int accent)
{
  return RibbonColorSchemePalette(scheme, accent).color(QPalette::WindowText);
}
