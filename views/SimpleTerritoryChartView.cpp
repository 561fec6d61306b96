/*
 * Plots one value per territory in ascending order, with an average line, a lower and an upper
 * bound line, and shaded areas where values pass the bounds. RenderChart is the hub: it refreshes
 * the average and bounds, rebuilds the sorted fValue list and adds six series in a fixed order.
 * Later setters patch those series by position or render again. The statistics and the grid read
 * fValue and the bounds, so rendering has to come before filling the grid. The settings are saved
 * both as a binary stream and as JSON.
 */
#include "views/SimpleTerritoryChartView.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "map/layers/ThematicLegend.h"
#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"
#include "views/Chart.h"
#include "views/ChartUtils.h"
#include "views/TableGrid.h"
#include "views/ViewsInternal.h"

namespace {
// Red sits in the low byte and blue in the high byte, so 204 is 0x0000CC, a dark red, and 0xFF0000
// is pure blue.
constexpr TColor kAbove = 204;       // red 204
constexpr TColor kBelow = 0xFF0000;  // blue
constexpr TColor kInRange = 0x008000;
using views_internal::kCount;
using views_internal::kGrey;

// Positions of the series inside the chart. They must match the order in which RenderChart adds
// them, because the setters and fill methods look series up by these numbers.
enum { sOverage, sUnderCapacity, sAverage, sLowerBound, sUpperBound, sValue };

bool Near(double a, double b, double eps) { return std::abs(a - b) <= eps; }
}  // namespace

// Starts on the alignment's target data field when there is one, otherwise on the default series.
// The average comes before the bounds because they are computed from it.
TSimpleTerritoryChartView::TSimpleTerritoryChartView(TSalesForceAlignment* xAlignment) : TCustomView(xAlignment)
{
  fViewType = vtTerritoryChart;
  if (fAlignment) {
    const std::int32_t target = fAlignment->AlignmentIndex().TargetSeries();
    const std::int32_t fields = fAlignment->DataDefinition().NumericCount();
    if (target >= 0 && fields > 0) {
      fChartSeries = tdtData;
      // Keeps the index inside the field list: target 5 with 3 fields selects field 2.
      fDataIndex = std::min(target, fields - 1);
    }
  }
  CalculateAverage();
  SetUpperBoundPercentage(0.15);
  SetLowerBoundPercentage(-0.15);
  SetSyncBounds(true);
}

TSimpleTerritoryChartView::~TSimpleTerritoryChartView() = default;

// Gives the series that can really be drawn. A stored choice whose field or segment index is out
// of range, or whose type is unknown, falls back to the zip count. The stored choice itself is
// left alone, so it takes effect again once its index is valid. Without an alignment there is
// nothing to check against and the stored value is returned.
TTerritoryDataType TSimpleTerritoryChartView::EffectiveSeries() const
{
  if (!fAlignment)
    return fChartSeries;
  if (fChartSeries == tdtData &&
      (fDataIndex < 0 || fDataIndex >= fAlignment->DataDefinition().NumericCount()))
    return tdtZipCount;
  if (fChartSeries == tdtSegmentCount &&
      (fDataIndex < 0 || fDataIndex >= fAlignment->Account().Segment().Count()))
    return tdtZipCount;
  if (!IsTerritoryDataType(fChartSeries))
    return tdtZipCount;
  return fChartSeries;
}

// The stored index belongs to the stored series, so after a fallback it is meaningless and 0 is
// used instead.
std::int32_t TSimpleTerritoryChartView::EffectiveIndex() const
{
  return EffectiveSeries() == fChartSeries ? fDataIndex : 0;
}

// Takes the mean over the territories for the effective series. Without an alignment or
// territories it stays 0, which also avoids dividing by zero.
void TSimpleTerritoryChartView::CalculateAverage()
{
  fAverage = 0;
  if (!fAlignment || fAlignment->Territory().Count() == 0)
    return;
  const TTerritoryList& list = fAlignment->Territory();
  const TTerritoryDataType type = EffectiveSeries();
  const std::int32_t index = EffectiveIndex();
  double sum = 0;
  for (std::int32_t i = 0; i < list.Count(); ++i)
    sum += TerritoryValue(*list.GetTerritory(i), type, index);
  fAverage = sum / list.Count();
  // Two zero bounds count as not yet set, as happens when they were computed while the average was
  // still 0. An average of 100 then gives bounds of about 115 and 85.
  if (fUpperBoundValue == 0 && fLowerBoundValue == 0) {
    SetUpperBoundPercentage(0.15);
    SetLowerBoundPercentage(-0.15);
  }
}

// --- bounds --------------------------------------------------------------

// The percentage a bound keeps: the one asked for, unless the bound had to
// be clamped to the average, when it follows the clamped bound. Without an
// average the percentage cannot be derived and stays as asked.
double TSimpleTerritoryChartView::KeptPercentage(double bound, double asked) const
{
  // An average this close to zero cannot serve as a divisor.
  if (std::abs(fAverage) <= 1e-6)
    return asked;
  // Repeats the callers' own expression, so an unclamped bound compares equal and the asked
  // percentage is kept without rounding drift. With average 100 and -0.2 asked for the upper
  // bound, the bound is clamped to 100 and the kept percentage becomes 0.
  return bound == fAverage * (1 + asked) ? asked : bound / fAverage - 1;
}

// The upper bound is held at or above the average. ApplyUpperBound then stores both figures and
// updates the chart.
void TSimpleTerritoryChartView::SetUpperBoundPercentage(double p)
{
  const double bound = std::max(fAverage * (1 + p), fAverage);
  ApplyUpperBound(bound, KeptPercentage(bound, p));
}

