#pragma once
#include <QFont>
#include <QString>
#include <cstdint>

// Font smoothing of map text, in this order.
enum TFontQuality : std::uint8_t {
  fqDefault,
  fqDraft,
  fqProof,
  fqNonAntialiased,
  fqAntialiased,
  fqClearType,
  fqClearTypeNatural
};
QString FontQualityName(TFontQuality value);
// False for a name that is not a member.
bool FontQualityFromName(const QString& name, TFontQuality& value);
// The smoothing a QFont gets for the quality.
QFont::StyleStrategy FontQualityStrategy(TFontQuality value);
