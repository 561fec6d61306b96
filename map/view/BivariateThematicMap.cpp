/*
 * Colours each territory by two data series at once: each series has a divide, and the side of
 * both divides a territory falls on picks one of four colours. The setters keep the fields and the
 * legend in step and then mark the picture dirty, while the zip-code layer asks back for colours
 * through callbacks set in the constructor. Choosing a series puts its divide at the median over
 * all territories. Column and segment edits renumber the stored indexes so that each axis stays on
 * its data, or falls back to the zip code count when that data is gone.
 */
#include <algorithm>

#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/ThematicMapView.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"

namespace {
// Upper case of the ASCII letters only.
QString AsciiUpper(const QString& text)
{
  QString upper = text;
  for (QChar& c : upper)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(c.unicode() - 'a' + 'A');
  return upper;
}
}  // namespace

TBivariateThematicMap::TBivariateThematicMap(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                                             TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                                             TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                                             TCountryLayer* countryLayer)
    : TMapView(alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer, countryLayer)
{
  fViewType = vtBivariateTerritory;
  auto legend = std::make_unique<TBivariateLegend>(alignment, &alignment->DataDefinition(), tdtNone, tdtNone, 0, 0,
                                                   0, 0, fHiHi, fHiLo, fLoHi, fLoLo, TOnGetMapHeight(),
                                                   GeoCentersList());
  // SetLegend takes over the pointer, so this raw copy is kept for later updates. It must be set
  // before the series and colour setters below, which write through it.
  fBivariateLegend = legend.get();
  SetLegend(std::move(legend));
  SetDefaultXSeries();
  SetDefaultYSeries();
  SetHiHiColor(clWhite);
  SetLoLoColor(clWhite);
  SetLoHiColor(0xC5EBCC);
  SetHiLoColor(0x7280FB);
  // The callbacks capture this, so the layers must not call them once this map is destroyed.
  ZipcodeLayer()->SetOnGetTerritoryColor([this](TTerritory* t) { return GetTerritoryColor(t); });
  ZipcodeLayer()->SetOnGetZipcodeColor([this](TZipcode* z) { return GetZipcodeColor(z); });
  ZipcodeLayer()->SetOnGetZipcodeTextColor([this](TZipcode* z) { return GetZipcodeTextColor(z); });
  LockLayer()->SetOnGetLockColor([this](TTerritory* t) { return GetLockColor(t); });
  ZipcodeLayer()->SetDrawMode(zdmTerritories);
  SetShowDistricts(false);
  if (auto* labels = DistrictLabelLayer())
    labels->SetVisible(false);
  SetShowTerritoryBoundary(false);
  SetShowTerritoryCenters(true);
}

// Both states are set: the view's own and that of the zip-code layer, which holds the territory
// fills.
void TBivariateThematicMap::MarkDirty()
{
  fViewState = msDirty;
  ZipcodeLayer()->SetMapState(msDirty);
}

// Sorts the values of all territories in fDataList, which each call overwrites. An even count
// averages the middle two: 1, 2, 4, 9 gives (2 + 4) / 2 = 3. An odd count takes the middle one: 1,
// 5, 9 gives 5. Without territories the result is 0.
double TBivariateThematicMap::Median(TTerritoryDataType series, int index)
{
  const std::vector<TTerritory*>& territories = Alignment()->Territory().List();
  fDataList.clear();
  for (const TTerritory* t : territories)
    fDataList.push_back(TerritoryValue(*t, series, index));
  const std::size_t n = fDataList.size();
  if (n == 0)
    return 0;
  std::sort(fDataList.begin(), fDataList.end());
  return n % 2 == 0 ? (fDataList[n / 2 - 1] + fDataList[n / 2]) / 2 : fDataList[n / 2];
}

QString TBivariateThematicMap::SeriesTitle(TTerritoryDataType series, int index) const
{
  return TerritorySeriesTitle(Alignment(), &Alignment()->DataDefinition(), series, index, false);
}

QString TBivariateThematicMap::XMask() const
{
  return TerritorySeriesMask(&Alignment()->DataDefinition(), fXSeries, fXIndex);
}

QString TBivariateThematicMap::YMask() const
{
  return TerritorySeriesMask(&Alignment()->DataDefinition(), fYSeries, fYIndex);
}