// Mirror of SetUpperBoundPercentage: the lower bound is held at or below the average, and
// percentages below it are negative.
void TSimpleTerritoryChartView::SetLowerBoundPercentage(double p)
{
  const double bound = std::min(fAverage * (1 + p), fAverage);
  ApplyLowerBound(bound, KeptPercentage(bound, p));
}

void TSimpleTerritoryChartView::SetUpperBoundValue(double x)
{
  // The percentage follows the bound as kept, so the lasting setting never
  // puts the bound below the average.
  const double bound = std::max(x, fAverage);
  // With average 100, a bound of 150 gives 0.5 and a request for 80 is raised to 100, giving 0.
  // Near a zero average the percentage is set to 0, as no ratio exists.
  ApplyUpperBound(bound, std::abs(fAverage) <= 1e-6 ? 0 : bound / fAverage - 1);
}

void TSimpleTerritoryChartView::SetLowerBoundValue(double x)
{
  // With average 100, a value of 70 gives a percentage of about -0.3, and 130 is lowered to 100.
  const double bound = std::min(x, fAverage);
  ApplyLowerBound(bound, std::abs(fAverage) <= 1e-6 ? 0 : bound / fAverage - 1);
}

// Common end of both upper bound setters. The new bound is stored first, so that the mirrored call
// and the recolouring below already see it. In sync mode an upper bound of 20% over an average of
// 100 moves the lower bound to 80.
void TSimpleTerritoryChartView::ApplyUpperBound(double bound, double percentage)
{
  fUpperBoundValue = bound;
  fUpperBoundPercentage = percentage;
  if (fSyncBounds) {
    // The flag is dropped for the mirrored call. Otherwise ApplyLowerBound would set the upper
    // bound again and the two would call each other without end.
    fSyncBounds = false;
    SetLowerBoundPercentage(-fUpperBoundPercentage);
    fSyncBounds = true;
  }
  // The upper line is series 4, so at least five series must exist. Before the first render the
  // bound is just stored.
  if (fChart && fChart->SeriesCount() > 4) {
    // Both end points get the same height, which moves the flat line without rebuilding the chart.
    for (TChartPoint& p : fChart->Series(sUpperBound).fPoints)
      p.fY = fUpperBoundValue;
    FillOverage();
  }
  // In multi-coloured mode a point's colour depends on the bounds, so it has to be worked out
  // again.
  if (fMultiColored)
    ColorValueSeries();
}

// Counterpart of ApplyUpperBound with the same order of steps and the same guard against endless
// mirroring. The lower line is series 3, so four series are enough here.
void TSimpleTerritoryChartView::ApplyLowerBound(double bound, double percentage)
{
  fLowerBoundValue = bound;
  fLowerBoundPercentage = percentage;
  if (fSyncBounds) {
    fSyncBounds = false;
    SetUpperBoundPercentage(-fLowerBoundPercentage);
    fSyncBounds = true;
  }
  if (fChart && fChart->SeriesCount() > 3) {
    for (TChartPoint& p : fChart->Series(sLowerBound).fPoints)
      p.fY = fLowerBoundValue;
    FillUnderCapacity();
  }
  if (fMultiColored)
    ColorValueSeries();
}

void TSimpleTerritoryChartView::SetSyncBounds(bool b)
{
  // The upper bound wins when syncing starts. When the flag was off, the lower bound is moved
  // while it is still off, so the change does not bounce back to the upper one.
  if (b)
    SetLowerBoundPercentage(-fUpperBoundPercentage);
  fSyncBounds = b;
}

// In sync mode the first call has already moved the lower bound, and the lower argument is
// ignored: -0.1 and 0.2 end up as -0.2 and 0.2. Out of sync both arguments are applied.
void TSimpleTerritoryChartView::SetBoundPercentages(double lower, double upper)
{
  SetUpperBoundPercentage(upper);
  if (!fSyncBounds)
    SetLowerBoundPercentage(lower);
}

// --- setters -------------------------------------------------------------

void TSimpleTerritoryChartView::SetChartSeries(TTerritoryDataType value)
{
  // An unchanged value skips the costly rebuild. Without a chart the choice is just stored and
  // used by the next render.
  if (value == fChartSeries)
    return;
  fChartSeries = value;
  if (fChart)
    RenderChart();
}

void TSimpleTerritoryChartView::SetDataIndex(std::int32_t value)
{
  if (value == fDataIndex)
    return;
  fDataIndex = value;
  if (fChart)
    RenderChart();
}

// Changes series and index together with a single render. Calling the two separate setters would
// draw an intermediate pair, such as the new series with the old index.
void TSimpleTerritoryChartView::SetChartType(TTerritoryDataType xType, std::int32_t xIndex)
{
  if (xType == fChartSeries && xIndex == fDataIndex)
    return;
  fChartSeries = xType;
  fDataIndex = xIndex;
  if (fChart)
    RenderChart();
}

void TSimpleTerritoryChartView::SetColor(TColor value)
{
  if (value == fColor)
    return;
  fColor = value;
  if (fChart && fChart->SeriesCount() > 3)
    ColorValueSeries();
}

void TSimpleTerritoryChartView::SetMultiColored(bool value)
{
  if (value == fMultiColored)
    return;
  fMultiColored = value;
  // Needs no chart check here, since ColorValueSeries returns by itself when the series are
  // missing.
  ColorValueSeries();
}

