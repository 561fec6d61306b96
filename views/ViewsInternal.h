#pragma once
// Helpers the chart views share.

#include <QString>

#include "support/Colors.h"

namespace views_internal {

constexpr TColor kGrey = 0x808080;
inline const QString kCount = QStringLiteral("#,##0");

} // namespace views_internal