// Returns the first numeric column whose name contains the keyword, or -1. Only the name is
// converted, so the keyword must already be in upper case.
int TBivariateThematicMap::ColumnWith(const char* keyword) const
{
  const TDataDefinition& dd = Alignment()->DataDefinition();
  for (int i = 0; i < dd.NumericCount(); ++i)
    if (AsciiUpper(dd.GetData(i)->Name()).contains(QLatin1String(keyword)))
      return i;
  return -1;
}

void TBivariateThematicMap::SetDefaultXSeries()
{
  // Keyword order outranks column order: with the columns "Calls" and "Potential", the first
  // keyword already finds column 1, and "CALL" is never tried.
  for (const char* keyword : {"POTENTIAL", "CLAIM", "CALL", "WORK"})
    if (const int column = ColumnWith(keyword); column >= 0) {
      SetXDataType(tdtData, column);
      return;
    }
  SetXDataType(tdtZipCount, 0);
}

void TBivariateThematicMap::SetDefaultYSeries()
{
  const int column = ColumnWith("SALES");
  if (column >= 0)
    SetYDataType(tdtData, column);
  else
    SetYDataType(tdtZipCount, 0);
}

void TBivariateThematicMap::SetXDataType(TTerritoryDataType series, int index)
{
  // Choosing the same series again returns here, so a divide the user has moved is not put back to
  // the median. The index counts too, since two data columns share the series tdtData.
  if (series == fXSeries && index == fXIndex)
    return;
  fXSeries = series;
  fXIndex = index;
  fXMedian = Median(series, index);
  // A divide set for the old series means nothing on the new scale, so it restarts at the median.
  fXDivide = fXMedian;
  fBivariateLegend->SetXDataType(series, index);
  fBivariateLegend->SetXDivide(fXDivide);
  MarkDirty();
}

void TBivariateThematicMap::SetYDataType(TTerritoryDataType series, int index)
{
  if (series == fYSeries && index == fYIndex)
    return;
  fYSeries = series;
  fYIndex = index;
  fYMedian = Median(series, index);
  fYDivide = fYMedian;
  fBivariateLegend->SetYDataType(series, index);
  fBivariateLegend->SetYDivide(fYDivide);
  MarkDirty();
}

void TBivariateThematicMap::SetXDivide(double value)
{
  // Returning on an unchanged value avoids a needless redraw. The median is left alone, so it can
  // differ from the divide from here on.
  if (!StoreChanged(fXDivide, value))
    return;
  fBivariateLegend->SetXDivide(value);
  MarkDirty();
}

void TBivariateThematicMap::SetYDivide(double value)
{
  if (!StoreChanged(fYDivide, value))
    return;
  fBivariateLegend->SetYDivide(value);
  MarkDirty();
}

void TBivariateThematicMap::SetHiHiColor(TColor color)
{
  if (!StoreChanged(fHiHi, color))
    return;
  fBivariateLegend->SetHiHiColor(color);
  MarkDirty();
}

void TBivariateThematicMap::SetHiLoColor(TColor color)
{
  if (!StoreChanged(fHiLo, color))
    return;
  fBivariateLegend->SetHiLoColor(color);
  MarkDirty();
}

void TBivariateThematicMap::SetLoHiColor(TColor color)
{
  if (!StoreChanged(fLoHi, color))
    return;
  fBivariateLegend->SetLoHiColor(color);
  MarkDirty();
}

void TBivariateThematicMap::SetLoLoColor(TColor color)
{
  if (!StoreChanged(fLoLo, color))
    return;
  fBivariateLegend->SetLoLoColor(color);
  MarkDirty();
}

// Fills are drawn by territory, so these ignore their argument and return a constant.
TColor TBivariateThematicMap::GetZipcodeColor(TZipcode*) { return clBlack; }
TColor TBivariateThematicMap::GetZipcodeTextColor(TZipcode*) { return clBlack; }
TColor TBivariateThematicMap::GetDistrictColor(TCustomDistrict*) { return clBlack; }

TColor TBivariateThematicMap::GetTerritoryColor(TTerritory* territory)
{
  // No territory means unassigned, and there are no values to compare with the divides.
  if (!territory)
    return UnassignedColor();
  const TBivariateCell cell = BivariateCellOf(TerritoryValue(*territory, fXSeries, fXIndex),
                                              TerritoryValue(*territory, fYSeries, fYIndex), fXDivide, fYDivide);
  return BivariateCellColor(cell, fHiHi, fHiLo, fLoHi, fLoLo);
}