namespace {
// Shows or hides one series without a rebuild. The needed argument is the series position plus
// one, the smallest count at which that position exists. When the chart is absent or not filled
// yet nothing happens, and the flag stored by the caller is picked up when RenderChart builds the
// series.
void Activate(TChart* chart, int series, int needed, bool active)
{
  if (chart && chart->SeriesCount() >= needed) {
    chart->Series(series).fActive = active;
    chart->Invalidate();
  }
}
}  // namespace

void TSimpleTerritoryChartView::SetShowAverage(bool value)
{
  fShowAverage = value;
  Activate(fChart, sAverage, 3, value);
}

void TSimpleTerritoryChartView::SetShowLowerBound(bool value)
{
  fShowLowerBound = value;
  Activate(fChart, sLowerBound, 4, value);
}

void TSimpleTerritoryChartView::SetShowUpperBound(bool value)
{
  fShowUpperBound = value;
  Activate(fChart, sUpperBound, 5, value);
}

void TSimpleTerritoryChartView::SetShowOverage(bool value)
{
  fShowOverage = value;
  Activate(fChart, sOverage, 1, value);
}

void TSimpleTerritoryChartView::SetShowUnderCapacity(bool value)
{
  fShowUnderCapacity = value;
  Activate(fChart, sUnderCapacity, 2, value);
}

void TSimpleTerritoryChartView::SetShowPoints(bool value)
{
  if (value == fShowPoints)
    return;
  fShowPoints = value;
  // The value series is added last, so it is found at the back of the list.
  if (fChart && fChart->SeriesCount() > 0 && fChart->fSeries.back().fKind == TChartSeriesKind::Line) {
    fChart->fSeries.back().fShowMarkers = value;
    fChart->Invalidate();
  }
}

void TSimpleTerritoryChartView::SetShowInRangeCount(bool value)
{
  // The comma expression stores the new flag before testing the chart. The flag is therefore kept
  // even without a chart, and a repaint is asked for when the flag changed and a chart exists.
  if (value != fShowInRangeCount && (fShowInRangeCount = value, fChart))
    fChart->Invalidate();
}

void TSimpleTerritoryChartView::SetShowLowerBoundCount(bool value)
{
  if (value != fShowLowerBoundCount && (fShowLowerBoundCount = value, fChart))
    fChart->Invalidate();
}

void TSimpleTerritoryChartView::SetShowUpperBoundCount(bool value)
{
  if (value != fShowUpperBoundCount && (fShowUpperBoundCount = value, fChart))
    fChart->Invalidate();
}

// --- chart ----------------------------------------------------------------

QString TSimpleTerritoryChartView::Mask() const
{
  // Data fields bring their own number format; the other series are counts. EffectiveSeries has
  // already checked the index against the field list, so GetData gets one in range.
  if (fAlignment && EffectiveSeries() == tdtData)
    return fAlignment->DataDefinition().GetData(EffectiveIndex())->SimpleMask();
  return kCount;
}

QString TSimpleTerritoryChartView::Format(double v) const { return FormatInMask(v, Mask()); }

// The comparisons are strict, so a value equal to a bound counts as in range, in agreement with
// InRange.
TColor TSimpleTerritoryChartView::ValueColor(double v) const
{
  if (!fMultiColored)
    return fColor;
  if (v > fUpperBoundValue)
    return kAbove;
  if (v < fLowerBoundValue)
    return kBelow;
  return kInRange;
}

// Recolours the existing points in place after a change of colour, mode or bounds. The value
// series is number 5, so all six must be there; before that the call has no effect.
void TSimpleTerritoryChartView::ColorValueSeries()
{
  if (!fChart || fChart->SeriesCount() < 6)
    return;
  TChartSeries& s = fChart->Series(sValue);
  s.fColor = fColor;
  s.fColorEachPoint = true;
  s.fColorEachLine = true;
  for (TChartPoint& p : s.fPoints)
    p.fColor = ValueColor(p.fY);
  fChart->Invalidate();
}

// Rebuilds the shaded area above the upper bound from the sorted values. The caller must make sure
// that the chart and its overage series exist. Value i is drawn at x = i + 1, in line with the
// value series.
void TSimpleTerritoryChartView::FillOverage()
{
  TChartSeries& s = fChart->Series(sOverage);
  s.Clear();
  const double upper = fUpperBoundValue;
  for (std::size_t i = 0; i < fValue.size(); ++i) {
    const double v = fValue[i].Value;
    if (v > upper) {
      // Starts the area where the value line crosses the bound, by linear interpolation. With
      // bound 100, a previous value of 80 at x = 3 and a current one of 120 at x = 4, the crossing
      // is 3 + 20 / 40 = 3.5.
      if (i > 0 && fValue[i - 1].Value < upper) {
        const double prev = fValue[i - 1].Value;
        s.Add(double(i) + (upper - prev) / (v - prev), upper);
      }
      s.Add(double(i) + 1, v);
    } else {
      // Values not above the bound become null points, so that the area leaves them out while
      // positions stay aligned.
      s.AddNull(double(i) + 1, v);
    }
  }
  // The origin makes the area fill down to the bound and not to the axis.
  s.fUseOrigin = true;
  s.fOrigin = upper;
  s.fActive = fShowOverage;
  fChart->Invalidate();
}

