// What the window's commands need before they can run, and the words that
// tell the user what is missing.
#include "app/MainForm.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/net/HttpFetcher.h"

// Turns a set of need flags into a sentence for the first unmet need, or an empty string when
// nothing is missing. The tests run in a fixed order and the first failure returns, so the user
// sees one reason at a time even when several needs are unmet. Needs wraps this test in a function
// that can be stored with a command and asked again later, with an optional further test behind
// it.
QString TMainForm::Lacks(unsigned needs) const
{
  const auto lower = [](const QString& word) { return word.toLower(); };
  const TSalesForceAlignment* a = Alignment();
  if ((needs & ndNotBusy) && IsBusy())
    return QStringLiteral("Finish editing the table cell first");
  // The flags that count something imply an open project even when ndProject is not set. This
  // return has to stay ahead of the count tests below, which dereference a without checking it.
  if ((needs & (ndProject | ndTerritories | ndPeople | ndReps | ndAccounts | ndNumericData)) && (!fProject || !a))
    return QStringLiteral("Needs an open project");
  const TVocabulary w = Words();
  if ((needs & ndView) && !CurrentView())
    return QStringLiteral("Needs a view: choose one of the view tabs");
  if ((needs & ndMapView) && !HasCurrentMapView())
    return QStringLiteral("Needs a map: switch to a map tab");
  if ((needs & ndLevelMap) && !IsLevelMap())
    return QStringLiteral("Needs a ") + lower(w.fTerritoryName) + QStringLiteral(", ") + lower(w.fDistrictName) +
           QStringLiteral(" or ") + lower(w.fRegionName) + QStringLiteral(" map: switch to its tab");
  if ((needs & ndTerritoryMap) && !IsTerritoryMap())
    return QStringLiteral("Needs the ") + lower(w.fTerritoryName) + QStringLiteral(" map: switch to its tab");
  if ((needs & ndTerritories) && a->Territory().Count() == 0)
    return QStringLiteral("Needs at least one ") + lower(w.fTerritoryName);
  if ((needs & ndPeople) && a->Rep().Count() == 0)
    return QStringLiteral("Needs at least one person: load your personnel first");
  if ((needs & ndReps) && a->Rep().RepCount() == 0)
    return QStringLiteral("Needs at least one ") + lower(a->Rep().RepsCalled()) +
           QStringLiteral(": load your personnel first");
  if ((needs & ndAccounts) && a->Account().Count() == 0)
    return QStringLiteral("Needs ") + lower(w.fAccountPlural) + QStringLiteral(": import your data first");
  if ((needs & ndNumericData) && a->DataDefinition().NumericCount() == 0)
    return QStringLiteral("Needs a numeric data field: import your data first");
  if ((needs & ndInternet) && !InternetConnected())
    return QStringLiteral("Needs an internet connection");
  return QString();
}

std::function<QString()> TMainForm::Needs(unsigned needs, std::function<QString()> more) const
{
  return [this, needs, more = std::move(more)] {
    const QString lack = Lacks(needs);
    // Groups as (lack.isEmpty() && more) ? more() : lack. The extra test therefore runs only once
    // the flags are met, and an empty more is not called, which would throw.
    return lack.isEmpty() && more ? more() : lack;
  };
}
