#pragma once
#include <QPalette>
#include <QStringList>

// The ribbon colour schemes, by position: "Colorful", "DarkGray",
// "LightGray", "MediumGray", "White", "Yellow", "Blue", "Green", "Orange",
// "Purple".
const QStringList& RibbonColorSchemeNames();
// The name at a position; the first for a position outside the list.
QString RibbonColorSchemeName(int scheme);
// The palette of a scheme with an accent (the highlight colour; positions
// outside the accent list take accent 1).
QPalette RibbonColorSchemePalette(int scheme, int accent);
// The text colour of status labels under a scheme.
QColor StatusLabelColor(int scheme, int accent);
