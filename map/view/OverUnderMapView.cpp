/*
 * Colours each territory by how its value for one chosen measure compares with the average over
 * all territories: above an upper bound, below a lower bound, or white in between. SetDataType is
 * the centre of the flow: it recalculates minimum, maximum and average, places both bounds around
 * the new average, informs the legend and marks the view dirty. Each bound exists twice, as a
 * value and as a fraction of the average, and the setters keep the pair in step. The drawing
 * layers then fetch colours through callbacks that read these fields, so the statistics have to be
 * in place before drawing.
 */
#include <algorithm>
#include <cmath>

#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/ThematicMapView.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

TTerritoryMapOverUnder::TTerritoryMapOverUnder(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                                               TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                                               TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                                               TCountryLayer* countryLayer)
    : TMapView(alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer, countryLayer)
{
  fViewType = vtTerritoryOverUnderMap;
  auto legend = std::make_unique<TOverUnderLegend>(alignment, &alignment->DataDefinition(), tdtZipCount, 0, 0, 0,
                                                   fOverColor, fUnderColor, TOnGetMapHeight(), GeoCentersList());
  // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The data
  // type and bound setters below write through it, so it must be set before SetDataType runs.
  fOverUnderLegend = legend.get();
  SetLegend(std::move(legend));
  fShading = true;
  ZipcodeLayer()->SetOnGetTerritoryColor([this](TTerritory* t) { return GetTerritoryColor(t); });
  ZipcodeLayer()->SetOnGetZipcodeColor([this](TZipcode* z) { return GetZipcodeColor(z); });
  ZipcodeLayer()->SetOnGetZipcodeTextColor([this](TZipcode* z) { return GetZipcodeTextColor(z); });
  LockLayer()->SetOnGetLockColor([this](TTerritory* t) { return GetLockColor(t); });
  ZipcodeLayer()->SetDrawMode(zdmTerritories);
  // SetDataType returns early when nothing changes; starting from tdtNone makes the first call
  // below do its full work, including the statistics and default bounds.
  fDataType = tdtNone;
  // Starts on the last numeric column, for example index 2 of three, or on the zip count when
  // there are no numeric columns.
  const int columns = alignment->DataDefinition().NumericCount();
  if (columns > 0)
    SetDataType(tdtData, columns - 1);
  else
    SetDataType(tdtZipCount, 0);
  SetShowDistricts(false);
  if (auto* labels = DistrictLabelLayer())
    labels->SetVisible(false);
  SetShowTerritoryBoundary(false);
}

void TTerritoryMapOverUnder::MarkDirty()
{
  fViewState = msDirty;
  ZipcodeLayer()->SetMapState(msDirty);
}

// Has to follow a change of fDataType or fDataIndex, because the legend is told of the series only
// through these two calls.
void TTerritoryMapOverUnder::PassDataToLegend()
{
  fOverUnderLegend->SetDataType(fDataType);
  fOverUnderLegend->SetDataIndex(fDataIndex);
}

void TTerritoryMapOverUnder::CalculateStatistics()
{
  // The minimum starts far above ordinary values so that the first territory replaces it. With no
  // territories, or with an index past the end of its columns or segments, the method leaves early
  // with minimum 1e20 and maximum and average 0, and the bounds are not touched.
  fMinimum = 1e20;
  fMaximum = 0;
  fAverage = 0;
  const std::vector<TTerritory*>& territories = Alignment()->Territory().List();
  if (territories.empty())
    return;
  if ((fDataType == tdtData && fDataIndex >= Alignment()->DataDefinition().NumericCount()) ||
      (fDataType == tdtSegmentCount && fDataIndex >= Alignment()->Account().Segment().Count()))
    return;
  if (fDataType != tdtNone)
    for (const TTerritory* t : territories) {
      const double v = TerritoryValue(*t, fDataType, fDataIndex);
      fAverage += v;
      fMaximum = std::max(fMaximum, v);
      fMinimum = std::min(fMinimum, v);
    }
  // The empty list has already returned, so the divisor is at least 1.
  fAverage /= double(territories.size());
  // Two bounds of exactly 0 count as not set yet and get the defaults: an average of 200 gives 230
  // and 170. Otherwise a recalculation leaves the bounds where they are.
  if (fUpperBoundValue == 0 && fLowerBoundValue == 0) {
    SetUpperBoundPercentage(0.15);
    SetLowerBoundPercentage(-0.15);
  }
}

