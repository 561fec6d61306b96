/*
 * Fills a chart with one of three analyses of how accounts, data or people lie around territory
 * centres. SetupView is the entry point: it clears the chart, settles the metric, runs the
 * calculation for the chart type and adds one line series. The concentration curve passes through
 * fConcentration, while the two per-territory charts pass their values through the territories'
 * tag values, which are then sorted and plotted. The stored metric and index may no longer fit the
 * alignment, so calculations and titles use EffectiveMetric and EffectiveIndex instead. The
 * remaining methods keep the metric index in step with changed segments and data fields, and save
 * and load the settings.
 */
#include "views/TerritoryCenterChartView.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "geometry/Projection.h"
#include "map/layers/ThematicLegend.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/Hierarchy.h"
#include "support/JsonHelpers.h"
#include "views/Chart.h"
#include "views/ChartUtils.h"
#include "views/ViewsInternal.h"

namespace {
using views_internal::kCount;
using views_internal::kGrey;

// The name at the enumerator's position in the list; a value past the end gives an empty string.
template <class E> QString EnumName(E value, std::initializer_list<const char*> names)
{
  return std::size_t(value) < names.size() ? QString::fromLatin1(names.begin()[value]) : QString();
}
// Sets var to the position of the matching name, so "cctRadius" gives 1. A missing member or an
// unknown name leaves var unchanged.
template <class E> void ReadEnum(const TJsonValue& node, E& var, const char* member, std::initializer_list<const char*> names)
{
  const TJsonValue* m = JsonMember(node, member);
  if (!m)
    return;
  const QString text = JsonValueAsString(*m);
  int i = 0;
  for (const char* n : names) {
    if (text == QLatin1String(n)) {
      var = E(i);
      return;
    }
    ++i;
  }
}
// The position of a name must equal the numeric value of its enumerator in these three lists. The
// names are also what is saved, so renaming one makes ReadEnum ignore settings stored under the
// old name.
const std::initializer_list<const char*> kTypeNames = {"cctConcentration", "cctRadius", "cctProximityToCenter"};
const std::initializer_list<const char*> kMetricNames = {"ccmTotalAccounts", "ccmSegmentCount", "ccmData"};
const std::initializer_list<const char*> kColorNames = {"ccSolid", "ccTerritory", "ccDistrict", "ccRegion"};

// A centre counts as set when the product of its coordinates is clearly not zero; a zero in either
// coordinate therefore counts as not set.
bool CenterSet(double lat, double lon) { return std::abs(lat * lon) > 1e-6; }

void SetupChartLook(TChart& c)
{
  c.fCanvasFontName = QStringLiteral("Oswald");
  c.fLegendVisible = false;
  c.fTitle.clear();
  c.fTitleFont = TChartFont{QStringLiteral("Oswald"), 18, true, kGrey};
  for (TChartAxisSpec* axis : {&c.fBottomAxis, &c.fLeftAxis}) {
    axis->fTitleFont = TChartFont{QStringLiteral("Oswald"), 14, true};
    axis->fLabelFont.fName = QStringLiteral("Oswald");
    axis->fLabelFont.fBold = false;
    axis->fMinimumOffset = axis->fMaximumOffset = 0;
    // Goes with the zero offsets above: the axis range follows the plotted values with no added
    // margin.
    axis->SetAutomatic(true);
    axis->fGridColor = 0xC0C0C0;
    axis->fGridStyle = TChartPenStyle::Dot;
    axis->fPercentLiteral = true;
  }
}
}  // namespace

TTerritoryCenterChartView::TTerritoryCenterChartView(TSalesForceAlignment* AAlignment, TChart* AChart)
    : TCustomView(AAlignment), fChart(AChart)
{
  fViewType = vtTerritoryCenterChart;
  if (fAlignment) {
    const std::int32_t target = fAlignment->AlignmentIndex().TargetSeries();
    const std::int32_t fields = fAlignment->DataDefinition().NumericCount();
    // The alignment's target field becomes the starting metric. With a target of 7 and 5 fields
    // the index is held at 4; a negative target or no numeric fields leaves the metric at its
    // initial value.
    if (target >= 0 && fields > 0) {
      fMetric = ccmData;
      fMetricIndex = std::min(target, fields - 1);
    }
  }
}

