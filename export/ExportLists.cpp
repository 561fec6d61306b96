/*
 * Collects an alignment's objects into the export lists and makes the date text for file names.
 * The lists hold plain pointers, so the alignment's objects must outlive their use.
 */
#include "export/ExportLists.h"

#include <QDate>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

void TExportLists::FillAll(const TSalesForceAlignment& alignment)
{
  // Cleared first, because the loop appends and a second FillAll would otherwise double the rows.
  fZiplist.clear();
  for (const auto& zip : alignment.Zipcode().ZipcodeList())
    fZiplist.push_back(zip.get());
  fAccountList.clear();
  for (const auto& account : alignment.Account().AccountList())
    fAccountList.push_back(account.get());
  fTerritoryList = alignment.Territory().List();
  fDistrictList = alignment.District().List();
  fRegionList = alignment.Region().List();
  fPersonnelList = alignment.Rep().List();
}

QString ExportDateText()
{
  return QLatin1Char('(') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(')');
}
