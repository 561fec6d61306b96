/*
 * Fills zip codes with the colour of their territory and, while the hot spot is on, lightens each
 * one by how far its measure lies below the territory's largest. This takes two steps per draw:
 * the zip code layer first calls PrepareHotspot, which leaves the largest measure in each dirty
 * territory's TagValue, and then asks GetZipcodeColor for each fill. Both steps use HotspotValue,
 * so they compare like with like. The hot spot's index refers to a segment or a data column, and
 * is adjusted when those are deleted, swapped or rearranged.
 */
#include "map/view/TerritoryMapView.h"

#include <algorithm>
#include <cmath>

#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/ZipcodeLayer.h"
#include "model/Account.h"
#include "model/ParallelLoop.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// The position in this array is the numeric value of the enumerator, in both directions of the
// conversion, so a new measure must be added at the same place in both.
const char* const kHotSpotVariableNames[] = {"hvAccounts", "hvSegment", "hvData"};

// Leaves the value untouched and returns false for an unknown name, so the caller chooses the
// fallback.
bool HotSpotVariableOf(const QString& name, THotSpotVariable& value)
{
  for (int i = 0; i < 3; ++i)
    if (name == QLatin1String(kHotSpotVariableNames[i])) {
      value = THotSpotVariable(i);
      return true;
    }
  return false;
}

} // namespace

QString HotSpotVariableName(THotSpotVariable value)
{
  // Limits the index to the last entry, so a value beyond the enumeration, such as 7, yields
  // "hvData" instead of reading past the array.
  return QString::fromLatin1(kHotSpotVariableNames[std::min<int>(value, hvData)]);
}

TTerritoryMapView::TTerritoryMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                                     TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                                     TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                                     TCountryLayer* countryLayer)
    : TLevelMapView(svTerritoryMap, alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer, countryLayer)
{
  fViewType = vtTerritoryMap;
  ZipcodeLayer()->SetOnGetTerritoryColor([this](TTerritory* t) { return GetTerritoryColor(t); });
  ZipcodeLayer()->SetOnGetZipcodeColor([this](TZipcode* z) { return GetZipcodeColor(z); });
  ZipcodeLayer()->SetOnGetZipcodeTextColor([this](TZipcode* z) { return GetZipcodeTextColor(z); });
  // This must run before the zip codes are coloured, because GetZipcodeColor reads the TagValue it
  // fills in.
  ZipcodeLayer()->SetOnBeforeDraw([this](TMapLayer*) { PrepareHotspot(); });
  ZipcodeLayer()->SetDrawMode(zdmBoth);
  LockLayer()->SetOnGetLockColor([this](TTerritory* t) { return GetLockColor(t); });
  SetShowDistricts(false);
  SetShowTerritoryBoundary(false);
  if (auto* labels = DistrictLabelLayer())
    labels->SetVisible(false);
  if (auto* labels = TerritoryLabelLayer())
    labels->SetVisible(true);
  SetShowCenters(false);
  SetShowTerritoryCenters(true);
  Legend()->CentersLegend().SetCentersVisible({});
}

void TTerritoryMapView::SetShowHotspot(bool value)
{
  if (value == fShowHotspot)
    return;
  fShowHotspot = value;
  fViewState = msDirty;
  // Hot-spot shading differs between zip codes of one territory, so a fill per territory cannot
  // show it.
  ZipcodeLayer()->SetDrawMode(value ? zdmZips : zdmBoth);
}

// The two belong together: the index is a segment for hvSegment and a numeric column for hvData,
// and hvAccounts does not use it.
void TTerritoryMapView::SetHotspot(THotSpotVariable variable, std::int32_t index)
{
  fHotspotVariable = variable;
  fHotspotIndex = index;
}

void TTerritoryMapView::SetHotspotContrast(double value)
{
  if (value == fHotspotContrast)
    return;
  fHotspotContrast = std::clamp(value, 0.0, 1.0);
}

double TTerritoryMapView::HotspotValue(const TZipcode* zipcode) const
{
  switch (fHotspotVariable) {
  case hvAccounts:
    return zipcode->Accounts().Count();
  case hvSegment: {
    int n = 0;
    for (const TZipAccounts::TEntry& entry : zipcode->Accounts().Entries())
      if (entry.fAccount && entry.fAccount->SegmentIndex() == fHotspotIndex)
        ++n;
    return n;
  }
  case hvData:
    return zipcode->GetNumbericData(fHotspotIndex) + zipcode->GetAccountData(fHotspotIndex);
  }
  // Reached only if the variable holds none of the three enumerators.
  return 0;
}

void TTerritoryMapView::PrepareHotspot()
{
  if (!fShowHotspot || !Alignment())
    return;
  const std::vector<TTerritory*>& territories = Alignment()->Territory().List();
  // Each iteration writes only the TagValue of its own territory, which the parallel run depends
  // on. Keep anything shared between territories out of this body.
  ParallelForEach(std::int32_t(territories.size()), [&](std::int32_t i) {
    TTerritory* t = territories[std::size_t(i)];
    // The return ends this iteration only; a territory that is not dirty keeps the largest value
    // from an earlier draw.
    if (!t->Dirty())
      return;
    // Starts far below ordinary measures, so that a territory whose values are all negative still
    // gets its true largest. One without zip codes keeps -1e20.
    double largest = -1e20;
    for (TZipcode* z : t->Zipcodes())
      largest = std::max(largest, HotspotValue(z));
    t->SetTagValue(largest);
  });
}