TTerritoryCenterChartView::~TTerritoryCenterChartView() = default;

// The metric that can really be shown. A stored index that is out of range falls back to the
// account total, but fMetric and fMetricIndex are not changed, so the user's choice works again
// once the index fits.
TTerritoryCenterChartMetric TTerritoryCenterChartView::EffectiveMetric() const
{
  if (!fAlignment)
    return fMetric;
  if (fMetric == ccmData && (fMetricIndex < 0 || fMetricIndex >= fAlignment->DataDefinition().NumericCount()))
    return ccmTotalAccounts;
  if (fMetric == ccmSegmentCount &&
      (fMetricIndex < 0 || fMetricIndex >= fAlignment->Account().Segment().Count()))
    return ccmTotalAccounts;
  if (fMetric > ccmData)
    return ccmTotalAccounts;
  return fMetric;
}

std::int32_t TTerritoryCenterChartView::EffectiveIndex() const
{
  // After a fallback the stored index belongs to a metric that is not being shown, so 0 is given
  // instead.
  return EffectiveMetric() == fMetric ? fMetricIndex : 0;
}

// Miles are the unit when there is no alignment to ask.
bool TTerritoryCenterChartView::Miles() const { return !fAlignment || fAlignment->Zipcode().Miles(); }

double TTerritoryCenterChartView::Distance(double lat1, double lon1, double lat2, double lon2) const
{
  // Callers compare the result directly with fRadius, so it has to be in the unit that Miles()
  // selects.
  const double miles = StoredMiles(lat1, lon1, lat2, lon2);
  return Miles() ? miles : MilesToKilometers(miles);
}

QString TTerritoryCenterChartView::UnitWord() const
{
  return Miles() ? QStringLiteral(" miles") : QStringLiteral(" km");
}

QString TTerritoryCenterChartView::Title() const
{
  switch (fChartType) {
    case cctRadius: return (fAlignment ? fAlignment->Territory().TerritoryName() : QString()) + " Radius Analysis";
    case cctProximityToCenter: return (fAlignment ? fAlignment->Rep().RepsCalled() : QString()) + " Proximity To Center";
    default: return QStringLiteral("Alignment Radius Analysis");
  }
}

QString TTerritoryCenterChartView::GetMetricTitle() const
{
  if (!fAlignment)
    return QString();
  const QString plural = fAlignment->Account().AccountPlural();
  const std::int32_t index = EffectiveIndex();
  switch (EffectiveMetric()) {
    case ccmSegmentCount:
      // Segment 0 stands for accounts without a segment, so it gets a phrase of its own instead of
      // its name.
      if (index == 0)
        return plural + " with No Segment";
      return fAlignment->Account().Segment().GetSegment(index)->Name() + " " + plural;
    case ccmData: return fAlignment->DataDefinition().GetData(index)->Name();
    default: return "Total " + plural;
  }
}