// Mirror of FillOverage for the low end, with the same requirement on the caller. As the values
// ascend, the low ones come first and the area ends at a crossing instead of starting at one.
void TSimpleTerritoryChartView::FillUnderCapacity()
{
  TChartSeries& s = fChart->Series(sUnderCapacity);
  s.Clear();
  const double lower = fLowerBoundValue;
  for (std::size_t i = 0; i < fValue.size(); ++i) {
    const double v = fValue[i].Value;
    if (v < lower) {
      s.Add(double(i) + 1, v);
      // The crossing is added after the low point so that x keeps rising. With bound 50, a value
      // of 40 at x = 2 and the next of 60 at x = 3, it lies at 2 + 10 / 20 = 2.5.
      if (i + 1 < fValue.size() && fValue[i + 1].Value > lower) {
        const double next = fValue[i + 1].Value;
        s.Add(double(i + 1) + (lower - v) / (next - v), lower);
      }
    } else {
      s.AddNull(double(i) + 1, v);
    }
  }
  s.fUseOrigin = true;
  s.fOrigin = lower;
  s.fActive = fShowUnderCapacity;
  fChart->Invalidate();
}

// Rebuilds the whole chart from the alignment and the settings. Without a chart it returns at
// once, so fValue and the average are not refreshed either.
void TSimpleTerritoryChartView::RenderChart()
{
  if (!fChart)
    return;
  CalculateAverage();
  // Applying the kept percentages again makes the bounds follow the new average. This has to
  // happen before the points are coloured, as ValueColor compares with the bounds.
  SetBoundPercentages(fLowerBoundPercentage, fUpperBoundPercentage);
  // Series are appended below and addressed by position, so the old ones have to go first.
  ClearChartSeries(*fChart);

  TChart& c = *fChart;
  c.fCanvasFontName = QStringLiteral("Oswald");
  c.fLegendVisible = false;
  c.fTitle.clear();
  c.fTitleFont = TChartFont{QStringLiteral("Oswald"), 18, true, kGrey};
  c.fMarksTipSeries = -1;
  const TTerritoryList* list = fAlignment ? &fAlignment->Territory() : nullptr;
  const QString territoryWord = list ? list->TerritoryName() : QString();

  TChartAxisSpec& bottom = c.fBottomAxis;
  bottom.fTitleFont = TChartFont{QStringLiteral("Oswald"), 14, true};
  bottom.fLabelFont.fName = QStringLiteral("Oswald");
  bottom.fLabelFont.fBold = false;
  bottom.fMinimumOffset = bottom.fMaximumOffset = 0;
  bottom.SetAutomatic(true);
  bottom.fLabelFormat = kCount;
  bottom.fPercentLiteral = true;
  bottom.fTitle = list ? list->TerritoryNamePlural() : QString();
  bottom.fGridColor = 0xC0C0C0;
  bottom.fGridStyle = TChartPenStyle::Dot;

  TChartAxisSpec& left = c.fLeftAxis;
  left.fAutomaticMaximum = true;
  // With a zero minimum the automatic lower end is switched off, and the fixed minimum of 0
  // applies.
  left.fAutomaticMinimum = !fZeroMinimum;
  left.fMinimum = 0;
  left.fTitleFont = TChartFont{QStringLiteral("Oswald"), 14, true};
  left.fLabelFont.fName = QStringLiteral("Oswald");
  left.fLabelFont.fBold = false;
  left.fGridColor = 0xC0C0C0;
  left.fGridStyle = TChartPenStyle::Dot;

  // Built as a local object and added at the very end, so that it lands at position sValue behind
  // the five helper series.
  TChartSeries value;
  value.fKind = TChartSeriesKind::Line;
  value.fPenWidth = 2;
  value.fColorEachPoint = true;
  value.fColorEachLine = true;
  value.fMarker = TChartMarker::Diamond;
  value.fMarkerSize = 4;
  value.fShowMarkers = fShowPoints;
  value.fValueFormat = Mask();
  value.fColor = fColor;

  // Without an alignment the list stays empty, so data from an earlier render does not linger.
  fValue.clear();
  const TTerritoryDataType type = EffectiveSeries();
  const std::int32_t index = EffectiveIndex();
  if (list && type != tdtNone) {
    fValue.reserve(std::size_t(list->Count()));
    for (std::int32_t i = 0; i < list->Count(); ++i) {
      const TTerritory& t = *list->GetTerritory(i);
      // The territory ID travels with the value, so a point can still be labelled after sorting.
      fValue.push_back(TTerritoryRecord{TerritoryValue(t, type, index), t.ID()});
    }
    const TAlignmentAccounts& accounts = fAlignment->Account();
    switch (type) {
      case tdtData: {
        const TDataDefinitionElement* field = fAlignment->DataDefinition().GetData(index);
        c.fTitle = field->Name() + " by " + territoryWord;
        left.fTitle = field->Name();
        left.fLabelFormat = field->ExcelMask();
        left.fPercentLiteral = false;
        break;
      }
      case tdtZipCount:
        c.fTitle = fAlignment->Zipcode().ShapeName() + " Count by " + territoryWord;
        left.fTitle = fAlignment->Zipcode().ShapeName() + " Count";
        left.fLabelFormat = kCount;
        left.fPercentLiteral = true;
        break;
      case tdtAccountCount:
        c.fTitle = "Number of " + accounts.AccountPlural() + " by " + territoryWord;
        left.fTitle = "Number of " + accounts.AccountPlural();
        left.fLabelFormat = kCount;
        left.fPercentLiteral = true;
        break;
      case tdtSegmentCount: {
        const QString name = accounts.Segment().GetSegment(index)->Name();
        c.fTitle = name + " Count by " + territoryWord;
        // Segment 0 gets a fixed axis title, while the chart title above still uses the segment's
        // own name.
        left.fTitle = index == 0 ? QStringLiteral("Not Assigned") : name;
        left.fLabelFormat = kCount;
        left.fPercentLiteral = true;
        break;
      }
      default:
        break;
    }
  }
  // The ascending order is what the counts, percentiles, minimum, maximum and both area fills rely
  // on. A stable sort leaves territories with equal values in list order.
  std::stable_sort(fValue.begin(), fValue.end(),
                   [](const TTerritoryRecord& a, const TTerritoryRecord& b) { return a.Value < b.Value; });
  // The x position is the rank, counted from 1.
  for (std::size_t i = 0; i < fValue.size(); ++i)
    value.Add(double(i) + 1, fValue[i].Value, fValue[i].Name,
              fMultiColored ? ValueColor(fValue[i].Value) : clSeriesColor);

  const double n = double(fValue.size());
  // From here the order of additions must follow the series enum: overage, under capacity,
  // average, lower bound, upper bound, value.
  TChartSeries& over = c.AddSeries(TChartSeriesKind::Area);
  over.fColor = LightenColor(kAbove, 0.5);
  over.fOutlineVisible = false;
  over.fClickable = false;
  TChartSeries& under = c.AddSeries(TChartSeriesKind::Area);
  under.fColor = LightenColor(0xCC0000, 0.5);
  under.fOutlineVisible = false;
  under.fClickable = false;
  // Adds a horizontal line from the first rank to the last, at the given height.
  auto flat = [&](double y, int width, TChartPenStyle style, bool active) {
    TChartSeries& s = c.AddSeries(TChartSeriesKind::Line);
    s.fColor = kGrey;
    s.fPenWidth = width;
    s.fPenStyle = style;
    s.Add(1, y);
    s.Add(n, y);
    s.fActive = active;
    // Returning the series plainly would deduce a copy. The wrapper converts back to a reference,
    // so the settings made by the callers below reach the series held by the chart.
    return std::ref(s);
  };
  TChartSeries& average = flat(fAverage, 2, TChartPenStyle::Solid, fShowAverage);
  average.fClickable = false;
  TChartSeries& lowerLine = flat(fLowerBoundValue, 3, TChartPenStyle::Dash, fShowLowerBound);
  lowerLine.fVerticalResizeCursor = true;
  TChartSeries& upperLine = flat(fUpperBoundValue, 3, TChartPenStyle::Dash, fShowUpperBound);
  upperLine.fVerticalResizeCursor = true;
  // The areas can be filled now, because both series exist and fValue is sorted.
  FillOverage();
  FillUnderCapacity();
  c.fSeries.push_back(std::move(value));
  // Set once the value series is in place; until then the index was -1.
  c.fMarksTipSeries = sValue;
  c.Invalidate();
}

