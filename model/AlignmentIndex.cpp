/*
 * Spreads a team's size over zip codes and accounts in proportion to weighted factors, and stores
 * each unit's share in the target numeric column. Apply gathers shares in two local arrays, first
 * from the data columns, then from segments and the account count, and last from geography, which
 * multiplies what the earlier steps built up. Nothing is written to the zip codes or accounts
 * until the arrays are complete. CalcStats works out minimum, maximum, mean and median per column,
 * and the remaining methods check, remap, reset and store the settings that Apply reads.
 */
#include "model/AlignmentIndex.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/ModelInternal.h"
#include "model/Segment.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

using model_internal::kZero;

bool IsZero(double v) { return std::fabs(v) <= kZero; }

// The area of a zip code; a point unit takes its host's.
double HostArea(TZipcode* z)
{
  // A point unit can be hosted by another point unit, so the chain is followed until a unit with
  // its own area turns up. The hop limit ends a loop of hosts, and a missing host gives an area of
  // 0.
  for (int hops = 0; z && z->IsPoint() && hops < 64; ++hops) {
    TZipcode* host = z->HostZipcode();
    if (host == z)
      break;
    z = host;
  }
  return z ? z->Area() : 0;
}

// The order matters: entry 0 stands for idtFTEs and entry 1 for idtValue, in both WriteProperties
// and ReadProperties. The texts are stored in the JSON, so changing them alters how saved settings
// are read.
const char* const kDataTypeNames[] = {"idtFTEs", "idtValue"};

}  // namespace

TAlignmentIndex::TAlignmentIndex(TDataDefinition* aDataDefinition, TSegmentList* aSegmentList)
    : fDataDefinition(aDataDefinition), fSegmentList(aSegmentList)
{
}

