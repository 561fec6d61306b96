/*
 * Orders text through one fixed en_US collator, so comparisons, sort keys and list sorting agree.
 */
#include "support/Collation.h"

#include <QCollator>
#include <algorithm>

namespace {

const QCollator& Collator()
{
  // Each thread builds its own collator on first use, so threads do not share one and need no
  // lock.
  thread_local const QCollator collator = [] {
    QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
    c.setCaseSensitivity(Qt::CaseSensitive);
    c.setNumericMode(false);
    c.setIgnorePunctuation(false);
    return c;
  }();
  return collator;
}

}  // namespace

int CollateCompare(const QString& a, const QString& b)
{
  return Collator().compare(a, b);
}

QCollatorSortKey CollateSortKey(const QString& text) { return Collator().sortKey(text); }

void CollateSort(QStringList& list)
{
  CollateStableSort(list.begin(), list.end(), [](const QString& s) -> const QString& { return s; });
}