// Changes the series but keeps the bounds at the same relative distance from the average. With
// fractions 0.15 and -0.15, going from an average of 200 to one of 50 moves the bounds from 230
// and 170 to 57.5 and 42.5.
void TTerritoryMapOverUnder::SetDataType(TTerritoryDataType type, int index)
{
  if (type == fDataType && index == fDataIndex)
    return;
  // Both fractions are saved first, because CalculateStatistics and the bound setters can
  // overwrite them. A fraction of 0 counts as unset and becomes 15 percent; StoreBound leaves such
  // a 0 behind when the average is about zero.
  const double upper = fUpperBoundPercentage == 0 ? 0.15 : fUpperBoundPercentage;
  const double lower = fLowerBoundPercentage == 0 ? -0.15 : fLowerBoundPercentage;
  fDataIndex = index;
  fDataType = type;
  // The new average must be known before the fractions are turned back into values below.
  CalculateStatistics();
  SetLowerBoundPercentage(lower);
  SetUpperBoundPercentage(upper);
  PassDataToLegend();
  MarkDirty();
}

void TTerritoryMapOverUnder::SetUpperBoundPercentage(double fraction)
{
  // The fraction is stored here as well as in StoreBound, because StoreBound leaves it alone when
  // the resulting value has not changed. For the same reason MarkDirty is called here too.
  fUpperBoundPercentage = fraction;
  SetUpperBoundValue(fAverage * (1 + fraction));
  MarkDirty();
}

void TTerritoryMapOverUnder::SetLowerBoundPercentage(double fraction)
{
  fLowerBoundPercentage = fraction;
  SetLowerBoundValue(fAverage * (1 + fraction));
  MarkDirty();
}

// Shared by both bound setters: stores the value and derives its fraction, so 230 against an
// average of 200 gives 230 / 200 - 1 = 0.15. The result tells the caller whether the legend needs
// the new bound.
bool TTerritoryMapOverUnder::StoreBound(double& bound, double& fraction, double value)
{
  if (!StoreChanged(bound, value))
    return false;
  // An average of about zero has no meaningful ratio, so the fraction becomes 0 instead of the
  // result of a division by nearly nothing.
  fraction = std::abs(fAverage) < 1e-6 ? 0 : value / fAverage - 1;
  MarkDirty();
  return true;
}

void TTerritoryMapOverUnder::SetUpperBoundValue(double value)
{
  if (StoreBound(fUpperBoundValue, fUpperBoundPercentage, value))
    fOverUnderLegend->SetUpperBound(value);
}

void TTerritoryMapOverUnder::SetLowerBoundValue(double value)
{
  if (StoreBound(fLowerBoundValue, fLowerBoundPercentage, value))
    fOverUnderLegend->SetLowerBound(value);
}

void TTerritoryMapOverUnder::SetOverColor(TColor color)
{
  if (!StoreChanged(fOverColor, color))
    return;
  fOverUnderLegend->SetOverColor(color);
  MarkDirty();
}

void TTerritoryMapOverUnder::SetUnderColor(TColor color)
{
  if (!StoreChanged(fUnderColor, color))
    return;
  fOverUnderLegend->SetUnderColor(color);
  MarkDirty();
}

void TTerritoryMapOverUnder::SetShading(bool value)
{
  if (StoreChanged(fShading, value))
    MarkDirty();
}

QString TTerritoryMapOverUnder::Mask() const
{
  return TerritorySeriesMask(&Alignment()->DataDefinition(), fDataType, fDataIndex);
}

bool TTerritoryMapOverUnder::IsLegendValid() const
{
  // The base check is called by its qualified name, so it runs the map view's own version. The
  // legend must be valid as well as the data type.
  return TMapView::IsValid() && fDataType != TerritoryDataTypeInvalid && fOverUnderLegend->IsValid();
}