TColor TBivariateThematicMap::GetLockColor(TTerritory* territory)
{
  const TColor c = GetTerritoryColor(territory);
  // A white cell gets a fixed grey instead of a contrast colour; the high-high and low-low cells
  // start out white. The comparison needs the resolved colour, while ContrastBy receives the
  // original one.
  return ResolveColor(c) == clWhite ? TColor(0x808080) : ContrastBy(c, 0.7);
}

void TBivariateThematicMap::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  TMapView::ConfigureNumericData(sender, configuration);
  auto configure = [&](TTerritoryDataType series, std::int32_t& index, auto setType, auto passToLegend) {
    if (series != tdtData)
      return;
    // The configuration holds the old column number at each new position. With {2, 0}, an axis on
    // column 2 moves to index 0, and one on column 1 is not found and changes to the zip code
    // count.
    const auto at = std::find(configuration.begin(), configuration.end(), index);
    if (at == configuration.end())
      setType(tdtZipCount, 0);
    else
      index = std::int32_t(at - configuration.begin());
    passToLegend();
  };
  configure(
      fXSeries, fXIndex, [this](TTerritoryDataType s, int i) { SetXDataType(s, i); },
      [this] { fBivariateLegend->SetXDataType(fXSeries, fXIndex); });
  configure(
      fYSeries, fYIndex, [this](TTerritoryDataType s, int i) { SetYDataType(s, i); },
      [this] { fBivariateLegend->SetYDataType(fYSeries, fYIndex); });
}

void TBivariateThematicMap::DeleteSegment(TSegment* segment)
{
  TMapView::DeleteSegment(segment);
  if (!segment)
    return;
  // The index is read after the base class has run, so the segment must still exist then and keep
  // its old number.
  const int deleted = segment->Index();
  if (fXSeries == tdtSegmentCount) {
    if (deleted == fXIndex)
      SetXDataType(tdtZipCount, 0);
    else if (deleted < fXIndex)
      fBivariateLegend->SetXDataType(fXSeries, --fXIndex);
  }
  if (fYSeries == tdtSegmentCount) {
    if (deleted == fYIndex)
      SetYDataType(tdtZipCount, 0);
    else if (deleted < fYIndex)
      fBivariateLegend->SetYDataType(fYSeries, --fYIndex);
  }
}

void TBivariateThematicMap::ExchangeSegments(std::int32_t a, std::int32_t b)
{
  TMapView::ExchangeSegments(a, b);
  // The axis follows its segment to the new place: exchanging 1 and 4 turns index 4 into 1 and
  // leaves 2 alone.
  auto swap = [a, b](std::int32_t& index) {
    if (index == a)
      index = b;
    else if (index == b)
      index = a;
  };
  if (fXSeries == tdtSegmentCount) {
    swap(fXIndex);
    fBivariateLegend->SetXDataType(fXSeries, fXIndex);
  }
  if (fYSeries == tdtSegmentCount) {
    swap(fYIndex);
    fBivariateLegend->SetYDataType(fYSeries, fYIndex);
  }
}

TBivariateMembers TBivariateThematicMap::Members()
{
  return {fXSeries, fXIndex, fYSeries, fYIndex, fXDivide, fYDivide, fHiHi, fHiLo, fLoHi, fLoLo};
}

void TBivariateThematicMap::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TMapView::WriteProperties(writer);
  // The cast is needed because Members is not const, as reading uses it to fill the same fields.
  const_cast<TBivariateThematicMap*>(this)->Members().Write(writer);
  writer.Key("Bivariate Legend");
  fBivariateLegend->WriteProperties(writer);
  writer.EndObject();
}

void TBivariateThematicMap::ReadProperties(const TJsonValue& node)
{
  TMapView::ReadProperties(node);
  // This bypasses the setters, which would reset the divides just read to the medians.
  Members().Read(node);
  if (const TJsonValue* legend = JsonReadObject(node, "Bivariate Legend"))
    fBivariateLegend->ReadProperties(*legend);
  // Medians are not among the members read, so they are computed again from the current
  // territories, after the series and indexes are known.
  fXMedian = Median(fXSeries, fXIndex);
  fYMedian = Median(fYSeries, fYIndex);
}