// Builds the cumulative curve in three passes: each item's weight goes into the entry for its
// distance from its own territory's centre, the entries are summed up, and the sums are divided by
// the total for percentages.
void TTerritoryCenterChartView::CalculateConcentration()
{
  const std::int32_t steps = DrawnSteps();
  // One more entry than steps: entry 0 is the centre itself and stays 0, because the smallest
  // entry an item can get is 1.
  fConcentration.assign(std::size_t(steps) + 1, 0.0);
  if (!fAlignment)
    return;
  // Without a positive maximum radius the curve stays flat at zero.
  const bool spread = fMaxRadius > 0;
  const double step = spread ? fMaxRadius / steps : 0;
  TTerritoryList& territories = fAlignment->Territory();
  // Centres are converted once per territory here, not once per account. Territories without a set
  // centre are left out, and the lookup below then skips their items.
  std::unordered_map<const TTerritory*, TGreatCirclePoint> centres;
  centres.reserve(std::size_t(territories.Count()));
  for (std::int32_t i = 0; i < territories.Count(); ++i) {
    TTerritory* t = territories.GetTerritory(i);
    // The stored latitude is a Mercator value, so it must be converted before the great-circle
    // calculation.
    const double lat = t->CenterLatitude(), lon = t->CenterLongitude();
    if (CenterSet(lat, lon))
      centres.emplace(t, GreatCirclePoint(MercatorToLatitude(lat), lon));
  }
  // Brings distances to the unit of fMaxRadius with one multiplication per item.
  const double unit = Miles() ? 1.0 : MilesToKilometers(1.0);
  double total = 0;
  auto add = [&](const TTerritory* t, double lat, double lon, double weight) {
    // Added before any test, so items without a territory, without a centre or beyond the maximum
    // radius still count in the total. The percentage curve can therefore end below 100.
    total += weight;
    if (!t || !spread)
      return;
    const auto it = centres.find(t);
    if (it == centres.end())
      return;
    const double d = GreatCircleDistance(it->second, GreatCirclePoint(MercatorToLatitude(lat), lon)) * unit;
    if (!(d <= fMaxRadius))  // also a distance that is not a number
      return;
    // An item at the maximum radius (or rounded onto it) counts in the last entry.
    const std::size_t entry = std::min<std::size_t>(std::size_t(std::floor(d / step)) + 1, std::size_t(steps));
    // With a maximum radius of 100 and 20 steps, step is 5: a distance of 12 gives floor(2.4) + 1
    // = 3, the point at 15. A distance of 100 gives 21 and is held at 20.
    fConcentration[entry] += weight;
  };
  const TAlignmentAccounts& accounts = fAlignment->Account();
  const std::int32_t index = EffectiveIndex();
  switch (EffectiveMetric()) {
    case ccmTotalAccounts:
      for (std::int32_t i = 0; i < accounts.Count(); ++i) {
        const TAccount* a = accounts.GetAccount(i);
        add(a->Territory(), a->Latitude(), a->Longitude(), 1);
      }
      break;
    case ccmSegmentCount:
      // Walks the segment's own chain of accounts, so accounts of other segments are not visited.
      for (const TAccount* a = accounts.Segment().GetSegment(index)->FirstAccount(); a; a = a->Next())
        add(a->Territory(), a->Latitude(), a->Longitude(), 1);
      break;
    case ccmData: {
      // Data of zip code scope is taken from the zip codes and other data from the accounts, one
      // source or the other.
      if (fAlignment->DataDefinition().GetData(index)->DataScope() == desZipcode) {
        const TAlignmentZipcodes& zips = fAlignment->Zipcode();
        for (std::int32_t i = 0; i < zips.Count(); ++i) {
          const TZipcode* z = zips.Zipcode(i);
          const TDataArray& data = z->NumericData();
          // A zip code whose data array is too short for the index counts as 0.
          add(z->Territory(), z->Location().Latitude(), z->Location().Longitude(),
              index < std::int32_t(data.size()) ? data[std::size_t(index)] : 0);
        }
      } else {
        for (std::int32_t i = 0; i < accounts.Count(); ++i) {
          const TAccount* a = accounts.GetAccount(i);
          add(a->Territory(), a->Latitude(), a->Longitude(), a->GetData(index));
        }
      }
      break;
    }
  }
  // Turns amounts per ring into amounts within a distance: 0, 2, 3, 1 becomes 0, 2, 5, 6.
  for (std::size_t i = 1; i < fConcentration.size(); ++i)
    fConcentration[i] += fConcentration[i - 1];
  // A total near zero is not divided by, and the sums stay as they are. Otherwise the values are
  // fractions; with a total of 8, 6 becomes 0.75.
  if (fShowPercentage && std::abs(total) > 1e-6)
    for (double& v : fConcentration)
      v /= total;
}

