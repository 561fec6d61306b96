#include "support/Collation.h"

#include <QCollator>
#include <algorithm>

namespace {

const QCollator& Collator()
{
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

void CollateSort(QStringList& list)
{
  std::stable_sort(list.begin(), list.end(), CollateLess);
}
