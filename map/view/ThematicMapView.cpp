/*
 * Colours a map by sorting values into the categories of a style, for zip codes in one concrete
 * view and for territories in the other. The shared base registers colour callbacks, keeps the
 * data type and index, and passes changes of them to the style. Each concrete constructor picks
 * its draw mode and then calls Construct with its own style and legend type, which has to happen
 * before the view is drawn or saved, since the colour methods and Put use the style directly. In
 * the saved forms the base writes the common part and the concrete view adds its own.
 */
#include "map/view/ThematicMapView.h"

#include <algorithm>

#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

// Gives a shade that stands out from the fill: dark colours are lightened and light ones darkened,
// both by t.
TColor ContrastBy(TColor c, double t) { return IsDarkColor(c) ? LightenColor(c, t) : DarkenColor(c, t); }

TThematicMapView::TThematicMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                                   TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                                   TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                                   TCountryLayer* countryLayer)
    : TMapView(alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer, countryLayer)
{
  // The lambdas call virtual methods, and they run only when a layer asks for a colour, so they
  // reach the overrides of the concrete view even though the base constructor sets them up.
  ZipcodeLayer()->SetOnGetTerritoryColor([this](TTerritory* t) { return GetTerritoryColor(t); });
  ZipcodeLayer()->SetOnGetZipcodeColor([this](TZipcode* z) { return GetZipcodeColor(z); });
  ZipcodeLayer()->SetOnGetZipcodeTextColor([this](TZipcode* z) { return GetZipcodeTextColor(z); });
  LockLayer()->SetOnGetLockColor([this](TTerritory* t) { return GetLockColor(t); });
}

// Second half of construction, called from the concrete constructors because only they know the
// style and legend type. The view owns the style; the legend receives a plain pointer to it.
void TThematicMapView::Construct(std::unique_ptr<TThematicStyle> style, TThematicLegendType legendType)
{
  // The style comes first, because SetDataType forwards the selection to it and the legend below
  // needs its address.
  fStyle = std::move(style);
  // Differs from either choice below, so SetDataType does not return early and the style does
  // receive the first selection.
  fDataType = zdtNone;
  const int columns = Alignment()->DataDefinition().NumericCount();
  if (columns > 0)
    SetDataType(zdtData, columns - 1);
  else
    SetDataType(zdtSegmentCount, -1);
  auto legend = std::make_unique<TThematicLegend>(legendType, Alignment(), fStyle.get(),
                                                  &Alignment()->DataDefinition(), TOnGetMapHeight(),
                                                  GeoCentersList());
  // Taken before the move, which empties the unique_ptr; the legend members are later read and
  // written through this pointer.
  fThematicLegend = legend.get();
  SetLegend(std::move(legend));
  SetShowLocked(false);
  SetShowAccounts(false);
  SetShowDistricts(false);
  if (auto* labels = DistrictLabelLayer())
    labels->SetVisible(false);
  SetShowPointZips(false);
  SetShowTerritoryBoundary(false);
  if (auto* labels = TerritoryLabelLayer())
    labels->SetVisible(false);
  if (auto* reps = RepLayer())
    reps->SetVisible(false);
  SetShowTerritoryCenters(true);
}

// Covers both the map and the legend, since a different series changes what each of them shows.
void TThematicMapView::MarkDirty()
{
  SetViewState(msDirty);
  InvalidateLegend();
}

void TThematicMapView::SetDataType(TThematicDataType type, int index)
{
  if (type == fDataType && index == fDataIndex)
    return;
  fDataType = type;
  fDataIndex = index;
  // The style keeps a selection of its own, so it must get the same type and index as the view.
  // The test allows for a call before Construct has set it.
  if (fStyle)
    fStyle->SetDataType(type, index);
  MarkDirty();
}

void TThematicMapView::SetDataIndex(int index)
{
  if (index == fDataIndex)
    return;
  fDataIndex = index;
  if (fStyle)
    fStyle->SetDataIndex(index);
  MarkDirty();
}

bool TThematicMapView::IsValid() const
{
  // An empty name marks a data type that is not known. The style's pointer is tested before its
  // own data type is checked the same way.
  return TMapView::IsValid() && !ThematicDataTypeName(fDataType).isEmpty() && fStyle &&
         !ThematicDataTypeName(fStyle->DataType()).isEmpty();
}

