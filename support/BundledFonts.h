#pragma once
#include <QStringList>

// Registers the font faces shipped with the program (resources/fonts) with
// the application's font database, once per process; later calls do
// nothing. Needs a QGuiApplication. Returns the families registered.
QStringList RegisterBundledFonts();
