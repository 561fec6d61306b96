#pragma once
#include <QString>

// A value in a number mask ("#,##0", "\"$\"#,##0.00", "#,##0%"), in the
// house locale. A '%' is a literal: -15 in "#,##0%" is "-15%".
QString FormatInMask(double value, const QString& mask);