// Leaves in each territory's tag value the amount of the metric within fRadius of its centre, or
// its share of the territory's total.
void TTerritoryCenterChartView::CalculateRadiusValues()
{
  if (!fAlignment)
    return;
  TTerritoryList& territories = fAlignment->Territory();
  // Cleared first, because territories skipped below are still plotted and would otherwise show a
  // value left by another calculation.
  for (std::int32_t i = 0; i < territories.Count(); ++i)
    territories.GetTerritory(i)->SetTagValue(0);
  const TTerritoryCenterChartMetric metric = EffectiveMetric();
  const std::int32_t index = EffectiveIndex();
  for (std::int32_t i = 0; i < territories.Count(); ++i) {
    TTerritory* t = territories.GetTerritory(i);
    double total = 0;
    switch (metric) {
      case ccmTotalAccounts: total = t->Accounts().Count(); break;
      case ccmSegmentCount: total = t->GetSegmentCount(index); break;
      // A territory with no entry at this index counts as 0 and is then skipped.
      case ccmData: total = index < t->DataCount() ? t->Data()[std::size_t(index)] : 0; break;
    }
    const double lat = t->CenterLatitude(), lon = t->CenterLongitude();
    // Skips a territory with no total or no set centre. This also keeps a zero total away from the
    // division below.
    if (std::abs(total * lat * lon) <= 1e-6)
      continue;
    double value = 0;
    for (const TAccount* a : t->Accounts()) {
      // An account exactly at the radius is counted.
      if (Distance(lat, lon, a->Latitude(), a->Longitude()) > fRadius)
        continue;
      if (metric == ccmTotalAccounts)
        value += 1;
      else if (metric == ccmSegmentCount)
        value += a->SegmentIndex() == index ? 1 : 0;
      else
        value += a->GetData(index);
    }
    if (metric == ccmData)
      for (const TZipcode* z : t->Zipcodes()) {
        const TDataArray& data = z->NumericData();
        const double v = index < std::int32_t(data.size()) ? data[std::size_t(index)] : 0;
        // Values that are practically zero are dropped first, which saves the distance
        // calculation.
        if (std::abs(v) > 1e-12 && Distance(lat, lon, z->Location().Latitude(), z->Location().Longitude()) <= fRadius)
          value += v;
      }
    if (fShowPercentage)
      value /= total;
    t->SetTagValue(value);
  }
}