void TThematicMapView::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  TMapView::ConfigureNumericData(sender, configuration);
  if (fDataType == zdtData) {
    // Looks up the old column and takes its position as the new index, so {0, 2} turns 2 into 1. A
    // dropped column switches the view to the segment count with index -1.
    const auto at = std::find(configuration.begin(), configuration.end(), fDataIndex);
    if (at == configuration.end())
      SetDataType(zdtSegmentCount, -1);
    else
      SetDataIndex(int(at - configuration.begin()));
  } else if (fDataType == zdtSegmentCount && fDataIndex >= Alignment()->Account().Segment().Count()) {
    SetDataIndex(-1);
  }
}

void TThematicMapView::DeleteSegment(TSegment* segment)
{
  TMapView::DeleteSegment(segment);
  if (!segment || fDataType != zdtSegmentCount)
    return;
  // Deleting the shown segment resets the index to -1. Deleting an earlier one lowers it, for
  // example from 5 to 4 when 3 goes, so the same segment stays shown. The setter passes the change
  // on to the style.
  if (segment->Index() == fDataIndex)
    SetDataIndex(-1);
  else if (segment->Index() < fDataIndex)
    SetDataIndex(fDataIndex - 1);
}

void TThematicMapView::ExchangeSegments(std::int32_t a, std::int32_t b)
{
  TMapView::ExchangeSegments(a, b);
  if (fDataType != zdtSegmentCount)
    return;
  // Keeps the same segment on display after the swap. Only one branch may run, or the index would
  // return to where it began.
  if (fDataIndex == a)
    SetDataIndex(b);
  else if (fDataIndex == b)
    SetDataIndex(a);
}

void TThematicMapView::Put(TBinaryWriter& stream) const
{
  TMapView::Put(stream);
  // The style's own record follows directly after these three integers, so Get has to consume them
  // all before it calls the style.
  stream.WriteInt32(1);
  stream.WriteInt32(fDataType);
  stream.WriteInt32(fDataIndex);
  fStyle->Put(stream);
}

void TThematicMapView::Get(TBinaryReader& stream)
{
  TMapView::Get(stream);
  stream.ReadInt32("thematic map version");
  // Only the low byte of the stored integer is used. Type and index go straight into the fields,
  // and the style restores its own state from the stream below.
  fDataType = TThematicDataType(stream.ReadInt32("thematic data type") & 0xFF);
  fDataIndex = stream.ReadInt32("thematic data index");
  fStyle->Get(stream);
}

// Opens no object itself: the concrete view does so, and can then place its own members between
// these and the legend.
void TThematicMapView::WriteThematicMembers(TJsonWriter& writer) const
{
  TMapView::WriteProperties(writer);
  JsonWriteInteger(writer, fDataIndex, "Data Index");
  JsonWriteString(writer, ThematicDataTypeName(fDataType), "Data Type");
  // The key must be written just before the style writes its value, or the two would not belong
  // together in the output.
  writer.Key("Thematic Categories");
  fStyle->WriteProperties(writer);
}

void TThematicMapView::ReadThematicMembers(const TJsonValue& node)
{
  TMapView::ReadProperties(node);
  JsonReadInteger(node, fDataIndex, "Data Index");
  // Without this member the present data type stays as it is.
  if (const TJsonValue* type = JsonMember(node, "Data Type"))
    fDataType = ThematicDataTypeFromName(JsonValueAsString(*type));
  if (const TJsonValue* style = JsonReadObject(node, "Thematic Categories"))
    fStyle->ReadProperties(*style);
}

// Kept apart from WriteThematicMembers so that the concrete view can write its own members first
// and the legend last.
void TThematicMapView::WriteLegendMember(TJsonWriter& writer) const
{
  writer.Key("Thematic Legend");
  fThematicLegend->WriteProperties(writer);
}

void TThematicMapView::ReadLegendMember(const TJsonValue& node)
{
  if (const TJsonValue* legend = JsonReadObject(node, "Thematic Legend"))
    fThematicLegend->ReadProperties(*legend);
}

// --- zip-code thematic map -----------------------------------------------------

TThematicZipcodeMapView::TThematicZipcodeMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                                                 TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                                                 TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                                                 TCountryLayer* countryLayer)
    : TThematicMapView(alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer,
                       countryLayer)
{
  fViewType = vtThematicZipcodeMap;
  ZipcodeLayer()->SetDrawMode(zdmZips);
  // Construct already selects a series and builds the legend, so the view is ready once this
  // returns.
  Construct(std::make_unique<TThematicZipStyle>(alignment), ltZipcode);
}

void TThematicZipcodeMapView::SetHideUnassigned(bool value)
{
  if (value == fHideUnassigned)
    return;
  fHideUnassigned = value;
  // Marks only the view dirty and leaves the legend alone, unlike MarkDirty.
  SetViewState(msDirty);
}

