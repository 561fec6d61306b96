/*
 * Sums the value each existing territory shares with each new one into a cost matrix and lets
 * TMunkres pick the matching with the greatest total. The constructor indexes the new territories'
 * zip codes by ID, so Execute needs one lookup per existing zip code.
 */
#include "optimizer/OptOverlapAssign.h"

#include <stdexcept>

namespace {

// A view of the string's own buffer, not a copy: it is valid only while that QString lives
// unchanged.
std::u16string_view Key(const QString& id) { return {reinterpret_cast<const char16_t*>(id.constData()), std::size_t(id.size())}; }

}  // namespace

#include "model/Zipcode.h"
#include "optimizer/OptParallel.h"
#include "optimizer/OptScope.h"
#include "optimizer/OptTerritory.h"

TOptOverlapAssign::TOptOverlapAssign(TOptScope& xScope, const TOptCriteria& xCriteria,
                                     TOptTerritoryList& xOptTerritoryList)
    : fTerritoryList(xScope.Territories()), fOptTerritoryList(xOptTerritoryList), fCriteria(xCriteria)
{
  std::size_t zips = 0;
  for (const auto& t : fOptTerritoryList)
    zips += std::size_t(t->ZipCount());
  fZipLookup.reserve(zips);
  for (std::int32_t j = 0; j < fOptTerritoryList.Count(); ++j)
    for (TOptZipcode* z : fOptTerritoryList[j]->Zipcodes()) {
      if (!fZipLookup.emplace(Key(z->ID()), TOptZipData{z, j}).second)
        throw std::invalid_argument("Duplicates not allowed");
    }
  fMunkres = std::make_unique<TMunkres>(std::int32_t(fTerritoryList.size()), fOptTerritoryList.Count());
}

void TOptOverlapAssign::FindOverlap()
{
  // Row i is written by the task for i alone and the lookup is only read, so the tasks need no
  // lock.
  OptParallelFor(fCriteria, std::int32_t(fTerritoryList.size()), [this](std::int32_t i) {
    for (TZipcode* zip : fTerritoryList[std::size_t(i)]->Zipcodes()) {
      const auto at = fZipLookup.find(Key(zip->ID()));
      if (at != fZipLookup.end())
        fMunkres->SetCost(i, at->second.OptTerritory,
                          fMunkres->GetCost(i, at->second.OptTerritory) + at->second.OptZip->Value());
    }
  });
}

void TOptOverlapAssign::Execute()
{
  const std::int32_t n = fMunkres->RowCount(), m = fMunkres->ColCount();
  if (n == 0 || m == 0)
    return;
  // A single pair is matched without the solver, even if it shares nothing.
  if (n == 1 && m == 1) {
    fOptTerritoryList[0]->SetTerritory(fTerritoryList[0]);
    return;
  }
  FindOverlap();
  fMunkres->Execute(acMaximize);
  for (std::int32_t i = 0; i < n; ++i) {
    // With 5 existing and 3 new territories, at least two rows stay without a column.
    const std::int32_t j = fMunkres->GetWorkerAssignment(i);
    if (j >= 0 && fMunkres->GetCost(i, j) > 0)
      fOptTerritoryList[j]->SetTerritory(fTerritoryList[std::size_t(i)]);
  }
}
