/*
 * Converts font qualities to and from their names through one table in enumeration order, and maps
 * them to Qt's smoothing strategies.
 */
#include "map/layers/FontQuality.h"

namespace {
const char* const kNames[] = {"fqDefault",     "fqDraft",     "fqProof",           "fqNonAntialiased",
                              "fqAntialiased", "fqClearType", "fqClearTypeNatural"};
} // namespace

QString FontQualityName(TFontQuality value)
{
  // A value past the last member gives a null string instead of indexing beyond the table.
  return value <= fqClearTypeNatural ? QString::fromLatin1(kNames[value]) : QString();
}

bool FontQualityFromName(const QString& name, TFontQuality& value)
{
  for (int i = 0; i <= fqClearTypeNatural; ++i)
    if (name == QLatin1String(kNames[i])) {
      value = TFontQuality(i);
      return true;
    }
  return false;
}

QFont::StyleStrategy FontQualityStrategy(TFontQuality value)
{
  switch (value) {
  case fqNonAntialiased:
    return QFont::NoAntialias;
  case fqAntialiased:
    return QFont::PreferAntialias;
  // Draft, proof and both ClearType values also land here.
  default:
    return QFont::PreferDefault;
  }
}