// --- statistics -------------------------------------------------------------

TTerritoryRecord TSimpleTerritoryChartView::GetValue(int xIndex) const
{
  // Index 0 is the lowest value and Count() - 1 the highest. Any other index throws instead of
  // reading outside the list.
  if (xIndex < 0 || xIndex >= Count())
    throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(xIndex).toStdString());
  return fValue[std::size_t(xIndex)];
}

// Walks down from the highest value and stops at the first one not above the bound, which is
// correct because the list ascends. For 10, 20, 30, 40 and a bound of 25 it counts 40 and 30 and
// stops at 20, giving 2.
std::int32_t TSimpleTerritoryChartView::UpperBoundCount() const
{
  std::int32_t n = 0;
  for (auto it = fValue.rbegin(); it != fValue.rend() && it->Value > fUpperBoundValue; ++it)
    ++n;
  return n;
}

// Same idea from the low end: 10, 20, 30, 40 with a lower bound of 15 gives 1.
std::int32_t TSimpleTerritoryChartView::LowerBoundCount() const
{
  std::int32_t n = 0;
  for (auto it = fValue.begin(); it != fValue.end() && it->Value < fLowerBoundValue; ++it)
    ++n;
  return n;
}

// Walks down until a value falls below the lower bound, skipping those above the upper one. Both
// bounds are inclusive, so as long as the lower bound is not above the upper, the three counts add
// up to the list size. In the example of 10, 20, 30, 40 with bounds 15 and 25, just 20 is in
// range.
std::int32_t TSimpleTerritoryChartView::InRange() const
{
  std::int32_t n = 0;
  for (auto it = fValue.rbegin(); it != fValue.rend() && it->Value >= fLowerBoundValue; ++it)
    if (it->Value <= fUpperBoundValue)
      ++n;
  return n;
}

// Adds up how far values exceed the upper bound, not the values themselves: 30 and 40 against 25
// give 5 + 15 = 20.
double TSimpleTerritoryChartView::Overage() const
{
  double sum = 0;
  for (const TTerritoryRecord& r : fValue)
    if (r.Value > fUpperBoundValue)
      sum += r.Value - fUpperBoundValue;
  return sum;
}

// Adds up the shortfall below the lower bound as a positive number: 10 against 15 gives 5.
double TSimpleTerritoryChartView::UnderCapacity() const
{
  double sum = 0;
  for (const TTerritoryRecord& r : fValue)
    if (r.Value < fLowerBoundValue)
      sum += fLowerBoundValue - r.Value;
  return sum;
}

// Takes a fraction, so 0.9 means the 90th percentile. If fraction times count is a whole number k,
// the result is the mean of the k-th and the next value; otherwise it is the single value at the
// rounded-down index. Four values at 0.5 average indexes 1 and 2, while five values give 2.5 and
// so index 2. An empty list gives 0.
double TSimpleTerritoryChartView::Percentile(double xPercent) const
{
  const int n = Count();
  if (n == 0)
    return 0;
  const double x = xPercent * n;
  const double k = std::nearbyint(x);
  // The product may miss a whole number by a rounding error, so the test allows a tiny relative
  // tolerance with a fixed floor near zero.
  if (Near(k, x, std::max(std::min(std::abs(k), std::abs(x)) * 1e-12, 1e-12))) {
    // The limits cover the ends: fraction 0 gives the smallest value and 1 the largest.
    const int lo = std::max(0, int(k) - 1), hi = std::min(n - 1, int(k));
    return (fValue[std::size_t(lo)].Value + fValue[std::size_t(hi)].Value) / 2;
  }
  return fValue[std::size_t(std::clamp(int(std::floor(x)), 0, n - 1))].Value;
}

