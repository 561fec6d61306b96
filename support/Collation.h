#pragma once
#include <QString>
#include <QStringList>

// The one text order of files and lists: en_US collation, case-sensitive,
// numeric mode off, whatever the machine's locale, so sorted output is the
// same on every machine. Safe to call from several threads.
int CollateCompare(const QString& a, const QString& b);
inline bool CollateLess(const QString& a, const QString& b)
{
  return CollateCompare(a, b) < 0;
}
// Sorts the list in that order (stable).
void CollateSort(QStringList& list);