void TTerritoryCenterChartView::SetupView()
{
  if (!fChart)
    return;
  TChart& c = *fChart;
  // Old series, click handler and marks tip are removed first. The concentration branch returns
  // early without setting the last two again, so its curve has neither.
  ClearChartSeries(c);
  c.fOnClickSeries = nullptr;
  c.fMarksTipSeries = -1;
  SetupChartLook(c);
  const TTerritoryCenterChartMetric metric = EffectiveMetric();
  const QString metricTitle = GetMetricTitle();
  const QString territoryWord = fAlignment ? fAlignment->Territory().TerritoryName() : QString();
  const QString territoryPlural = fAlignment ? fAlignment->Territory().TerritoryNamePlural() : QString();
  // Shared by the concentration and radius charts; the proximity chart sets its own left axis
  // because it plots distances, not the metric.
  auto leftAxis = [&] {
    if (fShowPercentage) {
      c.fLeftAxis.fTitle = metricTitle + " (%)";
      c.fLeftAxis.fLabelFormat = QStringLiteral("#,##0%");
    } else {
      c.fLeftAxis.fTitle = metricTitle;
      c.fLeftAxis.fLabelFormat = metric == ccmData && fAlignment
                                     ? fAlignment->DataDefinition().GetData(EffectiveIndex())->SimpleMask()
                                     : kCount;
    }
  };

  if (fChartType == cctConcentration) {
    c.fTitle = Title() + ": " + metricTitle + " vs. Distance from " + territoryWord + " Center";
    c.fBottomAxis.fTitle = "Distance from " + territoryWord + " Centers";
    c.fBottomAxis.fLabelFormat = "#,##0" + UnitWord();
    leftAxis();
    CalculateConcentration();
    TChartSeries& s = c.AddSeries(TChartSeriesKind::Line);
    s.fPenWidth = 2;
    s.fShowMarkers = false;
    s.fMarker = TChartMarker::Diamond;
    s.fMarkerSize = 4;
    // Copied from the left axis, so leftAxis() has to run before this.
    s.fValueFormat = c.fLeftAxis.fLabelFormat;
    s.fColor = fColor;
    // Must be the same step as in CalculateConcentration, so that entry i is drawn at the distance
    // it was counted for. Without a positive maximum radius all points lie at 0.
    const double step = fMaxRadius > 0 ? fMaxRadius / DrawnSteps() : 0;
    // Fractions become percentages here, so 0.75 is plotted as 75.
    for (std::size_t i = 0; i < fConcentration.size(); ++i)
      s.Add(step * double(i), fConcentration[i] * (fShowPercentage ? 100 : 1));
    c.Invalidate();
    return;
  }

  std::vector<TTerritory*> listed;
  if (fAlignment) {
    TTerritoryList& territories = fAlignment->Territory();
    if (fChartType == cctRadius) {
      c.fTitle = Title() + ": " + metricTitle + " within a Radius of " + FormatInMask(fRadius, kCount) + UnitWord();
      c.fBottomAxis.fTitle = territoryPlural;
      c.fBottomAxis.fLabelFormat = kCount;
      leftAxis();
      CalculateRadiusValues();
      // The radius chart lists all territories, including those whose value stayed 0.
      for (std::int32_t i = 0; i < territories.Count(); ++i)
        listed.push_back(territories.GetTerritory(i));
    } else {
      const bool miles = Miles();
      c.fTitle = Title() + (miles ? ": Miles from " : ": Kilometers from ") + territoryWord + " Center";
      c.fLeftAxis.fTitle = miles ? QStringLiteral("Miles from Center") : QStringLiteral("Kilometers from Center");
      c.fLeftAxis.fLabelFormat = kCount;
      c.fBottomAxis.fTitle = territoryPlural;
      c.fBottomAxis.fLabelFormat = kCount;
      // Tag values are shared with the radius calculation, so they are cleared here as well.
      for (std::int32_t i = 0; i < territories.Count(); ++i)
        territories.GetTerritory(i)->SetTagValue(0);
      for (std::int32_t i = 0; i < territories.Count(); ++i) {
        TTerritory* t = territories.GetTerritory(i);
        const TCustomRep* rep = t->Rep();
        const double lat = t->CenterLatitude(), lon = t->CenterLongitude();
        // Unlike the radius chart, this one leaves out territories without a person or a set
        // centre, as there is no distance to show.
        if (!rep || !CenterSet(lat, lon))
          continue;
        t->SetTagValue(Distance(lat, lon, rep->Latitude(), rep->Longitude()));
        listed.push_back(t);
      }
    }
    // Largest value first; territories with equal values keep their order in the territory list.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const TTerritory* a, const TTerritory* b) { return a->TagValue() > b->TagValue(); });
  }
  TChartSeries& s = c.AddSeries(TChartSeriesKind::Line);
  s.fPenWidth = 2;
  s.fColorEachPoint = fColorType != ccSolid;
  s.fShowMarkers = true;
  s.fMarker = TChartMarker::Diamond;
  s.fMarkerSize = 6;
  // Proximity values are distances, so the percentage setting must not scale them.
  const bool percent = fChartType == cctRadius && fShowPercentage;
  s.fValueFormat = percent ? QStringLiteral("#,##0%")
                   : fChartType == cctRadius && metric == ccmData && fAlignment
                       ? fAlignment->DataDefinition().GetData(EffectiveIndex())->SimpleMask()
                       : kCount;
  s.fColor = fColor;
  // The colour is chosen per point. A territory without a district or region is drawn grey in
  // those modes, and other colour types use fColor.
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const TTerritory* t = listed[i];
    TColor color = fColor;
    switch (fColorType) {
      case ccTerritory: color = t->Color(); break;
      case ccDistrict: {
        const TDistrict* d = reports::TerritoryDistrict(t);
        color = d ? d->Color() : kGrey;
        break;
      }
      case ccRegion: {
        const TRegion* r = reports::TerritoryRegion(t);
        color = r ? r->Color() : kGrey;
        break;
      }
      default: break;
    }
    // Points are numbered from 1 in sorted order and labelled with the territory's ID, so the
    // horizontal position is a rank.
    s.Add(double(i) + 1, t->TagValue() * (percent ? 100 : 1), t->ID(), color);
  }
  c.fOnClickSeries = fOnClickSeries;
  // Index of the series just added, the only one since the chart was cleared.
  c.fMarksTipSeries = 0;
  c.Invalidate();
}