void TAlignmentIndex::Apply(const TIndexZipList& zips, TAlignmentAccounts& accounts)
{
  const std::int32_t columns = fDataDefinition->NumericCount();
  const std::int32_t T = fTargetSeries;
  // Both checks throw before any value is changed, so a failed call leaves the data as it was.
  if (T < 0 || T >= columns)
    throw std::invalid_argument("Index target column " + std::to_string(T) + " is not one of the " +
                                std::to_string(columns) + " numeric columns");
  if (fTeamSize < 0)
    throw std::invalid_argument("Index team size is not set");
  // Shares are counted in thousandths of the team size: a size of 10 gives 10000 to hand out, and
  // a factor weighing 0.3 hands out 3000 of them.
  const double S = fTeamSize * 1000;
  const auto& accountList = accounts.AccountList();
  const std::size_t nz = zips.size(), na = accountList.size();
  std::vector<double> vz(nz, 0.0), va(na, 0.0);

  // Data columns, clipped to their index range.
  for (std::int32_t i = 0; i < columns; ++i) {
    // The target column holds the result, so counting it as input would feed an earlier run back
    // into this one.
    if (i == T)
      continue;
    const TDataDefinitionElement* e = fDataDefinition->GetData(i);
    const double lo = e->IndexMinimum(), hi = e->IndexMaximum();
    auto clip = [lo, hi](double x) { return std::min(hi, std::max(lo, x)); };
    double total = 0;
    for (const auto& z : zips)
      total += clip(z->GetNumbericData(i));
    for (const auto& a : accountList)
      total += clip(a->GetData(i));
    // A column whose clipped values add up to about zero is passed over, as its total is the
    // divisor below.
    if (IsZero(total))
      continue;
    const double f = S * e->IndexWeight() / total;
    if (f == 0)
      continue;
    for (std::size_t k = 0; k < nz; ++k)
      vz[k] += f * clip(zips[k]->GetNumbericData(i));
    for (std::size_t k = 0; k < na; ++k)
      va[k] += f * clip(accountList[k]->GetData(i));
  }

  // Segments: the weight shared by the segment's accounts. The positions of
  // the accounts are looked up once.
  {
    QHash<const TAccount*, std::size_t> position;
    for (std::int32_t s = 0; s < fSegmentList->Count(); ++s) {
      const TSegment* seg = fSegmentList->GetSegment(s);
      // Testing the product catches a zero weight and an empty segment at once, which also keeps
      // the division by the count below sound.
      if (IsZero(seg->IndexWeight() * seg->Count()))
        continue;
      // The map is built only when the first segment with weight and accounts is met, so without
      // one it costs nothing.
      if (position.isEmpty()) {
        position.reserve(qsizetype(na));
        for (std::size_t k = 0; k < na; ++k)
          position.insert(accountList[k].get(), k);
      }
      const double add = S * seg->IndexWeight() / seg->Count();
      for (const TAccount* a = seg->FirstAccount(); a; a = a->Next())
        if (const auto it = position.constFind(a); it != position.constEnd())
          va[*it] += add;
    }
  }

  // The plain account count.
  if (!IsZero(fTotalAccountsWeight * double(na))) {
    const double add = S * fTotalAccountsWeight / double(na);
    for (double& v : va)
      v += add;
  }

  // Geography: sqrt(area) times the value so far, capped at a multiple of
  // the mean, shared between zip codes and accounts.
  if (!IsZero(fGeographyWeight)) {
    // This step must stay after the others, since it multiplies the values they left: a unit still
    // at 0 gets nothing here, whatever its area.
    const double W = fGeographyWeight, C = fGeographyClipped;
    std::vector<double> gz(nz), ga(na);
    double sumZ = 0, sumA = 0;
    for (std::size_t k = 0; k < nz; ++k) {
      gz[k] = std::sqrt(HostArea(zips[k].get())) * vz[k];
      sumZ += gz[k];
    }
    for (std::size_t k = 0; k < na; ++k) {
      ga[k] = std::sqrt(HostArea(accountList[k]->HostZip())) * va[k];
      sumA += ga[k];
    }
    // The cap is the mean divided by the weight, times the clip factor: with a weight of 0.2 and a
    // factor of 1, no unit counts for more than five times the mean. Accounts get a cap from their
    // own mean.
    const double e = nz > 0 ? sumZ / double(nz) / W * C : 0;
    const double l = na > 0 ? sumA / double(na) / W * C : 0;
    double Z = 0, A = 0;
    for (double& g : gz) {
      g = std::min(e, g);
      Z += g;
    }
    for (double& g : ga) {
      g = std::min(l, g);
      A += g;
    }
    // The weight is split by the capped sums: with Z = 300, A = 100 and W = 0.2, zip codes get
    // 0.15 and accounts 0.05. If Z is zero, the accounts get the whole weight.
    const double u = IsZero(Z + A) ? 0 : W * Z / (Z + A);
    if (!IsZero(Z))
      for (std::size_t k = 0; k < nz; ++k)
        vz[k] += S * u / Z * gz[k];
    if (!IsZero(A))
      for (std::size_t k = 0; k < na; ++k)
        va[k] += S * (W - u) / A * ga[k];
  }

  // Scaled and written through the holders, which keep the totals.
  const double scale = fIndexDataType == idtFTEs ? 0.001 : fScaleValue / 1000;
  for (std::size_t k = 0; k < na; ++k)
    accountList[k]->SetData(T, va[k] * scale);
  for (std::size_t k = 0; k < nz; ++k)
    zips[k]->SetNumbericData(T, vz[k] * scale);
  fDataDefinition->GetData(T)->ResetIndexData();
}

void TAlignmentIndex::Apply(const TAlignmentZipcodes& zips, TAlignmentAccounts& accounts)
{
  Apply(zips.ZipcodeList(), accounts);
}

void TAlignmentIndex::CalcStats(const TAlignmentZipcodes& zips, const TAlignmentAccounts& accounts) const
{
  CalcStats(zips.ZipcodeList(), accounts);
}