// The layer draws whole territories in this view, so zip codes get a fixed white with black text
// and the measure shows only through GetTerritoryColor.
TColor TTerritoryMapOverUnder::GetZipcodeColor(TZipcode*) { return clWhite; }
TColor TTerritoryMapOverUnder::GetZipcodeTextColor(TZipcode*) { return clBlack; }

// Both comparisons are strict, so a value equal to a bound stays white. Without shading,
// everything beyond a bound gets the plain over or under colour.
TColor TTerritoryMapOverUnder::GetTerritoryColor(TTerritory* territory)
{
  if (!territory)
    return UnassignedColor();
  const double v = TerritoryValue(*territory, fDataType, fDataIndex);
  if (v > fUpperBoundValue) {
    // The span from bound to maximum is the divisor below; when it is nearly zero the plain colour
    // is used instead.
    if (!fShading || std::abs(fMaximum - fUpperBoundValue) < 1e-6)
      return fOverColor;
    // The lightening runs from almost 0.9 just past the bound down to 0 at the maximum. With
    // maximum 300 and upper bound 230, a value of 265 gives 35 * 0.9 / 70 = 0.45.
    return LightenColor(fOverColor, (fMaximum - v) * 0.9 / (fMaximum - fUpperBoundValue));
  }
  if (v < fLowerBoundValue) {
    if (!fShading || std::abs(fLowerBoundValue - fMinimum) < 1e-6)
      return fUnderColor;
    // Mirrors the upper side: with minimum 100 and lower bound 170, a value of 135 gives 0.45 and
    // the minimum itself gives 0.
    return LightenColor(fUnderColor, (v - fMinimum) * 0.9 / (fLowerBoundValue - fMinimum));
  }
  return clWhite;
}

TColor TTerritoryMapOverUnder::GetLockColor(TTerritory* territory)
{
  const TColor c = GetTerritoryColor(territory);
  // White territories get a fixed grey; other fills get a lighter or darker shade of themselves,
  // depending on whether they are dark.
  return ResolveColor(c) == clWhite ? TColor(0x808080) : ContrastBy(c, 0.7);
}

void TTerritoryMapOverUnder::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  TMapView::ConfigureNumericData(sender, configuration);
  if (fDataType != tdtData)
    return;
  // The configuration holds old column indexes at their new positions. With {2, 0}, a shown column
  // 2 becomes 0, while a shown column 1 is gone and the view falls back to the zip count.
  const auto at = std::find(configuration.begin(), configuration.end(), fDataIndex);
  if (at == configuration.end())
    SetDataType(tdtZipCount, 0);
  else
    fDataIndex = std::int32_t(at - configuration.begin());
  PassDataToLegend();
}

void TTerritoryMapOverUnder::DeleteSegment(TSegment* segment)
{
  TMapView::DeleteSegment(segment);
  if (!segment || fDataType != tdtSegmentCount)
    return;
  // The segment must still report the index it had before its removal. Deleting the shown segment
  // falls back to the zip count; deleting an earlier one moves the shown index down, so 4 becomes
  // 3 when 2 goes.
  if (segment->Index() == fDataIndex) {
    SetDataType(tdtZipCount, 0);
  } else if (segment->Index() < fDataIndex) {
    --fDataIndex;
    PassDataToLegend();
    CalculateStatistics();
  }
}

void TTerritoryMapOverUnder::ExchangeSegments(std::int32_t a, std::int32_t b)
{
  TMapView::ExchangeSegments(a, b);
  if (fDataType != tdtSegmentCount)
    return;
  // Follows the shown segment to its new place. The else matters: a second independent test would
  // find b and swap the index straight back to a.
  if (fDataIndex == a)
    SetDataIndex(b);
  else if (fDataIndex == b)
    SetDataIndex(a);
  PassDataToLegend();
}