// Divides by the full count, not by count less one, and measures from fAverage, which must
// therefore belong to the current values. The values 2 and 4 with average 3 give 1.
double TSimpleTerritoryChartView::StandardDeviation() const
{
  if (fValue.empty())
    return 0;
  double sum = 0;
  for (const TTerritoryRecord& r : fValue)
    sum += (r.Value - fAverage) * (r.Value - fAverage);
  return std::sqrt(sum / double(fValue.size()));
}

// Fills the statistics without an alignment. It leaves the same state as a render: values
// ascending, the average set, and the bounds derived again from the kept percentages.
void TSimpleTerritoryChartView::SetValuesForTest(std::vector<double> values)
{
  std::stable_sort(values.begin(), values.end());
  fValue.clear();
  for (double v : values)
    fValue.push_back(TTerritoryRecord{v, QString()});
  fAverage = values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
  SetBoundPercentages(fLowerBoundPercentage, fUpperBoundPercentage);
}

// Builds the statistics table of 4 columns by 15 rows from the values of the last render. Without
// a grid there is nothing to do.
void TSimpleTerritoryChartView::SetupGrid()
{
  if (!fGrid)
    return;
  TTableGrid& g = *fGrid;
  g.BeginUpdate();
  TGridLook look = g.Look();
  look.fFontSize = fFontSize;
  look.fFloatingFooter = false;
  g.SetLook(look);
  g.SetSize(4, 15);
  g.SetFixedRows(0);
  // Earlier merges are undone first, so that a repeated call starts from single cells. The three
  // merged group cells cover 5, 3 and 7 rows, which add up to 15.
  g.SplitAllCells();
  g.MergeCells(0, 0, 1, 5);
  g.MergeCells(0, 5, 1, 3);
  g.MergeCells(0, 8, 1, 7);
  const int n = Count();
  const QString plural = fAlignment ? fAlignment->Territory().TerritoryNamePlural() : QString();
  // The group caption is passed just for the first row of each merged block; an empty one leaves
  // the group cell untouched.
  auto row = [&](int r, const QString& group, const QString& caption, const QString& value) {
    if (!group.isEmpty())
      g.SetCell(0, r, group);
    g.SetCell(1, r, caption);
    g.SetCell(2, r, value);
  };
  const QString dash = QStringLiteral("-");
  // The checks on n keep back() and front() from being called on an empty list. The outer
  // percentiles need at least ten values and the median two; below that a dash is shown.
  row(0, QStringLiteral("Percentiles"), QStringLiteral("Maximum"), n == 0 ? dash : Format(fValue.back().Value));
  row(1, QString(), QStringLiteral("90th Percentile"), n < 10 ? dash : Format(Percentile(0.9)));
  row(2, QString(), QStringLiteral("Median"), n < 2 ? dash : Format(Percentile(0.5)));
  row(3, QString(), QStringLiteral("10th Percentile"), n < 10 ? dash : Format(Percentile(0.1)));
  row(4, QString(), QStringLiteral("Minimum"), n == 0 ? dash : Format(fValue.front().Value));
  row(5, QStringLiteral("Statistics"), QStringLiteral("Count"), FormatInMask(n, kCount));
  row(6, QString(), QStringLiteral("Average"), Format(fAverage));
  row(7, QString(), QStringLiteral("Standard Deviation"), Format(StandardDeviation()));
  row(8, QStringLiteral("Quality Scores"), "High " + plural, QString());
  row(9, QString(), plural + " in Range", QString());
  row(10, QString(), "Low " + plural, QString());
  const double p10 = Percentile(0.1);
  // A 10th percentile near zero would make the division useless, so it gives a dash. With
  // percentiles of 90 and 30 the ratio is 3.
  row(11, QString(), QStringLiteral("90:10 Ratio"),
      n < 10 || std::abs(p10) <= 1e-6 ? dash : FormatInMask(Percentile(0.9) / p10, QStringLiteral("#,##0.00")));
  row(12, QString(), QStringLiteral("Overage"), QString());
  row(13, QString(), QStringLiteral("Under Capacity"), QString());
  row(14, QString(), QStringLiteral("Overage & Under Capacity"), QString());
  // The order high, in range, low matches rows 8, 9 and 10. The shares are scaled to 100 before
  // formatting, so 3 of 12 is passed on as 25.
  const std::int32_t counts[3] = {UpperBoundCount(), InRange(), LowerBoundCount()};
  for (int i = 0; i < 3; ++i) {
    g.SetCell(2, 8 + i, FormatInMask(counts[i], kCount));
    g.SetCell(3, 8 + i, n == 0 ? dash : FormatInMask(counts[i] * 100.0 / n, QStringLiteral("#,##0%")));
  }
  g.SetCell(2, 12, Format(Overage()));
  g.SetCell(2, 13, Format(UnderCapacity()));
  g.SetCell(2, 14, Format(UnderCapacity() + Overage()));
  // Columns are sized to their content, so this comes after the last cell is written.
  SizeGridColumns();
  g.EndUpdate();
}