void TAlignmentIndex::CalcStats(TDataDefinitionElement& xData, const TIndexZipList& zips,
                                const TAlignmentAccounts& accounts) const
{
  double minimum = 1e20, maximum = -1e20, sum = 0;
  const std::int32_t column = fDataDefinition->IndexOf(&xData);
  std::vector<double> values;
  // A definition that is not in the column list has no values, and ends up like an empty column.
  if (column >= 0) {
    auto take = [&](double v) {
      values.push_back(v);
      minimum = std::min(minimum, v);
      maximum = std::max(maximum, v);
      sum += v;
    };
    switch (xData.DataScope()) {
    case desZipcode:
      for (const auto& z : zips)
        take(z->GetNumbericData(column));
      break;
    case desAccount:
      for (const auto& a : accounts.AccountList())
        take(a->GetData(column));
      break;
    default:
      for (const auto& z : zips)
        take(z->GetNumbericData(column) + z->GetAccountData(column));
      break;
    }
  }
  xData.SetMinimum(minimum);
  xData.SetMaximum(maximum);
  xData.SetMean(0);
  xData.SetMedian(0);
  // With no values, mean and median stay 0 while minimum and maximum keep their starting values of
  // 1e20 and -1e20.
  if (values.empty())
    return;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the two middle values, so 1, 3, 5, 9 gives 4.
  xData.SetMedian(n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
  xData.SetMean(sum / double(n));
}

void TAlignmentIndex::CalcStats(const TIndexZipList& zips, const TAlignmentAccounts& accounts) const
{
  for (std::int32_t i = 0; i < fDataDefinition->NumericCount(); ++i)
    CalcStats(*fDataDefinition->GetData(i), zips, accounts);
}

void TAlignmentIndex::ConfigureData(const TDataDefinitionArray& order)
{
  if (fTargetSeries == -1)
    return;
  // The array holds old column numbers at their new positions: with a target of 2 and an order of
  // 0, 2, 3, the target becomes 1. A target column left out of the order becomes -1, which Apply
  // refuses.
  const auto it = std::find(order.begin(), order.end(), fTargetSeries);
  fTargetSeries = it == order.end() ? -1 : std::int32_t(it - order.begin());
}

void TAlignmentIndex::ResetWeights()
{
  fGeographyWeight = 0;
  fGeographyClipped = 1;
  fTotalAccountsWeight = 0;
}

bool TAlignmentIndex::ValidTotal() const
{
  double total = fGeographyWeight + fTotalAccountsWeight;
  for (std::int32_t i = 0; i < fDataDefinition->NumericCount(); ++i)
    total += fDataDefinition->GetData(i)->IndexWeight();
  total += fSegmentList->TotalIndexWeight();
  // The sum is compared within kZero, because weights such as 0.1 have no exact binary form.
  return std::fabs(total - 1) <= kZero;
}

void TAlignmentIndex::Put(TBinaryWriter& s) const
{
  s.WriteInt32(1);
  s.WriteDouble(fTeamSize);
  s.WriteInt32(fTargetSeries);
  s.WriteDouble(fGeographyWeight);
  s.WriteDouble(fGeographyClipped);
  s.WriteDouble(fTotalAccountsWeight);
}

void TAlignmentIndex::Get(TBinaryReader& s)
{
  // Fields must be read in the order Put writes them; the version is read only to step past it.
  s.ReadInt32("index version");
  fTeamSize = s.ReadDouble("index team size");
  fTargetSeries = s.ReadInt32("index target series");
  fGeographyWeight = s.ReadDouble("index geography weight");
  fGeographyClipped = s.ReadDouble("index geography clip");
  fTotalAccountsWeight = s.ReadDouble("index account weight");
  // The binary record carries no index type, so loading always selects idtValue.
  fIndexDataType = idtValue;
}

void TAlignmentIndex::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  JsonWriteFloat(w, fTeamSize, "Team Size");
  JsonWriteInteger(w, fTargetSeries, "Target Series");
  JsonWriteFloat(w, fGeographyWeight, "Geography Weight");
  JsonWriteFloat(w, fGeographyClipped, "Geography Clipped");
  JsonWriteFloat(w, fTotalAccountsWeight, "Total Accounts Weight");
  JsonWriteString(w, QString::fromLatin1(kDataTypeNames[fIndexDataType == idtFTEs ? 0 : 1]), "Index Type");
  JsonWriteFloat(w, fScaleValue, "Average Territory Scale Value");
  w.EndObject();
}

void TAlignmentIndex::ReadProperties(const TJsonValue& node)
{
  JsonReadFloat(node, fTeamSize, "Team Size");
  JsonReadInteger(node, fTargetSeries, "Target Series");
  JsonReadFloat(node, fGeographyWeight, "Geography Weight");
  JsonReadFloat(node, fGeographyClipped, "Geography Clipped");
  JsonReadFloat(node, fTotalAccountsWeight, "Total Accounts Weight");
  // Any text other than the first name selects idtValue, while a missing or non-string member
  // leaves the type unchanged.
  if (const TJsonValue* type = JsonMember(node, "Index Type"); type && type->IsString())
    fIndexDataType = JsonValueAsString(*type) == QLatin1String(kDataTypeNames[0]) ? idtFTEs : idtValue;
  JsonReadFloat(node, fScaleValue, "Average Territory Scale Value");
}