TColor TTerritoryMapView::GetZipcodeColor(TZipcode* zipcode)
{
  TTerritory* t = zipcode->Territory();
  if (!t)
    return TMapView::UnassignedColor();
  if (!fShowHotspot)
    return t->Color();
  const double largest = t->TagValue();
  // With a largest value of about zero there is nothing to divide by, and every zip code of the
  // territory gets the full contrast.
  double contrast = fHotspotContrast;
  if (std::fabs(largest) > 1e-6)
    contrast = fHotspotContrast * (largest - HotspotValue(zipcode)) / largest;
  return LightenColor(t->Color(), contrast);
}

TColor TTerritoryMapView::GetZipcodeTextColor(TZipcode* zipcode)
{
  if (TTerritory* t = zipcode->Territory())
    return t->TextColor();
  // Zip codes without a territory get text in a darker shade of their own fill.
  return DarkenColor(TMapView::UnassignedColor(), 0.7);
}

TColor TTerritoryMapView::GetTerritoryColor(TTerritory* territory)
{
  return territory ? territory->Color() : TMapView::UnassignedColor();
}

TColor TTerritoryMapView::GetLockColor(TTerritory* territory)
{
  return territory ? territory->TextColor() : RGBColor(128, 128, 128);
}

void TTerritoryMapView::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  TMapView::ConfigureNumericData(sender, configuration);
  if (fHotspotVariable != hvData)
    return;
  // Finds the new position of the old column: with {3, 1}, index 3 becomes 0 and 1 stays 1. If the
  // column was dropped, the hot spot goes off through its setter, so the draw mode changes too.
  const auto at = std::find(configuration.begin(), configuration.end(), fHotspotIndex);
  if (at == configuration.end()) {
    SetShowHotspot(false);
    fHotspotVariable = hvAccounts;
  } else {
    fHotspotIndex = std::int32_t(at - configuration.begin());
  }
}

void TTerritoryMapView::DeleteSegment(TSegment* segment)
{
  TMapView::DeleteSegment(segment);
  if (fHotspotVariable != hvSegment)
    return;
  // Without its segment the measure falls back to the number of accounts. If an earlier segment
  // goes, the index moves down by one to stay on the same segment.
  if (segment->Index() == fHotspotIndex)
    fHotspotVariable = hvAccounts;
  else if (segment->Index() < fHotspotIndex)
    --fHotspotIndex;
}

void TTerritoryMapView::ExchangeSegments(std::int32_t a, std::int32_t b)
{
  TMapView::ExchangeSegments(a, b);
  if (fHotspotVariable != hvSegment)
    return;
  // The index follows its segment to the other position; the else prevents a second swap back.
  if (fHotspotIndex == a)
    fHotspotIndex = b;
  else if (fHotspotIndex == b)
    fHotspotIndex = a;
}

void TTerritoryMapView::Put(TBinaryWriter& stream) const
{
  TMapView::Put(stream);
  stream.WriteInt32(1);
  stream.WriteBool(fShowHotspot);
  stream.WriteInt32(fHotspotIndex);
  stream.WriteDouble(fHotspotContrast);
  stream.WriteUInt8(fHotspotVariable);
}

void TTerritoryMapView::Get(TBinaryReader& stream)
{
  TMapView::Get(stream);
  stream.ReadInt32("territory map version");
  // Uses the setter so that the layer's draw mode agrees with the loaded flag.
  SetShowHotspot(stream.ReadBool("show hot spot"));
  fHotspotIndex = stream.ReadInt32("hot spot index");
  fHotspotContrast = stream.ReadDouble("hot spot contrast");
  const std::uint8_t variable = stream.ReadUInt8("hot spot variable");
  // A byte beyond the last enumerator becomes hvAccounts, so the field holds a known measure after
  // loading.
  fHotspotVariable = variable <= hvData ? THotSpotVariable(variable) : hvAccounts;
}

void TTerritoryMapView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TMapView::WriteProperties(writer);
  JsonWriteBoolean(writer, fShowHotspot, "Show Hotspot");
  JsonWriteString(writer, HotSpotVariableName(fHotspotVariable), "Hotspot Type");
  JsonWriteInteger(writer, fHotspotIndex, "Hotspot Index");
  JsonWriteFloat(writer, fHotspotContrast, "Hotspot Contrast");
  WriteSegmentLegend(writer);
  writer.EndObject();
}

void TTerritoryMapView::ReadProperties(const TJsonValue& node)
{
  TMapView::ReadProperties(node);
  bool show = false;
  JsonReadBoolean(node, show, "Show Hotspot", false);
  SetShowHotspot(show);
  QString type;
  JsonReadString(node, type, "Hotspot Type", QString());
  // An empty name leaves the current measure in place. An unknown one selects hvAccounts with
  // index 0, and this happens before the index member is read.
  if (!type.isEmpty() && !HotSpotVariableOf(type, fHotspotVariable)) {
    fHotspotVariable = hvAccounts;
    fHotspotIndex = 0;
  }
  JsonReadInteger(node, fHotspotIndex, "Hotspot Index");
  JsonReadFloat(node, fHotspotContrast, "Hotspot Contrast");
  ReadSegmentLegend(node);
}
