#pragma once
#include <QString>

// The file name with its extension replaced by ext (without the dot).
QString ReplaceExtension(const QString& fileName, const QString& ext);

// The existing file beside fileName with extension ext, matched without
// regard to case ("a.SHP" finds "a.dbf" or "a.DBF"); empty when none.
QString FindSibling(const QString& fileName, const QString& ext);