// Expects a grid, which both callers have checked. The two figure columns get 7% extra room and a
// minimum of 50: a fitted width of 100 becomes 107, and one of 40 becomes 50.
void TSimpleTerritoryChartView::SizeGridColumns()
{
  TTableGrid& g = *fGrid;
  g.AutoSizeColumn(0);
  g.AutoSizeColumn(1);
  for (int col = 2; col < 4; ++col) {
    g.AutoSizeColumn(col);
    g.SetColumnWidth(col, std::max(50, int(std::lround(g.ColWidth(col) * 1.07))));
  }
}

// Refreshes the cells that depend on the bounds and leaves percentiles, average and deviation as
// they are. The row numbers must stay in step with SetupGrid. The size check makes sure that the
// layout is in place, and the count check avoids dividing by zero.
void TSimpleTerritoryChartView::UpdateQualityScores()
{
  if (!fGrid || fGrid->ColCount() != 4 || fGrid->RowCount() != 15 || Count() == 0)
    return;
  TTableGrid& g = *fGrid;
  const int n = Count();
  const std::int32_t counts[3] = {UpperBoundCount(), InRange(), LowerBoundCount()};
  for (int i = 0; i < 3; ++i) {
    g.SetCell(2, 8 + i, FormatInMask(counts[i], kCount));
    g.SetCell(3, 8 + i, FormatInMask(counts[i] * 100.0 / n, QStringLiteral("#,##0%")));
  }
  g.SetCell(2, 12, Format(Overage()));
  g.SetCell(2, 13, Format(UnderCapacity()));
  g.SetCell(2, 14, Format(UnderCapacity() + Overage()));
  // New figures may be wider than the old.
  SizeGridColumns();
}

// The order matters: RenderChart fills fValue, and SetupGrid reads it.
void TSimpleTerritoryChartView::SetupView()
{
  RenderChart();
  SetupGrid();
}

// Tests the series alone. An index out of range does not make the view invalid, as EffectiveSeries
// handles it.
bool TSimpleTerritoryChartView::IsValid() const { return std::uint8_t(fChartSeries) != TerritoryDataTypeInvalid; }

// --- data changes -----------------------------------------------------------

void TSimpleTerritoryChartView::ConfigureNumericData(TDataDefinition*, const TDataDefinitionArray& configuration)
{
  // The index refers to a data field just for this series, so the others need no remapping. The
  // fields are set directly and no render is started here.
  if (fChartSeries != tdtData)
    return;
  const std::int32_t index = NewColumnIndex(configuration, fDataIndex);
  // A negative index means that the plotted column is gone, and the view turns to the zip count.
  if (index < 0) {
    fChartSeries = tdtZipCount;
    fDataIndex = 0;
  } else {
    fDataIndex = index;
  }
}

void TSimpleTerritoryChartView::DeleteSegment(TSegment* segment)
{
  if (fChartSeries != tdtSegmentCount || !segment)
    return;
  // Keeps the view on the same segment as positions close up: showing 4 and deleting 2 leaves 3.
  // If the shown segment itself goes, the view changes to the zip count.
  const std::int32_t deleted = segment->Index();
  if (deleted == fDataIndex)
    SetChartSeries(tdtZipCount);
  else if (deleted < fDataIndex)
    --fDataIndex;
}

void TSimpleTerritoryChartView::ExchangeSegments(std::int32_t index1, std::int32_t index2)
{
  if (fChartSeries != tdtSegmentCount)
    return;
  // Follows the shown segment to its new position. Exchanging 1 and 3 while showing 1 moves the
  // index to 3.
  if (fDataIndex == index1)
    SetDataIndex(index2);
  else if (fDataIndex == index2)
    SetDataIndex(index1);
}

// --- persistence ------------------------------------------------------------

void TSimpleTerritoryChartView::Put(TBinaryWriter& s) const
{
  // The order and widths of these writes are the format; Get has to read them back in the same
  // sequence.
  TCustomView::Put(s);
  s.WriteInt32(1);
  s.WriteUInt8(std::uint8_t(fChartSeries));
  s.WriteInt32(fDataIndex);
  s.WriteBool(fShowAverage);
  // Pads the flag before it to the eight-byte block that Get reads in one piece.
  for (int i = 0; i < 7; ++i)
    s.WriteUInt8(0);
  s.WriteBool(fShowUpperBound);
  s.WriteBool(fShowUpperBoundCount);
  s.WriteDouble(fUpperBoundValue);
  s.WriteDouble(fUpperBoundPercentage);
  s.WriteBool(fShowLowerBound);
  s.WriteBool(fShowLowerBoundCount);
  s.WriteDouble(fLowerBoundValue);
  s.WriteDouble(fLowerBoundPercentage);
  s.WriteBool(fShowOverage);
  s.WriteBool(fSyncBounds);
  s.WriteBool(fZeroMinimum);
  s.WriteInt32(std::int32_t(fColor));
  s.WriteBool(fShowInRangeCount);
  s.WriteBool(fMultiColored);
  s.WriteBool(fShowPoints);
  StreamWriteString(s, fFontName);
  s.WriteInt32(fFontSize);
}