void TTerritoryMapOverUnder::Put(TBinaryWriter& stream) const
{
  TMapView::Put(stream);
  // A version number opens this class's part of the record. Get reads the fields in exactly this
  // order and with these widths, so a change here needs the same change there.
  stream.WriteInt32(1);
  stream.WriteInt32(fDataType);
  stream.WriteInt32(fDataIndex);
  stream.WriteInt32(std::int32_t(fOverColor));
  stream.WriteInt32(std::int32_t(fUnderColor));
  for (double v : {fMaximum, fMinimum, fAverage, fUpperBoundValue, fUpperBoundPercentage, fLowerBoundValue,
                   fLowerBoundPercentage})
    stream.WriteDouble(v);
  stream.WriteBool(fShading);
}

void TTerritoryMapOverUnder::Get(TBinaryReader& stream)
{
  TMapView::Get(stream);
  stream.ReadInt32("over-under map version");
  // The version is read only to move past it. The data type is taken from the low byte of its
  // 32-bit field.
  fDataType = TTerritoryDataType(stream.ReadInt32("over-under data type") & 0xFF);
  fDataIndex = stream.ReadInt32("over-under data index");
  fOverColor = TColor(stream.ReadInt32("over colour"));
  fUnderColor = TColor(stream.ReadInt32("under colour"));
  // Statistics and bounds are restored as stored, straight into the fields. Going through the
  // setters would derive the fractions again from whatever average was loaded at that moment.
  fMaximum = stream.ReadDouble("over-under maximum");
  fMinimum = stream.ReadDouble("over-under minimum");
  fAverage = stream.ReadDouble("over-under average");
  fUpperBoundValue = stream.ReadDouble("upper bound value");
  fUpperBoundPercentage = stream.ReadDouble("upper bound percentage");
  fLowerBoundValue = stream.ReadDouble("lower bound value");
  fLowerBoundPercentage = stream.ReadDouble("lower bound percentage");
  fShading = stream.ReadBool("shading flag");
}

void TTerritoryMapOverUnder::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  // The base adds its members to the object opened above, so opening and closing stay in this
  // method.
  TMapView::WriteProperties(writer);
  JsonWriteString(writer, TerritoryDataTypeName(fDataType), "Data Type");
  JsonWriteInteger(writer, fDataIndex, "Data Index");
  JsonWriteInteger(writer, std::int32_t(fOverColor), "Over Color");
  JsonWriteInteger(writer, std::int32_t(fUnderColor), "Under Color");
  JsonWriteFloat(writer, fMaximum, "Maximum");
  JsonWriteFloat(writer, fMinimum, "Minimum");
  JsonWriteFloat(writer, fAverage, "Average");
  JsonWriteFloat(writer, fUpperBoundValue, "Upper Bound Value");
  JsonWriteFloat(writer, fUpperBoundPercentage, "Upper Bound Percentage");
  JsonWriteFloat(writer, fLowerBoundValue, "Lower Bound Value");
  JsonWriteFloat(writer, fLowerBoundPercentage, "Lower Bound Percentage");
  JsonWriteBoolean(writer, fShading, "Shading");
  writer.Key("Over-Under Legend");
  fOverUnderLegend->WriteProperties(writer);
  writer.EndObject();
}

void TTerritoryMapOverUnder::ReadProperties(const TJsonValue& node)
{
  TMapView::ReadProperties(node);
  ReadTerritoryDataType(node, fDataType, "Data Type");
  JsonReadInteger(node, fDataIndex, "Data Index");
  JsonReadColor(node, fOverColor, "Over Color");
  JsonReadColor(node, fUnderColor, "Under Color");
  JsonReadFloat(node, fMaximum, "Maximum");
  JsonReadFloat(node, fMinimum, "Minimum");
  JsonReadFloat(node, fAverage, "Average");
  JsonReadFloat(node, fUpperBoundValue, "Upper Bound Value");
  JsonReadFloat(node, fUpperBoundPercentage, "Upper Bound Percentage");
  JsonReadFloat(node, fLowerBoundValue, "Lower Bound Value");
  JsonReadFloat(node, fLowerBoundPercentage, "Lower Bound Percentage");
  JsonReadBoolean(node, fShading, "Shading", false);
  if (const TJsonValue* legend = JsonReadObject(node, "Over-Under Legend"))
    fOverUnderLegend->ReadProperties(*legend);
}