void TThematicZipcodeMapView::SetShowPointZips(bool value)
{
  if (value == ShowPointZips())
    return;
  // The qualified call is needed: an unqualified one would enter this method again before the flag
  // had changed, without end.
  TMapView::SetShowPointZips(value);
  // The style is told too, so that its handling of point zips agrees with what the map shows;
  // MarkDirty then refreshes the legend along with the map.
  ZipStyle()->SetIncludePointZips(value);
  MarkDirty();
}

TColor TThematicZipcodeMapView::GetZipcodeColor(TZipcode* zipcode)
{
  // With hiding on, a zip code without a territory gets the unassigned colour whatever its value.
  // Otherwise its value decides the category colour.
  if (fHideUnassigned && !zipcode->Territory())
    return UnassignedColor();
  return fStyle->GetColor(TThematicZipStyle::ValueOf(*zipcode, fDataType, fDataIndex));
}

TColor TThematicZipcodeMapView::GetZipcodeTextColor(TZipcode* zipcode)
{
  // Derived from the fill actually used, so hidden zip codes get matching text as well.
  return ContrastBy(GetZipcodeColor(zipcode), 0.7);
}

// This view draws zip codes only, so territories and locks have fixed colours that do not depend
// on the data.
TColor TThematicZipcodeMapView::GetTerritoryColor(TTerritory*) { return clWhite; }
TColor TThematicZipcodeMapView::GetLockColor(TTerritory*) { return 0x808080; }

void TThematicZipcodeMapView::Put(TBinaryWriter& stream) const
{
  TThematicMapView::Put(stream);
  // A second version number, for this class's part alone, comes after the whole base record.
  stream.WriteInt32(1);
  stream.WriteBool(fHideUnassigned);
}

void TThematicZipcodeMapView::Get(TBinaryReader& stream)
{
  TThematicMapView::Get(stream);
  stream.ReadInt32("zip-code thematic map version");
  fHideUnassigned = stream.ReadBool("hide unassigned flag");
}

void TThematicZipcodeMapView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  WriteThematicMembers(writer);
  JsonWriteBoolean(writer, fHideUnassigned, "Hide Unassigned");
  WriteLegendMember(writer);
  writer.EndObject();
}

void TThematicZipcodeMapView::ReadProperties(const TJsonValue& node)
{
  ReadThematicMembers(node);
  JsonReadBoolean(node, fHideUnassigned, "Hide Unassigned", false);
  ReadLegendMember(node);
}

// --- territory thematic map ----------------------------------------------------

TThematicTerritoryMapView::TThematicTerritoryMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                                                     TStaticLayerList* masterStaticLayerList,
                                                     TCitiesLayer* citiesLayer, TRoadsLayerList* roadLayersList,
                                                     TWorldLayer* worldLayer, TCountryLayer* countryLayer)
    : TThematicMapView(alignment, masterZoom, masterStaticLayerList, citiesLayer, roadLayersList, worldLayer,
                       countryLayer)
{
  fViewType = vtThematicTerritoryMap;
  ZipcodeLayer()->SetDrawMode(zdmTerritories);
  Construct(std::make_unique<TThematicTerritoryStyle>(alignment), ltTerritory);
}

TColor TThematicTerritoryMapView::GetZipcodeColor(TZipcode*) { return clWhite; }
TColor TThematicTerritoryMapView::GetZipcodeTextColor(TZipcode*) { return clBlack; }

TColor TThematicTerritoryMapView::GetTerritoryColor(TTerritory* territory)
{
  // A null territory stands for unassigned area and bypasses the style.
  if (!territory)
    return UnassignedColor();
  return fStyle->GetColor(TThematicTerritoryStyle::ValueOf(*territory, fDataType, fDataIndex));
}

TColor TThematicTerritoryMapView::GetLockColor(TTerritory* territory)
{
  // Follows the territory's category colour, so the lock changes shade when the data does.
  return ContrastBy(GetTerritoryColor(territory), 0.7);
}

void TThematicTerritoryMapView::Put(TBinaryWriter& stream) const
{
  TThematicMapView::Put(stream);
  // Nothing follows this version, but Get must still read it, or whatever is read next from the
  // stream would start four bytes too early.
  stream.WriteInt32(1);
}

void TThematicTerritoryMapView::Get(TBinaryReader& stream)
{
  TThematicMapView::Get(stream);
  stream.ReadInt32("territory thematic map version");
}

void TThematicTerritoryMapView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  WriteThematicMembers(writer);
  WriteLegendMember(writer);
  writer.EndObject();
}

void TThematicTerritoryMapView::ReadProperties(const TJsonValue& node)
{
  ReadThematicMembers(node);
  ReadLegendMember(node);
}