void TSimpleTerritoryChartView::Get(TBinaryReader& s)
{
  TCustomView::Get(s);
  // Read to move past the number; the value is not used.
  s.ReadInt32("chart version");
  fChartSeries = TTerritoryDataType(s.ReadUInt8("chart series"));
  fDataIndex = s.ReadInt32("chart data index");
  // The first byte carries the flag and the other seven are skipped.
  std::uint8_t block[8];
  s.ReadBytes(block, sizeof block, "show average");
  fShowAverage = block[0] != 0;
  fShowUpperBound = s.ReadBool("show upper bound");
  fShowUpperBoundCount = s.ReadBool("show upper bound count");
  // Bounds and percentages go straight into the fields. The setters would clamp them against an
  // average that does not belong to the loaded settings yet.
  fUpperBoundValue = s.ReadDouble("upper bound value");
  fUpperBoundPercentage = s.ReadDouble("upper bound percentage");
  fShowLowerBound = s.ReadBool("show lower bound");
  fShowLowerBoundCount = s.ReadBool("show lower bound count");
  fLowerBoundValue = s.ReadDouble("lower bound value");
  fLowerBoundPercentage = s.ReadDouble("lower bound percentage");
  fShowOverage = s.ReadBool("show overage");
  fSyncBounds = s.ReadBool("sync bounds");
  fZeroMinimum = s.ReadBool("zero minimum");
  fColor = TColor(s.ReadInt32("chart colour"));
  fShowInRangeCount = s.ReadBool("show in-range count");
  fMultiColored = s.ReadBool("multi-coloured");
  fShowPoints = s.ReadBool("show points");
  fFontName = StreamReadString(s);
  fFontSize = s.ReadInt32("chart font size");
  // The average is not part of the stream, so it is computed once series and index are known. If
  // both loaded bounds are 0, this also gives them the default of 15% either way.
  CalculateAverage();
}

// The member names are the contract with ReadProperties and must be changed in both places. Unlike
// the binary form, this one includes the average.
void TSimpleTerritoryChartView::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  TCustomView::WriteProperties(w);
  JsonWriteInteger(w, fDataIndex, "Data Index");
  JsonWriteString(w, TerritoryDataTypeName(fChartSeries), "Chart Series");
  JsonWriteBoolean(w, fShowUpperBound, "Show Upper Bound");
  JsonWriteFloat(w, fUpperBoundValue, "Upper Bound Value");
  JsonWriteFloat(w, fUpperBoundPercentage, "Upper Bound Percentage");
  JsonWriteBoolean(w, fShowUpperBoundCount, "Show Upper Bound Count");
  JsonWriteBoolean(w, fShowLowerBound, "Show Lower Bound");
  JsonWriteFloat(w, fLowerBoundValue, "Lower Bound Value");
  JsonWriteFloat(w, fLowerBoundPercentage, "Lower Bound Percentage");
  JsonWriteBoolean(w, fShowLowerBoundCount, "Show Lower Bound Count");
  JsonWriteBoolean(w, fShowAverage, "Show Average");
  JsonWriteFloat(w, fAverage, "Average");
  JsonWriteBoolean(w, fSyncBounds, "Sync Bounds");
  JsonWriteBoolean(w, fZeroMinimum, "Zero Minimum");
  JsonWriteInteger(w, std::int32_t(fColor), "Color");
  JsonWriteBoolean(w, fShowInRangeCount, "Show In-Range Count");
  JsonWriteBoolean(w, fMultiColored, "Multi Colored");
  JsonWriteBoolean(w, fShowOverage, "Show Overage");
  JsonWriteBoolean(w, fShowUnderCapacity, "Show Under Capacity");
  JsonWriteBoolean(w, fShowPoints, "Show Points");
  JsonWriteString(w, fFontName, "Font");
  JsonWriteInteger(w, fFontSize, "Font Size");
  w.EndObject();
}

void TSimpleTerritoryChartView::ReadProperties(const TJsonValue& node)
{
  TCustomView::ReadProperties(node);
  JsonReadInteger(node, fDataIndex, "Data Index");
  if (const TJsonValue* m = JsonMember(node, "Chart Series")) {
    const QString name = JsonValueAsString(*m);
    // A missing or empty name leaves the current series in place.
    if (!name.isEmpty())
      fChartSeries = TerritoryDataTypeFromName(name);
  }
  JsonReadBoolean(node, fShowUpperBound, "Show Upper Bound", false);
  // As in Get, the stored figures bypass the setters, so neither clamping nor syncing alters them
  // while the rest is still being read.
  JsonReadFloat(node, fUpperBoundValue, "Upper Bound Value");
  JsonReadFloat(node, fUpperBoundPercentage, "Upper Bound Percentage");
  JsonReadBoolean(node, fShowUpperBoundCount, "Show Upper Bound Count", false);
  JsonReadBoolean(node, fShowLowerBound, "Show Lower Bound", false);
  JsonReadFloat(node, fLowerBoundValue, "Lower Bound Value");
  JsonReadFloat(node, fLowerBoundPercentage, "Lower Bound Percentage");
  JsonReadBoolean(node, fShowLowerBoundCount, "Show Lower Bound Count", false);
  JsonReadBoolean(node, fShowAverage, "Show Average", false);
  // Taken as stored and not recomputed here; the next render with a chart replaces it.
  JsonReadFloat(node, fAverage, "Average");
  JsonReadBoolean(node, fSyncBounds, "Sync Bounds", false);
  JsonReadBoolean(node, fZeroMinimum, "Zero Minimum", false);
  JsonReadColor(node, fColor, "Color");
  JsonReadBoolean(node, fShowInRangeCount, "Show In-Range Count", false);
  JsonReadBoolean(node, fMultiColored, "Multi Colored", false);
  JsonReadBoolean(node, fShowOverage, "Show Overage", false);
  JsonReadBoolean(node, fShowUnderCapacity, "Show Under Capacity", false);
  JsonReadBoolean(node, fShowPoints, "Show Points", false);
  JsonReadString(node, fFontName, "Font", QString());
  JsonReadInteger(node, fFontSize, "Font Size");
}