// Follows the chosen data field to its place in the new configuration. If the field is dropped,
// the metric becomes the account total with index 0. Other metrics do not use data fields and are
// left alone.
void TTerritoryCenterChartView::ConfigureNumericData(TDataDefinition*, const TDataDefinitionArray& configuration)
{
  if (fMetric != ccmData)
    return;
  const std::int32_t index = NewColumnIndex(configuration, fMetricIndex);
  if (index < 0) {
    fMetric = ccmTotalAccounts;
    fMetricIndex = 0;
  } else {
    fMetricIndex = index;
  }
}

// Keeps the index on the same segment: with index 5, deleting segment 2 gives 4 and deleting
// segment 7 changes nothing. Deleting the chosen segment itself switches to the account total.
void TTerritoryCenterChartView::DeleteSegment(TSegment* segment)
{
  if (fMetric != ccmSegmentCount || !segment)
    return;
  const std::int32_t deleted = segment->Index();
  if (deleted == fMetricIndex)
    fMetric = ccmTotalAccounts;
  else if (deleted < fMetricIndex)
    --fMetricIndex;
}

// The chart stays with its segment when two segments trade places, whichever of the two it was
// showing.
void TTerritoryCenterChartView::ExchangeSegments(std::int32_t index1, std::int32_t index2)
{
  if (fMetric != ccmSegmentCount)
    return;
  if (fMetricIndex == index1)
    fMetricIndex = index2;
  else if (fMetricIndex == index2)
    fMetricIndex = index1;
}

void TTerritoryCenterChartView::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  // The base class adds its members to the object opened above, so the call has to come after
  // StartObject.
  TCustomView::WriteProperties(w);
  JsonWriteString(w, fFontName, "Font");
  JsonWriteInteger(w, fFontSize, "Font Size");
  JsonWriteString(w, EnumName(fChartType, kTypeNames), "Type of Chart");
  // The stored metric and index are saved, not the effective ones, so a temporary fallback is not
  // written as the user's choice.
  JsonWriteString(w, EnumName(fMetric, kMetricNames), "Metric");
  JsonWriteInteger(w, fMetricIndex, "Metric Index");
  JsonWriteString(w, EnumName(fColorType, kColorNames), "Color Type");
  JsonWriteRGB(w, fColor, "Color");
  JsonWriteFloat(w, fRadius, "Radius");
  JsonWriteFloat(w, fMaxRadius, "Maximum Radius");
  JsonWriteInteger(w, fSteps, "Steps");
  JsonWriteBoolean(w, fShowPercentage, "Show Percentage");
  w.EndObject();
}

void TTerritoryCenterChartView::ReadProperties(const TJsonValue& node)
{
  TCustomView::ReadProperties(node);
  JsonReadString(node, fFontName, "Font", QString());
  JsonReadInteger(node, fFontSize, "Font Size");
  ReadEnum(node, fChartType, "Type of Chart", kTypeNames);
  // An unknown name keeps the current metric. The index read next is not checked against the
  // alignment here; EffectiveMetric does that when the chart is built.
  ReadEnum(node, fMetric, "Metric", kMetricNames);
  JsonReadInteger(node, fMetricIndex, "Metric Index");
  ReadEnum(node, fColorType, "Color Type", kColorNames);
  JsonReadRGB(node, fColor, "Color", clBlack);
  JsonReadFloat(node, fRadius, "Radius");
  JsonReadFloat(node, fMaxRadius, "Maximum Radius");
  JsonReadInteger(node, fSteps, "Steps");
  JsonReadBoolean(node, fShowPercentage, "Show Percentage", false);
}
